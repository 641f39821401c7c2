// Output of three components through the inverse reversible component transform, and what
// the reversible and irreversible renderers share.
#include "ZelkoJ2_Decoder.h"

namespace ZelkoJ2 {

// Rebuilds red, green and blue from three integer components; the constructor attaches one child
// node per component, and Render hands RenderThree the row loop over InverseRct.
void InverseRct(int32_t y0, int32_t y1, int32_t y2, int32_t &r, int32_t &g, int32_t &b) {
    // Green comes first because red and blue add it. The shift rounds down for negative sums too:
    // 10, -3, 0 gives g = 10 + 1 = 11, r = 11, b = 8.
    g = y0 - ((y1 + y2) >> 2);
    r = y2 + g;
    b = y1 + g;
}

SeqColorRender::SeqColorRender(const Region &rect, const bool isSigned[3], const int precision[3], const int xr[3],
                               const int yr[3], const CellGrid *grids[3], const char *source, int line)
    : rect_(rect) {
    // The transform combines samples at the same index, so subsampled components are refused
    // before a child is attached.
    for (int k = 0; k < 3; ++k)
        if (xr[k] != 1 || yr[k] != 1) NotImplementedError::Raise(source, line);
    for (int k = 0; k < 3; ++k) {
        signed_[k] = isSigned[k];
        precision_[k] = precision[k];
        Ref<RegionNode> node = grids[k]->NodeFor(rect);
        // An empty mosaic stands in for a null node, keeping one child per component, in component
        // order.
        AttachChild(node ? node.get() : Ref<RegionNode>(new CellMosaicNode(Region{})).get());
    }
}

void SeqRCTRender::Render(const Region &region, const OutputDesc *out, int container) {
    RenderThree<int32_t>(region, out, container,
                         [](const int32_t *y0, const int32_t *y1, const int32_t *y2, int32_t *r, int32_t *g, int32_t *b, int n) {
                             for (int x = 0; x < n; ++x) InverseRct(y0[x], y1[x], y2[x], r[x], g[x], b[x]);
                         });
}

} // namespace ZelkoJ2
