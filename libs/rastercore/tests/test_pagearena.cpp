// Page memory from large-page mappings: zero when asked (also a page handed out again), pages
// apart from each other, a mapping given back with its last page, foreign memory refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "pagearena.h"

using ZkWA2000::PageArena;

namespace {

bool AllZero(const unsigned char *p, std::size_t n) {
  return std::all_of(p, p + n, [](unsigned char b) { return b == 0; });
}

TEST(PageArena, PagesOfEverySizeAreApartAlignedToTheirMappingAndZero) {
  struct Case {
    std::size_t size;
  };
  const Case cases[] = {{16384}, {96000}, {PageArena::kLargePage - 4096}, {PageArena::kLargePage},
                        {3 * PageArena::kLargePage + 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    PageArena arena;
    const std::size_t chunk = PageArena::ChunkBytes(c.size);
    const std::size_t perChunk = chunk / c.size;
    ASSERT_GE(perChunk, 1u);
    std::vector<unsigned char *> pages;
    for (std::size_t k = 0; k < perChunk + 1; ++k) {  // one past a mapping's room
      unsigned char *p = arena.Take(c.size, true);
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(AllZero(p, c.size));
      std::memset(p, int(k + 1), c.size);
      pages.push_back(p);
    }
    EXPECT_EQ(arena.MappedBytes(), 2 * chunk);
    std::vector<unsigned char *> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 1; k < sorted.size(); ++k) EXPECT_GE(std::size_t(sorted[k] - sorted[k - 1]), c.size);
    for (std::size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(pages[k][c.size - 1], (unsigned char)(k + 1));
    // a page given back and taken again comes back zero only when asked
    unsigned char *back = pages[0];
    EXPECT_TRUE(arena.Give(back, c.size));
    unsigned char *again = arena.Take(c.size, false);
    if (perChunk > 1) {
      EXPECT_EQ(again, back);
    }
    EXPECT_TRUE(arena.Give(again, c.size));
    again = arena.Take(c.size, true);
    EXPECT_TRUE(AllZero(again, c.size));
    pages[0] = again;
    for (unsigned char *p : pages) EXPECT_TRUE(arena.Give(p, c.size));
    EXPECT_EQ(arena.MappedBytes(), 0u);  // every mapping went back with its last page
  }
}

TEST(PageArena, MappingsLeaveLittleOfThemselvesOver) {
  // strips of common rows (colour rows of 4000 and 1500 pixels, grey rows of 4000, 16 KB):
  // what a mapping holds beyond its last whole page is memory the system fills all the same
  for (std::size_t size : {std::size_t(96000), std::size_t(36000), std::size_t(32000), std::size_t(16384)}) {
    const std::size_t chunk = PageArena::ChunkBytes(size);
    EXPECT_EQ(chunk % PageArena::kLargePage, 0u) << size;
    EXPECT_GE(chunk / size, 8u) << size;
    EXPECT_LT((chunk % size) * 100, chunk) << size;  // under 1 %
  }
}

TEST(PageArena, MemoryNotItsOwnOrOfAnotherSizeIsRefused) {
  PageArena arena;
  unsigned char *p = arena.Take(65536, true);
  ASSERT_NE(p, nullptr);
  void *heap = std::malloc(65536);
  EXPECT_FALSE(arena.Give(static_cast<unsigned char *>(heap), 65536));
  std::free(heap);
  EXPECT_FALSE(arena.Give(p + 1, 65536));
  EXPECT_FALSE(arena.Give(p, 32768));
  EXPECT_EQ(arena.Take(100, true), nullptr);  // small pages stay with the C heap
  EXPECT_TRUE(arena.Give(p, 65536));
  EXPECT_EQ(arena.MappedBytes(), 0u);
}

TEST(PageArena, FullMappingsTakeNoMorePagesUntilOneIsGivenBack) {
  PageArena arena;
  const std::size_t size = 512 * 1024;
  const std::size_t perChunk = PageArena::ChunkBytes(size) / size;
  std::vector<unsigned char *> a;
  for (std::size_t k = 0; k < 2 * perChunk; ++k) a.push_back(arena.Take(size, true));
  const std::size_t mapped = arena.MappedBytes();
  EXPECT_TRUE(arena.Give(a[1], size));  // the first mapping has room again
  unsigned char *p = arena.Take(size, true);
  EXPECT_EQ(p, a[1]);
  EXPECT_EQ(arena.MappedBytes(), mapped);
  for (unsigned char *q : a) EXPECT_TRUE(arena.Give(q, size));
  EXPECT_EQ(arena.MappedBytes(), 0u);
}

}  // namespace
