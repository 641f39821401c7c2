// The Select Color window's kinds 1 (the tabbed window with its channel and palette pages)
// and 2 (the platform's colour dialog on a thread of its own under a hidden anchor).
#pragma once

#include "internal.h"

namespace dlgkit {

HWND OpenTabbedWindow(CDlgData *p, HWND parent, HWND owner, COLORREF color);
HWND ShowTabbedWindow(CDlgData *p, HWND owner, COLORREF color);
void CloseTabbedWindow(CDlgData *p);  // removes it from the Window menu and destroys it

// Process-wide state of the tabbed window, shared with its pages (user-interface thread).
struct TabbedState {
  HWND owner = nullptr;     // receives SELCOLOR_CHOSEN
  COLORREF last = 0;        // the colour a page shows when it is initialised
  int layout[7] = {6, 4, 3, 4, 5, 12, 13};  // plane, sliders 2122..2125, digit groups 1, 2
  RECT pageArea = {0, 0, 0, 0};              // in the window's client coordinates
  LVSITE *site = nullptr;   // the opener's site when the window was made (settings)
};
TabbedState &Tabbed();
INT_PTR CALLBACK ColorPageProc(HWND page, UINT m, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK PalettePageProc(HWND page, UINT m, WPARAM wp, LPARAM lp);
void EmptyPagePalette();  // the palette page then starts from the system palette
// Context help of a page: "LVcnt.HLP" beside the library for the item's window.
void PageHelp(const HELPINFO *info, const int (*table)[2], int rows);

HWND OpenChooser(CDlgData *p, HWND owner, COLORREF color);
HWND ShowChooser(CDlgData *p, HWND owner, COLORREF color);
void CloseChooser(CDlgData *p);  // ends the dialog on its thread and joins the thread
HWND ChooserDialogOf(HWND anchor);  // the colour dialog under this anchor, or null

}  // namespace dlgkit
