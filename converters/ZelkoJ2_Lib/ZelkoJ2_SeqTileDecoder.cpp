// Decoding of one tile: its resolutions, bands, precincts and code-blocks, the packets in
// progression order (with progression changes), the code-blocks, dequantisation and the
// inverse wavelet transform of each component.
#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ZelkoJ2 {

namespace {

// Upper bound of the samples that the reconstruction of one tile-component holds at once
// (a few rows and a row of code-blocks of its width, whatever its height), and of
// the code-blocks of a tile, so that a hostile header cannot ask for unbounded memory.
int64_t g_maxTileSamples = int64_t(1) << 28;
// The rows a request of a level holds beyond its own (the inverse transform's margins).
constexpr int kHeldRows = 16;
constexpr int64_t kMaxTileBlocks = int64_t(1) << 22;
// Upper bound of the cells of a tile-component's graph (its nodes are held while the tile
// is read): a tile whose levels need more is not supported.
constexpr int64_t kMaxComponentCells = int64_t(1) << 18;

// Packet-header bits with bit stuffing, over a tile body (or its packed headers).
class HeaderBits {
public:
    HeaderBits(TileBytes &src, size_t pos) : src_(src), n_(src.size()), pos_(pos) {}
    uint32_t Bit() {
        if (left_ == 0) {
            if (pos_ >= n_) EndOfFileError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
            bool ff = byte_ == 0xFF;
            byte_ = Next();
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
    uint8_t Next() {
        if (cur_ == end_) {
            size_t avail;
            cur_ = src_.At(pos_, avail);
            end_ = cur_ + avail;
        }
        ++pos_;
        return *cur_++;
    }
    TileBytes &src_;
    size_t n_, pos_;
    const uint8_t *cur_ = nullptr, *end_ = nullptr;
    uint32_t byte_ = 0;
    int left_ = 0;
};

// Whether the two bytes at pos are 0xFF and `marker`.
bool MarkerAt(TileBytes &b, size_t pos, uint8_t marker) {
    if (pos + 2 > b.size()) return false;
    uint8_t two[2];
    b.Copy(pos, 2, two);
    return two[0] == 0xFF && two[1] == marker;
}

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

// A code-block's byte ranges and codeword segments when it has more than one of either
// (several quality layers, or a style that ends segments within the block).
struct BlockMore {
    std::vector<ByteRange> bytes;
    std::vector<CodewordSegment> segs;
};

// The code-blocks of one precinct's part of a band, a field an array: what the packet
// headers told of each block and what its decode needs, 18 bytes a block (a tile has
// hundreds of thousands of them, all held from the packets' reading until the rows of
// their band are made). A block has one codeword segment of `length` bytes at `start`
// unless `more` names a BlockMore of its own.
struct PrecinctBand {
    Rect area;              // the precinct's part of the band
    BlockGrid grid;
    int8_t cbx = 0, cby = 0; // code-block size exponents
    std::vector<uint64_t> start;  // the first byte range, in the tile body
    std::vector<uint32_t> length;
    std::vector<uint32_t> passes; // coding passes so far
    std::vector<uint8_t> zbp;     // zero bit-planes
    std::vector<uint8_t> lblock;  // Lblock, 0 until the block is first included
    std::vector<uint32_t> more;   // empty, or a block's BlockMore index + 1 (0: none)
    std::vector<BlockMore> extra;
    TagTreeDecoder incl, zbpTree;

    size_t Count() const { return passes.size(); }
    Rect BlockAt(int col, int row) const { return BlockRect(area, grid.c0 + col, grid.r0 + row, cbx, cby); }
    BlockMore *More(size_t k) { return more.empty() || more[k] == 0 ? nullptr : &extra[more[k] - 1]; }
    const BlockMore *More(size_t k) const { return more.empty() || more[k] == 0 ? nullptr : &extra[more[k] - 1]; }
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

// One tile: its structure and packets, and afterwards (held by the rows of its
// components) its body, from which the code-blocks are decoded as their rows are asked for.
class TileDecoder : public Counted {
public:
    TileDecoder(TileData &td, uint32_t index, bool strict)
        : td_(&td), body_(std::move(td.body)), p_(td.params), strict_(strict) {
        tile_ = p_.siz.TileRect(index);
        if (td.packed) headers_.View(td.headers.data(), td.headers.size());
    }
    DecodedTile Run(uint32_t index, const DecodeWindow &win);

    // Decodes one code-block into `buf` (width x height values): false when it has no data
    // or its data are damaged (not strict).
    bool DecodeBlock(const PrecinctBand &pb, size_t k, const Rect &rect, int kind, int mb, const ComponentParams &cp,
                     std::vector<int32_t> &buf);
    const CodingParams &Params() const { return p_; }
    std::vector<TileComp> &Comps() { return comps_; }

private:
    void Build();
    void ReadPackets();
    void ReadPacket(int c, int r, int p, int layer);

    TileData *td_;  // during Run only (packed headers)
    TileBytes body_;
    TileBytes headers_;  // the packed headers, seen in td_ during Run
    CodingParams p_;
    bool strict_;
    Rect tile_;
    std::vector<TileComp> comps_;
    size_t bodyPos_ = 0, hdrPos_ = 0;
    struct Pending {
        PrecinctBand *pb;
        size_t block;
        uint32_t length;
    };
    std::vector<Pending> pending_;
    std::vector<uint8_t> gathered_;
    std::vector<CodewordSegment> segs_;
};

void TileDecoder::Build() {
    int64_t blocks = 0;
    comps_.resize(p_.comps.size());
    for (size_t c = 0; c < p_.comps.size(); ++c) {
        const ComponentParams &cp = p_.comps[c];
        TileComp &tc = comps_[c];
        tc.rect = TileComponentRect(tile_, cp.xr, cp.yr);
        // Rows held: the rows of a request of each level (the levels together about
        // twice as wide as the widest), and rows of code-blocks of each band (the bands of
        // a level together as wide as the level).
        const int64_t heldRows = 2 * int64_t(kHeldRows) + 2 * int64_t(cp.style.cbh);
        if (tc.rect.Height() > 0 && int64_t(tc.rect.Width()) * std::min<int64_t>(heldRows, tc.rect.Height()) > g_maxTileSamples)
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
                        pbd.area = pb;
                        pbd.cbx = int8_t(cbx);
                        pbd.cby = int8_t(cby);
                        pbd.start.assign(size_t(n), 0);
                        pbd.length.assign(size_t(n), 0);
                        pbd.passes.assign(size_t(n), 0);
                        pbd.zbp.assign(size_t(n), 0);
                        pbd.lblock.assign(size_t(n), 0);
                        pbd.incl.Init(pbd.grid.Columns(), pbd.grid.Rows());
                        pbd.zbpTree.Init(pbd.grid.Columns(), pbd.grid.Rows());
                    }
                }
        }
    }
}

void TileDecoder::ReadPacket(int c, int r, int p, int layer) {
    Precinct &pr = comps_[size_t(c)].res[size_t(r)].precincts[size_t(p)];
    const ComponentParams &cp = p_.comps[size_t(c)];
    TileBytes &body = body_;
    if (p_.global.sop && bodyPos_ + 6 <= body.size() && MarkerAt(body, bodyPos_, kSOP)) bodyPos_ += 6;
    TileBytes &hsrc = td_->packed ? headers_ : body;
    size_t &hpos = td_->packed ? hdrPos_ : bodyPos_;
    HeaderBits bits(hsrc, hpos);
    pending_.clear();
    if (bits.Bit()) {
        for (auto &pb : pr.bands) {
            for (size_t k = 0; k < pb.Count(); ++k) {
                const int leaf = int(k);
                const bool included = pb.lblock[k] != 0;
                bool in;
                if (!included) in = pb.incl.Decode(bits, leaf, layer + 1);
                else in = bits.Bit();
                if (!in) continue;
                if (!included) {
                    int32_t t = 1;
                    while (!pb.zbpTree.Decode(bits, leaf, t)) {
                        if (++t > 64) BlockDecError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                    }
                    pb.zbp[k] = uint8_t(pb.zbpTree.Value(leaf));
                    pb.lblock[k] = 3;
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
                int lblock = pb.lblock[k];
                while (bits.Bit()) {
                    if (++lblock > 32) BlockDecError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                }
                pb.lblock[k] = uint8_t(lblock);
                // The block's segments as a list while the lengths are read; a block with
                // one segment and one byte range keeps them in its fields, whose length
                // stands for the segment's bytes.
                BlockMore *more = pb.More(k);
                segs_.clear();
                if (more) segs_ = more->segs;
                else if (pb.passes[k] > 0)
                    segs_.push_back(CodewordSegment{pb.length[k], int32_t(pb.passes[k]),
                                                    SegmentMax(cp.style.blockStyle, 0)});
                uint32_t passes = pb.passes[k];
                uint32_t total = 0;
                // What was read is kept when the header ends early, as the block stood.
                auto keep = [&] {
                    pb.passes[k] = passes;
                    if (!more && (segs_.size() > 1 || (pb.length[k] > 0 && total > 0))) {
                        if (pb.more.empty()) pb.more.assign(pb.Count(), 0);
                        pb.extra.emplace_back();
                        pb.more[k] = uint32_t(pb.extra.size());
                        more = &pb.extra.back();
                        if (pb.length[k] > 0) more->bytes.push_back(ByteRange{size_t(pb.start[k]), pb.length[k]});
                    }
                    if (more) more->segs = segs_;
                };
                try {
                    while (n > 0) {
                        if (segs_.empty() || segs_.back().passes >= segs_.back().maxPasses) {
                            CodewordSegment s;
                            s.maxPasses = SegmentMax(cp.style.blockStyle, int(passes));
                            segs_.push_back(s);
                        }
                        CodewordSegment &s = segs_.back();
                        int take = std::min(n, s.maxPasses - s.passes);
                        int nbits = lblock + FloorLog2(uint64_t(take));
                        if (nbits > 32) BlockDecError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
                        uint32_t len = bits.Bits(nbits);
                        s.passes += take;
                        s.bytes += len;
                        passes += uint32_t(take);
                        total += len;
                        n -= take;
                    }
                } catch (...) {
                    keep();
                    throw;
                }
                keep();
                pending_.push_back(Pending{&pb, k, total});
            }
        }
    }
    bits.Align();
    hpos = bits.Pos();
    if (p_.global.eph && MarkerAt(hsrc, hpos, kEPH)) hpos += 2;
    for (const Pending &pd : pending_) {
        const uint32_t len = pd.length;
        PrecinctBand &pb = *pd.pb;
        BlockMore *more = pb.More(pd.block);
        size_t avail = body.size() > bodyPos_ ? body.size() - bodyPos_ : 0;
        size_t take = std::min<size_t>(len, avail);
        if (take) {
            if (more) {
                more->bytes.push_back(ByteRange{bodyPos_, take});
            } else {
                pb.start[pd.block] = bodyPos_;
                pb.length[pd.block] = uint32_t(take);
            }
        }
        bodyPos_ += take;
        if (take < len) {
            // The body is cut short: the segments keep only the bytes that arrived (a
            // block of one segment and range has its length from the range).
            uint32_t missing = uint32_t(len - take);
            if (more)
                for (size_t k = more->segs.size(); k-- > 0 && missing;) {
                    CodewordSegment &sg = more->segs[k];
                    uint32_t d = std::min(missing, sg.bytes);
                    sg.bytes -= d;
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

bool TileDecoder::DecodeBlock(const PrecinctBand &pb, size_t k, const Rect &rect, int kind, int mb,
                              const ComponentParams &cp, std::vector<int32_t> &buf) {
    const BlockMore *more = pb.More(k);
    if ((more ? more->segs.empty() : pb.passes[k] == 0) || rect.Empty()) return false;
    int bw = rect.Width(), bh = rect.Height();
    buf.resize(size_t(bw) * bh);
    // The block's bytes gathered in one piece.
    const ByteRange one{size_t(pb.start[k]), pb.length[k]};
    const ByteRange *ranges = more ? more->bytes.data() : &one;
    const size_t nranges = more ? more->bytes.size() : (one.length > 0 ? 1 : 0);
    size_t dataLen = 0;
    for (size_t i = 0; i < nranges; ++i) dataLen += ranges[i].length;
    gathered_.resize(std::max<size_t>(dataLen, 1));
    size_t at = 0;
    for (size_t i = 0; i < nranges; ++i) {
        body_.Copy(ranges[i].start, ranges[i].length, gathered_.data() + at);
        at += ranges[i].length;
    }
    if (more) segs_ = more->segs;
    else segs_.assign(1, CodewordSegment{pb.length[k], int32_t(pb.passes[k]), SegmentMax(cp.style.blockStyle, 0)});
    const uint8_t *data = gathered_.data();
    try {
        DecodeCodeBlock(data, dataLen, segs_, bw, bh, kind, mb, pb.zbp[k], cp.style.blockStyle, buf.data(), bw);
    } catch (const BlockDecError &) {
        if (strict_) throw;
        return false;
    }
    int32_t roi = cp.roiShift;
    if (roi > 0 && roi < 31) {
        int32_t thresh = int32_t(1) << roi;
        for (auto &v : buf) {
            int32_t m = v < 0 ? -v : v;
            if (m >= thresh) v = v < 0 ? -(m >> roi) : (m >> roi);
        }
    }
    return true;
}

// ---- band nodes and the component graphs ----------------------------------------------

// A band holds its code-blocks' values as ints: halved on the reversible path (the
// transform's values), as decoded on the irreversible one, whose wavelet cells multiply
// them by half the step. They are held in 16 bits where the band's magnitude bits allow
// (a block's values, with their fraction bit, stay below 2^(Mb + 1)).
constexpr int kMaxShortMb = 14;
template <class S>
inline void StoreCoefficients(S *d, const int32_t *s, int n, bool halve) {
    if (halve)
        for (int x = 0; x < n; ++x) d[x] = S(s[x] / 2);
    else if constexpr (std::is_same_v<S, int32_t>)
        std::memcpy(d, s, size_t(n) * sizeof(int32_t));
    else
        for (int x = 0; x < n; ++x) d[x] = S(s[x]);
}

// The interface of a band node that the graph's owner uses.
class BandLeaf : public RegionNode {
public:
    // Rows of the band above y are asked for no more.
    virtual void KeepFrom(int32_t y) = 0;
    // The packets are read: the band's data are there, and nothing more comes.
    virtual void Finish() = 0;
};

// One band of a tile-component: a leaf of the graph that decodes the code-blocks a
// request reaches, when it first reaches them, and keeps the rows of blocks decoded until
// the requests have passed below them.
template <class S>
class BandNode final : public BandLeaf {
public:
    BandNode(TileDecoder &td, size_t comp, size_t res, size_t band, bool halve)
        : td_(td), cp_(td.Params().comps[comp]), band_(td.Comps()[comp].res[res].bands[band]), halve_(halve) {
        // One piece per row of blocks of each precinct, ordered by place (top down, then
        // left to right) and gathered into the band's rows of blocks.
        std::vector<std::pair<Region, Piece>> all;
        int64_t covered = 0;
        for (auto &pr : td.Comps()[comp].res[res].precincts) {
            if (band >= pr.bands.size()) continue;
            const PrecinctBand &pb = pr.bands[band];
            covered += int64_t(pb.area.Width()) * pb.area.Height();
            for (int32_t rr = 0; rr < pb.grid.Rows(); ++rr)
                if (pb.grid.Columns() > 0) all.emplace_back(pb.BlockAt(0, rr), Piece{&pb, rr, 0, pb.grid.Columns(), 0});
        }
        std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
            return a.first.y0 != b.first.y0 ? a.first.y0 < b.first.y0 : a.first.x0 < b.first.x0;
        });
        for (auto &[r, piece] : all) {
            if (rows_.empty() || rows_.back().y0 != r.y0) rows_.push_back(BlockRow{r.y0, r.y1, 0, {}});
            BlockRow &row = rows_.back();
            row.y1 = std::max(row.y1, r.y1);
            piece.first = row.blocks;
            row.blocks += piece.c1 - piece.c0;
            row.pieces.push_back(piece);
        }
        gaps_ = covered != int64_t(band_.rect.Width()) * band_.rect.Height();
    }
    Region Rect() const override { return band_.rect; }
    bool IsComplete() const override { return finished_; }
    int MagnitudeBits() const override { return band_.mb; }
    bool IsInteger() const override { return true; }
    void GetIntRegion(const Region &region, SampleArray<int32_t> out, int32_t ox, int32_t oy) override {
        Copy(region, out, ox, oy);
    }
    void GetDoubleRegion(const Region &region, SampleArray<double> out, int32_t ox, int32_t oy) override {
        Copy(region, out, ox, oy);
    }
    void KeepFrom(int32_t y) override {
        for (size_t k = 0; k < cache_.size();) {
            const BlockRow &row = rows_[cache_[k].row];
            if (row.y1 <= y) {
                cache_[k] = std::move(cache_.back());
                cache_.pop_back();
                continue;
            }
            // A row of blocks still read in part keeps only the rows still read.
            if (row.y0 < y)
                for (const Piece &pc : row.pieces)
                    for (int32_t cc = pc.c0; cc < pc.c1; ++cc) {
                        Block &b = cache_[k].blocks[size_t(pc.first + cc - pc.c0)];
                        const Region rect = pc.pb->BlockAt(cc, pc.row);
                        const int32_t from = y - rect.y0;
                        if (!b.values || from <= b.top || from >= rect.Height()) continue;
                        const size_t w = size_t(rect.Width()), n = w * size_t(rect.Height() - from);
                        std::unique_ptr<S[]> kept(new S[n]);
                        std::copy_n(b.values.get() + size_t(from - b.top) * w, n, kept.get());
                        b.values = std::move(kept);
                        b.top = from;
                    }
            ++k;
        }
    }
    void Finish() override {
        if (finished_) return;
        finished_ = true;
        AnnounceComplete();
    }

private:
    // Blocks [c0, c1) of row `row` of a precinct-band's blocks; `first` is the index of
    // block c0 among its row of the band's blocks.
    struct Piece {
        const PrecinctBand *pb;
        int32_t row, c0, c1, first;
    };
    struct BlockRow {
        int32_t y0, y1, blocks;
        std::vector<Piece> pieces;
    };
    // A decoded block: its values from its row `top` on, or none when it has no data
    // (zeros).
    struct Block {
        std::unique_ptr<S[]> values;
        int32_t top = 0;
        bool decoded = false;
    };
    struct Cached {
        size_t row;
        std::vector<Block> blocks;
    };
    Cached &RowOf(size_t row) {
        for (Cached &c : cache_)
            if (c.row == row) return c;
        cache_.push_back(Cached{row, std::vector<Block>(size_t(rows_[row].blocks))});
        return cache_.back();
    }
    const Block &Decoded(Block &b, const Piece &pc, int32_t cc) {
        if (b.decoded) return b;
        b.decoded = true;
        const Region rect = pc.pb->BlockAt(cc, pc.row);
        const size_t k = size_t(pc.row) * size_t(pc.pb->grid.Columns()) + size_t(cc);
        if (!td_.DecodeBlock(*pc.pb, k, rect, band_.kind, band_.mb, cp_, buf_)) return b;
        const int bw = rect.Width(), bh = rect.Height();
        b.values.reset(new S[size_t(bw) * size_t(bh)]);
        for (int y = 0; y < bh; ++y)
            StoreCoefficients(b.values.get() + size_t(y) * size_t(bw), buf_.data() + size_t(y) * size_t(bw), bw, halve_);
        return b;
    }
    template <class T>
    void Copy(const Region &region, SampleArray<T> out, int32_t ox, int32_t oy) {
        const Region r = Intersect(region, band_.rect);
        if (r.Empty()) return;
        auto at = [&](int32_t x, int32_t y) { return out.first + ptrdiff_t(y - oy) * out.rowStep + ptrdiff_t(x - ox) * out.step; };
        if (gaps_)  // what no block covers reads as zero
            for (int32_t y = r.y0; y < r.y1; ++y) {
                T *d = at(r.x0, y);
                for (int32_t x = 0; x < r.Width(); ++x) d[ptrdiff_t(x) * out.step] = T(0);
            }
        auto it = std::upper_bound(rows_.begin(), rows_.end(), r.y0, [](int32_t y, const BlockRow &b) { return y < b.y1; });
        for (; it != rows_.end() && it->y0 < r.y1; ++it) {
            Cached &c = RowOf(size_t(it - rows_.begin()));
            for (const Piece &pc : it->pieces) {
                const int cbx = pc.pb->cbx;
                const int32_t c0 = std::max<int32_t>(pc.c0, int32_t(FloorDiv(r.x0, int64_t(1) << cbx)) - pc.pb->grid.c0);
                const int32_t c1 = std::min<int32_t>(pc.c1, int32_t(CeilDiv(r.x1, int64_t(1) << cbx)) - pc.pb->grid.c0);
                for (int32_t cc = c0; cc < c1; ++cc) {
                    const Region rect = pc.pb->BlockAt(cc, pc.row);
                    const Region part = Intersect(rect, r);
                    if (part.Empty()) continue;
                    Block &held = c.blocks[size_t(pc.first + cc - pc.c0)];
                    if (held.values && part.y0 - rect.y0 < held.top) held = Block();  // rows let go: decoded again
                    const Block &b = Decoded(held, pc, cc);
                    const int n = part.Width();
                    for (int32_t y = part.y0; y < part.y1; ++y) {
                        T *d = at(part.x0, y);
                        if (!b.values) {
                            for (int x = 0; x < n; ++x) d[ptrdiff_t(x) * out.step] = T(0);
                            continue;
                        }
                        const S *s = b.values.get() + size_t(y - rect.y0 - b.top) * size_t(rect.Width()) + size_t(part.x0 - rect.x0);
                        if (out.step == 1)  // contiguous: converted a vector at a time
                            for (int x = 0; x < n; ++x) d[x] = T(s[x]);
                        else
                            for (int x = 0; x < n; ++x) d[ptrdiff_t(x) * out.step] = T(s[x]);
                    }
                }
            }
        }
    }

    TileDecoder &td_;
    const ComponentParams &cp_;
    const Band &band_;
    bool halve_;
    bool gaps_ = false;
    bool finished_ = false;
    std::vector<BlockRow> rows_;
    std::vector<Cached> cache_;
    std::vector<int32_t> buf_;
};

// The graph of one tile-component: its band nodes and the cells of each level up to the
// top asked for. Holds the tile, whose body the bands decode from.
class TileComponentGraph final : public ComponentGraph {
public:
    TileComponentGraph(TileDecoder &td, size_t comp, size_t top, int32_t cw, int32_t ch) : tile_(&td) {
        const ComponentParams &cp = td.Params().comps[comp];
        TileComp &tc = td.Comps()[comp];
        const bool reversible = cp.style.wavelet == 1;
        kind_ = reversible ? 1 : 3;
        int64_t cells = 0;
        for (size_t r = 0; r <= top; ++r) {
            const CellGrid g = CellGrid::Of(tc.res[r].rect, cw, ch);
            cells += int64_t(g.cols) * g.rows;
        }
        if (cells > kMaxComponentCells) NotSupportedError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
        for (size_t r = 0; r <= top; ++r) {
            const Resolution &rs = tc.res[r];
            Level lv;
            lv.rect = rs.rect;
            for (size_t k = 0; k < rs.bands.size(); ++k) {
                Ref<BandLeaf> b;
                if (rs.bands[k].mb <= kMaxShortMb) b = Ref<BandLeaf>(new BandNode<int16_t>(td, comp, r, k, reversible));
                else b = Ref<BandLeaf>(new BandNode<int32_t>(td, comp, r, k, reversible));
                bands_.push_back(b);
                lv.bands[k] = b.get();
            }
            levels_.push_back(lv);
        }
        // The lowest resolution is its LL band: as it is (reversible), or times its step
        // factor in cells of its own (irreversible).
        const Band &ll = tc.res[0].bands[0];
        CellGrid below = CellGrid::Single(Ref<RegionNode>(levels_[0].bands[0]));
        if (top == 0 && !reversible) {
            CellGrid g = CellGrid::Of(ll.rect, cw, ch);
            for (int32_t j = 0; j < g.rows; ++j)
                for (int32_t i = 0; i < g.cols; ++i) g.cells.emplace_back(new DequantizeNode(levels_[0].bands[0], ll.step * 0.5));
            below = std::move(g);
        }
        grids_.push_back(below);
        for (size_t r = 1; r <= top; ++r) {
            const std::vector<Band> &bs = tc.res[r].bands;
            const double d[4] = {r == 1 ? ll.step * 0.5 : 1.0, bs[0].step * 0.5, bs[1].step * 0.5, bs[2].step * 0.5};
            grids_.push_back(BuildLevel(levels_[r].rect, cw, ch, grids_.back(), levels_[r].bands[0], levels_[r].bands[1],
                                        levels_[r].bands[2], reversible ? nullptr : d));
        }
        this->top = grids_.back();
    }
    ~TileComponentGraph() override {
        // The cells go before the nodes they listen to, the latest first (each is the last
        // of its children's listeners).
        top = CellGrid();
        while (!grids_.empty()) {
            while (!grids_.back().cells.empty()) grids_.back().cells.pop_back();
            grids_.pop_back();
        }
        while (!bands_.empty()) bands_.pop_back();
    }
    // The packets are read: every band tells that its data are there and that it is done.
    void Announce() {
        for (auto &b : bands_) {
            b->OnRegionReady(b->Rect(), 0);
            b->Finish();
        }
    }
    void KeepFrom(int32_t y) override {
        // Row y of a level reads rows of the level below and of its bands from the first
        // row of its extent on.
        for (size_t r = levels_.size(); r-- > 0;) {
            const Level &lv = levels_[r];
            int64_t b = y;
            if (lv.rect.Height() > 1) b = std::max<int64_t>(lv.rect.y0, y - (y & 1) - kind_);
            if (r == 0) {
                lv.bands[0]->KeepFrom(int32_t(b));
                break;
            }
            lv.bands[0]->KeepFrom(int32_t(CeilDiv(b, 2)));
            lv.bands[1]->KeepFrom(int32_t(FloorDiv(b, 2)));
            lv.bands[2]->KeepFrom(int32_t(FloorDiv(b, 2)));
            y = int32_t(CeilDiv(b, 2));
        }
    }

private:
    struct Level {
        Rect rect;
        BandLeaf *bands[3] = {nullptr, nullptr, nullptr};
    };
    Ref<TileDecoder> tile_;
    int kind_ = 1;  // the extent's margin: 1 for 5/3, 3 for 9/7
    std::vector<Level> levels_;
    std::vector<Ref<BandLeaf>> bands_;
    std::vector<CellGrid> grids_;
};

DecodedTile TileDecoder::Run(uint32_t index, const DecodeWindow &win) {
    DecodedTile out;
    out.index = int32_t(index);
    out.rect = tile_;
    out.mct = p_.global.mct != 0;
    out.cellHeight = win.cellHeight;
    for (const ComponentParams &cp : p_.comps)
        if (win.reduce < 0 || win.reduce > cp.style.levels) NotSupportedError::Raise("ZelkoJ2_SeqTileDecoder", __LINE__);
    Build();
    try {
        ReadPackets();
    } catch (const FormatError &) {
        if (strict_) throw;
    } catch (const InStreamError &) {
        if (strict_) throw;
    }
    td_ = nullptr;
    headers_.Clear();
    pending_ = {};
    // The packet headers are read: their tag trees go.
    for (TileComp &tc : comps_)
        for (Resolution &rs : tc.res)
            for (Precinct &pr : rs.precincts)
                for (PrecinctBand &pb : pr.bands) {
                    pb.incl = TagTreeDecoder();
                    pb.zbpTree = TagTreeDecoder();
                }
    out.comps.resize(comps_.size());
    std::vector<Ref<TileComponentGraph>> graphs;
    for (size_t c = 0; c < comps_.size(); ++c) {
        TileComponent &oc = out.comps[c];
        const size_t top = comps_[c].res.size() - 1 - size_t(win.reduce);
        oc.rect = comps_[c].res[top].rect;
        oc.reversible = p_.comps[c].style.wavelet == 1;
        graphs.emplace_back(new TileComponentGraph(*this, c, top, win.cellWidth, win.cellHeight));
        oc.graph = graphs.back();
    }
    // The renderers, one a cell of the top level: components 0 to 2 together through the
    // inverse component transform when the tile has one (and they match), the others
    // each on its own.
    size_t first = 0;
    auto cellsOf = [&](const Rect &rect) {
        std::vector<Rect> cells;
        const CellGrid g = CellGrid::Of(rect, win.cellWidth, win.cellHeight);
        for (int32_t j = 0; j < g.rows; ++j)
            for (int32_t i = 0; i < g.cols; ++i) cells.push_back(g.CellRect(i, j));
        return cells;
    };
    if (out.mct && out.comps.size() >= 3) {
        const auto &c = out.comps;
        if (c[1].rect == c[0].rect && c[2].rect == c[0].rect && c[0].reversible == c[1].reversible &&
            c[0].reversible == c[2].reversible) {
            bool sg[3];
            int prec[3], xr[3], yr[3];
            const CellGrid *grids[3];
            for (int k = 0; k < 3; ++k) {
                const ComponentParams &cp = p_.comps[size_t(k)];
                sg[k] = cp.isSigned;
                prec[k] = cp.depth;
                xr[k] = cp.xr;
                yr[k] = cp.yr;
                grids[k] = &c[size_t(k)].graph->top;
            }
            for (const Rect &cell : cellsOf(c[0].rect)) {
                if (c[0].reversible) out.renderers.emplace_back(new SeqRCTRender(cell, sg, prec, xr, yr, grids));
                else out.renderers.emplace_back(new SeqICTRender(cell, sg, prec, xr, yr, grids));
            }
            first = 3;
        }
    }
    for (size_t c = first; c < out.comps.size(); ++c) {
        const ComponentParams &cp = p_.comps[c];
        for (const Rect &cell : cellsOf(out.comps[c].rect))
            out.renderers.emplace_back(
                new Seq1CompRender(cell, cp.isSigned, cp.depth, int(c), cp.xr, cp.yr, out.comps[c].graph->top));
    }
    for (auto &g : graphs) g->Announce();
    return out;
}

} // namespace

void SetTileSampleLimit(int64_t samples) { g_maxTileSamples = samples; }

DecodedTile DecodeTile(TileData &td, uint32_t tileIndex, bool strict, const DecodeWindow &win) {
    Ref<TileDecoder> d = MakeRef<TileDecoder>(td, tileIndex, strict);
    return d->Run(tileIndex, win);
}

} // namespace ZelkoJ2
