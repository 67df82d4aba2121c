/*
 * Forwards events to Qt; a std::exception escaping a handler becomes an error box, if boxes were
 * set, and notify returns false.
 */
#include "ZarventApplication.h"

#include <exception>

#include "ApplicationTitle.h"

namespace zarvent::app {

bool ZarventApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    if (boxes_) boxes_->Error(nullptr, ui::kApplicationTitle, QString::fromUtf8(e.what()));
  }
  return false;
}

}  // namespace zarvent::app
