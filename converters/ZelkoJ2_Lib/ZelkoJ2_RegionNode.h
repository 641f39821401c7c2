// The decoder's reconstruction graph: reference-counted nodes that hand out rectangles of
// samples on request (pull) and tell their listeners when data arrive and when they are
// complete (push). Band nodes are the leaves; an inverse wavelet node per cell of each
// level, a dequantising node for the irreversible path without levels, mosaic nodes over
// several cells and the renderers sit above them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

// A buffer that lives for one request (its elements are not set).
template <class T>
struct RequestBuffer {
    explicit RequestBuffer(size_t n) : p(static_cast<T *>(Allocate(n * sizeof(T)))) {}
    ~RequestBuffer() { Release(p); }
    RequestBuffer(const RequestBuffer &) = delete;
    RequestBuffer &operator=(const RequestBuffer &) = delete;
    T *p;
};

// A rectangle of a node's samples, in the node's coordinates (its level or band).
using Region = Rect;

inline Region Intersect(const Region &a, const Region &b) {
    Region r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.Empty() ? Region{} : r;
}

class RegionReadyListener {
public:
    virtual void RegionReady(const Region &region, int index) = 0;

protected:
    ~RegionReadyListener() = default;
};

class CompletionListener {
public:
    virtual void Completed() = 0;

protected:
    ~CompletionListener() = default;
};

class RegionNode : public Counted {
public:
    ~RegionNode() override;

    virtual Region Rect() const = 0;
    virtual bool IsComplete() const { return pending_ <= 0; }
    // A child (or, for a leaf, the tile decoder) has data in `region`: what lies in this
    // node goes on to the region-ready listeners.
    virtual void OnRegionReady(const Region &region, int index);
    virtual void OnChildDone();

    // Data nodes.
    virtual int MagnitudeBits() const { return 0; }
    virtual bool IsInteger() const { return true; }
    virtual Region IntBufferRegion(const Region &region) const { return region; }
    virtual Region DoubleBufferRegion(const Region &region) const { return region; }
    // Writes the samples of `region` into `out`, whose first element stands for the point
    // (ox, oy). A node answers its native kind; the other goes through the conversion
    // defaults (doubles to ints half away from zero, ints to doubles exactly).
    virtual void GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy);
    virtual void GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy);

    // Takes `child` as the next child (index = children attached so far); an incomplete
    // child is counted as pending and reports to this node.
    void AttachChild(RegionNode *child);
    int ChildCount() const { return int(kids_.size()); }
    RegionNode *Child(int i) const { return kids_[size_t(i)].get(); }
    int Pending() const { return pending_; }

    void AddReadyListener(RegionReadyListener *l, int index) { ready_.push_back({l, index}); }
    void RemoveReadyListener(RegionReadyListener *l);
    void AddCompletionListener(CompletionListener *l) { done_.push_back(l); }
    void RemoveCompletionListener(CompletionListener *l);

protected:
    // Calls every region-ready listener with the part of `region` in this node.
    void AnnounceReady(const Region &region);
    void AnnounceComplete();

private:
    struct ChildRecord final : RegionReadyListener {
        RegionNode *parent;
        RegionNode *child;
        int index;
        ChildRecord(RegionNode *p, RegionNode *c, int i) : parent(p), child(c), index(i) {}
        void RegionReady(const Region &region, int) override { parent->OnRegionReady(region, index); }
    };
    struct CompletionRecord final : CompletionListener {
        RegionNode *node;
        explicit CompletionRecord(RegionNode *n) : node(n) {}
        void Completed() override { node->OnChildDone(); }
    };
    int pending_ = 0;
    std::vector<Ref<RegionNode>> kids_;
    std::vector<std::unique_ptr<ChildRecord>> records_;
    std::vector<std::pair<RegionReadyListener *, int>> ready_;
    std::vector<CompletionListener *> done_;
    CompletionRecord completion_{this};
};

// The inverse wavelet kernels: the support extent and the one-dimensional synthesis of
// every row of a region (horizontal) or of every column (vertical, lifted a row at a
// time: the same operations on the same values as a column's synthesis).
struct Interval {
    int64_t b, a;
};

class InverseKernel : public Counted {
public:
    virtual bool IsReversible() const = 0;
    virtual Interval Extent(Interval r) const = 0;
    virtual Interval ExtentAlt(Interval r) const { return Extent(r); }
    // `region` is the part of the level held, `level` the level's rectangle; the buffer's
    // rows have a free element before and after (first stands for region's corner).
    virtual void SynthInt(const Region &, const Region &, SampleArray<int32_t>, bool) {}
    virtual void SingleInt(const Region &, const Region &, SampleArray<int32_t>, bool) {}
    virtual void SynthDouble(const Region &, const Region &, SampleArray<double>, bool) {}
    virtual void SingleDouble(const Region &, const Region &, SampleArray<double>, bool) {}
};

class InverseDwt53Kernel final : public InverseKernel {
public:
    bool IsReversible() const override { return true; }
    Interval Extent(Interval r) const override { return Interval{r.b - (r.b & 1) - 1, r.a + (1 - (r.a & 1)) + 1}; }
    void SynthInt(const Region &region, const Region &level, SampleArray<int32_t> buf, bool horizontal) override;
    void SingleInt(const Region &region, const Region &level, SampleArray<int32_t> buf, bool horizontal) override;
};

class InverseDwt97Kernel final : public InverseKernel {
public:
    // d: the step factors of LL, HL, LH, HH (half the steps; 1 for an LL that a lower
    // level reconstructed).
    explicit InverseDwt97Kernel(const double d[4]) { for (int i = 0; i < 4; ++i) mul[i] = d[i]; }
    bool IsReversible() const override { return false; }
    Interval Extent(Interval r) const override { return Interval{r.b - (r.b & 1) - 3, r.a + (1 - (r.a & 1)) + 3}; }
    void SynthDouble(const Region &region, const Region &level, SampleArray<double> buf, bool horizontal) override;
    void SingleDouble(const Region &region, const Region &level, SampleArray<double> buf, bool horizontal) override;
    double mul[4];
};

// One cell of a level: reconstructs its samples from the level's four bands (children in
// the order LL, HL, LH, HH).
class InverseDwtNode final : public RegionNode {
public:
    // `cell` within `level`; the children come by AttachChild.
    InverseDwtNode(const Region &cell, const Region &level, Ref<InverseKernel> kernel)
        : cell_(cell), level_(level), kernel_(std::move(kernel)) {}
    Region Rect() const override { return cell_; }
    void OnRegionReady(const Region &region, int index) override;
    int MagnitudeBits() const override;
    bool IsInteger() const override { return kernel_->IsReversible(); }
    Region IntBufferRegion(const Region &region) const override;
    Region DoubleBufferRegion(const Region &region) const override;
    void GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy) override;
    void GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) override;
    // The level samples that `region` needs (clipped to the level).
    Region Needed(const Region &region) const;

private:
    template <class T>
    void Reconstruct(const Region &region, SampleArray<T> out, int32_t ox, int32_t oy);
    Region cell_, level_;
    Ref<InverseKernel> kernel_;
};

// The LL band of an irreversible component without levels, times its step factor.
class DequantizeNode final : public RegionNode {
public:
    DequantizeNode(RegionNode *child, double factor) : factor_(factor) { AttachChild(child); }
    Region Rect() const override { return Child(0)->Rect(); }
    int MagnitudeBits() const override;
    bool IsInteger() const override { return false; }
    void GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) override;

private:
    double factor_;
};

// A region that crosses several cells: every request is split among them.
class CellMosaicNode final : public RegionNode {
public:
    explicit CellMosaicNode(const Region &region) : region_(region) {}
    Region Rect() const override { return region_; }
    int MagnitudeBits() const override;
    bool IsInteger() const override { return ChildCount() == 0 || Child(0)->IsInteger(); }
    void GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy) override;
    void GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) override;

private:
    Region region_;
};

// The cells of one level (or band), built row by row, left to right, over a grid
// anchored at 0 of its coordinates.
struct CellGrid {
    Region rect;             // the level's rectangle
    int32_t cw = 1, ch = 1;  // the cell size
    int32_t i0 = 0, j0 = 0, cols = 0, rows = 0;
    std::vector<Ref<RegionNode>> cells;
    // The cell grid of `rect` (the cells are added by the caller in that order).
    static CellGrid Of(const Region &rect, int32_t cw, int32_t ch);
    // One cell: the node itself (a band, which is one node whatever the cells above it).
    static CellGrid Single(Ref<RegionNode> node);
    Region CellRect(int32_t col, int32_t row) const;
    // The node of `region`: its one cell's node, or a mosaic over the cells it crosses.
    Ref<RegionNode> NodeFor(const Region &region) const;
};

// Builds the cells of one level over the nodes of the level below (LL) and of its three
// bands; `d` are the 9/7 step factors (nullptr for 5/3).
CellGrid BuildLevel(const Region &level, int32_t cw, int32_t ch, const CellGrid &ll, RegionNode *hl, RegionNode *lh,
                    RegionNode *hh, const double *d);

} // namespace ZelkoJ2
