// The row compositors. Values are 8- or 16-bit samples; coverage is always 8-bit and the
// tables are looked up by a sample's high byte. Products are formed in 64 bits.
#include "layercompose.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Blends rows of layer pixels into a target row, with the channel count and sample width fixed at
// compile time; the exported row functions pick the instance from the pixel step. For each pixel
// the coverages are multiplied together, put through the layer's opacity table (dissolve
// compositing skips it), lowered by the range tables and then used to mix the blended colour into
// the target. ClippedRun folds the base layer into the source pixel before those last stages.
// ComposeRow and ClippedRun also raise the target coverage where there is one, while MergeRow
// changes samples only. Rows at whole coverage may take shortcuts that work on bytes.
typedef long long i64;

// Multiply and Screen of 8-bit samples at whole coverage over an opaque target give each
// sample a * b / 255 (Screen: 255 - (255 - a) (255 - b) / 255) on its own, the channels alike,
// so a run of them is worked as plain bytes. For every product x of two bytes,
// (x + 1 + (x >> 8)) >> 8 is x / 255 rounded down, in 16 bits; Screen is the product of the
// inverted samples, inverted. A block is 32 pixels; it is worked so only when its target
// coverage is whole (or absent): false leaves it untouched for the pixel loop.
const int kWholeBlock = 32;
typedef bool (*WholeBlockFn)(BYTE *dst, const BYTE *src, const BYTE *tcov);

// Both forms round the product down, so Screen itself rounds up. For 100 and 50, Multiply gives
// 5000 / 255 = 19, and Screen gives 255 - 155 * 205 / 255 = 255 - 124 = 131.
template <bool SCREEN>
inline BYTE MulByte(unsigned a, unsigned b) {
  if (SCREEN) return BYTE(255 - (255 - a) * (255 - b) / 255);
  return BYTE(a * b / 255);
}

template <int CH, bool SCREEN>
bool WholeBlockScalar(BYTE *dst, const BYTE *src, const BYTE *tcov) {
  // All 32 coverages are tested before the first write; testing inside the sample loop could
  // return false with part of the block already blended, and the pixel loop would then blend it a
  // second time.
  if (tcov)
    for (int i = 0; i < kWholeBlock; ++i)
      if (tcov[i] != 255) return false;
  for (int i = 0; i < kWholeBlock * CH; ++i) dst[i] = MulByte<SCREEN>(src[i], dst[i]);
  return true;
}

#if defined(__x86_64__)
template <bool SCREEN>
inline __m128i MulBytes16(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), inv = _mm_set1_epi8(char(0xFF));
  if (SCREEN) a = _mm_xor_si128(a, inv), b = _mm_xor_si128(b, inv);
  // Unpacking against zero widens the bytes to 16 bits. The low half of the product is the whole
  // product, as 255 * 255 = 65025 still fits in an unsigned word.
  __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  // The sum cannot overflow: the largest product gives 65025 + 1 + 254 = 65280, which shifts down
  // to 255. A product of 25600 gives 25600 + 1 + 100 = 25701, which shifts down to 100, the same
  // as 25600 / 255 rounded down.
  lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, one), _mm_srli_epi16(lo, 8)), 8);
  hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, one), _mm_srli_epi16(hi, 8)), 8);
  // The pack saturates, but no word here is above 255, so it only narrows them.
  const __m128i r = _mm_packus_epi16(lo, hi);
  return SCREEN ? _mm_xor_si128(r, inv) : r;
}

template <int CH, bool SCREEN>
bool WholeBlockSse2(BYTE *dst, const BYTE *src, const BYTE *tcov) {
  if (tcov) {
    const __m128i all = _mm_set1_epi8(char(0xFF));
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tcov));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(tcov + 16));
    // The two halves are joined before the mask is taken, so each of the 16 bits stands for two
    // pixels and one coverage below 255 in either half clears its bit.
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(t0, all), _mm_cmpeq_epi8(t1, all))) != 0xFFFF) return false;
  }
  // 32 * CH is 32 or 96 bytes, a multiple of both vector widths, so no tail is left over. The
  // loads and stores are the unaligned kind because a row may start at any address.
  for (int i = 0; i < kWholeBlock * CH; i += 16) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), MulBytes16<SCREEN>(s, d));
  }
  return true;
}

// The target attribute lets this one function use AVX2 while the rest of the file is built for the
// baseline processor. It must therefore be reached only after the processor check in WholeBlock,
// and its caller carries the same attribute so that it can be inlined there.
template <bool SCREEN>
__attribute__((target("avx2"))) inline __m256i MulBytes32(__m256i a, __m256i b) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1), inv = _mm256_set1_epi8(char(0xFF));
  if (SCREEN) a = _mm256_xor_si256(a, inv), b = _mm256_xor_si256(b, inv);
  // unpacking and packing both work within 128-bit lanes, so the bytes keep their places
  __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero));
  __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero));
  lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, one), _mm256_srli_epi16(lo, 8)), 8);
  hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, one), _mm256_srli_epi16(hi, 8)), 8);
  const __m256i r = _mm256_packus_epi16(lo, hi);
  return SCREEN ? _mm256_xor_si256(r, inv) : r;
}

template <int CH, bool SCREEN>
__attribute__((target("avx2"))) bool WholeBlockAvx2(BYTE *dst, const BYTE *src, const BYTE *tcov) {
  if (tcov) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(tcov));
    // With 32 lanes the mask fills the whole int, so all bits set reads as -1.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(t, _mm256_set1_epi8(char(0xFF)))) != -1) return false;
  }
  for (int i = 0; i < kWholeBlock * CH; i += 32) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), MulBytes32<SCREEN>(s, d));
  }
  return true;
}
#endif

// The widest form the processor has, chosen once.
template <int CH, bool SCREEN>
WholeBlockFn WholeBlock() {
#if defined(__x86_64__)
  // The static belongs to one instantiation, so each pairing of CH and SCREEN keeps its own
  // pointer, and the processor is asked on the first call only.
  static const WholeBlockFn f = __builtin_cpu_supports("avx2") ? WholeBlockAvx2<CH, SCREEN> : WholeBlockSse2<CH, SCREEN>;
  return f;
#else
  return WholeBlockScalar<CH, SCREEN>;
#endif
}

template <bool WIDE>
inline unsigned Get(const BYTE *p, int i) {
  // Wide samples are put together byte by byte, low byte first, so the row needs no 2-byte
  // alignment.
  if (WIDE) return unsigned(p[i * 2]) | (unsigned(p[i * 2 + 1]) << 8);
  return p[i];
}
template <bool WIDE>
inline void Put(BYTE *p, int i, i64 v) {
  // The value is cut to the sample width without clamping; callers must pass one that is already
  // in range.
  if (WIDE) {
    p[i * 2] = BYTE(v);
    p[i * 2 + 1] = BYTE(v >> 8);
  } else {
    p[i] = BYTE(v);
  }
}
template <bool WIDE>
inline unsigned Hi(unsigned v) {
  return WIDE ? v >> 8 : v;
}

// The CH channel values of pixel i, in R, G, B order for colour.
template <int CH, bool WIDE>
inline void Load(const BYTE *row, int i, unsigned v[3]) {
  if (CH == 1) {
    v[0] = Get<WIDE>(row, i);
    // The unused channels are zeroed because callers pack all three words even for grey.
    v[1] = v[2] = 0;
  } else {
    v[2] = Get<WIDE>(row, i * 3);
    v[1] = Get<WIDE>(row, i * 3 + 1);
    v[0] = Get<WIDE>(row, i * 3 + 2);
  }
}
template <int CH, bool WIDE>
inline void Store(BYTE *row, int i, const i64 v[3]) {
  if (CH == 1) {
    Put<WIDE>(row, i, v[0]);
  } else {
    Put<WIDE>(row, i * 3, v[2]);
    Put<WIDE>(row, i * 3 + 1, v[1]);
    Put<WIDE>(row, i * 3 + 2, v[0]);
  }
}

inline BYTE Min(BYTE a, BYTE b) { return a < b ? a : b; }

// Returns the smallest of c and the entries found for the source pixel, so the tables can lower
// the coverage but never raise it. Grey reads table 0 alone; colour reads tables 1 to 3 by channel
// and table 0 by the mean.
template <int CH, bool WIDE>
inline BYTE SourceLimit(const CLayer &L, BYTE c, const unsigned s[3]) {
  if (CH == 1) return Min(c, L.RangeTable(0)[Hi<WIDE>(s[0])]);
  unsigned r = Hi<WIDE>(s[0]), g = Hi<WIDE>(s[1]), b = Hi<WIDE>(s[2]);
  c = Min(c, L.RangeTable(1)[r]);
  c = Min(c, L.RangeTable(2)[g]);
  c = Min(c, L.RangeTable(3)[b]);
  return Min(c, L.RangeTable(0)[(b + g + r) / 3]);
}
// Works as SourceLimit does, but on the target pixel and with tables 4 to 7. Red does not count in
// the last lookup: a pixel with r 255, g 0 and b 0 reads entry 0 of table 4.
template <int CH, bool WIDE>
inline BYTE DestLimit(const CLayer &L, BYTE c, const unsigned d[3]) {
  if (CH == 1) return Min(c, L.RangeTable(4)[Hi<WIDE>(d[0])]);
  unsigned r = Hi<WIDE>(d[0]), g = Hi<WIDE>(d[1]), b = Hi<WIDE>(d[2]);
  c = Min(c, L.RangeTable(5)[r]);
  c = Min(c, L.RangeTable(6)[g]);
  c = Min(c, L.RangeTable(7)[b]);
  return Min(c, L.RangeTable(4)[(2 * b + g) / 3]);  // as the format has it: not the mean
}

// Puts the blended r into the target by coverage c and target coverage *t (null: opaque).
template <int CH>
inline void Mix(i64 out[3], const unsigned s[3], const unsigned d[3], uint64_t r, unsigned c, BYTE *t) {
  // A null t is read as 255 and so ends in the first branch, which does not write coverage; the
  // branches that write *t are reached only with a real pointer. Callers pass a nonzero c.
  unsigned tv = t ? *t : 255;
  if (tv == 255) {
    for (int k = 0; k < CH; ++k) out[k] = c == 255 ? i64(PixelWord(r, k)) : (i64(PixelWord(r, k)) * c + i64(d[k]) * (255 - c)) / 255;
  } else if (tv == 0) {
    // An empty target has no colour to blend with, so the plain source is stored and r is not
    // used.
    for (int k = 0; k < CH; ++k) out[k] = s[k];
    *t = BYTE(c);
  } else if (c == 255) {
    // The target coverage decides how much of the blend shows against the plain source: with tv
    // 128, a blend of 50 and a source of 100 give (50 * 128 + 100 * 127) / 255 = 74.
    for (int k = 0; k < CH; ++k) out[k] = (i64(PixelWord(r, k)) * tv + i64(s[k]) * (255 - tv)) / 255;
    *t = 255;
  } else {
    // U is the combined coverage scaled by 255, and also the sum of the three weights below, so
    // the result is a true weighted mean. With c and tv both 128, U is 48896, the weights are
    // 16256, 16384 and 16256, and the new coverage is 48896 / 255 = 191. U cannot be zero, since c
    // and tv are both above zero here.
    i64 U = 255 * i64(c) + 255 * i64(tv) - i64(c) * tv;
    for (int k = 0; k < CH; ++k)
      out[k] = (i64(d[k]) * tv * (255 - c) + i64(PixelWord(r, k)) * c * tv + i64(s[k]) * c * (255 - tv)) / U;
    *t = BYTE(U / 255);
  }
}

// Composes count pixels of src into dst. cov1, cov2 and tcov may be null, which stands for whole
// coverage. The work is tried in order of cost: a plain copy, then blocks of bytes, then the pixel
// lambda, and the faster paths must give exactly what the lambda would.
template <int CH, bool WIDE>
void ComposeRow(CLayer &L, BYTE *dst, const BYTE *src, const BYTE *cov1, const BYTE *cov2, int count, BYTE *tcov,
                RowPlace at) {
  const uint32_t M = WIDE ? 65535 : 255;
  const int mode = L.GetBlendMode();
  const bool dissolve = mode == BLEND_DISSOLVE;
  const BYTE *opT = L.OpacityTable();
  const bool ranges = L.RangesInUse();
  BlendFunction blend = L.GetBlendCallback();
  const uint32_t P = L.BlendParam();
  const uint64_t id = L.UniqueId();
  // The normal mode gives the source itself (its samples never pass M): no call a pixel.
  const bool normal = blend == BlendNormal;
  // Whole coverage in the normal mode without ranges: every pixel becomes the source's and
  // every target coverage whole (the mix of a source with itself gives it back exactly).
  if (normal && !dissolve && !ranges && !cov1 && !cov2 && opT[255] == 255) {
    // A negative count would turn into a huge size_t in the copy below.
    if (count <= 0) return;
    std::memmove(dst, src, size_t(count) * CH * (WIDE ? 2 : 1));
    if (tcov) std::memset(tcov, 255, size_t(count));
    return;
  }
  auto pixel = [&](int i) {
    unsigned c = cov1 ? cov1[i] : 255;
    // Coverages multiply and round down: 128 with 128 gives 16384 / 255 = 64.
    if (cov2) c = cov2[i] * c / 255;
    // Dissolve skips the opacity table; its parameter P goes into the draw below instead, so a
    // pixel shows or not as a whole and c is left to the coverages and ranges.
    if (!dissolve) c = opT[c];
    if (!c) return;  // the ranges only lower the coverage
    unsigned s[3], d[3];
    Load<CH, WIDE>(src, i, s);
    Load<CH, WIDE>(dst, i, d);
    if (ranges) {
      c = SourceLimit<CH, WIDE>(L, BYTE(c), s);
      // The target's tables are read only where the target already has some coverage; with none, d
      // holds no colour worth testing.
      if (tcov && tcov[i]) c = DestLimit<CH, WIDE>(L, BYTE(c), d);
    }
    if (!c) return;
    uint64_t r;
    if (dissolve) {
      // Each pixel draws from its own position, so a recomposed cell looks the same.
      if (!DissolveShows(DissolveDraw(at.x + i, at.y, id), P)) return;
      r = PackPixel(s[0], s[1], s[2]);
    } else if (normal) {
      r = PackPixel(s[0], s[1], s[2]);
    } else {
      r = blend(PackPixel(s[0], s[1], s[2]), PackPixel(d[0], d[1], d[2]), P, M);
      // When the blend reports that it keeps the destination, both the samples and the target
      // coverage stay as they were.
      if (KeepsDestination(r)) return;
    }
    i64 out[3];
    Mix<CH>(out, s, d, r, c, tcov ? tcov + i : nullptr);
    Store<CH, WIDE>(dst, i, out);
  };
  int i = 0;
  if constexpr (!WIDE) {
    // Multiply and Screen at whole coverage: blocks over a whole target as bytes, the rest
    // (and blocks with any other target coverage) pixel by pixel.
    if (!dissolve && !ranges && !cov1 && !cov2 && opT[255] == 255 && (blend == BlendMultiply || blend == BlendScreen)) {
      // Both functions share one signature, so the loop below does not care which mode runs. A
      // block that returns false has written nothing, and its 32 pixels then go through the
      // lambda.
      const WholeBlockFn block = blend == BlendMultiply ? WholeBlock<CH, false>() : WholeBlock<CH, true>();
      for (; i + kWholeBlock <= count; i += kWholeBlock)
        if (!block(dst + size_t(i) * CH, src + size_t(i) * CH, tcov ? tcov + i : nullptr))
          for (int j = i; j < i + kWholeBlock; ++j) pixel(j);
    }
  }
  // Takes what the blocks left, or the whole row if they were not used: for 70 pixels, two blocks
  // cover 64 and the last 6 are done here.
  for (; i < count; ++i) pixel(i);
}

// Blends into a target whose coverage is not tracked: flags only says where the target's range
// tables apply and is never written. The result is a plain mix of blend and old sample by c.
template <int CH, bool WIDE>
void MergeRow(CLayer &L, BYTE *dst, const BYTE *src, const BYTE *cov1, const BYTE *cov2, int count, const BYTE *flags) {
  const uint32_t M = WIDE ? 65535 : 255;
  const BYTE *opT = L.OpacityTable();
  const bool ranges = L.RangesInUse();
  // Dissolve merges as the normal blend, without a draw per pixel. That is why the opacity table
  // below is applied in each mode, unlike in ComposeRow.
  BlendFunction blend = L.GetBlendMode() == BLEND_DISSOLVE ? BlendNormal : L.GetBlendCallback();
  const uint32_t P = L.BlendParam();
  for (int i = 0; i < count; ++i) {
    unsigned c = cov1 ? cov1[i] : 255;
    if (cov2) c = cov2[i] * c / 255;
    c = opT[c];
    unsigned s[3], d[3];
    Load<CH, WIDE>(src, i, s);
    Load<CH, WIDE>(dst, i, d);
    if (ranges) {
      c = SourceLimit<CH, WIDE>(L, BYTE(c), s);
      if (flags && flags[i]) c = DestLimit<CH, WIDE>(L, BYTE(c), d);
    }
    if (!c) continue;
    uint64_t r = blend(PackPixel(s[0], s[1], s[2]), PackPixel(d[0], d[1], d[2]), P, M);
    i64 out[3];
    for (int k = 0; k < CH; ++k)
      out[k] = c == 255 ? i64(PixelWord(r, k)) : (i64(c) * PixelWord(r, k) + i64(255 - c) * d[k]) / 255;
    Store<CH, WIDE>(dst, i, out);
  }
}

// The clipping-group variants, chosen by the base: NORMAL (neither locked nor plain-mix),
// PLAIN (plain-mix; `locked` is the base's transparency lock), LOCKED (a locked base that is
// a mask layer or is not plain-mix).
enum ClipVariant { CLIP_NORMAL, CLIP_PLAIN, CLIP_LOCKED };

// Works in two stages for each pixel. First the base pixel b is combined with the layer's own
// pixel x into xp, with c as the coverage that goes with it; how this is done depends on VAR. Then
// xp is blended into the target d with the layer's own mode, opacity and ranges, much as
// ComposeRow does. The locked argument is read only by CLIP_PLAIN.
template <int CH, bool WIDE, int VAR>
void ClippedRun(CLayer &L, const ClippedRow &a, RowPlace at, bool locked) {
  const uint32_t M = WIDE ? 65535 : 255;
  CLayer &B = *a.base;
  const bool dissolve = L.GetBlendMode() == BLEND_DISSOLVE, baseDissolve = B.GetBlendMode() == BLEND_DISSOLVE;
  BlendFunction blend = L.GetBlendCallback(), baseBlend = B.GetBlendCallback();
  const uint32_t P = L.BlendParam(), BP = B.BlendParam();
  const uint64_t id = L.UniqueId(), baseId = B.UniqueId();
  const bool maskBase = B.IsMask();
  const bool paintBase = B.IsPaint() && !maskBase;
  for (int i = 0; i < a.count; ++i) {
    unsigned e = a.mask ? a.mask[i] : 255, p = a.cov2 ? a.cov2[i] : 255;
    unsigned m = a.baseMask ? a.baseMask[i] : 255, q = a.baseCov2 ? a.baseCov2[i] : 255;
    unsigned x[3], b[3] = {0, 0, 0}, d[3];
    Load<CH, WIDE>(a.src, i, x);
    // The base row of a mask layer holds one byte a pixel, read as basePix[i] further down, so it
    // must not be loaded as colour or as 16-bit samples.
    if (!(VAR == CLIP_LOCKED && maskBase)) Load<CH, WIDE>(a.basePix, i, b);
    Load<CH, WIDE>(a.dst, i, d);
    // Starts as the layer's own pixel, which is what remains when the base adds nothing.
    i64 xp[3] = {x[0], x[1], x[2]};
    unsigned c;
    // The base's blend, b as source over x: false when it keeps the destination.
    auto baseOver = [&](uint64_t *y) {
      if (baseDissolve) {
        *y = PackPixel(b[0], b[1], b[2]);
        // The draw uses the base's id and parameter, so the base and the clipped layer each follow
        // their own pattern at the same position.
        return DissolveShows(DissolveDraw(at.x + i, at.y, baseId), BP);
      }
      *y = baseBlend(PackPixel(b[0], b[1], b[2]), PackPixel(x[0], x[1], x[2]), BP, M);
      return !KeepsDestination(*y);
    };
    if (VAR == CLIP_NORMAL) {
      // c is the layer's coverage and k the base's. If the base keeps the destination, the whole
      // step below is skipped and the pixel goes on with x and c unchanged.
      c = e * p / 255;
      unsigned k = m * q / 255;
      if (!baseDissolve) k = B.OpacityTable()[k];
      uint64_t y = 0;
      if (baseOver(&y)) {
        if (c == 255) {
          for (int ch = 0; ch < CH; ++ch)
            xp[ch] = k == 255 ? i64(PixelWord(y, ch)) : (i64(k) * PixelWord(y, ch) + i64(255 - k) * x[ch]) / 255;
        } else if (k == 255) {
          // The base is whole here, so what the layer leaves uncovered is filled by the base
          // colour and the pair becomes whole too.
          for (int ch = 0; ch < CH; ++ch) xp[ch] = (i64(c) * PixelWord(y, ch) + i64(255 - c) * b[ch]) / 255;
          c = 255;
        } else if (c > 0 && k > 0) {
          // The same union as in Mix, with the base lying over the layer. For c 100 and k 200, U
          // is 56500, made up of 5500 for x, 20000 for the blend and 31000 for b, and the new
          // coverage is 221.
          i64 U = 255 * i64(c) + 255 * i64(k) - i64(c) * k;
          for (int ch = 0; ch < CH; ++ch)
            xp[ch] = (i64(c) * (255 - k) * x[ch] + i64(c) * k * PixelWord(y, ch) + i64(k) * (255 - c) * b[ch]) / U;
          c = unsigned(U / 255);
        } else if (c == 0 && k > 0) {
          // Only the base is present, so its colour and coverage stand in for the pair.
          for (int ch = 0; ch < CH; ++ch) xp[ch] = b[ch];
          c = k;
        }
      }
    } else if (VAR == CLIP_PLAIN) {
      // w is how far the base replaces the layer. With the lock on, the base's mask limits the
      // colour change and coverage stays with the layer; without it, the mask takes part in the
      // coverage below.
      unsigned w = locked ? q * m / 255 : q;
      c = e;
      if (w > 0) {
        for (int ch = 0; ch < CH; ++ch) xp[ch] = w == 255 ? i64(b[ch]) : (i64(w) * b[ch] + i64(255 - w) * x[ch]) / 255;
        // Coverage moves from e towards m by the same weight as the colour: with w 100, e 255 and
        // m 51 it is (155 * 255 + 51 * 100) / 255 = 175.
        if (!locked) c = w == 255 ? m : ((255 - w) * e + m * w) / 255;
      }
      // The layer's second coverage is applied last, so it also limits what came from the base.
      c = c * p / 255;
    } else {
      c = e * p / 255;
      if (maskBase) {
        // A mask base has no colour to give; its pixel is composed onto the coverage instead, and
        // xp stays the layer's own pixel.
        c = ComposeBasePixel(BYTE(c), B, a.basePix[i], a.baseMask ? a.baseMask + i : nullptr,
                             a.baseCov2 ? a.baseCov2 + i : nullptr);
      } else if (paintBase) {
        // The base changes the colour only and c is left alone, so a locked base cannot widen the
        // layer's coverage.
        unsigned k = m * q / 255;
        if (!baseDissolve) k = B.OpacityTable()[k];
        uint64_t y = 0;
        if (k > 0 && baseOver(&y))
          for (int ch = 0; ch < CH; ++ch)
            xp[ch] = k == 255 ? i64(PixelWord(y, ch)) : (i64(k) * PixelWord(y, ch) + i64(255 - k) * x[ch]) / 255;
      }
    }
    // The clipped layer's own coverage and blend.
    if (a.fullCoverage) c = 255;
    // Comes after fullCoverage, so the layer's opacity still counts when the coverage was forced
    // whole.
    if (!dissolve) c = L.OpacityTable()[c];
    unsigned xs[3] = {unsigned(xp[0]), unsigned(xp[1]), unsigned(xp[2])};
    if (L.RangesInUse()) {
      // The source ranges test x, the layer's pixel before the base was folded in, although xs is
      // what gets blended.
      c = SourceLimit<CH, WIDE>(L, BYTE(c), x);
      if (a.targetCov && a.targetCov[i]) c = DestLimit<CH, WIDE>(L, BYTE(c), d);
    }
    if (!c) continue;
    uint64_t r;
    if (dissolve) {
      if (!DissolveShows(DissolveDraw(at.x + i, at.y, id), P)) continue;
      r = PackPixel(xs[0], xs[1], xs[2]);
    } else {
      r = blend(PackPixel(xs[0], xs[1], xs[2]), PackPixel(d[0], d[1], d[2]), P, M);
      if (KeepsDestination(r)) continue;
    }
    i64 out[3];
    // xs serves as the source, so over an empty target the colour stored already includes the
    // base.
    Mix<CH>(out, xs, d, r, c, a.targetCov ? a.targetCov + i : nullptr);
    Store<CH, WIDE>(a.dst, i, out);
  }
}

}  // namespace

// step is the size of a pixel in bytes: 2 selects 16-bit grey, and other values are taken as
// 8-bit.
void ComposeRowGrey(CLayer &L, int step, BYTE *dst, const BYTE *src, const BYTE *c1, const BYTE *c2, int n, BYTE *t,
                    RowPlace at) {
  if (step == 2)
    ComposeRow<1, true>(L, dst, src, c1, c2, n, t, at);
  else
    ComposeRow<1, false>(L, dst, src, c1, c2, n, t, at);
}
// A step of 6 is three 16-bit channels; other values are taken as three 8-bit ones.
void ComposeRowColor(CLayer &L, int step, BYTE *dst, const BYTE *src, const BYTE *c1, const BYTE *c2, int n, BYTE *t,
                     RowPlace at) {
  if (step == 6)
    ComposeRow<3, true>(L, dst, src, c1, c2, n, t, at);
  else
    ComposeRow<3, false>(L, dst, src, c1, c2, n, t, at);
}
void MergeRowGrey(CLayer &L, int step, BYTE *dst, const BYTE *src, const BYTE *c1, const BYTE *c2, int n,
                  const BYTE *flags) {
  if (step == 2)
    MergeRow<1, true>(L, dst, src, c1, c2, n, flags);
  else
    MergeRow<1, false>(L, dst, src, c1, c2, n, flags);
}
void MergeRowColor(CLayer &L, int step, BYTE *dst, const BYTE *src, const BYTE *c1, const BYTE *c2, int n,
                   const BYTE *flags) {
  if (step == 6)
    MergeRow<3, true>(L, dst, src, c1, c2, n, flags);
  else
    MergeRow<3, false>(L, dst, src, c1, c2, n, flags);
}
void ComposeClippedRowGrey(CLayer &L, const ClippedRow &row, RowPlace at) {
  if (row.step == 2)
    ClippedRun<1, true, CLIP_NORMAL>(L, row, at, false);
  else
    ClippedRun<1, false, CLIP_NORMAL>(L, row, at, false);
}
void ComposeClippedRowColor(CLayer &L, const ClippedRow &row, RowPlace at) {
  if (row.step == 6)
    ClippedRun<3, true, CLIP_NORMAL>(L, row, at, false);
  else
    ClippedRun<3, false, CLIP_NORMAL>(L, row, at, false);
}
void ComposeClippedPlainRowGrey(CLayer &L, const ClippedRow &row, BOOL locked, RowPlace at) {
  if (row.step == 2)
    ClippedRun<1, true, CLIP_PLAIN>(L, row, at, locked != 0);
  else
    ClippedRun<1, false, CLIP_PLAIN>(L, row, at, locked != 0);
}
void ComposeClippedPlainRowColor(CLayer &L, const ClippedRow &row, BOOL locked, RowPlace at) {
  if (row.step == 6)
    ClippedRun<3, true, CLIP_PLAIN>(L, row, at, locked != 0);
  else
    ClippedRun<3, false, CLIP_PLAIN>(L, row, at, locked != 0);
}
void ComposeClippedLockedRowGrey(CLayer &L, const ClippedRow &row, RowPlace at) {
  if (row.step == 2)
    ClippedRun<1, true, CLIP_LOCKED>(L, row, at, true);
  else
    ClippedRun<1, false, CLIP_LOCKED>(L, row, at, true);
}
void ComposeClippedLockedRowColor(CLayer &L, const ClippedRow &row, RowPlace at) {
  if (row.step == 6)
    ClippedRun<3, true, CLIP_LOCKED>(L, row, at, true);
  else
    ClippedRun<3, false, CLIP_LOCKED>(L, row, at, true);
}

// Composes the base's byte bp over v and returns the new byte. In the special case q alone weighs
// the two and m is not read: with w 51, bp 200 and v 100 the result is (51 * 200 + 204 * 100) /
// 255 = 120.
BYTE ComposeBasePixel(BYTE v, CLayer &base, BYTE bp, const BYTE *m, const BYTE *q) {
  if (base.SpecialCompositing()) {
    unsigned w = q ? *q : 255;
    if (w == 0) return v;
    if (w == 255) return bp;
    return BYTE((w * bp + (255 - w) * v) / 255);
  }
  unsigned k = (m ? *m : 255) * unsigned(q ? *q : 255) / 255;
  bool dissolve = base.GetBlendMode() == BLEND_DISSOLVE;
  if (!dissolve) k = base.OpacityTable()[k];
  if (k == 0) return v;
  // Only the first word carries a value and the limit is always 255, as this works on single
  // bytes. Dissolve takes bp itself and makes no draw.
  uint64_t r = dissolve ? PackPixel(bp, 0, 0) : base.GetBlendCallback()(PackPixel(bp, 0, 0), PackPixel(v, 0, 0), base.BlendParam(), 255);
  if (KeepsDestination(r)) return v;
  unsigned y = PixelWord(r, 0);
  if (k == 255) return BYTE(y);
  return BYTE((k * y + (255 - k) * v) / 255);
}

// Gives the coverage that goes with ComposeBasePixel. The special case moves v towards the base's
// mask and can lower it; otherwise the two are united and the result is never below v.
BYTE ComposeBaseCoverage(BYTE v, CLayer &base, const BYTE *m, const BYTE *q) {
  if (base.SpecialCompositing()) {
    unsigned w = q ? *q : 255, bm = m ? *m : 255;
    if (w == 0) return v;
    if (w == 255) return BYTE(bm);
    return BYTE((w * bm + (255 - w) * v) / 255);
  }
  unsigned k = (m ? *m : 255) * unsigned(q ? *q : 255) / 255;
  if (base.GetBlendMode() != BLEND_DISSOLVE) k = base.OpacityTable()[k];
  if (v == 255) return 255;
  if (v == 0 || k == 255) return BYTE(k);
  // The uncovered share is what gets rounded down, so the union rounds up: 128 with 128 gives 255
  // - 16129 / 255 = 192, where Mix gives 191.
  return BYTE(255 - (255 - k) * (255 - unsigned(v)) / 255);
}
