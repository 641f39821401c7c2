// Palette builders shared by the select-colour dialog and the Select Color window's palette
// page: the uniform cube, the grey ramp, the optimal palette of a 24-bit picture (through
// ditherlib) and the custom palette file beside the library.
#include <ditherlib.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "internal.h"

namespace dlgkit {

// Each channel takes six levels, 51 apart, from 0 to 255. Entry 137 is r 5, g 4, b 3 (5 + 24 +
// 108), so it becomes 255, 204, 153. The caller must provide room for 216 entries.
void BuildUniformPalette(WORD *count, PALETTEENTRY *entries) {
  for (int b = 0; b < 6; ++b)
    for (int g = 0; g < 6; ++g)
      for (int r = 0; r < 6; ++r) {
        PALETTEENTRY &e = entries[r + 6 * g + 36 * b];
        e.peRed = BYTE(51 * r), e.peGreen = BYTE(51 * g), e.peBlue = BYTE(51 * b);
      }
  *count = 216;
}

void BuildGreyPalette(WORD *count, PALETTEENTRY *entries) {
  for (int i = 0; i < 256; ++i) entries[i].peRed = entries[i].peGreen = entries[i].peBlue = BYTE(i);
  *count = 256;
}

// A failure at a later row leaves the earlier rows counted, so after a 0 the histogram's contents
// have to be dropped.
int AccumulateImageHistogram(ZkWA2000::WA *image, void *histogram) {
  if (!histogram || !image || image->GetType() != 16) return 0;
  WAPIX pix(image, 0);
  const int w = image->GetW(), h = image->GetH();
  for (int y = 0; y < h; ++y) {
    const BYTE *row = pix.GetAccessToRow(y);
    if (!row || !DitherAddRowStatistics(row, w, histogram)) return 0;
  }
  return 1;
}

namespace {
// One table serves the whole process, so two palettes must not be built at the same time.
BYTE g_ditherTable[DITHER_TABLE_SIZE];  // the work table ditherlib keeps its palette in
}

int BuildOptimalPalette(ZkWA2000::WA *image, int colors, LOGPALETTE *out) {
  if (!out || colors < 1 || colors > 256) return 0;
  HDITHEROBJ q = DitherCreateObject();
  if (!q) return 0;
  void *histogram = DitherLockObject(q);
  if (!histogram) {
    DitherDestroyObject(q);
    return 0;
  }
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  int ok = AccumulateImageHistogram(image, histogram);
  if (ok) {
    memset(g_ditherTable, 0, sizeof g_ditherTable);
    const int n = DitherComputePalette(histogram, g_ditherTable, colors);
    // The palette is written with the n that came back, not with the number asked for.
    ok = n > 0 && DitherWritePalette(histogram, out, g_ditherTable, n);
  }
  SetCursor(old);
  DitherUnlockObject(q);
  DitherDestroyObject(q);
  return ok ? 1 : 0;
}

int WriteCustomPalette(const char *path, WORD count, const PALETTEENTRY *entries) {
  if (count > 256) count = 256;
  FILE *f = fopen(path, "wb");
  if (!f) return 0;
  // The count is stored low byte first: 256 goes out as 00 01.
  const BYTE header[4] = {0x00, 0x03, BYTE(count & 0xFF), BYTE(count >> 8)};
  bool ok = fwrite(header, 1, 4, f) == 4 && (count == 0 || fwrite(entries, 4, count, f) == count);
  // fclose stands first in the test so that the file is closed even after a failed write; its
  // result counts because buffered bytes may be written only then.
  ok = fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}

std::string LibraryFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(g_resModule, path, sizeof path);
  path[sizeof path - 1] = 0;
  char *cut = nullptr;
  for (char *c = path; *c; ++c)
    if (*c == '\\' || *c == '/') cut = c;
  // The byte after the separator is still inside the string, at the latest its terminator.
  if (cut) cut[1] = 0;
  else path[0] = 0;
  return path;
}

}  // namespace dlgkit
