// The timer-driven sampler: channel 0 of the interval timer sped up to the sampling rate, with
// TimerHandler at vector 08h taking one direct-mode sample per tick into RealPart. The
// machine's own timer handler is parked at vector 68h and called every 229th tick; the tick
// that fills the last slot puts the normal timer and handler back by itself.
#pragma once

#include <cstdint>

#include "board/cpu.h"

namespace soundcard {

constexpr float TimerClock = 1193180.0f;  // the timer's input clock in Hz, held as a stored float
constexpr long double SampleRate = 4114.0L;  // requested; the divisor 290 gives 4114.41 Hz
constexpr uint16_t ChainInterval = 229;      // ticks between two calls of the parked handler
constexpr uint8_t ChainVector = 0x68;
constexpr uint8_t TimerVector = 0x08;

// The interval timer and interrupt controller as the PC has them.
constexpr uint16_t PitModePort = 0x43;
constexpr uint16_t PitChannel0Port = 0x40;
constexpr uint8_t PitSquareWaveMode = 0x36;  // channel 0, low then high byte, mode 3, binary
constexpr uint16_t PicCommandPort = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;

// Rate in Hz must give a divisor from 1 to 65535. Never called while a capture runs: it
// would park TimerHandler itself at vector 68h.
void StartSampling(long double Rate, board::InterruptHandler Handler);
void StopSampling();
// Runs once per tick while installed; never called directly.
void TimerHandler();

// Round(TimerClock / Rate) at extended precision, its low 16 bits.
uint16_t TimerDivisor(long double Rate);

}  // namespace soundcard
