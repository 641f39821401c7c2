// The web output's image writers and colour reduction: one work area to one GIF, PNG or
// JPEG file, and the reduction of a work area to 1, 4, 8 or 24 bits with a standard (web,
// fixed 16 colours, black and white) or optimized palette, dithered through ditherlib.
//
// Work areas keep their bottom row first; every writer puts the image's top row first in
// the file. Palettes are 256 PALETTEENTRY records, of which the first 2 to the bits per
// pixel of the image are used. Colours are 0x00BBGGRR.
#pragma once

#include <windows.h>

#include <ditherlib.h>
#include <imgio.h>
#include <rastercore.h>

// ---- writers -------------------------------------------------------------------------------
// Each returns 1 (GIF: non-zero) when the file was written, 0 on any failure, a file that
// cannot be created included. The file is written beside the path under a temporary name
// and replaces an old one only when whole (win/replacefile.h): after a failure the path
// holds what it held before. progress may be null.

// A 1-, 4- or 8-bit paletted work area as a one-frame GIF with the palette (2 to the bits
// per pixel entries) and transIndex (-1 none) as the transparent index.
int WriteGIFFile(const char *path, ZkWA2000::WA *wa, const PALETTEENTRY *palette, int transIndex,
                 CProgress *progress);

// depth 1, 4, 8 (paletted, PLTE of 2 to the bits entries) or 24 (RGB); interlace 1 for
// Adam7; transIndex -1 none, else a tRNS chunk: for paletted images index transIndex is
// transparent, for RGB images the colour transColor. libpng's errors show "PNG Error" and
// give 0; any other depth is such an error.
int WritePNGFile(const char *path, ZkWA2000::WA *wa, const PALETTEENTRY *palette, int depth, int interlace,
                 int transIndex, COLORREF transColor, CProgress *progress);

// The bytes as a file's whole new content, replacing an old file only when all are
// written; false on any failure, the old file kept.
bool WebWriteWholeFile(const char *path, const void *data, size_t size);

// The same into an open framework file (a memory file for a size estimate), left open.
class CFile;
int WritePNGToFile(CFile *file, ZkWA2000::WA *wa, const PALETTEENTRY *palette, int depth, int interlace,
                   int transIndex, COLORREF transColor, CProgress *progress);

// Any work area: 8- and 16-bit grey give one-component files, every other type colour
// (sampled 2 x 2, 1 x 1, 1 x 1). quality 0..100 passed through; progressive and optimize
// non-zero ask for progressive and optimized coding. 72 x 72 dots per inch.
int WriteJPEGFile(const char *path, ZkWA2000::WA *wa, int quality, int progressive, int optimize,
                  CProgress *progress);

// ---- colour reduction ------------------------------------------------------------------
// The work area brought to depth (1, 4, 8 or 24) as a new reference the caller releases,
// or null. optimizedPalette: 1 an octree palette of the image, 0 the standard one. dither:
// non-zero dithers. ditherObj: a dither object from BuildWebPalette or null (one is made for
// the call). palette: the common palette from BuildWebPalette (used by the 8-bit reduction
// only) or null. A source already within the depth comes back as itself.
ZkWA2000::WA *ReduceColors(ZkWA2000::WA *wa, int depth, int optimizedPalette, int dither, HDITHEROBJ ditherObj,
                           const PALETTEENTRY *palette);

// The palette every slice of one image shares (256 entries written into palette) and the
// dither object for ReduceColors, which the caller destroys with DitherDestroyObject after
// its last reduction (*ditherObj is null when none was needed). 1 on success, 0 on failure.
int BuildWebPalette(ZkWA2000::WA *wa, int depth, int optimizedPalette, HDITHEROBJ *ditherObj,
                    PALETTEENTRY *palette);

// An octree palette of at most n colours (1..256) of the image into palette (version 0x300,
// count = colours found, entries sorted by R + G + B, darkest first). 1 on success.
int BuildOptimizedPalette(ZkWA2000::WA *wa, int n, LOGPALETTE *palette);
