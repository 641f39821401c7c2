// The slice commands as the program runs them: "S&lice" makes the tool, shows the palette and
// the view's slices; "S&lice Attributes" toggles the palette; "&Clear Slices" leaves one
// whole-image slice as one step.
#include <docopen.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <slice.h>
#include <sliceset.h>

#if __has_include(<slicetool.h>)
#define LV_SLICE_TESTS 1
#include <slicedlg.h>
#include <slicetool.h>
#endif

#include <uiframework.h>
#include <win/commctrl.h>

#include "frame.h"
#include "shelltest.h"

TEST(SliceCommands, SliceAttributesAndClearSlices) {
#if !LV_SLICE_TESTS
  GTEST_SKIP() << "this build has no web output";
#else
  if (!WebOutputBuilt()) GTEST_SKIP() << "this build has no web output";
  using ZkWA2000::WA;
  LVSITE *s = GlobalSite();
  WA *wa = new WA(24, 40, 20, nullptr, true);
  HWND view = LVCreateNewImageEx(s, wa, "sliced", 0, 0);
  wa->Release();
  ASSERT_TRUE(view);
  void *doc = GetDocOfImageWnd(view);
  CLvex40Doc *idoc = ImageDocument(doc);
  ASSERT_TRUE(idoc && idoc->Layers());
  auto *v = dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(view));
  ASSERT_NE(v, nullptr);
  v->Activate();
  App().m_activeImage = view;
  v->m_showSlices = 0;
  DeleteSliceTool();
  // the tools bar's Slice button: a bar greys what nothing answers for, and only the program's
  // hook runs the slice commands; enabled with an image view, checked while the tool exists
  CToolBar *tools = App().m_mainFrame->m_toolsBar;
  ASSERT_TRUE(tools && tools->m_hWnd);
  auto button = [&](UINT message) {
    tools->OnUpdateCmdUI(App().m_mainFrame, TRUE);
    return ::SendMessageA(tools->m_hWnd, message, 33078, 0) != 0;
  };
  EXPECT_TRUE(button(TB_ISBUTTONENABLED));
  EXPECT_FALSE(button(TB_ISBUTTONCHECKED));
  App().m_mainFrame->SendMessage(WM_COMMAND, 33078, 0);
  EXPECT_TRUE(button(TB_ISBUTTONCHECKED));
  ASSERT_NE(GetSliceTool(), nullptr);
  EXPECT_EQ(GetSliceTool()->View(), v);
  EXPECT_TRUE(IsSliceDlgVisible());
  EXPECT_TRUE(v->m_showSlices);
  App().m_mainFrame->SendMessage(WM_COMMAND, 33077, 0);
  EXPECT_FALSE(IsSliceDlgVisible());
  App().m_mainFrame->SendMessage(WM_COMMAND, 33077, 0);
  EXPECT_TRUE(IsSliceDlgVisible());
  // two slices cleared to the whole image, as one step
  std::vector<CSlice *> &set = idoc->Layers()->Slices();
  for (CSlice *sl : set) delete sl;
  set.clear();
  set.push_back(new CSlice(20, 0, 40, 20));
  set.push_back(new CSlice(0, 0, 20, 20));
  SortSlices(set);
  const int steps = idoc->Backups().UndoCount();
  App().m_mainFrame->SendMessage(WM_COMMAND, 33083, 0);
  ASSERT_EQ(idoc->Layers()->Slices().size(), 1u);
  const RECT &r = idoc->Layers()->Slices()[0]->Data()->rect;
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 40 && r.bottom == 20);
  EXPECT_EQ(idoc->Backups().UndoCount(), steps + 1);
  EXPECT_EQ(idoc->StepState().name, "Clear slices");

  // "&Clear Slices" is enabled only for an active image with slices
  struct Probe : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
  };
  Probe withSlices;
  withSlices.m_nID = 33083;
  App().OnUpdateClearSlices(&withSlices);
  EXPECT_EQ(withSlices.enabled, 1);
  std::vector<CSlice *> kept;
  kept.swap(set);
  Probe without;
  without.m_nID = 33083;
  App().OnUpdateClearSlices(&without);
  EXPECT_EQ(without.enabled, 0);
  kept.swap(set);
  const HWND active = App().m_activeImage;
  App().m_activeImage = nullptr;
  Probe noImage;
  noImage.m_nID = 33083;
  App().OnUpdateClearSlices(&noImage);
  EXPECT_EQ(noImage.enabled, 0);
  App().m_activeImage = active;

  // the palette follows an undo: the whole-image slice shown, then the cleared ones back
  idoc->Layers()->SetCurrentSlice(0);
  UpdateSliceDlg(idoc);
  char width[16] = "";
  ::GetDlgItemTextA(SliceDlgWindow(), 1320, width, sizeof width);
  EXPECT_STREQ(width, "40");
  ASSERT_TRUE(idoc->UndoRedo(FALSE));
  ASSERT_EQ(idoc->Layers()->Slices().size(), 2u);
  ::GetDlgItemTextA(SliceDlgWindow(), 1320, width, sizeof width);
  EXPECT_STRNE(width, "40");
  CloseSliceDlg();
  // at start the palette comes back when it was shown at the end of the last run, not otherwise
  InstallSliceCommands();
  EXPECT_EQ(GetSliceDlg(), nullptr);
  App().WriteProfileInt("SLICE OPTIONS", "SHOW", 1);
  InstallSliceCommands();
  ASSERT_NE(GetSliceDlg(), nullptr);
  EXPECT_TRUE(IsSliceDlgVisible());
  CloseSliceDlg();
  EXPECT_EQ(App().GetProfileInt("SLICE OPTIONS", "SHOW", 9), 0);
  DeleteSliceTool();
  App().CloseDocument(doc);
#endif
}
