/*
 * Loads Qt's own Chinese texts and hands them to the application.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zarvent::ui {

bool InstallQtChineseTranslation(QCoreApplication& app) {
  // The application owns the translator: Qt keeps only the pointer, so the object must outlive
  // this call.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace zarvent::ui
