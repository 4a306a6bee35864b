#!/usr/bin/env python3
"""Writes the alarm sounds of the GPS window: resources/anchor.wav and resources/buzz.wav.

anchor: three bell strokes (a 880 Hz tone with its octave, each decaying over 0.3 s).
buzz:   a harsh 0.6 s buzz (a 180 Hz square wave, softened at both ends).

Mono, 16-bit, 22 050 Hz PCM. The output is the same on every run (no randomness, fixed
rounding), so the files only change when this script does. Run from anywhere:

    python3 tools/alarm-sounds/make-alarm-sounds.py [output-folder]
"""

import math
import os
import struct
import sys
import wave

RATE = 22050


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))


def anchor():
    samples = []
    stroke = int(0.3 * RATE)
    gap = int(0.08 * RATE)
    for _ in range(3):
        for i in range(stroke):
            t = i / RATE
            envelope = math.exp(-t * 9.0) * min(1.0, i / 40.0)
            samples.append(0.6 * envelope * (0.75 * math.sin(2 * math.pi * 880 * t) + 0.25 * math.sin(2 * math.pi * 1760 * t)))
        samples.extend([0.0] * gap)
    return samples


def buzz():
    length = int(0.6 * RATE)
    ramp = int(0.01 * RATE)
    samples = []
    for i in range(length):
        t = i / RATE
        square = 1.0 if math.sin(2 * math.pi * 180 * t) >= 0 else -1.0
        envelope = min(1.0, i / ramp, (length - 1 - i) / ramp)
        samples.append(0.35 * envelope * square)
    return samples


def main():
    if any(a in ("-h", "--help") for a in sys.argv[1:]):
        print("usage: tools/alarm-sounds/make-alarm-sounds.py [OUTPUT-FOLDER] (default: resources/)")
        return 0
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources")
    write(os.path.join(folder, "anchor.wav"), anchor())
    write(os.path.join(folder, "buzz.wav"), buzz())


if __name__ == "__main__":
    main()
