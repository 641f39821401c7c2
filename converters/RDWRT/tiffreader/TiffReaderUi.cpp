// The reader's about box and the "TIFF Tags" dialog.
#include "TiffReaderUi.h"

#include <convuser.h>

LVAPI_C INT_PTR CALLBACK DetailsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {
// The two equal numbers do not clash: one names the dialog template, the other a control inside
// it.
enum { IDD_DETAILS = 100, IDC_LISTING = 100 };
}

// The listing arrives as the creation parameter.
LVAPI_C INT_PTR CALLBACK DetailsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // A fixed-pitch font keeps the padded tag names of the listing in columns. Stock objects
      // need no deleting.
      convuser::User().SendDlgItemMessageA(dlg, IDC_LISTING, WM_SETFONT,
                                           WPARAM(convuser::User().GetStockObject(SYSTEM_FIXED_FONT)), 0);
      convuser::User().SetDlgItemTextA(dlg, IDC_LISTING, reinterpret_cast<const char *>(lParam));
      return TRUE;
    case WM_COMMAND:
      // Escape and the window's close button also arrive here, as IDCANCEL.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        convuser::User().EndDialog(dlg, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

namespace tiffui {

int ShowAbout(HWND owner, const char *title, const char *text) {
  // 0 is also what MessageBoxA returns on failure.
  if (!convuser::User().bound) return 0;
  return convuser::User().MessageBoxA(owner, text, title, MB_OK | MB_ICONINFORMATION);
}

void ShowDetails(HWND owner, const std::string &listing) {
  if (!convuser::User().bound) return;
  // The dialog is modal, so `listing` outlives the pointer passed to it.
  convuser::User().DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(IDD_DETAILS), owner, DetailsDlgProc,
                                   reinterpret_cast<LPARAM>(listing.c_str()));
}

}  // namespace tiffui
