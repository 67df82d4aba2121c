#include "KnownDeviceTexts.h"

#include "DeviceTexts.h"
#include "HostLookup.h"
#include "ScanTexts.h"

namespace zarvent::app {

QString KnownNameLine(const inventory::Device& known) {
  if (known.name.empty()) return {};
  QString line = QStringLiteral("设备清单中的名称：") + QString::fromStdString(known.name);
  if (const std::string source = scan::NameSourceText(known.nameSource); !source.empty())
    line += QStringLiteral("（") + QString::fromStdString(source) + QStringLiteral("）");
  return line;
}

QString MovedDeviceLines(const inventory::Device& known) {
  QString lines = KnownNameLine(known);
  if (const std::string vendor = scan::VendorText(known.mac, known.vendor); !vendor.empty())
    lines += (lines.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("厂商：") +
             QString::fromStdString(vendor);
  return lines;
}

QString GoneDeviceLines(const inventory::Device& gone) {
  QString lines = QStringLiteral("已离线：此前在此地址的设备 %1，最后见到：%2")
                      .arg(QString::fromStdString(probe::FormatMac(gone.mac)),
                           views::LocalTimeText(gone.lastSeen));
  if (const QString known = MovedDeviceLines(gone); !known.isEmpty())
    lines += QStringLiteral("\n") + known;
  return lines;
}

}  // namespace zarvent::app
