#include "ZelkoJ2_BlockEncoder.h"

#include "ZelkoJ2_Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ZelkoJ2 {

namespace {

// Zero-coding contexts by neighbour word D + 8V + 32H, one table per orientation.
struct ZcTables {
    uint8_t t[3][88];
    ZcTables() {
        for (int h = 0; h <= 2; ++h)
            for (int v = 0; v <= 2; ++v)
                for (int d = 0; d <= 4; ++d) {
                    int idx = d + 8 * v + 32 * h;
                    t[0][idx] = ZeroCodingContextLlLh(h, v, d);
                    t[1][idx] = ZeroCodingContextLlLh(v, h, d); // HL: H and V exchanged
                    t[2][idx] = ZeroCodingContextHh(h + v, d);
                }
    }
};
const ZcTables g_zc;

// Sign context and XOR bit by 5 Hs + Vs + 12.
struct SignTable {
    uint8_t ctx[25];
    uint8_t xorBit[25];
    SignTable() {
        for (int hs = -2; hs <= 2; ++hs)
            for (int vs = -2; vs <= 2; ++vs) {
                int h = hs > 0 ? 1 : (hs < 0 ? -1 : 0);
                int v = vs > 0 ? 1 : (vs < 0 ? -1 : 0);
                int i = 5 * hs + vs + 12;
                int c;
                if (h == 0) c = v == 0 ? 9 : 10;
                else c = v == 0 ? 12 : (v == h ? 13 : 11);
                ctx[i] = uint8_t(c);
                xorBit[i] = (5 * hs + vs < 0) ? 1 : 0;
            }
    }
};
const SignTable g_sign;

struct DistTables {
    double sig[32];
    double ref[64];
    DistTables() {
        for (int i = 0; i < 32; ++i) sig[i] = 0.75 + 3.0 * i / 32.0;
        for (int i = 0; i < 64; ++i) {
            double y = i / 32.0;
            double f = y - std::floor(y) - 0.5;
            ref[i] = (y - 1) * (y - 1) - f * f;
        }
    }
};
const DistTables g_dist;

} // namespace

// The coding of one block: the state of its samples, the MQ coder and the passes as they
// are made, one per thread, reused from block to block.
class BlockCoder {
public:
    template <class T>
    CodedPasses Code(BlockEncoder &b, const T *coeffs, ptrdiff_t rowStep, ByteBuffer &out, uint64_t outBase);

private:
    void SigPass(int p, bool raw);
    void RefPass(int p, bool raw);
    void CleanupPass(int p);
    void BecomeSignificant(MqRegs &r, MqContext *ctx, int i, int y);
    void EndMqPass(bool last);
    double SigValue(uint32_t mag, int p) const;
    double RefValue(uint32_t mag, int p) const;

    int w_ = 0, h_ = 0;
    double weight_ = 0;
    bool irreversible_ = false;
    bool reset_ = false, termAll_ = false, causal_ = false, predictable_ = false, segmentation_ = false;
    bool distortion_ = true;
    int stride_ = 0;
    // Each sample's word holds its neighbour word D + 8V + 32H in the low 7 bits and the
    // flags below; the border of one sample around the block stays insignificant.
    static constexpr uint32_t kNbMask = 0x7F, kSig = 1u << 8, kNeg = 1u << 9, kVisited = 1u << 10,
                              kFirstRef = 1u << 11;
    size_t cells_ = 0;
    std::vector<uint32_t> scratch_;
    uint32_t *st_ = nullptr;
    uint32_t *mag_ = nullptr;
    int insignificant_ = 0;
    MqEncoder coder_;
    MqContext contexts_[18];
    MqContext *ctx_ = contexts_;
    const uint8_t *zc_ = nullptr;
    MqEncoder *mq_ = &coder_;
    ByteBuffer *data_ = nullptr;
    size_t base_ = 0;
    std::vector<double> decreases_;
    std::vector<uint32_t> passEnds_; // where the terminated passes end in the data buffer
    std::vector<uint32_t> ends_;     // the block's cumulative pass lengths
    int cursor_ = 0;
    double passDecrease_ = 0;
    double scale_ = 0;
    bool exactPlane_ = false;
};

BlockEncoder::BlockEncoder(int width, int height, int mb, int orientation, double weight, bool irreversible,
                           uint8_t style)
    : weight_(weight), w_(uint16_t(width)), h_(uint16_t(height)), mb_(uint8_t(mb)), orient_(uint8_t(orientation)),
      style_(style), irreversible_(irreversible) {}

double BlockCoder::SigValue(uint32_t mag, int p) const {
    if (exactPlane_) return scale_;
    uint32_t idx = (p >= 5 ? mag >> (p - 5) : mag << (5 - p)) & 31;
    return g_dist.sig[idx] * scale_;
}

double BlockCoder::RefValue(uint32_t mag, int p) const {
    if (exactPlane_) return (mag & 1) ? 0.0 : scale_;
    uint32_t idx = (p >= 5 ? mag >> (p - 5) : mag << (5 - p)) & 63;
    return g_dist.ref[idx] * scale_;
}

namespace {
// 0 for an insignificant sample, else 1 or -1 by its sign (worked out without branches).
inline int SignState(uint32_t w) {
    const int sig = int((w >> 8) & 1);
    return sig - 2 * (sig & int((w >> 9) & 1));
}
} // namespace

[[gnu::always_inline]] inline void BlockCoder::BecomeSignificant(MqRegs &r, MqContext *ctx, int i, int y) {
    --insignificant_;
    const int s = stride_;
    uint32_t *st = st_;
    if (!(causal_ && (y & 3) == 0)) {
        st[i - s - 1] += 1;
        st[i - s + 1] += 1;
        st[i - s] += 8;
    }
    st[i + s - 1] += 1;
    st[i + s + 1] += 1;
    st[i + s] += 8;
    st[i - 1] += 32;
    st[i + 1] += 32;
    int hs = SignState(st[i - 1]) + SignState(st[i + 1]);
    int vs = SignState(st[i - s]) + ((causal_ && (y & 3) == 3) ? 0 : SignState(st[i + s]));
    int k = 5 * hs + vs + 12;
    uint32_t neg = (st[i] & kNeg) ? 1 : 0;
    mq_->EncodeFlat(r, ctx[g_sign.ctx[k]], neg ^ g_sign.xorBit[k]);
    st[i] |= kSig | kFirstRef;
}

namespace {
// Bit k set where row k of a column of four is insignificant with a significant neighbour.
inline unsigned SigCandidates(const uint32_t *st, int s) {
    unsigned m = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t w = st[k * s];
        m |= unsigned(!(w & (1u << 8)) && (w & 0x7F)) << k;
    }
    return m;
}
// Bit k set where row k is significant and not yet coded in this bit-plane.
inline unsigned RefCandidates(const uint32_t *st, int s) {
    unsigned m = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t w = st[k * s];
        m |= ((w >> 8) & ~(w >> 10) & 1u) << k;
    }
    return m;
}
} // namespace

// The passes code through a local copy of the MQ registers (see MqRegs) and of the
// contexts, which then cannot be taken for sample states written between two symbols.
void BlockCoder::SigPass(int p, bool) {
    const uint32_t bit = 1u << p;
    if (insignificant_ <= 0) return;
    uint32_t *st = st_;
    const uint32_t *mag = mag_;
    const uint8_t *zc = zc_;
    const bool dist = distortion_;
    const int s = stride_;
    MqContext ctx[18];
    std::memcpy(ctx, ctx_, sizeof ctx);
    MqRegs r = mq_->Regs();
    auto code = [&](int i, int y) __attribute__((always_inline)) {
        uint32_t w = st[i];
        st[i] = w | kVisited;
        uint32_t m = mag[i];
        if (m >= bit) {
            mq_->EncodeFlat(r, ctx[zc[w & kNbMask]], 1);
            if (dist) passDecrease_ += SigValue(m, p);
            BecomeSignificant(r, ctx, i, y);
            return true;
        }
        mq_->EncodeFlat(r, ctx[zc[w & kNbMask]], 0);
        return false;
    };
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        const bool full = y1 - y0 == 4;
        for (int x = 0; x < w_; ++x) {
            int i = (y0 + 1) * s + x + 1;
            if (full) {
                // The rows to code, taken lowest first; a sample that becomes significant
                // gives the rows below it neighbours, so they are looked at again.
                unsigned m = SigCandidates(st + i, s);
                while (m) {
                    int k = __builtin_ctz(m);
                    if (code(i + k * s, y0 + k)) m = SigCandidates(st + i, s) & (~0u << (k + 1));
                    else m &= m - 1;
                }
                continue;
            }
            for (int y = y0; y < y1; ++y, i += s) {
                uint32_t w = st[i];
                if ((w & kSig) || !(w & kNbMask)) continue;
                code(i, y);
            }
        }
    }
    mq_->Regs() = r;
    std::memcpy(ctx_, ctx, sizeof ctx);
}

void BlockCoder::RefPass(int p, bool) {
    const uint32_t bit = 1u << p;
    uint32_t *st = st_;
    const uint32_t *mag = mag_;
    const bool dist = distortion_;
    const int s = stride_;
    MqContext ctx[18];
    std::memcpy(ctx, ctx_, sizeof ctx);
    MqRegs r = mq_->Regs();
    auto code = [&](int i) __attribute__((always_inline)) {
        uint32_t w = st[i];
        // 16 after the first refinement; 15 or 14 in it, by whether a neighbour is significant
        const uint32_t first = (w >> 11) & 1;
        const int c = int(16 - first - (first & uint32_t((w & kNbMask) == 0)));
        st[i] = (w & ~kFirstRef) | kVisited;
        uint32_t m = mag[i];
        mq_->EncodeFlat(r, ctx[c], (m & bit) ? 1 : 0);
        if (dist) passDecrease_ += RefValue(m, p);
    };
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        const bool full = y1 - y0 == 4;
        for (int x = 0; x < w_; ++x) {
            int i = (y0 + 1) * s + x + 1;
            if (full) {
                for (unsigned m = RefCandidates(st + i, s); m; m &= m - 1) code(i + __builtin_ctz(m) * s);
                continue;
            }
            for (int y = y0; y < y1; ++y, i += s) {
                if ((st[i] & (kSig | kVisited)) != kSig) continue;
                code(i);
            }
        }
    }
    mq_->Regs() = r;
    std::memcpy(ctx_, ctx, sizeof ctx);
}

void BlockCoder::CleanupPass(int p) {
    const uint32_t bit = 1u << p;
    uint32_t *st = st_;
    if (insignificant_ == 0) {
        for (size_t k = 0; k < cells_; ++k) st[k] &= ~kVisited;
    } else {
        const int s = stride_;
        MqRegs r = mq_->Regs();
        for (int y0 = 0; y0 < h_; y0 += 4) {
            int y1 = std::min(y0 + 4, h_);
            for (int x = 0; x < w_; ++x) {
                int i0 = (y0 + 1) * s + x + 1;
                int y = y0;
                if (y1 - y0 == 4 && (st[i0] & (kSig | kVisited)) && (st[i0 + s] & (kSig | kVisited)) &&
                    (st[i0 + 2 * s] & (kSig | kVisited)) && (st[i0 + 3 * s] & (kSig | kVisited))) {
                    // Every sample was coded in an earlier pass: only the visit marks go.
                    for (int k = 0; k < 4; ++k) st[i0 + k * s] &= ~kVisited;
                    continue;
                }
                if (y1 - y0 == 4 && !((st[i0] | st[i0 + s] | st[i0 + 2 * s] | st[i0 + 3 * s]) & (kNbMask | kSig | kVisited))) {
                    int k = 0;
                    while (k < 4 && mag_[i0 + k * s] < bit) ++k;
                    if (k == 4) {
                        mq_->Encode(r, ctx_[17], 0);
                        continue;
                    }
                    mq_->Encode(r, ctx_[17], 1);
                    mq_->Encode(r, g_uniformContext, uint32_t(k >> 1));
                    mq_->Encode(r, g_uniformContext, uint32_t(k & 1));
                    int i = i0 + k * s;
                    if (distortion_) passDecrease_ += SigValue(mag_[i], p);
                    BecomeSignificant(r, ctx_, i, y0 + k);
                    y = y0 + k + 1;
                }
                for (int i = (y + 1) * s + x + 1; y < y1; ++y, i += s) {
                    uint32_t w = st[i];
                    if (w & kVisited) {
                        st[i] = w & ~kVisited;
                        continue;
                    }
                    if (w & kSig) continue;
                    uint32_t m = mag_[i];
                    if (m >= bit) {
                        mq_->EncodeFlat(r, ctx_[zc_[w & kNbMask]], 1);
                        if (distortion_) passDecrease_ += SigValue(m, p);
                        BecomeSignificant(r, ctx_, i, y);
                    } else {
                        mq_->EncodeFlat(r, ctx_[zc_[w & kNbMask]], 0);
                    }
                }
            }
        }
        mq_->Regs() = r;
    }
    if (segmentation_) {
        mq_->Encode(g_uniformContext, 1);
        mq_->Encode(g_uniformContext, 0);
        mq_->Encode(g_uniformContext, 1);
        mq_->Encode(g_uniformContext, 0);
    }
}

void BlockCoder::EndMqPass(bool last) {
    decreases_[size_t(cursor_)] = passDecrease_;
    passDecrease_ = 0;
    if (reset_) ResetBlockContexts(ctx_);
    if (termAll_ || last) {
        mq_->Terminate(predictable_, passEnds_);
    } else {
        mq_->EndPass();
    }
    ++cursor_;
}

namespace {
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
    zc_ = g_zc.t[b.orient_ == 3 ? 2 : (b.orient_ == 1 ? 1 : 0)];
    data_ = &out;
    base_ = out.Size();
    b.dataOffset_ = outBase + base_;
    stride_ = w_ + 2;
    size_t n = size_t(stride_) * (h_ + 2);
    cells_ = n;
    if (scratch_.size() < 2 * n) scratch_.resize(2 * n);
    st_ = scratch_.data();
    mag_ = scratch_.data() + n;
    std::memset(st_, 0, 4 * n);
    ResetBlockContexts(ctx_);
    uint32_t orMag = 0;
    double sum = 0;
    for (int y = 0; y < h_; ++y) {
        const T *row = coeffs + y * rowStep;
        uint32_t *mrow = mag_ + (y + 1) * stride_ + 1;
        uint32_t *srow = st_ + (y + 1) * stride_ + 1;
        for (int x = 0; x < w_; ++x) {
            int32_t c = row[x];
            uint32_t m = c < 0 ? uint32_t(0) - uint32_t(c) : uint32_t(c);
            mrow[x] = m;
            if (c < 0) srow[x] = kNeg;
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
    if (planes > 0) {
        ends_.assign(size_t(3 * planes - 2), 0);
        decreases_.assign(ends_.size(), 0.0);
        passEnds_.clear();
        cursor_ = 0;
        mq_->Init(data_);
        for (int p = planes - 1; p >= 0; --p) {
            scale_ = std::ldexp(1.0, 2 * p) * weight_;
            exactPlane_ = (p == 0 && !irreversible_);
            if (p != planes - 1) {
                SigPass(p, false);
                EndMqPass(false);
                RefPass(p, false);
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
