// The Gaussian blur's rectangle passes on the worker pool: the same bytes (the layer mask's
// too) at one thread as at several, over pictures of one row or column, fewer lines than
// threads, and lines past a whole number of vector groups.
#include <gtest/gtest.h>

#include "fxtest.h"
#include "lvpool.h"

using fxt::Image;

namespace {

TEST(BlurThreads, SameBytesAtOneThreadAndSeveral) {
  struct Case {
    int type, w, h, radius, hor, ver;
    bool mask;
  } cases[] = {
      {16, 37, 29, 25, 1, 1, false}, {8, 61, 3, 40, 1, 1, true}, {32, 5, 70, 15, 1, 1, false},
      {64, 1, 9, 30, 1, 1, false},   {16, 9, 1, 30, 1, 1, false}, {16, 26, 19, 50, 0, 1, true},
      {8, 50, 27, 10, 0, 1, false},
  };
  fxt::Host h("BlurThreads");
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.w << " x " << c.h << ", radius " << c.radius
                                    << (c.hor ? " across" : "") << (c.ver ? " down" : ""));
    const Image in = fxt::Noise(c.type, c.w, c.h, unsigned(c.w * 7 + c.h)),
                inMask = fxt::Noise(8, c.w, c.h, unsigned(c.w + c.h));
    std::vector<Image> results, masks;
    for (int threads : {1, 4}) {
      lvpool::SetThreads(threads);
      Image im = in, mask = inMask;
      ASSERT_EQ(fxt::Run(
                    h, "zk_gaussian_blur", im,
                    [&](LVSITE *s, LVTOOLINSTANCE *t) {
                      fxt::Set(s, t, 2, c.radius);
                      fxt::Set(s, t, 0, c.hor);
                      fxt::Set(s, t, 1, c.ver);
                    },
                    nullptr, c.mask ? &mask : nullptr),
                0);
      results.push_back(im);
      masks.push_back(mask);
    }
    EXPECT_NE(results[0].v, in.v);
    EXPECT_EQ(results[1].v, results[0].v);
    if (c.mask) {
      EXPECT_EQ(masks[1].v, masks[0].v);
    }
  }
  lvpool::SetThreads(0);
}

}  // namespace
