// Shared pieces of the common dialogs: the error of the last call, texts put into callers'
// buffers, dialog templates (the caller's by name or handle, else the library's own) and
// the dialog procedure frame that lets a caller's hook see each message first.
#pragma once

#include <windows.h>
#include <win/commdlg.h>

#include <string>

namespace cdlg {

// The error CommDlgExtendedError answers (per thread).
void SetError(DWORD code);

// Copies text into a buffer of size bytes, cut at a UTF-8 character boundary so that it and
// its NUL fit. Answers the bytes copied (without the NUL); nothing is written when size is 0.
size_t CopyText(char *dst, size_t size, const std::string &text);
// The length of text once cut to fit size bytes with its NUL (at a character boundary).
size_t FitLength(const std::string &text, size_t size);

// The library's module (its own templates and strings).
HINSTANCE Module();

// The dialog template to use: by handle (a locked template in memory), by name from a
// module, or the library's own template own. Null with the error set when not found.
const DLGTEMPLATE *Template(bool byHandle, const void *handle, bool byName, HINSTANCE inst, LPCSTR name,
                            LPCSTR own);

// A dialog's state: the hook, and the procedure of the dialog itself. The state lives on
// the caller's stack for one modal run and is found through a window property.
struct Dialog {
  LPCCHOOKPROC hook = nullptr;
  LPARAM initParam = 0;  // what the hook gets with WM_INITDIALOG (the caller's record)
  virtual ~Dialog() = default;
  // The dialog's own handling; answers TRUE when it handled the message.
  virtual INT_PTR Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) = 0;
};

// The procedure of every dialog of the library: WM_INITDIALOG goes to the dialog first,
// then to the hook with the caller's record; every other message goes to the hook first,
// and a non-zero answer of the hook ends its handling.
INT_PTR CALLBACK FrameProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);
// Runs a dialog modally from a template; lp of WM_INITDIALOG is the Dialog.
INT_PTR Run(const DLGTEMPLATE *tmpl, HWND owner, Dialog &d);
Dialog *Of(HWND dlg);

// Text helpers.
std::string WindowText(HWND h);
std::string ItemText(HWND dlg, int id);
// The number of a registered message of the common dialogs.
UINT Registered(LPCSTR name);

}  // namespace cdlg

#include <vector>

namespace cdlg {

// One entry of a folder as the dialogs list it.
struct Entry {
  std::string name;
  bool folder = false;
};
// The entries of a folder (no "." or ".."), folders first, then by name as SortEntries orders
// them. Names keep their bytes, UTF-8 or not (a name that is no UTF-8
// is drawn with its stray bytes as Latin-1); entries that vanish or cannot be looked at while
// the folder is read (a link loop, a broken link when only folders are wanted) are left out.
// False when the folder cannot be read.
bool ListFolder(const std::string &folder, bool foldersOnly, bool hidden, std::vector<Entry> &out);
// Folders first, then names in the collation of the user's language ("äpfel" beside "apfel",
// not after "zebra"), names whose keys are equal by their bytes without regard to ASCII case;
// in the C and POSIX languages by the bytes without regard to ASCII case (ties by bytes).
void SortEntries(std::vector<Entry> &entries);
bool ValidUtf8(const std::string &s);
// A name as the lists show it, in UTF-8: each byte that does not start a UTF-8 sequence
// taken as the Latin-1 character it is.
std::string ShownName(const std::string &s);
// The folder path joined with a name ("/" between them).
std::string Join(const std::string &folder, const std::string &name);
// The parent folder of a path ("/" for the root and its children).
std::string Parent(const std::string &path);
// A path argument made absolute and normalised the platform's way ("\\" or "/", a drive
// letter dropped, components found without regard to case or by the name a list shows for
// them), without a trailing "/".
std::string Normalize(const std::string &path);
bool IsFolder(const std::string &path);
bool Exists(const std::string &path);

}  // namespace cdlg

#include <win/shellapi.h>
namespace cdlg {
// The path an item list holds; false when it holds none.
bool PathOf(PCIDLIST_ABSOLUTE pidl, std::string &out);
}  // namespace cdlg
