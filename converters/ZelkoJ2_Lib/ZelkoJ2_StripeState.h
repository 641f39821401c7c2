// The state of a code-block's samples as the tier-1 passes keep it, one word per stripe
// column, shared by the block decoder and the block encoder, which go through the same
// decisions.
#pragma once

#include <cstdint>

#include "ZelkoJ2_MqCoder.h"

namespace ZelkoJ2 {
namespace stripe {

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

// The block encoder keeps the signs of its samples, known from the start, in bits 44-47.
constexpr int kNegShift = 44;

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
inline const ContextTables g_ctx;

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
// Calls f(r) for each row r of a column whose bit is set in `todo` (bits 0-3), from the top;
// a full column, the common case below the first planes, without a loop.
template <class F>
[[gnu::always_inline]] inline void EachRow(uint32_t todo, F &&f) {
    if (todo == 0xF) {
        f(0);
        f(1);
        f(2);
        f(3);
        return;
    }
    while (todo) {
        f(__builtin_ctz(todo));
        todo &= todo - 1;
    }
}
// The row of a bit 3 * r.
inline int RowOfBit(int b) { return (b * 11) >> 5; }

// The sign context (low 5 bits) and XOR bit (bit 7) of row r of a column.
inline uint32_t SignContext(Word wd, int r) {
    const uint32_t sig = uint32_t(wd >> (3 * r)) & 0xAA, sgn = uint32_t(wd >> (3 * r + kSignShift + 1)) & 0x55;
    return g_ctx.sign[sig | sgn];
}

// Row r of the column at c becomes significant with sign `neg`: the window bits of its own
// word wd (kept in a register by the caller), of the columns beside it and, for rows 0 and
// 3, of the stripe above (only where `up` is all ones: not vertically causal) and below.
[[gnu::always_inline]] inline void MarkSignificant(Word *c, Word &wd, int r, int stride, Word up, uint32_t neg) {
    const Word s = (Word(neg & 1) << kSignShift) | 1;
    const int sh = 3 * (r + 1);
    c[-1] |= s << (sh + 2); // the east neighbour of the column to the west
    wd |= s << (sh + 1);
    c[1] |= s << sh;
    // Rows 0 and 3 tell the stripes above (row 4 of theirs) and below (row -1); the
    // other rows write masks of zero there, which costs less than a branch on the row.
    const Word u = s & up, d = s & (Word(0) - Word(r == 3));
    Word *a = c - stride, *b = c + stride;
    a[-1] |= u << 17;
    a[0] |= u << 16;
    a[1] |= u << 15;
    b[-1] |= d << 2;
    b[0] |= d << 1;
    b[1] |= d;
}

} // namespace stripe
} // namespace ZelkoJ2
