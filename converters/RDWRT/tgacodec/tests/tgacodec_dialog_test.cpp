// tgacodec's options dialog driven with clicks: each choice reaches the section buffer (a
// save) or the settings file (set-up), and the file written after the dialog is decoded by
// ImageMagick.
#include <convdialog.h>
#include <convtest.h>
#include <gtest/gtest.h>

#include <map>

using namespace convtest;
using namespace convdialog;

namespace {

// Runs the options dialog with scripted clicks, once through a save and once through ConvSetup,
// and checks where the choices end up. The numbers here are the dialog's control ids, kept
// consecutive so that a loop from BITS15 to UPPER can record the state of the buttons. A save is
// judged by its result, its section buffer, the header bytes and the decoded picture. Set-up is
// judged by the settings read back.
enum { BITS15 = 100, BITS16 = 101, BITS24 = 102, BITS32 = 103, RAW = 104, RLE = 105, LOWER = 106, UPPER = 107 };

class TgaDialog : public DialogSuite<TgaDialog> {
 public:
  static constexpr const char* kModule = "tgacodec";
};

// Builds a section buffer in which a NUL ends each entry and one more ends the list:
// "Compression=1,Origin=0" becomes Compression=1, NUL, Origin=0, NUL, NUL. An empty string gives a
// single NUL. The memory comes from malloc because the test releases it with free.
ConvSectionBuffer Section(const std::string& entries) {
  std::string all = entries;
  for (char& c : all)
    if (c == ',') c = '\0';
  if (!all.empty()) all += '\0';
  all += '\0';
  char* b = static_cast<char*>(malloc(all.size()));
  memcpy(b, all.data(), all.size());
  return b;
}

// A missing key reads as "(none)", so a case can state in its table that a key must not be stored.
std::string Value(const char* section, const char* key) {
  const char* v = convsettings::FindSectionValue(section, key);
  return v ? v : "(none)";
}

TEST_F(TgaDialog, ChoicesOfASaveReachTheSectionAndTheFile) {
  struct Case {
    const char* name;
    WORD colorType;
    const char* stored;  // section buffer before the save
    std::vector<Step> steps;
    ConvResult result;
    std::map<std::string, std::string> section;
    int type, depth;     // header bytes 2 and 16 of the file
    bool upperLeft;
  };
  std::vector<int> seen;  // what the dialog showed when it opened
  // Entry i describes control 100 + i: 3 is checked and enabled, 2 checked but disabled, 1 only
  // enabled. The palette case expects 2 for 24 bits, which stays the default while its group is
  // disabled.
  auto look = Look([&](HWND d) {
    seen.clear();
    for (int id = BITS15; id <= UPPER; ++id) seen.push_back(Checked(d, id) * 2 + Enabled(d, id));
  });
  const Case cases[] = {
      {"rgb 16 bits, run-length, lower-left", CONV_RGB, "",
       {Click(BITS16), Click(RLE), Click(LOWER), Click(IDOK)}, CONV_OK,
       {{"Compression", "1"}, {"Origin", "0"}, {"RGBOutput", "16"}}, 10, 16, false},
      {"rgb 32 bits, none, upper-left", CONV_RGB, "Compression=1,Origin=0",
       {Click(BITS32), Click(RAW), Click(UPPER), Click(IDOK)}, CONV_OK,
       {{"Compression", "0"}, {"Origin", "1"}, {"RGBOutput", "32"}}, 2, 32, true},
      {"palette: bits buttons disabled", CONV_PALETTE, "",
       {look, Click(BITS15), Click(RLE), Click(IDOK)}, CONV_OK,
       {{"Compression", "1"}, {"Origin", "1"}, {"RGBOutput", "(none)"}}, 9, 8, true},
      {"cancel", CONV_RGB, "", {Click(RLE), Click(IDCANCEL)}, CONV_CANCELLED, {}, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = 61, h = 9;
    Rgb pic = TestPicture(w, h, 5);
    BYTE palette[768];
    // The three planes hold different ramps, so exchanged colour planes would show up in the
    // decoded picture.
    for (int i = 0; i < 256; ++i) {
      palette[i] = BYTE(i);
      palette[256 + i] = BYTE(255 - i);
      palette[512 + i] = BYTE(i * 3);
    }
    const std::string path = dir_ / "shown.tga";
    INT file = convio::Create(path.c_str());
    ASSERT_GE(file, 0);
    ConvImageRecord rec{};
    rec.file = file;
    rec.width = w;
    rec.height = h;
    rec.colorType = c.colorType;
    rec.bitsPerPixel = c.colorType == CONV_RGB ? 24 : 8;
    rec.palette = palette;
    rec.ownerWindow = owner_;
    // Without stored entries the save starts from a null section. The codec gets its address and
    // must leave the chosen options behind it, where Value looks them up.
    ConvSectionBuffer section = c.stored[0] ? Section(c.stored) : nullptr;
    ConvResult r;
    {
      Script script(c.steps);
      r = convdrive::Write(module_->f, rec, &section, 1, nullptr, [&](int row, BYTE* d) {
        for (int x = 0; x < w; ++x) {
          // The source picture is interleaved, three bytes a pixel, while the codec takes a plane
          // per colour, each bytesPerRow long. For a palette image the red sample serves as the
          // index.
          const BYTE* p = &pic.px[(size_t(row) * w + x) * 3];
          if (c.colorType == CONV_RGB) {
            for (int k = 0; k < 3; ++k) d[k * rec.bytesPerRow + x] = p[k];
          } else {
            d[x] = p[0];
          }
        }
        return true;
      });
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    // The file is closed before the assertion, so a wrong result does not leave the handle open,
    // and before its contents are read back.
    convio::Close(file);
    ASSERT_EQ(r, c.result);
    for (auto& [key, value] : c.section) EXPECT_EQ(Value(section, key.c_str()), value) << key;
    free(section);
    // A cancelled save has produced no picture, so the checks of the file are left out.
    if (r != CONV_OK) continue;
    if (c.colorType == CONV_PALETTE) {
      // the bits buttons were disabled, the others enabled; upper-left and none checked
      EXPECT_EQ(seen, (std::vector<int>{0, 0, 2, 0, 3, 1, 1, 3}));
    }
    std::vector<BYTE> f = Slurp(path);
    ASSERT_GE(f.size(), 18u);
    EXPECT_EQ(f[2], c.type);
    EXPECT_EQ(f[16], c.depth);
    EXPECT_EQ((f[17] & 0x20) != 0, c.upperLeft);
    if (!HaveTool("convert")) continue;
    // For a palette image the expected colours come from looking up each index in the three
    // planes, since the decoder returns colours and not indices.
    Rgb expected = pic;
    if (c.colorType == CONV_PALETTE)
      for (size_t i = 0; i < size_t(w) * h; ++i)
        for (int k = 0; k < 3; ++k) expected.px[i * 3 + k] = palette[k * 256 + pic.px[i * 3]];
    // Sixteen-bit files keep 5 bits a channel and lose up to 7 from a sample: 255 is stored as 31,
    // and 31 << 3 is 248.
    EXPECT_LE(MaxDiff(Magick(path), expected), c.depth == 16 ? 7 : 0);
  }
}

TEST_F(TgaDialog, SetupReadsAndWritesTheSettingsFile) {
  struct Case {
    const char* name;
    const char* before;  // settings file contents, empty: none
    std::vector<Step> steps;
    bool ok;
    std::map<std::string, std::string> after;
    std::vector<int> shown;  // checked x 2 + enabled of buttons 100 to 107 when it opened
  };
  std::vector<int> seen;
  auto look = Look([&](HWND d) {
    seen.clear();
    for (int id = BITS15; id <= UPPER; ++id) seen.push_back(Checked(d, id) * 2 + Enabled(d, id));
  });
  // The shown lists read in control order: {1, 1, 3, 1, 3, 1, 1, 3} means 24 bits, no compression
  // and upper-left, the defaults when nothing is stored.
  const Case cases[] = {
      {"defaults shown, 15 bits and run-length chosen", "", {look, Click(BITS15), Click(RLE), Click(IDOK)}, true,
       {{"Compression", "1"}, {"Origin", "1"}, {"RGBOutput", "15"}}, {1, 1, 3, 1, 3, 1, 1, 3}},
      {"stored values shown and kept", "[TrueVision tgacodec]\nCompression=1\nOrigin=0\nRGBOutput=32\n",
       {look, Click(IDOK)}, true, {{"Compression", "1"}, {"Origin", "0"}, {"RGBOutput", "32"}},
       {1, 1, 1, 3, 1, 3, 3, 1}},
      {"cancel writes nothing", "", {look, Click(BITS32), Click(IDCANCEL)}, false, {{"RGBOutput", "(none)"}},
       {1, 1, 3, 1, 3, 1, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = dir_ / "settings.ini";
    // The cases share one path, so the settings of the case before must go first. With an empty
    // "before" no file exists when the dialog opens.
    unlink(ini.c_str());
    if (c.before[0]) Spit(ini, std::vector<BYTE>(c.before, c.before + strlen(c.before)));
    int r;
    {
      Script script(c.steps);
      r = module_->f.ConvSetup(owner_, ini.c_str());
      EXPECT_EQ(script.Left(), 0u);
      EXPECT_EQ(script.Overruns(), 0);
    }
    EXPECT_EQ(r != 0, c.ok);
    EXPECT_EQ(seen, c.shown);
    for (auto& [key, value] : c.after) {
      char v[32];
      // The default "(none)" tells a key that was not written from one with a value, which is how
      // the cancel case shows that nothing was saved.
      GetPrivateProfileStringA("TrueVision tgacodec", key.c_str(), "(none)", v, sizeof v, ini.c_str());
      EXPECT_STREQ(v, value.c_str()) << key;
    }
  }
}

}  // namespace
