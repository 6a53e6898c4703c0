// The pure parts of a live input that hangs or dies: how long a stream may send nothing
// before it is dead, and the jobs that run library calls with a deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "host/audio/drivers/deadline_job.h"
#include "host/audio/live/live_pacing.h"

namespace host::audio {
namespace {

using namespace std::chrono_literals;
using live::WallClock;

TEST(SilenceLimitTest, FollowsTheLongestBlockTheServerDelivered) {
  struct Case {
    bool arrived;
    WallClock::duration since_first;
    WallClock::duration longest_gap;
    WallClock::duration limit;
    const char* what;
  };
  const Case cases[] = {
      {false, 0ms, 0ms, live::FirstArrivalLimit, "nothing yet: a first block may take 2 s"},
      {true, 1s, 20ms, live::FirstArrivalLimit, "warming up: the blocks not shown yet"},
      {true, 10s, 20ms, live::StallLimit, "20 ms periods: dead in a quarter second"},
      {true, 10s, 100ms, 300ms, "100 ms blocks: three blocks' time"},
      {true, 10s, 2s, 6s, "the sine test source's 2 s blocks are heard"},
      {true, 10s, 10s, live::LongestSilenceLimit, "never longer than the longest limit"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(live::SilenceLimit(c.arrived, c.since_first, c.longest_gap), c.limit) << c.what;
}

// A job that blocks until the test lets it go, as a call into a hung server does.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

TEST(DeadlineJobTest, AJobThatHangsIsLeftBehindAndFinishesLater) {
  auto gate = std::make_shared<Gate>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto job = DeadlineJob::Start([gate, finished] {
    gate->Pass();
    finished->store(true);
  });
  ASSERT_TRUE(job);
  WallClock::time_point began = WallClock::now();
  EXPECT_FALSE(job->WaitUntil(began + 100ms)) << "the wait ends at its deadline";
  EXPECT_GE(WallClock::now() - began, 100ms);
  EXPECT_FALSE(job->Done());
  gate->Open();
  EXPECT_TRUE(job->WaitUntil(WallClock::now() + 10s)) << "and the job finishes once let go";
  EXPECT_TRUE(finished->load());
}

TEST(DeadlineJobTest, AQuickJobEndsTheWaitAtOnce) {
  auto job = DeadlineJob::Start([] {});
  ASSERT_TRUE(job);
  EXPECT_TRUE(job->WaitUntil(WallClock::now() + 10s));
  EXPECT_TRUE(job->Done());
}

}  // namespace
}  // namespace host::audio
