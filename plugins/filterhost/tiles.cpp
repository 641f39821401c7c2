// The filter's output store.
#include "tiles.h"

#include <rastercore.h>

#include <algorithm>
#include <cstring>

#include "psworkarea.h"

namespace filterhost {

// Boxes that don't overlap give the all-zero box, so W() and H() of the result are never negative.
Box Intersect(const Box &a, const Box &b) {
  Box r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  if (r.Empty()) return {};
  return r;
}

// The smallest box around both. The early returns matter because an all-zero box would otherwise
// drag the corner to the origin: joined with {5, 5, 8, 8} it must give {5, 5, 8, 8}, not {0, 0, 8,
// 8}.
Box Union(const Box &a, const Box &b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Only empty tile slots are made here; Plane allocates the samples. Type 5, for example, means two
// bytes a sample and three channels, and type 6 one byte and four channels.
ImageTileStore::ImageTileStore(int type, int width, int height, int tileWidth, int tileHeight) {
  if (type < 0 || type > 7) throw imTile_err_badcolspace();
  if (width <= 0 || height <= 0 || tileWidth <= 0 || tileHeight <= 0) throw imTile_err_badparams();
  type_ = type;
  bytes_ = (type & 1) ? 2 : 1;
  channels_ = ((type & 4) ? 3 : 1) + ((type & 2) ? 1 : 0);
  width_ = width, height_ = height, tileW_ = tileWidth, tileH_ = tileHeight;
  // Rounds up so that a partial last tile counts: a width of 130 with tiles of 128 gives 257 / 128
  // = 2 columns.
  cols_ = (width + tileWidth - 1) / tileWidth;
  rows_ = (height + tileHeight - 1) / tileHeight;
  tiles_.resize(size_t(cols_) * rows_);
}

// Returns one channel's samples in one tile, or null when they were never written and create is
// false. The caller must have checked the channel against channels_.
uint8_t *ImageTileStore::Plane(int tile, int channel, bool create) {
  auto &planes = tiles_[size_t(tile)];
  if (planes.empty()) {
    if (!create) return nullptr;
    planes.resize(size_t(channels_));
  }
  auto &p = planes[size_t(channel)];
  // The trailing () zeroes the plane, so unwritten samples of a partly written tile read as 0,
  // just like a plane that doesn't exist. Tiles at the border get full-size planes too, which
  // keeps tileW_ as the stride everywhere.
  if (!p && create) p.reset(new uint8_t[size_t(tileW_) * tileH_ * bytes_]());
  return p.get();
}

namespace {

// Three channels, the common case, vectorised where the processor can shuffle bytes.
#define LV_MOVE_CLONES __attribute__((target_clones("avx2", "default")))

// The __restrict pointers promise that the buffer and the three planes don't overlap; the loop may
// be vectorised on that promise.
LV_MOVE_CLONES void Split3(const uint8_t *__restrict b, uint8_t *__restrict p0, uint8_t *__restrict p1,
                           uint8_t *__restrict p2, int count) {
  for (int i = 0; i < count; ++i) p0[i] = b[3 * i], p1[i] = b[3 * i + 1], p2[i] = b[3 * i + 2];
}

LV_MOVE_CLONES void Join3(uint8_t *__restrict b, const uint8_t *__restrict p0, const uint8_t *__restrict p1,
                          const uint8_t *__restrict p2, int count) {
  for (int i = 0; i < count; ++i) b[3 * i] = p0[i], b[3 * i + 1] = p1[i], b[3 * i + 2] = p2[i];
}

// Every channel of a run of 8-bit samples in one pass: sample k of buffer pixel i to or from
// planes[k][i]. One sweep of the buffer in place of one strided sweep a channel.
template <bool kWrite, int N>
void MoveRun(uint8_t *const *planes, uint8_t *__restrict buf, int count) {
  if constexpr (N == 1) {
    if constexpr (kWrite)
      memcpy(planes[0], buf, size_t(count));
    else
      memcpy(buf, planes[0], size_t(count));
  } else if constexpr (N == 3) {
    if constexpr (kWrite)
      Split3(buf, planes[0], planes[1], planes[2], count);
    else
      Join3(buf, planes[0], planes[1], planes[2], count);
  } else {
    // Only the first N entries of planes are set by the caller. For a smaller N the spare pointers
    // repeat planes[1] so that no unset entry is read, and the constexpr tests below keep them
    // unused.
    uint8_t *__restrict p0 = planes[0], *__restrict p1 = planes[1], *__restrict p2 = planes[N > 2 ? 2 : 1],
                        *__restrict p3 = planes[N > 3 ? 3 : 1];
    for (int i = 0; i < count; ++i) {
      uint8_t *b = buf + size_t(i) * N;
      if constexpr (kWrite) {
        p0[i] = b[0], p1[i] = b[1];
        if constexpr (N > 2) p2[i] = b[2];
        if constexpr (N > 3) p3[i] = b[3];
      } else {
        b[0] = p0[i], b[1] = p1[i];
        if constexpr (N > 2) b[2] = p2[i];
        if constexpr (N > 3) b[3] = p3[i];
      }
    }
  }
}

}  // namespace

template <bool kWrite>
void ImageTileStore::Move(const Box &box, int first, int last, uint8_t *buf, ptrdiff_t rowBytes, const int *map,
                          bool topDown) const {
  // Box is clipped to the store, but positions in buf are still counted from the unclipped box.
  // With box.x0 = -2 the store's column 0 meets buffer pixel 2, and the two pixels before it are
  // left alone.
  const Box in = Intersect(box, Bounds());
  if (in.Empty() || last < first) return;
  const int n = last - first + 1;
  const size_t px = size_t(n) * bytes_;
  // Plane isn't const because it can allocate. A read passes create as false and so changes
  // nothing in the store.
  auto *self = const_cast<ImageTileStore *>(this);
  for (int y = in.y0; y < in.y1; ++y) {
    // For a box with rows 10 to 13, row 13 is buffer row 0 when topDown and buffer row 3
    // otherwise. With a box of a single row the factor is 0, so callers may pass rowBytes 0.
    uint8_t *row = buf + (topDown ? ptrdiff_t(box.y1 - 1 - y) : ptrdiff_t(y - box.y0)) * rowBytes;
    const int ty = y / tileH_, iy = y - ty * tileH_;
    for (int x = in.x0; x < in.x1;) {
      const int tx = x / tileW_, ix0 = x - tx * tileW_;
      // Each run ends at a tile border: with tiles of 128, columns 100 to 299 are moved as
      // 100-127, 128-255 and 256-299.
      const int end = std::min(in.x1, (tx + 1) * tileW_);
      const int tile = ty * cols_ + tx;
      if (bytes_ == 1 && n <= 4) {
        // all the channels at once when each is in the store and has its plane
        uint8_t *planes[4];
        int k = 0;
        for (; k < n; ++k) {
          const int c = map ? map[k] : first + k;
          // A channel outside the store, or a plane a read doesn't find, sends the whole run to
          // the loop below, which handles channels one at a time.
          if (c < 0 || c >= channels_ || !(planes[k] = self->Plane(tile, c, kWrite))) break;
          planes[k] += size_t(iy) * tileW_ + ix0;
        }
        if (k == n) {
          uint8_t *dst = row + size_t(x - box.x0) * px;
          const int count = end - x;
          switch (n) {
            case 1: MoveRun<kWrite, 1>(planes, dst, count); break;
            case 2: MoveRun<kWrite, 2>(planes, dst, count); break;
            case 3: MoveRun<kWrite, 3>(planes, dst, count); break;
            default: MoveRun<kWrite, 4>(planes, dst, count); break;
          }
          x = end;
          continue;
        }
      }
      for (int k = 0; k < n; ++k) {
        const int c = map ? map[k] : first + k;
        // A skipped channel still takes up its place in each pixel, since px counts all n
        // channels.
        if (c < 0 || c >= channels_) continue;
        uint8_t *plane = self->Plane(tile, c, kWrite);
        uint8_t *dst = row + size_t(x - box.x0) * px + size_t(k) * bytes_;
        const int count = end - x;
        if (bytes_ == 1) {
          if constexpr (kWrite) {
            // When writing, dst is the source: it points into the caller's buffer in both
            // directions.
            const uint8_t *s = dst;
            uint8_t *p = plane + size_t(iy) * tileW_ + ix0;
            for (int i = 0; i < count; ++i) p[i] = s[size_t(i) * px];
          } else if (plane) {
            const uint8_t *p = plane + size_t(iy) * tileW_ + ix0;
            for (int i = 0; i < count; ++i) dst[size_t(i) * px] = p[i];
          } else {
            // A plane that was never written reads as zeros, so the buffer holds no stale samples.
            for (int i = 0; i < count; ++i) dst[size_t(i) * px] = 0;
          }
        } else {
          if constexpr (kWrite) {
            uint8_t *p = plane + (size_t(iy) * tileW_ + ix0) * 2;
            // Copies through memcpy because the byte buffer need not be aligned for 16-bit access.
            // The byte order is kept as it is.
            for (int i = 0; i < count; ++i) memcpy(p + 2 * i, dst + size_t(i) * px, 2);
          } else if (plane) {
            const uint8_t *p = plane + (size_t(iy) * tileW_ + ix0) * 2;
            for (int i = 0; i < count; ++i) memcpy(dst + size_t(i) * px, p + 2 * i, 2);
          } else {
            for (int i = 0; i < count; ++i) memset(dst + size_t(i) * px, 0, 2);
          }
        }
      }
      x = end;
    }
  }
}

void ImageTileStore::Read(const Box &box, int first, int last, uint8_t *buf, ptrdiff_t rowBytes, const int *map,
                          bool topDown) const {
  Move<false>(box, first, last, buf, rowBytes, map, topDown);
}

// Dropping const is sound because Move<true> only reads from buf.
void ImageTileStore::Write(const Box &box, int first, int last, const uint8_t *buf, ptrdiff_t rowBytes,
                           const int *map, bool topDown) {
  Move<true>(box, first, last, const_cast<uint8_t *>(buf), rowBytes, map, topDown);
}

// Row r of the work area lands in store row y + r. Rows are read in the store's own format, so the
// work area must match its sample size and be colour exactly when the store is.
void ImageTileStore::CopyImage(ZkWA2000::WA *wa, int x, int y) {
  if (!wa) return;
  const int w = wa->GetW(), h = wa->GetH();
  const bool colour = (type_ & 4) != 0;
  static const int kBGR[3] = {2, 1, 0};
  WAPIX *px = plugsupport::NewWAPIX(wa, 0);
  if (!px) return;
  const Box at{x, y, x + w, y + 1};
  for (int r = 0; r < h; ++r) {
    const BYTE *row = plugsupport::GetWAPIXRow(r, px);
    if (!row) continue;
    Box b = at;
    b.y0 += r, b.y1 += r;
    // the row as one buffer row; parts outside the store are left alone by Write
    if (colour)
      Write(b, 0, 2, row, 0, kBGR, false);
    else
      Write(b, 0, 0, row, 0, nullptr, false);
  }
  plugsupport::DeleteWAPIX(px);
}

// Does nothing unless the store has 8-bit samples and a transparency channel. That channel is the
// last one: index 1 in a grey store, 3 in a colour one.
void ImageTileStore::CopyTransparency(ZkWA2000::WA *wa, int x, int y) {
  if (!wa || !(type_ & 2) || bytes_ != 1) return;
  const int w = wa->GetW(), h = wa->GetH();
  WAPIX *px = plugsupport::NewWAPIX(wa, 0);
  if (!px) return;
  const int last = channels_ - 1;
  for (int r = 0; r < h; ++r) {
    const BYTE *row = plugsupport::GetWAPIXRow(r, px);
    if (!row) continue;
    Write(Box{x, y + r, x + w, y + r + 1}, last, last, row, 0, nullptr, false);
  }
  plugsupport::DeleteWAPIX(px);
}

}  // namespace filterhost
