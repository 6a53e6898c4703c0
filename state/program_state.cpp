#include "state/program_state.h"

namespace state {

uint16_t BasePort = DefaultBasePort;
uint8_t NoiseLevel = DefaultNoiseLevel;
uint8_t CardMissing = 1;
uint8_t LastSample = MidLevel;
int32_t SampleIndex = 0;
uint16_t ChainCountdown = 0;
uint16_t SavedCursor = 0;
char MenuKey = 0;

}  // namespace state
