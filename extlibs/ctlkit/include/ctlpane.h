// ctlkit's controls of the colour-adjustment panes.
//
// "ZK_HIST32": a histogram. 1554 (wParam 1 shown / 0 empty, lParam 256 counts) shows one;
// 1556 (lParam a colour) sets the colour of its bars.
// "ZK_SLIDER32": a level slider with two thumbs, 256 (black) and 257 (white). 1030 (lParam
// lowest in the low word, highest in the high word) sets the range; 1029 (wParam the thumb,
// lParam a position) moves a thumb; 1056 (wParam the thumb, lParam a colour) colours it;
// WM_USER (wParam the thumb) answers its position. A drag tells the parent WM_HSCROLL with
// the code in the low word of wParam (SB_THUMBTRACK while dragging, SB_ENDSCROLL at the
// release) and the thumb in the high word (non-zero: the white thumb), lParam the control.
// "ZK_SPLINE32EX": a curve editor in three styles (0 spline through nine handles, 1 drawn
// freehand, 2 a straight line between two points held in a four-point word: input black,
// output black, input white, output white from the low byte up). Ordinals 41 (control,
// colour; -1 the composite's black), 42 (control, style), 43 (control, curve address or in
// linear style the word, reset flag), 44 (control, display flag, 256 counts) and 45 (word,
// control, 256-byte curve out: the word's line as a curve). The parent is told 1538
// (lParam the new curve's address, or the word in linear style) after the user changed
// the curve and 1539 (lParam input in the low word, output in the high word, -1 outside)
// while the pointer moves over it.
#pragma once

#include <windows.h>

#define CTLKIT_HIST32 "ZK_HIST32"
#define CTLKIT_HIST_SET 1554
#define CTLKIT_HIST_COLOUR 1556
#define CTLKIT_SLIDER32 "ZK_SLIDER32"
#define CTLKIT_SLIDER_SETPOS 1029
#define CTLKIT_SLIDER_SETRANGE 1030
#define CTLKIT_SLIDER_SETCOLOUR 1056
#define CTLKIT_SLIDER_BLACK 256
#define CTLKIT_SLIDER_WHITE 257
#define CTLKIT_SPLINE32EX "ZK_SPLINE32EX"
#define CTLKIT_SPLINEEX_CHANGED 1538
#define CTLKIT_SPLINEEX_POINTER 1539

extern "C" {
LVEXPORT int SplineExSetColour(HWND control, COLORREF colour);                   // @41
LVEXPORT int SplineExSetStyle(HWND control, int style);                          // @42
LVEXPORT int SplineExSetCurve(HWND control, LPARAM curveOrWord, int reset);      // @43
LVEXPORT int SplineExSetHistogram(HWND control, int show, const DWORD *counts);  // @44
LVEXPORT int SplineExWordToCurve(DWORD word, HWND control, BYTE *curve);         // @45
}
