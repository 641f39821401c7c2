// The live preview runs a copy of the tool: every module hands its settings to a copy of
// the same tool (parameter 55), and refuses an instance of another tool.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "d2test.h"

namespace {

TEST(PreviewCopy, SettingsReachTheCopy) {
  d2t::Host h("D2Copy");
  LVSITE *s = h.s;
  struct Case {
    const char *tool;
    std::vector<std::pair<int, int>> values;  // parameter id, value
    std::vector<int> dataIndex;               // where each lands among the data's first ints
  } cases[] = {
      {"Blot", {{0, 1}, {2, 33}, {3, 71}, {4, 9}}, {0, 2, 3, 4}},
      {"RandomDeformations", {{0, 2}, {1, 40}, {2, 17}, {3, 66}}, {0, 1, 2, 3}},
  };
  for (const Case &c : cases) {
    LVTOOLINSTANCE *a = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, c.tool));
    LVTOOLINSTANCE *b = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, c.tool));
    ASSERT_NE(a, nullptr);
    for (auto [id, v] : c.values) d2t::Set(s, a, id, v);
    EXPECT_EQ(LVCopyToolParams(s, b, a), 1) << c.tool;
    const int *da = static_cast<const int *>(LVGetDataAddress(s, a)), *db = static_cast<const int *>(LVGetDataAddress(s, b));
    for (size_t k = 0; k < c.values.size(); ++k) {
      EXPECT_EQ(db[c.dataIndex[k]], c.values[k].second) << c.tool << " " << k;
      EXPECT_EQ(db[c.dataIndex[k]], da[c.dataIndex[k]]);
    }
    LVDeleteTool(s, a);
    LVDeleteTool(s, b);
  }
  // page curl and the lens tools answer their parameters through the host
  struct Plain {
    const char *tool;
    std::vector<std::pair<int, int>> values;
  } plain[] = {{"zk_pagec", {{1, 44}, {2, 3}}}, {"zk_lenscorrs", {{2, -17}, {3, 29}, {4, 1}, {0, 12}, {1, 5}}}};
  for (const Plain &c : plain) {
    LVTOOLINSTANCE *a = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, c.tool));
    LVTOOLINSTANCE *b = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, c.tool));
    LVTOOLINSTANCE *other = LVCreateToolByIDNumber(s, LVGetRegToolIDNumber(s, "Burst"));
    ASSERT_NE(a, nullptr);
    for (auto [id, v] : c.values) d2t::Set(s, a, id, v);
    EXPECT_EQ(LVCopyToolParams(s, b, a), 1) << c.tool;
    EXPECT_EQ(LVCopyToolParams(s, other, a), 0) << c.tool;
    for (auto [id, v] : c.values) {
      int got = -999;
      LVGetParameter(s, b, id, 0, &got);
      EXPECT_EQ(got, v) << c.tool << " " << id;
    }
    LVDeleteTool(s, a);
    LVDeleteTool(s, b);
    LVDeleteTool(s, other);
  }
}

}  // namespace
