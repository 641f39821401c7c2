// Reading ahead the picture named on the command line (see readahead.h). The thread reads
// through imgio exactly as the document's open does (imgio runs one conversion at a time), into
// a sink of its own; only the main thread starts, takes and drops a reading.
#include "readahead.h"

#include <fraglib.h>
#include <imgio.h>
#include <layerfiles.h>
#include <layermgr.h>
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

// Writes the zeros a fresh work area holds over its rows, a band at a time, until `stop` says
// so; answers the row it stopped at (the height when done, -1 when a row could not be had). A
// page written here is one the first composition does not have to fault in.
int TouchRows(WA *wa, const std::atomic<bool> &stop) {
  const int64_t bytes = WATypeRowBytes(wa->GetType(), wa->GetW());
  const int h = wa->GetH();
  if (bytes <= 0 || bytes > INT32_MAX) return -1;
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> acc = wa->GetAccess();
  if (!acc) return -1;
  for (int y = 0; y < h; ++y) {
    if (y % 64 == 0 && stop.load(std::memory_order_relaxed)) return y;
    BYTE *row = acc->GetWriteRow(y);
    if (!row) return -1;
    std::memset(row, 0, size_t(bytes));
  }
  return h;
}

// One reading: the thread's progress object too (it stops the reading when cancelled).
struct Reading : CProgress {
  std::string path;
  Identity before;
  std::atomic<bool> cancel{false};
  std::atomic<bool> hurry{false};  // the open waits: the composition's memory is left as it is
  std::atomic<int> rowsDone{0}, rowsTotal{0};
  std::mutex mx;
  std::condition_variable cv;
  bool done = false;                  // under mx
  std::unique_ptr<CReadFileWA> sink;  // under mx: the picture, read whole (the take checks the file)
  CompositeMemory memory;              // under mx: made once the picture was read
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
    CompositeMemory m;
    if (whole) MakeCompositeMemory(s->Image(), &m);
    {
      std::lock_guard<std::mutex> lk(mx);
      if (whole) {
        sink = std::move(s);
        std::swap(memory.composite, m.composite);
        std::swap(memory.coverage, m.coverage);
      }
      done = true;
    }
    cv.notify_all();
  }

  // The memory the first composition of the picture takes, made as the composition makes it
  // and then written over until the open comes to take the picture (nothing for a picture
  // shown without a composite of its own, or when cancelled).
  void MakeCompositeMemory(WA *img, CompositeMemory *m) {
    try {
      if (!img || !CLayersManager::ComposesType(img->GetType()) || cancel.load()) return;
      const int w = img->GetW(), h = img->GetH();
      m->composite = NewWA(img->GetType(), w, h, nullptr);
      m->coverage = m->composite ? NewWA(8, w, h, nullptr) : nullptr;
      if (!m->coverage) {
        m->Reset();
        return;
      }
      int y = TouchRows(m->composite, hurry);
      if (y == h) y = TouchRows(m->coverage, hurry);
      if (y < 0) m->Reset();  // no memory for a row: the composition finds out for itself
    } catch (...) {
      m->Reset();
    }
  }

  // Stops the thread at its next band of rows (the main thread's).
  void Stop() {
    cancel = true;
    hurry = true;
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

void CompositeMemory::Reset() {
  if (composite) composite->Release();
  if (coverage) coverage->Release();
  composite = coverage = nullptr;
}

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

Outcome Take(const char *path, CProgress *progress, std::unique_ptr<CReadFileWA> *out, CompositeMemory *memory) {
  if (!path || !g_current.r || g_current.r->path != path) return Outcome::None;
  std::unique_ptr<Reading> r = std::move(g_current.r);
  r->hurry = true;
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
  if (memory) {
    memory->Reset();
    std::swap(memory->composite, r->memory.composite);
    std::swap(memory->coverage, r->memory.coverage);
  }
  return Outcome::Taken;
}

void Drop() {
  if (std::unique_ptr<Reading> r = std::move(g_current.r)) r->Stop();
}

}  // namespace readahead
