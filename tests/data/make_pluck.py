"""Writes a plucked string as a microphone would record it: pluck_e6.wav by default.

A Karplus-Strong string (a noise burst circulating in a delay line with a two-point average)
sounds at rate / (N - 0.5) Hz for a line of N frames: each pass reads a frame back and
averages it with the frame after it, half a frame ahead. At 44.1 kHz, N = 535 gives 82.51 Hz,
in bin 164 with string 1's target: pluck_e6.wav. For any other pitch (--hz), the line is
sized for a rate near 8 kHz and the rate is then chosen to fit, so the string sounds within a
few mHz of the pitch asked for: the sharp, flat and far too slack low E of the tests. The
recording is 3.5 s: 0.8 s of room noise, then the pluck. Seeded, so a file is the same on
every run; check a new one through the tuner, since the burst decides how strong each
partial is (at 40 Hz the fundamental about equals the second partial, inside the window).

    python3 make_pluck.py                                  # pluck_e6.wav
    python3 make_pluck.py --hz 82.87 pluck_e6_sharp.wav    # bin 165: loosen by 0.5 Hz
    python3 make_pluck.py --hz 81.87 pluck_e6_flat.wav     # bin 163: tighten by 0.5 Hz
    python3 make_pluck.py --hz 40 pluck_40hz.wav           # below string 1's window: missed
"""

import argparse
import random
import struct
import wave

RATE_HZ = 44100
DELAY_FRAMES = 535  # less the average's half frame: 82.51 Hz
FITTED_RATE_HZ = 8000  # about where a fitted rate lands: small files, far above the card's 4114 Hz
QUIET_S = 0.8
LENGTH_S = 3.5
PEAK = 0.7
ROOM_NOISE = 0.004
DECAY = 0.9995  # loss per pass through the delay line, besides the average's own
SOFTNESS_S = 24 / RATE_HZ  # the excitation is averaged over this long: a thumb, not a pick
SEED = 2026


def pluck(rate_hz, delay_frames):
    rng = random.Random(SEED)
    softness = max(1, round(SOFTNESS_S * rate_hz))
    burst = [rng.uniform(-1.0, 1.0) for _ in range(delay_frames)]
    line = [sum(burst[(i + j) % delay_frames] for j in range(softness)) / softness
            for i in range(delay_frames)]
    mean = sum(line) / len(line)
    line = [x - mean for x in line]
    samples = []
    quiet = int(QUIET_S * rate_hz)
    for _ in range(quiet):
        samples.append(rng.gauss(0.0, ROOM_NOISE))
    position = 0
    for _ in range(int(LENGTH_S * rate_hz) - quiet):
        current = line[position]
        following = line[(position + 1) % len(line)]
        line[position] = DECAY * 0.5 * (current + following)
        position = (position + 1) % len(line)
        samples.append(current + rng.gauss(0.0, ROOM_NOISE))
    peak = max(abs(x) for x in samples)
    return [x * PEAK / peak for x in samples]


def fitted(hz):
    """The delay line and the whole-Hz rate that sound closest to `hz` near FITTED_RATE_HZ."""
    delay_frames = max(2, round(FITTED_RATE_HZ / hz + 0.5))
    rate_hz = round(hz * (delay_frames - 0.5))
    return rate_hz, delay_frames


def write(path, rate_hz, samples):
    frames = b"".join(struct.pack("<h", int(round(x * 32767))) for x in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate_hz)
        out.writeframes(frames)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hz", type=float, help="the pitch (default: 82.35 Hz at 44.1 kHz)")
    parser.add_argument("path", nargs="?", default="pluck_e6.wav")
    args = parser.parse_args()
    rate_hz, delay_frames = (RATE_HZ, DELAY_FRAMES) if args.hz is None else fitted(args.hz)
    write(args.path, rate_hz, pluck(rate_hz, delay_frames))
    print(f"{args.path}: {rate_hz / (delay_frames - 0.5):.4f} Hz "
          f"({delay_frames} frames at {rate_hz} Hz)")


if __name__ == "__main__":
    main()
