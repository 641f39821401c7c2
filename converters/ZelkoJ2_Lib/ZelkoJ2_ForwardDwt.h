// Forward wavelet transform of the encoder: the reversible 5/3 filter on 32-bit integers
// and the irreversible 9/7 filter on doubles, one decomposition level at a time, in place
// over a rectangle of a sample plane or row by row as a stage of the line pipeline
// (ZelkoJ2_LinePipeline.h), and the synthesis energy gains of the bands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZelkoJ2_LinePipeline.h"
#include "ZelkoJ2_Types.h"

namespace ZelkoJ2 {

// One level over the samples of resolution rectangle `res` (its coordinates fix which
// samples are low-pass), stored at `data` with `stride` elements between rows. Afterwards
// the region holds LL, HL (right), LH (below) and HH (below right).
void ForwardDwt53Level(int32_t *data, ptrdiff_t stride, const Rect &res);
// `div` are the step sizes of the level's LL, HL, LH and HH bands (LL 1 except at the
// lowest level); the division happens in the final scaling.
void ForwardDwt97Level(double *data, ptrdiff_t stride, const Rect &res, const double div[4]);


// Synthesis energy gain of a band of kind (0 LL, 1 HL, 2 LH, 3 HH) nb levels deep.
double SynthesisGain(bool reversible, int nb, int kind);
// The stored table value G(nb, b) / 4^(nb - 2) for nb 1 to 16.
double SynthesisGainTable(bool reversible, int nb, int kind);

} // namespace ZelkoJ2
