// Several threads reading and writing work areas that share pages while the memory limit
// keeps the page store swapping.
#include <atomic>
#include <thread>
#include <vector>

#include "wa_fixture.h"

using namespace ZkWA2000;
using namespace wa_test;

namespace {

using Threads = PageStoreTest;

TEST_F(Threads, SharedPagesUnderSwapping) {
  const int kWidth = 300, kHeight = 400;  // 24-bit: stride 900, 36 rows a strip, 12 strips
  const int kCopies = 3, kRounds = 4;
  WAHandle base = MakeWA(16, kWidth, kHeight);
  FillRows(*base, 100);
  base->MM_LockEnable();
  std::vector<WAHandle> copies;
  for (int i = 0; i < kCopies; ++i) {
    copies.push_back(CopyOf(*base));
    copies.back()->MM_LockEnable();
  }
  // about a fifth of what the four work areas need once every page is unshared
  ReadWA::MM_SetMemoryLimits(300000);

  const ULONGLONG writes = PageStoreProbe::BlockWrites(), reads = PageStoreProbe::BlockReads();
  std::atomic<long> wrong{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // two writers on each copy, on alternate rows, so that both fetch views of the same
  // strips at the same time
  for (int i = 0; i < kCopies; ++i)
    for (int parity = 0; parity < 2; ++parity)
      threads.emplace_back([&, i, parity] {
        try {
          WA &wa = *copies[i];
          for (int round = 0; round < kRounds; ++round) {
            int seed = i * 10 + round;
            WAPIX pix(&wa, 1);
            for (int y = parity; y < kHeight; y += 2) {
              BYTE *row = pix.GetAccessToRow(y);
              for (int x = 0; x < 900; ++x) row[x] = Pattern(seed, x, y);
              if (y >= 20) {  // a row written a little earlier, possibly swapped out since
                auto reader = wa.GetReadAccess();
                const BYTE *back = reader->GetReadRow(y - 20);
                for (int x = 0; x < 900; x += 7) wrong += back[x] != Pattern(seed, x, y - 20);
              }
            }
          }
        } catch (...) {
          ++failures;
        }
      });
  // two readers of the source, whose pages every copy shared at the start
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      try {
        for (int round = 0; round < kRounds; ++round) {
          wrong += CountWrong(*base, 100);
          base->MM_Using();
        }
      } catch (...) {
        ++failures;
      }
    });
  for (auto &t : threads) t.join();

  // the limit made pages leave and come back while the threads ran
  EXPECT_GT(PageStoreProbe::BlockWrites(), writes);
  EXPECT_GT(PageStoreProbe::BlockReads(), reads);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(CountWrong(*base, 100), 0);
  for (int i = 0; i < kCopies; ++i) {
    auto access = copies[i]->GetReadAccess();
    long bad = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < 900; ++x) bad += access->GetReadRow(y)[x] != Pattern(i * 10 + kRounds - 1, x, y);
    EXPECT_EQ(bad, 0) << "copy " << i;
  }
  // every page was unshared by the writers
  for (int k = 0; k < 12; ++k)
    for (int i = 0; i < kCopies; ++i) EXPECT_NE(Strip(*copies[i], k).page, Strip(*base, k).page);
}

}  // namespace
