// The slice tool: selects, moves and resizes slices with their neighbours following, moves
// the edges between slices, splits a slice into a grid, draws new slices and cut lines, and
// erases edges. It sees the image views' mouse and keys through the host's hook chain.
#include <hostapi.h>
#include <lvex40view.h>
#include <lvhandles.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "slicedlg.h"
#include "slicetool.h"
#include "webslices.h"

void LvWebResources();

namespace {

CSliceTool *g_sliceTool = nullptr;

// Names for the undo steps. An id outside the list gives an empty string and not null, so the
// result can go straight to CreateBackup.
const char *StText(UINT id) {
  switch (id) {
    case 10364: return "New slice";
    case 10365: return "Resize slice";
    case 10366: return "Drag slice";
    case 10367: return "Delete slice";
    case 10368: return "Split slice";
    case 10369: return "Edit slice options";
    case 10371: return "Clear slices";
    default: return "";
  }
}

// A key missing from the settings file yields def. The callers that need a range clamp the result
// themselves.
int StProfileInt(const char *key, int def) {
  return int(GetPrivateProfileIntA("SLICE OPTIONS", key, def, WebSettingsPath()));
}
void StWriteInt(const char *key, int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%d", v);
  WritePrivateProfileStringA("SLICE OPTIONS", key, b, WebSettingsPath());
}

// Tolerates a null view and a view without a document; the callers test the one result instead of
// the whole chain.
CLayersManager *StLayers(const CLvex40View *v) {
  CLvex40Doc *d = v ? v->Doc() : nullptr;
  return d ? d->Layers() : nullptr;
}

// The one-pixel checkerboard of the rubber band and the highlighted lines.
HBRUSH StBandBrush() {
  // CreateBitmap wants scan lines padded to 16 bits, hence a WORD for a row of eight pixels. The
  // brush keeps its own copy of the pattern, so the bitmap is deleted at once; the caller deletes
  // the brush.
  static const WORD rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  HBITMAP bits = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH b = CreatePatternBrush(bits);
  DeleteObject(bits);
  return b;
}

// A frame one pixel thick, made by cutting the inside out of the full rectangle. With a width or
// height of 2 or less there is no inside and the region stays solid; inverted sides give an empty
// region. The caller deletes it.
HRGN StOutline(const RECT &w) {
  HRGN outer = CreateRectRgn(w.left, w.top, std::max(w.left, w.right), std::max(w.top, w.bottom));
  if (w.right - w.left > 2 && w.bottom - w.top > 2) {
    HRGN inner = CreateRectRgn(w.left + 1, w.top + 1, w.right - 1, w.bottom - 1);
    CombineRgn(outer, outer, inner, RGN_DIFF);
    DeleteObject(inner);
  }
  return outer;
}

void StFill(HWND w, HRGN rgn) {
  HDC dc = GetDC(w);
  if (!dc) return;
  // The pattern is tied to the client origin, so a pixel gets the same colour whenever it is drawn
  // again and a moving band does not shimmer. A monochrome brush takes its two colours from the
  // text and background colours set here.
  SetBrushOrgEx(dc, 0, 0, nullptr);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  HBRUSH b = StBandBrush();
  FillRgn(dc, rgn, b);
  DeleteObject(b);
  ReleaseDC(w, dc);
}

// StFill paints over the picture, so feedback is removed by letting the window paint itself again.
// UpdateWindow makes that happen now, before the caller draws the next band on top.
void StRepaint(HWND w, HRGN rgn) {
  InvalidateRgn(w, rgn, FALSE);
  UpdateWindow(w);
}

// The tool's host hook: of the image views' messages it takes the cursor, the mouse and
// (passing them on) the keys; of the other classes only its installation.
int SliceToolHookProc(LVSITE *, MSG *msg, DWORD user, int *value) {
  if (msg->message == 0x4C8) return 1;
  if (msg->message == 0x4C9) return 1;
  // The hook carries a handle and not a pointer; the destructor unregisters it, and a failed
  // lookup lets the message pass. On entry *value must be 4, and it is overwritten with the
  // message's result when the tool takes it.
  auto *t = static_cast<CSliceTool *>(LvHandleTable::Lookup(user));
  if (!t || !value || *value != 4) return 2;
  // The casts to short keep the sign: with the mouse captured, a point left of or above the window
  // is negative, so 0xFFFB must read as -5 and not 65531.
  const int x = short(LOWORD(msg->lParam)), y = short(HIWORD(msg->lParam));
  int taken = 0;
  switch (msg->message) {
    case WM_SETCURSOR:
      // The high word is the mouse message behind the request; it is zero when a menu opens, and
      // the cursor is then left alone.
      if (LOWORD(msg->lParam) == HTCLIENT && HIWORD(msg->lParam))
        taken = t->OnSetCursor(HWND(msg->wParam), LOWORD(msg->lParam), HIWORD(msg->lParam));
      if (taken) *value = 1;
      break;
    case WM_KEYDOWN:
      t->OnKeyDown(UINT(msg->wParam));
      return 2;
    case WM_KEYUP:
      t->OnKeyUp(UINT(msg->wParam));
      return 2;
    case WM_MOUSEMOVE:
      taken = t->OnMouseMove(msg->hwnd, UINT(msg->wParam), x, y);
      break;
    case WM_LBUTTONDOWN:
    // The second press of a double click arrives as this message, so it starts a gesture just as a
    // single press does.
    case WM_LBUTTONDBLCLK:
      taken = t->OnLButtonDown(msg->hwnd, UINT(msg->wParam), x, y);
      break;
    case WM_LBUTTONUP:
      taken = t->OnLButtonUp(msg->hwnd, UINT(msg->wParam), x, y);
      break;
    default:
      return 2;
  }
  if (!taken) return 2;
  // A mouse message that was taken reports 0 as its result; WM_SETCURSOR has already stored 1,
  // which stops further cursor handling.
  if (msg->message != WM_SETCURSOR) *value = 0;
  return 1;
}

// A window point as an edge position in the image (rounded to the nearest pixel boundary).
POINT StImageEdge(const SliceMapping &m, POINT w) {
  // m.p is image pixels per window pixel, and image y grows upwards from the bottom. With p = 0.5,
  // no scrolling and height 100, window point (11, 20) gives x = floor(5.5 + 0.5) = 6 and y = 100
  // - floor(10.5) = 90. The clamp keeps the conversion to LONG defined.
  const double x = std::floor((double(w.x) + m.scrollX) * m.p + 0.5);
  const double y = double(m.height) - std::floor((double(w.y) + m.scrollY) * m.p + 0.5);
  return POINT{LONG(std::clamp(x, -1e9, 1e9)), LONG(std::clamp(y, -1e9, 1e9))};
}

}  // namespace

// Values outside the range in the settings file are pulled to the nearest end, so the switches on
// the mode get a number from 0 to 3.
int ReadSliceMode() { return std::clamp(StProfileInt("Mode", 0), 0, 3); }
int ReadSliceCarve() { return std::clamp(StProfileInt("Carve", 0), 0, 2); }

CSliceTool *GetSliceTool() { return g_sliceTool; }

// There is one tool at a time: a second call returns the existing one. DeleteSliceTool ends its
// life.
CSliceTool *CreateSliceTool() {
  if (!g_sliceTool) g_sliceTool = new CSliceTool;
  return g_sliceTool;
}

void DeleteSliceTool() {
  // The global is cleared before the delete, so GetSliceTool returns null while the destructor
  // runs.
  CSliceTool *t = g_sliceTool;
  g_sliceTool = nullptr;
  delete t;
}

CSliceTool::CSliceTool() {
  LvWebResources();
  m_mode = ReadSliceMode();
  m_createMethod = ReadSliceCarve();
  HWND active = ViewHost()->ActiveImageWindow();
  // FromHandlePermanent gives null for a window without a lasting CWnd, and the cast gives null
  // for another view class. Either way the tool starts without a view, and its methods check for
  // that.
  m_view = active ? dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(active)) : nullptr;
  if (LVSITE *site = DocHost()->Site()) {
    // The handle must exist before the hook is set, because the descriptor passes it to
    // SliceToolHookProc. If registration fails, no hook is set.
    m_handle = LvHandleTable::Register(this);
    LVHOOKDESC d = {SliceToolHookProc, m_handle, 0x1007, nullptr};
    m_hook = m_handle ? LVSetLVHook(site, &d) : nullptr;
  }
}

CSliceTool::~CSliceTool() {
  if (g_sliceTool == this) g_sliceTool = nullptr;
  // Capture is given up only while a press is running and the view still holds it, so another
  // window's capture is not disturbed.
  if (m_buttonDown && m_view && GetCapture() == m_view->m_hWnd) ReleaseCapture();
  // The hook goes first and the handle it refers to afterwards, so the hook is not left installed
  // with a dead handle.
  if (m_hook)
    if (LVSITE *site = DocHost()->Site()) LVRemoveLVHook(site, static_cast<HLVHOOK>(m_hook));
  LvHandleTable::Unregister(m_handle);
  RemoveStatus();
}

void CSliceTool::SetView(CLvex40View *view) {
  if (view == m_view) return;
  // A change of view in mid-gesture drops the gesture without applying it. The capture test needs
  // the old view, so this runs before m_view is replaced; ClearRead then forgets pointers into the
  // old view's set.
  if (m_buttonDown) {
    if (m_view && GetCapture() == m_view->m_hWnd) ReleaseCapture();
    m_buttonDown = m_edgeDrag = FALSE;
    m_bandShown = m_lineShown = FALSE;
    RemoveStatus();
    ClearRead();
  }
  m_view = view;
}

// ---- points, cursors, reading the set --------------------------------------------------------

POINT CSliceTool::Snap(POINT w) const {
  // With both kinds of snapping off the point is returned as it is. Otherwise it is passed as a
  // rectangle of no size, and the offset found is added.
  if (!m_view || !(m_view->m_snapGrid || m_view->m_snapGuides)) return w;
  POINT offset = {0, 0};
  m_view->SnapToGuides(RECT{w.x, w.y, w.x, w.y}, &offset);
  return POINT{w.x + offset.x, w.y + offset.y};
}

POINT CSliceTool::ToImage(POINT w) const { return m_view ? m_view->ClientToImage(w) : w; }

void CSliceTool::SetCursorId(UINT id) {
  m_cursorId = id;
  HCURSOR c = LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
  SetCursor(c ? c : LoadCursorA(nullptr, IDC_ARROW));
}

// m_slices points at the document's live set and is not a copy, so changes made through it take
// effect at once. Without a layers manager everything is null or -1, and OnLButtonDown then
// refuses the press.
void CSliceTool::ReadSet() {
  CLayersManager *l = StLayers(m_view);
  m_slices = l ? &l->Slices() : nullptr;
  m_selectedIndex = m_slices ? FindSelectedSlice(m_slices) : -1;
  m_selectedSlice = m_selectedIndex >= 0 ? (*m_slices)[size_t(m_selectedIndex)] : nullptr;
}

// Called when a gesture ends, because slices can be deleted between gestures, as
// ClearDocumentSlices does; a kept pointer would dangle.
void CSliceTool::ClearRead() {
  m_slices = nullptr;
  m_clickedIndex = -1, m_clickedSlice = nullptr;
  m_selectedIndex = -1, m_selectedSlice = nullptr;
  m_sideA.clear(), m_sideB.clear();
  m_neighbours.clear(), m_anchors.clear();
}

// Returns 0 for other windows so that they keep their own cursor. The position is read from the
// system since WM_SETCURSOR carries none.
int CSliceTool::OnSetCursor(HWND w, UINT hit, UINT msg) {
  (void)hit, (void)msg;
  if (!m_view || w != m_view->m_hWnd) return 0;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(w, &p);
  CLayersManager *l = StLayers(m_view);
  UINT id = 272;
  switch (m_mode) {
    case SLICEMODE_SELECT: {
      // During a press the cursor follows what was grabbed, not what lies under the mouse now. The
      // table is indexed from SLICEHANDLE_LEFT and must stay in the order of the handle constants.
      if (m_buttonDown) {
        static const UINT byHandle[] = {206, 206, 203, 208, 207, 203, 207, 208};
        if (m_edgeDrag)
          id = m_edge.horizontal ? 1061 : 209;
        else if (m_handle2 == SLICEHANDLE_MOVE)
          id = 273;
        else if (m_handle2 >= SLICEHANDLE_LEFT)
          id = byHandle[m_handle2 - SLICEHANDLE_LEFT];
        break;
      }
      m_edgeHover = FALSE;
      const int sel = l ? FindSelectedSlice(&l->Slices()) : -1;
      // Without a selected slice neither handles nor edges can be grabbed in this mode;
      // OnLButtonDown makes the same test, so cursor and press agree.
      if (sel < 0) break;
      const int h = SliceHandleAt(MapSliceRect(m_view, l->Slices()[size_t(sel)]->Data()->rect), p);
      static const UINT byHandle[] = {206, 206, 203, 208, 207, 203, 207, 208};
      if (h == SLICEHANDLE_MOVE) {
        id = 273;
      } else if (h >= SLICEHANDLE_LEFT) {
        id = byHandle[h - SLICEHANDLE_LEFT];
      } else {
        // Edges are looked for only where the selected slice has no handle, the same precedence
        // that OnLButtonDown uses.
        SliceEdge e;
        if (FindSliceEdge(l->Slices(), SliceMappingOf(m_view), p, ToImage(p), &e)) {
          m_edgeHover = TRUE;
          id = e.horizontal ? 1061 : 209;
        }
      }
      break;
    }
    case SLICEMODE_SPLIT:
      id = 280;
      break;
    case SLICEMODE_CREATE:
      id = m_createMethod == SLICECARVE_HORIZONTAL ? 284 : m_createMethod == SLICECARVE_VERTICAL ? 285 : 283;
      break;
    default: {
      // The hover state is frozen while the button is down, so the cursor does not change as the
      // mouse leaves the edge that was pressed.
      if (!m_buttonDown) {
        SliceEdge e;
        m_edgeHover = l && FindSliceEdge(l->Slices(), SliceMappingOf(m_view), p, ToImage(p), &e);
      }
      id = m_edgeHover || m_edgeDrag ? 1062 : 282;
      break;
    }
  }
  SetCursorId(id);
  return 1;
}

// ---- feedback ------------------------------------------------------------------------------------

void CSliceTool::BandDraw(const RECT *imageRect) {
  if (!m_view || !m_view->m_hWnd) return;
  HWND w = m_view->m_hWnd;
  RECT nw = {};
  if (imageRect) nw = MapSliceRect(m_view, *imageRect);
  HRGN fresh = imageRect ? StOutline(nw) : CreateRectRgn(0, 0, 0, 0);
  if (m_bandShown) {
    HRGN old = StOutline(m_bandDrawn);
    // Only the part of the old outline that the new one does not cover is repainted, which avoids
    // flicker where they overlap. A null rectangle gives an empty new region, so the whole old
    // outline goes.
    CombineRgn(old, old, fresh, RGN_DIFF);
    StRepaint(w, old);
    DeleteObject(old);
  }
  if (imageRect) StFill(w, fresh);
  DeleteObject(fresh);
  m_bandShown = imageRect != nullptr;
  // Kept in window coordinates, so the next call erases exactly the pixels drawn now.
  m_bandDrawn = nw;
}

void CSliceTool::BandErase() {
  // With no window to repaint, the flag alone is reset.
  if (!m_bandShown || !m_view || !m_view->m_hWnd) {
    m_bandShown = FALSE;
    return;
  }
  HRGN old = StOutline(m_bandDrawn);
  StRepaint(m_view->m_hWnd, old);
  DeleteObject(old);
  m_bandShown = FALSE;
}

// The segment along an edge (start and length in image pixels) one window pixel thick.
void CSliceTool::LineDraw(const SliceEdge *e) {
  if (!m_view || !m_view->m_hWnd) return;
  HWND w = m_view->m_hWnd;
  // The old segment is repainted before the new one is drawn; in the reverse order the repaint
  // could wipe out the new segment where they cross.
  if (m_lineShown) {
    HRGN old = CreateRectRgnIndirect(&m_lineRect);
    StRepaint(w, old);
    DeleteObject(old);
    m_lineShown = FALSE;
  }
  if (!e) return;
  const SliceMapping m = SliceMappingOf(m_view);
  RECT r;
  if (e->horizontal) {
    const LONG y = m.WindowY(e->y);
    r = RECT{m.WindowX(e->x), y, m.WindowX(e->x + e->length), y + 1};
  } else {
    const LONG x = m.WindowX(e->x);
    // The end with the larger image y lies higher in the window, so y + length gives the top of
    // the rectangle and y the bottom.
    r = RECT{x, m.WindowY(e->y + e->length), x + 1, m.WindowY(e->y)};
  }
  HRGN rgn = CreateRectRgnIndirect(&r);
  StFill(w, rgn);
  DeleteObject(rgn);
  m_lineShown = TRUE;
  m_lineRect = r;
}

void CSliceTool::LineErase() { LineDraw(nullptr); }

void CSliceTool::ShowBandStatus() {
  if (!m_view) return;
  RECT r = m_bandCurrent;
  const std::string text = m_view->FormatRectCoords(r, TRUE);
  SliceHost()->SetStatusText(text.c_str());
  m_status = TRUE;
}

void CSliceTool::RemoveStatus() {
  // m_status remembers that the tool set the text, so a text shown by someone else is not removed.
  if (!m_status) return;
  m_status = FALSE;
  SliceHost()->SetStatusText(nullptr);
}

// ---- the rubber band ------------------------------------------------------------------------------

void CSliceTool::BandStart(int handle, const RECT &start, POINT press) {
  m_bandHandle = handle;
  m_bandStart = m_bandCurrent = start;
  m_pressWindow = press;
  BandDraw(&m_bandCurrent);
}

// Works out the band afresh from m_bandStart and the press point at every step, so rounding errors
// do not add up over a long drag and Shift can be applied or lifted midway.
void CSliceTool::BandStep(POINT mouse) {
  m_bandCurrent = m_bandStart;
  // When the single anchor has the very rectangle of the start, the band stays at the start
  // wherever the mouse goes.
  if (m_anchors.size() == 1 && EqualRect(&m_anchors[0].slice->Data()->rect, &m_bandStart)) {
    BandDraw(&m_bandCurrent);
    ShowBandStatus();
    return;
  }
  const SliceMapping m = SliceMappingOf(m_view);
  const RECT &s = m_bandStart;
  const bool empty = s.right <= s.left || s.bottom <= s.top;
  const int h = m_bandHandle;
  const bool left = h == SLICEHANDLE_LEFT || h == SLICEHANDLE_TOPLEFT || h == SLICEHANDLE_BOTTOMLEFT;
  const bool right = h == SLICEHANDLE_RIGHT || h == SLICEHANDLE_TOPRIGHT || h == SLICEHANDLE_BOTTOMRIGHT;
  const bool top = h == SLICEHANDLE_TOP || h == SLICEHANDLE_TOPLEFT || h == SLICEHANDLE_TOPRIGHT;
  const bool bottom = h == SLICEHANDLE_BOTTOM || h == SLICEHANDLE_BOTTOMLEFT || h == SLICEHANDLE_BOTTOMRIGHT;
  const bool corner = (left || right) && (top || bottom);
  RECT img;
  if (empty) {
    // a new rectangle from the press point; the bottom-right corner follows the mouse
    LONG dx = mouse.x - m_pressWindow.x, dy = mouse.y - m_pressWindow.y;
    // Shift makes a square from the shorter distance and keeps both directions: dx = 30, dy = -12
    // becomes 12 and -12.
    if (m_shiftDown && h == SLICEHANDLE_BOTTOMRIGHT) {
      const LONG side = std::min(std::labs(dx), std::labs(dy));
      dx = dx < 0 ? -side : side, dy = dy < 0 ? -side : side;
    }
    const POINT a = StImageEdge(m, m_pressWindow), b = StImageEdge(m, POINT{m_pressWindow.x + dx, m_pressWindow.y + dy});
    // Taking the smaller and larger coordinates lets the drag go in any direction and still gives
    // ordered sides.
    img = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  } else {
    // window edges of the start and of the start shrunk by a pixel
    RECT shrunk = s;
    // A side one pixel long is not shrunk, since its two edges would cross. The shrunk rectangle
    // limits the drag below: with sides at 10 and 20 at scale 1 and no scroll, the left edge stops
    // at 19, leaving one pixel.
    if (s.right - s.left > 1) ++shrunk.left, --shrunk.right;
    if (s.bottom - s.top > 1) ++shrunk.top, --shrunk.bottom;
    // Image y runs upwards, so the image's bottom, its larger y, becomes the top of the window
    // rectangle, and the other way round.
    const RECT w0 = {m.WindowX(s.left), m.WindowY(s.bottom), m.WindowX(s.right), m.WindowY(s.top)};
    const RECT ws = {m.WindowX(shrunk.left), m.WindowY(shrunk.bottom), m.WindowX(shrunk.right), m.WindowY(shrunk.top)};
    POINT p = mouse;
    if (m_shiftDown && corner) {
      // held inside the shrunk rectangle, then onto the diagonal through the corner
      if (left) p.x = std::min(p.x, ws.right);
      if (right) p.x = std::max(p.x, ws.left);
      if (top) p.y = std::min(p.y, ws.bottom);
      if (bottom) p.y = std::max(p.y, ws.top);
      const POINT fixed = {left ? w0.right : w0.left, top ? w0.bottom : w0.top};
      const POINT moving = {left ? w0.left : w0.right, top ? w0.top : w0.bottom};
      const double dx = double(moving.x) - fixed.x, dy = double(moving.y) - fixed.y;
      const double len = dx * dx + dy * dy;
      // A rectangle far zoomed out can shrink to a single window point; the test then avoids
      // dividing by zero.
      if (len > 0) {
        // Projects the mouse onto the diagonal, t being 0 at the fixed corner and 1 at the moving
        // one, so the proportions hold. With fixed (0, 0), moving (40, 20) and mouse (60, 10), t =
        // 2600 / 2000 = 1.3 and the corner lands at (52, 26).
        const double t = ((double(p.x) - fixed.x) * dx + (double(p.y) - fixed.y) * dy) / len;
        p.x = LONG(std::lround(fixed.x + t * dx)), p.y = LONG(std::lround(fixed.y + t * dy));
      }
    }
    RECT nw = w0;
    if (h == SLICEHANDLE_MOVE) {
      const LONG dx = mouse.x - m_pressWindow.x, dy = mouse.y - m_pressWindow.y;
      nw = RECT{w0.left + dx, w0.top + dy, w0.right + dx, w0.bottom + dy};
    }
    if (left) nw.left = std::min(p.x, ws.right);
    if (right) nw.right = std::max(p.x, ws.left);
    if (top) nw.top = std::min(p.y, ws.bottom);
    if (bottom) nw.bottom = std::max(p.y, ws.top);
    // the window deltas back in image pixels
    auto back = [&](LONG delta) { return LONG(std::lround(double(delta) * m.p)); };
    img = RECT{s.left + back(nw.left - w0.left), s.top - back(nw.bottom - w0.bottom), s.right + back(nw.right - w0.right),
               s.bottom - back(nw.top - w0.top)};
    if (img.left > img.right) std::swap(img.left, img.right);
    if (img.top > img.bottom) std::swap(img.top, img.bottom);
    // The limits expect ordered sides, hence the swaps before this call.
    if (!m_anchors.empty()) ConstrainSliceRect(m_anchors, s, &img, h, m_shiftDown, m.width, m.height);
  }
  m_bandCurrent = img;
  BandDraw(&m_bandCurrent);
  ShowBandStatus();
}

// ---- the gestures ----------------------------------------------------------------------------------

void CSliceTool::RecordStep(UINT textId) {
  CLvex40Doc *d = m_view ? m_view->Doc() : nullptr;
  if (!d) return;
  d->CreateBackup(StText(textId));
  d->SetModifiedFlag(TRUE);
}

// After a change of the set's structure: sorted, named, the slice selected, all views redrawn.
void CSliceTool::AfterChange(CSlice *select) {
  CLayersManager *l = StLayers(m_view);
  if (!l) return;
  SortSlices(l->Slices());
  RenameSlices(m_view->Doc(), &l->Slices(), FALSE);
  SelectSliceHandle(m_view, select);
  InvalidateSliceViews(m_view, nullptr);
}

void CSliceTool::ShowSlicesOn() {
  // The command is sent only while the slices are hidden, so calling this after each gesture
  // cannot hide them.
  if (m_view && !m_view->m_showSlices) m_view->OnViewCommand(ID_VIEW_SHOWSLICES);
}

// Finds the slices on both sides of the grabbed edge and the span s0 to s1 they cover, then
// highlights it: for a horizontal edge at y = 50 with a span of 20 to 80, the line runs from (20,
// 50) to (80, 50). In erase mode the Shift state goes into the search, so the key handlers call
// this again.
void CSliceTool::CollectGrabbed() {
  LONG s0 = 0, s1 = 0;
  CollectEdgeSides(*m_slices, m_edge, m_mode == SLICEMODE_SELECT || m_shiftDown, m_sideA, m_sideB, &s0, &s1);
  SliceEdge span = m_edge;
  (span.horizontal ? span.x : span.y) = s0;
  span.length = s1 - s0;
  if (m_mode == SLICEMODE_SELECT) {
    EdgeDragLimits(m_edge, m_sideA, m_sideB, &m_limitSmaller, &m_limitLarger);
    (span.horizontal ? span.y : span.x) += m_edgeMoved;
  }
  m_lineA = POINT{span.x, span.y};
  m_lineB = POINT{span.horizontal ? span.x + span.length : span.x, span.horizontal ? span.y : span.y + span.length};
  LineDraw(&span);
}

// Leaves m_edgeDrag FALSE when no edge is near, and the release then changes nothing.
// m_edgeGrabbed holds the edge's original position across its direction: y for a horizontal edge,
// x for a vertical one.
void CSliceTool::GrabEdge(POINT window, POINT image, BOOL narrow) {
  if (!m_slices || !FindSliceEdge(*m_slices, SliceMappingOf(m_view), window, image, &m_edge)) return;
  if (narrow) NarrowSliceEdge(*m_slices, &m_edge, image);
  m_edgeDrag = TRUE;
  m_edgeGrabbed = m_edge.horizontal ? m_edge.y : m_edge.x;
  m_edgeMoved = 0;
  CollectGrabbed();
}

int CSliceTool::OnLButtonDown(HWND w, UINT flags, int x, int y) {
  if (!m_view || w != m_view->m_hWnd) return 0;
  // The set is read anew for each press, since it may have changed since the last gesture. The
  // capture taken next brings moves and the release even from outside the window.
  ReadSet();
  if (!m_slices) return 0;
  SetCapture(w);
  m_buttonDown = TRUE;
  m_cancelled = m_edgeDrag = FALSE;
  m_handle2 = 0;
  m_lineDrawn = m_dialogOpen = FALSE;
  m_edgeMoved = 0;
  m_splitHighlight = -1;
  // Shift may have gone down while another window had the keyboard, so the flag from the mouse
  // message is added to what OnKeyDown saw.
  if (flags & MK_SHIFT) m_shiftDown = TRUE;
  const POINT p = Snap(POINT{x, y});
  const POINT img = ToImage(p);
  m_pressWindow = m_lastMouse = p;
  m_pressPoint = StImageEdge(SliceMappingOf(m_view), p);
  m_clickedIndex = -1;
  // Searched from the end, so the last slice of the set wins where slices overlap. The right and
  // bottom limits are exclusive, so a point on a shared boundary belongs to one neighbour.
  for (size_t i = m_slices->size(); i-- > 0;) {
    const RECT &r = (*m_slices)[i]->Data()->rect;
    if (img.x >= r.left && img.x < r.right && img.y >= r.top && img.y < r.bottom) {
      m_clickedIndex = int(i);
      break;
    }
  }
  m_clickedSlice = m_clickedIndex >= 0 ? (*m_slices)[size_t(m_clickedIndex)] : nullptr;
  const SliceMapping map = SliceMappingOf(m_view);
  switch (m_mode) {
    case SLICEMODE_SELECT: {
      if (!m_selectedSlice) break;
      const int h = SliceHandleAt(MapSliceRect(m_view, m_selectedSlice->Data()->rect), p);
      SliceEdge e;
      m_edgeHover = h == SLICEHANDLE_NONE && FindSliceEdge(*m_slices, map, p, img, &e);
      if (m_edgeHover) {
        GrabEdge(p, img, FALSE);
        break;
      }
      // A press on no handle leaves this at zero; the release then treats the gesture as a click
      // and selects the slice found above.
      m_handle2 = h;
      if (m_handle2) {
        // The neighbours are gathered once at the press. The anchors limit the band in BandStep,
        // and the neighbours follow in ApplySliceRect at the release.
        CollectSliceNeighbours(*m_slices, m_selectedSlice, m_neighbours, m_anchors);
        BandStart(m_handle2, m_selectedSlice->Data()->rect, p);
        ShowBandStatus();
      }
      break;
    }
    case SLICEMODE_SPLIT: {
      if (m_clickedSlice) {
        m_splitHighlight = m_clickedIndex;
        BandDraw(&m_clickedSlice->Data()->rect);
      }
      // Without Shift the split waits for the release and uses the stored grid size. With Shift
      // the dialog asks for the size right away.
      if (!m_shiftDown || !m_clickedSlice) break;
      int rows = StProfileInt("rows", 2), columns = StProfileInt("columns", 2);
      // Keeps mouse moves from changing the highlight and the release from splitting a second
      // time. The capture is given up so that the dialog can receive the mouse.
      m_dialogOpen = TRUE;
      ReleaseCapture();
      const BOOL ok = AskGridSize(GetAncestor(w, GA_ROOT), &rows, &columns);
      BandErase();
      // Messages still run while the dialog is open, so the gesture may have ended meanwhile;
      // nothing is split then.
      if (!ok || !m_buttonDown) break;
      StWriteInt("rows", rows), StWriteInt("columns", columns);
      RecordStep(10368);
      CSlice *cell = nullptr;
      if (SplitSlice(m_clickedIndex, rows, columns, m_slices, &cell)) {
        AfterChange(cell);
        ShowSlicesOn();
      }
      break;
    }
    case SLICEMODE_CREATE:
      if (m_createMethod == SLICECARVE_RECT) {
        m_anchors.clear();
        // An empty start rectangle puts BandStep into its new-rectangle branch, and the cleared
        // anchors mean no neighbour limits it.
        BandStart(SLICEHANDLE_BOTTOMRIGHT, RECT{m_pressPoint.x, m_pressPoint.y, m_pressPoint.x, m_pressPoint.y}, p);
        ShowBandStatus();
      }
      break;
    default: {
      SliceEdge e;
      m_edgeHover = FindSliceEdge(*m_slices, map, p, img, &e);
      if (m_edgeHover) GrabEdge(p, img, TRUE);
      break;
    }
  }
  return 1;
}

int CSliceTool::OnMouseMove(HWND w, UINT flags, int x, int y) {
  (void)flags;
  if (!m_buttonDown || !m_view || w != m_view->m_hWnd) return 0;
  const POINT p = Snap(POINT{x, y});
  m_lastMouse = p;
  const SliceMapping map = SliceMappingOf(m_view);
  switch (m_mode) {
    case SLICEMODE_CREATE:
      if (m_cancelled) break;
      if (m_createMethod == SLICECARVE_RECT) {
        BandStep(p);
      } else {
        const POINT e = StImageEdge(map, p);
        // One end keeps the press point's coordinate along the line, and the position across it
        // follows the mouse. A horizontal cut pressed at (10, 50) with the mouse at (70, 42)
        // starts as (10, 42) to (70, 42) before CompleteCutLine adjusts it.
        POINT a = m_createMethod == SLICECARVE_HORIZONTAL ? POINT{m_pressPoint.x, e.y} : POINT{e.x, m_pressPoint.y};
        POINT b = e;
        if (CompleteCutLine(m_slices, map.width, map.height, &a, &b)) {
          m_lineA = a, m_lineB = b;
          m_lineDrawn = TRUE;
          SliceEdge seg = {a.y == b.y, a.x, a.y, a.y == b.y ? b.x - a.x : b.y - a.y};
          LineDraw(&seg);
        } else {
          // No valid line here means that releasing the button now cuts nothing.
          m_lineDrawn = FALSE;
          LineErase();
        }
      }
      break;
    case SLICEMODE_SELECT:
      if (m_cancelled) break;
      if (m_edgeDrag) {
        const POINT e = StImageEdge(map, p);
        // Measured from the edge's original position and not from the last move. The slices stay
        // as they are until the release; only the highlighted line moves.
        const LONG k = (m_edge.horizontal ? e.y : e.x) - m_edgeGrabbed;
        m_edgeMoved = ClampEdgeMove(k, m_limitSmaller, m_limitLarger);
        LONG s0 = m_edge.horizontal ? m_lineA.x : m_lineA.y;
        LONG s1 = m_edge.horizontal ? m_lineB.x : m_lineB.y;
        SliceEdge seg = m_edge;
        (seg.horizontal ? seg.x : seg.y) = s0;
        (seg.horizontal ? seg.y : seg.x) = m_edgeGrabbed + m_edgeMoved;
        seg.length = s1 - s0;
        LineDraw(&seg);
      } else if (m_handle2) {
        BandStep(p);
      }
      break;
    case SLICEMODE_SPLIT: {
      if (m_cancelled || m_dialogOpen || !m_slices) break;
      const POINT img = ToImage(p);
      int under = -1;
      for (size_t i = m_slices->size(); i-- > 0;) {
        const RECT &r = (*m_slices)[i]->Data()->rect;
        if (img.x >= r.left && img.x < r.right && img.y >= r.top && img.y < r.bottom) {
          under = int(i);
          break;
        }
      }
      // Redrawn only when the mouse enters another slice or leaves them, not on each move.
      if (under != m_splitHighlight) {
        m_splitHighlight = under;
        if (under >= 0)
          BandDraw(&(*m_slices)[size_t(under)]->Data()->rect);
        else
          BandErase();
      }
      break;
    }
    default:
      break;
  }
  return 1;
}

int CSliceTool::OnLButtonUp(HWND w, UINT flags, int x, int y) {
  (void)flags, (void)x, (void)y;
  if (!m_buttonDown) return 0;
  // Worked out before the gesture's flags are reset below, since it decides whether the status
  // text is removed at the end.
  const bool rubberBand = (m_mode == SLICEMODE_SELECT && !m_edgeDrag) ||
                          (m_mode == SLICEMODE_CREATE && m_createMethod == SLICECARVE_RECT);
  bool showSlices = false;
  CLayersManager *l = StLayers(m_view);
  // Nothing is applied after Escape, or when the view's set is no longer the one read at the
  // press; the feedback is just taken away.
  if (!m_cancelled && l && m_slices == &l->Slices()) {
    switch (m_mode) {
      case SLICEMODE_SELECT:
        if (m_edgeDrag) {
          LineErase();
          // An edge put back where it was adds no undo step and does not mark the document as
          // changed.
          if (m_edgeMoved) {
            // the edge's move is an edit like any other: one step, the document changed
            RecordStep(10365);
            MoveSliceEdge(m_edge.horizontal, m_edgeMoved, m_sideA, m_sideB);
            InvalidateSliceViews(m_view, nullptr);
          }
          const int sel = FindSelectedSlice(m_slices);
          FillSliceDlg(GetSliceDlg(), sel >= 0 ? (*m_slices)[size_t(sel)] : nullptr, l->Width(), l->Height());
        } else if (m_handle2 == SLICEHANDLE_NONE) {
          BandErase();
          SelectSlice(m_view, m_clickedIndex, TRUE);
        } else if (m_selectedSlice) {
          BandErase();
          RecordStep(m_handle2 == SLICEHANDLE_MOVE ? 10366 : 10365);
          if (ApplySliceRect(m_selectedSlice, m_neighbours, m_bandStart, m_bandCurrent)) {
            RenameSlices(m_view->Doc(), m_slices, FALSE);
            InvalidateSliceViews(m_view, nullptr);
          }
          FillSliceDlg(GetSliceDlg(), m_selectedSlice, l->Width(), l->Height());
        }
        showSlices = true;
        break;
      case SLICEMODE_SPLIT:
        if (m_clickedSlice && !m_dialogOpen) {
          BandErase();
          RecordStep(10368);
          CSlice *cell = nullptr;
          if (SplitSlice(m_clickedIndex, StProfileInt("rows", 2), StProfileInt("columns", 2), m_slices, &cell)) {
            AfterChange(cell);
            showSlices = true;
          }
        }
        break;
      case SLICEMODE_CREATE:
        if (m_createMethod == SLICECARVE_RECT) {
          BandErase();
          RecordStep(10364);
          RECT r = m_bandCurrent;
          // A click without a drag leaves the band empty, so no slice is made.
          if (r.right > r.left && r.bottom > r.top) {
            r.left = std::max<LONG>(r.left, 0), r.top = std::max<LONG>(r.top, 0);
            r.right = std::min<LONG>(r.right, l->Width()), r.bottom = std::min<LONG>(r.bottom, l->Height());
            // Tested again after clipping: in a picture 200 wide, 180 to 260 becomes 180 to 200,
            // but 220 to 260 becomes 220 to 200 and is dropped.
            if (r.right > r.left && r.bottom > r.top) {
              CSlice *s = new CSlice(r.left, r.top, r.right, r.bottom);
              s->Data()->selected = 1;
              PlaceUserSlice(s, *m_slices);
              AfterChange(s);
            }
          }
          showSlices = true;
        } else {
          LineErase();
          // Stays FALSE after a click without a move, so a cut needs a line that was actually
          // shown.
          if (m_lineDrawn) {
            RecordStep(10368);
            CSlice *sel = nullptr;
            if (CarveSlices(m_slices, m_lineA.x, m_lineA.y, m_lineB.x, m_lineB.y, &sel)) {
              AfterChange(sel);
              showSlices = true;
            }
          }
        }
        break;
      default:
        if (m_edgeDrag) {
          RecordStep(10367);
          const int sel = MergeAcrossEdge(*m_slices, m_edge.horizontal, m_sideA, m_sideB);
          // The index is turned into a pointer before AfterChange sorts the set, after which the
          // index could mean another slice.
          AfterChange(sel >= 0 ? (*m_slices)[size_t(sel)] : nullptr);
          LineErase();
        }
        break;
    }
  } else {
    BandErase();
    LineErase();
  }
  if (m_view && GetCapture() == m_view->m_hWnd) ReleaseCapture();
  (void)w;
  m_buttonDown = m_edgeDrag = FALSE;
  m_handle2 = 0;
  // The pointers are dropped before the slices are switched on, so that command runs with the
  // gesture fully ended.
  ClearRead();
  if (rubberBand) RemoveStatus();
  if (showSlices) ShowSlicesOn();
  return 1;
}

void CSliceTool::OnKeyDown(UINT vk) {
  if (vk == VK_SHIFT) {
    // Holding the key repeats the message; the repeats are ignored.
    if (m_shiftDown) return;
    m_shiftDown = TRUE;
  } else if (vk == VK_ESCAPE) {
    if (!m_buttonDown || m_cancelled) return;
    // Escape only marks the gesture. The button still counts as down until its release, which then
    // skips the changes and resets the state.
    m_cancelled = TRUE;
    BandErase();
    LineErase();
    RemoveStatus();
    if (m_mode == SLICEMODE_ERASE) {
      m_edgeDrag = FALSE;
      SetCursorId(282);
    }
    m_clickedIndex = -1, m_clickedSlice = nullptr;
    return;
  } else {
    return;
  }
  // A change of Shift takes effect at once, using the last mouse point, without waiting for a
  // move. A slice being moved as a whole is not recomputed here.
  if (!m_buttonDown || m_cancelled) return;
  if (m_mode == SLICEMODE_ERASE && m_edgeDrag) {
    CollectGrabbed();
  } else if ((m_mode == SLICEMODE_CREATE && m_createMethod == SLICECARVE_RECT) ||
             (m_mode == SLICEMODE_SELECT && !m_edgeDrag && m_handle2 > SLICEHANDLE_MOVE)) {
    BandStep(m_lastMouse);
  }
}

void CSliceTool::OnKeyUp(UINT vk) {
  // The mirror of OnKeyDown: the same recomputation runs with Shift off, so the band leaves the
  // square or diagonal at once.
  if (vk != VK_SHIFT || !m_shiftDown) return;
  m_shiftDown = FALSE;
  if (!m_buttonDown || m_cancelled) return;
  if (m_mode == SLICEMODE_ERASE && m_edgeDrag) {
    CollectGrabbed();
  } else if ((m_mode == SLICEMODE_CREATE && m_createMethod == SLICECARVE_RECT) ||
             (m_mode == SLICEMODE_SELECT && !m_edgeDrag && m_handle2 > SLICEHANDLE_MOVE)) {
    BandStep(m_lastMouse);
  }
}

// ---- clearing and the program's joints ------------------------------------------------------------

void ClearDocumentSlices(CLvex40Doc *doc) {
  CLayersManager *l = doc ? doc->Layers() : nullptr;
  if (!l) return;
  // The backup comes before the deletion, so undo can bring the old slices back.
  doc->CreateBackup(StText(10371));
  doc->SetModifiedFlag(TRUE);
  std::vector<CSlice *> &set = l->Slices();
  for (CSlice *s : set) delete s;
  set.clear();
  // The set is left with one slice made from the picture's size, not empty.
  set.push_back(new CSlice(l->Width(), l->Height()));
  l->SetCurrentSlice(-1);
  SortSlices(set);
  RenameSlices(doc, &set, FALSE);
  // The tool may still point at a slice deleted above, so its selection is cleared; the dialog is
  // emptied for the same reason.
  if (CSliceTool *t = GetSliceTool()) t->TakeSelectedSlice(nullptr);
  FillSliceDlg(GetSliceDlg(), nullptr, l->Width(), l->Height());
  for (CDocImageView *v : std::vector<CDocImageView *>{doc->ActiveImageView()})
    if (auto *iv = dynamic_cast<CLvex40View *>(v)) InvalidateSliceViews(iv, nullptr);
}

void InstallSliceEditing() { SetSliceOverlayProc(DrawSliceOverlay); }
