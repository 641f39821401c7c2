// The screen colour dropper: while it is active every mouse and key message of the program
// goes to it; a press starts a pick, the release sets the foreground (left button) or the
// background colour (right button). Over an image window it reads the document's composite
// and a drag averages the rectangle spanned.
#include <win/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <hostapi.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include "dropper.h"

// Samples a colour from the screen or from an open document and hands it to the host as foreground
// or background colour. Start installs the hook, or with no site leaves the messages to come
// through Feed; both ways lead to OnHookMessage, which drives press, move and release. The press
// fixes the start point and settles whether the pick reads an image's composite or one screen
// pixel. The release ends the dropper first and only then reads, from the points and image window
// the press and moves left in the object. The same reading code feeds the live readout in
// ShowDropperStatus.
int SelColorTarget = 1;

namespace {

// HookProc is static and gets no object passed in, so it finds its dropper here. InstallHook sets
// it and the destructor clears it.
CColorDropper *g_dropperObj = nullptr;  // the one dropper the hook serves
CDropperHost g_plainDropperHost;
// Null means the plain host, which DropperHost() then hands out, so callers need no null check.
CDropperHost *g_dropperHost = nullptr;
// True only while InstallHook runs; a nested call then returns at once instead of setting a second
// hook.
bool g_dropperInstalling = false;

CLvex40View *DrView(HWND w) { return w ? PaintHost()->GetViewOfImageWnd(w) : nullptr; }

// The composite's pixel at an image point: its colour, the palette index (-1 for none) and
// the opacity there; false outside the image.
struct DrPixel {
  // Opacity starts at 255, so a pixel that no mask covers counts as fully opaque.
  int r = 0, g = 0, b = 0, index = -1, opacity = 255;
};

// Brings each image type to 8 bits a channel. The 16-bit types divide by 256, so 65535 gives 255
// and 32768 gives 128. An image type not listed gives false, just like a point outside.
bool DrRead(ZkWA2000::WA *image, ZkWA2000::WA *mask, const PALETTEENTRY *pal, int x, int y, DrPixel &p) {
  if (x < 0 || y < 0 || x >= image->GetW() || y >= image->GetH()) return false;
  WORD a = 0, b = 0, c = 0;
  image->GetReadAccess()->GetPixel(x, y, &a, &b, &c);  // inside the image (checked above)
  p = DrPixel();
  switch (image->GetType()) {
    case 1:
      p.r = p.g = p.b = a ? 255 : 0;
      // For this type the index runs against the value: a set pixel is white with index 0, a clear
      // one black with index 1. The palette is not consulted.
      p.index = a ? 0 : 1;
      break;
    case 8: p.r = p.g = p.b = a; break;
    case 16: p.r = a, p.g = b, p.b = c; break;
    case 32: p.r = p.g = p.b = a / 256; break;
    case 64: p.r = a / 256, p.g = b / 256, p.b = c / 256; break;
    case 2:
    case 4:
      p.index = a;
      // The & 0xFF keeps the lookup inside the 256 entries the callers allocate; entries the image
      // didn't fill stay black.
      p.r = pal[a & 0xFF].peRed, p.g = pal[a & 0xFF].peGreen, p.b = pal[a & 0xFF].peBlue;
      break;
    default: return false;
  }
  // The mask may be smaller than the image; points beyond it keep the opacity of 255.
  if (mask && x < mask->GetW() && y < mask->GetH()) {
    WORD o = 255;
    mask->GetReadAccess()->GetPixel(x, y, &o, nullptr, nullptr);
    p.opacity = o;
  }
  return true;
}

bool DrPaletted(int type) { return type == 1 || type == 2 || type == 4; }

}  // namespace

void SetDropperHost(CDropperHost *host) { g_dropperHost = host; }
CDropperHost *DropperHost() { return g_dropperHost ? g_dropperHost : &g_plainDropperHost; }

CColorDropper::~CColorDropper() {
  if (m_hHook) Stop();
  if (g_dropperObj == this) g_dropperObj = nullptr;
}

int CColorDropper::HookProc(LVSITE *, MSG *msg, DWORD, int *value) {
  CColorDropper *d = g_dropperObj;
  // 2 means the message was not taken; 1, with *value set, means it was. Feed relies on the same
  // two answers.
  if (!d || !msg || !value) return 2;
  return d->OnHookMessage(*msg, value);
}

int CColorDropper::OnHookMessage(const MSG &msg, int *value) {
  // The cast to short keeps the sign: a pointer left of or above the window gives negative
  // coordinates, and 0xFFF6 must read as -10, not 65526.
  const int x = short(LOWORD(msg.lParam)), y = short(HIWORD(msg.lParam));
  switch (msg.message) {
    case WM_SETCURSOR:
      if (m_hCursor) ::SetCursor(m_hCursor);
      break;
    case WM_KEYDOWN:
      if (msg.wParam == VK_ESCAPE) {
        // The outline is inverted screen pixels, so it has to be drawn once more to vanish before
        // the dropper ends. Nothing is picked. Other keys do nothing but are still taken.
        if (m_bImage && m_bDragging) DrawOutline();
        Stop();
      }
      break;
    case WM_MOUSEMOVE: OnMouseMove(UINT(msg.wParam), x, y, msg.hwnd); break;
    case WM_LBUTTONDOWN:
      if (HandOnDoubleClick(msg)) break;
      OnButtonDown(UINT(msg.wParam), x, y, msg.hwnd);
      break;
    case WM_RBUTTONDOWN: OnButtonDown(UINT(msg.wParam), x, y, msg.hwnd); break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      // Remembered first because OnButtonUp clears m_bDragging. A release without a press before
      // it ends the dropper but picks nothing.
      const bool dragging = m_bDragging != 0;
      OnButtonUp(UINT(msg.wParam), x, y, msg.hwnd);
      // The dropper ends before the pick, so the hook and the capture are gone when the host
      // changes colours or reopens its window. Stop leaves the points and m_bImage alone, which
      // Pick still needs.
      Stop();
      // The button released decides the target, not the one pressed.
      if (dragging) Pick(msg.message == WM_LBUTTONUP);
      break;
    }
    case HOOKMSG_INSTALLED: m_bStatus = 1; break;
    case HOOKMSG_REMOVED:
      m_bStatus = 0;
      DropperHost()->SetStatusText(2, nullptr);
      break;
    default: return 2;
  }
  *value = 1;
  return 1;
}

BOOL CColorDropper::Start(UINT command, LVSITE *site) {
  if (!m_hCursor) m_hCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(249));
  if (!m_hCursor) m_hCursor = ::LoadCursorA(nullptr, IDC_CROSS);
  // InstallHook and RemoveHook choose between hook and Feed by m_site, so it must be set before
  // the first and stay the same until the second.
  m_site = site;
  if (!InstallHook()) return FALSE;
  m_nCommand = command;
  // HandOnDoubleClick measures from here whether a press is the second half of a double click.
  m_startTick = ::GetTickCount();
  m_bImage = 0;
  m_bDragging = 0;
  // With the capture, mouse messages carry the status bar's window rather than the one under the
  // pointer. The handlers therefore turn each point into screen coordinates and ask
  // WindowFromPoint.
  if (HWND bar = DropperHost()->StatusBarWindow()) ::SetCapture(bar);
  m_hPrevCursor = ::SetCursor(m_hCursor);
  return TRUE;
}

// The second press of a double click on the button that started the dropper: the mouse is the
// dropper's since the first click went up, so the button would never see it. It is the
// button's double click (which opens the Select Color window); picking nothing, the release
// that follows ends the dropper.
BOOL CColorDropper::HandOnDoubleClick(const MSG &msg) {
  // The unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 it gives
  // 32.
  if (::GetTickCount() - m_startTick > ::GetDoubleClickTime()) return FALSE;
  POINT p = {short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam))};
  if (msg.hwnd) ::ClientToScreen(msg.hwnd, &p);
  HWND bar = ::WindowFromPoint(p);
  char cls[32] = "";
  if (!bar || !::GetClassNameA(bar, cls, sizeof cls) || strcmp(cls, TOOLBARCLASSNAMEA) != 0) return FALSE;
  POINT at = p;
  ::ScreenToClient(bar, &at);
  // A negative result means that the point is on no button; otherwise it is the button's index,
  // which the next call turns into a command to compare with the one that started the dropper.
  const int hit = int(::SendMessageA(bar, TB_HITTEST, 0, LPARAM(&at)));
  TBBUTTON b{};
  if (hit < 0 || !::SendMessageA(bar, TB_GETBUTTON, WPARAM(hit), LPARAM(&b)) || UINT(b.idCommand) != m_nCommand)
    return FALSE;
  m_bDragging = 0;
  ::SendMessageA(bar, WM_LBUTTONDBLCLK, msg.wParam, MAKELPARAM(at.x, at.y));
  return TRUE;
}

// Ends the dropper from any state. The cursor clip is lifted here as well, since Escape in
// mid-drag never reaches OnButtonUp.
void CColorDropper::Stop() {
  RemoveHook();
  ::ClipCursor(nullptr);
  // Cleared after use, so a second Stop does not bring back a stale cursor.
  if (m_hPrevCursor) ::SetCursor(m_hPrevCursor);
  m_hPrevCursor = nullptr;
  ::ReleaseCapture();
}

BOOL CColorDropper::InstallHook() {
  if (g_dropperInstalling) return TRUE;
  if (m_hHook) return TRUE;
  g_dropperInstalling = true;
  // Set before the hook goes in, so that the first message through it already finds its dropper.
  g_dropperObj = this;
  LVHOOKDESC d = {HookProc, 1, 0x100F, nullptr};
  m_hHook = m_site ? LVSetLVHook(m_site, &d) : nullptr;
  if (!m_site) {
    // without the host's hooks the program's messages come through Feed (tests, headless)
    m_hHook = reinterpret_cast<void *>(1);
    // HOOKMSG_INSTALLED normally sets this flag; with no site there is no hook to send it, so it
    // is set here.
    m_bStatus = 1;
  }
  g_dropperInstalling = false;
  return m_hHook != nullptr;
}

void CColorDropper::RemoveHook() {
  if (m_hHook && m_site) LVRemoveLVHook(m_site, m_hHook);
  // Does by hand what HOOKMSG_REMOVED does for a real hook. The handle is only a marker in this
  // case and must not reach LVRemoveLVHook.
  if (m_hHook && !m_site) {
    m_bStatus = 0;
    DropperHost()->SetStatusText(2, nullptr);
  }
  m_hHook = nullptr;
}

// TRUE only when the dropper took the message; FALSE when it is not active or the message is none
// of its own.
BOOL CColorDropper::Feed(const MSG &msg) {
  if (!m_hHook) return FALSE;
  int value = 0;
  return OnHookMessage(msg, &value) == 1;
}

// R2_NOT inverts the pixels, so a second call with the same points restores them; every draw needs
// its matching erase. The frame lies one pixel outside the area: for points 10 and 20 it covers 9
// and 21, leaving 10 to 20 untouched. The + 1 is there because Rectangle leaves out its right and
// bottom edge.
void CColorDropper::DrawOutline() {
  HDC dc = ::GetDC(nullptr);
  if (!dc) return;
  const int l = std::min(m_ptStart.x, m_ptCur.x) - 1, t = std::min(m_ptStart.y, m_ptCur.y) - 1;
  const int r = std::max(m_ptStart.x, m_ptCur.x) + 1, b = std::max(m_ptStart.y, m_ptCur.y) + 1;
  const int old = ::SetROP2(dc, R2_NOT);
  HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, l, t, r + 1, b + 1);
  ::SelectObject(dc, oldBrush);
  ::SetROP2(dc, old);
  ::ReleaseDC(nullptr, dc);
}

void CColorDropper::OnButtonDown(UINT, int x, int y, HWND w) {
  POINT p = {x, y};
  if (w) ::ClientToScreen(w, &p);
  m_ptStart = m_ptCur = p;
  m_bDragging = 1;
  m_hImageWnd = nullptr;
  m_bImage = 0;
  HWND under = ::WindowFromPoint(p);
  if (DrView(under)) {
    m_hImageWnd = under;
    m_bImage = 1;
    RECT client;
    ::GetClientRect(under, &client);
    ::MapWindowPoints(under, nullptr, reinterpret_cast<POINT *>(&client), 2);
    // Keeps the pointer within 15 pixels of the press, and inside the image window. A press at x =
    // 100 allows 85 to 115, so the area spans at most 16 by 16 screen pixels.
    RECT square = {p.x - 15, p.y - 15, p.x + 16, p.y + 16}, confined;
    if (::IntersectRect(&confined, &square, &client)) ::ClipCursor(&confined);
  }
  if (m_bImage) DrawOutline();
  ShowDropperStatus(w, x, y, m_bImage);
}

void CColorDropper::OnMouseMove(UINT, int x, int y, HWND w) {
  ShowDropperStatus(w, x, y, m_bDragging && m_bImage);
  if (m_bDragging && m_bImage) {
    POINT p = {x, y};
    if (w) ::ClientToScreen(w, &p);
    // Erases with the old m_ptCur, moves it, then draws again; changing the point first would
    // leave the old frame on the screen.
    DrawOutline();
    m_ptCur = p;
    DrawOutline();
  }
}

void CColorDropper::OnButtonUp(UINT, int, int, HWND) {
  if (m_bDragging) {
    if (m_bImage) {
      DrawOutline();
      // drawing the outline again takes it away only when nothing painted over it meanwhile;
      // the image window repaints its place, so that no ring of it is left on the picture
      if (m_hImageWnd && ::IsWindow(m_hImageWnd)) {
        // The same rectangle DrawOutline covers; + 2 because the frame lies one pixel outside and
        // a RECT excludes its right and bottom edge.
        RECT r = {std::min(m_ptStart.x, m_ptCur.x) - 1, std::min(m_ptStart.y, m_ptCur.y) - 1,
                  std::max(m_ptStart.x, m_ptCur.x) + 2, std::max(m_ptStart.y, m_ptCur.y) + 2};
        ::MapWindowPoints(nullptr, m_hImageWnd, reinterpret_cast<POINT *>(&r), 2);
        ::InvalidateRect(m_hImageWnd, &r, FALSE);
      }
    }
    ::ClipCursor(nullptr);
  }
  m_bDragging = 0;
  // With no window both readout panes are cleared. m_bImage and m_hImageWnd stay set for the Pick
  // that follows.
  ShowDropperStatus(nullptr, 0, 0, FALSE);
}

void CColorDropper::Pick(bool left) {
  int opacity = 0, index = -1;
  const COLORREF c = ReadAreaColor(&opacity, &index);
  // Nothing readable, for example only transparent pixels: both colours stay as they were.
  if (c == COLORREF(-1)) return;
  CDropperHost *h = DropperHost();
  if (left) {
    h->SetForegroundColor(c);
    SelColorTarget = 1;
  } else {
    h->SetBackgroundColor(c);
    SelColorTarget = 0;
  }
  if (h->IsSelColorWindowOpen()) h->ReopenSelColorWindow(c);
}

// Returns the colour at the press point of the screen, or over an image the average of the
// rectangle between press and pointer. COLORREF(-1) means no colour; the outputs then stay at
// opacity 0 and index -1.
COLORREF CColorDropper::ReadAreaColor(int *opacityOut, int *indexOut) {
  if (opacityOut) *opacityOut = 0;
  if (indexOut) *indexOut = -1;
  if (!m_bImage) {
    HDC dc = ::GetDC(nullptr);
    COLORREF c = dc ? ::GetPixel(dc, m_ptStart.x, m_ptStart.y) : COLORREF(-1);
    if (dc) ::ReleaseDC(nullptr, dc);
    return c == CLR_INVALID ? COLORREF(-1) : c;
  }
  // Looked up afresh, since the window may have lost its view or document since the press.
  CLvex40View *v = DrView(m_hImageWnd);
  if (!v || !v->Doc()) return COLORREF(-1);
  POINT a = m_ptStart, b = m_ptCur;
  ::ScreenToClient(m_hImageWnd, &a);
  ::ScreenToClient(m_hImageWnd, &b);
  a = v->ClientToImage(a);
  b = v->ClientToImage(b);
  CLvex40Doc *doc = v->Doc();
  // The layers stay locked while the composites are read; both are released before the unlock.
  doc->LockLayers();
  ZkWA2000::WA *image = doc->GetCompositeWA();
  ZkWA2000::WA *mask = image ? doc->GetCompositeMaskWA() : nullptr;
  COLORREF result = COLORREF(-1);
  if (image) {
    PALETTEENTRY pal[256] = {};
    if (DrPaletted(image->GetType())) image->GetPaletteEntries(0, WORD(std::min(image->GetPaletteSize(), 256)), pal);
    // Clipped to the image. If the rectangle lies wholly outside, x0 exceeds x1, no pixel is
    // visited and the result stays -1.
    const int x0 = std::max<int>(std::min(a.x, b.x), 0), x1 = std::min<int>(std::max(a.x, b.x), image->GetW() - 1);
    const int y0 = std::max<int>(std::min(a.y, b.y), 0), y1 = std::min<int>(std::max(a.y, b.y), image->GetH() - 1);
    long long sr = 0, sg = 0, sb = 0, so = 0, n = 0;
    int lastIndex = -1;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        DrPixel p;
        // Fully transparent pixels are left out of the average: reds of 200 and 100 beside a
        // transparent pixel give 150.
        if (!DrRead(image, mask, pal, x, y, p) || p.opacity == 0) continue;
        sr += p.r, sg += p.g, sb += p.b, so += p.opacity, ++n;
        lastIndex = p.index;
      }
    if (n > 0) {
      result = RGB(BYTE(sr / n), BYTE(sg / n), BYTE(sb / n));
      if (opacityOut) *opacityOut = int(so / n);
      // An average has no palette index, so one is reported only when exactly one pixel counted.
      if (indexOut) *indexOut = n == 1 ? lastIndex : -1;
    }
  }
  if (mask) mask->Release();
  if (image) image->Release();
  doc->UnlockLayers();
  return result;
}

// Reads one pixel under the pointer for the readout. A null w means x and y are already screen
// coordinates and the screen is read. Away from an image *typeOut stays 0.
COLORREF CColorDropper::ReadColorAt(HWND w, int x, int y, int *opacityOut, int *indexOut, int *typeOut) {
  if (opacityOut) *opacityOut = 0;
  if (indexOut) *indexOut = -1;
  if (typeOut) *typeOut = 0;
  POINT p = {x, y};
  HWND under = nullptr;
  if (w) {
    ::ClientToScreen(w, &p);
    under = ::WindowFromPoint(p);
  }
  CLvex40View *v = DrView(under);
  if (!v || !v->Doc()) {
    HDC dc = ::GetDC(nullptr);
    COLORREF c = dc ? ::GetPixel(dc, p.x, p.y) : COLORREF(-1);
    if (dc) ::ReleaseDC(nullptr, dc);
    return c == CLR_INVALID ? COLORREF(-1) : c;
  }
  POINT q = p;
  ::ScreenToClient(under, &q);
  q = v->ClientToImage(q);
  CLvex40Doc *doc = v->Doc();
  doc->LockLayers();
  ZkWA2000::WA *image = doc->GetCompositeWA();
  ZkWA2000::WA *mask = image ? doc->GetCompositeMaskWA() : nullptr;
  COLORREF result = COLORREF(-1);
  if (image) {
    if (typeOut) *typeOut = image->GetType();
    PALETTEENTRY pal[256] = {};
    const bool paletted = DrPaletted(image->GetType());
    if (paletted) image->GetPaletteEntries(0, WORD(std::min(image->GetPaletteSize(), 256)), pal);
    DrPixel px;
    if (DrRead(image, mask, pal, q.x, q.y, px)) {
      // Paletted images report colour and index whatever the mask says; the others report opacity
      // instead.
      if (paletted) {
        if (indexOut) *indexOut = px.index;
        result = RGB(px.r, px.g, px.b);
      } else {
        if (opacityOut) *opacityOut = mask ? px.opacity : 0;
        if (mask && px.opacity != 0) result = RGB(px.r, px.g, px.b);
      }
    }
  }
  if (mask) mask->Release();
  if (image) image->Release();
  doc->UnlockLayers();
  return result;
}

// Pads the number with blanks to about the width of "255" in the status bar's font, so the labels
// after it don't jump as values change. If "255," takes 28 pixels, "7," 12 and a blank 4, four
// blanks are added.
std::string CColorDropper::FormatChannel(int value, bool comma) {
  char t[16];
  snprintf(t, sizeof t, comma ? "%i," : "%i", value & 0xFF);
  std::string s = t;
  HWND bar = DropperHost()->StatusBarWindow();
  HDC dc = ::GetDC(bar);
  if (!dc) return s;
  HGDIOBJ old = nullptr;
  if (bar)
    if (HFONT f = reinterpret_cast<HFONT>(::SendMessageA(bar, WM_GETFONT, 0, 0))) old = ::SelectObject(dc, f);
  SIZE wide = {}, mine = {}, blank = {};
  ::GetTextExtentPoint32A(dc, comma ? "255," : "255", comma ? 4 : 3, &wide);
  ::GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &mine);
  ::GetTextExtentPoint32A(dc, " ", 1, &blank);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(bar, dc);
  // A blank of zero width would make the loop endless.
  if (blank.cx > 0)
    for (int gap = wide.cx - mine.cx; gap >= blank.cx; gap -= blank.cx) s += ' ';
  return s;
}

// Pane 1 takes the pointer's coordinates over an image, pane 2 the colour. In area mode the colour
// is the average and the view is the one pressed on, otherwise both come from the window under the
// pointer.
void CColorDropper::ShowDropperStatus(HWND w, int x, int y, BOOL areaMode) {
  CDropperHost *h = DropperHost();
  int opacity = 0, index = -1, type = 0;
  COLORREF c;
  HWND under = nullptr;
  if (areaMode) {
    c = ReadAreaColor(&opacity, &index);
    if (CLvex40View *v = DrView(m_hImageWnd); v && v->Doc()) {
      // ReadAreaColor does not report the image type, which picks the text layout below, so the
      // composite is fetched once more and released.
      ZkWA2000::WA *img = v->Doc()->GetCompositeWA();
      if (img) type = img->GetType(), img->Release();
    }
  } else {
    c = ReadColorAt(w, x, y, &opacity, &index, &type);
  }
  POINT p = {x, y};
  if (w) {
    ::ClientToScreen(w, &p);
    under = ::WindowFromPoint(p);
  }
  CLvex40View *v = areaMode ? DrView(m_hImageWnd) : DrView(under);
  const char *R = PaintUiText(10437), *G = PaintUiText(10438), *B = PaintUiText(10439), *O = PaintUiText(10440),
             *Gr = PaintUiText(10441), *I = PaintUiText(10442);
  char text[256] = "";
  if (v) {
    POINT q = p;
    if (under) ::ScreenToClient(under, &q);
    h->SetStatusText(1, v->FormatPointerCoords(q.x, q.y, FALSE).c_str());
    m_bPointerText = 1;
    // The coordinates show even when the hook is not yet reported as installed; only the colour
    // pane waits for it.
    if (!m_bStatus || !type) return;
    const bool grey = type == 8 || type == 32, colour = type == 16 || type == 64;
    // No colour here: the labels appear without values, and the opacity as 0.
    if (c == COLORREF(-1)) {
      if (grey)
        snprintf(text, sizeof text, "%s , %s0", Gr, O);
      else if (colour)
        snprintf(text, sizeof text, "%s , %s , %s , %s0", R, G, B, O);
      else
        snprintf(text, sizeof text, "%s , %s , %s , %s", R, G, B, I);
    } else if (grey) {
      // The three channels are equal in a grey image, so red stands for all of them.
      snprintf(text, sizeof text, "%s%s %s%s", Gr, FormatChannel(GetRValue(c), true).c_str(), O,
               std::to_string(opacity).c_str());
    } else if (colour) {
      snprintf(text, sizeof text, "%s%s %s%s %s%s %s%s", R, FormatChannel(GetRValue(c), true).c_str(), G,
               FormatChannel(GetGValue(c), true).c_str(), B, FormatChannel(GetBValue(c), true).c_str(), O,
               std::to_string(opacity).c_str());
    } else if (index == -1) {
      snprintf(text, sizeof text, "%s%s %s%s %s%s %s", R, FormatChannel(GetRValue(c), true).c_str(), G,
               FormatChannel(GetGValue(c), true).c_str(), B, FormatChannel(GetBValue(c), true).c_str(), I);
    } else {
      snprintf(text, sizeof text, "%s%s %s%s %s%s %s%s", R, FormatChannel(GetRValue(c), true).c_str(), G,
               FormatChannel(GetGValue(c), true).c_str(), B, FormatChannel(GetBValue(c), true).c_str(), I,
               std::to_string(index).c_str());
    }
    h->SetStatusText(2, text);
    return;
  }
  // Pane 1 is cleared only if the dropper wrote to it, and only once, so text set by others stays.
  if (m_bPointerText) {
    h->SetStatusText(1, nullptr);
    m_bPointerText = 0;
  }
  if (w && ::IsWindow(w) && m_bStatus && c != COLORREF(-1)) {
    snprintf(text, sizeof text, "%s%s %s%s %s%s", R, FormatChannel(GetRValue(c), true).c_str(), G,
             FormatChannel(GetGValue(c), true).c_str(), B, FormatChannel(GetBValue(c), false).c_str());
    h->SetStatusText(2, text);
  } else {
    h->SetStatusText(2, nullptr);
  }
}
