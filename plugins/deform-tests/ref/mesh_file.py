# Writes a Warp mesh file: 256 records of two little-endian signed 32-bit integers (x, y) in
# thousandths, record 16 r + c for node (c, r), cut to the given length.
# Usage: mesh_file.py PATH LENGTH C R X Y
import struct
import sys

path, length, c, r, x, y = sys.argv[1], *(int(a) for a in sys.argv[2:])
records = [(0, 0)] * 256
records[16 * r + c] = (x, y)
data = b''.join(struct.pack('<ii', *p) for p in records)
open(path, 'wb').write(data[:length])
