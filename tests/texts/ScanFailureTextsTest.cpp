// A local failure that ended a scan, worded for the window and the command
// line alike: where the scan failed, then the system error in the program's
// own words, never the C library's.
#include "ScanFailureTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "SystemErrorTexts.h"

namespace zarvent::texts {
namespace {

using scan::ScanFact;
using scan::ScanFailure;
using scan::ScanStage;

struct ScanFailureCase {
  ScanFailure failure;
  const char* text;
};

const ScanFailureCase kCases[] = {
    {{ScanStage::Start, {"eventfd", EMFILE}},
     "无法开始检测: 无法创建事件描述符：打开的文件过多（本进程的文件描述符已用完）"},
    {{ScanStage::Start, {probe::step::kThread, EAGAIN}},
     "无法开始检测: 无法创建线程：资源暂时不可用（进程或线程数已达上限，或操作会阻塞）"},
    {{ScanStage::Start, {"socket", ENFILE}}, "无法开始检测: 无法打开套接字：系统中打开的文件过多"},
    {{ScanStage::Start, {"bind", EADDRINUSE}}, "无法开始检测: 无法绑定套接字的端口：地址已被使用"},
    {{ScanStage::Start, {probe::step::kMemory, ENOMEM}}, "无法开始检测: 无法分配内存：内存不足"},
    {{ScanStage::Echo, {"ppoll", ENOMEM}}, "Ping失败: 等待网络事件失败：内存不足"},
    {{ScanStage::Echo, {"poll", EBADF}}, "Ping失败: 等待网络事件失败：文件描述符无效"},
    {{ScanStage::Echo, {probe::step::kInternal}}, "Ping失败: 程序内部错误"},
    {{ScanStage::Echo, {probe::step::kArpSend, ENETDOWN, "veth0"}},
     "Ping失败: 无法在接口 \"veth0\" 上发送ARP请求：网络已停用"},
    {{ScanStage::NeighbourTable, {"recvmsg", ENOBUFS}}, "无法读取邻居表: recvmsg：缓冲区空间不足"},
    {{ScanStage::LookupThread, {probe::step::kThread, EAGAIN}},
     "无法创建查询线程: 无法创建线程：资源暂时不可用（进程或线程数已达上限，或操作会阻塞）"},
    {{ScanStage::Lookup, {"getnameinfo", EMFILE}, ScanFact::ComputerName, "010.0.0.1"},
     "无法查询计算机名称 (010.0.0.1): 无法查询名称：打开的文件过多（本进程的文件描述符已用完）"},
    {{ScanStage::Lookup, {"socket", EMFILE}, ScanFact::MacAddress, "192.0.2.2"},
     "无法查询Mac地址 (192.0.2.2): 无法打开套接字：打开的文件过多（本进程的文件描述符已用完）"},
    // Without an address the brackets go; without an errno, its reason.
    {{ScanStage::Lookup, {"getnameinfo", 0}, ScanFact::ComputerName, ""},
     "无法查询计算机名称: 无法查询名称"},
    {{ScanStage::Lookup, {"socket", 0}, ScanFact::MacAddress, "10.0.0.9"},
     "无法查询Mac地址 (10.0.0.9): 无法打开套接字"},
};

TEST(ScanFailureTextsTest, EachStageIsWordedBeforeTheSystemError) {
  for (const ScanFailureCase& c : kCases) {
    const std::string text = ScanErrorText(c.failure);
    EXPECT_EQ(text, c.text) << scan::DeveloperText(c.failure);
    // The system error comes last, exactly as the texts library words it alone.
    EXPECT_TRUE(text.ends_with(SystemErrorText(c.failure.error))) << text;
    if (c.failure.error.err != 0) {
      const std::string libraryWords = std::strerror(c.failure.error.err);
      EXPECT_EQ(text.find(libraryWords), std::string::npos) << text;
    }
  }
}

// what() stays a developer's text: the facts in plain English, for logs.
TEST(ScanFailureTextsTest, TheErrorsWhatIsTheDevelopersText) {
  const ScanFailure failure{
      ScanStage::Lookup, {"socket", EMFILE}, ScanFact::MacAddress, "10.0.0.1"};
  const scan::ScanError error(failure);
  EXPECT_EQ(std::string(error.what()), scan::DeveloperText(failure));
  EXPECT_EQ(std::string(error.what()),
            std::string("lookup of MAC address (10.0.0.1): socket: ") + std::strerror(EMFILE));
  EXPECT_EQ(error.failure().address, "10.0.0.1");
}

}  // namespace
}  // namespace zarvent::texts
