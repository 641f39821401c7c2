// Picking an image window from a tool pane: the user presses on the pane and lets go over an
// image window, with a prompt and the pointer's position in the status bar meanwhile.
#pragma once

#include <hostapi.h>

// The image window under a point of the pane (client coordinates, packed as a mouse message's
// lParam): a shown, not minimised image window whose client area holds the point; or null.
HWND PickImageWindowAt(LVSITE *site, HWND pane, LPARAM lp);

// Ends a pick: the pane lets the mouse go if it holds it, and the prompt and position
// status-bar sources lose their messages.
void EndPickStatus(LVSITE *site, HWND pane, int promptSource, int posSource);

// While picking: the pointer's position (a point of the pane, as for PickImageWindowAt) in the
// image under it, in image pixels counted from the top, into the position status-bar source;
// away from an image the source's message is removed.
void ShowPickPosition(LVSITE *site, HWND pane, LPARAM lp, int posSource);
