// The program's own words for errnos and system errors: a fixed table, the
// errno's number where the table has none, and the same text whatever the
// machine's locale.
#include "SystemErrorTexts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "HelperProcess.h"

namespace zarvent::texts {
namespace {

struct ErrnoCase {
  int err;
  const char* text;
};

// The errnos this program meets, each with its words.
const ErrnoCase kErrnoCases[] = {
    {ENOENT, "文件或文件夹不存在"},
    {EACCES, "没有权限"},
    {EPERM, "操作不被允许"},
    {ENOSPC, "磁盘空间不足"},
    {EROFS, "文件系统是只读的"},
    {EMFILE, "打开的文件过多（本进程的文件描述符已用完）"},
    {ENFILE, "系统中打开的文件过多"},
    {ENOMEM, "内存不足"},
    {ENOBUFS, "缓冲区空间不足"},
    {EAGAIN, "资源暂时不可用（进程或线程数已达上限，或操作会阻塞）"},
    {ENETUNREACH, "网络不可达"},
    {EHOSTUNREACH, "主机不可达"},
    {EADDRINUSE, "地址已被使用"},
    {ENODEV, "没有这个设备"},
    {ENXIO, "没有这个设备或地址"},
    {EBUSY, "设备或资源忙"},
    {ETIMEDOUT, "超时"},
    {ECONNREFUSED, "连接被拒绝"},
    {EEXIST, "文件已存在"},
    {EISDIR, "是一个文件夹"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {EINVAL, "参数无效"},
    {EPROTO, "协议错误（答复无效）"},
    {EPIPE, "管道或连接的另一端已关闭"},
    {ELOOP, "符号链接的层数过多"},
    {EDQUOT, "超出磁盘配额"},
};

TEST(ErrnoTextTest, EveryErrnoThisProgramMeetsHasItsWords) {
  for (const ErrnoCase& c : kErrnoCases)
    EXPECT_EQ(ErrnoText(c.err), c.text) << strerrorname_np(c.err);
}

TEST(ErrnoTextTest, AnErrnoOutsideTheTableNamesItsNumber) {
  EXPECT_EQ(ErrnoText(EKEYEXPIRED), "系统错误 " + std::to_string(EKEYEXPIRED) + "（EKEYEXPIRED）");
  EXPECT_EQ(ErrnoText(4000), "系统错误 4000");
}

TEST(ErrnoTextTest, TheLocaleChangesNoWord) {
  // The C library's texts follow LC_MESSAGES; ours must not.
  const std::string before = ErrnoText(ENOSPC) + SystemErrorText({"eventfd", EMFILE});
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  for (const char* locale : {"C", "C.UTF-8", "POSIX"}) {
    if (!std::setlocale(LC_ALL, locale)) continue;
    EXPECT_EQ(ErrnoText(ENOSPC) + SystemErrorText({"eventfd", EMFILE}), before) << locale;
    EXPECT_EQ(ErrnoText(ENOSPC).find(std::strerror(ENOSPC)), std::string::npos) << locale;
  }
  std::setlocale(LC_ALL, saved.c_str());
}

struct StepCase {
  probe::SystemError error;
  const char* text;
};

TEST(SystemErrorTextTest, WordsTheStepItsSubjectAndTheReason) {
  using namespace probe;
  const std::string helper = "/usr/lib/zarvent/zarvent-icmp-helper";
  const StepCase cases[] = {
      {{step::kHelperStart, ENOENT, helper},
       "无法启动ICMP辅助程序 \"/usr/lib/zarvent/zarvent-icmp-helper\"：文件或文件夹不存在"},
      {{step::kHelperNoRawPermission, EPERM, helper},
       "ICMP辅助程序 \"/usr/lib/zarvent/zarvent-icmp-helper\" "
       "没有打开原始套接字的权限：操作不被允许"},
      // How the helper ended goes between the helper and the reason.
      {{step::kHelperNoAnswer, ETIMEDOUT, helper, kHelperExitKilled},
       "ICMP辅助程序 \"/usr/lib/zarvent/zarvent-icmp-helper\" 没有按时答复"
       "（辅助程序未按时结束，已被终止）：超时"},
      {{step::kHelperEndedEarly, EPROTO, helper, std::string(kHelperExitSignal) + "9"},
       "ICMP辅助程序 \"/usr/lib/zarvent/zarvent-icmp-helper\" 在扫描结束前退出"
       "（辅助程序被信号 9 终止）：协议错误（答复无效）"},
      {{step::kHelperPathUnknown, ENOENT}, "找不到ICMP辅助程序（路径未知）：文件或文件夹不存在"},
      {{step::kIcmpDatagramSocket, EMFILE},
       "无法打开ICMP数据报套接字：打开的文件过多（本进程的文件描述符已用完）"},
      {{step::kCapabilitiesKept, EPERM}, "无法放弃进程权能（仍持有权能）：操作不被允许"},
      {{"eventfd", ENFILE}, "无法创建事件描述符：系统中打开的文件过多"},
      {{step::kArpSend, ENETDOWN, "v0"}, "无法在接口 \"v0\" 上发送ARP请求：网络已停用"},
      // A step with a place for its subject, given none.
      {{step::kHelperStart, EACCES}, "无法启动ICMP辅助程序：没有权限"},
      {{step::kThread, EAGAIN},
       "无法创建线程：资源暂时不可用（进程或线程数已达上限，或操作会阻塞）"},
      // The user's earlier scan outlasted the wait: no reason follows.
      {{step::kHelperTurnWait}, "本用户的另一次检测5分钟后仍在进行，本次检测已停止等待"},
      // A step the table does not know is shown as it is.
      {{"RTM_GETNEIGH recvfrom", ENOBUFS}, "RTM_GETNEIGH recvfrom：缓冲区空间不足"},
      {{"getifaddrs", 0}, "无法读取本机网络接口"},
  };
  for (const StepCase& c : cases) EXPECT_EQ(SystemErrorText(c.error), c.text) << c.error.Message();
}

TEST(SystemErrorTextTest, EveryWayTheHelperEndsIsWorded) {
  using namespace probe;
  for (const std::string key :
       {std::string(kHelperExitUsage), std::string(kHelperExitNotUnixSocket),
        std::string(kHelperExitNotProtected), std::string(kHelperExitBadRequest),
        std::string(kHelperExitSendFailed), std::string(kHelperExitKilled),
        std::string(kHelperExitCode) + "7", std::string(kHelperExitSignal) + "11"}) {
    const std::string text = HelperExitText(key);
    EXPECT_TRUE(text.starts_with("（辅助程序")) << key << ": " << text;
  }
  EXPECT_EQ(HelperExitText(std::string(kHelperExitCode) + "7"), "（辅助程序退出码 7）");
  EXPECT_EQ(HelperExitText(""), "");
}

}  // namespace
}  // namespace zarvent::texts
