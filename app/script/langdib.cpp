// The clipboard's device-independent bitmaps: a packed bitmap pasted into a new work area,
// and a work area copied into one.
#include <langcmds.h>

#include <fraglib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using ZkWA2000::WA;

// Put together byte by byte, so the result does not depend on the alignment of p.
uint32_t DibU32(const BYTE *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One colour of a bit-field pixel: the masked bits placed so that their top bit is bit 7.
struct DibField {
  uint32_t mask = 0;
  int shift = 0;  // of the mask's lowest bit
  int width = 0;  // number of bits (at most 32)
  // Finds the lowest run of set bits: 0x3E0 gives shift 5 and width 5. A zero mask leaves the
  // width at 0, and Get then returns 0 for that colour.
  explicit DibField(uint32_t m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + width < 32 && ((m >> (shift + width)) & 1)) ++width;
  }
  BYTE Get(uint32_t v) const {
    if (!width) return 0;
    uint32_t x = (v & mask) >> shift;
    // Wide fields lose their low bits, narrow ones are filled up with zeros: the 5-bit value 31
    // becomes 248.
    return BYTE(width >= 8 ? x >> (width - 8) : x << (8 - width));
  }
};

}  // namespace

// Refuses with null whatever it cannot read; all sizes are checked against the block before a work
// area is made.
WA *DIBToWorkArea(const void *block, size_t size) {
  const BYTE *p = static_cast<const BYTE *>(block);
  if (!p || size < 40) return nullptr;
  BITMAPINFOHEADER h;
  // Copied out, so the block needs no particular alignment.
  memcpy(&h, p, 40);
  if (h.biSize < 40 || h.biSize > size) return nullptr;
  const int bits = h.biBitCount;
  const bool fields = h.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
  if (h.biCompression != BI_RGB && !fields) return nullptr;  // RLE and the rest
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  const bool topDown = h.biHeight < 0;
  const int64_t width = h.biWidth, height = topDown ? -int64_t(h.biHeight) : h.biHeight;
  // With both sides under 2^23 and at most 32 bits a pixel, stride times height stays below 2^49
  // and fits the 64-bit arithmetic below.
  if (width > 0x7FFFFF || height > 0x7FFFFF) return nullptr;

  // Bit-field masks follow a plain 40-byte header and lie inside a larger one.
  size_t pos = h.biSize;
  DibField red(0x7C00), green(0x3E0), blue(0x1F);
  if (bits == 32) red = DibField(0xFF0000), green = DibField(0xFF00), blue = DibField(0xFF);
  if (fields) {
    if (size < 52) return nullptr;
    // The masks are at offset 40 in both layouts; only behind a 40-byte header do they take up
    // extra room that the colour table must skip.
    red = DibField(DibU32(p + 40)), green = DibField(DibU32(p + 44)), blue = DibField(DibU32(p + 48));
    if (h.biSize == 40) pos += 12;
  }

  // The colour table: the full table of 2^bits entries, or the used-colour count when the
  // block is too short for the full one.
  const int64_t stride = (width * bits + 31) / 32 * 4;
  const int64_t rowBytes = stride * height;
  size_t tableEntries = 0;
  if (bits <= 8) {
    size_t full = size_t(1) << bits;
    tableEntries = full;
    if (pos + full * 4 + uint64_t(rowBytes) > size && h.biClrUsed < full) tableEntries = h.biClrUsed;
  }
  if (pos + tableEntries * 4 > size) return nullptr;
  const BYTE *table = p + pos;
  pos += tableEntries * 4;
  // The check above guarantees pos <= size, so this unsigned subtraction cannot wrap.
  if (uint64_t(rowBytes) > size - pos) return nullptr;
  const BYTE *rows = p + pos;

  int type = bits == 1 ? 1 : bits == 4 ? 2 : bits == 8 ? 4 : 16;
  // NewWA gets the palette as three runs of 256 bytes, red, green and blue, whereas a table entry
  // in the block is stored blue first.
  char planes[768] = {};
  if (bits <= 8) {
    const size_t n = size_t(1) << bits;
    for (size_t i = 0; i < n; ++i) {
      if (h.biClrUsed != 0 && i >= h.biClrUsed) break;  // the rest stays black
      if (i >= tableEntries) break;
      planes[i] = char(table[i * 4 + 2]);
      planes[256 + i] = char(table[i * 4 + 1]);
      planes[512 + i] = char(table[i * 4]);
    }
  }
  // The two-colour work area is black and white: a table of white and black is read with
  // the bits inverted, and one of other colours becomes an 8-bit paletted work area.
  bool invertBits = false, expandBits = false;
  if (bits == 1) {
    auto entry = [&planes](int i) {
      return unsigned(BYTE(planes[i])) | unsigned(BYTE(planes[256 + i])) << 8 | unsigned(BYTE(planes[512 + i])) << 16;
    };
    // White then black inverts the bits, black then white is copied as it stands, and other pairs
    // turn each bit into a byte 0 or 1 that indexes the palette above.
    if (entry(0) == 0xFFFFFF && entry(1) == 0) invertBits = true;
    else if (entry(0) != 0 || entry(1) != 0xFFFFFF) expandBits = true, type = 4;
  }
  WA *wa = NewWA(type, int(width), int(height), planes);
  if (!wa) return nullptr;
  try {
    // Pixels per metre become dots per inch, rounded: 3780 * 254 + 5000 = 965120, divided by 10000
    // gives 96.
    if (h.biXPelsPerMeter > 0 && h.biYPelsPerMeter > 0)
      wa->SetDPI(int((int64_t(h.biXPelsPerMeter) * 254 + 5000) / 10000),
                 int((int64_t(h.biYPelsPerMeter) * 254 + 5000) / 10000), nullptr, nullptr);
    ZkWA2000::Ptr<WA::Access> access = wa->GetAccess();
    // The two row lengths may be padded differently; the smaller one keeps the copy inside both
    // rows.
    const size_t copy = size_t(std::min<int64_t>(stride, wa->GetBPLine()));
    const int w = int(width);
    for (int64_t i = 0; i < height; ++i) {
      const BYTE *src = rows + i * stride;
      // Work area row 0 is the bottom of the picture, as in an ordinary bottom-up bitmap, so only
      // top-down blocks are flipped.
      BYTE *dst = access->GetWriteRow(int(topDown ? height - 1 - i : i));
      if (!dst) throw ZkWA2000::Except();
      if (expandBits) {
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        for (int x = 0; x < w; ++x) dst[x] = BYTE((src[x >> 3] >> (7 - (x & 7))) & 1);
      } else if (invertBits) {
        for (size_t x = 0; x < copy; ++x) dst[x] = BYTE(~src[x]);
      } else if (bits <= 8 || bits == 24) {
        memcpy(dst, src, copy);
      } else if (bits == 16) {
        for (int x = 0; x < w; ++x, dst += 3) {
          uint32_t v = uint32_t(src[x * 2]) | uint32_t(src[x * 2 + 1]) << 8;
          dst[0] = blue.Get(v), dst[1] = green.Get(v), dst[2] = red.Get(v);
        }
      } else if (!fields) {
        // The fourth byte of each pixel is dropped.
        for (int x = 0; x < w; ++x, dst += 3, src += 4) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
      } else {
        for (int x = 0; x < w; ++x, dst += 3) {
          uint32_t v = DibU32(src + x * 4);
          dst[0] = blue.Get(v), dst[1] = green.Get(v), dst[2] = red.Get(v);
        }
      }
    }
  } catch (...) {
    // The access object was destroyed when the try block was left, so the half-filled work area is
    // released after it.
    wa->Release();
    return nullptr;
  }
  return wa;
}

// On success the caller gets an unlocked global memory block and has to free it or pass it on;
// every failure after the allocation frees it here.
HGLOBAL WorkAreaToDIB(const ZkWA2000::ReadWA *wa) {
  if (!wa) return nullptr;
  const int type = wa->GetType(), width = wa->GetW(), height = wa->GetH();
  if (width <= 0 || height <= 0) return nullptr;
  int bits, entries;
  switch (type) {
    case 1: bits = 1, entries = 2; break;
    case 2: bits = 4, entries = 16; break;
    case 4: case 8: case 32: bits = 8, entries = 256; break;
    case 16: case 64: bits = 24, entries = 0; break;
    default: return nullptr;
  }
  const int64_t stride = (int64_t(width) * bits + 31) / 32 * 4;
  const int64_t imageSize = stride * height;
  // Leaves room for the header and the largest table (256 * 4 bytes), so the total stays within 31
  // bits.
  if (imageSize > 0x7FFFFFFF - 40 - 1024) return nullptr;
  // GHND clears the block, so table bytes and row padding that are not written below stay zero.
  HGLOBAL mem = GlobalAlloc(GHND, SIZE_T(40 + entries * 4 + imageSize));
  if (!mem) return nullptr;
  BYTE *p = static_cast<BYTE *>(GlobalLock(mem));
  if (!p) {
    GlobalFree(mem);
    return nullptr;
  }
  BITMAPINFOHEADER h = {};
  h.biSize = 40;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = WORD(bits);
  h.biCompression = BI_RGB;
  h.biSizeImage = DWORD(imageSize);
  int dpiX = 0, dpiY = 0;
  wa->GetDPI(&dpiX, &dpiY);
  // This division truncates: 96 dpi gives 3779. DIBToWorkArea rounds, so 3779 is read back as 96.
  h.biXPelsPerMeter = LONG(int64_t(dpiX) * 10000 / 254);
  h.biYPelsPerMeter = LONG(int64_t(dpiY) * 10000 / 254);
  memcpy(p, &h, 40);
  BYTE *table = p + 40;
  // Types 8 and 32 get a grey ramp in which index equals brightness; the other types with a table
  // take it from the work area.
  if (type == 8 || type == 32) {
    for (int i = 0; i < 256; ++i) table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = BYTE(i);
  } else if (entries) {
    PALETTEENTRY pal[256] = {};
    wa->GetPaletteEntries(0, WORD(entries), pal);
    for (int i = 0; i < entries; ++i)
      table[i * 4] = pal[i].peBlue, table[i * 4 + 1] = pal[i].peGreen, table[i * 4 + 2] = pal[i].peRed;
  }
  BYTE *rows = table + entries * 4;
  try {
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> access = wa->GetReadAccess();
    const size_t copy = size_t(std::min<int64_t>(stride, wa->GetBPLine()));
    // No flip is needed: a positive height means bottom-up, which matches the row order of the
    // work area.
    for (int y = 0; y < height; ++y) {
      const BYTE *src = access->GetReadRow(y);
      BYTE *dst = rows + int64_t(y) * stride;
      if (!src) throw ZkWA2000::Except();
      if (type == 32) {  // the high byte of each little-endian word
        for (int x = 0; x < width; ++x) dst[x] = src[x * 2 + 1];
      } else if (type == 64) {
        // Three words a pixel, each cut to its high byte, so 48 bits become 24 in the same colour
        // order.
        for (int x = 0; x < width * 3; ++x) dst[x] = src[x * 2 + 1];
      } else {
        memcpy(dst, src, copy);
      }
    }
  } catch (...) {
    GlobalUnlock(mem);
    GlobalFree(mem);
    return nullptr;
  }
  GlobalUnlock(mem);
  return mem;
}
