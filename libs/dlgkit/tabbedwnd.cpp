// The Select Color window's kind 1: the tabbed window "Select color" with the pages "HVS",
// "RGB", "HVS digits", "RGB digits" and "Palette". Its Cancel command only hides it.
#include <win/commctrl.h>

#include <string>

#include "selcolorwnd.h"

namespace dlgkit {

namespace {

// Runs one modeless tabbed colour dialog whose frame procedure builds five child pages, shows one
// at a time and forwards colour and owner messages to the shown page. The state is file-wide, so
// it describes a single window; the pages reach their share of it through Tabbed().
// OpenTabbedWindow creates the window on the first open and counts opens in CDlgData,
// ShowTabbedWindow brings a hidden window back, and CloseTabbedWindow destroys it. Destruction
// clears the page handles, and the next creation fills them again.
enum { kTab = 10000 };
// Indexed by tab, like g_pages; entries 0 to 3 run ColorPageProc and entry 4 runs PalettePageProc.
const int kTemplates[5] = {144, 148, 145, 149, 147};
// Layout of the channel pages by tab: plane, sliders 2122..2125, digit groups 1 and 2.
const int kLayouts[4][7] = {{6, 4, 3, 4, 5, 12, 13}, {9, 2, 3, 4, 5, 12, 13}, {6, 4, 3, 4, 5, 12, 13}, {6, 4, 0, 1, 2, 13, 12}};

TabbedState g_state;
HWND g_pages[5] = {};
// Either null or one of the g_pages entries; senders test it before forwarding.
HWND g_shown = nullptr;

const DLGTEMPLATE *LoadDialogTemplate(int id) {
  HRSRC r = FindResourceA(g_resModule, MAKEINTRESOURCEA(id), RT_DIALOG);
  HGLOBAL g = r ? LoadResource(g_resModule, r) : nullptr;
  return g ? static_cast<const DLGTEMPLATE *>(LockResource(g)) : nullptr;
}

void ShowColorPage(HWND w) {
  int sel = int(SendDlgItemMessageA(w, kTab, TCM_GETCURSEL, 0, 0));
  // TCM_GETCURSEL gives -1 when no tab is selected, and the first page is shown then.
  if (sel < 0 || sel > 4) sel = 0;
  // The palette tab, 4, has no row in kLayouts, so the layout of the last channel page stays in
  // place.
  if (sel < 4)
    for (int i = 0; i < 7; ++i) g_state.layout[i] = kLayouts[sel][i];
  if (g_shown) ShowWindow(g_shown, SW_HIDE);
  g_shown = g_pages[sel];
  if (!g_shown) return;
  // above the tab control, so that the page and not the tab's display area gets the mouse
  SetWindowPos(g_shown, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(g_shown, SW_SHOW);
  // Runs the page's initialisation again on each switch. The layout copy above must come first, so
  // that the handler finds the row of the tab just chosen.
  SendMessageA(g_shown, WM_INITDIALOG, 0, 0);
  SetFocus(g_shown);
}

INT_PTR CALLBACK SelColorFrameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_INITDIALOG: {
      HWND tab = GetDlgItem(w, kTab);
      for (int i = 0; i < 5; ++i) {
        char text[65] = {};
        LoadStringA(g_resModule, UINT(4001 + i), text, sizeof text);
        TCITEMA it = {};
        it.mask = TCIF_TEXT;
        it.pszText = text;
        SendMessageA(tab, TCM_INSERTITEMA, WPARAM(i), reinterpret_cast<LPARAM>(&it));
      }
      RECT area;
      GetWindowRect(tab, &area);
      // Shrinks the tab control's window rectangle to its display area, still in screen
      // coordinates; the next call maps both corners into the frame's client coordinates.
      SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
      MapWindowPoints(nullptr, w, reinterpret_cast<POINT *>(&area), 2);
      g_state.pageArea = area;
      // Setting the selection by message sends no change notification, hence the explicit
      // ShowColorPage call at the end.
      SendMessageA(tab, TCM_SETCURSEL, 0, 0);
      g_shown = nullptr;
      EmptyPagePalette();
      for (int i = 0; i < 5; ++i) {
        const DLGTEMPLATE *t = LoadDialogTemplate(kTemplates[i]);
        g_pages[i] = t ? CreateDialogIndirectParamA(g_resModule, t, w, i < 4 ? ColorPageProc : PalettePageProc, 0)
                       : nullptr;
      }
      ShowColorPage(w);
      // FALSE keeps the dialog manager from moving the focus that ShowColorPage has just set.
      return FALSE;
    }
    case WM_NOTIFY: {
      const NMHDR *n = reinterpret_cast<const NMHDR *>(lp);
      // The notification code is unsigned, so it is cast to int before the comparison with a
      // negative number.
      if (n && n->idFrom == kTab && int(n->code) == -551) ShowColorPage(w);
      return 0;
    }
    case SELCOLOR_SETCOLOR:
      // Keeps the low 24 bits, so 0x02112233 is stored as 0x112233, even when no page is shown.
      g_state.last = COLORREF(lp) & 0xFFFFFF;
      if (g_shown) SendMessageA(g_shown, m, wp, lp);
      // A dialog procedure's TRUE only means "handled"; the value the sender receives is the one
      // put in DWLP_MSGRESULT.
      SetWindowLongPtrA(w, DWLP_MSGRESULT, 1);
      return TRUE;
    case SELCOLOR_GETCOLOR:
      // the palette page keeps no colour of its own: the window's last colour answers
      if (g_shown && g_shown == g_pages[4]) {
        if (lp) *reinterpret_cast<DWORD *>(lp) = g_state.last;
      } else if (g_shown) {
        SendMessageA(g_shown, m, wp, lp);
      }
      SetWindowLongPtrA(w, DWLP_MSGRESULT, 1);
      return TRUE;
    case SELCOLOR_SETOWNER:
      if (g_shown) SendMessageA(g_shown, m, wp, lp);
      SetWindowLongPtrA(w, DWLP_MSGRESULT, 1);
      return TRUE;
    case WM_DLGHELPCONTEXT:
      SetWindowLongPtrA(w, DWLP_MSGRESULT, 0x20000 + 142);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        ShowWindow(w, SW_HIDE);
        return TRUE;
      }
      return FALSE;
    case WM_DESTROY:
      // The pages die with the frame, so their handles are dropped to keep later messages from
      // going to dead windows.
      for (HWND &p : g_pages) p = nullptr;
      g_shown = nullptr;
      return FALSE;
  }
  return FALSE;
}

}  // namespace

TabbedState &Tabbed() { return g_state; }

void PageHelp(const HELPINFO *info, const int (*table)[2], int rows) {
  // Only for HELPINFO_WINDOW is hItemHandle a window handle, as the WinHelpA call below needs.
  if (!info || info->iContextType != HELPINFO_WINDOW) return;
  const std::string folder = LibraryFolder();
  if (folder.empty()) return;
  const std::string path = folder + "LVcnt.HLP";
  // Room for ten id pairs and a closing zero pair. With 3 rows, entries 0 to 5 are filled and the
  // zero in entry 6 ends the list; rows past the tenth are ignored.
  DWORD pairs[2 * 10 + 2] = {};
  for (int i = 0; i < rows && i < 10; ++i) pairs[2 * i] = DWORD(table[i][0]), pairs[2 * i + 1] = DWORD(table[i][1]);
  WinHelpA(static_cast<HWND>(info->hItemHandle), path.c_str(), HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
}

HWND OpenTabbedWindow(CDlgData *p, HWND parent, HWND owner, COLORREF color) {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  if (p->selColorOpen == 0) {
    // Set before creation, because the frame builds its pages inside CreateDialogParamA.
    g_state.site = p->site;
    HWND w = CreateDialogParamA(g_resModule, MAKEINTRESOURCEA(142), parent, SelColorFrameProc, 0);
    if (!w) {  // nothing counted, no hook
      SetCursor(old);
      return nullptr;
    }
    p->selColorWnd = w;
    p->selColorHook = InstallDialogHook(p->site, w);
    LVWinMenu_AddWnd(p->site, w, 0, 0);
  } else {
    SetActiveWindow(p->selColorWnd);
  }
  // Counts successful opens, not windows: a second open makes this 2 while selColorWnd stays the
  // same.
  ++p->selColorOpen;
  g_state.owner = owner;
  SendMessageA(p->selColorWnd, SELCOLOR_SETOWNER, reinterpret_cast<WPARAM>(owner), 0);
  SendMessageA(p->selColorWnd, SELCOLOR_SETCOLOR, 0, LPARAM(color));
  SetCursor(old);
  return p->selColorWnd;
}

HWND ShowTabbedWindow(CDlgData *p, HWND owner, COLORREF color) {
  HWND w = p->selColorWnd;
  if (!w) return nullptr;
  ShowWindow(w, SW_SHOW);
  SendMessageA(w, SELCOLOR_SETOWNER, reinterpret_cast<WPARAM>(owner), 0);
  SendMessageA(w, SELCOLOR_SETCOLOR, 0, LPARAM(color));
  LVWinMenu_AddWnd(p->site, w, 0, 0);
  return w;
}

void CloseTabbedWindow(CDlgData *p) {
  if (!p->selColorWnd) return;
  // The menu entry goes first, while the window handle is still valid.
  LVWinMenu_DeleteWnd(p->site, p->selColorWnd);
  DestroyWindow(p->selColorWnd);
}

}  // namespace dlgkit
