// The program state the subsystems share, one global instance each: the two settings, the
// card's answer, the sampler's counters, the saved cursor shape and the last menu key.
// Each item has one writer, as the design gives it; everything else only reads.
#pragma once

#include <cstdint>

namespace state {

constexpr uint16_t DefaultBasePort = 0x220;
constexpr uint8_t DefaultNoiseLevel = 10;
// An unsigned 8-bit sample's silence: the input at rest, and what a dead card reads as.
constexpr uint8_t MidLevel = 128;

extern uint16_t BasePort;        // 210h..260h, written only by the configuration menu
extern uint8_t NoiseLevel;       // 0..99, written only by the configuration menu
extern uint8_t CardMissing;      // 0 when the DSP answered the last reset
extern uint8_t LastSample;       // byte of the last direct-mode read
extern int32_t SampleIndex;      // slot the timer handler fills next; 8192 after a capture
extern uint16_t ChainCountdown;  // ticks left until the previous timer handler runs again
extern uint16_t SavedCursor;     // BIOS cursor shape in force at start
extern char MenuKey;             // last key read by a menu or the session

}  // namespace state
