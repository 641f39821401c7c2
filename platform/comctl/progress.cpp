// The progress bar ("msctls_progress32"): a position in a range drawn as a filled run,
// in blocks unless PBS_SMOOTH. PBM_SETRANGE takes two unsigned 16-bit limits; wider
// ranges need PBM_SETRANGE32.
#include <algorithm>

#include "bars_internal.h"

namespace lvcc {
namespace {

constexpr int kBorder = 2;  // the sunken edge
constexpr int kGap = 2;     // between blocks

struct Progress {
  int lo = 0, hi = 100, pos = 0, step = 10;
  COLORREF bar = CLR_DEFAULT, bk = CLR_DEFAULT;
};

int clampPos(const Progress &p, long long v) {
  return (int)std::clamp<long long>(v, std::min(p.lo, p.hi), std::max(p.lo, p.hi));
}

// Sets a new position; repaints only when it changed. Answers the old one.
int moveTo(HWND h, Progress &p, long long v) {
  int old = p.pos;
  p.pos = clampPos(p, v);
  if (p.pos != old) InvalidateRect(h, nullptr, FALSE);
  return old;
}

void paint(HWND h, HDC dc, const Progress &p) {
  RECT rc;
  GetClientRect(h, &rc);
  bool vert = (GetWindowLongA(h, GWL_STYLE) & PBS_VERTICAL) != 0;
  bool smooth = (GetWindowLongA(h, GWL_STYLE) & PBS_SMOOTH) != 0;
  fillColor(dc, rc, p.bk == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : p.bk);
  RECT edge = rc;
  DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
  RECT in = rc;
  InflateRect(&in, -kBorder, -kBorder);
  int len = vert ? in.bottom - in.top : in.right - in.left;
  long long span = (long long)p.hi - p.lo;
  if (len <= 0 || span <= 0) return;
  int fill = (int)(((long long)p.pos - p.lo) * len / span);
  COLORREF c = p.bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : p.bar;
  int across = vert ? in.right - in.left : in.bottom - in.top;
  int block = smooth ? len : std::max(2, across * 2 / 3);
  // blocks are laid from the start; the last one shown may be partial only when smooth
  for (int at = 0; at < fill; at += block + (smooth ? 0 : kGap)) {
    int end = smooth ? fill : std::min(at + block, len);
    if (!smooth && at + block > fill && at + block <= len) end = at + block;  // whole blocks
    RECT r = vert ? RECT{in.left, in.bottom - end, in.right, in.bottom - at}
                  : RECT{in.left + at, in.top, in.left + end, in.bottom};
    fillColor(dc, r, c);
  }
}

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Progress *p = lifecycle<Progress>(h, msg);
  if (!p) return DefWindowProcA(h, msg, wp, lp);
  switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (dc) paint(h, dc, *p);
      EndPaint(h, &ps);
      return 0;
    }
    case PBM_SETRANGE: {
      LRESULT old = MAKELONG(p->lo, p->hi);
      p->lo = LOWORD(lp);
      p->hi = HIWORD(lp);
      p->pos = clampPos(*p, p->pos);
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_SETRANGE32: {
      LRESULT old = MAKELONG(p->lo, p->hi);
      p->lo = (int)wp;
      p->hi = (int)lp;
      p->pos = clampPos(*p, p->pos);
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
    case PBM_GETRANGE:
      if (lp) {
        auto *r = (PBRANGE *)lp;
        r->iLow = p->lo;
        r->iHigh = p->hi;
      }
      return wp ? p->lo : p->hi;
    case PBM_SETPOS: return moveTo(h, *p, (int)wp);
    case PBM_DELTAPOS: return moveTo(h, *p, (long long)p->pos + (int)wp);
    case PBM_GETPOS: return p->pos;
    case PBM_SETSTEP: {
      int old = p->step;
      p->step = (int)wp;
      return old;
    }
    case PBM_STEPIT: {
      // past the end the bar starts over from the beginning
      long long to = (long long)p->pos + p->step;
      if (p->hi > p->lo && to > p->hi) to = p->lo + (to - p->hi);
      else if (p->hi > p->lo && to < p->lo) to = p->hi - (p->lo - to);
      return moveTo(h, *p, to);
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
      COLORREF &c = msg == PBM_SETBARCOLOR ? p->bar : p->bk;
      COLORREF old = c;
      c = (COLORREF)lp;
      InvalidateRect(h, nullptr, FALSE);
      return old;
    }
  }
  return DefWindowProcA(h, msg, wp, lp);
}

struct Register {
  Register() { registerControlClass(PROGRESS_CLASSA, ProgressProc, CS_HREDRAW | CS_VREDRAW); }
} g_register;

}  // namespace
}  // namespace lvcc
