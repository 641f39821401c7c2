// Block averages over a work area's rows, shared by image resampling and the thumbnails.
#pragma once

#include <rastercore.h>

// Mean of one channel over a kx x ky box centred on (x, y), edges repeated, the quotient
// truncated. Bytes a pixel 3 or 6 (24- or 48-bit rows; channel 0 blue), 1 or 2 (8- or
// 16-bit grey); reduce shifts the sum right by 8 before dividing (16-bit to 8-bit). A row
// that cannot be read adds nothing.
unsigned AverageColorBlock(const ZkWA2000::ReadWA::Access *acc, int layout, int x, int y, int W, int H, int kx, int ky,
                           int ch, bool reduce);
unsigned AverageGreyBlock(const ZkWA2000::ReadWA::Access *acc, int layout, int x, int y, int W, int H, int kx, int ky,
                          bool reduce);
