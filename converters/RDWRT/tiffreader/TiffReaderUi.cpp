// The reader's about box and the "TIFF Tags" dialog.
#include "TiffReaderUi.h"

LVAPI_C INT_PTR CALLBACK DetailsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {
enum { IDD_DETAILS = 100, IDC_LISTING = 100 };
}

// The listing arrives as the creation parameter.
LVAPI_C INT_PTR CALLBACK DetailsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SendDlgItemMessageA(dlg, IDC_LISTING, WM_SETFONT, WPARAM(GetStockObject(SYSTEM_FIXED_FONT)), 0);
      SetDlgItemTextA(dlg, IDC_LISTING, reinterpret_cast<const char *>(lParam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

namespace tiffui {

int ShowAbout(HWND owner, const char *title, const char *text) {
  return MessageBoxA(owner, text, title, MB_OK | MB_ICONINFORMATION);
}

void ShowDetails(HWND owner, const std::string &listing) {
  DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(IDD_DETAILS), owner, DetailsDlgProc,
                  reinterpret_cast<LPARAM>(listing.c_str()));
}

}  // namespace tiffui
