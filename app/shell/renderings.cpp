// The packed bitmap of a work area (renderings.h).
#include "renderings.h"

#include <algorithm>
#include <cstring>

// Turns a work area into one block of global memory: the work area's type picks the bit depth, the
// sizes follow from it, then header, palette and rows are written in that order. The caller gets
// the handle unlocked and must free it or hand it on.
HGLOBAL PackedDibOfWA(ZkWA2000::WA *wa) {
  if (!wa) return nullptr;
  const int type = wa->GetType(), w = wa->GetW(), h = wa->GetH();
  if (w <= 0 || h <= 0) return nullptr;
  int bits = 0;
  switch (type) {
    case 1: bits = 1; break;
    case 2: bits = 4; break;
    case 4:
    case 8:
    case 32: bits = 8; break;
    case 16:
    case 64: bits = 24; break;
    default: return nullptr;
  }
  // Rows are padded to 4 bytes: 5 pixels at 24 bits make 120 bits, so (120 + 31) / 32 * 4 = 16
  // bytes.
  const uint64_t stride = ((uint64_t(bits) * uint64_t(w) + 31) / 32) * 4;
  const int entries = bits <= 8 ? 1 << bits : 0;
  const uint64_t bytes = 40 + 4 * uint64_t(entries) + uint64_t(h) * stride;
  if (bytes > 0x7FFFFFFFu) return nullptr;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, SIZE_T(bytes));
  if (!g) return nullptr;
  auto *p = static_cast<BYTE *>(GlobalLock(g));
  if (!p) {
    GlobalFree(g);
    return nullptr;
  }
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = WORD(bits);
  bi.biCompression = BI_RGB;
  bi.biClrUsed = bi.biClrImportant = DWORD(entries);
  std::memcpy(p, &bi, 40);
  BYTE *pal = p + 40;
  if (type == 8 || type == 32) {
    for (int i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = BYTE(i);
  } else if (entries) {
    // Colours beyond the work area's own palette stay black from this zeroed array.
    PALETTEENTRY e[256] = {};
    wa->GetPaletteEntries(0, WORD(std::min(entries, std::max(0, wa->GetPaletteSize()))), e);
    for (int i = 0; i < entries; ++i) {
      pal[4 * i] = e[i].peBlue;
      pal[4 * i + 1] = e[i].peGreen;
      pal[4 * i + 2] = e[i].peRed;
    }
  }
  BYTE *rows = pal + 4 * entries;
  try {
    WAPIX px(wa, 0);
    for (int r = 0; r < h; ++r) {
      const BYTE *src = px.GetAccessToRow(r);
      BYTE *dst = rows + uint64_t(r) * stride;
      // A row without data stays zero from GMEM_ZEROINIT.
      if (!src) continue;
      if (type == 64) {
        // Keeps the high byte of each little-endian 16-bit sample: 0x1234 becomes 0x12.
        for (int x = 0; x < 3 * w; ++x) dst[x] = src[2 * x + 1];
      } else if (type == 32) {
        for (int x = 0; x < w; ++x) dst[x] = src[2 * x + 1];
      } else {
        // The shorter row length bounds the copy on both sides.
        std::memcpy(dst, src, size_t(std::min<uint64_t>(stride, uint64_t(wa->GetBPLine()))));
      }
    }
  } catch (const ZkWA2000::Except &) {
    GlobalUnlock(g);
    GlobalFree(g);
    return nullptr;
  }
  GlobalUnlock(g);
  return g;
}
