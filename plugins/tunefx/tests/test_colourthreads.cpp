// The colour adjustments make rows ahead on the worker pool: the same samples at one thread
// as at several, over pictures of one row and of fewer rows than threads, and a selection's
// rectangle (a band and a part) that starts and ends inside the picture.
#include <random>

#include <fraglib.h>

#include "colourtest.h"
#include "lvpool.h"

namespace {

using ColourThreads = ColourHost;

TEST_F(ColourThreads, SameSamplesAtOneThreadAndSeveral) {
  struct Tool {
    const char *name;
    std::vector<std::pair<int, int>> params;
    std::vector<int> types;
  } tools[] = {
      {"adjust_levels", {{0, 20}, {1, 230}, {4, 800}, {7, 40}, {8, 200}}, {8, 16, 32, 64}},
      {"adjust_hs", {{0, 30}, {1, 20}, {4, -40}, {5, 30}}, {16, 64}},
      {"adjust_color", {{0, 20}, {1, -35}, {3, 15}}, {16, 32}},
  };
  struct Size {
    int w, h;
    bool selection;  // rows 2 to h - 3, columns 1 to w - 2
  } sizes[] = {{9, 1, false}, {7, 3, false}, {11, 140, true}};
  std::mt19937 rng(71);
  for (const Tool &tool : tools)
    for (int type : tool.types)
      for (const Size &size : sizes) {
        SCOPED_TRACE(testing::Message() << tool.name << ", type " << type << ", " << size.w << " x " << size.h
                                        << (size.selection ? " with a selection" : ""));
        const int channels = type == 16 || type == 64 ? 3 : 1, top = type == 32 || type == 64 ? 65536 : 256;
        std::vector<int> in(size_t(size.w) * size.h * channels);
        for (int &v : in) v = int(rng() % unsigned(top));
        std::vector<std::vector<int>> results;
        for (int threads : {1, 4}) {
          lvpool::SetThreads(threads);
          LVTOOLINSTANCE *t = Create(tool.name);
          ASSERT_NE(t, nullptr);
          for (auto [id, v] : tool.params) SetInt(t, id, v);
          WA *wa = MakeWA(type, size.w, size.h, in);
          LVRECT r = {1, 2, size.w - 2, size.h - 4};
          FRAGMENT *sel = size.selection ? CreateRectFrg(&r, 0) : nullptr;
          EXPECT_EQ(RunOn(t, wa, sel), 0);
          if (sel) DeleteFragment(sel);
          results.push_back(Samples(wa));
          wa->Release();
          LVDeleteTool(s, t);
        }
        EXPECT_NE(results[0], in);  // the tool changed the picture
        EXPECT_EQ(results[1], results[0]);
      }
  lvpool::SetThreads(0);
}

}  // namespace
