// The stitch run: placement by edge mode, the fill, the blend, the refusals.
#include <gtest/gtest.h>
#include <stitchfx/stitchdata.h>

#include "modestest.h"

using stitchfx::StitchData;
using ZkWA2000::WA;

namespace {

// Both images are the document's (the test host has one); the second is set by its work
// area through a second document handle of the same document.
struct Stitch {
  modes::Host &h;
  LVTOOLINSTANCE *t;
  StitchData *d;
  explicit Stitch(modes::Host &host) : h(host), t(host.Create("lv_stitch")), d(nullptr) {
    if (t) d = static_cast<StitchData *>(LVGetDataAddress(h.s, t));
  }
  ~Stitch() {
    if (t) LVDeleteTool(h.s, t);
  }
  WA *Run(int *r) {
    const size_t before = h.host->newImages.size();
    *r = LVToolExecute(h.s, t, 0, 2, nullptr, nullptr);
    return h.host->newImages.size() > before ? h.host->newImages.back().wa : nullptr;
  }
};

TEST(StitchRun, EdgeModesAndFill) {
  modes::Host h("modes_stitch");
  WA *img = modes::NewImage(8, 100, 50);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) modes::Put(img, x, y, 200);
  h.host->SetImage(img);
  struct {
    int mode, w, h;
  } cases[] = {{1, 200, 50}, {2, 100, 100}, {3, 200, 50}, {4, 100, 100}};
  for (const auto &c : cases) {
    Stitch st(h);
    st.d->first = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->second = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->edgeMode = c.mode;
    int r = -1;
    WA *out = st.Run(&r);
    ASSERT_EQ(r, 0) << c.mode;
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetW(), c.w) << c.mode;
    EXPECT_EQ(out->GetH(), c.h) << c.mode;
    EXPECT_EQ(modes::Get(out, c.w - 1, c.h - 1)[0], 200);
  }
  h.host->SetImage(nullptr);
  img->Release();
}

TEST(StitchRun, GapFilledAndBlend) {
  modes::Host h("modes_stitch_gap");
  WA *img = modes::NewImage(16, 4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) modes::Put(img, x, y, 100, 50, 250);
  h.host->SetImage(img);
  {  // a typed shift leaving a gap of 3 columns: the gap takes the background fill
    Stitch st(h);
    st.d->first = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->second = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->edgeMode = 0;
    st.d->x1 = 4, st.d->y1 = 2, st.d->x2 = 11, st.d->y2 = 2;
    int r = -1;
    WA *out = st.Run(&r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out->GetW(), 11);
    EXPECT_EQ(out->GetH(), 2);
    EXPECT_EQ(modes::Get(out, 5, 0), std::vector<int>({0, 0, 0}));  // the test host's background is black
  }
  {  // the same position, T = 50: (p x 128 + p x 128 + 128) / 256
    Stitch st(h);
    st.d->first = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->second = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->edgeMode = 0;
    st.d->transparency = 50;
    st.d->x1 = 4, st.d->y1 = 2, st.d->x2 = 4, st.d->y2 = 2;
    int r = -1;
    WA *out = st.Run(&r);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(out->GetW(), 4);
    EXPECT_EQ(modes::Get(out, 0, 0), std::vector<int>({100, 50, 250}));
  }
  {  // shifts far apart: the result would be too large to make, out of memory, nothing made
    Stitch st(h);
    st.d->first = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->second = LVGetImageObj(h.s, h.host->imageWnd);
    st.d->edgeMode = 0;
    st.d->x1 = 4, st.d->y1 = 2, st.d->x2 = 2000000000, st.d->y2 = -2000000000;
    int r = -1;
    EXPECT_FALSE(st.Run(&r));
    EXPECT_NE(r, 0);
  }
  h.host->SetImage(nullptr);
  img->Release();
}

TEST(StitchRun, Refusals) {
  modes::Host h("modes_stitch_refuse");
  WA *img = modes::NewImage(4, 4, 2);  // paletted: refused
  h.host->SetImage(img);
  LvClearMessageBoxes();
  {
    Stitch st(h);
    st.d->first = LVGetImageObj(h.s, h.host->imageWnd);
    int r = -1;
    st.Run(&r);
    EXPECT_EQ(modes::LastBox(), "ERROR:\nNot all images selected!");
    st.d->second = LVGetImageObj(h.s, h.host->imageWnd);
    st.Run(&r);
    EXPECT_EQ(modes::LastBox(), "ERROR:\nBoth images must be either grey or truecolor and has the same color depth!");
    // a layered image: "Image must be flattened!"
    h.host->AddLayer(img, nullptr, {0, 0});
    h.host->AddLayer(img, nullptr, {0, 0});
    st.Run(&r);
    EXPECT_EQ(r, LVE_TOOLSHOWN);
    EXPECT_EQ(modes::LastBox(), "ERROR:\nImage must be flattened!");
    h.host->ClearLayers();
  }
  h.host->profile["Stitch/Transparency"] = "150";
  {
    Stitch st(h);
    EXPECT_EQ(st.d->transparency, 100);
  }
  h.host->SetImage(nullptr);
  img->Release();
}

}  // namespace

namespace {

TEST(StitchPane, ActiveImageFirstAndShiftFields) {
  modes::Host h("modes_stitch_pane");
  WA *img = modes::NewImage(16, 6, 4);
  h.host->SetImage(img);
  plugtest::Pane p(h, "lv_stitch");
  ASSERT_TRUE(p.window);
  auto *d = static_cast<StitchData *>(LVGetDataAddress(p.s, p.tool));
  EXPECT_TRUE(d->first);  // the active flattened colour image
  EXPECT_FALSE(IsWindowEnabled(p.Item(112)));  // no second image yet
  d->second = LVGetImageObj(h.s, h.host->imageWnd);
  // mode 3: the shift fields are disabled and show -W2 and 0
  SendMessageA(p.Item(103), CB_SETCURSEL, 3, 0);
  p.Command(103, CBN_SELCHANGE);
  EXPECT_TRUE(IsWindowEnabled(p.Item(112)));
  EXPECT_FALSE(IsWindowEnabled(p.Item(105)));
  EXPECT_EQ(p.Text(105), "-6");
  EXPECT_EQ(p.Text(107), "0");
  // mode 0: typed shifts place the second image
  SendMessageA(p.Item(103), CB_SETCURSEL, 0, 0);
  p.Command(103, CBN_SELCHANGE);
  EXPECT_TRUE(IsWindowEnabled(p.Item(105)));
  p.Type(105, "5");
  p.Command(105, EN_CHANGE);
  p.Type(107, "-3");
  p.Command(107, EN_CHANGE);
  EXPECT_EQ(d->x2, d->x1 + 5);
  EXPECT_EQ(d->y2 + 4, d->y1 + 4 + 3);  // its top edge 3 rows above the first's
  // a transparency of 101 is ignored
  p.Type(109, "40");
  p.Command(109, EN_CHANGE);
  p.Type(109, "101");
  p.Command(109, EN_CHANGE);
  EXPECT_EQ(d->transparency, 40);
  h.host->SetImage(nullptr);
  img->Release();
}

}  // namespace
