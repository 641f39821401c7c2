// A work area grown by rows: a layer grown upward or downward keeps sharing its untouched
// strips with the work area it had.
#pragma once

#include "rastercore.h"

namespace ZkWA2000 {

// A new work area (one reference) of source's type, width, palette and resolution, height
// rows tall, whose rows first to first + source's height - 1 are source's rows and the others
// 0. Whole strips of source that fall on whole strips of the new one are shared with source,
// each copied when either side writes it; the other rows are copied. BadParams when source's
// rows do not fit, OutOfMemory when memory runs out.
LVEXPORT WA *NewTallerWA(const WA &source, int height, int first);

}  // namespace ZkWA2000
