// Dialogs from templates in memory and in the program's resources: modal dialogs driven
// to OK and to Cancel by keys and clicks, the dialog manager's keys, the helper calls.
#include "user_test_util.h"

using namespace ut;

namespace {

class UserDialog : public UserTest {};

enum { IDC_LABEL = 100, IDC_NAME = 101, IDC_CHECK = 102, IDC_R1 = 103, IDC_R2 = 104, IDC_HIDDEN = 105 };

struct Result {
  std::string name;
  UINT check = 99;
  int radio = 0;
  bool initSeen = false;
};

INT_PTR CALLBACK formProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(d, DWLP_USER, l);
      ((Result *)l)->initSeen = true;
      SetDlgItemTextA(d, IDC_NAME, "abc");
      CheckRadioButton(d, IDC_R1, IDC_R2, IDC_R1);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        auto *r = (Result *)GetWindowLongPtrA(d, DWLP_USER);
        char buf[64];
        GetDlgItemTextA(d, IDC_NAME, buf, sizeof buf);
        r->name = buf;
        r->check = IsDlgButtonChecked(d, IDC_CHECK);
        r->radio = IsDlgButtonChecked(d, IDC_R1) ? IDC_R1 : IsDlgButtonChecked(d, IDC_R2) ? IDC_R2 : 0;
        EndDialog(d, LOWORD(w));
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

DlgBuilder form() {
  DlgBuilder b(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 10, 180, 100, "Form");
  b.item(0x82, "&Name:", IDC_LABEL, SS_LEFT, 5, 5, 30, 8)
      .item(0x81, "", IDC_NAME, WS_TABSTOP | WS_BORDER, 40, 5, 80, 12)
      .item(0x80, "&Check", IDC_CHECK, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 22, 60, 10)
      .item(0x80, "One", IDC_R1, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 5, 36, 40, 10)
      .item(0x80, "Two", IDC_R2, BS_AUTORADIOBUTTON, 50, 36, 40, 10)
      .item(0x80, "Hidden", IDC_HIDDEN, BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 5, 50, 40, 14)
      .item(0x80, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 20, 80, 50, 14)
      .item(0x80, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 90, 80, 50, 14);
  return b;
}

// The owner injects clicks once the modal loop goes idle.
std::vector<int> g_clickIds;
LRESULT CALLBACK ownerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_ENTERIDLE && w == MSGF_DIALOGBOX && !g_clickIds.empty()) {
    HWND c = GetDlgItem((HWND)l, g_clickIds.front());
    g_clickIds.erase(g_clickIds.begin());
    POINT p = LvDriverCenter(c);
    LvDriverClick(p.x, p.y);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

HWND makeOwner() {
  return popupWindow("LvDlgOwner", ownerProc, "owner", WS_POPUP | WS_VISIBLE, 600, 400);
}

TEST_F(UserDialog, ModalDialogDrivenToOkByKeys) {
  HWND owner = makeOwner();
  auto t = form();
  // typed before the dialog exists: the keys reach it through the queue
  LvDriverType("xyz");
  LvDriverKeyPress(VK_TAB);    // to the check box
  LvDriverKeyPress(VK_SPACE);  // checks it
  LvDriverKeyPress(VK_TAB);    // to the checked radio button of the group
  LvDriverKeyPress(VK_DOWN);   // the next radio button, checked by the move
  LvDriverKeyPress(VK_RETURN);
  Result r;
  INT_PTR ret = DialogBoxIndirectParamA(nullptr, t.get(), owner, formProc, (LPARAM)&r);
  EXPECT_EQ(ret, IDOK);
  EXPECT_TRUE(r.initSeen);
  EXPECT_EQ(r.name, "xyz") << "the edit had the focus with its text selected";
  EXPECT_EQ(r.check, (UINT)BST_CHECKED);
  EXPECT_EQ(r.radio, IDC_R2);
  EXPECT_TRUE(IsWindowEnabled(owner)) << "the owner is enabled again";
  EXPECT_EQ(GetActiveWindow(), owner);
}

// A dialog that comes up during a drag (a refusal said at a mouse move) ends the drag: the
// window that held the mouse is told to cancel its mode and loses the capture.
LRESULT CALLBACK capturedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_CANCELMODE || m == WM_CAPTURECHANGED) *(int *)GetWindowLongPtrA(h, GWLP_USERDATA) |= m == WM_CANCELMODE ? 1 : 2;
  return DefWindowProcA(h, m, w, l);
}

TEST_F(UserDialog, ADialogEndsTheDragItCameUpIn) {
  HWND owner = makeOwner();
  WNDCLASSA wc{};
  wc.lpfnWndProc = capturedProc;
  wc.lpszClassName = "LvDlgDragged";
  RegisterClassA(&wc);
  HWND view = CreateWindowExA(0, "LvDlgDragged", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100, owner, nullptr, nullptr, nullptr);
  int seen = 0;
  SetWindowLongPtrA(view, GWLP_USERDATA, LONG_PTR(&seen));
  SetCapture(view);
  auto t = form();
  LvDriverKeyPress(VK_ESCAPE);
  Result r;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), owner, formProc, (LPARAM)&r), IDCANCEL);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(seen, 3) << "cancel mode 1, capture changed 2";
  DestroyWindow(owner);
}

// An owner disabled before the dialog came (under another modal dialog, or a progress box)
// is not enabled by the dialog's end.
TEST_F(UserDialog, AnOwnerDisabledBeforeTheDialogStaysDisabled) {
  HWND owner = makeOwner();
  EnableWindow(owner, FALSE);
  auto t = form();
  LvDriverKeyPress(VK_ESCAPE);
  Result r;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), owner, formProc, (LPARAM)&r), IDCANCEL);
  EXPECT_FALSE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

// A width and a height kept in step: leaving the first field writes the second again.
INT_PTR CALLBACK sizesProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(d, DWLP_USER, l);
      SetDlgItemTextA(d, IDC_NAME, "320");
      SetDlgItemTextA(d, IDC_NAME + 1, "240");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDC_NAME && HIWORD(w) == EN_KILLFOCUS) {
        char buf[16];
        GetDlgItemTextA(d, IDC_NAME + 1, buf, sizeof buf);
        SetDlgItemTextA(d, IDC_NAME + 1, buf);
        return TRUE;
      }
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        char buf[16];
        GetDlgItemTextA(d, IDC_NAME + 1, buf, sizeof buf);
        *(std::string *)GetWindowLongPtrA(d, DWLP_USER) = buf;
        EndDialog(d, LOWORD(w));
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

TEST_F(UserDialog, TabSelectsTheNextFieldAfterTheLastOneLeaves) {
  HWND owner = makeOwner();
  DlgBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 120, 60, "Sizes");
  b.item(0x81, "", IDC_NAME, WS_TABSTOP | WS_BORDER, 5, 5, 50, 12)
      .item(0x81, "", IDC_NAME + 1, WS_TABSTOP | WS_BORDER, 5, 20, 50, 12)
      .item(0x80, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 40, 50, 14);
  LvDriverType("150");
  LvDriverKeyPress(VK_TAB);
  LvDriverType("200");
  LvDriverKeyPress(VK_RETURN);
  std::string height;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, b.get(), owner, sizesProc, (LPARAM)&height), IDOK);
  EXPECT_EQ(height, "200") << "the typed height replaced the one written when the width was left";
}

TEST_F(UserDialog, ModalDialogDrivenToCancelByEscape) {
  HWND owner = makeOwner();
  auto t = form();
  LvDriverType("q");
  LvDriverKeyPress(VK_ESCAPE);
  Result r;
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), owner, formProc, (LPARAM)&r), IDCANCEL);
  EXPECT_EQ(r.name, "q");
  EXPECT_EQ(r.radio, IDC_R1);
}

TEST_F(UserDialog, ModalDialogDrivenByClicks) {
  HWND owner = makeOwner();
  auto t = form();
  struct Case {
    std::vector<int> clicks;
    INT_PTR result;
    UINT check;
    int radio;
  } cases[] = {
      {{IDCANCEL}, IDCANCEL, BST_UNCHECKED, IDC_R1},
      {{IDC_CHECK, IDC_R2, IDOK}, IDOK, BST_CHECKED, IDC_R2},
      {{IDC_CHECK, IDC_CHECK, IDC_HIDDEN, IDOK}, IDOK, BST_UNCHECKED, IDC_R1},  // the disabled button does nothing
  };
  for (auto &c : cases) {
    g_clickIds = c.clicks;
    Result r;
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), owner, formProc, (LPARAM)&r), c.result);
    EXPECT_EQ(r.check, c.check);
    EXPECT_EQ(r.radio, c.radio);
    EXPECT_TRUE(g_clickIds.empty());
  }
}

// A frame with a menu bar and a palette of its own: what reaches the frame while a modal
// dialog over it runs.
std::vector<std::string> g_frameLog;
HWND g_activeAtRest = nullptr;
LRESULT CALLBACK modalFrameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCLBUTTONDOWN || m == WM_LBUTTONDOWN || m == WM_SYSCOMMAND || m == WM_CLOSE) {
    const char *name = m == WM_NCLBUTTONDOWN ? "WM_NCLBUTTONDOWN" : m == WM_LBUTTONDOWN ? "WM_LBUTTONDOWN"
                       : m == WM_SYSCOMMAND     ? "WM_SYSCOMMAND"
                                                : "WM_CLOSE";
    g_frameLog.push_back(std::string(name) + " " + std::to_string(int(w)));
    return 0;  // no menu loop, no move, no close
  }
  if (m == WM_ENTERIDLE && !LvDriverPendingInput()) {
    // every press taken: the window active now, then the Escape typed to it
    if (!g_activeAtRest) {
      g_activeAtRest = GetActiveWindow();
      LvDriverKeyPress(VK_ESCAPE);
    } else {
      EndDialog(HWND(l), 99);  // the Escape went elsewhere
    }
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

INT_PTR CALLBACK lastingProc(HWND d, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) EndDialog(d, IDCANCEL);
  return FALSE;
}

// A frame a modal dialog disabled takes no mouse input: presses on its menu bar, close box,
// caption and client area reach nothing of it and bring the dialog forward, even over a
// palette of the frame's that was active; the keys then go to the dialog.
TEST_F(UserDialog, AFrameUnderAModalDialogTakesNoPresses) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = modalFrameProc;
  wc.lpszClassName = "LvModalFrame";
  RegisterClassA(&wc);
  HMENU bar = CreateMenu(), file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 1, "&Open");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(file), "&File");
  HWND frame = CreateWindowExA(0, "LvModalFrame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, bar, nullptr, nullptr);
  HWND palette = CreateWindowExA(WS_EX_TOOLWINDOW, kTraceClass, "palette", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                 600, 100, 100, 100, frame, nullptr, nullptr, nullptr);
  ASSERT_TRUE(frame && palette);
  RECT wr, cr;
  GetWindowRect(frame, &wr);
  GetClientRect(frame, &cr);
  POINT client{0, cr.bottom / 2};
  ClientToScreen(frame, &client);
  const int captionY = wr.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  const int menuY = wr.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) +
                    GetSystemMetrics(SM_CYMENU) / 2;
  pump();
  g_frameLog.clear();
  POINT p = LvDriverCenter(palette);
  LvDriverClick(p.x, p.y);                      // the palette active, above the dialog
  LvDriverClick(wr.left + 20, menuY);           // File
  LvDriverClick(wr.right - 12, captionY);       // the close box
  LvDriverClick((wr.left + wr.right) / 2, captionY);
  LvDriverClick(wr.left + 12, client.y);       // the client area, beside the dialog
  g_activeAtRest = nullptr;
  DlgBuilder t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 100, 40, "Question");
  t.item(0x80, "No", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 25, 20, 50, 14);
  const INT_PTR r = DialogBoxIndirectParamA(nullptr, t.get(), frame, lastingProc, 0);
  EXPECT_NE(g_activeAtRest, palette) << "the palette stayed active";
  EXPECT_NE(g_activeAtRest, nullptr);
  EXPECT_EQ(r, IDCANCEL) << "the Escape did not reach the dialog";
  EXPECT_TRUE(g_frameLog.empty()) << g_frameLog.front();
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_TRUE(IsWindowEnabled(frame));
  DestroyWindow(palette);
  DestroyWindow(frame);
}

// A window owned by the window a modal dialog disabled (a colour window opened from the dialog,
// owned by the main window) hands the activation to the dialog when it goes, not to the
// disabled owner, whose menus and keys would then work under the dialog.
static HWND g_goneOver, g_activeAfter, g_theDialog;
static INT_PTR CALLBACK colourOverProc(HWND d, UINT m, WPARAM, LPARAM) {
  if (m == WM_INITDIALOG) {
    PostMessageA(d, WM_APP, 0, 0);
    return TRUE;
  }
  if (m == WM_APP) {
    g_theDialog = d;
    HWND colour = CreateWindowExA(0, "STATIC", "C", WS_POPUP | WS_VISIBLE | WS_CAPTION, 300, 300, 80, 60,
                                  g_goneOver, nullptr, nullptr, nullptr);
    SetActiveWindow(colour);
    DestroyWindow(colour);
    g_activeAfter = GetActiveWindow();
    EndDialog(d, IDOK);
    return TRUE;
  }
  return FALSE;
}

TEST_F(UserDialog, AWindowGoingOverTheDialogsOwnerActivatesTheDialog) {
  HWND owner = CreateWindowExA(0, "STATIC", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  g_goneOver = owner;
  g_activeAfter = nullptr;
  DlgBuilder t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 100, 40, "New");
  t.item(0x80, "OK", IDOK, BS_PUSHBUTTON | WS_TABSTOP, 25, 20, 50, 14);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, t.get(), owner, colourOverProc, 0), IDOK);
  EXPECT_EQ(g_activeAfter, g_theDialog) << "owner " << owner << ", the active window under the dialog";
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
}

TEST_F(UserDialog, TabOrderMnemonicsAndDefaultButton) {
  auto t = form();
  Result r;
  HWND d = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, formProc, (LPARAM)&r);
  ASSERT_TRUE(d);
  EXPECT_FALSE(IsWindowVisible(d)) << "the template has no WS_VISIBLE";
  ShowWindow(d, SW_SHOW);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NAME));
  struct Step {
    UINT modifier, vk;
    int focus;
  } steps[] = {
      {0, VK_TAB, IDC_CHECK},        {0, VK_TAB, IDC_R1},          {0, VK_TAB, IDOK},  // the disabled one is skipped
      {0, VK_TAB, IDCANCEL},         {0, VK_TAB, IDC_NAME},        {VK_SHIFT, VK_TAB, IDCANCEL},
      {VK_MENU, 'N', IDC_NAME},      // a label's mnemonic focuses the next control
      {VK_MENU, 'C', IDC_CHECK},     // a check box's mnemonic focuses and clicks it
  };
  for (auto &s : steps) {
    if (s.modifier) LvDriverKeyCombo(s.modifier, s.vk);
    else LvDriverKeyPress(s.vk);
    LvDriverPump(d);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << "after key " << s.vk;
  }
  EXPECT_EQ(IsDlgButtonChecked(d, IDC_CHECK), (UINT)BST_CHECKED);
  EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
  SendMessageA(d, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(LOWORD(SendMessageA(d, DM_GETDEFID, 0, 0)), IDCANCEL);
  SetFocus(GetDlgItem(d, IDC_NAME));
  LvDriverKeyPress(VK_RETURN);
  LvDriverPump(d);
  EXPECT_EQ(r.name, "abc") << "Enter pressed the new default button, Cancel";
  DestroyWindow(d);
}

// A letter two labels share ("&Width:" over the pixels and over the print size) reaches each
// field in turn from the one with the focus, wrapping round; buttons that share a letter take the
// focus in turn without being pressed, one of its own is pressed.
TEST_F(UserDialog, SharedMnemonicsReachEachControlInTurn) {
  enum { W1 = 201, W2 = 202, H1 = 203, P1 = 204, P2 = 205, Q = 206 };
  DlgBuilder t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 200, 110, "Size");
  t.item(0x82, "&Width:", 300, SS_LEFT, 5, 5, 30, 8)
      .item(0x81, "", W1, WS_TABSTOP | WS_BORDER, 40, 5, 60, 12)
      .item(0x82, "&Height:", 301, SS_LEFT, 5, 20, 30, 8)
      .item(0x81, "", H1, WS_TABSTOP | WS_BORDER, 40, 20, 60, 12)
      .item(0x82, "&Width:", 302, SS_LEFT, 5, 40, 30, 8)
      .item(0x81, "", W2, WS_TABSTOP | WS_BORDER, 40, 40, 60, 12)
      .item(0x80, "&Plain", P1, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 60, 60, 10)
      .item(0x80, "&Pretty", P2, BS_AUTOCHECKBOX | WS_TABSTOP, 70, 60, 60, 10)
      .item(0x80, "&Quiet", Q, BS_AUTOCHECKBOX | WS_TABSTOP, 5, 75, 60, 10)
      .item(0x80, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 90, 50, 14);
  HWND d = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, nullptr, 0);
  ASSERT_TRUE(d);
  ShowWindow(d, SW_SHOW);
  SetFocus(GetDlgItem(d, IDOK));
  struct Step {
    UINT vk;
    int focus;
  } steps[] = {
      {'W', W1}, {'W', W2}, {'W', W1},  // from OK: the first, the second, round again
      {'H', H1}, {'W', W2},             // from the height: the next Width after it
      {'P', P1}, {'P', P2}, {'P', P1},  // shared by two check boxes: focused in turn
      {'Q', Q},                         // its own letter: focused and pressed
  };
  for (auto &s : steps) {
    LvDriverKeyCombo(VK_MENU, s.vk);
    LvDriverPump(d);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus) << "after Alt+" << char(s.vk);
  }
  EXPECT_EQ(IsDlgButtonChecked(d, P1), (UINT)BST_UNCHECKED) << "a shared letter pressed the check box";
  EXPECT_EQ(IsDlgButtonChecked(d, P2), (UINT)BST_UNCHECKED) << "a shared letter pressed the check box";
  EXPECT_EQ(IsDlgButtonChecked(d, Q), (UINT)BST_CHECKED);
  DestroyWindow(d);
}

TEST_F(UserDialog, DialogItemIntegers) {
  DlgBuilder b(WS_POPUP, 0, 0, 50, 20, "ints");
  b.item(0x81, "", 10, WS_BORDER, 0, 0, 40, 12);
  HWND d = CreateDialogIndirectParamA(nullptr, b.get(), nullptr, nullptr, 0);
  ASSERT_TRUE(d);
  struct Case {
    const char *text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } cases[] = {
      {"12", FALSE, TRUE, 12},          {" -5 ", TRUE, TRUE, (UINT)-5},    {"-5", FALSE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 0xFFFFFFFFu}, {"4294967296", FALSE, FALSE, 0}, {"2147483648", TRUE, FALSE, 0},
      {"-2147483648", TRUE, TRUE, 0x80000000u}, {"12a", FALSE, FALSE, 0}, {"", FALSE, FALSE, 0},
      {"+7", TRUE, TRUE, 7},
  };
  for (auto &c : cases) {
    SetDlgItemTextA(d, 10, c.text);
    BOOL ok = -1;
    UINT v = GetDlgItemInt(d, 10, &ok, c.isSigned);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  SetDlgItemInt(d, 10, (UINT)-42, TRUE);
  char buf[16];
  GetDlgItemTextA(d, 10, buf, sizeof buf);
  EXPECT_STREQ(buf, "-42");
  SetDlgItemInt(d, 10, (UINT)-42, FALSE);
  GetDlgItemTextA(d, 10, buf, sizeof buf);
  EXPECT_STREQ(buf, "4294967254");
  EXPECT_EQ(GetDlgItem(d, 999), nullptr);
  EXPECT_EQ(SendDlgItemMessageA(d, 10, WM_GETTEXTLENGTH, 0, 0), 10);
  DestroyWindow(d);
}

TEST_F(UserDialog, DialogUnitsAndPlacement) {
  RECT r{4, 8, 8, 16};
  MapDialogRect(nullptr, &r);
  EXPECT_EQ(r.left, 6);
  EXPECT_EQ(r.top, 13);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.bottom, 26);
  DlgBuilder b(WS_POPUP | WS_BORDER, 10, 20, 40, 16, "units");
  b.item(0x80, "b", 5, BS_PUSHBUTTON, 4, 8, 20, 8);
  HWND d = CreateDialogIndirectParamA(nullptr, b.get(), nullptr, nullptr, 0);
  RECT c;
  GetClientRect(d, &c);
  EXPECT_EQ(c.right, 60);
  EXPECT_EQ(c.bottom, 26);
  RECT w;
  GetWindowRect(d, &w);
  EXPECT_EQ(w.left, 15);
  EXPECT_EQ(w.top, 33) << "20 units are 32.5 pixels, rounded up";
  GetWindowRect(GetDlgItem(d, 5), &w);
  EXPECT_EQ(w.left, 15 + 1 + 6);
  EXPECT_EQ(w.right - w.left, 30);
  EXPECT_EQ(w.bottom - w.top, 13);
  DestroyWindow(d);
}

// Where a modal dialog stands once it shows: the window rectangle read when its loop runs.
struct Placed {
  RECT at{};
  bool moveItself = false;
};
INT_PTR CALLBACK placedProc(HWND d, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    SetWindowLongPtrA(d, DWLP_USER, l);
    if (((Placed *)l)->moveItself) SetWindowPos(d, nullptr, 7, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    PostMessageA(d, WM_APP, 0, 0);
    return TRUE;
  }
  if (m == WM_APP) {
    GetWindowRect(d, &((Placed *)GetWindowLongPtrA(d, DWLP_USER))->at);
    EndDialog(d, IDOK);
    return TRUE;
  }
  return FALSE;
}

// A modal dialog box that its procedure leaves where the template put it comes up centred
// over its owner (the template's place counts from the owner's top-left corner, over a main
// window's toolbars); one that places itself, DS_CENTER and modeless dialogs keep their places.
TEST_F(UserDialog, ModalDialogsComeUpCentredOverTheirOwner) {
  HWND owner = makeOwner();
  SetWindowPos(owner, nullptr, 100, 60, 600, 400, SWP_NOZORDER);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    DWORD style;
    bool moveItself;
    const char *what;
  } cases[] = {{0, false, "centred over the owner"}, {0, true, "where it moved itself"}, {DS_CENTER, false, "mid-screen"}};
  for (const Case &c : cases) {
    DlgBuilder b(WS_POPUP | WS_CAPTION | DS_MODALFRAME | c.style, 10, 10, 120, 60, "placed");
    Placed p;
    p.moveItself = c.moveItself;
    ASSERT_EQ(DialogBoxIndirectParamA(nullptr, b.get(), owner, placedProc, (LPARAM)&p), IDOK) << c.what;
    const int w = p.at.right - p.at.left, h = p.at.bottom - p.at.top;
    POINT want = c.moveItself ? POINT{7, 9}
                 : c.style    ? POINT{(sw - w) / 2, (sh - h) / 2}
                              : POINT{100 + (600 - w) / 2, 60 + (400 - h) / 2};
    EXPECT_EQ(p.at.left, want.x) << c.what;
    EXPECT_EQ(p.at.top, want.y) << c.what;
  }
  DlgBuilder b(WS_POPUP | WS_CAPTION, 10, 10, 120, 60, "modeless");
  HWND d = CreateDialogIndirectParamA(nullptr, b.get(), owner, nullptr, 0);
  RECT r;
  GetWindowRect(d, &r);
  POINT o{0, 0};
  ClientToScreen(owner, &o);
  EXPECT_EQ(r.left, o.x + 15) << "a modeless dialog stands at its template's place";
  EXPECT_EQ(r.top, o.y + 16);
  DestroyWindow(d);
  DestroyWindow(owner);
}

INT_PTR CALLBACK resultProc(HWND d, UINT m, WPARAM, LPARAM) {
  if (m == WM_NOTIFY) {
    SetWindowLongPtrA(d, DWLP_MSGRESULT, 1234);
    return TRUE;
  }
  if (m == WM_CTLCOLORDLG) return (INT_PTR)GetStockObject(WHITE_BRUSH);
  return FALSE;
}

TEST_F(UserDialog, MessageResultWordAndDirectAnswers) {
  DlgBuilder b(WS_POPUP, 0, 0, 50, 20, "r");
  HWND d = CreateDialogIndirectParamA(nullptr, b.get(), nullptr, resultProc, 0);
  NMHDR n{d, 1, 0};
  EXPECT_EQ(SendMessageA(d, WM_NOTIFY, 1, (LPARAM)&n), 1234);
  EXPECT_EQ(SendMessageA(d, WM_CTLCOLORDLG, 0, 0), (LRESULT)GetStockObject(WHITE_BRUSH))
      << "colour messages answer the procedure's own result";
  char cls[16];
  GetClassNameA(d, cls, sizeof cls);
  EXPECT_STREQ(cls, "#32770");
  DestroyWindow(d);
}

TEST_F(UserDialog, BadTemplatesAreRefused) {
  DlgBuilder b(WS_POPUP, 0, 0, 50, 20, "bad");
  b.item(0x86, "", 1, 0, 0, 0, 10, 10);  // no such control atom
  EXPECT_EQ(CreateDialogIndirectParamA(nullptr, b.get(), nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDialogIndirectParamA(nullptr, nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCE(9999), nullptr, nullptr, 0), -1);
}

INT_PTR CALLBACK amountProc(HWND d, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) {
    SendDlgItemMessageA(d, 202, CB_ADDSTRING, 0, (LPARAM)"px");
    SendDlgItemMessageA(d, 202, CB_ADDSTRING, 0, (LPARAM)"cm");
    SendDlgItemMessageA(d, 202, CB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
    BOOL ok;
    UINT v = GetDlgItemInt(d, 201, &ok, FALSE);
    int unit = (int)SendDlgItemMessageA(d, 202, CB_GETCURSEL, 0, 0);
    EndDialog(d, LOWORD(w) == IDOK && ok ? (INT_PTR)(v * 10 + unit) : -2);
    return TRUE;
  }
  return FALSE;
}

TEST_F(UserDialog, DialogFromTheProgramsResources) {
  HWND owner = makeOwner();
  HINSTANCE inst = GetModuleHandleA(nullptr);
  LvDriverType("4x2");  // the number edit refuses the letter
  LvDriverKeyPress(VK_TAB);
  LvDriverKeyPress(VK_DOWN);  // the unit list moves to "cm"
  LvDriverKeyPress(VK_RETURN);
  EXPECT_EQ(DialogBoxParamA(inst, MAKEINTRESOURCE(300), owner, amountProc, 0), 42 * 10 + 1);
  EXPECT_GE(LvGetMessageBeepCount(), 1);

  HWND d = CreateDialogParamA(inst, MAKEINTRESOURCE(301), nullptr, nullptr, 0);
  ASSERT_TRUE(d) << "extended template";
  char buf[32];
  GetWindowTextA(d, buf, sizeof buf);
  EXPECT_STREQ(buf, "Extended");
  EXPECT_TRUE(GetDlgItem(d, IDOK));
  EXPECT_TRUE(GetDlgItem(d, 70000 & 0xFFFF)) << "item ids are 16 bits";
  DestroyWindow(d);
}

// An extended template's help ids stay with the dialog and its controls, and F1 on a control
// hands the control's id to WM_HELP, which reaches the dialog procedure.
std::vector<std::pair<int, DWORD>> g_dlgHelp;  // control id, context id
INT_PTR CALLBACK helpRecordProc(HWND, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m != WM_HELP) return FALSE;
  const HELPINFO *hi = reinterpret_cast<const HELPINFO *>(l);
  g_dlgHelp.emplace_back(hi->iCtrlId, DWORD(hi->dwContextId));
  return TRUE;
}

TEST_F(UserDialog, ExtendedTemplateHelpIdsReachWmHelp) {
  HWND d = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(301), nullptr, helpRecordProc, 0);
  ASSERT_TRUE(d);
  ShowWindow(d, SW_SHOW);
  HWND go = GetDlgItem(d, IDOK), edit = GetDlgItem(d, 70000 & 0xFFFF);
  struct Case {
    HWND window;
    DWORD id;
  } cases[] = {{d, 300}, {go, 1234}, {edit, 0}};
  for (const Case &c : cases) EXPECT_EQ(GetWindowContextHelpId(c.window), c.id);
  SetFocus(go);
  pump();
  g_dlgHelp.clear();
  LvDriverKeyPress(VK_F1);
  pump();
  EXPECT_EQ(g_dlgHelp, (std::vector<std::pair<int, DWORD>>{{IDOK, 1234}}));
  EXPECT_TRUE(SetWindowContextHelpId(edit, 55));
  SetFocus(edit);
  pump();
  g_dlgHelp.clear();
  LvDriverKeyPress(VK_F1);
  pump();
  EXPECT_EQ(g_dlgHelp, (std::vector<std::pair<int, DWORD>>{{70000 & 0xFFFF, 55}}));
  DestroyWindow(d);
}

// A 40 x 40 canvas of 32-bit pixels to draw icons on, grey (128) wherever nothing is drawn.
struct IconCanvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  IconCanvas() {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 40, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void *bits = nullptr;
    bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bm);
  }
  ~IconCanvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // the icon drawn at the top left over grey, or over `under`
  bool draw(HICON icon, COLORREF under = RGB(128, 128, 128)) {
    RECT all{0, 0, 40, 40};
    HBRUSH b = CreateSolidBrush(under);
    FillRect(dc, &all, b);
    DeleteObject(b);
    return DrawIcon(dc, 0, 0, icon);
  }
};

// An icon from the resources drawn over grey: the 32-pixel image of the group, red where its
// mask is clear, the background where the mask is set and the image black, the background
// inverted where the mask is set and the image white; a 32-bit image blends by its alpha.
// Icons 502 and 503 are the same two files in a second resource file, whose image numbers
// start again at 1: each group draws its own file's image.
TEST_F(UserDialog, IconsDrawnByTheirMasks) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  IconCanvas canvas;
  ASSERT_TRUE(canvas.bm);
  struct {
    int id, x, y;
    COLORREF want;
  } cases[] = {
      {500, 4, 4, RGB(255, 0, 0)},       {500, 20, 4, RGB(128, 128, 128)}, {500, 20, 20, RGB(127, 127, 127)},
      {500, 31, 31, RGB(127, 127, 127)}, {500, 32, 32, RGB(128, 128, 128)}, {501, 4, 4, RGB(0, 0, 255)},
      {501, 4, 20, RGB(64, 192, 64)},    {501, 4, 28, RGB(128, 128, 128)},  {502, 4, 4, RGB(0, 0, 255)},
      {502, 4, 20, RGB(64, 192, 64)},    {503, 4, 4, RGB(255, 0, 0)},       {503, 20, 20, RGB(127, 127, 127)},
  };
  for (auto &c : cases) {
    HICON icon = LoadIconA(inst, MAKEINTRESOURCE(c.id));
    ASSERT_TRUE(icon) << c.id;
    EXPECT_TRUE(canvas.draw(icon));
    EXPECT_EQ(GetPixel(canvas.dc, c.x, c.y), c.want) << c.id << " at " << c.x << "," << c.y;
  }
}

// The standard icons (LoadIcon without a module), drawn as a message box shows them: each its
// own picture, over the background only inside it.
TEST_F(UserDialog, StandardIconsAreEachTheirOwn) {
  IconCanvas canvas;
  ASSERT_TRUE(canvas.bm);
  struct {
    LPCSTR id;
    int x, y;
    COLORREF want;
  } cases[] = {
      {IDI_HAND, 6, 16, RGB(204, 0, 0)},          {IDI_HAND, 16, 16, RGB(255, 255, 255)},  // a white cross on red
      {IDI_EXCLAMATION, 8, 26, RGB(255, 204, 0)}, {IDI_EXCLAMATION, 2, 2, RGB(128, 128, 128)},
      {IDI_ASTERISK, 6, 16, RGB(255, 255, 255)},  {IDI_ASTERISK, 0, 0, RGB(128, 128, 128)},
      {IDI_QUESTION, 6, 16, RGB(255, 255, 255)},  {IDI_APPLICATION, 16, 6, RGB(0, 0, 128)},
  };
  for (auto &c : cases) {
    HICON icon = LoadIconA(nullptr, c.id);
    ASSERT_TRUE(icon);
    EXPECT_TRUE(canvas.draw(icon));
    EXPECT_EQ(GetPixel(canvas.dc, c.x, c.y), c.want) << (uintptr_t)c.id << " at " << c.x << "," << c.y;
  }
  // the information's "i" and the question's "?" differ
  auto drawn = [&](LPCSTR id) {
    canvas.draw(LoadIconA(nullptr, id), RGB(255, 255, 255));
    std::vector<COLORREF> px;
    for (int y = 0; y < 32; y++)
      for (int x = 0; x < 32; x++) px.push_back(GetPixel(canvas.dc, x, y));
    return px;
  };
  EXPECT_NE(drawn(IDI_ASTERISK), drawn(IDI_QUESTION));
}

// Cursors 600 (32 x 32, hot spot 5,7) and 601 (16 x 16, hot spot 3,5) come from two resource
// files whose image numbers collide: each takes the image of its own file.
TEST_F(UserDialog, CursorImagesFromTheirOwnResourceFile) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  struct {
    int id, cx, cy, hotX, hotY;
  } cases[] = {{600, 32, 32, 5, 7}, {601, 16, 16, 3, 5}};
  for (auto &c : cases) {
    HCURSOR cur = LoadCursorA(inst, MAKEINTRESOURCE(c.id));
    ASSERT_TRUE(cur) << c.id;
    int cx = 0, cy = 0, hx = -1, hy = -1;
    ASSERT_TRUE(LvGetCursorImage(cur, nullptr, 0, &cx, &cy, &hx, &hy)) << c.id;
    EXPECT_EQ(cx, c.cx) << c.id;
    EXPECT_EQ(cy, c.cy) << c.id;
    EXPECT_EQ(hx, c.hotX) << c.id;
    EXPECT_EQ(hy, c.hotY) << c.id;
  }
}

TEST_F(UserDialog, MenusFromTheProgramsResources) {
  HMENU m = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(400));
  ASSERT_TRUE(m);
  EXPECT_EQ(GetMenuItemCount(m), 2);
  HMENU file = GetSubMenu(m, 0);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, (UINT)MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(m, 101, MF_BYCOMMAND) & MF_GRAYED, (UINT)MF_GRAYED);
  EXPECT_EQ(GetMenuState(m, 110, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
  char buf[16];
  GetMenuStringA(m, 120, buf, sizeof buf, MF_BYCOMMAND);
  EXPECT_STREQ(buf, "&Deep");
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(file)) << "submenus go with their menu";
}

}  // namespace
