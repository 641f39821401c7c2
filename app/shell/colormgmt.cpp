// Colour management (colormgmt.h).
#include "colormgmt.h"

#include <win/afxwin.h>
#include <win/winspool.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace cms {

namespace {

// Finds the colour-management modules at run time, fills the settings from the system's display
// and printer, and runs the colour-matching dialog over them. The binding state is shared by the
// whole file, and IsICMAvailable and LoadSystemDefaults go through EnsureBound before they use it.
// An answer from the dialog passes through one path, whether by Apply or OK: the callback overload
// makes a DialogResult of it, the other overload stores that in the settings, and the apply step
// then runs.
HMODULE g_mscms = nullptr, g_icmui = nullptr;
// These globals have constant initialisers, so they are set before a constructor runs; a binding
// made early by another file's static object is not reset later.
bool g_available = false;
PFN_GetStandardColorSpaceProfileA g_getStandard = nullptr;
PFN_SetupColorMatchingA g_setup = nullptr;
void (*g_applyStep)(ColorMatchSettings &) = nullptr;

// Cuts the text to 259 characters and ends it with a zero. The source is a std::string, so it is a
// copy even when a caller hands over one of the settings' own arrays.
void CopyText(char (&to)[260], const std::string &from) { std::snprintf(to, sizeof to, "%s", from.c_str()); }

// Bound once, whoever asks first (the settings record of the application object may be made
// before this file's static objects); freed when the program ends.
struct CmBinding {
  CmBinding() { BindColorManagement(); }
  ~CmBinding() { UnbindColorManagement(); }
};
// The local static makes the first call bind and later ones do nothing. BindColorManagement must
// not come back here or to IsICMAvailable, as that would enter the static's initialisation a
// second time.
void EnsureBound() { static CmBinding binding; }
struct CmBindAtStart {
  CmBindAtStart() { EnsureBound(); }
} g_cmBindAtStart;

}  // namespace

bool BindColorManagement() {
  g_available = false;
  if (!g_mscms) g_mscms = LoadLibraryA("MSCMS.DLL");
  if (!g_icmui) g_icmui = LoadLibraryA("ICMUI.DLL");
  // A module that did load stays loaded after this return; UnbindColorManagement frees it.
  if (!g_mscms || !g_icmui) return false;
  // every name in binding order; the first one missing ends the binding
#define LV_BIND_MSCMS(name) \
  if (!GetProcAddress(g_mscms, #name)) return false;
#define LV_BIND_ICMUI(name) \
  if (!GetProcAddress(g_icmui, #name)) return false;
  // Each name in the two lists becomes a lookup whose return leaves BindColorManagement itself, so
  // one missing entry leaves g_available false and the two function pointers unset.
  LV_MSCMS_ENTRIES(LV_BIND_MSCMS)
  LV_ICMUI_ENTRIES(LV_BIND_ICMUI)
#undef LV_BIND_MSCMS
#undef LV_BIND_ICMUI
  // the palette correction lives with the GDI on Windows; this platform's GDI has none, so it
  // is taken from the colour-management module
  HMODULE gdi = GetModuleHandleA("GDI32");
  if (!gdi) gdi = g_mscms;
  if (!GetProcAddress(gdi, "ColorCorrectPalette")) return false;
  g_getStandard = LvProc<PFN_GetStandardColorSpaceProfileA>(GetProcAddress(g_mscms, "GetStandardColorSpaceProfileA"));
  g_setup = LvProc<PFN_SetupColorMatchingA>(GetProcAddress(g_icmui, "SetupColorMatchingA"));
  // Set last, once every lookup has succeeded and both pointers are filled.
  g_available = true;
  return true;
}

void UnbindColorManagement() {
  g_available = false;
  g_getStandard = nullptr;
  g_setup = nullptr;
  if (g_mscms) FreeLibrary(g_mscms);
  if (g_icmui) FreeLibrary(g_icmui);
  g_mscms = g_icmui = nullptr;
}

// The profile pointers handed out point into the arrays of s, so they hold only as long as s does
// and follow its changes. On false the four outputs are not written.
bool DrawContextProfiles(const ColorMatchSettings &s, const char **monitor, const char **target, int *monitorIntent,
                         int *targetIntent) {
  if (!IsICMAvailable()) return false;
  *monitor = s.off ? nullptr : s.monitor;
  *target = s.proofing ? s.target : nullptr;
  *monitorIntent = s.renderIntent;
  *targetIntent = s.proofIntent;
  return true;
}

bool IsICMAvailable() {
  EnsureBound();
  return g_available;
}

int IntentToDialog(int g) {
  switch (g) {
    case 1: return 2;
    case 2: return 1;
    case 4: return 0;
    case 8: return 3;
    default: return 255;
  }
}

// The inverse of IntentToDialog: 4 goes out as 0 and 0 comes back as 4. 255 maps to 255 both ways,
// so an unknown intent stays recognisable.
int IntentFromDialog(int i) {
  switch (i) {
    case 2: return 1;
    case 1: return 2;
    case 0: return 4;
    case 3: return 8;
    default: return 255;
  }
}

// Run by the constructor of the settings, perhaps before this file's own static objects exist,
// hence the binding first: g_getStandard is null until then. Only the five texts are set; the
// switches and intents keep their values.
void ColorMatchSettings::LoadSystemDefaults() {
  EnsureBound();
  display[0] = 0;
  // the display's profile; without one the standard profile of the Windows colour space, else
  // the name
  char b[260] = {};
  DWORD n = sizeof b;
  HDC screen = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  const bool own = screen && GetICMProfileA(screen, &n, b);
  if (screen) DeleteDC(screen);
  // The size is both input and output, and the query above may have changed it, so the full 260 is
  // put back for the next one.
  n = sizeof b;
  if (own)
    CopyText(monitor, b);
  else if (g_getStandard && g_getStandard(nullptr, 0x57696E20u, b, &n))
    CopyText(monitor, b);
  else
    CopyText(monitor, kSRGBName);
  char device[260] = {};
  GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string name(device);
  // "Office,winspool,LPT1:" gives "Office"; without a comma find returns npos and the whole text
  // is kept.
  name = name.substr(0, name.find(','));
  CopyText(printer, name);
  // the printer's own profile: that of its device in its default mode (an information
  // context, which needs no page)
  printerProfile[0] = 0;
  if (!name.empty()) {
    std::vector<char> mode;
    HANDLE h = nullptr;
    if (OpenPrinterA(name.c_str(), &h, nullptr) && h) {
      // Without an output buffer the call returns the bytes needed. A driver may keep private data
      // behind the DEVMODEA, so sizeof(DEVMODEA) alone could be too small; an error or a smaller
      // answer leaves mode empty.
      const LONG size = DocumentPropertiesA(nullptr, h, name.c_str(), nullptr, nullptr, 0);
      if (size >= LONG(sizeof(DEVMODEA))) {
        mode.resize(size_t(size));
        if (DocumentPropertiesA(nullptr, h, name.c_str(), reinterpret_cast<DEVMODEA *>(mode.data()),
                                nullptr, DM_OUT_BUFFER) != IDOK)
          mode.clear();
      }
      ClosePrinter(h);
    }
    // An empty mode is passed as null, which leaves the device at its own defaults, so a failed
    // mode query does not cost the profile.
    if (HDC dc = CreateICA(nullptr, name.c_str(), nullptr,
                           mode.empty() ? nullptr : reinterpret_cast<const DEVMODEA *>(mode.data()))) {
      DWORD n = sizeof printerProfile;
      if (!GetICMProfileA(dc, &n, printerProfile)) printerProfile[0] = 0;
      DeleteDC(dc);
    }
  }
  // Proofing starts out aimed at the printer; without a printer or a profile of its own both texts
  // are empty.
  CopyText(target, printerProfile);
}

void ApplyColorMatchingDialog(ColorMatchSettings &s, const DialogResult &r) {
  s.off = (r.flags & 1) ? 1 : 0;
  s.proofing = (r.flags & 2) ? 1 : 0;
  // An intent whose flag is missing keeps its earlier value. With flags 5, off becomes 1, proofing
  // 0, the render intent is taken and the proof intent stays.
  if (r.flags & 4) s.renderIntent = IntentFromDialog(r.renderIntent);
  if (r.flags & 8) s.proofIntent = IntentFromDialog(r.proofIntent);
  CopyText(s.printerProfile, r.printerProfile.empty() ? kSRGBName : r.printerProfile);
  CopyText(s.target, r.target.empty() ? kSRGBName : r.target);
  CopyText(s.monitor, r.monitor.empty() ? kSRGBName : r.monitor);
}

BOOL ApplyColorMatchingDialog(PCOLORMATCHSETUPA c, LPARAM settings) {
  auto *s = reinterpret_cast<ColorMatchSettings *>(settings);
  if (!c || !s) return FALSE;
  // Reads at most the stated count of characters, so a text without an ending zero is not overrun.
  // The copies matter: RunColorMatchingDialog points these fields at the settings' own buffers,
  // which are written again below.
  auto text = [](LPCSTR p, DWORD chars) { return p && chars ? std::string(p, strnlen(p, chars)) : std::string(); };
  DialogResult r;
  r.flags = c->dwFlags;
  r.renderIntent = int(c->dwRenderIntent);
  r.proofIntent = int(c->dwProofingIntent);
  r.monitor = text(c->pMonitorProfile, c->ccMonitorProfile);
  r.printerProfile = text(c->pPrinterProfile, c->ccPrinterProfile);
  r.target = text(c->pTargetProfile, c->ccTargetProfile);
  ApplyColorMatchingDialog(*s, r);
  // No step is set until SetApplyStep is called. It gets the settings after all fields are stored.
  if (g_applyStep) g_applyStep(*s);
  return TRUE;
}

void SetApplyStep(void (*step)(ColorMatchSettings &)) { g_applyStep = step; }

int RunColorMatchingDialog(HWND owner, ColorMatchSettings *s) {
  if (!IsICMAvailable() || !g_setup) return 0;
  if (!owner || !s) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  COLORMATCHSETUPA c{};
  c.dwSize = sizeof c;
  c.dwVersion = COLOR_MATCH_VERSION;
  c.hwndOwner = owner;
  c.dwFlags = CMS_SETRENDERINTENT | CMS_SETPROOFINTENT | CMS_USEAPPLYCALLBACK;
  if (s->off) c.dwFlags |= CMS_DISABLEICM;
  if (s->proofing) c.dwFlags |= ENABLE_GAMUT_CHECKING;
  if (s->monitor[0]) c.dwFlags |= CMS_SETMONITORPROFILE;
  if (s->printerProfile[0]) c.dwFlags |= CMS_SETPRINTERPROFILE;
  if (s->target[0]) c.dwFlags |= CMS_SETTARGETPROFILE;
  c.pDisplayName = s->display;
  c.pPrinterName = s->printer;
  c.dwRenderIntent = DWORD(IntentToDialog(s->renderIntent));
  c.dwProofingIntent = DWORD(IntentToDialog(s->proofIntent));
  // the dialog writes into the settings' own buffers only on OK or Apply
  c.pMonitorProfile = s->monitor;
  c.ccMonitorProfile = sizeof s->monitor;
  c.pPrinterProfile = s->printerProfile;
  c.ccPrinterProfile = sizeof s->printerProfile;
  c.pTargetProfile = s->target;
  c.ccTargetProfile = sizeof s->target;
  // Two functions share this name; the cast picks the callback overload.
  c.lpfnApplyCallback = static_cast<PCMSCALLBACKA>(ApplyColorMatchingDialog);
  c.lParamApplyCallback = reinterpret_cast<LPARAM>(s);
  if (g_setup(&c)) {
    ApplyColorMatchingDialog(&c, reinterpret_cast<LPARAM>(s));
    return 1;
  }
  // Read at once, before another call can change the last error that tells a cancel from a
  // failure.
  const DWORD e = GetLastError();
  if (e == 0) return 1;  // cancelled
  ShowSystemErrorMessage(e);
  return 0;
}

namespace {
// The texts of the errors the colour-management modules and the dialog give.
const char *SystemErrorText(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_NOT_SUPPORTED: return "The request is not supported.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_INVALID_WINDOW_HANDLE: return "Invalid window handle.";
    case ERROR_CALL_NOT_IMPLEMENTED: return "This function is not supported on this system.";
  }
  return nullptr;
}
}  // namespace

void ShowSystemErrorMessage(DWORD code) {
  if (code == DWORD(-1)) return;
  char unknown[128] = "Unknown error.";
  const char *text = SystemErrorText(code);
  if (!text) {
    // A failed load may have touched the buffer, so the built-in text is written again.
    if (LoadStringA(AfxGetResourceHandle(), 44, unknown, sizeof unknown) <= 0)
      std::snprintf(unknown, sizeof unknown, "%s", "Unknown error.");
    text = unknown;
  }
  char message[512];
  // ERROR_INVALID_PARAMETER, for example, gives "87: The parameter is incorrect." and a line end.
  std::snprintf(message, sizeof message, "%d: %s\n", int(code), text);
  MessageBoxA(GetActiveWindow(), message, nullptr, MB_OK | MB_ICONERROR);
  // Marks the error as shown: the same last error passed here again meets the test at the top and
  // opens no second box.
  SetLastError(DWORD(-1));
}

// Looks only for a control library already in the process and does not load it. The entry is found
// by ordinal, and its own result is passed back.
int SendControlLibraryRecord(const void *record) {
  HMODULE m = GetModuleHandleA("ctlkit");
  auto f = m ? LvProc<int (*)(const void *)>(GetProcAddress(m, MAKEINTRESOURCEA(55))) : nullptr;
  return f && record ? f(record) : 0;
}

}  // namespace cms
