// The painting side's services of the program: the dropper's colours and status panes, the
// painting tools' colours.
#include <brush.h>
#include <dropper.h>

#include "shelltest.h"

TEST(PaintWiring, TheDropperSetsTheProgramsColoursAndWritesTheFramesStatusBar) {
  CMainFrame *f = App().m_mainFrame;
  ASSERT_TRUE(f);
  COLORREF keepFore = 0, keepBack = 0;
  App().GetForegroundColor(&keepFore);
  App().GetBackgroundColor(&keepBack);
  CDropperHost *h = DropperHost();
  ASSERT_TRUE(h);
  h->SetForegroundColor(RGB(12, 34, 56));
  h->SetBackgroundColor(RGB(200, 100, 50));
  COLORREF fore = 0, back = 0;
  App().GetForegroundColor(&fore);
  App().GetBackgroundColor(&back);
  EXPECT_EQ(fore, RGB(12, 34, 56));
  EXPECT_EQ(back, RGB(200, 100, 50));
  EXPECT_EQ(PaintHost()->ForegroundColor(), RGB(12, 34, 56));  // the tools see the same colours
  EXPECT_EQ(PaintHost()->BackgroundColor(), RGB(200, 100, 50));
  EXPECT_EQ(h->StatusBarWindow(), f->m_statusBar.m_hWnd);
  if (f->m_statusBar.m_hWnd) {
    h->SetStatusText(2, "R: 12");
    CString t;
    f->m_statusBar.GetPaneText(2, t);
    EXPECT_STREQ(LPCSTR(t), "R: 12");
    h->SetStatusText(2, nullptr);  // deleted
    f->m_statusBar.GetPaneText(2, t);
    EXPECT_STREQ(LPCSTR(t), "");
  }
  App().SetForegroundColor(keepFore, FALSE);
  App().SetBackgroundColor(keepBack, FALSE);
}
