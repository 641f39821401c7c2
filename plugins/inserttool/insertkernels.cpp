// The column and row maps and the row kernels of the Insert tool: one for every pair of output and image pixel type,
// generated from the sample conversions. A kernel samples the image and its coverage
// through the column map (and, when interpolating, the next row), converts the sample to the
// output's form and writes a processed pixel, or one pixel of the dither input row for
// paletted outputs.
#include "inserttool.h"

namespace insert_kernels {

// How coverage acts on the output. With kSoft it becomes the transparency of the written pixel, so
// the sample is converted whatever its coverage. With the other two any non-zero coverage takes
// the image sample, zero takes the old output pixel, and the result is written opaque. Kernel
// treats kSwitch and kDither alike; only the destination chosen in Put differs.
enum Kind { kSoft, kSwitch, kDither };

// Output types (TO; TI the image type): 1, 2, 4 paletted (dithered), 8 and 32 grey, 16 and 64 colour.
constexpr bool ColourOut(int out) { return out == 16 || out == 64 || out == 2 || out == 4; }
// Paletted outputs 2 and 4 count three channels because they are mixed and dithered as colours;
// the 1-bit output is dithered from one grey.
constexpr int Channels(int out) { return ColourOut(out) ? 3 : 1; }
constexpr bool WideOut(int out) { return out == 32 || out == 64; }
// Soft needs image and output to be both colour or both grey, at either depth: image 16 on output
// 64 is soft, image 16 on output 8 is switched.
constexpr Kind KindOf(int out, int img) {
  return (out == 1 || out == 2 || out == 4)                                      ? kDither
         : ((out == 16 || out == 64) && (img == 16 || img == 64))                ? kSoft
         : ((out == 8 || out == 32) && (img == 8 || img == 32))                  ? kSoft
                                                                                 : kSwitch;
}

// Red, green, blue, or grey in v[0]. For one-channel outputs v[1] and v[2] may be left unset, so
// loops must stop at Channels(TO).
struct Px {
  unsigned v[3];
};

inline unsigned Word(const BYTE *row, int i) { return reinterpret_cast<const WORD *>(row)[i]; }

// The image sample at column c converted for output TO.
template <int TO, int TI>
inline void Convert(const BYTE *row, int c, const InsertData *d, Px &p) {
  constexpr bool wide = WideOut(TO);
  if constexpr (TI == 1) {
    // The leftmost pixel is the top bit: column 10 is bit 5 of byte 1.
    const unsigned on = (row[c >> 3] >> (7 - (c & 7))) & 1;
    const unsigned v = on ? (wide ? 65535u : 255u) : 0u;
    p.v[0] = p.v[1] = p.v[2] = v;
  } else if constexpr (TI == 2 || TI == 4) {
    // Type 2 packs two pixels in a byte with the even column in the high half; type 4 has one
    // index per byte.
    const unsigned idx = TI == 2 ? (row[c >> 1] >> ((c & 1) ? 0 : 4)) & 15 : row[c];
    const BYTE *e = d->srcPalette[idx];
    if constexpr (ColourOut(TO)) {
      p.v[0] = wide ? e[0] * 256u : e[0];
      p.v[1] = wide ? e[1] * 256u : e[1];
      p.v[2] = wide ? e[2] * 256u : e[2];
    } else {
      p.v[0] = wide ? e[0] * 256u : e[0];
    }
  } else if constexpr (TI == 8) {
    // Widening multiplies by 256 and narrowing shifts by 8, so an 8-bit value survives the round
    // trip: 200 becomes 51200 and returns as 200.
    const unsigned g = wide ? row[c] * 256u : row[c];
    p.v[0] = p.v[1] = p.v[2] = g;
  } else if constexpr (TI == 32) {
    const unsigned w = Word(row, c);
    const unsigned g = wide ? w : w >> 8;
    p.v[0] = p.v[1] = p.v[2] = g;
  } else if constexpr (TI == 16) {
    const BYTE *q = row + 3 * size_t(c);
    const unsigned R = q[2], G = q[1], B = q[0];
    if constexpr (ColourOut(TO)) {
      p.v[0] = wide ? R * 256 : R;
      p.v[1] = wide ? G * 256 : G;
      p.v[2] = wide ? B * 256 : B;
    } else if constexpr (TO == 1) {
      // The 1-bit output takes a rounded plain mean here, not the weighted grey used below: a sum
      // of 62 gives 21.
      p.v[0] = (R + G + B + 1) / 3;
    } else {
      // The weights add up to 100, so white stays 255. Red 200, green 100, blue 50 gives 12450 /
      // 100 = 124.
      const unsigned g = (30 * R + 59 * G + 11 * B) / 100;
      p.v[0] = wide ? g * 256 : g;
    }
  } else {  // 48-bit colour
    const WORD *q = reinterpret_cast<const WORD *>(row) + 3 * size_t(c);
    const unsigned R = q[2], G = q[1], B = q[0];
    if constexpr (ColourOut(TO)) {
      p.v[0] = wide ? R : R >> 8;
      p.v[1] = wide ? G : G >> 8;
      p.v[2] = wide ? B : B >> 8;
    } else if constexpr (TO == 8) {
      p.v[0] = (30 * (R >> 8) + 59 * (G >> 8) + 11 * (B >> 8)) / 100;
    } else if constexpr (TO == 32) {
      p.v[0] = (30 * R + 59 * G + 11 * B) / 100;
    } else {  // 1-bit output
      // The dither input is 8-bit, hence the final division by 256, which brings 65535 to 255.
      p.v[0] = (30 * R + 59 * G + 11 * B) / 100 / 256;
    }
  }
}

// The old output pixel at X in the output's own form (a colour for paletted outputs).
template <int TO>
inline void Old(const BYTE *out, int X, const InsertData *d, Px &p) {
  if constexpr (TO == 16) {
    const BYTE *q = out + 3 * size_t(X);
    p.v[0] = q[2], p.v[1] = q[1], p.v[2] = q[0];
  } else if constexpr (TO == 64) {
    const WORD *q = reinterpret_cast<const WORD *>(out) + 3 * size_t(X);
    p.v[0] = q[2], p.v[1] = q[1], p.v[2] = q[0];
  } else if constexpr (TO == 8) {
    p.v[0] = out[X];
  } else if constexpr (TO == 32) {
    p.v[0] = Word(out, X);
  } else if constexpr (TO == 1) {
    p.v[0] = ((out[X >> 3] >> (7 - (X & 7))) & 1) ? 255 : 0;
  } else {
    // The index is looked up in the output palette because indices can't be averaged; Kernel mixes
    // this colour with image samples.
    const unsigned idx = TO == 2 ? (out[X >> 1] >> ((X & 1) ? 0 : 4)) & 15 : out[X];
    const BYTE *e = d->outPalette[idx];
    p.v[0] = e[0], p.v[1] = e[1], p.v[2] = e[2];
  }
}

// Writes pixel i of the processed row (transparency T) or of the dither input row.
template <int TO>
inline void Put(InsertData *d, int i, const Px &p, unsigned T) {
  // T runs from 0, the new pixel replaces the old, to 255, the old one stays. The dither row has
  // no place for T, so there the old pixel itself must be supplied in p.
  if constexpr (TO == 16) {
    reinterpret_cast<DWORD *>(d->processed)[i] = DWORD(p.v[0] | p.v[1] << 8 | p.v[2] << 16 | T << 24);
  } else if constexpr (TO == 8) {
    reinterpret_cast<DWORD *>(d->processed)[i] = DWORD(p.v[0] | T << 24);
  } else if constexpr (TO == 64) {
    reinterpret_cast<ULONGLONG *>(d->processed)[i] =
        ULONGLONG(p.v[0]) | ULONGLONG(p.v[1]) << 16 | ULONGLONG(p.v[2]) << 32 | ULONGLONG(T) << 48;
  } else if constexpr (TO == 32) {
    reinterpret_cast<ULONGLONG *>(d->processed)[i] = ULONGLONG(p.v[0]) | ULONGLONG(T) << 48;
  } else if constexpr (TO == 1) {
    d->ditherIn[i] = BYTE(p.v[0]);
  } else {
    BYTE *q = d->ditherIn + 3 * size_t(i);
    q[0] = BYTE(p.v[2]), q[1] = BYTE(p.v[1]), q[2] = BYTE(p.v[0]);
  }
}

template <int TO, int TI>
void Kernel(const BYTE *outRow, const BYTE *row0, const BYTE *row1, int fy, InsertData *d) {
  constexpr Kind K = KindOf(TO, TI);
  constexpr int CH = Channels(TO);
  const int n = d->outWidth;
  // base is where the output row starts inside the target, negative when it starts to the left of
  // it. The column map is indexed by target column, so x has to be tested before any lookup.
  const int first = d->outRect.x, base = d->outRect.x - d->targetRect.x;
  const int tw = d->targetRect.width, last = d->srcW - 1;
  const int *cmap = d->colMap;
  const BYTE *cfrac = d->colFrac;
  const BYTE *m0 = d->covRow, *m1 = d->covRow1;
  Px p;
  // Without a second image or coverage row there is nothing to blend with, so the nearest sample
  // is used even when interpolating.
  if (!d->interpolating || !row1 || !m1) {
    for (int i = 0; i < n; ++i) {
      const int x = base + i, X = first + i;
      if (x < 0 || x >= tw) {  // outside the target: the old pixel (the caller marks it unchanged)
        Old<TO>(outRow, X, d, p);
        Put<TO>(d, i, p, 255);
        continue;
      }
      const int c = cmap[x];
      // Coverage is indexed by image column, not output column, so it is scaled together with the
      // image.
      const unsigned m = m0[c];
      if constexpr (K == kSoft) {
        Convert<TO, TI>(row0, c, d, p);
        // Coverage 64 gives transparency 191.
        Put<TO>(d, i, p, 255 - m);
      } else {
        if (m) Convert<TO, TI>(row0, c, d, p);
        else Old<TO>(outRow, X, d, p);
        Put<TO>(d, i, p, 0);
      }
    }
    return;
  }
  // fy counts sixteenths of the way from row0 to row1.
  const unsigned wy1 = unsigned(fy), wy0 = 16 - wy1;
  for (int i = 0; i < n; ++i) {
    const int x = base + i, X = first + i;
    if (x < 0 || x >= tw) {
      Old<TO>(outRow, X, d, p);
      Put<TO>(d, i, p, 255);
      continue;
    }
    const int c = cmap[x];
    // The last column has no right neighbour and is blended with itself.
    const int c1 = c >= last ? c : c + 1;
    const unsigned fx = cfrac[x];
    // The four weights always add up to 16 * 16 = 256, which the shift by 8 below divides out.
    // With fx = 4 and fy = 8 they are 96, 32, 96 and 32. Even 16-bit samples stay within 32 bits.
    const unsigned w00 = (16 - fx) * wy0, w01 = fx * wy0, w10 = (16 - fx) * wy1, w11 = fx * wy1;
    const unsigned ma = m0[c], mb = m0[c1], mc = m1[c], md = m1[c1];
    Px a, b, cc, dd;
    if constexpr (K == kSoft) {
      Convert<TO, TI>(row0, c, d, a);
      Convert<TO, TI>(row0, c1, d, b);
      Convert<TO, TI>(row1, c, d, cc);
      Convert<TO, TI>(row1, c1, d, dd);
    } else {
      bool oldRead = false;
      Px old;
      // An uncovered corner is replaced by the old output pixel, so the image fades into the
      // output at its edges although the pixel is written opaque. The old pixel is read at most
      // once per output pixel, and only if a corner needs it.
      auto pick = [&](const BYTE *row, int col, unsigned m, Px &q) {
        if (m) {
          Convert<TO, TI>(row, col, d, q);
        } else {
          if (!oldRead) Old<TO>(outRow, X, d, old), oldRead = true;
          q = old;
        }
      };
      pick(row0, c, ma, a);
      pick(row0, c1, mb, b);
      pick(row1, c, mc, cc);
      pick(row1, c1, md, dd);
    }
    for (int k = 0; k < CH; ++k) p.v[k] = (w00 * a.v[k] + w01 * b.v[k] + w10 * cc.v[k] + w11 * dd.v[k]) >> 8;
    if constexpr (K == kSoft) {
      // Coverage is blended with the same weights as the colour. With the weights above, full
      // coverage on the left and none on the right gives 192 * 255 >> 8 = 191, so T is 64.
      const unsigned m = (w00 * ma + w01 * mb + w10 * mc + w11 * md) >> 8;
      Put<TO>(d, i, p, 255 - m);
    } else {
      Put<TO>(d, i, p, 0);
    }
  }
}

template <int TO>
InsertRowKernel ForOutput(int img) {
  switch (img) {
    case 1: return Kernel<TO, 1>;
    case 2: return Kernel<TO, 2>;
    case 4: return Kernel<TO, 4>;
    case 8: return Kernel<TO, 8>;
    case 16: return Kernel<TO, 16>;
    case 32: return Kernel<TO, 32>;
    case 64: return Kernel<TO, 64>;
  }
  return nullptr;
}

}  // namespace insert_kernels

// Fills, for each target column, the image column and the sixteenths towards the next one.
// Fractions are made only when enlarging with interpolation; otherwise the nearest column is
// taken.
void InsertColumnMap(int srcW, int dstW, int interpolating, int *c, BYTE *fx) {
  for (int x = 0; x < dstW; ++x) {
    if (srcW < dstW && interpolating) {
      // Lines up pixel centres, as a numerator over dstW. From 2 to 4 columns, x = 0 gives -1 and
      // is held to column 0, x = 1 gives column 0 with 4 sixteenths, x = 2 column 0 with 12, and x
      // = 3 column 1 with 4.
      const long long t = (long long)x * srcW + (srcW - dstW) / 2;
      if (t <= 0) {
        c[x] = 0, fx[x] = 0;
      } else {
        c[x] = int(t / dstW);
        fx[x] = BYTE((t % dstW) * 16 / dstW);
      }
    } else {
      // Half a source width centres the pick: from 4 to 2 columns it takes 1 and 3. For x below
      // dstW the result stays below srcW.
      c[x] = int(((long long)x * srcW + srcW / 2) / dstW);
      fx[x] = 0;
    }
  }
}

// The same mapping for a single row, so it must change together with InsertColumnMap. The target
// height must not be zero. On the last rows fy can be non-zero while sy is already the last image
// row, so sy + 1 may not exist; Kernel accepts a null row1 for that.
void InsertRowMap(const InsertData *d, int dy, int *sy, int *fy) {
  const int srcH = d->srcH, dstH = d->targetRect.height;
  if (srcH < dstH && d->interpolating) {
    const long long t = (long long)dy * srcH + (srcH - dstH) / 2;
    if (t <= 0) {
      *sy = 0, *fy = 0;
    } else {
      *sy = int(t / dstH);
      *fy = int((t % dstH) * 16 / dstH);
    }
  } else {
    *sy = int(((long long)dy * srcH + srcH / 2) / dstH);
    *fy = 0;
  }
}

// Turns the run-time types into one of the compiled kernels. An unknown type on either side gives
// null, which the caller has to test before calling.
InsertRowKernel FindInsertKernel(int outType, int imageType) {
  switch (outType) {
    case 1: return insert_kernels::ForOutput<1>(imageType);
    case 2: return insert_kernels::ForOutput<2>(imageType);
    case 4: return insert_kernels::ForOutput<4>(imageType);
    case 8: return insert_kernels::ForOutput<8>(imageType);
    case 16: return insert_kernels::ForOutput<16>(imageType);
    case 32: return insert_kernels::ForOutput<32>(imageType);
    case 64: return insert_kernels::ForOutput<64>(imageType);
  }
  return nullptr;
}
