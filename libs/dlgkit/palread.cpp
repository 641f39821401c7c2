// The ".pal" readers: {version, n, n entries of red, green, blue, flags}, little-endian;
// the version word is not looked at. Palette files need n in 16..256; "custom.pal" takes
// any n and its first 256 entries. A source of its own so that the fuzz targets build it
// alone.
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

// "custom.pal" beside the library: the same layout, any count; at most 256 entries taken.
int ReadCustomPalette(const char *path, WORD *count, PALETTEENTRY *entries) {
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  BYTE header[4];
  if (fread(header, 1, 4, f) != 4) {
    fclose(f);
    return 0;
  }
  unsigned n = header[2] | unsigned(header[3]) << 8;  // the version word is not looked at
  if (n > 256) n = 256;
  PALETTEENTRY buf[256];
  const size_t got = n ? fread(buf, 4, n, f) : 0;
  fclose(f);
  if (got != n) return 0;  // cut short: refused
  if (n) memcpy(entries, buf, n * 4);
  *count = WORD(n);
  return 1;
}

}  // namespace dlgkit
