// The stitch preview window. The frame (first image in the middle, second where the edge mode
// or the shifts put it) is shown through two draw contexts whose transforms place each image
// in the frame; the frame itself maps to the window through the base transform (the zoom) moved
// by the scroll position (the view transform). Frame rows count from the bottom, so the
// vertical factors run from the frame's top row down.
#include "stitchpreview.h"

#include <drawctx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "stitchzoom.h"

namespace stitchfx {

// Shows the two images in their frame in a window of its own, where the second can be dragged or
// aligned by a pair of markers and the view zoomed and scrolled. OpenPreview sets baseXf and
// creates the window, which receives the StitchData block; PreviewProc passes its messages to the
// helpers. Placement is the common step: it clamps the second image, has Transforms derive viewXf
// from the scroll position, and leaves the rectangles that Paint and the mouse handling use. A
// move by mouse or markers goes on to EdgeModeCheck, so that the pane follows.
const char kPreviewClass[] = "StitchToolPreviewClass";

namespace {

const DWORD kPreviewStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;
const char *const kCursorNames[5] = {"SEL0", "SEL1", "ZOOMIN", "MOVE", "CROSS"};
enum { kSel0, kSel1, kZoomIn, kMove, kCross };
HCURSOR g_cursors[5] = {};
HICON g_marker = nullptr;
HBRUSH g_hatch = nullptr;
int g_inRanges = 0;  // the scroll-range computation is not re-entered (scroll bars come and go)

StitchData *BlockOf(HWND w) { return reinterpret_cast<StitchData *>(GetWindowLongPtrA(w, 0)); }

// Client size with the space of shown scroll bars counted as client.
void FullClient(HWND w, int *cw, int *ch) {
  // Without this, bars shown now would count against a size at which they may no longer be needed.
  RECT c;
  GetClientRect(w, &c);
  *cw = c.right - c.left, *ch = c.bottom - c.top;
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  if (style & WS_VSCROLL) *cw += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) *ch += GetSystemMetrics(SM_CYHSCROLL);
}

RECT FrameInWindow(const StitchData *d, const ZKXFORM &xf) {
  RECT f = d->frame;
  xf.RevXForm(f, 64);
  return f;
}

// The view transform from the scroll position, and each image's transform from it.
void Transforms(HWND w, StitchData *d) {
  XFFACT fx = d->baseXf.GetXFactor(), fy = d->baseXf.GetYFactor();
  // RevXForm goes from frame to window and XForm back, so scrolling by n pixels is a shift of the
  // window side by -n.
  if (fx.shift(-GetScrollPos(w, SB_HORZ))) fy.shift(-GetScrollPos(w, SB_VERT));
  d->viewXf = ZKXFORM(fx, fy);
  const RECT f = FrameInWindow(d, d->viewXf);
  ZK_DRAWCONTEXT *dcs[2] = {d->dc1, d->dc2};
  const POINT at[2] = {{d->x1, d->y1}, {d->x2, d->y2}};
  for (int i = 0; i < 2; ++i) {
    if (!dcs[i]) continue;
    // A factor that overflows is skipped, so that one image's failure does not keep the other from
    // getting its transform.
    try {
      // Pairs the frame's window edges with the same edges in the image's own coordinates: an
      // image at column 40 of a frame 180 wide gets -40 at the left and 140 at the right. The
      // vertical pair is reversed, since f.top shows the frame's highest row.
      const XFFACT h(f.left, f.right, d->frame.left - at[i].x, d->frame.right - at[i].x);
      const XFFACT v(f.top, f.bottom, d->frame.bottom - at[i].y, d->frame.top - at[i].y);
      dcs[i]->SetXF(ZKXFORM(h, v), 0);
    } catch (const xfol_overflow &) {
    }
  }
}

// Holds the second image inside the frame; the images' window rectangles.
void Placement(HWND w, StitchData *d) {
  // The frame is as wide as the first image plus twice the second, so this upper bound keeps the
  // second wholly inside. The record itself changes, so at free shifts a later run uses the
  // clamped position.
  d->x2 = std::clamp(d->x2, 0, d->info1.width + d->info2.width);
  d->y2 = std::clamp(d->y2, 0, d->info1.height + d->info2.height);
  // Has to precede the loop, which reads the contexts' new transforms.
  Transforms(w, d);
  ZK_DRAWCONTEXT *dcs[2] = {d->dc1, d->dc2};
  RECT *rects[2] = {&d->rect1, &d->rect2};
  const WAINFO *infos[2] = {&d->info1, &d->info2};
  for (int i = 0; i < 2; ++i) {
    *rects[i] = {0, 0, infos[i]->width, infos[i]->height};
    if (dcs[i]) dcs[i]->GetXF().RevXForm(*rects[i], 64);
    else *rects[i] = {0, 0, 0, 0};
  }
}

void SetPosition(HWND w, StitchData *d, int bar, int pos) {
  int lo = 0, hi = 0;
  GetScrollRange(w, bar, &lo, &hi);
  // std::clamp needs its bounds in order, hence the max. The view depends on the position, so
  // Transforms follows at once.
  SetScrollPos(w, bar, std::clamp(pos, lo, std::max(lo, hi)), TRUE);
  Transforms(w, d);
}

void ScrollRanges(HWND w, StitchData *d) {
  // Showing or hiding a bar resizes the client area, and the WM_SIZE sent for that comes back here
  // while the outer call is still at work.
  if (g_inRanges) {
    Placement(w, d);
    return;
  }
  g_inRanges = 1;
  const RECT f = FrameInWindow(d, d->baseXf);
  const int sw = f.right - f.left, sh = f.bottom - f.top;
  int cw = 0, ch = 0;
  FullClient(w, &cw, &ch);
  // A bar that appears in the first pass takes client space from the other direction. A frame 500
  // wide in a client 500 wide has hmax 0 at first; a vertical bar of 17 pixels leaves 483, and the
  // second pass sets hmax to 17.
  for (int pass = 0; pass < 2; ++pass) {
    const int hmax = std::max(0, sw - cw), vmax = std::max(0, sh - ch);
    // The position is about to be cut to the new range, which moves the whole picture.
    if (GetScrollPos(w, SB_HORZ) > hmax || GetScrollPos(w, SB_VERT) > vmax) InvalidateRect(w, nullptr, TRUE);
    SetScrollRange(w, SB_VERT, 0, vmax, TRUE);
    SetPosition(w, d, SB_VERT, GetScrollPos(w, SB_VERT));
    SetScrollRange(w, SB_HORZ, 0, hmax, TRUE);
    SetPosition(w, d, SB_HORZ, GetScrollPos(w, SB_HORZ));
    RECT c;
    GetClientRect(w, &c);
    cw = c.right - c.left, ch = c.bottom - c.top;
  }
  g_inRanges = 0;
  Placement(w, d);
}

void SetTitle(HWND w, int level) {
  char title[64];
  stitchzoom::Title(level, title, sizeof title);
  SetWindowTextA(w, title);
}

// The frame W x H at n/d window pixels a frame pixel; false when it does not fit.
bool SetBase(StitchData *d, int n, int den) {
  const long long W = d->frame.right - d->frame.left, H = d->frame.bottom - d->frame.top;
  const long long ww = W * n / den, wh = H * n / den;
  // Refuses an empty frame, a zoom at which a side would shrink below one pixel, and sides beyond
  // 0x3FFFFFFF. baseXf is then left as it was.
  if (W < 1 || H < 1 || ww < 1 || wh < 1 || ww > 0x3FFFFFFF || wh > 0x3FFFFFFF) return false;
  try {
    // Window row 0 is paired with frame row H and row wh with 0, which turns the picture upright
    // for rows counted from the bottom.
    d->baseXf = ZKXFORM(XFFACT(0, LONG(ww), 0, LONG(W)), XFFACT(0, LONG(wh), LONG(H), 0));
  } catch (const xfol_overflow &) {
    return false;
  }
  return true;
}

// Level L applied around the window point p.
void ApplyLevel(HWND w, StitchData *d, int level, POINT p) {
  // The point is turned into frame coordinates with the old view, so this must come before SetBase
  // and ScrollRanges change it.
  POINT q = p;
  d->viewXf.XForm(q, 32);
  int n = 1, den = 1;
  stitchzoom::Ratio(level, &n, &den);
  if (!SetBase(d, n, den)) return;
  SetTitle(w, level);
  ScrollRanges(w, d);
  // Now the point in the zoomed frame at scroll position 0. Taking off half the client size brings
  // it to the middle: a point at 400 in a client 400 wide gives position 200. SetPosition clamps
  // this near the frame's edges.
  d->baseXf.RevXForm(q, 32);
  RECT c;
  GetClientRect(w, &c);
  SetPosition(w, d, SB_HORZ, q.x - (c.right - c.left) / 2);
  SetPosition(w, d, SB_VERT, q.y - (c.bottom - c.top) / 2);
  Placement(w, d);
  InvalidateRect(w, nullptr, TRUE);
}

int CurrentLevel(const StitchData *d) { return stitchzoom::LevelOf(d->viewXf.GetXFactor().geta()); }

// A marker's icon rectangle in window pixels.
RECT MarkerRect(const StitchData *d, int i) {
  // Markers are kept relative to their image, so they travel with it. The rectangle is 32 x 32
  // with the marked point 14 pixels from the left and 13 from the top.
  POINT p = {d->marker[i].x + (i ? d->x2 : d->x1), d->marker[i].y + (i ? d->y2 : d->y1)};
  d->viewXf.RevXForm(p, 32);
  return {p.x - 14, p.y - 13, p.x + 18, p.y + 19};
}

POINT ToFrame(const StitchData *d, LPARAM lp) {
  POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  d->viewXf.XForm(p, 32);
  return p;
}

void MoveSecond(HWND w, StitchData *d, int x2, int y2) {
  // The old rectangle is invalidated before Placement replaces it, the new one after.
  // EdgeModeCheck comes last so that it judges the clamped position.
  InvalidateRect(w, &d->rect2, FALSE);
  d->x2 = x2, d->y2 = y2;
  Placement(w, d);
  InvalidateRect(w, &d->rect2, FALSE);
  EdgeModeCheck(d->site, d);
}

void SetMarker(HWND w, StitchData *d, LPARAM lp) {
  const POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  int i = -1;
  // the first image's marker anywhere on the frame as the window shows it now (zoomed, scrolled)
  const RECT frame = FrameInWindow(d, d->viewXf);
  // The second image is tested first because it lies on top.
  if (PtInRect(&d->rect2, p)) i = 1;
  else if (PtInRect(&frame, p)) i = 0;
  if (i >= 0) {
    RECT r;
    if (d->markerSet[i]) r = MarkerRect(d, i), InvalidateRect(w, &r, FALSE);
    const POINT f = ToFrame(d, lp);
    d->marker[i] = {f.x - (i ? d->x2 : d->x1), f.y - (i ? d->y2 : d->y1)};
    d->markerSet[i] = 1;
    r = MarkerRect(d, i);
    InvalidateRect(w, &r, FALSE);
  }
  if (d->markerSet[0] && d->markerSet[1]) {
    d->markerSet[0] = d->markerSet[1] = 0;
    // Both rectangles are invalidated before the move, as MarkerRect follows x2 and y2.
    for (int k = 0; k < 2; ++k) {
      const RECT r = MarkerRect(d, k);
      InvalidateRect(w, &r, FALSE);
    }
    // Brings the two marked points together. With x1 = 40, a first marker at 90 and a second at
    // 10, x2 becomes 40 + 90 - 10 = 120, and both points lie at column 130.
    MoveSecond(w, d, d->x1 + d->marker[0].x - d->marker[1].x, d->y1 + d->marker[0].y - d->marker[1].y);
  }
}

void Scroll(HWND w, StitchData *d, int bar, WPARAM wp) {
  const int old = GetScrollPos(w, bar);
  int pos = old;
  switch (LOWORD(wp)) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= 10; break;
    case SB_PAGEDOWN: pos += 10; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = short(HIWORD(wp)); break;
  }
  SetPosition(w, d, bar, pos);
  Placement(w, d);
  // The position is read back because SetPosition clamps it; at the end of the range nothing
  // moves. ScrollWindow shifts the pixels on screen and invalidates the strip it uncovers.
  const int now = GetScrollPos(w, bar);
  if (now != old) ScrollWindow(w, bar == SB_HORZ ? old - now : 0, bar == SB_VERT ? old - now : 0, nullptr, nullptr);
}

// The host's background colour, through the monitor gamma when the draw context uses it.
COLORREF Background(StitchData *d) {
  COLORREF c = 0;
  LVGetBackgroundColor(d->site, &c);
  if (d->dc1 && d->dc1->IsGammaSupported()) {
    int g[3] = {100, 100, 100};
    LVGetMonitorGamma(d->site, &g[0], &g[1], &g[2]);
    const int in[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    int out[3];
    // A gamma of 100 leaves the value alone; 128 at a gamma of 200 becomes 255 * (128 / 255)^2,
    // rounded to 64.
    for (int k = 0; k < 3; ++k)
      out[k] = std::clamp(int(255.0 * std::pow(in[k] / 255.0, g[k] / 100.0) + 0.5), 0, 255);
    c = RGB(out[0], out[1], out[2]);
  }
  return c;
}

// One band of the update region a paint; the rest is invalidated again for the next.
void Paint(HWND w, StitchData *d) {
  // Copied before BeginPaint, which empties the window's update region.
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(w, update, FALSE);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w, &ps);
  RECT box;
  GetRgnBox(update, &box);
  // The band holds about 16 screen rows' worth of pixels, so narrow areas get more rows: on a
  // screen 1920 wide, an update box 959 wide gives 30720 / 960 = 32. Bands are taken from the
  // bottom up.
  const int rows = std::max(1, 16 * GetSystemMetrics(SM_CXSCREEN) / (box.right - box.left + 1));
  RECT band = box;
  if (band.bottom - band.top > rows) band.top = band.bottom - rows;
  HRGN bandRgn = CreateRectRgnIndirect(&band);
  HRGN covered = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(covered, update, bandRgn, RGN_AND);

  RECT frame = FrameInWindow(d, d->viewXf), fill;
  if (IntersectRect(&fill, &frame, &band)) {
    // Only the part of the frame that neither image covers is filled.
    HRGN bg = CreateRectRgnIndirect(&fill);
    for (const RECT *r : {&d->rect1, &d->rect2}) {
      HRGN img = CreateRectRgnIndirect(r);
      CombineRgn(bg, bg, img, RGN_DIFF);
      DeleteObject(img);
    }
    HBRUSH brush = CreateSolidBrush(Background(d));
    FillRgn(dc, bg, brush);
    DeleteObject(brush);
    DeleteObject(bg);
  }
  // The first image is left out where the second lies, so the second is shown there without its
  // transparency.
  HRGN first = CreateRectRgnIndirect(&band), second = CreateRectRgnIndirect(&d->rect2);
  CombineRgn(first, first, second, RGN_DIFF);
  SaveDC(dc);
  ExcludeClipRect(dc, d->rect2.left, d->rect2.top, d->rect2.right, d->rect2.bottom);
  d->dc1->Draw(dc, first, w, 0, 0, nullptr);
  RestoreDC(dc, -1);
  d->dc2->Draw(dc, bandRgn, w, 1, 0, nullptr);
  DeleteObject(first);
  DeleteObject(second);

  HRGN rest = CreateRectRgn(0, 0, 0, 0);
  // Invalidating after BeginPaint makes Windows send another WM_PAINT, which takes the next band.
  if (CombineRgn(rest, update, bandRgn, RGN_DIFF) != NULLREGION) InvalidateRgn(w, rest, FALSE);
  DeleteObject(rest);

  if (g_marker) {
    for (int i = 0; i < 2; ++i) {
      if (!d->markerSet[i]) continue;
      SaveDC(dc);
      // Drawing is held to the area being painted. The first image's marker is also cut where the
      // second image covers it, and RestoreDC undoes both clips.
      SelectClipRgn(dc, covered);
      if (i == 0) ExcludeClipRect(dc, d->rect2.left, d->rect2.top, d->rect2.right, d->rect2.bottom);
      const RECT r = MarkerRect(d, i);
      DrawIcon(dc, r.left, r.top, g_marker);
      RestoreDC(dc, -1);
    }
  }
  DeleteObject(covered);
  DeleteObject(bandRgn);
  DeleteObject(update);
  EndPaint(w, &ps);
}

LRESULT CALLBACK PreviewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    const auto *cs = reinterpret_cast<const CREATESTRUCTA *>(lp);
    auto *d = static_cast<StitchData *>(cs->lpCreateParams);
    SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(d));
    if (d) d->preview = w;
    return 0;
  }
  StitchData *d = BlockOf(w);
  // Messages sent before WM_CREATE or after WM_DESTROY find no block and take the default path.
  if (!d) return DefWindowProcA(w, msg, wp, lp);
  switch (msg) {
    case WM_DESTROY:
      // Runs for a window closed by the user as well as for ClosePreview, so contexts, dragging
      // state and both links are undone here and OpenPreview can start anew.
      delete d->dc1;
      delete d->dc2;
      d->dc1 = d->dc2 = nullptr;
      if (d->dragging) LVTerminateAutoScroll(d->site);
      d->dragging = 0;
      d->zoomArmed = 0;
      d->preview = nullptr;
      SetWindowLongPtrA(w, 0, 0);
      return 0;
    case WM_SIZE:
      ScrollRanges(w, d);
      return 0;
    case WM_PAINT:
      if (!d->dc1 || !d->dc2) {
        // Even with nothing to draw the update region must be emptied, or WM_PAINT would keep
        // coming.
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
      } else {
        Paint(w, d);
      }
      return 0;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      POINT origin = {0, 0};
      ClientToScreen(w, &origin);
      // The hatch repeats every 8 pixels and its origin follows the scroll position, so that new
      // strips join the pixels ScrollWindow moved. C++ keeps the sign in %, so -3 gives -3 and
      // then 5.
      auto mod8 = [](int v) { return ((v % 8) + 8) % 8; };
      SetBrushOrgEx(dc, mod8(origin.x - GetScrollPos(w, SB_HORZ)), mod8(origin.y - GetScrollPos(w, SB_VERT)), nullptr);
      RECT c;
      GetClientRect(w, &c);
      FillRect(dc, &c, g_hatch);
      return 1;
    }
    case WM_SETCURSOR:
      if (LOWORD(lp) == HTCLIENT) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(w, &p);
        HCURSOR c = nullptr;
        // The same order as in WM_LBUTTONDOWN, so the cursor tells what a click will do.
        if (GetKeyState(VK_SHIFT) < 0) c = g_cursors[kCross];
        else if (d->zoomArmed) c = g_cursors[kZoomIn];
        else if (PtInRect(&d->rect2, p)) c = g_cursors[kMove];
        if (c) {
          SetCursor(c);
          return 1;
        }
      }
      break;
    case WM_NCLBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      d->zoomArmed = 0;
      break;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case 100: PostMessageA(w, WM_CLOSE, 0, 0); return 0;
        case 101:
          // Zooming in waits for a click that names the point; zooming out below acts at once
          // around the middle. A level of 0 means there is no further step.
          if (const int l = stitchzoom::ZoomIn(CurrentLevel(d))) d->zoomLevel = l, d->zoomArmed = 1;
          return 0;
        case 102:
          if (const int l = stitchzoom::ZoomOut(CurrentLevel(d))) {
            d->zoomArmed = 0;
            int cw = 0, ch = 0;
            FullClient(w, &cw, &ch);
            ApplyLevel(w, d, l, {cw / 2, ch / 2});
          }
          return 0;
        case 40001: LVCallStandardHelp(d->site, LvThisModule(), 20001); return 0;
      }
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      Scroll(w, d, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, wp);
      return 0;
    case WM_LBUTTONDOWN: {
      const POINT p = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (wp & MK_SHIFT) {
        SetMarker(w, d, lp);
      } else if (d->zoomArmed) {
        d->zoomArmed = 0;
        ApplyLevel(w, d, d->zoomLevel, p);
      } else if (PtInRect(&d->rect2, p)) {
        LVInitAutoScroll(d->site, w);
        d->dragging = 1;
        // The drag is kept in frame coordinates, so it stays right when the view scrolls under the
        // pointer.
        d->dragPoint = ToFrame(d, lp);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (d->dragging) {
        const POINT f = ToFrame(d, lp);
        const int dx = f.x - d->dragPoint.x, dy = f.y - d->dragPoint.y;
        // Updated even when the image is held at the frame's edge, so it moves back as soon as the
        // pointer turns.
        d->dragPoint = f;
        if (dx || dy) MoveSecond(w, d, d->x2 + dx, d->y2 + dy);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d->dragging) {
        d->dragging = 0;
        LVTerminateAutoScroll(d->site);
      }
      return 0;
    case WM_QUERYNEWPALETTE:
      return d->dc1 ? d->dc1->QueryNewPalette(w) : 0;
    case WM_PALETTECHANGED:
      // The window's own palette change is skipped, as answering it could set off an endless round
      // of these messages.
      if (reinterpret_cast<HWND>(wp) != w && d->dc1) d->dc1->PaletteChanged(w);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

bool RegisterPreviewClass(HINSTANCE module) {
  g_hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 0));
  WNDCLASSA wc = {};
  // OpenPreview may create the window with the pane window's instance instead of this module's,
  // and only a global class is found then.
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = PreviewProc;
  wc.cbWndExtra = sizeof(void *);
  wc.hInstance = module;
  wc.hIcon = LoadIconA(module, "STITCH");
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = g_hatch;
  wc.lpszClassName = kPreviewClass;
  if (!RegisterClassA(&wc)) {
    DeleteObject(g_hatch);
    g_hatch = nullptr;
    return false;
  }
  for (int i = 0; i < 5; ++i) g_cursors[i] = LoadCursorA(module, kCursorNames[i]);
  g_marker = LoadIconA(module, "CROSS");
  return true;
}

void UnregisterPreviewClass(HINSTANCE module) {
  UnregisterClassA(kPreviewClass, module);
  if (g_hatch) DeleteObject(g_hatch);
  g_hatch = nullptr;
}

HCURSOR StitchCursor(int which) { return which >= 0 && which < 5 ? g_cursors[which] : nullptr; }

void OpenPreview(LVSITE *s, StitchData *d) {
  if (d->preview) {
    SetFocus(d->preview);
    return;
  }
  const int W = d->frame.right - d->frame.left, H = d->frame.bottom - d->frame.top;
  // The frame comes from UpdatePane and stays empty until both images have been measured.
  if (!d->first || !d->second || W < 1 || H < 1) return;
  ZK_MG gamma(100, 100, 100);
  LVGetMonitorGamma(s, &gamma.red, &gamma.green, &gamma.blue);
  ZK_DRAWCONTEXT **dcs[2] = {&d->dc1, &d->dc2};
  void *docs[2] = {d->first, d->second};
  for (int i = 0; i < 2; ++i) {
    ZkWA2000::WA *wa = LVGetObjWA(s, docs[i], 0);
    if (!wa) continue;
    *dcs[i] = WACreateDrawContext(wa, nullptr);
    if (*dcs[i]) (*dcs[i])->SetMonitorGamma(gamma);
    wa->Release();
  }
  RECT adj = d->frame;
  AdjustWindowRect(&adj, kPreviewStyle, TRUE);
  // The outer size at full scale, with borders and menu, is set against the screen to choose a
  // reduction k; the window opens at 1/k, which is level -k.
  const int k = stitchzoom::OpeningReduction(adj.right - adj.left, adj.bottom - adj.top,
                                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  // Must precede CreateWindowExA, whose WM_SIZE already computes scroll ranges from baseXf.
  if (!SetBase(d, 1, k)) {
    delete d->dc1;
    delete d->dc2;
    d->dc1 = d->dc2 = nullptr;
    return;
  }
  RECT outer = FrameInWindow(d, d->baseXf);
  AdjustWindowRect(&outer, kPreviewStyle, TRUE);
  HINSTANCE instance = d->paneWindow ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(d->paneWindow, GWLP_HINSTANCE)) : nullptr;
  HWND w = CreateWindowExA(0, kPreviewClass, "", kPreviewStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                           outer.bottom - outer.top, d->paneWindow, LoadMenuA(LvThisModule(), "PRVMENU"),
                           instance ? instance : LvThisModule(), d);
  if (!w) {
    delete d->dc1;
    delete d->dc2;
    d->dc1 = d->dc2 = nullptr;
    d->preview = nullptr;
    return;
  }
  SetTitle(w, -k);
  ScrollRanges(w, d);
  // Opens on the middle of the frame, where the first image lies.
  for (int bar : {SB_HORZ, SB_VERT}) {
    int lo = 0, hi = 0;
    GetScrollRange(w, bar, &lo, &hi);
    SetPosition(w, d, bar, (lo + hi) / 2);
  }
  Placement(w, d);
  ShowWindow(w, SW_SHOW);
  d->markerSet[0] = d->markerSet[1] = 0;
}

void ClosePreview(StitchData *d) {
  // DestroyWindow runs the WM_DESTROY handler before it returns, so the contexts are gone by the
  // next line.
  if (d->preview) DestroyWindow(d->preview);
  d->preview = nullptr;
  d->markerSet[0] = d->markerSet[1] = 0;
}

void RefreshPreview(StitchData *d) {
  HWND w = d->preview;
  if (!w) return;
  // Like MoveSecond but without EdgeModeCheck, since here the change came from the pane.
  InvalidateRect(w, &d->rect2, FALSE);
  Placement(w, d);
  InvalidateRect(w, &d->rect2, FALSE);
}

void RepaintPreview(StitchData *d) {
  if (d->preview) InvalidateRect(d->preview, nullptr, FALSE);
}

}  // namespace stitchfx
