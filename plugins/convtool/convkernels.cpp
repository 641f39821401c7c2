// The conversion's row kernels. Processed words: P32 red (or grey, or index) in bits 0-7,
// green 8-15, blue 16-23, transparency 24-31; P64 the three channels in 16-bit fields and the
// transparency in the top one. Every packer writes transparency 0 (opaque): grey and
// paletted output never carries a forced low bit.
#include "convkernels.h"

#include <cstring>

namespace convtool {

namespace {

// Converts one row of pixels per call from packed bits, nibbles, bytes or 16-bit words to another
// depth. The CvtRow kernels write bytes, the PackRow ones 32-bit words and the PackRow64 ones
// 64-bit words, while ExpandRow functions give blue-first 24-bit rows, mostly through a CvtRow
// kernel. Nothing is kept between calls. The kernels share one signature, so a palette or table
// they leave unnamed may be null, while one they use is indexed without a check. Words go through
// memcpy, so rows need no alignment.
inline WORD Word(const BYTE *p, int i) {
  WORD w;
  std::memcpy(&w, p + 2 * size_t(i), 2);
  return w;
}
inline void Put32(BYTE *out, int i, DWORD v) { std::memcpy(out + 4 * size_t(i), &v, 4); }
inline void Put64(BYTE *out, int i, ULONGLONG v) { std::memcpy(out + 8 * size_t(i), &v, 8); }
// Nothing is masked, so a channel above 255 would spill into the next one.
inline DWORD Rgb32(DWORD r, DWORD g, DWORD b) { return r | g << 8 | b << 16; }
// Takes 64-bit arguments because the shift by 32 would be undefined on a 32-bit value.
inline ULONGLONG Rgb64(ULONGLONG r, ULONGLONG g, ULONGLONG b) { return r | g << 16 | b << 32; }

// The pixels of a 1-bit row, most significant bit first: f(i, set).
template <class F>
inline void Bits1(const BYTE *in, int count, F f) {
  // Pixel 10 is in byte 1 under mask 0x20.
  for (int i = 0; i < count; ++i) f(i, (in[i >> 3] & (0x80 >> (i & 7))) != 0);
}
// The pixels of a 4-bit row, high nibble first: f(i, v).
template <class F>
inline void Nibbles(const BYTE *in, int count, F f) {
  // With an odd count the low nibble of the last byte is left unread.
  for (int i = 0; i < count; ++i) f(i, (i & 1) ? in[i >> 1] & 0x0F : in[i >> 1] >> 4);
}
// The weights add up to 1000, so white stays 255; adding 500 rounds to the nearest level.
inline DWORD Grey8(DWORD r, DWORD g, DWORD b) { return (299 * r + 587 * g + 114 * b + 500) / 1000; }

}  // namespace

void CvtRow_1_To_24(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  Bits1(in, n, [&](int i, bool set) { std::memset(out + 3 * size_t(i), set ? 255 : 0, 3); });
}
void CvtRow_4_To_8_Table(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *tab) {
  // The table needs 16 entries, one for each nibble value.
  Nibbles(in, n, [&](int i, int v) { out[i] = tab[v]; });
}
void CvtRow_4_To_24_Pal(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *pal, const BYTE *) {
  Nibbles(in, n, [&](int i, int v) {
    BYTE *o = out + 3 * size_t(i);
    o[0] = pal[v].peBlue, o[1] = pal[v].peGreen, o[2] = pal[v].peRed;
  });
}
void CvtRow_8_To_8_Table(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *tab) {
  // The table is indexed by a whole byte, so it needs 256 entries.
  for (int i = 0; i < n; ++i) out[i] = tab[in[i]];
}
void CvtRow_16g_To_8(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  // Keeps the high byte without rounding: 0x12FF becomes 0x12.
  for (int i = 0; i < n; ++i) out[i] = BYTE(Word(in, i) >> 8);
}
void CvtRow_48_To_8g(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const DWORD b = Word(in, 3 * i), g = Word(in, 3 * i + 1), r = Word(in, 3 * i + 2);
    // Dividing by 256000 applies the weights and drops to 8 bits in one step. White gives 65535500
    // / 256000, which truncates to 255. The 500 rounds at 16-bit scale, so the result equals the
    // high byte of the grey from PackRow64_48_Grey.
    out[i] = BYTE((299ull * r + 587ull * g + 114ull * b + 500) / 256000);
  }
}
void CvtRow_8_To_24_Pal(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *pal, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const PALETTEENTRY &e = pal[in[i]];
    BYTE *o = out + 3 * size_t(i);
    o[0] = e.peBlue, o[1] = e.peGreen, o[2] = e.peRed;
  }
}
void CvtRow_16g_To_24(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) std::memset(out + 3 * size_t(i), Word(in, i) >> 8, 3);
}
void CvtRow_48_To_24(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  // Runs over channels instead of pixels, so the blue-first order carries over.
  for (int i = 0; i < 3 * n; ++i) out[i] = BYTE(Word(in, i) >> 8);
}

void PackRow_1_Index(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  // Writes the bit itself as a palette index; PackRow_1_Grey turns the same bit into black or
  // white.
  Bits1(in, n, [&](int i, bool set) { Put32(out, i, set ? 1 : 0); });
}
void PackRow_1_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  Bits1(in, n, [&](int i, bool set) { Put32(out, i, set ? 255 : 0); });
}
void PackRow64_1_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  // A set bit becomes the full 65535, unlike the byte sources below, whose 255 becomes 65280.
  Bits1(in, n, [&](int i, bool set) { Put64(out, i, set ? 65535 : 0); });
}
void PackRow_1_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  Bits1(in, n, [&](int i, bool set) { Put32(out, i, set ? Rgb32(255, 255, 255) : 0); });
}
void PackRow64_1_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  Bits1(in, n, [&](int i, bool set) { Put64(out, i, set ? Rgb64(65535, 65535, 65535) : 0); });
}
void PackRow_4_Index(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  Nibbles(in, n, [&](int i, int v) { Put32(out, i, DWORD(v)); });
}
void PackRow_4_Table(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *tab) {
  Nibbles(in, n, [&](int i, int v) { Put32(out, i, tab[v]); });
}
void PackRow64_4_Table(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *tab) {
  // Multiplying by 256 leaves the low byte 0, so taking the high byte later restores the table's
  // value exactly.
  Nibbles(in, n, [&](int i, int v) { Put64(out, i, ULONGLONG(tab[v]) * 256); });
}
void PackRow_4_Pal(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *pal, const BYTE *) {
  Nibbles(in, n, [&](int i, int v) { Put32(out, i, Rgb32(pal[v].peRed, pal[v].peGreen, pal[v].peBlue)); });
}
void PackRow64_4_Pal(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *pal, const BYTE *) {
  Nibbles(in, n, [&](int i, int v) {
    // The palette's channels are scaled like the table values, so 255 becomes 65280.
    Put64(out, i, Rgb64(pal[v].peRed * 256u, pal[v].peGreen * 256u, pal[v].peBlue * 256u));
  });
}
void PackRow_8_Table(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *tab) {
  for (int i = 0; i < n; ++i) Put32(out, i, tab[in[i]]);
}
void PackRow64_8_Table(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *tab) {
  for (int i = 0; i < n; ++i) Put64(out, i, ULONGLONG(tab[in[i]]) * 256);
}
void PackRow_8_Pal(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *pal, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const PALETTEENTRY &e = pal[in[i]];
    Put32(out, i, Rgb32(e.peRed, e.peGreen, e.peBlue));
  }
}
void PackRow64_8_Pal(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *pal, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const PALETTEENTRY &e = pal[in[i]];
    Put64(out, i, Rgb64(e.peRed * 256u, e.peGreen * 256u, e.peBlue * 256u));
  }
}
void PackRow_16g_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    // Grey is repeated in the three channels for a colour target; PackRow_16g_Grey fills just the
    // lowest one.
    const DWORD v = Word(in, i) >> 8;
    Put32(out, i, Rgb32(v, v, v));
  }
}
void PackRow64_8g_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const ULONGLONG v = in[i] * 256u;
    Put64(out, i, Rgb64(v, v, v));
  }
}
void PackRow64_16g_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const ULONGLONG v = Word(in, i);
    Put64(out, i, Rgb64(v, v, v));
  }
}
void PackRow64_24_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const BYTE *p = in + 3 * size_t(i);
    // Scaling before the division keeps the fraction that 8-bit grey loses: red 10, green 20, blue
    // 30 gives 4646, while Grey8 gives 18, or 4608 when scaled. The quotient is truncated, and
    // white comes to 65280.
    const ULONGLONG v = 256ull * (299u * p[2] + 587u * p[1] + 114u * p[0]) / 1000;
    Put64(out, i, Rgb64(v, v, v));
  }
}
void PackRow64_48_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const ULONGLONG b = Word(in, 3 * i), g = Word(in, 3 * i + 1), r = Word(in, 3 * i + 2);
    // Rounded at full 16-bit precision, so white stays 65535. The grey goes into all three
    // channels.
    const ULONGLONG v = (299 * r + 587 * g + 114 * b + 500) / 1000;
    Put64(out, i, Rgb64(v, v, v));
  }
}
void PackRow64_24_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const BYTE *p = in + 3 * size_t(i);
    Put64(out, i, Rgb64(p[2] * 256u, p[1] * 256u, p[0] * 256u));
  }
}
void PackRow_48_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i)
    Put32(out, i, Rgb32(Word(in, 3 * i + 2) >> 8, Word(in, 3 * i + 1) >> 8, Word(in, 3 * i) >> 8));
}
void PackRow_16g_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) Put32(out, i, Word(in, i) >> 8);
}
void PackRow_24_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const BYTE *p = in + 3 * size_t(i);
    // Grey occupies the lowest byte alone, with the other channels left 0.
    Put32(out, i, Grey8(p[2], p[1], p[0]));
  }
}
void PackRow_48_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const ULONGLONG b = Word(in, 3 * i), g = Word(in, 3 * i + 1), r = Word(in, 3 * i + 2);
    // Same arithmetic as CvtRow_48_To_8g, so both paths give the same grey for a pixel.
    Put32(out, i, DWORD((299 * r + 587 * g + 114 * b + 500) / 256000));
  }
}
void PackRow_8_Direct(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  // The byte passes through unchanged, whether it stands for a grey level or an index.
  for (int i = 0; i < n; ++i) Put32(out, i, in[i]);
}
void PackRow_24_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  for (int i = 0; i < n; ++i) {
    const BYTE *p = in + 3 * size_t(i);
    Put32(out, i, Rgb32(p[2], p[1], p[0]));
  }
}
void PackRow64_16g_Grey(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  // Fills the lowest field alone; PackRow64_16g_RGB is the counterpart that repeats the grey in
  // three.
  for (int i = 0; i < n; ++i) Put64(out, i, Word(in, i));
}
void PackRow64_48_RGB(const BYTE *in, BYTE *out, int n, const PALETTEENTRY *, const BYTE *) {
  // The 16-bit channels are reordered without any loss of precision.
  for (int i = 0; i < n; ++i) Put64(out, i, Rgb64(Word(in, 3 * i + 2), Word(in, 3 * i + 1), Word(in, 3 * i)));
}

// The Expand functions take the destination first, the reverse of the kernels they call, so the
// arguments are swapped here.
void ExpandRow_1(BYTE *bgr, const BYTE *src, int n) { CvtRow_1_To_24(src, bgr, n, nullptr, nullptr); }
void ExpandRow_4(BYTE *bgr, const BYTE *src, int n, const PALETTEENTRY *pal) {
  CvtRow_4_To_24_Pal(src, bgr, n, pal, nullptr);
}
void ExpandRow_8(BYTE *bgr, const BYTE *src, int n, const PALETTEENTRY *pal) {
  CvtRow_8_To_24_Pal(src, bgr, n, pal, nullptr);
}
void ExpandRow_8g(BYTE *bgr, const BYTE *src, int n) {
  // Bytes are grey levels here and need no palette, in contrast to ExpandRow_8.
  for (int i = 0; i < n; ++i) std::memset(bgr + 3 * size_t(i), src[i], 3);
}
void ExpandRow_16g(BYTE *bgr, const BYTE *src, int n) { CvtRow_16g_To_24(src, bgr, n, nullptr, nullptr); }
void ExpandRow_48(BYTE *bgr, const BYTE *src, int n) { CvtRow_48_To_24(src, bgr, n, nullptr, nullptr); }

}  // namespace convtool
