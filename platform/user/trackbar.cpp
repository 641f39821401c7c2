// The track bar ("msctls_trackbar32"): a thumb on a channel that picks a position in a range,
// moved by the arrow, page, Home and End keys, by the wheel (a line a notch), by clicks on the
// channel (a page toward the click) and by dragging the thumb. Every move is reported to the
// parent with WM_HSCROLL (WM_VSCROLL when vertical), the code in the low word and the track bar
// as lParam.
#include <algorithm>

#include "user_internal.h"

namespace lvu {

namespace {
constexpr int kThumbLen = 11;    // along the channel
constexpr int kThumbBreadth = 20;
constexpr int kTickLen = 3;
constexpr int kMargin = 2;

struct TbCtl {
  LONG mn = 0, mx = 100, pos = 0;
  LONG line = 1, page = 20;
  bool pageSet = false;
  LONG freq = 1;
  bool dragging = false;
  int grab = 0;     // offset of the mouse from the thumb's leading edge
  LONG trackPos = 0;
  bool paging = false;
  int wheel = 0;  // the wheel's turn not yet a whole notch
};

LONG hiOf(const TbCtl &t) { return std::max(t.mn, t.mx); }
LONG clampPos(const TbCtl &t, int64_t p) { return (LONG)std::clamp<int64_t>(p, t.mn, hiOf(t)); }

void rangeChanged(TbCtl &t) {
  if (!t.pageSet) t.page = std::max<LONG>(1, (LONG)(((int64_t)hiOf(t) - t.mn) / 5));
  t.pos = clampPos(t, t.pos);
}

struct Geo {
  bool vert;
  RECT channel;  // in client coordinates
  RECT thumb;
  int start, len;  // the run of thumb centres along the channel
  int tickA, tickB;  // tick rows (across): -1 when absent
};

Geo geometry(HWND h, const TbCtl &t, LONG pos) {
  RECT rc;
  GetClientRect(h, &rc);
  DWORD st = (DWORD)GetWindowLongA(h, GWL_STYLE);
  Geo g{};
  g.vert = (st & TBS_VERT) != 0;
  int along = g.vert ? rc.bottom : rc.right;
  int across = g.vert ? rc.right : rc.bottom;
  bool before = (st & TBS_TOP) != 0;  // TBS_LEFT when vertical
  bool after = !before;
  int room = across - 2 * kMargin - (before ? kTickLen + 1 : 0) - (after ? kTickLen + 1 : 0);
  int breadth = std::clamp(room, 4, kThumbBreadth);
  int a0 = kMargin + (before ? kTickLen + 1 : 0);
  g.tickA = before ? kMargin : -1;
  g.tickB = after ? a0 + breadth + 1 : -1;
  g.start = kMargin + kThumbLen / 2;
  g.len = std::max(0, along - 2 * g.start - 1);
  int mid = a0 + breadth / 2;
  int64_t span = (int64_t)hiOf(t) - t.mn;
  int c = g.start + (span > 0 ? (int)(((int64_t)pos - t.mn) * g.len / span) : 0);
  RECT ch{g.start - 2, mid - 3, g.start + g.len + 2, mid + 3};
  RECT th{c - kThumbLen / 2, a0, c - kThumbLen / 2 + kThumbLen, a0 + breadth};
  if (g.vert) {
    ch = RECT{ch.top, ch.left, ch.bottom, ch.right};
    th = RECT{th.top, th.left, th.bottom, th.right};
  }
  g.channel = ch;
  g.thumb = th;
  return g;
}

void notify(HWND h, WORD code, LONG pos) {
  bool vert = (GetWindowLongA(h, GWL_STYLE) & TBS_VERT) != 0;
  HWND p = GetParent(h);
  if (p) SendMessageA(p, vert ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, (WORD)pos), (LPARAM)h);
}

// Moves to a new position as the user asked; reports the move (no report when it stays).
void userMove(HWND h, TbCtl &t, int64_t to, WORD code) {
  LONG p = clampPos(t, to);
  if (p == t.pos) return;
  t.pos = p;
  InvalidateRect(h, nullptr, TRUE);
  notify(h, code, 0);
}

// The background: the brush the parent gives for WM_CTLCOLORSTATIC over the client area; a
// parent that gives the null brush wants its own background to show through, which it
// erases under the bar.
void eraseBack(HWND h, HDC dc) {
  RECT rc;
  GetClientRect(h, &rc);
  HWND p = GetParent(h);
  HBRUSH b = p ? (HBRUSH)SendMessageA(p, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)h) : nullptr;
  if (p && b == (HBRUSH)GetStockObject(NULL_BRUSH)) {
    POINT at{0, 0};
    MapWindowPoints(h, p, &at, 1);
    POINT old;
    OffsetViewportOrgEx(dc, -at.x, -at.y, &old);
    SendMessageA(p, WM_ERASEBKGND, (WPARAM)dc, 0);
    SetViewportOrgEx(dc, old.x, old.y, nullptr);
    return;
  }
  if (!b) b = (HBRUSH)DefWindowProcA(h, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)h);
  FillRect(dc, &rc, resolveBrush(b));
}

void paint(HWND h, HDC dc, const TbCtl &t) {
  RECT rc;
  GetClientRect(h, &rc);
  eraseBack(h, dc);
  Geo g = geometry(h, t, t.dragging ? t.trackPos : t.pos);
  RECT ch = g.channel;
  fillSolid(dc, ch, sysColor(COLOR_WINDOW));
  DrawEdge(dc, &ch, EDGE_SUNKEN, BF_RECT);
  DWORD st = (DWORD)GetWindowLongA(h, GWL_STYLE);
  int64_t span = (int64_t)hiOf(t) - t.mn;
  if ((st & TBS_AUTOTICKS) && span > 0 && g.len > 0) {
    COLORREF tc = sysColor(COLOR_BTNTEXT);
    int64_t step = std::max<LONG>(1, t.freq);
    int last = -1;
    for (int64_t v = t.mn;; v += step) {
      v = std::min<int64_t>(v, hiOf(t));
      int at = g.start + (int)((v - t.mn) * g.len / span);
      if (at != last) {  // a dense range marks each pixel once
        last = at;
        for (int row : {g.tickA, g.tickB}) {
          if (row < 0) continue;
          RECT tr = g.vert ? RECT{row, at, row + kTickLen, at + 1} : RECT{at, row, at + 1, row + kTickLen};
          fillSolid(dc, tr, tc);
        }
      }
      if (v == hiOf(t)) break;
    }
  }
  RECT th = g.thumb;
  fillSolid(dc, th, sysColor(IsWindowEnabled(h) ? COLOR_BTNFACE : COLOR_3DLIGHT));
  DrawEdge(dc, &th, EDGE_RAISED, BF_RECT);
  if (GetFocus() == h) DrawFocusRect(dc, &rc);
}
}  // namespace

LRESULT CALLBACK TrackBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  TbCtl *t = ctlData<TbCtl>(h);
  switch (msg) {
    case WM_NCCREATE:
      SetWindowLongPtrA(h, 0, (LONG_PTR) new TbCtl);
      return DefWindowProcA(h, msg, wp, lp);
    case WM_NCDESTROY:
      delete t;
      SetWindowLongPtrA(h, 0, 0);
      return DefWindowProcA(h, msg, wp, lp);
  }
  if (!t) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_ERASEBKGND:
      // the paint covers the whole bar anyway; a subclass that paints only part of it
      // relies on the erase for the rest
      if (wp) eraseBack(h, (HDC)wp);
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *t);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      switch (wp) {
        case VK_LEFT:
        case VK_UP: userMove(h, *t, (int64_t)t->pos - t->line, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: userMove(h, *t, (int64_t)t->pos + t->line, TB_LINEDOWN); break;
        case VK_PRIOR: userMove(h, *t, (int64_t)t->pos - t->page, TB_PAGEUP); break;
        case VK_NEXT: userMove(h, *t, (int64_t)t->pos + t->page, TB_PAGEDOWN); break;
        case VK_HOME: userMove(h, *t, t->mn, TB_TOP); break;
        case VK_END: userMove(h, *t, hiOf(*t), TB_BOTTOM); break;
      }
      return 0;
    }
    case WM_KEYUP:
      switch (wp) {
        case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
        case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END: notify(h, TB_ENDTRACK, 0); break;
      }
      return 0;
    case WM_MOUSEWHEEL: {
      // each notch a line, as the arrow keys move it: forward toward the minimum (up, left)
      if (t->dragging) return 0;
      t->wheel += (short)HIWORD(wp);
      int notches = t->wheel / WHEEL_DELTA;
      t->wheel -= notches * WHEEL_DELTA;
      LONG was = t->pos;
      for (; notches > 0; notches--) userMove(h, *t, (int64_t)t->pos - t->line, TB_LINEUP);
      for (; notches < 0; notches++) userMove(h, *t, (int64_t)t->pos + t->line, TB_LINEDOWN);
      if (t->pos != was) notify(h, TB_ENDTRACK, 0);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(h)) return 0;
      if (GetFocus() != h) SetFocus(h);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      Geo g = geometry(h, *t, t->pos);
      int at = g.vert ? pt.y : pt.x;
      int lead = g.vert ? g.thumb.top : g.thumb.left;
      SetCapture(h);
      if (PtInRect(&g.thumb, pt)) {
        t->dragging = true;
        t->grab = at - lead;
        t->trackPos = t->pos;
      } else {
        t->paging = true;
        if (at < lead) userMove(h, *t, (int64_t)t->pos - t->page, TB_PAGEUP);
        else userMove(h, *t, (int64_t)t->pos + t->page, TB_PAGEDOWN);
      }
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!t->dragging) return 0;
      Geo g = geometry(h, *t, t->pos);
      int at = (g.vert ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp)) - t->grab + kThumbLen / 2;
      int64_t span = (int64_t)hiOf(*t) - t->mn;
      LONG p = t->mn;
      if (g.len > 0 && span > 0) {
        int64_t off = std::clamp(at - g.start, 0, g.len);
        p = clampPos(*t, t->mn + (off * span + g.len / 2) / g.len);
      }
      if (p != t->trackPos) {
        t->trackPos = p;
        t->pos = p;
        InvalidateRect(h, nullptr, TRUE);
        notify(h, TB_THUMBTRACK, p);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED: {
      bool drag = t->dragging, pg = t->paging;
      if (!drag && !pg) return 0;
      t->dragging = t->paging = false;
      if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
      if (drag) notify(h, TB_THUMBPOSITION, t->trackPos);
      notify(h, TB_ENDTRACK, 0);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case TBM_GETPOS: return t->pos;
    case TBM_GETRANGEMIN: return t->mn;
    case TBM_GETRANGEMAX: return t->mx;
    case TBM_SETPOS:
      t->pos = clampPos(*t, (LONG)lp);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGE:
      t->mn = (SHORT)LOWORD(lp);
      t->mx = (SHORT)HIWORD(lp);
      rangeChanged(*t);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
      (msg == TBM_SETRANGEMIN ? t->mn : t->mx) = (LONG)lp;
      rangeChanged(*t);
      if (wp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETTICFREQ:
      t->freq = std::max<LONG>(1, (LONG)wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      LONG old = t->page;
      t->page = (LONG)lp;
      t->pageSet = true;
      return old;
    }
    case TBM_GETPAGESIZE: return t->page;
    case TBM_SETLINESIZE: {
      LONG old = t->line;
      t->line = (LONG)lp;
      return old;
    }
    case TBM_GETLINESIZE: return t->line;
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
      if (lp) {
        Geo g = geometry(h, *t, t->dragging ? t->trackPos : t->pos);
        *(RECT *)lp = msg == TBM_GETTHUMBRECT ? g.thumb : g.channel;
      }
      return 0;
  }
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace lvu
