/*
 * Paints the result list's icons and marks in code, each on a transparent square image. The Draw
 * functions do the painting; the public image functions run them on first use and afterwards
 * return a reference to the same stored image. The Place functions turn an icon's top left corner
 * into the spot for a mark, and their offsets are matched so that the marks of one row do not
 * cover each other.
 */
#include "HostIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace zarvent::app {

namespace {

QImage NewIcon() {
  QImage image(kHostIconSize, kHostIconSize, QImage::Format_ARGB32_Premultiplied);
  // A QImage made from a size and a format starts with undefined pixels, so it has to be cleared
  // before anything is painted over it.
  image.fill(Qt::transparent);
  return image;
}

QImage DrawAnsweredHost() {
  QImage image = NewIcon();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Monitor housing with a green screen, on a small stand.
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(QColor(200, 200, 200));
  // The half-pixel position lets the one-pixel pen cover whole pixels: the left edge fills x = 1
  // to 2 instead of blurring over two columns.
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 10), 1.5, 1.5);
  // The gradient runs from y = 3 to 10, the same span as the screen rectangle below, so both end
  // colours are reached.
  QLinearGradient screen(0, 3, 0, 10);
  screen.setColorAt(0, QColor(120, 230, 120));
  screen.setColorAt(1, QColor(20, 150, 40));
  p.setPen(Qt::NoPen);
  p.setBrush(screen);
  p.drawRect(QRectF(3, 3, 10, 7));
  p.setBrush(QColor(60, 60, 60));
  // The neck starts at y = 12, where the housing's outline ends, and meets the foot at 14.
  p.drawRect(QRectF(7, 12, 2, 2));
  p.drawRect(QRectF(4, 14, 8, 1.5));
  return image;
}

QImage DrawUnreachableHost() {
  QImage image = NewIcon();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(150, 0, 0), 1));
  p.setBrush(QColor(220, 20, 20));
  // Half the pen lies outside the ellipse, so the 0.5 inset makes the disc fill the 16 pixels
  // without being clipped.
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5, 5), QPointF(11, 11));
  p.drawLine(QPointF(11, 5), QPointF(5, 11));
  return image;
}

// A warning sign: neither round like the unreachable disc nor square like
// the screen, and amber, between their green and red.
QImage DrawArpOnlyHost() {
  QImage image = NewIcon();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(8, 0.8);
  triangle.lineTo(15.4, 14.6);
  triangle.lineTo(0.6, 14.6);
  triangle.closeSubpath();
  // Round joins keep the sharp corners inside the image: 15.4 plus half the pen is 15.9, while a
  // mitred corner would run past 16 and be cut off.
  p.setPen(QPen(QColor(150, 90, 0), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(250, 180, 20));
  p.drawPath(triangle);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 30, 0));
  p.drawRect(QRectF(7, 5, 2, 5.5));
  p.drawRect(QRectF(7, 11.5, 2, 2));
  return image;
}

QImage DrawNewDeviceBadge() {
  QImage image(kNewDeviceBadgeSize, kNewDeviceBadgeSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The white ring parts it from any icon below it and from a dark row.
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(QColor(0, 100, 235));
  // The inset of 0.6 is half the ring's pen width, so the ring's outer edge just touches the image
  // border. A wider pen needs a larger inset.
  p.drawEllipse(QRectF(0.6, 0.6, kNewDeviceBadgeSize - 1.2, kNewDeviceBadgeSize - 1.2));
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap));
  const qreal middle = kNewDeviceBadgeSize / 2.0;
  // Flat caps end the arms exactly at 3 and 9 in the 12-pixel badge, clear of the ring.
  p.drawLine(QPointF(middle, 3), QPointF(middle, kNewDeviceBadgeSize - 3));
  p.drawLine(QPointF(3, middle), QPointF(kNewDeviceBadgeSize - 3, middle));
  return image;
}

QImage NewSquare(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QImage DrawMovedBadge() {
  QImage image = NewSquare(kMovedBadgeSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.2));
  p.setBrush(QColor(130, 40, 190));
  p.drawRoundedRect(QRectF(0.6, 0.6, kMovedBadgeSize - 1.2, kMovedBadgeSize - 1.2), 2, 2);
  // A white arrow pointing right: from where it was to where it is.
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  const qreal middle = kMovedBadgeSize / 2.0;
  // The shaft ends at x = 8.6, inside the head, which runs from 6.4 to its tip at 9.8. There the
  // head is still wider than the shaft, so no square end shows beside the point.
  p.drawLine(QPointF(2.6, middle), QPointF(kMovedBadgeSize - 3.4, middle));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  QPainterPath head;
  head.moveTo(kMovedBadgeSize - 2.2, middle);
  head.lineTo(kMovedBadgeSize - 5.6, middle - 3.2);
  head.lineTo(kMovedBadgeSize - 5.6, middle + 3.2);
  head.closeSubpath();
  p.drawPath(head);
  return image;
}

QImage DrawConflictMark() {
  QImage image = NewSquare(kConflictMarkSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = kConflictMarkSize;
  // For 16 pixels the cut is 4.64, which leaves a flat top from 4.64 to 11.36.
  const qreal cut = s * 0.29;  // an octagon's corner cut, near a regular one's
  QPainterPath octagon;
  octagon.moveTo(cut, 0.6);
  octagon.lineTo(s - cut, 0.6);
  octagon.lineTo(s - 0.6, cut);
  octagon.lineTo(s - 0.6, s - cut);
  octagon.lineTo(s - cut, s - 0.6);
  octagon.lineTo(cut, s - 0.6);
  octagon.lineTo(0.6, s - cut);
  octagon.lineTo(0.6, cut);
  octagon.closeSubpath();
  p.setPen(QPen(Qt::white, 1.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.setBrush(QColor(210, 0, 0));
  p.drawPath(octagon);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The bar ends at y = 9.4 and the dot starts at 10.8; the gap keeps the "!" readable at this
  // size.
  p.drawRect(QRectF(s / 2 - 1.1, 3, 2.2, 6.4));
  p.drawRect(QRectF(s / 2 - 1.1, 10.8, 2.2, 2.2));
  return image;
}

}  // namespace

const QImage& MovedBadgeImage() {
  static const QImage badge = DrawMovedBadge();
  return badge;
}

QPoint MovedBadgePlace(QPoint iconTopLeft) {
  // For an icon at (10, 20) this gives (20, 29). The new-device badge covers y = 17 to 29 in the
  // same columns, so the two touch but do not overlap when a row has both.
  return {iconTopLeft.x() + kHostIconSize - kMovedBadgeSize / 2,
          iconTopLeft.y() + kHostIconSize - kMovedBadgeSize + 5};
}

const QImage& ConflictMarkImage() {
  static const QImage mark = DrawConflictMark();
  return mark;
}

QPoint ConflictMarkPlace(QPoint iconTopLeft) {
  // For an icon at (10, 20) this gives x = 32, exactly where the badges, 12 wide from x = 20, end.
  // Changing a badge's size or offset means checking this sum again.
  return {iconTopLeft.x() + kHostIconSize + kNewDeviceBadgeSize / 2, iconTopLeft.y()};
}

const QImage& NewDeviceBadgeImage() {
  static const QImage badge = DrawNewDeviceBadge();
  return badge;
}

QPoint NewDeviceBadgePlace(QPoint iconTopLeft) {
  return {iconTopLeft.x() + kHostIconSize - kNewDeviceBadgeSize / 2, iconTopLeft.y() - 3};
}

const QImage& HostIconImage(scan::Presence presence) {
  // All three icons are drawn on the first call, whichever one is asked for.
  static const QImage answered = DrawAnsweredHost();
  static const QImage unreachable = DrawUnreachableHost();
  static const QImage arpOnly = DrawArpOnlyHost();
  // There is no default case, so a compiler can warn when an enumerator is added and not handled
  // here; until then such a value gets the unreachable icon.
  switch (presence) {
    case scan::Presence::Answered:
      return answered;
    case scan::Presence::ArpOnly:
      return arpOnly;
    case scan::Presence::Unreachable:
      break;
  }
  return unreachable;
}

}  // namespace zarvent::app
