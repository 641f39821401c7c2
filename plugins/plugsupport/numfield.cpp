// The number fields of the tool panes (psnumfield.h).
#include "psnumfield.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "psclamp.h"

namespace plugsupport {

// The order matters: setting the text makes the field report EN_CHANGE before the call returns, so
// the pane's handler runs inside it, and the caret is placed only afterwards.
void RewriteField(HWND edit, const char *text, int caret) {
  if (!edit) return;
  SetWindowTextA(edit, text);
  const int length = int(strlen(text));
  if (caret < 0) SendMessageA(edit, EM_SETSEL, 0, length);
  else SendMessageA(edit, EM_SETSEL, WPARAM(Clamped(caret, 0, length)), Clamped(caret, 0, length));
}

bool FieldInt(HWND edit, int *value) {
  char text[32] = {};
  if (edit) GetWindowTextA(edit, text, sizeof text);
  char *end = nullptr;
  const long n = strtol(text, &end, 10);
  // strtol leaves end at the start when it finds no digits, and *value then stays unwritten.
  if (end == text) return false;
  *value = int(Clamped<long>(n, -1000000, 1000000));
  return true;
}

bool TypedInt(HWND edit, int low, int high, int *value) {
  int v = 0;
  if (!FieldInt(edit, &v)) return false;
  // With 1..128, 300 becomes 128 at once, while 0 stays in the text and yields 1 below. With
  // 0..100, -5 becomes 0 at once.
  const bool atOnce = v > high || (v < low && low <= 0);
  if (atOnce) {
    char text[16];
    snprintf(text, sizeof text, "%d", Clamped(v, low, high));
    RewriteField(edit, text, int(strlen(text)));
    return false;
  }
  *value = Clamped(v, low, high);
  return true;
}

bool LeftInt(HWND edit, int held) {
  char shown[32] = {}, text[16];
  if (edit) GetWindowTextA(edit, shown, sizeof shown);
  snprintf(text, sizeof text, "%d", held);
  // The texts are compared, not the numbers, so "007" is rewritten as "7".
  if (!strcmp(shown, text)) return false;
  RewriteField(edit, text, int(strlen(text)));
  return true;
}

}  // namespace plugsupport
