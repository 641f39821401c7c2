// The fractal texture of the fills: square midpoint displacement over signed bytes.
#pragma once

#include <rastercore.h>

#include <vector>

namespace fillfx {

// The values of a texture for an output of w x h (w, h > 0) from the runtime generator as it
// stands: squares of side h along x when h < w, else of side w along y; the texture's width
// and height come back in tw, th, its values row by row (row 0 first).
std::vector<signed char> FractalValues(int w, int h, int depth, int relaxation, int *tw, int *th);
// A new 8-bit grey work area with the texture (bytes as signed values), the generator seeded
// with the tick count first; null for a size of 0 or less or when memory runs out.
ZkWA2000::WA *BuildFractalTexture(int w, int h, int depth, int relaxation);

}  // namespace fillfx
