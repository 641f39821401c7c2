// Driving converter dialogs in tests as a user would: a script of steps, each taken on the
// dialog whose modal loop has gone idle (its owner is sent WM_ENTERIDLE). Steps click
// controls and type through the user layer's input driver, so nested dialogs are driven
// by the same script. A dialog still open when the script has run out is cancelled and
// counted, so a wrong script fails instead of hanging. Needs an owner window: dialogs
// without an owner get no idle messages. Link winuser and convtesting.
#pragma once

#include <windows.h>

#include <convtest.h>
#include <dialogscript.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace convdialog {

using Step = dialogscript::Step;
using dialogscript::Look;
using dialogscript::Script;

// A mouse click on the centre of a control of the idle dialog.
inline Step Click(int id) {
  return [id](HWND dlg) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return;
    POINT p = LvDriverCenter(c);
    LvDriverClick(p.x, p.y);
  };
}

// A click into a control (an edit takes the focus) and the keys of the text.
inline Step ClickAndType(int id, std::string text) {
  return [id, text](HWND dlg) {
    Click(id)(dlg);
    LvDriverType(text.c_str());
  };
}

inline bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
inline bool Enabled(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c && IsWindowEnabled(c);
}

// An owner for the dialogs of a test (a plain visible popup).
inline HWND MakeOwner() { return dialogscript::MakeOwner("LvConvDialogOwner"); }

// A test suite over the dialogs of one converter module, named by Derived::kModule: the module,
// an owner window for the dialogs and a scratch folder for each test.
template <class Derived>
class DialogSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = new convtest::Module(Derived::kModule);
    owner_ = MakeOwner();
  }
  static void TearDownTestSuite() {
    DestroyWindow(owner_);
    owner_ = nullptr;
    delete module_;
    module_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(module_->handle, nullptr) << "module not found in the program folder"; }
  static inline convtest::Module* module_ = nullptr;
  static inline HWND owner_ = nullptr;
  convtest::TempDir dir_;
};

}  // namespace convdialog
