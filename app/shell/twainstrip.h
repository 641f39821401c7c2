// TWAIN memory transfers into the program's work area: one strip stored into the 24-bit
// receiving work area (rows counted from the bottom), and the texts of the TWAIN error box.
#pragma once

#include <rastercore.h>

#include "twainconv.h"

namespace twain {

// Stores a strip into the 24-bit work area (image row Y is work-area row length - 1 - Y). Null
// when done, else the error box's text.
const char *StoreStrip(ZkWA2000::WA *wa, const ImageInfo &info, const Strip &strip, const PALETTEENTRY *palette);
// The string id of the error box for a status condition code (0 for none shown).
UINT ErrorStringForCondition(int condition);

}  // namespace twain
