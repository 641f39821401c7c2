// The feathering blur: a fourth-order recursive (Deriche) approximation of the Gaussian,
// run down the columns and then along the rows of an 8-bit coverage buffer, in place. Its
// cost per pixel does not depend on the width of the Gaussian.
#pragma once

#include <windows.h>

extern "C" {

// The filter's coefficients for a Gaussian of the given sigma: causal numerator p,
// anti-causal numerator m, the shared denominator d (dAnti is a copy of it) and the edge
// terms of both directions (bc, ba) that stand for the line continuing with its end sample.
LVEXPORT void ComputeGaussCoefficients(double p[5], double m[5], double d[5], double dAnti[5], double bc[5],
                                       double ba[5], double sigma);

// The sigma the filter uses for a smooth-edge value (the user's value x 10): the Gaussian
// falls to 1/255 one pixel beyond value / 10.
LVEXPORT double GaussSigmaForValue(int value);

// Blurs the buffer covering [left, right) x [top, bottom): rows of (right - left) bytes at a
// stride of ((right - left) + 3) & ~3, row 0 first. The abort byte is read (with acquire
// order) between lines, a few columns or rows at a time; non-zero ends the call with false
// and the buffer half done. False also for a null buffer or abort pointer and when the work
// memory cannot be had (buffer untouched then).
LVEXPORT bool RecursiveGaussBlur(int left, int top, int right, int bottom, unsigned char *buffer, const char *abort,
                                 int value);

// One line of n samples, filtered in place with the coefficients for the value; exactly what
// the blur does to each column and row. False when n < 1 or memory runs out.
LVEXPORT bool GaussFilterLine(unsigned char *line, int n, int step, int value);
}
