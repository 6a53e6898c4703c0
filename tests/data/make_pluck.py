"""Writes pluck_e6.wav: a plucked low E string, as a microphone would record it.

A Karplus-Strong string (a noise burst circulating in a delay line with a two-point average)
at 44.1 kHz gives 44100 / 535.5 = 82.35 Hz, a string at its target. The recording is 3.5 s:
0.8 s of room noise, then the pluck. Seeded, so the file is the same on every run.
"""

import random
import struct
import sys
import wave

RATE_HZ = 44100
DELAY_FRAMES = 535  # with the average's half-frame delay: 82.35 Hz
QUIET_S = 0.8
LENGTH_S = 3.5
PEAK = 0.7
ROOM_NOISE = 0.004
DECAY = 0.9995  # loss per pass through the delay line, besides the average's own
SOFTNESS = 24  # frames the excitation is averaged over: a thumb, not a pick


def pluck():
    rng = random.Random(2026)
    burst = [rng.uniform(-1.0, 1.0) for _ in range(DELAY_FRAMES)]
    line = [sum(burst[(i + j) % DELAY_FRAMES] for j in range(SOFTNESS)) / SOFTNESS
            for i in range(DELAY_FRAMES)]
    mean = sum(line) / len(line)
    line = [x - mean for x in line]
    samples = []
    quiet = int(QUIET_S * RATE_HZ)
    for _ in range(quiet):
        samples.append(rng.gauss(0.0, ROOM_NOISE))
    position = 0
    for _ in range(int(LENGTH_S * RATE_HZ) - quiet):
        current = line[position]
        following = line[(position + 1) % len(line)]
        line[position] = DECAY * 0.5 * (current + following)
        position = (position + 1) % len(line)
        samples.append(current + rng.gauss(0.0, ROOM_NOISE))
    peak = max(abs(x) for x in samples)
    return [x * PEAK / peak for x in samples]


def main(path):
    frames = b"".join(struct.pack("<h", int(round(x * 32767))) for x in pluck())
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE_HZ)
        out.writeframes(frames)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "pluck_e6.wav")
