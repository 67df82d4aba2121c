#pragma once
// The program's own words for a system error, the same in the window and on
// the command line: what it was doing, what that concerned and the errno's
// reason, never the C library's text (which follows the machine's locale).
#include <string>

#include "SystemError.h"

namespace zarvent::texts {

// The reason an errno gives, e.g. ENOSPC -> "磁盘空间不足"; an errno outside
// the table: "系统错误 N（ENAME）", or "系统错误 N" where it has no name.
std::string ErrnoText(int err);

// "无法创建事件描述符：打开的文件过多"; a step the table does not know
// is shown as it is, then its subject.
std::string SystemErrorText(const probe::SystemError& error);

// How the ICMP helper ended (HelperProcess::Finish's keys), e.g.
// "（辅助程序被信号 9 终止）"; empty for an empty or unknown key.
std::string HelperExitText(const std::string& key);

// One line for the user on how to allow echo requests: ICMP sockets for all
// users, or the capability for the helper (never for zarvent or zarvent-scan).
std::string IcmpPrivilegeHint(const std::string& helperPath);

}  // namespace zarvent::texts
