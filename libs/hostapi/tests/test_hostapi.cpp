// Tests of the host library over the test host and the test tool modules.
#include <gtest/gtest.h>
#include <hostapi.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testhost.h"

using ZkWA2000::WA;

namespace {

const std::vector<std::string> kModules = {"lvtm_effects.so", "lvtm_area.so"};

int BoxHandler(HWND, LPCSTR text, LPCSTR caption, UINT, void *user) {
  auto *v = static_cast<std::vector<std::pair<std::string, std::string>> *>(user);
  v->emplace_back(text ? text : "", caption ? caption : "");
  return IDOK;
}

struct Boxes {
  std::vector<std::pair<std::string, std::string>> seen;
  LVMSGBOXHANDLER old;
  Boxes() { old = LvSetMessageBoxHandler(BoxHandler, &seen); }
  ~Boxes() { LvSetMessageBoxHandler(old, nullptr); }
};

WA *Pattern24(int w, int h) {
  WA *wa = NewWA(16, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < w; ++x) {
      r[3 * x] = BYTE(x * 7 + y);
      r[3 * x + 1] = BYTE(x * 3 + y * 5);
      r[3 * x + 2] = BYTE(200 - x - y);
    }
  }
  return wa;
}

std::vector<BYTE> Pixels(WA *wa) {
  std::vector<BYTE> out;
  WAPIX px(wa, 0);
  int n = wa->GetW() * (wa->GetBPP() / 8);
  for (int y = 0; y < wa->GetH(); ++y) {
    BYTE *r = px.GetAccessToRow(y);
    out.insert(out.end(), r, r + n);
  }
  return out;
}

// out = (a N + (255 - a) O) / 255 with a = (255 - E)(255 - T) / 255; T = 255 or E = 255 leave O
BYTE BlendRef(unsigned N, unsigned O, unsigned E, unsigned T) {
  if (E == 255 || T == 255) return BYTE(O);
  unsigned a = (255 - E) * (255 - T) / 255;
  return BYTE((a * N + (255 - a) * O) / 255);
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    db = dir + "/LVEXDB.DAT";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir, db;
};

TEST_F(HostTest, WholeRoadInvertUnderFeatheredEllipse) {
  Boxes boxes;
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  WA *image = Pattern24(64, 48);
  host.SetImage(image);
  std::vector<BYTE> before = Pixels(image);

  LVRECT bound = {10, 6, 40, 30};
  FRAGMENT *f = CreateEllipticFrg(&bound, 0);
  ASSERT_NE(f, nullptr);
  SetSmoothEdge(f, 50, 0, nullptr);

  WORD id = LVGetRegToolIDNumber(s, "Test_Invert");
  ASSERT_NE(id, 0);
  LVTOOLINSTANCE *area = LVCreateToolInstanceByIDNumber(s, id, nullptr);
  ASSERT_NE(area, nullptr) << LVGetErrorCode(s);
  LVTOOLINSTANCE *effect = nullptr;
  ASSERT_EQ(LVGetParameter(s, area, 1, 0, &effect), 0);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(LVGetToolID(s, effect), id);

  void *doc = LVGetImageObj(s, host.imageWnd);
  int mode = 1, smooth = 5;
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_INWA, 0, &image), 0);
  ASSERT_EQ(LVSetParameterByRef(s, effect, LVSP_INFRG, 0, &f), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_OUTMODE, 0, &mode), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_SMOOTHEDGE, 0, &smooth), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_IMAGEOBJ, 0, &doc), 0);
  ASSERT_EQ(LVToolExecute(s, effect, 1, 2, nullptr, nullptr), 0);

  ASSERT_EQ(host.doc.steps.size(), 1u);
  EXPECT_EQ(host.doc.steps[0], "Invert colours");
  EXPECT_EQ(host.vetoAsked, 1);
  EXPECT_EQ(Pixels(host.doc.wa[1]), before);

  // every pixel against the blend reference over the feathered edge
  int value = 50;
  SmoothedEdgeAccess *acc = InitAccessToSmoothedEdge(f, &value);
  ASSERT_NE(acc, nullptr);
  std::vector<BYTE> after = Pixels(image);
  std::vector<BYTE> edge(64);
  LVRECT out = {10 - 5, 6 - 5, 40 + 10, 30 + 10}, whole = {0, 0, 64, 48};
  IntersectLVRect(&out, &out, &whole);
  int changed = 0;
  for (int y = 0; y < 48; ++y) {
    ASSERT_TRUE(GetSmoothedEdgeRow(edge.data(), y, 0, 64, acc));
    for (int x = 0; x < 64; ++x) {
      bool inside = x >= out.x && x < out.x + out.width && y >= out.y && y < out.y + out.height;
      for (int c = 0; c < 3; ++c) {
        size_t i = size_t(y) * 64 * 3 + size_t(x) * 3 + size_t(c);
        BYTE want = inside ? BlendRef(255u - before[i], before[i], edge[size_t(x)], 0) : before[i];
        ASSERT_EQ(after[i], want) << "x " << x << " y " << y << " c " << c << " E " << int(edge[size_t(x)]);
        changed += after[i] != before[i];
      }
    }
  }
  EXPECT_GT(changed, 0);
  FreeAccessToSmoothedEdge(acc);
  LVDeleteTool(s, effect);
  LVDeleteTool(s, area);
  DeleteFragment(f);
  image->Release();
  EXPECT_TRUE(boxes.seen.empty());
}

}  // namespace
