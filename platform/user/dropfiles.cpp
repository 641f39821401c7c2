// Dropped files: windows that accept files get WM_DROPFILES with a drop handle, a global
// memory block in the CF_HDROP layout (DROPFILES, then the UTF-8 names). The test driver
// LvDriverDropFiles makes the drops; the shell's query functions read them.
#include <windows.h>
#include <win/shellapi.h>

#include <cstring>
#include <string>

namespace {

// The names of a drop: a view of the block, checked to lie inside it.
struct DropView {
  HGLOBAL mem = nullptr;
  const DROPFILES *head = nullptr;
  const char *names = nullptr;
  size_t size = 0;  // bytes of names
  explicit DropView(HDROP drop) : mem(reinterpret_cast<HGLOBAL>(drop)) {
    SIZE_T total = drop ? GlobalSize(mem) : 0;
    if (total < sizeof(DROPFILES)) return;
    head = static_cast<const DROPFILES *>(GlobalLock(mem));
    if (!head) return;
    if (head->pFiles < sizeof(DROPFILES) || head->pFiles > total || head->fWide) return;
    names = reinterpret_cast<const char *>(head) + head->pFiles;
    size = total - head->pFiles;
  }
  ~DropView() {
    if (head) GlobalUnlock(mem);
  }
  DropView(const DropView &) = delete;
  DropView &operator=(const DropView &) = delete;
  // The index-th name (its length in len), or null.
  const char *name(UINT index, size_t &len) const {
    size_t pos = 0;
    for (UINT i = 0; names && pos < size; ++i) {
      size_t n = strnlen(names + pos, size - pos);
      if (n == 0 || pos + n == size) return nullptr;  // end of the list or an unterminated name
      if (i == index) {
        len = n;
        return names + pos;
      }
      pos += n + 1;
    }
    return nullptr;
  }
  UINT count() const {
    UINT c = 0;
    size_t len;
    while (name(c, len)) ++c;
    return c;
  }
};

}  // namespace

extern "C" void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!IsWindow(hwnd)) return;
  LONG_PTR ex = GetWindowLongPtrA(hwnd, GWL_EXSTYLE);
  ex = accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
  SetWindowLongPtrA(hwnd, GWL_EXSTYLE, ex);
}

extern "C" UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size) {
  DropView v(drop);
  if (!v.names) return 0;
  if (index == 0xFFFFFFFF) return v.count();
  size_t len = 0;
  const char *n = v.name(index, len);
  if (!n) return 0;  // an index out of range gives nothing
  if (!file) return static_cast<UINT>(len);
  if (size == 0) return 0;
  size_t k = len < size - 1 ? len : size - 1;
  if (k < len)
    while (k > 0 && (static_cast<unsigned char>(n[k]) & 0xC0) == 0x80) --k;
  std::memcpy(file, n, k);
  file[k] = 0;
  return static_cast<UINT>(k);
}

extern "C" BOOL DragQueryPoint(HDROP drop, LPPOINT pt) {
  DropView v(drop);
  if (!v.head || !pt) return FALSE;
  *pt = v.head->pt;
  return !v.head->fNC;
}

extern "C" void DragFinish(HDROP drop) {
  if (drop) GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}

extern "C" BOOL LvDriverDropFiles(int x, int y, const LPCSTR *files, int count) {
  POINT screen{x, y};
  HWND target = WindowFromPoint(screen);
  while (target && !(GetWindowLongPtrA(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
    target = (GetWindowLongPtrA(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
  if (!target) return FALSE;
  std::string list;
  for (int i = 0; i < count; ++i)
    if (files && files[i] && *files[i]) list.append(files[i]).push_back('\0');
  list.push_back('\0');
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
  if (!mem) return FALSE;
  auto *d = static_cast<DROPFILES *>(GlobalLock(mem));
  d->pFiles = sizeof(DROPFILES);
  POINT client = screen;
  ScreenToClient(target, &client);
  RECT rc;
  GetClientRect(target, &rc);
  d->fNC = !PtInRect(&rc, client);
  d->pt = d->fNC ? screen : client;
  d->fWide = FALSE;
  std::memcpy(reinterpret_cast<char *>(d) + sizeof(DROPFILES), list.data(), list.size());
  GlobalUnlock(mem);
  if (!PostMessageA(target, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0)) {
    GlobalFree(mem);
    return FALSE;
  }
  return TRUE;
}
