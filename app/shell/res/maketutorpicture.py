#!/usr/bin/env python3
# Draws the picture the first tutorial lesson opens (Tutor/Sample.png): a sky, a sun and two
# hills, 240 x 160, so that a filter and a selection show plainly.
import os
import sys

from PIL import Image, ImageDraw

W, H = 240, 160


def main(out):
    img = Image.new("RGB", (W, H))
    d = ImageDraw.Draw(img)
    for y in range(H):
        t = y / (H - 1)
        d.line([(0, y), (W, y)], fill=(int(70 + 120 * t), int(130 + 90 * t), int(220 - 40 * t)))
    d.ellipse([160, 20, 210, 70], fill=(255, 220, 60))
    d.ellipse([-80, 90, 150, 260], fill=(60, 150, 60))
    d.ellipse([90, 105, 330, 280], fill=(40, 120, 50))
    d.rectangle([40, 110, 70, 135], fill=(170, 60, 40))
    d.polygon([(35, 110), (55, 92), (75, 110)], fill=(110, 40, 30))
    img.save(out)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "Tutor", "Sample.png"))
