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
