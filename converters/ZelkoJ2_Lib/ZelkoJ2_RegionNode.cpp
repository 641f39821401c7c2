// The decoder's reconstruction graph: the node base with its notifications and completion
// counting, the conversion defaults, the inverse wavelet cells, the dequantising node, the
// mosaic over cells and the building of a level's cells.
#include "ZelkoJ2_RegionNode.h"

#include <algorithm>
#include <cmath>

#include "ZelkoJ2_Decoder.h"

namespace ZelkoJ2 {

namespace {

// Removes one entry, the latest, and keeps the others in order. A listener registered twice
// therefore needs two removals, and an absent one changes nothing.
template <class T>
void RemoveFromBack(std::vector<T> &v, const T &x) {
    for (size_t i = v.size(); i-- > 0;)
        if (v[i] == x) {
            v.erase(v.begin() + ptrdiff_t(i));
            return;
        }
}

// A request served through the node's other sample kind: the region r fetched as From into a
// buffer of its own, then converted into the caller's array (whose address stands at ox, oy).
template <class From, class To, class Fetch>
void ThroughOtherKind(const Region &r, SampleArray<To> out, int32_t ox, int32_t oy, Fetch fetch,
                      void (*convert)(SampleArray<const From>, SampleArray<To>, int, int)) {
    if (r.Empty()) return;
    const int w = r.Width(), h = r.Height();
    RequestBuffer<From> tmp(size_t(w) * size_t(h));
    // The temporary is packed with rows w apart and its first sample at r's corner. The output
    // address below is moved from (ox, oy) to that same corner.
    fetch(r, SampleArray<From>{tmp.p, 1, w});
    convert(SampleArray<const From>{tmp.p, 1, w},
            SampleArray<To>{out.first + ptrdiff_t(r.y0 - oy) * out.rowStep + ptrdiff_t(r.x0 - ox) * out.step, out.step,
                            out.rowStep},
            w, h);
}

// Rounds the exponent up: a factor of 3 adds 2 bits and 0.5 adds -1. The factor must be positive
// for the logarithm.
int StepBits(double f) { return int(std::lround(std::ceil(std::log2(f)))); }

} // namespace

// ---- the base ---------------------------------------------------------------------------

RegionNode::~RegionNode() {
    // The children were given pointers to the records and to completion_, so both are withdrawn
    // before these members are destroyed. One completion entry goes per record, matching what
    // AttachChild added.
    for (auto &rec : records_) {
        rec->child->RemoveReadyListener(rec.get());
        rec->child->RemoveCompletionListener(&completion_);
    }
}

void RegionNode::RemoveReadyListener(RegionReadyListener *l) {
    for (size_t i = ready_.size(); i-- > 0;)
        if (ready_[i].first == l) {
            ready_.erase(ready_.begin() + ptrdiff_t(i));
            return;
        }
}

void RegionNode::RemoveCompletionListener(CompletionListener *l) { RemoveFromBack(done_, l); }

// The child's position becomes the index its notifications carry, so the order of attachment has
// meaning for nodes such as InverseDwtNode.
void RegionNode::AttachChild(RegionNode *child) {
    const int index = int(kids_.size());
    kids_.emplace_back(child);
    // A child that is already complete will not report again; it is neither counted as pending nor
    // listened to.
    if (child->IsComplete()) return;
    ++pending_;
    // Held by pointer so that the record's address, which the child keeps, survives growth of the
    // vector.
    records_.push_back(std::make_unique<ChildRecord>(this, child, index));
    child->AddReadyListener(records_.back().get(), index);
    child->AddCompletionListener(&completion_);
}

// Clips to the node's own rectangle first, so listeners are never told of an empty region or of
// samples outside it.
void RegionNode::AnnounceReady(const Region &region) {
    const Region r = Intersect(region, Rect());
    if (r.Empty()) return;
    // Goes by index and reads the size each turn, because a listener may register another one
    // during its call and make the vector reallocate.
    for (size_t i = 0; i < ready_.size(); ++i) ready_[i].first->RegionReady(r, ready_[i].second);
}

void RegionNode::AnnounceComplete() {
    for (size_t i = 0; i < done_.size(); ++i) done_[i]->Completed();
}

// Passes the region on unchanged, which fits nodes whose children share their coordinates.
// InverseDwtNode maps the band's coordinates instead.
void RegionNode::OnRegionReady(const Region &region, int) { AnnounceReady(region); }

void RegionNode::OnChildDone() {
    if (pending_ <= 0) return;  // complete already: completion is told once
    // The last pending child triggers the announcement: of four children with one complete when
    // attached, the third report does it.
    if (--pending_ <= 0) AnnounceComplete();
}

// This default and GetDoubleRegion are written in terms of each other. A node that serves requests
// must override at least one of them, or the two call each other without end.
void RegionNode::GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy) {
    ThroughOtherKind<double>(
        Intersect(region, Rect()), out, ox, oy,
        [this](const Region &r, SampleArray<double> a) { GetDoubleRegion(r, a, r.x0, r.y0); }, DoublesToInts);
}

void RegionNode::GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) {
    ThroughOtherKind<int32_t>(
        Intersect(region, Rect()), out, ox, oy,
        [this](const Region &r, SampleArray<int32_t> a) { GetIntRegion(r, a, r.x0, r.y0); }, IntsToDoubles);
}

// ---- kernels ----------------------------------------------------------------------------

namespace {

// The vertical synthesis of the rows of `region` (a part of `level`), a lifting step at a
// time over whole rows: step t lifts the rows of parity t between their neighbours,
// mirrored at the level's edges; a row whose neighbour lies outside the region held is
// left as it is (the rows the request needs never depend on it).
template <class T, class Lift>
void LiftColumns(const Region &region, const Region &level, SampleArray<T> buf, int steps, Lift lift) {
    const int w = region.Width();
    // Rows are addressed by their coordinate in the level, not by their offset in the buffer.
    auto row = [&](int32_t y) { return buf.first + ptrdiff_t(y - region.y0) * buf.rowStep; };
    // A step writes rows of one parity and reads only the other, so it can work in place. The next
    // step then needs those results, which fixes the order.
    for (int t = 0; t < steps; ++t) {
        int32_t y = region.y0;
        // Parity follows the level's coordinates: for a region starting at row 5, step 0 begins at
        // row 6 and step 1 at row 5.
        if (((y ^ t) & 1) != 0) ++y;
        for (; y < region.y1; y += 2) {
            // Mirrors at the level's edges: if the level starts at row 0, that row uses row 1 for
            // both neighbours.
            const int32_t ym = y - 1 < level.y0 ? y + 1 : y - 1;
            const int32_t yp = y + 1 >= level.y1 ? y - 1 : y + 1;
            if (ym < region.y0 || ym >= region.y1 || yp < region.y0 || yp >= region.y1) continue;
            lift(t, row(y), row(ym), row(yp), w);
        }
    }
}

} // namespace

void InverseDwt53Kernel::SynthInt(const Region &region, const Region &level, SampleArray<int32_t> buf, bool horizontal) {
    if (horizontal) {
        // The test is on the level's width, not the region's: a one-column region of a wider level
        // still goes through the filter.
        if (level.Width() == 1) return SingleInt(region, level, buf, true);
        // The last argument is the parity of the first sample, which tells whether the row starts
        // with a low or a high one.
        for (int32_t y = 0; y < region.Height(); ++y) SynthRow53(buf.first + ptrdiff_t(y) * buf.rowStep, region.Width(), region.x0 & 1);
        return;
    }
    if (level.Height() == 1) return SingleInt(region, level, buf, false);
    LiftColumns(region, level, buf, 2, [](int t, int32_t *d, const int32_t *a, const int32_t *b, int w) { LiftRow53(t, d, a, b, w); });
}

// A level of one sample has nothing to filter. At an even position it is a low sample and stays;
// at an odd one it is a high sample and is halved, towards zero, so -3 gives -1.
void InverseDwt53Kernel::SingleInt(const Region &region, const Region &level, SampleArray<int32_t> buf, bool horizontal) {
    if ((horizontal ? level.x0 : level.y0) & 1)
        for (int32_t y = 0; y < region.Height(); ++y)
            for (int32_t x = 0; x < region.Width(); ++x) buf.first[ptrdiff_t(y) * buf.rowStep + x] /= 2;
}

void InverseDwt97Kernel::SynthDouble(const Region &region, const Region &level, SampleArray<double> buf, bool horizontal) {
    const int w = region.Width();
    if (horizontal) {
        // The step factors first (each band's values as the bands hold them, times half
        // their step), then the synthesis of each row, whose first scaling is by K and 1/K.
        for (int32_t y = region.y0; y < region.y1; ++y) {
            double *d = buf.first + ptrdiff_t(y - region.y0) * buf.rowStep;
            // The factors are indexed as the children are: bit 0 for an odd column, bit 1 for an
            // odd row. An odd row therefore uses mul[2] and mul[3].
            const double ml = mul[(y & 1) * 2], mh = mul[(y & 1) * 2 + 1];
            const int first = region.x0 & 1;  // the first element's parity: 1 = high
            // Low samples sit at even columns. If the region starts at an odd column, first is 1
            // and the low ones begin at the second element.
            for (int x = first; x < w; x += 2) d[x] *= ml;
            for (int x = 1 - first; x < w; x += 2) d[x] *= mh;
            // The band factors still apply to a level one column wide; only the filter is left
            // out, and SingleDouble follows after the loop.
            if (level.Width() == 1) continue;
            SynthRow97(d, w, first);
        }
        if (level.Width() == 1) SingleDouble(region, level, buf, true);
        return;
    }
    if (level.Height() == 1) return SingleDouble(region, level, buf, false);
    // Only the K scaling happens here, as the horizontal pass has applied the band factors. The
    // vertical pass must therefore come second.
    for (int32_t y = region.y0; y < region.y1; ++y) ScaleRow97(buf.first + ptrdiff_t(y - region.y0) * buf.rowStep, w, (y & 1) != 0);
    LiftColumns(region, level, buf, 4, [](int t, double *d, const double *a, const double *b, int n) { LiftRow97(t, d, a, b, n); });
}

// The counterpart of SingleInt: a lone sample at an odd position is halved, exactly this time.
void InverseDwt97Kernel::SingleDouble(const Region &region, const Region &level, SampleArray<double> buf, bool horizontal) {
    if ((horizontal ? level.x0 : level.y0) & 1)
        for (int32_t y = 0; y < region.Height(); ++y)
            for (int32_t x = 0; x < region.Width(); ++x) buf.first[ptrdiff_t(y) * buf.rowStep + x] *= 0.5;
}

// ---- the wavelet cell -------------------------------------------------------------------

Region InverseDwtNode::Needed(const Region &region) const {
    // Gives the part of the level whose samples must be at hand to reconstruct the region,
    // including the filter's reach on each side.
    const Region r = Intersect(region, level_);
    if (r.Empty()) return Region{};
    // Starts from the whole level, so a direction one sample long, where no filter runs, keeps its
    // full range.
    Region n = level_;
    if (level_.Width() > 1) {
        const Interval i = kernel_->Extent(Interval{r.x0, r.x1});
        // The reach may pass the level's edge, where mirroring supplies the samples, so it is cut
        // back to the level.
        n.x0 = int32_t(std::max<int64_t>(i.b, level_.x0));
        n.x1 = int32_t(std::min<int64_t>(i.a, level_.x1));
    }
    if (level_.Height() > 1) {
        const Interval i = kernel_->ExtentAlt(Interval{r.y0, r.y1});
        n.y0 = int32_t(std::max<int64_t>(i.b, level_.y0));
        n.y1 = int32_t(std::min<int64_t>(i.a, level_.y1));
    }
    return n;
}

void InverseDwtNode::OnRegionReady(const Region &region, int index) {
    // The band's samples sit at 2x + parity of the level: every level sample whose
    // reconstruction may read them.
    const int px = index & 1, py = index >> 1 & 1;
    if (region.Empty()) return;
    // The doubling runs in 64 bits, and the end lies one past the last sample's place. Band
    // columns 3 to 5, end excluded, with parity 1 give 7 to 10, covering the samples at 7 and 9.
    Region m{int32_t(2 * int64_t(region.x0) + px), int32_t(2 * int64_t(region.y0) + py),
             int32_t(2 * int64_t(region.x1 - 1) + px + 1), int32_t(2 * int64_t(region.y1 - 1) + py + 1)};
    m = Intersect(m, level_);
    if (m.Empty()) return;
    AnnounceReady(Needed(m));
}

int InverseDwtNode::MagnitudeBits() const {
    // The bits by which each band's range exceeds the image's in the 5/3 case. An HH child of 10
    // bits counts as 8 there, while for 9/7 the band's factor decides.
    static const int gain[4] = {0, 1, 1, 2};
    int bits = 0;
    const auto *k97 = dynamic_cast<const InverseDwt97Kernel *>(kernel_.get());
    for (int i = 0; i < ChildCount(); ++i) {
        const int c = Child(i)->MagnitudeBits();
        bits = std::max(bits, k97 ? c + StepBits(k97->mul[i]) : c - gain[i]);
    }
    return bits;
}

Region InverseDwtNode::IntBufferRegion(const Region &region) const { return Intersect(region, cell_); }
Region InverseDwtNode::DoubleBufferRegion(const Region &region) const { return Intersect(region, cell_); }

namespace {
// The region r of a reconstruction of n (at origin, rows pitch apart) to out.
template <class T>
void CopyOut(const Region &r, const Region &n, const T *origin, ptrdiff_t pitch, SampleArray<T> out, int32_t ox, int32_t oy) {
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const T *s = origin + ptrdiff_t(y - n.y0) * pitch + (r.x0 - n.x0);
        T *d = out.first + ptrdiff_t(y - oy) * out.rowStep + ptrdiff_t(r.x0 - ox) * out.step;
        // Contiguous output is copied in one go. The stepped form serves callers that want samples
        // interleaved, such as a higher level fetching its LL band with a step of 2.
        if (out.step == 1) std::copy(s, s + r.Width(), d);
        else
            for (int32_t x = 0; x < r.Width(); ++x) d[ptrdiff_t(x) * out.step] = s[x];
    }
}
} // namespace

template <class T>
void InverseDwtNode::Reconstruct(const Region &region, SampleArray<T> out, int32_t ox, int32_t oy) {
    // Fetches the band samples that the region needs, synthesises rows and then columns in a
    // buffer of its own, and copies out only the requested part. The margin around it is
    // incomplete and is dropped.
    const Region r = Intersect(region, cell_);
    if (r.Empty()) return;
    const Region n = Needed(r);
    // The needed samples, interleaved from the bands, with a free element on each side of
    // a row for the synthesis's mirror.
    const ptrdiff_t pitch = ptrdiff_t(n.Width()) + 2;
    // The 9/7 rows are read held apart by band, a row's low samples and then its high ones
    // (each with a free element at both ends), so that the bands' copies and the horizontal
    // synthesis go over contiguous samples; the synthesis interleaves them. Those rows
    // follow the buffer's own in the one block.
    const int32_t lx0 = int32_t(CeilDiv(n.x0, 2)), hx0 = int32_t(FloorDiv(n.x0, 2));
    const int nL = int(CeilDiv(n.x1, 2) - lx0), nH = int(FloorDiv(n.x1, 2) - hx0);
    // Needs samples of both kinds in the row; otherwise the interleaved path below serves.
    const bool split = std::is_same_v<T, double> && level_.Width() > 1 && nL > 0 && nH > 0;
    // The 4 covers one free element at both ends of each half: the low samples start at 1, the
    // high ones at nL + 3.
    const ptrdiff_t sp = ptrdiff_t(nL) + nH + 4;
    RequestBuffer<T> buf(size_t(pitch) * size_t(n.Height()) + (split ? size_t(sp) * size_t(n.Height()) : 0));
    // Leaves a free element before the first row as well.
    T *const origin = buf.p + 1;
    SampleArray<T> all{origin, 1, pitch};
    if constexpr (std::is_same_v<T, double>) {
        if (split) {
            double *const rows = buf.p + size_t(pitch) * size_t(n.Height());
            for (int i = 0; i < 4 && i < ChildCount(); ++i) {
                const int px = i & 1, py = i >> 1;
                const Region b{px ? hx0 : lx0, int32_t(py ? FloorDiv(n.y0, 2) : CeilDiv(n.y0, 2)),
                               px ? hx0 + nH : lx0 + nL, int32_t(py ? FloorDiv(n.y1, 2) : CeilDiv(n.y1, 2))};
                if (b.Empty()) continue;
                // A band fills every other row of the level, hence the doubled row step. Band row
                // b.y0 belongs to level row 2 * b.y0 + py.
                SampleArray<double> at{rows + ptrdiff_t(2 * b.y0 + py - n.y0) * sp + (px ? nL + 3 : 1), 1, 2 * sp};
                Child(i)->GetDoubleRegion(b, at, b.x0, b.y0);
            }
            // The vertical synthesis's scaling of the rows comes with their horizontal one.
            const auto &k97 = static_cast<const InverseDwt97Kernel &>(*kernel_);
            const bool columns = level_.Height() > 1;
            for (int32_t y = n.y0; y < n.y1; ++y) {
                double *row = rows + ptrdiff_t(y - n.y0) * sp;
                SynthSplitRow97(row + 1, nL, row + nL + 3, nH, n.x0 & 1, k97.mul[(y & 1) * 2], k97.mul[(y & 1) * 2 + 1],
                                origin + ptrdiff_t(y - n.y0) * pitch, columns, ScaleFactor97((y & 1) != 0));
            }
            // With columns to filter, the rows already carry the vertical scaling. Only the
            // lifting may follow, since SynthDouble would scale them a second time.
            if (columns)
                LiftColumns(n, level_, all, 4, [](int t, double *d, const double *a, const double *b, int w) { LiftRow97(t, d, a, b, w); });
            else
                kernel_->SynthDouble(n, level_, all, false);
            CopyOut(r, n, origin, pitch, out, ox, oy);
            return;
        }
    }
    for (int i = 0; i < 4 && i < ChildCount(); ++i) {
        const int px = i & 1, py = i >> 1;
        const Region b{int32_t(px ? FloorDiv(n.x0, 2) : CeilDiv(n.x0, 2)), int32_t(py ? FloorDiv(n.y0, 2) : CeilDiv(n.y0, 2)),
                       int32_t(px ? FloorDiv(n.x1, 2) : CeilDiv(n.x1, 2)), int32_t(py ? FloorDiv(n.y1, 2) : CeilDiv(n.y1, 2))};
        if (b.Empty()) continue;
        // Fetches the band straight into its interleaved places. If n starts at column 5, high
        // sample 2 lands at 2 * 2 + 1 - 5 = 0.
        SampleArray<T> at{origin + ptrdiff_t(2 * b.y0 + py - n.y0) * pitch + (2 * b.x0 + px - n.x0), 2, 2 * pitch};
        if constexpr (std::is_same_v<T, int32_t>) Child(i)->GetIntRegion(b, at, b.x0, b.y0);
        else Child(i)->GetDoubleRegion(b, at, b.x0, b.y0);
    }
    // Rows go before columns. The 5/3 lifts round to integers, so swapping the passes would change
    // the result; in the 9/7 case the first pass applies the band factors.
    if constexpr (std::is_same_v<T, int32_t>) {
        kernel_->SynthInt(n, level_, all, true);
        kernel_->SynthInt(n, level_, all, false);
    } else {
        kernel_->SynthDouble(n, level_, all, true);
        kernel_->SynthDouble(n, level_, all, false);
    }
    CopyOut(r, n, origin, pitch, out, ox, oy);
}


// A kernel reconstructs in one sample kind only and the other kind goes through the base class's
// conversion. Since exactly one of the two methods reconstructs, the base defaults cannot loop
// here.
void InverseDwtNode::GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy) {
    if (kernel_->IsReversible()) Reconstruct(region, out, ox, oy);
    else RegionNode::GetIntRegion(region, out, ox, oy);
}

void InverseDwtNode::GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) {
    if (!kernel_->IsReversible()) Reconstruct(region, out, ox, oy);
    else RegionNode::GetDoubleRegion(region, out, ox, oy);
}

// ---- dequantising and mosaic nodes ---------------------------------------------------------

int DequantizeNode::MagnitudeBits() const { return Child(0)->MagnitudeBits() + StepBits(factor_); }

void DequantizeNode::GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) {
    const Region r = Intersect(region, Rect());
    if (r.Empty()) return;
    // The child writes directly into the caller's array and the samples are scaled in place, so no
    // buffer is needed. Only the clipped region may be multiplied, as the rest of the array is not
    // this node's.
    Child(0)->GetDoubleRegion(r, out, ox, oy);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        double *d = out.first + ptrdiff_t(y - oy) * out.rowStep + ptrdiff_t(r.x0 - ox) * out.step;
        for (int32_t x = 0; x < r.Width(); ++x) d[ptrdiff_t(x) * out.step] *= factor_;
    }
}

// The widest cell decides; a mosaic with no cells reports 0.
int CellMosaicNode::MagnitudeBits() const {
    int bits = 0;
    for (int i = 0; i < ChildCount(); ++i) bits = std::max(bits, Child(i)->MagnitudeBits());
    return bits;
}

void CellMosaicNode::GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy) {
    const Region r = Intersect(region, region_);
    // Each child writes its own part into the shared array under the same origin. Samples that no
    // child covers are left as they were.
    for (int i = 0; i < ChildCount(); ++i) {
        const Region part = Intersect(r, Child(i)->Rect());
        if (!part.Empty()) Child(i)->GetIntRegion(part, out, ox, oy);
    }
}

// Asks the children for doubles directly, so 9/7 cells are not taken through integers.
void CellMosaicNode::GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) {
    const Region r = Intersect(region, region_);
    for (int i = 0; i < ChildCount(); ++i) {
        const Region part = Intersect(r, Child(i)->Rect());
        if (!part.Empty()) Child(i)->GetDoubleRegion(part, out, ox, oy);
    }
}

// ---- cell grids -------------------------------------------------------------------------

CellGrid CellGrid::Of(const Region &rect, int32_t cw, int32_t ch) {
    CellGrid g;
    g.rect = rect;
    // Keeps the divisions below from dividing by zero.
    g.cw = std::max(cw, 1);
    g.ch = std::max(ch, 1);
    if (rect.Empty()) return g;
    // Cells lie on multiples of the cell size, not at the rectangle's corner. Columns 100 to 300
    // with width 128 give i0 = 0 and 3 cells, the first covering just 100 to 128.
    g.i0 = int32_t(FloorDiv(rect.x0, g.cw));
    g.j0 = int32_t(FloorDiv(rect.y0, g.ch));
    g.cols = int32_t(CeilDiv(rect.x1, g.cw) - g.i0);
    g.rows = int32_t(CeilDiv(rect.y1, g.ch) - g.j0);
    return g;
}

CellGrid CellGrid::Single(Ref<RegionNode> node) {
    CellGrid g;
    g.rect = node->Rect();
    // A cell this large holds the whole rectangle, provided its coordinates are not negative; a
    // negative one would fall into cell -1, hence the check.
    g.cw = g.ch = INT32_MAX;
    if (!g.rect.Empty() && g.rect.x0 >= 0 && g.rect.y0 >= 0) {
        g.cols = g.rows = 1;
        g.cells.push_back(std::move(node));
    }
    return g;
}

Region CellGrid::CellRect(int32_t col, int32_t row) const {
    // Formed in 64 bits because a cell width may be INT32_MAX. The cell is then cut to the grid's
    // rectangle.
    const int64_t x = int64_t(i0 + col) * cw, y = int64_t(j0 + row) * ch;
    return Region{int32_t(std::max<int64_t>(x, rect.x0)), int32_t(std::max<int64_t>(y, rect.y0)),
                  int32_t(std::min<int64_t>(x + cw, rect.x1)), int32_t(std::min<int64_t>(y + ch, rect.y1))};
}

// Returns a null reference if the region misses the grid or the grid has no cells, so the caller
// must test the result.
Ref<RegionNode> CellGrid::NodeFor(const Region &region) const {
    const Region r = Intersect(region, rect);
    if (r.Empty() || cells.empty()) return Ref<RegionNode>();
    // Columns are counted from the grid's first cell, with the end excluded: 120 to 260 at width
    // 128 and i0 = 0 touches cells 0 to 3.
    const int32_t c0 = int32_t(FloorDiv(r.x0, cw)) - i0, c1 = int32_t(CeilDiv(r.x1, cw)) - i0;
    const int32_t r0 = int32_t(FloorDiv(r.y0, ch)) - j0, r1 = int32_t(CeilDiv(r.y1, ch)) - j0;
    // A single cell is handed out itself, without a mosaic around it, though its rectangle may be
    // larger than the region. The subscript relies on cells stored row by row.
    if (c1 - c0 == 1 && r1 - r0 == 1) return cells[size_t(r0) * size_t(cols) + size_t(c0)];
    Ref<RegionNode> m(new CellMosaicNode(r));
    for (int32_t j = r0; j < r1; ++j)
        for (int32_t i = c0; i < c1; ++i) m->AttachChild(cells[size_t(j) * size_t(cols) + size_t(i)].get());
    return m;
}

// Builds one node per cell, each linked to the LL cells it reads and to the three whole bands.
// Given as ll to the next call, the returned grid lets resolutions be stacked.
CellGrid BuildLevel(const Region &level, int32_t cw, int32_t ch, const CellGrid &ll, RegionNode *hl, RegionNode *lh,
                    RegionNode *hh, const double *d) {
    CellGrid g = CellGrid::Of(level, cw, ch);
    g.cells.reserve(size_t(g.cols) * size_t(g.rows));
    RegionNode *bands[3] = {hl, lh, hh};
    for (int32_t j = 0; j < g.rows; ++j)
        for (int32_t i = 0; i < g.cols; ++i) {
            const Region cell = g.CellRect(i, j);
            // The presence of d selects the 9/7 kernel with these band factors; a null d selects
            // the reversible 5/3.
            Ref<InverseKernel> k = d ? Ref<InverseKernel>(new InverseDwt97Kernel(d)) : Ref<InverseKernel>(new InverseDwt53Kernel());
            Ref<InverseDwtNode> node(new InverseDwtNode(cell, level, std::move(k)));
            // The LL samples the cell's reconstruction reads: the even columns and rows of
            // its needed region.
            const Region n = node->Needed(cell);
            // Even positions hold the LL samples, so both ends round up: columns 5 to 10 need LL
            // samples 3 and 4.
            const Region low{int32_t(CeilDiv(n.x0, 2)), int32_t(CeilDiv(n.y0, 2)), int32_t(CeilDiv(n.x1, 2)), int32_t(CeilDiv(n.y1, 2))};
            // A band the cell does not read still takes its place among the children.
            Ref<RegionNode> lln = ll.NodeFor(low);
            // The child index decides a band's parity, gain and factor, so a gap would shift the
            // bands after it.
            if (!lln) lln = Ref<RegionNode>(new CellMosaicNode(Region{}));
            node->AttachChild(lln.get());
            for (RegionNode *b : bands) node->AttachChild(b ? b : Ref<RegionNode>(new CellMosaicNode(Region{})).get());
            // Row by row, the order in which NodeFor computes its subscripts.
            g.cells.emplace_back(node.get());
        }
    return g;
}

} // namespace ZelkoJ2
