/*
 * Wraps each inventory request into a job that opens the inventory, makes one call and closes it
 * again, then brings the outcome back as a queued callback. Record and Forget move their arguments
 * into the job, and Post carries it to the worker's thread and its result back. WithInventory
 * turns standard exceptions into text in the outcome, so done is called for a failed call too.
 * Since pending_ is changed only in Post's caller and in the delivery, it needs no lock as long as
 * callers stay on the recorder's own thread.
 */
#include "InventoryRecorder.h"

#include <exception>
#include <new>
#include <optional>

#include "DeviceInventory.h"
#include "DeviceTexts.h"

namespace zarvent::app {

namespace {

// Runs a call on an inventory at path; any failure is worded into the outcome.
template <typename Call>
InventoryOutcome WithInventory(const std::string& path, Call&& call) {
  InventoryOutcome outcome;
  // Lives outside the try so that the handlers can still ask it what was replaced. It stays empty
  // when opening itself throws.
  std::optional<inventory::DeviceInventory> inventory;
  // Read after the call too: damage may be found by it, not only at opening.
  const auto noteReplaced = [&] {
    if (!inventory) return;
    outcome.movedAside = inventory->MovedAside();
    outcome.damage = inventory->Damage();
  };
  try {
    inventory.emplace(path);
    call(*inventory);
    noteReplaced();
  } catch (const inventory::InventoryError& error) {
    noteReplaced();
    outcome.failure = views::InventoryErrorText(error);
  } catch (const std::bad_alloc&) {
    noteReplaced();
    outcome.failure = views::InventoryFailureText(QStringLiteral("内存不足"));
  } catch (const std::exception& error) {
    noteReplaced();
    outcome.failure = views::InventoryFailureText(QString::fromUtf8(error.what()));
  }
  return outcome;
}

}  // namespace

InventoryRecorder::InventoryRecorder(QObject* parent) : QObject(parent), worker_(new QObject) {
  thread_.setObjectName(QStringLiteral("inventory"));
  // Only an object without a parent can change threads, so the worker has none and is freed by the
  // finished signal.
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

InventoryRecorder::~InventoryRecorder() {
  thread_.quit();
  // Destroying a QThread that still runs aborts the program, so the wait must end before the
  // members go.
  thread_.wait();
}

void InventoryRecorder::Post(std::function<std::function<void()>()> work) {
  ++pending_;
  QMetaObject::invokeMethod(
      worker_,
      [this, work = std::move(work)] {
        std::function<void()> deliver = work();
        // Queued to this object: a recorder that is gone takes its deliveries
        // with it, and it waits for this thread before it goes.
        QMetaObject::invokeMethod(
            this,
            [this, deliver = std::move(deliver)] {
              // Lowered before deliver, so Idle can already be true inside the last callback.
              --pending_;
              deliver();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void InventoryRecorder::Record(
    std::string path, std::vector<scan::ResultRecord> records, std::int64_t now,
    std::function<void(const InventoryOutcome&, const inventory::ScanChanges&)> done) {
  Post([path = std::move(path), records = std::move(records), now,
        done = std::move(done)]() -> std::function<void()> {
    // Keeps its default value when the call fails, so done must look at the failure first.
    inventory::ScanChanges changes;
    InventoryOutcome outcome = WithInventory(path, [&](inventory::DeviceInventory& inventory) {
      changes = inventory.Record(records, now);
    });
    return [done, outcome = std::move(outcome), changes = std::move(changes)] {
      done(outcome, changes);
    };
  });
}

void InventoryRecorder::Forget(std::string path, probe::MacAddress mac,
                               std::function<void(const InventoryOutcome&, bool found)> done) {
  Post([path = std::move(path), mac, done = std::move(done)]() -> std::function<void()> {
    bool found = false;
    InventoryOutcome outcome = WithInventory(
        path, [&](inventory::DeviceInventory& inventory) { found = inventory.Forget(mac); });
    return [done, outcome = std::move(outcome), found] { done(outcome, found); };
  });
}

}  // namespace zarvent::app
