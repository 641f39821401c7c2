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
// A level holds about kHeldRows rows (a few more when the caller reads several at once).
constexpr int kHeldRows = 16;
constexpr int64_t kMaxTileBlocks = int64_t(1) << 22;

// An allocator of the codec's large blocks: big buffers come straight from the system on
// large pages, so that first touching them costs a fault per large page, not per page.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U> &) noexcept {}
    T *allocate(size_t n) { return static_cast<T *>(AllocateZeroed(n * sizeof(T))); }
    void deallocate(T *p, size_t n) noexcept { ReleaseZeroed(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U> &) const noexcept { return true; }
};

// The same, with a resize that leaves new elements of plain types as they come, for
// buffers whose every element is written before it is read.
template <class T>
struct UninitAllocator : LargeAllocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U> &) noexcept {}
    template <class U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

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
        // Rows held: the rows of each level (the levels together about twice as wide as
        // the widest), and a row of code-blocks of each band (the bands of a level
        // together as wide as the level).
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

// ---- reconstruction on demand --------------------------------------------------------

// Rows of a rectangle of samples (a band or a resolution), from its top.
template <class T>
class RowSource {
public:
    virtual ~RowSource() = default;
    // Only the columns [lo, hi) (from the left) will be read: what they do not need is
    // neither decoded nor computed. Asked once, before the first Want.
    virtual void SetColumns(int lo, int hi) = 0;
    virtual void Want(int lo, int hi) = 0;
    // Row i of the last Want, from column lo of SetColumns (0 without it) on.
    virtual const T *Row(int i) = 0;
};

// A band holds its code-blocks' values as ints: halved on the reversible path (the
// transform's values), as decoded on the irreversible one, where a row read becomes
// doubles times half the step then. They are held in 16 bits where the band's magnitude
// bits allow (a block's values, with their fraction bit, stay below 2^(Mb + 1)).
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

// A band's rows: its code-blocks decoded a row of blocks at a time, held as S; rows of
// blocks above the rows asked for are let go.
template <class T, class S>
class BandRows final : public RowSource<T> {
public:
    BandRows(TileDecoder &td, size_t comp, size_t res, size_t band)
        : td_(td), cp_(td.Params().comps[comp]), band_(td.Comps()[comp].res[res].bands[band]) {
        width_ = band_.rect.Width();
        // One piece per row of blocks of each precinct, ordered by place (top down, then
        // left to right) and gathered into the band's rows of blocks.
        std::vector<std::pair<Rect, Piece>> all;
        for (auto &pr : td.Comps()[comp].res[res].precincts) {
            if (band >= pr.bands.size()) continue;
            const PrecinctBand &pb = pr.bands[band];
            for (int32_t rr = 0; rr < pb.grid.Rows(); ++rr)
                if (pb.grid.Columns() > 0) all.emplace_back(pb.BlockAt(0, rr), Piece{&pb, rr, 0, pb.grid.Columns()});
        }
        std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
            return a.first.y0 != b.first.y0 ? a.first.y0 < b.first.y0 : a.first.x0 < b.first.x0;
        });
        for (const auto &[r, piece] : all) {
            if (rows_.empty() || rows_.back().y0 != r.y0) rows_.push_back(BlockRow{r.y0, r.y1, {}});
            rows_.back().y1 = std::max(rows_.back().y1, r.y1);
            rows_.back().pieces.push_back(piece);
        }
        bw_ = hi_ = std::max(width_, 0);
        zero_.assign(size_t(bw_), T());
        for (const BlockRow &r : rows_) tallest_ = std::max(tallest_, r.y1 - r.y0);
    }
    void SetColumns(int lo, int hi) override {
        // The code-blocks outside the columns go; a row of blocks left empty reads as zeros,
        // which is what those columns hold.
        const int32_t x0 = band_.rect.x0 + lo, x1 = band_.rect.x0 + hi;
        std::vector<BlockRow> kept;
        for (BlockRow &r : rows_) {
            std::vector<Piece> pieces;
            for (Piece pc : r.pieces) {
                while (pc.c0 < pc.c1 && pc.pb->BlockAt(pc.c0, pc.row).x1 <= x0) ++pc.c0;
                while (pc.c1 > pc.c0 && pc.pb->BlockAt(pc.c1 - 1, pc.row).x0 >= x1) --pc.c1;
                if (pc.c0 < pc.c1) pieces.push_back(pc);
            }
            if (!pieces.empty()) kept.push_back(BlockRow{r.y0, r.y1, std::move(pieces)});
        }
        rows_ = std::move(kept);
        // The buffers cover the columns asked and the whole of the blocks kept.
        lo_ = lo;
        hi_ = std::max(lo, hi);
        int32_t b0 = lo_, b1 = hi_;
        for (const BlockRow &r : rows_)
            for (const Piece &pc : r.pieces) {
                b0 = std::min(b0, pc.pb->BlockAt(pc.c0, pc.row).x0 - band_.rect.x0);
                b1 = std::max(b1, pc.pb->BlockAt(pc.c1 - 1, pc.row).x1 - band_.rect.x0);
            }
        blo_ = b0;
        bw_ = b1 - b0;
        zero_.assign(size_t(std::max(bw_, 1)), T());
    }
    void Want(int lo, int hi) override {
        int32_t y0 = band_.rect.y0 + lo, y1 = band_.rect.y0 + hi;
        // Let go of the rows of blocks above.
        for (size_t k = 0; k < cache_.size();) {
            if (rows_[cache_[k].row].y1 <= y0) {
                spare_.push_back(std::move(cache_[k]));
                cache_.erase(cache_.begin() + ptrdiff_t(k));
            } else {
                ++k;
            }
        }
        auto it = std::upper_bound(rows_.begin(), rows_.end(), y0, [](int32_t y, const BlockRow &r) { return y < r.y1; });
        for (; it != rows_.end() && it->y0 < y1; ++it) {
            size_t row = size_t(it - rows_.begin());
            bool have = false;
            for (auto &c : cache_) have = have || c.row == row;
            if (!have) Decode(row);
        }
    }
    const T *Row(int i) override {
        int32_t y = band_.rect.y0 + i;
        for (auto &c : cache_) {
            const BlockRow &r = rows_[c.row];
            if (y < r.y0 || y >= r.y1) continue;
            const S *v = c.data.data() + size_t(y - r.y0) * size_t(bw_) + size_t(lo_ - blo_);
            if constexpr (std::is_same_v<T, S>) {
                return v;
            } else if constexpr (std::is_same_v<T, int32_t>) {
                const int n = hi_ - lo_;
                row_.resize(size_t(std::max(n, 0)));
                for (int x = 0; x < n; ++x) row_[size_t(x)] = v[x];
                return row_.data();
            } else {
                const double f = band_.step * 0.5;
                const int n = hi_ - lo_;
                row_.resize(size_t(std::max(n, 0)));
                for (int x = 0; x < n; ++x) row_[size_t(x)] = double(v[x]) * f;
                return row_.data();
            }
        }
        return zero_.data() + (lo_ - blo_);  // no code-block covers it
    }

private:
    // Blocks [c0, c1) of row `row` of a precinct-band's blocks.
    struct Piece {
        const PrecinctBand *pb;
        int32_t row, c0, c1;
    };
    struct BlockRow {
        int32_t y0, y1;
        std::vector<Piece> pieces;
    };
    // Where a buffer is known to hold zeros: the rows from the top of one block's place.
    struct ZeroPlace {
        int32_t x, w, rows;
    };
    struct Cached {
        size_t row;
        std::vector<S, UninitAllocator<S>> data;
        std::vector<ZeroPlace> zeros; // one a block of the row, in order
    };
    void Decode(size_t row) {
        const BlockRow &r = rows_[row];
        Cached c{row, {}, {}};
        if (!spare_.empty()) {
            c = std::move(spare_.back());
            spare_.pop_back();
            c.row = row;
        }
        const size_t n = size_t(r.y1 - r.y0) * size_t(bw_);
        // Only what no block delivers is zeroed: all of it when the blocks leave gaps,
        // else the blocks without data (or with damaged data), and of those only the rows
        // that the buffer's last use did not leave zero already (the rows of blocks of a
        // band share their columns, and a band of few bits has many empty blocks).
        int64_t covered = 0;
        size_t count = 0;
        for (const Piece &pc : r.pieces)
            for (int32_t cc = pc.c0; cc < pc.c1; ++cc, ++count) {
                const Rect b = pc.pb->BlockAt(cc, pc.row);
                covered += int64_t(b.Width()) * b.Height();
            }
        const bool gaps = covered != int64_t(n);
        if (gaps) {
            c.data.reserve(size_t(tallest_) * size_t(bw_));
            c.data.assign(n, 0);
        } else {
            // Every element is written below; elements added hold anything, so nothing is
            // known of a buffer that grows.
            if (c.data.size() < n) c.zeros.clear();
            c.data.reserve(size_t(tallest_) * size_t(bw_));
            c.data.resize(n);
        }
        const int32_t allRows = r.y1 - r.y0;
        std::vector<ZeroPlace> zeros;
        zeros.reserve(count);
        const bool halve = std::is_same_v<T, int32_t>;
        S *const data = c.data.data();
        size_t j = 0;
        for (const Piece &pc : r.pieces)
            for (int32_t cc = pc.c0; cc < pc.c1; ++cc, ++j) {
                const Rect rect = pc.pb->BlockAt(cc, pc.row);
                const size_t k = size_t(pc.row) * size_t(pc.pb->grid.Columns()) + size_t(cc);
                int bw = rect.Width(), bh = rect.Height();
                const int32_t x = rect.x0 - band_.rect.x0;
                S *d = data + size_t(rect.y0 - r.y0) * size_t(bw_) + size_t(x - blo_);
                if (!td_.DecodeBlock(*pc.pb, k, rect, band_.kind, band_.mb, cp_, buf_)) {
                    int32_t known = allRows;
                    if (!gaps) {
                        known = 0;
                        if (j < c.zeros.size() && c.zeros[j].x == x && c.zeros[j].w == bw && rect.y0 == r.y0)
                            known = std::min(c.zeros[j].rows, allRows);
                        for (int y = known; y < bh; ++y) std::fill_n(d + size_t(y) * size_t(bw_), bw, S(0));
                        known = rect.y0 == r.y0 ? std::max(known, int32_t(bh)) : 0;
                    }
                    zeros.push_back(ZeroPlace{x, bw, known});
                    continue;
                }
                zeros.push_back(ZeroPlace{x, bw, 0});
                for (int y = 0; y < bh; ++y) StoreCoefficients(d + size_t(y) * size_t(bw_), buf_.data() + size_t(y) * bw, bw, halve);
            }
        c.zeros = std::move(zeros);
        cache_.push_back(std::move(c));
    }

    TileDecoder &td_;
    const ComponentParams &cp_;
    const Band &band_;
    int width_ = 0;
    // The columns asked for, and those the buffers hold (from blo_, bw_ of them).
    int32_t lo_ = 0, hi_ = 0, blo_ = 0, bw_ = 0;
    int32_t tallest_ = 0; // rows of the tallest row of blocks: a buffer's room from the start
    std::vector<BlockRow> rows_;
    std::vector<Cached> cache_;
    std::vector<Cached> spare_;
    std::vector<int32_t> buf_;
    std::vector<T> zero_;
    std::vector<T> row_; // the row last read, when it is made (doubles, or ints from 16 bits)
};

inline void SynthRow(int32_t *x, int n, int odd) { SynthRow53(x, n, odd); }
inline void SynthRow(double *x, int n, int odd) { SynthRow97(x, n, odd); }

inline void LiftRow(int step, int32_t *d, const int32_t *a, const int32_t *b, int w) { LiftRow53(step, d, a, b, w); }
inline void LiftRow(int step, double *d, const double *a, const double *b, int w) { LiftRow97(step, d, a, b, w); }
inline void ScaleRow(int32_t *, int, bool) {}
inline void ScaleRow(double *d, int w, bool high) { ScaleRow97(d, w, high); }
template <class T>
constexpr int kLiftSteps = std::is_same_v<T, double> ? 4 : 2;

// The support extent of the inverse transform: the interval [b, a) of a level's samples
// (in its coordinates, whose parity tells low samples from high ones) is reconstructed
// exactly from the interleaved samples of the interval answered, 1 (5/3) or 3 (9/7) more
// on each side, widened to the sample of the other parity: a sample outside it is never
// read by a lifting step that leads to [b, a).
struct Interval {
    int64_t b, a;
};
template <class T>
Interval Extent(Interval r) {
    constexpr int64_t e = std::is_same_v<T, double> ? 3 : 1;
    return Interval{r.b - (r.b & 1) - e, r.a + (1 - (r.a & 1)) + e};
}

// Rows of one resolution, made from the resolution below and its three bands a row at a
// time, as they are asked for from the top down. Each row comes in interleaved from the
// sources and synthesised along itself; the vertical lifting steps then run as far down
// as the rows that have come in allow (step t on a row once both its neighbours have had
// step t - 1), the same operations on the same values as the synthesis of the whole
// column. Only the rows that later steps or the caller still read are held. Asked first
// for rows below the top, it starts at the first row of their extent: the rows that lack
// a neighbour above skip their steps, which spoils none of the rows asked.
template <class T>
class LevelRows final : public RowSource<T> {
public:
    static constexpr int kSteps = kLiftSteps<T>;
    LevelRows(const Rect &res, RowSource<T> *lower, RowSource<T> *hl, RowSource<T> *lh, RowSource<T> *hh)
        : res_(res), lower_(lower), hl_(hl), lh_(lh), hh_(hh) {
        w_ = res.Width();
        h_ = res.Height();
        cb_ = std::max(w_, 0);
        odd_ = res_.y0 & 1;
    }
    // The columns computed are the extent of those asked for (within the level): a row's
    // synthesis over them gives the asked columns exactly as the whole row does. The
    // bands below are asked for the samples those columns interleave.
    void SetColumns(int lo, int hi) override {
        lo_ = lo;
        lo = std::max(lo, 0);
        hi = std::min(hi, w_);
        if (hi <= lo) {
            ca_ = cb_ = std::clamp(lo_, 0, std::max(w_, 0));
        } else {
            const Interval n = Extent<T>(Interval{int64_t(res_.x0) + lo, int64_t(res_.x0) + hi});
            ca_ = int(std::max<int64_t>(0, n.b - res_.x0));
            cb_ = int(std::min<int64_t>(w_, n.a - res_.x0));
        }
        int l0 = LowCol(ca_), l1 = LowCol(cb_);
        lower_->SetColumns(l0, l1);
        lh_->SetColumns(l0, l1);
        hl_->SetColumns(ca_ - l0, cb_ - l1);
        hh_->SetColumns(ca_ - l0, cb_ - l1);
    }
    void Want(int lo, int hi) override {
        lo = std::max(lo, 0);
        hi = std::min(hi, h_);
        if (hi <= lo) return;
        if (!started_ || lo < base_)
            Start(int(std::max<int64_t>(0, Extent<T>(Interval{int64_t(res_.y0) + lo, 0}).b - res_.y0)));
        want_ = lo;
        while (!Final(hi - 1) || (hi - 2 >= lo && !Final(hi - 2))) {
            if (next_ >= h_) break; // cannot happen: with every row in, every step runs
            Arrive();
            Lift();
        }
        Drop();
    }
    const T *Row(int i) override {
        if (!started_ || i < base_ || i >= next_) return nullptr;
        return Slot(i) + 1 + (lo_ - ca_);
    }

private:
    using Buffer = std::vector<T, UninitAllocator<T>>;
    size_t Pitch() const { return size_t(cb_ - ca_) + 2; }
    // The index among the low (even) columns of column k.
    int LowCol(int k) const { return int(CeilDiv(int64_t(res_.x0) + k, 2) - CeilDiv(res_.x0, 2)); }
    // The index among the low (even) rows, and among the high rows, of interleaved row k.
    int LowIndex(int k) const { return int(CeilDiv(int64_t(res_.y0) + k, 2) - CeilDiv(res_.y0, 2)); }
    // Whether row k takes step t: steps alternate between the low and the high rows.
    bool TakesStep(int k, int t) const { return (((k ^ odd_) ^ t) & 1) == 0; }
    // Row k is final when its last step has run (a single row takes none).
    bool Final(int k) const {
        if (k >= next_) return false;
        if (h_ == 1) return true;
        const int last = TakesStep(k, kSteps - 1) ? kSteps - 1 : kSteps - 2;
        return done_[size_t(last)] > k;
    }
    T *Slot(int k) { return ring_[size_t(k) % ring_.size()].data(); }

    void Start(int s) {
        started_ = true;
        base_ = next_ = start_ = s;
        for (int t = 0; t < kSteps; ++t) done_[size_t(t)] = TakesStep(s, t) ? s : s + 1;
    }
    // Row next_ comes in: interleaved from the sources and synthesised along itself.
    void Arrive() {
        const int k = next_;
        if (ring_.empty() || k - base_ >= int(ring_.size())) Grow();
        Buffer &buf = ring_[size_t(k) % ring_.size()];
        buf.resize(Pitch());
        const bool high = ((res_.y0 + k) & 1) != 0;
        const int li = LowIndex(k);
        const T *low, *hp;
        if (high) {
            lh_->Want(k - li, k - li + 1);
            hh_->Want(k - li, k - li + 1);
            low = lh_->Row(k - li);
            hp = hh_->Row(k - li);
        } else {
            lower_->Want(li, li + 1);
            hl_->Want(li, li + 1);
            low = lower_->Row(li);
            hp = hl_->Row(li);
        }
        T *d = buf.data() + 1; // column ca_
        const int n = cb_ - ca_;
        int lc = 0, hc = 0;
        for (int x = ca_; x < cb_; ++x) d[x - ca_] = ((res_.x0 + x) & 1) ? hp[hc++] : low[lc++];
        if (n > 0) SynthRow(d, n, (res_.x0 + ca_) & 1);
        ++next_;
        if (h_ == 1) {
            if (odd_) for (int x = 0; x < n; ++x) d[x] = Halve(d[x]);
            return;
        }
        ScaleRow(d, n, ((k ^ odd_) & 1) != 0);
    }
    static int32_t Halve(int32_t v) { return v / 2; }
    static double Halve(double v) { return v * 0.5; }
    // Runs every step that the rows in allow, step by step from the top.
    void Lift() {
        if (h_ <= 1) return;
        const int n = cb_ - ca_;
        for (bool moved = true; moved;) {
            moved = false;
            for (int t = 0; t < kSteps; ++t) {
                for (int &k = done_[size_t(t)]; k < next_; k += 2) {
                    int km = k - 1, kp = k + 1;
                    if (km < 0) km = 1;
                    if (kp >= h_) kp = h_ - 2;
                    if (k - 1 < start_ && k - 1 >= 0) continue; // no neighbour above: skipped
                    // The neighbours must have had the step before, or (the first) come in.
                    const int need = std::max(km, kp);
                    if (t == 0 ? need >= next_ : need >= done_[size_t(t - 1)]) break;
                    LiftRow(t, Slot(k) + 1, Slot(km) + 1, Slot(kp) + 1, n);
                    moved = true;
                }
            }
        }
    }
    // Lets go of the rows that neither the caller nor a step to come reads.
    void Drop() {
        int keep = want_;
        for (int t = 0; t < kSteps; ++t) keep = std::min(keep, done_[size_t(t)] - 1);
        base_ = std::max(base_, std::min(keep, next_));
    }
    void Grow() {
        std::vector<Buffer> bigger(std::max<size_t>(8, ring_.size() * 2));
        for (int k = base_; k < next_; ++k) bigger[size_t(k) % bigger.size()] = std::move(ring_[size_t(k) % ring_.size()]);
        ring_ = std::move(bigger);
    }

    Rect res_;
    RowSource<T> *lower_, *hl_, *lh_, *hh_;
    int w_ = 0, h_ = 0, odd_ = 0;
    int lo_ = 0;          // the first column asked for
    int ca_ = 0, cb_ = 0; // the columns computed
    bool started_ = false;
    int start_ = 0;       // the first row that came in
    int base_ = 0;        // the first row held
    int next_ = 0;        // the next row to come in
    int want_ = 0;        // the first row the caller reads
    int done_[4] = {0, 0, 0, 0}; // per step, the next row to take it
    std::vector<Buffer> ring_;
};

// The rows of one tile-component: a band source per band and a level per resolution
// above the lowest. Holds the tile, whose body the bands decode from.
template <class T>
class ComponentPipeline final : public ComponentRows {
public:
    // The tile-component at resolution `top`, its rows and columns from `area` (within
    // that resolution's rectangle) on.
    ComponentPipeline(TileDecoder &td, size_t comp, size_t top, const Rect &area) : tile_(&td) {
        TileComp &tc = td.Comps()[comp];
        const Rect &rr = tc.res[top].rect;
        dx_ = area.x0 - rr.x0;
        dy_ = area.y0 - rr.y0;
        for (size_t r = 0; r <= top; ++r) {
            const Resolution &rs = tc.res[r];
            if (r == 0) {
                bands_.push_back(MakeBand(td, comp, 0, 0));
                top_ = bands_.back().get();
                continue;
            }
            RowSource<T> *b[3];
            for (size_t k = 0; k < 3; ++k) {
                bands_.push_back(MakeBand(td, comp, r, k));
                b[k] = bands_.back().get();
            }
            levels_.push_back(std::make_unique<LevelRows<T>>(rs.rect, top_, b[0], b[1], b[2]));
            top_ = levels_.back().get();
        }
        top_->SetColumns(dx_, dx_ + std::max(0, area.Width()));
    }
    void Want(int32_t y0, int32_t y1) override { top_->Want(y0 + dy_, y1 + dy_); }
    const int32_t *IntRow(int32_t y) override {
        if constexpr (std::is_same_v<T, int32_t>) return top_->Row(y + dy_);
        else return nullptr;
    }
    const double *DoubleRow(int32_t y) override {
        if constexpr (std::is_same_v<T, double>) return top_->Row(y + dy_);
        else return nullptr;
    }

private:
    Ref<TileDecoder> tile_;
    static std::unique_ptr<RowSource<T>> MakeBand(TileDecoder &td, size_t comp, size_t res, size_t band) {
        if (td.Comps()[comp].res[res].bands[band].mb <= kMaxShortMb)
            return std::make_unique<BandRows<T, int16_t>>(td, comp, res, band);
        return std::make_unique<BandRows<T, int32_t>>(td, comp, res, band);
    }
    std::vector<std::unique_ptr<RowSource<T>>> bands_;
    std::vector<std::unique_ptr<LevelRows<T>>> levels_;
    RowSource<T> *top_ = nullptr;
    int32_t dx_ = 0, dy_ = 0;
};

DecodedTile TileDecoder::Run(uint32_t index, const DecodeWindow &win) {
    DecodedTile out;
    out.index = int32_t(index);
    out.rect = tile_;
    out.mct = p_.global.mct != 0;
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
    for (size_t c = 0; c < comps_.size(); ++c) {
        TileComponent &oc = out.comps[c];
        const size_t top = comps_[c].res.size() - 1 - size_t(win.reduce);
        const Rect &rr = comps_[c].res[top].rect;
        oc.rect = Rect{std::max(rr.x0, win.area.x0), std::max(rr.y0, win.area.y0), std::min(rr.x1, win.area.x1),
                       std::min(rr.y1, win.area.y1)};
        if (oc.rect.Empty()) oc.rect = Rect{rr.x0, rr.y0, rr.x0, rr.y0};
        oc.reversible = p_.comps[c].style.wavelet == 1;
        if (oc.reversible) oc.rows = Ref<ComponentRows>(new ComponentPipeline<int32_t>(*this, c, top, oc.rect));
        else oc.rows = Ref<ComponentRows>(new ComponentPipeline<double>(*this, c, top, oc.rect));
    }
    return out;
}

} // namespace

void SetTileSampleLimit(int64_t samples) { g_maxTileSamples = samples; }

DecodedTile DecodeTile(TileData &td, uint32_t tileIndex, bool strict, const DecodeWindow &win) {
    Ref<TileDecoder> d = MakeRef<TileDecoder>(td, tileIndex, strict);
    return d->Run(tileIndex, win);
}

} // namespace ZelkoJ2
