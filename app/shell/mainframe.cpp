// The main frame: the frame of class "ZK_LVMAINFRAME40" from resource 180 with its palettes,
// script window, four bars and three status panes; its messages go down the host hook chain
// (class 2) first, then its own default procedure, then its message map. Its commands are in
// framecmds.cpp.
#include <brushbar.h>
#include <docclip.h>
#include <dropper.h>
#include <langwnd.h>
#include <paintattr.h>
#include <wintab.h>
#include <win/shellapi.h>

#include <algorithm>

#include "barstatename.h"
#include "docopen.h"
#include "layerswiring.h"
#include "navwiring.h"
#include "frame.h"
#include "shell.h"
#include "toolhold.h"
#include "paintwiring.h"
#include "twainacq.h"
#include "scriptrecord.h"

int CMainFrame::s_frames = 0;
int CMainFrame::s_failStep = 0;
std::vector<std::string> CMainFrame::s_failedSteps;

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_TIMER()
  ON_WM_MENUSELECT()
  ON_WM_INITMENUPOPUP()
  ON_WM_SHOWWINDOW()
  ON_WM_ACTIVATE()
  ON_WM_SIZE()
  ON_MESSAGE(WM_ACTIVATEAPP, OnActivateApp)
  ON_MESSAGE(WM_MOVE, OnMoveFrame)
  ON_UPDATE_COMMAND_UI(59143, OnUpdateIndicator)
  ON_UPDATE_COMMAND_UI(59144, OnUpdateIndicator)
  ON_MESSAGE(WM_COPYDATA, OnCopyData)
  ON_MESSAGE(WM_DROPFILES, OnDropFiles)
  ON_MESSAGE(WM_CHANGECBCHAIN, OnChangeCbChain)
  ON_MESSAGE(WM_DRAWCLIPBOARD, OnDrawClipboard)
  ON_MESSAGE(WM_QUERYNEWPALETTE, OnQueryNewPalette)
  ON_MESSAGE(WM_PALETTECHANGED, OnPaletteChanged)
  ON_MESSAGE(WM_QUERYENDSESSION, OnQueryEndSession)
  ON_MESSAGE(WM_STOPREQUEST, OnStopRequest)
  ON_MESSAGE(HOSTMSG_TOOLEXECUTE, OnToolExecute)
  ON_MESSAGE(HOSTMSG_TOOLEXECUTED, OnToolExecuted)
  ON_MESSAGE(WM_BRUSHEDGEOPTIONS, OnEdgeOptions)
  ON_MESSAGE(WM_SELCOLOR_SHOW, OnSelColor)
  ON_MESSAGE(WM_SELCOLOR_CHOSEN, OnSelColor)
  ON_MESSAGE(WT_PROXIMITY, OnTabletMessage)
  ON_MESSAGE(WT_INFOCHANGE, OnTabletMessage)
  ON_MESSAGE(WT_CSRCHANGE, OnTabletMessage)
  ON_COMMAND(ID_COLOR_CONTROLS, OnColorControls)
  ON_COMMAND(ID_EFFECT_WIZARD, OnEffectWizard)
  ON_UPDATE_COMMAND_UI(ID_EFFECT_WIZARD, OnUpdateEffectWizard)
  ON_COMMAND(ID_DROPPER, OnDropper)
  ON_UPDATE_COMMAND_UI(ID_DROPPER, OnUpdateDropper)
  ON_COMMAND(ID_UPDATE_NAVIGATOR, OnUpdateNavigatorCommand)
  ON_COMMAND_RANGE(32905, 32909, OnPaintRequest)
  ON_COMMAND_RANGE(32911, 32911, OnPaintRequest)
  ON_COMMAND_RANGE(1167, 1168, OnColorSlot)
  ON_COMMAND_RANGE(32835, 32835, OnPaintTool)
  ON_COMMAND_RANGE(32889, 32889, OnPaintTool)
  ON_COMMAND_RANGE(32891, 32892, OnPaintTool)
  ON_COMMAND_RANGE(32894, 32896, OnPaintTool)
  ON_COMMAND_RANGE(32898, 32898, OnPaintTool)
  ON_COMMAND_RANGE(32902, 32903, OnPaintTool)
  ON_COMMAND_RANGE(33080, 33080, OnPaintTool)
  ON_UPDATE_COMMAND_UI_RANGE(32835, 32835, OnUpdatePaintTool)
  ON_UPDATE_COMMAND_UI_RANGE(32889, 32889, OnUpdatePaintTool)
  ON_UPDATE_COMMAND_UI_RANGE(32891, 32892, OnUpdatePaintTool)
  ON_UPDATE_COMMAND_UI_RANGE(32894, 32896, OnUpdatePaintTool)
  ON_UPDATE_COMMAND_UI_RANGE(32898, 32898, OnUpdatePaintTool)
  ON_UPDATE_COMMAND_UI_RANGE(32902, 32903, OnUpdatePaintTool)
  ON_UPDATE_COMMAND_UI_RANGE(33080, 33080, OnUpdatePaintTool)
  ON_COMMAND(ID_LAYER_MOVE, OnLayerMove)
  ON_UPDATE_COMMAND_UI(ID_LAYER_MOVE, OnUpdateLayerMove)
  ON_COMMAND(ID_MOVING_SELECTION, OnMovingSelection)
  ON_UPDATE_COMMAND_UI(ID_MOVING_SELECTION, OnUpdateMovingSelection)
  ON_COMMAND_RANGE(AREA_COMMAND_FIRST, AREA_COMMAND_FIRST + 19, OnSelectionTool)
  ON_UPDATE_COMMAND_UI_RANGE(AREA_COMMAND_FIRST, AREA_COMMAND_FIRST + 19, OnUpdateSelectionTool)
  ON_COMMAND(ID_SELECT_ALL, OnSelectAll)
  ON_COMMAND_RANGE(ID_TWAIN_MEMORY, ID_TWAIN_NATIVE, OnTwainProtocol)
  ON_UPDATE_COMMAND_UI_RANGE(ID_TWAIN_MEMORY, ID_TWAIN_NATIVE, OnUpdateTwainProtocol)
  ON_COMMAND(ID_TWAIN_ADD, OnTwainAdd)
  ON_UPDATE_COMMAND_UI(ID_TWAIN_ADD, OnUpdateTwainAdd)
  ON_COMMAND_RANGE(ID_TWAIN_FIRST, ID_TWAIN_FIRST + 9, OnTwainDevice)
  ON_UPDATE_COMMAND_UI_RANGE(ID_TWAIN_FIRST, ID_TWAIN_FIRST + 9, OnUpdateTwainDevice)
  ON_COMMAND(ID_MACROS_WINDOW, OnMacrosWindow)
  ON_UPDATE_COMMAND_UI(ID_MACROS_WINDOW, OnUpdateMacrosWindow)
  ON_COMMAND_RANGE(ID_LAYER_PALETTE, ID_LAYER_PALETTE, OnPalette)
  ON_COMMAND_RANGE(ID_NAVIGATOR, ID_NAVIGATOR, OnPalette)
  ON_COMMAND_RANGE(ID_PAINT_ATTRIBUTES, ID_PAINT_ATTRIBUTES, OnPalette)
  ON_UPDATE_COMMAND_UI_RANGE(ID_LAYER_PALETTE, ID_LAYER_PALETTE, OnUpdatePalette)
  ON_UPDATE_COMMAND_UI_RANGE(ID_NAVIGATOR, ID_NAVIGATOR, OnUpdatePalette)
  ON_UPDATE_COMMAND_UI_RANGE(ID_PAINT_ATTRIBUTES, ID_PAINT_ATTRIBUTES, OnUpdatePalette)
  ON_COMMAND_RANGE(32833, 32833, OnBar)
  ON_COMMAND_RANGE(59403, 59403, OnBar)
  ON_UPDATE_COMMAND_UI_RANGE(32833, 32833, OnUpdateBar)
  ON_UPDATE_COMMAND_UI_RANGE(59403, 59403, OnUpdateBar)
  ON_COMMAND(33066, OnCloseAllTools)
  ON_UPDATE_COMMAND_UI(33066, OnUpdateCloseAllTools)
  ON_COMMAND(ID_LARGE_BUTTONS, OnLargeButtons)
  ON_UPDATE_COMMAND_UI(ID_LARGE_BUTTONS, OnUpdateLargeButtons)
  ON_COMMAND(ID_CUSTOMIZE, OnCustomize)
  ON_COMMAND(57608, OnDirectPrint)
  ON_COMMAND(57648, OnNewWindow)
  ON_UPDATE_COMMAND_UI(57648, OnUpdateNewWindow)
  ON_UPDATE_COMMAND_UI_RANGE(900, 999, OnUpdateAreaManager)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
  ++s_frames;
  InstallPaintHost();  // the painting tools reach the application through it
  const BOOL small = App().m_smallButtons;
  m_standardBar = MakeProgramBar(new CLVToolBar, 10081, 180, small);
  m_paintBar = MakeProgramBar(new CBrushBar, 10080, 252, small);
  m_selectBar = MakeProgramBar(new CSelectBar, 10168, 228, small);
  m_toolsBar = MakeProgramBar(new CToolsBar, 10237, 246, small);
  InstallLayerPaletteHost();
  m_layers = new CShellLayers;
  m_navigator = new CShellNavigator;
  m_paintAttributes = NewPaintAttributes();
  m_dropTarget = new CDropTargetFrame;
  m_dropTarget->m_frame = this;
  if (App().m_siteBuilt) LVSetSelectionMode(&App().m_site, 1);
}

CMainFrame::~CMainFrame() {
  --s_frames;
  if (App().m_mainFrame == this) App().m_mainFrame = nullptr;
  for (HBITMAP &b : m_pictograms)
    if (b) DeleteObject(b), b = nullptr;
  for (CLVToolBar *b : {m_standardBar, m_paintBar, static_cast<CLVToolBar *>(m_selectBar), static_cast<CLVToolBar *>(m_toolsBar)})
    delete b;
  delete m_layers;
  delete m_navigator;
  if (m_brush && m_paintAttributes->m_pBrush == m_brush) m_paintAttributes->SetBrush(nullptr);
  delete m_paintAttributes;
  delete m_brush;
  m_dropTarget->Revoke();
  delete m_dropTarget;
}

// The remembered rectangle; a second main frame (a top-level window of the class, here or in
// another copy of the program on this display) is refused.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA &cs) {
  if (s_frames > 1 || ::FindWindowA(App().m_frameClass.c_str(), nullptr)) return FALSE;
  if (LvRendezvousRunning(App().m_frameClass.c_str())) {
    App().m_anotherCopy = TRUE;
    return FALSE;
  }
  if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
  const RECT &r = App().m_frameRect;
  if (!App().m_frameMaximized && r.right > r.left && r.bottom > r.top) {
    cs.x = r.left;
    cs.y = r.top;
    cs.cx = r.right - r.left;
    cs.cy = r.bottom - r.top;
  }
  cs.lpszClass = App().m_frameClass.c_str();
  return TRUE;
}

namespace {
const UINT kIndicators[] = {ID_SEPARATOR, 59143, 59144};

// Whether a dialog or message box of the program runs its modal loop, whoever owns it: the
// frame's own ones disable the frame, but one another window owns (the script window's file
// dialog) leaves it enabled.
bool MfModalDialogUp() {
  BOOL up = FALSE;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM found) -> BOOL {
        if (!LvIsModalDialog(h)) return TRUE;
        *reinterpret_cast<BOOL *>(found) = TRUE;
        return FALSE;
      },
      LPARAM(&up));
  return up != FALSE;
}
}  // namespace

// Creation in its steps; a step that fails makes creation fail.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  CLvex40App &a = App();
  int step = 0;
  auto take = [&](const char *name, bool ok) {
    ++step;
    if (s_failStep == step) ok = false;
    m_createSteps.push_back(std::to_string(step) + (ok ? " " : " failed ") + name);
    if (!ok) s_failedSteps = m_createSteps;  // the frame goes with its window
    return ok;
  };
  // 1. the framework's creation; the drop target (dropped files are accepted from 0x513 on)
  if (!take("frame", CMDIFrameWnd::OnCreate(cs) != -1)) return -1;
  a.m_mainFrame = this;
  ::DragAcceptFiles(m_hWnd, TRUE);
  m_dropTarget->Register(this);
  // 2.-3. the palettes
  // 2. the Navigator under the frame, following no view; its bottom edge places the Layers palette
  m_navigator->Make(this);
  take("navigator", true);
  if (m_navigator->m_hWnd) {
    RECT below;
    m_navigator->GetWindowRect(&below);
    m_layers->m_defaultTop = below.bottom;
  }
  m_layers->Make(this);
  m_paintAttributes->Make(this);
  take("layers and paint attributes", true);
  // 4. the script window
  if (a.GetProfileInt("LANGWND", "SHOW", 1)) OpenScriptWindow(m_hWnd, TRUE);
  take("script window", true);
  // 5. the palettes after their flags (the slice options palette comes with the slices)
  m_navigator->ShowAfterFlag();
  m_paintAttributes->ShowAfterFlag();
  m_layers->ShowAfterFlag();
  take("palettes shown", true);
  // 6. the standard bar
  const DWORD barStyles = CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC;
  bool ok = m_standardBar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE800) && m_standardBar->ResetButtons();
  if (!take("standard bar", ok)) return -1;
  m_standardBar->SetBarStyle(m_standardBar->GetBarStyle() | barStyles);
  m_standardBar->EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(m_standardBar);
  // 7. the status bar
  ok = m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE801) && m_statusBar.SetIndicators(kIndicators, 3);
  if (!take("status bar", ok)) return -1;
  // 8. the splash window and the status panes
  CSplashWnd::ShowOverFrame(this);
  LayoutStatusPanes();
  take("splash and panes", true);
  // 9. the paint bar, its colour control in place of button 33136
  auto *paintBar = static_cast<CBrushBar *>(m_paintBar);
  paintBar->m_bNoColorCtrl = TRUE;  // the colour control comes once the bar is docked
  ok = m_paintBar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0xE80A) && m_paintBar->ResetButtons();
  paintBar->m_bNoColorCtrl = FALSE;
  if (!take("paint bar", ok)) return -1;
  m_paintBar->SetBarStyle(m_paintBar->GetBarStyle() | barStyles);
  m_paintBar->EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(m_paintBar, AFX_IDW_DOCKBAR_LEFT);
  paintBar->InsertColorControl();
  // 10. the selection bar
  if (!take("selection bar", CreateSelectBar(m_selectBar, this, nullptr) != FALSE)) return -1;
  ShowSelectionBar(m_selectBar, FALSE);
  // 11. the tools bar, still without buttons: those of the registered tools take the commands
  // the tool menus give them, and the menus are built after the frame (the application fills
  // the bar then, LoadToolsBarState)
  ok = m_toolsBar->Create(this, WS_CHILD | WS_VISIBLE | CBRS_RIGHT, 0xE80C);
  if (!take("tools bar", ok)) return -1;
  m_toolsBar->SetBarStyle(m_toolsBar->GetBarStyle() | barStyles);
  m_toolsBar->EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(m_toolsBar, AFX_IDW_DOCKBAR_RIGHT);
  // 12. saved states of the standard and paint bars
  m_standardBar->LoadState(a.m_toolbarStates[0].c_str());
  m_paintBar->LoadState(a.m_toolbarStates[1].c_str());
  take("bar states", true);
  // 13. moving of the selection off
  SetMovingSelection(FALSE);
  take("moving selection off", true);
  // 14. the clipboard viewer chain
  m_nextViewer = ::SetClipboardViewer(m_hWnd);
  take("clipboard viewer", true);
  // 15. the transfer protocol, 0 or 1
  m_twainProtocol = a.GetProfileInt("TWAIN", "PROTOCOL", 1) == 0 ? 0 : 1;
  take("twain protocol", true);
  // 16. the scanner source manager, for the frame window with the program's identity
  TW_IDENTITY identity;
  ScannerIdentity(&identity);
  SetTwainAppIdentity(&identity, m_hWnd);
  const BOOL searching = OpenTwainDSM();
  take("twain source manager", true);
  // 17. the remembered devices: when the manager has found its sources (it tells the frame),
  // so that a slow search does not hold up the start
  if (!searching) InitTwainDevices();
  take("twain devices", true);
  return 0;
}

// Status panes: message pane, pointer position, image description.
void CMainFrame::LayoutStatusPanes(CFrameWnd *frame, CStatusBar *bar, int widths[3]) {
  if (!frame || !frame->m_hWnd || !bar || !bar->m_hWnd || frame->IsIconic()) return;
  CRect client;
  frame->GetClientRect(&client);
  int T = 0;
  if (HDC dc = ::GetDC(bar->m_hWnd)) {
    HGDIOBJ old = nullptr;
    if (HFONT f = reinterpret_cast<HFONT>(bar->SendMessage(WM_GETFONT))) old = ::SelectObject(dc, f);
    SIZE s = {};
    ::GetTextExtentPoint32A(dc, " (99999,99999) ", 15, &s);
    T = s.cx;
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(bar->m_hWnd, dc);
  }
  framecalc::StatusPaneWidths(client.Width(), T, widths);
  bar->SetPaneInfo(0, 0, SBPS_NOBORDERS, widths[0]);
  bar->SetPaneInfo(1, 59143, SBPS_NORMAL, widths[1]);
  bar->SetPaneInfo(2, 59144, SBPS_NORMAL, widths[2]);
}

void CMainFrame::LayoutStatusPanes() { LayoutStatusPanes(this, &m_statusBar, m_paneWidths); }

// Messages go to the host hook chain with class 2 first; the application's own hook at the
// chain's end gives them to the frame's own processing, whose whole answer comes back here.
namespace {
struct FrameAnswer {
  LRESULT value = 0;
  bool set = false;
};
FrameAnswer *g_answer = nullptr;
}  // namespace

LRESULT CMainFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CLvex40App &a = App();
  if (!a.m_hooksInstalled || !a.m_site.priv || a.m_mainFrame != this) return OwnWindowProc(message, wParam, lParam);
  MSG m = {};
  m.hwnd = m_hWnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  FrameAnswer answer, *outer = g_answer;
  g_answer = &answer;
  int value = 2;
  int handled = LVIsSomethingInterest(&a.m_site, &m, 2, &value);
  g_answer = outer;
  if (!handled) return OwnWindowProc(message, wParam, lParam);
  return answer.set && int(answer.value) == value ? answer.value : LRESULT(value);
}

// called by the application's class-2 hook
LRESULT MainFrameOwnProcessing(CMainFrame *f, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = f->OwnWindowProc(message, wParam, lParam);
  if (g_answer) g_answer->value = r, g_answer->set = true;
  return r;
}

// The frame's default procedure before its message map.
LRESULT CMainFrame::OwnWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  CLvex40App &a = App();
  static const UINT customizing = ::RegisterWindowMessageA("CTBMTOOLBAR_CUSTOMIZE");
  static const UINT layerRow = ::RegisterWindowMessageA("WM_YPDATELAYERINPALETTE");
  if (message == customizing) {
    a.m_customizingToolbars = wParam ? 1 : 0;  // customisation mode begins or ends
    return 0;
  }
  if (message == layerRow) {  // a document's composition finished: its layer's row shows it
    RefreshLayerInPalette(reinterpret_cast<const void *>(lParam));
    return 0;
  }
  if (message == TwainSourcesListedMessage()) {
    if (!m_twainListed) InitTwainDevices();
    return 0;
  }
  // a tool window went or an area pane was detached: the tools nothing shows any more are
  // released (later, once the window's own handling is over)
  if (message == SweepToolsMessage()) {
    SweepHeldTools(false);
    return 0;
  }
  if (message == WM_AREAPANE_DETACHED) {
    PostMessage(SweepToolsMessage(), 0, 0);
    return 0;
  }
  switch (message) {
    case WM_SETTINGCHANGE:
    case 0x001B:  // WM_DEVMODECHANGE
    case 0x51A:
      return 0;
    case WM_APPACTIVE:
      m_appActive = wParam ? 1 : 0;  // the application is active (1) or was left (0)
      if (wParam) {
        if (IsWindowVisible()) {
          if (!m_imageSource) BeginImageSource();
          else LinkWndEnum(m_imageSource);
        }
      }
      break;
    case WM_SHOWMAINFRAME:
      ShowWindow(a.m_frameMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
      ::DragAcceptFiles(m_hWnd, TRUE);
      SetFocus();
      break;
    case WM_TWAIN_DIB:
    case WM_TWAIN_WA: {
      if (wParam) {
        // a packed DIB (freed by the conversion) or a work area whose reference the sender
        // gave: a new image at the whole parts of the scan's resolution
        int rx = 0, ry = 0;
        GetTwainTransferResolution(&rx, &ry);
        InstallDocHost();
        const int code = NewDocumentFromDIB(m_hWnd, reinterpret_cast<HANDLE>(wParam), message == WM_TWAIN_DIB, rx, ry);
        if (message == WM_TWAIN_WA) reinterpret_cast<ZkWA2000::WA *>(wParam)->Release();
        if (code) {
          LVStoreErrorCode(&a.m_site, code);
          LVPrintErrorState(&a.m_site);
        }
        ::SetForegroundWindow(m_hWnd);
        ::BringWindowToTop(m_hWnd);
      }
      return 0;
    }
    case WM_IDLEUPDATECMDUI:
      // the visible script window's commands first
      if (m_scriptExists && m_script && m_script->m_hWnd && m_script->IsWindowVisible())
        m_script->SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
      break;
    case WM_TOOLSTATUS_SET:
    case WM_TOOLSTATUS_CLEAR:
      return OnToolStatus(wParam, lParam);
    case WM_ENTERIDLE: {
      LRESULT r = CMDIFrameWnd::WindowProc(message, wParam, lParam);
      OnEnterIdle(UINT(wParam));
      return r;
    }
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      App().RestAnimationForMenu(message == WM_ENTERMENULOOP);
      break;
    case WM_INITMENU: {
      LRESULT r = CMDIFrameWnd::WindowProc(message, wParam, lParam);
      OnInitMenu(reinterpret_cast<HMENU>(wParam));
      return r;
    }
    default:
      break;
  }
  return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

// Closing: the script window may refuse; a free transformation that does not end keeps the
// frame; then the bar state, the scanner settings, the tool tips and the framework's close.
// While a dialog or message box is up (whoever owns it) the frame does not start closing:
// its work, and the dialog's modal loop, would go from under the dialog.
void CMainFrame::OnClose() {
  if (MfModalDialogUp()) return;
  CLvex40App &a = App();
  const bool asking = !a.m_endingUnasked;
  if (asking && m_scriptExists && m_script && !m_script->SaveModified()) return;
  // a free transformation is asked to end (applied or not); one that will not keeps the program
  // open and, unless its image is edited in place, brings the image to the front
  if (CLvex40View *v = asking ? ViewOfWindow(TransformWindow()) : nullptr) {
    CLvex40Doc *doc = v->Doc();
    if (!(doc && doc->IsClosing()) && !v->CanCloseTransform()) {
      HWND frame = ::GetParent(v->m_hWnd);
      if (!(doc && doc->IsInPlaceActive()) && frame && m_hWndMDIClient && ::GetParent(frame) == m_hWndMDIClient)
        ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
      return;
    }
  }
  m_navigator->SaveVisibility();
  if (!IsIconic() && !IsZoomed()) {
    RECT r;
    GetWindowRect(&r);
    a.m_frameRect = r;
  }
  a.m_frameMaximized = IsZoomed() ? 1 : 0;
  SaveBarState(barstate::Prefix(a.m_iniPath).c_str());
  barstate::RemoveLegacy(a.m_iniPath);
  WriteScannerSettings();
  CMDIFrameWnd::OnClose();
}

// [TWAIN] "PROTOCOL" and "DEVICE0".."DEVICE9" (empty past the remembered devices). Before the
// sources were found the remembered devices are not known yet: their keys stay as they are.
void CMainFrame::WriteScannerSettings() {
  CLvex40App &a = App();
  a.WriteProfileInt("TWAIN", "PROTOCOL", m_twainProtocol);
  for (int k = 0; k < 10 && m_twainListed; ++k) {
    char key[24];
    snprintf(key, sizeof key, "DEVICE%d", k);
    a.WriteProfileString("TWAIN", key, size_t(k) < m_twainDevices.size() ? m_twainDevices[size_t(k)].c_str() : "");
  }
}

BOOL CMainFrame::DestroyWindow() {
  CLvex40App &a = App();
  FrameDropper().Stop();
  KillTimer(ID_TIMER_ANIMATION);
  ::DragAcceptFiles(m_hWnd, FALSE);
  ::ChangeClipboardChain(m_hWnd, m_nextViewer);
  m_nextViewer = nullptr;
  DestroyPaneDialogs();
  m_paintAttributes->SetBrush(nullptr);  // the attributes window is given no tool
  DropBrush();
  const std::string *names = a.m_toolbarStates;
  CLVToolBar *bars[4] = {m_standardBar, m_paintBar, m_selectBar, m_toolsBar};
  for (int k = 0; k < 4; ++k)
    if (bars[k]->m_hWnd) bars[k]->SaveState(names[k].c_str());
  return CMDIFrameWnd::DestroyWindow();
}

void CMainFrame::OnDestroy() {
  KillTimer(ID_TIMER_ANIMATION);
  EndWndEnum(m_imageSource);
  m_imageSource = nullptr;
  LvRendezvousStop(App().m_frameClass.c_str());
  if (m_scriptExists && m_script && m_script->m_hWnd) m_script->DestroyWindow();
  CFrameWnd::OnDestroy();
}

void CMainFrame::OnTimer(UINT_PTR id) {
  if (id == ID_TIMER_ANIMATION) ++m_animationSteps;
  if (id == ID_TIMER_STOPREQUEST && IsWindowEnabled() && !MfModalDialogUp()) {
    KillTimer(ID_TIMER_STOPREQUEST);
    PostMessage(WM_STOPREQUEST);
  }
}

// A path handed over by another copy: only the hand-over's data word with at most 260
// bytes holding a terminator is taken; anything else is answered 0.
LRESULT CMainFrame::OnCopyData(WPARAM, LPARAM lParam) {
  std::string path;
  if (!ReadHandOver(reinterpret_cast<const COPYDATASTRUCT *>(lParam), &path)) return 0;
  m_handedOver.push_back(path);
  App().Step(("took " + path).c_str());
  App().OpenDocumentFile(path.c_str());
  // The hand-over comes as a sent message, which starts no idle passes: the message posted
  // after it does, so what the hand-over changed shows at once (a picture already open only
  // comes to the front, and the status bar's texts for it are shown by the idle passes).
  PostMessage(WM_NULL);
  return 1;
}

// Dropped files open in drop order; a path longer than 259 characters is refused (never cut
// to another file's name).
LRESULT CMainFrame::OnDropFiles(WPARAM wParam, LPARAM) {
  auto drop = reinterpret_cast<HDROP>(wParam);
  UINT n = ::DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT k = 0; k < n; ++k) {
    UINT length = ::DragQueryFileA(drop, k, nullptr, 0);
    if (length == 0 || length > 259) continue;
    char path[260] = "";
    ::DragQueryFileA(drop, k, path, sizeof path);
    m_dropped.push_back(path);
    App().OpenDocumentFile(path);
  }
  ::DragFinish(drop);
  return 0;
}

LRESULT CMainFrame::OnChangeCbChain(WPARAM wParam, LPARAM lParam) {
  if (reinterpret_cast<HWND>(wParam) == m_nextViewer) m_nextViewer = reinterpret_cast<HWND>(lParam);
  else if (m_nextViewer) ::SendMessageA(m_nextViewer, WM_CHANGECBCHAIN, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnDrawClipboard(WPARAM wParam, LPARAM lParam) {
  if (m_nextViewer) ::SendMessageA(m_nextViewer, WM_DRAWCLIPBOARD, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnQueryNewPalette(WPARAM wParam, LPARAM lParam) {
  HWND image = App().m_activeImage;
  if (image && ::IsWindow(image) && ::IsChild(m_hWnd, image)) return ::SendMessageA(image, WM_QUERYNEWPALETTE, wParam, lParam);
  return 0;
}

LRESULT CMainFrame::OnPaletteChanged(WPARAM wParam, LPARAM) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (!::GetWindow(c, GW_OWNER)) ::SendMessageA(c, WM_PALETTECHANGED, wParam, 0);
  return 0;
}

LRESULT CMainFrame::OnQueryEndSession(WPARAM, LPARAM) {
  LRESULT r = Default();
  if (r && m_scriptExists && m_script && !m_script->SaveModified()) return FALSE;
  return r;
}

// The system's request to end (SIGTERM, SIGINT, SIGHUP): no one may be there to answer, so the frame
// closes without a question: a free transformation is dropped, the script text and the images
// are not saved (their files stay as they were); the settings are written as on every close.
// While a dialog or message box is up, whoever owns it, the request waits until it is answered.
LRESULT CMainFrame::OnStopRequest(WPARAM, LPARAM) {
  if (!IsWindowEnabled() || MfModalDialogUp()) {
    SetTimer(ID_TIMER_STOPREQUEST, 250, nullptr);  // asks again after the modal loop has ended
    return 0;
  }
  KillTimer(ID_TIMER_STOPREQUEST);
  CLvex40App &a = App();
  a.m_endingUnasked = TRUE;
  HWND self = m_hWnd;
  SendMessage(WM_CLOSE);
  if (::IsWindow(self)) a.m_endingUnasked = FALSE;
  return 0;
}

LRESULT CMainFrame::OnToolStatus(WPARAM, LPARAM lParam) {
  ToolMenuMap *t = App().m_toolMenus;
  if (!t || !t->frameTextSource) return 0;
  const MSG *cur = GetCurrentMessage();
  if (cur && cur->message == WM_TOOLSTATUS_SET) App().m_statusSources.SetMessage(t->frameTextSource, reinterpret_cast<const char *>(lParam));
  else App().m_statusSources.DeleteMessage(t->frameTextSource, 0);
  return 0;
}

// A tool run: recorded as script statements only while the script window is visible and an
// image is active; never cancels the run. The statements reach the window when the run is
// over (OnToolExecuted), written with the parameters it used, and not for a run that failed.
LRESULT CMainFrame::OnToolExecute(WPARAM, LPARAM lParam) {
  if (!m_scriptExists || !m_script || !m_script->IsWindowVisible() || !IsImageViewWnd(App().m_activeImage)) return 0;
  RecordToolRun(this, lParam);
  return 0;
}

LRESULT CMainFrame::OnToolExecuted(WPARAM wParam, LPARAM lParam) {
  RecordToolRunOver(this, int(wParam), lParam);
  return 0;
}

// A chosen colour becomes the slot the colour control last chose.
LRESULT CMainFrame::OnSelColor(WPARAM, LPARAM lParam) {
  CLvex40App &a = App();
  if (ColorChoiceFlag()) a.SetForegroundColor(COLORREF(lParam), TRUE);
  else a.SetBackgroundColor(COLORREF(lParam), TRUE);
  return 1;
}

LRESULT CMainFrame::OnTabletMessage(WPARAM wParam, LPARAM lParam) {
  const MSG *cur = GetCurrentMessage();
  UINT msg = cur ? cur->message : 0;
  if (msg == WT_PROXIMITY) {
    TabletProximity(reinterpret_cast<HANDLE>(wParam), LOWORD(lParam) != 0);
  } else if (msg == WT_INFOCHANGE) {
    ReadCursorPressureData(0xFFFFFFFF);  // the next packet reads its cursor's description again
    return 1;
  } else if (msg == WT_CSRCHANGE) {
    OnTabletCursorChange(UINT(wParam), reinterpret_cast<HANDLE>(lParam));
  }
  return 0;
}

void CMainFrame::OnActivate(UINT state, CWnd *other, BOOL minimized) {
  CMDIFrameWnd::OnActivate(state, other, minimized);
  if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
    SendMessage(WM_PANEACTIVATED, 1, 0);
    if (TabletContext()) TabletOverlap(TabletContext(), TRUE);
  }
}

LRESULT CMainFrame::OnActivateApp(WPARAM wParam, LPARAM lParam) {
  LRESULT r = Default();
  if (!wParam) SendMessage(WM_PANEACTIVATED, 0, 0);
  (void)lParam;
  return r;
}

// The remembered rectangle follows the frame while it is neither maximised nor minimised.
LRESULT CMainFrame::OnMoveFrame(WPARAM, LPARAM) {
  LRESULT r = Default();
  if (!IsZoomed() && !IsIconic()) GetWindowRect(&App().m_frameRect);
  return r;
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CMDIFrameWnd::OnSize(type, cx, cy);
  if (type == SIZE_MAXIMIZED) {
    App().m_frameMaximized = 1;
  } else if (type == SIZE_RESTORED) {
    App().m_frameMaximized = 0;
    GetWindowRect(&App().m_frameRect);
  }
  if (m_statusBar.m_hWnd) LayoutStatusPanes();
  if (TabletContext()) TabletEnable(TabletContext(), (type & 1) == 0);
}

// The selection combination mode (0 taken as 1): kept, set in the bars' logic controls,
// told to the host and written.
void CMainFrame::SetSelectionLogic(int mode) {
  if (mode == 0) mode = 1;
  m_selectionLogic = mode;
  if (!m_selectionLogicGuard) {
    ++m_selectionLogicGuard;
    for (CCToolBar *bar : ToolBarList())
      for (CWnd *c : bar->m_controls)
        if (auto *logic = dynamic_cast<CMySBComboBox *>(c)) logic->SelectLogic(mode);
    --m_selectionLogicGuard;
  }
  LVSetSelectionMode(&App().m_site, mode);
  App().WriteProfileInt("Selection Tool", "logic", mode);
}

// Closes every image: with close-all mode 1 without asking; otherwise each modified image
// asks, and a cancelled prompt ends the walk (images before it are closed already).
int CMainFrame::CloseAllImages(int flag) {
  if (flag) return flag;
  // mode 1: every image closes unasked; else each is asked the framework's save question and
  // closes when it allows (a Yes saves first), and the first that stays ends the command
  const int mode = App().m_closeAllMode;
  for (CLvex40Doc *d : docwin::Documents()) {
    if (!docwin::IsOpen(d)) continue;  // closed meanwhile
    if (mode != 1 && !docwin::SaveModified(d)) return 0;
    docwin::Close(d);
  }
  return 0;
}

// The selection in the frame's menus, for F1 help: closed or a separator 0, the system
// menu's popups 1 and commands 2, popups 7 and commands 8 (9 and 10 while an image window is
// active: the image's own menu selection).
void CMainFrame::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
  // a menu closed in context-help mode with no image text waiting: the idle prompt at once
  CFrameWnd *top = GetTopLevelFrame();
  if (flags == 0xFFFF && top && top->m_bHelpMode && App().m_statusSources.PaneText(2).empty()) {
    m_nIDTracking = AFX_IDS_IDLEMESSAGE;
    m_nFlags &= ~WF_NOPOPMSG;
    SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
    if (CWnd *bar = GetMessageBar()) bar->UpdateWindow();
    if (m_nIDTracking != m_nIDLastMessage && GetParent()) PostMessage(WM_KICKIDLE);
    return;
  }
  CFrameWnd::OnMenuSelect(item, flags, menu);
  int kind;
  if ((flags == 0xFFFF && !menu) || (flags & MF_SEPARATOR)) kind = 0;
  else if (flags & 0x2000 /* the system menu */) kind = (flags & MF_POPUP) ? 1 : 2;
  else kind = (flags & MF_POPUP) ? 7 : 8;
  if ((kind == 7 || kind == 8) && IsImageViewWnd(App().m_activeImage)) kind += 2;
  RecordMenuSelection(kind, kind == 7 || kind == 9 ? 0 : item, (flags & MF_POPUP) ? GetSubMenu(menu, int(item)) : menu);
}

// The frame's images become the source of active images; an image window that became active
// before (a picture opened at start, before the frame was shown) gets the palettes now, as its
// own activation found no source to follow.
void CMainFrame::BeginImageSource() {
  m_imageSource = BeginImageWndEnum();
  HWND view = m_imageSource ? GetWndEnumWindow(m_imageSource) : nullptr;
  if (view) OnViewActivated(view);
}

// While the frame is shown its images are the current source of active images; the palettes
// keep their own visibility; the splash stays on top.
void CMainFrame::OnShowWindow(BOOL show, UINT status) {
  CMDIFrameWnd::OnShowWindow(show, status);
  if (show && m_appActive && !m_imageSource) {
    BeginImageSource();
  } else if (!show && m_imageSource) {
    EndWndEnum(m_imageSource);
    m_imageSource = nullptr;
  }
  if (show) {
    m_navigator->ShowAfterFlag();
    m_paintAttributes->ShowAfterFlag();
  } else {
    for (CWnd *p : {static_cast<CWnd *>(m_navigator), static_cast<CWnd *>(m_paintAttributes)})
      if (p->m_hWnd) p->ShowWindow(SW_HIDE);
  }
  if (m_layers->m_hWnd) {
    if (show) m_layers->ShowAfterFlag();
    else m_layers->ShowWindow(SW_HIDE);
  }
  if (show) CSplashWnd::BringToFront();
}

// The indicators show the status-bar buffer's panes 1 (cursor position, enabled only with a
// text) and 2 (image description; string 59144 while it is empty).
void CMainFrame::OnUpdateIndicator(CCmdUI *ui) {
  const std::string &text = App().m_statusSources.PaneText(ui->m_nID == 59143 ? 1 : 2);
  if (ui->m_nID == 59144 && text.empty()) {
    char b[128] = "";
    LoadStringA(AfxGetResourceHandle(), 59144, b, sizeof b);
    ui->SetText(b);
    ui->Enable(TRUE);
  } else {
    ui->SetText(text.c_str());
    ui->Enable(ui->m_nID == 59144 || !text.empty());
  }
}

// Command routing: the visible script window, then the visible Layers palette (not while it
// is being offered a command already), then the framework's.
BOOL CMainFrame::OnCmdMsg(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) {
  // While a free transform is pending only the commands it allows show enabled, whichever
  // handler takes them (some have no gate of their own): the menus, the bars and the shortcuts
  // offer no other. The status bar's panes are no commands.
  if (code == int(CN_UPDATE_COMMAND_UI) && extra && !handlerInfo && App().m_transform && id >= 0x8000 &&
      (id < 0xE700 || id > 0xE7FF) && !CLvex40App::IsCommandAllowedInTransform(id)) {
    CCmdUI *ui = static_cast<CCmdUI *>(extra);
    OnCmdMsgRouted(id, code, extra, handlerInfo);
    ui->Enable(FALSE);
    return TRUE;
  }
  return OnCmdMsgRouted(id, code, extra, handlerInfo);
}

BOOL CMainFrame::OnCmdMsgRouted(UINT id, int code, void *extra, AFX_CMDHANDLERINFO *handlerInfo) {
  if (m_scriptExists && m_script && m_script->m_hWnd && m_script->IsWindowVisible() &&
      m_script->OnCmdMsg(id, code, extra, handlerInfo))
    return TRUE;
  if (!m_layersOffer && m_layers->m_hWnd && m_layers->IsWindowVisible()) {
    ++m_layersOffer;
    BOOL done = m_layers->OnCmdMsg(id, code, extra, handlerInfo);
    --m_layersOffer;
    if (done) return TRUE;
  }
  return CMDIFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

// The tool menus take their commands first, then the host's Window menu, then the framework.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  CLvex40App &a = App();
  const UINT id = LOWORD(wParam);
  // while a tutorial runs, the previews are off during the command
  const bool tutorial = a.m_tutorialRunning != 0;
  const int preview = tutorial ? int(a.GetProfileInt("PreviewState", "show", 0)) : 0;
  if (tutorial) a.WriteProfileInt("PreviewState", "show", 0);
  BOOL done = a.m_siteBuilt && !lParam && !(id >= 500 && id <= 899) && LVWinMenu_Command(&a.m_site, m_hWnd, id);
  if (!done) done = CMDIFrameWnd::OnCommand(wParam, lParam);
  if (tutorial) a.WriteProfileInt("PreviewState", "show", preview);
  return done;
}

// Status prompts: the selection tools' descriptions (40010..40029), the registered tools'
// (500..899), the string table for the rest.
void CMainFrame::GetMessageString(UINT id, CString &message) const {
  CLvex40App &a = App();
  if (id >= AREA_COMMAND_FIRST && id <= AREA_COMMAND_FIRST + 19) {
    message = "";
    for (AREATOOLINFO *e : a.m_areaTools)
      if (e->command == id) message = e->displayName;
    return;
  }
  if (id >= 500 && id <= 899) {
    message = "";
    WORD tool = a.m_toolMenus ? a.m_toolMenus->ToolIdFromCommand(id, 0) : 0;
    if (!tool) return;
    char b[512] = "";
    if (LoadRegToolString(tool, 1, b, sizeof b) > 0) message = b;
    return;
  }
  CMDIFrameWnd::GetMessageString(id, message);
}

// Help: modes cancelled everywhere, a tool-menu item's own help first, else the program's
// help file.
void CMainFrame::WinHelp(DWORD_PTR data, UINT command) {
  CWaitCursor wait;
  ExitHelpMode();
  auto cancel = [](HWND top) {
    if (!top) return;
    ::SendMessageA(top, WM_CANCELMODE, 0, 0);
    ::EnumChildWindows(top, [](HWND w, LPARAM) -> BOOL {
      ::SendMessageA(w, WM_CANCELMODE, 0, 0);
      return TRUE;
    }, 0);
  };
  cancel(m_hWnd);
  if (CWnd *top = GetTopLevelParent(); top && top->m_hWnd != m_hWnd) cancel(top->m_hWnd);
  if (HWND capture = ::GetCapture()) ::SendMessageA(capture, WM_CANCELMODE, 0, 0);
  if (command == HELP_CONTEXT && data >= 0x101F4 && data <= 0x10383 && App().m_toolMenus) {
    int notATool = 0;
    App().m_toolMenus->ShowToolHelp(UINT(data - 0x10000), &notATool);
    if (!notATool) return;
  }
  ++m_helpRequests;
  CMDIFrameWnd::WinHelp(data, command);
}

// The pictograms of the align and distribute items: white, black guide lines, a grey and a
// white box outlined in black, both bitmaps of a pair alike.
BOOL CMainFrame::SetPictogram(HMENU menu, UINT command, UINT picture) {
  if (!picture) picture = command;
  int index = -1;
  for (int k = 0; k < 12; ++k)
    if (framecalc::kPictogramCommands[k] == picture) index = k;
  if (index < 0 || !menu) return FALSE;
  if (!m_pictograms[2 * index]) {
    // the menu check-mark size
    const int w = ::GetSystemMetrics(SM_CXMENUCHECK), h = ::GetSystemMetrics(SM_CYMENUCHECK);
    framecalc::Pictogram p;
    framecalc::MenuPictogram(picture, w, h, &p);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    for (int k = 0; k < 2; ++k) {
      HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
      HGDIOBJ old = ::SelectObject(dc, bmp);
      RECT all = {0, 0, w, h};
      ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
      for (int l = 0; l < p.lines; ++l) {
        if (p.horizontal) ::MoveToEx(dc, 0, p.at[l], nullptr), ::LineTo(dc, w, p.at[l]);
        else ::MoveToEx(dc, p.at[l], 0, nullptr), ::LineTo(dc, p.at[l], h);
      }
      HBRUSH grey = ::CreateSolidBrush(RGB(200, 200, 200));
      HGDIOBJ oldBrush = ::SelectObject(dc, grey);
      ::Rectangle(dc, p.grey.left, p.grey.top, p.grey.right, p.grey.bottom);
      ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
      ::Rectangle(dc, p.white.left, p.white.top, p.white.right, p.white.bottom);
      ::SelectObject(dc, oldBrush);
      ::DeleteObject(grey);
      ::SelectObject(dc, oldPen);
      ::SelectObject(dc, old);
      m_pictograms[2 * index + k] = bmp;
    }
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
  }
  return ::SetMenuItemBitmaps(menu, command, MF_BYCOMMAND, m_pictograms[2 * index], m_pictograms[2 * index + 1]);
}
