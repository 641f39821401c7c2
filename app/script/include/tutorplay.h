// The tutorial player's pieces that touch the platform: the menu show delay kept for the whole
// tutorial, and the pointer glide.
#pragma once

#include <windows.h>

namespace Tutor {

// Reads the platform's menu show delay when made; Zero() sets it to 0 for a menu animation,
// Restore() puts the value read back, and so does the destructor, whichever way the tutorial
// ends. Nothing is changed when the delay could not be read.
class LVEXPORT MenuDelayKeeper {
 public:
  MenuDelayKeeper();
  ~MenuDelayKeeper();
  MenuDelayKeeper(const MenuDelayKeeper &) = delete;
  MenuDelayKeeper &operator=(const MenuDelayKeeper &) = delete;
  bool Known() const { return known_; }
  DWORD Saved() const { return saved_; }
  void Zero();
  void Restore();

 private:
  DWORD saved_ = 0;
  bool known_ = false;
};

// Glides the pointer to (x, y) in screen coordinates, clamped to the screen, at most 10 pixels
// per axis a step, sleeping one speed unit (milliseconds) after each step.
LVEXPORT void GlidePointer(int x, int y, DWORD speedUnit);

// The screen search: the first window of this process met on a 10-pixel grid over the screen,
// rows from the top, whose control id is id and whose class is cls exactly; null when none.
LVEXPORT HWND FindScreenControl(const char *cls, UINT id);

}  // namespace Tutor
