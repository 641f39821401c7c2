// The tutorial window: started by the application's command, lessons played from idle time
// with "delay 0" over the program's own windows, headless, to their end.
#include <lvex40doc.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <dialogscript.h>
#include <langwnd.h>

#include "docopen.h"
#include "shelltest.h"
#include "tutordlg.h"

namespace {

std::vector<std::string> g_tdBoxes;
int TdRecordBox(HWND, LPCSTR text, LPCSTR, UINT, void *) {
  g_tdBoxes.push_back(text);
  return IDOK;
}

std::string TdFolder() { return ShellTest::dir + "/Tutor"; }

void TdWriteLesson(const std::string &name, const std::string &text) {
  std::filesystem::create_directories(TdFolder());
  std::ofstream(TdFolder() + "/" + name, std::ios::binary) << text;
}

HWND TdItem(int id) { return App().m_tutorial ? ::GetDlgItem(App().m_tutorial->m_hWnd, id) : nullptr; }

std::string TdText(HWND h) {
  char b[1024] = "";
  ::GetWindowTextA(h, b, sizeof b);
  return b;
}

// Plays from idle time as the program's loop does, pressing "Next" whenever the lesson waits,
// until the lesson is over (at most limit rounds). pause is called at every wait ("home").
template <class F>
int TdPlay(F pause, int limit = 2000) {
  int waits = 0;
  for (int round = 0; round < limit; ++round) {
    ShellTest::Pump();
    CTutorDlg *t = App().m_tutorial;
    if (!t) return waits;
    if (CTutorDlg::s_step) {
      App().OnIdle(1000);
      continue;
    }
    if (!::IsWindowEnabled(TdItem(CTutorDlg::IDC_NEXT))) return waits;  // the end of the lesson
    pause(waits++);
    ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(CTutorDlg::IDC_NEXT, BN_CLICKED),
                   reinterpret_cast<LPARAM>(TdItem(CTutorDlg::IDC_NEXT)));
  }
  ADD_FAILURE() << "the lesson did not end";
  return waits;
}

void TdCancel() {
  if (CTutorDlg *t = App().m_tutorial) ::SendMessageA(t->m_hWnd, WM_COMMAND, IDCANCEL, 0);
  ShellTest::Pump();
}

DWORD TdMenuDelay() {
  DWORD d = 0;
  ::SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &d, 0);
  return d;
}

// The position path of a menu item found by its text (ampersands dropped), depth first.
bool TdFindPath(HMENU m, const std::string &text, std::vector<int> *path) {
  for (int k = 0; k < ::GetMenuItemCount(m); ++k) {
    char b[260] = "";
    ::GetMenuStringA(m, UINT(k), b, sizeof b, MF_BYPOSITION);
    std::string t;
    for (const char *p = b; *p; ++p)
      if (*p != '&') t += *p;
    path->push_back(k);
    if (t == text) return true;
    if (HMENU sub = ::GetSubMenu(m, k))
      if (TdFindPath(sub, text, path)) return true;
    path->pop_back();
  }
  return false;
}

}  // namespace

TEST(Tutorial, RefusedWhileAnImageIsOpenAndDisabledWhileItRuns) {
  CLvex40App &a = App();
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(TdRecordBox, nullptr);
  g_tdBoxes.clear();
  auto *wa = new ZkWA2000::WA(16, 8, 8, nullptr, true);
  void *d = a.CreateNewImage("open", 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
  ASSERT_TRUE(a.m_activeImage);
  a.m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  ASSERT_EQ(g_tdBoxes.size(), 1u);
  EXPECT_EQ(g_tdBoxes[0], "Please close all images before running the tutorial.");
  EXPECT_FALSE(a.m_tutorial);
  EXPECT_EQ(a.m_tutorialRunning, 0);
  a.CloseDocument(d);
  ShellTest::Pump();
  // with no image the command starts the tutorial and is disabled until it ends
  TdWriteLesson("Only.lvt", "text \"first\" home text second");
  a.m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  ASSERT_TRUE(a.m_tutorial && a.m_tutorial->m_hWnd);
  EXPECT_EQ(a.m_tutorialRunning, 1);
  struct Probe : CCmdUI {
    BOOL enabled = TRUE;
    void Enable(BOOL on) override { enabled = on; }
  } probe;
  probe.m_nID = 32861;
  a.OnUpdateTutorial(&probe);
  EXPECT_FALSE(probe.enabled);
  TdCancel();
  EXPECT_FALSE(a.m_tutorial);
  EXPECT_EQ(a.m_tutorialRunning, 0);
  probe.enabled = FALSE;
  a.OnUpdateTutorial(&probe);
  EXPECT_TRUE(probe.enabled);
  LvSetMessageBoxHandler(old, nullptr);
  std::filesystem::remove_all(TdFolder());
}

TEST(Tutorial, WordsShowTextsClickControlsWaitForNextAndEnd) {
  CLvex40App &a = App();
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(TdRecordBox, nullptr);
  g_tdBoxes.clear();
  // two lessons, listed sorted, the first one played; the second one's extension in capitals
  TdWriteLesson("B lesson.LVT", "text other");
  TdWriteLesson("A lesson.lvt",
                "delay 0 text \"Two\\nlines\" home\r\n"
                "setcheck 4242 setcheck 4242 click 4243 click IDAPPLY wait x flurb setedge 9 -3 mainwnd toolwnd layerwnd position 100@100 0@0 "
                "text done");
  // a check box and a button of a dialog of this process on the screen for the lesson
  HWND host = ::CreateWindowExA(0, "Static", "host", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_TRUE(host);
  HWND check = ::CreateWindowExA(0, "Button", "check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10, 80, 20, host,
                                 HMENU(4242), nullptr, nullptr);
  HWND button = ::CreateWindowExA(0, "Button", "push", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 100, 10, 80, 20, host,
                                  HMENU(4243), nullptr, nullptr);
  ASSERT_TRUE(check && button);
  const DWORD delay = TdMenuDelay();
  a.m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  CTutorDlg *t = a.m_tutorial;
  ASSERT_TRUE(t && t->m_hWnd);
  HWND combo = TdItem(CTutorDlg::IDC_LESSON);
  ASSERT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(TdText(combo), "A lesson");
  EXPECT_EQ(t->m_lesson, "A lesson");
  // the window sits at the bottom-right corner of the main window
  RECT mr{}, tr{};
  ::GetWindowRect(a.m_mainFrame->m_hWnd, &mr);
  ::GetWindowRect(t->m_hWnd, &tr);
  EXPECT_EQ(tr.right, mr.right);
  EXPECT_EQ(tr.bottom, mr.bottom);
  int waits = TdPlay([&](int n) {
    if (n == 0) {
      EXPECT_EQ(TdText(TdItem(CTutorDlg::IDC_EXPLANATION)), "Two\r\nlines");
    }
  });
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(TdText(TdItem(CTutorDlg::IDC_EXPLANATION)), "done");
  // setcheck checked the box (the second time it was checked already); click toggled the other; "flurb" was shown and played on
  EXPECT_EQ(::SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(::SendMessageA(button, BM_GETCHECK, 0, 0), BST_CHECKED);
  ASSERT_EQ(g_tdBoxes.size(), 1u);
  EXPECT_EQ(g_tdBoxes[0], "flurb");
  EXPECT_EQ(t->m_target, 4);
  EXPECT_EQ(t->m_speed, 0u);
  // at the end "Next" is disabled and the window stays
  EXPECT_FALSE(::IsWindowEnabled(TdItem(CTutorDlg::IDC_NEXT)));
  EXPECT_EQ(CTutorDlg::s_step, 0);
  ASSERT_EQ(a.m_tutorial, t);
  // another lesson chosen: it is loaded and plays
  ::SendMessageA(combo, CB_SETCURSEL, 1, 0);
  ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(CTutorDlg::IDC_LESSON, CBN_SELCHANGE), LPARAM(combo));
  EXPECT_EQ(t->m_lesson, "B lesson");
  TdPlay([](int) {});
  EXPECT_EQ(TdText(TdItem(CTutorDlg::IDC_EXPLANATION)), "other");
  // the close box ends it; the menu delay is what it was
  ::SendMessageA(t->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  ShellTest::Pump();
  EXPECT_FALSE(a.m_tutorial);
  EXPECT_EQ(TdMenuDelay(), delay);
  ::DestroyWindow(host);
  LvSetMessageBoxHandler(old, nullptr);
  std::filesystem::remove_all(TdFolder());
}

TEST(Tutorial, MenuPathsChooseTheCommandAndTheMenuDelayComesBack) {
  CLvex40App &a = App();
  ::SystemParametersInfoA(SPI_SETMENUSHOWDELAY, 333, nullptr, 0);
  // View (2), Macros Window (4): the script window opens; the lesson then ends inside a menu path
  TdWriteLesson("Menus.lvt", "delay 0 menu 2 4 text shown menu 2");
  const int existed = a.m_mainFrame->m_scriptExists && a.m_mainFrame->m_script &&
                      ::IsWindowVisible(a.m_mainFrame->m_script->m_hWnd);
  a.m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  ASSERT_TRUE(a.m_tutorial);
  TdPlay([](int) {});
  EXPECT_EQ(TdText(TdItem(CTutorDlg::IDC_EXPLANATION)), "shown");
  ShellTest::Pump();
  if (!existed) {
    EXPECT_TRUE(a.m_mainFrame->m_scriptExists && a.m_mainFrame->m_script &&
                ::IsWindowVisible(a.m_mainFrame->m_script->m_hWnd));
  }
  EXPECT_EQ(TdMenuDelay(), 333u);
  TdCancel();
  EXPECT_EQ(TdMenuDelay(), 333u);
  std::filesystem::remove_all(TdFolder());
}

TEST(Tutorial, ModalDialogsLetTheLessonGoOnInsideThem) {
  // the hook takes the no-idle style off modal frames the lesson opens
  TdWriteLesson("Idle.lvt", "home");
  App().m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  ASSERT_TRUE(App().m_tutorial);
  // a dialog template with DS_MODALFRAME | DS_NOIDLEMSG, made modeless so the test can look at it
  struct {
    DLGTEMPLATE t;
    WORD menu, cls, title;
  } tmpl{};
  tmpl.t.style = WS_POPUP | DS_MODALFRAME | DS_NOIDLEMSG;
  tmpl.t.cx = 50;
  tmpl.t.cy = 20;
  HWND h = ::CreateDialogIndirectParamA(nullptr, &tmpl.t, App().m_mainFrame->m_hWnd,
                                        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_TRUE(h);
  EXPECT_EQ(::GetWindowLongA(h, GWL_STYLE) & DS_NOIDLEMSG, 0);
  ::DestroyWindow(h);
  TdCancel();
  // without the tutorial the style stays
  h = ::CreateDialogIndirectParamA(nullptr, &tmpl.t, App().m_mainFrame->m_hWnd,
                                   [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_TRUE(h);
  EXPECT_NE(::GetWindowLongA(h, GWL_STYLE) & DS_NOIDLEMSG, 0);
  ::DestroyWindow(h);
  std::filesystem::remove_all(TdFolder());
}

// The commands posted to the main frame (as a chosen menu item posts them).
std::vector<UINT> g_tdCommands;
LRESULT CALLBACK TdCommandHook(int code, WPARAM w, LPARAM l) {
  const auto *m = reinterpret_cast<const MSG *>(l);
  if (code == HC_ACTION && w == PM_REMOVE && m->message == WM_COMMAND && !m->lParam && App().m_mainFrame &&
      m->hwnd == App().m_mainFrame->m_hWnd)
    g_tdCommands.push_back(LOWORD(m->wParam));
  return CallNextHookEx(nullptr, code, w, l);
}

// The program's first lesson, as shipped, played headless to its end on a picture made with
// PIL: the picture is opened through File, Open and the file dialog, the selection tool is
// chosen from its menu and dragged over the picture, the filter's menu opened, and Edit, Undo
// chosen. The lesson names the filter by its place in the Tools menu of the shipped tool
// modules; the test program loads test modules of its own, whose least area type takes no drags
// and whose tool, once made from a menu, is never let go. So the lesson's filter path ends here
// on the test modules' "Processings" menu (a pop-up: nothing is chosen), and the pixels stay:
// what is checked is that each command of the lesson reached the program, in order.
TEST(Tutorial, FirstLessonPlaysToItsEndOverThePicture) {
  CLvex40App &a = App();
  char self[4096] = "";
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string bin = std::filesystem::path(std::string(self, size_t(n))).parent_path().string();
  std::ifstream in(bin + "/Tutor/First Steps.lvt", std::ios::binary);
  ASSERT_TRUE(in) << "the shipped lesson beside the program";
  std::string lesson((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int> filter;
  ASSERT_TRUE(TdFindPath(a.GetDocumentMenu(), "Invert colours...", &filter));
  ASSERT_EQ(filter.size(), 3u);
  std::string path = "menu " + std::to_string(filter[0]) + " " + std::to_string(filter[1]);
  const size_t at = lesson.find("menu 5 ");
  ASSERT_NE(at, std::string::npos);
  lesson.replace(at, lesson.find('\n', at) - at, path);
  TdWriteLesson("First Steps.lvt", "delay 0\n" + lesson);
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string make = std::string(py) +
                           " -c \"import sys; import numpy as np; from PIL import Image; "
                           "a = np.random.default_rng(7).integers(0, 256, (60, 90, 3), dtype=np.uint8); "
                           "Image.fromarray(a, 'RGB').save(sys.argv[1])\" '" +
                           TdFolder() + "/Sample.png' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);

  ASSERT_TRUE(docwin::Documents().empty());
  g_tdCommands.clear();
  HHOOK hook = ::SetWindowsHookExA(WH_GETMESSAGE, TdCommandHook, nullptr, ::GetCurrentThreadId());
  a.m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  ASSERT_TRUE(a.m_tutorial);
  CLvex40Doc *doc = nullptr;
  COLORREF before = 0;
  const int waits = TdPlay([&](int w) {
    // waits: 0 welcome, 1 opened, 2 selected, 3 filtered, 4 undone
    if (w == 1 && docwin::Documents().size() == 1u) {
      doc = docwin::Documents()[0];
      before = ShellTest::ViewPixel(doc, 45, 30);
    }
  });
  ::UnhookWindowsHookEx(hook);
  TdCancel();
  EXPECT_EQ(waits, 5);
  ASSERT_TRUE(doc);
  ASSERT_EQ(docwin::Documents().size(), 1u);
  EXPECT_EQ(std::filesystem::path(docwin::Path(doc)).filename(), "Sample.png");
  EXPECT_EQ(before, 0xE3A54Fu) << "the picture's pixel (45, 29 from the top)";
  EXPECT_EQ(ShellTest::ViewPixel(doc, 45, 30), before);
  // File, Open; Selection, Rectangle; Edit, Undo (the navigator's updates left out)
  std::vector<UINT> chosen;
  for (UINT id : g_tdCommands)
    if (id != 32935) chosen.push_back(id);
  EXPECT_EQ(chosen, (std::vector<UINT>{57601, 33089, 57643}));
  docwin::SetModified(doc, 0);
  docwin::Close(doc);
  ShellTest::Pump();
  std::filesystem::remove_all(TdFolder());
}
