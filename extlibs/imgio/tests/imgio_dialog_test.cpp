// imgio's dialogs driven as a user would: the open dialog (the common one: a path or a name
// typed, the read that follows, the caller's buffer) and the converter set-up dialog (a converter's options
// dialog opened from it, its choices reaching the settings and the next file written).
#include <convdialog.h>
#include <convtest.h>
#include <dlgscript.h>
#include <gtest/gtest.h>
#include <imgio.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "memimage.h"

using namespace convtest;
using namespace convdialog;
using namespace imgiotest;

namespace {

enum { IDC_LIST = 1101, IDC_SETUP = 1102, IDC_ABOUT = 1103 };
enum { TGA_NONE = 104, TGA_RLE = 105, TGA_LOWER = 106, TGA_UPPER = 107 };

Rgb ToRgbImage(const MemImage& m) {
  Rgb r;
  r.w = m.w;
  r.h = m.h;
  r.px.resize(size_t(m.w) * m.h * 3);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.Rgb(x, y, &r.px[(size_t(y) * m.w + x) * 3]);
  return r;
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

// The chooser is the common Open dialog, owned by the caller's window: the folder list, the
// files of the folder shown (the path given's), the types the converters read.
TEST_F(ImgioDialog, OpenDialogIsTheCommonOneWithTheReadableTypes) {
  const std::string bmp = *dir_ / "shown.bmp";
  ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm -compress none BMP3:" + bmp));
  std::vector<std::string> expected;  // the texts of ImExp_FillReadFormatsInfo's pairs
  {
    std::string all(size_t(std::max(ImExp_FillReadFormatsInfo(nullptr, 0), 0)), '\0');
    ImExp_FillReadFormatsInfo(all.data(), int(all.size()));
    for (size_t i = 0; i < all.size();) {
      const size_t text = all.find('\0', i), pattern = all.find('\0', text + 1);
      if (text == std::string::npos || pattern == std::string::npos) break;
      expected.push_back(all.substr(i, text - i));
      i = pattern + 1;
    }
  }
  ASSERT_FALSE(expected.empty());
  auto items = [](HWND combo) {
    std::vector<std::string> out;
    const int n = int(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char t[512] = "";
      SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
      out.push_back(t);
    }
    return out;
  };
  char caption[64] = "";
  HWND owner = nullptr;
  std::vector<std::string> types, folders;
  std::string folder, name;
  bool listed = false;
  char path[MAX_PATH];
  snprintf(path, sizeof path, "%s", bmp.c_str());
  MemImage img;
  MemSink sink(img);
  {
    dlgscript::Script script({dlgscript::Look([&](HWND d) {
                                GetWindowTextA(d, caption, sizeof caption);
                                owner = GetWindow(d, GW_OWNER);
                                types = items(GetDlgItem(d, cmb1));
                                folders = items(GetDlgItem(d, cmb2));
                                const int at = int(SendDlgItemMessageA(d, cmb2, CB_GETCURSEL, 0, 0));
                                if (at >= 0 && size_t(at) < folders.size()) folder = folders[size_t(at)];
                                name = dlgscript::Text(d, edt1);
                                HWND view = FindWindowExA(d, nullptr, "SHELLDLL_DefView", nullptr);
                                HWND list = view ? FindWindowExA(view, nullptr, WC_LISTVIEWA, nullptr) : nullptr;
                                LVFINDINFOA fi{};
                                fi.flags = LVFI_STRING;
                                fi.psz = "shown.bmp";
                                listed = list && SendMessageA(list, LVM_FINDITEMA, WPARAM(-1), LPARAM(&fi)) >= 0;
                              }),
                              dlgscript::Cancel()});
    EXPECT_EQ(ImExp_SelectFileAndRead(&sink, owner_, path, 0xFFFF, nullptr, nullptr, 0), 0);
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Overruns(), 0);
  }
  EXPECT_STREQ(caption, "Open");
  EXPECT_EQ(owner, owner_);
  EXPECT_EQ(types, expected);
  EXPECT_EQ(folder, dir_->path);
  EXPECT_GE(folders.size(), 2u);  // the folder and those above it
  EXPECT_EQ(name, "shown.bmp");
  EXPECT_TRUE(listed) << "the folder's files are not listed";
  EXPECT_STREQ(path, bmp.c_str());  // cancelled: as it was
}

TEST_F(ImgioDialog, OpenDialogReadsTheChosenFile) {
  const std::string bmp = *dir_ / "pic.bmp";
  ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm -compress none BMP3:" + bmp));
  const Rgb expected = Magick(bmp);
  struct Case {
    const char* name;
    std::string start;  // the path buffer before
    std::vector<Step> steps;
    int result;
    std::string box;    // the start of the one message the dialog gave, if any
    std::string after;  // the path buffer after
  } cases[] = {
      {"typed path", "", {dlgscript::FileName(bmp)}, 1, "", bmp},
      {"path given", bmp, {dlgscript::Ok()}, 1, "", bmp},
      {"name typed in the folder of the path given", *dir_ / "src.ppm", {dlgscript::FileName("pic.bmp")}, 1, "", bmp},
      {"missing file", "", {dlgscript::FileName(*dir_ / "none.bmp"), dlgscript::Cancel()}, 0, "none.bmp\nFile not found", ""},
      {"empty name: the dialog stays", "", {dlgscript::Ok(), dlgscript::Cancel()}, 0, "", ""},
      {"cancel", bmp, {dlgscript::Type(edt1, "x"), dlgscript::Cancel()}, 0, "", bmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", c.start.c_str());
    MemImage img;
    MemSink sink(img);
    LvClearMessageBoxes();
    int r;
    {
      dlgscript::Script script(c.steps);
      r = ImExp_SelectFileAndRead(&sink, owner_, path, 0xFFFF, nullptr, nullptr, 0);
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    EXPECT_EQ(r, c.result);
    ASSERT_EQ(LvGetMessageBoxCount(), c.box.empty() ? 0 : 1);
    if (!c.box.empty()) {
      LVMSGBOXRECORD box{};
      LvGetMessageBox(0, &box);
      EXPECT_EQ(std::string(box.text).substr(0, c.box.size()), c.box) << box.text;
    }
    EXPECT_STREQ(path, c.after.c_str());
    if (r) {
      EXPECT_EQ(MaxDiff(ToRgbImage(img), expected), 0);
    }
  }
  LvClearMessageBoxes();
}

// The caller's buffer holds MAX_PATH characters: a path that fills it is taken, one longer is
// refused in the dialog, which says so, and nothing is written past the buffer.
TEST_F(ImgioDialog, OpenDialogKeepsToTheCallersBuffer) {
  const std::string bmp = *dir_ / "pic.bmp";
  ASSERT_TRUE(Shell(ConvertTool() + " " + *dir_ / "src.ppm -compress none BMP3:" + bmp));
  // a folder deep enough that its file "p.bmp" has a path of MAX_PATH - 1 characters
  const std::string file = "p.bmp";
  const std::string deep = *dir_ / std::string(MAX_PATH - 1 - dir_->path.size() - 2 - file.size(), 'd');
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  const std::vector<BYTE> data = Slurp(bmp);
  struct Case {
    std::string path;
    int result;
    bool refused;  // the dialog says the path is too long
  } cases[] = {{deep + "/" + file, 1, false}, {deep + "/p" + file, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.size());
    Spit(c.path, data);
    struct {
      char path[MAX_PATH];
      char after[32];
    } buffer;
    memset(&buffer, 'G', sizeof buffer);
    buffer.path[0] = 0;
    MemImage img;
    MemSink sink(img);
    LvClearMessageBoxes();
    int r;
    {
      std::vector<Step> steps = {dlgscript::FileName(c.path)};
      if (c.refused) steps.push_back(dlgscript::Cancel());
      dlgscript::Script script(steps);
      r = ImExp_SelectFileAndRead(&sink, owner_, buffer.path, 0xFFFF, nullptr, nullptr, 0);
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(std::string(buffer.after, sizeof buffer.after), std::string(sizeof buffer.after, 'G'));
    ASSERT_EQ(LvGetMessageBoxCount(), c.refused ? 1 : 0);
    if (c.refused) {
      LVMSGBOXRECORD box{};
      LvGetMessageBox(0, &box);
      EXPECT_NE(std::string(box.text).find("The path is too long."), std::string::npos) << box.text;
      EXPECT_STREQ(buffer.path, "");
    } else {
      EXPECT_EQ(std::string(buffer.path), c.path);
    }
  }
  LvClearMessageBoxes();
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

// The options chosen in a writer's dialog are the next save's defaults: the next dialog opens
// with them (Return alone keeps them), a cancelled dialog changes nothing, the next start of
// the program reads them from the settings file, and options set up in the converter dialog
// afterwards are the next save's instead. Run in a program folder of its own, whose
// settings file nothing else writes: one process for the session, a second for the next.
struct OptionsCase {
  const char* ext;
  const char* nextExt;         // the format of the saves after the first (one of the same options)
  bool exact;                  // the pixels are kept
  std::vector<int> chosen;     // clicks in the dialog of the first save, then OK
  std::vector<int> cancelled;  // clicks in a dialog then cancelled
  std::function<void(const std::string&)> check;  // the file has the chosen options
};

std::vector<OptionsCase> OptionsCases() {
  enum { TIF_PACKBITS = 1032, TIF_LZW = 1033, TIF_PREDICTOR = 1035, TIF_IBM = 1045, TIF_MAC = 1046, TIF_TILED = 1048 };
  enum { BMP_WINDOWS = 100, BMP_OS2 = 102, J2K_LOSSLESS = 1001, J2K_LOSSY = 1002 };
  auto header = [](const std::string& path) {
    std::vector<BYTE> f = Slurp(path);
    f.resize(std::max<size_t>(f.size(), 18));
    return f;
  };
  return {
      {"tif", "tif", true, {TIF_LZW, TIF_PREDICTOR, TIF_MAC, TIF_TILED, IDOK}, {TIF_PACKBITS, TIF_IBM, IDCANCEL},
       [header](const std::string& path) {
         const std::string info = Capture("tiffinfo '" + path + "' 2>&1");
         EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
         EXPECT_NE(info.find("Predictor: horizontal differencing 2"), std::string::npos) << info;
         EXPECT_NE(info.find("Tile Width:"), std::string::npos) << info;
         std::vector<BYTE> f = header(path);
         EXPECT_EQ(std::string(f.begin(), f.begin() + 2), "MM");
       }},
      {"tga", "tga", true, {TGA_RLE, TGA_LOWER, IDOK}, {TGA_NONE, TGA_UPPER, IDCANCEL},
       [header](const std::string& path) {
         std::vector<BYTE> f = header(path);
         EXPECT_EQ(f[2], 10);  // run-length true colour
         EXPECT_EQ(f[17] & 0x20, 0);  // lower-left
       }},
      {"bmp", "bmp", true, {BMP_OS2, IDOK}, {BMP_WINDOWS, IDCANCEL},
       [header](const std::string& path) {
         EXPECT_EQ(header(path)[14], 12);  // OS/2 core header
       }},
      // the two JPEG 2000 writers share their options
      {"jp2", "jpc", false, {J2K_LOSSY, IDOK}, {J2K_LOSSLESS, IDCANCEL},
       [](const std::string& path) {
         const std::string dump = Capture("opj_dump -i '" + path + "' 2>&1");
         EXPECT_NE(dump.find("qmfbid=0"), std::string::npos) << dump;  // the irreversible 9-7 wavelet
       }},
  };
}

TEST_F(ImgioDialog, ChosenOptionsAreTheNextSavesDefaults) {
  if (!HaveTool("tiffinfo") || !HaveTool("opj_dump")) GTEST_SKIP() << "libtiff's or OpenJPEG's tools are not installed";
  const Rgb pic = TestPicture(97, 61, 3);
  const MemImage img = Picture(pic);
  DWORD error = 0;  // the last save's GetLastError()
  auto save = [&](const OptionsCase& c, const std::string& name, std::vector<int> clicks, bool first = false) {
    char path[MAX_PATH];
    snprintf(path, sizeof path, "%s", (*dir_ / (name + "." + (first ? c.ext : c.nextExt))).c_str());
    std::vector<Step> steps;
    for (int id : clicks) steps.push_back(Click(id));
    MemSource source(img);
    int format = 0;
    Script script(steps);
    const int r = ImExp_WriteFile(&source, owner_, path, &format, nullptr, nullptr, clicks.empty() ? 0 : 1);
    error = GetLastError();
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Overruns(), 0);
    if (r && c.exact) {
      EXPECT_EQ(MaxDiff(Magick(path), pic), 0);
    }
    return r ? std::string(path) : std::string();
  };
  const char* phase = getenv("IMGIO_OPTIONS_PHASE");
  if (phase && !strcmp(phase, "session")) {
    for (const OptionsCase& c : OptionsCases()) {
      SCOPED_TRACE(c.ext);
      std::string path = save(c, "chosen", c.chosen, true);
      ASSERT_FALSE(path.empty());
      c.check(path);
      // the next dialog shows them: OK alone keeps them
      path = save(c, "again", {IDOK});
      ASSERT_FALSE(path.empty());
      c.check(path);
      EXPECT_EQ(save(c, "cancelled", c.cancelled), "");
      EXPECT_EQ(error, DWORD(IMEXP_CANCELLED));
      path = save(c, "after-cancel", {});
      ASSERT_FALSE(path.empty());
      c.check(path);
    }
    return;
  }
  if (phase && !strcmp(phase, "next")) {
    for (const OptionsCase& c : OptionsCases()) {
      SCOPED_TRACE(c.ext);
      std::string path = save(c, "next", {IDOK});
      ASSERT_FALSE(path.empty());
      c.check(path);
      path = save(c, "next-quiet", {});
      ASSERT_FALSE(path.empty());
      c.check(path);
    }
    // options set up in the converter dialog go to the settings file, and the next save takes
    // them there, not those the last save kept
    {
      Script script({ClickItem("TrueVision tgacodec"), Click(IDC_SETUP), Click(TGA_NONE), Click(TGA_UPPER),
                     Click(IDOK), Click(IDCANCEL)});
      EXPECT_NE(ImExp_ConfigureConverters(owner_), 0);
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    const std::string path = save(OptionsCases()[1], "after-setup", {});
    ASSERT_FALSE(path.empty());
    std::vector<BYTE> f = Slurp(path);
    ASSERT_GE(f.size(), 18u);
    EXPECT_EQ(f[2], 2);  // uncompressed true colour
    EXPECT_NE(f[17] & 0x20, 0);  // upper-left
    return;
  }
  // a program folder of its own: this program, the converters beside it, no settings file
  char self[4096] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::string exe(self), bin = exe.substr(0, exe.rfind('/')), name = exe.substr(exe.rfind('/') + 1);
  TempDir folder;
  DIR* d = opendir(bin.c_str());
  ASSERT_TRUE(d);
  while (dirent* e = readdir(d)) {
    const std::string f = e->d_name;
    if (f == "." || f == ".." || f == "imgio.ini" || f.rfind("test_", 0) == 0 || f.rfind("bench_", 0) == 0) continue;
    ASSERT_EQ(symlink((bin + "/" + f).c_str(), (folder / f).c_str()), 0) << f;
  }
  closedir(d);
  if (link(exe.c_str(), (folder / name).c_str()) != 0) {
    ASSERT_TRUE(Shell("cp '" + exe + "' '" + folder / name + "'"));
  }
  for (const char* p : {"session", "next"}) {
    SCOPED_TRACE(p);
    const std::string log = folder / (std::string(p) + ".log");
    const int rc = system(("IMGIO_OPTIONS_PHASE=" + std::string(p) + " '" + folder / name +
                           "' --gtest_filter=ImgioDialog.ChosenOptionsAreTheNextSavesDefaults > '" + log + "' 2>&1")
                              .c_str());
    const std::vector<BYTE> out = Slurp(log);
    const std::string text(out.begin(), out.end());
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  }
}

}  // namespace
