#include "tuning/session/tuning_session.h"

namespace tuning {

// The session comes with the sound card and the sampler; until then it returns at once.
void TuneString(uint8_t) {}

}  // namespace tuning
