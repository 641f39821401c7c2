// The style manager: the "Selection Attributes" window with the six style pages as tabs,
// opened and closed by count, placed from the settings, kept in the host's Window menu.
#include <win/commctrl.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "internal.h"

using namespace dlgkit;

// State of the tabbed window and the number of its openers. The style records live in data->slots,
// so the window can be destroyed and rebuilt between ManagerOpen and ManagerClose without losing a
// setting. pages and templates are indexed by tab, not by style kind; window, tab, current and
// hook are null while no window exists.
struct StyleManager {
  UINT openCount = 0;
  HWND window = nullptr;
  HLVHOOK hook = nullptr;
  HWND tab = nullptr;
  HWND current = nullptr;
  HWND pages[STYLE_KINDS] = {};
  int templates[STYLE_KINDS] = {};
  RECT tabRect = {}, pageRect = {}, windowRect = {};
  CDlgData *data = nullptr;
};

namespace {

// tab id -> kind, and the tab texts
const int kTabKind[STYLE_KINDS] = {2, 1, 3, 0, 4, 5};
const UINT kTabText[STYLE_KINDS] = {4006, 4007, 4008, 4009, 4011, 4012};
const int kOrder[STYLE_KINDS] = {2, 1, 3, 0, 4, 5};  // kinds in the manager's load/save order

// Inverse of kTabKind: kind 0 gives tab 3, kind 3 gives tab 2. A kind outside the table falls back
// to tab 0.
int TabOfKind(int kind) {
  for (int t = 0; t < STYLE_KINDS; ++t)
    if (kTabKind[t] == kind) return t;
  return 0;
}

// Shows the page of the tab at this position and hides the one shown before. The tab id comes from
// the item's lParam, set in MakeWindow; an item that can't be read leaves everything as it is.
void BringToFront(StyleManager *m, int index) {
  TCITEMA it = {};
  it.mask = TCIF_PARAM;
  if (!SendMessageA(m->tab, TCM_GETITEMA, WPARAM(index), reinterpret_cast<LPARAM>(&it))) return;
  const int t = int(it.lParam);
  if (t < 0 || t >= STYLE_KINDS) return;
  const int k = kTabKind[t];
  CDlgData *p = m->data;
  StyleSlot &s = p->slots[k];
  // Sent, not posted: the master finishes its handling before the slot's record is passed to the
  // page below.
  if (IsWindow(s.master)) SendMessageA(s.master, WM_STYLE_ACTIVATE, WPARAM(k), 0);
  if (m->current) ShowWindow(m->current, SW_HIDE);
  m->current = m->pages[t];
  char title[64] = {}, text[64] = {};
  LoadStringA(g_resModule, 4010, title, sizeof title);
  LoadStringA(g_resModule, kTabText[t], text, sizeof text);
  char caption[160];
  // Both texts hold at most 63 characters, so the longest caption takes 63 + 3 + 63 + 1 = 130 of
  // the 160 bytes.
  if (SendMessageA(m->tab, TCM_GETITEMCOUNT, 0, 0) > 1) snprintf(caption, sizeof caption, "%s - %s", title, text);
  else snprintf(caption, sizeof caption, "%s", text);
  SetWindowTextA(m->window, caption);
  if (!m->current) return;
  SendMessageA(m->current, WM_STYLE_SETDATA, WPARAM(k), reinterpret_cast<LPARAM>(s.record));
  ShowWindow(m->current, SW_SHOW);
  SetWindowPos(m->current, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetFocus(m->current);
}

void SelectKind(StyleManager *m, int kind) {
  const int t = TabOfKind(kind);
  // TCM_SETCURSEL returns the previous selection, which is -1 when there was none as well as on
  // failure; the second query tells the two apart.
  if (SendMessageA(m->tab, TCM_SETCURSEL, WPARAM(t), 0) < 0 && SendMessageA(m->tab, TCM_GETCURSEL, 0, 0) != t) return;
  SendMessageA(m->tab, TCM_SETCURFOCUS, WPARAM(t), 0);
  // Selecting by message raises no TCN_SELCHANGE, so the page has to be switched here.
  BringToFront(m, t);
}

// Tears down the window but keeps the open count, the records and the slots' masters, so
// ManagerShow can build it again.
void DestroyManagerWindow(StyleManager *m) {
  CDlgData *p = m->data;
  static const int kReleaseOrder[STYLE_KINDS] = {2, 1, 0, 3, 4, 5};
  HWND told[STYLE_KINDS] = {};
  int n = 0;
  for (int k : kReleaseOrder) {
    HWND master = p->slots[k].master;
    if (!IsWindow(master)) continue;
    bool seen = false;
    // One window may be master of several kinds and is told once: with the same master in slots 2
    // and 1, the second pass finds it in told and skips it.
    for (int i = 0; i < n; ++i) seen |= told[i] == master;
    if (seen) continue;
    told[n++] = master;
    SendMessageA(master, WM_STYLE_RELEASE, 0, 0);
  }
  if (m->window) {
    LVWinMenu_DeleteWnd(p->site, m->window);
    DestroyWindow(m->window);
  }
  m->window = nullptr;
  m->tab = nullptr;
  m->current = nullptr;
  for (HWND &pg : m->pages) pg = nullptr;
  // Without a page in the slot, NotifyStyleChange stops sending WM_STYLE_CHANGED to the master.
  for (StyleSlot &s : p->slots) s.page = nullptr, s.hook = nullptr;
  if (m->hook) LVRemoveLVHook(p->site, m->hook);
  m->hook = nullptr;
}

INT_PTR CALLBACK ManagerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  StyleManager *m = reinterpret_cast<StyleManager *>(GetWindowLongPtrA(w, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    m = reinterpret_cast<StyleManager *>(lp);
    SetWindowLongPtrA(w, DWLP_USER, lp);
    PlaceFromSettings(m->data->site, w, "DefaultStyle", "StyleX", "StyleY");
    return FALSE;
  }
  if (!m) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        // Closing by the user leaves openCount alone: the openers still count, and ManagerShow
        // makes a new window for them.
        DestroyManagerWindow(m);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY: {
      const NMHDR *h = reinterpret_cast<const NMHDR *>(lp);
      if (h && h->idFrom == 10000 && h->code == UINT(TCN_SELCHANGE)) {
        int cur = int(SendMessageA(m->tab, TCM_GETCURSEL, 0, 0));
        BringToFront(m, cur < 0 ? 0 : cur);
      }
      return FALSE;
    }
    case WM_DLGHELPCONTEXT:
      SetWindowLongPtrA(w, DWLP_MSGRESULT, 0x20071);
      return TRUE;
    case WM_MOVE: {
      RECT r;
      GetWindowRect(w, &r);
      LVWriteProfileInt(m->data->site, "DefaultStyle", "StyleX", r.left);
      LVWriteProfileInt(m->data->site, "DefaultStyle", "StyleY", r.top);
      return FALSE;
    }
    case WM_DESTROY:
      // Read back by ManagerShow, which then sends SC_MINIMIZE to a new window.
      LVWriteProfileInt(m->data->site, "SELATTRIB", "minimize", CtlIsRolledUp(w) ? 1 : 0);
      return FALSE;
  }
  return FALSE;
}

// Builds window, pages and tabs, then sizes the window around the largest page. Returns false only
// when the window itself fails; a page that fails leaves a null handle, which the later steps
// skip.
bool MakeWindow(StyleManager *m) {
  CDlgData *p = m->data;
  HWND owner = LVGetActiveOLEFrameWnd(p->site);
  HWND w = CreateDialogParamA(g_resModule, MAKEINTRESOURCEA(113), owner, ManagerProc, reinterpret_cast<LPARAM>(m));
  if (!w) return false;
  m->window = w;
  SetWindowTextA(w, LoadText(4010).c_str());
  m->hook = InstallDialogHook(p->site, w);
  m->tab = GetDlgItem(w, 10000);
  for (int t = 0; t < STYLE_KINDS; ++t) {
    const int k = kTabKind[t];
    // Needed only during the call: the page handles WM_INITDIALOG inside CreateDialogParamA and
    // copies both values.
    std::pair<CDlgData *, int> init(p, k);
    m->templates[t] = kPageTemplate[k];
    m->pages[t] = CreateDialogParamA(g_resModule, MAKEINTRESOURCEA(kPageTemplate[k]), w, StylePageProc,
                                     reinterpret_cast<LPARAM>(&init));
    if (t == 0 && m->pages[t]) {  // the edge/density page first, the pen page when all exist
      ValidateStyle(STYLE_EDGE, p->slots[STYLE_EDGE].record);
      SendMessageA(m->pages[t], WM_STYLE_SETDATA, STYLE_EDGE, reinterpret_cast<LPARAM>(p->slots[STYLE_EDGE].record));
    }
  }
  if (HWND pen = m->pages[TabOfKind(STYLE_PEN)]) {
    ValidateStyle(STYLE_PEN, p->slots[STYLE_PEN].record);
    SendMessageA(pen, WM_STYLE_SETDATA, STYLE_PEN, reinterpret_cast<LPARAM>(p->slots[STYLE_PEN].record));
  }
  for (int t = 0; t < STYLE_KINDS; ++t) {
    p->slots[kTabKind[t]].page = m->pages[t];
    p->slots[kTabKind[t]].hook = m->hook;
  }
  SendMessageA(m->tab, TCM_DELETEALLITEMS, 0, 0);
  for (int t = 0; t < STYLE_KINDS; ++t) {
    std::string text = LoadText(kTabText[t]);
    TCITEMA it = {};
    it.mask = TCIF_TEXT | TCIF_PARAM;
    it.pszText = text.data();
    it.lParam = t;
    SendMessageA(m->tab, TCM_INSERTITEMA, WPARAM(t), reinterpret_cast<LPARAM>(&it));
  }
  // The largest page, grown to the tab control that shows it, half a base unit in.
  int cx = 0, cy = 0;
  for (HWND pg : m->pages) {
    if (!pg) continue;
    RECT r;
    GetWindowRect(pg, &r);
    cx = std::max<int>(cx, r.right - r.left);
    cy = std::max<int>(cy, r.bottom - r.top);
  }
  // Four horizontal and eight vertical dialog units make one base unit; with base units of 8 by 16
  // pixels hx is 4 and hy is 8.
  RECT units = {0, 0, 4, 8};
  MapDialogRect(w, &units);
  const int hx = units.right / 2, hy = units.bottom / 2;
  RECT tr = {0, 0, cx, cy};
  // Grows the page area to the whole control. The tabs must already be in place, since their row
  // counts in the height; the FALSE call below is the inverse and yields where the pages go.
  SendMessageA(m->tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tr));
  OffsetRect(&tr, hx - tr.left, hy - tr.top);
  m->tabRect = tr;
  RECT pr = tr;
  SendMessageA(m->tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pr));
  m->pageRect = pr;
  MoveWindow(m->tab, tr.left, tr.top, tr.right - tr.left, tr.bottom - tr.top, FALSE);
  // tr.right already contains the left margin, so one more hx gives the same margin on the right.
  const int width = tr.right + hx + 2 * GetSystemMetrics(SM_CXDLGFRAME);
  const int height = tr.bottom + hy + GetSystemMetrics(SM_CYCAPTION);
  m->windowRect = RECT{0, 0, width, height};
  ShowWindow(m->tab, SW_SHOW);
  for (HWND pg : m->pages)
    if (pg) SetWindowPos(pg, nullptr, pr.left, pr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

}  // namespace

namespace dlgkit {

StyleManager *NewStyleManager(CDlgData *p) {
  StyleManager *m = new (std::nothrow) StyleManager;
  if (m) m->data = p;
  return m;
}

// Frees only the structure; a window still open would keep its pointer in DWLP_USER, so the window
// has to be gone first.
void FreeStyleManager(StyleManager *m) { delete m; }
UINT ManagerOpenCount(StyleManager *m) { return m->openCount; }
bool ManagerHasPages(StyleManager *m) { return m->window != nullptr; }

// Counts an opener. Only the step from 0 to 1 reads the six records, so a later opener doesn't
// overwrite changes already made.
void ManagerOpen(StyleManager *m) {
  CDlgData *p = m->data;
  for (int k : kOrder) ++p->slots[k].openCount;
  if (m->openCount++ == 0)
    for (int k : kOrder) LoadStyleData(p, k, p->slots[k].record, "DefaultStyle");
}

// While openers remain this only lowers the count. The last one destroys the window before saving,
// so what the masters do on WM_STYLE_RELEASE comes before the records are written.
void ManagerClose(StyleManager *m) {
  if (m->openCount) --m->openCount;
  if (m->openCount) return;
  CDlgData *p = m->data;
  DestroyManagerWindow(m);
  for (int k : kOrder)
    if (p->slots[k].openCount) --p->slots[k].openCount;
  for (int k : kOrder) SaveStyleData(p, k, p->slots[k].record, "DefaultStyle");
}

int ManagerShow(StyleManager *m, int kind) {
  if (!m->openCount) return 0;
  CDlgData *p = m->data;
  // The window was created under the frame active at that time; when another frame has become
  // active, it is rebuilt under that one.
  if (m->window && GetWindow(m->window, GW_OWNER) != LVGetActiveOLEFrameWnd(p->site)) DestroyManagerWindow(m);
  if (!m->window) {
    if (!MakeWindow(m)) return 0;  // nothing was made
    SelectKind(m, kind);
    if (LVGetProfileInt(p->site, "SELATTRIB", "minimize", 0)) SendMessageA(m->window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ShowWindow(m->window, SW_SHOW);
    LVWinMenu_AddWnd(p->site, m->window, 0, 0);
  } else {
    SelectKind(m, kind);
  }
  if (m->tab) {
    InvalidateRect(m->tab, nullptr, TRUE);
    UpdateWindow(m->tab);
  }
  return 1;
}

}  // namespace dlgkit

extern "C" {

int OpenStyleMngDlg(CDlgData *p) {
  if (!p || !p->styleManager) return 0;
  ManagerOpen(p->styleManager);
  return 1;
}

int IsStyleMngDlgOpen(CDlgData *p) {
  return p && p->styleManager && p->styleManager->window && IsWindow(p->styleManager->window) ? 1 : 0;
}

HWND GetStyleMngDlg(CDlgData *p) { return p && p->styleManager ? p->styleManager->window : nullptr; }

int ShowStylePageDlg(CDlgData *p, int kind) {
  if (!p || !p->styleManager) return 0;
  return ManagerShow(p->styleManager, kind);  // any kind: an unknown one shows the first tab
}

void CloseStylePageDlg(CDlgData *p) {
  if (p && p->styleManager) ManagerClose(p->styleManager);
}

}  // extern "C"
