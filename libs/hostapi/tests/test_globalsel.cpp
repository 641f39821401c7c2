// The host-wide selection tools' table, names, modes, combine codes, styles and pen stamp.
#include <gtest/gtest.h>
#include <hostsel.h>

#include <cstring>
#include <string>

#include "testhost.h"

namespace {

// A fatal failure in SetUp skips the test body, so each test can rely on a started host with the
// selection tools initialised.
struct GSFixture : ::testing::Test {
  TestHost host{"", {}};
  LVSITE *s = &host.site;
  void SetUp() override {
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(LVInitGlobalSelection(s), 1);
  }
  // Undoes SetUp in reverse; the host stops last because the calls before it still use its site.
  void TearDown() override {
    LVSetActiveSelection(s, "");
    LVSetSelectionMode(s, 0);
    LVRemoveGlobalSelection(s);
    host.Stop();
  }
};

TEST_F(GSFixture, ToolTableAndNames) {
  std::string seen;
  // Id 0 asks for the first tool, each id for the one after it, and a returned 0 ends the walk.
  // The joined string checks the order as well as the names.
  for (WORD id = LVGetSelectionToolItem(s, 0); id; id = LVGetSelectionToolItem(s, id)) {
    char name[20], display[52];
    ASSERT_EQ(LVGetSelectionToolInfo(s, id, name, 20, display, 52), 1);
    seen += std::string(name) + "=" + display + ";";
  }
  EXPECT_EQ(seen,
            "Area_Whole=Select whole image;Area_Rect=Select rectangle;Area_Text=Select text area;"
            "Area_Ellipse=Select ellipse;Area_Line=Select line;Area_Poly=Select polygon;Area_Wand=Magic Wand;"
            "Area_Pen=Select by pen;Area_NewText=Select art text area;Area_SmartS=Smart Select;");
  // Ten tools are listed above, so id 11 is refused. A zero size for one buffer fails the whole
  // call, while sizes 5 and 8 keep four and seven characters plus the terminator.
  char a[8], b[8];
  EXPECT_EQ(LVGetSelectionToolInfo(s, 11, a, 8, b, 8), 0);
  EXPECT_EQ(LVGetSelectionToolInfo(s, 2, a, 0, b, 8), 0);
  ASSERT_EQ(LVGetSelectionToolInfo(s, 2, a, 5, b, 8), 1);
  EXPECT_STREQ(a, "Area");
  EXPECT_STREQ(b, "Select ");
}

TEST_F(GSFixture, ActiveSelectionNameIsAlwaysTerminated) {
  ASSERT_EQ(LVSetActiveSelection(s, "Area_Ellipse"), 1);
  struct {
    int size;
    const char *want;
  } cases[] = {{1, ""}, {5, "Area"}, {12, "Area_Ellips"}, {13, "Area_Ellipse"}, {64, "Area_Ellipse"}};
  for (auto &c : cases) {
    // One byte longer than the largest size passed, so the guard byte buf[c.size] exists in each
    // case.
    char buf[65];
    memset(buf, 'x', sizeof buf);
    ASSERT_EQ(LVGetActiveSelection(s, buf, c.size), 1);
    EXPECT_STREQ(buf, c.want) << c.size;
    EXPECT_EQ(buf[c.size], 'x') << "nothing written past the buffer";
  }
  char buf[4];
  EXPECT_EQ(LVGetActiveSelection(s, buf, 0), 0);
  // An unknown name fails and keeps the current tool, hence "Are" from Area_Ellipse below.
  EXPECT_EQ(LVSetActiveSelection(s, "Area_Nothing"), 0);
  ASSERT_EQ(LVGetActiveSelection(s, buf, 4), 1);
  EXPECT_STREQ(buf, "Are");
  ASSERT_EQ(LVSetActiveSelection(s, "Area_Whole"), 1);
  ASSERT_EQ(LVGetActiveSelection(s, buf, 4), 1);
  EXPECT_STREQ(buf, "") << "the whole image is no drawing tool";
}

TEST_F(GSFixture, ModesAndCombineCodes) {
  // modifier bits -> combine code
  const int codes[8] = {0, 14, 2, 6, 8, 14, 4, 6};
  for (int bits = 0; bits < 8; ++bits) EXPECT_EQ(GSCombineCode(bits), codes[bits]) << bits;
  // modes 2..6 impose add, subtract, intersect, reverse subtract, exclusive or
  const int modeCodes[7] = {0, 0, FRGC_ADD, FRGC_SUBTRACT, FRGC_INTERSECT, FRGC_REVSUBTRACT, FRGC_XOR};
  // A mode is first turned into modifier bits, so modes and held keys share the one code table
  // above.
  for (int mode = 0; mode < 7; ++mode) EXPECT_EQ(GSCombineCode(GSModeBits(mode)), modeCodes[mode]) << mode;
  EXPECT_EQ(LVSetSelectionMode(s, 5), 5);
  EXPECT_EQ(LVSetSelectionMode(s, 5), 5);
  EXPECT_EQ(LVSetSelectionMode(s, 9), 5) << "an unknown mode changes nothing";
  EXPECT_EQ(LVGetSelectionMode(s), 5);
}

TEST_F(GSFixture, PenStampWithAndWithoutTablet) {
  // The stamp is size * pressure / max: 20 * 512 / 1024 = 10. Pressure above max counts as max,
  // and a max of 0 or less means no scaling.
  struct {
    int size, pressure, max, want;
  } cases[] = {{20, 0, 0, 20}, {20, 5, -1, 20}, {20, 512, 1024, 10}, {20, 2000, 1024, 20}, {0, 1, 1, 0},
               {20, 0, 1024, 0}};
  for (auto &c : cases) EXPECT_EQ(GSPenStampSize(c.size, c.pressure, c.max), c.want) << c.size << " " << c.max;
}

TEST_F(GSFixture, SmoothEdgeFromTheEdgeStyle) {
  // The row picks the array entry: unit 1 takes absolute[2] = 7, unit 0 takes 40 percent of 255 =
  // 102. The mode is grade 3 * 16 = 48 plus 1 without flags, 3 with flagA alone, 2 with both.
  GSEdgeStyle e = {};
  e.grade = 3;
  e.row = 2;
  e.absolute[2] = 7;
  e.percent255[2] = 40;
  struct {
    int flagA, flagB, unit, width, mode;
  } cases[] = {{0, 0, 1, 7, 1 + 48}, {1, 0, 1, 7, 3 + 48}, {0, 0, 0, 102, 1 + 48}, {1, 1, 1, 7, 2 + 48}};
  ASSERT_EQ(LVSetActiveSelection(s, "Area_Rect"), 1);
  for (auto &c : cases) {
    e.flagA = c.flagA, e.flagB = c.flagB, e.unit = c.unit;
    ASSERT_EQ(LVSetGSStyleData(s, 2, &e), 1);
    int width = -1, mode = -1;
    ASSERT_EQ(LVGetGSSmoothEdge(s, &width, &mode), 1);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(mode, c.mode);
  }
  GSEdgeStyle back;
  ASSERT_EQ(LVGetGSStyleData(s, 2, &back), 1);
  EXPECT_EQ(memcmp(&back, &e, sizeof e), 0);
  // With no drawing tool active the width is 0 and just the grade part of the mode is left.
  ASSERT_EQ(LVSetActiveSelection(s, "Area_Whole"), 1);
  int width = -1, mode = -1;
  ASSERT_EQ(LVGetGSSmoothEdge(s, &width, &mode), 1);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(mode, 48);
}

}  // namespace
