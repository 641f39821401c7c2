// Drawing helpers of the tool modules over the image views.
#pragma once

#include <hostapi.h>

// Draws the line from (x1, y1) to (x2, y2), both ends included, as runs of one-pixel-thick
// rectangles painted with PatBlt PATCOPY in the brush selected into the device context.
void PatBltLine(HDC dc, int x1, int y1, int x2, int y2);

// Asks the hooks below the calling one which parts of the window they draw: sends
// WM_QUERYVIEWRGN (0x4F0) with the region in wParam down the chain. The view at the end
// of the chain empties the region; each hook that draws adds its own parts. Answers what
// LVDefLVHookProc answers; *result receives the message's result.
int GetViewHookRgn(LVSITE *site, HWND window, HRGN region, int *result);
