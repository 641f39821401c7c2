// Row input (bands of a work area) and processed-row output blended under the smoothed edge.
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rowsint.h"

using ZkWA2000::WA;

// The band is read through a read access of the work area: reading takes no write view,
// so a work area that shares its pages with another (the copy a run reads) is never copied
// for it.
struct LVROWREADER {
  // Rows first up to but not including end are those the open band serves. LVGetWARow sets both
  // when it opens a band, so they mean nothing while band is null.
  int first, end;
  int rowsPerBand;
  WAINFO info;
  const WA *bandWA;  // the work area the band was opened on
  int bytesPerPixel;
  // Held by pointer because the struct comes from calloc and starts with no access open; it must
  // be deleted before the struct goes to free.
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> *band;
  WA *wa;
};

// Blends one row and returns 0 on failure, which LVInsertProcessedRow reports as LVE_MEMORY. row
// starts at the rectangle's left column, while out and alpha start at column 0 of the image.
typedef int (*BlendFn)(const void *row, BYTE *out, BYTE *alpha, LVROWINSERTER *ins);

// Allocated zeroed, so every pointer is null until LVInitInsertProcessedRow sets it and
// FreeInserter can take a half-built one. It holds its own references to out and layer, apart from
// those of the function that builds it.
struct LVROWINSERTER {
  RECT rect;
  // The mask's place in output coordinates: output row y is mask row y - maskRect.top.
  RECT maskRect;
  WA *out;
  WAINFO outInfo;
  WAPIX *outPix;
  WA *mask;
  WAINFO maskInfo;
  WAPIX *maskPix;
  BlendFn blend;
  // Set when there is no edge buffer. copy is then set too, because the blend routines read edge
  // whenever copy is off.
  int noEdge;
  // One byte for each column of rect, refilled for each row: 0 lets the new pixel in fully, 255
  // keeps the old one.
  BYTE *edge;
  SmoothedEdgeAccess *edgeAccess;
  BYTE replace;
  BYTE noLayer;
  // Leaves edge out of the blend weights; edge2 still counts when it is present.
  BYTE copy;
  WA *layer;
  WAPIX *layerPix;
  BYTE *edge2;
  SmoothedEdgeAccess *edge2Access;
};

namespace {

// Reads one parameter by reference. The value starts zeroed, so a getter that fails without
// writing yields 0 or null. err keeps the first error over a series of calls, and a null err drops
// errors, leaving the caller to test the value.
template <class T>
T Param(LVSITE *s, LVTOOLINSTANCE *t, int id, int *err) {
  T v{};
  int e = LVGetParameterByRef(s, t, id, 0, &v);
  if (err && !*err) *err = e;
  return v;
}

// ---- blend routines -------------------------------------------------------------------
// Processed pixels (red in the low byte, transparency in the high one) of a 24-bit row as the
// work area's blue, green, red: n pixels from row into o.
void PackRgb24Scalar(const DWORD *row, BYTE *o, int n) {
  for (int i = 0; i < n; ++i) {
    const DWORD px = row[i];
    // For 0x00332211 the bytes written are 33, 22, 11, which turns red-first pixels into
    // blue-first ones.
    o[3 * size_t(i)] = BYTE(px >> 16), o[3 * size_t(i) + 1] = BYTE(px >> 8), o[3 * size_t(i) + 2] = BYTE(px);
  }
}

#if defined(__x86_64__)
// Sixteen pixels a step by one byte permutation over 64 bytes; masked loads and stores touch
// the pixels' bytes only.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void PackRgb24Permute(const DWORD *row, BYTE *o, int n) {
  alignas(64) BYTE index[64] = {};
  // Output byte j comes from pixel j / 3, channel 2 - j % 3: j = 0, 1, 2, 3 take source bytes 2,
  // 1, 0, 6, so each fourth byte, the transparency, is passed over.
  for (int j = 0; j < 48; ++j) index[j] = BYTE(j / 3 * 4 + 2 - j % 3);
  const __m512i order = _mm512_load_si512(index);
  // The low 48 bits: sixteen pixels of three bytes are stored and the top 16 bytes of the register
  // are not.
  const __mmask64 out48 = ~0ULL >> 16;
  int i = 0;
  for (; i + 16 <= n; i += 16)
    _mm512_mask_storeu_epi8(o + 3 * size_t(i), out48, _mm512_maskz_permutexvar_epi8(out48, order, _mm512_loadu_si512(row + i)));
  // The last 1 to 15 pixels. The test also keeps the mask shifts below 64, since a shift by 64 is
  // undefined in C++. For rest = 5, 20 bytes are read and 15 written.
  if (i < n) {
    const int rest = n - i;
    const __m512i v = _mm512_maskz_loadu_epi8(~0ULL >> (64 - 4 * rest), row + i);
    _mm512_mask_storeu_epi8(o + 3 * size_t(i), ~0ULL >> (64 - 3 * rest), _mm512_maskz_permutexvar_epi8(out48, order, v));
  }
}

// Eight pixels a step, four to a lane by one byte shuffle, each lane's twelve bytes stored
// with sixteen: the next step's store covers the four over, and the loop stops while the last
// store still ends inside the row; the rest goes pixel by pixel.
__attribute__((target("avx2"))) void PackRgb24Shuffle(const DWORD *row, BYTE *o, int n) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  int i = 0;
  // A step writes 28 bytes from 3 * i. Ten remaining pixels give 30 bytes of room, nine would give
  // 27 and the store would run past the row.
  for (; i + 10 <= n; i += 8) {
    const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + i)), order);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 3 * size_t(i)), _mm256_castsi256_si128(v));
    // Starts at byte 12 and so replaces the four zero bytes that the first lane's store left
    // there.
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 3 * size_t(i) + 12), _mm256_extracti128_si256(v, 1));
  }
  // After a vector step at least two pixels remain here, and their six bytes cover the four zeros
  // behind the last store.
  PackRgb24Scalar(row + i, o + 3 * size_t(i), n - i);
}
#endif

void PackRgb24(const DWORD *row, BYTE *o, int n) {
#if defined(__x86_64__)
  // Function-local statics, so the processor is asked once per process and not for each row.
  static const bool permute = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  static const bool shuffle = __builtin_cpu_supports("avx2");
  // Widest routine first. All three produce the same bytes, so the choice affects speed alone.
  if (permute) return PackRgb24Permute(row, o, n);
  if (shuffle) return PackRgb24Shuffle(row, o, n);
#endif
  PackRgb24Scalar(row, o, n);
}

// A row's pixels packed as they are, transparency left out.
template <class P, int CH>
void PackRow(const typename P::W *row, typename P::Ch *o, int n) {
  // The byte-wise BGR case has vector routines; grey and 16-bit rows take the loop below, where
  // three-channel pixels are likewise turned to blue, green, red.
  if constexpr (sizeof(typename P::W) == 4 && CH == 3) {
    PackRgb24(row, o, n);
  } else {
    for (int i = 0; i < n; ++i) {
      const typename P::W px = row[i];
      if (CH == 1) {
        o[i] = typename P::Ch(P::N(px, 0));
      } else {
        o[3 * size_t(i)] = typename P::Ch(P::N(px, 2)), o[3 * size_t(i) + 1] = typename P::Ch(P::N(px, 1));
        o[3 * size_t(i) + 2] = typename P::Ch(P::N(px, 0));
      }
    }
  }
}

// Channel c of a processed pixel (0 red or grey, 1 green, 2 blue) and its transparency.
struct P32 {
  typedef DWORD W;
  typedef BYTE Ch;
  static unsigned N(W p, int c) { return (p >> (8 * c)) & 0xFF; }
  static unsigned T(W p) { return p >> 24; }
  static bool AllOnes(W p) { return p == 0xFFFFFFFFu; }
};
struct P64 {
  typedef ULONGLONG W;
  typedef WORD Ch;
  static unsigned N(W p, int c) { return unsigned(p >> (16 * c)) & 0xFFFF; }
  static unsigned T(W p) {
    // Transparency occupies a 16-bit field but counts to 255: 0x0080 gives 128, and 0xFFFF is cut
    // to 255 so that 255 - T cannot wrap below zero.
    unsigned t = unsigned(p >> 48);
    return t > 255 ? 255 : t;
  }
  static bool AllOnes(W p) { return p == ~0ull; }
};

// The flags are template arguments, so each combination compiles to its own loop without tests per
// pixel for the mode. Choose picks one when the inserter is built. All divisions by 255 round
// down.
template <class P, int CH, bool REPLACE, bool LAYER, bool EDGE2, bool COPY>
int Blend(const void *rowv, BYTE *outRow, BYTE *alphaRow, LVROWINSERTER *ins) {
  typedef typename P::Ch Ch;
  // Without an alpha row there is nothing to composite against, so the row fails before any pixel
  // is changed.
  if (LAYER && !alphaRow) return 0;
  const typename P::W *row = static_cast<const typename P::W *>(rowv);
  Ch *out = reinterpret_cast<Ch *>(outRow);
  const int left = ins->rect.left, right = ins->rect.right;
  const BYTE *edge = ins->edge, *edge2 = ins->edge2;
  if constexpr (!REPLACE && !LAYER && !EDGE2 && COPY && sizeof(typename P::W) == 4) {
    // Plain copies: a pixel is kept only where its transparency is 255 (all ones included).
    // A row with no such pixel is packed in one pass without the test. (T + 1) >> 8 is 1 for
    // 255 alone: a sum the compiler forms many pixels at once, unlike a flag.
    unsigned keeps = 0;
    for (int i = 0; i < right - left; ++i) keeps |= (P::T(row[i]) + 1) >> 8;
    if (!keeps) {
      // row already begins at the rectangle's left column, so the output alone is advanced by
      // left.
      PackRow<P, CH>(row, out + size_t(left) * CH, right - left);
      return 1;
    }
  }
  if constexpr (REPLACE && !LAYER && !EDGE2 && COPY) {
    // Replacing copies take every pixel whole: (o (255 - 255) + 255 c) / 255 is c.
    PackRow<P, CH>(row, out + size_t(left) * CH, right - left);
    return 1;
  }
  for (int x = left; x < right; ++x) {
    const int i = x - left;
    const typename P::W px = row[i];
    const unsigned T = P::T(px);
    // With COPY the edge buffer is not read, and it may be null then.
    const unsigned E = COPY ? 0 : edge[i];
    const unsigned F = EDGE2 ? edge2[i] : 0;
    Ch *o = out + size_t(x) * CH;
    // Maps output channel c to processed channel 2 - c, since the work area stores blue first; a
    // grey image has channel 0 alone.
    auto chan = [&](int c) { return CH == 1 ? P::N(px, 0) : P::N(px, 2 - c); };
    if (!REPLACE) {
      // Outside replace mode a fully transparent pixel leaves both the colour and the layer alpha
      // as they were.
      if (T == 255 || P::AllOnes(px)) continue;
      if (!LAYER) {
        if (COPY && !EDGE2) {
          for (int c = 0; c < CH; ++c) o[c] = Ch(chan(c));
          continue;
        }
        if (COPY && EDGE2) {
          // The second edge alone weighs old against new: new 200, old 100 and F = 51 give (200 *
          // 204 + 100 * 51) / 255 = 180.
          for (int c = 0; c < CH; ++c) o[c] = Ch((chan(c) * (255 - F) + unsigned(o[c]) * F) / 255);
          continue;
        }
        if (E == 255 || (EDGE2 && F == 255)) continue;
        // Weight of the new pixel, from edge and transparency together: E = 55 and T = 55 give 200
        // * 200 / 255 = 156. New 200 over old 100 then gives (156 * 200 + 99 * 100) / 255 = 161.
        unsigned a = (255 - E) * (255 - T) / 255;
        if (EDGE2) a = (255 - F) * a / 255;
        if (a == 255) {
          for (int c = 0; c < CH; ++c) o[c] = Ch(chan(c));
        } else {
          for (int c = 0; c < CH; ++c) o[c] = Ch((a * chan(c) + (255 - a) * unsigned(o[c])) / 255);
        }
      } else {
        // Alpha is indexed by image column x like the output, not by i like the edge buffers.
        BYTE &A = alphaRow[x];
        unsigned c0;
        if (!EDGE2) {
          if (!COPY && E == 255) continue;
          // c0 is the new pixel's opacity after transparency and the edges have been taken off.
          c0 = 255 - T;
          if (!COPY) c0 = c0 * (255 - E) / 255;
        } else {
          unsigned b = COPY ? 255 - F : (255 - E) * (255 - F) / 255;
          if (b == 0) continue;
          c0 = (255 - T) * b / 255;
        }
        // Besides saving work, this keeps D above zero: with c0 = 0 and A = 0 it would be 65025 -
        // 65025, and the division below would be by zero.
        if (c0 == 0) continue;
        // D is 255 times the combined opacity. For c0 = 128 and A = 128 it is 65025 - 127 * 127 =
        // 48896, equal to the sum of the two colour weights, 32640 + 16256. New 200 over old 100
        // gives 166, and the alpha becomes 191.
        const ULONGLONG D = 65025 - (255 - c0) * (255 - unsigned(A));
        for (int k = 0; k < CH; ++k)
          o[k] = Ch((ULONGLONG(255) * c0 * chan(k) + ULONGLONG(A) * (255 - c0) * o[k]) / D);
        // Written after the channels, because their formula needs the old alpha.
        A = BYTE(D / 255);
      }
    } else {
      unsigned w;  // weight of the new pixel
      if (!EDGE2) {
        w = COPY ? 255 : 255 - E;
      } else if (COPY) {
        w = 255 - F;
      } else {
        w = (255 - E) * (255 - F) / 255;
      }
      // In this one combination, a pixel with any transparency at all is left out instead of being
      // written whole.
      if (!LAYER && EDGE2 && COPY && T != 0) continue;
      // T does not weaken the colour in replace mode, so even a fully transparent pixel writes its
      // channels.
      for (int c = 0; c < CH; ++c) o[c] = Ch((ULONGLONG(o[c]) * (255 - w) + ULONGLONG(w) * chan(c)) / 255);
      if (LAYER) {
        BYTE &A = alphaRow[x];
        // The layer's alpha moves towards the pixel's opacity by the same weight: A = 100, T = 0
        // and w = 51 give (100 * 204 + 255 * 51) / 255 = 131.
        A = BYTE((unsigned(A) * (255 - w) + (255 - T) * w) / 255);
      }
    }
  }
  return 1;
}

template <class P, int CH>
BlendFn Choose(bool replace, bool layer, bool edge2, bool copy) {
  // The order must match the index built below, with copy changing fastest. Replace with copy is 8
  // + 1 = 9, which is Blend<P, CH, true, false, false, true>.
  static const BlendFn table[16] = {
      Blend<P, CH, false, false, false, false>, Blend<P, CH, false, false, false, true>,
      Blend<P, CH, false, false, true, false>,  Blend<P, CH, false, false, true, true>,
      Blend<P, CH, false, true, false, false>,  Blend<P, CH, false, true, false, true>,
      Blend<P, CH, false, true, true, false>,   Blend<P, CH, false, true, true, true>,
      Blend<P, CH, true, false, false, false>,  Blend<P, CH, true, false, false, true>,
      Blend<P, CH, true, false, true, false>,   Blend<P, CH, true, false, true, true>,
      Blend<P, CH, true, true, false, false>,   Blend<P, CH, true, true, false, true>,
      Blend<P, CH, true, true, true, false>,    Blend<P, CH, true, true, true, true>,
  };
  return table[(replace ? 8 : 0) | (layer ? 4 : 0) | (edge2 ? 2 : 0) | (copy ? 1 : 0)];
}

// Paletted and 1-bit images take a processed pixel only where the selection covers it fully.
template <int BITS>
int BlendIndexed(const void *rowv, BYTE *out, BYTE *, LVROWINSERTER *ins) {
  const DWORD *row = static_cast<const DWORD *>(rowv);
  for (int x = ins->rect.left; x < ins->rect.right; ++x) {
    const int i = x - ins->rect.left;
    const DWORD px = row[i];
    // Palette indexes cannot be mixed, so any edge value above 0 keeps the old pixel. noEdge is
    // tested first because edge is null when it is set.
    if (px == 0xFFFFFFFFu || (!ins->noEdge && ins->edge[i] != 0)) continue;
    if (BITS == 1) {
      // The leftmost pixel is the top bit: x = 10 is byte 1, mask 0x20.
      BYTE bit = BYTE(0x80 >> (x & 7));
      if (px & 0xFF) out[x >> 3] |= bit;
      else out[x >> 3] &= BYTE(~bit);
    } else if (BITS == 4) {
      BYTE &b = out[x >> 1];
      // Even columns use the high four bits and odd ones the low four; the neighbour in the same
      // byte is preserved.
      b = (x & 1) ? BYTE((b & 0xF0) | (px & 0x0F)) : BYTE((b & 0x0F) | ((px & 0x0F) << 4));
    } else {
      out[x] = BYTE(px);
    }
  }
  return 1;
}

// Frees whatever was set up, so null and half-built inserters are fine. Each pixel access goes
// before the reference to its work area, and the struct itself goes to free because it came from
// calloc.
void FreeInserter(LVROWINSERTER *i) {
  if (!i) return;
  if (i->edge2Access) FreeAccessToSmoothedEdge(i->edge2Access);
  free(i->edge2);
  delete i->layerPix;
  if (i->layer) i->layer->Release();
  if (i->edgeAccess) FreeAccessToSmoothedEdge(i->edgeAccess);
  free(i->edge);
  delete i->maskPix;
  if (i->mask) i->mask->Release();
  delete i->outPix;
  if (i->out) i->out->Release();
  free(i);
}

}  // namespace

void InserterInfo(LVROWINSERTER *ins, RECT *rect, bool *wide) {
  *rect = ins->rect;
  *wide = ins->outInfo.type == 32 || ins->outInfo.type == 64;
}

extern "C" {

// ---- row input --------------------------------------------------------------------------
int LVInitGetWARow(LVSITE *, WA *wa, LVROWREADER **reader) {
  if (!reader) return 0;
  *reader = nullptr;
  WAINFO info;
  if (!wa || !FillWAInfo(wa, &info)) return 0;
  // Types are codes, not bit depths: grey and BGR bytes are 8 and 16, grey and BGR words 32 and
  // 64. Paletted and 1-bit types give 0 and are refused.
  int bpp = info.type == 8 ? 1 : info.type == 16 ? 3 : info.type == 32 ? 2 : info.type == 64 ? 6 : 0;
  if (!bpp) return 0;
  LVROWREADER *r = static_cast<LVROWREADER *>(calloc(1, sizeof(LVROWREADER)));
  if (!r) return 0;
  int band = wa->GetBandSize();
  // For an image with rows this lies between 1 and its height, so the modulo in LVGetWARow has a
  // nonzero divisor.
  r->rowsPerBand = band < 1 ? 1 : band > info.height ? info.height : band;
  r->info = info;
  r->bytesPerPixel = bpp;
  r->wa = wa;
  *reader = r;
  return 1;
}

int LVGetWARow(LVSITE *, int y, void *dst, WA *wa, int x, int count, LVROWREADER *r) {
  if (!r || !dst || !wa) return 0;
  const int h = r->info.height, w = r->info.width;
  // Rows outside the image repeat the nearest one: y = -3 reads row 0, and y = h + 5 reads row h -
  // 1.
  y = y < 0 ? 0 : y >= h ? h - 1 : y;
  // A band is reopened when the row leaves it or when the caller passes another work area;
  // otherwise the open access serves again.
  if (!r->band || y < r->first || y >= r->end || r->bandWA != wa) {
    delete r->band;
    r->band = nullptr;
    r->bandWA = nullptr;
    // Bands start at multiples of rowsPerBand. With 64 rows a band and h = 200, y = 150 gives 128
    // to 192, and y = 195 gives 192 to 200.
    r->first = y - y % r->rowsPerBand;
    r->end = r->first + r->rowsPerBand < h ? r->first + r->rowsPerBand : h;
    try {
      r->band = new ZkWA2000::CPtr<ZkWA2000::ReadWA::Access>(wa->GetReadAccess());
      r->bandWA = wa;
    } catch (...) {
      // band stays null after a failure, so the next call tries to open it again.
      delete r->band;
      r->band = nullptr;
      return 0;
    }
  }
  const BYTE *row = nullptr;
  // An exception becomes a 0 result here and does not pass through the C interface.
  try {
    row = (*r->band)->GetReadRow(y);
  } catch (...) {
    row = nullptr;
  }
  if (!row) return 0;
  // the request is kept inside the row
  if (x < 0) count += x, x = 0;
  // With w = 10, x = -5 and count = 20 become x = 0 and count = 10. An x beyond the row leaves
  // count at 0 or less. The kept pixels go to the start of dst, whatever was cut off on the left.
  if (x > w) x = w;
  if (count > w - x) count = w - x;
  // A request wholly outside the row succeeds and leaves dst untouched.
  if (count <= 0) return 1;
  memcpy(dst, row + size_t(x) * r->bytesPerPixel, size_t(count) * r->bytesPerPixel);
  return 1;
}

void LVEndGetWARow(LVSITE *, LVROWREADER *r) {
  if (!r) return;
  delete r->band;
  free(r);
}

// ---- output queries ------------------------------------------------------------------
int LVGetOutWA(LVSITE *s, LVTOOLINSTANCE *t, WA **out) {
  if (!t || !out) return LVERR(s, LVE_BADARG);
  *out = nullptr;
  DWORD caps;
  // The low three bits of caps select the method: 0 works on the tool's images by output mode, 1
  // produces a new image. Others are refused here.
  if (int e = RunCaps(s, t, &caps)) return e;
  int err = 0;
  if ((caps & 7) == 0) {
    int mode = Param<int>(s, t, LVSP_OUTMODE, &err);
    if (mode != 1 && mode != 2 && mode != 4) return LVERR(s, LVE_OUTMODE);
    WA *w = Param<WA *>(s, t, LVSP_OUTWA, &err);
    // Mode 2 must have an output image of its own; modes 1 and 4 fall back to the input image.
    if (!w && mode == 2) return LVERR(s, LVE_NOOUTIMAGE);
    // Whichever image is found, the caller has to release it, as LVGetOutRectE does.
    if (!w) w = Param<WA *>(s, t, LVSP_INWA, &err);
    if (!w) return LVERR(s, LVE_NOIMAGE);
    *out = w;
    return 0;
  }
  if ((caps & 7) == 1) {
    WA *w = Param<WA *>(s, t, LVSP_OUTWA, &err);
    if (!w) {
      WA *in = Param<WA *>(s, t, LVSP_INWA, &err);
      if (!in) return LVERR(s, LVE_NOIMAGE);
      w = NewOutputImage(s, t, in);
      in->Release();
      if (!w) return LVERR(s, LVE_MEMORY);
      // Stored as the parameter so that later calls find this image and do not create another.
      LVSetParameterByRef(s, t, LVSP_OUTWA, 0, &w);
    }
    *out = w;
    return 0;
  }
  return LVERR(s, LVE_BADARG);
}

int LVGetOutLayerMaskWA(LVSITE *s, LVTOOLINSTANCE *t, WA **out) {
  if (!t || !out) return LVERR(s, LVE_BADARG);
  *out = nullptr;
  DWORD caps;
  if (int e = RunCaps(s, t, &caps)) return e;
  // Success with a null result: a method that makes a new image has no layer mask to write.
  if ((caps & 7) == 1) return 0;
  if ((caps & 7) != 0) return LVERR(s, LVE_BADARG);
  int err = 0;
  int mode = Param<int>(s, t, LVSP_OUTMODE, &err);
  if (mode != 1 && mode != 2 && mode != 4) return LVERR(s, LVE_OUTMODE);
  WA *w = Param<WA *>(s, t, LVSP_OUTMASKWA, &err);
  if (!w && mode == 2) return LVERR(s, LVE_NOOUTIMAGE);
  if (!w) w = Param<WA *>(s, t, LVSP_INMASKWA, &err);
  if (!w) return LVERR(s, LVE_NOIMAGE);
  *out = w;
  return 0;
}

int LVGetOutFrg(LVSITE *s, LVTOOLINSTANCE *t, FRAGMENT **out) {
  if (!t || !out) return LVERR(s, LVE_BADARG);
  *out = nullptr;
  int err = 0;
  int mode = Param<int>(s, t, LVSP_OUTMODE, &err);
  if (mode != 1 && mode != 2 && mode != 4) return LVERR(s, LVE_OUTMODE);
  // The output selection is asked for when it is listed, and the input selection stands in for it.
  // Errors are dropped because the null test below decides. The caller deletes the fragment it
  // gets.
  FRAGMENT *f = ParamListed(s, t, LVSP_OUTFRG) ? Param<FRAGMENT *>(s, t, LVSP_OUTFRG, nullptr) : nullptr;
  if (!f) f = Param<FRAGMENT *>(s, t, LVSP_INFRG, nullptr);
  if (!f) return LVERR(s, LVE_NOFRAGMENT);
  if (mode == 2) {
    // A copy is moved to the output's origin: the tool's own selection stays where it is
    // (the caller places the output by it afterwards).
    POINT origin = {};
    if (int e = LVGetParameter(s, t, LVSP_OUTFRGORIGIN, 0, &origin)) {
      DeleteFragment(f);
      return e;
    }
    FRAGMENT *copy = CreateFragmentIndirect(f);
    // The fetched fragment is deleted whether or not the copy worked; from here on the copy alone
    // is owned.
    DeleteFragment(f);
    if (!copy) return LVERR(s, LVE_MEMORY);
    f = copy;
    SetFragmentOriginPoint(f, &origin);
  }
  *out = f;
  return 0;
}

int LVGetOutRect(LVSITE *s, FRAGMENT *f, WA *wa, LVRECT *out, int clip) {
  WAINFO info;
  if (!f || !wa || !out || !FillWAInfo(wa, &info)) return LVERR(s, LVE_BADARG);
  LVRECT whole = {0, 0, info.width, info.height};
  // An inverted selection covers what lies outside its shape, so its bounds do not limit the
  // output.
  if (IsFrgInverted(f)) {
    *out = whole;
    return 0;
  }
  LVRECT r;
  GetFragmentBoundRect(f, &r);
  // The fragment's value is in tenths of a pixel: 25 grows each side by 2, so x = 10 and width =
  // 50 become 8 and 54.
  int grow = GetSmoothEdgeVal(f) / 10;
  r.x -= grow, r.y -= grow, r.width += 2 * grow, r.height += 2 * grow;
  if (clip) IntersectLVRect(&r, &r, &whole);
  *out = r;
  return 0;
}

// Works like LVGetOutRect but fetches image and selection itself, takes the growth from the tool's
// parameter in whole pixels and clips the result to the image.
int LVGetOutRectE(LVSITE *s, LVTOOLINSTANCE *t, LVRECT *out) {
  WA *wa = nullptr;
  FRAGMENT *f = nullptr;
  if (int e = LVGetOutWA(s, t, &wa)) return e;
  if (int e = LVGetOutFrg(s, t, &f)) {
    wa->Release();
    return e;
  }
  WAINFO info;
  int result = 0;
  if (!out || !FillWAInfo(wa, &info)) {
    result = LVERR(s, LVE_BADARG);
  } else {
    LVRECT whole = {0, 0, info.width, info.height};
    if (IsFrgInverted(f)) {
      *out = whole;
    } else {
      LVRECT r;
      GetFragmentBoundRect(f, &r);
      int err = 0;
      int flags = Param<int>(s, t, LVSP_OUTFLAGS, &err);
      // Bit 0 of the output flags turns the growth off.
      int grow = (flags & 1) ? 0 : Param<int>(s, t, LVSP_SMOOTHEDGE, &err);
      r.x -= grow, r.y -= grow, r.width += 2 * grow, r.height += 2 * grow;
      IntersectLVRect(out, &r, &whole);
    }
  }
  DeleteFragment(f);
  wa->Release();
  return result;
}

// ---- row output ------------------------------------------------------------------------
LVROWINSERTER *LVInitInsertProcessedRow(LVSITE *s, LVTOOLINSTANCE *t, int *rowWidth, int copyAll) {
  if (!t) return LVSetErrorCode(s, LVE_INTERNAL, __FILE__, __LINE__, 0), nullptr;
  DWORD caps;
  if (RunCaps(s, t, &caps)) return nullptr;
  DWORD method = caps & 7;
  if (method == 3) return LVERR(s, LVE_NOIMAGEWORK), nullptr;
  // Declared up front because a goto may not jump over an initialized variable, and because the
  // code at done releases whichever of them are set.
  WA *out = nullptr, *layer = nullptr, *maskWA = nullptr;
  FRAGMENT *frag = nullptr, *maskFrg = nullptr, *edgeFrg = nullptr;
  LVROWINSERTER *ins = nullptr;
  WAINFO info;
  RECT rect;
  int err = 0, replace = 0, smooth = 0, mask59 = 0;
  if (LVGetOutWA(s, t, &out)) goto fail;
  if (!FillWAInfo(out, &info)) {
    LVERR(s, LVE_BADARG);
    goto fail;
  }
  // Having no layer mask is an ordinary case, so its error is kept from being raised and the
  // output goes on without a layer.
  LVFreezeError(s);
  if (LVGetOutLayerMaskWA(s, t, &layer)) layer = nullptr;
  LVUnfreezeError(s);
  rect = {0, 0, info.width, info.height};
  // Other methods write the whole image; this one is confined to the selection's grown rectangle,
  // clipped to the image.
  if (method == 0) {
    LVRECT r;
    int e = LVGetOutFrg(s, t, &frag);
    if (!e) e = LVGetOutRect(s, frag, out, &r, 1);
    if (e) {
      LVStoreErrorCode(s, e);
      goto fail;
    }
    LVRectToRect(&rect, &r);
  }
  if (ParamListed(s, t, LVSP_OUTOPTION)) replace = Param<int>(s, t, LVSP_OUTOPTION, &err);
  // The value is not needed, but a failure to read it is caught in err and stops the setup below.
  Param<int>(s, t, LVSP_OUTFLAGS, &err);
  smooth = Param<int>(s, t, LVSP_SMOOTHEDGE, &err);
  maskFrg = Param<FRAGMENT *>(s, t, LVSP_MASKFRG, &err);
  if (ParamListed(s, t, LVSP_EDGEFRG)) edgeFrg = Param<FRAGMENT *>(s, t, LVSP_EDGEFRG, &err);
  if (layer && ParamListed(s, t, 59)) {
    mask59 = Param<int>(s, t, 59, &err);
    // Bit 0 of this parameter drops the layer, so its alpha is not written.
    if (mask59 & 1) {
      layer->Release();
      layer = nullptr;
    }
  }
  if (err) {
    LVStoreErrorCode(s, err);
    goto fail;
  }
  // building
  if (layer) {
    WAINFO li;
    // Blend uses the same x and y for layer and output, so the sizes must agree, and it reads
    // alpha as one byte per pixel.
    if (!FillWAInfo(layer, &li) || li.width != info.width || li.height != info.height || li.type != 8) {
      LVERR(s, LVE_BADARG);
      goto fail;
    }
  }
  ins = static_cast<LVROWINSERTER *>(calloc(1, sizeof(LVROWINSERTER)));
  if (!ins) goto nomem;
  ins->rect = rect;
  ins->replace = BYTE(replace != 0);
  ins->out = out;
  // The inserter needs its own reference, as the local one is released at done on success too.
  out->AddRef();
  ins->outInfo = info;
  if (!(ins->outPix = NewWAPIX(out, 1))) goto nomem;
  ins->copy = BYTE(copyAll != 0);
  ins->noLayer = 1;
  if (layer) {
    ins->noLayer = 0;
    ins->layer = layer;
    layer->AddRef();
    if (!(ins->layerPix = NewWAPIX(layer, 1))) goto nomem;
  }
  if (maskFrg) {
    LVRECT mr;
    if (!(maskWA = GetMaskWA(maskFrg))) {
      // Freed and nulled here so that the second FreeInserter, at fail, gets null.
      FreeInserter(ins);
      ins = nullptr;
      LVERR(s, LVE_BADARG);
      goto fail;
    }
    ins->mask = maskWA;
    // Ownership has passed to ins, which releases the mask in FreeInserter.
    maskWA = nullptr;
    if (!(ins->maskPix = NewWAPIX(ins->mask, 1))) goto nomem;
    FillWAInfo(ins->mask, &ins->maskInfo);
    GetMaskRect(maskFrg, &mr);
    LVRectToRect(&ins->maskRect, &mr);
  }
  if (method == 0 && frag && GetFragmentType(frag) != FRGT_EMPTY) {
    // The parameter is in pixels and the fragment's value in tenths, so 3 is passed as 30.
    int value = smooth * 10;
    // At least 1 even for an empty rectangle: calloc of zero bytes may return null, which would be
    // taken for lack of memory.
    int width = rect.right - rect.left > 0 ? rect.right - rect.left : 1;
    // A fragment that carries this value already keeps its smoothed edge from the last
    // run: it is read as it is rather than computed again.
    if (value != 0 && GetSmoothEdgeVal(frag) == value) ins->edgeAccess = InitAccessToSmoothedEdge(frag, nullptr);
    if (!ins->edgeAccess && !(ins->edgeAccess = InitAccessToSmoothedEdge(frag, &value))) goto nomem;
    if (!(ins->edge = static_cast<BYTE *>(calloc(size_t(width), 1)))) goto nomem;
    if (edgeFrg) {
      if (!(ins->edge2Access = InitAccessToSmoothedEdge(edgeFrg, nullptr))) goto nomem;
      if (!(ins->edge2 = static_cast<BYTE *>(calloc(size_t(width), 1)))) goto nomem;
    }
  } else {
    ins->noEdge = 1;
    // Without an edge buffer the COPY variants are the ones that can run.
    ins->copy = 1;
  }
  {
    bool layerOn = !ins->noLayer, e2 = ins->edge2 != nullptr, rep = ins->replace, cp = ins->copy;
    // The type codes fix the processed pixel's size: up to 16 the rows hold 32-bit pixels, for 32
    // and 64 they hold 64-bit ones. The indexed routines ignore replace, layer, second edge and
    // copy.
    switch (info.type) {
      case 1: ins->blend = BlendIndexed<1>; break;
      case 2: ins->blend = BlendIndexed<4>; break;
      case 4: ins->blend = BlendIndexed<8>; break;
      case 8: ins->blend = Choose<P32, 1>(rep, layerOn, e2, cp); break;
      case 16: ins->blend = Choose<P32, 3>(rep, layerOn, e2, cp); break;
      case 32: ins->blend = Choose<P64, 1>(rep, layerOn, e2, cp); break;
      case 64: ins->blend = Choose<P64, 3>(rep, layerOn, e2, cp); break;
      default: goto nomem;
    }
  }
  if (rowWidth) *rowWidth = rect.right - rect.left > 0 ? rect.right - rect.left : 1;
  goto done;
// Falls through to fail, where freeing null does nothing.
nomem:
  FreeInserter(ins);
  ins = nullptr;
  LVERR(s, LVE_MEMORY);
fail:
  FreeInserter(ins);
  ins = nullptr;
// Success comes here as well: the local references go, while those in ins keep the work areas
// alive.
done:
  if (out) out->Release();
  if (layer) layer->Release();
  if (frag) DeleteFragment(frag);
  if (maskFrg) DeleteFragment(maskFrg);
  if (edgeFrg) DeleteFragment(edgeFrg);
  return ins;
}

// The access still belongs to the inserter and ends with it, so the caller must not free it.
SmoothedEdgeAccess *LVGetSmoothEdgeData(LVSITE *, LVROWINSERTER *ins) { return ins ? ins->edgeAccess : nullptr; }

// Writes one row, in any order of y. The edge rows are fetched first because both the mask update
// and the blend read them; row must hold one processed pixel for each column of the rectangle.
int LVInsertProcessedRow(LVSITE *s, LVTOOLINSTANCE *, int y, const void *row, LVROWINSERTER *ins) {
  if (!row || !ins) return LVERR(s, LVE_BADARG);
  if (y < 0 || y >= ins->outInfo.height) return LVERR(s, LVE_BADARG);
  const int width = ins->rect.right - ins->rect.left;
  // An empty rectangle is a success with nothing written.
  if (width <= 0) return 0;
  if (!ins->noEdge) {
    if (!GetSmoothedEdgeRow(ins->edge, y, ins->rect.left, width, ins->edgeAccess)) return LVERRK(s, LVE_MEMORY);
    if (ins->edge2 && !GetSmoothedEdgeRow(ins->edge2, y, ins->rect.left, width, ins->edge2Access))
      return LVERRK(s, LVE_MEMORY);
    // The mask is updated just where it overlaps the rectangle; outside that it keeps its
    // contents.
    if (ins->mask && y >= ins->maskRect.top && y < ins->maskRect.bottom) {
      BYTE *m = GetWAPIXRow(y - ins->maskRect.top, ins->maskPix);
      if (!m) return LVERRK(s, LVE_MEMORY);
      const bool wide = ins->outInfo.type == 32 || ins->outInfo.type == 64;
      int x0 = ins->rect.left > ins->maskRect.left ? ins->rect.left : ins->maskRect.left;
      int x1 = ins->rect.right < ins->maskRect.right ? ins->rect.right : ins->maskRect.right;
      for (int x = x0; x < x1; ++x) {
        const int i = x - ins->rect.left;
        unsigned E = ins->edge[i], T;
        if (wide) {
          ULONGLONG p = static_cast<const ULONGLONG *>(row)[i];
          if (p == ~0ull) continue;
          T = P64::T(p);
        } else {
          DWORD p = static_cast<const DWORD *>(row)[i];
          if (p == 0xFFFFFFFFu) continue;
          T = p >> 24;
        }
        // Where the edge blocks the pixel completely, the mask keeps its old value.
        if (E >= 255) continue;
        BYTE &mb = m[x - ins->maskRect.left];
        // The mask receives the opacity with which the pixel arrives: E = 0 and T = 0 give 255, T
        // = 255 gives 0, and E = 55 with T = 55 gives 200 * 200 / 255 = 156.
        mb = T == 0 ? BYTE(255 - E) : T == 255 ? 0 : BYTE((255 - E) * (255 - T) / 255);
      }
    }
  }
  BYTE *out = GetWAPIXRow(y, ins->outPix);
  if (!out) return LVERRK(s, LVE_MEMORY);
  BYTE *alpha = nullptr;
  if (ins->layerPix && !(alpha = GetWAPIXRow(y, ins->layerPix))) return LVERRK(s, LVE_MEMORY);
  if (!ins->blend(row, out, alpha, ins)) return LVERRK(s, LVE_MEMORY);
  return 0;
}

void LVEndInsertProcessedRow(LVSITE *, LVTOOLINSTANCE *, LVROWINSERTER *ins) { FreeInserter(ins); }

}  // extern "C"
