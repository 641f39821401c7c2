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

void FullSeqDecoder::DecodeInto(const OutputDesc *out, int container) {
    const CodingParams &p = jpc_->Params();
    for (auto &c : p.comps)
        if (c.xr != 1 || c.yr != 1) NotImplementedError::Raise("ZelkoJ2_FullSeqDecoder", __LINE__);
    int32_t ox = area_.x0, oy = area_.y0;
    jpc_->Run([&](const DecodedTile &t) {
        size_t first = 0;
        if (t.mct && t.comps.size() >= 3) {
            std::vector<ComponentParams> cps(p.comps.begin(), p.comps.begin() + 3);
            bool sameRect = t.comps[1].rect == t.comps[0].rect && t.comps[2].rect == t.comps[0].rect;
            bool sameKind = t.comps[0].reversible == t.comps[1].reversible && t.comps[0].reversible == t.comps[2].reversible;
            if (sameRect && sameKind) {
                if (t.comps[0].reversible) RenderRct(t, cps, ox, oy, out, container);
                else RenderIct(t, cps, ox, oy, out, container);
                first = 3;
            }
        }
        for (size_t c = first; c < t.comps.size(); ++c) RenderOneComponent(t.comps[c], p.comps[c], ox, oy, out[c], container);
    });
}

} // namespace ZelkoJ2
