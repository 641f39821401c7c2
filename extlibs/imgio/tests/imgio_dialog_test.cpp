// imgio's dialogs driven as a user would: the open dialog (path typed, the pane describing
// the file, the read that follows) and the converter set-up dialog (a converter's options
// dialog opened from it, its choices reaching the settings and the next file written).
#include <convdialog.h>
#include <convtest.h>
#include <gtest/gtest.h>
#include <imgio.h>

#include <algorithm>
#include <string>

#include "memimage.h"

using namespace convtest;
using namespace convdialog;
using namespace imgiotest;

namespace {

enum { IDC_PATH = 1001, IDC_INFO = 1002, IDC_LIST = 1101, IDC_SETUP = 1102, IDC_ABOUT = 1103 };
enum { TGA_RLE = 105, TGA_LOWER = 106 };

Rgb ToRgbImage(const MemImage& m) {
  Rgb r;
  r.w = m.w;
  r.h = m.h;
  r.px.resize(size_t(m.w) * m.h * 3);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.Rgb(x, y, &r.px[(size_t(y) * m.w + x) * 3]);
  return r;
}

std::string TextOf(HWND dlg, int id) {
  char t[512];
  GetDlgItemTextA(dlg, id, t, sizeof t);
  return t;
}

// A click on the list box item of that text.
Step ClickItem(std::string text) {
  return [text](HWND dlg) {
    HWND list = GetDlgItem(dlg, IDC_LIST);
    LRESULT i = SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
    RECT r{};
    if (i < 0 || SendMessageA(list, LB_GETITEMRECT, WPARAM(i), LPARAM(&r)) == LB_ERR) {
      ADD_FAILURE() << text << " is not listed";
      PostMessageA(dlg, WM_NULL, 0, 0);
      return;
    }
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    LvDriverClick(p.x, p.y);
  };
}

class ImgioDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    owner_ = MakeOwner();
    dir_ = new TempDir;
    Rgb pic = TestPicture(45, 21, 5);
    std::string ppm = "P6\n45 21\n255\n";
    ppm.append(reinterpret_cast<const char*>(pic.px.data()), pic.px.size());
    Spit(*dir_ / "src.ppm", std::vector<BYTE>(ppm.begin(), ppm.end()));
  }
  static void TearDownTestSuite() {
    DestroyWindow(owner_);
    delete dir_;
  }
  void SetUp() override {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  }
  static HWND owner_;
  static TempDir* dir_;
};
HWND ImgioDialog::owner_;
TempDir* ImgioDialog::dir_;

TEST_F(ImgioDialog, OpenDialogDescribesAndReadsTheChosenFile) {
  const std::string bmp = *dir_ / "pic.bmp";
  ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm -compress none BMP3:" + bmp));
  const Rgb expected = Magick(bmp);
  struct Case {
    const char* name;
    std::string start;   // the path buffer before
    std::string typed;   // typed into the path edit
    int button;
    int result;
    std::string pane;    // start of the pane's text when the button is pressed
    std::string after;   // the path buffer after
  } cases[] = {
      {"typed path", "", bmp, IDOK, 1, "Windows Bitmap\n45 x 21, 24 bits", bmp},
      {"path given", bmp, "", IDOK, 1, "Windows Bitmap\n45 x 21, 24 bits", bmp},
      {"missing file", "", *dir_ / "none.bmp", IDOK, 0, "", *dir_ / "none.bmp"},
      {"cancel", bmp, "x", IDCANCEL, 0, "", bmp},  // the edited name names no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", c.start.c_str());
    std::string pane = "(not seen)";
    std::vector<Step> steps;
    if (!c.typed.empty()) steps.push_back(ClickAndType(IDC_PATH, c.typed));
    steps.push_back(Look([&](HWND d) { pane = TextOf(d, IDC_INFO); }));
    steps.push_back(Click(c.button));
    MemImage img;
    MemSink sink(img);
    int r;
    {
      Script script(steps);
      r = ImExp_SelectFileAndRead(&sink, owner_, path, 0xFFFF, nullptr, nullptr, 0);
      EXPECT_EQ(script.Overruns(), 0);
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(pane.substr(0, c.pane.size()), c.pane) << pane;
    if (c.pane.empty()) {
      EXPECT_EQ(pane, "");
    }
    EXPECT_STREQ(path, c.after.c_str());
    if (r) {
      EXPECT_EQ(MaxDiff(ToRgbImage(img), expected), 0);
    }
  }
}

// The information goes into a pane (a static control) as its text; any other window, as the
// program's open dialog whose Info button asks, gets a box of its own with both lines and
// keeps its title (the dialog's caption became the text, its line break lost).
TEST_F(ImgioDialog, FileInfoFillsAPaneOrShowsABoxOfItsOwn) {
  const std::string bmp = *dir_ / "info.bmp";
  ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm -compress none BMP3:" + bmp));
  const std::string info = "Windows Bitmap\n45 x 21, 24 bits";
  HWND pane = CreateWindowExA(0, "Static", "before", WS_CHILD | WS_VISIBLE, 0, 0, 100, 40, owner_, nullptr, nullptr,
                              nullptr);
  ASSERT_TRUE(pane);
  struct Case {
    const char* what;
    HWND window;
    bool box;  // a box owned by the window, else the window's own text
  } cases[] = {{"preview pane", pane, false}, {"dialog", owner_, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char before[256];
    GetWindowTextA(c.window, before, sizeof before);
    LvClearMessageBoxes();
    EXPECT_EQ(ImExp_ShowFileInfo(c.window, bmp.c_str(), 1), 1);
    char after[256];
    GetWindowTextA(c.window, after, sizeof after);
    ASSERT_EQ(LvGetMessageBoxCount(), c.box ? 1 : 0);
    if (c.box) {
      LVMSGBOXRECORD box{};
      LvGetMessageBox(0, &box);
      EXPECT_EQ(box.owner, c.window);
      EXPECT_EQ(std::string(box.text).substr(0, info.size()), info) << box.text;
      EXPECT_STREQ(after, before);
    } else {
      EXPECT_EQ(std::string(after).substr(0, info.size()), info) << after;
    }
  }
  LvClearMessageBoxes();
  DestroyWindow(pane);
}

TEST_F(ImgioDialog, OpenWithAnEmptyPathBeepsAndStays) {
  char path[MAX_PATH] = "";
  MemImage img;
  MemSink sink(img);
  const int beeps = LvGetMessageBeepCount();
  Script script({Click(IDOK), Click(IDCANCEL)});
  EXPECT_EQ(ImExp_SelectFileAndRead(&sink, owner_, path, 0xFFFF, nullptr, nullptr, 0), 0);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
}

// The library's settings file in the program folder, put back as it was afterwards.
struct SavedSettings {
  std::string path = ProgramDir() + "/imgio.ini";
  bool existed = access(path.c_str(), F_OK) == 0;
  std::vector<BYTE> data = existed ? Slurp(path) : std::vector<BYTE>();
  ~SavedSettings() {
    if (existed) Spit(path, data);
    else unlink(path.c_str());
  }
};

MemImage Picture(const Rgb& pic) {
  MemImage m;
  m.w = pic.w;
  m.h = pic.h;
  m.type = 16;
  m.rows.assign(m.Stride() * size_t(m.h), 0);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x)
      for (int k = 0; k < 3; ++k) m.Row(y)[x * 3 + k] = pic.px[(size_t(y) * m.w + x) * 3 + 2 - k];
  return m;
}

TEST_F(ImgioDialog, ConverterSetupReachesTheSettingsAndTheNextSave) {
  SavedSettings saved;
  unlink(saved.path.c_str());
  std::vector<std::string> listed;
  bool setupForBmp = false, aboutForBmp = false;
  LvClearMessageBoxes();
  {
    Script script({Look([&](HWND d) {
                     HWND list = GetDlgItem(d, IDC_LIST);
                     const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
                     for (int i = 0; i < n; ++i) {
                       char t[256];
                       SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(t));
                       listed.push_back(t);
                     }
                   }),
                   ClickItem("Windows Bitmap Filter"),
                   Look([&](HWND d) {
                     setupForBmp = Enabled(d, IDC_SETUP);
                     aboutForBmp = Enabled(d, IDC_ABOUT);
                   }),
                   Click(IDC_ABOUT),  // the about box is answered by the message-box handler
                   ClickItem("TrueVision tgacodec"), Click(IDC_SETUP),
                   // in the converter's own dialog
                   // (lossless choices: other tests of the program folder may save meanwhile)
                   Click(TGA_RLE), Click(TGA_LOWER), Click(IDOK),
                   // back in the set-up dialog
                   Click(IDCANCEL)});
    EXPECT_NE(ImExp_ConfigureConverters(owner_), 0);
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Overruns(), 0);
  }
  EXPECT_NE(std::find(listed.begin(), listed.end(), "Windows Bitmap Filter"), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "TrueVision tgacodec"), listed.end());
  EXPECT_TRUE(setupForBmp && aboutForBmp);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box{};
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.caption, "About Bitmap Filter");
  LvClearMessageBoxes();

  char v[16];
  for (auto [key, value] : {std::pair{"Compression", "1"}, {"Origin", "0"}, {"RGBOutput", "24"}}) {
    GetPrivateProfileStringA("TrueVision tgacodec", key, "", v, sizeof v, "imgio.ini");
    EXPECT_STREQ(v, value) << key;
  }
  // a save without the dialog takes the stored options
  const Rgb pic = TestPicture(33, 7, 4);
  const MemImage img = Picture(pic);
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s", (*dir_ / "after-setup.tga").c_str());
  MemSource source(img);
  int format = 0;
  ASSERT_EQ(ImExp_WriteFile(&source, owner_, path, &format, nullptr, nullptr, 0), 1);
  std::vector<BYTE> f = Slurp(path);
  ASSERT_GE(f.size(), 18u);
  EXPECT_EQ(f[2], 10);  // run-length true colour
  EXPECT_EQ(f[16], 24);
  EXPECT_EQ(f[17] & 0x20, 0);  // lower-left
  EXPECT_EQ(MaxDiff(Magick(path), pic), 0);
}

TEST_F(ImgioDialog, AnInteractiveSaveShowsTheConvertersDialog) {
  SavedSettings saved;
  unlink(saved.path.c_str());
  const Rgb pic = TestPicture(40, 9, 6);
  const MemImage img = Picture(pic);
  struct Case {
    const char* name;
    std::vector<int> clicks;
    int result;
    bool written;
  } cases[] = {
      {"OS/2 chosen", {102, IDOK}, 1, true},
      {"cancelled: no file", {101, IDCANCEL}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = *dir_ / "interactive.bmp";
    unlink(out.c_str());
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", out.c_str());
    std::vector<Step> steps;
    for (int id : c.clicks) steps.push_back(Click(id));
    MemSource source(img);
    int format = 0;
    {
      Script script(steps);
      EXPECT_EQ(ImExp_WriteFile(&source, owner_, path, &format, nullptr, nullptr, 1), c.result);
      EXPECT_EQ(script.Overruns(), 0);
    }
    EXPECT_EQ(access(out.c_str(), F_OK) == 0, c.written);
    if (!c.written) continue;
    std::vector<BYTE> f = Slurp(out);
    ASSERT_GE(f.size(), 18u);
    EXPECT_EQ(f[14], 12);  // OS/2 core header
    EXPECT_EQ(MaxDiff(Magick(out), pic), 0);
  }
}

}  // namespace
