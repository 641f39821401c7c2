// Codestream markers and the marker segments the codec writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZelkoJ2_Geometry.h"
#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

enum Marker : uint8_t {
    kSOC = 0x4F, kSIZ = 0x51, kCOD = 0x52, kCOC = 0x53, kTLM = 0x55, kPLM = 0x57, kPLT = 0x58,
    kQCD = 0x5C, kQCC = 0x5D, kRGN = 0x5E, kPOC = 0x5F, kPPM = 0x60, kPPT = 0x61, kCRG = 0x63,
    kCOM = 0x64, kSOT = 0x90, kSOP = 0x91, kEPH = 0x92, kSOD = 0x93, kEOC = 0xD9
};

// Coding style of one component (SPcod / SPcoc).
struct ComponentStyle {
    int32_t levels = 5;
    int32_t cbw = 64, cbh = 64;         // code-block width and height
    uint8_t blockStyle = 0;             // code-block style byte
    uint8_t wavelet = 1;                // 1 reversible 5/3, 0 irreversible 9/7
    std::vector<std::pair<int, int>> precincts; // (log2 PPx, log2 PPy) per resolution; empty = default
    bool operator==(const ComponentStyle &) const = default;
};

struct StepSize {
    int32_t mantissa = 0, exponent = 0;
    bool operator==(const StepSize &) const = default;
};

// Quantisation of one component (QCD / QCC).
struct Quantization {
    int32_t style = 0;     // 0 none, 1 scalar derived, 2 scalar expounded
    int32_t guardBits = 2;
    std::vector<StepSize> steps;
    bool operator==(const Quantization &) const = default;
};

// Global coding options of COD.
struct GlobalStyle {
    bool sop = false, eph = false;
    uint8_t progression = 0;
    uint16_t layers = 1;
    uint8_t mct = 0;
};

void WriteMarker(ByteWriter &w, uint8_t code);
void WriteSIZ(ByteWriter &w, const ImageSiz &siz);
void WriteCOD(ByteWriter &w, const GlobalStyle &g, const ComponentStyle &c);
void WriteCOC(ByteWriter &w, uint32_t comp, uint32_t csiz, const ComponentStyle &c);
void WriteQCD(ByteWriter &w, const Quantization &q);
void WriteQCC(ByteWriter &w, uint32_t comp, uint32_t csiz, const Quantization &q);
void WriteRGN(ByteWriter &w, uint32_t comp, uint32_t csiz, uint8_t shift);
void WriteCOM(ByteWriter &w, const std::string &text);
void WriteSOT(ByteWriter &w, uint16_t tile, uint32_t psot, uint8_t tpsot, uint8_t tnsot);
void WriteSOP(ByteWriter &w, uint16_t nsop);

} // namespace ZelkoJ2
