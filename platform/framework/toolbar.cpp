// CToolBar over the common-controls toolbar: buttons from the toolbar resource and its
// bitmap, command updates, tips and fly-by prompts, and the layouts for docking and
// floating (wrapped rows).
#include <win/afxext.h>

#include <algorithm>
#include <cstring>

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace {

constexpr UINT_PTR kFlybyTimer = 0xE000;
constexpr UINT kFlybyPeriod = 200;
constexpr int kSeparatorWidth = 8;  // the toolbar control's separator width

// A button's state through the command route.
class CToolCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    setBit(TBSTATE_ENABLED, on);
  }
  void SetCheck(int check) override {
    BYTE s = state();
    BYTE now = BYTE(s & ~(TBSTATE_CHECKED | TBSTATE_INDETERMINATE));
    if (check == 1) now |= TBSTATE_CHECKED;
    else if (check == 2) now |= TBSTATE_INDETERMINATE;
    if (now != s) setState(now);
  }
  void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
  void SetText(LPCSTR) override {}

 private:
  HWND bar() const { return m_pOther->m_hWnd; }
  BYTE state() const {
    TBBUTTON b{};
    ::SendMessageA(bar(), TB_GETBUTTON, m_nIndex, LPARAM(&b));
    return b.fsState;
  }
  void setState(BYTE s) {
    TBBUTTONINFOA info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_BYINDEX | TBIF_STATE;
    info.fsState = s;
    ::SendMessageA(bar(), TB_SETBUTTONINFOA, m_nIndex, LPARAM(&info));
  }
  void setBit(BYTE bit, BOOL on) {
    BYTE s = state();
    BYTE now = on ? BYTE(s | bit) : BYTE(s & ~bit);
    if (now != s) setState(now);
  }
};

struct ResourceBytes {
  const BYTE *data = nullptr;
  DWORD size = 0;
};

ResourceBytes findResource(HINSTANCE inst, LPCSTR name, LPCSTR type) {
  ResourceBytes r;
  HRSRC res = ::FindResourceA(inst, name, type);
  if (!res) return r;
  HGLOBAL g = ::LoadResource(inst, res);
  r.data = static_cast<const BYTE *>(::LockResource(g));
  r.size = ::SizeofResource(inst, res);
  if (!r.data) r.size = 0;
  return r;
}

WORD word(const BYTE *p) { return WORD(p[0] | p[1] << 8); }

}  // namespace

CToolBar::CToolBar() {
  m_nMRUWidth = 32767;
}

CToolBar::~CToolBar() {
  if (m_hWnd) DestroyWindow();
  if (m_hbmImageWell) ::DeleteObject(m_hbmImageWell);
}

BOOL CToolBar::Create(CWnd *parent, DWORD style, UINT id) {
  return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id);
}

BOOL CToolBar::CreateEx(CWnd *parent, DWORD ctrlStyle, DWORD style, CRect, UINT id) {
  DWORD wstyle = TakeStyle(style, parent);
  // The framework places the bar; the control only lays out its buttons. Tips always
  // exist and show texts only while the bar has CBRS_TOOLTIPS.
  wstyle |= (ctrlStyle & 0xFFFF) | CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER | TBSTYLE_TOOLTIPS;
  if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEA, nullptr, wstyle, CRect(0, 0, 0, 0), parent, id)) return FALSE;
  ::SendMessageA(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  RouteTo(parent);
  SetSizes(m_sizeButton, m_sizeImage);
  ApplyIndent();
  return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
  m_sizeButton = button;
  m_sizeImage = image;
  if (!m_hWnd) return;
  ::SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELONG(image.cx, image.cy));
  ::SendMessageA(m_hWnd, TB_SETBUTTONSIZE, 0, MAKELONG(button.cx, button.cy));
}

void CToolBar::SetHeight(int height) { m_sizeButton.cy = std::max(1, height); }

BOOL CToolBar::LoadToolBar(UINT id) { return LoadToolBar(MAKEINTRESOURCEA(id)); }

// Toolbar resource: version 1, image width, image height, count, then the command ids
// (0 for a separator), all 16-bit little-endian; the bitmap of the same name.
BOOL CToolBar::LoadToolBar(LPCSTR name) {
  HINSTANCE inst = AfxGetResourceHandle();
  ResourceBytes r = findResource(inst, name, MAKEINTRESOURCEA(241));
  if (r.size < 8 || word(r.data) != 1) return FALSE;
  int cx = word(r.data + 2), cy = word(r.data + 4), count = word(r.data + 6);
  if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) return FALSE;
  if (DWORD(8 + 2 * count) > r.size) return FALSE;
  std::vector<UINT> ids(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ids[size_t(i)] = word(r.data + 8 + 2 * i);
  SetSizes(CSize(cx + 7, cy + 7), CSize(cx, cy));
  if (!LoadBitmap(name)) return FALSE;
  return SetButtons(ids.data(), count);
}

BOOL CToolBar::LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCEA(id)); }

BOOL CToolBar::LoadBitmap(LPCSTR name) {
  HINSTANCE inst = AfxGetResourceHandle();
  HBITMAP bmp = ::LoadBitmapA(inst, name);
  if (!bmp) return FALSE;
  m_hInstImageWell = inst;
  m_hRsrcImageWell = ::FindResourceA(inst, name, RT_BITMAP);
  return SetBitmap(bmp);
}

// The image well: the images side by side, m_sizeImage each.
BOOL CToolBar::SetBitmap(HBITMAP bitmap) {
  if (!bitmap || !m_hWnd) return FALSE;
  BITMAP info{};
  ::GetObjectA(bitmap, sizeof info, &info);
  int images = m_sizeImage.cx > 0 ? int(info.bmWidth / m_sizeImage.cx) : 0;
  if (m_hbmImageWell) {
    TBREPLACEBITMAP rb{};
    rb.hInstOld = nullptr;
    rb.nIDOld = UINT_PTR(m_hbmImageWell);
    rb.hInstNew = nullptr;
    rb.nIDNew = UINT_PTR(bitmap);
    rb.nButtons = images;
    if (!::SendMessageA(m_hWnd, TB_REPLACEBITMAP, 0, LPARAM(&rb))) return FALSE;
    ::DeleteObject(m_hbmImageWell);
  } else {
    TBADDBITMAP ab{nullptr, UINT_PTR(bitmap)};
    if (::SendMessageA(m_hWnd, TB_ADDBITMAP, WPARAM(images), LPARAM(&ab)) < 0) return FALSE;
  }
  m_hbmImageWell = bitmap;
  return TRUE;
}

BOOL CToolBar::SetButtons(const UINT *ids, int count) {
  if (!m_hWnd || count < 0) return FALSE;
  while (::SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0) > 0) ::SendMessageA(m_hWnd, TB_DELETEBUTTON, 0, 0);
  std::vector<TBBUTTON> buttons(static_cast<size_t>(count));
  int image = 0;
  for (int i = 0; i < count; ++i) {
    TBBUTTON &b = buttons[size_t(i)];
    b = TBBUTTON{};
    UINT id = ids ? ids[i] : 0;
    b.idCommand = int(id);
    b.fsState = TBSTATE_ENABLED;
    if (id == ID_SEPARATOR && ids) {
      b.fsStyle = TBSTYLE_SEP;
      b.iBitmap = kSeparatorWidth;
    } else {
      b.fsStyle = TBSTYLE_BUTTON;
      b.iBitmap = image++;
    }
  }
  if (count && !::SendMessageA(m_hWnd, TB_ADDBUTTONSA, WPARAM(count), LPARAM(buttons.data()))) return FALSE;
  m_nCount = count;
  return TRUE;
}

int CToolBar::GetButtonCount() const { return m_hWnd ? int(::SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0)) : 0; }

int CToolBar::CommandToIndex(UINT id) const { return int(::SendMessageA(m_hWnd, TB_COMMANDTOINDEX, id, 0)); }

UINT CToolBar::GetItemID(int index) const {
  TBBUTTON b{};
  if (!::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(index), LPARAM(&b))) return 0;
  return UINT(b.idCommand);
}

void CToolBar::GetItemRect(int index, LPRECT rect) const {
  *rect = RECT{0, 0, 0, 0};
  ::SendMessageA(m_hWnd, TB_GETITEMRECT, WPARAM(index), LPARAM(rect));
}

UINT CToolBar::GetButtonStyle(int index) const {
  TBBUTTON b{};
  if (!::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(index), LPARAM(&b))) return 0;
  return UINT(b.fsStyle) | UINT(b.fsState) << 16;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_BYINDEX | TBIF_STYLE | TBIF_STATE;
  info.fsStyle = BYTE(style);
  info.fsState = BYTE(style >> 16);
  if (!(style >> 16)) {
    TBBUTTON b{};
    ::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(index), LPARAM(&b));
    info.fsState = b.fsState;
  }
  ::SendMessageA(m_hWnd, TB_SETBUTTONINFOA, WPARAM(index), LPARAM(&info));
}

void CToolBar::GetButtonInfo(int index, UINT &id, UINT &style, int &image) const {
  TBBUTTON b{};
  if (!::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(index), LPARAM(&b))) {
    id = style = 0;
    image = 0;
    return;
  }
  id = UINT(b.idCommand);
  style = UINT(b.fsStyle) | UINT(b.fsState) << 16;
  image = b.iBitmap;
}

// A separator's image is its width.
void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_BYINDEX | TBIF_COMMAND | TBIF_STYLE;
  info.idCommand = int(id);
  info.fsStyle = BYTE(style);
  if (style & TBSTYLE_SEP) {
    info.dwMask |= TBIF_SIZE;
    info.cx = WORD(std::max(0, image));
  } else {
    info.dwMask |= TBIF_IMAGE;
    info.iImage = image;
  }
  ::SendMessageA(m_hWnd, TB_SETBUTTONINFOA, WPARAM(index), LPARAM(&info));
}

BOOL CToolBar::SetButtonText(int index, LPCSTR text) {
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_BYINDEX | TBIF_TEXT;
  info.pszText = const_cast<LPSTR>(text ? text : "");
  return ::SendMessageA(m_hWnd, TB_SETBUTTONINFOA, WPARAM(index), LPARAM(&info)) > 0;
}

CString CToolBar::GetButtonText(int index) const {
  char buffer[256] = "";
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_BYINDEX | TBIF_TEXT;
  info.pszText = buffer;
  info.cchText = sizeof buffer;
  ::SendMessageA(m_hWnd, TB_GETBUTTONINFOA, WPARAM(index), LPARAM(&info));
  return CString(buffer);
}

// A docked bar starts with a grip to move it by; a floating one is moved by its caption.
void CToolBar::ApplyIndent() {
  if (!m_hWnd) return;
  int indent = IsFloating() ? 0 : m_nGripper;
  ::SendMessageA(m_hWnd, TB_SETINDENT, WPARAM(indent), 0);
}

// Rows no wider than width (the grip included): a row breaks before a button that does not
// fit; a separator where a row breaks ends that row and becomes a gap (its width on a flat
// bar, two thirds of it otherwise). With commit the wraps go to the control.
CSize CToolBar::WrapTo(int width, BOOL commit) {
  int n = GetButtonCount();
  int indent = IsFloating() ? 0 : m_nGripper;
  BOOL flat = (GetStyle() & TBSTYLE_FLAT) != 0;
  std::vector<TBBUTTON> b(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) ::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(i), LPARAM(&b[size_t(i)]));
  auto sep = [&](int i) { return (b[size_t(i)].fsStyle & TBSTYLE_SEP) != 0; };
  auto hidden = [&](int i) { return (b[size_t(i)].fsState & TBSTATE_HIDDEN) != 0; };
  auto widthOf = [&](int i) {
    if (sep(i)) return b[size_t(i)].iBitmap > 0 ? b[size_t(i)].iBitmap : kSeparatorWidth;
    return int(m_sizeButton.cx);
  };
  std::vector<bool> wrap(size_t(std::max(n, 0)), false);
  int x = indent, lastInRow = -1;
  for (int i = 0; i < n; ++i) {
    if (hidden(i)) continue;
    int w = widthOf(i);
    if (lastInRow >= 0 && x + w > width) {
      int at = sep(i) ? i : lastInRow;
      wrap[size_t(at)] = true;
      x = indent + (sep(i) ? 0 : w);
      lastInRow = sep(i) ? -1 : i;
      continue;
    }
    x += w;
    lastInRow = i;
  }
  // measure as the control places them
  int maxX = indent, y = 0, bh = m_sizeButton.cy;
  x = indent;
  BOOL any = FALSE;
  for (int i = 0; i < n; ++i) {
    if (hidden(i)) continue;
    any = TRUE;
    int w = widthOf(i);
    if (wrap[size_t(i)] && sep(i)) {
      y += bh + (flat ? w : w * 2 / 3);
      x = indent;
      continue;
    }
    x += w;
    maxX = std::max(maxX, x);
    if (wrap[size_t(i)]) {
      y += bh;
      x = indent;
    }
  }
  // the last row counts unless the last visible item closed it
  int lastVisible = -1;
  for (int i = n - 1; i >= 0 && lastVisible < 0; --i)
    if (!hidden(i)) lastVisible = i;
  if (!any) y = 0;
  else if (lastVisible < 0 || !wrap[size_t(lastVisible)]) y += bh;
  if (commit) {
    for (int i = 0; i < n; ++i) {
      BYTE s = b[size_t(i)].fsState;
      BYTE now = wrap[size_t(i)] ? BYTE(s | TBSTATE_WRAP) : BYTE(s & ~TBSTATE_WRAP);
      if (now == s) continue;
      TBBUTTONINFOA info{};
      info.cbSize = sizeof info;
      info.dwMask = TBIF_BYINDEX | TBIF_STATE;
      info.fsState = now;
      ::SendMessageA(m_hWnd, TB_SETBUTTONINFOA, WPARAM(i), LPARAM(&info));
    }
  }
  return CSize(maxX, std::max(y, int(m_sizeButton.cy)));
}

CSize CToolBar::CalcLayout(DWORD mode, int length) {
  BOOL commit = (mode & LM_COMMIT) != 0;
  if (commit) ApplyIndent();
  if (mode & LM_VERTDOCK) return WrapTo(0, commit);  // a button a row
  if (mode & LM_HORZDOCK) return WrapTo(32767, commit);
  if (mode & LM_MRUWIDTH) return WrapTo(m_nMRUWidth, commit);
  if (mode & LM_LENGTHY) {
    // the narrowest rows whose height fits length, by a binary search over the width
    CSize one = WrapTo(32767, FALSE);
    int lo = m_sizeButton.cx, hi = std::max<int>(one.cx, lo);
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (WrapTo(mid, FALSE).cy <= length) hi = mid;
      else lo = mid + 1;
    }
    CSize s = WrapTo(lo, commit);
    if (commit) m_nMRUWidth = s.cx;
    return s;
  }
  CSize s = WrapTo(length < 0 ? m_nMRUWidth : length, commit);
  if (commit && length >= 0) m_nMRUWidth = s.cx;
  return s;
}

CSize CToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize s = CalcLayout(horz ? LM_HORZDOCK : LM_VERTDOCK, -1);
  if (stretch) {
    if (horz) s.cx = 32767;
    else s.cy = 32767;
  }
  return s;
}

CSize CToolBar::CalcDynamicLayout(int length, DWORD mode) {
  if ((mode & (LM_HORZDOCK | LM_VERTDOCK)) && !(mode & LM_COMMIT)) return CalcFixedLayout(mode & LM_STRETCH, mode & LM_HORZ);
  CSize s = CalcLayout(mode, length);
  if ((mode & LM_STRETCH) && (mode & LM_HORZDOCK)) s.cx = 32767;
  return s;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd *target, BOOL disableIfNoHandler) {
  CToolCmdUI ui;
  ui.m_pOther = this;
  ui.m_nIndexMax = UINT(GetButtonCount());
  for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
    TBBUTTON b{};
    ::SendMessageA(m_hWnd, TB_GETBUTTON, ui.m_nIndex, LPARAM(&b));
    if (b.fsStyle & TBSTYLE_SEP) continue;
    ui.m_nID = UINT(b.idCommand);
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

namespace {
// Whether the frame that shows a bar's prompts shows the prompt of `id` now.
bool FlybyPromptShown(CControlBar *bar, int id) {
  CFrameWnd *frame = bar->GetDockingFrame();
  if (CWnd *owner = bar->GetOwner(); owner && owner->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
    frame = static_cast<CFrameWnd *>(owner);
  return !frame || frame->m_nIDLastMessage == UINT(id);
}
}  // namespace

// Mouse and tip traffic first passes here: fly-by prompts, moving the bar by its grip or
// empty space, and tips only while the bar asks for them.
LRESULT CToolBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE: {
      if (m_dwStyle & CBRS_FLYBY) {
        POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
        int hit = int(::SendMessageA(m_hWnd, TB_HITTEST, 0, LPARAM(&p)));
        int id = hit >= 0 ? int(GetItemID(hit)) : 0;
        if (id != m_nFlybyID) {
          if (id || m_nFlybyID > 0) SetStatusText(id);
          m_nFlybyID = id;
          if (id) ::SetTimer(m_hWnd, kFlybyTimer, kFlybyPeriod, nullptr);
        }
      }
      break;
    }
    case WM_TIMER:
      if (wParam == kFlybyTimer) {
        POINT p;
        ::GetCursorPos(&p);
        if (::WindowFromPoint(p) != m_hWnd) {
          ::KillTimer(m_hWnd, kFlybyTimer);
          // the idle prompt comes back only over this bar's own prompt: a bar the pointer
          // moved on to may have put up its button's prompt already
          if (m_nFlybyID > 0 && FlybyPromptShown(this, m_nFlybyID)) SetStatusText(0);
          m_nFlybyID = -1;
        }
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      int hit = int(::SendMessageA(m_hWnd, TB_HITTEST, 0, LPARAM(&p)));
      if (hit < 0 && m_pDockBar && m_dwDockStyle) {
        CPoint screen(p);
        ClientToScreen(&screen);
        AfxTrackControlBar(this, screen);
        return 0;
      }
      return DefWindowProc(msg, wParam, lParam);  // the control presses its button
    }
    case WM_NOTIFY: {
      NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
      if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW) && !(m_dwStyle & CBRS_TOOLTIPS)) return 0;
      break;
    }
    case WM_HELPHITTEST: {
      // help on a button is help on its command
      POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
      int hit = int(::SendMessageA(m_hWnd, TB_HITTEST, 0, LPARAM(&p)));
      UINT id = hit >= 0 ? GetItemID(hit) : 0;
      return id ? LRESULT(HID_BASE_COMMAND + id) : 0;
    }
    case WM_PAINT: {
      // the control paints its buttons; a derived bar draws over them in DoPaint
      LRESULT r = CControlBar::WindowProc(msg, wParam, lParam);
      CClientDC dc(this);
      DoPaint(&dc);
      return r;
    }
    case WM_NCDESTROY: ::KillTimer(m_hWnd, kFlybyTimer); break;
    default: break;
  }
  return CControlBar::WindowProc(msg, wParam, lParam);
}
