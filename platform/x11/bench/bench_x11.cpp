// Presenting a 1920 x 1080 window redrawn in full, and a 64 x 64 change, against
// XShmPutImage of the same buffer on the same server. Uses DISPLAY when set (at least
// 3840 x 1080 for BM_FullFramesAlternately), else starts Xvfb. Run by hand: bench_x11
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include <windows.h>
#include <win/lvsurface.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

pid_t g_server = 0;
HWND g_wnd = nullptr;
const LVPRESENTER *g_presenter = nullptr;
unsigned long (*g_rounds)(void) = nullptr;
unsigned long (*g_waitRounds)(unsigned long, unsigned) = nullptr;
constexpr int kW = 1920, kH = 1080;

bool startServer() {
  if (getenv("DISPLAY")) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_server = fork();
  if (g_server == 0) {
    dup2(fds[1], 3);
    // room for our window and the peer's side by side: neither covers the other
    execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "3840x1080x24", "-nolisten", "tcp",
          (char *)nullptr);
    _exit(127);
  }
  close(fds[1]);
  char buf[16] = {};
  size_t n = 0;
  while (n < sizeof buf - 1 && read(fds[0], buf + n, 1) == 1 && buf[n] != '\n') n++;
  close(fds[0]);
  buf[n] = 0;
  setenv("DISPLAY", (std::string(":") + buf).c_str(), 1);
  return n > 0;
}

bool setUp() {
  static bool done = false, ok = false;
  if (done) return ok;
  done = true;
  if (!startServer() || !LvStartDisplay("x11")) return false;
  atexit([] {
    LvStopDisplay();
    if (g_server > 0) {
      kill(g_server, SIGTERM);
      waitpid(g_server, nullptr, 0);
    }
  });
  void *lib = dlopen("libwinx11.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return false;
  g_presenter = ((const LVPRESENTER *(*)(void))dlsym(lib, "LvX11Start"))();
  g_rounds = (unsigned long (*)(void))dlsym(lib, "LvX11PresentedRounds");
  g_waitRounds = (unsigned long (*)(unsigned long, unsigned))dlsym(lib, "LvX11WaitPresentedRounds");
  g_wnd = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr, nullptr, nullptr, nullptr);
  ok = g_presenter && g_rounds && g_waitRounds && g_wnd;
  return ok;
}

// Draws, tells the presenter the program waits, and waits until the pixels are on the server
// (blocked, as the peer waits in XSync: a spinning wait takes the processor the presenter and
// the server need on a busy machine).
void drawAndPresent(int cx, int cy) {
  static int i = 0;  // every call draws a colour the window does not show yet
  i = (i + 1) % 200;
  unsigned long before = g_rounds();  // a periodic round may take the change first
  HDC dc = GetDC(g_wnd);
  HBRUSH b = CreateSolidBrush(RGB(i & 255, (i * 3) & 255, (i * 7) & 255));
  RECT r{0, 0, cx, cy};
  FillRect(dc, &r, b);
  DeleteObject(b);
  ReleaseDC(g_wnd, dc);
  g_presenter->idle();
  while (g_waitRounds(before, 1000) == before) {
  }
}

void BM_PresentFull(benchmark::State &st) {
  if (!setUp()) return st.SkipWithError("no X display");
  for (auto _ : st) drawAndPresent(kW, kH);
}
BENCHMARK(BM_PresentFull)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing alone, as drawAndPresent draws it, never presented (the presenter is stopped
// from taking it by taking the dirty rectangle here): what of BM_PresentFull is the GDI's.
void BM_DrawFullOnly(benchmark::State &st) {
  if (!setUp()) return st.SkipWithError("no X display");
  int i = 0;
  for (auto _ : st) {
    i = (i + 1) % 200;
    HDC dc = GetDC(g_wnd);
    HBRUSH b = CreateSolidBrush(RGB(i & 255, (i * 3) & 255, (i * 7) & 255));
    RECT r{0, 0, kW, kH};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(g_wnd, dc);
  }
}
BENCHMARK(BM_DrawFullOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Present64(benchmark::State &st) {
  if (!setUp()) return st.SkipWithError("no X display");
  for (auto _ : st) drawAndPresent(64, 64);
}
BENCHMARK(BM_Present64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: a window of its own beside ours, its buffer filled in full and sent with
// XShmPutImage, waiting for the server in XSync.
struct Peer {
  Display *d = nullptr;
  int s = 0;
  Window w = 0;
  XShmSegmentInfo info{};
  XImage *img = nullptr;
  int i = 0;

  bool open() {
    d = XOpenDisplay(nullptr);
    if (!d) return false;
    s = DefaultScreen(d);
    w = XCreateSimpleWindow(d, RootWindow(d, s), kW, 0, kW, kH, 0, 0, 0);
    XMapWindow(d, w);
    img = XShmCreateImage(d, DefaultVisual(d, s), DefaultDepth(d, s), ZPixmap, nullptr, &info, kW, kH);
    info.shmid = shmget(IPC_PRIVATE, (size_t)img->bytes_per_line * kH, IPC_CREAT | 0600);
    info.shmaddr = img->data = (char *)shmat(info.shmid, nullptr, 0);
    info.readOnly = True;  // as our surfaces are lent: the server only reads
    XShmAttach(d, &info);
    XSync(d, False);
    shmctl(info.shmid, IPC_RMID, nullptr);
    return true;
  }
  // a frame; the time its fill took into fill, when asked
  void frame(std::chrono::steady_clock::duration *fill = nullptr) {
    auto t0 = std::chrono::steady_clock::now();
    uint32_t c = (uint32_t)(++i * 0x030507);
    auto *p = (uint32_t *)img->data;
    for (size_t k = 0; k < (size_t)kW * kH; k++) p[k] = c;
    if (fill) *fill += std::chrono::steady_clock::now() - t0;
    XShmPutImage(d, w, DefaultGC(d, s), img, 0, 0, 0, 0, kW, kH, False);
    XSync(d, False);
  }
  ~Peer() {
    if (!d) return;
    XShmDetach(d, &info);
    shmdt(info.shmaddr);
    img->data = nullptr;
    XDestroyImage(img);
    XCloseDisplay(d);
  }
};

void BM_XShmPutImageFull(benchmark::State &st) {
  if (!setUp()) return st.SkipWithError("no X display");
  Peer peer;
  if (!peer.open()) return st.SkipWithError("no X display");
  for (auto _ : st) peer.frame();
}
BENCHMARK(BM_XShmPutImageFull)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both in one loop, a frame of ours and a frame of the peer's in turn, so that whatever else
// the machine does meets both alike: ours_ms and peer_ms per frame, ratio = ours / peer, and
// what of peer_ms its fill took (peer_fill_ms; BM_DrawFullOnly is ours).
void BM_FullFramesAlternately(benchmark::State &st) {
  if (!setUp()) return st.SkipWithError("no X display");
  Peer peer;
  if (!peer.open()) return st.SkipWithError("no X display");
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{}, fill{};
  for (auto _ : st) {
    auto t0 = Clock::now();
    drawAndPresent(kW, kH);
    auto t1 = Clock::now();
    peer.frame(&fill);
    theirs += Clock::now() - t1;
    ours += t1 - t0;
  }
  double n = (double)st.iterations();
  double o = std::chrono::duration<double, std::milli>(ours).count(), p = std::chrono::duration<double, std::milli>(theirs).count();
  st.counters["ours_ms"] = n ? o / n : 0;
  st.counters["peer_ms"] = n ? p / n : 0;
  st.counters["ratio"] = p > 0 ? o / p : 0;
  st.counters["peer_fill_ms"] = n ? std::chrono::duration<double, std::milli>(fill).count() / n : 0;
}
BENCHMARK(BM_FullFramesAlternately)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
