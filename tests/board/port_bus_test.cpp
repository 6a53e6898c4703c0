// The port bus: claimed ranges see offsets from their base; an empty port floats at 0FFh.
#include "board/port_bus.h"

#include <gtest/gtest.h>

#include <vector>

#include "board/clock.h"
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

// A second device, told apart by its context: what it reads names the device and the offset.
struct Tagged {
  uint8_t tag;
};
uint8_t ReadTagged(void* context, uint16_t offset) {
  return static_cast<uint8_t>(static_cast<Tagged*>(context)->tag + offset);
}

// The bus keeps the ports it decoded last: every access in turn still reaches its own device
// (two that share a place in what it keeps, 332h and 22Ah or 226h and 22Eh, too),
// a table that changed is decoded anew, and a handler run during the access's bus cycle that
// uses another port does not leave the access reading that one.
TEST_F(PortBusTest, EachAccessReachesItsOwnDeviceWhateverWasDecodedBefore) {
  Tagged midi{0x80};
  board::ClaimPorts(0x330, 4, ReadTagged, nullptr, &midi);
  struct Case {
    uint16_t port;
    uint8_t reads;
  } cases[] = {{0x22E, 0x4E}, {0x22E, 0x4E}, {0x22C, 0x4C}, {0x331, 0x81}, {0x22A, 0x4A},
               {0x21F, 0xFF}, {0x22F, 0x4F}, {0x230, 0xFF}, {0x333, 0x83}, {0x334, 0xFF},
               {0x332, 0x82}, {0x22A, 0x4A}, {0x332, 0x82}, {0x226, 0x46}, {0x22E, 0x4E},
               {0x226, 0x46}, {0x338, 0xFF}, {0x230, 0xFF}, {0x220, 0x40}, {0x338, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(board::PortIn(c.port), c.reads) << std::hex << c.port;

  EXPECT_EQ(board::PortIn(0x388), board::FloatingBus);
  Tagged adlib{0x10};
  board::ClaimPorts(0x388, 2, ReadTagged, nullptr, &adlib);
  EXPECT_EQ(board::PortIn(0x388), 0x10) << "a port claimed after it floated";
  board::ReleasePorts(0x388);
  EXPECT_EQ(board::PortIn(0x388), board::FloatingBus) << "a port released after it was read";

  static uint8_t read_in_handler = 0;
  EXPECT_EQ(board::PortIn(0x22E), 0x4E);
  board::ScheduleEvent(board::Now() + board::PortAccessTicks,
                       [](board::Ticks) { read_in_handler = board::PortIn(0x332); });
  EXPECT_EQ(board::PortIn(0x22E), 0x4E) << "after a handler read another port";
  EXPECT_EQ(read_in_handler, 0x82);
}

TEST_F(PortBusTest, EveryAccessCostsMachineTime) {
  board::Ticks before = board::Now();
  for (int i = 0; i < 100; ++i) board::PortIn(0x22E);
  EXPECT_EQ(board::Now() - before, 100 * board::PortAccessTicks);
}

}  // namespace
