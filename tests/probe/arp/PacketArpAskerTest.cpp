#include "PacketArpAsker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

using namespace zarvent::probe;

namespace {

bool Open(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace

// However many there are, every descriptor is closed once CloseAtOnce returns.
TEST(PacketArpAskerTest, CloseAtOnceClosesEveryDescriptorBeforeItReturns) {
  for (int count : {0, 1, 2, kArpLinks, 16}) {
    std::vector<OwnedFd> fds;
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      close(ends[1]);
      fds.emplace_back(ends[0]);
      numbers.push_back(ends[0]);
    }
    CloseAtOnce(std::move(fds));
    for (int fd : numbers) EXPECT_FALSE(Open(fd)) << count << " descriptors, " << fd << " open";
  }
}
