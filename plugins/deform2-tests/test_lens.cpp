// Lens correction: strength 0 is the identity, the mapping against a numpy/scipy
// transcription, the centre, retained corners, strengths held to -50..50, a one-pixel
// rectangle, and the pane: typed strengths, the preview control, picking the centre.
#include <algorithm>
#include <gtest/gtest.h>
#include <plugtest.h>

#include <cmath>
#include <filesystem>

#include "../lenscorrectfx/lensmap.h"
#include <memory>
#include "d2test.h"

using d2t::Image;
using ZkWA2000::WA;

namespace {

COLORREF g_lensBackground = 0;
int LensGetBg(LVHOSTINTERFACE *, COLORREF *c) {
  if (c) *c = g_lensBackground;
  return 0;
}
void LensSetBg(LVHOSTINTERFACE *, COLORREF c) { g_lensBackground = c; }
void HookBackground(TestHost *host) {
  host->tables[LVIF_I][11] = reinterpret_cast<void *>(&LensGetBg);
  host->tables[LVIF_I][13] = reinterpret_cast<void *>(&LensSetBg);
}

struct LensCase {
  const char *tool;
  int h, v, retain, cx, cy;
};

Image Correct(d2t::Host &h, const LensCase &c, Image im, int *result = nullptr) {
  const int r = d2t::Run(h, c.tool, im, [&](LVSITE *s, LVTOOLINSTANCE *t) {
    d2t::Set(s, t, 2, c.h);
    d2t::Set(s, t, 3, c.v);
    d2t::Set(s, t, 4, c.retain);
    if (c.cx != -1 || c.cy != -1) {
      d2t::Set(s, t, 0, c.cx);
      d2t::Set(s, t, 1, c.cy);
    }
    WA *src = nullptr;
    LVGetParameter(s, t, LVSP_INWA, 0, &src);
    LVSetParameter(s, t, LVSP_SRCWA, 0, &src);  // the run reads the layer image
    if (src) src->Release();
  });
  if (result) *result = r;
  return im;
}

// The corrected picture agrees with the Python transcription's within 1 and is not the source.
void ExpectTheTranscription(d2t::Host &h, const LensCase &c, const Image &src) {
  const Image got = Correct(h, c, src);
  const std::string dir = h.dir;
  d2t::WriteImage(dir + "/in.bin", src);
  char args[256];
  snprintf(args, sizeof args, "%s/in.bin %s/out.bin %d %d %d %d %d %d 10 200 90", dir.c_str(), dir.c_str(),
           c.tool[11] == 's', c.h, c.v, c.retain, c.cx, c.cy);
  ASSERT_EQ(d2t::Python("lens_ref.py", args), 0);
  const Image want = d2t::ReadImage(dir + "/out.bin");
  ASSERT_EQ(want.v.size(), got.v.size());
  int worst = 0;
  for (size_t k = 0; k < got.v.size(); ++k) worst = std::max(worst, std::abs(got.v[k] - want.v[k]));
  EXPECT_LE(worst, 1);
  EXPECT_NE(got.v, src.v);
}

TEST(Lens, StrengthZeroIsTheIdentity) {
  d2t::Host h("LensIdentity");
  HookBackground(h.host);
  for (int type : {8, 16, 32, 64}) {
    const Image src = d2t::Noise(type, 31, 20, 3);
    for (const LensCase &c : {LensCase{"zk_lenscorrs", 0, 0, 0, -1, -1}, LensCase{"zk_lenscorrs", 0, 0, 1, -1, -1},
                              LensCase{"zk_lenscorrt", 0, 0, 0, -1, -1}, LensCase{"zk_lenscorrt", 0, 0, 1, 5, 7}}) {
      int r = -1;
      EXPECT_EQ(Correct(h, c, src, &r).v, src.v) << c.tool << " " << type << " retain " << c.retain;
      EXPECT_EQ(r, 0);
    }
  }
}

TEST(Lens, AgreesWithNumpyTranscription) {
  d2t::Host h("LensNumpy");
  HookBackground(h.host);
  g_lensBackground = RGB(10, 200, 90);
  const LensCase cases[] = {
      {"zk_lenscorrs", 25, 25, 0, -1, -1}, {"zk_lenscorrs", -30, -10, 0, -1, -1}, {"zk_lenscorrs", 40, -50, 1, -1, -1},
      {"zk_lenscorrs", -50, 20, 1, 10, 30}, {"zk_lenscorrs", 0, 35, 0, -1, -1},  {"zk_lenscorrt", 30, -20, 0, -1, -1},
      {"zk_lenscorrt", -50, 50, 1, 50, 3},  {"zk_lenscorrt", 12, 0, 1, -5, 99},
  };
  for (int type : {16, 64})
    for (const LensCase &c : cases) {
      const Image src = d2t::Noise(type, 57, 41, 8);
      SCOPED_TRACE(testing::Message() << c.tool << " " << c.h << " " << c.v << " retain " << c.retain << " type " << type);
      ExpectTheTranscription(h, c, src);
    }
}

// A picture wide enough that each band's rows are shared among threads (a suite of its own,
// which the ThreadSanitizer stage runs): the rows agree with the transcription as a narrow
// picture's do, with retained corners and without, about the middle and about a point given.
TEST(LensThreads, BandsSharedAmongThreadsAgreeWithTheTranscription) {
  d2t::Host h("LensThreads");
  HookBackground(h.host);
  g_lensBackground = RGB(10, 200, 90);
  for (const LensCase &c : {LensCase{"zk_lenscorrs", 25, -15, 1, -1, -1}, LensCase{"zk_lenscorrt", -30, 20, 0, 300, 25}}) {
    const Image src = d2t::Noise(16, 720, 40, 5);  // the second band (rows 1 to 31) is shared
    SCOPED_TRACE(c.tool);
    ExpectTheTranscription(h, c, src);
  }
}

TEST(Lens, CentreSamplesItselfAndRetainedCornersTakeTheBackground) {
  lens::Mapping m;
  for (bool sph : {true, false}) {
    lens::SetUp(&m, sph, 37, -22, 80, 50, 31, 12, false);
    double sx, sy;
    lens::MapLensPoint(m, 31, 50 - 1 - 12, &sx, &sy);
    EXPECT_EQ(sx, 31);
    EXPECT_EQ(sy, 50 - 1 - 12);
  }
  // with retain, a pincushion correction keeps the whole source and its corners show the
  // background
  d2t::Host h("LensCorners");
  HookBackground(h.host);
  g_lensBackground = RGB(1, 2, 3);
  Image src = d2t::Make(16, 40, 30);
  for (int &v : src.v) v = 128;
  const Image out = Correct(h, {"zk_lenscorrs", 40, 40, 1, -1, -1}, src);
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}}) {
    EXPECT_EQ(out.at(x, y, 0), 1) << x << "," << y;
    EXPECT_EQ(out.at(x, y, 2), 3) << x << "," << y;
  }
  EXPECT_EQ(out.at(20, 15, 1), 128);
}

TEST(Lens, WithALayerMaskTheCornersKeepTheLayer) {
  // clamp mode: the resampled mask falls to 0 outside, those pixels are fully transparent and
  // the layer keeps its old pixels where the background would show without a mask (a corner
  // that a sample only just leaves keeps a trace of the edge colour)
  d2t::Host h("LensMask");
  HookBackground(h.host);
  g_lensBackground = RGB(1, 2, 3);
  const Image src = d2t::Noise(16, 40, 30, 12);
  Image im = src, mask = d2t::Make(8, 40, 30);
  for (int &v : mask.v) v = 255;
  ASSERT_EQ(d2t::Run(
                h, "zk_lenscorrs", im,
                [&](LVSITE *s, LVTOOLINSTANCE *t) {
                  d2t::Set(s, t, 2, 40);
                  d2t::Set(s, t, 3, 40);
                  d2t::Set(s, t, 4, 1);
                  WA *in = nullptr, *m = nullptr;
                  LVGetParameter(s, t, LVSP_INWA, 0, &in);
                  LVGetParameter(s, t, LVSP_INMASKWA, 0, &m);
                  LVSetParameter(s, t, LVSP_SRCWA, 0, &in);
                  LVSetParameter(s, t, LVSP_SRCMASKWA, 0, &m);
                  if (in) in->Release();
                  if (m) m->Release();
                },
                nullptr, &mask),
            0);
  for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}})
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(im.at(x, y, c), src.at(x, y, c), 1) << x << "," << y;  // nearly
  EXPECT_NE(im.v, src.v);
}

TEST(Lens, StrengthsHeldAndThinRectanglesKept) {
  d2t::Host h("LensHeld");
  HookBackground(h.host);
  const Image src = d2t::Noise(16, 30, 20, 4);
  // beyond 50 the Trapezoid divisor reaches 0 and the Spherical tangent a right angle
  EXPECT_EQ(Correct(h, {"zk_lenscorrt", 1000, -400, 0, -1, -1}, src).v,
            Correct(h, {"zk_lenscorrt", 50, -50, 0, -1, -1}, src).v);
  EXPECT_EQ(Correct(h, {"zk_lenscorrs", 2000, 0, 1, -1, -1}, src).v,
            Correct(h, {"zk_lenscorrs", 50, 0, 1, -1, -1}, src).v);
  h.host->profile["SphericalCorrection/HorizontalStrength"] = "900";
  Image im = src;
  EXPECT_EQ(d2t::Run(h, "zk_lenscorrs", im, [](LVSITE *s, LVTOOLINSTANCE *t) {
              WA *in = nullptr;
              LVGetParameter(s, t, LVSP_INWA, 0, &in);
              LVSetParameter(s, t, LVSP_SRCWA, 0, &in);
              if (in) in->Release();
            }),
            0);
  // one pixel wide or high: that axis stays as it is (no division by a zero extent)
  for (const char *tool : {"zk_lenscorrs", "zk_lenscorrt"}) {
    const Image col = d2t::Noise(8, 1, 25, 2), row = d2t::Noise(8, 25, 1, 2);
    EXPECT_EQ(Correct(h, {tool, 30, 0, 0, -1, -1}, col).v, col.v) << tool;
    EXPECT_EQ(Correct(h, {tool, 0, 30, 1, -1, -1}, row).v, row.v) << tool;
    int r = -1;
    Correct(h, {tool, 30, 30, 1, -1, -1}, row, &r);
    EXPECT_EQ(r, 0);
    Correct(h, {tool, -30, 20, 0, -1, -1}, d2t::Noise(64, 1, 1, 1), &r);
    EXPECT_EQ(r, 0);
  }
}

TEST(Lens, AStopEndsTheRunAndChangesNothing) {
  d2t::Host h("LensAbort");
  HookBackground(h.host);
  const Image src = d2t::Noise(16, 10, 100, 5);
  h.host->abortAtStep = 0;
  int r = -1;
  EXPECT_EQ(Correct(h, {"zk_lenscorrs", 20, 20, 0, -1, -1}, src, &r).v, src.v);
  EXPECT_NE(r, 0);
}

// --- the pane ---

struct LensPane {
  plugtest::Host h;
  std::unique_ptr<plugtest::Pane> p;
  WA *input = nullptr;
  explicit LensPane(const char *name) : h(name, {"lenscorrectfx.so"}, "D2T_KEEP") {
    HookBackground(h.host);
    p = std::make_unique<plugtest::Pane>(h, "zk_lenscorrs");
  }
  ~LensPane() {
    p.reset();
    if (input) input->Release();
  }
  HWND Preview() const { return p->Item(108); }
  void Render() {
    SendMessageA(Preview(), 0x412, 0, 0);
  }
};

TEST(LensPane, TypedStrengthIsHeldTo50) {
  LensPane lp("LensPaneTyped");
  ASSERT_NE(lp.p->window, nullptr);
  lp.p->Type(1011, "2000");
  lp.p->Command(1011, EN_CHANGE);
  EXPECT_EQ(lp.p->Text(1011), "50");
  lp.p->Type(1012, "-75");
  lp.p->Command(1012, EN_CHANGE);
  EXPECT_EQ(lp.p->Text(1012), "-50");
  int v = 0;
  LVGetParameter(lp.h.s, lp.p->tool, 2, 0, &v);
  EXPECT_EQ(v, 50);
  LVGetParameter(lp.h.s, lp.p->tool, 3, 0, &v);
  EXPECT_EQ(v, -50);
}

TEST(LensPane, PreviewShowsALandscapeImageCentredVerticallyWithTheMarker) {
  LensPane lp("LensPanePreview");
  ASSERT_NE(lp.Preview(), nullptr);
  Image im = d2t::Make(16, 80, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) im.at(x, y, 0) = 0, im.at(x, y, 1) = 0, im.at(x, y, 2) = 255;  // blue
  lp.input = d2t::ToWA(im);
  LVSetParameter(lp.h.s, lp.p->tool, LVSP_INWA, 0, &lp.input);
  lp.Render();
  RECT rc;
  GetClientRect(lp.Preview(), &rc);
  const int cw = rc.right, ch = rc.bottom;
  ASSERT_GT(cw, 10);
  const int th = 40 * cw / 80, oy = ch / 2 - th / 2;
  HDC dc = GetDC(lp.Preview());
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  EXPECT_EQ(GetPixel(dc, cw / 4, 1), face);                    // above the picture
  EXPECT_EQ(GetPixel(dc, cw / 4, ch - 2), face);               // below it
  EXPECT_EQ(GetPixel(dc, cw / 4, oy + th / 4), RGB(0, 0, 255));  // the picture
  EXPECT_EQ(GetPixel(dc, 2, ch / 2), RGB(0, 0, 255));
  const int mx = cw / 2, my = oy + th / 2;
  for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}})
    EXPECT_EQ(GetPixel(dc, mx + dx, my + dy), RGB(255, 0, 0)) << dx << "," << dy;
  ReleaseDC(lp.Preview(), dc);
  // with -9 set only the face colour
  int quiet = 1;
  LVSetParameter(lp.h.s, lp.p->tool, LVSP_NOPROGRESS, 0, &quiet);
  lp.Render();
  dc = GetDC(lp.Preview());
  for (auto [x, y] : {std::pair{cw / 4, oy + th / 4}, {mx, my}, {2, ch / 2}}) EXPECT_EQ(GetPixel(dc, x, y), face);
  ReleaseDC(lp.Preview(), dc);
}

TEST(LensPane, AThumbnailOfNoRowsIsNotDrawn) {
  // 400 x 1 on a control some 50 pixels wide makes a thumbnail 0 rows high
  LensPane lp("LensPaneThin");
  Image im = d2t::Make(16, 400, 1);
  for (int &v : im.v) v = 255;
  lp.input = d2t::ToWA(im);
  LVSetParameter(lp.h.s, lp.p->tool, LVSP_INWA, 0, &lp.input);
  lp.Render();
  RECT rc;
  GetClientRect(lp.Preview(), &rc);
  HDC dc = GetDC(lp.Preview());
  for (int y = 0; y < rc.bottom; y += 3) EXPECT_EQ(GetPixel(dc, rc.right / 3, y), GetSysColor(COLOR_3DFACE)) << y;
  ReleaseDC(lp.Preview(), dc);
}

TEST(LensPane, PickingTheCentre) {
  LensPane lp("LensPanePick");
  LVSITE *s = lp.h.s;
  // a real window stands for the test host's image window
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "LensTestImage";
  RegisterClassA(&wc);
  HWND img = CreateWindowA("LensTestImage", "image", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 200, 150, nullptr,
                           nullptr, wc.hInstance, nullptr);
  ASSERT_NE(img, nullptr);
  lp.h.host->imageWnd = img;
  lp.h.host->EnableViewServices();
  lp.h.host->imageOrg = {3, 4};
  Image pic = d2t::Noise(16, 60, 30, 1);
  lp.input = d2t::ToWA(pic);
  LVSetParameter(s, lp.p->tool, LVSP_INWA, 0, &lp.input);
  int cx = 0, cy = 0;
  LVGetParameter(s, lp.p->tool, 0, 0, &cx);
  EXPECT_EQ(cx, int(0x80000000u));
  // a click outside any image window beeps and changes nothing
  const int beeps = LvGetMessageBeepCount();
  lp.p->Command(1014, BN_CLICKED);
  POINT pane = {2, 2};
  ClientToScreen(lp.p->window, &pane);
  LvDriverClick(pane.x, pane.y);
  LvDriverPump(lp.p->window);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(LvGetLastMessageBeep(), UINT(MB_ICONHAND));
  LVGetParameter(s, lp.p->tool, 0, 0, &cx);
  EXPECT_EQ(cx, int(0x80000000u));
  // a click on the image window stores the point (plus the image origin) as the centre
  lp.Render();
  lp.p->Command(1014, BN_CLICKED);
  POINT at = {50, 20};
  ClientToScreen(img, &at);
  // on the way the pointer's place in the image shows (its row counted from the bottom of the
  // work area, which the test host does not give: only the column is known here)
  LvDriverMouseMove(at.x, at.y);
  LvDriverPump(lp.p->window);
  EXPECT_TRUE(std::any_of(lp.h.host->sbTexts.begin(), lp.h.host->sbTexts.end(),
                          [](const std::string &t) { return t.rfind("(50,", 0) == 0; }))
      << "the status bar does not show the pointer's place: " << ::testing::PrintToString(lp.h.host->sbTexts);
  LvDriverClick(at.x, at.y);
  LvDriverPump(lp.p->window);
  LVGetParameter(s, lp.p->tool, 0, 0, &cx);
  LVGetParameter(s, lp.p->tool, 1, 0, &cy);
  EXPECT_EQ(cx, 53);
  EXPECT_EQ(cy, 24);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  // the preview was asked to redraw: the marker moved to the chosen centre
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  RECT rc;
  GetClientRect(lp.Preview(), &rc);
  const int cw = rc.right, ch = rc.bottom, th = 30 * cw / 60, oy = ch / 2 - th / 2;
  const int mx = 53 * cw / 60, my = oy + (30 - 24 - 1) * th / 30;
  HDC dc = GetDC(lp.Preview());
  EXPECT_EQ(GetPixel(dc, mx, my), RGB(255, 0, 0));
  ReleaseDC(lp.Preview(), dc);
  lp.p.reset();
  DestroyWindow(img);
}

}  // namespace
