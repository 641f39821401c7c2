// CStatusBar over the common-controls status bar: panes by command id, their widths and
// styles, texts, and pane states through the command route.
#include <win/afxext.h>

#include <algorithm>

// Keeps the panes in m_panes and mirrors them into the common status control: UpdateParts sends
// the right edges, ShowPane one pane's text and border. SetIndicators builds the list, and the
// setters change it by index and then send only what changed. On an update pass OnUpdateCmdUI
// offers each pane with a command id to the target through CStatusCmdUI, whose answers come back
// as style and text changes. WindowProc treats the text of pane 0 as the window's own text and
// recomputes the edges when the bar is resized.
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

// A pane's state through the command route: disabled panes show no text, checked ones
// stand out.
class CStatusCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    CStatusBar *bar = static_cast<CStatusBar *>(m_pOther);
    UINT style = bar->GetPaneStyle(int(m_nIndex));
    UINT now = on ? style & ~UINT(SBPS_DISABLED) : style | SBPS_DISABLED;
    // The style is written only when it differs, so repeated update passes don't redraw an
    // unchanged pane.
    if (now != style) bar->SetPaneStyle(int(m_nIndex), now);
  }
  void SetCheck(int check) override {
    CStatusBar *bar = static_cast<CStatusBar *>(m_pOther);
    UINT style = bar->GetPaneStyle(int(m_nIndex));
    UINT now = check ? style | SBPS_POPOUT : style & ~UINT(SBPS_POPOUT);
    if (now != style) bar->SetPaneStyle(int(m_nIndex), now);
  }
  void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
  void SetText(LPCSTR text) override { static_cast<CStatusBar *>(m_pOther)->SetPaneText(int(m_nIndex), text); }
};

}  // namespace

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar() {
  // Destroyed in the body, while m_panes still exists, because messages sent during destruction
  // can still arrive in WindowProc.
  if (m_hWnd) DestroyWindow();
}

BOOL CStatusBar::Create(CWnd *parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, id); }

BOOL CStatusBar::CreateEx(CWnd *parent, DWORD ctrlStyle, DWORD style, UINT id) {
  // Only the low 16 bits of ctrlStyle, the control's own styles, are taken. The two CCS_ flags
  // stop the control from placing and sizing itself along its parent's edge.
  DWORD wstyle = TakeStyle(style, parent) | (ctrlStyle & 0xFFFF) | CCS_NOPARENTALIGN | CCS_NORESIZE;
  if (!CWnd::CreateEx(0, STATUSCLASSNAMEA, nullptr, wstyle, CRect(0, 0, 0, 0), parent, id)) return FALSE;
  RouteTo(parent);
  return TRUE;
}

// A pane's width is its string's text width; ID_SEPARATOR panes are 0 wide, and the first
// of them (the message pane) takes what the others leave.
BOOL CStatusBar::SetIndicators(const UINT *ids, int count) {
  // The upper limit keeps every pane index within the low byte of SB_SETTEXT's wParam, since
  // ShowPane puts the border flags in the bits above it.
  if (!m_hWnd || count < 0 || count > 255) return FALSE;
  m_panes.clear();
  HDC dc = ::GetDC(m_hWnd);
  // The text must be measured in the control's own font; a fresh DC has the system font selected.
  // The old font goes back before the DC is released.
  HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
  BOOL stretchTaken = FALSE;
  BOOL ok = TRUE;
  for (int i = 0; i < count; ++i) {
    // With a null ids array every pane becomes a separator.
    Pane p{ids ? ids[i] : 0, SBPS_NORMAL, 0, CString()};
    if (p.id != ID_SEPARATOR) {
      CString text;
      // A string that can't be loaded makes the result FALSE but doesn't stop the loop: the pane
      // stays with empty text and width 0, so later panes keep their indexes.
      if (!text.LoadString(p.id)) ok = FALSE;
      SIZE s{0, 0};
      ::GetTextExtentPoint32A(dc, text, text.GetLength(), &s);
      p.width = s.cx;
      p.text = text;
    } else if (!stretchTaken) {
      p.style = SBPS_NOBORDERS | SBPS_STRETCH;
      stretchTaken = TRUE;
    }
    m_panes.push_back(p);
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  m_nCount = count;
  // The parts must exist in the control before ShowPane can give them text.
  UpdateParts();
  for (int i = 0; i < count; ++i) ShowPane(i);
  return ok;
}

int CStatusBar::CommandToIndex(UINT id) const {
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i].id == id) return int(i);
  return -1;
}

UINT CStatusBar::GetItemID(int index) const {
  return index >= 0 && size_t(index) < m_panes.size() ? m_panes[size_t(index)].id : 0;
}

// The rectangle is zeroed first, so it is empty if the control doesn't fill it in.
void CStatusBar::GetItemRect(int index, LPRECT rect) const {
  *rect = RECT{0, 0, 0, 0};
  ::SendMessageA(m_hWnd, SB_GETRECT, WPARAM(index), LPARAM(rect));
}

void CStatusBar::GetPaneInfo(int index, UINT &id, UINT &style, int &width) const {
  if (index < 0 || size_t(index) >= m_panes.size()) {
    id = style = 0;
    width = 0;
    return;
  }
  const Pane &p = m_panes[size_t(index)];
  id = p.id;
  style = p.style;
  width = p.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || size_t(index) >= m_panes.size()) return;
  Pane &p = m_panes[size_t(index)];
  p.id = id;
  p.style = style;
  // A negative width would make a right edge lie left of the one before it. The pane's text is
  // left as it was.
  p.width = std::max(0, width);
  UpdateParts();
  ShowPane(index);
}

UINT CStatusBar::GetPaneStyle(int index) const {
  return index >= 0 && size_t(index) < m_panes.size() ? m_panes[size_t(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style) {
  if (index < 0 || size_t(index) >= m_panes.size()) return;
  m_panes[size_t(index)].style = style;
  if ((style & SBPS_STRETCH) != 0) UpdateParts();
  ShowPane(index);
}

CString CStatusBar::GetPaneText(int index) const {
  return index >= 0 && size_t(index) < m_panes.size() ? m_panes[size_t(index)].text : CString();
}

void CStatusBar::GetPaneText(int index, CString &text) const { text = GetPaneText(index); }

BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL update) {
  if (index < 0 || size_t(index) >= m_panes.size()) return FALSE;
  CString t = text ? text : "";
  Pane &p = m_panes[size_t(index)];
  // Unchanged text succeeds without a message to the control, which avoids flicker when handlers
  // set the same text on each pass.
  if (p.text == t) return TRUE;
  p.text = t;
  // With update FALSE the text is only stored, and the control keeps its old text until ShowPane
  // next runs for this pane.
  if (update) ShowPane(index);
  return TRUE;
}

// What the control shows for a pane: its text (none while disabled) with its border.
void CStatusBar::ShowPane(int index) {
  // There is no range check here; callers pass an index they have already checked against m_panes.
  const Pane &p = m_panes[size_t(index)];
  UINT flags = p.style & (SBT_NOBORDERS | SBT_POPOUT);
  // Only the displayed text is blanked. The stored one stays in m_panes, so enabling the pane
  // again brings it back.
  LPCSTR text = (p.style & SBPS_DISABLED) ? "" : LPCSTR(p.text);
  CWnd::DefWindowProc(SB_SETTEXTA, WPARAM(UINT(index) | flags), LPARAM(text));
}

// Right edges of the panes: fixed panes their widths, the stretching one the rest.
void CStatusBar::UpdateParts() {
  if (!m_hWnd || m_panes.empty()) return;
  CRect client;
  GetClientRect(&client);
  int fixed = 0;
  for (const Pane &p : m_panes)
    if (!(p.style & SBPS_STRETCH)) fixed += p.width;
  // In a client 500 wide with a stretching pane followed by panes of 60 and 40, fixed is 100 and
  // spare is 400, giving edges 400, 460 and 500. In a client 80 wide spare is 0, and the edges are
  // 0, 60 and 100.
  int spare = std::max(0, client.Width() - fixed);
  std::vector<int> edges;
  int x = 0;
  for (const Pane &p : m_panes) {
    x += (p.style & SBPS_STRETCH) ? spare : p.width;
    edges.push_back(x);
  }
  CWnd::DefWindowProc(SB_SETPARTS, WPARAM(edges.size()), LPARAM(edges.data()));
}

CSize CStatusBar::CalcFixedLayout(BOOL stretch, BOOL) {
  // This height stands when there is no window yet or the font can't be measured; otherwise a font
  // 16 high gives 16 + 6 = 22.
  int h = 20;
  if (m_hWnd) {
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    if (::GetTextMetricsA(dc, &tm)) h = tm.tmHeight + 6;
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
  }
  // When stretching, the width is just a very large number, to be cut down to the room there is.
  return CSize(stretch ? 32767 : 0, h);
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd *target, BOOL) {
  CStatusCmdUI ui;
  ui.m_pOther = this;
  ui.m_nIndexMax = UINT(m_panes.size());
  // The loop counts in ui's own m_nIndex, because the overrides in CStatusCmdUI read it to find
  // their pane.
  for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
    ui.m_nID = m_panes[ui.m_nIndex].id;
    if (ui.m_nID == ID_SEPARATOR) continue;
    // a pane without a handler keeps its state
    ui.DoUpdate(target, FALSE);
  }
}

// The window text is the message pane's text (SetMessageText sets it).
LRESULT CStatusBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT:
      // Before SetIndicators there is no pane to hold the text, so the base class handles the
      // message; the two reading messages do the same.
      if (m_panes.empty()) break;
      SetPaneText(0, reinterpret_cast<LPCSTR>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      if (m_panes.empty()) break;
      LPSTR out = reinterpret_cast<LPSTR>(lParam);
      if (!out || wParam == 0) return 0;
      const CString &t = m_panes[0].text;
      // wParam counts the terminator. With a 4-byte buffer and the bytes 61 62 C3 A9, n starts at
      // 3; the byte there, A9, continues a character, so n drops to 2 and only "ab" is copied.
      size_t n = std::min<size_t>(size_t(t.GetLength()), size_t(wParam) - 1);
      while (n > 0 && n < size_t(t.GetLength()) && (BYTE(LPCSTR(t)[n]) & 0xC0) == 0x80) --n;  // whole characters
      std::copy_n(LPCSTR(t), n, out);
      out[n] = '\0';
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
      if (m_panes.empty()) break;
      return m_panes[0].text.GetLength();
    case WM_SIZE: {
      // The base class goes first so that UpdateParts measures the client area after the control
      // has handled its new size.
      LRESULT r = CControlBar::WindowProc(msg, wParam, lParam);
      UpdateParts();
      return r;
    }
    default: break;
  }
  return CControlBar::WindowProc(msg, wParam, lParam);
}
