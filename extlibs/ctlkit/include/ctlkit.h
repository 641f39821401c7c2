// ctlkit: custom controls, bound by ordinal. Ordinal 1 starts the library (registers the
// custom dialog frame class "ZK_CNCDLGCLASS32" for the given module), 2 stops it; from 32
// the custom dialog frame: 32 its window procedure, 35 what a copy of the class does on
// WM_NCCREATE, 38 whether such a window is rolled up (minimised), the others its helpers.
#pragma once

#include <windows.h>

#define CTLKIT_CNCDLGCLASS "ZK_CNCDLGCLASS32"

// Image lists and image buttons (global class, registered when the library loads).
#define CTLKIT_CTLS32 "ZK_CTLS32"
#define CTLKIT_IMAGEBUTTON 0x0001     // style: a push button showing the image its text names ("image#label#tip")
#define CTLKIT_TWOSTATE 0x0002        // with CTLKIT_IMAGEBUTTON: a click toggles its check state
                                      // (BM_SETCHECK, BM_GETCHECK; shown pressed while checked)
#define CTLKIT_SETIMAGECOUNT 1131     // wParam the number of images, lParam the layout
// Integer edit with a range (global class, registered when the library loads).
#define CTLKIT_EDTINTUPDN32 "ZK_EDTINTUPDN32"
#define CTLKIT_SETINTRANGE 1135       // wParam lowest, lParam highest
#define CTLKIT_SETINTVALUE 1127       // lParam the value (shown as a signed number)

// Draws one of the library's named images ("Pen_squ", "Line_Dash", "Edge_2", "ib_l_save", ...).
LVEXPORT void CtlDrawNamedImage(HDC dc, const RECT &r, const char *name, bool enabled);

extern "C" {
LVEXPORT BOOL CtlStart(HINSTANCE owner);                            // @1
LVEXPORT void CtlStop(void);                                         // @2
LVEXPORT LRESULT CALLBACK CncDlgWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp);  // @32
LVEXPORT BOOL CncAdjustWindowRect(RECT *r, DWORD style, DWORD exStyle);  // @34
LVEXPORT void CncNcInit(HWND window);                                // @35
LVEXPORT void CncPaintCaption(HWND window, BOOL active);             // @36
LVEXPORT BOOL CncSetWindowPos(HWND window, int x, int y, int cx, int cy, UINT flags);  // @37
LVEXPORT BOOL CncIsDlgIconic(HWND window);                           // @38
LVEXPORT int CncGetFrameMetric(int index);                           // @39: 9 cascade dx, 10 cascade dy
LVEXPORT int CncGetCaptionWidth(HWND window, const char *text);      // @40
}
