// The dialog base, lengths in the dialogs' units, the Print picture dialog and the exports
// that run it.
#include "dialogs.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pk {

namespace {
const char kBadValue[] = "Please, enter correct value.";

// Control ids of dialog template 130; they must match the resource.
enum {
  IDC_PRINTTO = 1021, IDC_PROPERTIES = 1000, IDC_FILENAME = 1022, IDC_BROWSE = 1023, IDC_MODE = 1024,
  IDC_OPTIONS = 1025, IDC_PAGESETUP = 1039, IDC_PRECISE = 1029, IDC_COPIES = 1026, IDC_COPIES_SPIN = 1027,
  IDC_COLLATE = 1028, IDC_SCALE_BTN = 1030, IDC_SCALE = 1031, IDC_SCALE_SPIN = 1032, IDC_CENTER = 1033,
  IDC_FIT = 1034, IDC_X = 1035, IDC_Y = 1036, IDC_WIDTH = 1037, IDC_HEIGHT = 1038, IDC_UNITS = 1040,
  IDC_KEEP = 1050, IDC_RESX = 1041, IDC_RESX_SPIN = 1042, IDC_RESY = 1043, IDC_RESY_SPIN = 1044,
  IDC_PAPER = 1049, IDC_COLUMNS = 1045, IDC_COLUMNS_SPIN = 1046, IDC_ROWS = 1047, IDC_ROWS_SPIN = 1048,
  IDC_SOLVE = 1051, IDC_HELPBUTTON = 1079,
};
}  // namespace

// Lengths are kept in hundredths of a millimetre. Units 0 are inches, 1 millimetres and 2 pixels
// at the given resolution. Inches and pixels are cut, not rounded: 21000 shows as 8.267, 210.00,
// or 4960 at 600 dpi.
CString FormatLength(int v, int units, int resolution) {
  char buf[64];
  if (units == 0) std::snprintf(buf, sizeof buf, "%.3f", int(v * 0.39370078740157477) * 0.001);
  else if (units == 1) std::snprintf(buf, sizeof buf, "%.2f", v * 0.01);
  else std::snprintf(buf, sizeof buf, "%i", int(resolution * double(v) * 0.0003937007874015748));
  return buf;
}

// The reverse of FormatLength, though not an exact one: 21000 shown as 8.267 inches reads back as
// 20998. Only the first character is checked and atof stops at the first one it cannot use, so
// "12abc" is 12 and an empty field is 0. On failure the user is told and *out stays unchanged.
bool ParseLength(HWND owner, const char *text, int units, int resolution, int *out) {
  if (text[0] && !std::strchr("0123456789.-", text[0])) {
    MessageBoxA(owner, kBadValue, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  double n = std::atof(text);
  // The 0.5 rounds positive lengths to the nearest unit, and a resolution below 1 counts as 1 to
  // avoid dividing by zero.
  double v = units == 0 ? n * 2540 + 0.5 : units == 1 ? n * 100 + 0.5 : n * 2540 / std::max(resolution, 1) + 0.5;
  // a length beyond the 32-bit range is no length
  if (!(v > -2147483648.0 && v < 2147483647.0)) {
    // The range test is written negated so that a NaN, for which both comparisons are false, also
    // ends here.
    MessageBoxA(owner, kBadValue, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  *out = int(v);
  return true;
}

// ---- base ----------------------------------------------------------------------------------

// The program's help file.
static LPCSTR HelpFile() {
  CWinApp *app = AfxGetApp();
  return app ? app->m_pszHelpFilePath : nullptr;
}

// The object travels as the dialog's parameter, and Proc ties it to the window in WM_INITDIALOG.
INT_PTR PrintDialogBase::DoModal() {
  return DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(tmpl_), parent_, Proc, reinterpret_cast<LPARAM>(this));
}

// Routes messages to the object stored in the window. OnMessage is asked first and can take any
// message after WM_INITDIALOG; what it leaves goes to the help handling or to OnCommand.
INT_PTR CALLBACK PrintDialogBase::Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *self = reinterpret_cast<PrintDialogBase *>(GetWindowLongPtrA(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<PrintDialogBase *>(lp);
    SetWindowLongPtrA(dlg, DWLP_USER, lp);
    // Must be set before OnInitDialog, which reaches its controls through hwnd_.
    self->hwnd_ = dlg;
    return self->OnInitDialog();
  }
  // Windows sends some messages before WM_INITDIALOG, when no object is stored yet.
  if (!self) return FALSE;
  INT_PTR result = 0;
  if (self->OnMessage(msg, wp, lp, &result)) return result;
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == 1079) {
        // The dialog's help topic is derived from its template number: 130 gives 0x20082.
        WinHelpA(dlg, HelpFile(), HELP_CONTEXT, DWORD_PTR(0x20000 + self->tmpl_));
        return TRUE;
      }
      return self->OnCommand(LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
    case WM_HELP: {
      auto *info = reinterpret_cast<HELPINFO *>(lp);
      if (info && info->iContextType == HELPINFO_WINDOW && info->iCtrlId > 0) {
        // The popup topic packs the high bit, the template and the control id into one number:
        // template 130 and control 1021 give 0x808203FD.
        DWORD context = 0x80000000u | DWORD(self->HelpTemplate(info->iCtrlId)) << 16 | DWORD(info->iCtrlId & 0xFFFF);
        WinHelpA(HWND(info->hItemHandle), HelpFile(), HELP_CONTEXTPOPUP, context);
      }
      return TRUE;
    }
    case WM_CONTEXTMENU: return TRUE;
  }
  return FALSE;
}

// A field without a number reads as 0, just like a real 0; ReadRange tells the two apart.
int PrintDialogBase::GetInt(int id) const {
  BOOL ok = FALSE;
  return int(GetDlgItemInt(hwnd_, id, &ok, TRUE));
}
void PrintDialogBase::SetInt(int id, int v) { SetDlgItemInt(hwnd_, id, UINT(v), TRUE); }
CString PrintDialogBase::GetText(int id) const {
  char buf[1024] = "";
  GetDlgItemTextA(hwnd_, id, buf, sizeof buf);
  return buf;
}

// Both limits are allowed. On failure the user sees the range, the focus returns to the field and
// *out stays unchanged.
bool PrintDialogBase::ReadRange(int id, int lo, int hi, int *out) {
  BOOL ok = FALSE;
  int v = int(GetDlgItemInt(hwnd_, id, &ok, TRUE));
  if (!ok || v < lo || v > hi) {
    char text[128];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", lo, hi);
    MessageBoxA(hwnd_, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(hwnd_, id));
    return false;
  }
  *out = v;
  return true;
}

// ---- Print picture -------------------------------------------------------------------------

PrintPictureDlg::PrintPictureDlg(CAbstractWriteWA *source, PrintSettings *settings, HWND parent)
    : PrintDialogBase(130, parent), source_(source), s_(settings) {}

// The printable area of all pages laid side by side, since each page loses its own margins. Two
// columns of 21000 wide paper with margins of 1000 on both sides give 38000.
void PrintPictureDlg::TotalSize(int *w, int *h) const {
  *w = columns * (s_->paperWidth - s_->margins.right - s_->margins.left);
  *h = rows * (s_->paperHeight - s_->margins.bottom - s_->margins.top);
}

// Rebuilds the output list from the current printer and mode. The row number is the output value
// used in Browse and stored on OK: 0 printer, 1 BMP, 2 TIFF, 3 CMYK TIFF, 4 EPS, so the order of
// the rows matters. The choice falls back to the printer, which is why callers go on to
// OnOutputChanged.
void PrintPictureDlg::FillOutputs() {
  HWND list = GetDlgItem(hwnd_, IDC_PRINTTO);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  CString printer;
  PRINTDLGA pd{};
  resX = resY = 0;
  if (App().GetPrinterDeviceDefaults(&pd)) {
    if (auto *dn = static_cast<DEVNAMES *>(GlobalLock(pd.hDevNames))) {
      printer = reinterpret_cast<const char *>(dn) + dn->wDeviceOffset;
      GlobalUnlock(pd.hDevNames);
    }
    if (auto *dm = pd.hDevMode ? static_cast<DEVMODEA *>(GlobalLock(pd.hDevMode)) : nullptr) {
      resX = dm->dmPrintQuality;
      resY = dm->dmYResolution;
      GlobalUnlock(pd.hDevMode);
    }
  }
  // A DEVMODE may hold a negative quality code instead of dots per inch, or no vertical value; the
  // device itself is then asked, and 300 is used if it cannot be opened.
  if (resX < 1 || resY < 1) {
    CDC dc;
    if (App().CreatePrinterDC(dc)) {
      resX = dc.GetDeviceCaps(LOGPIXELSX);
      resY = dc.GetDeviceCaps(LOGPIXELSY);
      ::DeleteDC(dc.Detach());
    } else {
      resX = resY = 300;
    }
  }
  SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)printer);
  SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "BMP");
  SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "TIFF");
  if (mode == 2) {
    SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "CMYK TIFF");
    SendMessageA(list, CB_ADDSTRING, 0, (LPARAM) "EPS");
  }
  output = 0;
  SendMessageA(list, CB_SETCURSEL, 0, 0);
  SetInt(IDC_RESX, resX);
  SetInt(IDC_RESY, resY);
}

void PrintPictureDlg::OnOutputChanged() {
  bool file = output != 0;
  Enable(IDC_PROPERTIES, !file);
  for (int id : {IDC_FILENAME, IDC_BROWSE, IDC_RESX, IDC_RESX_SPIN, IDC_RESY, IDC_RESY_SPIN}) Enable(id, file);
  // A name picked for one format must not be kept for another; with a file output, OK asks again
  // when the path is empty.
  path = "";
  SetText(IDC_FILENAME, "");
}

// All four fields use resX, and ReadField must use the same value, or pixel lengths would change
// by being shown and read back.
void PrintPictureDlg::ShowLengths() {
  SetText(IDC_WIDTH, FormatLength(width, units, resX));
  SetText(IDC_HEIGHT, FormatLength(height, units, resX));
  SetText(IDC_X, FormatLength(x, units, resX));
  SetText(IDC_Y, FormatLength(y, units, resX));
}

bool PrintPictureDlg::ReadField(int id, int *value) {
  CString t = GetText(id);
  if (!ParseLength(hwnd_, t, units, resX, value)) {
    SetFocus(GetDlgItem(hwnd_, id));
    return false;
  }
  return true;
}

void PrintPictureDlg::UpdateSolve() {
  int tw, th;
  TotalSize(&tw, &th);
  // The sums are made in 64 bits, as a large offset plus a large size could overflow an int.
  bool outside = x < 0 || y < 0 || int64_t(x) + width > tw || int64_t(y) + height > th;
  ShowWindow(GetDlgItem(hwnd_, IDC_SOLVE), outside ? SW_SHOW : SW_HIDE);
}

void PrintPictureDlg::Redraw() {
  UpdateSolve();
  RECT r;
  GetWindowRect(GetDlgItem(hwnd_, IDC_PAPER), &r);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&r), 2);
  // No erase is asked for, because Paint covers the inside of the frame in a single copy.
  InvalidateRect(hwnd_, &r, FALSE);
}

void PrintPictureDlg::Center() {
  int tw, th;
  TotalSize(&tw, &th);
  // A picture larger than the pages gets a negative offset and sticks out equally on both sides:
  // 20000 on 19000 gives -500.
  x = (tw - width) / 2;
  y = (th - height) / 2;
  ShowLengths();
  Redraw();
}

BOOL PrintPictureDlg::OnInitDialog() {
  units = std::clamp(s_->units, 0, 2);
  keep_ = s_->keepProportions != 0;
  // The same 1 to 100 as in the spin ranges and in the checks on OK.
  columns = std::clamp(s_->columns, 1, 100);
  rows = std::clamp(s_->rows, 1, 100);
  mode = 0;  // opening always shows colour and the printer
  Check(IDC_COLLATE, s_->collate != 0);
  Check(IDC_KEEP, keep_);
  SetInt(IDC_COPIES, std::clamp(s_->copies, 1, 100));
  SetInt(IDC_COLUMNS, columns);
  SetInt(IDC_ROWS, rows);
  HWND modes = GetDlgItem(hwnd_, IDC_MODE);
  for (const char *m : {"Color", "Grey", "CMYK"}) SendMessageA(modes, CB_ADDSTRING, 0, (LPARAM)m);
  SendMessageA(modes, CB_SETCURSEL, 0, 0);
  HWND u = GetDlgItem(hwnd_, IDC_UNITS);
  for (UINT id : {IDS_INCHES, IDS_MILLIMETERS, IDS_PIXELS}) SendMessageA(u, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)LoadText(id));
  SendMessageA(u, CB_SETCURSEL, WPARAM(units), 0);
  FillOutputs();

  NaturalSize(source_, &imageW, &imageH, &naturalW, &naturalH);
  // The natural size is what a scale of 100 stands for, so the picture starts at it.
  width = naturalW;
  height = naturalH;
  x = y = 0;
  ShowLengths();
  struct {
    int spin, lo, hi;
  } spins[] = {{IDC_RESX_SPIN, 1, 3072}, {IDC_RESY_SPIN, 1, 3072}, {IDC_COLUMNS_SPIN, 1, 100},
               {IDC_ROWS_SPIN, 1, 100}, {IDC_COPIES_SPIN, 1, 100}, {IDC_SCALE_SPIN, 1, 32000}};
  for (auto sp : spins) SendDlgItemMessageA(hwnd_, sp.spin, UDM_SETRANGE32, WPARAM(sp.lo), LPARAM(sp.hi));
  SetInt(IDC_SCALE, 100);
  ShowWindow(GetDlgItem(hwnd_, IDC_SOLVE), SW_HIDE);
  // Mode 0, colour, has no options.
  Enable(IDC_OPTIONS, false);
  OnOutputChanged();
  // While this flag is false OnCommand ignores changes in the page counts, the size and the
  // position, so filling the fields by code does not count as editing.
  initialised_ = true;
  UpdateSolve();
  return TRUE;
}

// Returns false and leaves the path alone when the user cancels.
bool PrintPictureDlg::Browse() {
  const char *ext = output == 1 ? "bmp" : output == 4 ? "eps" : "tif";
  // The filter is a list of strings ended by an empty one, hence the extra zeros.
  const char *filter = output == 1   ? "BMP Files (*.bmp)\0*.bmp\0\0"
                       : output == 4 ? "EPS Files (*.eps)\0*.eps\0\0"
                                     : "TIFF Files (*.tif)\0*.tif\0\0";
  char file[MAX_PATH] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrDefExt = ext;
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER;
  if (!GetSaveFileNameA(&ofn)) return false;
  std::string p = file;
  std::string tail = p.size() >= 3 ? p.substr(p.size() - 3) : p;
  for (char &c : tail) c = char(std::tolower((unsigned char)c));
  // Only the last three letters are compared, in lower case: "scan.TIF" stays as it is,
  // "scan.tiff" becomes "scan.tiff.tif".
  if (tail != ext) p += std::string(".") + ext;
  path = CString(p.c_str());
  SetText(IDC_FILENAME, path);
  return true;
}

// Returns true for the controls it knows, even when the notification needs no action.
bool PrintPictureDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDC_PRINTTO:
      if (code == CBN_SELCHANGE) {
        output = int(SendDlgItemMessageA(hwnd_, IDC_PRINTTO, CB_GETCURSEL, 0, 0));
        OnOutputChanged();
      }
      return true;
    case IDC_MODE:
      if (code == CBN_SELCHANGE) {
        // Without a selection the list answers -1, which counts as colour.
        mode = std::max(0, int(SendDlgItemMessageA(hwnd_, IDC_MODE, CB_GETCURSEL, 0, 0)));
        Enable(IDC_OPTIONS, mode != 0);
        // The list of outputs depends on the mode, so it is refilled, and OnOutputChanged then
        // brings the file fields in line with the reset choice.
        FillOutputs();
        OnOutputChanged();
      }
      return true;
    case IDC_BROWSE: Browse(); return true;
    case IDC_PROPERTIES:
      if (PrinterProperties(s_, hwnd_)) {
        // The printer may have changed, and with it the name, the resolution and the paper that
        // the preview is drawn from.
        FillOutputs();
        OnOutputChanged();
        Redraw();
      }
      return true;
    case IDC_PAGESETUP:
      if (RunPageSetup(s_, hwnd_)) {
        FillOutputs();
        OnOutputChanged();
        Redraw();
      }
      return true;
    case IDC_OPTIONS:
      if (mode != 0) {
        OptionsDlg options(s_, mode == 2, hwnd_);
        options.DoModal();
      }
      return true;
    case IDC_COLUMNS:
    case IDC_ROWS:
      if (code == EN_CHANGE && initialised_) {
        BOOL ok = FALSE;
        int v = int(GetDlgItemInt(hwnd_, id, &ok, TRUE));
        // An empty or out-of-range field, common while typing, leaves the last good count in use;
        // OK is the place that complains.
        if (ok && v >= 1 && v <= 100) (id == IDC_COLUMNS ? columns : rows) = v;
        Redraw();
      }
      return true;
    case IDC_UNITS:
      if (code == CBN_SELCHANGE) {
        units = std::clamp(int(SendDlgItemMessageA(hwnd_, IDC_UNITS, CB_GETCURSEL, 0, 0)), 0, 2);
        // Stored at once rather than on OK. The lengths themselves do not change, only how they
        // are shown.
        s_->units = units;
        ShowLengths();
      }
      return true;
    case IDC_WIDTH:
    case IDC_HEIGHT:
      // Read when the field is left, not on each key, because ReadField shows a message for bad
      // text.
      if (code == EN_KILLFOCUS && initialised_) {
        int v;
        if (!ReadField(id, &v)) return true;
        if (id == IDC_WIDTH) {
          width = v;
          // Rounded to the nearest unit: for a 4000 x 3000 image a width of 10001 gives a height
          // of 7501.
          if (keep_ && imageW > 0) height = int((int64_t(v) * imageH + imageW / 2) / imageW);
          SetText(IDC_HEIGHT, FormatLength(height, units, resX));
        } else {
          height = v;
          if (keep_ && imageH > 0) width = int((int64_t(v) * imageW + imageH / 2) / imageH);
          SetText(IDC_WIDTH, FormatLength(width, units, resX));
        }
        Redraw();
      }
      return true;
    case IDC_X:
    case IDC_Y:
      if (code == EN_KILLFOCUS && initialised_) {
        int v;
        if (!ReadField(id, &v)) return true;
        (id == IDC_X ? x : y) = v;
        Redraw();
      }
      return true;
    case IDC_KEEP:
      keep_ = Checked(IDC_KEEP);
      if (keep_ && imageW > 0 && imageH > 0) {
        // The side that is too short for the image's shape is lengthened, so ticking the box never
        // shrinks the picture: 10000 x 9000 with a 4000 x 3000 image becomes 12000 x 9000.
        if (int64_t(imageH) * width <= int64_t(height) * imageW) width = int(int64_t(height) * imageW / imageH);
        else height = int(int64_t(imageH) * width / imageW);
        ShowLengths();
        Redraw();
      }
      return true;
    case IDC_CENTER: Center(); return true;
    case IDC_FIT: {
      int tw, th;
      TotalSize(&tw, &th);
      width = tw;
      height = th;
      if (imageW > 0 && imageH > 0) {
        // Here the longer side is cut instead, so the picture stays within the pages: 19000 x
        // 27700 with a 4000 x 3000 image becomes 19000 x 14250. The proportions are kept whether
        // or not the box is ticked.
        if (int64_t(width) * imageH >= int64_t(height) * imageW) width = int(int64_t(height) * imageW / imageH);
        else height = int(int64_t(width) * imageH / imageW);
      }
      // The scale shown is the nearest whole percent of the natural width, and at least 1.
      if (naturalW > 0) SetInt(IDC_SCALE, std::max<int>(1, int((int64_t(width) * 100 + naturalW / 2) / naturalW)));
      Center();
      return true;
    }
    case IDC_SCALE_BTN: {
      BOOL ok = FALSE;
      // Read as unsigned, so a negative scale is refused like any other bad text.
      UINT scale = GetDlgItemInt(hwnd_, IDC_SCALE, &ok, FALSE);
      if (!ok) {
        MessageBoxA(hwnd_, kBadValue, nullptr, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(hwnd_, IDC_SCALE));
        return true;
      }
      width = int((int64_t(naturalW) * scale + 50) / 100);
      height = int((int64_t(naturalH) * scale + 50) / 100);
      SetText(IDC_WIDTH, FormatLength(width, units, resX));
      SetText(IDC_HEIGHT, FormatLength(height, units, resX));
      Redraw();
      return true;
    }
    // Moves the picture to the corner and adds pages until it fits or 100 is reached; pages are
    // never taken away. With 19000 printable per page, a width of 40000 takes one column to three.
    case IDC_SOLVE: {
      x = y = 0;
      int tw, th;
      TotalSize(&tw, &th);
      while (int64_t(x) + width > tw && columns < 100) {
        columns++;
        TotalSize(&tw, &th);
      }
      while (int64_t(y) + height > th && rows < 100) {
        rows++;
        TotalSize(&tw, &th);
      }
      // Setting the counts sends EN_CHANGE, which would redraw before both fields are up to date.
      initialised_ = false;
      SetInt(IDC_COLUMNS, columns);
      SetInt(IDC_ROWS, rows);
      initialised_ = true;
      ShowLengths();
      Redraw();
      return true;
    }
    case IDOK: {
      // Picking a name does not close the dialog; the user presses OK again.
      if (output != 0 && path.IsEmpty()) {
        Browse();
        return true;
      }
      // All checks come before the first write to the settings, so a refused OK changes none of
      // them. The resolution fields are read only for a file, being disabled for the printer,
      // whose own values stay in rx and ry.
      int copies, cols, rws, rx = resX, ry = resY;
      if (!ReadRange(IDC_COPIES, 1, 100, &copies) || !ReadRange(IDC_COLUMNS, 1, 100, &cols) ||
          !ReadRange(IDC_ROWS, 1, 100, &rws))
        return true;
      if (output != 0 && (!ReadRange(IDC_RESX, 1, 3072, &rx) || !ReadRange(IDC_RESY, 1, 3072, &ry))) return true;
      // a picture of no size cannot be laid out on pages
      if (width < 1 || height < 1) {
        MessageBoxA(hwnd_, kBadValue, nullptr, MB_OK | MB_ICONEXCLAMATION);
        SetFocus(GetDlgItem(hwnd_, width < 1 ? IDC_WIDTH : IDC_HEIGHT));
        return true;
      }
      s_->units = units;
      s_->copies = copies;
      s_->collate = Checked(IDC_COLLATE);
      s_->keepProportions = keep_;
      s_->pictureX = x;
      s_->pictureY = y;
      s_->pictureWidth = width;
      s_->pictureHeight = height;
      s_->columns = cols;
      s_->rows = rws;
      s_->printMode = mode;
      s_->outputTarget = output;
      s_->resolutionX = rx;
      s_->resolutionY = ry;
      s_->outputPath = path;
      End(IDOK);
      return true;
    }
    case IDCANCEL: End(IDCANCEL); return true;
  }
  return false;
}

PrintPictureDlg::~PrintPictureDlg() {
  if (preview_) DeleteObject(preview_);
}

// Fits the whole sheet into the control, centred and in proportion. A 21000 x 29700 sheet in a 200
// x 200 frame becomes 141 x 200, placed 29 pixels in. The frame is filled in even when false is
// returned, and Paint and Draw rely on that.
bool PrintPictureDlg::Geometry(RECT *frame, RECT *paper, int64_t *sheetW, int64_t *sheetH) const {
  RECT f;
  GetWindowRect(GetDlgItem(hwnd_, IDC_PAPER), &f);
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&f), 2);
  InflateRect(&f, -2, -2);
  int tw, th;
  TotalSize(&tw, &th);
  // The margins are added once, around the joined printable areas, so the sheet has no gaps
  // between its pages.
  int64_t sw = int64_t(s_->margins.left) + s_->margins.right + tw, sh = int64_t(s_->margins.top) + s_->margins.bottom + th;
  int fw = f.right - f.left, fh = f.bottom - f.top;
  *frame = f;
  if (sw <= 0 || sh <= 0 || fw <= 0 || fh <= 0) return false;
  int pw = fw, ph = fh;
  if (sw * fh > sh * fw) ph = int(sh * fw / sw);
  else pw = int(sw * fh / sh);
  *paper = RECT{f.left + (fw - pw) / 2, f.top + (fh - ph) / 2, 0, 0};
  paper->right = paper->left + pw;
  paper->bottom = paper->top + ph;
  *sheetW = sw;
  *sheetH = sh;
  return pw > 0 && ph > 0;
}

// The picture's offset counts from the printable area, so the margins are added before scaling.
// The result may reach outside the paper, and is empty when there is no room to draw.
RECT PrintPictureDlg::PictureRect() const {
  RECT f, paper;
  int64_t sw, sh;
  if (!Geometry(&f, &paper, &sw, &sh)) return RECT{0, 0, 0, 0};
  int64_t pw = paper.right - paper.left, ph = paper.bottom - paper.top;
  auto mx = [&](int64_t v) { return int(paper.left + v * pw / sw); };
  auto my = [&](int64_t v) { return int(paper.top + v * ph / sh); };
  int64_t l = int64_t(s_->margins.left) + x, t = int64_t(s_->margins.top) + y;
  return RECT{mx(l), my(t), mx(l + width), my(t + height)};
}

void PrintPictureDlg::MakePreview(const RECT &paper) {
  // Made once and then only stretched, so dragging does not convert the image again.
  if (!preview_) preview_ = MakePreviewPicture(source_, imageW, imageH, paper);
}

// The bitmap covers the paper's size in both directions while keeping the image's shape: 4000 x
// 3000 for a paper of 141 x 200 gives 266 x 200. The caller owns it and must delete it; null means
// there is nothing to show.
HBITMAP MakePreviewPicture(CAbstractWriteWA *source, int imageW, int imageH, const RECT &paper) {
  if (imageW <= 0 || imageH <= 0) return nullptr;
  int pw = paper.right - paper.left, ph = paper.bottom - paper.top;
  if (pw <= 0 || ph <= 0) return nullptr;
  int w, h;
  if (int64_t(imageW) * ph > int64_t(imageH) * pw) {
    h = ph;
    w = std::max(1, int(int64_t(imageW) * ph / imageH));
  } else {
    w = pw;
    h = std::max(1, int(int64_t(imageH) * pw / imageW));
  }
  PrintJob copy(source);  // each pixel converted as the job converts it
  if (!copy.Valid()) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void *bits = nullptr;
  HBITMAP preview = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!preview) return nullptr;
  if (!bits) {
    DeleteObject(preview);
    return nullptr;
  }
  // A DIB row is padded to four bytes: 266 pixels take 798 bytes and a stride of 800.
  size_t stride = ((size_t(w) * 3 + 3) / 4) * 4;
  for (int yy = 0; yy < h; yy++) {  // bottom-up, as the copy
    // Takes the nearest earlier source row and pixel without blending; since yy is below h, the
    // row stays below imageH.
    const BYTE *src = copy.Row(int(int64_t(yy) * imageH / h));
    BYTE *dst = static_cast<BYTE *>(bits) + stride * size_t(yy);
    for (int xx = 0; xx < w; xx++) std::memcpy(dst + xx * 3, src + (int64_t(xx) * imageW / w) * 3, 3);
  }
  return preview;
}

void StretchPreview(HDC dc, HBITMAP preview, const RECT &to) {
  if (!preview) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, preview);
  BITMAP bm{};
  GetObjectA(preview, sizeof bm, &bm);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // The bitmap must be out of the DC before the next paint selects it into another one, or its
  // owner deletes it.
  SelectObject(mem, old);
  DeleteDC(mem);
}

// Drawn into a bitmap of the frame's size, in the dialog's coordinates, then copied: a picture
// larger than the paper never reaches past the frame.
void PrintPictureDlg::Paint(HDC target) {
  RECT f, paper;
  int64_t sw, sh;
  Geometry(&f, &paper, &sw, &sh);
  const int fw = f.right - f.left, fh = f.bottom - f.top;
  if (fw <= 0 || fh <= 0) return;
  HDC dc = CreateCompatibleDC(target);
  HBITMAP canvas = dc ? CreateCompatibleBitmap(target, fw, fh) : nullptr;
  if (canvas) {
    HGDIOBJ old = SelectObject(dc, canvas);
    // Shifts the origin so that Draw can use dialog coordinates while its output starts at the
    // canvas corner.
    SetWindowOrgEx(dc, f.left, f.top, nullptr);
    Draw(dc);
    BitBlt(target, f.left, f.top, fw, fh, dc, f.left, f.top, SRCCOPY);
    SelectObject(dc, old);
    DeleteObject(canvas);
  }
  if (dc) DeleteDC(dc);
}

// Later steps lie over earlier ones: background, paper, picture, outline, page grid.
void PrintPictureDlg::Draw(HDC dc) {
  RECT f, paper;
  int64_t sw, sh;
  bool ok = Geometry(&f, &paper, &sw, &sh);
  FillRect(dc, &f, GetSysColorBrush(COLOR_BTNFACE));
  if (!ok) return;
  FillRect(dc, &paper, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  MakePreview(paper);
  RECT pic = PictureRect();
  StretchPreview(dc, preview_, pic);
  // XOR with a white pen inverts what lies beneath, so the outline shows on dark and light
  // pictures alike.
  int rop = SetROP2(dc, R2_XORPEN);
  HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, white);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
  Rectangle(dc, pic.left, pic.top, pic.right, pic.bottom);
  SetROP2(dc, rop);
  // the page grid in dotted lines, or only the outline when a page is under 10 pixels
  int tw, th;
  TotalSize(&tw, &th);
  int64_t pw = paper.right - paper.left, ph = paper.bottom - paper.top;
  auto mx = [&](int64_t v) { return int(paper.left + v * pw / sw); };
  auto my = [&](int64_t v) { return int(paper.top + v * ph / sh); };
  HPEN dots = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNFACE));
  SelectObject(dc, dots);
  int l = mx(s_->margins.left), t = my(s_->margins.top), r = mx(int64_t(s_->margins.left) + tw),
      b = my(int64_t(s_->margins.top) + th);
  // With 20 columns on 141 pixels a page would be 7 wide, so only the outline is drawn.
  bool fine = (r - l) / std::max(1, columns) >= 10 && (b - t) / std::max(1, rows) >= 10;
  if (fine) {
    for (int j = 0; j < rows; j++) {
      int yy = my(int64_t(s_->margins.top) + int64_t(j) * th / rows);
      MoveToEx(dc, l, yy, nullptr);
      LineTo(dc, r, yy);
    }
    for (int i = 0; i < columns; i++) {
      int xx = mx(int64_t(s_->margins.left) + int64_t(i) * tw / columns);
      MoveToEx(dc, xx, t, nullptr);
      LineTo(dc, xx, b);
    }
    // The loops draw the left and top edge of each page, so the far right and bottom lines are
    // still to be closed.
    MoveToEx(dc, r, t, nullptr);
    LineTo(dc, r, b);
    LineTo(dc, l, b);
  } else {
    Rectangle(dc, l, t, r, b);
  }
  // The pens may only be deleted once they are no longer selected.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(white);
  DeleteObject(dots);
}

// Answers 0 outside, 2 to 5 for the corners top left, top right, bottom left and bottom right, and
// 1 for the rest of the picture. A corner reaches 6 pixels each way. Parts of the picture beyond
// the frame are not visible and so cannot be grabbed.
int PrintPictureDlg::HitMode(POINT p) const {
  RECT f, paper, r = PictureRect();
  int64_t sw, sh;
  if (!Geometry(&f, &paper, &sw, &sh) || !PtInRect(&r, p) || !PtInRect(&f, p)) return 0;
  bool left = p.x - r.left < 6, right = r.right - p.x < 6, top = p.y - r.top < 6, bottom = r.bottom - p.y < 6;
  if (left && top) return 2;
  if (right && top) return 3;
  if (left && bottom) return 4;
  if (right && bottom) return 5;
  return 1;
}

// Turns the pointer's place into sheet lengths and moves or resizes the picture by dragMode_. The
// pointer is held within the paper first, so a wild movement gives no extreme size.
void PrintPictureDlg::Drag(POINT p) {
  RECT f, paper;
  int64_t sw, sh;
  if (!Geometry(&f, &paper, &sw, &sh)) return;
  p.x = std::clamp<int>(p.x, paper.left, paper.right);
  p.y = std::clamp<int>(p.y, paper.top, paper.bottom);
  int64_t pw = std::max<int64_t>(1, paper.right - paper.left), ph = std::max<int64_t>(1, paper.bottom - paper.top);
  auto sx = [&](int64_t v) { return int((v - paper.left) * sw / pw); };  // preview -> sheet
  auto sy = [&](int64_t v) { return int((v - paper.top) * sh / ph); };
  int ml = s_->margins.left, mt = s_->margins.top;
  // The far edges are noted before anything changes, as they must stay put when a left or top
  // corner is pulled. With x 1000 and width 5000 the edge is 6000; pulling the left side to 2000
  // gives width 4000.
  int right = x + width, bottom = y + height;
  switch (dragMode_) {
    case 1:
      // Subtracting the grab point keeps the same spot of the picture under the pointer.
      x = sx(p.x - grab_.x) - ml;
      y = sy(p.y - grab_.y) - mt;
      break;
    case 2: width = right - (sx(p.x) - ml), height = bottom - (sy(p.y) - mt); break;
    case 3: width = sx(p.x) - ml - x, height = bottom - (sy(p.y) - mt); break;
    case 4: width = right - (sx(p.x) - ml), height = sy(p.y) - mt - y; break;
    case 5: width = sx(p.x) - ml - x, height = sy(p.y) - mt - y; break;
    default: return;
  }
  // A corner pulled past the opposite one would give a negative size.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (dragMode_ > 1 && keep_ && imageW > 0 && imageH > 0) {
    if (int64_t(imageH) * width <= int64_t(height) * imageW) width = int(int64_t(height) * imageW / imageH);
    else height = int(int64_t(imageH) * width / imageW);
  }
  // Worked out from the final size, after the minimum and the proportions have had their say, so
  // that the opposite corner does not drift.
  if (dragMode_ == 2 || dragMode_ == 4) x = right - width;
  if (dragMode_ == 2 || dragMode_ == 3) y = bottom - height;
  ShowLengths();
  Redraw();
}

bool PrintPictureDlg::OnMessage(UINT msg, WPARAM, LPARAM lp, INT_PTR *result) {
  // While the mouse is captured its coordinates can be negative, so they are taken as signed
  // 16-bit values.
  POINT p{short(LOWORD(lp)), short(HIWORD(lp))};
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      *result = TRUE;
      return true;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        Drag(p);
      } else {
        int mode = HitMode(p);
        LPCSTR cursor = mode == 1 ? IDC_SIZEALL : mode == 2 || mode == 5 ? IDC_SIZENWSE : mode ? IDC_SIZENESW : IDC_ARROW;
        SetCursor(LoadCursorA(nullptr, cursor));
        // Used only for the cursor at this point; a press works it out again from its own
        // position.
        dragMode_ = mode;
      }
      *result = TRUE;
      return true;
    case WM_LBUTTONDOWN:
      dragMode_ = HitMode(p);
      if (dragMode_) {
        // The capture keeps moves and the release coming here when the pointer leaves the dialog;
        // without it a drag could stay unfinished.
        SetCapture(hwnd_);
        pressRect_ = PictureRect();
        grab_ = POINT{p.x - pressRect_.left, p.y - pressRect_.top};
        dragging_ = true;
      }
      *result = TRUE;
      return true;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        ReleaseCapture();
      }
      *result = TRUE;
      return true;
  }
  return false;
}

}  // namespace pk

using namespace pk;

extern "C" void print(CAbstractWriteWA *source, const char *title) {
  // Must come first, so that MFC looks up the dialog in this module's resources and not in the
  // calling program's.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  RunPrintDialog<PrintPictureDlg>(source, title, false);
}
