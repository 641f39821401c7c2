// A creation step that fails fails the main frame. This closes the program's running frame
// first (one main frame at a time), so it lives in the file that comes last in the test
// program: run whole, everything else has run by then; CTest runs it in a process of its own.
#include "shelltest.h"

namespace {
CLvex40App &A() { return App(); }
CMainFrame *F() { return App().m_mainFrame; }
}  // namespace

TEST(FrameCreation, AFailingStepFailsTheFrame) {
  F()->DestroyWindow();
  ShellTest::Pump();
  ASSERT_EQ(A().m_mainFrame, nullptr);
  for (int step : {6, 7, 9, 10, 11}) {
    CMainFrame::s_failStep = step;
    CMainFrame::s_failedSteps.clear();
    auto *f = new CMainFrame;
    A().m_mainFrame = f;
    EXPECT_FALSE(f->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) << step;
    A().m_mainFrame = nullptr;
    ASSERT_EQ(CMainFrame::s_failedSteps.size(), size_t(step)) << "no step after the failing one";
    EXPECT_EQ(CMainFrame::s_failedSteps.back().rfind(std::to_string(step) + " failed ", 0), 0u)
        << CMainFrame::s_failedSteps.back();
    EXPECT_EQ(CMainFrame::s_frames, 0) << "the frame went with its window";
  }
  CMainFrame::s_failStep = 0;
  // a main frame again for whatever runs after this in the same process
  auto *f = new CMainFrame;
  A().m_mainFrame = f;
  ASSERT_TRUE(f->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE));
  A().m_pMainWnd = f;
}
