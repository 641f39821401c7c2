// The main frame's commands: palettes and bars, painting tools, the layer-move and selection
// tools, scanner devices and protocol, the script window, colour slots, large buttons and
// toolbar customisation.
#include <win/commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <brush.h>
#include <langwnd.h>
#include <paintattr.h>

#include "docopen.h"
#include "layerswiring.h"
#include "navwiring.h"
#include "effectwizard.h"
#include "paintwiring.h"
#include "twainacq.h"
#include "frame.h"
#include "shell.h"

namespace {
// The transform check runs only when the caller's condition already holds, so a running transform
// can turn an item off but never on.
void GateCommand(CCmdUI *ui, BOOL enabled) {
  if (enabled && App().m_transform) enabled = CLvex40App::IsCommandAllowedInTransform(ui->m_nID);
  ui->Enable(enabled);
}
// an image window is active and its image takes painting (8/16-bit grey, 24/48-bit colour)
bool ActiveImageEditable() {
  // An active window that is not an image view, or a view whose document gives no image, counts as
  // not editable. The type is tested as a bit mask, so one matching bit is enough.
  HWND v = App().m_activeImage;
  if (!IsImageViewWnd(v)) return false;
  ZkWA2000::WA *wa = docwin::Image(GetDocOfImageWnd(v));
  return wa && (wa->GetType() & (8 | 16 | 32 | 64)) != 0;
}
// The buffer starts out empty, so an id without a string gives "". Text longer than 511 bytes is
// cut.
std::string CommandString(UINT id) {
  char b[512] = "";
  LoadStringA(AfxGetResourceHandle(), id, b, sizeof b);
  return b;
}
}  // namespace

// ---- tools ---------------------------------------------------------------------------------

void CMainFrame::ClearViewTool() {
  // The move flag goes even without an image view, while the tracker and the current command are
  // reset only when one is active. Callers that record a new current command must do so after this
  // call, or it is zeroed again.
  m_moveOn = 0;
  if (IsImageViewWnd(App().m_activeImage)) {
    if (CLvex40View *v = ViewOfWindow(App().m_activeImage)) v->SetTracker(0);
    App().m_currentToolCommand = 0;
  }
}

// Like ClearViewTool, this zeroes the current command when an image view is active, so a new
// tool's command has to be stored afterwards.
void CMainFrame::ResetSelectionTool() {
  CLvex40App &a = App();
  LVSetActiveSelection(&a.m_site, "");
  if (IsImageViewWnd(a.m_activeImage)) {
    LVEnableMovingSelection(&a.m_site, 0);
    a.m_currentToolCommand = 0;
  }
}

// Switching on first puts away the painting tool, the area tool and the layer-move tool. Switching
// off changes only the host's flag and the current command, so m_moveOn survives it, which
// OnLayerMove relies on.
void CMainFrame::SetMovingSelection(BOOL on) {
  CLvex40App &a = App();
  LVEnableMovingSelection(&a.m_site, on ? 1 : 0);
  if (on) {
    SetCurrentBrush(nullptr);
    LVSetActiveSelection(&a.m_site, "");
    ClearViewTool();
  }
  // Stored last because the calls above may zero the current command.
  a.m_currentToolCommand = on ? ID_MOVING_SELECTION : 0;
}

// A painting tool becomes current (the one it replaces is deleted). Without the attributes
// window nothing changes (a tool offered then is not kept).
void CMainFrame::SetCurrentBrush(brush *tool) {
  if (!m_paintAttributes->m_hWnd) {
    // The frame takes ownership of every tool passed in, so a refused one is deleted here, except
    // when it is the current tool, which m_brush still owns.
    if (tool != m_brush) delete tool;
    return;
  }
  // The attributes window gets the new tool before the old one is deleted, so it is not left
  // holding a freed pointer.
  m_paintAttributes->SetBrush(tool);
  // Offering the current tool again only refreshes the attributes window; going on would delete
  // the tool that is still in use.
  if (tool == m_brush) return;
  delete m_brush;
  m_brush = tool;
  // With no new tool, m_currentTool and the application's current command keep their values, and
  // it is left to the caller to change them.
  if (tool) {
    // Must come before the command is stored below, since it may zero m_currentToolCommand.
    ResetSelectionTool();
    m_currentTool = UINT(tool->m_nCommandID);
    App().m_currentToolCommand = UINT(tool->m_nCommandID);
  }
}

// No painting tool: the attributes window lets go of it before it is deleted.
void CMainFrame::DropBrush() {
  // Unlike SetCurrentBrush(nullptr), this deletes the tool even when the attributes window does
  // not exist.
  if (!m_brush) return;
  if (m_paintAttributes->m_pBrush == m_brush) m_paintAttributes->SetBrush(nullptr);
  delete m_brush;
  m_brush = nullptr;
}

// A painting tool chosen twice switches to the layer-move tool; a tool that cannot be made
// leaves none current and reports the host's out-of-memory error.
void CMainFrame::OnPaintTool(UINT id) {
  if (m_brush && UINT(m_brush->m_nCommandID) == id) {
    // SendMessage returns only after the command has been handled, so the layer-move tool is in
    // place before the painting tool is cleared away below.
    SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
    SetCurrentBrush(nullptr);
    // SetCurrentBrush returns early without an attributes window; this call then deletes the tool.
    // If the tool is already gone it does nothing.
    DropBrush();
    return;
  }
  brush *tool = MakePaintTool(id);
  if (!tool) {
    DropBrush();
    m_currentTool = 0;
    App().m_currentToolCommand = 0;
    LVStoreErrorCode(&App().m_site, 16);
    LVPrintErrorState(&App().m_site);
    return;
  }
  tool->ShowOptions();
  const HWND active = App().m_activeImage;
  // Runs before SetCurrentBrush because it zeroes the current command that SetCurrentBrush stores.
  // The next line clears the move flag for the case without an image view as well.
  if (IsImageViewWnd(active)) ClearViewTool();
  m_moveOn = 0;
  // Ownership passes to the frame here, and without an attributes window the tool is deleted at
  // once, so the local pointer must not be used after this line.
  SetCurrentBrush(tool);
  // the window's pages and the new tool learn the active view
  if (m_paintAttributes->m_hWnd) m_paintAttributes->UpdateForView(IsImageViewWnd(active) ? ViewOfWindow(active) : nullptr);
}

void CMainFrame::OnUpdatePaintTool(CCmdUI *ui) {
  GateCommand(ui, ActiveImageEditable());
  ui->SetCheck(m_brush && UINT(m_brush->m_nCommandID) == ui->m_nID);
}

void CMainFrame::OnLayerMove() {
  CLvex40App &a = App();
  // Set first and kept: DropBrush does not touch it, and SetMovingSelection(FALSE) does not reach
  // ClearViewTool, which would clear it.
  m_moveOn = 1;
  LVSetActiveSelection(&a.m_site, "");
  DropBrush();
  // This also zeroes the current command, so ID_LAYER_MOVE is recorded only afterwards. Without an
  // active image view the command stays 0, although m_currentTool and m_moveOn already name the
  // tool.
  SetMovingSelection(FALSE);
  m_currentTool = ID_LAYER_MOVE;
  if (IsImageViewWnd(a.m_activeImage)) {
    if (CLvex40View *v = ViewOfWindow(a.m_activeImage)) v->SetTracker(1);
    a.m_currentToolCommand = ID_LAYER_MOVE;
  }
}

void CMainFrame::OnUpdateLayerMove(CCmdUI *ui) {
  // With no image view the tool may still be chosen in advance; with one, its image must take
  // painting.
  GateCommand(ui, !IsImageViewWnd(App().m_activeImage) || ActiveImageEditable());
  ui->SetCheck(m_moveOn);
}

void CMainFrame::OnMovingSelection() { SetMovingSelection(TRUE); }
void CMainFrame::OnUpdateMovingSelection(CCmdUI *ui) {
  GateCommand(ui, TRUE);
  ui->SetCheck(LVGetMovingSelectionFlag(&App().m_site) != 0);
}

// Selection tools by command, the table searched from its end; "Area_Whole" selects all.
void CMainFrame::OnSelectionTool(UINT id) {
  CLvex40App &a = App();
  std::string name;
  // Searching from the end makes the later entry win if two share a command.
  for (auto it = a.m_areaTools.rbegin(); it != a.m_areaTools.rend(); ++it)
    if ((*it)->command == id) {
      name = (*it)->name;
      break;
    }
  // Select all is an action and not a tool, so it returns before the current tool, the brush or
  // the tracker is touched.
  if (name == "Area_Whole") {
    OnSelectAll();
    return;
  }
  LVSetActiveSelection(&a.m_site, name.c_str());
  // Clears the tracker and zeroes the current command, which is why the new command is stored at
  // the very end.
  ClearViewTool();
  DropBrush();
  LVEnableMovingSelection(&a.m_site, 0);
  m_currentTool = id;
  a.m_currentToolCommand = id;
}

void CMainFrame::OnUpdateSelectionTool(CCmdUI *ui) {
  GateCommand(ui, TRUE);
  // The index counts from AREA_COMMAND_FIRST, so index 2 checks the item AREA_COMMAND_FIRST + 2. A
  // negative index means no area tool is active and checks nothing.
  int active = App().GetActiveAreaToolIndex();
  ui->SetCheck(active >= 0 && UINT(active) + AREA_COMMAND_FIRST == ui->m_nID);
}

// The whole image selected through the host's whole-area selection.
void CMainFrame::OnSelectAll() {
  CLvex40App &a = App();
  if (!IsImageViewWnd(a.m_activeImage)) return;
  // The active tool's name is saved before the whole-area selection replaces it and is put back
  // afterwards, so the user's selection tool stays chosen.
  char name[64] = "";
  if (!LVGetActiveSelection(&a.m_site, name, sizeof name)) name[0] = 0;
  LVSetActiveSelection(&a.m_site, "Area_Whole");
  LVSetActiveSelection(&a.m_site, name);
  ::InvalidateRect(a.m_activeImage, nullptr, FALSE);
}

// Decides what a newly chosen command displaces. A painting command drops the area tool but keeps
// the brush, a layer-move or selection command drops the brush but keeps the area tool, and other
// commands drop both. For example, 40015 lies within 40010 to 40029, so only the brush goes.
void CMainFrame::OnToolCommandChosen(int command) {
  static const UINT painting[] = {32835, 32874, 32889, 32891, 32892, 32894, 32895, 32896, 32898, 32902, 32903, 33080};
  const UINT c = UINT(command);
  if (std::find(std::begin(painting), std::end(painting), c) != std::end(painting)) {
    ResetSelectionTool();
  } else if (c == 33078) {
    ResetSelectionTool();
    SetCurrentBrush(nullptr);
    return;
  } else if (c == ID_LAYER_MOVE || c == 32930 || (c >= 40010 && c <= 40029) || c == 40031 || c == 40035 || c == 40036) {
    SetCurrentBrush(nullptr);
  } else {
    ResetSelectionTool();
    SetCurrentBrush(nullptr);
  }
}

// ---- palettes, bars, colours ---------------------------------------------------------------

void CMainFrame::OnPalette(UINT id) {
  // Only the Layers palette is refused during a transform; the other palettes can still be
  // toggled.
  if (id == ID_LAYER_PALETTE && App().m_transform && !CLvex40App::IsCommandAllowedInTransform(id)) return;
  if (id == ID_LAYER_PALETTE) {
    // The Layers palette is toggled only once its window exists; the navigator and the attributes
    // window are toggled without that test.
    if (m_layers->m_hWnd) m_layers->Toggle();
    return;
  }
  if (id == ID_NAVIGATOR) {
    m_navigator->Toggle();
    return;
  }
  m_paintAttributes->Toggle();
}

void CMainFrame::OnUpdatePalette(CCmdUI *ui) {
  UINT id = ui->m_nID;
  CWnd *p = id == ID_LAYER_PALETTE ? static_cast<CWnd *>(m_layers)
            : id == ID_NAVIGATOR    ? static_cast<CWnd *>(m_navigator)
                                    : static_cast<CWnd *>(m_paintAttributes);
  GateCommand(ui, TRUE);
  // A palette whose window has not been made counts as hidden, and the handle test keeps
  // IsWindowVisible from being called on it.
  ui->SetCheck(p->m_hWnd && p->IsWindowVisible());
}

void CMainFrame::OnBar(UINT id) {
  CControlBar *bar = id == 32833 ? static_cast<CControlBar *>(m_paintBar) : m_selectBar;
  if (bar->m_hWnd) ShowControlBar(bar, !bar->IsWindowVisible(), TRUE);
}

void CMainFrame::OnUpdateBar(CCmdUI *ui) {
  if (ui->m_nID == 32833) {
    ui->Enable(TRUE);
    ui->SetCheck(m_paintBar->m_hWnd && m_paintBar->IsWindowVisible());
  } else {
    // If the host has no selection tool at index 0 there is nothing to put on the bar, so the item
    // is disabled and unchecked. ShowSelectionBar applies the same test. Neither branch goes
    // through GateCommand, so a transform does not disable these items.
    BOOL offered = LVGetSelectionToolItem(&App().m_site, 0) != 0;
    ui->Enable(offered);
    ui->SetCheck(offered && m_selectBar->m_hWnd && m_selectBar->IsWindowVisible());
  }
}

void CMainFrame::OnColorControls() {
  ++m_colorRedraws;
  for (CCToolBar *bar : ToolBarList())
    for (CWnd *c : bar->m_controls)
      if (c->m_hWnd && c->GetDlgCtrlID() == 33136) {
        // Only a real colour control has swatches to refresh; another control with the same id is
        // just repainted.
        if (auto *color = dynamic_cast<CMColorCtrl *>(c)) color->UpdateSwatches();
        c->Invalidate(FALSE);
      }
}

// 1167 foreground, 1168 background: the colour control opens the choice for that slot.
void CMainFrame::OnColorSlot(UINT id) {
  for (CCToolBar *bar : ToolBarList())
    for (CWnd *c : bar->m_controls)
      if (c->m_hWnd && c->GetDlgCtrlID() == 33136) {
        // The first colour control with a window takes the command and the search ends, so a copy
        // on another bar does not open a second choice.
        c->SendMessage(WM_COMMAND, id, 0);
        return;
      }
}

void CMainFrame::EnablePaneDialogs(BOOL enable) {
  // Pane dialogs are top-level windows, so they are found among the desktop's children and
  // recognised by asking the host.
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
    if (LVIsPaneDlgWindow(&App().m_site, w)) ::EnableWindow(w, enable);
}

void CMainFrame::DestroyPaneDialogs() {
  // The handles are collected before anything is destroyed, because destroying a window during the
  // walk would break the GW_HWNDNEXT chain. Each is tested again below, since destroying one
  // window also destroys those it owns.
  std::vector<HWND> panes;
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
    if (LVIsPaneDlgWindow(&App().m_site, w)) panes.push_back(w);
  for (HWND w : panes)
    if (::IsWindow(w)) ::DestroyWindow(w);
}

void CMainFrame::OnCloseAllTools() { DestroyPaneDialogs(); }

// Window > New Window: another window on the active image's document, in front; the windows of
// a document are numbered in their captions.
void CMainFrame::OnNewWindow() {
  // Starts from the frame's active MDI child, not from m_activeImage, and does nothing when there
  // is no child or it has no view.
  CMDIChildWnd *active = MDIGetActive();
  CView *view = active ? active->GetActiveView() : nullptr;
  if (view) docwin::NewWindow(GetDocOfImageWnd(view->m_hWnd));
}
void CMainFrame::OnUpdateCloseAllTools(CCmdUI *ui) {
  bool any = false;
  for (HWND w = ::GetWindow(::GetDesktopWindow(), GW_CHILD); w && !any; w = ::GetWindow(w, GW_HWNDNEXT))
    any = LVIsPaneDlgWindow(&App().m_site, w) != 0;
  GateCommand(ui, any);
}

void CMainFrame::OnUpdateEnabled(CCmdUI *ui) { GateCommand(ui, TRUE); }

void CMainFrame::OnUpdateAreaManager(CCmdUI *ui) {
  GateCommand(ui, TRUE);
  char name[64] = "";
  if (!LVGetProfileString(&App().m_site, "DefAreaManager", "FrgManager", "Area_Global", name, sizeof name))
    strcpy(name, "Area_Global");
  // the area types are the tool menus' own group (Options, Default Area Type): the item whose
  // tool is the default area manager is checked
  const WORD current = LVGetRegToolIDNumber(&App().m_site, name);
  const ToolMenuMap *t = App().m_toolMenus;
  // A tool number of 0 stands for no tool. Without the first test, an unknown default manager
  // would match every command that has no tool either.
  ui->SetCheck(current != 0 && t && t->ToolIdFromCommand(ui->m_nID, 0) == current);
}

// Returns TRUE only when the bar ends up shown. A bar without a docking frame is shown or hidden
// directly, and SW_SHOWNA keeps it from taking the activation.
BOOL CMainFrame::ShowSelectionBar(CCToolBar *bar, BOOL inPlace) {
  if (!bar || !bar->m_hWnd) return FALSE;
  CFrameWnd *frame = bar->GetDockingFrame();
  if (!LVGetSelectionToolItem(&App().m_site, 0)) {
    if (frame) frame->ShowControlBar(bar, FALSE, FALSE);
    else bar->ShowWindow(SW_HIDE);
    return FALSE;
  }
  if (frame) frame->ShowControlBar(bar, TRUE, FALSE);
  else bar->ShowWindow(SW_SHOWNA);
  // The in-place bars keep their saved states four slots after the main frame's: 2 becomes 6 here,
  // and 3 becomes 7 in LoadToolsBarState.
  bar->LoadState(App().m_toolbarStates[inPlace ? 6 : 2].c_str());
  return TRUE;
}

void CMainFrame::LoadToolsBarState(CCToolBar *bar, BOOL inPlace) {
  if (!bar || !bar->m_hWnd) return;
  // The default buttons are restored first, so the saved state is applied over them and not over
  // whatever the bar held before.
  bar->ResetButtons();
  bar->LoadState(App().m_toolbarStates[inPlace ? 7 : 3].c_str());
}

// The selection bar on the top row just right of the standard bar, when it fits in the frame.
void CMainFrame::DockSelectionBarBesideStandardBar() {
  if (!m_selectBar->m_hWnd || !m_standardBar->m_hWnd) return;
  CSize size = m_selectBar->CalcFixedLayout(FALSE, TRUE);
  CRect standard, frame;
  m_standardBar->GetWindowRect(&standard);
  GetWindowRect(&frame);
  // All the rectangles are in screen coordinates. With the standard bar's right edge at 400, its
  // top at 50 and a size of 200 by 28, the target is (398, 50, 600, 78), overlapping the standard
  // bar by 2 pixels. If 600 lies beyond the frame's right edge, the bar stays where it is.
  CRect target(standard.right - 2, standard.top, standard.right + size.cx, standard.top + size.cy);
  if (target.right <= frame.right) DockControlBar(m_selectBar, AFX_IDW_DOCKBAR_TOP, &target);
}

// ---- scanner devices -----------------------------------------------------------------------

void CMainFrame::InitTwainDevices() {
  // Set before the search, so a search that finds nothing also counts as done and OnTwainAdd does
  // not repeat it.
  m_twainListed = TRUE;
  // the sources' names (first, then the next ones until none)
  std::vector<std::string> sources;
  char name[33];
  // The limit of 1000 ends the loop even if the source list never reports its end.
  for (BOOL more = GetFirstTwainSource(name); more && sources.size() < 1000; more = GetNextTwainSource(name))
    sources.emplace_back(name);
  if (sources.empty()) return;
  std::string def;
  if (GetDefaultTwainSource(name)) def = name;
  std::vector<std::string> stored;
  // Keys DEVICE0 to DEVICE9 are read in order. A missing or overlong value becomes an empty entry.
  for (int k = 0; k < 10; ++k) {
    char key[24];
    snprintf(key, sizeof key, "DEVICE%d", k);
    CString v = App().GetProfileString("TWAIN", key, "");
    std::string name = v.GetString();
    if (name.size() > 259) name.clear();  // not a source's name
    stored.push_back(name);
  }
  m_twainDevices = framecalc::InitialTwainDevices(sources, stored, def);
}

// The device items before the placeholder 39999, which goes.
void CMainFrame::OnInitMenu(HMENU menu) {
  if (!menu || m_twainDevices.empty()) return;
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  // No fields are requested; the call only tests whether the placeholder is still in the menu.
  // Once it has been replaced the test fails, so the device items are not inserted a second time.
  if (!::GetMenuItemInfoA(menu, ID_TWAIN_NONE, FALSE, &info)) return;
  // Each item goes in just before the placeholder, which keeps the list's order, and the
  // placeholder can be deleted only after the last insertion. Ten devices at most fit the command
  // range ID_TWAIN_FIRST to ID_TWAIN_FIRST + 9.
  for (size_t k = 0; k < m_twainDevices.size() && k < 10; ++k)
    ::InsertMenuA(menu, ID_TWAIN_NONE, MF_BYCOMMAND | MF_STRING, ID_TWAIN_FIRST + k, (m_twainDevices[k] + "...").c_str());
  ::DeleteMenu(menu, ID_TWAIN_NONE, MF_BYCOMMAND);
}

void CMainFrame::OnTwainProtocol(UINT id) { m_twainProtocol = id == ID_TWAIN_NATIVE ? 1 : 0; }
void CMainFrame::OnUpdateTwainProtocol(CCmdUI *ui) {
  // The transfer protocol cannot be switched while a source is enabled.
  GateCommand(ui, !IsTwainSourceEnabled());
  ui->SetCheck(m_twainProtocol == (ui->m_nID == ID_TWAIN_NATIVE ? 1 : 0));
}

// The device dialog; OK keeps its first ten names and puts the placeholder back in the menus.
void CMainFrame::OnTwainAdd() {
  if (!m_twainListed) {
    CWaitCursor wait;  // the sources are still being found: wait for them
    InitTwainDevices();
  }
  CAddTWAINDlg dlg(this);
  // The dialog works on a copy, so cancelling leaves the remembered devices as they were.
  dlg.m_devices = m_twainDevices;
  if (dlg.DoModal() != IDOK) return;
  std::vector<std::string> list = dlg.m_devices;
  if (list.size() > 10) list.resize(10);
  m_twainDevices = list;
  m_twainListed = TRUE;
  char text[128] = "";
  LoadStringA(AfxGetResourceHandle(), 10372, text, sizeof text);
  // Both menu bars are put back to the placeholder state, and OnInitMenu fills in the new list
  // when it is next called for them. With an empty list it returns early and the placeholder stays
  // visible.
  for (HMENU bar : {App().m_docMenu, App().m_frameMenu}) {
    if (!bar) continue;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    // The placeholder is inserted only if it is missing and the first device item is there to mark
    // its place. This has to happen before the loop below deletes that item.
    if (!::GetMenuItemInfoA(bar, ID_TWAIN_NONE, FALSE, &info) && ::GetMenuItemInfoA(bar, ID_TWAIN_FIRST, FALSE, &info))
      ::InsertMenuA(bar, ID_TWAIN_FIRST, MF_BYCOMMAND | MF_STRING, ID_TWAIN_NONE, text);
    for (UINT id = ID_TWAIN_FIRST; id < ID_TWAIN_FIRST + 10; ++id) ::DeleteMenu(bar, id, MF_BYCOMMAND);
  }
}

void CMainFrame::OnUpdateTwainAdd(CCmdUI *ui) { GateCommand(ui, !IsTwainSourceEnabled()); }

// A device item: an acquisition from that device with the chosen transfer protocol.
void CMainFrame::OnTwainDevice(UINT id) {
  // The subtraction is unsigned, so an id below ID_TWAIN_FIRST wraps to a huge index and is
  // refused by the range test as well.
  const size_t k = id - ID_TWAIN_FIRST;
  if (k >= m_twainDevices.size() || IsTwainSourceEnabled()) return;
  StartTwainAcquisition(m_hWnd, m_twainProtocol == 1 ? kTwainNative : kTwainMemory, 1, m_twainDevices[k].c_str());
}
void CMainFrame::OnUpdateTwainDevice(CCmdUI *ui) { GateCommand(ui, !m_twainDevices.empty() && !IsTwainSourceEnabled()); }

// ---- the script window ---------------------------------------------------------------------

void CMainFrame::OpenScriptWindow(HWND owner, BOOL visible) {
  auto *w = new CLangWnd;
  // The window is given the address of m_scriptExists, so the frame must outlive it. Other code
  // tests that flag before using m_script, because the pointer alone does not show that the window
  // still exists.
  if (!w->Make(owner, visible, &m_scriptExists)) {
    delete w;
    return;
  }
  m_script = w;
  m_scriptExists = 1;
  w->RestorePlacement();
}

void CMainFrame::OnMacrosWindow() {
  // The command is a toggle: an existing script window is asked to close, otherwise a new one is
  // opened.
  if (m_scriptExists && m_script) m_script->SendMessage(WM_CLOSE);
  else OpenScriptWindow(m_hWnd, TRUE);
}

void CMainFrame::OnUpdateMacrosWindow(CCmdUI *ui) {
  GateCommand(ui, TRUE);
  ui->SetCheck(m_scriptExists && m_script && m_script->IsWindowVisible());
}

void CMainFrame::FollowActiveView(HWND view) {
  // Views are followed only while the current window enumeration is the frame's own image source;
  // without a source nothing happens.
  if (m_imageSource && GetCurrentWndEnum() == m_imageSource) OnViewActivated(view);
}

// The script window follows the active view's top-level window: moved through an archive of
// its contents in a memory file when its owner changes.
void CMainFrame::OnViewActivated(HWND view) {
  // Without a view, the palettes and the script window belong to the main frame and share its
  // visibility. With one, the loop climbs past every WS_CHILD window to the top-level window: for
  // an MDI image window that is the main frame, for an in-place view it may be another one.
  HWND owner = m_hWnd;
  BOOL show = IsWindowVisible();
  if (view) {
    owner = view;
    while (owner && (::GetWindowLongA(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
    show = TRUE;
  }
  if (!owner) return;
  // the palettes follow the view (the Layers palette its document)
  m_layers->m_target = view && IsImageViewWnd(view) ? GetDocOfImageWnd(view) : nullptr;
  if (m_layers->m_hWnd) m_layers->SetDocument(view && IsImageViewWnd(view) ? view : nullptr);
  m_navigator->ShowPalette(view && IsImageViewWnd(view) ? ViewOfWindow(view) : nullptr);
  NotifyBrushOfActiveView();
  // the open effect wizard works on the activated view's document, or none
  if (CHelpWizardSheet *wizard = ::EffectWizard())
    wizard->SetDocument(WizardDocumentOf(view && IsImageViewWnd(view) ? GetDocOfImageWnd(view) : nullptr));
  // the paint bar that shows takes the other one's button states
  if (m_inPlace && m_inPlace->m_paintBar->m_hWnd && m_paintBar->m_hWnd) {
    // States go to the in-place bar when the view sits under another top-level window, and back to
    // the main bar when no view is active. A view inside the main frame copies nothing.
    if (view && owner != m_hWnd) CopyButtonStates(m_paintBar, m_inPlace->m_paintBar);
    else if (!view) CopyButtonStates(m_inPlace->m_paintBar, m_paintBar);
  }
  // the paint-attributes window under the wanted owner: made again there, as it was, with
  // the current tool; then told the view
  CPaintAttributes *attr = m_paintAttributes;
  // A new owner means destroying the window and making it again, so its caption, enabled state and
  // visibility are read first.
  if (attr->m_hWnd && ::GetWindow(attr->m_hWnd, GW_OWNER) != owner) {
    char text[256] = "";
    attr->GetWindowText(text, sizeof text);
    BOOL enabled = attr->IsWindowEnabled();
    BOOL wasShown = attr->IsWindowVisible();
    // The flag stays set through both the destruction and the remake, so the window can tell this
    // from an ordinary close.
    attr->m_bRecreating = 1;
    // The tool is taken out before the window is destroyed. The frame still owns it in m_brush and
    // hands it to the new window below.
    attr->SetBrush(nullptr);
    attr->DestroyWindow();
    if (attr->Make(CWnd::FromHandle(owner))) {
      attr->SetWindowText(text);
      // With a view, the window's own m_bShow decides; without one, it reappears only if it was
      // showing and the main frame is visible.
      if (view ? attr->m_bShow : (wasShown && IsWindowVisible())) attr->ShowWindow(SW_SHOWNA);
      attr->EnableWindow(enabled);
      attr->SetBrush(m_brush);
    }
    attr->m_bRecreating = 0;
  }
  if (attr->m_hWnd) attr->UpdateForView(view && IsImageViewWnd(view) ? ViewOfWindow(view) : nullptr);
  if (!m_scriptExists || !m_script) return;
  // If the owner is unchanged only the visibility is adjusted, which avoids moving the contents
  // through the archive.
  if (::GetWindow(m_script->m_hWnd, GW_OWNER) == owner) {
    m_script->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    return;
  }
  CMemFile file(1024);
  {
    // The inner scope ends the storing archive before the file is read, and Close flushes its
    // 4096-byte buffer into the memory file.
    CArchive ar(&file, CArchive::store, 4096);
    m_script->Serialize(ar);
    ar.Close();
  }
  // Flag and pointer are cleared before the new window is made. If Make fails, the frame then
  // simply has no script window, and the saved contents are lost with the memory file.
  m_scriptExists = 0;
  m_script->CloseDiscard();
  m_script = nullptr;
  auto *w = new CLangWnd;
  if (!w->Make(owner, FALSE, &m_scriptExists)) {
    delete w;
    return;
  }
  w->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
  // Storing left the file position at the end, so it must be rewound before loading.
  file.Seek(0, CFile::begin);
  {
    CArchive ar(&file, CArchive::load, 4096);
    w->Serialize(ar);
  }
  m_script = w;
  m_scriptExists = 1;
}

CCToolBar *CMainFrame::GetCurrentPaintBar() {
  HWND image = App().m_activeImage;
  HWND top = image;
  while (top && (::GetWindowLongA(top, GWL_STYLE) & WS_CHILD)) top = ::GetParent(top);
  // The in-place paint bar counts only when the active image's top-level window is not the main
  // frame. With no active image, the main bar is returned.
  if (m_inPlace && m_inPlace->m_paintBar->m_hWnd && top && top != m_hWnd) return m_inPlace->m_paintBar;
  return m_paintBar;
}

void CMainFrame::CopyButtonStates(CCToolBar *from, CCToolBar *to) {
  if (!from || !to || !from->m_hWnd || !to->m_hWnd) return;
  // Only these three states are copied; others, such as hidden, stay as the target bar has them.
  const LRESULT kept = TBSTATE_CHECKED | TBSTATE_PRESSED | TBSTATE_ENABLED;
  for (int k = 0; k < to->GetButtonCount(); ++k) {
    UINT id = to->ItemCommand(k);
    // Command 0 marks entries that are not buttons, such as separators.
    if (!id) continue;
    LRESULT source = from->SendMessage(TB_GETSTATE, id, 0);
    // TB_GETSTATE returns -1 when the source bar has no such button, and the target's state is
    // then left alone.
    if (source == -1) continue;
    LRESULT target = to->SendMessage(TB_GETSTATE, id, 0);
    // For example, a target that is hidden and enabled (0x0C) and a source that is checked and
    // enabled (0x05) give 0x08 | 0x05 = 0x0D: still hidden, now checked as well.
    to->SendMessage(TB_SETSTATE, id, MAKELPARAM((target & ~kept) | (source & kept), 0));
  }
}

// ---- large buttons and customisation -------------------------------------------------------

void CMainFrame::OnLargeButtons() {
  CLvex40App &a = App();
  std::string text = CommandString(10416);
  if (::MessageBoxA(m_hWnd, text.c_str(), a.m_pszAppName, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  a.m_smallButtons = !a.m_smallButtons;
  const BOOL small = a.m_smallButtons;
  // The work goes in passes over all four bars, so each has its new button and image sizes before
  // buttons are rebuilt and layouts adjusted. The small-buttons flag is also set on bars that have
  // no window.
  CLVToolBar *bars[4] = {m_standardBar, m_paintBar, m_toolsBar, m_selectBar};
  for (auto *b : bars)
    if (b->m_hWnd) b->SetButtonSize(ToolBarButtonSize(small));
  for (auto *b : bars)
    if (b->m_hWnd) b->SetBitmapSize(ToolBarImageSize(small));
  for (auto *b : bars) b->SetSmallButtons(small);
  for (auto *b : bars)
    if (b->m_hWnd && b->CanBeReset()) b->ResetButtons();
  for (auto *b : bars)
    if (b->m_hWnd) b->AdjustLayout();
  // Comes last, because the frame can arrange the bars only once their new sizes are known.
  RecalcLayout();
}

void CMainFrame::OnUpdateLargeButtons(CCmdUI *ui) {
  GateCommand(ui, TRUE);
  ui->SetCheck(!App().m_smallButtons);
}

// The categories and their commands (the in-place form has no "File" category and takes the
// in-place standard bar's buttons).
std::vector<std::pair<UINT, std::vector<UINT>>> CMainFrame::CustomizeCategories(BOOL inPlace) {
  CLvex40App &a = App();
  const BOOL small = a.m_smallButtons;
  // Reads the default commands of a bar resource by creating a temporary bar without WS_VISIBLE,
  // filling it and destroying it. If creation or filling fails the list is empty, and the commands
  // picked from it are left out.
  auto buttons = [&](UINT large, UINT smallId, UINT id) {
    std::vector<UINT> out;
    CLVToolBar bar;
    MakeProgramBar(&bar, 0, large, small);
    (void)smallId;
    if (bar.Create(this, WS_CHILD | CBRS_TOP, id) && bar.ResetButtons())
      for (int k = 0; k < bar.GetButtonCount(); ++k)
        if (UINT c = bar.ItemCommand(k)) out.push_back(c);
    if (bar.m_hWnd) bar.DestroyWindow();
    return out;
  };
  CWaitCursor wait;
  std::vector<UINT> paint = buttons(252, 253, 59502);
  std::vector<UINT> standard = inPlace ? buttons(6, 255, 59492) : buttons(180, 254, 59492);
  std::vector<UINT> select = buttons(228, 256, 59503);
  std::vector<UINT> tools = buttons(246, 257, 59504);
  auto has = [](const std::vector<UINT> &v, UINT c) { return std::find(v.begin(), v.end(), c) != v.end(); };
  // Keeps the order of the given ids, not the bar's, and drops the ids the bar does not have.
  auto pick = [&](const std::vector<UINT> &from, std::initializer_list<UINT> ids) {
    std::vector<UINT> out;
    for (UINT c : ids)
      if (has(from, c)) out.push_back(c);
    return out;
  };
  std::vector<std::pair<UINT, std::vector<UINT>>> cats;
  if (!inPlace) cats.push_back({10232, pick(standard, {57600, 57601, 57603, 57607})});
  std::vector<UINT> edit = pick(standard, {57635, 57634, 57637, 57643, 57644, 32944});
  // The layer-move command sits on the selection bar but is listed under 10233, so it is removed
  // from the selection category below to appear only once.
  if (has(select, ID_LAYER_MOVE)) edit.push_back(ID_LAYER_MOVE);
  cats.push_back({10233, edit});
  std::vector<UINT> view = pick(standard, {33114, 32805});
  if (!inPlace && has(standard, 32977)) view.push_back(32977);
  if (has(tools, 33108)) view.push_back(33108);
  cats.push_back({10234, view});
  cats.push_back({10231, paint});
  std::vector<UINT> sel = select;
  sel.erase(std::remove(sel.begin(), sel.end(), UINT(ID_LAYER_MOVE)), sel.end());
  cats.push_back({10236, sel});
  // the registered tools by their group's prefix
  std::vector<std::pair<UINT, std::vector<UINT>>> tooled = {{10239, {}}, {10240, {}}, {10241, {}},
                                                             {10427, {}}, {10428, {}}, {10242, {}}};
  if (ToolMenuMap *t = a.m_toolMenus) {
    t->ResetEnum();
    UINT command = 0;
    // NextEntry returns 0 at the end of the table, and otherwise the tool's number together with
    // its command.
    for (WORD tool; (tool = t->NextEntry(&command)) != 0;) {
      char group[128] = "";
      // The tool's number itself travels in the pointer argument; it is not an address.
      const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
      if (LVGetRegToolGroupName(&a.m_site, key, 1, group, sizeof group) <= 0 || !group[0]) continue;
      UINT cat = framecalc::CustomizeCategory(group);
      // A tool whose category is not one of the six in the list is left out.
      for (auto &c : tooled)
        if (c.first == cat) c.second.push_back(command);
    }
  }
  for (auto &c : tooled) cats.push_back(c);
  // These two commands come from the tools bar and follow the registered tools in their category.
  for (auto &c : cats)
    if (c.first == 10241)
      for (UINT id : pick(tools, {33109, 32954})) c.second.push_back(id);
  cats.push_back({10235, pick(standard, {57664, 57669})});
  return cats;
}

// A command's display name: the registered tool's menu name, a fixed string, or the text of
// the menu item (or the item whose text it borrows), cut before "." and tab without "&".
std::string CMainFrame::CommandDisplayName(UINT command) {
  CLvex40App &a = App();
  // Commands 500 to 899 are named by their registered tool alone. If that gives no name the result
  // is empty, without trying the fixed names or the menus.
  if (command >= 500 && command <= 899) {
    WORD tool = a.m_toolMenus ? a.m_toolMenus->ToolIdFromCommand(command, 0) : 0;
    char b[128] = "";
    const void *key = reinterpret_cast<const void *>(uintptr_t(tool));
    if (tool && LVGetRegToolMenuName(&a.m_site, key, 1, b, sizeof b) > 0) return framecalc::CustomizeDisplayName(b);
    return "";
  }
  if (UINT s = framecalc::FixedNameString(command)) return CommandString(s);
  UINT source = framecalc::NameSourceCommand(command);
  // With an active image view the text comes from the document menu, otherwise from the frame's
  // own. A command missing from that menu gets no name.
  HMENU menu = IsImageViewWnd(a.m_activeImage) ? a.m_docMenu : a.m_frameMenu;
  char b[256] = "";
  if (!menu || ::GetMenuStringA(menu, source, b, sizeof b, MF_BYCOMMAND) <= 0) return "";
  return framecalc::CustomizeDisplayName(b);
}

void CMainFrame::OnCustomize() {
  OpenCustomizeSheet(FALSE, {m_standardBar, m_paintBar, m_toolsBar, m_selectBar});
}

// The customisation sheet titled "Customize" over the given bars: its categories as
// CustomizeCategories lists them, each button with its picture from a hidden bar of the
// source resources, each registered tool with its icon (a tool without one is left out), and
// the display name of every listed command.
std::vector<std::pair<UINT, std::vector<UINT>>> CMainFrame::s_customizeCategories;

void CMainFrame::OpenCustomizeSheet(BOOL inPlace, const std::vector<CCToolBar *> &bars) {
  if (TheCustomizeDlg()) return;  // one sheet at a time
  CLvex40App &a = App();
  CCustomizeDlg *sheet = CreateCustomizeDlg(10230, this, &bars);
  if (!sheet) return;
  CWaitCursor wait;
  const auto categories = CustomizeCategories(inPlace);
  s_customizeCategories = categories;
  const BOOL small = a.m_smallButtons;
  struct Source {
    UINT large, id;
  } const sources[] = {{252, 59502}, {inPlace ? 6u : 180u, 59492}, {228, 59503}, {246, 59504}};
  // The bars supply the button pictures and must live until every category is filled. A bar that
  // cannot be made is skipped, and its commands are then tried as registered tools.
  std::vector<std::unique_ptr<CLVToolBar>> hidden;
  for (const Source &s : sources) {
    auto bar = std::make_unique<CLVToolBar>();
    MakeProgramBar(bar.get(), 0, s.large, small);
    if (!bar->Create(this, WS_CHILD | CBRS_TOP, s.id) || !bar->ResetButtons()) continue;
    bar->ModifyStyle(0, TBSTYLE_FLAT);
    hidden.push_back(std::move(bar));
  }
  int modules = 0;
  HMODULE *table = nullptr;
  char ctlPath[MAX_PATH] = {};
  HMODULE ctl = ::GetModuleHandleA("ctlkit");
  ::GetModuleFileNameA(ctl, ctlPath, sizeof ctlPath);
  // The loaded modules serve the tool icons in the loop below, so they are released only after it.
  LoadControlResourceModules(ctlPath, &modules, &table);
  HDC dc = ::GetDC(m_hWnd);
  const CSize image = ToolBarImageSize(small), button = ToolBarButtonSize(small);
  std::vector<UINT> listed;
  for (const auto &[categoryId, commands] : categories) {
    const std::string category = CommandString(categoryId);
    sheet->AddCategory(category);
    for (UINT command : commands) {
      // Noted before a picture is looked for, so a command left off the sheet still gets its
      // display name registered.
      listed.push_back(command);
      CCToolBar *from = nullptr;
      // The search does not stop at the first match, so when several bars hold the command the
      // last one supplies the picture.
      for (auto &bar : hidden)
        if (bar->CommandToIndex(command) >= 0) from = bar.get();
      if (from) {
        sheet->AddToolBarButton(category, from, command);
        continue;
      }
      WORD tool = a.m_toolMenus ? a.m_toolMenus->ToolIdFromCommand(command, 0) : 0;
      HBITMAP icon = tool ? LoadRegToolIconBitmap(&a.m_site, dc, tool, image, modules, table) : nullptr;
      if (!icon) continue;
      CDragTBBInfo record{};
      record.button.idCommand = int32_t(command);
      record.button.fsState = TBSTATE_ENABLED;
      record.button.fsStyle = TBSTYLE_BUTTON;
      record.button.iString = -1;
      // Centres the icon on the button. With a button 23 wide and an image 16 wide, left is (23 -
      // 16) / 2 = 3 and right is 19.
      RECT at = {(button.cx - image.cx) / 2, (button.cy - image.cy) / 2, 0, 0};
      at.right = at.left + image.cx;
      at.bottom = at.top + image.cy;
      sheet->AddButton(category, record, "", "", icon, &at, -1);
      ::DeleteObject(icon);
    }
  }
  ::ReleaseDC(m_hWnd, dc);
  FreeControlResourceModules(&modules, &table);
  // The windows are destroyed explicitly before clear() deletes their objects.
  for (auto &bar : hidden) bar->DestroyWindow();
  hidden.clear();
  for (UINT command : listed) {
    std::string name = CommandDisplayName(command);
    if (!name.empty()) RegisterCommandText(command, name.c_str());
  }
  // A sheet whose window cannot be made is deleted here; otherwise it outlives this function, and
  // TheCustomizeDlg keeps a second one from opening.
  if (!CustomizeDlgCreate(sheet)) delete sheet;
}
