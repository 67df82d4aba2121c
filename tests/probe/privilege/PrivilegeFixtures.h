#pragma once
// Pieces shared by the tests of the ICMP helper and of dropping capabilities.
#include <string>

namespace zarvent::fakes {

// Sends one echo request to 127.0.0.1 on a raw ICMP socket and waits up to
// two seconds for its reply. Only inside a namespace of the test's own.
bool LoopbackAnswersOn(int rawIcmpFd);

// Turns the calling process into nobody/nogroup for good, which also empties
// its capability sets.
bool BecomeNobody();

// The value of one line of /proc/self/status (or of another process's), e.g. "CapEff".
std::string StatusField(const std::string& name, const std::string& file = "/proc/self/status");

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
