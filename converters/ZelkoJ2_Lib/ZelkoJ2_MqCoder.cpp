/*
 * Holds the MQ coder's tables and the rarely run ends of its work, while the per-symbol coding
 * sits inline in the header. On the encoding side Init opens a segment, each pass end stores a
 * snapshot of the registers, and Terminate flushes the segment and turns the snapshots into pass
 * lengths. On the decoding side the tables are packed into context words, and Start primes the
 * registers for a segment.
 */
#include "ZelkoJ2_MqCoder.h"

namespace ZelkoJ2 {

const uint16_t MqTable::Qe[47] = {
    0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801, 0x3001, 0x2401,
    0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401, 0x3001, 0x2801, 0x2401, 0x2201,
    0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101, 0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1,
    0x0221, 0x0141, 0x0111, 0x0085, 0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};
const uint8_t MqTable::Nmps[47] = {1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                   33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};
const uint8_t MqTable::Nlps[47] = {1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14,
                                   15, 16, 17, 18, 19, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                   30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};
const uint8_t MqTable::Switch[47] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// State 46 leads to itself after either symbol and has no switch, so coding with it leaves it
// unchanged.
MqContext g_uniformContext = [] {
    MqContext c;
    c.Set(46);
    return c;
}();

void ResetBlockContexts(MqContext ctx[18]) {
    for (int i = 0; i < 18; ++i) ctx[i].Set(0);
    ctx[0].Set(4);
    ctx[17].Set(3);
}

void MqEncoder::Init(ByteBuffer *out) {
    out_ = out;
    segStart_ = out->Size();
    r_ = MqRegs{};
    points_.clear();
}

// A length cannot be fixed yet, because the bytes that may serve this pass are still to be
// written; Resolve works it out from these registers later.
void MqEncoder::RecordPoint(bool) {
    Point p;
    p.written = out_->Size() - segStart_;
    p.b = r_.b;
    p.bBits = r_.byteBits;
    p.upper = uint64_t(r_.c) + r_.a;
    p.ct = r_.ct;
    p.nothingOut = r_.nothingOut;
    points_.push_back(p);
}

// The shortest length (at least minLen, never just after a byte 0xFF unless nothing
// shorter works) whose bytes followed by endless 1-bits stay below the point's upper
// limit. Values are compared relative to the bytes written before the point, in units
// of 2^-100 of the code-bit position after them.
size_t MqEncoder::Resolve(const Point &p, size_t minLen, const std::vector<uint32_t> &pos) const {
    using u128 = unsigned __int128;
    const uint8_t *seg = out_->Data() + segStart_;
    size_t total = out_->Size() - segStart_;
    const int kScale = 100;
    size_t n = p.written;
    uint32_t base = pos[n];
    u128 limit;
    if (p.nothingOut) {
        // At a fresh start ct is 13 and C + A is 0x8000, so the limit is 2^15 << 85 = 2^100, the
        // whole interval.
        limit = u128(p.upper) << (kScale - 28 + p.ct);
    } else {
        // The lowest bit of B weighs 2^(100 - bBits), and C lies below it. With bBits 8 and ct 8,
        // C's 19 fraction bits are shifted by 73, so 2^19 makes 2^92, one unit of B.
        limit = (u128(p.b) << (kScale - p.bBits)) + (u128(p.upper) << (kScale - p.bBits - 27 + p.ct));
    }
    // A length of 0 is tested only at the start of a segment, where no byte has been
    // written yet; otherwise the held-back byte must have been written first.
    size_t first = p.nothingOut ? 0 : n + 1;
    if (first < minLen) first = minLen;
    auto add = [&](u128 &sum, size_t k) {
        // The weight of the byte's last bit; bytes ending more than 100 bits past the base are
        // left out of the sum.
        int sh = kScale - int(pos[k + 1] - base);
        if (sh >= 0) sum += u128(seg[k]) << sh;
    };
    u128 sum = 0;
    for (size_t k = n; k < first && k < total; ++k) add(sum, k);
    for (size_t len = first; len <= total; ++len) {
        if (len > first) add(sum, len - 1);
        if (len > 0 && seg[len - 1] == 0xFF) continue;
        int sh = kScale - int(pos[len] - base);
        u128 one = sh >= 0 ? u128(1) << sh : u128(1);
        // Endless 1-bits after the last byte add up to one unit of its last bit.
        if (sum + one <= limit) return len;
    }
    return total;
}

void MqEncoder::Terminate(bool predictable, std::vector<uint32_t> &passEnds) {
    // Recorded before the flush, the last pass can be shortened like the others; with predictable
    // termination it keeps every flushed byte instead.
    if (!predictable) RecordPoint(true);
    // Code bits still to be pushed out of C. With ct 3 and a byte held back, n is 9, so two 8-bit
    // bytes are moved out; in an untouched segment it is 0 and nothing is written.
    int n = (r_.nothingOut && r_.b == 0xFF) ? 13 - r_.ct : 12 - r_.ct;
    while (n > 0) {
        r_.c <<= r_.ct;
        ByteOut(r_);
        n -= int(r_.byteBits);
    }
    // A final 0xFF is dropped, since the decoder feeds 1-bits past the end anyway.
    if (r_.b != 0xFF) Put(uint8_t(r_.b));
    if (predictable) RecordPoint(true);

    // Code-bit positions after each byte of the segment.
    size_t total = out_->Size() - segStart_;
    const uint8_t *seg = out_->Data() + segStart_;
    std::vector<uint32_t> pos(total + 1);
    pos[0] = 0;
    // A byte after 0xFF carries only 7 code bits: FF 7F 10 gives positions 0, 8, 15, 23.
    for (size_t k = 0; k < total; ++k) pos[k + 1] = pos[k] + ((k > 0 && seg[k - 1] == 0xFF) ? 7 : 8);

    size_t last = 0;
    for (size_t i = 0; i < points_.size(); ++i) {
        bool isTerm = i + 1 == points_.size();
        // Passing the previous length as the minimum keeps the pass ends from decreasing.
        size_t len = (isTerm && predictable) ? total : Resolve(points_[i], last, pos);
        if (len < last) len = last;
        last = len;
        passEnds.push_back(uint32_t(segStart_ + len));
    }
    // Cut only after the loop, as Resolve reads the bytes up to the uncut end.
    out_->Truncate(segStart_ + last);
    Init(out_);
}

// ---------------------------------------------------------------------------------

MqDecTables::MqDecTables() {
    for (uint32_t k = 0; k < 47; ++k)
        for (uint32_t m = 0; m < 2; ++m) {
            afterMps[2 * k + m] = MqDecInitial(MqTable::Nmps[k]) | m;
            // For example, state 0 with MPS 0 goes to state 1 and flips the MPS, giving
            // 0x34010003.
            afterLps[2 * k + m] = MqDecInitial(MqTable::Nlps[k]) | (m ^ MqTable::Switch[k]);
        }
}
const MqDecTables g_mqDec;

// These states must match ResetBlockContexts, or decoder and encoder would adapt differently from
// the first symbol.
void ResetBlockDecContexts(MqDecContext ctx[18]) {
    for (int i = 0; i < 18; ++i) ctx[i] = MqDecInitial(0);
    ctx[0] = MqDecInitial(4);
    ctx[17] = MqDecInitial(3);
}

// The data are not copied, so they must outlive the decoding. An empty segment reads as 0xFF
// bytes.
void MqDecoder::Start(const uint8_t *data, size_t len) {
    data_ = data;
    len_ = len;
    pos_ = 0;
    r_.c = uint64_t(ByteAt(0)) << 48;
    r_.ct = 0;
    Fill(r_);
    // Leaves the top bit of C clear, with the first byte and 7 bits of the second in the compared
    // 16 bits: 12 34 gives 0x091A.
    r_.c <<= 7;
    r_.ct -= 7;
    r_.a = 0x8000;
}


} // namespace ZelkoJ2
