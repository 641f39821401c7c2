// Bitmaps from outside the program as work areas: packed bitmaps from the clipboard and the
// scanner, device-dependent bitmaps with their palette. Stored row i becomes work-area row i.
// Every size is checked against the block before anything is read.
#include <pixelhelp.h>

#include <cstring>
#include <vector>

#include "docclip.h"

using ZkWA2000::WA;

namespace {

// Assembled byte by byte, low byte first, so p needs no alignment: the bytes 28 00 00 00 give 40.
uint32_t BmpU32(const BYTE *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t BmpU16(const BYTE *p) { return uint16_t(p[0] | p[1] << 8); }

// Where the parts of a packed bitmap lie, as byte offsets from the start of the block. The offsets
// and the stride are 64-bit so that products of header values do not wrap before they are compared
// with the block size.
struct BmpLayout {
  int width = 0, height = 0, bits = 0, compression = 0;
  // Stays 0 for 16, 24 and 32 bits, which BmpPlanes then turns into an all-zero palette.
  int entries = 0;        // colour-table entries read
  int entrySize = 4;      // 4 (40-byte header) or 3 (12-byte header)
  uint64_t tableOffset = 0, rowsOffset = 0, stride = 0;
};

// The layout of a packed bitmap; false when the header or the bytes it needs do not fit.
bool BmpParse(const BYTE *p, SIZE_T size, bool allowCore, bool expandPath, BmpLayout *out) {
  // Twelve bytes cover the header size and every field of the short header; the 40-byte header has
  // its own test before its fields are read.
  if (!p || size < 12) return false;
  const uint32_t hs = BmpU32(p);
  BmpLayout L;
  uint32_t used = 0;
  if (hs == 40) {
    if (size < 40) return false;
    L.width = int32_t(BmpU32(p + 4));
    L.height = int32_t(BmpU32(p + 8));
    L.bits = BmpU16(p + 14);
    L.compression = int(BmpU32(p + 16));
    used = BmpU32(p + 32);
  } else if (hs == 12 && allowCore) {
    L.width = BmpU16(p + 4);
    L.height = BmpU16(p + 6);
    L.bits = BmpU16(p + 10);
    L.entrySize = 3;
  } else {
    return false;
  }
  // The 40-byte header's sizes are signed, so a top-down bitmap, which stores a negative height,
  // is refused here. Later code can rely on both being at least 1.
  if (L.width <= 0 || L.height <= 0) return false;
  L.tableOffset = hs;
  uint64_t skip = 0;
  if (L.bits == 1 || L.bits == 4 || L.bits == 8) {
    if (L.compression != 0) return false;
    const uint32_t full = 1u << L.bits;
    // A count of 0 means the full table. With 8 bits, 16 gives 16 entries (64 bytes to skip at 4
    // bytes each), while 0 or 300 gives 256.
    L.entries = int(used && used < full ? used : full);  // biClrUsed, at most 2 to the bits
    skip = uint64_t(L.entries) * L.entrySize;
  } else if (L.bits == 24) {
    if (L.compression != 0) return false;
  } else if (!expandPath && (L.bits == 16 || L.bits == 32)) {
    if (L.compression == 0)
      skip = uint64_t(used) * 4;
    else if (L.compression == 3)
      skip = 12;
  } else {
    return false;
  }
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // units, so 16 bytes for 15 bytes of pixels.
  L.stride = ((uint64_t(L.bits) * uint64_t(L.width) + 31) / 32) * 4;
  L.rowsOffset = L.tableOffset + skip;
  // The first test must come first: it keeps size - L.rowsOffset from wrapping below zero. The
  // whole pixel area has to fit, so the row loops need no further bounds checks on the source.
  if (L.rowsOffset > size || L.stride * uint64_t(L.height) > size - L.rowsOffset) return false;
  *out = L;
  return true;
}

// The colour table as palette planes (red, green, blue); true when it is the full grey ramp.
bool BmpPlanes(const BYTE *p, const BmpLayout &L, char planes[768]) {
  // Entries that a short table lacks stay zero, so a pixel index beyond the table shows as black
  // instead of reading leftover stack bytes.
  std::memset(planes, 0, 768);
  // A table shorter than 256 entries does not count as the grey ramp, even if the entries it has
  // are grey.
  bool grey = L.entries == 256;
  for (int i = 0; i < L.entries; ++i) {
    const BYTE *e = p + L.tableOffset + uint64_t(i) * L.entrySize;
    // Entries are stored blue, green, red; the planes run red at 0, green at 256, blue at 512.
    planes[i] = char(e[2]), planes[256 + i] = char(e[1]), planes[512 + i] = char(e[0]);
    if (e[0] != i || e[1] != i || e[2] != i) grey = false;
  }
  return grey;
}

}  // namespace

// Position of the lowest set bit: 0x03E0 gives 5. The test for zero is needed because the loop
// would not end without a set bit.
int CountMaskShift(DWORD mask) {
  if (!mask) return 0;
  int s = 0;
  while (!(mask & 1)) mask >>= 1, ++s;
  return s;
}
// Length of the run of ones that starts at the lowest set bit: 0x07E0 is shifted down to 0x3F and
// gives 6. Counting stops at the first gap.
int CountMaskBits(DWORD mask) {
  if (!mask) return 0;
  mask >>= CountMaskShift(mask);
  int n = 0;
  while (mask & 1) mask >>= 1, ++n;
  return n;
}

// Returns 0 for a usable bitmap and 36 otherwise. It parses with the same settings as
// PackedDIBToWA, so the two accept the same headers; keep them in step.
int CheckPackedDIB(const void *dib, SIZE_T size) {
  BmpLayout L;
  const BYTE *p = static_cast<const BYTE *>(dib);
  if (!p || size < 40 || BmpU32(p) != 40) return 36;
  return BmpParse(p, size, false, false, &L) ? 0 : 36;
}

// Keeps the bitmap's own kind: palette indices are copied as they are with the table attached, and
// 16, 24 and 32 bits become three bytes a pixel. Returns null on failure; otherwise the caller
// releases the result.
WA *PackedDIBToWA(const void *dib, SIZE_T size) {
  const BYTE *p = static_cast<const BYTE *>(dib);
  BmpLayout L;
  if (!p || size < 40 || BmpU32(p) != 40 || !BmpParse(p, size, false, false, &L)) return nullptr;
  char planes[768];
  int type = 16;
  if (L.bits == 1)
    type = 1;
  else if (L.bits == 4)
    type = 2;
  else if (L.bits == 8)
    type = BmpPlanes(p, L, planes) ? 8 : 4;
  if (L.bits <= 8) BmpPlanes(p, L, planes);
  WA *wa = NewWorkArea(type, L.width, L.height, L.bits <= 8 ? planes : nullptr);
  if (!wa) return nullptr;
  DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
  const bool fields = L.bits == 16 && L.compression == 3;
  // With compression 3 the three masks, in the order red, green, blue, directly follow the header;
  // BmpParse has already counted their 12 bytes.
  if (fields)
    for (int i = 0; i < 3; ++i) masks[i] = BmpU32(p + 40 + 4 * i) & 0xFFFF;
  int shift[3], len[3];
  for (int i = 0; i < 3; ++i) shift[i] = CountMaskShift(masks[i]), len[i] = CountMaskBits(masks[i]);
  // Brings one channel to 8 bits by shifting. With mask 0x07E0 a full value is 63, and 63 << 2
  // gives 252, not 255. An empty mask gives 0.
  auto scale = [&](uint32_t v, int c) -> BYTE {
    uint32_t x = (v & masks[c]) >> shift[c];
    return BYTE(len[c] <= 8 ? (x << (8 - len[c])) : (x >> (len[c] - 8)));
  };
  try {
    auto acc = wa->GetAccess();
    // The bytes that hold pixels, without the row padding, so the copy does not run past the
    // destination's pixels.
    const size_t rowBytes = L.bits <= 24 ? (size_t(L.width) * L.bits + 7) / 8 : 0;
    for (int y = 0; y < L.height; ++y) {
      const BYTE *src = p + L.rowsOffset + uint64_t(y) * L.stride;
      BYTE *dst = acc->GetWriteRow(y);
      // Leads to the handler below, which gives the half-filled work area back; the access object
      // is already destroyed by then.
      if (!dst) throw 0;
      if (L.bits == 16) {
        for (int x = 0; x < L.width; ++x) {
          const uint32_t v = BmpU16(src + 2 * x);
          if (fields) {
            dst[3 * x] = scale(v, 2), dst[3 * x + 1] = scale(v, 1), dst[3 * x + 2] = scale(v, 0);
          } else {
            dst[3 * x] = BYTE((v & 31) * 8), dst[3 * x + 1] = BYTE(((v >> 5) & 31) * 8),
                    dst[3 * x + 2] = BYTE(((v >> 10) & 31) * 8);
          }
        }
      } else if (L.bits == 32) {
        for (int x = 0; x < L.width; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
      } else {
        std::memcpy(dst, src, rowBytes);
      }
    }
  } catch (...) {
    wa->Release();
    return nullptr;
  }
  return wa;
}

// Unlike PackedDIBToWA, resolves the palette so that the result is three bytes a pixel whatever
// the source depth. It also takes the 12-byte header, but refuses 16 and 32 bits.
WA *ExpandPackedDIBToWA(const void *dib, SIZE_T size) {
  const BYTE *p = static_cast<const BYTE *>(dib);
  BmpLayout L;
  if (!BmpParse(p, size, true, true, &L)) return nullptr;
  char planes[768];
  BmpPlanes(p, L, planes);
  WA *wa = NewWorkArea(16, L.width, L.height, nullptr);
  if (!wa) return nullptr;
  try {
    auto acc = wa->GetAccess();
    for (int y = 0; y < L.height; ++y) {
      const BYTE *src = p + L.rowsOffset + uint64_t(y) * L.stride;
      BYTE *dst = acc->GetWriteRow(y);
      if (!dst) throw 0;
      for (int x = 0; x < L.width; ++x) {
        int idx;
        if (L.bits == 24) {
          std::memcpy(dst + 3 * x, src + 3 * x, 3);
          continue;
        } else if (L.bits == 8) {
          idx = src[x];
        } else if (L.bits == 4) {
          // The left pixel of a pair sits in the high half of the byte.
          idx = x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 15;
        } else {
          // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
          idx = (src[x / 8] >> (7 - x % 8)) & 1;
        }
        dst[3 * x] = BYTE(planes[512 + idx]), dst[3 * x + 1] = BYTE(planes[256 + idx]), dst[3 * x + 2] = BYTE(planes[idx]);
      }
    }
  } catch (...) {
    wa->Release();
    return nullptr;
  }
  return wa;
}

// The block remains the caller's. It can be unlocked before returning because the pixels have been
// copied into the work area.
WA *ExpandDIBHandleToWA(HGLOBAL block) {
  if (!block) return nullptr;
  const void *p = GlobalLock(block);
  if (!p) return nullptr;
  WA *wa = ExpandPackedDIBToWA(p, GlobalSize(block));
  GlobalUnlock(block);
  return wa;
}

WA *BitmapToWA(HBITMAP bitmap, HPALETTE palette) {
  BITMAP bm{};
  if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  const int depth0 = bm.bmPlanes * bm.bmBitsPixel;
  // Rounds the bitmap's depth up to one that the work areas take: 4 planes of 1 bit give 4, and 16
  // or 32 bits are fetched as 24.
  const int depth = depth0 <= 1 ? 1 : depth0 <= 4 ? 4 : depth0 <= 8 ? 8 : 24;
  const int entries = depth <= 8 ? 1 << depth : 0;
  std::vector<BYTE> info(40 + 4 * 256, 0);
  auto *bi = reinterpret_cast<BITMAPINFO *>(info.data());
  bi->bmiHeader.biSize = 40;
  bi->bmiHeader.biWidth = bm.bmWidth;
  bi->bmiHeader.biHeight = bm.bmHeight;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = WORD(depth);
  bi->bmiHeader.biCompression = BI_RGB;
  bi->bmiHeader.biClrUsed = bi->bmiHeader.biClrImportant = DWORD(entries);
  HDC dc = GetDC(nullptr);
  if (!dc) return nullptr;
  HPALETTE pal = palette ? palette : HPALETTE(GetStockObject(DEFAULT_PALETTE));
  HPALETTE oldPal = pal ? SelectPalette(dc, pal, FALSE) : nullptr;
  if (pal) RealizePalette(dc);
  WA *wa = nullptr;
  // A first call without a pixel buffer fills the colour table, which decides the work area's type
  // before rows are fetched.
  if (GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), nullptr, bi, DIB_RGB_COLORS)) {
    BmpLayout L;
    L.entries = entries, L.tableOffset = 40;
    char planes[768];
    const bool grey = BmpPlanes(info.data(), L, planes);
    const int type = depth == 1 ? 1 : depth == 4 ? 2 : depth == 8 ? (grey ? 8 : 4) : 16;
    wa = NewWorkArea(type, bm.bmWidth, bm.bmHeight, entries ? planes : nullptr);
    if (wa) {
      try {
        auto acc = wa->GetAccess();
        const size_t stride = ((size_t(depth) * bm.bmWidth + 31) / 32) * 4;
        std::vector<BYTE> row(stride);
        for (int y = 0; y < bm.bmHeight; ++y) {
          BYTE *dst = acc->GetWriteRow(y);
          if (!dst || GetDIBits(dc, bitmap, UINT(y), 1, row.data(), bi, DIB_RGB_COLORS) != 1) throw 0;
          // Either side may have the longer row, so the shorter length limits the copy.
          std::memcpy(dst, row.data(), std::min(stride, size_t(wa->GetBPLine())));
        }
      } catch (...) {
        wa->Release();
        wa = nullptr;
      }
    }
  }
  if (oldPal) SelectPalette(dc, oldPal, FALSE);
  ReleaseDC(nullptr, dc);
  return wa;
}

// Returns 0 on success and 16 on failure. A bitmap handle is consumed: the block is freed even
// when it cannot be converted. A work area stays the caller's, and the added reference balances
// the Release below.
int NewDocumentFromDIB(HWND, HANDLE handle, BOOL isBitmap, double xRes, double yRes) {
  WA *wa = nullptr;
  if (isBitmap) {
    wa = ExpandDIBHandleToWA(static_cast<HGLOBAL>(handle));
    if (handle) GlobalFree(static_cast<HGLOBAL>(handle));
    if (!wa) {
      DocHost()->RecordError(16, "New", 45, nullptr);
      return 16;
    }
  } else {
    wa = static_cast<WA *>(handle);
    if (!wa) return 16;
    wa->AddRef();
  }
  // the scanner's resolution; none reported: the screen's
  int rx = int(xRes), ry = int(yRes);
  // Each axis falls back by itself: 0 by 300 takes the screen's value across and keeps 300 down.
  // Fractions below 1 truncate to 0 and fall back too.
  if (rx <= 0 || ry <= 0) {
    HDC dc = GetDC(nullptr);
    if (rx <= 0) rx = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (ry <= 0) ry = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
  }
  wa->SetXRes(rx);
  wa->SetYRes(ry);
  // a new image, or, when the user so chooses, the active embedded image's
  const int done = CLvex40Doc::CreateNewImageOrReplaceEmbedding(wa, nullptr, 0, 1, 0);
  wa->Release();
  if (!done) {
    DocHost()->RecordError(16, "New", 60, nullptr);
    return 16;
  }
  return 0;
}
