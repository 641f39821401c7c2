// The encoder's sample line pipeline: the rows of a tile-component travel top to bottom
// through a chain of stages (one forward wavelet stage per decomposition level, the
// quantiser of the irreversible path without levels) down to one code-block sink per band,
// which codes a row of code-blocks as soon as its rows have arrived. Every stage keeps only
// the rows its filter still needs, so no stage holds a whole tile-component.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Geometry.h"
#include "ZelkoJ2_RateAllocator.h"
#include "ZelkoJ2_ScratchFile.h"
#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

// A stage that receives the rows of its rectangle, top to bottom, each exactly once. A row
// holds the samples of the columns [x0, x1) one after another; the stage may overwrite them.
class LineStage : public Counted {
public:
    explicit LineStage(const Rect &area) : area_(area) {}
    const Rect &Area() const { return area_; }
    virtual bool IsInteger() const = 0;
    virtual void PutIntLine(int32_t *row) = 0;
    virtual void PutDoubleLine(double *row) = 0;

protected:
    // The other sample kind: ints become the same doubles; doubles become ints rounded
    // half away from zero.
    void IntsAsDoubles(const int32_t *row);
    void DoublesAsInts(const double *row);

    Rect area_;
    std::vector<int32_t> convInts_;
    std::vector<double> convDoubles_;
};

// The pass data of a tile's code-blocks, one block after another: each block codes into
// one buffer, which goes to the scratch file whenever it holds more than 2 MB, so that
// the data wait for rate allocation and the packets outside memory.
class BlockDataStore {
public:
    // The buffer the next block codes into, and the position of its first byte in the store.
    ByteBuffer &Buffer();
    uint64_t BufferBase() const { return scratch_.Size(); }
    // After a block has been coded: its rate-distortion points go to the allocator, when
    // there is one, and its pass ends to the store, right after its data.
    void BlockDone(const BlockEncoder &block, const CodedPasses &passes);
    void SetAllocator(RateAllocator *alloc) { alloc_ = alloc; }
    // After the tile's last block: everything goes to the scratch file.
    void Flush();
    // Bytes of the data, after the flush (OutStreamError when they cannot be read back).
    void Read(uint64_t offset, void *bytes, size_t count) const { scratch_.Read(offset, bytes, count); }

private:
    ByteBuffer buffer_;
    ScratchFile scratch_;
    RateAllocator *alloc_ = nullptr;
    std::vector<RdPoint> points_;
};

// Collects the rows of one band in a stripe of one code-block height and codes the stripe's
// code-blocks, left to right, when its last row arrives. Doubles are truncated toward zero
// (the quantiser of the irreversible path). A band whose coefficients have at most 15
// magnitude bits keeps its stripe in 16 bits, half the memory; a value that does not fit
// after all widens the stripe to 32 bits for the rest of the band.
class CodeBlockSink : public LineStage {
public:
    // `blocks` are the band's encoders in raster order over its code-block grid; they stay
    // where they are while the sink lives.
    CodeBlockSink(const Rect &band, int cbwExp, int cbhExp, int mb, BlockEncoder *blocks, BlockDataStore &store);
    bool IsInteger() const override { return true; }
    void PutIntLine(int32_t *row) override;
    void PutDoubleLine(double *row) override;

private:
    // The index of the next row in the stripe, which begins a new stripe after a full one.
    size_t NextRowIndex();
    template <class T> void PutLine(const T *row);
    // The 16-bit stripe's rows so far, and the rest of the band, go to 32 bits.
    void Widen();
    void RowDone();

    int cbwExp_, cbhExp_;
    BlockGrid grid_;
    BlockEncoder *blocks_;
    BlockDataStore &store_;
    bool wide_;
    std::vector<int16_t> stripe16_;
    std::vector<int32_t> stripe32_;
    int32_t next_, stripeBegin_, stripeEnd_;
};

// Divides every sample by the band's step size and passes the row on (the irreversible
// path with no decomposition level).
class QuantizeStage : public LineStage {
public:
    QuantizeStage(double step, Ref<LineStage> next) : LineStage(next->Area()), step_(step), next_(std::move(next)) {}
    bool IsInteger() const override { return false; }
    void PutIntLine(int32_t *row) override { IntsAsDoubles(row); }
    void PutDoubleLine(double *row) override;

private:
    double step_;
    Ref<LineStage> next_;
};

// One decomposition level over resolution rectangle `res`: children 0 LL, 1 HL, 2 LH, 3 HH.
// The 9/7 stage divides by `div`, the step sizes of the four bands (LL 1 except at the
// lowest level), in its final scaling.
Ref<LineStage> MakeForwardDwt53Stage(const Rect &res, const Ref<LineStage> children[4]);
Ref<LineStage> MakeForwardDwt97Stage(const Rect &res, const double div[4], const Ref<LineStage> children[4]);

} // namespace ZelkoJ2
