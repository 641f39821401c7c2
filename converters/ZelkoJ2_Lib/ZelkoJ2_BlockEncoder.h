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

// What coding one block leaves for its caller: the cumulative byte length after each pass
// and the distortion decrease of each (all 0 without the estimates), and the block's
// weighted energy before coding. The arrays are the coding thread's and hold only until
// the thread codes its next block.
struct CodedPasses {
    const uint32_t *ends = nullptr;
    const double *decreases = nullptr;
    size_t count = 0;
    double d0 = 0;
    // The rate-distortion points: P0 (no pass, the whole energy), then one per pass.
    void RdPoints(std::vector<RdPoint> &out) const;
};

// One code-block of a tile: its size and coding parameters until it is coded, then only
// what the packets need (where its data lie, its bit-planes and passes). A tile has many
// thousands of them, held side by side in the band; the coder's state while a block is
// coded is the coding thread's (BlockCoder), and the layers the blocks take are the
// tile's tables (TileEncoder::Layers).
class BlockEncoder {
public:
    BlockEncoder(int width, int height, int mb, int orientation, double weight, bool irreversible,
                 uint8_t style);

    // Codes the block from 16 or 32-bit coefficients (column step 1, the given row step in
    // elements). The pass data go to the end of `out`, which the tile's blocks share; no
    // other block writes to it until this one is done. `outBase` is the position of the
    // first byte of `out` in the tile's block data, where the block's data then start at
    // `DataOffset`.
    CodedPasses EncodeBlock(const int32_t *coeffs, ptrdiff_t rowStep, ByteBuffer &out, uint64_t outBase = 0);
    CodedPasses EncodeBlock(const int16_t *coeffs, ptrdiff_t rowStep, ByteBuffer &out, uint64_t outBase = 0);

    // The pass ends are kept by the caller right after the block's data.
    uint64_t EndsOffset() const { return dataOffset_ + dataBytes_; }
    // The block's place in the rate allocator's order and the tile's layer tables.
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
    bool PassTerminates(int k) const { return TermAll() || k + 1 == Passes(); }
    bool TermAll() const { return style_ & kStyleTermAll; }
    uint64_t DataOffset() const { return dataOffset_; }

private:
    friend class BlockCoder;

    double weight_;
    uint64_t dataOffset_ = 0;
    uint32_t dataBytes_ = 0;
    uint32_t index_ = 0;
    uint16_t w_, h_;
    uint8_t mb_, orient_, style_;
    bool irreversible_;
    bool distortion_ = true;
    uint8_t planes_ = 0, passes_ = 0; // at most 32 planes, 3 x 32 - 2 passes
};

} // namespace ZelkoJ2
