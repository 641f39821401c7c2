// The brush panes driven as a user would: the settings shown and held to their ranges, the
// brush menu chosen by keys (pictures disable the aspect and edge, shapes enable them), a
// brush picture from a file with the open dialog answered by the test, the auto angle.
#include <gtest/gtest.h>

#include <dialogscript.h>
#include <win/commdlg.h>
#include <psbrushpane.h>

#include <cstdlib>
#include <set>
#include <string>

#include "filltest.h"

namespace brushpane_tests {

using plugtest::Set;

int Param(const plugtest::Pane &p, int id) {
  int v = -1;
  LVGetParameter(p.s, p.tool, id, 0, &v);
  return v;
}

// Opens the brush menu with the keys queued for it.
void ChooseByKeys(const plugtest::Pane &p, std::initializer_list<UINT> keys) {
  for (UINT k : keys) LvDriverKeyPress(k);
  p.Command(110, STN_CLICKED);
  LvDriverFlushInput();
}

bool Enabled(const plugtest::Pane &p, int id) { return IsWindowEnabled(p.Item(id)) != FALSE; }

TEST(BrushPane, SettingsShownAndHeld) {
  filltest::Host h("BrushPaneSettings");
  h.host->profile["ARTOILPAINT/DX"] = "0";
  h.host->profile["ARTOILPAINT/SIZE"] = "33";
  h.host->profile["ARTOILPAINT/ASPECT"] = "300";
  {
    plugtest::Pane p(h, "art_oilpaint");
    ASSERT_NE(p.window, nullptr);
    EXPECT_EQ(p.Text(102), "33");
    EXPECT_EQ(p.Text(104), "1");
    EXPECT_EQ(p.Text(108), "100");
    EXPECT_EQ(Param(p, 1), 1);
    p.Type(108, "3");
    p.Command(108, EN_CHANGE);
    EXPECT_EQ(Param(p, 5), 5);
    p.Type(102, "48");
    p.Command(102, EN_CHANGE);
    EXPECT_EQ(Param(p, 0), 48);
    // the auto angle greys out the angle
    SendMessageA(p.Item(111), BM_CLICK, 0, 0);
    EXPECT_EQ(Param(p, 8), 1);
    EXPECT_FALSE(Enabled(p, 103));
    SendMessageA(p.Item(111), BM_CLICK, 0, 0);
    EXPECT_EQ(Param(p, 8), 0);
    EXPECT_TRUE(Enabled(p, 103));
  }
  // written when the pane detached, in the order of the keys
  EXPECT_EQ(h.host->profile["ARTOILPAINT/SIZE"], "48");
  EXPECT_EQ(h.host->profile["ARTOILPAINT/ASPECT"], "5");
  EXPECT_EQ(h.host->profile["ARTOILPAINT/DX"], "1");
}

// Keys typed over the selected old value of Size (1..128): a number above the range becomes
// its top at once, one below it or a text without a number is put right when the field is left.
TEST(BrushPane, TypedSizeHeldToTheRange) {
  filltest::Host h("BrushPaneTyping");
  plugtest::Pane p(h, "art_oilpaint");
  ASSERT_NE(p.window, nullptr);
  const struct {
    int before;
    const char *keys, *typed, *left;
    int size;
  } table[] = {{50, "9999", "128", "128", 128}, {50, "129", "128", "128", 128}, {50, "64", "64", "64", 64},
               {50, "0", "0", "1", 1},          {50, "-5", "-5", "1", 1},      {20, "abc", "abc", "20", 20},
               {30, "", "", "30", 30},          {50, "12x", "12x", "12", 12}};
  for (auto &c : table) {
    Set(p.s, p.tool, 0, c.before);
    p.Keys(102, c.keys);
    if (!*c.keys) SendMessageA(p.Item(102), WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(p.Text(102), c.typed) << c.keys;
    SetFocus(p.Item(104));  // the user leaves the field
    EXPECT_EQ(p.Text(102), c.left) << c.keys;
    EXPECT_EQ(Param(p, 0), c.size) << c.keys;
  }
}

TEST(BrushPane, BrushMenuByKeys) {
  filltest::Host h("BrushPaneMenu");
  plugtest::Pane p(h, "art_autobrush");
  ASSERT_NE(p.window, nullptr);
  EXPECT_EQ(Param(p, 7), 25000);
  ChooseByKeys(p, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // the fourth: Thick
  EXPECT_EQ(Param(p, 7), 25003);
  EXPECT_FALSE(Enabled(p, 108));
  EXPECT_FALSE(Enabled(p, 109));
  ChooseByKeys(p, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});  // Rectangular
  EXPECT_EQ(Param(p, 7), 25002);
  EXPECT_TRUE(Enabled(p, 108));
  EXPECT_TRUE(Enabled(p, 109));
  ChooseByKeys(p, {VK_DOWN, VK_ESCAPE});  // dismissed: nothing changes
  EXPECT_EQ(Param(p, 7), 25002);
  // the patches have no pictures: the fourth item is "From file..."; cancelled, nothing changes
  plugtest::Pane patch(h, "art_patch");
  ASSERT_NE(patch.window, nullptr);
  {
    dialogscript::Script script({[](HWND dlg) { PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    ChooseByKeys(patch, {VK_UP, VK_RETURN});
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_EQ(Param(patch, 7), 25000);
  EXPECT_TRUE(Enabled(patch, 108));
}

TEST(BrushPane, BrushFromFile) {
  filltest::Host h("BrushPaneFile");
  const std::string file = h.dir + "/brush.bmp";
  ASSERT_EQ(std::system(("convert -size 16x8 gradient:white-black -type TrueColor BMP3:" + file).c_str()), 0);
  plugtest::Pane p(h, "art_oilpaint");
  ASSERT_NE(p.window, nullptr);
  {
    dialogscript::Script script({[&](HWND dlg) {
      SetDlgItemTextA(dlg, edt1, file.c_str());  // the file dialog's name box
      PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    }});
    ChooseByKeys(p, {VK_UP, VK_RETURN});  // the last: "From file..."
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_EQ(Param(p, 7), 25010);
  EXPECT_FALSE(Enabled(p, 108));
  EXPECT_FALSE(Enabled(p, 109));
  // the picture paints through a run of the tool
  plugtest::Image im = plugtest::Noise(16, 30, 24, 2), before = im;
  ZkWA2000::WA *wa = plugtest::ToWA(im);
  FRAGMENT *all = CreateEmptyFrg(1);
  int mode = 1, quiet = 1;
  LVSetParameter(h.s, p.tool, LVSP_INWA, 0, &wa);
  LVSetParameterByRef(h.s, p.tool, LVSP_INFRG, 0, &all);
  LVSetParameter(h.s, p.tool, LVSP_OUTMODE, 0, &mode);
  LVSetParameter(h.s, p.tool, LVSP_NOPROGRESS, 0, &quiet);
  EXPECT_EQ(LVToolExecute(h.s, p.tool, 0, 0, nullptr, nullptr), 0);
  EXPECT_FALSE(plugtest::FromWA(wa) == before);
  EXPECT_EQ(Param(p, 7), 25010);
  DeleteFragment(all);
  wa->Release();
}

// A stand-in for the thumbnail control: keeps the picture it is handed with 1125.
plugtest::Image g_shown;
LRESULT CALLBACK ThumbProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == 1125 && wp) {
    g_shown = plugtest::FromWA(reinterpret_cast<ZkWA2000::WA *>(wp));
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

TEST(BrushPane, PreviewOfASquareControl) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ThumbProc;
  wc.lpszClassName = "LvTestBrushThumb";
  RegisterClassA(&wc);
  HWND c = CreateWindowExA(0, "LvTestBrushThumb", "", WS_POPUP, 10, 10, 40, 25, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(c);
  plugsupport::MakeWindowSquare(c);
  RECT r{};
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right - r.left, 41);
  EXPECT_EQ(r.bottom - r.top, 41);
  struct Case { int edge; bool onlyBlackAndWhite; };
  for (const Case k : {Case{0, true}, Case{10, false}}) {
    plugsupport::BrushState b;
    g_shown = {};
    plugsupport::DrawBrushPreview(c, &b, 60, 128, 0, k.edge);
    ASSERT_EQ(g_shown.w, 41);
    ASSERT_EQ(g_shown.h, 41);
    const std::set<int> values(g_shown.v.begin(), g_shown.v.end());
    EXPECT_EQ(values.size() == 2, k.onlyBlackAndWhite) << k.edge;
    EXPECT_EQ(g_shown.at(0, 0), 255);
    EXPECT_EQ(g_shown.at(20, 20), k.edge ? 255 - 420 * 255 / 1681 : 0);  // r = 41 x 41 / 4, q = 41 x 41
  }
  DestroyWindow(c);
}

}  // namespace brushpane_tests
