// The Select Color window's kinds 1 (the tabbed window with its channel and palette pages)
// and 2 (the platform's colour dialog on a thread of its own under a hidden anchor).
#pragma once

#include "internal.h"

namespace dlgkit {

HWND OpenTabbedWindow(CDlgData *p, HWND parent, HWND owner, COLORREF color);
HWND ShowTabbedWindow(CDlgData *p, HWND owner, COLORREF color);
void CloseTabbedWindow(CDlgData *p);  // removes it from the Window menu and destroys it

HWND OpenChooser(CDlgData *p, HWND owner, COLORREF color);
HWND ShowChooser(CDlgData *p, HWND owner, COLORREF color);
void CloseChooser(CDlgData *p);  // ends the dialog on its thread and joins the thread
HWND ChooserDialogOf(HWND anchor);  // the colour dialog under this anchor, or null

}  // namespace dlgkit
