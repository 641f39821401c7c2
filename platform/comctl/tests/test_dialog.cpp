// The bar controls in a dialog template from the program's resources, run modally with
// the keys queued before it opens, as a user would type them.
#include "comctl_test_util.h"

namespace {

struct Result {
  int spin = -1;
  int tabs = 0;
  int deltas = 0;
  std::string text;
};

INT_PTR CALLBACK colorDlgProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  auto *r = (Result *)GetWindowLongPtrA(d, DWLP_USER);
  switch (m) {
    case WM_INITDIALOG: {
      SetWindowLongPtrA(d, DWLP_USER, l);
      HWND tab = GetDlgItem(d, 10000);
      const char *names[] = {"HVS", "RGB", "HVS digits", "RGB digits", "Palette"};
      for (int i = 0; i < 5; i++) {
        TCITEMA it{};
        it.mask = TCIF_TEXT;
        it.pszText = const_cast<char *>(names[i]);
        SendMessageA(tab, TCM_INSERTITEMA, (WPARAM)i, (LPARAM)&it);
      }
      SendDlgItemMessageA(d, 1001, UDM_SETRANGE32, 0, 255);
      SendDlgItemMessageA(d, 1001, UDM_SETPOS32, 0, 250);
      SendDlgItemMessageA(d, 1035, PBM_SETPOS, 40, 0);
      return TRUE;
    }
    case WM_NOTIFY:
      if (((NMHDR *)l)->code == UDN_DELTAPOS) r->deltas++;
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK) {
        r->spin = (int)SendDlgItemMessageA(d, 1001, UDM_GETPOS32, 0, 0);
        r->tabs = (int)SendDlgItemMessageA(d, 10000, TCM_GETITEMCOUNT, 0, 0);
        char buf[32];
        GetDlgItemTextA(d, 1000, buf, sizeof buf);
        r->text = buf;
        EndDialog(d, IDOK);
      }
      return TRUE;
  }
  return FALSE;
}

class ComctlDialog : public ComctlTest {};

TEST_F(ComctlDialog, TypedArrowsStepTheSpinUntilItsTop) {
  // the tab control has the focus first; Tab moves to the red edit, whose up arrows the
  // spin takes; the range ends at 255
  LvDriverKeyPress(VK_TAB);
  for (int i = 0; i < 7; i++) LvDriverKeyPress(VK_UP);
  LvDriverKeyPress(VK_DOWN);
  LvDriverKeyPress(VK_RETURN);
  Result r;
  INT_PTR end = DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(142), host, colorDlgProc, (LPARAM)&r);
  EXPECT_EQ(end, IDOK);
  EXPECT_EQ(r.spin, 254);
  EXPECT_EQ(r.text, "254");
  EXPECT_EQ(r.tabs, 5);
  EXPECT_EQ(r.deltas, 8) << "every key asks the dialog, also at the top";
}

}  // namespace
