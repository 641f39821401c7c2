// The pointer on the X display: the shape SetCursor set on all our windows (system cursors from
// the X cursor font, the program's own from their images through RENDER), SetCursorPos as a
// warp, and ClipCursor's confinement and a capture taken with no button held as one active
// pointer grab, so that clicks outside our windows still reach the capturing window.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrender.h>

#include <cstring>
#include <map>
#include <vector>

#include <windows.h>

#include "x11_internal.h"

namespace lvx {
namespace {

Display *g_d = nullptr;
bool g_render = false;
std::map<DWORD, Cursor> g_made;  // by cursor serial
Cursor g_blank = 0;
Cursor g_shown = 0;  // on our windows and the grab
DWORD g_warps = 0;
Window g_confine = 0;   // an input-only window at the clip rectangle
RECT g_confineAt{};     // where it stands
bool g_confineMapped = false;
bool g_grabbed = false;
Window g_grabWin = 0, g_grabConfine = 0;
Cursor g_grabCursor = 0;
unsigned g_held = 0;

unsigned standardShape(int id) {
  switch (id) {
    case 32513: return XC_xterm;
    case 32514: return XC_watch;
    case 32515: return XC_crosshair;
    case 32516: return XC_sb_up_arrow;
    case 32642: return XC_bottom_right_corner;
    case 32643: return XC_bottom_left_corner;
    case 32644: return XC_sb_h_double_arrow;
    case 32645: return XC_sb_v_double_arrow;
    case 32646: return XC_fleur;
    case 32648: return XC_X_cursor;
    case 32649: return XC_hand2;
    case 32650: return XC_watch;
    case 32651: return XC_question_arrow;
    default: return XC_left_ptr;
  }
}

Cursor blankCursor() {
  if (g_blank) return g_blank;
  char zero = 0;
  Pixmap p = XCreateBitmapFromData(g_d, DefaultRootWindow(g_d), &zero, 1, 1);
  XColor black{};
  g_blank = XCreatePixmapCursor(g_d, p, p, &black, &black, 0, 0);
  XFreePixmap(g_d, p);
  return g_blank;
}

// A cursor of the program's own from its image (premultiplied ARGB through RENDER).
Cursor imageCursor(HCURSOR h) {
  int cx = 0, cy = 0, hx = 0, hy = 0;
  if (!g_render || !LvGetCursorImage(h, nullptr, 0, &cx, &cy, &hx, &hy)) return 0;
  std::vector<DWORD> px((size_t)cx * cy);
  if (!LvGetCursorImage(h, px.data(), (int)px.size(), &cx, &cy, &hx, &hy)) return 0;
  for (DWORD &p : px) {
    DWORD a = p >> 24;
    auto mul = [a](DWORD c) { return (c * a + 127) / 255; };
    p = a << 24 | mul(p >> 16 & 0xFF) << 16 | mul(p >> 8 & 0xFF) << 8 | mul(p & 0xFF);
  }
  Window root = DefaultRootWindow(g_d);
  Pixmap pm = XCreatePixmap(g_d, root, (unsigned)cx, (unsigned)cy, 32);
  XImage *img = XCreateImage(g_d, nullptr, 32, ZPixmap, 0, (char *)px.data(), (unsigned)cx, (unsigned)cy, 32, cx * 4);
  if (!img) {
    XFreePixmap(g_d, pm);
    return 0;
  }
  img->byte_order = LSBFirst;  // the words are in this machine's order
  GC gc = XCreateGC(g_d, pm, 0, nullptr);
  XPutImage(g_d, pm, gc, img, 0, 0, 0, 0, (unsigned)cx, (unsigned)cy);
  XFreeGC(g_d, gc);
  img->data = nullptr;
  XDestroyImage(img);
  XRenderPictFormat *fmt = XRenderFindStandardFormat(g_d, PictStandardARGB32);
  Cursor c = 0;
  if (fmt) {
    Picture pic = XRenderCreatePicture(g_d, pm, fmt, 0, nullptr);
    c = XRenderCreateCursor(g_d, pic, (unsigned)hx, (unsigned)hy);
    XRenderFreePicture(g_d, pic);
  }
  XFreePixmap(g_d, pm);
  return c;
}

Cursor cursorFor(const LVDISPLAYCURSOR &s) {
  if (s.hidden || !s.cursor) return blankCursor();
  auto it = g_made.find(s.serial);
  if (it != g_made.end()) return it->second;
  Cursor c = s.standardId ? XCreateFontCursor(g_d, standardShape(s.standardId)) : imageCursor(s.cursor);
  if (!c) c = XCreateFontCursor(g_d, XC_left_ptr);
  g_made[s.serial] = c;
  return c;
}

void placeConfine(const LVDISPLAYCURSOR &s) {
  if (!s.clipped) {
    if (g_confineMapped) XUnmapWindow(g_d, g_confine);
    g_confineMapped = false;
    return;
  }
  RECT r = s.clip;
  unsigned cx = (unsigned)std::max<LONG>(1, r.right - r.left), cy = (unsigned)std::max<LONG>(1, r.bottom - r.top);
  if (!g_confine) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    g_confine = XCreateWindow(g_d, DefaultRootWindow(g_d), r.left, r.top, cx, cy, 0, 0, InputOnly, CopyFromParent,
                              CWOverrideRedirect, &a);
    g_confineAt = r;
  } else if (memcmp(&r, &g_confineAt, sizeof r) != 0) {
    XMoveResizeWindow(g_d, g_confine, r.left, r.top, cx, cy);
    g_confineAt = r;
  }
  if (!g_confineMapped) {
    XMapWindow(g_d, g_confine);
    XLowerWindow(g_d, g_confine);  // beneath every window: it only bounds the pointer
    g_confineMapped = true;
  }
}

void ungrab() {
  if (!g_grabbed) return;
  XUngrabPointer(g_d, CurrentTime);
  g_grabbed = false;
  g_grabWin = g_grabConfine = 0;
  g_grabCursor = 0;
}

}  // namespace

void cursorStart(Display *d) {
  g_d = d;
  int ev = 0, err = 0;
  g_render = XRenderQueryExtension(d, &ev, &err);
  LVDISPLAYCURSOR s;
  LvGetDisplayCursor(&s);
  g_warps = s.warps;  // only warps from now on move the pointer
  g_shown = 0;
  g_held = 0;
  g_grabbed = false;
}

void cursorWindowCreated(Window xw) {
  if (g_shown) XDefineCursor(g_d, xw, g_shown);
}

bool cursorIsConfineWindow(Window xw) { return xw && xw == g_confine; }

void cursorButtons(unsigned held) { g_held = held; }

void cursorTick() {
  LVDISPLAYCURSOR s;
  LvGetDisplayCursor(&s);
  Cursor c = cursorFor(s);
  if (c != g_shown) {
    g_shown = c;
    for (Window w : allXWindows()) XDefineCursor(g_d, w, c);
  }
  if (s.warps != g_warps) {
    g_warps = s.warps;
    XWarpPointer(g_d, None, DefaultRootWindow(g_d), 0, 0, 0, 0, s.warp.x, s.warp.y);
  }
  placeConfine(s);
  // a capture taken while a button is held rides on the server's own grab of the press
  Window capWin = s.capture ? xWindowOf(GetAncestor(s.capture, GA_ROOT)) : 0;
  bool want = s.clipped || (capWin && (g_grabbed || !g_held));
  Window grabWin = capWin ? capWin : s.clipped ? g_confine : 0;
  if (!want || !grabWin) {
    // a button pressed meanwhile is held through our grab: letting it go now would lose the
    // rest of that drag, so it ends with the release
    if (!g_held) ungrab();
    return;
  }
  Window confineTo = s.clipped ? g_confine : None;
  if (g_grabbed && grabWin == g_grabWin && confineTo == g_grabConfine) {
    if (g_grabCursor != c) XChangeActivePointerGrab(g_d, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, c,
                                                    CurrentTime);
    g_grabCursor = c;
    return;
  }
  int r = XGrabPointer(g_d, grabWin, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                       GrabModeAsync, confineTo, c, CurrentTime);
  if (r == GrabSuccess) {
    g_grabbed = true;
    g_grabWin = grabWin;
    g_grabConfine = confineTo;
    g_grabCursor = c;
  }  // else (not yet viewable, another client's grab): tried again next round
}

void cursorStop(bool lost) {
  if (!lost && g_d) {
    ungrab();
    for (auto &kv : g_made) XFreeCursor(g_d, kv.second);
    if (g_blank) XFreeCursor(g_d, g_blank);
    if (g_confine) XDestroyWindow(g_d, g_confine);
  }
  g_made.clear();
  g_blank = g_shown = 0;
  g_confine = 0;
  g_confineMapped = false;
  g_grabbed = false;
  g_d = nullptr;
}

}  // namespace lvx
