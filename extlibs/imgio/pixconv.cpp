/*
 * Converts single image rows between a converter's record layout and the work area's row format,
 * in both directions. For reading, PlanRead picks a work-area type and ConvertReadRow then turns
 * each row into it under that plan. For writing, WriteLayouts lists the usable layouts,
 * FillWritePalette prepares the palette planes, and ConvertWriteRow turns each row. Both row
 * converters try plain copies and red-blue exchanges first, then fall back to a per-pixel loop
 * that goes through 16-bit samples. No state is kept between calls, so the record, plan and type
 * passed in must agree with each other.
 */
#include "pixconv.h"
#include "swaprb.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imgio {

// The type numbers are labels, not depths: type 16 takes 24 bits a pixel and type 32 takes 16.
int WaBits(int type) {
  switch (type) {
    case 1: return 1;
    case 2: return 4;
    case 4: return 8;
    case 8: return 8;
    case 16: return 24;
    case 32: return 16;
    case 64: return 48;
  }
  return 0;
}

namespace {

int SamplesOf(WORD colorType) {
  switch (colorType) {
    case CONV_RGB: return 3;
    case CONV_GREY_ALPHA: return 2;
    case CONV_RGB_ALPHA: return 4;
  }
  return 1;
}

// Bits of one sample of the record's layout.
int SampleBits(const ConvImageRecord& r) {
  // Alpha is not counted in bitsPerPixel, so 24 means 8-bit samples for RGB and for RGB with alpha
  // alike. For grey with alpha, 16 means two samples of 16 bits.
  int colour = (r.colorType == CONV_RGB || r.colorType == CONV_RGB_ALPHA) ? 3 : 1;
  return r.bitsPerPixel / colour;
}

// The leftmost pixel sits in the highest bits. With 2 bits, pixel 5 is in byte 1, shifted right by
// 6 - 2 * 1 = 4.
inline int SubSample(const BYTE* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
  }
  return row[x];
}

// For 1 and 4 bits only the pixel's own bits change and its neighbours in the byte are kept, so
// unused bits at the end of a row keep what the buffer held. At 1 bit, any value but 0 sets the
// bit.
inline void PutSub(BYTE* row, int x, int bits, int v) {
  switch (bits) {
    case 1: {
      BYTE m = BYTE(0x80 >> (x & 7));
      row[x >> 3] = BYTE(v ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
      break;
    }
    case 4:
      row[x >> 1] = BYTE((x & 1) ? ((row[x >> 1] & 0xF0) | (v & 15)) : ((row[x >> 1] & 0x0F) | (v << 4)));
      break;
    default: row[x] = BYTE(v);
  }
}

inline void Put16(BYTE* p, int v) { p[0] = BYTE(v); p[1] = BYTE(v >> 8); }
inline int Get16(const BYTE* p) { return p[0] | p[1] << 8; }

// Sample c (colour order R, G, B, then alpha; grey first) of pixel x, scaled to 16 bits.
inline int Fetch(const ConvImageRecord& r, int sbits, int spp, const BYTE* row, int x, int c) {
  // Only the three colours change places; alpha, sample 3, keeps its position in either order.
  if (r.bgrOrder && c < 3 && spp >= 3) c = 2 - c;
  if (sbits < 8) {
    int v = SubSample(row, x, sbits);
    // Spreads the range so that the largest value becomes 65535: with 2 bits, 1 gives 21845 and 3
    // gives 65535. Layouts this shallow have one sample a pixel, so c plays no part.
    return v * 65535 / ((1 << sbits) - 1);
  }
  const int bps = sbits / 8;
  // With one plane the samples of a pixel lie side by side; otherwise sample c is in its own plane
  // row, c * bytesPerRow further on.
  const BYTE* p = r.planes == 1 ? row + (int64_t(x) * spp + c) * bps : row + int64_t(c) * r.bytesPerRow + int64_t(x) * bps;
  // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and a later shift
  // right by 8 gives back the same byte.
  return bps == 2 ? Get16(p) : p[0] * 257;
}

// When each entry equals its own index in all three planes, the indexes are already grey levels
// and the rows can be taken as type 8 unchanged.
bool IsGreyRamp(const BYTE* pal) {
  for (int i = 0; i < 256; ++i)
    if (pal[i] != i || pal[256 + i] != i || pal[512 + i] != i) return false;
  return true;
}


}  // namespace

bool PlanRead(const ConvImageRecord& rec, const BYTE* pal, ReadPlan& plan) {
  plan = ReadPlan{};
  const int bits = rec.bitsPerPixel;
  switch (rec.colorType) {
    case CONV_PALETTE: {
      // Only the order black, then white becomes type 1; a 1-bit palette with other colours goes
      // to type 2, which carries its own.
      if (bits == 1 && pal[0] == 0 && pal[256] == 0 && pal[512] == 0 && pal[1] == 255 && pal[257] == 255 &&
          pal[513] == 255) {
        plan.type = 1;
      } else if (bits == 1 || bits == 2 || bits == 4) {
        plan.type = 2;
      } else if (bits == 8) {
        plan.type = IsGreyRamp(pal) ? 8 : 4;
      } else {
        return false;
      }
      if (plan.type != 8) {
        // A 2-bit image gets 16 entries, of which 1 << 2 = 4 are filled; the other 12 stay zero
        // from the reset above.
        plan.paletteCount = plan.type == 1 ? 2 : plan.type == 2 ? 16 : 256;
        const int used = 1 << bits;
        for (int i = 0; i < plan.paletteCount && i < used; ++i)
          plan.palette[i] = PALETTEENTRY{pal[i], pal[256 + i], pal[512 + i], 0};
      }
      return true;
    }
    case CONV_GREY:
      // Entry 0 is already black from the reset, so only white is set.
      if (bits == 1) plan.type = 1, plan.paletteCount = 2, plan.palette[1] = PALETTEENTRY{255, 255, 255, 0};
      else if (bits == 2 || bits == 4 || bits == 8) plan.type = 8;
      else if (bits == 16) plan.type = 32;
      else return false;
      return true;
    case CONV_GREY_ALPHA:
      if (bits != 8 && bits != 16) return false;
      plan.type = bits == 8 ? 8 : 32;
      plan.alpha = true;
      return true;
    case CONV_RGB:
    case CONV_RGB_ALPHA:
      if (bits != 24 && bits != 48) return false;
      plan.type = bits == 24 ? 16 : 64;
      plan.alpha = rec.colorType == CONV_RGB_ALPHA;
      return true;
  }
  return false;
}

int64_t ReadRowCopyBytes(const ConvImageRecord& rec, const ReadPlan& plan) {
  if (rec.planes != 1 || plan.alpha) return 0;
  const int sbits = SampleBits(rec);
  // A 2-bit palette row is left out because its indexes must be widened to 4 bits. The size covers
  // the pixels without row padding: 10 pixels of type 2 are 40 bits, so 5 bytes.
  if ((rec.colorType == CONV_PALETTE &&
       (plan.type == 4 || plan.type == 8 || (plan.type == 1 && sbits == 1) || (plan.type == 2 && sbits == 4))) ||
      (rec.colorType == CONV_GREY && sbits == 8) || (rec.colorType == CONV_RGB && sbits == 8 && rec.bgrOrder))
    return (int64_t(rec.width) * WaBits(plan.type) + 7) / 8;
  return 0;
}

void ConvertReadRow(const ConvImageRecord& rec, const ReadPlan& plan, const BYTE* src, BYTE* dst, BYTE* alpha) {
  const int w = rec.width;
  const int sbits = SampleBits(rec);
  const int spp = SamplesOf(rec.colorType);
  // the common layouts without per-sample work
  if (const int64_t n = ReadRowCopyBytes(rec, plan)) {
    memcpy(dst, src, size_t(n));
    return;
  }
  if (rec.planes == 1 && !plan.alpha && rec.colorType == CONV_RGB && sbits == 8) {
    SwapRedBlue(src, dst, w);
    return;
  }
  if (rec.planes >= 3 && sbits == 8 && plan.type == 16) {
    const int64_t bpr = rec.bytesPerRow;
    for (int x = 0; x < w; ++x, dst += 3) {
      dst[0] = src[2 * bpr + x];
      dst[1] = src[bpr + x];
      dst[2] = src[x];
      // The alpha pointer alone decides whether a fourth plane is read, so it must be null for a
      // record of three planes.
      if (alpha) alpha[x] = src[3 * bpr + x];
    }
    return;
  }
  for (int x = 0; x < w; ++x) {
    switch (plan.type) {
      case 1: case 2: case 4:
        // Reads at the record's depth and writes at the work area's, which turns 2-bit indexes
        // into 4-bit ones.
        PutSub(dst, x, WaBits(plan.type), SubSample(src, x, sbits));
        break;
      case 8:
        // Palette bytes reach type 8 only when the palette is a grey ramp, so the index is the
        // level. A 2-bit grey of 2 becomes 43690, then 170.
        dst[x] = rec.colorType == CONV_PALETTE ? src[x] : BYTE(Fetch(rec, sbits, spp, src, x, 0) >> 8);
        break;
      case 32:
        Put16(dst + 2 * x, Fetch(rec, sbits, spp, src, x, 0));
        break;
      case 16:
        // Work-area pixels are stored blue, green, red, so red (c = 0) lands at offset 2.
        for (int c = 0; c < 3; ++c) dst[3 * x + 2 - c] = BYTE(Fetch(rec, sbits, spp, src, x, c) >> 8);
        break;
      case 64:
        for (int c = 0; c < 3; ++c) Put16(dst + 6 * x + 2 * (2 - c), Fetch(rec, sbits, spp, src, x, c));
        break;
    }
    if (plan.alpha && alpha) {
      // Alpha is the last sample of the pixel: 1 after grey, 3 after RGB.
      int a = Fetch(rec, sbits, spp, src, x, spp - 1);
      if (Wa16(plan.type)) Put16(alpha + 2 * x, a);
      else alpha[x] = BYTE(a >> 8);
    }
  }
}

std::vector<WriteLayout> WriteLayouts(int type, bool alpha, DWORD mask) {
  const WriteLayout BW1{CONV_PALETTE, 1}, PAL4{CONV_PALETTE, 4}, PAL8{CONV_PALETTE, 8}, GREY8{CONV_GREY, 8},
      GREY16{CONV_GREY, 16}, RGB24{CONV_RGB, 24}, RGB48{CONV_RGB, 48}, GA8{CONV_GREY_ALPHA, 8},
      GA16{CONV_GREY_ALPHA, 16}, RGBA24{CONV_RGB_ALPHA, 24}, RGBA48{CONV_RGB_ALPHA, 48};
  std::vector<WriteLayout> want;
  // Layouts with alpha go in first and the opaque ones follow, so a converter without alpha
  // layouts still gets an answer, at the cost of the transparency.
  if (alpha) {
    switch (type) {
      case 1: case 2: case 4: case 16: want = {RGBA24}; break;
      case 8: want = {GA8, RGBA24}; break;
      case 32: want = {GA16, GA8, RGBA48, RGBA24}; break;
      case 64: want = {RGBA48, RGBA24}; break;
    }
  }
  switch (type) {
    case 1: want.insert(want.end(), {BW1, PAL4, PAL8, GREY8, RGB24}); break;
    case 2: want.insert(want.end(), {PAL4, PAL8, RGB24}); break;
    case 4: want.insert(want.end(), {PAL8, RGB24}); break;
    case 8: want.insert(want.end(), {GREY8, PAL8, RGB24}); break;
    case 16: want.insert(want.end(), {RGB24}); break;
    case 32: want.insert(want.end(), {GREY16, GREY8, PAL8, RGB48, RGB24}); break;
    case 64: want.insert(want.end(), {RGB48, RGB24}); break;
  }
  auto bit = [](const WriteLayout& l) -> DWORD {
    switch (l.colorType) {
      case CONV_PALETTE: return l.bits == 1 ? CONV_FMT_BW1 : l.bits == 4 ? CONV_FMT_PAL4 : CONV_FMT_PAL8;
      case CONV_GREY: return l.bits == 8 ? CONV_FMT_GREY8 : CONV_FMT_GREY16;
      case CONV_RGB: return l.bits == 24 ? CONV_FMT_RGB24 : CONV_FMT_RGB48;
      case CONV_GREY_ALPHA: return l.bits == 8 ? CONV_FMT_GREYA8 : CONV_FMT_GREYA16;
      case CONV_RGB_ALPHA: return l.bits == 24 ? CONV_FMT_RGBA24 : CONV_FMT_RGBA48;
    }
    return 0;
  };
  // Filtering keeps the order of preference. Type 32 without alpha, with a mask of PAL8 and RGB24,
  // yields those two in that order; an unknown type or a mask without a match yields an empty
  // list.
  std::vector<WriteLayout> out;
  for (const WriteLayout& l : want)
    if (mask & bit(l)) out.push_back(l);
  return out;
}

void FillWritePalette(int type, const PALETTEENTRY* pal, const WriteLayout& layout, BYTE* p) {
  memset(p, 0, 768);
  if (layout.colorType != CONV_PALETTE) return;
  if (type == 1 || type == 2 || type == 4) {
    // Reads 2, 16 or 256 entries for types 1, 2 and 4, so pal must hold at least that many.
    const int n = 1 << WaBits(type);
    for (int i = 0; i < n; ++i) {
      p[i] = pal[i].peRed;
      p[256 + i] = pal[i].peGreen;
      p[512 + i] = pal[i].peBlue;
    }
  } else {
    // Grey types have no palette of their own; ConvertWriteRow writes their levels as indexes, and
    // this ramp makes each index show its own level.
    for (int i = 0; i < 256; ++i) p[i] = p[256 + i] = p[512 + i] = BYTE(i);
  }
}

int64_t WriteRowCopyBytes(int type, const ConvImageRecord& rec) {
  if (rec.planes != 1) return 0;
  // Type 4 may be copied only into a palette layout, since its bytes are indexes; type 8 bytes
  // serve as grey levels and as ramp indexes.
  if ((type == 16 && rec.colorType == CONV_RGB && SampleBits(rec) == 8 && rec.bgrOrder) ||
      ((type == 4 || type == 8) && rec.bitsPerPixel == 8 &&
       (rec.colorType == CONV_PALETTE || (type == 8 && rec.colorType == CONV_GREY))))
    return int64_t(rec.width) * (type == 16 ? 3 : 1);
  return 0;
}

// Counts only the two leading paths of ConvertWriteRow. Packed rows give 0 because PutSub leaves
// the spare bits of the last byte alone.
int64_t WriteRowFillBytes(int type, const ConvImageRecord& rec) {
  if (const int64_t n = WriteRowCopyBytes(type, rec)) return n;
  if (rec.planes == 1 && type == 16 && rec.colorType == CONV_RGB && SampleBits(rec) == 8) return int64_t(rec.width) * 3;
  return 0;
}

void ConvertWriteRow(int type, const PALETTEENTRY* pal, const ConvImageRecord& rec, const BYTE* src,
                     const BYTE* alpha, BYTE* dst) {
  const int w = rec.width;
  const int spp = SamplesOf(rec.colorType);
  const int sbits = SampleBits(rec);
  // common layouts first
  if (const int64_t n = WriteRowCopyBytes(type, rec)) {
    memcpy(dst, src, size_t(n));
    return;
  }
  if (rec.planes == 1 && type == 16 && rec.colorType == CONV_RGB && sbits == 8) {
    SwapRedBlue(src, dst, w);
    return;
  }
  if (rec.planes >= 3 && type == 16 && sbits == 8) {
    const int64_t bpr = rec.bytesPerRow;
    for (int x = 0; x < w; ++x, src += 3) {
      dst[x] = src[2];
      dst[bpr + x] = src[1];
      dst[2 * bpr + x] = src[0];
      // A fourth plane without a transparency row is filled as fully opaque.
      if (rec.planes == 4) dst[3 * bpr + x] = alpha ? alpha[x] : 255;
    }
    return;
  }
  for (int x = 0; x < w; ++x) {
    // the work-area pixel: index (paletted types) and colour at 16 bits
    int index = 0, r, g, b, a = 65535;
    switch (type) {
      case 1: case 2: case 4: {
        index = SubSample(src, x, WaBits(type));
        r = pal[index].peRed * 257;
        g = pal[index].peGreen * 257;
        b = pal[index].peBlue * 257;
        break;
      }
      case 8: index = src[x]; r = g = b = src[x] * 257; break;
      // The high byte serves as the index when 16-bit grey is written to an 8-bit palette layout.
      case 32: r = g = b = Get16(src + 2 * x); index = r >> 8; break;
      case 64: b = Get16(src + 6 * x); g = Get16(src + 6 * x + 2); r = Get16(src + 6 * x + 4); break;
      default: b = src[3 * x] * 257; g = src[3 * x + 1] * 257; r = src[3 * x + 2] * 257; break;
    }
    if (alpha) a = Wa16(type) ? Get16(alpha + 2 * x) : alpha[x] * 257;
    if (rec.colorType == CONV_PALETTE) {
      PutSub(dst, x, rec.bitsPerPixel, index);
      continue;
    }
    int s[4];
    if (rec.colorType == CONV_GREY || rec.colorType == CONV_GREY_ALPHA) {
      // The weights add up to 1000 and 500 rounds, so white stays 65535, while pure red gives
      // 19595, which is 76 at 8 bits. Grey types skip the sum as their level is already known.
      s[0] = (type == 8 || type == 32) ? r : (299 * r + 587 * g + 114 * b + 500) / 1000;
      s[1] = a;
    } else {
      s[0] = r;
      s[1] = g;
      s[2] = b;
      s[3] = a;
    }
    for (int c = 0; c < spp; ++c) {
      // The sample keeps its number c and only its place in the pixel changes, so alpha stays
      // last.
      int cc = (rec.bgrOrder && c < 3 && spp >= 3) ? 2 - c : c;
      int v = s[c];
      if (sbits == 16) {
        BYTE* p = rec.planes == 1 ? dst + (int64_t(x) * spp + cc) * 2 : dst + int64_t(cc) * rec.bytesPerRow + 2 * x;
        Put16(p, v);
      } else {
        BYTE* p = rec.planes == 1 ? dst + int64_t(x) * spp + cc : dst + int64_t(cc) * rec.bytesPerRow + x;
        *p = BYTE(v >> 8);
      }
    }
  }
}

}  // namespace imgio
