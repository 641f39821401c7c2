// Menus: building, changing, loading from templates, the menu bar and popup menus (the
// test driver chooses the item of a popup menu).
#include <algorithm>
#include <cstring>

#include "menutrack.h"

namespace lvu {
void ensureInit();

namespace {
// An item leads either to a command (id) or to a submenu (sub). findItem tests sub first, so when
// both are set the id is not matched. MF_POPUP is not kept in type; a non-null sub is what marks a
// popup item.
struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  // A handle, not a pointer: the submenu is its own entry in g_menus and may be destroyed while
  // this item still names it, so look it up through M() before use.
  HMENU sub = nullptr;
  std::string text;
  // For an owner-drawn item made by itemFrom this holds the caller's text argument as a raw value.
  ULONG_PTR data = 0;
  HBITMAP bmp = nullptr;
  HBITMAP checked = nullptr, unchecked = nullptr;  // pictures in place of the check mark
};
struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};
// Owns the menus. The handle is only the map key, so a stale handle fails the lookup instead of
// pointing at freed memory. The functions here read and change the map with g_mx held.
std::map<uintptr_t, std::unique_ptr<Menu>> g_menus;
// Counts up by 4 from 0x50000 (then 0x50004, 0x50008) and is not wound back, so a destroyed menu's
// handle is not given to a later menu.
uintptr_t g_nextMenu = 0x50000;
// One system menu per window, built when GetSystemMenu first needs it. An entry can outlast its
// menu or its window, so readers check both.
std::map<HWND, HMENU> g_sysMenus;

// When set, this callback takes precedence over g_choices; the queue is consulted only without it.
LVMENUCHOOSER g_chooser = nullptr;
void *g_chooserUser = nullptr;
// Scripted answers, first in first out. choose() uses up one per call; a queued 0 means that
// nothing is chosen.
std::deque<UINT> g_choices;

// The caller must hold g_mx. A null handle gives nullptr, because the keys start at 0x50000.
Menu *M(HMENU h) {
  auto it = g_menus.find(reinterpret_cast<uintptr_t>(h));
  return it == g_menus.end() ? nullptr : it->second.get();
}

HMENU newMenu(bool popup) {
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  HMENU h = reinterpret_cast<HMENU>(g_nextMenu);
  g_nextMenu += 4;
  g_menus[reinterpret_cast<uintptr_t>(h)] = std::move(m);
  return h;
}

// Finds an item by command id (searching submenus) or by position.
MenuItem *findItem(HMENU h, UINT item, UINT flags, Menu **owner, int *pos) {
  // The returned pointer leads into an items vector, so it is good only while g_mx is held and
  // until that vector gains or loses an item. owner and pos are written only on success, which
  // lets callers preset a default.
  Menu *m = M(h);
  if (!m) return nullptr;
  // A position counts within this menu alone; submenus are not entered.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (pos) *pos = (int)item;
    return &m->items[item];
  }
  // Depth first in item order: a submenu is searched before the siblings after it, and with
  // duplicate ids the first one met wins.
  for (size_t i = 0; i < m->items.size(); i++) {
    MenuItem &it = m->items[i];
    // Separators are skipped so that looking up id 0 does not land on one.
    if (!it.sub && it.id == item && !(it.type & MFT_SEPARATOR)) {
      if (owner) *owner = m;
      if (pos) *pos = (int)i;
      return &it;
    }
    if (it.sub)
      if (MenuItem *r = findItem(it.sub, item, flags, owner, pos)) return r;
  }
  // a popup item may be addressed by its submenu's handle
  for (size_t i = 0; i < m->items.size(); i++)
    if (m->items[i].sub && (UINT)(uintptr_t)m->items[i].sub == item) {
      // Handles start at 0x50000, so a 16-bit command id cannot be mistaken for one here.
      if (owner) *owner = m;
      if (pos) *pos = (int)i;
      return &m->items[i];
    }
  return nullptr;
}

// The caller must hold g_mx. Submenus go down with their parent; an item elsewhere that names h is
// left as it is.
void destroyMenuLocked(HMENU h) {
  Menu *m = M(h);
  if (!m) return;
  // The submenu handles are copied out because the erase below frees the items that hold them.
  std::vector<HMENU> subs;
  for (auto &it : m->items)
    if (it.sub) subs.push_back(it.sub);
  // Erased before the recursion, so a menu reached a second time is no longer found and the
  // descent ends.
  g_menus.erase(reinterpret_cast<uintptr_t>(h));
  for (HMENU s : subs) destroyMenuLocked(s);
}

MenuItem itemFrom(UINT flags, UINT_PTR id, LPCSTR text) {
  MenuItem it;
  // Only the kind and layout bits pass; MF_POPUP and MF_BYPOSITION drop out here, as they say how
  // to read the arguments rather than what the item is.
  it.type = flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
  if (flags & MF_POPUP) it.sub = (HMENU)id;
  else it.id = (UINT)id;
  // What text means depends on the flags: a bitmap handle, the owner-draw value or a string. Only
  // the last may be read as characters, so the order of these tests matters.
  if (flags & MF_BITMAP) it.bmp = (HBITMAP)text;
  else if (flags & MF_OWNERDRAW) it.data = (ULONG_PTR)text;
  else if (!(flags & MF_SEPARATOR) && text) it.text = text;
  return it;
}

// The caller must hold g_mx. A pos of -1 appends; otherwise the new item goes in front of the one
// that pos names, by position or by command id.
bool insertItem(HMENU h, UINT pos, UINT flags, UINT_PTR id, LPCSTR text) {
  Menu *m = M(h);
  if (!m) return false;
  // Checked before anything changes, so an unknown submenu handle leaves the menu untouched and
  // the lookup two lines below cannot fail.
  if ((flags & MF_POPUP) && !M((HMENU)id)) return false;
  MenuItem it = itemFrom(flags, id, text);
  if (flags & MF_POPUP) M((HMENU)id)->popup = true;
  if (pos == (UINT)-1) {
    m->items.push_back(it);
    return true;
  }
  Menu *owner = m;
  int at = (int)m->items.size();
  if (flags & MF_BYPOSITION) {
    // A position past the end appends: 9 in a menu of 3 items becomes 3.
    at = std::min<int>((int)pos, (int)m->items.size());
  } else {
    int p;
    // findItem redirects owner to the submenu holding the match, so the new item lands beside it
    // there and not in h. Without a match it is appended to h.
    if (!findItem(h, pos, 0, &owner, &p)) {
      m->items.push_back(it);
      return true;
    }
    at = p;
  }
  owner->items.insert(owner->items.begin() + at, it);
  return true;
}

// Reads a menu template: the plain form (flags, id, text) or the extended one.
bool parseMenu(Lock &lk, HMENU h, const BYTE *&p, const BYTE *end, bool ex, int depth) {
  // The top level is depth 0, so nesting stops at 17 levels and template data cannot drive the
  // recursion without limit.
  if (depth > 16) return false;
  // The bound is checked before the copy, and p moves only on success. memcpy is used because p
  // need not be aligned for a WORD.
  auto word = [&](WORD &v) {
    if (p + 2 > end) return false;
    memcpy(&v, p, 2);
    p += 2;
    return true;
  };
  // The low word comes first: 0x5678 followed by 0x1234 gives 0x12345678.
  auto dword = [&](DWORD &v) {
    WORD lo, hi;
    if (!word(lo) || !word(hi)) return false;
    v = lo | ((DWORD)hi << 16);
    return true;
  };
  auto text = [&](std::string &s) {
    const WORD *w = (const WORD *)p;
    (void)w;
    // The text is zero-terminated UTF-16 in the template and is stored as UTF-8. An unit such as
    // 0x00E9 takes the two-byte branch and becomes 0xC3 0xA9.
    std::u16string u;
    for (;;) {
      WORD c;
      if (!word(c)) return false;
      if (!c) break;
      u.push_back((char16_t)c);
    }
    s.clear();
    for (char16_t c : u) {
      if (c < 0x80) s += (char)c;
      else if (c < 0x800) s += (char)(0xC0 | c >> 6), s += (char)(0x80 | (c & 0x3F));
      else s += (char)(0xE0 | c >> 12), s += (char)(0x80 | ((c >> 6) & 0x3F)), s += (char)(0x80 | (c & 0x3F));
    }
    return true;
  };
  // There is no item count: a level ends at the item carrying the end mark, and running out of
  // data or nesting too deep fails the whole parse.
  for (;;) {
    if (ex) {
      DWORD type, state, id;
      WORD res;
      std::string s;
      // each item starts on a double-word boundary of the template
      if (!dword(type) || !dword(state) || !dword(id) || !word(res) || !text(s)) return false;
      while ((uintptr_t)p & 3) p++;
      MenuItem it;
      it.type = type;
      it.state = state;
      it.id = id;
      it.text = s;
      // Bit 1 says that a submenu follows. Its help value comes first and is read only to move p
      // past it; the nested call then starts at the submenu's first item.
      if (res & 1) {
        DWORD help;
        if (!dword(help)) return false;
        it.sub = newMenu(true);
        if (!parseMenu(lk, it.sub, p, end, ex, depth + 1)) return false;
      }
      // The item is added after its submenu has been parsed, so items keep template order, and h
      // is looked up afresh after the recursion has added menus.
      M(h)->items.push_back(it);
      if (res & 0x80) return true;
    } else {
      // id stays 0 for a popup item, because the plain form stores no id word for one.
      WORD flags, id = 0;
      std::string s;
      if (!word(flags)) return false;
      if (!(flags & MF_POPUP) && !word(id)) return false;
      if (!text(s)) return false;
      MenuItem it;
      // MF_HILITE is left out on purpose: it shares its bit with MF_END, which in a template marks
      // the last item of a level.
      it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
      it.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY | MF_OWNERDRAW);
      // The plain form has no separator flag of its own here: id 0 with empty text stands for one.
      if (!(flags & MF_POPUP) && id == 0 && s.empty()) it.type |= MFT_SEPARATOR;
      it.id = id;
      it.text = s;
      if (flags & MF_POPUP) {
        it.sub = newMenu(true);
        if (!parseMenu(lk, it.sub, p, end, ex, depth + 1)) return false;
      }
      M(h)->items.push_back(it);
      // Tested after the nested parse, which has consumed its own end mark; this flag belongs to
      // the level of h.
      if (flags & MF_END) return true;
    }
  }
}

// Lets the driver choose an item of a popup menu; answers the command id or 0.
UINT choose(HMENU menu, UINT flags, int x, int y, HWND owner) {
  LVMENUCHOOSER ch;
  void *user;
  {
    // The callback and its user value are copied as a pair, and the lock is released before the
    // call so that the callback does not run under it.
    Lock lk(g_mx);
    ch = g_chooser;
    user = g_chooserUser;
  }
  UINT id = 0;
  if (ch) id = ch(menu, flags, x, y, owner, user);
  else {
    Lock lk(g_mx);
    if (!g_choices.empty()) {
      id = g_choices.front();
      g_choices.pop_front();
    }
  }
  if (!id) return 0;
  Lock lk(g_mx);
  // The answer is checked against the menu as it is now, after the owner's handlers may have
  // changed it. A missing, disabled, popup or separator item counts as no choice.
  MenuItem *it = findItem(menu, id, 0, nullptr, nullptr);
  if (!it || it->sub || (it->state & (MF_GRAYED | MF_DISABLED)) || (it->type & MFT_SEPARATOR)) return 0;
  return id;
}

// Announces each popup, parent before child, so the owner can fill or grey items before choose()
// checks the answer. index is the submenu's position in its parent, 0 for the top menu.
void initPopups(HWND owner, HMENU menu, int index, bool notify) {
  if (!notify || !owner) return;
  SendMessageA(owner, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(index, FALSE));
  std::vector<std::pair<HMENU, int>> subs;
  {
    // Read only after the message, since the handler may have changed or destroyed the menu. The
    // submenus are copied so that the lock is free again before more messages go out.
    Lock lk(g_mx);
    Menu *m = M(menu);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); i++)
      if (m->items[i].sub) subs.push_back({m->items[i].sub, (int)i});
  }
  for (auto &s : subs) initPopups(owner, s.first, s.second, notify);
}
}  // namespace

bool menuEntries(HMENU menu, std::vector<MenuEntry> *out) {
  // Gives the caller a copy to lay out or paint from without holding g_mx. For an unknown menu it
  // returns false and leaves out unchanged.
  Lock lk(g_mx);
  Menu *m = M(menu);
  if (!m) return false;
  out->clear();
  for (auto &it : m->items) {
    MenuEntry e;
    e.text = it.text;
    e.id = it.id;
    e.state = it.state;
    e.type = it.type;
    // A submenu that has since been destroyed is reported as none.
    e.sub = M(it.sub) ? it.sub : nullptr;
    e.bmp = it.bmp;
    e.checkedBmp = it.checked;
    e.uncheckedBmp = it.unchecked;
    out->push_back(e);
  }
  return true;
}

bool menuChoiceWaiting() {
  // TrackPopupMenu branches on this: an installed chooser counts as waiting even if it will answer
  // 0.
  Lock lk(g_mx);
  return g_chooser || !g_choices.empty();
}

// Bitmap items (a maximised MDI child's system menu and buttons) are small squares; the
// first right-justified item and those after it sit at the bar's right end.
void menuBarLayout(HDC dc, HMENU menu, const RECT &r, std::vector<RECT> *rects) {
  std::vector<MenuEntry> items;
  rects->clear();
  if (!menuEntries(menu, &items)) return;
  // Text measuring 40 pixels gets a cell of 52; a bitmap cell is 18 wide.
  auto width = [&](const MenuEntry &it) { return (it.type & MFT_BITMAP) ? 18 : textWidth(dc, it.text) + 12; };
  // Without a right-justified item this stays at the item count, so the second group is empty.
  // Either way rects receives one entry per item, in item order.
  size_t right = items.size();
  for (size_t i = 0; i < items.size(); i++)
    if (items[i].type & MF_RIGHTJUSTIFY) {
      right = i;
      break;
    }
  int x = r.left + 6;
  for (size_t i = 0; i < right; i++) {
    int w = width(items[i]);
    rects->push_back(RECT{x, r.top, x + w, r.bottom});
    x += w;
  }
  int rest = 0;
  for (size_t i = right; i < items.size(); i++) rest += width(items[i]);
  // With r from 0 to 300, left cells totalling 100 and right cells totalling 54, x is the larger
  // of 106 and 244. If the bar is only 150 wide, 94 loses to 106 and the right group follows the
  // left one without overlapping it.
  x = std::max(x, (int)r.right - 2 - rest);
  for (size_t i = right; i < items.size(); i++) {
    int w = width(items[i]);
    rects->push_back(RECT{x, r.top, x + w, r.bottom});
    x += w;
  }
}

// The drawn bitmap items: a system-menu box and the minimise, restore and close buttons.
static void paintBarBitmap(HDC dc, HBITMAP bmp, const RECT &cell) {
  // The handle value itself is the picture number and is not used as a bitmap; other values draw
  // nothing.
  uintptr_t kind = reinterpret_cast<uintptr_t>(bmp);
  int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
  RECT b{cx - 8, cy - 7, cx + 8, cy + 7};
  COLORREF ink = RGB(0, 0, 0);
  switch (kind) {
    case 1: {  // system menu
      RECT box{cx - 6, cy - 6, cx + 6, cy + 6};
      fillSolid(dc, box, sysColor(COLOR_WINDOW));
      frameSolid(dc, box, ink);
      RECT bar{box.left, box.top, box.right, box.top + 3};
      fillSolid(dc, bar, sysColor(COLOR_ACTIVECAPTION));
      break;
    }
    case 2:  // restore
    case 3:  // minimise
    case 5:  // close
      fillSolid(dc, b, sysColor(COLOR_BTNFACE));
      draw3d(dc, b, false);
      if (kind == 3) {
        RECT line{b.left + 4, b.bottom - 5, b.left + 10, b.bottom - 3};
        fillSolid(dc, line, ink);
      } else if (kind == 2) {
        RECT back{b.left + 6, b.top + 2, b.left + 13, b.top + 8};
        RECT front{b.left + 3, b.top + 5, b.left + 10, b.top + 11};
        frameSolid(dc, back, ink);
        // Filled before it is framed, so the front square hides the part of the back one that it
        // overlaps.
        fillSolid(dc, front, sysColor(COLOR_BTNFACE));
        frameSolid(dc, front, ink);
      } else {
        // Seven one-pixel rows, each stroke 2 wide, one moving right and the other left; they
        // cross at i = 3, where both start at b.left + 7.
        for (int i = 0; i < 7; i++) {
          RECT p1{b.left + 4 + i, b.top + 3 + i, b.left + 6 + i, b.top + 4 + i};
          RECT p2{b.right - 6 - i, b.top + 3 + i, b.right - 4 - i, b.top + 4 + i};
          fillSolid(dc, p1, ink);
          fillSolid(dc, p2, ink);
        }
      }
      break;
  }
}

void paintMenuBar(HDC dc, HWND h, HMENU menu, const RECT &r) {
  fillSolid(dc, r, sysColor(COLOR_MENU));
  std::vector<MenuEntry> items;
  std::vector<RECT> rects;
  if (!menuEntries(menu, &items)) return;
  menuBarLayout(dc, menu, r, &rects);
  int hot = menuBarHot(h);
  // The items and the rectangles come from two separately locked reads, so the menu may have
  // changed in between; the loop stops at the shorter list.
  for (size_t i = 0; i < items.size() && i < rects.size(); i++) {
    bool gray = (items[i].state & (MF_GRAYED | MF_DISABLED)) != 0;
    COLORREF c = sysColor(gray ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    if ((int)i == hot) {
      fillSolid(dc, rects[i], sysColor(COLOR_HIGHLIGHT));
      // A disabled item keeps its grey text even when highlighted.
      if (!gray) c = sysColor(COLOR_HIGHLIGHTTEXT);
    }
    if (items[i].type & MFT_BITMAP) paintBarBitmap(dc, items[i].bmp, rects[i]);
    else drawText(dc, items[i].text, rects[i], DT_CENTER | DT_VCENTER | DT_SINGLELINE, c);
  }
}

}  // namespace lvu

using namespace lvu;

extern "C" HMENU CreateMenu(void) {
  Lock lk(g_mx);
  return newMenu(false);
}

extern "C" HMENU CreatePopupMenu(void) {
  Lock lk(g_mx);
  return newMenu(true);
}

extern "C" BOOL DestroyMenu(HMENU h) {
  Lock lk(g_mx);
  if (!M(h)) return FALSE;
  destroyMenuLocked(h);
  return TRUE;
}

extern "C" BOOL IsMenu(HMENU h) {
  Lock lk(g_mx);
  return M(h) != nullptr;
}

extern "C" HMENU LoadMenuIndirectA(const void *tmpl) {
  if (!tmpl) return nullptr;
  const BYTE *p = (const BYTE *)tmpl;
  WORD ver, off;
  // The header is two words: the version, then the count of bytes to skip between the header and
  // the first item. Version 0 is the plain form, 1 the extended one.
  memcpy(&ver, p, 2);
  memcpy(&off, p + 2, 2);
  bool ex = ver == 1;
  if (ver > 1) return nullptr;
  // The template comes without a length, so this sets the limit at which parseMenu's reads fail: 1
  // MiB from its start.
  const BYTE *end = p + (1 << 20);
  p += 4 + off;
  Lock lk(g_mx);
  HMENU h = newMenu(false);
  if (!parseMenu(lk, h, p, end, ex, 0)) {
    destroyMenuLocked(h);
    return nullptr;
  }
  return h;
}

extern "C" HMENU LoadMenuA(HINSTANCE inst, LPCSTR name) {
  HRSRC r = FindResourceA(inst, name, RT_MENU);
  if (!r) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HGLOBAL g = LoadResource(inst, r);
  return LoadMenuIndirectA(g ? LockResource(g) : nullptr);
}

extern "C" BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR item) {
  Lock lk(g_mx);
  return insertItem(h, (UINT)-1, flags, id, item);
}

extern "C" BOOL InsertMenuA(HMENU h, UINT pos, UINT flags, UINT_PTR id, LPCSTR item) {
  Lock lk(g_mx);
  return insertItem(h, pos, flags, id, item);
}

// Changes only the fields that fMask names, so it serves both a new item and an existing one. The
// caller must hold g_mx, as the submenu handle is looked up.
static void applyInfo(MenuItem &it, const MENUITEMINFOA *mi) {
  if (mi->fMask & MIIM_FTYPE) it.type = mi->fType;
  // This older mask covers type and text together. dwTypeData is read as a string only when the
  // type is not a separator, bitmap or owner-drawn.
  if (mi->fMask & MIIM_TYPE) {
    it.type = mi->fType;
    if (!(mi->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) && mi->dwTypeData) it.text = mi->dwTypeData;
  }
  if ((mi->fMask & MIIM_STRING) && mi->dwTypeData) it.text = mi->dwTypeData;
  if (mi->fMask & MIIM_STATE) it.state = mi->fState;
  if (mi->fMask & MIIM_ID) it.id = mi->wID;
  // An unknown submenu handle becomes null, which is why InsertMenuItemA can use M(it.sub) without
  // a further check.
  if (mi->fMask & MIIM_SUBMENU) it.sub = M(mi->hSubMenu) ? mi->hSubMenu : nullptr;
  if (mi->fMask & MIIM_DATA) it.data = mi->dwItemData;
  if (mi->fMask & MIIM_BITMAP) it.bmp = mi->hbmpItem;
  if (mi->fMask & MIIM_CHECKMARKS) {
    it.checked = mi->hbmpChecked;
    it.unchecked = mi->hbmpUnchecked;
  }
}

extern "C" BOOL InsertMenuItemA(HMENU h, UINT item, BOOL byPos, LPCMENUITEMINFOA mi) {
  if (!mi) return FALSE;
  Lock lk(g_mx);
  Menu *m = M(h);
  if (!m) return FALSE;
  MenuItem it;
  applyInfo(it, mi);
  if (it.sub) M(it.sub)->popup = true;
  Menu *owner = m;
  // The default is the end of h. It stands when item names no known id; a match moves both owner
  // and at, possibly into a submenu.
  int at = (int)m->items.size();
  if (byPos) at = std::min<int>((int)item, (int)m->items.size());
  else {
    int p;
    if (findItem(h, item, 0, &owner, &p)) at = p;
  }
  owner->items.insert(owner->items.begin() + at, it);
  return TRUE;
}

extern "C" BOOL GetMenuItemInfoA(HMENU h, UINT item, BOOL byPos, LPMENUITEMINFOA mi) {
  if (!mi) return FALSE;
  Lock lk(g_mx);
  MenuItem *it = findItem(h, item, byPos ? MF_BYPOSITION : 0, nullptr, nullptr);
  if (!it) return FALSE;
  if (mi->fMask & (MIIM_FTYPE | MIIM_TYPE)) mi->fType = it->type;
  if (mi->fMask & MIIM_STATE) mi->fState = it->state;
  if (mi->fMask & MIIM_ID) mi->wID = it->id;
  if (mi->fMask & MIIM_SUBMENU) mi->hSubMenu = it->sub;
  if (mi->fMask & MIIM_DATA) mi->dwItemData = it->data;
  if (mi->fMask & MIIM_BITMAP) mi->hbmpItem = it->bmp;
  if (mi->fMask & MIIM_CHECKMARKS) {
    mi->hbmpChecked = it->checked;
    mi->hbmpUnchecked = it->unchecked;
  }
  if (mi->fMask & (MIIM_STRING | MIIM_TYPE)) {
    // cch is the buffer size going in, terminator included, and the copied length coming out:
    // "Restore" with cch 5 gives "Rest" and 4. Without a buffer it returns the full length, so the
    // caller must add one for the terminator.
    if (mi->dwTypeData && mi->cch) {
      size_t n = std::min<size_t>(it->text.size(), mi->cch - 1);
      memcpy(mi->dwTypeData, it->text.data(), n);
      mi->dwTypeData[n] = 0;
      mi->cch = (UINT)n;
    } else {
      mi->cch = (UINT)it->text.size();
    }
  }
  return TRUE;
}

extern "C" BOOL SetMenuItemInfoA(HMENU h, UINT item, BOOL byPos, LPCMENUITEMINFOA mi) {
  if (!mi) return FALSE;
  Lock lk(g_mx);
  MenuItem *it = findItem(h, item, byPos ? MF_BYPOSITION : 0, nullptr, nullptr);
  if (!it) return FALSE;
  // Unlike ModifyMenuA, this keeps the fields outside the mask and does not destroy a submenu it
  // replaces.
  applyInfo(*it, mi);
  return TRUE;
}

extern "C" BOOL ModifyMenuA(HMENU h, UINT pos, UINT flags, UINT_PTR id, LPCSTR item) {
  Lock lk(g_mx);
  MenuItem *it = findItem(h, pos, flags, nullptr, nullptr);
  if (!it) return FALSE;
  // Saved first because the assignment below replaces the entire item, check mark pictures
  // included. The old submenu is then destroyed unless the same handle was put back.
  HMENU oldSub = it->sub;
  *it = itemFrom(flags, id, item);
  if (oldSub && oldSub != it->sub) destroyMenuLocked(oldSub);
  return TRUE;
}

static BOOL removeItem(HMENU h, UINT pos, UINT flags, bool destroy) {
  Lock lk(g_mx);
  Menu *owner;
  int at;
  if (!findItem(h, pos, flags, &owner, &at)) return FALSE;
  // Read before the erase. DeleteMenu destroys the submenu as well; RemoveMenu leaves it alive, so
  // its handle can be attached again.
  HMENU sub = owner->items[at].sub;
  owner->items.erase(owner->items.begin() + at);
  if (destroy && sub) destroyMenuLocked(sub);
  return TRUE;
}

extern "C" BOOL DeleteMenu(HMENU h, UINT pos, UINT flags) { return removeItem(h, pos, flags, true); }
extern "C" BOOL RemoveMenu(HMENU h, UINT pos, UINT flags) { return removeItem(h, pos, flags, false); }

// The pictures an item shows in place of the check mark: unchecked, and checked (none: the
// check mark).
extern "C" BOOL SetMenuItemBitmaps(HMENU h, UINT pos, UINT flags, HBITMAP unchecked, HBITMAP checked) {
  Lock lk(g_mx);
  MenuItem *it = findItem(h, pos, flags, nullptr, nullptr);
  if (!it) return FALSE;
  it->unchecked = unchecked;
  it->checked = checked;
  return TRUE;
}

extern "C" LONG GetMenuCheckMarkDimensions(void) {
  return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

extern "C" DWORD CheckMenuItem(HMENU h, UINT item, UINT check) {
  Lock lk(g_mx);
  // check does double duty: its MF_BYPOSITION bit says how to read item, and its MF_CHECKED bit is
  // the new state. The old check bit is returned, or -1 when there is no such item.
  MenuItem *it = findItem(h, item, check, nullptr, nullptr);
  if (!it) return (DWORD)-1;
  DWORD old = it->state & MF_CHECKED;
  it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

extern "C" BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
  Lock lk(g_mx);
  Menu *m = M(h);
  if (!m) return FALSE;
  bool found = false;
  if (flags & MF_BYPOSITION) {
    // last is inclusive. With first 2, last 4 and check 3, items 2 and 4 lose their mark and 3
    // gains it; the result is true only if check falls on an existing item in the range.
    for (UINT i = first; i <= last && i < m->items.size(); i++) {
      MenuItem &it = m->items[i];
      it.state = (it.state & ~MF_CHECKED) | (i == check ? MF_CHECKED : 0);
      if (i == check) it.type |= MFT_RADIOCHECK, found = true;
    }
  } else {
    // Command ids are matched among the direct items of h only, unlike findItem, which enters
    // submenus.
    for (auto &it : m->items) {
      if (it.sub || it.id < first || it.id > last) continue;
      it.state = (it.state & ~MF_CHECKED) | (it.id == check ? MF_CHECKED : 0);
      if (it.id == check) it.type |= MFT_RADIOCHECK, found = true;
    }
  }
  return found;
}

extern "C" BOOL EnableMenuItem(HMENU h, UINT item, UINT enable) {
  Lock lk(g_mx);
  MenuItem *it = findItem(h, item, enable, nullptr, nullptr);
  if (!it) return -1;
  // As in CheckMenuItem, enable carries both the lookup mode and the new bits; the previous grey
  // and disabled bits are the result.
  UINT old = it->state & (MF_GRAYED | MF_DISABLED);
  it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return (BOOL)old;
}

extern "C" UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  Lock lk(g_mx);
  MenuItem *it = findItem(h, item, flags, nullptr, nullptr);
  if (!it) return (UINT)-1;
  UINT r = it->type | it->state;
  if (it->sub) {
    Menu *s = M(it->sub);
    // For a popup item the second byte is the item count, so the flags are first cut to the low
    // byte: 3 items add 0x300. A destroyed submenu counts 0.
    r = (r & 0xFF) | MF_POPUP | ((UINT)(s ? s->items.size() : 0) << 8);
  }
  return r;
}

extern "C" int GetMenuItemCount(HMENU h) {
  Lock lk(g_mx);
  Menu *m = M(h);
  return m ? (int)m->items.size() : -1;
}

extern "C" UINT GetMenuItemID(HMENU h, int pos) {
  Lock lk(g_mx);
  Menu *m = M(h);
  if (!m || pos < 0 || pos >= (int)m->items.size()) return (UINT)-1;
  const MenuItem &it = m->items[pos];
  // A popup item has no command id to report and gives -1, the same as a bad position; a separator
  // gives 0.
  if (it.sub) return (UINT)-1;
  return (it.type & MFT_SEPARATOR) ? 0 : it.id;
}

extern "C" int GetMenuStringA(HMENU h, UINT item, LPSTR text, int size, UINT flags) {
  Lock lk(g_mx);
  MenuItem *it = findItem(h, item, flags, nullptr, nullptr);
  if (!it) return 0;
  // Without a buffer the result is the length excluding the terminator; with one, at most size - 1
  // bytes are copied and a zero is added.
  if (!text || size <= 0) return (int)it->text.size();
  int n = std::min<int>((int)it->text.size(), size - 1);
  memcpy(text, it->text.data(), n);
  text[n] = 0;
  return n;
}

extern "C" HMENU GetSubMenu(HMENU h, int pos) {
  Lock lk(g_mx);
  Menu *m = M(h);
  if (!m || pos < 0 || pos >= (int)m->items.size()) return nullptr;
  return m->items[pos].sub;
}

extern "C" HMENU GetMenu(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

extern "C" BOOL SetMenu(HWND h, HMENU menu) {
  {
    // The lock covers only the check and the assignment and is released before SetWindowPos, which
    // can call into the window procedure. A null menu removes the bar; the previous menu is not
    // destroyed.
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    if (menu && !M(menu)) return FALSE;
    w->menu = menu;
  }
  // The bar takes space from the client area, so the frame must be worked out again; the other
  // flags keep position, size, order and activation as they were.
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

extern "C" BOOL DrawMenuBar(HWND h) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  needFrame(w);
  return TRUE;
}

extern "C" HMENU GetSystemMenu(HWND h, BOOL revert) {
  Lock lk(g_mx);
  if (!W(h)) return nullptr;
  auto it = g_sysMenus.find(h);
  // Reverting drops the window's copy and returns null; the next call without revert builds a new
  // menu with the standard items.
  if (revert) {
    if (it != g_sysMenus.end()) {
      destroyMenuLocked(it->second);
      g_sysMenus.erase(it);
    }
    return nullptr;
  }
  // The program may have destroyed the stored menu, so its handle is checked; a dead one is
  // replaced by the new menu below.
  if (it != g_sysMenus.end() && M(it->second)) return it->second;
  HMENU m = newMenu(true);
  insertItem(m, (UINT)-1, MF_STRING, SC_RESTORE, "&Restore");
  insertItem(m, (UINT)-1, MF_STRING, SC_MOVE, "&Move");
  insertItem(m, (UINT)-1, MF_STRING, SC_SIZE, "&Size");
  insertItem(m, (UINT)-1, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  insertItem(m, (UINT)-1, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  insertItem(m, (UINT)-1, MF_SEPARATOR, 0, nullptr);
  insertItem(m, (UINT)-1, MF_STRING, SC_CLOSE, "&Close");
  g_sysMenus[h] = m;
  return m;
}

namespace lvu {
HWND systemMenuWindow(HMENU menu) {
  Lock lk(g_mx);
  // The reverse of GetSystemMenu. The window is checked too, because its entry can remain after it
  // is gone.
  for (auto &kv : g_sysMenus)
    if (kv.second == menu) return W(kv.first) ? kv.first : nullptr;
  return nullptr;
}
}  // namespace lvu

extern "C" BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT *) {
  if (!IsMenu(menu)) {
    SetLastError(1401);  // invalid menu handle
    return FALSE;
  }
  UINT id;
  if (!menuChoiceWaiting()) {
    // a person (or the queued input) chooses in the popup windows
    id = trackPopup(owner, menu, flags, POINT{x, y});
  } else {
    // The scripted path opens no popup window but sends the owner the loop messages in order:
    // enter, init, each popup's init, the choice, then menu closed and exit.
    bool notify = !(flags & TPM_NONOTIFY);
    if (notify && owner) {
      SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
      SendMessageA(owner, WM_INITMENU, (WPARAM)menu, 0);
    }
    initPopups(owner, menu, 0, notify);
    id = choose(menu, flags, x, y, owner);
    if (notify && owner) {
      SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
      SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    }
  }
  // With TPM_RETURNCMD the id goes back to the caller and no WM_COMMAND is posted.
  if (flags & TPM_RETURNCMD) return (BOOL)id;
  // Posted rather than sent, so the command is queued behind this call instead of being handled
  // inside it.
  if (id && owner) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return id != 0;
}

extern "C" BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const void *) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}

extern "C" LVMENUCHOOSER LvSetMenuChooser(LVMENUCHOOSER chooser, void *user) {
  // Callback and user value change under one lock, so choose() cannot pair a new callback with an
  // old value. Only the old callback is returned, not its user value.
  Lock lk(g_mx);
  LVMENUCHOOSER old = g_chooser;
  g_chooser = chooser;
  g_chooserUser = user;
  return old;
}

extern "C" void LvScriptMenuChoice(UINT id) {
  Lock lk(g_mx);
  g_choices.push_back(id);
}
