// The work-area helpers every tool module carries its own copy of: guarded constructors of
// work areas and pixel accessors, and row and pixel access that answers null or 0 instead
// of letting a raster exception out. They live in namespace plugsupport so that a module's
// copy never collides with the exports of the raster libraries of the same names.
#pragma once

#include <rastercore.h>

namespace plugsupport {

// A new work area with one reference for the caller; null for a width or height below 1,
// a bad pixel type or when memory runs out.
ZkWA2000::WA *NewWA(int type, int width, int height, const char *planes);
// The same through a palette (or null), as the main program's helper makes it.
ZkWA2000::WA *CreateWA(int type, int width, int height, const PALETTEENTRY *palette);
// A pixel accessor (read only or writable) from the work-area allocator; null for a null
// work area or when memory runs out. It holds references of its own on the accesses, so
// the caller may release its work area afterwards. Free it with DeleteWAPIX.
WAPIX *NewWAPIX(ZkWA2000::WA *wa, int writable);
void DeleteWAPIX(WAPIX *px);
// The address of row y (through the write access of a writable accessor), valid until the
// next row asked of the same accessor; null for a null accessor or a row outside the work area.
BYTE *GetWAPIXRow(int y, WAPIX *px);
BYTE *GetAccessToWAPIXRow(int y, WAPIX *px);
// Pixel (x, y) into up to three 16-bit values (grey or index in the first; red, green,
// blue for colour); non-zero on success.
int GetWAPIXPixel(int x, int y, unsigned short *c0, unsigned short *c1, unsigned short *c2, WAPIX *px);
int SetWAPIXPixel(int x, int y, unsigned short c0, unsigned short c1, unsigned short c2, WAPIX *px);
// The description of a work area (planes 1).
WAINFO GetWAInfo(const ZkWA2000::ReadWA *wa);

}  // namespace plugsupport
