// thumbkit: thumbnails of work areas, bound by ordinal. Ordinal 1 starts the library (the
// class "ZK_TMB_1" is registered, for the given module too), 2 ends one start: the class
// stays while the library is loaded or any start is not yet ended, so one user (a tool
// module unloaded after its start) never takes the class from the others.
//
// "ZK_TMB_1": shows the work area handed to it with message 1125 (wParam the work area, or
// 0 to clear), scaled to fit its client area with its proportions kept and centred. The
// control keeps a reference of its own until it is given another one, cleared or
// destroyed. A click is told to the parent as WM_COMMAND (the control's id, BN_CLICKED).
// Message 0x467 sets the display gamma the picture is shown with: red in the low word of
// wParam, green and blue in the low and high words of lParam, in hundredths (25 to 200;
// 100 shows the values as they are).
#pragma once

#include <windows.h>

#define THUMBKIT_TMB1 "ZK_TMB_1"
#define THUMBKIT_SETWA 1125
#define THUMBKIT_SETGAMMA 0x467

extern "C" {
LVEXPORT BOOL ThumbStart(HINSTANCE owner);  // @1
LVEXPORT void ThumbStop(void);              // @2
}
