#include "host/audio/arrival_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace host::audio {
namespace {

constexpr uint32_t RateHz = 48000;
constexpr int64_t NsPerMs = 1'000'000;

struct Arrival {
  double at_ms;
  uint32_t frames;
};

// A stream's arrivals: every `period_ms` for `seconds`, each of a period's frames, at the
// times `when(n, due_ms)` gives for the n-th (its due time by the frames before it).
std::vector<Arrival> Periods(double period_ms, double seconds,
                             const std::function<double(int, double)>& when) {
  std::vector<Arrival> arrivals;
  uint32_t frames = static_cast<uint32_t>(period_ms * RateHz / 1000);
  for (int n = 0; n * period_ms < seconds * 1000; ++n)
    arrivals.push_back({when(n, (n + 1) * period_ms), frames});
  return arrivals;
}

// The frames (counted before each arrival) at which the clock saw audio lost.
std::vector<uint64_t> LossesIn(const std::vector<Arrival>& arrivals, uint32_t period_frames) {
  ArrivalClock clock;
  clock.Start(RateHz, period_frames);
  std::vector<uint64_t> losses;
  uint64_t written = 0;
  for (const Arrival& a : arrivals) {
    if (clock.LateArrival(static_cast<int64_t>(a.at_ms * NsPerMs) + 1'000'000'000'000, written))
      losses.push_back(written);
    written += a.frames;
  }
  return losses;
}

constexpr uint32_t PeriodFrames = 960;  // 20 ms
constexpr uint64_t FramesPerSecond = RateHz;

// A scheduler's jitter: each arrival up to 15 ms late, in a pattern that repeats.
double Jitter(int n) {
  return (n * 7919 % 16);
}

TEST(ArrivalClockTest, FindsAudioLostFromTheArrivalsAlone) {
  struct Case {
    const char* what;
    std::vector<Arrival> arrivals;
    uint32_t period_frames;
    std::vector<uint64_t> losses;
  };
  // 20 ms periods; a stall from 2 s: the arrivals due meanwhile come when it ends.
  auto stalled = [](double stall_ms, bool made_up) {
    return [=](int n, double due) {
      if (due <= 2000) return due + Jitter(n);
      if (due <= 2000 + stall_ms) return made_up ? 2000 + stall_ms + n * 0.01 : -1.0;
      return (made_up ? due : due + stall_ms) + Jitter(n);
    };
  };
  auto without_dropped = [](std::vector<Arrival> arrivals) {
    std::erase_if(arrivals, [](const Arrival& a) { return a.at_ms < 0; });
    return arrivals;
  };
  const uint64_t after_two_seconds = 2 * FramesPerSecond;
  const Case cases[] = {
      {"steady periods, jittered by the scheduler",
       Periods(20, 60, [](int n, double due) { return due + Jitter(n); }),
       PeriodFrames,
       {}},
      {"a device clock 200 ppm slow against the steady clock, for ten minutes",
       Periods(20, 600, [](int n, double due) { return due * 1.0002 + Jitter(n); }),
       PeriodFrames,
       {}},
      {"one arrival 200 ms late, then a burst that catches up",
       Periods(20, 10,
               [](int n, double due) { return n >= 100 && n < 110 ? 2200 + n * 0.01 : due; }),
       PeriodFrames,
       {}},
      {"a half-second stall the server makes up in a burst",
       Periods(20, 10, stalled(500, true)),
       PeriodFrames,
       {after_two_seconds}},
      {"a two-second stall the server makes up in a burst",
       Periods(20, 10, stalled(2000, true)),
       PeriodFrames,
       {after_two_seconds}},
      {"a half-second stall whose frames are left out",
       without_dropped(Periods(20, 10, stalled(500, false))),
       PeriodFrames,
       {after_two_seconds}},
      {"a second's stall in the periods of a JACK server (4096 frames)",
       Periods(4096.0 * 1000 / RateHz, 10,
               [](int n, double due) { return due > 3000 && due < 4000 ? 4000 + n * 0.01 : due; }),
       4096,
       {35 * 4096}},
      {"2 s blocks, each handed over in pieces at once",
       [] {
         std::vector<Arrival> arrivals;
         for (int block = 1; block <= 10; ++block)
           for (int piece = 0; piece < 8; ++piece)
             arrivals.push_back({block * 2000.0 + piece * 0.02, 12000});
         return arrivals;
       }(),
       2 * RateHz,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LossesIn(c.arrivals, c.period_frames), c.losses);
  }
}

TEST(ArrivalClockTest, ArrivalsBeforeTheRateIsKnownSetNothing) {
  ArrivalClock clock;
  EXPECT_FALSE(clock.LateArrival(0, 0));
  EXPECT_FALSE(clock.LateArrival(5'000'000'000, 960)) << "no clock yet: no loss";
  clock.Start(RateHz, PeriodFrames);
  EXPECT_FALSE(clock.LateArrival(5'010'000'000, 1920)) << "the first arrival sets the clock";
  EXPECT_FALSE(clock.LateArrival(5'030'000'000, 2880));
  EXPECT_TRUE(clock.LateArrival(6'030'000'000, 3840)) << "a second late";
}

}  // namespace
}  // namespace host::audio
