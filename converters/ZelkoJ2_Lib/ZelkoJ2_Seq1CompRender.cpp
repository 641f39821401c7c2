// Output of one component: clamping, the inverse DC level shift and the containers.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

// Only unsubsampled components are accepted. When the grid yields no node, no child is attached
// and Render returns without writing.
Seq1CompRender::Seq1CompRender(const Region &rect, bool isSigned, int precision, int comp, int xr, int yr,
                               const CellGrid &grid)
    : rect_(rect), signed_(isSigned), precision_(precision), comp_(comp) {
    if (xr != 1 || yr != 1) NotImplementedError::Raise("ZelkoJ2_Seq1CompRender", 86);
    Ref<RegionNode> node = grid.NodeFor(rect);
    if (node) AttachChild(node.get());
}

void Seq1CompRender::Render(const Region &region, const OutputDesc *out, int container) {
    const Region r = Intersect(region, rect_);
    if (r.Empty() || ChildCount() == 0 || (container != 1 && container != 2 && container != 4 && container != 8)) return;
    RegionNode *node = Child(0);
    // The node may need a margin around r as working space, so the buffer takes the size and
    // origin of b, and its rows are w elements apart.
    const Region b = node->IntBufferRegion(r);
    const int w = b.Width();
    RequestBuffer<int32_t> buf(size_t(w) * size_t(b.Height()));
    // What a component's node does not cover reads as zero.
    for (int k = 0; k < 1; ++k)
        if (!(Intersect(Child(k)->Rect(), r) == r)) {
            // RequestBuffer leaves its elements unset, so the whole buffer is cleared before a
            // node that covers r only in part fills its share.
            std::fill_n(buf.p, size_t(w) * size_t(b.Height()), int32_t(0));
            break;
        }
    node->GetIntRegion(r, SampleArray<int32_t>{buf.p, 1, w}, b.x0, b.y0);
    // Skips the margin: with b starting at (3, 3), r at (4, 4) and w 10, the first row starts at
    // element 11. The output's first sample is the corner of the clipped r, not of the requested
    // region.
    for (int32_t y = r.y0; y < r.y1; ++y)
        StoreRow(buf.p + size_t(y - b.y0) * size_t(w) + size_t(r.x0 - b.x0), r.Width(), precision_, signed_,
                 out[0].first + ptrdiff_t(y - r.y0) * out[0].rowStep, out[0].step, container);
}

} // namespace ZelkoJ2
