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

}  // namespace

const QImage& HostIconImage(scan::Presence presence) {
  static const QImage answered = DrawAnsweredHost();
  static const QImage unreachable = DrawUnreachableHost();
  return presence == scan::Presence::Answered ? answered : unreachable;
}

}  // namespace zarvent::app
