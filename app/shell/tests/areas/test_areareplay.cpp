// Work with the system's own area tools and a filter from its tool window, recorded in the
// script window while the input driver makes it, replayed on a fresh copy of the image: the
// same layers and pixels (ImageMagick's compare counts none differing).
#include <hostapi.h>
#include <hostsel.h>
#include <langrun.h>
#include <langwnd.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../shelltest.h"
#include "docopen.h"

namespace {

int ArRun(const std::vector<std::string> &lines) {
  int failed = -1;
  int r = RunStatements(lines, &failed);
  ShellTest::Pump();
  EXPECT_EQ(r, 1) << (failed >= 0 && size_t(failed) < lines.size() ? lines[size_t(failed)] : "");
  return r;
}

std::vector<std::string> ArLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Two pictures of PIL's, the same random pixels.
void ArFixtures(const std::string &dir, int w, int h) {
  std::filesystem::create_directories(dir);
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string make = std::string(py) +
                           " -c \"import sys; import numpy as np; from PIL import Image; "
                           "a = np.random.default_rng(23).integers(0, 256, (" + std::to_string(h) + ", " +
                           std::to_string(w) + ", 3), dtype=np.uint8); "
                           "[Image.fromarray(a, 'RGB').save(sys.argv[1] + n) for n in ('/a.png', '/b.png')]\" " +
                           dir + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
}

// Two layer stacks hold the same layers: names, rectangles, blend modes, pixels and masks.
void ArSameStacks(CLvex40Doc *a, CLvex40Doc *b) {
  CLayersManager *x = a->Layers(), *y = b->Layers();
  ASSERT_EQ(x->GetLayerCount(), y->GetLayerCount());
  EXPECT_EQ(x->Width(), y->Width());
  EXPECT_EQ(x->Height(), y->Height());
  auto same = [](ZkWA2000::WA *p, ZkWA2000::WA *q) {
    if (!p || !q) return p == q;
    if (p->GetW() != q->GetW() || p->GetH() != q->GetH() || p->GetType() != q->GetType()) return false;
    ZkWA2000::Ptr<ZkWA2000::WA::Access> pa = p->GetAccess(), qa = q->GetAccess();
    const size_t bytes = size_t(p->GetW()) * size_t(p->GetType() == 16 ? 3 : p->GetType() == 64 ? 6 : 1);
    for (int r = 0; r < p->GetH(); ++r)
      if (memcmp(pa->GetReadRow(r), qa->GetReadRow(r), bytes) != 0) return false;
    return true;
  };
  for (int i = 0; i < x->GetLayerCount(); ++i) {
    CLayer *l = x->GetLayerAt(i), *m = y->GetLayerAt(i);
    SCOPED_TRACE("layer " + std::to_string(i));
    EXPECT_EQ(std::string(l->GetName()), std::string(m->GetName()));
    EXPECT_TRUE(EqualRect(&l->Rect(), &m->Rect()));
    ZkWA2000::WA *li = l->GetImage(), *mi = m->GetImage(), *lm = l->GetMask(), *mm = m->GetMask();
    EXPECT_TRUE(same(li, mi)) << "image";
    EXPECT_TRUE(same(lm, mm)) << "mask";
    for (ZkWA2000::WA *w : {li, mi, lm, mm})
      if (w) w->Release();
  }
}

// The command of a registered area tool's selection button.
UINT ArAreaCommand(const char *name) {
  for (AREATOOLINFO *e : App().m_areaTools)
    if (std::string(e->name) == name) return e->command;
  return 0;
}

// The pane of the tool window whose tool has the registered id, and a control of it.
HWND ArPaneItem(LVTOOLWND *w, WORD tool, int id) {
  LVSITE *s = GlobalSite();
  HWND window = LVGetPaneDialogWindow(s, w);
  for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g)) {
    LVTUNERDATA *d = LVGetPaneData(s, g);
    if (d && d->tool && LVGetToolID(s, d->tool) == tool) return ::GetDlgItem(window, id + LVGetPaneIDShift(s, g));
  }
  return nullptr;
}

}  // namespace

// The user picks the Ellipse selection tool, feathers its edge, drags an ellipse over the
// image, opens Gaussian Blur from its menu, types a filter size into its pane and clicks
// Apply; the script window records it all. The script run on an untouched copy gives the
// same stack and the same pixels.
TEST(AreaReplay, FeatheredEllipseAndAFilterFromItsPaneReplayBitForBit) {
  const std::string dir = ShellTest::dir + "/areareplay";
  ArFixtures(dir, 48, 36);
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  CMainFrame *f = app.m_mainFrame;
  f->ShowWindow(SW_SHOWNORMAL);
  ShellTest::Pump();
  if (!f->m_scriptExists) f->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  ASSERT_TRUE(f->m_scriptExists && f->m_script);
  CLangWnd *w = f->m_script;
  w->ShowWindow(SW_SHOWNA);
  if (!w->IsRecording()) ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
  ASSERT_TRUE(ArRun({"OpenImage(\"" + dir + "/a.png\");"}));
  CLvex40Doc *worked = DocHost()->ActiveDocument();
  ASSERT_TRUE(worked);
  w->SetText("");

  // the Ellipse selection tool, as its button hands its command over
  const UINT ellipse = ArAreaCommand("Area_Ellipse");
  ASSERT_NE(ellipse, 0u);
  f->SendMessage(WM_COMMAND, ellipse, 0);
  ShellTest::Pump();
  // a feathered edge of 4 pixels (the selection tools' edge style, absolute width)
  GSEdgeStyle edge{};
  ASSERT_TRUE(LVGetGSStyleData(s, 2, &edge));
  const GSEdgeStyle savedEdge = edge;
  edge.unit = 1;
  edge.row = 0;
  edge.absolute[0] = 4;
  ASSERT_TRUE(LVSetGSStyleData(s, 2, &edge));
  // an ellipse dragged over the image window
  HWND viewWnd = app.m_activeImage;
  ASSERT_TRUE(viewWnd);
  auto *view = reinterpret_cast<CLvex40View *>(::GetWindowLongPtrA(viewWnd, 0));
  ASSERT_TRUE(view);
  POINT a = view->ImageToClientPoint(POINT{8, 30}), b = view->ImageToClientPoint(POINT{38, 6});
  ::ClientToScreen(viewWnd, &a);
  ::ClientToScreen(viewWnd, &b);
  LvDriverDrag(a.x, a.y, b.x, b.y, 8);
  ShellTest::Pump();
  FRAGMENT *sel = LVGetImageFrg(s, viewWnd, 0, 0);
  ASSERT_TRUE(sel) << "the drag made no selection";
  DeleteFragment(sel);

  // Gaussian Blur from its menu item: its tool window with the selection pane and its own
  const WORD blur = LVGetRegToolIDNumber(s, "zk_gaussian_blur");
  ASSERT_NE(blur, 0);
  const UINT command = app.m_toolMenus->CommandFromToolId(blur);
  ASSERT_NE(command, 0u);
  f->SendMessage(WM_COMMAND, command, 0);
  ShellTest::Pump();
  LVTOOLWND *tw = LVGetActivePaneDialog(s);
  ASSERT_TRUE(tw);
  HWND toolWindow = LVGetPaneDialogWindow(s, tw);
  ASSERT_TRUE(toolWindow);
  ::ShowWindow(toolWindow, SW_SHOW);
  ShellTest::Pump();
  HWND size = ArPaneItem(tw, blur, 1000);
  ASSERT_TRUE(size);
  ::SetFocus(size);
  ::SendMessageA(size, EM_SETSEL, 0, -1);
  LvDriverType("3");
  LvDriverKeyPress(VK_TAB);
  ShellTest::Pump();
  HWND apply = ArPaneItem(tw, LVGetRegToolIDNumber(s, "##lv_Area_Type"), 105);
  ASSERT_TRUE(apply);
  POINT c = LvDriverCenter(apply);
  LvDriverClick(c.x, c.y);
  ShellTest::Pump();
  LVPreview_Wait();
  ShellTest::Pump();
  ::SendMessageA(toolWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
  ShellTest::Pump();
  LVSetGSStyleData(s, 2, &savedEdge);

  const std::string script = w->GetText();
  // the selection with its edge, then the filter with the radius typed (in tenths)
  EXPECT_EQ(script,
            "FreeAllFrags();\r\nSetEdgeDegree(4);\r\nSetEdgeType(0);\r\nAddEllipse(8,7,30,24,14);\r\n"
            "SetActiveLayer(0);\r\nGaussianBlur(1,1,30);");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
  ASSERT_TRUE(ArRun({"SaveImageCopy(\"" + dir + "/worked.png\");"}));
  const std::string changed =
      ShellTest::Run("compare -metric AE '" + dir + "/a.png' '" + dir + "/worked.png' null: 2>&1");
  EXPECT_GT(std::atoi(changed.c_str()), 0) << "the filter changed nothing: " << changed;

  // the same script on the untouched copy
  w->ShowWindow(SW_HIDE);
  std::vector<std::string> replay = {"OpenImage(\"" + dir + "/b.png\");"};
  for (const std::string &l : ArLines(script)) replay.push_back(l);
  replay.push_back("SaveImageCopy(\"" + dir + "/replayed.png\");");
  ASSERT_TRUE(ArRun(replay));
  CLvex40Doc *replayed = DocHost()->ActiveDocument();
  ASSERT_TRUE(replayed && replayed != worked);
  ArSameStacks(worked, replayed);
  const std::string ae =
      ShellTest::Run("compare -metric AE '" + dir + "/worked.png' '" + dir + "/replayed.png' null: 2>&1");
  EXPECT_EQ(ae.substr(0, 1), "0") << ae << "\n" << script;
  ASSERT_TRUE(ArRun({"CloseImage();"}));
  ASSERT_TRUE(ArRun({"CloseImage();"}));
}
