// The handler's hook in the host chain: which messages it takes, the dispatch of mouse and
// key messages to the shape types, the outline refresh, paint and animation, the cursor,
// and the interaction every shape shares (press rule, moving, release, arrow keys, Escape,
// double-click).
#include <cmath>
#include <cstdio>
#include <vector>

#include <drawctx.h>

#include "selkitint.h"

namespace sk {

// ---- handler ids ------------------------------------------------------------------------
// The hook's user word is 32 bits: it names the handler by a slot number of this table.

namespace {
// An id is the index plus one, which keeps 0 free to mean no handler. Null entries are free slots.
std::vector<SelHandler *> g_handlers;
}

// The first free slot is reused: with ids 1 to 3 taken and 2 released, the next handler gets 2. An
// id must therefore not be kept after its handler is gone. 0 reports that the table could not
// grow.
DWORD Register(SelHandler *h) {
  for (size_t i = 0; i < g_handlers.size(); ++i)
    if (!g_handlers[i]) {
      g_handlers[i] = h;
      return DWORD(i + 1);
    }
  try {
    g_handlers.push_back(h);
  } catch (...) {
    return 0;
  }
  return DWORD(g_handlers.size());
}

void Unregister(DWORD id) {
  // The slot is emptied and not erased, since erasing would shift the later handlers and change
  // their ids.
  if (id >= 1 && id <= g_handlers.size()) g_handlers[id - 1] = nullptr;
}

SelHandler *FromId(DWORD id) { return id >= 1 && id <= g_handlers.size() ? g_handlers[id - 1] : nullptr; }

// ---- host calls -----------------------------------------------------------------------------

// The view's fast repaint takes the region as a pointer-sized value.
void InvalidateFast(SelHandler *h, HRGN region) {
  LVInvalidateFastRgn(h->site, h->window, reinterpret_cast<INT_PTR>(region));
}

// ---- helpers ------------------------------------------------------------------------------

long long RoundHalf(double v) {
  // NaN compares false with both limits below and would otherwise reach the cast, whose result is
  // then undefined.
  if (std::isnan(v)) return 0;
  v += 0.5;
  // The limits are a quarter of the 64-bit range, so callers can add or subtract two such results
  // without overflow.
  if (v >= 9.0e18) return INT64_MAX / 4;
  if (v <= -9.0e18) return INT64_MIN / 4;
  return static_cast<long long>(v);  // toward zero
}

// The y of the result is the lower edge, as image coordinates grow upward. Edges in reverse order
// give size 0, not a negative size.
LVRECT MakeLVRect(long long left, long long right, long long miny, long long maxy) {
  const long long l = Sat(left), b = Sat(miny);
  long long w = right - left, hh = maxy - miny;
  if (w < 0) w = 0;
  if (hh < 0) hh = 0;
  // a size that reaches past the 32-bit range ends at its edge
  if (l + w > INT32_MAX) w = INT32_MAX - l;
  // With b = 2147483000 and hh = 1000 the top would pass 2147483647, so hh becomes 647.
  if (b + hh > INT32_MAX) hh = INT32_MAX - b;
  return LVRECT{int(l), int(b), Sat(w), Sat(hh)};
}

// GetKeyState sets the high bit while the key is down, which makes the short negative; the toggle
// bit is ignored.
bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

POINT ToImage(SelHandler *h, int x, int y, int option) {
  POINT p{x, y};
  LVClientToWA(h->site, h->window, &p, option);
  return p;
}

POINT ToClient(SelHandler *h, POINT p, int option) {
  LVWAToClient(h->site, h->window, &p, option);
  return p;
}

// Inversion swaps the roles: for an inverted fragment the area outside its shape is the selected
// one and can be grabbed.
bool InsideHit(int hit, int inverted) { return inverted ? (hit & HIT_OUT) != 0 : (hit & HIT_IN) != 0; }

// Equality, not a bit test: a hit that also carries edge bits is not a miss, so a press on an edge
// still starts a drag.
bool MissHit(int hit, int inverted) { return inverted ? hit == HIT_IN : hit == HIT_OUT; }

// The handler takes over f without sharing it again. Passing the fragment already held would
// delete it and keep a dead pointer.
void ReplaceFragment(SelHandler *h, FRAGMENT *f) {
  if (h->fragment) DeleteFragment(h->fragment);
  h->fragment = f;
}

void DropFragment(SelHandler *h) { ReplaceFragment(h, nullptr); }

// ---- owner and status bar ------------------------------------------------------------------

static void ShowFrgStatus(SelHandler *h, FRAGMENT *f, int flag) {
  // Whatever cannot be shown clears the earlier message, so the status bar does not keep numbers
  // of a fragment that is gone.
  if (!f || !flag || !h->sbSource2 || !h->window || !LVIsImageWnd(h->site, h->window)) {
    LVDeleteSBMessage(h->site, h->sbSource2, 0);
    return;
  }
  ZkWA2000::WA *wa = LVGetImageWA(h->site, h->window, 2);
  if (!wa) return;
  WAINFO info{};
  int ok = FillWAInfo(wa, &info);
  // The reference is given back before the early return below, so no path keeps it.
  wa->Release();
  LVRECT b;
  if (!ok || !GetFragmentBoundRect(f, &b)) return;
  char text[128];
  // The status counts y from the top edge. In an image 600 high, a fragment with y 100 and height
  // 50 shows 600 - 100 - 50 = 450.
  const long long top = (long long)info.height - b.y - b.height;
  std::snprintf(text, sizeof text, StatusFormat(), TypeName(GetFragmentType(f)), b.x, Sat(top), b.width, b.height);
  LVSetSBMessage(h->site, h->sbSource2, text);
}

void NotifyFrgChanged(SelHandler *h, FRAGMENT *f, int flag) {
  // Without a change callback the status bar is not updated either.
  if (!h->desc.change) return;
  ShowFrgStatus(h, f, flag);
  h->desc.change(h, h->desc.context, f, flag);
}

int QueryWindow(SelHandler *h, HWND w) { return h->desc.query ? h->desc.query(h, h->desc.context, w) : 0; }

void NotifyFinished(SelHandler *h) {
  if (h->desc.finish) h->desc.finish(h, h->desc.context);
}

// ---- outline --------------------------------------------------------------------------------

void UpdateOutlineTransform(SelHandler *h) {
  // Without a window or draw context the outline gets a default transform and an empty image area,
  // so nothing of a former window stays in use.
  ZK_DRAWCONTEXT *dc = h->window ? LVGetImageDrawContext(h->site, h->window) : nullptr;
  if (!dc) {
    h->outline.transform = ZKXFORM();
    h->outline.imageArea = RECT{0, 0, 0, 0};
    return;
  }
  h->outline.transform = dc->GetXF();
  RECT area{0, 0, 1, 1};
  if (ZkWA2000::WA *wa = LVGetImageWA(h->site, h->window, 2)) {
    WAINFO info{};
    if (FillWAInfo(wa, &info)) area = RECT{0, 0, info.width, info.height};
    wa->Release();
  }
  h->outline.imageArea = area;
}

// Nothing is drawn here. ChangeFrgBound works on the erase and paint regions, the view is asked to
// repaint their union, and the drawing follows when WM_PAINT reaches PaintOutline. The fragment
// pointer is only borrowed by the outline, so this must follow a replacement.
void RefreshOutline(SelHandler *h, HRGN update, bool keepFlags, bool force) {
  if (!h->window) return;
  h->outline.fragment = h->fragment;
  if (!keepFlags) {
    if (force) h->outline.flags |= FRGB_MOVED;
    // XOR drawing follows the drag state, so callers must change SFS_DRAGGING before they refresh.
    if (h->state & SFS_DRAGGING) h->outline.flags |= FRGB_XOR;
    else h->outline.flags &= ~FRGB_XOR;
  }
  UpdateOutlineTransform(h);
  ChangeFrgBound(&h->outline, update, h->eraseRgn, h->paintRgn, h->window);
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  if (!both) return;
  CombineRgn(both, h->eraseRgn, h->paintRgn, RGN_OR);
  InvalidateFast(h, both);
  DeleteObject(both);
  // The outline paint empties the two regions; a handler of no shape type leaves its window's
  // paint to the view and never does, so they are emptied here once the view was asked to
  // repaint them: else every animation tick would repaint the same area again.
  if (h->type < 0 || h->type >= FRG_TYPE_COUNT) {
    SetRectRgn(h->eraseRgn, 0, 0, 0, 0);
    SetRectRgn(h->paintRgn, 0, 0, 0, 0);
  }
}

void RefreshEmpty(SelHandler *h, bool force) {
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  RefreshOutline(h, empty, false, force);
  if (empty) DeleteObject(empty);
}

namespace {

// Owns its region handle. Copying is forbidden because two destructors would delete the same
// handle.
struct Rgn {
  HRGN r;
  Rgn() : r(CreateRectRgn(0, 0, 0, 0)) {}
  ~Rgn() {
    if (r) DeleteObject(r);
  }
  Rgn(const Rgn &) = delete;
  Rgn &operator=(const Rgn &) = delete;
  bool Empty() const {
    RECT b;
    // A region that could not be created counts as empty, so the painting steps that test it are
    // skipped.
    return !r || GetRgnBox(r, &b) == NULLREGION;
  }
};

// The marks of the hooks below this one: an empty region handed down the chain.
void QueryMarks(SelHandler *h, MSG *msg, HRGN into) {
  // The query works on a copy because the paint message itself is still to be passed down
  // unchanged.
  MSG q = *msg;
  q.message = WM_QUERYVIEWRGN;
  q.wParam = reinterpret_cast<WPARAM>(into);
  q.lParam = 0;
  // On entry this value tells the hooks the message class; HookProc handles messages to the image
  // window under class 4.
  int r = 4;
  LVDefLVHookProc(h->site, &q, &r);
}

int PaintOutline(SelHandler *h, MSG *msg, int *value) {
  HWND w = h->window;
  HDC dc = GetDC(w);
  if (!dc) return 2;
  LVFreezeError(h->site);
  Rgn u, b, e, q, left;
  // The update region must be read now: once the view has painted, it is validated and the area it
  // redrew is no longer known.
  GetUpdateRgn(w, u.r, FALSE);
  QueryMarks(h, msg, b.r);
  UpdateOutlineTransform(h);
  // erase the old outline where the view will not repaint
  CombineRgn(e.r, h->eraseRgn, nullptr, RGN_COPY);
  if (GetFrgBoundMethodFlags(&h->outline) == 1) CombineRgn(e.r, e.r, b.r, RGN_OR);
  // What lies in the update region is redrawn by the view anyway, so erasing there would be wasted
  // work.
  CombineRgn(e.r, e.r, u.r, RGN_DIFF);
  if (!e.Empty()) {
    SelectClipRgn(dc, e.r);
    DeleteFrgBound(&h->outline, dc, e.r, w);
  }
  SetRectRgn(h->eraseRgn, 0, 0, 0, 0);
  // the view repaints its invalid area
  LVDefLVHookProc(h->site, msg, value);
  // then the current outline
  CombineRgn(q.r, h->paintRgn, b.r, RGN_OR);
  // The view has just painted over the outline within its update region, so that part is drawn
  // again along with the areas noted in paintRgn and the lower hooks' marks.
  CombineRgn(q.r, q.r, u.r, RGN_OR);
  // The chain may have destroyed the window. If it lives, any area still invalid is left out,
  // because a later WM_PAINT will cover it and draw the outline there.
  if (IsWindow(w)) {
    GetUpdateRgn(w, left.r, FALSE);
    CombineRgn(q.r, q.r, left.r, RGN_DIFF);
  }
  if (!q.Empty()) {
    SelectClipRgn(dc, q.r);
    PaintFrgBound(&h->outline, dc, q.r, w);
  }
  SetRectRgn(h->paintRgn, 0, 0, 0, 0);
  SelectClipRgn(dc, nullptr);
  LVUnfreezeError(h->site);
  ReleaseDC(w, dc);
  *value = 0;
  return 1;
}

int AnswerQueryViewRgn(SelHandler *h, MSG *msg, int *value) {
  HRGN r = reinterpret_cast<HRGN>(msg->wParam);
  if (!r) return 2;
  // The lower hooks answer first, then this handler's areas are added to the same region. The
  // value returned is the region kind from the last CombineRgn.
  LVDefLVHookProc(h->site, msg, value);
  CombineRgn(r, r, h->eraseRgn, RGN_OR);
  *value = CombineRgn(r, r, h->paintRgn, RGN_OR);
  return 1;
}

int AnimateOutline(SelHandler *h, MSG *msg) {
  if (msg->wParam != SF_ANIMATION_TIMER || !h->window) return 2;
  // While a key or button holds the outline, the tick is still taken but the phase stands still.
  if (h->hold) return 1;
  ++h->outline.phase;
  RefreshEmpty(h);
  return 1;
}

}  // namespace

// ---- cursors --------------------------------------------------------------------------------

HCURSOR ActiveClassCursor(SelHandler *h) {
  HWND a = LVGetActiveImageWnd(h->site);
  return a ? reinterpret_cast<HCURSOR>(GetClassLongPtrA(a, GCLP_HCURSOR)) : nullptr;
}

// -1 says that no cursor was set and the message is not taken. Otherwise the answer is hold, which
// SetCursorMsg stores in the handler to pause the animation.
int ApplyCursor(HCURSOR c, int hold) {
  if (!c) return -1;
  SetCursor(c);
  return hold;
}

int HitCursor(int hit, int inverted, bool pressed, HCURSOR *cursor) {
  const int e = hit & HIT_EDGES;
  const bool x = e & (HIT_MINX | HIT_MAXX), y = e & (HIT_MINY | HIT_MAXY);
  int c = -1;
  if (x && y) {
    // Since y grows upward, minimum x with minimum y is the lower left corner on screen, which
    // needs the arrow from lower left to upper right. The opposite corner shares it; the other two
    // take C_SIZENWSE.
    c = ((e & HIT_MINX) && (e & HIT_MINY)) || ((e & HIT_MAXX) && (e & HIT_MAXY)) ? C_SIZENESW : C_SIZENWSE;
  } else if (x) {
    c = C_SIZEWE;
  } else if (y) {
    c = C_SIZENS;
  }
  if (c >= 0) {
    *cursor = Cursor(pressed ? C_FINGER : c);
    // Over an edge the answer is to hold even without a press, which keeps the outline still under
    // the pointer.
    return 1;
  }
  if (InsideHit(hit, inverted)) {
    *cursor = Cursor(pressed ? C_HAND : C_MOVE);
    return pressed;
  }
  *cursor = nullptr;  // the caller takes the class cursor
  return pressed;
}

// False means the cursor question is settled and answer is final; true means hit holds a real hit
// for the caller to turn into a cursor.
bool PointerHit(SelHandler *h, HWND w, int idle, int *hit, int *answer) {
  *hit = 0;
  if (!h->window) {
    *answer = -1;
    return false;
  }
  // Over another image window the idle cursor shows only if a request callback exists.
  if (w != h->window) {
    *answer = h->desc.request ? ApplyCursor(Cursor(idle), 0) : -1;
    return false;
  }
  // A shape being created or locked against moving is not tested, so hit stays 0 and the idle
  // cursor shows.
  if (h->fragment && !(h->state & (SFS_CREATING | SFS_NOMOVE))) {
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(h->window, &p);
    p = ToImage(h, p.x, p.y, XF_POINT);
    *hit = PointInFragment(h->fragment, &p);
  }
  if (!*hit) *answer = ApplyCursor(Cursor(idle), 0);
  return *hit != 0;
}

int SetCursorCommon(SelHandler *h, HWND w, bool pressed, int idle) {
  int hit, answer;
  if (!PointerHit(h, w, idle, &hit, &answer)) return answer;
  HCURSOR c = nullptr;
  const int hold = HitCursor(hit, IsFrgInverted(h->fragment), pressed || (h->state & SFS_DRAGGING), &c);
  // A null cursor from HitCursor means the pointer is off the selection; the class cursor of the
  // active image window takes its place.
  if (!c) c = ActiveClassCursor(h);
  return ApplyCursor(c, hold);
}

namespace {

int SetCursorMsg(SelHandler *h, MSG *msg, int *value) {
  HWND under = reinterpret_cast<HWND>(msg->wParam);
  // The high word is the mouse message that caused this one and is 0 when a menu opens, in which
  // case the cursor is left alone.
  const UINT mouse = HIWORD(msg->lParam), area = LOWORD(msg->lParam);
  int r = -1;
  if (mouse && area == HTCLIENT && LVIsImageWnd(h->site, under) && under == LVGetActiveImageWnd(h->site) &&
      QueryWindow(h, under)) {
    const bool pressed = mouse == WM_LBUTTONDOWN;
    switch (h->type) {
      case FRGT_COMBINED:
      case FRGT_MASK:
        r = SetCursorCommon(h, under, pressed, C_COMPLEX);
        break;
      case FRGT_RECT:
        r = SetCursorCommon(h, under, pressed, C_RECT);
        break;
      case FRGT_ELLIPSE:
        r = SetCursorCommon(h, under, pressed, C_ELLIPSE);
        break;
      case FRGT_TEXT:
        r = SetCursorCommon(h, under, pressed, C_TEXT);
        break;
      case FRGT_POLYGON:
        r = PolyCursor(h, under, pressed);
        break;
      case FRGT_LINE:
        r = LineCursor(h, pressed);
        break;
      case FRGT_EMPTY:
        SetCursor(ActiveClassCursor(h));
        r = 0;
        break;
      default:
        break;
    }
  }
  // Any answer of 0 or more means a cursor was set, so value 1 is returned to stop others from
  // setting it again.
  if (r >= 0) {
    h->hold = r;
    *value = 1;
    return 1;
  }
  h->hold = 0;
  return 2;
}

}  // namespace

// ---- shared interaction ----------------------------------------------------------------------

POINT AlignedOrigin(SelHandler *h, const LVRECT &r, POINT p, POINT grab) {
  // The displacement puts the grabbed point under the pointer: with p.x 120, grab.x 15 and r.x 100
  // it is 5, so the left edge goes to 105 before snapping. The sums run in 64 bits and are clamped
  // afterwards.
  POINT d{Sat((long long)p.x - grab.x - r.x), Sat((long long)p.y - grab.y - r.y)};
  RECT rr;
  LVRectToRect(&rr, &r);
  // the host snaps the rectangle (given as a value) and writes the displacement back
  RECT out{d.x, d.y, 0, 0};
  LVAlignToGridAndGuidesRect(h->site, h->window, reinterpret_cast<INT_PTR>(&rr), &out, 1);
  return POINT{Sat((long long)r.x + out.left), Sat((long long)r.y + out.top)};
}

void PlaceAligned(SelHandler *h, FRAGMENT *f, POINT p, POINT grab) {
  LVRECT r;
  if (!GetFragmentBoundRect(f, &r)) return;
  const POINT o = AlignedOrigin(h, r, p, grab);
  SetFragmentOriginPoint(f, &o);
}

void PressRule(SelHandler *h, int x, int y) {
  // Two mappings of one press: the nearest position serves as anchor, the point mapping serves the
  // hit test.
  const POINT a = ToImage(h, x, y, XF_NEAREST), hp = ToImage(h, x, y, XF_POINT);
  h->anchorX = a.x;
  h->anchorY = a.y;
  if (!h->fragment) return;
  h->state |= SFS_DRAGGING;
  h->state &= WORD(~SFS_CREATING);
  h->hit = PointInFragment(h->fragment, &hp);
  const int inv = IsFrgInverted(h->fragment);
  if (MissHit(h->hit, inv)) {
    // A press off the selection undoes the drag and returns before any notice or refresh, leaving
    // the fragment as it was.
    h->state &= WORD(~SFS_DRAGGING);
    return;
  }
  if (InsideHit(h->hit, inv)) {
    // from the anchor, as the moves are mapped, so that a move keeps the grabbed point
    LVRECT b;
    // The offset from the fragment's origin is kept per type; PlaceAligned subtracts it again on
    // each move.
    if (GetFragmentBoundRect(h->fragment, &b)) h->grab[h->type & 7] = POINT{Sat((long long)a.x - b.x), Sat((long long)a.y - b.y)};
  }
  NotifyFrgChanged(h, h->fragment, 1);
  RefreshEmpty(h);
  SF_InitAutoScroll(h->window);
}

// The move of combined and mask shapes.
static void MoveDrag(SelHandler *h, int x, int y) {
  if (!(h->state & SFS_DRAGGING)) return;
  const POINT p = ToImage(h, x, y, XF_NEAREST);
  // These shapes are not drawn with the mouse, so a drag in creating state or without a fragment
  // is ended here.
  if ((h->state & SFS_CREATING) || !h->fragment) {
    h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
    SF_TerminateAutoScroll();
    return;
  }
  if (h->state & SFS_NOMOVE) return;
  // Only a drag that began inside moves the shape; one that began on an edge has no effect for
  // these types.
  if (!InsideHit(h->hit, IsFrgInverted(h->fragment))) return;
  const long long dx = (long long)p.x - h->anchorX, dy = (long long)p.y - h->anchorY;
  h->anchorX = p.x;
  h->anchorY = p.y;
  // The move is applied to a copy that then replaces the held fragment. If no copy can be made,
  // the old one stays in place.
  FRAGMENT *copy = CreateFragmentIndirect(h->fragment);
  if (!copy) return;
  LVRECT b;
  if (GetFragmentBoundRect(copy, &b)) {
    POINT o{Sat(b.x + dx), Sat(b.y + dy)};
    SetFragmentOriginPoint(copy, &o);
  }
  ReplaceFragment(h, copy);
  // The final origin comes from the pointer and the grab offset, so snapping errors do not add up
  // over many moves.
  PlaceAligned(h, copy, p, h->grab[h->type & 7]);
  NotifyFrgChanged(h, h->fragment, 1);
  RefreshOutline(h, nullptr, false, true);
}

void EndDrag(SelHandler *h) {
  if (!(h->state & SFS_DRAGGING)) return;
  // The bits go before the callback and the refresh, because RefreshOutline reads them to leave
  // XOR drawing.
  h->state &= WORD(~(SFS_DRAGGING | SFS_CREATING));
  NotifyFrgChanged(h, h->fragment, 0);
  RefreshEmpty(h);
  SF_TerminateAutoScroll();
  h->hold = 0;
}

int KeyDownCommon(SelHandler *h, MSG *msg, int *value) {
  if (!h->fragment) return 2;
  const UINT vk = UINT(msg->wParam);
  if (vk == VK_ESCAPE) {
    // Escape only abandons a shape still being created; a finished selection is kept and the key
    // is left to others.
    if (!(h->state & SFS_CREATING)) return 2;
    DropFragment(h);
    h->state &= WORD(~SFS_CREATING);
    h->hold = 0;
    SF_TerminateAutoScroll();
    NotifyFrgChanged(h, nullptr, 0);
    RefreshOutline(h, nullptr, false, false);
    *value = 0;
    return 1;
  }
  // The four arrow keys have consecutive codes from VK_LEFT to VK_DOWN, so one range test covers
  // them.
  if (vk < VK_LEFT || vk > VK_DOWN) return 2;
  if (msg->hwnd != h->window || GetFocus() != h->window || (h->state & (SFS_DRAGGING | SFS_CREATING | SFS_NOMOVE)) ||
      KeyDown(VK_SHIFT))
    return 2;
  // Arrows move by 10 image units, or by 1 with Control. Up adds to y because image coordinates
  // grow upward.
  const int step = KeyDown(VK_CONTROL) ? 1 : 10;
  LVRECT b;
  if (!GetFragmentBoundRect(h->fragment, &b)) return 2;
  long long x = b.x, y = b.y;
  if (vk == VK_LEFT) x -= step;
  if (vk == VK_RIGHT) x += step;
  if (vk == VK_UP) y += step;
  if (vk == VK_DOWN) y -= step;
  POINT o{Sat(x), Sat(y)};
  SetFragmentOriginPoint(h->fragment, &o);
  NotifyFrgChanged(h, h->fragment, 0);
  RefreshOutline(h, nullptr, false, false);
  *value = 0;
  return 1;
}

void ToggleInversionAt(SelHandler *h, int x, int y) {
  const POINT p = ToImage(h, x, y, XF_POINT);
  if (!h->fragment) return;
  if (PointInFragment(h->fragment, &p) & HIT_OUT) {
    SetFrgInversion(h->fragment, IsFrgInverted(h->fragment) ? 0 : 1);
    NotifyFrgChanged(h, h->fragment, 0);
  }
  // The double-click reports the selection as finished whether or not it changed the inversion.
  NotifyFinished(h);
}

// ---- dispatch ---------------------------------------------------------------------------------

static int DispatchMouseKey(SelHandler *h, MSG *msg, int *value) {
  const UINT m = msg->message;
  if (m == WM_KEYDOWN) {
    switch (h->type) {
      case FRGT_COMBINED:
      case FRGT_MASK:
      case FRGT_TEXT:
      case FRGT_LINE:
        return KeyDownCommon(h, msg, value);
      case FRGT_RECT:
      case FRGT_ELLIPSE:
        return RectKeys(h, msg, value);
      case FRGT_POLYGON:
        return PolyKeys(h, msg, value);
      default:
        return 2;
    }
  }
  if (m != WM_LBUTTONDOWN && m != WM_MOUSEMOVE && m != WM_LBUTTONUP && m != WM_LBUTTONDBLCLK) return 2;
  *value = 0;
  // Without a visible window the mouse message is still taken, but nothing is done with it.
  if (!h->window || IsIconic(h->window)) return 1;
  // The casts to short keep the sign: during capture the pointer can be left of the window, and
  // 0xFFFB must read as -5, not 65531.
  POINT p{short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam))};
  const bool handle = (h->hit & HIT_EDGES) != 0;
  // A drag of the inside is not snapped here, since the moved rectangle is aligned as a whole
  // later. Snapping the pointer too would shift the grab point.
  if (handle || !InsideHit(h->hit, h->inversion)) LVAlignToGridAndGuides(h->site, h->window, &p);
  const int t = h->type;
  const bool movable = t == FRGT_COMBINED || t == FRGT_MASK;
  switch (m) {
    case WM_LBUTTONDOWN:
      // A second press during a drag is ignored, so it cannot replace the anchor and hit of the
      // running one.
      if (h->state & SFS_DRAGGING) break;
      if (t == FRGT_POLYGON && PolyPressElsewhere(h, msg)) break;
      if (movable) PressRule(h, p.x, p.y);
      else if (t == FRGT_RECT || t == FRGT_ELLIPSE) RectPress(h, p.x, p.y);
      else if (t == FRGT_POLYGON) PolyPress(h, p.x, p.y, msg->wParam);
      else if (t == FRGT_TEXT) TextPress(h, p.x, p.y);
      else if (t == FRGT_LINE) LinePress(h, p.x, p.y);
      if ((h->state & SFS_DRAGGING) && h->window && GetCapture() == h->window) h->hold = 1;
      break;
    case WM_MOUSEMOVE:
      if (movable) MoveDrag(h, p.x, p.y);
      else if (t == FRGT_RECT || t == FRGT_ELLIPSE) RectDrag(h, p.x, p.y, msg->wParam);
      else if (t == FRGT_POLYGON) PolyDrag(h, p.x, p.y);
      else if (t == FRGT_TEXT) TextDrag(h, p.x, p.y);
      else if (t == FRGT_LINE) LineDrag(h, p.x, p.y);
      break;
    case WM_LBUTTONUP:
      if (movable) EndDrag(h);
      else if (t == FRGT_RECT || t == FRGT_ELLIPSE || t == FRGT_TEXT) EndDrag(h), h->hold = 0;
      else if (t == FRGT_POLYGON) PolyRelease(h, p.x, p.y);
      else if (t == FRGT_LINE) LineRelease(h), h->hold = 0;
      else if (t == FRGT_EMPTY) h->hold = 0;
      break;
    case WM_LBUTTONDBLCLK:
      if (t == FRGT_POLYGON) PolyDoubleClick(h, p.x, p.y);
      else if (t >= 0 && t < FRG_TYPE_COUNT && t != FRGT_LINE) ToggleInversionAt(h, p.x, p.y);
      break;
  }
  return 1;
}

int HookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  SelHandler *h = FromId(user);
  if (!h || !msg || !value) return 2;
  // The value carries the message class on entry and the answer on return, so it must be read
  // before anything writes to it.
  const int cls = *value;
  const UINT m = msg->message;
  const bool active = (h->state & SFS_ACTIVE) != 0;
  if (m == HOOKMSG_INSTALLED || m == HOOKMSG_REMOVED) {
    *value = 0;
    return 1;
  }
  if (cls == 4) {
    if (!msg->hwnd || msg->hwnd != h->window) return 2;
    const bool inRange = h->type >= 0 && h->type < FRG_TYPE_COUNT;
    switch (m) {
      case WM_SETCURSOR:
        return SetCursorMsg(h, msg, value);
      case WM_DESTROY:
        // The handler lets go of the window while it still exists, then returns 2 so that the rest
        // of the chain sees the message too.
        SF_SetSelHandlerWnd(h, nullptr);
        return 2;
      case WM_PAINT:
        if (IsIconic(h->window) || (h->state & SFS_HIDDEN) || !inRange) return 2;
        // A polygon in the making has no finished fragment outline to show, so it paints itself.
        if (h->type == FRGT_POLYGON && (h->state & SFS_CREATING)) return PolyPaint(h, msg, value);
        return PaintOutline(h, msg, value);
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_LBUTTONDBLCLK:
        // Painting goes on for an inactive handler, but mouse messages are only taken between
        // SF_BeginSelectFrg and SF_EndSelectFrg.
        return active ? DispatchMouseKey(h, msg, value) : 2;
      case WM_QUERYVIEWRGN:
        if (!inRange) return 2;
        if (h->type == FRGT_POLYGON) return PolyQueryRgn(h, msg, value);
        return AnswerQueryViewRgn(h, msg, value);
      default:
        break;
    }
  } else if (cls == 2 && active) {
    if (m == WM_SETCURSOR) return SetCursorMsg(h, msg, value);
    if (m == WM_TIMER) return AnimateOutline(h, msg);
  }
  if (!active) return 2;
  switch (m) {
    case WM_KEYDOWN:
      // The outline stands still from key down to key up, whether or not the shape uses the key.
      h->hold = 1;
      return DispatchMouseKey(h, msg, value);
    case WM_SYSKEYDOWN:
      h->hold = 1;
      return 2;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      h->hold = 0;
      return 2;
    default:
      return 2;
  }
}

}  // namespace sk

extern "C" int SF_BeginSelectFrg(SelHandler *h, MSG *msg, int *result) {
  // The answer for a null handler depends on the use: 2 for a message not taken, 0 for a failed
  // start.
  if (!h) return msg ? 2 : 0;
  h->state |= SFS_ACTIVE;
  if (!msg) return 1;
  int value = 0;
  // The message that led to the selection is handled at once, so a press can start the drag
  // without waiting for the hook.
  int r = sk::DispatchMouseKey(h, msg, &value);
  if (result) *result = value;
  return r;
}
