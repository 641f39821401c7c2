#!/usr/bin/env python3
"""Writes the test filters' resource file: their PiPL property lists as HEX resources.

Each property is vendor, key, id, length (little-endian 32-bit numbers whose first letter is
the most significant byte), then the data padded to a multiple of 4."""
import struct
import sys


def code(s):
    return struct.pack('<I', int.from_bytes(s.encode('latin-1'), 'big'))


def prop(key, data, vendor='8BIM'):
    pad = (-len(data)) % 4
    return code(vendor) + code(key) + struct.pack('<II', 0, len(data)) + data + b'\0' * pad


def pstr(s):
    return bytes([len(s)]) + s.encode('latin-1')


def pipl(props):
    return struct.pack('<HII', 1, 0, len(props)) + b''.join(props)


def fici(groups):
    return bytes(b for g in groups for b in g)


FLAT_AND_LAYERS = [(1, 1, 0, 0), (1, 1, 0, 0), (0, 0, 0, 0), (1, 1, 0, 0), (1, 1, 0, 0), (1, 1, 0, 0), (1, 1, 0, 0)]
MODES = bytes([0x50, 0, 0, 0])  # grey and RGB
ENBL = b'in (PSHOP_ImageMode, RGBMode, GrayScaleMode, Gray16Mode, RGB48Mode)\0'


def filt(name, entry, category='Lumivex Tests', extra=(), case_info=FLAT_AND_LAYERS, enbl=ENBL):
    props = [prop('kind', code('8BFM')), prop('name', pstr(name)), prop('catg', pstr(category)),
             prop('mode', MODES)]
    props += list(extra)
    if enbl:
        props.append(prop('enbl', enbl))
    if case_info:
        props.append(prop('fici', fici(case_info)))
    props.append(prop('wx86', entry.encode() + b'\0'))
    return pipl(props)


def hexlines(b):
    return '\n'.join('  ' + ' '.join(b[i:i + 4].hex() for i in range(j, min(j + 32, len(b)), 4))
                     for j in range(0, len(b), 32))


def main():
    resources = [
        # a foreign vendor's property (odd length) before the name; an odd-length name
        (16000, filt('Invert', 'InvertMain', extra=[prop('xyzw', b'abc', vendor='ACME')])),
        (1, filt('Results', 'ResultsMain')),
        (2, filt('Rates', 'RatesMain')),
        (3, filt('Dialog...', 'DialogMain')),
        (4, filt('Suites', 'SuitesMain', category='Lumivex Suites')),
        # no case information: flat images and protected layers only
        (5, filt('Plain', 'InvertMain', category='', case_info=None, enbl=None)),
    ]
    out = ['// The test filters\' declarations, written by make_pipl.py.', '']
    for rid, data in resources:
        out += ['RESOURCE "PiPL" %d HEX' % rid, hexlines(data), 'END', '']
    sys.stdout.write('\n'.join(out))


if __name__ == '__main__':
    main()
