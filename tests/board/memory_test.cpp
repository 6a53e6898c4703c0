// Real-mode memory across power-ons: whatever a run left anywhere in the megabyte is gone at
// the next power-on, written through a pointer or poked, even with nothing poked in between.
#include "board/memory.h"

#include <gtest/gtest.h>

#include "board/machine.h"

namespace {

TEST(MemoryTest, EveryPowerOnStartsFromZeroedMemory) {
  constexpr uint32_t Far = 0x9FFF0;  // below video memory, which power-on writes itself
  for (int run = 0; run < 3; ++run) {
    board::PowerOnMachine();
    EXPECT_EQ(*board::MemoryAt(Far), 0) << "power-on " << run;
    EXPECT_EQ(board::PeekByte(0x1000, 0x0010), 0) << "power-on " << run;
    *board::MemoryAt(Far) = 0x5A;
    board::PokeByte(0x1000, 0x0010, 0xA5);
  }
  board::PowerOnMachine();
  board::PowerOnMachine();  // nothing written by the run in between
  EXPECT_EQ(*board::MemoryAt(Far), 0);
}

}  // namespace
