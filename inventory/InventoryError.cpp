/*
 * Builds the exception; the base class is initialised first, so what() gets path before path_
 * moves it away.
 */
#include "InventoryError.h"

#include <utility>

namespace zarvent::inventory {

InventoryError::InventoryError(Kind kind, std::string path, int systemError, int sqliteCode)
    : std::runtime_error("device inventory: " + path),
      kind_(kind),
      path_(std::move(path)),
      errno_(systemError),
      sqlite_(sqliteCode) {}

}  // namespace zarvent::inventory
