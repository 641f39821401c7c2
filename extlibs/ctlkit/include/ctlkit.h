// ctlkit: custom controls, bound by ordinal. Ordinal 1 starts the library (registers the
// custom dialog frame class "ZK_CNCDLGCLASS32" for the given module), 2 stops it; from 32
// the helpers of the custom dialog frame.
#pragma once

#include <windows.h>

#define CTLKIT_CNCDLGCLASS "ZK_CNCDLGCLASS32"

extern "C" {
LVEXPORT BOOL CtlStart(HINSTANCE owner);                            // @1
LVEXPORT void CtlStop(void);                                         // @2
LVEXPORT int CncGetFrameMetric(int index);                           // @32: 9 cascade dx, 10 cascade dy
LVEXPORT BOOL CncIsDlgIconic(HWND window);                           // @33
LVEXPORT BOOL CncAdjustWindowRect(RECT *r, DWORD style, DWORD exStyle);  // @34
LVEXPORT int CncGetCaptionWidth(HWND window, const char *text);      // @35
LVEXPORT void CncPaintCaption(HWND window, BOOL active);             // @36
LVEXPORT BOOL CncSetWindowPos(HWND window, int x, int y, int cx, int cy, UINT flags);  // @37
}
