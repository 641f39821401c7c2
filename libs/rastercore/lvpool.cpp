// The worker pool (lvpool.h).
#include "lvpool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lvpool {
namespace {

// One piece of work, on its caller's stack while it runs.
struct PoolJob {
  ChunkFn fn;
  void *context;
  int n, chunk, chunks;
  std::atomic<int> next{0};
  std::atomic<bool> stopped{false};
  int helpers = 0;  // pool threads inside the job (under the pool's lock)

  void Work() {
    for (int c; !stopped.load(std::memory_order_relaxed) && (c = next.fetch_add(1)) < chunks;) {
      const int begin = c * chunk, end = std::min(n, begin + chunk);
      if (!fn(context, begin, end)) stopped = true;
    }
  }
};

// Set on the pool's threads, and on a caller while its work runs: a call made there runs inline.
thread_local bool tInside = false;

int MachineThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (n <= 0) n = int(std::thread::hardware_concurrency());
  return std::clamp(n, 1, 64);
}

class Pool {
 public:
  ~Pool() { Stop(); }

  int Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Wanted();
  }

  void SetThreads(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return !busy_; });
    want_ = std::clamp(n, 0, 64);
    if (int(threads_.size()) != Wanted() - 1) {
      lock.unlock();
      Stop();
    }
  }

  bool Run(int n, int grain, ChunkFn fn, void *context) {
    if (n <= 0) return true;
    grain = std::max(grain, 1);
    std::unique_lock<std::mutex> lock(mutex_);
    const int threads = Wanted();
    if (tInside || busy_ || threads <= 1 || n <= grain) {
      lock.unlock();
      return fn(context, 0, n);
    }
    busy_ = true;
    while (int(threads_.size()) < threads - 1) threads_.emplace_back([this] { Worker(); });
    // a few chunks a thread, so that a slow thread (the machine is shared) holds up little
    PoolJob job;
    job.fn = fn;
    job.context = context;
    job.n = n;
    const int most = (n + grain - 1) / grain;
    job.chunks = std::min(most, threads * 4);
    job.chunk = (n + job.chunks - 1) / job.chunks;
    job.chunks = (n + job.chunk - 1) / job.chunk;
    job_ = &job;
    ++generation_;
    lock.unlock();
    wake_.notify_all();

    tInside = true;
    job.Work();
    tInside = false;

    lock.lock();
    job_ = nullptr;  // no thread joins it from now on
    done_.wait(lock, [&] { return job.helpers == 0; });
    busy_ = false;
    lock.unlock();
    idle_.notify_all();
    return !job.stopped;
  }

 private:
  int Wanted() {
    if (want_ == 0) want_ = MachineThreads();
    return want_;
  }

  void Worker() {
    tInside = true;
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      PoolJob *job = job_;
      if (!job) continue;
      ++job->helpers;
      lock.unlock();
      job->Work();
      lock.lock();
      if (--job->helpers == 0) done_.notify_all();
    }
  }

  // Joins the threads (no work runs: a job's caller holds busy_ until its helpers left).
  void Stop() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread &t : threads) t.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_, idle_;
  std::vector<std::thread> threads_;
  PoolJob *job_ = nullptr;
  unsigned long generation_ = 0;
  int want_ = 0;
  bool busy_ = false, stop_ = false;
};

Pool gPool;

}  // namespace

bool ParallelForRaw(int n, int grain, ChunkFn fn, void *context) { return gPool.Run(n, grain, fn, context); }

int Threads() { return gPool.Threads(); }

void SetThreads(int n) { gPool.SetThreads(n); }

}  // namespace lvpool
