#!/usr/bin/python3
# Draws the Graphic Pen's 16 x 16 menu picture (24-bit BMP) into ../res.
import os

from PIL import Image, ImageDraw

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "res")
os.makedirs(out, exist_ok=True)
im = Image.new("RGB", (16, 16), (255, 255, 255))
d = ImageDraw.Draw(im)
for k in range(-12, 16, 3):
    d.line([(k, 15), (k + 12, 3)], fill=(0, 0, 0))
d.rectangle([0, 0, 15, 15], outline=(128, 128, 128))
im.save(os.path.join(out, "ib_grpen.bmp"))
