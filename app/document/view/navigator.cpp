// The Navigator palette: the active view's image as a thumbnail with the part the view shows
// marked in red; dragging the mark scrolls the view, the slider and the zoom edit zoom it.
#include "navigator.h"

#include <uiframework.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace lvnav {

RECT ImageRect(SIZE zoomed, const RECT &frame) {
  const long long w = zoomed.cx, h = zoomed.cy;
  const long long fw = (frame.right - frame.left) - 2, fh = (frame.bottom - frame.top) - 2;
  if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0) return RECT{0, 0, 0, 0};
  long long iw, ih;
  if (h * fw < w * fh)
    iw = fw, ih = (h * fw + w / 2) / w;
  else
    ih = fh, iw = (w * fh + h / 2) / h;
  const LONG left = frame.left + LONG(((frame.right - frame.left) - iw) / 2);
  const LONG top = frame.top + LONG(((frame.bottom - frame.top) - ih) / 2);
  return RECT{left, top, left + LONG(iw), top + LONG(ih)};
}

RECT ViewRect(const RECT &image, SIZE zoomed, POINT negOrigin, SIZE client) {
  RECT r = image;
  const long long W = image.right - image.left, H = image.bottom - image.top;
  const long long zw = std::max<LONG>(1, zoomed.cx), zh = std::max<LONG>(1, zoomed.cy);
  if (client.cx < zoomed.cx) {
    r.left = LONG(image.left - (W * negOrigin.x + zw / 2) / zw);
    r.right = LONG(image.left + ((client.cx - negOrigin.x) * W + zw / 2) / zw);
  }
  if (client.cy < zoomed.cy) {
    r.top = LONG(image.top - (H * negOrigin.y + zh / 2) / zh);
    r.bottom = LONG(image.top + ((client.cy - negOrigin.y) * H + zh / 2) / zh);
  }
  return r;
}

POINT Placement(int x, int y, bool haveX, bool haveY, SIZE size, SIZE screen, const RECT &mainFrame) {
  if (!haveX || !haveY) return POINT{mainFrame.right - 3 - size.cx, mainFrame.top + 82};
  if (x >= screen.cx - size.cx) x = screen.cx - size.cx;
  if (x < 0) x = 0;
  if (y >= screen.cy - size.cy) y = screen.cy - size.cy;
  if (y < 0) y = 0;
  return POINT{x, y};
}

UINT KeyCommand(UINT vk, bool shift, bool ctrl, bool alt) {
  static const struct {
    UINT vk;
    bool shift, ctrl;
    UINT command;
  } keys[] = {{'C', true, false, 32837},  {'D', false, true, 32865},      {VK_ADD, false, false, 32801},
              {VK_F5, false, false, 33095}, {VK_SUBTRACT, false, false, 33126}, {'X', true, false, 32838},
              {'Y', false, true, 57644},   {'Z', false, true, 57643}};
  if (alt) return 0;
  for (const auto &k : keys)
    if (k.vk == vk && k.shift == shift && k.ctrl == ctrl) return k.command;
  return 0;
}

}  // namespace lvnav

namespace {
// The palette's cursors are the view's resources; the system's shapes stand in without them.
HCURSOR NavCursor(UINT id) {
  if (HCURSOR c = ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id))) return c;
  return ::LoadCursorA(nullptr, id == 347 ? IDC_ARROW : IDC_SIZEALL);
}
}  // namespace

int CNavigatorProfile::Int(const char *key, int def) {
  auto it = values.find(key);
  return it == values.end() ? def : it->second;
}
void CNavigatorProfile::SetInt(const char *key, int value) { values[key] = value; }

namespace {
LRESULT CALLBACK NavigatorClassProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(w, m, wp, lp); }
const char kNavigatorClass[] = "LvNavigator";
}  // namespace

namespace {
std::vector<CNavigatorWnd *> g_navigators;  // every palette alive (user-interface thread)
}  // namespace

CNavigatorWnd::CNavigatorWnd(CNavigatorProfile *profile) : m_profile(profile) { g_navigators.push_back(this); }

CNavigatorWnd::~CNavigatorWnd() {
  g_navigators.erase(std::remove(g_navigators.begin(), g_navigators.end(), this), g_navigators.end());
  if (m_hWnd) DestroyWindow();
  delete m_zoomEdit;
  DropThumbnail();
}

void CNavigatorWnd::DropThumbnail() {
  if (m_thumbnail) ::DeleteObject(m_thumbnail);
  m_thumbnail = nullptr;
}

void CNavigatorWnd::MakeThumbnail() {
  DropThumbnail();
  CLvex40Doc *doc = m_view ? m_view->Doc() : nullptr;
  if (!doc || !m_hWnd || IsRectEmpty(&m_image)) return;
  HDC dc = ::GetDC(m_hWnd);
  m_thumbnail = ::CreateCompatibleBitmap(dc, m_image.right - m_image.left, m_image.bottom - m_image.top);
  ::ReleaseDC(m_hWnd, dc);
  if (m_thumbnail && !doc->DrawCompositeToBitmap(m_thumbnail)) DropThumbnail();
}

void CNavigatorWnd::KeepMinimumSize(UINT edge, RECT *r) const {
  if (!r) return;
  const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
  const bool bottom = edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT;
  const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
  const bool right = edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT;
  if (top && r->bottom - r->top < m_minSize.cy) r->top = r->bottom - m_minSize.cy;
  if (bottom && r->bottom - r->top < m_minSize.cy) r->bottom = r->top + m_minSize.cy;
  if (left && r->right - r->left < m_minSize.cx) r->left = r->right - m_minSize.cx;
  if (right && r->right - r->left < m_minSize.cx) r->right = r->left + m_minSize.cx;
}

HCURSOR CNavigatorWnd::CursorAt(POINT p) const {
  if (m_dragging) return NavCursor(351);
  if (!m_view) return nullptr;
  if (!::IsRectEmpty(&m_viewRect) && ::PtInRect(&m_viewRect, p)) return NavCursor(349);
  if (!::IsRectEmpty(&m_image) && ::PtInRect(&m_image, p)) return NavCursor(347);
  return nullptr;
}

BOOL CNavigatorWnd::CreatePalette(HWND owner) {
  if (!m_mainFrame) m_mainFrame = owner;
  WNDCLASSA existing;
  if (!::GetClassInfoA(::GetModuleHandleA(nullptr), kNavigatorClass, &existing)) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = NavigatorClassProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kNavigatorClass;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    if (!::RegisterClassA(&wc)) return FALSE;
  }
  if (!CreateEx(WS_EX_TOOLWINDOW, kNavigatorClass, "Navigator",
                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, 0, 0, m_minSize.cx, m_minSize.cy,
                owner, nullptr))
    return FALSE;
  // the two controls take the focus by Tab in this order, as a dialog's do; none has had it yet
  m_focus = nullptr;
  m_edit = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 2, 0, 60,
                             20, m_hWnd, HMENU(1080), nullptr, nullptr);
  // the program's edit: Enter reaches the palette as "MY_EN_RETURN"
  if (!m_zoomEdit) m_zoomEdit = new CMyEdit;
  if (m_edit) m_zoomEdit->SubclassWindow(m_edit);
  m_slider = ::CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 66, 0, 120, 20, m_hWnd,
                               HMENU(1133), nullptr, nullptr);
  ::SendMessageA(m_slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  ::SendMessageA(m_slider, TBM_SETPOS, TRUE, GetZoomSliderPos(m_zoom, 320000, 2500));
  ::SetWindowTextA(m_edit, FormatZoomPercent(m_zoom).c_str());
  // position and size from the settings, kept on the screen (no larger than it) and not below
  // the least size
  const SIZE screen = {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  SIZE size = {std::max<LONG>(m_minSize.cx, std::min<LONG>(screen.cx, m_profile->Int("DX", m_minSize.cx))),
               std::max<LONG>(m_minSize.cy, std::min<LONG>(screen.cy, m_profile->Int("DY", m_minSize.cy)))};
  const int x = m_profile->Int("X", INT_MIN), y = m_profile->Int("Y", INT_MIN);
  RECT main = {};
  if (m_mainFrame) ::GetWindowRect(m_mainFrame, &main);
  POINT at = lvnav::Placement(x, y, x != INT_MIN, y != INT_MIN, size, screen, main);
  ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  // the tips: the zoom edit, the slider and the picture frame (laid out with it)
  m_tips = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd, nullptr,
                             nullptr, nullptr);
  if (m_tips) {
    const struct {
      HWND control;
      UINT text;
    } tools[] = {{m_edit, 10300}, {m_slider, 10299}, {nullptr, 10301}};
    for (const auto &t : tools) {
      TOOLINFOA ti{};
      ti.cbSize = sizeof ti;
      // the controls' tools watch their windows; the picture's tool is told by the mouse handlers
      ti.uFlags = t.control ? TTF_IDISHWND | TTF_SUBCLASS : 0;
      ti.hwnd = m_hWnd;
      ti.uId = t.control ? UINT_PTR(t.control) : UINT_PTR(1136);
      ti.lpszText = const_cast<LPSTR>(ViewText(t.text));
      ::SendMessageA(m_tips, TTM_ADDTOOLA, 0, LPARAM(&ti));
    }
  }
  m_initialised = 1;
  LayoutControls();
  ::GetWindowRect(m_hWnd, &m_windowRect);
  m_visibleSetting = m_profile->Int("SHOW", 1) ? 1 : 0;
  // minimised as it was left (still hidden: ShowPalette shows it)
  m_minimised = 0;
  if (m_profile->Int("MINIMIZED", 0)) {
    ::SendMessageA(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ::ShowWindow(m_hWnd, SW_HIDE);
  }
  return TRUE;
}

void CNavigatorWnd::ShowPalette(CLvex40View *view) {
  HWND owner = view && view->m_hWnd ? ::GetAncestor(view->m_hWnd, GA_ROOT) : m_mainFrame;
  if (!owner) owner = m_mainFrame;
  if (!m_hWnd || ::GetWindow(m_hWnd, GW_OWNER) != owner) {
    if (m_hWnd) DestroyWindow();
    // made again from scratch under the wanted owner
    m_minSize = SIZE{200, 200};
    m_view = nullptr;
    m_minimised = m_initialised = m_dragging = 0;
    m_frame = m_image = m_viewRect = m_windowRect = RECT{0, 0, 0, 0};
    DropThumbnail();
    if (!owner || !CreatePalette(owner)) return;
    const BOOL show = view ? m_visibleSetting != 0 : (m_mainFrame && ::IsWindowVisible(m_mainFrame));
    ::ShowWindow(m_hWnd, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  SetDocument(view);
}

void CNavigatorWnd::SaveVisibility() {
  if (!m_hWnd) return;
  m_visibleSetting = ::IsWindowVisible(m_hWnd) ? 1 : 0;
  m_profile->SetInt("SHOW", m_visibleSetting);
}

void CNavigatorWnd::LayoutControls() {
  if (!m_hWnd) return;
  RECT c = {};
  ::GetClientRect(m_hWnd, &c);
  const int cx = c.right, cy = c.bottom;
  ::MoveWindow(m_edit, 2, cy - m_editDistance, 60, 20, FALSE);
  ::MoveWindow(m_slider, 66, cy - m_editDistance, std::max(10, cx - 70), 20, FALSE);
  m_frame = RECT{2, 2, 2 + std::max(0, cx - 4), 2 + std::max(0, cy - m_editDistance - 6)};
  if (m_tips) {
    TOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWnd;
    ti.uId = 1136;
    ti.rect = m_frame;
    ::SendMessageA(m_tips, TTM_NEWTOOLRECTA, 0, LPARAM(&ti));
  }
  UpdateImageRect();
  UpdateView(nullptr);
}

void CNavigatorWnd::SetDocument(CLvex40View *view) {
  m_view = view;
  DropThumbnail();
  if (!m_hWnd) return;
  m_image = m_viewRect = RECT{0, 0, 0, 0};
  ::EnableWindow(m_edit, view != nullptr);
  ::EnableWindow(m_slider, view != nullptr);
  if (view && ::IsWindowVisible(m_hWnd)) {
    UpdateImageRect();
    UpdateView(view);
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CNavigatorWnd::ViewGone(CLvex40View *view) {
  for (CNavigatorWnd *n : g_navigators)
    if (view && n->m_view == view) n->SetDocument(nullptr);
}

void CNavigatorWnd::UpdateImageRect() {
  SIZE zoomed = {0, 0};
  if (!m_view || !m_view->GetViewGeometry(nullptr, &zoomed, nullptr)) return;
  RECT r = lvnav::ImageRect(zoomed, m_frame);
  if (!EqualRect(&r, &m_image)) {
    m_image = r;
    DropThumbnail();
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

void CNavigatorWnd::UpdateView(CLvex40View *view) {
  if (view) m_view = view;
  POINT neg;
  SIZE zoomed;
  double percent;
  if (!m_view || !m_view->GetViewGeometry(&neg, &zoomed, &percent)) return;
  RECT c = {};
  ::GetClientRect(m_view->m_hWnd, &c);
  m_viewRect = lvnav::ViewRect(m_image, zoomed, neg, SIZE{c.right, c.bottom});
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
  m_zoom = int(std::clamp<long long>((long long)(percent * 100.0), 100, 320000));
  if (m_slider) ::SendMessageA(m_slider, TBM_SETPOS, TRUE, GetZoomSliderPos(m_zoom, 320000, 2500));
  if (m_edit) ::SetWindowTextA(m_edit, FormatZoomPercent(m_zoom).c_str());
}

void CNavigatorWnd::ApplyZoomText() {
  char text[64] = "";
  ::GetWindowTextA(m_edit, text, sizeof text);
  // held to 1 ... 3200 percent: a larger zoom would overflow the view's mapping
  const int zoom = ParseZoomPercent(text);
  if (!m_view) return;
  if (zoom == m_zoom) {
    // the view keeps its zoom (the text held to it, or already its own): the field shows it
    const std::string shown = FormatZoomPercent(m_zoom);
    if (shown != text) ::SetWindowTextA(m_edit, shown.c_str());
    return;
  }
  m_zoom = zoom;
  m_view->SetZoom(zoom / 100.0);
  UpdateImageRect();
  UpdateView(nullptr);
}

void CNavigatorWnd::OnSlider() {
  if (!m_initialised) return;
  const int pos = int(::SendMessageA(m_slider, TBM_GETPOS, 0, 0));
  m_zoom = GetZoomFromSliderPos(pos, 320000, 2500);
  if (m_view) m_view->SetZoom(m_zoom / 100.0);
  UpdateImageRect();
  UpdateView(nullptr);
}

void CNavigatorWnd::MoveFrameTo(int x, int y) {
  const int cx = (m_viewRect.left + m_viewRect.right + 1) / 2, cy = (m_viewRect.top + m_viewRect.bottom + 1) / 2;
  int dx = x - cx, dy = y - cy;
  dx = std::max<int>(std::min<int>(dx, m_image.right - m_viewRect.right + 1), m_image.left - m_viewRect.left);
  dy = std::max<int>(std::min<int>(dy, m_image.bottom - m_viewRect.bottom + 1), m_image.top - m_viewRect.top);
  OffsetRect(&m_viewRect, dx, dy);
}

void CNavigatorWnd::ScrollViewToFrame() {
  SIZE zoomed;
  if (!m_view || IsRectEmpty(&m_image) || !m_view->GetViewGeometry(nullptr, &zoomed, nullptr)) return;
  const long long W = m_image.right - m_image.left, H = m_image.bottom - m_image.top;
  long long tx = ((m_viewRect.left - m_image.left) * (long long)zoomed.cx + W / 2) / W;
  long long ty = ((m_viewRect.top - m_image.top) * (long long)zoomed.cy + H / 2) / H;
  RECT c = {};
  ::GetClientRect(m_view->m_hWnd, &c);
  const POINT o = m_view->ScrollOrigin();
  if (m_viewRect.right >= m_image.right) tx += (zoomed.cx - c.right) - o.x;
  if (m_viewRect.bottom >= m_image.bottom) ty += (zoomed.cy - c.bottom) - o.y;
  m_view->ScrollToPoint(int(std::clamp<long long>(tx, INT_MIN / 2, INT_MAX / 2)),
                        int(std::clamp<long long>(ty, INT_MIN / 2, INT_MAX / 2)));
}

BOOL CNavigatorWnd::PreTranslateMessage(MSG *msg) {
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
    const UINT command = lvnav::KeyCommand(UINT(msg->wParam), ::GetKeyState(VK_SHIFT) < 0,
                                           ::GetKeyState(VK_CONTROL) < 0, ::GetKeyState(VK_MENU) < 0);
    if (command && m_hWnd) {
      // the command to the active image's view (its own commands, then its document's), or
      // without one to the palette's owner; the view's frame in front, the view taking the keys
      HWND view = ViewHost()->ActiveImageWindow();
      if (view && !::IsWindow(view)) view = nullptr;
      if (HWND target = view ? view : ::GetWindow(m_hWnd, GW_OWNER)) ::SendMessageA(target, WM_COMMAND, command, 0);
      HWND frame = view && ::IsWindow(view) ? ::GetParent(view) : nullptr;
      if (HWND client = frame ? ::GetParent(frame) : nullptr) {
        ::SendMessageA(client, WM_MDIACTIVATE, WPARAM(frame), 0);
        ::SetFocus(view);
      }
      return TRUE;
    }
  }
  // the dialog's keys: Tab and Shift+Tab between the zoom edit and the slider, the arrows to the
  // slider; Enter in the edit has already reached the palette as "MY_EN_RETURN"
  if (m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) && ::IsDialogMessageA(m_hWnd, msg))
    return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

BOOL CNavigatorWnd::FocusControl() {
  HWND to = m_focus;
  if (!to || !::IsChild(m_hWnd, to) || !::IsWindowVisible(to) || !::IsWindowEnabled(to)) {
    // the first time (or the one it had is hidden or disabled): the first control that takes
    // the focus, its text selected so that typing replaces it
    to = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
    if (!to || to == m_hWnd) return FALSE;
    if (::SendMessageA(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageA(to, EM_SETSEL, 0, -1);
  }
  ::SetFocus(to);
  return ::GetFocus() == to;
}

void CNavigatorWnd::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (m_view && !IsRectEmpty(&m_frame)) {
    if (!m_thumbnail) MakeThumbnail();
    // the picture frame through an off-screen bitmap of its size
    const int fw = m_frame.right - m_frame.left, fh = m_frame.bottom - m_frame.top;
    HDC off = ::CreateCompatibleDC(dc);
    HBITMAP offBitmap = ::CreateCompatibleBitmap(dc, fw, fh);
    HGDIOBJ oldOff = ::SelectObject(off, offBitmap);
    ::SetViewportOrgEx(off, -m_frame.left, -m_frame.top, nullptr);
    ::FillRect(off, &m_frame, ::GetSysColorBrush(COLOR_BTNFACE));
    if (m_thumbnail) {
      HDC src = ::CreateCompatibleDC(dc);
      HGDIOBJ old = ::SelectObject(src, m_thumbnail);
      ::BitBlt(off, m_image.left, m_image.top, m_image.right - m_image.left, m_image.bottom - m_image.top, src, 0, 0,
               SRCCOPY);
      ::SelectObject(src, old);
      ::DeleteDC(src);
    } else {
      // the transparency pattern until the image can be drawn
      CLayersManager *layers = m_view->Doc() ? m_view->Doc()->Layers() : nullptr;
      const BITMAPINFOHEADER *pattern = layers ? layers->TransparencyPattern() : nullptr;
      HBRUSH brush = pattern ? ::CreateDIBPatternBrushPt(pattern, DIB_RGB_COLORS) : ::CreateSolidBrush(RGB(192, 192, 192));
      ::SetBrushOrgEx(off, m_image.left - m_frame.left, m_image.top - m_frame.top, nullptr);
      ::FillRect(off, &m_image, brush);
      ::DeleteObject(brush);
    }
    RECT outline = m_image;
    ::InflateRect(&outline, 1, 1);
    HBRUSH black = ::CreateSolidBrush(RGB(0, 0, 0));
    ::FrameRect(off, &outline, black);
    ::DeleteObject(black);
    if (!IsRectEmpty(&m_viewRect)) {
      HPEN red = ::CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
      HGDIOBJ oldPen = ::SelectObject(off, red), oldBrush = ::SelectObject(off, ::GetStockObject(NULL_BRUSH));
      ::Rectangle(off, m_viewRect.left, m_viewRect.top, m_viewRect.right + 1, m_viewRect.bottom + 1);
      ::SelectObject(off, oldPen), ::SelectObject(off, oldBrush);
      ::DeleteObject(red);
    }
    ::SetViewportOrgEx(off, 0, 0, nullptr);
    ::BitBlt(dc, m_frame.left, m_frame.top, fw, fh, off, 0, 0, SRCCOPY);
    ::SelectObject(off, oldOff);
    ::DeleteObject(offBitmap);
    ::DeleteDC(off);
  } else if (!IsRectEmpty(&m_frame)) {
    // following no view: the frame is empty (the last picture does not stay behind)
    ::FillRect(dc, &m_frame, ::GetSysColorBrush(COLOR_BTNFACE));
  }
  ::EndPaint(m_hWnd, &ps);
}

LRESULT CNavigatorWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  static const UINT enReturn = ::RegisterWindowMessageA("MY_EN_RETURN");
  const POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  if (m_tips && (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP)) {
    MSG m = {m_hWnd, msg, wParam, lParam, 0, {0, 0}};
    ::SendMessageA(m_tips, TTM_RELAYEVENT, 0, LPARAM(&m));
  }
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SIZE:
      if (m_initialised && wParam != SIZE_MINIMIZED) {
        LayoutControls();
        // while minimised the restored size stays the one to remember
        if (!m_minimised) ::GetWindowRect(m_hWnd, &m_windowRect);
      }
      break;
    case WM_MOVE:
      if (m_initialised) {
        RECT r = {};
        ::GetWindowRect(m_hWnd, &r);
        if (m_minimised)
          ::OffsetRect(&m_windowRect, r.left - m_windowRect.left, r.top - m_windowRect.top);
        else
          m_windowRect = r;
      }
      break;
    case WM_GETMINMAXINFO:
      if (auto *mmi = reinterpret_cast<MINMAXINFO *>(lParam)) mmi->ptMinTrackSize = POINT{m_minSize.cx, m_minSize.cy};
      return 0;
    case WM_SIZING:
      KeepMinimumSize(UINT(wParam), reinterpret_cast<RECT *>(lParam));
      return TRUE;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        if (!m_minimised) ::GetWindowRect(m_hWnd, &m_windowRect);
        m_minimised = 1;
        const LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
        // back at its place, its size unchanged
        if (m_hWnd)
          ::SetWindowPos(m_hWnd, nullptr, m_windowRect.left, m_windowRect.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return r;
      }
      if ((wParam & 0xFFF0) == SC_RESTORE && m_minimised) {
        m_minimised = 0;
        const LRESULT r = CWnd::WindowProc(msg, wParam, lParam);
        // restored where it was moved to while minimised
        if (m_hWnd)
          ::SetWindowPos(m_hWnd, nullptr, m_windowRect.left, m_windowRect.top, m_windowRect.right - m_windowRect.left,
                         m_windowRect.bottom - m_windowRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return r;
      }
      break;
    case WM_SETCURSOR:
      if (HWND(wParam) == m_hWnd && LOWORD(lParam) == HTCLIENT) {
        if (m_dragging) return TRUE;  // the drag's own cursor stays
        POINT at = {};
        ::GetCursorPos(&at);
        ::ScreenToClient(m_hWnd, &at);
        if (HCURSOR c = CursorAt(at)) {
          ::SetCursor(c);
          return TRUE;
        }
      }
      break;
    case WM_ACTIVATE:
      // as a dialog: left, the control with the focus is remembered; activated, the focus goes
      // back to it (the first time to the zoom edit) rather than to the palette itself
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus && ::IsChild(m_hWnd, focus)) m_focus = focus;
        break;
      }
      if (!::IsIconic(m_hWnd) && FocusControl()) return 0;
      break;
    case WM_SETFOCUS:
      // the palette itself takes the keys only while its controls are disabled (no view)
      if (FocusControl()) return 0;
      break;
    case WM_HSCROLL:
      if (HWND(lParam) == m_slider) OnSlider();
      return 0;
    case WM_COMMAND:
      // Left, the field takes its text only when the user changed it: a zoom shown with
      // hundredths below ten ("12. 5%") reads back as another (12 %), and the field now has the
      // focus whenever the palette is brought forward, so passing through would change the zoom
      if (LOWORD(wParam) == 1080 && HIWORD(wParam) == EN_KILLFOCUS && ::SendMessageA(m_edit, EM_GETMODIFY, 0, 0))
        ApplyZoomText();
      return 0;
    case WM_LBUTTONDOWN:
      if (!::PtInRect(&m_frame, p)) break;
      if (!::PtInRect(&m_viewRect, p)) {
        MoveFrameTo(p.x, p.y);
        ::InvalidateRect(m_hWnd, &m_frame, FALSE);
        const RECT moved = m_viewRect;
        ScrollViewToFrame();
        m_viewRect = moved;  // the mark where it was put, not where the view's rounding has it
      }
      ::SetCapture(m_hWnd);
      m_grab = POINT{p.x - (m_viewRect.left + m_viewRect.right + 1) / 2, p.y - (m_viewRect.top + m_viewRect.bottom + 1) / 2};
      m_dragging = 1;
      m_prevCursor = ::SetCursor(NavCursor(351));
      return 0;
    case WM_MOUSEMOVE:
      if (!m_dragging) break;
      MoveFrameTo(p.x - m_grab.x, p.y - m_grab.y);
      ::InvalidateRect(m_hWnd, &m_frame, FALSE);
      ScrollViewToFrame();
      return 0;
    case WM_LBUTTONUP:
      if (!m_dragging) break;
      m_dragging = 0;
      ::ReleaseCapture();
      ::SetCursor(m_prevCursor);
      m_prevCursor = nullptr;
      return 0;
    case WM_CLOSE:
      ::ShowWindow(m_hWnd, SW_HIDE);
      m_visibleSetting = 0;
      m_profile->SetInt("SHOW", 0);
      return 0;
    case WM_DESTROY: {
      if (m_tips) ::DestroyWindow(m_tips);
      m_tips = nullptr;
      const RECT r = m_windowRect;
      m_profile->SetInt("X", r.left), m_profile->SetInt("Y", r.top);
      m_profile->SetInt("DX", r.right - r.left), m_profile->SetInt("DY", r.bottom - r.top);
      m_profile->SetInt("MINIMIZED", m_minimised);
      break;
    }
    default:
      if (msg == enReturn) {
        ApplyZoomText();
        return 0;
      }
      break;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}
