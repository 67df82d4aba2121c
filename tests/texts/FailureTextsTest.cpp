// Export, inventory and wake failures in the program's words: the file or
// address they concern, then the reason.
#include <gtest/gtest.h>

#include <cerrno>

#include "ExportTexts.h"
#include "InventoryBoundTexts.h"
#include "InventoryFailureTexts.h"
#include "WakeTexts.h"

namespace zarvent::texts {
namespace {

using exporting::ExportError;

TEST(ExportErrorTextTest, NamesTheFileThenTheReason) {
  struct Case {
    ExportError error;
    const char* text;
  };
  // Carries two paths: the export file leads the message, and the scratch folder that could not be
  // made is quoted within the reason. The errno belongs to the folder.
  ExportError scratch{ExportError::Kind::ScratchFolder, "/home/u/r.xlsx", ENOSPC};
  scratch.scratch = "/tmp/zarvent-export-1";
  ExportError library{ExportError::Kind::WorkbookLibrary, "/home/u/r.xlsx"};
  // A code of the library's own, not an errno, so the message prints the number instead of a
  // system reason.
  library.libraryCode = 12;
  // Kinds with an errno take their reason from it, so ENOENT and ENOSPC read differently under the
  // same System kind. The others have one fixed reason each and leave the errno out.
  const Case cases[] = {
      {{ExportError::Kind::System, "/home/u/missing/r.txt", ENOENT},
       "/home/u/missing/r.txt：文件或文件夹不存在"},
      {{ExportError::Kind::System, "/dev/full", ENOSPC}, "/dev/full：磁盘空间不足"},
      {{ExportError::Kind::ForeignLink, "/tmp/r.txt"},
       "/tmp/r.txt：路径上的符号链接属于另一个用户"},
      {{ExportError::Kind::NotFileOrDevice, "/tmp/fifo"}, "/tmp/fifo：不是普通文件或字符设备"},
      {{ExportError::Kind::TooLargeForXls, "r.xls"},
       "r.xls：Excel 97-2003 工作表最多 65536 行、256 列"},
      {{ExportError::Kind::CellTooLong, "r.xlsx"}, "r.xlsx：一个单元格最多 32767 个字符"},
      {scratch, "/home/u/r.xlsx：无法创建临时文件夹 \"/tmp/zarvent-export-1\"：磁盘空间不足"},
      {library, "/home/u/r.xlsx：无法生成工作簿（libxlsxwriter 错误 12）"},
      // Not yet given a file: the reason alone.
      {{ExportError::Kind::Encoding}, "文本无法转换为GB18030编码"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportErrorText(c.error), c.text);
}

TEST(InventoryErrorTextTest, TheKindTheFileAndTheReasonOnTheirOwnLines) {
  using Kind = inventory::InventoryError::Kind;
  struct Case {
    inventory::InventoryError error;
    const char* text;
  };
  // The third line appears only when there is a cause to give. An errno is put in words; Locked
  // has errno 0 and a database code of 5, so the code is printed; TooNew and Link have neither and
  // end at the path with no trailing line break.
  const Case cases[] = {
      {{Kind::Unwritable, "/s/zarvent/devices.db", EROFS},
       "设备记录文件或其文件夹不可写（只读或没有权限）：\n/s/zarvent/devices.db\n文件系统是只读的"},
      {{Kind::Full, "/s/zarvent/devices.db", ENOSPC},
       "磁盘已满，设备记录无法写入：\n/s/zarvent/devices.db\n磁盘空间不足"},
      {{Kind::Locked, "/s/zarvent/devices.db", 0, 5},
       "设备记录文件被另一个程序长时间占用：\n/s/zarvent/devices.db\n数据库错误（SQLite 代码 5）"},
      {{Kind::TooNew, "/s/zarvent/devices.db"},
       "设备记录文件由更新版本的程序创建：\n/s/zarvent/devices.db"},
      // The link itself, the file or its folder, is named.
      {{Kind::Link, "/s/zarvent"},
       "设备记录文件或其所在的文件夹是符号链接，不会经由它读写：\n/s/zarvent"},
  };
  for (const Case& c : cases) EXPECT_EQ(InventoryErrorText(c.error), c.text);
}

TEST(InventoryErrorTextTest, ADamagedFileSaysWhereItWentAndWhatWasCarried) {
  // The path is where the damaged file now lies, not the place of the new list, so the old data
  // can still be found.
  EXPECT_EQ(InventoryDamagedText("/s/zarvent/devices.db.bad-20261218T064100Z", 2941),
            "设备记录文件已损坏，已移到：\n/s/zarvent/devices.db.bad-20261218T064100Z\n"
            "能读出的 2941 台设备已记入新建的设备清单，读不出的设备再次出现时算作新设备；"
            "旧文件没有删除。");
}

TEST(WakeErrorTextTest, EachKindAndTheSystemsReason) {
  using Kind = wake::WakeError::Kind;
  struct Case {
    wake::WakeError error;
    const char* text;
  };
  // The address is shown only where it helps: BadMac is given one but speaks of the MAC alone,
  // while BadAddress repeats the faulty text. SendFailed with an empty address drops the whole
  // clause about the network instead of leaving a gap, and takes its ending from the errno.
  const Case cases[] = {
      {{Kind::BadMac, "10.0.0.1"}, "无法唤醒：MAC地址不是一台主机的地址"},
      {{Kind::BadAddress, "10.0.0"}, "无法唤醒：不是有效的IPv4主机地址：10.0.0"},
      {{Kind::NoNetwork, "192.0.2.3"},
       "无法唤醒：本机没有包含 192.0.2.3 的局域网，唤醒包只能在同一网段内广播"},
      {{Kind::SendFailed, "192.0.2.1", ENETUNREACH},
       "无法发送唤醒包到 192.0.2.1 所在的网段：网络不可达"},
      {{Kind::SendFailed, "", EMFILE},
       "无法发送唤醒包：打开的文件过多（本进程的文件描述符已用完）"},
  };
  for (const Case& c : cases) EXPECT_EQ(WakeErrorText(c.error), c.text);
}

// A network of ours that holds the address but has no broadcast to use:
// which one, on which interface, and why; an interface name not fit to show
// is left out.
TEST(WakeErrorTextTest, ANetworkWithoutABroadcastToUseSaysWhichAndWhy) {
  using Refusal = wake::BroadcastRefusal;
  struct Case {
    wake::WakeError error;
    const char* text;
  };
  // The fields are address, refusal, network, interface. The refusal is handed in and not worked
  // out from the network, so these cases test the wording alone. The last one has an empty
  // interface name, and its parentheses go with it.
  const Case cases[] = {
      {{"10.9.9.2", Refusal::PointToPoint, "10.9.9.0/30", "ptp0"},
       "无法唤醒：10.9.9.2 所在的网络 10.9.9.0/30（ptp0）是点对点链路（前缀 /30 "
       "或更长），没有可用的广播地址；未发送唤醒包"},
      {{"8.8.8.8", Refusal::TooWide, "0.0.0.0/1", "tun0"},
       "无法唤醒：8.8.8.8 所在的网络 0.0.0.0/1（tun0）的前缀短于 /8，范围太大，不是一个局域网；"
       "未发送唤醒包"},
      {{"0.1.2.3", Refusal::ThisNetwork, "0.0.0.0/8", "eth0"},
       "无法唤醒：0.1.2.3 所在的网络 0.0.0.0/8（eth0）在 0.0.0.0/8 中，不能向它发送；未发送唤醒包"},
      {{"127.1.2.3", Refusal::Loopback, "127.1.2.0/24", "eth0"},
       "无法唤醒：127.1.2.3 所在的网络 127.1.2.0/24（eth0）是环回网段，唤醒包不会离开本机；"
       "未发送唤醒包"},
      {{"224.0.0.9", Refusal::Multicast, "224.0.0.0/24", "eth0"},
       "无法唤醒：224.0.0.9 所在的网络 224.0.0.0/24（eth0）是组播地址段，没有广播地址；"
       "未发送唤醒包"},
      {{"240.1.2.3", Refusal::Reserved, "240.1.0.0/16", ""},
       "无法唤醒：240.1.2.3 所在的网络 240.1.0.0/16 是保留地址段（E类或受限广播），不能向它广播；"
       "未发送唤醒包"},
  };
  for (const Case& c : cases) EXPECT_EQ(WakeErrorText(c.error), c.text);
}

// A wake on an interface, or on every network of ours: what is wrong with
// the interface, or which networks were refused and why.
TEST(WakeErrorTextTest, AnInterfaceOrNoNetworkAtAllSaysWhy) {
  using Kind = wake::WakeError::Kind;
  using Refusal = wake::BroadcastRefusal;
  struct Case {
    wake::WakeError error;
    const char* text;
  };
  // An empty interface name reads differently by kind: BadInterface says the name is not valid,
  // NoLocalNetwork speaks of the whole machine. Refused networks follow in the order given, each
  // as its own clause with its reason, and the note that nothing was sent comes once, at the end.
  // Their fields are network, interface, refusal, another order than in the table above.
  const Case cases[] = {
      {wake::WakeError::OnInterface(Kind::BadInterface, ""),
       "无法唤醒：不是有效的网络接口名称；未发送唤醒包"},
      {wake::WakeError::OnInterface(Kind::NoInterface, "eth7"),
       "无法唤醒：本机没有名为 eth7 的网络接口；未发送唤醒包"},
      {wake::WakeError::OnInterface(Kind::InterfaceDown, "eth2"),
       "无法唤醒：网络接口 eth2 没有启用；未发送唤醒包"},
      {wake::WakeError::OnInterface(Kind::LoopbackInterface, "lo"),
       "无法唤醒：lo 是环回接口，唤醒包不会离开本机；未发送唤醒包"},
      {wake::WakeError::OnInterface(Kind::NoLocalNetwork, "eth9"),
       "无法唤醒：网络接口 eth9 上没有可以广播唤醒包的IPv4网络；未发送唤醒包"},
      {wake::WakeError::OnInterface(Kind::NoLocalNetwork, "wg0",
                                    {{"172.31.0.1/32", "wg0", Refusal::PointToPoint}}),
       "无法唤醒：网络接口 wg0 上没有可以广播唤醒包的IPv4网络；网络 "
       "172.31.0.1/32（wg0）是点对点链路"
       "（前缀 /30 或更长），没有可用的广播地址；未发送唤醒包"},
      {wake::WakeError::OnInterface(
           Kind::NoLocalNetwork, "",
           {{"0.0.0.0/1", "tun0", Refusal::TooWide}, {"10.77.0.0/31", "", Refusal::PointToPoint}}),
       "无法唤醒：本机没有可以广播唤醒包的IPv4网络（已启用且不是环回的接口）；网络 "
       "0.0.0.0/1（tun0）"
       "的前缀短于 /8，范围太大，不是一个局域网；网络 10.77.0.0/31 是点对点链路（前缀 /30 "
       "或更长），没有可用的广播地址；未发送唤醒包"},
  };
  for (const Case& c : cases) EXPECT_EQ(WakeErrorText(c.error), c.text);
}

// What a wake on our networks did, network by network.
TEST(WakeSentTextTest, WhereItWentOrWhyNot) {
  const probe::MacAddress mac = {0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c};
  const wake::WakeNetwork eth0{"eth0", 2, 0xC0A80105, 24, 0xC0A801FF};
  // The number beside the network is an errno, with 0 for a packet that was sent; only the success
  // text names the MAC.
  EXPECT_EQ(WakeSentText({eth0, 0}, mac),
            "已向网络 192.168.1.0/24（eth0）广播唤醒包 (00-1B-21-0A-0B-0C)");
  EXPECT_EQ(WakeSentText({eth0, ENETUNREACH}, mac),
            "无法向网络 192.168.1.0/24（eth0）发送唤醒包：网络不可达");
  const wake::WakeNetwork unfit{"e\x1b[31m", 3, 0x0A141E29, 29, 0x0A141E2F};
  EXPECT_EQ(WakeSentText({unfit, 0}, mac),
            "已向网络 10.20.30.40/29 广播唤醒包 (00-1B-21-0A-0B-0C)");
}

TEST(InventoryBoundsTextTest, SaysWhatTheBoundsLeftOut) {
  struct Case {
    int floodMacs, unrecordedNew;
    const char* text;
  };
  // The two counts are independent: each clause appears only when its count is above 0, the
  // separator only when both do, and with neither the text is empty.
  const Case cases[] = {
      {0, 0, ""},
      {2033, 2032,
       "该网络有设备以大量不同的MAC应答ARP（本次检测见到 2033 个MAC）；2032 "
       "台新设备未记入设备清单"},
      {40, 0, "该网络有设备以大量不同的MAC应答ARP（本次检测见到 40 个MAC）"},
      {0, 6, "6 台新设备未记入设备清单"},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so no count carries over from the one before.
    inventory::ScanChanges changes;
    changes.floodMacs = c.floodMacs;
    changes.unrecordedNew = c.unrecordedNew;
    EXPECT_EQ(InventoryBoundsText(changes), c.text);
  }
  EXPECT_EQ(GoneLeftOutText(1500), "另有 1500 台已离线设备未列出");
  EXPECT_EQ(ChangesLeftOutText(3), "另有 3 台新设备或换地址的设备未列出");
}

}  // namespace
}  // namespace zarvent::texts
