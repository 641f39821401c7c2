// Page Setup: the platform's page setup dialog with the library's template 129 (margins in
// the dialog's units with the printer's minimum, units, negative, mirror and the caption
// texts), pageSetup, and the printer properties of the library's printer.
#include "dialogs.h"

#include <win/winspool.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <map>
#include <vector>

namespace pk {

namespace {

enum {
  IDC_LEFT = 1005, IDC_TOP = 1006, IDC_RIGHT = 1007, IDC_BOTTOM = 1008, IDC_PSUNITS = 1009, IDC_NEGATIVE = 1001,
  IDC_MIRROR = 1002, IDC_CAPRASTER = 1011, IDC_CAPDESC = 1012, IDC_DESCRIPTION = 1013, IDC_CAPCOMPONENT = 1014,
  IDC_CAPFILE = 1015, IDC_FILENAME = 1016, IDC_CAPDATE = 1017, IDC_CAPTIME = 1018, IDC_DATE = 1019,
  IDC_TIME = 1020, IDC_PAPERSIZE = 1137, IDC_SOURCE = 1138, IDC_PORTRAIT = 1056, IDC_LANDSCAPE = 1057,
};
// Same order as Side and kCommonEdits: left, top, right, bottom. One index therefore names a
// margin, its box here and the common dialog's box, and the three must stay in step.
const int kOwnEdits[4] = {IDC_LEFT, IDC_TOP, IDC_RIGHT, IDC_BOTTOM};
const int kCommonEdits[4] = {1155, 1156, 1157, 1158};  // the common dialog's own (hidden) margins

// What RunPageSetup and the hook share during one run. The hook collects the choices here on OK,
// because the controls are gone when PageSetupDlgA returns. Margins are in hundredths of a
// millimetre.
struct PageSetupState {
  PrintSettings *s;
  PAGESETUPDLGA *psd = nullptr;
  HWND dlg = nullptr;
  int units = 1, resX = 300, resY = 300;
  RECT margins{}, minMargins{};
  CString paperName;
  int orientation = 0, paperSource = 0;
  bool ok = false;
  // Set while ShowMargins writes the boxes, so the hook does not take its own text for the user's
  // input.
  bool fillingIn = false;
};
PageSetupState *g_state = nullptr;  // one modal run at a time, on the user-interface thread

// Gives margin i by reference, so it can be read or set. Odd numbers are the vertical sides, which
// is why ShowMargins picks resY for them.
int &Side(RECT &r, int i) { return i == 0 ? r.left : i == 1 ? r.top : i == 2 ? r.right : r.bottom; }

// Takes the border the printer can't reach and splits it evenly between opposite sides: paper
// 21000 wide with 20400 printable gives 300 left and right. Without a device context the old
// minimum stays.
void ComputeMinMargins(PageSetupState &st) {
  HDC dc = AfxCreateDC(st.psd->hDevNames, st.psd->hDevMode);
  if (!dc) return;
  int pw = PrintableHimetric(dc, HORZRES, LOGPIXELSX), ph = PrintableHimetric(dc, VERTRES, LOGPIXELSY);
  int dx = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), dy = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  int fw = int(int64_t(GetDeviceCaps(dc, PHYSICALWIDTH)) * 2540 / dx);
  int fh = int(int64_t(GetDeviceCaps(dc, PHYSICALHEIGHT)) * 2540 / dy);
  DeleteDC(dc);
  bool landscape = IsDlgButtonChecked(st.dlg, IDC_LANDSCAPE) == BST_CHECKED;
  // The device context may describe the page the other way round from the radio button. Paper and
  // printable area are turned together so that their difference stays correct.
  if (landscape != (fw > fh)) std::swap(fw, fh), std::swap(pw, ph);
  st.minMargins.left = st.minMargins.right = std::max(0, (fw - pw) / 2);
  st.minMargins.top = st.minMargins.bottom = std::max(0, (fh - ph) / 2);
}

void ShowMargins(PageSetupState &st) {
  st.fillingIn = true;
  for (int i = 0; i < 4; i++)
    SetDlgItemTextA(st.dlg, kOwnEdits[i], FormatLength(Side(st.margins, i), st.units, i % 2 ? st.resY : st.resX));
  st.fillingIn = false;
}

// Takes one margin from its box when the user leaves it. A value that can't be read or lies below
// the printer's minimum is refused: the stored margin stays, the minimum is shown and the box gets
// the focus back.
void ReadMargin(PageSetupState &st, int i) {
  char text[64] = "";
  GetDlgItemTextA(st.dlg, kOwnEdits[i], text, sizeof text);
  // Minimum margins are 0 or more when computed here, so -1 makes unreadable text fail the same
  // test as a margin that is too small.
  int v = -1;
  if (!ParseLength(st.dlg, text, st.units, st.resY, &v)) v = -1;
  if (v >= Side(st.minMargins, i)) {
    Side(st.margins, i) = v;
    char mm[32];
    std::snprintf(mm, sizeof mm, "%.2f", v * 0.01);
    // The common dialog's hidden box gets the accepted margin in millimetres, so 1250 is written
    // as "12.50".
    SetDlgItemTextA(st.dlg, kCommonEdits[i], mm);
    return;
  }
  std::string msg = std::string("Wrong margin value.\nMinimum margin : ") +
                    (LPCSTR)FormatLength(Side(st.minMargins, i), st.units, st.resY);
  MessageBoxA(st.dlg, msg.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
  SetFocus(GetDlgItem(st.dlg, kOwnEdits[i]));
}

// Fills the dialog from the settings. Units and resolution come first because ShowMargins needs
// them for its texts; paper and orientation come last because their messages make the common
// dialog react.
void Init(PageSetupState &st) {
  PrintSettings &s = *st.s;
  HWND d = st.dlg;
  st.units = std::clamp(s.units, 0, 2);
  st.margins = st.psd->rtMargin;
  st.minMargins = s.minMargins;
  if (auto *dm = st.psd->hDevMode ? static_cast<DEVMODEA *>(GlobalLock(st.psd->hDevMode)) : nullptr) {
    // A negative dmPrintQuality is a quality code and not dots per inch, so 300 is used instead. A
    // missing vertical resolution takes the horizontal one.
    st.resX = dm->dmPrintQuality > 0 ? dm->dmPrintQuality : 300;
    st.resY = dm->dmYResolution > 0 ? dm->dmYResolution : st.resX;
    GlobalUnlock(st.psd->hDevMode);
  }
  if (IsRectEmpty(&st.minMargins)) ComputeMinMargins(st);
  // The common dialog still needs its margin boxes, so they are hidden and not removed; ReadMargin
  // writes to them.
  for (int id : kCommonEdits) ShowWindow(GetDlgItem(d, id), SW_HIDE);
  HWND u = GetDlgItem(d, IDC_PSUNITS);
  for (UINT id : {IDS_INCHES, IDS_MILLIMETERS, IDS_PIXELS}) SendMessageA(u, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)LoadText(id));
  SendMessageA(u, CB_SETCURSEL, WPARAM(st.units), 0);
  ShowMargins(st);
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char buf[64];
  strftime(buf, sizeof buf, "%H:%M", &t);
  SetDlgItemTextA(d, IDC_TIME, buf);
  strftime(buf, sizeof buf, "%B %d, %Y", &t);
  SetDlgItemTextA(d, IDC_DATE, buf);
  SetDlgItemTextA(d, IDC_FILENAME, s.title);
  SetDlgItemTextA(d, IDC_DESCRIPTION, s.captionDescription);
  CheckDlgButton(d, IDC_NEGATIVE, s.negative ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_MIRROR, s.mirror ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_CAPFILE, s.captionFileName ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_CAPCOMPONENT, s.captionComponent ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(d, IDC_CAPRASTER, s.captionRasterInfo ? BST_CHECKED : BST_UNCHECKED);
  // Date, time and description have no flag of their own: an empty text means the caption is off,
  // and the OK branch of the hook stores them the same way.
  CheckDlgButton(d, IDC_CAPDATE, s.captionDate.IsEmpty() ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(d, IDC_CAPTIME, s.captionTime.IsEmpty() ? BST_UNCHECKED : BST_CHECKED);
  CheckDlgButton(d, IDC_CAPDESC, s.captionDescription.IsEmpty() ? BST_UNCHECKED : BST_CHECKED);
  // the stored paper, source and orientation, as if the user had chosen them
  auto choose = [&](int id, const CString &text) {
    LRESULT i = SendDlgItemMessageA(d, id, CB_FINDSTRINGEXACT, WPARAM(-1), (LPARAM)(LPCSTR)text);
    // A stored paper the printer doesn't offer leaves the common dialog's own selection.
    if (i < 0) return;
    SendDlgItemMessageA(d, id, CB_SETCURSEL, WPARAM(i), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the message is sent by hand; otherwise the common
    // dialog would not notice the new paper.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, id));
  };
  if (!s.paperName.IsEmpty()) choose(IDC_PAPERSIZE, s.paperName);
  // The source is stored as a list index and may come from a printer with more trays, so it is
  // checked against the present count.
  if (s.paperSource >= 0 && SendDlgItemMessageA(d, IDC_SOURCE, CB_GETCOUNT, 0, 0) > s.paperSource)
    SendDlgItemMessageA(d, IDC_SOURCE, CB_SETCURSEL, WPARAM(s.paperSource), 0);
  int radio = s.orientation ? IDC_LANDSCAPE : IDC_PORTRAIT;
  CheckRadioButton(d, IDC_PORTRAIT, IDC_LANDSCAPE, radio);
  // CheckRadioButton sends no click either, so the common dialog is told about the orientation
  // here.
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), (LPARAM)GetDlgItem(d, radio));
}

// Runs ahead of the common dialog's own handling. Returning 0 lets that handling go on, which OK
// depends on to close the dialog.
UINT_PTR CALLBACK SetupHook(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  PageSetupState *st = g_state;
  if (!st) return 0;
  switch (msg) {
    case WM_INITDIALOG:
      st->dlg = dlg;
      // For a page setup hook, lParam of WM_INITDIALOG points to the PAGESETUPDLG structure. It is
      // kept because its printer blocks are needed again when the minimum margins are recomputed.
      st->psd = reinterpret_cast<PAGESETUPDLGA *>(lp);
      Init(*st);
      return TRUE;
    case WM_ENABLE:
      // The dialog is enabled again when a window opened over it closes. The printer may have
      // changed meanwhile, so the minimum margins are measured anew.
      if (wp && st->dlg) {  // back from the printer set-up
        ComputeMinMargins(*st);
        ShowMargins(*st);
      }
      return 0;
    case WM_COMMAND: {
      int id = LOWORD(wp), code = HIWORD(wp);
      for (int i = 0; i < 4; i++)
        if (id == kOwnEdits[i] && code == EN_KILLFOCUS && !st->fillingIn) ReadMargin(*st, i);
      if (id == IDC_PSUNITS && code == CBN_SELCHANGE) {
        st->units = std::clamp(int(SendDlgItemMessageA(dlg, IDC_PSUNITS, CB_GETCURSEL, 0, 0)), 0, 2);
        // Cancel doesn't undo this, since it goes into the settings and not into the shared state.
        st->s->units = st->units;  // the units change at once
        ShowMargins(*st);
      }
      if (id == 1079) WinHelpA(dlg, nullptr, HELP_CONTEXT, 0x20000 + 129);
      if (id == IDOK) {
        // Captions, negative and mirror go straight into the settings here. Paper, orientation and
        // source wait in the shared state until RunPageSetup has the confirmed printer.
        PrintSettings &s = *st->s;
        char buf[256] = "";
        GetDlgItemTextA(dlg, IDC_PAPERSIZE, buf, sizeof buf);
        st->paperName = buf;
        st->orientation = IsDlgButtonChecked(dlg, IDC_LANDSCAPE) == BST_CHECKED;
        // An empty source list reports -1, which is stored as 0.
        st->paperSource = std::max(0, int(SendDlgItemMessageA(dlg, IDC_SOURCE, CB_GETCURSEL, 0, 0)));
        auto text = [&](int id) {
          char t[512] = "";
          GetDlgItemTextA(dlg, id, t, sizeof t);
          return CString(t);
        };
        s.captionFileName = IsDlgButtonChecked(dlg, IDC_CAPFILE) == BST_CHECKED;
        s.captionDate = IsDlgButtonChecked(dlg, IDC_CAPDATE) == BST_CHECKED ? text(IDC_DATE) : CString();
        s.captionTime = IsDlgButtonChecked(dlg, IDC_CAPTIME) == BST_CHECKED ? text(IDC_TIME) : CString();
        s.captionDescription = IsDlgButtonChecked(dlg, IDC_CAPDESC) == BST_CHECKED ? text(IDC_DESCRIPTION) : CString();
        s.captionComponent = IsDlgButtonChecked(dlg, IDC_CAPCOMPONENT) == BST_CHECKED;
        s.captionRasterInfo = IsDlgButtonChecked(dlg, IDC_CAPRASTER) == BST_CHECKED;
        s.negative = IsDlgButtonChecked(dlg, IDC_NEGATIVE) == BST_CHECKED;
        s.mirror = IsDlgButtonChecked(dlg, IDC_MIRROR) == BST_CHECKED;
        // RunPageSetup asks for this as well as the common dialog's own success before it takes
        // over the printer and paper.
        st->ok = true;
      }
      return 0;
    }
  }
  return 0;
}

// Returns a new movable block that the caller must free or hand on. A null or empty block and a
// failed allocation give null.
HGLOBAL CopyBlock(HGLOBAL h) {
  size_t n = h ? GlobalSize(h) : 0;
  if (!n) return nullptr;
  HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, n);
  void *d = c ? GlobalLock(c) : nullptr;
  const void *s = GlobalLock(h);
  if (d && s) std::memcpy(d, s, n);
  if (s) GlobalUnlock(h);
  if (d) GlobalUnlock(c);
  return c;
}

// Returning 1 for the text area tells the common dialog that it is already drawn, so the sample
// page shows no dummy text.
UINT_PTR CALLBACK PaintHook(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_PSD_GREEKTEXTRECT ? 1 : 0; }

// The physical page of the printer of a names block and mode, HIMETRIC, larger side across
// in landscape.
bool PhysicalPage(HGLOBAL names, HGLOBAL mode, bool landscape, int *w, int *h) {
  // On failure w and h are left untouched, and the callers keep the stored paper size. At 300 dpi
  // a width of 2480 pixels gives 2480 * 2540 / 300 = 20997.
  HDC dc = AfxCreateDC(names, mode);
  if (!dc) return false;
  int dx = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), dy = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
  *w = int(int64_t(GetDeviceCaps(dc, PHYSICALWIDTH)) * 2540 / dx);
  *h = int(int64_t(GetDeviceCaps(dc, PHYSICALHEIGHT)) * 2540 / dy);
  DeleteDC(dc);
  // Swaps when the device reports the other orientation, so the caller's flag decides which side
  // is across.
  if (landscape != (*w > *h)) std::swap(*w, *h);
  return true;
}

}  // namespace

// Runs the page setup on the settings; true when confirmed (the settings are then saved).
bool RunPageSetup(PrintSettings *s, HWND owner) {
  PRINTDLGA pd{};
  // These blocks belong to the application, so they are copied below and not freed here.
  App().GetPrinterDeviceDefaults(&pd);
  PAGESETUPDLGA psd{};
  psd.lStructSize = sizeof psd;
  psd.hwndOwner = owner;
  // the common dialog gets copies: it may replace the blocks it is given
  psd.hDevMode = CopyBlock(pd.hDevMode);
  psd.hDevNames = CopyBlock(pd.hDevNames);
  // Hundredths of a millimetre is also the unit of the stored margins, so they go in without
  // conversion.
  psd.Flags = PSD_INHUNDREDTHSOFMILLIMETERS | PSD_MARGINS | PSD_ENABLEPAGESETUPTEMPLATE | PSD_ENABLEPAGESETUPHOOK |
              PSD_ENABLEPAGEPAINTHOOK | PSD_NONETWORKBUTTON;
  psd.rtMargin = s->margins;
  psd.hInstance = LvThisModule();
  psd.lpPageSetupTemplateName = MAKEINTRESOURCEA(129);
  psd.lpfnPageSetupHook = SetupHook;
  psd.lpfnPagePaintHook = PaintHook;
  PageSetupState st;
  st.s = s;
  // The hook finds its state through this pointer, which is valid just for the call; once it is
  // null the hook does nothing.
  g_state = &st;
  BOOL ok = PageSetupDlgA(&psd);
  g_state = nullptr;
  // the printer the user chose (its "Printer..." set-up may have picked another one) becomes
  // the library's, with the dialog's paper and orientation in its device mode (the common
  // dialog lists the papers, the spooler measures them)
  bool chosen = psd.hDevNames && psd.hDevMode && GlobalSize(psd.hDevMode) >= sizeof(DEVMODEA);
  // Second copies, made before the dialog's blocks are freed below. If the dialog returned no
  // usable pair, both come from the application's present printer, so names and mode belong
  // together.
  HGLOBAL names = CopyBlock(chosen ? psd.hDevNames : pd.hDevNames),
          mode = CopyBlock(chosen ? psd.hDevMode : pd.hDevMode);
  if (ok && st.ok && mode && GlobalSize(mode) >= sizeof(DEVMODEA)) {
    auto *to = static_cast<DEVMODEA *>(GlobalLock(mode));
    // Writes the orientation read from the radio buttons into the mode. dmFields must name a
    // member for the driver to take notice of it.
    to->dmOrientation = st.orientation ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    to->dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
    GlobalUnlock(mode);
  }
  if (psd.hDevMode) GlobalFree(psd.hDevMode);
  if (psd.hDevNames) GlobalFree(psd.hDevNames);
  // After Cancel or without a printer the copies are still owned here and must be freed.
  if (!ok || !st.ok || !names) {
    if (names) GlobalFree(names);
    if (mode) GlobalFree(mode);
    return false;
  }
  // Ownership of both blocks passes to the application, and TRUE has it free its old ones. The
  // handles in pd must not be used after this.
  App().SelectPrinter(names, mode, TRUE);
  int w = 0, h = 0;
  // Measured from the chosen printer and mode, so the size matches what will be printed on.
  // Without a device context the former size stays.
  if (PhysicalPage(names, mode, st.orientation, &w, &h)) {
    s->paperWidth = w;
    s->paperHeight = h;
  }
  // These are the margins accepted by ReadMargin, not the ones the common dialog returns in psd.
  s->margins = st.margins;
  s->minMargins = st.minMargins;
  s->orientation = st.orientation;
  s->units = st.units;
  s->paperSource = st.paperSource;
  s->paperName = st.paperName;
  s->SaveSettings();
  return true;
}

namespace {

// The device named in a DEVNAMES block.
std::string DeviceOf(HGLOBAL devNames) {
  std::string device;
  // The device name is a text inside the block, wDeviceOffset characters from its start. It is
  // copied before the unlock, after which the pointer is no longer valid; a failed lock gives an
  // empty name.
  if (auto *dn = static_cast<DEVNAMES *>(GlobalLock(devNames))) {
    device = reinterpret_cast<const char *>(dn) + dn->wDeviceOffset;
    GlobalUnlock(devNames);
  }
  return device;
}

// The printer's papers: number by name and name by number.
void Papers(const std::string &device, std::map<std::string, WORD> &byName, std::map<WORD, std::string> &byNumber) {
  // The first call has no buffer and returns the count. The two later calls fill names and numbers
  // in the same order, so entry i of one belongs to entry i of the other.
  int n = DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERNAMES, nullptr, nullptr);
  // A failure is reported as -1; the maps then stay empty, and a count of 4096 or more is ignored
  // as well.
  if (n <= 0 || n >= 4096) return;
  std::vector<char> names(static_cast<size_t>(n) * 64);
  std::vector<WORD> numbers(static_cast<size_t>(n));
  DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERNAMES, names.data(), nullptr);
  DeviceCapabilitiesA(device.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPSTR>(numbers.data()), nullptr);
  for (int i = 0; i < n; i++) {
    // Each name has 64 bytes and carries no final zero when it fills them, hence the bounded
    // length.
    std::string name(&names[size_t(i) * 64], strnlen(&names[size_t(i) * 64], 64));
    byName[name] = numbers[size_t(i)];
    byNumber[numbers[size_t(i)]] = name;
  }
}

// The settings' orientation and paper (by its name, when the printer has it) in a device mode.
void PutPaper(const PrintSettings *s, const std::map<std::string, WORD> &byName, DEVMODEA &to) {
  to.dmOrientation = s->orientation ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  to.dmFields |= DM_ORIENTATION;
  auto it = byName.find((LPCSTR)s->paperName);
  // When the printer has no paper of that name, the mode keeps the size it had.
  if (it != byName.end()) {
    to.dmPaperSize = short(it->second);
    to.dmFields |= DM_PAPERSIZE;
  }
}

}  // namespace

// Writes the settings' paper and orientation into the application's own device mode, in place, so
// later users of the default printer see them. It does nothing without a printer or with a block
// too small for a DEVMODEA.
void PaperToPrinter(const PrintSettings *s) {
  PRINTDLGA pd{};
  if (!App().GetPrinterDeviceDefaults(&pd) || !pd.hDevNames || !pd.hDevMode ||
      GlobalSize(pd.hDevMode) < sizeof(DEVMODEA))
    return;
  std::map<std::string, WORD> byName;
  std::map<WORD, std::string> byNumber;
  Papers(DeviceOf(pd.hDevNames), byName, byNumber);
  if (auto *dm = static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode))) {
    PutPaper(s, byName, *dm);
    GlobalUnlock(pd.hDevMode);
  }
}

// Shows the printer driver's properties, starting from the settings' paper and orientation.
// Returns 1 when the user confirms and 0 otherwise; on Cancel the application's mode and the
// settings stay as they were.
int PrinterProperties(PrintSettings *s, HWND owner) {
  PRINTDLGA pd{};
  if (!App().GetPrinterDeviceDefaults(&pd) || !pd.hDevNames || !pd.hDevMode) return 0;
  const std::string device = DeviceOf(pd.hDevNames);
  HANDLE printer = nullptr;
  if (!OpenPrinterA(device.c_str(), &printer, nullptr)) return 0;
  std::map<std::string, WORD> byName;
  std::map<WORD, std::string> byNumber;
  Papers(device, byName, byNumber);
  int result = 0;
  if (GlobalSize(pd.hDevMode) >= sizeof(DEVMODEA))
    if (auto *dm = static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode))) {
      DEVMODEA work = *dm;
      PutPaper(s, byName, work);
      DEVMODEA out = work;
      if (DocumentPropertiesA(owner, printer, device.c_str(), &out, &work,
                              DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) == IDOK) {
        *dm = out;
        s->orientation = out.dmOrientation == DMORIENT_LANDSCAPE;
        auto p = byNumber.find(WORD(out.dmPaperSize));
        // A size without a name in the list, such as a custom one, clears the stored name; the
        // page setup then makes no paper choice of its own.
        s->paperName = p == byNumber.end() ? CString() : CString(p->second.c_str());
        result = 1;
      }
      GlobalUnlock(pd.hDevMode);
    }
  ClosePrinter(printer);
  // Follows the unlock and measures with the mode just confirmed. The settings change in memory
  // here and are not saved.
  if (result) {
    int w = 0, h = 0;
    if (PhysicalPage(pd.hDevNames, pd.hDevMode, s->orientation, &w, &h)) {
      s->paperWidth = w;
      s->paperHeight = h;
    }
  }
  return result;
}

}  // namespace pk

using namespace pk;

extern "C" void pageSetup(void) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  auto *s = new PrintSettings;
  // Published for the length of the dialog and cleared at the end, because the object is deleted
  // here.
  State().current = s;
  // The stored values must be loaded before CompletePaper works on them.
  s->LoadSettings();
  CompletePaper(s);
  // A program without an MFC main window gets its active window as owner.
  HWND owner = AfxGetMainWnd() ? AfxGetMainWnd()->GetSafeHwnd() : GetActiveWindow();
  // The result can be ignored: RunPageSetup saves the settings itself when the user confirms.
  RunPageSetup(s, owner);
  delete s;
  State().current = nullptr;
}
