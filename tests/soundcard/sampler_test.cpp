// The timer-driven sampler on the virtual PC: the exact timer and vector changes under masked
// interrupts, and whole captures on the card's DSP with the machine's own timer service
// chained in, watched from the main flow as the tuning session watches it.
#include "soundcard/sampler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/bios.h"
#include "board/cpu.h"
#include "board/devices/device_probe.h"
#include "board/machine.h"
#include "board/port_bus.h"
#include "board/wiring.h"
#include "card_fixture.h"
#include "runtime/console.h"
#include "soundcard/dsp_access.h"
#include "spectrum/buffers.h"
#include "state/program_state.h"

namespace {

using board::Ticks;

// The timer's ports, logged with the interrupt flag and both vectors at each write.
struct TimerWrite {
  uint16_t port;
  uint8_t value;
  bool interrupts_enabled;
  board::InterruptHandler vector08;
  board::InterruptHandler vector68;
};
std::vector<TimerWrite> TimerWrites;

void LogTimerWrite(void* timer, uint16_t offset, uint8_t value) {
  TimerWrites.push_back({static_cast<uint16_t>(board::wiring::PitBasePort + offset), value,
                         board::InterruptsEnabled(), board::GetVector(0x08),
                         board::GetVector(0x68)});
  board::pit::Write(timer, offset, value);
}

void LogTimerPorts() {
  TimerWrites.clear();
  board::ReleasePorts(board::wiring::PitBasePort);
  board::ClaimPorts(board::wiring::PitBasePort, board::pit::PortCount, board::pit::Read,
                    LogTimerWrite, &board::wiring::fitted::Pit);
}

void SomeHandler() {}
void EarlierVector68() {}

// Stands at vector 08h before a capture: what TimerHandler chains to.
std::vector<int32_t> ChainedAtIndex;
std::vector<Ticks> ChainedAt;
void CountingTimerService() {
  ChainedAtIndex.push_back(state::SampleIndex);
  ChainedAt.push_back(board::Now());
  board::bios::TimerService();
}

// The input jack: byte k % 256 for the k-th conversion, each instant recorded.
std::vector<Ticks> ConversionTimes;
bool CountingRestart(Ticks) {
  return true;
}
uint8_t CountingSample(Ticks at) {
  ConversionTimes.push_back(at);
  return static_cast<uint8_t>(ConversionTimes.size() - 1);
}

std::string Describe(const std::vector<TimerWrite>& writes) {
  std::string text;
  for (const TimerWrite& w : writes) {
    char item[16];
    std::snprintf(item, sizeof item, "%s%X=%02X", text.empty() ? "" : " ", w.port, w.value);
    text += item;
  }
  return text;
}

TEST(TimerDivisorTest, IsTheNearestIntegerToTheClockOverTheRateInSixteenBits) {
  struct Case {
    long double rate;
    uint16_t divisor;
    const char* what;
  } cases[] = {
      {4114.0L, 290, "the sampling rate: 290.029"},
      {1193180.0L, 1, "the timer's own clock"},
      {18.2065L, 0, "65536 keeps only its low 16 bits: the standard rate"},
      {4113.0L, 290, "290.1"},
      {4107.0L, 291, "290.523 rounds up"},
  };
  for (const Case& c : cases) EXPECT_EQ(soundcard::TimerDivisor(c.rate), c.divisor) << c.what;
}

class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConversionTimes.clear();
    ChainedAtIndex.clear();
    ChainedAt.clear();
    card_fixture::PowerOn({CountingRestart, CountingSample});
    soundcard::ResetCard();
    ASSERT_EQ(state::CardMissing, 0);
  }
};

TEST_F(SamplerTest, StartSamplingProgramsTheTimerThenTheVectorsWithInterruptsMasked) {
  board::InterruptHandler machine_timer = board::GetVector(0x08);
  board::SetVector(0x68, EarlierVector68);
  LogTimerPorts();
  soundcard::StartSampling(soundcard::SampleRate, SomeHandler);
  EXPECT_EQ(Describe(TimerWrites), "43=36 40=22 40=01");
  for (const TimerWrite& w : TimerWrites) {
    EXPECT_FALSE(w.interrupts_enabled);
    EXPECT_EQ(w.vector08, machine_timer) << "the timer is programmed before the vectors change";
    EXPECT_EQ(w.vector68, EarlierVector68);
  }
  EXPECT_EQ(board::GetVector(0x68), machine_timer);
  EXPECT_EQ(board::GetVector(0x08), SomeHandler);
  EXPECT_TRUE(board::InterruptsEnabled());
  EXPECT_EQ(board::pit::Channel0Count(), 290u);
}

TEST_F(SamplerTest, StopSamplingRestoresTheStandardRateAndVectorButKeepsVector68) {
  board::InterruptHandler machine_timer = board::GetVector(0x08);
  soundcard::StartSampling(soundcard::SampleRate, SomeHandler);
  LogTimerPorts();
  soundcard::StopSampling();
  EXPECT_EQ(Describe(TimerWrites), "43=36 40=00 40=00");
  for (const TimerWrite& w : TimerWrites) EXPECT_FALSE(w.interrupts_enabled);
  EXPECT_EQ(board::GetVector(0x08), machine_timer);
  EXPECT_EQ(board::GetVector(0x68), machine_timer);
  EXPECT_EQ(board::pit::Channel0Count(), 65536u);
  EXPECT_TRUE(board::InterruptsEnabled());
}

TEST_F(SamplerTest, ACaptureFillsEverySlotAtExactInstantsAndPutsTheTimerBackItself) {
  board::SetVector(0x08, CountingTimerService);
  uint64_t eoi_before = board::pic::EndOfInterruptCount();
  uint32_t bios_ticks_before = board::bios::TickCount();
  uint64_t conversions_before = board::dsp::ConversionCount();

  std::vector<int32_t> seen = card_fixture::Capture();

  // The main flow never reads a value above 8192 or one going backwards.
  for (size_t i = 1; i < seen.size(); ++i) {
    ASSERT_LE(seen[i - 1], seen[i]) << "read " << i;
    ASSERT_LE(seen[i], spectrum::SampleCount) << "read " << i;
  }
  EXPECT_GT(seen.size(), 8192u) << "the progress loop sees every index";
  EXPECT_EQ(board::GetVector(0x08), CountingTimerService);
  EXPECT_EQ(board::pit::Channel0Count(), 65536u);

  // The parked handler ran on ticks 1, 230, ..., 8016, and the handler acknowledged the rest.
  ASSERT_EQ(ChainedAtIndex.size(), 36u);
  for (size_t i = 0; i < ChainedAtIndex.size(); ++i)
    EXPECT_EQ(ChainedAtIndex[i] + 1, static_cast<int32_t>(1 + 229 * i)) << "chain call " << i;
  EXPECT_EQ(state::ChainCountdown, 53);
  EXPECT_EQ(board::pic::EndOfInterruptCount() - eoi_before, 8192u)
      << "36 from the machine's service, 8156 from the handler";
  EXPECT_EQ(board::bios::TickCount() - bios_ticks_before, 36u);
  for (size_t i = 1; i < ChainedAt.size(); ++i)
    EXPECT_EQ(ChainedAt[i] - ChainedAt[i - 1], Ticks{229 * 290})
        << "17.97 BIOS ticks a second during the capture";

  // One conversion per tick, exactly one timer period apart, whatever the main flow did.
  ASSERT_EQ(board::dsp::ConversionCount() - conversions_before, 8192u);
  ASSERT_EQ(ConversionTimes.size(), 8192u);
  for (size_t k = 1; k < ConversionTimes.size(); ++k)
    ASSERT_EQ(ConversionTimes[k] - ConversionTimes[0], Ticks{290 * k}) << "sample " << k;

  // Slot k holds the k-th byte unchanged: 0 as 0.0, 128 as 128.0, 255 as 255.0.
  for (int32_t k = 0; k < spectrum::SampleCount; ++k)
    ASSERT_EQ(spectrum::RealPart[k], static_cast<float>(k % 256)) << "slot " << k;
}

TEST_F(SamplerTest, NoTickReachesTheHandlerAfterTheLastSlot) {
  card_fixture::Capture();
  uint64_t conversions = board::dsp::ConversionCount();
  runtime::Delay(500);
  EXPECT_EQ(state::SampleIndex, 8192);
  EXPECT_EQ(board::dsp::ConversionCount(), conversions);
}

TEST_F(SamplerTest, ACaptureFromACardThatStopsAnsweringStillEndsInItsTime) {
  // The card goes away under the program: its ports float.
  board::ReleasePorts(0x220);
  Ticks start = board::Now();
  card_fixture::Capture();
  Ticks took = board::Now() - start;
  EXPECT_LT(took, board::TicksFromMs(2100)) << "a capture is 1.991 s";
  for (int32_t k = 0; k < spectrum::SampleCount; ++k)
    ASSERT_EQ(spectrum::RealPart[k], 128.0f) << "silence, slot " << k;
  EXPECT_EQ(board::GetVector(0x08), board::bios::TimerService);
  soundcard::ResetCard();
  EXPECT_NE(state::CardMissing, 0);
}

}  // namespace
