// The page store: limits, eviction order, swap blocks, copy-on-write with swapped pages and
// a swap file that fails.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "wa_fixture.h"

using namespace ZkWA2000;
using namespace wa_test;
namespace probe = ZkWA2000::PageStoreProbe;

namespace {

constexpr ULONGLONG kGB = 1024ull * 1024 * 1024;

// A swappable 8-bit work area of `strips` strips of 32 KB (4096 x 8 rows), written full.
WAHandle Swappable(int strips, int seed) {
  WAHandle wa = MakeWA(8, 4096, 8 * strips);
  wa->MM_LockEnable();
  FillRows(*wa, seed);
  return wa;
}

// Asks for one more 32 KB page, which is where eviction happens.
WAHandle Pressure() {
  WAHandle wa = MakeWA(8, 4096, 8);
  wa->GetAccess()->GetWriteRow(0);
  return wa;
}

int InMemory(const WA &wa) {
  int n = 0;
  for (int k = 0; k * wa.GetBandSize() < wa.GetH(); ++k) n += Strip(wa, k).inMemory;
  return n;
}

using PageStore = PageStoreTest;

TEST_F(PageStore, LimitAndLowWaterMark) {
  ReadWA::MM_SetMemoryLimits(1000000);
  EXPECT_EQ(probe::Limit(), 1000000u);
  EXPECT_EQ(probe::LowWaterMark(), 500000u);
  ReadWA::MM_SetMemoryLimits(1000001);
  EXPECT_EQ(probe::LowWaterMark(), 500001u);
  ReadWA::MM_SetMemoryLimits(0);  // the mark stays
  EXPECT_EQ(probe::Limit(), 0u);
  EXPECT_EQ(probe::LowWaterMark(), 500001u);
  // limits above 4 GB keep all their bits
  ReadWA::MM_SetMemoryLimits(6 * kGB + 1);
  EXPECT_EQ(probe::Limit(), 6 * kGB + 1);
  EXPECT_EQ(probe::LowWaterMark(), 3 * kGB + 1);
  ReadWA::MM_SetMemoryLimits(~0ull);
  EXPECT_EQ(probe::LowWaterMark(), 1ull << 63);
}

TEST_F(PageStore, LimitAbove4GBDoesNotWrapToASmallOne) {
  // cut to 32 bits this limit would be 1 MB, and the pages below would be swapped
  ReadWA::MM_SetMemoryLimits(4 * kGB + 1024 * 1024);
  WAHandle wa = Swappable(64, 1);  // 2 MB
  WAHandle more = Pressure();
  EXPECT_EQ(InMemory(*wa), 64);
  EXPECT_EQ(CountWrong(*wa, 1), 0);
}

TEST_F(PageStore, MemoryIsCountedAndGivenBack) {
  ULONGLONG base = probe::BytesInUse();
  {
    WAHandle wa = MakeWA(8, 4096, 24);  // three strips of 32768 bytes
    EXPECT_EQ(probe::BytesInUse(), base);  // nothing until first touched
    wa->GetAccess()->GetWriteRow(9);
    EXPECT_EQ(probe::BytesInUse(), base + 32768 + 4);
    EXPECT_EQ(InMemory(*wa), 1);
    EXPECT_EQ(wa->GetReadAccess()->GetReadRow(20)[5], 0);  // reads as zero
    EXPECT_EQ(probe::BytesInUse(), base + 2 * (32768 + 4));
  }
  EXPECT_EQ(probe::BytesInUse(), base);
}

// Pictures closed one after another, each of its own size: only the pages of the last few
// sizes are kept for pictures to come, the others go back to the system.
TEST_F(PageStore, KeptPagesAreOfTheLastSizesGivenBack) {
  const ULONGLONG limit = probe::SetSpareLimit(64 << 20);
  // a picture of one strip, written and closed: the bytes of its page
  auto close = [](int width) {
    const ULONGLONG before = probe::BytesInUse();
    WAHandle wa = MakeWA(8, width, 8);
    wa->GetAccess()->GetWriteRow(0);
    return probe::BytesInUse() - before - 4;  // the page's header
  };
  std::vector<ULONGLONG> page;
  for (int k = 0; k < 7; ++k) {
    page.push_back(close(4096 + 64 * k));
    ULONGLONG kept = 0;
    for (int j = std::max(0, k - 3); j <= k; ++j) kept += page[j];
    EXPECT_EQ(probe::SpareBytes(), kept) << "after picture " << k;
  }
  // a size given back again is the newest: of the sizes 3 to 6 kept, 3 stays when another comes
  EXPECT_EQ(close(4096 + 64 * 3), page[3]);
  const ULONGLONG other = close(4096 + 64 * 9);
  EXPECT_EQ(probe::SpareBytes(), page[3] + page[5] + page[6] + other);
  probe::SetSpareLimit(0);
  EXPECT_EQ(probe::SpareBytes(), 0u);
  probe::SetSpareLimit(limit);
}

TEST_F(PageStore, NothingIsSwappedWithoutLimitOrWithSwappingOff) {
  WAHandle wa = Swappable(16, 2);
  ReadWA::MM_SetMemoryLimits(0);
  WAHandle a = Pressure();
  EXPECT_EQ(InMemory(*wa), 16);

  ReadWA::MM_SetMemoryLimits(40000);
  ReadWA::MM_EnableAll(false);
  EXPECT_FALSE(ReadWA::MM_IsAllEnabled());
  WAHandle b = Pressure();
  EXPECT_EQ(InMemory(*wa), 16);

  ReadWA::MM_EnableAll(true);
  EXPECT_TRUE(ReadWA::MM_IsAllEnabled());
  WAHandle c = Pressure();
  EXPECT_LT(InMemory(*wa), 16);
  EXPECT_EQ(CountWrong(*wa, 2), 0);
}

TEST_F(PageStore, EvictionRunsDownToTheLowWaterMark) {
  const ULONGLONG page = 32768 + 4;
  WAHandle wa = Swappable(40, 3);
  ReadWA::MM_SetMemoryLimits(probe::BytesInUse() / 2);
  const ULONGLONG low = probe::LowWaterMark();
  WAHandle more = Pressure();
  // the pass stopped at the first page that brought use plus the new page under the mark
  EXPECT_LE(probe::BytesInUse(), low);
  EXPECT_GT(probe::BytesInUse() + page, low);
  EXPECT_EQ(CountWrong(*wa, 3), 0);
}

TEST_F(PageStore, SwapControlsAreCounted) {
  ReadWA::MM_SetMemoryLimits(40000);
  WAHandle never = MakeWA(8, 4096, 8);
  FillRows(*never, 4);
  WAHandle a = Pressure();
  EXPECT_EQ(InMemory(*never), 1);  // never enabled: never swapped

  never->MM_LockEnable();
  never->MM_LockDisable();
  WAHandle b = Pressure();
  EXPECT_EQ(InMemory(*never), 1);  // disabled wins

  never->MM_LockEnable();  // counted: still disabled
  never->MM_UnlockEnable();
  WAHandle c = Pressure();
  EXPECT_EQ(InMemory(*never), 1);

  never->MM_UnlockDisable();
  WAHandle d = Pressure();
  EXPECT_EQ(InMemory(*never), 0);
  EXPECT_EQ(CountWrong(*never, 4), 0);

  // an extra unlock does not leave the counts unbalanced
  WAHandle other = MakeWA(8, 4096, 8);
  FillRows(*other, 5);
  other->MM_UnlockEnable();
  other->MM_LockEnable();
  WAHandle e = Pressure();
  EXPECT_EQ(InMemory(*other), 0);
}

TEST_F(PageStore, BlocksPerPage) {
  struct Case {
    int width;
    std::size_t blocks;
  } cases[] = {{32752, 8}, {4096, 1}, {4100, 2}};
  for (const Case &c : cases) {
    ReadWA::MM_SetMemoryLimits(0);
    WAHandle wa = MakeWA(8, c.width, 1);
    wa->MM_LockEnable();
    FillRows(*wa, 6);
    ReadWA::MM_SetMemoryLimits(100);
    WAHandle more = Pressure();
    auto s = Strip(*wa, 0);
    ASSERT_FALSE(s.inMemory) << c.width;
    EXPECT_TRUE(s.hasBlocks);
    EXPECT_EQ(s.blocks.size(), c.blocks) << c.width;
    EXPECT_EQ(CountWrong(*wa, 6), 0);
  }
}

TEST_F(PageStore, FreeBlocksAreReusedLastInFirstOut) {
  ReadWA::MM_SetMemoryLimits(100);
  std::vector<int> first;
  {
    WAHandle wa = Swappable(1, 7);
    WAHandle more = Pressure();
    first = Strip(*wa, 0).blocks;
    ASSERT_EQ(first.size(), 8u);
  }
  WAHandle wa = Swappable(1, 8);
  WAHandle more = Pressure();
  std::vector<int> second = Strip(*wa, 0).blocks;
  ASSERT_EQ(second.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(second[i], first[7 - i]);
  EXPECT_EQ(CountWrong(*wa, 8), 0);
}

TEST_F(PageStore, LeastRecentlyUsedLeavesFirst) {
  WAHandle a = Swappable(2, 9);
  WAHandle b = Swappable(4, 10);
  a->MM_Using();  // a is now the most recently used
  // limit: what is in use (six pages); low-water mark three pages: b's four pages make room
  ReadWA::MM_SetMemoryLimits(probe::BytesInUse());
  WAHandle more = Pressure();
  EXPECT_EQ(InMemory(*b), 0);
  EXPECT_EQ(InMemory(*a), 2);
  EXPECT_EQ(CountWrong(*b, 10), 0);
}

TEST_F(PageStore, PageReadBackForReadingIsNotRewritten) {
  ReadWA::MM_SetMemoryLimits(100);
  WAHandle wa = Swappable(1, 11);
  WAHandle m1 = Pressure();
  ASSERT_FALSE(Strip(*wa, 0).inMemory);
  ULONGLONG writes = probe::BlockWrites();
  EXPECT_EQ(CountWrong(*wa, 11), 0);  // read back for reading
  EXPECT_TRUE(Strip(*wa, 0).fileCopyCurrent);
  WAHandle m2 = Pressure();
  EXPECT_FALSE(Strip(*wa, 0).inMemory);
  EXPECT_EQ(probe::BlockWrites(), writes);

  wa->GetAccess()->SetPixel(0, 0, 1, 0, 0);  // a write makes the file copy stale
  EXPECT_FALSE(Strip(*wa, 0).fileCopyCurrent);
  WAHandle m3 = Pressure();
  EXPECT_EQ(probe::BlockWrites(), writes + 8);
}

TEST_F(PageStore, SharedPageStaysWhileTheOtherCopyPinsIt) {
  ReadWA::MM_SetMemoryLimits(100);
  WAHandle source = MakeWA(8, 4096, 8);
  FillRows(*source, 12);
  WAHandle copy = CopyOf(*source);
  copy->MM_LockEnable();
  WAHandle m1 = Pressure();
  EXPECT_EQ(InMemory(*copy), 1);  // the source still pins the shared page
  source->MM_LockEnable();
  WAHandle m2 = Pressure();
  EXPECT_EQ(InMemory(*copy), 0);
  EXPECT_EQ(Strip(*copy, 0).page, Strip(*source, 0).page);

  // writing the copy makes a new page; the source keeps the old one with its blocks
  copy->GetAccess()->SetPixel(1, 1, 0xAB, 0, 0);
  auto s = Strip(*source, 0), c = Strip(*copy, 0);
  EXPECT_NE(s.page, c.page);
  EXPECT_TRUE(s.hasBlocks);
  EXPECT_FALSE(c.hasBlocks);
  EXPECT_EQ(CountWrong(*source, 12), 0);
  WORD v = 0;
  copy->GetReadAccess()->GetPixel(1, 1, &v, nullptr, nullptr);
  EXPECT_EQ(v, 0xAB);
}

TEST_F(PageStore, LimitZeroAfterSwappingStillReadsBack) {
  ReadWA::MM_SetMemoryLimits(100);
  WAHandle wa = Swappable(3, 13);
  WAHandle m = Pressure();
  ASSERT_EQ(InMemory(*wa), 0);
  ReadWA::MM_SetMemoryLimits(0);
  EXPECT_EQ(CountWrong(*wa, 13), 0);
  WAHandle m2 = Pressure();
  EXPECT_EQ(InMemory(*wa), 3);
}

// ---- a failing swap file ----------------------------------------------------------------

class FailingSwap : public PageStoreTest {
 protected:
  void SetUp() override {
    PageStoreTest::SetUp();
    ASSERT_TRUE(probe::ResetSwapFile());
  }
  void TearDown() override {
    PageStoreTest::TearDown();
    probe::ResetSwapFile();
  }
};

TEST_F(FailingSwap, UnusableFolderDisablesSwappingSilently) {
  probe::SetSwapFolder("/nonexistent-lumivex-folder/below");
  ReadWA::MM_SetMemoryLimits(100);
  WAHandle wa = Swappable(4, 20);
  WAHandle m = Pressure();
  EXPECT_FALSE(probe::SwapFileOpen());
  EXPECT_EQ(InMemory(*wa), 4);  // the limit is exceeded, nothing lost
  EXPECT_EQ(CountWrong(*wa, 20), 0);
  WAHandle m2 = Pressure();  // no second attempt
  EXPECT_FALSE(probe::SwapFileOpen());
}

TEST_F(FailingSwap, FailedWritesKeepPagesInMemoryAndAreRetried) {
  for (bool shortWrite : {false, true}) {
    SCOPED_TRACE(shortWrite ? "short write" : "failed write");
    ReadWA::MM_SetMemoryLimits(0);
    WAHandle wa = Swappable(4, 21);
    probe::Faults f;
    f.writesBeforeFailure = 3;  // the first page is partly written when the disk fills up
    f.shortTransfers = shortWrite;
    probe::SetFaults(f);
    ReadWA::MM_SetMemoryLimits(100);
    WAHandle m = Pressure();
    EXPECT_EQ(InMemory(*wa), 4);
    EXPECT_EQ(CountWrong(*wa, 21), 0);

    probe::SetFaults({});  // space again: the next pass writes them
    WAHandle m2 = Pressure();
    EXPECT_EQ(InMemory(*wa), 0);
    EXPECT_EQ(CountWrong(*wa, 21), 0);
  }
}

// The file system refuses to let the swap file grow (the file-size limit of the process
// stands in for a full disk): pages that could not be written stay in memory.
TEST_F(FailingSwap, FileThatCannotGrowKeepsPagesInMemory) {
  struct FileSizeLimit {
    struct rlimit saved;
    void (*handler)(int);
    FileSizeLimit() {
      getrlimit(RLIMIT_FSIZE, &saved);
      handler = signal(SIGXFSZ, SIG_IGN);
    }
    bool Set(rlim_t bytes) {
      struct rlimit small = saved;
      small.rlim_cur = bytes;
      return setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
      setrlimit(RLIMIT_FSIZE, &saved);
      signal(SIGXFSZ, handler);
    }
  };
  WAHandle wa = Swappable(4, 25);
  {
    FileSizeLimit limit;
    ASSERT_TRUE(limit.Set(3 * 4096 + 100));  // the first page's fourth block is written short
    ReadWA::MM_SetMemoryLimits(100);
    WAHandle m = Pressure();
    EXPECT_EQ(InMemory(*wa), 4);
    EXPECT_EQ(CountWrong(*wa, 25), 0);
  }
  WAHandle m2 = Pressure();
  EXPECT_EQ(InMemory(*wa), 0);
  EXPECT_EQ(CountWrong(*wa, 25), 0);
}

TEST_F(FailingSwap, FailedReadThrowsAndTheNextViewTriesAgain) {
  for (bool shortRead : {false, true}) {
    SCOPED_TRACE(shortRead ? "short read" : "failed read");
    ReadWA::MM_SetMemoryLimits(100);
    WAHandle wa = Swappable(2, 22);
    WAHandle m = Pressure();
    ASSERT_EQ(InMemory(*wa), 0);
    probe::Faults f;
    f.readsBeforeFailure = 2;
    f.shortTransfers = shortRead;
    probe::SetFaults(f);
    {
      auto access = wa->GetReadAccess();
      EXPECT_THROW(access->GetReadRow(3), FileError);
      auto s = Strip(*wa, 0);
      EXPECT_FALSE(s.inMemory);
      EXPECT_TRUE(s.hasBlocks);
      probe::SetFaults({});
      EXPECT_NE(access->GetReadRow(3), nullptr);  // the same access object recovers
    }
    EXPECT_EQ(CountWrong(*wa, 22), 0);
    ReadWA::MM_SetMemoryLimits(0);
  }
}

TEST_F(FailingSwap, FailedSeekThrowsFromTheViewThatNeededRoom) {
  WAHandle wa = Swappable(2, 23);
  probe::Faults f;
  f.seeksBeforeFailure = 0;
  probe::SetFaults(f);
  ReadWA::MM_SetMemoryLimits(100);
  WAHandle extra = MakeWA(8, 4096, 8);
  EXPECT_THROW(extra->GetAccess()->GetWriteRow(0), FileError);
  EXPECT_EQ(InMemory(*wa), 2);  // nothing lost
  EXPECT_EQ(InMemory(*extra), 0);
  probe::SetFaults({});
  EXPECT_EQ(CountWrong(*wa, 23), 0);
  EXPECT_NE(extra->GetAccess()->GetWriteRow(0), nullptr);

  // a failed copy-on-write leaves both sides as they were
  WAHandle copy = CopyOf(*wa);
  probe::SetFaults(f);
  EXPECT_THROW(copy->GetAccess()->SetPixel(0, 0, 1, 0, 0), FileError);
  probe::SetFaults({});
  EXPECT_EQ(Strip(*copy, 0).page, Strip(*wa, 0).page);
  EXPECT_EQ(CountWrong(*copy, 23), 0);
}

TEST_F(FailingSwap, SwapFileLivesInTheGivenFolderAndGoesAway) {
  char tmpl[] = "/tmp/lvswapXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  probe::SetSwapFolder(tmpl);
  {
    ReadWA::MM_SetMemoryLimits(100);
    WAHandle wa = Swappable(2, 24);
    WAHandle m = Pressure();
    EXPECT_TRUE(probe::SwapFileOpen());
    EXPECT_EQ(CountWrong(*wa, 24), 0);
  }
  ASSERT_TRUE(probe::ResetSwapFile());
  EXPECT_EQ(rmdir(tmpl), 0) << "the swap file was not deleted when closed";
}

}  // namespace
