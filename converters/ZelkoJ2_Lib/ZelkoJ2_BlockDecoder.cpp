// Tier-1 decoding of one code-block: significance propagation, magnitude refinement and
// cleanup passes through the MQ decoder, raw (bypass) passes, and the code-block styles.
#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

namespace {

// Each sample of a block keeps one state word: the significance of its eight neighbours
// and the signs of the four direct ones (so that its contexts are single table look-ups),
// then its own flags. A sample that becomes significant sets its bits in its neighbours'
// words; the border of one sample around the block never becomes significant itself.
constexpr uint32_t kNW = 1u << 0, kN = 1u << 1, kNE = 1u << 2, kW = 1u << 3, kE = 1u << 4, kSW = 1u << 5,
                   kS = 1u << 6, kSE = 1u << 7;
constexpr uint32_t kNNeg = 1u << 8, kWNeg = 1u << 9, kENeg = 1u << 10, kSNeg = 1u << 11;
constexpr uint32_t kNeighbours = 0xFF;
constexpr uint32_t kSig = 1u << 12, kVisit = 1u << 13, kRefined = 1u << 14, kNeg = 1u << 15;
// The last row of a stripe under the vertically causal style does not see the row below.
constexpr uint32_t kCausalMask = ~(kSW | kS | kSE | kSNeg);

struct ContextTables {
    uint8_t zc[3][256];     // zero coding context by the neighbour bits, per orientation kind
    uint8_t sign[4096];     // sign context (low 5 bits) and XOR bit (bit 7) by the low 12 bits
    ContextTables() {
        for (int n = 0; n < 256; ++n) {
            int h = !!(n & kW) + !!(n & kE);
            int v = !!(n & kN) + !!(n & kS);
            int d = !!(n & kNW) + !!(n & kNE) + !!(n & kSW) + !!(n & kSE);
            zc[0][n] = ZeroCodingContextLlLh(h, v, d);
            zc[1][n] = ZeroCodingContextLlLh(v, h, d);
            zc[2][n] = ZeroCodingContextHh(h + v, d);
        }
        for (int n = 0; n < 4096; ++n) {
            auto contrib = [n](uint32_t sig, uint32_t neg) { return (n & sig) ? ((n & neg) ? -1 : 1) : 0; };
            int hs = contrib(kW, kWNeg) + contrib(kE, kENeg);
            int vs = contrib(kN, kNNeg) + contrib(kS, kSNeg);
            int h = hs > 0 ? 1 : (hs < 0 ? -1 : 0), v = vs > 0 ? 1 : (vs < 0 ? -1 : 0);
            int c, x;
            if (h == 0) { c = v == 0 ? 9 : 10; x = v < 0; }
            else if (h > 0) { c = v == 0 ? 12 : (v > 0 ? 13 : 11); x = 0; }
            else { c = v == 0 ? 12 : (v < 0 ? 13 : 11); x = 1; }
            sign[n] = uint8_t(c | (x << 7));
        }
    }
};
const ContextTables g_ctx;

// Raw (bypass) bits, most significant first; a byte after 0xFF carries 7 bits.
class RawDecoder {
public:
    void Start(const uint8_t *d, size_t n) { data_ = d; len_ = n; pos_ = 0; ct_ = 0; c_ = 0; }
    uint32_t Bit() {
        if (ct_ == 0) {
            bool afterFF = c_ == 0xFF;
            c_ = pos_ < len_ ? data_[pos_] : 0xFF;
            ++pos_;
            ct_ = afterFF ? 7 : 8;
        }
        --ct_;
        return (c_ >> ct_) & 1;
    }

private:
    const uint8_t *data_ = nullptr;
    size_t len_ = 0, pos_ = 0;
    uint32_t c_ = 0;
    int ct_ = 0;
};

class T1 {
public:
    T1(int w, int h, int orient, uint8_t style)
        : w_(w), h_(h), stride_(w + 2), causalMask_((style & kStyleCausal) ? kCausalMask : ~0u),
          zc_(g_ctx.zc[orient == 3 ? 2 : (orient == 1 ? 1 : 0)]) {
        // One scratch area per thread, reused from block to block; only the state words
        // need clearing (a magnitude is written when its sample becomes significant).
        thread_local std::vector<uint32_t> scratch;
        size_t n = size_t(stride_) * size_t(h + 2);
        if (scratch.size() < 2 * n) scratch.resize(2 * n);
        flags_ = scratch.data();
        mag_ = flags_ + n;
        std::memset(flags_, 0, n * sizeof(uint32_t));
        ResetBlockContexts(ctx_);
    }

    void ResetContexts() { ResetBlockContexts(ctx_); }
    void StartMq(const uint8_t *d, size_t n) { mq_.Start(d, n); }
    void StartRaw(const uint8_t *d, size_t n) { raw_.Start(d, n); }

    // raw: the pass's bits come from the raw (bypass) decoder
    template <bool raw> void SigPass(int p);
    template <bool raw> void RefPass(int p);
    void CleanupPass(int p, bool segsym);
    void Output(int32_t *out, ptrdiff_t stride) const {
        for (int y = 0; y < h_; ++y) {
            const uint32_t *f = flags_ + size_t(y + 1) * stride_ + 1;
            const uint32_t *m = mag_ + size_t(y + 1) * stride_ + 1;
            int32_t *o = out + y * stride;
            for (int x = 0; x < w_; ++x) {
                uint32_t fx = f[x];
                int32_t v = (fx & kSig) ? int32_t(m[x]) : 0;
                o[x] = (fx & kNeg) ? -v : v;
            }
        }
    }

private:
    // The state word as a sample of row y sees it (the causal style hides the row below
    // from the last row of a stripe).
    uint32_t Seen(uint32_t f, int y) const { return (y & 3) == 3 ? f & causalMask_ : f; }
    uint32_t DecodeSign(MqDecoder &mq, uint32_t seen) {
        uint8_t e = g_ctx.sign[seen & 0xFFF];
        return mq.DecodeFlat(ctx_[e & 31]) ^ uint32_t(e >> 7);
    }
    // Marks sample f significant with the given sign and tells its neighbours.
    void Significant(uint32_t *f, uint32_t neg, int p) {
        const ptrdiff_t s = stride_;
        *f |= kSig | (neg ? kNeg : 0);
        mag_[f - flags_] = 3u << p; // one and a half of plane p, with the fraction bit
        f[-s - 1] |= kSE;
        f[-s] |= kS | (neg ? kSNeg : 0);
        f[-s + 1] |= kSW;
        f[-1] |= kE | (neg ? kENeg : 0);
        f[1] |= kW | (neg ? kWNeg : 0);
        f[s - 1] |= kNE;
        f[s] |= kN | (neg ? kNNeg : 0);
        f[s + 1] |= kNW;
    }

    int w_, h_, stride_;
    uint32_t causalMask_;
    const uint8_t *zc_;
    uint32_t *flags_;
    uint32_t *mag_;
    MqContext ctx_[18];
    MqDecoder mq_;
    RawDecoder raw_;
};

// The passes work on a copy of the MQ decoder's state, which then stays in registers.
// A whole column of a stripe is passed over at once where none of its samples can be
// coded: in the significance pass when no sample has a significant neighbour (none can
// become significant, so none gains one during the column) or all four are significant,
// in the refinement pass when none is significant.
template <bool raw>
void T1::SigPass(int p) {
    MqDecoder mq = mq_;
    const ptrdiff_t s = stride_;
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        const bool full = y1 - y0 == 4;
        uint32_t *col = flags_ + size_t(y0 + 1) * stride_ + 1;
        for (int x = 0; x < w_; ++x, ++col) {
            uint32_t *f = col;
            if (full) {
                const uint32_t f0 = f[0], f1 = f[s], f2 = f[2 * s], f3 = f[3 * s];
                if (!((f0 | f1 | f2 | f3) & kNeighbours) || (f0 & f1 & f2 & f3 & kSig)) continue;
            }
            for (int y = y0; y < y1; ++y, f += stride_) {
                uint32_t fl = *f;
                if ((fl & kSig) || !(fl & kNeighbours)) continue;
                uint32_t seen = Seen(fl, y);
                if (!(seen & kNeighbours)) continue;
                *f = fl | kVisit;
                if constexpr (raw) {
                    if (raw_.Bit()) Significant(f, raw_.Bit(), p);
                } else {
                    if (mq.Decode(ctx_[zc_[seen & kNeighbours]])) Significant(f, DecodeSign(mq, seen), p);
                }
            }
        }
    }
    mq_ = mq;
}

template <bool raw>
void T1::RefPass(int p) {
    MqDecoder mq = mq_;
    const ptrdiff_t s = stride_;
    uint32_t half = 1u << p;
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        const bool full = y1 - y0 == 4;
        uint32_t *col = flags_ + size_t(y0 + 1) * stride_ + 1;
        for (int x = 0; x < w_; ++x, ++col) {
            uint32_t *f = col;
            if (full && !((f[0] | f[s] | f[2 * s] | f[3 * s]) & kSig)) continue;
            for (int y = y0; y < y1; ++y, f += stride_) {
                uint32_t fl = *f;
                if ((fl & (kSig | kVisit)) != kSig) continue;
                uint32_t bit;
                if constexpr (raw) {
                    bit = raw_.Bit();
                } else {
                    int c = (fl & kRefined) ? 16 : ((Seen(fl, y) & kNeighbours) ? 15 : 14);
                    bit = mq.DecodeFlat(ctx_[c]);
                }
                uint32_t &m = mag_[f - flags_];
                m = bit ? m + half : m - half;
                *f = fl | kRefined;
            }
        }
    }
    mq_ = mq;
}

void T1::CleanupPass(int p, bool segsym) {
    MqDecoder mq = mq_;
    const ptrdiff_t s = stride_;
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        uint32_t *col = flags_ + size_t(y0 + 1) * stride_ + 1;
        for (int x = 0; x < w_; ++x, ++col) {
            int y = y0;
            uint32_t *f = col;
            if (y1 - y0 == 4) {
                // Every sample significant or visited by this plane's significance pass:
                // nothing to code, only the visits to forget.
                const uint32_t f0 = f[0], f1 = f[s], f2 = f[2 * s], f3 = f[3 * s];
                if ((f0 | f0 >> 1) & (f1 | f1 >> 1) & (f2 | f2 >> 1) & (f3 | f3 >> 1) & kSig) {
                    static_assert(kVisit == kSig << 1);
                    f[0] = f0 & ~kVisit;
                    f[s] = f1 & ~kVisit;
                    f[2 * s] = f2 & ~kVisit;
                    f[3 * s] = f3 & ~kVisit;
                    continue;
                }
            }
            if (y1 - y0 == 4 && !((f[0] | f[s] | f[2 * s]) & (kSig | kVisit | kNeighbours)) &&
                !(f[3 * s] & causalMask_ & (kSig | kVisit | kNeighbours))) {
                if (!mq.Decode(ctx_[17])) continue;
                int r = int(mq.Decode(g_uniformContext)) << 1;
                r |= int(mq.Decode(g_uniformContext));
                y = y0 + r;
                f = col + r * s;
                Significant(f, DecodeSign(mq, Seen(*f, y)), p);
                ++y;
                f += s;
            }
            for (; y < y1; ++y, f += s) {
                uint32_t fl = *f;
                if (fl & kVisit) {
                    *f = fl & ~kVisit;
                    continue;
                }
                if (fl & kSig) continue;
                uint32_t seen = Seen(fl, y);
                if (mq.Decode(ctx_[zc_[seen & kNeighbours]])) Significant(f, DecodeSign(mq, seen), p);
            }
        }
    }
    if (segsym) {
        // The segmentation symbol 1010: a mismatch marks a damaged pass, which a lenient
        // decoder keeps.
        for (int i = 0; i < 4; ++i) mq.Decode(g_uniformContext);
    }
    mq_ = mq;
}

} // namespace

void DecodeCodeBlock(const uint8_t *data, size_t dataLen, const std::vector<CodewordSegment> &segs, int width,
                     int height, int orientation, int mb, int zeroPlanes, uint8_t style, int32_t *out, ptrdiff_t stride) {
    int p0 = mb - 1 - zeroPlanes;
    if (p0 < 0 || segs.empty()) {
        for (int y = 0; y < height; ++y) std::memset(out + y * stride, 0, size_t(width) * sizeof(int32_t));
        return;
    }
    // Magnitudes live with one fraction bit in 31 bits.
    if (p0 > 29) BlockDecError::Raise("ZelkoJ2_BlockDecoder", __LINE__);
    T1 t1(width, height, orientation, style);
    bool bypass = style & kStyleBypass, reset = style & kStyleReset, segsym = style & kStyleSegmentation;
    int k = 0;
    size_t offset = 0;
    for (const auto &seg : segs) {
        if (seg.passes <= 0) continue;
        // A segment never reaches past the bytes that arrived.
        size_t len = std::min<size_t>(seg.bytes, dataLen - offset);
        const uint8_t *d = data + offset;
        offset += len;
        bool rawSeg = bypass && k >= 10 && (k % 3) != 0;
        if (rawSeg) t1.StartRaw(d, len);
        else t1.StartMq(d, len);
        for (int i = 0; i < seg.passes; ++i, ++k) {
            int plane = p0 - (k + 2) / 3;
            if (plane < 0) goto finished;
            int kind = (k + 2) % 3;
            bool raw = bypass && k >= 10 && kind != 2;
            if (kind == 0) raw ? t1.SigPass<true>(plane) : t1.SigPass<false>(plane);
            else if (kind == 1) raw ? t1.RefPass<true>(plane) : t1.RefPass<false>(plane);
            else t1.CleanupPass(plane, segsym);
            if (reset) t1.ResetContexts();
        }
    }
finished:
    t1.Output(out, stride);
}

} // namespace ZelkoJ2
