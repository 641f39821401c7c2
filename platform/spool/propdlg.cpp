// The printers' own properties dialog (what DocumentProperties shows with DM_IN_PROMPT):
// paper, orientation and resolution of a device mode.
#include "spool_internal.h"

#include <cstdio>
#include <string>

namespace lvspool {

namespace {

// Shows the dialog on a working copy of the caller's mode, which PropertiesDialog writes back
// after OK. A State on its stack carries the printer and that copy: Proc receives its address at
// WM_INITDIALOG and keeps it in DWLP_USER for the later commands. Both lists are filled in the
// order of the printer's vectors and OK uses the selected row as a vector index, so the template's
// lists must not sort their entries.
enum { kTemplate = 100, IDC_PAPER = 1001, IDC_PORTRAIT = 1002, IDC_LANDSCAPE = 1003, IDC_RESOLUTION = 1004 };

struct State {
  const PrinterInfo *printer;
  DEVMODEA *mode;
};

INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto *s = reinterpret_cast<State *>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      std::string title = s->printer->name + " Properties";
      SetWindowTextA(dlg, title.c_str());
      const Paper &chosen = ModePaper(*s->printer, *s->mode);
      HWND paper = GetDlgItem(dlg, IDC_PAPER);
      for (size_t i = 0; i < s->printer->papers.size(); i++) {
        SendMessageA(paper, CB_ADDSTRING, 0, (LPARAM)s->printer->papers[i].name.c_str());
        if (s->printer->papers[i].number == chosen.number) SendMessageA(paper, CB_SETCURSEL, i, 0);
      }
      CheckRadioButton(dlg, IDC_PORTRAIT, IDC_LANDSCAPE,
                       s->mode->dmOrientation == DMORIENT_LANDSCAPE ? IDC_LANDSCAPE : IDC_PORTRAIT);
      HWND res = GetDlgItem(dlg, IDC_RESOLUTION);
      for (size_t i = 0; i < s->printer->resolutions.size(); i++) {
        char text[32];
        std::snprintf(text, sizeof text, "%d dpi", s->printer->resolutions[i]);
        SendMessageA(res, CB_ADDSTRING, 0, (LPARAM)text);
        // A mode with a resolution outside the list selects no row. CB_GETCURSEL then gives
        // CB_ERR, which is -1, and OK leaves the resolution as it was.
        if (s->printer->resolutions[i] == s->mode->dmPrintQuality) SendMessageA(res, CB_SETCURSEL, i, 0);
      }
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) {
        auto *s = reinterpret_cast<State *>(GetWindowLongPtrA(dlg, DWLP_USER));
        DEVMODEA in{};
        in.dmSize = sizeof in;
        in.dmFields = DM_ORIENTATION;
        in.dmOrientation = IsDlgButtonChecked(dlg, IDC_LANDSCAPE) == BST_CHECKED ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        LRESULT p = SendDlgItemMessageA(dlg, IDC_PAPER, CB_GETCURSEL, 0, 0);
        if (p >= 0 && size_t(p) < s->printer->papers.size()) {
          in.dmFields |= DM_PAPERSIZE;
          in.dmPaperSize = short(s->printer->papers[size_t(p)].number);
        }
        LRESULT r = SendDlgItemMessageA(dlg, IDC_RESOLUTION, CB_GETCURSEL, 0, 0);
        if (r >= 0 && size_t(r) < s->printer->resolutions.size()) {
          in.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
          in.dmPrintQuality = in.dmYResolution = short(s->printer->resolutions[size_t(r)]);
        }
        // Only the fields flagged in dmFields are taken over, so copies, colour and the paper
        // source of the working copy survive.
        MergeMode(*s->printer, *s->mode, in);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

bool PropertiesDialog(HWND owner, const PrinterInfo &p, DEVMODEA &mode) {
  DEVMODEA work = mode;
  State s{&p, &work};
  INT_PTR r = DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(kTemplate), owner, Proc, (LPARAM)&s);
  // DialogBoxParamA returns 0 or -1 when the dialog cannot be created, so that counts as cancelled
  // too.
  if (r != IDOK) return false;
  mode = work;
  return true;
}

}  // namespace lvspool
