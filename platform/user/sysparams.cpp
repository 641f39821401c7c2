// System parameters the system reads.
#include <windows.h>

#include <atomic>

namespace {
std::atomic<int> g_keyboardDelay{1};   // Windows' default: 1 (about 500 ms)
std::atomic<int> g_keyboardSpeed{31};  // Windows' default: 31 (fastest)
}  // namespace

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
      g_keyboardDelay = uiParam > 3 ? 3 : (int)uiParam;
      return TRUE;
    case SPI_SETKEYBOARDSPEED:
      g_keyboardSpeed = uiParam > 31 ? 31 : (int)uiParam;
      return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
