// The on-image editors of the deformation modules: handles, the crawling overlay brush and
// offsets held in thousandths of a rectangle. (The dotted lines and the question to the
// other hooks are in psdraw.h.)
#pragma once

#include <fraglib.h>
#include <hostapi.h>

// The pane group of the tool window `toolWindow` whose tuner data is `user`; null when none.
LVPANEGROUP *FindPaneOfTuner(LVSITE *s, HWND toolWindow, LVTUNERDATA *user);
// Checks (or clears) the check box `id` of an editor's pane dialog, the id shifted by the
// pane's; nothing while no pane dialog is open.
void SetPaneCheck(LVSITE *s, HWND paneWindow, LVPANEGROUP *pane, int id, int on);

// Fills the 9 x 9 square centred on (x, y) with the brush.
void DrawHandleSquare(HDC dc, int x, int y, HBRUSH brush);
// (x * 1000 / width, y * 1000 / height) and back, each through MulDiv (rounded, halves away
// from zero; an axis of extent 0 gives -1). x in the low 32 bits, y in the high 32 bits.
ULONGLONG PixelsToPermille(const LVRECT *r, int x, int y);
ULONGLONG PermilleToPixels(const LVRECT *r, int x, int y);
inline int PairX(ULONGLONG p) { return int(DWORD(p)); }
inline int PairY(ULONGLONG p) { return int(DWORD(p >> 32)); }

// The steady overlay style: the 8 x 8 diagonal stripes as a pattern brush with the origin
// (phase, 0), selected into the device context (stepping the phase and redrawing makes the
// outline crawl). EndOverlayBrush selects the old brush back and deletes both objects.
struct OverlayBrush {
  HBITMAP bitmap;
  HBRUSH brush;
  HGDIOBJ old;
};
OverlayBrush BeginOverlayBrush(HDC dc, int phase);
void EndOverlayBrush(HDC dc, OverlayBrush *b);

// The hook's user word is 32 bits: an editor's instance data is known to its hook by a
// number (from 1) of this module's table.
DWORD RegisterEditorObject(void *object);
void *EditorObject(DWORD id);
void UnregisterEditorObject(DWORD id);

// The image rectangle r mapped into the window (covering), ordered, grown by `grow` pixels on
// every side.
RECT EditorClientRect(LVSITE *s, HWND window, const LVRECT &r, int grow);

// WM_HELP of an editor's pane: for a control (HELPINFO context type 1) whose id less the pane's
// shift is one of `ids` (pairs of control id and help id, ending with 0), WinHelp over the
// host's help file with HELP_WM_HELP. Non-zero when the request was one of those controls.
int EditorPaneHelp(LVSITE *s, LPARAM helpInfo, int shift, const DWORD *ids);
