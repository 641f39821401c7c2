// The "Paint Bar": a reset brings the colour control back in place of button 33136, except
// while the main frame creates the bar.
#include <gtest/gtest.h>

#include <brushbar.h>

TEST(BrushBar, ResetPutsTheColourControlInPlaceOfItsButton) {
  static CTBCtrlFactory factory;  // the program's bar controls
  CCtrlFactory *before = GetCtrlFactory();
  SetCtrlFactory(&factory);
  CFrameWnd *frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 500)));
  CBrushBar bar;
  bar.m_titleId = 10080;
  bar.m_resourceId = 252;
  bar.m_bNoColorCtrl = TRUE;
  ASSERT_TRUE(bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0xE80A));
  ASSERT_TRUE(bar.ResetButtons());
  const int n = bar.GetButtonCount();
  ASSERT_EQ(n, 14);
  EXPECT_EQ(bar.ItemCommand(0), 32945u) << "the dropper first";
  EXPECT_EQ(bar.ItemCommand(n - 1), 33136u);
  EXPECT_TRUE(bar.m_controls.empty()) << "while the frame creates the bar the reset inserts nothing";
  bar.m_bNoColorCtrl = FALSE;
  ASSERT_TRUE(bar.ResetButtons());
  ASSERT_EQ(bar.GetButtonCount(), 14);
  ASSERT_EQ(bar.m_controls.size(), 1u);
  EXPECT_EQ(bar.m_controls[0]->GetDlgCtrlID(), 33136);
  EXPECT_TRUE(dynamic_cast<CMColorCtrl *>(bar.m_controls[0]));
  EXPECT_EQ(bar.ItemCommand(13), 33136u);
  // a second reset: still one control
  ASSERT_TRUE(bar.ResetButtons());
  EXPECT_EQ(bar.m_controls.size(), 1u);
  bar.DestroyWindow();
  frame->DestroyWindow();
  SetCtrlFactory(before);
}
