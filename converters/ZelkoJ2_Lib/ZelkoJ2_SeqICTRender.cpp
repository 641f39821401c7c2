// Output of three components through the inverse irreversible component transform.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>

namespace ZelkoJ2 {

// The coefficients of the standard, so that files written elsewhere read the same here
// as in every other decoder.
void InverseIct(double y, double cb, double cr, double &r, double &g, double &b) {
    r = y + 1.402 * cr;
    g = y - 0.34413 * cb - 0.71414 * cr;
    b = y + 1.772 * cb;
}

SeqICTRender::SeqICTRender(const Region &rect, const bool isSigned[3], const int precision[3], const int xr[3], const int yr[3],
                           const CellGrid *grids[3])
    : rect_(rect) {
    for (int k = 0; k < 3; ++k)
        if (xr[k] != 1 || yr[k] != 1) NotImplementedError::Raise("ZelkoJ2_SeqICTRender", 87);
    for (int k = 0; k < 3; ++k) {
        signed_[k] = isSigned[k];
        precision_[k] = precision[k];
        Ref<RegionNode> node = grids[k]->NodeFor(rect);
        AttachChild(node ? node.get() : Ref<RegionNode>(new CellMosaicNode(Region{})).get());
    }
}

void SeqICTRender::Render(const Region &region, const OutputDesc *out, int container) {
    const Region r = Intersect(region, rect_);
    if (r.Empty() || (container != 1 && container != 2 && container != 4 && container != 8)) return;
    Region b = r;
    for (int k = 0; k < 3; ++k) {
        const Region n = Child(k)->DoubleBufferRegion(r);
        b = Region{std::min(b.x0, n.x0), std::min(b.y0, n.y0), std::max(b.x1, n.x1), std::max(b.y1, n.y1)};
    }
    const int w = b.Width();
    RequestBuffer<double> buf(3 * size_t(w) * size_t(b.Height()));
    // What a component's node does not cover reads as zero.
    for (int k = 0; k < 3; ++k)
        if (!(Intersect(Child(k)->Rect(), r) == r)) {
            std::fill_n(buf.p, 3 * size_t(w) * size_t(b.Height()), double(0));
            break;
        }
    for (int k = 0; k < 3; ++k) Child(k)->GetDoubleRegion(r, SampleArray<double>{buf.p + k, 3, 3 * w}, b.x0, b.y0);
    const int n = r.Width();
    RequestBuffer<int32_t> vals(3 * size_t(n));
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const double *s = buf.p + 3 * (size_t(y - b.y0) * size_t(w) + size_t(r.x0 - b.x0));
        for (int x = 0; x < n; ++x, s += 3) {
            double red, green, blue;
            InverseIct(s[0], s[1], s[2], red, green, blue);
            vals.p[x] = RoundToInt(red);
            vals.p[n + x] = RoundToInt(green);
            vals.p[2 * n + x] = RoundToInt(blue);
        }
        for (int k = 0; k < 3; ++k)
            StoreRow(vals.p + size_t(k) * size_t(n), n, precision_[k], signed_[k],
                     out[k].first + ptrdiff_t(y - r.y0) * out[k].rowStep, out[k].step, container);
    }
}

} // namespace ZelkoJ2
