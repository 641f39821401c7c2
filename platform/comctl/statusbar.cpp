// The status bar ("msctls_statusbar32"): a strip at the bottom of its parent cut into
// parts, each with a text drawn sunken, without a border (SBT_NOBORDERS) or raised
// (SBT_POPOUT); a tab in a text centres what follows, a second one right-aligns it. In
// simple mode one text covers the bar. A part's right edge of -1 reaches the bar's end.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bars_internal.h"

namespace lvcc {
namespace {

// Keeps and draws a strip of text parts for its parent window. StatusProc holds one Status per
// window: messages change its fields and ask for a repaint, and paint later draws from those
// fields alone. partRect is the one source of part geometry, shared by drawing, mouse hits and
// SB_GETRECT, so what is seen and what is reported agree. place works out the bar's position and
// height and runs again after each change of font or minimum height. The two exported functions
// create such a bar or draw one part without a window.
constexpr int kBorderX = 0, kBorderY = 2, kGap = 2;
constexpr int kMaxParts = 256;

struct Part {
  std::string text;
  UINT flags = 0;  // SBT_*
  HICON icon = nullptr;
  std::string tip;
};

// edges and parts have the same length, from 1 to kMaxParts; partRect indexes one by positions in
// the other. The simple text is stored apart, so the parts keep theirs while simple mode is on.
struct Status {
  std::vector<int> edges{-1};
  std::vector<Part> parts{Part{}};
  Part simple;
  bool isSimple = false;
  int minHeight = 0;
  HFONT font = nullptr;
  COLORREF bk = CLR_DEFAULT;
};

DWORD style(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

int fontHeight(HWND h, const Status &s) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, controlFont(s.font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  // The old font goes back before the DC is released, so the control's font is not left selected
  // in it.
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight;
}

// A font 16 pixels high gives 16 + 4 + 5 = 25, unless the minimum set by the program is larger.
int barHeight(HWND h, const Status &s) { return std::max(s.minHeight, fontHeight(h, s) + 2 * kBorderY + 5); }

// Each part starts kGap after the furthest edge before it. With edges 100, 200, -1 in a bar 300
// wide, part 1 spans 102..200 and part 2 spans 202..300. An edge left of the start gives an empty
// rectangle, not an inverted one.
RECT partRect(HWND h, const Status &s, int i) {
  RECT cl;
  GetClientRect(h, &cl);
  int left = kBorderX;
  for (int k = 0; k < i; k++) {
    int e = s.edges[k] < 0 ? cl.right : s.edges[k];
    left = std::max(left, e + kGap);
  }
  int right = s.edges[i] < 0 ? cl.right : s.edges[i];
  if (right < left) right = left;
  return RECT{left, kBorderY, right, cl.bottom};
}

// Places the bar along the bottom (or top) of its parent, the width of its client area.
void place(HWND h, const Status &s) {
  DWORD st = style(h);
  HWND p = GetParent(h);
  if (!p || (st & CCS_NORESIZE)) return;
  RECT pr, wr;
  GetClientRect(p, &pr);
  GetWindowRect(h, &wr);
  // GetWindowRect answers in screen coordinates, but SetWindowPos takes a child's position
  // relative to its parent.
  MapWindowPoints(nullptr, p, (POINT *)&wr, 2);
  int hgt = barHeight(h, s);
  int x = wr.left, y = wr.top, cx = wr.right - wr.left;
  // With CCS_NOPARENTALIGN the bar keeps its place and width, yet its height still follows the
  // font.
  if (!(st & CCS_NOPARENTALIGN)) {
    x = 0;
    cx = pr.right;
    // CCS_BOTTOM covers two bits and CCS_TOP is one of them, so the masked value is compared
    // whole; with neither bit set the bar goes to the bottom.
    y = (st & CCS_BOTTOM) == CCS_TOP ? 0 : pr.bottom - hgt;
  }
  // Moving only on a real change also ends the recursion: a resize sends WM_SIZE, which calls
  // place again.
  if (x != wr.left || y != wr.top || cx != wr.right - wr.left || hgt != wr.bottom - wr.top)
    SetWindowPos(h, nullptr, x, y, cx, hgt, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws a part's text: up to the first tab on the left, then centred, then right-aligned.
void drawPartText(HDC dc, RECT r, const std::string &text, UINT flags, HICON icon) {
  RECT e = r;
  if (flags & SBT_POPOUT) DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
  else if (!(flags & SBT_NOBORDERS)) DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
  InflateRect(&r, -3, -1);
  if (icon) {
    int s = std::min<LONG>(16, r.bottom - r.top);
    DrawIcon(dc, r.left, r.top + (r.bottom - r.top - s) / 2, icon);
    r.left += s + 2;
  }
  std::string pieces[3];
  int at = 0;
  for (char c : text) {
    // "A\tB\tC\tD" splits into A, B and "C\tD"; the limit on at keeps a third tab in the last
    // piece and the index inside the array.
    if (c == '\t' && !(flags & SBT_NOTABPARSING) && at < 2) at++;
    else pieces[at] += c;
  }
  COLORREF c = GetSysColor(COLOR_BTNTEXT);
  UINT base = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  drawLabel(dc, pieces[0], r, base | DT_LEFT, c);
  drawLabel(dc, pieces[1], r, base | DT_CENTER, c);
  drawLabel(dc, pieces[2], r, base | DT_RIGHT, c);
}

void paint(HWND h, HDC dc, Status &s) {
  RECT cl;
  GetClientRect(h, &cl);
  fillColor(dc, cl, s.bk == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s.bk);
  HGDIOBJ old = SelectObject(dc, controlFont(s.font));
  if (s.isSimple) {
    RECT r{kBorderX, kBorderY, cl.right, cl.bottom};
    // Simple text gets no sunken edge whatever its flags say.
    drawPartText(dc, r, s.simple.text, s.simple.flags | SBT_NOBORDERS, nullptr);
  } else {
    for (size_t i = 0; i < s.parts.size(); i++)
      drawPartText(dc, partRect(h, s, (int)i), s.parts[i].text, s.parts[i].flags, s.parts[i].icon);
  }
  if (style(h) & SBARS_SIZEGRIP) {  // three diagonal lines in the corner
    for (int k = 0; k < 3; k++)
      for (int d = 0; d < 12 - 4 * k; d++) {
        int x = cl.right - 2 - d, y = cl.bottom - 12 + 4 * k + d;
        fillColor(dc, RECT{x, y, x + 1, y + 1}, GetSysColor(COLOR_BTNSHADOW));
      }
  }
  SelectObject(dc, old);
}

// Length in the low word, capped so it cannot spill over, and the drawing flags in the high word.
LRESULT textAnswer(const Part &p) { return MAKELONG((WORD)std::min<size_t>(p.text.size(), 0xFFFF), (WORD)p.flags); }

LRESULT CALLBACK StatusProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Status *s = lifecycle<Status>(h, msg);
  if (!s) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_CREATE: {
      auto *cs = (const CREATESTRUCTA *)lp;
      if (cs && cs->lpszName) s->parts[0].text = cs->lpszName;
      place(h, *s);
      return 0;
    }
    // paint fills the whole client area itself, so erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *s);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_SIZE:
      // the parent passes its own size changes on; the bar follows the parent
      place(h, *s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFONT:
      s->font = (HFONT)wp;
      // The height depends on the font, so the bar is placed anew even when the caller asks for no
      // redraw.
      place(h, *s);
      if (LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)s->font;
    case WM_SETTEXT:
      // The default procedure stores the window's own text; the copy below is the one that gets
      // drawn.
      DefWindowProcA(h, msg, wp, lp);
      (s->isSimple ? s->simple : s->parts[0]).text = lp ? (const char *)lp : "";
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      NMMOUSE nm{};
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      nm.pt = pt;
      // The item stays -1 when the click hits no part, for example in the gap between two. In
      // simple mode the loop does not run and the item is SB_SIMPLEID.
      nm.dwItemSpec = s->isSimple ? SB_SIMPLEID : (DWORD_PTR)-1;
      for (size_t i = 0; !s->isSimple && i < s->parts.size(); i++) {
        RECT r = partRect(h, *s, (int)i);
        if (PtInRect(&r, pt)) nm.dwItemSpec = i;
      }
      UINT code = msg == WM_LBUTTONDOWN ? NM_CLICK : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RCLICK;
      LvSendNotify(h, code, &nm.hdr);
      return 0;
    }
    case SB_SETPARTS: {
      int n = (int)wp;
      if (n <= 0 || n > kMaxParts || !lp) return FALSE;
      const int *e = (const int *)lp;
      s->edges.assign(e, e + n);
      // Parts that remain keep their text, flags and icon; added ones start blank.
      s->parts.resize((size_t)n);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      int n = (int)s->edges.size();
      if (lp) {
        int *out = (int *)lp;
        // Copies no more than the caller has room for, but the answer is the full count, so a call
        // with lp null serves to ask for the size.
        for (int i = 0; i < std::min<int>(n, (int)wp); i++) out[i] = s->edges[i];
      }
      return n;
    }
    case SB_SETTEXTA: {
      // The low byte is the part and the next byte the flags: 0x0201 is part 1 with SBT_POPOUT.
      // SB_SIMPLEID is 255 and is tested before the parts.
      int i = (int)(wp & 0xFF);
      UINT flags = (UINT)(wp & 0xFF00);
      Part *p = i == SB_SIMPLEID ? &s->simple : i < (int)s->parts.size() ? &s->parts[i] : nullptr;
      if (!p) return FALSE;
      p->flags = flags;
      // For an owner-drawn part lp is the program's own value and need not point to a string, so
      // it must not be read as one.
      p->text = (flags & SBT_OWNERDRAW) || !lp ? std::string() : std::string((const char *)lp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
      int i = (int)(wp & 0xFF);
      const Part *p = i == SB_SIMPLEID ? &s->simple : i < (int)s->parts.size() ? &s->parts[i] : nullptr;
      if (!p) return 0;
      // the length is asked first; the buffer then holds the text and its end
      if (msg == SB_GETTEXTA && lp) memcpy((char *)lp, p->text.c_str(), p->text.size() + 1);
      return textAnswer(*p);
    }
    case SB_GETRECT: {
      if (!lp) return FALSE;
      if (s->isSimple) {
        RECT cl;
        GetClientRect(h, &cl);
        *(RECT *)lp = RECT{kBorderX, kBorderY, cl.right, cl.bottom};
        return TRUE;
      }
      // The comparison is unsigned, so a negative index arrives as a huge number and fails here.
      if (wp >= s->parts.size()) return FALSE;
      *(RECT *)lp = partRect(h, *s, (int)wp);
      return TRUE;
    }
    case SB_GETBORDERS:
      if (!lp) return FALSE;
      ((int *)lp)[0] = kBorderX;
      ((int *)lp)[1] = kBorderY;
      ((int *)lp)[2] = kGap;
      return TRUE;
    case SB_SETMINHEIGHT:
      s->minHeight = std::clamp((int)wp, 0, 1000);
      place(h, *s);
      return 0;
    case SB_SIMPLE:
      // The parent is told only of a real change, and after isSimple is set, so a query from its
      // handler sees the new mode.
      if ((wp != 0) != s->isSimple) {
        s->isSimple = wp != 0;
        NMHDR n{};
        LvSendNotify(h, SBN_SIMPLEMODECHANGE, &n);
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    case SB_ISSIMPLE: return s->isSimple;
    case SB_SETICON:
    case SB_GETICON: {
      int i = (int)wp;
      // Here -1 names the simple text, unlike the 255 of the text messages.
      Part *p = i == -1 ? &s->simple : i >= 0 && i < (int)s->parts.size() ? &s->parts[i] : nullptr;
      if (!p) return msg == SB_SETICON ? FALSE : 0;
      if (msg == SB_GETICON) return (LRESULT)p->icon;
      // Only the handle is stored; the previous icon is not destroyed here.
      p->icon = (HICON)lp;
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case SB_SETTIPTEXTA:
      if (wp < s->parts.size()) s->parts[wp].tip = lp ? (const char *)lp : "";
      return 0;
    case SB_GETTIPTEXTA: {
      // The low word is the part and the high word the size of the caller's buffer.
      size_t i = LOWORD(wp), size = HIWORD(wp);
      if (i < s->parts.size() && lp) copyCut((char *)lp, size, s->parts[i].tip);
      return 0;
    }
    case SB_SETBKCOLOR: {
      // The old colour is returned so that the caller can put it back; CLR_DEFAULT selects the
      // system's button face.
      COLORREF old = s->bk;
      s->bk = (COLORREF)lp;
      InvalidateRect(h, nullptr, TRUE);
      return old;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

// The constructor of the global object registers the class while the module's globals are set up.
// CS_DBLCLKS is needed for the double-click message, and the redraw styles because parts that
// reach the end and the grip move with the size.
struct Register {
  Register() { registerControlClass(STATUSCLASSNAMEA, StatusProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }
} g_register;

}  // namespace
}  // namespace lvcc

extern "C" HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id) {
  // The size can be zero because WM_CREATE calls place, which gives the bar its real position and
  // size.
  return CreateWindowExA(0, STATUSCLASSNAMEA, text, (DWORD)style, 0, 0, 0, 0, parent, (HMENU)(UINT_PTR)id, nullptr,
                         nullptr);
}

extern "C" void DrawStatusTextA(HDC dc, LPCRECT rc, LPCSTR text, UINT flags) {
  // A null rectangle or DC draws nothing, while a null text still draws the background and the
  // edge.
  if (!dc || !rc) return;
  lvcc::fillColor(dc, *rc, GetSysColor(COLOR_BTNFACE));
  lvcc::drawPartText(dc, *rc, text ? text : "", flags, nullptr);
}
