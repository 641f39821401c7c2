// The recursive Gaussian of the tool modules' masks (Deriche's fourth-order approximation)
// and the copies between an 8-bit buffer and a mask work area around it. In namespace
// plugsupport, so a module's copy never collides with the raster libraries' exports of the
// same names.
#pragma once

#include <fraglib.h>
#include <rastercore.h>

namespace plugsupport {

// Coefficients for a Gaussian of the given sigma: causal numerator p, anti-causal numerator m
// (p[i] - d[i] p[0]), feedback d (d[0] = 0; dAnti a copy) and the boundary terms of both
// directions (bc, ba) that stand for a line continuing with its end sample.
void ComputeGaussCoefficients(double p[5], double m[5], double d[5], double dAnti[5], double bc[5], double ba[5],
                              double sigma);

// Blurs a buffer of the rectangle's size ({left, top, right, bottom}; rows of right - left
// bytes padded to a multiple of 4) in place: every column, then every row, with
// sigma = (|v / 10| + 1) / sqrt(2 ln 255), constant beyond both ends, each pass rounded and
// clamped to 0..255. False when the abort flag is (or becomes) set or memory runs out.
bool RecursiveGaussBlur(const RECT &rect, BYTE *buffer, const volatile char *abort, int value);

// Copies the part of the buffer over the work area's rectangle into the work area (an 8-bit
// grey one lying at `where`) and zeroes the work-area pixels the buffer does not cover.
// False for a null or non-grey work area or when the abort flag is set.
bool CopyBufferToMaskWA(const BYTE *buffer, const RECT &rect, ZkWA2000::WA *wa, const LVRECT &where,
                        const volatile char *abort);

// Fills the buffer of the rectangle from an 8-bit grey work area lying at `where`, read from
// the work-area point `origin`: zero above, below, left and right of it, the work area's
// pixels elsewhere. False for a null or non-grey work area or when the abort flag is set.
bool MaskWAToBuffer(BYTE *buffer, const RECT &rect, ZkWA2000::WA *wa, const LVRECT &where, POINT origin,
                    const volatile char *abort);

}  // namespace plugsupport
