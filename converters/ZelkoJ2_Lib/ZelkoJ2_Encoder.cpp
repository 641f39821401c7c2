#include "ZelkoJ2_Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>

#include "ZelkoJ2_ForwardDwt.h"
#include "ZelkoJ2_RateAllocator.h"

namespace ZelkoJ2 {

namespace {
const char kBanner[] = "Created by the ZelkoJ2 JPEG 2000 encoder";
constexpr int kDefaultPrecinctExp = 15;
} // namespace

Quantization MakeQuantization(bool reversible, int32_t r, int32_t levels) {
    Quantization q;
    q.style = reversible ? 0 : 2;
    q.guardBits = 2;
    q.steps.push_back({0, r});
    for (int k = 0; k < levels; ++k) {
        q.steps.push_back({0, r + 1});
        q.steps.push_back({0, r + 1});
        q.steps.push_back({0, r + 2});
    }
    return q;
}

double BandStepSize(const StepSize &s, int32_t rangeBits) {
    double m = 1.0 + s.mantissa / 2048.0;
    int e = rangeBits - s.exponent;
    return e >= 0 ? m * double(uint64_t(1) << std::min(e, 62)) : m / double(uint64_t(1) << std::min(-e, 62));
}

int32_t MagnitudeBits(const Quantization &q, int stepIndex) {
    const auto &s = q.steps[size_t(std::min<int>(stepIndex, int(q.steps.size()) - 1))];
    return q.guardBits + s.exponent - 1;
}

// ---------------------------------------------------------------------------------

struct BandCoding {
    int kind = 0;
    Rect rect;
    int cbwExp = 6, cbhExp = 6;
    int mb = 0;
    double weight = 1.0;
    double step = 1.0;
    int offX = 0, offY = 0; // position of the band's first sample in the component plane
    BlockGrid grid;
    std::vector<BlockEncoder> blocks; // row-major over grid
};

struct PrecinctBand {
    BlockGrid grid; // the precinct's code-blocks in the band's grid
    bool present = false; // the precinct has an area in the band
    // The trees and the header state, made only when the layers are formed, after the
    // blocks have been coded (the pipelines are gone by then).
    std::unique_ptr<TagTreeEncoder> incl, zbp;
    std::vector<uint8_t> includedBefore;
    std::vector<int32_t> lblock;
};

struct Precinct {
    int comp = 0, res = 0;
    std::vector<PrecinctBand> bands; // parallel to the resolution's bands
};

struct ResolutionCoding {
    Rect rect;
    int ppxExp = kDefaultPrecinctExp, ppyExp = kDefaultPrecinctExp;
    std::vector<BandCoding> bands;
    std::vector<int> precincts; // indices into the tile's precinct list
};

struct TileCoding {
    Rect rect;
    int levels = 0;
    bool reversible = true;
    int32_t precision = 8;
    size_t samples = 0;
    std::vector<ResolutionCoding> res;
    // The head of the component's line pipeline (ZelkoJ2_LinePipeline.h): the rows of the
    // tile go in here one at a time and come out as coded code-blocks.
    Ref<LineStage> head;
};

struct Packet {
    PacketKey key;
    int precinct;
};

// The layers of every code-block of the image, by block index (index x layers + layer):
// the passes the block has sent by the end of each layer, and the byte length of its data
// those passes end at. Only for the writing of the packets.
struct LayerTable {
    int layers = 1;
    std::vector<uint8_t> passes;
    std::vector<uint32_t> ends;
};

class TileEncoder;

// The packets of a tile as a byte source: the headers are formed at once into one buffer,
// the code-blocks' bytes stay in the tile's scratch file and are read back only when the
// codestream is written out. The body owns its tile, and with it the blocks' data.
class TileBody : public OutStream {
public:
    explicit TileBody(TileEncoder *tile) : tile_(tile) {}
    ~TileBody() override;
    ByteBuffer &Headers() { return headers_; }
    // Header bytes written so far become a piece; then `n` bytes of the blocks' data.
    void Data(uint64_t offset, uint32_t n) {
        MarkHeaders();
        pieces_.push_back({true, offset, n});
        length_ += n;
    }
    void MarkHeaders() {
        if (headers_.Size() > marked_) {
            pieces_.push_back({false, marked_, headers_.Size() - marked_});
            length_ += headers_.Size() - marked_;
            marked_ = headers_.Size();
        }
    }
    void Write(const void *bytes, size_t count) override { headers_.Write(bytes, count); }
    uint64_t Length() const override { return length_; }
    void WriteTo(OutStream &out) const override;

private:
    struct Piece {
        bool blockData; // else headers_ from off
        uint64_t off;
        size_t n;
    };
    TileEncoder *tile_;
    ByteBuffer headers_;
    size_t marked_ = 0;
    std::deque<Piece> pieces_; // in blocks: no copy of the whole list as it grows
    uint64_t length_ = 0;
};

class TileEncoder {
public:
    TileEncoder(uint32_t index, const Rect &rect, const ImageSiz &siz, const std::vector<ComponentCoding> &coding,
                const CodingOptions &opt);
    void PutRow(int y, const SampleDesc *descs, int sampleWidth);
    // After the tile's last row: the pipelines go, the coded blocks stay.
    void EndRows() {
        if (ended_) return;
        for (auto &tc : comps_) tc.head.reset();
        blockData_.Flush();
        ended_ = true;
    }
    const BlockDataStore &BlockData() const { return blockData_; }
    void CollectBlocks(std::vector<BlockEncoder *> &out);
    void SetAllocator(RateAllocator *alloc) { blockData_.SetAllocator(alloc); }
    void SkipDistortion() {
        std::vector<BlockEncoder *> blocks;
        CollectBlocks(blocks);
        for (auto *b : blocks) b->SkipDistortion();
    }
    // With the passes of the table's layers: the byte ends of the layers into the table,
    // and the first layer of each block and its zero bit-planes into its precinct's trees.
    void Layers(LayerTable &table);
    // The tile's part of the codestream, its packets written into `body` (which owns the tile).
    Ref<ChunkList> Produce(TileBody &body, const LayerTable &table);
    const Rect &TileRect() const { return rect_; }

private:
    void WritePacket(TileBody &body, const Packet &p, const LayerTable &table);
    // The codeword segments of a block's contribution to a layer (none when it sends nothing).
    void Segments(const BlockEncoder &blk, const LayerTable &table, int layer, std::vector<Segment> &out);
    void BuildPipeline(TileCoding &tc);

    uint32_t index_;
    Rect rect_;
    const ImageSiz &siz_;
    const std::vector<ComponentCoding> &coding_;
    CodingOptions opt_;
    std::vector<TileCoding> comps_;
    std::vector<Precinct> precincts_;
    std::vector<Packet> packets_;
    uint16_t sopCounter_ = 0;
    // The pass data of the tile's code-blocks, one block after another.
    BlockDataStore blockData_;
    bool ended_ = false;
    // One row of each component as the pipelines take it.
    std::vector<int32_t> ints_[3];
    std::vector<double> doubles_[3];
    std::vector<Segment> segments_;
    std::vector<uint32_t> passEnds_;
};

TileEncoder::TileEncoder(uint32_t index, const Rect &rect, const ImageSiz &siz,
                         const std::vector<ComponentCoding> &coding, const CodingOptions &opt)
    : index_(index), rect_(rect), siz_(siz), coding_(coding), opt_(opt) {
    comps_.resize(coding.size());
    for (size_t c = 0; c < coding.size(); ++c) {
        const ComponentCoding &cc = coding[c];
        TileCoding &tc = comps_[c];
        tc.rect = TileComponentRect(rect, siz.comps[c].xr, siz.comps[c].yr);
        tc.levels = cc.style.levels;
        tc.reversible = cc.style.wavelet == 1;
        tc.precision = cc.depth;
        size_t n = size_t(tc.rect.Width()) * size_t(std::max(0, tc.rect.Height()));
        tc.samples = n;
        const int nl = tc.levels;
        int cbwExp = FloorLog2(uint32_t(cc.style.cbw)), cbhExp = FloorLog2(uint32_t(cc.style.cbh));
        int32_t rangeBase = cc.depth;
        // Effective precision of the quantisation (LL exponent of the record).
        int32_t effective = cc.quant.steps.empty() ? cc.depth : cc.quant.steps[0].exponent;
        if (tc.reversible) rangeBase = effective;
        else rangeBase = effective;
        tc.res.resize(size_t(nl) + 1);
        for (int r = 0; r <= nl; ++r) {
            ResolutionCoding &rc = tc.res[size_t(r)];
            rc.rect = ResolutionRect(tc.rect, nl, r);
            if (size_t(r) < cc.style.precincts.size()) {
                rc.ppxExp = cc.style.precincts[size_t(r)].first;
                rc.ppyExp = cc.style.precincts[size_t(r)].second;
            }
            int bw = std::min(cbwExp, r == 0 ? rc.ppxExp : rc.ppxExp - 1);
            int bh = std::min(cbhExp, r == 0 ? rc.ppyExp : rc.ppyExp - 1);
            int firstKind = r == 0 ? 0 : 1, lastKind = r == 0 ? 0 : 3;
            // Offsets of the bands in the plane after the level that makes them.
            int lowCols = 0, lowRows = 0;
            if (r > 0) {
                lowCols = int(CeilDiv(rc.rect.x1, 2) - CeilDiv(rc.rect.x0, 2));
                lowRows = int(CeilDiv(rc.rect.y1, 2) - CeilDiv(rc.rect.y0, 2));
            }
            for (int kind = firstKind; kind <= lastKind; ++kind) {
                BandCoding b;
                b.kind = kind;
                b.rect = r == 0 ? rc.rect : BandRect(rc.rect, kind);
                b.cbwExp = bw;
                b.cbhExp = bh;
                int stepIndex = r == 0 ? 0 : 1 + 3 * (r - 1) + (kind - 1);
                b.mb = MagnitudeBits(cc.quant, stepIndex);
                int gainBits = kind == 0 ? 0 : (kind == 3 ? 2 : 1);
                const auto &st = cc.quant.steps[size_t(std::min<int>(stepIndex, int(cc.quant.steps.size()) - 1))];
                b.step = tc.reversible ? 1.0 : BandStepSize(st, rangeBase + gainBits);
                int nb = r == 0 ? nl : nl - r + 1;
                b.weight = SynthesisGain(tc.reversible, nb, kind);
                if (!tc.reversible) b.weight *= b.step;
                if (opt.mct && (c == 1 || c == 2)) b.weight *= 0.5;
                b.offX = (kind & 1) ? lowCols : 0;
                b.offY = (kind & 2) ? lowRows : 0;
                b.grid = BlockGridOf(b.rect, b.cbwExp, b.cbhExp);
                b.blocks.reserve(size_t(b.grid.Columns()) * size_t(std::max(0, b.grid.r1 - b.grid.r0)));
                for (int row = b.grid.r0; row < b.grid.r1; ++row)
                    for (int col = b.grid.c0; col < b.grid.c1; ++col) {
                        Rect br = BlockRect(b.rect, col, row, b.cbwExp, b.cbhExp);
                        b.blocks.emplace_back(br.Width(), br.Height(), b.mb, kind, b.weight, !tc.reversible,
                                              cc.style.blockStyle);
                    }
                rc.bands.push_back(std::move(b));
            }
            // Precincts, row by row.
            PrecinctGrid pg = PrecinctGridOf(rc.rect, rc.ppxExp, rc.ppyExp);
            for (int j = pg.j0; j < pg.j1; ++j)
                for (int i = pg.i0; i < pg.i1; ++i) {
                    Rect pr = PrecinctRect(rc.rect, i, j, rc.ppxExp, rc.ppyExp);
                    Precinct p;
                    p.comp = int(c);
                    p.res = r;
                    for (auto &b : rc.bands) {
                        PrecinctBand pb;
                        Rect area = r == 0 ? pr : BandRect(pr, b.kind);
                        if (!area.Empty()) {
                            pb.grid = BlockGridOf(area, b.cbwExp, b.cbhExp);
                            pb.present = true;
                        }
                        p.bands.push_back(std::move(pb));
                    }
                    int64_t ext = int64_t(1) << (nl - r);
                    int64_t px = std::max<int64_t>(int64_t(i) * (int64_t(1) << rc.ppxExp) * siz.comps[c].xr * ext, rect.x0);
                    int64_t py = std::max<int64_t>(int64_t(j) * (int64_t(1) << rc.ppyExp) * siz.comps[c].yr * ext, rect.y0);
                    int idx = int(precincts_.size());
                    precincts_.push_back(std::move(p));
                    rc.precincts.push_back(idx);
                    for (int l = 0; l < opt.layers; ++l)
                        packets_.push_back({PacketKey{int32_t(c), l, r, int32_t(std::min<int64_t>(px, INT32_MAX)),
                                                      int32_t(std::min<int64_t>(py, INT32_MAX))},
                                            idx});
                }
        }
        BuildPipeline(tc);
    }
    for (int k = 0; k < 3; ++k) {
        ints_[k].resize(size_t(std::max(1, rect.Width())));
        doubles_[k].resize(size_t(std::max(1, rect.Width())));
    }
    std::sort(packets_.begin(), packets_.end(),
              [](const Packet &a, const Packet &b) { return PacketBefore(0, a.key, b.key); });
}

// The chain of one tile-component, built from the bottom: the LL sink of resolution 0 (with
// the quantiser in front on the irreversible path without levels), then for each level
// from the lowest up its wavelet stage over the previous head and the level's HL, LH and
// HH sinks.
void TileEncoder::BuildPipeline(TileCoding &tc) {
    auto sink = [&](BandCoding &b) {
        return Ref<LineStage>(new CodeBlockSink(b.rect, b.cbwExp, b.cbhExp, b.mb, b.blocks.data(), blockData_));
    };
    Ref<LineStage> head = sink(tc.res[0].bands[0]);
    if (tc.levels == 0 && !tc.reversible) head = Ref<LineStage>(new QuantizeStage(tc.res[0].bands[0].step, head));
    for (int r = 1; r <= tc.levels; ++r) {
        ResolutionCoding &rc = tc.res[size_t(r)];
        Ref<LineStage> ch[4] = {head, sink(rc.bands[0]), sink(rc.bands[1]), sink(rc.bands[2])};
        if (tc.reversible) {
            head = MakeForwardDwt53Stage(rc.rect, ch);
        } else {
            double div[4];
            div[0] = r == 1 ? tc.res[0].bands[0].step : 1.0;
            for (int k = 1; k < 4; ++k) div[k] = rc.bands[size_t(k - 1)].step;
            head = MakeForwardDwt97Stage(rc.rect, div, ch);
        }
    }
    tc.head = head;
}

namespace {

inline int32_t ReadSample(const uint8_t *p, int width, bool isSigned) {
    switch (width) {
    case 1: return isSigned ? int32_t(int8_t(*p)) : int32_t(*p);
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return isSigned ? int32_t(int16_t(v)) : int32_t(v);
    }
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return int32_t(v);
    }
    }
}

} // namespace

// A value as the irreversible colour transform reads it (all 8 bytes of 8-byte samples,
// 4-byte unsigned samples without sign).
static int64_t ReadWide(const uint8_t *p, int width, bool isSigned) {
    int64_t s;
    if (width == 8) {
        std::memcpy(&s, p, 8);
    } else {
        s = ReadSample(p, width, isSigned);
        if (width == 4 && !isSigned) s = int64_t(uint32_t(s));
    }
    return s;
}

// One row of the tile: level shifted (and through the colour transform for components 0
// to 2 when it is on) into the rows of the components' pipelines.
void TileEncoder::PutRow(int, const SampleDesc *descs, int sampleWidth) {
    const int nc = int(comps_.size());
    const int x0 = rect_.x0, x1 = rect_.x1;
    int c = 0;
    if (opt_.mct && nc >= 3) {
        // Components 0, 1, 2 share one transform; the precision of component 0 applies.
        int32_t off[3];
        for (int k = 0; k < 3; ++k) off[k] = coding_[k].isSigned ? 0 : int32_t(int64_t(1) << (coding_[0].depth - 1));
        if (comps_[0].reversible) {
            int32_t *o0 = ints_[0].data(), *o1 = ints_[1].data(), *o2 = ints_[2].data();
            auto rct = [&](auto read) {
                for (int x = x0; x < x1; ++x) {
                    int32_t i0 = read(descs[0].first + x * descs[0].step, coding_[0].isSigned) - off[0];
                    int32_t i1 = read(descs[1].first + x * descs[1].step, coding_[1].isSigned) - off[1];
                    int32_t i2 = read(descs[2].first + x * descs[2].step, coding_[2].isSigned) - off[2];
                    int k = x - x0;
                    o0[k] = (i0 + 2 * i1 + i2) >> 2;
                    o1[k] = i2 - i1;
                    o2[k] = i0 - i1;
                }
            };
            if (sampleWidth == 1)
                rct([](const uint8_t *p, bool s) { return s ? int32_t(int8_t(*p)) : int32_t(*p); });
            else
                rct([sampleWidth](const uint8_t *p, bool s) { return ReadSample(p, sampleWidth, s); });
            for (int k = 2; k >= 0; --k) comps_[size_t(k)].head->PutIntLine(ints_[k].data());
        } else {
            double *o0 = doubles_[0].data(), *o1 = doubles_[1].data(), *o2 = doubles_[2].data();
            for (int x = x0; x < x1; ++x) {
                double v[3];
                for (int k = 0; k < 3; ++k)
                    v[k] = double(ReadWide(descs[k].first + x * descs[k].step, sampleWidth, coding_[size_t(k)].isSigned) -
                                  off[k]);
                int i = x - x0;
                o0[i] = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
                o1[i] = 0.5 * v[2] - (0.33126 * v[1] + 0.16875 * v[0]);
                o2[i] = 0.5 * v[0] - 0.41869 * v[1] - 0.08131 * v[2];
            }
            for (int k = 2; k >= 0; --k) comps_[size_t(k)].head->PutDoubleLine(doubles_[k].data());
        }
        c = 3;
    }
    for (; c < nc; ++c) {
        TileCoding &tc = comps_[size_t(c)];
        const ComponentCoding &cc = coding_[size_t(c)];
        int32_t off = cc.isSigned ? 0 : int32_t(int64_t(1) << (cc.depth - 1));
        const SampleDesc &d = descs[c];
        if (tc.reversible) {
            int32_t *o = ints_[0].data();
            for (int x = x0; x < x1; ++x) o[x - x0] = ReadSample(d.first + x * d.step, sampleWidth, cc.isSigned) - off;
            tc.head->PutIntLine(o);
        } else {
            double *o = doubles_[0].data();
            for (int x = x0; x < x1; ++x)
                o[x - x0] = double(ReadSample(d.first + x * d.step, sampleWidth, cc.isSigned) - off);
            tc.head->PutDoubleLine(o);
        }
    }
}

void TileEncoder::CollectBlocks(std::vector<BlockEncoder *> &out) {
    for (auto &tc : comps_)
        for (auto &rc : tc.res)
            for (auto &b : rc.bands)
                for (auto &blk : b.blocks) out.push_back(&blk);
}

void TileEncoder::Layers(LayerTable &table) {
    const int L = table.layers;
    // Every block forms its contributions and hands its tag-tree values to its precinct.
    std::vector<uint32_t> ends;
    for (auto &tc : comps_)
        for (auto &rc : tc.res)
            for (int pi : rc.precincts) {
                Precinct &p = precincts_[size_t(pi)];
                for (size_t bi = 0; bi < rc.bands.size(); ++bi) {
                    BandCoding &b = rc.bands[bi];
                    PrecinctBand &pb = p.bands[bi];
                    if (!pb.present) continue;
                    pb.incl = std::make_unique<TagTreeEncoder>(pb.grid.Columns(), pb.grid.Rows());
                    pb.zbp = std::make_unique<TagTreeEncoder>(pb.grid.Columns(), pb.grid.Rows());
                    size_t nblk = size_t(pb.grid.Columns()) * pb.grid.Rows();
                    pb.includedBefore.assign(nblk, 0);
                    pb.lblock.assign(nblk, 3);
                    for (int row = pb.grid.r0; row < pb.grid.r1; ++row)
                        for (int col = pb.grid.c0; col < pb.grid.c1; ++col) {
                            const BlockEncoder &blk =
                                b.blocks[size_t(row - b.grid.r0) * b.grid.Columns() + size_t(col - b.grid.c0)];
                            ends.resize(size_t(blk.Passes()));
                            blockData_.Read(blk.EndsOffset(), ends.data(), ends.size() * sizeof(uint32_t));
                            const size_t at = size_t(blk.Index()) * size_t(L);
                            int first = L;
                            for (int l = 0; l < L; ++l) {
                                const int n = table.passes[at + size_t(l)];
                                table.ends[at + size_t(l)] = n > 0 ? ends[size_t(n - 1)] : 0;
                                if (first == L && n > (l > 0 ? table.passes[at + size_t(l) - 1] : 0)) first = l;
                            }
                            pb.incl->SetLeaf(col - pb.grid.c0, row - pb.grid.r0, first);
                            pb.zbp->SetLeaf(col - pb.grid.c0, row - pb.grid.r0, blk.Mb() - blk.Planes());
                        }
                }
            }
}

namespace {

void PutPassCount(HeaderBitWriter &bw, int n) {
    if (n == 1) bw.PutBits(0, 1);
    else if (n == 2) bw.PutBits(2, 2);
    else if (n <= 5) bw.PutBits(0xC | uint32_t(n - 3), 4);
    else if (n <= 36) bw.PutBits(0x1E0 | uint32_t(n - 6), 9);
    else bw.PutBits(0xFF80 | uint32_t(n - 37), 16);
}

} // namespace

void TileEncoder::Segments(const BlockEncoder &blk, const LayerTable &table, int layer,
                           std::vector<Segment> &out) {
    out.clear();
    const size_t at = size_t(blk.Index()) * size_t(table.layers) + size_t(layer);
    const int from = layer > 0 ? table.passes[at - 1] : 0, to = table.passes[at];
    if (to <= from) return;
    const uint32_t start = layer > 0 ? table.ends[at - 1] : 0;
    if (!blk.TermAll()) {
        // Only the block's last pass is terminated: one segment up to the layer's last pass.
        out.push_back({to - from, table.ends[at] - start});
        return;
    }
    // Every pass is terminated, and a segment of its own.
    auto &ends = passEnds_;
    ends.resize(size_t(to - from));
    blockData_.Read(blk.EndsOffset() + sizeof(uint32_t) * size_t(from), ends.data(), ends.size() * sizeof(uint32_t));
    uint32_t prev = start;
    for (uint32_t e : ends) {
        out.push_back({1, e - prev});
        prev = e;
    }
}

void TileEncoder::WritePacket(TileBody &body, const Packet &pk, const LayerTable &table) {
    ByteBuffer &out = body.Headers();
    Precinct &p = precincts_[size_t(pk.precinct)];
    const int layer = pk.key.layer;
    ResolutionCoding &rc = comps_[size_t(p.comp)].res[size_t(p.res)];
    auto blockAt = [&](size_t bi, int col, int row) -> const BlockEncoder & {
        BandCoding &b = rc.bands[bi];
        return b.blocks[size_t(row - b.grid.r0) * b.grid.Columns() + size_t(col - b.grid.c0)];
    };
    // The passes the block sends in this layer, and the bytes those passes end at.
    auto sent = [&](const BlockEncoder &blk) {
        const size_t at = size_t(blk.Index()) * size_t(table.layers) + size_t(layer);
        const int from = layer > 0 ? table.passes[at - 1] : 0;
        return table.passes[at] > from;
    };
    if (opt_.sop) {
        const uint8_t sop[6] = {0xFF, kSOP, 0, 4, uint8_t(sopCounter_ >> 8), uint8_t(sopCounter_)};
        out.Write(sop, 6);
    }
    ++sopCounter_;
    bool any = false;
    for (size_t bi = 0; bi < p.bands.size() && !any; ++bi) {
        PrecinctBand &pb = p.bands[bi];
        if (!pb.incl) continue;
        for (int row = pb.grid.r0; row < pb.grid.r1 && !any; ++row)
            for (int col = pb.grid.c0; col < pb.grid.c1 && !any; ++col)
                any = sent(blockAt(bi, col, row));
    }
    HeaderBitWriter bw(&out);
    bw.PutBit(any ? 1 : 0);
    if (any) {
        for (size_t bi = 0; bi < p.bands.size(); ++bi) {
            PrecinctBand &pb = p.bands[bi];
            if (!pb.incl) continue;
            for (int row = pb.grid.r0; row < pb.grid.r1; ++row)
                for (int col = pb.grid.c0; col < pb.grid.c1; ++col) {
                    const BlockEncoder &blk = blockAt(bi, col, row);
                    size_t li = size_t(row - pb.grid.r0) * pb.grid.Columns() + size_t(col - pb.grid.c0);
                    int lx = col - pb.grid.c0, ly = row - pb.grid.r0;
                    Segments(blk, table, layer, segments_);
                    const auto &segs = segments_;
                    bool included;
                    if (pb.includedBefore[li]) {
                        included = !segs.empty();
                        bw.PutBit(included ? 1 : 0);
                    } else {
                        included = pb.incl->EncodeInclusion(bw, lx, ly, layer);
                    }
                    if (!included) continue;
                    if (!pb.includedBefore[li]) {
                        pb.includedBefore[li] = 1;
                        pb.zbp->EncodeValue(bw, lx, ly);
                    }
                    int passes = 0;
                    for (auto &s : segs) passes += s.passes;
                    PutPassCount(bw, passes);
                    int32_t lb = pb.lblock[li];
                    int32_t newLb = lb;
                    for (auto &s : segs)
                        if (s.bytes > 0) newLb = std::max(newLb, FloorLog2(s.bytes) + 1 - FloorLog2(uint32_t(s.passes)));
                    for (int32_t k = lb; k < newLb; ++k) bw.PutBit(1);
                    bw.PutBit(0);
                    pb.lblock[li] = newLb;
                    for (auto &s : segs) bw.PutBits(s.bytes, newLb + FloorLog2(uint32_t(s.passes)));
                }
        }
    }
    bw.Finish();
    if (opt_.eph) {
        const uint8_t eph[2] = {0xFF, kEPH};
        out.Write(eph, 2);
    }
    if (any) {
        for (size_t bi = 0; bi < p.bands.size(); ++bi) {
            PrecinctBand &pb = p.bands[bi];
            if (!pb.incl) continue;
            for (int row = pb.grid.r0; row < pb.grid.r1; ++row)
                for (int col = pb.grid.c0; col < pb.grid.c1; ++col) {
                    const BlockEncoder &blk = blockAt(bi, col, row);
                    const size_t at = size_t(blk.Index()) * size_t(table.layers) + size_t(layer);
                    const uint32_t start = layer > 0 ? table.ends[at - 1] : 0;
                    const uint32_t n = table.ends[at] - start;
                    if (n) body.Data(blk.DataOffset() + start, n);
                }
        }
    }
}

TileBody::~TileBody() { delete tile_; }

void TileBody::WriteTo(OutStream &out) const {
    std::vector<uint8_t> data;
    for (const Piece &pc : pieces_) {
        if (!pc.blockData) {
            out.Write(headers_.Data() + pc.off, pc.n);
            continue;
        }
        if (data.size() < pc.n) data.resize(pc.n);
        tile_->BlockData().Read(pc.off, data.data(), pc.n);
        out.Write(data.data(), pc.n);
    }
}

Ref<ChunkList> TileEncoder::Produce(TileBody &body, const LayerTable &table) {
    for (auto &pk : packets_) WritePacket(body, pk, table);
    body.MarkHeaders();
    auto chain = MakeRef<ChunkList>();
    auto head = MakeRef<ByteBuffer>();
    {
        ByteWriter w{Ref<OutStream>(head.get())};
        WriteSOT(w, uint16_t(index_), uint32_t(14 + body.Length()), 0, 1);
        WriteMarker(w, kSOD);
        w.Flush();
    }
    chain->Append(Ref<OutStream>(head.get()));
    chain->Append(Ref<OutStream>(&body));
    return chain;
}

// ---------------------------------------------------------------------------------

CodestreamEncoder::CodestreamEncoder(int32_t width, int32_t height, const std::vector<ComponentInfo> &comps,
                                     RateTarget rate, CodingOptions options, Ref<OutStream> out)
    : rate_(rate), opt_(options), out_(std::move(out)) {
    if (comps.size() < 3) opt_.mct = false;
    if (!(rate_.value > 0)) rate_.value = 1.0;
    if (opt_.levels < 0 || opt_.levels > 32) opt_.levels = 5;
    if (opt_.layers < 1 || opt_.layers > 65535) opt_.layers = 1;
    // The raw coder of the bypass option is not part of this encoder.
    opt_.blockStyle &= uint8_t(~kStyleBypass & 0x3F);

    siz_.xsiz = uint32_t(width);
    siz_.ysiz = uint32_t(height);
    siz_.xtsiz = uint32_t(width);
    siz_.ytsiz = uint32_t(height);
    double depthSum = 0;
    for (auto &c : comps) {
        ComponentSiz cs;
        cs.isSigned = c.isSigned;
        cs.depth = c.depth;
        siz_.comps.push_back(cs);
        depthSum += c.depth;
    }
    rawBits_ = double(width) * double(height) * depthSum;

    coding_.resize(comps.size());
    for (size_t i = 0; i < comps.size(); ++i) {
        ComponentCoding &cc = coding_[i];
        cc.index = int32_t(i);
        cc.isSigned = comps[i].isSigned;
        cc.depth = comps[i].depth;
        cc.style.levels = opt_.levels;
        cc.style.blockStyle = opt_.blockStyle;
        cc.style.wavelet = opt_.reversible ? 1 : 0;
        int32_t r = comps[i].depth;
        if (opt_.reversible && opt_.mct && i < 3)
            r = std::max({comps[0].depth, comps[1].depth + 1, comps[2].depth + 1});
        cc.quant = MakeQuantization(opt_.reversible, r, opt_.levels);
    }

    chunks_ = MakeRef<ChunkList>();
    auto head = MakeRef<ByteBuffer>();
    {
        ByteWriter w{Ref<OutStream>(head.get())};
        WriteMarker(w, kSOC);
        WriteSIZ(w, siz_);
        if (opt_.comment) WriteCOM(w, kBanner);
        GlobalStyle g;
        g.sop = opt_.sop;
        g.eph = opt_.eph;
        g.progression = 0;
        g.layers = uint16_t(opt_.layers);
        g.mct = opt_.mct ? 1 : 0;
        WriteCOD(w, g, coding_[0].style);
        uint32_t csiz = uint32_t(coding_.size());
        for (size_t i = 0; i < coding_.size(); ++i)
            if (!(coding_[i].style == coding_[0].style)) WriteCOC(w, uint32_t(i), csiz, coding_[i].style);
        WriteQCD(w, coding_[0].quant);
        for (size_t i = 1; i < coding_.size(); ++i)
            if (!(coding_[i].quant == coding_[0].quant)) WriteQCC(w, uint32_t(i), csiz, coding_[i].quant);
        for (size_t i = 0; i < coding_.size(); ++i)
            if (coding_[i].roiShift > 0) WriteRGN(w, uint32_t(i), csiz, coding_[i].roiShift);
        w.Flush();
    }
    chunks_->Append(Ref<OutStream>(head.get()));

    uint32_t ntiles = siz_.TileColumns() * siz_.TileRows();
    try {
        for (uint32_t t = 0; t < ntiles; ++t)
            tiles_.push_back(new TileEncoder(t, siz_.TileRect(t), siz_, coding_, opt_));
    } catch (...) {
        for (auto *t : tiles_) delete t;
        throw;
    }
    // Blocks are coded as their rows arrive: lossless coding in one layer, which keeps every
    // pass, leaves out the distortion estimates and rate allocation from the start; else
    // each block hands its hull to the allocator as soon as it is coded.
    std::vector<BlockEncoder *> blocks;
    for (auto *t : tiles_) t->CollectBlocks(blocks);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i]->SetIndex(uint32_t(i));
    if (Lossless() && opt_.layers == 1) {
        for (auto *t : tiles_) t->SkipDistortion();
    } else {
        alloc_ = std::make_unique<RateAllocator>(blocks.size(), !rate_.isRate);
        for (auto *t : tiles_) t->SetAllocator(alloc_.get());
    }
}

CodestreamEncoder::~CodestreamEncoder() {
    for (auto *t : tiles_) delete t;
}

void CodestreamEncoder::PutRow(const SampleDesc *descs, const int *order, int sampleWidth) {
    // After a failure the tiles are in no state to take rows: every later row fails too.
    if (failed_) OutStreamError::Raise("ZelkoJ2_Encoder", __LINE__);
    if (finished_ || nextRow_ >= siz_.ysiz) return;
    try {
        PutRowInTiles(descs, order, sampleWidth);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void CodestreamEncoder::PutRowInTiles(const SampleDesc *descs, const int *order, int sampleWidth) {
    if (sampleWidth != 1 && sampleWidth != 2 && sampleWidth != 4 && sampleWidth != 8) {
        int d = coding_.empty() ? 8 : coding_[0].depth;
        sampleWidth = d <= 8 ? 1 : d <= 16 ? 2 : d <= 32 ? 4 : 8;
    }
    // Descriptors in component order.
    std::vector<SampleDesc> byComp(coding_.size());
    for (size_t n = 0; n < coding_.size(); ++n) {
        int c = order ? order[n] : int(n);
        if (c >= 0 && size_t(c) < coding_.size()) byComp[size_t(c)] = descs[n];
    }
    int y = int(nextRow_);
    for (auto *t : tiles_) {
        const Rect &r = t->TileRect();
        if (y >= r.y0 && y < r.y1) {
            t->PutRow(y, byComp.data(), sampleWidth);
            if (y + 1 == r.y1) t->EndRows();
        }
    }
    ++nextRow_;
    if (nextRow_ == siz_.ysiz) Finish();
}

std::vector<double> CodestreamEncoder::LayerTargets() const {
    std::vector<double> t;
    int L = opt_.layers;
    if (rate_.isRate) {
        double T = std::max({rawBits_ * 1.25e-5, 1.0, rawBits_ * rate_.value / 8.0});
        for (int l = 1; l <= L; ++l) t.push_back(l * T / L);
    } else {
        double q = rate_.value;
        double c = q >= 1 ? 1.0 : 1.0 - std::pow(1.0 - q, 9);
        for (int l = 1; l <= L; ++l) t.push_back(l * c / L);
    }
    return t;
}

void CodestreamEncoder::Finish() {
    finished_ = true;
    const int L = opt_.layers;
    // Lossless coding must reach every decoder bit-exact: its last layer carries every
    // pass, also those that the distortion estimate counts as no gain.
    const bool lossless = Lossless();
    for (auto *t : tiles_) t->EndRows();
    std::vector<BlockEncoder *> blocks;
    for (auto *t : tiles_) t->CollectBlocks(blocks);
    LayerTable table;
    table.layers = L;
    table.passes.assign(blocks.size() * size_t(L), 0);
    table.ends.assign(blocks.size() * size_t(L), 0);
    {
        if (alloc_) alloc_->Finish();
        std::vector<double> targets = LayerTargets();
        for (int l = 0; l < L; ++l) {
            std::vector<int> counts;
            if (lossless && l == L - 1) {
                counts.resize(blocks.size());
                for (size_t i = 0; i < blocks.size(); ++i) counts[i] = blocks[i]->Passes();
            } else {
                counts = rate_.isRate ? alloc_->AllocateBytes(targets[size_t(l)])
                                      : alloc_->AllocateQuality(targets[size_t(l)]);
            }
            // A layer sends the passes up to its count, none that an earlier layer sent.
            for (size_t i = 0; i < blocks.size(); ++i) {
                const size_t at = size_t(blocks[i]->Index()) * size_t(L) + size_t(l);
                const int before = l > 0 ? table.passes[at - 1] : 0;
                table.passes[at] = uint8_t(std::max(before, std::min(counts[i], blocks[i]->Passes())));
            }
        }
        alloc_.reset();
    }
    std::vector<BlockEncoder *>().swap(blocks);
    for (auto *t : tiles_) t->Layers(table);
    // Each tile goes to its chunk as it is produced (the destructor must not delete it again).
    for (auto *&t : tiles_) {
        TileEncoder *tile = t;
        t = nullptr;
        Ref<TileBody> body;
        try {
            body = Ref<TileBody>(new TileBody(tile));
        } catch (...) {
            delete tile;
            throw;
        }
        chunks_->Append(Ref<OutStream>(tile->Produce(*body, table).get()));
    }
    tiles_.clear();
    auto eoc = MakeRef<ByteBuffer>();
    const uint8_t m[2] = {0xFF, kEOC};
    eoc->Write(m, 2);
    chunks_->Append(Ref<OutStream>(eoc.get()));
    if (out_) chunks_->WriteTo(*out_);
}

} // namespace ZelkoJ2
