// The colour-management settings the program hands over (ordinal 55): kept for the
// controls that show colours; a record without its tag is refused.
#include <windows.h>

#include <cstring>
#include <mutex>

namespace {

#pragma pack(push, 4)
struct ColorManagementRecord {
  DWORD tag;  // 0x49434D02
  DWORD off;
  DWORD proofing;
  char monitor[260];
  char target[260];
  DWORD renderIntent;
  DWORD proofIntent;
};
#pragma pack(pop)
static_assert(sizeof(ColorManagementRecord) == 540);

std::mutex g_mx;
ColorManagementRecord g_cms = {0x49434D02, 1, 0, {}, {}, 4, 4};

}  // namespace

extern "C" {

BOOL CtlSetColorManagement(const void *record) {
  if (!record) return FALSE;
  ColorManagementRecord r;
  memcpy(&r, record, sizeof r);
  if (r.tag != 0x49434D02) return FALSE;
  r.monitor[259] = r.target[259] = 0;
  std::lock_guard<std::mutex> lk(g_mx);
  g_cms = r;
  return TRUE;
}

// A copy of the settings in force (540 bytes).
BOOL CtlGetColorManagement(void *out) {
  if (!out) return FALSE;
  std::lock_guard<std::mutex> lk(g_mx);
  memcpy(out, &g_cms, sizeof g_cms);
  return TRUE;
}

}  // extern "C"
