// One sweep at a time per user, in this process's own network namespace,
// under a name of the test's own: a second turn of the same user waits and
// says so, the turn comes free with its holder, and a name another user holds
// is passed over rather than waited for.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "OwnedFd.h"
#include "UserSweepTurn.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;

namespace {

class UserSweepTurnTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe2(watch_, O_CLOEXEC), 0); }
  void TearDown() override {
    close(watch_[0]);
    close(watch_[1]);
  }
  // A turn's wait that ends as soon as it is told to wait.
  UserSweepTurn::Outcome TakeOrGiveUp(UserSweepTurn& turn, bool& told) {
    return turn.Take(watch_[0], 0ms, [&] {
      told = true;
      (void)!write(watch_[1], "x", 1);
    });
  }
  const std::string prefix_ = "zarvent-turn-test-" + std::to_string(getpid());
  int watch_[2] = {-1, -1};
};

TEST_F(UserSweepTurnTest, ASecondTurnOfTheUserWaitsUntilTheFirstEnds) {
  std::optional<UserSweepTurn> first(std::in_place, prefix_, getuid());
  bool told = false;
  ASSERT_EQ(TakeOrGiveUp(*first, told), UserSweepTurn::Outcome::kHeld);
  EXPECT_FALSE(told);
  UserSweepTurn second(prefix_, getuid());
  EXPECT_EQ(TakeOrGiveUp(second, told), UserSweepTurn::Outcome::kInterrupted);
  EXPECT_TRUE(told);
  first.reset();
  told = false;
  UserSweepTurn third(prefix_, getuid());
  EXPECT_EQ(TakeOrGiveUp(third, told), UserSweepTurn::Outcome::kHeld);
  EXPECT_FALSE(told);
}

// This process, of another user than the turn's, holds the turn's first
// name: the turn takes the next one at once.
TEST_F(UserSweepTurnTest, ANameAnotherUserHoldsIsPassedOver) {
  const uid_t user = getuid() + 1;
  UserSweepTurn turn(prefix_, user);
  OwnedFd squatter(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const std::string name = turn.SlotName(0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  ASSERT_EQ(bind(squatter.fd(), reinterpret_cast<sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
            0);
  bool told = false;
  EXPECT_EQ(TakeOrGiveUp(turn, told), UserSweepTurn::Outcome::kHeld);
  EXPECT_FALSE(told);
}

}  // namespace

// Out of descriptors, no name can be bound and no wait would free one: the
// turn fails at once with the reason, instead of waiting as if for a holder.
TEST_F(UserSweepTurnTest, NoDescriptorForANameFailsWithTheReason) {
  // A soft limit a little above the lowest free descriptor: quick to fill.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit lowered{std::min<rlim_t>(static_cast<rlim_t>(lowestFree) + 64, saved.rlim_max),
                 saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  const int err = errno;
  UserSweepTurn turn(prefix_, getuid());
  bool told = false;
  const auto outcome = TakeOrGiveUp(turn, told);
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(err, EMFILE);
  EXPECT_EQ(outcome, UserSweepTurn::Outcome::kFailed);
  EXPECT_EQ(turn.error(), EMFILE);
  EXPECT_FALSE(told);
}
