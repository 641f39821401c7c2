// The error a tool keeps for the host to show after a failed run.
#include "pserrorbox.h"

int AnswerErrorRequest(LVSITE *s, HINSTANCE module, int request, int *errorText) {
  if (request == 10 && *errorText) {
    char text[128], caption[32];
    if (LoadStringA(module, UINT(*errorText), text, sizeof text) <= 0) text[0] = 0;
    if (LoadStringA(module, 500, caption, sizeof caption) <= 0) caption[0] = 0;
    LVErrorMessageBox(s, 0, text, caption, nullptr, 0x2010);
  }
  *errorText = 0;
  return 0;
}
