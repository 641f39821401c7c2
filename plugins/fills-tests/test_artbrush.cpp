// The automatic brush tools (oil paint, automatic brush, patches) through the test host: runs
// on fresh threads (the stroke generator starts at 1 on each) against the plain transcription
// ref/strokes.py, the relief at an edge, the values held to the pane ranges, parameter 55.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "filltest.h"

namespace artbrush_tests {

using filltest::Image;
using plugtest::Set;

// Runs the three brush tools on small images and checks pixels, result codes and parameter values.
// Most runs go through RunFresh, which gives each one a new thread, with SetStroke filling in the
// parameters from a Stroke. The pixel checks compare with a Python reference, with a value worked
// out by hand, or with a second run. The names are indexed by Stroke::tool, and the same number
// goes to the Python script, so their order matters.
const char *const kTools[3] = {"art_oilpaint", "art_autobrush", "art_patch"};

// A run on a thread of its own, this thread answering messages meanwhile.
int RunFresh(filltest::Host &h, const char *tool, Image &im,
             const std::function<void(LVSITE *, LVTOOLINSTANCE *)> &setup) {
  // Atomic because this thread polls it while the other one sets it. The plain result is read only
  // after join.
  std::atomic<bool> done{false};
  int result = -1;
  std::thread th([&] {
    // Progress is turned off before the caller's setup, so a setup could still turn it on again.
    result = plugtest::Run(h, tool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
      int quiet = 1;
      LVSetParameter(s, t, LVSP_NOPROGRESS, 0, &quiet);
      setup(s, t);
    });
    done = true;
  });
  while (!done) {
    LvDriverPump(nullptr);
    Sleep(1);
  }
  th.join();
  return result;
}

// The first four members choose the tool and the image; the others become parameters 0 to 8.
struct Stroke {
  int tool, type, w, h, size, sx, sy, random, angle, aspect, edge, autoAngle, shape;
};

// The shape is an offset from 25000, so shape 2 is sent as brush 25002. It goes to parameter 7 and
// autoAngle to 8, the reverse of their order in Stroke.
void SetStroke(LVSITE *s, LVTOOLINSTANCE *t, const Stroke &c) {
  Set(s, t, 0, c.size), Set(s, t, 1, c.sx), Set(s, t, 2, c.sy), Set(s, t, 3, c.random);
  Set(s, t, 4, c.angle), Set(s, t, 5, c.aspect), Set(s, t, 6, c.edge), Set(s, t, 7, 25000 + c.shape);
  Set(s, t, 8, c.autoAngle);
}

TEST(ArtBrush, RunsAgainstTranscription) {
  filltest::Host h("ArtBrushRuns");
  const Stroke cases[] = {
      {0, 16, 37, 29, 8, 5, 6, 100, 45, 30, 3, 0, 0},  {0, 64, 31, 23, 7, 4, 5, 60, 0, 100, 0, 1, 2},
      {1, 8, 33, 27, 9, 6, 4, 100, 90, 50, 5, 1, 1},   {1, 32, 30, 30, 6, 5, 5, 0, 30, 40, 2, 1, 0},
      {2, 16, 35, 25, 10, 7, 5, 100, 0, 100, 3, 0, 0}, {2, 64, 20, 20, 5, 3, 3, 50, 135, 60, 4, 1, 2},
      {0, 16, 12, 10, 6, 20, 4, 100, 45, 30, 3, 0, 0},  // step wider than the image: the relief only
      {2, 32, 16, 14, 11, 4, 4, 100, 10, 70, 10, 0, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Stroke &c = cases[i];
    SCOPED_TRACE(i);
    Image im = plugtest::Noise(c.type, c.w, c.h, unsigned(i + 11));
    const std::string base = h.dir + "/s" + std::to_string(i);
    // The input has to be saved before the run, because the run paints into im itself.
    plugtest::WriteImage(base + ".in", im);
    ASSERT_EQ(RunFresh(h, kTools[c.tool], im, [&](LVSITE *s, LVTOOLINSTANCE *t) { SetStroke(s, t, c); }), 0);
    std::string args = base + ".in " + base + ".ref";
    // The script gets its values by position and the shape without the 25000, so this list has to
    // change together with the script.
    for (int v : {c.tool, c.size, c.sx, c.sy, c.random, c.angle, c.aspect, c.edge, c.autoAngle, c.shape})
      args += " " + std::to_string(v);
    ASSERT_EQ(plugtest::Python("strokes.py", args), 0);
    EXPECT_TRUE(im == plugtest::ReadImage(base + ".ref"));
  }
}

TEST(ArtBrush, ReliefAtAnEdge) {
  // no strokes (the steps exceed the image): only the relief of depth 3 acts
  filltest::Host h("ArtBrushRelief");
  struct Case { int left, right; };
  // The three cases are a rising edge, a falling one and one whose result exceeds 255.
  for (const Case c : {Case{50, 120}, Case{120, 50}, Case{200, 240}}) {
    Image im = plugtest::Make(8, 10, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) im.at(x, y) = x < 4 ? c.left : c.right;
    ASSERT_EQ(RunFresh(h, "art_oilpaint", im, [](LVSITE *s, LVTOOLINSTANCE *t) { Set(s, t, 1, 50), Set(s, t, 2, 50); }),
              0);
    // The step is added once more to the right value: 50 to 120 gives 190, 120 to 50 gives -20
    // held to 0, and 200 to 240 gives 280 held to 255.
    const int changed = std::clamp(2 * c.right - c.left, 0, 255);
    // Only column 4, the first one right of the edge, may change; both flat sides must come
    // through untouched.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(im.at(x, y), x == 4 ? changed : x < 4 ? c.left : c.right) << x;
  }
}

TEST(ArtBrush, ValuesHeldToThePaneRanges) {
  filltest::Host h("ArtBrushRanges");
  struct Case { const char *tool; int id, value, held; };
  // The lower limit of parameter 6 depends on the tool: 0 for the automatic brush, 2 for patches.
  // The angle in the last case is read back as it was set.
  const Case cases[] = {{"art_oilpaint", 0, 0, 1},    {"art_oilpaint", 0, 500, 128}, {"art_oilpaint", 1, 0, 1},
                        {"art_oilpaint", 2, -4, 1},   {"art_oilpaint", 3, 150, 100}, {"art_oilpaint", 3, -1, 0},
                        {"art_oilpaint", 5, 0, 5},    {"art_oilpaint", 5, 101, 100}, {"art_oilpaint", 6, 11, 10},
                        {"art_autobrush", 6, -2, 0},  {"art_patch", 6, 0, 2},        {"art_patch", 6, 40, 10},
                        {"art_oilpaint", 4, 1000, 1000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + std::to_string(c.id) + " " + std::to_string(c.value));
    LVTOOLINSTANCE *t = h.Create(c.tool);
    ASSERT_TRUE(t);
    EXPECT_EQ(Set(h.s, t, c.id, c.value), 0);
    // No case expects -99, so a read that leaves v alone fails the comparison.
    int v = -99;
    LVGetParameter(h.s, t, c.id, 0, &v);
    EXPECT_EQ(v, c.held);
    LVDeleteTool(h.s, t);
  }
  // a run of an instance whose pane never attached paints with the settings' defaults
  Image a = plugtest::Noise(16, 24, 20, 3), b = a;
  ASSERT_EQ(RunFresh(h, "art_oilpaint", a, [](LVSITE *, LVTOOLINSTANCE *) {}), 0);
  // These numbers spell out the expected defaults: size 20, steps 10, random 100, angle 45, aspect
  // 30, edge 3 and brush 25000. A changed default has to be changed here too.
  ASSERT_EQ(RunFresh(h, "art_oilpaint", b, [](LVSITE *s, LVTOOLINSTANCE *t) {
              SetStroke(s, t, {0, 16, 24, 20, 20, 10, 10, 100, 45, 30, 3, 0, 0});
            }), 0);
  EXPECT_TRUE(a == b);
}

TEST(ArtBrush, UnknownBrushRefused) {
  filltest::Host h("ArtBrushUnknown");
  struct Case { const char *tool; int brush, result; };
  // The first three brushes lie outside what their tool accepts and must give 96; the last two
  // must run.
  for (const Case c : {Case{"art_oilpaint", 25011, 96}, Case{"art_patch", 25004, 96}, Case{"art_autobrush", 24999, 96},
                       Case{"art_autobrush", 25009, 0},
                       Case{"art_autobrush", 25010, 0}}) {  // no file: painted as the elliptic brush
    Image im = plugtest::Noise(16, 12, 12, 5);
    EXPECT_EQ(RunFresh(h, c.tool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { Set(s, t, 7, c.brush); }), c.result) << c.brush;
  }
}

TEST(ArtBrush, StoppedByTheUser) {
  // 2 x 5 placement passes, then 20 relief rows: stopped in either, nothing is written
  filltest::Host h("ArtBrushStop");
  // The height of 20 at step 4 gives 5 rows of strokes, so two passes make 10 steps. Step 3
  // therefore falls into the placement and step 12 into the relief.
  for (int step : {3, 12}) {
    h.host->abortAtStep = step;
    const Image before = plugtest::Noise(16, 24, 20, 6);
    Image im = before;
    // This runs on the test's own thread: the image is compared with its copy from before the run,
    // so the strokes themselves don't matter.
    EXPECT_EQ(plugtest::Run(h, "art_oilpaint", im, [](LVSITE *s, LVTOOLINSTANCE *t) {
                Set(s, t, 0, 6), Set(s, t, 1, 4), Set(s, t, 2, 4);
              }), 1) << step;
    EXPECT_TRUE(im == before);
  }
  h.host->abortAtStep = -1;
}

TEST(ArtBrush, SettingsCopyOnlyIntoTheSameTool) {
  filltest::Host h("ArtBrushCopy");
  LVTOOLINSTANCE *oil = h.Create("art_oilpaint"), *oil2 = h.Create("art_oilpaint"), *patch = h.Create("art_patch");
  ASSERT_TRUE(oil && oil2 && patch);
  Set(h.s, oil, 0, 33), Set(h.s, oil, 7, 25004), Set(h.s, oil, 8, 1);
  // Reading parameter 55 writes into the instance passed in: oil's settings end up in oil2.
  EXPECT_EQ(LVGetParameter(h.s, oil, 55, 0, &oil2), 0);
  int v = 0;
  LVGetParameter(h.s, oil2, 0, 0, &v);
  EXPECT_EQ(v, 33);
  LVGetParameter(h.s, oil2, 7, 0, &v);
  EXPECT_EQ(v, 25004);
  LVGetParameter(h.s, oil2, 8, 0, &v);
  EXPECT_EQ(v, 1);
  int before = 0, after = 0;
  LVGetParameter(h.s, patch, 0, 0, &before);
  // A copy into another kind of tool also answers 0, so only comparing the size before and after
  // shows that nothing was taken over.
  EXPECT_EQ(LVGetParameter(h.s, oil, 55, 0, &patch), 0);
  LVGetParameter(h.s, patch, 0, 0, &after);
  EXPECT_EQ(after, before);
  for (LVTOOLINSTANCE *t : {oil, oil2, patch}) LVDeleteTool(h.s, t);
}

}  // namespace artbrush_tests
