// Bitmaps: pixel formats, DIB sections, the block transfers and the DIB calls.
#include "gdi_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace lvgdi {

// releaseBits wins over ownsBits. With neither set the memory stays alone, as for the views of
// DibView, whose pixels belong to the caller.
Bitmap::~Bitmap() {
  if (releaseBits) releaseBits(bits, bitsSize);
  else if (ownsBits) std::free(bits);
}

// Rounds the bits of a row up to whole 32-bit words and gives bytes: 5 pixels of 24 bits are 120
// bits, so 4 words or 16 bytes. The product is taken in 64 bits so that a large width cannot
// overflow.
int StrideOf(int w, int bpp) { return (int)((((int64_t)w * bpp + 31) / 32) * 4); }

// The 16 colours of a 4-bit default colour table, and the black and white of 1 bit.
static const RGBQUAD kVga[16] = {{0, 0, 0, 0},       {0, 0, 128, 0},   {0, 128, 0, 0},   {0, 128, 128, 0},
                                 {128, 0, 0, 0},     {128, 0, 128, 0}, {128, 128, 0, 0}, {192, 192, 192, 0},
                                 {128, 128, 128, 0}, {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
                                 {255, 0, 0, 0},     {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0}};
static const RGBQUAD kMono[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// Replaces out with the table for 1, 4 or 8 bits. Deeper formats have no table and leave it empty.
void DefaultTable(int bpp, std::vector<RGBQUAD> &out) {
  out.clear();
  if (bpp == 1) out.assign(kMono, kMono + 2);
  else if (bpp == 4) out.assign(kVga, kVga + 16);
  else if (bpp == 8) {
    // the static colours at both ends, a 6x6x6 cube and a grey ramp between
    PALETTEENTRY sys[256];
    for (int i = 0; i < 10; i++) sys[i] = kStaticColors[i];
    for (int i = 0; i < 10; i++) sys[246 + i] = kStaticColors[10 + i];
    // The cube takes 6 * 6 * 6 = 216 entries, 10 to 225, with levels 51 apart from 0 to 255.
    int k = 10;
    for (int r = 0; r < 6; r++)
      for (int g = 0; g < 6; g++)
        for (int b = 0; b < 6; b++) sys[k++] = {(BYTE)(r * 51), (BYTE)(g * 51), (BYTE)(b * 51), 0};
    // The ramp fills 226 to 245 up to the upper static colours. It runs from 0 to 19 * 255 / 20 =
    // 242, so it stops short of white.
    for (; k < 246; k++) {
      BYTE v = (BYTE)((k - 226) * 255 / 20);
      sys[k] = {v, v, v, 0};
    }
    // PALETTEENTRY stores red first and RGBQUAD blue first, hence the change of order by field
    // name.
    for (int i = 0; i < 256; i++) out.push_back({sys[i].peBlue, sys[i].peGreen, sys[i].peRed, 0});
  }
}

// Returns null for sizes outside 1 to 65535, an unknown depth, more than 2 GB of pixels or a
// failed allocation. The pixels start zeroed, and the object belongs to the caller, who may hand
// it to Register for a handle.
Bitmap *NewBitmap(int w, int h, int bpp, bool topDown, const RGBQUAD *colors, int ncolors) {
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  // Computed in size_t, since stride times height can pass the range of an int before the limit
  // below is tested.
  size_t stride = (size_t)StrideOf(w, bpp);
  size_t total = stride * (size_t)h;
  if (total > ((size_t)1 << 31)) return nullptr;
  BYTE *mem = (BYTE *)std::calloc(total ? total : 1, 1);
  if (!mem) return nullptr;
  auto *b = new Bitmap;
  b->width = w;
  b->height = h;
  b->bpp = bpp;
  b->stride = (int)stride;
  b->topDown = topDown;
  b->bits = mem;
  if (bpp <= 8) {
    int maxc = 1 << bpp;
    // Colours beyond what the depth can index are dropped. A shorter table stays short, so readers
    // must go by its real size and not by 1 << bpp.
    if (colors && ncolors > 0) b->colors.assign(colors, colors + std::min(ncolors, maxc));
    else DefaultTable(bpp, b->colors);
  } else if (bpp == 16) {
    // 5 bits each for red, green and blue, the layout of a 16-bit DIB that names no masks. Callers
    // with other masks overwrite these afterwards.
    b->masks[0] = 0x7C00; b->masks[1] = 0x03E0; b->masks[2] = 0x001F;
  } else {
    b->masks[0] = 0xFF0000; b->masks[1] = 0x00FF00; b->masks[2] = 0x0000FF;
  }
  return b;
}

// Returns the raw pixel value: a table index up to 8 bits, packed colour bits above. Coordinates
// are not checked, so callers must clip first.
uint32_t GetPix(const Bitmap &b, int x, int y) {
  const BYTE *r = b.Row(y);
  switch (b.bpp) {
    // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, shifted right by 5.
    case 1: return (r[x >> 3] >> (7 - (x & 7))) & 1;
    // Even columns sit in the high half of the byte, odd ones in the low half.
    case 4: return (x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4);
    case 8: return r[x];
    case 16: return r[2 * x] | (r[2 * x + 1] << 8);
    case 24: return r[3 * x] | (r[3 * x + 1] << 8) | ((uint32_t)r[3 * x + 2] << 16);
    default: {
      uint32_t v;
      std::memcpy(&v, r + 4 * x, 4);
      return v;
    }
  }
}

// The counterpart of GetPix, also without bounds checks. Bits of v beyond the pixel size are
// dropped, and below 8 bits the neighbours sharing the byte are kept.
void SetPix(Bitmap &b, int x, int y, uint32_t v) {
  BYTE *r = b.Row(y);
  switch (b.bpp) {
    case 1: {
      BYTE m = (BYTE)(0x80 >> (x & 7));
      if (v & 1) r[x >> 3] |= m;
      else r[x >> 3] &= (BYTE)~m;
      break;
    }
    case 4:
      if (x & 1) r[x >> 1] = (BYTE)((r[x >> 1] & 0xF0) | (v & 15));
      else r[x >> 1] = (BYTE)((r[x >> 1] & 0x0F) | ((v & 15) << 4));
      break;
    case 8: r[x] = (BYTE)v; break;
    case 16: r[2 * x] = (BYTE)v; r[2 * x + 1] = (BYTE)(v >> 8); break;
    case 24: r[3 * x] = (BYTE)v; r[3 * x + 1] = (BYTE)(v >> 8); r[3 * x + 2] = (BYTE)(v >> 16); break;
    default: std::memcpy(r + 4 * x, &v, 4); break;
  }
}

// The bits of a pixel value that carry colour. BlitBitmap applies it to results, because an
// inverting raster operation would otherwise set the unused top byte of a 32-bit pixel.
uint32_t PixMask(const Bitmap &b) {
  switch (b.bpp) {
    case 1: return 1;
    case 4: return 15;
    case 8: return 255;
    case 16: return b.masks[0] | b.masks[1] | b.masks[2];
    // The & binds tighter than the ?:, so this tests whether the masks touch the low 24 bits. If
    // they do, their union is the answer, otherwise plain 0xFFFFFF.
    default: return 0xFFFFFF & (b.masks[0] | b.masks[1] | b.masks[2]) ? (b.masks[0] | b.masks[1] | b.masks[2]) : 0xFFFFFF;
  }
}

static uint64_t g_sysPalVersion = 1;
static PALETTEENTRY g_sysPal[256];
static bool g_sysPalInit = false;
void SysPalTouched() { g_sysPalVersion++; }
// Gives out the shared array itself, filled on first use. It takes no lock, so callers should hold
// GdiLock while they use the pointer.
PALETTEENTRY *SysPalData() {
  if (!g_sysPalInit) {
    // the static colours at both ends, black between until a palette is realized
    for (int i = 0; i < 256; i++) g_sysPal[i] = {0, 0, 0, 0};
    for (int i = 0; i < 10; i++) g_sysPal[i] = kStaticColors[i];
    for (int i = 0; i < 10; i++) g_sysPal[246 + i] = kStaticColors[10 + i];
    g_sysPalInit = true;
  }
  return g_sysPal;
}
// Copies under the lock, so the caller gets one consistent state. The mutex is recursive, so a
// thread already holding it may call this.
void SystemPalette(PALETTEENTRY out[256]) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  std::memcpy(out, SysPalData(), sizeof(PALETTEENTRY) * 256);
}

// The pointer leads into b.colors and is good only until that vector changes. The count can be
// below 1 << bpp and is 0 with a null pointer above 8 bits.
const RGBQUAD *ColorTable(const Bitmap &b, int *count) {
  if (b.bpp > 8) {
    *count = 0;
    return nullptr;
  }
  // Such a bitmap follows the system palette, so its stored table is rebuilt on each call. This
  // writes to a bitmap passed as const, and colours put into the table by other means are lost
  // here.
  if (b.sysPalette) {
    auto &mb = const_cast<Bitmap &>(b);
    PALETTEENTRY *sp = SysPalData();
    mb.colors.resize(256);
    for (int i = 0; i < 256; i++) mb.colors[i] = {sp[i].peBlue, sp[i].peGreen, sp[i].peRed, 0};
  }
  *count = (int)b.colors.size();
  return b.colors.data();
}

// Smallest squared distance over red, green and blue. On a tie the lowest index wins, and an empty
// table gives 0, so callers must check the count before using the result as an index.
int NearestIndex(const RGBQUAD *tab, int n, COLORREF c) {
  int r = GetRValue(c), g = GetGValue(c), bl = GetBValue(c);
  int best = 0, bestd = 0x7FFFFFFF;
  for (int i = 0; i < n; i++) {
    int dr = tab[i].rgbRed - r, dg = tab[i].rgbGreen - g, db = tab[i].rgbBlue - bl;
    int d = dr * dr + dg * dg + db * db;
    if (d < bestd) {
      bestd = d;
      best = i;
      // Nothing can beat an exact match, so the search ends.
      if (!d) break;
    }
  }
  return best;
}

static int MaskShift(DWORD m) {
  int s = 0;
  // Without this test the loop below would never end for a zero mask.
  if (!m) return 0;
  while (!(m & 1)) {
    m >>= 1;
    s++;
  }
  return s;
}
// Length of the run of ones from the lowest set bit: 0x03E0 gives 5. Counting stops at the first
// gap.
static int MaskBits(DWORD m) {
  m >>= MaskShift(m);
  int n = 0;
  while (m & 1) {
    m >>= 1;
    n++;
  }
  return n;
}
// Fits an 8-bit channel into a mask by dropping its low bits, or by shifting it up when the field
// is wider than 8: 255 into 0x03E0 is 31, placed at bit 5, so 0x03E0.
static uint32_t Pack(DWORD mask, int v8) {
  if (!mask) return 0;
  int bits = MaskBits(mask);
  uint32_t v = bits >= 8 ? (uint32_t)v8 << (bits - 8) : (uint32_t)v8 >> (8 - bits);
  return (v << MaskShift(mask)) & mask;
}
// The reverse of Pack, scaled so that a full field gives 255. A missing mask reads as 0.
static int Unpack(DWORD mask, uint32_t px) {
  if (!mask) return 0;
  int bits = MaskBits(mask);
  uint32_t v = (px & mask) >> MaskShift(mask);
  if (bits >= 8) return (int)(v >> (bits - 8));
  // replicate the high bits into the low ones: 5 bits 31 -> 255
  uint32_t out = 0;
  int have = 0;
  while (have < 8) {
    // A 5-bit 16 is written twice, 16 * 32 + 16 = 528 in 10 bits, and the top 8 of those are 132.
    // A nonzero mask has at least one bit, so the loop ends.
    out = (out << bits) | v;
    have += bits;
  }
  return (int)(out >> (have - 8));
}

// Turns a colour into a raw pixel of b: the nearest table entry up to 8 bits, otherwise bits
// placed by the masks. The top byte of the COLORREF is dropped first.
uint32_t RgbToPix(const Bitmap &b, COLORREF c) {
  c &= 0xFFFFFF;
  if (b.bpp <= 8) {
    int n = 0;
    const RGBQUAD *t = ColorTable(b, &n);
    return n ? (uint32_t)NearestIndex(t, n, c) : 0;
  }
  // The common layout skips the mask arithmetic. A COLORREF keeps red in the low byte and these
  // pixels keep it in the third, so 0x0000FF becomes 0xFF0000.
  if (b.bpp == 24 || (b.bpp == 32 && b.masks[0] == 0xFF0000 && b.masks[1] == 0xFF00 && b.masks[2] == 0xFF))
    return ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
  return Pack(b.masks[0], GetRValue(c)) | Pack(b.masks[1], GetGValue(c)) | Pack(b.masks[2], GetBValue(c));
}

// The reverse of RgbToPix. An index beyond a short colour table reads as black.
COLORREF PixToRgb(const Bitmap &b, uint32_t v) {
  if (b.bpp <= 8) {
    int n = 0;
    const RGBQUAD *t = ColorTable(b, &n);
    if (v >= (uint32_t)n) return 0;
    return RGB(t[v].rgbRed, t[v].rgbGreen, t[v].rgbBlue);
  }
  if (b.bpp == 24 || (b.bpp == 32 && b.masks[0] == 0xFF0000 && b.masks[1] == 0xFF00 && b.masks[2] == 0xFF))
    return RGB((v >> 16) & 255, (v >> 8) & 255, v & 255);
  return RGB(Unpack(b.masks[0], v), Unpack(b.masks[1], v), Unpack(b.masks[2], v));
}

// Wraps a caller's DIB as a Bitmap without copying its pixels, so bits must outlive the view. bits
// may be null when just the format is wanted, as in CreateDIBSection. Headers it cannot handle
// give null. The const is cast away because GetDIBits writes its output through such a view.
std::unique_ptr<Bitmap> DibView(const BITMAPINFO *bmi, UINT usage, const void *bits, HDC hdc) {
  if (!bmi) return nullptr;
  DWORD hsize = bmi->bmiHeader.biSize;
  int w, h, bpp;
  DWORD comp = BI_RGB, clrUsed = 0;
  const BYTE *after;
  // The old core header has 16-bit sizes, no compression field and 3-byte colours, so it takes its
  // own branches here and at the colour table.
  bool core = hsize == sizeof(BITMAPCOREHEADER);
  if (core) {
    auto *c = (const BITMAPCOREHEADER *)bmi;
    w = c->bcWidth;
    h = c->bcHeight;
    bpp = c->bcBitCount;
    after = (const BYTE *)bmi + hsize;
  } else if (hsize >= sizeof(BITMAPINFOHEADER) && hsize <= 124) {
    w = bmi->bmiHeader.biWidth;
    h = bmi->bmiHeader.biHeight;
    bpp = bmi->bmiHeader.biBitCount;
    comp = bmi->bmiHeader.biCompression;
    clrUsed = bmi->bmiHeader.biClrUsed;
    after = (const BYTE *)bmi + hsize;
  } else {
    return nullptr;
  }
  bool topDown = h < 0;
  // This value has no positive counterpart in an int, so it must be refused before the sign is
  // turned.
  if (h == INT32_MIN) return nullptr;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  // Plain pixels, or explicit masks at 16 and 32 bits, are accepted. Run-length coded data is
  // refused, since the rest of the code addresses pixels by stride.
  if (comp != BI_RGB && !(comp == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->width = w;
  b->height = h;
  b->bpp = bpp;
  b->stride = StrideOf(w, bpp);
  b->topDown = topDown;
  b->ownsBits = false;
  b->bits = (BYTE *)bits;
  b->compression = comp;
  if (bpp <= 8) {
    // Zero or a count too large for the depth means a full table. An 8-bit DIB with biClrUsed 16
    // has 16 entries, and its higher pixel values then read as black.
    int n = clrUsed && clrUsed < (DWORD)(1 << bpp) ? (int)clrUsed : 1 << bpp;
    if (core) n = 1 << bpp;
    b->colors.resize(n);
    // Here the table holds 16-bit indices into the palette selected in hdc, or into the default
    // palette when there is none. Indices past its end take entry 0.
    if (usage == DIB_PAL_COLORS) {
      Palette *pal = nullptr;
      if (DC *dc = GetDC(hdc)) pal = LookupAs<Palette>(dc->st.palette, OBJ_PAL);
      if (!pal) pal = LookupAs<Palette>(Stock(DEFAULT_PALETTE), OBJ_PAL);
      const WORD *idx = (const WORD *)after;
      for (int i = 0; i < n; i++) {
        const PALETTEENTRY &e = pal->entries[idx[i] < pal->entries.size() ? idx[i] : 0];
        b->colors[i] = {e.peBlue, e.peGreen, e.peRed, 0};
      }
    } else if (core) {
      const RGBTRIPLE *t = (const RGBTRIPLE *)after;
      for (int i = 0; i < n; i++) b->colors[i] = {t[i].rgbtBlue, t[i].rgbtGreen, t[i].rgbtRed, 0};
    } else {
      std::memcpy(b->colors.data(), after, sizeof(RGBQUAD) * n);
    }
  } else if (comp == BI_BITFIELDS) {
    // Headers of 52 bytes or more contain the masks at offset 40. With a plain 40-byte header they
    // follow it, in the place of a colour table.
    const DWORD *m = hsize >= 52 ? (const DWORD *)((const BYTE *)bmi + 40) : (const DWORD *)after;
    b->masks[0] = m[0];
    b->masks[1] = m[1];
    b->masks[2] = m[2];
  } else if (bpp == 16) {
    b->masks[0] = 0x7C00; b->masks[1] = 0x03E0; b->masks[2] = 0x001F;
  } else {
    b->masks[0] = 0xFF0000; b->masks[1] = 0xFF00; b->masks[2] = 0xFF;
  }
  return b;
}

// ---- block transfers ----------------------------------------------------------------------

bool RopUsesSource(DWORD rop) {
  BYTE r = (BYTE)(rop >> 16);
  // Byte 2 of the code is a truth table indexed by pattern, source and destination bits (4, 2, 1).
  // The source matters if entries differing only in its bit differ: 0xCC compares 0x33 with 0, so
  // yes; 0xF0 compares 0x30 with 0x30, so no.
  return ((r >> 2) & 0x33) != (r & 0x33);
}
bool RopUsesPattern(DWORD rop) {
  BYTE r = (BYTE)(rop >> 16);
  // The same test for the pattern, which selects the upper or lower four entries: 0xF0 compares 15
  // with 0, 0xCC compares 12 with 12.
  return ((r >> 4) & 0x0F) != (r & 0x0F);
}

// Converts pixels of a source bitmap into pixel values of the destination.
struct Converter {
  // MakeConverter picks the mode once per transfer, so the cost per pixel stays low. src and dst
  // are plain pointers, and both bitmaps must live as long as the converter.
  enum Mode { SAME, TABLE, MONO_DST, GENERIC, B24_32 } mode = SAME;
  const Bitmap *src = nullptr;
  const Bitmap *dst = nullptr;
  std::vector<uint32_t> table;
  COLORREF bk = 0;
  // Remembers results for table destinations, where each new value costs a search of the whole
  // table. It is mutable because the call operator is const, and one converter must therefore not
  // be shared between threads.
  mutable std::unordered_map<uint32_t, uint32_t> cache;
  uint32_t operator()(uint32_t v) const {
    switch (mode) {
      case SAME: return v;
      case B24_32: return v & 0xFFFFFF;
      case TABLE: return v < table.size() ? table[v] : 0;
      case MONO_DST: return PixToRgb(*src, v) == bk ? 1u : 0u;
      default: {
        if (dst->bpp > 8) return RgbToPix(*dst, PixToRgb(*src, v));
        auto it = cache.find(v);
        if (it != cache.end()) return it->second;
        uint32_t r = RgbToPix(*dst, PixToRgb(*src, v));
        // Stops growing here, so an image with very many colours cannot use unlimited memory.
        // Later values are just computed again.
        if (cache.size() < 65536) cache[v] = r;
        return r;
      }
    }
  }
};

// Compares all four bytes of each entry, and the counts. A false difference costs speed, as the
// pixels then go through a table instead of being copied.
static bool SameTables(const Bitmap &a, const Bitmap &b) {
  int na = 0, nb = 0;
  const RGBQUAD *ta = ColorTable(a, &na), *tb = ColorTable(b, &nb);
  return na == nb && (na == 0 || std::memcmp(ta, tb, sizeof(RGBQUAD) * na) == 0);
}

// The order of the tests matters: identical formats come first, so mono to mono with equal tables
// is a plain copy and ignores the DC colours. Null DCs switch off the monochrome rules, and the
// colour tables decide, as GetDIBits and SetDIBits want.
static Converter MakeConverter(const Bitmap &src, const Bitmap &dst, DC *srcDc, DC *dstDc) {
  Converter c;
  c.src = &src;
  c.dst = &dst;
  if (src.bpp == dst.bpp && (src.bpp > 8 ? std::memcmp(src.masks, dst.masks, sizeof src.masks) == 0 : SameTables(src, dst))) {
    c.mode = Converter::SAME;
    return c;
  }
  if (src.bpp == 24 && dst.bpp == 32 && dst.masks[0] == 0xFF0000 && dst.masks[1] == 0xFF00 && dst.masks[2] == 0xFF) {
    c.mode = Converter::B24_32;
    return c;
  }
  if (src.bpp == 1 && !src.isDib && dstDc) {
    // a monochrome bitmap takes the destination's text colour for 0 and background for 1
    c.mode = Converter::TABLE;
    // Entry 0 is the text colour and entry 1 the background, each already in destination format,
    // so the pixel value is the index.
    c.table = {RgbToPix(dst, ResolveColor(dstDc, dstDc->st.textColor)), RgbToPix(dst, ResolveColor(dstDc, dstDc->st.bkColor))};
    return c;
  }
  if (dst.bpp == 1 && src.bpp != 1 && srcDc) {
    // colour to monochrome: the source's background colour becomes 1, all else 0
    c.mode = Converter::MONO_DST;
    c.bk = ResolveColor(srcDc, srcDc->st.bkColor) & 0xFFFFFF;
    // With a source table the comparison with the background can be done once per entry, not once
    // per pixel. Values past the table's end become 0.
    if (src.bpp <= 8) {
      c.mode = Converter::TABLE;
      int n = 0;
      const RGBQUAD *t = ColorTable(src, &n);
      for (int i = 0; i < (1 << src.bpp); i++)
        c.table.push_back(i < n && RGB(t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue) == c.bk ? 1u : 0u);
    }
    return c;
  }
  // At most 256 source values exist, so each is converted up front and pixels need just a lookup.
  if (src.bpp <= 8) {
    c.mode = Converter::TABLE;
    int n = 0;
    const RGBQUAD *t = ColorTable(src, &n);
    for (int i = 0; i < (1 << src.bpp); i++)
      c.table.push_back(i < n ? RgbToPix(dst, RGB(t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue)) : 0);
    return c;
  }
  // What remains are direct colour sources in another format, such as 32 to 16 bits.
  c.mode = Converter::GENERIC;
  return c;
}

// 24-bit pixels to 32-bit ones with the unused byte 0. The result is the same on every
// processor; where byte shuffles exist they do it four pixels at a time.
static void Expand24To32Plain(const BYTE *__restrict sp, BYTE *__restrict dp, int n) {
  // Neither pointer may overlap the other, as __restrict promises the compiler.
  int i = 0;
  for (; i + 4 <= n; i += 4, sp += 12, dp += 16) {
    uint32_t a, b, c;
    std::memcpy(&a, sp, 4);
    std::memcpy(&b, sp + 4, 4);
    std::memcpy(&c, sp + 8, 4);
    // Twelve bytes are four pixels in three words. The second pixel has its first byte at the top
    // of a and the other two at the bottom of b, the third spans b and c, and the fourth is c
    // without its low byte.
    uint32_t o[4] = {a & 0xFFFFFF, ((a >> 24) | (b << 8)) & 0xFFFFFF, ((b >> 16) | (c << 16)) & 0xFFFFFF, c >> 8};
    std::memcpy(dp, o, 16);
  }
  // The last 0 to 3 pixels are read three bytes at a time, so nothing past the row is touched.
  for (; i < n; i++, sp += 3, dp += 4) {
    uint32_t v = sp[0] | (sp[1] << 8) | ((uint32_t)sp[2] << 16);
    std::memcpy(dp, &v, 4);
  }
}

#if defined(__x86_64__)
#include <immintrin.h>
__attribute__((target("ssse3"))) static void Expand24To32Shuffle(const BYTE *sp, BYTE *dp, int n) {
  // An index of -1 makes the shuffle write a zero byte, which becomes the unused fourth byte of
  // each pixel.
  const __m128i mask = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  // each step reads 16 bytes of which it uses 12: stop while 6 pixels remain
  for (; i + 6 <= n; i += 4, sp += 12, dp += 16)
    _mm_storeu_si128((__m128i *)dp, _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)sp), mask));
  // The pointers have moved along with i, so just the remaining count is passed.
  Expand24To32Plain(sp, dp, n - i);
}
#endif

#if defined(__x86_64__)
// Eight pixels a step: the two halves of 24 bytes go to the two 128-bit lanes, then the
// same shuffle as above in each lane.
__attribute__((target("avx2"))) static void Expand24To32Avx2(const BYTE *sp, BYTE *dp, int n) {
  // The byte shuffle cannot cross lanes, so words 0 to 2 (pixels 0 to 3) go to the lower lane and
  // 3 to 5 to the upper. The fourth word of each lane is filler that the mask does not use.
  const __m256i halves = _mm256_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0);
  const __m256i mask = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                        -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int i = 0;
  // each step reads 32 bytes of which it uses 24: stop while 11 pixels remain
  for (; i + 11 <= n; i += 8, sp += 24, dp += 32) {
    __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256((const __m256i *)sp), halves);
    _mm256_storeu_si256((__m256i *)dp, _mm256_shuffle_epi8(v, mask));
  }
  // Up to 10 pixels are left, and the narrower versions take them in turn.
  Expand24To32Shuffle(sp, dp, n - i);
}
#endif

static void Expand24To32(const BYTE *sp, BYTE *dp, int n) {
#if defined(__x86_64__)
  // The processor is asked once, on the first call, and the widest version it supports is used
  // from then on.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (avx2) return Expand24To32Avx2(sp, dp, n);
  if (shuffle) return Expand24To32Shuffle(sp, dp, n);
#endif
  Expand24To32Plain(sp, dp, n);
}

// Straight copies of whole-byte pixels (same format, or 24 into 32 bits) without stretching
// or mirroring: source pixel (x + ox, y + oy) goes to (x, y) of the destination rectangle
// within the clip. Rows go in the destination's memory order, and rows that lie end to
// end in both bitmaps go in one copy.
static void CopyRows(Bitmap *db, const Bitmap *src, bool expand, const Rgn &clip, int dx, int dy, int dw, int dh,
                     int ox, int oy) {
  // Pixel offsets are taken in whole bytes, so the caller must have checked that the destination
  // has at least 8 bits. When expanding, a source pixel is 3 bytes wide.
  const size_t B = (size_t)db->bpp / 8, SB = expand ? 3 : B;
  for (const RECT &cr : clip.rects) {
    // the part of the clip rectangle that is in the destination and has source pixels
    int x0 = std::max({(int)cr.left, dx, -ox}), x1 = std::min({(int)cr.right, dx + dw, src->width - ox});
    int y0 = std::max({(int)cr.top, dy, -oy}), y1 = std::min({(int)cr.bottom, dy + dh, src->height - oy});
    if (x0 >= x1 || y0 >= y1) continue;
    const size_t n = (size_t)(x1 - x0);
    // One copy is possible if the span covers the full width of both bitmaps and their strides and
    // row order agree. Then row after row is contiguous in both.
    if (!expand && x0 == 0 && n == (size_t)db->width && x0 + ox == 0 && n == (size_t)src->width &&
        db->stride == src->stride && db->topDown == src->topDown && n * B == (size_t)db->stride) {
      // whole rows without padding, laid out alike: one block
      const int top = db->topDown ? y0 : y1 - 1;
      // In a bottom-up bitmap the lowest row, y1 - 1, has the lowest address, so the block starts
      // there. In a top-down one it starts at y0.
      std::memcpy(db->Row(top), src->Row(top + oy), (size_t)(y1 - y0) * db->stride);
      continue;
    }
    const bool up = !db->topDown;  // bottom-up bitmaps: the last row first in memory
    for (int i = 0; i < y1 - y0; i++) {
      const int y = up ? y1 - 1 - i : y0 + i;
      BYTE *d = db->Row(y) + (size_t)x0 * B;
      const BYTE *sp = src->Row(y + oy) + (size_t)(x0 + ox) * SB;
      if (expand) Expand24To32(sp, d, (int)n);
      else std::memcpy(d, sp, n * B);
    }
  }
}

// Copies the rectangle of a source bitmap (top-based rows) to a destination rectangle of
// a DC (bitmap coordinates), stretching by nearest neighbour, with a ternary raster
// operation, clipped to the DC. Negative extents mirror.
bool BlitBitmap(DC *dst, int dx, int dy, int dw, int dh, const Bitmap *src, DC *srcDc, int sx, int sy, int sw,
                int sh, DWORD rop) {
  // Signs and mirroring are settled first, then a source in the same bitmap is snapshotted, then
  // the converter and column map are built, and last the clip rectangles are filled by the fastest
  // loop that fits.
  Bitmap *db = dst->Peek();
  // Without a bitmap there is nothing to draw on. Display and information DCs still report
  // success.
  if (!db) return dst->kind == DC_DISPLAY || dst->kind == DC_INFO;
  // The rectangle is put in order and clamped in 64 bits, because this comes before the range
  // check and dx + dw could overflow an int.
  dst->Drew(RECT{(LONG)std::clamp<int64_t>(std::min<int64_t>(dx, (int64_t)dx + dw), INT32_MIN, INT32_MAX),
                 (LONG)std::clamp<int64_t>(std::min<int64_t>(dy, (int64_t)dy + dh), INT32_MIN, INT32_MAX),
                 (LONG)std::clamp<int64_t>(std::max<int64_t>(dx, (int64_t)dx + dw), INT32_MIN, INT32_MAX),
                 (LONG)std::clamp<int64_t>(std::max<int64_t>(dy, (int64_t)dy + dh), INT32_MIN, INT32_MAX)});
  BYTE r3 = (BYTE)(rop >> 16);
  bool useSrc = RopUsesSource(rop);
  if (useSrc && !src) return false;
  // Two negative extents cancel out. This must be read before the signs are removed below.
  bool mirrorX = (dw < 0) != (sw < 0);
  bool mirrorY = (dh < 0) != (sh < 0);
  // extents beyond what any bitmap can hold are refused rather than overflowing
  const int kMax = 1 << 28;
  // Within these limits a sum such as dx + dw stays at or below 2^29, so the int arithmetic below
  // holds.
  if (dw < -kMax || dw > kMax || dh < -kMax || dh > kMax || sw < -kMax || sw > kMax || sh < -kMax || sh > kMax ||
      dx < -kMax || dx > kMax || dy < -kMax || dy > kMax || sx < -kMax || sx > kMax || sy < -kMax || sy > kMax)
    return false;
  // Moves the origin to the other edge: dx = 20 with dw = -10 becomes 10 with 10, covering columns
  // 10 to 19.
  if (dw < 0) { dx += dw; dw = -dw; }
  if (dh < 0) { dy += dh; dh = -dh; }
  if (sw < 0) { sx += sw; sw = -sw; }
  if (sh < 0) { sy += sh; sh = -sh; }
  if (dw == 0 || dh == 0) return true;
  if (useSrc && (sw == 0 || sh == 0)) return true;
  Paint pat;
  // The brush is looked up only if the operation depends on it.
  if (RopUsesPattern(rop)) {
    auto *br = LookupAs<Brush>(dst->st.brush, OBJ_BRUSH);
    pat = BrushPaint(dst, br);
  }
  // a copy within one bitmap reads from a snapshot of the source rectangle
  std::unique_ptr<Bitmap> snap;
  // Without the snapshot an overlapping move would read pixels it had already overwritten. Only
  // the part inside the bitmap is taken, and if that is empty nothing is drawn.
  if (useSrc && src == db) {
    int x0 = std::max(0, sx), y0 = std::max(0, sy);
    int x1 = std::min(src->width, sx + sw), y1 = std::min(src->height, sy + sh);
    if (x0 >= x1 || y0 >= y1) return true;
    int n = 0;
    const RGBQUAD *t = ColorTable(*src, &n);
    snap.reset(NewBitmap(x1 - x0, y1 - y0, src->bpp, true, t, n));
    if (!snap) return false;
    // With the masks, table and isDib carried over, MakeConverter judges the snapshot as it would
    // the original.
    std::memcpy(snap->masks, src->masks, sizeof snap->masks);
    snap->isDib = src->isDib;
    if (src->bpp >= 8) {
      const size_t B = (size_t)src->bpp / 8;
      for (int y = y0; y < y1; y++) std::memcpy(snap->Row(y - y0), src->Row(y) + (size_t)x0 * B, (size_t)(x1 - x0) * B);
    } else {
      // Below 8 bits x0 may fall inside a byte, so these go pixel by pixel.
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) SetPix(*snap, x - x0, y - y0, GetPix(*src, x, y));
    }
    src = snap.get();
    // Source coordinates now count from the snapshot's corner. Where the source began left of or
    // above the bitmap they stay negative, and the loops skip those pixels.
    sx -= x0;
    sy -= y0;
  }
  Converter conv;
  // Must follow the snapshot, since the converter keeps the address of src.
  if (useSrc) conv = MakeConverter(*src, *db, srcDc, dst);
  bool stretch = useSrc && (sw != dw || sh != dh);
  uint32_t mask = PixMask(*db);
  const Rgn &clip = dst->Clip();
  // source columns of the destination columns that can be visible
  int vx0 = std::max<int>(dx, clip.box.left), vx1 = std::min<int>(dx + dw, clip.box.right);
  if (vx0 >= vx1) return true;
  std::vector<int> xmap;
  if (useSrc) {
    xmap.resize(vx1 - vx0);
    for (int x = vx0; x < vx1; x++) {
      int i = x - dx;
      int k = mirrorX ? dw - 1 - i : i;
      // Nearest neighbour, rounding down: 2 source columns over 4 give 0, 0, 1, 1, mirrored 1, 1,
      // 0, 0, while 4 over 2 give 0, 2. The product needs 64 bits.
      xmap[x - vx0] = sx + (stretch ? (int)((int64_t)k * sw / dw) : k);
    }
  }
  // Unscaled, unmirrored copies need no work per pixel, so they leave here and skip the loops
  // below.
  if (useSrc && r3 == 0xCC && !stretch && !mirrorX && !mirrorY && db->bpp >= 8 &&
      (conv.mode == Converter::SAME || conv.mode == Converter::B24_32)) {
    CopyRows(db, src, conv.mode == Converter::B24_32, clip, dx, dy, dw, dh, sx - dx, sy - dy);
    return true;
  }
  for (const RECT &cr : clip.rects) {
    int y0 = std::max<int>(cr.top, dy), y1 = std::min<int>(cr.bottom, dy + dh);
    int x0 = std::max<int>(cr.left, dx), x1 = std::min<int>(cr.right, dx + dw);
    if (y0 >= y1 || x0 >= x1) continue;
    for (int y = y0; y < y1; y++) {
      int srow = 0;
      if (useSrc) {
        int k = mirrorY ? dh - 1 - (y - dy) : y - dy;
        srow = sy + (stretch ? (int)((int64_t)k * sh / dh) : k);
        // Rows outside the source leave the destination as it was, and so do columns outside it
        // further down.
        if (srow < 0 || srow >= src->height) continue;
      }
      // fast paths: straight copies
      if (useSrc && r3 == 0xCC && !stretch && !mirrorX &&
          (conv.mode == Converter::SAME || conv.mode == Converter::B24_32) && db->bpp >= 8) {
        // Copies flipped only from top to bottom arrive here, since unflipped ones have returned.
        // Each row is still one straight run.
        int a = x0, bnd = x1;
        int sa = xmap[a - vx0];
        // Cuts the run to the source: sa = -5 moves the start 5 columns right. If nothing is left,
        // the row is skipped.
        if (sa < 0) { a += -sa; sa = 0; }
        if (sa + (bnd - a) > src->width) bnd = a + (src->width - sa);
        if (a >= bnd) continue;
        const BYTE *s = src->Row(srow);
        BYTE *d = db->Row(y);
        if (conv.mode == Converter::SAME) {
          int bpp = db->bpp / 8;
          std::memcpy(d + (size_t)a * bpp, s + (size_t)sa * bpp, (size_t)(bnd - a) * bpp);
        } else {
          Expand24To32(s + (size_t)sa * 3, d + (size_t)a * 4, bnd - a);
        }
        continue;
      }
      if (useSrc && r3 == 0xCC && (conv.mode == Converter::SAME || conv.mode == Converter::B24_32) && db->bpp >= 8) {
        // stretched or mirrored copies of whole-byte pixels
        const BYTE *srow8 = src->Row(srow);
        BYTE *drow8 = db->Row(y);
        int B = db->bpp / 8;
        for (int x = x0; x < x1; x++) {
          int sxp = xmap[x - vx0];
          if (sxp < 0 || sxp >= src->width) continue;
          if (conv.mode == Converter::SAME) {
            std::memcpy(drow8 + (size_t)x * B, srow8 + (size_t)sxp * B, B);
          } else {
            const BYTE *q = srow8 + (size_t)sxp * 3;
            uint32_t v = q[0] | (q[1] << 8) | ((uint32_t)q[2] << 16);
            std::memcpy(drow8 + (size_t)x * 4, &v, 4);
          }
        }
        continue;
      }
      // The general path: any depth, conversion and raster operation, one pixel at a time.
      for (int x = x0; x < x1; x++) {
        uint32_t s = 0;
        if (useSrc) {
          int sxp = xmap[x - vx0];
          if (sxp < 0 || sxp >= src->width) continue;
          s = conv(GetPix(*src, sxp, srow));
        }
        uint32_t p = 0;
        if (pat.kind != Paint::NONE) {
          bool vis = true;
          p = pat.At(x, y, &vis);
        }
        // The four codes named here do not depend on the destination, so its pixel is not read for
        // them.
        uint32_t d = r3 == 0xCC || r3 == 0xF0 || r3 == 0x00 || r3 == 0xFF ? 0 : GetPix(*db, x, y);
        uint32_t v;
        switch (r3) {
          case 0xCC: v = s; break;
          case 0xF0: v = p; break;
          default: v = Rop3Apply(r3, p, s, d); break;
        }
        SetPix(*db, x, y, v & mask);
      }
    }
  }
  return true;
}

}  // namespace lvgdi

using namespace lvgdi;

extern "C" {

// DibView with null bits checks the header and reads its colours and masks, and NewBitmap then
// allocates matching memory. *bits is cleared first, so it is null after a failure. The pointer
// handed out belongs to the bitmap and must not be freed by the caller.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO *bmi, UINT usage, void **bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  auto view = DibView(bmi, usage, nullptr, hdc);
  if (!view) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int n = 0;
  const RGBQUAD *tab = ColorTable(*view, &n);
  Bitmap *b = NewBitmap(view->width, view->height, view->bpp, view->topDown, tab, n);
  if (!b) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->isDib = true;
  b->compression = view->compression;
  // Replaces the default masks from NewBitmap with those of the header.
  std::memcpy(b->masks, view->masks, sizeof b->masks);
  if (bits) *bits = b->bits;
  return (HBITMAP)Register(b);
}

HBITMAP CreateBitmap(int cx, int cy, UINT planes, UINT bpp, const void *bits) {
  if (planes != 1 || cx < 0 || cy < 0) return nullptr;
  // A zero extent gives a 1 by 1 monochrome bitmap, whatever depth was asked for.
  if (cx == 0 || cy == 0) {
    cx = cy = 1;
    bpp = 1;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bitmap *b = NewBitmap(cx, cy, (int)bpp, true, nullptr, 0);
  if (!b) return nullptr;
  HBITMAP h = (HBITMAP)Register(b);
  // The input rows are word aligned, unlike the stored ones: 9 mono pixels take 2 bytes here
  // against a stride of 4. SetBitmapBits steps over the difference.
  if (bits) SetBitmapBits(h, (DWORD)(((cx * (int)bpp + 15) / 16) * 2 * cy), bits);
  return h;
}

HBITMAP CreateBitmapIndirect(const BITMAP *bm) {
  if (!bm) return nullptr;
  // bmWidthBytes is not consulted, so bmBits must hold packed, word-aligned rows.
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// Device-dependent bitmaps keep rows top-down and word aligned, as GetBitmapBits shows them.
LONG GetBitmapBits(HBITMAP hbm, LONG size, LPVOID bits) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
  if (!b || size < 0) return 0;
  int wb = ((b->width * b->bpp + 15) / 16) * 2;
  LONG total = wb * b->height;
  // A null buffer asks for the size needed.
  if (!bits) return total;
  if (b->source) FetchSource(b, RECT{0, 0, b->width, b->height});
  LONG n = std::min(size, total);
  // n may end inside a row: with 2-byte rows and a size of 5 the copies are 2, 2 and 1 bytes.
  for (LONG off = 0, y = 0; off < n; off += wb, y++)
    std::memcpy((BYTE *)bits + off, b->Row(y), std::min<LONG>(wb, n - off) > b->stride ? b->stride : std::min<LONG>(wb, n - off));
  return n;
}

LONG SetBitmapBits(HBITMAP hbm, DWORD size, const void *bits) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
  if (!b || !bits) return 0;
  if (b->source) FetchSource(b, RECT{0, 0, b->width, b->height});  // what is written stays
  LONG wb = ((b->width * b->bpp + 15) / 16) * 2;
  // Input beyond the bitmap is ignored, and a short buffer changes just the rows and bytes it
  // covers.
  LONG total = std::min<LONG>((LONG)std::min<DWORD>(size, 0x7FFFFFFF), wb * b->height);
  for (LONG off = 0, y = 0; off < total; off += wb, y++)
    std::memcpy(b->Row(y), (const BYTE *)bits + off, std::min<LONG>(std::min<LONG>(wb, total - off), b->stride));
  return total;
}

int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
  // Core headers are not accepted, because the fields written below lie beyond their 12 bytes.
  if (!b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER &h = bmi->bmiHeader;
  // A zero bit count is a query: it describes the bitmap and touches neither the colour table nor
  // the pixels.
  if (h.biBitCount == 0) {
    // fill in the header only
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    h.biBitCount = (WORD)b->bpp;
    h.biCompression = b->bpp == 16 || b->bpp == 32 ? (b->compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB) : BI_RGB;
    h.biSizeImage = (DWORD)StrideOf(b->width, b->bpp) * (DWORD)b->height;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return b->height;
  }
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  if (h.biWidth == 0 && h.biHeight == 0) {
    h.biWidth = b->width;
    h.biHeight = b->height;
  }
  h.biPlanes = 1;
  if (h.biCompression != BI_BITFIELDS) h.biCompression = BI_RGB;
  h.biSizeImage = (DWORD)StrideOf(b->width, bpp) * (DWORD)b->height;
  // the colour table: the bitmap's own when the depths agree, else a default one
  if (bpp <= 8 && usage == DIB_RGB_COLORS) {
    std::vector<RGBQUAD> tab;
    if (b->bpp == bpp) {
      int n = 0;
      const RGBQUAD *t = ColorTable(*b, &n);
      tab.assign(t, t + n);
    } else {
      DefaultTable(bpp, tab);
    }
    // The full table is written whatever biClrUsed said, so the caller needs room for it: 256
    // entries or 1024 bytes at 8 bits. Missing entries are black.
    tab.resize((size_t)1 << bpp);
    std::memcpy(bmi->bmiColors, tab.data(), sizeof(RGBQUAD) * tab.size());
    h.biClrUsed = 0;
  }
  // These masks go into the caller's structure, and DibView reads them from there to lay out the
  // pixels.
  if (h.biCompression == BI_BITFIELDS) {
    DWORD *m = (DWORD *)bmi->bmiColors;
    if (bpp == 16) { m[0] = 0xF800; m[1] = 0x07E0; m[2] = 0x001F; }
    else { m[0] = 0xFF0000; m[1] = 0xFF00; m[2] = 0xFF; }
  }
  // A null buffer ends the call with header and colours filled in and no pixels.
  if (!bits) return b->height;
  auto view = DibView(bmi, DIB_RGB_COLORS, bits, hdc);
  if (!view) return 0;
  if (view->width != b->width) return 0;
  // scan lines count from the bottom for bottom-up requests
  if (start >= (UINT)b->height) return 0;
  UINT n = std::min<UINT>(lines, (UINT)b->height - start);
  // The view's height is the size the header claims for the buffer, so this keeps the writes
  // inside it.
  n = std::min<UINT>(n, (UINT)view->height);
  if (b->source && n) {
    // The rows the loop will read, counted from the top: height 100, start 10 and 20 lines
    // bottom-up are rows 70 to 89.
    LONG first = view->topDown ? (LONG)start : b->height - (LONG)(start + n);
    FetchSource(b, RECT{0, first, b->width, first + (LONG)n});
  }
  Converter conv = MakeConverter(*b, *view, nullptr, nullptr);
  for (UINT i = 0; i < n; i++) {
    int sRowTop, dRowTop;
    if (view->topDown) {
      sRowTop = (int)(start + i);
      dRowTop = (int)i;
    } else {
      // The first scan line asked for goes to the view's bottom row, the start of the buffer in a
      // bottom-up DIB. With height 100 and start 10 it is read from row 89.
      sRowTop = b->height - 1 - (int)(start + i);
      dRowTop = view->height - 1 - (int)i;
    }
    for (int x = 0; x < b->width; x++) SetPix(*view, x, dRowTop, conv(GetPix(*b, x, sRowTop)));
  }
  return (int)n;
}

int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  auto *b = LookupAs<Bitmap>(hbm, OBJ_BITMAP);
  if (!b || !bits) return 0;
  auto view = DibView(bmi, usage, bits, hdc);
  if (!view) return 0;
  if (b->source) FetchSource(b, RECT{0, 0, b->width, b->height});  // what is written stays
  Converter conv = MakeConverter(*view, *b, nullptr, nullptr);
  if (start >= (UINT)b->height) return 0;
  UINT n = std::min<UINT>(lines, (UINT)b->height - start);
  n = std::min<UINT>(n, (UINT)view->height);
  // The narrower of the two widths counts. Columns further right keep their old pixels.
  int w = std::min(view->width, b->width);
  for (UINT i = 0; i < n; i++) {
    int sRowTop, dRowTop;
    if (view->topDown) {
      sRowTop = (int)i;
      dRowTop = (int)(start + i);
    } else {
      // The buffer begins with scan line start, not 0: for a 20-row view and start 10 in a bitmap
      // of height 100, row 19 goes to row 89.
      sRowTop = view->height - 1 - (int)i;
      dRowTop = b->height - 1 - (int)(start + i);
    }
    for (int x = 0; x < w; x++) SetPix(*b, x, dRowTop, conv(GetPix(*view, x, sRowTop)));
  }
  return (int)n;
}

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER *hdr, DWORD init, const void *bits, const BITMAPINFO *bmi,
                       UINT usage) {
  if (!hdr) return nullptr;
  // A negative height just marks top-down order. The new bitmap needs its size, and the row order
  // of the bits comes from bmi.
  int w = hdr->biWidth, h = hdr->biHeight < 0 ? -hdr->biHeight : hdr->biHeight;
  HBITMAP hbm;
  // One bit gives a monochrome bitmap, while other depths are not kept: the bitmap takes the
  // format of hdc, and SetDIBits converts into it.
  if (hdr->biBitCount == 1) hbm = CreateBitmap(w, h, 1, 1, nullptr);
  else hbm = CreateCompatibleBitmap(hdc, w, h);
  if (!hbm) return nullptr;
  if ((init & CBM_INIT) && bits && bmi) SetDIBits(hdc, hbm, 0, (UINT)h, bits, bmi, usage);
  return hbm;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !bits || w > 65535 || h > 65535) return 0;
  auto view = DibView(bmi, usage, bits, hdc);
  if (!view) return 0;
  int fullH = view->height;
  // The view is then cut to this many rows, since the buffer holds one band of the DIB and not the
  // whole image.
  if (lines > (UINT)fullH) lines = (UINT)fullH;
  if (lines == 0) return 0;
  // the bits hold scan lines startScan .. startScan + lines - 1 (counted from the bottom
  // for a bottom-up DIB, from the top for a top-down one)
  view->height = (int)lines;
  // The band's top row is 0. For 20 lines from scan 40 of a 100-row bottom-up DIB drawn whole, sy
  // = 20 - (0 - 40 + 100) = -40. Destination rows 0 to 39 then find no source, and row 40 gets the
  // band's top row, scan 59.
  int sy;
  if (view->topDown) sy = ySrc - (int)startScan;
  else sy = (int)lines - (ySrc - (int)startScan + (int)h);
  BlitBitmap(dc, dc->X(xDest), dc->Y(yDest), (int)w, (int)h, view.get(), nullptr, xSrc, sy, (int)w, (int)h, SRCCOPY);
  return (int)lines;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void *bits, const BITMAPINFO *bmi, UINT usage, DWORD rop) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc) return 0;
  std::unique_ptr<Bitmap> view;
  // An operation without a source ignores bits and bmi, which may then be null.
  if (RopUsesSource(rop)) {
    if (!bits) return 0;
    view = DibView(bmi, usage, bits, hdc);
    if (!view) return 0;
  }
  int sy = ySrc;
  // ySrc counts from the bottom here and BlitBitmap from the top: with height 100, ySrc 10 and
  // hSrc 20 the top row is 70.
  if (view && !view->topDown) sy = view->height - (ySrc + hSrc);
  if (!BlitBitmap(dc, dc->X(xDest), dc->Y(yDest), wDest, hDest, view.get(), nullptr, xSrc, sy, wSrc, hSrc, rop))
    return 0;
  return hSrc < 0 ? -hSrc : hSrc;
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD *colors) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !colors) return 0;
  Bitmap *b = dc->Peek();
  if (!b || b->bpp > 8 || !b->isDib) return 0;
  int n = 0;
  const RGBQUAD *t = ColorTable(*b, &n);
  UINT k = 0;
  // Stops at the end of the table, so the result can be less than count, and is 0 if start lies
  // past it.
  for (; k < count && start + k < (UINT)n; k++) colors[k] = t[start + k];
  return k;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD *colors) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  if (!dc || !colors) return 0;
  Bitmap *b = dc->Target();
  // A bitmap that follows the system palette is refused, because ColorTable would overwrite the
  // new entries on its next call.
  if (!b || b->bpp > 8 || !b->isDib || b->sysPalette) return 0;
  UINT k = 0;
  // Entries are replaced in place. The table does not grow, even if the depth would allow more
  // colours.
  for (; k < count && start + k < b->colors.size(); k++) b->colors[start + k] = colors[k];
  return k;
}


BOOL StretchBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int xs, int ys, int cxs, int cys, DWORD rop) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dst = GetDC(hdst);
  if (!dst) return FALSE;
  DC *src = nullptr;
  Bitmap *sb = nullptr;
  // Only an operation that reads the source needs a valid hsrc.
  if (RopUsesSource(rop)) {
    src = GetDC(hsrc);
    if (!src) return FALSE;
    sb = src->Peek();  // read only
    if (!sb) return FALSE;
  }
  int sx = src ? src->X(xs) : 0, sy = src ? src->Y(ys) : 0;
  // BlitBitmap does not fetch, so the source area must be brought in before it runs. Extents may
  // be negative or huge at this point, hence the ordering and clamping in 64 bits.
  if (sb && sb->source) {
    auto lo = [](int64_t a, int64_t b) { return (LONG)std::clamp<int64_t>(std::min(a, b), INT32_MIN, INT32_MAX); };
    auto hi = [](int64_t a, int64_t b) { return (LONG)std::clamp<int64_t>(std::max(a, b), INT32_MIN, INT32_MAX); };
    FetchSource(sb, RECT{lo(sx, (int64_t)sx + cxs), lo(sy, (int64_t)sy + cys), hi(sx, (int64_t)sx + cxs),
                         hi(sy, (int64_t)sy + cys)});
  }
  return BlitBitmap(dst, dst->X(x), dst->Y(y), cx, cy, sb, src, sx, sy, cxs, cys, rop) ? TRUE : FALSE;
}

BOOL BitBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int xs, int ys, DWORD rop) {
  // Equal extents on both sides mean no stretching, and as their signs agree, no mirroring either.
  return StretchBlt(hdst, x, y, cx, cy, hsrc, xs, ys, cx, cy, rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop) {
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  DC *dc = GetDC(hdc);
  // There is no source DC here, so operations that need one fail. The zero source extents passed
  // below are then never looked at.
  if (!dc || RopUsesSource(rop)) return FALSE;
  return BlitBitmap(dc, dc->X(x), dc->Y(y), cx, cy, nullptr, nullptr, 0, 0, 0, 0, rop) ? TRUE : FALSE;
}

}  // extern "C"
