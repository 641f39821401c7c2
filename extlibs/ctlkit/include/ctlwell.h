// Colour wells of "ZK_CTLS32": a control of the class that is given a colour with WM_USER
// (lParam a Windows colour value) becomes a well: it shows the colour, answers it to 1025,
// and a click (or Space while it has the focus) tells the parent WM_COMMAND with BN_CLICKED.
#pragma once

#include <windows.h>

#define CTLKIT_WELL_SETCOLOUR WM_USER
#define CTLKIT_WELL_GETCOLOUR 1025

// The wells' share of the class's window procedure: true when the message was a well's.
bool CtlWellMessage(HWND w, UINT m, WPARAM wp, LPARAM lp, LRESULT *result);
