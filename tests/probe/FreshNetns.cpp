/*
 * Forks a child, moves it into a new network namespace, runs a test body there and carries the
 * body's text back to the parent through a pipe. The parent reads to the end, reaps the child,
 * removes named namespaces left under its pid, and only then judges the result. The helpers for
 * peers build on shell commands and expect to run inside such a body, where br0 must exist before
 * a peer is attached.
 */
#include "FreshNetns.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zarvent::fakes {
namespace {

bool LoopbackUp() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq req{};
  std::strcpy(req.ifr_name, "lo");
  bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
  // Adds to the flags just read, since the second ioctl writes the whole set.
  req.ifr_flags |= IFF_UP;
  ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool WriteSysctl(const std::string& name, const std::string& value) {
  std::ofstream f("/proc/sys/" + name);
  f << value;
  // Closing flushes the value, so a refusal by the kernel shows up in the stream state tested
  // next.
  f.close();
  return bool(f);
}

std::optional<std::string> RunInFreshNetns(const std::function<std::string()>& body) {
  if (geteuid() != 0) return std::nullopt;
  int pipefd[2];
  if (pipe(pipefd) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    std::string report;
    if (unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) {
      report = "SKIP";
    } else {
      report = body();
    }
    [[maybe_unused]] ssize_t n = write(pipefd[1], report.data(), report.size());
    close(pipefd[1]);
    // Leaves without running the exit handlers and static destructors copied from the test
    // process.
    _exit(0);
  }
  // While the parent held this end open, the read loop would never see the end of the data.
  close(pipefd[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
    report.append(buf, static_cast<std::size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // Waits only after reading, because a report larger than the pipe's buffer would block the child
  // until someone drained it.
  waitpid(pid, &status, 0);
  Shell("for n in $(ip netns list | grep -o '^zvpres-" + std::to_string(pid) +
        "-[^ ]*'); do ip netns del \"$n\"; done 2>/dev/null");
  if (report == "SKIP") return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child process died";
  return report;
}

PeerNetns::PeerNetns(const std::string& tag)
    : name_("zvpres-" + std::to_string(getpid()) + "-" + tag),
      ok_(Shell("ip netns add " + name_ + " && ip -n " + name_ + " link set lo up && " +
                "ip netns exec " + name_ + " sysctl -qw net.ipv6.conf.all.disable_ipv6=1")) {}

PeerNetns::~PeerNetns() { Shell("ip netns del " + name_ + " 2>/dev/null"); }

// The command is wrapped in single quotes, so it can't contain any itself.
bool PeerNetns::Run(const std::string& command) const {
  return Shell("ip netns exec " + name_ + " sh -c '" + command + "'");
}

std::string MacText(const probe::MacAddress& m) {
  char text[18];
  std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                m[5]);
  return text;
}

bool AddPeer(const PeerNetns& peer, const std::string& port, const probe::MacAddress& mac,
             const char* ip) {
  return peer.ok() &&
         Shell("ip link add " + port + " type veth peer name eth0 netns " + peer.name() +
               " && ip link set " + port + " master br0 up") &&
         peer.Run("ip link set eth0 address " + MacText(mac) + " && ip addr add " + ip +
                  "/24 dev eth0 && ip link set eth0 up");
}

bool DropEchoRequests(const PeerNetns& peer) {
  return peer.Run(
      "nft add table ip t && "
      "nft add chain ip t in \"{ type filter hook input priority 0; }\" && "
      "nft add rule ip t in icmp type echo-request drop");
}

}  // namespace zarvent::fakes
