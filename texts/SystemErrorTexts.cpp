/*
 * Words system errors from fixed tables instead of the C library's messages. SystemErrorText looks
 * up the failed step, puts the subject into its sentence, then adds how the helper ended and the
 * errno's reason, in that order. HelperExitText and ErrnoText supply those last two parts and can
 * also be called alone. Unknown steps and errnos are still shown in raw form, while an unknown
 * helper key adds nothing.
 */
#include "SystemErrorTexts.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "HelperProcess.h"

namespace zarvent::texts {
namespace {

// One row of the errno table. ErrnoText takes the first row that matches, so where a platform
// gives two names one number, a second row for it would never be reached.
struct ErrnoWords {
  int err;
  const char* text;
};

// The errnos this program meets: files, sockets, the helper, shortages.
constexpr ErrnoWords kErrnoWords[] = {
    {EPERM, "操作不被允许"},
    {ENOENT, "文件或文件夹不存在"},
    {ESRCH, "没有这个进程"},
    {EINTR, "操作被信号打断"},
    {EIO, "输入/输出错误"},
    {ENXIO, "没有这个设备或地址"},
    {E2BIG, "参数列表过长"},
    {ENOEXEC, "不是可以执行的程序"},
    {EBADF, "文件描述符无效"},
    {ECHILD, "没有子进程"},
    {EAGAIN, "资源暂时不可用（进程或线程数已达上限，或操作会阻塞）"},
    {ENOMEM, "内存不足"},
    {EACCES, "没有权限"},
    {EFAULT, "地址错误"},
    {EBUSY, "设备或资源忙"},
    {EEXIST, "文件已存在"},
    {EXDEV, "不能跨文件系统链接"},
    {ENODEV, "没有这个设备"},
    {ENOTDIR, "路径中有一项不是文件夹"},
    {EISDIR, "是一个文件夹"},
    {EINVAL, "参数无效"},
    {ENFILE, "系统中打开的文件过多"},
    {EMFILE, "打开的文件过多（本进程的文件描述符已用完）"},
    {ETXTBSY, "程序文件正在被写入"},
    {EFBIG, "文件过大"},
    {ENOSPC, "磁盘空间不足"},
    {ESPIPE, "不能在其中定位"},
    {EROFS, "文件系统是只读的"},
    {EMLINK, "链接过多"},
    {EPIPE, "管道或连接的另一端已关闭"},
    {ERANGE, "数值超出范围"},
    {ENAMETOOLONG, "文件名过长"},
    {ENOSYS, "系统不提供这项功能"},
    {ELOOP, "符号链接的层数过多"},
    {ENOTSOCK, "不是套接字"},
    {EMSGSIZE, "消息过长"},
    {EPROTO, "协议错误（答复无效）"},
    {EPROTONOSUPPORT, "不支持该协议"},
    {EOPNOTSUPP, "不支持该操作"},
    {EAFNOSUPPORT, "不支持该地址族"},
    {EADDRINUSE, "地址已被使用"},
    {EADDRNOTAVAIL, "无法使用所请求的地址"},
    {ENETDOWN, "网络已停用"},
    {ENETUNREACH, "网络不可达"},
    {ECONNABORTED, "连接被中止"},
    {ECONNRESET, "连接被对方重置"},
    {ENOBUFS, "缓冲区空间不足"},
    {ENOTCONN, "套接字没有连接"},
    {ETIMEDOUT, "超时"},
    {ECONNREFUSED, "连接被拒绝"},
    {EHOSTDOWN, "主机已关闭"},
    {EHOSTUNREACH, "主机不可达"},
    {EOVERFLOW, "数值过大"},
    {EDQUOT, "超出磁盘配额"},
};

// One row of the step table. The step must equal SystemError's step exactly, since it is compared
// as a whole string and not as a prefix.
struct StepWords {
  std::string_view step;
  // What failed, as the start of a sentence; "{}" is where the subject goes
  // (else it follows in quotes).
  const char* text;
};

// The steps the program takes that can fail, worded as what could not be done.
constexpr StepWords kStepWords[] = {
    {probe::step::kHelperPathUnknown, "找不到ICMP辅助程序（路径未知）"},
    {probe::step::kHelperStart, "无法启动ICMP辅助程序 \"{}\""},
    {probe::step::kHelperNoRawPermission, "ICMP辅助程序 \"{}\" 没有打开原始套接字的权限"},
    {probe::step::kHelperRawSocket, "ICMP辅助程序 \"{}\" 无法打开原始ICMP套接字"},
    {probe::step::kHelperArpSocket, "ICMP辅助程序 \"{}\" 无法打开ARP套接字"},
    {probe::step::kHelperNoAnswer, "ICMP辅助程序 \"{}\" 没有按时答复"},
    {probe::step::kHelperTalk, "与ICMP辅助程序 \"{}\" 的通信失败"},
    {probe::step::kHelperBadAnswer, "ICMP辅助程序 \"{}\" 没有给出有效的答复"},
    {probe::step::kHelperRequest, "ICMP辅助程序 \"{}\" 没有接受请求"},
    {probe::step::kHelperEndedEarly, "ICMP辅助程序 \"{}\" 在扫描结束前退出"},
    {probe::step::kHelperEchoSweep, "ICMP辅助程序 \"{}\" 的回显扫描失败"},
    {probe::step::kHelperArpSweep, "ICMP辅助程序 \"{}\" 的ARP扫描失败"},
    {probe::step::kHelperExited, "ICMP辅助程序 \"{}\" 异常退出"},
    {probe::step::kHelperNoArp, "ICMP辅助程序 \"{}\" 无法发送ARP请求"},
    {probe::step::kHelperTurnWait, "本用户的另一次检测5分钟后仍在进行，本次检测已停止等待"},
    {probe::step::kArpBind, "无法把ARP套接字绑定到接口 \"{}\""},
    {probe::step::kArpSend, "无法在接口 \"{}\" 上发送ARP请求"},
    {probe::step::kArpReceive, "无法在接口 \"{}\" 上接收ARP答复"},
    {probe::step::kArpNotPacketSocket, "ARP套接字不是AF_PACKET数据报套接字"},
    {probe::step::kArpSenderPerTarget, "ARP扫描的每个目标需要一个发送方"},
    {probe::step::kThread, "无法创建线程"},
    {probe::step::kMemory, "无法分配内存"},
    {probe::step::kInternal, "程序内部错误"},
    {probe::step::kNeighbourTable, "无法读取邻居表"},
    {probe::step::kDropAmbientCapabilities, "无法放弃进程权能（环境权能集）"},
    {probe::step::kDropCapabilities, "无法放弃进程权能"},
    {probe::step::kReadCapabilities, "无法读取进程权能"},
    {probe::step::kCapabilitiesKept, "无法放弃进程权能（仍持有权能）"},
    {probe::step::kIcmpSocket, "无法打开ICMP套接字"},
    {probe::step::kIcmpDatagramSocket, "无法打开ICMP数据报套接字"},
    {probe::step::kIcmpRawSocket, "无法打开原始ICMP套接字"},
    {probe::step::kIcmpErrorQueue, "无法设置ICMP套接字的错误队列"},
    {"eventfd", "无法创建事件描述符"},
    {"ppoll", "等待网络事件失败"},
    {"socket", "无法打开套接字"},
    {"bind", "无法绑定套接字的端口"},
    {"poll", "等待网络事件失败"},
    {"getifaddrs", "无法读取本机网络接口"},
    {"getnameinfo", "无法查询名称"},
    {"netlink socket", "无法打开netlink套接字"},
    {"ARP socket", "无法使用ARP套接字"},
    {"ARP packet socket", "无法打开ARP套接字"},
};

}  // namespace

std::string ErrnoText(int err) {
  for (const ErrnoWords& words : kErrnoWords)
    if (words.err == err) return words.text;
  std::string text = "系统错误 " + std::to_string(err);
  // strerrorname_np gives the symbolic name, such as ENOSPC, which does not depend on the locale,
  // and null for a number it does not know; the test keeps that null out of std::string.
  if (const char* name = strerrorname_np(err)) text += std::string("（") + name + "）";
  return text;
}

// Tries the whole keys first, then the two prefixes whose remainder is the exit code or signal
// number. With the signal prefix followed by 9, substr leaves "9" for "（辅助程序被信号 9 终止）". The texts
// bring their own brackets, so the result can be appended as it is.
std::string HelperExitText(const std::string& key) {
  if (key == probe::kHelperExitUsage) return "（辅助程序不接受所给的参数，可能与本程序版本不符）";
  if (key == probe::kHelperExitNotUnixSocket) return "（辅助程序没有收到Unix套接字）";
  if (key == probe::kHelperExitNotProtected) return "（辅助程序无法保护自身进程）";
  if (key == probe::kHelperExitBadRequest) return "（辅助程序拒绝了请求，可能与本程序版本不符）";
  if (key == probe::kHelperExitSendFailed) return "（辅助程序无法发回结果）";
  if (key == probe::kHelperExitKilled) return "（辅助程序未按时结束，已被终止）";
  const std::string_view code = probe::kHelperExitCode, signal = probe::kHelperExitSignal;
  if (key.starts_with(code)) return "（辅助程序退出码 " + key.substr(code.size()) + "）";
  if (key.starts_with(signal)) return "（辅助程序被信号 " + key.substr(signal.size()) + " 终止）";
  return {};
}

std::string SystemErrorText(const probe::SystemError& error) {
  std::string text;
  const std::string& subject = error.subject;
  // The loop runs to the end of the table, so if a step were listed twice, its last row would
  // count.
  for (const StepWords& words : kStepWords)
    if (error.step == words.step) text = words.text;
  // A step missing from the table serves as its own text, and the subject handling below applies
  // to it as well.
  if (text.empty()) text = error.step;
  const std::size_t slot = text.find("{}");
  // The quoted form is five characters: blank, quote, "{}", quote. The blank is two before slot,
  // so erasing five from slot - 2 turns "无法启动ICMP辅助程序 \"{}\"" into "无法启动ICMP辅助程序". Testing slot >=
  // 2 first keeps the unsigned subtraction from wrapping round.
  if (slot != std::string::npos) {
    // Without a subject the quotes around its place go too.
    const bool quoted = slot >= 2 && text.compare(slot - 2, 2, " \"") == 0;
    // Only the first "{}" is filled, and the text is not searched again, so a subject that itself
    // contains "{}" is left as it is.
    if (!subject.empty())
      text.replace(slot, 2, subject);
    else if (quoted)
      text.erase(slot - 2, 5);
    else
      text.erase(slot, 2);
  } else if (!subject.empty()) {
    text += " \"" + subject + "\"";
  }
  // The helper's ending comes before the errno so that its bracket stays next to the step it
  // explains; an empty detail adds nothing.
  text += HelperExitText(error.detail);
  if (error.err != 0) text += "：" + ErrnoText(error.err);
  return text;
}

// The sysctl's two numbers are the lowest and highest group id that may open ICMP datagram
// sockets, so the first command covers ordinary users' groups. The second gives the raw socket
// capability to the file at helperPath alone.
std::string IcmpPrivilegeHint(const std::string& helperPath) {
  return "没有发送ICMP回显请求的权限。请以root运行 \"sysctl -w net.ipv4.ping_group_range='0 "
         "2147483647'\" 允许普通用户使用ICMP，或运行 \"setcap cap_net_raw+ep " +
         helperPath + "\" 授予本程序的ICMP助手该权限。";
}

}  // namespace zarvent::texts
