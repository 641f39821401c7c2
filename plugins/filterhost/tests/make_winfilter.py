#!/usr/bin/env python3
"""Writes the sources of a Windows filter module for the tests: a C file with the entry
points and a resource script holding two PiPLs (16000 and 16001) whose binary data it writes
beside them. The tests build it with the mingw-w64 compilers and windres, 32 and 64 bits.

Usage: make_winfilter.py OUTDIR"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pipl import filt, prop  # noqa: E402

FILTERS = [
    # odd-length names; a foreign vendor's property between the 8BIM ones
    (16000, filt('Wave', 'WaveMain', category='Distort', extra=[prop('xyzw', b'abcde', vendor='ACME')])),
    (16001, filt('Add Grain...', 'GrainMain', category='Noise')),
]

C_SOURCE = '''/* A filter module built for Windows: it cannot run on this system. */
__declspec(dllexport) void WaveMain(short selector, void *record, long *data, short *result) {
  (void)selector, (void)record, (void)data;
  *result = 0;
}
__declspec(dllexport) void GrainMain(short selector, void *record, long *data, short *result) {
  (void)selector, (void)record, (void)data;
  *result = 0;
}
'''


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    rc = ['/* written by make_winfilter.py */']
    for rid, data in FILTERS:
        name = 'pipl%d.bin' % rid
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
        rc.append('%d PiPL "%s"' % (rid, name))
    # a resource whose name is a text of odd length
    rc.append('ODD RCDATA "pipl16001.bin"')
    with open(os.path.join(out, 'winfilter.rc'), 'w') as f:
        f.write('\n'.join(rc) + '\n')
    with open(os.path.join(out, 'winfilter.c'), 'w') as f:
        f.write(C_SOURCE)


if __name__ == '__main__':
    main()
