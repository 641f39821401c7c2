// The per-user rendezvous of a window class on one display: a Unix stream socket in the
// user's runtime folder, named for the class and the display the process shows its windows on
// (a process without a display has a key of its own), so a second copy finds only a copy on
// its own display. The listener runs on a thread of its own; each connection brings one record,
// which is sent to the window as WM_COPYDATA on the window's thread, and the 8-byte answer
// goes back. Both ends check that the peer is the same user and that what arrives is one
// whole record.
#include <windows.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "rendezvous_record.h"

namespace lvrendezvous {

constexpr int kTimeoutMs = 5000;

// The folders of the sockets: $XDG_RUNTIME_DIR when it is an absolute folder of ours, and
// "lumivex-<uid>" in the temporary folder, made private, for where there is none (or a socket's
// name does not fit under it).
bool RuntimeFolder(std::string *out) {
  const char *x = getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (!x || x[0] != '/' || stat(x, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  *out = x;
  return true;
}

bool PrivateTempFolder(std::string *out) {
  const char *t = getenv("TMPDIR");
  std::string dir = std::string(t && t[0] == '/' ? t : "/tmp") + "/lumivex-" + std::to_string(getuid());
  struct stat st;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) return false;
  *out = dir;
  return true;
}

// The display's part of a socket name: "headless" without a display; else the X display name
// without its screen number, a local server ("", "unix") by its number alone ("x0" for ":0",
// ":0.0" and "unix:0"), another host by its name ("host_x10" for "Host:10.0").
std::string DisplayKey(const char *display) {
  if (!display || !*display) return "headless";
  std::string d = display;
  size_t colon = d.rfind(':');
  std::string host = colon == std::string::npos ? std::string() : d.substr(0, colon);
  std::string number = colon == std::string::npos ? d : d.substr(colon + 1);
  if (size_t dot = number.find('.'); dot != std::string::npos) number.resize(dot);
  if (!host.empty() && host.back() == ':') host.pop_back();  // DECnet's "host::0"
  if (size_t slash = host.find('/'); slash != std::string::npos) host = host.substr(slash + 1);  // "tcp/host"
  for (char &c : host) c = char(tolower((unsigned char)c));
  if (host == "unix") host.clear();
  std::string key = (host.empty() ? std::string() : host + "_") + "x" + number;
  for (char &c : key)
    if (!isalnum((unsigned char)c) && c != '_' && c != '-' && c != '.') c = '_';
  if (key.size() > 48) key.resize(48);
  return key;
}

std::string CurrentDisplayKey() { return DisplayKey(LvDisplayRunning() ? getenv("DISPLAY") : nullptr); }

bool SocketAddress(LPCSTR className, sockaddr_un *addr, std::string *path) {
  if (!className || !*className) return false;
  std::string name;
  for (const char *p = className; *p; ++p) {
    unsigned char c = (unsigned char)*p;
    name += (isalnum(c) || c == '_' || c == '-') ? char(c) : '_';
  }
  const std::string file = "/lumivex-" + name + "-" + CurrentDisplayKey() + ".sock";
  // a runtime folder too deep for a socket's name (which has room for 107 bytes) gives way to
  // the temporary one: both copies come to the same choice
  std::string dir;
  const bool fits = RuntimeFolder(&dir) && dir.size() + file.size() < sizeof addr->sun_path;
  if (!fits && !PrivateTempFolder(&dir)) return false;
  *path = dir + file;
  if (path->size() >= sizeof addr->sun_path) return false;
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  memcpy(addr->sun_path, path->c_str(), path->size() + 1);
  return true;
}

bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == getuid();
}

// Reads or writes exactly n bytes within the time-out.
bool Transfer(int fd, void *buf, size_t n, bool write) {
  auto *p = static_cast<unsigned char *>(buf);
  while (n) {
    pollfd pf{fd, short(write ? POLLOUT : POLLIN), 0};
    if (poll(&pf, 1, kTimeoutMs) <= 0) return false;
    ssize_t k = write ? ::send(fd, p, n, MSG_NOSIGNAL) : ::recv(fd, p, n, 0);
    if (k <= 0) {
      if (k < 0 && errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= size_t(k);
  }
  return true;
}

int Connect(const sockaddr_un &addr) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Listener {
  std::string path;
  HWND window = nullptr;
  int fd = -1;
  int wake[2] = {-1, -1};
  std::atomic<bool> done{false};
  std::thread thread;

  void Serve(int c) {
    unsigned char header[lvrv::kHeader];
    uint32_t word = 0;
    long n = -1;
    if (SameUser(c) && Transfer(c, header, sizeof header, false)) n = lvrv::ReadHeader(header, &word);
    if (n < 0) return;
    std::vector<unsigned char> bytes(size_t(n) + 1, 0);  // one more, so a text always ends
    if (n && !Transfer(c, bytes.data(), size_t(n), false)) return;
    COPYDATASTRUCT cds{};
    cds.dwData = word;
    cds.cbData = DWORD(n);
    cds.lpData = n ? bytes.data() : nullptr;
    // waited for as long as the window takes (a message box in its handler, a long read): a
    // send given up would leave the record's address in the window's queue after it is gone
    const DWORD_PTR answer = DWORD_PTR(SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    unsigned char out[8];
    for (int k = 0; k < 8; ++k) out[k] = (unsigned char)(uint64_t(answer) >> (8 * k));
    Transfer(c, out, sizeof out, true);
  }

  void Run() {
    for (;;) {
      pollfd pf[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(pf, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (pf[1].revents) break;
      if (!(pf[0].revents & POLLIN)) continue;
      int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Serve(c);
      close(c);
    }
    done = true;
  }
};

std::mutex g_listenersLock;
// Never destroyed: a listener its window did not stop (the process ends without closing it)
// keeps its thread waiting until the process is gone, instead of a joinable thread being
// destroyed at exit, which ends the process abnormally. Its socket goes at exit, and at a
// quick exit (a program that ends at once, its other threads where they stand).
std::map<std::string, std::unique_ptr<Listener>> &g_listeners = *new std::map<std::string, std::unique_ptr<Listener>>;
void RemoveSockets() {
  std::lock_guard<std::mutex> lk(g_listenersLock);
  for (auto &entry : g_listeners) unlink(entry.second->path.c_str());
}
struct SocketsRemovedAtExit {
  SocketsRemovedAtExit() { at_quick_exit(RemoveSockets); }
  ~SocketsRemovedAtExit() { RemoveSockets(); }
} g_removeSockets;

}  // namespace lvrendezvous


extern "C" int LvRendezvousDisplayKey(LPCSTR display, LPSTR buffer, int size) {
  std::string key = lvrendezvous::DisplayKey(display);
  if (!buffer || size <= int(key.size())) return 0;
  memcpy(buffer, key.c_str(), key.size() + 1);
  return int(key.size());
}

extern "C" int LvRendezvousPath(LPCSTR className, LPSTR buffer, int size) {
  sockaddr_un addr;
  std::string path;
  if (!lvrendezvous::SocketAddress(className, &addr, &path) || !buffer || size <= int(path.size())) return 0;
  memcpy(buffer, path.c_str(), path.size() + 1);
  return int(path.size());
}

extern "C" BOOL LvRendezvousListen(LPCSTR className, HWND window) {
  sockaddr_un addr;
  std::string path;
  if (!window || !lvrendezvous::SocketAddress(className, &addr, &path)) return FALSE;
  std::lock_guard<std::mutex> lk(lvrendezvous::g_listenersLock);
  if (lvrendezvous::g_listeners.count(className)) return FALSE;
  // someone answering on the socket listens already; a socket nobody answers is stale
  int probe = lvrendezvous::Connect(addr);
  if (probe >= 0) {
    close(probe);
    return FALSE;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return FALSE;
    unlink(path.c_str());
  }
  auto l = std::make_unique<lvrendezvous::Listener>();
  l->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l->fd < 0) return FALSE;
  mode_t old = umask(077);
  bool bound = bind(l->fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  umask(old);
  if (!bound || listen(l->fd, 8) != 0 || pipe2(l->wake, O_CLOEXEC) != 0) {
    close(l->fd);
    if (bound) unlink(path.c_str());
    return FALSE;
  }
  l->path = path;
  l->window = window;
  lvrendezvous::Listener *raw = l.get();
  l->thread = std::thread([raw] { raw->Run(); });
  lvrendezvous::g_listeners[className] = std::move(l);
  return TRUE;
}

extern "C" void LvRendezvousStop(LPCSTR className) {
  std::unique_ptr<lvrendezvous::Listener> l;
  {
    std::lock_guard<std::mutex> lk(lvrendezvous::g_listenersLock);
    auto it = className ? lvrendezvous::g_listeners.find(className) : lvrendezvous::g_listeners.end();
    if (it == lvrendezvous::g_listeners.end()) return;
    l = std::move(it->second);
    lvrendezvous::g_listeners.erase(it);
  }
  // the socket goes first, so no new peer finds it; a record being served may still be
  // sent to this thread's window, so sent messages are answered while the thread ends
  unlink(l->path.c_str());
  char b = 1;
  (void)!write(l->wake[1], &b, 1);
  while (!l->done) {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    usleep(1000);
  }
  l->thread.join();
  close(l->fd);
  close(l->wake[0]);
  close(l->wake[1]);
}

extern "C" BOOL LvRendezvousRunning(LPCSTR className) {
  sockaddr_un addr;
  std::string path;
  if (!lvrendezvous::SocketAddress(className, &addr, &path)) return FALSE;
  {
    std::lock_guard<std::mutex> lk(lvrendezvous::g_listenersLock);
    if (lvrendezvous::g_listeners.count(className)) return TRUE;
  }
  // a connection that sends nothing: the listener reads no record and lets it go
  int fd = lvrendezvous::Connect(addr);
  if (fd < 0) return FALSE;
  const bool same = lvrendezvous::SameUser(fd);
  close(fd);
  return same ? TRUE : FALSE;
}

extern "C" BOOL LvRendezvousSend(LPCSTR className, const COPYDATASTRUCT *data, LRESULT *answer) {
  sockaddr_un addr;
  std::string path;
  if (!data || (data->cbData && !data->lpData) || data->cbData > lvrv::kMaxBytes ||
      !lvrendezvous::SocketAddress(className, &addr, &path))
    return FALSE;
  int fd = lvrendezvous::Connect(addr);
  if (fd < 0) return FALSE;
  bool ok = lvrendezvous::SameUser(fd);
  if (ok) {
    std::vector<unsigned char> rec = lvrv::MakeRecord(uint32_t(data->dwData), data->lpData, data->cbData);
    ok = lvrendezvous::Transfer(fd, rec.data(), rec.size(), true);
  }
  if (!ok) {
    close(fd);
    return FALSE;
  }
  // the record is the listener's now; its answer is exactly 8 bytes, then the listener closes
  unsigned char in[9];
  bool answered = lvrendezvous::Transfer(fd, in, 8, false);
  if (answered) {
    pollfd pf{fd, POLLIN, 0};
    answered = poll(&pf, 1, lvrendezvous::kTimeoutMs) > 0 && ::recv(fd, in + 8, 1, 0) == 0;
  }
  close(fd);
  uint64_t v = 0;
  for (int k = 0; answered && k < 8; ++k) v |= uint64_t(in[k]) << (8 * k);
  if (answer) *answer = LRESULT(v);
  return TRUE;
}
