// Runs inside the root a package test installs into, on that root's Qt: says
// whether every character of the main window's caption has a glyph in the
// font Qt picks for the window (with its fallbacks), and which faces draw them.
//   caption_glyphs                 exit 0 when all have one, 1 when some lack it
//   caption_glyphs --grab FILE     saves the whole screen as a PNG
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPixmap>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>
#include <cstdio>

#include "MainWindowTexts.h"
#include "WindowFont.h"

namespace {

int Grab(const QString& file) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 2;
  return screen->grabWindow(0).save(file, "PNG") ? 0 : 2;
}

// The faces a text layout draws text with, and how many glyphs came out as
// index 0, the box a face draws for a character it does not have.
QStringList FacesDrawing(const QString& text, const QFont& font, int& missing) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList faces;
  missing = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    const QString face = run.rawFont().familyName();
    if (!faces.contains(face)) faces << face;
    for (quint32 glyph : run.glyphIndexes()) missing += glyph == 0;
  }
  return faces;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 3 && args[1] == QStringLiteral("--grab")) return Grab(args[2]);

  const QString caption = zarvent::app::kMainCaption;
  const QFont font = zarvent::ui::WindowFont();
  const QFontMetrics metrics(font);
  QString lacking;
  for (char32_t c : caption.toUcs4())
    if (!metrics.inFontUcs4(c)) lacking += QString::fromUcs4(&c, 1);
  int boxes = 0;
  const QStringList faces = FacesDrawing(caption, font, boxes);
  std::printf("font: %s; drawn with: %s\n", qPrintable(QFontInfo(font).family()),
              qPrintable(faces.join(QStringLiteral(", "))));
  if (!lacking.isEmpty() || boxes > 0) {
    std::printf("no glyph for: %s (%d boxes)\n", qPrintable(lacking), boxes);
    return 1;
  }
  std::printf("every character of the caption has a glyph\n");
  return 0;
}
