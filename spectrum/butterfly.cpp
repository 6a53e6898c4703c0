#include "spectrum/butterfly.h"

#include <cfloat>
#include <cstdint>

#include "spectrum/extended_precision.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace spectrum {
namespace {

// One butterfly as the transform defines it: the partner times the twiddle at extended
// precision (each product of two floats is exact there), rounded to a float once per part.
// The sums Ar + Tr and Ar - Tr are plain float operations: a sum of two floats rounds to the
// same float whether it passes through long double or not, since 64 >= 2 x 24 + 2 bits makes
// that double rounding harmless.
inline void Butterfly(float* re, float* im, int32_t i, int32_t p, long double c, long double s) {
  const long double rp = re[p];
  const long double ip = im[p];
  const float tr = static_cast<float>(c * rp - s * ip);
  const float ti = static_cast<float>(s * rp + c * ip);
  const float ar = re[i];
  const float ai = im[i];
  re[i] = ar + tr;
  im[i] = ai + ti;
  re[p] = ar - tr;
  im[p] = ai - ti;
}

void ExtendedButterflies(float* re, float* im, int32_t first, int32_t count, int32_t half,
                         Twiddle w) {
  const long double c = w.C;
  const long double s = w.S;
  for (int32_t i = first; i < first + count; ++i) Butterfly(re, im, i, i + half, c, s);
}

#if defined(__SSE2__)

// Four butterflies at once in double. A product of two floats is exact in double as well, so
// each double sum is the exact sum rounded to 53 bits, and rounding it to a float gives the
// float that rounding the exact sum to 64 bits and then to a float gives, except when the double
// sum lies exactly halfway between two floats: only there can the bits that double drops and
// long double keeps decide the direction. A block with such a sum, or with one below the normal
// float range, takes the extended butterflies instead.
constexpr int32_t BlockLanes = 4;

// A double is halfway between two floats when, of the 29 fraction bits a float drops, only the
// top one is set. All 29 sit in the double's low 32-bit word, so 32-bit compares suffice; the
// high words are masked to 0 and compared with all ones, which they never match.
constexpr int DroppedFractionBits = DBL_MANT_DIG - FLT_MANT_DIG;
constexpr int32_t DroppedBits = (int32_t{1} << DroppedFractionBits) - 1;
constexpr int32_t HalfwayBits = int32_t{1} << (DroppedFractionBits - 1);
constexpr int32_t NeverMatches = -1;

struct Risk {
  __m128i LowWordMask = _mm_set_epi32(0, DroppedBits, 0, DroppedBits);
  __m128i LowWordHalfway = _mm_set_epi32(NeverMatches, HalfwayBits, NeverMatches, HalfwayBits);
  __m128d SignBit = _mm_set1_pd(-0.0);
  __m128d SmallestNormal = _mm_set1_pd(FLT_MIN);
  __m128d Zero = _mm_setzero_pd();

  __m128i Lanes(__m128d sum) const {
    const __m128i halfway =
        _mm_cmpeq_epi32(_mm_and_si128(_mm_castpd_si128(sum), LowWordMask), LowWordHalfway);
    const __m128d magnitude = _mm_andnot_pd(SignBit, sum);
    const __m128d subnormal =
        _mm_and_pd(_mm_cmpneq_pd(sum, Zero), _mm_cmplt_pd(magnitude, SmallestNormal));
    return _mm_or_si128(halfway, _mm_castpd_si128(subnormal));
  }
};

void BlockButterflies(float* re, float* im, int32_t half, Twiddle w) {
  const Risk risk;
  const __m128d c = _mm_set1_pd(w.C);
  const __m128d s = _mm_set1_pd(w.S);
  for (int32_t i = 0; i < half; i += BlockLanes) {
    const int32_t p = i + half;
    const __m128 rp = _mm_loadu_ps(re + p);
    const __m128 ip = _mm_loadu_ps(im + p);
    const __m128d rpLow = _mm_cvtps_pd(rp);
    const __m128d rpHigh = _mm_cvtps_pd(_mm_movehl_ps(rp, rp));
    const __m128d ipLow = _mm_cvtps_pd(ip);
    const __m128d ipHigh = _mm_cvtps_pd(_mm_movehl_ps(ip, ip));
    const __m128d trLow = _mm_sub_pd(_mm_mul_pd(c, rpLow), _mm_mul_pd(s, ipLow));
    const __m128d trHigh = _mm_sub_pd(_mm_mul_pd(c, rpHigh), _mm_mul_pd(s, ipHigh));
    const __m128d tiLow = _mm_add_pd(_mm_mul_pd(s, rpLow), _mm_mul_pd(c, ipLow));
    const __m128d tiHigh = _mm_add_pd(_mm_mul_pd(s, rpHigh), _mm_mul_pd(c, ipHigh));
    const __m128i risky = _mm_or_si128(_mm_or_si128(risk.Lanes(trLow), risk.Lanes(trHigh)),
                                       _mm_or_si128(risk.Lanes(tiLow), risk.Lanes(tiHigh)));
    if (_mm_movemask_epi8(risky) != 0) {
      ExtendedButterflies(re, im, i, BlockLanes, half, w);
      continue;
    }
    const __m128 tr = _mm_movelh_ps(_mm_cvtpd_ps(trLow), _mm_cvtpd_ps(trHigh));
    const __m128 ti = _mm_movelh_ps(_mm_cvtpd_ps(tiLow), _mm_cvtpd_ps(tiHigh));
    const __m128 ar = _mm_loadu_ps(re + i);
    const __m128 ai = _mm_loadu_ps(im + i);
    _mm_storeu_ps(re + i, _mm_add_ps(ar, tr));
    _mm_storeu_ps(im + i, _mm_add_ps(ai, ti));
    _mm_storeu_ps(re + p, _mm_sub_ps(ar, tr));
    _mm_storeu_ps(im + p, _mm_sub_ps(ai, ti));
  }
}

#endif

}  // namespace

void ButterflyGroup(float* re, float* im, int32_t half, Twiddle w) {
#if defined(__SSE2__)
  if (half >= BlockLanes) {
    BlockButterflies(re, im, half, w);
    return;
  }
#endif
  ExtendedButterflies(re, im, 0, half, half, w);
}

}  // namespace spectrum
