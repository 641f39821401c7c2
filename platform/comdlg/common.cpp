// The error of the last call, texts into callers' buffers, templates and the dialog frame.
#include "comdlg_internal.h"

#include <cstring>

namespace cdlg {

namespace {
thread_local DWORD t_error = 0;
const char kProp[] = "LvCommonDialog";
}  // namespace

void SetError(DWORD code) { t_error = code; }

size_t FitLength(const std::string &text, size_t size) {
  if (size == 0) return 0;
  size_t n = text.size();
  if (n <= size - 1) return n;
  // text[n] is the first byte left out; while it continues a character, the cut moves back to that
  // character's start. "aé" is 3 bytes, and with size 3 n goes from 2 to 1, so "a" alone is kept.
  n = size - 1;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

size_t CopyText(char *dst, size_t size, const std::string &text) {
  if (!dst || size == 0) return 0;
  size_t n = FitLength(text, size);
  std::memcpy(dst, text.data(), n);
  dst[n] = 0;
  return n;
}

HINSTANCE Module() { return LvThisModule(); }

const DLGTEMPLATE *Template(bool byHandle, const void *handle, bool byName, HINSTANCE inst, LPCSTR name,
                            LPCSTR own) {
  // A handle wins over a name when both are asked for, and is handed back as it is, with no
  // resource lookup.
  if (byHandle) {
    if (!handle) SetError(CDERR_NOTEMPLATE);
    return static_cast<const DLGTEMPLATE *>(handle);
  }
  if (byName) {
    if (!inst) {
      SetError(CDERR_NOHINSTANCE);
      return nullptr;
    }
    if (!name) {
      SetError(CDERR_NOTEMPLATE);
      return nullptr;
    }
  } else {
    inst = Module();
    name = own;
  }
  HRSRC r = FindResourceA(inst, name, RT_DIALOG);
  if (!r) {
    SetError(CDERR_FINDRESFAILURE);
    return nullptr;
  }
  HGLOBAL g = LoadResource(inst, r);
  const void *p = g ? LockResource(g) : nullptr;
  if (!p) SetError(CDERR_LOADRESFAILURE);
  return static_cast<const DLGTEMPLATE *>(p);
}

Dialog *Of(HWND dlg) { return static_cast<Dialog *>(GetPropA(dlg, kProp)); }

INT_PTR CALLBACK FrameProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *d = reinterpret_cast<Dialog *>(lp);
    // Stored before Proc runs, since controls that Proc touches may send messages back here, and
    // Of would find no state.
    SetPropA(dlg, kProp, d);
    INT_PTR r = d->Proc(dlg, msg, wp, lp);
    // The hook runs after Proc, so it can change what Proc set up, and its answer, not Proc's,
    // tells the system whether to set the focus.
    if (d->hook) return d->hook(dlg, msg, wp, d->initParam);
    return r;
  }
  Dialog *d = Of(dlg);
  // Messages that come before WM_INITDIALOG, such as WM_SETFONT, find no state yet.
  if (!d) return FALSE;
  if (msg == WM_NCDESTROY) {
    RemovePropA(dlg, kProp);
    return FALSE;
  }
  if (d->hook) {
    UINT_PTR r = d->hook(dlg, msg, wp, lp);
    if (r) return static_cast<INT_PTR>(r);
  }
  return d->Proc(dlg, msg, wp, lp);
}

INT_PTR Run(const DLGTEMPLATE *tmpl, HWND owner, Dialog &d) {
  INT_PTR r = DialogBoxIndirectParamA(Module(), tmpl, owner, FrameProc, reinterpret_cast<LPARAM>(&d));
  if (r == -1) SetError(CDERR_DIALOGFAILURE);
  return r;
}

std::string WindowText(HWND h) {
  int n = GetWindowTextLengthA(h);
  if (n <= 0) return {};
  // One byte more than the length for the NUL; the text is then cut to what was really copied,
  // which may be shorter.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowTextA(h, s.data(), n + 1);
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return s;
}

std::string ItemText(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? WindowText(c) : std::string();
}

UINT Registered(LPCSTR name) { return RegisterWindowMessageA(name); }

}  // namespace cdlg

extern "C" DWORD CommDlgExtendedError(void) { return cdlg::t_error; }
