// A scripted user of modal dialogs, for tests: a script of steps, each taken on the dialog
// whose modal loop has gone idle (its owner is sent WM_ENTERIDLE). Steps click and type
// through the user layer's input driver, so nested dialogs are driven by the same script. A
// dialog still open when the script has run out is cancelled and counted, so a wrong script
// fails instead of hanging. Dialogs without an owner get no idle messages; the script hooks
// the thread that makes it, which must be the owner's. Link usertesting.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

namespace dialogscript {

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
  Script(const Script &) = delete;
  Script &operator=(const Script &) = delete;

  size_t Left() const { return steps_.size() - next_; }
  int Overruns() const { return overruns_; }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM w, LPARAM l) {
    Script *s = current_;
    const CWPSTRUCT *m = reinterpret_cast<const CWPSTRUCT *>(l);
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

  static inline Script *current_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int overruns_ = 0;
  HHOOK hook_ = nullptr;
};

// A look at the idle dialog without input (the next step follows at the next idle
// message, which comes at once since nothing was queued).
inline Step Look(std::function<void(HWND)> f) {
  return [f](HWND dlg) {
    f(dlg);
    PostMessageA(dlg, WM_NULL, 0, 0);
  };
}

// An owner for the dialogs of a test: a plain visible popup of a window class by this name.
inline HWND MakeOwner(const char *className) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = className;
  RegisterClassA(&wc);
  return CreateWindowExA(0, className, "owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                         nullptr);
}

}  // namespace dialogscript
