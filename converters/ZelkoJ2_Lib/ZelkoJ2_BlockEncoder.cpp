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

BlockEncoder::BlockEncoder(int width, int height, int mb, int orientation, double weight, bool irreversible,
                           uint8_t style)
    : w_(width), h_(height), mb_(mb), orient_(orientation), weight_(weight), irreversible_(irreversible) {
    reset_ = style & kStyleReset;
    termAll_ = style & kStyleTermAll;
    causal_ = style & kStyleCausal;
    predictable_ = style & kStylePredictable;
    segmentation_ = style & kStyleSegmentation;
    ResetBlockContexts(ctx_);
    zc_ = g_zc.t[orientation == 3 ? 2 : (orientation == 1 ? 1 : 0)];
}

double BlockEncoder::SigValue(uint32_t mag, int p) const {
    if (exactPlane_) return scale_;
    uint32_t idx = (p >= 5 ? mag >> (p - 5) : mag << (5 - p)) & 31;
    return g_dist.sig[idx] * scale_;
}

double BlockEncoder::RefValue(uint32_t mag, int p) const {
    if (exactPlane_) return (mag & 1) ? 0.0 : scale_;
    uint32_t idx = (p >= 5 ? mag >> (p - 5) : mag << (5 - p)) & 63;
    return g_dist.ref[idx] * scale_;
}

namespace {
inline int SignState(uint32_t w) {
    return (w & (1u << 8)) ? ((w & (1u << 9)) ? -1 : 1) : 0;
}
} // namespace

[[gnu::always_inline]] inline void BlockEncoder::BecomeSignificant(MqRegs &r, int i, int y) {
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
    mq_.Encode(r, ctx_[g_sign.ctx[k]], neg ^ g_sign.xorBit[k]);
    st[i] |= kSig | kFirstRef;
}

// The passes code through a local copy of the MQ registers (see MqRegs).
void BlockEncoder::SigPass(int p, bool) {
    const uint32_t bit = 1u << p;
    if (insignificant_ <= 0) return;
    uint32_t *st = st_;
    MqRegs r = mq_.Regs();
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        const bool full = y1 - y0 == 4;
        const int s = stride_;
        for (int x = 0; x < w_; ++x) {
            int i = (y0 + 1) * s + x + 1;
            if (full) {
                // A column of four that this pass passes over whole: no sample with a
                // significant neighbour, or all four significant.
                uint32_t w0 = st[i], w1 = st[i + s], w2 = st[i + 2 * s], w3 = st[i + 3 * s];
                if (!((w0 | w1 | w2 | w3) & kNbMask) || (w0 & w1 & w2 & w3 & kSig)) continue;
            }
            for (int y = y0; y < y1; ++y, i += s) {
                uint32_t w = st[i];
                if ((w & kSig) || !(w & kNbMask)) continue;
                st[i] = w | kVisited;
                uint32_t m = mag_[i];
                if (m >= bit) {
                    mq_.Encode(r, ctx_[zc_[w & kNbMask]], 1);
                    if (distortion_) passDecrease_ += SigValue(m, p);
                    BecomeSignificant(r, i, y);
                } else {
                    mq_.Encode(r, ctx_[zc_[w & kNbMask]], 0);
                }
            }
        }
    }
    mq_.Regs() = r;
}

void BlockEncoder::RefPass(int p, bool) {
    const uint32_t bit = 1u << p;
    uint32_t *st = st_;
    MqRegs r = mq_.Regs();
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        const bool full = y1 - y0 == 4;
        const int s = stride_;
        for (int x = 0; x < w_; ++x) {
            int i = (y0 + 1) * s + x + 1;
            // A column of four without a significant sample has nothing to refine.
            if (full && !((st[i] | st[i + s] | st[i + 2 * s] | st[i + 3 * s]) & kSig)) continue;
            for (int y = y0; y < y1; ++y, i += s) {
                uint32_t w = st[i];
                if ((w & (kSig | kVisited)) != kSig) continue;
                int c;
                if (w & kFirstRef) {
                    c = (w & kNbMask) ? 15 : 14;
                    st[i] = (w & ~kFirstRef) | kVisited;
                } else {
                    c = 16;
                    st[i] = w | kVisited;
                }
                uint32_t m = mag_[i];
                mq_.Encode(r, ctx_[c], (m & bit) ? 1 : 0);
                if (distortion_) passDecrease_ += RefValue(m, p);
            }
        }
    }
    mq_.Regs() = r;
}

void BlockEncoder::CleanupPass(int p) {
    const uint32_t bit = 1u << p;
    uint32_t *st = st_;
    if (insignificant_ == 0) {
        for (size_t k = 0; k < cells_; ++k) st[k] &= ~kVisited;
    } else {
        const int s = stride_;
        MqRegs r = mq_.Regs();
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
                        mq_.Encode(r, ctx_[17], 0);
                        continue;
                    }
                    mq_.Encode(r, ctx_[17], 1);
                    mq_.Encode(r, g_uniformContext, uint32_t(k >> 1));
                    mq_.Encode(r, g_uniformContext, uint32_t(k & 1));
                    int i = i0 + k * s;
                    if (distortion_) passDecrease_ += SigValue(mag_[i], p);
                    BecomeSignificant(r, i, y0 + k);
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
                        mq_.Encode(r, ctx_[zc_[w & kNbMask]], 1);
                        if (distortion_) passDecrease_ += SigValue(m, p);
                        BecomeSignificant(r, i, y);
                    } else {
                        mq_.Encode(r, ctx_[zc_[w & kNbMask]], 0);
                    }
                }
            }
        }
        mq_.Regs() = r;
    }
    if (segmentation_) {
        mq_.Encode(g_uniformContext, 1);
        mq_.Encode(g_uniformContext, 0);
        mq_.Encode(g_uniformContext, 1);
        mq_.Encode(g_uniformContext, 0);
    }
}

void BlockEncoder::EndMqPass(bool last) {
    passes_[cursor_].decrease = passDecrease_;
    passDecrease_ = 0;
    if (reset_) ResetBlockContexts(ctx_);
    if (termAll_ || last) {
        passes_[cursor_].terminates = true;
        mq_.Terminate(predictable_, passEnds_);
    } else {
        mq_.EndPass();
    }
    ++cursor_;
}

void BlockEncoder::EncodeBlock(const int32_t *coeffs, ptrdiff_t rowStep, ByteBuffer &out) {
    data_ = &out;
    base_ = out.Size();
    stride_ = w_ + 2;
    size_t n = size_t(stride_) * (h_ + 2);
    cells_ = n;
    // One scratch area per thread, reused from block to block.
    thread_local std::vector<uint32_t> scratch;
    if (scratch.size() < 2 * n) scratch.resize(2 * n);
    st_ = scratch.data();
    mag_ = scratch.data() + n;
    std::memset(st_, 0, 4 * n);
    uint32_t orMag = 0;
    double sum = 0;
    for (int y = 0; y < h_; ++y) {
        const int32_t *row = coeffs + y * rowStep;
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
    d0_ = weight_ * sum;
    insignificant_ = w_ * h_;
    planes_ = orMag ? FloorLog2(orMag) + 1 : 0;
    if (planes_ > 0) {
        passes_.assign(size_t(3 * planes_ - 2), Pass{});
        passEnds_.clear();
        cursor_ = 0;
        mq_.Init(data_);
        for (int p = planes_ - 1; p >= 0; --p) {
            scale_ = std::ldexp(1.0, 2 * p) * weight_;
            exactPlane_ = (p == 0 && !irreversible_);
            if (p != planes_ - 1) {
                SigPass(p, false);
                EndMqPass(false);
                RefPass(p, false);
                EndMqPass(false);
            }
            CleanupPass(p);
            EndMqPass(p == 0);
        }
        for (size_t k = 0; k < passes_.size(); ++k) passes_[k].end = uint32_t(passEnds_[k] - base_);
    }
    // Only the pass data live on.
    st_ = nullptr;
    mag_ = nullptr;
    cells_ = 0;
    std::vector<uint32_t>().swap(passEnds_);
}

std::vector<RdPoint> BlockEncoder::GetRdPoints() const {
    std::vector<RdPoint> pts;
    pts.reserve(passes_.size() + 1);
    pts.push_back({0.0, d0_});
    double d = d0_;
    for (auto &p : passes_) {
        d -= p.decrease;
        pts.push_back({double(p.end), d});
    }
    return pts;
}

int BlockEncoder::FormLayers() {
    int L = int(layerPasses_.size());
    contributions_.assign(size_t(L), Contribution_{});
    firstLayer_ = L;
    int cur = 0;
    for (int l = 0; l < L; ++l) {
        int target = std::min(layerPasses_[l], int(passes_.size()));
        Contribution_ &c = contributions_[l];
        c.start = cur > 0 ? passes_[cur - 1].end : 0;
        while (cur < target) {
            int first = cur;
            while (cur < target - 1 && !passes_[cur].terminates) ++cur;
            ++cur; // the segment ends with a terminated pass or the layer's last
            uint32_t from = first > 0 ? passes_[first - 1].end : 0;
            c.segments.push_back({cur - first, passes_[cur - 1].end - from});
        }
        c.bytes = cur > 0 ? passes_[cur - 1].end - c.start : 0;
        if (!c.segments.empty() && firstLayer_ == L) firstLayer_ = l;
    }
    return firstLayer_;
}

} // namespace ZelkoJ2
