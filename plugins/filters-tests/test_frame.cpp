// What every filter module shares: the preview's result equals a plain run with the state
// copied through parameter 55 (or the host's copy), ProcessEnd is safe twice and after a
// failed begin, and a run without a source fails with 114 before anything is made.
#include <gtest/gtest.h>
#include <hostsel.h>

#include "fxtest.h"

using fxt::Image;

namespace {

struct ToolCase {
  const char *name;
  int type;
  std::vector<std::pair<int, int>> params;
};

// (blur, smoothing and buttonize carry the capability bit with which the host shows no live
// preview; their copies are still run plainly below)
const ToolCase kTools[] = {
    {"zk_gaussian_blur", 16, {{2, 37}, {0, 1}, {1, 1}}},
    {"zk_rsmooth", 16, {{0, 5}, {1, 4}, {2, 4}}},
    {"zk_button", 16, {{0, 120}, {1, 4}, {2, 70}}},
    {"zk_hotwax", 16, {{0, 30}}},
    {"zk_Relief", 16, {{0, 9}}},
    {"zk_ColorRelief", 16, {{0, 11}}},
    {"zk_noise", 8, {{0, 1}, {1, 20}, {2, 0}}},
    {"zk_motion", 16, {{0, 30}, {1, 7}}},
    {"zk_3DMosaic", 16, {{0, 5}, {1, 4}, {2, 0}, {3, 1}, {4, 9}}},
    // (the custom filter reads the rows below its row; the preview runs it over its output in
    // place, so its preview is checked when the host gives the preview a source of its own)
    {"zk_Sigma12", 16, {{7, -1}, {12, 3}, {25, 4}, {26, 10}}},
    {"zk_crystallize", 8, {{0, 7}}},
};

TEST(Frame, ThePreviewEqualsAPlainRun) {
  fxt::Host h("FramePreview");
  LVSITE *s = h.s;
  // the relief's cell sizes as typed (the working ones follow them when the image changes)
  h.host->profile["Relief/CellX"] = "5";
  h.host->profile["Relief/CellY"] = "3";
  setenv("LVEX_NOISE_SEED", "77", 1);
  for (const ToolCase &c : kTools) {
    Image base = fxt::Noise(c.type, 36, 28, 11);
    ZkWA2000::WA *image = fxt::ToWA(base);
    h.host->SetImage(image);
    LVTOOLINSTANCE *tool = h.Create(c.name);
    ASSERT_NE(tool, nullptr) << c.name;
    for (auto [id, v] : c.params) fxt::Set(s, tool, id, v);
    ASSERT_EQ(LVPreview_Init(s), 1);
    ASSERT_EQ(LVPreview_SetActiveTool(s, h.host->mainWnd, tool, 1), 1);
    for (int i = 0; i < 20; ++i) LVPreview_Wait();
    const Image shown = fxt::FromWA(image);
    LVPreview_Destroy();
    // a plain run of a copy of the tool over the original pixels
    Image plain = base;
    srand(1);  // the preview's worker is a fresh thread: its generator starts at 1
    ASSERT_EQ(fxt::Run(h, c.name, plain,
                       [&](LVSITE *ss, LVTOOLINSTANCE *t) {
                         // the state copy of parameter 55; tools without it take the values
                         if (!LVCopyToolParams(ss, t, tool))
                           for (auto [id, v] : c.params) fxt::Set(ss, t, id, v);
                       }),
              0);
    const bool previewed = !(LVGetCapsFlags(s, tool, 3) & 0x10000);
    EXPECT_EQ(shown, previewed ? plain : base) << c.name << (shown == base ? " (nothing shown)" : "");
    EXPECT_NE(plain, base) << c.name << " changed nothing";
    LVDeleteTool(s, tool);
    image->Release();
  }
  unsetenv("LVEX_NOISE_SEED");
}

TEST(Frame, EndIsSafeAndNoSourceFails) {
  fxt::Host h("FrameEnd");
  LVSITE *s = h.s;
  for (const ToolCase &c : kTools) {
    LVTOOLINSTANCE *t = h.Create(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    void *entries[LVEP_COUNT] = {};
    std::copy(std::begin(t->entry), std::end(t->entry), entries);
    auto begin = reinterpret_cast<LVTOOL_INIT>(entries[LVEP_BEGIN]);
    auto end = reinterpret_cast<LVTOOL_INIT>(entries[LVEP_END]);
    ASSERT_NE(begin, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end(s, t), 0) << c.name << ": an end before any begin";
    EXPECT_EQ(begin(s, t), 114) << c.name << ": no source";
    EXPECT_EQ(end(s, t), 0) << c.name;
    EXPECT_EQ(end(s, t), 0) << c.name << ": twice";
    LVDeleteTool(s, t);
  }
}

}  // namespace

namespace {

// Every module's settings: read into its parameters at Init (defaults when absent, the
// module's own rules applied), written back at Terminate.
TEST(Frame, SettingsSectionsAndKeys) {
  struct Key {
    const char *key;
    int param, def, stored, seen;  // default; a stored value and the parameter it gives
    int written = -1;              // what Terminate writes for it, when not the stored value
  };
  struct {
    const char *tool, *section;
    std::vector<Key> keys;
  } table[] = {
      {"zk_gaussian_blur", "Blur_IIR", {{"radius", 2, 10, 77, 77}, {"hor", 0, 1, 0, 0}, {"ver", 1, 1, 1, 1}}},
      {"zk_rsmooth", "LINEAR", {{"FilterX", 0, 3, 7, 7}, {"FilterY", 1, 3, 1, 2}}},
      {"zk_button", "Buttonize", {{"Angle", 0, 45, 30, 30}, {"Strength", 1, 10, 4, 4}, {"Contrast", 2, 50, 80, 80}}},
      {"zk_hotwax", "HotWax", {{"Opacity", 0, 50, 20, 20}}},
      {"zk_Relief", "Relief", {{"Contrast", 0, 16, 9, 9}, {"CellX", 1, 3, 6, 7}, {"CellY", 2, 3, 5, 5}}},
      {"zk_ColorRelief", "Relief", {{"Contrast", 0, 16, 9, 9}, {"CellX", 1, 3, 6, 7}, {"CellY", 2, 3, 5, 5}}},
      {"zk_noise", "AddNoise", {{"Type", 0, 0, 1, 1}, {"Strength", 1, 100, 33, 33}}},
      {"zk_crystallize", "Crystallize", {{"Strength", 0, 40, 12, 12}}},
      {"zk_3DMosaic", "Patch", {{"CellX", 0, 10, 1, 2, 2}, {"CellY", 1, 10, 50, 50}, {"Defect", 2, 0, 3, 3},
                                {"Border", 3, 5, 6, 6}, {"Relief", 4, 5, 7, 7}}},
      {"zk_motion", "MotionBlur", {{"Angle", 0, 45, 100, 100}, {"Strength", 1, 10, 20, 20}}},
  };
  for (auto &c : table) {
    for (bool stored : {false, true}) {
      fxt::Host h("FrameSettings");
      if (stored)
        for (const Key &k : c.keys) h.host->profile[std::string(c.section) + "/" + k.key] = std::to_string(k.stored);
      LVTOOLINSTANCE *t = h.Create(c.tool);
      ASSERT_NE(t, nullptr) << c.tool;
      for (const Key &k : c.keys) {
        int v = -12345;
        LVGetParameter(h.s, t, k.param, 0, &v);
        EXPECT_EQ(v, stored ? k.seen : k.def) << c.tool << " " << k.key;
      }
      LVDeleteTool(h.s, t);
      for (const Key &k : c.keys)
        EXPECT_EQ(h.host->profile[std::string(c.section) + "/" + k.key], std::to_string(stored ? (k.written >= 0 ? k.written : k.stored) : k.def))
            << c.tool << " " << k.key;
    }
  }
}

}  // namespace

namespace {

// The registration of each module: its texts, accepted types, capability word, entry names
// (a SetPoint entry only where string 207 names it) and its icon resource.
TEST(Frame, Registrations) {
  struct {
    const char *tool, *menu, *item, *status, *progress, *pane, *icon, *help;
    int types;
    DWORD caps;
    bool setPoint;
  } table[] = {
      {"zk_gaussian_blur", ":5\\&Processings", "&Gaussian Blur", "Gaussian Blur", "Processing...", "GaussBlurDlgProc", "ib_blur", "106", 0x78, 0x90040, false},
      {"zk_rsmooth", ":5\\&Processings", "&Smoothing", "Smoothing image", "Smoothing...", "FilterDlgProc", "ib_smooth", "100", 0x78, 0x90040, false},
      {"zk_button", ":1\\&Special Effects", "&Buttonize", "Buttonize", "Processing...", "ButtonizeDlgProc", "ib_buttonize", "199", 0x78, 0x10040, false},
      {"zk_hotwax", ":1\\&Artistic Effects", "&Hot Wax", "Hot wax", "Processing...", "HotwaxDlgProc", "ib_hotwax", "117", 0x78, 0x40, false},
      {"zk_Relief", ":1\\&Artistic Effects", "&Relief", "Relief image", "Reliefing...", "ReliefDlgProc", "ib_relief", "148", 0x78, 0x140, false},
      {"zk_ColorRelief", ":1\\&Artistic Effects", "&Color Relief", "Color Relief image", "Processing...", "ColorReliefDlgProc", "ib_colorrelief", "149", 0x50, 0x140, false},
      {"zk_noise", ":1\\&Special Effects", "&Add Noise", "Add Noise", "Processing...", "NoiseDlgProc", "ib_noise", "101", 0x78, 0x40, true},
      {"zk_crystallize", ":1\\&Artistic Effects", "&Crystallize", "Crystallize", "Processing...", "CrystallizeDlgProc", "ib_crystallize", "108", 0x78, 0x40, true},
      {"zk_3DMosaic", ":1\\&Special Effects", "&3D Mosaic", "3D Mosaic effect", "Processing...", "PatchworkDlgProc", "ib_patchwork", "147", 0x78, 0x40, false},
      {"zk_Sigma12", ":6\\&Enhancement", "&Custom Filter", "Custom filter", "Processing...", "Sigma12DlgProc", "ib_sigma12", "154", 0x78, 0x40, false},
      {"zk_motion", ":1\\&Special Effects", "&Motion Blur", "Motion blur", "Processing...", "MotionDlgProc", "ib_motion", "136", 0x78, 0x40, false},
  };
  fxt::Host h("FrameRegistration");
  for (auto &c : table) {
    const WORD id = LVGetRegToolIDNumber(h.s, c.tool);
    ASSERT_NE(id, 0) << c.tool;
    LVTOOLINFO info = {};
    ASSERT_EQ(LVGetRegToolInfo(h.s, reinterpret_cast<const void *>(uintptr_t(id)), 1, &info), 1) << c.tool;
    EXPECT_EQ(info.version, 0x300u);
    EXPECT_EQ(info.pixelTypes, c.types) << c.tool;
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(info.capsFlags[k], c.caps) << c.tool;
      EXPECT_EQ(info.fragmentFlags[k], 0xFFFFu);
      EXPECT_EQ(info.methodFlags[k], 7u);
    }
    ASSERT_EQ(info.paneCount, 1);
    EXPECT_EQ(info.panes[0].kindFlags, 9u);
    EXPECT_EQ(info.panes[0].templateId, 100u);
    LVTOOLINSTANCE *t = LVCreateToolByIDNumber(h.s, id);
    ASSERT_NE(t, nullptr);
    HMODULE m = LVGetRegToolModule(h.s, reinterpret_cast<const void *>(uintptr_t(id)), 1);
    ASSERT_NE(m, nullptr) << c.tool;
    auto text = [&](UINT n) {
      char buf[128] = {};
      LoadStringA(m, n, buf, sizeof buf);
      return std::string(buf);
    };
    EXPECT_EQ(text(101), c.menu);
    EXPECT_EQ(text(102), c.item);
    EXPECT_EQ(text(103), c.status);
    EXPECT_EQ(text(104), c.progress);
    EXPECT_EQ(text(info.panes[0].procNameId), c.pane);
    EXPECT_EQ(text(info.iconTextId), c.icon);
    EXPECT_EQ(text(20000), c.help);
    EXPECT_EQ(t->entry[LVEP_SETPOINT] != nullptr, c.setPoint) << c.tool;
    for (int e : {LVEP_HELP, LVEP_INIT, LVEP_TERMINATE, LVEP_GETPARAM, LVEP_SETPARAM, LVEP_BEGIN, LVEP_ROW, LVEP_END})
      EXPECT_NE(t->entry[e], nullptr) << c.tool << " entry " << e;
    std::string upper = c.icon;
    for (char &ch : upper) ch = char(toupper(ch));
    EXPECT_NE(FindResourceA(m, upper.c_str(), "IBV"), nullptr) << c.tool;
    LVDeleteTool(h.s, t);
  }
}

}  // namespace
