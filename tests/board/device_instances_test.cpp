// Two devices of one kind on one bus and one clock: each keeps its own registers, its own
// events and its own input, reached through the context its ports and events were given.
#include <gtest/gtest.h>

#include <vector>

#include "board/devices/interrupt_controller.h"
#include "board/devices/interval_timer.h"
#include "board/devices/sound_blaster_dsp.h"
#include "board/machine.h"
#include "board/port_bus.h"
#include "board/spend.h"

namespace {

using board::Ticks;

// Bases no device of the board claims.
constexpr uint16_t FirstBase = 0x300;
constexpr uint16_t SecondBase = 0x340;

// An input whose state is its own, handed to the jack's lines as their context.
struct Signal {
  uint8_t byte = 0;
  bool works = true;
  int restarts = 0;
  int prepares = 0;
  // The time handed to the last SignalSample call; it stays 0 as long as the input was never
  // asked.
  Ticks asked_at = 0;
};

bool SignalRestart(void* context, Ticks) {
  Signal& signal = *static_cast<Signal*>(context);
  ++signal.restarts;
  return signal.works;
}
uint8_t SignalSample(void* context, Ticks at) {
  Signal& signal = *static_cast<Signal*>(context);
  signal.asked_at = at;
  return signal.byte;
}
// Counts the call and returns false; the test still finds the reset answer after the usual
// ResetAnswerTicks.
bool SignalPrepare(void* context) {
  ++static_cast<Signal*>(context)->prepares;
  return false;
}

// The jack holds a pointer to the signal, not a copy, so a test can change works between two
// resets and the next restart sees it.
board::CardInput JackFor(Signal& signal) {
  board::CardInput input;
  input.restart = SignalRestart;
  input.sample_at = SignalSample;
  input.prepare = SignalPrepare;
  input.context = &signal;
  return input;
}

// Pulses the reset line: high, 10 ticks, then low. The answer is not there on return; the caller
// must spend ResetAnswerTicks before reading it.
void ResetCard(uint16_t base) {
  board::PortOut(base + board::dsp::ResetOffset, 1);
  board::Spend(10);
  board::PortOut(base + board::dsp::ResetOffset, 0);
}

// The devices are members, so the pointers given to the bus as context stay valid until TearDown
// has powered them off and released their ports. TearDown does this for both bases and all four
// devices, whichever of them the test used.
class DeviceInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override { board::PowerOnMachine(); }
  void TearDown() override {
    for (board::pit::Timer& timer : timers_) board::pit::PowerOff(timer);
    for (board::dsp::Dsp& card : cards_) board::dsp::PowerOff(card);
    board::ReleasePorts(FirstBase);
    board::ReleasePorts(SecondBase);
  }

  board::pit::Timer timers_[2];
  board::dsp::Dsp cards_[2];
};

TEST_F(DeviceInstancesTest, TwoCardsAnswerEachFromItsOwnInput) {
  Signal signals[2];
  signals[0].byte = 0x11;
  signals[1].byte = 0xEE;
  const uint16_t bases[] = {FirstBase, SecondBase};
  for (int i = 0; i < 2; ++i) {
    board::dsp::PowerOn(cards_[i], JackFor(signals[i]));
    // Both cards share the same Read and Write functions; the context pointer alone tells them
    // which card is addressed.
    board::ClaimPorts(bases[i], board::dsp::PortCount, board::dsp::Read, board::dsp::Write,
                      &cards_[i]);
  }

  ResetCard(FirstBase);
  board::Spend(board::dsp::ResetAnswerTicks);
  EXPECT_EQ(signals[0].restarts, 1);
  EXPECT_EQ(signals[0].prepares, 1) << "the falling reset line asks the input to prepare";
  EXPECT_EQ(signals[1].restarts, 0) << "the other card was not reset";
  EXPECT_EQ(board::PortIn(FirstBase + board::dsp::ReadDataOffset), board::dsp::ResetAnswer);
  // The second card has no reset answer to give, so its data port reads 0xFF.
  EXPECT_EQ(board::PortIn(SecondBase + board::dsp::ReadDataOffset), 0xFF);

  // The second card's input has no signal path: only that card stays silent.
  signals[1].works = false;
  ResetCard(SecondBase);
  board::Spend(board::dsp::ResetAnswerTicks);
  EXPECT_EQ(signals[1].restarts, 1);
  // Bit 7 of 0xFF is the busy bit on this port, so a program waiting to send a command would never
  // find the silent card ready.
  EXPECT_EQ(board::PortIn(SecondBase + board::dsp::WriteOffset), 0xFF);

  board::PortOut(FirstBase + board::dsp::WriteOffset, board::dsp::DirectInputCommand);
  // Taken after PortOut returns, because the access itself costs bus time and the command takes
  // effect at its end.
  Ticks command_at = board::Now();
  board::Spend(board::dsp::ConversionTicks);
  EXPECT_EQ(board::PortIn(FirstBase + board::dsp::ReadDataOffset), 0x11);
  EXPECT_EQ(signals[0].asked_at, command_at);
  EXPECT_EQ(cards_[0].conversions, 1u);
  EXPECT_EQ(cards_[1].conversions, 0u);
  EXPECT_EQ(signals[1].asked_at, 0u) << "the silent card never sampled its input";
}

TEST_F(DeviceInstancesTest, TwoTimersTickAtTheirOwnCountsIntoTheirOwnOutputs) {
  std::vector<Ticks> ticks[2];
  // Captures nothing, so that it converts to a plain function pointer; the vector to fill comes in
  // through the context.
  auto record = [](void* context) {
    static_cast<std::vector<Ticks>*>(context)->push_back(board::Now());
  };
  const uint16_t bases[] = {FirstBase, SecondBase};
  const uint16_t counts[] = {1000, 1500};
  Ticks start = board::Now();
  for (int i = 0; i < 2; ++i) {
    board::pit::PowerOn(timers_[i], record, &ticks[i]);
    board::ClaimPorts(bases[i], board::pit::PortCount, board::pit::Read, board::pit::Write,
                      &timers_[i]);
    // The mode goes first, then the count's low byte, then its high byte: 1000 (0x03E8) is sent as
    // E8, 03 and 1500 (0x05DC) as DC, 05.
    board::PortOut(bases[i] + board::pit::ModeOffset, board::pit::PowerOnMode);
    board::PortOut(bases[i] + board::pit::CountOffset, counts[i] & 0xFF);
    board::PortOut(bases[i] + board::pit::CountOffset, counts[i] >> 8);
  }
  // Each period starts when its count's last byte is written, a bus cycle after the byte before.
  Ticks loaded[] = {start + 3, start + 6};
  // Runs from start + 6 to start + 3106. That takes in the first timer's third tick at start +
  // 3003 and the second's second at start + 3006, and stops well before either ticks again.
  board::Spend(3100);
  EXPECT_EQ(ticks[0], (std::vector<Ticks>{loaded[0] + 1000, loaded[0] + 2000, loaded[0] + 3000}));
  EXPECT_EQ(ticks[1], (std::vector<Ticks>{loaded[1] + 1500, loaded[1] + 3000}));
  EXPECT_EQ(timers_[0].channel0.count, 1000u);
  EXPECT_EQ(timers_[1].channel0.count, 1500u);
}

// Needs no ports or clock: the controllers are called directly, and each drives its own bool as
// the interrupt line.
TEST_F(DeviceInstancesTest, TwoControllersLatchAndHandOverTheirOwnRequests) {
  board::pic::Controller controllers[2];
  bool int_line[2] = {false, false};
  auto drive = [](void* context, bool high) { *static_cast<bool*>(context) = high; };
  for (int i = 0; i < 2; ++i) board::pic::PowerOn(controllers[i], drive, &int_line[i]);

  board::pic::RaiseIrq(controllers[1], 3);
  EXPECT_FALSE(int_line[0]);
  EXPECT_TRUE(int_line[1]);
  // With no request latched there is no vector to hand over, and the answer is -1.
  EXPECT_EQ(board::pic::AcknowledgeRequest(&controllers[0]), -1);
  // Acknowledging has effects: it returns the vector, moves request 3 into service and drops the
  // line, which the next two checks rely on.
  EXPECT_EQ(board::pic::AcknowledgeRequest(&controllers[1]), board::pic::VectorBase + 3);
  EXPECT_FALSE(int_line[1]) << "the request is in service";
  EXPECT_EQ(controllers[1].isr, 1u << 3);
  EXPECT_EQ(controllers[0].isr, 0u);

  // Sent to the idle controller: the command is counted there even with nothing in service, which
  // shows where it arrived.
  board::pic::Write(&controllers[0], board::pic::CommandOffset, board::pic::NonSpecificEoi);
  EXPECT_EQ(controllers[0].eoi_count, 1u);
  EXPECT_EQ(controllers[1].eoi_count, 0u);
  EXPECT_EQ(controllers[1].isr, 1u << 3) << "an end of interrupt on the other changes nothing";
}

}  // namespace
