// "Additional paint parameters" of the attributes window: the frame around the brush property
// sheet, shown with the attribute bar's first button for the active page's brush (or a brush
// of the page's tool made for it), and the window's calls from the views and the document.
#include <algorithm>

#include <lvex40doc.h>
#include <lvex40view.h>

#include "brushsheet.h"

// ---- the frame ------------------------------------------------------------------------------------

CPaintMoreFrame::~CPaintMoreFrame() {
  // The window goes first, while the sheet object behind its child window still exists. The brush
  // goes last, because the sheet was handed a pointer to it.
  if (m_hWnd) DestroyWindow();
  delete m_sheet;
  if (m_owned) delete m_brush;
}

// SetBrush has to run before this, since the sheet is built from m_brush and m_page. On FALSE
// neither window nor sheet is left, and the caller deletes the frame.
BOOL CPaintMoreFrame::Make(CWnd *owner) {
  RECT r = {0, 0, 300, 220};
  if (!CreateEx(0, "#32770", PaintUiText(10132), WS_POPUP | WS_CAPTION | WS_SYSMENU, r, owner, 0)) return FALSE;
  m_sheet = new CPBrushPropertySheet(this);
  m_sheet->SetBrush(dynamic_cast<CPaintBrush *>(m_brush), m_page);
  if (!m_sheet->MakeChild(this)) {
    delete m_sheet;
    m_sheet = nullptr;
    DestroyWindow();
    return FALSE;
  }
  // the frame sized around the sheet and centred on its owner
  RECT s;
  ::GetWindowRect(m_sheet->m_hWnd, &s);
  RECT w = {0, 0, s.right - s.left, s.bottom - s.top};
  ::AdjustWindowRectEx(&w, DWORD(GetStyle()), FALSE, DWORD(GetExStyle()));
  RECT o = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (owner && owner->m_hWnd) ::GetWindowRect(owner->m_hWnd, &o);
  // With an owner from 100 to 900 and a frame 320 wide, the left edge is (100 + 900 - 320) / 2 =
  // 340, which leaves 240 on both sides.
  const int fw = w.right - w.left, fh = w.bottom - w.top;
  ::SetWindowPos(m_hWnd, nullptr, (o.left + o.right - fw) / 2, (o.top + o.bottom - fh) / 2, fw, fh,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

void CPaintMoreFrame::SetBrush(brush *b, BOOL owned, CPBrushPage *page) {
  // A brush taken with owned set is deleted when another replaces it; the same pointer coming in
  // again must survive, hence the comparison.
  if (m_owned && m_brush && m_brush != b) delete m_brush;
  m_brush = b;
  m_owned = owned;
  m_page = page;
  if (m_sheet) m_sheet->SetBrush(dynamic_cast<CPaintBrush *>(b), page);
}

LRESULT CPaintMoreFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Closing hides the window and skips the base call, whose default handling would destroy it;
  // ShowMoreParameters reuses the frame and its sheet.
  if (msg == WM_CLOSE) {
    ShowWindow(SW_HIDE);
    if (m_onHidden) m_onHidden(m_owner);
    return 0;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ---- the attributes window's side --------------------------------------------------------------

brush *CPaintAttributes::CreateTempBrush(CPropPageMy *page) {
  // The page is recognised by its address among the window's own pages. The new brush belongs to
  // the caller.
  if (page == &m_clonePage) return new CClone("CLONEBRUSH", 0, 10);
  if (page == &m_linePage) return new CLine("LINEBRUSH", 0, 10);
  if (page == &m_curvePage) return new CCurve("CURVEBRUSH", 0, 10);
  if (page == &m_ellipsePage) {
    auto *b = new CEllipseBrush;
    b->m_nCommandID = 0;
    b->m_nSize = 10;
    return b;
  }
  if (page == &m_polygonPage) {
    auto *b = new CPolygonBrush;
    b->m_nCommandID = 0;
    b->m_nSize = 10;
    return b;
  }
  if (page == &m_rectPage) return new CRectBrush("RECTBRUSH", 0, 10);
  if (page == &m_brushPage) return new CPaintBrush("PAINTBRUSH", 0, 10);
  return nullptr;  // eraser, water, air brush, stamp
}

void CPaintAttributes::ShowMoreParameters(CPropPageMy *page) {
  if (!page) return;
  auto *pb = dynamic_cast<CPBrushPage *>(page);
  brush *b = nullptr;
  BOOL owned = FALSE;
  // A page that fits the current brush edits that brush directly. Otherwise a temporary one stands
  // in, and the frame becomes its owner through the owned flag.
  if (IsPageForBrush(page, m_pBrush)) {
    page->SetBrush(m_pBrush);
    b = m_pBrush;
  } else {
    b = CreateTempBrush(page);
    owned = b != nullptr;
    if (b) page->SetBrush(b);
  }
  if (!m_pMoreFrame) {
    m_pMoreFrame = new CPaintMoreFrame;
    m_pMoreFrame->m_owner = this;
    m_pMoreFrame->m_onHidden = [](CPaintAttributes *w) {
      if (HWND bar = ::GetDlgItem(w->m_hWnd, 214)) ::SendMessageA(bar, TB_CHECKBUTTON, 32904, MAKELPARAM(FALSE, 0));
    };
    // The frame needs its brush and page before Make, which passes both to the sheet it creates.
    m_pMoreFrame->SetBrush(b, owned, pb);
    if (!m_pMoreFrame->Make(this)) {
      delete m_pMoreFrame;
      m_pMoreFrame = nullptr;
      return;
    }
  } else {
    m_pMoreFrame->SetBrush(b, owned, pb);
  }
  if (!m_pMoreFrame->IsWindowVisible()) m_pMoreFrame->ShowWindow(SW_SHOW);
}

void CPaintAttributes::RefreshMoreParameters(CPropPageMy *page) {
  // The visibility test keeps a mere page change from opening the frame.
  if (m_pMoreFrame && m_pMoreFrame->m_hWnd && m_pMoreFrame->IsWindowVisible()) ShowMoreParameters(page);
}

void CPaintAttributes::HideMoreParameters() {
  if (m_pMoreFrame && m_pMoreFrame->m_hWnd) m_pMoreFrame->ShowWindow(SW_HIDE);
  if (HWND bar = m_hWnd ? ::GetDlgItem(m_hWnd, 214) : nullptr)
    ::SendMessageA(bar, TB_CHECKBUTTON, 32904, MAKELPARAM(FALSE, 0));
}

void CPaintAttributes::OnMoreParametersButton() {
  HWND bar = ::GetDlgItem(m_hWnd, 214);
  if (m_pMoreFrame && m_pMoreFrame->m_hWnd) {
    // Once the frame exists, the button's check state decides between hiding and showing. Before
    // that the state is not read, and ShowMoreParameters creates the frame.
    const BOOL pressed = bar && ::SendMessageA(bar, TB_ISBUTTONCHECKED, 32904, 0);
    if (!pressed) {
      m_pMoreFrame->ShowWindow(SW_HIDE);
      return;
    }
    m_pMoreFrame->ShowWindow(SW_SHOW);
  }
  ShowMoreParameters(GetActivePage());
}

void CPaintAttributes::UpdateForView(CLvex40View *view) {
  BOOL grey = FALSE;
  if (view && view->Doc()) {
    CLvex40Doc *doc = view->Doc();
    ZkWA2000::WA *image = doc->GetCompositeWA();
    grey = (image && image->GetType() == 8) || doc->EditMode() == 2;
    // The composite is released here, so its type has to be read first.
    if (image) image->Release();
  }
  SetGrayModeAll(grey);
  if (m_pBrush) m_pBrush->OnActivateView(view);
}

void CPaintAttributes::UpdateGrayMode(CLvex40View *view, BOOL maskMode) {
  // An embedded document counts as no view, which leaves grey off even when maskMode is set.
  // Unlike UpdateForView, this does not notify the brush.
  if (view && view->Doc() && view->Doc()->IsEmbedded()) view = nullptr;
  BOOL grey = FALSE;
  if (view && view->Doc()) {
    ZkWA2000::WA *image = view->Doc()->GetCompositeWA();
    grey = (image && image->GetType() == 8) || maskMode;
    if (image) image->Release();
  }
  SetGrayModeAll(grey);
}

void CPaintAttributes::DrawBrushFeedback(CLvex40View *view, HDC dc) {
  if (m_pBrush) m_pBrush->DrawOverlay(view, dc);
}
