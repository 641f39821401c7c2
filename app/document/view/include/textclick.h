// The one-click wait of the text tools: a host hook that waits for a left or right button press
// on an image window, shows the tool's cursor over image windows meanwhile, and ends on a press
// anywhere else, a non-client press or a key press (that message still reaches its window).
#pragma once

#include <hostapi.h>
#include <windows.h>

// The click: the client point on the pressed image window, or null when the wait ended
// without one.
typedef void (*ClickHookCallback)(const POINT *client, void *data, HWND window);

// Starts the wait (the window must exist): 1, or 0 when the window is gone, there is no host or
// the hook could not be installed.
int StartClickHook(ClickHookCallback callback, void *data, HWND window);
// The hook's procedure (classes 1, 2 and 4): 1 takes the message, 2 passes it on.
int ClickHookProc(LVSITE *site, MSG *msg, DWORD user, int *value);
// Whether a wait runs.
BOOL ClickHookRuns();

// The text tools' wait: a click on an image window places the text there (PlaceTextLayer on
// the window's document at the clicked image point). Installed as the document's starter.
int StartTextClick(HWND imageWindow);
void InstallTextClickHook();
