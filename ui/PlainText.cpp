#include "PlainText.h"

#include <QFontMetrics>
#include <QScreen>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace zarvent::ui {

namespace {

// What a tooltip's frame and margins take on either side of its text.
constexpr int kToolTipFrame = 16;

// The line in pieces no wider than width, cut between characters as the
// reader sees them; a character wider than width alone is a piece.
QStringList FittingPieces(const QString& line, const QFontMetrics& metrics, int width) {
  if (width <= 0 || metrics.horizontalAdvance(line) <= width) return {line};
  QStringList pieces;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
  qsizetype start = 0;
  qsizetype fits = 0;  // where the widest piece from start that fits ends
  for (qsizetype end = characters.toNextBoundary(); end != -1; end = characters.toNextBoundary()) {
    if (fits > start && metrics.horizontalAdvance(line.mid(start, end - start)) > width) {
      pieces << line.mid(start, fits - start);
      start = fits;
    }
    fits = end;
  }
  pieces << line.mid(start);
  return pieces;
}

}  // namespace

QString PlainToolTip(const QString& plain, int lineWidth) {
  if (plain.isEmpty()) return {};
  const QFontMetrics metrics(QToolTip::font());
  QStringList lines;
  for (const QString& line : plain.split(QLatin1Char('\n'))) {
    QStringList pieces = FittingPieces(line, metrics, lineWidth);
    for (QString& piece : pieces) piece = piece.toHtmlEscaped();
    lines << pieces.join(QStringLiteral("<br>"));
  }
  // The block element makes the text rich text for Qt::mightBeRichText, which
  // the escaping alone would not; "pre" keeps the line feeds and breaks nowhere else.
  return QStringLiteral("<div style=\"white-space:pre\">") + lines.join(QLatin1Char('\n')) +
         QStringLiteral("</div>");
}

int ToolTipLineWidth(const QWidget& over) {
  const QScreen* screen = over.screen();
  if (!screen) return 0;
  return std::max(1, screen->availableGeometry().width() - 2 * kToolTipFrame);
}

}  // namespace zarvent::ui
