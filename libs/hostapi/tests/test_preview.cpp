// The preview engine over the test host: the worker's result shown in the image equals a
// plain run with the last parameters, is kept on apply and put back on disable; a change
// during a run is never lost; a stop ends the run within a row; the worker's errors stay
// its own.
#include <gtest/gtest.h>
#include <hostsel.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

WA *Pattern(int w, int h) {
  WA *wa = NewWA(16, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < 3 * w; ++x) r[x] = BYTE(x * 7 + y * 13);
  }
  return wa;
}

std::vector<BYTE> Pixels(WA *wa) {
  std::vector<BYTE> v;
  WAPIX px(wa, 0);
  for (int y = 0; y < wa->GetH(); ++y) {
    BYTE *r = px.GetAccessToRow(y);
    v.insert(v.end(), r, r + 3 * wa->GetW());
  }
  return v;
}

std::vector<BYTE> Shifted(std::vector<BYTE> v, int amount) {
  for (BYTE &b : v) b = BYTE(b + amount);
  return v;
}

// Waits until the preview is neither running nor due to start again.
void Settle() {
  for (int i = 0; i < 20; ++i) LVPreview_Wait();
}

struct PreviewFixture : ::testing::Test {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;
  WA *image = nullptr;
  LVTOOLINSTANCE *tool = nullptr;
  std::vector<BYTE> before;

  void SetUp() override {
    dir = TestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    host = new TestHost(dir + "/LVEXDB.DAT", {"testmodules/lvtm_preview.so"});
    ASSERT_TRUE(host->Start());
    host->flattened = 0;  // a layered document: the preview runs the worker
    s = &host->site;
    image = Pattern(48, 40);
    before = Pixels(image);
    host->SetImage(image);
    tool = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, "Test_Shift"));
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(LVPreview_Init(s), 1);
  }
  void TearDown() override {
    LVPreview_Destroy();
    if (tool) LVDeleteTool(s, tool);
    if (image) image->Release();
    if (host) {
      host->Stop();
      delete host;
    }
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  void Set(int id, int v) { ASSERT_EQ(LVSetParameter(s, tool, id, 0, &v), 0); }
  // a plain run of the tool with its parameters now over a copy of `from` (that succeeds, or
  // fails when `fails`)
  std::vector<BYTE> PlainRun(const std::vector<BYTE> &from, bool fails = false) {
    WA *wa = NewWA(16, 48, 40, nullptr);
    {
      WAPIX px(wa, 1);
      for (int y = 0; y < 40; ++y) std::copy_n(&from[size_t(y) * 144], 144, px.GetAccessToRow(y));
    }
    LVTOOLINSTANCE *t = LVCreateToolIndirect(s, tool);
    EXPECT_EQ(LVCopyToolParams(s, t, tool), 1);
    FRAGMENT *all = CreateEmptyFrg(1);
    int mode = 1;
    LVSetParameter(s, t, LVSP_INWA, 0, &wa);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    EXPECT_EQ(LVToolExecute(s, t, 0, 2, nullptr, nullptr) != 0, fails);
    std::vector<BYTE> out = Pixels(wa);
    LVDeleteTool(s, t);
    DeleteFragment(all);
    wa->Release();
    return out;
  }
};

TEST_F(PreviewFixture, ResultShownPutBackAndKeptOnApply) {
  Set(5, 40);
  EXPECT_EQ(LVPreview_ApplyTool(s), 1) << "nothing computed yet";
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  Settle();
  EXPECT_EQ(Pixels(image), Shifted(before, 40));
  EXPECT_EQ(Pixels(image), PlainRun(before));

  // two disables need two enables; the originals are back meanwhile
  LVPreview_Enable(s, 0, 0);
  LVPreview_Enable(s, 0, 0);
  EXPECT_EQ(Pixels(image), before);
  EXPECT_EQ(LVPreview_IsEnabled(), 0);
  LVPreview_Enable(s, 1, 0);
  Settle();
  EXPECT_EQ(Pixels(image), before);
  LVPreview_Enable(s, 1, 0);
  Settle();
  EXPECT_EQ(Pixels(image), Shifted(before, 40));

  // switching the preview off puts the originals back, on shows the result again
  EXPECT_EQ(LVPreview_Show(s, 0), 1);
  EXPECT_EQ(Pixels(image), before);
  EXPECT_EQ(LVPreview_Show(s, 1), 0);
  Settle();
  EXPECT_EQ(Pixels(image), Shifted(before, 40));

  size_t steps = host->doc.steps.size();
  EXPECT_EQ(LVPreview_ApplyTool(s), 0);
  EXPECT_EQ(host->doc.steps.size(), steps + 1);
  EXPECT_EQ(host->doc.dirty, 1);
  Settle();
  LVPreview_Show(s, 0);
  EXPECT_EQ(Pixels(image), Shifted(before, 40)) << "the applied result is the image now";
}

// Applying the previewed result tells the main window of the run with the selection the tool
// is run over (the script recorder writes it before the tool's statement), and that the run is
// over, as a plain run does.
TEST_F(PreviewFixture, ApplyTellsTheMainWindowTheSelection) {
  host->EnableViewServices();
  const LVRECT rect{4, 6, 10, 5};
  host->imageFrg = CreateRectFrg(&rect, 0);
  Set(5, 40);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  Settle();
  const int asked = host->vetoAsked, told = host->overTold;
  ASSERT_EQ(LVPreview_ApplyTool(s), 0);
  EXPECT_EQ(host->vetoAsked, asked + 1);
  // the applied result is the run: it is told over at once, as having gone through
  EXPECT_EQ(host->overTold, told + 1);
  EXPECT_EQ(host->overResult, 0);
  const LVRECT &got = host->askedSelection;
  EXPECT_TRUE(got.x == 4 && got.y == 6 && got.width == 10 && got.height == 5)
      << got.x << "," << got.y << " " << got.width << "x" << got.height;
}

// A tool that reads its neighbours' rows previews what its run with an undo step gives: it
// reads the rows as they were, never the rows the preview has written already.
TEST_F(PreviewFixture, ANeighbourhoodToolPreviewsItsAppliedResult) {
  Set(5, 40);
  Set(7, 1);  // each row from the one above
  std::vector<BYTE> want(before.size());
  for (int y = 0; y < 40; ++y)
    for (int i = 0; i < 144; ++i) want[size_t(y) * 144 + i] = BYTE(before[size_t(y > 0 ? y - 1 : 0) * 144 + i] + 40);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  Settle();
  EXPECT_EQ(Pixels(image), want);
  LVPreview_Show(s, 0);
  ASSERT_EQ(Pixels(image), before);

  // the run the host makes when the tool is applied: the undo copy is its source
  LVTOOLINSTANCE *t = LVCreateToolIndirect(s, tool);
  ASSERT_EQ(LVCopyToolParams(s, t, tool), 1);
  FRAGMENT *all = CreateEmptyFrg(1);
  int mode = 1;
  LVSetParameterByRef(s, t, LVSP_INWA, 0, &image);  // the document's own image
  LVSetParameterByRef(s, t, LVSP_INFRG, 0, &all);
  LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
  EXPECT_EQ(LVToolExecute(s, t, 1, 2, nullptr, nullptr), 0);
  EXPECT_EQ(Pixels(image), want);
  LVDeleteTool(s, t);
  DeleteFragment(all);
}

TEST_F(PreviewFixture, ChangesDuringARunAreNeverLost) {
  // slow rows, so that the changes below arrive while the worker is busy
  Set(6, 300);
  Set(5, 1);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  for (int amount : {2, 3, 4, 5, 6, 7}) {
    Set(5, amount);
    EXPECT_EQ(LVPreview_Refresh(s, tool), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Settle();
  EXPECT_EQ(Pixels(image), Shifted(before, 7));
  EXPECT_EQ(Pixels(image), PlainRun(before)) << "the result equals a plain run with the last parameters";
  EXPECT_EQ(LVPreview_ApplyTool(s), 0);
  Settle();
  LVPreview_Show(s, 0);
  EXPECT_EQ(Pixels(image), Shifted(before, 7));
}

TEST_F(PreviewFixture, AStopEndsTheRunWithinARow) {
  auto rowsRun = reinterpret_cast<int (*)()>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("lvtm_preview.so"), "PvRowsRun")));
  ASSERT_NE(rowsRun, nullptr);
  Set(6, 20000);  // 40 rows of 20 ms
  Set(5, 9);
  int start = rowsRun();
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  for (int i = 0; i < 2000 && rowsRun() - start < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int atStop = rowsRun();
  LVPreview_Show(s, 0);  // stops the worker and puts the originals back
  EXPECT_LE(rowsRun(), atStop + 1);
  EXPECT_LT(rowsRun() - start, 40);
  EXPECT_EQ(Pixels(image), before);
}

// Apply while the worker is still running stops the run within a row and leaves the tool to
// the caller's own run (which shows its progress and can be cancelled) instead of holding the
// user-interface thread until the run ends; nothing is kept, no step is recorded, and the
// preview works on afterwards.
TEST_F(PreviewFixture, ApplyDuringARunStopsItAndLeavesTheRunToTheCaller) {
  auto rowsRun = reinterpret_cast<int (*)()>(
      reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("lvtm_preview.so"), "PvRowsRun")));
  ASSERT_NE(rowsRun, nullptr);
  // a finished result of earlier parameters is shown, then a slow run of new ones starts
  Set(5, 3);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  Settle();
  ASSERT_EQ(Pixels(image), Shifted(before, 3));
  Set(6, 20000);  // 40 rows of 20 ms
  Set(5, 9);
  int start = rowsRun();
  ASSERT_EQ(LVPreview_Refresh(s, tool), 1);
  for (int i = 0; i < 2000 && rowsRun() - start < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int atApply = rowsRun();
  size_t steps = host->doc.steps.size();
  EXPECT_EQ(LVPreview_ApplyTool(s), 1) << "the caller runs the tool";
  EXPECT_LE(rowsRun(), atApply + 1) << "the run was waited for instead of stopped";
  EXPECT_LT(rowsRun() - start, 40);
  EXPECT_EQ(host->doc.steps.size(), steps);
  EXPECT_EQ(Pixels(image), before) << "neither the stopped run nor the earlier result is kept";

  Set(6, 0);
  ASSERT_EQ(LVPreview_Refresh(s, tool), 1);
  Settle();
  EXPECT_EQ(Pixels(image), Shifted(before, 9));
  EXPECT_EQ(LVPreview_ApplyTool(s), 0);
  EXPECT_EQ(host->doc.steps.size(), steps + 1);
}

TEST_F(PreviewFixture, TheUserInterfaceThreadTakesTheResultFromTheCompletionMessage) {
  Set(5, 17);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  // the worker only posts: the message loop hands its messages to the hooks before dispatch
  bool shown = false;
  for (int i = 0; i < 5000 && !shown; ++i) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      int r = 0;
      if (!LVIsSomethingInterest(s, &m, 1, &r)) DispatchMessageA(&m);
    }
    shown = Pixels(image) == Shifted(before, 17);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(shown);
}

TEST_F(PreviewFixture, AFailingRunShowsNothingAndKeepsItsErrorToItself) {
  Set(5, 30);
  LVPreview_SetActiveTool(s, host->mainWnd, tool, 1);
  Settle();
  ASSERT_EQ(Pixels(image), Shifted(before, 30));
  const int errorBefore = LVGetErrorCode(s);
  Set(5, 255);  // the tool fails at row 2
  EXPECT_EQ(LVPreview_Refresh(s, tool), 1);
  Settle();
  EXPECT_EQ(Pixels(image), before);
  EXPECT_EQ(LVGetErrorCode(s), errorBefore);
  EXPECT_EQ(LVPreview_ApplyTool(s), 1) << "a failed preview is not applied";
}

TEST_F(PreviewFixture, ARunRefusedWithAMessageShowsNoBoxFromTheWorker) {
  // the refusal's box comes up for a run on the user-interface thread ...
  Set(5, 254);
  PlainRun(before, true);
  EXPECT_EQ(host->errorBoxes, 1);
  // ... never for the worker's: it would wait for that thread, which may be waiting for it
  LVPreview_SetActiveTool(s, host->mainWnd, tool, 1);
  Settle();
  EXPECT_EQ(host->errorBoxes, 1);
  EXPECT_EQ(Pixels(image), before);
  EXPECT_EQ(LVPreview_ApplyTool(s), 1) << "a refused preview is not applied";
}

TEST_F(PreviewFixture, ChangingTheToolPutsTheOriginalsBack) {
  Set(5, 100);
  LVPreview_SetActiveTool(s, host->mainWnd, tool, 1);
  Settle();
  ASSERT_EQ(Pixels(image), Shifted(before, 100));
  LVPreview_SetActiveTool(s, host->mainWnd, nullptr, 1);
  EXPECT_EQ(Pixels(image), before);
  EXPECT_EQ(LVPreview_ApplyTool(s), 1);
}

int g_flattened = 0;
int FFlattened(LVHOSTINTERFACE *, void *) { return g_flattened; }

std::string Animation() {
  char buf[256] = {};
  auto log = LvProc<void (*)(char *, int)>(GetProcAddress(GetModuleHandleA("lvtm_preview.so"), "PvAnimation"));
  if (log) log(buf, sizeof buf);
  return buf;
}

TEST_F(PreviewFixture, FlattenedImageAnimatesInsteadOfTheWorker) {
  host->tables[LVIF_F][14] = reinterpret_cast<void *>(FFlattened);
  g_flattened = 1;
  Set(5, 40);
  Animation();
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  Settle();
  EXPECT_EQ(Animation(), "S ");
  EXPECT_EQ(Pixels(image), before) << "the module animates; nothing is computed";
  EXPECT_EQ(LVPreview_ApplyTool(s), 1) << "the caller runs the tool";
  LVPreview_Show(s, 0);
  EXPECT_EQ(Animation(), "e1 ");
  LVPreview_Show(s, 1);
  EXPECT_EQ(Animation(), "S ");

  auto send = [&](UINT m, WPARAM wp) {
    MSG msg{host->imageWnd, m, wp, 0, 0, {0, 0}};
    int r = 0;
    LVIsSomethingInterest(s, &msg, 4, &r);
  };
  send(0x4E3, 0);  // animation off: the worker previews
  Settle();
  EXPECT_EQ(Animation(), "e0 ");
  EXPECT_EQ(Pixels(image), Shifted(before, 40));
  send(0x4E3, 1);  // and on again: the worker's result goes first
  Settle();
  EXPECT_EQ(Pixels(image), before);
  EXPECT_EQ(Animation(), "S ");
  LVPreview_SetActiveTool(s, host->mainWnd, nullptr, 1);
  EXPECT_EQ(Animation(), "e1 ");
  g_flattened = 0;
}

TEST_F(PreviewFixture, EditingTheLayerMaskPreviewsIntoTheMask) {
  // the document's main work area is the layer's mask: the result goes there
  WA *mask = NewWA(8, 48, 40, nullptr);
  {
    WAPIX px(mask, 1);
    for (int y = 0; y < 40; ++y) std::fill_n(px.GetAccessToRow(y), 48, BYTE(100 + y));
  }
  std::vector<BYTE> maskBefore;
  {
    WAPIX px(mask, 0);
    for (int y = 0; y < 40; ++y) maskBefore.insert(maskBefore.end(), px.GetAccessToRow(y), px.GetAccessToRow(y) + 48);
  }
  host->AddLayer(image, mask, POINT{0, 0});
  host->SetImage(mask);
  Set(5, 30);
  ASSERT_EQ(LVPreview_SetActiveTool(s, host->mainWnd, tool, 1), 1);
  Settle();
  EXPECT_EQ(Pixels(image), before) << "the layer's image is untouched";
  {
    WAPIX px(mask, 0);
    std::vector<BYTE> now;
    for (int y = 0; y < 40; ++y) now.insert(now.end(), px.GetAccessToRow(y), px.GetAccessToRow(y) + 48);
    EXPECT_EQ(now, Shifted(maskBefore, 30));
  }
  LVPreview_Show(s, 0);
  {
    WAPIX px(mask, 0);
    std::vector<BYTE> now;
    for (int y = 0; y < 40; ++y) now.insert(now.end(), px.GetAccessToRow(y), px.GetAccessToRow(y) + 48);
    EXPECT_EQ(now, maskBefore);
  }
  LVPreview_SetActiveTool(s, host->mainWnd, nullptr, 0);
  host->ClearLayers();
  mask->Release();
}

}  // namespace
