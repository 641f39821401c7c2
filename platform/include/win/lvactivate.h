// What a display's presenter tells the windowing layer of the window manager's activation,
// beside the input driver calls of user.h (kept apart so that few files depend on it).
#pragma once

#include "types.h"

extern "C" {
// The display's window manager gave the keyboard to a top-level window (NULL: to another
// program's window): after the input queued before it, the window is activated as a click
// activates it, with the focus it had when it was last deactivated; NULL deactivates the
// application (WM_ACTIVATE with WA_INACTIVE, then WM_ACTIVATEAPP).
void LvDriverActivate(HWND top);
// The display's window manager asked a top-level window for a system command: its close box
// (SC_CLOSE), or it iconified the window or gave it back (SC_MINIMIZE, SC_RESTORE). After the
// input queued before it, the window gets WM_SYSCOMMAND as from its own caption's buttons; a
// close that finds the window disabled (a dialog came up over it meanwhile) does nothing.
void LvDriverSysCommand(HWND top, UINT command);
// Nonzero while an activation given by LvDriverActivate is queued or being carried out: until
// it is done, the active window is the one from before the window manager's choice.
int LvDriverActivationPending(void);
}
