// The toolbar ("ToolbarWindow32"): a row (or rows) of buttons with images from an image
// list, separators (their width in iBitmap), check buttons and groups of them, hidden
// and wrapped buttons, the flat look with hot tracking, and tips whose texts the owner
// gives (TTN_NEEDTEXT with the command id). A click reports WM_COMMAND with the command
// id to the owner (the parent unless TB_SETPARENT named another window).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bars_internal.h"

namespace lvcc {
namespace {

constexpr int kDefaultSeparator = 8;
constexpr UINT_PTR kHotTimer = 1;

struct Button {
  int image = 0;
  int id = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = 0;
  DWORD_PTR data = 0;
  INT_PTR string = -1;  // index into the string pool, or -1
  std::string text;     // a text of its own (TB_SETBUTTONINFO)
  int cx = 0;           // a width set for the button (0: from the sizes)
  RECT rc{};            // laid out
};

struct AddedBitmap {
  HINSTANCE inst;
  UINT_PTR id;
  int first, count;
  int cellCx, cellCy;  // the image size the bitmap was cut at when it was added
};

struct Toolbar {
  std::vector<Button> buttons;
  std::vector<std::string> strings;
  std::vector<AddedBitmap> bitmaps;
  HIMAGELIST images = nullptr, disabled = nullptr, hotImages = nullptr;
  bool ownImages = false;
  int bmpCx = 16, bmpCy = 15;
  int btnCx = 24, btnCy = 22;
  bool sizeSet = false;
  int indent = 0;
  DWORD exStyle = 0;
  int padX = 7, padY = 6;
  HWND owner = nullptr;
  HWND tips = nullptr;
  HFONT font = nullptr;
  int pressed = -1;      // the button held by the mouse
  bool pressedIn = false;
  int hot = -1;
  int rows = 1;
  SIZE extent{0, 0};
};

DWORD style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
bool isSep(const Button &b) { return (b.style & TBSTYLE_SEP) != 0; }
bool visible(const Button &b) { return !(b.state & TBSTATE_HIDDEN); }

HWND ownerOf(HWND h, const Toolbar &t) { return t.owner ? t.owner : GetParent(h); }

std::string textOf(const Toolbar &t, const Button &b) {
  if (!b.text.empty()) return b.text;
  if (b.string >= 0 && b.string < (INT_PTR)t.strings.size()) return t.strings[b.string];
  if (b.string >= 0x10000) return std::string(reinterpret_cast<const char *>(b.string));  // a text pointer
  return std::string();
}

int indexOfCommand(const Toolbar &t, int id) {
  for (size_t i = 0; i < t.buttons.size(); i++)
    if (t.buttons[i].id == id) return (int)i;
  return -1;
}

int textHeight(HWND h, const Toolbar &t) {
  bool any = false;
  for (const Button &b : t.buttons)
    if (!isSep(b) && !textOf(t, b).empty()) any = true;
  if (!any) return 0;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, controlFont(t.font));
  int hgt = textExtent(dc, "Ag").cy;
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return hgt + 2;
}

int buttonWidth(const Toolbar &t, const Button &b) {
  if (isSep(b)) return b.image > 0 ? b.image : kDefaultSeparator;
  return b.cx > 0 ? b.cx : t.btnCx;
}

void updateTips(HWND h, const Toolbar &t) {
  if (!t.tips) return;
  // one tool a button, by command id; the text comes from the owner
  int n = (int)SendMessageA(t.tips, TTM_GETTOOLCOUNT, 0, 0);
  for (int i = n - 1; i >= 0; i--) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    if (SendMessageA(t.tips, TTM_ENUMTOOLSA, (WPARAM)i, (LPARAM)&ti) && ti.hwnd == h)
      SendMessageA(t.tips, TTM_DELTOOLA, 0, (LPARAM)&ti);
  }
  for (const Button &b : t.buttons) {
    if (isSep(b) || !visible(b)) continue;
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = h;
    ti.uId = (UINT_PTR)b.id;
    ti.rect = b.rc;
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(t.tips, TTM_ADDTOOLA, 0, (LPARAM)&ti);
  }
}

// Places the buttons in rows; a wrapable bar breaks rows at its width and marks the
// last button of each row with TBSTATE_WRAP.
void layout(HWND h, Toolbar &t) {
  RECT cl;
  GetClientRect(h, &cl);
  DWORD st = style(h);
  bool flat = (st & TBSTYLE_FLAT) != 0;
  int top = (st & CCS_NODIVIDER) ? 0 : 2;
  int bh = t.btnCy + textHeight(h, t);
  if (st & TBSTYLE_WRAPABLE) {
    int x = t.indent;
    int lastInRow = -1;
    for (size_t i = 0; i < t.buttons.size(); i++) {
      Button &b = t.buttons[i];
      b.state &= ~TBSTATE_WRAP;
      if (!visible(b)) continue;
      int w = buttonWidth(t, b);
      if (lastInRow >= 0 && x + w > cl.right && cl.right > 0) {
        // break before this button; a separator that would start the row ends the old one
        int at = isSep(b) ? (int)i : lastInRow;
        t.buttons[at].state |= TBSTATE_WRAP;
        x = t.indent + (isSep(b) ? 0 : w);
        lastInRow = isSep(b) ? -1 : (int)i;
        continue;
      }
      x += w;
      lastInRow = (int)i;
    }
  }
  int x = t.indent, y = top, rows = 1, maxX = 0;
  for (size_t i = 0; i < t.buttons.size(); i++) {
    Button &b = t.buttons[i];
    if (!visible(b)) {
      b.rc = RECT{0, 0, 0, 0};
      continue;
    }
    int w = buttonWidth(t, b);
    b.rc = RECT{x, y, x + w, y + bh};
    x += w;
    maxX = std::max(maxX, x);
    if (b.state & TBSTATE_WRAP) {
      int gap = isSep(b) ? (flat ? w : w * 2 / 3) : 0;
      if (isSep(b)) b.rc = RECT{t.indent, y + bh, std::max<int>(cl.right, maxX), y + bh + gap};
      y += bh + gap;
      x = t.indent;
      rows++;
    }
  }
  t.rows = rows;
  t.extent = SIZE{maxX, y + bh - top};
  updateTips(h, t);
  InvalidateRect(h, nullptr, TRUE);
}

// Sizes and places a bar that aligns itself in its parent (not CCS_NORESIZE).
void autoSize(HWND h, Toolbar &t) {
  DWORD st = style(h);
  layout(h, t);
  if ((st & CCS_NORESIZE) || !GetParent(h)) return;
  RECT pr;
  GetClientRect(GetParent(h), &pr);
  int hgt = t.extent.cy + ((st & CCS_NODIVIDER) ? 0 : 2);
  RECT wr;
  GetWindowRect(h, &wr);
  MapWindowPoints(nullptr, GetParent(h), (POINT *)&wr, 2);
  int x = wr.left, y = wr.top, cx = wr.right - wr.left;
  if (!(st & CCS_NOPARENTALIGN)) {
    x = 0;
    cx = pr.right;
    if ((st & CCS_BOTTOM) == CCS_BOTTOM) y = pr.bottom - hgt;
    else if (st & CCS_TOP) y = 0;
  }
  if ((st & CCS_BOTTOM) == CCS_NOMOVEY && !(st & CCS_NOPARENTALIGN)) y = wr.top;  // keeps its height place
  SetWindowPos(h, nullptr, x, y, cx, hgt, SWP_NOZORDER | SWP_NOACTIVATE);
  layout(h, t);
}

int hitButton(const Toolbar &t, POINT pt) {
  for (size_t i = 0; i < t.buttons.size(); i++)
    if (visible(t.buttons[i]) && PtInRect(&t.buttons[i].rc, pt)) return (int)i;
  return -1;
}

void invalidateButton(HWND h, const Toolbar &t, int i) {
  if (i >= 0 && i < (int)t.buttons.size()) InvalidateRect(h, &t.buttons[i].rc, TRUE);
}

// Checks a button of a check group and clears the others of its run.
void checkInGroup(HWND h, Toolbar &t, int i) {
  auto inGroup = [&](int k) {
    const Button &b = t.buttons[k];
    return (b.style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
  };
  int a = i, z = i;
  while (a > 0 && inGroup(a - 1)) a--;
  while (z + 1 < (int)t.buttons.size() && inGroup(z + 1)) z++;
  for (int k = a; k <= z; k++) {
    BYTE was = t.buttons[k].state;
    if (k == i) t.buttons[k].state |= TBSTATE_CHECKED;
    else t.buttons[k].state &= ~TBSTATE_CHECKED;
    if (was != t.buttons[k].state) invalidateButton(h, t, k);
  }
}

void paintButton(HWND h, HDC dc, Toolbar &t, int i) {
  Button &b = t.buttons[i];
  DWORD st = style(h);
  bool flat = (st & TBSTYLE_FLAT) != 0;
  RECT r = b.rc;
  if (isSep(b)) {
    if (flat && !(b.state & TBSTATE_WRAP)) {  // an etched line in the middle
      int mx = (r.left + r.right) / 2 - 1;
      fillColor(dc, RECT{mx, r.top + 1, mx + 1, r.bottom - 1}, GetSysColor(COLOR_BTNSHADOW));
      fillColor(dc, RECT{mx + 1, r.top + 1, mx + 2, r.bottom - 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
    }
    return;
  }
  bool enabled = (b.state & TBSTATE_ENABLED) != 0;
  bool down = (b.state & TBSTATE_PRESSED) || (t.pressed == i && t.pressedIn);
  bool checked = (b.state & TBSTATE_CHECKED) != 0;
  if (checked && !down) {
    // a checked button shows a lighter face
    fillColor(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_3DLIGHT));
  }
  if (down || checked) {
    RECT e = r;
    DrawEdge(dc, &e, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
  } else if (!flat || (t.hot == i && enabled)) {
    RECT e = r;
    DrawEdge(dc, &e, flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  }
  int off = (down || checked) ? 1 : 0;
  std::string text = textOf(t, b);
  int th = text.empty() ? 0 : textHeight(h, t);
  HIMAGELIST il = (!enabled && t.disabled) ? t.disabled : (t.hot == i && t.hotImages ? t.hotImages : t.images);
  if (il && b.image >= 0 && b.image < ImageList_GetImageCount(il)) {
    int iw = 0, ih = 0;
    ImageList_GetIconSize(il, &iw, &ih);
    int x = r.left + (r.right - r.left - iw) / 2 + off;
    int y = r.top + (r.bottom - r.top - th - ih) / 2 + off;
    if (enabled || il == t.disabled) ImageList_Draw(il, b.image, dc, x, y, ILD_NORMAL);
    else  // no disabled images: the image washed toward the face colour
      ImageList_DrawEx(il, b.image, dc, x, y, 0, 0, CLR_DEFAULT, GetSysColor(COLOR_BTNFACE), ILD_BLEND50);
  }
  if (!text.empty()) {
    HGDIOBJ old = SelectObject(dc, controlFont(t.font));
    RECT tr{r.left + 1 + off, r.bottom - th - 1 + off, r.right - 1 + off, r.bottom - 1 + off};
    drawLabel(dc, text, tr, DT_CENTER | DT_SINGLELINE | DT_VCENTER | ((b.style & TBSTYLE_NOPREFIX) ? DT_NOPREFIX : 0),
              GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    SelectObject(dc, old);
  }
}

void paint(HWND h, HDC dc, Toolbar &t) {
  RECT rc;
  GetClientRect(h, &rc);
  fillColor(dc, rc, GetSysColor(COLOR_BTNFACE));
  if (!(style(h) & CCS_NODIVIDER)) {
    fillColor(dc, RECT{0, 0, rc.right, 1}, GetSysColor(COLOR_BTNSHADOW));
    fillColor(dc, RECT{0, 1, rc.right, 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
  }
  for (size_t i = 0; i < t.buttons.size(); i++)
    if (visible(t.buttons[i])) paintButton(h, dc, t, (int)i);
}

// Reads buttons given by the program into our records.
Button fromRecord(const TBBUTTON &r) {
  Button b;
  b.image = r.iBitmap;
  b.id = r.idCommand;
  b.state = r.fsState;
  b.style = r.fsStyle;
  b.data = r.dwData;
  b.string = r.iString;
  return b;
}

void toRecord(const Button &b, TBBUTTON *r) {
  memset(r, 0, sizeof *r);
  r->iBitmap = b.image;
  r->idCommand = b.id;
  r->fsState = b.state;
  r->fsStyle = b.style;
  r->dwData = b.data;
  r->iString = b.string;
}

HIMAGELIST ensureImages(Toolbar &t) {
  if (!t.images) {
    t.images = ImageList_Create(t.bmpCx, t.bmpCy, ILC_COLOR32, 8, 8);
    t.ownImages = true;
  }
  return t.images;
}

HBITMAP loadAdded(HINSTANCE inst, UINT_PTR id) {
  if (!inst) return (HBITMAP)id;  // the bitmap itself
  return LoadBitmapA(inst, MAKEINTRESOURCEA(id));
}

// Adds the images of a bitmap: nButtons images of the bitmap size (as many as the bitmap
// holds when it is narrower). Answers the first index or -1.
int addBitmap(Toolbar &t, int nButtons, const TBADDBITMAP *ab) {
  if (!ab || ab->hInst == HINST_COMMCTRL) return -1;  // no built-in images
  HBITMAP bmp = loadAdded(ab->hInst, ab->nID);
  if (!bmp) return -1;
  HIMAGELIST il = ensureImages(t);
  int before = ImageList_GetImageCount(il);
  int first = ImageList_Add(il, bmp, nullptr);
  if (ab->hInst) DeleteObject(bmp);
  if (first < 0) return -1;
  int added = ImageList_GetImageCount(il) - before;
  // keep exactly the number asked for (a wider bitmap's extra images are not wanted)
  while (nButtons > 0 && added > nButtons) {
    ImageList_Remove(il, ImageList_GetImageCount(il) - 1);
    added--;
  }
  t.bitmaps.push_back(AddedBitmap{ab->hInst, ab->nID, first, added, t.bmpCx, t.bmpCy});
  return first;
}

// A strip of `count` images of the bar's image size cut from a bitmap whose images are
// cellCx x cellCy: image i is cell i placed at the top left, cropped to the image size or
// with the button face beside and below it. A bitmap that cannot be read gives faces only,
// so that the images after it keep their indexes. Null when no strip can be made.
HBITMAP recutStrip(const Toolbar &t, HBITMAP src, int count, int cellCx, int cellCy) {
  BITMAP bm{};  // asked before anything is made: a new object may take a stale handle's value
  bool readable = src && GetObjectA(src, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = t.bmpCx * count;
  bi.bmiHeader.biHeight = -t.bmpCy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!strip) return nullptr;
  HDC to = CreateCompatibleDC(nullptr);
  HGDIOBJ oldTo = SelectObject(to, strip);
  fillColor(to, RECT{0, 0, t.bmpCx * count, t.bmpCy}, GetSysColor(COLOR_BTNFACE));
  if (readable) {
    HDC from = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, src);
    int w = std::min(cellCx, t.bmpCx), h = std::min({cellCy, t.bmpCy, (int)bm.bmHeight});
    for (int i = 0; i < count && i * cellCx < bm.bmWidth; i++)
      BitBlt(to, i * t.bmpCx, 0, std::min(w, (int)bm.bmWidth - i * cellCx), h, from, i * cellCx, 0, SRCCOPY);
    SelectObject(from, oldFrom);
    DeleteDC(from);
  }
  SelectObject(to, oldTo);
  DeleteDC(to);
  return strip;
}

// Rebuilds the bar's own image list from the bitmaps added to it, at the current image
// size; `swap` (when given) takes the place of one of them and is cut at the current size
// into as many images as it holds (at most toCount), so that the images after it move
// along. Every other bitmap keeps its number of images, each cut from the cell it was
// added with, so that the buttons' image indexes stay right.
void rebuildImages(Toolbar &t, const AddedBitmap *from = nullptr, const AddedBitmap *to = nullptr, int toCount = 0) {
  HIMAGELIST il = ImageList_Create(t.bmpCx, t.bmpCy, ILC_COLOR32, 8, 8);
  if (!il) return;
  for (AddedBitmap &ab : t.bitmaps) {
    bool swapped = from && ab.inst == from->inst && ab.id == from->id;
    const AddedBitmap &src = swapped ? *to : ab;
    HBITMAP bmp = loadAdded(src.inst, src.id);
    int before = ImageList_GetImageCount(il);
    if (swapped) {
      BITMAP bm{};
      if (bmp && GetObjectA(bmp, sizeof bm, &bm)) ImageList_Add(il, bmp, nullptr);
      int got = ImageList_GetImageCount(il) - before;
      while (toCount > 0 && got > toCount) {
        ImageList_Remove(il, ImageList_GetImageCount(il) - 1);
        got--;
      }
      ab = AddedBitmap{to->inst, to->id, before, got, t.bmpCx, t.bmpCy};
    } else if (ab.count > 0) {
      if (HBITMAP strip = recutStrip(t, bmp, ab.count, ab.cellCx, ab.cellCy)) {
        ImageList_Add(il, strip, nullptr);
        DeleteObject(strip);
      }
      ab.first = before;
    } else {
      ab.first = before;
    }
    if (bmp && src.inst) DeleteObject(bmp);
  }
  if (t.ownImages && t.images) ImageList_Destroy(t.images);
  t.images = il;
  t.ownImages = true;
}

// TB_REPLACEBITMAP: the images of a bitmap added before are replaced by those of another
// (as many as asked for); images added after it move along when the count changes.
bool replaceBitmap(Toolbar &t, const TBREPLACEBITMAP *rb) {
  if (!rb || !t.ownImages) return false;
  for (AddedBitmap &ab : t.bitmaps) {
    if (ab.inst != rb->hInstOld || ab.id != rb->nIDOld) continue;
    HBITMAP probe = loadAdded(rb->hInstNew, rb->nIDNew);
    BITMAP bm{};
    bool ok = probe && GetObjectA(probe, sizeof bm, &bm);
    if (probe && rb->hInstNew) DeleteObject(probe);
    if (!ok) return false;
    AddedBitmap from = ab, to{rb->hInstNew, rb->nIDNew, 0, 0, 0, 0};
    rebuildImages(t, &from, &to, rb->nButtons);
    return true;
  }
  return false;
}

// TB_ADDSTRING: a resource string whose first character separates the texts, or a list
// of texts each ended by a NUL and the list by a second NUL.
int addStrings(Toolbar &t, HINSTANCE inst, LPARAM lp) {
  int first = (int)t.strings.size();
  if (inst) {
    char buf[1024];
    int n = LoadStringA(inst, (UINT)lp, buf, sizeof buf);
    if (n <= 0) return -1;
    char sep = buf[0];
    std::string cur;
    for (int i = 1; i < n; i++) {
      if (buf[i] == sep) {
        t.strings.push_back(cur);
        cur.clear();
      } else {
        cur += buf[i];
      }
    }
    if (!cur.empty()) t.strings.push_back(cur);
    return first;
  }
  const char *p = (const char *)lp;
  if (!p) return -1;
  for (int guard = 0; *p && guard < 4096; guard++) {
    size_t len = strnlen(p, 4096);
    t.strings.emplace_back(p, len);
    p += len + 1;
  }
  return first;
}

int buttonFromInfo(const Toolbar &t, WPARAM wp, const TBBUTTONINFOA *bi) {
  if (!bi) return -1;
  if (bi->dwMask & TBIF_BYINDEX) return wp < t.buttons.size() ? (int)wp : -1;
  return indexOfCommand(t, (int)wp);
}

void setHot(HWND h, Toolbar &t, int i) {
  if (i == t.hot) return;
  invalidateButton(h, t, t.hot);
  t.hot = i;
  invalidateButton(h, t, t.hot);
  if (i >= 0) SetTimer(h, kHotTimer, 100, nullptr);
  else KillTimer(h, kHotTimer);
}

void relayToTips(HWND h, Toolbar &t, UINT msg, WPARAM wp, LPARAM lp) {
  if (!t.tips) return;
  MSG m{h, msg, wp, lp, GetMessageTime(), {0, 0}};
  SendMessageA(t.tips, TTM_RELAYEVENT, 0, (LPARAM)&m);
}

LRESULT setState(HWND h, Toolbar &t, WPARAM id, BYTE bit, bool on) {
  int i = indexOfCommand(t, (int)id);
  if (i < 0) return FALSE;
  BYTE was = t.buttons[i].state;
  if (on) t.buttons[i].state |= bit;
  else t.buttons[i].state &= ~bit;
  if (bit == TBSTATE_CHECKED && on && (t.buttons[i].style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP)
    checkInGroup(h, t, i);
  if (bit == TBSTATE_HIDDEN && was != t.buttons[i].state) layout(h, t);
  else if (was != t.buttons[i].state) invalidateButton(h, t, i);
  if (bit == TBSTATE_ENABLED && !on && t.pressed == i) t.pressed = -1;
  return TRUE;
}

LRESULT CALLBACK ToolbarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCDESTROY) {
    if (Toolbar *t = state<Toolbar>(h)) {
      if (t->ownImages && t->images) ImageList_Destroy(t->images);
    }
  }
  Toolbar *t = lifecycle<Toolbar>(h, msg);
  if (!t) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE:
      if (style(h) & TBSTYLE_TOOLTIPS) {
        t->tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr, nullptr,
                                  nullptr);
      }
      autoSize(h, *t);
      return 0;
    case WM_DESTROY:
      if (t->tips) DestroyWindow(t->tips);
      t->tips = nullptr;
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *t);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SIZE:
      if (style(h) & TBSTYLE_WRAPABLE) layout(h, *t);
      return 0;
    case WM_SETFONT:
      t->font = (HFONT)wp;
      layout(h, *t);
      return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_NOTIFY: {
      // the tips' requests go on to the owner, with the command id as the tool's id
      auto *n = (NMHDR *)lp;
      if (n && t->tips && n->hwndFrom == t->tips) return SendMessageA(ownerOf(h, *t), WM_NOTIFY, wp, lp);
      return 0;
    }
    case WM_MOUSEMOVE: {
      relayToTips(h, *t, msg, wp, lp);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      int i = hitButton(*t, pt);
      if (t->pressed >= 0) {
        bool in = i == t->pressed;
        if (in != t->pressedIn) {
          t->pressedIn = in;
          invalidateButton(h, *t, t->pressed);
        }
      } else if (style(h) & TBSTYLE_FLAT) {
        bool live = i >= 0 && !isSep(t->buttons[i]) && (t->buttons[i].state & TBSTATE_ENABLED);
        setHot(h, *t, live ? i : -1);
      }
      return 0;
    }
    case WM_TIMER:
      if (wp == kHotTimer) {
        POINT pt;
        GetCursorPos(&pt);
        if (WindowFromPoint(pt) != h) setHot(h, *t, -1);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      relayToTips(h, *t, msg, wp, lp);
      int i = hitButton(*t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      if (i < 0 || isSep(t->buttons[i]) || !(t->buttons[i].state & TBSTATE_ENABLED)) return 0;
      t->pressed = i;
      t->pressedIn = true;
      SetCapture(h);
      invalidateButton(h, *t, i);
      return 0;
    }
    case WM_LBUTTONUP: {
      relayToTips(h, *t, msg, wp, lp);
      int i = t->pressed;
      bool in = t->pressedIn;
      t->pressed = -1;
      if (GetCapture() == h) ReleaseCapture();
      if (i < 0 || i >= (int)t->buttons.size()) return 0;
      invalidateButton(h, *t, i);
      if (!in) return 0;
      Button &b = t->buttons[i];
      if ((b.style & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP) checkInGroup(h, *t, i);
      else if (b.style & TBSTYLE_CHECK) b.state ^= TBSTATE_CHECKED;
      int id = b.id;
      SendMessageA(ownerOf(h, *t), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)h);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (t->pressed >= 0 && (HWND)lp != h) {
        invalidateButton(h, *t, t->pressed);
        t->pressed = -1;
      }
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      relayToTips(h, *t, msg, wp, lp);
      return DefWindowProcA(h, msg, wp, lp);

    case TB_BUTTONSTRUCTSIZE: return 0;
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
      if (!lp) return FALSE;
      auto *recs = (const TBBUTTON *)lp;
      size_t n = msg == TB_ADDBUTTONSA ? std::min<WPARAM>(wp, 4096) : 1;
      size_t at = t->buttons.size();
      if (msg == TB_INSERTBUTTONA && (int)wp >= 0) at = std::min<size_t>((size_t)(int)wp, t->buttons.size());
      for (size_t k = 0; k < n; k++) t->buttons.insert(t->buttons.begin() + (long)(at + k), fromRecord(recs[k]));
      autoSize(h, *t);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      if (wp >= t->buttons.size()) return FALSE;
      t->buttons.erase(t->buttons.begin() + (long)wp);
      if (t->pressed == (int)wp) t->pressed = -1;
      else if (t->pressed > (int)wp) t->pressed--;
      t->hot = -1;
      autoSize(h, *t);
      return TRUE;
    }
    case TB_MOVEBUTTON: {
      if (wp >= t->buttons.size() || (size_t)lp >= t->buttons.size()) return FALSE;
      Button b = t->buttons[wp];
      t->buttons.erase(t->buttons.begin() + (long)wp);
      t->buttons.insert(t->buttons.begin() + (long)lp, b);
      layout(h, *t);
      return TRUE;
    }
    case TB_GETBUTTON:
      if (wp >= t->buttons.size() || !lp) return FALSE;
      toRecord(t->buttons[wp], (TBBUTTON *)lp);
      return TRUE;
    case TB_BUTTONCOUNT: return (LRESULT)t->buttons.size();
    case TB_COMMANDTOINDEX: return indexOfCommand(*t, (int)wp);
    case TB_GETITEMRECT:
      if (wp >= t->buttons.size() || !lp || !visible(t->buttons[wp])) return FALSE;
      *(RECT *)lp = t->buttons[wp].rc;
      return TRUE;
    case TB_GETRECT: {
      int i = indexOfCommand(*t, (int)wp);
      if (i < 0 || !lp || !visible(t->buttons[i])) return FALSE;
      *(RECT *)lp = t->buttons[i].rc;
      return TRUE;
    }
    case TB_HITTEST: {
      if (!lp) return -1;
      int i = hitButton(*t, *(const POINT *)lp);
      if (i < 0) return -1;
      return isSep(t->buttons[i]) ? -i - 1 : i;  // a separator answers negative
    }
    case TB_SETBUTTONSIZE: {
      int cx = LOWORD(lp), cy = HIWORD(lp);
      if (cx <= 0 || cy <= 0) return FALSE;
      t->btnCx = std::min(cx, 1024);
      t->btnCy = std::min(cy, 1024);
      t->sizeSet = true;
      autoSize(h, *t);
      return TRUE;
    }
    case TB_GETBUTTONSIZE: return MAKELONG(t->btnCx, t->btnCy);
    case TB_SETBITMAPSIZE: {
      int cx = LOWORD(lp), cy = HIWORD(lp);
      if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return FALSE;
      bool changed = cx != t->bmpCx || cy != t->bmpCy;
      t->bmpCx = cx;
      t->bmpCy = cy;
      if (changed && t->ownImages && t->images) rebuildImages(*t);  // the images are cut again
      // the buttons grow to hold the images
      if (!t->sizeSet || t->btnCx < cx + t->padX || t->btnCy < cy + t->padY) {
        t->btnCx = std::max(t->btnCx, cx + t->padX);
        t->btnCy = std::max(t->btnCy, cy + t->padY);
      }
      autoSize(h, *t);
      return TRUE;
    }
    case TB_ADDBITMAP: {
      int r = addBitmap(*t, (int)wp, (const TBADDBITMAP *)lp);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case TB_REPLACEBITMAP: {
      bool ok = replaceBitmap(*t, (const TBREPLACEBITMAP *)lp);
      InvalidateRect(h, nullptr, TRUE);
      return ok;
    }
    case TB_SETIMAGELIST:
    case TB_SETDISABLEDIMAGELIST:
    case TB_SETHOTIMAGELIST: {
      HIMAGELIST &slot = msg == TB_SETIMAGELIST ? t->images : msg == TB_SETDISABLEDIMAGELIST ? t->disabled
                                                                                              : t->hotImages;
      HIMAGELIST old = slot;
      if (msg == TB_SETIMAGELIST && t->ownImages) {
        // the list the bar made for itself goes; a list the program gives stays the program's
        if (old) ImageList_Destroy(old);
        old = nullptr;
        t->ownImages = false;
        t->bitmaps.clear();
      }
      slot = (HIMAGELIST)lp;
      if (msg == TB_SETIMAGELIST && slot) ImageList_GetIconSize(slot, &t->bmpCx, &t->bmpCy);
      InvalidateRect(h, nullptr, TRUE);
      return (LRESULT)old;
    }
    case TB_GETIMAGELIST: return (LRESULT)t->images;
    case TB_GETDISABLEDIMAGELIST: return (LRESULT)t->disabled;
    case TB_GETHOTIMAGELIST: return (LRESULT)t->hotImages;
    case TB_ADDSTRINGA: return addStrings(*t, (HINSTANCE)wp, lp);
    case TB_GETBUTTONTEXTA: {
      int i = indexOfCommand(*t, (int)wp);
      if (i < 0) return -1;
      std::string s = textOf(*t, t->buttons[i]);
      if (lp) memcpy((char *)lp, s.c_str(), s.size() + 1);  // the caller's buffer holds the length asked first
      return (LRESULT)s.size();
    }
    case TB_ENABLEBUTTON: return setState(h, *t, wp, TBSTATE_ENABLED, LOWORD(lp) != 0);
    case TB_CHECKBUTTON: return setState(h, *t, wp, TBSTATE_CHECKED, LOWORD(lp) != 0);
    case TB_PRESSBUTTON: return setState(h, *t, wp, TBSTATE_PRESSED, LOWORD(lp) != 0);
    case TB_HIDEBUTTON: return setState(h, *t, wp, TBSTATE_HIDDEN, LOWORD(lp) != 0);
    case TB_INDETERMINATE: return setState(h, *t, wp, TBSTATE_INDETERMINATE, LOWORD(lp) != 0);
    case TB_MARKBUTTON: return setState(h, *t, wp, TBSTATE_MARKED, LOWORD(lp) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN:
    case TB_ISBUTTONINDETERMINATE:
    case TB_ISBUTTONHIGHLIGHTED: {
      int i = indexOfCommand(*t, (int)wp);
      if (i < 0) return FALSE;
      BYTE bit = msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : msg == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                 : msg == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED : msg == TB_ISBUTTONHIDDEN ? TBSTATE_HIDDEN
                 : msg == TB_ISBUTTONINDETERMINATE ? TBSTATE_INDETERMINATE : TBSTATE_MARKED;
      return (t->buttons[i].state & bit) != 0;
    }
    case TB_SETSTATE: {
      int i = indexOfCommand(*t, (int)wp);
      if (i < 0) return FALSE;
      BYTE was = t->buttons[i].state;
      t->buttons[i].state = (BYTE)LOWORD(lp);
      if ((was ^ t->buttons[i].state) & (TBSTATE_HIDDEN | TBSTATE_WRAP)) layout(h, *t);
      else invalidateButton(h, *t, i);
      return TRUE;
    }
    case TB_GETSTATE: {
      int i = indexOfCommand(*t, (int)wp);
      return i < 0 ? -1 : t->buttons[i].state;
    }
    case TB_SETCMDID:
      if (wp >= t->buttons.size()) return FALSE;
      t->buttons[wp].id = (int)lp;
      updateTips(h, *t);
      return TRUE;
    case TB_CHANGEBITMAP: {
      int i = indexOfCommand(*t, (int)wp);
      if (i < 0) return FALSE;
      t->buttons[i].image = (int)lp;
      invalidateButton(h, *t, i);
      return TRUE;
    }
    case TB_GETBITMAP: {
      int i = indexOfCommand(*t, (int)wp);
      return i < 0 ? -1 : t->buttons[i].image;
    }
    case TB_GETBUTTONINFOA:
    case TB_SETBUTTONINFOA: {
      auto *bi = (TBBUTTONINFOA *)lp;
      int i = buttonFromInfo(*t, wp, bi);
      if (i < 0 || bi->cbSize < 32) return -1;  // 32: the record's size in 32-bit programs
      Button &b = t->buttons[i];
      if (msg == TB_GETBUTTONINFOA) {
        if (bi->dwMask & TBIF_COMMAND) bi->idCommand = b.id;
        if (bi->dwMask & TBIF_IMAGE) bi->iImage = b.image;
        if (bi->dwMask & TBIF_STATE) bi->fsState = b.state;
        if (bi->dwMask & TBIF_STYLE) bi->fsStyle = b.style;
        if (bi->dwMask & TBIF_LPARAM) bi->lParam = b.data;
        if (bi->dwMask & TBIF_SIZE) bi->cx = (WORD)(b.rc.right - b.rc.left);
        if ((bi->dwMask & TBIF_TEXT) && bi->pszText && bi->cchText > 0)
          copyCut(bi->pszText, (size_t)bi->cchText, textOf(*t, b));
        return i;
      }
      if (bi->dwMask & TBIF_COMMAND) b.id = bi->idCommand;
      if (bi->dwMask & TBIF_IMAGE) b.image = bi->iImage;
      if (bi->dwMask & TBIF_STATE) b.state = bi->fsState;
      if (bi->dwMask & TBIF_STYLE) b.style = bi->fsStyle;
      if (bi->dwMask & TBIF_LPARAM) b.data = bi->lParam;
      if (bi->dwMask & TBIF_SIZE) {
        if (isSep(b)) b.image = bi->cx;  // a separator keeps its width in the image index
        else b.cx = bi->cx;
      }
      if ((bi->dwMask & TBIF_TEXT) && bi->pszText) b.text = bi->pszText;
      layout(h, *t);
      return TRUE;
    }
    case TB_AUTOSIZE: autoSize(h, *t); return 0;
    case TB_SETPARENT: {
      HWND old = ownerOf(h, *t);
      t->owner = (HWND)wp;
      return (LRESULT)old;
    }
    case TB_GETTOOLTIPS: return (LRESULT)t->tips;
    case TB_SETTOOLTIPS:
      t->tips = (HWND)wp;
      updateTips(h, *t);
      return 0;
    case TB_GETROWS: return t->rows;
    case TB_SETROWS: return 0;  // rows follow the width
    case TB_SETINDENT:
      t->indent = std::max(0, (int)wp);
      layout(h, *t);
      return TRUE;
    case TB_SETSTYLE:
      SetWindowLongA(h, GWL_STYLE, (LONG)((style(h) & 0xFFFF0000u) | (lp & 0xFFFF)));
      layout(h, *t);
      return 0;
    case TB_GETSTYLE: return style(h) & 0xFFFF;
    case TB_GETMAXSIZE:
      if (!lp) return FALSE;
      *(SIZE *)lp = t->extent;
      return TRUE;
    case TB_SETEXTENDEDSTYLE: {
      DWORD old = t->exStyle;
      t->exStyle = (DWORD)lp;
      return old;
    }
    case TB_GETEXTENDEDSTYLE: return t->exStyle;
    case TB_SETPADDING: {
      LRESULT old = MAKELONG(t->padX, t->padY);
      t->padX = LOWORD(lp);
      t->padY = HIWORD(lp);
      return old;
    }
    case TB_GETPADDING: return MAKELONG(t->padX, t->padY);
    case TB_GETHOTITEM: return t->hot;
    case TB_SETHOTITEM: {
      int old = t->hot;
      setHot(h, *t, (int)wp < (int)t->buttons.size() ? (int)wp : -1);
      return old;
    }
    case TB_SETMAXTEXTROWS:
    case TB_SETBUTTONWIDTH: return TRUE;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

struct Register {
  Register() { registerControlClass(TOOLBARCLASSNAMEA, ToolbarProc, CS_DBLCLKS); }
} g_register;

}  // namespace
}  // namespace lvcc

extern "C" HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bmInst, UINT_PTR bmId,
                                LPCTBBUTTON buttons, int numButtons, int dxButton, int dyButton, int dxBitmap,
                                int dyBitmap, UINT structSize) {
  HWND h = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", style | WS_CHILD, 0, 0, 100, 30, parent, (HMENU)(UINT_PTR)id,
                           nullptr, nullptr);
  if (!h) return nullptr;
  SendMessageA(h, TB_BUTTONSTRUCTSIZE, structSize, 0);
  if (dxBitmap > 0 && dyBitmap > 0) SendMessageA(h, TB_SETBITMAPSIZE, 0, MAKELONG(dxBitmap, dyBitmap));
  if (dxButton > 0 && dyButton > 0) SendMessageA(h, TB_SETBUTTONSIZE, 0, MAKELONG(dxButton, dyButton));
  if (bitmaps > 0) {
    TBADDBITMAP ab{bmInst, bmId};
    SendMessageA(h, TB_ADDBITMAP, (WPARAM)bitmaps, (LPARAM)&ab);
  }
  if (buttons && numButtons > 0) SendMessageA(h, TB_ADDBUTTONSA, (WPARAM)numButtons, (LPARAM)buttons);
  return h;
}
