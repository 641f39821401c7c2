// SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) are the system's request
// to end the program: the main frame is closed in its order, without questions (no one may be
// there to answer; see OnStopRequest). The handler only writes to a pipe; a thread of its own
// turns that into a close request for the main window.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "shell.h"

namespace {
int g_pipe[2] = {-1, -1};
std::atomic<HWND> g_main{nullptr};
std::atomic<bool> g_pending{false};

void OnSignal(int) {
  char b = 1;
  (void)!write(g_pipe[1], &b, 1);
}

void Watch() {
  char b;
  for (;;) {
    ssize_t n = read(g_pipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    HWND w = g_main.load();
    if (w) PostMessageA(w, WM_STOPREQUEST, 0, 0);
    else g_pending = true;
  }
}
}  // namespace

void InstallStopSignals() {
  if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC) != 0) return;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  std::thread(Watch).detach();
}

void StopSignalsWatch(HWND mainWindow) {
  g_main = mainWindow;
  if (mainWindow && g_pending.exchange(false)) PostMessageA(mainWindow, WM_STOPREQUEST, 0, 0);
}
