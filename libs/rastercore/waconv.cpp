// Row converters: one row of any pixel type into 8-bit index, 8-bit grey or 24-bit colour.
// Tight loops over one row, no allocation; written so that the compiler can vectorise the
// byte-aligned ones.
#include "rastercore.h"

// The loops are compiled twice, for AVX2 and for the baseline, and the loader picks the
// one the processor runs.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define LV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LV_VECTOR_CLONES
#endif

namespace {

inline unsigned GreyOf(unsigned r, unsigned g, unsigned b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

inline BYTE GreyOf(const PALETTEENTRY &e) { return static_cast<BYTE>(GreyOf(e.peRed, e.peGreen, e.peBlue)); }

}  // namespace

extern "C" {

LV_VECTOR_CLONES void WA_Conv_1_To_8(const BYTE *src, int first, int count, BYTE *out) {
  src += first / 8;
  unsigned mask = 0x80u >> (first % 8);
  for (int i = 0; i < count; ++i) {
    out[i] = (*src & mask) ? 1 : 0;
    if ((mask >>= 1) == 0) {
      mask = 0x80;
      ++src;
    }
  }
}

LV_VECTOR_CLONES void WA_Conv_4_To_8(const BYTE *src, int first, int count, BYTE *out) {
  src += first / 2;
  bool high = (first % 2) == 0;
  for (int i = 0; i < count; ++i) {
    if (high) {
      out[i] = static_cast<BYTE>(*src >> 4);
    } else {
      out[i] = static_cast<BYTE>(*src & 0x0F);
      ++src;
    }
    high = !high;
  }
}

LV_VECTOR_CLONES void WA_Conv_1_To_Gray(const BYTE *src, int first, int count, BYTE *out) {
  src += first / 8;
  unsigned mask = 0x80u >> (first % 8);
  for (int i = 0; i < count; ++i) {
    out[i] = (*src & mask) ? 255 : 0;
    if ((mask >>= 1) == 0) {
      mask = 0x80;
      ++src;
    }
  }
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
  BYTE grey[256];
  for (int i = 0; i < 256; ++i) grey[i] = GreyOf(palette[i]);
  for (int i = 0; i < count; ++i) out[i] = grey[src[i]];
}

LV_VECTOR_CLONES void WA_Conv_RGB_To_Gray(const BYTE *src, int, int count, BYTE *out) {
  for (int i = 0; i < count; ++i) {
    unsigned b = src[3 * i], g = src[3 * i + 1], r = src[3 * i + 2];
    out[i] = static_cast<BYTE>(GreyOf(r, g, b));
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
  src += first / 8;
  unsigned mask = 0x80u >> (first % 8);
  for (int i = 0; i < count; ++i) {
    BYTE v = (*src & mask) ? 255 : 0;
    out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = v;
    if ((mask >>= 1) == 0) {
      mask = 0x80;
      ++src;
    }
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
  for (int i = 0; i < count; ++i) {
    const PALETTEENTRY &e = palette[src[i]];
    out[3 * i] = e.peBlue;
    out[3 * i + 1] = e.peGreen;
    out[3 * i + 2] = e.peRed;
  }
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
