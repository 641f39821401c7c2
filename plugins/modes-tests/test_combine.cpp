// The combine tool's run: components of a model into a new colour image.
#include <combinetool/combinedata.h>
#include <gtest/gtest.h>

#include "modestest.h"

using combinetool::CombineData;
using ZkWA2000::WA;

namespace {

// A combine with every component the document's image, the model set first.
int CombineSameImage(modes::Host &h, int model, int components, LVTOOLINSTANCE **tool) {
  LVTOOLINSTANCE *t = h.Create("lv_combine");
  if (!t) return -1;
  auto *d = static_cast<CombineData *>(LVGetDataAddress(h.s, t));
  d->model = model;
  for (int i = 0; i < components; ++i) d->images[i] = LVGetImageObj(h.s, h.host->imageWnd);
  *tool = t;
  return LVToolExecute(h.s, t, 0, 2, nullptr, nullptr);
}

TEST(CombineRun, GreyComponentsGiveColour) {
  modes::Host h("modes_combine");
  struct {
    int greyType, model, v;
    int outType;
    std::vector<int> want;
  } cases[] = {{8, 0, 200, 16, {200, 200, 200}},
               {8, 2, 200, 16, {55, 55, 55}},
               {32, 0, 40000, 64, {40000, 40000, 40000}},
               {8, 5, 128, 16, {128, 128, 128}}};
  for (const auto &c : cases) {
    WA *grey = modes::NewImage(c.greyType, 3, 2);
    modes::Put(grey, 2, 1, c.v);
    h.host->SetImage(grey);
    LVTOOLINSTANCE *t = nullptr;
    const size_t before = h.host->newImages.size();
    ASSERT_EQ(CombineSameImage(h, c.model, 3, &t), 0) << c.model;
    ASSERT_EQ(h.host->newImages.size(), before + 1);
    WA *out = h.host->newImages.back().wa;
    EXPECT_EQ(out->GetType(), c.outType);
    EXPECT_EQ(modes::Get(out, 2, 1), c.want) << c.model;
    LVDeleteTool(h.s, t);
    h.host->SetImage(nullptr);
    grey->Release();
  }
}

TEST(CombineRun, MissingComponentAndColourSourceRefused) {
  modes::Host h("modes_combine_refuse");
  WA *grey = modes::NewImage(8, 2, 2);
  h.host->SetImage(grey);
  LvClearMessageBoxes();
  LVTOOLINSTANCE *t = nullptr;
  // model 3 needs four components; three were picked
  EXPECT_EQ(CombineSameImage(h, 3, 3, &t), LVE_TOOLSHOWN);
  EXPECT_EQ(modes::LastBox(), "ERROR in tool 'Combine':\nNot all components selected!");
  LVDeleteTool(h.s, t);
  // a colour image as the first component
  WA *colour = modes::NewImage(16, 2, 2);
  h.host->SetImage(colour);
  EXPECT_EQ(CombineSameImage(h, 0, 3, &t), LVE_TOOLSHOWN);
  LVDeleteTool(h.s, t);
  // a stored model of 9 reads as HLS
  h.host->profile["Combine/CombineFrom"] = "9";
  t = h.Create("lv_combine");
  EXPECT_EQ(static_cast<CombineData *>(LVGetDataAddress(h.s, t))->model, 8);
  LVDeleteTool(h.s, t);
  h.host->SetImage(nullptr);
  colour->Release();
  grey->Release();
}

}  // namespace
