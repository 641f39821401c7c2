// The text tools' commands: the click wait started in the tool's mode, DblClick on the active
// text layer, and the open Text window following the active document's layer.
#include <docclip.h>
#include <doctexttool.h>
#include <textlayer.h>

#include <vector>

#include "doctest.h"

namespace {

struct TtLog {
  std::vector<HWND> starts;
  int startAnswer = 1;
  bool open = false;
  std::vector<std::pair<CLvex40Doc *, CLayer *>> opened, attached;
  int destroyed = 0;
  CLvex40Doc *bound = nullptr;
} g_tt;

int TtStart(HWND w) {
  g_tt.starts.push_back(w);
  return g_tt.startAnswer;
}
TextWindowOps TtOps() {
  TextWindowOps ops;
  ops.isOpen = [] { return BOOL(g_tt.open); };
  ops.window = [] { return HWND(nullptr); };
  ops.open = [](CLvex40Doc *d, CLayer *l) {
    g_tt.open = true;
    g_tt.bound = d;
    g_tt.opened.push_back({d, l});
  };
  ops.attach = [](CLvex40Doc *d, CLayer *l) {
    g_tt.bound = d;
    g_tt.attached.push_back({d, l});
  };
  ops.document = [] { return g_tt.bound; };
  ops.destroy = [] {
    g_tt.open = false;
    ++g_tt.destroyed;
  };
  return ops;
}

struct TextToolFixture : ::testing::Test {
  FakeDocHost host;
  CLvex40Doc doc;
  void SetUp() override {
    g_tt = TtLog();
    const TextWindowOps ops = TtOps();
    SetTextWindowOps(&ops);
    SetTextClickStarter(TtStart);
    doc.SetRedraw(nullptr);
    ASSERT_EQ(doc.OnCreateImage(2, 40, 30, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    host.active = &doc;
    // a real window stands for the active image window (the wait needs one)
    host.activeWindow = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host.activeWindow);
  }
  void TearDown() override {
    ::DestroyWindow(host.activeWindow);
    SetTextWindowOps(nullptr);
    SetTextClickStarter(nullptr);
    SetTextToolMode(0);
  }
  void Command(UINT id) { doc.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
};

TEST_F(TextToolFixture, TheTextCommandsWaitForAClickInTheirMode) {
  struct {
    UINT id;
    int answer;
    int mode;  // the tool's mode after the command
  } cases[] = {{32874, 1, 0}, {32930, 1, 1}, {32930, 0, 0}};
  for (const auto &c : cases) {
    g_tt.starts.clear();
    g_tt.startAnswer = c.answer;
    SetTextToolMode(0);
    Command(c.id);
    ASSERT_EQ(g_tt.starts.size(), 1u) << c.id;
    EXPECT_EQ(g_tt.starts[0], host.activeWindow);
    EXPECT_EQ(TextToolMode(), c.mode) << c.id << " " << c.answer;
  }
  // another document than the active window's waits for nothing
  host.active = nullptr;
  g_tt.starts.clear();
  Command(32874);
  EXPECT_TRUE(g_tt.starts.empty());
}

TEST_F(TextToolFixture, DblClickOpensTheWindowOnlyOnATextLayer) {
  Command(32875);  // the background is no text layer
  EXPECT_TRUE(g_tt.opened.empty());
  POINT at{5, 20};
  CLayer *text = PlaceTextLayer(&doc, &at);
  ASSERT_NE(text, nullptr);
  Command(32875);
  ASSERT_EQ(g_tt.opened.size(), 1u);
  EXPECT_EQ(g_tt.opened[0].first, &doc);
  EXPECT_EQ(g_tt.opened[0].second, text);
}

TEST_F(TextToolFixture, TheOpenWindowFollowsTheActiveLayerAndCloses) {
  POINT at{5, 20};
  CLayer *text = PlaceTextLayer(&doc, &at);
  ASSERT_NE(text, nullptr);
  CLayer *background = doc.Layers()->GetLayerAt(0);
  // nothing is open: activating a layer binds nothing
  doc.SetActiveLayer(background, FALSE, FALSE);
  EXPECT_TRUE(g_tt.attached.empty());
  OpenTextDialog();
  ASSERT_EQ(g_tt.opened.size(), 1u);
  EXPECT_EQ(g_tt.opened[0].second, background);
  OpenTextDialog();  // already open: nothing more
  EXPECT_EQ(g_tt.opened.size(), 1u);
  doc.SetActiveLayer(text, FALSE, FALSE);
  ASSERT_EQ(g_tt.attached.size(), 1u);
  EXPECT_EQ(g_tt.attached[0].first, &doc);
  EXPECT_EQ(g_tt.attached[0].second, text);
  // a document that is not the active window's leaves the window alone
  host.active = nullptr;
  doc.SetActiveLayer(background, FALSE, FALSE);
  EXPECT_EQ(g_tt.attached.size(), 1u);
  EXPECT_EQ(CloseTextDialog(), 1);
  EXPECT_EQ(g_tt.destroyed, 1);
  EXPECT_EQ(CloseTextDialog(), 0);
}

TEST_F(TextToolFixture, AClosingDocumentLetsTheWindowGo) {
  OpenTextDialog();
  ASSERT_EQ(g_tt.bound, &doc);
  {
    CLvex40Doc other;  // another document's end leaves the window bound
    other.SetRedraw(nullptr);
    other.BeginClosing();
  }
  EXPECT_TRUE(g_tt.attached.empty());
  doc.BeginClosing();
  ASSERT_EQ(g_tt.attached.size(), 1u);
  EXPECT_EQ(g_tt.attached[0].first, nullptr);
  EXPECT_EQ(g_tt.bound, nullptr);
}

}  // namespace
