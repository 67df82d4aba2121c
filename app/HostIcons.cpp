#include "HostIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace zarvent::app {

namespace {

QImage NewIcon() {
  QImage image(kHostIconSize, kHostIconSize, QImage::Format_ARGB32_Premultiplied);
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
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 10), 1.5, 1.5);
  QLinearGradient screen(0, 3, 0, 10);
  screen.setColorAt(0, QColor(120, 230, 120));
  screen.setColorAt(1, QColor(20, 150, 40));
  p.setPen(Qt::NoPen);
  p.setBrush(screen);
  p.drawRect(QRectF(3, 3, 10, 7));
  p.setBrush(QColor(60, 60, 60));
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
  p.drawEllipse(QRectF(0.6, 0.6, kNewDeviceBadgeSize - 1.2, kNewDeviceBadgeSize - 1.2));
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap));
  const qreal middle = kNewDeviceBadgeSize / 2.0;
  p.drawLine(QPointF(middle, 3), QPointF(middle, kNewDeviceBadgeSize - 3));
  p.drawLine(QPointF(3, middle), QPointF(kNewDeviceBadgeSize - 3, middle));
  return image;
}

}  // namespace

const QImage& NewDeviceBadgeImage() {
  static const QImage badge = DrawNewDeviceBadge();
  return badge;
}

QPoint NewDeviceBadgePlace(QPoint iconTopLeft) {
  return {iconTopLeft.x() + kHostIconSize - kNewDeviceBadgeSize / 2, iconTopLeft.y() - 3};
}

const QImage& HostIconImage(scan::Presence presence) {
  static const QImage answered = DrawAnsweredHost();
  static const QImage unreachable = DrawUnreachableHost();
  static const QImage arpOnly = DrawArpOnlyHost();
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
