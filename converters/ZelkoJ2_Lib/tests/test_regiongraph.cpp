// The decoder's reconstruction graph on small hand-made leaves: notifications and
// completion counting, the mosaic over cells, the conversion defaults, and wavelet cells
// whose requests, of any region, give the samples of a whole-level synthesis.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "ZelkoJ2_Decoder.h"
#include "ZelkoJ2_RegionNode.h"

using namespace ZelkoJ2;

namespace {

// A leaf whose sample at (x, y) is f(x, y); it records the regions asked of it.
class Leaf final : public RegionNode {
public:
    Leaf(const Region &r, std::function<double(int, int)> f, bool integer = true, bool complete = false)
        : rect_(r), f_(std::move(f)), integer_(integer), complete_(complete) {}
    Region Rect() const override { return rect_; }
    bool IsComplete() const override { return complete_; }
    bool IsInteger() const override { return integer_; }
    int MagnitudeBits() const override { return 9; }
    void GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy) override {
        if (!integer_) return RegionNode::GetIntRegion(region, out, ox, oy);
        Fill(region, out, ox, oy, [](double v) { return int32_t(v); });
    }
    void GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) override {
        if (integer_) return RegionNode::GetDoubleRegion(region, out, ox, oy);
        Fill(region, out, ox, oy, [](double v) { return v; });
    }
    void Finish() {
        complete_ = true;
        AnnounceComplete();
    }
    std::vector<Region> asked;

private:
    template <class T, class Conv>
    void Fill(const Region &region, SampleArray<T> out, int32_t ox, int32_t oy, Conv conv) {
        const Region r = Intersect(region, rect_);
        if (r.Empty()) return;
        asked.push_back(r);
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x) out.first[ptrdiff_t(y - oy) * out.rowStep + ptrdiff_t(x - ox) * out.step] = conv(f_(x, y));
    }
    Region rect_;
    std::function<double(int, int)> f_;
    bool integer_, complete_;
};

struct ReadyLog final : RegionReadyListener, CompletionListener {
    std::vector<Region> regions;
    int completions = 0;
    void RegionReady(const Region &r, int) override { regions.push_back(r); }
    void Completed() override { ++completions; }
};

std::string Show(const Region &r) {
    return "{" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) + "," + std::to_string(r.y1) + "}";
}

// The four bands of a level rectangle, on the reference rules (low: ceil(x / 2), high: floor(x / 2)).
Region BandOf(const Region &level, int kind) {
    const int px = kind & 1, py = kind >> 1;
    auto lo = [](int v, int p) { return int(p ? FloorDiv(v, 2) : CeilDiv(v, 2)); };
    return Region{lo(level.x0, px), lo(level.y0, py), lo(level.x1, px), lo(level.y1, py)};
}

// ---- notifications and completion ---------------------------------------------------------

// Children complete when attached are neither counted nor listened to; each incomplete one
// counts once, and completion is told once, when the last one finishes.
TEST(RegionGraph, CompletionCountsTheIncompleteChildren) {
    struct Case {
        bool complete[4];
        int pending;
    } cases[] = {{{false, false, false, false}, 4}, {{true, false, true, false}, 2}, {{true, true, true, true}, 0}};
    const Region level{0, 0, 8, 8};
    for (const Case &c : cases) {
        Ref<InverseDwtNode> node(new InverseDwtNode(level, level, Ref<InverseKernel>(new InverseDwt53Kernel())));
        std::vector<Ref<Leaf>> kids;
        for (int k = 0; k < 4; ++k) {
            kids.emplace_back(new Leaf(BandOf(level, k), [](int, int) { return 0.0; }, true, c.complete[k]));
            node->AttachChild(kids.back().get());
        }
        ReadyLog log;
        node->AddCompletionListener(&log);
        EXPECT_EQ(node->ChildCount(), 4);
        EXPECT_EQ(node->Pending(), c.pending);
        EXPECT_EQ(node->IsComplete(), c.pending == 0);
        for (int k = 0; k < 4; ++k) {
            const bool was = node->IsComplete();
            if (!c.complete[k]) kids[size_t(k)]->Finish();
            EXPECT_EQ(log.completions, !was && node->IsComplete() ? 1 : 0) << "child " << k;
            log.completions = 0;
        }
        EXPECT_TRUE(node->IsComplete());
        // A child that reports again changes nothing.
        kids[3]->Finish();
        EXPECT_EQ(log.completions, 0);
        node->RemoveCompletionListener(&log);
    }
}

// A band's new data reach the listeners of a cell as the level samples that read them:
// x -> 2x + parity, widened by the transform's margins, within the level and the cell.
TEST(RegionGraph, ReadyRegionsMapToTheLevel) {
    struct Case {
        bool reversible;
        Region cell;
        int band;
        Region ready, want;
    } cases[] = {
        {true, {0, 0, 16, 16}, 0, {2, 2, 3, 3}, {3, 3, 6, 6}},         // LL (4,4): 5/3 margins
        {true, {0, 0, 16, 16}, 3, {2, 2, 3, 3}, {3, 3, 8, 8}},         // HH (5,5)
        {true, {0, 0, 16, 16}, 1, {0, 0, 1, 8}, {0, 0, 4, 16}},        // HL column 1, at the edge
        {false, {0, 0, 16, 16}, 2, {3, 3, 4, 4}, {3, 3, 10, 12}},      // LH (6,7): 9/7 margins
        {true, {8, 0, 16, 16}, 0, {1, 1, 2, 2}, {}},                    // outside the cell: nothing
        {true, {4, 0, 16, 16}, 0, {2, 2, 3, 3}, {4, 3, 6, 6}},         // clipped to the cell
    };
    const Region level{0, 0, 16, 16};
    const double d[4] = {1, 1, 1, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(Show(c.ready) + " in band " + std::to_string(c.band));
        Ref<InverseKernel> k = c.reversible ? Ref<InverseKernel>(new InverseDwt53Kernel()) : Ref<InverseKernel>(new InverseDwt97Kernel(d));
        Ref<InverseDwtNode> node(new InverseDwtNode(c.cell, level, k));
        std::vector<Ref<Leaf>> kids;
        for (int b = 0; b < 4; ++b) {
            kids.emplace_back(new Leaf(BandOf(level, b), [](int, int) { return 0.0; }));
            node->AttachChild(kids.back().get());
        }
        ReadyLog log;
        node->AddReadyListener(&log, 7);
        kids[size_t(c.band)]->OnRegionReady(c.ready, 0);
        if (c.want.Empty()) {
            EXPECT_TRUE(log.regions.empty());
        } else {
            ASSERT_EQ(log.regions.size(), 1u);
            EXPECT_EQ(log.regions[0], c.want) << Show(log.regions[0]);
        }
        node->RemoveReadyListener(&log);
    }
}

// ---- mosaic and conversions --------------------------------------------------------------

// A region across cells comes from a mosaic that asks each cell for its own part only, in
// raster order, and is seamless; a region within one cell is that cell's node itself.
TEST(RegionGraph, MosaicForwardsEachCellItsPart) {
    auto f = [](int x, int y) { return double(x * 100 + y); };
    CellGrid g = CellGrid::Of(Region{3, 2, 23, 14}, 8, 8);
    std::vector<Leaf *> leaves;
    for (int j = 0; j < g.rows; ++j)
        for (int i = 0; i < g.cols; ++i) {
            Leaf *l = new Leaf(g.CellRect(i, j), f);
            leaves.push_back(l);
            g.cells.emplace_back(l);
        }
    ASSERT_EQ(g.cols, 3);
    ASSERT_EQ(g.rows, 2);
    EXPECT_EQ(g.NodeFor(Region{9, 9, 15, 14}).get(), static_cast<RegionNode *>(leaves[4]));
    const Region r{5, 6, 20, 12};
    Ref<RegionNode> m = g.NodeFor(r);
    ASSERT_NE(dynamic_cast<CellMosaicNode *>(m.get()), nullptr);
    EXPECT_EQ(m->Rect(), r);
    EXPECT_EQ(m->ChildCount(), 6);
    std::vector<int32_t> out(size_t(r.Width()) * size_t(r.Height()), -1);
    m->GetIntRegion(r, SampleArray<int32_t>{out.data(), 1, r.Width()}, r.x0, r.y0);
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) ASSERT_EQ(out[size_t((y - r.y0) * r.Width() + x - r.x0)], x * 100 + y) << x << "," << y;
    const Region parts[6] = {{5, 6, 8, 8}, {8, 6, 16, 8}, {16, 6, 20, 8}, {5, 8, 8, 12}, {8, 8, 16, 12}, {16, 8, 20, 12}};
    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(leaves[size_t(k)]->asked.size(), 1u) << k;
        EXPECT_EQ(leaves[size_t(k)]->asked[0], parts[k]) << k << ": " << Show(leaves[size_t(k)]->asked[0]);
    }
}

// An int request of a node that works on doubles rounds half away from zero; a double
// request of an int node is exact. The dequantising node multiplies by its factor first.
TEST(RegionGraph, ConversionsRoundHalfAwayFromZero) {
    const double values[] = {-2.5, 2.5, -0.5, 0.5, 1.5, -1.5, 0.49999, -3.2, 1e6 + 0.5};
    const int32_t want[] = {-3, 3, -1, 1, 2, -2, 0, -3, 1000001};
    const int n = int(std::size(values));
    Ref<Leaf> dbl(new Leaf(Region{0, 0, n, 1}, [&](int x, int) { return values[x]; }, false));
    std::vector<int32_t> got(size_t(n), 99);
    dbl->GetIntRegion(Region{0, 0, n, 1}, SampleArray<int32_t>{got.data(), 1, n}, 0, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[size_t(i)], want[i]) << values[i];
    // The same through a dequantising node over ints (twice the values, times 0.5).
    Ref<Leaf> ints(new Leaf(Region{0, 0, n, 1}, [&](int x, int) { return std::trunc(values[x] * 2); }));
    Ref<DequantizeNode> dq(new DequantizeNode(ints.get(), 0.5));
    EXPECT_FALSE(dq->IsInteger());
    got.assign(size_t(n), 99);
    dq->GetIntRegion(Region{0, 0, n, 1}, SampleArray<int32_t>{got.data(), 1, n}, 0, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(got[size_t(i)], RoundToInt(std::trunc(values[i] * 2) * 0.5)) << values[i];
    EXPECT_EQ(got[0], -3);
    EXPECT_EQ(got[1], 3);
    std::vector<double> exact(static_cast<size_t>(n));
    ints->GetDoubleRegion(Region{0, 0, n, 1}, SampleArray<double>{exact.data(), 1, n}, 0, 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(exact[size_t(i)], std::trunc(values[i] * 2));
}

// ---- wavelet cells ------------------------------------------------------------------------

// The whole level synthesised the plain way: rows, then columns, with the mirror at the
// ends (the single-sample rules for a level one sample wide or high).
std::vector<double> WholeLevel(const Region &level, const std::function<double(int, int)> &interleaved, bool reversible) {
    const int w = level.Width(), h = level.Height();
    std::vector<double> v(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v[size_t(y * w + x)] = interleaved(level.x0 + x, level.y0 + y);
    auto synth = [&](double *p, ptrdiff_t step, int n, int start) {
        auto at = [&](int i) -> double & { return p[ptrdiff_t(i < 0 ? -i : (i >= n ? 2 * (n - 1) - i : i)) * step]; };
        if (n == 1) {
            if (start & 1) at(0) = reversible ? double(int32_t(at(0)) / 2) : at(0) * 0.5;
            return;
        }
        auto even = [&](int i) { return ((start + i) & 1) == 0; };
        if (reversible) {
            for (int i = 0; i < n; ++i)
                if (even(i)) at(i) -= std::floor((at(i - 1) + at(i + 1) + 2) / 4);
            for (int i = 0; i < n; ++i)
                if (!even(i)) at(i) += std::floor((at(i - 1) + at(i + 1)) / 2);
            return;
        }
        for (int i = 0; i < n; ++i) at(i) *= even(i) ? 1.230174104914001 : 0.812893066115961;
        const double c[4] = {0.443506852043971, 0.882911075530934, -0.052980118572961, -1.586134342059924};
        for (int s = 0; s < 4; ++s)
            for (int i = 0; i < n; ++i)
                if (even(i) == (s % 2 == 0)) at(i) -= c[s] * (at(i - 1) + at(i + 1));
    };
    for (int y = 0; y < h; ++y) synth(&v[size_t(y * w)], 1, w, level.x0);
    for (int x = 0; x < w; ++x) synth(&v[size_t(x)], w, h, level.y0);
    return v;
}

// Requests of one region, of the region its reconstruction needs, of the whole cell and of
// regions at the level's edges, one sample wide or high, on levels with odd origins and
// levels one sample wide: every sample is the whole level's.
TEST(RegionGraph, WaveletCellsGiveTheWholeLevelsSamples) {
    struct Case {
        Region level;
        bool reversible;
    } cases[] = {{{3, 5, 40, 31}, true}, {{3, 5, 40, 31}, false}, {{0, 0, 17, 16}, true},
                 {{7, 2, 8, 19}, true},  {{7, 2, 8, 19}, false}, {{4, 9, 30, 10}, false}};
    std::mt19937 rng(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(Show(c.level) + (c.reversible ? " 5/3" : " 9/7"));
        std::vector<double> band[4];
        Region br[4];
        for (int k = 0; k < 4; ++k) {
            br[k] = BandOf(c.level, k);
            band[k].resize(size_t(std::max(br[k].Width(), 0)) * size_t(std::max(br[k].Height(), 0)));
            for (double &v : band[k]) v = double(int(rng() % 201) - 100);
        }
        auto sample = [&](int k, int x, int y) { return band[k][size_t((y - br[k].y0) * br[k].Width() + (x - br[k].x0))]; };
        const double d[4] = {0.75, 1.5, 1.25, 2.0};
        // The interleaved level, with the step factors where the 9/7 cell applies them.
        auto interleaved = [&](int x, int y) {
            const int k = (x & 1) + 2 * (y & 1);
            const double v = sample(k, int(FloorDiv(x, 2)), int(FloorDiv(y, 2)));
            return c.reversible ? v : v * d[k];
        };
        const std::vector<double> whole = WholeLevel(c.level, interleaved, c.reversible);
        Ref<InverseKernel> k = c.reversible ? Ref<InverseKernel>(new InverseDwt53Kernel()) : Ref<InverseKernel>(new InverseDwt97Kernel(d));
        Ref<InverseDwtNode> node(new InverseDwtNode(c.level, c.level, k));
        for (int b = 0; b < 4; ++b) node->AttachChild(Ref<RegionNode>(new Leaf(br[b], [&, b](int x, int y) { return sample(b, x, y); })).get());
        const Region &L = c.level;
        const Region r{L.x0 + L.Width() / 3, L.y0 + L.Height() / 4, L.x0 + L.Width() / 3 + 5, L.y0 + L.Height() / 4 + 4};
        const Region asked[] = {r, node->Needed(r), L, {L.x1 - 1, L.y0, L.x1, L.y1}, {L.x0, L.y1 - 1, L.x1, L.y1},
                                {L.x0, L.y0, L.x0 + 1, L.y0 + 1}};
        for (const Region &a0 : asked) {
            const Region a = Intersect(a0, L);
            if (a.Empty()) continue;
            SCOPED_TRACE("asked " + Show(a));
            const int w = a.Width();
            std::vector<double> got(size_t(w) * size_t(a.Height()), -1e9);
            if (c.reversible) {
                std::vector<int32_t> gi(got.size(), -99999);
                node->GetIntRegion(a, SampleArray<int32_t>{gi.data(), 1, w}, a.x0, a.y0);
                for (size_t i = 0; i < gi.size(); ++i) got[i] = gi[i];
            } else {
                node->GetDoubleRegion(a, SampleArray<double>{got.data(), 1, w}, a.x0, a.y0);
            }
            for (int y = a.y0; y < a.y1; ++y)
                for (int x = a.x0; x < a.x1; ++x) {
                    const double want = whole[size_t((y - L.y0) * L.Width() + (x - L.x0))];
                    const double v = got[size_t((y - a.y0) * w + (x - a.x0))];
                    if (c.reversible) ASSERT_EQ(v, want) << x << "," << y;
                    else ASSERT_NEAR(v, want, 1e-9 * (1 + std::fabs(want))) << x << "," << y;
                }
        }
    }
}

} // namespace
