#pragma once
// The window's way to the device inventory: every call runs on a thread of its
// own, one after another in the order asked, since SQLite may wait seconds on
// another process's lock and the window must never freeze. What comes back
// is delivered on the GUI thread.
#include <QObject>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DeviceInventory.h"
#include "MacAddress.h"
#include "ResultRecord.h"
#include "ScanChanges.h"

namespace zarvent::app {

// How an inventory call ended: done, or why not, worded for the user.
struct InventoryOutcome {
  std::optional<QString> failure;
  // A file that was no usable inventory was moved here (and a new one made).
  std::optional<std::string> movedAside;
  // It was a damaged inventory: what still read of it went into the new one.
  std::optional<inventory::InventoryDamage> damage;
};

class InventoryRecorder : public QObject {
  Q_OBJECT
 public:
  explicit InventoryRecorder(QObject* parent = nullptr);
  // Waits for the call under way (SQLite's busy timeout bounds it).
  ~InventoryRecorder() override;

  // Records a completed scan's records in the inventory at path.
  void Record(std::string path, std::vector<scan::ResultRecord> records, std::int64_t now,
              std::function<void(const InventoryOutcome&, const inventory::ScanChanges&)> done);
  // Forgets a device; found is false when the inventory did not know it.
  void Forget(std::string path, probe::MacAddress mac,
              std::function<void(const InventoryOutcome&, bool found)> done);

  // True once every call asked so far has been delivered.
  bool Idle() const { return pending_ == 0; }
  // Its thread runs its event loop: from then on it makes no descriptor of
  // its own until work comes (a test that takes every free descriptor waits
  // for this first).
  bool Started() const { return thread_.eventDispatcher() != nullptr; }

 private:
  // Runs work on the inventory thread, then its delivery on the GUI thread.
  void Post(std::function<std::function<void()>()> work);

  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_
  int pending_ = 0;
};

}  // namespace zarvent::app
