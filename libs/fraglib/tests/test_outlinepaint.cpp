// Outline painting: the pattern and its phases, exclusive-or outlines that a second drawing
// removes, method choice and the change reports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fragtesting.h"
#include "outline.h"
#include "textfrag.h"

using namespace fragtest;

namespace {

// A 32-bit top-down surface to paint on.
struct Surface {
  int w, h;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  DWORD *px = nullptr;
  Surface(int width, int height) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<DWORD *>(bits);
    old = SelectObject(dc, bmp);
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // Fresh clipping, and a noisy picture to draw over.
  void Reset() {
    SelectClipRgn(dc, nullptr);
    GdiFlush();
    for (int i = 0; i < w * h; ++i) px[i] = (i * 2654435761u) & 0xFFFFFF;
  }
  void Black() {
    SelectClipRgn(dc, nullptr);
    PatBlt(dc, 0, 0, w, h, BLACKNESS);
    GdiFlush();
  }
  std::vector<DWORD> Pixels() {
    GdiFlush();
    std::vector<DWORD> v(px, px + w * h);
    for (auto &p : v) p &= 0xFFFFFF;
    return v;
  }
  bool White(int x, int y) {
    GdiFlush();
    return (px[y * w + x] & 0xFFFFFF) == 0xFFFFFF;
  }
};

struct Record {
  FRGBOUND b{};
  Record(FRAGMENT *f, int flags, RECT area = RECT{0, 0, 64, 48}) {
    b.imageArea = area;
    b.fragment = f;
    b.flags = flags;
  }
  ~Record() { FreeFrgBoundPrivateData(&b); }
};

Frag Rect(int x, int y, int w, int h, int inverted = 0) {
  LVRECT r{x, y, w, h};
  return Frag(CreateRectFrg(&r, inverted));
}

}  // namespace

TEST(OutlinePaint, PatternStripesFollowThePhase) {
  Frag f = Rect(8, 0, 40, 20);
  Surface s(64, 48);
  std::vector<std::vector<DWORD>> byPhase;
  for (int phase = 0; phase < 10; ++phase) {
    Record r(f.get(), 0);
    r.b.phase = phase;
    s.Black();
    ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, nullptr), 1);
    byPhase.push_back(s.Pixels());
  }
  // The top row of the frame shows the pattern's first row, 0x0F: four black, four white.
  for (int x = 8; x < 48; ++x)
    EXPECT_EQ(byPhase[0][x] == 0xFFFFFF, ((0x0F >> (7 - (x % 8))) & 1) == 1) << x;
  // Its second row (the left column's second pixel) is 0x1E.
  EXPECT_EQ(byPhase[0][1 * 64 + 8] == 0xFFFFFF, ((0x1E >> (7 - (8 % 8))) & 1) == 1);
  EXPECT_EQ(byPhase[9], byPhase[1]);
  for (int phase = 1; phase < 8; ++phase)
    for (int x = 8 + phase; x < 48; ++x) ASSERT_EQ(byPhase[phase][x], byPhase[0][x - phase]) << phase << " " << x;
  // Nothing outside the frame.
  EXPECT_EQ(byPhase[0][10 * 64 + 20], 0u);
  EXPECT_EQ(byPhase[0][30 * 64 + 20], 0u);
}

TEST(OutlinePaint, ExclusiveOrOutlinesAreRemovedByDrawingThemAgain) {
  LOGFONTA lf{};
  lf.lfHeight = -20;
  std::strcpy(lf.lfFaceName, "Arial");
  POINT tri[] = {{5, 5}, {50, 10}, {20, 40}};
  LVRECT er{10, 8, 30, 20};
  Frag frags[] = {Rect(5, 6, 30, 20), Frag(CreateEllipticFrg(&er, 0)), Frag(CreatePolygonFrg(tri, 3, ALTERNATE, 0)),
                  Frag(CreateLineFrg(3, 4, 50, 30, 1, 0, 0)), Frag(CreateTextFrg(6, 30, &lf, "Ok", 0)),
                  Rect(5, 6, 30, 20, 1)};
  const int methods[] = {0, 3, 6, 5, 2, 0};
  Surface s(64, 48);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    Record r(frags[i].get(), FRGB_XOR);
    r.b.phase = 3;
    s.Reset();
    std::vector<DWORD> before = s.Pixels();
    ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, nullptr), 1);
    EXPECT_EQ(GetFrgBoundMethodFlags(&r.b), 1);
    EXPECT_EQ(r.b.priv ? *reinterpret_cast<int *>(r.b.priv) : -1, methods[i]);
    EXPECT_NE(s.Pixels(), before);
    r.b.phase = 4;  // erasing uses the phase that was painted
    ASSERT_EQ(DeleteFrgBound(&r.b, s.dc, nullptr, nullptr), 1);
    EXPECT_EQ(s.Pixels(), before);
  }
}

TEST(OutlinePaint, NormalStyleMethods) {
  Surface s(64, 48);
  {  // An inverted rectangle is framed together with the whole image area.
    Frag f = Rect(20, 10, 10, 10, 1);
    Record r(f.get(), 0, RECT{2, 3, 60, 40});
    s.Black();
    ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, nullptr), 1);
    EXPECT_EQ(GetFrgBoundMethodFlags(&r.b), 0);
    bool areaFramed = false, inside = false;
    for (int x = 2; x < 60; ++x) areaFramed |= s.White(x, 3);
    for (int x = 20; x < 30; ++x) inside |= s.White(x, 15);
    EXPECT_TRUE(areaFramed);
    EXPECT_FALSE(inside);
    EXPECT_FALSE(s.White(1, 3));  // clipped to the image area
  }
  {  // A traced outline is clipped to the image area.
    LVRECT er{-10, -10, 40, 40};
    Frag f(CreateEllipticFrg(&er, 0));
    Record r(f.get(), 0, RECT{0, 0, 20, 20});
    s.Black();
    ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, nullptr), 1);
    for (int y = 0; y < 48; ++y)
      for (int x = 20; x < 64; ++x) ASSERT_FALSE(s.White(x, y)) << x << "," << y;
  }
  Record none(nullptr, 0);
  EXPECT_EQ(GetFrgBoundMethodFlags(&none.b), -1);
  EXPECT_EQ(PaintFrgBound(&none.b, s.dc, nullptr, nullptr), 0);  // method 0 finds no bound
  EXPECT_EQ(PaintFrgBound(nullptr, s.dc, nullptr, nullptr), 0);
}

TEST(OutlinePaint, TracedMethodsShareTheirMask) {
  LOGFONTA lf{};
  lf.lfHeight = -20;
  std::strcpy(lf.lfFaceName, "Arial");
  Frag f(CreateTextFrg(4, 30, &lf, "Hi", 0));
  Surface s(64, 48);
  Record r(f.get(), 0);
  ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, nullptr), 1);
  ASSERT_NE(r.b.priv, nullptr);
  struct View {  // the fields of the private data this test looks at
    int method;
    FRAGMENT *keptCopy;
    int state, kept;
    LVRECT keptBound;
    int keptPhase;
    LVRECT maskRect, maskBound;
    FRAGMENT *mask;
    int inv, clip;
    void *chains;
  };
  auto *v = reinterpret_cast<View *>(r.b.priv);
  FRAGMENT *mask = v->mask;
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(v->clip, 1);
  r.b.flags = FRGB_XOR;
  ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, nullptr), 1);
  v = reinterpret_cast<View *>(r.b.priv);
  EXPECT_EQ(v->method, 2);
  EXPECT_EQ(v->mask, mask);
  EXPECT_EQ(v->clip, 0);  // traced again without clipping
}

TEST(OutlinePaint, ChangeReports) {
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
  RECT client;
  GetClientRect(w, &client);
  ASSERT_FALSE(IsRectEmpty(&client));
  HRGN erase = CreateRectRgn(0, 0, 0, 0), draw = CreateRectRgn(0, 0, 0, 0), changed = CreateRectRgn(1, 1, 2, 2);
  auto box = [](HRGN r) {
    RECT b;
    GetRgnBox(r, &b);
    return b;
  };
  auto clear = [&] {
    SetRectRgn(erase, 0, 0, 0, 0);
    SetRectRgn(draw, 0, 0, 0, 0);
  };
  Surface s(64, 48);
  {  // An open polygon, exclusive-or: switching the open flag asks for the whole client area.
    POINT tri[] = {{5, 5}, {40, 10}, {20, 30}};
    Frag f(CreatePolygonFrg(tri, 3, ALTERNATE, 0));
    Record r(f.get(), FRGB_XOR | FRGB_OPENPOLY);
    ASSERT_EQ(ChangeFrgBound(&r.b, nullptr, erase, draw, w), 1);  // first report: draw everything
    EXPECT_TRUE(EqualRect(std::data({box(draw)}), &client));
    ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, w), 1);
    clear();
    ASSERT_EQ(ChangeFrgBound(&r.b, changed, erase, draw, w), 1);  // nothing changed
    EXPECT_TRUE(IsRectEmpty(std::data({box(draw)})));
    r.b.flags = FRGB_XOR;
    ASSERT_EQ(ChangeFrgBound(&r.b, changed, erase, draw, w), 1);
    EXPECT_TRUE(EqualRect(std::data({box(erase)}), &client));
    EXPECT_TRUE(EqualRect(std::data({box(draw)}), &client));
    EXPECT_EQ(ChangeFrgBound(&r.b, changed, nullptr, draw, w), 0);
  }
  {  // A record whose fragment went away: erase only, then the recorded state is dropped.
    Frag f = Rect(10, 10, 8, 8);
    Record r(f.get(), FRGB_XOR);
    ASSERT_EQ(PaintFrgBound(&r.b, s.dc, nullptr, w), 1);
    r.b.fragment = nullptr;
    clear();
    ASSERT_EQ(ChangeFrgBound(&r.b, changed, erase, draw, w), 1);
    EXPECT_FALSE(IsRectEmpty(std::data({box(erase)})));
    EXPECT_TRUE(IsRectEmpty(std::data({box(draw)})));
    ASSERT_EQ(DeleteFrgBound(&r.b, s.dc, nullptr, w), 1);
    clear();
    ASSERT_EQ(ChangeFrgBound(&r.b, changed, erase, draw, w), 1);
    EXPECT_TRUE(IsRectEmpty(std::data({box(erase)})));
  }
  DeleteObject(erase);
  DeleteObject(draw);
  DeleteObject(changed);
  DestroyWindow(w);
}
