// The program's bars: the resource pairs (252 <-> 253 by the small-buttons flag), the
// selection-tool bar built from the registered area tools (pictures by internal name,
// hidden when none is registered, the focus left where it was when it is made or reset),
// tips, double-click shortcuts, the tools bar from an all-unregistered "DefTools" list, the
// attribute bar.
#include <gtest/gtest.h>

#include <cstring>

#include <hostapi.h>
#include <testhost.h>

#include <filesystem>

#include "uiframework.h"

namespace {

// Builds each bar inside a real frame window and checks its buttons, pictures, tips and commands.
// The bars ask a shared site record for their tools; BarsSite and the tools-bar tests put
// callbacks into it and clear them at the end, so nothing carries over to the next test. The
// callbacks reach their data through globals because they capture nothing. CBarsFrame keeps the
// commands a bar sends, and the "DefTools" profile entries decide what the tools bar contains.
class CBarsFrame : public CFrameWnd {
 public:
  std::vector<UINT> m_commands;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    m_commands.push_back(LOWORD(wParam));
    return CFrameWnd::OnCommand(wParam, lParam);
  }
};

struct MainFrame {
  CBarsFrame *f = new CBarsFrame;
  MainFrame() {
    // EXPECT and not ASSERT, because a failing ASSERT returns from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(f->Create(nullptr, "main", WS_POPUP, CRect(0, 0, 700, 300)));
    f->EnableDocking(CBRS_ALIGN_ANY);
    f->ShowWindow(SW_SHOW);
    AfxGetApp()->m_pMainWnd = f;
  }
  ~MainFrame() {
    // Cleared first, so the application never points at a destroyed window; the frame object then
    // deletes itself.
    AfxGetApp()->m_pMainWnd = nullptr;
    f->DestroyWindow();
  }
};

std::vector<LvAreaTool> g_tools;
int g_attributesShown = 0;

struct BarsSite {
  explicit BarsSite(std::vector<LvAreaTool> tools) {
    // Moved into the global before the site is set, since the callbacks read it. There can be one
    // BarsSite at a time, and pointers from areaTool hold only until the list is replaced.
    g_tools = std::move(tools);
    LvUiSite s = UiSite();
    s.areaToolCount = [] { return int(g_tools.size()); };
    s.areaTool = [](int i) -> const LvAreaTool * { return &g_tools[size_t(i)]; };
    s.showPaintAttributes = [] { g_attributesShown++; };
    s.toolMenuText = [](UINT command, char *text, int size) {
      snprintf(text, size_t(size), "Tool %u", command);
      return TRUE;
    };
    SetUiSite(s);
  }
  ~BarsSite() {
    // Starts from the current record and clears just these four entries, so other callbacks stay
    // in place.
    LvUiSite s = UiSite();
    s.areaToolCount = nullptr;
    s.areaTool = nullptr;
    s.showPaintAttributes = nullptr;
    s.toolMenuText = nullptr;
    SetUiSite(s);
  }
};

LvAreaTool Tool(UINT command, const char *name, const char *display, HBITMAP bitmap = nullptr) {
  LvAreaTool t{};
  t.command = command;
  // The struct starts zeroed and one byte is held back, so a name that is too long is cut but
  // still ends in 0.
  strncpy(t.name, name, sizeof t.name - 1);
  strncpy(t.displayName, display, sizeof t.displayName - 1);
  t.bitmap = bitmap;
  return t;
}

std::vector<UINT> Visible(CCToolBar &bar) {
  std::vector<UINT> v;
  for (int i = 0; i < bar.GetButtonCount(); i++) {
    TBBUTTON b{};
    bar.SendMessage(TB_GETBUTTON, WPARAM(i), LPARAM(&b));
    // Separators are included and come out as 0 in the expected lists.
    if (!(b.fsState & TBSTATE_HIDDEN)) v.push_back(bar.ItemCommand(i));
  }
  return v;
}

int ImageIndex(CCToolBar &bar, UINT command) {
  int i = bar.CommandToIndex(command);
  // Zeroed first, so a command missing from the bar would read as image 0 as well; its presence is
  // checked through Visible.
  TBBUTTON b{};
  bar.SendMessage(TB_GETBUTTON, WPARAM(i), LPARAM(&b));
  return b.iBitmap;
}

TEST(ProgramBars, ResourcePairsFollowTheSmallButtonsFlag) {
  // Pairs are followed both ways, such as 252 to 253 and back. An id already in the wanted size,
  // or one without a partner like 400, is returned unchanged.
  struct {
    UINT id;
    BOOL small;
    UINT expected;
  } cases[] = {{252, TRUE, 253}, {253, FALSE, 252}, {252, FALSE, 252}, {180, TRUE, 254}, {6, TRUE, 255},
               {228, TRUE, 256}, {246, TRUE, 257}, {257, FALSE, 246}, {400, TRUE, 400}};
  for (auto &c : cases) EXPECT_EQ(CLVToolBar::PairedResource(c.id, c.small), c.expected) << c.id;
  MainFrame m;
  CLVToolBar bar;
  bar.m_resourceId = 252;
  ASSERT_TRUE(bar.Create(m.f, WS_CHILD | WS_VISIBLE | CBRS_TOP));
  // This only changes the resource id; the buttons are loaded from it by ResetButtons.
  bar.SetSmallButtons(TRUE);
  ASSERT_EQ(bar.m_resourceId, 253u);
  ASSERT_TRUE(bar.ResetButtons());
  EXPECT_EQ(Visible(bar), (std::vector<UINT>{32945, 32896, 32889}));
  bar.SetSmallButtons(FALSE);
  EXPECT_EQ(bar.m_resourceId, 252u);
}

TEST(ProgramBars, SelectBarWithoutAreaToolsStaysHidden) {
  BarsSite site({});
  MainFrame m;
  CSelectBar bar;
  bar.m_resourceId = 228;
  ASSERT_TRUE(CreateSelectBar(&bar, m.f, nullptr));
  EXPECT_FALSE(bar.IsWindowVisible());
  // Hidden buttons still count: all 16 from the resource are there and none is visible.
  EXPECT_EQ(bar.GetButtonCount(), 16);
  EXPECT_TRUE(Visible(bar).empty()) << "the resource buttons are hidden";
}

TEST(ProgramBars, SelectBarBuiltFromTheAreaTools) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP own = ::CreateCompatibleBitmap(screen, 24, 24);
  ::ReleaseDC(nullptr, screen);
  // One tool for each source of a picture: a known internal name, a bitmap of its own, and neither
  // of the two.
  BarsSite site({Tool(40010, "Area_Rect", "&Rectangle"), Tool(40011, "Area_Mine", "M&ine", own),
                 Tool(40012, "Area_Unknown", "Unk&nown")});
  MainFrame m;
  CSelectBar bar;
  bar.m_resourceId = 228;
  ASSERT_TRUE(CreateSelectBar(&bar, m.f, nullptr));
  EXPECT_TRUE(bar.IsWindowVisible());
  EXPECT_TRUE(bar.m_added);
  // The area tools stand in their registered order between the first separator and 32930.
  EXPECT_EQ(Visible(bar), (std::vector<UINT>{32826, 0, 40010, 40011, 40012, 32930, 0, 40030, 0, 40031, 40035,
                                             40036, 33085}));
  EXPECT_EQ(ImageIndex(bar, 32826), 0) << "the picture of 32957";
  EXPECT_EQ(ImageIndex(bar, 40010), 6) << "Area_Rect shows the picture of 32963";
  // The resource's pictures take the indexes 0 to 15, so the first one added gets 16.
  EXPECT_EQ(ImageIndex(bar, 40011), 16) << "its own bitmap, added behind the resource's";
  EXPECT_EQ(ImageIndex(bar, 40012), 0) << "an unknown name has image 0";
  EXPECT_EQ(ImageIndex(bar, 33085), 15) << "the picture of 33086";
  EXPECT_NE(dynamic_cast<CMySBComboBox *>(bar.ControlAt(bar.CommandToIndex(40030))), nullptr);

  CString text;
  // The command text loses the menu's ampersand, "M&ine" becoming "Mine", while the tooltip text
  // below keeps it.
  bar.GetCommandText(40011, text);
  EXPECT_STREQ(text.GetString(), "Mine");
  CLVToolBar::GetToolTipText(40012, text);
  EXPECT_STREQ(text.GetString(), "Unk&nown");
  // 600 is no area tool, so its tip comes from the site's toolMenuText; 32889 has a text of its
  // own that wins over "Tool 32889".
  CLVToolBar::GetToolTipText(600, text);
  EXPECT_STREQ(text.GetString(), "Tool 600");
  CLVToolBar::GetToolTipText(32889, text);
  EXPECT_STREQ(text.GetString(), "Paint brush");
  CLVToolBar::GetToolTipText(32896, text);
  EXPECT_EQ(text.GetLength(), 79);
  ::DeleteObject(own);
}

// The bar's selection-logic box is made again at every reset (large buttons, the
// customisation's Reset): the keys stay with the window the user works in.
TEST(ProgramBars, SelectBarBuiltOrResetLeavesTheFocusWhereItWas) {
  BarsSite site({Tool(40010, "Area_Rect", "&Rectangle")});
  MainFrame m;
  HWND view = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 100, 200, 100, m.f->m_hWnd, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(view, nullptr);
  ::SetFocus(view);
  ASSERT_EQ(::GetFocus(), view);
  CSelectBar bar;
  bar.m_resourceId = 228;
  ASSERT_TRUE(CreateSelectBar(&bar, m.f, nullptr));
  // Makes sure the selection-logic box really exists, since without it the focus checks would
  // prove nothing.
  ASSERT_NE(bar.ControlAt(bar.CommandToIndex(40030)), nullptr);
  EXPECT_EQ(::GetFocus(), view) << "after the bar was made";
  bar.SetSmallButtons(FALSE);
  ASSERT_TRUE(bar.ResetButtons());
  bar.AdjustLayout();
  EXPECT_EQ(::GetFocus(), view) << "after the bar was reset";
  ::DestroyWindow(view);
}

TEST(ProgramBars, DoubleClickRunsTheShortcutAndActivatesOnlyAnUncheckedTool) {
  BarsSite site({});
  MainFrame m;
  CLVToolBar bar;
  bar.m_resourceId = 252;
  ASSERT_TRUE(bar.Create(m.f, WS_CHILD | WS_VISIBLE | CBRS_TOP));
  ASSERT_TRUE(bar.ResetButtons());
  m.f->RecalcLayout();
  RECT r;
  bar.GetItemRect(2, &r);  // 32889, a painting tool
  LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The counter is global and may hold calls from earlier tests.
  g_attributesShown = 0;
  bar.SendMessage(WM_LBUTTONDBLCLK, 0, at);
  EXPECT_EQ(m.f->m_commands, (std::vector<UINT>{32889}));
  EXPECT_EQ(g_attributesShown, 1);
  // Once the tool is checked, a double-click must still show the attributes, raising the count to
  // 2, but the command list keeps its single entry.
  bar.SendMessage(TB_CHECKBUTTON, 32889, TRUE);
  bar.SendMessage(WM_LBUTTONDBLCLK, 0, at);
  EXPECT_EQ(m.f->m_commands, (std::vector<UINT>{32889})) << "a checked tool is not sent again";
  EXPECT_EQ(g_attributesShown, 2);
  // the dropper picks the swatch chosen last
  bar.GetItemRect(0, &r);
  SetColorChoiceFlag(0);
  // Checked beforehand so that the dropper's own command is not sent; with the flag at 0 the last
  // command must be 1168.
  bar.SendMessage(TB_CHECKBUTTON, 32945, TRUE);
  bar.SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  EXPECT_EQ(m.f->m_commands.back(), 1168u);
  // The flag outlives the test, so it is not left at 0.
  SetColorChoiceFlag(1);
}

TEST(ProgramBars, ToolsBarOfUnregisteredToolsIsEmptyHiddenAndCannotBeShown) {
  LvUiSite s = UiSite();
  static LVSITE fakeSite{};
  s.hostSite = [] { return &fakeSite; };
  // Three tools are reported although neither listed name is known, so the bar must end up empty
  // through the failed lookups and not through a count of 0.
  s.registeredToolCount = [] { return 3; };
  SetUiSite(s);
  CWinApp *app = AfxGetApp();
  app->WriteProfileInt("DefTools", "count", 2);
  app->WriteProfileString("DefTools", "tool0", "No_Such_Tool");
  app->WriteProfileString("DefTools", "tool1", "Nor_This_One");
  MainFrame m;
  CToolsBar bar;
  ASSERT_TRUE(bar.Create(m.f, WS_CHILD | WS_VISIBLE | CBRS_TOP));
  ASSERT_TRUE(bar.ResetButtons());
  EXPECT_EQ(bar.GetButtonCount(), 0);
  EXPECT_FALSE(bar.m_hasButtons);
  EXPECT_FALSE(bar.CanBeHidden());
  EXPECT_FALSE(bar.IsWindowVisible());
  s.hostSite = nullptr;
  s.registeredToolCount = nullptr;
  SetUiSite(s);
  // The profile outlives the test; a count of 0 keeps later bars from reading these names.
  app->WriteProfileInt("DefTools", "count", 0);
}

// Lets the callbacks reach the host, which is a local variable of the test.
TestHost *g_host = nullptr;

TEST(ProgramBars, ToolsBarFromDefToolsWithTheDefaultPicture) {
  std::string dir = TestTempDir("uif_toolsbar");
  TestHost host(dir + "/LVEXDB.DAT", {"testmodules/lvtm_effects.so"});
  ASSERT_TRUE(host.Start());
  g_host = &host;
  // The id is looked up by name and must not be 0, or the bar would have no tool to show.
  WORD invert = LVGetRegToolIDNumber(&host.site, "Test_Invert");
  ASSERT_NE(invert, 0);
  LvUiSite s = UiSite();
  s.hostSite = [] { return &g_host->site; };
  s.registeredToolCount = [] { return 3; };
  // Only this tool has a command. Test_GreyOnly gets 0 and is left off the bar although it is
  // registered.
  s.toolCommand = [](WORD tool) { return tool == LVGetRegToolIDNumber(&g_host->site, "Test_Invert") ? 600u : 0u; };
  SetUiSite(s);
  CWinApp *app = AfxGetApp();
  app->WriteProfileInt("DefTools", "count", 4);
  app->WriteProfileString("DefTools", "tool0", "Test_Invert");
  app->WriteProfileString("DefTools", "tool1", "sep");
  app->WriteProfileString("DefTools", "tool2", "No_Such_Tool");
  app->WriteProfileString("DefTools", "tool3", "Test_GreyOnly");  // registered, but no command
  {
    // The inner block destroys the bar and the frame while the host is still running.
    MainFrame m;
    CToolsBar bar;
    ASSERT_TRUE(bar.Create(m.f, WS_CHILD | WS_VISIBLE | CBRS_TOP));
    // The small sizes are set before the buttons are built, which is why the default picture is
    // made as 17 x 16.
    bar.SetBitmapSize(ToolBarImageSize(TRUE));
    bar.SetButtonSize(ToolBarButtonSize(TRUE));
    ASSERT_TRUE(bar.ResetButtons());
    // The separator remains as 0 even though both tools listed after it are dropped.
    EXPECT_EQ(Visible(bar), (std::vector<UINT>{600, 0}));
    EXPECT_TRUE(bar.m_hasButtons);
    EXPECT_TRUE(bar.CanBeHidden());
    ASSERT_EQ(bar.m_bitmaps.size(), 1u) << "the program's default tool picture";
    BITMAP bi{};
    ::GetObjectA(bar.m_bitmaps[0], sizeof bi, &bi);
    EXPECT_EQ(bi.bmWidth, 17);
    EXPECT_EQ(bi.bmHeight, 16);
  }
  app->WriteProfileInt("DefTools", "count", 0);
  // The callbacks go before the host is stopped, so nothing can reach it through the site
  // afterwards.
  s.hostSite = nullptr;
  s.registeredToolCount = nullptr;
  s.toolCommand = nullptr;
  SetUiSite(s);
  host.Stop();
  g_host = nullptr;
  std::filesystem::remove_all(dir);
}

TEST(ProgramBars, AttributeBarButtonsTipsAndHelp) {
  MainFrame m;
  CAttribBar bar;
  ASSERT_TRUE(bar.Create(WS_VISIBLE | TBSTYLE_TOOLTIPS, CRect(0, 0, 300, 30), m.f, 99));
  // The bar keeps its own id 214 whatever id is passed to Create, here 99.
  EXPECT_EQ(bar.GetDlgCtrlID(), 214);
  std::vector<int> ids;
  int n = int(bar.SendMessage(TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < n; i++) {
    TBBUTTON b{};
    bar.SendMessage(TB_GETBUTTON, WPARAM(i), LPARAM(&b));
    ids.push_back(b.idCommand);
    if (b.idCommand == 32904) {
      EXPECT_TRUE(b.fsStyle & TBSTYLE_CHECK);
    }
  }
  EXPECT_EQ(ids, (std::vector<int>{32904, 0, 32905, 32906, 32907, 32908, 0, 32909, 32910, 32911}));
  NMTTDISPINFOA tip{};
  tip.hdr.code = TTN_NEEDTEXTA;
  tip.hdr.idFrom = 32911;
  // Sends the tooltip request straight to the bar with the command in idFrom; the bar answers by
  // setting lpszText.
  bar.SendMessage(WM_NOTIFY, 0, LPARAM(&tip));
  EXPECT_STREQ(tip.lpszText, "Remove from predefined");
  // MFC's base for control help ids is 0x50000; with the bar's id 214 added the result is 0x500D6.
  EXPECT_EQ(bar.SendMessage(WM_HELPHITTEST, 0, 0), LRESULT(0x50000 + 214));
}

}  // namespace
