// Owner-drawn controls: the ball's steps from a click (centre and rim, through the input
// driver), the four-thumb slider's pair picking and splitting, separator skipping, the edit
// that reports Enter and still lets the dialog see it, the selection-logic width.
#include <gtest/gtest.h>

#include <dialogscript.h>

#include "uiframework.h"

namespace {

// Empties the queue and returns without waiting. Key messages are not translated, so no WM_CHAR
// arises from them here.
void Pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

// The button covers 100 to 200 both ways, so its centre is at 150,150 and the rim points lie 47
// pixels out, just inside the 50-pixel radius. Since y grows downwards, the angular steps run
// clockwise: right 0, below 1, left 2, above 3.
TEST(BallButton, CentreIsStepZeroRimIsStepOne) {
  HWND owner = dialogscript::MakeOwner("UifBallOwner");
  CBallButton ball;
  ASSERT_TRUE(ball.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(100, 100, 200, 200), CWnd::FromHandle(owner), 7));
  struct Case {
    int x, y, radial, angular;
  } cases[] = {
      {150, 150, 0, 0},  // the centre
      {197, 150, 1, 0},  // the rim to the right: angle 0
      {150, 197, 1, 1},  // below: a quarter turn with four angular steps
      {103, 150, 1, 2},
      {150, 103, 1, 3},
  };
  for (auto &c : cases) {
    // The same ball is clicked in turn, so each case starts from the position the one before left.
    LvDriverClick(c.x, c.y);
    Pump();
    EXPECT_EQ(ball.m_posX, c.radial) << c.x << "," << c.y;
    EXPECT_EQ(ball.m_posY, c.angular) << c.x << "," << c.y;
  }
  // limits lower the steps
  ball.SetLimitX(0);
  // The last click left the radial step at 1, and the new limit must pull it down to 0 at once.
  EXPECT_EQ(ball.m_posX, 0);
  // The last click also left m_posY at 3: asking for 3 returns FALSE, while the change to 2
  // returns TRUE.
  EXPECT_FALSE(ball.SetPosY(3));
  EXPECT_TRUE(ball.SetPosY(2));
  ball.DestroyWindow();
  DestroyWindow(owner);
}

TEST(SliderCtrl4, NearestPairTiesToLowAndCtrlSplits) {
  // The first two thumbs are the low pair, the last two the high pair. values holds the successive
  // pointer values of a single drag.
  struct Case {
    const char *what;
    int thumbs[4];
    BOOL split;
    std::vector<int> values;
    int expect[4];
  } cases[] = {
      {"equally near both pairs: the low pair, joined, moves as one", {20, 20, 60, 60}, FALSE, {40}, {40, 40, 60, 60}},
      {"nearer the high pair", {20, 20, 60, 60}, FALSE, {45}, {20, 20, 45, 45}},
      {"the nearer half of a split pair", {10, 30, 60, 60}, FALSE, {25}, {10, 25, 60, 60}},
      {"the pair stays picked for the drag", {20, 20, 60, 60}, FALSE, {38, 70}, {70, 70, 60, 60}},
      {"ctrl on a joined thumb: nothing until the pointer leaves", {30, 30, 100, 100}, TRUE, {30}, {30, 30, 100, 100}},
      {"ctrl splits the pair to the left", {30, 30, 100, 100}, TRUE, {30, 25}, {25, 30, 100, 100}},
      {"ctrl splits the pair to the right", {30, 30, 100, 100}, TRUE, {36}, {30, 36, 100, 100}},
      {"ctrl between the halves changes nothing", {20, 40, 100, 100}, TRUE, {30}, {20, 40, 100, 100}},
  };
  for (auto &c : cases) {
    int t[4] = {c.thumbs[0], c.thumbs[1], c.thumbs[2], c.thumbs[3]};
    // One Drag serves all values of a case, since it carries the picked pair from one call to the
    // next. With {38, 70}, 38 is 18 away from the low pair and 22 from the high one, so the low
    // pair is picked and stays picked even as it passes 60.
    CSliderCtrl4::Drag d;
    d.split = c.split;
    for (int v : c.values) CSliderCtrl4::UpdateThumbs(t, d, v);
    EXPECT_EQ(std::vector<int>(t, t + 4), std::vector<int>(c.expect, c.expect + 4)) << c.what;
  }
  // thumb positions and pointer values over a 214-pixel control with the range 0..100
  EXPECT_EQ(CSliderCtrl4::XOfValue(0, 214, 0, 100), 7);
  // The ends at 7 and 207 leave 200 pixels for 100 values, two for each: 33 lies at 7 + 66 = 73,
  // and 73 converts back to 33. Pointer positions beyond the ends give the end values.
  EXPECT_EQ(CSliderCtrl4::XOfValue(100, 214, 0, 100), 207);
  EXPECT_EQ(CSliderCtrl4::XOfValue(33, 214, 0, 100), 73);
  EXPECT_EQ(CSliderCtrl4::ValueOfX(73, 214, 0, 100), 33);
  EXPECT_EQ(CSliderCtrl4::ValueOfX(0, 214, 0, 100), 0);
  EXPECT_EQ(CSliderCtrl4::ValueOfX(400, 214, 0, 100), 100);
  // Two margins of 7 pixels need more than the 10 there are, so the lower end of the range is
  // returned.
  EXPECT_EQ(CSliderCtrl4::ValueOfX(10, 10, 0, 100), 0) << "a control too narrow for a track";
  CSliderCtrl4 s;
  s.SetThumbs(1, 2, 200, 255);
  // One byte for each thumb, the first lowest: 1, 2, 200 (0xC8) and 255 (0xFF).
  EXPECT_EQ(s.GetThumbs(), 0xFFC80201u);
}

// The arguments are the item landed on, the item selected before, and the item count. Landing on 1
// from 0 goes on to 2, from 2 on to 0; from 5 it is no single step, so the old selection returns.
TEST(ComboBoxSeparator, SelectionMovesOverSeparatorsInTheDirectionOfTravel) {
  // items: 0 "a", 1 "_", 2 "b"
  EXPECT_EQ(CComboBoxSeparator::SkipSeparator(1, 0, 3), 2) << "Down from the item before";
  EXPECT_EQ(CComboBoxSeparator::SkipSeparator(1, 2, 3), 0) << "Up from the item after";
  EXPECT_EQ(CComboBoxSeparator::SkipSeparator(1, 5, 8), 5) << "a jump goes back";

  HWND owner = dialogscript::MakeOwner("UifComboOwner");
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200),
                              CWnd::FromHandle(owner), 1));
  CComboBoxSeparator cb;
  ASSERT_TRUE(cb.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 150, 150), &parent, 5));
  for (const char *t : {"a", "_", "b"}) cb.AddString(t);
  cb.SetCurSel(0);
  // Set by hand because SetCurSel sends no selection-change notification from which the control
  // could learn the starting item.
  cb.m_lastSel = 0;
  // The driver's keys need the focus to be on the combo box.
  cb.SetFocus();
  LvDriverKeyPress(VK_DOWN);
  Pump();
  EXPECT_EQ(cb.GetCurSel(), 2);
  LvDriverKeyPress(VK_UP);
  Pump();
  EXPECT_EQ(cb.GetCurSel(), 0);
  cb.DestroyWindow();
  parent.DestroyWindow();
  DestroyWindow(owner);
}

// Counts the edit's report and still passes every message on. The message number comes from a
// function call, so it is compared at run time.
class ReturnParent : public CWnd {
 public:
  int returns = 0;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == CMyEdit::ReturnMessage()) returns++;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

TEST(MyEdit, EnterIsReportedAndStillPassedOn) {
  HWND owner = dialogscript::MakeOwner("UifEditOwner");
  ReturnParent parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200),
                              CWnd::FromHandle(owner), 1));
  CMyEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 20), &parent, 9));
  // Both messages are built by hand and given straight to PreTranslateMessage, so neither the
  // queue nor the focus matters. With no pump before the count is read, the report must have
  // arrived before the call returns.
  MSG enter{edit.m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  MSG other{edit.m_hWnd, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_FALSE(edit.PreTranslateMessage(&enter)) << "the dialog still sees Enter";
  EXPECT_EQ(parent.returns, 1);
  EXPECT_FALSE(edit.PreTranslateMessage(&other));
  EXPECT_EQ(parent.returns, 1);
  edit.DestroyWindow();
  parent.DestroyWindow();
  DestroyWindow(owner);
}

// With the tiny font the text plus 31 stays below 50, so the minimum shows; with the big one
// "RSUB" is the widest text and sets the width.
TEST(SelectionLogic, WidthOfTheWidestTextPlus31AtLeast50) {
  HDC dc = GetDC(nullptr);
  HFONT tiny = CreateFontA(2, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  EXPECT_EQ(MeasureSelectionLogicWidth(dc, tiny), 50);
  HFONT big = CreateFontA(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  SIZE rsub{};
  HGDIOBJ old = SelectObject(dc, big);
  GetTextExtentPoint32A(dc, "RSUB", 4, &rsub);
  // The font must be selected out again before DeleteObject can free it.
  SelectObject(dc, old);
  EXPECT_EQ(MeasureSelectionLogicWidth(dc, big), rsub.cx + 31);
  DeleteObject(tiny);
  DeleteObject(big);
  ReleaseDC(nullptr, dc);
}

}  // namespace

namespace {

// g_setTo starts at 0, which is no mode in the list, so the 2 checked later can only come from
// SetMode.
int g_mode = 4, g_setTo = 0;
int Mode() { return g_mode; }
void SetMode(int m) { g_setTo = m; }

TEST(SelectionLogicCombo, TextsDataAndChoices) {
  HWND owner = dialogscript::MakeOwner("UifLogicOwner");
  LvUiSite site;
  site.selectionMode = Mode;
  site.setSelectionMode = SetMode;
  // Installed before the box is created, so the first selection comes from Mode.
  SetUiSite(site);
  CMySBComboBox box;
  ASSERT_TRUE(box.Create(CWnd::FromHandle(owner)));
  HWND combo = ::GetDlgItem(box.m_hWnd, 1180);
  ASSERT_NE(combo, nullptr);
  const char *texts[] = {"NEW", "ADD", "SUB", "AND", "RSUB", "XOR"};
  for (int i = 0; i < 6; i++) {
    char t[16] = {};
    SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
    EXPECT_STREQ(t, texts[i]);
    // The item data is the mode, one more than the index: NEW is 1 and XOR is 6. SelectLogic takes
    // the mode, so 6 selects index 5.
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0), i + 1);
  }
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3) << "the frame's mode 4 is AND";
  box.SelectLogic(6);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 5);
  SendMessageA(combo, CB_SETITEMDATA, 0, 0);  // an item data of 0 counts as 1
  box.SelectLogic(1);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  // CB_SETCURSEL does not notify the parent, so the notification is sent by hand; index 1 carries
  // mode 2.
  box.SendMessage(WM_COMMAND, MAKEWPARAM(1180, CBN_SELCHANGE), LPARAM(combo));
  EXPECT_EQ(g_setTo, 2);
  // laid out 2 pixels in, 4 narrower, centred vertically
  box.SetWindowPos(nullptr, 0, 0, 120, 30, SWP_NOZORDER | SWP_NOMOVE);
  RECT rc;
  GetWindowRect(combo, &rc);
  // Brought into the box's coordinates to check the offset of 2; the width is 120 - 4 = 116.
  box.ScreenToClient(&rc);
  EXPECT_EQ(rc.left, 2);
  EXPECT_EQ(rc.right - rc.left, 116);
  CString tip;
  box.GetToolTipText(1180, tip);
  EXPECT_STREQ(tip, "Logic of selections combination");
  box.DestroyWindow();
  // The site is shared by the whole program, so an empty one replaces it before later tests run.
  SetUiSite(LvUiSite{});
  DestroyWindow(owner);
}

}  // namespace
