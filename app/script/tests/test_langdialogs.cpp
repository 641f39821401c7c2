// The statement insertion dialogs ("Insert command", "Effects generator", "Parameters") driven
// through their messages as a user would: lists, formats, the numbered parameter lines, the
// frame count's range and what OK and Cancel hand back.
#include <dialogscript.h>
#include <gtest/gtest.h>
#include <langcommand.h>
#include <langwnd.h>
#include <testhost.h>

#include <string>
#include <vector>

namespace {

// Each test queues callbacks in a script, then calls the function that opens the dialog; the
// script must exist first, because that call returns only once a callback has closed the dialog.
// The callbacks act on the controls and copy what they see into captured locals, which the test
// compares afterwards with the command lists and the returned values. The host behind all this is
// a function-local static, so it is started once, on first use, and shared by the tests of the
// process.
TestHost *LdHost() {
  static TestHost host(std::string(GetLangIniPath()) + ".langdialogs.dat", {});
  static bool started = host.Start();
  (void)started;
  return &host;
}

// Reads at most 1023 characters; an empty control gives "".
std::string LdText(HWND dlg, int id) {
  char b[1024] = "";
  ::GetDlgItemTextA(dlg, id, b, sizeof b);
  return b;
}

// The caller passes the matching message pair, CB_ or LB_; both take the index in wParam and the
// buffer in lParam. An error count of -1 skips the loop and gives an empty list. Items must fit in
// 511 characters, as these messages take no buffer size.
std::vector<std::string> LdItems(HWND control, UINT count, UINT text) {
  std::vector<std::string> out;
  const int n = int(::SendMessageA(control, count, 0, 0));
  for (int i = 0; i < n; ++i) {
    char b[512] = "";
    ::SendMessageA(control, text, WPARAM(i), LPARAM(b));
    out.push_back(b);
  }
  return out;
}

// Chooses item i of the command combo box as the user does.
void LdChoose(HWND dlg, int i) {
  // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand. Being sent, not
  // posted, it has been handled on return and the format can be read at once.
  HWND combo = ::GetDlgItem(dlg, 4023);
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(i), 0);
  ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(4023, CBN_SELCHANGE), LPARAM(combo));
}

// Posted so that the callback returns before the dialog acts on the button. "?" opens a second
// dialog, which a sent message would run inside the callback.
void LdPress(HWND dlg, int id) { ::PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id))); }

// The first command of the list with n parameters.
int LdWithParams(const LangCommandList &list, int n) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->GetParamCount() == n) return int(i);
  return -1;
}

// Clearing the recorded message boxes before each test lets the tests expect absolute counts and
// indexes.
struct LangDialogs : ::testing::Test {
  HWND owner = nullptr;
  void SetUp() override {
    SetLangHostSite(&LdHost()->site);
    owner = dialogscript::MakeOwner("LdOwner");
    LvClearMessageBoxes();
  }
  void TearDown() override { ::DestroyWindow(owner); }
};

}  // namespace

TEST_F(LangDialogs, InsertCommandListsEveryCommandSortedWithItsFormatAndParameters) {
  LangCommandList all;
  GetAllCommands(all, true);
  ASSERT_FALSE(all.empty());
  // An index into this list also serves as the combo box index, which holds only while both have
  // the same order; the name loop below checks that.
  const int three = LdWithParams(all, 3);
  ASSERT_GE(three, 0) << "a command with three parameters";
  std::vector<std::string> names, params;
  std::string format;
  // Three steps for two dialogs: the insertion dialog, the parameter list that "?" opens, and the
  // insertion dialog again once the list is closed.
  dialogscript::Script script({
      dialogscript::Look([&](HWND d) {
        names = LdItems(::GetDlgItem(d, 4023), CB_GETCOUNT, CB_GETLBTEXT);
        EXPECT_EQ(LdText(d, 4024), all[0]->GetFormat());
        EXPECT_EQ(LdText(d, 4034), "");
        LdChoose(d, three);
        format = LdText(d, 4024);
        LdPress(d, 4026);  // "?": the parameters of the chosen command
      }),
      [&](HWND p) {
        params = LdItems(::GetDlgItem(p, 4027), LB_GETCOUNT, LB_GETTEXT);
        EXPECT_EQ(::SendDlgItemMessageA(p, 4027, LB_GETCURSEL, 0, 0), 0);
        LdPress(p, IDOK);
      },
      [&](HWND d) {
        ::SetDlgItemTextA(d, 4034, "1, 2,\"x\"");
        LdPress(d, IDOK);
      },
  });
  std::string name = "kept", text = "kept";
  EXPECT_EQ(RunInsertCommandDialog(owner, name, text), IDOK);
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  ASSERT_EQ(names.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(names[i], all[i]->GetName());
  EXPECT_EQ(format, all[size_t(three)]->GetFormat());
  ASSERT_EQ(params.size(), 3u);
  // Numbering starts at 0: a first parameter called Width would be listed as "0. Width".
  for (int i = 0; i < 3; ++i) EXPECT_EQ(params[size_t(i)], std::to_string(i) + ". " + all[size_t(three)]->GetParam(i));
  EXPECT_EQ(name, all[size_t(three)]->GetName());
  EXPECT_EQ(text, "1, 2,\"x\"");
}

TEST_F(LangDialogs, CancelWritesNothing) {
  // One script serves two calls: the first step answers the insertion dialog, the second the
  // effects dialog.
  dialogscript::Script script({
      [](HWND d) {
        LdChoose(d, 1);
        ::SetDlgItemTextA(d, 4034, "5");
        LdPress(d, IDCANCEL);
      },
      [](HWND d) {
        ::SetDlgItemTextA(d, 4032, "7");
        LdPress(d, IDCANCEL);
      },
  });
  std::string name = "kept", text = "kept";
  EXPECT_EQ(RunInsertCommandDialog(owner, name, text), IDCANCEL);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(text, "kept");
  LangEffectValues v;
  v.command = "kept";
  EXPECT_EQ(RunEffectsDialog(owner, v), IDCANCEL);
  EXPECT_EQ(v.command, "kept");
  // 10 is the initial value; a write-back on Cancel would show the 7 typed above.
  EXPECT_EQ(v.frames, 10);
  EXPECT_EQ(script.Overruns(), 0);
}

TEST_F(LangDialogs, EffectsGeneratorHoldsTheFrameCountToItsRangeAndHandsBackItsValues) {
  LangCommandList effects;
  GetEffectCommands(effects, true);
  // Item 1 is chosen below, so two effects are needed.
  ASSERT_GE(effects.size(), 2u);
  std::vector<std::string> names, kinds;
  int boxesAfterZero = 0, boxesAfterBig = 0;
  dialogscript::Script script({
      dialogscript::Look([&](HWND d) {
        names = LdItems(::GetDlgItem(d, 4023), CB_GETCOUNT, CB_GETLBTEXT);
        kinds = LdItems(::GetDlgItem(d, 4031), CB_GETCOUNT, CB_GETLBTEXT);
        EXPECT_EQ(::SendDlgItemMessageA(d, 4031, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(LdText(d, 4024), effects[0]->GetFormat());
        EXPECT_EQ(LdText(d, 4025), effects[0]->GetDescription());
        EXPECT_EQ(LdText(d, 4028), "EFFECTS");
        EXPECT_EQ(LdText(d, 4032), "10");
        EXPECT_EQ(::IsDlgButtonChecked(d, 4029), BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(d, 4030), BST_UNCHECKED);
        LdChoose(d, 1);
        EXPECT_EQ(LdText(d, 4024), effects[1]->GetFormat());
        EXPECT_EQ(LdText(d, 4025), effects[1]->GetDescription());
      }),
      [&](HWND d) {
        ::SetDlgItemTextA(d, 4032, "0");
        LdPress(d, IDOK);  // out of range: the dialog stays with the range message
      },
      [&](HWND d) {
        // Counted here, not in the step before, because the posted OK is handled only after that
        // step has returned.
        boxesAfterZero = LvGetMessageBoxCount();
        ::SetDlgItemTextA(d, 4032, "32001");
        LdPress(d, IDOK);
      },
      [&](HWND d) {
        // 32001 is one past the upper limit; 32000, entered next, is the limit itself and must be
        // accepted.
        boxesAfterBig = LvGetMessageBoxCount();
        ::SetDlgItemTextA(d, 4032, "32000");
        ::SetDlgItemTextA(d, 4033, "1");
        ::SetDlgItemTextA(d, 4035, "9");
        ::SetDlgItemTextA(d, 4028, "WAVE");
        HWND kind = ::GetDlgItem(d, 4031);
        ::SendMessageA(kind, CB_SETCURSEL, 1, 0);  // "tgacodec"
        ::CheckRadioButton(d, 4029, 4030, 4030);   // "Generate effect"
        LdPress(d, IDOK);
      },
  });
  LangEffectValues v;
  EXPECT_EQ(RunEffectsDialog(owner, v), IDOK);
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  ASSERT_EQ(names.size(), effects.size());
  for (size_t i = 0; i < effects.size(); ++i) EXPECT_EQ(names[i], effects[i]->GetName());
  EXPECT_EQ(kinds, (std::vector<std::string>{"DIB", "tgacodec", "JPEG"}));
  EXPECT_EQ(boxesAfterZero, 1);
  EXPECT_EQ(boxesAfterBig, 2);
  LVMSGBOXRECORD box{};
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_STREQ(box.text, "Please enter an integer between 1 and 32000.");
  // The effect chosen in the first step must survive both refused OKs.
  EXPECT_EQ(v.command, effects[1]->GetName());
  EXPECT_EQ(v.format, effects[1]->GetFormat());
  EXPECT_EQ(v.frames, 32000);
  // Both are zero-based: kind 1 is the second list entry, mode 1 the second radio button.
  EXPECT_EQ(v.kind, 1);
  EXPECT_EQ(v.mode, 1);
  EXPECT_EQ(v.baseName, "WAVE");
  EXPECT_EQ(v.startArgs, "1");
  EXPECT_EQ(v.endArgs, "9");
}
