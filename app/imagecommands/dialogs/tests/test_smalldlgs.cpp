// The selection width dialogs and "Image history" as a user drives them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <dialogscript.h>

#include "imagedialogs.h"

namespace {

// The static is initialised on the first call only, so the tests here share one owner window.
CWnd *SdOwner() {
  static HWND owner = dialogscript::MakeOwner("LvSmallDialogsTestOwner");
  return CWnd::FromHandle(owner);
}

// Takes at most 63 characters, enough for the short numbers these dialogs show; longer text would
// be cut.
std::string SdText(HWND dlg, int id) {
  char buf[64] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Collects what SdBox is given. The tests compare the whole vector, so each case has to clear it
// before its dialog opens.
std::vector<std::string> g_sdBoxes;
// Answers IDOK at once, so no real box waits for a click while a script runs. Null strings become
// empty ones, because building a std::string from null is undefined.
int SdBox(HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
  g_sdBoxes.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
  return IDOK;
}

}  // namespace

// Row one traced: 500 is stored under "Border", the dialog opens showing 200, typing 250 and
// leaving the edit brings back 200 with one warning, and 200 stays in the settings although the
// dialog is cancelled.
TEST(ModifySelection, StoredValuesTypingAndTheWarning) {
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(SdBox, nullptr);
  struct {
    UINT templateId;
    int largest;
    const char *key;
    int stored;
    const char *opened;
    const char *typed;   // then the field is left
    const char *after;   // the edit after leaving
    int button;          // IDOK or IDCANCEL
    int keptValue;       // in the settings afterwards
    const char *box;
  } cases[] = {
      {265, 200, "Border", 500, "200", "250", "200", IDCANCEL, 200,
       "Border Selection: Please enter an integer between 1 and 200."},
      {285, 100, "Smooth", 0, "1", "0", "1", IDOK, 1, "Smooth Selection: Please enter an integer between 1 and 100."},
      {394, 100, "Expand", 7, "7", "12x", "12x", IDCANCEL, 12, nullptr},  // Cancel keeps the last accepted
      {396, 100, "Contract", 3, "3", "42", "42", IDOK, 42, nullptr},
  };
  for (auto &c : cases) {
    g_sdBoxes.clear();
    // Has to come before DoModal, since the first step already reads the edit that shows the
    // stored value.
    AfxGetApp()->WriteProfileInt("Modify Selection", c.key, c.stored);
    CModifySelection dlg(c.templateId);
    dlg.m_pParentWnd = SdOwner();
    dlg.m_max = c.largest;
    dlg.m_key = c.key;
    std::string opened, after;
    dialogscript::Script script({[&](HWND h) {
                                   opened = SdText(h, 1207);
                                   SetFocus(GetDlgItem(h, 1207));
                                   // Selects the whole text, so the typed characters replace the
                                   // stored number instead of joining it.
                                   SendDlgItemMessageA(h, 1207, EM_SETSEL, 0, -1);
                                   LvDriverType(c.typed);
                                   // Tab moves the focus off the edit, which is what makes the
                                   // dialog judge the typed value while it stays open.
                                   LvDriverKeyPress(VK_TAB);
                                 },
                                 [&](HWND h) {
                                   after = SdText(h, 1207);
                                   PostMessageA(h, WM_COMMAND, c.button, 0);
                                 }});
    EXPECT_EQ(dlg.DoModal(), c.button) << c.key;
    EXPECT_EQ(opened, c.opened) << c.key;
    EXPECT_EQ(after, c.after) << c.key;
    // The default of -1 is outside every expected value, so a missing key can't pass for a kept
    // one.
    EXPECT_EQ(int(AfxGetApp()->GetProfileInt("Modify Selection", c.key, -1)), c.keptValue) << c.key;
    if (c.box)
      EXPECT_EQ(g_sdBoxes, std::vector<std::string>{c.box}) << c.key;
    else
      EXPECT_TRUE(g_sdBoxes.empty()) << c.key;
  }
  LvSetMessageBoxHandler(old, nullptr);
}

// A value typed and OK or Cancel taken at once, the edit still focused: Cancel keeps the value
// last accepted without a word; OK warns with the dialog still there, shows the value held to
// the range, and a second OK takes it.
TEST(ModifySelection, ClosingWithTheEditFocused) {
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(SdBox, nullptr);
  for (int button : {IDCANCEL, IDOK}) {
    g_sdBoxes.clear();
    AfxGetApp()->WriteProfileInt("Modify Selection", "Border", 7);
    CModifySelection dlg(265);
    dlg.m_pParentWnd = SdOwner();
    dlg.m_max = 200;
    dlg.m_key = "Border";
    std::string shown;
    // A vector, because the number of steps depends on the button: Cancel closes the dialog in the
    // first step, while the first OK leaves it open and needs another.
    std::vector<std::function<void(HWND)>> steps = {[&](HWND h) {
      SetFocus(GetDlgItem(h, 1207));
      SetDlgItemTextA(h, 1207, "250");
      // Posted rather than sent, so the step returns before the dialog handles the button; no Tab
      // comes first, so the edit keeps the focus.
      PostMessageA(h, WM_COMMAND, button, 0);
    }};
    if (button == IDOK)
      steps.push_back([&](HWND h) {
        shown = SdText(h, 1207);
        PostMessageA(h, WM_COMMAND, IDOK, 0);
      });
    dialogscript::Script script(steps);
    EXPECT_EQ(dlg.DoModal(), button);
    const int kept = int(AfxGetApp()->GetProfileInt("Modify Selection", "Border", -1));
    if (button == IDCANCEL) {
      EXPECT_TRUE(g_sdBoxes.empty());
      EXPECT_EQ(kept, 7) << "Cancel keeps the value last accepted";
    } else {
      EXPECT_EQ(g_sdBoxes, std::vector<std::string>{"Border Selection: Please enter an integer between 1 and 200."});
      EXPECT_EQ(shown, "200");
      EXPECT_EQ(dlg.m_value, 200);
      EXPECT_EQ(kept, 200);
    }
  }
  LvSetMessageBoxHandler(old, nullptr);
}

// With three names, a current index of 7 selects nothing, and OK then gives -1. Moving from 0 to 2
// counts after OK, but Cancel leaves 0.
TEST(ImageHistory, ListSelectionAndOk) {
  struct {
    int current;
    int clicked;  // -1 none
    int button;
    int shownFirst, result;
  } cases[] = {{1, -1, IDOK, 1, 1}, {7, -1, IDOK, -1, -1}, {0, 2, IDOK, 0, 2}, {0, 2, IDCANCEL, 0, 0}};
  for (auto &c : cases) {
    CHistoryDlg dlg;
    dlg.m_pParentWnd = SdOwner();
    dlg.m_names = {"Open", "Brush", "Fill"};
    dlg.m_selected = c.current;
    // Starts at -2 because LB_GETCURSEL itself answers -1 for no selection; a step that never ran
    // would otherwise satisfy the second row.
    int shown = -2, count = 0;
    dialogscript::Script script({[&](HWND h) {
                                   shown = int(SendDlgItemMessageA(h, 1195, LB_GETCURSEL, 0, 0));
                                   count = int(SendDlgItemMessageA(h, 1195, LB_GETCOUNT, 0, 0));
                                   if (c.clicked >= 0) {
                                     SetFocus(GetDlgItem(h, 1195));
                                     // End goes to the last entry whatever c.clicked says, so 2 is
                                     // the one index a row can ask for with three names.
                                     LvDriverKeyPress(VK_END);
                                   } else {
                                     PostMessageA(h, WM_NULL, 0, 0);  // the next idle without input
                                   }
                                 },
                                 [&](HWND h) { PostMessageA(h, WM_COMMAND, c.button, 0); }});
    EXPECT_EQ(dlg.DoModal(), c.button);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(shown, c.shownFirst);
    EXPECT_EQ(dlg.m_selected, c.result);
  }
}
