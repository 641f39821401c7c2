// The separation options dialogs and the spin-arrow control "ARROWCTL32".
#include <cstring>

#include "cmykint.h"

namespace {

// Runs the modal dialogs that edit a context in place, and the two-button control that steps their
// number edits. RunEditing hands the context to a dialog procedure as the init parameter, Attach
// hangs it on the window as a property, and later messages fetch it through Ctx until Finish takes
// it off. The control keeps its press state in window words and posts codes 0 to 3 to its parent,
// which passes them to Spin; the changed text is then stored through the edit's own notification.
const char kProp[] = "Data";
const char kArrowClass[] = "ARROWCTL32";
constexpr UINT kArrowTimer = 1441;

// ---- spin-arrow control --------------------------------------------------------------

// Window words: press state at 0, first-delay flag at 4.
enum { kIdle = 0, kUpIn = 1, kUpOut = 2, kDownIn = 3, kDownOut = 6 };
// Two LONG slots, which fill the 8 extra bytes that RegisterArrowControl asks for.
constexpr int kWordState = 0, kWordFirst = 4;

int KeyboardDelay() {
  int v = 0;
  SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &v, 0);
  return v;
}
DWORD KeyboardSpeed() {
  DWORD v = 0;
  SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &v, 0);
  return v;
}
// The keyboard settings serve directly as milliseconds: delay 1 and speed 31 ask for 131 before
// the first repeat, then 31 between repeats.
UINT FirstDelay() { return 100 * (UINT)KeyboardDelay() + (UINT)KeyboardSpeed(); }

void HalfRect(HWND hwnd, bool upper, RECT *r) {
  GetClientRect(hwnd, r);
  // An odd row goes to the lower half: a height of 21 splits into 10 and 11.
  int half = r->bottom / 2;
  if (upper)
    r->bottom = half;
  else
    r->top = half;
}

// Posted rather than sent, so the control finishes its own message before the dialog reacts. Codes
// 0 and 1 step up, 2 and 3 step down, the odd ones standing for a double click.
void Notify(HWND hwnd, int code) {
  PostMessageA(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), (LPARAM)hwnd);
}

void PaintHalf(HDC dc, const RECT &r, bool upper, bool pressed, bool enabled) {
  // frame
  MoveToEx(dc, r.left, r.top, nullptr);
  LineTo(dc, r.right - 1, r.top);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  LineTo(dc, r.left, r.top);
  // triangle of horizontal lines, widest row the largest odd width within half the inside
  int innerW = r.right - r.left - 2, innerH = r.bottom - r.top - 2;
  // An inner width of 14 or 16 gives 7, since an even result drops by one. The rows are then 1, 3,
  // 5 and 7 pixels wide, or the reverse in the lower half.
  int widest = (innerW + 1) / 2;
  if (widest % 2 == 0) widest--;
  if (widest > 0 && innerH > 0) {
    int rows = (widest + 1) / 2;
    int top = r.top + 1 + (innerH - rows) / 2;
    for (int i = 0; i < rows; i++) {
      int w = upper ? 1 + 2 * i : widest - 2 * i;
      int x = r.left + 1 + (innerW - w) / 2;
      MoveToEx(dc, x, top + i, nullptr);
      // LineTo leaves out its end point, so this draws exactly w pixels.
      LineTo(dc, x + w, top + i);
    }
  }
  if (enabled && pressed) {
    RECT in = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    InvertRect(dc, &in);
  }
}

// A press captures the mouse and starts a timer; the state then switches between the In and Out
// form of the pressed half until release. Steps come from the press, from timer ticks and from
// re-entering the half, while leaving it stops the timer.
LRESULT CALLBACK ArrowCtlWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto state = [hwnd] { return (int)GetWindowLongA(hwnd, kWordState); };
  auto setState = [hwnd](int s) { SetWindowLongA(hwnd, kWordState, s); };
  auto setFirst = [hwnd](int f) { SetWindowLongA(hwnd, kWordFirst, f); };
  switch (msg) {
    case WM_CREATE:
      setState(kIdle);
      setFirst(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      bool enabled = IsWindowEnabled(hwnd);
      HPEN shadow = nullptr;
      HGDIOBJ old;
      if (enabled) {
        old = SelectObject(dc, GetStockObject(BLACK_PEN));
      } else {
        shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        old = SelectObject(dc, shadow);
      }
      RECT up, down;
      HalfRect(hwnd, true, &up);
      HalfRect(hwnd, false, &down);
      PaintHalf(dc, up, true, state() == kUpIn, enabled);
      PaintHalf(dc, down, false, state() == kDownIn, enabled);
      // The old pen goes back first, because a pen must not be deleted while it is selected into a
      // device context.
      SelectObject(dc, old);
      if (shadow) DeleteObject(shadow);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // CS_DBLCLKS turns the second of two fast presses into a double-click message, so both start
    // the same cycle; otherwise rapid clicking would lose steps.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT up;
      HalfRect(hwnd, true, &up);
      POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      bool upper = PtInRect(&up, pt);
      setState(upper ? kUpIn : kDownIn);
      SetCapture(hwnd);
      setFirst(1);
      SetTimer(hwnd, kArrowTimer, FirstDelay(), nullptr);
      Notify(hwnd, (upper ? 0 : 2) + (msg == WM_LBUTTONDBLCLK ? 1 : 0));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_TIMER:
      if (wp != kArrowTimer) break;
      // The first tick comes after the long delay. Setting the same timer id again replaces that
      // timer with one at the repeat interval.
      if (GetWindowLongA(hwnd, kWordFirst)) {
        SetTimer(hwnd, kArrowTimer, KeyboardSpeed(), nullptr);
        setFirst(0);
      }
      Notify(hwnd, state() == kUpIn || state() == kUpOut ? 0 : 2);
      return 0;
    case WM_MOUSEMOVE: {
      int s = state();
      if (s != kUpIn && s != kUpOut && s != kDownIn && s != kDownOut) break;
      bool upperPressed = s == kUpIn || s == kUpOut;
      RECT half;
      HalfRect(hwnd, upperPressed, &half);
      // Capture delivers moves from outside the window too, so the coordinates can be negative and
      // must be read as signed.
      POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      bool inside = PtInRect(&half, pt);
      int ns = upperPressed ? (inside ? kUpIn : kUpOut) : (inside ? kDownIn : kDownOut);
      if (ns != s) {
        setState(ns);
        if (inside) {
          setFirst(1);
          SetTimer(hwnd, kArrowTimer, FirstDelay(), nullptr);
          Notify(hwnd, upperPressed ? 0 : 2);
        } else {
          KillTimer(hwnd, kArrowTimer);
          setFirst(0);
        }
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_LBUTTONUP: {
      int s = state();
      if (s != kUpIn && s != kUpOut && s != kDownIn && s != kDownOut) break;
      setState(kIdle);
      KillTimer(hwnd, kArrowTimer);
      setFirst(0);
      ReleaseCapture();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

namespace cmyk {

// ---- dialogs ---------------------------------------------------------------------------

CmykContext *Ctx(HWND dlg) { return static_cast<CmykContext *>(GetPropA(dlg, kProp)); }

// Runs one modal dialog on ctx; a cancelled run restores the context bit for bit.
INT_PTR RunEditing(HWND parent, int templ, DLGPROC proc, CmykContext *ctx) {
  CmykContext saved;
  // The copy includes the derived fields, so a restore needs no Derive. OptionsProc opens the
  // other dialogs through this function as well, so cancelling it also undoes what they had
  // confirmed.
  std::memcpy(&saved, ctx, sizeof saved);
  INT_PTR r = DialogBoxParamA(cmyk::Module(), MAKEINTRESOURCE(templ), parent, proc, (LPARAM)ctx);
  if (r != 0 && r != -1)
    cmyk::Derive(ctx);
  else
    std::memcpy(ctx, &saved, sizeof saved);
  return r;
}

// Common start and end of the three dialogs.
bool Attach(HWND dlg, LPARAM lp) { return SetPropA(dlg, kProp, (HANDLE)lp); }
// With the property gone, Ctx returns null, and notifications that arrive while the dialog closes
// no longer touch the context.
void Finish(HWND dlg, INT_PTR result) {
  RemovePropA(dlg, kProp);
  EndDialog(dlg, result);
}

// A signed number from an edit, 0 when the text is none; clamped to 0..255.
int EditValue(HWND dlg, int id, BOOL *isNumber = nullptr) {
  BOOL ok = FALSE;
  int v = (int)GetDlgItemInt(dlg, id, &ok, TRUE);
  if (isNumber) *isNumber = ok;
  if (!ok) v = 0;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A spin-arrow notification: focus to the edit, one step within 0..255.
void Spin(HWND dlg, int edit, int code) {
  // Moving the focus first lets the edit that loses it handle EN_KILLFOCUS; in BlackProc that
  // stores the entry under the old index before the index changes.
  SetFocus(GetDlgItem(dlg, edit));
  int v = EditValue(dlg, edit) + (code <= 1 ? 1 : -1);
  SetDlgItemInt(dlg, edit, v < 0 ? 0 : (v > 255 ? 255 : v), TRUE);
}

INT_PTR CALLBACK InksProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    Attach(dlg, lp);
    for (int i = 0; i < 7; i++) {
      char name[64];
      LoadStringA(cmyk::Module(), 1100 + i, name, sizeof name);
      SendDlgItemMessageA(dlg, 1000, CB_ADDSTRING, 0, (LPARAM)name);
    }
    SendDlgItemMessageA(dlg, 1000, CB_SETCURSEL, 0, 0);
    // CB_SETCURSEL raises no notification, so the dialog sends itself one to fill the three edits.
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1000, CBN_SELCHANGE), 0);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  CmykContext *ctx = Ctx(dlg);
  if (!ctx) return FALSE;
  int id = LOWORD(wp), code = HIWORD(wp);
  int sel = (int)SendDlgItemMessageA(dlg, 1000, CB_GETCURSEL, 0, 0);
  if (sel < 0 || sel > 6) sel = 0;
  switch (id) {
    case 1000:
      if (code == CBN_SELCHANGE)
        for (int i = 0; i < 3; i++) SetDlgItemInt(dlg, 1001 + 2 * i, ctx->inks[sel][i], TRUE);
      return TRUE;
    case 1001:
    case 1003:
    case 1005:
      // Typing stores a clamped value at once and leaves the text alone; leaving the edit writes
      // the stored value back. Typing 300 stores 255, and 255 appears on exit.
      if (code == EN_CHANGE)
        ctx->inks[sel][(id - 1001) / 2] = EditValue(dlg, id);
      else if (code == EN_KILLFOCUS)
        SetDlgItemInt(dlg, id, ctx->inks[sel][(id - 1001) / 2], TRUE);
      return TRUE;
    case 1002:
    case 1004:
    case 1006:
      if (code <= 3) Spin(dlg, id - 1, code);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      Finish(dlg, id == IDOK ? 1 : 0);
      return TRUE;
  }
  return FALSE;
}

// Black generation: the current index lives in the dialog's user word.
INT *Table(CmykContext *ctx) { return ctx->blackFromMax ? ctx->maxBlackTable : ctx->minBlackTable; }
// Stays within 0..255, because the values stored there are 0 or come from EditValue.
int Index(HWND dlg) { return (int)GetWindowLongPtrA(dlg, DWLP_USER); }

void ShowEntry(HWND dlg, CmykContext *ctx) {
  int v = Table(ctx)[Index(dlg)];
  if (v < 0)
    SetDlgItemTextA(dlg, 1005, "Default");
  else
    SetDlgItemInt(dlg, 1005, v, TRUE);
}

void ShowMethod(HWND dlg, CmykContext *ctx) {
  CheckRadioButton(dlg, 1000, 1001, ctx->blackFromMax ? 1000 : 1001);
  char label[64];
  LoadStringA(cmyk::Module(), ctx->blackFromMax ? 1200 : 1201, label, sizeof label);
  SetDlgItemTextA(dlg, 1002, label);
}

INT_PTR CALLBACK BlackProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    Attach(dlg, lp);
    auto *ctx = reinterpret_cast<CmykContext *>(lp);
    ShowMethod(dlg, ctx);
    CheckDlgButton(dlg, 1006, ctx->suppressNoise ? BST_CHECKED : BST_UNCHECKED);
    SetWindowLongPtrA(dlg, DWLP_USER, 0);
    SetDlgItemInt(dlg, 1003, 0, TRUE);
    ShowEntry(dlg, ctx);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  CmykContext *ctx = Ctx(dlg);
  if (!ctx) return FALSE;
  int id = LOWORD(wp), code = HIWORD(wp);
  switch (id) {
    case 1000:
    case 1001:
      if (code == BN_CLICKED) {
        ctx->blackFromMax = id == 1000;
        ShowMethod(dlg, ctx);
        ShowEntry(dlg, ctx);
      }
      return TRUE;
    case 1003:
      if (code == EN_CHANGE) {
        BOOL isNumber;
        int v = EditValue(dlg, 1003, &isNumber);
        // An emptied edit keeps the current index while the user types; only on leaving the edit
        // does it turn into 0.
        if (isNumber) {
          SetWindowLongPtrA(dlg, DWLP_USER, v);
          ShowEntry(dlg, ctx);
        }
      } else if (code == EN_KILLFOCUS) {
        BOOL isNumber;
        int v = EditValue(dlg, 1003, &isNumber);
        SetWindowLongPtrA(dlg, DWLP_USER, v);
        SetDlgItemInt(dlg, 1003, v, TRUE);
      }
      return TRUE;
    case 1004:
      if (code <= 3) Spin(dlg, 1003, code);
      return TRUE;
    case 1005:
      // Stored on leaving only, so half-typed text does not reach the table. Text that is no
      // number, or a negative one, stores -1, which Derive later replaces with the computed
      // default.
      if (code == EN_KILLFOCUS) {
        char text[32];
        GetDlgItemTextA(dlg, 1005, text, sizeof text);
        BOOL ok = FALSE;
        int v = (int)GetDlgItemInt(dlg, 1005, &ok, TRUE);
        if (strcmp(text, "Default") == 0) {
          Table(ctx)[Index(dlg)] = -1;
        } else if (!ok || v < 0) {
          Table(ctx)[Index(dlg)] = -1;
          SetDlgItemInt(dlg, 1005, (UINT)-1, TRUE);
        } else {
          v = v > 255 ? 255 : v;
          Table(ctx)[Index(dlg)] = v;
          SetDlgItemInt(dlg, 1005, v, TRUE);
        }
      }
      return TRUE;
    case 1006:
      if (code == BN_CLICKED) ctx->suppressNoise = IsDlgButtonChecked(dlg, 1006) == BST_CHECKED;
      return TRUE;
    case 1007:
      if (code == BN_CLICKED) {
        for (int i = 0; i < 256; i++) ctx->maxBlackTable[i] = ctx->minBlackTable[i] = -1;
        // Run at once so that ShowEntry finds a number instead of an unset entry. Cancel still
        // brings the old tables back through RunEditing.
        cmyk::Derive(ctx);
        SetWindowLongPtrA(dlg, DWLP_USER, 0);
        SetDlgItemInt(dlg, 1003, 0, TRUE);
        ShowEntry(dlg, ctx);
      }
      return TRUE;
    case IDOK:
    case IDCANCEL:
      Finish(dlg, id == IDOK ? 1 : 0);
      return TRUE;
  }
  return FALSE;
}

INT_PTR CALLBACK OptionsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    Attach(dlg, lp);
    auto *ctx = reinterpret_cast<CmykContext *>(lp);
    CheckRadioButton(dlg, 1000, 1001, ctx->separationMethod == 1 ? 1000 : 1001);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  CmykContext *ctx = Ctx(dlg);
  if (!ctx) return FALSE;
  int id = LOWORD(wp), code = HIWORD(wp);
  switch (id) {
    case 1000:
    case 1001:
      if (code == BN_CLICKED) ctx->separationMethod = id == 1000 ? 1 : 0;
      return TRUE;
    case 1002:
      if (code == BN_CLICKED) RunEditing(dlg, 102, InksProc, ctx);
      return TRUE;
    case 1003:
      if (code == BN_CLICKED) RunEditing(dlg, 103, BlackProc, ctx);
      return TRUE;
    case IDOK:
    case IDCANCEL:
      Finish(dlg, id == IDOK ? 1 : 0);
      return TRUE;
  }
  return FALSE;
}

}  // namespace cmyk

namespace {

// The class lives from the loading of the library to its unloading.
struct ArrowClassRegistration {
  // Runs during static initialization, which works because Module obtains its handle on first use.
  ArrowClassRegistration() { RegisterArrowControl(cmyk::Module()); }
  // Windows does not drop a library's classes when the library unloads, so a class left behind
  // would point at code no longer there.
  ~ArrowClassRegistration() { UnregisterClassA(kArrowClass, cmyk::Module()); }
} g_arrowClass;

}  // namespace

extern "C" {

BOOL RegisterArrowControl(HINSTANCE inst) {
  WNDCLASSA wc = {};
  // CS_GLOBALCLASS lets dialogs created by other modules find the control by name.
  wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = ArrowCtlWndProc;
  wc.cbWndExtra = 8;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(INT_PTR)(COLOR_BTNFACE + 1);
  wc.lpszClassName = kArrowClass;
  RegisterClassA(&wc);
  return TRUE;
}

// Returns 1 for OK and 0 for cancel, a dialog that could not be shown or a null context. With full
// at 0 the ink dialog opens directly.
int SetCMYKOptions(HWND owner, int full, CmykContext *ctx) {
  if (!ctx) return 0;
  INT_PTR r = full ? cmyk::RunEditing(owner, 101, cmyk::OptionsProc, ctx)
                   : cmyk::RunEditing(owner, 102, cmyk::InksProc, ctx);
  return r == -1 ? 0 : (int)r;
}

}  // extern "C"
