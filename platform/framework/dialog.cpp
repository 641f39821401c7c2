// CDialog over the user layer's dialogs, and data exchange with its controls.
#include <win/afxwin.h>
#include <win/afxdoc.h>

#include "modalloop.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Opens dialogs from templates and moves values between their controls and C++ variables. The
// opening functions arm the window-creation hook with the object, let the system make the window
// and disarm the hook; AfxDlgProc then finds the object by its handle and runs OnInitDialog.
// UpdateData calls DoDataExchange with a CDataExchange that carries the direction and the last
// control: DDX functions copy a value, DDV functions check it. A failed check prompts and throws,
// UpdateData turns that into FALSE, and OnOK leaves the dialog open. While a modal loop runs, a
// message filter hook offers messages to the thread's PreTranslateMessage.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

const AFX_MSGMAP *CDialog::GetThisMessageMap() {
  // The table holds just its terminator, so lookups go on to CWnd's map; OK and Cancel are handled
  // in OnCommand instead.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {&CWnd::GetThisMessageMap, entries};
  return &map;
}
const AFX_MSGMAP *CDialog::GetMessageMap() const { return GetThisMessageMap(); }

CDialog::CDialog() = default;
// The id travels inside the name pointer, so one field serves both constructors. It also becomes
// the help id, which the name constructor doesn't set.
CDialog::CDialog(UINT templateId, CWnd *parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}
CDialog::CDialog(LPCSTR templateName, CWnd *parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

// The dialog procedure behind the framework's window procedure: the object already had
// every message through WindowProc; this answers only what the dialog manager asks.
INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  // FALSE leaves the other messages to the dialog manager's own handling.
  if (msg != WM_INITDIALOG) return FALSE;
  CDialog *dlg = dynamic_cast<CDialog *>(CWnd::FromHandlePermanent(hwnd));
  if (!dlg) return TRUE;
  try {
    // The answer decides the focus: TRUE lets the system focus the first control, FALSE means the
    // handler has already placed it.
    return dlg->OnInitDialog();
  } catch (CException *e) {
    // Exceptions end here, because the caller is the dialog manager and must not be unwound
    // through.
    AfxReportHandlerException(e);
    e->Delete();
  } catch (...) {
    AfxMessageBox("An unsupported operation was attempted.", MB_ICONEXCLAMATION);
  }
  return FALSE;
}

namespace {
// Thread-local, because the hook is installed for one thread and modal loops nest per thread.
// t_filtering keeps the filter from re-entering itself when PreTranslateMessage pumps messages of
// its own.
thread_local HHOOK t_modalFilter = nullptr;
thread_local int t_modalDepth = 0;
thread_local bool t_filtering = false;

LRESULT CALLBACK ModalLoopFilter(int code, WPARAM wParam, LPARAM lParam) {
  MSG *msg = reinterpret_cast<MSG *>(lParam);
  if (code == MSGF_DIALOGBOX && msg && msg->hwnd && !t_filtering) {
    HWND root = ::GetAncestor(msg->hwnd, GA_ROOT);
    CWinThread *thread = AfxGetThread();
    if (root && thread && !LvIsModalDialog(root)) {
      // The destructor clears the flag even when PreTranslateMessage throws; otherwise the filter
      // would stay off for the rest of the thread's life.
      struct Busy {
        Busy() { t_filtering = true; }
        ~Busy() { t_filtering = false; }
      } busy;
      // A nonzero answer tells the modal loop that the message is used up, so it is neither
      // translated nor dispatched.
      if (thread->PreTranslateMessage(msg)) return 1;
    }
  }
  return ::CallNextHookEx(t_modalFilter, code, wParam, lParam);
}
}  // namespace

ModalPreTranslation::ModalPreTranslation() {
  // The outermost modal loop installs the hook and nested ones just count. A sheet opened from a
  // modal dialog takes the depth from 1 to 2 and back without touching it; the step from 1 to 0
  // removes it.
  if (t_modalDepth++ == 0)
    t_modalFilter = ::SetWindowsHookExA(WH_MSGFILTER, ModalLoopFilter, nullptr, ::GetCurrentThreadId());
}

ModalPreTranslation::~ModalPreTranslation() {
  if (--t_modalDepth == 0 && t_modalFilter) {
    ::UnhookWindowsHookEx(t_modalFilter);
    t_modalFilter = nullptr;
  }
}

INT_PTR CDialog::DoModal() {
  ModalPreTranslation pretranslation;
  // A missing parent, or a parent without a window, falls back to the main window, so that the
  // dialog still disables its owner while it runs.
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    CWnd *main = AfxGetMainWnd();
    owner = main ? main->m_hWnd : nullptr;
  }
  AfxHookWindowCreate(this);
  INT_PTR r;
  if (m_lpDialogTemplate)
    r = ::DialogBoxIndirectParamA(AfxGetResourceHandle(), m_lpDialogTemplate, owner, AfxDlgProc, 0);
  else
    r = ::DialogBoxParamA(AfxGetResourceHandle(), m_lpszTemplateName, owner, AfxDlgProc, 0);
  // Disarmed even if no window was made, say for a missing template; otherwise the next unrelated
  // window could be tied to this object.
  AfxUnhookWindowCreate();
  // The dialog's window is gone by now. Dropping a handle that is still held lets the object be
  // run again.
  if (m_hWnd) Detach();
  return r;
}

BOOL CDialog::Create(UINT templateId, CWnd *parent) { return Create(MAKEINTRESOURCEA(templateId), parent); }

// A modeless dialog made without a parent belongs to the application's main window, as
// MFC's does: it stays above that window and goes with it.
static CWnd *ModelessParent(CWnd *parent) { return parent ? parent : AfxGetMainWnd(); }

BOOL CDialog::Create(LPCSTR templateName, CWnd *parent) {
  parent = ModelessParent(parent);
  m_lpszTemplateName = templateName;
  m_pParentWnd = parent;
  AfxHookWindowCreate(this);
  HWND h = ::CreateDialogParamA(AfxGetResourceHandle(), templateName, parent ? parent->m_hWnd : nullptr, AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  return h != nullptr;
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA tmpl, CWnd *parent) {
  parent = ModelessParent(parent);
  m_pParentWnd = parent;
  AfxHookWindowCreate(this);
  HWND h = ::CreateDialogIndirectParamA(AfxGetResourceHandle(), tmpl, parent ? parent->m_hWnd : nullptr, AfxDlgProc, 0);
  AfxUnhookWindowCreate();
  return h != nullptr;
}

// Just the pointer is kept, so the template must stay valid until DoModal has made the window.
// DoModal prefers it to a template name.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA tmpl, CWnd *parent) {
  m_lpDialogTemplate = tmpl;
  m_pParentWnd = parent;
  return TRUE;
}

// Ends the loop inside DoModal, which then returns result. The system call is meant for modal
// dialogs; a modeless class overrides OnOK and OnCancel and destroys its window there.
void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
  // This first exchange also attaches the DDX_Control members, so an override calls the base
  // before it uses them.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  UINT id = LOWORD(wParam);
  // Accepts a click (code 0) or a command without a control: an accelerator sends code 1 with
  // lParam 0 and passes. Other notifications from a control numbered IDOK or IDCANCEL don't close
  // the dialog.
  if (HIWORD(wParam) == BN_CLICKED || !lParam) {
    if (id == IDOK) {
      OnOK();
      return TRUE;
    }
    if (id == IDCANCEL) {
      OnCancel();
      return TRUE;
    }
  }
  return FALSE;
}

// The thread's message loop offers a modeless dialog its input first: the dialog keys (Tab,
// the arrows, Return, Escape, Alt with a mnemonic) work in it as in a modal one. Escape in a
// multi-line edit, which wants every key, still cancels. A dialog inside another window (a
// pane of a frame or of a dialog) leaves its input to the window around it: a frame's keys
// still reach the frame, and a dialog around it takes the dialog keys for both.
BOOL CDialog::PreTranslateMessage(MSG *msg) {
  if (CWnd::PreTranslateMessage(msg)) return TRUE;
  if (!m_hWnd || (::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD)) return FALSE;
  // While the frame is in help mode the dialog leaves keys and mouse alone.
  if (CFrameWnd *frame = GetTopLevelFrame())
    if (frame->m_bHelpMode) return FALSE;
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL) &&
      (::GetWindowLongA(msg->hwnd, GWL_STYLE) & ES_MULTILINE) && ::IsChild(m_hWnd, msg->hwnd)) {
    // The ES_MULTILINE bit means something else in other classes' styles (BS_GROUPBOX contains it
    // too), so the class name has to confirm an edit control.
    char cls[16] = {};
    ::GetClassNameA(msg->hwnd, cls, sizeof cls);
    HWND cancel = ::GetDlgItem(m_hWnd, IDCANCEL);
    // A disabled Cancel button blocks Escape here; a dialog without one can still be cancelled.
    if (strcasecmp(cls, "Edit") == 0 && (!cancel || ::IsWindowEnabled(cancel))) {
      // The handler may destroy the dialog, and perhaps the object, so no member is touched after
      // this call.
      SendMessage(WM_COMMAND, IDCANCEL, 0);
      return TRUE;
    }
  }
  const UINT m = msg->message;
  if ((m < WM_KEYFIRST || m > WM_KEYLAST) && (m < WM_MOUSEFIRST || m > WM_MOUSELAST)) return FALSE;
  // IsDialogMessage translates and dispatches by itself, so after TRUE the message loop must not
  // dispatch the message again.
  return ::IsDialogMessageA(m_hWnd, msg);
}

void CDialog::NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
// A nonzero lParam makes wParam a window handle; with 0, as in the two functions above, wParam is
// the direction. Unlike a plain SetFocus, the message also updates the default button.
void CDialog::GotoDlgCtrl(CWnd *c) {
  if (c) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, WPARAM(c->m_hWnd), 1);
}
void CDialog::SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }
// The reply has DC_HASDEFID in its high word when there is a default button, so compare the low
// word with an id.
DWORD CDialog::GetDefID() const { return DWORD(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }

// ---------------------------------------------------------------------------------------
// Data exchange

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  // TRUE copies from controls to variables and validates; FALSE fills the controls from the
  // variables.
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
    return TRUE;
  } catch (CUserException *e) {
    e->Delete();  // the user was told already
  } catch (CException *e) {
    // Other framework exceptions, such as the one for an id that isn't in the dialog, haven't been
    // shown yet. The user exception has to be caught first, as it derives from CException.
    e->ReportError();
    e->Delete();
  }
  return FALSE;
}

CDataExchange::CDataExchange(CWnd *dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}

// Remembers the control, so that a later Fail can send the user back to it. It clears the edit
// flag, which is why PrepareEditCtrl sets that flag after calling it.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND c = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  if (!c) AfxThrowNotSupportedException();
  m_hWndLastControl = c;
  m_bEditLastControl = FALSE;
  return c;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND c = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return c;
}

// Doesn't return: it throws up to UpdateData, and callers rely on this to skip their assignment.
// Prompt first, because the exception itself shows nothing. An edit control gets its whole text
// selected for retyping.
void CDataExchange::Fail() {
  if (m_bSaveAndValidate && m_hWndLastControl) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
  }
  AfxThrowUserException();
}

namespace {
CString controlText(HWND c) {
  int n = ::GetWindowTextLengthA(c);
  std::string s(size_t(n) + 1, '\0');
  // The announced length may be larger than the text, so the count really copied decides the final
  // size. For "abc" the buffer has 4 bytes and the string ends with 3.
  n = ::GetWindowTextA(c, s.data(), n + 1);
  s.resize(size_t(std::max(n, 0)));
  return CString(std::string_view(s));
}

void prompt(LPCSTR text) { AfxMessageBox(text, MB_ICONEXCLAMATION); }

// Whole text as a number, with blanks around it allowed and nothing else.
bool parseLong(const CString &text, bool isSigned, long long &out) {
  CString t = text;
  t.Trim();
  if (t.IsEmpty()) return false;
  const char *s = t;
  if (!isSigned && *s == '-') return false;
  char *end = nullptr;
  // strtoll sets errno on overflow but doesn't clear it on success, so a stale value would reject
  // good input.
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  // A nonzero *end means leftover text: " 42 " passes after trimming, "12x" stops at the x and
  // fails.
  if (errno || !end || *end) return false;
  out = v;
  return true;
}

bool parseDouble(const CString &text, double &out) {
  CString t = text;
  t.Trim();
  if (t.IsEmpty()) return false;
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(t, &end);
  // "inf" and "nan" are valid to strtod, so finiteness is tested separately.
  if (errno || !end || *end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

template <class T>
void ddxInteger(CDataExchange *dx, int id, T &value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    long long v;
    constexpr bool isSigned = std::is_signed_v<T>;
    // The text is parsed wide and then held against T's limits: for a BYTE, "300" parses but
    // exceeds 255 and prompts. v is read after a successful parse alone, thanks to the short
    // circuit.
    if (!parseLong(controlText(c), isSigned, v) || v < (long long)std::numeric_limits<T>::min() ||
        v > (long long)std::numeric_limits<T>::max()) {
      prompt(isSigned ? "Please enter an integer." : "Please enter a positive integer.");
      dx->Fail();
    }
    value = T(v);
  } else {
    char text[32];
    if constexpr (std::is_signed_v<T>)
      std::snprintf(text, sizeof text, "%lld", (long long)value);
    else
      std::snprintf(text, sizeof text, "%llu", (unsigned long long)value);
    ::SetWindowTextA(c, text);
  }
}

template <class T>
void ddxReal(CDataExchange *dx, int id, T &value, int digits) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate) {
    double v;
    // For a float, 1e39 is a good double but lies above the largest float (about 3.4e38), so it is
    // refused before the cast.
    if (!parseDouble(controlText(c), v) || std::fabs(v) > double(std::numeric_limits<T>::max())) {
      prompt("Please enter a number.");
      dx->Fail();
    }
    value = T(v);
  } else {
    char text[64];
    // The digits hide the noise of widening: 0.1f is about 0.10000000149 as a double, and six
    // digits show "0.1".
    std::snprintf(text, sizeof text, "%.*g", digits, double(value));
    ::SetWindowTextA(c, text);
  }
}

// Both bounds are allowed: with 1 to 10, 10 passes and 11 prompts. Call it right after the DDX for
// the same control, since Fail focuses the last one prepared. fmt must match T as passed through
// varargs.
template <class T>
void ddvRange(CDataExchange *dx, T value, T lo, T hi, const char *fmt) {
  if (!dx->m_bSaveAndValidate || (value >= lo && value <= hi)) return;
  char a[64], b[64], text[200];
  std::snprintf(a, sizeof a, fmt, lo);
  std::snprintf(b, sizeof b, fmt, hi);
  std::snprintf(text, sizeof text, "Please enter a number between %s and %s.", a, b);
  prompt(text);
  dx->Fail();
}
}  // namespace

void DDX_Text(CDataExchange *dx, int id, CString &value) {
  HWND c = dx->PrepareEditCtrl(id);
  if (dx->m_bSaveAndValidate)
    value = controlText(c);
  else
    ::SetWindowTextA(c, value);
}
void DDX_Text(CDataExchange *dx, int id, int &v) { ddxInteger(dx, id, v); }
void DDX_Text(CDataExchange *dx, int id, UINT &v) { ddxInteger(dx, id, v); }
void DDX_Text(CDataExchange *dx, int id, BYTE &v) { ddxInteger(dx, id, v); }
void DDX_Text(CDataExchange *dx, int id, short &v) { ddxInteger(dx, id, v); }
void DDX_Text(CDataExchange *dx, int id, float &v) { ddxReal(dx, id, v, FLT_DIG); }
void DDX_Text(CDataExchange *dx, int id, double &v) { ddxReal(dx, id, v, DBL_DIG); }

void DDX_Check(CDataExchange *dx, int id, int &value) {
  HWND c = dx->PrepareCtrl(id);
  // The values are the button states 0 unchecked, 1 checked and 2 indeterminate; on filling, 5
  // becomes 2 and -1 becomes 0.
  if (dx->m_bSaveAndValidate)
    value = int(::SendMessageA(c, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(c, BM_SETCHECK, WPARAM(std::clamp(value, 0, 2)), 0);
}

// The group starting at id: value is the index of the checked button (-1 for none).
void DDX_Radio(CDataExchange *dx, int id, int &value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  HWND dlg = dx->m_pDlgWnd->m_hWnd;
  for (HWND b = c; b; b = ::GetWindow(b, GW_HWNDNEXT), ++index) {
    // The first button carries WS_GROUP itself, so it is exempt; the next window with that style
    // starts another group and ends the walk.
    if (b != c && (::GetWindowLongA(b, GWL_STYLE) & WS_GROUP)) break;
    if (!(::SendMessageA(b, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessageA(b, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessageA(b, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  (void)dlg;
}

// No selection is -1 in both directions: CB_GETCURSEL reports it as CB_ERR, and setting it clears
// the selection.
void DDX_CBIndex(CDataExchange *dx, int id, int &index) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = int(::SendMessageA(c, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(c, CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_LBIndex(CDataExchange *dx, int id, int &index) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate)
    index = int(::SendMessageA(c, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(c, LB_SETCURSEL, WPARAM(index), 0);
}

void DDX_CBString(CDataExchange *dx, int id, CString &value) {
  HWND c = dx->PrepareCtrl(id);
  if (dx->m_bSaveAndValidate) {
    // On filling, CB_SELECTSTRING takes the first item that begins with the text, whatever its
    // case; without a match the text goes into the edit part.
    value = controlText(c);
  } else if (::SendMessageA(c, CB_SELECTSTRING, WPARAM(-1), LPARAM(LPCSTR(value))) == CB_ERR) {
    ::SetWindowTextA(c, value);
  }
}

void DDX_Control(CDataExchange *dx, int id, CWnd &control) {
  // The direction doesn't matter: the first exchange attaches the control and later ones return
  // here, before PrepareCtrl, so the last control stays as it was.
  if (control.m_hWnd) return;
  HWND c = dx->PrepareCtrl(id);
  if (!control.SubclassWindow(c)) AfxThrowNotSupportedException();
}

void DDV_MinMaxInt(CDataExchange *dx, int v, int lo, int hi) { ddvRange(dx, v, lo, hi, "%d"); }
void DDV_MinMaxUInt(CDataExchange *dx, UINT v, UINT lo, UINT hi) { ddvRange(dx, v, lo, hi, "%u"); }
void DDV_MinMaxLong(CDataExchange *dx, LONG v, LONG lo, LONG hi) { ddvRange(dx, v, lo, hi, "%d"); }
void DDV_MinMaxDWord(CDataExchange *dx, DWORD v, DWORD lo, DWORD hi) { ddvRange(dx, v, lo, hi, "%u"); }
// Widened to int to suit "%d"; the float version below goes through double for "%g".
void DDV_MinMaxByte(CDataExchange *dx, BYTE v, BYTE lo, BYTE hi) { ddvRange<int>(dx, v, lo, hi, "%d"); }
void DDV_MinMaxShort(CDataExchange *dx, short v, short lo, short hi) { ddvRange<int>(dx, v, lo, hi, "%d"); }
void DDV_MinMaxFloat(CDataExchange *dx, float v, float lo, float hi) { ddvRange<double>(dx, v, lo, hi, "%g"); }
void DDV_MinMaxDouble(CDataExchange *dx, double v, double lo, double hi) { ddvRange(dx, v, lo, hi, "%g"); }

// Has to follow the DDX_Text of the same edit, because on filling it limits the last control
// prepared. That limit restrains typing but not text set by the program, so the length is checked
// again on saving.
void DDV_MaxChars(CDataExchange *dx, const CString &value, int maxChars) {
  if (dx->m_bSaveAndValidate) {
    if (value.GetLength() > maxChars) {
      char text[100];
      std::snprintf(text, sizeof text, "Enter no more than %d characters.", maxChars);
      prompt(text);
      dx->Fail();
    }
  } else if (dx->m_hWndLastControl && dx->m_bEditLastControl) {
    ::SendMessageA(dx->m_hWndLastControl, EM_LIMITTEXT, WPARAM(maxChars), 0);
  }
}
