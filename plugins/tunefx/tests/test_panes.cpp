// The panes in a tool window of the test host: a number typed out of range into a level
// edit is held to it; queued refresh requests give one refresh; a saved curve loads back
// equal and switches the spline style to freehand.
#include <hostsel.h>

#include <cstring>

#include "colourtest.h"

namespace {

int g_updates = 0;
INT_PTR CountUpdate(LVHOSTINTERFACE *, HWND) { return ++g_updates; }
int Flat(LVHOSTINTERFACE *, void *) { return 1; }
int HelpPath(LVHOSTINTERFACE *, char *b, int n) {
  std::snprintf(b, size_t(n), "/tmp/LVEX.HLP");
  return 1;
}
std::string g_gadgetPath;
int Gadget(LVHOSTINTERFACE *, HWND, const char *, int, const char *, const char *ext, char *path, int size, int) {
  if (std::strcmp(ext, "LVC")) return 0;
  std::snprintf(path, size_t(size), "%s", g_gadgetPath.c_str());
  return 1;
}

struct PaneFixture : ColourHost {
  LVTOOLINSTANCE *area = nullptr, *tool = nullptr;
  HWND win = nullptr;
  int shift = 0;
  WA *image = nullptr;

  void SetUp() override {
    ColourHost::SetUp();
    HMODULE ctl = LoadLibraryA("ctlkit");
    auto start = reinterpret_cast<BOOL (*)(HINSTANCE)>(reinterpret_cast<void *>(GetProcAddress(ctl, MAKEINTRESOURCEA(1))));
    if (start) start(GetModuleHandleA(nullptr));
    LoadLibraryA("thumbkit");
    std::vector<int> px(16 * 16 * 3);
    for (size_t i = 0; i < px.size(); ++i) px[i] = int(i % 256);
    image = MakeWA(16, 16, 16, px);
    host->SetImage(image);
    host->tables[LVIF_E][3] = reinterpret_cast<void *>(&CountUpdate);
    host->tables[LVIF_B][25] = reinterpret_cast<void *>(&Gadget);
    host->tables[LVIF_F][14] = reinterpret_cast<void *>(&Flat);
    host->tables[LVIF_A][12] = reinterpret_cast<void *>(&HelpPath);  // one layer: the colour tools animate
  }
  void Open(const char *name) {
    area = LVCreateToolInstance(s, name, nullptr);
    ASSERT_NE(area, nullptr) << name;
    LVGetParameter(s, area, 1, 0, &tool);
    ASSERT_NE(tool, nullptr);
    LVTOOLWND *w = nullptr;
    LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
    win = LVGetPaneDialogWindow(s, w);
    ASSERT_NE(win, nullptr);
    for (LVPANEGROUP *p = LVGetNextPane(s, w, nullptr); p; p = LVGetNextPane(s, w, p))
      if (LVGetPaneData(s, p) && LVGetPaneData(s, p)->tool == tool) shift = LVGetPaneIDShift(s, p);
    if (w) LVReleaseToolWnd(w);
  }
  HWND Item(int id) { return GetDlgItem(win, id + shift); }
  void TearDown() override {
    LVPreview_Destroy();
    if (tool) LVDeleteTool(s, tool);
    if (area) {
      LVCloseAllToolTuners(s, area);
      LVDeleteTool(s, area);
    }
    if (image) image->Release();
    ColourHost::TearDown();
  }
};

std::string Text(HWND w) {
  char b[64] = {};
  GetWindowTextA(w, b, sizeof b);
  return b;
}

}  // namespace

TEST_F(PaneFixture, LevelEditHoldsTypedNumbersToTheRange) {
  Open("adjust_levels");
  HWND edit = Item(1288);  // output black
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  LvDriverType("300");
  LvDriverPump(nullptr);
  EXPECT_EQ(Text(edit), "255");
  int v = -1;
  LVGetParameter(s, tool, 2, 0, &v);
  EXPECT_EQ(v, 255);
}

// Keys typed over a field's selected text, then the field left, as a user does: a row's
// value is the parameter afterwards (the levels' gamma as its exponent x 1000). Each row
// starts from what the rows before it left.
struct TypedRow {
  int field;
  const char *keys, *typed, *left;
  int param, value;
};

void TypeRows(PaneFixture &f, const TypedRow *rows, size_t n, int elsewhere) {
  for (size_t i = 0; i < n; ++i) {
    const TypedRow &r = rows[i];
    HWND edit = f.Item(r.field);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    if (*r.keys) LvDriverType(r.keys);
    else SendMessageA(edit, WM_CHAR, VK_BACK, 0);
    LvDriverPump(nullptr);
    EXPECT_EQ(Text(edit), r.typed) << r.field << " " << r.keys;
    SetFocus(f.Item(elsewhere));
    LvDriverPump(nullptr);
    EXPECT_EQ(Text(edit), r.left) << r.field << " " << r.keys;
    int v = -1;
    LVGetParameter(f.s, f.tool, r.param, 0, &v);
    EXPECT_EQ(v, r.value) << r.field << " " << r.keys;
  }
}

TEST_F(PaneFixture, LevelFieldsTakeTypingOverTheOldValue) {
  Open("adjust_levels");
  const TypedRow rows[] = {
      {1287, "80", "80", "80", 0, 80},      {1287, "100", "100", "100", 0, 100},  // typed over the old value
      {1287, "300", "255", "253", 0, 253},  // the top at once; the black then stays below the white
      {1287, "-5", "0", "0", 0, 0},         {1287, "abc", "abc", "0", 0, 0},     {1289, "", "", "255", 3, 255},
      {1285, "0.5", "0.5", "0.5", 4, 2000},  // "0" on the way is not rewritten while typing
      {1285, "12", "9.90", "9.90", 4, 100}, {1285, "0", "0", "0.10", 4, 9900},
  };
  TypeRows(*this, rows, std::size(rows), 1288);
}

// The gamma edit shows the exponent to hundredths of its reciprocal, which read back would be
// another exponent: the exponent typed or set with the trackbar stays through the pane showing
// it again (a channel change there and back, a new input of the same kind), round after round.
TEST_F(PaneFixture, GammaShownAgainKeepsTheExponent) {
  Open("adjust_levels");
  struct Row {
    const char *keys;  // typed into the gamma edit; none: the trackbar moved to `pos`
    int pos, value;     // the exponent x 1000 afterwards
    const char *shown;  // the edit after the channel change
  };
  const Row rows[] = {
      {"1.50", 0, 660, "1.52"}, {"1.30", 0, 760, "1.32"}, {"3.00", 0, 330, "3.03"},
      {"", 100, 1390, "0.72"},  // the trackbar's 1.392 as 1.39, shown "0.72", read 1.38
  };
  HWND combo = Item(104), gamma = Item(1285), bar = Item(1293);
  ASSERT_TRUE(combo && gamma && bar);
  LVSetParameter(s, tool, LVSP_INWA, 0, &image);  // a colour input: the channels to choose
  ASSERT_TRUE(IsWindowEnabled(combo));
  for (const Row &r : rows) {
    if (*r.keys) {
      SetFocus(gamma);
      SendMessageA(gamma, EM_SETSEL, 0, -1);
      LvDriverType(r.keys);
      LvDriverPump(nullptr);
      SetFocus(Item(1288));
    } else {
      SendMessageA(bar, TBM_SETPOS, TRUE, r.pos);
      SendMessageA(win, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(bar));
    }
    LvDriverPump(nullptr);
    int v = -1;
    LVGetParameter(s, tool, 4, 0, &v);
    EXPECT_EQ(v, r.value) << r.keys << r.pos;
    for (int round = 0; round < 2; ++round) {
      for (int channel : {1, 0}) {  // Red and back to Composite
        SendMessageA(combo, CB_SETCURSEL, WPARAM(channel), 0);
        SendMessageA(win, WM_COMMAND, MAKEWPARAM(104 + shift, CBN_SELCHANGE), LPARAM(combo));
      }
      LvDriverPump(nullptr);
      EXPECT_EQ(Text(gamma), r.shown) << r.keys << r.pos << " round " << round;
      LVGetParameter(s, tool, 4, 0, &v);
      EXPECT_EQ(v, r.value) << r.keys << r.pos << " round " << round;
    }
    LVSetParameter(s, tool, LVSP_INWA, 0, &image);  // the pane shows the values again
    LvDriverPump(nullptr);
    LVGetParameter(s, tool, 4, 0, &v);
    EXPECT_EQ(v, r.value) << r.keys << r.pos << " after a new input";
  }
  WA *none = nullptr;
  LVSetParameter(s, tool, LVSP_INWA, 0, &none);
}

TEST_F(PaneFixture, HueSaturationFieldsHoldTypingToTheRanges) {
  Open("adjust_hs");
  const TypedRow rows[] = {
      {1222, "50", "50", "50", 1, 50},        {1222, "abc", "50", "50", 1, 50},  // digits only
      {1222, "150", "100", "100", 1, 100},    {1223, "", "", "0", 2, 0},
      {1221, "abc", "abc", "0", 0, 0},        {1221, "-200", "-180", "-180", 0, -180},
      {1221, "90", "90", "90", 0, 90},
  };
  TypeRows(*this, rows, std::size(rows), 1206);
}

TEST_F(PaneFixture, QueuedRefreshRequestsGiveOneRefresh) {
  Open("adjust_levels");
  ASSERT_EQ(LVPreview_Init(s), 1);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  LvDriverPump(nullptr);
  for (int i = 0; i < 20; ++i) LVPreview_Wait();
  g_updates = 0;
  for (int i = 0; i < 5; ++i) PostMessageA(win, 1041, 0, 0);
  LvDriverPump(nullptr);
  for (int i = 0; i < 20; ++i) LVPreview_Wait();
  EXPECT_EQ(g_updates, 1) << "one animation start redraws the window once";
}

TEST_F(PaneFixture, ASavedCurveLoadsBackEqualAndSplineBecomesFreehand) {
  g_gadgetPath = dir + "/saved.lvc";
  Open("adjust_gamma");
  ASSERT_EQ(SendMessageA(Item(1003), CB_GETCURSEL, 0, 0), 0) << "spline style";
  BYTE curve[256];
  for (int i = 0; i < 256; ++i) curve[i] = BYTE(255 - i / 2);
  SendMessageA(win, 1538, 0, LPARAM(curve));  // the editor's notice of a drawn curve
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(380 + shift, BN_CLICKED), LPARAM(Item(380)));  // save
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(1002 + shift, BN_CLICKED), LPARAM(Item(1002)));  // reset channel
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(381 + shift, BN_CLICKED), LPARAM(Item(381)));  // load
  EXPECT_EQ(SendMessageA(Item(1003), CB_GETCURSEL, 0, 0), 1) << "freehand after loading";
  // the loaded curve is the tool's: a run on grey pixels maps through it
  std::vector<int> grey(256);
  for (int i = 0; i < 256; ++i) grey[size_t(i)] = i;
  WA *wa = MakeWA(8, 16, 16, grey);
  EXPECT_EQ(RunOn(tool, wa), 0);
  std::vector<int> out = Samples(wa);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[size_t(i)], curve[i]) << i;
  wa->Release();
}

TEST_F(PaneFixture, ContextHelpOfTheListedControlsOnly) {
  Open("adjust_levels");
  LvClearHelpRequests();
  for (int id : {1287, 1293, 1294}) {  // input black, the gamma trackbar, a text not in the table
    HELPINFO hi = {sizeof hi, HELPINFO_WINDOW, id + shift, Item(id), 0, {0, 0}};
    SendMessageA(win, WM_HELP, 0, LPARAM(&hi));
  }
  ASSERT_EQ(LvGetHelpRequestCount(), 2);
  LVHELPRECORD r;
  ASSERT_TRUE(LvGetHelpRequest(0, &r));
  EXPECT_EQ(r.command, UINT(HELP_WM_HELP));
  EXPECT_STREQ(r.file, "/tmp/LVEX.HLP");
  ASSERT_GE(r.pairCount, 1);
  EXPECT_EQ(int(r.pairs[0][0]), 1287 + shift);
  EXPECT_EQ(r.pairs[0][1], 10502u);
  ASSERT_TRUE(LvGetHelpRequest(1, &r));
  EXPECT_EQ(r.pairs[0][1], 10505u);
}

TEST_F(PaneFixture, GreyImagesUseTheCompositeOnly) {
  Open("adjust_color");
  HWND combo = Item(104);
  ASSERT_NE(combo, nullptr);
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(104 + shift, CBN_SELCHANGE), LPARAM(combo));  // green
  std::vector<int> grey(16, 7);
  WA *g = MakeWA(8, 4, 4, grey);
  LVSetParameter(s, tool, LVSP_INWA, 0, &g);  // the tool tells its pane the new pixel type
  EXPECT_FALSE(IsWindowEnabled(combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  WA *colour = MakeWA(16, 4, 4, std::vector<int>(48, 7));
  LVSetParameter(s, tool, LVSP_INWA, 0, &colour);
  EXPECT_TRUE(IsWindowEnabled(combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2) << "back on the channel chosen before";
  WA *none = nullptr;
  LVSetParameter(s, tool, LVSP_INWA, 0, &none);
  g->Release();
  colour->Release();
}

TEST_F(PaneFixture, HueSaturationSwatchesFollowTheValues) {
  Open("adjust_hs");
  HWND red = Item(1001);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(COLORREF(SendMessageA(red, 1025, 0, 0)), RGB(255, 0, 0));
  SendMessageA(win, 1040, WPARAM(180), 1);  // master hue from its edit
  EXPECT_EQ(COLORREF(SendMessageA(red, 1025, 0, 0)), RGB(0, 255, 255));
  SendMessageA(win, 1040, WPARAM(900), 1);  // beyond the limits: held to 180
  int v = 0;
  LVGetParameter(s, tool, 0, 0, &v);
  EXPECT_EQ(v, 180);
  SendMessageA(win, WM_COMMAND, MAKEWPARAM(1007 + shift, BN_CLICKED), LPARAM(Item(1007)));  // reset
  EXPECT_EQ(COLORREF(SendMessageA(red, 1025, 0, 0)), RGB(255, 0, 0));
  LVGetParameter(s, tool, 0, 0, &v);
  EXPECT_EQ(v, 0);
}
