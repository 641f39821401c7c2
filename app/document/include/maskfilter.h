// Square-window filters over 8-bit grey work areas, the converting copy between pixel
// types, and small shared helpers.
#pragma once

#include <windows.h>

#include <rastercore.h>

// A kernel gets the n window rows (oldest first; image column x at byte x + r), the width,
// n = 2r + 1 and an n-byte scratch buffer, and writes width bytes to out.
typedef void (*WindowKernel)(BYTE *const *rows, int width, int n, BYTE *scratch, BYTE *out);
// Progress: user data and rows done; 0 stops.
typedef int (*RowProgress)(void *user, int rowsDone);

int ApplyWindowFilter(ZkWA2000::WA *wa, int r, WindowKernel kernel, RowProgress progress, void *user, int *rows);
int ApplyClosingFilter(ZkWA2000::WA *wa, int a, WindowKernel dilate, int b, WindowKernel erode, RowProgress progress,
                       void *user, int *rows);
void MedianKernel(BYTE *const *rows, int width, int n, BYTE *scratch, BYTE *out);
void MaxKernel(BYTE *const *rows, int width, int n, BYTE *scratch, BYTE *out);
void MinKernel(BYTE *const *rows, int width, int n, BYTE *scratch, BYTE *out);
void BinaryDilateKernel(BYTE *const *rows, int width, int n, BYTE *scratch, BYTE *out);
void BinaryErodeKernel(BYTE *const *rows, int width, int n, BYTE *scratch, BYTE *out);
// Mean of a w x h window around (x, y) of an 8-bit work area, edges repeated.
int BoxAverageAt(ZkWA2000::ReadWA *wa, int x, int y, int width, int height, int w, int h);

// Copies a rectangle between work areas of any two layer types (or equal types).
int CopyWAWithConversion(ZkWA2000::WA *dst, const POINT *dstAt, ZkWA2000::WA *src, const POINT *srcAt, int width,
                         int height, BOOL greySource);
ZkWA2000::WA *ConvertWAPixelType(int type, ZkWA2000::WA *src, const PALETTEENTRY *palette, RowProgress progress,
                                 int *rows, void *user, BOOL *stopped, BOOL greySource);

// Units 0 centimetres, 1 inches, 2 pixels, 3 points; resolution in its low 16 bits.
double ConvertLengthUnit(double v, int from, int to, DWORD resolution);
extern int GP_MulTable[16][16];
void GP_InitMulTable();
// The parts of R above, left of, right of and below S (S clamped into R).
void GetRectBands(const RECT &R, RECT S, RECT bands[4]);
ZkWA2000::WA *CreatePaletteSwatchWA(int width, int height);

// The widest item text of a combo box plus two spaces, in the system font on the display,
// plus extra and 10; 200 for an empty combo box.
int GetComboTextWidth(HWND combo, int extra);
// The first button from first (held to 0..count of buttons - 1) up to first + count whose
// item rectangle holds the point; -1 when none does.
int ToolbarHitTest(HWND toolbar, int first, int count, POINT pt);
