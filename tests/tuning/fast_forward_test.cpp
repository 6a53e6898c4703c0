// Fast-forwarding changes nothing the program or a device sees: whole sessions give the same
// screens at the same machine times, the same ending and the same final tick with it on and
// off; a card whose device cannot say how long a read holds sees every access the program
// makes, in the same order at the same times, and the real DSP, which can, sees every write
// and every data read as before while the status reads it is spared are its only difference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/devices/device_probe.h"
#include "board/devices/sound_blaster_dsp.h"
#include "board/port_bus.h"
#include "board/spend.h"
#include "session_fixture.h"

namespace {

using namespace session_fixture;
using board::Ticks;

struct Access {
  bool write;
  uint16_t offset;
  uint8_t value;
  Ticks at;
  bool operator==(const Access&) const = default;
};

std::vector<Access> Log;

// The board's own DSP behind a recorder: every access reaches it, and is written down first.
uint8_t RecordedRead(void* context, uint16_t offset) {
  uint8_t value = board::dsp::Read(context, offset);
  Log.push_back({false, offset, value, board::Now()});
  return value;
}
void RecordedWrite(void* context, uint16_t offset, uint8_t value) {
  Log.push_back({true, offset, value, board::Now()});
  board::dsp::Write(context, offset, value);
}

constexpr uint16_t CardBase = 0x220;

// The card's ports taken over by the recorder; `steady` when it passes the DSP's word on how
// long a read holds.
void RecordCard(bool steady) {
  Log.clear();
  board::ReleasePorts(CardBase);
  board::ClaimPorts(CardBase, board::dsp::PortCount, RecordedRead, RecordedWrite,
                    &board::wiring::fitted::Card, steady ? board::dsp::SteadyUntil : nullptr);
}

// What a run leaves for comparison.
struct Result {
  std::vector<test_frontend::Snapshot> screens;
  test_frontend::Outcome outcome;
  Ticks end = 0;
  uint64_t conversions = 0;
  std::vector<Access> log;
};

uint8_t Silence(double) {
  return 128;
}

struct Case {
  const char* what;
  enum { Tone, File, Silent, NoCard } input;
  double hz;
  const char* file;
  const char* keys;
  double limit_s;
  uint16_t jumpers = CardBase;
};

const Case Cases[] = {
    {"E6 in tune", Case::Tone, 82.41, nullptr, "x1", 12},
    {"A2 in tune", Case::Tone, 110.0, nullptr, "x2", 12},
    {"D3 in tune", Case::Tone, 146.83, nullptr, "x3", 12},
    {"G3 in tune", Case::Tone, 196.0, nullptr, "x4", 12},
    {"B3 in tune", Case::Tone, 246.94, nullptr, "x5", 12},
    {"E4 in tune", Case::Tone, 329.63, nullptr, "x6", 12},
    {"E6 flat", Case::Tone, 81.0, nullptr, "x1", 12},
    {"E6 sharp", Case::Tone, 84.0, nullptr, "x1", 12},
    {"40 Hz, missed", Case::Tone, 40.0, nullptr, "x1", 12},
    {"recorded pluck", Case::File, 0, "pluck_e6.wav", "x1", 12},
    {"recorded flat pluck", Case::File, 0, "pluck_e6_flat.wav", "x1", 8},
    {"recorded sharp pluck", Case::File, 0, "pluck_e6_sharp.wav", "x1", 8},
    {"recorded 40 Hz pluck", Case::File, 0, "pluck_40hz.wav", "x1", 8},
    {"20 s of silence", Case::Silent, 0, nullptr, "x1", 20},
    {"no card", Case::NoCard, 0, nullptr, "x3q0", 5},
    // The card at 230h: missed at 220h, found once the configuration menu moves there.
    {"configuration keys", Case::Tone, 82.41, nullptr,
     "x1q712302\b2\x1b"
     "01",
     12, 0x230},
};

void Boot(const Case& c) {
  switch (c.input) {
    case Case::Tone:
      BootWithTone(c.hz, c.jumpers);
      break;
    case Case::File:
      BootWithFile(c.file, c.jumpers);
      break;
    case Case::Silent:
      BootWithSignal(Silence, c.jumpers);
      break;
    case Case::NoCard:
      BootWithoutCard();
      break;
  }
}

Result RunCase(const Case& c, bool fast_forward, bool record = false, bool steady = false) {
  board::SetFastForward(fast_forward);
  Boot(c);
  if (record) RecordCard(steady);
  Result run;
  run.outcome = RunProgram(c.keys, c.limit_s);
  run.end = board::Now();
  run.screens = Screens();
  run.conversions = board::dsp::ConversionCount();
  run.log = Log;
  board::SetFastForward(true);
  return run;
}

void ExpectSameRun(const Result& off, const Result& on, const char* what) {
  EXPECT_EQ(on.outcome.exit_code, off.outcome.exit_code) << what;
  EXPECT_EQ(on.outcome.message, off.outcome.message) << what;
  EXPECT_EQ(on.end, off.end) << what << ": the final tick";
  EXPECT_EQ(on.conversions, off.conversions) << what;
  ASSERT_EQ(on.screens.size(), off.screens.size()) << what;
  for (size_t i = 0; i < off.screens.size(); ++i) {
    EXPECT_EQ(on.screens[i].at, off.screens[i].at) << what << ": screen " << i;
    EXPECT_EQ(on.screens[i].pause_ms, off.screens[i].pause_ms) << what << ": screen " << i;
    EXPECT_TRUE(on.screens[i].video == off.screens[i].video) << what << ": screen " << i;
  }
}

TEST(FastForwardTest, WholeSessionsShowTheSameScreensAtTheSameTicks) {
  for (const Case& c : Cases) {
    Result off = RunCase(c, false);
    Result on = RunCase(c, true);
    EXPECT_GT(off.screens.size(), 2u) << c.what;
    ExpectSameRun(off, on, c.what);
  }
}

// The screen every 2 ms of a capture, by a clock event: the bar grows at the same ticks.
TEST(FastForwardTest, TheProgressBarGrowsAtTheSameTicks) {
  auto watched = [](bool fast_forward) {
    board::SetFastForward(fast_forward);
    BootWithTone(82.41);
    test_frontend::RecordPeriodically(Seconds(0.9), Seconds(3.2), board::TicksFromMs(2));
    RunProgram("x1", 4.0);
    board::SetFastForward(true);
    return Screens();
  };
  std::vector<test_frontend::Snapshot> off = watched(false), on = watched(true);
  ASSERT_EQ(on.size(), off.size());
  for (size_t i = 0; i < off.size(); ++i) {
    ASSERT_EQ(on[i].at, off[i].at);
    ASSERT_TRUE(on[i].video == off[i].video) << "screen at tick " << off[i].at;
  }
}

std::vector<Access> WritesAndDataReads(const std::vector<Access>& log) {
  std::vector<Access> kept;
  for (const Access& a : log)
    if (a.write || a.offset == board::dsp::ReadDataOffset) kept.push_back(a);
  return kept;
}

TEST(FastForwardTest, ADeviceThatCannotSaySeesEveryAccessInOrderAtItsTime) {
  const Case* cases[] = {&Cases[0], &Cases[9], &Cases[13]};
  for (const Case* c : cases) {
    Result off = RunCase(*c, false, true, false);
    Result on = RunCase(*c, true, true, false);
    ASSERT_GT(off.log.size(), 100000u) << c->what;
    EXPECT_TRUE(on.log == off.log)
        << c->what << ": " << on.log.size() << " accesses against " << off.log.size();
    ExpectSameRun(off, on, c->what);
  }
}

TEST(FastForwardTest, TheDspIsSparedStatusReadsAndNothingElse) {
  const Case* cases[] = {&Cases[0], &Cases[13]};
  for (const Case* c : cases) {
    Result off = RunCase(*c, false, true, true);
    Result on = RunCase(*c, true, true, true);
    EXPECT_TRUE(WritesAndDataReads(on.log) == WritesAndDataReads(off.log)) << c->what;
    EXPECT_LT(on.log.size() * 2, off.log.size()) << c->what << ": fewer than half the reads";
    ExpectSameRun(off, on, c->what);
  }
}

}  // namespace
