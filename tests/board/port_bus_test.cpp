// The port bus: claimed ranges see offsets from their base; an empty port floats at 0FFh.
#include "board/port_bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/machine.h"
#include "board/spend.h"

namespace {

std::vector<std::pair<uint16_t, uint8_t>> Writes;
uint16_t LastReadOffset = 0xFFFF;

uint8_t ReadOffset(void*, uint16_t offset) {
  LastReadOffset = offset;
  return static_cast<uint8_t>(0x40 + offset);
}
void WriteOffset(void*, uint16_t offset, uint8_t value) {
  Writes.push_back({offset, value});
}

class PortBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board::PowerOnMachine();
    Writes.clear();
    board::ClaimPorts(0x220, 0x10, ReadOffset, WriteOffset);
  }
};

TEST_F(PortBusTest, DeviceSeesOffsetsFromItsBase) {
  EXPECT_EQ(board::PortIn(0x22A), 0x4A);
  EXPECT_EQ(LastReadOffset, 0x0A);
  board::PortOut(0x226, 1);
  board::PortOut(0x22C, 0xD1);
  EXPECT_EQ(Writes, (decltype(Writes){{0x06, 1}, {0x0C, 0xD1}}));
}

TEST_F(PortBusTest, UnclaimedPortsReadFloatingBusAndIgnoreWrites) {
  struct Case {
    uint16_t port;
    const char* what;
  } cases[] = {
      {0x21F, "just below the range"},
      {0x230, "just above the range"},
      {0x388, "an unrelated port"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(board::PortIn(c.port), board::FloatingBus) << c.what;
    board::PortOut(c.port, 0x55);
  }
  EXPECT_TRUE(Writes.empty());
}

TEST_F(PortBusTest, ReleasedRangeFloatsAgain) {
  board::ReleasePorts(0x220);
  EXPECT_EQ(board::PortIn(0x22A), board::FloatingBus);
}

TEST_F(PortBusTest, EveryAccessCostsMachineTime) {
  board::Ticks before = board::Now();
  for (int i = 0; i < 100; ++i) board::PortIn(0x22E);
  EXPECT_EQ(board::Now() - before, 100 * board::PortAccessTicks);
}

}  // namespace
