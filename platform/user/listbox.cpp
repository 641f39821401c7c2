// The list box and the combo box (whose list is a list box of its own).
#include <algorithm>
#include <cstring>

#include "user_internal.h"

namespace lvu {

namespace {
// One row. An inserted value lands in text if the list keeps strings and in data otherwise; a list
// with strings gets its data from LB_SETITEMDATA. The sel flag counts only in multiple-selection
// styles.
struct Item {
  std::string text;
  ULONG_PTR data = 0;
  bool sel = false;
};

// State of one list window: made in WM_NCCREATE, kept in the window's extra bytes at offset 0 and
// freed in WM_NCDESTROY. Single selection lives in cur; the multiple styles use Item::sel together
// with caret.
struct LB {
  std::vector<Item> items;
  // -1 means no row is selected, which is also the value of LB_ERR. Inserting or deleting rows
  // before it shifts it, so it keeps naming the same row.
  int cur = -1;     // single selection
  int caret = 0;    // focus item of multiple selection
  // The fixed end of a range that Shift or a drag extends.
  int anchor = 0;
  // Index of the first row painted; row i starts at y = (i - top) * itemHeight.
  int top = 0;
  // One height serves all rows, even with LBS_OWNERDRAWVARIABLE, so hit testing and scrolling are
  // plain divisions. It stays between 1 and 255 when changed by an owner or by message.
  int itemHeight = 16;
  HFONT font = nullptr;
  bool focus = false;
  bool captured = false;
  HWND combo = nullptr;  // the combo box this list belongs to
  // Armed by message 0x7000 when the mouse opened the list, and cleared by the first button
  // release that arrives.
  bool ignoreFirstUp = false;
  bool vscroll = false;  // created with a vertical scroll bar, shown while needed
  int wheel = 0;         // wheel turns short of a notch
};

LONG lbStyle(HWND h) { return GetWindowLongA(h, GWL_STYLE); }
bool ownerDraw(LONG st) { return (st & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list without LBS_HASSTRINGS keeps only a pointer-sized value per row; there the
// lParam of add, insert and find is that value, not a string.
bool hasStrings(LONG st) { return !ownerDraw(st) || (st & LBS_HASSTRINGS); }
bool multiSel(LONG st) { return (st & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// Where notifications of a list go: its combo box, or its parent.
void lbNotify(HWND h, LB *l, UINT code) {
  // A combo box is told whatever the style says. It recognises its list by the window handle in
  // lParam, not by the id 1000.
  if (l->combo) {
    SendMessageA(l->combo, WM_COMMAND, MAKEWPARAM(1000, code), (LPARAM)h);
    return;
  }
  if (lbStyle(h) & LBS_NOTIFY) notifyParent(h, code);
}

// Owner-draw messages skip the combo box and go to its parent, under the combo box's id and type,
// so the parent deals with one control.
HWND notifyTarget(HWND h, LB *l) { return l->combo ? GetParent(l->combo) : GetParent(h); }
UINT ctlId(HWND h, LB *l) { return (UINT)GetDlgCtrlID(l->combo ? l->combo : h); }
UINT ctlType(LB *l) { return l->combo ? ODT_COMBOBOX : ODT_LISTBOX; }

// Counts whole rows only: 100 pixels at 16 a row give 6. The result is at least 1, even for a
// window with no height.
int visibleCount(HWND h, LB *l) {
  RECT rc;
  GetClientRect(h, &rc);
  return std::max(1, (int)rc.bottom / std::max(1, l->itemHeight));
}

void updateScroll(HWND h, LB *l) {
  if (!l->vscroll) return;
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
  si.nMin = 0;
  // With 10 rows and 6 visible the range is 0 to 9 and the page 6, so the thumb stops at 4, the
  // same limit clampTop uses.
  si.nMax = std::max(0, (int)l->items.size() - 1);
  si.nPage = (UINT)visibleCount(h, l);
  si.nPos = l->top;
  if (lbStyle(h) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// The first row shown never lies past the last full page: a list with room to spare shows its
// last rows down to its end, not empty space below them (a list sized after its selection was
// set, as a combo box's list when it drops, would otherwise keep the selection at its top).
bool clampTop(HWND h, LB *l) {
  // With 10 rows and 6 visible a top of 7 becomes 4; with 3 rows the upper bound is 0.
  const int top = std::clamp(l->top, 0, std::max(0, (int)l->items.size() - visibleCount(h, l)));
  // The result tells the caller whether the rows moved and a repaint is due.
  if (top == l->top) return false;
  l->top = top;
  return true;
}

// Scrolls by the least amount that shows row i: with 6 rows visible from 0, row 9 sets top to 4. A
// negative index leaves the view alone, so clearing a selection doesn't scroll.
void ensureVisible(HWND h, LB *l, int i) {
  if (i < 0) return;
  int vis = visibleCount(h, l);
  if (i < l->top) l->top = i;
  else if (i >= l->top + vis) l->top = i - vis + 1;
  clampTop(h, l);
  updateScroll(h, l);
}

// Gives a negative, zero or positive order. Strings compare without regard to case; rows without
// strings are put to the owner through WM_COMPAREITEM, where index -1 marks a row that is not in
// the list yet.
int compareItems(HWND h, LB *l, const Item &a, const Item &b, int ia, int ib) {
  LONG st = lbStyle(h);
  if (hasStrings(st)) return strcasecmp(a.text.c_str(), b.text.c_str());
  COMPAREITEMSTRUCT ci{ctlType(l), ctlId(h, l), l->combo ? l->combo : h, (UINT)ia, a.data, (UINT)ib, b.data, 0};
  return (int)SendMessageA(notifyTarget(h, l), WM_COMPAREITEM, ci.CtlID, (LPARAM)&ci);
}

// Asks the owner for a row height. The struct starts with the present height, so an owner that
// doesn't fill it in changes nothing, and an answer outside 1 to 255 is dropped. The last accepted
// answer holds for the whole list.
void measure(HWND h, LB *l, int index, ULONG_PTR data) {
  MEASUREITEMSTRUCT mi{ctlType(l), ctlId(h, l), (UINT)index, 0, (UINT)l->itemHeight, data};
  SendMessageA(notifyTarget(h, l), WM_MEASUREITEM, mi.CtlID, (LPARAM)&mi);
  if (mi.itemHeight > 0 && mi.itemHeight < 256) l->itemHeight = (int)mi.itemHeight;
}

// Must run while the row is still in items, because the message carries its data so that the owner
// can release it.
void deleteNotify(HWND h, LB *l, int index) {
  if (!ownerDraw(lbStyle(h))) return;
  DELETEITEMSTRUCT di{ctlType(l), ctlId(h, l), (UINT)index, l->combo ? l->combo : h, l->items[index].data};
  SendMessageA(notifyTarget(h, l), WM_DELETEITEM, di.CtlID, (LPARAM)&di);
}

// Puts a row at index and returns where it went; an index below 0 or past the end appends. Sorting
// is left to addSorted.
int insertAt(HWND h, LB *l, int index, LPARAM lp) {
  LONG st = lbStyle(h);
  Item it;
  // A null string is stored as empty text.
  if (hasStrings(st)) it.text = lp ? (const char *)lp : "";
  else it.data = (ULONG_PTR)lp;
  int n = (int)l->items.size();
  if (index < 0 || index > n) index = n;
  l->items.insert(l->items.begin() + index, it);
  // Keeps the selection on its row: with cur 3, an insert at 2 makes it 4. An empty selection (-1)
  // is below any index and stays.
  if (l->cur >= index) l->cur++;
  // Measured after the insertion, so the owner is asked about an index that exists.
  if ((st & LBS_OWNERDRAWVARIABLE)) measure(h, l, index, it.data);
  updateScroll(h, l);
  InvalidateRect(h, nullptr, TRUE);
  return index;
}

// Finds the place by a linear walk that relies on the rows being in order already. Rows put in by
// LB_INSERTSTRING go where the caller says and can break that order.
int addSorted(HWND h, LB *l, LPARAM lp) {
  LONG st = lbStyle(h);
  bool sorted = (st & LBS_SORT) != 0;
  if (!sorted) return insertAt(h, l, -1, lp);
  Item probe;
  if (hasStrings(st)) probe.text = lp ? (const char *)lp : "";
  else probe.data = (ULONG_PTR)lp;
  int n = (int)l->items.size();
  // The end is the place if no row sorts after the new one. The test below is strict, so equal
  // rows keep the order in which they were added.
  int pos = n;
  for (int i = 0; i < n; i++)
    if (compareItems(h, l, probe, l->items[i], -1, i) < 0) {
      pos = i;
      break;
    }
  return insertAt(h, l, pos, lp);
}

// Circular search that starts behind row "after" and looks at that row last: with 5 rows and after
// = 3 the order is 4, 0, 1, 2, 3. Passing -1, or an index out of range, starts at row 0.
int findString(HWND h, LB *l, int after, const char *s, bool exact) {
  int n = (int)l->items.size();
  if (!s || !n) return LB_ERR;
  LONG st = lbStyle(h);
  size_t len = strlen(s);
  int start = (after < -1 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; k++) {
    int i = (start + k) % n;
    const Item &it = l->items[i];
    if (!hasStrings(st)) {
      // Without strings the argument is never read as text; its pointer value is compared with the
      // row's data.
      if (it.data == (ULONG_PTR)s) return i;
      continue;
    }
    // The inexact form needs only the first len characters to match, so a row may be longer than
    // the text sought. Both forms ignore case.
    if (exact ? !strcasecmp(it.text.c_str(), s) : !strncasecmp(it.text.c_str(), s, len)) return i;
  }
  return LB_ERR;
}

// Changes the single selection, scrolls to it and repaints, but tells nobody. Callers that act for
// the user send LBN_SELCHANGE themselves, which keeps LB_SETCURSEL silent.
void setCur(HWND h, LB *l, int i) {
  if (l->cur == i) return;
  l->cur = i;
  // Clearing the selection leaves the caret where it was, since the caret has no "none" value.
  if (i >= 0) l->caret = i;
  ensureVisible(h, l, i);
  InvalidateRect(h, nullptr, TRUE);
}

// Row under a client y, or -1 above the client area or below the last row. With top 3 and 16
// pixels a row, y = 40 gives 3 + 2 = 5.
int itemAt(HWND h, LB *l, int y) {
  if (y < 0) return -1;
  int i = l->top + y / std::max(1, l->itemHeight);
  (void)h;
  return i < (int)l->items.size() ? i : -1;
}

void paintList(HWND h, LB *l, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  LONG st = lbStyle(h);
  HWND p = notifyTarget(h, l);
  // While answering, the parent may also set the text colour in dc; the GetTextColor call further
  // down picks it up for ordinary rows.
  HBRUSH b = p ? (HBRUSH)SendMessageA(p, WM_CTLCOLORLISTBOX, (WPARAM)dc, (LPARAM)h) : nullptr;
  if (!b) b = (HBRUSH)DefWindowProcA(h, WM_CTLCOLORLISTBOX, (WPARAM)dc, (LPARAM)h);
  // The whole client area is filled here because WM_ERASEBKGND paints nothing.
  FillRect(dc, &rc, resolveBrush(b));
  if (l->font) SelectObject(dc, l->font);
  bool enabled = IsWindowEnabled(h);
  for (int i = l->top; i < (int)l->items.size(); i++) {
    int y = (i - l->top) * l->itemHeight;
    // A row that starts inside the client area is painted even if its lower part is cut off.
    if (y >= rc.bottom) break;
    RECT ir{0, y, rc.right, y + l->itemHeight};
    bool sel = multiSel(st) ? l->items[i].sel : i == l->cur;
    // With multiple selection the focus row is the caret and need not be a selected one.
    bool foc = l->focus && i == (multiSel(st) ? l->caret : l->cur);
    if (ownerDraw(st)) {
      // Each row is sent as ODA_DRAWENTIRE with its full state, so the owner also draws the
      // highlight and the focus; the code below the continue is for plain rows only.
      DRAWITEMSTRUCT di{ctlType(l), ctlId(h, l), (UINT)i, ODA_DRAWENTIRE, 0, l->combo ? l->combo : h, dc, ir,
                        l->items[i].data};
      if (sel) di.itemState |= ODS_SELECTED;
      if (foc) di.itemState |= ODS_FOCUS;
      if (!enabled) di.itemState |= ODS_DISABLED;
      SendMessageA(p, WM_DRAWITEM, di.CtlID, (LPARAM)&di);
      continue;
    }
    if (sel) fillSolid(dc, ir, sysColor(COLOR_HIGHLIGHT));
    RECT tr = ir;
    tr.left += 2;
    drawText(dc, l->items[i].text, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
             !enabled ? sysColor(COLOR_GRAYTEXT) : sel ? sysColor(COLOR_HIGHLIGHTTEXT) : GetTextColor(dc));
    if (foc) DrawFocusRect(dc, &ir);
  }
}

// Applies a press, a drag step or a key move to row i, according to the selection style. Here i is
// -1 or a valid index, and drag means the mouse moved with the button held. It doesn't scroll in
// the multiple styles, so key handling calls ensureVisible afterwards.
void clickItem(HWND h, LB *l, int i, WPARAM keys, bool drag) {
  LONG st = lbStyle(h);
  if (i < 0 || (st & LBS_NOSEL)) return;
  if (st & LBS_MULTIPLESEL) {
    // A drag would otherwise flip the row again with every mouse move.
    if (drag) return;
    l->items[i].sel = !l->items[i].sel;
    l->caret = i;
    InvalidateRect(h, nullptr, TRUE);
    lbNotify(h, l, LBN_SELCHANGE);
    return;
  }
  if (st & LBS_EXTENDEDSEL) {
    // Ctrl flips this one row, keeps the others, and makes it the anchor of the next range.
    if (keys & MK_CONTROL) {
      if (!drag) l->items[i].sel = !l->items[i].sel;
      l->anchor = i;
    } else {
      // Shift or a drag selects from the anchor to i and drops everything else. With anchor 2,
      // Shift on 5 selects 2 to 5; Shift on 1 after that selects 1 to 2, because the anchor stays.
      int a = (keys & MK_SHIFT) || drag ? l->anchor : i;
      for (auto &it : l->items) it.sel = false;
      for (int k = std::min(a, i); k <= std::max(a, i); k++) l->items[k].sel = true;
      if (!(keys & MK_SHIFT) && !drag) l->anchor = i;
    }
    l->caret = i;
    InvalidateRect(h, nullptr, TRUE);
    lbNotify(h, l, LBN_SELCHANGE);
    return;
  }
  // Pressing the selected row again sends no notification.
  if (l->cur != i) {
    setCur(h, l, i);
    lbNotify(h, l, LBN_SELCHANGE);
  }
}
}  // namespace

// Shared window procedure of both list classes. The first switch handles creation and destruction,
// when the state may not exist; the second runs only with a valid l. With comboList set, the
// creation parameter is the combo box's window handle.
static LRESULT listProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool comboList) {
  LB *l = ctlData<LB>(h);
  switch (msg) {
    case WM_NCCREATE: {
      auto *nl = new LB;
      nl->itemHeight = lineHeight() + 3;
      auto *cs = (CREATESTRUCTA *)lp;
      if (comboList && cs) nl->combo = (HWND)cs->lpCreateParams;
      // updateScroll leaves a list created without WS_VSCROLL alone.
      if (cs) nl->vscroll = (cs->style & WS_VSCROLL) != 0;
      SetWindowLongPtrA(h, 0, (LONG_PTR)nl);
      return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_CREATE:
      // A fixed row height is asked for once, here; variable rows are measured as insertAt adds
      // them.
      if (l && ownerDraw(lbStyle(h)) && (lbStyle(h) & LBS_OWNERDRAWFIXED)) measure(h, l, 0, 0);
      return 0;
    case WM_NCDESTROY:
      if (l) {
        // The owner hears of each row while all of them are still in place; only then is the state
        // freed.
        for (int i = (int)l->items.size() - 1; i >= 0; i--) deleteNotify(h, l, i);
        delete l;
      }
      // With the slot cleared, a later message finds no state and goes to the default procedure.
      SetWindowLongPtrA(h, 0, 0);
      return DefWindowProcA(h, msg, wp, lp);
  }
  if (!l) return DefWindowProcA(h, msg, wp, lp);
  // st and n are taken before the message is handled. A case that adds or removes rows must read
  // items.size() again afterwards, as LB_DELETESTRING does.
  LONG st = lbStyle(h);
  int n = (int)l->items.size();
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      l->font = (HFONT)wp;
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)l->font;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_SIZE:
      // A taller list may have room for rows above top, so top moves back before the scroll bar is
      // updated.
      if (clampTop(h, l)) InvalidateRect(h, nullptr, TRUE);
      updateScroll(h, l);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paintList(h, l, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFOCUS:
      l->focus = true;
      InvalidateRect(h, nullptr, TRUE);
      lbNotify(h, l, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      l->focus = false;
      InvalidateRect(h, nullptr, TRUE);
      lbNotify(h, l, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      RECT rc;
      GetClientRect(h, &rc);
      // The coordinates are signed: a dropped list holds the capture, so presses left of or above
      // it arrive here with negative values.
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (l->combo) {
        if (!PtInRect(&rc, pt)) {
          // a press on the dropped list's own scroll bar scrolls it, and the list keeps the
          // mouse afterwards; anywhere else outside closes it
          POINT s = pt;
          // Captured presses come as client messages even over the scroll bar, so the list
          // hit-tests the point itself, which takes screen coordinates.
          ClientToScreen(h, &s);
          const LPARAM at = MAKELPARAM((WORD)(SHORT)s.x, (WORD)(SHORT)s.y);
          const LRESULT hit = SendMessageA(h, WM_NCHITTEST, 0, at);
          if (hit == HTVSCROLL || hit == HTHSCROLL) {
            SendMessageA(h, WM_NCLBUTTONDOWN, (WPARAM)hit, at);
            // Handling the scroll press can move the capture or close the list. Without the
            // capture, a later press outside would not reach the list and could not close it.
            if (IsWindow(h) && IsWindowVisible(h) && GetCapture() != h) SetCapture(h);
            return 0;
          }
          // Closing this way counts as a cancel: showDrop puts back the selection the list opened
          // with.
          SendMessageA(l->combo, CB_SHOWDROPDOWN, FALSE, 0);
          return 0;
        }
        // The press only selects the row; the choice is completed when the button is released.
        clickItem(h, l, itemAt(h, l, pt.y), 0, false);
        return 0;
      }
      // Focus comes first, so the parent gets LBN_SETFOCUS before LBN_SELCHANGE.
      SetFocus(h);
      clickItem(h, l, itemAt(h, l, pt.y), wp, false);
      SetCapture(h);
      // Set after SetCapture, because a WM_CAPTURECHANGED handled during that call would clear it.
      l->captured = true;
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT rc;
      GetClientRect(h, &rc);
      if (l->combo) {
        // the drop-down list follows the pointer
        if (!(lbStyle(h) & WS_CHILD) && PtInRect(&rc, pt)) {
          int i = itemAt(h, l, pt.y);
          // Following the pointer sends no notification. showDrop compares the selection with
          // selNotified on closing and tells the parent then.
          if (i >= 0 && i != l->cur) setCur(h, l, i);
        }
        return 0;
      }
      if (l->captured && !(st & LBS_MULTIPLESEL)) {
        // A pointer dragged above or below the list counts as its first or last pixel line, so the
        // range reaches the edge rows but the list doesn't scroll. In 100 pixels, y = 250 becomes
        // 99.
        int y = std::clamp<int>(pt.y, 0, std::max(0, (int)rc.bottom - 1));
        int i = itemAt(h, l, y);
        if (i >= 0) clickItem(h, l, i, wp, true);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      RECT rc;
      GetClientRect(h, &rc);
      if (l->combo) {
        bool inside = PtInRect(&rc, pt);
        // The button went down on the combo box, but the list has the capture by now, so the
        // release lands here, outside the list. Taken as an ordinary release it would close the
        // list at once.
        if (!inside && l->ignoreFirstUp) {
          l->ignoreFirstUp = false;
          return 0;
        }
        l->ignoreFirstUp = false;
        if (inside) {
          int i = itemAt(h, l, pt.y);
          if (i >= 0) setCur(h, l, i);
          // 0x7001 is a private code, on which ComboProc closes the list with the choice accepted.
          // It is sent even below the last row, where the selection stays as it is.
          SendMessageA(l->combo, WM_COMMAND, MAKEWPARAM(1000, 0x7001), (LPARAM)h);  // chosen
        } else {
          SendMessageA(l->combo, CB_SHOWDROPDOWN, FALSE, 0);
        }
        return 0;
      }
      if (l->captured) {
        l->captured = false;
        ReleaseCapture();
      }
      return 0;
    }
    case WM_CAPTURECHANGED: l->captured = false; return 0;
    case WM_LBUTTONDBLCLK:
      // In a combo box's list the second press of a double click selects like any other press.
      if (l->combo) return listProc(h, WM_LBUTTONDOWN, wp, lp, comboList);
      lbNotify(h, l, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN: {
      if (!n) return 0;
      // Moves start from the caret in the multiple styles and from the selection otherwise, where
      // -1 means there is none yet.
      int at = multiSel(st) ? l->caret : l->cur;
      int vis = visibleCount(h, l);
      int to = at;
      switch (wp) {
        case VK_UP: to = at - 1; break;
        case VK_DOWN: to = at + 1; break;
        // A page keeps one row in common with the last view: with 6 rows visible, row 10 goes to 5
        // or to 15.
        case VK_PRIOR: to = at - vis + 1; break;
        case VK_NEXT: to = at + vis - 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_SPACE:
          if (st & LBS_MULTIPLESEL) {
            clickItem(h, l, std::max(0, at), 0, false);
          }
          return 0;
        default: return 0;
      }
      // With nothing selected, any of the movement keys goes to the first row, End included.
      if (at < 0) to = 0;
      to = std::clamp(to, 0, n - 1);
      // Here the keys move only the caret; Space flips the row it is on.
      if (st & LBS_MULTIPLESEL) {
        l->caret = to;
        ensureVisible(h, l, to);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      if (st & LBS_EXTENDEDSEL) {
        // Shift extends from the anchor just as with the mouse; without it the new row alone is
        // selected.
        clickItem(h, l, to, (GetKeyState(VK_SHIFT) & 0x8000) ? MK_SHIFT : 0, false);
        ensureVisible(h, l, to);
        return 0;
      }
      if (to != l->cur) {
        setCur(h, l, to);
        lbNotify(h, l, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_CHAR: {
      // Codes below 32 are control characters such as Enter, Escape and Tab, and select nothing.
      if (!hasStrings(st) || wp < 32) return 0;
      char s[2] = {(char)wp, 0};
      // The search starts behind the present row, so typing the same letter again steps through
      // the rows that begin with it and wraps round.
      int i = findString(h, l, multiSel(st) ? l->caret : l->cur, s, false);
      if (i >= 0) {
        if (multiSel(st)) {
          l->caret = i;
          ensureVisible(h, l, i);
          InvalidateRect(h, nullptr, TRUE);
        } else if (i != l->cur) {
          setCur(h, l, i);
          lbNotify(h, l, LBN_SELCHANGE);
        }
      }
      return 0;
    }
    case WM_VSCROLL: {
      int vis = visibleCount(h, l);
      int t = l->top;
      switch (LOWORD(wp)) {
        case SB_LINEUP: t--; break;
        case SB_LINEDOWN: t++; break;
        case SB_PAGEUP: t -= vis; break;
        case SB_PAGEDOWN: t += vis; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: t = HIWORD(wp); break;
        case SB_TOP: t = 0; break;
        // One past the last row; the clamp below turns it into the last full page.
        case SB_BOTTOM: t = n; break;
        default: return 0;
      }
      // The same limits as clampTop, so top stays valid whatever position the message brings.
      l->top = std::clamp(t, 0, std::max(0, n - vis));
      updateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // three lines a notch (a page when fewer are visible); parts of a notch add up, until
      // the wheel turns the other way
      int vis = visibleCount(h, l);
      int delta = (short)HIWORD(wp);
      // Leftover turns of the other direction are dropped, so a reversal doesn't first have to use
      // them up.
      if ((delta < 0) != (l->wheel < 0)) l->wheel = 0;
      l->wheel += delta;
      int notches = l->wheel / WHEEL_DELTA;
      // The rest keeps its sign: a delta of -150 is one notch down and leaves -30. Three turns of
      // 40 add up to one notch and leave 0.
      l->wheel -= notches * WHEEL_DELTA;
      if (!notches) return 0;
      // A positive delta (wheel turned away from the user) moves towards the first row. With 2
      // rows visible a notch is 2 rows, with 6 it is 3.
      int t = l->top - notches * std::max(1, std::min(3, vis));
      t = std::clamp(t, 0, std::max(0, n - vis));
      if (t != l->top) {
        l->top = t;
        updateScroll(h, l);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    // Only LB_ADDSTRING obeys LBS_SORT; LB_INSERTSTRING takes the given index, and -1 appends.
    case LB_ADDSTRING: return addSorted(h, l, lp);
    case LB_INSERTSTRING: return insertAt(h, l, (int)wp, lp);
    case LB_DELETESTRING: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      // Before the erase, since the message needs the row's data.
      deleteNotify(h, l, i);
      l->items.erase(l->items.begin() + i);
      // Deleting the selected row leaves none selected and sends no LBN_SELCHANGE; deleting an
      // earlier one moves the index down with its row.
      if (l->cur == i) l->cur = -1;
      else if (l->cur > i) l->cur--;
      // Keeps the caret on an existing row, or at 0 once the list is empty.
      if (l->caret >= (int)l->items.size()) l->caret = std::max(0, (int)l->items.size() - 1);
      clampTop(h, l);
      updateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)l->items.size();
    }
    case LB_RESETCONTENT:
      for (int i = n - 1; i >= 0; i--) deleteNotify(h, l, i);
      l->items.clear();
      l->cur = -1;
      l->caret = l->anchor = l->top = 0;
      updateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT: return n;
    // With multiple selection the answer is the caret row, whether selected or not. In an empty
    // list both forms give LB_ERR.
    case LB_GETCURSEL: return multiSel(st) ? (n ? l->caret : LB_ERR) : l->cur;
    case LB_SETCURSEL: {
      if (multiSel(st)) return LB_ERR;
      int i = (int)wp;
      // An index out of range also clears the selection. Passing -1 is the normal way to clear it,
      // and returns LB_ERR as well.
      if (i < -1 || i >= n) {
        setCur(h, l, -1);
        return LB_ERR;
      }
      setCur(h, l, i);
      return i < 0 ? LB_ERR : i;
    }
    case LB_GETSEL: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      return multiSel(st) ? l->items[i].sel : i == l->cur;
    }
    case LB_SETSEL: {
      if (!multiSel(st)) return LB_ERR;
      // Here wParam is the new state and lParam the row; -1 means all rows and leaves the caret
      // alone.
      int i = (int)lp;
      if (i == -1) {
        for (auto &it : l->items) it.sel = wp != 0;
      } else {
        if (i < 0 || i >= n) return LB_ERR;
        l->items[i].sel = wp != 0;
        l->caret = i;
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multiSel(st)) return LB_ERR;
      // LB_SELITEMRANGE packs both ends into lParam and the state into wParam. The EX form has one
      // end in each and tells the state by their order: 2, 5 selects rows 2 to 5, while 5, 2
      // deselects them.
      int a = msg == LB_SELITEMRANGE ? LOWORD(lp) : (int)wp;
      int b = msg == LB_SELITEMRANGE ? HIWORD(lp) : (int)lp;
      bool on = msg == LB_SELITEMRANGE ? wp != 0 : a <= b;
      // Only now, after the order of the ends has decided the state.
      if (a > b) std::swap(a, b);
      for (int i = std::max(0, a); i <= b && i < n; i++) l->items[i].sel = on;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETSELCOUNT: {
      if (!multiSel(st)) return LB_ERR;
      int c = 0;
      for (auto &it : l->items) c += it.sel;
      return c;
    }
    case LB_GETSELITEMS: {
      if (!multiSel(st)) return LB_ERR;
      int *out = (int *)lp;
      int c = 0;
      // Stops at the capacity given in wParam, so the result is the number written, in ascending
      // row order.
      for (int i = 0; i < n && c < (int)wp; i++)
        if (l->items[i].sel) {
          if (out) out[c] = i;
          c++;
        }
      return c;
    }
    case LB_GETTEXT: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      if (!hasStrings(st)) {
        // Without strings the caller's buffer receives the pointer-sized value itself, with no
        // terminator.
        if (lp) memcpy((void *)lp, &l->items[i].data, sizeof(ULONG_PTR));
        return sizeof(ULONG_PTR);
      }
      // Copies the terminator too, so the buffer needs one byte more than LB_GETTEXTLEN reports.
      if (lp) memcpy((char *)lp, l->items[i].text.c_str(), l->items[i].text.size() + 1);
      return (LRESULT)l->items[i].text.size();
    }
    case LB_GETTEXTLEN: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      return hasStrings(st) ? (LRESULT)l->items[i].text.size() : (LRESULT)sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      return (LRESULT)l->items[i].data;
    }
    case LB_SETITEMDATA: {
      int i = (int)wp;
      if (i < 0 || i >= n) return LB_ERR;
      l->items[i].data = (ULONG_PTR)lp;
      return 0;
    }
    case LB_FINDSTRING: return findString(h, l, (int)wp, (const char *)lp, false);
    case LB_FINDSTRINGEXACT: return findString(h, l, (int)wp, (const char *)lp, true);
    case LB_SELECTSTRING: {
      int i = findString(h, l, (int)wp, (const char *)lp, false);
      if (i < 0) return LB_ERR;
      // With multiple selection the row found joins the selection; the others keep theirs.
      if (multiSel(st)) {
        l->items[i].sel = true;
        l->caret = i;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        setCur(h, l, i);
      }
      return i;
    }
    case LB_GETTOPINDEX: return l->top;
    case LB_SETTOPINDEX: {
      int i = (int)wp;
      // An empty list accepts any index that isn't negative, and clampTop brings top back to 0.
      if (i < 0 || (i >= n && n)) return LB_ERR;
      l->top = i;  // as far as the last full page
      clampTop(h, l);
      updateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case LB_GETITEMHEIGHT: return l->itemHeight;
    case LB_SETITEMHEIGHT:
      // The same 1 to 255 that measure accepts. The row index in wParam is not used, as all rows
      // share one height.
      if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return LB_ERR;
      l->itemHeight = LOWORD(lp);
      updateScroll(h, l);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT: {
      int i = (int)wp;
      RECT *r = (RECT *)lp;
      // Row 0 of an empty list still has a rectangle. For rows scrolled out of view the rectangle
      // lies outside the client area, above it with negative values.
      if (i < 0 || i >= std::max(n, 1) || !r) return LB_ERR;
      RECT rc;
      GetClientRect(h, &rc);
      *r = {0, (i - l->top) * l->itemHeight, rc.right, (i - l->top + 1) * l->itemHeight};
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      int y = GET_Y_LPARAM(lp);
      // Unlike itemAt this names the nearest row and reports a miss in the high word: with 3 rows
      // of 16 pixels and top 0, y = 100 gives 6, cut to row 2 with the flag 1.
      int i = l->top + std::max(0, y) / std::max(1, l->itemHeight);
      RECT rc;
      GetClientRect(h, &rc);
      bool outside = y < 0 || y >= rc.bottom || i >= n;
      if (i >= n) i = std::max(0, n - 1);
      return MAKELONG(i, outside ? 1 : 0);
    }
    case LB_SETCARETINDEX:
      if ((int)wp < 0 || (int)wp >= n) return LB_ERR;
      if (multiSel(st)) l->caret = (int)wp;
      else setCur(h, l, (int)wp);
      // setCur does nothing if the row was already selected, so the scrolling is done here in any
      // case.
      ensureVisible(h, l, (int)wp);
      return 0;
    case LB_GETCARETINDEX: return multiSel(st) ? l->caret : l->cur;
    case LB_SETANCHORINDEX: l->anchor = (int)wp; return 0;
    case LB_GETANCHORINDEX: return l->anchor;
    case 0x7000:  // the combo box opens its list: the first button release outside is the opening click
      l->ignoreFirstUp = wp != 0;
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

LRESULT CALLBACK ListBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return listProc(h, msg, wp, lp, false); }
LRESULT CALLBACK ComboListProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) { return listProc(h, msg, wp, lp, true); }

// ---- combo box --------------------------------------------------------------------------------

namespace {
// State of one combo box, kept like LB. A successful WM_CREATE always leaves a list; edit stays
// null for CBS_DROPDOWNLIST, and much of the code below tells the two kinds apart by that. Items
// and selection live in the list alone and are read by message.
struct Combo {
  HWND edit = nullptr;
  HWND list = nullptr;
  bool dropped = false;
  // Height of field and dropped list together; showDrop takes fieldHeight off it.
  int dropHeight = 100;
  int fieldHeight = 20;
  HFONT font = nullptr;
  bool focus = false;
  // The selection at opening, which a cancel restores.
  int selAtDrop = -1;
  int selNotified = -1;  // while dropped: the selection the parent last heard of
};

// The two low style bits hold the type: 1 simple, 2 drop-down, 3 drop-down list.
UINT comboType(HWND h) { return (UINT)GetWindowLongA(h, GWL_STYLE) & 3; }

// Brings the field into line with the list's selection: the edit gets the row's text, or none
// without a selection, and the box repaints for the kinds that draw the field themselves. The
// parent is not told; callers do that afterwards.
void syncEdit(HWND h, Combo *c) {
  int i = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
  if (c->edit) {
    std::string s;
    if (i >= 0) {
      int len = (int)SendMessageA(c->list, LB_GETTEXTLEN, i, 0);
      if (len >= 0) {
        // One byte more for the terminator LB_GETTEXT writes; the resize below takes it off again.
        s.resize(len + 1);
        SendMessageA(c->list, LB_GETTEXT, i, (LPARAM)s.data());
        s.resize(strlen(s.c_str()));
      }
    }
    // the edit's own notifications are not passed on for this
    SetWindowLongPtrA(c->edit, GWLP_USERDATA, 1);
    SetWindowTextA(c->edit, s.c_str());
    SendMessageA(c->edit, EM_SETSEL, 0, -1);
    // The edit sends its notifications before SetWindowTextA returns, so the mark can come off
    // here and the user's typing is reported again.
    SetWindowLongPtrA(c->edit, GWLP_USERDATA, 0);
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Opens or closes the list; a simple combo box, or one already in the wanted state, is left alone.
// On closing, ok accepts the present selection and false restores the earlier one. byMouse makes
// the list ignore the release of the opening click.
void showDrop(HWND h, Combo *c, bool show, bool ok, bool byMouse = false) {
  if (comboType(h) == CBS_SIMPLE || show == c->dropped) return;
  if (show) {
    // Told first, so that rows the parent adds in reply are counted in the height below.
    notifyParent(h, CBN_DROPDOWN);
    RECT wr;
    GetWindowRect(h, &wr);
    int cnt = (int)SendMessageA(c->list, LB_GETCOUNT, 0, 0);
    int ih = (int)SendMessageA(c->list, LB_GETITEMHEIGHT, 0, 0);
    // As high as its rows plus 2 for the border, within the room allowed but never less than one
    // row. With dropHeight 100, fieldHeight 20 and rows of 16, 3 rows give 50, 10 rows give 80.
    int hgt = std::max(ih + 2, std::min(c->dropHeight - c->fieldHeight, std::max(1, cnt) * ih + 2));
    SetWindowPos(c->list, HWND_TOP, wr.left, wr.bottom, wr.right - wr.left, hgt, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    c->dropped = true;
    // Both start equal and part when keys move the selection: selNotified follows, selAtDrop
    // stays.
    c->selAtDrop = c->selNotified = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
    SendMessageA(c->list, 0x7000, byMouse ? 1 : 0, 0);
    // With the capture the list also gets presses outside itself, which is how it knows when to
    // close.
    SetCapture(c->list);
    InvalidateRect(h, nullptr, TRUE);
    return;
  }
  // the end of the selection is told while the list is still down, then the list closes
  notifyParent(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // The parent may destroy the combo box while handling the notification, which frees c, so c is
  // not touched before this check. The same holds after CBN_CLOSEUP.
  if (!IsWindow(h)) return;
  // Cleared before the capture and the window change, so messages handled during those calls
  // already see a closed list.
  c->dropped = false;
  if (GetCapture() == c->list) ReleaseCapture();
  ShowWindow(c->list, SW_HIDE);
  int now = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
  if (!ok && now != c->selAtDrop) {
    SendMessageA(c->list, LB_SETCURSEL, c->selAtDrop, 0);
    now = c->selAtDrop;
  }
  notifyParent(h, CBN_CLOSEUP);
  if (!IsWindow(h)) return;
  // a choice with the mouse, or a cancel taking back what the keys chose, changes the selection
  // the parent knows
  if (now != c->selNotified) {
    // Opened at row 2 and moved by keys to 4, each step told, Escape goes back to 2 and the parent
    // hears of it here. If only the pointer moved to 4, a cancel restores 2, which the parent
    // already knows, and this is skipped.
    syncEdit(h, c);
    notifyParent(h, CBN_SELCHANGE);
  }
  InvalidateRect(h, nullptr, TRUE);
}

// Places the edit, leaving room for the drop button, and the list of a simple combo box under it.
// A drop-down list is placed by showDrop each time it opens.
void layout(HWND h, Combo *c) {
  RECT rc;
  GetClientRect(h, &rc);
  int bw = comboType(h) == CBS_SIMPLE ? 0 : GetSystemMetrics(SM_CXVSCROLL);
  if (c->edit) SetWindowPos(c->edit, nullptr, 0, 0, rc.right - bw, c->fieldHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  if (comboType(h) == CBS_SIMPLE && c->list)
    SetWindowPos(c->list, nullptr, 0, c->fieldHeight, rc.right, std::max(0, (int)rc.bottom - c->fieldHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void paintCombo(HWND h, Combo *c, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  UINT t = comboType(h);
  if (t == CBS_SIMPLE) {
    fillSolid(dc, rc, sysColor(COLOR_BTNFACE));
    return;
  }
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  RECT field{0, 0, rc.right - bw, c->fieldHeight};
  RECT btn{rc.right - bw, 0, rc.right, c->fieldHeight};
  fillSolid(dc, btn, sysColor(COLOR_BTNFACE));
  if (c->dropped) frameSolid(dc, btn, sysColor(COLOR_BTNSHADOW));
  else draw3d(dc, btn, false);
  int cx = (btn.left + btn.right) / 2, cy = (btn.top + btn.bottom) / 2;
  // The arrow is four lines, each one pixel high and 7, 5, 3 and 1 pixels wide.
  for (int i = 0; i < 4; i++) {
    RECT p{cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i};
    fillSolid(dc, p, RGB(0, 0, 0));
  }
  // In the other drop-down type the edit window covers the field and paints it.
  if (t != CBS_DROPDOWNLIST) return;
  HWND p = GetParent(h);
  HBRUSH b = p ? (HBRUSH)SendMessageA(p, WM_CTLCOLOREDIT, (WPARAM)dc, (LPARAM)h) : nullptr;
  if (!b) b = (HBRUSH)DefWindowProcA(h, WM_CTLCOLOREDIT, (WPARAM)dc, (LPARAM)h);
  FillRect(dc, &field, resolveBrush(b));
  if (c->font) SelectObject(dc, c->font);
  int i = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
  RECT inner = field;
  InflateRect(&inner, -2, -2);
  LONG st = GetWindowLongA(h, GWL_STYLE);
  if (st & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    // ODS_COMBOBOXEDIT tells the owner that it is drawing the field, not a list row. With no
    // selection the item id is -1 and the data 0, so the owner must expect both.
    DRAWITEMSTRUCT di{ODT_COMBOBOX, (UINT)GetDlgCtrlID(h), (UINT)i, ODA_DRAWENTIRE, ODS_COMBOBOXEDIT, h, dc, inner,
                      i >= 0 ? (ULONG_PTR)SendMessageA(c->list, LB_GETITEMDATA, i, 0) : 0};
    // While the list is down the highlight belongs to the row in the list, not to the field.
    if (c->focus && !c->dropped) di.itemState |= ODS_SELECTED | ODS_FOCUS;
    if (!IsWindowEnabled(h)) di.itemState |= ODS_DISABLED;
    SendMessageA(p, WM_DRAWITEM, di.CtlID, (LPARAM)&di);
    return;
  }
  std::string s;
  if (i >= 0) {
    int len = (int)SendMessageA(c->list, LB_GETTEXTLEN, i, 0);
    s.resize(std::max(0, len) + 1);
    SendMessageA(c->list, LB_GETTEXT, i, (LPARAM)s.data());
    s.resize(strlen(s.c_str()));
  }
  bool hi = c->focus && !c->dropped;
  if (hi) fillSolid(dc, inner, sysColor(COLOR_HIGHLIGHT));
  RECT tr = inner;
  tr.left += 1;
  drawText(dc, s, tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
           !IsWindowEnabled(h) ? sysColor(COLOR_GRAYTEXT) : hi ? sysColor(COLOR_HIGHLIGHTTEXT) : GetTextColor(dc));
  if (hi) DrawFocusRect(dc, &inner);
}

// CB_ messages that are the list box's LB_ messages
UINT toLb(UINT msg) {
  // Messages listed here keep their parameters and result. CB_SETCURSEL and CB_SELECTSTRING are
  // left out because the field has to follow them; ComboProc handles them itself. A result of 0
  // means the message is not a plain forward.
  switch (msg) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
  }
  return 0;
}
}  // namespace

// Handles creation and destruction first, then the messages passed straight to the list, then the
// box's own. From the check on c->list onwards the list exists, but the edit may not.
LRESULT CALLBACK ComboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Combo *c = ctlData<Combo>(h);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(h, 0, (LONG_PTR) new Combo);
      return DefWindowProcA(h, msg, wp, lp);
    case WM_NCCALCSIZE: {
      // the scroll bars in the box's style are its list's: the field keeps their room (and the
      // frame painter draws them outside the box, where nothing shows)
      LRESULT r = DefWindowProcA(h, msg, wp, lp);
      LONG st = GetWindowLongA(h, GWL_STYLE);
      // lParam points to a RECT in both forms of the message, as NCCALCSIZE_PARAMS starts with
      // one. Widening it gives back the room the default procedure took for the bars.
      if (RECT *rc = (RECT *)lp) {
        if (st & WS_VSCROLL) rc->right += GetSystemMetrics(SM_CXVSCROLL);
        if (st & WS_HSCROLL) rc->bottom += GetSystemMetrics(SM_CYHSCROLL);
      }
      return r;
    }
    case WM_CREATE: {
      auto *cs = (CREATESTRUCTA *)lp;
      LONG st = cs->style;
      UINT t = st & 3;
      c->fieldHeight = lineHeight() + 8;
      // The height asked for at creation covers the dropped list; the window itself is cut down to
      // the field further on.
      c->dropHeight = cs->cy;
      DWORD lbs = WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
      if (st & CBS_SORT) lbs |= LBS_SORT;
      if (st & CBS_OWNERDRAWFIXED) lbs |= LBS_OWNERDRAWFIXED;
      if (st & CBS_OWNERDRAWVARIABLE) lbs |= LBS_OWNERDRAWVARIABLE;
      if (st & CBS_HASSTRINGS) lbs |= LBS_HASSTRINGS;
      if (t == CBS_SIMPLE) {
        // The last argument hands this window to ComboListProc, which sends its notifications
        // there.
        c->list = CreateWindowExA(WS_EX_CLIENTEDGE, "ComboLBox", "", lbs | WS_CHILD | WS_VISIBLE, 0, c->fieldHeight,
                                  cs->cx, std::max(0, cs->cy - c->fieldHeight), h, (HMENU)1000, cs->hInstance, h);
      } else {
        // Hidden and with a provisional height; showDrop sets place and size.
        c->list = CreateWindowExA(WS_EX_TOOLWINDOW, "ComboLBox", "", lbs | WS_POPUP | WS_BORDER, 0, 0, cs->cx, 10, h,
                                  nullptr, cs->hInstance, h);
        // the drop-down list belongs to the combo box, not to the window around it: it lives
        // until the combo box goes (below), so a dialog still reads the combo box's choice
        // while it is destroyed
        if (c->list) SetWindowLongPtrA(c->list, GWLP_HWNDPARENT, 0);
      }
      // Returning -1 from WM_CREATE makes the creation of the combo box fail.
      if (!c->list) return -1;
      if (t != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        c->edit = CreateWindowExA(0, "Edit", "", es, 0, 0, cs->cx, c->fieldHeight, h, (HMENU)1001, cs->hInstance,
                                  nullptr);
        if (!c->edit) return -1;
      }
      // The height equals fieldHeight, so WM_WINDOWPOSCHANGING lets it pass and dropHeight keeps
      // the value from above.
      if (t != CBS_SIMPLE)
        SetWindowPos(h, nullptr, 0, 0, cs->cx, c->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      layout(h, c);
      return 0;
    }
    case WM_NCDESTROY:
      delete c;
      SetWindowLongPtrA(h, 0, 0);
      return DefWindowProcA(h, msg, wp, lp);
    case WM_DESTROY:
      // The popup is no child window, so it must be destroyed by hand; the list of a simple combo
      // box goes with its parent.
      if (c && c->list && !(GetWindowLongA(c->list, GWL_STYLE) & WS_CHILD)) DestroyWindow(c->list);
      return 0;
  }
  // Messages that arrive during creation, before the list exists, get the default handling.
  if (!c || !c->list) return DefWindowProcA(h, msg, wp, lp);
  UINT t = comboType(h);
  if (UINT lbm = toLb(msg)) {
    LRESULT r = SendMessageA(c->list, lbm, wp, lp);
    // The field of a drop-down list is drawn from the list's selection, which these two may have
    // removed.
    if (msg == CB_DELETESTRING || msg == CB_RESETCONTENT) InvalidateRect(h, nullptr, TRUE);
    if (msg == CB_RESETCONTENT && c->edit) {
      SetWindowLongPtrA(c->edit, GWLP_USERDATA, 1);
      SetWindowTextA(c->edit, "");
      SetWindowLongPtrA(c->edit, GWLP_USERDATA, 0);
    }
    return r;
  }
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT r = DLGC_WANTCHARS | DLGC_WANTARROWS;
      MSG *m = (MSG *)lp;
      // In a dialog Enter and Escape would otherwise go to its default and cancel buttons; while
      // the list is down they must come here to close it.
      if (c->dropped && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        r |= DLGC_WANTALLKEYS;
      return r;
    }
    case WM_WINDOWPOSCHANGING: {
      // a drop-down combo box stays as high as its field: a new height is its dropped list's
      auto *pos = (WINDOWPOS *)lp;
      // With a field of 24, a request for 200 sets dropHeight to 200 and leaves the window at 24.
      if (t != CBS_SIMPLE && pos && !(pos->flags & SWP_NOSIZE) && pos->cy != c->fieldHeight) {
        c->dropHeight = pos->cy;
        pos->cy = c->fieldHeight;
      }
      return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_SIZE: layout(h, c); return 0;
    case WM_SETFONT:
      c->font = (HFONT)wp;
      if (c->edit) SendMessageA(c->edit, WM_SETFONT, wp, lp);
      SendMessageA(c->list, WM_SETFONT, wp, lp);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)c->font;
    case WM_ENABLE:
      if (c->edit) EnableWindow(c->edit, wp != 0);
      EnableWindow(c->list, wp != 0);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paintCombo(h, c, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFOCUS:
      // The edit's own EN_SETFOCUS then sets the focus flag and tells the parent, so CBN_SETFOCUS
      // is sent once.
      if (c->edit) {
        SetFocus(c->edit);
        return 0;
      }
      c->focus = true;
      InvalidateRect(h, nullptr, TRUE);
      notifyParent(h, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Focus passing from the box to its own edit is not a loss.
      if (c->edit && (HWND)wp == c->edit) return 0;
      if (c->dropped) showDrop(h, c, false, false);
      c->focus = false;
      InvalidateRect(h, nullptr, TRUE);
      // With an edit, the parent hears of the loss through EN_KILLFOCUS instead.
      if (!c->edit) notifyParent(h, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!c->edit) SetFocus(h);
      else SetFocus(c->edit);
      if (t == CBS_SIMPLE) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      bool onButton = pt.x >= rc.right - GetSystemMetrics(SM_CXVSCROLL);
      // A drop-down list opens from anywhere on the field, a box with an edit only from its
      // button. Closing by a click is a cancel.
      if (t == CBS_DROPDOWNLIST || onButton) showDrop(h, c, !c->dropped, false, true);
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Alt+Down and Alt+Up come as system keys (Alt is down): they open and close the list
      if ((wp == VK_DOWN || wp == VK_UP) && t != CBS_SIMPLE) {
        showDrop(h, c, !c->dropped, true);
        return 0;
      }
      return DefWindowProcA(h, msg, wp, lp);
    case WM_KEYDOWN: {
      if (wp == VK_F4 || ((wp == VK_DOWN || wp == VK_UP) && (GetKeyState(VK_MENU) & 0x8000))) {
        // Closing with these keys accepts the selection, as Enter does.
        showDrop(h, c, !c->dropped, true);
        return 0;
      }
      if (c->dropped && wp == VK_RETURN) {
        showDrop(h, c, false, true);
        return 0;
      }
      if (c->dropped && wp == VK_ESCAPE) {
        showDrop(h, c, false, false);
        return 0;
      }
      if (wp == VK_UP || wp == VK_DOWN || wp == VK_PRIOR || wp == VK_NEXT || wp == VK_HOME || wp == VK_END) {
        // Home and End are left to the caret of the edit.
        if (c->edit && (wp == VK_HOME || wp == VK_END)) return 0;
        int before = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
        int n = (int)SendMessageA(c->list, LB_GETCOUNT, 0, 0);
        if (!n) return 0;
        // With no selection the first key picks row 0, except End, which picks the last. Page Up
        // and Page Down move a fixed 8 rows.
        int to = before < 0 ? 0 : before;
        if (before >= 0) {
          if (wp == VK_UP) to--;
          if (wp == VK_DOWN) to++;
          if (wp == VK_PRIOR) to -= 8;
          if (wp == VK_NEXT) to += 8;
        }
        if (wp == VK_HOME) to = 0;
        if (wp == VK_END) to = n - 1;
        to = std::clamp(to, 0, n - 1);
        if (to != before) {
          // in the open list as in the closed box, each key's move is told at once
          SendMessageA(c->list, LB_SETCURSEL, to, 0);
          syncEdit(h, c);
          // Recorded before the parent is told: it can then read the new state, and nothing in c
          // is used after a handler that may destroy the box.
          if (c->dropped) c->selNotified = to;
          notifyParent(h, CBN_SELCHANGE);
        }
      }
      return 0;
    }
    case WM_CHAR:
      // Only the drop-down list searches by letter. The search starts behind the present row, so a
      // repeated letter steps through its matches.
      if (t == CBS_DROPDOWNLIST && wp >= 32) {
        int before = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
        char s[2] = {(char)wp, 0};
        int i = (int)SendMessageA(c->list, LB_FINDSTRING, before, (LPARAM)s);
        if (i >= 0 && i != before) {
          SendMessageA(c->list, LB_SETCURSEL, i, 0);
          syncEdit(h, c);
          if (c->dropped) c->selNotified = i;
          notifyParent(h, CBN_SELCHANGE);
        }
      }
      return 0;
    case WM_COMMAND: {
      HWND from = (HWND)lp;
      UINT code = HIWORD(wp);
      if (from == c->edit && c->edit) {
        // Set while syncEdit or CB_RESETCONTENT changes the text, so that the parent sees only the
        // user's edits.
        if (GetWindowLongPtrA(c->edit, GWLP_USERDATA)) return 0;
        if (code == EN_CHANGE) notifyParent(h, CBN_EDITCHANGE);
        else if (code == EN_UPDATE) notifyParent(h, CBN_EDITUPDATE);
        else if (code == EN_SETFOCUS) {
          c->focus = true;
          notifyParent(h, CBN_SETFOCUS);
        } else if (code == EN_KILLFOCUS) {
          HWND f = GetFocus();
          // Focus moving to the box or to its list stays within the control, so nothing is closed
          // or reported.
          if (f != h && f != c->list) {
            if (c->dropped) showDrop(h, c, false, false);
            c->focus = false;
            notifyParent(h, CBN_KILLFOCUS);
          }
        }
        return 0;
      }
      if (from == c->list) {
        if (code == LBN_SELCHANGE) {
          syncEdit(h, c);
          // For the drop-down types showDrop tells the parent when the list closes.
          if (t == CBS_SIMPLE) notifyParent(h, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK && t == CBS_SIMPLE) {
          notifyParent(h, CBN_DBLCLK);
        } else if (code == 0x7001) {
          showDrop(h, c, false, true);
        }
        return 0;
      }
      return 0;
    }
    case WM_GETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXT, wp, lp);
      {
        int i = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
        char *out = (char *)lp;
        if (!out || !wp) return 0;
        out[0] = 0;
        if (i < 0) return 0;
        int len = (int)SendMessageA(c->list, LB_GETTEXTLEN, i, 0);
        std::string s(std::max(0, len) + 1, '\0');
        SendMessageA(c->list, LB_GETTEXT, i, (LPARAM)s.data());
        s.resize(strlen(s.c_str()));
        // wParam counts the terminator: a size of 5 turns "Monday" into "Mond" and returns 4.
        size_t n = std::min(s.size(), (size_t)wp - 1);
        memcpy(out, s.data(), n);
        out[n] = 0;
        return (LRESULT)n;
      }
    case WM_GETTEXTLENGTH:
      if (c->edit) return SendMessageA(c->edit, WM_GETTEXTLENGTH, 0, 0);
      {
        int i = (int)SendMessageA(c->list, LB_GETCURSEL, 0, 0);
        return i < 0 ? 0 : SendMessageA(c->list, LB_GETTEXTLEN, i, 0);
      }
    case WM_SETTEXT:
      if (c->edit) return SendMessageA(c->edit, WM_SETTEXT, wp, lp);
      {
        // Without an edit, setting the text selects the row that equals it, ignoring case. With no
        // such row the selection stays and the result is CB_ERR.
        int i = (int)SendMessageA(c->list, LB_FINDSTRINGEXACT, -1, lp);
        if (i < 0) return CB_ERR;
        SendMessageA(c->list, LB_SETCURSEL, i, 0);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
    case CB_SETCURSEL: {
      LRESULT r = SendMessageA(c->list, LB_SETCURSEL, wp, 0);
      // Done even for an error result, because an index out of range clears the list's selection
      // and the field must show that. No CBN_SELCHANGE is sent.
      syncEdit(h, c);
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT r = SendMessageA(c->list, LB_SELECTSTRING, wp, lp);
      // A failed search leaves the selection, so the edit keeps what it holds.
      if (r >= 0) syncEdit(h, c);
      return r;
    }
    case WM_MOUSEWHEEL:
      // the wheel scrolls the dropped list (the field's own edit hands it here too)
      if (c->dropped) return SendMessageA(c->list, msg, wp, lp);
      return DefWindowProcA(h, msg, wp, lp);
    // Closing by message is a cancel; the list uses this for presses outside it.
    case CB_SHOWDROPDOWN: showDrop(h, c, wp != 0, false); return TRUE;
    case CB_GETDROPPEDSTATE: return c->dropped;
    case CB_GETDROPPEDCONTROLRECT:
      if (lp) {
        GetWindowRect(h, (RECT *)lp);
        ((RECT *)lp)->bottom = ((RECT *)lp)->top + c->dropHeight;
      }
      return TRUE;
    case CB_LIMITTEXT: return c->edit ? SendMessageA(c->edit, EM_LIMITTEXT, wp, 0) : TRUE;
    case CB_GETEDITSEL: return c->edit ? SendMessageA(c->edit, EM_GETSEL, wp, lp) : CB_ERR;
    // The casts keep the sign: 0xFFFF becomes -1, which EM_SETSEL takes as the end of the text.
    case CB_SETEDITSEL: return c->edit ? SendMessageA(c->edit, EM_SETSEL, (SHORT)LOWORD(lp), (SHORT)HIWORD(lp)) : CB_ERR;
    case CB_GETITEMHEIGHT:
      // Index -1 asks for the field; any other asks for the common row height of the list.
      return (int)wp == -1 ? c->fieldHeight : SendMessageA(c->list, LB_GETITEMHEIGHT, 0, 0);
    case CB_SETITEMHEIGHT:
      if ((int)wp == -1) {
        if (LOWORD(lp) == 0 || LOWORD(lp) > 255) return CB_ERR;
        // Set before the window is resized: WM_WINDOWPOSCHANGING would otherwise take the new
        // height for that of the dropped list and put the old field height back.
        c->fieldHeight = LOWORD(lp);
        if (t != CBS_SIMPLE) {
          RECT r;
          GetWindowRect(h, &r);
          SetWindowPos(h, nullptr, 0, 0, r.right - r.left, c->fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        layout(h, c);
        return 0;
      }
      return SendMessageA(c->list, LB_SETITEMHEIGHT, 0, lp);
    case CB_SETEXTENDEDUI:
    case CB_GETEXTENDEDUI: return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace lvu
