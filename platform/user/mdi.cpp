// The multiple-document interface: the client window ("MDIClient") that holds a frame's
// document windows, the default procedures of the frame and of the document windows, the
// keys that move between them, the Window menu's list, and cascading and tiling.
//
// The client keeps its children in id order (the first id, then one more for each); a
// child that goes gives its id to the next, so the ids stay contiguous and the Window
// menu numbers them in the order they were made. Activation is the client's own: the
// active child is the top one, has the focus while the frame is active, and hears
// WM_MDIACTIVATE (wParam the child losing activation, lParam the one gaining it), as does
// the child it replaces. A click anywhere in an inactive child activates it (a mouse hook
// of the thread sees the button before the window does).
//
// Geometry: a stagger step is the caption height plus the sizing frame (22 pixels).
// New children without a position are placed step by step down and right, three quarters
// of the client's size. Cascading puts the k = min(n, the steps that keep a window at
// least half the client) windows from the bottom of the z-order up one step apart, each
// the client's size less k - 1 steps; the rest start again at the corner. Tiling makes a
// grid of the client: fewer than four windows one above the other (horizontal) or side by
// side (vertical); from four on floor(sqrt(n)) columns (horizontal) or rows (vertical),
// the extra windows in the last ones; the top window of the z-order first. Minimised
// children lie along the bottom of the client, 160 pixels wide, and cascading and tiling
// leave their row free.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "user_internal.h"

namespace lvu {
namespace {

const char kClientClass[] = "MDIClient";
constexpr int kIconWidth = 160;
constexpr int kListed = 9;  // children named in the Window menu before "More Windows..."

struct MdiClient {
  HWND self = nullptr;
  HWND frame = nullptr;
  HMENU windowMenu = nullptr;
  UINT firstId = 0;
  std::vector<HWND> children;    // id order
  HWND active = nullptr;
  std::map<HWND, RECT> normal;   // restored placement of maximised and minimised children
  std::string frameTitle;        // the frame's own title, without the maximised child's
  HMENU mergedMenu = nullptr;    // frame menu holding the maximised child's items
  HWND mergedChild = nullptr;
  HMENU mergedSysMenu = nullptr;
  HMENU listedIn = nullptr;      // menu holding the list (it may be swapped by WM_MDISETMENU)
  bool creating = false;         // WM_MDICREATE is making a child
  bool closing = false;          // the client is being destroyed
  bool scrolls = false;          // made with scroll bars: they show while children reach beyond it
  bool calculating = false;      // the bars are being worked out
  bool tracking = false;         // a thumb is being dragged: the bars keep their range until it ends
};

thread_local HHOOK t_mouseHook = nullptr;
thread_local int t_clients = 0;

int step() { return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1; }
int iconHeight() { return GetSystemMetrics(SM_CYCAPTION) - 1 + 2 * GetSystemMetrics(SM_CYFRAME); }

bool isClientWindow(HWND h) {
  char name[32];
  return h && GetClassNameA(h, name, sizeof name) > 0 && strcasecmp(name, kClientClass) == 0;
}

MdiClient *stateOf(HWND client) {
  if (!isClientWindow(client)) return nullptr;
  return reinterpret_cast<MdiClient *>(GetWindowLongPtrA(client, 0));
}

MdiClient *stateOfChild(HWND child) { return child ? stateOf(GetParent(child)) : nullptr; }

bool listed(MdiClient *s, HWND h) {
  return h && std::find(s->children.begin(), s->children.end(), h) != s->children.end();
}

void prune(MdiClient *s) {
  s->children.erase(std::remove_if(s->children.begin(), s->children.end(), [](HWND h) { return !IsWindow(h); }),
                    s->children.end());
  if (s->active && !IsWindow(s->active)) s->active = nullptr;
}

std::string textOf(HWND h) {
  int n = GetWindowTextLengthA(h);
  std::string t(size_t(std::max(n, 0)) + 1, '\0');
  n = GetWindowTextA(h, t.data(), n + 1);
  t.resize(size_t(std::max(n, 0)));
  return t;
}

HWND maximized(MdiClient *s) { return s->active && IsZoomed(s->active) ? s->active : nullptr; }

// Children in z-order, the top one first.
std::vector<HWND> zOrder(MdiClient *s, bool skipDisabled = false) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(s->self, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (listed(s, c) && IsWindowVisible(c) && (!skipDisabled || IsWindowEnabled(c))) out.push_back(c);
  return out;
}

RECT clientArea(MdiClient *s) {
  RECT r;
  GetClientRect(s->self, &r);
  return r;
}

// The client area less the row of minimised children, for cascading and tiling.
RECT arrangeArea(MdiClient *s) {
  RECT r = clientArea(s);
  for (HWND c : s->children)
    if (IsIconic(c)) {
      r.bottom = std::max(r.top, r.bottom - iconHeight());
      break;
    }
  return r;
}

RECT rectInParent(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT *>(&r), 2);
  return r;
}

void place(HWND h, const RECT &r) {
  SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The window rectangle whose client fills the MDI client.
RECT maximizedRect(MdiClient *s, HWND h) {
  RECT r = clientArea(s);
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(h, GWL_STYLE)) & ~(WS_HSCROLL | WS_VSCROLL), FALSE,
                     DWORD(GetWindowLongA(h, GWL_EXSTYLE)));
  return r;
}

// The scroll bars of a client made with them: shown while the children (the maximised one
// aside) reach beyond its client area; their range spans the children and the client, the
// position is the client's origin within that span.
void calcChildScroll(MdiClient *s) {
  if (!s->scrolls || s->calculating || s->tracking || s->closing || !IsWindow(s->self)) return;
  s->calculating = true;
  const DWORD style = DWORD(GetWindowLongA(s->self, GWL_STYLE));
  const int bw = GetSystemMetrics(SM_CXVSCROLL), bh = GetSystemMetrics(SM_CYHSCROLL);
  RECT c = clientArea(s);
  const int cw = c.right + ((style & WS_VSCROLL) ? bw : 0), ch = c.bottom + ((style & WS_HSCROLL) ? bh : 0);
  RECT u = {0, 0, 0, 0};
  bool any = false;
  if (!maximized(s))
    for (HWND child : s->children)
      if (IsWindow(child) && IsWindowVisible(child)) {
        RECT r = rectInParent(child);
        u = any ? RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                       std::max(u.bottom, r.bottom)}
                : r;
        any = true;
      }
  bool needH = false, needV = false;
  for (int pass = 0; pass < 2 && any; ++pass) {
    needH = u.left < 0 || u.right > cw - (needV ? bw : 0);
    needV = u.top < 0 || u.bottom > ch - (needH ? bh : 0);
  }
  const int aw = std::max(0, cw - (needV ? bw : 0)), ah = std::max(0, ch - (needH ? bh : 0));
  ShowScrollBar(s->self, SB_HORZ, needH);
  ShowScrollBar(s->self, SB_VERT, needV);
  for (int k = 0; k < 2; ++k) {
    const bool need = k ? needV : needH;
    if (!need) continue;
    const int lo = std::min<int>(0, k ? u.top : u.left), hi = std::max<int>(k ? ah : aw, k ? u.bottom : u.right);
    SCROLLINFO si{sizeof si, SIF_ALL & ~SIF_TRACKPOS, 0, hi - lo - 1, UINT(k ? ah : aw), -lo, 0};
    SetScrollInfo(s->self, k ? SB_VERT : SB_HORZ, &si, TRUE);
  }
  s->calculating = false;
}

// A scroll of the client moves the children the other way. While a thumb is dragged the
// range stays as it was at the press, so that every track position counts from the same
// origin; the bars are worked out again once the drag ends.
void scrollChildren(MdiClient *s, int bar, UINT code) {
  if (code == SB_ENDSCROLL) {
    if (s->tracking) {
      s->tracking = false;
      calcChildScroll(s);
    }
    return;
  }
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(s->self, bar, &si)) return;
  const int line = 16, page = std::max(1, int(si.nPage));
  const int last = std::max(si.nMin, si.nMax - int(si.nPage) + 1);
  int pos = si.nPos;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = last; break;
    default: return;
  }
  pos = std::clamp(pos, si.nMin, last);
  s->tracking = code == SB_THUMBTRACK;
  const int d = si.nPos - pos;
  if (d) {
    for (HWND child : std::vector<HWND>(s->children)) {
      if (!IsWindow(child) || IsIconic(child)) continue;
      RECT r = rectInParent(child);
      SetWindowPos(child, nullptr, r.left + (bar == SB_HORZ ? d : 0), r.top + (bar == SB_VERT ? d : 0), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (s->tracking) {
    SetScrollPos(s->self, bar, pos, TRUE);
  } else {
    calcChildScroll(s);
  }
}

void updateFrameTitle(MdiClient *s) {
  if (!s->frame) return;
  std::string t = s->frameTitle;
  if (HWND m = maximized(s)) t += " - [" + textOf(m) + "]";
  DefWindowProcA(s->frame, WM_SETTEXT, 0, LPARAM(t.c_str()));
}

// ---- the maximised child's items in the frame's menu bar

void unmerge(MdiClient *s) {
  HMENU m = s->mergedMenu;
  if (m && IsMenu(m)) {
    for (int i = GetMenuItemCount(m) - 1; i >= 0; --i) {
      MENUITEMINFOA mi{};
      mi.cbSize = sizeof mi;
      mi.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
      if (!GetMenuItemInfoA(m, UINT(i), TRUE, &mi)) continue;
      bool sys = mi.hSubMenu && mi.hSubMenu == s->mergedSysMenu;
      bool button = !mi.hSubMenu && (mi.fType & MFT_BITMAP) &&
                    (mi.wID == SC_MINIMIZE || mi.wID == SC_RESTORE || mi.wID == SC_CLOSE);
      if (sys || button) RemoveMenu(m, UINT(i), MF_BYPOSITION);
    }
    if (s->frame) DrawMenuBar(s->frame);
  }
  s->mergedMenu = nullptr;
  s->mergedChild = nullptr;
  s->mergedSysMenu = nullptr;
}

void merge(MdiClient *s) {
  HWND child = s->closing ? nullptr : maximized(s);
  HMENU bar = s->frame ? GetMenu(s->frame) : nullptr;
  if (child == s->mergedChild && bar == s->mergedMenu) return;
  unmerge(s);
  if (!child || !bar) return;
  HMENU sys = GetSystemMenu(child, FALSE);
  if (!sys) return;
  InsertMenuA(bar, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, UINT_PTR(sys), reinterpret_cast<LPCSTR>(HBMMENU_SYSTEM));
  AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_MINIMIZE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_MINIMIZE));
  AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_RESTORE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_RESTORE));
  AppendMenuA(bar, MF_BITMAP | MF_RIGHTJUSTIFY, SC_CLOSE, reinterpret_cast<LPCSTR>(HBMMENU_MBAR_CLOSE));
  s->mergedMenu = bar;
  s->mergedChild = child;
  s->mergedSysMenu = sys;
  DrawMenuBar(s->frame);
}

// ---- the Window menu's list

void unlist(MdiClient *s) {
  HMENU m = s->listedIn;
  s->listedIn = nullptr;
  if (!m || !IsMenu(m)) return;
  bool removed = false;
  for (int i = GetMenuItemCount(m) - 1; i >= 0; --i) {
    UINT id = GetMenuItemID(m, i);
    if (id >= s->firstId && id <= s->firstId + kListed && !GetSubMenu(m, i)) {
      RemoveMenu(m, UINT(i), MF_BYPOSITION);
      removed = true;
    }
  }
  int last = GetMenuItemCount(m) - 1;
  if (removed && last >= 0 && (GetMenuState(m, UINT(last), MF_BYPOSITION) & MF_SEPARATOR)) RemoveMenu(m, UINT(last), MF_BYPOSITION);
}

void relist(MdiClient *s) {
  unlist(s);
  if (s->closing || !s->windowMenu || !IsMenu(s->windowMenu) || s->children.empty()) return;
  HMENU m = s->windowMenu;
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < s->children.size() && i < size_t(kListed); ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "&%zu ", i + 1);
    std::string text(number);
    text.append(textOf(s->children[i]));
    UINT flags = MF_STRING | (s->children[i] == s->active ? MF_CHECKED : 0);
    AppendMenuA(m, flags, s->firstId + UINT(i), text.c_str());
  }
  if (s->children.size() > size_t(kListed)) AppendMenuA(m, MF_STRING, s->firstId + kListed, "&More Windows...");
  s->listedIn = m;
}

void renumber(MdiClient *s) {
  for (size_t i = 0; i < s->children.size(); ++i) SetWindowLongPtrA(s->children[i], GWLP_ID, LONG_PTR(s->firstId + i));
}

// ---- activation, sizes

void rememberNormal(MdiClient *s, HWND h) {
  if (!IsZoomed(h) && !IsIconic(h)) s->normal[h] = rectInParent(h);
}

void putBackNormal(MdiClient *s, HWND h) {
  auto it = s->normal.find(h);
  if (it != s->normal.end()) {
    place(h, it->second);
    s->normal.erase(it);
  }
}

void arrangeIcons(MdiClient *s) {
  RECT c = clientArea(s);
  int x = c.left, y = c.bottom - iconHeight();
  for (HWND h : s->children) {
    if (!IsIconic(h)) continue;
    if (x > c.left && x + kIconWidth > c.right) {
      x = c.left;
      y -= iconHeight();
    }
    place(h, RECT{x, y, x + kIconWidth, y + iconHeight()});
    x += kIconWidth;
  }
}

void maximizeChild(MdiClient *s, HWND h);
void restoreChild(MdiClient *s, HWND h, bool refresh);

void activate(MdiClient *s, HWND child) {
  if (child && !listed(s, child)) return;
  HWND old = s->active;
  if (old && !IsWindow(old)) old = nullptr;
  if (child == old) {
    if (child) {
      SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      if (s->frame && GetActiveWindow() == s->frame && !IsChild(child, GetFocus())) SetFocus(child);
    }
    return;
  }
  bool carryMaximize = old && IsZoomed(old) && child;
  s->active = child;
  if (old) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_MDIACTIVATE, WPARAM(old), LPARAM(child));
  }
  if (child) {
    if (carryMaximize && IsWindow(old)) restoreChild(s, old, false);
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (carryMaximize && !IsZoomed(child)) maximizeChild(s, child);
    SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(child, WM_MDIACTIVATE, WPARAM(old), LPARAM(child));
    HWND focus = GetFocus();
    if (s->frame && (GetActiveWindow() == s->frame || (focus && IsChild(s->frame, focus))) &&
        !IsChild(child, focus))
      SetFocus(child);
  } else if (s->frame && GetFocus() && IsChild(s->self, GetFocus())) {
    SetFocus(s->self);
  }
  relist(s);
  merge(s);
  updateFrameTitle(s);
}

void maximizeChild(MdiClient *s, HWND h) {
  if (!listed(s, h)) return;
  if (h != s->active) activate(s, h);
  if (!IsZoomed(h)) {
    rememberNormal(s, h);
    ShowWindow(h, SW_MAXIMIZE);
    place(h, maximizedRect(s, h));
  }
  SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  merge(s);
  updateFrameTitle(s);
  arrangeIcons(s);
}

void restoreChild(MdiClient *s, HWND h, bool refresh) {
  if (!listed(s, h) || (!IsZoomed(h) && !IsIconic(h))) return;
  ShowWindow(h, SW_RESTORE);
  putBackNormal(s, h);
  if (refresh) {
    merge(s);
    updateFrameTitle(s);
    arrangeIcons(s);
  }
}

void minimizeChild(MdiClient *s, HWND h) {
  if (!listed(s, h) || IsIconic(h)) return;
  rememberNormal(s, h);
  ShowWindow(h, SW_MINIMIZE);
  arrangeIcons(s);
  merge(s);
  updateFrameTitle(s);
}

void nextChild(MdiClient *s, HWND from, bool previous) {
  std::vector<HWND> z = zOrder(s, true);
  if (z.size() < 2) return;
  if (!from || !listed(s, from)) from = s->active;
  if (previous) {
    activate(s, z.back());
    return;
  }
  auto it = std::find(z.begin(), z.end(), from);
  HWND target = (it == z.end() || it + 1 == z.end()) ? z.front() : *(it + 1);
  if (target == from) return;
  activate(s, target);
  if (from) SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A child that goes: the next one in z-order becomes active (maximised when it was).
void childGone(MdiClient *s, HWND h) {
  auto it = std::find(s->children.begin(), s->children.end(), h);
  if (it == s->children.end()) return;
  if (!s->closing && s->active == h) {
    bool wasMax = IsZoomed(h);
    HWND next = nullptr;
    for (HWND z : zOrder(s))
      if (z != h) {
        next = z;
        break;
      }
    if (next) {
      activate(s, next);  // h is restored here when it was maximised; next takes its place
    } else {
      if (wasMax) unmerge(s);
      activate(s, nullptr);
    }
  }
  it = std::find(s->children.begin(), s->children.end(), h);
  if (it != s->children.end()) s->children.erase(it);
  s->normal.erase(h);
  if (s->mergedChild == h) unmerge(s);
  if (s->active == h) s->active = nullptr;
  if (s->closing) return;
  renumber(s);
  relist(s);
  updateFrameTitle(s);
  arrangeIcons(s);
  calcChildScroll(s);
}

BOOL cascade(MdiClient *s, UINT flags) {
  if (HWND m = maximized(s)) restoreChild(s, m, true);
  std::vector<HWND> z = zOrder(s, flags & MDITILE_SKIPDISABLED);
  z.erase(std::remove_if(z.begin(), z.end(), [](HWND h) { return IsIconic(h); }), z.end());
  if (z.empty()) return FALSE;
  RECT a = arrangeArea(s);
  int w = a.right - a.left, h = a.bottom - a.top, d = step();
  int n = int(z.size());
  int limit = std::max(1, std::min(w, h) / 2 / d + 1);
  int k = std::min(n, limit);
  int cx = std::max(1, w - (k - 1) * d), cy = std::max(1, h - (k - 1) * d);
  // From the bottom of the z-order up, so the active window stays in front.
  for (int i = 0; i < n; ++i) {
    HWND c = z[size_t(n - 1 - i)];
    int o = (i % k) * d;
    place(c, RECT{a.left + o, a.top + o, a.left + o + cx, a.top + o + cy});
  }
  return TRUE;
}

BOOL tile(MdiClient *s, UINT flags) {
  if (HWND m = maximized(s)) restoreChild(s, m, true);
  std::vector<HWND> z = zOrder(s, flags & MDITILE_SKIPDISABLED);
  z.erase(std::remove_if(z.begin(), z.end(), [](HWND h) { return IsIconic(h); }), z.end());
  if (z.empty()) return FALSE;
  RECT a = arrangeArea(s);
  int n = int(z.size());
  bool horizontal = (flags & MDITILE_HORIZONTAL) != 0;
  // Groups: columns when horizontal, rows when vertical; each split in equal parts.
  int groups = n < 4 ? 1 : int(std::sqrt(double(n)));
  int idx = 0;
  for (int g = 0; g < groups; ++g) {
    int count = n / groups + (g >= groups - n % groups ? 1 : 0);
    for (int j = 0; j < count; ++j, ++idx) {
      RECT r;
      if (horizontal) {
        int gx0 = a.left + (a.right - a.left) * g / groups, gx1 = a.left + (a.right - a.left) * (g + 1) / groups;
        int y0 = a.top + (a.bottom - a.top) * j / count, y1 = a.top + (a.bottom - a.top) * (j + 1) / count;
        r = RECT{gx0, y0, gx1, y1};
      } else {
        int gy0 = a.top + (a.bottom - a.top) * g / groups, gy1 = a.top + (a.bottom - a.top) * (g + 1) / groups;
        int x0 = a.left + (a.right - a.left) * j / count, x1 = a.left + (a.right - a.left) * (j + 1) / count;
        r = RECT{x0, gy0, x1, gy1};
      }
      place(z[size_t(idx)], r);
    }
  }
  return TRUE;
}

HMENU setMenu(MdiClient *s, HMENU frameMenu, HMENU windowMenu) {
  HMENU old = s->frame ? GetMenu(s->frame) : nullptr;
  if (frameMenu && frameMenu != old && s->frame) {
    unmerge(s);
    SetMenu(s->frame, frameMenu);
  }
  if (windowMenu && windowMenu != s->windowMenu) {
    unlist(s);
    s->windowMenu = windowMenu;
  }
  relist(s);
  merge(s);
  return old;
}

// "More Windows...": a list of every child; the chosen one is activated.
struct MoreWindows {
  MdiClient *s;
  HWND chosen = nullptr;
};

INT_PTR CALLBACK moreWindowsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *mw = reinterpret_cast<MoreWindows *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      mw = reinterpret_cast<MoreWindows *>(lp);
      HWND list = GetDlgItem(dlg, 100);
      int sel = 0;
      for (size_t i = 0; i < mw->s->children.size(); ++i) {
        SendMessageA(list, LB_ADDSTRING, 0, LPARAM(textOf(mw->s->children[i]).c_str()));
        if (mw->s->children[i] == mw->s->active) sel = int(i);
      }
      SendMessageA(list, LB_SETCURSEL, WPARAM(sel), 0);
      SetFocus(list);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || (LOWORD(wp) == 100 && HIWORD(wp) == LBN_DBLCLK)) {
        LRESULT i = SendDlgItemMessageA(dlg, 100, LB_GETCURSEL, 0, 0);
        if (i >= 0 && size_t(i) < mw->s->children.size()) mw->chosen = mw->s->children[size_t(i)];
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

// A template in memory: the dialog, a list box (100), OK and Cancel.
std::vector<WORD> moreWindowsTemplate() {
  std::vector<WORD> t;
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  auto text = [&](const char *s) {
    for (; *s; ++s) t.push_back(WORD(BYTE(*s)));
    t.push_back(0);
  };
  auto align = [&]() {
    if (t.size() % 2) t.push_back(0);
  };
  dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
  dword(0);
  t.push_back(3);
  for (short v : {short(0), short(0), short(186), short(118)}) t.push_back(WORD(v));
  t.push_back(0);  // no menu
  t.push_back(0);  // standard class
  text("Select Window");
  t.push_back(8);
  text("MS Sans Serif");
  struct Item {
    DWORD style;
    short x, y, cx, cy;
    WORD id, cls;
    const char *title;
  };
  const Item items[] = {
      {WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 7, 7, 172, 84, 100, 0x0083, ""},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 74, 97, 50, 14, IDOK, 0x0080, "OK"},
      {WS_CHILD | WS_VISIBLE | WS_TABSTOP, 129, 97, 50, 14, IDCANCEL, 0x0080, "Cancel"},
  };
  for (const Item &it : items) {
    align();
    dword(it.style);
    dword(0);
    for (short v : {it.x, it.y, it.cx, it.cy}) t.push_back(WORD(v));
    t.push_back(it.id);
    t.push_back(0xFFFF);
    t.push_back(it.cls);
    text(it.title);
    t.push_back(0);  // no creation data
  }
  return t;
}

void moreWindows(MdiClient *s) {
  std::vector<WORD> t = moreWindowsTemplate();
  MoreWindows mw{s};
  if (DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), s->frame, moreWindowsProc,
                              LPARAM(&mw)) == IDOK &&
      mw.chosen && listed(s, mw.chosen)) {
    if (IsIconic(mw.chosen)) restoreChild(s, mw.chosen, true);
    activate(s, mw.chosen);
  }
}

LRESULT CALLBACK mouseHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    switch (wp) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
      case WM_NCMBUTTONDOWN:
      case WM_NCLBUTTONDBLCLK: {
        auto *mh = reinterpret_cast<MOUSEHOOKSTRUCT *>(lp);
        for (HWND h = mh ? mh->hwnd : nullptr; h && (GetWindowLongA(h, GWL_STYLE) & WS_CHILD); h = GetParent(h)) {
          if (MdiClient *s = stateOfChild(h)) {
            if (listed(s, h) && s->active != h) activate(s, h);
            break;
          }
        }
        break;
      }
    }
  }
  return CallNextHookEx(t_mouseHook, code, wp, lp);
}

HWND createChild(MdiClient *s, const MDICREATESTRUCTA *mcs) {
  if (!mcs || !mcs->szClass) return nullptr;
  DWORD style = mcs->style;
  if (!(GetWindowLongA(s->self, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
    style = WS_OVERLAPPEDWINDOW | (style & (WS_MINIMIZE | WS_MAXIMIZE | WS_HSCROLL | WS_VSCROLL));
  bool wantMax = (style & WS_MAXIMIZE) != 0, wantMin = (style & WS_MINIMIZE) != 0;
  style = (style & ~(WS_MAXIMIZE | WS_MINIMIZE | WS_VISIBLE | WS_POPUP)) | WS_CHILD | WS_CLIPSIBLINGS;
  RECT c = clientArea(s);
  int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
  if (x == CW_USEDEFAULT) {
    int d = step();
    int room = std::max(1, std::min((c.right - c.left) / 4, (c.bottom - c.top) / 4) / d + 1);
    int o = int(s->children.size() % size_t(room)) * d;
    x = c.left + o;
    y = c.top + o;
  }
  if (cx == CW_USEDEFAULT || cx <= 0 || cy == CW_USEDEFAULT || cy <= 0) {
    cx = std::max(1, int((c.right - c.left) * 3 / 4));
    cy = std::max(1, int((c.bottom - c.top) * 3 / 4));
  }
  UINT id = s->firstId + UINT(s->children.size());
  s->creating = true;
  HWND h = CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, s->self,
                           reinterpret_cast<HMENU>(UINT_PTR(id)), reinterpret_cast<HINSTANCE>(mcs->hOwner),
                           const_cast<MDICREATESTRUCTA *>(mcs));
  s->creating = false;
  if (!h || !IsWindow(h)) return nullptr;
  if (!listed(s, h)) s->children.push_back(h);
  renumber(s);
  if (HMENU sys = GetSystemMenu(h, FALSE)) {
    ModifyMenuA(sys, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
    AppendMenuA(sys, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
  }
  ShowWindow(h, SW_SHOW);
  if (wantMin) minimizeChild(s, h);
  activate(s, h);
  if (wantMax && !IsZoomed(h)) maximizeChild(s, h);
  relist(s);
  return h;
}

LRESULT CALLBACK MDIClientProcImpl(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  MdiClient *s = reinterpret_cast<MdiClient *>(GetWindowLongPtrA(h, 0));
  switch (msg) {
    case WM_CREATE: {
      auto *cs = reinterpret_cast<CREATESTRUCTA *>(lp);
      auto *ccs = cs ? static_cast<CLIENTCREATESTRUCT *>(cs->lpCreateParams) : nullptr;
      s = new MdiClient;
      s->self = h;
      s->frame = GetParent(h);
      if (ccs) {
        s->windowMenu = IsMenu(HMENU(ccs->hWindowMenu)) ? HMENU(ccs->hWindowMenu) : nullptr;
        s->firstId = ccs->idFirstChild;
      }
      if (s->frame) s->frameTitle = textOf(s->frame);
      // scroll bars asked for come and go with the children's extent
      s->scrolls = cs && (cs->style & (WS_HSCROLL | WS_VSCROLL));
      SetWindowLongPtrA(h, 0, LONG_PTR(s));
      if (s->scrolls) ShowScrollBar(h, SB_BOTH, FALSE);
      if (t_clients++ == 0) t_mouseHook = SetWindowsHookExA(WH_MOUSE, mouseHook, nullptr, GetCurrentThreadId());
      return 0;
    }
    case WM_DESTROY:
      if (s) {
        s->closing = true;
        unmerge(s);
        unlist(s);
      }
      return DefWindowProcA(h, msg, wp, lp);
    case WM_NCDESTROY:
      if (s) {
        SetWindowLongPtrA(h, 0, 0);
        delete s;
        if (--t_clients == 0 && t_mouseHook) {
          UnhookWindowsHookEx(t_mouseHook);
          t_mouseHook = nullptr;
        }
      }
      return DefWindowProcA(h, msg, wp, lp);
  }
  if (!s) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_MDICREATE: return LRESULT(createChild(s, reinterpret_cast<const MDICREATESTRUCTA *>(lp)));
    case WM_MDIDESTROY: {
      HWND c = HWND(wp);
      if (!listed(s, c)) return 0;
      childGone(s, c);
      DestroyWindow(c);
      return 0;
    }
    case WM_MDIACTIVATE:
      prune(s);
      if (listed(s, HWND(wp))) activate(s, HWND(wp));  // a null or strange window changes nothing
      return 0;
    case WM_MDIGETACTIVE:
      prune(s);
      if (lp) *reinterpret_cast<BOOL *>(lp) = maximized(s) != nullptr;
      return LRESULT(s->active);
    case WM_MDIMAXIMIZE: maximizeChild(s, HWND(wp)); return 0;
    case WM_MDIRESTORE:
      if (IsIconic(HWND(wp))) {
        // a child minimised from maximised comes back maximised
        WINDOWPLACEMENT pl{};
        pl.length = sizeof pl;
        if (GetWindowPlacement(HWND(wp), &pl) && (pl.flags & WPF_RESTORETOMAXIMIZED)) maximizeChild(s, HWND(wp));
        else restoreChild(s, HWND(wp), true);
        activate(s, HWND(wp));
      } else {
        restoreChild(s, HWND(wp), true);
      }
      return 0;
    case WM_MDINEXT: nextChild(s, HWND(wp), lp != 0); return 0;
    case WM_MDICASCADE: return cascade(s, UINT(wp));
    case WM_MDITILE: return tile(s, UINT(wp));
    case WM_MDIICONARRANGE: arrangeIcons(s); return 0;
    case WM_MDISETMENU: return LRESULT(setMenu(s, HMENU(wp), HMENU(lp)));
    case WM_MDIREFRESHMENU:
      relist(s);
      merge(s);
      return LRESULT(s->frame ? GetMenu(s->frame) : nullptr);
    case WM_SIZE: {
      if (HWND m = maximized(s)) place(m, maximizedRect(s, m));
      arrangeIcons(s);
      calcChildScroll(s);
      return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (s->scrolls && !lp) {
        scrollChildren(s, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wp));
        return 0;
      }
      break;
    case WM_SETFOCUS:
      if (s->active && IsWindow(s->active) && !IsIconic(s->active)) SetFocus(s->active);
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace

LRESULT CALLBACK MDIClientProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return MDIClientProcImpl(h, msg, wp, lp); }

}  // namespace lvu

using namespace lvu;

extern "C" HWND CreateMDIWindowA(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int cx, int cy,
                                 HWND parent, HINSTANCE inst, LPARAM lParam) {
  MDICREATESTRUCTA mcs{className, title, inst, x, y, cx, cy, style, lParam};
  return HWND(SendMessageA(parent, WM_MDICREATE, 0, LPARAM(&mcs)));
}

extern "C" LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp) {
  MdiClient *s = stateOf(client);
  if (!s) return DefWindowProcA(frame, msg, wp, lp);
  switch (msg) {
    case WM_COMMAND: {
      UINT id = LOWORD(wp);
      prune(s);
      if (s->firstId && id >= s->firstId && id < s->firstId + kListed) {
        size_t i = id - s->firstId;
        if (i < s->children.size()) {
          HWND c = s->children[i];
          if (IsIconic(c)) restoreChild(s, c, true);
          activate(s, c);
        }
        return 0;
      }
      if (s->firstId && id == s->firstId + kListed && s->children.size() > size_t(kListed)) {
        moreWindows(s);
        return 0;
      }
      if (id >= 0xF000) {
        if (HWND m = maximized(s)) {
          SendMessageA(m, WM_SYSCOMMAND, id, lp);
          return 0;
        }
      }
      break;
    }
    case WM_SETTEXT:
      s->frameTitle = lp ? reinterpret_cast<LPCSTR>(lp) : "";
      updateFrameTitle(s);
      return TRUE;
    case WM_SIZE: {
      RECT r;
      GetClientRect(frame, &r);
      MoveWindow(client, 0, 0, r.right, r.bottom, TRUE);
      return 0;
    }
    case WM_SETFOCUS:
      SetFocus(client);
      return 0;
    case WM_SYSCOMMAND: {
      UINT sc = UINT(wp) & 0xFFF0;
      if ((sc == SC_NEXTWINDOW || sc == SC_PREVWINDOW) && s->active) {
        nextChild(s, s->active, sc == SC_PREVWINDOW);
        return 0;
      }
      break;
    }
  }
  return DefWindowProcA(frame, msg, wp, lp);
}

extern "C" LRESULT DefMDIChildProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  MdiClient *s = stateOfChild(h);
  if (!s) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE:
      // A child made straight with CreateWindowEx joins the list and becomes active.
      if (!s->creating && !listed(s, h)) {
        s->children.push_back(h);
        renumber(s);
        activate(s, h);
      }
      return 0;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      relist(s);
      if (maximized(s) == h) updateFrameTitle(s);
      return r;
    }
    case WM_CLOSE: SendMessageA(s->self, WM_MDIDESTROY, WPARAM(h), 0); return 0;
    case WM_DESTROY: childGone(s, h); return DefWindowProcA(h, msg, wp, lp);
    case WM_WINDOWPOSCHANGED: {
      // a child moved, sized, shown or hidden: the client's bars follow
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      calcChildScroll(s);
      return r;
    }
    case WM_SYSCOMMAND:
      switch (UINT(wp) & 0xFFF0) {
        case SC_MAXIMIZE: maximizeChild(s, h); return 0;
        case SC_RESTORE:
          SendMessageA(s->self, WM_MDIRESTORE, WPARAM(h), 0);
          return 0;
        case SC_MINIMIZE: minimizeChild(s, h); return 0;
        case SC_CLOSE: SendMessageA(h, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW: nextChild(s, h, false); return 0;
        case SC_PREVWINDOW: nextChild(s, h, true); return 0;
      }
      break;
    case WM_SETFOCUS:
      if (s->active != h && listed(s, h)) activate(s, h);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // A double click on the caption maximises, or restores a maximised or minimised child.
      if (wp == HTCAPTION && (GetWindowLongA(h, GWL_STYLE) & WS_MAXIMIZEBOX)) {
        SendMessageA(h, WM_SYSCOMMAND, (IsZoomed(h) || IsIconic(h)) ? SC_RESTORE : SC_MAXIMIZE, lp);
        return 0;
      }
      break;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

extern "C" BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  MdiClient *s = stateOf(client);
  if (!s || !s->active || !IsWindow(s->active) || !IsWindowEnabled(s->active)) return FALSE;
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return FALSE;
  UINT cmd;
  switch (msg->wParam) {
    case VK_F4: cmd = SC_CLOSE; break;
    case VK_F6:
    case VK_TAB: cmd = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW; break;
    default: return FALSE;
  }
  SendMessageA(s->active, WM_SYSCOMMAND, cmd, MAKELPARAM(msg->wParam, 0));
  return TRUE;
}
