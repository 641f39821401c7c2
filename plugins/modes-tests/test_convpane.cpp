// The conversion tools' panes: the options pane's choices by input image, typed numbers held
// to their range, the palette editor pane and its palette files.
#include <gtest/gtest.h>

#include <dlgkit.h>
#include <dlgscript.h>

#include <filesystem>
#include <fstream>

#include "modestest.h"

using ZkWA2000::WA;

namespace {

convtool::ConvertData *DataOf(const plugtest::Pane &p) {
  return static_cast<convtool::ConvertData *>(LVGetDataAddress(p.s, p.tool));
}

void SetInput(const plugtest::Pane &p, WA *wa) { LVSetParameter(p.s, p.tool, LVSP_INWA, 0, &wa); }

TEST(ConvertPane, NumberOfColoursHeldToItsRange) {
  modes::Host h("modes_pane_num");
  h.host->profile["Converter/PaletteType"] = "1";
  plugtest::Pane p(h, "Convert_To_8p");
  ASSERT_TRUE(p.window);
  WA *in = modes::NewImage(16, 4, 4);
  SetInput(p, in);
  EXPECT_TRUE(IsWindowEnabled(p.Item(106)));
  const struct {
    const char *typed;
    int want;
  } cases[] = {{"999", 256}, {"abc", 2}, {"40", 40}, {"1", 2}};
  for (const auto &c : cases) {
    p.Type(106, c.typed);
    p.Command(106, EN_KILLFOCUS);
    EXPECT_EQ(DataOf(p)->numColors, c.want) << c.typed;
    EXPECT_EQ(h.host->profile["Converter/NumColors"], std::to_string(c.want));
    EXPECT_EQ(p.Text(106), std::to_string(c.want));
  }
  in->Release();
}

TEST(ConvertPane, NoImageDisablesEveryChoice) {
  modes::Host h("modes_pane_none");
  plugtest::Pane p(h, "Convert_To_8p");
  ASSERT_TRUE(p.window);
  SetInput(p, nullptr);
  for (int id : {102, 103, 104, 105, 106, 1000}) EXPECT_FALSE(IsWindowEnabled(p.Item(id))) << id;
  EXPECT_EQ(p.Text(106), "None");
  EXPECT_EQ(SendMessageA(p.Item(104), CB_GETCOUNT, 0, 0), 1);
  // a 24-bit image: the choices come back, "Convert As Is" stays off for it
  WA *in = modes::NewImage(16, 2, 2);
  SetInput(p, in);
  EXPECT_TRUE(IsWindowEnabled(p.Item(102)));
  EXPECT_TRUE(IsWindowEnabled(p.Item(104)));
  EXPECT_FALSE(IsWindowEnabled(p.Item(1000)));
  in->Release();
}

TEST(ConvertPane, CustomOpensThePaletteEditorPane) {
  modes::Host h("modes_pane_custom");
  plugtest::Pane p(h, "Convert_To_8p");
  ASSERT_TRUE(p.window);
  WA *in = modes::NewImage(16, 2, 2);
  SetInput(p, in);
  convtool::ConvertData *d = DataOf(p);
  EXPECT_FALSE(d->palettePane);
  SendMessageA(p.Item(102), CB_SETCURSEL, 2, 0);
  p.Command(102, CBN_SELCHANGE);
  EXPECT_EQ(d->paletteType, 2);
  ASSERT_TRUE(d->palettePane);
  const int shift = LVGetPaneIDShift(p.s, d->palettePane);
  HWND w = d->paletteWindow;
  char status[64] = {};
  GetDlgItemTextA(w, 101 + shift, status, sizeof status);
  EXPECT_STREQ(status, "Palette not\nloaded");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, 102 + shift)));  // Copy needs a palette
  // Load Uniform: 216 entries, red fastest
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(106 + shift, BN_CLICKED), 0);
  EXPECT_EQ(d->customSize, 216u);
  EXPECT_EQ(d->custom[1].peRed, 51);
  EXPECT_EQ(d->custom[6].peGreen, 51);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(w, 102 + shift)));
  // a palette file of 12 entries is refused with the tool's own text; the palette stays
  const std::string dir = TestTempDir("modes_pal12");
  const std::string file = dir + "/twelve.pal";
  {
    std::ofstream f(file, std::ios::binary);
    const BYTE head[4] = {0x00, 0x03, 12, 0};
    f.write(reinterpret_cast<const char *>(head), 4);
    for (int i = 0; i < 48; ++i) f.put(char(i));
  }
  LvClearMessageBoxes();
  {
    dlgscript::Script script({dlgscript::FileName(file)});
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(104 + shift, BN_CLICKED), 0);
  }
  EXPECT_EQ(modes::LastBox(), "ERROR in tool 'Convert':\nBad palette file!");
  EXPECT_EQ(d->customSize, 216u);
  // back to the standard palette: the editor pane closes
  SendMessageA(p.Item(102), CB_SETCURSEL, 0, 0);
  p.Command(102, CBN_SELCHANGE);
  EXPECT_FALSE(d->palettePane);
  std::filesystem::remove_all(dir);
  in->Release();
}

TEST(ConvertPane, PaletteEditorNoticeHeldTo256) {
  modes::Host h("modes_pane_notice");
  h.host->profile["Converter/PaletteType"] = "2";
  plugtest::Pane p(h, "Convert_To_8p");
  ASSERT_TRUE(p.window);
  convtool::ConvertData *d = DataOf(p);
  ASSERT_TRUE(d->palettePane);
  static PALETTEENTRY entries[300] = {};
  for (int i = 0; i < 300; ++i) entries[i] = {BYTE(i), 1, 2, 0};
  PALEDITINFO notice = {300, entries, 250, 50};
  SendMessageA(d->paletteWindow, 1496, 0, reinterpret_cast<LPARAM>(&notice));
  EXPECT_EQ(d->customSize, 256u);
  EXPECT_EQ(d->custom[255].peRed, 255);
}

}  // namespace

namespace {

// The button images of the 16-bit grey and 48-bit tools are the module's own: 32 x 32 icons.
TEST(ConvertResources, ButtonImages) {
  HMODULE m = LoadLibraryA((plugtest::ProgramDir() + "/convtool.so").c_str());
  ASSERT_TRUE(m);
  for (const char *name : {"IB_CONV16", "IB_CONV48"}) {
    HRSRC r = FindResourceA(m, name, "IBV");
    ASSERT_TRUE(r) << name;
    const BYTE *p = static_cast<const BYTE *>(LockResource(LoadResource(m, r)));
    ASSERT_TRUE(p && SizeofResource(m, r) > 22) << name;
    // an icon file: reserved 0, type 1, one image of 32 x 32
    EXPECT_EQ(p[2] | p[3] << 8, 1) << name;
    EXPECT_EQ(p[4] | p[5] << 8, 1) << name;
    EXPECT_EQ(p[6], 32) << name;
    EXPECT_EQ(p[7], 32) << name;
  }
  FreeLibrary(m);
}

}  // namespace
