// "Duplicate Image": the " copy" ending found and cut, the first free title proposed, and the
// merge box of a one-layer image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dialogscript.h>
#include <lvex40doc.h>

#include "imagedialogs.h"

// FindCopySuffix gives the index where the ending starts, or -1. A space and digits may follow the
// ending: "cat copy 3" gives 3, while "cat copy2" lacks the space and "a copy 12 3" has a second
// number, so both give -1. "copy" fails for want of its leading space.
TEST(DuplicateImage, CopySuffixes) {
  struct {
    const char *name;
    int at;
  } cases[] = {{"cat copy", 3},  {"cat copy 3", 3}, {"cat copy2", -1}, {"copy", -1},     {" copy", 0},
               {"12345", -1},    {"cat", -1},       {"cat copy x", -1}, {"a copy 12 3", -1}, {"", -1}};
  for (auto &c : cases) EXPECT_EQ(CDuplicateImageDlg::FindCopySuffix(c.name, " copy"), c.at) << c.name;
  struct {
    const char *source;
    std::vector<std::string> titles;
    const char *proposed;
  } names[] = {
      {"/home/u/pics/cat.lvd", {}, "cat copy"},
      {"/home/u/pics/cat copy 3.lvd", {}, "cat copy"},
      {"cat copy 3", {"cat copy", "cat copy 1"}, "cat copy 2"},
      {"Cat copy", {"cat copy"}, "Cat copy"},  // titles compared exactly
      {"12345", {}, "12345 copy"},
      {"copy2", {}, "copy2 copy"},
  };
  // For "cat copy 3" the old ending is cut to leave "cat"; "cat copy" and "cat copy 1" are taken,
  // so the proposal is "cat copy 2". The folder and the extension of a path are dropped first.
  for (auto &n : names) EXPECT_STREQ(CDuplicateImageDlg::ProposeCopyName(n.source, n.titles), n.proposed) << n.source;
}

TEST(DuplicateImage, OneLayerImageHasNoMergeChoice) {
  static HWND owner = dialogscript::MakeOwner("LvDuplicateImageTestOwner");
  CLvex40Doc *doc = new CLvex40Doc;
  ASSERT_EQ(doc->OnCreateImage(2, 20, 10, 72 | (72 << 16), RGB(255, 255, 255)), 1);
  AfxGetApp()->WriteProfileInt("duplicate_image", "merge", 1);
  CDuplicateImageDlg dlg;
  dlg.m_pParentWnd = CWnd::FromHandle(owner);
  dlg.m_doc = doc;
  dlg.m_sourceName = "/tmp/flower copy 7.png";
  bool enabled = true;
  std::string shown;
  dialogscript::Script script({[&](HWND h) {
    enabled = IsWindowEnabled(GetDlgItem(h, 1094));
    char buf[64] = "";
    GetDlgItemTextA(h, 1093, buf, sizeof buf);
    shown = buf;
    PostMessageA(h, WM_COMMAND, IDOK, 0);
  }});
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(dlg.m_merged, 0);
  EXPECT_EQ(shown, "flower copy");
  // The fallback 9 tells a missing key from the stored 1, and a written m_merged would show as 0.
  EXPECT_EQ(AfxGetApp()->GetProfileInt("duplicate_image", "merge", 9), 1u);  // not written
  delete doc;
}
