/*
 * Packs packet-header bits into bytes and codes tag trees through them. Each inner node of a tree
 * holds the minimum of the leaves below it, so the leaves are set before coding starts. Encode
 * keeps in each node what has already been sent, and later calls add only the new bits. Bits can
 * wait in the accumulator, so the output is complete only after Finish.
 */
#include "ZelkoJ2_TagTree.h"

#include <algorithm>

namespace ZelkoJ2 {

void HeaderBitWriter::WriteCompleteBytes() {
    for (;;) {
        int need = budget_;
        if (pending_ < need) return;
        uint8_t b = uint8_t((acc_ >> (pending_ - need)) & ((1u << need) - 1));
        pending_ -= need;
        out_->Write(&b, 1);
        budget_ = b == 0xFF ? 7 : 8;
    }
}

void HeaderBitWriter::PutBits(uint32_t value, int n) {
    // At most 7 bits stay pending after this, so 32 more still fit the 64-bit accumulator.
    if (pending_ + n > 32) WriteCompleteBytes();
    acc_ = (acc_ << n) | (value & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)));
    pending_ += n;
    acc_ &= (pending_ >= 64) ? ~uint64_t(0) : ((uint64_t(1) << pending_) - 1);
}

void HeaderBitWriter::Finish() {
    // Seven zeros complete any partial byte, or form the 0x00 after a last 0xFF; padding bits left
    // over are dropped below.
    PutBits(0, 7);
    WriteCompleteBytes();
    pending_ = 0;
    acc_ = 0;
    budget_ = 8;
}

// ---------------------------------------------------------------------------------
// Levels are stored one after the other, leaves first; each level halves the grid,
// rounding up, down to a single root.

TagTreeEncoder::TagTreeEncoder(int w, int h) : w_(w), h_(h) {
    std::vector<std::pair<int, int>> dims;
    int lw = w, lh = h;
    for (;;) {
        dims.push_back({lw, lh});
        if (lw <= 1 && lh <= 1) break;
        lw = (lw + 1) / 2;
        lh = (lh + 1) / 2;
    }
    size_t total = 0;
    for (auto &d : dims) total += size_t(d.first) * d.second;
    nodes_.resize(total);
    size_t off = 0;
    for (size_t l = 0; l + 1 < dims.size(); ++l) {
        size_t up = off + size_t(dims[l].first) * dims[l].second;
        for (int y = 0; y < dims[l].second; ++y)
            for (int x = 0; x < dims[l].first; ++x)
                nodes_[off + size_t(y) * dims[l].first + x].parent =
                    int(up + size_t(y / 2) * dims[l + 1].first + x / 2);
        off = up;
    }
}

// Lowers the minimum along the path to the root and stops at the first node already as low, since
// its ancestors are no higher. A later, larger value changes nothing.
void TagTreeEncoder::SetLeaf(int x, int y, int32_t value) {
    for (int n = y * w_ + x; n >= 0; n = nodes_[n].parent)
        if (nodes_[n].value > value) nodes_[n].value = value;
        else break;
}

bool TagTreeEncoder::Encode(HeaderBitWriter &bw, int leaf, int32_t threshold) {
    int stack[40];
    int depth = 0;
    for (int n = leaf; n >= 0; n = nodes_[n].parent) stack[depth++] = n;
    int32_t low = 0;
    while (--depth >= 0) {
        Node &nd = nodes_[stack[depth]];
        // A child is never below its parent, so the bound reached above is passed down without
        // sending bits.
        if (low > nd.low) nd.low = low;
        else low = nd.low;
        // A fresh root of value 2 against threshold 3 sends 0, 0, 1; a repeated call sends
        // nothing.
        while (low < threshold) {
            if (low >= nd.value) {
                if (!nd.known) {
                    bw.PutBit(1);
                    nd.known = true;
                }
                break;
            }
            bw.PutBit(0);
            ++low;
        }
        nd.low = low;
    }
    return nodes_[leaf].value < threshold;
}

bool TagTreeEncoder::EncodeInclusion(HeaderBitWriter &bw, int x, int y, int32_t threshold) {
    return Encode(bw, y * w_ + x, threshold + 1);
}

// The leaf must have been set: an untouched one holds INT32_MAX, and adding 1 would overflow.
void TagTreeEncoder::EncodeValue(HeaderBitWriter &bw, int x, int y) {
    int leaf = y * w_ + x;
    Encode(bw, leaf, nodes_[leaf].value + 1);
}

} // namespace ZelkoJ2
