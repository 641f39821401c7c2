// Reading ahead the picture named on the command line (see readahead.h). The thread reads
// through imgio exactly as the document's open does (imgio runs one conversion at a time), into
// a sink of its own; only the main thread starts, takes and drops a reading.
#include "readahead.h"

#include <imgio.h>
#include <layerfiles.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace readahead {
namespace {

const size_t kMaxPath = 260;  // imgio's path buffer, terminator included

// What tells one file from another at a path, and a file from itself rewritten.
struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const Identity &o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

bool Identify(const std::string &path, Identity *id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  id->size = st.st_size;
  id->mtime = st.st_mtim;
  id->ctime = st.st_ctim;
  return true;
}

// One reading: the thread's progress object too (it stops the reading when cancelled).
struct Reading : CProgress {
  std::string path;
  Identity before;
  std::atomic<bool> cancel{false};
  std::atomic<int> rowsDone{0}, rowsTotal{0};
  std::mutex mx;
  std::condition_variable cv;
  bool done = false;                  // under mx
  std::unique_ptr<CReadFileWA> sink;  // under mx: the picture, read whole (the take checks the file)
  std::thread thread;

  void Begin() override {}
  void End() override {}
  int Step(int d, int t) override {
    rowsDone.store(d, std::memory_order_relaxed);
    rowsTotal.store(t, std::memory_order_relaxed);
    return cancel.load(std::memory_order_relaxed) ? 0 : 1;
  }

  void Run() {
    auto s = std::make_unique<CReadFileWA>();
    char buffer[kMaxPath];
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    bool whole = false;
    try {
      whole = ImExp_ReadFile(s.get(), nullptr, buffer, 0xFFFF, this, nullptr, 0) && s->Image();
    } catch (...) {
      whole = false;  // the open reads the file itself and reports what fails there
    }
    {
      std::lock_guard<std::mutex> lk(mx);
      if (whole) sink = std::move(s);
      done = true;
    }
    cv.notify_all();
  }

  // Stops the thread at its next band of rows (the main thread's).
  void Stop() {
    cancel = true;
    if (thread.joinable()) thread.join();
  }
};

// The reading started and not yet taken or dropped; ended when the program ends.
struct Current {
  std::unique_ptr<Reading> r;
  ~Current() {
    if (r) r->Stop();
  }
} g_current;

}  // namespace

void Start(const std::string &path) {
  if (g_current.r || path.empty() || path.size() >= kMaxPath) return;
  auto r = std::make_unique<Reading>();
  r->path = path;
  // a layered file is never read through imgio
  if (!Identify(path, &r->before) || IsLayeredFile(path.c_str())) return;
  try {
    r->thread = std::thread([p = r.get()] { p->Run(); });
  } catch (...) {
    return;  // no thread: the open reads the file
  }
  g_current.r = std::move(r);
}

Outcome Take(const char *path, CProgress *progress, std::unique_ptr<CReadFileWA> *out) {
  if (!path || !g_current.r || g_current.r->path != path) return Outcome::None;
  std::unique_ptr<Reading> r = std::move(g_current.r);
  bool shown = false, cancelled = false;
  {
    std::unique_lock<std::mutex> lk(r->mx);
    // the progress indicator shows once the wait is noticeable, and takes a cancel
    while (!r->cv.wait_for(lk, std::chrono::milliseconds(40), [&] { return r->done; })) {
      if (!progress) continue;
      lk.unlock();
      if (!shown) progress->Begin();
      shown = true;
      cancelled = !progress->Step(r->rowsDone.load(), r->rowsTotal.load());
      lk.lock();
      if (cancelled) break;
    }
  }
  r->Stop();
  if (shown) progress->End();
  if (cancelled) return Outcome::Cancelled;
  Identity now;
  if (!r->sink || !Identify(r->path, &now) || !(now == r->before)) return Outcome::None;
  *out = std::move(r->sink);
  return Outcome::Taken;
}

void Drop() {
  if (std::unique_ptr<Reading> r = std::move(g_current.r)) r->Stop();
}

}  // namespace readahead
