#!/usr/bin/python3
"""Golden 32-bit patterns of a transformed capture, for tests/spectrum/golden_test.cpp.

A second, independent implementation of the transform and the bin magnitude in numpy's
longdouble (the x87 80-bit format on x86) and float32: each stage is done for all its groups
at once, but every value is rounded exactly where the recipe stores it. It shares no code
with spectrum/ and derives nothing from it.

Regenerate on x86-64 Linux with Debian's numpy and paste the output over the tables in
golden_test.cpp:

    /usr/bin/python3 tests/spectrum/golden/make_golden.py

The script first checks that numpy really computes in the extended format here and fails
loudly if it does not.
"""

import ctypes
import sys

import numpy as np

LD = np.longdouble
F32 = np.float32

SAMPLE_COUNT = 8192
STAGE_COUNT = 13
HALF_COUNT = SAMPLE_COUNT // 2
PI = LD("3.14159265358979323846264338327950288")

# The capture: a 31-bit LCG, state <- (1103515245 state + 12345) mod 2^31, byte = bits 16..23.
LCG_MULTIPLIER = 1103515245
LCG_INCREMENT = 12345
LCG_MODULUS = 2**31
GOLDEN_SEED = 20240229

SLOTS = [0, 1, 2, 3, 5, 1216, 2047, 4095, 4096, 4097, 6144, 8190, 8191]
BINS = [0, 1, 2, 100, 164, 292, 656, 2048, 4095, 4096, 4097, 8091, 8191]


def check_extended_numpy():
    """numpy must do longdouble arithmetic in the 64-bit-significand format, round longdouble to
    float32 in one step, and compute cos and sin on longdouble with libm's cosl and sinl."""
    if np.finfo(LD).nmant != 63:
        sys.exit("numpy longdouble is not the 80-bit extended format here")
    just_above_halfway = LD(1) + LD(2) ** -24 + LD(2) ** -60
    if np.array([just_above_halfway]).astype(F32)[0] != F32(1 + 2**-23):
        sys.exit("numpy rounds longdouble to float32 in two steps")
    libm = ctypes.CDLL("libm.so.6")

    class RawLongDouble(ctypes.c_longdouble):
        """A subclass, so that ctypes hands the result back unconverted."""

    for name, numpy_function in (("cosl", np.cos), ("sinl", np.sin)):
        function = getattr(libm, name)
        function.restype = RawLongDouble
        function.argtypes = [ctypes.c_longdouble]
        for angle in (0.5, 0.9, 1.5, 2.5, 3.1):
            from_libm = np.frombuffer(bytes(function(angle)), dtype=LD)[0]
            if numpy_function(LD(angle)) != from_libm:
                sys.exit(f"numpy's {numpy_function.__name__} on longdouble is not libm's {name}")


def capture(seed):
    state = seed
    samples = np.empty(SAMPLE_COUNT, dtype=F32)
    for n in range(SAMPLE_COUNT):
        state = (LCG_MULTIPLIER * state + LCG_INCREMENT) % LCG_MODULUS
        samples[n] = (state >> 16) & 0xFF
    return samples


def bit_reverse(value):
    """Bit 13 - i of the value becomes bit i - 1, by subtracting 4096, 2048, ..., 1."""
    result, p = 0, SAMPLE_COUNT
    for i in range(1, STAGE_COUNT + 1):
        p //= 2
        if value >= p:
            result += 2 ** (i - 1)
            value -= p
    return result


def transform(samples):
    re = samples.astype(F32).copy()
    im = np.zeros(SAMPLE_COUNT, dtype=F32)
    step = F32(PI / LD(HALF_COUNT))
    half, groups = HALF_COUNT, 1
    for _ in range(STAGE_COUNT):
        twiddle_index = np.array([bit_reverse(2 * g) for g in range(groups)], dtype=LD)
        angle = twiddle_index * LD(step)
        c = np.cos(angle).astype(F32).astype(LD)[:, None]
        s = (-np.sin(angle)).astype(F32).astype(LD)[:, None]
        re_groups = re.reshape(groups, 2, half)
        im_groups = im.reshape(groups, 2, half)
        ar, ai = re_groups[:, 0, :].astype(LD), im_groups[:, 0, :].astype(LD)
        rp, ip = re_groups[:, 1, :].astype(LD), im_groups[:, 1, :].astype(LD)
        tr = (c * rp - s * ip).astype(F32).astype(LD)
        ti = (s * rp + c * ip).astype(F32).astype(LD)
        re_groups[:, 0, :] = (ar + tr).astype(F32)
        im_groups[:, 0, :] = (ai + ti).astype(F32)
        re_groups[:, 1, :] = (ar - tr).astype(F32)
        im_groups[:, 1, :] = (ai - ti).astype(F32)
        half, groups = half // 2, groups * 2
    return re, im


def bin_magnitude(re, im, k):
    j = bit_reverse(k)
    r, i = LD(re[j]), LD(im[j])
    return F32(np.sqrt(r * r + i * i) / LD(HALF_COUNT))


def bits(value):
    return f"0x{np.array([value], dtype=F32).view(np.uint32)[0]:08X}u"


def main():
    check_extended_numpy()
    re, im = transform(capture(GOLDEN_SEED))
    print(f"// make_golden.py, seed {GOLDEN_SEED}: slot, RealPart bits, ImagPart bits")
    for j in SLOTS:
        print(f"    {{{j}, {bits(re[j])}, {bits(im[j])}}},")
    print("// bin, BinMagnitude bits")
    for k in BINS:
        print(f"    {{{k}, {bits(bin_magnitude(re, im, k))}}},")


if __name__ == "__main__":
    main()
