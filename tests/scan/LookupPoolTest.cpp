#include "LookupPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace zarvent::scan;
using namespace std::chrono_literals;

namespace {

// Waits for cond, as long as a loaded machine may need.
template <typename Cond>
bool Eventually(Cond cond) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Tasks that hang until released, and say when they began.
struct Gate {
  std::promise<void> opener;
  std::shared_future<void> open;
  std::atomic<int> begun{0}, ended{0};
  Gate() : open(opener.get_future().share()) {}
  LookupPool::Task Hang() {
    return [this] {
      ++begun;
      open.wait();
      ++ended;
    };
  }
};

}  // namespace

// The lowest key first (equal keys in the order they came), whatever order
// they were posted in.
TEST(LookupPoolTest, TheLowestKeyRunsFirst) {
  Gate gate;
  LookupPool pool(1, 200ms, 0);
  std::mutex mutex;
  std::vector<int> order;
  auto note = [&](int tag) {
    return [&, tag] {
      std::lock_guard lock(mutex);
      order.push_back(tag);
    };
  };
  ASSERT_FALSE(pool.Post(100, gate.Hang()));
  ASSERT_TRUE(Eventually([&] { return gate.begun == 1; }));
  for (auto [key, tag] : {std::pair{5, 50}, {3, 30}, {9, 90}, {3, 31}, {0, 1}})
    ASSERT_FALSE(pool.Post(key, note(tag)));
  gate.opener.set_value();
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mutex);
    return order.size() == 5;
  }));
  EXPECT_EQ(order, (std::vector<int>{1, 30, 31, 50, 90}));
}

// Every waiting task gets a thread of its own while others hang, up to the
// bound; past it, tasks wait for a thread to come free.
TEST(LookupPoolTest, NoTaskWaitsBehindAHangingOneUpToTheBound) {
  Gate gate;
  LookupPool pool(3, 200ms, 0);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(pool.Post(i, gate.Hang()));
  EXPECT_TRUE(Eventually([&] { return gate.begun == 3; }));  // none waited for another
  std::atomic<bool> fourth{false};
  ASSERT_FALSE(pool.Post(0, [&] { fourth = true; }));
  EXPECT_EQ(pool.Threads(), 3);
  EXPECT_FALSE(fourth);
  gate.opener.set_value();
  EXPECT_TRUE(Eventually([&] { return fourth.load(); }));
  EXPECT_TRUE(Eventually([&] { return gate.ended == 3; }));
}

// Stop drops what waits, and what it held, while the running task goes on;
// later posts are dropped; a thread with nothing to do ends.
TEST(LookupPoolTest, StopDropsTheWaitingTasksAndIdleThreadsEnd) {
  Gate gate;
  auto held = std::make_shared<int>(0);
  std::atomic<bool> ran{false};
  {
    LookupPool pool(1, 10ms, 0);
    ASSERT_FALSE(pool.Post(0, gate.Hang()));
    ASSERT_TRUE(Eventually([&] { return gate.begun == 1; }));
    ASSERT_FALSE(pool.Post(1, [&ran, held] { ran = true; }));
    EXPECT_EQ(held.use_count(), 2);
    pool.Stop();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(pool.Post(2, [&ran] { ran = true; }));
    // The end of the pool does not wait for its hanging task.
  }
  gate.opener.set_value();
  EXPECT_TRUE(Eventually([&] { return gate.ended == 1; }));
  EXPECT_FALSE(ran);

  LookupPool idle(4, 10ms, 0);
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) ASSERT_FALSE(idle.Post(i, [&] { ++done; }));
  EXPECT_TRUE(Eventually([&] { return done == 4; }));
  EXPECT_TRUE(Eventually([&] { return idle.Threads() == 0; }));
  ASSERT_FALSE(idle.Post(0, [&] { ++done; }));  // a new thread starts for it
  EXPECT_TRUE(Eventually([&] { return done == 5; }));
}

// A task may hold the last reference to the pool's owner: the owner then
// ends on the pool's thread, its pool with it.
TEST(LookupPoolTest, ATaskMayEndThePoolsOwner) {
  struct Owner {
    LookupPool pool{2, 10ms, 0};
    std::atomic<bool>* ended;
    ~Owner() { *ended = true; }
  };
  std::atomic<bool> ended{false};
  auto owner = std::make_shared<Owner>();
  owner->ended = &ended;
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  ASSERT_FALSE(owner->pool.Post(0, [owner, started] { started.wait(); }));
  owner.reset();
  go.set_value();
  EXPECT_TRUE(Eventually([&] { return ended.load(); }));
}
