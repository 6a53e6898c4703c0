// What the host's signal sources (files, tones, live devices) share on their way to the card's
// jack: the silent level and the turn of a full-scale level into the converter's byte. The
// jack itself (CardInput) belongs to the card, in board/devices/card_input.h.
#pragma once

#include <cstdint>

#include "board/devices/card_input.h"

namespace host::audio {

constexpr uint8_t SilenceLevel = board::ConverterMidLevel;

// Full scale [-1, 1] to the converter's byte, rounded to nearest and clipped to 0..255.
uint8_t ConverterByte(double level);

}  // namespace host::audio
