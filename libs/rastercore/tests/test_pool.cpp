// The worker pool: every item done once whatever the number of threads, nested calls and
// callers on other threads run inline, an abandoned piece of work stops.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lvpool.h"

namespace {

class Pool : public ::testing::Test {
 protected:
  void TearDown() override { lvpool::SetThreads(0); }
};

TEST_F(Pool, EveryItemOnce) {
  struct Case {
    int threads, n, grain;
  } cases[] = {{1, 100, 1}, {4, 1, 1}, {4, 3, 1}, {4, 1000, 1}, {4, 1000, 7}, {3, 997, 50}, {8, 5, 2}, {4, 0, 1}};
  for (const Case &c : cases) {
    lvpool::SetThreads(c.threads);
    std::vector<std::atomic<int>> hits(c.n);
    std::atomic<int> badChunks{0};
    EXPECT_TRUE(lvpool::ParallelFor(c.n, c.grain, [&](int b, int e) {
      if (b < 0 || e > c.n || b >= e) ++badChunks;
      for (int i = b; i < e; ++i) ++hits[i];
    }));
    for (int i = 0; i < c.n; ++i) EXPECT_EQ(hits[i].load(), 1) << c.threads << " threads, n " << c.n << ", item " << i;
    EXPECT_EQ(badChunks.load(), 0);
  }
}

TEST_F(Pool, SharesWorkAndNestsInline) {
  lvpool::SetThreads(4);
  // each chunk waits until a second thread has taken one, so the work must be shared
  std::atomic<int> inside{0};
  std::atomic<bool> nestedOnSameThread{true};
  std::vector<int> out(64, 0);
  lvpool::ParallelFor(64, 1, [&](int b, int e) {
    ++inside;
    for (int spin = 0; inside.load() < 2 && spin < 20000000; ++spin) std::this_thread::yield();
    const std::thread::id me = std::this_thread::get_id();
    for (int i = b; i < e; ++i)
      lvpool::ParallelFor(10, 1, [&](int nb, int ne) {
        if (std::this_thread::get_id() != me) nestedOnSameThread = false;
        out[i] += ne - nb;
      });
  });
  EXPECT_GE(inside.load(), 2);
  EXPECT_TRUE(nestedOnSameThread.load());
  for (int v : out) EXPECT_EQ(v, 10);
}

TEST_F(Pool, CallersOnSeveralThreads) {
  lvpool::SetThreads(3);
  std::vector<std::vector<int>> results(4, std::vector<int>(5000, 0));
  std::vector<std::thread> callers;
  for (int k = 0; k < 4; ++k)
    callers.emplace_back([&, k] {
      for (int round = 0; round < 20; ++round)
        lvpool::ParallelFor(5000, 16, [&](int b, int e) {
          for (int i = b; i < e; ++i) results[k][i] += i + k;
        });
    });
  for (std::thread &t : callers) t.join();
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 5000; i += 97) EXPECT_EQ(results[k][i], 20 * (i + k));
}

TEST_F(Pool, AbandonedWorkStops) {
  lvpool::SetThreads(4);
  // every chunk gives up: each thread ends after the chunk it holds, none begins another
  std::atomic<int> begun{0};
  EXPECT_FALSE(lvpool::ParallelFor(100000, 1, [&](int, int) {
    ++begun;
    return false;
  }));
  EXPECT_LE(begun.load(), 4);
  EXPECT_GE(begun.load(), 1);
}

TEST_F(Pool, StepsOnTheCallingThread) {
  struct Case {
    int threads, n, stopAt;  // stopAt: step() gives false at that step (0 never)
  } cases[] = {{1, 5, 0}, {4, 1, 0}, {4, 3, 0}, {4, 500, 0}, {1, 50, 7}, {4, 5000, 20}};
  for (const Case &c : cases) {
    lvpool::SetThreads(c.threads);
    const std::thread::id me = std::this_thread::get_id();
    int steps = 0;
    bool offThread = false;
    std::atomic<int> made{0};
    const bool whole = lvpool::ParallelForSteps(
        c.n, 1,
        [&](int b, int e, auto &tick) {
          for (int i = b; i < e; ++i) {
            ++made;
            if (!tick()) return false;
          }
          return true;
        },
        [&] {
          offThread |= std::this_thread::get_id() != me;
          return ++steps != c.stopAt;
        });
    SCOPED_TRACE(testing::Message() << c.threads << " threads, n " << c.n);
    EXPECT_FALSE(offThread);
    if (c.stopAt) {
      EXPECT_FALSE(whole);
      EXPECT_EQ(steps, c.stopAt);  // no step after the one that stopped the work
      if (c.threads == 1) {  // nothing made after the stop
        EXPECT_EQ(made.load(), c.stopAt);
      }
    } else {
      EXPECT_TRUE(whole);
      EXPECT_EQ(steps, c.n);  // one step an item
    }
  }
}

}  // namespace
