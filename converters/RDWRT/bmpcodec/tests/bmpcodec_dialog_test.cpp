// bmpcodec's options dialog driven with clicks: the choice reaches the section buffer (a
// save), the settings file (set-up) and the file written, which ImageMagick decodes; the
// language file's choice of resources.
#include <convdialog.h>
#include <convtest.h>
#include <gtest/gtest.h>

#include "../bmplang.h"

using namespace convtest;
using namespace convdialog;

namespace {

// Control ids of the dialog's three choices. The click lists in the tables below mix them with
// IDOK and IDCANCEL.
enum { WIN = 100, RLE = 101, OS2 = 102 };

class BmpDialog : public DialogSuite<BmpDialog> {
 public:
  static constexpr const char* kModule = "bmpcodec";
};

// Reads byte by byte, so any offset works whatever its alignment; the caller must make sure that
// at + 3 lies inside v.
uint32_t Le32(const std::vector<BYTE>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

// Checked x 2 + enabled of the three buttons.
std::vector<int> State(HWND d) { return {Checked(d, WIN) * 2 + Enabled(d, WIN), Checked(d, RLE) * 2 + Enabled(d, RLE),
                                         Checked(d, OS2) * 2 + Enabled(d, OS2)}; }

// Calls the dialog procedure directly, without the converter's own entry points: the choice goes
// in through the LPARAM and comes back as the dialog's result, -1 for Cancel.
TEST_F(BmpDialog, TheDialogProcedureTakesAndGivesTheChoice) {
  auto proc = LvProc<DLGPROC>(GetProcAddress(module_->handle, "SetupDlgBox"));
  ASSERT_NE(proc, nullptr);
  struct Case {
    // The choice (0 Windows, 1 RLE, 2 OS/2) plus 4 when RLE is allowed. So 1 + 4 opens with RLE
    // checked, while plain 1 falls back to Windows.
    LPARAM param;
    // State() values in the order WIN, RLE, OS2: 3 is checked and enabled, 1 enabled only, 0
    // neither.
    std::vector<int> shown;
    int click;
    INT_PTR result;
  } cases[] = {
      {1 + 4, {1, 3, 1}, IDOK, 1},
      {1, {3, 0, 1}, RLE, 0},  // RLE not allowed: Windows shown, the RLE button does nothing
      {2 + 4, {1, 1, 3}, IDOK, 2},
      {0 + 4, {3, 1, 1}, IDCANCEL, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    std::vector<int> shown;
    std::vector<Step> steps{Look([&](HWND d) { shown = State(d); }), Click(c.click)};
    // A click on a choice leaves the dialog open, so OK has to follow; IDOK and IDCANCEL close it
    // by themselves.
    if (c.click != IDOK && c.click != IDCANCEL) steps.push_back(Click(IDOK));
    // The script must exist before the call below, which is modal and returns only once the dialog
    // has been closed.
    Script script(steps);
    INT_PTR r = DialogBoxParamA(module_->handle, MAKEINTRESOURCEA(100), owner_, proc, c.param);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(script.Overruns(), 0);
  }
}

TEST_F(BmpDialog, ChoicesOfASaveReachTheSectionAndTheFile) {
  struct Case {
    const char* name;
    int bits;
    const char* stored;  // "BitmapType" in the section before, or null
    std::vector<int> clicks;
    ConvResult result;
    const char* chosen;
    // Expected header fields: size 40 for the Windows header or 12 for the OS/2 one; compression 0
    // is none, 1 RLE8, 2 RLE4.
    uint32_t headerSize, compression;
  } cases[] = {
      {"8 bits run-length", 8, nullptr, {RLE, IDOK}, CONV_OK, "RLE", 40, 1},
      {"4 bits run-length", 4, nullptr, {RLE, IDOK}, CONV_OK, "RLE", 40, 2},
      {"8 bits OS/2 over a stored RLE", 8, "RLE", {OS2, IDOK}, CONV_OK, "OS2", 12, 0},
      {"stored OS/2 kept", 8, "os2", {IDOK}, CONV_OK, "OS2", 12, 0},
      {"24 bits cannot take RLE", 24, "RLE", {RLE, IDOK}, CONV_OK, "Win", 40, 0},
      {"cancel", 8, nullptr, {OS2, IDCANCEL}, CONV_CANCELLED, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The odd width makes rows end unevenly: 45 pixels of 4 bits fill 22 bytes and half of
    // another, and 24-bit rows have 135 bytes, which a bitmap file pads to 136.
    const int w = 45, h = 11;
    Rgb pic = TestPicture(w, h, 9);
    // Three planes of 256 bytes: red, green, then blue. The products wrap at 256 (52 * 5 gives 4),
    // but as 5 and 17 are odd no value repeats within a plane, so a wrong index shows up as a
    // wrong colour.
    BYTE palette[768];
    for (int i = 0; i < 256; ++i) {
      palette[i] = BYTE(i * 5);
      palette[256 + i] = BYTE(255 - i);
      palette[512 + i] = BYTE(i * 17);
    }
    const int mask = c.bits == 4 ? 15 : 255;
    const std::string path = dir_ / "shown.bmp";
    INT file = convio::Create(path.c_str());
    ASSERT_GE(file, 0);
    ConvImageRecord rec{};
    rec.file = file;
    rec.width = w;
    rec.height = h;
    rec.colorType = c.bits == 24 ? CONV_RGB : CONV_PALETTE;
    rec.bitsPerPixel = WORD(c.bits);
    rec.palette = palette;
    rec.ownerWindow = owner_;
    // Owned by this test and handed over by address, so that it can be filled in; it is freed only
    // after the comparisons with v.
    ConvSectionBuffer section = nullptr;
    if (c.stored) convsettings::SetSectionValue(&section, "BitmapType", c.stored);
    std::vector<Step> steps;
    for (int id : c.clicks) steps.push_back(Click(id));
    ConvResult r;
    {
      Script script(steps);
      r = convdrive::Write(module_->f, rec, &section, 1, nullptr, [&](int row, BYTE* d) {
        // Clears the unused half of the last byte in 4-bit rows and whatever the row has beyond
        // its pixels.
        memset(d, 0, size_t(rec.bytesPerRow));
        for (int x = 0; x < w; ++x) {
          const BYTE* p = &pic.px[(size_t(row) * w + x) * 3];
          if (c.bits == 24) {
            // Bitmap rows store blue first, while the picture holds red, green, blue.
            d[x * 3] = p[2], d[x * 3 + 1] = p[1], d[x * 3 + 2] = p[0];
          } else {
            // The red sample serves as the palette index, cut to 0..15 for 4 bits.
            PackSample(d, x, c.bits, p[0] & mask);
          }
        }
        return true;
      });
      // No step may be left over: this shows that the dialog really appeared and took each click.
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    convio::Close(file);
    ASSERT_EQ(r, c.result);
    const char* v = convsettings::FindSectionValue(section, "BitmapType");
    if (c.chosen) {
      EXPECT_STREQ(v ? v : "(none)", c.chosen);
    } else {
      // After Cancel the section must hold what it held before; an absent value counts as an empty
      // string.
      EXPECT_EQ(v ? std::string(v) : std::string(), c.stored ? c.stored : "");
    }
    free(section);
    if (r != CONV_OK) continue;
    std::vector<BYTE> f = Slurp(path);
    // 34 bytes cover the last field read below, four bytes at offset 30.
    ASSERT_GE(f.size(), 34u);
    EXPECT_EQ(Le32(f, 14), c.headerSize);
    // The information header starts at 14. With 12 bytes it ends at 26, so offset 30 holds a
    // compression field only in the 40-byte form.
    if (c.headerSize == 40) {
      EXPECT_EQ(Le32(f, 30), c.compression);
    }
    if (!HaveTool("convert")) continue;
    Rgb expected = pic;
    // Repeats the index choice of the row callback. With 4 bits a red sample of 200 gives index 8,
    // hence the colour 40, 247, 136.
    if (c.bits != 24)
      for (size_t i = 0; i < size_t(w) * h; ++i)
        for (int k = 0; k < 3; ++k) expected.px[i * 3 + k] = palette[k * 256 + (pic.px[i * 3] & mask)];
    // No tolerance is needed, since run-length coding loses nothing.
    EXPECT_EQ(MaxDiff(Magick(path), expected), 0);
  }
}

TEST_F(BmpDialog, SetupReadsAndWritesTheSettingsFile) {
  struct Case {
    const char* name;
    const char* before;  // settings file contents, empty: none
    std::vector<int> shown;
    // 0 means that OK is pressed without choosing anything.
    int click;
    bool ok;
    const char* after;
  } cases[] = {
      {"nothing stored: Windows; RLE may be chosen", "", {3, 1, 1}, RLE, true, "RLE"},
      {"stored name in any case", "[Windows Bitmap Filter]\nBitmapType=rle\n", {1, 3, 1}, OS2, true, "OS2"},
      {"unknown name means Windows", "[Windows Bitmap Filter]\nBitmapType=Banana\n", {3, 1, 1}, 0, true, "Win"},
      {"cancel writes nothing", "[Windows Bitmap Filter]\nBitmapType=OS2\n", {1, 1, 3}, IDCANCEL, false, "OS2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = dir_ / "settings.ini";
    // The cases share one file name, so a case that starts without settings must not find those of
    // an earlier one.
    unlink(ini.c_str());
    if (c.before[0]) Spit(ini, std::vector<BYTE>(c.before, c.before + strlen(c.before)));
    std::vector<int> shown;
    std::vector<Step> steps{Look([&](HWND d) { shown = State(d); })};
    if (c.click) steps.push_back(Click(c.click));
    if (c.click != IDCANCEL) steps.push_back(Click(IDOK));
    int r;
    {
      Script script(steps);
      r = module_->f.ConvSetup(owner_, ini.c_str());
      EXPECT_EQ(script.Overruns(), 0);
    }
    EXPECT_EQ(r != 0, c.ok);
    EXPECT_EQ(shown, c.shown);
    char v[32];
    GetPrivateProfileStringA("Windows Bitmap Filter", "BitmapType", "(none)", v, sizeof v, ini.c_str());
    EXPECT_STREQ(v, c.after);
  }
}

TEST(BmpLanguage, TheLanguageFileChoosesTheResources) {
  const UINT absent = bmplang::kAbsent;
  struct Case {
    UINT primary, sub;
    int lang;
  } cases[] = {
      {absent, absent, bmplang::kSystemDefault},
      {0x19, absent, 0x19},
      {0x19, 1, 0x0419},
      {absent, 2, 0x0800},
      {0x07, 0, 0x07},
  };
  // For example, 0x19 with sublanguage 1 gives 0x0400 | 0x19 = 0x0419, and sublanguage 2 alone
  // gives 0x0800.
  for (const Case& c : cases) EXPECT_EQ(bmplang::Choose(c.primary, c.sub), c.lang) << c.primary << " " << c.sub;

  Module m("bmpcodec");
  ASSERT_NE(m.handle, nullptr);
  // the Russian dialog and strings are there beside the default ones, with the same ids
  HRSRC ru = FindResourceExA(m.handle, RT_DIALOG, MAKEINTRESOURCEA(100), 0x0419);
  HRSRC neutral = FindResourceExA(m.handle, RT_DIALOG, MAKEINTRESOURCEA(100), 0);
  ASSERT_TRUE(ru && neutral);
  // Different data addresses prove that there are two resources, not one found under both
  // languages.
  EXPECT_NE(LockResource(LoadResource(m.handle, ru)), LockResource(LoadResource(m.handle, neutral)));
  // String resources are stored in blocks of 16; block 1 holds the ids 0 to 15.
  HRSRC ruText = FindResourceExA(m.handle, RT_STRING, MAKEINTRESOURCEA(1), 0x0419);
  HRSRC text = FindResourceExA(m.handle, RT_STRING, MAKEINTRESOURCEA(1), 0);
  ASSERT_TRUE(ruText && text);
  EXPECT_NE(LockResource(LoadResource(m.handle, ruText)), LockResource(LoadResource(m.handle, text)));
}

// The language file is read from the program folder once per process: this test runs a
// copy of its own program in a folder of its own with the converter and a language file
// asking for Russian; the copy checks the texts and the dialog it meets.
TEST(BmpLanguage, TheLanguageFileInTheProgramFolderIsObeyed) {
  // Branch taken in the copied program. It must return before the code below, or the copy would
  // start copies of itself in turn.
  if (getenv("LV_BMP_LANGUAGE_CHILD")) {
    Module m("bmpcodec");
    ASSERT_NE(m.handle, nullptr);
    EXPECT_STREQ(m.info.fileTypeText, "Файлы BMP");
    EXPECT_STREQ(m.info.name, "Windows Bitmap Filter");
    // Emptied first, so that record 0 is the box raised by ConvAbout.
    LvClearMessageBoxes();
    m.f.ConvAbout(nullptr);
    LVMSGBOXRECORD box{};
    ASSERT_TRUE(LvGetMessageBox(0, &box));
    EXPECT_STREQ(box.caption, "О фильтре точечных рисунков");
    EXPECT_STREQ(box.text, "Фильтр точечных рисунков Windows v3.00\nКонвертеры изображений Lumivex");
    HWND owner = MakeOwner();
    std::string caption, cancel;
    {
      Script script({Look([&](HWND d) {
                       char t[128];
                       GetWindowTextA(d, t, sizeof t);
                       caption = t;
                       // The comma expression fills t again and then yields it; the caption has
                       // already been copied out of the buffer.
                       cancel = (GetDlgItemTextA(d, IDCANCEL, t, sizeof t), t);
                     }),
                     Click(IDCANCEL)});
      EXPECT_EQ(m.f.ConvSetup(owner, (ProgramDir() + "/settings.ini").c_str()), 0);
    }
    EXPECT_EQ(caption, "Параметры экспорта BMP");
    EXPECT_EQ(cancel, "Отмена");
    DestroyWindow(owner);
    return;
  }
  TempDir dir;
  // Names this process by number, because /proc/self inside the shell command would mean readlink
  // itself.
  const std::string self = Capture("readlink /proc/" + std::to_string(getpid()) + "/exe");
  ASSERT_FALSE(self.empty());
  const std::string program = dir / "bmplang_child";
  // The captured path ends with a newline, which is cut off before quoting.
  ASSERT_TRUE(Shell("cp '" + self.substr(0, self.find('\n')) + "' '" + program + "'"));
  ASSERT_TRUE(Shell("ln -s '" + ProgramDir() + "/bmpcodec.so' '" + (dir / "bmpcodec.so") + "'"));
  // 25 is 0x19, so Choose gives 0x0419, the Russian resources. The file must be in place before
  // the copy starts.
  const std::string ini = "[FORCELANGUAGE]\nLANGUAGE=25\nSUBLANGUAGE=1\n";
  Spit(dir / "ZKLANGSP.INI", std::vector<BYTE>(ini.begin(), ini.end()));
  std::string out = Capture("LV_BMP_LANGUAGE_CHILD=1 '" + program +
                            "' --gtest_filter=BmpLanguage.TheLanguageFileInTheProgramFolderIsObeyed 2>&1; echo status=$?");
  // The count matters as well as the status: a filter that matches no test can also end with
  // status 0.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_NE(out.find("status=0"), std::string::npos) << out;
}

}  // namespace
