// The slice tool driven through the input driver on a real image view (a 60 x 40 picture at
// 1:1, window row y showing image row 39 - y): squares with Shift, Esc, clicks without moving,
// the limits of a resize, the edge drag's step, erasing, cut lines, and random gestures that
// keep the tiling and come back exactly through undo.
#include <random>

#include <dialogscript.h>

#include "slicetest.h"

using slicetest::SameRect;

namespace {

struct SliceToolTest : slicetest::Fixture {
  CLvex40Doc *d = nullptr;
  CLvex40View *v = nullptr;
  CSliceTool *tool = nullptr;
  void SetUp() override {
    slicetest::Fixture::SetUp();
    d = Doc(60, 40);
    v = View(d, 60, 40);
    tool = CreateSliceTool();
    ASSERT_EQ(tool->View(), v);
  }
  void Select(size_t i) { SelectSliceHandle(v, d->Layers()->Slices()[i]); }
  CSliceData *At(size_t i) { return d->Layers()->Slices()[i]->Data(); }
};

}  // namespace

TEST_F(SliceToolTest, ModeAndMethodSettingsAreClamped) {
  const struct {
    const char *mode, *carve;
    int wantMode, wantCarve;
  } cases[] = {{"7", "-1", 3, 0}, {"-2", "9", 0, 2}, {"2", "1", 2, 1}, {"x", "", 0, 0}};
  for (const auto &c : cases) {
    tmp.Set("SLICE OPTIONS", "Mode", c.mode);
    tmp.Set("SLICE OPTIONS", "Carve", c.carve);
    EXPECT_EQ(ReadSliceMode(), c.wantMode) << c.mode;
    EXPECT_EQ(ReadSliceCarve(), c.wantCarve) << c.carve;
  }
}

TEST_F(SliceToolTest, ShiftMakesASquareAndReleasingItFreesTheRectangle) {
  tool->SetMode(SLICEMODE_CREATE);
  tool->SetCreateMethod(SLICECARVE_RECT);
  Down(10, 10);
  Key(VK_SHIFT, TRUE);
  Move(30, 16);
  EXPECT_EQ(sliceHost.texts.back(), "x=10 y=10 w=6 h=6");
  Key(VK_SHIFT, FALSE);
  EXPECT_EQ(sliceHost.texts.back(), "x=10 y=10 w=20 h=6");
  Move(30, 20);
  Up(30, 20);
  EXPECT_EQ(sliceHost.texts.back(), "");  // the status source is gone
  EXPECT_EQ(d->StepState().name, "New slice");
  EXPECT_TRUE(d->IsModified());
  int found = -1;
  for (size_t i = 0; i < d->Layers()->Slices().size(); ++i)
    if (SameRect(At(i)->rect, RECT{10, 20, 30, 30})) found = int(i);
  ASSERT_GE(found, 0);
  EXPECT_TRUE(At(size_t(found))->selected);
  EXPECT_TRUE(v->m_showSlices);
  // Shift held to the end: a square
  Down(40, 25);
  Key(VK_SHIFT, TRUE);
  Move(44, 35);
  Up(44, 35);
  Key(VK_SHIFT, FALSE);
  const int sel = FindSelectedSlice(&d->Layers()->Slices());
  ASSERT_GE(sel, 0);
  EXPECT_TRUE(SameRect(At(size_t(sel))->rect, RECT{40, 11, 44, 15}));
}

TEST_F(SliceToolTest, EscLeavesTheSlicesAndTheUndoListAlone) {
  SetSlices(d, {{0, 0, 30, 40}, {30, 0, 60, 20}, {30, 20, 60, 40}});
  Select(0);
  const struct {
    int mode, method, x0, y0, x1, y1;
  } cases[] = {
      {SLICEMODE_CREATE, SLICECARVE_RECT, 5, 5, 20, 20},        // a new rectangle
      {SLICEMODE_CREATE, SLICECARVE_HORIZONTAL, 5, 5, 20, 5},   // a cut line
      {SLICEMODE_SELECT, 0, 10, 10, 20, 15},                    // a move of the selected slice
      {SLICEMODE_SELECT, 0, 30, 10, 40, 10},                    // the edge between the columns
      {SLICEMODE_ERASE, 0, 45, 20, 45, 20},                     // an edge to erase
      {SLICEMODE_SPLIT, 0, 45, 5, 45, 5},                       // a split
  };
  for (const auto &c : cases) {
    const std::vector<RECT> before = Rects(d);
    const int steps = Steps(d);
    tool->SetMode(c.mode);
    tool->SetCreateMethod(c.method);
    Down(c.x0, c.y0);
    Move(c.x1, c.y1);
    Key(VK_ESCAPE, TRUE);
    Key(VK_ESCAPE, FALSE);
    Move(c.x1 + 3, c.y1 + 3);
    Up(c.x1 + 3, c.y1 + 3);
    EXPECT_EQ(Steps(d), steps) << c.mode;
    const std::vector<RECT> after = Rects(d);
    ASSERT_EQ(after.size(), before.size()) << c.mode;
    for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(SameRect(after[i], before[i])) << c.mode;
    EXPECT_FALSE(tool->Dragging());
  }
}

TEST_F(SliceToolTest, ClicksWithoutMoving) {
  SetSlices(d, {{0, 0, 30, 40}, {30, 0, 60, 40}});
  Select(0);
  const struct {
    int mode, method;
    const char *step;  // null: no step
  } cases[] = {{SLICEMODE_SELECT, 0, "Drag slice"},
               {SLICEMODE_CREATE, SLICECARVE_RECT, "New slice"},
               {SLICEMODE_CREATE, SLICECARVE_HORIZONTAL, nullptr},
               {SLICEMODE_CREATE, SLICECARVE_VERTICAL, nullptr}};
  for (const auto &c : cases) {
    const std::vector<RECT> before = Rects(d);
    const int steps = Steps(d);
    tool->SetMode(c.mode);
    tool->SetCreateMethod(c.method);
    Down(15, 20);
    Up(15, 20);
    EXPECT_EQ(Steps(d), steps + (c.step ? 1 : 0)) << c.mode << " " << c.method;
    if (c.step) {
      EXPECT_EQ(d->StepState().name, c.step);
    }
    const std::vector<RECT> after = Rects(d);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(SameRect(after[i], before[i]));
  }
  // a plain click on the other slice selects it; outside the selected one nothing is recorded
  tool->SetMode(SLICEMODE_SELECT);
  const int steps = Steps(d);
  Down(50, 20);
  Up(50, 20);
  EXPECT_EQ(Steps(d), steps);
  EXPECT_EQ(FindSelectedSlice(&d->Layers()->Slices()), 1);
}

TEST_F(SliceToolTest, AResizeStopsFourPixelsIntoAFivePixelNeighbour) {
  SetSlices(d, {{0, 0, 20, 40}, {20, 0, 25, 40}, {25, 0, 60, 40}});
  Select(0);
  tool->SetMode(SLICEMODE_SELECT);
  Drag(21, 20, 33, 20);  // the right handle of the selected slice
  EXPECT_EQ(d->StepState().name, "Resize slice");
  EXPECT_TRUE(SameRect(At(0)->rect, RECT{0, 0, 24, 40}));
  EXPECT_TRUE(SameRect(At(1)->rect, RECT{24, 0, 25, 40}));
  EXPECT_TRUE(SameRect(At(2)->rect, RECT{25, 0, 60, 40}));
  // an edge between two other slices dragged: a step of its own and the document changed
  SetSlices(d, {{0, 0, 20, 40}, {20, 0, 40, 40}, {40, 0, 60, 40}});
  Select(2);
  d->SetModifiedFlag(FALSE);
  const int steps = Steps(d);
  Drag(20, 20, 14, 20);
  EXPECT_EQ(Steps(d), steps + 1);
  EXPECT_EQ(d->StepState().name, "Resize slice");
  EXPECT_TRUE(d->IsModified());
  EXPECT_TRUE(SameRect(At(0)->rect, RECT{0, 0, 14, 40}));
  EXPECT_TRUE(SameRect(At(1)->rect, RECT{14, 0, 40, 40}));
  d->UndoRedo(FALSE);
  EXPECT_TRUE(SameRect(d->Layers()->Slices()[0]->Data()->rect, RECT{0, 0, 20, 40}));
}

TEST_F(SliceToolTest, ErasingMergesWithTheUpperSlicesFields) {
  SetSlices(d, {{0, 0, 60, 20}, {0, 20, 60, 40}});
  At(0)->url = "upper";  // sorted from the top: the upper slice first
  At(1)->url = "lower";
  tool->SetMode(SLICEMODE_ERASE);
  Move(30, 20);
  EXPECT_EQ(tool->CursorId(), 1062u);
  Move(30, 10);
  EXPECT_EQ(tool->CursorId(), 282u);
  Drag(30, 20, 30, 20);
  EXPECT_EQ(d->StepState().name, "Delete slice");
  ASSERT_EQ(d->Layers()->Slices().size(), 1u);
  EXPECT_TRUE(SameRect(At(0)->rect, RECT{0, 0, 60, 40}));
  EXPECT_STREQ(At(0)->url, "upper");
}

TEST_F(SliceToolTest, ACutLineReachesTheSlicesUnderItsEnds) {
  SetSlices(d, {{0, 0, 20, 40}, {20, 0, 40, 40}, {40, 0, 60, 40}});
  tool->SetMode(SLICEMODE_CREATE);
  tool->SetCreateMethod(SLICECARVE_HORIZONTAL);
  Drag(25, 10, 35, 10);
  EXPECT_EQ(d->StepState().name, "Split slice");
  std::vector<RECT> want = {{0, 0, 20, 40}, {20, 30, 40, 40}, {40, 0, 60, 40}, {20, 0, 40, 30}};
  const std::vector<RECT> got = Rects(d);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameRect(got[i], want[i])) << i;
}

TEST_F(SliceToolTest, CursorsOfTheModes) {
  SetSlices(d, {{0, 0, 30, 40}, {30, 0, 60, 20}, {30, 20, 60, 40}});
  Select(0);
  const struct {
    int mode, method, x, y;
    UINT cursor;
  } cases[] = {{SLICEMODE_SELECT, 0, 15, 20, 273}, {SLICEMODE_SELECT, 0, 31, 30, 206}, {SLICEMODE_SELECT, 0, 15, 1, 203},
               {SLICEMODE_SELECT, 0, 1, 1, 208},   {SLICEMODE_SELECT, 0, 45, 20, 1061}, {SLICEMODE_SELECT, 0, 45, 10, 272},
               {SLICEMODE_SPLIT, 0, 45, 10, 280},  {SLICEMODE_CREATE, 0, 45, 10, 283},  {SLICEMODE_CREATE, 1, 45, 10, 284},
               {SLICEMODE_CREATE, 2, 45, 10, 285}};
  for (const auto &c : cases) {
    tool->SetMode(c.mode);
    tool->SetCreateMethod(c.method);
    Move(c.x + 1, c.y);
    Move(c.x, c.y);
    EXPECT_EQ(tool->CursorId(), c.cursor) << c.mode << " " << c.x << "," << c.y;
  }
}

// Random gestures of every mode through the driver: a tiling after each, and undo gives every
// recorded set back.
TEST_F(SliceToolTest, RandomGesturesKeepATilingAndUndoGivesEachSetBack) {
  std::mt19937 rng(50);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::vector<RECT>> history;
  std::string trail;
  for (int g = 0; g < 60; ++g) {
    const std::vector<RECT> before = Rects(d);
    const int steps = Steps(d);
    const int mode = pick(0, 3);
    tool->SetMode(mode);
    tool->SetCreateMethod(pick(0, 2));
    if (mode == SLICEMODE_SELECT && pick(0, 2) == 0) Select(size_t(pick(0, int(d->Layers()->Slices().size()) - 1)));
    const int x0 = pick(0, 59), y0 = pick(0, 39), x1 = pick(-5, 64), y1 = pick(-5, 44);
    trail += std::to_string(mode) + "@" + std::to_string(x0) + "," + std::to_string(y0) + ">" + std::to_string(x1) + "," +
             std::to_string(y1) + " ";
    const bool shift = mode != SLICEMODE_SPLIT && pick(0, 3) == 0;
    Down(x0, y0);
    if (shift) Key(VK_SHIFT, TRUE);
    Move((x0 + x1) / 2, (y0 + y1) / 2);
    Move(x1, y1);
    Up(x1, y1);
    if (shift) Key(VK_SHIFT, FALSE);
    LvClearMessageBoxes();
    std::vector<CSlice *> &set = d->Layers()->Slices();
    std::vector<int> cover(60 * 40, 0);
    for (CSlice *s : set) {
      const RECT &r = s->Data()->rect;
      ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 60 && r.bottom <= 40 && r.left < r.right && r.top < r.bottom)
          << trail;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ++cover[size_t(y * 60 + x)];
    }
    for (int c : cover) ASSERT_EQ(c, 1) << trail;
    if (Steps(d) == steps + 1)
      history.push_back(before);
    else if (Steps(d) != steps)
      history.clear();  // the oldest steps dropped at the list's limit
  }
  ASSERT_FALSE(history.empty());
  for (size_t k = history.size(); k-- > 0 && Steps(d) > 0;) {
    d->UndoRedo(FALSE);
    const std::vector<RECT> got = Rects(d);
    ASSERT_EQ(got.size(), history[k].size()) << k;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameRect(got[i], history[k][i])) << k << " " << i;
  }
}

// Shift-click in split mode asks for the grid: OK stores it and splits the slice under the
// pointer as one step; Cancel changes nothing and records nothing.
TEST_F(SliceToolTest, AShiftClickInSplitModeAsksForTheGrid) {
  SetSlices(d, {{0, 0, 30, 40}, {30, 0, 60, 40}});
  tool->SetMode(SLICEMODE_SPLIT);
  const int steps = Steps(d);
  {
    dialogscript::Script cancel({[](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    Key(VK_SHIFT, TRUE);
    Down(45, 20);
    Up(45, 20);
    Key(VK_SHIFT, FALSE);
    EXPECT_EQ(cancel.Left(), 0u);
  }
  EXPECT_EQ(Steps(d), steps);
  EXPECT_EQ(d->Layers()->Slices().size(), 2u);
  {
    dialogscript::Script split({[](HWND dlg) {
      char title[32] = "";
      GetWindowTextA(dlg, title, sizeof title);
      EXPECT_STREQ(title, "Split");
      SetDlgItemTextA(dlg, 1306, "4");
      SetDlgItemTextA(dlg, 1307, "1");
      PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    }});
    Key(VK_SHIFT, TRUE);
    Down(45, 20);
    Up(45, 20);
    Key(VK_SHIFT, FALSE);
    EXPECT_EQ(split.Left(), 0u);
    EXPECT_EQ(split.Overruns(), 0);
  }
  EXPECT_EQ(GetPrivateProfileIntA("SLICE OPTIONS", "rows", 0, WebSettingsPath()), 4u);
  EXPECT_EQ(GetPrivateProfileIntA("SLICE OPTIONS", "columns", 0, WebSettingsPath()), 1u);
  EXPECT_EQ(Steps(d), steps + 1);
  EXPECT_EQ(d->StepState().name, "Split slice");
  // the left slice and four rows of ten pixels over the right half
  const std::vector<RECT> after = Rects(d);
  ASSERT_EQ(after.size(), 5u);
  int rows = 0;
  for (const RECT &r : after) {
    if (r.left == 0) {
      EXPECT_TRUE(SameRect(r, RECT{0, 0, 30, 40}));
      continue;
    }
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom - r.top, 10);
    ++rows;
  }
  EXPECT_EQ(rows, 4);
  // undo gives the two slices back
  d->UndoRedo(FALSE);
  EXPECT_EQ(d->Layers()->Slices().size(), 2u);
}
