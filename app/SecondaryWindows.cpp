/*
 * Connects the main window's signals to the classified window, the device list and the export.
 * Once a scan is judged, its changes and records are folded into sets of MACs and handed to the
 * device list, which can then be opened filtered to one of those facts. Waking goes the other way:
 * the device list calls back into WakeDevice, which sends the packet and shows the outcome in a
 * box.
 */
#include "SecondaryWindows.h"

#include "ChangeJudgement.h"
#include "ClassifiedWindow.h"
#include "DeviceListWindow.h"
#include "ExportEntry.h"
#include "HostLookup.h"
#include "MainWindow.h"
#include "RowMenu.h"
#include "ScanTexts.h"
#include "WakeOnLan.h"

namespace zarvent::app {

namespace {

// The summary's fact as the device list filters it.
views::DeviceFact DeviceFactOf(texts::ChangeFact fact) {
  // There is no default label, so a compiler can warn when a new fact is not mapped. Bounds has no
  // matching filter and falls through to All, which shows every device.
  switch (fact) {
    case texts::ChangeFact::New:
      return views::DeviceFact::New;
    case texts::ChangeFact::Moved:
      return views::DeviceFact::Moved;
    case texts::ChangeFact::Gone:
      return views::DeviceFact::Gone;
    case texts::ChangeFact::Conflict:
      return views::DeviceFact::Conflict;
    case texts::ChangeFact::Bounds:
      break;
  }
  return views::DeviceFact::All;
}

// What the scan just judged said of each device, by MAC.
views::ScanFacts FactsOf(const inventory::ScanChanges& changes,
                         const std::vector<scan::ResultRecord>& records) {
  views::ScanFacts facts;
  facts.judged = true;
  facts.goneLeftOut = changes.goneLeftOut;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const scan::ResultRecord& record = records[i];
    const std::vector<probe::MacAddress> macs = inventory::DeviceMacs(record);
    // A record without a MAC cannot be tied to a device, so it adds nothing to the facts.
    if (macs.empty()) continue;
    const std::string kind = scan::DeviceKindText(record.kind.kind);
    for (const probe::MacAddress& mac : macs) {
      facts.seen.insert(mac);
      if (!kind.empty()) facts.kinds.emplace(mac, QString::fromStdString(kind));
      // All MACs of a conflict are marked, unlike the history below. If one address answers with A
      // and then B, both land in seen and conflict, but only A can be new or moved.
      if (record.Conflict()) facts.conflict.insert(mac);
    }
    // Hosts are matched to records by position, so both must come from the same scan in the same
    // order. A missing or empty entry means no history for that record.
    if (i >= changes.hosts.size() || !changes.hosts[i]) continue;
    // The history is of the record's device, its first MAC.
    if (changes.hosts[i]->isNew) facts.isNew.insert(macs.front());
    if (changes.hosts[i]->previousAddress) facts.moved.insert(macs.front());
  }
  // Gone devices come from the changes and not from the loop, which walks only the scan's records.
  for (const inventory::Device& device : changes.gone) facts.gone.insert(device.mac);
  return facts;
}

}  // namespace

// Both windows are children of the main window, which deletes them; the pointers here do not own
// them. Only the export entry is owned by this object.
SecondaryWindows::SecondaryWindows(MainWindow& main, const views::ViewServices& services)
    : QObject(&main),
      main_(main),
      services_(services),
      classified_(new views::ClassifiedWindow(main.Results(), services, &main)),
      devices_(new views::DeviceListWindow(services, &main)),
      mainExport_(std::make_unique<views::ExportEntry>(views::ExportWindow::Main,
                                                       services.newSaveDialog(), *services.boxes)) {
  connect(&main, &MainWindow::ClassifiedViewRequested, classified_, &views::ClassifiedWindow::Open);
  connect(&main, &MainWindow::ExportRequested, this, &SecondaryWindows::ExportMainResults);
  // The gone list is the device list filtered to the gone devices.
  connect(&main, &MainWindow::GoneDevicesRequested, this, [this] {
    ShowDevices({views::DeviceFact::Gone, {}});
  });
  connect(&main, &MainWindow::FactDevicesRequested, this, [this](texts::ChangeFact fact) {
    ShowDevices({DeviceFactOf(fact), {}});
  });

  // Without a wake service the device list is given no command at all, so WakeDevice may call
  // sendWake unchecked.
  if (services_.sendWake)
    devices_->SetCommands(
        {[this](QWidget* owner, const inventory::Device& device) { WakeDevice(owner, device); }});
  // The list refreshes when the scan's recording ends, and after a forget
  // from the main list (the main window judges again then).
  connect(&main, &MainWindow::DevicesJudged, devices_,
          [this](const inventory::ScanChanges& changes) {
            static const std::vector<scan::ResultRecord> kNoRecords;
            // Records() may be null; the empty list then stands in, and the facts still carry the
            // gone devices.
            const auto& records = main_.Results().Records();
            devices_->SetScan(FactsOf(changes, records ? *records : kNoRecords));
          });
  connect(&main, &MainWindow::DeviceListRequested, this, [this] { ShowDevices(); });
  connect(&main, &MainWindow::NameDeviceRequested, this, &SecondaryWindows::NameDevice);
}

void SecondaryWindows::ShowDevices(const views::DeviceFilter& filter) { devices_->Open(filter); }

void SecondaryWindows::NameDevice(const probe::MacAddress& mac) {
  views::DeviceFilter one;
  one.macs = {mac};
  // The list is opened on the single device first, so that the dialog appears over a list already
  // showing it.
  devices_->Open(one);
  devices_->EditDevice(mac);
}

void SecondaryWindows::WakeDevice(QWidget* owner, const inventory::Device& device) {
  const QString mac = QString::fromStdString(probe::FormatMac(device.mac));
  try {
    services_.sendWake(device.mac, device.address);
  } catch (const wake::WakeError& error) {
    services_.boxes->Error(owner, QStringLiteral("错误"), WakeErrorText(error));
    // Returning here keeps the message about a sent packet from following an error.
    return;
  } catch (const std::exception& error) {
    services_.boxes->Error(owner, QStringLiteral("错误"), QString::fromUtf8(error.what()));
    return;
  }
  services_.boxes->Information(owner, QStringLiteral("提示信息"),
                               WakeSentText(mac, QString::fromStdString(device.address)));
}

// Defined here, where ExportEntry is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
SecondaryWindows::~SecondaryWindows() = default;

void SecondaryWindows::ExportMainResults() {
  // The source is put together inside the callback, so it reads the rows as they are when Run asks
  // for them. A range of 254 addresses gives 255 workbook rows; with a count of 0 the field keeps
  // its default. The cast comes before the addition, so the sum is not made in int.
  mainExport_->Run(&main_, [this] {
    views::ExportSource source{
        scan::ResultRows(main_.Results().Shown(), scan::RowNumbers::OfTheScan), std::nullopt};
    // The header and a row for every address of the scan's range, scanned
    // yet or not.
    if (const int addresses = main_.ScannedAddressCount(); addresses > 0)
      source.workbookRows = static_cast<std::uint64_t>(addresses) + 1;
    return source;
  });
}

SecondaryWindows* AttachSecondaryWindows(MainWindow& main) {
  return AttachSecondaryWindows(main, views::ViewServices::System(main.Boxes()));
}

SecondaryWindows* AttachSecondaryWindows(MainWindow& main, const views::ViewServices& services) {
  return new SecondaryWindows(main, services);
}

}  // namespace zarvent::app
