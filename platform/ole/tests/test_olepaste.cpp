// Paste Special: only the entries the data can give are listed, OK answers the chosen
// entry's index in the caller's list, Help (99) goes to the hook, Cancel answers cancel.
#include "ole_test_util.h"

#include <win/oledlg.h>

namespace {

// What the hook is to do in one dialog (pick, pressHelp) and what it saw there (listed, helpSeen,
// caption). Each case uses a fresh one.
struct Script {
  std::vector<std::string> listed;
  int pick = -1;        // list row to choose, -1: cancel
  bool pressHelp = false;
  int helpSeen = 0;
  std::string caption;
};
// Links the test to the hook; it must point to the case's Script before the dialog opens.
Script *g_script;

UINT CALLBACK Hook(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  Script &s = *g_script;
  if (msg == WM_INITDIALOG) {
    char buf[128];
    GetWindowTextA(dlg, buf, sizeof buf);
    s.caption = buf;
    HWND list = GetDlgItem(dlg, IDC_PS_PASTELIST);
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    // The rows are read before anything is chosen, so listed holds the dialog's own first list.
    for (int i = 0; i < n; i++) {
      SendMessageA(list, LB_GETTEXT, i, (LPARAM)buf);
      s.listed.push_back(buf);
    }
    // The commands are posted, not sent, so they are handled after WM_INITDIALOG returns. Help is
    // posted first, because OK or Cancel ends the dialog.
    if (s.pressHelp) PostMessageA(dlg, WM_COMMAND, IDC_OLEUIHELP, 0);
    if (s.pick >= 0) {
      SendMessageA(list, LB_SETCURSEL, s.pick, 0);
      PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
  }
  if (msg == WM_COMMAND && LOWORD(wp) == IDC_OLEUIHELP) {
    s.helpSeen++;
    // A nonzero answer tells the dialog that the hook has dealt with the message.
    return 1;
  }
  return 0;
}

TEST(PasteSpecial, ListsWhatTheDataGivesAndAnswersTheEntry) {
  olet::OleScope ole;
  olet::TestData d;
  UINT mask = RegisterClipboardFormatA("LVex40 W32 Mask");
  d.offers = {{CF_DIB, TYMED_HGLOBAL, nullptr}, {(CLIPFORMAT)mask, TYMED_HGLOBAL, nullptr}};
  // The data offers only the mask and CF_DIB as global memory, so entries 1 and 2 are listed as
  // rows 0 and 1, and entries 0 and 3 are left out.
  OLEUIPASTEENTRYA entries[] = {
      {{(CLIPFORMAT)RegisterClipboardFormatA("Embed Source"), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE},
       "Lumivex 5.0 PRO Document (Fragment)", "new document", 0, 0},
      {{(CLIPFORMAT)mask, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, "Lumivex 5.0 PRO Mask", "selected mask", 0, 0},
      {{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, "DIB Bitmap", "new layer", 0, 0},
      {{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI}, "Bitmap", "new layer", 0, 0},
  };
  struct Case {
    int pick;
    bool help;
    const char *caption;
    UINT result;
    // The index in entries, not the row: row 0 gives 1, row 1 gives 2, and a cancel leaves the -7
    // set before the call.
    int selected;
  } cases[] = {
      {1, true, nullptr, OLEUI_OK, 2},  // the second row listed is the third entry
      {0, false, "Paste As New Image", OLEUI_OK, 1},
      {-1, true, nullptr, OLEUI_CANCEL, -7},
  };
  for (auto &c : cases) {
    Script s;
    s.pick = c.pick;
    s.pressHelp = c.help;
    g_script = &s;
    OLEUIPASTESPECIALA ps{};
    ps.cbStruct = sizeof ps;
    ps.dwFlags = PSF_SHOWHELP | PSF_SELECTPASTE;
    ps.lpszCaption = c.caption;
    ps.lpfnHook = Hook;
    ps.lpSrcDataObj = &d;
    ps.arrPasteEntries = entries;
    ps.cPasteEntries = 4;
    ps.nSelectedIndex = -7;
    EXPECT_EQ(OleUIPasteSpecialA(&ps), c.result);
    EXPECT_EQ(ps.nSelectedIndex, c.selected);
    EXPECT_EQ(s.listed, (std::vector<std::string>{"Lumivex 5.0 PRO Mask", "DIB Bitmap"}));
    EXPECT_EQ(s.helpSeen, c.help ? 1 : 0);
    EXPECT_EQ(s.caption, c.caption ? c.caption : "Paste Special");
  }
  // All zero, so cbStruct is 0 and the size check must refuse it.
  OLEUIPASTESPECIALA bad{};
  EXPECT_EQ(OleUIPasteSpecialA(&bad), (UINT)OLEUI_ERR_STRUCTURESIZE);
  EXPECT_EQ(OleUIPasteSpecialA(nullptr), (UINT)OLEUI_ERR_STRUCTURENULL);
  // The count is back at the test's own reference, so the dialogs kept none of the data object.
  EXPECT_EQ(d.refs, 1u);
}

}  // namespace
