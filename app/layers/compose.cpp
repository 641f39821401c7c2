// Layer composition operations: the area, the rows and the clipping; the pixel rules are
// the row compositors'.
#include <cstring>
#include <memory>
#include <vector>

#include "layercompose.h"

using ZkWA2000::WA;

namespace {

// Carries a layer's pixels, mask and coverage into a composition, another image or another layer.
// Rectangles are in composition coordinates, so each plane's own origin is subtracted before its
// rows are read. Composing cuts the area to what the layer, the request and the target share,
// fetches runs through LayerRows and PlaneRows, and hands them row by row to the row compositors.
// With a clipping base, the parts outside the base go through the unclipped path and the overlap
// through the clipped compositors. An empty area returns 0; types that do not fit return
// LAYER_ERR_BAD in composing and merging.
int StepOf(int type) {
  switch (type) {
    case 8: return 1;
    case 32: return 2;
    case 16: return 3;
    case 64: return 6;
    default: return 0;
  }
}
bool IsColour(int type) { return type == 16 || type == 64; }

// Asks for the run of the row after ry ahead of its use. A cell's rows are short runs a
// whole row apart, whose starts the processor's own prefetching does not foresee: without
// this every row of every plane begins with misses. Only for runs of less than half a row
// (a longer run ends close enough to the next for the processor's streams to go on), where
// the next row lies in the same strip (there it follows at the stride, in memory the current
// row's view holds), and only a run's first bytes, after which the streams take over.
class NextRowFetch {
 public:
  // Without an image all three sizes are 0, so Fetch does nothing and callers need no test of
  // their own.
  explicit NextRowFetch(const WA *wa)
      : m_band(wa ? wa->GetBandSize() : 0), m_stride(wa ? wa->GetBPLine() : 0), m_height(wa ? wa->GetH() : 0) {}
  template <bool WRITE>
  void Fetch(int ry, const BYTE *run, size_t bytes) const {
    if (2 * bytes < size_t(m_stride)) Lines<WRITE>(Next(ry, run), bytes < kMost ? bytes : kMost);
  }

 private:
  static constexpr size_t kMost = 2048;
  // Where the run of row ry + 1 starts, or null when that row is in another strip.
  const BYTE *Next(int ry, const BYTE *run) const {
    // With strips of 64 rows, row 63 has no next row here: row 64 starts a new strip, and run +
    // m_stride would point outside the memory of the current view.
    if (!run || m_band <= 0 || ry < 0 || ry + 1 >= m_height || (ry + 1) % m_band == 0) return nullptr;
    return run + m_stride;
  }
  // Out of line: GCC takes a function of nothing but prefetches for one without effects
  // and drops the calls to it once inlined.
  template <bool WRITE>
  __attribute__((noipa)) static void Lines(const BYTE *p, size_t bytes) {
    if (!p) return;
    for (size_t i = 0; i < bytes; i += 64) __builtin_prefetch(p + i, WRITE);
    // The run need not start on a cache line, so its last byte can lie on one line more than the
    // 64-byte steps reach.
    if (bytes) __builtin_prefetch(p + bytes - 1, WRITE);
  }
  int m_band, m_stride, m_height;
};

// Row reader of an 8-bit plane placed at a rectangle: a run outside the plane reads the
// default value, so nothing reads outside a row.
class PlaneRows {
 public:
  PlaneRows(WA *wa, const RECT &at, BYTE outside) : m_wa(wa), m_at(at), m_outside(outside), m_next(wa) {
    if (wa) m_acc = wa->GetReadAccess();
  }
  // The next row's run after Run(y, x0, n) gave `run`, when it came from the plane itself.
  void FetchNext(int y, const BYTE *run, int n) const {
    // A run that was put together in m_buf has no next row behind it at the stride, so it is left
    // out.
    if (m_wa && run && run != m_buf.data()) m_next.Fetch<false>(y - m_at.top, run, size_t(n));
  }
  // Returns null when there is no plane, which the compositing loops take as full coverage, not as
  // 0. A run that lies wholly in the plane points straight into its row; any other is built in
  // m_buf and is overwritten by the next such call on this object, so use it before asking for
  // another.
  const BYTE *Run(int y, int x0, int n) {
    if (!m_wa) return nullptr;
    int ry = y - m_at.top, rx = x0 - m_at.left, w = m_wa->GetW();
    if (ry >= 0 && ry < m_wa->GetH() && rx >= 0 && rx + n <= w) return m_acc->GetReadRow(ry) + rx;
    // For a plane at left 10, a run of 10 from x0 5 has rx -5: entries 0 to 4 keep the outside
    // value and entries 5 to 9 take row[0] to row[4].
    m_buf.assign(size_t(n), m_outside);
    if (ry >= 0 && ry < m_wa->GetH()) {
      const BYTE *row = m_acc->GetReadRow(ry);
      for (int i = 0; i < n; ++i)
        if (rx + i >= 0 && rx + i < w) m_buf[size_t(i)] = row[rx + i];
    }
    return m_buf.data();
  }

 private:
  WA *m_wa;
  RECT m_at;
  BYTE m_outside;
  NextRowFetch m_next;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> m_acc;
  std::vector<BYTE> m_buf;
};

// Rows of a layer for composing: pixels, mask (when present and enabled), coverage plane.
struct LayerRows {
  // A missing, disabled or unwanted mask becomes a null plane, so its runs are null. `image` must
  // stay declared ahead of `next`, which is built from it.
  LayerRows(CLayer &l, bool useMask)
      : layer(l),
        image(l.ComposeImage()),
        mask(useMask && l.HasMask() && l.IsMaskEnabled() ? l.ComposeMask() : nullptr, l.MaskRect(), 0),
        cov(l.CoveragePlane(), l.Rect(), 0),
        next(image) {
    if (image) acc = image->GetReadAccess();
    step = image ? StepOf(image->GetType()) : 0;
  }
  // There is no bounds check here, unlike PlaneRows::Run: the position must lie in the layer's
  // rectangle, and the image must exist. The callers ensure it by cutting their area to that
  // rectangle first.
  const BYTE *Pixels(int y, int x0) {
    return acc->GetReadRow(y - layer.Rect().top) + size_t(x0 - layer.Rect().left) * size_t(step);
  }
  void FetchNextPixels(int y, const BYTE *run, int n) const {
    next.Fetch<false>(y - layer.Rect().top, run, size_t(n) * size_t(step));
  }
  CLayer &layer;
  WA *image;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> acc;
  PlaneRows mask, cov;
  NextRowFetch next;
  int step = 0;
};

// Gives the part of `a` that lies in both the request and the composition, and FALSE when nothing
// is left.
BOOL Area(RECT *out, const RECT &a, const RECT *rc, const WA *comp) {
  RECT bounds{0, 0, comp->GetW(), comp->GetH()}, t;
  return IntersectImageRect(&t, a, *rc) && IntersectImageRect(out, t, bounds);
}

// True when the run is there and 0 throughout: every pixel's coverage, and so what it
// adds, is 0 (the opacity table and the blend ranges keep 0 at 0).
bool CmpRunClear(const BYTE *run, int n) {
  // A null run stands for full coverage, so it must not count as clear.
  if (!run) return false;
  unsigned any = 0;
  for (int i = 0; i < n; ++i) any |= run[i];
  return any == 0;
}

// The parts of S outside R (R inside S): up to four bands.
int Bands(const RECT &S, const RECT &R, RECT out[4]) {
  int n = 0;
  // The top and bottom bands take the full width, and the side bands only R's height, so no pixel
  // is composed twice. For S 0..100 square and R 20,30,60,80 the bands are rows 0..30, columns
  // 0..20 and 60..100 of rows 30..80, and rows 80..100.
  if (R.top > S.top) out[n++] = RECT{S.left, S.top, S.right, R.top};
  if (R.left > S.left) out[n++] = RECT{S.left, R.top, R.left, R.bottom};
  if (R.right < S.right) out[n++] = RECT{R.right, R.top, S.right, R.bottom};
  if (R.bottom < S.bottom) out[n++] = RECT{S.left, R.bottom, S.right, S.bottom};
  return n;
}

}  // namespace

int CLayer::ComposeUnclipped(WA *comp, WA *trans, const RECT *rc, const MaskDisplay &md) {
  if (!rc || !comp || !m_image) return 0;
  if (m_flags & LAYERF_HIDDEN) return 0;
  int ct = comp->GetType();
  // A colour layer needs a colour composition and a grey layer a grey one. The next check also
  // demands equal depth, because source and target are walked with the same step and nothing here
  // converts.
  if (IsColour(m_type) ? !IsColour(ct) : (ct != 8 && ct != 32)) return LAYER_ERR_BAD;
  if (StepOf(ComposeImage()->GetType()) != StepOf(ct)) return LAYER_ERR_BAD;
  // With the channels hidden, the mask itself is shown in place of the pixels.
  if (m_hideChannels && m_hasMask) return ComposeMaskView(comp, trans, rc, nullptr);
  (void)md;
  RECT a;
  if (!Area(&a, m_rect, rc, comp)) return 0;
  GetBlendCallback();
  LayerRows rows(*this, true);
  int step = rows.step, n = a.right - a.left;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> cacc = comp->GetAccess(), tacc;
  if (trans) tacc = trans->GetAccess();
  const NextRowFetch compNext(comp), transNext(trans);
  for (int y = a.top; y < a.bottom; ++y) {
    const BYTE *m1 = rows.mask.Run(y, a.left, n), *m2 = rows.cov.Run(y, a.left, n);
    // The last row has no following row in the area, so nothing is fetched ahead for it.
    const bool more = y + 1 < a.bottom;
    if (more) {
      rows.mask.FetchNext(y, m1, n);
      rows.cov.FetchNext(y, m2, n);
    }
    // A row where the mask or the coverage is 0 throughout leaves the target as it is: it
    // is not opened for writing (a target sharing its rows with an undo step keeps them).
    if (CmpRunClear(m1, n) || CmpRunClear(m2, n)) continue;
    BYTE *dst = cacc->GetWriteRow(y) + size_t(a.left) * size_t(step);
    // The transparency plane has one byte per pixel whatever the composition's type, so its offset
    // is not multiplied by step.
    BYTE *t = trans ? tacc->GetWriteRow(y) + a.left : nullptr;
    const BYTE *src = rows.Pixels(y, a.left);
    if (more) {
      rows.FetchNextPixels(y, src, n);
      compNext.Fetch<true>(y, dst, size_t(n) * size_t(step));
      transNext.Fetch<true>(y, t, size_t(n));
    }
    if (step == 1 || step == 2)
      ComposeRowGrey(*this, step, dst, src, m1, m2, n, t, RowPlace{a.left, y});
    else
      ComposeRowColor(*this, step, dst, src, m1, m2, n, t, RowPlace{a.left, y});
  }
  return 0;
}

int CLayer::Compose(WA *comp, WA *trans, const RECT *rc, CLayer *base, const MaskDisplay &md) {
  if (!rc || !comp) return 0;
  // Without a base that has paint pixels there is nothing to clip to.
  if (!base || !base->IsPaint() || !base->m_image || !m_image) return ComposeUnclipped(comp, trans, rc, md);
  RECT R, t, S;
  // A layer that does not meet its base within the requested area is composed whole, as if it had
  // no base.
  if (!IntersectImageRect(&t, base->m_rect, m_rect) || !Area(&R, t, rc, comp)) return ComposeUnclipped(comp, trans, rc, md);
  if (!Area(&S, m_rect, rc, comp)) return 0;
  RECT bands[4];
  // Only R, the overlap with the base, needs the clipped compositors. The rest of the layer's area
  // goes through the unclipped path, and its first error ends the call before R is touched.
  int nb = Bands(S, R, bands);
  for (int i = 0; i < nb; ++i) {
    int r = ComposeUnclipped(comp, trans, &bands[i], md);
    if (r) return r;
  }
  // These tests repeat those of ComposeUnclipped because a layer lying wholly inside its base has
  // no bands, and then that function has not run.
  if (m_flags & LAYERF_HIDDEN) return 0;
  if (m_hideChannels && m_hasMask) return ComposeMaskView(comp, trans, &R, base);
  int ct = comp->GetType();
  if (IsColour(m_type) ? !IsColour(ct) : (ct != 8 && ct != 32)) return LAYER_ERR_BAD;
  // The compositor by the base: locked (a mask-layer base or no plain-mix), plain-mix, or neither.
  const bool baseLocked = base->GetTransparencyLock() != 0, basePlain = base->m_special != 0;
  const bool lockedVariant = baseLocked && (base->IsMask() || !basePlain);
  // In the locked variant a mask-layer base is read as one byte per pixel whatever the
  // composition's depth. In the other cases the base must have the composition's own step.
  const int baseStep = (lockedVariant && base->IsMask()) ? 1 : StepOf(ct);
  if (StepOf(ComposeImage()->GetType()) != StepOf(ct) || StepOf(base->m_image->GetType()) != baseStep)
    return LAYER_ERR_BAD;
  GetBlendCallback();
  base->GetBlendCallback();
  LayerRows rows(*this, true);
  PlaneRows baseMask(base->m_hasMask && base->IsMaskEnabled() ? base->m_mask : nullptr, base->m_maskRect, 0);
  PlaneRows baseCov(base->m_coverage, base->m_rect, 0);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> bacc = base->m_image->GetReadAccess();
  int step = rows.step, n = R.right - R.left;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> cacc = comp->GetAccess(), tacc;
  if (trans) tacc = trans->GetAccess();
  for (int y = R.top; y < R.bottom; ++y) {
    ClippedRow row;
    row.step = step;
    row.dst = cacc->GetWriteRow(y) + size_t(R.left) * size_t(step);
    row.src = rows.Pixels(y, R.left);
    // The clipped layer's mask row (a disabled mask counts as full coverage).
    row.fullCoverage = m_hasMask && !IsMaskEnabled();
    row.mask = rows.mask.Run(y, R.left, n);
    row.cov2 = rows.cov.Run(y, R.left, n);
    row.count = n;
    row.targetCov = trans ? tacc->GetWriteRow(y) + R.left : nullptr;
    row.base = base;
    // Plain pointer arithmetic is enough here because R lies inside the base's rectangle. The
    // base's mask can have another rectangle, so it goes through PlaneRows.
    row.basePix = bacc->GetReadRow(y - base->m_rect.top) + size_t(R.left - base->m_rect.left) * size_t(baseStep);
    row.baseMask = baseMask.Run(y, R.left, n);
    row.baseCov2 = baseCov.Run(y, R.left, n);
    const bool grey = step == 1 || step == 2;
    if (lockedVariant) {
      if (grey)
        ComposeClippedLockedRowGrey(*this, row, RowPlace{R.left, y});
      else
        ComposeClippedLockedRowColor(*this, row, RowPlace{R.left, y});
    } else if (basePlain) {
      if (grey)
        ComposeClippedPlainRowGrey(*this, row, baseLocked, RowPlace{R.left, y});
      else
        ComposeClippedPlainRowColor(*this, row, baseLocked, RowPlace{R.left, y});
    } else if (grey) {
      ComposeClippedRowGrey(*this, row, RowPlace{R.left, y});
    } else {
      ComposeClippedRowColor(*this, row, RowPlace{R.left, y});
    }
  }
  return 0;
}

// Writes the mask as a grey picture over the target, replacing what is there. The area comes from
// the mask's rectangle, not the image's.
int CLayer::ComposeMaskView(WA *comp, WA *trans, const RECT *rc, CLayer *base) {
  if (!rc || !comp || !m_mask) return 0;
  int ct = comp->GetType(), step = StepOf(ct);
  if (!step) return LAYER_ERR_BAD;
  // A locked base that is not a mask layer does not clip the view; the mask is then shown
  // unweighted by it.
  bool clipped = base && base->IsPaint() && (base->IsMask() || !base->GetTransparencyLock());
  RECT S;
  if (!Area(&S, m_maskRect, rc, comp)) return 0;
  RECT R{0, 0, 0, 0}, t;
  if (clipped && !(IntersectImageRect(&t, base->m_rect, m_maskRect) && Area(&R, t, rc, comp))) clipped = false;
  // The mask can reach beyond the image. Coverage reads 255 out there, so it does not cut the
  // mask, while the mask itself reads 0 outside its own rectangle.
  PlaneRows mask(ComposeMask(), m_maskRect, 0), cov(m_coverage, m_rect, 255);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> cacc = comp->GetAccess(), tacc;
  if (trans) tacc = trans->GetAccess();
  std::unique_ptr<PlaneRows> baseMask, baseCov;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> bacc;
  if (clipped) {
    baseMask.reset(new PlaneRows(base->m_hasMask && base->IsMaskEnabled() ? base->m_mask : nullptr, base->m_maskRect, 0));
    baseCov.reset(new PlaneRows(base->m_coverage, base->m_rect, 0));
    bacc = base->m_image->GetReadAccess();
  }
  int n = S.right - S.left;
  int wide = (step == 2 || step == 6) ? 1 : 0, ch = (step == 3 || step == 6) ? 3 : 1;
  int bstep = clipped ? StepOf(base->m_image->GetType()) : 0;
  for (int y = S.top; y < S.bottom; ++y) {
    BYTE *dst = cacc->GetWriteRow(y) + size_t(S.left) * size_t(step);
    BYTE *tr = trans ? tacc->GetWriteRow(y) + S.left : nullptr;
    const BYTE *m = mask.Run(y, S.left, n);
    const BYTE *q = m_coverage ? cov.Run(y, S.left, n) : nullptr;
    bool rowIn = clipped && y >= R.top && y < R.bottom;
    const BYTE *bm = nullptr, *bq = nullptr, *bp = nullptr;
    if (rowIn) {
      // These runs start at S.left, which may lie outside the base, and PlaneRows fills the gap.
      // bp is a bare row pointer and may be indexed only for x within R.
      bm = baseMask->Run(y, S.left, n);
      bq = baseCov->Run(y, S.left, n);
      int by = y - base->m_rect.top;
      bp = bacc->GetReadRow(by);
    }
    for (int i = 0; i < n; ++i) {
      unsigned v = m[i];
      // Scales the mask by the coverage: 200 with coverage 128 gives 100.
      if (q) v = v * q[i] / 255;
      int x = S.left + i;
      if (rowIn && x >= R.left && x < R.right) {
        const BYTE *mm = bm ? bm + i : nullptr, *qq = bq ? bq + i : nullptr;
        if (base->IsMask()) {
          // The base's grey pixel (its high byte for 16-bit) at this position.
          size_t bx = size_t(x - base->m_rect.left) * size_t(bstep);
          BYTE b = bstep == 2 || bstep == 6 ? bp[bx + 1] : bp[bx];
          v = ComposeBasePixel(BYTE(v), *base, b, mm, qq);
        } else {
          v = ComposeBaseCoverage(BYTE(v), *base, mm, qq);
        }
      }
      for (int k = 0; k < ch; ++k) {
        // Counts in samples, then doubles for two-byte ones: pixel 2, channel 1 of a 64-bit row is
        // at (2 * 3 + 1) * 2 = 14.
        size_t at = (size_t(i) * size_t(ch) + size_t(k)) << wide;
        if (wide) {
          // The 8-bit value becomes the high byte and the low byte is 0, so 255 is stored as
          // 65280.
          unsigned w = v * 256;
          dst[at] = BYTE(w);
          dst[at + 1] = BYTE(w >> 8);
        } else {
          dst[at] = BYTE(v);
        }
      }
      // The view counts as opaque even where the mask is 0, so that black shows as black.
      if (tr) tr[i] = 255;
    }
  }
  return 0;
}

// Tints the composition with the display colour where the mask holds the layer back. It reads and
// updates the transparency plane, so it does nothing without one, and it must run after the pixels
// it tints have been composed.
int CLayer::ComposeMaskOverlay(WA *comp, WA *trans, const RECT *rc, CLayer *base, const MaskDisplay &md) {
  if (!rc || !comp || !trans || !m_mask || !m_maskOverlay || m_hideChannels) return 0;
  int ct = comp->GetType();
  if (ct != 8 && ct != 16) return LAYER_ERR_BAD;
  // The same rule as in ComposeMaskView: an unlocked base or a mask-layer base clips.
  bool clipped = base && base->IsPaint() && !(base->GetTransparencyLock() && !base->IsMask());
  RECT S;
  if (!Area(&S, m_maskRect, rc, comp)) return 0;
  RECT R{0, 0, 0, 0}, t;
  if (clipped && !(IntersectImageRect(&t, base->m_rect, m_maskRect) && Area(&R, t, rc, comp))) clipped = false;
  unsigned col[3] = {md.r, md.g, md.b};
  // The weights add up to 100, so white stays 255.
  if (ct == 8) col[0] = (30u * md.r + 59u * md.g + 11u * md.b) / 100;
  const long long A = md.a;
  PlaneRows mask(ComposeMask(), m_maskRect, 0), cov(m_coverage, m_rect, 255);
  std::unique_ptr<PlaneRows> baseMask, baseCov;
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> bacc;
  int bstep = 0;
  if (clipped) {
    baseMask.reset(new PlaneRows(base->m_hasMask && base->IsMaskEnabled() ? base->m_mask : nullptr, base->m_maskRect, 0));
    baseCov.reset(new PlaneRows(base->m_coverage, base->m_rect, 0));
    bacc = base->m_image->GetReadAccess();
    bstep = StepOf(base->m_image->GetType());
  }
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> cacc = comp->GetAccess(), tacc = trans->GetAccess();
  int n = S.right - S.left, ch = ct == 16 ? 3 : 1;
  for (int y = S.top; y < S.bottom; ++y) {
    BYTE *dst = cacc->GetWriteRow(y) + size_t(S.left) * size_t(ch);
    BYTE *tr = tacc->GetWriteRow(y) + S.left;
    const BYTE *m = mask.Run(y, S.left, n);
    const BYTE *q = m_coverage ? cov.Run(y, S.left, n) : nullptr;
    bool rowIn = clipped && y >= R.top && y < R.bottom;
    const BYTE *bm = nullptr, *bq = nullptr, *bp = nullptr;
    if (rowIn) {
      bm = baseMask->Run(y, S.left, n);
      bq = baseCov->Run(y, S.left, n);
      bp = bacc->GetReadRow(y - base->m_rect.top);
    }
    for (int i = 0; i < n; ++i) {
      unsigned v = m[i];
      if (q) v = v * q[i] / 255;
      int x = S.left + i;
      if (rowIn && x >= R.left && x < R.right) {
        const BYTE *mm = bm ? bm + i : nullptr, *qq = bq ? bq + i : nullptr;
        if (base->IsMask()) {
          size_t bx = size_t(x - base->m_rect.left) * size_t(bstep);
          BYTE b = bstep == 2 || bstep == 6 ? bp[bx + 1] : bp[bx];
          v = ComposeBasePixel(BYTE(v), *base, b, mm, qq);
        } else {
          v = ComposeBaseCoverage(BYTE(v), *base, mm, qq);
        }
      }
      // The tint is strongest where the mask is 0: with A 128, a mask of 0 gives K 128, and a mask
      // of 255 gives 0 and leaves the pixel alone.
      long long K = (255 - static_cast<long long>(v)) * A / 255;
      if (K <= 0) continue;
      // O is the joint opacity of tint and picture times 255. With L 0 it is 255 * K, and the
      // pixel becomes the pure tint colour; with L 255 it is 65025, and c 100 under colour 255 at
      // K 128 becomes 177.
      long long L = tr[i], O = 65025 - (255 - L) * (255 - K);
      if (O <= 0) continue;
      for (int k = 0; k < ch; ++k) {
        // Pixels are stored blue first while col is in red, green, blue order, hence 2 - k.
        BYTE &c = dst[size_t(i) * size_t(ch) + size_t(ch == 3 ? 2 - k : 0)];
        c = BYTE((c * L * (255 - K) + col[k] * K * 255) / O);
      }
      tr[i] = BYTE(O / 255);
    }
  }
  return 0;
}

// Blends the layer into an image placed at targetRect. Rows and columns of the target count from
// that rectangle's corner, so the rectangle must not be larger than the image.
int CLayer::MergeInto(WA *target, const RECT &targetRect, WA *targetMask, const RECT *rc) {
  if (!target || !m_image || !rc) return 0;
  int step = StepOf(ComposeImage()->GetType());
  if (!step || step != StepOf(target->GetType())) return LAYER_ERR_BAD;
  RECT t, a;
  if (!IntersectImageRect(&t, m_rect, targetRect) || !IntersectImageRect(&a, t, *rc)) return 0;
  GetBlendCallback();
  LayerRows rows(*this, true);
  PlaneRows flags(targetMask, targetRect, 0);
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> tacc = target->GetAccess();
  int n = a.right - a.left;
  for (int y = a.top; y < a.bottom; ++y) {
    BYTE *dst = tacc->GetWriteRow(y - targetRect.top) + size_t(a.left - targetRect.left) * size_t(step);
    const BYTE *src = rows.Pixels(y, a.left);
    const BYTE *m1 = rows.mask.Run(y, a.left, n), *m2 = rows.cov.Run(y, a.left, n);
    // The target's flags are handed over as null when there is no target mask, and the row
    // functions get them as their last argument.
    const BYTE *f = targetMask ? flags.Run(y, a.left, n) : nullptr;
    if (step == 1 || step == 2)
      MergeRowGrey(*this, step, dst, src, m1, m2, n, f);
    else
      MergeRowColor(*this, step, dst, src, m1, m2, n, f);
  }
  return 0;
}

// Copies the shared area of another layer of the same type into this one, weighted by the source's
// coverage and, in some cases, its mask. A working copy goes to the snapshots and leaves the
// layer's own planes alone, unless no snapshot is returned.
int CLayer::CopyLayerPixels(CLayer *src, const RECT *rc, BOOL workingCopy) {
  if (!src || !src->m_image || !m_image || src->m_image->GetType() != m_image->GetType()) return 0;
  RECT a;
  if (!IntersectImageRect(&a, m_rect, src->m_rect)) return 0;
  if (rc && !IntersectImageRect(&a, a, *rc)) return 0;
  WA *img = m_image, *msk = m_mask;
  if (workingCopy) {
    if (WA *s = GetImageSnapshot(&a)) {
      // Gives back the reference the call returned; writing goes on through the member.
      s->Release();
      img = m_imageSnap;
    }
    if (m_mask)
      if (WA *s = GetMaskSnapshot(&a)) {
        s->Release();
        msk = m_maskSnap;
      }
  }
  int step = StepOf(img->GetType());
  if (!step) return 0;
  int wide = (step == 2 || step == 6) ? 1 : 0, ch = step >> wide;
  // Outside its mask or coverage rectangle the source counts as fully present.
  PlaneRows sm(src->m_mask, src->m_maskRect, 255), sc(src->m_coverage, src->m_rect, 255);
  PlaneRows om(nullptr, m_maskRect, 0);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> sacc = src->m_image->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> dacc = img->GetAccess(), macc;
  if (msk) macc = msk->GetAccess();
  // When the source is locked or there is no mask to write, its mask is multiplied into the pixel
  // weight. Otherwise the pixels are weighted by coverage alone and the mask values are copied
  // into the destination's mask, so that the mask is not applied twice.
  bool weighAll = src->GetTransparencyLock() || !msk;
  int n = a.right - a.left;
  for (int y = a.top; y < a.bottom; ++y) {
    const BYTE *s = sacc->GetReadRow(y - src->m_rect.top) + size_t(a.left - src->m_rect.left) * size_t(step);
    BYTE *d = dacc->GetWriteRow(y - m_rect.top) + size_t(a.left - m_rect.left) * size_t(step);
    const BYTE *am = src->m_mask ? sm.Run(y, a.left, n) : nullptr;
    const BYTE *cm = src->m_coverage ? sc.Run(y, a.left, n) : nullptr;
    BYTE *mrow = nullptr;
    int my = y - m_maskRect.top;
    // The destination's mask may be smaller than the area: rows outside it leave mrow null, and
    // columns are tested pixel by pixel below.
    if (msk && my >= 0 && my < msk->GetH()) mrow = macc->GetWriteRow(my);
    for (int i = 0; i < n; ++i) {
      unsigned av = am ? am[i] : 255, cv = cm ? cm[i] : 255;
      unsigned w = weighAll ? av * cv / 255 : cv;
      if (w == 0) continue;
      for (int k = 0; k < ch; ++k) {
        size_t at = (size_t(i) * size_t(ch) + size_t(k)) << wide;
        unsigned sv = wide ? unsigned(s[at] | s[at + 1] << 8) : s[at];
        unsigned dv = wide ? unsigned(d[at] | d[at + 1] << 8) : d[at];
        // Weight 128 takes 100 towards 200 as (127 * 100 + 128 * 200) / 255 = 150. Full weight
        // copies the value directly.
        unsigned long long o = w == 255 ? sv : ((255ull - w) * dv + 1ull * w * sv) / 255;
        d[at] = BYTE(o);
        if (wide) d[at + 1] = BYTE(o >> 8);
      }
      if (!weighAll && mrow) {
        int mx = a.left + i - m_maskRect.left;
        if (mx >= 0 && mx < msk->GetW()) mrow[mx] = BYTE(w == 255 ? av : (mrow[mx] * (255 - w) + av * w) / 255);
      }
    }
  }
  return 0;
}

// Turns the pixels of an 8-bit grey layer into mask values of this layer. The area is cut to the
// mask's rectangle, and the source's coverage is the weight; its own mask plays no part.
int CLayer::CopyLayerToMask(CLayer *src, const RECT *rc, BOOL workingCopy) {
  if (!src || !src->m_image || src->m_image->GetType() != 8 || !m_mask) return 0;
  RECT a;
  if (!IntersectImageRect(&a, m_maskRect, src->m_rect)) return 0;
  if (rc && !IntersectImageRect(&a, a, *rc)) return 0;
  WA *msk = m_mask;
  if (workingCopy)
    if (WA *s = GetMaskSnapshot(&a)) {
      s->Release();
      msk = m_maskSnap;
    }
  PlaneRows sc(src->m_coverage, src->m_rect, 255);
  ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> sacc = src->m_image->GetReadAccess();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> macc = msk->GetAccess();
  int n = a.right - a.left;
  for (int y = a.top; y < a.bottom; ++y) {
    // Both planes have one byte per pixel, so the column offset needs no step.
    const BYTE *g = sacc->GetReadRow(y - src->m_rect.top) + (a.left - src->m_rect.left);
    BYTE *m = macc->GetWriteRow(y - m_maskRect.top) + (a.left - m_maskRect.left);
    const BYTE *h = src->m_coverage ? sc.Run(y, a.left, n) : nullptr;
    for (int i = 0; i < n; ++i) {
      unsigned hv = h ? h[i] : 255;
      if (hv == 0) continue;
      // Coverage 51 over a mask value of 0 with grey 255 gives 51; coverage 0 was skipped above
      // and keeps the old mask value.
      m[i] = BYTE(hv == 255 ? g[i] : ((255 - hv) * m[i] + hv * g[i]) / 255);
    }
  }
  return 0;
}
