// Save As, Save of an untitled image and Export through the main frame: the program's save
// dialog (owned by the image's top window, the title of the command, the proposed name) and
// what each writes, read back by ImageMagick and by the program's own layered reader.
#include <dlgscript.h>
#include <lvex40doc.h>
#include <lvex40view.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

// Builds a 40x30 gradient in which each pixel differs from its neighbours. The largest products,
// 39 * 6 = 234 and 29 * 8 = 232, still fit a BYTE, so a bigger size would wrap. The caller gets
// the document pointer and has to close it.
void *SdNewImage(const char *title) {
  WA *wa = new WA(16, 40, 30, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) px.SetPixel(x, y, BYTE(x * 6), BYTE(y * 8), 70);
  void *doc = App().CreateNewImage(title, 0, wa, 1, 1);
  // Gives up the test's own reference; wa must not be used after this.
  wa->Release();
  return doc;
}

// Commands sent to the main frame act on the active image, so each test brings its own document
// forward first. The view's parent is the MDI child that gets activated, and the messages are
// pumped before the focus is set. Returns null when the document has no view.
CLvex40View *SdFront(void *doc) {
  CLvex40View *v = docwin::View(doc);
  if (!v) return nullptr;
  ::SendMessageA(App().m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(v->m_hWnd)), 0);
  ShellTest::Pump();
  ::SetFocus(v->m_hWnd);
  return v;
}

// What the save dialog showed: its caption, its proposed name, its owner.
struct SdSeen {
  std::string caption, name;
  HWND owner = nullptr;
};

// The step keeps a reference to seen, so the SdSeen must outlive the script that runs it; the
// tests declare it first. Place this step before the one that enters a name, or the proposed name
// is lost.
dlgscript::Step SdLook(SdSeen &seen) {
  return dlgscript::Look([&seen](HWND dlg) {
    char t[300] = "";
    ::GetWindowTextA(dlg, t, sizeof t);
    seen.caption = t;
    seen.name = dlgscript::Text(dlg, edt1);
    seen.owner = ::GetWindow(dlg, GW_OWNER);
  });
}

bool SdExists(const std::string &path) { return std::filesystem::exists(path); }

std::string SdFrameText(CLvex40View *v) {
  char t[300] = "";
  ::GetWindowTextA(::GetParent(v->m_hWnd), t, sizeof t);
  return t;
}

// Empties the folder, so that a file left by an earlier run can't satisfy an existence check, and
// makes it the default save folder. That is why the tests can enter bare names such as "out.png"
// and expect them under the returned path. The profile entry stays set afterwards.
std::string SdFresh(const char *leaf) {
  const std::string d = ShellTest::dir + "/" + leaf;
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  AfxGetApp()->WriteProfileString("FILES", "DEFAULTSAVEDIR", d.c_str());
  return d;
}

}  // namespace

TEST(SaveDialogs, SaveAsWritesTheChosenFormatAndRetitlesTheWindow) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  const std::string d = SdFresh("saveas");
  struct Case {
    const char *file, *magick;  // ImageMagick's format, or null for the layered format
    bool options;               // the format asks for its options after the name
  } const cases[] = {{"out.png", "PNG", false}, {"out.tif", "TIFF", true}, {"out.LVD", nullptr, false}};
  for (const Case &c : cases) {
    void *doc = SdNewImage("save-as");
    CLvex40View *v = SdFront(doc);
    ASSERT_TRUE(v) << c.file;
    CLvex40Doc *doc40 = ImageDocument(doc);
    // Taken before the command is sent, as the window expected to own the dialog.
    const HWND top = GetActiveImageTopWnd();
    SdSeen seen;
    {
      std::vector<dlgscript::Step> steps{SdLook(seen), dlgscript::FileName(c.file)};
      if (c.options) steps.push_back(dlgscript::Ok());  // the format's own options, as they are
      // The script has to exist before the command goes out, because the dialogs are answered
      // while SendMessage is still running.
      dlgscript::Script user(steps);
      m->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
      ShellTest::Pump();
      EXPECT_EQ(user.Left(), 0u) << c.file;
      EXPECT_EQ(user.Overruns(), 0) << c.file;
    }
    EXPECT_EQ(seen.caption, "Save As") << c.file;
    EXPECT_EQ(seen.owner, top) << c.file;
    const std::string path = d + "/" + c.file;
    ASSERT_TRUE(SdExists(path)) << c.file;
    EXPECT_EQ(std::string(doc40->GetPathName()), path);
    EXPECT_EQ(std::string(doc40->GetTitle()), c.file);
    EXPECT_NE(SdFrameText(v).find(c.file), std::string::npos) << SdFrameText(v);
    EXPECT_FALSE(doc40->IsModified()) << c.file;
    if (c.magick) {
      EXPECT_EQ(ShellTest::Run("identify -format '%m %w %h' '" + path + "'"), std::string(c.magick) + " 40 30");
    } else {
      void *again = CLvex40DocManager::OpenImageFile(path.c_str());
      CLvex40Doc *read = ImageDocument(again);
      ASSERT_TRUE(read) << path;
      EXPECT_TRUE(read->HasLayers() && read->Layers());
      // The document now carries this path, so opening it may hand back doc itself. Closing it
      // here would then close the image that is closed below.
      if (again != doc) App().CloseDocument(again);
    }
    // the folder chosen is remembered for the next save
    EXPECT_EQ(std::string(AfxGetApp()->GetProfileString("FILES", "DEFAULTSAVEDIR", "")), d);
    if (docwin::IsOpen(doc)) App().CloseDocument(doc);
    ShellTest::Pump();
  }
}

TEST(SaveDialogs, SaveOfAnUntitledImageAsksForANameAndCancelWritesNothing) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  m->ShowWindow(SW_SHOWNORMAL);
  const std::string d = SdFresh("saveuntitled");
  void *doc = SdNewImage("untitled-save");
  CLvex40View *v = SdFront(doc);
  ASSERT_TRUE(v);
  CLvex40Doc *doc40 = ImageDocument(doc);
  // The starting state the Cancel rounds compare with: modified, and without a path, which is why
  // Save has to ask for a name.
  ASSERT_TRUE(doc40->IsModified());
  ASSERT_TRUE(doc40->GetPathName().IsEmpty());
  const std::string title(doc40->GetTitle());
  // Types Ctrl+S as keyboard input instead of sending the command, so the frame must be in the
  // foreground and the view must have the focus. Control is released again, or it would stay down
  // for later keys. The dialog runs within this call, so its script must already be alive.
  auto ctrlS = [&] {
    ::SetForegroundWindow(m->m_hWnd);
    LvDriverFlushInput();
    ::SetFocus(v->m_hWnd);
    LvDriverKey(VK_CONTROL, TRUE);
    LvDriverKeyPress('S');
    LvDriverKey(VK_CONTROL, FALSE);
    ShellTest::Pump();
  };
  // Cancel: nothing written, the image keeps its title and stays modified (Save As and Ctrl+S)
  for (int round = 0; round < 2; ++round) {
    SdSeen seen;
    dlgscript::Script user({SdLook(seen), dlgscript::Cancel()});
    // The first round sends the Save As command, the second types the shortcut; both must end in
    // the same dialog.
    if (round == 0) m->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
    else ctrlS();
    ShellTest::Pump();
    EXPECT_EQ(user.Left(), 0u) << round;
    EXPECT_EQ(seen.caption, "Save As") << round;
    // Holds only because SdFresh emptied the folder; the second round also covers what the first
    // one left.
    EXPECT_TRUE(std::filesystem::is_empty(d)) << round;
    EXPECT_EQ(std::string(doc40->GetTitle()), title);
    EXPECT_TRUE(doc40->GetPathName().IsEmpty());
    EXPECT_TRUE(doc40->IsModified());
  }
  // Ctrl+S asks for the name and saves there
  {
    SdSeen seen;
    dlgscript::Script user({SdLook(seen), dlgscript::FileName("named.png")});
    ctrlS();
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  const std::string path = d + "/named.png";
  ASSERT_TRUE(SdExists(path));
  EXPECT_EQ(ShellTest::Run("identify -format '%m %w %h' '" + path + "'"), "PNG 40 30");
  EXPECT_EQ(std::string(doc40->GetPathName()), path);
  EXPECT_EQ(std::string(doc40->GetTitle()), "named.png");
  EXPECT_FALSE(doc40->IsModified());
  App().CloseDocument(doc);
  ShellTest::Pump();
}

TEST(SaveDialogs, ExportWritesACopyAndLeavesTheImageAsItWas) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  const std::string d = SdFresh("export");
  void *doc = SdNewImage("export-me");
  CLvex40View *v = SdFront(doc);
  ASSERT_TRUE(v);
  CLvex40Doc *doc40 = ImageDocument(doc);
  const std::string own = d + "/own.png";
  // Gives the image a path without writing a file there, and FALSE keeps it off the recent file
  // list. The later check that own.png does not exist depends on this.
  doc40->SetPathName(own.c_str(), FALSE);
  // Set by hand so that the check after the export can tell whether the flag was cleared.
  doc40->SetModifiedFlag(TRUE);
  SdSeen seen;
  {
    dlgscript::Script user({SdLook(seen), dlgscript::FileName("copy.tif"), dlgscript::Ok()});
    m->SendMessage(WM_COMMAND, 32812, 0);
    ShellTest::Pump();
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  EXPECT_EQ(seen.caption, "Save As");
  // A prefix test: searching backwards from position 0 can match only at the start, so "copy of
  // own.png" gives 0 and a name with the words further on gives npos.
  EXPECT_EQ(seen.name.rfind("copy of own", 0), 0u) << seen.name;
  const std::string copy = d + "/copy.tif";
  ASSERT_TRUE(SdExists(copy));
  EXPECT_EQ(ShellTest::Run("identify -format '%m %w %h' '" + copy + "'"), "TIFF 40 30");
  EXPECT_FALSE(SdExists(own));
  EXPECT_EQ(std::string(doc40->GetPathName()), own);
  EXPECT_EQ(std::string(doc40->GetTitle()), "own.png");
  EXPECT_TRUE(doc40->IsModified());
  // Cancel writes nothing
  {
    dlgscript::Script user({dlgscript::Cancel()});
    m->SendMessage(WM_COMMAND, 32812, 0);
    ShellTest::Pump();
    EXPECT_EQ(user.Left(), 0u);
  }
  // Counts the folder's entries after both runs: copy.tif from the first and nothing from the
  // cancelled one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), std::filesystem::directory_iterator()), 1);
  App().CloseDocument(doc);
  ShellTest::Pump();
}

TEST(SaveDialogs, AfterSaveAsTheOldFileOpensAsItselfAndTheNewNameIsTheOpenImage) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  const std::string d = SdFresh("saveasopen");
  const std::string old = d + "/first.png", renamed = d + "/second.png";
  // The echo runs only if convert succeeded, so "ok" proves the source file was made.
  ASSERT_EQ(ShellTest::Run("convert -size 12x8 xc:'#204060' '" + old + "' && echo ok"), "ok");
  void *doc = CLvex40DocManager::OpenImageFile(old.c_str());
  ASSERT_TRUE(doc);
  ASSERT_TRUE(SdFront(doc));
  // saved under another name
  {
    dlgscript::Script user({dlgscript::FileName("second.png")});
    m->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
    ShellTest::Pump();
    EXPECT_EQ(user.Left(), 0u);
  }
  ASSERT_TRUE(SdExists(renamed));
  EXPECT_STREQ(DocumentPathName(doc), renamed.c_str());
  // the new name is the open image: its window comes forward, nothing new opens
  const size_t open = docwin::Documents().size();
  // Compares document pointers: the same document must come back, not a second one with equal
  // contents.
  EXPECT_EQ(CLvex40DocManager::OpenImageFile(renamed.c_str()), doc);
  EXPECT_EQ(docwin::Documents().size(), open);
  // the old file is no longer open: it opens in a window of its own, as it is on disk
  void *first = CLvex40DocManager::OpenImageFile(old.c_str());
  ASSERT_TRUE(first);
  EXPECT_NE(first, doc);
  // One more than before, since first.png gets its own document beside the renamed one.
  EXPECT_EQ(docwin::Documents().size(), open + 1);
  EXPECT_STREQ(DocumentPathName(first), old.c_str());
  EXPECT_EQ(std::string(ImageDocument(first)->GetTitle()), "first.png");
  App().CloseDocument(first);
  App().CloseDocument(doc);
  ShellTest::Pump();
}

TEST(OpenDialog, EveryNameChosenOpensInTheDialogsOrder) {
  CMainFrame *m = App().m_mainFrame;
  ASSERT_TRUE(m && m->m_hWnd);
  const std::string d = ShellTest::dir + "/openseveral";
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  // Set by hand because SdFresh changes only the save folder.
  AfxGetApp()->WriteProfileString("FILES", "DEFAULTOPENDIR", d.c_str());
  for (const char *name : {"one.png", "two.png", "three.png"})
    ASSERT_EQ(ShellTest::Run("convert -size 8x6 xc:gray '" + d + "/" + name + "' && echo ok"), "ok");
  const size_t open = docwin::Documents().size();
  {
    // Several names are entered quoted and separated by spaces. Their order is neither
    // alphabetical nor that of creation, so a sorted result would fail, and two.png is left out to
    // show that only chosen files open.
    dlgscript::Script user({dlgscript::FileName("\"three.png\" \"one.png\"")});
    m->SendMessage(WM_COMMAND, 57601, 0);  // File > Open
    ShellTest::Pump();
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  std::vector<CLvex40Doc *> docs = docwin::Documents();
  ASSERT_EQ(docs.size(), open + 2);
  // New documents are expected at the end of the list: with 2 open before, three.png is at index 2
  // and one.png at 3.
  EXPECT_EQ(std::string(docwin::Path(docs[open])), d + "/three.png");
  EXPECT_EQ(std::string(docwin::Path(docs[open + 1])), d + "/one.png");
  // docs is the test's own vector, so closing documents does not shift the entries being walked.
  for (size_t i = open; i < docs.size(); ++i) App().CloseDocument(docs[i]);
  ShellTest::Pump();
}
