// One sweep at a time per user, in this process's own network namespace,
// under a name of the test's own: a second turn of the same user waits and
// says so, gives up at its deadline, and the turn comes free with its
// holder; a later turn goes after the user's earlier one whatever numbers are
// free; names another user holds, however many, are passed over rather than
// waited for.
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
#include <ostream>
#include <string>
#include <vector>

#include "OwnedFd.h"
#include "UserSweepTurn.h"

using namespace zarvent::probe;
using namespace std::chrono_literals;

namespace {

// A socket of this process bound to the abstract name.
OwnedFd BindName(const std::string& name) {
  OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  if (bind(fd.fd(), reinterpret_cast<sockaddr*>(&address),
           static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0)
    return OwnedFd();
  return fd;
}

class UserSweepTurnTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe2(watch_, O_CLOEXEC), 0); }
  void TearDown() override {
    close(watch_[0]);
    close(watch_[1]);
  }
  // A turn's wait that ends as soon as it is told to wait.
  UserSweepTurn::Outcome TakeOrGiveUp(UserSweepTurn& turn, bool& told) {
    return turn.Take(watch_[0], 0ms, 60s, [&] {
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

// The earlier turn never ends: the later one hears it waits, then gives up
// at its deadline.
TEST_F(UserSweepTurnTest, AWaitForTheUsersEarlierTurnEndsAtItsDeadline) {
  UserSweepTurn first(prefix_, getuid());
  bool told = false;
  ASSERT_EQ(TakeOrGiveUp(first, told), UserSweepTurn::Outcome::kHeld);
  UserSweepTurn second(prefix_, getuid());
  int notices = 0;
  EXPECT_EQ(second.Take(watch_[0], 0ms, 300ms, [&] { ++notices; }),
            UserSweepTurn::Outcome::kTimedOut);
  EXPECT_EQ(notices, 1);
}

// The user's earlier helper holds number 7 and nothing below it: a later
// turn goes above it, not to a free number ahead of it, and waits.
TEST_F(UserSweepTurnTest, ALaterTurnGoesAfterTheUsersEarlierOneWhateverIsFree) {
  UserSweepTurn turn(prefix_, getuid());
  OwnedFd earlier = BindName(turn.SlotName(7));
  ASSERT_TRUE(earlier.valid());
  bool told = false;
  EXPECT_EQ(TakeOrGiveUp(turn, told), UserSweepTurn::Outcome::kInterrupted);
  EXPECT_TRUE(told);
}

struct SquatCase {
  const char* name;
  int numbered;                   // names 0 .. numbered-1
  std::vector<std::string> more;  // further names after the user's prefix
};

void PrintTo(const SquatCase& squat, std::ostream* out) { *out << squat.name; }

class UserSweepTurnSquatTest : public UserSweepTurnTest,
                               public testing::WithParamInterface<SquatCase> {};

// This process, of another user than the turn's, holds the names: the turn
// is taken at once, however many there are.
TEST_P(UserSweepTurnSquatTest, NamesAnotherUserHoldsArePassedOver) {
  const uid_t user = getuid() + 1;
  UserSweepTurn turn(prefix_, user);
  const std::string userPrefix = prefix_ + "/" + std::to_string(user) + "/";
  std::vector<OwnedFd> squatted;
  for (int n = 0; n < GetParam().numbered; ++n) squatted.push_back(BindName(turn.SlotName(n)));
  for (const std::string& tail : GetParam().more) squatted.push_back(BindName(userPrefix + tail));
  for (const OwnedFd& fd : squatted) ASSERT_TRUE(fd.valid());
  bool told = false;
  EXPECT_EQ(TakeOrGiveUp(turn, told), UserSweepTurn::Outcome::kHeld);
  EXPECT_FALSE(told);
}

INSTANTIATE_TEST_SUITE_P(
    Squats, UserSweepTurnSquatTest,
    testing::Values(SquatCase{"first", 1, {}}, SquatCase{"sixteen", 16, {}},
                    SquatCase{"two_hundred", 200, {}},
                    SquatCase{"no_plain_numbers",
                              0,
                              {"007", "", "x", "18446744073709551615", "99999999999999999999"}},
                    SquatCase{"largest", 0, {"999999999999999999"}}),
    [](const testing::TestParamInfo<SquatCase>& info) { return info.param.name; });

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
