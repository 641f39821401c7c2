// What another process hands the program, read as outside input: the hand-over record of a
// second copy and the descriptor of a shared-memory section.
#pragma once

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#define HANDOVER_DATAWORD 0x1FF90
#define HANDOVER_BYTES 260

// The path a hand-over record carries: data word 0x1FF90, at most 260 bytes, a terminator
// within them and a path before it; anything else is refused.
inline bool ReadHandOver(const COPYDATASTRUCT *data, std::string *path) {
  if (!data || data->dwData != HANDOVER_DATAWORD || !data->lpData || data->cbData == 0 ||
      data->cbData > HANDOVER_BYTES)
    return false;
  const char *p = static_cast<const char *>(data->lpData);
  size_t n = strnlen(p, data->cbData);
  if (n == data->cbData || n == 0) return false;
  if (path) path->assign(p, n);
  return true;
}

// Eight hexadecimal digits of the owner's section handle, eight of the owner window, then
// the section's name, cut to 51 characters. True when both numbers were read.
inline bool ParseCapDescriptor(const char *d, DWORD *section, DWORD *window, char name[52]) {
  *section = *window = 0;
  name[0] = 0;
  if (!d) return false;
  size_t len = strnlen(d, 16);
  DWORD *out[2] = {section, window};
  bool ok = true;
  for (int g = 0; g < 2; ++g) {
    char group[9] = {};
    size_t from = size_t(g) * 8;
    if (from < len) memcpy(group, d + from, len - from < 8 ? len - from : 8);
    char *end = group;
    unsigned long v = strtoul(group, &end, 16);
    if (end == group || group[0] == '-' || group[0] == '+' || isspace((unsigned char)group[0])) ok = false;
    *out[g] = DWORD(v);
  }
  if (len == 16) {
    const char *n = d + 16;
    size_t k = strnlen(n, 51);
    memcpy(name, n, k);
    name[k] = 0;
  }
  return ok;
}
