// The image's renderings on the clipboard and for OLE: the packed device-independent bitmap of
// a work area (16-bit grey as 8 bits with a grey ramp, 48-bit colour as 24 bits).
#pragma once

#include <rastercore.h>
#include <windows.h>

// Shareable, moveable global memory holding the 40-byte header, the palette (2 to the bits
// entries up to 8 bits) and the rows (row r of the work area as row r of the bitmap, both from
// the bottom). Null on failure.
HGLOBAL PackedDibOfWA(ZkWA2000::WA *wa);
