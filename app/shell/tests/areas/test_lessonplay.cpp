// The shipped lessons played with "delay 0" on the program's own windows and tool modules,
// headless, from the application's idle time to their ends.
#include <hostapi.h>
#include <fraglib.h>
#include <hostsel.h>
#include <layer.h>
#include <layermgr.h>
#include <langcmds.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../shelltest.h"
#include "docopen.h"
#include "tutordlg.h"

namespace {

std::string LpBin() {
  char self[4096] = "";
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::filesystem::path(std::string(self, size_t(n))).parent_path().string() : std::string();
}

HWND LpItem(int id) { return App().m_tutorial ? ::GetDlgItem(App().m_tutorial->m_hWnd, id) : nullptr; }

DWORD LpMenuDelay() {
  DWORD d = 0;
  ::SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &d, 0);
  return d;
}

// The shipped lessons and their picture in the program folder's "Tutor", each lesson with
// "delay 0" in front. Answers the lessons' names.
std::vector<std::string> LpInstallLessons() {
  const std::string from = LpBin() + "/Tutor", to = ShellTest::dir + "/Tutor";
  std::filesystem::create_directories(to);
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(from)) {
    const std::filesystem::path p = e.path();
    if (p.extension() == ".lvt") {
      std::ifstream in(p, std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::ofstream(to + "/" + p.filename().string(), std::ios::binary) << "delay 0\n" << text;
      names.push_back(p.stem().string());
    } else {
      std::filesystem::copy_file(p, to + "/" + p.filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  return names;
}

// The commands posted to the main frame (as a chosen menu item posts them).
std::vector<UINT> g_lpCommands;
LRESULT CALLBACK LpCommandHook(int code, WPARAM w, LPARAM l) {
  const auto *m = reinterpret_cast<const MSG *>(l);
  if (code == HC_ACTION && w == PM_REMOVE && m->message == WM_COMMAND && !m->lParam && App().m_mainFrame &&
      m->hwnd == App().m_mainFrame->m_hWnd)
    g_lpCommands.push_back(LOWORD(m->wParam));
  return CallNextHookEx(nullptr, code, w, l);
}

std::vector<std::string> g_lpBoxes;
int LpRecordBox(HWND, LPCSTR text, LPCSTR, UINT, void *) {
  g_lpBoxes.push_back(text);
  return IDOK;
}

// The active selection's bounding rectangle on the active image window (width 0 when none).
LVRECT LpSelectionBounds() {
  LVRECT r{};
  FRAGMENT *sel = App().m_activeImage ? LVGetImageFrg(GlobalSite(), App().m_activeImage, 0, 0) : nullptr;
  if (sel) {
    GetFragmentBoundRect(sel, &r);
    DeleteFragment(sel);
  }
  return r;
}

// Chooses a lesson in the tutorial window's list, as the user does.
void LpChoose(const std::string &name) {
  HWND combo = LpItem(CTutorDlg::IDC_LESSON);
  const LRESULT k = ::SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
  ASSERT_NE(k, CB_ERR) << name;
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(k), 0);
  ::SendMessageA(App().m_tutorial->m_hWnd, WM_COMMAND, MAKEWPARAM(CTutorDlg::IDC_LESSON, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

// What a lesson leaves: its documents closed unsaved, its tool windows closed.
void LpCleanUp() {
  for (CLvex40Doc *d : docwin::Documents()) {
    docwin::SetModified(d, 0);
    docwin::Close(d);
  }
  App().m_mainFrame->SendMessage(WM_COMMAND, 33066, 0);
  ShellTest::Pump();
}

// Plays from idle time as the program's loop does, pressing "Next" whenever the lesson waits,
// until the lesson is over. pause is called at every wait ("home").
template <class F>
int LpPlay(F pause, int limit = 4000) {
  int waits = 0;
  for (int round = 0; round < limit; ++round) {
    ShellTest::Pump();
    CTutorDlg *t = App().m_tutorial;
    if (!t) return waits;
    if (CTutorDlg::s_step) {
      App().OnIdle(1000);
      continue;
    }
    if (!::IsWindowEnabled(LpItem(CTutorDlg::IDC_NEXT))) return waits;
    pause(waits++);
    ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(CTutorDlg::IDC_NEXT, BN_CLICKED),
                   reinterpret_cast<LPARAM>(LpItem(CTutorDlg::IDC_NEXT)));
  }
  ADD_FAILURE() << "the lesson did not end";
  return waits;
}

// The active layer's image (a reference of the caller's), or null.
ZkWA2000::WA *LpImage(CLvex40Doc *d) {
  CLayersManager *m = d ? d->Layers() : nullptr;
  CLayer *l = m && m->GetLayerCount() > 0 ? m->GetLayerAt(0) : nullptr;
  return l ? l->GetImage() : nullptr;
}

// A 24-bit work area's pixels, rows from the work area's first.
std::vector<uint8_t> LpRows(ZkWA2000::WA *wa) {
  std::vector<uint8_t> out;
  if (!wa) return out;
  ZkWA2000::Ptr<ZkWA2000::WA::Access> a = wa->GetAccess();
  const size_t bytes = size_t(wa->GetW()) * 3;
  for (int r = 0; r < wa->GetH(); ++r) {
    const uint8_t *row = static_cast<const uint8_t *>(a->GetReadRow(r));
    out.insert(out.end(), row, row + bytes);
  }
  return out;
}

// The active layer's pixels.
std::vector<uint8_t> LpPixels(CLvex40Doc *d) {
  ZkWA2000::WA *wa = LpImage(d);
  std::vector<uint8_t> out = LpRows(wa);
  if (wa) wa->Release();
  return out;
}

}  // namespace


// "First Steps" as shipped, on the program's own menus and tool modules: File, Open and the file
// dialog open the lesson's picture; Selection, Rectangle and a drag over the picture select a
// part of it; Tools, Processings, Heavy Sharpening opens the filter's window beside the picture
// and its Apply runs it on the selected part alone; the user closes the filter's window as the
// lesson asks, and the picture holds one run of the filter; Edit, Undo gives the picture back.
// Each menu path gives the menu delay back; Cancel at the end closes the tutorial window.
TEST(LessonPlay, FirstStepsOpensSelectsFiltersAndUndoes) {
  CLvex40App &app = App();
  LVSITE *s = GlobalSite();
  LpInstallLessons();
  const WORD sharpen = LVGetRegToolIDNumber(s, "heavysharp_filt");
  ASSERT_NE(sharpen, 0) << "the shipped filter module";
  DWORD delay = 0;
  ASSERT_TRUE(::SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0));
  ::SystemParametersInfoA(SPI_SETMENUSHOWDELAY, 333, nullptr, 0);
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(LpRecordBox, nullptr);
  g_lpBoxes.clear();
  g_lpCommands.clear();
  ASSERT_TRUE(docwin::Documents().empty());
  HHOOK hook = ::SetWindowsHookExA(WH_GETMESSAGE, LpCommandHook, nullptr, ::GetCurrentThreadId());
  app.m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  ASSERT_TRUE(app.m_tutorial);
  LpChoose("First Steps");

  CLvex40Doc *doc = nullptr;
  std::vector<uint8_t> original, applied;
  ZkWA2000::WA *once = nullptr;  // the picture as opened, for one run of the filter
  LVRECT selected{};
  size_t changed = 0, outside = 0;
  const int waits = LpPlay([&](int w) {
    // waits: 0 welcome, 1 opened, 2 selected, 3 filtered, 4 undone
    SCOPED_TRACE("wait " + std::to_string(w));
    EXPECT_EQ(LpMenuDelay(), 333u);
    if (w == 0) {
      EXPECT_TRUE(docwin::Documents().empty());
      return;
    }
    ASSERT_EQ(docwin::Documents().size(), 1u);
    if (w == 1) {
      doc = docwin::Documents()[0];
      EXPECT_EQ(std::filesystem::path(docwin::Path(doc)).filename(), "Sample.png");
      original = LpPixels(doc);
      EXPECT_EQ(original.size(), 240u * 160u * 3u);
      ZkWA2000::WA *image = LpImage(doc);
      ASSERT_TRUE(image);
      once = NewWA(image->GetType(), image->GetW(), image->GetH(), nullptr);
      ASSERT_TRUE(once && ZkWA2000::ReadWriteWA::Copy(once, POINT{0, 0}, image, POINT{0, 0}, image->GetW(),
                                                       image->GetH(), 12));
      image->Release();
      EXPECT_EQ(LpSelectionBounds().width, 0);
      return;
    }
    ASSERT_EQ(docwin::Documents()[0], doc);
    const std::vector<uint8_t> now = LpPixels(doc);
    ASSERT_EQ(now.size(), original.size());
    if (w == 2) {
      // the drag from 20 % to 80 % across and 25 % to 75 % down the window
      selected = LpSelectionBounds();
      EXPECT_EQ(selected.x, 48);
      EXPECT_EQ(selected.width, 144);
      EXPECT_EQ(selected.y, 40);
      EXPECT_EQ(selected.height, 80);
      EXPECT_TRUE(now == original);
    } else if (w == 3) {
      // the lesson asks the user to close the filter's window: done by its close box, as the
      // window manager sends it. The picture then holds the one Apply, without the preview
      // of a second one that the open window shows
      LVTOOLWND *tw = LVGetActivePaneDialog(s);
      ASSERT_TRUE(tw) << "the filter's window";
      ::SendMessageA(LVGetPaneDialogWindow(s, tw), WM_SYSCOMMAND, SC_CLOSE, 0);
      ShellTest::Pump();
      EXPECT_FALSE(LVGetActivePaneDialog(s)) << "the filter's window closed";
      applied = LpPixels(doc);
      ASSERT_EQ(applied.size(), original.size());
      for (size_t k = 0; k < applied.size(); ++k) {
        if (applied[k] == original[k]) continue;
        ++changed;
        const int x = int(k / 3 % 240), y = int(k / 3 / 240);
        if (x < selected.x || x >= selected.x + selected.width || y < selected.y || y >= selected.y + selected.height)
          ++outside;
      }
    } else if (w == 4) {
      EXPECT_FALSE(LVGetActivePaneDialog(s)) << "no window opened again";
      EXPECT_TRUE(now == original) << "undone";
    }
  });
  ::UnhookWindowsHookEx(hook);
  EXPECT_EQ(waits, 5);
  EXPECT_GT(changed, 1000u) << "the filter ran";
  EXPECT_EQ(outside, 0u) << "the filter stayed in the selection";
  // the picture holds the filter run once over the rectangle, as the script's runner runs it
  ASSERT_TRUE(once);
  FRAGMENT *rect = CreateRectFrg(&selected, 0);
  EXPECT_EQ(ExecuteToolOnImage("heavysharp_filt", once, "", "", &rect, 0, 0), 1);
  DeleteFragment(rect);
  EXPECT_TRUE(LpRows(once) == applied) << "the picture holds one Apply of the filter";
  once->Release();
  EXPECT_TRUE(g_lpBoxes.empty()) << g_lpBoxes[0];
  // File, Open; Selection, Rectangle; the filter; Edit, Undo (the navigator's updates left out)
  std::vector<UINT> chosen;
  for (UINT id : g_lpCommands)
    if (id != 32935) chosen.push_back(id);
  EXPECT_EQ(chosen, (std::vector<UINT>{57601, 33089, app.m_toolMenus->CommandFromToolId(sharpen), 57643}));
  // the end: "Next" off, Cancel on; Cancel closes the window and the delay is the user's
  ASSERT_TRUE(app.m_tutorial);
  EXPECT_FALSE(::IsWindowEnabled(LpItem(CTutorDlg::IDC_NEXT)));
  ASSERT_TRUE(::IsWindowEnabled(LpItem(IDCANCEL)));
  ::SendMessageA(app.m_tutorial->m_hWnd, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(LpItem(IDCANCEL)));
  ShellTest::Pump();
  EXPECT_FALSE(app.m_tutorial);
  EXPECT_EQ(app.m_tutorialRunning, 0);
  EXPECT_EQ(LpMenuDelay(), 333u);
  ::SystemParametersInfoA(SPI_SETMENUSHOWDELAY, delay, nullptr, 0);
  LvSetMessageBoxHandler(old, nullptr);
  LpCleanUp();
}

// Every lesson in "Tutor" beside the program plays to its end with "delay 0": no word it does
// not know, the menu delay back after it, and its windows closed by the tutorial's reset before
// the next one.
TEST(LessonPlay, EveryShippedLessonPlaysToItsEnd) {
  CLvex40App &app = App();
  const std::vector<std::string> names = LpInstallLessons();
  ASSERT_FALSE(names.empty());
  DWORD delay = 0;
  ::SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
  LVMSGBOXHANDLER old = LvSetMessageBoxHandler(LpRecordBox, nullptr);
  app.m_mainFrame->SendMessage(WM_COMMAND, 32861, 0);
  ASSERT_TRUE(app.m_tutorial);
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    g_lpBoxes.clear();
    LpChoose(name);
    ASSERT_EQ(app.m_tutorial->m_lesson, name);
    LpPlay([](int) {});
    ASSERT_TRUE(app.m_tutorial);
    EXPECT_TRUE(app.m_tutorial->m_player.Remaining().empty());
    EXPECT_FALSE(::IsWindowEnabled(LpItem(CTutorDlg::IDC_NEXT)));
    EXPECT_TRUE(g_lpBoxes.empty()) << g_lpBoxes[0];
    EXPECT_EQ(LpMenuDelay(), delay);
  }
  ::SendMessageA(app.m_tutorial->m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  ShellTest::Pump();
  EXPECT_FALSE(app.m_tutorial);
  EXPECT_EQ(LpMenuDelay(), delay);
  LvSetMessageBoxHandler(old, nullptr);
  LpCleanUp();
}
