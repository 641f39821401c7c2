// Post-compression rate-distortion optimisation: one threshold on the convex hulls of all
// code-blocks' rate-distortion curves chooses the passes of each quality layer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZelkoJ2_BlockEncoder.h"

namespace ZelkoJ2 {

class RateAllocator {
public:
    // Room for `blocks` code-blocks, whose hulls come one by one through AddBlock, in any
    // order, as the blocks are coded; then Finish. Without `distortions` the hulls keep no
    // distortion (AllocateBytes and PassesAt only: what a rate target asks).
    explicit RateAllocator(size_t blocks, bool distortions = true);
    // All point lists at once, in block order.
    explicit RateAllocator(const std::vector<std::vector<RdPoint>> &points);

    // The hull of block `index` from its points (P0 first, then one per pass). Only the
    // hull is kept.
    void AddBlock(size_t index, const std::vector<RdPoint> &points);
    // After the last block: the threshold list.
    void Finish();

    // Pass counts of every code-block for a cumulative code-block byte target.
    std::vector<int> AllocateBytes(double target) const;
    // Pass counts for a cumulative quality between 0 and 1.
    std::vector<int> AllocateQuality(double fraction) const;
    // Pass counts that take every hull point.
    std::vector<int> AllocateAll() const { return PassesAt(thresholds_.back()); }

    const std::vector<double> &Thresholds() const { return thresholds_; }
    std::vector<int> PassesAt(double x) const;
    double RateAt(double x) const;
    double DistortionAt(double x) const;

private:
    // The hull points of all blocks, each block's in key order, in chunks that never move:
    // a point's key, and the point of the block's list it stands for (its pass count, its
    // rate, a byte count exact in 32 bits, and its distortion).
    struct Chunk {
        std::unique_ptr<double[]> keys, distortions;
        std::unique_ptr<uint32_t[]> rates;
        std::unique_ptr<uint8_t[]> passes;
    };
    static constexpr size_t kChunk = size_t(1) << 14;

    template <class F>
    double Search(F f, double v) const;
    // The hull point of block b with the largest key not above x.
    size_t At(size_t b, double x) const;
    double Key(size_t i) const { return chunks_[i / kChunk].keys[i % kChunk]; }

    bool withDistortions_;
    std::vector<Chunk> chunks_;
    size_t count_ = 0;
    std::vector<uint32_t> first_; // per block: its first hull point
    std::vector<uint16_t> size_;  // per block: its number of hull points
    std::vector<double> thresholds_;
};

} // namespace ZelkoJ2
