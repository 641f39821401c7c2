// Dialog bases with context help and tips, the custom non-client dialog class, the error
// box and the free-standing tip window.
#include "uiframework.h"

#include <win/commctrl.h>

#include <algorithm>
#include <cstring>

#ifndef CS_BYTEALIGNWINDOW
#define CS_BYTEALIGNWINDOW 0x2000
#endif
#ifndef ERROR_CLASS_ALREADY_EXISTS
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#endif

// ---- the application's side ---------------------------------------------------------------------

namespace {
// Shared by the whole file. Each hook may be unset, so callers test it first and fall back to an
// MFC default or skip the step.
LvUiSite g_site;
}

void SetUiSite(const LvUiSite &site) { g_site = site; }
const LvUiSite &UiSite() { return g_site; }

// The hook's answer is final when set, even if it is null; the main window is used only when there
// is no hook. The result can be null, so callers must allow for that.
HWND UiActiveImageTop() {
  if (g_site.activeImageTop) return g_site.activeImageTop();
  CWnd *main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

// FromHandle may hand back a temporary wrapper that MFC deletes in idle time, so the pointer suits
// immediate use.
CWnd *UiActiveImageTopCWnd() {
  HWND h = UiActiveImageTop();
  return h ? CWnd::FromHandle(h) : nullptr;
}

BOOL UiSmallButtons() { return g_site.smallButtons ? g_site.smallButtons() : FALSE; }

// Without a hook the profile setting decides, and a missing entry or missing application object
// counts as off.
static BOOL DetailedErrors() {
  if (g_site.detailedErrors) return g_site.detailedErrors();
  CWinApp *app = AfxGetApp();
  return app && app->GetProfileInt("LoadOptions", "DetailedErrorStatus", 0) != 0;
}

LPCSTR UiHelpFile() {
  if (g_site.helpFile) return g_site.helpFile();
  CWinApp *app = AfxGetApp();
  return app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "LVEX.HLP";
}

// ---- context help ---------------------------------------------------------------------------------

BOOL LvWinHelp(HWND owner, LPCSTR file, UINT command, ULONG_PTR data) {
  if (::WinHelpA(owner, file, command, data)) return TRUE;
  LvHelpNotStarted();
  return FALSE;
}

// Returns TRUE even when nothing is shown, so the message counts as handled and does not travel on
// to the parent.
BOOL LvShowControlHelp(HELPINFO *info) {
  if (!info->dwContextId) return TRUE;  // no help id: nothing is shown
  // HELP_WM_HELP expects pairs of control id and help id, closed by a pair of zeros; one pair is
  // enough for one control.
  DWORD ids[4] = {DWORD(info->iCtrlId), DWORD(info->dwContextId), 0, 0};
  LvWinHelp(HWND(info->hItemHandle), UiHelpFile(), HELP_WM_HELP, ULONG_PTR(ids));
  return TRUE;
}

CHelpSuppDlg::CHelpSuppDlg(UINT templateId, CWnd *parent) : CDialog(templateId, parent), m_templateId(templateId) {
  m_nIDHelp = templateId;
}

// FALSE lets WindowProc pass the message to CDialog, and TRUE ends it there. An id that is not a
// direct child of this dialog is swallowed without help.
BOOL CHelpSuppDlg::OnHelpInfo(HELPINFO *info) {
  if (info->iContextType != HELPINFO_WINDOW) return FALSE;  // menu help: the framework's
  if (!m_hWnd || !::GetDlgItem(m_hWnd, info->iCtrlId)) return TRUE;
  // The OK button brings up the topic of the whole dialog, as OnHelp does. The topic is the
  // template id above MFC's resource base 0x20000, so template 130 asks for topic 0x20082.
  if (info->iCtrlId == IDOK) {
    LvWinHelp(UiActiveImageTop(), UiHelpFile(), HELP_CONTEXT, HID_BASE_RESOURCE + m_templateId);
    return TRUE;
  }
  return LvShowControlHelp(info);
}

void CHelpSuppDlg::OnHelp() { LvWinHelp(UiActiveImageTop(), UiHelpFile(), HELP_CONTEXT, HID_BASE_RESOURCE + m_templateId); }

LRESULT CHelpSuppDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP && lParam && OnHelpInfo(reinterpret_cast<HELPINFO *>(lParam))) return TRUE;
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CHelpSuppDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // BN_CLICKED is 0, so an accelerator, which carries 1 in the high word, goes on to the base
  // class.
  if (LOWORD(wParam) == ID_HELP && HIWORD(wParam) == BN_CLICKED) {
    OnHelp();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

CPropertyPageMy::CPropertyPageMy(UINT templateId) : CPropertyPage(templateId) {}

// Same contract as in CHelpSuppDlg, but OK gets no special case here, so each control goes by its
// own help id.
BOOL CPropertyPageMy::OnHelpInfo(HELPINFO *info) {
  if (info->iContextType != HELPINFO_WINDOW) return FALSE;
  if (!m_hWnd || !::GetDlgItem(m_hWnd, info->iCtrlId)) return TRUE;
  return LvShowControlHelp(info);
}

LRESULT CPropertyPageMy::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP && lParam && OnHelpInfo(reinterpret_cast<HELPINFO *>(lParam))) return TRUE;
  return CPropertyPage::WindowProc(msg, wParam, lParam);
}

// ---- tips -----------------------------------------------------------------------------------------

void LvFillToolTipText(NMHDR *hdr, LPCSTR text) {
  std::string s(text ? text : "");
  // szText holds 80 characters, so 79 leave room for the terminator: a text of 100 characters is
  // cut to 79 and 80 bytes are copied.
  if (s.size() > 79) s.resize(79);
  if (hdr->code == TTN_NEEDTEXTA) {
    auto *d = reinterpret_cast<NMTTDISPINFOA *>(hdr);
    std::memcpy(d->szText, s.c_str(), s.size() + 1);
    // The text must live in the structure's own buffer, because s is gone once this function
    // returns.
    d->lpszText = d->szText;
  } else {
    auto *d = reinterpret_cast<NMTTDISPINFOW *>(hdr);
    // The length -1 makes the conversion include the terminator. On failure the tip becomes an
    // empty string instead of leftover buffer content.
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, d->szText, 80);
    if (n <= 0) d->szText[0] = 0;
    d->szText[79] = 0;
    d->lpszText = d->szText;
  }
}

CToolTipSuppDlg::CToolTipSuppDlg(UINT templateId, CWnd *parent) : CDialog(templateId, parent) {}

// Derived dialogs override this to supply text by control id. The empty default makes the tooltip
// control show nothing.
void CToolTipSuppDlg::GetToolTipText(UINT, CString &text) { text.Empty(); }

BOOL CToolTipSuppDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW) && hdr->idFrom <= 0xFFFF) {
    UINT_PTR id = hdr->idFrom;
    UINT flags = hdr->code == TTN_NEEDTEXTA ? reinterpret_cast<NMTTDISPINFOA *>(hdr)->uFlags
                                             : reinterpret_cast<NMTTDISPINFOW *>(hdr)->uFlags;
    if (flags & TTF_IDISHWND) id = UINT_PTR(::GetDlgCtrlID(HWND(id)));
    CString text;
    GetToolTipText(UINT(id), text);
    LvFillToolTipText(hdr, text.GetString());
    if (result) *result = 0;
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

// ---- the modal base -------------------------------------------------------------------------------

CMyModalDlg::CMyModalDlg(UINT templateId) : CHelpSuppDlg(templateId, UiActiveImageTopCWnd()) {}

BOOL CMyModalDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // TRUE lets Windows give the focus to the first control; a derived class that sets the focus
  // itself must return FALSE.
  return TRUE;
}

// ---- "ZK_CUSTOMNCDLG32EX" ---------------------------------------------------------------------------

namespace {
typedef LRESULT(WINAPI *CtlDlgProc)(HWND, UINT, WPARAM, LPARAM);
typedef void(WINAPI *CtlNcInit)(HWND);
// Both pointers are filled in by RegisterCustomNCDialogClass and point into the CTLKIT module, so
// that module must stay loaded while windows of this class exist.
CtlDlgProc g_ncDlgProc = nullptr;
CtlNcInit g_ncInit = nullptr;

LRESULT CALLBACK CustomNCDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The initializer has to run before WM_NCCREATE is forwarded, and it is skipped for a window
  // that starts out minimized.
  if (msg == WM_NCCREATE && g_ncInit && !IsIconic(hwnd)) g_ncInit(hwnd);
  if (g_ncDlgProc) return g_ncDlgProc(hwnd, msg, wParam, lParam);
  return DefDlgProcA(hwnd, msg, wParam, lParam);
}
}  // namespace

BOOL RegisterCustomNCDialogClass(HINSTANCE instance) {
  // This finds the module only if it is already loaded and takes no reference to it. FALSE sends
  // EnsureCustomNCDialogClass to its plain class.
  HMODULE ctl = GetModuleHandleA("CTLKIT");
  if (!ctl) return FALSE;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  // The existing class supplies style, extra bytes, cursor and brush; only instance, name and
  // window procedure are replaced below.
  if (!GetClassInfoExA(ctl, "ZK_CNCDLGCLASS32", &wc)) return FALSE;
  // Both exports are looked up by ordinal. If either is missing its pointer stays null, and
  // CustomNCDlgProc skips the initializer or uses DefDlgProcA.
  g_ncInit = LvProc<CtlNcInit>(GetProcAddress(ctl, MAKEINTRESOURCEA(35)));
  g_ncDlgProc = LvProc<CtlDlgProc>(GetProcAddress(ctl, MAKEINTRESOURCEA(56)));
  wc.cbSize = sizeof wc;
  wc.hInstance = instance;
  wc.lpszClassName = "ZK_CUSTOMNCDLG32EX";
  wc.lpfnWndProc = CustomNCDlgProc;
  return RegisterClassExA(&wc) != 0;
}

void UnregisterCustomNCDialogClass(HINSTANCE instance) { UnregisterClassA("ZK_CUSTOMNCDLG32EX", instance); }

namespace {
LRESULT CALLBACK PlainNCDlgProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefDlgProcA(h, m, w, l); }
}  // namespace

// Tries three steps in order: keep a class that is already registered, derive one from CTLKIT, or
// register a plain dialog class under the same name. Dialog templates that name the class can then
// be created without CTLKIT.
void EnsureCustomNCDialogClass(HINSTANCE instance) {
  WNDCLASSA info;
  if (::GetClassInfoA(instance, "ZK_CUSTOMNCDLG32EX", &info) || ::GetClassInfoA(nullptr, "ZK_CUSTOMNCDLG32EX", &info))
    return;
  if (RegisterCustomNCDialogClass(instance)) return;
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = PlainNCDlgProc;
  // DefDlgProc keeps its dialog state in these extra window bytes, so a class that uses it must
  // reserve them.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszClassName = "ZK_CUSTOMNCDLG32EX";
  ::RegisterClassA(&wc);
}

// ---- the error box ----------------------------------------------------------------------------------

void MoveRectOntoScreen(RECT &rc, int screenW, int screenH) {
  int dx = 0, dy = 0;
  if (rc.left < 0) dx = -rc.left;
  else if (rc.right > screenW) dx = screenW - rc.right;
  if (rc.top < 0) dy = -rc.top;
  else if (rc.bottom > screenH) dy = screenH - rc.bottom;
  OffsetRect(&rc, dx, dy);
}

// Class procedure beneath ErrorDlgProc. It sees WM_CREATE before the dialog procedure is attached,
// so the box is already in place when WM_INITDIALOG arrives.
LRESULT CALLBACK ErrorBoxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    RECT rc, owner;
    GetWindowRect(hwnd, &rc);
    HWND top = UiActiveImageTop();
    if (top && GetWindowRect(top, &owner)) {
      int w = rc.right - rc.left, h = rc.bottom - rc.top;
      // Centres on the owner: with an owner spanning 100..900 and a box 300 wide, left is (1000 -
      // 300) / 2 = 350. Without an owner the box keeps its created position, apart from the shift
      // onto the screen.
      rc.left = (owner.left + owner.right - w) / 2;
      rc.top = (owner.top + owner.bottom - h) / 2;
      rc.right = rc.left + w, rc.bottom = rc.top + h;
    }
    MoveRectOntoScreen(rc, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetWindowPos(hwnd, nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (msg == WM_CTLCOLORSTATIC || msg == WM_CTLCOLORDLG || msg == WM_CTLCOLORBTN) {
    // Default handling comes first because it returns the background brush and sets its own text
    // colour, which would overwrite the one set below.
    LRESULT r = DefDlgProcA(hwnd, msg, wParam, lParam);
    // Control 104 holds the detail text. A COLORREF has red in its low byte, so this is dark red.
    if (msg == WM_CTLCOLORSTATIC && GetDlgCtrlID(HWND(lParam)) == 104) SetTextColor(HDC(wParam), 0x00007F);
    return r;
  }
  return DefDlgProcA(hwnd, msg, wParam, lParam);
}

BOOL RegisterErrorBoxClass() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_BYTEALIGNWINDOW | CS_SAVEBITS | CS_DBLCLKS;
  wc.lpfnWndProc = ErrorBoxWndProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = LvThisModule();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
  wc.lpszClassName = "ZK_ERRORMESSAGEBOX32";
  if (RegisterClassExA(&wc)) return TRUE;
  // ShowErrorDialog registers on every call, so from the second one on the class already exists,
  // and that counts as success.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

namespace {
// Holds borrowed pointers that only need to last for the modal call in ShowErrorDialog.
struct ErrorTexts {
  LPCSTR text, caption, detail;
};

INT_PTR CALLBACK ErrorDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto *t = reinterpret_cast<ErrorTexts *>(lParam);
    // A null string leaves whatever the dialog template has in that place. The detail also needs
    // DetailedErrors to be on.
    if (t->caption) SetWindowTextA(hwnd, t->caption);
    if (t->text) SetDlgItemTextA(hwnd, 102, t->text);
    if (t->detail && DetailedErrors()) SetDlgItemTextA(hwnd, 104, t->detail);
    return TRUE;
  }
  // Any command closes the box, including Escape, which arrives as IDCANCEL, and the result is the
  // same for all.
  if (msg == WM_COMMAND) {
    EndDialog(hwnd, IDOK);
    return TRUE;
  }
  (void)wParam;
  return FALSE;
}
}  // namespace

void LvUiFrameworkResources();

// Blocks until the box is closed and returns 1 whatever happened; both DWORD parameters are
// ignored. The site hook is called with FALSE before the modal loop and TRUE after it, so an early
// return added between them would skip the second call.
int ShowErrorDialog(DWORD, LPCSTR text, LPCSTR caption, LPCSTR detail, DWORD) {
  LvUiFrameworkResources();
  RegisterErrorBoxClass();
  if (g_site.enableMainWindows) g_site.enableMainWindows(nullptr, FALSE);
  ErrorTexts t{text, caption, detail};
  DialogBoxParamA(LvThisModule(), "ERRORDLG", UiActiveImageTop(), ErrorDlgProc, LPARAM(&t));
  if (g_site.enableMainWindows) g_site.enableMainWindows(nullptr, TRUE);
  return 1;
}

// ---- the tip window --------------------------------------------------------------------------------

namespace {
// The mouse hook and the timer callback receive no object pointer, so the tip's state is kept
// here. There is one set, so one tip at a time is tracked.
POINT g_tipPoint{};
UINT_PTR g_tipTimer = 0;
HHOOK g_tipHook = nullptr;
ToolTipPopup *g_tipOwner = nullptr;

DWORD CommonControlsVersion() {
  HMODULE cc = GetModuleHandleA("comctl32");
  if (!cc) cc = LoadLibraryA("comctl32");
  auto get = cc ? LvProc<HRESULT (*)(DLLVERSIONINFO *)>(GetProcAddress(cc, "DllGetVersion")) : nullptr;
  if (!get) return 0;
  DLLVERSIONINFO v{};
  v.cbSize = sizeof v;
  if (get(&v) != S_OK) return 0;
  // Major version in the high word, minor in the low: 5.80 gives 0x50050, the limit Show tests for
  // balloon style. A failed query gives 0 and so a plain tip.
  return MAKELONG(v.dwMinorVersion, v.dwMajorVersion);
}
}  // namespace

ToolTipPopup &TheToolTipPopup() {
  static ToolTipPopup tip;
  return tip;
}

// Turns the two-character sequences \r and \n into real control characters and copies other
// backslashes as they are. Stopping at 511 leaves room for the terminator, so longer text is cut.
void ToolTipPopup::Unescape(LPCSTR text, char out[512]) {
  size_t n = 0;
  for (const char *p = text ? text : ""; *p && n < 511; p++) {
    if (p[0] == '\\' && p[1] == 'r') out[n++] = '\r', p++;
    else if (p[0] == '\\' && p[1] == 'n') out[n++] = '\n', p++;
    else out[n++] = *p;
  }
  out[n] = 0;
}

BOOL ToolTipPopup::Show(HINSTANCE instance, int x, int y, LPCSTR text, int time) {
  // The window and its one tool are created on the first call and reused until Close. The tool
  // points at m_text, so later calls rewrite that buffer and announce the change.
  if (!m_hwnd) {
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    DWORD style = WS_POPUP | TTS_NOPREFIX;
    if (CommonControlsVersion() >= 0x50050) style |= TTS_BALLOON;
    m_hwnd = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!m_hwnd) return FALSE;
    CWnd *main = AfxGetMainWnd();
    HWND owner = main ? main->m_hWnd : nullptr;
    m_ti = TOOLINFOA{};
    m_ti.cbSize = 44;
    // Tracking with absolute placement puts the tip exactly where TTM_TRACKPOSITION says, instead
    // of letting the control follow the mouse.
    m_ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
    m_ti.hwnd = owner;
    m_ti.uId = UINT_PTR(owner);
    m_ti.hinst = instance;
    m_ti.lpszText = m_text;
    SendMessageA(m_hwnd, TTM_ADDTOOLA, 0, LPARAM(&m_ti));
  }
  Unescape(text, m_text);
  SendMessageA(m_hwnd, TTM_UPDATETIPTEXTA, 0, LPARAM(&m_ti));
  SendMessageA(m_hwnd, TTM_SETDELAYTIME, TTDT_INITIAL, 0);
  // Setting a maximum width also makes the control honour line breaks, which the unescaped text
  // may contain.
  SendMessageA(m_hwnd, TTM_SETMAXTIPWIDTH, 0, 300);
  // MouseHook compares the cursor with this point, so x and y should be its current screen
  // position; otherwise the first mouse message hides the tip.
  g_tipPoint = POINT{x, y};
  g_tipOwner = this;
  // -1 means ten double-click times, so 500 ms gives 5000 ms. Other negative values become 0,
  // which SetTimer raises to its minimum.
  UINT ms = time == -1 ? 10 * GetDoubleClickTime() : UINT(std::max(time, 0));
  // An earlier tip's timer must not cut the new one short. Without a window SetTimer picks the id
  // itself, so the returned value has to be kept for KillTimer.
  if (g_tipTimer) KillTimer(nullptr, g_tipTimer);
  g_tipTimer = SetTimer(nullptr, 0, ms, TimerProc);
  SendMessageA(m_hwnd, TTM_TRACKACTIVATE, TRUE, LPARAM(&m_ti));
  SendMessageA(m_hwnd, TTM_TRACKPOSITION, 0, MAKELPARAM(x + 10, y + 10));
  // The hook covers this thread only, and the test prevents a second one while the tip is shown
  // again.
  if (!g_tipHook) g_tipHook = SetWindowsHookExA(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId());
  return TRUE;
}

void ToolTipPopup::HideNow() {
  if (m_hwnd) SendMessageA(m_hwnd, TTM_TRACKACTIVATE, FALSE, LPARAM(&m_ti));
}

// Removes the hook but keeps the window and its tool for the next Show.
void ToolTipPopup::Hide() {
  if (g_tipHook) UnhookWindowsHookEx(g_tipHook), g_tipHook = nullptr;
  HideNow();
}

BOOL ToolTipPopup::Visible() const { return m_hwnd && IsWindowVisible(m_hwnd); }

LRESULT CALLBACK ToolTipPopup::MouseHook(int code, WPARAM wParam, LPARAM lParam) {
  // The call is passed on first, while g_tipHook is still valid, because Hide below clears it.
  LRESULT r = CallNextHookEx(g_tipHook, code, wParam, lParam);
  if (code >= 0 && lParam) {
    auto *m = reinterpret_cast<MOUSEHOOKSTRUCT *>(lParam);
    // Mouse messages can arrive without movement, for instance when a window appears under the
    // cursor, so only a changed position hides the tip.
    if ((m->pt.x != g_tipPoint.x || m->pt.y != g_tipPoint.y) && g_tipOwner) g_tipOwner->Hide();
  }
  return r;
}

void CALLBACK ToolTipPopup::TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  // SetTimer repeats until it is killed, so this makes it fire once.
  if (g_tipTimer) KillTimer(nullptr, g_tipTimer), g_tipTimer = 0;
  if (g_tipOwner) g_tipOwner->Hide();
}

void ToolTipPopup::Close() {
  if (g_tipHook) UnhookWindowsHookEx(g_tipHook), g_tipHook = nullptr;
  if (m_hwnd) {
    SendMessageA(m_hwnd, TTM_DELTOOLA, 0, LPARAM(&m_ti));
    DestroyWindow(m_hwnd);
    // The null handle makes the next Show build a new window and register its tool again.
    m_hwnd = nullptr;
  }
}

ToolTipPopup::~ToolTipPopup() {
  // Clearing the owner first keeps the callbacks from reaching a destroyed object. The IsWindow
  // test covers a window that has already gone by the time the static instance is destroyed at
  // exit.
  if (g_tipOwner == this) g_tipOwner = nullptr;
  if (m_hwnd && IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
  m_hwnd = nullptr;
  if (g_tipTimer) KillTimer(nullptr, g_tipTimer), g_tipTimer = 0;
}
