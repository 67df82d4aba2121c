/*
 * Runs reads and changes of the inventory on a worker thread and hands their results back to the
 * thread the store lives on. A public call packs its work as a function that returns a second
 * function: Post runs the first on the worker and queues the second back to the store, where it
 * calls done. WithInventory opens the inventory anew for each call and turns standard exceptions
 * into a StoreOutcome. Work functions hold their own copies of path, MAC and texts, so the two
 * threads share no data while a call runs.
 */
#include "DeviceListStore.h"

#include <exception>
#include <new>

#include "DeviceInventory.h"
#include "DeviceLabel.h"
#include "DeviceTexts.h"
#include "InventoryFailureTexts.h"
#include "LabelTexts.h"

namespace zarvent::views {

namespace {

// Runs a call on the inventory at path; any failure is worded into the outcome.
template <typename Call>
StoreOutcome WithInventory(const std::string& path, Call&& call) {
  StoreOutcome outcome;
  // Declared outside the try so that the handlers can still ask it; it stays empty when opening
  // itself threw.
  std::optional<inventory::DeviceInventory> inventory;
  // The call may fail after the file was replaced, so the handlers use this too and one outcome
  // can carry both texts. Damage wins over a file moved aside.
  const auto noteReplaced = [&] {
    if (!inventory) return;
    if (const auto& damage = inventory->Damage())
      outcome.replaced = InventoryDamagedText(damage->movedTo, damage->carried);
    else if (const auto& moved = inventory->MovedAside())
      outcome.replaced = InventoryMovedAsideText(*moved);
  };
  try {
    inventory.emplace(path);
    call(*inventory);
    noteReplaced();
  } catch (const inventory::InventoryError& error) {
    noteReplaced();
    outcome.failure = QString::fromStdString(texts::InventoryErrorText(error));
  } catch (const inventory::LabelRefused& refused) {
    noteReplaced();
    outcome.failure = QString::fromStdString(texts::LabelRefusedText(refused.Problem()));
  } catch (const std::bad_alloc&) {
    // Caught ahead of std::exception, its base, which would otherwise take it and show what()
    // instead.
    noteReplaced();
    outcome.failure = QStringLiteral("内存不足");
  } catch (const std::exception& error) {
    noteReplaced();
    outcome.failure = QString::fromUtf8(error.what());
  }
  return outcome;
}

}  // namespace

// The worker has no parent because Qt refuses to move an object with a parent to another thread;
// the finished signal deletes it instead.
DeviceListStore::DeviceListStore(QObject* parent) : QObject(parent), worker_(new QObject) {
  thread_.setObjectName(QStringLiteral("device list"));
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

DeviceListStore::~DeviceListStore() {
  // quit() alone only asks the event loop to end; wait() keeps the members alive until no work can
  // touch them.
  thread_.quit();
  thread_.wait();
}

void DeviceListStore::Post(std::function<std::function<void()>()> work) {
  // Counted up here and down in the delivery, both on the store's thread, so the counter needs no
  // lock.
  ++pending_;
  QMetaObject::invokeMethod(
      worker_,
      [this, work = std::move(work)] {
        std::function<void()> deliver = work();
        // Queued to this object: a store that is gone takes its deliveries
        // with it, and it waits for this thread before it goes.
        QMetaObject::invokeMethod(
            this,
            [this, deliver = std::move(deliver)] {
              // Before deliver(), so that a callback asking Idle() does not count its own call.
              --pending_;
              deliver();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void DeviceListStore::Load(
    std::string path,
    std::function<void(const StoreOutcome&, std::vector<inventory::Device>)> done) {
  Post([path = std::move(path), done = std::move(done)]() -> std::function<void()> {
    std::vector<inventory::Device> devices;
    const StoreOutcome outcome = WithInventory(
        path, [&](inventory::DeviceInventory& inventory) { devices = inventory.Devices(); });
    // mutable lets the list be moved out to done, not copied; a delivery therefore runs once.
    return [outcome, devices = std::move(devices), done]() mutable {
      done(outcome, std::move(devices));
    };
  });
}

void DeviceListStore::Forget(std::string path, probe::MacAddress mac,
                             std::function<void(const StoreOutcome&, bool found)> done) {
  Post([path = std::move(path), mac, done = std::move(done)]() -> std::function<void()> {
    bool found = false;
    const StoreOutcome outcome = WithInventory(
        path, [&](inventory::DeviceInventory& inventory) { found = inventory.Forget(mac); });
    // found is also false after a failure, so done has to look at outcome.failure first.
    return [outcome, found, done] { done(outcome, found); };
  });
}

void DeviceListStore::Restore(std::string path, inventory::Device device,
                              std::function<void(const StoreOutcome&, bool restored)> done) {
  Post([path = std::move(path), device = std::move(device),
        done = std::move(done)]() -> std::function<void()> {
    bool restored = false;
    const StoreOutcome outcome = WithInventory(
        path, [&](inventory::DeviceInventory& inventory) { restored = inventory.Restore(device); });
    return [outcome, restored, done] { done(outcome, restored); };
  });
}

void DeviceListStore::SetLabel(std::string path, probe::MacAddress mac, std::string label,
                               std::string note,
                               std::function<void(const StoreOutcome&, bool found)> done) {
  Post([path = std::move(path), mac, label = std::move(label), note = std::move(note),
        done = std::move(done)]() -> std::function<void()> {
    bool found = false;
    const StoreOutcome outcome = WithInventory(path, [&](inventory::DeviceInventory& inventory) {
      found = inventory.SetLabel(mac, label, note);
    });
    return [outcome, found, done] { done(outcome, found); };
  });
}

}  // namespace zarvent::views
