// No work lost on close: every way of closing an image or the program asks the framework's
// save question once for each modified image (Yes saves to its file, or through Save As for an
// untitled one; No discards; Cancel keeps everything open), and an unmodified image closes
// unasked. What was written is read back by ImageMagick.
#include <dlgscript.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

std::string ClFolder(const char *leaf) {
  const std::string d = ShellTest::dir + "/" + leaf;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  AfxGetApp()->WriteProfileString("FILES", "DEFAULTSAVEDIR", d.c_str());
  return d;
}

// A PNG that ImageMagick wrote with a comment: a file our writer rewrote has none.
void *ClOpenFile(const std::string &path) {
  ShellTest::Run("convert -size 40x30 xc:'#2050c0' -set comment original '" + path + "'");
  return CLvex40DocManager::OpenImageFile(path.c_str());
}
std::string ClComment(const std::string &path) { return ShellTest::Run("identify -format '%c' '" + path + "'"); }

void *ClUntitled(const char *title) {
  WA *wa = new WA(16, 40, 30, nullptr, true);
  void *doc = App().CreateNewImage(title, 0, wa, 1, 1);
  wa->Release();
  return doc;
}

void ClFront(void *doc) {
  CLvex40View *v = docwin::View(doc);
  if (!v) return;
  ::SendMessageA(App().m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(v->m_hWnd)), 0);
  ShellTest::Pump();
  ::SetFocus(v->m_hWnd);
}

// The questions asked since the boxes were cleared: their texts, each checked to be the
// framework's Yes/No/Cancel box.
std::vector<std::string> ClQuestions() {
  std::vector<std::string> out;
  for (int k = 0; k < LvGetMessageBoxCount(); ++k) {
    LVMSGBOXRECORD box = {};
    if (!LvGetMessageBox(k, &box)) continue;
    EXPECT_EQ(UINT(box.type & MB_TYPEMASK), UINT(MB_YESNOCANCEL)) << box.text;
    out.push_back(box.text);
  }
  LvClearMessageBoxes();
  return out;
}

enum ClWay { kFileClose, kCloseBox, kCloseAll, kFrameCloseBox, kFileExit };
const char *const kClWayNames[] = {"File > Close", "the image's close box", "Close All Images",
                                   "the main window's close box", "File > Exit"};

void ClCloseBy(ClWay way, void *doc) {
  CMainFrame *m = App().m_mainFrame;
  ClFront(doc);
  switch (way) {
    case kFileClose: m->SendMessage(WM_COMMAND, 57602, 0); break;
    case kCloseBox: ::SendMessageA(::GetParent(docwin::ViewWindow(doc)), WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case kCloseAll: m->SendMessage(WM_COMMAND, ID_CLOSE_ALL, 0); break;
    case kFrameCloseBox: m->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case kFileExit: m->SendMessage(WM_COMMAND, ID_APP_EXIT, 0); break;
  }
  ShellTest::Pump();
}

}  // namespace

// The ways that close one image, answered Yes, No and Cancel, for an image with a file and an
// untitled one; then an unmodified image, which closes unasked.
TEST(Closing, EachWayOfClosingAnImageAsksOnceAndDoesWhatTheAnswerSays) {
  ASSERT_TRUE(App().m_mainFrame && App().m_mainFrame->m_hWnd);
  const std::string d = ClFolder("closing-image");
  struct Case {
    int answer;
    bool titled, saveAsCancelled, closes;
  } const cases[] = {
      {IDYES, true, false, true},   {IDNO, true, false, true},   {IDCANCEL, true, false, false},
      {IDYES, false, false, true},  {IDNO, false, false, true},  {IDCANCEL, false, false, false},
      {IDYES, false, true, false},  // a cancelled Save As keeps the image
  };
  int n = 0;
  for (ClWay way : {kFileClose, kCloseBox, kCloseAll}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(kClWayNames[way]) + ", answer " + std::to_string(c.answer) +
                   (c.titled ? ", titled" : ", untitled") + (c.saveAsCancelled ? ", Save As cancelled" : ""));
      const std::string file = "img" + std::to_string(++n) + ".png";
      const std::string path = d + "/" + file;
      void *doc = c.titled ? ClOpenFile(path) : ClUntitled(("new" + std::to_string(n)).c_str());
      ASSERT_TRUE(docwin::IsOpen(doc));
      docwin::SetModified(doc, 1);
      LvClearMessageBoxes();
      LvScriptMessageBoxAnswer(c.answer);
      {
        std::vector<dlgscript::Step> steps;
        if (c.answer == IDYES && !c.titled)
          steps.push_back(c.saveAsCancelled ? dlgscript::Cancel() : dlgscript::FileName(file));
        dlgscript::Script user(steps);
        ClCloseBy(way, doc);
        EXPECT_EQ(user.Left(), 0u);
      }
      const std::string name = c.titled ? file : "new" + std::to_string(n);
      EXPECT_EQ(ClQuestions(), std::vector<std::string>{"Save changes to " + name + "?"});
      EXPECT_EQ(docwin::IsOpen(doc), !c.closes);
      const bool written = c.answer == IDYES && !c.saveAsCancelled;
      if (c.titled)
        EXPECT_EQ(ClComment(path), written ? "" : "original");
      else
        EXPECT_EQ(std::filesystem::exists(path), written);
      if (written) {
        EXPECT_EQ(ShellTest::Run("identify -format '%m %w %h' '" + path + "'"), "PNG 40 30");
      }
      if (docwin::IsOpen(doc)) {
        EXPECT_TRUE(docwin::Modified(doc));
        App().CloseDocument(doc);
      }
      ShellTest::Pump();
    }
    // unmodified: closed without a question
    SCOPED_TRACE(kClWayNames[way]);
    void *doc = ClOpenFile(d + "/plain.png");
    ASSERT_TRUE(docwin::IsOpen(doc));
    ASSERT_FALSE(docwin::Modified(doc));
    LvClearMessageBoxes();
    ClCloseBy(way, doc);
    EXPECT_TRUE(ClQuestions().empty());
    EXPECT_FALSE(docwin::IsOpen(doc));
  }
}

// A modified image in two windows: closing one window asks nothing and leaves the image in the
// other; closing the last asks.
TEST(Closing, ClosingOneOfTwoWindowsOfAnImageKeepsTheImage) {
  ASSERT_TRUE(App().m_mainFrame && App().m_mainFrame->m_hWnd);
  void *doc = ClUntitled("twice");
  ASSERT_TRUE(docwin::IsOpen(doc));
  const HWND first = ::GetParent(docwin::ViewWindow(doc));
  const HWND second = ::GetParent(docwin::NewWindow(doc));
  ASSERT_TRUE(first && second && first != second);
  LvClearMessageBoxes();
  LvScriptMessageBoxAnswer(IDCANCEL);  // taken by a question, if one came
  ::SendMessageA(second, WM_SYSCOMMAND, SC_CLOSE, 0);
  ShellTest::Pump();
  EXPECT_TRUE(ClQuestions().empty());
  EXPECT_FALSE(::IsWindow(second));
  ASSERT_TRUE(docwin::IsOpen(doc));
  EXPECT_TRUE(docwin::Modified(doc));
  EXPECT_EQ(::GetParent(docwin::ViewWindow(doc)), first);
  LvScriptMessageBoxAnswer(IDCANCEL);
  ::SendMessageA(first, WM_SYSCOMMAND, SC_CLOSE, 0);
  ShellTest::Pump();
  EXPECT_EQ(ClQuestions(), std::vector<std::string>{"Save changes to twice?"});
  EXPECT_TRUE(::IsWindow(first));
  EXPECT_TRUE(docwin::IsOpen(doc));
  App().CloseDocument(doc);
  ShellTest::Pump();
}

// The program's ways, answered so that it stays: each image is asked in turn (the oldest first)
// until one is kept; a Yes before it has saved that image, every image stays open.
TEST(Closing, TheProgramsWaysAskEveryImageAndCancelKeepsTheProgramAndEveryImage) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  const std::string d = ClFolder("closing-program");
  for (ClWay way : {kFrameCloseBox, kFileExit}) {
    struct Case {
      std::vector<int> answers;
      bool saveAsCancelled;
    } const cases[] = {{{IDCANCEL}, false}, {{IDYES, IDCANCEL}, false}, {{IDNO, IDYES}, true}};
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(kClWayNames[way]) + ", " + std::to_string(c.answers.size()) + " answers");
      const std::string path = d + "/kept.png";
      void *plain = ClOpenFile(d + "/plain.png");
      void *titled = ClOpenFile(path);
      void *untitled = ClUntitled("fresh");
      docwin::SetModified(titled, 1);
      LvClearMessageBoxes();
      for (int a : c.answers) LvScriptMessageBoxAnswer(a);
      {
        std::vector<dlgscript::Step> steps;
        if (c.saveAsCancelled) steps.push_back(dlgscript::Cancel());
        dlgscript::Script user(steps);
        ClCloseBy(way, titled);
        EXPECT_EQ(user.Left(), 0u);
      }
      std::vector<std::string> expected{"Save changes to kept.png?"};
      if (c.answers.size() > 1) expected.push_back("Save changes to fresh?");
      EXPECT_EQ(ClQuestions(), expected);
      ASSERT_TRUE(::IsWindow(m->m_hWnd));
      EXPECT_EQ(App().m_mainFrame, m);
      for (void *doc : {plain, titled, untitled}) EXPECT_TRUE(docwin::IsOpen(doc));
      EXPECT_EQ(ClComment(path), c.answers.front() == IDYES ? "" : "original");
      EXPECT_TRUE(docwin::Modified(untitled));
      for (void *doc : {plain, titled, untitled}) App().CloseDocument(doc);
      ShellTest::Pump();
    }
  }
}

// File > Exit answered for every image: Yes saves the one with a file, No leaves the new one
// unsaved, the unmodified one is not asked, and the program ends.
TEST(ClosingTheProgram, ExitAsksForEachModifiedImageThenEnds) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  const std::string d = ClFolder("closing-exit");
  const std::string path = d + "/saved.png";
  void *plain = ClOpenFile(d + "/plain.png");
  void *titled = ClOpenFile(path);
  void *untitled = ClUntitled("dropped");
  ASSERT_TRUE(plain && titled && untitled);
  docwin::SetModified(titled, 1);
  LvClearMessageBoxes();
  LvScriptMessageBoxAnswer(IDYES);
  LvScriptMessageBoxAnswer(IDNO);
  const HWND frame = m->m_hWnd;
  ClCloseBy(kFileExit, titled);
  EXPECT_EQ(ClQuestions(), (std::vector<std::string>{"Save changes to saved.png?", "Save changes to dropped?"}));
  EXPECT_FALSE(::IsWindow(frame));
  EXPECT_EQ(ClComment(path), "");
  EXPECT_FALSE(std::filesystem::exists(d + "/dropped.png"));
}

// The system's request to end (SIGTERM): no one may be there to answer, so nothing is asked and
// nothing written; the program ends.
TEST(ClosingOnRequest, TheSystemsRequestEndsWithoutQuestions) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  const std::string d = ClFolder("closing-request");
  const std::string path = d + "/left.png";
  void *titled = ClOpenFile(path);
  void *untitled = ClUntitled("unsaved");
  ASSERT_TRUE(titled && untitled);
  docwin::SetModified(titled, 1);
  LvClearMessageBoxes();
  const HWND frame = m->m_hWnd;
  ::PostMessageA(frame, WM_STOPREQUEST, 0, 0);
  ShellTest::Pump();
  EXPECT_TRUE(ClQuestions().empty());
  EXPECT_FALSE(::IsWindow(frame));
  EXPECT_EQ(ClComment(path), "original");
}
