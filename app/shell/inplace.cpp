// The in-place frame (bars put into the container's frame window, tool commands handed to the
// main frame), the device context of a container's target device, and the property frame
// that carries the brush property sheet.
#include <win/commctrl.h>

#include <algorithm>

#include <brush.h>
#include <brushbar.h>
#include <brushsheet.h>

#include "frame.h"
#include "shell.h"

// ---- in-place frame ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)

CInPlaceFrame::CInPlaceFrame() {
  // The constructor makes only the bar objects. Their windows come in OnCreateControlBars, which
  // may never run or may stop halfway, so other methods test m_hWnd before they use a bar's
  // window.
  const BOOL small = App().m_smallButtons;
  m_standardBar = MakeProgramBar(new CLVToolBar, 10081, 6, small);
  m_paintBar = MakeProgramBar(new CBrushBar, 10080, 252, small);  // its creation flag stays 0
  m_toolsBar = MakeProgramBar(new CToolsBar, 10237, 246, small);
  m_selectBar = MakeProgramBar(new CSelectBar, 10168, 228, small);
}

// The bars' windows are children of the container's frame, not of this one, so they are destroyed
// here one by one before their objects are deleted.
CInPlaceFrame::~CInPlaceFrame() {
  // The main frame's pointer is cleared only while it still names this frame; another in-place
  // frame may have put itself there since.
  if (App().m_mainFrame && App().m_mainFrame->m_inPlace == this) App().m_mainFrame->m_inPlace = nullptr;
  for (CLVToolBar *b : {m_standardBar, m_paintBar, static_cast<CLVToolBar *>(m_toolsBar), static_cast<CLVToolBar *>(m_selectBar)}) {
    if (b->m_hWnd) b->DestroyWindow();
    delete b;
  }
  // The status bar is a member, so only its window is destroyed here; the object goes with the
  // frame.
  if (m_statusBar.m_hWnd) m_statusBar.DestroyWindow();
}

namespace {
const UINT kInPlaceIndicators[] = {ID_SEPARATOR, 59143, 59144};
// Tells which commands belong to the main frame even while editing in place. The pane ids 59143
// and 59144 are among them, so this status bar shows the texts of the main frame's
// OnUpdateIndicator. Both range ends count: 500 and 899 are forwarded, 900 is not.
bool Forwarded(UINT id) {
  static const UINT ids[] = {ID_LAYER_PALETTE, ID_NAVIGATOR, ID_PAINT_ATTRIBUTES, ID_SELECT_ALL, ID_LAYER_MOVE,
                             ID_MOVING_SELECTION, 32835, 32889, 32902, 32892, 32895, 32891, 32898, 32894, 32903,
                             33080, 32896, 32945, ID_MACROS_WINDOW, 59143, 59144};
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids) || (id >= 500 && id <= 899) ||
         (id >= AREA_COMMAND_FIRST && id <= AREA_COMMAND_FIRST + 19);
}
}  // namespace

LRESULT CInPlaceFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    // The answer -1 to WM_CREATE makes the window's creation fail, here and when the resize bar
    // cannot be made.
    if (COleIPFrameWnd::WindowProc(message, wParam, lParam) == -1) return -1;
    if (!m_resizeBar.Create(this, WS_CHILD | WS_VISIBLE, 59395)) return -1;
    m_dropTarget.Register(this);  // takes nothing, so nothing falls through to the container
    return 0;
  }
  if (message == WM_SIZE) {
    LRESULT r = COleIPFrameWnd::WindowProc(message, wParam, lParam);
    // The status bar lies in the container's frame, so the pane widths follow that frame's client
    // width, not this window's. Sizes that arrive before OnCreateControlBars has set m_container
    // are skipped.
    if (m_container && m_container->m_hWnd) CMainFrame::LayoutStatusPanes(m_container, &m_statusBar, m_paneWidths);
    return r;
  }
  return COleIPFrameWnd::WindowProc(message, wParam, lParam);
}

// The bars go into the container's frame window, owned by this frame.
BOOL CInPlaceFrame::OnCreateControlBars(CFrameWnd *frame, CFrameWnd *) {
  CMainFrame *main = App().m_mainFrame;
  if (!frame || !main) return FALSE;
  // Both links are set before the first step that can fail; after a FALSE from further down, the
  // destructor still takes this frame out of m_inPlace.
  m_container = frame;
  main->m_inPlace = this;
  const DWORD barStyles = CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
  // 1. standard bar
  m_standardBar->RouteTo(this);
  if (!m_standardBar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800) || !m_standardBar->ResetButtons()) return FALSE;
  m_standardBar->RouteTo(this);
  m_standardBar->SetBarStyle(m_standardBar->GetBarStyle() | barStyles);
  m_standardBar->EnableDocking(CBRS_ALIGN_ANY);
  // The container's frame must allow docking before the first DockControlBar, as this call creates
  // the dock bars along its edges.
  frame->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(m_standardBar);
  // 2. status bar
  m_statusBar.RouteTo(this);
  if (!m_statusBar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE801) || !m_statusBar.SetIndicators(kInPlaceIndicators, 3))
    return FALSE;
  // 3. paint bar; its reset puts the colour control in place of button 33136
  m_paintBar->RouteTo(this);
  if (!m_paintBar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE80A) || !m_paintBar->ResetButtons()) return FALSE;
  m_paintBar->RouteTo(this);
  m_paintBar->SetBarStyle(m_paintBar->GetBarStyle() | barStyles);
  m_paintBar->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(m_paintBar, AFX_IDW_DOCKBAR_LEFT);
  // 4. selection bar
  m_selectBar->RouteTo(this);
  if (!m_selectBar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE80B) || !m_selectBar->ResetButtons()) return FALSE;
  m_selectBar->RouteTo(this);
  m_selectBar->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(m_selectBar);
  main->ShowSelectionBar(m_selectBar, TRUE);
  // 5. tools bar
  m_toolsBar->RouteTo(this);
  // Unlike the other bars this one gets no ResetButtons: LoadToolsBarState fills it below, as it
  // does for the main frame's tools bar.
  if (!m_toolsBar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE80C)) return FALSE;
  m_toolsBar->RouteTo(this);
  main->LoadToolsBarState(m_toolsBar, TRUE);
  m_toolsBar->SetBarStyle(m_toolsBar->GetBarStyle() | barStyles);
  m_toolsBar->EnableDocking(CBRS_ALIGN_ANY);
  frame->DockControlBar(m_toolsBar, AFX_IDW_DOCKBAR_RIGHT);
  // 6. saved states
  m_standardBar->LoadState(App().m_toolbarStates[4].c_str());
  m_paintBar->LoadState(App().m_toolbarStates[5].c_str());
  // 7. status panes
  CMainFrame::LayoutStatusPanes(frame, &m_statusBar, m_paneWidths);
  frame->RecalcLayout();
  return TRUE;
}

BOOL CInPlaceFrame::DestroyWindow() {
  const std::string *names = App().m_toolbarStates;
  // The order here fixes the slot: k = 2, the selection bar, is saved under names[6]. The states
  // are saved before the base call, while the bars still have their windows.
  CLVToolBar *bars[4] = {m_standardBar, m_paintBar, m_selectBar, m_toolsBar};
  for (int k = 0; k < 4; ++k)
    if (bars[k]->m_hWnd) bars[k]->SaveState(names[4 + k].c_str());
  return COleIPFrameWnd::DestroyWindow();
}

// The main frame's script window and Layers palette first (a guard of this frame's own), then
// the in-place commands: New, Open, Save and Print stay disabled, tool commands are sent to
// the main frame, the bar toggles and customisation act on this frame's bars.
BOOL CInPlaceFrame::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) {
  CMainFrame *main = App().m_mainFrame;
  if (main && main->m_scriptExists && main->m_script && reinterpret_cast<CWnd *>(main->m_script)->m_hWnd &&
      reinterpret_cast<CWnd *>(main->m_script)->IsWindowVisible() &&
      reinterpret_cast<CWnd *>(main->m_script)->OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  // The counter stops a loop: if the palette routes the command back to this frame, the nested
  // call skips the palette and goes on with the handling below.
  if (main && !m_layersOffer) {
    CWnd *layers = reinterpret_cast<CWnd *>(main->m_layers);
    if (layers->m_hWnd && layers->IsWindowVisible()) {
      ++m_layersOffer;
      BOOL done = layers->OnCmdMsg(id, code, extra, handlerInfo);
      --m_layersOffer;
      if (done) return TRUE;
    }
  }
  const bool update = code == int(CN_UPDATE_COMMAND_UI);
  // TRUE is returned for every notification code, so a click or shortcut for these ids ends here
  // without effect and no document or view handler sees it.
  if (id == 57600 || id == 57601 || id == 57603 || id == 57607) {
    if (update) static_cast<CCmdUI *>(extra)->Enable(FALSE);
    return TRUE;
  }
  if (main && Forwarded(id)) {
    // An update needs the CCmdUI object in extra, so it is passed by a direct call; a WM_COMMAND
    // message could not carry it.
    if (update) return main->OnCmdMsg(id, code, extra, handlerInfo);
    if (code == CN_COMMAND) {
      // Sent as a message, the command takes the main frame's full path through its WindowProc
      // with the hook chain and its OnCommand. With handlerInfo set the framework only asks
      // whether a handler exists, so nothing may run, but TRUE must be returned or the item would
      // be greyed.
      if (!handlerInfo) main->SendMessage(WM_COMMAND, WPARAM(id), 0);
      return TRUE;
    }
  }
  if (id == 32833 || id == 59403) {
    CControlBar *bar = id == 32833 ? static_cast<CControlBar *>(m_paintBar) : m_selectBar;
    if (update) {
      auto *ui = static_cast<CCmdUI *>(extra);
      // The paint bar can be toggled at any time, the selection bar only while the host reports a
      // selection tool item. Without one its item is disabled and unchecked, even if the bar is
      // visible.
      BOOL offered = id == 32833 || LVGetSelectionToolItem(&App().m_site, 0) != 0;
      ui->Enable(offered);
      ui->SetCheck(offered && bar->m_hWnd && bar->IsWindowVisible());
      return TRUE;
    }
    if (code == CN_COMMAND) {
      // The container's frame must do the showing because the bar is docked there; the last TRUE
      // leaves the new layout to a later pass.
      if (!handlerInfo && bar->m_hWnd && m_container) m_container->ShowControlBar(bar, !bar->IsWindowVisible(), TRUE);
      return TRUE;
    }
  }
  if (id == ID_CUSTOMIZE && main) {
    if (update) {
      static_cast<CCmdUI *>(extra)->Enable(TRUE);
      return TRUE;
    }
    if (code == CN_COMMAND) {
      if (!handlerInfo) main->OpenCustomizeSheet(TRUE, {m_standardBar, m_paintBar, m_toolsBar, m_selectBar});
      return TRUE;
    }
  }
  return COleIPFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

void CInPlaceFrame::GetMessageString(UINT id, CString &message) const {
  // The main frame looks up the registered tool behind the command and loads that tool's own text.
  // Other ids, or a missing main frame, get the framework's string.
  if (id >= 500 && id <= 899 && App().m_mainFrame) App().m_mainFrame->GetMessageString(id, message);
  else COleIPFrameWnd::GetMessageString(id, message);
}

// ---- the target device's context -------------------------------------------------------------

HDC CreateTargetDeviceDC(const DVTARGETDEVICE *target) {
  // No target device, or one that cannot be read, gives a screen context instead of a failure. The
  // caller owns the result and must release it with DeleteDC.
  if (!target) return ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  TargetDeviceNames names;
  if (!ReadTargetDevice(target, target->tdSize, &names)) return ::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  // Without a stored mode the null pointer selects the driver's default settings.
  return ::CreateDCA(names.driver.c_str(), names.device.c_str(), names.port.c_str(), names.hasMode ? &names.mode : nullptr);
}

// ---- property frame ------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CPropertyFrame, CMiniFrameWnd)
int CPropertyFrame::s_deleted = 0;

// The brush is deleted only if it was handed over with owns set; the sheet always belongs to the
// frame.
CPropertyFrame::~CPropertyFrame() {
  if (m_owns && m_brush) {
    delete m_brush;
    ++s_deleted;
  }
  delete m_sheet;
}

// The frame over the window that holds the active image (the main window without one),
// centred on it. A frame whose window cannot be made is gone (it deletes itself).
BOOL CPropertyFrame::Make(CWnd *owner, brush *tool, BOOL owns) {
  m_owner = owner;
  // The brush must be stored before CreateEx, because WM_CREATE arrives inside that call and hands
  // m_brush to the new sheet.
  SetBrush(tool, owns, nullptr);
  char title[128] = "";
  LoadStringA(AfxGetResourceHandle(), 10132, title, sizeof title);
  HWND parent = GetActiveImageTopWnd();
  if (!parent && App().m_mainFrame) parent = App().m_mainFrame->m_hWnd;
  if (!CMiniFrameWnd::CreateEx(0, nullptr, title, WS_POPUP | WS_CAPTION | WS_SYSMENU, CRect(0, 0, 200, 120),
                               CWnd::FromHandle(parent)))
    return FALSE;
  if (parent) {
    CRect outer, own;
    ::GetWindowRect(parent, &outer);
    GetWindowRect(&own);
    // The 200 by 120 given at creation has been replaced during WM_CREATE by the size around the
    // sheet, so the real size is centred. With a parent at left 100, 800 wide, and a frame 300
    // wide, left becomes 100 + 500 / 2 = 350.
    SetWindowPos(nullptr, outer.left + (outer.Width() - own.Width()) / 2, outer.top + (outer.Height() - own.Height()) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(tool ? SW_SHOW : SW_HIDE);
  return TRUE;
}

// The sheet's pages work on paint brushes; another tool leaves them without one.
void CPropertyFrame::SetBrush(brush *tool, BOOL owns, CPBrushPage *page) {
  // Passing the current brush again does not delete it; only the ownership and the page change
  // then.
  if (m_owns && m_brush && m_brush != tool) {
    delete m_brush;
    ++s_deleted;
  }
  m_brush = tool;
  m_owns = owns;
  m_page = page;
  if (m_sheet) m_sheet->SetBrush(dynamic_cast<CPaintBrush *>(tool), page);
  // Without a tool the frame is hidden, not destroyed, and button 32904 in the owner is unchecked.
  // Setting a tool later does not show the frame again; the caller has to.
  if (!tool) {
    if (m_owner && m_owner->m_hWnd) m_owner->SendMessage(TB_CHECKBUTTON, 32904, 0);
    if (m_hWnd) ShowWindow(SW_HIDE);
  }
}

LRESULT CPropertyFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    if (CMiniFrameWnd::WindowProc(message, wParam, lParam) == -1) return -1;
    // the brush property sheet as a visible child; the frame takes its size around it
    m_sheet = new CPBrushPropertySheet;
    m_sheet->SetBrush(dynamic_cast<CPaintBrush *>(m_brush), m_page);
    if (!m_sheet->MakeChild(this)) {
      delete m_sheet;
      // The pointer is cleared because the failed creation ends with this frame's destructor,
      // which deletes m_sheet too.
      m_sheet = nullptr;
      return -1;
    }
    CRect r;
    m_sheet->GetWindowRect(&r);
    // Grows the sheet's screen rectangle by the frame's caption and borders, so that the client
    // area is exactly as large as the sheet. The sheet is then moved to the client origin.
    CalcWindowRect(&r);
    SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    CRect sheet;
    m_sheet->GetWindowRect(&sheet);
    m_sheet->SetWindowPos(nullptr, 0, 0, sheet.Width(), sheet.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  if (message == WM_ACTIVATE) {
    LRESULT r = CMiniFrameWnd::WindowProc(message, wParam, lParam);
    // Windows sends WM_ACTIVATE to top-level windows only, so the sheet, being a child, has to be
    // told here.
    if (m_sheet && m_sheet->m_hWnd) m_sheet->SendMessage(WM_ACTIVATE, wParam, lParam);
    return r;
  }
  // The base class is not called, as it would destroy the window; hiding keeps the sheet and the
  // brush for the next showing.
  if (message == WM_CLOSE) {
    if (m_owner && m_owner->m_hWnd) m_owner->SendMessage(TB_CHECKBUTTON, 32904, 0);
    ShowWindow(SW_HIDE);
    return 0;
  }
  return CMiniFrameWnd::WindowProc(message, wParam, lParam);
}

// ---- prompter ------------------------------------------------------------------------------

CPrompter::CPrompter(UINT captionId, CWnd *parent) : CDialog(297u, parent) {
  // The buffer starts empty, so a missing string gives an empty caption; a text over 255
  // characters is cut.
  char b[256] = "";
  LoadStringA(AfxGetResourceHandle(), captionId, b, sizeof b);
  m_caption = b;
}

BOOL CPrompter::OnInitDialog() {
  BOOL r = CDialog::OnInitDialog();
  // The caption is kept from the constructor until now because the dialog has no window before
  // this point.
  SetWindowText(m_caption);
  return r;
}

// Runs both ways: m_text fills control 1043 when the dialog opens and takes the typed text back on
// OK.
void CPrompter::DoDataExchange(CDataExchange *dx) { DDX_Text(dx, 1043, m_text); }
