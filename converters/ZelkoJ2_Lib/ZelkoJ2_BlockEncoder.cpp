/*
 * Codes a block of signed coefficients as MQ-coded bit-plane passes and records each pass's
 * cumulative length and fall in distortion. EncodeBlock hands the block to the calling thread's
 * coder, whose Code splits signs from magnitudes and works from the top plane down to plane 0.
 * Within a plane the significance pass marks what it visits, the refinement pass skips those
 * samples, and the cleanup pass codes the rest and clears the marks, so their order is fixed.
 * EndMqPass must follow each pass. The lengths and decreases stay in the thread's coder, while
 * offset, size and counts go back into the block.
 */
#include "ZelkoJ2_BlockEncoder.h"

#include "ZelkoJ2_Geometry.h"
#include "ZelkoJ2_StripeState.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ZelkoJ2 {

namespace {

using namespace stripe;

// Distortion decreases in units of the squared plane step, 4^p, with reconstruction at the middle
// of the interval known so far. For a newly significant sample of (1 + f) steps the error falls
// from (1 + f)^2 to (f - 0.5)^2, which is 0.75 + 3f; f is kept to five bits.
struct DistTables {
    double sig[32];
    double ref[64];
    DistTables() {
        for (int i = 0; i < 32; ++i) sig[i] = 0.75 + 3.0 * i / 32.0;
        // y is what lies below plane p + 1, in steps of 2^p. The estimate moves from 1 to the
        // middle of the half that the bit selects. Entries can be negative: at i = 32, y is 1 and
        // the squared error grows from 0 to 0.25.
        for (int i = 0; i < 64; ++i) {
            double y = i / 32.0;
            double f = y - std::floor(y) - 0.5;
            ref[i] = (y - 1) * (y - 1) - f * f;
        }
    }
};
// Filled once during static initialisation and const afterwards, so the coding threads can share
// it without a lock.
const DistTables g_dist;

} // namespace

// The coding of one block: the state of its samples, the MQ coder and the passes as they
// are made, one per thread, reused from block to block.
class BlockCoder {
public:
    template <class T>
    CodedPasses Code(BlockEncoder &b, const T *coeffs, ptrdiff_t rowStep, ByteBuffer &out, uint64_t outBase);

private:
    // (Out of line: each pass has the registers to itself, and shows apart in a profile.)
    [[gnu::noinline]] void SigPass(int p);
    [[gnu::noinline]] void RefPass(int p);
    [[gnu::noinline]] void CleanupPass(int p);
    void EndMqPass(bool last);
    double SigValue(uint32_t mag, int p) const;
    double RefValue(uint32_t mag, int p) const;
    Word *Column(int stripe, int x) const { return words_ + size_t(stripe + 1) * size_t(stride_) + size_t(x + 1); }
    // The magnitudes of a stripe column, its four rows side by side (0 below the block).
    const uint32_t *Mags(int stripe, int x) const { return mag_ + (size_t(stripe) * size_t(w_) + size_t(x)) * 4; }

    int w_ = 0, h_ = 0;
    double weight_ = 0;
    bool irreversible_ = false;
    // Copied from the block's style byte by Code, as the coder is reused for blocks of other
    // styles.
    bool reset_ = false, termAll_ = false, causal_ = false, predictable_ = false, segmentation_ = false;
    bool distortion_ = true;
    int stride_ = 0;
    // The state words (see ZelkoJ2_StripeState.h), with the samples' signs from the start.
    std::vector<Word> wordStore_;
    std::vector<uint32_t> magStore_;
    Word *words_ = nullptr;
    uint32_t *mag_ = nullptr;
    // Samples not yet significant. It starts at w * h, and the significance and cleanup passes
    // subtract what they find; at 0 both can skip their coding loops.
    int insignificant_ = 0;
    const uint8_t *zc_ = nullptr;
    MqEncoder coder_;
    // Refinement uses contexts 14 to 16 and the run mode 17; significance and sign contexts come
    // from the lookup tables.
    MqDecContext ctx_[18];
    // Points into this same object, so a copied or moved BlockCoder would still code through the
    // old one's coder.
    MqEncoder *mq_ = &coder_;
    // Borrowed from the caller, and set only while Code runs.
    ByteBuffer *data_ = nullptr;
    size_t base_ = 0;
    std::vector<double> decreases_;
    std::vector<uint32_t> passEnds_; // where the terminated passes end in the data buffer
    std::vector<uint32_t> ends_;     // the block's cumulative pass lengths
    // Index of the pass being coded, advanced by EndMqPass.
    int cursor_ = 0;
    // Distortion decrease gathered by the current pass; EndMqPass files it and sets it back to 0.
    double passDecrease_ = 0;
    double scale_ = 0;
    bool exactPlane_ = false;
};

// The sizes and parameters must fit the narrow fields, since the casts silently cut larger values.
BlockEncoder::BlockEncoder(int width, int height, int mb, int orientation, double weight, bool irreversible,
                           uint8_t style)
    : weight_(weight), w_(uint16_t(width)), h_(uint16_t(height)), mb_(uint8_t(mb)), orient_(uint8_t(orientation)),
      style_(style), irreversible_(irreversible) {}

double BlockCoder::SigValue(uint32_t mag, int p) const {
    // On the exact plane the only magnitude that can become significant is 1, so the squared error
    // falls from 1 to 0.
    if (exactPlane_) return scale_;
    // Takes the five bits below plane p. For magnitude 13 at p = 3, 13 << 2 is 52 and the index
    // 20, giving 2.625 * 64 = 168 times the weight: 13^2 less the squared error 1 of the estimate
    // 12.
    uint32_t idx = (p >= 5 ? mag >> (p - 5) : mag << (5 - p)) & 31;
    return g_dist.sig[idx] * scale_;
}

double BlockCoder::RefValue(uint32_t mag, int p) const {
    // Before the last bit the estimate is the odd value of the pair, so an odd magnitude gains
    // nothing and an even one loses a squared error of 1.
    if (exactPlane_) return (mag & 1) ? 0.0 : scale_;
    // Six bits here, as the bit of plane p itself counts too. For magnitude 13 at p = 1 the index
    // is 16 and the entry 0.25; times 4 that is 1, the estimate going from 14 to 13.
    uint32_t idx = (p >= 5 ? mag >> (p - 5) : mag << (5 - p)) & 63;
    return g_dist.ref[idx] * scale_;
}

namespace {
// Codes the sign of row r of the column at c, which has just been coded as significant,
// and tells its neighbours. The column's own word is wd (kept in a register), the others
// are in memory; up is all ones where the stripe above is told (row 0, not vertically
// causal).
[[gnu::always_inline]] inline void CodeSignificant(MqEncoder &mq, MqRegs &r, MqDecContext *ctx, Word *c, Word &wd,
                                               int row, int stride, Word up) {
    const uint32_t neg = uint32_t(wd >> (kNegShift + row)) & 1;
    // The low five bits of e choose the context and bit 7 is the predicted sign; the coded bit
    // tells whether the prediction failed. The context must be taken before MarkSignificant
    // changes the word, as the decoder does.
    const uint32_t e = SignContext(wd, row);
    mq.EncodeFlat(r, ctx[e & 31], neg ^ (e >> 7));
    MarkSignificant(c, wd, row, stride, up, neg);
}
} // namespace

// The passes code through a local copy of the MQ registers (see MqRegs) and of the
// contexts, and work out from a column's word which of its rows they code, as the
// decoder does.
void BlockCoder::SigPass(int p) {
    // Nothing is left to become significant. The caller still ends the pass, so it keeps its place
    // in the arrays with a decrease of 0.
    if (insignificant_ <= 0) return;
    MqEncoder &mq = *mq_;
    MqRegs r = mq.Regs();
    MqDecContext ctx[18];
    std::memcpy(ctx, ctx_, sizeof ctx);
    const uint8_t *zc = zc_;
    const bool dist = distortion_, causal = causal_;
    const int stride = stride_, w = w_, h = h_;
    int newly = 0;
    double decrease = 0;
    for (int y0 = 0, sn = 0; y0 < h; y0 += 4, ++sn) {
        const int rows = std::min(4, h - y0);
        // One bit for each row at positions 0, 3, 6 and 9, cut to the rows that exist: a stripe of
        // two rows gives 0x009.
        const uint32_t present = 0x249u & ((1u << (3 * rows)) - 1);
        Word *c = Column(sn, 0);
        const uint32_t *m = Mags(sn, 0);
        for (int x = 0; x < w; ++x, ++c, m += 4) {
            Word wd = *c;
            uint32_t todo = SigPassRows(wd) & present;
            if (!todo) continue;
            do {
                const int b = __builtin_ctz(todo), row = RowOfBit(b);
                const uint32_t nb = uint32_t(wd >> b) & 0x1FF;
                wd |= VisitBit(row);
                const uint32_t mv = m[row];
                const uint32_t sig = (mv >> p) & 1;
                mq.EncodeFlat(r, ctx[zc[nb]], sig);
                // Drops this row and those above it, so rows are coded strictly downwards; b = 3
                // clears bits 0 to 3.
                todo &= ~((2u << b) - 1);
                if (sig) {
                    // (A branch: the outcome is known long before the coder needs it, and
                    // coding the sign and telling the neighbours always costs more.)
                    CodeSignificant(mq, r, ctx, c, wd, row, stride, Word(0) - Word((row == 0) & !causal));
                    ++newly;
                    if (dist) decrease += SigValue(mv, p);
                    // the rows below may have gained a neighbour
                    todo = SigPassRows(wd) & present & ~((2u << b) - 1);
                }
            } while (todo);
            *c = wd;
        }
    }
    insignificant_ -= newly;
    passDecrease_ += decrease;
    // The local copies must go back before EndMqPass, which works on the coder and on ctx_
    // themselves.
    mq.Regs() = r;
    std::memcpy(ctx_, ctx, sizeof ctx);
}

void BlockCoder::RefPass(int p) {
    MqEncoder &mq = *mq_;
    MqRegs r = mq.Regs();
    MqDecContext ctx[18];
    std::memcpy(ctx, ctx_, sizeof ctx);
    const bool dist = distortion_;
    const int w = w_, h = h_;
    double decrease = 0;
    for (int y0 = 0, sn = 0; y0 < h; y0 += 4, ++sn) {
        const int rows = std::min(4, h - y0);
        const uint32_t present = (1u << rows) - 1;
        Word *c = Column(sn, 0);
        const uint32_t *m = Mags(sn, 0);
        for (int x = 0; x < w; ++x, ++c, m += 4) {
            const Word wd = *c;
            // Samples that became significant in this plane's significance pass carry a visit
            // mark; their bit of plane p is already coded, so they are left out.
            uint32_t todo = SigRows(wd) & ~VisitRows(wd) & present;
            if (!todo) continue;
            auto refine = [&](int row) __attribute__((always_inline)) {
                // 16 once refined before, else 15 with a significant neighbour, else 14
                const uint32_t refined = uint32_t(wd >> (kRefinedShift + row)) & 1;
                const uint32_t near = (uint32_t(wd >> (3 * row)) & kNeighbourMask) != 0;
                const uint32_t mv = m[row];
                mq.EncodeFlat(r, ctx[14 + (refined << 1) + (near & (refined ^ 1))], (mv >> p) & 1);
                if (dist) decrease += RefValue(mv, p);
            };
            *c = wd | (Word(todo) << kRefinedShift);
            EachRow(todo, refine);
        }
    }
    passDecrease_ += decrease;
    mq.Regs() = r;
    std::memcpy(ctx_, ctx, sizeof ctx);
}

void BlockCoder::CleanupPass(int p) {
    const int w = w_, h = h_;
    if (insignificant_ == 0) {
        // Every sample was coded in an earlier pass: only the visit marks go.
        for (int sn = 0; sn < (h + 3) / 4; ++sn) {
            Word *c = Column(sn, 0);
            for (int x = 0; x < w; ++x) c[x] &= ~kVisits;
        }
    } else {
        MqEncoder &mq = *mq_;
        MqRegs r = mq.Regs();
        MqDecContext ctx[18];
        std::memcpy(ctx, ctx_, sizeof ctx);
        MqDecContext uniform = MqDecInitial(46); // never adapts
        const uint8_t *zc = zc_;
        const bool dist = distortion_, causal = causal_;
        const int stride = stride_;
        int newly = 0;
        double decrease = 0;
        for (int y0 = 0, sn = 0; y0 < h; y0 += 4, ++sn) {
            const int rows = std::min(4, h - y0);
            const uint32_t present = (1u << rows) - 1;
            Word *c = Column(sn, 0);
            const uint32_t *m = Mags(sn, 0);
            for (int x = 0; x < w; ++x, ++c, m += 4) {
                Word wd = *c;
                // The rows neither significant nor visited by this plane's significance
                // pass; the others have nothing to code, only their visits to forget.
                uint32_t todo = ~(SigRows(wd) | VisitRows(wd)) & present;
                if (!todo) {
                    *c = wd & ~kVisits;
                    continue;
                }
                if (rows == 4 && !(wd & kWindow)) {
                    // Nothing significant around: the run mode.
                    const uint32_t bits = ((m[0] >> p) & 1) | (((m[1] >> p) & 1) << 1) | (((m[2] >> p) & 1) << 2) |
                                          (((m[3] >> p) & 1) << 3);
                    // Four zeros cost a single decision. The word has not changed, so nothing is
                    // written back.
                    if (!bits) {
                        mq.Encode(r, ctx[17], 0);
                        continue;
                    }
                    // The first significant row from the top, sent as two bits, high one first:
                    // bits 1100 in binary give row 2, coded as 1 then 0.
                    const int row = __builtin_ctz(bits);
                    mq.Encode(r, ctx[17], 1);
                    mq.Encode(r, uniform, uint32_t(row >> 1));
                    mq.Encode(r, uniform, uint32_t(row & 1));
                    CodeSignificant(mq, r, ctx, c, wd, row, stride, Word(0) - Word((row == 0) & !causal));
                    ++newly;
                    if (dist) decrease += SigValue(m[row], p);
                    // The rows down to the run's end are settled by its position. After row 2 only
                    // row 3 is left for the normal coding below.
                    todo &= ~((2u << row) - 1);
                }
                // Reads wd by reference, so a row sees neighbours that became significant higher
                // up in the same column.
                auto code = [&](int row) __attribute__((always_inline)) {
                    const uint32_t nb = uint32_t(wd >> (3 * row)) & 0x1FF;
                    const uint32_t mv = m[row];
                    const uint32_t sig = (mv >> p) & 1;
                    mq.EncodeFlat(r, ctx[zc[nb]], sig);
                    if (sig) {
                        CodeSignificant(mq, r, ctx, c, wd, row, stride, Word(0) - Word((row == 0) & !causal));
                        ++newly;
                        if (dist) decrease += SigValue(mv, p);
                    }
                };
                EachRow(todo, code);
                *c = wd & ~kVisits;
            }
        }
        insignificant_ -= newly;
        passDecrease_ += decrease;
        mq.Regs() = r;
        std::memcpy(ctx_, ctx, sizeof ctx);
    }
    // Stands after both branches, so the symbol is written even when no sample was left to code.
    // These calls use the coder's own registers, which is why the local copy is stored first.
    if (segmentation_) {
        mq_->Encode(g_uniformContext, 1);
        mq_->Encode(g_uniformContext, 0);
        mq_->Encode(g_uniformContext, 1);
        mq_->Encode(g_uniformContext, 0);
    }
}

// Closes the pass just coded. Code later reads one entry of passEnds_ for each pass, so by the
// final Terminate the passes closed with EndPass must have theirs too.
void BlockCoder::EndMqPass(bool last) {
    decreases_[size_t(cursor_)] = passDecrease_;
    passDecrease_ = 0;
    if (reset_) ResetBlockDecContexts(ctx_);
    if (termAll_ || last) {
        mq_->Terminate(predictable_, passEnds_);
    } else {
        mq_->EndPass();
    }
    ++cursor_;
}

namespace {
// Its stores only grow, so blocks of similar size soon need no allocation. A thread can code just
// one block at a time through it.
thread_local BlockCoder t_coder;
} // namespace

CodedPasses BlockEncoder::EncodeBlock(const int32_t *coeffs, ptrdiff_t rowStep, ByteBuffer &out, uint64_t outBase) {
    return t_coder.Code(*this, coeffs, rowStep, out, outBase);
}

CodedPasses BlockEncoder::EncodeBlock(const int16_t *coeffs, ptrdiff_t rowStep, ByteBuffer &out, uint64_t outBase) {
    return t_coder.Code(*this, coeffs, rowStep, out, outBase);
}

template <class T>
CodedPasses BlockCoder::Code(BlockEncoder &b, const T *coeffs, ptrdiff_t rowStep, ByteBuffer &out,
                             uint64_t outBase) {
    w_ = b.w_;
    h_ = b.h_;
    weight_ = b.weight_;
    irreversible_ = b.irreversible_;
    reset_ = b.style_ & kStyleReset;
    termAll_ = b.style_ & kStyleTermAll;
    causal_ = b.style_ & kStyleCausal;
    predictable_ = b.style_ & kStylePredictable;
    segmentation_ = b.style_ & kStyleSegmentation;
    distortion_ = b.distortion_;
    zc_ = g_ctx.zc[b.orient_ == 3 ? 2 : (b.orient_ == 1 ? 1 : 0)];
    data_ = &out;
    // The buffer may already hold other blocks' data; pass ends are made relative to this
    // position.
    base_ = out.Size();
    b.dataOffset_ = outBase + base_;
    // One spare word on either side, and a spare stripe above and below, let a sample tell its
    // neighbours without edge tests. A 64 x 64 block takes 66 * 18 = 1188 words.
    stride_ = w_ + 2;
    const int stripes = (h_ + 3) / 4;
    const size_t nw = size_t(stride_) * size_t(stripes + 2), nm = size_t(stripes) * size_t(w_) * 4;
    if (wordStore_.size() < nw) wordStore_.resize(nw);
    if (magStore_.size() < nm) magStore_.resize(nm);
    words_ = wordStore_.data();
    mag_ = magStore_.data();
    std::memset(words_, 0, nw * sizeof(Word));
    // The store still holds an earlier block's magnitudes, so a short last stripe is zeroed before
    // its real rows are filled in.
    if (h_ & 3) std::memset(mag_ + (nm - size_t(w_) * 4), 0, size_t(w_) * 4 * sizeof(uint32_t));
    ResetBlockDecContexts(ctx_);
    uint32_t orMag = 0;
    double sum = 0;
    for (int y = 0; y < h_; ++y) {
        const T *row = coeffs + y * rowStep;
        uint32_t *mrow = mag_ + size_t(y >> 2) * size_t(w_) * 4 + size_t(y & 3);
        Word *crow = Column(y >> 2, 0);
        const int negShift = kNegShift + (y & 3);
        for (int x = 0; x < w_; ++x) {
            int32_t c = row[x];
            // Negated as unsigned, so that the most negative 32-bit value gives 2^31 without
            // signed overflow.
            uint32_t m = c < 0 ? uint32_t(0) - uint32_t(c) : uint32_t(c);
            mrow[4 * x] = m;
            crow[x] |= Word(c < 0) << negShift;
            // The OR has the same top bit as the largest magnitude, which is all the plane count
            // needs.
            orMag |= m;
            if (distortion_) sum += double(c) * double(c);
        }
    }
    const double d0 = weight_ * sum;
    insignificant_ = w_ * h_;
    const int planes = orMag ? FloorLog2(orMag) + 1 : 0;
    b.planes_ = uint8_t(planes);
    ends_.clear();
    decreases_.clear();
    // A block of zeros skips all coding and leaves no planes, passes or bytes.
    if (planes > 0) {
        // Three passes a plane, but one for the top plane: 4 planes make 10 passes.
        ends_.assign(size_t(3 * planes - 2), 0);
        decreases_.assign(ends_.size(), 0.0);
        passEnds_.clear();
        cursor_ = 0;
        mq_->Init(data_);
        for (int p = planes - 1; p >= 0; --p) {
            scale_ = std::ldexp(1.0, 2 * p) * weight_;
            // Reversible coefficients are known exactly after plane 0, so the midpoint tables do
            // not apply there.
            exactPlane_ = (p == 0 && !irreversible_);
            // In the top plane nothing is significant yet, so there is nothing to propagate from
            // or refine and the cleanup pass codes it alone.
            if (p != planes - 1) {
                SigPass(p);
                EndMqPass(false);
                RefPass(p);
                EndMqPass(false);
            }
            CleanupPass(p);
            EndMqPass(p == 0);
        }
        for (size_t k = 0; k < ends_.size(); ++k) ends_[k] = uint32_t(passEnds_[k] - base_);
    }
    b.passes_ = uint8_t(ends_.size());
    b.dataBytes_ = ends_.empty() ? 0 : ends_.back();
    data_ = nullptr;
    return {ends_.data(), decreases_.data(), ends_.size(), d0};
}

// Subtracts the decreases in turn: d0 = 100 with decreases 60 and 30 gives distortions 100, 40 and
// 10. Distortion can rise between points, since a refinement decrease may be negative. Without the
// estimates d0 is 0 as well, and so is every distortion.
void CodedPasses::RdPoints(std::vector<RdPoint> &pts) const {
    pts.clear();
    pts.reserve(count + 1);
    pts.push_back({0.0, d0});
    double d = d0;
    for (size_t k = 0; k < count; ++k) {
        d -= decreases[k];
        pts.push_back({double(ends[k]), d});
    }
}

} // namespace ZelkoJ2
