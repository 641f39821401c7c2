#!/usr/bin/env python3
"""Lists a PE file's resources as pefile reads them, one line each, sorted:
"<type> <name> <lang> <size> <data in hex>", where a type or name given by text is that text
and a number is "#<number>". The first line is the optional header's magic, the second the
file offsets of the resource tree's root and of the first data record ("root <n> leaf <n>").

Usage: pe_listing.py FILE OUT"""
import sys

import pefile


def key(entry):
    return str(entry.name) if entry.name is not None else '#%d' % entry.id


def main():
    pe = pefile.PE(sys.argv[1])
    lines = []
    root = pe.get_offset_from_rva(pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress)
    leaf = pe.DIRECTORY_ENTRY_RESOURCE.entries[0].directory.entries[0].directory.entries[0].data.struct
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                data = pe.get_data(d.OffsetToData, d.Size)
                lines.append('%s %s %d %d %s' % (key(t), key(n), lang.id, d.Size, data.hex()))
    with open(sys.argv[2], 'w') as f:
        f.write('%#x\n' % pe.OPTIONAL_HEADER.Magic)
        f.write('root %d leaf %d\n' % (root, leaf.get_file_offset()))
        f.write(''.join(line + '\n' for line in sorted(lines)))


if __name__ == '__main__':
    main()
