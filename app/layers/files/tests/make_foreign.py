#!/usr/bin/python3
"""Layered PSD files written by psd-tools' record classes, for the reader tests.

usage: make_foreign.py OUTDIR DEPTH COMPRESSION
Writes OUTDIR/foreign.psd: 8 layers of 3 x 2 ... pixels, one a blend key (the 19 keys over the
files of a run), user masks (-2) with their own rectangles, 36-byte mask data, unknown blocks
("lyid"). Names: layer 0 a UTF-16 name ("luni") beyond the 8-bit code page behind a counted
"?", layer 1 only a Windows-1252 counted name, the others "layer N" in both. For each layer i: OUTDIR/fi.rgb (its colour channels as psd-tools decodes them,
8 or 16 bits big-endian) and OUTDIR/fi.a (its transparency as the reader must give it: the -1
channel times the -2 mask / 255, outside the mask's rectangle times its default colour: 0, or
255 for layer 5), and OUTDIR/layers.txt
(left top right bottom blend for each layer, rows from the top).
"""
import io
import os
import struct
import sys

import numpy as np
from psd_tools.constants import BlendMode, ChannelID, ColorMode, Compression, Tag
from psd_tools.psd import PSD
from psd_tools.psd.header import FileHeader
from psd_tools.psd.image_data import ImageData
from psd_tools.psd.layer_and_mask import (ChannelData, ChannelDataList, ChannelImageData, ChannelInfo,
                                          LayerAndMaskInformation, LayerInfo, LayerRecord, LayerRecords,
                                          MaskData, MaskFlags)
from psd_tools.psd.tagged_blocks import TaggedBlock, TaggedBlocks

KEYS = [b'norm', b'dark', b'lite', b'hue ', b'sat ', b'colr', b'lum ', b'mul ', b'scrn', b'diss', b'over',
        b'hLit', b'sLit', b'diff', b'smud', b'div ', b'idiv', b'lddg', b'fsub']
W, H = 30, 20
NAMES = {0: 'Ünïcø 日本 \U0001F600', 1: 'Äpfel °€'}


def unicode_name(text):
    units = text.encode('utf-16-be')
    data = struct.pack('>I', len(units) // 2) + units
    return data + b'\0' * (-len(data) % 4)


def main():
    out, depth, comp = sys.argv[1], int(sys.argv[2]), Compression(int(sys.argv[3]))
    rng = np.random.default_rng(depth * 10 + int(comp))
    dt = np.uint8 if depth == 8 else np.dtype('>u2')
    top = 255 if depth == 8 else 65535
    records, datas, lines = [], [], []
    for i in range(8):
        key = KEYS[(i + (8 if depth == 16 else 0) + (4 if comp else 0)) % 19]
        t, l = int(rng.integers(-3, 10)), int(rng.integers(-3, 15))
        h, w = int(rng.integers(3, 14)), int(rng.integers(3, 17))
        # runs for PackBits and noise
        colour = [np.repeat(rng.integers(0, top + 1, size=(h, (w + 1) // 2)), 2, axis=1)[:, :w].astype(dt)
                  for _ in range(3)]
        alpha = rng.integers(0, 256 if depth == 8 else 65536, size=(h, w)).astype(dt)
        ids = [(ChannelID.TRANSPARENCY_MASK, alpha)] + [(ChannelID(c), colour[c]) for c in range(3)]
        mask = None
        if i % 2 == 1:
            mt, ml = t + int(rng.integers(-2, 3)), l + int(rng.integers(-2, 3))
            mh, mw = int(rng.integers(2, 10)), int(rng.integers(2, 12))
            m = rng.integers(0, 256 if depth == 8 else 65536, size=(mh, mw)).astype(dt)
            ids.append((ChannelID.USER_LAYER_MASK, m))
            if i == 3:  # 36 bytes of mask data
                mask = MaskData(top=mt, left=ml, bottom=mt + mh, right=ml + mw, background_color=0,
                                flags=MaskFlags(), real_flags=MaskFlags(), real_background_color=0,
                                real_top=mt, real_left=ml, real_bottom=mt + mh, real_right=ml + mw)
            else:  # layer 5's mask white outside its rectangle, as Photoshop writes a mask cut to its painting
                mask = MaskData(top=mt, left=ml, bottom=mt + mh, right=ml + mw, background_color=255 if i == 5 else 0,
                                flags=MaskFlags())
        infos, chans = [], ChannelDataList()
        for cid, arr in ids:
            cd = ChannelData(compression=comp)
            cd.set_data(arr.tobytes(), arr.shape[1], arr.shape[0], depth)
            infos.append(ChannelInfo(id=cid, length=len(cd.data) + 2))
            chans.append(cd)
        blocks = TaggedBlocks()
        name = NAMES.get(i, 'layer %d' % i)
        if i != 1:
            blocks[Tag.UNICODE_LAYER_NAME] = TaggedBlock(key=Tag.UNICODE_LAYER_NAME, data=unicode_name(name))
        blocks[Tag.LAYER_ID] = TaggedBlock(key=Tag.LAYER_ID, data=b'\x00\x00\x00\x07')
        records.append(LayerRecord(top=t, left=l, bottom=t + h, right=l + w, channel_info=infos,
                                   blend_mode=BlendMode(key), name='?' if i == 0 else name, mask_data=mask,
                                   tagged_blocks=blocks))
        datas.append(chans)
        # what the reader must give
        a = alpha.astype(np.int64)
        if depth == 16:
            a = a >> 8
        if mask is not None:
            mm = m.astype(np.int64)
            if depth == 16:
                mm = mm >> 8
            full = a * mask.background_color // 255  # the mask's default colour outside its rectangle
            for y in range(h):
                for x in range(w):
                    iy, ix = t + y - mask.top, l + x - mask.left
                    if 0 <= iy < mh and 0 <= ix < mw:
                        full[y, x] = a[y, x] * mm[iy, ix] // 255
            a = full
        open(os.path.join(out, 'f%d.rgb' % i), 'wb').write(np.stack(colour, axis=-1).astype(dt).tobytes())
        open(os.path.join(out, 'f%d.a' % i), 'wb').write(a.astype(np.uint8).tobytes())
        lines.append('%d %d %d %d %s' % (l, t, l + w, t + h, key.decode()))
    info = LayerInfo(layer_count=len(records), layer_records=LayerRecords(records),
                     channel_image_data=ChannelImageData(datas))
    merged = ImageData(compression=Compression.RAW)
    merged.set_data([np.full((H, W), 128, dt).tobytes()] * 3, FileHeader(channels=3, height=H, width=W, depth=depth,
                                                                            color_mode=ColorMode.RGB))
    psd = PSD(header=FileHeader(channels=3, height=H, width=W, depth=depth, color_mode=ColorMode.RGB),
              layer_and_mask_information=LayerAndMaskInformation(layer_info=info), image_data=merged)
    with open(os.path.join(out, 'foreign.psd'), 'wb') as f:
        psd.write(f, encoding='cp1252')
    # psd-tools' own decode of what it wrote equals the arrays above
    from psd_tools import PSDImage
    back = PSDImage.open(os.path.join(out, 'foreign.psd'))
    for i, layer in enumerate(back):
        rec = back._record.layer_and_mask_information.layer_info
        for j, cinfo in enumerate(rec.layer_records[i].channel_info):
            if cinfo.id in (0, 1, 2):
                got = rec.channel_image_data[i][j].get_data(layer.width, layer.height, depth)
                want = open(os.path.join(out, 'f%d.rgb' % i), 'rb').read()
                arr = np.frombuffer(want, dt).reshape(layer.height, layer.width, 3)[:, :, int(cinfo.id)]
                assert got == arr.tobytes(), (i, j)
    open(os.path.join(out, 'layers.txt'), 'w').write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
