#!/usr/bin/env python3
"""Writes the 36 frames of the status bar's synchronisation spinner, src/qt/res/movies/spinner-000.svg to -035.svg.

Twelve dots on a ring, the brightest one leading and the rest fading behind it; each frame turns the ring by ten
degrees clockwise, so the 36 frames make one full turn. Drawn in one colour, like the other status icons, so that the
platform style can recolour them. Run it after changing the drawing and commit the frames it writes.

Usage: gen_spinner_frames.py [OUTPUT_DIR]
"""

import math
import os
import sys

FRAMES = 36
DOTS = 12
RING_RADIUS = 11.0
COLOUR = "#1f3a5f"


def frame_svg(frame):
    dots = []
    for i in range(DOTS):
        # Dot 0 leads; the others trail behind it, anticlockwise, ever fainter and smaller.
        angle = math.radians(frame * 360.0 / FRAMES - i * 360.0 / DOTS - 90.0)
        x = 16.0 + RING_RADIUS * math.cos(angle)
        y = 16.0 + RING_RADIUS * math.sin(angle)
        opacity = 1.0 - 0.85 * i / (DOTS - 1)
        radius = 2.6 - 1.0 * i / (DOTS - 1)
        dots.append(f'    <circle cx="{x:.2f}" cy="{y:.2f}" r="{radius:.2f}" fill-opacity="{opacity:.2f}"/>')
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            f"<!-- Synchronisation spinner, frame {frame} of {FRAMES}; written by contrib/gen_spinner_frames.py. -->\n"
            '<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 32 32">\n'
            f'  <g fill="{COLOUR}" stroke="none">\n' + "\n".join(dots) + "\n  </g>\n</svg>\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "qt", "res", "movies")
    os.makedirs(out_dir, exist_ok=True)
    for frame in range(FRAMES):
        with open(os.path.join(out_dir, f"spinner-{frame:03d}.svg"), "w", encoding="utf-8") as f:
            f.write(frame_svg(frame))
    print(f"gen_spinner_frames: {FRAMES} frames in {os.path.normpath(out_dir)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
