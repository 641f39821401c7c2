// The fill panes driven as a user would: the patch directions (one always stays on), the
// pattern type list, a cancelled file choice and the path of a file chosen, the gradient's
// type list and angle edit (a line selection's angle shown after the run), the rainbow's
// pureness and angle.
#include <gtest/gtest.h>

#include <dialogscript.h>
#include <win/commdlg.h>
#include <randlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "filltest.h"

namespace fillpanes_tests {

using plugtest::Set;

int Param(const plugtest::Pane &p, int id) {
  int v = -1;
  LVGetParameter(p.s, p.tool, id, 0, &v);
  return v;
}
bool Checked(const plugtest::Pane &p, int id) { return SendMessageA(p.Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void Select(const plugtest::Pane &p, int id, int item) {
  SendMessageA(p.Item(id), CB_SETCURSEL, WPARAM(item), 0);
  p.Command(id, CBN_SELCHANGE);
}

TEST(FillPanes, PatchDirections) {
  filltest::Host h("PatchPane");
  plugtest::Pane p(h, "PatchFill");
  ASSERT_NE(p.window, nullptr);
  const int *data = static_cast<const int *>(LVGetDataAddress(h.s, p.tool));
  EXPECT_TRUE(Checked(p, 779));
  EXPECT_FALSE(Checked(p, 781));
  // the horizontal button released: the vertical one comes on
  SendMessageA(p.Item(779), BM_SETCHECK, BST_UNCHECKED, 0);
  p.Command(779, BN_CLICKED);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 1);
  EXPECT_TRUE(Checked(p, 781));
  // set from outside through the pane
  EXPECT_EQ(Set(h.s, p.tool, 0, 1), 0);
  EXPECT_EQ(Set(h.s, p.tool, 1, 0), 0);
  EXPECT_EQ(data[0], 1);
  EXPECT_EQ(data[1], 0);
  EXPECT_TRUE(Checked(p, 779));
  EXPECT_FALSE(Checked(p, 781));
}

TEST(FillPanes, PatternTypeAndCancelledChoice) {
  filltest::Host h("PatternPane");
  plugtest::Pane p(h, "PatternFill");
  ASSERT_NE(p.window, nullptr);
  HWND list = p.Item(878);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(Set(h.s, p.tool, 0, 4), 0);  // taken modulo 3
  EXPECT_EQ(Param(p, 0), 1);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 1);
  Select(p, 878, 2);
  EXPECT_EQ(Param(p, 0), 2);
  {
    dialogscript::Script script({[](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    p.Command(797, STN_CLICKED);
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_EQ(Param(p, 0), 2);
}

std::string PathParam(const plugtest::Pane &p) {
  char *text = nullptr;
  if (LVGetParameter(p.s, p.tool, 1, 0, &text) || !text) return "(none)";
  std::string out = text;
  LVDeleteString(p.s, text);
  return out;
}

// A file chosen in the file dialog from the pattern's box: its path is what the tool keeps
// (fewer than 144 characters); a longer one is refused, the tool's pattern and path as they
// were (the dialog's path was copied into a buffer of 144 and ran past it).
TEST(FillPanes, PatternFileChosenInTheDialog) {
  filltest::Host h("PatternFile");
  char real[PATH_MAX];
  ASSERT_NE(realpath(h.dir.c_str(), real), nullptr);
  const std::string dir = real;  // as the dialog names it
  const std::string shortPath = dir + "/pat.bmp";
  // a folder deep enough that its file's path is 200 characters
  const std::string deep = dir + "/" + std::string(200 - dir.size() - 1 - 8, 'd');
  const std::string longPath = deep + "/pat.bmp";
  ASSERT_EQ(longPath.size(), 200u);
  ASSERT_EQ(std::system(("mkdir -p '" + deep + "' && convert -size 6x4 gradient:red-blue -type TrueColor BMP3:'" +
                         shortPath + "' && cp '" + shortPath + "' '" + longPath + "'").c_str()), 0);
  plugtest::Pane p(h, "PatternFill");
  ASSERT_NE(p.window, nullptr);
  struct Case {
    const std::string &chosen;
    std::string kept;  // the tool's path afterwards
  } cases[] = {{longPath, ""}, {shortPath, shortPath}, {longPath, shortPath}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chosen.size());
    {
      dialogscript::Script script({[&](HWND dlg) {
        SetDlgItemTextA(dlg, edt1, c.chosen.c_str());  // the file dialog's name box
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
      }});
      p.Command(797, STN_CLICKED);
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    EXPECT_EQ(PathParam(p), c.kept);
  }
}

TEST(FillPanes, GradientTypeAndAngle) {
  filltest::Host h("GradientPane");
  h.host->profile["Gradient Fill/Angle"] = "4567";
  plugtest::Pane p(h, "GradientFill");
  ASSERT_NE(p.window, nullptr);
  EXPECT_EQ(SendMessageA(p.Item(878), CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(p.Text(125), "45.6");
  EXPECT_EQ(Param(p, 3), 4567);  // shown with one decimal, kept whole
  EXPECT_FALSE(IsWindowEnabled(p.Item(125)));
  Select(p, 878, 4);
  EXPECT_EQ(Param(p, 0), 4);
  EXPECT_TRUE(IsWindowEnabled(p.Item(125)));
  p.Type(125, "12.34");
  p.Command(125, EN_CHANGE);
  EXPECT_EQ(Param(p, 3), 1234);
  EXPECT_EQ(Set(h.s, p.tool, 3, 9050), 0);
  EXPECT_EQ(p.Text(125), "90.5");
  // a line selection gives the free gradient its angle, shown after the run
  plugtest::Image im = plugtest::Make(16, 40, 30);
  ZkWA2000::WA *wa = plugtest::ToWA(im);
  FRAGMENT *line = CreateLineFrg(5, 25, 30, 5, 1, 0, 0);
  int mode = 1;
  LVSetParameter(h.s, p.tool, LVSP_INWA, 0, &wa);
  LVSetParameterByRef(h.s, p.tool, LVSP_INFRG, 0, &line);
  LVSetParameter(h.s, p.tool, LVSP_OUTMODE, 0, &mode);
  EXPECT_EQ(LVToolExecute(h.s, p.tool, 0, 0, nullptr, nullptr), 0);
  const int angle = Param(p, 3);
  EXPECT_NE(angle, 9050);
  char text[32];
  std::snprintf(text, sizeof text, "%d.%01d", angle / 100, (angle % 100) / 10);
  EXPECT_EQ(p.Text(125), text);
  DeleteFragment(line);
  wa->Release();
}

TEST(FillPanes, RainbowPurenessAndAngle) {
  filltest::Host h("RainbowPane");
  plugtest::Pane p(h, "RainbowFill");
  ASSERT_NE(p.window, nullptr);
  EXPECT_EQ(SendMessageA(p.Item(878), CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(p.Text(105), "90");
  EXPECT_EQ(p.Text(125), "45.0");
  EXPECT_EQ(Set(h.s, p.tool, 1, 200), 0);  // taken modulo 181
  EXPECT_EQ(Param(p, 1), 19);
  EXPECT_EQ(p.Text(105), "19");
  p.Type(105, "150");
  p.Command(105, EN_CHANGE);
  EXPECT_EQ(Param(p, 1), 150);
  Select(p, 878, 3);
  EXPECT_EQ(Param(p, 0), 3);
  EXPECT_FALSE(IsWindowEnabled(p.Item(125)));
}

// The id shift of the tool's pane now shown (a method change puts another pane in its place).
int CurrentShift(const plugtest::Pane &p) {
  LVTOOLWND *w = nullptr;
  LVGetParameter(p.s, p.tool, LVSP_TOOLWND, 0, &w);
  int shift = -1;
  for (LVPANEGROUP *g = w ? LVGetNextPane(p.s, w, nullptr) : nullptr; g; g = LVGetNextPane(p.s, w, g)) {
    LVTUNERDATA *data = LVGetPaneData(p.s, g);
    if (data && data->tool == p.tool) shift = LVGetPaneIDShift(p.s, g);
  }
  if (w) LVReleaseToolWnd(w);
  return shift;
}

TEST(FillPanes, ColourMethodPanes) {
  filltest::Host h("ColourPane");
  h.host->profile["Color Fill/Type"] = "2";
  h.host->profile["Color Fill/Band1"] = "70";
  plugtest::Pane p(h, "ColorFill");
  ASSERT_NE(p.window, nullptr);
  // the first pane gave way to the factured one
  p.shift = CurrentShift(p);
  char title[64] = {};
  GetWindowTextA(p.window, title, sizeof title);
  EXPECT_STREQ(title, "Factured Color Fill");
  EXPECT_EQ(p.Text(110), "70");
  EXPECT_EQ(p.Text(779), "8");
  EXPECT_EQ(SendMessageA(p.Item(878), CB_GETCURSEL, 0, 0), 2);
  // typed below the range: 1
  p.Type(779, "0");
  p.Command(779, EN_CHANGE);
  EXPECT_EQ(Param(p, 3), 1);
  // set from outside: held and shown
  EXPECT_EQ(Set(h.s, p.tool, 4, 40), 0);
  EXPECT_EQ(Param(p, 4), 16);
  EXPECT_EQ(p.Text(781), "16");
  // another method chosen in the list: its pane takes the place
  Select(p, 878, 3);
  EXPECT_EQ(Param(p, 0), 3);
  p.shift = CurrentShift(p);
  char range[32];
  std::snprintf(range, sizeof range, "(1..%d)", GetMaxErosionDegree());
  EXPECT_EQ(p.Text(108), range);
  EXPECT_EQ(p.Text(779), "5");
  EXPECT_EQ(Set(h.s, p.tool, 0, 5), 0);
  p.shift = CurrentShift(p);
  EXPECT_EQ(Param(p, 0), 5);
  EXPECT_EQ(Set(h.s, p.tool, 3, -30), 0);  // relaxation, signed: -10
  EXPECT_EQ(Param(p, 3), -10);
  EXPECT_EQ(p.Text(779), "-10");
}

}  // namespace fillpanes_tests
