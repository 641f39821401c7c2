// The whole-file decoder: a JP2 file or a bare codestream, its image description, and
// the decoded image rendered into the caller's rows.
#include "ZelkoJ2_Decoder.h"

#include <algorithm>

namespace ZelkoJ2 {

FullSeqDecoder::FullSeqDecoder(Ref<InStream> in, bool strict, int kind) : kind_(kind) {
    if (kind_ == kDetect) {
        static const uint8_t sig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
        int64_t start = in->Position();
        uint8_t got[12];
        size_t n = in->Read(got, 12);
        kind_ = (n == 12 && std::equal(got, got + 12, sig)) ? kJp2File : kCodestream;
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
        area_ = Rect{int32_t(s.xosiz), int32_t(s.yosiz), int32_t(s.xsiz), int32_t(s.ysiz)};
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
        colourSpace_ = comps_.size() == 1 ? int32_t(kGreyscale) : (comps_.size() == 3 ? int32_t(kSRGB) : int32_t(kOtherColourSpace));
        for (size_t i = 0; i < comps_.size(); ++i) {
            ChannelDef d;
            d.component = int32_t(i);
            d.associations.push_back(int32_t(i) + 1);
            channels_.push_back(d);
        }
    }
}

void FullSeqDecoder::CheckSampling() const {
    for (auto &c : jpc_->Params().comps)
        if (c.xr != 1 || c.yr != 1) NotImplementedError::Raise("ZelkoJ2_FullSeqDecoder", __LINE__);
}

namespace {

// Renders rows [fromY, toY) of a decoded tile (reference grid; out[].first stands for (ox, oy)).
void RenderTile(const DecodedTile &t, const CodingParams &p, int32_t ox, int32_t oy, const OutputDesc *out,
                int container, int32_t fromY, int32_t toY) {
    size_t first = 0;
    if (t.mct && t.comps.size() >= 3) {
        std::vector<ComponentParams> cps(p.comps.begin(), p.comps.begin() + 3);
        bool sameRect = t.comps[1].rect == t.comps[0].rect && t.comps[2].rect == t.comps[0].rect;
        bool sameKind = t.comps[0].reversible == t.comps[1].reversible && t.comps[0].reversible == t.comps[2].reversible;
        if (sameRect && sameKind) {
            if (t.comps[0].reversible) RenderRct(t, cps, ox, oy, out, container, fromY, toY);
            else RenderIct(t, cps, ox, oy, out, container, fromY, toY);
            first = 3;
        }
    }
    for (size_t c = first; c < t.comps.size(); ++c)
        RenderOneComponent(t.comps[c], p.comps[c], ox, oy, out[c], container, fromY, toY);
}

} // namespace

void FullSeqDecoder::DecodeInto(const OutputDesc *out, int container) {
    CheckSampling();
    const CodingParams &p = jpc_->Params();
    jpc_->Run([&](const DecodedTile &t) { RenderTile(t, p, area_.x0, area_.y0, out, container, kAllRows[0], kAllRows[1]); });
}

void FullSeqDecoder::Prepare() {
    CheckSampling();
    jpc_->ReadTileParts();
}

void FullSeqDecoder::RenderRows(int32_t y0, int32_t y1, const OutputDesc *out, int container) {
    Prepare();
    const CodingParams &p = jpc_->Params();
    const ImageSiz &s = p.siz;
    y0 = std::max(y0, 0);
    y1 = std::min(y1, area_.Height());
    int32_t oy = area_.y0 + y0;
    for (int32_t y = y0; y < y1;) {
        // The row of tiles that holds image row y, and how many of the rows asked it holds.
        int64_t gy = int64_t(area_.y0) + y;
        int64_t row = (gy - s.ytosiz) / s.ytsiz;
        int64_t rowEnd = std::min<int64_t>(int64_t(s.ytosiz) + (row + 1) * s.ytsiz, int64_t(area_.y0) + y1);
        if (row != tileRow_) {
            rowTiles_.clear();
            tileRow_ = row;
            uint32_t cols = s.TileColumns();
            for (uint32_t i = 0; i < cols; ++i) {
                DecodedTile t;
                if (jpc_->DecodeTileAt(uint32_t(row) * cols + i, t)) rowTiles_.push_back(std::move(t));
            }
        }
        for (const DecodedTile &t : rowTiles_) RenderTile(t, p, area_.x0, oy, out, container, int32_t(gy), int32_t(rowEnd));
        y = int32_t(rowEnd - area_.y0);
    }
}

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
    DecodeWindow win;
    win.reduce = reduce;
    win.area = Rect{int32_t(rx0), int32_t(ry0), int32_t(rx1), int32_t(ry1)};
    for (uint32_t t = 0, n = s.TileColumns() * s.TileRows(); t < n; ++t) {
        Rect tr = s.TileRect(t);
        if (CeilDiv(tr.x1, f) <= rx0 || CeilDiv(tr.x0, f) >= rx1 || CeilDiv(tr.y1, f) <= ry0 || CeilDiv(tr.y0, f) >= ry1)
            continue;
        DecodedTile dt;
        if (!jpc_->DecodeTileAt(t, dt, win)) continue;
        RenderTile(dt, p, int32_t(rx0), int32_t(ry0), out, container, kAllRows[0], kAllRows[1]);
    }
}

} // namespace ZelkoJ2
