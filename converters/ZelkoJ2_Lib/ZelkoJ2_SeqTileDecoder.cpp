// Decoding of one tile: its resolutions, bands, precincts and code-blocks, the packets in
// progression order (with progression changes), the code-blocks, dequantisation and the
// inverse wavelet transform of each component.
#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>

namespace ZelkoJ2 {

namespace {

// Upper bound of the samples of one tile-component and of the code-blocks of a tile,
// so that a hostile header cannot ask for unbounded memory.
int64_t g_maxTileSamples = int64_t(1) << 28;
constexpr int64_t kMaxTileBlocks = int64_t(1) << 22;

// Packet-header bits with bit stuffing, over a byte range.
class HeaderBits {
public:
    HeaderBits(const uint8_t *d, size_t n, size_t pos) : d_(d), n_(n), pos_(pos) {}
    uint32_t Bit() {
        if (left_ == 0) {
            if (pos_ >= n_) EndOfFileError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
            bool ff = byte_ == 0xFF;
            byte_ = d_[pos_++];
            left_ = ff ? 7 : 8;
        }
        return (byte_ >> --left_) & 1;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        while (n--) v = v << 1 | Bit();
        return v;
    }
    void Align() {
        left_ = 0;
        if (byte_ == 0xFF) ++pos_;
        byte_ = 0;
    }
    size_t Pos() const { return pos_; }

private:
    const uint8_t *d_;
    size_t n_, pos_;
    uint32_t byte_ = 0;
    int left_ = 0;
};

class TagTreeDecoder {
public:
    void Init(int w, int h) {
        nodes_.clear();
        leaves_ = w * h;
        int lw = w, lh = h;
        std::vector<int> levelStart;
        std::vector<std::pair<int, int>> dims;
        do {
            levelStart.push_back(int(nodes_.size()));
            dims.emplace_back(lw, lh);
            nodes_.resize(nodes_.size() + size_t(lw) * lh);
            if (lw == 1 && lh == 1) break;
            lw = (lw + 1) / 2;
            lh = (lh + 1) / 2;
        } while (true);
        for (size_t l = 0; l + 1 < dims.size(); ++l) {
            int w0 = dims[l].first, h0 = dims[l].second, w1 = dims[l + 1].first;
            for (int y = 0; y < h0; ++y)
                for (int x = 0; x < w0; ++x)
                    nodes_[size_t(levelStart[l] + y * w0 + x)].parent = levelStart[l + 1] + (y / 2) * w1 + x / 2;
        }
    }
    // Answers whether the leaf's value is below the threshold, reading bits as needed.
    bool Decode(HeaderBits &bits, int leaf, int32_t threshold) {
        int path[40];
        int n = 0;
        for (int i = leaf; i >= 0 && n < 40; i = nodes_[size_t(i)].parent) path[n++] = i;
        int32_t low = 0;
        while (n--) {
            Node &nd = nodes_[size_t(path[n])];
            if (low > nd.low) nd.low = low;
            else low = nd.low;
            while (low < threshold && low < nd.value) {
                if (bits.Bit()) nd.value = low;
                else ++low;
            }
            nd.low = low;
        }
        return nodes_[size_t(leaf)].value < threshold;
    }
    int32_t Value(int leaf) const { return nodes_[size_t(leaf)].value; }

private:
    struct Node {
        int32_t value = INT32_MAX, low = 0;
        int parent = -1;
    };
    std::vector<Node> nodes_;
    int leaves_ = 0;
};

// Where a code-block's bytes lie in the tile's body: one range per packet that brought
// some (most blocks have one; later layers add more).
struct ByteRange {
    size_t start = 0, length = 0;
};

struct CodeBlock {
    Rect rect;
    ByteRange first;
    std::vector<ByteRange> more;
    std::vector<CodewordSegment> segs;
    int32_t passes = 0, zbp = 0, lblock = 3;
    bool included = false;
};

struct PrecinctBand {
    BlockGrid grid;
    std::vector<CodeBlock> blocks;
    TagTreeDecoder incl, zbp;
};

struct Precinct {
    std::vector<PrecinctBand> bands;
    int32_t nextLayer = 0;
};

struct Band {
    int kind = 0;
    Rect rect;
    int offX = 0, offY = 0;
    int mb = 0;
    double step = 1.0f;
};

struct Resolution {
    Rect rect;
    int ppx = 15, ppy = 15;
    PrecinctGrid grid;
    std::vector<Band> bands;
    std::vector<Precinct> precincts;
};

struct TileComp {
    Rect rect;
    std::vector<Resolution> res;
};

struct Slot {
    int32_t c, r, p;
    int64_t ky, kx;
    int32_t py, px;
};

int SegmentMax(uint8_t style, int passesSoFar) {
    if (style & kStyleTermAll) return 1;
    if (style & kStyleBypass) {
        if (passesSoFar < 10) return 10 - passesSoFar;
        return ((passesSoFar - 10) % 3 == 0) ? 2 : 1;
    }
    return 1 << 20;
}

class TileDecoder {
public:
    TileDecoder(const TileData &td, uint32_t index, bool strict) : td_(td), p_(td.params), strict_(strict) {
        tile_ = p_.siz.TileRect(index);
    }
    DecodedTile Run(uint32_t index);

private:
    void Build();
    void ReadPackets();
    void ReadPacket(int c, int r, int p, int layer);
    void Reconstruct(DecodedTile &out);

    const TileData &td_;
    const CodingParams &p_;
    bool strict_;
    Rect tile_;
    std::vector<TileComp> comps_;
    size_t bodyPos_ = 0, hdrPos_ = 0;
    std::vector<std::pair<CodeBlock *, uint32_t>> pending_;
};

void TileDecoder::Build() {
    int64_t blocks = 0;
    comps_.resize(p_.comps.size());
    for (size_t c = 0; c < p_.comps.size(); ++c) {
        const ComponentParams &cp = p_.comps[c];
        TileComp &tc = comps_[c];
        tc.rect = TileComponentRect(tile_, cp.xr, cp.yr);
        if (int64_t(tc.rect.Width()) * tc.rect.Height() > g_maxTileSamples)
            NotSupportedError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
        int nl = cp.style.levels;
        int xcb = FloorLog2(uint64_t(cp.style.cbw)), ycb = FloorLog2(uint64_t(cp.style.cbh));
        tc.res.resize(size_t(nl + 1));
        for (int r = 0; r <= nl; ++r) {
            Resolution &rs = tc.res[size_t(r)];
            rs.rect = ResolutionRect(tc.rect, nl, r);
            if (!cp.style.precincts.empty() && size_t(r) < cp.style.precincts.size()) {
                rs.ppx = cp.style.precincts[size_t(r)].first;
                rs.ppy = cp.style.precincts[size_t(r)].second;
            }
            rs.grid = PrecinctGridOf(rs.rect, rs.ppx, rs.ppy);
            Rect lower = r > 0 ? ResolutionRect(tc.rect, nl, r - 1) : Rect{};
            int kinds[3] = {1, 2, 3};
            int nb = r == 0 ? 1 : 3;
            for (int b = 0; b < nb; ++b) {
                Band band;
                band.kind = r == 0 ? 0 : kinds[b];
                band.rect = r == 0 ? rs.rect : BandRect(rs.rect, band.kind);
                band.offX = (band.kind & 1) ? lower.Width() : 0;
                band.offY = (band.kind & 2) ? lower.Height() : 0;
                int stepIndex = r == 0 ? 0 : 3 * (r - 1) + band.kind;
                StepSize st;
                if (cp.quant.style == 1) {
                    st = cp.quant.steps[0];
                    st.exponent = st.exponent - (r == 0 ? 0 : r - 1);
                } else {
                    if (size_t(stepIndex) >= cp.quant.steps.size()) QCDMarkerError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                    st = cp.quant.steps[size_t(stepIndex)];
                }
                band.mb = cp.quant.guardBits + st.exponent - 1 + cp.roiShift;
                int gain = band.kind == 0 ? 0 : (band.kind == 3 ? 2 : 1);
                band.step = cp.style.wavelet == 1 ? 1.0f : double(BandStepSize(st, cp.depth + gain));
                rs.bands.push_back(band);
            }
            int64_t count = int64_t(rs.grid.i1 - rs.grid.i0) * (rs.grid.j1 - rs.grid.j0);
            if (count > kMaxTileBlocks) NotSupportedError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
            rs.precincts.resize(size_t(count));
            int bx = r == 0 ? rs.ppx : rs.ppx - 1, by = r == 0 ? rs.ppy : rs.ppy - 1;
            int cbx = std::min(xcb, bx), cby = std::min(ycb, by);
            for (int j = rs.grid.j0; j < rs.grid.j1; ++j)
                for (int i = rs.grid.i0; i < rs.grid.i1; ++i) {
                    Precinct &pr = rs.precincts[size_t((j - rs.grid.j0) * (rs.grid.i1 - rs.grid.i0) + (i - rs.grid.i0))];
                    pr.bands.resize(rs.bands.size());
                    for (size_t b = 0; b < rs.bands.size(); ++b) {
                        Rect pb = PrecinctRect(rs.bands[b].rect, i, j, bx, by);
                        PrecinctBand &pbd = pr.bands[b];
                        if (pb.Empty()) continue;
                        pbd.grid = BlockGridOf(pb, cbx, cby);
                        int64_t n = int64_t(pbd.grid.Columns()) * pbd.grid.Rows();
                        blocks += n;
                        if (blocks > kMaxTileBlocks) NotSupportedError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                        pbd.blocks.resize(size_t(n));
                        for (int rr = 0; rr < pbd.grid.Rows(); ++rr)
                            for (int cc = 0; cc < pbd.grid.Columns(); ++cc)
                                pbd.blocks[size_t(rr * pbd.grid.Columns() + cc)].rect =
                                    BlockRect(pb, pbd.grid.c0 + cc, pbd.grid.r0 + rr, cbx, cby);
                        pbd.incl.Init(pbd.grid.Columns(), pbd.grid.Rows());
                        pbd.zbp.Init(pbd.grid.Columns(), pbd.grid.Rows());
                    }
                }
        }
    }
}

void TileDecoder::ReadPacket(int c, int r, int p, int layer) {
    Precinct &pr = comps_[size_t(c)].res[size_t(r)].precincts[size_t(p)];
    const ComponentParams &cp = p_.comps[size_t(c)];
    const ZeroedArray<uint8_t> &body = td_.body;
    if (p_.global.sop && bodyPos_ + 6 <= body.size() && body[bodyPos_] == 0xFF && body[bodyPos_ + 1] == kSOP)
        bodyPos_ += 6;
    const uint8_t *hsrc = td_.packed ? td_.headers.data() : body.data();
    size_t hsize = td_.packed ? td_.headers.size() : body.size();
    size_t &hpos = td_.packed ? hdrPos_ : bodyPos_;
    HeaderBits bits(hsrc, hsize, hpos);
    pending_.clear();
    if (bits.Bit()) {
        for (auto &pb : pr.bands) {
            int cols = pb.grid.Columns();
            for (size_t k = 0; k < pb.blocks.size(); ++k) {
                CodeBlock &cb = pb.blocks[k];
                int leaf = int(k);
                bool in;
                if (!cb.included) in = pb.incl.Decode(bits, leaf, layer + 1);
                else in = bits.Bit();
                (void)cols;
                if (!in) continue;
                if (!cb.included) {
                    int32_t t = 1;
                    while (!pb.zbp.Decode(bits, leaf, t)) {
                        if (++t > 64) BlockDecError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                    }
                    cb.zbp = pb.zbp.Value(leaf);
                    cb.included = true;
                }
                int n;
                if (!bits.Bit()) n = 1;
                else if (!bits.Bit()) n = 2;
                else {
                    uint32_t v = bits.Bits(2);
                    if (v < 3) n = 3 + int(v);
                    else {
                        v = bits.Bits(5);
                        n = v < 31 ? 6 + int(v) : 37 + int(bits.Bits(7));
                    }
                }
                while (bits.Bit()) {
                    if (++cb.lblock > 32) BlockDecError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                }
                uint32_t total = 0;
                while (n > 0) {
                    if (cb.segs.empty() || cb.segs.back().passes >= cb.segs.back().maxPasses) {
                        CodewordSegment s;
                        s.maxPasses = SegmentMax(cp.style.blockStyle, cb.passes);
                        cb.segs.push_back(s);
                    }
                    CodewordSegment &s = cb.segs.back();
                    int take = std::min(n, s.maxPasses - s.passes);
                    int nbits = cb.lblock + FloorLog2(uint64_t(take));
                    if (nbits > 32) BlockDecError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                    uint32_t len = bits.Bits(nbits);
                    s.passes += take;
                    s.bytes += len;
                    cb.passes += take;
                    total += len;
                    n -= take;
                }
                pending_.emplace_back(&cb, total);
            }
        }
    }
    bits.Align();
    hpos = bits.Pos();
    if (p_.global.eph && hpos + 2 <= hsize && hsrc[hpos] == 0xFF && hsrc[hpos + 1] == kEPH) hpos += 2;
    for (auto &[cb, len] : pending_) {
        size_t avail = body.size() > bodyPos_ ? body.size() - bodyPos_ : 0;
        size_t take = std::min<size_t>(len, avail);
        if (take) {
            if (cb->first.length == 0) cb->first = ByteRange{bodyPos_, take};
            else cb->more.push_back(ByteRange{bodyPos_, take});
        }
        bodyPos_ += take;
        if (take < len) {
            // The body is cut short: the segments keep only the bytes that arrived.
            uint32_t missing = uint32_t(len - take);
            for (auto it = cb->segs.rbegin(); it != cb->segs.rend() && missing; ++it) {
                uint32_t d = std::min(missing, it->bytes);
                it->bytes -= d;
                missing -= d;
            }
            EndOfFileError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
        }
    }
}

void TileDecoder::ReadPackets() {
    std::vector<ProgressionChange> vols = p_.pocs;
    if (vols.empty()) {
        ProgressionChange all;
        all.rs = 0;
        all.cs = 0;
        all.lye = p_.global.layers;
        all.re = kMaxLevels + 1;
        all.ce = int32_t(p_.comps.size());
        all.order = p_.global.progression;
        vols.push_back(all);
    }
    for (const auto &v : vols) {
        std::vector<Slot> slots;
        int ce = std::min<int>(v.ce, int(p_.comps.size()));
        int lye = std::min<int>(v.lye, p_.global.layers);
        for (int c = v.cs; c < ce; ++c) {
            const ComponentParams &cp = p_.comps[size_t(c)];
            int nl = cp.style.levels;
            int re = std::min(v.re, nl + 1);
            for (int r = v.rs; r < re; ++r) {
                const Resolution &rs = comps_[size_t(c)].res[size_t(r)];
                int gw = rs.grid.i1 - rs.grid.i0;
                for (int j = rs.grid.j0; j < rs.grid.j1; ++j)
                    for (int i = rs.grid.i0; i < rs.grid.i1; ++i) {
                        Slot s;
                        s.c = c;
                        s.r = r;
                        s.p = (j - rs.grid.j0) * gw + (i - rs.grid.i0);
                        s.py = j;
                        s.px = i;
                        int sx = rs.ppx + nl - r, sy = rs.ppy + nl - r;
                        // A precinct whose position on the reference grid overflows is refused.
                        if (i < 0 || j < 0 || int64_t(i) > (INT64_MAX >> sx) / cp.xr ||
                            int64_t(j) > (INT64_MAX >> sy) / cp.yr)
                            NotSupportedError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                        s.kx = std::max<int64_t>(tile_.x0, (int64_t(i) << sx) * cp.xr);
                        s.ky = std::max<int64_t>(tile_.y0, (int64_t(j) << sy) * cp.yr);
                        slots.push_back(s);
                    }
            }
        }
        auto key = [&](const Slot &s) {
            switch (v.order) {
            case 1:
            case 0: return std::make_tuple(int64_t(s.r), int64_t(s.c), int64_t(s.py), int64_t(s.px), int64_t(0));
            case 2: return std::make_tuple(int64_t(s.r), s.ky, s.kx, int64_t(s.c), int64_t(0));
            case 3: return std::make_tuple(s.ky, s.kx, int64_t(s.c), int64_t(s.r), int64_t(0));
            default: return std::make_tuple(int64_t(s.c), s.ky, s.kx, int64_t(s.r), int64_t(0));
            }
        };
        std::stable_sort(slots.begin(), slots.end(), [&](const Slot &a, const Slot &b) { return key(a) < key(b); });
        auto visit = [&](const Slot &s, int l) {
            Precinct &pr = comps_[size_t(s.c)].res[size_t(s.r)].precincts[size_t(s.p)];
            if (l != pr.nextLayer) return;
            ReadPacket(s.c, s.r, s.p, l);
            ++pr.nextLayer;
        };
        if (v.order == 0) {
            for (int l = 0; l < lye; ++l)
                for (const auto &s : slots) visit(s, l);
        } else if (v.order == 1) {
            size_t a = 0;
            while (a < slots.size()) {
                size_t b = a;
                while (b < slots.size() && slots[b].r == slots[a].r) ++b;
                for (int l = 0; l < lye; ++l)
                    for (size_t k = a; k < b; ++k) visit(slots[k], l);
                a = b;
            }
        } else {
            for (const auto &s : slots)
                for (int l = 0; l < lye; ++l) visit(s, l);
        }
    }
}

void TileDecoder::Reconstruct(DecodedTile &out) {
    out.comps.resize(comps_.size());
    std::vector<int32_t> buf;
    std::vector<uint8_t> gathered;
    for (size_t c = 0; c < comps_.size(); ++c) {
        const ComponentParams &cp = p_.comps[c];
        TileComp &tc = comps_[c];
        TileComponent &oc = out.comps[c];
        oc.rect = tc.rect;
        oc.reversible = cp.style.wavelet == 1;
        size_t w = size_t(tc.rect.Width()), h = size_t(tc.rect.Height());
        // Fresh blocks are zero: what a damaged stream leaves undecoded stays zero.
        if (oc.reversible) oc.ints.Assign(w * h);
        else oc.floats.Assign(w * h);
        int32_t roi = cp.roiShift;
        for (auto &rs : tc.res)
            for (auto &pr : rs.precincts)
                for (size_t b = 0; b < pr.bands.size(); ++b) {
                    const Band &band = rs.bands[b];
                    for (auto &cb : pr.bands[b].blocks) {
                        if (cb.segs.empty() || cb.rect.Empty()) continue;
                        int bw = cb.rect.Width(), bh = cb.rect.Height();
                        buf.resize(size_t(bw) * bh);
                        // The block's bytes in one piece: in place in the body, or gathered.
                        const uint8_t *data = td_.body.data() + cb.first.start;
                        size_t dataLen = cb.first.length;
                        if (!cb.more.empty()) {
                            gathered.assign(data, data + dataLen);
                            for (const ByteRange &r : cb.more)
                                gathered.insert(gathered.end(), td_.body.data() + r.start,
                                                td_.body.data() + r.start + r.length);
                            data = gathered.data();
                            dataLen = gathered.size();
                        }
                        try {
                            DecodeCodeBlock(data, dataLen, cb.segs, bw, bh, band.kind, band.mb, cb.zbp,
                                            cp.style.blockStyle, buf.data(), bw);
                        } catch (const BlockDecError &) {
                            if (strict_) throw;
                            continue;
                        }
                        if (roi > 0 && roi < 31) {
                            int32_t thresh = int32_t(1) << roi;
                            for (auto &v : buf) {
                                int32_t m = v < 0 ? -v : v;
                                if (m >= thresh) v = v < 0 ? -(m >> roi) : (m >> roi);
                            }
                        }
                        size_t x0 = size_t(band.offX + cb.rect.x0 - band.rect.x0);
                        size_t y0 = size_t(band.offY + cb.rect.y0 - band.rect.y0);
                        for (int y = 0; y < bh; ++y) {
                            const int32_t *s = buf.data() + size_t(y) * bw;
                            if (oc.reversible) {
                                int32_t *d = oc.ints.data() + (y0 + y) * w + x0;
                                for (int x = 0; x < bw; ++x) d[x] = s[x] / 2;
                            } else {
                                double *d = oc.floats.data() + (y0 + y) * w + x0;
                                double f = band.step * 0.5;
                                for (int x = 0; x < bw; ++x) d[x] = double(s[x]) * f;
                            }
                        }
                    }
                }
        for (size_t r = 1; r < tc.res.size(); ++r) {
            if (oc.reversible) InverseDwt53Level(oc.ints.data(), ptrdiff_t(w), tc.res[r].rect);
            else InverseDwt97Level(oc.floats.data(), ptrdiff_t(w), tc.res[r].rect);
        }
    }
}

DecodedTile TileDecoder::Run(uint32_t index) {
    DecodedTile out;
    out.index = int32_t(index);
    out.rect = tile_;
    out.mct = p_.global.mct != 0;
    Build();
    try {
        ReadPackets();
    } catch (const FormatError &) {
        if (strict_) throw;
    } catch (const InStreamError &) {
        if (strict_) throw;
    }
    Reconstruct(out);
    return out;
}

} // namespace

void SetTileSampleLimit(int64_t samples) { g_maxTileSamples = samples; }

DecodedTile DecodeTile(const TileData &td, uint32_t tileIndex, bool strict) {
    TileDecoder d(td, tileIndex, strict);
    return d.Run(tileIndex);
}

} // namespace ZelkoJ2
