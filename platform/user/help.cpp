// Help requests: WinHelpA records each request and lets a replaceable handler answer it.
// There is no help viewer; the default handler only checks that the help file exists.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <mutex>
#include <vector>

namespace {

std::mutex g_helpMx;
std::vector<LVHELPRECORD> g_requests;

BOOL defaultHelpHandler(HWND, LPCSTR file, UINT command, ULONG_PTR, void *) {
  if (command == HELP_QUIT) return TRUE;
  if (!file || !*file) return FALSE;
  // the help file may be named with a window after ">" ("file.hlp>main")
  std::string path(file);
  size_t gt = path.find('>');
  if (gt != std::string::npos) path.resize(gt);
  // names are found without regard to case, as every path of the platform
  DWORD attr = GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

LVHELPHANDLER g_helpHandler = defaultHelpHandler;
void *g_helpUser = nullptr;

}  // namespace

extern "C" BOOL WinHelpA(HWND window, LPCSTR file, UINT command, ULONG_PTR data) {
  LVHELPRECORD r{};
  r.window = window;
  if (file) {
    // cut at a character boundary within the record's field
    size_t n = strnlen(file, sizeof r.file - 1);
    if (n == sizeof r.file - 1)
      while (n > 0 && (static_cast<unsigned char>(file[n]) & 0xC0) == 0x80) --n;
    std::memcpy(r.file, file, n);
  }
  r.command = command;
  r.data = data;
  if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data) {
    const DWORD *p = reinterpret_cast<const DWORD *>(data);
    while (r.pairCount < LV_HELP_MAXPAIRS && (p[0] || p[1])) {
      r.pairs[r.pairCount][0] = p[0];
      r.pairs[r.pairCount][1] = p[1];
      ++r.pairCount;
      p += 2;
    }
  }
  LVHELPHANDLER h;
  void *user;
  {
    std::lock_guard<std::mutex> lk(g_helpMx);
    h = g_helpHandler;
    user = g_helpUser;
  }
  r.answer = h(window, file, command, data, user) ? TRUE : FALSE;
  {
    std::lock_guard<std::mutex> lk(g_helpMx);
    if (g_requests.size() < 10000) g_requests.push_back(r);
  }
  return r.answer;
}

extern "C" LVHELPHANDLER LvSetHelpHandler(LVHELPHANDLER handler, void *user) {
  std::lock_guard<std::mutex> lk(g_helpMx);
  LVHELPHANDLER old = g_helpHandler;
  g_helpHandler = handler ? handler : defaultHelpHandler;
  g_helpUser = user;
  return old;
}

extern "C" int LvGetHelpRequestCount(void) {
  std::lock_guard<std::mutex> lk(g_helpMx);
  return static_cast<int>(g_requests.size());
}

extern "C" BOOL LvGetHelpRequest(int index, LVHELPRECORD *record) {
  std::lock_guard<std::mutex> lk(g_helpMx);
  if (!record || index < 0 || index >= static_cast<int>(g_requests.size())) return FALSE;
  *record = g_requests[index];
  return TRUE;
}

extern "C" void LvClearHelpRequests(void) {
  std::lock_guard<std::mutex> lk(g_helpMx);
  g_requests.clear();
}
