// Small shell windows and helpers: image-window helpers, the main windows' enabling, the
// wait class, the About box, the section another process hands over, and the single-instance
// hand-over.
#include <win/oleauto.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <lvex40doc.h>
#if LV_IMAGE_DIALOGS
#include <xformdialogs.h>
#endif

#include "docopen.h"
#include "shell.h"

// ---- image windows

BOOL IsImageViewWnd(HWND window) {
  if (!window || !::IsWindow(window)) return FALSE;
  char cls[64] = "";
  ::GetClassNameA(window, cls, sizeof cls);
  return strcmp(cls, App().m_viewClass.c_str()) == 0;
}
void *GetViewOfImageWnd(HWND w) { return IsImageViewWnd(w) ? reinterpret_cast<void *>(::GetWindowLongPtrA(w, 0)) : nullptr; }
void *GetDocOfImageWnd(HWND w) { return IsImageViewWnd(w) ? reinterpret_cast<void *>(::GetWindowLongPtrA(w, 8)) : nullptr; }
void SetViewOfImageWnd(HWND w, void *view) {
  if (IsImageViewWnd(w)) ::SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(view));
}
void SetDocOfImageWnd(HWND w, void *doc) {
  if (IsImageViewWnd(w)) ::SetWindowLongPtrA(w, 8, reinterpret_cast<LONG_PTR>(doc));
}

HWND GetTopLevelParentWnd(HWND w) {
  if (!w || !::IsWindow(w)) return App().m_mainFrame ? App().m_mainFrame->m_hWnd : nullptr;
  while ((::GetWindowLongA(w, GWL_STYLE) & WS_CHILD) && ::GetParent(w)) w = ::GetParent(w);
  return w;
}

HWND GetActiveImageTopWnd() { return GetTopLevelParentWnd(IsImageViewWnd(App().m_activeImage) ? App().m_activeImage : nullptr); }
CWnd *GetActiveImageTopCWnd() { return CWnd::FromHandle(GetActiveImageTopWnd()); }

namespace {
// What each disabling took away, the newest last. Enabling gives back only those windows: one
// that was disabled already (the main frame under a modal dialog, when a file handed over by a
// second start is read meanwhile) stays so when the progress or the error box over it ends.
struct Disabling {
  HWND except;
  std::vector<HWND> windows;
};
std::vector<Disabling> g_disablings;
}  // namespace

void EnableMainWindows(HWND except, BOOL enable) {
  CMainFrame *f = App().m_mainFrame;
  if (!f || !f->m_hWnd) return;
  if (enable) {
    for (auto it = g_disablings.rbegin(); it != g_disablings.rend(); ++it) {
      if (it->except != except) continue;
      const std::vector<HWND> windows = std::move(it->windows);
      g_disablings.erase(std::next(it).base());
      for (HWND w : windows)
        if (::IsWindow(w)) ::EnableWindow(w, TRUE);
      return;
    }
  }
  HWND main = f->m_hWnd;
  DWORD thread = ::GetWindowThreadProcessId(main, nullptr);
  std::vector<HWND> tops;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) tops.push_back(w);
  Disabling taken{except, {}};
  for (HWND w : tops) {
    if (w == except || ::GetWindowThreadProcessId(w, nullptr) != thread) continue;
    if (w != main && ::GetWindow(w, GW_OWNER) != main) continue;
    if (!enable && ::IsWindowEnabled(w)) taken.windows.push_back(w);
    ::EnableWindow(w, enable);
  }
  if (!enable) g_disablings.push_back(std::move(taken));
}

// ---- the list of active-image sources

namespace {
WndEnumSource *g_head = nullptr;

bool Listed(WndEnumSource *s) {
  for (WndEnumSource *p = g_head; p; p = p->next)
    if (p == s) return true;
  return false;
}
void Unlink(WndEnumSource *s) {
  if (!Listed(s)) return;
  if (s->prev) s->prev->next = s->next;
  else g_head = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
}
// The views are told when the current source's window changes (the view part's notices).
void Announce(WndEnumSource *from, WndEnumSource *to) {
  if (from == to) return;
  HWND a = from ? GetWndEnumWindow(from) : nullptr, b = to ? GetWndEnumWindow(to) : nullptr;
  if (a == b) return;
  if (a) App().m_activeImage = App().m_activeImage == a ? nullptr : App().m_activeImage;
  if (b) App().m_activeImage = b;
}
// The image view of an MDI child, null when it has none (the icon titles have an owner).
HWND ViewOfChild(HWND child) {
  if (!child || GetWindow(child, GW_OWNER)) return nullptr;
  HWND v = GetWindow(child, GW_CHILD);
  return IsImageViewWnd(v) ? v : nullptr;
}
}  // namespace

static WndEnumSource *NewSource(int all, HWND client, void *doc) {
  auto *s = static_cast<WndEnumSource *>(LocalAlloc(LPTR, sizeof(WndEnumSource)));
  if (!s) return nullptr;
  s->allImages = all;
  s->client = client;
  s->document = doc;
  LinkWndEnum(s);
  return s;
}

WndEnumSource *BeginImageWndEnum() {
  CMainFrame *f = App().m_mainFrame;
  return NewSource(1, f ? f->m_hWndMDIClient : nullptr, nullptr);
}
WndEnumSource *BeginDocWndEnum(void *document) { return NewSource(0, nullptr, document); }

void LinkWndEnum(WndEnumSource *s) {
  if (!s) return;
  WndEnumSource *old = g_head;
  Unlink(s);
  s->next = g_head;
  if (g_head) g_head->prev = s;
  g_head = s;
  Announce(old, g_head);
}

void EndWndEnum(WndEnumSource *s) {
  if (!s) return;
  WndEnumSource *old = g_head;
  if (Listed(s)) {
    Unlink(s);
    Announce(old, g_head);
  }
  LocalFree(s);
}

WndEnumSource *GetCurrentWndEnum() { return g_head; }

HWND GetWndEnumWindow(WndEnumSource *s) {
  if (!s) return nullptr;
  if (!s->allImages) return docwin::ViewWindow(s->document);
  if (!s->client || !IsWindow(s->client)) return nullptr;
  HWND active = reinterpret_cast<HWND>(SendMessageA(s->client, WM_MDIGETACTIVE, 0, 0));
  return ViewOfChild(active);
}

// Image windows in the order the host walks them: each source from the newest, a document
// source its document's view, an all-images source the view of each MDI child in z-order.
HWND NextImageWnd(HWND previous) {
  if (!previous) {
    if (!g_head) return nullptr;
    if (!g_head->allImages) return docwin::ViewWindow(g_head->document);
    HWND first = g_head->client ? GetWindow(g_head->client, GW_CHILD) : nullptr;
    return first ? GetWindow(first, GW_CHILD) : nullptr;
  }
  bool found = false;
  for (WndEnumSource *s = g_head; s; s = s->next) {
    std::vector<HWND> contributed;
    if (!s->allImages) {
      contributed.push_back(docwin::ViewWindow(s->document));
    } else if (s->client && IsWindow(s->client)) {
      for (HWND c = GetWindow(s->client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (HWND v = ViewOfChild(c)) contributed.push_back(v);
    }
    for (HWND w : contributed) {
      if (found) return w;
      if (w == previous) found = true;
    }
  }
  return nullptr;
}

namespace {

// A work area of an image window's document by kind, without a reference of its own (the
// document holds one); null for any other window.
ZkWA2000::WA *WAOfImageWnd(HWND w, int kind) {
  void *d = IsImageViewWnd(w) ? GetDocOfImageWnd(w) : nullptr;
  CLvex40Doc *doc = docwin::IsOpen(d) ? ImageDocument(d) : nullptr;
  ZkWA2000::WA *wa = doc ? doc->GetWorkArea(kind) : nullptr;
  if (wa) wa->Release();
  return wa;
}

HWND SearchImageWnd(ZkWA2000::WA *wa, HWND previous, ZkWA2000::WA *(*of)(HWND)) {
  if (!wa) return nullptr;
  for (HWND w = NextImageWnd(previous); w; w = NextImageWnd(w))
    if (of(w) == wa) return w;
  return nullptr;
}

}  // namespace

ZkWA2000::WA *GetEditWAOfImageWnd(HWND w) { return WAOfImageWnd(w, 0); }
ZkWA2000::WA *GetPreviewWAOfImageWnd(HWND w) { return WAOfImageWnd(w, 1); }

HWND SearchImageWndByEditWA(ZkWA2000::WA *wa, HWND previous) {
  return SearchImageWnd(wa, previous, GetEditWAOfImageWnd);
}
HWND SearchImageWndByPreviewWA(ZkWA2000::WA *wa, HWND previous) {
  return SearchImageWnd(wa, previous, GetPreviewWAOfImageWnd);
}

BOOL RegisterWaitWndClass(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.style = 0x2000 /* byte-aligned window */ | CS_SAVEBITS;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(INT_PTR(16));
  wc.lpszClassName = "ZK_WAITDLGCLASS32";
  return RegisterClassA(&wc) != 0;
}

// ---- About box

// The image commands' formatting of a byte count (the same rule where the build has no image
// commands).
std::string FormatByteSize(ULONGLONG bytes) {
  const long long v = bytes > ULONGLONG(LLONG_MAX) ? LLONG_MAX : (long long)bytes;
#if LV_IMAGE_DIALOGS
  return std::string(static_cast<LPCSTR>(FormatImageByteSize(v)));
#else
  const char *unit = "";
  double d = double(v);
  if (v >= 1024) {
    if (v < (1LL << 20)) unit = "Kb", d /= 1024;
    else if (v < (1LL << 30)) unit = "Mb", d /= double(1LL << 20);
    else unit = "Gb", d /= double(1LL << 30);
  }
  const long long tenths = (long long)std::floor(d * 10 + 0.5);
  char b[64];
  if (tenths % 10 == 0 || v < 1024) snprintf(b, sizeof b, "%lli %s", v < 1024 ? v : tenths / 10, unit);
  else snprintf(b, sizeof b, "%lli,%i %s", tenths / 10, int(tenths % 10), unit);
  return b;
#endif
}

namespace {
LRESULT CALLBACK AboutBitmapProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_SETTEXT: {
      const char *name = reinterpret_cast<const char *>(lp);
      if (name && *name) {
        HBITMAP b = LoadBitmapA(AfxGetResourceHandle(), name);
        if (b) {
          if (HGDIOBJ old = reinterpret_cast<HGDIOBJ>(::GetWindowLongPtrA(w, 8))) DeleteObject(old);
          ::SetWindowLongPtrA(w, 8, reinterpret_cast<LONG_PTR>(b));
          InvalidateRect(w, nullptr, TRUE);
        }
      }
      return 0;
    }
    case WM_CREATE: return 0;
    case WM_PAINT: {
      HBITMAP b = reinterpret_cast<HBITMAP>(::GetWindowLongPtrA(w, 8));
      if (!b) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      BITMAP bm = {};
      GetObjectA(b, sizeof bm, &bm);
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, b);
      BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
      SelectObject(mem, old);
      DeleteDC(mem);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      ::PostMessageA(::GetParent(w), WM_COMMAND, ::GetDlgCtrlID(w) & 0xFFFF, reinterpret_cast<LPARAM>(w));
      return 0;
    case WM_DESTROY:
      if (HGDIOBJ b = reinterpret_cast<HGDIOBJ>(::GetWindowLongPtrA(w, 8))) DeleteObject(b);
      ::SetWindowLongPtrA(w, 8, 0);
      return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

INT_PTR CALLBACK AboutProc(HWND d, UINT m, WPARAM wp, LPARAM) {
  switch (m) {
    case WM_INITDIALOG: {
      MEMORYSTATUSEX ms = {};
      ms.dwLength = sizeof ms;
      GlobalMemoryStatusEx(&ms);  // 64-bit sizes
      SetDlgItemTextA(d, IDC_ABOUT_MEMORY, FormatByteSize(ms.ullAvailPhys).c_str());
      int drive = _getdrive();
      char letter = char('A' + (drive > 0 ? drive - 1 : 2));
      char root[4] = {letter, ':', '\\', 0};
      ULARGE_INTEGER free = {}, total = {}, totalFree = {};
      char text[128];
      if (GetDiskFreeSpaceExA(root, &free, &total, &totalFree)) {
        char fmt[64] = "%s Free on %c:";
        LoadStringA(AfxGetResourceHandle(), IDS_DISKFREE, fmt, sizeof fmt);
        snprintf(text, sizeof text, fmt, FormatByteSize(totalFree.QuadPart).c_str(), letter);
      } else if (LoadStringA(AfxGetResourceHandle(), IDS_UNAVAILABLE, text, sizeof text) <= 0) {
        snprintf(text, sizeof text, "Unavailable");
      }
      SetDlgItemTextA(d, IDC_ABOUT_DISK, text);
      SetDlgItemTextA(d, IDC_ABOUT_LOGO, "LOGO");
      RECT r, desk;
      GetWindowRect(d, &r);
      GetWindowRect(GetDesktopWindow(), &desk);
      SetWindowPos(d, nullptr, (desk.right - (r.right - r.left)) / 2, (desk.bottom - (r.bottom - r.top)) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
      return 1;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(d, IDOK);
      return 1;
    case WM_LBUTTONDBLCLK: return 1;
  }
  return 0;
}
}  // namespace

BOOL RegisterAboutBitmapClass(HINSTANCE instance) {
  WNDCLASSA wc = {};
  wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
  wc.lpfnWndProc = AboutBitmapProc;
  wc.cbWndExtra = 16;
  wc.hInstance = instance;
  wc.hbrBackground = HBRUSH(INT_PTR(6));
  wc.lpszClassName = "ZK_ABOUTBITMAPCLASS32";
  return RegisterClassA(&wc) != 0;
}
void UnregisterAboutBitmapClass(HINSTANCE instance) { UnregisterClassA("ZK_ABOUTBITMAPCLASS32", instance); }

INT_PTR RunAboutBox(HWND owner) {
  HINSTANCE inst = AfxGetResourceHandle();
  RegisterAboutBitmapClass(inst);
  INT_PTR r = DialogBoxParamA(inst, MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutProc, 0);
  UnregisterAboutBitmapClass(inst);
  return r;
}

// ---- the section another process hands over

CapSection::CapSection(const char *descriptor)
    : view(nullptr), name{}, wideName(nullptr), ownerSection(0), mapping(nullptr), ownerWindow(0) {
  ParseCapDescriptor(descriptor, &ownerSection, &ownerWindow, name);
  WCHAR wide[52] = {};
  for (size_t k = 0; name[k]; ++k) wide[k] = WCHAR((unsigned char)name[k]);
  wideName = SysAllocString(reinterpret_cast<LPCOLESTR>(wide));
  if (name[0]) mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (mapping) view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
}

CapSection &CapSection::operator=(const CapSection &o) {
  if (this != &o) {
    view = o.view;
    memcpy(name, o.name, sizeof name);
    wideName = o.wideName;
    ownerSection = o.ownerSection;
    mapping = o.mapping;
    ownerWindow = o.ownerWindow;
  }
  return *this;
}

CapSection::~CapSection() {
  if (wideName) SysFreeString(reinterpret_cast<BSTR>(wideName));
  if (view) UnmapViewOfFile(view);
  if (mapping) CloseHandle(mapping);
  // The section handle belongs to the owner's process: only the owner closes it.
  HWND owner = reinterpret_cast<HWND>(uintptr_t(ownerWindow));
  if (ownerWindow && ::IsWindow(owner) && ::GetWindowThreadProcessId(owner, nullptr))
    ::SendMessageA(owner, 0x7EA, 0, LPARAM(ownerSection));
}

void *CapSection::operator new(size_t size) {
  void *p = malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void CapSection::operator delete(void *p) {
  if (p) free(p);
}

// ---- single instance

bool SendFileToRunningInstance(const char *path) {
  if (!path || strlen(path) > HANDOVER_BYTES - 1) return false;
  char buffer[HANDOVER_BYTES] = {};
  memcpy(buffer, path, strlen(path));
  COPYDATASTRUCT cds = {HANDOVER_DATAWORD, HANDOVER_BYTES, buffer};
  // the running copy has the path once it took the record, whether or not it answers in time
  // (a message box of its own up, a long read): this copy ends in any case
  LRESULT answer = 0;
  return LvRendezvousSend(App().m_frameClass.c_str(), &cds, &answer);
}
