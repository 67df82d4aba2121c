#pragma once
// Pieces shared by the tests of the ICMP helper and of dropping capabilities.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace zarvent::fakes {

class SharedTempFolder;

// Sends one echo request to 127.0.0.1 on a raw ICMP socket and waits up to
// two seconds for its reply. Only inside a namespace of the test's own.
bool LoopbackAnswersOn(int rawIcmpFd);

// Turns the calling process into nobody/nogroup for good, which also empties
// its capability sets.
bool BecomeNobody();

// The value of one line of /proc/self/status (or of another process's), e.g. "CapEff".
std::string StatusField(const std::string& name, const std::string& file = "/proc/self/status");

// Every counter of /proc/net/snmp, as "Icmp:OutEchos" and the like.
std::map<std::string, long> SnmpCounters();
// The counters whose name starts with prefix (e.g. "Icmp:Out") that changed
// from before to after, as "name +delta" each.
std::vector<std::string> ChangedCounters(const std::map<std::string, long>& before,
                                         const std::map<std::string, long>& after,
                                         const std::string& prefix);

// The processes whose parent is this one.
std::vector<pid_t> ChildProcesses();

// A copy of program with cap_net_raw+ep on the file, in folder; "" when the
// file system there does not keep or honour file capabilities.
std::string CapableCopy(const SharedTempFolder& folder, const std::string& program,
                        const std::string& name);

int OpenDescriptorCount();
// Whether any child process is still running or unreaped.
bool HasChildren();

// A folder in the temporary directory that every user can enter, removed
// with everything in it at the end.
class SharedTempFolder {
 public:
  SharedTempFolder();
  ~SharedTempFolder();
  SharedTempFolder(const SharedTempFolder&) = delete;
  SharedTempFolder& operator=(const SharedTempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // A copy of program, executable by all; its path, or "" on failure.
  std::string Copy(const std::string& program, const std::string& name) const;
  // A symbolic link to target; its path, or "" on failure.
  std::string Link(const std::string& target, const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace zarvent::fakes
