// Names of registered tools for undo steps and messages.
#include "pstoolname.h"

#include <cstdint>

// Returns the length of the menu name without its ampersands, or -1 on failure.
int GetPlainToolMenuName(LVSITE *site, WORD toolId, char *buffer, int size) {
  if (!buffer || size <= 0) return -1;
  buffer[0] = 0;
  char name[256] = {};
  if (LVGetRegToolMenuName(site, reinterpret_cast<const void *>(uintptr_t(toolId)), 1, name, sizeof name) < 0)
    return -1;
  int n = 0;
  // One byte is kept for the closing zero.
  for (const char *p = name; *p && n < size - 1; ++p)
    if (*p != '&') buffer[n++] = *p;
  // never end inside a UTF-8 character
  while (n > 0 && (static_cast<unsigned char>(buffer[n - 1]) & 0xC0) == 0x80) {
    int start = n - 1;
    while (start > 0 && (static_cast<unsigned char>(buffer[start]) & 0xC0) == 0x80) --start;
    const unsigned char lead = static_cast<unsigned char>(buffer[start]);
    const int len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // When two bytes of a three-byte character fitted, start + 3 exceeds n and the whole character
    // is dropped.
    if (start + len <= n) break;
    n = start;
  }
  buffer[n] = 0;
  return n;
}
