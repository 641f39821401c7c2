// The JP2 file format: channel definitions, palettes, capture resolution, and the writer
// that wraps a codestream in the JP2 boxes.
#pragma once

#include <cstdint>
#include <vector>

#include "ZelkoJ2_Encoder.h"

namespace ZelkoJ2 {

enum ChannelType : int32_t { kChannelColour = 0, kChannelOpacity = 1, kChannelPremultiplied = 2,
                             kChannelUnspecified = 65535 };

struct ChannelDef {
    int32_t component = 0;
    bool mapped = false;          // looked up in a palette column
    int32_t paletteColumn = 0;
    int32_t type = kChannelColour;
    std::vector<int32_t> associations; // 0 whole image, n colour n, 65535 none
};

struct PaletteColumn {
    bool isSigned = false;
    int32_t depth = 8;
};

struct Palette {
    std::vector<PaletteColumn> columns;
    std::vector<std::vector<int64_t>> entries; // entries[i][column]
};

struct ResolutionHalf {
    uint16_t numerator = 23622;
    uint16_t denominator = 1;
    int8_t exponent = 0;
};

// A resolution in grid points per metre as {numerator, 1, exponent}.
ResolutionHalf MakeResolution(double perMetre);

enum ColourSpace : int32_t { kGreyscale = 0, kSRGB = 1 };

class Jp2FileWriter : public Counted {
public:
    Jp2FileWriter(Ref<OutStream> out, bool jp2, int32_t width, int32_t height,
                  const std::vector<ComponentInfo> &comps, int32_t colourSpace,
                  const std::vector<ChannelDef> *channels, const Palette *palette,
                  const ResolutionHalf *horizontal, const ResolutionHalf *vertical, RateTarget rate,
                  CodingOptions options);

    void PutRow(const SampleDesc *descs, const int *order, int sampleWidth);
    bool Finished() const { return rowsLeft_ == 0; }
    CodestreamEncoder *Encoder() const { return encoder_.get(); }
    const ChunkList &Boxes() const { return *boxes_; }

private:
    Ref<OutStream> out_;
    bool jp2_;
    int32_t rowsLeft_;
    Ref<CodestreamEncoder> encoder_;
    Ref<ChunkList> boxes_;
};

} // namespace ZelkoJ2
