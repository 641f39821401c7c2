// The customizable toolbar: the list of bars, customize mode, item helpers and the state
// files (a state archive and its images file).
#include "uiframework.h"
#include "uifiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#ifndef CB_GETHORIZONTALEXTENT
#define CB_GETHORIZONTALEXTENT 0x015D
#define CB_SETHORIZONTALEXTENT 0x015E
#define CB_GETDROPPEDWIDTH 0x015F
#define CB_SETDROPPEDWIDTH 0x0160
#endif

namespace {
// Holds the bars whose windows exist, in order of creation. OnCreate adds a bar, and OnDestroy or
// the destructor takes it out. The list doesn't own the bars.
std::vector<CCToolBar *> g_bars;
// Written only by SetCustomizeModeAll, and only after the bars have been told, so OnCustomizeMode
// still sees the old value here during a switch.
BOOL g_customize = FALSE;
// Wraps from 255 to 0. As 256 is a multiple of 8, the g_step % 8 used for the brush origin runs on
// from 7 to 0 without a jump.
uint8_t g_step = 0;
TOOLBARMSGBOXHOOK g_msgHook = nullptr;
// 16 MiB (16,777,216 bytes), the limit LoadState hands to uifiles::Read.
constexpr uint64_t kMaxStateFile = 16 << 20;

// An installed hook takes the place of the message box and its return value becomes the answer.
// Without a main window the box has no owner.
int ShowBarMessage(LPCSTR text, UINT style) {
  if (g_msgHook) return g_msgHook(text, style);
  CWnd *main = AfxGetMainWnd();
  return MessageBoxA(main ? main->m_hWnd : nullptr, text, "", style);
}

}  // namespace

void SetToolBarMessageBoxHook(TOOLBARMSGBOXHOOK hook) { g_msgHook = hook; }
int LvToolBarMessage(LPCSTR text, UINT style) { return ShowBarMessage(text, style); }
BOOL IsCustomizeMode() { return g_customize; }
const std::vector<CCToolBar *> &ToolBarList() { return g_bars; }
CSize ToolBarButtonSize(BOOL small) { return small ? CSize(24, 23) : CSize(31, 31); }
CSize ToolBarImageSize(BOOL small) { return small ? CSize(17, 16) : CSize(24, 24); }

void SetCustomizeModeAll(BOOL on) {
  // Brought to exactly TRUE or FALSE, since the next line compares values: a caller's 2 would
  // otherwise differ from a stored 1 and switch again.
  on = on ? TRUE : FALSE;
  if (on == g_customize) return;
// After a restart, bars already told are told again, so OnCustomizeMode must give the same result
// when repeated.
restart:
  for (size_t i = 0, n = g_bars.size(); i < g_bars.size(); i++) {
    g_bars[i]->OnCustomizeMode(on);
    if (g_bars.size() != n) goto restart;  // a bar came or went: walk again from the head
  }
  g_customize = on;
  // Runs after g_customize is set, because painting and the idle update both ask IsCustomizeMode:
  // the marks appear or go, and on leaving the mode the hosted controls get their command state
  // back.
  for (CCToolBar *bar : g_bars) {
    bar->Invalidate();
    bar->UpdateWindow();
    bar->SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
  }
}

void LvUiFrameworkResources();

HBRUSH ToolBarHighlightBrush() {
  // Built once and kept for the life of the process, so callers must not delete it. A null result
  // is kept too, and DrawCustomizeMarks then draws a focus rectangle instead.
  static HBRUSH brush = [] {
    LvUiFrameworkResources();
    HBITMAP stripes = ::LoadBitmapA(LvThisModule(), MAKEINTRESOURCEA(136));
    HBRUSH b = stripes ? ::CreatePatternBrush(stripes) : nullptr;
    // The pattern brush keeps its own copy of the pixels, so the bitmap can go at once.
    if (stripes) ::DeleteObject(stripes);
    return b;
  }();
  return brush;
}

int ToolBarHighlightStep() { return g_step; }

// Moves the highlight on by one step. The viewer's highlights step in either mode, the bars' only
// in customize mode. The marks are drawn straight over the old ones, with no invalidation, because
// the brush frame covers the same pixels each time.
void StepToolBarHighlight() {
  g_step++;
  StepViewerHighlights();
  if (!g_customize) return;
  for (CCToolBar *bar : g_bars)
    if (bar->m_selected >= 0 && bar->m_hWnd) {
      HDC dc = ::GetDC(bar->m_hWnd);
      bar->DrawCustomizeMarks(dc);
      ::ReleaseDC(bar->m_hWnd, dc);
    }
}

BEGIN_MESSAGE_MAP(CCToolBar, CToolBar)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

UINT CustomizeMessage() {
  // The system gives the same number for the same string throughout a session, but only at run
  // time. That is why WindowProc compares such a message under default and not as a case label.
  static UINT m = RegisterWindowMessageA("CTBMTOOLBAR_CUSTOMIZE");
  return m;
}
UINT DragFromCollectionMessage() {
  static UINT m = RegisterWindowMessageA("CTBMTOOLBAR_DRAGFROMCOLLECTION");
  return m;
}
UINT DragFromToolBarMessage() {
  static UINT m = RegisterWindowMessageA("CTBMTOOLBAR_DRAGFROMTOOLBAR");
  return m;
}

void CCToolBar::GetCommandText(UINT id, CString &text) {
  // An id without a string resource gives an empty text, never the caller's old one.
  if (!text.LoadString(id)) text.Empty();
}

CSize CCToolBar::CalcFixedLayout(BOOL stretch, BOOL horz) {
  CSize s = CToolBar::CalcFixedLayout(stretch, horz);
  // The base layout may have moved the separators that hold places for the controls, so the
  // control windows follow afterwards.
  PlaceControls();
  return s;
}

CSize CCToolBar::CalcDynamicLayout(int length, DWORD mode) {
  CSize s = CToolBar::CalcDynamicLayout(length, mode);
  // Without LM_COMMIT the layout is only measured and the buttons stay where they are, so there is
  // nothing for the controls to follow.
  if (mode & LM_COMMIT) PlaceControls();
  return s;
}

namespace {
// Updates one button of the bar (state bits through the toolbar window).
class CCToolCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    // Tells DoUpdate that a handler has decided the state; otherwise it would disable the button
    // for want of a handler. OnUpdateCmdUI clears the flag before each button.
    m_bEnableChanged = TRUE;
    SetBit(TBSTATE_ENABLED, on);
  }
  // 0 clears both bits, 1 means checked and 2 indeterminate, and the other bits are kept: enabled
  // and checked (0x05) with check 2 becomes 0x14. Nothing is sent when the state is unchanged,
  // which spares a repaint at each idle update.
  void SetCheck(int check) override {
    BYTE s = State();
    BYTE now = BYTE(s & ~(TBSTATE_CHECKED | TBSTATE_INDETERMINATE));
    if (check == 1) now |= TBSTATE_CHECKED;
    else if (check == 2) now |= TBSTATE_INDETERMINATE;
    if (now != s) SetState(now);
  }
  void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
  // Leaves the button's label alone, whatever text an update handler offers.
  void SetText(LPCSTR) override {}
  BYTE State() const {
    // Read from the window each time, so that an Enable followed by a SetCheck in one handler
    // builds on the first change.
    TBBUTTON b{};
    ::SendMessageA(m_pOther->m_hWnd, TB_GETBUTTON, m_nIndex, LPARAM(&b));
    return b.fsState;
  }

 private:
  void SetState(BYTE s) {
    TBBUTTONINFOA info{};
    info.cbSize = sizeof info;
    // TBIF_BYINDEX makes m_nIndex a position; without it the toolbar would take the number as a
    // command id.
    info.dwMask = TBIF_BYINDEX | TBIF_STATE;
    info.fsState = s;
    ::SendMessageA(m_pOther->m_hWnd, TB_SETBUTTONINFOA, m_nIndex, LPARAM(&info));
  }
  void SetBit(BYTE bit, BOOL on) {
    BYTE s = State();
    BYTE now = on ? BYTE(s | bit) : BYTE(s & ~bit);
    if (now != s) SetState(now);
  }
};

// A hosted control updated like a dialog's control; customize mode keeps it disabled.
class CControlCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    m_bEnableChanged = TRUE;
    // The flag above is set even in customize mode, but the window isn't touched, so the disabling
    // done by OnCustomizeMode holds until the mode ends.
    if (!IsCustomizeMode()) CCmdUI::Enable(on);
  }
  void SetCheck(int check) override {
    if (CCtrlFactory::KindOf(m_pOther) == CCtrlFactory::kButton) m_pOther->SendMessage(BM_SETCHECK, WPARAM(check), 0);
  }
  void SetText(LPCSTR) override {}
};
}  // namespace

// Works in two passes: first the real buttons through CCToolCmdUI, then the hosted controls
// through CControlCmdUI. The separators that stand for controls are skipped in the first pass.
void CCToolBar::OnUpdateCmdUI(CFrameWnd *target, BOOL disableIfNoHandler) {
  CCToolCmdUI ui;
  ui.m_pOther = this;
  ui.m_nIndexMax = UINT(GetButtonCount());
  BOOL flat = (GetStyle() & TBSTYLE_FLAT) != 0;
  for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
    TBBUTTON b{};
    ::SendMessageA(m_hWnd, TB_GETBUTTON, ui.m_nIndex, LPARAM(&b));
    if (b.fsStyle & TBSTYLE_SEP) continue;
    ui.m_nID = UINT(b.idCommand);
    ui.m_bEnableChanged = FALSE;
    // The state before any handler ran, kept to notice below that a check was taken away.
    BYTE before = b.fsState;
    // the bar's own update handler first, then the frame's route
    if (!CCmdTarget::OnCmdMsg(ui.m_nID, int(CN_UPDATE_COMMAND_UI), &ui, nullptr) && target)
      ui.DoUpdate(target, disableIfNoHandler);
    // On a flat bar, a button that has just lost its check has its whole rectangle repainted.
    if (flat && (before & TBSTATE_CHECKED) && !(ui.State() & TBSTATE_CHECKED)) {
      RECT r;
      GetItemRect(int(ui.m_nIndex), &r);
      InvalidateRect(&r);
    }
  }
  for (CWnd *c : m_controls) {
    if (!c->m_hWnd || !target) continue;
    CControlCmdUI cu;
    cu.m_pOther = c;
    cu.m_nID = UINT(c->GetDlgCtrlID());
    // Only a control of the button kind is disabled when its command has no handler; an edit field
    // or list stays usable.
    cu.DoUpdate(target, disableIfNoHandler && CCtrlFactory::KindOf(c) == CCtrlFactory::kButton);
  }
}

void CCToolBar::DoPaint(CDC *dc) {
  if (!IsCustomizeMode() || !dc) return;
  DrawCustomizeMarks(dc->GetSafeHdc());
}

CCToolBar::CCToolBar() = default;

CCToolBar::~CCToolBar() {
  // Finds nothing when OnDestroy has already run; it matters for a bar deleted while still listed,
  // which would leave a dangling pointer in g_bars.
  auto it = std::find(g_bars.begin(), g_bars.end(), this);
  if (it != g_bars.end()) g_bars.erase(it);
  if (m_dropTarget) {  // a bar deleted before its window went
    m_dropTarget->Revoke();
    delete m_dropTarget;
    m_dropTarget = nullptr;
  }
  for (CWnd *c : m_controls) {
    LvForgetControlToken(c);
    if (c->m_hWnd) c->DestroyWindow();
    delete c;
  }
  for (HBITMAP b : m_bitmaps) ::DeleteObject(b);
}

int CCToolBar::AddKeptBitmap(HBITMAP bitmap) {
  // The toolbar goes on using the handle it is given, so it gets a copy that lives in m_bitmaps
  // until the destructor. The caller keeps its own bitmap. The result is the new image's index, or
  // -1 on failure.
  HBITMAP copy = m_hWnd ? CopyBitmap(bitmap, nullptr) : nullptr;
  if (!copy) return -1;
  TBADDBITMAP ab{nullptr, UINT_PTR(copy)};
  int img = int(::SendMessageA(m_hWnd, TB_ADDBITMAP, 1, LPARAM(&ab)));
  if (img < 0) ::DeleteObject(copy);
  else m_bitmaps.push_back(copy);
  return img;
}

int CCToolBar::OnCreate(LPCREATESTRUCT cs) {
  (void)cs;
  // The platform toolbar must exist first; a bar whose creation fails is never listed.
  if (Default() == -1) return -1;
  if (m_titleId) {
    CString title;
    if (title.LoadString(m_titleId)) SetWindowText(title);
  }
  g_bars.push_back(this);
  m_dropTarget = new CCustomizeDropTarget(this);
  // A failed registration doesn't stop the creation. The bar simply has no drop target, and the
  // null pointer records that for the clean-up code.
  if (!m_dropTarget->Register(this)) {
    delete m_dropTarget;
    m_dropTarget = nullptr;
  }
  return 0;
}

void CCToolBar::OnDestroy() {
  auto it = std::find(g_bars.begin(), g_bars.end(), this);
  if (it != g_bars.end()) g_bars.erase(it);
  if (m_dropTarget) {
    // Revoked while the window still exists, and cleared so that the destructor doesn't free it
    // again.
    m_dropTarget->Revoke();
    delete m_dropTarget;
    m_dropTarget = nullptr;
  }
  Default();
}

void CCToolBar::AdjustLayout() {
  // The frame's layout comes first because it settles where the separators lie, and PlaceControls
  // reads their rectangles.
  if (CFrameWnd *frame = GetParentFrame()) frame->RecalcLayout();
  PlaceControls();
  Invalidate();
  UpdateWindow();
  SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
}

void CCToolBar::OnCustomizeMode(BOOL on) {
  // The selection is dropped on entering and on leaving, so no highlight carries over between
  // modes.
  m_selected = -1;
  for (CWnd *c : m_controls)
    if (c->m_hWnd) c->EnableWindow(!on);
}

// Gives the control behind an item, or null for a button, a plain separator or an index out of
// range. A control's item is a separator whose dwData holds the CWnd pointer, set by
// InsertControlWindow.
CWnd *CCToolBar::ControlAt(int index) const {
  TBBUTTON b{};
  if (!m_hWnd || !::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(index), LPARAM(&b))) return nullptr;
  if (!(b.fsStyle & TBSTYLE_SEP) || !b.dwData) return nullptr;
  CWnd *c = reinterpret_cast<CWnd *>(b.dwData);
  // only what this bar owns counts as its control
  return std::find(m_controls.begin(), m_controls.end(), c) != m_controls.end() ? c : nullptr;
}

UINT CCToolBar::ItemCommand(int index) const {
  if (CWnd *c = ControlAt(index)) return UINT(c->GetDlgCtrlID());
  return GetItemID(index);
}

int CCToolBar::HitTestItem(int x, int y, POINT *offset) {
  // Searches from the last item back. With an item at left 40 and top 2, a hit at (52, 10) gives
  // the offset (12, 8). A control's separator carries the control's id, so it can be hit, unlike a
  // plain one.
  for (int i = GetButtonCount() - 1; i >= 0; i--) {
    RECT rc;
    GetItemRect(i, &rc);
    POINT p{x, y};
    if (!PtInRect(&rc, p)) continue;
    TBBUTTON b{};
    ::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(i), LPARAM(&b));
    if ((b.fsStyle & TBSTYLE_SEP) && b.idCommand == 0) return -1;  // a plain separator is never hit
    if (offset) *offset = POINT{x - rc.left, y - rc.top};
    return i;
  }
  return -1;
}

BOOL CCToolBar::DeleteItem(int index, BOOL destroyControl) {
  // Called while the item and its control are still in place.
  OnRemoveItem(index);
  if (CWnd *c = ControlAt(index)) {
    // Out of the list in either case: with destroyControl FALSE the window lives on and the caller
    // becomes its owner.
    m_controls.erase(std::find(m_controls.begin(), m_controls.end(), c));
    if (destroyControl) {
      LvForgetControlToken(c);
      c->DestroyWindow();
      delete c;
    }
  }
  if (!::SendMessageA(m_hWnd, TB_DELETEBUTTON, WPARAM(index), 0)) return FALSE;
  // Keeps the selection on the same item: with 5 selected, deleting 3 makes it 4.
  if (m_selected == index) m_selected = -1;
  else if (m_selected > index) m_selected--;
  // A plain separator left at the end goes as well, so one call can lower the button count by two;
  // callers must read the count again.
  int n = GetButtonCount();
  if (n > 0) {
    TBBUTTON b{};
    ::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(n - 1), LPARAM(&b));
    if ((b.fsStyle & TBSTYLE_SEP) && b.idCommand == 0) ::SendMessageA(m_hWnd, TB_DELETEBUTTON, WPARAM(n - 1), 0);
  }
  return TRUE;
}

int CCToolBar::InsertSeparator(int index) {
  // The zeroed idCommand and dwData are what make it plain: HitTestItem passes it by and ControlAt
  // gives null.
  TBBUTTON b{};
  b.fsStyle = TBSTYLE_SEP;
  b.iString = -1;
  if (index < 0) index = GetButtonCount();
  if (!::SendMessageA(m_hWnd, TB_INSERTBUTTONA, WPARAM(index), LPARAM(&b))) return -1;
  return index;
}

// Destroys the controls with their items and clears the selection. OnRemoveItem isn't called for
// them, unlike in DeleteItem.
void CCToolBar::RemoveAllButtons() {
  for (CWnd *c : m_controls) {
    LvForgetControlToken(c);
    if (c->m_hWnd) c->DestroyWindow();
    delete c;
  }
  m_controls.clear();
  while (GetButtonCount() > 0)
    if (!::SendMessageA(m_hWnd, TB_DELETEBUTTON, 0, 0)) break;
  m_selected = -1;
}

BOOL CCToolBar::ResetButtons() {
  // From the end back, so that a deletion leaves the indexes still to be visited unchanged.
  for (int i = GetButtonCount() - 1; i >= 0; i--)
    if (ControlAt(i)) DeleteItem(i, TRUE);
  // Controls that had no item on the bar remain after the loop above and are freed here.
  for (CWnd *c : m_controls) {
    LvForgetControlToken(c);
    if (c->m_hWnd) c->DestroyWindow();
    delete c;
  }
  m_controls.clear();
  BOOL ok = TRUE;
  // Without a resource the ordinary buttons stay, and only the controls are gone.
  if (m_resourceId) {
    while (GetButtonCount() > 0)
      if (!::SendMessageA(m_hWnd, TB_DELETEBUTTON, 0, 0)) break;
    ok = LoadToolBar(m_resourceId);
  }
  // Brings the new content in line with the current mode and clears the selection.
  OnCustomizeMode(g_customize);
  return ok;
}

void CCToolBar::SetButtonSize(CSize size) {
  ::SendMessageA(m_hWnd, TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy));
  // Kept beside the window's own value because SaveState writes this member to the file.
  m_sizeButton = size;
}

void CCToolBar::SetBitmapSize(CSize size) {
  ::SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy));
  m_sizeImage = size;
}

void CCToolBar::PlaceControls() {
  for (int i = 0, n = GetButtonCount(); i < n; i++)
    if (CWnd *c = ControlAt(i)) {
      RECT item, own;
      GetItemRect(i, &item);
      c->GetWindowRect(&own);
      int h = own.bottom - own.top;
      // Centres the control in its item without resizing it: in an item from 2 to 33, a control 21
      // high lands at 2 + (31 - 21) / 2 = 7.
      c->SetWindowPos(nullptr, item.left, item.top + (item.bottom - item.top - h) / 2, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Puts a control on the bar behind a separator of its width. On TRUE the bar owns the control and
// will delete it; on FALSE it stays the caller's. An index out of range appends.
BOOL CCToolBar::InsertControlWindow(int index, CWnd *control, BOOL layout) {
  if (!control || !control->m_hWnd) return FALSE;
  RECT rc;
  control->GetWindowRect(&rc);
  TBBUTTON b{};
  b.iBitmap = rc.right - rc.left;  // a separator's width
  b.idCommand = control->GetDlgCtrlID();
  b.fsStyle = TBSTYLE_SEP;
  b.dwData = DWORD_PTR(control);
  b.iString = -1;
  if (index < 0 || index > GetButtonCount()) index = GetButtonCount();
  if (!::SendMessageA(m_hWnd, TB_INSERTBUTTONA, WPARAM(index), LPARAM(&b))) return FALSE;
  // Listed once only, since each entry is deleted when the bar goes.
  if (std::find(m_controls.begin(), m_controls.end(), control) == m_controls.end()) m_controls.push_back(control);
  LvControlToken(control);
  // As a child of the bar, the control is positioned in the bar's client coordinates, the same
  // ones GetItemRect gives.
  control->SetParent(this);
  control->ShowWindow(SW_SHOWNA);
  if (g_customize) control->EnableWindow(FALSE);
  // LoadState passes FALSE for each control and lays the bar out once at the end.
  if (layout) AdjustLayout();
  else PlaceControls();
  return TRUE;
}

// The platform toolbar handles the button-down itself, before any message map.
LRESULT CCToolBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN) {
    OnLButtonDown(UINT(wParam), CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
    return 0;
  }
  if (msg == WM_LBUTTONDBLCLK) {
    OnLButtonDblClk(UINT(wParam), CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
    return 0;
  }
  // Through short, because a captured mouse can be left of or above the bar: 0xFFF6 must read as
  // -10, not 65526.
  CPoint pt(short(LOWORD(lParam)), short(HIWORD(lParam)));
  switch (msg) {
    case WM_SETCURSOR: {
      // This message carries no position, so the cursor is asked for it.
      POINT p;
      ::GetCursorPos(&p);
      ::ScreenToClient(m_hWnd, &p);
      if (m_resizing || InResizeBand(CPoint(p))) {
        ::SetCursor(ResizeCursor());
        return TRUE;
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (m_resizing) {
        RECT item;
        GetItemRect(m_selected, &item);
        // The frame never becomes narrower than just over 4 pixels; further left it stays at its
        // last place.
        if (pt.x > item.left + 4) {
          RECT next = m_resizeRect;
          next.right = pt.x;
          TrackResizeFrame(&m_resizeRect, &next);
          m_resizeRect = next;
        }
        ::SetCursor(ResizeCursor());
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (m_resizing) {
        EndResize(pt);
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the resize is dropped: the frame is wiped and the
      // control keeps its width. EndResize clears m_resizing beforehand and so doesn't come
      // through here.
      if (m_resizing && HWND(lParam) != m_hWnd) {
        TrackResizeFrame(&m_resizeRect, nullptr);
        m_resizing = FALSE;
        m_resizeRect = RECT{};
        Invalidate();
      }
      break;
    case WM_SIZE: {
      // The base bar arranges its buttons for the new size before the controls are moved to them.
      LRESULT r = CToolBar::WindowProc(msg, wParam, lParam);
      PlaceControls();
      return r;
    }
    case WM_SHOWWINDOW:
      // the customization sheet's list follows a bar shown or hidden
      if (CCustomizeDlg *sheet = TheCustomizeDlg())
        if (sheet->m_toolbars.m_hWnd) sheet->m_toolbars.BarShown(this, BOOL(wParam));
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
      // The asking window may lie inside a hosted control, such as the edit field of a combo box,
      // so the loop climbs through the parents until it meets one of m_controls.
      if (IsCustomizeMode()) {
        // a disabled hosted control stays readable: the factory's colours
        for (HWND w = HWND(lParam); w && w != m_hWnd && (::GetWindowLongA(w, GWL_STYLE) & WS_CHILD);
             w = ::GetParent(w))
          for (CWnd *c : m_controls)
            if (c->m_hWnd == w) {
              HBRUSH brush = nullptr;
              // A temporary wrapper for the call. Its handle is cleared again below so that its
              // destructor leaves the real window alone.
              CWnd asking;
              asking.m_hWnd = HWND(lParam);
              BOOL done = GetCtrlFactory()->OnCtlColor(HDC(wParam), &asking, &brush);
              asking.m_hWnd = nullptr;
              if (done) return LRESULT(brush);
              break;
            }
      }
      break;
    default:
      if (msg == DragFromCollectionMessage()) {
        if (m_selected >= 0) m_selected = -1, Invalidate();
        return 0;
      }
      break;
  }
  return CToolBar::WindowProc(msg, wParam, lParam);
}

HCURSOR CCToolBar::ResizeCursor() {
  // the framework's horizontal split cursor (30980), or the system's sizing cursor
  static HCURSOR cursor = [] {
    HCURSOR c = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(30980));
    return c ? c : ::LoadCursorA(nullptr, IDC_SIZEWE);
  }();
  return cursor;
}

// The 2-pixel frame drawn by inversion: the old one taken away, the new one drawn.
void CCToolBar::TrackResizeFrame(const RECT *old, const RECT *next) {
  HDC dc = ::GetDC(m_hWnd);
  // Inverting the same pixels twice restores them, so drawing a rectangle again wipes it. The side
  // strips start 2 pixels down and are 4 shorter, as overlapping corners would be inverted twice
  // and vanish.
  auto frame = [&](const RECT *r) {
    if (!r || IsRectEmpty(r)) return;
    ::PatBlt(dc, r->left, r->top, r->right - r->left, 2, DSTINVERT);
    ::PatBlt(dc, r->left, r->bottom - 2, r->right - r->left, 2, DSTINVERT);
    ::PatBlt(dc, r->left, r->top + 2, 2, r->bottom - r->top - 4, DSTINVERT);
    ::PatBlt(dc, r->right - 2, r->top + 2, 2, r->bottom - r->top - 4, DSTINVERT);
  };
  frame(old);
  frame(next);
  ::ReleaseDC(m_hWnd, dc);
}

// Needs a valid m_selected. The frame lies 2 pixels outside the item, and the window that held the
// capture is remembered so that EndResize can give it back.
void CCToolBar::BeginResize() {
  RECT item;
  GetItemRect(m_selected, &item);
  m_resizeRect = item;
  InflateRect(&m_resizeRect, 2, 2);
  m_prevCapture = ::GetCapture();
  m_resizing = TRUE;
  ::SetCapture(m_hWnd);
  ::SetCursor(ResizeCursor());
  TrackResizeFrame(nullptr, &m_resizeRect);
}

void CCToolBar::EndResize(CPoint pt) {
  TrackResizeFrame(&m_resizeRect, nullptr);
  m_resizing = FALSE;  // before the capture goes, so its notice changes nothing
  RECT item;
  if (m_selected >= 0) {
    GetItemRect(m_selected, &item);
    // Movements of up to 4 pixels count as none: for an item from 100 to 160, letting go at 163
    // changes nothing, while 180 gives a width of 80.
    if (item.right - item.left > 4 && std::abs(pt.x - item.right) > 4) {
      SetControlWidth(m_selected, pt.x - item.left);
      AdjustLayout();
    }
  }
  m_resizeRect = RECT{};
  m_dragging = FALSE;
  Invalidate();
  // Taken into a local and cleared before the release; the old holder gets the capture back only
  // if its window still exists.
  HWND prev = m_prevCapture;
  m_prevCapture = nullptr;
  ::ReleaseCapture();
  if (prev && ::IsWindow(prev)) ::SetCapture(prev);
}

// ---- painting --------------------------------------------------------------------------------

// Painting runs through the platform bar, which calls DoPaint after the buttons.
void CCToolBar::OnPaint() { Default(); }

void CCToolBar::DrawCustomizeMarks(HDC dc) {
  // Items may have been removed since the selection was made, and GetItemRect below needs an index
  // that exists.
  if (m_selected >= GetButtonCount()) m_selected = -1;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  if (m_selected >= 0 && IsItemCustomizable(m_selected)) {
    HBRUSH brush = ToolBarHighlightBrush();
    RECT r;
    GetItemRect(m_selected, &r);
    if (brush) {
      // The region is a one-pixel border joined from four strips. Filling it with the brush origin
      // moved by g_step % 8 makes the stripes travel: step 11 shifts them by 3.
      HRGN frame = ::CreateRectRgn(r.left, r.top, r.right, r.top + 1);
      RECT sides[3] = {{r.right - 1, r.top, r.right, r.bottom}, {r.left, r.bottom - 1, r.right, r.bottom},
                       {r.left, r.top, r.left + 1, r.bottom}};
      for (RECT &s : sides) {
        HRGN part = ::CreateRectRgnIndirect(&s);
        ::CombineRgn(frame, frame, part, RGN_OR);
        ::DeleteObject(part);
      }
      ::SetBrushOrgEx(dc, g_step % 8, 0, nullptr);
      ::FillRgn(dc, frame, brush);
      ::DeleteObject(frame);
    } else {
      ::DrawFocusRect(dc, &r);
    }
  }
  if (m_insertIndex >= 0) {
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
    const RECT &m = m_insertMarker;
    // Two passes make each line of the I-shaped marker two pixels thick. For a marker from 10 to
    // 18 the stem falls at x 13 and 14, and the end lines run from 10 to 18, then from 11 to 17.
    for (int i = 0; i < 2; i++) {
      if (!IsVerticalBar()) {
        int cx = (m.left + m.right) / 2 - 1 + i;
        ::MoveToEx(dc, cx, m.top, nullptr), ::LineTo(dc, cx, m.bottom);
        ::MoveToEx(dc, m.left + i, m.top + i, nullptr), ::LineTo(dc, m.right - i, m.top + i);
        ::MoveToEx(dc, m.left + i, m.bottom - 1 - i, nullptr), ::LineTo(dc, m.right - i, m.bottom - 1 - i);
      } else {
        // The same shape turned on its side for a vertical bar.
        int cy = (m.top + m.bottom) / 2 - 1 + i;
        ::MoveToEx(dc, m.left, cy, nullptr), ::LineTo(dc, m.right, cy);
        ::MoveToEx(dc, m.left + i, m.top + i, nullptr), ::LineTo(dc, m.left + i, m.bottom - i);
        ::MoveToEx(dc, m.right - 1 - i, m.top + i, nullptr), ::LineTo(dc, m.right - 1 - i, m.bottom - i);
      }
    }
    ::SelectObject(dc, old);
  }
  SetBkMode(dc, oldMode);
}

// ---- state files ---------------------------------------------------------------------------------

BOOL ToolBarStatePairOk(const std::string &statePath) {
  // The state and images files count only together. When either is absent or empty, whatever is
  // left of the pair is deleted, so that half a state isn't found again.
  std::string images = ImagesPathOf(statePath);
  uint64_t ss = 0, is = 0;
  bool haveState = uifiles::Size(statePath, ss), haveImages = uifiles::Size(images, is);
  if (haveState && ss == 0) DeleteFileA(statePath.c_str()), haveState = false;
  if (!haveState) {
    if (haveImages) DeleteFileA(images.c_str());
    return FALSE;
  }
  if (!haveImages || is == 0) {
    DeleteFileA(statePath.c_str());
    if (haveImages) DeleteFileA(images.c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CCToolBar::SaveState(LPCSTR path) {
  if (!path || !m_hWnd) return FALSE;
  tbfile::State s;
  CString title;
  GetWindowText(title);
  s.title = title.GetString();
  s.buttonW = uint16_t(m_sizeButton.cx), s.buttonH = uint16_t(m_sizeButton.cy);
  s.imageW = uint16_t(m_sizeImage.cx), s.imageH = uint16_t(m_sizeImage.cy);
  CToolBarImages images(TRUE);
  images.SetSizes(m_sizeButton.cx, m_sizeButton.cy, m_sizeImage.cx, m_sizeImage.cy);
  HIMAGELIST il = HIMAGELIST(::SendMessageA(m_hWnd, TB_GETIMAGELIST, 0, 0));
  HDC screen = ::GetDC(nullptr);
  for (int i = 0, n = GetButtonCount(); i < n; i++) {
    TBBUTTON b{};
    ::SendMessageA(m_hWnd, TB_GETBUTTON, WPARAM(i), LPARAM(&b));
    // Hidden buttons aren't written, so a restored bar won't have them.
    if (b.fsState & TBSTATE_HIDDEN) continue;
    tbfile::Item it;
    if (CWnd *c = ControlAt(i)) {
      it.id = UINT(c->GetDlgCtrlID());
      it.control = true;
      GetCtrlFactory()->SaveControlRecord(c, it.ctl);
    } else {
      it.id = UINT(b.idCommand);
      it.style = b.fsStyle;
      it.image = 0;
      // The stored number is the image's place in the new collection, not in the bar's image list.
      // 0xFFFF marks an image that couldn't be added, which LoadState turns into image 0.
      if (!(b.fsStyle & TBSTYLE_SEP) && il && b.iBitmap >= 0) {
        // the item's image copied out of the image list into the collection
        HBITMAP one = ::CreateCompatibleBitmap(screen, m_sizeImage.cx, m_sizeImage.cy);
        HDC mem = ::CreateCompatibleDC(screen);
        HGDIOBJ old = ::SelectObject(mem, one);
        RECT all{0, 0, m_sizeImage.cx, m_sizeImage.cy};
        ::FillRect(mem, &all, ::GetSysColorBrush(COLOR_BTNFACE));
        ImageList_Draw(il, b.iBitmap, mem, 0, 0, ILD_NORMAL);
        ::SelectObject(mem, old);
        ::DeleteDC(mem);
        int idx = images.AddImage(one);
        ::DeleteObject(one);
        it.image = idx < 0 ? 0xFFFF : uint16_t(idx);
      }
      char text[256] = {};
      // The first call only asks for the length. Up to 255 characters fit with the terminator; a
      // longer label is saved as empty.
      if (::SendMessageA(m_hWnd, TB_GETBUTTONTEXTA, WPARAM(b.idCommand), 0) < LRESULT(sizeof text))
        ::SendMessageA(m_hWnd, TB_GETBUTTONTEXTA, WPARAM(b.idCommand), LPARAM(text));
      it.text = b.iString == -1 ? "" : text;
    }
    s.items.push_back(std::move(it));
  }
  ::ReleaseDC(nullptr, screen);
  std::vector<uint8_t> bytes = tbfile::WriteState(s);
  if (!uifiles::Write(path, bytes)) return FALSE;
  // An empty collection (no button with an image) still leaves an images file, so that the
  // pair is complete when it is read back.
  if (!images.Well()) {
    // At least 1 by 1, so that a size of zero still gives a bitmap.
    HBITMAP blank = ::CreateBitmap(std::max<int>(1, m_sizeImage.cx), std::max<int>(1, m_sizeImage.cy), 1, 1, nullptr);
    images.AddImage(blank);
    ::DeleteObject(blank);
  }
  return images.Save(ImagesPathOf(path).c_str());
}

// TRUE doesn't mean that a state was restored: it is also returned when there was none and when
// the restore failed, which m_restoreFailed records. FALSE means no path, no window or an
// unreadable state file.
BOOL CCToolBar::LoadState(LPCSTR path) {
  if (!path || !m_hWnd) return FALSE;
  m_statePath = path;
  m_restoreFailed = FALSE;
  if (!ToolBarStatePairOk(m_statePath)) {
    m_statePath.clear();
    return TRUE;  // nothing to load: the bar keeps its content
  }
  std::vector<uint8_t> bytes;
  if (!uifiles::Read(m_statePath, bytes, kMaxStateFile)) {
    m_statePath.clear();
    return FALSE;
  }
  tbfile::State s;
  CToolBarImages images;
  int added = 0;
  // Sizes come from the file, so zero and oversized values are refused before they reach the
  // toolbar or the images.
  bool parsed = tbfile::ParseState(bytes.data(), bytes.size(), s) && s.imageW > 0 && s.imageH > 0 && s.buttonW > 0 &&
                s.buttonH > 0 && s.imageW <= 256 && s.imageH <= 256 && s.buttonW <= 512 && s.buttonH <= 512;
  if (parsed) {
    images.SetSizes(s.buttonW, s.buttonH, s.imageW, s.imageH);
    parsed = images.Load(ImagesPathOf(m_statePath).c_str());
  }
  if (parsed) {
    // The old content goes only after both files have been read, so bad files are noticed while
    // the bar is still whole.
    RemoveAllButtons();
    SetButtonSize(CSize(s.buttonW, s.buttonH));
    SetBitmapSize(CSize(s.imageW, s.imageH));
    // Taken before the bitmap is detached; it bounds the image indexes below.
    int count = images.Count();
    // Detaching passes the bitmap to this method, which must delete it if SetBitmap refuses it.
    HBITMAP well = images.DetachWell();
    if (!SetBitmap(well)) {
      ::DeleteObject(well);
      parsed = false;
    }
    for (size_t i = 0; parsed && i < s.items.size(); i++) {
      const tbfile::Item &it = s.items[i];
      if (it.control) {
        CWnd *c = GetCtrlFactory()->LoadControlRecord(it.ctl, this, FALSE);
        if (!c) continue;  // a control that cannot be rebuilt is skipped
        ::SetWindowLongPtrA(c->m_hWnd, GWLP_ID, LONG_PTR(it.id));
        // A refused control still belongs to this method, hence the clean-up here.
        if (!InsertControlWindow(-1, c, FALSE)) {
          c->DestroyWindow();
          delete c;
          continue;
        }
        GetCtrlFactory()->InitControl(c);
        added++;
        continue;
      }
      TBBUTTON b{};
      bool sep = it.style & TBSTYLE_SEP;
      // An image number outside the collection falls back to the first image, as does the 0xFFFF
      // mark.
      b.iBitmap = sep || it.image == 0xFFFF || it.image >= count ? 0 : it.image;
      b.idCommand = int(it.id);
      b.fsStyle = it.style;
      b.iString = -1;
      if (!::SendMessageA(m_hWnd, TB_ADDBUTTONSA, 1, LPARAM(&b))) continue;
      added++;
      if (!it.text.empty()) SetButtonText(GetButtonCount() - 1, it.text.c_str());
    }
    if (added) SetWindowText(s.title.c_str());
  }
  // A state from which not one item could be added counts as failed too, and the bar returns to
  // its resource buttons.
  if (!parsed || !added) {
    RemoveAllButtons();
    ResetButtons();
    m_restoreFailed = TRUE;
  }
  AdjustLayout();
  if (m_restoreFailed) {
    // Deleted before the message, so the same pair can't fail again at the next load.
    DeleteFileA(m_statePath.c_str());
    DeleteFileA(ImagesPathOf(m_statePath).c_str());
    CString title, text;
    GetWindowText(title);
    text.Format("Can't restore '%s' state!", title.GetString());
    ShowBarMessage(text, MB_OK);
  }
  m_statePath.clear();
  return TRUE;
}
