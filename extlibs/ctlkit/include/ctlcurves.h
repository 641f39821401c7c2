// ctlkit's curve editors and numeric edit.
//
// "ZK_FREEHAND32": a curve drawn by hand. Message 1535 (256, pointer to 256 bytes) shows a
// curve; 1538 (0, 0) answers a pointer to the drawn line: one int a pixel column 0 .. W of
// the client area (W + 1 entries), each the line's vertical position from the top.
// "ZK_SPLINE32": a smooth curve through nine handles dragged with the mouse. Message 1544 (0,
// pointer to 256 bytes) shows a curve; 1538 answers a pointer to its 256-byte curve.
// Both tell their parent of a change made with the mouse with WM_COMMAND, code 0x300.
// "ZK_EDTUPDN32": an edit of a number with decimals; ordinal 25 sets it up (control,
// decimals, lowest, highest, the limits in units of the last decimal), 27 sets its value,
// 28 answers it (both in units of the last decimal); Up and Down step it; every change is
// told to the parent with WM_COMMAND, code 512.
#pragma once

#include <windows.h>

#define CTLKIT_FREEHAND32 "ZK_FREEHAND32"
#define CTLKIT_SPLINE32 "ZK_SPLINE32"
#define CTLKIT_EDTUPDN32 "ZK_EDTUPDN32"
#define CTLKIT_FREEHAND_SETCURVE 1535
#define CTLKIT_SPLINE_SETCURVE 1544
#define CTLKIT_CURVE_GET 1538
#define CTLKIT_EDTUPDN_CHANGED 512

extern "C" {
LVEXPORT BOOL EdtUpDnSetup(HWND control, int decimals, int lowest, int highest);  // @25
LVEXPORT BOOL EdtUpDnSetValue(HWND control, int value);                          // @27
LVEXPORT int EdtUpDnGetValue(HWND control);                                      // @28
}
