// Accelerator tables: from resources or built by the caller, and the key translation.
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {
struct Table {
  std::vector<ACCEL> entries;
};
std::mutex g_mx;
std::map<uintptr_t, std::unique_ptr<Table>> g_tables;
uintptr_t g_next = 0x5A000;

HACCEL addTable(std::vector<ACCEL> entries) {
  std::lock_guard<std::mutex> g(g_mx);
  uintptr_t h = g_next;
  g_next += 8;
  g_tables[h] = std::make_unique<Table>(Table{std::move(entries)});
  return reinterpret_cast<HACCEL>(h);
}

// A copy of the table's entries, or false for a handle that is not a live table.
bool entriesOf(HACCEL h, std::vector<ACCEL> &out) {
  std::lock_guard<std::mutex> g(g_mx);
  auto it = g_tables.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_tables.end()) return false;
  out = it->second->entries;
  return true;
}
// Sends WM_INITMENUPOPUP for each popup on the way from the menu to the item of the command;
// true when the item was found.
bool initPopupsTo(HWND hwnd, HMENU menu, UINT cmd, int depth) {
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    HMENU sub = GetSubMenu(menu, i);
    if (!sub) continue;
    if (GetMenuState(sub, cmd, MF_BYCOMMAND) == UINT(-1)) continue;
    SendMessageA(hwnd, WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(i, FALSE));
    if (depth < 8) initPopupsTo(hwnd, sub, cmd, depth + 1);
    return true;
  }
  return false;
}
}  // namespace

extern "C" HACCEL LoadAcceleratorsA(HINSTANCE inst, LPCSTR name) {
  HRSRC r = FindResourceA(inst, name, RT_ACCELERATOR);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(inst, r);
  const BYTE *p = static_cast<const BYTE *>(LockResource(g));
  DWORD size = SizeofResource(inst, r);
  if (!p) return nullptr;
  std::vector<ACCEL> entries;
  for (DWORD off = 0; off + sizeof(ACCELTABLEENTRY) <= size; off += sizeof(ACCELTABLEENTRY)) {
    ACCELTABLEENTRY e;
    memcpy(&e, p + off, sizeof e);
    entries.push_back(ACCEL{BYTE(e.fFlags & 0x7F), e.wAnsi, e.wId});
    if (e.fFlags & 0x80) break;
  }
  if (entries.empty()) return nullptr;
  return addTable(std::move(entries));
}

extern "C" HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return addTable(std::vector<ACCEL>(entries, entries + count));
}

extern "C" BOOL DestroyAcceleratorTable(HACCEL h) {
  std::lock_guard<std::mutex> g(g_mx);
  return g_tables.erase(reinterpret_cast<uintptr_t>(h)) != 0;
}

extern "C" int CopyAcceleratorTableA(HACCEL h, LPACCEL out, int count) {
  std::vector<ACCEL> e;
  if (!entriesOf(h, e)) return 0;
  if (!out) return int(e.size());
  int n = std::min(count, int(e.size()));
  for (int i = 0; i < n; ++i) out[i] = e[size_t(i)];
  return n;
}

extern "C" int TranslateAcceleratorA(HWND hwnd, HACCEL h, LPMSG msg) {
  if (!msg || !hwnd) return 0;
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  std::vector<ACCEL> entries;
  if (!entriesOf(h, entries)) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0,
       alt = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR || GetKeyState(VK_MENU) < 0;
  for (const ACCEL &a : entries) {
    if (a.fVirt & FVIRTKEY) {
      if (!key || a.key != WORD(msg->wParam)) continue;
      if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != control || bool(a.fVirt & FALT) != alt)
        continue;
    } else {
      if (!chr || a.key != WORD(msg->wParam)) continue;
      if (bool(a.fVirt & FALT) != alt) continue;
    }
    // A command whose menu item is disabled is not sent. The window prepares its menu and the
    // popups that lead to the item as for showing them, so that the state is the current one.
    if (HMENU menu = GetMenu(hwnd)) {
      SendMessageA(hwnd, WM_INITMENU, WPARAM(menu), 0);
      initPopupsTo(hwnd, menu, a.cmd, 0);
      UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
      if (state != UINT(-1) && (state & (MF_DISABLED | MF_GRAYED))) return 1;
    }
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
