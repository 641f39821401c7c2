// Tag trees and the bit-stuffed bit writer of packet headers.
#pragma once

#include <cstdint>
#include <vector>

#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

// Writes packet-header bits, most significant first; after a byte 0xFF the next byte
// carries 7 bits behind a 0 bit.
class HeaderBitWriter {
public:
    explicit HeaderBitWriter(ByteBuffer *out) : out_(out) {}
    void PutBit(uint32_t bit) { PutBits(bit, 1); }
    void PutBits(uint32_t value, int n);
    // Ends a header on a byte boundary (a last byte 0xFF is followed by 0x00).
    void Finish();

private:
    void WriteCompleteBytes();
    ByteBuffer *out_;
    uint64_t acc_ = 0;
    int pending_ = 0;
    int budget_ = 8;
};

// Encoder tag tree over a grid of w x h leaves.
class TagTreeEncoder {
public:
    TagTreeEncoder(int w, int h);
    void SetLeaf(int x, int y, int32_t value);
    // Codes the leaf against a threshold; answers whether its value is below it.
    bool EncodeInclusion(HeaderBitWriter &bw, int x, int y, int32_t threshold);
    // Codes the complete value of a leaf.
    void EncodeValue(HeaderBitWriter &bw, int x, int y);

private:
    struct Node {
        int32_t value = INT32_MAX;
        int32_t low = 0;
        bool known = false;
        int parent = -1;
    };
    bool Encode(HeaderBitWriter &bw, int leaf, int32_t threshold);
    int w_, h_;
    std::vector<Node> nodes_;
};

} // namespace ZelkoJ2
