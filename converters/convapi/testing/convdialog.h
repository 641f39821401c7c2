// Driving converter dialogs in tests as a user would: a script of steps, each taken on the
// dialog whose modal loop has gone idle (its owner is sent WM_ENTERIDLE). Steps click
// controls and type through the user layer's input driver, so nested dialogs are driven
// by the same script. A dialog still open when the script has run out is cancelled and
// counted, so a wrong script fails instead of hanging. Needs an owner window: dialogs
// without an owner get no idle messages. Link winuser and convtesting.
#pragma once

#include <windows.h>

#include <convtest.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace convdialog {

using Step = std::function<void(HWND dialog)>;

class Script {
 public:
  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
    current_ = this;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, Proc, nullptr, GetCurrentThreadId());
  }
  ~Script() {
    if (hook_) UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  size_t Left() const { return steps_.size() - next_; }
  int Overruns() const { return overruns_; }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l) {
    Script* s = current_;
    const CWPSTRUCT* m = reinterpret_cast<const CWPSTRUCT*>(l);
    if (s && code == HC_ACTION && m->message == WM_ENTERIDLE && m->wParam == MSGF_DIALOGBOX) {
      HWND dlg = reinterpret_cast<HWND>(m->lParam);
      if (s->next_ < s->steps_.size()) {
        Step step = s->steps_[s->next_++];
        step(dlg);
      } else {
        ++s->overruns_;
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
      }
    }
    return CallNextHookEx(s ? s->hook_ : nullptr, code, w, l);
  }

  static inline Script* current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int overruns_ = 0;
  HHOOK hook_ = nullptr;
};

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

// A look at the idle dialog without input (the next step follows at the next idle
// message, which comes at once since nothing was queued).
inline Step Look(std::function<void(HWND)> f) {
  return [f](HWND dlg) {
    f(dlg);
    PostMessageA(dlg, WM_NULL, 0, 0);
  };
}

inline bool Checked(HWND dlg, int id) { return IsDlgButtonChecked(dlg, id) == BST_CHECKED; }
inline bool Enabled(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c && IsWindowEnabled(c);
}

// An owner for the dialogs of a test (a plain visible popup).
inline HWND MakeOwner() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LvConvDialogOwner";
  RegisterClassA(&wc);
  return CreateWindowExA(0, "LvConvDialogOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr,
                         nullptr, nullptr, nullptr);
}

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
