// The printer dialog and the page setup dialog. The printers offered are the spooler's
// (bound when first needed, so the dialogs do not depend on it being built), the default
// one chosen first; without a spooler, the GDI's memory printer. The page setup's sizes are
// the chosen printer's papers (DeviceCapabilities), the printer dialog's "Properties" the
// printer's own dialog (DocumentProperties). Device modes and device names are global memory
// blocks in the Windows layouts.
#include "comdlg_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The name and the port together identify the built-in printer: PrinterList adds this pair when it
// found no other, and IsMemoryPrinter compares both.
const char kPrinter[] = "Lumivex Memory Printer";
const char kDriver[] = "winspool";
const char kPort[] = "LVMEM:";

// The memory printer's papers.
struct Paper {
  short id;
  const char *name;
  int width, height;  // hundredths of a millimetre, portrait
};
// The first row doubles as the fallback: PaperOf returns it for an unknown number, so moving A4
// would change the default paper.
const Paper kPapers[] = {
    {DMPAPER_A4, "A4", 21000, 29700},           {DMPAPER_LETTER, "Letter", 21590, 27940},
    {DMPAPER_LEGAL, "Legal", 21590, 35560},     {DMPAPER_A3, "A3", 29700, 42000},
    {DMPAPER_A5, "A5", 14800, 21000},
};
const Paper &PaperOf(short id) {
  for (const Paper &p : kPapers)
    if (p.id == id) return p;
  return kPapers[0];
}

// ---- the spooler's printers ---------------------------------------------------------------

// Level 5 of the printer list, as the spooler lays it out.
struct PrinterInfo5 {
  // The field order and types must match the spooler's layout exactly, because PrinterList casts
  // the raw buffer to this struct. The two strings point into that same buffer.
  LPSTR name;
  LPSTR port;
  DWORD attributes;
  DWORD notSelectedTimeout, retryTimeout;
};
// Two of these are 4 but are used in different places: kEnumConnections is a flag passed to the
// enumeration, kAttributeDefault a bit tested in each printer's attributes.
constexpr DWORD kEnumLocal = 2, kEnumConnections = 4, kAttributeDefault = 4;
constexpr DWORD kModeIn = 8, kModeOut = 2, kModePrompt = 4;
constexpr WORD kCapPapers = 2, kCapPaperSize = 3, kCapPaperNames = 16;

struct Spooler {
  using EnumFn = BOOL (*)(DWORD, LPSTR, DWORD, LPBYTE, DWORD, DWORD *, DWORD *);
  using PropertiesFn = LONG (*)(HWND, HANDLE, LPCSTR, DEVMODEA *, const DEVMODEA *, DWORD);
  using CapabilitiesFn = int (*)(LPCSTR, LPCSTR, WORD, LPSTR, const DEVMODEA *);
  EnumFn enumPrinters = nullptr;
  PropertiesFn properties = nullptr;
  CapabilitiesFn capabilities = nullptr;
  // The capabilities function is not required here; PapersOf tests for it separately and otherwise
  // uses the built-in paper table.
  bool Ready() const { return enumPrinters && properties; }
};

const Spooler &GetSpooler() {
  // Runs once, on first use, and the outcome is kept for the life of the process, a failed load
  // included. The library is not freed, so the function pointers stay valid.
  static const Spooler s = [] {
    Spooler r;
    if (HMODULE m = LoadLibraryA("winspool.drv")) {
      r.enumPrinters = LvProc<Spooler::EnumFn>(GetProcAddress(m, "EnumPrintersA"));
      r.properties = LvProc<Spooler::PropertiesFn>(GetProcAddress(m, "DocumentPropertiesA"));
      r.capabilities = LvProc<Spooler::CapabilitiesFn>(GetProcAddress(m, "DeviceCapabilitiesA"));
    }
    return r;
  }();
  return s;
}

struct Printer {
  std::string name, port;
  bool isDefault = false;
};

// The printers to choose from: the spooler's, else the memory printer alone.
std::vector<Printer> PrinterList() {
  std::vector<Printer> list;
  const Spooler &sp = GetSpooler();
  if (sp.Ready()) {
    DWORD needed = 0, count = 0;
    // A call with no buffer, made to learn the size. If it reports 0 bytes the loop is skipped and
    // the memory printer is offered.
    sp.enumPrinters(kEnumLocal | kEnumConnections, nullptr, 5, nullptr, 0, &needed, &count);
    // the list may grow between the two calls; a few tries
    for (int tries = 0; tries < 3 && needed > 0; ++tries) {
      std::vector<BYTE> buffer(needed);
      // When the buffer has become too small, this call fails but updates needed, so the next try
      // allocates the new size.
      if (sp.enumPrinters(kEnumLocal | kEnumConnections, nullptr, 5, buffer.data(), needed, &needed, &count)) {
        const auto *info = reinterpret_cast<const PrinterInfo5 *>(buffer.data());
        // A name must fit a device mode's dmDeviceName with its terminator, so those of
        // CCHDEVICENAME characters or more are left out. The strings are copied here, before the
        // buffer they point into goes away.
        for (DWORD i = 0; i < count; ++i)
          if (info[i].name && *info[i].name && std::strlen(info[i].name) < CCHDEVICENAME)
            list.push_back({info[i].name, info[i].port ? info[i].port : "", (info[i].attributes & kAttributeDefault) != 0});
        break;
      }
    }
  }
  // Guarantees at least one entry, which DefaultPrinter needs for its call to front().
  if (list.empty()) list.push_back({kPrinter, kPort, true});
  return list;
}

// With no printer marked as default, the first in the list serves.
Printer DefaultPrinter(const std::vector<Printer> &list) {
  for (const Printer &p : list)
    if (p.isDefault) return p;
  return list.front();
}

bool IsMemoryPrinter(const Printer &p) { return p.name == kPrinter && p.port == kPort; }

struct ListedPaper {
  short id;
  std::string name;
  int width, height;  // hundredths of a millimetre, portrait
};

// The papers the printer offers (its names, numbers and sizes from the spooler); the memory
// printer's table when the spooler lists none.
std::vector<ListedPaper> PapersOf(const Printer &p) {
  std::vector<ListedPaper> list;
  const Spooler &sp = GetSpooler();
  if (!IsMemoryPrinter(p) && sp.Ready() && sp.capabilities) {
    const char *device = p.name.c_str();
    int n = sp.capabilities(device, nullptr, kCapPapers, nullptr, nullptr);
    // The three answers are parallel arrays indexed together, so their lengths must agree before
    // anything is allocated. The upper bound keeps a nonsensical count from causing a huge
    // allocation.
    if (n > 0 && n < 4096 && sp.capabilities(device, nullptr, kCapPaperNames, nullptr, nullptr) == n &&
        sp.capabilities(device, nullptr, kCapPaperSize, nullptr, nullptr) == n) {
      std::vector<WORD> numbers(size_t(n), 0);
      // Each name has a fixed slot of 64 bytes. A name that fills its slot has no terminator,
      // which is why it is later measured with strnlen.
      std::vector<char> names(size_t(n) * 64, 0);
      std::vector<POINT> sizes(size_t(n), POINT{0, 0});
      // a list that changed between the calls (its three answers differ in length) is not used
      if (sp.capabilities(device, nullptr, kCapPapers, reinterpret_cast<LPSTR>(numbers.data()), nullptr) == n &&
          sp.capabilities(device, nullptr, kCapPaperNames, names.data(), nullptr) == n &&
          sp.capabilities(device, nullptr, kCapPaperSize, reinterpret_cast<LPSTR>(sizes.data()), nullptr) == n) {
        for (int i = 0; i < n; ++i) {
          // Slot i starts at byte i * 64. Sizes are multiplied by 10 to reach hundredths of a
          // millimetre: A4 arrives as 2100 by 2970 and is stored as 21000 by 29700. Papers without
          // a positive size are dropped.
          const char *name = &names[size_t(i) * 64];
          // DC_PAPERSIZE is in tenths of a millimetre
          if (sizes[size_t(i)].x > 0 && sizes[size_t(i)].y > 0)
            list.push_back({static_cast<short>(numbers[size_t(i)]), std::string(name, strnlen(name, 64)),
                            int(sizes[size_t(i)].x) * 10, int(sizes[size_t(i)].y) * 10});
        }
      }
    }
  }
  // Also covers a spooler whose papers were all dropped, so the result is never empty; ChosenPaper
  // depends on that.
  if (list.empty())
    for (const Paper &k : kPapers) list.push_back({k.id, k.name, k.width, k.height});
  return list;
}

int PrinterDpi() {
  HDC dc = CreateDCA(kDriver, kPrinter, nullptr, nullptr);
  // 300 dpi stands in both when no device context can be made and when it reports no usable
  // resolution.
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 300;
  if (dc) DeleteDC(dc);
  return dpi > 0 ? dpi : 300;
}

DEVMODEA MemoryPrinterMode() {
  DEVMODEA dm{};
  cdlg::CopyText(reinterpret_cast<char *>(dm.dmDeviceName), CCHDEVICENAME, kPrinter);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEA);
  // dmFields tells a reader which members are meaningful; a member set below without its bit would
  // be ignored. Collation is listed too and stays 0 from the initialisation.
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR |
                DM_YRESOLUTION | DM_COLLATE;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 1;
  dm.dmDefaultSource = DMBIN_AUTO;
  int dpi = PrinterDpi();
  dm.dmPrintQuality = static_cast<short>(dpi);
  dm.dmYResolution = static_cast<short>(dpi);
  dm.dmColor = DMCOLOR_COLOR;
  return dm;
}

// The printer's device mode: its defaults with what `in` (when not null) sets of them.
DEVMODEA ModeFor(const Printer &p, const DEVMODEA *in) {
  const Spooler &sp = GetSpooler();
  if (!IsMemoryPrinter(p) && sp.Ready()) {
    DEVMODEA out{};
    // With an input mode the driver merges it into its own defaults; without one it returns the
    // defaults alone. Any answer other than IDOK falls through to the built-in mode below.
    if (sp.properties(nullptr, nullptr, p.name.c_str(), &out, in, kModeOut | (in ? kModeIn : 0)) == IDOK) return out;
  }
  DEVMODEA out = MemoryPrinterMode();
  if (in) {
    // Takes over just the four settings handled here, each only if its bit in dmFields is set. Any
    // orientation other than landscape becomes portrait.
    if (in->dmFields & DM_ORIENTATION)
      out.dmOrientation = in->dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // A paper number missing from kPapers becomes A4 instead of being passed on.
    if (in->dmFields & DM_PAPERSIZE) out.dmPaperSize = PaperOf(in->dmPaperSize).id;
    // A count of zero or less is ignored, leaving the default of 1.
    if ((in->dmFields & DM_COPIES) && in->dmCopies > 0) out.dmCopies = in->dmCopies;
    if (in->dmFields & DM_COLLATE) out.dmCollate = in->dmCollate;
  }
  return out;
}

HGLOBAL NewDevNames(const Printer &p, bool isDefault) {
  // sizeof kDriver already counts its terminator; the 2 covers those of the name and the port. For
  // the memory printer this is 8 + 9 + 22 + 6 + 2 = 47 bytes.
  size_t n = sizeof(DEVNAMES) + sizeof kDriver + p.name.size() + p.port.size() + 2;
  // The offsets in DEVNAMES are 16-bit, so a larger block could not be addressed.
  if (n > 0xFFFF) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
  if (!h) return nullptr;
  auto *dn = static_cast<DEVNAMES *>(GlobalLock(h));
  char *base = reinterpret_cast<char *>(dn);
  size_t at = sizeof(DEVNAMES);
  // Copies a string without its terminator, steps one byte past it and returns where it began. The
  // zero between the strings comes from GMEM_ZEROINIT. For the memory printer the offsets are 8,
  // 17 and 40.
  auto put = [&](const char *s, size_t len) {
    WORD off = static_cast<WORD>(at);
    std::memcpy(base + at, s, len);
    at += len + 1;
    return off;
  };
  dn->wDriverOffset = put(kDriver, sizeof kDriver - 1);
  dn->wDeviceOffset = put(p.name.c_str(), p.name.size());
  dn->wOutputOffset = put(p.port.c_str(), p.port.size());
  dn->wDefault = isDefault ? DN_DEFAULTPRN : 0;
  GlobalUnlock(h);
  return h;
}

// The device a DEVNAMES block names, each offset checked against the block's size; empty
// when it names none.
std::string DevNamesDevice(HGLOBAL h) {
  // A null handle counts as size 0, and a block smaller than the header is turned away before it
  // is locked.
  size_t size = h ? GlobalSize(h) : 0;
  if (size < sizeof(DEVNAMES)) return {};
  auto *dn = static_cast<const DEVNAMES *>(GlobalLock(h));
  if (!dn) return {};
  std::string device;
  const char *base = reinterpret_cast<const char *>(dn);
  if (dn->wDeviceOffset >= sizeof(DEVNAMES) && dn->wDeviceOffset < size) {
    size_t len = strnlen(base + dn->wDeviceOffset, size - dn->wDeviceOffset);
    // If no zero is found, len equals the bytes left in the block. Such a name is unterminated and
    // is treated as none.
    if (len < size - dn->wDeviceOffset) device.assign(base + dn->wDeviceOffset, len);
  }
  GlobalUnlock(h);
  return device;
}

// The printer the caller's device names choose when it is one of the list, else the default.
Printer ChosenPrinter(const std::vector<Printer> &list, HGLOBAL devNames) {
  // An empty device name matches no printer, so a missing or malformed block leads to the default.
  // Names are compared without regard to case.
  std::string device = DevNamesDevice(devNames);
  for (const Printer &p : list)
    if (!device.empty() && strcasecmp(p.name.c_str(), device.c_str()) == 0) return p;
  return DefaultPrinter(list);
}

// The caller's device mode, read safely (a block too small or not a device mode is none),
// over the printer's defaults.
DEVMODEA ReadDevMode(const Printer &p, HGLOBAL h) {
  // The caller's block is copied and unlocked at once, so it is not held while the printer's own
  // code runs in ModeFor.
  DEVMODEA in{};
  bool has = false;
  if (h && GlobalSize(h) >= sizeof(DEVMODEA)) {
    if (auto *dm = static_cast<DEVMODEA *>(GlobalLock(h))) {
      in = *dm;
      has = true;
      GlobalUnlock(h);
    }
  }
  return ModeFor(p, has ? &in : nullptr);
}

// Writes the device mode into the caller's handle (made when there is none).
bool WriteDevMode(HGLOBAL &h, const DEVMODEA &dm) {
  // A block too small is enlarged. The result goes into n first, so that a failure leaves the
  // caller's handle as it was.
  if (h && GlobalSize(h) < sizeof(DEVMODEA)) {
    HGLOBAL n = GlobalReAlloc(h, sizeof(DEVMODEA), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!n) return false;
    h = n;
  }
  if (!h) h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
  if (!h) return false;
  auto *p = static_cast<DEVMODEA *>(GlobalLock(h));
  if (!p) return false;
  *p = dm;
  GlobalUnlock(h);
  return true;
}

// The caller's device names replaced by the printer's.
bool WriteDevNames(HGLOBAL &h, const Printer &p) {
  // The new block is made before the old one is freed, so a failure leaves the caller's names
  // usable. After success the old handle is gone, and any other copy of it must be refreshed from
  // h.
  HGLOBAL n = NewDevNames(p, p.isDefault);
  if (!n) return false;
  if (h) GlobalFree(h);
  h = n;
  return true;
}

// ---- printer dialog -------------------------------------------------------------------------

struct PrintDialog : cdlg::Dialog {
  PRINTDLGA *pd = nullptr;
  // The mode and the printer are working copies and belong together: whenever the printer changes,
  // dm is rebuilt for it. PrintDlgA writes them to the caller's blocks only after OK.
  DEVMODEA dm{};
  std::vector<Printer> printers;
  Printer printer;

  // "Properties": the printer's own dialog on the device mode (the memory printer has none)
  bool HasProperties() const { return !IsMemoryPrinter(printer) && GetSpooler().Ready(); }
  void EnableProperties(HWND dlg) {
    if (HWND b = GetDlgItem(dlg, psh2)) EnableWindow(b, HasProperties());
  }
  void Properties(HWND dlg) {
    if (!HasProperties()) return;
    // The printer's dialog writes into a separate copy, so cancelling it, or a failure, leaves dm
    // unchanged.
    DEVMODEA out = dm;
    if (GetSpooler().properties(dlg, nullptr, printer.name.c_str(), &out, &dm, kModeIn | kModePrompt | kModeOut) ==
        IDOK)
      dm = out;
  }

  void Init(HWND dlg) {
    // Rows are added in the order of printers because Proc uses the selected row as an index into
    // that vector. A list box that sorted its rows would break this.
    for (size_t i = 0; i < printers.size(); ++i) {
      SendDlgItemMessageA(dlg, cmb4, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(printers[i].name.c_str()));
      if (printers[i].name == printer.name) SendDlgItemMessageA(dlg, cmb4, CB_SETCURSEL, i, 0);
    }
    SetDlgItemTextA(dlg, stc6 + 2, "Ready");
    bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
    // When the caller sets both flags, the page range wins over the selection; with neither, the
    // first button, rad1, is checked.
    int range = (pd->Flags & PD_PAGENUMS) ? rad3 : (pd->Flags & PD_SELECTION) ? rad2 : rad1;
    CheckRadioButton(dlg, rad1, rad3, range);
    if (pd->Flags & PD_NOSELECTION) EnableWindow(GetDlgItem(dlg, rad2), FALSE);
    if (pd->Flags & PD_NOPAGENUMS) {
      for (int id : {rad3, edt1, edt2}) EnableWindow(GetDlgItem(dlg, id), FALSE);
    } else {
      SetDlgItemInt(dlg, edt1, pd->nFromPage, FALSE);
      SetDlgItemInt(dlg, edt2, pd->nToPage, FALSE);
    }
    // The count comes from the device mode if the caller keeps it there, otherwise from nCopies,
    // raised to 1 when it is 0.
    SetDlgItemInt(dlg, edt3, (pd->Flags & PD_USEDEVMODECOPIES) ? dm.dmCopies : std::max<WORD>(1, pd->nCopies),
                  FALSE);
    CheckDlgButton(dlg, chx2, (pd->Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, chx1, (pd->Flags & PD_PRINTTOFILE) ? BST_CHECKED : BST_UNCHECKED);
    if (pd->Flags & PD_DISABLEPRINTTOFILE) EnableWindow(GetDlgItem(dlg, chx1), FALSE);
    if (pd->Flags & PD_HIDEPRINTTOFILE) ShowWindow(GetDlgItem(dlg, chx1), SW_HIDE);
    EnableProperties(dlg);
    // Print Setup uses the same default template, so the controls that belong to printing are
    // hidden rather than absent.
    if (setup) {
      SetWindowTextA(dlg, "Print Setup");
      for (int id : {grp1, rad1, rad2, rad3, edt1, edt2, grp2, stc3, edt3, chx2, chx1})
        if (HWND c = GetDlgItem(dlg, id)) ShowWindow(c, SW_HIDE);
    }
  }

  bool Finish(HWND dlg) {
    bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
    // In set-up mode these controls are hidden, so their contents are not read and the caller's
    // flags stay as they are.
    if (!setup) {
      // These flags are also the result. They are cleared first and set again from the controls,
      // so that a choice the user took back does not survive.
      pd->Flags &= ~(PD_PAGENUMS | PD_SELECTION | PD_COLLATE | PD_PRINTTOFILE);
      if (IsDlgButtonChecked(dlg, rad3) == BST_CHECKED) {
        BOOL ok1 = FALSE, ok2 = FALSE;
        UINT from = GetDlgItemInt(dlg, edt1, &ok1, FALSE), to = GetDlgItemInt(dlg, edt2, &ok2, FALSE);
        // Both fields must hold numbers in rising order inside the caller's limits. With limits 1
        // and 10, pages 3 to 7 pass, while 7 to 3 or 3 to 11 keep the dialog open.
        if (!ok1 || !ok2 || from < pd->nMinPage || to > pd->nMaxPage || from > to) {
          char t[96];
          snprintf(t, sizeof t, "This value is not within the page range.\nEnter a number between %u and %u.",
                   pd->nMinPage, pd->nMaxPage);
          MessageBoxA(dlg, t, "Print", MB_OK | MB_ICONWARNING);
          SetFocus(GetDlgItem(dlg, edt1));
          return false;
        }
        pd->Flags |= PD_PAGENUMS;
        pd->nFromPage = static_cast<WORD>(from);
        pd->nToPage = static_cast<WORD>(to);
      } else if (IsDlgButtonChecked(dlg, rad2) == BST_CHECKED) {
        pd->Flags |= PD_SELECTION;
      }
      BOOL ok = FALSE;
      UINT copies = GetDlgItemInt(dlg, edt3, &ok, FALSE);
      // Text that is no number gives 1 copy; 0 is raised to 1 and 12000 lowered to 9999.
      copies = ok ? std::clamp<UINT>(copies, 1, 9999) : 1;
      bool collate = IsDlgButtonChecked(dlg, chx2) == BST_CHECKED;
      if (IsDlgButtonChecked(dlg, chx1) == BST_CHECKED) pd->Flags |= PD_PRINTTOFILE;
      dm.dmCopies = static_cast<short>(copies);
      dm.dmCollate = collate ? 1 : 0;
      // A caller with this flag takes copies and collation from the device mode, so nCopies is 1
      // and PD_COLLATE stays clear. For 3 copies it receives dmCopies 3 and nCopies 1.
      if (pd->Flags & PD_USEDEVMODECOPIES) {
        pd->nCopies = 1;
      } else {
        pd->nCopies = static_cast<WORD>(copies);
        if (collate) pd->Flags |= PD_COLLATE;
      }
    }
    return true;
  }

  INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) override {
    switch (msg) {
      case WM_INITDIALOG: Init(dlg); return TRUE;
      case WM_COMMAND:
        switch (LOWORD(wp)) {
          case IDOK:
            if (Finish(dlg)) EndDialog(dlg, IDOK);
            return TRUE;
          case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
          case cmb4:
            if (HIWORD(wp) == CBN_SELCHANGE) {
              // another printer: its own device mode, keeping what the user set of the last
              LRESULT i = SendDlgItemMessageA(dlg, cmb4, CB_GETCURSEL, 0, 0);
              // Choosing the same printer again is ignored, so its settings are not run through
              // ModeFor a second time.
              if (i >= 0 && static_cast<size_t>(i) < printers.size() && printers[size_t(i)].name != printer.name) {
                printer = printers[size_t(i)];
                // The old mode is the input for the new printer's, so printer must already be the
                // new one here while dm is still the last one's.
                dm = ModeFor(printer, &dm);
                EnableProperties(dlg);
              }
            }
            return TRUE;
          case psh2:
            if (HIWORD(wp) == BN_CLICKED) Properties(dlg);
            return TRUE;
          case edt1:
          case edt2:
            // EN_CHANGE also arrives when Init fills the fields. The focus test lets only an edit
            // in the active field switch the choice to the page range.
            if (HIWORD(wp) == EN_CHANGE && GetFocus() == GetDlgItem(dlg, LOWORD(wp)))
              CheckRadioButton(dlg, rad1, rad3, rad3);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
  }
};

bool ReturnDC(PRINTDLGA *pd, const Printer &p, const DEVMODEA &dm) {
  // With neither flag set there is nothing to create, and that counts as success. If both are set,
  // a full device context is made rather than an information context.
  if (!(pd->Flags & (PD_RETURNDC | PD_RETURNIC))) return true;
  pd->hDC = (pd->Flags & PD_RETURNDC) ? CreateDCA(kDriver, p.name.c_str(), p.port.c_str(), &dm)
                                      : CreateICA(kDriver, p.name.c_str(), p.port.c_str(), &dm);
  if (!pd->hDC) cdlg::SetError(PDERR_CREATEICFAILURE);
  return pd->hDC != nullptr;
}

// ---- page setup -------------------------------------------------------------------------------

struct PageSetupDialog : cdlg::Dialog {
  PAGESETUPDLGA *psd = nullptr;
  DEVMODEA dm{};
  Printer printer;
  std::vector<ListedPaper> papers;  // the printer's
  // Fixed before the dialog opens. Both margin rectangles, PaperSize and the typed values are in
  // this unit, while the papers list stays in hundredths of a millimetre.
  bool metric = true;  // hundredths of millimetres, else thousandths of inches
  RECT margin{}, minMargin{};
  // Set while the dialog writes a margin field itself, because the edit control reports that
  // change just as it reports typing.
  bool updating = false;

  // Letter's width of 21590 becomes 21590 * 1000 / 2540 = 8500, that is 8.5 inches.
  int FromHmm(int v) const { return metric ? v : static_cast<int>(std::lround(v * 1000.0 / 2540.0)); }
  // A device mode naming a paper the printer does not list falls back to the first one. front()
  // needs a list that is not empty, which PapersOf provides.
  const ListedPaper &ChosenPaper() const {
    for (const ListedPaper &p : papers)
      if (p.id == dm.dmPaperSize) return p;
    return papers.front();
  }
  POINT PaperSize() const {
    const ListedPaper &p = ChosenPaper();
    POINT s{FromHmm(p.width), FromHmm(p.height)};
    // Paper sizes are stored as portrait, so landscape swaps the sides here and nowhere else.
    if (dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(s.x, s.y);
    return s;
  }
  void ShowMargin(HWND dlg, int id, LONG v) {
    char t[32];
    // Shown in whole millimetres or inches with two decimals: 2540 in metric gives "25.40", which
    // is trimmed to "25.4", and 1000 in inches gives "1.00", which becomes "1".
    snprintf(t, sizeof t, "%.2f", metric ? v / 100.0 : v / 1000.0);
    // trailing zeros go
    char *dot = std::strchr(t, '.');
    if (dot) {
      char *e = t + std::strlen(t) - 1;
      while (e > dot && *e == '0') *e-- = 0;
      if (e == dot) *e = 0;
    }
    // The notification is sent during SetDlgItemTextA, so the flag needs to cover just this call.
    // Without it Proc would read the rounded text back into the margin.
    updating = true;
    SetDlgItemTextA(dlg, id, t);
    updating = false;
  }
  void ShowMargins(HWND dlg) {
    ShowMargin(dlg, edt4, margin.left);
    ShowMargin(dlg, edt5, margin.top);
    ShowMargin(dlg, edt6, margin.right);
    ShowMargin(dlg, edt7, margin.bottom);
  }
  // A margin typed: millimetres or inches, in the dialog's units; -1 when it is no number.
  LONG Typed(HWND dlg, int id) {
    std::string t = cdlg::ItemText(dlg, id);
    // A decimal comma is accepted as a point, so "25,4" in metric gives 2540.
    for (char &c : t)
      if (c == ',') c = '.';
    char *end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // !(v >= 0) refuses negative values and NaN alike. Unlike in SizeTenths, text after the number
    // is tolerated, so "20 mm" reads as 20. The limit keeps the scaled value within a LONG.
    if (t.empty() || end == t.c_str() || !(v >= 0) || v > 100000) return -1;
    return static_cast<LONG>(std::lround(metric ? v * 100 : v * 1000));
  }
  // The size list: the printer's papers, its device mode's chosen.
  void FillPapers(HWND dlg) {
    // The list is emptied first because this runs again after a change of printer. Row and index
    // in papers must stay equal, since Proc looks the paper up by row.
    SendDlgItemMessageA(dlg, cmb2, CB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < papers.size(); ++i) {
      SendDlgItemMessageA(dlg, cmb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(papers[i].name.c_str()));
      if (papers[i].id == dm.dmPaperSize) SendDlgItemMessageA(dlg, cmb2, CB_SETCURSEL, i, 0);
    }
  }
  void Init(HWND dlg) {
    FillPapers(dlg);
    SendDlgItemMessageA(dlg, cmb3, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Automatically Select"));
    SendDlgItemMessageA(dlg, cmb3, CB_SETCURSEL, 0, 0);
    CheckRadioButton(dlg, rad1, rad2, dm.dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
    ShowMargins(dlg);
    // the page picture is painted by the dialog in the places of these three
    for (int id : {rct1, rct1 + 1, rct1 + 2})
      if (HWND c = GetDlgItem(dlg, id)) ShowWindow(c, SW_HIDE);
    if (psd->Flags & PSD_DISABLEMARGINS)
      for (int id : {edt4, edt5, edt6, edt7}) EnableWindow(GetDlgItem(dlg, id), FALSE);
    if (psd->Flags & PSD_DISABLEORIENTATION)
      for (int id : {rad1, rad2}) EnableWindow(GetDlgItem(dlg, id), FALSE);
    if (psd->Flags & PSD_DISABLEPAPER)
      for (int id : {cmb2, cmb3}) EnableWindow(GetDlgItem(dlg, id), FALSE);
    if (psd->Flags & PSD_DISABLEPRINTER) EnableWindow(GetDlgItem(dlg, psh3), FALSE);
    if (!(psd->Flags & PSD_SHOWHELP))
      if (HWND c = GetDlgItem(dlg, pshHelp)) ShowWindow(c, SW_HIDE);
  }

  RECT PageRect(HWND dlg) {
    RECT area{};
    // Init has hidden this control, but a hidden window still has a rectangle, and that is where
    // the page is drawn. The conversion from screen to dialog coordinates is needed for painting.
    HWND c = GetDlgItem(dlg, rct1);
    if (c) {
      GetWindowRect(c, &area);
      MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT *>(&area), 2);
    }
    // the page in the area, in its proportions
    POINT s = PaperSize();
    int aw = area.right - area.left, ah = area.bottom - area.top;
    // The scaling below divides by the paper's sides, so an empty paper or area returns early.
    if (s.x <= 0 || s.y <= 0 || aw <= 0 || ah <= 0) return area;
    // Tries the full width first and switches to the full height if that is too tall. In an area
    // of 100 by 100, A4 would be 141 high, so it becomes 70 by 100, centred 15 from the left.
    int w = aw, h = static_cast<int>(static_cast<long long>(aw) * s.y / s.x);
    if (h > ah) {
      h = ah;
      w = static_cast<int>(static_cast<long long>(ah) * s.x / s.y);
    }
    RECT r{area.left + (aw - w) / 2, area.top + (ah - h) / 2, 0, 0};
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
  }

  void Paint(HWND dlg) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when page painting is disabled, because they mark the area
    // as painted; otherwise WM_PAINT would keep coming.
    HDC dc = BeginPaint(dlg, &ps);
    if (!(psd->Flags & PSD_DISABLEPAGEPAINTING)) {
      LPPAGEPAINTHOOK paint = (psd->Flags & PSD_ENABLEPAGEPAINTHOOK) ? psd->lpfnPagePaintHook : nullptr;
      // the paper in the low word, the kind of page in the high word (a laser printer's
      // portrait or landscape page)
      WPARAM kind = MAKELONG(dm.dmPaperSize, dm.dmOrientation == DMORIENT_LANDSCAPE ? 0x0003 : 0x0007);
      // Offers one part of the picture to the caller's hook. A nonzero answer means the hook has
      // dealt with it and the default drawing is left out.
      auto skip = [&](UINT msg, RECT &r) {
        return paint && paint(dlg, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(&r)) != 0;
      };
      // The hook is asked once about the whole picture before any part; a nonzero answer here
      // suppresses all the drawing below.
      if (!paint || !paint(dlg, WM_PSD_PAGESETUPDLG, kind, reinterpret_cast<LPARAM>(psd))) {
        RECT page = PageRect(dlg);
        POINT s = PaperSize();
        // Scales margins from paper units to pixels within the page: on an A4 page drawn 70 pixels
        // wide, a margin of 2540 is 2540 * 70 / 21000 = 8 pixels.
        auto inner = [&](const RECT &m) {
          RECT r = page;
          int w = page.right - page.left, h = page.bottom - page.top;
          if (s.x > 0 && s.y > 0) {
            r.left += static_cast<LONG>(static_cast<long long>(m.left) * w / s.x);
            r.right -= static_cast<LONG>(static_cast<long long>(m.right) * w / s.x);
            r.top += static_cast<LONG>(static_cast<long long>(m.top) * h / s.y);
            r.bottom -= static_cast<LONG>(static_cast<long long>(m.bottom) * h / s.y);
          }
          // Margins wider than the page can occur while the user is typing; the rectangle then
          // collapses to nothing instead of turning inside out.
          if (r.right < r.left) r.right = r.left;
          if (r.bottom < r.top) r.bottom = r.top;
          return r;
        };
        // Drawn before the page, which then covers all of it except the strip along the right and
        // bottom edges.
        RECT shadow = page;
        OffsetRect(&shadow, 3, 3);
        FillRect(dc, &shadow, GetSysColorBrush(COLOR_3DSHADOW));
        RECT r = page;
        if (!skip(WM_PSD_FULLPAGERECT, r)) {
          FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
          FrameRect(dc, &page, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        r = inner(minMargin);
        // The answer is ignored because nothing is drawn by default for the minimum margins.
        skip(WM_PSD_MINMARGINRECT, r);
        r = inner(margin);
        if (!skip(WM_PSD_MARGINRECT, r)) FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        // Computed afresh because the hook received r by address and may have altered it.
        RECT text = inner(margin);
        if (!skip(WM_PSD_GREEKTEXTRECT, text)) {
          // lines standing in for text
          HBRUSH b = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
          // Bars two pixels high, one every four pixels, inset by two from the margins. The
          // std::max keeps a bar from having a negative width when the margins nearly meet.
          for (int y = text.top + 2; y + 1 < text.bottom - 1; y += 4) {
            RECT line{text.left + 2, y, std::max(text.left + 2, text.right - 2), y + 2};
            FillRect(dc, &line, b);
          }
        }
      }
    }
    EndPaint(dlg, &ps);
  }
  void Changed(HWND dlg) {
    RECT rc;
    // Redraws the whole client area, since a new paper or orientation moves the page as well as
    // its margins.
    GetClientRect(dlg, &rc);
    InvalidateRect(dlg, &rc, TRUE);
  }

  bool Finish(HWND dlg) {
    POINT s = PaperSize();
    // The fields are read into a copy, and margin is replaced only once all four have passed.
    RECT m = margin;
    // The texts are read again because Proc ignores entries that are no number, so margin may hold
    // an older value than the field shows.
    for (auto [id, v] : {std::pair{edt4, &m.left}, {edt5, &m.top}, {edt6, &m.right}, {edt7, &m.bottom}}) {
      LONG t = Typed(dlg, id);
      if (t < 0) {
        MessageBoxA(dlg, "Enter a number for the margin.", "Page Setup", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dlg, id));
        return false;
      }
      *v = t;
    }
    // Some printable area must remain. On A4 portrait, left 10000 with right 11000 adds up to the
    // full 21000 and is refused.
    if (m.left + m.right >= s.x || m.top + m.bottom >= s.y) {
      MessageBoxA(dlg, "The margins overlap or they are off the paper.\nEnter a correct margin.", "Page Setup",
                  MB_OK | MB_ICONWARNING);
      return false;
    }
    // margins inside the printer's unprintable border are raised to it
    m.left = std::max(m.left, minMargin.left);
    m.top = std::max(m.top, minMargin.top);
    m.right = std::max(m.right, minMargin.right);
    m.bottom = std::max(m.bottom, minMargin.bottom);
    margin = m;
    return true;
  }

  INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM) override {
    switch (msg) {
      case WM_INITDIALOG: Init(dlg); return TRUE;
      case WM_PAINT: Paint(dlg); return TRUE;
      case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        // Relies on the four margin fields having consecutive numbers. Text that is no number is
        // passed over silently here, so a half-typed value brings up no message before OK.
        if (id >= edt4 && id <= edt7 && code == EN_CHANGE && !updating) {
          LONG v = Typed(dlg, id);
          if (v >= 0) {
            LONG *f = id == edt4 ? &margin.left : id == edt5 ? &margin.top : id == edt6 ? &margin.right : &margin.bottom;
            *f = v;
            Changed(dlg);
          }
          return TRUE;
        }
        switch (id) {
          case rad1:
          case rad2:
            if (code == BN_CLICKED) {
              dm.dmOrientation = id == rad2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
              Changed(dlg);
            }
            return TRUE;
          case cmb2:
            if (code == CBN_SELCHANGE) {
              int i = static_cast<int>(SendDlgItemMessageA(dlg, cmb2, CB_GETCURSEL, 0, 0));
              if (i >= 0 && static_cast<size_t>(i) < papers.size()) {
                dm.dmPaperSize = papers[size_t(i)].id;
                // Marks the paper size as set; ModeFor takes it over only when this bit is
                // present.
                dm.dmFields |= DM_PAPERSIZE;
              }
              Changed(dlg);
            }
            return TRUE;
          // The current choices go out through the caller's device mode block, which is created
          // here if there was none, so the nested dialog starts from what this one shows.
          case psh3: {
            // the printer set-up on the same device mode and names
            WriteDevMode(psd->hDevMode, dm);
            PRINTDLGA pd{};
            pd.lStructSize = sizeof pd;
            pd.hwndOwner = dlg;
            pd.hDevMode = psd->hDevMode;
            pd.hDevNames = psd->hDevNames;
            pd.Flags = PD_PRINTSETUP;
            // The nested call replaces the names block and may move or create the mode block, so
            // both handles must be taken back; the old names handle has been freed by then.
            if (PrintDlgA(&pd)) {
              psd->hDevMode = pd.hDevMode;
              psd->hDevNames = pd.hDevNames;
              // The order matters: the names give the printer, the printer is needed to read the
              // mode, and the paper list must be replaced before FillPapers looks for the mode's
              // paper in it.
              printer = ChosenPrinter(PrinterList(), psd->hDevNames);
              dm = ReadDevMode(printer, psd->hDevMode);
              papers = PapersOf(printer);
              FillPapers(dlg);
              CheckRadioButton(dlg, rad1, rad2, dm.dmOrientation == DMORIENT_LANDSCAPE ? rad2 : rad1);
              Changed(dlg);
            }
            return TRUE;
          }
          case IDOK:
            if (Finish(dlg)) EndDialog(dlg, IDOK);
            return TRUE;
          case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
          case pshHelp:
            if (psd->hwndOwner) SendMessageA(psd->hwndOwner, cdlg::Registered(HELPMSGSTRINGA), 0, (LPARAM)psd);
            return TRUE;
        }
        return FALSE;
      }
    }
    return FALSE;
  }
};

}  // namespace

extern "C" LPCSTR LvDefaultPrinterName(void) {
  // One string for each thread keeps the returned pointer valid until the same thread calls again.
  static thread_local std::string name;
  name = DefaultPrinter(PrinterList()).name;
  return name.c_str();
}

extern "C" BOOL PrintDlgA(LPPRINTDLGA pd) {
  cdlg::SetError(0);
  if (!pd || pd->lStructSize != sizeof(PRINTDLGA)) {
    cdlg::SetError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  // Asks for the default printer without showing a dialog. Both handles must be null, as the
  // blocks are made here for the caller.
  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->hDevMode || pd->hDevNames) {
      cdlg::SetError(PDERR_RETDEFFAILURE);
      return FALSE;
    }
    Printer p = DefaultPrinter(PrinterList());
    DEVMODEA dm = ModeFor(p, nullptr);
    if (!WriteDevMode(pd->hDevMode, dm) || !WriteDevNames(pd->hDevNames, p)) {
      cdlg::SetError(CDERR_MEMALLOCFAILURE);
      return FALSE;
    }
    return ReturnDC(pd, p, dm) ? TRUE : FALSE;
  }
  bool setup = (pd->Flags & PD_PRINTSETUP) != 0;
  // Printing and set-up each have their own template and hook members; from here on the code uses
  // whichever set applies.
  DWORD byHandle = setup ? PD_ENABLESETUPTEMPLATEHANDLE : PD_ENABLEPRINTTEMPLATEHANDLE;
  DWORD byName = setup ? PD_ENABLESETUPTEMPLATE : PD_ENABLEPRINTTEMPLATE;
  DWORD hookFlag = setup ? PD_ENABLESETUPHOOK : PD_ENABLEPRINTHOOK;
  LPCCHOOKPROC hook = setup ? pd->lpfnSetupHook : pd->lpfnPrintHook;
  if ((pd->Flags & hookFlag) && !hook) {
    cdlg::SetError(CDERR_NOHOOK);
    return FALSE;
  }
  const void *handle = setup ? pd->hSetupTemplate : pd->hPrintTemplate;
  // The template handle is a global memory block, locked to obtain the pointer to the template. It
  // stays locked while the dialog runs.
  const void *locked = (pd->Flags & byHandle) && handle ? GlobalLock(const_cast<void *>(handle)) : nullptr;
  const DLGTEMPLATE *t = cdlg::Template(pd->Flags & byHandle, locked, pd->Flags & byName, pd->hInstance,
                                        setup ? pd->lpSetupTemplateName : pd->lpPrintTemplateName, "PRINTDLG");
  if (!t) return FALSE;
  PrintDialog d;
  d.pd = pd;
  // Each step needs the one before it: the list to find the caller's printer, and the printer to
  // complete the caller's device mode.
  d.printers = PrinterList();
  d.printer = ChosenPrinter(d.printers, pd->hDevNames);
  d.dm = ReadDevMode(d.printer, pd->hDevMode);
  d.hook = (pd->Flags & hookFlag) ? hook : nullptr;
  d.initParam = reinterpret_cast<LPARAM>(pd);
  INT_PTR r = cdlg::Run(t, pd->hwndOwner, d);
  if (locked) GlobalUnlock(const_cast<void *>(handle));
  // After a cancel neither of the caller's blocks is written and no device context is made.
  if (r != IDOK) return FALSE;
  if (!WriteDevMode(pd->hDevMode, d.dm) || !WriteDevNames(pd->hDevNames, d.printer)) {
    cdlg::SetError(CDERR_MEMALLOCFAILURE);
    return FALSE;
  }
  return ReturnDC(pd, d.printer, d.dm) ? TRUE : FALSE;
}

extern "C" BOOL PageSetupDlgA(LPPAGESETUPDLGA psd) {
  cdlg::SetError(0);
  if (!psd || psd->lStructSize != sizeof(PAGESETUPDLGA)) {
    cdlg::SetError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  PageSetupDialog d;
  d.psd = psd;
  // thousandths of inches only when asked; the default measure here is metric
  d.metric = !(psd->Flags & PSD_INTHOUSANDTHSOFINCHES);
  // Leaves exactly one unit flag set, so the caller can tell which unit the returned sizes are in.
  // If both came in, inches win.
  psd->Flags = (psd->Flags & ~(PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS)) |
               (d.metric ? PSD_INHUNDREDTHSOFMILLIMETERS : PSD_INTHOUSANDTHSOFINCHES);
  // This only checks the handles. The defaults are returned further down, once printer, papers and
  // margins have been worked out.
  if (psd->Flags & PSD_RETURNDEFAULT) {
    if (psd->hDevMode || psd->hDevNames) {
      cdlg::SetError(PDERR_RETDEFFAILURE);
      return FALSE;
    }
  }
  d.printer = ChosenPrinter(PrinterList(), psd->hDevNames);
  d.dm = ReadDevMode(d.printer, psd->hDevMode);
  d.papers = PapersOf(d.printer);
  d.minMargin = (psd->Flags & PSD_MINMARGINS) ? psd->rtMinMargin : RECT{0, 0, 0, 0};
  // One inch in the current unit, used on all four sides when the caller gives no margins.
  LONG inch = d.metric ? 2540 : 1000;
  d.margin = (psd->Flags & PSD_MARGINS) ? psd->rtMargin : RECT{inch, inch, inch, inch};
  // Brings the caller's margins into the range from 0 to 100000, so a negative one starts as 0.
  for (LONG *v : {&d.margin.left, &d.margin.top, &d.margin.right, &d.margin.bottom})
    *v = std::clamp<LONG>(*v, 0, 100000);
  // Shared by the request for defaults and by OK. It reads d by reference, so it returns the
  // values as they stand when it is called.
  auto finish = [&]() -> BOOL {
    if (!WriteDevMode(psd->hDevMode, d.dm) || !WriteDevNames(psd->hDevNames, d.printer)) {
      cdlg::SetError(CDERR_MEMALLOCFAILURE);
      return FALSE;
    }
    // The size follows the orientation: A4 in landscape is returned as 29700 by 21000 in metric.
    psd->ptPaperSize = d.PaperSize();
    psd->rtMargin = d.margin;
    psd->rtMinMargin = d.minMargin;
    return TRUE;
  };
  // Comes before the hook checks, because no dialog is shown and so no hook is needed.
  if (psd->Flags & PSD_RETURNDEFAULT) return finish();
  if ((psd->Flags & PSD_ENABLEPAGESETUPHOOK) && !psd->lpfnPageSetupHook) {
    cdlg::SetError(CDERR_NOHOOK);
    return FALSE;
  }
  if ((psd->Flags & PSD_ENABLEPAGEPAINTHOOK) && !psd->lpfnPagePaintHook) {
    cdlg::SetError(CDERR_NOHOOK);
    return FALSE;
  }
  const void *locked = (psd->Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE) && psd->hPageSetupTemplate
                           ? GlobalLock(psd->hPageSetupTemplate)
                           : nullptr;
  const DLGTEMPLATE *t =
      cdlg::Template(psd->Flags & PSD_ENABLEPAGESETUPTEMPLATEHANDLE, locked, psd->Flags & PSD_ENABLEPAGESETUPTEMPLATE,
                     psd->hInstance, psd->lpPageSetupTemplateName, "PAGESETUP");
  if (!t) return FALSE;
  d.hook = (psd->Flags & PSD_ENABLEPAGESETUPHOOK) ? psd->lpfnPageSetupHook : nullptr;
  d.initParam = reinterpret_cast<LPARAM>(psd);
  INT_PTR r = cdlg::Run(t, psd->hwndOwner, d);
  if (locked) GlobalUnlock(psd->hPageSetupTemplate);
  if (r != IDOK) return FALSE;
  return finish();
}
