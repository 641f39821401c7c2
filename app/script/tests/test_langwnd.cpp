// The script window driven by its menu commands and keys: append rules, the failing line,
// the save question, ".cmd" bytes, placement, the state carried to a new window, the
// insertion dialogs and printing.
#include <gtest/gtest.h>
#include <langcommand.h>
#include <langrun.h>
#include <langwnd.h>
#include <testhost.h>

#include <windows.h>
#include <win/afx.h>
#include <win/winspool.h>

#include <dlgscript.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

TestHost *LwHost() {
  static TestHost host(std::string(GetLangIniPath()) + ".langwnd.dat", {});
  static bool started = host.Start();
  (void)started;
  return &host;
}

std::string g_lwPickPath;
int g_lwPickAnswer = IDOK;
std::vector<std::pair<UINT, int>> g_lwPicks;
int LwPick(HWND, UINT caption, int mode, std::string &path) {
  g_lwPicks.emplace_back(caption, mode);
  if (g_lwPickAnswer == IDOK) path = g_lwPickPath;
  return g_lwPickAnswer;
}

int LwSucceed(const char *, RunContext *) { return 1; }

std::string LwFile(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct LangWndTest : ::testing::Test {
  TestHost *host = nullptr;
  CLangWnd *w = nullptr;
  int exists = 0;
  fs::path dir;
  LangCommandProc oldSelect = nullptr;

  void SetUp() override {
    host = LwHost();
    SetLangHostSite(&host->site);
    host->profile.clear();
    LvClearMessageBoxes();
    CLangWnd::SetFilePicker(LwPick);
    g_lwPicks.clear();
    g_lwPickAnswer = IDOK;
    dir = fs::temp_directory_path() / ("lvlangwnd" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(dir);
    oldSelect = GetSelectAreaCommand(0)->GetCallback();
    GetSelectAreaCommand(0)->SetCallback(LwSucceed);
    w = Open(TRUE);
  }
  void TearDown() override {
    if (exists && w) w->CloseDiscard();
    GetSelectAreaCommand(0)->SetCallback(oldSelect);
    CLangWnd::SetFilePicker(nullptr);
    fs::remove_all(dir);
  }
  CLangWnd *Open(BOOL visible) {
    auto *n = new CLangWnd;
    EXPECT_TRUE(n->Make(host->mainWnd, visible, &exists));
    return n;
  }
  void Command(UINT id) { ::SendMessageA(w->m_hWnd, WM_COMMAND, id, 0); }
  int Modified() { return int(::SendMessageA(w->Edit(), EM_GETMODIFY, 0, 0)); }
  std::string Setting(const char *key) { return host->profile["LANGWND/" + std::string(key)]; }
};

}  // namespace

TEST_F(LangWndTest, AppendRules) {
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(Setting("SHOW"), "1");
  w->AppendStatement("Rotate(9000);", 0);
  EXPECT_EQ(w->GetText(), "Rotate(9000);");  // no line break before the first
  EXPECT_EQ(Modified(), 1);
  w->AppendStatements({"SetActiveLayer(0);", "DeleteLayer();"}, 0);
  EXPECT_EQ(w->GetText(), "Rotate(9000);\r\nSetActiveLayer(0);\r\nDeleteLayer();");
  // recording off: the recorder's statements are dropped, the dialogs' still come
  Command(ID_LANG_RECORDING);
  EXPECT_EQ(w->IsRecording(), 0);
  w->SetText("");
  w->AppendStatement("FlattenImage();", 0);
  EXPECT_EQ(w->GetText(), "");
  w->AppendStatement("FlattenImage();", 1);
  EXPECT_EQ(w->GetText(), "FlattenImage();");
  Command(ID_LANG_RECORDING);
  // hidden: nothing, forced or not
  w->ShowWindow(SW_HIDE);
  w->AppendStatement("MergeLayer();", 1);
  EXPECT_EQ(w->GetText(), "FlattenImage();");
}

TEST_F(LangWndTest, AFailingLineIsSelectedWithItsBreakAndNothingIsAppendedWhileRunning) {
  const std::string text = "SelectWholeImage();\r\n// a note\r\nNoSuchCommand(1);\r\nSelectWholeImage();";
  w->SetText(text);
  const int beeps = LvGetMessageBeepCount();
  Command(ID_LANG_RUN);
  EXPECT_EQ(w->GetText(), text);
  DWORD start = 0, end = 0;
  ::SendMessageA(w->Edit(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  EXPECT_EQ(text.substr(start, end - start), "NoSuchCommand(1);\r\n");
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  // F5 runs through the window's accelerators; a clean run leaves the text and selection
  w->SetText("SelectWholeImage();\r\n\r\nSelectWholeImage();");
  ::SendMessageA(w->Edit(), EM_SETSEL, 1, 2);
  MSG m = {w->Edit(), WM_KEYDOWN, VK_F5, 0x003F0001, 0, {0, 0}};
  EXPECT_TRUE(w->PreTranslateMessage(&m));
  ::SendMessageA(w->Edit(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(w->IsRunning(), 0);
}

TEST_F(LangWndTest, ScriptFilesAreTheTextAndOneZeroByte) {
  const fs::path file = dir / "first.cmd";
  g_lwPickPath = file.string();
  w->SetText("Rotate(9000);\r\nFlipImage(1,0);");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, TRUE, 0);
  Command(ID_LANG_SAVE);
  ASSERT_EQ(g_lwPicks.size(), 1u);
  EXPECT_EQ(g_lwPicks[0], std::make_pair(10422u, 0));  // Save always asks for the file
  EXPECT_EQ(LwFile(file), std::string("Rotate(9000);\r\nFlipImage(1,0);\0", 31));
  EXPECT_EQ(Modified(), 0);
  EXPECT_EQ(w->Path(), file.string());
  struct {
    std::string bytes, text;
  } loads[] = {
      {std::string("Crop(1,2,3,4,0);\0", 17), "Crop(1,2,3,4,0);"},
      {"Crop(1,2,3,4,0);", "Crop(1,2,3,4,0);"},  // written elsewhere without the zero: kept whole
      {std::string("A();\0B();\0", 10), "A();"},
      {"", ""},
  };
  for (auto &l : loads) {
    std::ofstream(file, std::ios::binary) << l.bytes;
    w->SetText("old");
    Command(ID_LANG_OPEN);
    EXPECT_EQ(w->GetText(), l.text) << l.bytes.size();
    EXPECT_EQ(Modified(), 0);
  }
  EXPECT_EQ(g_lwPicks.back(), std::make_pair(10423u, 1));
  // a failed load says so and keeps the text, its modified state and its path
  g_lwPickPath = (dir / "missing.cmd").string();
  w->SetText("kept");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, TRUE, 0);
  LvScriptMessageBoxAnswer(IDNO);  // the save question first
  Command(ID_LANG_OPEN);
  EXPECT_EQ(w->GetText(), "kept");
  EXPECT_EQ(Modified(), 1);
  EXPECT_EQ(w->Path(), file.string());
  ASSERT_EQ(LvGetMessageBoxCount(), 2);
  LVMSGBOXRECORD box;
  LvGetMessageBox(1, &box);
  EXPECT_NE(std::string(box.text).find("cannot be read"), std::string::npos) << box.text;
}

TEST_F(LangWndTest, TheSaveQuestion) {
  const fs::path file = dir / "named.cmd";
  w->SetPath(file.string());
  struct {
    int answer;
    bool writable;
    int result;
    bool saved;
  } cases[] = {
      {IDNO, true, 1, false},
      {IDCANCEL, true, 0, false},
      {IDYES, true, 1, true},
      {IDYES, false, 0, false},  // a failed save acts like Cancel and says so
  };
  for (auto &c : cases) {
    fs::remove(file);
    w->SetPath(c.writable ? file.string() : (dir / "no" / "such" / "x.cmd").string());
    w->SetText("Rotate(100);");
    ::SendMessageA(w->Edit(), EM_SETMODIFY, TRUE, 0);
    LvClearMessageBoxes();
    LvScriptMessageBoxAnswer(c.answer);
    EXPECT_EQ(w->SaveModified(), c.result) << c.answer;
    EXPECT_EQ(fs::exists(file), c.saved) << c.answer;
    ASSERT_GE(LvGetMessageBoxCount(), 1);
    LVMSGBOXRECORD box;
    LvGetMessageBox(0, &box);
    EXPECT_STREQ(box.text, c.writable ? "Macros 'named' changed. Save it?" : "Macros 'x' changed. Save it?");
    EXPECT_EQ(box.type & 0xF, UINT(MB_YESNOCANCEL));
    EXPECT_EQ(Modified(), c.saved || c.answer == IDNO ? (c.saved ? 0 : 1) : 1);
  }
  // without changes: no question
  ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
  LvClearMessageBoxes();
  EXPECT_EQ(w->SaveModified(), 1);
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  // without a path the question names the untitled script and Yes asks for a file
  w->SetPath("");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, TRUE, 0);
  LvScriptMessageBoxAnswer(IDYES);
  g_lwPickAnswer = IDCANCEL;
  EXPECT_EQ(w->SaveModified(), 0);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "Macros 'Untitled' changed. Save it?");
}

TEST_F(LangWndTest, NewExitAndCloseAskBeforeTheTextGoes) {
  w->SetPath((dir / "kept.cmd").string());
  w->SetText("Rotate(1);");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, TRUE, 0);
  LvScriptMessageBoxAnswer(IDCANCEL);
  Command(ID_LANG_NEW);
  EXPECT_EQ(w->GetText(), "Rotate(1);");
  LvScriptMessageBoxAnswer(IDNO);
  Command(ID_LANG_NEW);
  EXPECT_EQ(w->GetText(), "");
  EXPECT_EQ(w->Path(), "");  // New forgets the file
  w->AppendStatement("Rotate(2);", 0);
  LvClearMessageBoxes();
  LvScriptMessageBoxAnswer(IDCANCEL);
  Command(ID_LANG_EXIT);
  EXPECT_EQ(LvGetMessageBoxCount(), 1);
  EXPECT_EQ(exists, 1);
  LvScriptMessageBoxAnswer(IDCANCEL);
  ::SendMessageA(w->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(exists, 1);
  EXPECT_EQ(Setting("SHOW"), "0");
  LvScriptMessageBoxAnswer(IDNO);
  Command(ID_LANG_EXIT);
  EXPECT_EQ(exists, 0);
  w = nullptr;
}

TEST_F(LangWndTest, PlacementIsKeptOnTheScreenAndWrittenBack) {
  w->CloseDiscard();
  const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
  struct {
    int x, y, dx, dy;
    RECT expect;
  } cases[] = {
      {10, 20, 300, 200, {10, 20, 310, 220}},
      {sw - 50, sh - 10, 300, 200, {sw - 300, sh - 200, sw, sh}},
      {5, 5, sw + 40, 100, {0, 5, sw, 105}},          // wider than the screen: the screen's width
      {50, 50, 100000, 100000, {0, 0, sw, sh}},
      {99999, -5000, -40, 0, {sw - 200, 0, sw, 200}},  // no size: the default one, on the screen
  };
  for (auto &c : cases) {
    host->profile.clear();
    host->profile["LANGWND/X"] = std::to_string(c.x);
    host->profile["LANGWND/Y"] = std::to_string(c.y);
    host->profile["LANGWND/DX"] = std::to_string(c.dx);
    host->profile["LANGWND/DY"] = std::to_string(c.dy);
    w = Open(TRUE);
    RECT r;
    ::GetWindowRect(w->m_hWnd, &r);
    EXPECT_TRUE(r.left == c.expect.left && r.top == c.expect.top && r.right == c.expect.right &&
                r.bottom == c.expect.bottom)
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    ::MoveWindow(w->m_hWnd, 40, 50, 160, 120, TRUE);
    w->CloseDiscard();
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(Setting("X"), "40");
    EXPECT_EQ(Setting("DY"), "120");
    EXPECT_EQ(Setting("showCmd"), "1");
  }
  // a window last closed minimized comes back minimized
  host->profile["LANGWND/showCmd"] = "2";
  w = Open(TRUE);
  EXPECT_TRUE(::IsIconic(w->m_hWnd));
}

TEST_F(LangWndTest, TheStateMovesToANewWindow) {
  w->SetText("Rotate(1);\r\nRotate(2);");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, TRUE, 0);
  ::SendMessageA(w->Edit(), EM_SETSEL, 3, 7);
  w->SetPath("/x/y.cmd");
  Command(ID_LANG_RECORDING);
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store, 4096);
    w->Serialize(ar);
    ar.Close();
  }
  w->CloseDiscard();
  w = Open(FALSE);
  file.Seek(0, CFile::begin);
  {
    CArchive ar(&file, CArchive::load, 4096);
    w->Serialize(ar);
  }
  EXPECT_EQ(w->GetText(), "Rotate(1);\r\nRotate(2);");
  EXPECT_EQ(Modified(), 1);
  DWORD start = 0, end = 0;
  ::SendMessageA(w->Edit(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(end, 7u);
  EXPECT_EQ(w->Path(), "/x/y.cmd");
  EXPECT_EQ(w->IsRecording(), 0);
}

TEST(LangParameters, NumberedLines) {
  EXPECT_EQ(LangParameterLines({"Width", "Height", "Unit"}),
            (std::vector<std::string>{"0. Width", "1. Height", "2. Unit"}));
  EXPECT_TRUE(LangParameterLines({}).empty());
}

namespace {

std::string g_lwInsertName, g_lwInsertParams;
int g_lwDialogAnswer = IDOK;
int LwInsert(HWND, std::string &name, std::string &params) {
  name = g_lwInsertName, params = g_lwInsertParams;
  return g_lwDialogAnswer;
}
LangEffectValues g_lwEffectValues;
int LwEffects(HWND, LangEffectValues &v) {
  v = g_lwEffectValues;
  return g_lwDialogAnswer;
}

}  // namespace

// Add command and Effects through the menu: the dialogs' statements come whatever the
// recording switch says; a generated effect that fails flashes and beeps and adds nothing.
TEST_F(LangWndTest, InsertionDialogsAppendOrRunTheirStatements) {
  CLangWnd::SetInsertDialog(LwInsert);
  CLangWnd::SetEffectsDialog(LwEffects);
  Command(ID_LANG_RECORDING);  // off: the dialogs' statements come all the same
  ASSERT_EQ(w->IsRecording(), 0);
  g_lwInsertName = "Rotate", g_lwInsertParams = "9000";
  g_lwDialogAnswer = IDCANCEL;
  Command(ID_LANG_ADDCOMMAND);
  EXPECT_EQ(w->GetText(), "");
  g_lwDialogAnswer = IDOK;
  Command(ID_LANG_ADDCOMMAND);
  g_lwInsertName = "FlattenImage", g_lwInsertParams = "";
  Command(ID_LANG_ADDCOMMAND);
  EXPECT_EQ(w->GetText(), "Rotate(9000);\r\nFlattenImage();");

  g_lwEffectValues = LangEffectValues();
  g_lwEffectValues.command = "Rotate";
  g_lwEffectValues.baseName = "fr";
  g_lwEffectValues.format = "%d";
  g_lwEffectValues.startArgs = "0";
  g_lwEffectValues.endArgs = "200";
  g_lwEffectValues.frames = 2;
  g_lwEffectValues.mode = 0;  // "Generate macros"
  w->SetText("");
  Command(ID_LANG_EFFECTS);
  std::vector<std::string> expected;
  ASSERT_EQ(GenerateSequence(expected, "Rotate", "fr", 0, 2, "%d", "0", "200"), 1);
  std::string joined;
  for (const std::string &s : expected) joined += (joined.empty() ? "" : "\r\n") + s;
  EXPECT_EQ(w->GetText(), joined);

  // "Generate effect": run at once; the frames cannot be saved here, so it fails
  w->SetText("kept");
  const int beeps = LvGetMessageBeepCount();
  g_lwEffectValues.mode = 1;
  Command(ID_LANG_EFFECTS);
  EXPECT_EQ(w->GetText(), "kept");
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  EXPECT_EQ(w->IsRunning(), 0);
  g_lwDialogAnswer = IDCANCEL;  // a cancelled dialog neither runs nor beeps
  Command(ID_LANG_EFFECTS);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  g_lwDialogAnswer = IDOK;
  CLangWnd::SetInsertDialog(nullptr);
  CLangWnd::SetEffectsDialog(nullptr);
}

// Print sends the text, one line a row, to the default printer as one document named
// after the window, over as many pages as it needs.
TEST_F(LangWndTest, PrintGoesToTheDefaultPrinter) {
  HMODULE spool = LoadLibraryA("winspool.drv");
  if (!spool) GTEST_SKIP() << "the spooler is not built";
  using AddFn = BOOL (*)(LPCSTR, int, LPCSTR, int, int, BOOL);
  using RemoveFn = BOOL (*)(LPCSTR);
  using CountFn = int (*)(LPCSTR);
  using DocFn = BOOL (*)(LPCSTR, int, LPSTR, int, int *, int *, int *);
  using PageFn = const BYTE *(*)(LPCSTR, int, int, int *, int *, int *);
  auto add = LvProc<AddFn>(GetProcAddress(spool, "LvAddTestPrinter"));
  auto removePrinter = LvProc<RemoveFn>(GetProcAddress(spool, "LvRemoveTestPrinter"));
  auto count = LvProc<CountFn>(GetProcAddress(spool, "LvGetRecordedDocumentCount"));
  auto doc = LvProc<DocFn>(GetProcAddress(spool, "LvGetRecordedDocument"));
  auto page = LvProc<PageFn>(GetProcAddress(spool, "LvGetRecordedPage"));
  ASSERT_TRUE(add && removePrinter && count && doc && page);
  ASSERT_TRUE(add("LwRec", 1 /* recording */, nullptr, 50, 0, TRUE));
  std::string text;
  for (int i = 0; i < 120; ++i) text += (i ? "\r\n" : "") + std::string("Rotate(") + std::to_string(i) + ");";
  w->SetText(text);
  Command(ID_LANG_PRINT);
  ASSERT_EQ(count("LwRec"), 1);
  char name[64] = "";
  int pages = 0;
  ASSERT_TRUE(doc("LwRec", 0, name, sizeof name, &pages, nullptr, nullptr));
  EXPECT_STREQ(name, "Macros");
  EXPECT_GE(pages, 2);  // 120 lines do not fit one page at 50 dots an inch
  for (int p = 0; p < pages; ++p) {
    int cx = 0, cy = 0, stride = 0;
    const BYTE *rows = page("LwRec", 0, p, &cx, &cy, &stride);
    ASSERT_TRUE(rows);
    bool ink = false;  // each page has text on it, the first at its top left
    for (int y = 0; y < cy && !ink; ++y)
      for (int x = 0; x < cx * 3 && !ink; ++x) ink = rows[size_t(y) * size_t(stride) + size_t(x)] < 128;
    EXPECT_TRUE(ink) << p;
  }
  EXPECT_TRUE(::IsWindowEnabled(host->mainWnd));  // the main window comes back
  EXPECT_TRUE(::IsWindowEnabled(w->m_hWnd));        // and the script window
  removePrinter("LwRec");
}

// A printer whose documents go to a file asks for the file first (cancelled, nothing is
// printed and nothing said); a printer that cannot write its document says why in the
// system's words, instead of failing without a word.
TEST_F(LangWndTest, PrintToAFileAsksForItAndSaysWhyItFailed) {
  char def[256] = "";
  DWORD size = sizeof def;
  if (!GetDefaultPrinterA(def, &size) || std::string(def) != LV_PDF_PRINTER)
    GTEST_SKIP() << "a printing system names another default printer: " << def;
  w->SetText("Rotate(1);\r\nRotate(2);");
  const std::string pdf = (dir / "macros out.pdf").string();
  {
    dlgscript::Script user({dlgscript::Look([&](HWND d) {
                              char t[64] = "";
                              GetWindowTextA(d, t, sizeof t);
                              EXPECT_STREQ(t, "Print to File");
                              // the script window and the main window wait for the answer
                              EXPECT_FALSE(::IsWindowEnabled(w->m_hWnd));
                              EXPECT_FALSE(::IsWindowEnabled(host->mainWnd));
                            }),
                            dlgscript::FileName(pdf)});
    Command(ID_LANG_PRINT);
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(user.Overruns(), 0);
  }
  EXPECT_EQ(LvGetMessageBoxCount(), 0);
  ASSERT_TRUE(fs::exists(pdf));
  // the file is a whole PDF of one page, as an independent reader sees it
  const fs::path info = dir / "pdfinfo.txt";
  ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info.string() + "' 2>&1").c_str()), 0) << LwFile(info);
  EXPECT_NE(LwFile(info).find("Pages:           1"), std::string::npos) << LwFile(info);
  // its text readable on paper: poppler's picture of the page at 72 dots an inch (a dot a
  // point) has a first line of letters 6 to 14 dots high (the text is 10 points)
  const fs::path page = dir / "page";
  ASSERT_EQ(std::system(("pdftoppm -r 72 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + page.string() + "'").c_str()), 0);
  const std::string pgm = LwFile(page.string() + ".pgm");
  int pw = 0, ph = 0, maxv = 0, used = 0;
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &pw, &ph, &maxv, &used), 3);
  const unsigned char *px = reinterpret_cast<const unsigned char *>(pgm.data()) + used + 1;
  ASSERT_GE(pgm.size(), size_t(used + 1) + size_t(pw) * size_t(ph));
  int first = -1, last = -1;
  for (int y = 0; y < ph; ++y) {
    bool ink = false;
    for (int x = 0; x < pw && !ink; ++x) ink = px[size_t(y) * size_t(pw) + size_t(x)] < 128;
    if (ink && first < 0) first = y;
    if (ink) last = y;
    else if (first >= 0) break;  // the end of the first line
  }
  ASSERT_GE(first, 0) << "no ink on the page";
  EXPECT_GE(last - first + 1, 6);
  EXPECT_LE(last - first + 1, 14);
  {
    dlgscript::Script user({dlgscript::Cancel()});
    fs::remove(pdf);
    Command(ID_LANG_PRINT);
    EXPECT_EQ(user.Left(), 0u);
  }
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(LvGetMessageBoxCount(), 0);

  // a file printer whose folder is missing: the document is refused, in words naming the file
  const std::string lost = (dir / "missing" / "out.pdf").string();
  ASSERT_TRUE(LvAddTestPrinter("LwLost", LV_PRINTER_FILE, lost.c_str(), 50, 0, TRUE));
  Command(ID_LANG_PRINT);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box{};
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_NE(std::string(box.text).find(lost), std::string::npos) << box.text;
  EXPECT_TRUE(::IsWindowEnabled(host->mainWnd));
  LvRemoveTestPrinter("LwLost");
}
