// The writer's dialogs: one options dialog for each image class and the
// "TIFF Save Options" dialog that edits the stored defaults.
#include "WriterUi.h"

#include <convuser.h>

#include <cstdio>

using namespace tiffwr;

// Shows the writer's dialogs and carries option values between their controls and an Options
// record. RunClassDialog hands a copy of the options to SetupDlgProc, which keeps its address as a
// window property, fills the controls, reapplies the enabling rules after button clicks and reads
// the values back on OK. SetupAllDlgProc picks a class, loads and corrects its stored options,
// runs the same class dialog and writes the result to the settings file. A control that a dialog
// lacks reads as unchecked and disabled, which lets one procedure serve the three class dialogs.
LVAPI_C INT_PTR CALLBACK SetupDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
LVAPI_C INT_PTR CALLBACK SetupAllDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

// These numbers must match the dialog resources. IDC_GREY to IDC_BILEVEL must also stay
// consecutive, because CheckRadioButton is given them as a range.
enum {
  IDC_UNCOMPRESSED = 1031, IDC_PACKBITS = 1032, IDC_LZW = 1033, IDC_JPEG = 1034, IDC_PREDICTOR = 1035,
  IDC_QUALITY = 1036, IDC_NOCHANGE = 1038, IDC_UNKNOWN = 1039, IDC_CUSTOM = 1040, IDC_XLABEL = 1041,
  IDC_XEDIT = 1042, IDC_YLABEL = 1043, IDC_YEDIT = 1044, IDC_INTEL = 1045, IDC_MOTOROLA = 1046,
  IDC_ONESTRIP = 1047, IDC_TILED = 1048, IDC_FAX3 = 1049, IDC_FAXT4 = 1050, IDC_FAX = 1051,
  IDC_FAXFINE = 1014, IDC_GREY = 1060, IDC_COLOUR = 1061, IDC_BILEVEL = 1062,
};

// Buttons of the compression and resolution indices.
const int kCompressionIds[] = {IDC_UNCOMPRESSED, IDC_FAX3, IDC_FAXT4, IDC_PACKBITS, IDC_LZW, IDC_JPEG};
// Position is the stored index here and in the table above, so the order must follow
// ResolutionIndex and CompressionIndex: resolution 3, kResFaxFine, selects IDC_FAXFINE.
const int kResolutionIds[] = {IDC_NOCHANGE, IDC_UNKNOWN, IDC_FAX, IDC_FAXFINE, IDC_CUSTOM};

const char kQualityMessage[] = "JPEG Quality must be an integer between 1 and 100";
const char kResolutionMessage[] = "Resolution must be an integer between 10 and 9999";
const char kEditProp[] = "LvTiffOptions";

bool Checked(HWND dlg, int id) {
  return convuser::User().GetDlgItem(dlg, id) && convuser::User().IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}
void Check(HWND dlg, int id, bool on) { convuser::User().CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dlg, int id, bool on) {
  if (HWND c = convuser::User().GetDlgItem(dlg, id)) convuser::User().EnableWindow(c, on);
}
bool Enabled(HWND dlg, int id) {
  HWND c = convuser::User().GetDlgItem(dlg, id);
  return c && convuser::User().IsWindowEnabled(c);
}
void SetInt(HWND dlg, int id, int v) {
  char t[16];
  snprintf(t, sizeof t, "%d", v);
  convuser::User().SetDlgItemTextA(dlg, id, t);
}

// Derives the enabled states from the current checks alone, so it can be run again at any time.
// The order matters: a fax coding clears the tile box first, and the strip box is then judged by
// the cleared state. Going from tiled LZW to a fax coding thus frees the strip box in the same
// pass.
void ApplyRules(HWND dlg) {
  // The predictor is only disabled, not unchecked, so its tick returns when LZW is chosen again.
  Enable(dlg, IDC_PREDICTOR, Checked(dlg, IDC_LZW));
  const bool custom = Checked(dlg, IDC_CUSTOM);
  for (int id : {IDC_XLABEL, IDC_XEDIT, IDC_YLABEL, IDC_YEDIT}) Enable(dlg, id, custom);
  if (Checked(dlg, IDC_FAX3) || Checked(dlg, IDC_FAXT4)) {
    Check(dlg, IDC_TILED, false);
    Enable(dlg, IDC_TILED, false);
  } else {
    Enable(dlg, IDC_TILED, true);
  }
  if (Checked(dlg, IDC_TILED)) {
    Check(dlg, IDC_ONESTRIP, false);
    Enable(dlg, IDC_ONESTRIP, false);
  } else {
    Enable(dlg, IDC_ONESTRIP, true);
  }
}

void InitClassDialog(HWND dlg, const Options &o) {
  int comp = (o.compression >= 0 && o.compression <= 5) ? kCompressionIds[o.compression] : IDC_UNCOMPRESSED;
  // A stored choice whose button is absent from this class's dialog falls back to uncompressed, so
  // that one button of the group is set.
  if (!convuser::User().GetDlgItem(dlg, comp)) comp = IDC_UNCOMPRESSED;
  Check(dlg, comp, true);
  Check(dlg, IDC_PREDICTOR, o.predictor != 0);
  int res = (o.resolution >= 0 && o.resolution <= 4) ? kResolutionIds[o.resolution] : IDC_NOCHANGE;
  if (!convuser::User().GetDlgItem(dlg, res)) res = IDC_NOCHANGE;
  Check(dlg, res, true);
  // The two numbers stand or fall together: 200 by 5 is shown as 300 by 300.
  const bool inRange = o.customX >= 10 && o.customX <= 9999 && o.customY >= 10 && o.customY <= 9999;
  SetInt(dlg, IDC_XEDIT, inRange ? o.customX : 300);
  SetInt(dlg, IDC_YEDIT, inRange ? o.customY : 300);
  if (convuser::User().GetDlgItem(dlg, IDC_QUALITY)) SetInt(dlg, IDC_QUALITY, o.jpegQuality);
  Check(dlg, o.byteOrder ? IDC_MOTOROLA : IDC_INTEL, true);
  Check(dlg, IDC_ONESTRIP, o.oneStrip != 0);
  Check(dlg, IDC_TILED, o.tiled != 0);
  // Comes last because the rules read the checks set above.
  ApplyRules(dlg);
}

// Reads an enabled edit; false (after the warning) when it does not hold a
// number in range.
bool ReadEdit(HWND dlg, int id, int lo, int hi, const char *message, int &out) {
  // A disabled or absent edit passes without a warning and leaves out untouched, so the earlier
  // value is kept.
  if (!Enabled(dlg, id)) return true;
  BOOL ok = FALSE;
  int v = int(convuser::User().GetDlgItemInt(dlg, id, &ok, TRUE));
  // ok stays false for empty or non-numeric text, so a 0 returned for such text is not taken as a
  // number.
  if (ok && v >= lo && v <= hi) {
    out = v;
    return true;
  }
  convuser::User().MessageBoxA(dlg, message, nullptr, MB_OK | MB_ICONEXCLAMATION);
  HWND edit = convuser::User().GetDlgItem(dlg, id);
  // Focus and full selection come after the message box closes, so the user can type straight over
  // the bad entry.
  convuser::User().SetFocus(edit);
  convuser::User().SendMessageA(edit, EM_SETSEL, 0, -1);
  return false;
}

// Works on a copy and assigns it at the end, so a rejected edit leaves the caller's options
// unchanged. The edits are read first because only they can fail.
bool ReadClassDialog(HWND dlg, Options &o) {
  Options n = o;
  if (!ReadEdit(dlg, IDC_QUALITY, 1, 100, kQualityMessage, n.jpegQuality)) return false;
  if (!ReadEdit(dlg, IDC_XEDIT, 10, 9999, kResolutionMessage, n.customX)) return false;
  if (!ReadEdit(dlg, IDC_YEDIT, 10, 9999, kResolutionMessage, n.customY)) return false;
  // Index 0 stands if no button is checked. The loop limits 6 and 5 must follow the lengths of the
  // two id tables.
  n.compression = 0;
  for (int i = 0; i < 6; ++i)
    if (Checked(dlg, kCompressionIds[i])) {
      n.compression = i;
      break;
    }
  n.resolution = 0;
  for (int i = 0; i < 5; ++i)
    if (Checked(dlg, kResolutionIds[i])) {
      n.resolution = i;
      break;
    }
  n.byteOrder = Checked(dlg, IDC_MOTOROLA) ? 1 : 0;
  // Needs both tests: a tick left on a disabled predictor box counts as 0.
  n.predictor = Checked(dlg, IDC_PREDICTOR) && Enabled(dlg, IDC_PREDICTOR);
  n.oneStrip = Checked(dlg, IDC_ONESTRIP) && Enabled(dlg, IDC_ONESTRIP);
  n.tiled = Checked(dlg, IDC_TILED) && Enabled(dlg, IDC_TILED);
  n.planar = 0;
  o = n;
  return true;
}

int DialogOf(OptionClass c) { return c == kBilevel ? 101 : c == kGreyPalette ? 102 : 103; }

// Runs a class dialog on the options; true on OK.
bool RunClassDialog(HWND owner, OptionClass c, Options &o) {
  if (!convuser::User().bound) return false;
  // The copy outlives the modal call, so the pointer kept by the dialog stays valid, and o changes
  // only on OK. SetupDlgProc ends with 0 for OK and -1 for Cancel.
  Options edit = o;
  INT_PTR r = convuser::User().DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(DialogOf(c)), owner, SetupDlgProc,
                                               reinterpret_cast<LPARAM>(&edit));
  if (r != 0) return false;
  o = edit;
  return true;
}

}  // namespace

// The class dialogs; the options record is the creation parameter.
LVAPI_C INT_PTR CALLBACK SetupDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      convuser::User().SetPropA(dlg, kEditProp, reinterpret_cast<HANDLE>(lParam));
      InitClassDialog(dlg, *reinterpret_cast<Options *>(lParam));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      Options *o = static_cast<Options *>(convuser::User().GetPropA(dlg, kEditProp));
      if (id == IDOK) {
        // Returning without EndDialog keeps the dialog open for another try after the warning.
        if (o && !ReadClassDialog(dlg, *o)) return TRUE;
        // Windows expects a window's properties to be removed before it is destroyed, hence before
        // EndDialog on both ways out.
        convuser::User().RemovePropA(dlg, kEditProp);
        convuser::User().EndDialog(dlg, 0);
        return TRUE;
      }
      if (id == IDCANCEL) {
        convuser::User().RemovePropA(dlg, kEditProp);
        convuser::User().EndDialog(dlg, -1);
        return TRUE;
      }
      if (HIWORD(wParam) == BN_CLICKED) {
        if (id == IDC_FAX && Checked(dlg, IDC_FAX)) {
          // The fax figures are for display: unless IDC_CUSTOM is checked, ApplyRules disables
          // these edits, ReadEdit skips them and the earlier custom values are kept.
          SetInt(dlg, IDC_XEDIT, 196);
          SetInt(dlg, IDC_YEDIT, 98);
        } else if (id == IDC_FAXFINE && Checked(dlg, IDC_FAXFINE)) {
          SetInt(dlg, IDC_XEDIT, 196);
          SetInt(dlg, IDC_YEDIT, 196);
        }
        ApplyRules(dlg);
      }
      break;
    }
  }
  return FALSE;
}

// "TIFF Save Options"; the settings-file path is the creation parameter.
LVAPI_C INT_PTR CALLBACK SetupAllDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const char kPathProp[] = "LvTiffSettings";
  switch (msg) {
    case WM_INITDIALOG:
      convuser::User().SetPropA(dlg, kPathProp, reinterpret_cast<HANDLE>(lParam));
      convuser::User().CheckRadioButton(dlg, IDC_GREY, IDC_BILEVEL, IDC_BILEVEL);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        // OK opens the dialog of the chosen class and leaves this one open, so several classes can
        // be edited in turn; Cancel is what closes it.
        case IDOK: {
          const char *path = static_cast<const char *>(convuser::User().GetPropA(dlg, kPathProp));
          const OptionClass c = Checked(dlg, IDC_BILEVEL) ? kBilevel : Checked(dlg, IDC_GREY) ? kGreyPalette : kTrueColour;
          // With no section buffer, the values come from the settings file or the defaults.
          Options o = ReadOptions(nullptr, path, c);
          CorrectOptions(o, c);
          if (RunClassDialog(dlg, c, o)) {
            o.planar = 0;
            WriteOptions(path, o, c);
          }
          return TRUE;
        }
        case IDCANCEL:
          convuser::User().RemovePropA(dlg, kPathProp);
          convuser::User().EndDialog(dlg, -1);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

namespace tiffwrui {

int ShowAbout(HWND owner) {
  if (!convuser::User().bound) return 0;
  return convuser::User().MessageBoxA(owner, "Lumivex TIFF Writer v3.00\nLumivex image converters",
                                      "About TIFF Writer...", MB_OK | MB_ICONINFORMATION);
}

bool EditOptions(HWND owner, OptionClass c, Options &o) { return RunClassDialog(owner, c, o); }

// The path is passed as a pointer and must stay valid until the modal dialog ends. Closing the
// dialog gives -1, the same result as when User is not bound.
int SetupAll(HWND owner, const char *settingsPath) {
  if (!convuser::User().bound) return -1;
  return int(convuser::User().DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(104), owner, SetupAllDlgProc,
                                              reinterpret_cast<LPARAM>(settingsPath)));
}

}  // namespace tiffwrui
