#include "ZelkoJ2_BlockEncoder.h"

#include "ZelkoJ2_Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
                    t[0][idx] = LlLh(h, v, d);
                    t[1][idx] = LlLh(v, h, d); // HL: H and V exchanged
                    t[2][idx] = Hh(h + v, d);
                }
    }
    static uint8_t LlLh(int h, int v, int d) {
        if (h == 2) return 8;
        if (h == 1) return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
        if (v == 2) return 4;
        if (v == 1) return 3;
        return d >= 2 ? 2 : (d == 1 ? 1 : 0);
    }
    static uint8_t Hh(int hv, int d) {
        if (d >= 3) return 8;
        if (d == 2) return hv >= 1 ? 7 : 6;
        if (d == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
        return hv >= 2 ? 2 : (hv == 1 ? 1 : 0);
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

void BlockEncoder::BecomeSignificant(int i, int y, bool mqSign) {
    --insignificant_;
    const int s = stride_;
    bool firstRow = causal_ && (y & 3) == 0;
    if (!firstRow) {
        nb_[i - s - 1] += 1;
        nb_[i - s + 1] += 1;
        nb_[i - s] += 8;
    }
    nb_[i + s - 1] += 1;
    nb_[i + s + 1] += 1;
    nb_[i + s] += 8;
    nb_[i - 1] += 32;
    nb_[i + 1] += 32;
    int neg = neg_[i];
    if (mqSign) {
        int hs = sign_[i - 1] + sign_[i + 1];
        int vs = sign_[i - s] + ((causal_ && (y & 3) == 3) ? 0 : sign_[i + s]);
        int k = 5 * hs + vs + 12;
        mq_.Encode(ctx_[g_sign.ctx[k]], uint32_t(neg ^ g_sign.xorBit[k]));
    }
    sign_[i] = neg ? -1 : 1;
}

void BlockEncoder::SigPass(int p, bool) {
    const uint32_t bit = 1u << p;
    if (insignificant_ > 0) {
        for (int y0 = 0; y0 < h_; y0 += 4) {
            int y1 = std::min(y0 + 4, h_);
            for (int x = 0; x < w_; ++x) {
                for (int y = y0; y < y1; ++y) {
                    int i = (y + 1) * stride_ + x + 1;
                    if (sign_[i] || !nb_[i]) continue;
                    flags_[i] |= 1;
                    uint32_t m = mag_[i];
                    uint32_t b = m >= bit;
                    mq_.Encode(ctx_[zc_[nb_[i]]], b);
                    if (b) {
                        flags_[i] |= 2;
                        passDecrease_ += SigValue(m, p);
                        BecomeSignificant(i, y, true);
                    }
                }
            }
        }
    }
}

void BlockEncoder::RefPass(int p, bool) {
    const uint32_t bit = 1u << p;
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        for (int x = 0; x < w_; ++x) {
            for (int y = y0; y < y1; ++y) {
                int i = (y + 1) * stride_ + x + 1;
                if (!sign_[i] || (flags_[i] & 1)) continue;
                flags_[i] |= 1;
                uint32_t m = mag_[i];
                int c;
                if (flags_[i] & 2) {
                    flags_[i] &= uint8_t(~2);
                    c = nb_[i] ? 15 : 14;
                } else {
                    c = 16;
                }
                mq_.Encode(ctx_[c], (m & bit) ? 1 : 0);
                passDecrease_ += RefValue(m, p);
            }
        }
    }
}

void BlockEncoder::CleanupPass(int p) {
    const uint32_t bit = 1u << p;
    if (insignificant_ == 0) {
        for (auto &f : flags_) f &= uint8_t(~1);
    } else {
        auto codeOne = [&](int i, int y) {
            if (flags_[i] & 1) {
                flags_[i] &= uint8_t(~1);
                return;
            }
            if (sign_[i]) return;
            uint32_t m = mag_[i];
            uint32_t b = m >= bit;
            mq_.Encode(ctx_[zc_[nb_[i]]], b);
            if (b) {
                flags_[i] |= 2;
                passDecrease_ += SigValue(m, p);
                BecomeSignificant(i, y, true);
            }
        };
        for (int y0 = 0; y0 < h_; y0 += 4) {
            int y1 = std::min(y0 + 4, h_);
            for (int x = 0; x < w_; ++x) {
                int i0 = (y0 + 1) * stride_ + x + 1;
                int y = y0;
                if (y1 - y0 == 4) {
                    const int s = stride_;
                    bool rl = !(flags_[i0] & 1) && !(flags_[i0 + s] & 1) && !(flags_[i0 + 2 * s] & 1) &&
                              !(flags_[i0 + 3 * s] & 1) && !nb_[i0] && !nb_[i0 + s] && !nb_[i0 + 2 * s] &&
                              !nb_[i0 + 3 * s] && !sign_[i0] && !sign_[i0 + s] && !sign_[i0 + 2 * s] &&
                              !sign_[i0 + 3 * s];
                    if (rl) {
                        int k = 0;
                        while (k < 4 && mag_[i0 + k * s] < bit) ++k;
                        if (k == 4) {
                            mq_.Encode(ctx_[17], 0);
                            continue;
                        }
                        mq_.Encode(ctx_[17], 1);
                        mq_.Encode(g_uniformContext, uint32_t(k >> 1));
                        mq_.Encode(g_uniformContext, uint32_t(k & 1));
                        int i = i0 + k * s;
                        flags_[i] |= 2;
                        passDecrease_ += SigValue(mag_[i], p);
                        BecomeSignificant(i, y0 + k, true);
                        y = y0 + k + 1;
                    }
                }
                for (; y < y1; ++y) codeOne((y + 1) * stride_ + x + 1, y);
            }
        }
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

void BlockEncoder::EncodeBlock(const int32_t *coeffs, ptrdiff_t rowStep) {
    stride_ = w_ + 2;
    size_t n = size_t(stride_) * (h_ + 2);
    nb_.assign(n, 0);
    sign_.assign(n, 0);
    flags_.assign(n, 0);
    mag_.assign(n, 0);
    neg_.assign(n, 0);
    uint32_t orMag = 0;
    double sum = 0;
    for (int y = 0; y < h_; ++y) {
        const int32_t *row = coeffs + y * rowStep;
        for (int x = 0; x < w_; ++x) {
            int32_t c = row[x];
            uint32_t m = c < 0 ? uint32_t(0) - uint32_t(c) : uint32_t(c);
            int i = (y + 1) * stride_ + x + 1;
            mag_[i] = m;
            neg_[i] = c < 0;
            orMag |= m;
            sum += double(c) * double(c);
        }
    }
    d0_ = weight_ * sum;
    insignificant_ = w_ * h_;
    planes_ = orMag ? FloorLog2(orMag) + 1 : 0;
    if (planes_ > 0) {
        passes_.assign(size_t(3 * planes_ - 2), Pass{});
        passEnds_.clear();
        cursor_ = 0;
        mq_.Init(&data_);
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
        for (size_t k = 0; k < passes_.size(); ++k) passes_[k].end = passEnds_[k];
    }
    // Only the pass data live on.
    std::vector<uint8_t>().swap(nb_);
    std::vector<int8_t>().swap(sign_);
    std::vector<uint8_t>().swap(flags_);
    std::vector<uint32_t>().swap(mag_);
    std::vector<uint8_t>().swap(neg_);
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
