/*
 * Composes tooltip lines from a device's stored fields and leaves out each part whose text is
 * empty. GoneDeviceLines stacks the other functions' output below its own first line, with line
 * breaks only between parts.
 */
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

// "我的命名：财务打印机": the user's own name comes first; empty when none.
QString LabelLine(const inventory::Device& known) {
  if (known.label.empty()) return {};
  return QStringLiteral("我的命名：") + QString::fromStdString(known.label);
}

QString MovedDeviceLines(const inventory::Device& known) {
  QString lines = KnownNameLine(known);
  // The break is added only after a name line, so a device with a maker but no name gets one line
  // without a leading break.
  if (const std::string vendor = scan::VendorText(known.mac, known.vendor); !vendor.empty())
    lines += (lines.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("厂商：") +
             QString::fromStdString(vendor);
  return lines;
}

QString GoneDeviceLines(const inventory::Device& gone) {
  // Both values go in with one call of arg, so a percent sign in the first cannot be taken for a
  // place marker.
  QString lines = QStringLiteral("已离线：此前在此地址的设备 %1，最后见到：%2")
                      .arg(QString::fromStdString(probe::FormatMac(gone.mac)),
                           views::LocalTimeText(gone.lastSeen));
  if (const QString label = LabelLine(gone); !label.isEmpty())
    lines += QStringLiteral("\n") + label;
  if (const QString known = MovedDeviceLines(gone); !known.isEmpty())
    lines += QStringLiteral("\n") + known;
  return lines;
}

}  // namespace zarvent::app
