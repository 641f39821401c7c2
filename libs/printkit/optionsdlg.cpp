// CMYK options and Raster options: halftone method and rasters, dot correction by value or
// by five curves edited in ctlkit's curve editors, curve gamma, ".cur" files.
#include "dialogs.h"

#include <ctlcurves.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

namespace pk {

namespace {

// IDC_GAMMA and IDC_GAMMAEDIT share 1064 without a clash: one is a control of the options dialog,
// the other of the gamma dialog.
enum {
  IDC_RASTER = 1052, IDC_RASTERPARAMS = 1053, IDC_METHOD = 1054, IDC_VALUE = 1056, IDC_PCYAN = 149,
  IDC_PMAGENTA = 150, IDC_PYELLOW = 151, IDC_PBLACK = 152, IDC_CROSSES = 121, IDC_GENERATION = 259,
  IDC_STYLE = 1061, IDC_RESET = 1062, IDC_SMOOTH = 1063, IDC_GAMMA = 1064, IDC_LOAD = 1065, IDC_SAVE = 1066,
  IDC_VALUELABEL = 1068, IDC_SLOPELABEL = 1070, IDC_FREEHAND = 1072, IDC_SPLINE = 1073, IDC_CURVESEL = 1074,
  IDC_GAMMAEDIT = 1064, IDC_NAME = 1165, IDC_DELETE = 1166,
};
// Maps the CMYK raster list's index to the stored rasterKind: "None" 0, "CMY diffusion" 8,
// "Rotated rasters" 24. OnInitDialog holds the reverse mapping, so the two must change together.
const int kCmykCodes[3] = {0, 8, 24};

// "Select raster": the separation whose raster is edited.
class SelectRasterDlg : public PrintDialogBase {
 public:
  explicit SelectRasterDlg(HWND parent) : PrintDialogBase(142, parent) {}
  // Index 0 to 3 into the settings' rasters, following the radio buttons 1080 to 1083. It is
  // meaningful after IDOK.
  int chosen = 0;

 protected:
  BOOL OnInitDialog() override {
    CheckRadioButton(hwnd_, 1080, 1083, 1080);
    return TRUE;
  }
  bool OnCommand(int id, int) override {
    if (id == IDOK) {
      for (int i = 0; i < 4; i++)
        if (Checked(1080 + i)) chosen = i;
      End(IDOK);
      return true;
    }
    if (id == IDCANCEL) {
      End(IDCANCEL);
      return true;
    }
    return false;
  }
};

// "Set Curve Gamma": the selected curve becomes a gamma curve while the value changes.
class GammaDlg : public PrintDialogBase {
 public:
  // Works directly on the caller's 256 bytes, which must outlive the dialog, and keeps a copy for
  // Cancel. The callback redraws the caller's editor after a change.
  GammaDlg(HWND parent, BYTE *curve, std::function<void()> show)
      : PrintDialogBase(249, parent), curve_(curve), show_(std::move(show)) {
    std::memcpy(copy_, curve, 256);
  }

 protected:
  BOOL OnInitDialog() override {
    HWND e = GetDlgItem(hwnd_, IDC_GAMMAEDIT);
    EdtUpDnSetup(e, 2, 25, 400);
    // The box counts in hundredths, so 100 means gamma 1.0.
    EdtUpDnSetValue(e, 100);
    // The curve becomes a straight line as soon as the dialog opens, before the user touches the
    // value.
    OptionsDlg::GammaCurve(1.0, curve_);
    show_();
    return TRUE;
  }
  bool OnCommand(int id, int code) override {
    if (id == IDC_GAMMAEDIT && code == CTLKIT_EDTUPDN_CHANGED) {
      OptionsDlg::GammaCurve(EdtUpDnGetValue(GetDlgItem(hwnd_, IDC_GAMMAEDIT)) * 0.01, curve_);
      show_();
      return true;
    }
    if (id == IDOK) {
      End(IDOK);
      return true;
    }
    if (id == IDCANCEL) {
      // Since the edits went straight into the caller's curve, Cancel has to copy the old bytes
      // back and redraw.
      std::memcpy(curve_, copy_, 256);
      show_();
      End(IDCANCEL);
      return true;
    }
    return false;
  }

 private:
  BYTE *curve_;
  BYTE copy_[256];
  std::function<void()> show_;
};

// Returns the folder for curve files, creating it when missing. The path ends in a slash, so
// callers append a file name directly.
std::string GadgetFolder() {
  std::string f = State().folder + "Gadget/";
  struct stat st;
  if (stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) mkdir(f.c_str(), 0777);
  return f;
}

// Lists the curve files by name and returns the full path of the chosen one. Reading and writing
// the curve is left to OptionsDlg; the one file operation here is deleting.
class CurveFileDlg : public PrintDialogBase {
 public:
  CurveFileDlg(HWND parent, bool save) : PrintDialogBase(206, parent), save_(save) {}
  CString path;

 protected:
  BOOL OnInitDialog() override {
    SetWindowTextA(hwnd_, LoadText(save_ ? 53 : 54));
    folder_ = GadgetFolder();
    HWND list = GetDlgItem(hwnd_, IDC_NAME);
    if (DIR *d = opendir(folder_.c_str())) {
      while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() < 3 || n == "." || n == "..") continue;
        std::string tail = n.substr(n.size() - 3);
        // The extension is compared in lower case, and the cast to unsigned char keeps tolower
        // defined for bytes above 127.
        for (char &c : tail) c = char(std::tolower((unsigned char)c));
        if (tail != "cur") continue;
        // Shows the name without its extension: "soft.cur" is listed as "soft", and OK adds ".cur"
        // again.
        if (n.size() > 4 && n[n.size() - 4] == '.') n.resize(n.size() - 4);
        names_.insert(n);
        SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)n.c_str());
      }
      closedir(d);
    }
    return TRUE;
  }
  bool OnCommand(int id, int) override {
    std::string name = (LPCSTR)GetText(IDC_NAME);
    if (id == IDC_DELETE) {
      // Just names found in the folder can be deleted, and not before the user agrees. The file,
      // the set and the list are then updated together.
      if (names_.count(name) &&
          MessageBoxA(hwnd_, "Delete this entry?", nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        remove((folder_ + name + ".cur").c_str());
        names_.erase(name);
        HWND list = GetDlgItem(hwnd_, IDC_NAME);
        LRESULT i = SendMessageA(list, CB_FINDSTRINGEXACT, WPARAM(-1), (LPARAM)name.c_str());
        if (i >= 0) SendMessageA(list, CB_DELETESTRING, WPARAM(i), 0);
      }
      return true;
    }
    if (id == IDOK) {
      // An empty name keeps the dialog open.
      if (name.empty()) return true;
      bool known = names_.count(name) != 0;
      if (!save_ && !known) {
        MessageBoxA(hwnd_, "No such name exists.", nullptr, MB_OK | MB_ICONEXCLAMATION);
        return true;
      }
      // Replacing an existing curve needs a Yes; any other answer returns to the dialog with the
      // name still in place.
      if (save_ && known &&
          MessageBoxA(hwnd_, "This name already exists. Replace it?", nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return true;
      path = CString((folder_ + name + ".cur").c_str());
      End(IDOK);
      return true;
    }
    if (id == IDCANCEL) {
      End(IDCANCEL);
      return true;
    }
    return false;
  }

 private:
  bool save_;
  std::string folder_;
  std::set<std::string> names_;
};

}  // namespace

// An empty string means the user cancelled; the load and save commands test for it.
CString PickCurveFile(HWND owner, bool save) {
  CurveFileDlg dlg(owner, save);
  return dlg.DoModal() == IDOK ? dlg.path : CString();
}

// Replaces each entry by the mean of the 17 entries around it, repeating the end values beyond the
// table. The 8 in the sum rounds to nearest. On a straight line entry 100 stays 100, but entry 0
// becomes (36 + 8) / 17 = 2, so smoothing lifts the low end.
void OptionsDlg::Smooth(BYTE *c) {
  // A separate result table is needed, because writing in place would feed already smoothed
  // entries into the later sums.
  BYTE out[256];
  for (int i = 0; i < 256; i++) {
    int sum = 8;
    for (int k = i - 8; k <= i + 8; k++) sum += c[std::clamp(k, 0, 255)];
    out[i] = BYTE(sum / 17);
  }
  std::memcpy(c, out, 256);
}

// Fills the table with 255 * (i / 255) ^ gamma, rounded. Gamma 2.0 turns entry 128 into 64, and
// gamma 1.0 gives the straight line. For a positive gamma the ends stay at 0 and 255.
void OptionsDlg::GammaCurve(double gamma, BYTE *c) {
  for (int i = 0; i < 256; i++) c[i] = BYTE(std::min(255, int(std::pow(i / 255.0, gamma) * 255 + 0.5)));
}

// One class serves both dialogs: template 140 for CMYK and 132 for a single raster.
OptionsDlg::OptionsDlg(PrintSettings *settings, bool cmyk, HWND parent)
    : PrintDialogBase(cmyk ? 140 : 132, parent), s_(settings), cmyk_(cmyk) {}

// Both variants share the help of template 140.
int OptionsDlg::HelpTemplate(int) const { return 140; }

// Raster parameters are offered from list index 1 in CMYK and from index 2 in the single raster
// dialog.
void OptionsDlg::EnableRasterButton() { Enable(IDC_RASTERPARAMS, rasterIndex > (cmyk_ ? 0 : 1)); }

// Sends the selected curve to the editor in use. It is the counterpart of ReadBack: the table goes
// to the editor here and comes back there.
void OptionsDlg::ShowCurve() {
  BYTE *c = curves[selected];
  if (spline) {
    SendDlgItemMessageA(hwnd_, IDC_SPLINE, CTLKIT_SPLINE_SETCURVE, 0, (LPARAM)c);
  } else {
    SendDlgItemMessageA(hwnd_, IDC_FREEHAND, CTLKIT_FREEHAND_SETCURVE, 256, (LPARAM)c);
    char t[16];
    std::snprintf(t, sizeof t, "%5d", 127);
    SetText(IDC_VALUELABEL, t);
    // The two labels show a sample point of the curve, input 127 and its output; they are
    // refreshed in freehand mode alone.
    std::snprintf(t, sizeof t, "%5d", c[127]);
    SetText(IDC_SLOPELABEL, t);
  }
}

// Copies the visible editor's curve into the table. It relies on selected and spline, so it must
// run before either changes and before the table is smoothed or saved. If the editor returns
// nothing, the table stays as it was.
void OptionsDlg::ReadBack() {
  BYTE *c = curves[selected];
  if (spline) {
    auto *p = reinterpret_cast<const BYTE *>(SendDlgItemMessageA(hwnd_, IDC_SPLINE, CTLKIT_CURVE_GET, 0, 0));
    if (p) std::memcpy(c, p, 256);
    return;
  }
  HWND ed = GetDlgItem(hwnd_, IDC_FREEHAND);
  auto *line = reinterpret_cast<const int *>(SendMessageA(ed, CTLKIT_CURVE_GET, 0, 0));
  if (!line) return;
  RECT r;
  GetClientRect(ed, &r);
  int W = std::max<int>(1, r.right), H = std::max<int>(1, r.bottom);
  for (int i = 0; i < 256; i++) {
    int x = i * W / 255;
    // The editor's line is in pixels from the top, so it is turned over and scaled to 0 to 255: a
    // height of 200 with the line at 50 gives 150 * 255 / 200 = 191.
    c[i] = BYTE(std::clamp((H - line[x]) * 255 / H, 0, 255));
  }
}

BOOL OptionsDlg::OnInitDialog() {
  HWND sel = GetDlgItem(hwnd_, IDC_CURVESEL);
  for (UINT id : {IDS_CYAN, IDS_MAGENTA, IDS_YELLOW, IDS_BLACK, IDS_COMPOSITE})
    SendMessageA(sel, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)LoadText(id));
  SendMessageA(sel, CB_SETCURSEL, 4, 0);
  // Without CMYK the selector is disabled, so the user can't switch to another curve.
  Enable(IDC_CURVESEL, cmyk_);
  HWND list = GetDlgItem(hwnd_, IDC_RASTER);
  if (cmyk_) {
    for (const char *t : {"None", "CMY diffusion", "Rotated rasters"}) SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)t);
    rasterIndex = s_->rasterKind == 8 ? 1 : s_->rasterKind == 24 ? 2 : 0;
  } else {
    for (int i = 0; i < 22; i++) SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)LoadText(UINT(IDS_RASTER_FIRST + i)));
    // a stored kind without an entry shows "None"
    int k = s_->rasterKind;
    // Stored kinds are list indexes times 8: 40 selects entry 5, while 12 (no multiple of 8) and
    // 176 (entry 22, past the end) fall back to 0.
    rasterIndex = k >= 0 && k % 8 == 0 && k / 8 < 22 ? k / 8 : 0;
  }
  SendMessageA(list, CB_SETCURSEL, WPARAM(rasterIndex), 0);
  HWND m = GetDlgItem(hwnd_, IDC_METHOD);
  SendMessageA(m, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)LoadText(48));
  SendMessageA(m, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)LoadText(49));
  // opens on the stored method, value and curves
  method = s_->correctionByValue ? 0 : 1;
  value = std::clamp(s_->dotCorrection, 1, 100);
  SendMessageA(m, CB_SETCURSEL, WPARAM(method), 0);
  SetInt(IDC_VALUE, value);
  Enable(IDC_VALUE, method == 0);
  // Editing happens on copies, so Cancel leaves the settings' curves alone; OK copies them back.
  for (int c = 0; c < 5; c++) std::memcpy(curves[c], s_->Curve(c), 256);
  if (cmyk_) {
    Check(IDC_PCYAN, s_->printCyan);
    Check(IDC_PMAGENTA, s_->printMagenta);
    Check(IDC_PYELLOW, s_->printYellow);
    Check(IDC_PBLACK, s_->printBlack);
    Check(IDC_CROSSES, s_->addCrosses);
  }
  // The two editors take turns, and the dialog opens with the freehand one visible.
  ShowWindow(GetDlgItem(hwnd_, IDC_SPLINE), SW_HIDE);
  EnableRasterButton();
  ShowCurve();
  return TRUE;
}

bool OptionsDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDC_RASTER:
      if (code == CBN_SELCHANGE) {
        // CB_GETCURSEL returns -1 without a selection, which max turns into entry 0.
        rasterIndex = std::max(0, int(SendDlgItemMessageA(hwnd_, IDC_RASTER, CB_GETCURSEL, 0, 0)));
        EnableRasterButton();
      }
      return true;
    case IDC_RASTERPARAMS: {
      if (!cmyk_) {
        // Slot 4 holds the single raster dialog's parameters. CMY diffusion edits slot 3 with kind
        // 24, the kind that OK stores for black, and rotated rasters let the user pick one of
        // slots 0 to 3.
        RasterEdit(hwnd_, rasterIndex * 8, s_->resolutionX, s_->resolutionY, s_->rasters[4]);
      } else if (rasterIndex == 1) {
        RasterEdit(hwnd_, 24, s_->resolutionX, s_->resolutionY, s_->rasters[3]);
      } else if (rasterIndex == 2) {
        SelectRasterDlg sel(hwnd_);
        if (sel.DoModal() == IDOK) RasterEdit(hwnd_, 24, s_->resolutionX, s_->resolutionY, s_->rasters[sel.chosen]);
      }
      return true;
    }
    case IDC_METHOD:
      if (code == CBN_SELCHANGE) {
        method = std::clamp(int(SendDlgItemMessageA(hwnd_, IDC_METHOD, CB_GETCURSEL, 0, 0)), 0, 1);
        Enable(IDC_VALUE, method == 0);
      }
      return true;
    case IDC_GENERATION: {
      std::string path = State().folder + "ZKPRINT40.INI";
      CmykContext *ctx = InitCMYK(path.c_str());
      if (!ctx) return true;
      bool ok = SetCMYKOptions(hwnd_, 1, ctx) == IDOK;
      // Called after OK and Cancel alike, so the context is closed either way; the 1 or 0 tells it
      // which of the two happened.
      TermCMYK(ctx, ok ? 1 : 0, path.c_str());
      return true;
    }
    case IDC_CURVESEL:
      if (code == CBN_SELCHANGE) {
        // The edits belong to the curve still selected. Reading them after the index moves would
        // put them into the wrong table.
        ReadBack();
        selected = std::clamp(int(SendDlgItemMessageA(hwnd_, IDC_CURVESEL, CB_GETCURSEL, 0, 0)), 0, 4);
        ShowCurve();
      }
      return true;
    case IDC_STYLE:
      // ReadBack asks the editor that spline names, so it has to come before the switch; ShowCurve
      // then hands the same curve to the other editor.
      ReadBack();
      spline = !spline;
      ShowWindow(GetDlgItem(hwnd_, IDC_SPLINE), spline ? SW_SHOW : SW_HIDE);
      ShowWindow(GetDlgItem(hwnd_, IDC_FREEHAND), spline ? SW_HIDE : SW_SHOW);
      ShowCurve();
      return true;
    case IDC_RESET:
      // The straight line, output equal to input. No ReadBack is needed because the whole table is
      // overwritten.
      for (int i = 0; i < 256; i++) curves[selected][i] = BYTE(i);
      ShowCurve();
      return true;
    case IDC_SMOOTH:
      // Brings in the user's latest strokes first; smoothing the table alone would drop them.
      ReadBack();
      Smooth(curves[selected]);
      ShowCurve();
      return true;
    case IDC_GAMMA: {
      // The dialog changes the table itself and calls ShowCurve after a change, so the editor
      // follows the value live.
      GammaDlg g(hwnd_, curves[selected], [this] { ShowCurve(); });
      g.DoModal();
      ReadBack();
      return true;
    }
    case IDC_LOAD: {
      CString path = PickCurveFile(hwnd_, false);
      if (path.IsEmpty()) return true;
      if (FILE *f = std::fopen(path, "rb")) {
        BYTE buf[256];
        // A curve file is plain bytes, one for each of the 256 entries, without a header.
        size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        std::memcpy(curves[selected], buf, n);  // a short file changes only its leading entries
        ShowCurve();
      } else {
        // A file that can't be opened raises an MFC file exception, unlike saving, which shows its
        // own message.
        AfxThrowFileException(CFileException::fileNotFound, -1, path);
      }
      return true;
    }
    case IDC_SAVE: {
      CString path = PickCurveFile(hwnd_, true);
      if (path.IsEmpty()) return true;
      ReadBack();
      FILE *f = std::fopen(path, "wb");
      // One message covers a file that can't be opened and a write that falls short; the file is
      // closed just when it was opened.
      if (!f || std::fwrite(curves[selected], 1, 256, f) != 256) {
        if (f) std::fclose(f);
        MessageBoxA(hwnd_, CString(std::string("Can't write to file ") + (LPCSTR)path), nullptr,
                    MB_OK | MB_ICONEXCLAMATION);
        return true;
      }
      std::fclose(f);
      return true;
    }
    case IDOK: {
      int v = value;
      // Checked before anything is stored, so a bad value leaves the settings as they were and the
      // dialog open.
      if (!ReadRange(IDC_VALUE, 1, 100, &v)) return true;
      // Raster list entry 5 becomes 5 * 8 = 40; CMYK entry 2 becomes 24 through the table.
      int code8 = cmyk_ ? kCmykCodes[std::clamp(rasterIndex, 0, 2)] : std::clamp(rasterIndex, 0, 21) * 8;
      s_->rasterKind = code8;
      // CMY diffusion is the one choice where black differs: the colours get 8 and black gets 24.
      s_->rasterKindBlack = cmyk_ && rasterIndex == 1 ? 24 : code8;
      char text[256] = "";
      SendDlgItemMessageA(hwnd_, IDC_RASTER, CB_GETLBTEXT, WPARAM(rasterIndex), (LPARAM)text);
      s_->rasterName = CString(std::string((LPCSTR)LoadText(IDS_RASTER_PREFIX)) + text);
      s_->correctionByValue = method == 0;
      s_->dotCorrection = v;
      // The editor's last strokes are taken over when correction by curves is chosen. With
      // correction by value, the tables are stored as they stand.
      if (method == 1) ReadBack();
      for (int c = 0; c < 5; c++) std::memcpy(s_->Curve(c), curves[c], 256);
      if (cmyk_) {
        s_->printCyan = Checked(IDC_PCYAN);
        s_->printMagenta = Checked(IDC_PMAGENTA);
        s_->printYellow = Checked(IDC_PYELLOW);
        s_->printBlack = Checked(IDC_PBLACK);
        s_->addCrosses = Checked(IDC_CROSSES);
      } else {
        // The single raster dialog saves at once; the CMYK one changes the settings in memory and
        // leaves saving to its caller.
        s_->SaveSettings();
      }
      End(IDOK);
      return true;
    }
    case IDCANCEL: End(IDCANCEL); return true;
  }
  return false;
}

}  // namespace pk
