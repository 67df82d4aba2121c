// Draws the program's pictures: the application icon in the usual sizes and the
// about picture. Everything is drawn here so the
// program carries no borrowed artwork.
//
// Usage: zarvent-draw-artwork OUTPUT_FOLDER

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

const QColor kDeepBlue(0x0b, 0x4f, 0x9c);
const QColor kTeal(0x13, 0xa3, 0xb8);
const QColor kLeafGreen(0x2e, 0xb8, 0x4b);

// A hub with four hosts around it and two echo arcs: a scanned network.
// Drawn in a 100 x 100 box.
void DrawNetworkMark(QPainter& p, const QColor& line, const QColor& node) {
  const QPointF hub(50, 54);
  const QPointF hosts[] = {{22, 30}, {78, 30}, {22, 80}, {78, 80}};
  p.setPen(QPen(line, 6, Qt::SolidLine, Qt::RoundCap));
  for (const auto& h : hosts) p.drawLine(hub, h);
  p.setPen(Qt::NoPen);
  p.setBrush(node);
  for (const auto& h : hosts) p.drawEllipse(h, 9, 9);
  p.setBrush(kLeafGreen);
  p.drawEllipse(hub, 12, 12);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(node, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(hub.x() - 22, hub.y() - 22, 44, 44), 60 * 16, 60 * 16);
  p.drawArc(QRectF(hub.x() - 34, hub.y() - 34, 68, 68), 65 * 16, 50 * 16);
}

// The program's mark: the network on a teal-to-blue tile, in a 100 x 100 box.
void DrawAppMark(QPainter& p) {
  QLinearGradient fill(0, 0, 100, 100);
  fill.setColorAt(0, kTeal);
  fill.setColorAt(1, kDeepBlue);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(2, 2, 96, 96), 20, 20);
  DrawNetworkMark(p, QColor(255, 255, 255, 170), Qt::white);
}

QImage Icon(int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 100.0, size / 100.0);
  DrawAppMark(p);
  return img;
}

// 524 x 305; the about window shows the part from (91, 55) on, and its text box
// covers everything below y = 198, so the motif sits in that band.
QImage AboutPicture() {
  QImage img(524, 305, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 305);
  sky.setColorAt(0, QColor(0xe8, 0xf4, 0xfd));
  sky.setColorAt(0.65, Qt::white);
  p.fillRect(img.rect(), sky);

  // A faint mesh of hosts across the whole picture.
  p.setPen(QPen(QColor(0x9c, 0xc6, 0xe8), 1));
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 12; ++col) {
      const QPointF a(20 + col * 44 + (row % 2) * 22, 20 + row * 44);
      p.drawLine(a, a + QPointF(44, 0));
      p.drawLine(a, a + QPointF(22, 44));
    }
  p.setBrush(QColor(0xc5, 0xdf, 0xf3));
  p.setPen(Qt::NoPen);
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 12; ++col)
      p.drawEllipse(QPointF(20 + col * 44 + (row % 2) * 22, 20 + row * 44), 3, 3);

  // Echo waves going out from the scanner on the left.
  const QPointF origin(150, 128);
  for (int i = 1; i <= 5; ++i) {
    QColor wave = kTeal;
    wave.setAlpha(200 - i * 30);
    p.setPen(QPen(wave, 4, Qt::SolidLine, Qt::RoundCap));
    const double r = 30.0 * i;
    p.drawArc(QRectF(origin.x() - r, origin.y() - r, 2 * r, 2 * r), -40 * 16, 80 * 16);
  }

  // The mark, large, where the waves start.
  p.save();
  p.translate(origin - QPointF(45, 45));
  p.scale(0.9, 0.9);
  DrawAppMark(p);
  p.restore();

  // Hosts reached by the waves: answering ones green, silent ones grey.
  const struct {
    double x, y;
    bool answered;
  } hosts[] = {
      {300, 80, true},   {340, 118, false}, {372, 90, true},  {318, 160, true},
      {400, 150, false}, {420, 100, true},  {270, 130, true},
  };
  for (const auto& h : hosts) {
    p.setPen(QPen(QColor(0x9c, 0xc6, 0xe8), 2, Qt::DashLine));
    p.drawLine(origin + QPointF(40, 0), QPointF(h.x, h.y));
  }
  for (const auto& h : hosts) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(h.answered ? kLeafGreen : QColor(0xa0, 0xa8, 0xb0));
    p.drawRoundedRect(QRectF(h.x - 11, h.y - 8, 22, 16), 3, 3);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(h.x - 5, h.y + 12), QPointF(h.x + 5, h.y + 12));
  }
  return img;
}

bool Save(const QImage& img, const QString& path, const char* format, int quality = -1) {
  if (img.save(path, format, quality)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // image format plugins
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) return 1;
  bool ok = true;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    ok &= Save(Icon(size), out.filePath(QStringLiteral("zarvent-%1.png").arg(size)), "PNG");
  ok &= Save(AboutPicture(), out.filePath(QStringLiteral("about.jpg")), "JPEG", 90);
  return ok ? 0 : 1;
}
