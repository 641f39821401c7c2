// The Scratch Removal's plane routines: line detectors, median top-hat, the mask clean-ups
// and the fills from unmasked neighbours.
#pragma once

#include <cstdint>

namespace scratch {

// Works on planes the caller owns and sizes. Detectors write a second plane, mask filters change
// theirs in place, and the fills read a copy and a mask and write every pixel of the result.
typedef unsigned char Byte;

void BlockMean(Byte *dst, const Byte *src, int width, int height, int stride, int factor);
void MedianTopHat(Byte *dst, const Byte *src, int width, int height, int n);
void LineResponse5(Byte *dst, const Byte *src, int width, int height);
void LineResponse7(Byte *dst, const Byte *src, int width, int height);
void PruneIsolated(Byte *plane, int width, int height);
void LineCountFilter(Byte *plane, int width, int height, int n, int lowest, int highest);
void DensityFilter(Byte *plane, int width, int height, int n, int lowestPercent, int highestPercent);
void Vote3x3(Byte *plane, int width, int height);
void Dilate3x3(Byte *plane, int width, int height);
void FillScratchesGrey(Byte *result, const Byte *copy, const Byte *mask, int width, int height, int wx, int wy);
void FillScratchesGrey16(uint16_t *result, const uint16_t *copy, const Byte *mask, int width, int height, int wx, int wy);
// stride counts channel elements, not bytes, so a packed picture passes 3 * width here and in the
// 16-bit variant as well. wx and wy must be odd.
void FillScratchesRgb(Byte *result, const Byte *copy, const Byte *mask, int stride, int width, int height, int wx, int wy);
void FillScratchesRgb48(uint16_t *result, const uint16_t *copy, const Byte *mask, int stride, int width, int height,
                        int wx, int wy);

}  // namespace scratch
