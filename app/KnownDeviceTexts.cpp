#include "KnownDeviceTexts.h"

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

}  // namespace zarvent::app
