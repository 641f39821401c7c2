// Tier-1 decoding of one code-block: significance propagation, magnitude refinement and
// cleanup passes through the MQ decoder, raw (bypass) passes, and the code-block styles.
#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Decoder.h"

#include <algorithm>
#include <cstring>

namespace ZelkoJ2 {

namespace {

constexpr uint16_t kSig = 1, kNeg = 2, kVisit = 4, kRefined = 8;

struct ZcTable {
    uint8_t t[3][3][3][5]; // [orientation][h][v][d]
    ZcTable() {
        for (int h = 0; h <= 2; ++h)
            for (int v = 0; v <= 2; ++v)
                for (int d = 0; d <= 4; ++d) {
                    t[0][h][v][d] = ZeroCodingContextLlLh(h, v, d);
                    t[1][h][v][d] = ZeroCodingContextLlLh(v, h, d);
                    t[2][h][v][d] = ZeroCodingContextHh(h + v, d);
                }
    }
};
const ZcTable g_zcTable;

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
          zc_(g_zcTable.t[orient == 3 ? 2 : (orient == 1 ? 1 : 0)]) {
        flags_.assign(size_t(stride_) * (h + 2), 0);
        mag_.assign(size_t(w) * h, 0);
        ResetBlockContexts(ctx_);
    }

    void ResetContexts() { ResetBlockContexts(ctx_); }
    void StartMq(const uint8_t *d, size_t n) { mq_.Start(d, n); }
    void StartRaw(const uint8_t *d, size_t n) { raw_.Start(d, n); }

    void SigPass(int p, bool raw);
    void RefPass(int p, bool raw);
    void CleanupPass(int p, bool segsym);
    void Output(int32_t *out, ptrdiff_t stride) const {
        for (int y = 0; y < h_; ++y) {
            const uint16_t *f = &flags_[size_t(y + 1) * stride_ + 1];
            const uint32_t *m = &mag_[size_t(y) * w_];
            int32_t *o = out + y * stride;
            for (int x = 0; x < w_; ++x) o[x] = (f[x] & kNeg) ? -int32_t(m[x]) : int32_t(m[x]);
        }
    }

private:
    // Neighbour counts (h, v, d) of a sample, with the vertically causal rule.
    inline int Zc(const uint16_t *f, bool lastRow) const {
        int h = (f[-1] & kSig) + (f[1] & kSig);
        int v = (f[-stride_] & kSig);
        int d = (f[-stride_ - 1] & kSig) + (f[-stride_ + 1] & kSig);
        if (!(lastRow && causal_)) {
            v += f[stride_] & kSig;
            d += (f[stride_ - 1] & kSig) + (f[stride_ + 1] & kSig);
        }
        return zc_[h][v][d];
    }
    inline bool AnyNeighbour(const uint16_t *f, bool lastRow) const {
        int s = (f[-1] | f[1] | f[-stride_] | f[-stride_ - 1] | f[-stride_ + 1]) & kSig;
        if (!(lastRow && causal_)) s |= (f[stride_] | f[stride_ - 1] | f[stride_ + 1]) & kSig;
        return s != 0;
    }
    inline int SignContrib(uint16_t n) const { return (n & kSig) ? ((n & kNeg) ? -1 : 1) : 0; }
    inline uint32_t DecodeSign(const uint16_t *f, bool lastRow) {
        int hs = SignContrib(f[-1]) + SignContrib(f[1]);
        int vs = SignContrib(f[-stride_]) + ((lastRow && causal_) ? 0 : SignContrib(f[stride_]));
        int h = hs > 0 ? 1 : (hs < 0 ? -1 : 0), v = vs > 0 ? 1 : (vs < 0 ? -1 : 0);
        int c, x;
        if (h == 0) { c = v == 0 ? 9 : 10; x = v < 0; }
        else if (h > 0) { c = v == 0 ? 12 : (v > 0 ? 13 : 11); x = 0; }
        else { c = v == 0 ? 12 : (v < 0 ? 13 : 11); x = 1; }
        return mq_.Decode(ctx_[c]) ^ uint32_t(x);
    }
    inline void Significant(uint16_t *f, uint32_t *m, uint32_t neg, int p) {
        *f |= uint16_t(kSig | (neg ? kNeg : 0));
        *m = (3u << p); // one and a half of plane p, with the fraction bit
    }

    int w_, h_, stride_;
    bool causal_;
    const uint8_t (*zc_)[3][5];
    std::vector<uint16_t> flags_;
    std::vector<uint32_t> mag_;
    MqContext ctx_[18];
    MqDecoder mq_;
    RawDecoder raw_;
};

void T1::SigPass(int p, bool raw) {
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        for (int x = 0; x < w_; ++x)
            for (int y = y0; y < y1; ++y) {
                uint16_t *f = &flags_[size_t(y + 1) * stride_ + x + 1];
                if (*f & kSig) continue;
                bool last = (y & 3) == 3;
                if (raw) {
                    if (!AnyNeighbour(f, last)) continue;
                    *f |= kVisit;
                    if (raw_.Bit()) Significant(f, &mag_[size_t(y) * w_ + x], raw_.Bit(), p);
                } else {
                    int c = Zc(f, last);
                    if (!c) continue;
                    *f |= kVisit;
                    if (mq_.Decode(ctx_[c])) Significant(f, &mag_[size_t(y) * w_ + x], DecodeSign(f, last), p);
                }
            }
    }
}

void T1::RefPass(int p, bool raw) {
    uint32_t half = 1u << p;
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        for (int x = 0; x < w_; ++x)
            for (int y = y0; y < y1; ++y) {
                uint16_t *f = &flags_[size_t(y + 1) * stride_ + x + 1];
                if ((*f & (kSig | kVisit)) != kSig) continue;
                uint32_t bit;
                if (raw) {
                    bit = raw_.Bit();
                } else {
                    int c = (*f & kRefined) ? 16 : (AnyNeighbour(f, (y & 3) == 3) ? 15 : 14);
                    bit = mq_.Decode(ctx_[c]);
                }
                uint32_t &m = mag_[size_t(y) * w_ + x];
                m = bit ? m + half : m - half;
                *f |= kRefined;
            }
    }
}

void T1::CleanupPass(int p, bool segsym) {
    for (int y0 = 0; y0 < h_; y0 += 4) {
        int y1 = std::min(y0 + 4, h_);
        for (int x = 0; x < w_; ++x) {
            int y = y0;
            if (y1 - y0 == 4) {
                uint16_t *f = &flags_[size_t(y0 + 1) * stride_ + x + 1];
                bool runnable = true;
                for (int k = 0; k < 4 && runnable; ++k) {
                    const uint16_t *g = f + k * stride_;
                    if ((*g & (kSig | kVisit)) || AnyNeighbour(g, k == 3)) runnable = false;
                }
                if (runnable) {
                    if (!mq_.Decode(ctx_[17])) continue;
                    int r = int(mq_.Decode(g_uniformContext)) << 1;
                    r |= int(mq_.Decode(g_uniformContext));
                    y = y0 + r;
                    uint16_t *g = f + r * stride_;
                    Significant(g, &mag_[size_t(y) * w_ + x], DecodeSign(g, (y & 3) == 3), p);
                    ++y;
                }
            }
            for (; y < y1; ++y) {
                uint16_t *f = &flags_[size_t(y + 1) * stride_ + x + 1];
                if (*f & (kSig | kVisit)) continue;
                bool last = (y & 3) == 3;
                if (mq_.Decode(ctx_[Zc(f, last)])) Significant(f, &mag_[size_t(y) * w_ + x], DecodeSign(f, last), p);
            }
        }
    }
    for (int y = 0; y < h_; ++y) {
        uint16_t *f = &flags_[size_t(y + 1) * stride_ + 1];
        for (int x = 0; x < w_; ++x) f[x] &= uint16_t(~kVisit);
    }
    if (segsym) {
        // The segmentation symbol 1010: a mismatch marks a damaged pass, which a lenient
        // decoder keeps.
        for (int i = 0; i < 4; ++i) mq_.Decode(g_uniformContext);
    }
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
            if (kind == 0) t1.SigPass(plane, raw);
            else if (kind == 1) t1.RefPass(plane, raw);
            else t1.CleanupPass(plane, segsym);
            if (reset) t1.ResetContexts();
        }
    }
finished:
    t1.Output(out, stride);
}

} // namespace ZelkoJ2
