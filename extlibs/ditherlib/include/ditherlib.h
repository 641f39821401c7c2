// ditherlib: optimized palettes, row dithering onto palettes and halftone screens, and the
// named halftone rasters kept in a settings file. Bound by ordinal (ditherlib.def); the
// functions are also plain exports.
//
// | ord | name                   | arguments                                              | result |
// |-----|------------------------|--------------------------------------------------------|--------|
// |  1  | DitherCreateObject     | none                                                   | a colour-table object; null on failure |
// |  2  | DitherLockObject       | object                                                 | its working address (first 32-bit word: the object's lookup word for ordinal 10); null on failure; any number of calls |
// |  3  | DitherDestroyObject    | object                                                 | none; the object and its working address are gone |
// |  4  | DitherUnlockObject     | object                                                 | none; accepted in any number (an unlocked object stays as it is) |
// |  5  | DitherAddRowStatistics | row of B,G,R bytes, pixel count, working address       | 1 when the row was counted, 0 for bad arguments |
// |  6  | DitherComputePalette   | working address, table block, wanted colours (1..256)  | the number of colours put into the table block (0 on failure) |
// |  7  | DitherWritePalette     | working address, LOGPALETTE or null, table block, n    | 1 on success: with a palette it gets count n and n entries; always the object's colour lookup is rebuilt from the table block |
// |  9  | DitherIsSupported      | colour, colours, kind and dither                       | non-zero when ordinal 10 accepts the combination |
// | 10  | DitherBeginRows        | input kind, colours, kind and dither, lookup word, LOGPALETTE or null, phase x, phase y, 0, last column, raster or null | a row ditherer; 0 on failure |
// | 11  | DitherRow              | input row, output row, row ditherer                    | 1 when a row was written, 0 for bad arguments |
// | 12  | DitherEndRows          | row ditherer                                           | none |
// | 13  | RasterLoad             | settings path, raster name                             | the raster stored under the name (the default raster when the file holds none); null when the stored one is cut or out of range |
// | 15  | RasterEdit             | owner window, raster kind code, horizontal and vertical resolution (dpi), raster | IDOK when the user changed the raster in place, else IDCANCEL (0 for a null raster) |
// | 16  | RasterStore            | address of a raster, store flag, settings path, raster name | 1 when stored (or not asked to); the raster is released and the handle cleared either way |
// | 19  | RasterGetScreen        | raster, device context, out angle (degrees), out lines per inch | 1 on success; the frequency is the device's horizontal dpi over the cell size |
//
// The table block handed to ordinals 6 and 7 is at most DITHER_TABLE_SIZE bytes, zero at
// first; the library keeps the palette there (a small header and 256 entries).
//
// Kind and dither (ordinals 9 and 10): bits 0..2 the palette kind, bits 3..7 the method.
//   kind 0 and 2, grey levels: `colours` levels 2..256, one byte a pixel out, the level's
//       index (0 black, colours - 1 white). A palette record passed is written with the
//       grey ramp, unless it already holds exactly `colours` grey entries (r = g = b, all
//       different) or a lookup word comes with it: then the record is the caller's palette,
//       is never written, and the greys of its entries (their luma, 2 different at least)
//       are the levels, each writing its own index (a black-and-white record gives 0 and
//       1, a white-and-black one 1 and 0).
//   kind 1, direct colour: colours 32768 (5-5-5), 65536 (5-6-5) or 16777216; three bytes a
//       pixel out in the input's layout, each channel on its levels. No palette.
//   kind 5, uniform palette: the largest cube n x n x n within `colours` (8..256): 2 levels
//       for 8..26 colours, 6 for 216..255. The index is r + n*g + n*n*b with r taken from
//       byte 2 and b from byte 0 of each input pixel (red fastest for B,G,R rows; a caller
//       that passes R,G,B rows gets the red-slowest order of a web palette). A palette
//       record passed is written (count n*n*n, the cube's entries), unless it already holds
//       that cube in either order, which is kept.
//   kind 3 and 7, fixed and optimized palette: the palette record passed (1..256 entries, at
//       most `colours` of them used) is matched exactly by the nearest colour (squared
//       distance, lower index on ties); the lookup word of a locked object caches the
//       lookup for the next ditherer with the same palette. Input B,G,R.
//   kinds 4 and 6: refused.
// Methods (method = code / 8): 0 none (nearest level or colour), 1 error diffusion
// (Floyd-Steinberg 7/16, 3/16, 5/16, 1/16, serpentine: even rows left to right), 2 Bayer
// (8 x 8; with a raster its cell size rounded down to 2, 4, 8 or 16), 3..20 the patterns
// "Fatting", "Vertical 1", "Vertical 2", "Vertical 3", "Horizontal 1", "Horizontal 2",
// "Horizontal 3", "Angle", "Basket", "Crosses", "Diagonal 1".."Diagonal 4", "Flowers",
// "Grater", "Helix", "Squares" (threshold cells of 8 x 8 pixels, or the raster's cell size
// and screen angle), 21 custom (the raster's own threshold matrix). Ordered methods work
// on every kind: the threshold moves each channel between its two nearest levels (with a
// palette, it shifts the colour by up to half a palette spacing before the match).
// Input kind (first argument of 10; "colour" of 9): 0 one grey byte a pixel, 1 three bytes
// B, G, R. Colour input to a grey kind uses (299 R + 587 G + 114 B + 500) / 1000; colour
// kinds need colour input. Phase x and y (0..7, ordered methods) shift the pattern so that
// pixel (0, 0) of the first row uses cell position (phase x, phase y); each row moves one
// down. Halftone screens are grey kind 0 with two levels: 0 dark, non-zero light.
//
// Optimized palettes: Wu's variance-minimising cut of a 32 x 32 x 32 colour histogram with
// exact per-cell sums, refined by three passes of k-means over the histogram cells; an image
// with no more distinct colours than wanted gets exactly its colours. Quality: on the tests'
// photo-like picture 256 colours give a mean error of 3.3 levels a sample mapped to the
// nearest entry (ImageMagick's "-colors 256": 3.9), 4.2 with Floyd-Steinberg (4.9).
//
// Rasters live in the settings file in a section of their own name: "CellSize" (2..64
// pixels), "Angle" (tenths of a degree, 0..1799) and "Matrix" (the custom threshold matrix,
// n x n values 0..n*n-1 as hex bytes, n 2..16).
#pragma once

#include <windows.h>

#define DITHER_TABLE_SIZE 7168

// Dither methods (kind and dither, bits 3..7).
#define DITHER_NONE 0
#define DITHER_DIFFUSION 8
#define DITHER_BAYER 16
#define DITHER_FIRST_PATTERN 24
#define DITHER_CUSTOM 168

typedef struct DitherObject *HDITHEROBJ;
typedef struct DitherRows *HDITHERROWS;
typedef struct DitherRaster *HRASTER;

extern "C" {
LVEXPORT HDITHEROBJ DitherCreateObject(void);
LVEXPORT void *DitherLockObject(HDITHEROBJ obj);
LVEXPORT void DitherDestroyObject(HDITHEROBJ obj);
LVEXPORT void DitherUnlockObject(HDITHEROBJ obj);
LVEXPORT int DitherAddRowStatistics(const BYTE *bgr, int count, void *work);
LVEXPORT int DitherComputePalette(void *work, void *table, int wanted);
LVEXPORT int DitherWritePalette(void *work, LOGPALETTE *palette, const void *table, int count);
LVEXPORT int DitherIsSupported(int colour, DWORD colours, DWORD kindAndDither);
LVEXPORT HDITHERROWS DitherBeginRows(int inputKind, DWORD colours, DWORD kindAndDither, DWORD lookupWord,
                                     LOGPALETTE *palette, int phaseX, int phaseY, int reserved, int lastColumn,
                                     HRASTER raster);
LVEXPORT int DitherRow(const BYTE *input, BYTE *output, HDITHERROWS rows);
LVEXPORT void DitherEndRows(HDITHERROWS rows);
LVEXPORT HRASTER RasterLoad(const char *settingsPath, const char *name);
LVEXPORT int RasterEdit(HWND owner, int kind, int resolutionX, int resolutionY, HRASTER raster);
LVEXPORT int RasterStore(HRASTER *raster, int store, const char *settingsPath, const char *name);
LVEXPORT int RasterGetScreen(HRASTER raster, HDC dc, double *angle, double *linesPerInch);
}

// The entries' types, for callers that bind them by ordinal.
typedef HDITHEROBJ (*DITHER_CREATE)(void);
typedef void *(*DITHER_LOCK)(HDITHEROBJ);
typedef void (*DITHER_DESTROY)(HDITHEROBJ);
typedef void (*DITHER_UNLOCK)(HDITHEROBJ);
typedef int (*DITHER_ADDROW)(const BYTE *, int, void *);
typedef int (*DITHER_COMPUTE)(void *, void *, int);
typedef int (*DITHER_WRITEPAL)(void *, LOGPALETTE *, const void *, int);
typedef int (*DITHER_SUPPORTED)(int, DWORD, DWORD);
typedef HDITHERROWS (*DITHER_BEGINROWS)(int, DWORD, DWORD, DWORD, LOGPALETTE *, int, int, int, int, HRASTER);
typedef int (*DITHER_ROW)(const BYTE *, BYTE *, HDITHERROWS);
typedef void (*DITHER_ENDROWS)(HDITHERROWS);
typedef HRASTER (*RASTER_LOAD)(const char *, const char *);
typedef int (*RASTER_EDIT)(HWND, int, int, int, HRASTER);
typedef int (*RASTER_STORE)(HRASTER *, int, const char *, const char *);
typedef int (*RASTER_SCREEN)(HRASTER, HDC, double *, double *);
