#include "tests/spectrum/literal_recipe.h"

#include <cmath>

namespace literal {
namespace {

constexpr int16_t SlotCount = 8192;
constexpr long double Pi = 3.141592653589793238462643383279502884L;
constexpr long double HalfCount = SlotCount / 2;  // angle step pi/4096, magnitude divisor 4096

int32_t Pow2(int16_t n) {
  int32_t power = 1;
  for (int16_t i = 1; i <= n; ++i) power *= 2;
  return power;
}

}  // namespace

int16_t BitReverse(int16_t bin, int16_t stage_count) {
  int16_t result = 0;
  int16_t p = SlotCount;
  for (int16_t i = 1; i <= stage_count; ++i) {
    p /= 2;
    if (bin >= p) {
      result = static_cast<int16_t>(result + Pow2(static_cast<int16_t>(i - 1)));
      bin = static_cast<int16_t>(bin - p);
    }
  }
  return result;
}

void RunFFT(Spectrum& s, int16_t stage_count) {
  int16_t half = SlotCount / 2;
  int16_t groups = 1;
  const float step = static_cast<float>(Pi / HalfCount);
  for (int16_t stage = 1; stage <= stage_count; ++stage) {
    int16_t group_start = 0;
    int16_t group_end = half;
    for (int16_t g = 1; g <= groups; ++g) {
      const int16_t m = BitReverse(static_cast<int16_t>(group_start / half), stage_count);
      const long double a = static_cast<long double>(m) * static_cast<long double>(step);
      const float c = static_cast<float>(cosl(a));
      const float sn = static_cast<float>(-sinl(a));
      for (int16_t i = group_start; i <= group_end - 1; ++i) {
        const int16_t p = static_cast<int16_t>(i + half);
        const long double ar = s.re[i];
        const long double ai = s.im[i];
        const float tr = static_cast<float>(static_cast<long double>(c) * s.re[p] -
                                            static_cast<long double>(sn) * s.im[p]);
        const float ti = static_cast<float>(static_cast<long double>(sn) * s.re[p] +
                                            static_cast<long double>(c) * s.im[p]);
        s.re[i] = static_cast<float>(ar + static_cast<long double>(tr));
        s.im[i] = static_cast<float>(ai + static_cast<long double>(ti));
        s.re[p] = static_cast<float>(ar - static_cast<long double>(tr));
        s.im[p] = static_cast<float>(ai - static_cast<long double>(ti));
      }
      group_start = static_cast<int16_t>(group_start + 2 * half);
      group_end = static_cast<int16_t>(group_end + 2 * half);
    }
    half /= 2;
    groups = static_cast<int16_t>(groups * 2);
  }
}

float BinMagnitude(const Spectrum& s, int16_t bin, int16_t stage_count) {
  const int16_t j = BitReverse(bin, stage_count);
  const long double re = s.re[j];
  const long double im = s.im[j];
  return static_cast<float>(sqrtl(re * re + im * im) / HalfCount);
}

}  // namespace literal
