// The select-colour dialog's colour slider and two-colour sample.
#include "colorslider.h"

#include "internal.h"
#include "planemath.h"

using namespace dlgkit;
using ZkWA2000::WA;

// On success the caller owns both results and must delete the draw context before releasing the
// picture. On failure both outputs stay as they were, which lets callers use a null picture as the
// sign to try again.
bool dlgkit::MakeColorPicture(int w, int h, WA *&image, ZK_DRAWCONTEXT *&dc) {
  if (w <= 0 || h <= 0) return false;
  WA *picture = new WA(16, w, h, nullptr, true);
  if (!picture) return false;
  // A size other than the one requested is how a failed construction shows.
  if (picture->GetW() != w || picture->GetH() != h) {
    picture->Release();
    return false;
  }
  ZK_DRAWCONTEXT *d = WACreateDrawContext(picture, nullptr);
  if (!d) {
    picture->Release();
    return false;
  }
  // The context starts with the application's current gamma and profiles; later changes reach it
  // through the controls' own refresh methods.
  const DisplaySettings s = AppDisplaySettings();
  d->SetMonitorGamma(s.gamma);
  d->SetColorProfiles(s.profile1, s.profile2, s.param1, s.param2);
  d->WAPaletteChanged();
  image = picture;
  dc = d;
  return true;
}

namespace {

// Fills w pixels in blue, green, red order, keeping the low 8 bits of each channel.
void PutRow(BYTE *row, int w, int r, int g, int b) {
  for (int x = 0; x < w; ++x) row[3 * x] = BYTE(b), row[3 * x + 1] = BYTE(g), row[3 * x + 2] = BYTE(r);
}

}  // namespace

// ---- the slider ----

CColorSlider::~CColorSlider() {
  delete m_dc;
  // Released after the draw context that was created on it.
  if (m_image) m_image->Release();
}

void CColorSlider::Range(int &lo, int &hi) const {
  lo = int(::SendMessageA(m_hWnd, TBM_GETRANGEMIN, 0, 0));
  hi = int(::SendMessageA(m_hWnd, TBM_GETRANGEMAX, 0, 0));
}

// The bar ends 6 pixels from the top and bottom, the same margin MakeImage uses. The arrows reach
// 6 pixels either side of their position, so they still fit at both ends.
void CColorSlider::Bar(int &t, int &b) const {
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  t = r.top + 6, b = r.bottom - 6;
}

int CColorSlider::GetPos() const { return int(::SendMessageA(m_hWnd, TBM_GETPOS, 0, 0)); }

// Turns a mouse height into a position, using the same range and bar ends from which SliderY
// places the arrows.
int CColorSlider::PosAt(int y) const {
  int lo, hi, t, b;
  Range(lo, hi);
  Bar(t, b);
  return SliderPosAt(y, lo, hi, t, b);
}

// The image fills the client area less a 6-pixel margin; row 0 is shown at the bottom so
// the bar's values run like the positions.
bool CColorSlider::MakeImage() {
  if (m_image) return true;
  RECT r;
  ::GetClientRect(m_hWnd, &r);
  // A client area of 30 x 112 gives an image of 18 x 100. At 12 pixels or less either way no image
  // is made.
  const int w = r.right - 12, h = r.bottom - 12;
  if (!MakeColorPicture(w, h, m_image, m_dc)) return false;
  m_rows.resize(size_t(h));
  // The channel value of each row, worked out once: with h = 100, row 0 has 0, row 50 has 128 and
  // row 99 has 253.
  for (int i = 0; i < h; ++i) m_rows[size_t(i)] = i * 256 / h;
  m_dc->SetXF(ZKXFORM(XFFACT(6, 6 + w, 0, w), XFFACT(6, 6 + h, h, 0)), 0);
  return true;
}

// The draw context is told first that the pixels changed, then the window is repainted at once.
void CColorSlider::Redraw(BOOL redraw) {
  if (!redraw || !m_dc) return;
  m_dc->InvalidateImageBits(nullptr);
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::UpdateWindow(m_hWnd);
}

// Each row gets one colour: its m_rows value is the varying channel, and a and b are the two fixed
// ones. Their meaning changes with the kind, so callers must pass them in the order used in the
// switch.
void CColorSlider::SetGradient(int kind, int a, int b, BOOL redraw) {
  m_kind = kind;
  if (!MakeImage()) return;
  const int w = m_image->GetW(), h = m_image->GetH();
  {
    WAPIX pix(m_image, 1);
    for (int r = 0; r < h; ++r) {
      BYTE *row = pix.GetAccessToRow(r);
      if (!row) continue;
      const int v = m_rows[size_t(r)];
      int red = 0, green = 0, blue = 0;
      switch (kind) {
        case 0: red = v, green = a, blue = b; break;
        case 1: red = a, green = v, blue = b; break;
        case 2: red = a, green = b, blue = v; break;
        // The row value is rescaled to degrees 0..359: 128 gives 180. Here b is the saturation and
        // a the value, the reverse of what the order suggests.
        case 3: DialogHsvToRgb(v * 359 / 255, b, a, red, green, blue); break;
        case 4: DialogHsvToRgb(a, b, v, red, green, blue); break;
        // The row value becomes a percentage, 128 giving 50; a is the hue and b the value.
        case 5: DialogHsvToRgb(a, v * 100 / 255, b, red, green, blue); break;
        default: break;
      }
      PutRow(row, w, red, green, blue);
    }
  }
  Redraw(redraw);
}

void CColorSlider::SetColors(WORD count, const BYTE *colors, BOOL redraw) {
  // A null array counts as no colours. The range then becomes 0..0; otherwise it is 0..n - 1, one
  // position per colour, and it is set even when no image can be made.
  const int n = colors ? count : 0;
  ::SendMessageA(m_hWnd, TBM_SETRANGE, FALSE, MAKELONG(0, (n > 0 ? n : 1) - 1));
  if (!MakeImage()) return;
  const int w = m_image->GetW(), h = m_image->GetH();
  {
    WAPIX pix(m_image, 1);
    for (int r = 0; r < h; ++r) {
      BYTE *row = pix.GetAccessToRow(r);
      if (!row) continue;
      if (n == 0) {  // no colours: the bar stays black
        PutRow(row, w, 0, 0, 0);
        continue;
      }
      // Divides the bar into n bands from the bottom up: with n = 3 and h = 100, rows 0..33 show
      // colour 0 and row 34 starts colour 1. Entries are 4 bytes long, red first, and the fourth
      // byte is not used.
      const BYTE *c = colors + 4 * size_t(r * n / h);
      PutRow(row, w, c[0], c[1], c[2]);
    }
  }
  Redraw(redraw);
}

// Marks just the two strips beside the bar where the arrows for this position lie. They reach y +
// 7 because a rectangle's bottom edge is exclusive and the arrow ends at y + 6.
void CColorSlider::ArrowAreas(int pos, BOOL erase) {
  RECT c;
  ::GetClientRect(m_hWnd, &c);
  int lo, hi, t, b;
  Range(lo, hi);
  Bar(t, b);
  const int y = SliderY(pos, lo, hi, t, b);
  RECT left = {0, y - 7, 7, y + 7}, right = {c.right - 8, y - 7, c.right, y + 7};
  ::InvalidateRect(m_hWnd, &left, erase);
  ::InvalidateRect(m_hWnd, &right, erase);
}

// The old arrows are marked before the move and the new ones after it. The position is read back
// the second time, since the trackbar limits it to its range. Erasing is needed because the image
// does not cover the strips.
void CColorSlider::SetPos(int pos) {
  ArrowAreas(GetPos(), TRUE);
  ::SendMessageA(m_hWnd, TBM_SETPOS, TRUE, pos);
  ArrowAreas(GetPos(), TRUE);
  ::UpdateWindow(m_hWnd);
}

void CColorSlider::RefreshColorManagement() {
  // Without a draw context there is nothing to refresh; a later one is created with the settings
  // of that moment.
  if (!m_dc) return;
  const DisplaySettings s = AppDisplaySettings();
  m_dc->SetColorProfiles(s.profile1, s.profile2, s.param1, s.param2);
  m_dc->WAPaletteChanged();
  m_dc->InvalidateImageBits(nullptr);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CColorSlider::SetGamma(const ZK_MG *gamma) {
  if (m_dc && gamma) m_dc->SetMonitorGamma(*gamma);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// Reports to the parent in the form of a trackbar message, with the position in the high word. The
// position is read from the control, so SetPos must come first.
void CColorSlider::Scroll(int code) {
  ::SendMessageA(::GetParent(m_hWnd), WM_VSCROLL, MAKEWPARAM(code, GetPos()), reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CColorSlider::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
  switch (message) {
    case WM_PAINT: {
      RECT c;
      ::GetClientRect(m_hWnd, &c);
      // The image is drawn only where the bar and the update region overlap. The region has to be
      // read before BeginPaint clears it.
      HRGN clip = ::CreateRectRgn(6, 6, c.right - 6, c.bottom - 6);
      HRGN upd = ::CreateRectRgn(0, 0, 0, 0);
      ::GetUpdateRgn(m_hWnd, upd, FALSE);
      ::CombineRgn(clip, clip, upd, RGN_AND);
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      if (m_image && m_dc) m_dc->Draw(dc, clip, m_hWnd, 1, 0, nullptr);
      if (m_arrows) {
        int lo, hi, t, b;
        Range(lo, hi);
        Bar(t, b);
        const int py = SliderY(GetPos(), lo, hi, t, b), w = c.right;
        // Three corners and the first again, since Polyline does not close the outline itself. The
        // tips point inwards at the bar.
        const POINT left[] = {{0, py - 6}, {0, py + 6}, {6, py}, {0, py - 6}};
        const POINT right[] = {{w - 1, py - 6}, {w - 1, py + 6}, {w - 7, py}, {w - 1, py - 6}};
        ::Polyline(dc, left, 4);
        ::Polyline(dc, right, 4);
      }
      ::EndPaint(m_hWnd, &ps);
      ::DeleteObject(upd);
      ::DeleteObject(clip);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      RECT c;
      ::GetClientRect(m_hWnd, &c);
      int lo, hi, t, b;
      Range(lo, hi);
      Bar(t, b);
      const int py = SliderY(GetPos(), lo, hi, t, b);
      // A press on an arrow starts a drag without moving anything. A press elsewhere jumps there
      // and reports a final position at once, with no drag.
      const bool onArrow = y >= py - 6 && y <= py + 5 && ((x >= 0 && x <= 5) || (x >= c.right - 7 && x <= c.right - 1));
      if (onArrow) {
        m_dragging = 1;
        ::SetCapture(m_hWnd);
      } else {
        SetPos(PosAt(y));
        Scroll(TB_THUMBPOSITION);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_dragging) {
        SetPos(PosAt(y));
        // Moves report TB_THUMBTRACK and the release TB_THUMBPOSITION, so the parent can tell a
        // passing position from the final one.
        Scroll(TB_THUMBTRACK);
      }
      return 0;
    case WM_LBUTTONUP:
      if (m_dragging) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED. If the capture is lost in
        // another way, that message ends the drag and no final position is sent.
        m_dragging = 0;
        ::ReleaseCapture();
        SetPos(PosAt(y));
        Scroll(TB_THUMBPOSITION);
      }
      return 0;
    case WM_CAPTURECHANGED:
      m_dragging = 0;
      break;
    case WM_LBUTTONDBLCLK:
    // Keys are swallowed, so the trackbar cannot move without the arrows being redrawn and the
    // parent told.
    case WM_KEYDOWN:
      return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// ---- the sample ----

CColorSample::~CColorSample() {
  delete m_dc;
  if (m_image) m_image->Release();
}

// The first call makes the picture at the control's size at that moment; if that fails, the next
// call tries again. Later calls refill the same picture.
void CColorSample::SetColors(int r1, int g1, int b1, int r2, int g2, int b2, BOOL redraw) {
  if (!m_image) {
    RECT r;
    ::GetClientRect(m_hWnd, &r);
    if (!MakeColorPicture(r.right, r.bottom, m_image, m_dc)) return;
    const int w = m_image->GetW(), h = m_image->GetH();
    m_dc->SetXF(ZKXFORM(XFFACT(0, w, 0, w), XFFACT(0, h, h, 0)), 0);
  }
  const int w = m_image->GetW(), h = m_image->GetH();
  {
    WAPIX pix(m_image, 1);
    for (int y = 0; y < h; ++y) {
      BYTE *row = pix.GetAccessToRow(y);
      if (!row) continue;
      PutRow(row, w / 2, r1, g1, b1);
      // The right half takes the odd pixel: a width of 41 is split into 20 and 21.
      PutRow(row + 3 * size_t(w / 2), w - w / 2, r2, g2, b2);
    }
  }
  // Without redraw the new colours are in the picture, but neither the draw context nor the window
  // is told.
  if (redraw) {
    m_dc->InvalidateImageBits(nullptr);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::UpdateWindow(m_hWnd);
  }
}

void CColorSample::SetGamma(const ZK_MG *gamma) {
  if (m_dc && gamma) m_dc->SetMonitorGamma(*gamma);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CColorSample::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    // Read before BeginPaint, which empties the update region; Draw needs it afterwards.
    HRGN upd = ::CreateRectRgn(0, 0, 0, 0);
    ::GetUpdateRgn(m_hWnd, upd, FALSE);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_image && m_dc) m_dc->Draw(dc, upd, m_hWnd, 1, 0, nullptr);
    ::EndPaint(m_hWnd, &ps);
    ::DeleteObject(upd);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}
