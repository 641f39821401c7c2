// The transformation engine (rotation, scaling with mirroring) and image resampling.
#include "imagexform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "blockaverage.h"
#include "lvpool.h"
#include "maskfilter.h"
#include "pixelhelp.h"
#include "rowsource.h"

using ZkWA2000::WA;

namespace {

typedef ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> XfReadAcc;
typedef ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> XfWriteAcc;

bool XfPaletted(int t) { return t == 1 || t == 2 || t == 4; }
bool XfGreyOrColour(int t) { return t == 8 || t == 16 || t == 32 || t == 64; }
// Bits a pixel for a type code; the code itself is not the depth, as 16 means 24 bits and 32 means
// 16. An unknown type gives 0, which would make rows of no bytes, so callers check the type first.
int XfBitsOf(int t) {
  switch (t) {
    case 1: return 1;
    case 2: return 4;
    case 4: case 8: return 8;
    case 32: return 16;
    case 16: return 24;
    case 64: return 48;
    default: return 0;
  }
}
// Samples a pixel (1 or 3) and bytes a sample (1 or 2) of the grey and colour types.
int XfChannels(int t) { return (t == 16 || t == 64) ? 3 : 1; }
bool XfWide(int t) { return t == 32 || t == 64; }

// Two-byte samples are stored low byte first: bytes 34 12 (hex) read as 0x1234. idx counts
// samples, not bytes or pixels, so channel c of pixel x is at x * channels + c.
inline unsigned XfSample(const BYTE *row, int idx, bool wide) {
  if (wide) return unsigned(row[idx * 2] | (row[idx * 2 + 1] << 8));
  return row[idx];
}
inline void XfPut(BYTE *row, int idx, bool wide, unsigned v) {
  if (wide) {
    row[idx * 2] = BYTE(v);
    row[idx * 2 + 1] = BYTE(v >> 8);
  } else {
    row[idx] = BYTE(v);
  }
}

// Palette index of pixel x of a packed row (1, 4 or 8 bits, the first pixel high).
inline int XfIndex(const BYTE *row, int x, int bits) {
  // With 1 bit, pixel 5 is bit 2 of byte 0 (7 - 5); with 4 bits, even pixels take the high half of
  // the byte and odd ones the low half.
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
    default: return row[x];
  }
}
// For 1 and 4 bits the value is ORed in, so the row must be zeroed before its first pixel; an old
// index would otherwise mix with the new one. The 8-bit case overwrites.
inline void XfSetIndex(BYTE *row, int x, int bits, int v) {
  switch (bits) {
    case 1:
      if (v & 1) row[x >> 3] |= BYTE(0x80 >> (x & 7));
      break;
    case 4: row[x >> 1] |= BYTE((x & 1) ? (v & 15) : ((v & 15) << 4)); break;
    default: row[x] = BYTE(v);
  }
}

// The source's palette is copied along with the type, so that copied indices keep their colours.
// Null when the allocation fails; otherwise the caller owns the reference.
WA *XfNewLike(const WA *src, int w, int h) {
  int t = src->GetType();
  if (!XfPaletted(t)) return NewWorkArea(t, w, h, nullptr);
  WA *wa = NewWorkArea(t, w, h, nullptr);
  if (!wa) return nullptr;
  PALETTEENTRY pe[256];
  int n = 1 << XfBitsOf(t);
  src->GetPaletteEntries(0, WORD(n), pe);
  wa->SetPaletteEntries(0, WORD(n), pe);
  return wa;
}

// Angle handling shared by rotation and its bounds: the kind of turn and c, s.
enum XfTurn { XF_GENERAL, XF_IDENTITY, XF_HALF, XF_CCW, XF_CW };
// Whole-degree quarter turns are told apart before cos and sin are taken, because std::cos of 90
// degrees in radians is not exactly 0 and the exact kinds copy pixels without blending. Angles in
// radians skip this and are general whatever their value.
XfTurn XfAngle(double angle, int radians, double *c, double *s) {
  double rad;
  if (radians) {
    rad = angle;
  } else {
    // Drops whole turns and keeps the sign: 450 becomes 90 and -450 becomes -90.
    double a = angle - 360.0 * std::trunc(angle * 0.002777777777777778);
    double n = std::trunc(a);
    if (n == a) {
      int k = int(n);
      if (k == 0) return *c = 1, *s = 0, XF_IDENTITY;
      if (k == 180 || k == -180) return *c = -1, *s = 0, XF_HALF;
      if (k == 90 || k == -270) return *c = 0, *s = 1, XF_CCW;
      if (k == -90 || k == 270) return *c = 0, *s = -1, XF_CW;
    }
    rad = a * 0.017453292519943295;
  }
  *c = std::cos(rad);
  *s = std::sin(rad);
  return XF_GENERAL;
}

inline long XfRound(double v) { return long(v >= 0 ? v + 0.5 : v - 0.5); }

// The progress step after an output row: 1 go on, 0 stop (cancel flag set).
bool XfStep(XformProgress cb, int user, int *counter, int *cancelled) {
  if (!cb) return true;
  int n = counter ? ++*counter : 0;
  if (!cb(n, user)) {
    if (cancelled) *cancelled = 1;
    return false;
  }
  return true;
}

// Output rows [0, n) made on the worker pool by rows(first, last, next), which calls next(i)
// before each row i (false: stop at once), gives false when a row failed, and must not depend
// on the other rows. step() is called once a row made, always on the calling thread; false
// from it stops the run. False when a row failed or the run was stopped.
template <class Rows, class Step>
bool XfRows(int n, Rows &&rows, Step &&step) {
  return lvpool::ParallelForSteps(
      n, 1,
      [&](int b, int e, auto &tick) -> bool {
        // A band's first row has nothing finished before it, so it does not tick; each later row
        // ticks for the one before, and the tick after rows() covers the last. Band [4, 7) ticks
        // on entering 5 and 6 and once at the end: three ticks for three rows.
        auto next = [&](int i) { return i == b || tick(); };
        try {
          return rows(b, e, next) && tick();
        } catch (...) {  // (memory ran out for a chunk's buffers, or the progress threw)
          return false;
        }
      },
      step);
}

// Holds each strip of the source open for reading by an access of its own, so that every
// row stays where it is for a whole pass that reaches across many rows (no copy of the
// source). rowAt[y] is row y, or null for a row that cannot be read. False when memory ran
// out.
bool XfOpenRows(const WA *source, std::vector<XfReadAcc> &strips, std::vector<const BYTE *> &rowAt) {
  const int H = source->GetH();
  try {
    rowAt.assign(static_cast<size_t>(H), nullptr);
    // One access is taken for each band: with H = 130 and a band of 64, three accesses hold rows
    // 0-63, 64-127 and 128-129. rowAt points into what they hold, so strips must outlive each use
    // of it.
    const int band = std::max(source->GetBandSize(), 1);
    strips.reserve(size_t((H + band - 1) / band));
    for (int top = 0; top < H; top += band) {
      strips.push_back(source->GetReadAccess());
      try {
        for (int y = top; y < std::min(H, top + band); ++y) rowAt[size_t(y)] = strips.back()->GetReadRow(y);
      } catch (const ZkWA2000::Except &) {  // (a strip that cannot be read back)
        std::fill(rowAt.begin() + top, rowAt.begin() + std::min(H, top + band), nullptr);
      }
    }
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// helpers

RECT GetRotatedBounds(int left, int top, int right, int bottom, int cx, int cy, double angle, int radians) {
  // Turns the four corners about (cx, cy) and takes their extremes. The rectangle 0, 0, 10, 4
  // turned 90 degrees about the origin has x from -4 to 0 and y from 0 to 10, so the result is -4,
  // 0, 0, 10.
  double c, s;
  XfAngle(angle, radians, &c, &s);
  const int xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
  long minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    double dx = xs[i] - cx, dy = ys[i] - cy;
    long x = cx + XfRound(c * dx - s * dy), y = cy + XfRound(s * dx + c * dy);
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y > maxY) maxY = y;
  }
  return RECT{LONG(minX), LONG(minY), LONG(maxX), LONG(maxY)};
}

POINT RotatePoint(int x, int y, int cx, int cy, double rad) {
  double c = std::cos(rad), s = std::sin(rad), dx = x - cx, dy = y - cy;
  return POINT{LONG(cx + XfRound(c * dx - s * dy)), LONG(cy + XfRound(s * dx + c * dy))};
}

// For n of 1 or more, the smallest r of at least 1 with 2^r >= n: 1 and 2 give 1, 3 and 4 give 2,
// 5 gives 3. A power of two stops at q = 1 with no low bits left, other values one step later at q
// = 0.
int CeilLog2(int n) {
  for (int r = 1; r < 31; ++r) {
    int q = n >> r;
    if (q == 0 || (q == 1 && (n & ((1 << r) - 1)) == 0)) return r;
  }
  return 31;
}

// ---------------------------------------------------------------------------------------
// the engine

Transform::Transform() { GP_InitMulTable(); }

Transform::~Transform() {
  if (m_source) m_source->Release();
  if (m_result) m_result->Release();
}

// The new source is referenced before the old one is released, so setting the same picture again
// cannot free it in between. A null src keeps the current source but still replaces the rectangle
// and modes.
void Transform::SetSource(WA *src, int ox, int oy, int l, int t, int r, int b, int maskMode, int fillMode) {
  if (src) {
    src->AddRef();
    if (m_source) m_source->Release();
    m_source = src;
  }
  m_originX = ox;
  m_originY = oy;
  m_rect = RECT{l, t, r, b};
  m_maskMode = maskMode;
  m_fillMode = fillMode;
}

// Moves the rectangle into source pixels by taking off the origin, then cuts it to the picture:
// origin 100 and rectangle 90..130 on a source 20 wide give -10..30, cut to 0..20. False when
// nothing is left. m_source is read without a check, so callers test it first.
bool Transform::ClipRect(RECT *out) const {
  RECT r{m_rect.left - m_originX, m_rect.top - m_originY, m_rect.right - m_originX, m_rect.bottom - m_originY};
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right >= m_source->GetW()) r.right = m_source->GetW();
  if (r.bottom >= m_source->GetH()) r.bottom = m_source->GetH();
  *out = r;
  return r.right > r.left && r.bottom > r.top;
}

// Drops the previous result before making the new one, so after a failure m_result is null and the
// earlier result is gone.
bool Transform::NewResult(int w, int h) {
  if (m_result) m_result->Release();
  m_result = XfNewLike(m_source, w, h);
  return m_result != nullptr;
}

// Negative sizes mirror; their absolute value is the output size. Palette types take a single
// source pixel, the others blend four samples. A row that cannot be read or written is skipped and
// still counts as a progress step.
int Transform::Scale(int nw, int nh, XformProgress cb, int user, int *counter, int *cancelled) {
  if (!m_source || nw == 0 || nh == 0) return 0;
  if (nw < -XFORM_MAX_SIZE || nw > XFORM_MAX_SIZE || nh < -XFORM_MAX_SIZE || nh > XFORM_MAX_SIZE) return 0;
  RECT r;
  if (!ClipRect(&r)) return 0;
  int type = m_source->GetType();
  if (!XfPaletted(type) && !XfGreyOrColour(type)) return 0;
  int srcW = r.right - r.left, srcH = r.bottom - r.top;
  int outW = nw < 0 ? -nw : nw, outH = nh < 0 ? -nh : nh;
  if (!NewResult(outW, outH)) return 0;
  auto step = [&] { return XfStep(cb, user, counter, cancelled); };
  if (XfPaletted(type)) {
    int bits = XfBitsOf(type);
    size_t rowBytes = (size_t(outW) * bits + 7) / 8;
    return XfRows(
        outH,
        [&](int first, int last, auto &next) {
          XfReadAcc sa = m_source->GetReadAccess();
          XfWriteAcc da = m_result->GetAccess();
          std::vector<BYTE> tmp(rowBytes);
          for (int i = first; i < last; ++i) {
            if (!next(i)) return false;
            // Mirroring reads the source backwards while the output still fills from row 0. With
            // nh = -2 and 29 source rows, output row 0 has ri = 1 and reads row 14 (1 * 29 / 2),
            // and output row 1 reads row 0.
            int ri = nh < 0 ? outH - 1 - i : i;
            const BYTE *srow = sa->GetReadRow(r.top + int((long long)ri * srcH / outH));
            BYTE *drow = da->GetWriteRow(i);
            if (srow && drow) {
              std::fill(tmp.begin(), tmp.end(), 0);
              for (int j = 0; j < outW; ++j) {
                int rj = nw < 0 ? outW - 1 - j : j;
                XfSetIndex(tmp.data(), j, bits, XfIndex(srow, r.left + int((long long)rj * srcW / outW), bits));
              }
              std::memcpy(drow, tmp.data(), rowBytes);
            }
          }
          return true;
        },
        step);
  }
  int ch = XfChannels(type);
  bool wide = XfWide(type);
  return XfRows(
      outH,
      [&](int first, int last, auto &next) {
        XfReadAcc sa = m_source->GetReadAccess();
        XfWriteAcc da = m_result->GetAccess();
        for (int i = first; i < last; ++i) {
          if (!next(i)) return false;
          int ri = nh < 0 ? outH - 1 - i : i;
          // Source position in sixteenths of a row: for ri = 7, 29 source rows and 140 output
          // rows, 7 * 29 * 16 / 140 = 23, which is row 1 and fy = 7.
          long long y16 = (long long)ri * srcH * 16 / outH;
          int y = r.top + int(y16 >> 4), fy = int(y16 & 15), y1 = y + 1;
          if (!(y < r.bottom - 1)) y1 = y, fy = 0;
          const BYTE *r0 = sa->GetReadRow(y);
          // The first row is copied, because fetching y1 through the same access may drop the
          // strip r0 points into.
          std::vector<BYTE> row0;
          if (r0) row0.assign(r0, r0 + m_source->GetBPLine());
          const BYTE *r1 = sa->GetReadRow(y1);
          BYTE *drow = da->GetWriteRow(i);
          if (r0 && r1 && drow) {
            for (int j = 0; j < outW; ++j) {
              int rj = nw < 0 ? outW - 1 - j : j;
              long long x16 = (long long)rj * srcW * 16 / outW;
              int x = r.left + int(x16 >> 4), fx = int(x16 & 15), x1 = x + 1;
              if (!(x < r.right - 1)) x1 = x, fx = 15;
              for (int c = 0; c < ch; ++c) {
                // The weights run from 0 to 15, and with table entries being products the four add
                // up to 15 * 15 = 225, the divisor below. fx = 15 therefore gives the right-hand
                // sample the whole weight. The quotient is truncated, not rounded.
                unsigned long long s =
                    (unsigned long long)GP_MulTable[15 - fx][15 - fy] * XfSample(row0.data(), x * ch + c, wide) +
                    (unsigned long long)GP_MulTable[fx][15 - fy] * XfSample(row0.data(), x1 * ch + c, wide) +
                    (unsigned long long)GP_MulTable[15 - fx][fy] * XfSample(r1, x * ch + c, wide) +
                    (unsigned long long)GP_MulTable[fx][fy] * XfSample(r1, x1 * ch + c, wide);
                XfPut(drow, j * ch + c, wide, unsigned(s / 225));
              }
            }
          }
        }
        return true;
      },
      step);
}

int Transform::RotateByDegrees(int degrees, XformProgress cb, int user, int *counter, int *cancelled) {
  // Whole turns are removed while the angle is still an integer, so 450 reaches Rotate as exactly
  // 90 and takes the quarter-turn path.
  return Rotate(double(degrees % 360), 0, cb, user, counter, cancelled);
}

// Quarter turns gather source columns into output rows, identity and half turns copy pixels row by
// row, and other angles map each output pixel back into the source. NewResult runs before the size
// checks, so a refusal there has already replaced the earlier result.
int Transform::Rotate(double angle, int radians, XformProgress cb, int user, int *counter, int *cancelled) {
  if (!m_source || !std::isfinite(angle)) return 0;
  double c, s;
  XfTurn turn = XfAngle(angle, radians, &c, &s);
  RECT r;
  if (!ClipRect(&r)) return 0;
  int type = m_source->GetType();
  if (!XfPaletted(type) && !XfGreyOrColour(type)) return 0;
  // Result size: the turned corners, rounded half away from zero.
  const int xs[4] = {r.left, r.right, r.right, r.left}, ys[4] = {r.top, r.top, r.bottom, r.bottom};
  long minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    long x = XfRound(xs[i] * c - ys[i] * s), y = XfRound(xs[i] * s + ys[i] * c);
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y > maxY) maxY = y;
  }
  // A 41 x 29 source turned 90 degrees has x from -29 to 0 and y from 0 to 41, so the result is 29
  // x 41. minX and minY stay in use as the origin: in the general case output pixel (j, i) stands
  // for the turned point (minX + j, minY + i).
  int outW = int(maxX - minX), outH = int(maxY - minY);
  if (!NewResult(outW, outH)) return 0;
  int W = m_source->GetW(), H = m_source->GetH();
  int bits = XfBitsOf(type);
  auto step = [&] { return XfStep(cb, user, counter, cancelled); };

  if (turn == XF_CCW || turn == XF_CW) {
    // The quarter turn works on the whole source, so a rectangle cut to a smaller size is refused.
    if (outW != H || outH != W) return 0;
    // rowAt points into rows held by strips, which therefore has to live until XfRows returns; the
    // bands share both and only read them.
    std::vector<XfReadAcc> strips;
    std::vector<const BYTE *> rowAt;
    if (!XfOpenRows(m_source, strips, rowAt)) return 0;
    // Output row i is source column i (counterclockwise) or W - 1 - i, read bottom up or top
    // down. A block of output rows is gathered at once, so that each source row's few bytes
    // for it are read together, then the block's rows are written out.
    const bool ccw = turn == XF_CCW;
    const size_t rowBytes = (size_t(outW) * bits + 7) / 8;
    const bool gaps = std::find(rowAt.begin(), rowAt.end(), nullptr) != rowAt.end();
    constexpr int kBlock = 8;
    return XfRows(
        outH,
        [&](int first, int last, auto &next) {
          XfWriteAcc da = m_result->GetAccess();
          std::vector<BYTE> block(rowBytes * kBlock);
          for (int i0 = first; i0 < last; i0 += kBlock) {
            const int n = std::min(kBlock, last - i0);
            // Progress for the whole block is taken up front, still one step a row; a stop here
            // leaves the block unwritten.
            for (int k = 0; k < n; ++k)
              if (!next(i0 + k)) return false;
            // Byte-sized pixels overwrite the whole block when no row is missing, so clearing is
            // needed only where indices are ORed in or where a gap would keep pixels of the
            // previous block.
            if (gaps || bits < 8) std::fill(block.begin(), block.end(), 0);
            // put(k, j, srow, sx): pixel sx of source row srow to pixel j of the block's row k
            auto gather = [&](auto put) {
              // The source row is the outer loop, so each is visited once for up to 8 output rows.
              // For a 41 x 29 source turned counterclockwise, pixel 0 of output row 0 is column 0
              // of row 28; turned clockwise, it is column 40 of row 0.
              for (int j = 0; j < outW; ++j)
                if (const BYTE *srow = rowAt[size_t(ccw ? H - 1 - j : j)])
                  for (int k = 0; k < n; ++k) put(k, j, srow, ccw ? i0 + k : W - 1 - i0 - k);
            };
            auto bytes = [&](auto px) {
              gather([&](int k, int j, const BYTE *srow, int sx) {
                std::memcpy(block.data() + k * rowBytes + size_t(j) * px, srow + size_t(sx) * px, px);
              });
            };
            switch (bits) {
              case 8: bytes(std::integral_constant<size_t, 1>()); break;
              case 16: bytes(std::integral_constant<size_t, 2>()); break;
              case 24: bytes(std::integral_constant<size_t, 3>()); break;
              case 48: bytes(std::integral_constant<size_t, 6>()); break;
              default:  // 1- and 4-bit indices
                gather([&](int k, int j, const BYTE *srow, int sx) {
                  XfSetIndex(block.data() + k * rowBytes, j, bits, XfIndex(srow, sx, bits));
                });
            }
            for (int k = 0; k < n; ++k)
              if (BYTE *drow = da->GetWriteRow(i0 + k)) std::memcpy(drow, block.data() + k * rowBytes, rowBytes);
          }
          return true;
        },
        step);
  }
  if (turn != XF_GENERAL) {
    if (outW != W || outH != H) return 0;
    int px = std::max(1, bits / 8);  // bytes a pixel for the byte types
    size_t rowBytes = (size_t(outW) * bits + 7) / 8;
    return XfRows(
        outH,
        [&](int first, int last, auto &next) {
          XfReadAcc sa = m_source->GetReadAccess();
          XfWriteAcc da = m_result->GetAccess();
          std::vector<BYTE> tmp(rowBytes);
          for (int i = first; i < last; ++i) {
            if (!next(i)) return false;
            BYTE *drow = da->GetWriteRow(i);
            if (!drow) continue;
            // A half turn reads the rows from last to first and each row from right to left, so
            // pixel (0, 0) comes from (W - 1, H - 1).
            const BYTE *srow = sa->GetReadRow(turn == XF_IDENTITY ? i : H - 1 - i);
            if (srow && turn == XF_IDENTITY) {
              std::memcpy(drow, srow, size_t(m_result->GetBPLine()));
            } else if (srow) {
              if (bits < 8) {
                std::fill(tmp.begin(), tmp.end(), 0);
                for (int j = 0; j < outW; ++j) XfSetIndex(tmp.data(), j, bits, XfIndex(srow, W - 1 - j, bits));
                std::memcpy(drow, tmp.data(), rowBytes);
              } else {
                for (int j = 0; j < outW; ++j) std::memcpy(drow + j * px, srow + (W - 1 - j) * px, size_t(px));
              }
            }
          }
          return true;
        },
        step);
  }

  bool maskSampling = (type == 8 || type == 32) && m_maskMode;
  // The inverse turn runs in 16.16 fixed point. The two roundings differ: at 30 degrees c * 65536
  // is about 56755.84, so mask sampling uses 56755 and the others 56756.
  long long C = maskSampling ? (long long)std::trunc(c * 65536) : (long long)std::ceil(c * 65536);
  long long S = maskSampling ? (long long)std::trunc(s * 65536) : (long long)std::ceil(s * 65536);
  int ch = XfPaletted(type) ? 1 : XfChannels(type);
  bool wide = XfWide(type);
  size_t rowBytes = (size_t(outW) * bits + 7) / 8;
  std::vector<XfReadAcc> strips;
  std::vector<const BYTE *> rowAt;
  if (!XfOpenRows(m_source, strips, rowAt)) return 0;
  auto srcRow = [&](long long y) -> const BYTE * { return rowAt[size_t(y)]; };
  return XfRows(
      outH,
      [&](int first, int last, auto &next) {
        XfWriteAcc da = m_result->GetAccess();
        std::vector<BYTE> tmp(rowBytes);
        for (int i = first; i < last; ++i) {
          if (!next(i)) return false;
          long long Y = minY + i;
          BYTE *drow = da->GetWriteRow(i);
          if (!drow) continue;
          if (XfPaletted(type)) {
            std::fill(tmp.begin(), tmp.end(), 0);
            for (int j = 0; j < outW; ++j) {
              long long X = minX + j;
              // The transposed matrix turns the output point back into the source. A negative
              // position is skipped before the shift, which would floor it to -1 and pass the
              // upper-bound test below.
              long long px = Y * S + X * C, py = Y * C - X * S;
              if (px < 0 || py < 0) continue;
              long long sx = px >> 16, sy = py >> 16;
              if (sx < W && sy < H) {
                const BYTE *srow = srcRow(sy);
                if (srow) XfSetIndex(tmp.data(), j, bits, XfIndex(srow, int(sx), bits));
              }
            }
            std::memcpy(drow, tmp.data(), rowBytes);
            continue;
          }
          for (int j = 0; j < outW; ++j) {
            long long X = minX + j;
            // Reduces 16.16 to sixteenths of a pixel. The division truncates toward zero, so a
            // product of -4095 counts as 0, while -4096 gives -1, that is pixel -1 with fx = 15.
            long long sx16 = (Y * S + X * C) / 4096, sy16 = (Y * C - X * S) / 4096;
            long long sx = sx16 >> 4, sy = sy16 >> 4;
            int fx = int(sx16 & 15), fy = int(sy16 & 15);
            unsigned out[3] = {0, 0, 0};
            bool inside = sx >= -1 && sx < W && sy >= -1 && sy < H;
            if (maskSampling) {
              if (inside) {
                // Samples outside the picture count as 0 here, so the edge of a mask fades out
                // instead of repeating its border pixel.
                auto at = [&](long long x, long long y) -> unsigned {
                  if (x < 0 || x >= W || y < 0 || y >= H) return 0;
                  const BYTE *row = srcRow(y);
                  return row ? XfSample(row, int(x), wide) : 0;
                };
                unsigned long long v = (unsigned long long)GP_MulTable[15 - fx][15 - fy] * at(sx, sy) +
                                       (unsigned long long)GP_MulTable[fx][15 - fy] * at(sx + 1, sy) +
                                       (unsigned long long)GP_MulTable[15 - fx][fy] * at(sx, sy + 1) +
                                       (unsigned long long)GP_MulTable[fx][fy] * at(sx + 1, sy + 1);
                out[0] = unsigned(v / 225);
              }
            } else if (inside) {
              int x = int(sx), y = int(sy), x1, y1;
              // The four taps are kept inside the picture by repeating the border: at x = -1 both
              // columns are 0, and at the last column both are W - 1. Whatever the weights, the
              // border value comes out.
              if (x == -1)
                x = x1 = 0;
              else if (x >= W - 1)
                x1 = x, fx = 15;
              else
                x1 = x + 1;
              if (y == -1)
                y = y1 = 0;
              else if (y >= H - 1)
                y1 = y, fy = 15;
              else
                y1 = y + 1;
              const BYTE *r0 = srcRow(y), *r1 = srcRow(y1);
              if (r0 && r1)
                for (int c2 = 0; c2 < ch; ++c2) {
                  unsigned long long v =
                      (unsigned long long)GP_MulTable[15 - fx][15 - fy] * XfSample(r0, x * ch + c2, wide) +
                      (unsigned long long)GP_MulTable[fx][15 - fy] * XfSample(r0, x1 * ch + c2, wide) +
                      (unsigned long long)GP_MulTable[15 - fx][fy] * XfSample(r1, x * ch + c2, wide) +
                      (unsigned long long)GP_MulTable[fx][fy] * XfSample(r1, x1 * ch + c2, wide);
                  out[c2] = unsigned(v / 225);
                }
            } else if (!m_fillMode) {
              // With fill mode 0 a point one pixel outside takes the nearest border pixel;
              // anything farther keeps the zeros in out. Any other fill mode leaves all outside
              // points at 0.
              long long x = sx == -1 ? 0 : (sx == W ? W - 1 : sx), y = sy == -1 ? 0 : (sy == H ? H - 1 : sy);
              if (x >= 0 && x < W && y >= 0 && y < H)
                if (const BYTE *row = srcRow(y))
                  for (int c2 = 0; c2 < ch; ++c2) out[c2] = XfSample(row, int(x) * ch + c2, wide);
            }
            for (int c2 = 0; c2 < ch; ++c2) XfPut(drow, j * ch + c2, wide, out[c2]);
          }
        }
        return true;
      },
      step);
}

// Stretches the source onto a quadrilateral whose corners 0, 1, 2, 3 receive source corners (0,
// 0), (W, 0), (W, H), (0, H). It solves for the source point behind each pixel of the bounding
// box; pixels with no such point are left as NewWorkArea made them. Runs on the calling thread,
// with no progress calls.
int Transform::MapQuad(XFORMQUAD *q) {
  if (!m_source || !q) return 0;
  int type = m_source->GetType();
  if (!XfGreyOrColour(type)) return 0;
  RECT r;
  if (!ClipRect(&r)) return 0;
  const long long xs[4] = {q->x0, q->x1, q->x2, q->x3}, ys[4] = {q->y0, q->y1, q->y2, q->y3};
  long long minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  long long minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  // A box beyond the size limit fails before anything is allocated.
  if (maxX - minX > XFORM_MAX_SIZE || maxY - minY > XFORM_MAX_SIZE) return 0;
  int outW = int(maxX - minX), outH = int(maxY - minY);
  if (!NewResult(outW, outH)) return 0;
  // From here on q is rewritten to be relative to its first corner, so the caller sees it changed;
  // the refusals above leave it as it was.
  long long x0 = q->x0, y0 = q->y0;
  *q = XFORMQUAD{0,
                 0,
                 int(q->x1 - x0),
                 int(q->y1 - y0),
                 int(q->x2 - x0),
                 int(q->y2 - y0),
                 int(q->x3 - x0),
                 int(q->y3 - y0)};
  long long left = minX - x0, top = minY - y0;
  int W = m_source->GetW(), H = m_source->GetH();
  double dW = W, dH = H;
  // The forward map is x = a1*u + a2*v + a3*u*v, and y likewise with the b's. Putting in (W, 0)
  // and (0, H) gives the first two coefficients, and (W, H) then gives the third.
  double a1 = q->x1 / dW, b1 = q->y1 / dW, a2 = q->x3 / dH, b2 = q->y3 / dH;
  double a3 = (q->x2 - dW * a1 - dH * a2) / (dW * dH), b3 = (q->y2 - dW * b1 - dH * b2) / (dW * dH);
  // Eliminating v leaves A*u*u + B*u + C = 0 for the source column u. A and k do not depend on the
  // pixel; A is 0 for a parallelogram, where a3 and b3 are 0, and the equation is then linear.
  double k = a1 * b2 - a2 * b1, A = a1 * b3 - a3 * b1;
  int ch = XfChannels(type);
  bool wide = XfWide(type);
  XfReadAcc sa = m_source->GetReadAccess();
  XfWriteAcc da = m_result->GetAccess();
  for (int i = 0; i < outH; ++i) {
    BYTE *drow = da->GetWriteRow(i);
    if (!drow) continue;
    double y = double(top + i);
    for (int j = 0; j < outW; ++j) {
      double x = double(left + j);
      double B = y * a3 - x * b3 + k, C = y * a2 - x * b2;
      int col, row, fx, fy;
      if (std::fabs(A) > 2.220446049250313e-16) {
        double D = B * B - 4 * A * C;
        if (D < 0) continue;
        double roots[2] = {(std::sqrt(D) - B) / (2 * A), (-B - std::sqrt(D)) / (2 * A)};
        bool taken = false;
        double u = 0, v = 0;
        // The first root whose column and row both lie in the source is taken. The comparisons are
        // written so that NaN fails them, and they come before the conversions to int, whose
        // result is undefined out of range.
        for (double cand : roots) {
          double t = std::trunc(cand);
          if (!(t >= 0 && t <= W - 1)) continue;
          double den = b2 + b3 * cand;
          if (den == 0) continue;
          double vv = (y - b1 * cand) / den;
          if (!(vv >= 0 && vv < dH)) continue;
          u = cand, v = vv, taken = true;
          break;
        }
        if (!taken) continue;
        col = int(u);
        fx = int((long long)(16 * u) & 15);
        row = int(v);
        fy = int((long long)(16 * v) & 15);
      } else {
        if (B == 0) continue;
        // For a 10 x 10 source drawn as a 20 x 20 square, the point (5, 7) has B = 4 and C = -10,
        // so u = 2.5: column 2, fx = 8. Then v = 7 / 2 = 3.5: row 3, fy = 8.
        double u = -C / B, su16 = std::trunc(16 * u);
        if (!(su16 >= 0 && su16 < 16.0 * W)) continue;
        long long su = (long long)su16;
        col = int(su >> 4);
        fx = int(su & 15);
        double den = b2 + b3 * u;
        if (den == 0) continue;
        double sv16 = std::trunc(16 * (y - b1 * u) / den);
        if (!(sv16 >= 0 && sv16 < 16.0 * H)) continue;
        long long sv = (long long)sv16;
        row = int(sv >> 4);
        fy = int(sv & 15);
      }
      int col1 = col < W - 1 ? col + 1 : col, row1 = row < H - 1 ? row + 1 : row;
      const BYTE *r0 = sa->GetReadRow(row), *r1 = sa->GetReadRow(row1);
      if (!r0 || !r1) continue;
      for (int c = 0; c < ch; ++c) {
        unsigned long long v = (unsigned long long)GP_MulTable[15 - fx][15 - fy] * XfSample(r0, col * ch + c, wide) +
                               (unsigned long long)GP_MulTable[fx][15 - fy] * XfSample(r0, col1 * ch + c, wide) +
                               (unsigned long long)GP_MulTable[15 - fx][fy] * XfSample(r1, col * ch + c, wide) +
                               (unsigned long long)GP_MulTable[fx][fy] * XfSample(r1, col1 * ch + c, wide);
        XfPut(drow, j * ch + c, wide, unsigned(v / 225));
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// resampling

namespace {

struct XfRun {
  XformProgress cb;
  int *counter;
  int *total;
  int *stop;
  // Works as XfStep does, but passes the total, read through its pointer at each call. The stop
  // flag tells a cancel apart from a failed row, as both end a run with false.
  bool Step() {
    if (!cb) return true;
    int n = counter ? ++*counter : 0;
    if (!cb(n, total ? *total : 0)) {
      if (stop) *stop = 1;
      return false;
    }
    return true;
  }
};

// The block sums of one destination row from copies of the block's source rows (edge rows
// and columns repeated), each divided by the block's area as AverageColorBlock does.
template <bool Wide, int Ch>
void BoxRow(BYTE *out, const std::vector<std::vector<BYTE>> &block, const int *cols, int DW, int rx, int ry) {
  const unsigned long long area = (unsigned long long)rx * ry;
  for (int x = 0; x < DW; ++x) {
    const int *xs = cols + size_t(x) * rx;
    for (int c = 0; c < Ch; ++c) {
      unsigned long long sum = 0;
      for (int j = 0; j < ry; ++j) {
        const BYTE *row = block[size_t(j)].data();
        for (int k = 0; k < rx; ++k) sum += XfSample(row, xs[k] * Ch + c, Wide);
      }
      XfPut(out, x * Ch + c, Wide, unsigned(sum / area));
    }
  }
}

// Averages a block around the source pixel of each destination pixel. A row that cannot be read or
// written fails the whole run, where Transform would skip it.
int ResampleBoxWA(WA *D, WA *S, XfRun &run) {
  int type = S->GetType();
  if (D->GetType() != type || !XfGreyOrColour(type)) return 0;
  int SW = S->GetW(), SH = S->GetH(), DW = D->GetW(), DH = D->GetH();
  int rx = SW / DW, ry = SH / DH;
  // Even block sides are raised to the next odd number so that the block has a middle pixel. From
  // 41 to 20 columns, 41 / 20 = 2 becomes 3.
  if (rx && !(rx & 1)) ++rx;
  if (ry && !(ry & 1)) ++ry;
  if (!rx || !ry) return 0;
  int ch = XfChannels(type);
  bool wide = XfWide(type);
  int bpp = ch * (wide ? 2 : 1);
  // the block's source columns of every destination column, edges repeated
  std::vector<int> cols(size_t(DW) * rx);
  for (int x = 0; x < DW; ++x) {
    // With 41 to 20 columns, x = 5 has cx = 10 and uses columns 9, 10, 11; x = 0 has cx = 0 and
    // uses 0, 0, 1 after clamping.
    int cx = int((long long)x * SW / DW);
    for (int k = 0; k < rx; ++k) cols[size_t(x) * rx + k] = std::clamp(cx - rx / 2 + k, 0, SW - 1);
  }
  // the block's rows are copied: a row pointer lasts only while its strip stays cached
  const size_t rowBytes = size_t(SW) * bpp;
  return XfRows(
      DH,
      [&](int first, int last, auto &next) {
        XfReadAcc sa = S->GetReadAccess();
        XfWriteAcc da = D->GetAccess();
        std::vector<BYTE> out(size_t(DW) * bpp);
        std::vector<std::vector<BYTE>> block(static_cast<size_t>(ry), std::vector<BYTE>(rowBytes));
        for (int y = first; y < last; ++y) {
          if (!next(y)) return false;
          int cy = int((long long)y * SH / DH);
          for (int j = 0; j < ry; ++j) {
            const BYTE *row = sa->GetReadRow(std::clamp(cy - ry / 2 + j, 0, SH - 1));
            if (!row) return false;
            std::memcpy(block[size_t(j)].data(), row, rowBytes);
          }
          if (wide) {
            if (ch == 3)
              BoxRow<true, 3>(out.data(), block, cols.data(), DW, rx, ry);
            else
              BoxRow<true, 1>(out.data(), block, cols.data(), DW, rx, ry);
          } else {
            if (ch == 3)
              BoxRow<false, 3>(out.data(), block, cols.data(), DW, rx, ry);
            else
              BoxRow<false, 1>(out.data(), block, cols.data(), DW, rx, ry);
          }
          BYTE *drow = da->GetWriteRow(y);
          if (!drow) return false;
          std::memcpy(drow, out.data(), out.size());
        }
        return true;
      },
      [&] { return run.Step(); });
}

int ResampleNearestWA(WA *D, WA *S, XfRun &run) {
  int type = S->GetType();
  if (D->GetType() != type || (!XfPaletted(type) && !XfGreyOrColour(type))) return 0;
  int SW = S->GetW(), SH = S->GetH(), DW = D->GetW(), DH = D->GetH();
  int bits = XfBitsOf(type);
  size_t rowBytes = (size_t(DW) * bits + 7) / 8;
  return XfRows(
      DH,
      [&](int first, int last, auto &next) {
        XfReadAcc sa = S->GetReadAccess();
        XfWriteAcc da = D->GetAccess();
        std::vector<BYTE> tmp(rowBytes);
        for (int y = first; y < last; ++y) {
          if (!next(y)) return false;
          const BYTE *srow = sa->GetReadRow(int((long long)y * SH / DH));
          BYTE *drow = da->GetWriteRow(y);
          if (!srow || !drow) return false;
          {
            std::fill(tmp.begin(), tmp.end(), 0);
            if (bits < 8) {
              for (int x = 0; x < DW; ++x)
                XfSetIndex(tmp.data(), x, bits, XfIndex(srow, int((long long)x * SW / DW), bits));
            } else {
              int px = bits / 8;
              // The division comes before the multiplication by px, so the offset falls on a pixel
              // boundary: 17 to 40 columns at 3 bytes, x = 39 gives 16 and then byte 48, where 39
              // * 17 * 3 / 40 would give 49.
              for (int x = 0; x < DW; ++x)
                std::memcpy(tmp.data() + x * px, srow + (long long)x * SW / DW * px, size_t(px));
            }
            std::memcpy(drow, tmp.data(), rowBytes);
          }
        }
        return true;
      },
      [&] { return run.Step(); });
}

int ResampleBilinearWA(WA *D, WA *S, XfRun &run) {
  int type = S->GetType();
  if (D->GetType() != type || !XfGreyOrColour(type)) return 0;
  int SW = S->GetW(), SH = S->GetH(), DW = D->GetW(), DH = D->GetH();
  int ch = XfChannels(type);
  bool wide = XfWide(type);
  return XfRows(
      DH,
      [&](int first, int last, auto &next) {
        XfReadAcc sa = S->GetReadAccess();
        XfWriteAcc da = D->GetAccess();
        std::vector<BYTE> row0(size_t(S->GetBPLine())), out(size_t(D->GetBPLine()));
        for (int y = first; y < last; ++y) {
          if (!next(y)) return false;
          // From 29 to 3 rows, y = 2 gives 2 * 29 * 16 / 3 = 309 sixteenths: row 19, fy = 5.
          long long t = (long long)y * SH * 16 / DH;
          int y0 = int(t / 16), fy = int(t % 16), y1 = y0 + 1;
          if (y1 >= SH) y1 = y0, fy = 0;
          const BYTE *r0 = sa->GetReadRow(y0);
          if (r0) std::memcpy(row0.data(), r0, row0.size());
          const BYTE *r1 = sa->GetReadRow(y1);
          if (!r0 || !r1) return false;
          {
            for (int x = 0; x < DW; ++x) {
              long long u = (long long)x * SW * 16 / DW;
              int x0 = int(u / 16), fx = int(u % 16), x1 = x0 + 1;
              if (x1 >= SW) x1 = x0, fx = 0;
              for (int c = 0; c < ch; ++c) {
                unsigned long long v =
                    (unsigned long long)GP_MulTable[15 - fx][15 - fy] * XfSample(row0.data(), x0 * ch + c, wide) +
                    (unsigned long long)GP_MulTable[fx][15 - fy] * XfSample(row0.data(), x1 * ch + c, wide) +
                    (unsigned long long)GP_MulTable[15 - fx][fy] * XfSample(r1, x0 * ch + c, wide) +
                    (unsigned long long)GP_MulTable[fx][fy] * XfSample(r1, x1 * ch + c, wide);
                XfPut(out.data(), x * ch + c, wide, unsigned(v / 225));
              }
            }
            BYTE *drow = da->GetWriteRow(y);
            if (!drow) return false;
            std::memcpy(drow, out.data(), out.size());
          }
        }
        return true;
      },
      [&] { return run.Step(); });
}

// The Catmull-Rom kernel; t is a distance and must not be negative. It is 1 at 0 and 0 at 1 and 2,
// so a destination pixel that falls exactly on a source pixel reproduces it.
double XfCubic(double t) {
  if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
  if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
  return 0;
}

// One destination row of the bicubic sums. pre[a] holds each sample of tap row a already
// multiplied by that row's weight (the first product of every term, formed once a sample);
// the terms are added in the order rows then columns, as the kernel's definition reads.
template <int Ch>
void BicubicRow(BYTE *out, bool wide, const std::vector<double> *pre, const double *wxs, const int *cols, int DW,
                double maxv) {
  for (int x = 0; x < DW; ++x) {
    const double *wx = wxs + size_t(x) * 4;
    const int *cx = cols + size_t(x) * 4;
    for (int c = 0; c < Ch; ++c) {
      double sum = 0;
      for (int a = 0; a < 4; ++a) {
        const double *p = pre[a].data() + c;
        for (int b = 0; b < 4; ++b) sum += p[cx[b] * Ch] * wx[b];
      }
      // The kernel has negative parts, so a sum can fall below 0 or pass the maximum next to a
      // sharp edge; it is clamped before the conversion, which then drops the fraction.
      sum = std::clamp(sum, 0.0, maxv);
      XfPut(out, x * Ch + c, wide, unsigned(sum));
    }
  }
}

int ResampleBicubicWA(WA *D, WA *S, XfRun &run) {
  int type = S->GetType();
  if (D->GetType() != type || !XfGreyOrColour(type)) return 0;
  int SW = S->GetW(), SH = S->GetH(), DW = D->GetW(), DH = D->GetH();
  int ch = XfChannels(type);
  bool wide = XfWide(type);
  double maxv = wide ? 65535.0 : 255.0;
  // the column taps and weights depend on the destination column alone
  std::vector<double> wxs(size_t(DW) * 4);
  std::vector<int> cols(size_t(DW) * 4);
  for (int x = 0; x < DW; ++x) {
    int ix = int((long long)x * SW / DW);
    // For 2 columns enlarged to 4, x = 1 lies at 0.5: ix = 0, dx = 0.5, columns -1 to 2 clamp to
    // 0, 0, 1, 1 and the weights are -0.0625, 0.5625, 0.5625, -0.0625, which add up to 1.
    double dx = double(x) * SW / DW - ix;
    for (int k = -1; k <= 2; ++k) {
      wxs[size_t(x) * 4 + size_t(k + 1)] = XfCubic(std::fabs(k - dx));
      cols[size_t(x) * 4 + size_t(k + 1)] = std::clamp(ix + k, 0, SW - 1);
    }
  }
  const size_t samples = size_t(SW) * ch;
  return XfRows(
      DH,
      [&](int first, int last, auto &next) {
        XfReadAcc sa = S->GetReadAccess();
        XfWriteAcc da = D->GetAccess();
        std::vector<double> pre[4];
        for (auto &p : pre) p.resize(samples);
        std::vector<BYTE> out(size_t(D->GetBPLine()));
        for (int y = first; y < last; ++y) {
          if (!next(y)) return false;
          int iy = int((long long)y * SH / DH);
          double dy = double(y) * SH / DH - iy;
          for (int k = -1; k <= 2; ++k) {
            const double wy = XfCubic(std::fabs(k - dy));
            const BYTE *r = sa->GetReadRow(std::clamp(iy + k, 0, SH - 1));
            if (!r) return false;
            // The row is multiplied out into doubles before the next one is fetched, so no pointer
            // r is used after another GetReadRow.
            double *p = pre[k + 1].data();
            if (wide)
              for (size_t i = 0; i < samples; ++i) p[i] = XfSample(r, int(i), true) * wy;
            else
              for (size_t i = 0; i < samples; ++i) p[i] = r[i] * wy;
          }
          if (ch == 3)
            BicubicRow<3>(out.data(), wide, pre, wxs.data(), cols.data(), DW, maxv);
          else
            BicubicRow<1>(out.data(), wide, pre, wxs.data(), cols.data(), DW, maxv);
          BYTE *drow = da->GetWriteRow(y);
          if (!drow) return false;
          std::memcpy(drow, out.data(), out.size());
        }
        return true;
      },
      [&] { return run.Step(); });
}

// One doubling stage through the row-source chain: the source read from the top, its rows
// doubled by the edge-adaptive vertical zoom, then its samples by the horizontal one. The
// chain works on bytes (the high bytes of 16-bit samples); a 16-bit output sample keeps the low
// byte of the source sample it was made from, so flat areas double exactly at 16 bits.
bool DoubleStage(WA *dst, WA *src, const std::function<bool()> &rowDone) {
  const int type = src->GetType(), ch = XfChannels(type);
  const bool wide = XfWide(type);
  const int SW = src->GetW(), SH = src->GetH();
  WAImage rows(src);
  VZoom tall(&rows);
  HZoom doubled(&tall);
  if (rows.GetBytesPerPixel() != ch || doubled.GetWidth() != 2 * SW) return false;
  XfReadAcc sa = src->GetReadAccess();
  XfWriteAcc da = dst->GetAccess();
  std::vector<BYTE> high(size_t(2 * SW) * ch);
  std::vector<BYTE> out(size_t(dst->GetBPLine()));
  for (int r = 0; doubled.GetRowsLeft() > 0; ++r) {
    // the source row this output row comes from must be there (rows are stored bottom up)
    const BYTE *srow = sa->GetReadRow(SH - 1 - r / 2);
    if (!srow) return false;
    doubled.GetRow(high.data());
    if (wide) {
      for (int i = 0; i < 2 * SW * ch; ++i) {
        // Maps an output sample to the source sample of the same channel: with 3 channels, i = 10
        // is channel 1 of output pixel 3, so source pixel 1 and index 4. Its low byte comes first,
        // at srow[8].
        const int sourceIndex = (i / ch / 2) * ch + i % ch;
        XfPut(out.data(), i, true, unsigned(high[size_t(i)]) << 8 | srow[2 * sourceIndex]);
      }
    } else {
      std::memcpy(out.data(), high.data(), high.size());
    }
    BYTE *d = da->GetWriteRow(2 * SH - 1 - r);
    if (!d) return false;
    std::memcpy(d, out.data(), std::min(out.size(), size_t(dst->GetBPLine())));
    if (!rowDone()) return false;
  }
  return true;
}

// Doubling stages until the picture is at least the destination's size, then block averages
// down to it (the last stage writes straight into the destination when the sizes agree).
int ResampleAuguralWA(WA *D, WA *S, XfRun &run) {
  int type = S->GetType();
  if (D->GetType() != type || !XfGreyOrColour(type)) return 0;
  long long SW = S->GetW(), SH = S->GetH(), DW = D->GetW(), DH = D->GetH();
  // Ratios are rounded up, and the larger sets n for both directions. From 30 x 30 to 100 x 100,
  // the ratio 4 gives n = 2: stages of 60 and 120, then 120 is averaged down to 100. Both sides
  // end at least as large as the destination, which ResampleBoxWA requires.
  int n = std::max(CeilLog2(int((DW + SW - 1) / SW)), CeilLog2(int((DH + SH - 1) / SH)));
  if (n < 1) n = 1;
  if ((SW << n) > 0x7FFFFFFF / 4 || (SH << n) > 0x7FFFFFFF / 4) return 0;
  bool direct = (SW << n) == DW && (SH << n) == DH;
  long long U = 0;
  // U counts the rows of all stages, and internal runs through them. For 30 rows to 100, U = 60 +
  // 120 + 100 = 280; after 140 rows the callback gets 140 * 100 / 280 = 50, as if half of the
  // destination were done.
  for (int k = 1; k <= n; ++k) U += SH << k;
  if (!direct) U += DH;
  int entry = run.counter ? *run.counter : 0;
  long long internal = U * entry / DH;
  bool stopped = false;
  auto stageRow = [&]() {
    ++internal;
    if (!run.cb) return true;
    if (!run.cb(int(internal * DH / U), run.total ? *run.total : 0)) {
      if (run.stop) *run.stop = 1;
      stopped = true;
      return false;
    }
    return true;
  };
  // cur owns one reference at each point, S and D included, so the loop can release it the same
  // way whether it is the caller's picture or an intermediate one.
  WA *cur = S;
  cur->AddRef();
  for (int k = 1; k <= n; ++k) {
    WA *next = (k == n && direct) ? D : NewWorkArea(type, int(SW << k), int(SH << k), nullptr);
    if (!next) {
      cur->Release();
      return 0;
    }
    if (next == D) D->AddRef();
    bool ok = DoubleStage(next, cur, stageRow);
    cur->Release();
    cur = next;
    if (!ok) {
      cur->Release();
      return 0;
    }
  }
  int result = 1;
  if (!direct) {
    // The block average counts single rows, so here the total is scaled up instead: a total of 100
    // becomes 280 in the example above, and the counter goes on from 180. The callback has to read
    // its position against the total given in the same call.
    int boxTotal = int((long long)(run.total ? *run.total : 0) * U / DH);
    int boxCounter = int(internal);
    XfRun box{run.cb, &boxCounter, &boxTotal, run.stop};
    result = ResampleBoxWA(D, cur, box);
  }
  cur->Release();
  // The caller's counter moves on by the destination's rows, and only on success, whatever number
  // of rows the stages made.
  if (run.counter && !stopped && result) *run.counter = entry + int(DH);
  return result;
}

}  // namespace

int ResampleWA(WA *D, WA *S, int method, XformProgress cb, int *counter, int *total, int *stop) {
  if (!D || !S || D->GetType() != S->GetType()) return 0;
  GP_InitMulTable();
  int type = S->GetType();
  XfRun run{cb, counter, total, stop};
  // Equal sizes need no resampling. With a callback the rows are copied one by one on the calling
  // thread, so that progress and cancelling still work.
  if (D->GetW() == S->GetW() && D->GetH() == S->GetH()) {
    if (!cb) return ZkWA2000::ReadWriteWA::Copy(D, POINT{0, 0}, S, POINT{0, 0}, S->GetW(), S->GetH(), 12);
    XfReadAcc sa = S->GetReadAccess();
    XfWriteAcc da = D->GetAccess();
    for (int y = 0; y < D->GetH(); ++y) {
      const BYTE *s = sa->GetReadRow(y);
      std::vector<BYTE> row;
      if (s) row.assign(s, s + D->GetBPLine());
      BYTE *d = da->GetWriteRow(y);
      if (!s || !d) return 0;
      std::memcpy(d, row.data(), row.size());
      if (!run.Step()) return 0;
    }
    return 1;
  }
  // Whatever method was asked for, an index is copied, as the mean of two indices is not a colour
  // between them.
  if (XfPaletted(type))
    method = RESAMPLE_NEAREST;
  else if (!XfGreyOrColour(type))
    return 0;
  // When neither side enlarges, methods 1 to 3 all become the block average and method 0 goes on
  // to the switch. 41 x 29 to 60 x 3 has rx = 0, so there the chosen method runs. The
  // destination's sizes are divisors and must not be 0.
  int rx = S->GetW() / D->GetW(), ry = S->GetH() / D->GetH();
  if (rx >= 1 && ry >= 1) {
    if (method >= 1 && method <= 3) return ResampleBoxWA(D, S, run);
    if (method != 0) return 0;
  }
  switch (method) {
    case RESAMPLE_NEAREST: return ResampleNearestWA(D, S, run);
    case RESAMPLE_BILINEAR: return ResampleBilinearWA(D, S, run);
    case RESAMPLE_BICUBIC: return ResampleBicubicWA(D, S, run);
    case RESAMPLE_AUGURAL: return ResampleAuguralWA(D, S, run);
    default: return 0;
  }
}

// Returns a new picture that the caller must release, or null for sizes out of range, a failed
// allocation, a failed run or a stop; a part-made picture is released and not handed out.
// progressFlag 0 runs without the callback, so such a run cannot be cancelled.
WA *ResizeWA(WA *src, int width, int height, int method, int progressFlag, XformProgress cb, int total, int *counter) {
  if (!src || width <= 0 || height <= 0 || width > XFORM_MAX_SIZE || height > XFORM_MAX_SIZE) return nullptr;
  WA *dst = XfNewLike(src, width, height);
  if (!dst) return nullptr;
  int stop = 0;
  int ok = 0;
  // An exception would otherwise skip the release of dst; it is treated as a failed run.
  try {
    ok = ResampleWA(dst, src, method, progressFlag ? cb : nullptr, counter, &total, &stop);
  } catch (...) {
    ok = 0;
  }
  if (!ok || stop) {
    dst->Release();
    return nullptr;
  }
  return dst;
}
