// Tests of the JPEG 2000 writer modules through their exports, checked with OpenJPEG,
// Grok and jpylyzer, and of the options they share.
#include <convtest.h>

#include <clocale>
#include <cstring>

#include "J2WriterCommon.h"
#include "j2k_test_tools.h"

namespace {

using convtest::Module;

// Drives the writer modules through their exported functions and checks what comes out.
// MakePicture builds a reproducible test image, Save feeds it row by row to a module, and outside
// decoders turn the file back into planes that ExpectSame compares with the source. Other tests
// call the setup, band, end and clean-up exports by hand to reach error paths, or test option
// parsing directly. The dialog tests fill the global g_script and start a timer whose callback
// operates the dialog while ConvSetup blocks in it.
struct Picture {
    int w, h;
    WORD colorType, bits;
    int spp, bytes;
    std::vector<uint32_t> samples; // per pixel spp samples (palette: the index)
    BYTE palette[768];
};

// Builds a gradient with a little noise from a fixed seed, so a failure can be repeated with the
// same samples.
Picture MakePicture(int w, int h, WORD colorType, WORD bits, unsigned seed = 3) {
    Picture p{w, h, colorType, bits, 1, 1, {}, {}};
    int colours = (colorType == CONV_RGB || colorType == CONV_RGB_ALPHA) ? 3 : 1;
    p.spp = colorType == CONV_RGB_ALPHA ? 4 : colorType == CONV_GREY_ALPHA ? 2 : colours;
    // The bits per pixel count colour samples only. RGB with alpha at 48 bits gives 48 / 3 / 8 = 2
    // bytes per sample, though each pixel has four samples.
    p.bytes = bits / colours / 8;
    uint32_t maxv = p.bytes == 2 ? 65535 : 255;
    unsigned s = seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < p.spp; ++c) {
                // A linear congruential step; unsigned overflow wraps, which is well defined.
                s = s * 1103515245u + 12345u;
                // For 16-bit samples maxv / 255 is 257, which spreads 0..255 over the full range
                // up to 65535. The noise adds up to 8, so the sum can pass the maximum and is cut
                // on the next line.
                uint32_t v = uint32_t((x * 7 + y * 3 + c * 50) % 256) * (maxv / 255) + (s >> 16) % 9;
                p.samples.push_back(std::min(v, maxv));
            }
    // As 37 is odd, the 256 entries of a palette column are all different, so a wrong index shows
    // up as a wrong colour.
    for (int i = 0; i < 768; ++i) p.palette[i] = BYTE(i * 37 + 11);
    return p;
}

// The record points into the picture's palette, so the picture must outlive it. Fields not set
// here start as zero.
ConvImageRecord RecordFor(Picture &p, INT file) {
    ConvImageRecord rec{};
    rec.file = file;
    rec.width = p.w;
    rec.height = p.h;
    rec.colorType = p.colorType;
    rec.bitsPerPixel = p.bits;
    rec.palette = p.palette;
    return rec;
}

// Writes the picture through the module's exports the way the loader does.
ConvResult Save(const Module &m, const std::string &path, Picture &p, ConvSectionBuffer *section = nullptr,
                ConvImageRecord *recOut = nullptr) {
    INT file = convio::Create(path.c_str());
    if (file < 0) return CONV_OUTPUT_ERROR;
    ConvImageRecord rec = RecordFor(p, file);
    // Supplies one row with its samples interleaved by pixel. 16-bit samples are stored in the
    // byte order of the machine, and memcpy avoids any demand on the alignment of the row buffer.
    auto source = [&](int row, BYTE *d) {
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < p.spp; ++c) {
                uint32_t v = p.samples[(size_t(row) * p.w + x) * p.spp + c];
                if (p.bytes == 2) {
                    uint16_t w16 = uint16_t(v);
                    std::memcpy(d + (size_t(x) * p.spp + c) * 2, &w16, 2);
                } else {
                    d[size_t(x) * p.spp + c] = BYTE(v);
                }
            }
        return true;
    };
    ConvResult r = convdrive::Write(m.f, rec, section, 0, nullptr, source);
    // A failed close turns a good save into an output error, but an earlier error is kept as it
    // is.
    if (!convio::Close(file) && r == CONV_OK) r = CONV_OUTPUT_ERROR;
    if (recOut) *recOut = rec;
    return r;
}

// What a decoder must give back for pixel (x, y), component c.
uint32_t Expected(const Picture &p, int x, int y, int c) {
    // A palette picture holds one index per pixel and the component picks the palette column.
    // Index 5 for component 2 reads palette[2 * 256 + 5], which is entry 517.
    uint32_t v = p.samples[(size_t(y) * p.w + x) * p.spp + (p.colorType == CONV_PALETTE ? 0 : c)];
    return p.colorType == CONV_PALETTE ? p.palette[c * 256 + v] : v;
}

// Palette pictures are expected as three expanded planes. ASSERT in a helper leaves only the
// helper, so the calling test goes on after a mismatch.
void ExpectSame(const Picture &p, const std::vector<j2ktest::Plane> &planes, const std::string &what) {
    int comps = p.colorType == CONV_PALETTE ? 3 : p.spp;
    ASSERT_EQ(planes.size(), size_t(comps)) << what;
    for (int c = 0; c < comps; ++c)
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                ASSERT_EQ(uint32_t(planes[c].samples[size_t(y) * p.w + x]), Expected(p, x, y, c))
                    << what << " component " << c << " at " << x << "," << y;
}

const char *kDecoders[] = {"opj_decompress", "grk_decompress"};

// Settings in a section buffer of the loader, as "key=value" entries.
struct Section {
    // Starts as null and grows through SetSectionValue. The struct owns the memory and frees it,
    // so a Section must not be copied.
    ConvSectionBuffer buf = nullptr;
    ~Section() { free(buf); }
    void Set(const char *key, const char *value) { convsettings::SetSectionValue(&buf, key, value); }
};

} // namespace

TEST(J2kWriters, DllInfoLeavesLoaderAreaAlone) {
    struct Case { const char *module; DWORD mask; WORD id; const char *name, *type, *pattern; };
    Case cases[] = {
        {"jp2writer", 0x78E24, CONV_ID_JP2, "JPEG 2000 Compressor (JP2 Files)", "JPEG2000 Files (*.jp2)", "*.jp2"},
        {"jpcwriter", 0x18204, CONV_ID_JPC, "JPEG 2000 Compressor (JPC Files)", "JPEG2000 Codestream Files (*.jpc)",
         "*.jpc"}};
    for (const Case &c : cases) {
        Module m(c.module);
        ASSERT_TRUE(m.handle) << c.module;
        EXPECT_EQ(m.f.ConvGetVersion(), 0x30300u);
        ConvDllInfo info;
        // Fills the structure with a known pattern first, so that any write into the loader's area
        // can be seen below.
        std::memset(&info, 0xA5, sizeof info);
        m.f.ConvGetDllInfo(&info, 0);
        for (int i = 0; i < CONV_LOADER_AREA; ++i) ASSERT_EQ(info.loaderArea[i], 0xA5);
        EXPECT_EQ(info.capabilities, 14u);
        EXPECT_EQ(info.formatMask, c.mask);
        EXPECT_EQ(info.formatId, c.id);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_STREQ(info.fileTypeText, c.type);
        EXPECT_STREQ(info.filePattern, c.pattern);
        // Only what the flags announce is exported.
        EXPECT_FALSE(m.f.RDReadHeader || m.f.RDCheckFile || m.f.ConvGetErrorString || m.f.RDGetImageInfo);
        EXPECT_TRUE(m.f.CanWrite());
    }
}

// Layers and levels are text because they go into the section buffer as settings.
struct SaveCase {
    const char *module;
    WORD colorType, bits;
    int w, h;
    const char *layers, *levels;
};

class J2kWriterSave : public ::testing::TestWithParam<SaveCase> {};

// Lossless saves of every pixel format decode bit-exact with both decoders; every JP2 is
// valid for jpylyzer.
TEST_P(J2kWriterSave, LosslessDecodesExactly) {
    const SaveCase &c = GetParam();
    Module m(c.module);
    ASSERT_TRUE(m.handle);
    Picture p = MakePicture(c.w, c.h, c.colorType, c.bits);
    convtest::TempDir dir;
    bool jp2 = std::string(c.module) == "jp2writer";
    std::string path = dir / (jp2 ? "a.jp2" : "a.jpc");
    // Only layers and levels are set. Lossless coding comes from the defaults, which
    // DefaultsAndValidation checks.
    Section s;
    s.Set("LayerNumber", c.layers);
    s.Set("DecompLevels", c.levels);
    ASSERT_EQ(Save(m, path, p, &s.buf), CONV_OK);
    j2ktest::TempDir out;
    // A JP2 file carries the palette, so decoders expand it to three components. A bare codestream
    // has no place for one and gives back the single index component.
    int comps = p.colorType == CONV_PALETTE ? (jp2 ? 3 : 1) : p.spp;
    // Changed after the save, so that Expected compares the indices themselves instead of looking
    // them up in the palette.
    if (!jp2 && p.colorType == CONV_PALETTE) p.colorType = CONV_GREY; // the indices as grey
    for (const char *tool : kDecoders) {
        std::vector<j2ktest::Plane> planes;
        std::string log;
        ASSERT_TRUE(j2ktest::DecodeWith(tool, path, out, planes, comps, &log)) << tool << ": " << log;
        ExpectSame(p, planes, tool);
    }
    if (jp2) {
        std::string xml;
        j2ktest::Run("jpylyzer " + path, &xml);
        EXPECT_NE(xml.find("<isValid format=\"jp2\">True</isValid>"), std::string::npos) << xml;
    }
}

// The bits exclude alpha, so RGB_ALPHA with 24 bits means four 8-bit samples. The level counts
// include both ends of the accepted range, 0 and 32, and the small odd sizes make for uneven
// subbands.
INSTANTIATE_TEST_SUITE_P(
    Formats, J2kWriterSave,
    ::testing::Values(SaveCase{"jp2writer", CONV_GREY, 8, 33, 21, "1", "5"},
                      SaveCase{"jp2writer", CONV_GREY, 16, 20, 9, "2", "3"},
                      SaveCase{"jp2writer", CONV_RGB, 24, 40, 30, "3", "5"},
                      SaveCase{"jp2writer", CONV_RGB, 48, 17, 12, "1", "0"},
                      SaveCase{"jp2writer", CONV_GREY_ALPHA, 8, 25, 19, "2", "4"},
                      SaveCase{"jp2writer", CONV_GREY_ALPHA, 16, 12, 12, "1", "32"},
                      SaveCase{"jp2writer", CONV_RGB_ALPHA, 24, 30, 20, "4", "5"},
                      SaveCase{"jp2writer", CONV_RGB_ALPHA, 48, 9, 14, "1", "2"},
                      SaveCase{"jp2writer", CONV_PALETTE, 8, 31, 17, "2", "5"},
                      SaveCase{"jpcwriter", CONV_GREY, 8, 33, 21, "1", "5"},
                      SaveCase{"jpcwriter", CONV_RGB, 48, 20, 15, "2", "3"},
                      SaveCase{"jpcwriter", CONV_PALETTE, 8, 15, 15, "1", "1"}));

TEST(J2kWriters, RefusesSampleSizesItCannotHold) {
    struct Case { const char *module; WORD colorType, bits; };
    // In jp2writer the check divides by 8 times the number of colours: grey with 4 bits gives 0
    // bytes, grey with 32 gives 4, and RGB with 8 gives 0. A palette index may not take two bytes,
    // and 9 is no known colour type.
    Case cases[] = {{"jpcwriter", CONV_GREY, 4}, {"jpcwriter", CONV_GREY, 32}, {"jpcwriter", CONV_RGB, 36},
                    {"jp2writer", CONV_GREY, 4}, {"jp2writer", CONV_GREY, 32}, {"jp2writer", CONV_RGB, 8},
                    {"jp2writer", CONV_PALETTE, 16}, {"jp2writer", 9, 8}};
    for (const Case &c : cases) {
        Module m(c.module);
        ConvImageRecord rec{};
        rec.width = 4;
        rec.height = 4;
        rec.colorType = c.colorType;
        rec.bitsPerPixel = c.bits;
        // No usable file is needed, since the refusal has to come before anything is written.
        rec.file = -1;
        EXPECT_EQ(m.f.WRSetupWriting(&rec, nullptr, 0), CONV_NOT_SUPPORTED) << c.module << " " << c.bits;
        // A refused setup leaves no state behind, and clean-up must still cope with such a record.
        EXPECT_EQ(rec.privateState, nullptr);
        m.f.WRCleanUp(&rec);
    }
}

// A failed final flush is a failed save: the end of writing reports it.
TEST(J2kWriters, FailedFinalWriteIsReported) {
    Module m("jpcwriter");
    INT file = convio::OpenRead("/dev/null"); // reading only: every write fails
    ASSERT_GE(file, 0);
    Picture p = MakePicture(8, 8, CONV_GREY, 8);
    ConvImageRecord rec = RecordFor(p, file);
    ASSERT_EQ(m.f.WRSetupWriting(&rec, nullptr, 0), CONV_OK);
    // Setup fills in the row size the caller has to supply: 8 pixels of one byte.
    EXPECT_EQ(rec.bytesPerRow, 8);
    EXPECT_EQ(m.f.WRWriteHeader(&rec), CONV_OK);
    std::vector<BYTE> row(8, 100);
    // Seven of the eight rows; the last is sent separately below, because completing the picture
    // must not report the error yet.
    for (int y = 0; y < 7; ++y) ASSERT_EQ(m.f.WRWriteBand(&rec, row.data()), CONV_OK);
    // The codestream is smaller than the writer's buffer: it only goes out at the end.
    EXPECT_EQ(m.f.WRWriteBand(&rec, row.data()), CONV_OK);
    EXPECT_EQ(m.f.WREndWriting(&rec), CONV_OUTPUT_ERROR);
    m.f.WRCleanUp(&rec);
    // Clean-up is still called after the failed end, and it must clear the state pointer.
    EXPECT_EQ(rec.privateState, nullptr);
    convio::Close(file);
}

TEST(J2kWriters, MissingRowsAreNotASave) {
    Module m("jp2writer");
    convtest::TempDir dir;
    INT file = convio::Create((dir / "x.jp2").c_str());
    Picture p = MakePicture(8, 8, CONV_GREY, 8);
    ConvImageRecord rec = RecordFor(p, file);
    ASSERT_EQ(m.f.WRSetupWriting(&rec, nullptr, 0), CONV_OK);
    std::vector<BYTE> row(8, 1);
    // One row out of eight is accepted without complaint. Only the end of writing can tell that
    // the picture is incomplete.
    ASSERT_EQ(m.f.WRWriteBand(&rec, row.data()), CONV_OK);
    EXPECT_EQ(m.f.WREndWriting(&rec), CONV_OUTPUT_ERROR);
    m.f.WRCleanUp(&rec);
    convio::Close(file);
}

// A palette image saved with lossy settings keeps every index: both decoders give back
// exactly the palette's colours.
TEST(J2kWriters, PaletteIndicesStayExactWithLossySettings) {
    Module m("jp2writer");
    convtest::TempDir dir;
    Picture p = MakePicture(37, 23, CONV_PALETTE, 8);
    // Runs the same lossy settings once with the rate as target and once with the quality, since
    // either could alter indices if it were applied.
    const std::pair<const char *, const char *> settings[] = {{"IsRate", "1"}, {"IsRate", "0"}};
    for (const auto &[key, value] : settings) {
        Section s;
        s.Set("IsLossless", "0");
        s.Set("IsInteger", "0");
        s.Set("Rate", "0.1");
        s.Set("Quality", "20");
        // Set last, so that each pass adds its own mode to the common settings.
        s.Set(key, value);
        std::string path = dir / "p.jp2";
        ASSERT_EQ(Save(m, path, p, &s.buf), CONV_OK);
        j2ktest::TempDir out;
        for (const char *tool : kDecoders) {
            std::vector<j2ktest::Plane> planes;
            std::string log;
            ASSERT_TRUE(j2ktest::DecodeWith(tool, path, out, planes, 3, &log)) << tool << ": " << log;
            ExpectSame(p, planes, std::string(tool) + " " + key + "=" + value);
        }
    }
}

// Options come from the section buffer first (keys in any case, blanks around "=").
TEST(J2kWriters, SectionBufferOptionsReachTheCodestream) {
    Module m("jp2writer");
    convtest::TempDir dir;
    Picture p = MakePicture(40, 30, CONV_RGB, 24);
    Section s;
    // Lower case and surrounding blanks on purpose: the setting must still be found, which the
    // qmfbid check below shows.
    s.Set("  islossless ", " 0");
    s.Set("IsInteger", "0");
    s.Set("Rate", "0.25");
    s.Set("LayerNumber", "3");
    s.Set("DecompLevels", "33"); // out of range: 5
    std::string path = dir / "a.jp2";
    ASSERT_EQ(Save(m, path, p, &s.buf), CONV_OK);
    std::string dump;
    ASSERT_EQ(j2ktest::Run("opj_dump -i " + path, &dump), 0);
    // OpenJPEG prints qmfbid 0 for the irreversible 9-7 wavelet, so this confirms that both the
    // lossless and the integer setting were turned off.
    EXPECT_NE(dump.find("qmfbid=0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("numlayers=3"), std::string::npos) << dump;
    // There is one resolution more than there are decomposition levels: the rejected 33 became 5,
    // which gives 6.
    EXPECT_NE(dump.find("numresolutions=6"), std::string::npos) << dump;
    // The options went back into the buffer, validated.
    EXPECT_STREQ(convsettings::FindSectionValue(s.buf, "DecompLevels"), "5");
    // The number comes back in the writer's own format with six decimals, not as the "0.25" that
    // was put in.
    EXPECT_STREQ(convsettings::FindSectionValue(s.buf, "Rate"), "0.250000");
    auto size = j2ktest::ReadFile(path).size();
    // The raw picture has 40 * 30 * 3 = 3600 bytes, so a rate of 0.25 allows 900. The other 600
    // leave room for boxes, headers and some overshoot.
    EXPECT_LT(size, size_t(40 * 30 * 3 / 4 + 600));
}

TEST(J2kWriters, ResolutionBoxOnlyWithAUnit) {
    Module m("jp2writer");
    // The expected size is the 8-byte header of jp2h, 22 bytes of ihdr and 15 of colr, 45
    // together. A resolution superbox adds 26: its own 8-byte header and an 18-byte box inside.
    struct Case { WORD unit; int res; size_t headerBox; };
    Case cases[] = {{CONV_RES_NONE, 300, 8 + 22 + 15}, {CONV_RES_INCH, 300, 8 + 22 + 15 + 26},
                    {CONV_RES_CM, 118, 8 + 22 + 15 + 26}};
    for (const Case &c : cases) {
        convtest::TempDir dir;
        Picture p = MakePicture(5, 5, CONV_GREY, 8);
        INT file = convio::Create((dir / "r.jp2").c_str());
        ConvImageRecord rec = RecordFor(p, file);
        rec.resolutionUnit = c.unit;
        // Without a unit the number 300 is still set, which proves that the unit alone decides
        // whether the box is written.
        rec.xResolution = c.res;
        rec.yResolution = c.res;
        ASSERT_EQ(m.f.WRSetupWriting(&rec, nullptr, 0), CONV_OK);
        std::vector<BYTE> row(5, 9);
        for (int y = 0; y < 5; ++y) ASSERT_EQ(m.f.WRWriteBand(&rec, row.data()), CONV_OK);
        ASSERT_EQ(m.f.WREndWriting(&rec), CONV_OK);
        m.f.WRCleanUp(&rec);
        convio::Close(file);
        auto bytes = j2ktest::ReadFile(dir / "r.jp2");
        // Protects the fixed offsets read below, which go up to byte 39.
        ASSERT_GT(bytes.size(), 40u);
        // The 12-byte signature box and a 20-byte file type box come first, so jp2h starts at byte
        // 32 with its big-endian length, followed by its type at 36.
        size_t jp2h = size_t(bytes[32]) << 24 | size_t(bytes[33]) << 16 | size_t(bytes[34]) << 8 | bytes[35];
        EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "jp2h");
        EXPECT_EQ(jp2h, c.headerBox) << c.unit;
        std::string xml;
        j2ktest::Run("jpylyzer " + (dir / "r.jp2"), &xml);
        EXPECT_NE(xml.find("<isValid format=\"jp2\">True</isValid>"), std::string::npos);
        // The file stores pixels per metre, so the value reported per inch also checks the
        // conversion of 300.
        if (c.unit == CONV_RES_INCH) {
            EXPECT_NE(xml.find("<hRescInPixelsPerInch>300"), std::string::npos) << xml;
        }
    }
}

TEST(J2kWriterOptions, DefaultsAndValidation) {
    j2kw::J2Options o;
    Section s;
    j2kw::SectionSettingsAccessor acc(&s.buf, j2kw::kSection, nullptr);
    // Reading from an empty section must give the complete set of defaults.
    j2kw::ReadOptions(acc, o);
    EXPECT_EQ(o.lossless, 1);
    EXPECT_EQ(o.integer, 0);
    EXPECT_EQ(o.rateMode, 1);
    EXPECT_EQ(o.rate, 1.0);
    EXPECT_EQ(o.quality, 1.0);
    EXPECT_EQ(o.layers, 1);
    EXPECT_EQ(o.levels, 5);
    struct Case { const char *key, *value; };
    // All of these are unusable except the last: "0" is a valid IsRate and has to survive next to
    // the rejected ones.
    Case bad[] = {{"IsLossless", "7"}, {"LayerNumber", "0"}, {"DecompLevels", "-1"}, {"Rate", "-2"},
                  {"Quality", "nonsense"}, {"IsRate", "0"}};
    for (auto &c : bad) s.Set(c.key, c.value);
    // Reads into the same options again, so the rejected values have to end at the defaults
    // checked below.
    j2kw::ReadOptions(acc, o);
    EXPECT_EQ(o.lossless, 1);
    EXPECT_EQ(o.layers, 1);
    EXPECT_EQ(o.levels, 5);
    EXPECT_EQ(o.rate, 1.0);
    EXPECT_EQ(o.quality, 1.0);
    EXPECT_EQ(o.rateMode, 0);
    // Lossless wins over the mode: although IsRate is 0, the target is the lossless rate and
    // counts as a rate.
    auto rt = j2kw::MakeRateTarget(o);
    EXPECT_EQ(rt.value, ZelkoJ2::kLosslessRate);
    EXPECT_TRUE(rt.isRate);
}

// Numbers in the settings are C-locale text whatever locale the process runs in.
TEST(J2kWriterOptions, NumbersIgnoreTheProcessLocale) {
    const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
    const char *set = nullptr;
    // setlocale returns null and changes nothing for a name it does not know, so the loop ends at
    // the first locale that is installed.
    for (const char *n : names)
        if ((set = setlocale(LC_ALL, n))) break;
    if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
    // Under a decimal comma plain strtod would stop at the point and return 0.
    EXPECT_EQ(j2kw::ParseDouble("0.125"), 0.125);
    char text[32];
    j2kw::FormatDouble(text, sizeof text, "%f", 0.5);
    EXPECT_STREQ(text, "0.500000");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    setlocale(LC_ALL, "C");
}

namespace {

// Drives the options dialog once it is up: a thread timer fires inside its modal loop.
struct DialogScript {
    const char *value = nullptr; // text for the value edit
    const char *levels = nullptr;
    int lossyButton = 0;         // 1002 to choose Lossy
    int qualityButton = 0;       // 1007 to switch to quality
    // The button command that closes the dialog, either IDOK or IDCANCEL.
    int end = IDOK;
    bool killFocus = false;
    UINT sliderKey = 0;          // a key pressed on the rate slider
    // Set once the timer has found a dialog. The tests skip themselves when it stays false.
    bool ran = false;
    // what the slider showed: its range and page size as set up, its position after the key
    LRESULT sliderMin = -1, sliderMax = -1, sliderPage = -1, sliderPos = -1;
    std::string shown;           // the value edit after the key
};
// Global because a timer callback gets no pointer from its caller. Each run resets it before
// starting the timer, and the results are read after ConvSetup returns.
DialogScript g_script;

void DriveDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dlg = GetActiveWindow();
    // The dialog may not be up yet. The timer keeps running, so the next tick tries again.
    if (!dlg) return;
    // Stopped before any message is sent, so the script runs once and a later tick cannot enter it
    // again.
    KillTimer(nullptr, id);
    g_script.ran = true;
    if (g_script.lossyButton) {
        // CheckRadioButton changes the marks without telling the dialog, so the click is sent as a
        // separate command.
        CheckRadioButton(dlg, 1001, 1002, 1002);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), 0);
    }
    if (g_script.qualityButton) {
        CheckRadioButton(dlg, 1006, 1007, 1007);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1007, BN_CLICKED), 0);
    }
    // Must come after the quality button, whose handler refills this edit and would overwrite the
    // text.
    if (g_script.value) SetDlgItemTextA(dlg, 1009, g_script.value);
    if (g_script.levels) SetDlgItemTextA(dlg, 1013, g_script.levels);
    // Setting the text does not move the focus, so the notification that makes the dialog take
    // over the rate is sent by hand.
    if (g_script.killFocus) SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1009, EN_KILLFOCUS), 0);
    // The JP2 dialog has no slider. There the slider results stay at -1 and the shown text stays
    // empty.
    if (HWND slider = GetDlgItem(dlg, 1014)) {
        g_script.sliderMin = SendMessageA(slider, TBM_GETRANGEMIN, 0, 0);
        g_script.sliderMax = SendMessageA(slider, TBM_GETRANGEMAX, 0, 0);
        g_script.sliderPage = SendMessageA(slider, TBM_GETPAGESIZE, 0, 0);
        if (g_script.sliderKey) {
            // The trackbar moves itself on the key and notifies the dialog with WM_HSCROLL, so the
            // real handler runs before the position and text are read.
            SendMessageA(slider, WM_KEYDOWN, g_script.sliderKey, 0);
            SendMessageA(slider, WM_KEYUP, g_script.sliderKey, 0);
        }
        g_script.sliderPos = SendMessageA(slider, TBM_GETPOS, 0, 0);
        char text[64] = "";
        GetDlgItemTextA(dlg, 1009, text, sizeof text);
        g_script.shown = text;
    }
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(g_script.end, BN_CLICKED), 0);
}

std::string Profile(const std::string &ini, const char *key) {
    char buf[80];
    GetPrivateProfileStringA(j2kw::kSection, key, "<none>", buf, sizeof buf, ini.c_str());
    return buf;
}

} // namespace

// The settings command edits the stored options through the dialog: OK writes them (a
// typed level count above 30 becomes 30), Cancel writes nothing.
TEST(J2kWriterDialog, SetupWritesOnOkOnly) {
    Module m("jp2writer");
    convtest::TempDir dir;
    std::string ini = dir / "lumivex.ini";
    g_script = DialogScript{};
    g_script.end = IDCANCEL;
    // A timer without a window belongs to the thread, and its callback is dispatched by the
    // dialog's own message loop. It must be started before ConvSetup, which does not return until
    // the dialog closes.
    SetTimer(nullptr, 0, 1, DriveDialog);
    EXPECT_EQ(m.f.ConvSetup(nullptr, ini.c_str()), 0);
    if (!g_script.ran) GTEST_SKIP() << "the dialog could not be driven on this platform";
    EXPECT_EQ(Profile(ini, "IsLossless"), "<none>");

    g_script = DialogScript{};
    g_script.lossyButton = 1002;
    g_script.qualityButton = 1007;
    g_script.value = "0.5";
    g_script.levels = "31";
    SetTimer(nullptr, 0, 1, DriveDialog);
    EXPECT_NE(m.f.ConvSetup(nullptr, ini.c_str()), 0);
    EXPECT_TRUE(g_script.ran);
    EXPECT_EQ(Profile(ini, "IsLossless"), "0");
    EXPECT_EQ(Profile(ini, "IsRate"), "0");
    EXPECT_EQ(Profile(ini, "Quality"), "0.500000");
    // The typed 0.5 went to the quality because that mode was chosen. The rate keeps its default.
    EXPECT_EQ(Profile(ini, "Rate"), "1.000000");
    EXPECT_EQ(Profile(ini, "DecompLevels"), "30");
    EXPECT_EQ(Profile(ini, "LayerNumber"), "1");
}

TEST(J2kWriterDialog, AboutShowsTheModuleTexts) {
    Module m("jpcwriter");
    LvClearMessageBoxes();
    // The answer has to be queued before ConvAbout, which returns it as the button pressed.
    LvScriptMessageBoxAnswer(IDOK);
    EXPECT_EQ(m.f.ConvAbout(nullptr), IDOK);
    ASSERT_EQ(LvGetMessageBoxCount(), 1);
    LVMSGBOXRECORD box;
    ASSERT_TRUE(LvGetMessageBox(0, &box));
    EXPECT_STREQ(box.caption, "About JPEG 2000 Converter");
    EXPECT_NE(std::string(box.text).find("JPEG 2000"), std::string::npos);
}

// The codestream writer's rate is typed in percent and kept between 0.01 and 100 percent.
TEST(J2kWriterDialog, CodestreamRateInPercent) {
    Module m("jpcwriter");
    struct Case { const char *typed, *stored; };
    // Typed percentages are divided by 100 and then limited: 250 becomes 2.5 and is cut to 1, 0 is
    // raised to 0.0001, and 12.5 is stored as 0.125.
    Case cases[] = {{"250", "1.000000"}, {"0", "0.000100"}, {"12.5", "0.125000"}};
    for (const Case &c : cases) {
        convtest::TempDir dir;
        std::string ini = dir / "lumivex.ini";
        g_script = DialogScript{};
        g_script.lossyButton = 1002;
        g_script.value = c.typed;
        g_script.killFocus = true;
        SetTimer(nullptr, 0, 1, DriveDialog);
        EXPECT_NE(m.f.ConvSetup(nullptr, ini.c_str()), 0);
        if (!g_script.ran) GTEST_SKIP() << "the dialog could not be driven on this platform";
        EXPECT_EQ(Profile(ini, "Rate"), c.stored) << c.typed;
        EXPECT_EQ(Profile(ini, "IsLossless"), "0");
        // The dialog ties integer coding to lossless, so choosing Lossy turns both off.
        EXPECT_EQ(Profile(ini, "IsInteger"), "0");
        EXPECT_EQ(Profile(ini, "IsRate"), "1");
    }
}

// The codestream writer's rate slider spans 0.01 to 100 percent in steps of 0.01, pages by
// 0.1 percent, and each move sets the rate and its text.
TEST(J2kWriterDialog, CodestreamRateSlider) {
    Module m("jpcwriter");
    struct Case { UINT key; LRESULT pos; const char *shown, *stored; };
    // Key 0 presses nothing and checks the starting position, 0.25 * 10000 = 2500. An arrow key
    // moves by 1 and a page key by 10, while Home and End go to the limits 1 and 10000.
    Case cases[] = {{0, 2500, "25.00", "0.250000"},        {VK_LEFT, 2499, "24.99", "0.249900"},
                    {VK_NEXT, 2510, "25.10", "0.251000"},  {VK_PRIOR, 2490, "24.90", "0.249000"},
                    {VK_HOME, 1, "0.01", "0.000100"},      {VK_END, 10000, "100.00", "1.000000"}};
    for (const Case &c : cases) {
        convtest::TempDir dir;
        std::string ini = dir / "lumivex.ini";
        // Stored beforehand so that the dialog opens in lossy mode, with the slider enabled and a
        // known rate.
        WritePrivateProfileStringA(j2kw::kSection, "IsLossless", "0", ini.c_str());
        WritePrivateProfileStringA(j2kw::kSection, "Rate", "0.25", ini.c_str());
        g_script = DialogScript{};
        g_script.sliderKey = c.key;
        SetTimer(nullptr, 0, 1, DriveDialog);
        EXPECT_NE(m.f.ConvSetup(nullptr, ini.c_str()), 0);
        if (!g_script.ran) GTEST_SKIP() << "the dialog could not be driven on this platform";
        EXPECT_EQ(g_script.sliderMin, 1);
        EXPECT_EQ(g_script.sliderMax, 10000);
        EXPECT_EQ(g_script.sliderPage, 10);
        EXPECT_EQ(g_script.sliderPos, c.pos) << c.key;
        // The text follows the slider: position 2499 gives a rate of 0.2499 and shows "24.99".
        EXPECT_EQ(g_script.shown, c.shown) << c.key;
        EXPECT_EQ(Profile(ini, "Rate"), c.stored) << c.key;
    }
}
