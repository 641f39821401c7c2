// The splash window: picture 309 over the main frame until the first key or button press.
#include "frame.h"
#include "shell.h"

namespace {
BOOL g_showSwitch = FALSE;
CSplashWnd *g_splash = nullptr;
const char kSplashClass[] = "LvSplashWnd";
}  // namespace

CSplashWnd::~CSplashWnd() {
  if (g_splash == this) g_splash = nullptr;
  if (m_picture) ::DeleteObject(m_picture);
}

void CSplashWnd::SetShowSwitch(BOOL on) { g_showSwitch = on; }
CSplashWnd *CSplashWnd::Current() { return g_splash; }

void CSplashWnd::ShowOverFrame(CWnd *frame) {
  if (!g_showSwitch || g_splash) return;
  auto *w = new CSplashWnd;
  g_splash = w;
  if (!w->CreateFromBitmap(frame)) {
    delete w;  // clears the current splash window
    return;
  }
  w->UpdateWindow();
}

BOOL CSplashWnd::CreateFromBitmap(CWnd *frame) {
  HINSTANCE inst = AfxGetResourceHandle();
  m_picture = ::LoadBitmapA(inst, MAKEINTRESOURCEA(309));
  if (!m_picture) return FALSE;
  BITMAP bm = {};
  ::GetObjectA(m_picture, sizeof bm, &bm);
  m_size = {bm.bmWidth, bm.bmHeight};
  WNDCLASSA wc = {};
  if (!::GetClassInfoA(inst, kSplashClass, &wc)) {
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kSplashClass;
    if (!::RegisterClassA(&wc)) return FALSE;
  }
  return CreateEx(0, kSplashClass, "", WS_POPUP | WS_VISIBLE, 0, 0, m_size.cx, m_size.cy,
                  frame ? frame->m_hWnd : nullptr, nullptr);
}

LRESULT CSplashWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    LRESULT r = CWnd::WindowProc(message, wParam, lParam);
    ::SetPropA(m_hWnd, "LvSplash", HANDLE(1));  // a display shows it as a start-up picture
    CenterWindow();  // over the owner, or the screen without one
    return r;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    HDC mem = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(mem, m_picture);
    ::BitBlt(dc, 0, 0, m_size.cx, m_size.cy, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::EndPaint(m_hWnd, &ps);
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// Key and button presses anywhere take the splash away; the input is still delivered.
BOOL CSplashWnd::OnApplicationInput(const MSG *msg) {
  if (!g_splash || !msg || !framecalc::SplashDismisses(msg->message)) return FALSE;
  CSplashWnd *w = g_splash;
  if (w->m_hWnd) w->DestroyWindow();  // deletes the object after its last message
  else delete w;
  if (CWnd *main = AfxGetMainWnd()) main->UpdateWindow();
  return TRUE;
}

void CSplashWnd::BringToFront() {
  if (g_showSwitch && g_splash && g_splash->m_hWnd && ::IsWindow(g_splash->m_hWnd))
    ::SetWindowPos(g_splash->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
