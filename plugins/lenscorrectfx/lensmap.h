// The lens mapping of Spherical and Trapezoid correction: an output position of a w x h
// rectangle to a source position, the edge normalisation that keeps the corrected picture in
// the rectangle, and the bilinear samplers. Rows are measured upward inside the mapping.
#pragma once

#include <windows.h>

#include <cstdint>

namespace lens {

struct Mapping {
  bool spherical = true;
  // per axis: the scale, and whether the axis is left as it is (a Spherical strength of 0,
  // an infinite scale)
  double sH = 0, sV = 0;
  bool identityH = false, identityV = false;
  int w = 1, h = 1;
  int cx = 0, cyUp = 0;  // the centre, its row measured upward
  double L = 0, R = 0, T = 0, B = 0;  // the edges after normalisation
};

// Scales from the strengths (each held to -50..50) and the centre (cyUp measured upward).
void SetUp(Mapping *m, bool spherical, int strengthH, int strengthV, int w, int h, int cx, int cyUp, bool retainAll);

// The source position of output (x, y) before normalisation (y a row of the rectangle, the
// result's y likewise).
void MapLensPoint(const Mapping &m, int x, int y, double *sx, double *sy);

// The normalised sampling position of output (x, y).
void SamplePosition(const Mapping &m, int x, int y, double *fx, double *fy);

// Bilinear sampling of a w x h picture of three channels a pixel (type T): outside neighbours
// take `outside` (background mode), or with clamp the edge pixels repeat.
void SampleRGB16Bilinear(const uint16_t *pix, int w, int h, double fx, double fy, const int outside[3], bool clamp,
                         int out[3], int top);
void SampleRGB8Bilinear(const uint8_t *pix, int w, int h, double fx, double fy, const int outside[3], bool clamp,
                        int out[3]);
// One 8-bit channel, neighbours outside giving 0.
int SampleGreyBilinear(const uint8_t *pix, int w, int h, double fx, double fy);

}  // namespace lens
