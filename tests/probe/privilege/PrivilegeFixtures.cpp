/*
 * Gives tests the means to watch privileges and process state: an ICMP echo over loopback, the
 * change to an unprivileged user, and readings of /proc for status fields, network counters,
 * children and open descriptors. SharedTempFolder owns a directory that other users can enter, and
 * CapableCopy puts a file capability on a program copied into it. Failed steps come back as false
 * or an empty string, so a caller has to check the result before using it.
 */
#include "PrivilegeFixtures.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/capability.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EchoPacket.h"

namespace fs = std::filesystem;

namespace zarvent::fakes {

bool LoopbackAnswersOn(int fd) {
  using Clock = std::chrono::steady_clock;
  // The id is the process id cut to 16 bits, so 70000 becomes 4464. With the sequence number it
  // tells this call's reply from those meant for other processes.
  const std::uint16_t id = static_cast<std::uint16_t>(getpid()), seq = 7;
  std::vector<std::uint8_t> data = probe::EchoRequestData(16);
  std::vector<std::uint8_t> request = probe::BuildEchoRequest(id, seq, data);
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&loopback),
             sizeof loopback) < 0)
    return false;
  // The end is fixed once, so unrelated packets that wake the loop do not lengthen the wait.
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    pollfd wait{fd, POLLIN, 0};
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The cast drops fractions, so with 0.4 ms left the added one makes poll wait 1 ms instead of
    // spinning on a zero timeout.
    if (poll(&wait, 1, static_cast<int>(left) + 1) <= 0) continue;
    std::uint8_t packet[2048];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    ssize_t size = recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT,
                            reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (size <= 0) continue;
    // A raw socket also sees the request itself coming in over loopback.
    auto message = probe::ParseIcmpPacket({packet, static_cast<std::size_t>(size)}, true,
                                          from.sin_addr.s_addr);
    if (message && message->kind == probe::IcmpMessage::Kind::EchoReply && message->id == id &&
        message->seq == seq)
      return true;
  }
  return false;
}

bool BecomeNobody() {
  const uid_t nobody = 65534;
  const gid_t nogroup = 65534;
  // The user id goes last because changing groups needs the privilege that setresuid gives up.
  // Setting the real, effective and saved ids together leaves none to switch back to. A failure
  // part way leaves the earlier changes in place.
  return setgroups(0, nullptr) == 0 && setresgid(nogroup, nogroup, nogroup) == 0 &&
         setresuid(nobody, nobody, nobody) == 0 && geteuid() == nobody;
}

std::string StatusField(const std::string& name, const std::string& file) {
  std::ifstream status(file);
  std::string line;
  while (std::getline(status, line)) {
    // The colon belongs to the match, so a name that is merely the start of a longer field name
    // does not match.
    if (line.rfind(name + ":", 0) != 0) continue;
    std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

std::map<std::string, long> SnmpCounters() {
  std::map<std::string, long> counters;
  std::ifstream snmp("/proc/net/snmp");
  std::string names, values;
  // The file comes in pairs of lines, first the column names and then their values, both starting
  // with the group label. The label keeps its colon, so "Icmp:" and "OutEchos" join to
  // "Icmp:OutEchos".
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    std::istringstream n(names), v(values);
    std::string group, name, value;
    n >> group;
    v >> value;
    while (n >> name && v >> value) counters[group + name] = std::stol(value);
  }
  return counters;
}

std::vector<std::string> ChangedCounters(const std::map<std::string, long>& before,
                                         const std::map<std::string, long>& after,
                                         const std::string& prefix) {
  std::vector<std::string> changed;
  for (const auto& [name, value] : after) {
    if (name.rfind(prefix, 0) != 0) continue;
    auto old = before.find(name);
    // A counter missing from before counts as zero there.
    long delta = value - (old == before.end() ? 0 : old->second);
    if (delta != 0) changed.push_back(name + " +" + std::to_string(delta));
  }
  return changed;
}

std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  std::error_code error;
  const std::string self = std::to_string(getpid());
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ended since the listing gives an empty field, which matches no id.
    if (StatusField("PPid", "/proc/" + name + "/status") == self)
      children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

std::string CapableCopy(const SharedTempFolder& folder, const std::string& program,
                        const std::string& name) {
  std::string copy = folder.Copy(program, name);
  if (copy.empty()) return "";
  cap_t raw = cap_from_text("cap_net_raw+ep");
  if (!raw) return "";
  // A nosuid mount keeps the attribute but ignores it.
  struct statvfs mount {};
  // The result is settled before raw is freed. A copy that fails here stays in the folder until
  // that is removed.
  bool capable = cap_set_file(copy.c_str(), raw) == 0 && statvfs(copy.c_str(), &mount) == 0 &&
                 !(mount.f_flag & ST_NOSUID);
  cap_free(raw);
  return capable ? copy : "";
}

int OpenDescriptorCount() {
  int count = 0;
  std::error_code error;
  // The walk's own descriptor is listed too, so compare two counts rather than trusting one as
  // absolute.
  for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

bool HasChildren() {
  int status;
  // A child that has already ended is reaped by this call and still counts as one. A second call
  // can then answer false, and its exit status is gone.
  return !(waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
}

SharedTempFolder::SharedTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "zarvent-helper-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return;
  std::error_code error;
  // mkdtemp creates the folder for its owner alone. If opening it up fails, it is removed and
  // path_ stays empty, which makes ok() false.
  fs::permissions(pattern,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  if (!error)
    path_ = pattern;
  else
    fs::remove(pattern, error);
}

SharedTempFolder::~SharedTempFolder() {
  std::error_code error;
  if (ok()) fs::remove_all(path_, error);
}

std::string SharedTempFolder::Copy(const std::string& program, const std::string& name) const {
  fs::path copy = fs::path(path_) / name;
  std::error_code error;
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
  if (!error) {
    fs::permissions(copy,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    error);
  }
  return error ? "" : copy.string();
}

std::string SharedTempFolder::Link(const std::string& target, const std::string& name) const {
  fs::path link = fs::path(path_) / name;
  std::error_code error;
  // Unlike Copy, this fails when the name is taken. The target need not exist.
  fs::create_symlink(target, link, error);
  return error ? "" : link.string();
}

}  // namespace zarvent::fakes
