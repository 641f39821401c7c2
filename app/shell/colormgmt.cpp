// Colour management (colormgmt.h).
#include "colormgmt.h"

#include <icm.h>

#include <cstdio>
#include <cstring>

namespace cms {

namespace {

HMODULE g_mscms = nullptr, g_icmui = nullptr;
bool g_available = false;
BOOL (*g_getStandard)(LPCSTR, DWORD, LPSTR, LPDWORD) = nullptr;

void CopyText(char (&to)[260], const std::string &from) { std::snprintf(to, sizeof to, "%s", from.c_str()); }

}  // namespace

bool BindColorManagement() {
  g_available = false;
  if (!g_mscms) g_mscms = LoadLibraryA("MSCMS.DLL");
  if (!g_icmui) g_icmui = LoadLibraryA("ICMUI.DLL");
  if (!g_mscms || !g_icmui) return false;
  // every name in binding order; the first one missing ends the binding
#define LV_BIND_MSCMS(name) \
  if (!GetProcAddress(g_mscms, #name)) return false;
#define LV_BIND_ICMUI(name) \
  if (!GetProcAddress(g_icmui, #name)) return false;
  LV_MSCMS_ENTRIES(LV_BIND_MSCMS)
  LV_ICMUI_ENTRIES(LV_BIND_ICMUI)
#undef LV_BIND_MSCMS
#undef LV_BIND_ICMUI
  g_getStandard = LvProc<BOOL (*)(LPCSTR, DWORD, LPSTR, LPDWORD)>(GetProcAddress(g_mscms, "GetStandardColorSpaceProfileA"));
  g_available = true;
  return true;
}

void UnbindColorManagement() {
  g_available = false;
  g_getStandard = nullptr;
  if (g_mscms) FreeLibrary(g_mscms);
  if (g_icmui) FreeLibrary(g_icmui);
  g_mscms = g_icmui = nullptr;
}

bool IsICMAvailable() { return g_available; }

int IntentToDialog(int g) {
  switch (g) {
    case 1: return 2;
    case 2: return 1;
    case 4: return 0;
    case 8: return 3;
    default: return 255;
  }
}

int IntentFromDialog(int i) {
  switch (i) {
    case 2: return 1;
    case 1: return 2;
    case 0: return 4;
    case 3: return 8;
    default: return 255;
  }
}

void ColorMatchSettings::LoadSystemDefaults() {
  display[0] = 0;
  // no display profile here: the standard profile of the Windows colour space, else the name
  char b[260] = {};
  DWORD n = sizeof b;
  if (g_getStandard && g_getStandard(nullptr, 0x57696E20u, b, &n))
    CopyText(monitor, b);
  else
    CopyText(monitor, kSRGBName);
  char device[260] = {};
  GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string name(device);
  name = name.substr(0, name.find(','));
  CopyText(printer, name);
  // a printer's own profile comes with the printer's device context; none is known here
  printerProfile[0] = 0;
  CopyText(target, printerProfile);
}

void ApplyColorMatchingDialog(ColorMatchSettings &s, const DialogResult &r) {
  s.off = (r.flags & 1) ? 1 : 0;
  s.proofing = (r.flags & 2) ? 1 : 0;
  if (r.flags & 4) s.renderIntent = IntentFromDialog(r.renderIntent);
  if (r.flags & 8) s.proofIntent = IntentFromDialog(r.proofIntent);
  CopyText(s.printerProfile, r.printerProfile.empty() ? kSRGBName : r.printerProfile);
  CopyText(s.target, r.target.empty() ? kSRGBName : r.target);
  CopyText(s.monitor, r.monitor.empty() ? kSRGBName : r.monitor);
}

}  // namespace cms
