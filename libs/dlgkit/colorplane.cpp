// The colour plane of the select-colour dialog: a 24-bit picture of the control's size put
// on the screen through a draw context with the library's gamma and colour management.
#include "colorplane.h"

#include "internal.h"

using namespace dlgkit;

// The draw context was created on the picture, so it goes first.
CColorPlane::~CColorPlane() {
  delete m_dc;
  if (m_picture) m_picture->Release();
}

// Gives 0 by 0 without a window. A client rectangle starts at 0, so right and bottom are the size.
void CColorPlane::ClientSize(int &w, int &h) const {
  RECT r = {0, 0, 0, 0};
  if (m_hWnd) ::GetClientRect(m_hWnd, &r);
  w = r.right, h = r.bottom;
}

// The picture, its tables and draw context are made once, with the client size of the
// first fill.
bool CColorPlane::MakePicture() {
  // A failed attempt leaves both pointers null, so the next fill tries again.
  if (m_picture) return true;
  int w, h;
  ClientSize(w, h);
  if (!MakeColorPicture(w, h, m_picture, m_dc)) return false;
  m_tables.Make(w, h);
  // The vertical axis is reversed: picture row 0 appears at the bottom of the control.
  m_dc->SetXF(ZKXFORM(XFFACT(0, w, 0, w), XFFACT(0, h, h, 0)), 0);
  return true;
}

// The draw context must hear of the changed pixels before the window repaints. With redraw FALSE
// neither happens, and the new pixels wait for a later refresh.
void CColorPlane::Redraw(BOOL redraw) {
  if (!redraw || !m_picture) return;
  RECT all = {0, 0, m_picture->GetW(), m_picture->GetH()};
  m_dc->InvalidateImageBits(&all);
  if (m_hWnd) {
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::UpdateWindow(m_hWnd);
  }
}

void CColorPlane::SetValues(int red, int green, int blue, int hue, int value, int saturation) {
  m_v.red = red, m_v.green = green, m_v.blue = blue;
  m_v.hue = hue, m_v.value = value, m_v.saturation = saturation;
  m_palette = 0;
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// The mode is stored even if no picture can be made, so the marker and picks follow it regardless.
// A mode outside 0..5 becomes 0.
void CColorPlane::ShowPlane(int mode, int fixed, BOOL redraw) {
  m_palette = 0;
  m_mode = mode < 0 || mode > 5 ? 0 : mode;
  if (!MakePicture()) return;
  {
    WAPIX pix(m_picture, 1);
    for (int r = 0; r < m_picture->GetH(); ++r)
      if (BYTE *row = pix.GetAccessToRow(r)) FillPlaneRow(m_tables, m_mode, fixed, r, row);
  }
  Redraw(redraw);
}

// The entries are read during this call and not kept; the count is, since painting and clicks
// rebuild the same grid from it.
void CColorPlane::ShowPalette(int count, const PALETTEENTRY *entries, BOOL redraw) {
  m_palette = 1;
  m_count = WORD(count < 1 ? 1 : count > 256 ? 256 : count);
  if (!MakePicture()) return;
  const int w = m_picture->GetW(), h = m_picture->GetH();
  const PaletteGrid grid(m_count);
  {
    WAPIX pix(m_picture, 1);
    for (int r = 0; r < h; ++r) {
      BYTE *row = pix.GetAccessToRow(r);
      if (!row) continue;
      // Grid cells count from the top while picture rows start at the bottom: with h = 100, row 0
      // is y = 99.
      const int y = h - 1 - r;
      for (int x = 0; x < w; ++x) {
        const int i = grid.EntryAt(x, y, w, h);
        BYTE *p = row + 3 * size_t(x);
        // Places without an entry, or the whole field when entries is null, become mid grey.
        if (i < 0 || !entries) {
          p[0] = p[1] = p[2] = 128;
        } else {
          p[0] = entries[i].peBlue, p[1] = entries[i].peGreen, p[2] = entries[i].peRed;
        }
      }
    }
  }
  Redraw(redraw);
}

void CColorPlane::SelectEntry(int index) {
  m_palette = 1;
  SetSelectedEntry(index);
}

void CColorPlane::SetSelectedEntry(int index) {
  m_selected = index < 0 ? 0 : index;  // no palette has an entry -1
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Nothing is needed before the draw context exists, because MakeColorPicture reads the current
// settings when it creates one.
void CColorPlane::ApplyColorManagement() {
  if (!m_dc) return;
  DisplaySettings s = AppDisplaySettings();
  m_dc->SetColorProfiles(s.profile1, s.profile2, s.param1, s.param2);
  m_dc->WAPaletteChanged();
  m_dc->InvalidateImageBits(nullptr);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CColorPlane::ApplyGamma(const ZK_MG *gamma) {
  if (!m_dc || !gamma) return;
  m_dc->SetMonitorGamma(*gamma);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The update region is fetched before BeginPaint, which empties it. The picture goes down first
// and the cell frame or plane marker on top, so moving the marker needs no change to the picture.
void CColorPlane::Paint() {
  HRGN upd = ::CreateRectRgn(0, 0, 0, 0);
  ::GetUpdateRgn(m_hWnd, upd, FALSE);
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (m_picture && m_dc) m_dc->Draw(dc, upd, m_hWnd, 1, 0, nullptr);
  int w, h;
  ClientSize(w, h);
  if (m_palette) {
    const PaletteGrid grid(m_count);
    // SetSelectedEntry sets no upper limit, so a selection beyond the grid simply gets no frame.
    // The frame is black with white inside it, to show on dark and light cells.
    if (m_selected < grid.n) {
      int x0, y0, x1, y1;
      grid.Cell(m_selected, w, h, x0, y0, x1, y1);
      HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
      HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
      ::Rectangle(dc, x0, y0, x1, y1);
      ::SelectObject(dc, ::GetStockObject(WHITE_PEN));
      ::Rectangle(dc, x0 + 1, y0 + 1, x1 - 1, y1 - 1);
      ::SelectObject(dc, oldPen);
      ::SelectObject(dc, oldBrush);
    }
  } else {
    int x, y;
    PlaneMarker(m_mode, m_v, w, h, x, y);
    // A marker near the edge reaches up to 6 pixels beyond it; the clip region keeps it within the
    // control. R2_NOT inverts what lies beneath.
    HRGN clip = ::CreateRectRgn(0, 0, w, h);
    ::SelectClipRgn(dc, clip);
    const int oldRop = ::SetROP2(dc, R2_NOT);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    ::Ellipse(dc, x - 6, y - 6, x + 6, y + 6);
    ::SelectObject(dc, oldBrush);
    ::SetROP2(dc, oldRop);
    ::SelectClipRgn(dc, nullptr);
    ::DeleteObject(clip);
  }
  ::DeleteObject(upd);
  ::EndPaint(m_hWnd, &ps);
}

void CColorPlane::Notify() {
  ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(m_hWnd), 0),
                 reinterpret_cast<LPARAM>(m_hWnd));
}

// The new values are stored and painted before the parent is told, so its handler can read them
// through Values(). Below 2 pixels either way nothing is picked or sent.
void CColorPlane::Pick(int x, int y) {
  int w, h;
  ClientSize(w, h);
  if (w < 2 || h < 2) return;
  PlanePick(m_mode, x, y, w, h, m_v);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::UpdateWindow(m_hWnd);
  Notify();
}

LRESULT CColorPlane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The coordinates are signed: with the mouse captured they can be negative, left of or above the
  // control.
  const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      // The picture covers the client area, so erasing first would only flicker.
      if (m_picture) return 1;
      break;
    case WM_LBUTTONDOWN: {
      int w, h;
      ClientSize(w, h);
      if (m_palette) {
        if (w <= 0 || h <= 0) return 0;
        const PaletteGrid grid(m_count);
        // With a = c = 4 on 100 x 100 pixels, a click at (60, 30) gives 1 * 4 + 2 = entry 6.
        // Clicks on cells past the last entry are ignored, and a palette click starts no drag.
        const int i = (y * grid.c / h) * grid.a + x * grid.a / w;
        if (x >= 0 && y >= 0 && i < grid.n) {
          m_selected = i;
          ::InvalidateRect(m_hWnd, nullptr, FALSE);
          ::UpdateWindow(m_hWnd);
          Notify();
        }
        return 0;
      }
      ::SetCapture(m_hWnd);
      m_capture = 1;
      int mx, my;
      // The press point is the marker's place before the click, not the mouse position, so it must
      // be taken before Pick changes m_v.
      PlaneMarker(m_mode, m_v, w, h, mx, my);
      m_press = {mx, my};
      m_last = {x, y};
      Pick(x, y);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_capture) {
        int w, h;
        ClientSize(w, h);
        int px, py;
        DragPoint(x, y, w, h, m_press.x, m_press.y, px, py);
        // An unchanged point is dropped, which spares the parent repeated notices.
        if (px == m_last.x && py == m_last.y) return 0;
        m_last = {px, py};
        Pick(px, py);
      }
      return 0;
    case WM_LBUTTONUP:
      if (m_capture) {
        // Cleared first, as ReleaseCapture itself sends WM_CAPTURECHANGED. The last move has
        // already made the pick.
        m_capture = 0;
        ::ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      m_capture = 0;
      break;
    // The second press of a double click neither picks nor starts a drag.
    case WM_LBUTTONDBLCLK:
      return 0;
    case WM_SETCURSOR: {
      // Loaded once, on first use. If that fails the base class sets the cursor.
      static HCURSOR pipette = ::LoadCursorA(g_resModule, MAKEINTRESOURCEA(1014));
      if (pipette) {
        ::SetCursor(pipette);
        return TRUE;
      }
      break;
    }
  }
  return CButton::WindowProc(message, wParam, lParam);
}
