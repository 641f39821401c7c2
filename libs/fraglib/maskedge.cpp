// The soft edge (inward ramp) and the edge distances of mask fragments. Every edge state
// owns its ramp, so edge states of different masks may be open and read at once, on
// different threads too.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "fraginternal.h"

using namespace ZkWA2000;

namespace frg {
namespace {

// Opened by BuildState, read by the row functions and released by FreeState. It holds one
// reference on the mask, so the mask outlives the caller's own reference. The type must stay the
// first word, because callers see the state only as an FrgEdgeState. Reading distances updates top
// and bottom, so one state must not be read by two threads at once.
struct MaskEdgeState {
  int type;  // FRGT_MASK
  FRAGMENT *mask;
  LVRECT bound;     // tight box of the non-zero bytes
  LVRECT maskRect;  // origin and work-area size
  int *top;         // per bound column: the cached vertical run [top, bottom)
  int *bottom;
  WAPIX *rows;
  WAPIX *pixels;
  int inverted;
  BYTE *ramp;  // maskRect.width x maskRect.height, or null
};

MaskEdgeState *AsState(FrgEdgeState *s) { return reinterpret_cast<MaskEdgeState *>(s); }

void FreeState(MaskEdgeState *s) {
  if (!s) return;
  delete s->rows;
  delete s->pixels;
  // This also releases bottom, which points into the second half of the same block.
  FreeFixed(s->top);
  FreeFixed(s->ramp);
  if (s->mask) DeleteFragment(s->mask);
  FreeFixed(s);
}

MaskEdgeState *BuildState(FRAGMENT *mask, bool withBound) {
  LVRECT bound{0, 0, 0, 0};
  if (withBound && !GetFragmentBoundRect(mask, &bound)) return nullptr;
  LVRECT mr;
  if (!GetMaskRect(mask, &mr)) return nullptr;
  auto *s = static_cast<MaskEdgeState *>(AllocFixed(sizeof(MaskEdgeState)));
  if (!s) return nullptr;
  WA *wa = AsMask(mask)->wa;
  s->rows = NewWAPIX(wa, 0);
  s->pixels = NewWAPIX(wa, 0);
  if (bound.width > 0) {
    s->top = static_cast<int *>(AllocFixed(sizeof(int) * 2 * (size_t)bound.width));
    s->bottom = s->top ? s->top + bound.width : nullptr;
  }
  if (!s->rows || !s->pixels || (bound.width > 0 && !s->top)) {
    FreeState(s);
    return nullptr;
  }
  s->type = FRGT_MASK;
  // The reference is taken only when nothing more can fail, so the early exits above have none to
  // give back.
  ShareFragment(mask);
  s->mask = mask;
  s->bound = bound;
  s->maskRect = mr;
  s->inverted = mask->inverted;
  return s;
}

// The ramp of a mask: erode with a w x w window, then average over another one.
bool MakeRamp(MaskEdgeState *s, int w) {
  // The window width w is odd, so half pixels lie on each side of its centre. The copies are
  // padded by half zeros all round, which makes pixels beyond the mask count as unselected: a
  // selection touching the mask's border gets a ramp there too.
  const int W = s->maskRect.width, H = s->maskRect.height, half = (w - 1) / 2;
  const size_t PW = (size_t)W + w - 1, PH = (size_t)H + w - 1;
  std::vector<BYTE> pad(PW * PH, 0), tmp(PW * PH, 0), eroded(PW * PH, 0);
  for (int y = 0; y < H; ++y) {
    const BYTE *row = GetWAPIXRow(y, s->rows);
    if (!row) break;
    std::memcpy(&pad[(y + half) * PW + half], row, (size_t)W);
  }
  // erosion: the minimum over rows, then over columns
  for (int y = half; y < half + H; ++y) {
    BYTE *out = &tmp[y * PW];
    // 255 is the neutral start for a minimum.
    std::memset(out, 255, PW);
    for (int k = y - half; k <= y + half; ++k) {
      const BYTE *in = &pad[k * PW];
      for (size_t x = 0; x < PW; ++x) out[x] = std::min(out[x], in[x]);
    }
    BYTE *dst = &eroded[y * PW + half];
    // The window starting at x is centred on padded column x + half, which is mask column x, the
    // place dst[x] stands for.
    for (int x = 0; x < W; ++x) {
      BYTE m = 255;
      for (int k = 0; k < w; ++k) m = std::min(m, out[x + k]);
      dst[x] = m;
    }
  }
  s->ramp = static_cast<BYTE *>(AllocFixed((size_t)W * H));
  if (!s->ramp) return false;
  // average: column sums over w rows, then a running window of w columns
  std::vector<unsigned> colSum(PW);
  // Eroding first moves the edge inwards by half, and averaging spreads it back by the same
  // amount, so the ramp stays inside the selection. With w = 3 and a long straight edge of 255 the
  // first selected pixel becomes 0 after erosion; the averages from the edge inwards are then 85,
  // 170, 255, and the pixel outside stays 0.
  const unsigned area = (unsigned)w * (unsigned)w;
  for (int y = 0; y < H; ++y) {
    std::fill(colSum.begin(), colSum.end(), 0u);
    for (int k = y; k < y + w; ++k) {
      const BYTE *in = &eroded[k * PW];
      for (size_t x = 0; x < PW; ++x) colSum[x] += in[x];
    }
    unsigned sum = 0;
    for (int k = 0; k < w; ++k) sum += colSum[k];
    BYTE *out = s->ramp + (size_t)y * W;
    for (int x = 0; x < W; ++x) {
      out[x] = (BYTE)(sum / area);
      // Moving one pixel right drops column x and takes in column x + w, so the cost per pixel
      // does not grow with w. The test keeps x + w within the padded row at the last pixel.
      if (x + 1 < W) sum = sum - colSum[x] + colSum[x + w];
    }
  }
  return true;
}

}  // namespace

// Gives a state without a ramp, good for distances and for MaskSmoothRow with width 0.
FrgEdgeState *BuildMaskEdgeState(FRAGMENT *mask) {
  if (!IsType(mask, FRGT_MASK)) return nullptr;
  try {
    return reinterpret_cast<FrgEdgeState *>(BuildState(mask, true));
  } catch (...) {
    return nullptr;
  }
}

void FreeMaskEdgeState(FrgEdgeState *s) { FreeState(AsState(s)); }

FrgEdgeState *MaskBeginSmooth(FRAGMENT *f, int width) {
  MaskEdgeState *s = BuildState(f, true);
  if (!s || width <= 0) return reinterpret_cast<FrgEdgeState *>(s);
  // An even width is rounded up, 4 to 5, so that the window has a centre pixel.
  int w = (width & 1) ? width : width + 1;
  // the padded copies must fit in memory
  const long long padded = ((long long)s->maskRect.width + w) * ((long long)s->maskRect.height + w);
  // MakeRamp allocates three buffers of the padded size, so the limit is checked before any of
  // them is requested.
  if (w < 1 || (long long)s->maskRect.width + w > INT_MAX / 2 || (long long)s->maskRect.height + w > INT_MAX / 2 ||
      padded > (1LL << 32)) {
    FreeState(s);
    return nullptr;
  }
  bool ok = false;
  // Running out of memory in the vectors throws; it is turned into a failure here so that the
  // state and its mask reference are released.
  try {
    ok = MakeRamp(s, w);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    FreeState(s);
    return nullptr;
  }
  return reinterpret_cast<FrgEdgeState *>(s);
}

int MaskSmoothRow(BYTE *out, int y, int x, int count, int width, FrgEdgeState *es) {
  MaskEdgeState *s = AsState(es);
  // Here width only chooses the source: 0 reads the mask's own bytes, any other value reads the
  // ramp built at opening, whatever width that was built with.
  if (count <= 0 || width < 0 || (width > 0 && !s->ramp)) return 0;
  const BYTE outside = IsFrgInverted(s->mask) ? 0 : 255;
  const LVRECT &b = s->bound;
  long long yy = y;
  if (yy < b.y || yy >= (long long)b.y + b.height) {
    std::memset(out, outside, (size_t)count);
    return 1;
  }
  long long x0 = std::max<long long>(x, b.x), x1 = std::min<long long>((long long)x + count, (long long)b.x + b.width);
  if (x0 >= x1) {
    std::memset(out, outside, (size_t)count);
    return 1;
  }
  // The row is written in three pieces. For x 0, count 10 and a bound over columns 3 to 6, x0 is 3
  // and x1 is 7: three outside bytes, four from the source, three outside bytes.
  std::memset(out, outside, (size_t)(x0 - x));
  std::memset(out + (x1 - x), outside, (size_t)((long long)x + count - x1));
  long long r = yy - s->maskRect.y, c = x0 - s->maskRect.x;
  // the bound lies inside the mask rectangle; guard against a mask changed meanwhile
  if (r < 0 || r >= s->maskRect.height || c < 0 || c + (x1 - x0) > s->maskRect.width) return 0;
  const BYTE *src;
  if (width == 0) {
    src = GetWAPIXRow((int)r, s->rows);
    if (!src) return 0;
  } else {
    src = s->ramp + r * s->maskRect.width;
  }
  src += c;
  BYTE *dst = out + (x0 - x);
  const long long n = x1 - x0;
  if (s->inverted) {
    std::memcpy(dst, src, (size_t)n);
  } else {
    // The output is the part to be kept, 255 minus coverage, so a ramp value of 85 is written as
    // 170.
    for (long long i = 0; i < n; ++i) dst[i] = (BYTE)(255 - src[i]);
  }
  return 1;
}

int MaskDistanceRow(EdgeDistances *out, int y, int x, int count, FrgEdgeState *es) {
  MaskEdgeState *s = AsState(es);
  if (count <= 0 || IsFrgInverted(s->mask)) return 0;
  const LVRECT &b = s->bound;
  if ((long long)y < b.y || (long long)y >= (long long)b.y + b.height) {
    for (int i = 0; i < count; ++i) out->left[i] = -1;
    return 1;
  }
  long long x0 = std::max<long long>(x, b.x), x1 = std::min<long long>((long long)x + count, (long long)b.x + b.width);
  // Only left is written for unselected pixels; the other three arrays keep what they held, so a
  // reader must test left first.
  for (long long i = 0; i < count; ++i)
    if ((long long)x + i < x0 || (long long)x + i >= x1) out->left[i] = -1;
  if (x0 >= x1) return 1;
  const int r = (int)((long long)y - s->maskRect.y);
  const int W = s->maskRect.width, H = s->maskRect.height;
  if (r < 0 || r >= H) return 0;
  const BYTE *row = GetWAPIXRow(r, s->rows);
  if (!row) return 0;
  // Single-pixel reads serve the walks up and down a column; a pixel that cannot be read counts as
  // unselected and ends the walk.
  auto at = [&](int c, int rr) -> int {
    unsigned short v = 0, c1 = 0, c2 = 0;
    if (!GetWAPIXPixel(c, rr, &v, &c1, &c2, s->pixels)) return 0;
    return v;
  };
  int start = 0, end = 0;
  bool prevZero = true;
  for (long long px = x0; px < x1; ++px) {
    const long long i = px - x;
    const long long cc = px - s->maskRect.x;
    if (cc < 0 || cc >= W) {
      out->left[i] = -1;
      prevZero = true;
      continue;
    }
    const int c = (int)cc;
    if (!row[c]) {
      out->left[i] = -1;
      prevZero = true;
      continue;
    }
    // The horizontal run is measured once, at its first requested pixel, and reused until a zero
    // byte ends it. The walk may go beyond the requested columns, since the true edge can lie
    // outside them.
    if (prevZero) {
      start = c;
      while (start > 0 && row[start - 1]) --start;
      end = c + 1;
      while (end < W && row[end]) ++end;
      prevZero = false;
    }
    // The pixel itself is not counted: in a run over columns 4 to 8, column 5 gets left 1 and
    // right 3.
    out->left[i] = c - start;
    out->right[i] = end - c - 1;
    const int k = (int)(px - b.x);
    // Each bound column remembers its last vertical run, so reading row after row walks a column
    // again only when the row leaves that run. A run over rows 10 to 14 serves all five rows; row
    // 12 gets up 2 and down 2.
    if (r < s->top[k] || r >= s->bottom[k]) {
      int t = r;
      while (t > 0 && at(c, t - 1)) --t;
      int e = r + 1;
      while (e < H && at(c, e)) ++e;
      s->top[k] = t;
      s->bottom[k] = e;
    }
    out->up[i] = r - s->top[k];
    out->down[i] = s->bottom[k] - r - 1;
  }
  return 1;
}

int MaskEndSmooth(FrgEdgeState *es) {
  // This also gives back the reference on the mask, which may delete the mask if it was the last
  // one.
  FreeState(AsState(es));
  return 0;  // the answer of deleting the ramp, or 0 without one
}

}  // namespace frg
