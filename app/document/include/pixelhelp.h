// Pixel helpers shared by the main program: byte order, 16.16 fixed point, PackBits rows,
// packed DIBs, and the integer colour-model conversions (hue 0..1535 in six sectors of 256,
// saturation 0..256; the 16-bit forms use sectors of 65536).
#pragma once

#include <windows.h>

#include <rastercore.h>

// ---- byte order and fixed point --------------------------------------------------------
WORD *SwapShortBE(WORD *v);
DWORD *SwapLongBE(DWORD *v);
double Fixed16ToFloat(LONG v);

// ---- PackBits ---------------------------------------------------------------------------
// Unpacks src (srcCount bytes, never read past) into dst until outCount bytes are written;
// output a short source leaves unfilled is zero. Answers the number of source bytes used.
int PackBitsDecode(BYTE *dst, const BYTE *src, int srcCount, int outCount);
// Packs count bytes; dst must hold count x 2 + 40 bytes. Answers the packed byte count.
int PackBitsEncode(const BYTE *src, BYTE *dst, int count);

// ---- packed DIBs -------------------------------------------------------------------------
// A locked global block: BITMAPINFOHEADER, palette, rows bottom-up. rc in work-area rows.
BITMAPINFOHEADER *WAToPackedDIB(ZkWA2000::ReadWA *wa, const RECT *rc);

// ---- colour models ------------------------------------------------------------------------
void RgbToHsv(int r, int g, int b, int *h, int *s, int *v);
void HsvToRgb(int h, int s, int v, int *r, int *g, int *b);
void RgbToHsl(int r, int g, int b, int *h, int *s, int *l);
void HslToRgbSat(int h, int s, int l, int *r, int *g, int *b);
void RgbToHsl16(int r, int g, int b, int *h, int *s, int *l);
void HslToRgb16(int h, int s, int l, int *r, int *g, int *b);

// ---- work areas ----------------------------------------------------------------------------
// A new work area holding one reference for the caller; planes (768 bytes: 256 red, 256
// green, 256 blue) or null for the library's palette. Null instead of an exception (memory,
// a width or height of 0 or less, any error of the raster library).
ZkWA2000::WA *NewWorkArea(int type, int width, int height, const char *planes);

// A locked global block holding a 24-bit packed DIB of the bitmap (header and rows, no
// palette), or null. The caller unlocks and frees it.
BITMAPINFOHEADER *BitmapToPackedDIB(HBITMAP bitmap);
// A copy of a packed DIB in new zeroed movable global memory, locked; null unless the header
// size is 40 (or for sizes no DIB can have).
BITMAPINFOHEADER *CopyPackedDib(const BITMAPINFOHEADER *dib);
