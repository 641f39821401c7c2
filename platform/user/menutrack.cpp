// The menu loop: the menu bar and popup menus shown as popup windows of the class
// "#32768", each drawn into its own surface, chosen with the mouse or the keyboard from
// the queued input. Headless with no input left, the loop ends at once (nothing chosen).
#include <algorithm>
#include <cctype>

#include "menutrack.h"

namespace lvu {
namespace {

constexpr int kItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kEdge = 3;
constexpr UINT kLastNcMouse = 0x00A9;  // the non-client middle-button double click

struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  std::vector<MenuEntry> items;
  std::vector<RECT> rects;  // client coordinates
  int sel = -1;
};

struct Tracker {
  HWND owner = nullptr;
  bool notify = true;
  HMENU bar = nullptr;
  bool sysMenu = false;  // the first popup is the window menu
  std::vector<RECT> barRects;  // screen coordinates
  int barSel = -1;
  std::vector<Level> levels;
  bool done = false;
  UINT result = 0;
};

Tracker *g_tracker = nullptr;  // the loop running on the user-interface thread

struct Current {
  Tracker *outer;
  explicit Current(Tracker *t) : outer(g_tracker) { g_tracker = t; }
  ~Current() { g_tracker = outer; }
};

bool selectable(const MenuEntry &e) { return !(e.type & MFT_SEPARATOR); }
bool enabled(const MenuEntry &e) { return !(e.state & (MF_GRAYED | MF_DISABLED)); }

std::string label(const std::string &t) { return t.substr(0, t.find('\t')); }
std::string accelText(const std::string &t) {
  size_t p = t.find('\t');
  return p == std::string::npos ? std::string() : t.substr(p + 1);
}

void sendSelect(Tracker &t, HMENU menu, int index, const MenuEntry *e) {
  if (!t.notify || !t.owner) return;
  if (!e) return;
  UINT flags = (e->state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (e->type & MFT_SEPARATOR);
  if (e->sub) flags |= MF_POPUP;
  if (t.sysMenu && !t.levels.empty() && menu == t.levels[0].menu) flags |= MF_SYSMENU;
  UINT item = e->sub ? (UINT)index : e->id;
  SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(item, flags), (LPARAM)menu);
}

void drawCheckPicture(HDC dc, HBITMAP picture, const RECT &r) {
  BITMAP bm = {};
  if (!GetObjectA(picture, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return;
  const int w = std::min<int>(bm.bmWidth, 18), h = std::min<int>(bm.bmHeight, r.bottom - r.top);
  HDC src = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(src, picture);
  BitBlt(dc, r.left + (18 - w) / 2, (r.top + r.bottom - h) / 2, w, h, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

void paintPopup(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT rc;
  GetClientRect(h, &rc);
  fillSolid(dc, rc, sysColor(COLOR_MENU));
  draw3d(dc, rc, false);
  Level *lv = nullptr;
  if (g_tracker)
    for (auto &l : g_tracker->levels)
      if (l.wnd == h) lv = &l;
  if (lv) {
    for (size_t i = 0; i < lv->items.size() && i < lv->rects.size(); i++) {
      const MenuEntry &e = lv->items[i];
      RECT r = lv->rects[i];
      if (e.type & MFT_SEPARATOR) {
        int y = (r.top + r.bottom) / 2 - 1;
        fillSolid(dc, RECT{r.left + 1, y, r.right - 1, y + 1}, sysColor(COLOR_BTNSHADOW));
        fillSolid(dc, RECT{r.left + 1, y + 1, r.right - 1, y + 2}, sysColor(COLOR_BTNHIGHLIGHT));
        continue;
      }
      bool hot = (int)i == lv->sel;
      COLORREF c = sysColor(enabled(e) ? COLOR_MENUTEXT : COLOR_GRAYTEXT);
      if (hot) {
        fillSolid(dc, r, sysColor(COLOR_HIGHLIGHT));
        if (enabled(e)) c = sysColor(COLOR_HIGHLIGHTTEXT);
      }
      if (HBITMAP picture = (e.state & MF_CHECKED) ? e.checkedBmp : e.uncheckedBmp) {
        // the item's own picture for its state, centred in the left margin
        drawCheckPicture(dc, picture, r);
      } else if (e.state & MF_CHECKED) {
        // a check mark (a dot for radio items) in the left margin
        int cx = r.left + 8, cy = (r.top + r.bottom) / 2;
        if (e.type & MFT_RADIOCHECK) {
          fillSolid(dc, RECT{cx - 2, cy - 2, cx + 3, cy + 3}, c);
        } else {
          for (int k = 0; k < 3; k++) fillSolid(dc, RECT{cx - 3 + k, cy - 1 + k, cx - 2 + k, cy + 1 + k}, c);
          for (int k = 0; k < 5; k++) fillSolid(dc, RECT{cx + k, cy + 1 - k, cx + 1 + k, cy + 3 - k}, c);
        }
      }
      RECT tr{r.left + 18, r.top, r.right - 14, r.bottom};
      drawText(dc, label(e.text), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE, c);
      std::string acc = accelText(e.text);
      if (!acc.empty()) drawText(dc, acc, tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, c);
      if (e.sub) {
        // the arrow of a submenu
        int ax = r.right - 10, ay = (r.top + r.bottom) / 2;
        for (int k = 0; k < 4; k++) fillSolid(dc, RECT{ax + k, ay - 3 + k, ax + k + 1, ay + 4 - k}, c);
      }
    }
  }
  EndPaint(h, &ps);
}

LRESULT CALLBACK MenuPopupProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paintPopup(h); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

const char *popupClass() {
  static bool registered = false;
  if (!registered) {
    Lock lk(g_mx);
    registerSystemClass("#32768", MenuPopupProc, CS_SAVEBITS | CS_DBLCLKS, 0, nullptr, standardCursor(32512));
    registered = true;
  }
  return "#32768";
}

void repaint(Level &l) {
  if (l.wnd) InvalidateRect(l.wnd, nullptr, FALSE);
}

// Opens the submenu `menu` (item `index` of its parent) with its top-left corner near `at`;
// `alongside` is the parent item's screen rectangle the popup should not cover.
void openLevel(Tracker &t, HMENU menu, int index, POINT at, const RECT *alongside, UINT align) {
  bool sys = t.sysMenu && t.levels.empty();
  if (HWND of = systemMenuWindow(menu)) systemMenuStates(of, menu);
  if (t.notify && t.owner) SendMessageA(t.owner, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(index, sys ? TRUE : FALSE));
  Level l;
  l.menu = menu;
  if (!menuEntries(menu, &l.items)) return;
  HDC dc = GetDC(nullptr);
  int wLabel = 0, wAcc = 0;
  for (auto &e : l.items) {
    wLabel = std::max(wLabel, textWidth(dc, label(e.text)));
    wAcc = std::max(wAcc, textWidth(dc, accelText(e.text)));
  }
  ReleaseDC(nullptr, dc);
  int width = 18 + wLabel + (wAcc ? wAcc + 16 : 0) + 14 + 2 * kEdge;
  int y = kEdge;
  for (auto &e : l.items) {
    int hgt = (e.type & MFT_SEPARATOR) ? kSeparatorHeight : kItemHeight;
    l.rects.push_back(RECT{kEdge, y, width - kEdge, y + hgt});
    y += hgt;
  }
  int height = y + kEdge;
  int sx = screenCx(), sy = screenCy();
  int x = at.x, top = at.y;
  if (align & TPM_RIGHTALIGN) x -= width;
  else if (align & TPM_CENTERALIGN) x -= width / 2;
  if (align & TPM_BOTTOMALIGN) top -= height;
  else if (align & TPM_VCENTERALIGN) top -= height / 2;
  if (x + width > sx) x = alongside ? alongside->left - width + kEdge : sx - width;
  if (top + height > sy) top = alongside ? std::max(0, sy - height) : top - height;
  x = std::max(0, x);
  top = std::max(0, top);
  l.wnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, popupClass(), "", WS_POPUP | WS_CLIPSIBLINGS, x, top, width,
                          height, t.owner, nullptr, nullptr, nullptr);
  t.levels.push_back(std::move(l));
  if (t.levels.back().wnd) {
    ShowWindow(t.levels.back().wnd, SW_SHOWNOACTIVATE);
    UpdateWindow(t.levels.back().wnd);
  }
}

void closeFrom(Tracker &t, size_t depth) {
  while (t.levels.size() > depth) {
    Level &l = t.levels.back();
    if (l.wnd) DestroyWindow(l.wnd);
    if (t.notify && t.owner) SendMessageA(t.owner, WM_UNINITMENUPOPUP, (WPARAM)l.menu, 0);
    t.levels.pop_back();
  }
}

void setBarSel(Tracker &t, int i) {
  if (t.barSel == i) return;
  t.barSel = i;
  if (t.owner) {
    DrawMenuBar(t.owner);
    RedrawWindow(t.owner, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  }
  if (i >= 0) {
    std::vector<MenuEntry> items;
    menuEntries(t.bar, &items);
    if (i < (int)items.size()) sendSelect(t, t.bar, i, &items[i]);
  }
}

void openBarItem(Tracker &t, int i, bool selectFirst);

// Selects item i of level d (-1 none); opens its submenu when `open`.
void select(Tracker &t, size_t d, int i, bool open) {
  Level &l = t.levels[d];
  if (l.sel != i) {
    closeFrom(t, d + 1);
    l.sel = i;
    repaint(l);
    if (i >= 0) sendSelect(t, l.menu, i, &l.items[i]);
  }
  if (open && i >= 0 && l.items[i].sub && enabled(l.items[i]) && t.levels.size() == d + 1) {
    RECT r = l.rects[i];
    MapWindowPoints(l.wnd, nullptr, (POINT *)&r, 2);
    openLevel(t, l.items[i].sub, i, POINT{r.right - kEdge, r.top - kEdge}, &r, 0);
  }
}

int step(const Level &l, int from, int dir) {
  int n = (int)l.items.size();
  if (!n) return -1;
  int i = from;
  for (int k = 0; k < n; k++) {
    i = i < 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
    if (selectable(l.items[i])) return i;
  }
  return -1;
}

void openBarItem(Tracker &t, int i, bool selectFirst) {
  closeFrom(t, 0);
  setBarSel(t, i);
  std::vector<MenuEntry> items;
  menuEntries(t.bar, &items);
  if (i < 0 || i >= (int)items.size() || i >= (int)t.barRects.size()) return;
  if (!items[i].sub || !enabled(items[i])) return;
  const RECT &r = t.barRects[i];
  openLevel(t, items[i].sub, i, POINT{r.left, r.bottom}, nullptr, 0);
  if (selectFirst && !t.levels.empty()) select(t, 0, step(t.levels[0], -1, 1), false);
}

void finish(Tracker &t, UINT id) {
  t.done = true;
  t.result = id;
}

// A bar item reached by the keyboard (its mnemonic, Return or Down on it): a popup opens at its
// first item; a command on the bar itself (no popup) is chosen at once.
void openBarItemByKey(Tracker &t, int i) {
  std::vector<MenuEntry> items;
  menuEntries(t.bar, &items);
  if (i >= 0 && i < (int)items.size() && !items[i].sub && enabled(items[i])) {
    closeFrom(t, 0);
    setBarSel(t, i);
    finish(t, items[i].id);
    return;
  }
  openBarItem(t, i, true);
}

// Chooses item i of level d: a command ends the loop, a submenu opens.
void choose(Tracker &t, size_t d, int i) {
  Level &l = t.levels[d];
  if (i < 0 || i >= (int)l.items.size()) return;
  const MenuEntry &e = l.items[i];
  if (!selectable(e) || !enabled(e)) return;
  if (e.sub) {
    select(t, d, i, true);
    if (t.levels.size() > d + 1) select(t, d + 1, step(t.levels[d + 1], -1, 1), false);
    return;
  }
  finish(t, e.id);
}

int itemAt(const Level &l, POINT screen) {
  POINT p = screen;
  ScreenToClient(l.wnd, &p);
  for (size_t i = 0; i < l.rects.size(); i++)
    if (PtInRect(&l.rects[i], p)) return (int)i;
  return -1;
}

bool inWindow(HWND h, POINT p) {
  RECT r;
  return h && GetWindowRect(h, &r) && PtInRect(&r, p);
}

int barItemAt(const Tracker &t, POINT p) {
  for (size_t i = 0; i < t.barRects.size(); i++)
    if (PtInRect(&t.barRects[i], p)) return (int)i;
  return -1;
}

void onMouse(Tracker &t, const MSG &m) {
  POINT p = m.pt;
  bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_NCLBUTTONDOWN ||
              m.message == WM_NCRBUTTONDOWN || m.message == WM_LBUTTONDBLCLK;
  bool up = m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP || m.message == WM_NCLBUTTONUP ||
            m.message == WM_NCRBUTTONUP;
  for (size_t d = t.levels.size(); d-- > 0;) {
    Level &l = t.levels[d];
    if (!inWindow(l.wnd, p)) continue;
    int i = itemAt(l, p);
    if (i >= 0 && !selectable(l.items[i])) i = -1;
    if (i >= 0 || t.levels.size() == d + 1) select(t, d, i, true);
    if (up && i >= 0 && !l.items[i].sub) choose(t, d, i);
    return;
  }
  if (t.bar) {
    int b = barItemAt(t, p);
    if (b >= 0) {
      if (up && b == t.barSel && t.levels.empty()) {
        // a bar item without a popup (a maximised MDI child's buttons) is a command
        std::vector<MenuEntry> items;
        menuEntries(t.bar, &items);
        if (b < (int)items.size() && !items[b].sub && enabled(items[b])) finish(t, items[b].id);
        return;
      }
      if (down && b == t.barSel && !t.levels.empty()) finish(t, 0);  // a click on the open item closes
      else if (b != t.barSel || (down && t.levels.empty())) openBarItem(t, b, false);
      return;
    }
  }
  if (down) finish(t, 0);  // a click outside the menus ends the loop
}

// A press of a mouse button outside the menus and the bar's items: it ends the loop and is left
// in the queue for the window under it, which takes it once the menus are down.
bool pressOutside(const Tracker &t, const MSG &m) {
  const bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_MBUTTONDOWN ||
                    m.message == WM_NCLBUTTONDOWN || m.message == WM_NCRBUTTONDOWN ||
                    m.message == WM_NCMBUTTONDOWN || m.message == WM_LBUTTONDBLCLK ||
                    m.message == WM_RBUTTONDBLCLK;
  if (!down) return false;
  for (const Level &l : t.levels)
    if (inWindow(l.wnd, m.pt)) return false;
  return !(t.bar && barItemAt(t, m.pt) >= 0);
}

// Answers whether the key was the menus' (other keys become characters: mnemonics).
bool onKey(Tracker &t, const MSG &m) {
  UINT vk = (UINT)m.wParam;
  size_t n = t.levels.size();
  Level *deep = n ? &t.levels[n - 1] : nullptr;
  switch (vk) {
    case VK_ESCAPE:
      if (n > 1 || (n == 1 && t.bar)) closeFrom(t, n - 1);
      else finish(t, 0);
      return true;
    case VK_MENU:
    case VK_F10: finish(t, 0); return true;
    case VK_UP:
    case VK_DOWN:
      if (deep) select(t, n - 1, step(*deep, deep->sel, vk == VK_DOWN ? 1 : -1), false);
      else if (t.bar && vk == VK_DOWN) openBarItemByKey(t, std::max(t.barSel, 0));
      return true;
    case VK_RIGHT:
      if (deep && deep->sel >= 0 && deep->items[deep->sel].sub) {
        choose(t, n - 1, deep->sel);
        return true;
      }
      [[fallthrough]];
    case VK_LEFT: {
      if (vk == VK_LEFT && n > 1) {
        closeFrom(t, n - 1);
        return true;
      }
      if (!t.bar) return true;
      int count = (int)t.barRects.size();
      if (!count) return true;
      int i = ((t.barSel < 0 ? 0 : t.barSel) + (vk == VK_RIGHT ? 1 : count - 1)) % count;
      if (n) openBarItem(t, i, true);
      else setBarSel(t, i);
      return true;
    }
    case VK_F1: {
      // help on the selected item goes to the menus' window
      if (!t.owner) return true;
      HELPINFO hi{};
      hi.cbSize = sizeof hi;
      hi.iContextType = HELPINFO_MENUITEM;
      if (deep) {
        hi.hItemHandle = deep->menu;
        if (deep->sel >= 0) hi.iCtrlId = deep->items[deep->sel].sub ? 0 : int(deep->items[deep->sel].id);
      } else {
        hi.hItemHandle = t.bar;
      }
      GetCursorPos(&hi.MousePos);
      SendMessageA(t.owner, WM_HELP, 0, (LPARAM)&hi);
      return true;
    }
    case VK_RETURN:
      if (deep && deep->sel >= 0) choose(t, n - 1, deep->sel);
      else if (t.bar && !deep) openBarItemByKey(t, std::max(t.barSel, 0));
      return true;
  }
  return false;
}

// A character no item's mnemonic answers: the owner is asked (WM_MENUCHAR), which may close
// the menus, choose an item or select one.
LRESULT askMenuChar(Tracker &t, UINT ch, UINT flags, HMENU menu) {
  if (!t.owner || !IsWindow(t.owner)) return 0;
  return SendMessageA(t.owner, WM_MENUCHAR, MAKEWPARAM(ch, flags), (LPARAM)menu);
}

void onChar(Tracker &t, UINT ch) {
  size_t n = t.levels.size();
  if (n) {
    Level &l = t.levels[n - 1];
    const std::vector<int> found = menuMnemonics(l.items, ch);
    if (found.size() > 1) {
      // items that share the letter: it moves the highlight to the next of them (round), and
      // Enter chooses
      int next = found[0];
      for (int k : found)
        if (k > l.sel) {
          next = k;
          break;
        }
      select(t, n - 1, next, false);
      return;
    }
    int i = found.empty() ? -1 : found[0];
    if (i < 0) {
      UINT flags = MF_POPUP | (t.sysMenu && n == 1 ? MF_SYSMENU : 0);
      HMENU menu = l.menu;
      LRESULT r = askMenuChar(t, ch, flags, menu);
      if (t.levels.size() != n || t.levels[n - 1].menu != menu) return;  // the owner changed the menus
      int item = (int)LOWORD(r);
      switch (HIWORD(r)) {
        case MNC_CLOSE: finish(t, 0); return;
        case MNC_EXECUTE:
        case MNC_SELECT:
          if (item < (int)l.items.size() && selectable(l.items[item])) {
            select(t, n - 1, item, false);
            if (HIWORD(r) == MNC_EXECUTE) choose(t, n - 1, item);
          }
          return;
      }
      return;
    }
    select(t, n - 1, i, false);
    choose(t, n - 1, i);
    return;
  }
  if (t.bar) {
    std::vector<MenuEntry> items;
    menuEntries(t.bar, &items);
    int i = menuMnemonic(items, ch);
    if (i >= 0) {
      openBarItemByKey(t, i);
      return;
    }
    LRESULT r = askMenuChar(t, ch, 0, t.bar);
    if (HIWORD(r) == MNC_CLOSE) finish(t, 0);
    else if ((HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT) && LOWORD(r) < items.size())
      openBarItem(t, LOWORD(r), true);
  }
}

UINT runLoop(Tracker &t) {
  HWND oldCapture = GetCapture();
  if (t.owner) SetCapture(t.owner);
  bool idleSent = false;
  while (!t.done) {
    MSG m;
    if (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) && pressOutside(t, m)) {
      if (hooksInstalled(WH_MSGFILTER) && callHooks(WH_MSGFILTER, MSGF_MENU, 0, (LPARAM)&m, nullptr)) {
        PeekMessageA(&m, nullptr, m.message, m.message, PM_REMOVE);  // the filter's
        continue;
      }
      finish(t, 0);
      break;
    }
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      // the owner may act as the user while the menus are idle
      if (!idleSent && t.notify && t.owner) {
        idleSent = true;
        HWND shown = t.levels.empty() ? nullptr : t.levels.back().wnd;
        SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU, (LPARAM)shown);
        continue;
      }
      if (!LvDisplayRunning()) break;  // headless with no input left: nothing is chosen
      WaitMessage();
      idleSent = false;
      continue;
    }
    idleSent = false;
    if (m.message == WM_QUIT) {
      PostQuitMessage((int)m.wParam);
      break;
    }
    if (t.owner && !IsWindow(t.owner)) break;
    if (hooksInstalled(WH_MSGFILTER) && callHooks(WH_MSGFILTER, MSGF_MENU, 0, (LPARAM)&m, nullptr)) continue;
    if ((m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
        (m.message >= WM_NCMOUSEMOVE && m.message <= kLastNcMouse)) {
      if (m.message != WM_MOUSEWHEEL) onMouse(t, m);
    } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      if (!onKey(t, m)) TranslateMessage(&m);
    } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      onChar(t, (UINT)m.wParam);
    } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
      // swallowed: the keys belong to the menus
    } else {
      DispatchMessageA(&m);
    }
  }
  closeFrom(t, 0);
  if (t.bar) setBarSel(t, -1);
  if (t.owner && GetCapture() == t.owner) {
    ReleaseCapture();
    if (oldCapture && IsWindow(oldCapture)) SetCapture(oldCapture);
  }
  return t.done ? t.result : 0;
}

void enter(Tracker &t, HMENU first, bool popup) {
  if (!t.notify || !t.owner) return;
  SendMessageA(t.owner, WM_ENTERMENULOOP, popup, 0);
  SendMessageA(t.owner, WM_INITMENU, (WPARAM)first, 0);
}

void leave(Tracker &t, bool popup) {
  if (!t.notify || !t.owner) return;
  SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  SendMessageA(t.owner, WM_EXITMENULOOP, popup, 0);
}

}  // namespace

int menuBarHot(HWND h) {
  return g_tracker && g_tracker->bar && g_tracker->owner == h ? g_tracker->barSel : -1;
}

std::vector<int> menuMnemonics(const std::vector<MenuEntry> &items, UINT ch) {
  std::vector<int> found;
  if (!ch || ch > 0x7F) return found;
  int want = std::tolower((int)ch);
  for (size_t i = 0; i < items.size(); i++) {
    const std::string &s = items[i].text;
    for (size_t k = 0; k + 1 < s.size(); k++) {
      if (s[k] != '&') continue;
      if (s[k + 1] == '&') {
        k++;
        continue;
      }
      if (std::tolower((unsigned char)s[k + 1]) == want && selectable(items[i])) found.push_back((int)i);
      break;
    }
  }
  return found;
}

int menuMnemonic(const std::vector<MenuEntry> &items, UINT ch) {
  std::vector<int> found = menuMnemonics(items, ch);
  return found.empty() ? -1 : found[0];
}

UINT trackPopup(HWND owner, HMENU menu, UINT flags, POINT pt) {
  Tracker t;
  Current cur(&t);
  t.owner = owner;
  t.notify = !(flags & TPM_NONOTIFY);
  enter(t, menu, true);
  openLevel(t, menu, 0, pt, nullptr, flags);
  UINT id = runLoop(t);
  leave(t, true);
  return id;
}

UINT trackSystemMenu(HWND owner, HMENU menu, POINT pt) {
  Tracker t;
  Current cur(&t);
  t.owner = owner;
  t.sysMenu = true;
  enter(t, menu, true);
  openLevel(t, menu, 0, pt, nullptr, 0);
  // opened from the keyboard: the first item the window can take is selected
  if (!t.levels.empty()) {
    Level &l = t.levels[0];
    int i = step(l, -1, 1);
    for (int k = 0; k < (int)l.items.size() && i >= 0 && !enabled(l.items[i]); k++) i = step(l, i, 1);
    select(t, 0, i, false);
  }
  UINT id = runLoop(t);
  leave(t, true);
  return id;
}

UINT trackMenuBar(HWND owner, int item, bool selectFirst) {
  Tracker t;
  Current cur(&t);
  t.owner = owner;
  t.bar = GetMenu(owner);
  if (!t.bar) return 0;
  RECT mr, wr;
  if (!menuBarRect(owner, &mr) || !GetWindowRect(owner, &wr)) return 0;
  HDC dc = GetWindowDC(owner);
  menuBarLayout(dc, t.bar, mr, &t.barRects);
  ReleaseDC(owner, dc);
  for (RECT &r : t.barRects) OffsetRect(&r, wr.left, wr.top);
  enter(t, t.bar, false);
  if (item == -2) setBarSel(t, t.barRects.empty() ? -1 : 0);
  else if (item >= 0 && selectFirst) openBarItemByKey(t, item);
  else if (item >= 0) openBarItem(t, item, false);
  UINT id = runLoop(t);
  leave(t, false);
  return id;
}

}  // namespace lvu

// The item's screen rectangle in an open pop-up of the running menu loop, or in the window's
// menu bar.
extern "C" BOOL GetMenuItemRect(HWND h, HMENU menu, UINT item, LPRECT rc) {
  if (!menu || !rc) return FALSE;
  if (g_tracker)
    for (Level &l : g_tracker->levels)
      if (l.menu == menu && l.wnd && item < l.rects.size()) {
        RECT r = l.rects[item];
        POINT o{0, 0};
        ClientToScreen(l.wnd, &o);
        OffsetRect(&r, o.x, o.y);
        *rc = r;
        return TRUE;
      }
  if (!h || GetMenu(h) != menu) return FALSE;
  RECT mr, wr;
  if (!menuBarRect(h, &mr) || !GetWindowRect(h, &wr)) return FALSE;
  std::vector<RECT> rects;
  HDC dc = GetWindowDC(h);
  menuBarLayout(dc, menu, mr, &rects);
  ReleaseDC(h, dc);
  if (item >= rects.size()) return FALSE;
  *rc = rects[item];
  OffsetRect(rc, wr.left, wr.top);
  return TRUE;
}

namespace lvu {
void cancelMenuOf(HWND owner) {
  if (!g_tracker || !owner || g_tracker->owner != owner || g_tracker->done) return;
  g_tracker->done = true;
  g_tracker->result = 0;
  // hidden now, taken down when the loop ends (the call may come from within the loop's own
  // handling of a level)
  for (Level &l : g_tracker->levels)
    if (l.wnd) ShowWindow(l.wnd, SW_HIDE);
  if (g_tracker->bar) setBarSel(*g_tracker, -1);
}
}  // namespace lvu

// Ends the running menu loop of this thread as if the user had closed it: nothing is chosen.
extern "C" BOOL EndMenu(void) {
  if (!g_tracker) return FALSE;
  g_tracker->done = true;
  g_tracker->result = 0;
  return TRUE;
}
