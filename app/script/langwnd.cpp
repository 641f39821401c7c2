// The script window (see langwnd.h).
#include <hostapi.h>
#include <langcommand.h>
#include <langrun.h>
#include <langwnd.h>

#include <win/afxctrls.h>
#include <win/replacefile.h>
#include <win/winspool.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

namespace {

// Drives a top-level script editor: an edit control fills the window, and its text is split into
// lines to be run as statements or printed, and is loaded and saved as a file. Statements also
// arrive from outside through AppendStatement and from two command dialogs at the end. The running
// and recording flags decide whether an arriving statement is appended; the edit control's modify
// flag decides whether closing or replacing the text asks to save first. Placement lives in the
// host site's profile, read on creation and written on destruction. The object deletes itself
// after its window, so it must live on the heap.
const char kLwSection[] = "LANGWND";
// The lowest int stands for a key that is not in the profile, because 0 and small negative numbers
// can be real positions of a minimized window.
const int kLwUnset = int(0x80000000u);
const char kLwClass[] = "LvLangWnd";

// These pointers are shared by all script windows. A null picker makes the call sites fall back to
// LwGadgetPicker.
CLangWnd::InsertDialogProc g_lwInsert = RunInsertCommandDialog;
CLangWnd::EffectsDialogProc g_lwEffects = RunEffectsDialog;
CLangWnd::FilePickerProc g_lwPicker = nullptr;

std::string LwString(UINT id) {
  // The buffer starts empty, so an id that cannot be loaded gives an empty string; a longer text
  // is cut at 511 characters.
  char text[512] = "";
  LoadStringA(LvThisModule(), id, text, sizeof text);
  return text;
}

// Without a host site the default comes back and LwWriteInt does nothing, so the window works with
// its default placement and remembers none.
int LwProfileInt(const char *key, int def) {
  LVSITE *s = GetLangHostSite();
  return s ? LVGetProfileInt(s, kLwSection, key, def) : def;
}
void LwWriteInt(const char *key, int value) {
  if (LVSITE *s = GetLangHostSite()) LVWriteProfileInt(s, kLwSection, key, value);
}
HWND LwDialogOwner() {
  LVSITE *s = GetLangHostSite();
  return s ? LVGetMainWnd(s) : nullptr;
}

// The program's "Gadget" file dialog over the "Macroses" folder.
int LwGadgetPicker(HWND owner, UINT captionId, int mode, std::string &path) {
  // The path goes in as the first suggestion and is replaced only when the dialog returns 1; after
  // any other result it is unchanged and the caller sees IDCANCEL.
  LVSITE *s = GetLangHostSite();
  if (!s) return IDCANCEL;
  // The dialog gets this one buffer for both the suggestion and the answer, so it has room for a
  // path longer than the one passed in.
  std::vector<char> buf(4096, '\0');
  snprintf(buf.data(), buf.size(), "%s", path.c_str());
  int r = LVOpenGadgetDialog(s, owner, LwString(captionId).c_str(), mode, LwString(127).c_str(), "cmd", buf.data(),
                             int(buf.size()), 0);
  if (r != 1) return IDCANCEL;
  path = buf.data();
  return IDOK;
}

// The file name without folder and extension.
std::string LwBaseName(const std::string &path) {
  // Both kinds of slash count, and only the last dot ends the name: "C:\macros\fade.v2.cmd" gives
  // "fade.v2".
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Lines split at each line feed, every other character (a carriage return too) kept, with
// the range [start, end) each covers including its line break.
void LwSplitLines(const std::string &text, std::vector<std::string> &lines, std::vector<std::pair<int, int>> &ranges) {
  // "ab\r\ncd" gives the lines "ab\r" and "cd" with the ranges [0, 4) and [4, 7). The two vectors
  // grow together, so an index into one is valid in the other. The last range counts a line break
  // even where the text has none. An empty text gives one empty line.
  size_t start = 0;
  for (;;) {
    size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    lines.push_back(line);
    ranges.emplace_back(int(start), int(start + line.size() + 1));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

// Resources of the library while a dialog of it is made.
struct LwResources {
  // Each instance puts back the handle it found, on early returns too, so instances may nest: the
  // parameter help opens inside a dialog that already runs under one.
  HINSTANCE old;
  LwResources() : old(AfxGetResourceHandle()) { AfxSetResourceHandle(LvThisModule()); }
  ~LwResources() { AfxSetResourceHandle(old); }
};

}  // namespace

// A menu command needs an entry in both halves: ON_COMMAND does the work, and ON_UPDATE_COMMAND_UI
// sets the item's state when OnInitMenuPopup walks the menu.
BEGIN_MESSAGE_MAP(CLangWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
  ON_WM_INITMENUPOPUP()
  ON_COMMAND(ID_LANG_NEW, OnNew)
  ON_COMMAND(ID_LANG_OPEN, OnOpen)
  ON_COMMAND(ID_LANG_LOADRUN, OnLoadRun)
  ON_COMMAND(ID_LANG_SAVE, OnSave)
  ON_COMMAND(ID_LANG_SAVEAS, OnSaveAs)
  ON_COMMAND(ID_LANG_PRINT, OnPrint)
  ON_COMMAND(ID_LANG_EXIT, OnExit)
  ON_COMMAND(ID_LANG_UNDO, OnUndo)
  ON_COMMAND(ID_LANG_CUT, OnCut)
  ON_COMMAND(ID_LANG_COPY, OnCopy)
  ON_COMMAND(ID_LANG_PASTE, OnPaste)
  ON_COMMAND(ID_LANG_DELETE, OnDelete)
  ON_COMMAND(ID_LANG_SELECTALL, OnSelectAll)
  ON_COMMAND(ID_LANG_ADDCOMMAND, OnAddCommand)
  ON_COMMAND(ID_LANG_EFFECTS, OnEffects)
  ON_COMMAND(ID_LANG_RECORDING, OnRecording)
  ON_COMMAND(ID_LANG_RUN, OnRun)
  ON_COMMAND(ID_LANG_HELP, OnHelp)
  ON_UPDATE_COMMAND_UI(ID_LANG_NEW, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_LANG_OPEN, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_LANG_LOADRUN, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_LANG_SAVE, OnUpdateSave)
  ON_UPDATE_COMMAND_UI(ID_LANG_SAVEAS, OnUpdateNotEmpty)
  ON_UPDATE_COMMAND_UI(ID_LANG_PRINT, OnUpdateNotEmpty)
  ON_UPDATE_COMMAND_UI(ID_LANG_EXIT, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_LANG_UNDO, OnUpdateUndo)
  ON_UPDATE_COMMAND_UI(ID_LANG_CUT, OnUpdateSelection)
  ON_UPDATE_COMMAND_UI(ID_LANG_COPY, OnUpdateSelection)
  ON_UPDATE_COMMAND_UI(ID_LANG_PASTE, OnUpdatePaste)
  ON_UPDATE_COMMAND_UI(ID_LANG_DELETE, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_LANG_SELECTALL, OnUpdateNotEmpty)
  ON_UPDATE_COMMAND_UI(ID_LANG_ADDCOMMAND, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_LANG_EFFECTS, OnUpdateAlways)
  ON_UPDATE_COMMAND_UI(ID_LANG_RECORDING, OnUpdateRecording)
  ON_UPDATE_COMMAND_UI(ID_LANG_RUN, OnUpdateNotEmpty)
  ON_UPDATE_COMMAND_UI(ID_LANG_HELP, OnUpdateAlways)
END_MESSAGE_MAP()

CLangWnd::CLangWnd() { m_accel = LoadAcceleratorsA(LvThisModule(), MAKEINTRESOURCEA(4019)); }

CLangWnd::~CLangWnd() {
  // Tells the holder of the int given to Make that the window is gone, so that int must outlive
  // this object.
  if (m_exists) *m_exists = 0;
}

// A null argument brings the built-in dialog back.
void CLangWnd::SetInsertDialog(InsertDialogProc proc) { g_lwInsert = proc ? proc : RunInsertCommandDialog; }
void CLangWnd::SetEffectsDialog(EffectsDialogProc proc) { g_lwEffects = proc ? proc : RunEffectsDialog; }
void CLangWnd::SetFilePicker(FilePickerProc proc) { g_lwPicker = proc; }

BOOL CLangWnd::Make(HWND owner, BOOL visible, int *existsFlag) {
  WNDCLASSA wc = {};
  // The class is registered by the first window only; a later Make finds it and goes on, since
  // registering the same name again would fail.
  if (!::GetClassInfoA(LvThisModule(), kLwClass, &wc)) {
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = LvThisModule();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kLwClass;
    if (!::RegisterClassA(&wc)) return FALSE;
  }
  HMENU menu = ::LoadMenuA(LvThisModule(), MAKEINTRESOURCEA(4018));
  DWORD style = WS_POPUP | WS_BORDER | WS_SYSMENU | WS_DLGFRAME | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CAPTION |
                (visible ? WS_VISIBLE : 0);
  // The 200 by 200 rectangle is provisional: OnCreate runs inside this call and applies the saved
  // placement.
  if (!CreateEx(0, kLwClass, LwString(10250).c_str(), style, 0, 0, 200, 200, owner, menu)) {
    if (menu) ::DestroyMenu(menu);
    return FALSE;
  }
  // Taken over only after the window exists, so the caller's int turns 1 only for a window that
  // was really made.
  m_exists = existsFlag;
  if (m_exists) *m_exists = 1;
  // A saved minimized state applied in OnCreate shows the window even without WS_VISIBLE, so a
  // window asked for as invisible is hidden again here.
  if (!visible) ShowWindow(SW_HIDE);
  return TRUE;
}

// Returning -1 makes the creation fail, and Make then returns FALSE. The edit control's 10 by 10
// rectangle lasts only until OnSize stretches it over the client area.
int CLangWnd::OnCreate(LPCREATESTRUCT) {
  if (HICON icon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(180)))
    ::SendMessageA(m_hWnd, WM_SETICON, 0, LPARAM(icon));
  RECT rc = {0, 0, 10, 10};
  if (!m_edit.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL |
                         ES_AUTOHSCROLL,
                     rc, this, IDC_LANG_EDIT))
    return -1;
  int x = LwProfileInt("X", 200), y = LwProfileInt("Y", 200), dx = LwProfileInt("DX", 200), dy = LwProfileInt("DY", 200);
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  // a size the settings file cannot mean (none, or below nothing) is the default one; one
  // larger than the screen is the screen's, so that the caption and its buttons stay in reach
  if (dx <= 0) dx = 200;
  if (dy <= 0) dy = 200;
  // The size is limited before the position, because the largest allowed x and y depend on it. On
  // a screen 1024 wide, x 900 with dx 300 becomes 724; dx 3000 becomes 1024 and x then ends at 0.
  // The tests against 0 come last so that the left and top edges win.
  dx = std::min(dx, sw), dy = std::min(dy, sh);
  if (x > sw - dx) x = sw - dx;
  if (x < 0) x = 0;
  if (y > sh - dy) y = sh - dy;
  if (y < 0) y = 0;
  WINDOWPLACEMENT p = {};
  p.length = sizeof p;
  const int minX = LwProfileInt("minPos_X", kLwUnset), minY = LwProfileInt("minPos_Y", kLwUnset);
  // Both coordinates must be stored; otherwise the flag stays off and the minimized position is
  // left to the system.
  if (minX != kLwUnset && minY != kLwUnset) {
    p.flags = WPF_SETMINPOSITION;
    p.ptMinPosition = {minX, minY};
  }
  p.ptMaxPosition = {-1, -1};
  // Only a minimized state is brought back. Any other stored value, a maximized one included,
  // opens as a normal window.
  p.showCmd = LwProfileInt("showCmd", 4) == SW_SHOWMINIMIZED ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
  p.rcNormalPosition = {x, y, x + dx, y + dy};
  // the window is shown by its maker; here only the rectangle and a minimized state apply
  if (p.showCmd == SW_SHOWNORMAL && !(GetStyle() & WS_VISIBLE)) p.showCmd = SW_HIDE;
  ::SetWindowPlacement(m_hWnd, &p);
  // SHOW stays 1 from here until OnClose writes 0.
  LwWriteInt("SHOW", 1);
  return 0;
}

void CLangWnd::RestorePlacement() {
  // Only a stored minimized state needs work here, for a maker that has shown or hidden the window
  // since OnCreate applied it.
  if (!m_hWnd || LwProfileInt("showCmd", 4) != SW_SHOWMINIMIZED) return;
  WINDOWPLACEMENT p = {};
  // The current placement is read first so that the normal rectangle set by OnCreate survives;
  // only the state and the minimized position change.
  p.length = sizeof p;
  ::GetWindowPlacement(m_hWnd, &p);
  const int minX = LwProfileInt("minPos_X", kLwUnset), minY = LwProfileInt("minPos_Y", kLwUnset);
  if (minX != kLwUnset && minY != kLwUnset) {
    p.flags = WPF_SETMINPOSITION;
    p.ptMinPosition = {minX, minY};
  }
  p.showCmd = SW_SHOWMINIMIZED;
  ::SetWindowPlacement(m_hWnd, &p);
}

void CLangWnd::OnSize(UINT, int cx, int cy) {
  // A size message can come while the edit control does not exist yet, so its handle is tested.
  if (m_edit.m_hWnd) m_edit.MoveWindow(0, 0, cx, cy);
}

void CLangWnd::OnSetFocus(CWnd *) {
  // The frame never keeps the focus itself: keys must reach the edit control.
  if (m_edit.m_hWnd) m_edit.SetFocus();
}

void CLangWnd::OnInitMenuPopup(HMENU h, UINT, BOOL system) {
  // The system menu holds no commands of the message map, so its states are left to Windows.
  if (system || !h) return;
  // announced to the main window first, whose command states may route here
  if (HWND main = LwDialogOwner()) ::SendMessageA(main, WM_INITMENUPOPUP, WPARAM(h), 0);
  const int n = ::GetMenuItemCount(h);
  for (int i = 0; i < n; ++i) {
    UINT id = ::GetMenuItemID(h, i);
    // GetMenuItemID returns 0 for a separator and -1 for an item that opens a submenu; neither has
    // a command to update.
    if (id == 0 || id == UINT(-1)) continue;
    CCmdUI ui;
    ui.m_nID = id;
    ui.m_nIndex = UINT(i);
    ui.m_nIndexMax = UINT(n);
    ui.m_hMenu = h;
    // FALSE leaves an item without an update handler as it is instead of disabling it.
    ui.DoUpdate(this, FALSE);
  }
}

void CLangWnd::OnClose() {
  LwWriteInt("SHOW", 0);
  if (SaveModified()) DestroyWindow();
}

void CLangWnd::OnDestroy() {
  WINDOWPLACEMENT p = {};
  p.length = sizeof p;
  // This must happen while the window handle still works. rcNormalPosition is the restored
  // rectangle even when the window is minimized, so the icon's size is never stored.
  if (::GetWindowPlacement(m_hWnd, &p)) {
    LwWriteInt("showCmd", int(p.showCmd));
    LwWriteInt("minPos_X", int(p.ptMinPosition.x));
    LwWriteInt("minPos_Y", int(p.ptMinPosition.y));
    LwWriteInt("X", int(p.rcNormalPosition.left));
    LwWriteInt("Y", int(p.rcNormalPosition.top));
    LwWriteInt("DX", int(p.rcNormalPosition.right - p.rcNormalPosition.left));
    LwWriteInt("DY", int(p.rcNormalPosition.bottom - p.rcNormalPosition.top));
  }
  CWnd::OnDestroy();
}

// The last call the window makes on the object. After a DestroyWindow no member may be touched,
// which is why the handlers that call it do so as their last step.
void CLangWnd::PostNcDestroy() { delete this; }

BOOL CLangWnd::PreTranslateMessage(MSG *msg) {
  // Only key messages for this window or its children are tried, so shortcuts typed in other
  // windows of the program are not taken. Children must count because the edit control usually has
  // the focus.
  if (m_accel && m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) && ::TranslateAcceleratorA(m_hWnd, m_accel, msg))
    return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

// ---- the text ---------------------------------------------------------------------------

std::string CLangWnd::GetText() const {
  if (!m_edit.m_hWnd) return std::string();
  int n = ::GetWindowTextLengthA(m_edit.m_hWnd);
  // One more byte than the length, for the zero that GetWindowTextA writes: "abc" needs 4, and the
  // resize to the returned count brings the string back to 3.
  std::string text(size_t(n) + 1, '\0');
  n = ::GetWindowTextA(m_edit.m_hWnd, text.data(), n + 1);
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

void CLangWnd::SetText(const std::string &text) {
  if (m_edit.m_hWnd) ::SetWindowTextA(m_edit.m_hWnd, text.c_str());
}

BOOL CLangWnd::IsModified() const {
  return m_edit.m_hWnd && ::SendMessageA(m_edit.m_hWnd, EM_GETMODIFY, 0, 0) != 0;
}

void CLangWnd::AppendStatement(const std::string &statement, int force) {
  // Nothing is appended during a run, not even with force, or the commands a script carries out
  // would be written back into it. Otherwise force overrides only the recording switch.
  if (m_running || (!force && !m_recording)) return;
  // A hidden window collects nothing, whatever force says.
  if (!m_hWnd || !::IsWindow(m_hWnd) || !::IsWindowVisible(m_hWnd)) return;
  std::string text = GetText();
  // The line break goes before the new statement, so appending leaves no empty last line: "A();"
  // and then "B();" give "A();\r\nB();".
  if (!text.empty()) text += "\r\n";
  text += statement;
  // Text set by code does not count as the user's edit, so the modify flag is raised by hand
  // afterwards; without it SaveModified would let the new statement be lost unasked.
  SetText(text);
  ::SendMessageA(m_edit.m_hWnd, EM_SETMODIFY, TRUE, 0);
}

void CLangWnd::AppendStatements(const LangStatementList &statements, int force) {
  for (const std::string &s : statements) AppendStatement(s, force);
}

void CLangWnd::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    int start = 0, end = 0;
    // Fields are written in the same order and widths as the other branch reads them; a change to
    // one must be made in both, and archives already written would no longer fit.
    m_edit.GetSel(start, end);
    ar << CString(GetText().c_str()) << int32_t(IsModified() ? 1 : 0) << int32_t(start) << int32_t(end)
       << CString(m_path.c_str()) << int32_t(m_recording);
  } else {
    CString text, path;
    int32_t modified = 0, start = 0, end = 0, recording = 1;
    ar >> text >> modified >> start >> end >> path >> recording;
    // The text goes in first: replacing it disturbs the modify flag and the selection, which are
    // therefore restored after it.
    SetText(text.GetString());
    ::SendMessageA(m_edit.m_hWnd, EM_SETMODIFY, modified ? TRUE : FALSE, 0);
    m_edit.SetSel(start, end);
    ::SendMessageA(m_edit.m_hWnd, EM_SCROLLCARET, 0, 0);
    m_path = path.GetString();
    m_recording = recording ? 1 : 0;
  }
}

// ---- running --------------------------------------------------------------------------------

void CLangWnd::Alarm() {
  // Blocks the caller for about 200 milliseconds; the call with FALSE after the loop returns the
  // caption to its proper state.
  for (int i = 0; i < 4; ++i) {
    ::FlashWindow(m_hWnd, TRUE);
    ::Sleep(50);
  }
  ::FlashWindow(m_hWnd, FALSE);
  ::MessageBeep(MB_ICONEXCLAMATION);
}

int CLangWnd::RunScript() {
  // Makes AppendStatement refuse everything until the run is over.
  m_running = 1;
  const std::string text = GetText();
  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> ranges;
  LwSplitLines(text, lines, ranges);
  int failed = 0;
  // On failure, failed is the index of the bad line, and the range with the same index selects it
  // in the editor. In "A();\r\nB();" a failure at index 1 selects from 6 to 11.
  const int ok = RunStatements(lines, &failed);
  if (!ok && m_hWnd && ::IsWindow(m_hWnd)) {
    SetFocus();
    Alarm();
    // The index is checked before use, so a failure that names no line only raises the alarm.
    if (failed >= 0 && size_t(failed) < ranges.size()) {
      m_edit.SetSel(ranges[size_t(failed)].first, ranges[size_t(failed)].second);
      ::SendMessageA(m_edit.m_hWnd, EM_SCROLLCARET, 0, 0);
    }
  }
  m_running = 0;
  return ok;
}

// ---- files --------------------------------------------------------------------------------

int CLangWnd::LoadScript() {
  // Binary mode keeps carriage returns and the closing zero byte as they are. The editor's text is
  // replaced only after the whole file was read, so a failure leaves it alone.
  FILE *f = fopen(m_path.c_str(), "rb");
  if (!f) return 0;
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  // The read loop ends the same way at the end of the file and on an error; only ferror tells them
  // apart, and it must be asked before fclose.
  const bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) return 0;
  // the zero byte a saved script ends with; a text without it keeps its last character
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  // A zero byte in the middle ends the text there. An empty file is no failure: it gives an empty
  // script.
  bytes.resize(strnlen(bytes.c_str(), bytes.size()));
  SetText(bytes);
  ::SendMessageA(m_edit.m_hWnd, EM_SETMODIFY, FALSE, 0);
  return 1;
}

int CLangWnd::SaveScript() {
  // a new file beside the old one, which it replaces only when whole
  LvReplaceFile out;
  if (!out.Begin(m_path.c_str())) return 0;
  // through the system's file calls, so that a failure leaves the system's error
  HANDLE f = ::CreateFileA(out.TempPath(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 0;
  std::string bytes = GetText();
  bytes.push_back('\0');  // the zero byte a saved script ends with
  DWORD put = 0;
  // A write that reports success but stored fewer bytes counts as a failure too.
  bool ok = ::WriteFile(f, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
  // Taken at once, because the calls that follow may overwrite the system's last error; it is put
  // back before returning.
  DWORD err = ok ? 0 : ::GetLastError();
  // A failing close fails the save, but an earlier write error keeps precedence as the first
  // cause.
  if (!::CloseHandle(f) && ok) ok = false, err = ::GetLastError();
  // The handle is closed before Commit so that the finished file can take the old one's place. The
  // modify flag falls only after that, so a failed save still asks again.
  if (ok && out.Commit()) {
    ::SendMessageA(m_edit.m_hWnd, EM_SETMODIFY, FALSE, 0);
    return 1;
  }
  out.Abort();
  if (err) ::SetLastError(err);
  return 0;
}

void CLangWnd::ShowFileError(UINT textId) {
  std::string format = LwString(textId);
  // Enough room as long as the resource string has a single %s, which the path replaces; a string
  // with further placeholders must not be used here.
  std::vector<char> text(format.size() + m_path.size() + 1);
  snprintf(text.data(), text.size(), format.c_str(), m_path.c_str());
  ::MessageBoxA(LwDialogOwner(), text.data(), LwString(10250).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// A save whose failure is said; the text stays modified.
int CLangWnd::GuardedSave() {
  if (SaveScript()) return 1;
  ShowFileError(10426);
  return 0;
}

int CLangWnd::SaveAsProcedure() {
  std::string path = m_path;
  FilePickerProc pick = g_lwPicker ? g_lwPicker : LwGadgetPicker;
  // The picker works on a copy, so a cancelled dialog leaves the script's path unchanged.
  if (pick(m_hWnd, 10422, 0, path) != IDOK || path.empty()) return 0;
  m_path = path;
  return GuardedSave();
}

int CLangWnd::SaveModified() {
  // The result means "go on": 1 for an unmodified text, a successful save or the answer No; 0 for
  // Cancel, a cancelled file dialog or a failed save. Callers must stop on 0, or the text is lost.
  if (!IsModified()) return 1;
  std::string name = m_path.empty() ? LwString(10427) : LwBaseName(m_path);
  std::string format = LwString(175);
  std::vector<char> text(format.size() + name.size() + 1);
  snprintf(text.data(), text.size(), format.c_str(), name.c_str());
  const char *caption = AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr;
  int r = ::MessageBoxA(LwDialogOwner(), text.data(), caption ? caption : LwString(10250).c_str(),
                        MB_YESNOCANCEL | MB_ICONQUESTION);
  if (r == IDYES) return m_path.empty() ? SaveAsProcedure() : GuardedSave();
  return r == IDNO ? 1 : 0;
}

void CLangWnd::CloseDiscard() {
  // The unsaved text is dropped without a question. DestroyWindow sends no WM_CLOSE, so OnClose
  // and its SaveModified are not reached.
  if (m_edit.m_hWnd) ::SendMessageA(m_edit.m_hWnd, EM_SETMODIFY, FALSE, 0);
  DestroyWindow();
}

int CLangWnd::PickAndLoad(UINT captionId) {
  if (!SaveModified()) return 0;
  std::string path = m_path;
  FilePickerProc pick = g_lwPicker ? g_lwPicker : LwGadgetPicker;
  if (pick(m_hWnd, captionId, 1, path) != IDOK || path.empty()) return 0;
  // a file that cannot be read names neither the text nor where it would be saved
  std::string previous = path;
  // LoadScript reads from m_path, so the new path must be in place first. With "a.cmd" open and
  // "b.cmd" picked, m_path becomes "b.cmd" and previous "a.cmd"; if loading fails, the message
  // names "b.cmd" and the second swap restores "a.cmd".
  m_path.swap(previous);
  if (LoadScript()) return 1;
  ShowFileError(10425);
  m_path.swap(previous);
  return 0;
}

void CLangWnd::OnNew() {
  if (!SaveModified()) return;
  SetText("");
  ::SendMessageA(m_edit.m_hWnd, EM_SETMODIFY, FALSE, 0);
  // Without a path the next question about saving uses the untitled name and asks for a file.
  m_path.clear();
}
void CLangWnd::OnOpen() { PickAndLoad(10423); }
void CLangWnd::OnLoadRun() {
  // Runs only what was just loaded; after a cancel or a failed load the old text is not run.
  if (PickAndLoad(10424)) RunScript();
}
void CLangWnd::OnSave() { SaveAsProcedure(); }
void CLangWnd::OnSaveAs() { SaveAsProcedure(); }
void CLangWnd::OnExit() {
  if (SaveModified()) DestroyWindow();
}

// ---- editing ------------------------------------------------------------------------------

void CLangWnd::OnUndo() { m_edit.Undo(); }
void CLangWnd::OnCut() { m_edit.Cut(); }
void CLangWnd::OnCopy() { m_edit.Copy(); }
void CLangWnd::OnPaste() { m_edit.Paste(); }
// Goes through the Delete key, so with no selection the character after the caret is removed. That
// is why this command is enabled without a selection, unlike Cut and Copy.
void CLangWnd::OnDelete() {
  ::SendMessageA(m_edit.m_hWnd, WM_KEYDOWN, VK_DELETE, 0x01530001);
  ::SendMessageA(m_edit.m_hWnd, WM_KEYUP, VK_DELETE, LPARAM(0xC1530001u));
}
void CLangWnd::OnSelectAll() {
  m_edit.SetSel(0, -1);
  ::SendMessageA(m_edit.m_hWnd, EM_SCROLLCARET, 0, 0);
}

void CLangWnd::OnAddCommand() {
  std::string name, params;
  if (g_lwInsert(m_hWnd, name, params) != IDOK) return;
  // Forced, so it works with recording off. The name "Fade" with the parameters "1, 2" gives
  // "Fade(1, 2);".
  AppendStatement(name + "(" + params + ");", 1);
}

void CLangWnd::OnEffects() {
  LangEffectValues v;
  if (g_lwEffects(m_hWnd, v) != IDOK) return;
  std::vector<std::string> lines;
  int made = GenerateSequence(lines, v.command.c_str(), v.baseName.c_str(), v.kind, v.frames, v.format.c_str(),
                              v.startArgs.c_str(), v.endArgs.c_str());
  // Mode 1 carries the generated statements out at once and leaves the script alone; any other
  // mode appends them. No failing index is asked for, since the lines are not in the editor to be
  // selected.
  if (v.mode == 1) {
    m_running = 1;
    // When no sequence could be made nothing runs, and the alarm sounds as for a failed statement.
    int ok = made && RunStatements(lines, nullptr);
    m_running = 0;
    if (!ok) Alarm();
  } else {
    AppendStatements(lines, 1);
  }
}

void CLangWnd::OnRecording() { m_recording = m_recording ? 0 : 1; }
void CLangWnd::OnRun() { RunScript(); }
void CLangWnd::OnHelp() {
  if (!::WinHelpA(LwDialogOwner(), "lvex50.hlp", HELP_CONTEXT, 164137)) LvHelpNotStarted();
}

void CLangWnd::OnUpdateAlways(CCmdUI *ui) { ui->Enable(TRUE); }
void CLangWnd::OnUpdateSave(CCmdUI *ui) { ui->Enable(IsModified()); }
void CLangWnd::OnUpdateNotEmpty(CCmdUI *ui) {
  ui->Enable(m_edit.m_hWnd && ::GetWindowTextLengthA(m_edit.m_hWnd) > 0);
}
void CLangWnd::OnUpdateUndo(CCmdUI *ui) {
  ui->Enable(m_edit.m_hWnd && ::SendMessageA(m_edit.m_hWnd, EM_CANUNDO, 0, 0) != 0);
}
void CLangWnd::OnUpdateSelection(CCmdUI *ui) {
  // Both start at 0, so a missing edit control reads as no selection.
  int start = 0, end = 0;
  if (m_edit.m_hWnd) m_edit.GetSel(start, end);
  ui->Enable(end > start);
}
void CLangWnd::OnUpdatePaste(CCmdUI *ui) { ui->Enable(::IsClipboardFormatAvailable(CF_TEXT)); }
void CLangWnd::OnUpdateRecording(CCmdUI *ui) {
  ui->Enable(TRUE);
  ui->SetCheck(m_recording ? 1 : 0);
}

// ---- printing -----------------------------------------------------------------------------

namespace {
// Any command from the dialog counts as a cancel and only sets the caller's int, which must
// outlive the dialog. The command is not passed on to CDialog, so the dialog stays until OnPrint
// destroys it.
struct LwPrintCancel : CDialog {
  int *cancel;
  explicit LwPrintCancel(int *c) : cancel(c) {}
  BOOL OnCommand(WPARAM, LPARAM) override {
    *cancel = 1;
    return TRUE;
  }
};
// The last printer failure in the spooler's words (what it concerns, then why).
std::string LwPrinterFailureText(const char *fallback) {
  char text[1024] = "";
  LvGetPrinterErrorText(text, sizeof text);
  return text[0] ? text : fallback;
}
// The file a printer whose documents go to a file ("FILE:") writes, asked of the user over
// the script window; empty when cancelled. The script window and the main window take no
// input meanwhile (the script closed under the question printed an empty page).
std::string LwAskPrintFile(HWND window, const char *title) {
  char file[MAX_PATH] = "";
  snprintf(file, sizeof file, "%s.pdf", title[0] ? title : "Untitled");
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = window ? window : LwDialogOwner();
  ofn.lpstrFilter = "PDF Files (*.pdf)\0*.pdf\0\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = "Print to File";
  ofn.lpstrDefExt = "pdf";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_PATHMUSTEXIST;
  HWND main = LwDialogOwner();
  // The file dialog disables its own owner, so the main window needs this only when it is not that
  // owner. Remembering that it was enabled avoids enabling a window that someone else had
  // disabled.
  const bool held = main && main != ofn.hwndOwner && ::IsWindowEnabled(main);
  if (held) ::EnableWindow(main, FALSE);
  const BOOL chosen = ::GetSaveFileNameA(&ofn);
  // Messages are dispatched while the dialog is open, so the main window is checked again before
  // it is used.
  if (held && ::IsWindow(main)) ::EnableWindow(main, TRUE);
  if (!chosen) return {};
  return file;
}
bool LwPump(const int &cancel) {
  MSG m;
  // Handles the waiting messages without blocking. Dispatching one may set cancel through the
  // printing dialog, so it is tested before each further message.
  while (!cancel && ::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&m);
    ::DispatchMessageA(&m);
  }
  return !cancel;
}
}  // namespace

void CLangWnd::OnPrint() {
  char device[81] = "";
  ::GetProfileStringA("windows", "device", "", device, sizeof device);
  std::string entry = device;
  // The entry has the form name,driver,port. "Laser,winspool,LPT1:" has its commas at 5 and 14 and
  // splits into "Laser", "winspool" and "LPT1:". With fewer than two commas there is no usable
  // default printer and nothing happens.
  size_t c1 = entry.find(','), c2 = c1 == std::string::npos ? c1 : entry.find(',', c1 + 1);
  if (c1 == std::string::npos || c2 == std::string::npos) return;
  std::string name = entry.substr(0, c1), driver = entry.substr(c1 + 1, c2 - c1 - 1), port = entry.substr(c2 + 1);
  if (name.empty()) return;
  char title[32] = "";
  ::GetWindowTextA(m_hWnd, title, sizeof title);
  // a printer that writes a file: the file is asked first; cancelled, nothing is printed
  std::string output;
  if (strcasecmp(port.c_str(), "FILE:") == 0) {
    output = LwAskPrintFile(m_hWnd, title);
    if (output.empty()) return;
  }
  HDC dc = ::CreateDCA(driver.c_str(), name.c_str(), port.c_str(), nullptr);
  if (!dc) {
    std::string why = LwPrinterFailureText("No printers are installed.");
    ::MessageBoxA(LwDialogOwner(), why.c_str(), LwString(10250).c_str(), MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  HWND main = LwDialogOwner();
  if (main) ::EnableWindow(main, FALSE);
  // the script window too: closed while its pages go out, it would be gone under the printing
  ::EnableWindow(m_hWnd, FALSE);
  int cancel = 0;
  LwPrintCancel dlg(&cancel);
  {
    // The library's resources are needed only to create the dialog; the block ends their use
    // before the printing starts.
    LwResources res;
    dlg.Create("PRINTSCRIPT", this);
  }
  DOCINFOA di = {};
  di.cbSize = sizeof di;
  di.lpszDocName = title;
  di.lpszOutput = output.empty() ? nullptr : output.c_str();
  // every failure of the printer is said once, in its words, after the printing window
  // is gone; a cancel is none
  std::string failure;
  // Returns false so that a step can set ok and keep the reason in one statement, and asks the
  // spooler at once, before later calls change its last error. A cancel sets ok without it, so
  // failure stays empty.
  auto fail = [&failure](const char *fallback) {
    failure = LwPrinterFailureText(fallback);
    return false;
  };
  bool ok = ::StartDocA(dc, &di) > 0 ? true : fail("The printer did not take the document.");
  // Kept apart from ok, which may turn false later: only a document that was started may be
  // aborted.
  bool started = ok;
  if (ok && ::StartPage(dc) <= 0) ok = fail("The printer did not take a page.");
  // the text in a fixed-pitch face of 10 points at the printer's own resolution (the device
  // context's first font is sized for the screen, a few points high on paper)
  LOGFONTA lf = {};
  // Points are 1/72 inch, so at 600 dots per inch 10 points give 83. The negative sign asks for
  // character height rather than cell height.
  lf.lfHeight = -::MulDiv(10, std::max(1, ::GetDeviceCaps(dc, LOGPIXELSY)), 72);
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  std::strcpy(lf.lfFaceName, "Courier New");
  HFONT font = ::CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  SIZE cc = {0, 0};
  ::GetTextExtentPoint32A(dc, "CC", 2, &cc);
  // At least 1, so that y moves on even if the measuring failed.
  const int lineHeight = cc.cy > 0 ? int(cc.cy) : 1, pageHeight = ::GetDeviceCaps(dc, VERTRES);
  const std::string text = GetText();
  std::vector<std::string> lines;
  std::vector<std::pair<int, int>> ranges;
  LwSplitLines(text, lines, ranges);
  int y = 0;
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    std::string line = lines[i];
    // The split keeps the carriage return, which would otherwise be drawn as a character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (y + lineHeight > pageHeight && y > 0) {
      if (::EndPage(dc) <= 0) ok = fail("The printer did not take a page.");
      else if (!LwPump(cancel)) ok = false;
      else if (::StartPage(dc) <= 0) ok = fail("The printer did not take a page.");
      if (!ok) break;
      y = 0;
    }
    ::TextOutA(dc, 0, y, line.c_str(), int(line.size()));
    y += lineHeight;
    // Handled after each line so that a click on the printing dialog takes effect soon; the loop
    // then ends through ok.
    if (!LwPump(cancel)) ok = false;
  }
  if (ok && ::EndPage(dc) <= 0) ok = fail("The printer did not take a page.");
  if (ok) {
    if (::EndDoc(dc) <= 0) fail("The printer did not take the document.");
  } else if (started) {
    ::AbortDoc(dc);
  }
  // The windows are enabled before the printing dialog goes, so that activation can return to them
  // and not to another program.
  if (main) ::EnableWindow(main, TRUE);
  ::EnableWindow(m_hWnd, TRUE);
  if (dlg.m_hWnd) dlg.DestroyWindow();
  // A font still selected into a device context cannot be deleted, so the old one goes back first.
  if (oldFont) ::SelectObject(dc, oldFont);
  if (font) ::DeleteObject(font);
  ::DeleteDC(dc);
  if (!failure.empty())
    ::MessageBoxA(LwDialogOwner(), failure.c_str(), LwString(10250).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// ---- the insertion dialogs ----------------------------------------------------------------

std::vector<std::string> LangParameterLines(const std::vector<std::string> &descriptions) {
  std::vector<std::string> lines;
  // Numbering starts at 0: the first description "Width" becomes "0. Width".
  for (size_t i = 0; i < descriptions.size(); ++i) lines.push_back(std::to_string(i) + ". " + descriptions[i]);
  return lines;
}

namespace {

class LwParamHelp : public CDialog {
 public:
  LwParamHelp(const std::vector<std::string> &d, CWnd *owner) : CDialog(4021, owner), m_lines(LangParameterLines(d)) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, 4027);
    for (const std::string &s : m_lines) ::SendMessageA(list, LB_ADDSTRING, 0, LPARAM(s.c_str()));
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    return TRUE;
  }
  std::vector<std::string> m_lines;
};

std::vector<std::string> LwParamsOf(LangCommand *c) {
  std::vector<std::string> d;
  // With no command selected the help list is simply empty.
  if (c)
    for (int i = 0; i < c->GetParamCount(); ++i) d.push_back(c->GetParam(i));
  return d;
}

// The common part of both dialogs: the command combo box with its format.
class LwCommandDialog : public CDialog {
 public:
  LwCommandDialog(UINT id, CWnd *owner, bool effects) : CDialog(id, owner), m_effects(effects) {
    if (effects) GetEffectCommands(m_list, true);
    else GetAllCommands(m_list, true);
  }
  LangCommand *Selected() {
    int i = int(::SendMessageA(::GetDlgItem(m_hWnd, 4023), CB_GETCURSEL, 0, 0));
    // The combo box index is used directly as an index into m_list, so the box must keep the order
    // in which OnInitDialog adds the names; a sorting style in the dialog template would pair
    // names with the wrong commands. No selection gives -1 and so null.
    return i >= 0 && size_t(i) < m_list.size() ? m_list[size_t(i)] : nullptr;
  }
  void ShowSelected() {
    LangCommand *c = Selected();
    ::SetDlgItemTextA(m_hWnd, 4024, c ? c->GetFormat() : "");
    // Only the effects dialog shows a description.
    if (m_effects) ::SetDlgItemTextA(m_hWnd, 4025, c ? c->GetDescription() : "");
  }
  std::string ItemText(int id) {
    HWND h = ::GetDlgItem(m_hWnd, id);
    int n = ::GetWindowTextLengthA(h);
    std::string s(size_t(n) + 1, '\0');
    n = ::GetWindowTextA(h, s.data(), n + 1);
    s.resize(size_t(n > 0 ? n : 0));
    return s;
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    HWND combo = ::GetDlgItem(m_hWnd, 4023);
    for (LangCommand *c : m_list) ::SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(c->GetName()));
    if (!m_list.empty()) ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    ShowSelected();
    return TRUE;
  }
  BOOL OnCommand(WPARAM w, LPARAM l) override {
    if (LOWORD(w) == 4023 && HIWORD(w) == CBN_SELCHANGE) {
      ShowSelected();
      return TRUE;
    }
    if (LOWORD(w) == 4026 && HIWORD(w) == BN_CLICKED) {
      LwResources res;
      LwParamHelp help(LwParamsOf(Selected()), this);
      help.DoModal();
      return TRUE;
    }
    // Everything else must reach CDialog, or OK and Cancel would stop working.
    return CDialog::OnCommand(w, l);
  }
  LangCommandList m_list;
  bool m_effects;
};

class LwInsertDialog : public LwCommandDialog {
 public:
  explicit LwInsertDialog(CWnd *owner) : LwCommandDialog(4020, owner, false) {}
  void OnOK() override {
    // The controls are gone once DoModal returns, so their texts are copied into members before
    // the dialog ends.
    m_name = ItemText(4023);
    m_params = ItemText(4034);
    CDialog::OnOK();
  }
  std::string m_name, m_params;
};

class LwEffectsDialog : public LwCommandDialog {
 public:
  explicit LwEffectsDialog(CWnd *owner) : LwCommandDialog(4022, owner, true) {}
  BOOL OnInitDialog() override {
    LwCommandDialog::OnInitDialog();
    HWND kinds = ::GetDlgItem(m_hWnd, 4031);
    // The position in this list becomes LangEffectValues::kind and goes to GenerateSequence, so
    // the order must not change: 0 is DIB, 1 is tgacodec, 2 is JPEG.
    for (const char *k : {"DIB", "tgacodec", "JPEG"}) ::SendMessageA(kinds, CB_ADDSTRING, 0, LPARAM(k));
    ::SendMessageA(kinds, CB_SETCURSEL, 0, 0);
    ::SetDlgItemTextA(m_hWnd, 4028, "EFFECTS");
    ::SetDlgItemTextA(m_hWnd, 4032, "10");
    ::CheckRadioButton(m_hWnd, 4029, 4030, 4029);
    return TRUE;
  }
  void OnOK() override {
    std::string frames = ItemText(4032);
    char *end = nullptr;
    long n = strtol(frames.c_str(), &end, 10);
    // The whole field must be a number: "10a" leaves end at the "a" and is refused, as is an empty
    // field. A value too large for long comes back as the largest long and fails the upper limit.
    if (frames.empty() || (end && *end) || n < 1 || n > 32000) {
      char text[128];
      snprintf(text, sizeof text, "Please enter an integer between %d and %d.", 1, 32000);
      AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
      ::SetFocus(::GetDlgItem(m_hWnd, 4032));
      // Returning without CDialog::OnOK keeps the dialog open, with the focus on the wrong entry.
      return;
    }
    v.command = ItemText(4023);
    LangCommand *c = Selected();
    // The command's name is taken from the box's text but its format from the selected entry, so
    // with no entry selected the format is empty.
    v.format = c ? c->GetFormat() : "";
    v.baseName = ItemText(4028);
    v.startArgs = ItemText(4033);
    v.endArgs = ItemText(4035);
    int kind = int(::SendMessageA(::GetDlgItem(m_hWnd, 4031), CB_GETCURSEL, 0, 0));
    v.kind = kind < 0 ? 0 : kind;
    v.frames = int(n);
    v.mode = ::IsDlgButtonChecked(m_hWnd, 4030) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
  }
  LangEffectValues v;
};

}  // namespace

int RunInsertCommandDialog(HWND owner, std::string &name, std::string &params) {
  // Declared before the dialog, so the old resource handle returns only after the dialog object is
  // destroyed. The caller's strings change only on IDOK.
  LwResources res;
  LwInsertDialog dlg(CWnd::FromHandle(owner));
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  name = dlg.m_name;
  params = dlg.m_params;
  return IDOK;
}

int RunEffectsDialog(HWND owner, LangEffectValues &values) {
  LwResources res;
  LwEffectsDialog dlg(CWnd::FromHandle(owner));
  if (dlg.DoModal() != IDOK) return IDCANCEL;
  values = dlg.v;
  return IDOK;
}
