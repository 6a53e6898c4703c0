// A test's way in to the devices the wiring fitted to the board: what their registers hold,
// read and never written. The product has no use for these; the devices' own headers leave
// them out.
#pragma once

#include <cstdint>

#include "board/devices/interrupt_controller.h"
#include "board/devices/interval_timer.h"
#include "board/devices/sound_blaster_dsp.h"

namespace board::wiring::fitted {
extern pic::Controller Pic;
extern pit::Timer Pit;
extern dsp::Dsp Card;
}  // namespace board::wiring::fitted

namespace board::pic {
// End-of-interrupt commands the board's controller took since power-on.
inline uint64_t EndOfInterruptCount() {
  return wiring::fitted::Pic.eoi_count;
}
}  // namespace board::pic

namespace board::pit {
// The count in force on the board's timer channel 0, 1..65536.
inline uint32_t Channel0Count() {
  return wiring::fitted::Pit.channel0.count;
}
}  // namespace board::pit

namespace board::dsp {
inline bool SpeakerOn() {
  return wiring::fitted::Card.speaker;
}
// 20h commands the board's DSP took since power-on.
inline uint64_t ConversionCount() {
  return wiring::fitted::Card.conversions;
}
}  // namespace board::dsp
