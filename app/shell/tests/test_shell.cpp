// Start-up and shut-down in process, the host site and its interfaces, options (checked with
// crudini), tool menus, the status-bar buffer, progress, colours and window lists.
#include <win/commctrl.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include <dlgscript.h>
#include <docopen.h>
#include <effectwizard.h>
#include <langwnd.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include <array>

#include "filetypes.h"
#include "shelltest.h"
#include <dialogscript.h>

static CLvex40App theApp;

namespace {

std::vector<int> g_startToolsBar;  // the main frame's tools bar when start-up ended (0: separator)

class ShellEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    ShellTest::dir = std::filesystem::temp_directory_path().string() + "/lvshell_" + std::to_string(getpid());
    std::filesystem::remove_all(ShellTest::dir);
    std::filesystem::create_directories(ShellTest::dir + "/run");
    std::filesystem::permissions(ShellTest::dir + "/run", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (ShellTest::dir + "/run").c_str(), 1);
    // the scanner sources: SANE's test backend alone (its options are the tests', test_twain.cpp)
    std::filesystem::create_directories(ShellTest::dir + "/sane");
    std::ofstream(ShellTest::dir + "/sane/dll.conf") << "test\n";
    std::ofstream(ShellTest::dir + "/sane/test.conf") << "number_of_devices 2\n";
    setenv("SANE_CONFIG_DIR", (ShellTest::dir + "/sane").c_str(), 1);
    // the tools bar lists two of the test tools (one of them named twice), a separator and a
    // name no module registers
    std::ofstream(ShellTest::dir + "/lvex50.INI") << "[TOOLS]\nTOOLNUMBER=3\nTOOL0=testmodules/lvtm_menus.so\n"
                                                 "TOOL1=testmodules/lvtm_effects.so\nTOOL2=testmodules/lvtm_area.so\n"
                                                 "[DefTools]\ncount=5\ntool0=Menu_Blur\ntool1=sep\ntool2=No_Such_Tool\n"
                                                 "tool3=Menu_Zeta\ntool4=Menu_Blur\n";
    theApp.m_programPath = ShellTest::dir + "/lvex50";
    theApp.SetCommandLine("");
    ASSERT_TRUE(theApp.InitInstance());
    // the tools bar's commands as start-up left them (later tests rebuild the bars)
    HWND tools = theApp.m_mainFrame->m_toolsBar->m_hWnd;
    for (int k = 0, n = int(::SendMessageA(tools, TB_BUTTONCOUNT, 0, 0)); k < n; ++k) {
      TBBUTTON b{};
      ::SendMessageA(tools, TB_GETBUTTON, WPARAM(k), LPARAM(&b));
      g_startToolsBar.push_back(b.fsStyle & TBSTYLE_SEP ? 0 : b.idCommand);
    }
  }
  void TearDown() override {
    // what the tests recorded in the script window goes without the save question
    CMainFrame *f = theApp.m_mainFrame;
    if (f && f->m_scriptExists && f->m_script) ::SendMessageA(f->m_script->Edit(), EM_SETMODIFY, FALSE, 0);
    // images the tests left modified are not asked about: the test program ends as on the
    // system's request
    theApp.m_endingUnasked = TRUE;
    if (theApp.m_mainFrame) theApp.m_mainFrame->SendMessage(WM_CLOSE);
    ShellTest::Pump();
    theApp.ExitInstance();
    std::filesystem::remove_all(ShellTest::dir);
  }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ShellEnv);

std::string MenuText(HMENU m, int pos) {
  char b[260] = "";
  GetMenuStringA(m, UINT(pos), b, sizeof b, MF_BYPOSITION);
  return b;
}
std::vector<std::string> Texts(HMENU m) {
  std::vector<std::string> out;
  for (int k = 0; k < GetMenuItemCount(m); ++k) out.push_back(MenuText(m, k));
  return out;
}
HMENU Popup(HMENU m, const char *name) {
  for (int k = 0; k < GetMenuItemCount(m); ++k)
    if (MenuText(m, k) == name) return GetSubMenu(m, k);
  return nullptr;
}

}  // namespace

TEST(Startup, StepsInOrderAndTheSiteIsBuilt) {
  const std::vector<std::string> &t = theApp.m_trace;
  const char *const order[] = {"1 paths", "2 toolbar state names", "3 host site", "4 command line", "6 splash",
                               "7 embedding", "8 window classes", "9 point font", "10 OLE", "11 recent files",
                               "12 document template", "13 shell", "14 OLE server", "15 dialog library",
                               "16 wait class", "17 mouse", "18 error box class", "19 options", "20 show command",
                               "21 memory limit", "22 product table", "23 colours", "24 toolbar factory",
                               "25 main frame", "26.1 cursors", "26.2 window menu sections", "26.3 hooks",
                               "26.4 crop and invert tools", "26.5 menu help hook", "26.6 animation timer",
                               "27 selection and preview", "28 selection logic", "29 menus", "30 clipboard",
                               "31 area tools", "32 bars", "33 tablet", "34 extra cursors", "35 move tool",
                               "36 colour management", "37 shown", "38 ready"};
  // what start-up recorded (paths handed over later add to the record)
  std::vector<std::string> startup(t.begin(), std::find(t.begin(), t.end(), "38 ready"));
  if (startup.size() < t.size()) startup.push_back("38 ready");
  EXPECT_EQ(startup, std::vector<std::string>(std::begin(order), std::end(order)));
  EXPECT_EQ(theApp.m_site.version, 1);
  EXPECT_EQ(std::string(theApp.m_site.dbPath), ShellTest::dir + "/LVEXDB.DAT");
  EXPECT_EQ(theApp.m_iniPath, ShellTest::dir + "/lvex50.INI");
  EXPECT_EQ(theApp.m_toolbarStates[7], ShellTest::dir + "/lvex508.tbs");
  for (int k = 0; k < LVIF_COUNT; ++k) EXPECT_EQ(theApp.m_site.iface[k]->slotCount, kShellSlots[k]);
  // the frame of the program's class, with the product name, current tool Move
  char cls[64] = "", title[128] = "";
  GetClassNameA(theApp.m_mainFrame->m_hWnd, cls, sizeof cls);
  GetWindowTextA(theApp.m_mainFrame->m_hWnd, title, sizeof title);
  EXPECT_STREQ(cls, "ZK_LVMAINFRAME40");
  EXPECT_EQ(std::string(title).rfind("Lumivex 5.0 PRO", 0), 0u);
  EXPECT_EQ(theApp.m_mainFrame->m_currentTool, UINT(ID_LAYER_MOVE));
  EXPECT_TRUE(theApp.m_hooksInstalled);
  // the printing library is set up by the first idle pass (after what start-up showed painted)
  theApp.OnIdle(0);
  EXPECT_TRUE(theApp.m_printingStarted);
  // a second main frame is refused
  auto *second = new CMainFrame;  // a refused frame deletes itself
  EXPECT_FALSE(second->LoadFrame(IDR_MAINFRAME));
  EXPECT_EQ(CMainFrame::s_frames, 1);
  // the rendezvous of the frame's class exists
  char sock[256];
  ASSERT_GT(LvRendezvousPath("ZK_LVMAINFRAME40", sock, sizeof sock), 0);
  EXPECT_TRUE(std::filesystem::is_socket(sock));
}

// The registered tools of [DefTools] are on the tools bar from the start, each with the command
// its tool menu entry has (the menus are built after the frame and its bars).
TEST(Startup, ToolsBarHoldsTheListedToolsWithTheirMenuCommands) {
  ASSERT_NE(theApp.m_toolMenus, nullptr);
  auto command = [](const char *name) {
    const WORD tool = LVGetRegToolIDNumber(&theApp.m_site, name);
    return tool ? int(theApp.m_toolMenus->CommandFromToolId(tool)) : 0;
  };
  const int blur = command("Menu_Blur"), zeta = command("Menu_Zeta");
  ASSERT_GE(blur, 500);
  ASSERT_GE(zeta, 500);
  ASSERT_NE(blur, zeta);
  // the bar's own four buttons, then the list with the unregistered name left out
  EXPECT_EQ(g_startToolsBar, (std::vector<int>{33108, 33109, 32954, 33078, blur, 0, zeta, blur}));
}

TEST(Site, InterfaceASlots) {
  LVSITE *s = GlobalSite();
  char b[8] = "xxxxxxx";
  EXPECT_EQ(LVGetHostName(s, b, 5), 5);
  EXPECT_STREQ(b, "Lumi");
  EXPECT_EQ(LVGetHostName(s, b, 1), 1);
  EXPECT_STREQ(b, "");
  char big[300];
  EXPECT_EQ(LVGetHostName(s, big, sizeof big), 16);
  EXPECT_STREQ(big, "Lumivex 5.0 PRO");
  strcpy(b, "keep");
  EXPECT_EQ(LVGetHelpPath(s, b, 0), 0);
  EXPECT_STREQ(b, "keep");
  char help[512];
  EXPECT_EQ(LVGetHelpPath(s, help, sizeof help), 1);
  EXPECT_EQ(std::string(help), ShellTest::dir + "/LVEX.HLP");
  EXPECT_EQ(LVGetMainWnd(s), theApp.m_mainFrame->m_hWnd);
  EXPECT_EQ(LVGetActiveOLEFrameWnd(s), theApp.m_mainFrame->m_hWnd);
  EXPECT_FALSE(LVIsImageWnd(s, theApp.m_mainFrame->m_hWnd));
}

TEST(Site, NestedProgressOpensOneWindowAndOnlyTheOwnerClosesIt) {
  LVSITE *s = GlobalSite();
  INT_PTR first = LVOpenProgressIndicator1(s, "Working");
  INT_PTR second = LVOpenProgressIndicator1(s, "Nested");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  HWND dlg = CurrentProgressDialog();
  ASSERT_TRUE(dlg);
  char text[64] = "";
  GetDlgItemTextA(dlg, IDC_PROGRESS_TEXT, text, sizeof text);
  EXPECT_STREQ(text, "Working");
  EXPECT_EQ(LVProcessAbortProc(s, second, 50, 100), 0);
  EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0), 0);
  // a total above 0xFFFF is shifted down by 16 bits
  EXPECT_EQ(LVProcessAbortProc(s, first, 0x300000, 0x400000), 0);
  EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0), 75);
  LVCloseProgressIndicator(s, second);
  EXPECT_EQ(CurrentProgressDialog(), dlg);
  LVCloseProgressIndicator(s, first);
  EXPECT_EQ(CurrentProgressDialog(), nullptr);
  EXPECT_FALSE(IsWindow(dlg));
}

TEST(Progress, StepsShowTheirPercentageAndATotalOfZeroShowsNothing) {
  HWND dlg = OpenProgressIndicatorText("Saving");
  ASSERT_TRUE(dlg);
  // the main windows are disabled while it is open
  EXPECT_FALSE(IsWindowEnabled(theApp.m_mainFrame->m_hWnd));
  const struct {
    int position, total, percent;
  } steps[] = {{0, 100, 0}, {50, 100, 50}, {100, 100, 100}, {7, 0, 0}, {5, -3, 0}};
  for (auto &c : steps) {
    EXPECT_EQ(ProgressIndicatorCallback(c.position, c.total), 1);
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_PROGRESS_BAR, PBM_GETPOS, 0, 0), c.percent) << c.position << "/" << c.total;
  }
  EXPECT_EQ(ProgressCursorIndex(0, 0), 0);
  EXPECT_EQ(ProgressCursorIndex(100, 100), 12);
  EXPECT_EQ(ProgressCursorIndex(50, 100), 6);
  // Esc's key-up ends the step with cancel
  LvDriverKey(VK_ESCAPE, TRUE);
  LvDriverKey(VK_ESCAPE, FALSE);
  EXPECT_EQ(ProgressIndicatorCallback(60, 100), 0);
  // opening another closes the first
  HWND next = OpenProgressIndicatorText("Again");
  EXPECT_FALSE(IsWindow(dlg));
  EXPECT_TRUE(IsWindow(next));
  EXPECT_EQ(ProgressIndicatorCallback(-2, 0), 1);
  EXPECT_FALSE(IsWindow(next));
  EXPECT_TRUE(IsWindowEnabled(theApp.m_mainFrame->m_hWnd));
  EXPECT_EQ(ProgressIndicatorCallback(10, 100), 1);  // nothing open: go on
}

// Messages another thread posts steadily while the work runs (the document's composer posts
// one a cell) come before input and painting: with more of them waiting than a step takes, a
// step still paints the windows and hears Esc, in the window and on the status line alike.
namespace {
int g_flPosts = 0, g_flPaints = 0;
LRESULT CALLBACK FloodWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_APP + 7) ++g_flPosts;
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    ++g_flPaints;
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}
}  // namespace

TEST(Progress, PostsWaitingBeforeThePaintingAndEscLeaveNeitherBehind) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = FloodWndProc;
  wc.lpszClassName = "LvProgressFlood";
  RegisterClassA(&wc);
  for (int shown : {1, 0}) {
    SCOPED_TRACE(shown ? "progress window" : "status line");
    theApp.m_showProgress = shown;
    ASSERT_TRUE(OpenProgressIndicatorText("Processing..."));
    HWND w = CreateWindowExA(0, "LvProgressFlood", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_TRUE(w);
    UpdateWindow(w);
    g_flPosts = g_flPaints = 0;
    for (int i = 0; i < 200; ++i) PostMessageA(w, WM_APP + 7, 0, 0);
    InvalidateRect(w, nullptr, FALSE);
    EXPECT_EQ(ProgressIndicatorCallback(10, 100), 1);
    EXPECT_EQ(g_flPaints, 1) << "the window waited to be painted behind the posts";
    EXPECT_LT(g_flPosts, 200);
    LvDriverKey(VK_ESCAPE, TRUE);
    LvDriverKey(VK_ESCAPE, FALSE);
    EXPECT_EQ(ProgressIndicatorCallback(20, 100), 0) << "Esc went unheard behind the posts";
    CloseProgressIndicator();
    DestroyWindow(w);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  theApp.m_showProgress = 1;
  UnregisterClassA("LvProgressFlood", nullptr);
}

// A window disabled before the progress came (the main frame under a modal dialog, while a
// file handed over by a second start is read) stays disabled when it ends; the windows the
// progress disabled are enabled again.
TEST(Progress, AWindowDisabledBeforeItStaysDisabled) {
  HWND main = theApp.m_mainFrame->m_hWnd;
  HWND palette = CreateWindowExA(0, "STATIC", "palette", WS_POPUP, 0, 0, 20, 20, main, nullptr, nullptr, nullptr);
  ASSERT_TRUE(palette);
  EnableWindow(main, FALSE);
  ASSERT_TRUE(OpenProgressIndicatorText("Reading file"));
  EXPECT_FALSE(IsWindowEnabled(palette));
  CloseProgressIndicator();
  EXPECT_FALSE(IsWindowEnabled(main));
  EXPECT_TRUE(IsWindowEnabled(palette));
  EnableWindow(main, TRUE);
  DestroyWindow(palette);
}

TEST(Progress, WithoutTheWindowTheStatusLineShowsTheText) {
  theApp.m_showProgress = 0;
  OpenProgressIndicatorText("Reading file");
  EXPECT_EQ(theApp.m_statusSources.PaneText(0), "Reading file");
  EXPECT_EQ(ProgressIndicatorCallback(30, 100), 1);
  CloseProgressIndicator();
  EXPECT_EQ(theApp.m_statusSources.PaneText(0), "");
  theApp.m_showProgress = 1;
}

// The window that had the keyboard focus is disabled with the main windows; without the shown
// indicator to take the focus no window has it, and keys come to the active window as system
// keys. Esc let go there still cancels the step; let go with Alt held it does not.
TEST(Progress, EscCancelsWhileNoWindowHasTheFocus) {
  HWND main = theApp.m_mainFrame->m_hWnd;
  const struct {
    int shown;
    bool alt;
    int answer;
  } cases[] = {{0, false, 0}, {0, true, 1}, {1, false, 0}};
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.shown ? "progress window" : "status line") + (c.alt ? ", Alt held" : ""));
    theApp.m_showProgress = c.shown;
    SetActiveWindow(main);
    SetFocus(main);  // the frame hands it on to its view
    ASSERT_TRUE(GetFocus() == main || IsChild(main, GetFocus()));
    ASSERT_TRUE(OpenProgressIndicatorText("Painting..."));
    if (!c.shown) {
      EXPECT_EQ(GetFocus(), nullptr);
    }
    if (c.alt) LvDriverKey(VK_MENU, TRUE);
    LvDriverKey(VK_ESCAPE, TRUE);
    LvDriverKey(VK_ESCAPE, FALSE);
    if (c.alt) LvDriverKey(VK_MENU, FALSE);
    EXPECT_EQ(ProgressIndicatorCallback(50, 100), c.answer);
    CloseProgressIndicator();
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  theApp.m_showProgress = 1;
}

TEST(StatusBuffer, HandlesPrioritiesBufferingAndKeep) {
  CStatusBarSources sb;
  EXPECT_EQ(sb.RegisterSource(3, 0, 0), 0);
  EXPECT_EQ(sb.RegisterSource(-1, 0, 0), 0);
  std::vector<int> handles;
  for (int k = 0; k < 18; ++k) handles.push_back(sb.RegisterSource(1, 0, 0));
  EXPECT_EQ(handles[0], 16);
  EXPECT_EQ(handles[15], 1);
  EXPECT_EQ(handles[16], 17);
  EXPECT_EQ(handles[17], 32);

  CStatusBarSources p;
  int low = p.RegisterSource(0, 100, 0), high = p.RegisterSource(0, 101, 0), buffered = p.RegisterSource(2, 0, 1);
  p.SetMessage(low, "low");
  EXPECT_EQ(p.PaneText(0), "low");
  p.SetMessage(high, "high");
  EXPECT_EQ(p.PaneText(0), "high");
  p.SetMessage(low, "low again");  // a higher source's message stays visible
  EXPECT_EQ(p.PaneText(0), "high");
  p.DeleteMessage(low, 0);
  EXPECT_EQ(p.PaneText(0), "high");
  p.SetMessage(low, "low");
  p.DeleteMessage(high, 0);
  EXPECT_EQ(p.PaneText(0), "low");
  p.DeleteMessage(low, 1);  // keep: the text stays until something replaces it
  EXPECT_EQ(p.PaneText(0), "low");
  p.SetMessage(buffered, "64-bit");
  EXPECT_EQ(p.PaneText(2), "");
  p.Flush();
  EXPECT_EQ(p.PaneText(2), "64-bit");
  p.SetMessage(buffered, nullptr);  // frees the message, the pane keeps its text
  EXPECT_EQ(p.PaneText(2), "64-bit");
  EXPECT_EQ(p.UnregisterSource(buffered), 1);
  EXPECT_EQ(p.UnregisterSource(buffered), 0);
  p.SetMessage(999, "nothing");
  p.DeleteMessage(0, 0);
}

TEST(ToolMenus, GroupsPrefixesHiddenAndSharedPopups) {
  HMENU doc = theApp.GetDocumentMenu();
  ASSERT_TRUE(doc);
  HMENU tools = Popup(doc, "&Tools");
  ASSERT_TRUE(tools);
  // "&Effects" and "Effects" share one popup; popups sorted; the placeholder is gone
  EXPECT_EQ(Texts(tools), (std::vector<std::string>{"&Effects", "&Processings"}));
  EXPECT_EQ(Texts(Popup(tools, "&Effects")), (std::vector<std::string>{"Blend...", "Emboss..."}));
  // the effects test module's tools join the popup, sorted without their "&"
  EXPECT_EQ(Texts(Popup(tools, "&Processings")),
            (std::vector<std::string>{"Aardvark...", "Blur...", "Grey &Only...", "&Invert colours...", "Paned..."}));
  HMENU image = Popup(doc, "&Image");
  // ":3" appended in registration order, unsorted; ":4" to "&Adjust"
  EXPECT_EQ(Texts(GetSubMenu(image, 0)), (std::vector<std::string>{"Zeta...", "Alpha..."}));
  EXPECT_EQ(Texts(GetSubMenu(image, 2)), (std::vector<std::string>{"Levels..."}));
  // area types: listed only with their flags, without "..."
  HMENU areas = GetSubMenu(Popup(doc, "&Options"), 1);
  EXPECT_EQ(Texts(areas), (std::vector<std::string>{"Areas"}));
  EXPECT_EQ(Texts(GetSubMenu(areas, 0)), (std::vector<std::string>{"Marquee"}));
  // hidden groups give no entry
  ToolMenuMap &map = *theApp.m_toolMenus;
  LVSITE *s = GlobalSite();
  EXPECT_EQ(map.CommandFromToolId(LVGetRegToolIDNumber(s, "Menu_Hidden")), 0u);
  EXPECT_EQ(map.CommandFromToolId(LVGetRegToolIDNumber(s, "Menu_Hidden2")), 0u);
  // commands and tools both ways; 899 and 999 are no tool commands
  WORD blur = LVGetRegToolIDNumber(s, "Menu_Blur");
  UINT command = map.CommandFromToolId(blur);
  EXPECT_GE(command, 560u);
  EXPECT_EQ(map.ToolIdFromCommand(command, 0), blur);
  EXPECT_EQ(map.CommandFromToolId(LVGetRegToolIDNumber(s, "Menu_Zeta")), 500u);
  EXPECT_EQ(map.CommandFromToolId(LVGetRegToolIDNumber(s, "Menu_Levels")), 511u);
  EXPECT_EQ(map.CommandFromToolId(LVGetRegToolIDNumber(s, "Menu_Marquee")), 0u);  // group 3 not searched
  EXPECT_EQ(map.ToolIdFromCommand(900, 0), LVGetRegToolIDNumber(s, "Menu_Marquee"));
  EXPECT_EQ(map.ToolIdFromCommand(900, 1), 0);
  EXPECT_EQ(map.ToolIdFromCommand(899, 0), 0);
  EXPECT_EQ(map.ToolIdFromCommand(999, 0), 0);
  int notATool = 0;
  map.ShowToolHelp(899, &notATool);
  EXPECT_EQ(notATool, 1);
  // the enumeration: group 1, 2, then 0
  map.ResetEnum();
  UINT c = 0;
  std::vector<UINT> order;
  while (map.NextEntry(&c)) order.push_back(c);
  ASSERT_EQ(order.size(), 10u);
  EXPECT_EQ(order[0], 500u);
  EXPECT_EQ(order[2], 511u);
  // the frame menu's "&Options" is a copy of the document menu's
  EXPECT_EQ(Texts(GetSubMenu(theApp.m_framePopups[3], 1)), (std::vector<std::string>{"Areas"}));
  // an area-type command writes the default area type
  EXPECT_EQ(map.ExecuteCommand(900), 1);
  char def[32] = "";
  LVGetProfileString(s, "DefAreaManager", "FrgManager", "", def, sizeof def);
  EXPECT_STREQ(def, "Menu_Marquee");
}

TEST(ToolMenus, AGroupPastItsRangeGivesNoEntry) {
  ToolMenuMap &map = *theApp.m_toolMenus;
  ToolMenuMap::Group &g = map.GroupAt(1);
  HMENU convert = GetSubMenu(Popup(theApp.GetDocumentMenu(), "&Image"), 0);
  int items = GetMenuItemCount(convert);
  size_t commands = g.commands.size();
  UINT next = g.next;
  g.next = g.last + 1;  // the range is used up: the next ":3" tool gets no entry
  EXPECT_EQ(map.AddTool(LVGetRegToolIDNumber(GlobalSite(), "Menu_Alpha")), 1);
  EXPECT_EQ(GetMenuItemCount(convert), items);
  EXPECT_EQ(g.commands.size(), commands);
  EXPECT_EQ(map.ToolIdFromCommand(511, 0), LVGetRegToolIDNumber(GlobalSite(), "Menu_Levels"));
  g.next = next;
}

TEST(Options, ReadClampedAndWrittenBack) {
  const std::string ini = theApp.m_iniPath;
  auto set = [&](const char *sec, const char *key, const char *v) {
    ShellTest::Run("crudini --set '" + ini + "' '" + sec + "' '" + key + "' '" + v + "'");
  };
  auto get = [&](const char *sec, const char *key) {
    return ShellTest::Run("crudini --get '" + ini + "' '" + sec + "' '" + key + "' 2>/dev/null");
  };
  set("LoadOptions", "AnimationSpeed", "7");
  set("LoadOptions", "GammaG", "0");
  set("LoadOptions", "GammaB", "5000");
  set("LoadOptions", "FrameX", "-40");
  set("LoadOptions", "FrameW", "30000");
  set("Rulers", "units", "Inches");
  set("Grid", "unit", "inches");
  ShellTest::Run("crudini --del '" + ini + "' Grid step");
  set("Memory", "Percent", "150");
  set("ColorManagement", "enable", "0");
  set("ColorManagement", "render_intent", "3");
  theApp.LoadOptions();
  EXPECT_EQ(theApp.m_animationSpeed, 3);
  EXPECT_EQ(theApp.m_gammaG, 1);
  EXPECT_EQ(theApp.m_gammaB, 1000);
  EXPECT_EQ(theApp.m_frameRect.left, 0);
  EXPECT_EQ(theApp.m_frameRect.right - theApp.m_frameRect.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(theApp.m_rulersUnits, 2);
  EXPECT_EQ(theApp.m_gridUnit, 1);
  EXPECT_DOUBLE_EQ(theApp.m_gridStep, 50.0);
  EXPECT_EQ(theApp.m_memoryPercent, 150);
  EXPECT_EQ(theApp.m_cms.renderIntent, 4);
  set("LoadOptions", "AnimationSpeed", "-2");
  theApp.LoadOptions();
  EXPECT_EQ(theApp.m_animationSpeed, 0);
  theApp.SaveOptions();
  EXPECT_EQ(get("LoadOptions", "AnimationSpeed"), "0");
  EXPECT_EQ(get("LoadOptions", "GammaG"), "1");
  EXPECT_EQ(get("Rulers", "units"), "pixels");
  EXPECT_EQ(get("Grid", "unit"), "inches");
  EXPECT_EQ(get("Grid", "step"), "5000000");
  EXPECT_EQ(get("LoadOptions", "FrameX"), "0");
  // without colour management the off switch is saved on
  if (!cms::IsICMAvailable()) {
    EXPECT_EQ(get("ColorManagement", "enable"), "1");
  }
  set("LoadOptions", "AnimationSpeed", "3");
  theApp.LoadOptions();
}

TEST(Options, AFrameSavedOnALargerScreenComesWholeOntoThisOne) {
  const std::string ini = theApp.m_iniPath;
  auto set = [&](const char *key, int v) {
    ShellTest::Run("crudini --set '" + ini + "' LoadOptions '" + key + "' '" + std::to_string(v) + "'");
  };
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  const RECT kept = theApp.m_frameRect;
  struct Case {
    int x, y, w, h;   // saved
    RECT want;        // loaded
  } cases[] = {
      {24, 24, W + 500, H + 400, {0, 0, W, H}},                              // larger: the whole screen
      {W - 100, H - 100, 400, 300, {W - 400, H - 300, W, H}},                // moved left and up
      {-40, H - 200, 300, 400, {0, H - 400, 300, H}},                        // moved right and up
      {10, 20, W - 50, H - 60, {10, 20, W - 40, H - 40}},                    // fits: as saved
  };
  for (const Case &c : cases) {
    set("FrameX", c.x);
    set("FrameY", c.y);
    set("FrameW", c.w);
    set("FrameH", c.h);
    theApp.LoadOptions();
    const RECT &r = theApp.m_frameRect;
    EXPECT_EQ(r.left, c.want.left) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(r.top, c.want.top) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(r.right, c.want.right) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom, c.want.bottom) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  set("FrameX", kept.left);
  set("FrameY", kept.top);
  set("FrameW", kept.right - kept.left);
  set("FrameH", kept.bottom - kept.top);
  theApp.LoadOptions();
}

TEST(Options, TheControlLibraryRecordKeepsItsLayout) {
  EXPECT_EQ(offsetof(CtlColorManagement, monitor), 12u);
  EXPECT_EQ(offsetof(CtlColorManagement, target), 272u);
  EXPECT_EQ(offsetof(CtlColorManagement, renderIntent), 532u);
}

TEST(Colours, GreyAverageNearestEntryAndNotification) {
  using ZkWA2000::WA;
  WA *grey = new WA(8, 100, 50, nullptr, true);
  void *doc = theApp.CreateNewImage("grey.png", 0, grey, 0, 1);
  ASSERT_TRUE(doc);
  EXPECT_EQ(theApp.m_pixelType, 8);
  theApp.m_mainFrame->m_colorRedraws = 0;
  theApp.SetForegroundColor(RGB(255, 0, 0), FALSE);
  COLORREF c = 0;
  theApp.GetForegroundColor(&c);
  EXPECT_EQ(c, RGB(85, 85, 85));
  EXPECT_EQ(theApp.m_fore, RGB(255, 0, 0));
  ShellTest::Pump();
  EXPECT_EQ(theApp.m_mainFrame->m_colorRedraws, 0);  // 33131 only with notify
  theApp.SetForegroundColor(RGB(255, 0, 0), TRUE);
  ShellTest::Pump();
  EXPECT_EQ(theApp.m_mainFrame->m_colorRedraws, 1);
  // an indexed image: the effective colours are entries of its palette
  PALETTEENTRY pal[4] = {{0, 0, 0, 0}, {200, 10, 10, 0}, {0, 0, 255, 0}, {255, 255, 255, 0}};
  WA *indexed = new WA(4, 10, 10, nullptr, true);
  PALETTEENTRY full[256] = {};
  memcpy(full, pal, sizeof pal);
  indexed->SetPaletteEntries(0, 256, full);
  void *doc2 = theApp.CreateNewImage("indexed.bmp", 0, indexed, 0, 1);
  ASSERT_TRUE(doc2);
  theApp.GetForegroundColor(&c);
  EXPECT_EQ(c, RGB(200, 10, 10));
  EXPECT_EQ(theApp.GetForegroundColor(nullptr), 1);
  // swapping exchanges requested, effective and indices
  theApp.SwapColors();
  theApp.GetBackgroundColor(&c);
  EXPECT_EQ(c, RGB(200, 10, 10));
  theApp.SwapColors();
  EXPECT_EQ(theApp.CloseDocument(doc2), 1);
  EXPECT_EQ(theApp.CloseDocument(doc2), 0);
  EXPECT_EQ(theApp.CloseDocument(doc), 1);
  // no image: the requested colour comes back
  theApp.GetForegroundColor(&c);
  EXPECT_EQ(c, RGB(255, 0, 0));
  grey->Release();
  indexed->Release();
  theApp.SetForegroundColor(0, FALSE);
}

TEST(WindowLists, NumbersPerTitleAreNotReusedWhileOneRemains) {
  using ZkWA2000::WA;
  WA *wa = new WA(16, 8, 8, nullptr, true);
  std::vector<void *> docs;
  for (int k = 0; k < 3; ++k) docs.push_back(theApp.CreateNewImage("/some/folder/shot.png", 0, wa, 0, 1));
  CMyWndList &l = theApp.m_imageWindows;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(l.Find("shot.png", k + 1), docwin::ViewWindow(docs[size_t(k)]));
  l.Add(docwin::ViewWindow(docs[0]));  // listed once
  EXPECT_EQ(l.Items().size(), 3u);
  theApp.CloseDocument(docs[2]);
  docs[2] = theApp.CreateNewImage("shot.png", 0, wa, 0, 1);
  EXPECT_EQ(l.Find("shot.png", 4), docwin::ViewWindow(docs[2]));
  for (void *d : docs) theApp.CloseDocument(d);
  EXPECT_EQ(l.CountOf("shot.png"), 0);
  void *again = theApp.CreateNewImage("shot.png", 0, wa, 0, 1);
  EXPECT_EQ(l.Find("shot.png", 1), docwin::ViewWindow(again));
  theApp.CloseDocument(again);
  wa->Release();
}

// A tool's new image takes the name it is given as its title (Split's planes), or as its path
// name; without a name it is untitled. The change mark follows the flag.
TEST(Site, ANewImageOfAToolTakesItsName) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  WA *wa = new WA(8, 20, 10, nullptr, true);
  struct Case {
    const char *name;
    int modified, nameIsTitle;
    std::string title;
  } cases[] = {
      {"rgb.tif - red0", 1, 1, "rgb.tif - red0"},
      {"/tmp/plane.png", 0, 0, "plane.png"},
      {nullptr, 1, 0, "UNTITLED."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "no name");
    HWND view = LVCreateNewImageExEx(s, wa, c.name, 0, c.modified, c.nameIsTitle);
    ASSERT_TRUE(view);
    CLvex40Doc *doc = ImageDocument(GetDocOfImageWnd(view));
    ASSERT_TRUE(doc);
    EXPECT_EQ(std::string(LPCSTR(doc->GetTitle())).substr(0, c.title.size()), c.title);
    EXPECT_EQ(bool(doc->IsModified()), c.modified != 0);
    theApp.CloseDocument(doc);
  }
  wa->Release();
}

// A tool's committed change (a conversion replacing every layer's image) reaches the Layers
// palette: its rows are built again from the document's layers.
TEST(Site, ACommittedChangeRefreshesTheLayersPalette) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  WA *wa = new WA(16, 20, 10, nullptr, true);
  HWND view = LVCreateNewImageEx(s, wa, "converted", 0, 0);
  ASSERT_TRUE(view);
  void *obj = LVGetImageObj(s, view);
  ASSERT_TRUE(obj);
  ASSERT_TRUE(theApp.m_mainFrame && theApp.m_mainFrame->m_layers);
  const int before = theApp.m_mainFrame->m_layers->m_updates;
  EXPECT_NE(LVUpdateWindow(s, obj), 0);
  EXPECT_GT(theApp.m_mainFrame->m_layers->m_updates, before);
  theApp.CloseDocument(ImageDocument(GetDocOfImageWnd(view)));
  wa->Release();
}

TEST(Site, DocumentsAreNotCountedAndAClosedOneAnswersNothing) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  WA *wa = new WA(16, 20, 10, nullptr, true);
  HWND view = LVCreateNewImageEx(s, wa, "held", 0, 0);
  ASSERT_TRUE(view);
  void *doc = GetDocOfImageWnd(view);
  void *obj = LVGetImageObj(s, view);
  ASSERT_TRUE(obj);
  EXPECT_EQ(docwin::FromToolHandle(obj), ImageDocument(doc));  // the window's document
  EXPECT_EQ(docwin::FromToolHandle(doc), nullptr);  // a tool's handle is no document's address
  EXPECT_EQ(LVGetImageObj(s, view), obj);            // one handle for the document's life
  EXPECT_EQ(LVAddRefObj(s, obj), 1);
  // the edited work area is the active layer's image
  WA *got = LVGetObjWA(s, obj, 0), *layer = LVGetLayerImageWA(s, obj, 0);
  EXPECT_TRUE(got && got == layer);
  if (got) got->Release();
  if (layer) layer->Release();
  EXPECT_EQ(LVGetDocSize(s, obj).cx, 20);
  EXPECT_EQ(LVGetActiveLayer(s, obj), 0);
  EXPECT_EQ(LVReleaseObj(s, obj), 0);
  EXPECT_EQ(LVCloseDocument(s, obj), 1);
  // closed: every slot answers nothing, holding it changes nothing
  EXPECT_EQ(LVGetObjWA(s, obj, 0), nullptr);
  EXPECT_EQ(LVGetLayerImageWA(s, obj, 0), nullptr);
  EXPECT_EQ(LVGetDocSize(s, obj).cx, 0);
  EXPECT_EQ(LVCloseDocument(s, obj), 0);
  EXPECT_EQ(LVGetActiveLayer(s, obj), -1);
  EXPECT_EQ(LVSetObjDirtyFlag(s, obj, 1), 0);
  EXPECT_EQ(LVUpdateObjBackup(s, obj, "late"), 0);
  EXPECT_EQ(LVUndoObj(s, obj), 0);
  EXPECT_EQ(LVAddRefObj(s, obj), 1);
  EXPECT_EQ(LVReleaseObj(s, obj), 0);
  EXPECT_EQ(LVGetImageObj(s, view), nullptr);
  // documents opened later, wherever they are made, are never reached by the old handle
  for (int k = 0; k < 4; ++k) {
    HWND later = LVCreateNewImageEx(s, wa, "later", 0, 0);
    ASSERT_TRUE(later);
    void *handle = LVGetImageObj(s, later);
    EXPECT_NE(handle, obj);
    EXPECT_EQ(LVGetDocSize(s, handle).cx, 20);
    EXPECT_EQ(LVGetDocSize(s, obj).cx, 0);
    EXPECT_EQ(LVCloseDocument(s, handle), 1);
  }
  wa->Release();
}

TEST(Site, SelectionHandlerDescriptionsAreWrappedTwice) {
  // the host wraps the tool's description; the shell wraps the host's: both reach selkit
  LVSITE *s = GlobalSite();
  static int released = 0;
  LVSELHANDLERDESC d = {};
  d.release = [](LVSITE *, SelHandler *, LPARAM user) { released += int(user); };
  d.user = 7;
  SelHandler *h = LVCreateSelHandler(s, &d);
  ASSERT_TRUE(h);
  LVDeleteSelHandler(s, h);
  EXPECT_EQ(released, 7);
}

// Every name of the program's arguments is a file to open, in order, when the command is to
// open; a print request opens none.
TEST(CommandLine, EveryFileNamedIsOpened) {
  struct Case {
    std::vector<const char *> args;
    std::vector<std::string> files;
  } cases[] = {
      {{}, {}},
      {{"red.png", "green.png", "blue file \xc3\xa9.png"}, {"red.png", "green.png", "blue file \xc3\xa9.png"}},
      {{"a.png", "/Embedding", "say \"hi\".png"}, {"a.png", "say \"hi\".png"}},
      {{"/p", "a.png", "b.png"}, {}},
      {{"/pt", "a.png", "Printer", "Driver"}, {}},
  };
  for (const Case &c : cases) {
    std::vector<char *> argv;
    for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    CLvex40CommandLineInfo info;
    theApp.SetCommandLine("");
    theApp.SetCommandArguments(int(argv.size()) - 1, argv.data());
    theApp.ParseCommandLine(info);
    EXPECT_EQ(info.FilesToOpen(), c.files) << (c.args.empty() ? "(none)" : c.args[0]);
  }
  theApp.SetCommandLine("");
}

TEST(HandOver, OnlyTheHandOverRecordIsTaken) {
  char path[HANDOVER_BYTES] = "/tmp/picture.png";
  char full[HANDOVER_BYTES];
  memset(full, 'a', sizeof full);  // no terminator
  char big[300] = "/tmp/x.png";
  const struct {
    ULONG_PTR word;
    DWORD bytes;
    void *data;
    bool taken;
  } cases[] = {{HANDOVER_DATAWORD, HANDOVER_BYTES, path, true},  {HANDOVER_DATAWORD, 17, path, true},
               {HANDOVER_DATAWORD, 16, path, false},            {0x1FF91, HANDOVER_BYTES, path, false},
               {HANDOVER_DATAWORD, HANDOVER_BYTES, full, false}, {HANDOVER_DATAWORD, 300, big, false},
               {HANDOVER_DATAWORD, HANDOVER_BYTES, nullptr, false}, {HANDOVER_DATAWORD, 0, path, false}};
  for (auto &c : cases) {
    COPYDATASTRUCT cds = {c.word, c.bytes, c.data};
    std::string got;
    EXPECT_EQ(ReadHandOver(&cds, &got), c.taken) << c.word << " " << c.bytes;
    if (c.taken) {
      EXPECT_EQ(got, "/tmp/picture.png");
    }
    EXPECT_EQ(theApp.m_mainFrame->SendMessage(WM_COPYDATA, 0, LPARAM(&cds)), c.taken ? 1 : 0);
  }
  EXPECT_FALSE(ReadHandOver(nullptr, nullptr));
}

TEST(HandOver, CapSectionDescriptors) {
  const struct {
    const char *text;
    bool ok;
    DWORD section, window;
    const char *name;
  } cases[] = {
      {"0000012A00BEEF01Section", true, 0x12A, 0xBEEF01, "Section"},
      {"0000012A00BEEF01", true, 0x12A, 0xBEEF01, ""},
      {"12A", false, 0x12A, 0, ""},
      {"", false, 0, 0, ""},
      {"zzzzzzzz00000001name", false, 0, 1, "name"},
      {"0000000100000002"
       "0123456789012345678901234567890123456789012345678901234567890",
       true, 1, 2, "012345678901234567890123456789012345678901234567890"},
  };
  for (auto &c : cases) {
    DWORD s = 9, w = 9;
    char name[52];
    EXPECT_EQ(ParseCapDescriptor(c.text, &s, &w, name), c.ok) << c.text;
    EXPECT_EQ(s, c.section) << c.text;
    EXPECT_EQ(w, c.window) << c.text;
    EXPECT_STREQ(name, c.name) << c.text;
  }
  // a section that cannot be opened keeps no view; a foreign handle value is never closed here
  auto *cap = new CapSection("0000000400000000NoSuchSection");
  EXPECT_EQ(cap->view, nullptr);
  EXPECT_EQ(cap->ownerSection, 4u);
  delete cap;
}

TEST(Options, ColourManagementReachesTheControlLibrary) {
  if (!cms::IsICMAvailable()) GTEST_SKIP() << "no colour-management module";
  snprintf(theApp.m_cms.monitor, sizeof theApp.m_cms.monitor, "%s", "sRGB display");
  snprintf(theApp.m_cms.target, sizeof theApp.m_cms.target, "%s", "press.icc");
  theApp.m_cms.off = 0;
  theApp.m_cms.proofing = 1;
  theApp.m_cms.renderIntent = 2;
  theApp.m_cms.proofIntent = 8;
  theApp.ApplyColorManagement();
  auto get = LvProc<BOOL (*)(void *)>(GetProcAddress(GetModuleHandleA("ctlkit"), "CtlGetColorManagement"));
  ASSERT_TRUE(get);
  unsigned char rec[540];
  ASSERT_TRUE(get(rec));
  auto u32 = [&](size_t at) { return DWORD(rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16 | DWORD(rec[at + 3]) << 24); };
  EXPECT_EQ(u32(0), 0x49434D02u);
  EXPECT_EQ(u32(4), 0u);
  EXPECT_EQ(u32(8), 1u);
  EXPECT_STREQ(reinterpret_cast<char *>(rec + 12), "sRGB display");
  EXPECT_STREQ(reinterpret_cast<char *>(rec + 272), "press.icc");
  EXPECT_EQ(u32(532), 2u);
  EXPECT_EQ(u32(536), 8u);
  theApp.m_cms.off = 1;
  theApp.m_cms.proofing = 0;
  theApp.ApplyColorManagement();
}

namespace {
std::vector<std::string> g_shellBoxes;
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
  g_shellBoxes.push_back(std::string(caption) + ": " + text);
  return IDOK;
}
}  // namespace

TEST(MenuHelp, F1OnAToolEntryAsksTheToolForItsHelp) {
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(RecordBox, nullptr);
  g_shellBoxes.clear();
  HMENU tools = Popup(theApp.GetDocumentMenu(), "&Tools");
  // Down selects "&Effects", Right opens it on "Blend...", F1 asks for help, Esc twice closes
  for (UINT vk : {VK_DOWN, VK_RIGHT, VK_F1, VK_ESCAPE, VK_ESCAPE}) LvDriverKeyPress(vk);
  TrackPopupMenu(tools, TPM_LEFTALIGN, 10, 10, 0, theApp.m_mainFrame->m_hWnd, nullptr);
  ShellTest::Pump();
  LvSetMessageBoxHandler(old, nullptr);
  ASSERT_EQ(g_shellBoxes.size(), 1u);
  EXPECT_EQ(g_shellBoxes[0].rfind("Lumivex 5.0 PRO Error: Sorry, tool help is not available in module '", 0), 0u) << g_shellBoxes[0];
  EXPECT_NE(g_shellBoxes[0].find("lvtm_menus.so'!"), std::string::npos) << g_shellBoxes[0];
}

// The position shown is the image point under the pointer as the view maps it (its zoom and
// scroll position), rows counted from the top, in the view's own form.
TEST(Hooks, CursorPositionIsClampedToTheImageAndShownOnce) {
  using ZkWA2000::WA;
  WA *wa = new WA(16, 150, 50, nullptr, true);  // wider than the least window: shown at its left
  void *doc = theApp.CreateNewImage("pos", 0, wa, 0, 1);
  HWND view = docwin::ViewWindow(doc);
  LVSITE *s = GlobalSite();
  auto shown = [&] {  // the pane's text without the blanks that line the commas up
    std::string t = theApp.m_statusSources.PaneText(1);
    return t.substr(std::min(t.find_first_not_of(' '), t.size()));
  };
  auto move = [&](UINT msg, int x, int y) {
    MSG m = {};
    m.hwnd = view;
    m.message = msg;
    m.lParam = MAKELPARAM(x, y);
    return LVIsSomethingInterest(s, &m, 1, nullptr);
  };
  CStatusBarSources &sb = theApp.m_statusSources;
  EXPECT_EQ(move(WM_MOUSEMOVE, 200, 20), 0);  // the queued message is not taken
  sb.Flush();
  EXPECT_EQ(shown(), "(149,20)");
  sb.ShowPaneText(1, "marker");
  move(WM_MOUSEMOVE, 170, 20);  // the same image point: nothing new
  sb.Flush();
  EXPECT_EQ(sb.PaneText(1), "marker");
  move(WM_MOUSEMOVE, 5, -7);
  sb.Flush();
  EXPECT_EQ(shown(), "(5,0)");
  CLvex40View *v = ViewOfWindow(view);
  ASSERT_NE(v, nullptr);
  v->SetZoom(200);  // two window pixels an image pixel
  v->ScrollToPoint(0, 0);
  move(WM_MOUSEMOVE, 41, 21);
  sb.Flush();
  EXPECT_EQ(shown(), "(20,10)");
  move(WM_NCMOUSEMOVE, 0, 0);
  sb.Flush();
  EXPECT_EQ(sb.PaneText(1), "");
  sb.ShowPaneText(1, "marker");
  move(WM_NCMOUSEMOVE, 0, 0);  // cleared once; further moves change nothing
  sb.Flush();
  EXPECT_EQ(sb.PaneText(1), "marker");
  theApp.CloseDocument(doc);
  wa->Release();
}

TEST(Hooks, IdleStopsAtPass10000AndTurnsTheAnimationFlagIntoATimerStep) {
  EXPECT_TRUE(theApp.OnIdle(1));
  EXPECT_TRUE(theApp.OnIdle(9999));
  EXPECT_FALSE(theApp.OnIdle(10000));
  int steps = theApp.m_mainFrame->m_animationSteps;
  theApp.m_animationFlag = 1;
  theApp.OnIdle(1);
  EXPECT_EQ(theApp.m_mainFrame->m_animationSteps, steps + 1);
  EXPECT_EQ(theApp.m_animationFlag, 0);
}

// Without a lesson the passes after the first go on to the last; a lesson playing gets each
// of them, for its steps from pass 1000 on.
TEST(Hooks, OnlyAPlayingLessonGetsEveryIdlePass) {
  ASSERT_EQ(theApp.m_tutorialRunning, 0);
  EXPECT_EQ(theApp.NextIdleCount(0), 1);
  EXPECT_EQ(theApp.NextIdleCount(1), 10000);
  EXPECT_EQ(theApp.NextIdleCount(500), 10000);
  theApp.m_tutorialRunning = 1;
  EXPECT_EQ(theApp.NextIdleCount(1), 2);
  EXPECT_EQ(theApp.NextIdleCount(999), 1000);
  EXPECT_EQ(theApp.NextIdleCount(5000), 5001);
  theApp.m_tutorialRunning = 0;
}

// The outline animation's tick (every 10 ms at the fastest speed) must not start the 10000
// idle passes again, or the program never comes to rest; its step is still taken.
TEST(Hooks, TheAnimationTickTakesItsStepWithoutStartingTheIdlePassesAgain) {
  HWND frame = theApp.m_mainFrame->m_hWnd;
  MSG tick{frame, WM_TIMER, ID_TIMER_ANIMATION, 1, 0, {0, 0}};
  int steps = theApp.m_mainFrame->m_animationSteps;

  EXPECT_TRUE(theApp.OnIdle(5));
  theApp.m_animationFlag = 1;
  EXPECT_FALSE(theApp.IsIdleMessage(&tick));
  EXPECT_EQ(theApp.m_mainFrame->m_animationSteps, steps) << "the passes still to come take the flag";
  theApp.OnIdle(6);
  EXPECT_EQ(theApp.m_mainFrame->m_animationSteps, steps + 1);

  EXPECT_FALSE(theApp.OnIdle(10000));
  theApp.m_animationFlag = 1;
  EXPECT_FALSE(theApp.IsIdleMessage(&tick));
  EXPECT_EQ(theApp.m_mainFrame->m_animationSteps, steps + 2) << "no pass is left to take it";
  EXPECT_EQ(theApp.m_animationFlag, 0);

  struct {
    MSG msg;
    BOOL idle;
  } others[] = {
      {{frame, WM_TIMER, 77, 1, 0, {0, 0}}, TRUE},
      {{frame, WM_COMMAND, 57600, 0, 0, {0, 0}}, TRUE},
      {{frame, WM_PAINT, 0, 0, 0, {0, 0}}, FALSE},
  };
  for (auto &o : others) EXPECT_EQ(theApp.IsIdleMessage(&o.msg), o.idle) << o.msg.message << " " << o.msg.wParam;
  EXPECT_EQ(theApp.m_mainFrame->m_animationSteps, steps + 2);
}

// No outline moves while a menu is open (its loop takes no idle steps): the outline timer rests
// for the loop, which its ticks woke a hundred times a second, and ticks again after it.
TEST(Hooks, TheOutlineTimerRestsWhileAMenuIsOpen) {
  HWND frame = theApp.m_mainFrame->m_hWnd;
  auto loop = [frame](DWORD ms) {  // a loop of its own, as a menu's: messages dispatched, no idle
    int ticks = 0;
    const DWORD end = GetTickCount() + ms;
    MSG m;
    while (GetTickCount() < end) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.hwnd == frame && m.message == WM_TIMER && m.wParam == ID_TIMER_ANIMATION) ++ticks;
        DispatchMessageA(&m);
      }
      Sleep(2);
    }
    return ticks;
  };
  ASSERT_EQ(theApp.m_animationSpeed, 3);  // "Fast"
  theApp.StartAnimationTimer();
  EXPECT_GE(loop(150), 1);
  ::SendMessageA(frame, WM_ENTERMENULOOP, FALSE, 0);
  EXPECT_EQ(loop(150), 0) << "the timer ticks with a menu open";
  ::SendMessageA(frame, WM_EXITMENULOOP, FALSE, 0);
  EXPECT_GE(loop(150), 1) << "the timer does not tick again after the menu";
  theApp.OnIdle(1);  // nothing animates: parked again
  EXPECT_TRUE(theApp.m_animationParked);
}

TEST(Commands, TheTransformGateAndCloseAll) {
  for (UINT id : {32925u, 32929u, 32933u, 32934u, 32977u, 33079u, 33083u, 33093u, 33097u, 33123u, 57602u, 57670u, 59393u})
    EXPECT_TRUE(CLvex40App::IsCommandAllowedInTransform(id)) << id;
  for (UINT id : {57600u, 57601u, 33102u, 33089u, 33117u, 32930u, 33098u, 32924u})
    EXPECT_FALSE(CLvex40App::IsCommandAllowedInTransform(id)) << id;
  using ZkWA2000::WA;
  WA *wa = new WA(16, 4, 4, nullptr, true);
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(RecordBox, nullptr);
  // one modified image: nothing asked here (the frame asks for that image)
  g_shellBoxes.clear();
  void *a = theApp.CreateNewImage("a", 0, wa, 1, 1);
  void *b = theApp.CreateNewImage("b", 0, wa, 0, 1);
  theApp.m_mainFrame->SendMessage(WM_COMMAND, ID_CLOSE_ALL, 0);
  EXPECT_TRUE(std::none_of(g_shellBoxes.begin(), g_shellBoxes.end(),
                           [](const std::string &t) { return t.rfind("Close All Windows", 0) == 0; }));
  for (void *d : {a, b}) theApp.CloseDocument(d);
  // two modified: asked once; Cancel closes nothing
  LvSetMessageBoxHandler(nullptr, nullptr);
  a = theApp.CreateNewImage("a", 0, wa, 1, 1);
  b = theApp.CreateNewImage("b", 0, wa, 1, 1);
  int before = LvGetMessageBoxCount();
  LvScriptMessageBoxAnswer(IDCANCEL);
  theApp.m_mainFrame->SendMessage(WM_COMMAND, ID_CLOSE_ALL, 0);
  EXPECT_EQ(LvGetMessageBoxCount(), before + 1);
  EXPECT_TRUE(docwin::IsOpen(a) && docwin::IsOpen(b));
  // Yes closes them all without asking for each
  LvScriptMessageBoxAnswer(IDYES);
  theApp.m_mainFrame->SendMessage(WM_COMMAND, ID_CLOSE_ALL, 0);
  EXPECT_EQ(LvGetMessageBoxCount(), before + 2);
  EXPECT_EQ(theApp.m_openDocuments, 0);
  LvSetMessageBoxHandler(old, nullptr);
  wa->Release();
}

TEST(Commands, ImageDescriptionAndAboutBox) {
  using ZkWA2000::WA;
  WA *grey = new WA(8, 100, 50, nullptr, true);
  void *doc = theApp.CreateNewImage("desc", 0, grey, 0, 1);
  theApp.UpdateImageStatusText(docwin::ViewWindow(doc));
  theApp.m_statusSources.Flush();
  EXPECT_EQ(theApp.m_statusSources.PaneText(2), "8-bit grey image, size 100x50, 1:1");
  theApp.CloseDocument(doc);
  theApp.UpdateImageStatusText(nullptr);
  theApp.m_statusSources.Flush();
  EXPECT_EQ(theApp.m_statusSources.PaneText(2), "No images loaded");
  grey->Release();
  // the About box opens over the main window and Enter closes it with OK
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(RunAboutBox(theApp.m_mainFrame->m_hWnd), IDOK);

  // it shows the program's icon in its top-left corner
  HICON shown = nullptr;
  {
    dialogscript::Script script({dialogscript::Look([&](HWND dlg) {
                                   for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
                                     if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(c))
                                       shown = HICON(SendMessageA(c, STM_GETICON, 0, 0));
                                 }),
                                 [](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDOK, 0); }});
    EXPECT_EQ(RunAboutBox(theApp.m_mainFrame->m_hWnd), IDOK);
    EXPECT_EQ(script.Overruns(), 0);
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(shown, LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(180)));
}

TEST(ImageWindows, TheHostWalksTheMainFramesImages) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  ASSERT_TRUE(GetCurrentWndEnum());
  WA *was[3] = {new WA(16, 4, 4, nullptr, true), new WA(16, 4, 4, nullptr, true), new WA(8, 4, 4, nullptr, true)};
  std::vector<void *> docs;
  for (WA *w : was) docs.push_back(theApp.CreateNewImage("walk", 0, w, 0, 1));
  std::set<HWND> seen;
  int n = 0;
  for (HWND w = NextImageWnd(nullptr); w && n < 10; w = NextImageWnd(w), ++n) seen.insert(w);
  EXPECT_EQ(seen, (std::set<HWND>{docwin::ViewWindow(docs[0]), docwin::ViewWindow(docs[1]), docwin::ViewWindow(docs[2])}));
  EXPECT_EQ(NextImageWnd(theApp.m_mainFrame->m_hWnd), nullptr);  // a window no source contributes
  EXPECT_EQ(LVSearchWAImageWnd(s, was[1], nullptr, 0), docwin::ViewWindow(docs[1]));
  EXPECT_EQ(LVSearchWAImageWnd(s, was[1], docwin::ViewWindow(docs[1]), 0), nullptr);
  // a preview work area stored in a document finds that document's window (kind 1) only
  WA *preview = new WA(16, 4, 4, nullptr, true);
  EXPECT_EQ(LVSearchWAImageWnd(s, preview, nullptr, 1), nullptr);
  ImageDocument(docs[2])->SetWorkArea(1, preview);
  EXPECT_EQ(GetPreviewWAOfImageWnd(docwin::ViewWindow(docs[2])), preview);
  EXPECT_EQ(GetPreviewWAOfImageWnd(theApp.m_mainFrame->m_hWnd), nullptr);
  EXPECT_EQ(LVSearchWAImageWnd(s, preview, nullptr, 1), docwin::ViewWindow(docs[2]));
  EXPECT_EQ(LVSearchWAImageWnd(s, preview, nullptr, 0), nullptr);
  EXPECT_EQ(LVSearchWAImageWnd(s, was[1], nullptr, 1), nullptr);
  ImageDocument(docs[2])->SetWorkArea(1, nullptr);
  preview->Release();
  // a document source in front: its view comes first; ended, the frame's images again
  WndEnumSource *own = BeginDocWndEnum(docs[2]);
  EXPECT_EQ(NextImageWnd(nullptr), docwin::ViewWindow(docs[2]));
  EXPECT_EQ(GetWndEnumWindow(own), docwin::ViewWindow(docs[2]));
  EndWndEnum(own);
  EXPECT_EQ(GetCurrentWndEnum(), theApp.m_mainFrame->m_imageSource);
  // helpers on windows of other classes or gone
  EXPECT_FALSE(IsImageViewWnd(theApp.m_mainFrame->m_hWnd));
  EXPECT_EQ(GetDocOfImageWnd(theApp.m_mainFrame->m_hWnd), nullptr);
  HWND gone = docwin::ViewWindow(docs[0]);
  for (void *d : docs) theApp.CloseDocument(d);
  EXPECT_FALSE(IsImageViewWnd(gone));
  EXPECT_EQ(GetTopLevelParentWnd(gone), theApp.m_mainFrame->m_hWnd);
  for (WA *w : was) w->Release();
}

TEST(Commands, MonitorGammaCancelledKeepsTheGammaAndTogglesWriteThePin) {
  int r = theApp.m_gammaR;
  LvDriverKeyPress(VK_ESCAPE);
  theApp.m_mainFrame->SendMessage(WM_COMMAND, 33094, 0);
  EXPECT_EQ(theApp.m_gammaR, r);
  int pin = theApp.m_drawingPin;
  theApp.m_mainFrame->SendMessage(WM_COMMAND, 33108, 0);
  EXPECT_EQ(theApp.m_drawingPin, !pin);
  EXPECT_EQ(ShellTest::Run("crudini --get '" + theApp.m_iniPath + "' PinState DrawingPinPressed"), std::to_string(!pin));
  theApp.m_mainFrame->SendMessage(WM_COMMAND, 33108, 0);
  int progress = theApp.m_showProgress;
  theApp.m_mainFrame->SendMessage(WM_COMMAND, 33097, 0);
  EXPECT_EQ(theApp.m_showProgress, !progress);
  theApp.m_mainFrame->SendMessage(WM_COMMAND, 33097, 0);
}

TEST(Options, TheMemoryLimitIsASharePercentCappedIn64Bits) {
  const ULONGLONG g64 = 64ull << 30;
  const struct {
    ULONGLONG total;
    int percent;
    ULONGLONG limit;
  } cases[] = {{g64, 50, 32ull << 30}, {g64, 150, g64}, {g64, 100, g64}, {g64, 0, 0}, {199, 50, 99}, {(1ull << 62) + 3, 100, (1ull << 62) + 3}};
  for (auto &c : cases) EXPECT_EQ(MemoryLimit(c.total, c.percent), c.limit) << c.total << " " << c.percent;
}

namespace {
struct PaneProbe {
  HWND w = nullptr;
  int value = 0;
  int Send(UINT msg, WPARAM wp, LPARAM lp) {
    MSG m = {};
    m.hwnd = w;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    value = 8;
    return LVIsSomethingInterest(GlobalSite(), &m, 8, &value);
  }
};
}  // namespace

TEST(Hooks, PaneDialogsJoinTheToolWindowsAndTheirStatusTexts) {
  HWND main = theApp.m_mainFrame->m_hWnd;
  PaneProbe p;
  p.w = CreateWindowExA(0, "STATIC", "Blur", WS_POPUP, 0, 0, 50, 50, main, nullptr, nullptr, nullptr);
  ASSERT_TRUE(p.w);
  EXPECT_EQ(p.Send(WM_PANESHOWN, 1, 0), 1);
  EXPECT_EQ(theApp.m_toolWindows.Find("Blur", 1), p.w);
  p.Send(WM_TOOLSTATUS_SET, 0, LPARAM("Drag to blur"));
  EXPECT_EQ(theApp.m_statusSources.PaneText(0), "Drag to blur");
  p.Send(WM_TOOLSTATUS_CLEAR, 0, 0);
  EXPECT_EQ(theApp.m_statusSources.PaneText(0), "");
  // the Select Color window is kept in step with Show, which takes no open count: one
  // close after the last tool window went still closes it
  LVSITE *s = GlobalSite();
  LVOpenSelColorWindow(s, INT_PTR(main), INT_PTR(main), INT_PTR(RGB(1, 2, 3)));
  bool opened = LVIsSelColorWindowOpened(s) != 0;
  EXPECT_TRUE(opened);
  p.Send(WM_DESTROY, 0, 0);
  EXPECT_EQ(theApp.m_toolWindows.Find("Blur", 1), nullptr);
  if (opened) {
    LVCloseSelColorWindow(s);
    EXPECT_EQ(LVIsSelColorWindowOpened(s), 0);
  }
  DestroyWindow(p.w);
}

TEST(AreaTools, ConsecutiveCommandsWithoutTheTextArea) {
  for (size_t k = 0; k < theApp.m_areaTools.size(); ++k) {
    EXPECT_EQ(theApp.m_areaTools[k]->command, AREA_COMMAND_FIRST + k);
    EXPECT_STRNE(theApp.m_areaTools[k]->name, "Area_Text");
    EXPECT_EQ(theApp.FindAreaToolCommand(theApp.m_areaTools[k]->name), int(AREA_COMMAND_FIRST + k));
  }
  size_t n = theApp.m_areaTools.size();
  int whole = theApp.m_wholeAreaTool;
  EXPECT_EQ(theApp.FindAreaToolCommand("Area_Nothing"), -1);
  EXPECT_EQ(theApp.AddAreaTool("Area_Whole", "&Whole image", 77), 1);
  EXPECT_EQ(theApp.m_wholeAreaTool, 1);
  ASSERT_TRUE(theApp.FindWholeAreaTool());
  EXPECT_STREQ(theApp.FindWholeAreaTool()->name, "Area_Whole");
  EXPECT_EQ(theApp.AddAreaTool("Area_AVeryLongInternalToolName", std::string(80, 'D').c_str(), 78), 1);
  EXPECT_STREQ(theApp.m_areaTools.back()->name, "Area_AVeryLongInter");
  EXPECT_EQ(strlen(theApp.m_areaTools.back()->displayName), 51u);
  EXPECT_EQ(theApp.m_areaTools.back()->command, AREA_COMMAND_FIRST + n + 1);
  for (int k = 0; k < 2; ++k) {
    delete theApp.m_areaTools.back();
    theApp.m_areaTools.pop_back();
  }
  theApp.m_wholeAreaTool = whole;
}

TEST(MainFrame, MessagesGoDownTheHookChainFirst) {
  // a tool's class-2 hook above the application's takes one message and answers it itself
  LVHOOKDESC d = {};
  d.proc = [](LVSITE *, MSG *m, DWORD, int *value) {
    if (m->message != WM_USER + 77) return 0;
    *value = 4242;
    return 1;
  };
  d.mask = 2;
  HLVHOOK h = LVSetLVHook(GlobalSite(), &d);
  ASSERT_TRUE(h);
  EXPECT_EQ(theApp.m_mainFrame->SendMessage(WM_USER + 77, 0, 0), 4242);
  // what the hook does not take reaches the frame through the application's own hook
  EXPECT_EQ(theApp.m_mainFrame->SendMessage(WM_COPYDATA, 0, 0), 0);
  LVRemoveLVHook(GlobalSite(), h);
  EXPECT_EQ(theApp.m_mainFrame->SendMessage(WM_USER + 77, 0, 0), 0);
  for (HCURSOR c : theApp.m_cursors) EXPECT_TRUE(c);
}

TEST(Commands, TheStartWizardLeadsToTheEffectWizardAndCanBeSwitchedOff) {
  static int wizard = 0;
  LVHOOKDESC d = {};
  d.proc = [](LVSITE *, MSG *m, DWORD, int *) {
    if (m->message == WM_COMMAND && LOWORD(m->wParam) == 425) ++wizard;
    return 0;
  };
  d.mask = 2;
  HLVHOOK h = LVSetLVHook(GlobalSite(), &d);
  theApp.WriteProfileInt("STARTWIZARD", "STARTWIZARD", 0);
  LvDriverKeyPress(VK_SPACE);   // "Don't show this dialog next time"
  LvDriverKeyPress(VK_RETURN);  // OK
  theApp.ShowStartWizard();
  EXPECT_EQ(wizard, 1);
  EXPECT_EQ(ShellTest::Run("crudini --get '" + theApp.m_iniPath + "' STARTWIZARD STARTWIZARD"), "1");
  theApp.ShowStartWizard();  // switched off: nothing shown
  EXPECT_EQ(wizard, 1);
  LVRemoveLVHook(GlobalSite(), h);
  if (CWnd *sheet = ::EffectWizard()) sheet->DestroyWindow();  // the effect wizard it opened
}

namespace {

// F1 on the entry `downs` steps down the document menu's popup `menu`, an image active (the
// document menu counts): the boxes shown.
std::vector<std::string> F1OnDocumentMenu(const char *menu, int downs) {
  using ZkWA2000::WA;
  WA *wa = new WA(16, 4, 4, nullptr, true);
  void *doc = theApp.CreateNewImage("menus", 0, wa, 0, 1);
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(RecordBox, nullptr);
  g_shellBoxes.clear();
  HMENU popup = Popup(theApp.GetDocumentMenu(), menu);
  for (int k = 0; k < downs; ++k) LvDriverKeyPress(VK_DOWN);
  for (UINT vk : {VK_F1, VK_ESCAPE}) LvDriverKeyPress(vk);
  TrackPopupMenu(popup, TPM_LEFTALIGN, 10, 10, 0, theApp.m_mainFrame->m_hWnd, nullptr);
  ShellTest::Pump();
  LvSetMessageBoxHandler(old, nullptr);
  theApp.CloseDocument(doc);
  wa->Release();
  return g_shellBoxes;
}

}  // namespace

TEST(MenuHelp, F1OnAToolGroupsPopupShowsTheGroupsHelp) {
  EXPECT_EQ(F1OnDocumentMenu("&Tools", 1), (std::vector<std::string>{"Lumivex 5.0 PRO: A group of processing tools."}));
}

// A popup that has neither a help topic nor a help text ("E&xport" of "&File") gives no empty
// box: the user is told that help could not be started.
TEST(MenuHelp, F1OnAPopupWithoutHelpTextSaysHelpCouldNotStart) {
  ASSERT_TRUE(GetSubMenu(Popup(theApp.GetDocumentMenu(), "&File"), 7));  // "E&xport", the eighth entry
  const std::vector<std::string> boxes = F1OnDocumentMenu("&File", 8);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(": Unable to start Help."), std::string::npos) << boxes[0];
}

// F1 in the main window, on the workspace or on an image, asks the help file for the active
// frame's topic; without a help file the user is told that help could not be started.
TEST(MenuHelp, F1InTheMainWindowSaysWhenHelpCannotStart) {
  using ZkWA2000::WA;
  WA *wa = new WA(16, 4, 4, nullptr, true);
  void *doc = theApp.CreateNewImage("f1", 0, wa, 0, 1);
  struct Case {
    const char *what;
    HWND focus;
  } cases[] = {
      {"the image", docwin::ViewWindow(doc)},
      {"the main window", theApp.m_mainFrame->m_hWnd},
  };
  for (const Case &c : cases) {
    LVMSGBOXHANDLER old = LvSetMessageBoxHandler(RecordBox, nullptr);
    g_shellBoxes.clear();
    const int before = LvGetHelpRequestCount();
    ::SetFocus(c.focus);
    LvDriverKeyPress(VK_F1);
    ShellTest::Pump();
    LvSetMessageBoxHandler(old, nullptr);
    EXPECT_EQ(LvGetHelpRequestCount(), before + 1) << c.what;
    ASSERT_EQ(g_shellBoxes.size(), 1u) << c.what;
    EXPECT_NE(g_shellBoxes[0].find(": Unable to start Help."), std::string::npos) << g_shellBoxes[0];
  }
  theApp.CloseDocument(doc);
  wa->Release();
}

// Monitor gamma's Help asks the help file for its topic (string 328); without a help file the
// user is told that help could not be started.
TEST(MenuHelp, MonitorGammaHelpWithoutAHelpFileSaysSo) {
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(RecordBox, nullptr);
  g_shellBoxes.clear();
  const int before = LvGetHelpRequestCount();
  {
    dialogscript::Script script({[](HWND dlg) {
                                   HWND help = ::GetDlgItem(dlg, 107);
                                   ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(107, BN_CLICKED), LPARAM(help));
                                 },
                                 [](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    theApp.m_mainFrame->SendMessage(WM_COMMAND, 33094, 0);
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Overruns(), 0);
  }
  LvSetMessageBoxHandler(old, nullptr);
  ASSERT_EQ(LvGetHelpRequestCount(), before + 1);
  LVHELPRECORD r{};
  ASSERT_TRUE(LvGetHelpRequest(before, &r));
  EXPECT_EQ(r.command, UINT(HELP_CONTEXT));
  EXPECT_EQ(r.data, ULONG_PTR(98630));
  ASSERT_EQ(g_shellBoxes.size(), 1u);
  EXPECT_NE(g_shellBoxes[0].find(": Unable to start Help."), std::string::npos) << g_shellBoxes[0];
}

// Help the user asks for that cannot start (no help file, no viewer) says so wherever it is
// asked for: a tool's standard help, the Help of "Open with Lumivex" and of the colour and
// dither options and of Paste Special, the Macros window's Help!.
TEST(MenuHelp, EveryHelpThatCannotStartSaysSo) {
  using ZkWA2000::WA;
  WA *wa = new WA(16, 4, 4, nullptr, true);
  void *doc = theApp.CreateNewImage("help", 0, wa, 0, 1);
  ASSERT_TRUE(doc);
  ShellTest::Pump();
  ASSERT_TRUE(theApp.m_mainFrame->m_script && theApp.m_mainFrame->m_script->m_hWnd);
  HWND main = theApp.m_mainFrame->m_hWnd;
  auto clickThenCancel = [](int button) {
    return std::vector<dialogscript::Step>{dlgscript::Click(button),
                                           [](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }};
  };
  struct Case {
    const char *what;
    std::vector<dialogscript::Step> steps;
    std::function<void()> ask;
  } cases[] = {
      {"a tool's standard help", {}, [] { LVCallStandardHelp(GlobalSite(), AfxGetResourceHandle(), 10208); }},
      {"Open with Lumivex", clickThenCancel(57670), [main] { filetypes::RunFileTypesDialog(main, "*.LVD", ""); }},
      {"the colour and dither options", clickThenCancel(108),
       [main] { ::SendMessageA(main, WM_COMMAND, ID_VIEW_DISPLAYOPTIONS, 0); }},
      {"the Macros window's Help!", {}, [] { ::SendMessageA(theApp.m_mainFrame->m_script->m_hWnd, WM_COMMAND, 4016, 0); }},
      {"Paste Special", clickThenCancel(99), [main] { ::SendMessageA(main, WM_COMMAND, 247, 0); }},
  };
  // a picture on the clipboard for Paste Special: 1 x 1, 24 bits
  HGLOBAL dib = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + 4);
  ASSERT_TRUE(dib);
  auto *bih = static_cast<BITMAPINFOHEADER *>(::GlobalLock(dib));
  *bih = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, 1, 1, 24, BI_RGB, 4, 0, 0, 0, 0};
  ::GlobalUnlock(dib);
  ASSERT_TRUE(::OpenClipboard(main));
  ::EmptyClipboard();
  ::SetClipboardData(CF_DIB, dib);
  ::CloseClipboard();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ::SetActiveWindow(main);
    ShellTest::Pump();
    LVMSGBOXHANDLER old = LvSetMessageBoxHandler(RecordBox, nullptr);
    g_shellBoxes.clear();
    const int before = LvGetHelpRequestCount();
    {
      dialogscript::Script script(c.steps);
      c.ask();
      ShellTest::Pump();
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    LvSetMessageBoxHandler(old, nullptr);
    EXPECT_EQ(LvGetHelpRequestCount(), before + 1);
    EXPECT_EQ(g_shellBoxes.size(), 1u);
    for (const std::string &box : g_shellBoxes)
      EXPECT_NE(box.find(": Unable to start Help."), std::string::npos) << box;
  }
  theApp.CloseDocument(doc);
  wa->Release();
}

TEST(Site, ClosingAModifiedDocumentAsksAndCancelKeepsIt) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  WA *wa = new WA(16, 4, 4, nullptr, true);
  void *image = theApp.CreateNewImage("/pictures/changed.png", 0, wa, 1, 1);
  void *doc = LVGetImageObj(s, docwin::ViewWindow(image));  // the tools' handle
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(nullptr, nullptr);
  int before = LvGetMessageBoxCount();
  LvScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_EQ(LVCloseDocument(s, doc), 0);
  EXPECT_TRUE(docwin::IsOpen(image));
  {
    // Yes asks for a name; Cancel there keeps the document
    dlgscript::Script user({dlgscript::Cancel()});
    LvScriptMessageBoxAnswer(IDYES);
    EXPECT_EQ(LVCloseDocument(s, doc), 0);
    EXPECT_EQ(user.Left(), 0u);
  }
  EXPECT_TRUE(docwin::IsOpen(image));
  LvScriptMessageBoxAnswer(IDNO);
  EXPECT_EQ(LVCloseDocument(s, doc), 1);
  EXPECT_EQ(LvGetMessageBoxCount(), before + 3);
  LvSetMessageBoxHandler(old, nullptr);
  wa->Release();
}

TEST(Colours, TheMainWindowIsToldOfEveryChange) {
  static int told = 0;
  LVHOOKDESC d = {};
  d.proc = [](LVSITE *, MSG *m, DWORD, int *) {
    if (m->message == WM_COLORSCHANGED) ++told;
    return 0;
  };
  d.mask = 2;
  HLVHOOK h = LVSetLVHook(GlobalSite(), &d);
  told = 0;
  theApp.SetForegroundColor(RGB(1, 2, 3), FALSE);
  theApp.SetBackgroundColor(RGB(4, 5, 6), TRUE);
  theApp.SwapColors();
  EXPECT_EQ(told, 3);
  theApp.AdaptColorsToActiveImage(FALSE);  // without notify nobody is told
  EXPECT_EQ(told, 3);
  theApp.SwapColors();
  LVRemoveLVHook(GlobalSite(), h);
  theApp.SetForegroundColor(0, FALSE);
  theApp.SetBackgroundColor(RGB(255, 255, 255), FALSE);
}

TEST(ImageWindows, TheStandInViewDrawsItsWorkAreaThroughTheHookChain) {
  using ZkWA2000::WA;
  WA *wa = new WA(16, 40, 30, nullptr, true);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) px.SetPixel(x, y, 200, 30, 10);  // red, green, blue
  }
  void *doc = theApp.CreateNewImage("drawn", 0, wa, 0, 1);
  HWND view = docwin::ViewWindow(doc);
  ASSERT_TRUE(view);
  EXPECT_EQ(LVGetImageDrawContext(GlobalSite(), view), docwin::DrawContext(doc));
  InvalidateRect(view, nullptr, TRUE);
  UpdateWindow(view);
  // the middle of the view: a picture narrower than the least window is centred in it
  RECT client;
  GetClientRect(view, &client);
  HDC dc = GetDC(view);
  COLORREF c = GetPixel(dc, client.right / 2, client.bottom / 2);
  ReleaseDC(view, dc);
  EXPECT_EQ(c, RGB(200, 30, 10));
  theApp.CloseDocument(doc);
  wa->Release();
}

// Each window of a document maps between its client and the work area with its own zoom and
// scroll: in a second window (Window > New Window) zoomed and scrolled apart from the first, the
// pixel a client point shows is the work-area pixel the host maps it to, and back.
TEST(ImageWindows, EachWindowOfADocumentMapsThroughItsOwnView) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  const int w = 200, h = 150;
  WA *wa = new WA(16, w, h, nullptr, true);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px.SetPixel(x, y, BYTE(x), BYTE(y), 90);  // a pixel's colour is its place
  }
  void *doc = theApp.CreateNewImage("twice", 0, wa, 0, 1);
  ASSERT_TRUE(doc);
  CLvex40View *first = ViewOfWindow(docwin::ViewWindow(doc));
  CLvex40View *second = ViewOfWindow(docwin::NewWindow(doc));
  ASSERT_TRUE(first && second && first != second);
  MoveWindow(GetParent(first->m_hWnd), 0, 0, 170, 140, TRUE);
  MoveWindow(GetParent(second->m_hWnd), 300, 0, 190, 160, TRUE);
  auto shown = [&](POINT at) {
    for (int i = 0; i < 3; ++i) {
      ImageDocument(doc)->Redraw()->FinishNow();
      ShellTest::Pump();
      RedrawWindow(GetParent(second->m_hWnd), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    HDC dc = GetDC(second->m_hWnd);
    COLORREF c = GetPixel(dc, at.x, at.y);
    ReleaseDC(second->m_hWnd, dc);
    return c;
  };
  // (zoom and scroll of the first window, then of the second)
  const struct {
    double zoom1;
    POINT scroll1;
    double zoom2;
    POINT scroll2;
  } cases[] = {{150, {40, 30}, 100, {0, 0}}, {100, {0, 0}, 100, {35, 20}}, {100, {30, 25}, 200, {90, 60}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "first at " << c.zoom1 << "%, second at " << c.zoom2 << "% scrolled to "
                                    << c.scroll2.x << "," << c.scroll2.y);
    first->SetZoom(c.zoom1);
    first->ScrollToPoint(c.scroll1.x, c.scroll1.y);
    second->SetZoom(c.zoom2);
    second->ScrollToPoint(c.scroll2.x, c.scroll2.y);
    for (CLvex40View *v : {first, second}) EXPECT_EQ(LVGetImageDrawContext(s, v->m_hWnd), v->m_dc);
    for (POINT at : {POINT{3, 4}, POINT{50, 40}, POINT{100, 70}}) {
      POINT p = at;
      LVClientToWA(s, second->m_hWnd, &p, 32);
      ASSERT_TRUE(p.x >= 0 && p.x < w && p.y >= 0 && p.y < h) << p.x << "," << p.y;
      EXPECT_EQ(shown(at), RGB(p.x, p.y, 90)) << "client " << at.x << "," << at.y;
      POINT back = p;
      LVWAToClient(s, second->m_hWnd, &back, 32);
      EXPECT_EQ(shown(back), RGB(p.x, p.y, 90)) << "work area " << p.x << "," << p.y;
    }
  }
  theApp.CloseDocument(doc);
  wa->Release();
}

TEST(MainFrame, TheIndicatorsShowTheBuffersPanes) {
  CStatusBarSources &sb = theApp.m_statusSources;
  sb.ShowPaneText(1, "12, 34");
  sb.ShowPaneText(2, "");
  theApp.OnIdle(0);
  EXPECT_EQ(std::string(theApp.m_mainFrame->m_statusBar.GetPaneText(1)), "12, 34");
  EXPECT_EQ(std::string(theApp.m_mainFrame->m_statusBar.GetPaneText(2)), "No images loaded");
  sb.ShowPaneText(2, "24-bit image, size 4x4, 1:1");
  theApp.OnIdle(0);
  EXPECT_EQ(std::string(theApp.m_mainFrame->m_statusBar.GetPaneText(2)), "24-bit image, size 4x4, 1:1");
  // pane 0 is the status bar's message line
  int src = sb.RegisterSource(0, 50, 0);
  sb.SetMessage(src, "Ready to paint");
  char line[64] = "";
  GetWindowTextA(theApp.m_mainFrame->m_statusBar.m_hWnd, line, sizeof line);
  EXPECT_STREQ(line, "Ready to paint");
  sb.UnregisterSource(src);
}

TEST(AreaTools, ReapplyingTheWholeAreaKeepsTheUsersTool) {
  if (!theApp.FindWholeAreaTool()) GTEST_SKIP() << "the host offers no whole-image area";
  LVSITE *s = GlobalSite();
  ASSERT_TRUE(theApp.m_areaTools.size() >= 2);
  const char *other = nullptr;
  for (AREATOOLINFO *e : theApp.m_areaTools)
    if (strcmp(e->name, "Area_Whole") != 0) other = e->name;
  ASSERT_TRUE(other);
  LVSetActiveSelection(s, other);
  theApp.ReapplyWholeArea();
  char name[64] = "";
  LVGetActiveSelection(s, name, sizeof name);
  EXPECT_STREQ(name, other);
  EXPECT_EQ(theApp.GetActiveAreaToolIndex() >= 0 ? theApp.m_areaTools[size_t(theApp.GetActiveAreaToolIndex())]->name : "",
            std::string(other));
}

TEST(MainFrame, PlacementAndTheSelectionModeAreRemembered) {
  HWND main = theApp.m_mainFrame->m_hWnd;
  MoveWindow(main, 30, 40, 500, 400, TRUE);
  EXPECT_EQ(theApp.m_frameRect.left, 30);
  EXPECT_EQ(theApp.m_frameRect.top, 40);
  EXPECT_EQ(theApp.m_frameRect.right, 530);
  EXPECT_EQ(theApp.m_frameRect.bottom, 440);
  ShowWindow(main, SW_MAXIMIZE);
  EXPECT_EQ(theApp.m_frameMaximized, 1);
  EXPECT_EQ(theApp.m_frameRect.right, 530);  // a maximised frame keeps the restored rectangle
  ShowWindow(main, SW_RESTORE);
  EXPECT_EQ(theApp.m_frameMaximized, 0);
  theApp.m_mainFrame->SetSelectionLogic(0);
  EXPECT_EQ(theApp.m_mainFrame->GetSelectionLogic(), 1);
  EXPECT_EQ(LVGetSelectionMode(GlobalSite()), 1);
  theApp.m_mainFrame->SendMessage(WM_COMMAND, 33119, 0);  // "Sub"
  EXPECT_EQ(LVGetSelectionMode(GlobalSite()), 3);
  EXPECT_EQ(ShellTest::Run("crudini --get '" + theApp.m_iniPath + "' 'Selection Tool' logic"), "3");
  theApp.m_mainFrame->SetSelectionLogic(1);
}

TEST(Options, GridStepsAndCountsAreHeldToTheirPagesRanges) {
  const struct {
    int unit;
    double step, held;
  } cases[] = {{2, 0.0, 1.0},   {2, 12.7, 12.0},   {2, 5000, 1000}, {0, 0.05, 1.0}, {0, 2.5, 2.5},
               {0, 20000, 10000}, {1, 0.01, 0.0625}, {1, 1.5, 1.5},  {3, 0.5, 1.0},  {3, 99.5, 99.5}};
  for (auto &c : cases) EXPECT_DOUBLE_EQ(ClampGridStep(c.unit, c.step), c.held) << c.unit << " " << c.step;
  const std::string ini = theApp.m_iniPath;
  auto set = [&](const char *sec, const char *key, const char *v) {
    ShellTest::Run("crudini --set '" + ini + "' '" + sec + "' '" + key + "' '" + v + "'");
  };
  set("Grid", "subdiv", "0");
  set("Grid", "style", "9");
  set("Grid", "step", "0");
  set("LoadOptions", "CreateBackup", "100000");
  theApp.LoadOptions();
  EXPECT_EQ(theApp.m_gridSubdiv, 1);
  EXPECT_EQ(theApp.m_gridStyle, 2);
  EXPECT_GT(theApp.m_gridStep, 0.0);
  EXPECT_EQ(theApp.m_createBackup, 100);
  for (const char *k : {"subdiv", "style", "step"}) ShellTest::Run("crudini --del '" + ini + "' Grid " + k);
  ShellTest::Run("crudini --del '" + ini + "' LoadOptions CreateBackup");
  theApp.LoadOptions();
}

namespace {
// The pixel at (x, y) of a work area as red, green, blue.
std::array<unsigned short, 3> PixelOf(ZkWA2000::WA *wa, int x, int y) {
  std::array<unsigned short, 3> p{};
  if (wa) WAPIX(wa, 0).GetPixel(x, y, &p[0], &p[1], &p[2]);
  return p;
}

// An 8 x 6 colour picture of (10, 20, 30), opened in a window of its own through the host: the
// work area (the caller releases it) and the window.
ZkWA2000::WA *NewUniformImage(LVSITE *s, const char *title, HWND *view) {
  ZkWA2000::WA *image = new ZkWA2000::WA(16, 8, 6, nullptr, true);
  {
    WAPIX px(image, 1);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) px.SetPixel(x, y, 10, 20, 30);
  }
  *view = LVCreateNewImageEx(s, image, title, 0, 0);
  return image;
}
}  // namespace

// A tool run through the host on a two-layer document edits the active layer only; the
// host's undo step is the document's, named after the tool; undo and redo go through it.
TEST(Site, AToolOfAToolModuleEditsTheActiveLayerAndIsUndone) {
  using ZkWA2000::WA;
  using P = std::array<unsigned short, 3>;
  LVSITE *s = GlobalSite();
  HWND view = nullptr;
  WA *image = NewUniformImage(s, "run", &view);
  ASSERT_TRUE(view);
  void *doc = LVGetImageObj(s, view);
  CLvex40Doc *idoc = docwin::FromToolHandle(doc);
  ASSERT_TRUE(idoc);
  // a second layer over the left half, made active
  WA *top = new WA(16, 4, 6, nullptr, true);
  {
    WAPIX px(top, 1);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 4; ++x) px.SetPixel(x, y, 100, 110, 120);
  }
  CLayer *upper = new CLayer(top, POINT{0, 0}, FALSE, nullptr, 0);
  ASSERT_TRUE(idoc->AddLayer(upper, FALSE));
  upper->Release();
  top->Release();
  ASSERT_EQ(LVGetActiveLayer(s, doc), 1);
  const int stepsBefore = idoc->Backups().UndoCount();

  WA *edited = LVGetObjWA(s, doc, 0), *active = LVGetLayerImageWA(s, doc, 1);
  EXPECT_EQ(edited, active);
  if (active) active->Release();
  ASSERT_TRUE(edited);
  WORD id = LVGetRegToolIDNumber(s, "Test_Invert");
  ASSERT_NE(id, 0);
  LVTOOLINSTANCE *area = LVCreateToolInstanceByIDNumber(s, id, nullptr);
  ASSERT_NE(area, nullptr) << LVGetErrorCode(s);
  LVTOOLINSTANCE *effect = nullptr;
  ASSERT_EQ(LVGetParameter(s, area, 1, 0, &effect), 0);
  ASSERT_NE(effect, nullptr);
  int mode = 1;
  LVRECT whole = {0, 0, 4, 6};
  FRAGMENT *f = CreateRectFrg(&whole, 0);
  ASSERT_EQ(LVSetParameterByRef(s, effect, LVSP_INFRG, 0, &f), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_INWA, 0, &edited), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_OUTMODE, 0, &mode), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_IMAGEOBJ, 0, &doc), 0);
  ASSERT_EQ(LVToolExecute(s, effect, 1, 2, nullptr, nullptr), 0) << LVGetErrorCode(s);
  LVDeleteTool(s, effect);
  LVDeleteTool(s, area);
  DeleteFragment(f);
  edited->Release();

  auto layerPixel = [&](int layer, int x, int y) {
    WA *w = LVGetLayerImageWA(s, doc, layer);
    P p = PixelOf(w, x, y);
    if (w) w->Release();
    return p;
  };
  auto shown = [&](int x, int y) {  // as the window shows it
    const COLORREF c = ShellTest::ViewPixel(idoc, x, y);
    return P{GetRValue(c), GetGValue(c), GetBValue(c)};
  };
  // the active layer changed, the one below did not; the window shows the new composite
  EXPECT_EQ(layerPixel(1, 2, 3), (P{155, 145, 135}));
  EXPECT_EQ(layerPixel(0, 2, 3), (P{10, 20, 30}));
  LVInvalidateObjRect(s, doc, nullptr, 0, 0);
  EXPECT_EQ(shown(2, 3), (P{155, 145, 135}));
  EXPECT_EQ(shown(6, 3), (P{10, 20, 30}));
  // one step, the document's, named after the tool
  EXPECT_EQ(idoc->Backups().UndoCount(), stepsBefore + 1);
  EXPECT_STREQ(static_cast<const char *>(idoc->StepState().name), "Invert colours");
  // undo restores the layer and the picture; redo brings the edit back; each answers what it did
  EXPECT_EQ(LVUndoObj(s, doc), 1);
  EXPECT_EQ(layerPixel(1, 2, 3), (P{100, 110, 120}));
  EXPECT_EQ(shown(2, 3), (P{100, 110, 120}));
  EXPECT_EQ(idoc->Backups().UndoCount(), stepsBefore);
  EXPECT_EQ(LVRedoObj(s, doc), 1);
  EXPECT_EQ(layerPixel(1, 2, 3), (P{155, 145, 135}));
  EXPECT_EQ(shown(2, 3), (P{155, 145, 135}));
  EXPECT_EQ(LVRedoObj(s, doc), 0);
  // the layer's rectangle through the site; an empty rectangle is refused
  EXPECT_EQ(LVResizeLayerTo(s, doc, 1, 0, 0, 6, 6), 1);
  RECT rc = {};
  EXPECT_EQ(LVGetLayerRect(s, doc, 1, &rc), 1);
  EXPECT_EQ(rc.right, 6);
  EXPECT_EQ(LVResizeLayerTo(s, doc, 1, 5, 0, 5, 6), 0);
  EXPECT_EQ(LVResizeLayerTo(s, doc, 7, 0, 0, 6, 6), 0);
  for (int k = stepsBefore; k >= 0; --k) LVUndoObj(s, doc);
  EXPECT_EQ(LVUndoObj(s, doc), 0);
  theApp.CloseDocument(idoc);
  image->Release();
}

namespace {
// The test module's tool that fails at a row ("Test_Fail", failing at failAt, or never for -1)
// run through the host on the document's picture (the one a run taken back put back) under
// the selection, with its undo step; the run's result is expected.
void RunTestFail(LVSITE *s, void *doc, FRAGMENT *selection, int failAt, int expected) {
  ZkWA2000::WA *edited = LVGetObjWA(s, doc, 0);
  ASSERT_TRUE(edited);
  LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Fail");
  ASSERT_NE(t, nullptr) << LVGetErrorCode(s);
  int mode = 1;
  ASSERT_EQ(LVSetParameterByRef(s, t, LVSP_INFRG, 0, &selection), 0);
  ASSERT_EQ(LVSetParameter(s, t, LVSP_INWA, 0, &edited), 0);
  ASSERT_EQ(LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode), 0);
  ASSERT_EQ(LVSetParameter(s, t, LVSP_IMAGEOBJ, 0, &doc), 0);
  ASSERT_EQ(LVSetParameter(s, t, 5, 0, &failAt), 0);
  EXPECT_EQ(LVToolExecute(s, t, 1, 2, nullptr, nullptr), expected);
  LVResetError(s);
  LVDeleteTool(s, t);
  edited->Release();
}
}  // namespace

// A tool run that fails after it recorded its step (here at its first row, as a tool refuses
// an image it cannot work on) takes the step back: the document's undo and redo steps, its
// current step and its modified flag are as before the run, and Redo still redoes the step
// undone before it.
TEST(Site, AFailedToolRunTakesItsStepBack) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  HWND view = nullptr;
  WA *image = NewUniformImage(s, "failed run", &view);
  ASSERT_TRUE(view);
  void *doc = LVGetImageObj(s, view);
  CLvex40Doc *idoc = docwin::FromToolHandle(doc);
  ASSERT_TRUE(idoc);
  ASSERT_TRUE(idoc->CreateBackup("Flip"));
  ASSERT_EQ(LVUndoObj(s, doc), 1);  // "Flip" waits to be redone
  const int undo = idoc->Backups().UndoCount(), redo = idoc->Backups().RedoCount();
  const std::string current = static_cast<const char *>(idoc->StepState().name);
  ASSERT_EQ(redo, 1);
  docwin::SetModified(idoc, 0);
  ASSERT_FALSE(idoc->IsModified());

  LVRECT whole = {0, 0, 8, 6};
  FRAGMENT *f = CreateRectFrg(&whole, 0);
  ASSERT_NO_FATAL_FAILURE(RunTestFail(s, doc, f, 0, 7));
  DeleteFragment(f);

  EXPECT_EQ(idoc->Backups().UndoCount(), undo);
  EXPECT_EQ(idoc->Backups().RedoCount(), redo);
  EXPECT_EQ(static_cast<const char *>(idoc->StepState().name), current);
  EXPECT_FALSE(idoc->IsModified());
  EXPECT_EQ(LVRedoObj(s, doc), 1);
  EXPECT_STREQ(static_cast<const char *>(idoc->StepState().name), "Flip");
  theApp.CloseDocument(idoc);
  image->Release();
}

// A tool run reaches the visible, recording script window once it is over, and only when it
// went through: the run failing at its first row (as a tool refuses, or as the user cancels the
// file a run asks for) writes nothing, which played back would stop at its line; the same run
// going through writes the active layer and its statement.
TEST(Site, AToolRunIsRecordedOnceOverAndOnlyWhenItWentThrough) {
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  CMainFrame *frame = theApp.m_mainFrame;
  if (!frame->m_scriptExists) frame->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  ASSERT_TRUE(frame->m_scriptExists && frame->m_script);
  CLangWnd *w = frame->m_script;
  w->ShowWindow(SW_SHOWNA);
  if (!w->IsRecording()) ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
  HWND view = nullptr;
  WA *image = NewUniformImage(s, "recorded run", &view);
  ASSERT_TRUE(view);
  void *doc = LVGetImageObj(s, view);
  CLvex40Doc *idoc = docwin::FromToolHandle(doc);
  ASSERT_TRUE(idoc);
  LVRECT whole = {0, 0, 8, 6};
  FRAGMENT *f = CreateRectFrg(&whole, 0);
  const struct {
    int failAt, result;
    bool recorded;
  } cases[] = {{0, 7, false}, {-1, 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    w->SetText("");
    ASSERT_NO_FATAL_FAILURE(RunTestFail(s, doc, f, c.failAt, c.result));
    const std::string text = w->GetText();
    if (c.recorded) {
      // the selection, the layer, then the tool's own line
      const size_t layer = text.find("AddRect(0,0,8,6,14);\r\nSetActiveLayer(0);\r\n");
      EXPECT_EQ(text.rfind("FreeAllFrags();\r\n", 0), 0u) << text;
      ASSERT_NE(layer, std::string::npos) << text;
      EXPECT_GT(text.size(), layer + strlen("AddRect(0,0,8,6,14);\r\nSetActiveLayer(0);\r\n")) << text;
    } else {
      EXPECT_EQ(text, "");
    }
  }
  w->SetText("");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
  DeleteFragment(f);
  theApp.CloseDocument(idoc);
  image->Release();
}

// A program folder without its settings file starts with the settings the program carries (the
// shipped file, its tool modules); a settings file that is there is never replaced.
TEST(SettingsFile, MissingIsMadeFromTheCarriedSettingsAndAPresentOneIsKept) {
  std::ifstream shipped(LV_SHIPPED_INI, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(DefaultSettings(), expected);
  const std::string dir = ShellTest::dir + "/settingsfile";
  std::filesystem::create_directories(dir);
  auto read = [](const std::string &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  const struct {
    const char *name;
    const char *existing;  // null: missing
    bool ok;
    const char *after;  // null: the carried settings
  } cases[] = {{"missing.INI", nullptr, true, nullptr},
               {"own.INI", "[TOOLS]\nTOOLNUMBER=0\n", true, "[TOOLS]\nTOOLNUMBER=0\n"},
               {"empty.INI", "", true, ""},
               {"no-such-folder/lvex50.INI", nullptr, false, nullptr}};
  for (auto &c : cases) {
    const std::string path = dir + "/" + c.name;
    if (c.existing) std::ofstream(path, std::ios::binary) << c.existing;
    std::string why;
    EXPECT_EQ(EnsureSettingsFile(path, &why), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(read(path), c.after ? std::string(c.after) : expected) << c.name;
    } else {
      EXPECT_NE(why.find(path), std::string::npos) << why;
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
  // nothing half-written is left beside them
  for (auto &e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
  std::filesystem::remove_all(dir);
}
