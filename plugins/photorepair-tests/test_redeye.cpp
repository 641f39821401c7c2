// Red Eye Removal: the region labelling against scipy, the scenes of discs, bars, a blue
// ground and a face at the sensitivities that accept and reject them, the centre row of a
// corrected pupil, and the size refusal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../redeyefx/redeyeregions.h"
#include "prtest.h"

using prt::Image;

namespace {

// Checks a red-eye tool at two levels. The region code is called directly and compared with scipy
// and with hand-worked measures, while whole runs go through the host on drawn scenes. Fill lays
// the ground, Disc adds pupils over it, RunAt sets the two parameters and runs the tool on the
// picture in place, and Corrected reads the result back. Scenes run at neighbouring sensitivities
// pin where a shape starts to be accepted. The refusal test swaps in a message box handler and has
// to take it out again.
const char kRedeyeTool[] = "zk_redeye";

struct RedeyeBox {
  std::string text, caption;
};
// The user pointer must be a RedeyeBox that outlives the handler. A null text or caption becomes
// an empty string, since std::string can't be built from null, and IDOK lets the caller go on as
// if the box had been dismissed.
int RedeyeCatchBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *user) {
  *static_cast<RedeyeBox *>(user) = {text ? text : "", caption ? caption : ""};
  return IDOK;
}

void Fill(Image &im, int r, int g, int b) {
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) im.at(x, y, 0) = r, im.at(x, y, 1) = g, im.at(x, y, 2) = b;
}
// Squared distances avoid a root: radius 3 takes pixels with d2 up to 9, so the centre row is 7
// pixels wide. The ring is the brownish band beyond the disc out to radius + ring, and ring 0
// draws none. Call it after Fill, which overwrites the whole picture.
void Disc(Image &im, int cx, int cy, int radius, int ring) {
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 <= radius * radius) im.at(x, y, 0) = 200, im.at(x, y, 1) = 30, im.at(x, y, 2) = 40;
      else if (ring && d2 <= (radius + ring) * (radius + ring)) im.at(x, y, 0) = 60, im.at(x, y, 1) = 50, im.at(x, y, 2) = 40;
    }
}
// Meaningful just for pixels painted with red 200, as the discs and the bar are; any drop in red
// counts as a correction.
bool Corrected(const Image &im, int x, int y) { return im.at(x, y, 0) < 200; }

int RunAt(prt::Host &h, Image &im, int sensitivity, int strength = 8) {
  return prt::Run(h, kRedeyeTool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) { prt::Set(s, t, 0, sensitivity), prt::Set(s, t, 1, strength); });
}

TEST(RedEyeRegions, LabelAgainstScipy) {
  prt::Host h("RedEyeLabel");
  const int w = 31, ht = 23;
  Image noise = prt::Noise(8, w, ht, 12);
  std::vector<redeye::Byte> plane(size_t(w) * ht);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = noise.v[i] % 5 < 2 ? 255 : 0;
  {
    std::ofstream f(h.dir + "/p", std::ios::binary);
    for (redeye::Byte b : plane) {
      // Widened to 32 bits because the script reads the plane as np.int32.
      const int32_t v = b;
      f.write(reinterpret_cast<const char *>(&v), 4);
    }
  }
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before python starts.
  std::ofstream(h.dir + "/label.py") << "import sys\nimport numpy as np\nfrom scipy import ndimage\n"
                                        "p = np.fromfile(sys.argv[1], dtype=np.int32).reshape(" << ht << ", " << w << ")\n"
                                        "lab, n = ndimage.label(p)\nlab.astype(np.int32).tofile(sys.argv[2])\n";
  ASSERT_EQ(system(("/usr/bin/python3 " + h.dir + "/label.py " + h.dir + "/p " + h.dir + "/l").c_str()), 0);
  std::vector<int32_t> lab(plane.size());
  std::ifstream(h.dir + "/l", std::ios::binary).read(reinterpret_cast<char *>(lab.data()), std::streamsize(lab.size() * 4));
  // scipy numbers its components in the order of their first pixel, as the list is ordered
  const redeye::RegionList list = redeye::LabelRegions(plane.data(), w, ht, w);
  std::vector<int32_t> ours(plane.size(), 0);
  // Labels start at 1, as 0 is the background in scipy's result.
  for (size_t k = 0; k < list.size(); ++k)
    for (const redeye::Point &p : list[k].points) ours[size_t(p.y) * w + p.x] = int32_t(k + 1);
  EXPECT_EQ(ours, lab);
  // measures
  redeye::RegionList ring;
  // A 9 x 5 block with a 7 x 3 hole leaves a ring one pixel thick. Its perimeter counts the hole's
  // edge as well: 2 x (9 + 5) = 28 outside and 2 x (7 + 3) = 20 inside make 48.
  std::vector<redeye::Byte> frame(9 * 5, 255);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 8; ++x) frame[y * 9 + x] = 0;
  ring = redeye::LabelRegions(frame.data(), 9, 5, 9);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(redeye::RegionPerimeter(ring[0]), 48);
  // Five pixels in a row: the centres lie 4 apart from end to end, and the extent across the row
  // is expected as 1, not 0.
  std::vector<redeye::Byte> line(5, 255);
  const redeye::RegionList l5 = redeye::LabelRegions(line.data(), 5, 1, 5);
  double mn = 0, mj = 0;
  redeye::RegionExtents(l5[0], &mn, &mj);
  EXPECT_DOUBLE_EQ(mn, 1.0);
  EXPECT_NEAR(mj, 4.0, 1e-9);
}

TEST(RedEye, TwoDiscsAndTheCentreRow) {
  prt::Host h("RedEyeDiscs");
  for (int sensitivity : {5, 10}) {
    Image im = prt::Make(16, 40, 32);
    Fill(im, 220, 170, 140);
    Disc(im, 12, 14, 3, 2);
    Disc(im, 27, 15, 3, 2);
    ASSERT_EQ(RunAt(h, im, sensitivity), 0);
    EXPECT_TRUE(Corrected(im, 12, 14)) << sensitivity;
    EXPECT_TRUE(Corrected(im, 27, 15)) << sensitivity;
    if (sensitivity == 5) {
      // The disc's centre row spans x = 9 to 15. Red falls from 200 to 65 in the core and to 107
      // on the two edge pixels, and the ring pixel next to them goes from 60 to 57, the same on
      // both sides.
      for (int x = 10; x <= 14; ++x) EXPECT_EQ(im.at(x, 14, 0), 65) << x;
      EXPECT_EQ(im.at(9, 14, 0), 107);
      EXPECT_EQ(im.at(15, 14, 0), 107);
      EXPECT_EQ(im.at(8, 14, 0), 57);
      EXPECT_EQ(im.at(16, 14, 0), 57);
      // Green and blue keep their painted values, so the correction at the centre touches red
      // alone.
      EXPECT_EQ(im.at(12, 14, 1), 30);
      EXPECT_EQ(im.at(12, 14, 2), 40);
    }
  }
}

TEST(RedEye, BarAndBlueGround) {
  prt::Host h("RedEyeTests");
  for (int sensitivity : {8, 7}) {
    Image im = prt::Make(16, 60, 40);
    Fill(im, 220, 170, 140);
    // A red bar of 26 x 3 pixels, far from round: accepted at sensitivity 8 and rejected at 7.
    for (int y = 18; y < 21; ++y)
      for (int x = 17; x < 43; ++x) im.at(x, y, 0) = 200, im.at(x, y, 1) = 30, im.at(x, y, 2) = 40;
    ASSERT_EQ(RunAt(h, im, sensitivity), 0);
    EXPECT_EQ(Corrected(im, 30, 19), sensitivity == 8) << sensitivity;
  }
  // The disc has no ring and sits on blue instead of skin; here the limit lies between 7 and 6.
  for (int sensitivity : {7, 6}) {
    Image im = prt::Make(16, 40, 32);
    Fill(im, 60, 120, 200);
    Disc(im, 20, 16, 3, 0);
    ASSERT_EQ(RunAt(h, im, sensitivity), 0);
    EXPECT_EQ(Corrected(im, 20, 16), sensitivity == 7) << sensitivity;
  }
}

TEST(RedEye, FaceAtLowSensitivity) {
  prt::Host h("RedEyeFace");
  Image im = prt::Make(16, 112, 96);
  Fill(im, 220, 170, 140);
  Disc(im, 40, 40, 2, 1);
  Disc(im, 70, 41, 2, 1);
  ASSERT_EQ(RunAt(h, im, 3), 0);
  EXPECT_TRUE(Corrected(im, 40, 40));
  EXPECT_TRUE(Corrected(im, 70, 41));
}

TEST(RedEye, UniformAndRefusal) {
  prt::Host h("RedEyeRefuse");
  Image flat = prt::Make(64, 40, 40);
  // Type 64 holds 16-bit samples, so the 8-bit colour is scaled by 256. The whole picture has the
  // pupils' red, yet even with both parameters at 10 nothing may change.
  Fill(flat, 200 * 256, 30 * 256, 40 * 256);
  const Image before = flat;
  ASSERT_EQ(RunAt(h, flat, 10, 10), 0);
  EXPECT_TRUE(flat == before);
  RedeyeBox box;
  LvSetMessageBoxHandler(RedeyeCatchBox, &box);
  // One pixel short in width with ample height, which shows that one small dimension is enough to
  // refuse.
  Image narrow = prt::Make(16, 29, 200);
  EXPECT_EQ(RunAt(h, narrow, 5), 1);
  EXPECT_EQ(box.text, "Processed area must be at least 30 pixels in each dimension!");
  EXPECT_EQ(box.caption, "Red Eye Removal Tool");
  // Cleared so that the text of the refused run can't be taken for a box from the 30 x 30 run.
  box = {};
  Image square = prt::Make(16, 30, 30);
  EXPECT_EQ(RunAt(h, square, 5), 0);
  EXPECT_EQ(box.text, "");
  // The handler holds a pointer to the local box, so it must go before the test returns.
  LvSetMessageBoxHandler(nullptr, nullptr);
}

}  // namespace
