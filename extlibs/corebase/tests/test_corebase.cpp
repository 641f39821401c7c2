#include <corebase.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {
#ifndef __SANITIZE_ADDRESS__
int g_calls = 0;
void CountingHandler(std::size_t) { ++g_calls; }
#endif

struct Obj : VkMemObject {
  int v[4];
};
}  // namespace

TEST(Corebase, AllocationAndHandler) {
  void *p = VkOperatorNew(0);
  ASSERT_NE(p, nullptr);
  VkOperatorDelete(p);
  VkOperatorDelete(nullptr);
  Obj *o = new Obj;
  o->v[3] = 7;
  delete o;
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer stops on such a request instead of answering null
  // an exhausted heap: the standard handler throws, an installed one is called and null comes back
  EXPECT_THROW(VkOperatorNew(~std::size_t(0) >> 1), VkExcept);
  VkNewHandler old = VkSetNewHandler(CountingHandler);
  EXPECT_EQ(old, &vk_standard_new_handler);
  EXPECT_EQ(VkOperatorNew(~std::size_t(0) >> 1), nullptr);
  EXPECT_EQ(g_calls, 1);
  VkSetNewHandler(nullptr);
#endif
}

TEST(Corebase, RangeExcept) {
  try {
    VkCheckRange(3, 3);
    FAIL();
  } catch (const VkExcept &e) {
    EXPECT_EQ(e.Reason(), VK_EXCEPT_RANGE);
    EXPECT_STREQ(e.Text(), "index 3 outside 0..2");
    const VkRangeExcept *r = dynamic_cast<const VkRangeExcept *>(&e);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Index(), 3);
    EXPECT_EQ(r->Size(), 3);
  }
  EXPECT_NO_THROW(VkCheckRange(0, 1));
  EXPECT_THROW(VkCheckRange(-1, 5), VkRangeExcept);
}
