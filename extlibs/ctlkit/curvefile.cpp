// Curve files (".LVC"): "LVC1" and four 256-byte curves.
#include "ctlcurvefile.h"

#include <cstring>

namespace {

// Holds no terminating zero, so it is compared and copied as exactly 4 bytes, not as a string.
const char kMagic[4] = {'L', 'V', 'C', '1'};

}  // namespace

// The size must match exactly even when fewer than four curves are wanted; curves needs room for
// count * 256 bytes and stays untouched when 0 is returned.
int CtlParseCurveFile(const void *data, size_t size, BYTE *curves, int count) {
  if (!data || !curves || count < 1 || count > 4 || size != CTLKIT_CURVEFILE_SIZE) return 0;
  const BYTE *p = static_cast<const BYTE *>(data);
  if (std::memcmp(p, kMagic, 4) != 0) return 0;
  std::memcpy(curves, p + 4, size_t(count) * 256);
  return 1;
}

int CtlReadCurveFile(const char *path, HWND, const char *path2, int count, BYTE *curves, int) {
  // A null or empty path falls back to path2.
  const char *name = path && *path ? path : path2;
  if (!name || !curves || count < 1 || count > 4) return 0;
  HANDLE f = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  BYTE buf[CTLKIT_CURVEFILE_SIZE + 1];
  DWORD got = 0;
  // one byte more than the layout: a longer file is not a curve file
  const BOOL ok = ReadFile(f, buf, sizeof buf, &got, nullptr);
  CloseHandle(f);
  // Passing got rather than the buffer's size lets the parser's size test refuse short files too.
  return ok ? CtlParseCurveFile(buf, got, curves, count) : 0;
}

int CtlWriteCurveFile(const char *path, HWND, const char *path2, int count, const BYTE *curves, int) {
  const char *name = path && *path ? path : path2;
  if (!name || !curves || count < 1 || count > 4) return 0;
  // Must hold 4 + 4 * 256 = 1028 bytes: the last curve byte (k = 3, i = 255) lands at index 1027.
  BYTE buf[CTLKIT_CURVEFILE_SIZE];
  std::memcpy(buf, kMagic, 4);
  // fewer curves than four leave the others as the identity
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) buf[4 + 256 * k + i] = k < count ? curves[256 * k + i] : BYTE(i);
  // CREATE_ALWAYS empties an existing file at once, so a write that then fails has already lost
  // the old curves.
  HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  DWORD put = 0;
  const BOOL ok = WriteFile(f, buf, sizeof buf, &put, nullptr);
  CloseHandle(f);
  return ok && put == sizeof buf;
}
