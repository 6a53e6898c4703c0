// The program's DSP routines against a scripted card: the exact port traffic of the reset and
// detection, a direct-mode read, the speaker, the bounded status waits, and HexPort.
#include "soundcard/dsp_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/machine.h"
#include "board/spend.h"
#include "scripted_card.h"
#include "state/program_state.h"

namespace {

using scripted_card::Access;

constexpr uint16_t Base = 0x220;
constexpr uint16_t Data = soundcard::ReadDataPort;
constexpr uint16_t Write = soundcard::WritePort;
constexpr uint16_t ReadStatus = soundcard::ReadStatusPort;

std::vector<uint8_t> Bytes(size_t count, uint8_t value) {
  return std::vector<uint8_t>(count, value);
}

// Builds scripts such as 99 zero bytes and then 0AAh. The tests count on the last scripted value
// repeating, so a single byte is enough for a port that never changes.
std::vector<uint8_t> Then(std::vector<uint8_t> first, std::vector<uint8_t> rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

class DspAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board::PowerOnMachine();
    state::BasePort = Base;
    scripted_card::Install(Base);
  }
  // Leaves a detected card and an empty log, so that Describe later shows only the traffic of the
  // routine under test. The reset also clears a stall that an earlier test may have left.
  void ResetCleanly() {
    scripted_card::Script(Data, {soundcard::ResetAnswer});
    soundcard::ResetCard();
    scripted_card::ClearLog();
  }
};

TEST_F(DspAccessTest, ResetCardDetectsOnlyAnExactAnswerWithinOneHundredReads) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    // Expected reads of the data port: the reset stops at the first 0AAh and otherwise gives up
    // after 100.
    size_t reads;
    bool answered;
  } cases[] = {
      {"no card: the floating bus", Bytes(1, 0xFF), 100, false},
      {"a card that never answers 0AAh", Bytes(1, 0x00), 100, false},
      {"0AAh at the first read", Bytes(1, 0xAA), 1, true},
      {"0AAh at the 100th read", Then(Bytes(99, 0x00), {0xAA}), 100, true},
      {"0AAh at the 101st read is too late", Then(Bytes(100, 0x00), {0xAA}), 100, false},
      {"look-alike 0ABh", Bytes(1, 0xAB), 100, false},
      {"look-alike 2Ah (bit 7 lost)", Bytes(1, 0x2A), 100, false},
  };
  for (const Case& c : cases) {
    SetUp();
    scripted_card::Script(Data, c.data);
    state::CardMissing = c.answered ? 1 : 0;  // the reset must overwrite whatever was there
    soundcard::ResetCard();
    const std::vector<Access>& log = scripted_card::Log();
    ASSERT_GE(log.size(), 2u) << c.what;
    // Each item is the direction, the port's offset from the base and the byte in hex: W6=01 is a
    // 1 written to base + 6.
    EXPECT_EQ(scripted_card::Describe({log[0], log[1]}), "W6=01 W6=00") << c.what;
    EXPECT_EQ(scripted_card::CountReads(Data), c.reads) << c.what;
    // The two reset writes, the data reads and, for a card that answered, the speaker command: an
    // answer at the 100th read gives 2 + 100 + 1 = 103. One extra status read would break the
    // count.
    size_t expected_size = 2 + c.reads + (c.answered ? 1 : 0);
    ASSERT_EQ(log.size(), expected_size) << c.what << ": " << scripted_card::Describe(log);
    for (size_t i = 2; i < 2 + c.reads; ++i)
      EXPECT_TRUE(!log[i].write && log[i].offset == Data) << c.what << ", access " << i;
    if (c.answered) {
      EXPECT_EQ(scripted_card::Describe({log.back()}), "WC=D1")
          << c.what << ": speaker on at once, without a status read";
      EXPECT_EQ(state::CardMissing, 0) << c.what;
    } else {
      EXPECT_NE(state::CardMissing, 0) << c.what;
    }
  }
}

TEST_F(DspAccessTest, ResetPulseLastsTheBusyLoopBetweenItsTwoWrites) {
  scripted_card::Script(Data, {soundcard::ResetAnswer});
  soundcard::ResetCard();
  const std::vector<Access>& log = scripted_card::Log();
  // Log entries 0 and 1 are the writes of 1 and 0 to the reset port. The gap may exceed the busy
  // loop by no more than two port accesses.
  board::Ticks pulse = log[1].at - log[0].at;
  board::Ticks loop = soundcard::ResetPulsePasses / board::EmptyLoopPassesPerTick;
  EXPECT_GE(pulse, loop);
  EXPECT_LE(pulse, loop + 2 * board::PortAccessTicks);
}

TEST_F(DspAccessTest, RoutinesReadBasePortAfresh) {
  scripted_card::Install(0x240);
  state::BasePort = 0x240;
  scripted_card::Script(Data, {soundcard::ResetAnswer});
  soundcard::ResetCard();
  EXPECT_EQ(state::CardMissing, 0);
  // The scripted 0AAh still waits at 240h, so a routine that had kept the earlier port would
  // wrongly find a card here.
  state::BasePort = 0x230;  // nothing answers there
  soundcard::ResetCard();
  EXPECT_NE(state::CardMissing, 0);
}

// Offset C must read with bit 7 clear before command 20h is written, and offset E with bit 7 set
// before the data is fetched from A. In the second row 80 and FF mean busy and 00 ready; then 00
// and 7F mean no data yet and 80 means a byte is waiting.
TEST_F(DspAccessTest, ReadSampleMakesItsFourAccessesInOrder) {
  struct Case {
    const char* what;
    std::vector<uint8_t> write_status;
    std::vector<uint8_t> read_status;
    uint8_t data;
    std::string traffic;
  } cases[] = {
      {"a ready DSP", {0x7F}, {0xFF}, 0x8C, "RC=7F WC=20 RE=FF RA=8C"},
      {"busy, then ready; the data after a wait",
       {0x80, 0xFF, 0x00},
       {0x00, 0x7F, 0x80},
       0x00,
       "RC=80 RC=FF RC=00 WC=20 RE=00 RE=7F RE=80 RA=00"},
      {"a byte of 255 is a sample like any other", {0x00}, {0x80}, 0xFF, "RC=00 WC=20 RE=80 RA=FF"},
  };
  for (const Case& c : cases) {
    SetUp();
    ResetCleanly();
    scripted_card::Script(Write, c.write_status);
    scripted_card::Script(ReadStatus, c.read_status);
    scripted_card::Script(Data, {c.data});
    soundcard::ReadSample();
    EXPECT_EQ(scripted_card::Describe(scripted_card::Log()), c.traffic) << c.what;
    EXPECT_EQ(state::LastSample, c.data) << c.what;
  }
}

// The step is added to 0D1h: 0 gives 0D1h, speaker on, and SpeakerOff gives 0D3h. In the status
// script only 7F has bit 7 clear, so the write must follow the third read, although the other
// seven bits are still set.
TEST_F(DspAccessTest, SetSpeakerWritesOnlyAfterBitSevenReadsZero) {
  struct Case {
    uint8_t step;
    std::string traffic;
  } cases[] = {
      {soundcard::SpeakerOff, "RC=FF RC=80 RC=7F WC=D3"},
      {0, "RC=FF RC=80 RC=7F WC=D1"},
      {0x30, "RC=FF RC=80 RC=7F WC=01"},  // 0D1h + 30h wraps modulo 256
  };
  for (const Case& c : cases) {
    SetUp();
    ResetCleanly();
    scripted_card::Script(Write, {0xFF, 0x80, 0x7F});
    soundcard::SetSpeaker(c.step);
    EXPECT_EQ(scripted_card::Describe(scripted_card::Log()), c.traffic) << int{c.step};
  }
}

TEST_F(DspAccessTest, AWaitOnACardThatNeverGetsReadyGivesUpAndYieldsSilence) {
  ResetCleanly();
  scripted_card::Script(Write, {0x80});  // busy for ever
  // The data port does deliver a byte, 0, the lowest level there is. LastSample must come out as
  // 128, the middle of the range, so the byte has to be dropped after a failed wait.
  scripted_card::Script(Data, {0x00});
  board::Ticks before = board::Now();
  soundcard::ReadSample();
  EXPECT_EQ(scripted_card::CountReads(Write), size_t{soundcard::StatusWaitReads});
  EXPECT_LT(board::Now() - before, board::TicksFromMs(10)) << "a few milliseconds at most";
  EXPECT_EQ(state::LastSample, 128) << "a dead card must not look like a pluck";
  EXPECT_TRUE(soundcard::CardStalled());

  // Once it has given up, a wait reads once: a capture of 8192 reads still ends in its time.
  scripted_card::ClearLog();
  // Offset E has no script and reads FF, which counts as data waiting, so only the write wait
  // fails here. It takes one read instead of StatusWaitReads, the command is still sent, and the
  // byte read is again replaced by 128.
  soundcard::ReadSample();
  EXPECT_EQ(scripted_card::Describe(scripted_card::Log()), "RC=80 WC=20 RE=FF RA=00");
  EXPECT_EQ(state::LastSample, 128);

  // The next reset starts afresh, and a card that does not answer it is missing.
  scripted_card::Script(Data, {0x00});
  // The two flags are separate: the same reset reports the card missing and yet clears the stall.
  soundcard::ResetCard();
  EXPECT_NE(state::CardMissing, 0);
  EXPECT_FALSE(soundcard::CardStalled());
}

TEST_F(DspAccessTest, AReadWaitThatNeverSeesDataGivesUpToo) {
  ResetCleanly();
  // The write side is ready at once, so the limit is reached in the second wait, the one for data.
  // The byte E0 (224) must not get into LastSample.
  scripted_card::Script(Write, {0x00});
  scripted_card::Script(ReadStatus, {0x7F});  // no byte ever waits
  scripted_card::Script(Data, {0xE0});
  soundcard::ReadSample();
  EXPECT_EQ(scripted_card::CountReads(ReadStatus), size_t{soundcard::StatusWaitReads});
  EXPECT_EQ(state::LastSample, 128);
}

// The top four bits are dropped, so 0F210h gives 210, and leading zeros are kept, so 0 gives three
// digits.
TEST(HexPortTest, GivesThreeUpperCaseDigitsOfBitsElevenToZero) {
  struct Case {
    uint16_t port;
    const char* text;
  } cases[] = {{0x220, "220"}, {0x260, "260"}, {0x000, "000"}, {0x0ABC, "ABC"}, {0xF210, "210"}};
  for (const Case& c : cases) EXPECT_EQ(soundcard::HexPort(c.port), c.text) << std::hex << c.port;
}

}  // namespace
