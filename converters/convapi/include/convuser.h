// The window layer of the converters' dialogs and message boxes, bound when first asked
// for: a module or imgio that converts files never maps winuser (nor wingdi and the font
// libraries it brings), as Windows modules delay-load user32. Code calls through the table:
//   if (!convuser::User().bound) return -1;
//   convuser::User().DialogBoxParamA(...);
// The libraries stay loaded for the process. Each module has its own table (hidden inline
// function), filled the first time a dialog or box of that module is asked for.
#pragma once

#include <windows.h>

namespace convuser {

struct Api {
  bool bound = false;  // every entry below was found
  decltype(&::CheckDlgButton) CheckDlgButton = nullptr;
  decltype(&::CheckRadioButton) CheckRadioButton = nullptr;
  decltype(&::DialogBoxIndirectParamA) DialogBoxIndirectParamA = nullptr;
  decltype(&::DialogBoxParamA) DialogBoxParamA = nullptr;
  decltype(&::EnableWindow) EnableWindow = nullptr;
  decltype(&::EndDialog) EndDialog = nullptr;
  decltype(&::GetClassNameA) GetClassNameA = nullptr;
  decltype(&::GetDlgItem) GetDlgItem = nullptr;
  decltype(&::GetDlgItemInt) GetDlgItemInt = nullptr;
  decltype(&::GetDlgItemTextA) GetDlgItemTextA = nullptr;
  decltype(&::GetPropA) GetPropA = nullptr;
  decltype(&::IsDlgButtonChecked) IsDlgButtonChecked = nullptr;
  decltype(&::IsWindowEnabled) IsWindowEnabled = nullptr;
  decltype(&::MessageBeep) MessageBeep = nullptr;
  decltype(&::MessageBoxA) MessageBoxA = nullptr;
  decltype(&::RemovePropA) RemovePropA = nullptr;
  decltype(&::SendDlgItemMessageA) SendDlgItemMessageA = nullptr;
  decltype(&::SendMessageA) SendMessageA = nullptr;
  decltype(&::SetDlgItemInt) SetDlgItemInt = nullptr;
  decltype(&::SetDlgItemTextA) SetDlgItemTextA = nullptr;
  decltype(&::SetFocus) SetFocus = nullptr;
  decltype(&::SetPropA) SetPropA = nullptr;
  decltype(&::SetWindowTextA) SetWindowTextA = nullptr;
  // the drawing layer (winuser's own dependency)
  decltype(&::GetStockObject) GetStockObject = nullptr;
};

namespace detail {
template <class F>
inline bool Bind(HMODULE m, F& f, const char* name) {
  f = m ? LvProc<F>(GetProcAddress(m, name)) : nullptr;
  return f != nullptr;
}
}  // namespace detail

inline const Api& User() {
  static const Api api = [] {
    Api a;
    HMODULE u = LoadLibraryA("winuser");
    HMODULE g = u ? LoadLibraryA("wingdi") : nullptr;
    bool ok = u && g;
    ok &= detail::Bind(u, a.CheckDlgButton, "CheckDlgButton");
    ok &= detail::Bind(u, a.CheckRadioButton, "CheckRadioButton");
    ok &= detail::Bind(u, a.DialogBoxIndirectParamA, "DialogBoxIndirectParamA");
    ok &= detail::Bind(u, a.DialogBoxParamA, "DialogBoxParamA");
    ok &= detail::Bind(u, a.EnableWindow, "EnableWindow");
    ok &= detail::Bind(u, a.EndDialog, "EndDialog");
    ok &= detail::Bind(u, a.GetClassNameA, "GetClassNameA");
    ok &= detail::Bind(u, a.GetDlgItem, "GetDlgItem");
    ok &= detail::Bind(u, a.GetDlgItemInt, "GetDlgItemInt");
    ok &= detail::Bind(u, a.GetDlgItemTextA, "GetDlgItemTextA");
    ok &= detail::Bind(u, a.GetPropA, "GetPropA");
    ok &= detail::Bind(u, a.IsDlgButtonChecked, "IsDlgButtonChecked");
    ok &= detail::Bind(u, a.IsWindowEnabled, "IsWindowEnabled");
    ok &= detail::Bind(u, a.MessageBeep, "MessageBeep");
    ok &= detail::Bind(u, a.MessageBoxA, "MessageBoxA");
    ok &= detail::Bind(u, a.RemovePropA, "RemovePropA");
    ok &= detail::Bind(u, a.SendDlgItemMessageA, "SendDlgItemMessageA");
    ok &= detail::Bind(u, a.SendMessageA, "SendMessageA");
    ok &= detail::Bind(u, a.SetDlgItemInt, "SetDlgItemInt");
    ok &= detail::Bind(u, a.SetDlgItemTextA, "SetDlgItemTextA");
    ok &= detail::Bind(u, a.SetFocus, "SetFocus");
    ok &= detail::Bind(u, a.SetPropA, "SetPropA");
    ok &= detail::Bind(u, a.SetWindowTextA, "SetWindowTextA");
    ok &= detail::Bind(g, a.GetStockObject, "GetStockObject");
    a.bound = ok;
    return a;
  }();
  return api;
}

}  // namespace convuser
