#!/usr/bin/env python3
"""Writes the monitor description "CIE2RGB.ini" for a standard sRGB display.

The chart colours are converted from CIE x, y and luminance by the S-52 calibrated method,
which wants the display's primaries and, per primary, the luminance it gives at each drive
level. We have no measured monitor, so we describe the one every desktop display approximates
(IEC 61966-2-1, sRGB):

- primaries: red (0.64, 0.33), green (0.30, 0.60), blue (0.15, 0.06), CIE 1931 x, y;
- peak white: 80 cd/m², the luminance of the library's DAY white (CHWHT, L 80), split among
  the primaries by the sRGB luminance weights 0.2126, 0.7152, 0.0722;
- one reading per drive level 0..255 from the sRGB transfer curve.

The file has CR LF line ends and states the number of readings it holds in "count".

Usage: tools/cie2rgb/cie2rgb.py [OUTPUT]   (default: resources/CIE2RGB.ini of this tree)
"""

import os
import sys

PRIMARIES = {"xr": 0.64, "yr": 0.33, "xg": 0.30, "yg": 0.60, "xb": 0.15, "yb": 0.06}
PEAK_WHITE = 80.0  # cd/m²
WEIGHTS = {"red": 0.2126, "green": 0.7152, "blue": 0.0722}
LEVELS = range(256)


def srgb_to_linear(v):
    """The sRGB transfer curve: encoded value 0..1 to relative luminance 0..1."""
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def description():
    lines = ["[general]", "coord=xy", f"count={len(LEVELS)}", "luminance=cd", "[gamma]"]
    lines += [f"{key}={value:.4f}" for key, value in PRIMARIES.items()]
    for primary, weight in WEIGHTS.items():
        lines.append(f"[{primary} luminance]")
        for level in LEVELS:
            lum = PEAK_WHITE * weight * srgb_to_linear(level / 255.0)
            lines.append(f"{level}={lum:.6f}")
    return "".join(line + "\r\n" for line in lines)


def main():
    if any(a in ("-h", "--help") for a in sys.argv[1:]):
        print("usage: tools/cie2rgb/cie2rgb.py [OUT.ini] (default: resources/CIE2RGB.ini)")
        return 0
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "CIE2RGB.ini")
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="") as f:
        f.write(description())
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
