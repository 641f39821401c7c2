// The hot wax module: against a numpy model over whole images of the four types, with the
// host's foreground colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fxtest.h"

using fxt::Image;

namespace {

// Foreground hands the module whatever g_foreground holds, so each case sets that variable just
// before its run and writes the same colour, with the coating, for the Python side. Every module
// run finishes before hotwax_ref.py is called once over the folder, and its .out files must then
// match exactly, with no tolerance.
COLORREF g_foreground = RGB(200, 30, 90);
int Foreground(LVHOSTINTERFACE *, COLORREF *c) {
  *c = g_foreground;
  return 1;
}

TEST(Hotwax, AgainstTheModel) {
  struct {
    int type, w, h, coating;
    COLORREF fore;
  } cases[] = {{8, 15, 11, 50, RGB(255, 0, 0)}, {16, 14, 12, 0, RGB(10, 200, 30)}, {32, 13, 9, 100, RGB(0, 0, 255)},
               {64, 12, 10, 37, RGB(200, 30, 90)}, {16, 9, 9, 250, RGB(1, 2, 3)}, {8, 3, 2, 20, RGB(9, 9, 9)}};
  fxt::Host h("HotwaxModel");
  // The cast drops the function's type, so Foreground's signature has to stay the one the caller
  // of this slot uses.
  h.host->tables[LVIF_I][12] = reinterpret_cast<void *>(&Foreground);
  const std::string dir = h.dir + "/hotwax";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours;
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto &c = cases[i];
    g_foreground = c.fore;
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 70));
    // Half the height rounds down: 11 rows give flat rows 0 to 4, and the 3 x 2 image keeps one of
    // each kind.
    for (int y = 0; y < c.h / 2; ++y)  // a flat block beside the noise
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < im.channels(); ++k) im.at(x, y, k) = im.maxValue() / 2;
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", im);
    // GetRValue and its siblings yield bytes, which a stream would print as characters; through
    // int, 200 is written as "200".
    std::ofstream(base + ".par") << c.coating << " " << int(GetRValue(c.fore)) << " " << int(GetGValue(c.fore)) << " "
                                 << int(GetBValue(c.fore));
    ASSERT_EQ(fxt::Run(h, "zk_hotwax", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { fxt::Set(s, t, 0, c.coating); }), 0);
    ours.push_back(im);
  }
  ASSERT_EQ(fxt::Python("hotwax_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, fxt::ReadImage(dir + "/" + std::to_string(100 + i) + ".out").v) << "case " << i;
}

}  // namespace
