// The timer, the interrupt controller and the vector table together: ticks at exact machine
// times, the BIOS's own timer service, a tick held while unacknowledged or masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/bios.h"
#include "board/cpu.h"
#include "board/devices/device_probe.h"
#include "board/machine.h"
#include "board/port_bus.h"
#include "board/spend.h"
#include "board/wiring.h"

namespace {

using board::Ticks;

// Shared between the handler, which takes no arguments, and the tests; SetUp puts all three back.
std::vector<Ticks> HandlerTimes;
bool Acknowledge = true;
bool FlagSeenInHandler = true;

// The time is noted before the end of interrupt is sent, because that port write costs bus time
// itself and would shift the record.
void RecordingTimerHandler() {
  HandlerTimes.push_back(board::Now());
  FlagSeenInHandler = board::InterruptsEnabled();
  if (Acknowledge) board::PortOut(board::wiring::PicCommandPort, board::pic::NonSpecificEoi);
}

// Steps the machine one bus cycle at a time, as a polling loop would, up to `until`.
void PollUntil(Ticks until) {
  while (board::Now() < until) board::PortIn(0x3FF);
}

class InterruptTest : public ::testing::Test {
 protected:
  // Also called by hand in the table-driven tests, so that each row starts from a freshly powered
  // machine and an empty record.
  void SetUp() override {
    board::PowerOnMachine();
    HandlerTimes.clear();
    Acknowledge = true;
    FlagSeenInHandler = true;
  }
  void InstallRecorder() { board::SetVector(board::TimerVector, RecordingTimerHandler); }
  // Programs channel 0 with mode byte 0x36, then the low and the high byte: 290 (0x0122) goes out
  // as 22, 01. The period starts with the last write, so Now() right after this call is the moment
  // the tick times are counted from.
  void ProgramTimer(uint16_t count) {
    board::PortOut(board::wiring::PitModePort, 0x36);
    board::PortOut(board::wiring::PitBasePort, static_cast<uint8_t>(count & 0xFF));
    board::PortOut(board::wiring::PitBasePort, static_cast<uint8_t>(count >> 8));
  }
};

TEST_F(InterruptTest, PowerOnTimerTicksEvery65536ClocksIntoTheBiosCount) {
  // No timer is programmed and no handler installed: the ticks at 65536, 131072 and 196608 come
  // from the power-on state alone. The 10 clocks beyond are slack, far short of a fourth tick.
  PollUntil(3 * 65536 + 10);
  EXPECT_EQ(board::bios::TickCount(), 3u);
  EXPECT_EQ(board::pic::EndOfInterruptCount(), 3u) << "the BIOS service acknowledges each tick";
}

TEST_F(InterruptTest, TicksArriveAtExactMachineTimes) {
  struct Case {
    uint16_t count;  // 0 stands for 65536
    Ticks period;
    const char* what;
  } cases[] = {
      {290, 290, "the sampler's count"},
      {0, 65536, "a count of 0 is the full 65536"},
      {256, 256, "a count with a zero low byte"},
  };
  for (const Case& c : cases) {
    SetUp();
    InstallRecorder();
    ProgramTimer(c.count);
    Ticks loaded = board::Now();  // the count starts when its high byte is written
    // One clock past the fourth tick, so that it is surely delivered: for a count of 290 the ticks
    // fall 290, 580, 870 and 1160 after the load.
    PollUntil(loaded + 4 * c.period + 1);
    // Stops the test here if ticks are missing, since the loop below reads four entries.
    ASSERT_GE(HandlerTimes.size(), 4u) << c.what;
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(HandlerTimes[k], loaded + (k + 1) * c.period) << c.what << ", tick " << k + 1;
  }
}

TEST_F(InterruptTest, HandlerRunsWithTheInterruptFlagClearAndItIsRestoredAfter) {
  InstallRecorder();
  // The power-on timer's first tick comes at 65536, so the recorder runs exactly once.
  PollUntil(65536 + 1);
  ASSERT_EQ(HandlerTimes.size(), 1u);
  EXPECT_FALSE(FlagSeenInHandler);
  EXPECT_TRUE(board::InterruptsEnabled());
}

TEST_F(InterruptTest, UnacknowledgedTickHoldsTheNextUntilTheEndOfInterrupt) {
  InstallRecorder();
  Acknowledge = false;
  ProgramTimer(290);
  Ticks loaded = board::Now();
  // Ticks fall due at 290, 580, 870, 1160 and 1450. The first is in service throughout, so the
  // other four share one latched request.
  PollUntil(loaded + 5 * 290 + 1);
  ASSERT_EQ(HandlerTimes.size(), 1u) << "ticks 2 to 5 wait behind the one in service";
  // Must be set before the write below: the held request's handler runs inside that PortOut, and
  // without its own acknowledgement the tick at 6 * 290 would be held too.
  Acknowledge = true;
  // Worked out before the write, as the handler runs when the write's bus cycle is over and before
  // PortOut returns.
  Ticks eoi_at = board::Now() + board::PortAccessTicks;
  board::PortOut(board::wiring::PicCommandPort, board::pic::NonSpecificEoi);
  ASSERT_EQ(HandlerTimes.size(), 2u) << "the latched request runs once, right after the EOI";
  EXPECT_EQ(HandlerTimes[1], eoi_at);
  // The next tick is due 1740 clocks after the load, a multiple of 290 that the late handler run
  // has not moved.
  PollUntil(loaded + 6 * 290 + 1);
  ASSERT_EQ(HandlerTimes.size(), 3u);
  EXPECT_EQ(HandlerTimes[2], loaded + 6 * 290) << "the cadence is the timer's, not the handler's";
}

TEST_F(InterruptTest, MaskedInterruptsDeferATickUntilTheyAreEnabled) {
  InstallRecorder();
  ProgramTimer(290);
  Ticks loaded = board::Now();
  board::DisableInterrupts();
  // The ticks at 290, 580 and 870 all fall due with the flag clear; the poll ends at 875, between
  // two ticks.
  PollUntil(loaded + 3 * 290 + 5);
  EXPECT_TRUE(HandlerTimes.empty());
  // Enabling delivers the latched request at once and costs no machine time before the handler, so
  // the two times can be compared for equality.
  Ticks enabled_at = board::Now();
  board::EnableInterrupts();
  ASSERT_EQ(HandlerTimes.size(), 1u) << "three ticks while masked latch a single request";
  EXPECT_EQ(HandlerTimes[0], enabled_at);
}

TEST_F(InterruptTest, CallVectorRunsTheHandlerAsASoftwareInterrupt) {
  InstallRecorder();
  // Gives the timer's handler a second vector. CallVector then runs it without any timer tick, and
  // the flag is cleared and restored just as for a hardware interrupt.
  board::SetVector(0x68, board::GetVector(board::TimerVector));
  board::CallVector(0x68);
  ASSERT_EQ(HandlerTimes.size(), 1u);
  EXPECT_FALSE(FlagSeenInHandler);
  EXPECT_TRUE(board::InterruptsEnabled());
}

// What the board does not model is ignored but counted, and said in one line; what it models,
// the program's own use among it, counts nothing.
TEST_F(InterruptTest, UnmodelledChipFeaturesAreCountedAndSaid) {
  constexpr uint16_t Pic = board::wiring::PicCommandPort;
  constexpr uint16_t Mode = board::wiring::PitModePort;
  constexpr uint16_t Channel0 = board::wiring::PitBasePort;
  constexpr uint16_t Channel2 = board::wiring::PitBasePort + 2;
  // Which chip's counter the access should raise; None marks an access the board models.
  enum Chip { None, Controller, Timer };
  struct Case {
    uint16_t port;
    bool write;
    uint8_t value;
    Chip counted;
    const char* what;
  } cases[] = {
      {Pic, true, 0x20, None, "non-specific end of interrupt"},
      {Pic, true, 0x0B, None, "read ISR next"},
      {Pic, true, 0x0A, None, "read IRR next"},
      {Pic, true, 0xA0, Controller, "rotate on non-specific end of interrupt"},
      {Pic, true, 0xC7, Controller, "set priority (rotation)"},
      {Pic, true, 0x63, Controller, "specific end of interrupt"},
      {Pic, true, 0x11, Controller, "initialisation word 1"},
      {Pic, true, 0x68, Controller, "set special mask"},
      {Pic, true, 0x0C, Controller, "poll"},
      {Mode, true, 0x36, None, "channel 0, mode 3, binary: the sampler's"},
      {Mode, true, 0x34, None, "channel 0, mode 2"},
      {Mode, true, 0x00, None, "latch channel 0"},
      {Mode, true, 0x76, Timer, "channel 1's mode"},
      {Mode, true, 0xB6, Timer, "channel 2's mode"},
      {Mode, true, 0xE2, Timer, "read-back"},
      {Mode, true, 0x30, Timer, "channel 0 in the one-shot mode 0"},
      {Mode, true, 0x3A, Timer, "channel 0 in the one-shot mode 5"},
      {Mode, true, 0x37, Timer, "channel 0 counting in BCD"},
      {Channel2, true, 0x12, Timer, "a count for channel 2"},
      {Channel2, false, 0, Timer, "channel 2's count read"},
      {Channel0, false, 0, None, "channel 0's count read"},
  };
  for (const Case& c : cases) {
    // Powers on anew for each row, so that the counts expected below are 1 and not a running
    // total.
    SetUp();
    // Checks that the machine's own start-up leaves both counters at zero; otherwise every row
    // would start with something to say.
    EXPECT_EQ(board::wiring::DescribeUnmodelledUses(), "") << c.what << ": after power-on";
    if (c.write)
      board::PortOut(c.port, c.value);
    else
      board::PortIn(c.port);
    std::string said = board::wiring::DescribeUnmodelledUses();
    switch (c.counted) {
      case None:
        EXPECT_EQ(said, "") << c.what;
        break;
      case Controller:
        // rfind with position 0 matches only at the start of the string, which makes this a test
        // of the prefix; the list of features after it is left open.
        EXPECT_EQ(said.rfind("quorvantelbrix: ignored, not modelled: 1 interrupt controller", 0),
                  0u)
            << c.what << ": " << said;
        EXPECT_EQ(said.find("timer"), std::string::npos) << c.what << ": " << said;
        break;
      case Timer:
        // The controller's part comes first in the line when there is one, so a line that starts
        // with the timer's count also shows that the controller counted nothing.
        EXPECT_EQ(said.rfind("quorvantelbrix: ignored, not modelled: 1 interval timer", 0), 0u)
            << c.what << ": " << said;
        break;
    }
  }
}

TEST_F(InterruptTest, UnmodelledUsesOfBothChipsAreSaidInOneLine) {
  // Repeats count separately: the same command three times gives 3, and the two chips' parts are
  // joined by a semicolon in a single line.
  for (int i = 0; i < 3; ++i) board::PortOut(board::wiring::PicCommandPort, 0xA0);
  board::PortOut(board::wiring::PitModePort, 0xB6);
  EXPECT_EQ(board::wiring::DescribeUnmodelledUses(),
            "quorvantelbrix: ignored, not modelled: 3 interrupt controller command(s) (rotation, "
            "specific end of interrupt, initialisation, special mask, polling); 1 interval timer "
            "access(es) (channels 1 and 2, read-back, one-shot modes, BCD)");
}

}  // namespace
