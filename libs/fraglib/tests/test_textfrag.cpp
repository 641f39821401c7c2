// Text fragments: bounds from the font's metrics, ink inside the text's rows, accessors,
// the kept point-test mask and moving.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fragtesting.h"
#include "textfrag.h"

using namespace fragtest;

namespace {

LOGFONTA Font(int height, int escapement = 0) {
  LOGFONTA lf{};
  // A negative height asks GDI for that character height; a positive one would mean cell height,
  // which includes internal leading.
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  lf.lfWeight = 400;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

struct Metrics {
  SIZE ext;
  int ave;
};

// The text's extent and average character width, asked of the GDI directly.
Metrics Measure(const LOGFONTA &lf, const char *text) {
  HDC dc = CreateDC("display", nullptr, nullptr, nullptr);
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  Metrics m{};
  GetTextExtentPoint32(dc, text, int(std::strlen(text)), &m.ext);
  TEXTMETRICA tm;
  GetTextMetrics(dc, &tm);
  m.ave = tm.tmAveCharWidth;
  // The old font goes back first, because a font must not be deleted while a context still has it
  // selected.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return m;
}

}  // namespace

// Expected bounds are worked out from GDI's own numbers for the same font. The creation point is
// the corner with the smallest x and the largest y, so the rows run from 50 - h up to 50, and the
// width gains a third of the average character on both sides.
TEST(TextFrg, BoundsFollowTheFontMetrics) {
  const char *text = "Feather";
  struct Case {
    int escapement;
  } cases[] = {{0}, {900}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.escapement);
    LOGFONTA lf = Font(-20, c.escapement);
    // Measured upright in both cases, because the fragment takes the upright extent and turns the
    // box itself.
    Metrics m = Measure(Font(-20), text);
    ASSERT_GT(m.ext.cx, 0);
    Frag f(CreateTextFrg(100, 50, &lf, text, 0));
    ASSERT_TRUE(f);
    LVRECT b;
    ASSERT_TRUE(GetFragmentBoundRect(f.get(), &b));
    const int third = m.ave / 3, w = m.ext.cx + 2 * third, h = m.ext.cy;
    EXPECT_EQ(b.x, 100 - third);
    EXPECT_EQ(b.y, 50 - h);
    // At 900 the turned box is h wide, but the bound also keeps the upright box, so the larger of
    // w and h wins.
    EXPECT_EQ(b.width, std::max(w, h));
    // A quarter turn about the bottom-left corner adds the text's length below the line.
    EXPECT_EQ(b.height, c.escapement ? h + w : h);
  }
}

TEST(TextFrg, InkStaysInsideTheTextRows) {
  LOGFONTA lf = Font(-24);
  Frag f(CreateTextFrg(20, 60, &lf, "Wg|", 0));
  LVRECT b;
  ASSERT_TRUE(GetFragmentBoundRect(f.get(), &b));
  Frag m = Mask(0, 0, 120, 100);
  ASSERT_EQ(PutFragmentToMask(m.get(), f.get(), FRGC_ADD), 1);
  Pixels p = Read(m.get());
  int ink = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x)
      if (p.At(x, y) > 0) {
        ++ink;
        // Both ranges are half-open: a bound at y 36 with height 24 allows rows 36 to 59.
        ASSERT_TRUE(y >= b.y && y < b.y + b.height) << x << "," << y;
        ASSERT_TRUE(x >= b.x && x < b.x + b.width) << x << "," << y;
      }
  EXPECT_GT(ink, 50);
  // Subtracting the same text from a full mask clears exactly what adding it set.
  Frag full = Mask(0, 0, 120, 100);
  Fill(full.get(), 255);
  ASSERT_EQ(PutFragmentToMask(full.get(), f.get(), FRGC_SUBTRACT), 1);
  Pixels q = Read(full.get());
  for (std::size_t i = 0; i < p.v.size(); ++i) ASSERT_EQ(q.v[i], 255 - p.v[i]) << i;
  // Other tables go through a temporary mask.
  Frag both = Mask(0, 0, 120, 100);
  Fill(both.get(), 255);
  ASSERT_EQ(PutFragmentToMask(both.get(), f.get(), FRGC_INTERSECT), 1);
  // A full mask intersected with the text should become the text, so as many pixels must be zero
  // as after the add.
  EXPECT_EQ(Read(both.get()).Count(0), p.Count(0));
}

TEST(TextFrg, Accessors) {
  LOGFONTA lf = Font(-12);
  Frag f(CreateTextFrg(0, 0, &lf, "abcdef", 1));
  ASSERT_TRUE(f);
  EXPECT_EQ(GetTextFrgTextLength(f.get()), 6);
  char buf[4] = {'x', 'x', 'x', 'x'};
  // Room for four bytes takes "abcd", then the last byte becomes the terminator, which leaves
  // "abc".
  ASSERT_EQ(GetTextFrgText(f.get(), buf, 4), 1);
  EXPECT_STREQ(buf, "abc");
  char big[10];
  std::memset(big, 'x', sizeof big);
  ASSERT_EQ(GetTextFrgText(f.get(), big, 10), 1);
  EXPECT_STREQ(big, "abcdef");
  EXPECT_EQ(big[9], 0);
  LOGFONTA back{};
  ASSERT_EQ(GetTextFrgFont(f.get(), &back), 1);
  // Comparing raw bytes works because Font zeroes the record first, including the tail behind the
  // face name.
  EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
  EXPECT_EQ(GetTextFrgFont(f.get(), nullptr), 0);
  EXPECT_EQ(GetTextFrgText(f.get(), buf, 0), 0);

  LVRECT r{0, 0, 4, 4};
  Frag rect(CreateRectFrg(&r, 0));
  // -1 marks a fragment that is not text, which keeps it apart from the 0 of an empty text.
  EXPECT_EQ(GetTextFrgTextLength(rect.get()), -1);
  EXPECT_EQ(GetTextFrgTextLength(nullptr), -1);

  // A copy owns its text.
  FRAGMENT *copy = CreateFragmentIndirect(f.get());
  ASSERT_NE(copy, nullptr);
  // Deleting the original frees its text, so a copy that shared the pointer would now read freed
  // memory.
  f.reset();
  EXPECT_EQ(GetTextFrgTextLength(copy), 6);
  EXPECT_TRUE(IsFrgInverted(copy));
  DeleteFragment(copy);

  Frag none(CreateTextFrg(0, 0, &lf, nullptr, 0));
  ASSERT_TRUE(none);
  EXPECT_EQ(GetTextFrgTextLength(none.get()), 0);
}

TEST(TextFrg, PointTestsUseAKeptMaskThatMovesWithTheText) {
  LOGFONTA lf = Font(-30);
  Frag f(CreateTextFrg(10, 40, &lf, "I", 0));
  Frag m = Mask(0, 0, 60, 60);
  ASSERT_EQ(PutFragmentToMask(m.get(), f.get(), FRGC_ADD), 1);
  Pixels p = Read(m.get());
  POINT ink{-1, -1};
  // The outer condition ends the search once the inner loop has found a fully covered pixel, so
  // antialiased edges are passed over.
  for (int y = 0; y < 60 && ink.x < 0; ++y)
    for (int x = 0; x < 60; ++x)
      if (p.At(x, y) == 255) {
        ink = POINT{x, y};
        break;
      }
  ASSERT_GE(ink.x, 0);
  EXPECT_TRUE(Selected(f.get(), ink.x, ink.y));
  EXPECT_FALSE(Selected(f.get(), 0, 0));
  auto *rec = reinterpret_cast<FRGTEXTREC *>(f.get());
  // The first point test builds this mask; before that the field is null.
  FRAGMENT *cache = rec->cache;
  ASSERT_NE(cache, nullptr);
  EXPECT_TRUE(Selected(f.get(), ink.x, ink.y));
  EXPECT_EQ(rec->cache, cache);  // reused

  LVRECT b;
  ASSERT_TRUE(GetFragmentBoundRect(f.get(), &b));
  // The target is given for the bound's corner, not for the creation point. The shift of 15 and 5
  // therefore takes x from 10 to 25 and y from 40 to 45.
  POINT to{b.x + 15, b.y + 5};
  ASSERT_TRUE(SetFragmentOriginPoint(f.get(), &to));
  EXPECT_TRUE(Selected(f.get(), ink.x + 15, ink.y + 5));
  EXPECT_EQ(rec->x, 25);
  EXPECT_EQ(rec->y, 45);
}
