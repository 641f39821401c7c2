// The tutorial player's menu show delay and pointer glide.
#include <tutorlesson.h>
#include <tutorplay.h>

namespace Tutor {

MenuDelayKeeper::MenuDelayKeeper() {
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
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
  POINT target = ClampToScreen(POINT{x, y}, screen), cur{};
  if (!GetCursorPos(&cur)) cur = target;
  while (cur.x != target.x || cur.y != target.y) {
    cur = GlideStep(cur, target);
    SetCursorPos(cur.x, cur.y);
    Sleep(speedUnit);
  }
}

}  // namespace Tutor
