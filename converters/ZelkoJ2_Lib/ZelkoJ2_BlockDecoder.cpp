// Tier-1 decoding of one code-block: significance propagation, magnitude refinement and
// cleanup passes through the MQ decoder, raw (bypass) passes, and the code-block styles.
#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Decoder.h"
#include "ZelkoJ2_StripeState.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

namespace {

using namespace stripe;

// The MQ-coded passes have a build for the processors with the x86-64-v3 instructions,
// which count the decoder's renormalisation shifts with lzcnt: one cycle in the chain from
// one decision to the next, where the plain build's bsr takes up to four. The passes do no
// floating-point arithmetic, so every build decodes the same values.
#define ZELKOJ2_PASS_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))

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
        : w_(w), h_(h), stride_(w + 2), causal_(style & kStyleCausal),
          zc_(g_ctx.zc[orient == 3 ? 2 : (orient == 1 ? 1 : 0)]) {
        // One scratch area per thread, reused from block to block; only the state words
        // need clearing (a magnitude is written when its sample becomes significant).
        thread_local std::vector<Word> words;
        thread_local std::vector<uint32_t> mags;
        const size_t n = size_t(stride_) * size_t((h + 3) / 4 + 2), nm = size_t(w) * size_t((h + 3) / 4) * 4;
        if (words.size() < n) words.resize(n);
        if (mags.size() < nm) mags.resize(nm);
        words_ = words.data();
        mag_ = mags.data();
        std::memset(words_, 0, n * sizeof(Word));
        ResetBlockDecContexts(ctx_);
    }

    void ResetContexts() { ResetBlockDecContexts(ctx_); }
    void StartMq(const uint8_t *d, size_t n) { mq_.Start(d, n); }
    void StartRaw(const uint8_t *d, size_t n) { raw_.Start(d, n); }

    // The passes, out of line: each has the registers to itself, and shows apart in a
    // profile. The raw ones take their bits from the raw (bypass) decoder.
    ZELKOJ2_PASS_CLONES void SigPassMq(int p);
    ZELKOJ2_PASS_CLONES void RefPassMq(int p);
    ZELKOJ2_PASS_CLONES void CleanupPass(int p, bool segsym);
    [[gnu::noinline]] void SigPassRaw(int p) { SigPass<true>(p); }
    [[gnu::noinline]] void RefPassRaw(int p) { RefPass<true>(p); }
    void Output(int32_t *out, ptrdiff_t stride) const {
        for (int y0 = 0; y0 < h_; y0 += 4) {
            const Word *col = Column(y0 >> 2, 0);
            const uint32_t *m = Mags(y0 >> 2, 0);
            for (int y = y0; y < std::min(y0 + 4, h_); ++y) {
                const int r = y - y0;
                int32_t *o = out + y * stride;
                for (int x = 0; x < w_; ++x) {
                    // without a branch: whether a sample is significant is a coin toss
                    const Word wd = col[x] >> (3 * r + 4);
                    const int32_t sig = -int32_t(wd & 1), neg = -int32_t((wd >> kSignShift) & 1);
                    const int32_t v = int32_t(m[4 * x + r]) & sig;
                    o[x] = (v ^ neg) - neg;
                }
            }
        }
    }

private:
    template <bool raw> [[gnu::always_inline]] inline void SigPass(int p);
    template <bool raw> [[gnu::always_inline]] inline void RefPass(int p);

    Word *Column(int stripe, int x) const { return words_ + size_t(stripe + 1) * size_t(stride_) + size_t(x + 1); }
    // The magnitudes of a stripe column, its four rows side by side.
    uint32_t *Mags(int stripe, int x) const { return mag_ + (size_t(stripe) * size_t(w_) + size_t(x)) * 4; }

    int w_, h_, stride_;
    bool causal_;
    const uint8_t *zc_;
    Word *words_;
    uint32_t *mag_;
    MqDecContext ctx_[18];
    MqDecoder mq_;
    RawDecoder raw_;
};

[[gnu::always_inline]] inline uint32_t DecodeSign(MqDecoder &mq, MqDecRegs &mr, MqDecContext *ctx, Word wd, int r) {
    const uint32_t e = SignContext(wd, r);
    return mq.DecodeFlat(mr, ctx[e & 31]) ^ (e >> 7);
}
// Marks row r of the column at c significant with the given sign and tells its
// neighbours; the column's own word is wd (kept in a register), the others are in memory,
// m the column's magnitudes. up is all ones where the stripe above is told (row 0, not
// vertically causal).
[[gnu::always_inline]] inline void Significant(Word *c, Word &wd, uint32_t *m, int r, int stride, Word up,
                                               uint32_t neg, int p) {
    MarkSignificant(c, wd, r, stride, up, neg);
    m[r] = 3u << p; // one and a half of plane p, with the fraction bit
}

// The passes work on a copy of the MQ decoder's registers and of the contexts, which then
// stay in machine registers and on the stack. Each pass works out from a column's word which of its
// rows it codes and goes over those rows only, so that a column with nothing to code costs
// one test, and the rows passed over cost no branch each.
template <bool raw>
void T1::SigPass(int p) {
    MqDecRegs mr = mq_.Regs();
    MqDecContext ctx[18];
    std::memcpy(ctx, ctx_, sizeof ctx);
    const uint8_t *zc = zc_;
    const int w = w_, h = h_, stride = stride_;
    const bool causal = causal_;
    for (int y0 = 0; y0 < h; y0 += 4) {
        const int rows = std::min(4, h - y0);
        const uint32_t present = 0x249u & ((1u << (3 * rows)) - 1);
        Word *c = Column(y0 >> 2, 0);
        uint32_t *m = Mags(y0 >> 2, 0);
        for (int x = 0; x < w; ++x, ++c, m += 4) {
            Word wd = *c;
            uint32_t todo = SigPassRows(wd) & present;
            if (!todo) continue;
            do {
                const int b = __builtin_ctz(todo), r = RowOfBit(b);
                const uint32_t nb = uint32_t(wd >> b) & 0x1FF;
                wd |= VisitBit(r);
                uint32_t sig;
                if constexpr (raw) sig = raw_.Bit();
                else sig = mq_.DecodeFlat(mr, ctx[zc[nb]]);
                todo &= ~((2u << b) - 1);
                if (sig) {
                    uint32_t neg;
                    if constexpr (raw) neg = raw_.Bit();
                    else neg = DecodeSign(mq_, mr, ctx, wd, r);
                    Significant(c, wd, m, r, stride, Word(0) - Word((r == 0) & !causal), neg, p);
                    // the rows below may have gained a neighbour
                    todo = SigPassRows(wd) & present & ~((2u << b) - 1);
                }
            } while (todo);
            *c = wd;
        }
    }
    mq_.Regs() = mr;
    std::memcpy(ctx_, ctx, sizeof ctx);
}

template <bool raw>
void T1::RefPass(int p) {
    MqDecRegs mr = mq_.Regs();
    MqDecContext ctx[18];
    std::memcpy(ctx, ctx_, sizeof ctx);
    const uint32_t half = 1u << p;
    const int w = w_, h = h_;
    for (int y0 = 0; y0 < h; y0 += 4) {
        const int rows = std::min(4, h - y0);
        const uint32_t present = (1u << rows) - 1;
        Word *c = Column(y0 >> 2, 0);
        uint32_t *m = Mags(y0 >> 2, 0);
        for (int x = 0; x < w; ++x, ++c, m += 4) {
            const Word wd = *c;
            uint32_t todo = SigRows(wd) & ~VisitRows(wd) & present;
            if (!todo) continue;
            *c = wd | (Word(todo) << kRefinedShift);
            auto refine = [&](int r) __attribute__((always_inline)) {
                uint32_t bit;
                if constexpr (raw) {
                    bit = raw_.Bit();
                } else {
                    // 16 once refined before, else 15 with a significant neighbour, else 14
                    const uint32_t refined = uint32_t(wd >> (kRefinedShift + r)) & 1;
                    const uint32_t near = (uint32_t(wd >> (3 * r)) & kNeighbourMask) != 0;
                    bit = mq_.DecodeFlat(mr, ctx[14 + (refined << 1) + (near & (refined ^ 1))]);
                }
                m[r] += (half ^ (0u - (bit ^ 1))) + (bit ^ 1); // + half for a 1, - half for a 0
            };
            EachRow(todo, refine);
        }
    }
    mq_.Regs() = mr;
    std::memcpy(ctx_, ctx, sizeof ctx);
}

ZELKOJ2_PASS_CLONES void T1::SigPassMq(int p) { SigPass<false>(p); }
ZELKOJ2_PASS_CLONES void T1::RefPassMq(int p) { RefPass<false>(p); }

ZELKOJ2_PASS_CLONES void T1::CleanupPass(int p, bool segsym) {
    MqDecRegs mr = mq_.Regs();
    MqDecContext ctx[18];
    std::memcpy(ctx, ctx_, sizeof ctx);
    MqDecContext uniform = MqDecInitial(46); // never adapts
    const uint8_t *zc = zc_;
    const int w = w_, h = h_, stride = stride_;
    const bool causal = causal_;
    for (int y0 = 0; y0 < h; y0 += 4) {
        const int rows = std::min(4, h - y0);
        const uint32_t present = (1u << rows) - 1;
        Word *c = Column(y0 >> 2, 0);
        uint32_t *m = Mags(y0 >> 2, 0);
        for (int x = 0; x < w; ++x, ++c, m += 4) {
            Word wd = *c;
            // The rows neither significant nor visited by this plane's significance pass;
            // the others have nothing to code, only their visits to forget.
            uint32_t todo = ~(SigRows(wd) | VisitRows(wd)) & present;
            if (!todo) {
                *c = wd & ~kVisits;
                continue;
            }
            if (rows == 4 && !(wd & kWindow)) {
                // Nothing significant around: the run mode.
                if (!mq_.Decode(mr, ctx[17])) continue;
                int r = int(mq_.Decode(mr, uniform)) << 1;
                r |= int(mq_.Decode(mr, uniform));
                Significant(c, wd, m, r, stride, Word(0) - Word((r == 0) & !causal), DecodeSign(mq_, mr, ctx, wd, r), p);
                todo &= ~((2u << r) - 1);
            }
            auto code = [&](int r) __attribute__((always_inline)) {
                const uint32_t nb = uint32_t(wd >> (3 * r)) & 0x1FF;
                if (mq_.Decode(mr, ctx[zc[nb]]))
                    Significant(c, wd, m, r, stride, Word(0) - Word((r == 0) & !causal), DecodeSign(mq_, mr, ctx, wd, r), p);
            };
            EachRow(todo, code);
            *c = wd & ~kVisits;
        }
    }
    if (segsym) {
        // The segmentation symbol 1010: a mismatch marks a damaged pass, which a lenient
        // decoder keeps.
        for (int i = 0; i < 4; ++i) mq_.Decode(mr, uniform);
    }
    mq_.Regs() = mr;
    std::memcpy(ctx_, ctx, sizeof ctx);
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
            if (kind == 0) raw ? t1.SigPassRaw(plane) : t1.SigPassMq(plane);
            else if (kind == 1) raw ? t1.RefPassRaw(plane) : t1.RefPassMq(plane);
            else t1.CleanupPass(plane, segsym);
            if (reset) t1.ResetContexts();
        }
    }
finished:
    t1.Output(out, stride);
}

} // namespace ZelkoJ2
