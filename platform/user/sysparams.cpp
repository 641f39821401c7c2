// System parameters the system reads.
#include <windows.h>

#include <atomic>

namespace {
std::atomic<int> g_keyboardDelay{1};   // Windows' default: 1 (about 500 ms)
std::atomic<int> g_keyboardSpeed{31};  // Windows' default: 31 (fastest)
std::atomic<int> g_menuShowDelay{400};  // milliseconds before a submenu opens; per process
}  // namespace

// Getters copy a setting out through pvParam and setters take it from uiParam. A getter with a
// null pvParam breaks out of the switch and ends, like an unknown action, in
// ERROR_INVALID_PARAMETER and FALSE.
extern "C" BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT) {
  switch (action) {
    case SPI_GETKEYBOARDDELAY:
      if (!pvParam) break;
      *static_cast<int *>(pvParam) = g_keyboardDelay;
      return TRUE;
    case SPI_GETKEYBOARDSPEED:
      if (!pvParam) break;
      *static_cast<DWORD *>(pvParam) = (DWORD)g_keyboardSpeed;
      return TRUE;
    case SPI_SETKEYBOARDDELAY:
      // Compared while still unsigned, so a negative value passed in becomes huge and is stored as
      // 3.
      g_keyboardDelay = uiParam > 3 ? 3 : (int)uiParam;
      return TRUE;
    case SPI_GETMENUSHOWDELAY:
      if (!pvParam) break;
      *static_cast<DWORD *>(pvParam) = (DWORD)g_menuShowDelay;
      return TRUE;
    case SPI_SETMENUSHOWDELAY:
      // Capped before the cast so the stored int never turns negative: 0x80000000 is kept as
      // 0x7FFFFFFF.
      g_menuShowDelay = uiParam > 0x7FFFFFFF ? 0x7FFFFFFF : (int)uiParam;
      return TRUE;
    case SPI_SETKEYBOARDSPEED:
      g_keyboardSpeed = uiParam > 31 ? 31 : (int)uiParam;
      return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
