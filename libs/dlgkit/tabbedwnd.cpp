// The Select Color window's kind 1: the tabbed window "Select color".
#include "selcolorwnd.h"

namespace dlgkit {

HWND OpenTabbedWindow(CDlgData *, HWND, HWND, COLORREF) { return nullptr; }
HWND ShowTabbedWindow(CDlgData *, HWND, COLORREF) { return nullptr; }
void CloseTabbedWindow(CDlgData *) {}

}  // namespace dlgkit
