// Random Deformations: frozen runs repeat and unfrozen ones differ, shifts stay inside the
// selection, the type pane swaps the kinds' panes and each kind keeps its values.
#include <gtest/gtest.h>
#include <plugtest.h>

#include <set>

#include "d2test.h"

using d2t::Image;

namespace {

TEST(RandomDeformations, FrozenRunsRepeatUnfrozenDiffer) {
  d2t::Host h("RDFrozen");
  for (int kind = 0; kind < 3; ++kind) {
    const Image orig = d2t::Noise(16, 45, 33, 7);
    auto run = [&](int freeze) {
      Image im = orig;
      EXPECT_EQ(d2t::Run(h, "RandomDeformations", im,
                         [&](LVSITE *s, LVTOOLINSTANCE *t) {
                           d2t::Set(s, t, 0, kind);
                           d2t::Set(s, t, 1, 3);
                           d2t::Set(s, t, 2, 3);
                           d2t::Set(s, t, 3, 100);
                           d2t::Set(s, t, 4, freeze);
                         }),
                0);
      return im;
    };
    const Image a = run(1), b = run(1);
    EXPECT_EQ(a.v, b.v) << kind;
    EXPECT_NE(a.v, orig.v) << kind;
    Sleep(40);
    const Image c = run(0);
    Sleep(40);
    EXPECT_NE(run(0).v, c.v) << kind;
  }
}

TEST(RandomDeformations, ShiftsStayInsideTheSelection) {
  // the largest shifts on a small image: every pixel comes from the image, none is filled
  d2t::Host h("RDInside");
  for (int kind = 0; kind < 3; ++kind) {
    Image im = d2t::Noise(32, 9, 7, 11);
    std::set<int> values(im.v.begin(), im.v.end());
    ASSERT_EQ(d2t::Run(h, "RandomDeformations", im,
                       [&](LVSITE *s, LVTOOLINSTANCE *t) {
                         d2t::Set(s, t, 0, kind);
                         d2t::Set(s, t, 1, 64);
                         d2t::Set(s, t, 2, 64);
                         d2t::Set(s, t, 3, 100);
                         d2t::Set(s, t, 5, 0);  // whole pixels
                       }),
              0);
    for (int v : im.v) EXPECT_TRUE(values.count(v)) << kind << " " << v;
  }
}

// the open pane group of pane id `id`, null when closed
LVPANEGROUP *PaneOf(LVSITE *s, LVTOOLINSTANCE *tool, DWORD id) {
  LVTOOLWND *w = nullptr;
  LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
  if (!w) return nullptr;
  LVPANEGROUP *found = nullptr;
  for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g))
    if (LVTUNERDATA *d = LVGetPaneData(s, g); d && d->tool == tool && d->paneId == id) found = g;
  LVReleaseToolWnd(w);
  return found;
}

TEST(RandomDeformations, TheTypePaneSwapsPanesAndKeepsEachKindsValues) {
  plugtest::Host h("RDPanes", {"randdeformfx.so"}, "D2T_KEEP");
  h.host->profile["Random Deformations/Type"] = "0";
  plugtest::Pane p(h, "RandomDeformations");
  ASSERT_NE(p.tool, nullptr);
  LVSITE *s = h.s;
  const int *data = static_cast<const int *>(LVGetDataAddress(s, p.tool));
  auto text = [&](DWORD pane, int id) {
    LVPANEGROUP *g = PaneOf(s, p.tool, pane);
    char buf[64] = {};
    if (g) GetWindowTextA(GetDlgItem(p.window, id + LVGetPaneIDShift(s, g)), buf, sizeof buf);
    return std::string(buf);
  };
  ASSERT_NE(PaneOf(s, p.tool, 99), nullptr);
  ASSERT_NE(PaneOf(s, p.tool, 100), nullptr);  // Excitation's pane comes up with the type
  EXPECT_EQ(d2t::Set(s, p.tool, 1, 7), 0);
  EXPECT_EQ(d2t::Set(s, p.tool, 2, 5), 0);
  EXPECT_EQ(text(100, 103), "7");
  EXPECT_EQ(text(100, 104), "5");
  EXPECT_EQ(d2t::Set(s, p.tool, 0, 2), 0);  // Ripples
  EXPECT_EQ(PaneOf(s, p.tool, 100), nullptr);
  ASSERT_NE(PaneOf(s, p.tool, 102), nullptr);
  EXPECT_EQ(text(102, 103), "32");  // Ripples' own default
  EXPECT_EQ(data[1], 32);
  EXPECT_EQ(d2t::Set(s, p.tool, 0, 0), 0);  // and back
  ASSERT_NE(PaneOf(s, p.tool, 100), nullptr);
  EXPECT_EQ(text(100, 103), "7");
  EXPECT_EQ(text(100, 104), "5");
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 7);
  EXPECT_EQ(data[2], 5);
  // out of range through the pane message: ignored; a kind above 2: ignored
  LVPANEGROUP *g = PaneOf(s, p.tool, 100);
  LVSendMessageToPane(s, g, 1038, 0, 1);
  LVSendMessageToPane(s, g, 1039, 17, 1);
  EXPECT_EQ(data[1], 7);
  EXPECT_EQ(data[2], 5);
  EXPECT_EQ(text(100, 103), "7");
  LVSendMessageToPane(s, PaneOf(s, p.tool, 99), 1037, 3, 0);
  EXPECT_EQ(data[0], 0);
  // through SetParameter a value is held to the range instead
  EXPECT_EQ(d2t::Set(s, p.tool, 1, 500), 0);
  EXPECT_EQ(data[1], 16);
}

TEST(RandomDeformations, SettingsAreHeldToTheRanges) {
  d2t::Host h("RDSettings");
  h.host->profile["Random Deformations/Type"] = "1";
  h.host->profile["Random Deformations/X2"] = "900";  // beyond the erosion scales
  h.host->profile["Random Deformations/D2"] = "-4";
  Image im = d2t::Noise(8, 20, 20, 1);
  EXPECT_EQ(d2t::Run(h, "RandomDeformations", im, nullptr), 0);
}

}  // namespace
