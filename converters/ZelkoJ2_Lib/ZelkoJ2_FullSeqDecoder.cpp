// The whole-file decoder: a JP2 file or a bare codestream, its image description, and
// the decoded image rendered into the caller's rows.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

// Decides between a JP2 file and a bare codestream, then fills the same image description from
// either. Both ways end with jpc_ set and area_ taken from the codestream's size parameters.
FullSeqDecoder::FullSeqDecoder(Ref<InStream> in, bool strict, int kind) : kind_(kind) {
    if (kind_ == kDetect) {
        static const uint8_t sig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
        int64_t start = in->Position();
        uint8_t got[12];
        size_t n = in->Read(got, 12);
        // A stream shorter than 12 bytes counts as a codestream.
        kind_ = (n == 12 && std::equal(got, got + 12, sig)) ? kJp2File : kCodestream;
        // The probe consumed bytes that the real parser needs, so the stream returns to where it
        // began.
        in->SeekOrRaise(start);
    }
    if (kind_ == kJp2File) {
        Ref<JP2ReadInfo> jp2 = MakeRef<JP2ReadInfo>(in);
        comps_ = jp2->comps;
        colourSpace_ = jp2->colourSpace;
        hasPalette_ = jp2->hasPalette;
        palette_ = jp2->palette;
        channels_ = jp2->channels;
        hasResolution_ = jp2->hasResolution;
        vertical_ = jp2->vertical;
        horizontal_ = jp2->horizontal;
        jpc_ = MakeRef<JPCSeqDecoder>(jp2->codestream, strict);
        const ImageSiz &s = jpc_->Params().siz;
        // The image area on the reference grid: from the offset up to, but not including, the far
        // edge. An xosiz of 10 and xsiz of 110 give a width of 100.
        area_ = Rect{int32_t(s.xosiz), int32_t(s.yosiz), int32_t(s.xsiz), int32_t(s.ysiz)};
        // The file header and the codestream describe the image twice; a difference in size,
        // component count, sign or depth is a format error.
        if (uint32_t(area_.Width()) != jp2->width || uint32_t(area_.Height()) != jp2->height ||
            s.comps.size() != comps_.size())
            J2FormatError::Raise("ZelkoJ2_FullSeqDecoder", __LINE__);
        for (size_t i = 0; i < comps_.size(); ++i)
            if (comps_[i].isSigned != s.comps[i].isSigned || comps_[i].depth != s.comps[i].depth)
                J2FormatError::Raise("ZelkoJ2_FullSeqDecoder", __LINE__);
    } else {
        jpc_ = MakeRef<JPCSeqDecoder>(in, strict);
        const ImageSiz &s = jpc_->Params().siz;
        area_ = Rect{int32_t(s.xosiz), int32_t(s.yosiz), int32_t(s.xsiz), int32_t(s.ysiz)};
        comps_.clear();
        for (auto &c : s.comps) comps_.push_back(ComponentInfo{c.isSigned, c.depth});
        // A bare codestream has no colour description here, so the component count stands in: 1 is
        // greyscale, 3 sRGB, anything else other.
        colourSpace_ = comps_.size() == 1 ? int32_t(kGreyscale) : (comps_.size() == 3 ? int32_t(kSRGB) : int32_t(kOtherColourSpace));
        for (size_t i = 0; i < comps_.size(); ++i) {
            ChannelDef d;
            d.component = int32_t(i);
            // Component i becomes channel i with association i + 1, as associations count colours
            // from 1.
            d.associations.push_back(int32_t(i) + 1);
            channels_.push_back(d);
        }
    }
}

// Rendering uses one set of coordinates for all components, so subsampled ones are refused before
// any tile is decoded.
void FullSeqDecoder::CheckSampling() const {
    for (auto &c : jpc_->Params().comps)
        if (c.xr != 1 || c.yr != 1) NotImplementedError::Raise("ZelkoJ2_FullSeqDecoder", __LINE__);
}

namespace {

// Renders the part `area` of a decoded tile (in the coordinates of its top level; out[c]
// stands for the point (ox, oy)) a strip of cells at a time, top down: before each strip
// the graphs let go of what only the rows above it read.
void RenderTile(const DecodedTile &t, const Rect &area, int32_t ox, int32_t oy, const OutputDesc *out, int container) {
    if (t.comps.empty()) return;
    const Rect whole = t.comps[0].rect;
    // Only the rows are clipped to the tile here; the columns are clipped per renderer below.
    const Region a = Intersect(area, Region{INT32_MIN, whole.y0, INT32_MAX, whole.y1});
    const int64_t ch = std::max(t.cellHeight, 1);
    for (int64_t y = a.y0; y < a.y1;) {
        // Strips end on multiples of the cell height, not at fixed distances from the top: from y
        // = 70 with cells of 64, the first ends at 128, the next at 192. The sums are 64-bit so
        // they cannot overflow near the largest coordinate.
        const int32_t y1 = int32_t(std::min<int64_t>(a.y1, (FloorDiv(y, ch) + 1) * ch));
        for (const TileComponent &tc : t.comps) tc.graph->KeepFrom(int32_t(y));
        const Region strip{a.x0, int32_t(y), a.x1, y1};
        for (const Ref<SeqRender> &r : t.renderers) {
            const Region part = Intersect(strip, r->Rect());
            if (part.Empty()) continue;
            // Room for three outputs, so a renderer must not have more components than that.
            OutputDesc o[3];
            for (int n = 0; n < r->ComponentCount(); ++n) {
                const OutputDesc &d = out[r->ComponentIndex(n)];
                // Moves the first-sample pointer from (ox, oy) to the corner of this part; both
                // steps are in bytes.
                o[n] = OutputDesc{d.first + ptrdiff_t(part.y0 - oy) * d.rowStep + ptrdiff_t(part.x0 - ox) * d.step, d.step,
                                  d.rowStep};
            }
            r->Render(part, o, container);
        }
        y = y1;
    }
}

// Intersecting with this leaves a tile whole. Its width does not fit in 32 bits, so it serves as a
// clip only.
const Rect kEverything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

} // namespace

// Sizes below 1 become 1, because the height is later used as a divisor.
void FullSeqDecoder::SetCellSize(int32_t width, int32_t height) {
    cellWidth_ = std::max(width, 1);
    cellHeight_ = std::max(height, 1);
}

DecodeWindow FullSeqDecoder::Window(int reduce) const {
    DecodeWindow win;
    win.reduce = reduce;
    win.cellWidth = cellWidth_;
    win.cellHeight = cellHeight_;
    return win;
}

// Decodes and renders one tile at a time, so each is released before the next. Where no tile is
// delivered, the caller's samples stay untouched.
void FullSeqDecoder::DecodeInto(const OutputDesc *out, int container) {
    CheckSampling();
    jpc_->ReadTileParts();
    const ImageSiz &s = jpc_->Params().siz;
    for (uint32_t t = 0, n = s.TileColumns() * s.TileRows(); t < n; ++t) {
        DecodedTile dt;
        if (jpc_->DecodeTileAt(t, dt, Window(0))) RenderTile(dt, kEverything, area_.x0, area_.y0, out, container);
    }
}

void FullSeqDecoder::Prepare() {
    CheckSampling();
    jpc_->ReadTileParts();
}

// Fills strip_ with the rows around image row y. The tiles of the current tile row stay decoded in
// rowTiles_, so further strips of that row only render.
void FullSeqDecoder::RenderStrip(int32_t y) {
    const ImageSiz &s = jpc_->Params().siz;
    const int64_t gy = int64_t(area_.y0) + y;
    const int64_t row = (gy - s.ytosiz) / s.ytsiz;
    if (row != tileRow_) {
        // Releasing the old row first keeps two rows of tiles from being held at once.
        rowTiles_.clear();
        tileRow_ = row;
        const uint32_t cols = s.TileColumns();
        for (uint32_t i = 0; i < cols; ++i) {
            DecodedTile t;
            if (jpc_->DecodeTileAt(uint32_t(row) * cols + i, t, Window(0))) rowTiles_.push_back(std::move(t));
        }
    }
    // The strip: the cells' rows that hold row y, within the row of tiles and the image.
    const int64_t ch = cellHeight_;
    // With yosiz 10, ytosiz 0, tiles of 256 and cells of 64, y = 300 gives gy = 310 and tile row
    // 1. In a tall enough image the strip runs from 256 to 320, so stripTop_ is 246 and stripRows_
    // 64.
    const int64_t top = std::max<int64_t>({FloorDiv(gy, ch) * ch, int64_t(s.ytosiz) + row * s.ytsiz, area_.y0});
    // The remainder is taken from top, so a strip cut at the image or tile edge still ends on a
    // cell boundary.
    const int64_t bottom = std::min<int64_t>({top + ch - (top % ch + ch) % ch, int64_t(s.ytosiz) + (row + 1) * s.ytsiz,
                                              int64_t(area_.y0) + area_.Height()});
    stripTop_ = int32_t(top - area_.y0);
    stripRows_ = int32_t(bottom - top);
    const size_t nc = comps_.size(), w = size_t(area_.Width());
    // Zero where no tile comes (the tiles of a row cover it all when all are there).
    const size_t bytes = w * size_t(stripRows_) * nc * size_t(stripContainer_);
    if (rowTiles_.size() == size_t(s.TileColumns())) strip_.resize(bytes);
    else strip_.assign(bytes, 0);
    std::vector<OutputDesc> out(nc);
    // Samples are interleaved by pixel: three components of 2 bytes give px = 6, and component 1
    // starts at byte 2.
    const ptrdiff_t px = ptrdiff_t(nc) * stripContainer_;
    for (size_t c = 0; c < nc; ++c) out[c] = OutputDesc{strip_.data() + c * size_t(stripContainer_), px, px * ptrdiff_t(w)};
    for (const DecodedTile &t : rowTiles_)
        RenderTile(t, Rect{INT32_MIN, int32_t(top), INT32_MAX, int32_t(bottom)}, area_.x0, int32_t(top), out.data(),
                   stripContainer_);
}

// Copies image rows from the cached strip, rendering a new one when a row lies outside it, so
// consecutive calls share strips. The first output row stands for y0 after clipping.
void FullSeqDecoder::RenderRows(int32_t y0, int32_t y1, const OutputDesc *out, int container) {
    Prepare();
    y0 = std::max(y0, 0);
    y1 = std::min(y1, area_.Height());
    const size_t nc = comps_.size(), w = size_t(std::max(area_.Width(), 0));
    if (container != stripContainer_) {
        stripContainer_ = container;
        // The cached strip has the old sample size; zero rows make the next lookup render again.
        stripRows_ = 0;
    }
    if (container != 1 && container != 2 && container != 4 && container != 8) return;
    for (int32_t y = y0; y < y1; ++y) {
        if (y < stripTop_ || y >= stripTop_ + stripRows_) RenderStrip(y);
        const uint8_t *row = strip_.data() + size_t(y - stripTop_) * w * nc * size_t(container);
        for (size_t c = 0; c < nc; ++c) {
            const uint8_t *src = row + c * size_t(container);
            uint8_t *dst = out[c].first + ptrdiff_t(y - y0) * out[c].rowStep;
            const size_t step = nc * size_t(container);
            // Wider samples go through memcpy, since the caller's steps need not keep them
            // aligned.
            if (container == 1)
                for (size_t x = 0; x < w; ++x) dst[ptrdiff_t(x) * out[c].step] = src[x * step];
            else
                for (size_t x = 0; x < w; ++x) std::memcpy(dst + ptrdiff_t(x) * out[c].step, src + x * step, size_t(container));
        }
    }
}

// Renders a region given in coordinates of the image reduced by 2^reduce, relative to its top left
// corner. The first output sample stands for the region's corner after clipping, and an empty
// result writes nothing.
void FullSeqDecoder::RenderRegion(const Rect &region, int reduce, const OutputDesc *out, int container) {
    Prepare();
    const CodingParams &p = jpc_->Params();
    const ImageSiz &s = p.siz;
    if (reduce < 0 || reduce > 31) NotSupportedError::Raise("ZelkoJ2_FullSeqDecoder", __LINE__);
    const int64_t f = int64_t(1) << reduce;
    // The region on the reduced reference grid, within the reduced image area.
    const int64_t ax0 = CeilDiv(area_.x0, f), ay0 = CeilDiv(area_.y0, f);
    const int64_t ax1 = CeilDiv(int64_t(area_.x0) + area_.Width(), f), ay1 = CeilDiv(int64_t(area_.y0) + area_.Height(), f);
    const int64_t rx0 = std::max<int64_t>(ax0 + region.x0, ax0), ry0 = std::max<int64_t>(ay0 + region.y0, ay0);
    const int64_t rx1 = std::min<int64_t>(ax0 + int64_t(region.x1), ax1), ry1 = std::min<int64_t>(ay0 + int64_t(region.y1), ay1);
    if (rx1 <= rx0 || ry1 <= ry0) return;
    const Rect area{int32_t(rx0), int32_t(ry0), int32_t(rx1), int32_t(ry1)};
    for (uint32_t t = 0, n = s.TileColumns() * s.TileRows(); t < n; ++t) {
        Rect tr = s.TileRect(t);
        // Tile edges are reduced with the same rounding, so tiles that miss the region are skipped
        // without being decoded. For columns 8 to 18, a tile from 64 to 128 becomes 16 to 32 and
        // is kept; one starting at 128 becomes 32 and is passed over.
        if (CeilDiv(tr.x1, f) <= rx0 || CeilDiv(tr.x0, f) >= rx1 || CeilDiv(tr.y1, f) <= ry0 || CeilDiv(tr.y0, f) >= ry1)
            continue;
        DecodedTile dt;
        if (!jpc_->DecodeTileAt(t, dt, Window(reduce))) continue;
        RenderTile(dt, area, int32_t(rx0), int32_t(ry0), out, container);
    }
}

} // namespace ZelkoJ2
