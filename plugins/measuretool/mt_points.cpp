// Points placed on the image (PointPath) and the four measure types that use them:
// calibration, distance, angle and profile.
#include <psdraw.h>
#include <psformat.h>
#include <psstatus.h>
#include <selkit.h>

#include <cstdio>
#include <cstring>

#include "measure.h"

// --- snapshots
int SnapshotsDiffer(const PointSnapshot &a, const PointSnapshot &b) {
  // The animation phase is not compared here; callers that care about it, such as Update and
  // OnPaint, test it themselves.
  if (a.window != b.window || a.count != b.count) return 1;
  for (int i = 0; i < a.count && i < 128; ++i) {
    if (a.set[i] != b.set[i]) return 1;
    // Coordinates of a slot that is not set are leftovers and must not count as a difference.
    if (a.set[i] && (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y)) return 1;
  }
  return 0;
}

// Returns how many leading points agree. For A, B, C against A, B, D it is 2. ChangedRegion uses
// it to leave the unchanged start of a path out of the repaint.
int CommonPrefix(const PointSnapshot &a, const PointSnapshot &b) {
  const int n = a.count < b.count ? a.count : b.count;
  int k = 0;
  for (; k < n && k < 128; ++k) {
    if (a.set[k] != b.set[k]) break;
    if (a.set[k] && (a.points[k].x != b.points[k].x || a.points[k].y != b.points[k].y)) break;
  }
  return k;
}

namespace {
int PointPathHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  // These two messages are answered before the lookup, so they do not depend on the object being
  // registered.
  if (msg->message == HOOKMSG_INSTALLED || msg->message == HOOKMSG_REMOVED) return 1;
  auto *p = static_cast<PointPath *>(HookObject(user));
  return p ? p->OnMessage(msg, value) : 2;
}
}  // namespace

// The point count is held between 1 and 128, the size the loops over a snapshot allow for. If the
// hook cannot be set, hookOk stays false and the object is inert: OnMessage passes everything on
// and Open shows no panes.
PointPath::PointPath(LVSITE *site, int n) : count(n < 1 ? 1 : n > 128 ? 128 : n), pathSite(site) {
  edited.count = shown.count = count;
  hookId = RegisterHookObject(this);
  LVHOOKDESC d = {PointPathHookProc, hookId, 0x1006, g_module};
  hook = LVSetLVHook(site, &d);
  hookOk = hook != nullptr;
}

// Switching active off before Update makes it invalidate the area of the drawn path, so no marks
// stay on the image. The id is released after the hook that uses it, and also when the hook
// failed, since it was registered in either case.
PointPath::~PointPath() {
  active = 0;
  Update();
  if (hookOk) LVRemoveLVHook(pathSite, hook);
  UnregisterHookObject(hookId);
}

// Deactivating wipes the drawing but keeps the points in edited, so activating again brings the
// same path back.
void PointPath::SetActivePoints(int flag) {
  active = flag;
  Update();
}

// The points keep their coordinates when the window changes and are drawn at the same pixels of
// the new image. A null window takes the path off the screen.
void PointPath::SetPointsWindow(HWND window) {
  imageWnd = window;
  edited.window = window;
  Update();
}

// The way in for points picked from the pane. An index outside the path is ignored; a valid one
// ends in Changed(), which lets the measurement refresh its result.
void PointPath::SetPoint(int index, POINT p) {
  if (index < 0 || index >= count) return;
  edited.points[index] = p;
  edited.set[index] = 1;
  Changed();
}

// Adds to region the box around the set points from index first on. The region must already exist.
// With no set point or no window it is left as it was.
void PointPath::SnapshotRegion(const PointSnapshot &s, HRGN region, int first) const {
  int minX = 32767, minY = 32767, maxX = -32767, maxY = -32767;
  bool any = false;
  for (int i = first; i < s.count; ++i) {
    if (!s.set[i]) continue;
    any = true;
    if (s.points[i].x < minX) minX = s.points[i].x;
    if (s.points[i].y < minY) minY = s.points[i].y;
    if (s.points[i].x > maxX) maxX = s.points[i].x;
    if (s.points[i].y > maxY) maxY = s.points[i].y;
  }
  if (!any || !s.window) return;
  // The far edges are one past the last pixel, so a single point still gives a rectangle that is
  // not empty.
  RECT r = {minX, minY, maxX + 1, maxY + 1};
  LVWAToClientRect(pathSite, s.window, &r, 0x40);
  // The conversion may hand the edges back in swapped order; the margins below need left and top
  // to be the smaller ones.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // The margins make room for the icon, drawn 14 left of and 13 above its point: 14 + 18 and 13 +
  // 19 both make 32, the usual icon size. A point at client (100, 100) at 1:1 gives 86 to 119 by
  // 87 to 120. Keep them in step with DrawSnapshot.
  HRGN add = CreateRectRgn(r.left - 14, r.top - 13, r.right + 18, r.bottom + 19);
  CombineRgn(region, region, add, RGN_OR);
  DeleteObject(add);
}

// Returns a new region that the caller must delete. If just one of the two snapshots has a window,
// its whole path counts as changed.
HRGN PointPath::ChangedRegion() const {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  if (!edited.window) {
    if (shown.window) SnapshotRegion(shown, r, 0);
  } else if (!shown.window) {
    SnapshotRegion(edited, r, 0);
  } else {
    int k = CommonPrefix(edited, shown);
    // One step back, because the line from the last common point to the first different one
    // changes too. For A, B, C against A, B, D the prefix 2 becomes 1, and both boxes start at B.
    if (k > 0) --k;
    SnapshotRegion(edited, r, k);
    SnapshotRegion(shown, r, k);
  }
  return r;
}

// Brings the screen in line in two steps: wipe a path that is no longer wanted where it was drawn,
// then ask for a repaint of what changed. It draws nothing itself; OnPaint does that and copies
// edited to shown.
void PointPath::Update() {
  if (shown.window && (!active || edited.window != shown.window)) {
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    SnapshotRegion(shown, r, 0);
    InvalidateRgn(shown.window, r, FALSE);
    DeleteObject(r);
    // Marks the old path as wiped, so the next call does not invalidate it again. It also makes
    // the whole path count as new when it is shown once more.
    shown.window = nullptr;
  }
  if (edited.window && active && (SnapshotsDiffer(edited, shown) || edited.phase != shown.phase)) {
    HRGN r = ChangedRegion();
    LVInvalidateFastRgn(pathSite, edited.window, reinterpret_cast<INT_PTR>(r));
    DeleteObject(r);
  }
}

bool PointPath::Usable() const {
  // The window may have been closed or minimised since it was set, so it is checked at each use.
  return active && imageWnd && LVIsImageWnd(pathSite, imageWnd) && !IsIconic(imageWnd);
}

POINT PointPath::ToImage(LPARAM lParam) const {
  // The casts to short keep negative positions: a pointer one pixel left of the window arrives as
  // 65535 and must become -1.
  POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  LVClientToWA(pathSite, imageWnd, &p, 0x20);
  return p;
}

int PointPath::HitTest(POINT p) const {
  // Searched from the end, so of two points lying on each other the later one is taken.
  for (int i = count - 1; i >= 0; --i) {
    if (!edited.set[i]) continue;
    const POINT q = edited.points[i];
    // A box of 4 x 4 image pixels, closed at the low side and open at the high side: a point at x
    // = 10 is hit from 8 to 11. It is measured in image pixels, so on the screen it grows with the
    // zoom.
    if (q.x - 2 <= p.x && p.x < q.x + 2 && q.y - 2 <= p.y && p.y < q.y + 2) return i;
  }
  return -1;
}

// Answers 1 with value filled in for a message that has been dealt with, and 2 to pass it on.
int PointPath::OnMessage(MSG *m, int *value) {
  if (!hookOk) return 2;
  // On entry value says how the hook was called, so it is read before a handler overwrites it.
  const int cls = *value;
  if (cls == 2) {
    if (m->message == WM_TIMER && m->wParam == 1331 && animate) {
      // Each timer tick moves the stripes one step on; DrawSnapshot uses the phase as the brush
      // origin. OnSetCursor stops this through animate.
      ++edited.phase;
      Update();
    }
    return 2;
  }
  if (m->hwnd != imageWnd) return 2;
  switch (m->message) {
    case WM_PAINT: return OnPaint(m, value);
    case WM_SETCURSOR: return OnSetCursor(m, value);
    case WM_MOUSEMOVE: return OnMouseMove(m, value);
    case WM_LBUTTONDOWN: return OnButtonDown(m, value);
    case WM_LBUTTONUP: return OnButtonUp(m, value);
    case WM_QUERYVIEWRGN_MSG: return OnQueryRgn(m, value);
  }
  return 2;
}

// state is 0 when idle, 1 while points are being placed click by click and 2 while one point is
// dragged. For three points, the first click sets point 0 and lets point 1 follow the pointer, the
// second fixes 1 and lets 2 follow, and the third fixes 2 and calls Changed().
int PointPath::OnButtonDown(MSG *m, int *value) {
  if (!Usable()) return 2;
  const POINT p = ToImage(m->lParam);
  if (state == 0) {
    // An existing point under the pointer takes precedence over starting a path: pressing on it
    // begins a drag.
    current = HitTest(p);
    if (current >= 0) {
      state = 2;
      SF_InitAutoScroll(imageWnd);
      Update();
      *value = 0;
      return 1;
    }
    bool anySet = false;
    for (int i = 0; i < count; ++i) anySet |= edited.set[i] != 0;
    // As soon as one point is set, perhaps from the pane, a click elsewhere starts no new path and
    // is passed on.
    if (anySet) return 2;
    edited.points[0] = p, edited.set[0] = 1;
    // A path of one point is finished with this click, so no placing state is entered.
    if (count == 1) {
      Changed();
      return 2;
    }
    state = 1;
    SF_InitAutoScroll(imageWnd);
    current = 1;
    edited.points[1] = p, edited.set[1] = 1;
    Update();
    *value = 0;
    return 1;
  }
  if (state == 1) {
    edited.points[current] = p, edited.set[current] = 1;
    ++current;
    if (current < count) {
      edited.points[current] = p, edited.set[current] = 1;  // the next point follows the pointer
      Update();
    } else {
      state = 0;
      // Each way out of states 1 and 2 through a finished click or drag has to end the auto scroll
      // begun with it.
      SF_TerminateAutoScroll();
      Changed();
    }
    *value = 0;
    return 1;
  }
  return 2;
}

int PointPath::OnMouseMove(MSG *m, int *value) {
  if (!Usable() || (state != 1 && state != 2)) return 2;
  edited.points[current] = ToImage(m->lParam), edited.set[current] = 1;
  // Redraws but does not call Changed(), so the result is not worked out for each step of the
  // pointer but once the point is fixed.
  Update();
  *value = 0;
  return 1;
}

int PointPath::OnButtonUp(MSG *m, int *value) {
  if (!Usable()) return 2;
  // Placing goes by presses, so the release in between is swallowed and the path goes on.
  if (state == 1) {
    *value = 0;
    return 1;
  }
  if (state == 2) {
    edited.points[current] = ToImage(m->lParam), edited.set[current] = 1;
    state = 0;
    SF_TerminateAutoScroll();
    Changed();
    *value = 0;
    return 1;
  }
  return 2;
}

int PointPath::OnSetCursor(MSG *m, int *value) {
  // lParam holds the hit test code and the mouse message, which is 0 when a menu opens. In such
  // cases the cursor is left to others and the stripes move again.
  if (!Usable() || !HIWORD(m->lParam) || LOWORD(m->lParam) != HTCLIENT) {
    animate = 1;
    return 2;
  }
  // WM_SETCURSOR carries no position, so the pointer is asked for and converted from screen to
  // image.
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(imageWnd, &p);
  LVClientToWA(pathSite, imageWnd, &p, 0x20);
  HCURSOR cursor = nullptr;
  if (state == 0) {
    // Only done when idle: during placing or dragging, current names the point being moved and
    // must not change.
    current = HitTest(p);
    bool anySet = false;
    for (int i = 0; i < count; ++i) anySet |= edited.set[i] != 0;
    if (current >= 0) cursor = g_move1Cursor;
    else if (!anySet) cursor = g_selPointCursor;
  } else {
    cursor = state == 1 ? g_selPointCursor : g_move1Cursor;
  }
  if (!cursor) {
    animate = 1;
    return 2;
  }
  // The stripes stand still while one of the tool's own cursors shows, that is over a point or
  // while a path is being made. The value 1 tells Windows that the cursor has been set.
  animate = 0;
  SetCursor(cursor);
  *value = 1;
  return 1;
}

// Draws the striped line first and the icons after it. Points that are not set are left out, so
// with 0 and 2 set the line runs straight from 0 to 2.
void PointPath::DrawSnapshot(const PointSnapshot &s, HDC dc) const {
  // the points lie on the picture, not on the active layer: the clip is the picture's
  // rectangle (the composite's), which a smaller layer or one moved off the origin does not
  // cover
  ZkWA2000::WA *wa = LVGetImageWA(pathSite, s.window, 2);
  if (!wa) return;
  RECT image = {0, 0, wa->GetW(), wa->GetH()};
  // The WA is needed for the picture's size alone and is released at once, before the drawing
  // starts.
  wa->Release();
  LVWAToClientRect(pathSite, s.window, &image, 0x40);
  if (image.left > image.right) std::swap(image.left, image.right);
  if (image.top > image.bottom) std::swap(image.top, image.bottom);
  IntersectClipRect(dc, image.left, image.top, image.right, image.bottom);
  // diagonal stripes four pixels wide, a row a word (the high bit leftmost)
  static const BYTE bits[16] = {0xF0, 0, 0x78, 0, 0x3C, 0, 0x1E, 0, 0x0F, 0, 0x87, 0, 0xC3, 0, 0xE1, 0};
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(bitmap);
  // The origin has to be set before the brush is selected, since it applies to the next brush put
  // into the DC. The pattern repeats after 8 pixels, so phase 8 looks like phase 0.
  SetBrushOrgEx(dc, s.phase, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, brush);
  bool havePrevious = false;
  POINT previous = {};
  for (int i = 0; i < s.count; ++i) {
    if (!s.set[i]) continue;
    POINT c = s.points[i];
    LVWAToClient(pathSite, s.window, &c, 0x20);
    if (havePrevious) PatBltLine(dc, previous.x, previous.y, c.x, c.y);
    previous = c, havePrevious = true;
  }
  // A brush still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(brush);
  DeleteObject(bitmap);
  // A second pass, so that no line segment runs over an icon.
  for (int i = 0; i < s.count; ++i) {
    if (!s.set[i]) continue;
    POINT c = s.points[i];
    LVWAToClient(pathSite, s.window, &c, 0x20);
    if (g_crossIcon) DrawIcon(dc, c.x - 14, c.y - 13, g_crossIcon);
  }
}

// Lets the normal painting run first and then draws the path on top. The update region is taken
// before and after, because the painting in between changes it.
int PointPath::OnPaint(MSG *m, int *value) {
  if (!Usable()) return 2;
  HWND w = m->hwnd;
  HRGN u1 = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(w, u1, FALSE);
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  GetViewHookRgn(pathSite, w, r, nullptr);
  CombineRgn(r, r, u1, RGN_DIFF);
  const bool differ = SnapshotsDiffer(edited, shown) != 0;
  // The old path is invalidated before the message is passed on, so that the normal painting
  // restores the picture beneath it.
  if (shown.window == w && differ) {
    HRGN old = CreateRectRgn(0, 0, 0, 0);
    SnapshotRegion(shown, old, 0);
    InvalidateRgn(w, old, FALSE);
    DeleteObject(old);
  }
  int inner = 0;
  LVDefLVHookProc(pathSite, m, &inner);
  // GetDC rather than BeginPaint: the window has just been painted, and a DC limited to its update
  // region would hold back the path.
  HDC dc = GetDC(w);
  HRGN u2 = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(w, u2, FALSE);
  HRGN clip = CreateRectRgn(0, 0, 0, 0);
  // If neither the points nor the phase moved, drawing is limited to the areas that were due.
  // Otherwise the whole client area is open, as the path may have changed anywhere.
  if (!differ && edited.phase == shown.phase) {
    CombineRgn(clip, r, u1, RGN_OR);
  } else {
    RECT client;
    GetClientRect(w, &client);
    SetRectRgn(clip, client.left, client.top, client.right, client.bottom);
  }
  // Parts still waiting for a repaint are left out; the next WM_PAINT draws picture and path
  // there.
  CombineRgn(clip, clip, u2, RGN_DIFF);
  int kind = SelectClipRgn(dc, clip);
  if (kind != NULLREGION && kind != ERROR) DrawSnapshot(edited, dc);
  // From here on edited and shown agree, window and phase included, so Update asks for nothing
  // until something changes.
  shown = edited;
  DeleteObject(u1), DeleteObject(u2), DeleteObject(r), DeleteObject(clip);
  ReleaseDC(w, dc);
  *value = 0;
  return 1;
}

// When the phase has moved on, adds the path's changed area to the region the caller passed in
// wParam; value becomes the type of the combined region.
int PointPath::OnQueryRgn(MSG *m, int *value) {
  if (edited.phase == shown.phase) return 2;
  HRGN region = reinterpret_cast<HRGN>(m->wParam);
  GetViewHookRgn(pathSite, m->hwnd, region, nullptr);
  HRGN add = ChangedRegion();
  *value = CombineRgn(region, region, add, RGN_OR);
  DeleteObject(add);
  return 1;
}

// --- the point types
namespace {

// Joins the two sides: PointPath collects the points and calls Changed(), which leads to Refresh()
// and on to the measurement. The types below add the pane and Compute().
class PointMeasurement : public Measurement, public PointPath {
 public:
  PointMeasurement(LVSITE *s, LVTOOLINSTANCE *t, int points, DWORD paneId)
      : Measurement(s, t), PointPath(s, points), paneId(paneId) {}
  ~PointMeasurement() override {
    // An object whose hook failed opened no panes and must not close those of another.
    if (valid) {
      LVCloseTuner(site, tool, paneId);
      LVCloseTuner(site, tool, 4);
    }
  }
  void Changed() override { Refresh(); }
  void Refresh() override {
    // The path is redrawn before the result is dealt with, so the screen follows even if Compute
    // finds the points incomplete.
    Update();
    Measurement::Refresh();
  }
  void SetActive(int flag) override { SetActivePoints(flag); }
  void SetImageWindow(HWND w) override { SetPointsWindow(w); }

 protected:
  // opens the type's panes once its hook is in place
  void Open(int secondPane = -1) {
    // Returning here leaves valid at 0, and ReplaceMeasurement then stores the inert object
    // itself.
    if (!HookOk()) return;
    valid = 1;
    // Has to come before the panes are opened: their messages reach the object through
    // data->measurement, and an attach arriving earlier would find nobody to fill the controls.
    // For the same reason the final class calls Open in its own constructor, when its PaneMessage
    // is already in force.
    data->measurement = this;
    LVOpenTuner(site, tool, paneId, 2);
    if (secondPane >= 0) LVOpenTuner(site, tool, DWORD(secondPane), 3);
    LVOpenTuner(site, tool, 4, 3);
  }
  // True when the first n points are set and the path belongs to a window. Compute of the types
  // below relies on it before reading coordinates.
  bool Complete(int n) const {
    const PointSnapshot &s = Edited();
    if (s.count < n || !s.window) return false;
    for (int i = 0; i < n; ++i)
      if (!s.set[i]) return false;
    return true;
  }
  // Gives 0 for both axes when the image cannot be had. With useReal the calibrated value replaces
  // both, and 300 stands in until a calibration has stored one.
  void Resolutions(double *xres, double *yres, bool useReal) {
    *xres = *yres = 0;
    if (ZkWA2000::WA *wa = LVGetImageWA(site, Edited().window, 0)) {
      *xres = mt::AxisResolution(wa->GetXRes());
      *yres = mt::AxisResolution(wa->GetYRes());
      wa->Release();
    }
    if (useReal) *xres = *yres = data->realRes != 0.0 ? data->realRes : 300.0;
  }
  void ShowValue(int format, double value) {
    std::string f = LoadText(format);
    size_t at = f.find("%s");
    std::string text = at == std::string::npos ? f : f.substr(0, at) + FormatFixed4(value) + f.substr(at + 2);
    SetResultText(data, text.c_str());
  }

  // picking a point from the pane: a button, then a click into an image window
  int pickIndex = 0, picking = 0;
  LVPANEGROUP *pane = nullptr;
  DWORD paneId;

  // The capture brings the mouse messages over image windows to the tool window, which hands them
  // to PickMessage until a button is pressed.
  void StartPick(HWND toolWnd, int index, int prompt) {
    pickIndex = index;
    SetCapture(toolWnd);
    picking = 1;
    SetCursor(g_selPointCursor);
    SetSBStringMessage(site, prompt, 1);
  }
  HWND ImageWindowAt(HWND toolWnd, LPARAM lp, bool hitTest, POINT *client) {
    // lp is relative to the tool window, and image windows may lie left of or above it, so the
    // words are read as signed. client is written only when an image window is returned.
    POINT p = {short(LOWORD(lp)), short(HIWORD(lp))};
    ClientToScreen(toolWnd, &p);
    HWND w = WindowFromPoint(p);
    if (!w || !LVIsImageWnd(site, w) || IsIconic(w)) return nullptr;
    if (hitTest && SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)) != HTCLIENT) return nullptr;
    ScreenToClient(w, &p);
    *client = p;
    return w;
  }
  // Undoes StartPick: the capture, the flag, the prompt and the position in the status bar.
  void EndPick() {
    ReleaseCapture();
    picking = 0;
    SetSBStringMessage(site, 0, 0);
    LVDeleteSBMessage(site, g_positionSource, 0);
  }
  INT_PTR PickMessage(HWND toolWnd, UINT msg, LPARAM lp) {
    if (!picking) return 0;
    POINT c;
    if (msg == WM_MOUSEMOVE) {
      if (HWND w = ImageWindowAt(toolWnd, lp, true, &c)) {
        ZkWA2000::WA *wa = LVGetImageWA(site, w, 0);
        if (!wa) return 0;
        const int h = wa->GetH();
        wa->Release();
        LVClientToWA(site, w, &c, 0x20);
        // Rows count from the top in the image but from the bottom in the display: in an image 100
        // rows high, row 0 shows as 99.
        SetSBPositionMessage(site, g_positionSource, c.x, h - 1 - c.y, 1);
      } else {
        SetSBPositionMessage(site, g_positionSource, 0, 0, 0);
      }
      return 0;
    }
    if (msg == WM_LBUTTONDOWN) {
      // The pick ends before the place is checked, so a click outside an image ends it too, with a
      // beep and no point set.
      EndPick();
      if (HWND w = ImageWindowAt(toolWnd, lp, false, &c)) {
        LVClientToWA(site, w, &c, 0x20);
        SetPoint(pickIndex, c);
        return 1;
      }
      MessageBeep(MB_ICONHAND);
      return 0;
    }
    if (msg == WM_RBUTTONDOWN) {
      EndPick();
      return 1;
    }
    return 0;
  }
  // shared part of the pane handlers: attach, detach, the point buttons and the mouse
  bool CommonPane(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp, INT_PTR *answer) {
    switch (msg) {
      case WM_PANEATTACH:
        // The caller must go on after this message, and its control lookups need pane, so it is
        // stored before returning false.
        pane = FindPane(site, toolWnd, tool, paneId);
        return false;  // the type fills its controls
      case WM_PANEDETACH:
        pane = nullptr;
        *answer = 1;
        return true;
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        *answer = PickMessage(toolWnd, msg, lp);
        return true;
    }
    (void)wp;
    return false;
  }
  int ControlId(WPARAM wp) { return LOWORD(wp) - PaneShift(data, pane); }
  // the pane of the two-point types (distance, profile): units, the two point buttons and
  // the "image resolution" box
  INT_PTR SegmentPane(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!valid) return 0;
    INT_PTR answer = 0;
    if (CommonPane(toolWnd, msg, wp, lp, &answer)) return answer;
    if (msg == WM_PANEATTACH) {
      FillUnitsList(data, 1);
      // The box says "image resolution", so it is the inverse of useRealRes: checked means the
      // calibrated value is not used.
      CheckDlgButton(data->toolWnd, 103 + PaneShift(data, pane), data->useRealRes ? BST_UNCHECKED : BST_CHECKED);
      return 1;
    }
    if (msg != WM_COMMAND) return 0;
    switch (ControlId(wp)) {
      case 101: StartPick(toolWnd, 0, 1020); return 1;
      case 102: StartPick(toolWnd, 1, 1021); return 1;
      case 103: data->useRealRes = IsDlgButtonChecked(data->toolWnd, LOWORD(wp)) != BST_CHECKED; return 1;
    }
    return 0;
  }
};

class CalibrationMeasurement : public PointMeasurement {
 public:
  CalibrationMeasurement(LVSITE *s, LVTOOLINSTANCE *t) : PointMeasurement(s, t, 2, 3) { Open(); }
  void SetUnits(int index) override { SetPhysicalUnits(data, index); }
  INT_PTR PaneMessage(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (!valid) return 0;
    INT_PTR answer = 0;
    if (CommonPane(toolWnd, msg, wp, lp, &answer)) return answer;
    if (msg == WM_PANEATTACH) {
      if (data->toolWnd && data->mainPane) {
        SetDlgItemString(PaneItem(data, data->mainPane, 102), 1010);
        // Two rows and no pixels, since the length typed in here has to be in a real unit.
        FillComboFromStrings(PaneItem(data, data->mainPane, 103), 1000, 2, data->unitType ? 1 : 0);
      }
      SetWindowTextA(PaneItem(data, pane, 103), FormatFixed4(data->realLength));
      CheckDlgButton(data->toolWnd, 104 + PaneShift(data, pane), data->setResInImage ? BST_CHECKED : BST_UNCHECKED);
      return 1;
    }
    if (msg != WM_COMMAND) return 0;
    switch (ControlId(wp)) {
      case 101: StartPick(toolWnd, 0, 1020); return 1;
      case 102: StartPick(toolWnd, 1, 1021); return 1;
      case 103:
        // The text is taken over when the box loses focus, not at each keystroke, so half-typed
        // numbers are not read.
        if (HIWORD(wp) != EN_KILLFOCUS) return 0;
        {
          char text[64] = "";
          GetWindowTextA(PaneItem(data, pane, 103), text, sizeof text);
          double v;
          if (mt::ParseRealNumber(text, &v)) data->realLength = v;  // other text keeps the old value
        }
        return 1;
      case 104:
        data->setResInImage = IsDlgButtonChecked(data->toolWnd, LOWORD(wp)) == BST_CHECKED;
        return 1;
    }
    return 0;
  }
  // Derives the resolution from a segment of known length and stores it in realRes, where the
  // distance and profile types can use it. The WA is held until the end, so each early return has
  // to release it.
  void Compute() override {
    if (!Complete(2)) return SetResultString(data, 1012);
    const PointSnapshot &s = Edited();
    ZkWA2000::WA *wa = LVGetImageWA(site, s.window, 0);
    if (!wa) return SetResultString(data, 1012);
    // Written as a negated comparison, which also turns away a NaN.
    if (!(data->realLength > 0.0)) {  // a segment cannot measure a length of nothing
      wa->Release();
      return SetResultString(data, 1012);
    }
    double pixels, perUnit, dpi;
    const int format = mt::CalibrationResult(s.points[0], s.points[1], data->realLength, data->unitType, &pixels,
                                             &perUnit, &dpi);
    if (!format) {
      wa->Release();
      return SetResultString(data, 1012);
    }
    if (data->setResInImage) {
      // The image takes a whole number that fits 16 bits, so the value is limited to 1 to 65535
      // and its fraction dropped: 299.97 is stored as 299, while realRes below keeps 299.97.
      double clamped = dpi < 1.0 ? 1.0 : dpi > 65535.0 ? 65535.0 : dpi;
      const int res = int(clamped);
      // An image that already has this resolution is not touched, so it gets neither an undo step
      // nor the dirty flag.
      if (res != (wa->GetXRes() & 0xFFFF) || res != (wa->GetYRes() & 0xFFFF)) {
        // The backup must be taken before the change, or undo would have the new resolution in it.
        LVUpdateBackup(site, s.window, "Set resolution");
        wa->SetXRes(res);
        wa->SetYRes(res);
        LVSetImageDirtyFlag(site, s.window, 1);
        InvalidateRect(s.window, nullptr, FALSE);
      }
    }
    data->realRes = dpi;
    wa->Release();
    char text[160];
    std::string f = LoadText(format);
    // Adding 0.5 rounds these positive values to the nearest whole number: 141.4 gives 141 and
    // 141.5 gives 142.
    snprintf(text, sizeof text, f.c_str(), int(pixels + 0.5), int(perUnit + 0.5));
    SetResultText(data, text);
  }
};

class DistanceMeasurement : public PointMeasurement {
 public:
  DistanceMeasurement(LVSITE *s, LVTOOLINSTANCE *t) : PointMeasurement(s, t, 2, 0) { Open(); }
  void SetUnits(int index) override { SetPhysicalUnits(data, index); }
  INT_PTR PaneMessage(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp) override {
    return SegmentPane(toolWnd, msg, wp, lp);
  }
  void Compute() override {
    if (!Complete(2)) return SetResultString(data, 1012);
    const PointSnapshot &s = Edited();
    // Pixel lengths use 1 for both axes and do not need the image at all.
    double xres = 1, yres = 1;
    if (data->physicalUnits) {
      ZkWA2000::WA *wa = LVGetImageWA(site, s.window, 0);
      // Checked here because Resolutions would report a missing image just as 0.
      if (!wa) return SetResultString(data, 1012);
      wa->Release();
      Resolutions(&xres, &yres, data->useRealRes != 0);
    }
    double length;
    int format = mt::DistanceResult(s.points[0], s.points[1], data->physicalUnits, data->unitType, xres, yres, &length);
    if (!format) return SetResultString(data, 1012);
    ShowValue(format, length);
  }
};

class AngleMeasurement : public PointMeasurement {
 public:
  AngleMeasurement(LVSITE *s, LVTOOLINSTANCE *t) : PointMeasurement(s, t, 3, 2) {
    // Read before Open, so that the pane's attach finds the right state for the box.
    if (HookOk()) radians = LVGetProfileInt(site, "Measure", "Radians", 0);
    Open();
  }
  ~AngleMeasurement() override {
    // Runs before the base destructor closes the panes. An object that never opened leaves the
    // stored setting alone.
    if (valid) LVWriteProfileInt(site, "Measure", "Radians", radians);
  }
  // This list has two rows, real size and pixels. physicalUnits is shared with the other types, so
  // the choice carries over to them, while unitType is left as it is.
  void SetUnits(int index) override { data->physicalUnits = index == 0; }
  INT_PTR PaneMessage(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp) override {
    if (!valid) return 0;
    INT_PTR answer = 0;
    if (CommonPane(toolWnd, msg, wp, lp, &answer)) return answer;
    if (msg == WM_PANEATTACH) {
      if (data->toolWnd && data->mainPane) {
        SetDlgItemString(PaneItem(data, data->mainPane, 102), 1011);
        FillComboFromStrings(PaneItem(data, data->mainPane, 103), 1003, 2, data->physicalUnits ? 0 : 1);
      }
      CheckDlgButton(data->toolWnd, 104 + PaneShift(data, pane), radians ? BST_CHECKED : BST_UNCHECKED);
      return 1;
    }
    if (msg != WM_COMMAND) return 0;
    switch (ControlId(wp)) {
      // The first button sets point 1, the middle of the path, where the two lines meet; the
      // others set the ends, 0 and 2.
      case 101: StartPick(toolWnd, 1, 1022); return 1;
      case 102: StartPick(toolWnd, 0, 1023); return 1;
      case 103: StartPick(toolWnd, 2, 1024); return 1;
      case 104:
        radians = IsDlgButtonChecked(data->toolWnd, LOWORD(wp)) == BST_CHECKED;
        Refresh();
        return 1;
    }
    return 0;
  }
  void Compute() override {
    if (!Complete(3)) return SetResultString(data, 1012);
    const PointSnapshot &s = Edited();
    double xres = 1, yres = 1;
    // Unequal resolutions bend an angle: at 200 by 100 dots per inch, a diagonal of 100 by 100
    // pixels is half an inch wide and one inch high. The calibrated value is the same for both
    // axes and would change nothing, so it is not asked for.
    if (data->physicalUnits) {
      ZkWA2000::WA *wa = LVGetImageWA(site, s.window, 0);
      if (!wa) return SetResultString(data, 1012);
      xres = mt::AxisResolution(wa->GetXRes());
      yres = mt::AxisResolution(wa->GetYRes());
      wa->Release();
    }
    double value;
    int format = mt::AngleResult(s.points[0], s.points[1], s.points[2], data->physicalUnits, xres, yres, radians, &value);
    // This text stands for itself, without a number to put in.
    if (format == 1035) return SetResultString(data, 1035);
    ShowValue(format, value);
  }
  int radians = 0;
};

class ProfileMeasurement : public PointMeasurement {
 public:
  ProfileMeasurement(LVSITE *s, LVTOOLINSTANCE *t) : PointMeasurement(s, t, 2, 0) { Open(6); }
  ~ProfileMeasurement() override {
    // Closes the graph pane this type adds; the base destructor closes the other two afterwards.
    if (valid) LVCloseTuner(site, tool, 6);
  }
  void SetUnits(int index) override { SetPhysicalUnits(data, index); }
  INT_PTR PaneMessage(HWND toolWnd, UINT msg, WPARAM wp, LPARAM lp) override {
    return SegmentPane(toolWnd, msg, wp, lp);
  }
  // Samples the line, stores everything about it in data for the graph and the report, and shows
  // the extremes as text. Until the new block exists a failure returns early, and the previous
  // profile stays whole.
  void Compute() override {
    if (!Complete(2)) return SetResultString(data, 1012);
    const PointSnapshot &s = Edited();
    ZkWA2000::WA *wa = LVGetImageWA(site, s.window, 0);
    if (!wa) return SetResultString(data, 1012);
    mt::ProfileSamples p;
    const bool ok = mt::SampleProfile(wa, s.points[0], s.points[1], &p);
    const int type = wa->GetType();
    wa->Release();
    if (!ok) return SetResultString(data, 1012);  // also two points on one pixel: no samples
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, p.planes.size());
    if (!block) return SetResultString(data, 1012);
    if (BYTE *b = static_cast<BYTE *>(GlobalLock(block))) {
      memcpy(b, p.planes.data(), p.planes.size());
      GlobalUnlock(block);
    }
    // The old block is freed only now that its replacement is ready. data owns the new one.
    if (data->profileSamples) GlobalFree(data->profileSamples);
    data->profileSamples = block;
    data->profileCount = p.count;
    data->profilePixelType = type;
    // The end points are stored with the samples, so they still describe this profile after the
    // points have been moved.
    data->profileX1 = s.points[0].x, data->profileY1 = s.points[0].y;
    data->profileX2 = s.points[1].x, data->profileY2 = s.points[1].y;
    for (int c = 0; c < 4; ++c) data->profileStats[c].max = p.max[c], data->profileStats[c].min = p.min[c];
    memcpy(data->profileCurve, p.curve, sizeof data->profileCurve);
    char text[160];
    // The order is that of text 1067: minimum and maximum of curve 0, then the three minima of
    // curves 1 to 3, then their three maxima. A changed text must keep it.
    snprintf(text, sizeof text, LoadText(1067).c_str(), p.min[0], p.max[0], p.min[1], p.min[2], p.min[3], p.max[1],
             p.max[2], p.max[3]);
    SetResultText(data, text);
    ShowProfileGraph(data, 0);
  }
};

}  // namespace

Measurement *CreateRegionMeasurement(int type, LVSITE *site, LVTOOLINSTANCE *tool);

// Makes types 0 to 3 here and hands 4 and 5 on. Another number or a lack of memory gives null,
// which ReplaceMeasurement accepts. A working point type has put itself into data->measurement by
// the time this returns.
Measurement *CreateMeasurement(int type, LVSITE *site, LVTOOLINSTANCE *tool) {
  switch (type) {
    case 0: return new (std::nothrow) CalibrationMeasurement(site, tool);
    case 1: return new (std::nothrow) DistanceMeasurement(site, tool);
    case 2: return new (std::nothrow) AngleMeasurement(site, tool);
    case 3: return new (std::nothrow) ProfileMeasurement(site, tool);
    case 4:
    case 5: return CreateRegionMeasurement(type, site, tool);
  }
  return nullptr;
}
