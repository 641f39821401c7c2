// Stroke painting of the artistic-brush modules: the working image, strokes, the auto angle,
// the relief and the write-back.
#include "psartbrush.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "psworkarea.h"

namespace plugsupport {

namespace {

// Paints brush strokes into a copy of the picture held in memory and writes that copy back row by
// row. ArtOpenRun fills the working image and a copy of the source, ArtBuildMask makes the brush,
// and PlaceStrokes scatters strokes through PaintStroke. Stroke colours come from the source, not
// from what is already painted. The relief functions may then emboss the working image;
// ArtOpenInsert must come before ArtInsertRows, and ArtCloseRun frees what the run holds. The
// random state is kept per thread and starts at 1.
thread_local uint32_t t_artState = 1;

// Bytes of one pixel: 8 and 32 are grey with 8 and 16-bit samples, 16 and 64 have three such
// samples. Any other type gives 0.
int BytesOf(int type) { return type == 8 ? 1 : type == 16 ? 3 : type == 32 ? 2 : type == 64 ? 6 : 0; }

// Raw samples of pixel x of a row: n of them, bytes or 16-bit words.
inline void LoadPixel(const BYTE *row, int x, bool wide, int n, int c[3]) {
  if (wide) {
    const uint16_t *w = reinterpret_cast<const uint16_t *>(row) + size_t(x) * n;
    for (int k = 0; k < n; ++k) c[k] = w[k];
  } else {
    const BYTE *b = row + size_t(x) * n;
    for (int k = 0; k < n; ++k) c[k] = b[k];
  }
}
inline void StorePixel(BYTE *row, int x, bool wide, int n, const int c[3]) {
  if (wide) {
    uint16_t *w = reinterpret_cast<uint16_t *>(row) + size_t(x) * n;
    for (int k = 0; k < n; ++k) w[k] = uint16_t(c[k]);
  } else {
    BYTE *b = row + size_t(x) * n;
    for (int k = 0; k < n; ++k) b[k] = BYTE(c[k]);
  }
}

// The covered pixels of one stroke: (old x (255 - E) + colour x E) / 255 a channel.
template <class T, int N>
void Stamp(ArtRun &r, int left, int right, int top, int bottom, int mi0, int mj0, const int colour[3]) {
  const int w = r.size;
  T c[3];
  for (int k = 0; k < N; ++k) c[k] = T(colour[k]);
  int mj = mj0;
  for (int y = top; y < bottom; ++y) {
    T *p = reinterpret_cast<T *>(r.work.data() + size_t(y) * r.stride) + size_t(left) * N;
    const BYTE *m = r.mask.data() + size_t(mj) * w;
    int mi = mi0;
    for (int x = left; x < right; ++x, p += N) {
      const unsigned E = m[mi];
      // The mask column wraps at the brush size, so a start inside the mask stays within its row.
      if (++mi == w) mi = 0;
      if (!E) continue;
      if (E == 255) {
        for (int k = 0; k < N; ++k) p[k] = c[k];
      } else {
        // An old value of 100 under colour 200 with E = 128 gives (12700 + 25600) / 255 = 150.
        // Even 65535 x 255 fits in 32 bits, so 16-bit samples don't overflow.
        for (int k = 0; k < N; ++k) p[k] = T((unsigned(p[k]) * (255 - E) + unsigned(c[k]) * E) / 255);
      }
    }
    if (++mj == w) mj = 0;
  }
}

int ChannelSum(const BYTE *row, int x, bool wide, int n) {
  int c[3];
  LoadPixel(row, x, wide, n, c);
  return n == 1 ? c[0] : c[0] + c[1] + c[2];
}

// 2B - T of every channel, held to the sample range; false when B and T are equal.
inline bool Relief(const int B[3], const int T[3], int n, int top, int out[3]) {
  bool same = true;
  for (int k = 0; k < n; ++k) same = same && B[k] == T[k];
  // Equal colours mean no relief here, and the caller then keeps the output pixel as it is. That
  // differs from writing B, which may come from another position.
  if (same) return false;
  // B = 100 and T = 140 give 60; B = 200 and T = 100 would give 300 and is held to 255 in 8 bits.
  for (int k = 0; k < n; ++k) out[k] = std::clamp(2 * B[k] - T[k], 0, top);
  return true;
}

}  // namespace

// A linear congruential generator whose 32-bit wraparound is part of the sequence; results run
// from 0 to 32767. From state 1 the next state is 2745024, which returns 41.
int ArtRandom() {
  t_artState = t_artState * 214013u + 2531011u;
  return int((t_artState >> 16) & 0x7FFF);
}

// The brush size in r must be set before, as the margin depends on it, and cut must lie within the
// source, since the copies don't check it. Returns 0 or LVE_MEMORY; after a failure r may hold
// accessors and buffers that ArtCloseRun frees.
int ArtOpenRun(ArtRun &r, ZkWA2000::WA *source, ZkWA2000::WA *target, const LVRECT &cut) {
  r.source = source;
  r.type = source->GetType();
  r.grey = r.type == 8 || r.type == 32;
  r.wide = r.type == 32 || r.type == 64;
  r.srcW = source->GetW();
  r.srcH = source->GetH();
  r.out = cut;
  r.pixelBytes = BytesOf(r.type);
  r.stride = size_t(cut.width) * size_t(r.pixelBytes);
  try {
    r.work.assign(r.stride * size_t(cut.height), 0);
  } catch (...) {
    return LVE_MEMORY;
  }
  // Two accessors on one source let SourceRow read even and odd rows separately, so a row and the
  // one above it can be used together.
  r.srcPx[0] = NewWAPIX(source, 0);
  r.srcPx[1] = NewWAPIX(source, 0);
  if (!r.srcPx[0] || !r.srcPx[1]) return LVE_MEMORY;
  // the working image starts as the target's rectangle (the source's when the target does not
  // match it)
  ZkWA2000::WA *from = target && target->GetType() == r.type && target->GetW() >= cut.x + cut.width &&
                               target->GetH() >= cut.y + cut.height
                           ? target
                           : source;
  WAPIX *px = from == source ? r.srcPx[0] : NewWAPIX(from, 0);
  if (!px) return LVE_MEMORY;
  for (int y = 0; y < cut.height; ++y) {
    const BYTE *row = GetAccessToWAPIXRow(cut.y + y, px);
    if (row) std::memcpy(r.work.data() + size_t(y) * r.stride, row + size_t(cut.x) * r.pixelBytes, r.stride);
  }
  // An accessor opened for the target belongs to this function; the source's own stays in r.
  if (px != r.srcPx[0]) DeleteWAPIX(px);
  // The copy reaches beyond the cut to the left and above only, by half a brush plus one. With
  // size 20 the margin is 11: a cut at x = 50 and 100 wide is copied from 39 with width 111.
  const int margin = std::max(r.size, 0) / 2 + 1;
  const int sx = std::max(cut.x - margin, 0), sy = std::max(cut.y - margin, 0);
  r.srcRect = {sx, sy, cut.x + cut.width - sx, cut.y + cut.height - sy};
  r.srcStride = size_t(r.srcRect.width) * size_t(r.pixelBytes);
  try {
    r.src.assign(r.srcStride * size_t(r.srcRect.height), 0);
  } catch (...) {
    return LVE_MEMORY;
  }
  for (int y = 0; y < r.srcRect.height; ++y) {
    const BYTE *row = GetAccessToWAPIXRow(sy + y, r.srcPx[0]);
    if (row) std::memcpy(r.src.data() + size_t(y) * r.srcStride, row + size_t(sx) * r.pixelBytes, r.srcStride);
  }
  return 0;
}

namespace {

// Row y of the source (image coordinates), *base the image column of its first pixel: from
// the copy when it holds the row and columns from..to - 1, else through the accessor of that
// row's parity.
const BYTE *SourceRow(ArtRun &r, int y, int from, int to, int *base) {
  if (y >= r.srcRect.y && y < r.srcRect.y + r.srcRect.height && from >= r.srcRect.x &&
      to <= r.srcRect.x + r.srcRect.width) {
    *base = r.srcRect.x;
    return r.src.data() + size_t(y - r.srcRect.y) * r.srcStride;
  }
  *base = 0;
  // Rows outside the picture give null, which the callers have to test for.
  if (y < 0 || y >= r.srcH) return nullptr;
  return GetAccessToWAPIXRow(y, r.srcPx[y & 1]);
}

}  // namespace

// Pointers and handles are cleared as they are released, so a second call finds nothing to free.
// It also serves runs that stopped halfway.
void ArtCloseRun(ArtRun &r, LVSITE *s, LVTOOLINSTANCE *t) {
  for (WAPIX *&px : r.srcPx) {
    if (px) DeleteWAPIX(px);
    px = nullptr;
  }
  r.source = nullptr;
  if (r.inserter) LVEndInsertProcessedRow(s, t, r.inserter);
  r.inserter = nullptr;
  if (r.progress) LVCloseProgressIndicator(s, r.progress);
  r.progress = 0;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<BYTE>().swap(r.work);
  std::vector<BYTE>().swap(r.src);
  std::vector<BYTE>().swap(r.mask);
  std::vector<ULONGLONG>().swap(r.row);
}

void ArtSourcePixel(ArtRun &r, int x, int y, int c[3]) {
  // Points outside the source, or in a row that can't be read, come out as zeros.
  c[0] = c[1] = c[2] = 0;
  if (x < 0 || y < 0 || x >= r.srcW || y >= r.srcH) return;
  int base = 0;
  const BYTE *row = SourceRow(r, y, x, x + 1, &base);
  if (row) LoadPixel(row, x - base, r.wide, ArtChannels(r), c);
}

// The mask depends on the size, cosine and sine stored in r, so it must be rebuilt when one of
// them changes. It is zeroed first, and its rows are size bytes apart.
void ArtBuildMask(ArtRun &r, BrushState *b, int aspect, int edge) {
  r.mask.assign(size_t(r.size) * size_t(r.size), 0);
  BuildBrushMask(b, r.size, aspect, r.cosine, r.sine, edge, r.mask.data());
}

// Stamps one brush centred at image position (x, y) in the single source colour found there. A
// mask too small for the current size, or a brush wholly outside the cut, paints nothing.
void PaintStroke(ArtRun &r, int x, int y) {
  const int w = r.size;
  if (w < 1 || r.mask.size() < size_t(w) * size_t(w)) return;
  const int xw = x - r.out.x, yw = y - r.out.y;
  // The span runs from xw - w / 2 up to, but not including, xw + w / 2. A brush of 5 at xw = 10
  // therefore covers 4 columns, 8 to 11.
  const int left = std::min(std::max(xw - w / 2, 0), r.out.width);
  const int right = std::min(std::max(xw + w / 2, 0), r.out.width);
  const int top = std::min(std::max(yw - w / 2, 0), r.out.height);
  const int bottom = std::min(std::max(yw + w / 2, 0), r.out.height);
  if (left >= right || top >= bottom) return;
  int colour[3];
  ArtSourcePixel(r, x, y, colour);
  // Finds the mask column that falls on the clipped left edge: 0 when nothing is cut off, and with
  // w = 10 and xw = 3 the stamp starts at mask column 2. The second modulo keeps the index from
  // going negative.
  const int mi0 = ((w / 2 - xw + left) % w + w) % w;
  const int mj0 = ((w / 2 - yw + top) % w + w) % w;
  switch (r.type) {
    case 8: Stamp<uint8_t, 1>(r, left, right, top, bottom, mi0, mj0, colour); break;
    case 16: Stamp<uint8_t, 3>(r, left, right, top, bottom, mi0, mj0, colour); break;
    case 32: Stamp<uint16_t, 1>(r, left, right, top, bottom, mi0, mj0, colour); break;
    case 64: Stamp<uint16_t, 3>(r, left, right, top, bottom, mi0, mj0, colour); break;
    default: break;
  }
}

// Turns the brush by the strongest brightness step under it. The gradient is taken from channel
// sums against the left and upper neighbours. On a flat patch it returns false and leaves the
// angle and the mask as they were.
bool AutoStrokeAngle(ArtRun &r, BrushState *b, int aspect, int edge, int x, int y) {
  const int w = r.size;
  const int xEnd = r.out.x + r.out.width, yEnd = r.out.y + r.out.height;
  const int left = std::min(std::max(x - w / 2, 0), xEnd), right = std::min(std::max(x + w / 2, 0), xEnd);
  const int top = std::min(std::max(y - w / 2, 0), yEnd), bottom = std::min(std::max(y + w / 2, 0), yEnd);
  const int n = ArtChannels(r);
  long long best = 0;
  long long bgx = 0, bgy = 0;
  // Columns stop at the source's width; rows past its end come back null and are skipped below.
  const int to = std::min(right, r.srcW);
  int aboveBase = 0, hereBase = 0;
  const BYTE *above = SourceRow(r, top, left, to, &aboveBase);
  for (int row = top + 1; row < bottom; ++row) {
    const BYTE *here = SourceRow(r, row, left, to, &hereBase);
    if (!here || !above) {
      // After a missing row the next one has no upper neighbour, so comparison resumes once two
      // rows in succession are there.
      above = here, aboveBase = hereBase;
      continue;
    }
    for (int c = left + 1; c < to; ++c) {
      const long long S = ChannelSum(here, c - hereBase, r.wide, n);
      const long long gx = S - ChannelSum(here, c - 1 - hereBase, r.wide, n);
      const long long gy = S - ChannelSum(above, c - aboveBase, r.wide, n);
      const long long m = gx * gx + gy * gy;
      // The strict comparison keeps the first of equally strong steps in scan order.
      if (m > best) best = m, bgx = gx, bgy = gy;
    }
    above = here, aboveBase = hereBase;
  }
  if (best == 0) return false;
  // Sine and cosine are in 128ths. With gx = 30 and gy = 40 the length is 50, giving sine 76 and
  // cosine -102 after truncation.
  const long long L = (long long)std::sqrt(double(best));
  if (L == 0) return false;
  r.sine = int(bgx * 128 / L);
  r.cosine = -int(bgy * 128 / L);
  ArtBuildMask(r, b, aspect, edge);
  return true;
}

// Scatters strokes over a grid of cells with random offsets. Returns 1 when the user stops it and
// 0 otherwise, also for steps below 1, where nothing is painted.
int PlaceStrokes(ArtRun &r, LVSITE *s, BrushState *b, int stepX, int stepY, int random, int aspect, int edge,
                 bool autoAngle, int total) {
  if (stepX < 1 || stepY < 1) return 0;
  // Whole cells only: a width of 100 with step 30 gives 3. The loops draw 2 nx x 2 ny strokes,
  // four per cell on average, though cells are picked at random and some may get none. With ny at
  // 0 the loop doesn't run, and the test on nx guards the other modulo.
  const unsigned nx = unsigned(r.out.width) / unsigned(stepX), ny = unsigned(r.out.height) / unsigned(stepY);
  for (unsigned i = 0; i < 2 * ny; ++i) {
    if (nx) {
      for (unsigned k = 0; k < 2 * nx; ++k) {
        // All four numbers are drawn in a fixed order, even when random is 0, so the settings
        // don't shift the sequence.
        const unsigned r1 = unsigned(ArtRandom()), r2 = unsigned(ArtRandom()), r3 = unsigned(ArtRandom()),
                       r4 = unsigned(ArtRandom());
        const unsigned cellRow = r1 % ny, cellCol = r2 % nx;
        // The difference wraps as an unsigned number, so the offset goes right and down, below one
        // step. With step 20 and random 50, r3 = 16390 gives 7 x 50 / 100 = 3, and r3 = 16382
        // wraps to a remainder of 15 and gives 7.
        const unsigned jx = uint32_t(r3 - 16383u) % unsigned(stepX) * unsigned(random) / 100u;
        const unsigned jy = uint32_t(r4 - 16383u) % unsigned(stepY) * unsigned(random) / 100u;
        const int x = r.out.x + int(cellCol) * stepX + int(jx), y = r.out.y + int(cellRow) * stepY + int(jy);
        // The result is ignored: on a flat patch the stroke keeps the angle of the one before.
        if (autoAngle) AutoStrokeAngle(r, b, aspect, edge, x, y);
        PaintStroke(r, x, y);
      }
    }
    if (r.progress && LVProcessAbortProc(s, r.progress, int(i), total)) {
      LVCloseProgressIndicator(s, r.progress);
      // Cleared so that ArtCloseRun doesn't close the same indicator again.
      r.progress = 0;
      return 1;
    }
  }
  return 0;
}

// Embosses the working image in place. The ring holds d unchanged rows, from y + k - d + 1 to y +
// k, because rows above y have been overwritten by then. Depth 4 gives k = 2 and keeps rows y - 1
// to y + 2.
int ReliefPass(ArtRun &r, LVSITE *s, int depth, int progressBase, int total) {
  const int W = r.out.width, H = r.out.height, d = std::max(depth, 1), k = d / 2;
  const int n = ArtChannels(r), top = r.wide ? 65535 : 255;
  std::vector<std::vector<BYTE>> ring(size_t(d), std::vector<BYTE>(r.stride));
  auto rowOf = [&](int y) { return r.work.data() + size_t(std::clamp(y, 0, H - 1)) * r.stride; };
  int head = 0;  // the oldest ring row
  for (int i = 0; i < d && H > 0; ++i) std::memcpy(ring[size_t(i)].data(), rowOf(k - d + 1 + i), r.stride);
  const bool quirk48 = r.type == 64;
  for (int y = 0; y < H; ++y) {
    if (y > 0) {
      // The new row replaces the oldest and head moves on, which makes this slot the newest. It is
      // copied before row y is written, which matters where the clamp or k = 0 makes them the same
      // row.
      std::memcpy(ring[size_t(head)].data(), rowOf(y + k), r.stride);
      head = (head + 1) % d;
    }
    if (W > 2) {
      const BYTE *oldest = ring[size_t(head)].data();
      const BYTE *newest = ring[size_t((head + d - 1) % d)].data();
      // 48-bit pictures take the lower sample one row higher. At d = 1 the index still comes to 0,
      // the ring's one row.
      const BYTE *lower = quirk48 ? ring[size_t((head + d - 2) % d)].data() : newest;
      BYTE *out = r.work.data() + size_t(y) * r.stride;
      for (int x = 0; x < W; ++x) {
        int B[3], T[3], o[3];
        // For depth 4, B comes from row y + 2, column x + 1, and T from row y - 1, column x - 2,
        // both clamped at the borders.
        LoadPixel(lower, std::clamp(x + k - 1, 0, W - 1), r.wide, n, B);
        LoadPixel(oldest, std::clamp(x - k, 0, W - 1), r.wide, n, T);
        if (Relief(B, T, n, top, o)) StorePixel(out, x, r.wide, n, o);
      }
    }
    if (r.progress && LVProcessAbortProc(s, r.progress, progressBase + y, total)) {
      LVCloseProgressIndicator(s, r.progress);
      r.progress = 0;
      return 1;
    }
  }
  if (r.progress) LVCloseProgressIndicator(s, r.progress);
  r.progress = 0;
  return 0;
}

// Embosses by one pixel, from the upper left neighbour, and just where the brush mask, repeated as
// a tile over the image, isn't zero. Three saved rows keep the neighbours' values from before the
// pass.
void ReliefUnderStroke(ArtRun &r) {
  const int W = r.out.width, H = r.out.height, w = r.size;
  if (W < 1 || H < 1 || w < 1 || r.mask.size() < size_t(w) * size_t(w)) return;
  const int n = ArtChannels(r), top = r.wide ? 65535 : 255;
  std::vector<BYTE> ring[3];
  auto rowOf = [&](int y) { return r.work.data() + size_t(std::clamp(y, 0, H - 1)) * r.stride; };
  for (int i = 0; i < 3; ++i) ring[i].assign(rowOf(i - 1), rowOf(i - 1) + r.stride);
  int head = 0;
  for (int y = 0; y < H; ++y) {
    if (y > 0) {
      std::memcpy(ring[head].data(), rowOf(y + 1), r.stride);
      head = (head + 1) % 3;
    }
    const BYTE *oldest = ring[head].data(), *middle = ring[(head + 1) % 3].data();
    // Centres the tile: y = H / 2 falls on mask row w / 2. With w = 10, H = 40 and y = 0, -15
    // becomes -5 and then 5.
    const int mj = (((y + w / 2 - H / 2) % w) + w) % w;
    const BYTE *m = r.mask.data() + size_t(mj) * w;
    BYTE *out = r.work.data() + size_t(y) * r.stride;
    for (int x = 0; x < W; ++x) {
      if (!m[(((x + w / 2 - W / 2) % w) + w) % w]) continue;
      int B[3], T[3], o[3];
      LoadPixel(middle, x, r.wide, n, B);
      LoadPixel(oldest, std::clamp(x - 1, 0, W - 1), r.wide, n, T);
      if (Relief(B, T, n, top, o)) StorePixel(out, x, r.wide, n, o);
    }
  }
}

// Asks the host for the row width, which may differ from the cut's width, and sizes the row buffer
// to it. If the buffer can't be made, the inserter stays in r for ArtCloseRun.
int ArtOpenInsert(ArtRun &r, LVSITE *s, LVTOOLINSTANCE *t) {
  r.inserter = LVInitInsertProcessedRow(s, t, &r.rowWidth, 0);
  if (!r.inserter) return LVE_MEMORY;
  try {
    // Elements of 8 bytes fit a 48-bit pixel; for 8-bit samples the same buffer is filled as
    // 4-byte DWORDs.
    r.row.assign(size_t(std::max(r.rowWidth, 1)), 0);
  } catch (...) {
    return LVE_MEMORY;
  }
  return 0;
}

// Returns 0 when all rows are in, 1 when the user stops, or the host's error code. After such an
// error the indicator is still open and is left to ArtCloseRun.
int ArtInsertRows(ArtRun &r, LVSITE *s, LVTOOLINSTANCE *t, HMODULE module, bool quiet) {
  const int W = r.out.width, H = r.out.height, n = ArtChannels(r);
  if (!quiet) r.progress = LVOpenProgressIndicator(s, module, 20000);
  for (int j = 0; j < H; ++j) {
    const BYTE *src = r.work.data() + size_t(j) * r.stride;
    for (int i = 0; i < r.rowWidth; ++i) {
      if (i >= W) {  // never asked of the rectangle: left as it is
        if (r.wide)
          r.row[size_t(i)] = ~0ull;
        else
          reinterpret_cast<DWORD *>(r.row.data())[i] = 0xFFFFFFFFu;
        continue;
      }
      int c[3];
      LoadPixel(src, i, r.wide, n, c);
      // Samples lie in memory as blue, green, red, and the packed pixel has red lowest: 10, 20, 30
      // becomes 0x0A141E. Grey is repeated in all three.
      const unsigned R = n == 1 ? c[0] : c[2], G = n == 1 ? c[0] : c[1], B = c[0];
      if (r.wide)
        r.row[size_t(i)] = ULONGLONG(R) | ULONGLONG(G) << 16 | ULONGLONG(B) << 32;
      else
        reinterpret_cast<DWORD *>(r.row.data())[i] = DWORD(R) | DWORD(G) << 8 | DWORD(B) << 16;
    }
    if (int e = LVInsertProcessedRow(s, t, r.out.y + j, r.row.data(), r.inserter)) return e;
    if (r.progress && LVProcessAbortProc(s, r.progress, j, H)) {
      LVCloseProgressIndicator(s, r.progress);
      r.progress = 0;
      return 1;
    }
  }
  if (r.progress) LVCloseProgressIndicator(s, r.progress);
  r.progress = 0;
  return 0;
}

}  // namespace plugsupport
