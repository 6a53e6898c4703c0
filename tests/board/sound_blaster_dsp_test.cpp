// The card's DSP on the machine's bus: where it answers, how long its reset and commands take
// in machine time, what a conversion returns, and a DSP whose input has no signal path.
#include "board/devices/sound_blaster_dsp.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/devices/device_probe.h"
#include "board/machine.h"
#include "board/port_bus.h"
#include "board/spend.h"
#include "board/wiring.h"

namespace {

using board::Ticks;

// What TestRestart answers. A test clears it to give the card an input with no signal path, and
// SetUp sets it again for the next test.
bool InputWorks = true;
uint8_t InputByte = 0x9C;
// Machine time passed to the last TestSample call. SetUp does not clear it, so it means something
// only after a conversion in the same test.
Ticks AskedAt = 0;
int Restarts = 0;

int BreakAtConversion = 0;  // 0: never
int Conversions = 0;
// Counts before comparing, so BreakAtConversion is 1-based and matches a single call: with 2, the
// calls return false, true, false. With 0 the first call already compares 1 to 0.
bool TestBroke(Ticks) {
  return ++Conversions == BreakAtConversion;
}

bool TestRestart(Ticks) {
  ++Restarts;
  return InputWorks;
}
uint8_t TestSample(Ticks at) {
  AskedAt = at;
  return InputByte;
}

constexpr uint16_t Base = 0x220;
constexpr uint16_t ResetPort = Base + board::dsp::ResetOffset;
constexpr uint16_t DataPort = Base + board::dsp::ReadDataOffset;
constexpr uint16_t WritePort = Base + board::dsp::WriteOffset;
constexpr uint16_t ReadStatusPort = Base + board::dsp::ReadStatusOffset;

class DspDeviceTest : public ::testing::Test {
 protected:
  // Restarts is cleared before the power-on, so a restart made by the power-on itself would spoil
  // the count of 1 that the reset test expects.
  void SetUp() override {
    InputWorks = true;
    Restarts = 0;
    BreakAtConversion = 0;
    Conversions = 0;
    board::wiring::SoundCardFitting fitting;
    fitting.fitted = true;
    fitting.base_port = Base;
    fitting.input = {TestRestart, TestSample};
    fitting.input.broke_at = TestBroke;
    board::PowerOnMachine(fitting);
  }
  // Spends machine time without touching the card.
  static void Wait(Ticks ticks) { board::Spend(ticks); }
  // Returns as soon as the line falls, with the answer still to come: callers wait
  // ResetAnswerTicks and then read 0AAh from DataPort.
  static void Reset() {
    board::PortOut(ResetPort, 1);
    Wait(10);
    board::PortOut(ResetPort, 0);
  }
  // Set on WritePort it means busy, on ReadStatusPort that a byte waits. The read is a bus access,
  // so each check also moves the machine clock.
  static bool Bit7(uint16_t port) { return (board::PortIn(port) & 0x80) != 0; }
};

TEST_F(DspDeviceTest, ClaimsSixteenPortsAtItsBaseAndNoOthers) {
  Reset();
  Wait(board::dsp::ResetAnswerTicks);
  for (uint16_t port = 0x210; port < 0x270; ++port) {
    // The card's own ports are skipped because reading DataPort here would take the reset answer
    // that the last line expects.
    bool ours = port >= Base && port < Base + 16;
    if (!ours) {
      EXPECT_EQ(board::PortIn(port), 0xFF) << std::hex << port;
    }
  }
  EXPECT_EQ(board::PortIn(DataPort), 0xAA);
}

TEST_F(DspDeviceTest, AnswersItsResetAShortTimeAfterTheLineFalls) {
  board::PortOut(ResetPort, 1);
  Wait(1000);
  EXPECT_EQ(board::PortIn(DataPort), 0xFF) << "nothing while the line is high";
  board::PortOut(ResetPort, 0);
  Ticks fell = board::Now();
  // Each read spends machine time, so the polling itself brings the answer nearer; the limit of
  // 100 turns a missing answer into a failure instead of an endless loop.
  int reads = 0;
  while (board::PortIn(DataPort) != 0xAA) ASSERT_LT(++reads, 100);
  Ticks answered = board::Now();
  EXPECT_GE(answered - fell, board::dsp::ResetAnswerTicks);
  EXPECT_LE(answered - fell, board::dsp::ResetAnswerTicks + 2);
  EXPECT_GT(reads, 10) << "the answer takes real machine time";
  EXPECT_FALSE(Bit7(ReadStatusPort)) << "the byte was read";
  EXPECT_EQ(Restarts, 1);
}

TEST_F(DspDeviceTest, ADirectModeConversionTakesTheInputAtTheCommandsTime) {
  Reset();
  Wait(board::dsp::ResetAnswerTicks);
  // Takes the reset's 0AAh, so that a waiting byte seen later can only be the conversion's.
  board::PortIn(DataPort);
  EXPECT_FALSE(Bit7(WritePort)) << "ready for a command after the reset";
  board::PortOut(WritePort, board::dsp::DirectInputCommand);
  Ticks command_at = board::Now();
  // The sample is asked for when the command is written, not when its byte becomes readable
  // ConversionTicks later.
  EXPECT_EQ(AskedAt, command_at);
  EXPECT_TRUE(Bit7(WritePort)) << "busy right after a command";
  EXPECT_FALSE(Bit7(ReadStatusPort)) << "the conversion is not done yet";
  Wait(board::dsp::ConversionTicks);
  EXPECT_TRUE(Bit7(ReadStatusPort));
  EXPECT_FALSE(Bit7(WritePort));
  EXPECT_EQ(board::PortIn(DataPort), InputByte);
  EXPECT_FALSE(Bit7(ReadStatusPort));
  EXPECT_EQ(board::dsp::ConversionCount(), 1u);
}

TEST_F(DspDeviceTest, SpeakerCommandsSwitchItAndOtherCommandsAreIgnored) {
  struct Case {
    std::vector<uint8_t> commands;
    bool speaker;
    const char* what;
  } cases[] = {
      {{}, false, "off after a reset"},
      {{0xD1}, true, "0D1h turns it on"},
      {{0xD1, 0xD3}, false, "0D3h turns it off"},
      {{0xD1, 0xE1, 0x10}, true, "a version query and a direct output change nothing"},
  };
  for (const Case& c : cases) {
    // Powers on afresh for each row, so none inherits the speaker state of the row before.
    SetUp();
    Reset();
    Wait(board::dsp::ResetAnswerTicks);
    for (uint8_t command : c.commands) {
      board::PortOut(WritePort, command);
      // Without this wait the next command of the row would meet a busy DSP and be lost.
      Wait(board::dsp::CommandBusyTicks);
    }
    EXPECT_EQ(board::dsp::SpeakerOn(), c.speaker) << c.what;
    EXPECT_EQ(board::dsp::ConversionCount(), 0u) << c.what;
  }
}

TEST_F(DspDeviceTest, ACommandSentWhileBusyIsLost) {
  Reset();
  Wait(board::dsp::ResetAnswerTicks);
  board::PortOut(WritePort, 0xD1);
  board::PortOut(WritePort, board::dsp::DirectInputCommand);  // no status wait
  EXPECT_EQ(board::dsp::ConversionCount(), 0u);
}

TEST_F(DspDeviceTest, AnInputWithNoSignalPathLeavesTheResetUnanswered) {
  InputWorks = false;
  Reset();
  Wait(board::dsp::ResetAnswerTicks + 100);
  // 0FFh is what an unclaimed port reads too, so to a program this card looks absent.
  for (uint16_t port : {DataPort, WritePort, ReadStatusPort})
    EXPECT_EQ(board::PortIn(port), 0xFF) << std::hex << port;
  InputWorks = true;  // the device came back: the next reset finds it
  Reset();
  Wait(board::dsp::ResetAnswerTicks);
  EXPECT_EQ(board::PortIn(DataPort), 0xAA);
}

TEST_F(DspDeviceTest, AnInputThatBreaksInAConversionHangsTheDspUntilTheNextReset) {
  BreakAtConversion = 2;
  Reset();
  Wait(board::dsp::ResetAnswerTicks);
  board::PortIn(DataPort);
  board::PortOut(WritePort, board::dsp::DirectInputCommand);
  Wait(board::dsp::ConversionTicks);
  EXPECT_EQ(board::PortIn(DataPort), InputByte) << "the first conversion comes";
  board::PortOut(WritePort, board::dsp::DirectInputCommand);
  // The byte of the conversion that broke never comes, and the DSP takes no command.
  Wait(board::dsp::ConversionTicks + board::dsp::CommandBusyTicks + 1000);
  EXPECT_FALSE(Bit7(ReadStatusPort)) << "no byte waits";
  EXPECT_TRUE(Bit7(WritePort)) << "busy for good";
  EXPECT_FALSE(board::WaitForPortBits(WritePort, 0x80, 0, 4096)) << "a wait for it gives up";
  board::PortOut(WritePort, board::dsp::DirectInputCommand);
  // The conversion that broke is counted although its byte never came; the command after it is
  // not.
  EXPECT_EQ(board::dsp::ConversionCount(), 2u) << "a command to a hung DSP is lost";
  Reset();
  Wait(board::dsp::ResetAnswerTicks);
  EXPECT_EQ(board::PortIn(DataPort), 0xAA) << "the reset brings it back";
  EXPECT_FALSE(Bit7(WritePort));
  // Conversions runs on across the DSP's reset, so this is TestBroke's third call, 3 against 2,
  // and the input works again.
  board::PortOut(WritePort, board::dsp::DirectInputCommand);
  Wait(board::dsp::ConversionTicks);
  EXPECT_TRUE(Bit7(ReadStatusPort));
  EXPECT_EQ(board::PortIn(DataPort), InputByte);
}

}  // namespace
