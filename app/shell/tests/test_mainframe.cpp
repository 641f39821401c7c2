// The main window: the frame's bars, panes, creation steps, messages and commands; image child
// frames with their titles, rulers and drags; the scroll view's bar decision; the splash
// window; the in-place frame; the target-device context; the property frame. Pure arithmetic
// is checked by tables, the windows by messages, the input driver and pixels read back.
#include <dropper.h>
#include <paintattr.h>
#include <paintrequests.h>
#include <brushsheet.h>
#include <brushbar.h>
#include <layerfiles.h>
#include <langwnd.h>
#include <layernames.h>
#include <uiframework.h>
#include <win/commctrl.h>
#include <win/shellapi.h>
#include <twain.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "layerswiring.h"
#include "navwiring.h"
#include "docopen.h"
#include "effectwizard.h"
#include "frame.h"
#include "paintwiring.h"
#include "shelltest.h"

namespace {
CLvex40App &A() { return App(); }
CMainFrame *F() { return App().m_mainFrame; }

// The colour of one pixel of a bitmap.
COLORREF BitmapPixel(HBITMAP bmp, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

struct RecordingUI : CCmdUI {
  int enabled = -1, checked = -1;
  void Enable(BOOL on) override { enabled = on ? 1 : 0; }
  void SetCheck(int c) override { checked = c; }
  void SetText(LPCSTR) override {}
};
RecordingUI Update(CCmdTarget *target, UINT id) {
  RecordingUI ui;
  ui.m_nID = id;
  target->OnCmdMsg(id, int(CN_UPDATE_COMMAND_UI), &ui, nullptr);
  return ui;
}
}  // namespace

// ---- what the other parts ask of the application ---------------------------------------------

TEST(Wiring, TheUserInterfaceSiteAndTheLayersProgramAreTheApplications) {
  const LvUiSite &site = UiSite();
  ASSERT_TRUE(site.smallButtons && site.selectionMode && site.helpFile && site.activeImageTop);
  EXPECT_EQ(site.smallButtons(), A().m_smallButtons ? TRUE : FALSE);
  EXPECT_EQ(UiSmallButtons(), A().m_smallButtons ? TRUE : FALSE);
  EXPECT_STREQ(site.helpFile(), A().m_helpPath.c_str());
  site.setSelectionMode(3);
  EXPECT_EQ(site.selectionMode(), 3);
  EXPECT_EQ(ShellTest::Run("crudini --get " + ShellTest::dir + "/lvex50.INI 'Selection Tool' logic"), "3");
  site.setSelectionMode(0);  // 0 is taken as 1
  EXPECT_EQ(F()->GetSelectionLogic(), 1);
  LayersProgram *p = GetLayersProgram();
  ASSERT_TRUE(p);
  int x = 0, y = 0;
  A().m_ppiX = 120, A().m_ppiY = 144;
  p->DisplayPixelsPerInch(&x, &y);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 144);
  A().m_ppiX = A().m_ppiY = 96;
  LVResetError(&A().m_site);
  p->RecordError(16, "Fillwa", 57);
  EXPECT_EQ(LVGetErrorCode(&A().m_site), 16);
  LVResetError(&A().m_site);
  // a filled image under the program's progress indicator
  ZkWA2000::WA *wa = nullptr;
  EXPECT_EQ(NewFilledImage(&wa, 8, 4, 1, 2, 3), 0);
  ASSERT_TRUE(wa);
  EXPECT_EQ(wa->GetAccess()->GetReadRow(0)[2], 1);
  wa->Release();
}

// ---- status panes ---------------------------------------------------------------------------

TEST(MainFrame, StatusPaneWidths) {
  struct Case {
    int W, T, p0, p1, p2;
  } cases[] = {{500, 90, 300, 90, 110}, {1000, 90, 500, 90, 410}, {200, 90, 200, 0, 0}, {350, 90, 300, 50, 0}};
  for (const Case &c : cases) {
    int w[3];
    framecalc::StatusPaneWidths(c.W, c.T, w);
    EXPECT_EQ(w[0], c.p0) << c.W;
    EXPECT_EQ(w[1], c.p1) << c.W;
    EXPECT_EQ(w[2], c.p2) << c.W;
  }
  // the frame's own panes follow its client width
  F()->SetWindowPos(nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShellTest::Pump();
  CRect c;
  F()->GetClientRect(&c);
  int want[3];
  framecalc::StatusPaneWidths(c.Width(), F()->m_paneWidths[1], want);
  EXPECT_EQ(F()->m_paneWidths[0], c.Width() / 2);
  EXPECT_GT(F()->m_paneWidths[1], 0);
  EXPECT_EQ(F()->m_paneWidths[2], c.Width() - F()->m_paneWidths[0] - F()->m_paneWidths[1]);
  UINT id = 0, style = 0;
  int width = 0;
  F()->m_statusBar.GetPaneInfo(1, id, style, width);
  EXPECT_EQ(id, 59143u);
  EXPECT_EQ(width, F()->m_paneWidths[1]);
}

// ---- creation -------------------------------------------------------------------------------

TEST(MainFrame, CreationStepsBarsAndTheirResources) {
  const std::vector<std::string> want = {"1 frame", "2 navigator", "3 layers and paint attributes", "4 script window",
                                         "5 palettes shown", "6 standard bar", "7 status bar", "8 splash and panes",
                                         "9 paint bar", "10 selection bar", "11 tools bar", "12 bar states",
                                         "13 moving selection off", "14 clipboard viewer", "15 twain protocol",
                                         "16 twain source manager", "17 twain devices"};
  EXPECT_EQ(F()->m_createSteps, want);
  struct Bar {
    CControlBar *bar;
    UINT id, title, large, small;
  } bars[] = {{F()->m_standardBar, 0xE800, 10081, 180, 254},
              {F()->m_paintBar, 0xE80A, 10080, 252, 253},
              {F()->m_selectBar, 0xE80B, 10168, 228, 256},
              {F()->m_toolsBar, 0xE80C, 10237, 246, 257}};
  for (const Bar &b : bars) {
    auto *tb = static_cast<CLVToolBar *>(b.bar);
    ASSERT_TRUE(tb->m_hWnd) << b.id;
    EXPECT_EQ(UINT(tb->GetDlgCtrlID()), b.id);
    EXPECT_EQ(tb->m_titleId, b.title);
    EXPECT_EQ(tb->m_resourceId, A().m_smallButtons ? b.small : b.large);
  }
  EXPECT_EQ(F()->m_statusBar.GetDlgCtrlID(), 0xE801);
  // docked: standard and selection bars on top, paint bar left, tools bar right
  auto dockOf = [](CWnd *bar) { return ::GetDlgCtrlID(::GetParent(bar->m_hWnd)); };
  EXPECT_EQ(dockOf(F()->m_standardBar), AFX_IDW_DOCKBAR_TOP);
  EXPECT_EQ(dockOf(F()->m_selectBar), AFX_IDW_DOCKBAR_TOP);
  EXPECT_EQ(dockOf(F()->m_paintBar), AFX_IDW_DOCKBAR_LEFT);
  EXPECT_EQ(dockOf(F()->m_toolsBar), AFX_IDW_DOCKBAR_RIGHT);
  // the selection bar beside the standard bar, on the same row, when the frame is wide enough
  F()->SetWindowPos(nullptr, 0, 0, 1200, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(F()->m_selectBar->IsWindowVisible());  // the test modules offer selection tools
  F()->DockSelectionBarBesideStandardBar();
  F()->RecalcLayout();
  CRect sr, br;
  F()->m_standardBar->GetWindowRect(&br);
  F()->m_selectBar->GetWindowRect(&sr);
  EXPECT_EQ(sr.top, br.top);
  EXPECT_GE(sr.left, br.right - 2);
  // the paint bar's colour control ("WND_MCOLOR") took the place of button 33136
  bool hosted = false;
  for (CWnd *c : F()->m_paintBar->m_controls) hosted |= c->GetDlgCtrlID() == 33136 && dynamic_cast<CMColorCtrl *>(c);
  EXPECT_TRUE(hosted);
  // the bar's own reset (the customisation's) puts it back, once
  ASSERT_TRUE(F()->m_paintBar->ResetButtons());
  int colourControls = 0;
  for (CWnd *c : F()->m_paintBar->m_controls) colourControls += c->GetDlgCtrlID() == 33136 && dynamic_cast<CMColorCtrl *>(c);
  EXPECT_EQ(colourControls, 1);
  // the selection bar holds the registered area tools' commands, each once, after 32826
  int areaButtons = 0;
  for (size_t k = 0; k < A().m_areaTools.size(); ++k)
    areaButtons += F()->m_selectBar->CommandToIndex(A().m_areaTools[k]->command) > F()->m_selectBar->CommandToIndex(32826);
  EXPECT_EQ(areaButtons, int(A().m_areaTools.size()));
  EXPECT_FALSE(A().m_areaTools.empty());
  // the palettes and the script window exist
  EXPECT_TRUE(reinterpret_cast<CWnd *>(F()->m_layers)->m_hWnd);
  EXPECT_TRUE(reinterpret_cast<CWnd *>(F()->m_navigator)->m_hWnd);
  EXPECT_EQ(F()->m_scriptExists, 1);
}

// ---- messages -------------------------------------------------------------------------------

TEST(MainFrame, TheColourControlChoosesTheSlotThatAChosenColourGoesTo) {
  CWnd *color = nullptr;
  for (CWnd *c : F()->m_paintBar->m_controls)
    if (c->GetDlgCtrlID() == 33136) color = c;
  ASSERT_TRUE(color);
  F()->ShowWindow(SW_SHOWNORMAL);
  ShellTest::Pump();
  CRect r;
  color->GetWindowRect(&r);
  COLORREF fore = 0, back = 0;
  // the background half, then 0x5BC: the background changes
  LvDriverClick(r.left + 3 * r.Width() / 4, r.top + r.Height() / 2);
  ShellTest::Pump();
  EXPECT_EQ(ColorChoiceFlag(), 0);
  EXPECT_TRUE(LVIsSelColorWindowOpened(&A().m_site));  // the well opens the Select Color window
  EXPECT_EQ(F()->SendMessage(WM_SELCOLOR_CHOSEN, 0, RGB(10, 20, 30)), 1);
  A().GetBackgroundColor(&back);
  EXPECT_EQ(back, RGB(10, 20, 30));
  ShellTest::Pump();  // the posted colour-control command shows it in the well
  EXPECT_EQ(GetSwatchColor(::GetDlgItem(color->m_hWnd, 1168)), RGB(10, 20, 30));
  // the foreground half: the foreground changes, for 0x5B8 alike
  LvDriverClick(r.left + r.Width() / 4, r.top + r.Height() / 2);
  ShellTest::Pump();
  EXPECT_EQ(ColorChoiceFlag(), 1);
  F()->SendMessage(WM_SELCOLOR_SHOW, 0, RGB(200, 100, 50));
  A().GetForegroundColor(&fore);
  A().GetBackgroundColor(&back);
  EXPECT_EQ(fore, RGB(200, 100, 50));
  EXPECT_EQ(back, RGB(10, 20, 30));
  A().SetForegroundColor(0, FALSE);
  A().SetBackgroundColor(RGB(255, 255, 255), FALSE);
  for (int k = 0; k < 4 && LVIsSelColorWindowOpened(&A().m_site); ++k) LVCloseSelColorWindow(&A().m_site);
  EXPECT_FALSE(LVIsSelColorWindowOpened(&A().m_site));
}

TEST(MainFrame, PlainMessagesAnswers) {
  EXPECT_EQ(F()->SendMessage(WM_SETTINGCHANGE, 0, 0), 0);
  EXPECT_EQ(F()->SendMessage(0x001B /* WM_DEVMODECHANGE */, 0, 0), 0);
  EXPECT_EQ(F()->SendMessage(RegisterWindowMessageA("CTBMTOOLBAR_CUSTOMIZE"), 1, 0), 0);
  EXPECT_EQ(A().m_customizingToolbars, 1);
  F()->SendMessage(RegisterWindowMessageA("CTBMTOOLBAR_CUSTOMIZE"), 0, 0);
  EXPECT_EQ(A().m_customizingToolbars, 0);
  // a tool run with the script window hidden records nothing and answers 0
  CWnd *script = reinterpret_cast<CWnd *>(F()->m_script);
  ASSERT_TRUE(script && script->m_hWnd);
  script->ShowWindow(SW_HIDE);
  std::string before = F()->m_script->GetText();
  EXPECT_EQ(F()->SendMessage(HOSTMSG_TOOLEXECUTE, 0, 0), 0);
  EXPECT_EQ(F()->m_script->GetText(), before);
  // 0x4E9: the application's active flag
  F()->SendMessage(WM_APPACTIVE, 0, 0);
  EXPECT_EQ(F()->m_appActive, 0);
  F()->SendMessage(WM_APPACTIVE, 1, 0);
  EXPECT_EQ(F()->m_appActive, 1);
  // a tool-status text and its removal
  EXPECT_EQ(F()->SendMessage(WM_TOOLSTATUS_SET, 0, LPARAM("tool says")), 0);
  EXPECT_EQ(F()->SendMessage(WM_TOOLSTATUS_CLEAR, 0, 0), 0);
  // an acquired work area becomes a new image; a zero handle does nothing
  int open = A().m_openDocuments;
  EXPECT_EQ(F()->SendMessage(WM_TWAIN_WA, 0, 0), 0);
  EXPECT_EQ(A().m_openDocuments, open);
  auto *wa = new ZkWA2000::WA(16, 6, 4, nullptr, true);
  EXPECT_EQ(F()->SendMessage(WM_TWAIN_WA, WPARAM(wa), 0), 0);  // the sender's reference goes with it
  EXPECT_EQ(A().m_openDocuments, open + 1);
  // a packed 24-bit bitmap in global memory: its pixels land bottom row first, as in the record
  auto dibBlock = [](LONG width) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + 2 * 4);
    auto *h = static_cast<BITMAPINFOHEADER *>(GlobalLock(g));
    h->biSize = sizeof *h, h->biWidth = width, h->biHeight = 2, h->biPlanes = 1, h->biBitCount = 24;
    BYTE *bits = reinterpret_cast<BYTE *>(h + 1);
    bits[0] = 1, bits[1] = 2, bits[2] = 3, bits[4] = 4, bits[5] = 5, bits[6] = 6;
    GlobalUnlock(g);
    return g;
  };
  EXPECT_EQ(F()->SendMessage(WM_TWAIN_DIB, WPARAM(dibBlock(1)), 0), 0);
  ASSERT_EQ(A().m_openDocuments, open + 2);
  {
    CLayer *layer = docwin::Documents().back()->GetActiveLayer();
    ASSERT_TRUE(layer);
    ZkWA2000::WA *got = layer->GetImage();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->GetAccess()->GetReadRow(0)[2], 3);
    EXPECT_EQ(got->GetAccess()->GetReadRow(1)[0], 4);
    got->Release();
  }
  for (CLvex40Doc *d : docwin::Documents()) A().CloseDocument(d);
}

TEST(MainFrame, DroppedFilesOpenInOrderAndOverlongPathsAreRefused) {
  F()->ShowWindow(SW_SHOWNORMAL);
  ShellTest::Pump();
  CRect r;
  ::GetWindowRect(F()->m_hWndMDIClient, &r);
  std::string longPath = "/tmp/" + std::string(300, 'x') + ".png";
  const char *files[] = {"/tmp/one.png", "/tmp/two.png", longPath.c_str(), "/tmp/three.png"};
  F()->m_dropped.clear();
  ASSERT_TRUE(LvDriverDropFiles(r.left + 20, r.top + 20, files, 4));
  ShellTest::Pump();
  EXPECT_EQ(F()->m_dropped, (std::vector<std::string>{"/tmp/one.png", "/tmp/two.png", "/tmp/three.png"}));
}

TEST(MainFrame, ClosingWritesTheScannerSettings) {
  F()->m_twainListed = TRUE;  // the sources were found
  F()->m_twainDevices = {"Scanner A", "Camera B"};
  F()->m_twainProtocol = 0;
  F()->WriteScannerSettings();
  const std::string ini = ShellTest::dir + "/lvex50.INI";
  EXPECT_EQ(ShellTest::Run("crudini --get " + ini + " TWAIN PROTOCOL"), "0");
  EXPECT_EQ(ShellTest::Run("crudini --get " + ini + " TWAIN DEVICE0"), "Scanner A");
  EXPECT_EQ(ShellTest::Run("crudini --get " + ini + " TWAIN DEVICE1"), "Camera B");
  EXPECT_EQ(ShellTest::Run("crudini --get " + ini + " TWAIN | grep -c '^DEVICE'"), "10");
  EXPECT_EQ(ShellTest::Run("crudini --get " + ini + " TWAIN DEVICE9 > /dev/null && echo set"), "set");
  F()->m_twainProtocol = 1;
  F()->m_twainDevices.clear();
}

TEST(MainFrame, HiddenPalettesStayHiddenAcrossHideAndShow) {
  CWnd *nav = reinterpret_cast<CWnd *>(F()->m_navigator), *layers = reinterpret_cast<CWnd *>(F()->m_layers);
  F()->ShowWindow(SW_SHOWNORMAL);
  if (!layers->IsWindowVisible()) F()->SendMessage(WM_COMMAND, ID_LAYER_PALETTE, 0);
  if (nav->IsWindowVisible()) F()->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  EXPECT_FALSE(nav->IsWindowVisible());
  RecordingUI ui = Update(F(), ID_NAVIGATOR);
  EXPECT_EQ(ui.checked, 0);
  F()->ShowWindow(SW_HIDE);
  EXPECT_FALSE(layers->IsWindowVisible());
  F()->ShowWindow(SW_SHOWNORMAL);
  EXPECT_TRUE(layers->IsWindowVisible());
  EXPECT_FALSE(nav->IsWindowVisible());
  F()->SendMessage(WM_COMMAND, ID_NAVIGATOR, 0);
  EXPECT_TRUE(nav->IsWindowVisible());
}

// A palette minimised by its own box is out of sight: its View command brings it back at the
// first choice (it hid it, and only the second choice showed it); a shown one is hidden still.
TEST(MainFrame, ThePaletteCommandsBringAMinimisedPaletteBack) {
  F()->ShowWindow(SW_SHOWNORMAL);
  const struct {
    UINT id;
    CWnd *palette;
  } palettes[] = {{ID_LAYER_PALETTE, reinterpret_cast<CWnd *>(F()->m_layers)},
                  {ID_NAVIGATOR, reinterpret_cast<CWnd *>(F()->m_navigator)},
                  {ID_PAINT_ATTRIBUTES, F()->m_paintAttributes}};
  for (auto &p : palettes) {
    ASSERT_TRUE(p.palette->m_hWnd) << p.id;
    if (!p.palette->IsWindowVisible()) F()->SendMessage(WM_COMMAND, p.id, 0);
    ASSERT_TRUE(p.palette->IsWindowVisible()) << p.id;
    p.palette->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(p.palette->IsIconic()) << p.id;
    F()->SendMessage(WM_COMMAND, p.id, 0);
    EXPECT_TRUE(p.palette->IsWindowVisible()) << p.id;
    EXPECT_FALSE(p.palette->IsIconic()) << p.id;
    F()->SendMessage(WM_COMMAND, p.id, 0);
    EXPECT_FALSE(p.palette->IsWindowVisible()) << p.id;
  }
}

TEST(MainFrame, ClosingWaitsForAFreeTransformationAndTheScriptWindow) {
  auto *wa = new ZkWA2000::WA(16, 4, 4, nullptr, true);
  void *a = A().CreateNewImage("held", 0, wa, 0, 1);
  void *b = A().CreateNewImage("other", 0, wa, 0, 1);
  wa->Release();
  A().m_activeImage = docwin::ViewWindow(a);
  // (a pending free transformation asked and kept: test_transformclose.cpp)
  // a script window that refuses to close keeps the frame too
  if (!F()->m_scriptExists) F()->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  F()->m_script->SetText("Rotate(9000);");
  ::SendMessageA(F()->m_script->Edit(), EM_SETMODIFY, TRUE, 0);
  LvScriptMessageBoxAnswer(IDCANCEL);  // the script's save question
  F()->SendMessage(WM_CLOSE);
  ::SendMessageA(F()->m_script->Edit(), EM_SETMODIFY, FALSE, 0);
  ASSERT_TRUE(IsWindow(F()->m_hWnd));
  A().CloseDocument(a);
  A().CloseDocument(b);
}

TEST(MainFrame, CloseAllStopsAtACancelledSavePrompt) {
  auto *wa = new ZkWA2000::WA(16, 4, 4, nullptr, true);
  void *a = A().CreateNewImage("first", 0, wa, 0, 1);
  void *b = A().CreateNewImage("second", 0, wa, 1, 1);
  void *c = A().CreateNewImage("third", 0, wa, 1, 1);
  A().m_closeAllMode = 2;
  LvScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(F()->CloseAllImages(0), 0);
  EXPECT_FALSE(docwin::IsOpen(a));
  EXPECT_TRUE(docwin::IsOpen(b));
  EXPECT_TRUE(docwin::IsOpen(c));
  EXPECT_EQ(F()->CloseAllImages(5), 5);  // a non-zero argument is answered at once
  A().m_closeAllMode = 1;
  F()->CloseAllImages(0);
  EXPECT_FALSE(docwin::IsOpen(b) || docwin::IsOpen(c));
  A().m_closeAllMode = 2;
  wa->Release();
}

// ---- commands -------------------------------------------------------------------------------

TEST(Commands, APaintingToolChosenTwiceGivesTheMoveTool) {
  auto *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  void *doc = A().CreateNewImage("paint", 0, wa, 0, 1);
  EXPECT_EQ(Update(F(), 32889).enabled, 1);
  F()->SendMessage(WM_COMMAND, 32889, 0);
  ASSERT_TRUE(F()->m_brush);
  EXPECT_EQ(F()->m_brush->m_nCommandID, 32889);
  EXPECT_EQ(F()->m_paintAttributes->m_pBrush, F()->m_brush);
  EXPECT_EQ(Update(F(), 32889).checked, 1);
  F()->SendMessage(WM_COMMAND, 32889, 0);
  EXPECT_FALSE(F()->m_brush);
  EXPECT_EQ(F()->m_paintAttributes->m_pBrush, nullptr);
  EXPECT_EQ(F()->m_moveOn, 1);
  EXPECT_EQ(F()->m_currentTool, UINT(ID_LAYER_MOVE));
  // a tool that cannot be made: none current, the host's out-of-memory error
  F()->SendMessage(WM_COMMAND, 32891, 0);
  ASSERT_TRUE(F()->m_brush);
  g_failPaintTools = 1;
  LvSetMessageBoxHandler([](HWND, LPCSTR, LPCSTR, UINT, void *) { return IDOK; }, nullptr);
  F()->SendMessage(WM_COMMAND, 32889, 0);
  LvSetMessageBoxHandler(nullptr, nullptr);
  EXPECT_FALSE(F()->m_brush);
  EXPECT_EQ(F()->m_currentTool, 0u);
  A().CloseDocument(doc);
  wa->Release();
  F()->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
}

TEST(Commands, SelectionToolsAreFoundFromTheTablesEnd) {
  CLvex40App &a = A();
  ASSERT_FALSE(a.m_areaTools.empty());
  // an id the table does not hold makes the empty name active
  F()->SendMessage(WM_COMMAND, AREA_COMMAND_FIRST + 19, 0);
  char name[64] = "x";
  LVGetActiveSelection(&a.m_site, name, sizeof name);
  EXPECT_STREQ(name, "");
  const AREATOOLINFO *first = a.m_areaTools.front();
  if (strcmp(first->name, "Area_Whole") != 0) {
    F()->SendMessage(WM_COMMAND, first->command, 0);
    LVGetActiveSelection(&a.m_site, name, sizeof name);
    EXPECT_STREQ(name, first->name);
    EXPECT_EQ(a.m_currentToolCommand, UINT(first->command));
  }
  F()->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
}

TEST(Commands, ScannerDevices) {
  using framecalc::InitialTwainDevices;
  const std::vector<std::string> sources = {"Flatbed", "Camera", "Slide"};
  struct Case {
    std::vector<std::string> stored;
    std::string def;
    std::vector<std::string> want;
  } cases[] = {
      {{}, "Camera", {"Camera"}},                             // no keys: the default source alone
      {{"Gone"}, "Camera", {}},                               // a stored name no longer there
      {{"Slide", "", "flatbed", "Flatbed"}, "Camera", {"Slide", "Flatbed"}},  // exact names only
      {{"", ""}, "", {}},
  };
  for (const Case &c : cases) EXPECT_EQ(InitialTwainDevices(sources, c.stored, c.def), c.want);
  EXPECT_TRUE(InitialTwainDevices({}, {"Flatbed"}, "Flatbed").empty());
  // the device items are put in before the placeholder, which goes
  F()->m_twainDevices = {"Flatbed", "Camera"};
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, ID_TWAIN_ADD, "&Add device...");
  AppendMenuA(menu, MF_STRING, ID_TWAIN_NONE, "No TWAIN devices");
  F()->SendMessage(WM_INITMENU, WPARAM(menu), 0);
  char text[64] = "";
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  GetMenuStringA(menu, ID_TWAIN_FIRST + 1, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Camera...");
  EXPECT_EQ(GetMenuStringA(menu, ID_TWAIN_NONE, text, sizeof text, MF_BYCOMMAND), 0);
  // Add device with twelve names keeps ten; the placeholder comes back in the main menus
  F()->m_twainDevices.clear();
  DestroyMenu(menu);
}

TEST(Commands, TheScriptWindowAndPaintAttributesFollowTheActiveViewsWindow) {
  if (!F()->m_scriptExists) F()->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  ASSERT_TRUE(F()->m_scriptExists && F()->m_script);
  F()->m_script->SetText("Blur(3);\r\nSharpen();");
  CLangWnd *before = F()->m_script;
  // a view inside another top-level window (an image edited in place)
  CWnd outside;
  ASSERT_TRUE(outside.CreateEx(0, "STATIC", "outside", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
  HWND view = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, outside.m_hWnd, nullptr, nullptr, nullptr);
  F()->OnViewActivated(view);
  ASSERT_TRUE(F()->m_scriptExists && F()->m_script);
  EXPECT_NE(F()->m_script, before);
  EXPECT_EQ(GetWindow(F()->m_script->m_hWnd, GW_OWNER), outside.m_hWnd);
  EXPECT_EQ(F()->m_script->GetText(), "Blur(3);\r\nSharpen();");
  EXPECT_TRUE(F()->m_script->IsWindowVisible());
  CWnd *attr = F()->m_paintAttributes;
  EXPECT_EQ(GetWindow(attr->m_hWnd, GW_OWNER), outside.m_hWnd);
  EXPECT_EQ(F()->m_paintAttributes->m_bRecreating, 0);
  // back to the main frame: under it again, the contents kept
  F()->OnViewActivated(nullptr);
  EXPECT_EQ(GetWindow(F()->m_script->m_hWnd, GW_OWNER), F()->m_hWnd);
  EXPECT_EQ(F()->m_script->GetText(), "Blur(3);\r\nSharpen();");
  EXPECT_EQ(GetWindow(attr->m_hWnd, GW_OWNER), F()->m_hWnd);
  // the menu command closes it, and opens it again
  F()->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  EXPECT_EQ(F()->m_scriptExists, 0);
  F()->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  EXPECT_EQ(F()->m_scriptExists, 1);
  outside.DestroyWindow();
}

TEST(MainFrame, StatusPrompts) {
  CString s = "x";
  F()->GetMessageString(AREA_COMMAND_FIRST + 19, s);  // no selection tool there
  EXPECT_STREQ(s.GetString(), "");
  if (!A().m_areaTools.empty()) {
    const AREATOOLINFO *t = A().m_areaTools.front();
    F()->GetMessageString(t->command, s);
    EXPECT_STREQ(s.GetString(), t->displayName);
  }
  F()->GetMessageString(899, s);  // a tool-menu id without a tool: nothing
  EXPECT_STREQ(s.GetString(), "");
  F()->GetMessageString(59144, s);
  EXPECT_STREQ(s.GetString(), "No images loaded");
  // help: a context the tool menus do not hold goes to the program's help file
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler([](HWND, LPCSTR, LPCSTR, UINT, void *) { return IDOK; }, nullptr);
  const int before = F()->m_helpRequests;
  F()->WinHelp(0x20000 + 153, HELP_CONTEXT);
  F()->WinHelp(0x10000 + 899, HELP_CONTEXT);  // a tool-menu item without a tool
  EXPECT_EQ(F()->m_helpRequests, before + 2);
  LvSetMessageBoxHandler(old, nullptr);
}

// Every command of the frame's bars that is not a registered tool's has a tip (its string's
// second line) and a status prompt (its first line).
TEST(MainFrame, EveryBarButtonHasItsTipAndPrompt) {
  struct Case {
    UINT id;
    const char *tip;
  } cases[] = {
      {57600, "New"}, {57601, "Open"}, {57603, "Save"}, {57635, "Cut"}, {57634, "Copy"}, {57637, "Paste image"},
      {57643, "Undo"}, {32944, "Image history"}, {57644, "Redo"}, {33114, "Zoom In/Out"},
      {32805, "Original size [1:1]"}, {32977, "Correct window size"}, {57607, "Print"}, {57669, "Help"},
      {57664, "About"}, {32945, "Dropper"}, {32896, "Eraser"}, {32889, "Paint brush"}, {32902, "Clone"},
      {32903, "Water color"}, {32835, "Air brush"}, {32891, "Line"}, {32892, "Curve"}, {32894, "Rectangle"},
      {32895, "Ellipse"}, {32898, "Polygon"}, {32874, "Text"}, {33080, "Stamp brush"},
      {33136, "Background/Foreground colors"}, {32826, "Layer Moving"}, {32930, "Select text area"},
      {40031, "Move selection"}, {40035, "Invert selection"}, {40036, "Delete selection"},
      {33085, "Show/hide selection edges"}, {33108, "Save tools on desktop"}, {33109, "Resize image"},
      {32954, "Rotate numeric"}, {33078, "Slice the image"},
  };
  for (const Case &c : cases) {
    CString tip, prompt;
    CLVToolBar::GetToolTipText(c.id, tip);
    EXPECT_STREQ(tip.GetString(), c.tip) << c.id;
    F()->GetMessageString(c.id, prompt);
    EXPECT_FALSE(prompt.IsEmpty()) << c.id;
    EXPECT_EQ(prompt.Find('\n'), -1) << c.id;
  }
}

// The program's icon (the frame's class, the About and error boxes) and the image windows'
// icon are the program's own pictures in 16, 32 and 48 pixels.
TEST(MainFrame, ProgramAndImageIcons) {
  for (UINT id : {180u, 181u}) {
    HRSRC r = FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), RT_GROUP_ICON);
    ASSERT_NE(r, nullptr) << id;
    const BYTE *dir = static_cast<const BYTE *>(LockResource(LoadResource(AfxGetResourceHandle(), r)));
    ASSERT_NE(dir, nullptr) << id;
    const int count = dir[4] | dir[5] << 8;
    std::vector<int> sizes;
    for (int i = 0; i < count; i++) sizes.push_back(dir[6 + 14 * i]);
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48})) << id;
    HICON icon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    EXPECT_NE(icon, nullptr) << id;
  }
}

TEST(Commands, LargeButtonsOnlyAfterYes) {
  const int small = A().m_smallButtons;
  const UINT resource = F()->m_paintBar->m_resourceId;
  LvScriptMessageBoxAnswer(IDNO);
  F()->SendMessage(WM_COMMAND, ID_LARGE_BUTTONS, 0);
  EXPECT_EQ(A().m_smallButtons, small);
  EXPECT_EQ(F()->m_paintBar->m_resourceId, resource);
  LvScriptMessageBoxAnswer(IDYES);
  F()->SendMessage(WM_COMMAND, ID_LARGE_BUTTONS, 0);
  EXPECT_EQ(A().m_smallButtons, !small);
  EXPECT_EQ(F()->m_paintBar->m_resourceId, small ? 252u : 253u);
  EXPECT_EQ(F()->m_paintBar->m_sizeButton.cx, ToolBarButtonSize(!small).cx);
  EXPECT_EQ(Update(F(), ID_LARGE_BUTTONS).checked, small ? 1 : 0);
  LvScriptMessageBoxAnswer(IDYES);
  F()->SendMessage(WM_COMMAND, ID_LARGE_BUTTONS, 0);
  EXPECT_EQ(A().m_smallButtons, small);
}

TEST(Commands, CustomisationCategoriesAndNames) {
  struct Prefix {
    const char *group;
    UINT category;
  } prefixes[] = {{":0\\Colors", 10239}, {":4\\X", 10239}, {":1\\Effects", 10240}, {":2", 10241},
                  {":3", 10427}, {":5\\&Processings", 10427}, {":6", 10428}, {":7", 10242}, {"Plain", 10242}, {"", 10242}};
  for (const Prefix &p : prefixes) EXPECT_EQ(framecalc::CustomizeCategory(p.group), p.category) << p.group;
  struct Name {
    const char *text, *want;
  } names[] = {{"&Paste as New Image...\tAlt+Ctrl+V", "Paste as New Image"}, {"Layer &Palette\tCtrl+L", "Layer Palette"},
               {"&&Both", "Both"}, {"Sharpen.More", "Sharpen"}, {"", ""}};
  for (const Name &n : names) EXPECT_EQ(framecalc::CustomizeDisplayName(n.text), n.want);
  EXPECT_EQ(framecalc::NameSourceCommand(40010), 32864u);
  EXPECT_EQ(framecalc::NameSourceCommand(32805), 32979u);
  EXPECT_EQ(framecalc::NameSourceCommand(57600), 57600u);
  EXPECT_EQ(F()->CommandDisplayName(33136), "Background/Foreground colors");
  EXPECT_EQ(F()->CommandDisplayName(32814), "Layer Palette");
  // the main frame's sheet starts with "File"; the in-place form has none
  F()->SendMessage(WM_COMMAND, ID_CUSTOMIZE, 0);
  ASSERT_FALSE(CMainFrame::s_customizeCategories.empty());
  EXPECT_EQ(CMainFrame::s_customizeCategories.front().first, 10232u);
  EXPECT_EQ(CMainFrame::s_customizeCategories.front().second, (std::vector<UINT>{57600, 57601, 57603, 57607}));
  // the sheet is open over the frame's four bars with "File" first, its buttons pictured
  CCustomizeDlg *sheet = TheCustomizeDlg();
  ASSERT_TRUE(sheet && sheet->m_hWnd);
  EXPECT_EQ(sheet->m_bars.size(), 4u);
  ASSERT_FALSE(sheet->m_order.empty());
  EXPECT_EQ(sheet->m_order.front(), "File");
  ASSERT_EQ(sheet->m_categories["File"].size(), 4u);
  EXPECT_EQ(sheet->m_categories["File"].front()->record.button.idCommand, 57600);
  EXPECT_EQ(CommandText(33136), "Background/Foreground colors");  // the listed commands are named
  EXPECT_TRUE(IsCustomizeMode());
  F()->SendMessage(WM_COMMAND, ID_CUSTOMIZE, 0);  // one sheet at a time
  EXPECT_EQ(TheCustomizeDlg(), sheet);
  sheet->DestroyWindow();
  ShellTest::Pump();
  EXPECT_EQ(TheCustomizeDlg(), nullptr);
  EXPECT_FALSE(IsCustomizeMode());
  auto inPlace = F()->CustomizeCategories(TRUE);
  for (const auto &c : inPlace) EXPECT_NE(c.first, 10232u);
  for (const auto &c : inPlace) {
    if (c.first == 10236) {
      EXPECT_EQ(std::count(c.second.begin(), c.second.end(), UINT(ID_LAYER_MOVE)), 0);
    }
  }
}

TEST(Commands, MenuPictograms) {
  framecalc::Pictogram p;
  ASSERT_TRUE(framecalc::MenuPictogram(33070, 13, 13, &p));
  EXPECT_TRUE(p.horizontal);
  EXPECT_EQ(p.at[0], 0);
  EXPECT_EQ(p.grey.left, 1);
  EXPECT_EQ(p.grey.top, 2);
  EXPECT_EQ(p.grey.right, 6);
  EXPECT_EQ(p.grey.bottom, 13);
  EXPECT_EQ(p.white.left, 7);
  EXPECT_EQ(p.white.right, 12);
  EXPECT_EQ(p.white.bottom, 9);
  ASSERT_TRUE(framecalc::MenuPictogram(32858, 13, 13, &p));
  EXPECT_FALSE(p.horizontal);
  EXPECT_EQ(p.lines, 2);
  EXPECT_EQ(p.at[0], 3);
  EXPECT_EQ(p.at[1], 9);
  EXPECT_FALSE(framecalc::MenuPictogram(1, 13, 13, &p));
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 33070, "Top");
  ASSERT_TRUE(F()->SetPictogram(menu, 33070));
  HBITMAP bmp = F()->m_pictograms[0];
  ASSERT_TRUE(bmp);
  EXPECT_EQ(BitmapPixel(bmp, 3, 6), RGB(200, 200, 200));  // inside the grey box
  EXPECT_EQ(BitmapPixel(bmp, 5, 0), RGB(0, 0, 0));        // the guide line at y = 0
  EXPECT_EQ(BitmapPixel(bmp, 9, 5), RGB(255, 255, 255));  // inside the white box
  DestroyMenu(menu);
}

// ---- child frames and rulers -----------------------------------------------------------------

TEST(ChildFrame, TitleParts) {
  framecalc::TitleParts p;
  p.haveDocument = true, p.name = "photo", p.modified = true, p.width = 640, p.height = 480, p.zoomRatio = 2.0;
  p.layer = "Background", p.window = 2;
  EXPECT_EQ(framecalc::ImageWindowTitle(p), "photo* (640x480) 50% [Background] : 2");
  struct Zoom {
    double ratio;
    int percent;
  } zooms[] = {{1.0 / 3, 300}, {3.0, 33}, {-2.0, 50}, {1.0 / 8, 800}, {0.0, -1}, {8.0 / 3, 38}};
  for (const Zoom &z : zooms) EXPECT_EQ(framecalc::ZoomPercent(z.ratio), z.percent) << z.ratio;
  p.modified = false, p.layer.clear(), p.window = 0, p.own = " - own";
  EXPECT_EQ(framecalc::ImageWindowTitle(p), "photo (640x480) 50% - own");
  framecalc::TitleParts none;
  none.own = "x";
  EXPECT_EQ(framecalc::ImageWindowTitle(none), "x");
}

TEST(Rulers, TicksOfTheUnits) {
  using namespace framecalc;
  auto ticks = [](int units, int dpi, double scale, int origin = 0) {
    RulerGeometry g;
    g.units = units, g.resolution = dpi, g.scale = scale, g.origin = origin;
    g.start = 15, g.view = 600, g.image = 4000, g.length = 615;
    return RulerTicks(g);
  };
  auto numbered = [](const std::vector<RulerTick> &t) {
    std::vector<std::pair<int, int>> out;  // position, value
    for (const RulerTick &k : t)
      if (k.numbered) out.push_back({k.pos, k.value});
    return out;
  };
  auto minorAt = [](const std::vector<RulerTick> &t, int pos) {
    for (const RulerTick &k : t)
      if (!k.numbered && k.pos == pos) return k.length;
    return 0;
  };
  // 300 dpi centimetres at 1:1: every centimetre, millimetre ticks, half centimetres 8 long
  auto cm = ticks(kCentimetres, 300, 1.0);
  auto n = numbered(cm);
  ASSERT_GE(n.size(), 5u);
  EXPECT_EQ(n[0], std::make_pair(15, 0));
  EXPECT_EQ(n[1], std::make_pair(15 + 118, 1));
  EXPECT_EQ(n[2], std::make_pair(15 + 236, 2));
  EXPECT_EQ(minorAt(cm, 15 + 12), 3);   // 1 mm
  EXPECT_EQ(minorAt(cm, 15 + 59), 8);   // 5 mm
  EXPECT_TRUE(std::none_of(cm.begin(), cm.end(), [](const RulerTick &t) { return t.halfLabel; }));
  // 12 pixels a centimetre: every 3 cm, no "%i.5" labels
  auto cm12 = ticks(kCentimetres, 300, 300.0 / (2.54 * 12));
  n = numbered(cm12);
  ASSERT_GE(n.size(), 3u);
  EXPECT_EQ(n[1].second - n[0].second, 3);
  EXPECT_EQ(n[1].first - n[0].first, 36);
  EXPECT_TRUE(std::none_of(cm12.begin(), cm12.end(), [](const RulerTick &t) { return t.halfLabel; }));
  // pixels at scale 1: every 50, nine minors every 5, 6 long at 10, 20, 30, 40
  auto px = ticks(kPixels, 96, 1.0);
  n = numbered(px);
  EXPECT_EQ(n[1], std::make_pair(65, 50));
  for (int d = 5; d < 50; d += 5) EXPECT_EQ(minorAt(px, 15 + d), d % 10 == 0 ? 6 : 4) << d;
  EXPECT_EQ(minorAt(px, 15 + 3), 0);
  // scale 3: every 100 image pixels, minors every 20
  auto px3 = ticks(kPixels, 96, 3.0);
  n = numbered(px3);
  EXPECT_EQ(n[1].second, 100);
  EXPECT_EQ(n[1].first, 15 + 33);
  int minors = 0;
  for (const RulerTick &t : px3) minors += !t.numbered && t.pos > 15 && t.pos < 15 + 33;
  EXPECT_EQ(minors, 4);
  // inches at 96 dpi: every inch, sixteenths (binary lengths)
  auto in = ticks(kInches, 96, 1.0);
  n = numbered(in);
  EXPECT_EQ(n[1], std::make_pair(15 + 96, 1));
  EXPECT_EQ(minorAt(in, 15 + 48), 8);
  EXPECT_EQ(minorAt(in, 15 + 6), 4);
  // points at 288 dpi: 6 labels an inch (12 points each)
  auto pt = ticks(kPoints, 288, 1.0);
  n = numbered(pt);
  EXPECT_EQ(n[1], std::make_pair(15 + 48, 12));
  // origin at image x 100: zero moves there, labels left of it are negative
  auto o = ticks(kPixels, 96, 1.0, 100);
  n = numbered(o);
  EXPECT_TRUE(std::find(n.begin(), n.end(), std::make_pair(115, 0)) != n.end());
  EXPECT_TRUE(std::find(n.begin(), n.end(), std::make_pair(65, -50)) != n.end());
  // scales no view offers give no ticks rather than overflowing
  for (double scale : {1e-12, 1e12}) {
    for (int units : {kCentimetres, kInches, kPixels, kPoints}) {
      auto t = ticks(units, 300, scale);
      for (const RulerTick &k : t) EXPECT_TRUE(k.pos >= 15 && k.pos < 615);
    }
  }
  // the round numbers
  struct Round {
    int n, r;
  } rounds[] = {{1, 1}, {2, 2}, {3, 2}, {4, 5}, {5, 5}, {7, 5}, {8, 10}, {9, 10}, {50, 50}, {150, 100}, {330, 200}, {0, 1}};
  for (const Round &r : rounds) EXPECT_EQ(RoundNumber(r.n), r.r) << r.n;
  // hit tests with a thickness of 15
  struct Hit {
    int x, y, want;
  } hits[] = {{5, 5, 2}, {100, 5, 0}, {5, 100, 1}, {100, 100, 3}};
  for (const Hit &h : hits) EXPECT_EQ(RulerHitTest(h.x, h.y, 15, 400, 300), h.want);
  EXPECT_EQ(RulerUnitsFromName("cm"), 0);
  EXPECT_EQ(RulerUnitsFromName("points"), 3);
  EXPECT_EQ(RulerUnitsFromName("furlongs"), 2);
}

namespace {
// A child frame in the main frame's client with an image view window inside.
CChildFrame *NewChildFrame(HWND *view) {
  auto *frame = new CChildFrame;
  if (!frame->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CRect(0, 0, 420, 320), F()))
    return nullptr;
  CRect c;
  frame->GetClientRect(&c);
  *view = CreateWindowExA(0, A().m_viewClass.c_str(), "", WS_CHILD | WS_VISIBLE, 0, 0, c.Width(), c.Height(),
                          frame->m_hWnd, nullptr, AfxGetResourceHandle(), nullptr);
  return frame;
}
}  // namespace

TEST(Rulers, StripsAreDrawnFromTheTicks) {
  HWND view = nullptr;
  CChildFrame *frame = NewChildFrame(&view);
  ASSERT_TRUE(frame && view);
  EXPECT_FALSE(frame->InitRulers(0, 10, MAKELONG(96, 96), 2, 1.0, 0, 0));
  EXPECT_FALSE(frame->InitRulers(10, 10, MAKELONG(96, 96), 2, 0.0, 0, 0));
  ASSERT_TRUE(frame->InitRulers(2000, 2000, MAKELONG(96, 96), framecalc::kPixels, 1.0, 0, 0));
  frame->ShowRulers(TRUE);
  ShellTest::Pump();
  RECT vr;
  GetWindowRect(view, &vr);
  POINT tl = {vr.left, vr.top};
  ScreenToClient(frame->m_hWnd, &tl);
  EXPECT_EQ(tl.x, 15);
  EXPECT_EQ(tl.y, 15);
  ASSERT_TRUE(frame->m_strip[0] && frame->m_strip[1]);
  const int inner = 14;
  // top strip: the numbered tick at 65 runs the whole strip, the minor at 75 is 6 long, at 70 4
  EXPECT_EQ(BitmapPixel(frame->m_strip[0], 65, 1), RGB(0, 0, 0));
  for (int y = inner; y > inner - 6; --y) EXPECT_EQ(BitmapPixel(frame->m_strip[0], 75, y), RGB(0, 0, 0)) << y;
  EXPECT_EQ(BitmapPixel(frame->m_strip[0], 75, inner - 6), RGB(255, 255, 255));
  EXPECT_EQ(BitmapPixel(frame->m_strip[0], 70, inner - 3), RGB(0, 0, 0));
  EXPECT_EQ(BitmapPixel(frame->m_strip[0], 70, inner - 4), RGB(255, 255, 255));
  // the left strip's bitmap starts at y = thickness: the tick at strip y 65 is row 50
  EXPECT_EQ(BitmapPixel(frame->m_strip[1], 1, 65 - 15), RGB(0, 0, 0));
  EXPECT_EQ(BitmapPixel(frame->m_strip[1], inner - 5, 75 - 15), RGB(0, 0, 0));
  EXPECT_EQ(BitmapPixel(frame->m_strip[1], inner - 6, 75 - 15), RGB(255, 255, 255));
  // a small image: the strip past its extent is grey
  ASSERT_TRUE(frame->InitRulers(100, 100, MAKELONG(96, 96), framecalc::kPixels, 1.0, 0, 0));
  frame->InvalidateRulers();
  EXPECT_EQ(BitmapPixel(frame->m_strip[0], 15 + 172, 2), RGB(150, 150, 150));
  // the mark pattern inverts the strip on screen where the pointer is, and again erases it
  frame->TrackRulerMarks(30, 30);
  EXPECT_EQ(frame->m_markX, 45);
  frame->TrackRulerMarks(500, 30);  // off the image: no mark on the top strip
  EXPECT_EQ(frame->m_markX, -1);
  frame->ShowRulers(FALSE);
  GetWindowRect(view, &vr);
  tl = {vr.left, vr.top};
  ScreenToClient(frame->m_hWnd, &tl);
  EXPECT_EQ(tl.x, 0);
  EXPECT_FALSE(frame->m_strip[0]);
  frame->MDIDestroy();
  ShellTest::Pump();
}

TEST(ChildFrame, RulerDragsTitleAndCloseGuard) {
  HWND view = nullptr;
  CChildFrame *frame = NewChildFrame(&view);
  ASSERT_TRUE(frame);
  frame->InitRulers(400, 300, MAKELONG(96, 96), 2, 1.0, 0, 0);
  frame->ShowRulers(TRUE);
  ShellTest::Pump();
  // the drag cursors are the program's own
  for (HCURSOR c : A().m_extraCursors) EXPECT_TRUE(c);
  // an origin drag from the corner box released over the top strip: y is "none"; the points
  // go to the view in its own coordinates (it stands 15 pixels in, beside the strips)
  frame->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(frame->m_rulerDrag, 1);
  frame->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(60, 40));
  EXPECT_EQ(frame->m_dragPoints.back().x, 45);
  EXPECT_EQ(frame->m_dragPoints.back().y, 25);
  frame->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 5));
  ASSERT_FALSE(frame->m_dragPoints.empty());
  EXPECT_EQ(frame->m_dragPoints.back().x, 85);
  EXPECT_EQ(frame->m_dragPoints.back().y, LONG(0x80000000));
  frame->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
  frame->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 100));  // over the left strip: x is "none"
  EXPECT_EQ(frame->m_dragPoints.back().x, LONG(0x80000000));
  EXPECT_EQ(frame->m_dragPoints.back().y, 85);
  frame->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(100, 100));  // not on a ruler
  EXPECT_EQ(frame->m_rulerDrag, 0);
  // the title from its parts, not set again when unchanged
  frame->m_titleSource = [](framecalc::TitleParts &p) {
    p.haveDocument = true, p.name = "photo", p.modified = true, p.width = 640, p.height = 480, p.zoomRatio = 2.0;
    p.layer = "Background", p.window = 2;
  };
  frame->OnUpdateFrameTitle(TRUE);
  char title[128] = "";
  ::GetWindowTextA(frame->m_hWnd, title, sizeof title);
  EXPECT_STREQ(title, "photo* (640x480) 50% [Background] : 2");
  int sets = frame->m_titleSets;
  frame->OnUpdateFrameTitle(TRUE);
  EXPECT_EQ(frame->m_titleSets, sets);
  // the current-image mark's caption bits
  frame->SendMessage(0x4DC, 1, 0);
  EXPECT_EQ(frame->m_caption & 2, 2);
  frame->SendMessage(0x4DC, 0, 0);
  EXPECT_EQ(frame->m_caption & 2, 0);
  // (closing and minimising ask the frame's view about a pending free transformation:
  // test_transformclose.cpp)
  frame->MDIDestroy();
  ShellTest::Pump();
}

TEST(ChildFrame, ImageWindowsAreChildFramesTitledFromTheirDocument) {
  auto *wa = new ZkWA2000::WA(16, 64, 48, nullptr, true);
  void *doc = A().CreateNewImage("titled", 0, wa, 0, 1);
  wa->Release();
  ASSERT_TRUE(doc);
  HWND view = docwin::ViewWindow(doc);
  HWND frame = GetParent(view);
  auto *cf = dynamic_cast<CChildFrame *>(CWnd::FromHandlePermanent(frame));
  ASSERT_TRUE(cf);
  char title[128] = "";
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "titled (64x48) 100% [Layer 1]");  // the active layer's name
  docwin::SetModified(doc, 1);
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "titled* (64x48) 100% [Layer 1]");
  // a second window numbers both; alone again, the number goes
  HWND second = GetParent(docwin::NewWindow(doc));
  ASSERT_TRUE(second);
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "titled* (64x48) 100% [Layer 1] : 1");
  GetWindowTextA(second, title, sizeof title);
  EXPECT_STREQ(title, "titled* (64x48) 100% [Layer 1] : 2");
  SendMessageA(GetParent(second), WM_MDIDESTROY, WPARAM(second), 0);
  ShellTest::Pump();
  GetWindowTextA(frame, title, sizeof title);
  EXPECT_STREQ(title, "titled* (64x48) 100% [Layer 1]");
  // the view fills the frame, and moves beside the rulers when they show
  MoveWindow(frame, 0, 0, 300, 260, TRUE);
  ShellTest::Pump();
  RECT fc, vr;
  GetClientRect(frame, &fc);
  GetWindowRect(view, &vr);
  EXPECT_EQ(vr.right - vr.left, fc.right);
  EXPECT_EQ(vr.bottom - vr.top, fc.bottom);
  ASSERT_TRUE(cf->InitRulers(64, 48, MAKELONG(96, 96), 2, 1.0, 0, 0));
  cf->ShowRulers(TRUE);
  ShellTest::Pump();
  GetClientRect(frame, &fc);
  GetWindowRect(view, &vr);
  EXPECT_EQ(vr.right - vr.left, fc.right - 15);
  A().CloseDocument(doc);
}

// ---- scroll view ----------------------------------------------------------------------------

TEST(ScrollView, BarsAndCentring) {
  framecalc::ScrollBarsInput in;
  in.clientW = 400, in.clientH = 300, in.totalX = 200, in.totalY = 100, in.barW = in.barH = 17;
  framecalc::ScrollBarsOutput o = framecalc::DecideScrollBars(in);
  EXPECT_FALSE(o.needH || o.needV);
  EXPECT_EQ(o.x, -99);
  EXPECT_EQ(o.y, -99);
  EXPECT_EQ(framecalc::CentredViewportOrigin(400, 200, 0), 100);
  EXPECT_EQ(framecalc::CentredViewportOrigin(300, 100, 0), 100);
  EXPECT_EQ(framecalc::CentredViewportOrigin(300, 500, 40), -40);
  in.centre = false;
  o = framecalc::DecideScrollBars(in);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 0);
  // larger than the client: the vertical bar takes width, so a horizontal one is needed too;
  // positions held to the ranges
  in = {};
  in.clientW = 400, in.clientH = 300, in.totalX = 390, in.totalY = 1000, in.barW = in.barH = 17, in.posX = 50, in.posY = 5000;
  o = framecalc::DecideScrollBars(in);
  EXPECT_TRUE(o.needV);
  EXPECT_TRUE(o.needH);
  EXPECT_EQ(o.availW, 383);
  EXPECT_EQ(o.availH, 283);
  EXPECT_EQ(o.rangeX, 7);
  EXPECT_EQ(o.x, 7);
  EXPECT_EQ(o.rangeY, 717);
  EXPECT_EQ(o.y, 717);
}

// A child frame whose pane is a 400 x 300 scroll view of its own.
CZelkoScrollView *NewScrollView(CChildFrame **frame) {
  HWND inner = nullptr;
  *frame = NewChildFrame(&inner);
  if (!*frame) return nullptr;
  ::DestroyWindow(inner);
  auto *view = new CZelkoScrollView;
  if (!view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300), *frame, AFX_IDW_PANE_FIRST))
    return nullptr;
  return view;
}

TEST(ScrollView, CentringThumbTrackingAndQuietScrolls) {
  CChildFrame *frame = nullptr;
  CZelkoScrollView *view = NewScrollView(&frame);
  ASSERT_TRUE(view);
  CRect c;
  view->GetClientRect(&c);
  ASSERT_EQ(c.Width(), 400);
  // a 200 x 100 image in 400 x 300: centred, the scroll position the negative inset
  view->SetScrollSizesQuiet(MM_TEXT, CSize(200, 100), CSize(0, 0), CSize(0, 0));
  EXPECT_EQ(view->GetScrollOrigin().x, -99);
  EXPECT_EQ(view->GetScrollOrigin().y, -99);
  CDC dc;
  dc.Attach(::GetDC(view->m_hWnd));
  view->OnPrepareDC(&dc);
  EXPECT_EQ(dc.GetViewportOrg().x, 100);
  EXPECT_EQ(dc.GetViewportOrg().y, 100);
  ::ReleaseDC(view->m_hWnd, dc.Detach());
  // larger: bars; thumb tracking scrolls at once, the thumb position does not
  view->SetScrollSizesQuiet(MM_TEXT, CSize(2000, 1500), CSize(0, 0), CSize(0, 0));
  EXPECT_EQ(view->GetScrollOrigin().x, 0);
  EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
  // (the bar's handler hands over the tracked position, as a drag of the thumb gives it)
  EXPECT_TRUE(view->OnScroll(MAKEWORD(SB_THUMBTRACK, 0xFF), 120));
  EXPECT_EQ(view->GetScrollOrigin().x, 120);
  EXPECT_FALSE(view->OnScroll(MAKEWORD(SB_THUMBPOSITION, 0xFF), 300));
  EXPECT_EQ(view->GetScrollOrigin().x, 120);
  EXPECT_TRUE(view->OnScroll(MAKEWORD(0xFF, SB_LINEDOWN), 0));  // the vertical byte
  EXPECT_EQ(view->GetScrollOrigin().y, 15);
  // a quiet scroll moves the bars, not the pixels
  ShellTest::Pump();
  HDC w = ::GetDC(view->m_hWnd);
  ::SetPixel(w, 10, 10, RGB(255, 0, 0));
  view->ScrollToPoint(220, 40, FALSE);
  EXPECT_EQ(::GetPixel(w, 10, 10), RGB(255, 0, 0));
  EXPECT_EQ(view->GetScrollOrigin().x, 220);
  EXPECT_EQ(::GetScrollPos(view->m_hWnd, SB_VERT), 40);
  RECT dirty;
  EXPECT_FALSE(::GetUpdateRect(view->m_hWnd, &dirty, FALSE));
  // with redraw the window is scrolled and the uncovered part waits for painting
  view->ScrollToPoint(225, 40, TRUE);
  EXPECT_TRUE(::GetUpdateRect(view->m_hWnd, &dirty, FALSE));
  ::ReleaseDC(view->m_hWnd, w);
  // centring off: a small image sits at the top-left, the position 0
  view->m_centre = 0;
  view->SetScrollSizesQuiet(MM_TEXT, CSize(200, 100), CSize(0, 0), CSize(0, 0));
  EXPECT_EQ(view->GetScrollOrigin().x, 0);
  EXPECT_EQ(view->GetScrollOrigin().y, 0);
  frame->MDIDestroy();
  ShellTest::Pump();
}

// The bars take the whole scroll size from the first layout on (position 0 there): the far end
// of the picture can be reached, along either bar, whatever size the picture has.
TEST(ScrollView, TheFarEndIsReachable) {
  CChildFrame *frame = nullptr;
  CZelkoScrollView *view = NewScrollView(&frame);
  ASSERT_TRUE(view);
  const struct {
    SIZE total;
  } cases[] = {{{2000, 1500}}, {{786, 928}}, {{401, 5000}}, {{5000, 301}}};
  for (const auto &k : cases) {
    view->ScrollToPoint(0, 0, TRUE);
    view->SetScrollSizesQuiet(MM_TEXT, k.total, CSize(0, 0), CSize(0, 0));
    CRect c;
    view->GetClientRect(&c);
    view->ScrollToPoint(INT_MAX / 2, INT_MAX / 2, TRUE);
    const POINT o = view->GetScrollOrigin();
    // where the picture is larger than the client its last column and row come to the client's edge
    if (k.total.cx > c.Width()) {
      EXPECT_EQ(o.x + c.Width(), k.total.cx) << k.total.cx << "x" << k.total.cy;
    }
    if (k.total.cy > c.Height()) {
      EXPECT_EQ(o.y + c.Height(), k.total.cy) << k.total.cx << "x" << k.total.cy;
    }
  }
  frame->MDIDestroy();
  ShellTest::Pump();
}

// ---- splash ---------------------------------------------------------------------------------

TEST(Splash, PictureSizeAndTheDismissingInput) {
  const UINT dismiss[] = {256, 260, 513, 516, 519, 161, 164, 167};
  for (UINT m = 0; m < 1024; ++m)
    EXPECT_EQ(framecalc::SplashDismisses(m), std::find(std::begin(dismiss), std::end(dismiss), m) != std::end(dismiss)) << m;
  // a splash from start-up goes first
  MSG key = {F()->m_hWnd, WM_KEYDOWN, 0, 0, 0, {}};
  CSplashWnd::OnApplicationInput(&key);
  // with the switch off nothing appears and input is not taken
  CSplashWnd::SetShowSwitch(FALSE);
  CSplashWnd::ShowOverFrame(F());
  EXPECT_FALSE(CSplashWnd::Current());
  EXPECT_FALSE(CSplashWnd::OnApplicationInput(&key));
  CSplashWnd::SetShowSwitch(TRUE);
  CSplashWnd::ShowOverFrame(F());
  CSplashWnd *s = CSplashWnd::Current();
  ASSERT_TRUE(s && s->m_hWnd);
  CRect r;
  s->GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 456);
  EXPECT_EQ(r.Height(), 278);
  // the window shows the picture
  HDC dc = GetDC(s->m_hWnd);
  for (POINT p : {POINT{0, 0}, POINT{100, 170}, POINT{455, 277}}) EXPECT_EQ(GetPixel(dc, p.x, p.y), BitmapPixel(s->m_picture, p.x, p.y));
  ReleaseDC(s->m_hWnd, dc);
  // key-up, mouse-move and button-up leave it
  for (UINT m : {UINT(WM_KEYUP), UINT(WM_MOUSEMOVE), UINT(WM_LBUTTONUP)}) {
    MSG msg = {F()->m_hWnd, m, 0, 0, 0, {}};
    EXPECT_FALSE(CSplashWnd::OnApplicationInput(&msg));
  }
  EXPECT_TRUE(CSplashWnd::Current());
  // a click on the frame takes it away and still reaches the frame
  F()->ShowWindow(SW_SHOWNORMAL);
  ShellTest::Pump();
  CRect fr;
  F()->GetWindowRect(&fr);
  LvDriverClick(fr.left + 5, fr.bottom - 5);
  ShellTest::Pump();
  EXPECT_FALSE(CSplashWnd::Current());
  CSplashWnd::SetShowSwitch(FALSE);
}

// ---- in-place frame -------------------------------------------------------------------------

TEST(InPlaceFrame, BarsInTheContainerAndCommandsInTheMainFrame) {
  auto *container = new CFrameWnd;
  ASSERT_TRUE(container->Create(nullptr, "Container", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600)));
  auto *ip = new CInPlaceFrame;
  ASSERT_TRUE(ip->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(50, 50, 300, 250), container));
  EXPECT_TRUE(ip->m_resizeBar.m_hWnd);  // the resize bar
  EXPECT_EQ(::GetParent(ip->m_resizeBar.m_hWnd), ip->m_hWnd);
  ASSERT_TRUE(ip->OnCreateControlBars(container, nullptr));
  const std::pair<CWnd *, UINT> bars[] = {{ip->m_standardBar, 0xE800}, {&ip->m_statusBar, 0xE801},
                                           {ip->m_paintBar, 0xE80A}, {ip->m_selectBar, 0xE80B}, {ip->m_toolsBar, 0xE80C}};
  for (const auto &b : bars) {
    ASSERT_TRUE(b.first->m_hWnd) << b.second;
    EXPECT_EQ(UINT(b.first->GetDlgCtrlID()), b.second);
    EXPECT_EQ(::GetAncestor(b.first->m_hWnd, GA_ROOT), container->m_hWnd) << b.second;
  }
  EXPECT_EQ(ip->m_standardBar->m_resourceId, A().m_smallButtons ? 255u : 6u);
  // the in-place paint bar is a brush bar: its colour control stands in place of its last
  // button (33136), shows the program's colours, and a reset brings it back once
  auto *paint = dynamic_cast<CBrushBar *>(ip->m_paintBar);
  ASSERT_TRUE(paint);
  EXPECT_FALSE(paint->m_bNoColorCtrl);
  auto colourControls = [&] {
    std::vector<CMColorCtrl *> found;
    for (CWnd *c : paint->m_controls)
      if (auto *m = dynamic_cast<CMColorCtrl *>(c); m && m->m_hWnd && c->GetDlgCtrlID() == 33136) found.push_back(m);
    return found;
  };
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(colourControls().size(), 1u) << pass;
    const int last = paint->GetButtonCount() - 1;
    EXPECT_EQ(last, 13) << pass;  // 32945 ... 33080, then the control
    EXPECT_EQ(paint->ControlAt(last), colourControls()[0]) << pass;
    EXPECT_EQ(paint->ItemCommand(last - 1), 33080u) << pass;
    CRect item, ctl;
    paint->GetItemRect(last, &item);
    colourControls()[0]->GetWindowRect(&ctl);
    paint->ScreenToClient(&ctl);
    RECT meet;
    EXPECT_TRUE(::IntersectRect(&meet, &ctl, &item)) << pass;  // the control stands on its item
    if (pass == 0) {
      ASSERT_TRUE(paint->ResetButtons());
    }
  }
  A().SetForegroundColor(RGB(30, 60, 90), TRUE);
  A().SetBackgroundColor(RGB(200, 150, 100), TRUE);
  ShellTest::Pump();
  EXPECT_EQ(GetSwatchColor(::GetDlgItem(colourControls()[0]->m_hWnd, 1167)), RGB(30, 60, 90));
  EXPECT_EQ(GetSwatchColor(::GetDlgItem(colourControls()[0]->m_hWnd, 1168)), RGB(200, 150, 100));
  A().SetForegroundColor(0, FALSE);
  A().SetBackgroundColor(RGB(255, 255, 255), TRUE);
  ShellTest::Pump();
  // a painting tool chosen in the in-place frame becomes the main frame's tool
  auto *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  void *doc = A().CreateNewImage("embedded", 0, wa, 0, 1);
  ip->SendMessage(WM_COMMAND, 32894, 0);
  ASSERT_TRUE(F()->m_brush);
  EXPECT_EQ(F()->m_brush->m_nCommandID, 32894);
  EXPECT_EQ(Update(ip, 32894).checked, 1);
  // New, Open, Save and Print stay disabled whatever the main frame says
  for (UINT id : {57600u, 57601u, 57603u, 57607u}) EXPECT_EQ(Update(ip, id).enabled, 0) << id;
  // the paint bars keep in step: the one that shows takes the other's states
  F()->m_paintBar->SendMessage(TB_SETSTATE, 32902, MAKELPARAM(TBSTATE_ENABLED | TBSTATE_CHECKED, 0));
  ip->m_paintBar->SendMessage(TB_SETSTATE, 32902, MAKELPARAM(TBSTATE_ENABLED, 0));
  HWND inside = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, ip->m_hWnd, nullptr, nullptr, nullptr);
  F()->OnViewActivated(inside);
  EXPECT_EQ(ip->m_paintBar->SendMessage(TB_GETSTATE, 32902, 0) & TBSTATE_CHECKED, TBSTATE_CHECKED);
  ip->m_paintBar->SendMessage(TB_SETSTATE, 32902, MAKELPARAM(TBSTATE_ENABLED, 0));
  F()->OnViewActivated(nullptr);
  EXPECT_EQ(F()->m_paintBar->SendMessage(TB_GETSTATE, 32902, 0) & TBSTATE_CHECKED, 0);
  HWND keep = A().m_activeImage;
  A().m_activeImage = inside;
  EXPECT_EQ(F()->GetCurrentPaintBar(), ip->m_paintBar);
  A().m_activeImage = keep;
  EXPECT_EQ(F()->GetCurrentPaintBar(), F()->m_paintBar);
  // the in-place customisation has no "File"
  ip->SendMessage(WM_COMMAND, ID_CUSTOMIZE, 0);
  ASSERT_FALSE(CMainFrame::s_customizeCategories.empty());
  EXPECT_NE(CMainFrame::s_customizeCategories.front().first, 10232u);
  ASSERT_TRUE(TheCustomizeDlg());
  EXPECT_EQ(TheCustomizeDlg()->m_bars.front(), static_cast<CCToolBar *>(ip->m_standardBar));
  TheCustomizeDlg()->DestroyWindow();
  ShellTest::Pump();
  A().CloseDocument(doc);
  wa->Release();
  F()->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  ip->DestroyWindow();
  container->DestroyWindow();
  ShellTest::Pump();
}

TEST(InPlaceFrame, TargetDeviceRecords) {
  // no record: the screen
  HDC dc = CreateTargetDeviceDC(nullptr);
  EXPECT_TRUE(dc);
  if (dc) DeleteDC(dc);
  // a record: size, four offsets, then "DISPLAY", "", "" as wide strings
  auto record = [](std::vector<BYTE> &r, WORD driver, WORD device, WORD port, WORD mode, DWORD size) {
    r.assign(64, 0);
    memcpy(r.data(), &size, 4);
    memcpy(r.data() + 4, &driver, 2), memcpy(r.data() + 6, &device, 2), memcpy(r.data() + 8, &port, 2);
    memcpy(r.data() + 10, &mode, 2);
    const char *name = "DISPLAY";
    for (int k = 0; name[k]; ++k) r[size_t(12 + 2 * k)] = BYTE(name[k]);
  };
  std::vector<BYTE> r;
  record(r, 12, 28, 28, 0, 64);  // the extended-mode offset is 0: no device mode
  TargetDeviceNames names;
  ASSERT_TRUE(ReadTargetDevice(r.data(), r.size(), &names));
  EXPECT_EQ(names.driver, "DISPLAY");
  EXPECT_FALSE(names.hasMode);
  dc = CreateTargetDeviceDC(reinterpret_cast<const DVTARGETDEVICE *>(r.data()));
  EXPECT_TRUE(dc);
  if (dc) DeleteDC(dc);
  struct Bad {
    WORD driver, device, port, mode;
    DWORD size;
    const char *why;
  } bad[] = {{200, 28, 28, 0, 64, "offset past the size"},
             {12, 28, 28, 0, 20, "string ends past the size"},
             {4, 28, 28, 0, 64, "offset inside the header"},
             {12, 28, 28, 30, 64, "mode past the size"},
             {12, 28, 28, 0, 100, "size past the record"}};
  for (const Bad &b : bad) {
    record(r, b.driver, b.device, b.port, b.mode, b.size);
    EXPECT_FALSE(ReadTargetDevice(r.data(), r.size(), &names)) << b.why;
  }
  // offsets past the size: the screen's context instead
  record(r, 200, 28, 28, 0, 64);
  dc = CreateTargetDeviceDC(reinterpret_cast<const DVTARGETDEVICE *>(r.data()));
  EXPECT_TRUE(dc);
  if (dc) DeleteDC(dc);
  // a wide mode whose own size fits: names narrowed, numbers kept
  r.assign(12 + 220, 0);
  DWORD size = DWORD(r.size());
  memcpy(r.data(), &size, 4);
  WORD modeAt = 12;
  memcpy(r.data() + 10, &modeAt, 2);
  BYTE *m = r.data() + 12;
  m[0] = 'P', m[2] = 'r';
  WORD dmSize = 220, copiesField = 3;
  memcpy(m + 68, &dmSize, 2);
  memcpy(m + 64 + 4 + 4 + 4 + 10, &copiesField, 2);  // dmCopies
  ASSERT_TRUE(ReadTargetDevice(r.data(), r.size(), &names));
  EXPECT_TRUE(names.hasMode);
  EXPECT_STREQ(reinterpret_cast<const char *>(names.mode.dmDeviceName), "Pr");
  EXPECT_EQ(names.mode.dmCopies, 3);
  EXPECT_EQ(names.mode.dmSize, sizeof(DEVMODEA));
  dmSize = 221;  // one byte past the record
  memcpy(m + 68, &dmSize, 2);
  EXPECT_FALSE(ReadTargetDevice(r.data(), r.size(), &names));
}

// ---- property frame -------------------------------------------------------------------------

namespace {
struct ButtonOwner : CWnd {
  std::vector<std::pair<WPARAM, LPARAM>> checks;
  LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
    if (m == TB_CHECKBUTTON) checks.push_back({wp, lp});
    return CWnd::WindowProc(m, wp, lp);
  }
};
}  // namespace

TEST(PropertyFrame, OwnedBrushesAndClosing) {
  ButtonOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  auto *frame = new CPropertyFrame;
  const int deleted = CPropertyFrame::s_deleted;
  ASSERT_TRUE(frame->Make(&owner, new CPaintBrush, TRUE));
  EXPECT_TRUE(frame->IsWindowVisible());
  frame->SetBrush(new CLine, TRUE, nullptr);  // the owned one goes
  EXPECT_EQ(CPropertyFrame::s_deleted, deleted + 1);
  CRectBrush kept;
  frame->SetBrush(&kept, FALSE, nullptr);  // the owned one goes, this one is never deleted
  EXPECT_EQ(CPropertyFrame::s_deleted, deleted + 2);
  // closing hides and unchecks 32904
  frame->SendMessage(WM_CLOSE);
  EXPECT_TRUE(IsWindow(frame->m_hWnd));
  EXPECT_FALSE(frame->IsWindowVisible());
  ASSERT_FALSE(owner.checks.empty());
  EXPECT_EQ(owner.checks.back(), std::make_pair(WPARAM(32904), LPARAM(0)));
  // no brush: hidden, unchecked again
  frame->ShowWindow(SW_SHOW);
  owner.checks.clear();
  frame->SetBrush(nullptr, FALSE, nullptr);
  EXPECT_FALSE(frame->IsWindowVisible());
  EXPECT_EQ(owner.checks.size(), 1u);
  frame->SetBrush(new CPaintBrush, TRUE, nullptr);
  frame->DestroyWindow();  // the owned brush goes with the frame
  EXPECT_EQ(CPropertyFrame::s_deleted, deleted + 3);
  owner.DestroyWindow();
}

TEST(PropertyFrame, ThePrompterShowsAndReturnsItsText) {
  CPrompter p(10, nullptr);
  EXPECT_STREQ(p.m_caption.GetString(), "WEB Link");
  p.m_text = "http://example.org/a";
  // Enter takes the text as it stands
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(p.DoModal(), IDOK);
  EXPECT_STREQ(p.m_text.GetString(), "http://example.org/a");
  // an edited text comes back
  CPrompter q(10, nullptr);
  q.m_text = "old";
  LvDriverKeyPress(VK_END);
  LvDriverKeyPress('X');
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(q.DoModal(), IDOK);
  EXPECT_STREQ(q.m_text.GetString(), "oldx");
}

// ---- the frame's drop target, services and the painting tools' requests -----------------------

namespace {
// A data object offering the layer format with the given stream bytes.
struct LayerDrag {
  COleDataSource *source = new COleDataSource;
  COleDataObject data;
  explicit LayerDrag(const std::vector<BYTE> &bytes, UINT format = CLvDropTarget::LayerFormat()) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) memcpy(GlobalLock(g), bytes.data(), bytes.size()), GlobalUnlock(g);
    source->CacheGlobalData(CLIPFORMAT(format), g);
    data.Attach(source->GetDataObject(TRUE), TRUE);
  }
  ~LayerDrag() {
    data.Release();
    source->ExternalRelease();
  }
};
std::vector<BYTE> Words(DWORD a, DWORD b) {
  std::vector<BYTE> v(8);
  memcpy(v.data(), &a, 4);
  memcpy(v.data() + 4, &b, 4);
  return v;
}
}  // namespace

TEST(MainFrame, ADraggedLayerDroppedOnTheFrameOpensAsANewImage) {
  OleInitialize(nullptr);
  CDropTargetFrame *t = F()->m_dropTarget;
  ASSERT_TRUE(t);
  F()->ShowWindow(SW_SHOWNORMAL);
  ShellTest::Pump();
  // a 5 x 3 layer placed at (10, 20), offered for dragging
  auto *wa = new ZkWA2000::WA(16, 5, 3, nullptr, true);
  auto *layer = new CLayer(wa, POINT{10, 20}, FALSE, nullptr, 0);
  wa->Release();
  layer->SetName("Sky");
  const DWORD token = OfferLayerForDrag(layer);
  ASSERT_NE(token, 0u);
  // entry over the MDI client (nothing else in front): a copy; the feedback 30 x 50 around the pointer
  std::vector<CWnd *> hidden;
  for (CWnd *w : {static_cast<CWnd *>(F()->m_navigator), static_cast<CWnd *>(F()->m_layers),
                  static_cast<CWnd *>(F()->m_paintAttributes), static_cast<CWnd *>(F()->m_script)})
    if (w && w->m_hWnd && w->IsWindowVisible()) w->ShowWindow(SW_HIDE), hidden.push_back(w);
  CRect mdi;
  ::GetWindowRect(F()->m_hWndMDIClient, &mdi);
  F()->ScreenToClient(&mdi);
  LayerDrag drag(Words(0x00C8012C, token));  // 300 x 200 dots per inch
  const CPoint at = mdi.CenterPoint();
  EXPECT_EQ(t->OnDragEnter(F(), &drag.data, 0, at), DROPEFFECT(DROPEFFECT_COPY));
  EXPECT_EQ(t->m_feedback, CRect(at.x - 15, at.y - 25, at.x + 15, at.y + 25));
  // over a bar the drag counts as leaving
  CRect bar;
  F()->m_standardBar->GetWindowRect(&bar);
  F()->ScreenToClient(&bar);
  EXPECT_EQ(t->OnDragOver(F(), &drag.data, 0, bar.CenterPoint()), DROPEFFECT(DROPEFFECT_NONE));
  EXPECT_FALSE(t->m_feedbackDrawn);
  EXPECT_EQ(t->OnDragOver(F(), &drag.data, 0, at), DROPEFFECT(DROPEFFECT_COPY));
  for (CWnd *w : hidden) w->ShowWindow(SW_SHOWNA);
  const int open = A().m_openDocuments, opened = t->m_opened;
  EXPECT_TRUE(t->OnDrop(F(), &drag.data, DROPEFFECT_COPY, at));
  ASSERT_EQ(A().m_openDocuments, open + 1);
  EXPECT_EQ(t->m_opened, opened + 1);
  void *doc = GetDocOfImageWnd(A().m_activeImage);
  ZkWA2000::WA *image = docwin::Image(doc);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetW(), 5);
  EXPECT_EQ(image->GetH(), 3);
  int dx = 0, dy = 0;
  image->GetDPI(&dx, &dy);
  EXPECT_EQ(dx, 300);
  EXPECT_EQ(dy, 200);
  EXPECT_EQ(layer->Rect().left, 10) << "the dragged layer itself stays where it is";
  // a stream without the resolution gives 96 x 96 and no layer; an unknown reference opens nothing
  for (size_t n : {0u, 3u}) {
    std::vector<BYTE> bytes(n, 0x11);
    LayerDrag shortDrag(bytes);
    std::unique_ptr<CFile> f(shortDrag.data.GetFileData(CLIPFORMAT(CLvDropTarget::LayerFormat())));
    DWORD resolution = 0;
    EXPECT_EQ(ReadDroppedLayer(f.get(), &resolution), nullptr) << n;
    EXPECT_EQ(resolution, 0x00600060u) << n;
  }
  LayerDrag unknown(Words(0x00600060, token + 1000));
  EXPECT_TRUE(t->OnDrop(F(), &unknown.data, DROPEFFECT_COPY, at));
  EXPECT_EQ(A().m_openDocuments, open + 1);
  // data without the layer format is refused at entry
  LayerDrag text(Words(1, 2), CF_TEXT);
  EXPECT_EQ(t->OnDragEnter(F(), &text.data, 0, at), DROPEFFECT(DROPEFFECT_NONE));
  WithdrawLayerFromDrag(token);
  layer->Release();
  A().CloseDocument(doc);
  CLvex40DocManager::OpenDocumentFileWithParams("", nullptr);  // the next opening lets its layers go
}

TEST(Commands, EdgeOptionsAndAttributeRequestsReachTheActiveOptionPage) {
  auto *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  void *doc = A().CreateNewImage("requests", 0, wa, 0, 1);
  wa->Release();
  F()->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  F()->SendMessage(WM_COMMAND, 32889, 0);  // the paint brush's page
  CPaintAttributes *w = F()->m_paintAttributes;
  ASSERT_EQ(w->GetActivePage(), &w->m_brushPage);
  // 0x590: the dialog over the sender's record (only read); the page takes OK's values
  BRUSHEDGE sent = w->m_brushPage.m_edge;
  const BRUSHEDGE before = sent;
  sent.pixels[1] = 0x105;  // the dialog takes the low byte
  LvDriverKeyCombo(VK_MENU, 'L');
  LvDriverType("17");
  LvDriverKeyCombo(VK_MENU, 'A');
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(F()->SendMessage(WM_BRUSHEDGEOPTIONS, 0, LPARAM(&sent)), 0);
  EXPECT_EQ(sent.pixels[1], 0x105);
  EXPECT_EQ(w->m_brushPage.m_edge.pixels[1], 17);
  EXPECT_EQ(w->m_brushPage.m_edge.random, 1);
  EXPECT_EQ(w->m_brushPage.m_edge.level, before.level);
  LvDriverKeyPress(VK_ESCAPE);  // Cancel changes nothing
  F()->SendMessage(WM_BRUSHEDGEOPTIONS, 0, LPARAM(&before));
  EXPECT_EQ(w->m_brushPage.m_edge.pixels[1], 17);
  EXPECT_EQ(F()->SendMessage(WM_BRUSHEDGEOPTIONS, 0, 0), 0) << "no record: nothing";
  w->m_brushPage.SetEdgeOptions(&before);
  // the attribute bar's requests: a preset added under the typed name, removed after the question
  const size_t presets = w->m_brushPage.m_presets.size();
  LvDriverType("Frame preset");
  LvDriverKeyPress(VK_RETURN);
  F()->SendMessage(WM_COMMAND, 32909, 0);
  ASSERT_EQ(w->m_brushPage.m_presets.size(), presets + 1);
  EXPECT_EQ(w->m_brushPage.m_presets.back()->name, "Frame preset");
  CString selected;
  ASSERT_TRUE(w->m_brushPage.GetSelectedPresetName(selected));
  EXPECT_EQ(selected, "Frame preset");
  LvClearMessageBoxes();
  LvScriptMessageBoxAnswer(IDCANCEL);
  F()->SendMessage(WM_COMMAND, 32911, 0);
  EXPECT_EQ(w->m_brushPage.m_presets.size(), presets + 1);
  LvScriptMessageBoxAnswer(IDOK);
  F()->SendMessage(WM_COMMAND, 32911, 0);
  EXPECT_EQ(w->m_brushPage.m_presets.size(), presets);
  LVMSGBOXRECORD box;
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_STREQ(box.text, "Are you sure you want to delete 'Frame preset' settings from predefined settings?");
  EXPECT_STREQ(box.caption, A().m_pszAppName);
  EXPECT_EQ(box.type & 0x0F, UINT(MB_OKCANCEL));
  LvClearMessageBoxes();
  F()->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  A().CloseDocument(doc);
}

TEST(Commands, DropperEffectWizardAndTheNavigatorUpdate) {
  // the dropper starts for its command and stops on the second choice; the frame stops it at its end
  F()->SendMessage(WM_COMMAND, ID_DROPPER, 0);
  EXPECT_TRUE(FrameDropper().IsActive());
  EXPECT_EQ(FrameDropper().m_nCommand, UINT(ID_DROPPER));
  EXPECT_EQ(Update(F(), ID_DROPPER).checked, 1);
  F()->SendMessage(WM_COMMAND, ID_DROPPER, 0);
  EXPECT_FALSE(FrameDropper().IsActive());
  EXPECT_EQ(Update(F(), ID_DROPPER).checked, 0);
  // the wizard: enabled only while it is not open
  EXPECT_EQ(Update(F(), ID_EFFECT_WIZARD).enabled, 1);
  F()->SendMessage(WM_COMMAND, ID_EFFECT_WIZARD, 0);
  CWnd *wizard = ::EffectWizard();
  ASSERT_TRUE(wizard && wizard->m_hWnd);
  EXPECT_EQ(Update(F(), ID_EFFECT_WIZARD).enabled, 0);
  wizard->DestroyWindow();
  EXPECT_EQ(Update(F(), ID_EFFECT_WIZARD).enabled, 1);
  // 32935 shows the Navigator's view again (without one: an empty picture)
  F()->m_navigator->SetDocument(nullptr);
  F()->m_navigator->m_image = RECT{1, 1, 5, 5};
  F()->SendMessage(WM_COMMAND, ID_UPDATE_NAVIGATOR, 0);
  EXPECT_TRUE(::IsRectEmpty(&F()->m_navigator->m_image));
}

TEST(MainFrame, PaletteServicesFollowTheActiveImage) {
  auto *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  void *doc = A().CreateNewImage("palettes", 0, wa, 0, 1);
  wa->Release();
  HWND view = docwin::ViewWindow(doc);
  // the new image's document is the palette's at once (its window was active before it was whole)
  EXPECT_EQ(F()->m_layers->m_target, doc);
  if (F()->m_layers->m_hWnd) {
    EXPECT_EQ(F()->m_layers->m_doc, ImageDocument(doc));
  }
  A().m_activeImage = view;
  F()->OnViewActivated(view);
  EXPECT_EQ(F()->m_layers->m_target, doc);
  EXPECT_EQ(F()->m_navigator->m_view, ViewOfWindow(view));
  F()->UpdateLayerPalette();
  EXPECT_EQ(F()->m_layers->m_target, doc);
  int row = 0;
  F()->RefreshLayerInPalette(&row);
  F()->SendMessage(RegisterWindowMessageA("WM_YPDATELAYERINPALETTE"), 0, LPARAM(&row));
  EXPECT_EQ(F()->m_layers->m_refreshed.back(), &row);
  // a finished composition's message refreshes the row of the layer it names
  int composed = 0;
  F()->SendMessage(RegisterWindowMessageA("WM_YPDATELAYERINPALETTE"), 0, LPARAM(&composed));
  EXPECT_EQ(F()->m_layers->m_refreshed.back(), &composed);
  EXPECT_TRUE(F()->IsPaintAttributesOpen());
  // a painting tool is told the active view: a hidden layer locks it
  F()->SendMessage(WM_COMMAND, 32889, 0);
  ASSERT_TRUE(F()->m_brush);
  CLvex40Doc *idoc = ImageDocument(doc);
  ASSERT_TRUE(idoc && idoc->GetActiveLayer());
  LAYEROPTIONS locked = idoc->GetActiveLayer()->GetOptions();
  const LAYEROPTIONS kept = locked;
  locked.visible = FALSE;
  idoc->GetActiveLayer()->SetOptions(&locked);
  F()->NotifyBrushOfActiveView();
  EXPECT_EQ(F()->m_brush->m_bLocked, 1);
  A().m_activeImage = nullptr;
  F()->NotifyBrushOfActiveView();
  EXPECT_EQ(F()->m_brush->m_bLocked, 0);
  idoc->GetActiveLayer()->SetOptions(&kept);
  A().m_activeImage = view;  // chosen again (enabled with an image): the move tool, no painting tool
  F()->SendMessage(WM_COMMAND, 32889, 0);
  EXPECT_FALSE(F()->m_brush);
  // no document or no active window: no new window
  EXPECT_EQ(F()->NewWindowForDocument(nullptr), nullptr);
  A().CloseDocument(doc);
}

TEST(MainFrame, TheScannerSourceManagerOpensWithTheProgramsIdentity) {
  // what the source manager module was opened with (its test export)
  HMODULE m = LoadLibraryA("TWAIN_32.DLL");
  ASSERT_TRUE(m);
  auto given = LvProc<BOOL (*)(TW_IDENTITY *)>(GetProcAddress(m, "LvTwainTestAppIdentity"));
  TW_IDENTITY id{};
  ASSERT_TRUE(given && given(&id));
  FreeLibrary(m);
  EXPECT_EQ(id.Id, 0u);
  EXPECT_EQ(id.Version.MajorNum, 1);
  EXPECT_EQ(id.Version.MinorNum, 0);
  EXPECT_EQ(id.Version.Language, 13);
  EXPECT_EQ(id.Version.Country, 1);
  EXPECT_STREQ(id.Version.Info, "Lumivex 5.0");
  EXPECT_EQ(id.ProtocolMajor, 1);
  EXPECT_EQ(id.ProtocolMinor, 5);
  EXPECT_EQ(TW_UINT32(id.SupportedGroups), 3u);  // a packed field: read as a value
  EXPECT_STREQ(id.Manufacturer, "Zelko Imaging");
  EXPECT_STREQ(id.ProductFamily, "Lumivex");
  EXPECT_STREQ(id.ProductName, "Lumivex 5.0");
}

TEST(MainFrame, IdleTutorialStepsTheLayerMenuAndHelpModeMenus) {
  // a command during a tutorial runs with the previews off and gives them back (the idle
  // steps themselves are the tutorial window's tests)
  A().m_tutorialRunning = 1;
  A().WriteProfileInt("PreviewState", "show", 1);
  F()->SendMessage(WM_COMMAND, ID_UPDATE_NAVIGATOR, 0);
  EXPECT_EQ(A().GetProfileInt("PreviewState", "show", 0), 1u);
  A().m_tutorialRunning = 0;
  // the Layer menu (the fifth popup) is enabled by the active image's document
  HMENU main = ::GetMenu(F()->m_hWnd);
  ASSERT_TRUE(main && ::GetSubMenu(main, 4));
  A().m_activeImage = nullptr;
  F()->SendMessage(WM_INITMENUPOPUP, WPARAM(::GetSubMenu(main, 4)), 4);
  auto *wa = new ZkWA2000::WA(16, 4, 4, nullptr, true);
  void *doc = A().CreateNewImage("layers", 0, wa, 0, 1);
  wa->Release();
  main = ::GetMenu(F()->m_hWnd);
  HMENU layer = ::GetSubMenu(main, 4);
  ::EnableMenuItem(layer, 0, MF_BYPOSITION | MF_GRAYED);
  F()->SendMessage(WM_INITMENUPOPUP, WPARAM(layer), 4);
  EXPECT_FALSE(::GetMenuState(layer, 0, MF_BYPOSITION) & MF_GRAYED);
  // a maximised image window puts its system menu first in the bar: the Layer menu is still the
  // one set, and the Image menu before it is left alone
  A().m_activeImage = docwin::ViewWindow(doc);
  CWnd *child = CWnd::FromHandle(::GetParent(A().m_activeImage));
  ASSERT_TRUE(child && child->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)));
  F()->MDIMaximize(child);
  main = ::GetMenu(F()->m_hWnd);
  ASSERT_EQ(::GetSubMenu(main, 0), ::GetSystemMenu(child->m_hWnd, FALSE));
  EXPECT_EQ(F()->MenuBarPosition(4), 5);
  HMENU image = ::GetSubMenu(main, 4);
  ASSERT_EQ(::GetSubMenu(main, 5), layer);
  ::EnableMenuItem(image, 0, MF_BYPOSITION | MF_GRAYED);
  ::EnableMenuItem(layer, 0, MF_BYPOSITION | MF_GRAYED);
  F()->SendMessage(WM_INITMENUPOPUP, WPARAM(image), 4);
  F()->SendMessage(WM_INITMENUPOPUP, WPARAM(layer), 5);
  EXPECT_TRUE(::GetMenuState(image, 0, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(::GetMenuState(layer, 0, MF_BYPOSITION) & MF_GRAYED);
  ::EnableMenuItem(image, 0, MF_BYPOSITION | MF_ENABLED);
  F()->MDIRestore(child);
  EXPECT_EQ(F()->MenuBarPosition(4), 4);
  A().m_activeImage = nullptr;
  A().CloseDocument(doc);
  // a menu closing in context-help mode shows the idle prompt
  F()->m_bHelpMode = TRUE;
  F()->m_nIDTracking = 57600;
  F()->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(F()->m_nIDTracking, UINT(AFX_IDS_IDLEMESSAGE));
  EXPECT_EQ(F()->m_nFlags & CWnd::WF_NOPOPMSG, 0u);
  F()->m_bHelpMode = FALSE;
}

TEST(PropertyFrame, TheBrushSheetInsideTheFrame) {
  ButtonOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  auto *frame = new CPropertyFrame;
  ASSERT_TRUE(frame->Make(&owner, new CPaintBrush, TRUE));
  CPBrushPropertySheet *sheet = frame->m_sheet;
  ASSERT_TRUE(sheet && sheet->m_hWnd);
  // the frame's client area is the sheet, at 0, 0
  CRect client, placed;
  frame->GetClientRect(&client);
  sheet->GetWindowRect(&placed);
  frame->ScreenToClient(&placed);
  EXPECT_EQ(placed.TopLeft(), CPoint(0, 0));
  EXPECT_EQ(client.Size(), placed.Size());
  EXPECT_EQ(static_cast<brush *>(sheet->m_pBrush), frame->m_brush);
  // a new brush and its option page reach the sheet and its three pages
  CLine kept;
  CPBrushPage page;
  frame->SetBrush(&kept, FALSE, &page);
  EXPECT_EQ(sheet->m_pBrush, &kept);
  EXPECT_EQ(sheet->m_pOptionPage, &page);
  for (CPBrushSheetPage *p : {static_cast<CPBrushSheetPage *>(&sheet->m_colors), static_cast<CPBrushSheetPage *>(&sheet->m_angles),
                              static_cast<CPBrushSheetPage *>(&sheet->m_logic)})
    EXPECT_EQ(p->m_pBrush, &kept);
  // a tool that is no paint brush leaves the pages without one
  CWaterBrush water;
  frame->SetBrush(&water, FALSE, nullptr);
  EXPECT_EQ(sheet->m_pBrush, nullptr);
  EXPECT_EQ(sheet->m_colors.m_pBrush, nullptr);
  frame->SetBrush(nullptr, FALSE, nullptr);
  frame->DestroyWindow();
  owner.DestroyWindow();
}
