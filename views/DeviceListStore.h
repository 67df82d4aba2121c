#pragma once
// The device list's way to the inventory: each call opens the file on a
// thread of its own, one call after another in the order asked (SQLite may
// wait seconds on another process's lock, and the list must never freeze).
// What comes back is delivered on the GUI thread, with why the call failed
// worded for the user.
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Device.h"
#include "MacAddress.h"

namespace zarvent::views {

struct StoreOutcome {
  std::optional<QString> failure;  // the call did not happen, and why
  // The file was no usable inventory, or damaged, and was replaced: what
  // the user is told of it.
  std::optional<QString> replaced;
};

class DeviceListStore : public QObject {
  Q_OBJECT
 public:
  explicit DeviceListStore(QObject* parent = nullptr);
  ~DeviceListStore() override;  // waits for the call under way

  void Load(std::string path,
            std::function<void(const StoreOutcome&, std::vector<inventory::Device>)> done);
  // found: the inventory knew the device (and forgot it).
  void Forget(std::string path, probe::MacAddress mac,
              std::function<void(const StoreOutcome&, bool found)> done);

  // Puts a forgotten device back; restored is false when a device of its
  // MAC is there again (a scan recorded it meanwhile).
  void Restore(std::string path, inventory::Device device,
               std::function<void(const StoreOutcome&, bool restored)> done);
  // Sets the user's name and note (checked by the caller); found is false
  // when the inventory no longer knows the device.
  void SetLabel(std::string path, probe::MacAddress mac, std::string label, std::string note,
                std::function<void(const StoreOutcome&, bool found)> done);

  bool Idle() const { return pending_ == 0; }

 private:
  void Post(std::function<std::function<void()>()> work);

  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_
  int pending_ = 0;
};

}  // namespace zarvent::views
