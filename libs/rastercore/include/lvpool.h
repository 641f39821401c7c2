// The worker pool: a fixed set of threads, made once when first needed, that share the rows
// (or any other independent items) of one piece of work with the thread that asks for it.
//
// ParallelFor(n, grain, body) calls body(begin, end) over disjoint chunks that together cover
// [0, n), each at least `grain` items long (the last may be shorter), on the pool's threads
// and on the calling thread, and returns when every chunk is done. Chunks run in no set order,
// so body must give the same result whatever thread runs which chunk: each item writes only
// its own output. A body that returns false stops the chunks not yet begun (the work was
// abandoned or failed); ParallelFor then returns false. No exception may leave body.
//
// A call from inside a body (a nested call), or while another thread's work holds the pool,
// runs the whole range on the calling thread, as does every call when the pool has one
// thread. The pool's size is the number of processors the process may run on; the threads
// sleep between pieces of work and are joined when the process ends.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>
#include <type_traits>

namespace lvpool {

using ChunkFn = bool (*)(void *context, int begin, int end);

LVEXPORT bool ParallelForRaw(int n, int grain, ChunkFn fn, void *context);

// The number of threads a piece of work is shared among (the calling thread included).
LVEXPORT int Threads();

// Sets the number of threads (1: every piece of work runs on its calling thread alone;
// 0: as many as the process's processors). For tests and benchmarks; call it when no work runs.
LVEXPORT void SetThreads(int n);

template <class Body>
bool ParallelFor(int n, int grain, Body &&body) {
  using B = std::remove_reference_t<Body>;
  return ParallelForRaw(
      n, grain,
      [](void *c, int b, int e) -> bool {
        B &f = *static_cast<B *>(c);
        if constexpr (std::is_void_v<decltype(f(b, e))>) {
          f(b, e);
          return true;
        } else {
          return bool(f(b, e));
        }
      },
      const_cast<void *>(static_cast<const volatile void *>(&body)));
}

// ParallelFor for work that reports its progress item by item: body(begin, end, tick) calls
// tick() after each item it finishes and returns false as soon as tick() gives false. step()
// is called once for each finished item, in no particular item's name but always on the
// calling thread: from the calling thread's own ticks, and at the end for the items the
// pool's threads finished last. False from step() (or from body) stops the work; the result is
// then false.
template <class Body, class Step>
bool ParallelForSteps(int n, int grain, Body &&body, Step &&step) {
  std::atomic<int> done{0};
  std::atomic<bool> halted{false};
  int reported = 0;  // the calling thread's alone
  const std::thread::id caller = std::this_thread::get_id();
  auto report = [&]() -> bool {
    for (const int now = done.load(); reported < now;) {
      ++reported;
      if (!step()) {
        halted = true;
        return false;
      }
    }
    return true;
  };
  auto tick = [&]() -> bool {
    done.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() == caller) return report();
    return !halted.load(std::memory_order_relaxed);
  };
  const bool whole = ParallelFor(n, grain, [&](int b, int e) -> bool { return body(b, e, tick); });
  if (halted) return false;
  return report() && whole;
}

}  // namespace lvpool
