/*
 * Shows a modal message box: Show turns the program's icon into Qt's, normalises the line breaks
 * with DisplayText and blocks until the box is closed.
 */
#include "QtMessageBoxes.h"

#include <QMessageBox>

namespace zarvent::ui {

QString DisplayText(const QString& text) {
  QString shown = text;
  // Pairs go first: the other way round, each "\r\n" would become two line feeds and show an empty
  // line.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

void QtMessageBoxes::Show(QWidget* owner, const QString& title, const QString& text, BoxIcon icon) {
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  switch (icon) {
    case BoxIcon::None:
      break;
    case BoxIcon::Information:
      qtIcon = QMessageBox::Information;
      break;
    case BoxIcon::Warning:
      qtIcon = QMessageBox::Warning;
      break;
    case BoxIcon::Error:
      qtIcon = QMessageBox::Critical;
      break;
  }
  QMessageBox box(qtIcon, title, DisplayText(text), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // an address or a file name is never markup
  box.exec();
}

}  // namespace zarvent::ui
