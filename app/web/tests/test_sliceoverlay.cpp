// The slices over a real image view (a grey 60 x 40 picture, window row y showing image row
// 39 - y), read back from the window surface: the mapping, the colours, the dots, the labels
// and their clipping.
#include "slicetest.h"

using slicetest::SameRect;

namespace {

struct SliceOverlayTest : slicetest::Fixture {
  CLvex40Doc *d = nullptr;
  CLvex40View *v = nullptr;
  void SetUp() override {
    slicetest::Fixture::SetUp();
    d = Doc(60, 40);
    v = View(d, 60, 40);
    v->m_showSlices = 1;
  }
  void Show() {
    ::InvalidateRect(v->m_hWnd, nullptr, TRUE);
    ::UpdateWindow(v->m_hWnd);
  }
  bool Blue(int x, int y) { return Pixel(v, x, y) == RGB(0, 0, 255); }
};

const COLORREF kLine = RGB(38, 132, 251), kSelected = RGB(217, 123, 4);

}  // namespace

TEST_F(SliceOverlayTest, TheMappingOfSlicesToTheWindow) {
  const struct {
    double percent;
    RECT image, window;  // window relative to the scroll position
  } cases[] = {
      {100, {10, 5, 20, 15}, {10, 25, 21, 36}},  // inner right and lower edges pushed out
      {100, {0, 0, 60, 40}, {0, 0, 60, 40}},     // not on the image border
      {200, {10, 5, 20, 15}, {20, 50, 41, 71}},
      {400, {10, 5, 20, 15}, {40, 100, 81, 141}},
      {800, {10, 5, 20, 15}, {80, 200, 160, 280}},  // eight window pixels a pixel: none pushed
      {50, {10, 5, 20, 15}, {5, 13, 11, 19}},
  };
  for (const auto &c : cases) {
    v->ZoomToPercent(c.percent);
    const POINT s = v->ScrollOrigin();
    RECT w = MapSliceRect(v, c.image);
    OffsetRect(&w, s.x, s.y);
    EXPECT_TRUE(SameRect(w, c.window)) << c.percent << ": " << w.left << "," << w.top << "," << w.right << "," << w.bottom;
  }
}

TEST_F(SliceOverlayTest, ColoursDotsAndTheSelectedSliceDrawnLast) {
  tmp.Set("Slice", "show_numbers", 0);
  SetSlices(d, {{0, 0, 30, 40}, {30, 0, 60, 40}});
  SelectSliceHandle(v, d->Layers()->Slices()[0]);
  Show();
  // the selected slice in the inverse of the default colour, solid, over the other's dots
  for (int y : {3, 10, 21, 30}) {
    EXPECT_EQ(Pixel(v, 0, y), kSelected) << y;
    EXPECT_EQ(Pixel(v, 30, y), kSelected) << y;
  }
  // the other slice's right column dotted where x + y is even
  EXPECT_EQ(Pixel(v, 59, 21), kLine);
  EXPECT_NE(Pixel(v, 59, 20), kLine);
  // a handle: 5 x 5 around the middle of the left side
  EXPECT_EQ(Pixel(v, 2, 20), kSelected);
  EXPECT_NE(Pixel(v, 3, 20), kSelected);
  // lines instead of dots, and the colour of the settings
  tmp.Set("Slice", "style", 0);
  tmp.Set("Slice", "color", int(RGB(200, 10, 20)));
  Show();
  EXPECT_EQ(Pixel(v, 59, 20), RGB(200, 10, 20));
  EXPECT_EQ(Pixel(v, 59, 21), RGB(200, 10, 20));
  EXPECT_EQ(Pixel(v, 30, 20), RGB(55, 245, 235));
}

TEST_F(SliceOverlayTest, AdjacentOutlinesShareAColumnAtOneToOne) {
  tmp.Set("Slice", "show_numbers", 0);
  tmp.Set("Slice", "style", 0);
  SetSlices(d, {{0, 0, 20, 40}, {20, 0, 60, 40}});
  Show();
  EXPECT_EQ(Pixel(v, 20, 20), kLine);
  EXPECT_NE(Pixel(v, 19, 20), kLine);
  EXPECT_NE(Pixel(v, 21, 20), kLine);
  // hidden slices draw nothing
  v->m_showSlices = 0;
  Show();
  EXPECT_NE(Pixel(v, 20, 20), kLine);
}

TEST_F(SliceOverlayTest, LabelsAreTwoDigitsInABlueBoxCutAtTheSlicesEdge) {
  const struct {
    int number;
    const char *text;
  } texts[] = {{1, "01"}, {7, "07"}, {10, "10"}, {12, "12"}, {99, "99"}};
  for (const auto &t : texts) EXPECT_STREQ(SliceLabelText(t.number), t.text);

  // a narrow slice (5 pixels) under a wider one: its label stops at its right edge
  SetSlices(d, {{0, 0, 30, 40}, {30, 25, 35, 40}, {30, 0, 35, 25}, {35, 20, 60, 40}, {35, 0, 60, 20}});
  CSlice *narrow = nullptr;
  for (CSlice *s : d->Layers()->Slices())
    if (s->Data()->rect.left == 30 && s->Data()->rect.top == 0) narrow = s;
  ASSERT_NE(narrow, nullptr);
  narrow->Data()->number = 7;
  Show();
  EXPECT_TRUE(Blue(32, 17));
  EXPECT_FALSE(Blue(38, 17));
  // the first slice's label "01": a blue box at (1, 1) with white (smoothed) text in both halves
  int whiteLeft = 0, whiteRight = 0, boxRight = 1;
  while (boxRight < 30 && Blue(boxRight, 1)) ++boxRight;
  ASSERT_GT(boxRight, 8);
  for (int y = 1; y < 14; ++y)
    for (int x = 1; x < boxRight; ++x)
      if (GetRValue(Pixel(v, x, y)) > 160) (x < (1 + boxRight) / 2 ? whiteLeft : whiteRight)++;
  EXPECT_GT(whiteLeft, 0);
  EXPECT_GT(whiteRight, 0);
  // without numbers: no box, and the region of a slice is its outline only
  HRGN with = SliceRegion(v, d->Layers()->Slices()[0], FALSE);
  EXPECT_TRUE(PtInRegion(with, 3, 3));
  DeleteObject(with);
  tmp.Set("Slice", "show_numbers", 0);
  Show();
  EXPECT_FALSE(Blue(3, 3));
  HRGN without = SliceRegion(v, d->Layers()->Slices()[0], FALSE);
  EXPECT_FALSE(PtInRegion(without, 3, 3));
  EXPECT_TRUE(PtInRegion(without, 0, 3));
  DeleteObject(without);
}
