#!/usr/bin/python3
"""What psd-tools reads of a PSD file, for the layered-file tests.

usage: psd_dump.py FILE OUTDIR [composite]
OUTDIR/info.txt: key=value lines; OUTDIR/merged.raw: the file's merged image (RGB or L, 8 bits;
16-bit files as big-endian words); OUTDIR/layerN.raw: each layer's pixels with alpha (RGBA or LA,
8 bits) over its bbox; OUTDIR/composite.raw: psd-tools' own composition over white (RGB).
Whatever psd-tools warns of (a Python warning or a warning in its log) fails the dump: it
reads past a misplaced block with no more than such a warning.
"""
import logging
import os
import sys
import warnings

import numpy as np
from psd_tools import PSDImage
from psd_tools.constants import Resource, Tag


class _FailOnWarning(logging.Handler):
    def emit(self, record):
        raise RuntimeError('psd-tools warned: ' + record.getMessage())


def main():
    path, out = sys.argv[1], sys.argv[2]
    warnings.simplefilter('error')
    logging.getLogger('psd_tools').addHandler(_FailOnWarning(logging.WARNING))
    psd = PSDImage.open(path)
    lines = []
    add = lambda k, v: lines.append('%s=%s' % (k, v))
    add('width', psd.width)
    add('height', psd.height)
    add('depth', psd.depth)
    add('channels', psd.channels)
    layers = list(psd)  # top level (descendants repeats clipped layers)
    add('all', len(list(psd.descendants())))
    add('count', len(layers))
    res = psd.image_resources.get_data(Resource.RESOLUTION_INFO)
    if res is not None:
        add('hres', int(round(res.horizontal / 65536.0)))
        add('vres', int(round(res.vertical / 65536.0)))
    guides = psd.image_resources.get_data(Resource.GRID_AND_GUIDES_INFO)
    if guides is not None:
        add('guides', ';'.join('%d:%d' % (g[0] - (1 << 32) if g[0] >= 1 << 31 else g[0], int(g[1])) for g in guides.data))
    for i, l in enumerate(layers):
        p = 'layer%d.' % i
        # psd-tools gives UTF-16 units one by one: join the surrogate pairs
        add(p + 'name', l.name.encode('utf-16-le', 'surrogatepass').decode('utf-16-le', 'replace'))
        # the counted name's bytes as they stand in the file, and whether a UTF-16 name follows
        add(p + 'counted', l._record.name.encode('macroman').hex())
        add(p + 'luni', int(l.tagged_blocks is not None and Tag.UNICODE_LAYER_NAME in l.tagged_blocks))
        add(p + 'bbox', ','.join(str(v) for v in l.bbox))
        add(p + 'blend', l.blend_mode.value.decode('latin-1'))
        add(p + 'opacity', l.opacity)
        add(p + 'clipping', int(l.clipping_layer))
        add(p + 'visible', int(l.visible))
        add(p + 'flags', int(l._record.flags.transparency_protected) | (0 if l.visible else 2))
        if l.mask is not None:
            add(p + 'mask.disabled', int(l.mask.disabled))
            add(p + 'mask.bbox', ','.join(str(v) for v in l.mask.bbox))
        lspf = l.tagged_blocks.get_data(Tag.PROTECTED_SETTING) if l.tagged_blocks else None
        if lspf is not None:
            add(p + 'lspf', int(lspf))
        ids = [int(c.id) for c in l._record.channel_info]
        add(p + 'ids', ','.join(str(v) for v in ids))
        if l.width > 0 and l.height > 0 and psd.depth == 8:
            img = l.topil()
            if img is not None:
                img = img.convert('RGBA' if psd.channels >= 3 else 'LA')
                open(os.path.join(out, 'layer%d.raw' % i), 'wb').write(img.tobytes())
    merged = psd.topil()
    if psd.depth == 8:
        merged = merged.convert('RGB' if psd.channels >= 3 or merged.mode == 'P' else 'L')
        open(os.path.join(out, 'merged.raw'), 'wb').write(merged.tobytes())
    else:
        a = psd.numpy()
        add('merged16', 1)
        np.rint(a * 65535).astype('>u2').tofile(os.path.join(out, 'merged.raw'))
    if len(sys.argv) > 3 and psd.depth == 8:
        comp = psd.composite(force=True, color=1.0)
        comp = comp.convert('RGB' if psd.channels >= 3 else 'L')
        open(os.path.join(out, 'composite.raw'), 'wb').write(comp.tobytes())
    open(os.path.join(out, 'info.txt'), 'w', encoding='utf-8').write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
