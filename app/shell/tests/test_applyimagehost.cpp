// Apply Image, Mixing and Duplicate Layer opened by the document's commands in the program:
// their lists offer the open image windows' documents under the windows' titles (Apply Image
// and Mixing only those of the target's size), and Cancel leaves the document as it was.
#include <dialogscript.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include <string>
#include <vector>

#include "docopen.h"
#include "shelltest.h"

namespace {

std::vector<std::string> AhItems(HWND dlg, int id) {
  std::vector<std::string> out;
  int n = int(::SendDlgItemMessageA(dlg, id, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char buf[128] = "";
    ::SendDlgItemMessageA(dlg, id, CB_GETLBTEXT, WPARAM(i), LPARAM(buf));
    out.push_back(buf);
  }
  return out;
}

}  // namespace

TEST(ApplyImageHost, ListsOfferTheOpenWindowsDocuments) {
  void *a = ShellTest::NewImage(20, 10), *b = ShellTest::NewImage(20, 10), *c = ShellTest::NewImage(30, 10);
  ASSERT_TRUE(a && b && c);
  CLvex40Doc *image = ImageDocument(a);
  ASSERT_TRUE(image);
  const std::string ta = docwin::Title(a), tb = docwin::Title(b), tc = docwin::Title(c);
  const int steps = image->Backups().UndoCount(), layers = image->Layers()->GetLayerCount();
  std::vector<std::string> applySources, mixingTops, duplicateTargets;
  dialogscript::Script script({
      [&](HWND h) {
        applySources = AhItems(h, 1145);
        ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
      [&](HWND h) {
        mixingTops = AhItems(h, 1180);
        ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
      [&](HWND h) {
        duplicateTargets = AhItems(h, 1143);
        ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
      },
  });
  for (UINT id : {32862u, 32940u, 32803u}) {
    image->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    ShellTest::Pump();
  }
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  auto has = [](const std::vector<std::string> &v, const std::string &t) {
    for (const std::string &s : v)
      if (s == t) return true;
    return false;
  };
  EXPECT_TRUE(has(applySources, ta) && has(applySources, tb) && !has(applySources, tc));
  EXPECT_EQ(mixingTops.size(), applySources.size());
  EXPECT_TRUE(has(duplicateTargets, ta) && has(duplicateTargets, tb) && has(duplicateTargets, tc));
  EXPECT_EQ(duplicateTargets.back(), "New");
  EXPECT_EQ(image->Backups().UndoCount(), steps);
  EXPECT_EQ(image->Layers()->GetLayerCount(), layers);
  for (void *d : {a, b, c}) App().CloseDocument(d);
  ShellTest::Pump();
}
