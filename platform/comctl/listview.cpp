// The list view ("SysListView32"): items with a text, an image, a caller's value and a
// state (selected, focused, ...), laid out as large icons in rows, small icons in rows, a
// list of columns filled top to bottom, or a report of rows with sub-item columns.
//
// Every state change goes through one function that asks the parent (LVN_ITEMCHANGING) and
// reports it (LVN_ITEMCHANGED). The geometry of an item (LVM_GETITEMRECT, LVM_HITTEST)
// does not depend on painting, so a subclass that paints the items itself finds them where
// the control puts them; the background is erased in WM_ERASEBKGND, the items are painted
// in WM_PAINT.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

// The image lists live beside the list view in this library; the references are weak so
// that the list view also stands alone (it then shows no images).
extern "C" {
// A weak function that was not linked has a null address, so the callers test the name itself
// before calling it.
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC dc, int x, int y, UINT style) __attribute__((weak));
BOOL ImageList_GetIconSize(HIMAGELIST himl, int *cx, int *cy) __attribute__((weak));
}

namespace {

constexpr int kDefaultIconSpacing = 75;
constexpr int kLabelGap = 4;  // between a small image and its label

struct Item {
  std::string text;
  // While this is set, text stays empty and itemText asks the parent each time the label is
  // needed.
  bool textCallback = false;
  int image = 0;
  LPARAM param = 0;
  UINT state = 0;
  int indent = 0;
  // Entry k belongs to column k + 1. The vector grows on demand and may be shorter than the column
  // list; itemText reads a missing entry as empty.
  std::vector<std::string> sub;  // sub-item texts, column 1 onwards
  int width = -1;                // label width in pixels, measured on demand
};

struct Column {
  std::string text;
  int fmt = LVCFMT_LEFT;
  int cx = 60;
};

struct ListView {
  std::vector<Item> items;
  std::vector<Column> columns;
  // Indexed by the LVSIL_ value itself. The handles are borrowed: the list view replaces them but
  // does not destroy them.
  HANDLE images[3]{};  // LVSIL_NORMAL, LVSIL_SMALL, LVSIL_STATE
  HFONT font = nullptr;
  // CLR_DEFAULT is kept as it is and turned into a system colour at the time of use, so a change
  // of the system colours is picked up at the next paint.
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, textBk = CLR_DEFAULT;
  DWORD exStyle = 0;
  UINT callbackMask = 0;
  int spacingX = 0, spacingY = 0;  // icon spacing; 0 for the default
  int listColumnWidth = 0;         // list mode; 0 to follow the widest label
  // An item index, so inserting and deleting must shift it and sorting clears it; -1 means there
  // is no anchor.
  int mark = -1;                   // anchor of a range selection
  // Subtracted from item positions to get client coordinates. clampOrigin keeps both within the
  // content and forces the axis that the mode does not scroll to 0.
  int ox = 0, oy = 0;              // scroll origin in pixels
  // Zero means the font has not been measured yet; lineH() and textWidth() measure it on first
  // use.
  int lineH = 0;
  int charW[128]{};  // advance of each ASCII character in the font (0 before measured)
  bool focus = false;
  bool dragMaybe = false;
  int widest = -1;  // widest label, -1 when it must be measured again
  std::string typed;  // characters typed in a row, to find an item by its start
  DWORD typedAt = 0;
};

// Null before WM_NCCREATE has stored the pointer and again once WM_NCDESTROY has cleared it.
ListView *data(HWND h) { return reinterpret_cast<ListView *>(GetWindowLongPtrA(h, 0)); }
DWORD styleOf(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
// The mode is a two-bit number, not a set of flags (LVS_ICON is 0), so compare it with == and do
// not test it with &.
int modeOf(HWND h) { return (int)(styleOf(h) & LVS_TYPEMASK); }

COLORREF resolved(COLORREF c, int sys) { return c == CLR_DEFAULT ? GetSysColor(sys) : c; }

HFONT fontOf(ListView *lv) { return lv->font ? lv->font : (HFONT)GetStockObject(DEFAULT_GUI_FONT); }

// Fills the line height and the ASCII advances from the current font, then drops the cached label
// widths, since these were measured with the font used before.
void measureFont(HWND h, ListView *lv) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(lv));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // At least 1, because 0 stands for "not measured" and would make the lazy callers measure again
  // each time.
  lv->lineH = std::max<int>(1, tm.tmHeight);
  GetCharWidth32A(dc, 0, 127, lv->charW);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  lv->widest = -1;
  for (auto &it : lv->items) it.width = -1;
}

// ---- image lists ----

SIZE imageSize(ListView *lv, int which, int dflt) {
  // The default square is the answer when there is no list, when the image library is not linked,
  // or when the size query fails.
  SIZE s{dflt, dflt};
  int cx = 0, cy = 0;
  if (lv->images[which] && ImageList_GetIconSize &&
      ImageList_GetIconSize((HIMAGELIST)lv->images[which], &cx, &cy))
    s = SIZE{cx, cy};
  return s;
}

void drawImage(ListView *lv, int which, int image, HDC dc, int x, int y, bool selected) {
  // Negative image numbers such as I_IMAGENONE draw nothing.
  if (lv->images[which] && image >= 0 && ImageList_Draw)
    ImageList_Draw((HIMAGELIST)lv->images[which], image, dc, x, y, selected ? ILD_SELECTED : ILD_NORMAL);
}

// ---- notifications ----

LRESULT notify(HWND h, UINT code, NMHDR *hdr) {
  // Callers pass the header that begins a larger structure, so the parent can cast the pointer
  // back to the full type. SendMessageA returns only after the parent has handled the
  // notification, and the parent may change the list meanwhile; callers must check their indexes
  // again afterwards.
  hdr->hwndFrom = h;
  hdr->idFrom = (UINT_PTR)GetDlgCtrlID(h);
  hdr->code = code;
  HWND p = GetParent(h);
  return p ? SendMessageA(p, WM_NOTIFY, hdr->idFrom, (LPARAM)hdr) : 0;
}

// Returns the parent's answer, which matters for LVN_ITEMCHANGING (non-zero refuses the change)
// and for LVN_DELETEALLITEMS (non-zero skips the notifications per item).
LRESULT notifyItem(HWND h, UINT code, int item, UINT changed, UINT oldState, UINT newState, LPARAM param,
                   POINT pt = POINT{0, 0}) {
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.uChanged = changed;
  nm.uOldState = oldState;
  nm.uNewState = newState;
  nm.lParam = param;
  nm.ptAction = pt;
  return notify(h, code, &nm.hdr);
}

void notifySimple(HWND h, UINT code) {
  NMHDR nm{};
  notify(h, code, &nm);
}

void notifyActivate(HWND h, UINT code, int item, POINT pt) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.ptAction = pt;
  if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= 4;  // LVKF_SHIFT
  if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= 2;  // LVKF_CONTROL
  // With item -1, a click on empty space, the parameter and the states stay zero.
  if (item >= 0) {
    ListView *lv = data(h);
    nm.lParam = lv->items[item].param;
    nm.uNewState = nm.uOldState = lv->items[item].state;
  }
  notify(h, code, &nm.hdr);
}

// The text shown for an item or sub-item (asks the parent for a callback text).
std::string itemText(HWND h, ListView *lv, int i, int sub) {
  const Item &it = lv->items[i];
  if (sub == 0 && !it.textCallback) return it.text;
  // Sub-item texts are stored here and not asked from the parent. Column 2 reads sub[1]; a column
  // past the end of the vector is empty.
  if (sub > 0) return sub - 1 < (int)it.sub.size() ? it.sub[sub - 1] : std::string();
  // Starting with an empty string means that a parent which does not answer yields an empty label.
  char buf[260] = "";
  NMLVDISPINFOA di{};
  di.item.mask = LVIF_TEXT;
  di.item.iItem = i;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.lParam = it.param;
  // The handler may insert or delete items, which can move the vector's storage, so the reference
  // taken above must not be used after this call.
  notify(h, LVN_GETDISPINFOA, &di.hdr);
  // The parent may fill buf or point pszText at a string of its own. Both are copied into the
  // result at once, and strnlen bounds the read of buf should the terminator be lacking.
  if (!di.item.pszText || di.item.pszText == LPSTR_TEXTCALLBACKA) return std::string();
  if (di.item.pszText == buf) return std::string(buf, strnlen(buf, sizeof buf));
  return std::string(di.item.pszText);
}

int itemImage(HWND h, ListView *lv, int i) {
  const Item &it = lv->items[i];
  if (it.image != I_IMAGECALLBACK) return it.image;
  // The structure starts zeroed, so a parent that does not answer gives image 0.
  NMLVDISPINFOA di{};
  di.item.mask = LVIF_IMAGE;
  di.item.iItem = i;
  di.item.lParam = it.param;
  notify(h, LVN_GETDISPINFOA, &di.hdr);
  return di.item.iImage;
}

// Adds up the advances from measureFont while the text is plain ASCII, which needs no device
// context. One byte of 128 or above discards that sum and has GDI measure the whole string.
int textWidth(HWND h, ListView *lv, const std::string &s) {
  if (!lv->lineH) measureFont(h, lv);
  int w = 0;
  bool ascii = true;
  for (unsigned char c : s) {
    // charW has 128 entries, so a higher byte must leave the loop before it is used as an index.
    if (c >= 128) {
      ascii = false;
      break;
    }
    w += lv->charW[c];
  }
  if (ascii) return w;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, fontOf(lv));
  SIZE sz{};
  GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return sz.cx;
}

int labelWidth(HWND h, ListView *lv, int i) {
  Item &it = lv->items[i];
  // A callback label is measured anew each time, because the parent may answer with another text.
  if (it.textCallback) return textWidth(h, lv, itemText(h, lv, i, 0));
  if (it.width < 0) it.width = textWidth(h, lv, it.text);
  return it.width;
}

int widestLabel(HWND h, ListView *lv) {
  if (lv->widest < 0) {
    int w = 0;
    // The size is read again on each step, since measuring a callback label notifies the parent,
    // which may change the list.
    for (int i = 0; i < (int)lv->items.size(); i++) w = std::max(w, labelWidth(h, lv, i));
    lv->widest = w;
  }
  return lv->widest;
}

// ---- geometry ----

struct Layout {
  // A Layout is computed afresh by layoutOf and not kept in ListView, so it follows changes of
  // style, font and client size. It goes stale as soon as one of these changes.
  int mode;
  RECT client;
  SIZE img;     // image size of the mode
  int cellW, cellH;
  int perLine;  // items in a row (icon modes) or a column (list)
  int header;   // report header height
};

int lineH(HWND h, ListView *lv) {
  if (!lv->lineH) measureFont(h, lv);
  return lv->lineH;
}

// Works out the cell grid that the other geometry functions share. In icon mode with no image
// list, a 400 pixel client and a 13 pixel line, cells are max(75, 40) = 75 wide and 32 + 10 + 26 =
// 68 high, which gives 400 / 75 = 5 items per row.
Layout layoutOf(HWND h, ListView *lv) {
  Layout L{};
  L.mode = modeOf(h);
  GetClientRect(h, &L.client);
  // An empty client area counts as one pixel, and the max(1, ...) below keep perLine at 1 or more,
  // because other functions divide by it.
  int cw = std::max<int>(1, L.client.right), ch = std::max<int>(1, L.client.bottom);
  int lh = lineH(h, lv);
  if (L.mode == LVS_ICON) {
    L.img = imageSize(lv, LVSIL_NORMAL, 32);
    L.cellW = lv->spacingX ? lv->spacingX : std::max<int>(kDefaultIconSpacing, L.img.cx + 8);
    L.cellH = lv->spacingY ? lv->spacingY : L.img.cy + 10 + 2 * lh;
    L.perLine = std::max(1, cw / L.cellW);
  } else {
    L.img = imageSize(lv, LVSIL_SMALL, 16);
    // Without a small image list the label moves to the left edge, but the default height of 16
    // still counts, so a 13 pixel font gives rows of max(16, 13) + 2 = 18 pixels.
    if (!lv->images[LVSIL_SMALL]) L.img.cx = 0;
    L.cellH = std::max<int>(L.img.cy, lh) + 2;
    if (L.mode == LVS_REPORT) {
      L.header = (styleOf(h) & LVS_NOCOLUMNHEADER) ? 0 : lh + 6;
      L.cellW = 0;
      for (auto &c : lv->columns) L.cellW += c.cx;
      // With no columns a row spans the client width, so that items can still be seen and hit.
      if (lv->columns.empty()) L.cellW = cw;
      L.perLine = 1;
    } else {
      // A width set by the caller wins. Otherwise the widest label decides: a 16 pixel image and
      // an 80 pixel label give 16 + 4 + 80 + 12 = 112.
      int w = lv->listColumnWidth ? lv->listColumnWidth : L.img.cx + kLabelGap + widestLabel(h, lv) + 12;
      L.cellW = std::max(16, w);
      // List mode fills downwards, so perLine counts rows in a column and comes from the height;
      // small icons fill across, so it comes from the width.
      if (L.mode == LVS_LIST)
        L.perLine = std::max(1, ch / L.cellH);
      else
        L.perLine = std::max(1, cw / L.cellW);
    }
  }
  return L;
}

// Top-left of an item's cell in client coordinates.
POINT cellOf(const Layout &L, ListView *lv, int i) {
  POINT p{};
  switch (L.mode) {
    // With a 19 pixel header and 18 pixel rows, item 3 starts at 19 + 54 = 73 before scrolling. A
    // scrolled row can end up under the header, which paintItems draws last for that reason.
    case LVS_REPORT: p = POINT{0, L.header + i * L.cellH}; break;
    // With 10 rows per column, item 23 stands in column 2, row 3. The icon modes below swap the
    // two: with 5 per row, item 7 stands in row 1, column 2.
    case LVS_LIST: p = POINT{(i / L.perLine) * L.cellW, (i % L.perLine) * L.cellH}; break;
    default: p = POINT{(i % L.perLine) * L.cellW, (i / L.perLine) * L.cellH}; break;
  }
  p.x -= lv->ox;
  p.y -= lv->oy;
  return p;
}

struct ItemRects {
  RECT bounds, icon, label;
};

// Painting, hit testing and LVM_GETITEMRECT take their rectangles from here, so they agree.
// Outside report mode the label is measured, which can notify the parent when its text is a
// callback.
ItemRects rectsOf(HWND h, ListView *lv, const Layout &L, int i) {
  ItemRects r{};
  POINT c = cellOf(L, lv, i);
  int lh = lineH(h, lv);
  if (L.mode == LVS_ICON) {
    int ix = c.x + (L.cellW - L.img.cx) / 2;
    r.icon = RECT{ix, c.y + 2, ix + L.img.cx, c.y + 2 + L.img.cy};
    // The label is kept inside its cell: in a 75 pixel cell a 100 pixel text gets min(104, 73) =
    // 73 pixels, starting 1 pixel in, and is drawn with an ellipsis.
    int tw = std::min(labelWidth(h, lv, i) + 4, L.cellW - 2);
    int lx = c.x + (L.cellW - tw) / 2;
    r.label = RECT{lx, r.icon.bottom + 2, lx + tw, r.icon.bottom + 4 + lh};
    r.bounds = RECT{std::min(r.icon.left, r.label.left), r.icon.top, std::max(r.icon.right, r.label.right),
                    r.label.bottom};
  } else {
    // Indent counts in image widths, and only in report mode; without a small image list the width
    // is 0 and so is the indent.
    int indent = L.mode == LVS_REPORT ? lv->items[i].indent * L.img.cx : 0;
    int iconW = L.img.cx;
    r.icon = RECT{c.x + indent, c.y, c.x + indent + iconW, c.y + L.cellH};
    int lx = r.icon.right + (iconW ? kLabelGap / 2 : 0);
    int right;
    if (L.mode == LVS_REPORT)
      right = c.x + (lv->columns.empty() ? L.cellW : lv->columns[0].cx);
    else
      right = std::min<int>(c.x + L.cellW - 4, lx + labelWidth(h, lv, i) + 4);
    // A deep indent or a narrow first column can put the label's start past the column's right
    // edge; max makes that an empty rectangle rather than an inverted one.
    r.label = RECT{lx, c.y, std::max(lx, right), c.y + L.cellH};
    // A report row covers the full width of its columns, while in the other modes the bounds end
    // with the label.
    r.bounds = RECT{c.x, c.y, L.mode == LVS_REPORT ? c.x + L.cellW : r.label.right, c.y + L.cellH};
  }
  return r;
}

// Size of everything laid out, in pixels (for the scroll bars).
SIZE contentSize(HWND h, ListView *lv, const Layout &L) {
  // The divisions below round up so that a partly filled line counts in full: 23 items at 10 per
  // column take (23 + 9) / 10 = 3 columns.
  int n = (int)lv->items.size();
  (void)h;
  switch (L.mode) {
    case LVS_REPORT: return SIZE{L.cellW, L.header + n * L.cellH};
    case LVS_LIST: return SIZE{((n + L.perLine - 1) / L.perLine) * L.cellW, L.perLine * L.cellH};
    default: return SIZE{L.perLine * L.cellW, ((n + L.perLine - 1) / L.perLine) * L.cellH};
  }
}

// Call this after changing the origin or anything that alters the content size. List mode scrolls
// sideways only and the other modes vertically only.
void clampOrigin(HWND h, ListView *lv, const Layout &L) {
  SIZE s = contentSize(h, lv, L);
  int cw = L.client.right, ch = L.client.bottom;
  if (L.mode == LVS_LIST) {
    lv->oy = 0;
    lv->ox = std::clamp(lv->ox, 0, std::max(0, (int)s.cx - cw));
  } else {
    lv->ox = 0;
    int maxY = std::max(0, (int)s.cy - ch);
    // The limit is rounded up to a whole row, so that the last row can be shown in full while the
    // top one still starts right below the header. With 18 pixel rows, 50 becomes 54.
    if (L.mode == LVS_REPORT && maxY > 0) maxY = ((maxY + L.cellH - 1) / L.cellH) * L.cellH;
    lv->oy = std::clamp(lv->oy, 0, maxY);
  }
}

void updateScrollBars(HWND h, ListView *lv) {
  if (styleOf(h) & LVS_NOSCROLL) return;
  // Showing or hiding a bar changes the client area and with it the number of items per line, so
  // the layout is computed once more. Two passes are the limit, because a bar that alters its own
  // need could otherwise flip for ever.
  for (int pass = 0; pass < 2; pass++) {
    Layout L = layoutOf(h, lv);
    clampOrigin(h, lv, L);
    SIZE s = contentSize(h, lv, L);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    bool horz = L.mode == LVS_LIST;
    si.nMin = 0;
    // nMax is the last position, not a count. Content of 200 pixels in a 200 pixel page gives 0 to
    // 199 with a page of 200, and Windows then hides the bar.
    si.nMax = std::max(0, (int)(horz ? s.cx : s.cy) - 1);
    si.nPage = (UINT)std::max<LONG>(0, horz ? L.client.right : L.client.bottom);
    si.nPos = horz ? lv->ox : lv->oy;
    RECT before;
    GetClientRect(h, &before);
    SetScrollInfo(h, horz ? SB_HORZ : SB_VERT, &si, TRUE);
    // The zeroed range hides the bar of the other axis, which may be left over from another mode.
    SCROLLINFO none{};
    none.cbSize = sizeof none;
    none.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    SetScrollInfo(h, horz ? SB_VERT : SB_HORZ, &none, TRUE);
    RECT after;
    GetClientRect(h, &after);
    if (after.right == before.right && after.bottom == before.bottom) break;
  }
}

// For changes that can move items or alter the content size; where a single item merely looks
// different, invalidateItem repaints less.
void relayout(HWND h, ListView *lv) {
  updateScrollBars(h, lv);
  InvalidateRect(h, nullptr, TRUE);
}

void invalidateItem(HWND h, ListView *lv, int i) {
  // An index that has gone stale is ignored, so setState can call this without checking what the
  // parent did.
  if (i < 0 || i >= (int)lv->items.size()) return;
  Layout L = layoutOf(h, lv);
  RECT r = rectsOf(h, lv, L, i).bounds;
  // A report row is treated as reaching the right edge of the client, as in paintItems.
  if (L.mode == LVS_REPORT) r.right = std::max(r.right, L.client.right);
  InflateRect(&r, 2, 2);
  InvalidateRect(h, &r, TRUE);
}

// Computes the one item whose cell holds the point, without searching, then checks the point
// against that item's rectangles. Returns -1 with a flag that says where the point lies when no
// item is hit.
int hitTest(HWND h, ListView *lv, POINT p, UINT *flags) {
  Layout L = layoutOf(h, lv);
  *flags = 0;
  int n = (int)lv->items.size();
  // Outside the client area a vertical and a horizontal flag can combine, as for a point above and
  // to the left.
  if (p.y < 0) *flags = LVHT_ABOVE;
  else if (p.y >= L.client.bottom) *flags = LVHT_BELOW;
  if (p.x < 0) *flags |= LVHT_TOLEFT;
  else if (p.x >= L.client.right) *flags |= LVHT_TORIGHT;
  if (*flags) return -1;
  *flags = LVHT_NOWHERE;
  if (n == 0) return -1;
  int cx = p.x + lv->ox, cy = p.y + lv->oy;
  int cand = -1;
  switch (L.mode) {
    case LVS_REPORT:
      // The header does not scroll, so it is compared with the client coordinate; the rows use the
      // scrolled one. With a 19 pixel header and 18 pixel rows, an unscrolled y of 80 gives (80 -
      // 19) / 18 = row 3.
      if (p.y < L.header) return -1;
      cand = (cy - L.header) / L.cellH;
      break;
    case LVS_LIST: {
      int row = cy / L.cellH;
      // The strip below the last whole row belongs to no item: 10 rows of 18 pixels end at 180, so
      // y = 185 in a 190 pixel client is row 10 and hits nothing. Without this test it would count
      // as the top of the next column.
      if (row >= L.perLine) return -1;
      cand = (cx / L.cellW) * L.perLine + row;
      break;
    }
    default: {
      int col = cx / L.cellW;
      if (col >= L.perLine) return -1;
      cand = (cy / L.cellH) * L.perLine + col;
      break;
    }
  }
  if (cand < 0 || cand >= n) return -1;
  ItemRects r = rectsOf(h, lv, L, cand);
  // The gaps in a cell around the icon and label are no hit, except in report mode, where the rest
  // of the row, sub-items included, counts as the label.
  if (PtInRect(&r.icon, p)) *flags = LVHT_ONITEMICON;
  else if (PtInRect(&r.label, p)) *flags = LVHT_ONITEMLABEL;
  else if (L.mode == LVS_REPORT && PtInRect(&r.bounds, p)) *flags = LVHT_ONITEMLABEL;
  else return -1;
  return cand;
}

// Scrolls by the least distance that shows the item and leaves the origin alone when it is already
// visible.
void ensureVisible(HWND h, ListView *lv, int i) {
  if (i < 0 || i >= (int)lv->items.size()) return;
  Layout L = layoutOf(h, lv);
  RECT r = rectsOf(h, lv, L, i).bounds;
  int ox = lv->ox, oy = lv->oy;
  if (L.mode == LVS_LIST) {
    // r.left is negative by just the hidden part, so adding it brings the item to the edge. On the
    // other side, the smaller of the two distances keeps the left edge in view when the item is
    // wider than the window.
    if (r.left < 0) lv->ox += r.left;
    else if (r.right > L.client.right) lv->ox += std::min<int>(r.left, r.right - L.client.right);
  } else {
    // Rows behind the header count as hidden, so the visible area starts at its lower edge.
    int top = L.header;
    if (r.top < top) lv->oy += r.top - top;
    else if (r.bottom > L.client.bottom) lv->oy += std::min<int>(r.top - top, r.bottom - L.client.bottom);
    // Rounding up is needed when scrolling down: an item that sticks out by 10 pixels needs an
    // origin of at least 10, and 18 is the next row boundary, where 0 would leave it cut off.
    if (L.mode == LVS_REPORT) lv->oy = (lv->oy + L.cellH - 1) / L.cellH * L.cellH;  // whole rows
  }
  clampOrigin(h, lv, L);
  if (ox != lv->ox || oy != lv->oy) relayout(h, lv);
}

// The item next to i in a direction (LVNI_ABOVE, BELOW, TOLEFT, TORIGHT), or -1.
int neighbour(HWND h, ListView *lv, int i, UINT dir) {
  Layout L = layoutOf(h, lv);
  int n = (int)lv->items.size();
  int step = 0;
  bool rows = L.mode == LVS_ICON || L.mode == LVS_SMALLICON;
  // step is a distance in indexes. With 5 icons per row, the item below 7 is 12; in list mode it
  // is sideways movement that jumps by perLine. Report mode has no sideways neighbour, so step
  // stays 0.
  if (L.mode == LVS_REPORT) step = dir == LVNI_ABOVE ? -1 : dir == LVNI_BELOW ? 1 : 0;
  else if (rows)
    step = dir == LVNI_ABOVE ? -L.perLine : dir == LVNI_BELOW ? L.perLine : dir == LVNI_TOLEFT ? -1 : 1;
  else
    step = dir == LVNI_ABOVE ? -1 : dir == LVNI_BELOW ? 1 : dir == LVNI_TOLEFT ? -L.perLine : L.perLine;
  if (!step) return -1;
  int j = i + step;
  if (j < 0 || j >= n) return -1;
  // moving sideways does not wrap to the next row (next column in list mode)
  if (rows && (dir == LVNI_TOLEFT || dir == LVNI_TORIGHT) && j / L.perLine != i / L.perLine) return -1;
  // In list mode the bottom item of a column has nothing below it, though the next index exists at
  // the top of the next column.
  if (L.mode == LVS_LIST && (dir == LVNI_ABOVE || dir == LVNI_BELOW) && j / L.perLine != i / L.perLine) return -1;
  return j;
}

// ---- state changes ----

// Sets the bits of `mask` in item i to `state`; asks and tells the parent. Answers whether
// the item changed. Taking the focus takes it from every other item.
bool setState(HWND h, ListView *lv, int i, UINT state, UINT mask) {
  if (i < 0 || i >= (int)lv->items.size()) return false;
  UINT old = lv->items[i].state;
  // Bits outside the mask survive: a selected item (2) given the focus (state 1, mask 1) becomes
  // 3.
  UINT now = (old & ~mask) | (state & mask);
  // An item that is already in the wanted state answers true, and the parent hears nothing.
  if (now == old) return true;
  // A non-zero answer refuses the change, and nothing has been altered yet.
  if (notifyItem(h, LVN_ITEMCHANGING, i, LVIF_STATE, old, now, lv->items[i].param)) return false;
  if (i >= (int)lv->items.size()) return false;  // the parent deleted it meanwhile
  // The previous holder loses the focus first, through this same function, so the parent is asked
  // and told about that item too and may refuse.
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
    for (int j = 0; j < (int)lv->items.size(); j++)
      if (j != i && (lv->items[j].state & LVIS_FOCUSED)) setState(h, lv, j, 0, LVIS_FOCUSED);
  }
  // In a single-selection list the same is done for the selection before the new item gets it.
  if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && (styleOf(h) & LVS_SINGLESEL)) {
    for (int j = 0; j < (int)lv->items.size(); j++)
      if (j != i && (lv->items[j].state & LVIS_SELECTED)) setState(h, lv, j, 0, LVIS_SELECTED);
  }
  if (i >= (int)lv->items.size()) return false;
  // The nested calls notified the parent, which may have changed this item, so the state is read
  // again and only the masked bits are applied to it.
  old = lv->items[i].state;
  now = (old & ~mask) | (state & mask);
  lv->items[i].state = now;
  invalidateItem(h, lv, i);
  // Sent after the new state is stored, so a parent that queries the item here sees the new value.
  notifyItem(h, LVN_ITEMCHANGED, i, LVIF_STATE, old, now, lv->items[i].param);
  return true;
}

void setAllStates(HWND h, ListView *lv, UINT state, UINT mask, int except = -1) {
  // The count is read on each step because the parent may delete items from within the
  // notifications.
  for (int j = 0; j < (int)lv->items.size(); j++)
    if (j != except) setState(h, lv, j, state, mask);
}

// The focus is found by its state bit and not kept as an index, so inserting, deleting and sorting
// need no bookkeeping for it. The price is a scan of the list.
int focused(ListView *lv) {
  for (int j = 0; j < (int)lv->items.size(); j++)
    if (lv->items[j].state & LVIS_FOCUSED) return j;
  return -1;
}

// Moves focus and selection to item i as a click or key does: alone, toggled (control),
// or as the range from the mark (shift).
void selectByUser(HWND h, ListView *lv, int i, bool ctrl, bool shift, bool moveOnly) {
  bool single = (styleOf(h) & LVS_SINGLESEL) != 0;
  // With LVS_SINGLESEL the modifier keys are ignored and each click or move selects a single item.
  if (single) ctrl = shift = false;
  // A plain click on empty space clears the selection but leaves the focus and the mark where they
  // are.
  if (i < 0) {
    if (!ctrl && !shift) setAllStates(h, lv, 0, LVIS_SELECTED);
    return;
  }
  if (shift) {
    // Without a usable mark the range is just the item itself.
    int a = lv->mark >= 0 && lv->mark < (int)lv->items.size() ? lv->mark : i;
    // The mark stays put during a shift selection, so the range can be turned round: from mark 2,
    // item 5 gives 2 to 5, and item 1 afterwards gives 1 to 2.
    int lo = std::min(a, i), hi = std::max(a, i);
    for (int j = 0; j < (int)lv->items.size(); j++)
      if ((j < lo || j > hi) && !ctrl) setState(h, lv, j, 0, LVIS_SELECTED);
    for (int j = lo; j <= hi && j < (int)lv->items.size(); j++) setState(h, lv, j, LVIS_SELECTED, LVIS_SELECTED);
    setState(h, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (ctrl) {
    // Control with a movement key moves the focus only; a control click or control-space toggles
    // the item as well.
    if (moveOnly) {
      setState(h, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
      UINT s = lv->items[i].state & LVIS_SELECTED;
      setState(h, lv, i, (s ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    lv->mark = i;
  } else {
    // The target is left out, so an item that is already selected is not deselected and selected
    // again, with the extra notifications that would bring.
    setAllStates(h, lv, 0, LVIS_SELECTED, i);
    setState(h, lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    lv->mark = i;
  }
  ensureVisible(h, lv, i);
}

// ---- items ----

int compareText(const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()); }

int insertItem(HWND h, ListView *lv, const LVITEMA *in) {
  // A new item is made through column 0 only; sub-item texts are set afterwards through setText.
  if (!in || in->iSubItem != 0) return -1;
  Item it;
  if (in->mask & LVIF_TEXT) {
    // LPSTR_TEXTCALLBACKA is a marker value and not a string, so it must be recognised before the
    // pointer is read.
    if (in->pszText == LPSTR_TEXTCALLBACKA) it.textCallback = true;
    else if (in->pszText) it.text = in->pszText;
  }
  if (in->mask & LVIF_IMAGE) it.image = in->iImage;
  if (in->mask & LVIF_PARAM) it.param = in->lParam;
  if (in->mask & LVIF_INDENT) it.indent = std::max(0, in->iIndent);
  UINT state = (in->mask & LVIF_STATE) ? (in->state & in->stateMask) : 0;
  int n = (int)lv->items.size();
  // A position past the end appends, and a negative one inserts at the front.
  int at = std::clamp(in->iItem, 0, n);
  DWORD st = styleOf(h);
  // With a sort style the requested position is ignored. upper_bound places the item behind those
  // with an equal text, so equal items keep their order of insertion: a second "b" added to "a",
  // "b", "c" goes to position 2.
  if ((st & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !it.textCallback) {
    bool desc = (st & LVS_SORTDESCENDING) != 0;
    auto pos = std::upper_bound(lv->items.begin(), lv->items.end(), it, [&](const Item &a, const Item &b) {
      int c = compareText(a.text, b.text);
      return desc ? c > 0 : c < 0;
    });
    at = (int)(pos - lv->items.begin());
  }
  lv->items.insert(lv->items.begin() + at, std::move(it));
  // The anchor must stay with its item when that item moves up by one; -1 is below any position
  // and so stays.
  if (lv->mark >= at) lv->mark++;
  // If the widest label is known, only the new one can raise it. If it is not known, the next full
  // measurement covers this item too.
  if (lv->widest >= 0) lv->widest = std::max(lv->widest, labelWidth(h, lv, at));
  relayout(h, lv);
  notifyItem(h, LVN_INSERTITEM, at, 0, 0, 0, 0);
  // The state is set only now, through setState, so that the parent gets the usual change
  // notifications. The index is checked because the LVN_INSERTITEM handler may have removed items.
  if (state && at < (int)lv->items.size()) setState(h, lv, at, state, state | LVIS_SELECTED | LVIS_FOCUSED);
  return at;
}

bool deleteItem(HWND h, ListView *lv, int i) {
  if (i < 0 || i >= (int)lv->items.size()) return false;
  // Sent while the item still exists, so the parent can look it up and release what its parameter
  // refers to.
  notifyItem(h, LVN_DELETEITEM, i, 0, 0, 0, lv->items[i].param);
  if (i >= (int)lv->items.size()) return false;
  lv->items.erase(lv->items.begin() + i);
  // Deleting the anchor clears it, and deleting an item before it shifts it down by one.
  if (lv->mark == i) lv->mark = -1;
  else if (lv->mark > i) lv->mark--;
  // The deleted item may have been the widest, so the width has to be found again.
  lv->widest = -1;
  relayout(h, lv);
  return true;
}

void deleteAll(HWND h, ListView *lv) {
  if (lv->items.empty()) return;
  // a non-zero answer asks for no LVN_DELETEITEM per item
  bool each = !notifyItem(h, LVN_DELETEALLITEMS, -1, 0, 0, 0, 0);
  if (each) {
    // The parameters are copied and the list emptied before the notifications go out, so a parent
    // that queries the list meanwhile finds no half-deleted items.
    std::vector<LPARAM> params;
    for (auto &it : lv->items) params.push_back(it.param);
    lv->items.clear();
    for (size_t i = 0; i < params.size(); i++) notifyItem(h, LVN_DELETEITEM, (int)i, 0, 0, 0, params[i]);
  }
  // Needed when the per-item notifications were skipped, and also when a handler added items
  // during them.
  lv->items.clear();
  lv->mark = -1;
  lv->ox = lv->oy = 0;
  lv->widest = -1;
  relayout(h, lv);
}

// Copies a text into a caller's buffer of `size` characters, cut at a character boundary.
int copyText(const std::string &s, char *out, int size) {
  if (!out || size <= 0) return 0;
  // One byte is kept for the terminator. The loop then backs off over UTF-8 continuation bytes, so
  // no character is split: "aé" (61 C3 A9) in a buffer of 3 would be cut after C3, so n drops from
  // 2 to 1 and "a" is copied.
  size_t n = std::min(s.size(), (size_t)size - 1);
  while (n > 0 && n < s.size() && ((unsigned char)s[n] & 0xC0) == 0x80) n--;
  memcpy(out, s.data(), n);
  out[n] = 0;
  return (int)n;
}

bool getItem(HWND h, ListView *lv, LVITEMA *out) {
  if (!out || out->iItem < 0 || out->iItem >= (int)lv->items.size()) return false;
  int i = out->iItem;
  if (out->mask & LVIF_TEXT) copyText(itemText(h, lv, i, out->iSubItem), out->pszText, out->cchTextMax);
  // For a sub-item only the text is filled in; image, parameter, state and indent belong to the
  // item as a whole.
  if (out->iSubItem != 0) return true;
  const Item &it = lv->items[i];
  // The stored value is returned, so an item with a callback image answers I_IMAGECALLBACK and the
  // parent is not asked.
  if (out->mask & LVIF_IMAGE) out->iImage = it.image;
  if (out->mask & LVIF_PARAM) out->lParam = it.param;
  if (out->mask & LVIF_STATE) out->state = it.state & out->stateMask;
  if (out->mask & LVIF_INDENT) out->iIndent = it.indent;
  return true;
}

bool setText(HWND h, ListView *lv, int i, int sub, LPCSTR text) {
  if (i < 0 || i >= (int)lv->items.size() || sub < 0) return false;
  // The column must exist: with three columns, sub-items 1 and 2 are accepted. Column 0 is the
  // item's own label and needs no column.
  if (sub > 0 && sub >= std::max<int>(1, (int)lv->columns.size())) return false;
  Item &it = lv->items[i];
  if (sub == 0) {
    it.textCallback = text == LPSTR_TEXTCALLBACKA;
    it.text = text && !it.textCallback ? text : "";
    // Both the item's cached width and the list's maximum depend on the label; sub-item texts
    // affect neither.
    it.width = -1;
    lv->widest = -1;
  } else {
    // Writing column 3 of an item without sub-items makes three entries and fills sub[2]; the ones
    // before it stay empty.
    if ((int)it.sub.size() < sub) it.sub.resize(sub);
    // The callback marker is not supported for sub-items and is stored as an empty text.
    it.sub[sub - 1] = text && text != LPSTR_TEXTCALLBACKA ? text : "";
  }
  relayout(h, lv);
  return true;
}

bool setItem(HWND h, ListView *lv, const LVITEMA *in) {
  if (!in || in->iItem < 0 || in->iItem >= (int)lv->items.size()) return false;
  int i = in->iItem;
  if (in->mask & LVIF_TEXT)
    if (!setText(h, lv, i, in->iSubItem, in->pszText)) return false;
  if (in->iSubItem != 0) return true;
  // These three are changed without asking the parent first; it is told afterwards with the old
  // and new state equal. Only the state goes through setState and can be refused.
  UINT changed = in->mask & (LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
  if (changed) {
    Item &it = lv->items[i];
    if (in->mask & LVIF_IMAGE) it.image = in->iImage;
    if (in->mask & LVIF_PARAM) it.param = in->lParam;
    if (in->mask & LVIF_INDENT) it.indent = std::max(0, in->iIndent);
    invalidateItem(h, lv, i);
    notifyItem(h, LVN_ITEMCHANGED, i, changed, it.state, it.state, it.param);
  }
  if ((in->mask & LVIF_STATE) && i < (int)lv->items.size())
    return setState(h, lv, i, in->state, in->stateMask);
  return true;
}

int nextItem(HWND h, ListView *lv, int start, UINT flags) {
  int n = (int)lv->items.size();
  UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  UINT dir = flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT);
  // With no state flag given, want is 0 and any item matches.
  auto ok = [&](int j) { return (lv->items[j].state & want) == want; };
  if (dir) {
    if (start < 0 || start >= n) return -1;
    // Walks step by step in the direction, passing over items that do not match, until neighbour
    // finds no further item.
    for (int j = neighbour(h, lv, start, dir); j >= 0; j = neighbour(h, lv, j, dir))
      if (ok(j)) return j;
    return -1;
  }
  // The search begins after start, so -1 begins at the first item and the last result can be
  // passed back in to continue.
  for (int j = std::max(0, start + 1); j < n; j++)
    if (ok(j)) return j;
  return -1;
}

int findItem(HWND h, ListView *lv, int start, const LVFINDINFOA *fi) {
  if (!fi) return -1;
  int n = (int)lv->items.size();
  int from = std::clamp(start + 1, 0, n);
  // With LVFI_WRAP each item is tried once and the start comes last: for 5 items and start 2 the
  // order is 3, 4, 0, 1, 2.
  int count = (fi->flags & LVFI_WRAP) ? n : n - from;
  for (int k = 0; k < count; k++) {
    int j = (from + k) % std::max(1, n);
    if (j >= (int)lv->items.size()) return -1;  // the parent changed the list meanwhile
    // LVFI_PARAM takes precedence over the text flags and compares the stored parameter without
    // asking the parent.
    if (fi->flags & LVFI_PARAM) {
      if (lv->items[j].param == fi->lParam) return j;
    } else if ((fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz) {
      std::string t = itemText(h, lv, j, 0);
      if (fi->flags & LVFI_PARTIAL) {
        size_t len = strlen(fi->psz);
        // The prefix is compared without regard to case, and an empty search text matches the
        // first item tried.
        if (t.size() >= len && !strncasecmp(t.c_str(), fi->psz, len)) return j;
      } else if (!lstrcmpiA(t.c_str(), fi->psz)) {
        return j;
      }
    }
  }
  return -1;
}

// ---- painting ----

void paintItems(HWND h, ListView *lv, HDC dc, const RECT &clip) {
  Layout L = layoutOf(h, lv);
  HGDIOBJ oldFont = SelectObject(dc, fontOf(lv));
  SetBkMode(dc, TRANSPARENT);
  bool showSel = lv->focus || (styleOf(h) & LVS_SHOWSELALWAYS);
  COLORREF textC = resolved(lv->text, COLOR_WINDOWTEXT);
  COLORREF textBk = lv->textBk;
  // the parent may answer a callback text by changing the list: sizes are checked again
  for (int i = 0; i < (int)lv->items.size(); i++) {
    ItemRects r = rectsOf(h, lv, L, i);
    RECT b = r.bounds;
    if (L.mode == LVS_REPORT) b.right = std::max(b.right, L.client.right);
    RECT tmp;
    if (!IntersectRect(&tmp, &b, &clip)) {
      // items are laid out in order: past the bottom (or right in list mode) nothing more shows
      if ((L.mode == LVS_LIST && b.left > clip.right) || (L.mode != LVS_LIST && b.top > clip.bottom)) break;
      continue;
    }
    UINT state = lv->items[i].state;
    bool sel = (state & LVIS_SELECTED) != 0;
    int image = itemImage(h, lv, i);
    if (i >= (int)lv->items.size()) break;
    drawImage(lv, L.mode == LVS_ICON ? LVSIL_NORMAL : LVSIL_SMALL, image, dc, r.icon.left, r.icon.top + (r.icon.bottom - r.icon.top - L.img.cy) / 2,
              sel && showSel);
    std::string label = itemText(h, lv, i, 0);
    if (i >= (int)lv->items.size()) break;
    RECT lr = r.label;
    COLORREF fg = textC;
    if (sel) {
      // With the keyboard focus the label gets the highlight colours; without it a selected label
      // keeps the normal text colour on the button face colour.
      HBRUSH br = CreateSolidBrush(GetSysColor(showSel && lv->focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      FillRect(dc, &lr, br);
      DeleteObject(br);
      if (lv->focus) fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (textBk != CLR_DEFAULT && textBk != CLR_NONE) {
      HBRUSH br = CreateSolidBrush(textBk);
      FillRect(dc, &lr, br);
      DeleteObject(br);
    }
    SetTextColor(dc, fg);
    RECT tr = lr;
    InflateRect(&tr, -2, 0);
    UINT fmt = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_VCENTER;
    fmt |= L.mode == LVS_ICON ? DT_CENTER : DT_LEFT;
    DrawTextA(dc, label.c_str(), (int)label.size(), &tr, fmt);
    if (L.mode == LVS_REPORT) {
      // Column 0 was drawn as the label, so the sub-items start at its right edge.
      int x = r.bounds.left + (lv->columns.empty() ? 0 : lv->columns[0].cx);
      // The selection fills the label only, so the sub-items go back to the normal text colour.
      SetTextColor(dc, textC);
      for (size_t c = 1; c < lv->columns.size(); c++) {
        RECT cr{x + 6, r.bounds.top, x + lv->columns[c].cx - 6, r.bounds.bottom};
        std::string s = itemText(h, lv, i, (int)c);
        UINT f = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_VCENTER;
        f |= lv->columns[c].fmt == LVCFMT_RIGHT ? DT_RIGHT : lv->columns[c].fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
        DrawTextA(dc, s.c_str(), (int)s.size(), &cr, f);
        x += lv->columns[c].cx;
      }
    }
    if ((state & LVIS_FOCUSED) && lv->focus) DrawFocusRect(dc, &lr);
  }
  // Drawn after the rows, because a scrolled row can overlap the header area and has to be
  // covered.
  if (L.mode == LVS_REPORT && L.header) {
    int x = -lv->ox;
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (auto &c : lv->columns) {
      RECT hr{x, 0, x + c.cx, L.header};
      HBRUSH br = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
      FillRect(dc, &hr, br);
      DeleteObject(br);
      DrawEdge(dc, &hr, EDGE_RAISED, BF_RECT);
      RECT tr{hr.left + 6, hr.top, hr.right - 6, hr.bottom};
      DrawTextA(dc, c.text.c_str(), (int)c.text.size(), &tr, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_VCENTER);
      x += c.cx;
    }
  }
  SelectObject(dc, oldFont);
}

// Any origin may be passed in, since clampOrigin limits it before the repaint.
void scrollTo(HWND h, ListView *lv, int ox, int oy) {
  Layout L = layoutOf(h, lv);
  lv->ox = ox;
  lv->oy = oy;
  clampOrigin(h, lv, L);
  relayout(h, lv);
}

void onScroll(HWND h, ListView *lv, bool horz, WORD code, int thumb) {
  Layout L = layoutOf(h, lv);
  // Icon cells are tall, so one line step moves half a cell there; the other modes move a whole
  // row or column.
  int line = horz ? L.cellW : (L.mode == LVS_ICON ? L.cellH / 2 : L.cellH);
  int page = horz ? L.client.right : L.client.bottom - L.header;
  int pos = horz ? lv->ox : lv->oy;
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    // A window smaller than one line still moves by a full line.
    case SB_PAGEUP: pos -= std::max(line, page); break;
    case SB_PAGEDOWN: pos += std::max(line, page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = thumb; break;
    case SB_TOP: pos = 0; break;
    // Just a value past any usual content; scrollTo cuts it down to the real end.
    case SB_BOTTOM: pos = 0x3FFFFFFF; break;
    default: return;
  }
  // The report always starts on a whole row: with 18 pixel rows a thumb position of 100 becomes
  // 90. List mode snaps to whole columns in the same way.
  if (L.mode == LVS_REPORT && !horz) pos = (pos / L.cellH) * L.cellH;
  if (L.mode == LVS_LIST && horz) pos = (pos / L.cellW) * L.cellW;
  scrollTo(h, lv, horz ? pos : lv->ox, horz ? lv->oy : pos);
}

void onKey(HWND h, ListView *lv, UINT vk) {
  NMLVKEYDOWN kd{};
  kd.wVKey = (WORD)vk;
  // Sent before anything else, even for an empty list. The item count is read after it, because
  // the handler may change the list.
  notify(h, LVN_KEYDOWN, &kd.hdr);
  int n = (int)lv->items.size();
  if (!n) return;
  bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  int f = focused(lv);
  int to = -1;
  Layout L = layoutOf(h, lv);
  switch (vk) {
    // When no item has the focus, the first arrow key goes to item 0 instead of moving.
    case VK_UP: to = f < 0 ? 0 : neighbour(h, lv, f, LVNI_ABOVE); break;
    case VK_DOWN: to = f < 0 ? 0 : neighbour(h, lv, f, LVNI_BELOW); break;
    case VK_LEFT: to = f < 0 ? 0 : neighbour(h, lv, f, LVNI_TOLEFT); break;
    case VK_RIGHT: to = f < 0 ? 0 : neighbour(h, lv, f, LVNI_TORIGHT); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_PRIOR:
    case VK_NEXT: {
      int per = 1;
      // One row less than fits, so that a row of the old page stays in view: (200 - 19) / 18 = 10
      // rows give a step of 9. The other modes move by a full window of items.
      if (L.mode == LVS_REPORT) per = std::max(1, (int)(L.client.bottom - L.header) / L.cellH - 1);
      else if (L.mode == LVS_LIST) per = L.perLine * std::max(1, (int)L.client.right / L.cellW);
      else per = L.perLine * std::max(1, (int)L.client.bottom / L.cellH);
      to = std::clamp((f < 0 ? 0 : f) + (vk == VK_NEXT ? per : -per), 0, n - 1);
      break;
    }
    case VK_SPACE:
      if (f >= 0) {
        // Control-space toggles the focused item, while space alone only selects it and leaves the
        // other items as they are.
        if (ctrl) selectByUser(h, lv, f, true, false, false);
        else setState(h, lv, f, LVIS_SELECTED, LVIS_SELECTED);
      }
      return;
    case VK_RETURN: notifySimple(h, NM_RETURN); notifyActivate(h, LVN_ITEMACTIVATE, f, POINT{0, 0}); return;
    case 'A':
      if (ctrl && !(styleOf(h) & LVS_SINGLESEL)) setAllStates(h, lv, LVIS_SELECTED, LVIS_SELECTED);
      return;
    default: return;
  }
  // At an edge, or on the item that already has the focus, the selection does not change; in the
  // second case the item is still scrolled into view.
  if (to < 0 || to == f) {
    if (to >= 0) ensureVisible(h, lv, to);
    return;
  }
  selectByUser(h, lv, to, ctrl, shift, ctrl && !shift);
}

// Typing finds the next item whose text starts with what was typed within a second.
void onChar(HWND h, ListView *lv, WPARAM ch) {
  if (ch < 0x20 || ch == 0x7F || ch > 0xFF || lv->items.empty()) return;
  DWORD now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps round to 0.
  if (now - lv->typedAt > 1000) lv->typed.clear();
  lv->typedAt = now;
  lv->typed.push_back((char)ch);
  int n = (int)lv->items.size();
  int f = focused(lv);
  // A first letter starts behind the focused item, so repeating it after a pause steps through the
  // matches. Further letters start at the focused item, which keeps it as long as it still
  // matches.
  int from = lv->typed.size() == 1 ? f + 1 : std::max(0, f);  // a new search moves on
  for (int k = 0; k < n && n == (int)lv->items.size(); k++) {
    int j = (from + k) % n;
    std::string t = itemText(h, lv, j, 0);
    if (j >= (int)lv->items.size()) return;
    if (t.size() >= lv->typed.size() && !strncasecmp(t.c_str(), lv->typed.c_str(), lv->typed.size())) {
      if (j != f || !(lv->items[j].state & LVIS_SELECTED)) selectByUser(h, lv, j, false, false, false);
      return;
    }
  }
}

void onButton(HWND h, ListView *lv, UINT msg, LPARAM lp) {
  // The halves are read as signed numbers, since a coordinate can be negative.
  POINT p{(short)LOWORD(lp), (short)HIWORD(lp)};
  if (GetFocus() != h) SetFocus(h);
  UINT flags;
  int i = hitTest(h, lv, p, &flags);
  bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
  bool right = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
  bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK;
  if (right) {
    // A right click on a selected item keeps the whole selection, so a context menu can act on all
    // of it; on another item it selects that one alone.
    if (i >= 0 && !(lv->items[i].state & LVIS_SELECTED)) selectByUser(h, lv, i, false, false, false);
    else if (i >= 0) setState(h, lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (!dbl || i < 0) {
    // A double click on an item skips this, because its first click has already set the selection,
    // and a second control click would toggle it back.
    selectByUser(h, lv, i, ctrl, shift, false);
  }
  // The parent may have destroyed the window from a notification. lv would then be freed, so it
  // must not be touched from here on.
  if (!IsWindow(h)) return;
  notifyActivate(h, right ? (dbl ? NM_RDBLCLK : NM_RCLICK) : (dbl ? NM_DBLCLK : NM_CLICK), i, p);
  if (dbl && !right && i >= 0 && IsWindow(h)) notifyActivate(h, LVN_ITEMACTIVATE, i, p);
}

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ListView *lv = data(h);
  if (!lv) {
    if (msg == WM_NCCREATE) {
      // The window owns this object until WM_NCDESTROY; messages that arrive earlier go to the
      // default procedure.
      SetWindowLongPtrA(h, 0, (LONG_PTR) new ListView);
      return DefWindowProcA(h, msg, wp, lp);
    }
    return DefWindowProcA(h, msg, wp, lp);
  }
  switch (msg) {
    case WM_NCDESTROY: {
      // Emptying the list this way gives the parent its delete notifications, the last chance to
      // release what the item parameters refer to.
      if (!lv->items.empty()) deleteAll(h, lv);
      // Cleared before the delete, so that a later message finds null and takes the default path.
      SetWindowLongPtrA(h, 0, 0);
      delete lv;
      return DefWindowProcA(h, msg, wp, lp);
    }
    case WM_CREATE: updateScrollBars(h, lv); return 0;
    case WM_SIZE:
      updateScrollBars(h, lv);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_STYLECHANGED: relayout(h, lv); return 0;
    case WM_SETFONT:
      lv->font = (HFONT)wp;
      measureFont(h, lv);
      // The font is measured in any case, but the new layout is shown only if the sender asked for
      // a redraw.
      if (LOWORD(lp)) relayout(h, lv);
      return 0;
    case WM_GETFONT: return (LRESULT)lv->font;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: {
      COLORREF c = lv->bk;
      // The window class has no background brush, so the default procedure erases nothing and what
      // lies behind stays visible.
      if (c == CLR_NONE) return DefWindowProcA(h, msg, wp, lp);
      RECT rc;
      GetClientRect(h, &rc);
      HBRUSH br = CreateSolidBrush(resolved(c, COLOR_WINDOW));
      FillRect((HDC)wp, &rc, br);
      DeleteObject(br);
      return 1;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT: {
      PAINTSTRUCT ps{};
      // A device context passed in wParam is used as it is, and the whole client area is drawn;
      // BeginPaint and EndPaint are only for a real paint request.
      HDC dc = wp ? (HDC)wp : BeginPaint(h, &ps);
      RECT clip;
      if (wp) GetClientRect(h, &clip);
      else clip = ps.rcPaint;
      paintItems(h, lv, dc, clip);
      if (!wp) EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      lv->focus = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, TRUE);
      notifySimple(h, lv->focus ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      if (msg == WM_LBUTTONDOWN && modeOf(h) == LVS_REPORT) {
        Layout L = layoutOf(h, lv);
        // The scroll origin is added to x because the columns are walked in content coordinates.
        int y = (short)HIWORD(lp), x = (short)LOWORD(lp) + lv->ox;
        if (y >= 0 && y < L.header) {
          for (size_t c = 0; c < lv->columns.size(); c++) {
            // Taking off one width after another finds the column: with two columns of 60, x = 70
            // becomes 10 and then -50, so the click belongs to column 1.
            x -= lv->columns[c].cx;
            if (x < 0) {
              if (!(styleOf(h) & LVS_NOSORTHEADER)) {
                NMLISTVIEW nm{};
                nm.iItem = -1;
                nm.iSubItem = (int)c;
                notify(h, LVN_COLUMNCLICK, &nm.hdr);
              }
              break;
            }
          }
          // A left click anywhere on the header ends here, also to the right of the last column,
          // so it does not touch focus or selection.
          return 0;
        }
      }
      onButton(h, lv, msg, lp);
      return 0;
    case WM_KEYDOWN: onKey(h, lv, (UINT)wp); return 0;
    case WM_CHAR: onChar(h, lv, wp); return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      if (lp) return 0;  // from a scroll-bar control, not ours
      SCROLLINFO si{};
      si.cbSize = sizeof si;
      // The thumb position is fetched from the scroll bar because wParam carries only 16 bits of
      // it, too few for a long list.
      si.fMask = SIF_TRACKPOS;
      GetScrollInfo(h, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, &si);
      onScroll(h, lv, msg == WM_HSCROLL, LOWORD(wp), si.nTrackPos);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      int d = (short)HIWORD(wp);
      bool horz = modeOf(h) == LVS_LIST;
      // Three lines per wheel notch of 120. Smaller turns round down: 40 gives one line and 30
      // gives none.
      for (int k = 0; k < 3 * std::abs(d) / 120; k++) onScroll(h, lv, horz, d > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      return 0;
    }

    case LVM_GETBKCOLOR: return (LRESULT)resolved(lv->bk, COLOR_WINDOW);
    case LVM_SETBKCOLOR: lv->bk = (COLORREF)lp; InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETTEXTCOLOR: return (LRESULT)resolved(lv->text, COLOR_WINDOWTEXT);
    case LVM_SETTEXTCOLOR: lv->text = (COLORREF)lp; InvalidateRect(h, nullptr, TRUE); return TRUE;
    // Returned unresolved, unlike the other two colours, so the caller can get CLR_DEFAULT back.
    case LVM_GETTEXTBKCOLOR: return (LRESULT)lv->textBk;
    case LVM_SETTEXTBKCOLOR: lv->textBk = (COLORREF)lp; InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETIMAGELIST: return wp < 3 ? (LRESULT)lv->images[wp] : 0;
    case LVM_SETIMAGELIST: {
      if (wp >= 3) return 0;
      HANDLE old = lv->images[wp];
      lv->images[wp] = (HANDLE)lp;
      relayout(h, lv);
      return (LRESULT)old;
    }
    case LVM_GETITEMCOUNT: return (LRESULT)lv->items.size();
    case LVM_GETITEMA: return getItem(h, lv, (LVITEMA *)lp);
    case LVM_SETITEMA: return setItem(h, lv, (const LVITEMA *)lp);
    case LVM_INSERTITEMA: return insertItem(h, lv, (const LVITEMA *)lp);
    case LVM_DELETEITEM: return deleteItem(h, lv, (int)wp);
    case LVM_DELETEALLITEMS: deleteAll(h, lv); return TRUE;
    case LVM_GETCALLBACKMASK: return lv->callbackMask;
    case LVM_SETCALLBACKMASK: lv->callbackMask = (UINT)wp; return TRUE;
    case LVM_GETNEXTITEM: return nextItem(h, lv, (int)wp, LOWORD(lp));
    case LVM_FINDITEMA: return findItem(h, lv, (int)wp, (const LVFINDINFOA *)lp);
    case LVM_GETITEMRECT: {
      RECT *rc = (RECT *)lp;
      int i = (int)wp;
      if (!rc || i < 0 || i >= (int)lv->items.size()) return FALSE;
      Layout L = layoutOf(h, lv);
      ItemRects r = rectsOf(h, lv, L, i);
      // On input, left holds the code of the wanted rectangle; it is overwritten by the result.
      switch (rc->left) {
        case LVIR_ICON: *rc = r.icon; break;
        case LVIR_LABEL: *rc = r.label; break;
        case LVIR_SELECTBOUNDS:
          if (L.mode == LVS_REPORT) UnionRect(rc, &r.icon, &r.label);
          else *rc = r.bounds;
          break;
        case LVIR_BOUNDS: *rc = r.bounds; break;
        default: return FALSE;
      }
      return TRUE;
    }
    case LVM_GETITEMPOSITION: {
      POINT *p = (POINT *)lp;
      int i = (int)wp;
      if (!p || i < 0 || i >= (int)lv->items.size()) return FALSE;
      Layout L = layoutOf(h, lv);
      RECT b = rectsOf(h, lv, L, i).bounds;
      *p = POINT{b.left, b.top};
      return TRUE;
    }
    case LVM_GETSTRINGWIDTHA: return lp ? textWidth(h, lv, (LPCSTR)lp) : 0;
    case LVM_HITTEST: {
      LVHITTESTINFO *hi = (LVHITTESTINFO *)lp;
      if (!hi) return -1;
      hi->iItem = hitTest(h, lv, hi->pt, &hi->flags);
      hi->iSubItem = 0;
      return hi->iItem;
    }
    case LVM_ENSUREVISIBLE: ensureVisible(h, lv, (int)wp); return (int)wp >= 0 && (int)wp < (int)lv->items.size();
    case LVM_SCROLL: scrollTo(h, lv, lv->ox + (int)wp, lv->oy + (int)lp); return TRUE;
    case LVM_REDRAWITEMS:
      // The last index is included, and a range reaching past the end is cut at the last item.
      for (int i = std::max(0, (int)wp); i <= (int)lp && i < (int)lv->items.size(); i++) invalidateItem(h, lv, i);
      return TRUE;
    case LVM_UPDATE: invalidateItem(h, lv, (int)wp); return TRUE;
    case LVM_ARRANGE: relayout(h, lv); return TRUE;
    case LVM_GETCOLUMNA: {
      LVCOLUMNA *c = (LVCOLUMNA *)lp;
      if (!c || wp >= lv->columns.size()) return FALSE;
      const Column &col = lv->columns[wp];
      if (c->mask & LVCF_FMT) c->fmt = col.fmt;
      if (c->mask & LVCF_WIDTH) c->cx = col.cx;
      if (c->mask & LVCF_TEXT) copyText(col.text, c->pszText, c->cchTextMax);
      if (c->mask & LVCF_SUBITEM) c->iSubItem = (int)wp;
      return TRUE;
    }
    case LVM_SETCOLUMNA:
    case LVM_INSERTCOLUMNA: {
      const LVCOLUMNA *c = (const LVCOLUMNA *)lp;
      if (!c) return msg == LVM_INSERTCOLUMNA ? -1 : FALSE;
      Column col;
      size_t at = std::min<size_t>(wp, lv->columns.size());
      if (msg == LVM_SETCOLUMNA) {
        if (wp >= lv->columns.size()) return FALSE;
        // Starting from the present column means that fields not named in the mask keep their
        // values.
        col = lv->columns[wp];
      }
      // Only the two alignment bits are kept; paintItems compares the result with the plain
      // alignment values.
      if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
      if (c->mask & LVCF_WIDTH) col.cx = std::max(0, c->cx);
      if ((c->mask & LVCF_TEXT) && c->pszText && c->pszText != LPSTR_TEXTCALLBACKA) col.text = c->pszText;
      if (msg == LVM_SETCOLUMNA) lv->columns[wp] = col;
      else {
        lv->columns.insert(lv->columns.begin() + at, col);
        // Sub-item texts move along with their columns: inserting at 2 turns {a, b} into {a, "",
        // b}. Column 0 shows the item's own text, so an insertion there leaves the sub-item texts
        // alone.
        if (at > 0)
          for (auto &it : lv->items)
            if (it.sub.size() >= at) it.sub.insert(it.sub.begin() + (at - 1), std::string());
      }
      relayout(h, lv);
      return msg == LVM_INSERTCOLUMNA ? (LRESULT)at : TRUE;
    }
    case LVM_DELETECOLUMN: {
      if (wp >= lv->columns.size()) return FALSE;
      lv->columns.erase(lv->columns.begin() + wp);
      // Column wp has its text in sub[wp - 1]. When column 0 goes, the item's text and its
      // sub-item texts stay as they are.
      if (wp > 0)
        for (auto &it : lv->items)
          if (it.sub.size() >= wp) it.sub.erase(it.sub.begin() + (wp - 1));
      relayout(h, lv);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      int m = modeOf(h);
      if (m == LVS_LIST) return layoutOf(h, lv).cellW;
      if (m == LVS_REPORT && wp < lv->columns.size()) return lv->columns[wp].cx;
      return 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      // Read as a signed 16-bit number, because the autosize codes are negative.
      int cx = (short)LOWORD(lp);
      int m = modeOf(h);
      if (m == LVS_LIST) {
        // Zero or less returns to following the widest label.
        lv->listColumnWidth = cx > 0 ? cx : 0;
      } else if (m == LVS_REPORT && wp < lv->columns.size()) {
        if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
          int w = cx == LVSCW_AUTOSIZE_USEHEADER ? textWidth(h, lv, lv->columns[wp].text) : 0;
          for (int i = 0; i < (int)lv->items.size(); i++) w = std::max(w, textWidth(h, lv, itemText(h, lv, i, (int)wp)));
          // The first column also needs room for the image: an 80 pixel text with 16 pixel images
          // gives 80 + 12 + 16 + 4 = 112.
          cx = w + 12 + (wp == 0 ? layoutOf(h, lv).img.cx + kLabelGap : 0);
        }
        lv->columns[wp].cx = std::max(0, cx);
      } else {
        return FALSE;
      }
      relayout(h, lv);
      return TRUE;
    }
    case LVM_GETVIEWRECT: {
      RECT *rc = (RECT *)lp;
      if (!rc) return FALSE;
      Layout L = layoutOf(h, lv);
      SIZE s = contentSize(h, lv, L);
      *rc = RECT{-lv->ox, -lv->oy, (LONG)s.cx - lv->ox, (LONG)s.cy - lv->oy};
      return TRUE;
    }
    case LVM_GETTOPINDEX: {
      Layout L = layoutOf(h, lv);
      if (L.mode == LVS_REPORT) return lv->oy / L.cellH;
      // With columns 112 pixels wide, 10 rows each and an origin of 224, the first visible item is
      // 2 * 10 = 20.
      if (L.mode == LVS_LIST) return (lv->ox / L.cellW) * L.perLine;
      return 0;
    }
    case LVM_GETCOUNTPERPAGE: {
      Layout L = layoutOf(h, lv);
      // Counts whole rows only, and gives 0 when the window is no taller than the header.
      if (L.mode == LVS_REPORT) return std::max(0, (int)(L.client.bottom - L.header) / L.cellH);
      if (L.mode == LVS_LIST) return L.perLine * std::max(1, (int)L.client.right / L.cellW);
      return (LRESULT)lv->items.size();
    }
    case LVM_GETORIGIN: {
      POINT *p = (POINT *)lp;
      if (!p) return FALSE;
      *p = POINT{lv->ox, lv->oy};
      // The origin is filled in for any mode, but only the two icon modes answer TRUE.
      return modeOf(h) == LVS_ICON || modeOf(h) == LVS_SMALLICON;
    }
    case LVM_SETITEMSTATE: {
      const LVITEMA *it = (const LVITEMA *)lp;
      if (!it) return FALSE;
      if ((int)wp == -1) {
        setAllStates(h, lv, it->state, it->stateMask);
        return TRUE;
      }
      return setState(h, lv, (int)wp, it->state, it->stateMask);
    }
    case LVM_GETITEMSTATE:
      return (int)wp >= 0 && (int)wp < (int)lv->items.size() ? (lv->items[wp].state & (UINT)lp) : 0;
    case LVM_GETITEMTEXTA: {
      LVITEMA *it = (LVITEMA *)lp;
      if (!it || (int)wp < 0 || (int)wp >= (int)lv->items.size()) return 0;
      return copyText(itemText(h, lv, (int)wp, it->iSubItem), it->pszText, it->cchTextMax);
    }
    case LVM_SETITEMTEXTA: {
      const LVITEMA *it = (const LVITEMA *)lp;
      return it && setText(h, lv, (int)wp, it->iSubItem, it->pszText);
    }
    // Only reserves memory and creates no items. The cap of 1048576 keeps a huge number from
    // asking for an enormous block.
    case LVM_SETITEMCOUNT: lv->items.reserve(std::min<size_t>(wp, 1u << 20)); return TRUE;
    case LVM_SORTITEMS: {
      auto fn = (PFNLVCOMPARE)lp;
      if (!fn) return FALSE;
      // a merge sort of positions that stays in bounds whatever the caller's function
      // answers, and that leaves the items alone should the function change the list
      std::vector<LPARAM> params;
      // The caller's function compares item parameters, not indexes. Working on copies means the
      // sort does not read the list while that function runs.
      for (auto &it : lv->items) params.push_back(it.param);
      size_t n = params.size();
      std::vector<size_t> order(n), tmp(n);
      for (size_t i = 0; i < n; i++) order[i] = i;
      // Sorted runs of 1, 2, 4, ... positions are merged in pairs until one run covers everything;
      // five items take three passes. The second run wins only when strictly smaller, so equal
      // items keep their order.
      for (size_t width = 1; width < n; width *= 2)
        for (size_t lo = 0; lo < n; lo += 2 * width) {
          size_t mid = std::min(n, lo + width), hi = std::min(n, lo + 2 * width), a = lo, b = mid, k = lo;
          while (a < mid && b < hi) tmp[k++] = fn(params[order[b]], params[order[a]], (LPARAM)wp) < 0 ? order[b++] : order[a++];
          while (a < mid) tmp[k++] = order[a++];
          while (b < hi) tmp[k++] = order[b++];
          std::copy(tmp.begin() + lo, tmp.begin() + hi, order.begin() + lo);
        }
      // If the comparison function has added or removed items, the positions no longer fit and the
      // list is left as it is.
      if (lv->items.size() != n) return FALSE;
      std::vector<Item> sorted;
      sorted.reserve(n);
      for (size_t i : order) sorted.push_back(std::move(lv->items[i]));
      lv->items.swap(sorted);
      // The mark is an index and would now name another item. Selection and focus are part of each
      // item's state and move with it.
      lv->mark = -1;
      relayout(h, lv);
      return TRUE;
    }
    case LVM_GETSELECTEDCOUNT: {
      int n = 0;
      for (auto &it : lv->items) n += (it.state & LVIS_SELECTED) != 0;
      return n;
    }
    case LVM_GETITEMSPACING: {
      Layout L = layoutOf(h, lv);
      if (wp) return MAKELONG(L.mode == LVS_ICON ? 0 : L.cellW, L.cellH);
      Layout big = L;
      // Outside icon mode the large-icon spacing is worked out with the same formulas as in
      // layoutOf, so the two must be changed together.
      if (L.mode != LVS_ICON) {
        SIZE img = imageSize(lv, LVSIL_NORMAL, 32);
        big.cellW = lv->spacingX ? lv->spacingX : std::max<int>(kDefaultIconSpacing, img.cx + 8);
        big.cellH = lv->spacingY ? lv->spacingY : img.cy + 10 + 2 * lineH(h, lv);
      }
      return MAKELONG(big.cellW, big.cellH);
    }
    case LVM_SETICONSPACING: {
      Layout L = layoutOf(h, lv);
      // In icon mode the answer is the spacing in effect; in other modes it is the stored setting,
      // where 0 stands for the default.
      LRESULT old = MAKELONG(L.mode == LVS_ICON ? L.cellW : lv->spacingX, L.mode == LVS_ICON ? L.cellH : lv->spacingY);
      short cx = (short)LOWORD(lp), cy = (short)HIWORD(lp);
      // Zero or less restores the default spacing.
      lv->spacingX = cx > 0 ? cx : 0;
      lv->spacingY = cy > 0 ? cy : 0;
      relayout(h, lv);
      return old;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = lv->exStyle;
      // A mask of 0 means that all bits are replaced. Otherwise only the masked ones change: old
      // 0x21 with mask 0x20 and value 0 becomes 0x01.
      DWORD mask = wp ? (DWORD)wp : 0xFFFFFFFFu;
      lv->exStyle = (old & ~mask) | ((DWORD)lp & mask);
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return lv->exStyle;
    case LVM_GETSELECTIONMARK: return lv->mark;
    case LVM_SETSELECTIONMARK: {
      int old = lv->mark;
      // An index outside the list clears the mark.
      lv->mark = (int)lp >= -1 && (int)lp < (int)lv->items.size() ? (int)lp : -1;
      return old;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

struct Registrar {
  // Runs through the global object below while the module's static objects are set up, so the
  // class exists before ordinary code creates a window of it.
  Registrar() {
    WNDCLASSA wc{};
    // CS_DBLCLKS is needed to get the double-click messages that onButton handles, and
    // CS_GLOBALCLASS lets other modules in the process use the class.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = ListViewProc;
    // Room for the one pointer that data() reads at offset 0.
    wc.cbWndExtra = sizeof(void *);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_LISTVIEWA;
    RegisterClassA(&wc);
  }
} g_registrar;

}  // namespace
