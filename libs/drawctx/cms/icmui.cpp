// icmui.so ("ICMUI.DLL"): the colour-matching dialog entry points. The system binds them
// with the colour-management module but shows no such dialog; they answer that the dialog
// is not available.
#include <windows.h>

extern "C" {
LVEXPORT BOOL SetupColorMatchingA(void *) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
LVEXPORT BOOL SetupColorMatchingW(void *) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
}
