// The application's printer: the device mode and device names of the chosen printer, the
// system's default printer until one is chosen ("windows"/"device" of the user's settings,
// which the spooler answers), and DCs for it. The spooler is bound when first needed, so
// the framework does not depend on it being built.
#include <windows.h>
#include <win/afxwin.h>
#include <win/commdlg.h>

#include <cstring>
#include <string>

namespace {

using OpenPrinterFn = BOOL (*)(LPCSTR, HANDLE *, void *);
using ClosePrinterFn = BOOL (*)(HANDLE);
using DocumentPropertiesFn = LONG (*)(HWND, HANDLE, LPCSTR, DEVMODEA *, const DEVMODEA *, DWORD);
// Makes DocumentPropertiesA write the printer's settings to the output buffer without showing a
// dialog.
constexpr DWORD kOutBuffer = 2;

struct Spooler {
  OpenPrinterFn open = nullptr;
  ClosePrinterFn close = nullptr;
  DocumentPropertiesFn properties = nullptr;
  // The three functions are used together, so a library lacking one of them counts as no spooler
  // at all.
  bool Ready() const { return open && close && properties; }
};

const Spooler &GetSpooler() {
  // Loading is tried once, on the first call, and a failure is remembered too. The library is not
  // unloaded, which keeps the function pointers valid.
  static const Spooler s = [] {
    Spooler r;
    if (HMODULE m = LoadLibraryA("winspool.drv")) {
      r.open = LvProc<OpenPrinterFn>(GetProcAddress(m, "OpenPrinterA"));
      r.close = LvProc<ClosePrinterFn>(GetProcAddress(m, "ClosePrinter"));
      r.properties = LvProc<DocumentPropertiesFn>(GetProcAddress(m, "DocumentPropertiesA"));
    }
    return r;
  }();
  return s;
}

// "driver\0device\0port\0" behind the header, as a moveable global block.
HGLOBAL MakeDevNames(const std::string &driver, const std::string &device, const std::string &port) {
  // The 3 is for the terminators. The offsets in DEVNAMES are 16-bit, so a larger block is
  // refused. With an 8-byte header, "winspool", "P1" and "LPT1:" need 8 + 15 + 3 = 26 bytes and
  // start at 8, 17 and 20.
  size_t n = sizeof(DEVNAMES) + driver.size() + device.size() + port.size() + 3;
  if (n > 0xFFFF) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(h));
  if (!dn) {
    GlobalFree(h);
    return nullptr;
  }
  char *base = reinterpret_cast<char *>(dn);
  size_t at = sizeof(DEVNAMES);
  auto put = [&](const std::string &s) {
    WORD off = WORD(at);
    std::memcpy(base + at, s.c_str(), s.size() + 1);
    at += s.size() + 1;
    return off;
  };
  dn->wDriverOffset = put(driver);
  dn->wDeviceOffset = put(device);
  dn->wOutputOffset = put(port);
  dn->wDefault = DN_DEFAULTPRN;
  GlobalUnlock(h);
  return h;
}

// The names in a DEVNAMES block, each offset checked against the block's size.
bool ReadDevNames(HGLOBAL h, std::string *driver, std::string *device, std::string *port) {
  size_t size = h ? GlobalSize(h) : 0;
  if (size < sizeof(DEVNAMES)) return false;
  auto *dn = static_cast<const DEVNAMES *>(GlobalLock(h));
  if (!dn) return false;
  const char *base = reinterpret_cast<const char *>(dn);
  auto get = [&](WORD off, std::string *out) {
    // An offset must point behind the header and inside the block. If strnlen reaches the block's
    // end, the name has no terminator and is rejected too.
    if (off < sizeof(DEVNAMES) || off >= size) return false;
    size_t len = strnlen(base + off, size - off);
    if (len == size - off) return false;
    *out = std::string(base + off, len);
    return true;
  };
  // The first bad name ends the reading, so on failure some of the outputs may already be set.
  bool ok = get(dn->wDriverOffset, driver) && get(dn->wDeviceOffset, device) && get(dn->wOutputOffset, port);
  GlobalUnlock(h);
  return ok;
}

}  // namespace

void CWinApp::UpdatePrinterSelection(BOOL forceDefaults) {
  if (m_hDevNames && !forceDefaults) return;
  const Spooler &sp = GetSpooler();
  char device[512] = "";
  ::GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string s = device;
  // The setting reads "device,driver,port". "Office,winspool,Ne00:" gives c1 = 6 and c2 = 15.
  // Without two commas, or with an empty device name, the present selection stays as it is.
  size_t c1 = s.find(','), c2 = c1 == std::string::npos ? c1 : s.find(',', c1 + 1);
  if (c1 == std::string::npos || c2 == std::string::npos || c1 == 0) return;
  std::string name = s.substr(0, c1), driver = s.substr(c1 + 1, c2 - c1 - 1), port = s.substr(c2 + 1);
  HGLOBAL names = MakeDevNames(driver, name, port);
  if (!names) return;
  HGLOBAL mode = nullptr;
  HANDLE printer = nullptr;
  // The device mode is optional: if the spooler is missing or does not answer, mode stays null and
  // the printer is selected by its names alone.
  if (sp.Ready() && sp.open(name.c_str(), &printer, nullptr)) {
    mode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    auto *dm = static_cast<DEVMODEA *>(GlobalLock(mode));
    // A failed lock counts as a failed query, so both cases free the block below.
    LONG r = dm ? sp.properties(nullptr, printer, name.c_str(), dm, nullptr, kOutBuffer) : -1;
    if (dm) GlobalUnlock(mode);
    if (r != IDOK) {
      GlobalFree(mode);
      mode = nullptr;
    }
    sp.close(printer);
  }
  SelectPrinter(names, mode, TRUE);
}

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLGA *pd) {
  UpdatePrinterSelection(FALSE);
  if (!m_hDevNames) return FALSE;
  if (pd) {
    // The caller gets the application's own handles, not copies. A later SelectPrinter with
    // freeOld set frees them.
    pd->hDevNames = m_hDevNames;
    pd->hDevMode = m_hDevMode;
  }
  return TRUE;
}

void CWinApp::SelectPrinter(HGLOBAL devNames, HGLOBAL devMode, BOOL freeOld) {
  if (freeOld) {
    // A handle passed in again is kept, since freeing it would leave the member pointing to a dead
    // block. Without freeOld, the old blocks remain the caller's concern.
    if (m_hDevNames && m_hDevNames != devNames) GlobalFree(m_hDevNames);
    if (m_hDevMode && m_hDevMode != devMode) GlobalFree(m_hDevMode);
  }
  m_hDevNames = devNames;
  m_hDevMode = devMode;
}

BOOL CWinApp::CreatePrinterDC(CDC &dc) {
  UpdatePrinterSelection(FALSE);
  // The new DC is made before the old one is deleted, so a failure leaves dc as it was. With no
  // printer selected, m_hDevNames is null and AfxCreateDC returns null.
  HDC h = AfxCreateDC(m_hDevNames, m_hDevMode);
  if (!h) return FALSE;
  if (dc.m_hDC) ::DeleteDC(dc.Detach());
  return dc.Attach(h);
}

HDC AfxCreateDC(HGLOBAL devNames, HGLOBAL devMode) {
  std::string driver, device, port;
  if (!ReadDevNames(devNames, &driver, &device, &port)) return nullptr;
  DEVMODEA mode{};
  bool hasMode = false;
  // A missing or too small block is ignored, and the device then starts with its own defaults. The
  // copy lets the block be unlocked before the DC is created.
  if (devMode && GlobalSize(devMode) >= sizeof(DEVMODEA)) {
    if (auto *dm = static_cast<const DEVMODEA *>(GlobalLock(devMode))) {
      mode = *dm;
      hasMode = true;
      GlobalUnlock(devMode);
    }
  }
  GetSpooler();  // the spooler drives printer DCs once it is loaded
  return ::CreateDCA(driver.c_str(), device.c_str(), port.c_str(), hasMode ? &mode : nullptr);
}
