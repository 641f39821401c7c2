// The default window procedure, the standard frame and the drawing helpers the controls
// share.
#include <algorithm>
#include <cstring>

#include "menutrack.h"
#include "syscmd.h"

namespace lvu {

// Answers the messages that a window's own procedure leaves to the system, and paints and
// hit-tests the frame around the client area. Input runs in a chain: the hit test names the part
// under the pointer, a press or key on it becomes WM_SYSCOMMAND, and that case closes, sizes,
// moves or opens a menu. The state behind this is the window record found by W(h), read and
// changed under g_mx. Painting works from a copy of that record. The frame geometry is worked out
// in painting, in the menu bar's rectangle and in hit testing, so a change to a width touches all
// three.
void fillSolid(HDC dc, const RECT &rc, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &rc, b);
  DeleteObject(b);
}

void frameSolid(HDC dc, const RECT &rc, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &rc, b);
  DeleteObject(b);
}

// x1 is exclusive: hline(dc, 0, 10, 5, c) fills pixels 0 to 9 of row 5. The vertical twin treats
// y1 the same way.
static void hline(HDC dc, int x0, int x1, int y, COLORREF c) {
  RECT r{x0, y, x1, y + 1};
  fillSolid(dc, r, c);
}
static void vline(HDC dc, int x, int y0, int y1, COLORREF c) {
  RECT r{x, y0, x + 1, y1};
  fillSolid(dc, r, c);
}

// Draws one or two nested rings inside r. The outer top and left lines stop one pixel short, so
// the bottom and right lines own the two shared corners: in a 10 by 10 box the top covers x 0 to 8
// and the bottom 0 to 9.
void draw3d(HDC dc, RECT r, bool sunken) {
  COLORREF lt = sunken ? sysColor(COLOR_BTNSHADOW) : sysColor(COLOR_BTNHIGHLIGHT);
  COLORREF dk = sunken ? sysColor(COLOR_BTNHIGHLIGHT) : sysColor(COLOR_3DDKSHADOW);
  COLORREF dk2 = sunken ? sysColor(COLOR_3DLIGHT) : sysColor(COLOR_BTNSHADOW);
  hline(dc, r.left, r.right - 1, r.top, lt);
  vline(dc, r.left, r.top, r.bottom - 1, lt);
  hline(dc, r.left, r.right, r.bottom - 1, dk);
  vline(dc, r.right - 1, r.top, r.bottom, dk);
  // The second ring needs at least 4 pixels each way: at width 4 the columns are outer left, inner
  // left, inner right and outer right.
  if (r.right - r.left > 3 && r.bottom - r.top > 3) {
    hline(dc, r.left + 1, r.right - 1, r.bottom - 2, dk2);
    vline(dc, r.right - 2, r.top + 1, r.bottom - 1, dk2);
    // A raised box leaves its inner top and left pixels as they were, so the caller fills the face
    // first.
    if (sunken) {
      hline(dc, r.left + 1, r.right - 2, r.top + 1, sysColor(COLOR_3DDKSHADOW));
      vline(dc, r.left + 1, r.top + 1, r.bottom - 2, sysColor(COLOR_3DDKSHADOW));
    }
  }
}

// rc is a copy, so a rectangle that DrawTextA changes, as with DT_CALCRECT, does not reach the
// caller. The text colour is put back afterwards, but the background mode stays TRANSPARENT.
void drawText(HDC dc, const std::string &s, RECT rc, UINT fmt, COLORREF color) {
  if (s.empty()) return;
  SetBkMode(dc, TRANSPARENT);
  COLORREF old = SetTextColor(dc, color);
  DrawTextA(dc, s.c_str(), (int)s.size(), &rc, fmt);
  SetTextColor(dc, old);
}

// Measured in the font selected in dc at the time; an empty string is 0 wide.
int textWidth(HDC dc, const std::string &s) {
  SIZE sz{0, 0};
  if (!s.empty()) GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
  return sz.cx;
}

// Fixed whatever font is selected, and equal to the vertical base that dialog units are mapped
// with.
int lineHeight() { return 13; }

static void drawCaption(HDC dc, Wnd *w, const RECT &wr, int b, bool active) {
  // The strip is SM_CYCAPTION - 1 rows high. menuBarRect and ncHitTest subtract the same 1; if one
  // of them changed alone, the menu or the clicks would be a row off the painted caption.
  RECT cap{wr.left + b, wr.top + b, wr.right - b, wr.top + b + GetSystemMetrics(SM_CYCAPTION) - 1};
  fillSolid(dc, cap, sysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
  RECT t = cap;
  t.left += 4;
  // the title ends before the caption's buttons (drawn over it, its letters showed between them)
  if (w->style & WS_SYSMENU) t.right = captionButton(cap, (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) ? 2 : 0).left - 2;
  // In a narrow window the buttons can leave no room, which puts t.right at or before t.left; the
  // title is then skipped.
  if (t.right > t.left)
    drawText(dc, w->text, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
             sysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  if (w->style & WS_SYSMENU) {
    // close box
    RECT x{cap.right - 18, cap.top + 2, cap.right - 2, cap.bottom - 2};
    fillSolid(dc, x, sysColor(COLOR_BTNFACE));
    draw3d(dc, x, false);
    // Draws the cross as eight rows of two 2-pixel blocks, one stepping right and one left. In the
    // 16-pixel box they start at x 4 and 10 and coincide at 7 on row 3.
    for (int i = 0; i < 8; i++) {
      RECT p1{x.left + 4 + i, x.top + 3 + i, x.left + 6 + i, x.top + 4 + i};
      RECT p2{x.right - 6 - i, x.top + 3 + i, x.right - 4 - i, x.top + 4 + i};
      fillSolid(dc, p1, RGB(0, 0, 0));
      fillSolid(dc, p2, RGB(0, 0, 0));
    }
    drawMinMaxButtons(dc, w->style, w->zoomed, cap);
  }
}

void paintMenuBar(HDC dc, HWND h, HMENU menu, const RECT &r);  // menu.cpp

// Tests run from the widest frame down, because styles combine: a captioned window with a sizing
// border matches the first two tests and must get 4, not 3.
static int frameWidth(DWORD st, DWORD ex) {
  if (st & WS_THICKFRAME) return 4;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared. A plain
  // non-zero test would take a window with just a thin border for a captioned one.
  if ((st & WS_CAPTION) == WS_CAPTION || (st & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) return 3;
  if (st & WS_BORDER) return 1;
  return 0;
}

// Gives the bar in window coordinates, counted from the window's top-left corner. With a 4-pixel
// frame and SM_CYCAPTION of 19 the bar starts at row 22. When it returns false, *r is untouched.
bool menuBarRect(HWND h, RECT *r) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  // A child has no menu bar: the menu argument it is created with is its control identifier.
  if (!w || (w->style & WS_CHILD) || !w->menu) return false;
  int b = frameWidth(w->style, w->exStyle);
  int top = b + (((w->style & WS_CAPTION) == WS_CAPTION) ? GetSystemMetrics(SM_CYCAPTION) - 1 : 0);
  *r = RECT{b, top, w->rect.right - w->rect.left - b, top + GetSystemMetrics(SM_CYMENU)};
  return true;
}

// Copies what it needs under the lock and then draws without it. A field that is not copied here
// keeps its default in the snapshot, so drawing code that needs another field must add it to the
// list.
static void ncPaint(HWND h) {
  Wnd snapshot;
  bool active;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return;
    snapshot.style = w->style;
    snapshot.exStyle = w->exStyle;
    snapshot.rect = w->rect;
    snapshot.client = w->client;
    snapshot.text = w->text;
    snapshot.menu = (w->style & WS_CHILD) ? nullptr : w->menu;
    snapshot.sb[0] = w->sb[0];
    snapshot.sb[1] = w->sb[1];
    snapshot.ncActive = w->ncActive;
    snapshot.zoomed = w->zoomed;
  }
  // a top-level window's caption is active while it is the active window, and also while the
  // last WM_NCACTIVATE it passed here said so (a palette kept looking active beside its frame)
  active = (snapshot.style & WS_CHILD) ? snapshot.ncActive : snapshot.ncActive || GetActiveWindow() == h;
  Wnd *w = &snapshot;
  // The origin of this DC is the window's corner, not the client's, which is why wr starts at 0,0
  // and w->client can be used as it stands.
  HDC dc = GetWindowDC(h);
  if (!dc) return;
  // the frame only: the client area (and the children in it) keeps its pixels
  ExcludeClipRect(dc, w->client.left, w->client.top, w->client.right, w->client.bottom);
  RECT wr{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  DWORD st = w->style, ex = w->exStyle;
  int b = 0;
  // r shrinks past each ring as it is drawn, while wr stays whole. b keeps the outer frame's width
  // alone, since the caption is placed from wr and b.
  RECT r = wr;
  if (st & WS_THICKFRAME || (st & WS_CAPTION) == WS_CAPTION || (st & WS_DLGFRAME) || (ex & WS_EX_DLGMODALFRAME)) {
    int fw = (st & WS_THICKFRAME) ? 4 : 3;
    // Fills the whole window rectangle, which is cheap to reason about because the client area is
    // already clipped out; the caption, menu and scroll bars must be painted after it.
    fillSolid(dc, r, sysColor(COLOR_BTNFACE));
    draw3d(dc, r, false);
    b = fw;
    InflateRect(&r, -fw, -fw);
  } else if (st & WS_BORDER) {
    frameSolid(dc, r, sysColor(COLOR_WINDOWFRAME));
    b = 1;
    InflateRect(&r, -1, -1);
  }
  // The inset of 2 matches the two rings draw3d makes. With both edge styles set, the static edge
  // lies inside this one.
  if (ex & WS_EX_CLIENTEDGE) {
    draw3d(dc, r, true);
    InflateRect(&r, -2, -2);
  }
  if (ex & WS_EX_STATICEDGE) {
    frameSolid(dc, r, sysColor(COLOR_BTNSHADOW));
    InflateRect(&r, -1, -1);
  }
  if ((st & WS_CAPTION) == WS_CAPTION) drawCaption(dc, w, wr, b, active);
  if (w->menu) {
    RECT mr;
    // This looks the live window up again, so it fails if the window has gone or lost its menu
    // since the snapshot; the bar is then left out.
    if (menuBarRect(h, &mr)) paintMenuBar(dc, h, w->menu, mr);
  }
  // Scroll bars lie just outside the client rectangle, the vertical one to its right and the
  // horizontal one below it.
  RECT c = w->client;
  if (st & WS_VSCROLL) {
    RECT s{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    drawScrollBar(dc, s, w->sb[SB_VERT], true, true);
  }
  if (st & WS_HSCROLL) {
    RECT s{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    drawScrollBar(dc, s, w->sb[SB_HORZ], false, true);
    // With both bars present, the square where they meet belongs to neither and would otherwise
    // stay unpainted in a window without a frame fill.
    if (st & WS_VSCROLL) {
      RECT g{c.right, c.bottom, c.right + GetSystemMetrics(SM_CXVSCROLL), s.bottom};
      fillSolid(dc, g, sysColor(COLOR_BTNFACE));
    }
  }
  ReleaseDC(h, dc);
}

// Takes a screen point, turns it into window coordinates and returns the first part that matches,
// so the order of the tests decides overlaps. The lock is held throughout.
static LRESULT ncHitTest(HWND h, POINT pt) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return HTNOWHERE;
  POINT o = windowOrigin(w);
  POINT p{pt.x - o.x, pt.y - o.y};
  RECT wr{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  if (!PtInRect(&wr, p)) return HTNOWHERE;
  if (PtInRect(&w->client, p)) return HTCLIENT;
  RECT c = w->client;
  // The corner square between two scroll bars matches neither bar's test and goes on to the tests
  // below.
  if ((w->style & WS_VSCROLL) && p.x >= c.right && p.x < c.right + GetSystemMetrics(SM_CXVSCROLL) && p.y >= c.top &&
      p.y < c.bottom)
    return HTVSCROLL;
  if ((w->style & WS_HSCROLL) && p.y >= c.bottom && p.y < c.bottom + GetSystemMetrics(SM_CYHSCROLL) &&
      p.x >= c.left && p.x < c.right)
    return HTHSCROLL;
  int b = 0;
  DWORD st = w->style;
  if (st & WS_THICKFRAME) b = 4;
  else if ((st & WS_CAPTION) == WS_CAPTION || (st & WS_DLGFRAME)) b = 3;
  else if (st & WS_BORDER) b = 1;
  if (st & WS_THICKFRAME) {
    bool l = p.x < b, r = p.x >= wr.right - b, t = p.y < b, bo = p.y >= wr.bottom - b;
    // Corners come before edges, since a corner point is on two edges at once. In a window 200
    // wide and 100 high with b of 4, (2, 2) is HTTOPLEFT and (2, 50) is HTLEFT; the right edge
    // starts at x 196.
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (bo && l) return HTBOTTOMLEFT;
    if (bo && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (bo) return HTBOTTOM;
  }
  if ((st & WS_CAPTION) == WS_CAPTION && p.y >= b && p.y < b + GetSystemMetrics(SM_CYCAPTION) - 1) {
    RECT cap{b, b, wr.right - b, b + GetSystemMetrics(SM_CYCAPTION) - 1};
    // Zero means that no button is under the point, and the rest of the strip drags the window.
    if (int hit = captionButtonHit(st, cap, p)) return hit;
    return HTCAPTION;
  }
  if (!(st & WS_CHILD) && w->menu && p.y < c.top && p.y >= c.top - GetSystemMetrics(SM_CYMENU)) return HTMENU;
  return HTBORDER;
}

// The desktop is client area at every point, so the hit test never reports a frame or caption part
// for it.
LRESULT CALLBACK DesktopProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCHITTEST) return HTCLIENT;
  return DefWindowProcA(h, msg, wp, lp);
}

}  // namespace lvu

using namespace lvu;

extern "C" LRESULT CallWindowProcA(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  return proc ? proc(h, msg, wp, lp) : 0;
}

namespace lvu {
void systemMenuStates(HWND h, HMENU sys) {
  DWORD st = (DWORD)GetWindowLongA(h, GWL_STYLE);
  bool iconic = IsIconic(h), zoomed = IsZoomed(h), plain = !iconic && !zoomed;
  // For a maximised window with a sizing frame and both boxes, Restore, Minimize and Close are
  // enabled, while Move, Size and Maximize are grayed.
  const struct {
    UINT cmd;
    bool on;
  } states[] = {{SC_RESTORE, iconic || zoomed},
                {SC_MOVE, plain},
                {SC_SIZE, plain && (st & WS_THICKFRAME)},
                {SC_MINIMIZE, !iconic && (st & WS_MINIMIZEBOX)},
                {SC_MAXIMIZE, !zoomed && (st & WS_MAXIMIZEBOX)},
                {SC_CLOSE, true}};
  for (auto &s : states) EnableMenuItem(sys, s.cmd, MF_BYCOMMAND | (s.on ? MF_ENABLED : MF_GRAYED));
}
}  // namespace lvu

namespace {
// The window menu from the keyboard (Alt+Space), below the top-left corner of the caption;
// the command chosen comes as WM_SYSCOMMAND.
void openWindowMenu(HWND h) {
  DWORD st = (DWORD)GetWindowLongA(h, GWL_STYLE);
  if (!(st & WS_SYSMENU)) return;
  HMENU sys = GetSystemMenu(h, FALSE);
  if (!sys) return;
  RECT wr;
  GetWindowRect(h, &wr);
  POINT at{wr.left, wr.top};
  // at is in screen coordinates. Without a caption the menu opens at the window's own corner.
  if ((st & WS_CAPTION) == WS_CAPTION) {
    at.x += GetSystemMetrics((st & WS_THICKFRAME) ? SM_CXFRAME : SM_CXDLGFRAME);
    at.y += GetSystemMetrics((st & WS_THICKFRAME) ? SM_CYFRAME : SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
  }
  UINT id = trackSystemMenu(h, sys, at);
  // The window may be destroyed while its menu is open, hence the check. Posting lets this call
  // return before the command runs.
  if (id && IsWindow(h)) PostMessageA(h, WM_SYSCOMMAND, id, 0);
}
}  // namespace

// Cases that use the window record look it up again under the lock. Those that go on to send
// messages or draw close the locked block first, because another window procedure may run in
// between. Messages without a case return 0.
extern "C" LRESULT DefWindowProcA(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto *cs = (CREATESTRUCTA *)lp;
      Lock lk(g_mx);
      Wnd *w = W(h);
      if (!w) return FALSE;
      // A name below 0x10000 is an ordinal and not a pointer, so reading it as a string would
      // fault.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      for (int i = 0; i < 2; i++) {
        // Both bars start with the range 0 to 100 at position 0; index 0 is horizontal and 1 is
        // vertical, as in SB_HORZ and SB_VERT.
        w->sb[i] = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 0, 0, 0};
        w->sbShown[i] = (w->style & (i ? WS_VSCROLL : WS_HSCROLL)) != 0;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      // Serves both forms of the message: NCCALCSIZE_PARAMS begins with the same rectangle that
      // the simple form points to.
      RECT *rc = (RECT *)lp;
      if (!rc) return 0;
      Lock lk(g_mx);
      Wnd *w = W(h);
      if (!w) return 0;
      standardNcCalc(w->style, w->exStyle, !(w->style & WS_CHILD) && w->menu, rc);
      return 0;
    }
    case WM_NCHITTEST: return ncHitTest(h, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    case WM_NCPAINT: ncPaint(h); return 0;
    case WM_NCACTIVATE: {
      Lock lk(g_mx);
      if (Wnd *w = W(h)) {
        // Kept for ncPaint, which shows the caption as active while this is set even if another
        // window is the active one.
        w->ncActive = wp != 0;
        if ((w->style & WS_CAPTION) == WS_CAPTION) needFrame(w);
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      Lock lk(g_mx);
      Wnd *w = W(h);
      if (!w) return FALSE;
      w->text = lp ? (const char *)lp : "";
      if ((w->style & WS_CAPTION) == WS_CAPTION) needFrame(w);
      return TRUE;
    }
    case WM_GETTEXT: {
      Lock lk(g_mx);
      Wnd *w = W(h);
      char *out = (char *)lp;
      if (!w || !out || wp == 0) return 0;
      // wp counts the terminator. A 5-character text with wp of 4 copies 3 characters and returns
      // 3. The test for 0 above keeps wp - 1 from wrapping to a huge size.
      size_t n = std::min(w->text.size(), (size_t)wp - 1);
      memcpy(out, w->text.data(), n);
      out[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
      Lock lk(g_mx);
      Wnd *w = W(h);
      return w ? (LRESULT)w->text.size() : 0;
    }
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but the pair clears the update region; without it WM_PAINT would keep
      // coming.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b;
      {
        Lock lk(g_mx);
        Wnd *w = W(h);
        if (!w || !w->cls) return 0;
        b = w->cls->background;
      }
      b = resolveBrush(b);
      // Returning 0 tells the sender that the background was not erased.
      if (!b) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      FillRect((HDC)wp, &rc, b);
      return 1;
    }
    case WM_WINDOWPOSCHANGING: {
      // A window with a sizing frame, and an overlapped one, is given no size outside its
      // tracking limits (a minimised one keeps its icon's size).
      auto *wpos = (WINDOWPOS *)lp;
      if (!wpos || (wpos->flags & SWP_NOSIZE)) return 0;
      const LONG st = GetWindowLongA(h, GWL_STYLE);
      if ((st & WS_MINIMIZE) || (!(st & WS_THICKFRAME) && (st & (WS_POPUP | WS_CHILD)))) return 0;
      const MINMAXINFO mmi = trackingLimits(h);
      // The maximum is applied first and the minimum last, so the minimum wins if they conflict.
      // With limits of 100 and 1000, a width of 50 becomes 100 and 1200 becomes 1000.
      wpos->cx = std::max<int>(std::min<int>(wpos->cx, mmi.ptMaxTrackSize.x), mmi.ptMinTrackSize.x);
      wpos->cy = std::max<int>(std::min<int>(wpos->cy, mmi.ptMaxTrackSize.y), mmi.ptMinTrackSize.y);
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      auto *wpos = (WINDOWPOS *)lp;
      RECT c, r;
      {
        Lock lk(g_mx);
        Wnd *w = W(h);
        if (!w || !wpos) return 0;
        c = w->client;
        r = w->rect;
      }
      // WM_MOVE carries the client corner: a window at 100 whose client starts at 4 reports 104. A
      // procedure that handles this message without passing it on gets neither WM_MOVE nor WM_SIZE
      // from here.
      if (!(wpos->flags & 0x1000)) SendMessageA(h, WM_MOVE, 0, MAKELPARAM(r.left + c.left, r.top + c.top));
      if (!(wpos->flags & 0x0800))
        SendMessageA(h, WM_SIZE, IsZoomed(h) ? SIZE_MAXIMIZED : SIZE_RESTORED,
                     MAKELPARAM(c.right - c.left, c.bottom - c.top));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE && !IsIconic(h)) SetFocus(h);
      return 0;
    case WM_MOUSEACTIVATE: {
      // The style is tested because GetParent returns the owner for a popup, and an owner must not
      // answer for it.
      HWND p = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
      if (p) {
        LRESULT r = SendMessageA(p, WM_MOUSEACTIVATE, wp, lp);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_SETCURSOR: {
      HWND p = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
      if (p && SendMessageA(p, WM_SETCURSOR, wp, lp)) return TRUE;
      if (LOWORD(lp) >= HTLEFT && LOWORD(lp) <= HTBOTTOMRIGHT) {
        // over a sizing border: the arrows of the edge or corner
        static const LPCSTR sizing[] = {IDC_SIZEWE,  IDC_SIZEWE, IDC_SIZENS,   IDC_SIZENWSE,
                                        IDC_SIZENESW, IDC_SIZENS, IDC_SIZENESW, IDC_SIZENWSE};
        // The hit codes run left, right, top, top-left, top-right, bottom, bottom-left,
        // bottom-right, and the table keeps that order. HTTOPRIGHT gives index 4, IDC_SIZENESW.
        SetCursor(LoadCursorA(nullptr, sizing[LOWORD(lp) - HTLEFT]));
        return TRUE;
      }
      if (LOWORD(lp) == HTCLIENT) {
        HCURSOR c;
        {
          Lock lk(g_mx);
          Wnd *w = W(h);
          c = w && w->cls ? w->cls->cursor : nullptr;
        }
        if (c) SetCursor(c);
        return c != nullptr;
      }
      // HTERROR is negative, so it is cut to 16 bits to compare with the low word.
      if (LOWORD(lp) != (WORD)HTERROR && LOWORD(lp) != HTNOWHERE && !p) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      if (wp == HTVSCROLL || wp == HTHSCROLL)
        return scrollNcMouse(h, wp == HTVSCROLL ? SB_VERT : SB_HORZ, msg, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      // a second click soon after a menu was chosen from by keys pairs with the click that
      // opened it: it opens the menu again all the same
      if (wp == HTMENU) SendMessageA(h, WM_SYSCOMMAND, SC_MOUSEMENU, lp);
      // The hit code in the low four bits marks a move begun with the mouse, and the WM_SYSCOMMAND
      // case then takes the point from lp.
      if (wp == HTCAPTION && msg == WM_NCLBUTTONDOWN) SendMessageA(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lp);
      // Hit codes and WMSZ_ values list the edges in the same order, so the difference converts
      // them: HTLEFT gives 1 and HTBOTTOMRIGHT 8, which fits the low four bits.
      if (wp >= HTLEFT && wp <= HTBOTTOMRIGHT && msg == WM_NCLBUTTONDOWN)
        SendMessageA(h, WM_SYSCOMMAND, SC_SIZE | (wp - HTLEFT + WMSZ_LEFT), lp);
      if (wp == HTCAPTION && msg == WM_NCLBUTTONDBLCLK && (GetWindowLongA(h, GWL_STYLE) & WS_MAXIMIZEBOX))
        SendMessageA(h, WM_SYSCOMMAND, IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE, lp);
      return 0;
    case WM_NCLBUTTONUP:
      if (WPARAM cmd = captionButtonCommand(h, (int)wp)) SendMessageA(h, WM_SYSCOMMAND, cmd, lp);
      return 0;
    case WM_SYSKEYDOWN:
      if (wp == VK_F4 && (GetKeyState(VK_MENU) & 0x8000)) {
        HWND top = GetAncestor(h, GA_ROOT);
        PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      // Bit 30 is set when the key was already down, so holding F10 does not reopen the menu.
      if (wp == VK_F10 && !(lp & (1 << 30))) {
        altPressedAlone();
        SendMessageA(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSKEYUP:
      if ((wp == VK_MENU || wp == VK_LMENU || wp == VK_RMENU) && altPressedAlone())
        SendMessageA(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      return 0;
    case WM_SYSCHAR:
      // Alt+Space opens the window menu, Alt and a letter the menu bar's item
      if (wp >= 0x20) SendMessageA(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wp);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits may carry extra detail and are masked off before comparing. Closing goes
      // through WM_CLOSE so that the window's procedure can refuse it.
      if ((wp & 0xFFF0) == SC_CLOSE) SendMessageA(h, WM_CLOSE, 0, 0);
      else if ((wp & 0xFFF0) == SC_MINIMIZE) ShowWindow(h, SW_MINIMIZE);
      else if ((wp & 0xFFF0) == SC_MAXIMIZE) ShowWindow(h, SW_MAXIMIZE);
      else if ((wp & 0xFFF0) == SC_RESTORE) ShowWindow(h, SW_RESTORE);
      else if ((wp & 0xFFF0) == SC_MOVE || (wp & 0xFFF0) == SC_SIZE) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        // No low bits means the command did not come from a press on the frame, so the cursor's
        // place is used.
        if (!(wp & 0x0F)) GetCursorPos(&p);
        moveSizeLoop(h, wp, p);
      } else if ((wp & 0xFFF0) == SC_KEYMENU && lp == ' ') {
        openWindowMenu(h);
      } else if ((wp & 0xFFF0) == SC_MOUSEMENU || (wp & 0xFFF0) == SC_KEYMENU) {
        // Alt and a character that neither the window's menu bar nor the window knows: an owned
        // window (a palette, a tool window) hands it to its owner while the owner takes input, so
        // the owner's menu bar is reached from it
        auto toOwner = [&]() -> LRESULT {
          HWND owner = GetWindow(h, GW_OWNER);
          // A bare Alt, with lp 0, stays with this window; just a character is handed on.
          if ((wp & 0xFFF0) != SC_KEYMENU || !lp || !owner || !IsWindowEnabled(owner) || !IsWindowVisible(owner))
            return 0;
          return SendMessageA(owner, WM_SYSCOMMAND, SC_KEYMENU, lp);
        };
        HMENU bar = GetMenu(h);
        if (!bar) return toOwner();
        RECT mr;
        // -2 means that no item was asked for, as with a bare Alt; -1 means that one was looked
        // for and not found; 0 and up is an index in the bar.
        int item = -2;
        bool byKey = false;
        if ((wp & 0xFFF0) == SC_MOUSEMENU) {
          // the bar item under the point opens at once
          POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          RECT wr;
          GetWindowRect(h, &wr);
          if (!menuBarRect(h, &mr)) return 0;
          HDC dc = GetWindowDC(h);
          std::vector<RECT> rects;
          menuBarLayout(dc, bar, mr, &rects);
          ReleaseDC(h, dc);
          item = -1;
          for (size_t i = 0; i < rects.size(); i++) {
            // The layout is in window coordinates and the click in screen ones: with the window at
            // x 300, a click at 340 tests 40.
            POINT q{p.x - wr.left, p.y - wr.top};
            if (PtInRect(&rects[i], q)) item = (int)i;
          }
          if (item < 0) return 0;
        } else if (lp) {
          std::vector<MenuEntry> items;
          menuEntries(bar, &items);
          item = menuMnemonic(items, (UINT)lp);
          if (item < 0) {
            // no such mnemonic: the window may know the character (a menu of its own drawing)
            LRESULT r = SendMessageA(h, WM_MENUCHAR, MAKEWPARAM((UINT)lp, 0), (LPARAM)bar);
            // The low word of the answer is an item's index, accepted if it lies within the bar.
            if ((HIWORD(r) == MNC_EXECUTE || HIWORD(r) == MNC_SELECT) && LOWORD(r) < items.size()) item = LOWORD(r);
          }
          if (item < 0) return toOwner();  // nobody here knows it
          byKey = true;
        }
        UINT id = trackMenuBar(h, item, byKey);
        if (id) PostMessageA(h, WM_COMMAND, MAKEWPARAM(id, 0), 0);
      }
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
      SetTextColor((HDC)wp, sysColor(COLOR_WINDOWTEXT));
      SetBkColor((HDC)wp, sysColor(COLOR_BTNFACE));
      // System colour brushes belong to the system, so the receiver must not delete this one.
      return (LRESULT)GetSysColorBrush(COLOR_BTNFACE);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
      SetTextColor((HDC)wp, sysColor(COLOR_WINDOWTEXT));
      SetBkColor((HDC)wp, sysColor(COLOR_WINDOW));
      return (LRESULT)GetSysColorBrush(COLOR_WINDOW);
    case WM_SETREDRAW: {
      Lock lk(g_mx);
      Wnd *w = W(h);
      if (!w) return 0;
      // Runs just on the change from off to on, while the window still counts as hidden; redrawing
      // is switched by the WS_VISIBLE bit itself.
      if (wp && !(w->style & WS_VISIBLE)) paintShown();
      if (wp) w->style |= WS_VISIBLE;
      else w->style &= ~WS_VISIBLE;
      return 0;
    }
    case WM_KEYF1: {
      HELPINFO hi{};
      hi.cbSize = sizeof hi;
      hi.iContextType = HELPINFO_WINDOW;
      hi.iCtrlId = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetDlgCtrlID(h) : 0;
      hi.hItemHandle = h;
      hi.dwContextId = GetWindowContextHelpId(h);
      GetCursorPos(&hi.MousePos);
      // Sent to h itself first; if its procedure passes it on, the next case carries it up through
      // the parents.
      SendMessageA(h, WM_HELP, 0, (LPARAM)&hi);
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL: {
      HWND p = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
      // wp goes up unchanged, so a parent still sees which window a WM_CONTEXTMENU came from.
      if (p) return SendMessageA(p, msg, msg == WM_CONTEXTMENU ? wp : wp, lp);
      return 0;
    }
    case WM_CANCELMODE:
      cancelMenuOf(h);
      // Capture held by another window is left alone.
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    // -1 tells the list box to handle the key in its usual way.
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: return -1;
    case WM_GETICON: return 0;
  }
  return 0;
}
