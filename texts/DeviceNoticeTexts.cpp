#include "DeviceNoticeTexts.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "PrintableText.h"

namespace zarvent::texts {

namespace {

struct FactWord {
  NoticeFact fact;
  const char* word;
};
// In the order of the window's summary.
constexpr std::array<FactWord, 3> kFactWords{{
    {NoticeFact::New, "新设备"},
    {NoticeFact::Gone, "已离线"},
    {NoticeFact::Conflict, "IP冲突"},
}};

const char* WordOf(NoticeFact fact) {
  for (const FactWord& entry : kFactWords)
    if (entry.fact == fact) return entry.word;
  return "";
}

// The markup a notification server reads in a body (tags and entities) has
// no way in: the full-width forms look alike and mean nothing to it. Entities
// would not do: a server or tray that shows plain text would show "&lt;".
std::string WithoutMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "＜";
        break;
      case '>':
        out += "＞";
        break;
      case '&':
        out += "＆";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Text IsShownName accepted is well-formed UTF-8: a character starts at
// every byte that is not a continuation byte.
std::string CutShort(std::string_view text, int maxCharacters) {
  int characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == maxCharacters) return std::string(text.substr(0, i)) + "…";
    ++characters;
  }
  return std::string(text);
}

// A name as a notice may show it; empty when it is refused.
std::string ShownName(std::string_view name) {
  if (name.empty() || !probe::IsShownName(name)) return {};
  return WithoutMarkup(CutShort(name, kMaxNoticedNameLength));
}

std::string LineOf(const NoticeDevice& device) {
  std::string line = WordOf(device.fact);
  line += ' ';
  const std::string name = NoticedName(device);
  const std::string address = ShownName(device.address);
  if (name.empty()) return line + address;
  line += name;
  if (!address.empty()) line += "（" + address + "）";
  return line;
}

}  // namespace

DeviceLabels KnownLabels(const inventory::ScanChanges& changes) {
  DeviceLabels labels;
  for (const std::optional<inventory::DeviceHistory>& host : changes.hosts)
    if (host && host->known && !host->known->label.empty())
      labels.emplace(host->known->mac, host->known->label);
  return labels;
}

std::vector<NoticeDevice> NoticedDevices(const std::vector<scan::ResultRecord>& records,
                                         const inventory::ScanChanges& changes,
                                         const DeviceLabels& labels) {
  const auto noticed = [&](const scan::ResultRecord& record, NoticeFact fact) {
    NoticeDevice device;
    device.fact = fact;
    device.networkName = record.name;
    device.vendor = record.Vendor();
    device.address = record.address;
    for (const scan::SeenMac& seen : record.macs) {
      device.macs.push_back(seen.mac);
      if (auto label = labels.find(seen.mac); device.label.empty() && label != labels.end())
        device.label = label->second;
    }
    return device;
  };
  std::vector<NoticeDevice> devices;
  for (const scan::ResultRecord& record : records)
    if (record.Conflict()) devices.push_back(noticed(record, NoticeFact::Conflict));
  const std::size_t judged = std::min(records.size(), changes.hosts.size());
  for (std::size_t i = 0; i < judged; ++i) {
    const std::optional<inventory::DeviceHistory>& history = changes.hosts[i];
    // A conflict whose second device is new is told once, as the conflict.
    if (history && history->isNew && !records[i].Conflict())
      devices.push_back(noticed(records[i], NoticeFact::New));
  }
  return devices;
}

std::string NoticedName(const NoticeDevice& device) {
  for (const std::string* name : {&device.label, &device.networkName, &device.vendor})
    if (std::string shown = ShownName(*name); !shown.empty()) return shown;
  return {};
}

NoticeWords DeviceNoticeWords(const std::vector<NoticeDevice>& devices) {
  NoticeWords words;
  for (const FactWord& entry : kFactWords) {
    int count = 0;
    for (const NoticeDevice& device : devices) count += device.fact == entry.fact;
    if (count == 0) continue;
    if (!words.title.empty()) words.title += " · ";
    words.title += std::string(entry.word) + " " + std::to_string(count);
  }
  const int named = std::min<int>(static_cast<int>(devices.size()), kMaxNoticedNamed);
  for (int i = 0; i < named; ++i) {
    if (i > 0) words.text += '\n';
    words.text += LineOf(devices[static_cast<std::size_t>(i)]);
  }
  if (const int left = static_cast<int>(devices.size()) - named; left > 0)
    words.text += "\n等 " + std::to_string(left) + " 台";
  return words;
}

}  // namespace zarvent::texts
