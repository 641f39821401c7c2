// The MQ arithmetic coder: probability table, contexts, the encoder with exact pass
// lengths, and a decoder of one codeword segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

struct MqTable {
    static const uint16_t Qe[47];
    static const uint8_t Nmps[47];
    static const uint8_t Nlps[47];
    static const uint8_t Switch[47];
};

struct MqContext {
    uint32_t mps = 0;
    uint32_t state = 0;
    uint16_t qe = MqTable::Qe[0];
    void Set(uint32_t s, uint32_t m = 0) { state = s; mps = m; qe = MqTable::Qe[s]; }
};

// The 18 contexts of a block coder (0-8 zero coding, 9-13 sign, 14-16 refinement,
// 17 run-length) with their initial states.
void ResetBlockContexts(MqContext ctx[18]);

// The zero coding context (0-8) of a sample by the significant neighbours: h horizontal
// (0-2), v vertical (0-2), d diagonal (0-4). LL and LH bands; HL bands exchange h and v.
inline uint8_t ZeroCodingContextLlLh(int h, int v, int d) {
    if (h == 2) return 8;
    if (h == 1) return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
    if (v == 2) return 4;
    if (v == 1) return 3;
    return d >= 2 ? 2 : (d == 1 ? 1 : 0);
}
// The same for HH bands, by hv = h + v (0-4) and d.
inline uint8_t ZeroCodingContextHh(int hv, int d) {
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : (hv == 1 ? 1 : 0);
}

// The shared never-adapting context (state 46).
extern MqContext g_uniformContext;

// A context in one word, as the decoder and the block encoder's passes keep it: the
// probability estimate Qe of its state in the high 16 bits, and the state times two plus
// the more probable symbol below, so that a decision reads one word and adapting the
// context is one table look-up and one store.
using MqDecContext = uint32_t;
struct MqDecTables {
    uint32_t afterMps[94]; // by the low bits: the context after the MPS with a renormalisation
    uint32_t afterLps[94]; // and after the LPS (the switch of the MPS included)
    MqDecTables();
};
extern const MqDecTables g_mqDec;
inline MqDecContext MqDecInitial(uint32_t state) { return (uint32_t(MqTable::Qe[state]) << 16) | (2 * state); }
// The 18 contexts of a block decoder, as ResetBlockContexts sets them.
void ResetBlockDecContexts(MqDecContext ctx[18]);

// MQ encoder writing the bytes of its codeword segments to the end of a byte buffer.
// Every pass end is recorded; when a segment is terminated, each of its passes gets the
// shortest length that lets a decoder fed with 1-bits after it decode all the pass's
// symbols (never directly after a byte 0xFF).
// The registers of the MQ encoder. A block coder's pass works on a local copy of them
// (through the forms of Encode that take one), so that they stay in machine registers
// while the pass writes its sample states.
struct MqRegs {
    uint32_t a = 0x8000, c = 0, b = 0xFF;
    int ct = 13;
    uint32_t byteBits = 0;
    bool nothingOut = true;
};

class MqEncoder {
public:
    // Starts a codeword segment at the current end of the buffer.
    void Init(ByteBuffer *out);

    inline void Encode(MqContext &cx, uint32_t bit) { Encode(r_, cx, bit); }
    inline void Encode(MqRegs &r, MqContext &cx, uint32_t bit) {
        if (bit == cx.mps) CodeMps(r, cx);
        else CodeLps(r, cx);
    }
    inline void CodeMps(MqRegs &r, MqContext &cx) {
        uint32_t qe = cx.qe;
        r.a -= qe;
        if (r.a & 0x8000) {
            r.c += qe;
            return;
        }
        if (r.a < qe) r.a = qe;
        else r.c += qe;
        cx.Set(MqTable::Nmps[cx.state], cx.mps);
        Renorm(r);
    }
    inline void CodeLps(MqRegs &r, MqContext &cx) {
        uint32_t qe = cx.qe;
        r.a -= qe;
        if (r.a < qe) r.c += qe;
        else r.a = qe;
        uint32_t mps = cx.mps ^ MqTable::Switch[cx.state];
        cx.Set(MqTable::Nlps[cx.state], mps);
        Renorm(r);
    }
    // The same coding without a branch on the symbol: where the symbols of a context
    // come out as a coin toss (refinement bits, signs), a mispredicted branch costs more
    // than working out both outcomes. Only crossing a byte boundary branches.
    [[gnu::always_inline]] inline void EncodeFlat(MqRegs &r, MqContext &cx, uint32_t bit) {
        const uint32_t s = cx.state, qe = cx.qe;
        const uint32_t rest = r.a - qe;
        const uint32_t isMps = 0u - uint32_t(bit == cx.mps);
        // A becomes Qe for an MPS with the conditional exchange and for an LPS without it.
        const uint32_t takeQe = isMps ^ (0u - uint32_t(rest >= qe));
        r.c += qe & ~takeQe;
        const uint32_t a = (qe & takeQe) | (rest & ~takeQe);
        const int n = __builtin_clz(a) - 16; // the shifts renormalisation makes (A > 0)
        const uint32_t renorm = 0u - uint32_t(n != 0);
        const uint32_t afterMps = (MqTable::Nmps[s] & renorm) | (s & ~renorm);
        const uint32_t next = (afterMps & isMps) | (MqTable::Nlps[s] & ~isMps);
        cx.mps ^= MqTable::Switch[s] & ~isMps;
        cx.state = next;
        cx.qe = MqTable::Qe[next];
        if (n < r.ct) {
            r.a = a << n;
            r.c <<= n;
            r.ct -= n;
        } else {
            r.a = a;
            Renorm(r);
        }
    }
    // The same codings with a context in one word (MqDecContext's form, the same states):
    // adapting it is one table look-up and one store, and the next symbol in the same
    // context waits on one load only.
    [[gnu::always_inline]] inline void Encode(MqRegs &r, MqDecContext &cx, uint32_t bit) {
        const uint32_t v = cx, qe = v >> 16, k = v & 0x7F;
        r.a -= qe;
        if (bit == (v & 1)) {
            if (r.a & 0x8000) {
                r.c += qe;
                return;
            }
            if (r.a < qe) r.a = qe;
            else r.c += qe;
            cx = g_mqDec.afterMps[k];
        } else {
            if (r.a < qe) r.c += qe;
            else r.a = qe;
            cx = g_mqDec.afterLps[k];
        }
        Renorm(r);
    }
    [[gnu::always_inline]] inline void EncodeFlat(MqRegs &r, MqDecContext &cx, uint32_t bit) {
        const uint32_t v = cx, qe = v >> 16, k = v & 0x7F;
        const uint32_t rest = r.a - qe;
        const uint32_t isMps = 0u - uint32_t(bit == (v & 1));
        const uint32_t takeQe = isMps ^ (0u - uint32_t(rest >= qe));
        r.c += qe & ~takeQe;
        const uint32_t a = (qe & takeQe) | (rest & ~takeQe);
        const int n = __builtin_clz(a) - 16;
        const uint32_t renorm = 0u - uint32_t(n != 0);
        const uint32_t afterMps = (g_mqDec.afterMps[k] & renorm) | (v & ~renorm);
        cx = (afterMps & isMps) | (g_mqDec.afterLps[k] & ~isMps);
        if (n < r.ct) {
            r.a = a << n;
            r.c <<= n;
            r.ct -= n;
        } else {
            r.a = a;
            Renorm(r);
        }
    }
    MqRegs &Regs() { return r_; }

    // Ends a pass without ending the codeword.
    void EndPass() { RecordPoint(false); }
    // Ends the pass and the segment; appends the end offset (in the buffer) of every pass
    // of the segment to passEnds, cuts the buffer to the segment's length and starts the
    // next segment.
    void Terminate(bool predictable, std::vector<uint32_t> &passEnds);

private:
    struct Point {
        size_t written;   // bytes of the segment written when recorded
        uint32_t b;       // held-back byte
        uint32_t bBits;   // code bits B stands for
        uint64_t upper;   // C + A
        int ct;
        bool nothingOut;
    };

    inline void Renorm(MqRegs &r) {
        do {
            r.a <<= 1;
            r.c <<= 1;
            if (--r.ct == 0) ByteOut(r);
        } while (!(r.a & 0x8000));
    }
    [[gnu::always_inline]] inline void ByteOut(MqRegs &r) {
        if (r.b == 0xFF) {
            if (r.nothingOut) {
                r.nothingOut = false;
                r.byteBits = 8;
            } else {
                Put(0xFF);
                r.byteBits = 7;
            }
            r.ct = 7;
            r.b = r.c >> 20;
            r.c &= 0xFFFFF;
            return;
        }
        if (r.c >= 0x8000000) {
            ++r.b;
            if (r.b == 0xFF) {
                Put(0xFF);
                r.b = (r.c >> 20) & 0x7F;
                r.c &= 0xFFFFF;
                r.ct = 7;
                r.byteBits = 7;
                return;
            }
            r.c &= 0x7FFFFFF;
        }
        Put(uint8_t(r.b));
        r.b = r.c >> 19;
        r.c &= 0x7FFFF;
        r.ct = 8;
        r.byteBits = 8;
    }
    void Put(uint8_t b) { out_->PutByte(b); }
    void RecordPoint(bool terminating);
    size_t Resolve(const Point &p, size_t minLen, const std::vector<uint32_t> &pos) const;

    ByteBuffer *out_ = nullptr;
    size_t segStart_ = 0;
    MqRegs r_;
    std::vector<Point> points_;
};

// The registers of the MQ decoder. A block decoder's pass works on a local copy of them
// (through the forms of Decode that take one), so that they stay in machine registers; the
// decoder's place in its segment stays in memory, wanted only when bytes are taken in.
// C: the 16 bits compared with A at the top (48-63), then ct bits taken in but not yet
// shifted up, then zeros.
struct MqDecRegs {
    uint64_t c = 0;
    uint32_t a = 0;
    int ct = 0;
};

// MQ decoder over one codeword segment held in memory, followed (virtually) by the two
// bytes 0xFF 0xFF: the end of the data feeds 1-bits.
class MqDecoder {
public:
    void Start(const uint8_t *data, size_t len);
    [[gnu::always_inline]] inline uint32_t Decode(MqDecContext &cx) { return Decode(r_, cx); }
    [[gnu::always_inline]] inline uint32_t DecodeFlat(MqDecContext &cx) { return DecodeFlat(r_, cx); }
    MqDecRegs &Regs() { return r_; }

    [[gnu::always_inline]] inline uint32_t Decode(MqDecRegs &r, MqDecContext &cx) {
        const uint32_t v = cx, qe = v >> 16, mps = v & 1, k = v & 0x7F;
        uint32_t d;
        r.a -= qe;
        if ((r.c >> 48) < qe) {
            // LPS exchange
            if (r.a < qe) { d = mps; cx = g_mqDec.afterMps[k]; }
            else { d = 1 - mps; cx = g_mqDec.afterLps[k]; }
            r.a = qe;
        } else {
            r.c -= uint64_t(qe) << 48;
            if (r.a & 0x8000) return mps;
            if (r.a < qe) { d = 1 - mps; cx = g_mqDec.afterLps[k]; }
            else { d = mps; cx = g_mqDec.afterMps[k]; }
        }
        Renorm(r);
        return d;
    }

    // The same decoding without a branch on the outcome: where the symbols of a context
    // come out as a coin toss (refinement bits, signs), a mispredicted branch costs more
    // than working out both outcomes. Only fetching a byte branches.
    [[gnu::always_inline]] inline uint32_t DecodeFlat(MqDecRegs &r, MqDecContext &cx) {
        const uint32_t v = cx, qe = v >> 16, mps = v & 1, k = v & 0x7F;
        const uint32_t rest = r.a - qe;
        const uint32_t lower = 0u - uint32_t((r.c >> 48) < qe); // C in the LPS sub-interval
        const uint32_t exchange = 0u - uint32_t(rest < qe);      // the conditional exchange
        const uint32_t lps = lower ^ exchange;                    // the symbol is the LPS
        const uint32_t a = (qe & lower) | (rest & ~lower);
        r.c -= (uint64_t(qe) << 48) & ~uint64_t(int64_t(int32_t(lower)));
        const int n = __builtin_clz(a) - 16; // the shifts renormalisation makes (A > 0)
        const uint32_t renorm = 0u - uint32_t(n != 0);
        const uint32_t afterMps = (g_mqDec.afterMps[k] & renorm) | (v & ~renorm);
        cx = (afterMps & ~lps) | (g_mqDec.afterLps[k] & lps);
        if (n <= r.ct) [[likely]] {
            r.a = a << n;
            r.c <<= n;
            r.ct -= n;
        } else {
            r.a = a;
            r = RenormAcrossBytes(r, n);
        }
        return mps ^ (lps & 1u);
    }

private:
    uint8_t ByteAt(size_t i) const { return i < len_ ? data_[i] : 0xFF; }
    // Takes in bytes below the bits C holds while there is room: a byte after 0xFF gives 7
    // bits, one bit higher, so that its first bit lands on the last bit of the 0xFF; that
    // byte is taken in only once the 0xFF's bits are used up (called with none left), as
    // a decoder holding a single byte takes it, so that C goes through the same values.
    // 0xFF and a byte above 0x8F (a marker, or the end) feed 1-bits without moving on.
    void Fill(MqDecRegs &r) {
        do {
            const bool inside = pos_ + 1 < len_;
            const uint32_t b0 = inside ? data_[pos_] : ByteAt(pos_);
            const uint32_t b1 = inside ? data_[pos_ + 1] : ByteAt(pos_ + 1);
            if (b0 == 0xFF) {
                if (b1 > 0x8F) {
                    r.c += uint64_t(0xFF) << (40 - r.ct);
                    r.ct += 8;
                    return;
                }
                ++pos_;
                r.c += uint64_t(b1) << (41 - r.ct);
                r.ct += 7;
            } else {
                ++pos_;
                r.c += uint64_t(b1) << (40 - r.ct);
                r.ct += 8;
                if (b1 == 0xFF) return;
            }
        } while (r.ct <= 40);
    }
    // Shifts A and C left until A is at least 0x8000, reading bytes as the bits run out.
    // The shifts are counted at once; only crossing a byte boundary goes bit group by bit
    // group.
    [[gnu::always_inline]] inline void Renorm(MqDecRegs &r) {
        int n = __builtin_clz(r.a) - 16;
        if (n <= r.ct) [[likely]] {
            r.a <<= n;
            r.c <<= n;
            r.ct -= n;
            return;
        }
        r = RenormAcrossBytes(r, n);
    }
    // Out of line, the registers going in and out by value: the passes' loops keep them
    // in machine registers, and the decoder's place in the segment is read here only.
    [[gnu::noinline]] MqDecRegs RenormAcrossBytes(MqDecRegs r, int n) {
        for (;;) {
            if (r.ct == 0) Fill(r);
            const int k = n < r.ct ? n : r.ct;
            r.a <<= k;
            r.c <<= k;
            r.ct -= k;
            n -= k;
            if (n == 0) return r;
        }
    }
    const uint8_t *data_ = nullptr;
    size_t len_ = 0, pos_ = 0;
    MqDecRegs r_;
};

} // namespace ZelkoJ2
