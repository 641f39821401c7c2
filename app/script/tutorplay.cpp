// The tutorial player's menu show delay and pointer glide.
#include <tutorlesson.h>
#include <tutorplay.h>

#include <cstring>

namespace Tutor {

MenuDelayKeeper::MenuDelayKeeper() {
  // A failed read leaves known_ false, and Zero and Restore then do nothing, so a delay that could
  // not be put back is never changed.
  known_ = SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &saved_, 0) != FALSE;
}

MenuDelayKeeper::~MenuDelayKeeper() { Restore(); }

void MenuDelayKeeper::Zero() {
  if (known_) SystemParametersInfoA(SPI_SETMENUSHOWDELAY, 0, nullptr, 0);
}

void MenuDelayKeeper::Restore() {
  if (known_) SystemParametersInfoA(SPI_SETMENUSHOWDELAY, saved_, nullptr, 0);
}

void GlidePointer(int x, int y, DWORD speedUnit) {
  // Right and bottom are the last pixels, 1023 for a width of 1024.
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
  POINT target = ClampToScreen(POINT{x, y}, screen), cur{};
  // With no readable position the glide starts at its target, so the loop ends before any move.
  if (!GetCursorPos(&cur)) cur = target;
  while (cur.x != target.x || cur.y != target.y) {
    cur = GlideStep(cur, target);
    SetCursorPos(cur.x, cur.y);
    Sleep(speedUnit);
  }
}

HWND FindScreenControl(const char *cls, UINT id) {
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const DWORD self = GetCurrentProcessId();
  HWND found = nullptr;
  ScreenGridSearch(screen, [&](int x, int y) {
    HWND h = WindowFromPoint(POINT{x, y});
    if (!h || static_cast<UINT>(GetDlgCtrlID(h)) != id) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    char name[64] = {};
    // Control ids repeat across programs, so process and class must match too; a class name over
    // 63 characters cannot match, as the buffer cuts it.
    if (pid != self || GetClassNameA(h, name, sizeof name) <= 0 || strcmp(name, cls) != 0) return false;
    found = h;
    return true;
  }, nullptr);
  return found;
}

}  // namespace Tutor
