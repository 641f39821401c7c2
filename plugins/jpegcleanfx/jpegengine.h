// JPEG artefact reduction on one 8-bit plane: the block grid's origin, the blocks' classes
// from their quantised DCT coefficients, strong edges, and the border smoothing, flat-area
// interpolation and ringing suppression that use them.
#pragma once

#include <cstdint>

namespace jpegclean {

typedef unsigned char BYTE8;

// The grid origin found from the gradient (the larger offset on ties): always 1.
int DetectBlockShift(const BYTE8 *plane, int width, int height, int stride, int *x0, int *y0);
void RobertsGradient(BYTE8 *dst, const BYTE8 *plane, int width, int height, int stride);

// D(u, v) = step x round(32768 a(u) a(v)); the block (samples in, row by row) becomes its
// quantised coefficients q(u, v) at index 8v + u, the integer fast DCT's F(u, v) / step.
void ScaleDctDivisors(int32_t divisors[64], int step);
void ForwardDctQuantize(int16_t block[64], const int32_t divisors[64]);

void ClassifyLumaBlocks(const BYTE8 *plane, BYTE8 *classes, int width, int height, int stride, int x0, int y0,
                        int blocking);
void ClassifyChromaBlocks(const BYTE8 *plane, BYTE8 *classes, int width, int height, int stride, int x0, int y0,
                          int blocking);
void SobelEdgeMask(BYTE8 *edges, const BYTE8 *plane, int width, int height, int stride, int threshold);
void SmoothBlockBorders(BYTE8 *plane, int width, int height, int stride, int x0, int y0);
void FilterFlatBlockBorders(BYTE8 *plane, const BYTE8 *edges, const BYTE8 *classes, int width, int height, int stride,
                            int x0, int y0);
void InterpolateFlatBlocks(BYTE8 *plane, const BYTE8 *classes, int width, int height, int stride, int x0, int y0);
void SuppressRinging(BYTE8 *plane, const BYTE8 *edges, const BYTE8 *classes, int width, int height, int stride,
                     int passes);
void ShrinkPlane(BYTE8 *dst, const BYTE8 *src, int width, int height, int stride, int factor);

// The whole repair: -1 in *shiftX or *shiftY asks for the grid's detection; the origin used
// is written back. 1, or 0 when the working planes cannot be had.
int DenoisePlane(BYTE8 *plane, int width, int height, int stride, int *shiftX, int *shiftY, int blocking, int ringing);
// A chrominance plane, repaired at half size on the luminance's grid: 1, or 0 without memory.
int DenoiseHalfPlane(BYTE8 *plane, int width, int height, int stride, int shiftX, int shiftY, int blocking,
                     int ringing);

}  // namespace jpegclean
