// "TWAIN_32.DLL": the TWAIN source manager over SANE. Every SANE device is a source; it has no
// settings of its own, so a scan uses the device's current options, and while it scans it shows
// the scan in a window of its own with a Cancel button (below). Enabling a source
// posts the owner window a message of the source's own that MSG_PROCESSEVENT answers with
// MSG_XFERREADY; the scan starts with the image information. A single-pass frame of known
// length is read from sane_read line by line as the transfers ask for it; a three-pass scan
// (one frame a colour, given as planar rows) and a frame of unknown length are read whole
// first. Native transfers give a packed DIB (1-bit for lineart, 8-bit grey, 24-bit colour:
// 16-bit samples keep their high byte). Lineart's 1 = black becomes TWAIN's 0 = black. SANE's
// errors become condition codes; the device states that TWAIN has no code for (jammed, no
// documents, cover open, I/O error, access denied) are told by the source itself, as a source
// with a user interface would, and answered as an operation error.
//
// Finding the devices can take seconds (backends probe the network and USB), so opening the
// manager starts it on a worker thread and returns; whatever needs the devices or SANE waits
// for the worker, which posts the owner window "LvTwainSourcesListed" when the list is there.
// SANE has no way to cancel the search: closing the manager waits for it before sane_exit (the
// backends' own data must outlive it, so it is never left running into the process's end). The
// module stays loaded once it has searched (the worker's code must not go away, and it cannot be
// waited for while the module is unloaded: SANE loads its backends meanwhile).
//
// Many backends read the device on a thread of their own (SANE's sanei_thread) and end it with an
// asynchronous pthread_cancel, from sane_cancel or from the sane_read that takes the frame's last
// bytes. Cancelled while it allocates or frees memory, that thread dies holding the allocator's
// lock, and the next allocation anywhere in the process waits for ever. So the threads a scan
// starts are watched: before each call that can end them (sane_read, sane_cancel) the module waits
// until every one has ended or sleeps in a call that waits for input, output or time (a thread
// there holds no lock it is part-way through), a few seconds at most for each image.
#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sane/sane.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "twain.h"

namespace {

struct SaneDevice {
  std::string name, vendor, model;
};

// Where the source is (TWAIN's states 4 to 7).
enum SourceState { kClosed = 0, kOpen = 4, kEnabled = 5, kXferReady = 6, kTransferring = 7 };

// One image of the source: its TWAIN form and where its rows come from.
struct Image {
  TW_IMAGEINFO info{};
  int width = 0, length = 0, depth = 8, spp = 1;
  bool planar = false, lineart = false;
  size_t rowBytes = 0;         // one TWAIN row
  size_t saneLine = 0;         // one SANE line (streamed frames)
  bool buffered = false;       // all rows in `rows`
  std::vector<BYTE> rows;      // buffered TWAIN rows
  int next = 0;                // the next row handed out
  bool frameEnded = false;     // the streamed frame ended early: the rest is white
};

// ---- the backend's threads of the scan under way

// The ids of the process's threads (none when /proc cannot be read).
std::vector<pid_t> ThreadIds() {
  std::vector<pid_t> ids;
  if (DIR *d = opendir("/proc/self/task")) {
    while (const dirent *e = readdir(d)) {
      char *end = nullptr;
      const long id = strtol(e->d_name, &end, 10);
      if (id > 0 && end && !*end) ids.push_back(pid_t(id));
    }
    closedir(d);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

enum ThreadState { kThreadGone, kThreadWaiting, kThreadBusy };

// A line of one of the thread's files in /proc; empty when it has ended.
std::string ThreadFile(pid_t id, const char *name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d/%s", int(id), name);
  std::string text;
  if (FILE *f = fopen(path, "re")) {
    char line[512];
    if (fgets(line, sizeof line, f)) text = line;
    fclose(f);
  }
  return text;
}

// Whether the system call waits for input or output or time.
bool WaitingCall(long call) {
  static const long calls[] = {
      SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_ppoll, SYS_pselect6,
      SYS_epoll_pwait, SYS_nanosleep, SYS_clock_nanosleep, SYS_recvfrom, SYS_recvmsg, SYS_sendto, SYS_sendmsg,
      SYS_connect, SYS_accept, SYS_wait4, SYS_ioctl,
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
  };
  return std::find(std::begin(calls), std::end(calls), call) != std::end(calls);
}

// Whether the thread has ended, sleeps in a system call that waits for input or output or time
// (where it holds no lock of the process's), or is anywhere else: running, preempted, starting,
// or in a call made part-way through other work (memory, locks, signals).
ThreadState StateOfThread(pid_t id) {
  const std::string stat = ThreadFile(id, "stat");
  const size_t name = stat.rfind(')');
  if (name == std::string::npos || name + 2 >= stat.size()) return kThreadGone;
  const char state = stat[name + 2];
  if (state == 'Z' || state == 'X' || state == 'x') return kThreadGone;
  if (state != 'S' && state != 'D') return kThreadBusy;
  const std::string call = ThreadFile(id, "syscall");
  if (call.empty()) return kThreadGone;
  if (!isdigit(static_cast<unsigned char>(call[0]))) return kThreadBusy;  // "running", "-1 ..."
  return WaitingCall(atol(call.c_str())) ? kThreadWaiting : kThreadBusy;
}

SANE_Status StartDevice(SANE_Handle h);  // sane_start, while the scan is shown

// The threads the scan's sane_start calls started.
struct ScanThreads {
  std::vector<pid_t> ids;
  std::chrono::steady_clock::duration left = std::chrono::seconds(5);  // of waiting for this image

  void Clear() {
    ids.clear();
    left = std::chrono::seconds(5);
  }
  // sane_start, noting the threads it starts.
  SANE_Status Start(SANE_Handle h) {
    const std::vector<pid_t> before = ThreadIds();
    const SANE_Status st = StartDevice(h);
    for (pid_t id : ThreadIds())
      if (!std::binary_search(before.begin(), before.end(), id) && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
    return st;
  }
  // Waits until each has ended or sleeps waiting for input, output or time, within what is left
  // of the time.
  void Settle() {
    using clock = std::chrono::steady_clock;
    while (!ids.empty()) {
      bool busy = false;
      for (size_t k = 0; k < ids.size();) {
        const ThreadState state = StateOfThread(ids[k]);
        if (state == kThreadGone) {
          ids.erase(ids.begin() + std::ptrdiff_t(k));
          continue;
        }
        busy = busy || state == kThreadBusy;
        ++k;
      }
      if (!busy || left <= clock::duration::zero()) return;
      const clock::time_point t = clock::now();
      usleep(200);
      left -= clock::now() - t;
    }
  }
};

struct Manager {
  bool open = false;
  TW_IDENTITY app{};
  bool appKnown = false;
  HWND window = nullptr;
  std::vector<SaneDevice> devices;
  bool listed = false;
  size_t nextDevice = 0;
  TW_UINT16 condition = TWCC_SUCCESS;
  // the one source
  SourceState state = kClosed;
  SANE_Handle handle = nullptr;
  TW_IDENTITY source{};
  HWND parent = nullptr;
  bool started = false;  // sane_start called for the image under way
  ScanThreads threads;   // the backend's threads of that image
  bool cancelled = false;  // the user cancelled that image: the device is stopped
  Image image;
} g;

// The search for devices on its worker thread. The user-interface thread makes no SANE call
// while it runs.
struct DeviceSearch {
  std::mutex mx;
  std::condition_variable cv;
  std::thread worker;
  bool running = false;       // the worker has not finished
  bool hold = false;          // tests: the worker keeps its list until released
  HWND notify = nullptr;      // told when the list is there: the owner of the open manager
  std::vector<SaneDevice> found;

  // The process's end waits for the worker; a held one is let go.
  ~DeviceSearch() {
    {
      std::lock_guard<std::mutex> lk(mx);
      hold = false;
    }
    cv.notify_all();
    if (worker.joinable()) worker.join();
  }
} g_search;

UINT SourcesListedMessage() {
  static UINT m = RegisterWindowMessageA("LvTwainSourcesListed");
  return m;
}

// The devices SANE finds now.
std::vector<SaneDevice> FindDevices() {
  std::vector<SaneDevice> found;
  const SANE_Device **list = nullptr;
  if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return found;
  for (int k = 0; list[k]; ++k) {
    const SANE_Device *d = list[k];
    if (!d->name || !d->name[0]) continue;
    found.push_back({d->name, d->vendor ? d->vendor : "", d->model ? d->model : ""});
  }
  return found;
}

void SearchDevices() {
  std::vector<SaneDevice> found;
  try {
    found = FindDevices();
  } catch (const std::bad_alloc &) {
    found.clear();
  }
  std::unique_lock<std::mutex> lk(g_search.mx);
  g_search.cv.wait(lk, [] { return !g_search.hold; });
  g_search.found = std::move(found);
  g_search.running = false;
  if (g_search.notify) {
    PostMessageA(g_search.notify, SourcesListedMessage(), 0, 0);
  }
  g_search.cv.notify_all();
}

// Keeps the module loaded for the life of the process.
bool PinModule() {
  static const bool pinned = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<void *>(&SearchDevices), &info) && info.dli_fname &&
           dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }();
  return pinned;
}

// SANE unloads its backends at sane_exit, and with them the only references to what they keep
// allocated (configuration, device lists): the leak checker of a checked build counts all of it
// as lost, and its report at the program's end takes minutes over code no longer mapped. The
// backends stay loaded for the life of the process, as this module does.
void PinBackends() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *user) {
        if (info->dlpi_name && strstr(info->dlpi_name, "/sane/libsane-"))
          static_cast<std::vector<std::string> *>(user)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string &n : names) dlopen(n.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Starts the search (SANE is initialised); without a thread (or a pinned module) it runs here.
void StartDeviceSearch(HWND notify) {
  const bool pinned = PinModule();
  std::unique_lock<std::mutex> lk(g_search.mx);
  if (g_search.worker.joinable()) g_search.worker.join();  // a finished one
  g_search.running = true;
  g_search.notify = notify;
  g_search.found.clear();
  try {
    if (pinned) {
      g_search.worker = std::thread(SearchDevices);
      return;
    }
  } catch (const std::system_error &) {
  }
  lk.unlock();
  SearchDevices();
}

// Waits for a search under way: SANE is free for this thread afterwards.
void WaitDeviceSearch() {
  std::unique_lock<std::mutex> lk(g_search.mx);
  g_search.cv.wait(lk, [] { return !g_search.running; });
}

// ---- the source's window while it scans
//
// As a source with a user interface does, this one shows the scan under way in a small window of
// its own (the device's name as its title, the lines read, a Cancel button) over the disabled
// owner, as a modal window is. The SANE calls that wait for the device (sane_start, sane_read,
// sane_cancel) run on a thread of the scan's while this thread dispatches the program's messages,
// so that its windows repaint meanwhile; nothing else calls SANE until the call has returned.
// Cancel is taken when the call under way returns (a backend's sane_cancel may close the
// descriptor a read of another thread waits on): the device is stopped (sane_cancel), the window
// goes, and the image's transfer ends cancelled. Threads the program starts while sane_start runs
// are watched as the backend's are (at worst waited for, within the image's few seconds).

constexpr int kScanTextId = 100;

struct ScanWindow {
  HWND wnd = nullptr, text = nullptr, owner = nullptr;
  bool ownerEnabled = false;  // the owner was enabled before the window came
  DWORD since = 0;            // when it came (the input's clock)
  bool cancelled = false;     // Cancel was chosen
  int lines = -1, of = 0;     // the progress shown: lines read of `of` (0: a length not known)
  std::mutex mx;
  std::condition_variable cv;
  std::thread worker;
  std::function<void()> job;  // the call handed to the worker
  bool busy = false, quit = false;
} g_scan;

UINT ScanDoneMessage() {
  static UINT m = RegisterWindowMessageA("LvTwainScanCallDone");
  return m;
}

// The lines read as the window's text.
void ShowScanProgress() {
  if (!g_scan.text) return;
  char t[96];
  if (g_scan.cancelled)
    snprintf(t, sizeof t, "Cancelling...");
  else if (g_scan.lines < 0)
    snprintf(t, sizeof t, "Starting the scan...");
  else if (g_scan.of > 0)
    snprintf(t, sizeof t, "Scanning: line %d of %d", g_scan.lines, g_scan.of);
  else
    snprintf(t, sizeof t, "Scanning: line %d", g_scan.lines);
  SetWindowTextA(g_scan.text, t);
  RECT r;
  GetClientRect(g_scan.wnd, &r);
  InvalidateRect(g_scan.wnd, &r, FALSE);
}

void SetScanProgress(int lines, int of) {
  if (!g_scan.wnd || (lines == g_scan.lines && of == g_scan.of)) return;
  g_scan.lines = lines, g_scan.of = of;
  ShowScanProgress();
}

LRESULT CALLBACK ScanWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL && !g_scan.cancelled) {
        g_scan.cancelled = true;
        EnableWindow(GetDlgItem(w, IDCANCEL), FALSE);
        ShowScanProgress();
      }
      return 0;
    case WM_CLOSE: SendMessageA(w, WM_COMMAND, IDCANCEL, 0); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      RECT c;
      GetClientRect(w, &c);
      FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
      // the bar: the part of the image read
      RECT bar = {12, 36, c.right - 12, 52};
      DrawEdge(dc, &bar, EDGE_SUNKEN, BF_RECT);
      InflateRect(&bar, -2, -2);
      FillRect(dc, &bar, GetSysColorBrush(COLOR_WINDOW));
      if (g_scan.of > 0 && g_scan.lines > 0) {
        bar.right = bar.left + int((long long)(bar.right - bar.left) * std::min(g_scan.lines, g_scan.of) / g_scan.of);
        FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
      }
      EndPaint(w, &ps);
      return 0;
    }
    default:
      if (m == ScanDoneMessage()) return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

void ScanWorker() {
  std::unique_lock<std::mutex> lk(g_scan.mx);
  for (;;) {
    g_scan.cv.wait(lk, [] { return g_scan.quit || g_scan.job; });
    if (!g_scan.job) return;
    std::function<void()> job = std::move(g_scan.job);
    g_scan.job = nullptr;
    lk.unlock();
    job();
    lk.lock();
    g_scan.busy = false;
    g_scan.cv.notify_all();
    if (g_scan.wnd) PostMessageA(g_scan.wnd, ScanDoneMessage(), 0, 0);  // wakes the dispatching
  }
}

// Shows the window for the scan of an image (owner: the source's parent).
void OpenScanWindow() {
  if (g_scan.wnd) return;
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ScanWindowProc;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = "LvTwainScan";
    return RegisterClassA(&wc) != 0;
  }();
  if (!registered) return;
  HWND owner = g.parent ? g.parent : g.window;
  const int w = 320, h = 118;
  RECT o = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (owner) GetWindowRect(owner, &o);
  const std::string title = g.source.ProductName[0] ? g.source.ProductName : "Scanner";
  HWND wnd = CreateWindowExA(WS_EX_DLGMODALFRAME, "LvTwainScan", title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                             std::max<int>(0, (o.left + o.right - w) / 2), std::max<int>(0, (o.top + o.bottom - h) / 2), w,
                             h, owner, nullptr, nullptr, nullptr);
  if (!wnd) return;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  RECT c;
  GetClientRect(wnd, &c);
  g_scan.text = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_LEFT, 12, 10, c.right - 24, 20, wnd,
                                reinterpret_cast<HMENU>(kScanTextId), nullptr, nullptr);
  HWND cancel = CreateWindowExA(0, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                (c.right - 80) / 2, c.bottom - 34, 80, 24, wnd, reinterpret_cast<HMENU>(IDCANCEL), nullptr,
                                nullptr);
  for (HWND child : {g_scan.text, cancel})
    if (child) SendMessageA(child, WM_SETFONT, WPARAM(font), 0);
  g_scan.wnd = wnd;
  g_scan.owner = owner;
  g_scan.cancelled = false;
  g_scan.lines = -1, g_scan.of = 0;
  g_scan.since = GetTickCount();
  ShowScanProgress();
  // held off while the source scans, as the owner of a modal window is
  g_scan.ownerEnabled = owner && IsWindowEnabled(owner);
  if (g_scan.ownerEnabled) EnableWindow(owner, FALSE);
  ShowWindow(wnd, SW_SHOW);
  UpdateWindow(wnd);
  if (cancel) SetFocus(cancel);
  {
    std::lock_guard<std::mutex> lk(g_scan.mx);
    g_scan.quit = false;
    g_scan.busy = false;
  }
  try {
    g_scan.worker = std::thread(ScanWorker);
  } catch (const std::system_error &) {
  }
}

// Takes the window away: the owner is enabled first, so that it is active again.
void CloseScanWindow() {
  if (g_scan.worker.joinable()) {
    {
      std::lock_guard<std::mutex> lk(g_scan.mx);
      g_scan.quit = true;
    }
    g_scan.cv.notify_all();
    g_scan.worker.join();
  }
  if (!g_scan.wnd) return;
  if (g_scan.ownerEnabled && IsWindow(g_scan.owner)) EnableWindow(g_scan.owner, TRUE);
  HWND wnd = g_scan.wnd;
  g_scan.wnd = g_scan.text = g_scan.owner = nullptr;
  g_scan.ownerEnabled = false;
  DestroyWindow(wnd);
  // the worker's last notices for the window
  MSG m;
  while (PeekMessageA(&m, nullptr, ScanDoneMessage(), ScanDoneMessage(), PM_REMOVE)) {
  }
}

// Runs a call that waits for the device: on the scan's thread while the program's messages are
// dispatched, else here.
template <class F>
auto WhileScanning(F call) -> decltype(call()) {
  if (!g_scan.wnd || !g_scan.worker.joinable()) return call();
  decltype(call()) result{};
  {
    std::lock_guard<std::mutex> lk(g_scan.mx);
    g_scan.busy = true;
    g_scan.job = [&result, &call] { result = call(); };
  }
  g_scan.cv.notify_all();
  auto done = [] {
    std::lock_guard<std::mutex> lk(g_scan.mx);
    return !g_scan.busy;
  };
  using clock = std::chrono::steady_clock;
  static clock::time_point dispatched;  // when the program's messages were last dispatched
  {
    // a call that answers at once (the device's data is there) waits for no message, as long as
    // the messages are dispatched now and then
    std::unique_lock<std::mutex> lk(g_scan.mx);
    if (g_scan.cv.wait_for(lk, std::chrono::milliseconds(2), [] { return !g_scan.busy; }) &&
        clock::now() - dispatched < std::chrono::milliseconds(50))
      return result;
  }
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    MSG m;
    while (!quit && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit = true;  // for the program's loop, once the call has returned
        quitCode = int(m.wParam);
        break;
      }
      // keys and clicks given before the window came were meant for the windows now held off
      const bool input = (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
                         (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
                         (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMOUSEMOVE + 9);
      if (input && LONG(m.time - g_scan.since) < 0) continue;
      if (g_scan.wnd && IsDialogMessageA(g_scan.wnd, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    dispatched = clock::now();
    if (done()) break;
    if (quit) {
      std::unique_lock<std::mutex> lk(g_scan.mx);
      g_scan.cv.wait(lk, [] { return !g_scan.busy; });
      break;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
  }
  if (quit) PostQuitMessage(quitCode);
  return result;
}

SANE_Status StartDevice(SANE_Handle h) {
  return WhileScanning([h] { return sane_start(h); });
}

// Stops the device (the backend's threads settled first).
void StopDevice() {
  g.threads.Settle();
  WhileScanning([] {
    sane_cancel(g.handle);
    return 0;
  });
}

// Whether the user cancelled the image under way: the first time, the device is stopped and the
// window goes.
bool ScanCancelled() {
  if (g.cancelled) return true;
  if (!g_scan.cancelled || !g_scan.wnd) return false;
  g.cancelled = true;
  StopDevice();
  CloseScanWindow();
  return true;
}

UINT EventMessage() {
  static UINT m = RegisterWindowMessageA("LvTwainSourceEvent");
  return m;
}

void CopyName(char *dst, const std::string &s) {
  memset(dst, 0, sizeof(TW_STR32));
  memcpy(dst, s.data(), std::min<size_t>(s.size(), 32));
}

TW_UINT16 Fail(TW_UINT16 condition) {
  g.condition = condition;
  return TWRC_FAILURE;
}

// A SANE status as TWAIN's answer (the condition kept for DAT_STATUS).
TW_UINT16 FromSane(SANE_Status st) {
  switch (st) {
    case SANE_STATUS_GOOD: return TWRC_SUCCESS;
    case SANE_STATUS_CANCELLED: return TWRC_CANCEL;
    case SANE_STATUS_UNSUPPORTED: return Fail(TWCC_BADPROTOCOL);
    case SANE_STATUS_DEVICE_BUSY: return Fail(TWCC_MAXCONNECTIONS);
    case SANE_STATUS_INVAL: return Fail(TWCC_BADVALUE);
    case SANE_STATUS_NO_MEM: return Fail(TWCC_LOWMEMORY);
    case SANE_STATUS_JAMMED:
    case SANE_STATUS_NO_DOCS:
    case SANE_STATUS_COVER_OPEN:
    case SANE_STATUS_IO_ERROR:
    case SANE_STATUS_ACCESS_DENIED: {
      // the device's own state, told by the source (its scan is over)
      CloseScanWindow();
      std::string caption = g.source.ProductName[0] ? g.source.ProductName : "Scanner";
      MessageBoxA(g.parent ? g.parent : g.window, sane_strstatus(st), caption.c_str(), MB_OK | MB_ICONSTOP);
      return Fail(TWCC_OPERATIONERROR);
    }
    default: return Fail(TWCC_BUMMER);
  }
}

// ---- the devices

// The devices of this opening of the manager: the search's list, once it is there.
void ListDevices() {
  WaitDeviceSearch();
  g.nextDevice = 0;
  if (g.listed) return;
  {
    std::lock_guard<std::mutex> lk(g_search.mx);
    g.devices = std::move(g_search.found);
    g_search.found.clear();
  }
  g.listed = true;
}

void FillIdentity(TW_IDENTITY *id, const SaneDevice &d, TW_UINT32 number) {
  memset(id, 0, sizeof *id);
  id->Id = number;
  id->Version.MajorNum = 1;
  id->Version.Language = 13;
  id->Version.Country = 1;
  CopyName(id->Version.Info, "SANE");
  id->ProtocolMajor = 1;
  id->ProtocolMinor = 5;
  id->SupportedGroups = DG_CONTROL_IMAGE;
  CopyName(id->Manufacturer, d.vendor);
  CopyName(id->ProductFamily, d.model);
  CopyName(id->ProductName, d.name);
}

// The device a product name names (the first for an empty name); null when none.
const SaneDevice *FindDevice(const char *product) {
  if (!g.listed) ListDevices();
  char want[33] = {};
  memcpy(want, product, 32);
  for (const SaneDevice &d : g.devices) {
    if (!want[0]) return &d;
    TW_STR32 name;
    CopyName(name, d.name);
    if (strcmp(name, want) == 0) return &d;
  }
  return nullptr;
}

// ---- the image under way

// The scan resolution from the options "resolution", "x-resolution" and "y-resolution".
void ReadResolution(TW_FIX32 *x, TW_FIX32 *y) {
  double rx = 0, ry = 0;
  SANE_Int count = 0;
  if (sane_control_option(g.handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) count = 0;
  for (SANE_Int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor *o = sane_get_option_descriptor(g.handle, i);
    if (!o || !o->name || !SANE_OPTION_IS_ACTIVE(o->cap) || o->size != sizeof(SANE_Word)) continue;
    if (o->type != SANE_TYPE_INT && o->type != SANE_TYPE_FIXED) continue;
    const std::string name = o->name;
    if (name != "resolution" && name != "x-resolution" && name != "y-resolution") continue;
    SANE_Word v = 0;
    if (sane_control_option(g.handle, i, SANE_ACTION_GET_VALUE, &v, nullptr) != SANE_STATUS_GOOD) continue;
    const double d = o->type == SANE_TYPE_FIXED ? SANE_UNFIX(v) : double(v);
    if (name != "y-resolution") rx = d;
    if (name != "x-resolution") ry = d;
  }
  auto fix = [](double d, TW_FIX32 *f) {
    d = std::clamp(d, 0.0, 32767.0);
    const long v = long(d * 65536.0 + 0.5);
    f->Whole = TW_INT16(v >> 16);
    f->Frac = TW_UINT16(v & 0xFFFF);
  };
  fix(rx, x);
  fix(ry, y);
}

// Reads exactly n bytes of the frame; SANE_STATUS_EOF when the frame ended first,
// SANE_STATUS_CANCELLED when the user cancelled the scan.
SANE_Status ReadBytes(BYTE *dst, size_t n) {
  size_t got = 0;
  int idle = 0;
  while (got < n) {
    if (ScanCancelled()) return SANE_STATUS_CANCELLED;
    SANE_Int len = 0;
    g.threads.Settle();  // the read may end the backend's thread
    SANE_Status st = WhileScanning(
        [&] { return sane_read(g.handle, dst + got, SANE_Int(std::min<size_t>(n - got, INT_MAX)), &len); });
    if (ScanCancelled()) return SANE_STATUS_CANCELLED;
    if (st != SANE_STATUS_GOOD) return st;
    if (len < 0 || size_t(len) > n - got) return SANE_STATUS_IO_ERROR;
    if (len == 0 && ++idle > 1000000) return SANE_STATUS_IO_ERROR;
    got += size_t(len);
  }
  return SANE_STATUS_GOOD;
}

// A SANE line of a single-frame image as a TWAIN row.
void LineToRow(const BYTE *line, BYTE *row) {
  const Image &im = g.image;
  memcpy(row, line, im.rowBytes);
  if (im.lineart)
    for (size_t k = 0; k < im.rowBytes; ++k) row[k] = BYTE(~row[k]);
}

size_t PlaneStride(int width, int depth) { return (size_t(width) * size_t(depth) + 31) / 32 * 4; }

// The parameters of a frame, checked.
bool GoodParameters(const SANE_Parameters &p) {
  if (p.pixels_per_line <= 0 || p.pixels_per_line > 65535 || p.bytes_per_line <= 0 || p.lines > 65535) return false;
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
  if (p.format < SANE_FRAME_GRAY || p.format > SANE_FRAME_BLUE) return false;
  const int spp = p.format == SANE_FRAME_RGB ? 3 : 1;
  return uint64_t(p.bytes_per_line) * 8 >= uint64_t(p.pixels_per_line) * uint64_t(p.depth) * uint64_t(spp);
}

// Reads the remaining frames of a three-pass scan (the first started) into planar rows.
TW_UINT16 ReadThreePass(SANE_Parameters p) {
  Image &im = g.image;
  const size_t plane = PlaneStride(im.width, im.depth);
  std::vector<BYTE> line;
  bool seen[3] = {};
  for (int frame = 0;; ++frame) {
    if (frame > 0) {
      SANE_Status st = g.threads.Start(g.handle);
      if (st == SANE_STATUS_GOOD) st = sane_get_parameters(g.handle, &p);
      if (st != SANE_STATUS_GOOD) return FromSane(st);
      if (!GoodParameters(p) || p.format < SANE_FRAME_RED || p.pixels_per_line != im.width || p.depth != im.depth)
        return Fail(TWCC_BUMMER);
    }
    const int k = p.format - SANE_FRAME_RED;
    if (frame >= 3 || seen[k]) return Fail(TWCC_BUMMER);
    seen[k] = true;
    line.resize(size_t(p.bytes_per_line));
    const int lines = std::min(p.lines, im.length);
    for (int y = 0; y < lines; ++y) {
      SANE_Status st = ReadBytes(line.data(), line.size());
      if (st == SANE_STATUS_EOF) break;
      if (st != SANE_STATUS_GOOD) return FromSane(st);
      memcpy(im.rows.data() + size_t(y) * im.rowBytes + plane * size_t(k), line.data(),
             (size_t(im.width) * size_t(im.depth) + 7) / 8);
      SetScanProgress(frame * im.length + y + 1, 3 * im.length);
    }
    if (p.last_frame) break;
  }
  return TWRC_SUCCESS;
}

// Reads a single frame of unknown length whole.
TW_UINT16 ReadUnknownLength() {
  Image &im = g.image;
  std::vector<BYTE> line(im.saneLine);
  for (;;) {
    SANE_Status st = ReadBytes(line.data(), line.size());
    if (st == SANE_STATUS_EOF) break;
    if (st != SANE_STATUS_GOOD) return FromSane(st);
    if (im.rows.size() + im.rowBytes > (size_t(1) << 31)) return Fail(TWCC_LOWMEMORY);
    const size_t at = im.rows.size();
    im.rows.resize(at + im.rowBytes);
    LineToRow(line.data(), im.rows.data() + at);
    SetScanProgress(int(im.rows.size() / im.rowBytes), 0);
  }
  im.length = int(im.rows.size() / im.rowBytes);
  if (im.length <= 0 || im.length > 65535) return Fail(TWCC_BUMMER);
  return TWRC_SUCCESS;
}

// Starts the scan of the next image when it has not begun: its parameters become the image
// information; three-pass and unknown-length frames are read whole.
TW_UINT16 StartImage() {
  if (g.started) return TWRC_SUCCESS;
  // the options are read before the scan (a device may refuse them while it scans)
  TW_FIX32 xres{}, yres{};
  ReadResolution(&xres, &yres);
  g.cancelled = false;
  OpenScanWindow();
  g.threads.Clear();
  SANE_Status st = g.threads.Start(g.handle);
  SANE_Parameters p{};
  if (st == SANE_STATUS_GOOD) st = sane_get_parameters(g.handle, &p);
  if (st != SANE_STATUS_GOOD) {
    StopDevice();
    g.threads.Clear();
    CloseScanWindow();
    return FromSane(st);
  }
  g.started = true;
  if (!GoodParameters(p) || (p.depth == 1 && p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB)) {
    CloseScanWindow();
    return Fail(TWCC_BUMMER);
  }
  Image &im = g.image;
  im = Image();
  im.width = p.pixels_per_line;
  im.depth = p.depth;
  im.planar = p.format >= SANE_FRAME_RED;
  im.spp = p.format == SANE_FRAME_GRAY ? 1 : 3;
  im.lineart = p.format == SANE_FRAME_GRAY && p.depth == 1;
  im.saneLine = size_t(p.bytes_per_line);
  im.rowBytes = im.planar ? 3 * PlaneStride(im.width, im.depth)
                          : (size_t(im.width) * size_t(im.depth) * size_t(im.spp) + 7) / 8;
  TW_IMAGEINFO &info = im.info;
  info = TW_IMAGEINFO();
  info.XResolution = xres;
  info.YResolution = yres;
  info.SamplesPerPixel = TW_INT16(im.spp);
  for (int k = 0; k < im.spp; ++k) info.BitsPerSample[k] = TW_INT16(im.depth);
  info.BitsPerPixel = TW_INT16(im.depth * im.spp);
  info.Planar = im.planar ? 1 : 0;
  info.PixelType = im.lineart ? TWPT_BW : im.spp == 1 ? TWPT_GRAY : TWPT_RGB;
  info.Compression = TWCP_NONE;
  TW_UINT16 rc = TWRC_SUCCESS;
  SetScanProgress(0, im.planar ? 3 * std::max(p.lines, 0) : std::max(p.lines, 0));
  try {
    if (im.planar) {
      if (p.lines <= 0) {
        CloseScanWindow();
        return Fail(TWCC_BUMMER);
      }
      im.length = p.lines;
      im.buffered = true;
      im.rows.assign(im.rowBytes * size_t(im.length), 0xFF);
      rc = ReadThreePass(p);
    } else if (p.lines <= 0) {
      im.buffered = true;
      rc = ReadUnknownLength();
    } else {
      im.length = p.lines;
    }
  } catch (const std::bad_alloc &) {
    CloseScanWindow();
    return Fail(TWCC_LOWMEMORY);
  }
  if (ScanCancelled()) {
    // the image's information stands; its transfer ends cancelled
    rc = TWRC_SUCCESS;
    if (im.length <= 0) im.length = 1;
  }
  if (im.buffered || rc != TWRC_SUCCESS) CloseScanWindow();  // read whole, or given up
  info.ImageWidth = im.width;
  info.ImageLength = im.length;
  return rc;
}

// The next TWAIN row of the image into row (rowBytes bytes).
TW_UINT16 NextRow(BYTE *row) {
  Image &im = g.image;
  if (g.cancelled) return TWRC_CANCEL;
  if (im.next >= im.length) return Fail(TWCC_SEQERROR);
  if (im.buffered) {
    memcpy(row, im.rows.data() + size_t(im.next) * im.rowBytes, im.rowBytes);
  } else if (im.frameEnded) {
    memset(row, 0xFF, im.rowBytes);  // lines the device did not send: white
  } else {
    std::vector<BYTE> line(im.saneLine);
    SANE_Status st = ReadBytes(line.data(), line.size());
    if (st == SANE_STATUS_EOF) {
      im.frameEnded = true;
      memset(row, 0xFF, im.rowBytes);
    } else if (st != SANE_STATUS_GOOD) {
      CloseScanWindow();
      return FromSane(st);
    } else {
      LineToRow(line.data(), row);
    }
  }
  ++im.next;
  if (!im.buffered) {
    SetScanProgress(im.next, im.length);
    if (im.next >= im.length) CloseScanWindow();  // the device has given the whole image
  }
  return TWRC_SUCCESS;
}

// A TWAIN row as the rows of a DIB: 1-bit and 8-bit rows as they are, 16-bit samples by
// their high byte, colour as B, G, R.
void RowToDib(const BYTE *row, BYTE *dib) {
  const Image &im = g.image;
  const int w = im.width;
  if (im.spp == 1) {
    if (im.depth == 16) {
      for (int x = 0; x < w; ++x) {
        uint16_t v;
        memcpy(&v, row + 2 * x, 2);
        dib[x] = BYTE(v >> 8);
      }
    } else {
      memcpy(dib, row, im.rowBytes);
    }
    return;
  }
  const size_t plane = PlaneStride(w, im.depth);
  for (int x = 0; x < w; ++x) {
    int s[3];
    for (int k = 0; k < 3; ++k) {
      const uint64_t i = im.planar ? uint64_t(x) : uint64_t(x) * 3 + uint64_t(k);
      const BYTE *base = im.planar ? row + plane * size_t(k) : row;
      if (im.depth == 16) {
        uint16_t v;
        memcpy(&v, base + 2 * i, 2);
        s[k] = v >> 8;
      } else if (im.depth == 8) {
        s[k] = base[i];
      } else {
        s[k] = (base[i >> 3] >> (7 - (i & 7))) & 1 ? 255 : 0;
      }
    }
    dib[3 * x] = BYTE(s[2]), dib[3 * x + 1] = BYTE(s[1]), dib[3 * x + 2] = BYTE(s[0]);
  }
}

TW_UINT16 NativeTransfer(TW_HANDLE *out) {
  Image &im = g.image;
  const int bits = im.spp == 3 ? 24 : im.lineart ? 1 : 8;
  const int colours = bits == 24 ? 0 : bits == 1 ? 2 : 256;
  const size_t stride = (size_t(im.width) * size_t(bits) + 31) / 32 * 4;
  const size_t size = sizeof(BITMAPINFOHEADER) + size_t(colours) * 4 + stride * size_t(im.length);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  BYTE *p = h ? static_cast<BYTE *>(GlobalLock(h)) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return Fail(TWCC_LOWMEMORY);
  }
  BITMAPINFOHEADER bh{};
  bh.biSize = sizeof bh;
  bh.biWidth = im.width;
  bh.biHeight = im.length;
  bh.biPlanes = 1;
  bh.biBitCount = WORD(bits);
  bh.biCompression = BI_RGB;
  bh.biSizeImage = DWORD(stride * size_t(im.length));
  auto ppm = [](const TW_FIX32 &f) { return LONG((double(f.Whole) + f.Frac / 65536.0) * 10000.0 / 254.0 + 0.5); };
  bh.biXPelsPerMeter = ppm(im.info.XResolution);
  bh.biYPelsPerMeter = ppm(im.info.YResolution);
  bh.biClrUsed = DWORD(colours);
  memcpy(p, &bh, sizeof bh);
  BYTE *table = p + sizeof bh;
  for (int i = 0; i < colours; ++i) {
    const BYTE v = BYTE(colours == 2 ? i * 255 : i);
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = v;
  }
  BYTE *bitsAt = table + size_t(colours) * 4;
  std::vector<BYTE> row(im.rowBytes);
  TW_UINT16 rc = TWRC_SUCCESS;
  while (im.next < im.length) {
    const int y = im.next;
    if ((rc = NextRow(row.data())) != TWRC_SUCCESS) break;
    RowToDib(row.data(), bitsAt + stride * size_t(im.length - 1 - y));
  }
  GlobalUnlock(h);
  if (rc != TWRC_SUCCESS) {
    GlobalFree(h);
    return rc;
  }
  *out = h;
  return TWRC_XFERDONE;
}

TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER *x) {
  Image &im = g.image;
  BYTE *dst = nullptr;
  HGLOBAL locked = nullptr;
  if (x->Memory.Flags & TWMF_HANDLE) {
    locked = static_cast<HGLOBAL>(x->Memory.TheMem);
    dst = static_cast<BYTE *>(GlobalLock(locked));
    if (dst && GlobalSize(locked) < x->Memory.Length) {
      GlobalUnlock(locked);
      return Fail(TWCC_BADVALUE);
    }
  } else {
    dst = static_cast<BYTE *>(x->Memory.TheMem);
  }
  if (!dst || x->Memory.Length < im.rowBytes) {
    if (locked && dst) GlobalUnlock(locked);
    return Fail(TWCC_BADVALUE);
  }
  const int first = im.next;
  const int n = int(std::min<uint64_t>(x->Memory.Length / im.rowBytes, uint64_t(im.length - im.next)));
  TW_UINT16 rc = TWRC_SUCCESS;
  for (int k = 0; k < n && rc == TWRC_SUCCESS; ++k) rc = NextRow(dst + size_t(k) * im.rowBytes);
  if (locked) GlobalUnlock(locked);
  if (rc != TWRC_SUCCESS) return rc;
  x->Compression = TWCP_NONE;
  x->BytesPerRow = TW_UINT32(im.rowBytes);
  x->Columns = TW_UINT32(im.width);
  x->Rows = TW_UINT32(n);
  x->XOffset = 0;
  x->YOffset = TW_UINT32(first);
  x->BytesWritten = TW_UINT32(size_t(n) * im.rowBytes);
  return im.next >= im.length ? TWRC_XFERDONE : TWRC_SUCCESS;
}

// Ends the image under way (the device is stopped).
void EndImage() {
  if (g.started) StopDevice();
  CloseScanWindow();
  g.threads.Clear();
  g.started = false;
  g.cancelled = false;
  g.image = Image();
}

// ---- the operations

TW_UINT16 OpenManager(TW_IDENTITY *origin, TW_MEMREF data) {
  if (g.open) return Fail(TWCC_SEQERROR);
  HWND window = data ? *static_cast<HWND *>(data) : nullptr;
  SANE_Int version = 0;
  if (sane_init(&version, nullptr) != SANE_STATUS_GOOD) return Fail(TWCC_BUMMER);
  g.open = true;
  g.window = window;
  g.listed = false;
  g.devices.clear();
  StartDeviceSearch(window);
  g.app = *origin;  // as the program gave it
  g.appKnown = true;
  if (origin->Id == 0) origin->Id = 1;
  return TWRC_SUCCESS;
}

TW_UINT16 CloseManager() {
  if (g.state != kClosed) return Fail(TWCC_SEQERROR);
  {
    std::lock_guard<std::mutex> lk(g_search.mx);
    g_search.notify = nullptr;  // nobody is told of a list that comes now
  }
  WaitDeviceSearch();
  PinBackends();
  sane_exit();
  g.open = false;
  g.listed = false;
  g.devices.clear();
  g.window = nullptr;
  return TWRC_SUCCESS;
}

TW_UINT16 OpenSource(TW_IDENTITY *id) {
  if (!id) return Fail(TWCC_BADVALUE);
  if (g.state != kClosed) return Fail(TWCC_MAXCONNECTIONS);
  const SaneDevice *d = FindDevice(id->ProductName);
  if (!d) return Fail(TWCC_NODS);
  const SaneDevice dev = *d;
  TW_IDENTITY wanted;
  FillIdentity(&wanted, dev, 2);
  g.source = wanted;  // named in the source's own messages
  SANE_Handle h = nullptr;
  SANE_Status st = sane_open(dev.name.c_str(), &h);
  if (st != SANE_STATUS_GOOD) {
    g.source = TW_IDENTITY();
    return FromSane(st);
  }
  g.handle = h;
  g.state = kOpen;
  *id = wanted;
  return TWRC_SUCCESS;
}

TW_UINT16 CloseSource() {
  if (g.state == kClosed) return Fail(TWCC_SEQERROR);
  if (g.state != kOpen) return Fail(TWCC_SEQERROR);
  sane_close(g.handle);
  g.handle = nullptr;
  g.state = kClosed;
  g.source = TW_IDENTITY();
  return TWRC_SUCCESS;
}

TW_UINT16 SourceOperation(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (g.state == kClosed) return Fail(TWCC_SEQERROR);
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
    auto *ui = static_cast<TW_USERINTERFACE *>(data);
    if (msg == MSG_ENABLEDS) {
      if (g.state != kOpen) return Fail(TWCC_SEQERROR);
      if (!ui) return Fail(TWCC_BADVALUE);
      g.parent = ui->hParent ? static_cast<HWND>(ui->hParent) : g.window;
      // no settings to choose: one scan with the device's options, then the source is done
      ui->ModalUI = 1;
      if (!PostMessageA(g.parent, EventMessage(), WPARAM(g.source.Id), 0)) return Fail(TWCC_BADVALUE);
      g.state = kEnabled;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_DISABLEDS) {
      if (g.state < kEnabled) return Fail(TWCC_SEQERROR);
      EndImage();
      g.state = kOpen;
      return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
  }
  if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
    auto *ev = static_cast<TW_EVENT *>(data);
    if (!ev) return Fail(TWCC_BADVALUE);
    ev->TWMessage = MSG_NULL;
    const MSG *m = static_cast<const MSG *>(ev->pEvent);
    if (!m || m->message != EventMessage() || m->wParam != WPARAM(g.source.Id)) return TWRC_NOTDSEVENT;
    if (g.state == kEnabled) {
      ev->TWMessage = MSG_XFERREADY;
      g.state = kXferReady;
    }
    return TWRC_DSEVENT;
  }
  if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
    auto *p = static_cast<TW_PENDINGXFERS *>(data);
    if (!p) return Fail(TWCC_BADVALUE);
    if (msg == MSG_GET) {
      p->Count = g.state >= kXferReady ? 1 : 0;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_ENDXFER || msg == MSG_RESET) {
      if (g.state < kXferReady) return Fail(TWCC_SEQERROR);
      EndImage();
      p->Count = 0;
      g.state = kEnabled;
      return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
  }
  if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER && msg == MSG_GET) {
    auto *s = static_cast<TW_SETUPMEMXFER *>(data);
    if (!s) return Fail(TWCC_BADVALUE);
    size_t row = 0;
    if (g.state >= kXferReady) {
      if (TW_UINT16 rc = StartImage()) return rc;
      row = g.image.rowBytes;
    }
    const size_t preferred = (std::max<size_t>(65536, row) + 3) / 4 * 4;
    s->MinBufSize = TW_UINT32(std::max<size_t>(row, 1));
    s->Preferred = TW_UINT32(preferred);
    s->MaxBufSize = TW_UINT32(std::max<size_t>(preferred, 1 << 20));
    return TWRC_SUCCESS;
  }
  if (dg == DG_IMAGE) {
    if (g.state < kXferReady) return Fail(TWCC_SEQERROR);
    if (dat == DAT_IMAGEINFO && msg == MSG_GET) {
      if (!data) return Fail(TWCC_BADVALUE);
      if (TW_UINT16 rc = StartImage()) return rc;
      *static_cast<TW_IMAGEINFO *>(data) = g.image.info;
      return TWRC_SUCCESS;
    }
    if (dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
      if (!data) return Fail(TWCC_BADVALUE);
      if (TW_UINT16 rc = StartImage()) return rc;
      g.state = kTransferring;
      return NativeTransfer(static_cast<TW_HANDLE *>(data));
    }
    if (dat == DAT_IMAGEMEMXFER && msg == MSG_GET) {
      if (!data) return Fail(TWCC_BADVALUE);
      if (TW_UINT16 rc = StartImage()) return rc;
      g.state = kTransferring;
      return MemoryTransfer(static_cast<TW_IMAGEMEMXFER *>(data));
    }
    // no paletted images, no other transfers
    return Fail(TWCC_BADPROTOCOL);
  }
  return Fail(TWCC_BADPROTOCOL);
}

}  // namespace

extern "C" {

TW_UINT16 DSM_Entry(TW_IDENTITY *origin, TW_IDENTITY *dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
    auto *s = static_cast<TW_STATUS *>(data);
    if (!s) return TWRC_FAILURE;
    s->ConditionCode = g.condition;
    s->Reserved = 0;
    g.condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  if (!origin) return Fail(TWCC_BADVALUE);
  if (dg == DG_CONTROL && dat == DAT_PARENT) {
    if (msg == MSG_OPENDSM) return OpenManager(origin, data);
    if (msg == MSG_CLOSEDSM) return g.open ? CloseManager() : Fail(TWCC_SEQERROR);
    return Fail(TWCC_BADPROTOCOL);
  }
  if (!g.open) return Fail(TWCC_SEQERROR);
  if (!dest) {
    if (dg != DG_CONTROL || dat != DAT_IDENTITY) return Fail(TWCC_BADPROTOCOL);
    auto *id = static_cast<TW_IDENTITY *>(data);
    switch (msg) {
      case MSG_GETFIRST:
      case MSG_GETNEXT:
      case MSG_GETDEFAULT: {
        if (!id) return Fail(TWCC_BADVALUE);
        if (msg == MSG_GETFIRST || !g.listed) ListDevices();
        size_t at = msg == MSG_GETNEXT ? g.nextDevice : 0;
        if (at >= g.devices.size()) return msg == MSG_GETDEFAULT ? Fail(TWCC_NODS) : TWRC_ENDOFLIST;
        FillIdentity(id, g.devices[at], TW_UINT32(10 + at));
        if (msg != MSG_GETDEFAULT) g.nextDevice = at + 1;
        return TWRC_SUCCESS;
      }
      case MSG_OPENDS: return OpenSource(id);
      case MSG_CLOSEDS: return CloseSource();
      default: return Fail(TWCC_BADPROTOCOL);
    }
  }
  if (g.state == kClosed || dest->Id != g.source.Id) return Fail(TWCC_BADDEST);
  if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS) return CloseSource();
  return SourceOperation(dg, dat, msg, data);
}

// For the tests: while held, the search for devices keeps its list (the program waits for it
// as for a slow search); letting go delivers it.
LVEXPORT void LvTwainTestHoldSearch(BOOL hold) {
  {
    std::lock_guard<std::mutex> lk(g_search.mx);
    g_search.hold = hold != FALSE;
  }
  g_search.cv.notify_all();
}

// For the tests: whether a search for devices has not finished.
LVEXPORT BOOL LvTwainTestSearching() {
  std::lock_guard<std::mutex> lk(g_search.mx);
  return g_search.running;
}

// For the tests: the identity the program opened the manager with; FALSE before any.
LVEXPORT BOOL LvTwainTestAppIdentity(TW_IDENTITY *out) {
  if (!g.appKnown || !out) return FALSE;
  *out = g.app;
  return TRUE;
}

}  // extern "C"
