#!/usr/bin/python3
"""Reads a brush archive (the shape and paper lists, then each option page's presets and
settings in tab order) and prints it as JSON. Written from the archive's description, apart
from the program's own reader, so the tests can check what the program writes."""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise EOFError("archive ends inside a value")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def string(self):
        n = self.u8()
        if n == 0xFF:
            n = self.u16()
            if n == 0xFFFF:
                n = self.u32()
        return self.take(n).decode("utf-8")

    def at_end(self):
        return self.pos == len(self.data)


def item_list(r):
    return [{"file": r.string(), "name": r.string()} for _ in range(r.u16())]


def preset(r, kind):
    p = {"name": r.string()}
    for k in ("shape", "size", "paper", "opacity", "mode"):
        p[k] = r.i32()
    if kind == "base":
        return p
    for k in ("hueVariation", "valueVariation", "saturationVariation", "angle", "angleMode", "logic",
              "edgeRandom", "edgeInPixels", "edgeLevel"):
        p[k] = r.i32()
    p["edgePixels"] = [r.u16() for _ in range(4)]
    p["edgePercents"] = [r.u16() for _ in range(4)]
    if kind == "extra":
        p["extra"] = r.i32()
    elif kind == "stamp":
        for k in ("gap", "style", "scale", "reserved"):
            p[k] = r.i32()
        p["file"] = r.string()
    return p


def brush_page_extra(r):
    e = {"mode": r.i32()}
    for k in ("shape", "paper", "preset", "opacity", "size", "hue", "value", "saturation", "angle",
              "angleMode", "logic", "customSize", "stdSize", "customWidth", "edgeRandom", "edgeInPixels",
              "edgeLevel"):
        e[k] = r.i32()
    e["edgePixels"] = [r.u16() for _ in range(4)]
    e["edgePercents"] = [r.u16() for _ in range(4)]
    return e


# tab order: eraser, paint brush, clone, water, air, line, curve, rectangle, ellipse, polygon, stamp
PAGES = [("eraser", "extra"), ("brush", "pb"), ("clone", "extra"), ("water", "base"), ("air", "pb"),
         ("line", "pb"), ("curve", "pb"), ("rect", "extra"), ("ellipse", "extra"), ("polygon", "extra"),
         ("stamp", "stamp")]


def page_block(r, name, kind):
    presets = [preset(r, kind) for _ in range(r.u16())]
    if name == "water":
        extra = dict(zip(("width", "strength", "mode", "custom", "stdIndex", "customWidth"),
                         [r.i32() for _ in range(6)]))
    else:
        extra = brush_page_extra(r)
        if name in ("eraser", "clone"):
            extra["action"] = r.i32()
        elif name in ("rect", "ellipse", "polygon"):
            extra["style"] = r.i32()
        elif name == "stamp":
            for k in ("gap", "style", "scale", "selected"):
                extra[k] = r.i32()
            extra["file"] = r.string()
    return {"page": name, "presets": presets, "extra": extra}


def decode(data):
    r = Reader(data)
    out = {"shapes": item_list(r), "papers": item_list(r), "pages": []}
    for name, kind in PAGES:
        if r.at_end():
            break
        out["pages"].append(page_block(r, name, kind))
    out["rest"] = len(data) - r.pos
    return out


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        print(json.dumps(decode(f.read()), sort_keys=True))
