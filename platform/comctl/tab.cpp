// The tab control ("SysTabControl32"): a row (or rows, TCS_MULTILINE) of tabs over a
// display area. Tabs carry a text, an image of the control's image list and a value. A
// click or an arrow key moves the selection, asking the parent first (TCN_SELCHANGING; a
// non-zero answer keeps the old tab) and telling it after (TCN_SELCHANGE). TCM_ADJUSTRECT
// converts between the control's rectangle and its display area. With TCS_TOOLTIPS the
// tabs have tips whose texts the parent gives (the tool id is the tab index). A single line
// of tabs wider than the control gets a pair of arrows (an up-down control) at its right end
// that scrolls the tabs; a change of the selection scrolls it into view.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bars_internal.h"

namespace lvcc {
namespace {

constexpr int kFrame = 2;     // the display area's edge
constexpr int kInset = 2;     // between the edge and the display area
constexpr int kRaise = 2;     // the selected tab stands this much higher
constexpr int kImageGap = 3;  // between image and text

struct Item {
  std::string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
  RECT rc{};   // laid out
  int row = 0;
};

struct Tabs {
  std::vector<Item> items;
  int sel = -1, focus = -1;
  HIMAGELIST images = nullptr;
  int padX = 6, padY = 3;
  int minWidth = -1;  // -1: the default
  int fixedCx = 0, fixedCy = 0;
  int rows = 1;
  int tabH = 0;
  int first = 0;  // the first tab shown on a single line that does not fit
  HFONT font = nullptr;
  HWND tips = nullptr;
  HWND arrows = nullptr;  // the up-down control of a single line that does not fit
};

DWORD style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

int defaultMinWidth(HDC dc) { return textExtent(dc, "M").cx * 4; }

// Places the tabs: widths from texts and images, rows broken at the control's width,
// the selected tab's row nearest the display area; with `follow` a single line is scrolled
// so that the selected tab shows whole.
void layout(HWND h, Tabs &t, bool follow = true) {
  RECT cl;
  GetClientRect(h, &cl);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, controlFont(t.font));
  int textH = textExtent(dc, "Ag").cy;
  int iw = 0, ih = 0;
  if (t.images) ImageList_GetIconSize(t.images, &iw, &ih);
  t.tabH = t.fixedCy > 0 ? t.fixedCy : std::max(textH, ih) + 2 * t.padY + 1;
  int minW = t.minWidth >= 0 ? t.minWidth : defaultMinWidth(dc);
  std::vector<int> widths;
  for (const Item &it : t.items) {
    int w;
    if (t.fixedCx > 0 && (style(h) & TCS_FIXEDWIDTH)) {
      w = t.fixedCx;
    } else {
      w = 2 * t.padX + textExtent(dc, it.text).cx;
      if (t.images && it.image >= 0) w += iw + (it.text.empty() ? 0 : kImageGap);
      w = std::max(w, minW);
    }
    widths.push_back(w);
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  bool multi = (style(h) & TCS_MULTILINE) != 0;
  int avail = std::max<int>(1, cl.right - 2 * kRaise);
  // rows
  int row = 0, x = 0;
  for (size_t i = 0; i < t.items.size(); i++) {
    if (multi && x > 0 && x + widths[i] > avail) {
      row++;
      x = 0;
    }
    t.items[i].row = row;
    x += widths[i];
  }
  t.rows = multi ? row + 1 : 1;
  // single line: the arrows when the tabs do not fit, beside the tabs' room; the first tab
  // shown no later than the one from which the rest fit, the selected one in view
  int total = 0;
  for (int w : widths) total += w;
  const bool overflow = !multi && total > avail;
  const int arrowsH = std::max(8, t.tabH - 2), arrowsW = 2 * arrowsH;
  if (overflow) avail = std::max(1, avail - arrowsW);
  int lastFirst = 0;
  if (!multi) {
    for (int span = total; lastFirst < (int)widths.size() && span > avail; ++lastFirst) span -= widths[lastFirst];
    lastFirst = std::min(lastFirst, std::max(0, (int)t.items.size() - 1));
    t.first = std::clamp(t.first, 0, lastFirst);
    if (follow) {
      if (t.sel >= 0 && t.sel < t.first) t.first = t.sel;
      while (t.sel > t.first) {
        int span = 0;
        for (int k = t.first; k <= t.sel; k++) span += widths[k];
        if (span <= avail) break;
        t.first++;
      }
    }
  } else {
    t.first = 0;
  }
  if (overflow) {
    if (!t.arrows)
      t.arrows = CreateWindowExA(0, UPDOWN_CLASSA, "", WS_CHILD | UDS_HORZ, 0, 0, 0, 0, h, nullptr, nullptr, nullptr);
    if (t.arrows) {
      SetWindowPos(t.arrows, HWND_TOP, cl.right - arrowsW, kRaise + t.tabH - arrowsH, arrowsW, arrowsH,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
      SendMessageA(t.arrows, UDM_SETRANGE32, 0, lastFirst);
      SendMessageA(t.arrows, UDM_SETPOS32, 0, t.first);
    }
  } else if (t.arrows && IsWindowVisible(t.arrows)) {
    ShowWindow(t.arrows, SW_HIDE);
  }
  int selRow = t.sel >= 0 && t.sel < (int)t.items.size() ? t.items[t.sel].row : 0;
  x = kRaise;
  int lastRow = -1;
  for (size_t i = 0; i < t.items.size(); i++) {
    Item &it = t.items[i];
    if (!multi && (int)i < t.first) {
      it.rc = RECT{0, 0, 0, 0};
      continue;
    }
    if (it.row != lastRow) {
      x = kRaise;
      lastRow = it.row;
    }
    // rows are stacked from the top; the selected row moves to the bottom
    int shown = it.row == selRow ? t.rows - 1 : (it.row > selRow ? it.row - 1 : it.row);
    int y = kRaise + shown * t.tabH;
    it.rc = RECT{x, y, x + widths[i], y + t.tabH};
    x += widths[i];
  }
  // a full row stretches to the width in multi-line mode
  if (multi && t.rows > 1) {
    for (int r = 0; r < t.rows; r++) {
      std::vector<int> idx;
      for (size_t i = 0; i < t.items.size(); i++)
        if (t.items[i].row == r) idx.push_back((int)i);
      if (idx.empty() || r == t.rows - 1) continue;
      int used = t.items[idx.back()].rc.right - kRaise, extra = avail - used;
      if (extra <= 0) continue;
      int shift = 0;
      for (size_t k = 0; k < idx.size(); k++) {
        int add = extra / (int)idx.size() + ((int)k < extra % (int)idx.size() ? 1 : 0);
        Item &it = t.items[idx[k]];
        it.rc.left += shift;
        shift += add;
        it.rc.right += shift;
      }
    }
  }
  InvalidateRect(h, nullptr, TRUE);
  if (t.tips) {
    for (size_t i = 0; i < t.items.size() + 8; i++) {  // drop the old tools, add one a tab
      TOOLINFOA ti{};
      ti.cbSize = sizeof ti;
      ti.hwnd = h;
      ti.uId = i;
      SendMessageA(t.tips, TTM_DELTOOLA, 0, (LPARAM)&ti);
    }
    for (size_t i = 0; i < t.items.size(); i++) {
      TOOLINFOA ti{};
      ti.cbSize = sizeof ti;
      ti.hwnd = h;
      ti.uId = i;
      ti.rect = t.items[i].rc;
      ti.lpszText = LPSTR_TEXTCALLBACKA;
      SendMessageA(t.tips, TTM_ADDTOOLA, 0, (LPARAM)&ti);
    }
  }
}

int stripHeight(const Tabs &t) { return kRaise + t.rows * t.tabH; }

RECT displayFromWindow(const Tabs &t, RECT r) {
  r.left += kFrame + kInset;
  r.right -= kFrame + kInset;
  r.top += stripHeight(t) + kInset;
  r.bottom -= kFrame + kInset;
  return r;
}

RECT windowFromDisplay(const Tabs &t, RECT r) {
  r.left -= kFrame + kInset;
  r.right += kFrame + kInset;
  r.top -= stripHeight(t) + kInset;
  r.bottom += kFrame + kInset;
  return r;
}

int hit(const Tabs &t, POINT pt, UINT *flags) {
  for (size_t i = 0; i < t.items.size(); i++) {
    RECT r = t.items[i].rc;
    if ((int)i == t.sel) InflateRect(&r, kRaise, 0), r.top -= kRaise;
    if (PtInRect(&r, pt)) {
      if (flags) *flags = TCHT_ONITEM;
      return (int)i;
    }
  }
  if (flags) *flags = TCHT_NOWHERE;
  return -1;
}

// A move of the selection asked for by the user: the parent may refuse it.
void userSelect(HWND h, Tabs &t, int i) {
  if (i < 0 || i >= (int)t.items.size() || i == t.sel) return;
  NMHDR n{};
  if (LvSendNotify(h, TCN_SELCHANGING, &n)) return;
  t.sel = t.focus = i;
  layout(h, t);
  NMHDR c{};
  LvSendNotify(h, TCN_SELCHANGE, &c);
}

void paint(HWND h, HDC dc, Tabs &t) {
  RECT cl;
  GetClientRect(h, &cl);
  fillColor(dc, cl, GetSysColor(COLOR_BTNFACE));
  RECT frame{0, stripHeight(t), cl.right, cl.bottom};
  DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = SelectObject(dc, controlFont(t.font));
  int iw = 0, ih = 0;
  if (t.images) ImageList_GetIconSize(t.images, &iw, &ih);
  // the selected tab last, over its neighbours and the frame's top edge
  std::vector<int> order;
  for (int i = 0; i < (int)t.items.size(); i++)
    if (i != t.sel) order.push_back(i);
  if (t.sel >= 0 && t.sel < (int)t.items.size()) order.push_back(t.sel);
  for (int i : order) {
    Item &it = t.items[i];
    if (it.rc.right <= it.rc.left) continue;
    bool sel = i == t.sel;
    RECT r = it.rc;
    if (sel) {
      InflateRect(&r, kRaise, 0);
      r.top -= kRaise;
      r.bottom += kFrame;  // over the frame's top edge
    }
    fillColor(dc, r, GetSysColor(COLOR_BTNFACE));
    RECT e = r;
    DrawEdge(dc, &e, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
    RECT c = it.rc;
    if (sel) OffsetRect(&c, 0, -1);
    int content = textExtent(dc, it.text).cx;
    bool img = t.images && it.image >= 0;
    if (img) content += iw + (it.text.empty() ? 0 : kImageGap);
    int x = c.left + (c.right - c.left - content) / 2;
    if (img) {
      ImageList_Draw(t.images, it.image, dc, x, c.top + (c.bottom - c.top - ih) / 2, ILD_TRANSPARENT);
      x += iw + kImageGap;
    }
    RECT tr{x, c.top, c.right, c.bottom};
    drawLabel(dc, it.text, tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER, GetSysColor(COLOR_BTNTEXT));
    if (sel && GetFocus() == h) {
      RECT f = it.rc;
      InflateRect(&f, -2, -2);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, old);
}

bool readItem(Item &it, const TCITEMA *ti) {
  if (!ti) return false;
  if (ti->mask & TCIF_TEXT) it.text = ti->pszText && ti->pszText != LPSTR_TEXTCALLBACKA ? ti->pszText : "";
  if (ti->mask & TCIF_IMAGE) it.image = ti->iImage;
  if (ti->mask & TCIF_PARAM) it.param = ti->lParam;
  if (ti->mask & TCIF_STATE) it.state = (it.state & ~ti->dwStateMask) | (ti->dwState & ti->dwStateMask);
  return true;
}

LRESULT CALLBACK TabProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Tabs *t = lifecycle<Tabs>(h, msg);
  if (!t) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE:
      if (style(h) & TCS_TOOLTIPS)
        t->tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr, nullptr,
                                  nullptr);
      layout(h, *t);
      return 0;
    case WM_DESTROY:
      if (t->tips) DestroyWindow(t->tips);
      t->tips = nullptr;
      t->arrows = nullptr;  // a child, destroyed with the control
      return 0;
    case WM_HSCROLL:
      if (t->arrows && HWND(lp) == t->arrows && LOWORD(wp) == SB_THUMBPOSITION) {
        t->first = int(SendMessageA(t->arrows, UDM_GETPOS32, 0, 0));
        layout(h, *t, false);
      }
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
    case WM_STYLECHANGED: layout(h, *t, false); return 0;
    case WM_SETFONT:
      t->font = (HFONT)wp;
      layout(h, *t);
      return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_NOTIFY: {
      auto *n = (NMHDR *)lp;
      if (n && t->tips && n->hwndFrom == t->tips && GetParent(h)) return SendMessageA(GetParent(h), WM_NOTIFY, wp, lp);
      return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
      if (t->tips) {
        MSG m{h, msg, wp, lp, GetMessageTime(), {0, 0}};
        SendMessageA(t->tips, TTM_RELAYEVENT, 0, (LPARAM)&m);
      }
      return 0;
    case WM_LBUTTONDOWN: {
      if (t->tips) {
        MSG m{h, msg, wp, lp, GetMessageTime(), {0, 0}};
        SendMessageA(t->tips, TTM_RELAYEVENT, 0, (LPARAM)&m);
      }
      int i = hit(*t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, nullptr);
      if (i < 0) return 0;
      if (!(style(h) & TCS_FOCUSNEVER) && GetFocus() != h) SetFocus(h);
      userSelect(h, *t, i);
      return 0;
    }
    case WM_KEYDOWN: {
      NMTCKEYDOWN kd{};
      kd.wVKey = (WORD)wp;
      kd.flags = (UINT)lp;
      LvSendNotify(h, TCN_KEYDOWN, &kd.hdr);
      if (wp == VK_LEFT || wp == VK_UP) userSelect(h, *t, t->sel - 1);
      else if (wp == VK_RIGHT || wp == VK_DOWN) userSelect(h, *t, t->sel + 1);
      else if (wp == VK_HOME) userSelect(h, *t, 0);
      else if (wp == VK_END) userSelect(h, *t, (int)t->items.size() - 1);
      return 0;
    }
    case TCM_GETIMAGELIST: return (LRESULT)t->images;
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = t->images;
      t->images = (HIMAGELIST)lp;
      layout(h, *t);
      return (LRESULT)old;
    }
    case TCM_GETITEMCOUNT: return (LRESULT)t->items.size();
    case TCM_INSERTITEMA: {
      Item it;
      if (!readItem(it, (const TCITEMA *)lp) || (int)wp < 0) return -1;
      size_t at = std::min<size_t>(wp, t->items.size());
      t->items.insert(t->items.begin() + (long)at, it);
      if (t->sel >= (int)at) t->sel++;
      if (t->focus >= (int)at) t->focus++;
      if (t->sel < 0) t->sel = t->focus = 0;  // the first tab is selected
      layout(h, *t);
      return (LRESULT)at;
    }
    case TCM_SETITEMA:
    case TCM_GETITEMA: {
      auto *ti = (TCITEMA *)lp;
      if (!ti || wp >= t->items.size()) return FALSE;
      Item &it = t->items[wp];
      if (msg == TCM_SETITEMA) {
        readItem(it, ti);
        layout(h, *t);
        return TRUE;
      }
      if ((ti->mask & TCIF_TEXT) && ti->pszText && ti->cchTextMax > 0)
        copyCut(ti->pszText, (size_t)ti->cchTextMax, it.text);
      if (ti->mask & TCIF_IMAGE) ti->iImage = it.image;
      if (ti->mask & TCIF_PARAM) ti->lParam = it.param;
      if (ti->mask & TCIF_STATE) ti->dwState = it.state & ti->dwStateMask;
      return TRUE;
    }
    case TCM_DELETEITEM: {
      if (wp >= t->items.size()) return FALSE;
      t->items.erase(t->items.begin() + (long)wp);
      int n = (int)t->items.size();
      if (t->sel == (int)wp) t->sel = -1;  // no tab is selected after the selected one goes
      else if (t->sel > (int)wp) t->sel--;
      if (t->focus >= n || t->focus == (int)wp) t->focus = t->sel;
      else if (t->focus > (int)wp) t->focus--;
      layout(h, *t);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      t->items.clear();
      t->sel = t->focus = -1;
      layout(h, *t);
      return TRUE;
    case TCM_GETITEMRECT:
      if (wp >= t->items.size() || !lp) return FALSE;
      *(RECT *)lp = t->items[wp].rc;
      return TRUE;
    case TCM_GETCURSEL: return t->sel;
    case TCM_SETCURSEL: {
      int old = t->sel;
      if ((int)wp < 0 || wp >= t->items.size()) return -1;
      t->sel = t->focus = (int)wp;  // the program's own change is not reported
      layout(h, *t);
      return old;
    }
    case TCM_GETCURFOCUS: return t->focus;
    case TCM_SETCURFOCUS:
      if ((int)wp < 0 || wp >= t->items.size()) return 0;
      if (style(h) & TCS_BUTTONS) {
        t->focus = (int)wp;
        InvalidateRect(h, nullptr, TRUE);
      } else {
        userSelect(h, *t, (int)wp);  // on tabs the focus is the selection
      }
      return 0;
    case TCM_HITTEST: {
      auto *hi = (TCHITTESTINFO *)lp;
      if (!hi) return -1;
      return hit(*t, hi->pt, &hi->flags);
    }
    case TCM_SETITEMEXTRA: return wp <= sizeof(LPARAM) && t->items.empty();
    case TCM_ADJUSTRECT: {
      auto *r = (RECT *)lp;
      if (!r) return 0;
      *r = wp ? windowFromDisplay(*t, *r) : displayFromWindow(*t, *r);
      return 0;
    }
    case TCM_SETITEMSIZE: {
      LRESULT old = MAKELONG(t->fixedCx, t->fixedCy ? t->fixedCy : t->tabH);
      t->fixedCx = std::clamp<int>((short)LOWORD(lp), 0, 2000);
      t->fixedCy = std::clamp<int>((short)HIWORD(lp), 0, 2000);
      layout(h, *t);
      return old;
    }
    case TCM_REMOVEIMAGE:
      if (t->images && ImageList_Remove(t->images, (int)wp)) {
        for (Item &it : t->items)
          if (it.image == (int)wp) it.image = -1;
          else if (it.image > (int)wp) it.image--;
        layout(h, *t);
      }
      return 0;
    case TCM_SETPADDING:
      t->padX = std::clamp<int>((short)LOWORD(lp), 0, 200);
      t->padY = std::clamp<int>((short)HIWORD(lp), 0, 200);
      layout(h, *t);
      return 0;
    case TCM_GETROWCOUNT: return t->rows;
    case TCM_GETTOOLTIPS: return (LRESULT)t->tips;
    case TCM_SETTOOLTIPS:
      t->tips = (HWND)wp;
      layout(h, *t);
      return 0;
    case TCM_SETMINTABWIDTH: {
      HDC dc = GetDC(h);
      HGDIOBJ old = SelectObject(dc, controlFont(t->font));
      int was = t->minWidth >= 0 ? t->minWidth : defaultMinWidth(dc);
      SelectObject(dc, old);
      ReleaseDC(h, dc);
      t->minWidth = (int)lp < 0 ? -1 : std::min((int)lp, 2000);
      layout(h, *t);
      return was;
    }
    case TCM_DESELECTALL: return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

struct Register {
  Register() { registerControlClass(WC_TABCONTROLA, TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }
} g_register;

}  // namespace
}  // namespace lvcc
