// Tier-1 coding of one code-block: bit-plane passes through the MQ coder, with the
// byte length, termination and distortion decrease of every pass, and the layer
// contributions that rate allocation forms from them.
#pragma once

#include <cstdint>
#include <vector>

#include "ZelkoJ2_MqCoder.h"
#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

// Code-block style bits.
enum BlockStyleBits : uint8_t {
    kStyleBypass = 1, kStyleReset = 2, kStyleTermAll = 4, kStyleCausal = 8,
    kStylePredictable = 16, kStyleSegmentation = 32
};

struct RdPoint {
    double rate;
    double distortion;
};

// One codeword segment of a layer's contribution.
struct Segment {
    int32_t passes;
    uint32_t bytes;
};

class BlockCoder;

class BlockEncoder : public Counted {
public:
    BlockEncoder(int width, int height, int mb, int orientation, double weight, bool irreversible,
                 uint8_t style);

    // Codes the block from 32-bit coefficients (column step 1, the given row step in
    // elements). The pass data go to the end of `out`, which the tile's blocks share; no
    // other block writes to it until this one is done. `outBase` is the position of the
    // first byte of `out` in the tile's block data, where the block's data then start at
    // `DataOffset`.
    void EncodeBlock(const int32_t *coeffs, ptrdiff_t rowStep, ByteBuffer &out, uint64_t outBase = 0);

    std::vector<RdPoint> GetRdPoints() const;
    // Once rate allocation has the points, the distortion decreases go.
    void DropDecreases() { std::vector<double>().swap(decreases_); }
    // The pass ends, to be kept by the caller after the block's data (at EndsOffset) until
    // FormLayers; the block then lets them go.
    const std::vector<uint32_t> &Ends() const { return ends_; }
    void DropEnds() { std::vector<uint32_t>().swap(ends_); }
    uint64_t EndsOffset() const { return dataOffset_ + dataBytes_; }
    // The block's place in the rate allocator's order.
    uint32_t Index() const { return index_; }
    void SetIndex(uint32_t i) { index_ = i; }
    // Lossless coding in one layer keeps every pass: the distortion estimates that rate
    // allocation needs are then left out (every decrease is 0).
    void SkipDistortion() { distortion_ = false; }

    int Width() const { return w_; }
    int Height() const { return h_; }
    int Mb() const { return mb_; }
    int Planes() const { return planes_; }
    int Passes() const { return passes_; }
    // Every pass with the termination style, else the last one only.
    bool PassTerminates(int k) const { return termAll_ || k + 1 == Passes(); }
    uint64_t DataOffset() const { return dataOffset_; }

    // Layer fields.
    void RecordLayer(int passCount) { layerPasses_.push_back(passCount); }
    // Builds the contributions of every recorded layer from the pass ends (cumulative bytes
    // after each pass); answers the first layer of inclusion (the layer count when never
    // included).
    int FormLayers(const uint32_t *ends);
    int LayerCount() const { return int(layerPasses_.size()); }
    int FirstLayer() const { return firstLayer_; }
    const std::vector<Segment> &Contribution(int layer) const { return contributions_[layer].segments; }
    uint32_t ContributionStart(int layer) const { return contributions_[layer].start; }
    uint32_t ContributionBytes(int layer) const { return contributions_[layer].bytes; }

private:
    struct Contribution_ {
        std::vector<Segment> segments;
        uint32_t start = 0, bytes = 0;
    };

    friend class BlockCoder;

    // Only what the block keeps once coded: the coder's state while a block is coded is
    // the coding thread's (BlockCoder), not the block's, for a tile has many thousands.
    int w_, h_, mb_, orient_;
    double weight_;
    bool irreversible_;
    bool reset_, termAll_, causal_, predictable_, segmentation_;
    bool distortion_ = true;
    int planes_ = 0, passes_ = 0;
    uint32_t dataBytes_ = 0;
    uint32_t index_ = 0;
    uint64_t dataOffset_ = 0;
    double d0_ = 0;
    std::vector<uint32_t> ends_;
    std::vector<double> decreases_; // until DropDecreases

    std::vector<int> layerPasses_;
    std::vector<Contribution_> contributions_;
    int firstLayer_ = 0;
};

} // namespace ZelkoJ2
