// Row converters: one row of any pixel type into 8-bit index, 8-bit grey or 24-bit colour.
// Tight loops over one row, no allocation; written so that the compiler can vectorise the
// byte-aligned ones.
#include "rastercore.h"

#include <cstdint>
#include <cstring>

// The loops are compiled twice, for AVX2 and for the baseline, and the loader picks the
// one the processor runs. Clang before 16 gives exported clones' resolvers a ".ifunc" name
// that nothing links against, so clang builds (the fuzz targets) keep the baseline.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !(defined(__clang__) && __clang_major__ < 16)
#define LV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LV_VECTOR_CLONES
#endif

namespace {

inline unsigned GreyOf(unsigned r, unsigned g, unsigned b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

// Eight 1-bit pixels of one byte spread to eight bytes of 0 / on.
struct BitSpread {
  BYTE bytes[256][8];
  explicit BitSpread(BYTE on) {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k) bytes[v][k] = (v & (0x80 >> k)) ? on : 0;
  }
};

const BitSpread kBitsToIndex(1);
const BitSpread kBitsToGrey(255);

// 1-bit pixels to one byte each: single bits up to a byte boundary, then whole bytes.
inline void SpreadBits(const BYTE *src, int first, int count, BYTE *out, const BitSpread &table) {
  src += first / 8;
  int bit = first % 8;
  int i = 0;
  if (bit) {
    for (; i < count && bit < 8; ++i, ++bit) out[i] = table.bytes[*src][bit];
    ++src;
  }
  for (; i + 8 <= count; i += 8) std::memcpy(out + i, table.bytes[*src++], 8);
  for (int k = 0; i < count; ++i, ++k) out[i] = table.bytes[*src][k];
}

inline BYTE GreyOf(const PALETTEENTRY &e) { return static_cast<BYTE>(GreyOf(e.peRed, e.peGreen, e.peBlue)); }

}  // namespace

extern "C" {

void WA_Conv_1_To_8(const BYTE *src, int first, int count, BYTE *out) {
  SpreadBits(src, first, count, out, kBitsToIndex);
}

LV_VECTOR_CLONES void WA_Conv_4_To_8(const BYTE *src, int first, int count, BYTE *out) {
  src += first / 2;
  int i = 0;
  if (first % 2 && count > 0) out[i++] = static_cast<BYTE>(*src++ & 0x0F);
  const int pairs = (count - i) / 2;
  for (int k = 0; k < pairs; ++k) {
    out[i + 2 * k] = static_cast<BYTE>(src[k] >> 4);
    out[i + 2 * k + 1] = static_cast<BYTE>(src[k] & 0x0F);
  }
  i += 2 * pairs;
  if (i < count) out[i] = static_cast<BYTE>(src[pairs] >> 4);
}

void WA_Conv_1_To_Gray(const BYTE *src, int first, int count, BYTE *out) {
  SpreadBits(src, first, count, out, kBitsToGrey);
}

void WA_Conv_4_To_Gray(const BYTE *src, int first, int count, BYTE *out, const PALETTEENTRY *palette) {
  BYTE grey[16];
  for (int i = 0; i < 16; ++i) grey[i] = GreyOf(palette[i]);
  WA_Conv_4_To_8(src, first, count, out);
  for (int i = 0; i < count; ++i) out[i] = grey[out[i]];
}

LV_VECTOR_CLONES void WA_Conv_8_To_Gray(const BYTE *src, int, int count, BYTE *out, const PALETTEENTRY *palette) {
  if (count < 256) {
    for (int i = 0; i < count; ++i) out[i] = GreyOf(palette[src[i]]);
    return;
  }
  std::uint32_t grey[256];  // 32-bit entries let the vectoriser gather them
  for (int i = 0; i < 256; ++i) grey[i] = GreyOf(palette[i]);
  for (int i = 0; i < count; ++i) out[i] = static_cast<BYTE>(grey[src[i]]);
}

// The grey formula in 16-bit steps, exact for every colour: with
// 299 R + 587 G + 114 B + 500 = 8 (37 R + 73 G + 14 B + 62) + (3 R + 3 G + 2 B + 4),
// the sum divided by 8 fits 16 bits, and a 16-bit quotient by 125 is (y x 33555) >> 22.
LV_VECTOR_CLONES void WA_Conv_RGB_To_Gray(const BYTE *src, int, int count, BYTE *out) {
  for (int i = 0; i < count; ++i) {
    unsigned b = src[3 * i], g = src[3 * i + 1], r = src[3 * i + 2];
    std::uint16_t high = static_cast<std::uint16_t>(37 * r + 73 * g + 14 * b + 62);
    std::uint16_t low = static_cast<std::uint16_t>(3 * r + 3 * g + 2 * b + 4);
    std::uint16_t eighth = static_cast<std::uint16_t>(high + (low >> 3));
    std::uint16_t scaled = static_cast<std::uint16_t>((static_cast<std::uint32_t>(eighth) * 33555u) >> 16);
    out[i] = static_cast<BYTE>(scaled >> 6);
  }
}

LV_VECTOR_CLONES void WA_Conv_16Gray_To_Gray(const BYTE *src, int, int count, BYTE *out) {
  for (int i = 0; i < count; ++i) out[i] = src[2 * i + 1];
}

LV_VECTOR_CLONES void WA_Conv_48RGB_To_Gray(const BYTE *src, int, int count, BYTE *out) {
  for (int i = 0; i < count; ++i) {
    const BYTE *p = src + 6 * i;
    unsigned b = p[0] | (p[1] << 8), g = p[2] | (p[3] << 8), r = p[4] | (p[5] << 8);
    out[i] = static_cast<BYTE>(GreyOf(r, g, b) / 256);
  }
}

LV_VECTOR_CLONES void WA_Conv_1_To_RGB(const BYTE *src, int first, int count, BYTE *out) {
  BYTE grey[256];
  for (int done = 0; done < count; done += 256) {
    int n = count - done < 256 ? count - done : 256;
    SpreadBits(src, first + done, n, grey, kBitsToGrey);
    BYTE *o = out + 3 * static_cast<std::size_t>(done);
    for (int i = 0; i < n; ++i) o[3 * i] = o[3 * i + 1] = o[3 * i + 2] = grey[i];
  }
}

void WA_Conv_4_To_RGB(const BYTE *src, int first, int count, BYTE *out, const PALETTEENTRY *palette) {
  src += first / 2;
  bool high = (first % 2) == 0;
  for (int i = 0; i < count; ++i) {
    const PALETTEENTRY &e = palette[high ? (*src >> 4) : (*src & 0x0F)];
    if (!high) ++src;
    high = !high;
    out[3 * i] = e.peBlue;
    out[3 * i + 1] = e.peGreen;
    out[3 * i + 2] = e.peRed;
  }
}

LV_VECTOR_CLONES void WA_Conv_8_To_RGB(const BYTE *src, int, int count, BYTE *out, const PALETTEENTRY *palette) {
  if (count < 64) {
    for (int i = 0; i < count; ++i) {
      const PALETTEENTRY &e = palette[src[i]];
      out[3 * i] = e.peBlue;
      out[3 * i + 1] = e.peGreen;
      out[3 * i + 2] = e.peRed;
    }
    return;
  }
  // Each pixel stores four bytes (blue, green, red and a byte the next pixel overwrites);
  // the last pixel stores its three.
  std::uint32_t bgr[256];
  for (int i = 0; i < 256; ++i)
    bgr[i] = palette[i].peBlue | (palette[i].peGreen << 8) | (static_cast<std::uint32_t>(palette[i].peRed) << 16);
  for (int i = 0; i < count - 1; ++i) std::memcpy(out + 3 * static_cast<std::size_t>(i), &bgr[src[i]], 4);
  std::uint32_t last = bgr[src[count - 1]];
  BYTE *o = out + 3 * static_cast<std::size_t>(count - 1);
  o[0] = static_cast<BYTE>(last), o[1] = static_cast<BYTE>(last >> 8), o[2] = static_cast<BYTE>(last >> 16);
}

LV_VECTOR_CLONES void WA_Conv_Gray_To_RGB(const BYTE *src, int, int count, BYTE *out) {
  for (int i = 0; i < count; ++i) {
    BYTE v = src[i];
    out[3 * i] = v;
    out[3 * i + 1] = v;
    out[3 * i + 2] = v;
  }
}

LV_VECTOR_CLONES void WA_Conv_16Gray_To_RGB(const BYTE *src, int, int count, BYTE *out) {
  for (int i = 0; i < count; ++i) {
    BYTE v = src[2 * i + 1];
    out[3 * i] = v;
    out[3 * i + 1] = v;
    out[3 * i + 2] = v;
  }
}

LV_VECTOR_CLONES void WA_Conv_48RGB_To_RGB(const BYTE *src, int, int count, BYTE *out) {
  for (int i = 0; i < count; ++i) {
    out[3 * i] = src[6 * i + 1];
    out[3 * i + 1] = src[6 * i + 3];
    out[3 * i + 2] = src[6 * i + 5];
  }
}

}  // extern "C"
