// Tier-1 decoding of one code-block: significance propagation, magnitude refinement and
// cleanup passes through the MQ decoder, raw (bypass) passes, and the code-block styles.
#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

namespace {

// The passes go over a block a stripe column (four samples, one above the other) at a
// time, so the state is kept as one word per stripe column. Its low 18 bits are the
// significance of a window three columns wide (west, the column, east) and six rows high
// (the row above the stripe, its four rows, the row below): bit 3 * (i + 1) + j for row i
// (-1 to 4) and column j (0 west, 1 the column, 2 east). The next 18 bits hold the signs
// of the same samples (set with their significance), then four "visited by this plane's
// significance pass" bits and four "refined before" bits, one per row of the stripe.
// Sample r of the column sees its eight neighbours as the nine bits from 3 * r on (bit 4
// of those is the sample itself), so most decisions need the one word; whether a column
// has anything to code in a pass is one test of it. A sample that becomes significant sets
// its bit in the words of its own column, the columns beside it and, for the first and
// last rows of a stripe, in those of the stripe above and below; the border of one word
// around the block is never coded itself. Under the vertically causal style the stripe
// above is not told, which is exactly what hides the row below from a stripe's last row.
using Word = uint64_t;
constexpr int kSignShift = 18;
constexpr Word kWindow = (Word(1) << 18) - 1;
constexpr int kVisitShift = 36, kRefinedShift = 40;
constexpr Word kVisits = Word(0xF) << kVisitShift;
constexpr uint32_t kNeighbourMask = 0x1FF & ~0x10u; // of a sample's nine bits, all but its own

inline Word SigBit(int r) { return Word(1) << (3 * r + 4); }
inline Word VisitBit(int r) { return Word(1) << (kVisitShift + r); }
inline Word RefinedBit(int r) { return Word(1) << (kRefinedShift + r); }

struct ContextTables {
    uint8_t zc[3][512];  // zero coding context by a sample's nine window bits, per orientation kind
    uint8_t sign[256];   // sign context (low 5 bits) and XOR bit (bit 7): bits 1 3 5 7 the
                         // significance of the N W E S neighbours, bits 0 2 4 6 their signs
    ContextTables() {
        for (int n = 0; n < 512; ++n) {
            auto b = [n](int k) { return (n >> k) & 1; };
            int h = b(3) + b(5);
            int v = b(1) + b(7);
            int d = b(0) + b(2) + b(6) + b(8);
            zc[0][n] = ZeroCodingContextLlLh(h, v, d);
            zc[1][n] = ZeroCodingContextLlLh(v, h, d);
            zc[2][n] = ZeroCodingContextHh(h + v, d);
        }
        for (int n = 0; n < 256; ++n) {
            auto contrib = [n](int k) { return ((n >> k) & 1) ? (((n >> (k - 1)) & 1) ? -1 : 1) : 0; };
            int hs = contrib(3) + contrib(5);
            int vs = contrib(1) + contrib(7);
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
        : w_(w), h_(h), stride_(w + 2), causal_(style & kStyleCausal),
          zc_(g_ctx.zc[orient == 3 ? 2 : (orient == 1 ? 1 : 0)]) {
        // One scratch area per thread, reused from block to block; only the state words
        // need clearing (a magnitude is written when its sample becomes significant).
        thread_local std::vector<Word> words;
        thread_local std::vector<uint32_t> mags;
        const size_t n = size_t(stride_) * size_t((h + 3) / 4 + 2);
        if (words.size() < n) words.resize(n);
        if (mags.size() < size_t(w) * size_t(h)) mags.resize(size_t(w) * size_t(h));
        words_ = words.data();
        mag_ = mags.data();
        std::memset(words_, 0, n * sizeof(Word));
        ResetBlockDecContexts(ctx_);
    }

    void ResetContexts() { ResetBlockDecContexts(ctx_); }
    void StartMq(const uint8_t *d, size_t n) { mq_.Start(d, n); }
    void StartRaw(const uint8_t *d, size_t n) { raw_.Start(d, n); }

    // raw: the pass's bits come from the raw (bypass) decoder
    // (Out of line: each pass has the registers to itself, and shows apart in a profile.)
    template <bool raw> [[gnu::noinline]] void SigPass(int p);
    template <bool raw> [[gnu::noinline]] void RefPass(int p);
    [[gnu::noinline]] void CleanupPass(int p, bool segsym);
    void Output(int32_t *out, ptrdiff_t stride) const {
        for (int y0 = 0; y0 < h_; y0 += 4) {
            const Word *col = Column(y0 >> 2, 0);
            for (int y = y0; y < std::min(y0 + 4, h_); ++y) {
                const int r = y - y0;
                const uint32_t *m = mag_ + size_t(y) * size_t(w_);
                int32_t *o = out + y * stride;
                for (int x = 0; x < w_; ++x) {
                    const Word wd = col[x] >> (3 * r + 4);
                    const int32_t v = (wd & 1) ? int32_t(m[x]) : 0;
                    o[x] = ((wd >> kSignShift) & 1) ? -v : v;
                }
            }
        }
    }

private:
    Word *Column(int stripe, int x) const { return words_ + size_t(stripe + 1) * size_t(stride_) + size_t(x + 1); }
    uint32_t DecodeSign(MqDecoder &mq, Word wd, int r) {
        const uint32_t sig = uint32_t(wd >> (3 * r)) & 0xAA, sgn = uint32_t(wd >> (3 * r + kSignShift + 1)) & 0x55;
        const uint8_t e = g_ctx.sign[sig | sgn];
        return mq.DecodeFlat(ctx_[e & 31]) ^ uint32_t(e >> 7);
    }
    // Marks sample r of the column at c (of stripe column x, row y) significant with the
    // given sign and tells its neighbours.
    void Significant(Word *c, int r, int x, int y, uint32_t neg, int p) {
        const Word m = (Word(neg & 1) << kSignShift) | 1;
        const int sh = 3 * (r + 1);
        c[-1] |= m << (sh + 2); // the east neighbour of the column to the west
        c[0] |= m << (sh + 1);
        c[1] |= m << sh;
        // Rows 0 and 3 tell the stripes above (row 4 of theirs) and below (row -1); the
        // other rows write masks of zero there, which costs less than a branch on the row.
        const Word up = m & (Word(0) - Word((r == 0) & !causal_)), down = m & (Word(0) - Word(r == 3));
        Word *a = c - stride_, *b = c + stride_;
        a[-1] |= up << 17;
        a[0] |= up << 16;
        a[1] |= up << 15;
        b[-1] |= down << 2;
        b[0] |= down << 1;
        b[1] |= down;
        mag_[size_t(y) * size_t(w_) + size_t(x)] = 3u << p; // one and a half of plane p, with the fraction bit
    }

    int w_, h_, stride_;
    bool causal_;
    const uint8_t *zc_;
    Word *words_;
    uint32_t *mag_;
    MqDecContext ctx_[18];
    MqDecoder mq_;
    RawDecoder raw_;
};

// The rows of a stripe column, as four bits (bit r for row r): which are significant,
// which this plane's significance pass visited.
inline uint32_t SigRows(Word wd) {
    const uint32_t own = uint32_t(wd >> 4) & 0x249;
    return (own & 1) | ((own >> 2) & 2) | ((own >> 4) & 4) | ((own >> 6) & 8);
}
inline uint32_t VisitRows(Word wd) { return uint32_t(wd >> kVisitShift) & 0xF; }
// The rows the significance pass codes, as bits 3 * r: not significant, with a significant
// neighbour. A window row is any of its three bits; a sample's neighbourhood is the window
// rows of its own row and the rows above and below (its own bit, being clear, adds nothing).
inline uint32_t SigPassRows(Word wd) {
    const uint32_t s = uint32_t(wd) & uint32_t(kWindow);
    const uint32_t t = (s | (s >> 1) | (s >> 2)) & 0x9249;
    return (t | (t >> 3) | (t >> 6)) & ~(s >> 4) & 0x249;
}
// The row of a bit 3 * r.
inline int RowOfBit(int b) { return (b * 11) >> 5; }

// The passes work on a copy of the MQ decoder's state, which then stays in registers.
// Each pass works out from a column's word which of its rows it codes and goes over those
// rows only, so that a column with nothing to code costs one test, and the rows passed
// over cost no branch each.
template <bool raw>
void T1::SigPass(int p) {
    MqDecoder mq = mq_;
    for (int y0 = 0; y0 < h_; y0 += 4) {
        const int rows = std::min(4, h_ - y0);
        const uint32_t present = 0x249u & ((1u << (3 * rows)) - 1);
        Word *c = Column(y0 >> 2, 0);
        for (int x = 0; x < w_; ++x, ++c) {
            Word wd = *c;
            uint32_t todo = SigPassRows(wd) & present;
            if (!todo) continue;
            do {
                const int b = __builtin_ctz(todo), r = RowOfBit(b);
                const uint32_t nb = uint32_t(wd >> b) & 0x1FF;
                wd |= VisitBit(r);
                uint32_t sig;
                if constexpr (raw) sig = raw_.Bit();
                else sig = mq.DecodeFlat(ctx_[zc_[nb]]);
                todo &= ~((2u << b) - 1);
                if (sig) {
                    uint32_t neg;
                    if constexpr (raw) neg = raw_.Bit();
                    else neg = DecodeSign(mq, wd, r);
                    *c = wd;
                    Significant(c, r, x, y0 + r, neg, p);
                    wd = *c;
                    // the rows below may have gained a neighbour
                    todo = SigPassRows(wd) & present & ~((2u << b) - 1);
                }
            } while (todo);
            *c = wd;
        }
    }
    mq_ = mq;
}

template <bool raw>
void T1::RefPass(int p) {
    MqDecoder mq = mq_;
    const uint32_t half = 1u << p;
    for (int y0 = 0; y0 < h_; y0 += 4) {
        const int rows = std::min(4, h_ - y0);
        const uint32_t present = (1u << rows) - 1;
        Word *c = Column(y0 >> 2, 0);
        uint32_t *m = mag_ + size_t(y0) * size_t(w_);
        for (int x = 0; x < w_; ++x, ++c, ++m) {
            Word wd = *c;
            uint32_t todo = SigRows(wd) & ~VisitRows(wd) & present;
            if (!todo) continue;
            auto refine = [&](int r) {
                uint32_t bit;
                if constexpr (raw) {
                    bit = raw_.Bit();
                } else {
                    // 16 once refined before, else 15 with a significant neighbour, else 14
                    const uint32_t refined = uint32_t(wd >> (kRefinedShift + r)) & 1;
                    const uint32_t near = (uint32_t(wd >> (3 * r)) & kNeighbourMask) != 0;
                    bit = mq.DecodeFlat(ctx_[14 + (refined << 1) + (near & (refined ^ 1))]);
                }
                uint32_t &v = m[size_t(r) * size_t(w_)];
                v += (half ^ (0u - (bit ^ 1))) + (bit ^ 1); // + half for a 1, - half for a 0
            };
            if (todo == 0xF) {
                // the common case below the first planes: the four rows in turn, no loop
                refine(0);
                refine(1);
                refine(2);
                refine(3);
            } else {
                do {
                    refine(__builtin_ctz(todo));
                    todo &= todo - 1;
                } while (todo);
            }
            *c = wd | (Word(SigRows(wd) & ~VisitRows(wd) & present) << kRefinedShift);
        }
    }
    mq_ = mq;
}

void T1::CleanupPass(int p, bool segsym) {
    MqDecoder mq = mq_;
    MqDecContext uniform = MqDecInitial(46); // never adapts
    for (int y0 = 0; y0 < h_; y0 += 4) {
        const int rows = std::min(4, h_ - y0);
        const uint32_t present = (1u << rows) - 1;
        Word *c = Column(y0 >> 2, 0);
        for (int x = 0; x < w_; ++x, ++c) {
            Word wd = *c;
            // The rows neither significant nor visited by this plane's significance pass;
            // the others have nothing to code, only their visits to forget.
            uint32_t todo = ~(SigRows(wd) | VisitRows(wd)) & present;
            if (rows == 4 && !(wd & kWindow)) {
                // Nothing significant around: the run mode.
                if (!mq.Decode(ctx_[17])) continue;
                int r = int(mq.Decode(uniform)) << 1;
                r |= int(mq.Decode(uniform));
                Significant(c, r, x, y0 + r, DecodeSign(mq, wd, r), p);
                wd = *c;
                todo &= ~((2u << r) - 1);
            }
            auto code = [&](int r) {
                const uint32_t nb = uint32_t(wd >> (3 * r)) & 0x1FF;
                if (mq.Decode(ctx_[zc_[nb]])) {
                    *c = wd;
                    Significant(c, r, x, y0 + r, DecodeSign(mq, wd, r), p);
                    wd = *c;
                }
            };
            if (todo == 0xF) {
                code(0);
                code(1);
                code(2);
                code(3);
            } else {
                while (todo) {
                    code(__builtin_ctz(todo));
                    todo &= todo - 1;
                }
            }
            *c = wd & ~kVisits;
        }
    }
    if (segsym) {
        // The segmentation symbol 1010: a mismatch marks a damaged pass, which a lenient
        // decoder keeps.
        for (int i = 0; i < 4; ++i) mq.Decode(uniform);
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
