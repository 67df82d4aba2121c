#pragma once
// Qt's own texts (standard buttons, the save dialog) in Chinese, like the
// program's own, whatever the system's locale.
class QCoreApplication;

namespace zarvent::ui {

// Installs Qt's Simplified Chinese translation; false when it is not there
// (the Debian package qt6-translations-l10n brings it): the texts stay English.
bool InstallQtChineseTranslation(QCoreApplication& app);

}  // namespace zarvent::ui
