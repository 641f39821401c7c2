// Window surfaces, update regions, WM_PAINT and window DCs, system colours, and rendering
// a window to a PNG file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <win/resdata.h>

#include "user_internal.h"

namespace lvu {
void ensureInit();

namespace {
struct DcInfo {
  HWND hwnd;
  bool paint;
};
std::map<HDC, DcInfo> g_dcs;
HBITMAP g_scratch = nullptr;   // for windows that have no surface of their own
HBITMAP g_desktopSurface = nullptr;
HBRUSH g_sysBrushes[32];

// The classic scheme, the same table the GDI uses for (HBRUSH)(COLOR_x + 1) brushes.
const COLORREF kSysColors[31] = {
    RGB(192, 192, 192), RGB(58, 110, 165),   RGB(0, 0, 128),     RGB(128, 128, 128), RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 128),    RGB(255, 255, 255),
    RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(192, 192, 192),
    RGB(255, 255, 255), RGB(0, 0, 0),       RGB(223, 223, 223), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(192, 192, 192), RGB(0, 0, 255),     RGB(16, 132, 208),  RGB(181, 181, 181), RGB(49, 106, 197),
    RGB(236, 233, 216)};

void addRect(std::vector<RECT> &v, RECT r) {
  if (IsRectEmpty(&r)) return;
  for (auto &x : v) {
    RECT u;
    if (x.left <= r.left && x.top <= r.top && x.right >= r.right && x.bottom >= r.bottom) return;
    if (r.left <= x.left && r.top <= x.top && r.right >= x.right && r.bottom >= x.bottom) {
      x = r;
      return;
    }
    (void)u;
  }
  v.push_back(r);
  if (v.size() > 24) {
    RECT b = v[0];
    for (auto &x : v) UnionRect(&b, &b, &x);
    v.assign(1, b);
  }
}

RECT boundsOf(const std::vector<RECT> &v) {
  RECT b{0, 0, 0, 0};
  for (auto &x : v) UnionRect(&b, &b, &x);
  return b;
}

Wnd *surfaceOwner(Wnd *w) {
  while (w && !isTopLevel(w)) w = W(w->parent);
  return w;
}

// Surface coordinates of a window's top-left, and the part of the surface it may draw on
// (its rectangle clipped by every parent's client area).
bool placeOnSurface(Wnd *w, bool client, POINT *origin, RECT *vis, HBITMAP *surface) {
  Wnd *top = surfaceOwner(w);
  if (!top || !top->surface) {
    if (!g_scratch) g_scratch = LvCreateSurface(1, 1, nullptr);
    *surface = g_scratch;
    *origin = {0, 0};
    *vis = {0, 0, 0, 0};
    return false;
  }
  *surface = top->surface;
  POINT to = windowOrigin(top);
  POINT wo = windowOrigin(w);
  POINT o{wo.x - to.x, wo.y - to.y};
  RECT r{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
  if (client) {
    o.x += w->client.left;
    o.y += w->client.top;
    r = {o.x, o.y, o.x + w->client.right - w->client.left, o.y + w->client.bottom - w->client.top};
  }
  for (Wnd *p = (w == top) ? nullptr : W(w->parent); p; p = (p == top) ? nullptr : W(p->parent)) {
    POINT po = windowOrigin(p);
    RECT pc{po.x - to.x + p->client.left, po.y - to.y + p->client.top, po.x - to.x + p->client.right,
            po.y - to.y + p->client.bottom};
    IntersectRect(&r, &r, &pc);
  }
  *origin = o;
  *vis = r;
  return true;
}

// The region of the surface a window's client may draw on, children excluded when asked.
HRGN clientRegion(Wnd *w, const RECT &vis, bool clipChildren, HBITMAP) {
  HRGN rgn = CreateRectRgn(vis.left, vis.top, vis.right, vis.bottom);
  if (!clipChildren) return rgn;
  Wnd *top = surfaceOwner(w);
  POINT to = windowOrigin(top);
  for (HWND c : w->children) {
    Wnd *cw = W(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    POINT co = windowOrigin(cw);
    HRGN cr = CreateRectRgn(co.x - to.x, co.y - to.y, co.x - to.x + cw->rect.right - cw->rect.left,
                            co.y - to.y + cw->rect.bottom - cw->rect.top);
    CombineRgn(rgn, rgn, cr, RGN_DIFF);
    DeleteObject(cr);
  }
  return rgn;
}

// A child with WS_CLIPSIBLINGS draws nothing under the visible siblings above it; nor does any
// window inside such a child (a view in an MDI child frame stays under the frames above its own).
bool clipsSiblings(Wnd *w) {
  for (; w && !isTopLevel(w); w = W(w->parent))
    if (w->style & WS_CLIPSIBLINGS) return true;
  return false;
}

void excludeSiblingsAbove(Wnd *w, HRGN rgn) {
  Wnd *top = surfaceOwner(w);
  POINT to = windowOrigin(top);
  for (; w && !isTopLevel(w); w = W(w->parent)) {
    Wnd *p = W(w->parent);
    if (!p || !(w->style & WS_CLIPSIBLINGS)) continue;
    for (HWND sib : p->children) {
      if (sib == w->h) break;
      Wnd *sw = W(sib);
      if (!sw || !(sw->style & WS_VISIBLE)) continue;
      POINT so = windowOrigin(sw);
      HRGN sr = CreateRectRgn(so.x - to.x, so.y - to.y, so.x - to.x + sw->rect.right - sw->rect.left,
                              so.y - to.y + sw->rect.bottom - sw->rect.top);
      CombineRgn(rgn, rgn, sr, RGN_DIFF);
      DeleteObject(sr);
    }
  }
}

HDC makeDC(Wnd *w, bool client, const std::vector<RECT> *update, bool paint) {
  POINT o;
  RECT vis;
  HBITMAP s;
  placeOnSurface(w, client, &o, &vis, &s);
  HRGN rgn = nullptr;
  bool clipKids = (w->style & WS_CLIPCHILDREN) != 0;
  bool clipSiblings = clipsSiblings(w);
  if (!client && clipSiblings) {
    rgn = CreateRectRgn(vis.left, vis.top, vis.right, vis.bottom);
    excludeSiblingsAbove(w, rgn);
  }
  if (client && (clipKids || update || clipSiblings)) {
    rgn = clientRegion(w, vis, clipKids, s);
    excludeSiblingsAbove(w, rgn);
    if (update) {
      HRGN u = CreateRectRgn(0, 0, 0, 0);
      for (auto &r : *update) {
        HRGN x = CreateRectRgn(r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y);
        CombineRgn(u, u, x, RGN_OR);
        DeleteObject(x);
      }
      CombineRgn(rgn, rgn, u, RGN_AND);
      DeleteObject(u);
    }
  }
  HDC dc = LvCreateSurfaceDC(s, o.x, o.y, &vis, rgn);
  if (rgn) DeleteObject(rgn);
  if (dc) {
    g_dcs[dc] = DcInfo{w->h, paint};
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  }
  return dc;
}
}  // namespace

COLORREF sysColor(int i) { return (i >= 0 && i < 31) ? kSysColors[i] : RGB(0, 0, 0); }

HBRUSH resolveBrush(HBRUSH b) {
  uintptr_t v = reinterpret_cast<uintptr_t>(b);
  if (v >= 1 && v <= 31) return GetSysColorBrush((int)v - 1);
  return b;
}

void surfaceFor(Wnd *w) {
  if (!isTopLevel(w)) return;
  int cx = std::max(1, (int)(w->rect.right - w->rect.left));
  int cy = std::max(1, (int)(w->rect.bottom - w->rect.top));
  cx = std::min(cx, 8192);
  cy = std::min(cy, 8192);
  if (w->surface && w->surfaceCx == cx && w->surfaceCy == cy) return;
  if (w->surface) LvDestroySurface(w->surface);
  w->surface = LvCreateSurface(cx, cy, nullptr);
  w->surfaceCx = cx;
  w->surfaceCy = cy;
  invalidateLocked(w, nullptr, true, true);
}

void destroySurface(Wnd *w) {
  if (w->surface) LvDestroySurface(w->surface);
  w->surface = nullptr;
  w->surfaceCx = w->surfaceCy = 0;
}

// Something painted over a window where `r` lies (its client coordinates, the frame too where
// `r` reaches it): the window and every descendant there paint again, whether or not they clip
// their own children, since what covered them did not.
static void invalidateCovered(Wnd *w, RECT r, bool erase) {
  w->ncDirty = true;
  invalidateLocked(w, &r, erase, false);
  for (HWND c : w->children) {
    Wnd *cw = W(c);
    RECT i;
    if (!cw || !(cw->style & WS_VISIBLE) || !IntersectRect(&i, &r, &cw->rect)) continue;
    OffsetRect(&i, -cw->rect.left - cw->client.left, -cw->rect.top - cw->client.top);
    invalidateCovered(cw, i, erase);
  }
}

void invalidateLocked(Wnd *w, const RECT *rc, bool erase, bool children) {
  if (!w || w->h == desktopHandle()) return;
  RECT cl{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT r = cl;
  if (rc) IntersectRect(&r, rc, &cl);
  if (!rc) w->ncDirty = true;
  if (!IsRectEmpty(&r)) {
    addRect(w->update, r);
    if (erase) w->erase = true;
  }
  paintPending(w);
  if (isTopLevel(w) && !w->surface) surfaceFor(w);
  wakeQueue(w->tid);
  if (!children || (w->style & WS_CLIPCHILDREN && rc)) return;
  for (HWND c : w->children) {
    Wnd *cw = W(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RECT cr{cw->rect.left, cw->rect.top, cw->rect.right, cw->rect.bottom};
    RECT i;
    if (!IntersectRect(&i, &r, &cr) && rc) continue;
    if (!rc) {
      invalidateLocked(cw, nullptr, erase, true);
      continue;
    }
    // the window paints over the child there, and over all the child holds
    OffsetRect(&i, -cw->rect.left - cw->client.left, -cw->rect.top - cw->client.top);
    invalidateCovered(cw, i, erase);
  }
}

// A child left `old` (its parent's client coordinates: moved, sized or hidden): what lay under
// it shows again there, the parent and the siblings below the child, down to their own
// children; a parent that clips its children would otherwise paint only around them, and the
// child's old picture would stay over theirs.
void invalidateUncovered(Wnd *child, const RECT &old) {
  Wnd *p = W(child->parent);
  if (!p || p->h == desktopHandle() || IsRectEmpty(&old)) return;
  invalidateLocked(p, &old, true, true);
  if (!(p->style & WS_CLIPCHILDREN)) return;  // its children there were asked to paint with it
  bool below = false;
  for (HWND s : p->children) {
    if (s == child->h) {
      below = true;
      continue;
    }
    Wnd *sw = W(s);
    RECT i;
    if (!below || !sw || !(sw->style & WS_VISIBLE) || !IntersectRect(&i, &old, &sw->rect)) continue;
    OffsetRect(&i, -sw->rect.left - sw->client.left, -sw->rect.top - sw->client.top);
    invalidateCovered(sw, i, true);
  }
}

// Siblings that now lie over a child (it was sent back behind them, or paints over them): they
// paint what they hold within `area` (their parent's client coordinates).
void invalidateRisen(const std::vector<HWND> &risen, const RECT &area) {
  for (HWND s : risen) {
    Wnd *sw = W(s);
    RECT i;
    if (!sw || !(sw->style & WS_VISIBLE) || !IntersectRect(&i, &area, &sw->rect)) continue;
    OffsetRect(&i, -sw->rect.left - sw->client.left, -sw->rect.top - sw->client.top);
    invalidateCovered(sw, i, true);
  }
}

// A child without WS_CLIPSIBLINGS paints over the visible siblings above it where they
// overlap `area` (parent client coordinates): they paint again after it. Only windows higher
// in the z-order are asked, so the chain ends at the top.
void invalidateSiblingsAbove(Wnd *w, const RECT &area) {
  Wnd *p = isTopLevel(w) ? nullptr : W(w->parent);
  if (!p || (w->style & WS_CLIPSIBLINGS) || IsRectEmpty(&area)) return;
  std::vector<HWND> above;
  for (HWND s : p->children) {
    if (s == w->h) break;
    above.push_back(s);
  }
  invalidateRisen(above, area);
}

bool hasUpdate(Wnd *w) { return !w->update.empty() || w->internalPaint || w->ncDirty; }

namespace {
// Every window with something to paint is listed (and some painted since: a lookup drops
// those). A lookup parks the hidden ones aside, so that a program with many hidden windows
// waiting for their first paint does not look at them again and again; they come back when
// any window is shown or moved to another parent, or when they are invalidated again.
std::vector<HWND> g_paintList, g_paintParked;

std::vector<HWND> &plListOf(Wnd *w) { return w->paintListed == PaintParked ? g_paintParked : g_paintList; }

void plUnlist(Wnd *w) {
  if (w->paintListed == PaintNotListed) return;
  auto &v = plListOf(w);
  auto it = std::find(v.begin(), v.end(), w->h);
  if (it != v.end()) {
    *it = v.back();
    v.pop_back();
  }
  w->paintListed = PaintNotListed;
}

// The chain from the desktop's child down to the window.
void plPathOf(Wnd *w, std::vector<Wnd *> &path) {
  path.clear();
  for (; w && w->h != desktopHandle(); w = W(w->parent)) path.push_back(w);
  std::reverse(path.begin(), path.end());
}

// Whether a comes before b in a walk of the tree from the desktop, parents before their
// children and children topmost first.
bool plWalkedBefore(Wnd *a, Wnd *b) {
  static thread_local std::vector<Wnd *> pa, pb;
  plPathOf(a, pa);
  plPathOf(b, pb);
  size_t i = 0;
  while (i < pa.size() && i < pb.size() && pa[i] == pb[i]) i++;
  if (i == pa.size() || i == pb.size()) return pa.size() < pb.size();  // one holds the other
  Wnd *parent = i ? pa[i - 1] : desktop();
  for (HWND c : parent->children) {
    if (c == pa[i]->h) return true;
    if (c == pb[i]->h) return false;
  }
  return false;
}
}  // namespace

void paintPending(Wnd *w) {
  if (!w || w->paintListed == PaintListed || w->h == desktopHandle() || !hasUpdate(w)) return;
  plUnlist(w);  // a parked window comes back
  w->paintListed = PaintListed;
  g_paintList.push_back(w->h);
  wakeQueue(w->tid);  // its thread may be waiting for messages
}

void paintSettled(Wnd *w) {
  if (w && !hasUpdate(w)) plUnlist(w);
}

void needFrame(Wnd *w) {
  w->ncDirty = true;
  paintPending(w);
  wakeQueue(w->tid);
}

void paintForget(Wnd *w) { plUnlist(w); }

void paintShown() {
  if (!g_paintParked.empty()) wakeAllQueues();
  for (HWND h : g_paintParked)
    if (Wnd *w = W(h)) {
      w->paintListed = PaintListed;
      g_paintList.push_back(h);
    }
  g_paintParked.clear();
}

HWND findPaintWindow(DWORD tid) {
  Wnd *found = nullptr;
  for (size_t i = 0; i < g_paintList.size();) {
    Wnd *w = W(g_paintList[i]);
    const bool drop = !w || !hasUpdate(w);  // painted since it was listed
    const bool park = !drop && !visibleChain(w);
    if (drop || park) {
      if (w) w->paintListed = park ? PaintParked : PaintNotListed;
      if (park) g_paintParked.push_back(w->h);
      g_paintList[i] = g_paintList.back();
      g_paintList.pop_back();
      continue;
    }
    i++;
    if (w->tid != tid || w->painting) continue;
    if (!found || plWalkedBefore(w, found)) found = w;
  }
  return found ? found->h : nullptr;
}

bool paintListedFor(DWORD tid) {
  for (HWND h : g_paintList)
    if (Wnd *w = W(h); w && w->tid == tid) return true;
  return false;
}

}  // namespace lvu

using namespace lvu;

extern "C" DWORD GetSysColor(int i) { return sysColor(i); }

extern "C" HBRUSH GetSysColorBrush(int i) {
  if (i < 0 || i >= 31) return nullptr;
  Lock lk(g_mx);
  if (!g_sysBrushes[i]) g_sysBrushes[i] = CreateSolidBrush(kSysColors[i]);
  return g_sysBrushes[i];
}

extern "C" int GetSystemMetrics(int i) {
  switch (i) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return screenCx();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN: return screenCy();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYSMCAPTION: return 15;
    case SM_CYMENU: return 19;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_SWAPBUTTON: return 0;
  }
  return 0;
}

// A window without WS_CLIPCHILDREN that erased its update region erased its children there too:
// they paint again after it, also those that painted before it (UpdateWindow on a child while
// its parent still had to paint).
static void childrenUnderErase(HWND h, const std::vector<RECT> &upd) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || (w->style & WS_CLIPCHILDREN)) return;
  for (HWND c : w->children) {
    Wnd *cw = W(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    for (const RECT &r : upd) {
      RECT i;
      if (!IntersectRect(&i, &r, &cw->rect)) continue;
      OffsetRect(&i, -cw->rect.left - cw->client.left, -cw->rect.top - cw->client.top);
      invalidateCovered(cw, i, true);
    }
  }
}

extern "C" HDC BeginPaint(HWND h, LPPAINTSTRUCT ps) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w || !ps) return nullptr;
  memset(ps, 0, sizeof *ps);
  bool nc = w->ncDirty;
  w->ncDirty = false;
  if (nc) {
    lk.unlock();
    SendMessageA(h, WM_NCPAINT, 1, 0);
    lk.lock();
    if (!(w = W(h))) return nullptr;
  }
  std::vector<RECT> upd = std::move(w->update);
  w->update.clear();
  {
    // what it is about to paint, in its parent's client coordinates: siblings above it there
    // paint again after it
    RECT area = w->rect;
    bool frame = w->client.left > 0 || w->client.top > 0 || w->client.right < w->rect.right - w->rect.left ||
                 w->client.bottom < w->rect.bottom - w->rect.top;
    if (!nc || !frame) {
      area = boundsOf(upd);
      OffsetRect(&area, w->rect.left + w->client.left, w->rect.top + w->client.top);
    }
    invalidateSiblingsAbove(w, area);
  }
  bool erase = w->erase;
  w->erase = false;
  w->internalPaint = false;
  paintSettled(w);
  w->painting = true;
  w->beginCount++;
  HDC dc = makeDC(w, true, &upd, true);
  ps->hdc = dc;
  ps->rcPaint = boundsOf(upd);
  lk.unlock();
  if (erase && dc) {
    ps->fErase = SendMessageA(h, WM_ERASEBKGND, (WPARAM)dc, 0) ? FALSE : TRUE;
    if (!ps->fErase) childrenUnderErase(h, upd);
  }
  return dc;
}

extern "C" BOOL EndPaint(HWND h, const PAINTSTRUCT *ps) {
  Lock lk(g_mx);
  if (Wnd *w = W(h)) w->painting = false;
  if (ps && ps->hdc) {
    g_dcs.erase(ps->hdc);
    lk.unlock();
    LvReleaseSurfaceDC(ps->hdc);
  }
  return TRUE;
}

namespace lvu {
bool displayReadScreen(HBITMAP surface);  // display.cpp
bool displayRunning();
}  // namespace lvu

namespace {

// What was drawn on the screen DC under a display lands on our windows beneath it: each
// top-level window, topmost first, takes the drawn part its rectangle holds that no window
// above it took.
void screenDrawnToWindows() {
  RECT drawn;
  if (!g_desktopSurface || !LvTakeSurfaceDirty(g_desktopSurface, &drawn) || IsRectEmpty(&drawn)) return;
  HDC src = LvCreateSurfaceDC(g_desktopSurface, 0, 0, nullptr, nullptr);
  if (!src) return;
  HRGN covered = CreateRectRgn(0, 0, 0, 0);
  for (HWND t : desktop()->children) {
    Wnd *w = W(t);
    if (!w || !(w->style & WS_VISIBLE) || w->destroying || !w->surface) continue;
    RECT part;
    if (IntersectRect(&part, &drawn, &w->rect)) {
      HRGN r = CreateRectRgnIndirect(&part);
      if (CombineRgn(r, r, covered, RGN_DIFF) != NULLREGION) {
        OffsetRgn(r, -w->rect.left, -w->rect.top);
        if (HDC dst = LvCreateSurfaceDC(w->surface, 0, 0, nullptr, nullptr)) {
          SelectClipRgn(dst, r);
          BitBlt(dst, part.left - w->rect.left, part.top - w->rect.top, part.right - part.left,
                 part.bottom - part.top, src, part.left, part.top, SRCCOPY);
          LvReleaseSurfaceDC(dst);
        }
      }
      DeleteObject(r);
    }
    HRGN whole = CreateRectRgnIndirect(&w->rect);
    CombineRgn(covered, covered, whole, RGN_OR);
    DeleteObject(whole);
  }
  DeleteObject(covered);
  LvReleaseSurfaceDC(src);
}

// The screen DC's surface, as large as the screen is now: one made before the screen changed
// its size is made again once no screen DC is open on it.
HBITMAP desktopSurfaceLocked() {
  int cx = 0, cy = 0;
  if (g_desktopSurface && LvGetSurfaceInfo(g_desktopSurface, &cx, &cy, nullptr, nullptr) &&
      (cx != screenCx() || cy != screenCy()) &&
      std::none_of(g_dcs.begin(), g_dcs.end(), [](const auto &e) { return !e.second.hwnd && !e.second.paint; })) {
    LvDestroySurface(g_desktopSurface);
    g_desktopSurface = nullptr;
  }
  if (!g_desktopSurface) g_desktopSurface = LvCreateSurface(screenCx(), screenCy(), nullptr);
  return g_desktopSurface;
}

}  // namespace

extern "C" HDC GetDCEx(HWND h, HRGN clip, DWORD flags) {
  ensureInit();
  if ((!h || h == desktopHandle()) && displayRunning()) {
    HBITMAP s;
    {
      Lock lk(g_mx);
      s = desktopSurfaceLocked();
    }
    displayReadScreen(s);
  }
  Lock lk(g_mx);
  if (!h || h == desktopHandle()) {
    desktopSurfaceLocked();
    HDC dc = LvCreateSurfaceDC(g_desktopSurface, 0, 0, nullptr, nullptr);
    if (dc) g_dcs[dc] = DcInfo{nullptr, false};
    return dc;
  }
  Wnd *w = W(h);
  if (!w) return nullptr;
  HDC dc = makeDC(w, !(flags & DCX_WINDOW), nullptr, false);
  if (dc && clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    ExtSelectClipRgn(dc, clip, (flags & DCX_INTERSECTRGN) ? RGN_AND : RGN_DIFF);
  }
  return dc;
}

extern "C" HDC GetDC(HWND h) { return GetDCEx(h, nullptr, 0); }
extern "C" HDC GetWindowDC(HWND h) { return GetDCEx(h, nullptr, DCX_WINDOW); }

extern "C" int ReleaseDC(HWND, HDC dc) {
  const bool display = displayRunning();
  Lock lk(g_mx);
  auto it = g_dcs.find(dc);
  if (it == g_dcs.end()) return 0;
  bool screen = !it->second.hwnd && !it->second.paint;  // GetDC(NULL)'s
  g_dcs.erase(it);
  if (screen && display) screenDrawnToWindows();
  lk.unlock();
  LvReleaseSurfaceDC(dc);
  return 1;
}

extern "C" HWND WindowFromDC(HDC dc) {
  Lock lk(g_mx);
  auto it = g_dcs.find(dc);
  return it == g_dcs.end() ? nullptr : it->second.hwnd;
}

extern "C" BOOL InvalidateRect(HWND h, const RECT *rc, BOOL erase) {
  ensureInit();
  Lock lk(g_mx);
  if (!h) {
    for (HWND t : desktop()->children) invalidateLocked(W(t), nullptr, erase, true);
    return TRUE;
  }
  Wnd *w = W(h);
  if (!w) return FALSE;
  invalidateLocked(w, rc, erase != 0, true);
  return TRUE;
}

extern "C" BOOL InvalidateRgn(HWND h, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(h, nullptr, erase);
  RECT b;
  if (GetRgnBox(rgn, &b) == NULLREGION) return TRUE;
  return InvalidateRect(h, &b, erase);
}

static void subtractFrom(std::vector<RECT> &v, const RECT &cut) {
  std::vector<RECT> out;
  for (auto &r : v) {
    RECT i;
    if (!IntersectRect(&i, &r, &cut)) {
      out.push_back(r);
      continue;
    }
    if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
  }
  v.swap(out);
}

extern "C" BOOL ValidateRect(HWND h, const RECT *rc) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  if (!rc) {
    w->update.clear();
    w->erase = false;
    w->internalPaint = false;
    w->ncDirty = false;
  } else {
    subtractFrom(w->update, *rc);
    if (w->update.empty()) w->erase = false;
  }
  paintSettled(w);
  return TRUE;
}

extern "C" BOOL ValidateRgn(HWND h, HRGN rgn) {
  if (!rgn) return ValidateRect(h, nullptr);
  RECT b;
  GetRgnBox(rgn, &b);
  return ValidateRect(h, &b);
}

extern "C" BOOL GetUpdateRect(HWND h, LPRECT rc, BOOL erase) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  if (!w) return FALSE;
  RECT b = boundsOf(w->update);
  if (rc) *rc = b;
  bool any = !IsRectEmpty(&b);
  if (any && erase && w->erase) {
    w->erase = false;
    lk.unlock();
    HDC dc = GetDC(h);
    SendMessageA(h, WM_ERASEBKGND, (WPARAM)dc, 0);
    ReleaseDC(h, dc);
  }
  return any;
}

extern "C" int GetUpdateRgn(HWND h, HRGN rgn, BOOL erase) {
  std::vector<RECT> upd;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w || !rgn) return ERROR;
    upd = w->update;
  }
  SetRectRgn(rgn, 0, 0, 0, 0);
  for (auto &r : upd) {
    HRGN x = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    CombineRgn(rgn, rgn, x, RGN_OR);
    DeleteObject(x);
  }
  if (erase) GetUpdateRect(h, nullptr, TRUE);
  RECT b;
  return GetRgnBox(rgn, &b);
}

extern "C" BOOL UpdateWindow(HWND h) {
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return FALSE;
    if (!visibleChain(w) || !hasUpdate(w) || w->painting) return TRUE;
  }
  unsigned before;
  {
    Lock lk(g_mx);
    before = W(h)->beginCount;
  }
  SendMessageA(h, WM_PAINT, 0, 0);
  Lock lk(g_mx);
  if (Wnd *w = W(h); w && w->beginCount == before) {
    // a procedure that does not paint would otherwise keep the window dirty for ever
    w->update.clear();
    w->ncDirty = false;
    w->internalPaint = false;
    w->erase = false;
    paintSettled(w);
  }
  return TRUE;
}

static void updateTree(HWND h) {
  UpdateWindow(h);
  std::vector<HWND> kids;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return;
    kids = w->children;
  }
  // lower windows first, so that the top of the z-order is painted last
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) updateTree(*it);
}

extern "C" BOOL RedrawWindow(HWND h, const RECT *rc, HRGN rgn, UINT flags) {
  RECT b;
  if (rgn && GetRgnBox(rgn, &b) != NULLREGION) rc = &b;
  {
    Lock lk(g_mx);
    Wnd *w = h ? W(h) : desktop();
    if (!w) return FALSE;
    bool kids = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
    if (flags & RDW_INVALIDATE) invalidateLocked(w, rc, (flags & RDW_ERASE) != 0, kids);
    if (flags & RDW_FRAME) w->ncDirty = true;
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    if (flags & RDW_VALIDATE) {
      if (rc) subtractFrom(w->update, *rc);
      else w->update.clear();
    }
    paintPending(w);
    paintSettled(w);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    if (flags & RDW_ALLCHILDREN) updateTree(h);
    else UpdateWindow(h);
  }
  return TRUE;
}

extern "C" BOOL ScrollWindow(HWND h, int dx, int dy, const RECT *rc, const RECT *) {
  std::vector<HWND> kids;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    if (!w) return FALSE;
    if (!rc) kids = w->children;
  }
  // the content moves by repainting: children move with it
  for (HWND c : kids) {
    RECT r;
    {
      Lock lk(g_mx);
      Wnd *cw = W(c);
      if (!cw) continue;
      r = cw->rect;
    }
    SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return InvalidateRect(h, rc, TRUE);
}

extern "C" BOOL LockWindowUpdate(HWND) { return TRUE; }

namespace {

WORD get16(const BYTE *p) { return (WORD)(p[0] | p[1] << 8); }
DWORD get32(const BYTE *p) { return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24; }

const BYTE *resourceData(HINSTANCE inst, LPCSTR name, LPCSTR type, DWORD *size) {
  HRSRC r = FindResourceA(inst, name, type);
  HGLOBAL g = r ? LoadResource(inst, r) : nullptr;
  *size = r ? SizeofResource(inst, r) : 0;
  return g ? static_cast<const BYTE *>(LockResource(g)) : nullptr;
}

// The image of an icon resource nearest to cx x cy (the deepest of equally near ones): from
// its group directory, or the resource itself when it is a single image. Image numbers
// restart in each resource file, so the group's own file is asked first.
const BYTE *iconImage(HINSTANCE inst, const std::string &name, int cx, int cy, DWORD *size) {
  DWORD n = 0;
  const BYTE *dir = resourceData(inst, name.c_str(), RT_GROUP_ICON, &n);
  if (!dir) return resourceData(inst, name.c_str(), RT_ICON, size);
  HRSRC group = FindResourceA(inst, name.c_str(), RT_GROUP_ICON);
  if (n < 6) return nullptr;
  int best = -1, bestDist = 0, bestBits = 0;
  WORD count = get16(dir + 4);
  for (int i = 0; i < count && 6 + 14 * (size_t)(i + 1) <= n; i++) {
    const BYTE *e = dir + 6 + 14 * i;
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = get16(e + 6);
    int dist = std::abs(w - cx) + std::abs(h - cy);
    if (best < 0 || dist < bestDist || (dist == bestDist && bits > bestBits)) best = i, bestDist = dist, bestBits = bits;
  }
  if (best < 0) return nullptr;
  LPCSTR image = MAKEINTRESOURCE(get16(dir + 6 + 14 * best + 12));
  if (HRSRC r = LvFindResourceBeside(group, RT_ICON, image)) {
    *size = SizeofResource(inst, r);
    return static_cast<const BYTE *>(LockResource(LoadResource(inst, r)));
  }
  return resourceData(inst, image, RT_ICON, size);
}

// The standard icons, which come from no resource, drawn here in the 32 x 32 icon cell: the
// error's red disc with a white cross, the warning's yellow triangle with "!", the question's
// and the information's white disc with "?" or "i"; the application's (and any other) a
// window's frame.
void standardIcon(HDC dc, int x, int y, int id) {
  const int saved = SaveDC(dc);
  std::vector<HGDIOBJ> made;  // deleted once the DC has its own objects back
  auto use = [&](HGDIOBJ o) {
    made.push_back(o);
    SelectObject(dc, o);
  };
  auto glyph = [&](const char *text, COLORREF colour, RECT r) {
    use(CreateFontA(-22, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Liberation Sans"));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  };
  switch (id) {
    case 32513:  // IDI_HAND, the error
      use(CreateSolidBrush(RGB(204, 0, 0)));
      use(CreatePen(PS_SOLID, 1, RGB(128, 0, 0)));
      Ellipse(dc, x + 1, y + 1, x + 31, y + 31);
      use(CreatePen(PS_SOLID, 3, RGB(255, 255, 255)));
      MoveToEx(dc, x + 10, y + 10, nullptr);
      LineTo(dc, x + 22, y + 22);
      MoveToEx(dc, x + 22, y + 10, nullptr);
      LineTo(dc, x + 10, y + 22);
      break;
    case 32515: {  // IDI_EXCLAMATION, the warning
      use(CreateSolidBrush(RGB(255, 204, 0)));
      use(CreatePen(PS_SOLID, 1, RGB(0, 0, 0)));
      const POINT tri[] = {{x + 16, y + 1}, {x + 31, y + 29}, {x + 1, y + 29}};
      Polygon(dc, tri, 3);
      glyph("!", RGB(0, 0, 0), RECT{x, y + 7, x + 32, y + 30});
      break;
    }
    case 32514:  // IDI_QUESTION
    case 32516:  // IDI_ASTERISK, the information
      use(CreateSolidBrush(RGB(255, 255, 255)));
      use(CreatePen(PS_SOLID, 2, RGB(0, 0, 128)));
      Ellipse(dc, x + 1, y + 1, x + 31, y + 31);
      glyph(id == 32514 ? "?" : "i", RGB(0, 0, 128), RECT{x, y + 1, x + 32, y + 31});
      break;
    default: {  // the application's: a window
      RECT r{x + 4, y + 4, x + 28, y + 28};
      fillSolid(dc, r, RGB(255, 255, 255));
      frameSolid(dc, r, RGB(0, 0, 128));
      RECT bar{x + 5, y + 5, x + 27, y + 9};
      fillSolid(dc, bar, RGB(0, 0, 128));
      break;
    }
  }
  RestoreDC(dc, saved);
  for (HGDIOBJ o : made) DeleteObject(o);
}

}  // namespace

// An icon at the system icon size: the mask is ANDed into the background and the image
// XORed over it, so a masked pixel shows the background, inverted where the image is not
// black; an image of 32 bits with an alpha channel is blended by its alpha instead.
extern "C" BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (!icon || !dc) return FALSE;
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  HINSTANCE inst = nullptr;
  std::string name;
  if (!iconSource(icon, &inst, &name)) {
    standardIcon(dc, x, y, standardIconId(icon));
    return TRUE;
  }
  DWORD size = 0;
  const BYTE *img = iconImage(inst, name, cx, cy, &size);
  if (!img || size < 40 || get32(img) < 40 || get32(img) > size) return FALSE;  // PNG images too
  const DWORD head = get32(img);
  const int w = (int)get32(img + 4), h = (int)get32(img + 8) / 2, bpp = get16(img + 14);
  if (w < 1 || w > 256 || h < 1 || h > 256 || get32(img + 16) != BI_RGB) return FALSE;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return FALSE;
  DWORD colours = bpp <= 8 ? std::min<DWORD>(get32(img + 32) ? get32(img + 32) : 1u << bpp, 1u << bpp) : 0;
  const size_t xorStride = (size_t)((w * bpp + 31) / 32) * 4, andStride = (size_t)((w + 31) / 32) * 4;
  const size_t xorAt = head + colours * 4, andAt = xorAt + xorStride * h;
  if (andAt > size) return FALSE;
  const bool hasMask = andAt + andStride * h <= size;
  std::vector<BYTE> none;
  const BYTE *andBits = img + andAt;
  if (!hasMask) none.assign(andStride * h, 0), andBits = none.data();  // no mask: all opaque

  bool alpha = false;
  if (bpp == 32)
    for (int i = 0; i < w * h && !alpha; i++) alpha = img[xorAt + (size_t)i * 4 + 3] != 0;
  if (alpha) {
    for (int dy = 0; dy < cy; dy++) {
      const BYTE *row = img + xorAt + xorStride * (size_t)(h - 1 - dy * h / cy);
      for (int dx = 0; dx < cx; dx++) {
        const BYTE *p = row + (size_t)(dx * w / cx) * 4;
        if (p[3] == 0) continue;
        COLORREF bg = p[3] == 255 ? 0 : GetPixel(dc, x + dx, y + dy);
        auto mix = [&](int c, int b) { return (c * p[3] + b * (255 - p[3]) + 127) / 255; };
        SetPixel(dc, x + dx, y + dy,
                 RGB(mix(p[2], GetRValue(bg)), mix(p[1], GetGValue(bg)), mix(p[0], GetBValue(bg))));
      }
    }
    return TRUE;
  }
  std::vector<BYTE> xorInfo(img, img + xorAt);
  xorInfo[8] = (BYTE)h, xorInfo[9] = (BYTE)(h >> 8), xorInfo[10] = xorInfo[11] = 0;  // one image high
  std::memset(xorInfo.data() + 20, 0, 4);                                             // no image size
  struct {
    BITMAPINFOHEADER hdr;
    RGBQUAD colours[2];
  } maskInfo{{sizeof(BITMAPINFOHEADER), w, h, 1, 1, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  StretchDIBits(dc, x, y, cx, cy, 0, 0, w, h, andBits, reinterpret_cast<BITMAPINFO *>(&maskInfo), DIB_RGB_COLORS,
                SRCAND);
  StretchDIBits(dc, x, y, cx, cy, 0, 0, w, h, img + xorAt, reinterpret_cast<BITMAPINFO *>(xorInfo.data()),
                DIB_RGB_COLORS, SRCINVERT);
  return TRUE;
}

// ---- looking at results ----

static void paintTreeNow(HWND h) { updateTree(h); }

extern "C" BOOL LvRenderWindowToPng(HWND h, LPCSTR path) {
  HWND top = GetAncestor(h, GA_ROOT);
  if (!top || !path) return FALSE;
  paintTreeNow(top);
  HBITMAP s;
  RECT wr;
  POINT o;
  {
    Lock lk(g_mx);
    Wnd *w = W(h);
    Wnd *t = W(top);
    if (!w || !t || !t->surface) return FALSE;
    s = t->surface;
    POINT to = windowOrigin(t), wo = windowOrigin(w);
    o = {wo.x - to.x, wo.y - to.y};
    wr = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  }
  if (h == top) return LvSaveBitmapPNG(s, path);
  // a part of the surface: copied into a surface of its own first
  HBITMAP part = LvCreateSurface(std::max(1, (int)wr.right), std::max(1, (int)wr.bottom), nullptr);
  int sx, sy, sstride, dx, dy, dstride;
  void *sb, *db;
  LvGetSurfaceInfo(s, &sx, &sy, &sb, &sstride);
  LvGetSurfaceInfo(part, &dx, &dy, &db, &dstride);
  for (int y = 0; y < dy; y++) {
    int yy = o.y + y;
    if (yy < 0 || yy >= sy) continue;
    for (int x = 0; x < dx; x++) {
      int xx = o.x + x;
      if (xx < 0 || xx >= sx) continue;
      memcpy((char *)db + (size_t)y * dstride + x * 4, (char *)sb + (size_t)yy * sstride + xx * 4, 4);
    }
  }
  BOOL ok = LvSaveBitmapPNG(part, path);
  LvDestroySurface(part);
  return ok;
}

extern "C" COLORREF LvGetWindowSurfacePixel(HWND h, int x, int y) {
  Lock lk(g_mx);
  Wnd *w = W(h);
  Wnd *t = w ? surfaceOwner(w) : nullptr;
  if (!t || !t->surface) return 0xFFFFFFFF;
  POINT to = windowOrigin(t), wo = windowOrigin(w);
  x += wo.x - to.x;
  y += wo.y - to.y;
  int cx, cy, stride;
  void *bits;
  if (!LvGetSurfaceInfo(t->surface, &cx, &cy, &bits, &stride) || x < 0 || y < 0 || x >= cx || y >= cy)
    return 0xFFFFFFFF;
  const BYTE *p = (const BYTE *)bits + (size_t)y * stride + x * 4;
  return RGB(p[2], p[1], p[0]);
}
