// The JPEG 2000 encoder driver: coding parameters, tiles, and the codestream built in
// memory as a chain of chunks from image rows fed top to bottom.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZelkoJ2_BlockEncoder.h"
#include "ZelkoJ2_Geometry.h"
#include "ZelkoJ2_Markers.h"
#include "ZelkoJ2_TagTree.h"
#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

struct RateTarget {
    double value = 1.0; // rate mode: fraction of the uncompressed size; quality mode: 0..1
    bool isRate = true;
};

// The rate target of lossless coding: the byte budget never limits the last layer.
constexpr double kLosslessRate = 10000.0;

struct CodingOptions {
    bool reversible = true;
    int32_t levels = 5;
    int32_t layers = 1;
    bool mct = true;
    bool comment = true;
    bool sop = false;
    bool eph = false;
    uint8_t blockStyle = 0;
};

struct ComponentInfo {
    bool isSigned = false;
    int32_t depth = 8;
};

// The coding record of one component.
struct ComponentCoding {
    int32_t index = 0;
    bool isSigned = false;
    int32_t depth = 8;
    ComponentStyle style;
    Quantization quant;
    uint8_t roiShift = 0;
};

// One component's samples in a caller's row: its first sample and the byte step to the next.
struct SampleDesc {
    const uint8_t *first;
    ptrdiff_t step;
    int32_t count;
};

// Quantisation record of a component with effective depth r.
Quantization MakeQuantization(bool reversible, int32_t r, int32_t levels);
// Step size of a band (T.800 E.1), and its magnitude bit-planes.
double BandStepSize(const StepSize &s, int32_t rangeBits);
int32_t MagnitudeBits(const Quantization &q, int stepIndex);

class TileEncoder;
class RateAllocator;

class CodestreamEncoder : public Counted {
public:
    CodestreamEncoder(int32_t width, int32_t height, const std::vector<ComponentInfo> &comps,
                      RateTarget rate, CodingOptions options, Ref<OutStream> out = {});
    ~CodestreamEncoder() override;

    // One image row: a descriptor per component, the component indices in row order, and
    // the byte width of one sample.
    void PutRow(const SampleDesc *descs, const int *order, int sampleWidth);
    bool Finished() const { return finished_; }
    uint64_t Length() const { return chunks_->Length(); }
    ChunkList *Chunks() const { return chunks_.get(); }

    const ImageSiz &Siz() const { return siz_; }
    const CodingOptions &Options() const { return opt_; }
    const RateTarget &Rate() const { return rate_; }
    const std::vector<ComponentCoding> &Components() const { return coding_; }
    // Cumulative layer targets as the finish computes them (bytes or quality).
    std::vector<double> LayerTargets() const;

private:
    void PutRowInTiles(const SampleDesc *descs, const int *order, int sampleWidth);
    void Finish();
    bool Lossless() const { return opt_.reversible && rate_.isRate && rate_.value >= kLosslessRate; }

    RateTarget rate_;
    CodingOptions opt_;
    Ref<OutStream> out_;
    double rawBits_ = 0;
    Ref<ChunkList> chunks_;
    ImageSiz siz_;
    std::vector<ComponentCoding> coding_;
    std::vector<TileEncoder *> tiles_;
    // Takes each block's rate-distortion hull as the block is coded; none when lossless
    // coding in one layer keeps every pass.
    std::unique_ptr<RateAllocator> alloc_;
    uint32_t nextRow_ = 0;
    bool finished_ = false;
    bool failed_ = false;
};

} // namespace ZelkoJ2
