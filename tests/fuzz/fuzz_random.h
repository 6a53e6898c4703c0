// The fuzzer's source of choices: SplitMix64, so that a seed gives the same numbers on every
// machine and library (the standard distributions may differ between implementations).
// Owns nothing else; what the numbers are used for lives with the sequence generator.
#pragma once

#include <cstdint>

namespace fuzz {

// SplitMix64's constants: the increment is 2^64 over the golden ratio; the multipliers and
// shifts are its finaliser's.
constexpr uint64_t GoldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr uint64_t FirstMultiplier = 0xBF58476D1CE4E5B9ULL;
constexpr uint64_t SecondMultiplier = 0x94D049BB133111EBULL;
// Spreads sequence indices over the seed space before mixing (an odd 64-bit constant).
constexpr uint64_t IndexSpread = 0xD1B54A32D192ED03ULL;

struct Random {
  uint64_t state;

  uint64_t Next() {
    uint64_t z = (state += GoldenGamma);
    z = (z ^ (z >> 30)) * FirstMultiplier;
    z = (z ^ (z >> 27)) * SecondMultiplier;
    return z ^ (z >> 31);
  }

  // 0 <= result < n; the bias of a 64-bit modulo is far below anything a fuzzer notices.
  uint64_t Below(uint64_t n) { return Next() % n; }

  // lowest <= result <= highest
  uint64_t Between(uint64_t lowest, uint64_t highest) {
    return lowest + Below(highest - lowest + 1);
  }

  bool OneIn(uint64_t n) { return Below(n) == 0; }
};

// The seed of sequence `index` of a run: independent of the run's other sequences, so a
// failing one can be replayed alone.
inline uint64_t SequenceSeed(uint64_t run_seed, uint64_t index) {
  Random mix{run_seed ^ (index * IndexSpread)};
  mix.Next();
  return mix.Next();
}

}  // namespace fuzz
