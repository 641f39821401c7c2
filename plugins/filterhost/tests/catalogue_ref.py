#!/usr/bin/env python3
"""Builds "Plugindb4.dat" files with struct from the layout: a 20-byte header (version 1,
"BDIP", folder count, folder section 20, filter count, filter section folder count x 260 + 22
or 20 without folders), the folders (a 16-bit count, 260-byte paths) and the filters (a
32-bit count, 1206-byte records). Usage: catalogue_ref.py OUT [folders|nofolders]"""
import struct
import sys


def z(s, n):
    b = s.encode('utf-8')
    return b + b'\0' * (n - len(b))


def record(path, time, category, name, modes, entry, about, ident, case_info):
    r = z(path, 260) + struct.pack('<II', time & 0xFFFFFFFF, time >> 32) + z(category, 128) + z(name, 256)
    r += struct.pack('<H', modes) + z(entry, 260) + z(about, 260) + struct.pack('<I', ident) + bytes(case_info)
    assert len(r) == 1206
    return r


FILTERS = [
    ('/plug/a/blur.8bf', 0x01D9ABCD12345678, 'Other', 'Blur', 0x0C0A, 'BlurMain', 'BlurMain', 1, range(28)),
    ('/plug/a/noise.8bf', 7, 'Noise', 'Add Noise...', 0x0008, 'NoiseMain', 'BlurMain', 2, [1] * 28),
    ('/plug/b/x.8bf', 0xFFFFFFFF00000001, 'Noise', 'blur', 0x0002, 'ENTRYPOINT1', 'ENTRYPOINT1', 3, [0] * 28),
]
FOLDERS = ['/plug/a', '/plug/b']

out, mode = sys.argv[1], sys.argv[2]
folders = FOLDERS if mode == 'folders' else []
filter_at = len(folders) * 260 + 22 if folders else 20
data = struct.pack('<HIHIII', 1, 1346978882, len(folders), 20, len(FILTERS), filter_at)
assert data[2:6] == b'BDIP' and len(data) == 20
if folders:
    data += struct.pack('<H', len(folders)) + b''.join(z(f, 260) for f in folders)
assert len(data) == filter_at
data += struct.pack('<I', len(FILTERS)) + b''.join(record(*f) for f in FILTERS)
open(out, 'wb').write(data)
