// What another process hands the program, read as outside input: the hand-over record of a
// second copy and the descriptor of a shared-memory section.
#pragma once

#include <windows.h>

#include <algorithm>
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

// ---------------------------------------------------------------------------------------
// A container's target-device record (the published layout: 32-bit size, the offsets of the
// driver, device and port names and of the extended mode, then the data). Every offset is
// checked against the record's size, every wide string must end inside the record, the
// extended mode's own size and driver bytes must fit; anything else is refused.
#include <win/commdlg.h>

#include <cstddef>

struct TargetDeviceNames {
  std::string driver, device, port;
  bool hasMode = false;
  DEVMODEA mode{};
};

namespace targetdevice {
inline unsigned Word(const unsigned char *p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline unsigned Dword(const unsigned char *p) { return Word(p) | Word(p + 2) << 16; }
// A wide string of the record as UTF-8 (unpaired surrogates as "?"); false when it does not
// end inside the record.
inline bool WideString(const unsigned char *rec, size_t size, size_t offset, size_t limit, std::string *out) {
  out->clear();
  for (size_t at = offset;; at += 2) {
    if (at + 2 > size || at + 2 > limit) return false;
    unsigned c = Word(rec + at);
    if (c == 0) return true;
    if (c >= 0xD800 && c <= 0xDBFF && at + 4 <= size && at + 4 <= limit) {
      unsigned lo = Word(rec + at + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        at += 2;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = '?';
    if (c < 0x80) {
      *out += char(c);
    } else if (c < 0x800) {
      *out += char(0xC0 | (c >> 6)), *out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *out += char(0xE0 | (c >> 12)), *out += char(0x80 | ((c >> 6) & 0x3F)), *out += char(0x80 | (c & 0x3F));
    } else {
      *out += char(0xF0 | (c >> 18)), *out += char(0x80 | ((c >> 12) & 0x3F));
      *out += char(0x80 | ((c >> 6) & 0x3F)), *out += char(0x80 | (c & 0x3F));
    }
  }
}
// A fixed wide field of n characters as narrow bytes (what fits one byte; others "?").
inline void NarrowField(const unsigned char *w, size_t n, BYTE *out, size_t outSize) {
  memset(out, 0, outSize);
  for (size_t k = 0; k < n && k + 1 < outSize; ++k) {
    unsigned c = Word(w + 2 * k);
    if (!c) break;
    out[k] = BYTE(c < 0x100 ? c : '?');
  }
}
constexpr size_t kHeader = 12;         // size and four offsets
constexpr size_t kModeFixed = 76;      // the wide mode up to and including its fields word
constexpr size_t kNarrowHead = offsetof(DEVMODEA, dmFormName) - 32;  // numbers between the two names
}  // namespace targetdevice

inline bool ReadTargetDevice(const void *record, size_t available, TargetDeviceNames *out) {
  using namespace targetdevice;
  const auto *rec = static_cast<const unsigned char *>(record);
  if (!rec || available < kHeader) return false;
  const size_t size = Dword(rec);
  if (size < kHeader || size > available) return false;
  const size_t offs[4] = {Word(rec + 4), Word(rec + 6), Word(rec + 8), Word(rec + 10)};
  std::string *names[3] = {&out->driver, &out->device, &out->port};
  for (int k = 0; k < 3; ++k) {
    names[k]->clear();
    if (offs[k] == 0) continue;
    if (offs[k] < kHeader || offs[k] >= size) return false;
    if (!WideString(rec, size, offs[k], size, names[k])) return false;
  }
  out->hasMode = false;
  out->mode = DEVMODEA{};
  if (offs[3] != 0) {
    const size_t at = offs[3];
    if (at < kHeader || at + kModeFixed > size) return false;
    const unsigned char *w = rec + at;
    const size_t dmSize = Word(w + 68), extra = Word(w + 70);
    if (dmSize < kModeFixed || at + dmSize + extra > size) return false;
    DEVMODEA &m = out->mode;
    NarrowField(w, 32, m.dmDeviceName, sizeof m.dmDeviceName);
    auto *dst = reinterpret_cast<unsigned char *>(&m);
    // the numbers between the names, then the form name, then the numbers after it, as far
    // as the wide record holds them
    memcpy(dst + 32, w + 64, std::min(kNarrowHead, dmSize - 64));
    const size_t formW = 64 + kNarrowHead;
    if (dmSize >= formW + 64) NarrowField(w + formW, 32, m.dmFormName, sizeof m.dmFormName);
    const size_t tailA = offsetof(DEVMODEA, dmLogPixels), tailW = formW + 64;
    if (dmSize > tailW) memcpy(dst + tailA, w + tailW, std::min(sizeof(DEVMODEA) - tailA, dmSize - tailW));
    m.dmSize = WORD(sizeof(DEVMODEA));
    m.dmDriverExtra = 0;
    out->hasMode = true;
  }
  return true;
}
