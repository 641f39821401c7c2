// Windows tied to objects, message maps, command routing and greying, exceptions stopped
// at the window procedure, dialogs with data exchange, the application's settings.
#include <gtest/gtest.h>
#include <win/afxwin.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

CWinApp theTestApp("Framework Test");

namespace {

constexpr UINT ID_HANDLED = 500, ID_UNHANDLED = 501, ID_DISABLED = 502, ID_CHECKED = 503;

class CProbeWnd : public CWnd {
 public:
  std::vector<std::string> heard;
  int commands = 0;
  CPoint lastDown;

  int OnCreate(LPCREATESTRUCT cs) {
    heard.push_back("create");
    return CWnd::OnCreate(cs);
  }
  void OnLButtonDown(UINT, CPoint p) { lastDown = p; }
  void OnHandled() { ++commands; }
  void OnDisabled() { ++commands; }
  void OnUpdateDisabled(CCmdUI *ui) { ui->Enable(FALSE); }
  void OnUpdateChecked(CCmdUI *ui) { ui->SetCheck(1); }
  void OnChecked() {}
  void OnTimer(UINT_PTR) { throw new CFileException(CFileException::fileNotFound, -1, "gone.dat"); }
  void PostNcDestroy() override { heard.push_back("postncdestroy"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_LBUTTONDOWN()
  ON_WM_TIMER()
  ON_COMMAND(ID_HANDLED, OnHandled)
  ON_COMMAND(ID_DISABLED, OnDisabled)
  ON_UPDATE_COMMAND_UI(ID_DISABLED, OnUpdateDisabled)
  ON_COMMAND(ID_CHECKED, OnChecked)
  ON_UPDATE_COMMAND_UI(ID_CHECKED, OnUpdateChecked)
END_MESSAGE_MAP()

LVMSGBOXRECORD lastBox() {
  LVMSGBOXRECORD r{};
  int n = LvGetMessageBoxCount();
  if (n > 0) LvGetMessageBox(n - 1, &r);
  return r;
}

}  // namespace

TEST(Window, ObjectHearsItsCreationAndMappedMessages) {
  CProbeWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  ASSERT_NE(w.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(w.m_hWnd), &w);
  ASSERT_FALSE(w.heard.empty());
  EXPECT_EQ(w.heard.front(), "create");
  ::SendMessageA(w.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
  EXPECT_EQ(w.lastDown, CPoint(12, 34));
  // Commands from menus go through the map; a disabled one is not run.
  ::SendMessageA(w.m_hWnd, WM_COMMAND, ID_HANDLED, 0);
  ::SendMessageA(w.m_hWnd, WM_COMMAND, ID_DISABLED, 0);
  EXPECT_EQ(w.commands, 1);
  HWND h = w.m_hWnd;
  w.DestroyWindow();
  EXPECT_EQ(w.m_hWnd, nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
  EXPECT_EQ(w.heard.back(), "postncdestroy");
}

TEST(Window, MenuItemsWithoutHandlersAreGreyed) {
  CProbeWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "menu", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  HMENU popup = ::CreatePopupMenu();
  ::AppendMenuA(popup, MF_STRING, ID_HANDLED, "Handled");
  ::AppendMenuA(popup, MF_STRING, ID_UNHANDLED, "Unhandled");
  ::AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuA(popup, MF_STRING, ID_DISABLED, "Disabled");
  ::AppendMenuA(popup, MF_STRING, ID_CHECKED, "Checked");
  ::SendMessageA(w.m_hWnd, WM_INITMENUPOPUP, WPARAM(popup), 0);
  struct {
    UINT id;
    UINT grayed;
    UINT checked;
  } expect[] = {{ID_HANDLED, 0, 0}, {ID_UNHANDLED, MF_GRAYED, 0}, {ID_DISABLED, MF_GRAYED, 0}, {ID_CHECKED, 0, MF_CHECKED}};
  for (auto &e : expect) {
    UINT state = ::GetMenuState(popup, e.id, MF_BYCOMMAND);
    EXPECT_EQ(state & MF_GRAYED, e.grayed) << e.id;
    EXPECT_EQ(state & MF_CHECKED, e.checked) << e.id;
  }
  ::DestroyMenu(popup);
}

// A child window's own popup (a view's context menu) keeps its items: a scripted choice of an
// item no handler knows comes back from TrackPopupMenu, and handled items still take their state.
TEST(Window, AChildWindowsPopupKeepsItemsNoHandlerKnows) {
  CProbeWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  CProbeWnd child;
  ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top.m_hWnd, nullptr));
  HMENU popup = ::CreatePopupMenu();
  ::AppendMenuA(popup, MF_STRING, ID_UNHANDLED, "Unhandled");
  ::AppendMenuA(popup, MF_STRING, ID_DISABLED, "Disabled");
  LvScriptMenuChoice(ID_UNHANDLED);
  EXPECT_EQ(UINT(::TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, child.m_hWnd, nullptr)), UINT(ID_UNHANDLED));
  EXPECT_EQ(::GetMenuState(popup, ID_UNHANDLED, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(::GetMenuState(popup, ID_DISABLED, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  LvScriptMenuChoice(ID_DISABLED);  // a greyed item is never chosen
  EXPECT_EQ(::TrackPopupMenu(popup, TPM_RETURNCMD, 5, 5, 0, child.m_hWnd, nullptr), 0);
  ::DestroyMenu(popup);
}

TEST(Window, ExceptionFromHandlerIsReportedAtTheWindowProcedure) {
  CProbeWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "throws", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  LvClearMessageBoxes();
  EXPECT_EQ(::SendMessageA(w.m_hWnd, WM_TIMER, 1, 0), 0);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  EXPECT_NE(std::string(lastBox().text).find("gone.dat was not found."), std::string::npos);
  EXPECT_TRUE(::IsWindow(w.m_hWnd));  // the window lives on
}

namespace {
class CNumberDlg : public CDialog {
 public:
  CNumberDlg() : CDialog(200u) {}
  int m_number = 7;
  CString m_name = "abc";
  int m_flag = 1;
  bool m_throwInInit = false;
  CString m_typed;
  BOOL m_accepted = FALSE;
  BOOL OnInitDialog() override {
    if (m_throwInInit) AfxThrowArchiveException(CArchiveException::badClass, "brushes.BRS");
    CDialog::OnInitDialog();
    if (!m_typed.IsEmpty()) {
      SetDlgItemText(100, m_typed);
      m_accepted = UpdateData(TRUE);
    }
    EndDialog(IDCANCEL);
    return TRUE;
  }
  void DoDataExchange(CDataExchange *dx) override {
    DDX_Text(dx, 100, m_number);
    DDV_MinMaxInt(dx, m_number, 0, 100);
    DDX_Text(dx, 101, m_name);
    DDV_MaxChars(dx, m_name, 5);
    DDX_Check(dx, 102, m_flag);
  }
};
}  // namespace

TEST(Dialog, DataExchangeRefusesWhatIsNotANumber) {
  struct Case {
    const char *typed;
    BOOL accepted;
    int number;
    const char *message;
  } cases[] = {
      {"12", TRUE, 12, nullptr},
      {"  42 ", TRUE, 42, nullptr},
      {"12a", FALSE, 7, "Please enter an integer."},
      {"", FALSE, 7, "Please enter an integer."},
      {"99999999999", FALSE, 7, "Please enter an integer."},
      {"101", FALSE, 101, "Please enter a number between 0 and 100."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    LvClearMessageBoxes();
    CNumberDlg dlg;
    dlg.m_typed = c.typed[0] ? c.typed : " ";
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_accepted, c.accepted);
    EXPECT_EQ(dlg.m_number, c.number);
    if (c.message) {
      ASSERT_EQ(LvGetMessageBoxCount(), 1);
      EXPECT_STREQ(lastBox().text, c.message);
    } else {
      EXPECT_EQ(LvGetMessageBoxCount(), 0);
    }
  }
}

TEST(Dialog, ExceptionInInitDialogIsReportedAndTheDialogRuns) {
  LvClearMessageBoxes();
  CNumberDlg dlg;
  dlg.m_throwInInit = true;
  LvDriverKeyPress(VK_ESCAPE);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_GE(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD first{};
  LvGetMessageBox(0, &first);
  EXPECT_NE(std::string(first.text).find("brushes.BRS contained an unexpected object."), std::string::npos);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// A modeless dialog made without a parent belongs to the main window (it stays above it), and
// to nothing while there is none.
TEST(Dialog, ModelessWithoutParentBelongsToTheMainWindow) {
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr));
  for (CWnd *mainWnd : {&main, static_cast<CWnd *>(nullptr)}) {
    SCOPED_TRACE(mainWnd ? "a main window" : "no main window");
    theTestApp.m_pMainWnd = mainWnd;
    CDialog dlg;
    ASSERT_TRUE(dlg.Create(200u, nullptr));
    EXPECT_EQ(::GetWindow(dlg.m_hWnd, GW_OWNER), mainWnd ? main.m_hWnd : nullptr);
    dlg.DestroyWindow();
  }
  theTestApp.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

namespace {
// Where the dialog stood once it was running (read when Esc ends it).
class CPlaceDlg : public CDialog {
 public:
  explicit CPlaceDlg(CWnd *parent) : CDialog(200u, parent) {}
  bool m_moveItself = false;
  RECT m_at{};
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (m_moveItself) SetWindowPos(nullptr, 5, 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  void OnCancel() override {
    GetWindowRect(&m_at);
    CDialog::OnCancel();
  }
};
}  // namespace

// A modeless dialog takes the dialog keys from the thread's message loop as a modal one does
// from its own: Tab moves the focus to the next field, Escape cancels.
TEST(Dialog, AModelessDialogTakesTheDialogKeys) {
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 100, 50, 600, 400, nullptr, nullptr));
  main.ShowWindow(SW_SHOW);
  theTestApp.m_pMainWnd = &main;
  CPlaceDlg dlg(&main);
  ASSERT_TRUE(dlg.Create(200u, &main));
  dlg.ShowWindow(SW_SHOW);
  ::SetActiveWindow(dlg.m_hWnd);
  ::SetFocus(dlg.GetDlgItem(100)->m_hWnd);
  auto pump = [] {
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) theTestApp.PumpMessage();
  };
  LvDriverKeyPress(VK_TAB);
  pump();
  EXPECT_EQ(::GetFocus(), dlg.GetDlgItem(101)->m_hWnd);
  LvDriverKeyPress(VK_ESCAPE);
  pump();
  EXPECT_FALSE(dlg.IsWindowVisible());  // cancelled: ended, as a modeless dialog ends
  EXPECT_NE(dlg.m_at.right, 0);
  dlg.DestroyWindow();
  theTestApp.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

namespace {
// The window of the shortcuts: counts the keys its pre-translation is offered.
class CShortcutWnd : public CWnd {
 public:
  int offered = 0;
  BOOL PreTranslateMessage(MSG *msg) override {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) ++offered;
    return FALSE;
  }
};

// A modeless dialog that ends the modal dialog it was opened from when it is cancelled, noting
// where the focus was.
class CEndingDlg : public CDialog {
 public:
  explicit CEndingDlg(CWnd *parent) : CDialog(200u, parent) {}
  HWND m_focusAtEscape = nullptr;
  CDialog *m_modal = nullptr;
  void OnCancel() override {
    m_focusAtEscape = ::GetFocus();
    CDialog::OnCancel();
    m_modal->EndDialog(IDCANCEL);
  }
};

// A modal dialog that opens a modeless one over itself, as a colour field opens its colour
// window, and types into it. It gives up after a while when the keys go nowhere.
class COpenerDlg : public CDialog {
 public:
  explicit COpenerDlg(CWnd *parent) : CDialog(200u, parent), m_window(nullptr) {}
  CEndingDlg m_window;
  HWND m_field101 = nullptr;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(1, 1, nullptr);  // once the dialog is up
    SetTimer(2, 3000, nullptr);
    return TRUE;
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_TIMER && wParam == 1) {
      KillTimer(1);
      m_window.m_modal = this;
      m_window.Create(200u, this);
      m_window.ShowWindow(SW_SHOW);
      ::SetActiveWindow(m_window.m_hWnd);
      ::SetFocus(m_window.GetDlgItem(100)->m_hWnd);
      m_field101 = m_window.GetDlgItem(101)->m_hWnd;
      LvDriverKeyPress(VK_TAB);
      LvDriverKeyPress(VK_ESCAPE);
      return 0;
    }
    if (msg == WM_TIMER && wParam == 2) EndDialog(IDABORT);
    return CDialog::WindowProc(msg, wParam, lParam);
  }
};
}  // namespace

// A window opened from a modal dialog takes the dialog keys from the thread's pre-translation
// while the modal dialog runs: Tab moves its focus, Escape cancels it.
TEST(Dialog, AWindowOpenedFromAModalDialogTakesTheDialogKeys) {
  CShortcutWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 100, 50, 600, 400, nullptr, nullptr));
  main.ShowWindow(SW_SHOW);
  theTestApp.m_pMainWnd = &main;
  COpenerDlg dlg(&main);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_window.m_focusAtEscape, dlg.m_field101);
  if (dlg.m_window.m_hWnd) dlg.m_window.DestroyWindow();
  theTestApp.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

// The keys of a window whose owner is disabled (a palette of a frame a modal dialog runs over)
// do not reach the owner's shortcuts; with the owner enabled they do.
TEST(Dialog, ADisabledOwnerTakesNoKeysOfTheWindowsItOwns) {
  CShortcutWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 100, 50, 600, 400, nullptr, nullptr));
  main.ShowWindow(SW_SHOW);
  theTestApp.m_pMainWnd = &main;
  CWnd palette;
  ASSERT_TRUE(palette.CreateEx(0, nullptr, "palette", WS_POPUP | WS_CAPTION | WS_VISIBLE, 120, 80, 100, 100,
                               main.m_hWnd, nullptr));
  for (BOOL enabled : {TRUE, FALSE}) {
    SCOPED_TRACE(enabled ? "owner enabled" : "owner disabled");
    main.EnableWindow(enabled);
    ::SetActiveWindow(palette.m_hWnd);
    ::SetFocus(palette.m_hWnd);
    main.offered = 0;
    LvDriverKeyPress('A');
    MSG m;
    while (::PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) theTestApp.PumpMessage();
    EXPECT_EQ(main.offered > 0, bool(enabled));
  }
  palette.DestroyWindow();
  theTestApp.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

namespace {
BOOL g_mainEnabledUnderBox = TRUE;
HWND g_boxMain = nullptr, g_boxOwner = nullptr;
int g_boxes = 0;
int BoxSeesMain(HWND owner, LPCSTR, LPCSTR, UINT, void *) {
  ++g_boxes;
  g_boxOwner = owner;
  g_mainEnabledUnderBox = ::IsWindowEnabled(g_boxMain);
  return IDOK;
}
}  // namespace

// The application's message box belongs to the window the user works in: a dialog of the main
// window (modeless here), which the box holds, the main window disabled meanwhile; with the main
// window active, the main window.
TEST(Dialog, AMessageBoxBelongsToTheActiveDialog) {
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 100, 50, 600, 400, nullptr, nullptr));
  main.ShowWindow(SW_SHOW);
  theTestApp.m_pMainWnd = &main;
  g_boxMain = main.m_hWnd;
  CPlaceDlg dlg(&main);
  ASSERT_TRUE(dlg.Create(200u, &main));
  dlg.ShowWindow(SW_SHOW);
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(BoxSeesMain, nullptr);
  for (bool onDialog : {true, false}) {
    SCOPED_TRACE(onDialog ? "the dialog active" : "the main window active");
    ::SetActiveWindow(onDialog ? dlg.m_hWnd : main.m_hWnd);
    g_boxes = 0;
    g_mainEnabledUnderBox = TRUE;
    AfxMessageBox("Please enter a number between 0 and 360.", MB_ICONEXCLAMATION);
    ASSERT_EQ(g_boxes, 1);
    EXPECT_EQ(g_boxOwner, onDialog ? dlg.m_hWnd : main.m_hWnd);
    EXPECT_EQ(bool(g_mainEnabledUnderBox), !onDialog);
    EXPECT_TRUE(main.IsWindowEnabled());
  }
  LvSetMessageBoxHandler(old, nullptr);
  dlg.DestroyWindow();
  theTestApp.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

// A modal dialog comes up centred over its owner unless it placed itself; a modeless one at
// its template's place in the owner's client area.
TEST(Dialog, ModalDialogsAreCentredOverTheirOwner) {
  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, 100, 50, 600, 400, nullptr, nullptr));
  main.ShowWindow(SW_SHOW);
  RECT owner{};
  main.GetWindowRect(&owner);
  for (bool moveItself : {false, true}) {
    SCOPED_TRACE(moveItself ? "placed itself" : "left to the framework");
    CPlaceDlg dlg(&main);
    dlg.m_moveItself = moveItself;
    LvDriverKeyPress(VK_ESCAPE);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    const RECT &r = dlg.m_at;
    if (moveItself) {
      EXPECT_EQ(r.left, 5);
      EXPECT_EQ(r.top, 7);
    } else {
      EXPECT_NEAR((r.left + r.right) / 2, (owner.left + owner.right) / 2, 1);
      EXPECT_NEAR((r.top + r.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
    }
  }
  CPlaceDlg modeless(&main);
  ASSERT_TRUE(modeless.Create(200u, &main));
  RECT r{};
  modeless.GetWindowRect(&r);
  POINT corner{0, 0};
  main.ClientToScreen(&corner);
  EXPECT_EQ(r.left, corner.x);
  EXPECT_EQ(r.top, corner.y);
  modeless.DestroyWindow();
  main.DestroyWindow();
}

TEST(App, CommandLineFlagsAndPaths) {
  struct Case {
    const char *line;
    int command;
    const char *file;
    BOOL embedded, automated;
  } cases[] = {
      {"", CCommandLineInfo::FileNew, "", FALSE, FALSE},
      {"/Embedding", CCommandLineInfo::FileNew, "", TRUE, FALSE},
      {"-automation", CCommandLineInfo::FileNew, "", FALSE, TRUE},
      {"/home/u/pic.png", CCommandLineInfo::FileOpen, "/home/u/pic.png", FALSE, FALSE},
      {"/p \"/home/u/my pic.png\"", CCommandLineInfo::FilePrint, "/home/u/my pic.png", FALSE, FALSE},
      {"/dde", CCommandLineInfo::FileDDE, "", FALSE, FALSE},
      {"/pt /tmp/a.png Printer", CCommandLineInfo::FilePrintTo, "/tmp/a.png", FALSE, FALSE},
      {"/Unregister", CCommandLineInfo::FileOpen, "/Unregister", FALSE, FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    CCommandLineInfo info;
    theTestApp.SetCommandLine(c.line);
    theTestApp.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
    EXPECT_EQ(info.m_bRunAutomated, c.automated);
  }
  theTestApp.SetCommandLine("");
}

// The program's arguments are the words as they are: blanks and double quotes are the names'.
TEST(App, CommandArgumentsAreWordsWhole) {
  struct Case {
    std::vector<const char *> args;
    int command;
    const char *file;
    BOOL embedded;
  } cases[] = {
      {{}, CCommandLineInfo::FileNew, "", FALSE},
      {{"red\".png"}, CCommandLineInfo::FileOpen, "red\".png", FALSE},
      {{"say \"hi\".png"}, CCommandLineInfo::FileOpen, "say \"hi\".png", FALSE},
      {{"\"quoted.png\""}, CCommandLineInfo::FileOpen, "\"quoted.png\"", FALSE},
      {{"blue file \xc3\xa9.png", "green.png"}, CCommandLineInfo::FileOpen, "blue file \xc3\xa9.png", FALSE},
      {{"/Embedding", "a \"b"}, CCommandLineInfo::FileOpen, "a \"b", TRUE},
      {{"-p", "x y.png"}, CCommandLineInfo::FilePrint, "x y.png", FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    std::vector<char *> argv;
    for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);  // as the system ends them
    CCommandLineInfo info;
    theTestApp.SetCommandLine("ignored.png");
    theTestApp.SetCommandArguments(int(argv.size()) - 1, argv.data());
    theTestApp.ParseCommandLine(info);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_bRunEmbedded, c.embedded);
  }
  theTestApp.SetCommandLine("");
}

// The recent-file list names a file of the current folder by its name alone, any other by its
// path, which past the display length (counted in letters) keeps its root and its whole file
// name around "...", with as many of the last folders as fit.
TEST(App, RecentFileDisplayNames) {
  struct Case {
    const char *path, *cwd, *shown;
  } cases[] = {
      {"/home/u/pics/a.png", "/home/u/pics", "a.png"},
      {"/home/u/pics/a.png", "/home/u/pics/", "a.png"},
      {"/x.png", "/", "x.png"},
      {"/home/u/pics/a.png", "/home/u", "/home/u/pics/a.png"},
      {"/home/ufile.png", "/home/u", "/home/ufile.png"},
      {"/home/user/pictures/holiday/summer-beach-photo.png", "/tmp", "/.../summer-beach-photo.png"},
      {"/home/user/pictures/holiday/2024/b.png", "/tmp", "/.../holiday/2024/b.png"},
      {"/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBA\xD0\xB8/"
       "\xD0\xBF\xD0\xBB\xD1\x8F\xD0\xB6.png",
       "/tmp", "/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBA\xD0\xB8/"
               "\xD0\xBF\xD0\xBB\xD1\x8F\xD0\xB6.png"},  // 22 letters in 37 bytes
      {"/home/user/\xD0\x91\xD1\x83\xD0\xBC\xD0\xB0\xD0\xB3\xD0\xB8/"
       "\xD0\x9E\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.png",
       "/tmp", "/.../\xD0\x91\xD1\x83\xD0\xBC\xD0\xB0\xD0\xB3\xD0\xB8/"
               "\xD0\x9E\xD1\x82\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE.png"},
      {"/a-very-long-file-name-for-the-menu-entry.png", "/tmp", "/a-very-long-file-name-for-the-menu-entry.png"},
  };
  CRecentFileList list(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 1, 30);
  for (const Case &c : cases) {
    list[0] = c.path;
    CString name;
    ASSERT_TRUE(list.GetDisplayName(name, 0, c.cwd, int(strlen(c.cwd)))) << c.path;
    EXPECT_STREQ(LPCSTR(name), c.shown) << c.path << " in " << c.cwd;
  }
}

// A recent-file entry is the file's whole path, however long, made full from the current
// folder, and comes back whole from the settings file.
TEST(App, RecentFileEntriesKeepTheirWholePath) {
  char dir[] = "/tmp/lvfwlongXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir(dir), 0);
  const std::string deep = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(60, 'c') + ".lvw";
  struct Case {
    std::string given, kept;
  } cases[] = {
      {"/" + deep, "/" + deep},                              // 306 bytes
      {deep, std::string(dir) + "/" + deep},                 // from the current folder
      {"/" + deep + "/" + deep, "/" + deep + "/" + deep},    // 611 bytes
      {"x/../short.lvw", std::string(dir) + "/short.lvw"},
  };
  const std::string ini = std::string(dir) + "/test.INI";
  LPCSTR savedProfile = theTestApp.m_pszProfileName;
  theTestApp.m_pszProfileName = ini.c_str();
  for (const Case &c : cases) {
    CRecentFileList list(ID_FILE_MRU_FILE1, "Recent Long List", "File%d", 2, 30);
    list.Add(c.given.c_str());
    EXPECT_EQ(std::string(LPCSTR(list[0])), c.kept) << c.given.size() << " bytes given";
    list.WriteList();
    CRecentFileList back(ID_FILE_MRU_FILE1, "Recent Long List", "File%d", 2, 30);
    back.ReadList();
    EXPECT_EQ(std::string(LPCSTR(back[0])), c.kept) << "read back";
  }
  theTestApp.m_pszProfileName = savedProfile;
  ASSERT_EQ(chdir(cwd), 0);
  std::filesystem::remove_all(dir);
}

TEST(App, RecentFilesInTheSettingsFile) {
  char dir[] = "/tmp/lvfwappXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string ini = std::string(dir) + "/test.INI";
  LPCSTR savedProfile = theTestApp.m_pszProfileName;
  theTestApp.m_pszProfileName = ini.c_str();
  theTestApp.LoadStdProfileSettings(4);
  for (const char *f : {"/a/1.png", "/a/2.png", "/a/3.png", "/a/4.png", "/a/5.png", "/a/2.png"})
    theTestApp.AddToRecentFileList(f);
  theTestApp.SaveStdProfileSettings();
  char value[256];
  struct {
    const char *key;
    const char *path;
  } expect[] = {{"File1", "/a/2.png"}, {"File2", "/a/5.png"}, {"File3", "/a/4.png"}, {"File4", "/a/3.png"}, {"File5", ""}};
  for (auto &e : expect) {
    GetPrivateProfileStringA("Recent File List", e.key, "", value, sizeof value, ini.c_str());
    EXPECT_STREQ(value, e.path) << e.key;
  }
  // The menu shows the list from the first item's place, numbered.
  HMENU popup = ::CreatePopupMenu();
  ::AppendMenuA(popup, MF_STRING, ID_FILE_NEW, "New");
  ::AppendMenuA(popup, MF_STRING, ID_FILE_MRU_FILE1, "Recent File");
  ::AppendMenuA(popup, MF_STRING, ID_APP_EXIT, "Exit");
  CCmdUI ui;
  ui.m_hMenu = popup;
  ui.m_nIndex = 1;
  ui.m_nID = ID_FILE_MRU_FILE1;
  ui.m_nIndexMax = 3;
  ui.DoUpdate(&theTestApp, TRUE);
  ASSERT_EQ(::GetMenuItemCount(popup), 6);
  char text[64];
  ::GetMenuStringA(popup, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&1 /a/2.png");
  EXPECT_EQ(::GetMenuItemID(popup, 4), UINT(ID_FILE_MRU_FILE4));
  EXPECT_EQ(::GetMenuItemID(popup, 5), UINT(ID_APP_EXIT));
  ::DestroyMenu(popup);
  // An entry naming a file that cannot be opened leaves the list.
  ::SendMessageA(nullptr, 0, 0, 0);
  EXPECT_TRUE(theTestApp.OnCmdMsg(ID_FILE_MRU_FILE1 + 1, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ((*theTestApp.m_pRecentFileList)[1], "/a/4.png");
  theTestApp.LoadStdProfileSettings(0);
  theTestApp.m_pszProfileName = savedProfile;
  unlink(ini.c_str());
  rmdir(dir);
}
