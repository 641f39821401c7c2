// The ".pal" reader: {version, n, n entries of red, green, blue, flags}, little-endian;
// the version word is not looked at, n must lie in 16..256. A source of its own so that
// the fuzz target builds it alone.
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace dlgkit {

int ReadPaletteFile(const char *path, DWORD *count, PALETTEENTRY *entries) {
  FILE *f = fopen(path, "rb");
  if (!f) return 1;
  BYTE header[4];
  if (fread(header, 1, 4, f) != 4) {
    fclose(f);
    return 3;
  }
  const unsigned n = header[2] | unsigned(header[3]) << 8;  // the version word is not looked at
  if (n < 16 || n > 256) {
    fclose(f);
    return 5;
  }
  PALETTEENTRY buf[256];
  const size_t got = fread(buf, 4, n, f);
  fclose(f);
  if (got != n) return 3;
  memcpy(entries, buf, n * 4);
  *count = n;
  return 0;
}

}  // namespace dlgkit
