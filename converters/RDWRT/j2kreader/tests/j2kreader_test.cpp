// j2kreader tests: the module's exports over files of opj_compress, grk_compress and our
// own jp2writer; layouts, refusals, palettes, resolutions and damaged files.
#include <convtest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "J2ReaderCore.h"
#include "j2k_test_tools.h"

namespace {

using convtest::Module;

// Outcome of one read. The result starts as CONV_FAILURE, so a file that cannot be opened already
// counts as a failed read, and rows stays empty unless header and setup both succeed.
struct Raw {
    ConvResult result = CONV_FAILURE;
    ConvImageRecord rec{};
    BYTE palette[768];
    std::vector<BYTE> rows;
};

// Reads a file row by row through the module's exports.
Raw ReadRaw(const Module &m, const std::string &path) {
    Raw o;
    // The fill value makes palette bytes the reader never wrote visible: a comparison over all 768
    // bytes would find 0xAB instead of an accidental zero.
    std::memset(o.palette, 0xAB, sizeof o.palette);
    INT file = convio::OpenRead(path.c_str());
    if (file < 0) return o;
    o.rec.file = file;
    o.rec.imageIndex = CONV_FIRST_IMAGE;
    o.rec.palette = o.palette;
    // Each stage runs only if the one before answered CONV_OK, so the result kept is that of the
    // first failing stage. The header call fills in the height and bytesPerRow that size the row
    // buffer below.
    o.result = m.f.RDReadHeader(&o.rec, 0, 0);
    if (o.result == CONV_OK) o.result = m.f.RDSetupReading(&o.rec);
    if (o.result == CONV_OK) {
        o.rows.resize(size_t(o.rec.bytesPerRow) * o.rec.height);
        for (int y = 0; y < o.rec.height && o.result == CONV_OK; ++y)
            o.result = m.f.RDReadBand(&o.rec, o.rows.data() + size_t(y) * o.rec.bytesPerRow);
    }
    // Clean-up runs after failures too, and must leave privateState null whichever stage stopped
    // the read. The handle belongs to this function, so it is closed only once the module has let
    // go of its state.
    m.f.RDCleanUp(&o.rec);
    EXPECT_EQ(o.rec.privateState, nullptr);
    convio::Close(file);
    return o;
}

// Writes a synthetic image as PGM, PPM or PAM and returns its path. The same values go to samples,
// interleaved by component and row by row from the top, which is the order the reader's rows are
// compared in.
std::string Pnm(const std::string &path, int w, int h, int nc, int depth, std::vector<int> &samples) {
    samples.clear();
    int maxv = (1 << depth) - 1;
    // The pattern depends on column, row and component, so swapped channels or shifted rows show
    // up. For x=28, y=16, c=2 the sum is 1036 + 1456 + 106 + 84 = 2682: at 8 bits it wraps to 122,
    // at 16 bits it stays 2682 and so uses the high byte as well.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < nc; ++c) samples.push_back((x * 37 + y * 91 + c * 53 + (x ^ y) * 7) % (maxv + 1));
    std::string head;
    // P5 and P6 can only hold one or three components; two and four need the PAM header, whose
    // TUPLTYPE says that the last component is opacity.
    if (nc == 1 || nc == 3)
        head = std::string(nc == 1 ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n" +
               std::to_string(maxv) + "\n";
    else
        head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) + "\nDEPTH " + std::to_string(nc) +
               "\nMAXVAL " + std::to_string(maxv) + "\nTUPLTYPE " + (nc == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") +
               "\nENDHDR\n";
    std::vector<BYTE> b(head.begin(), head.end());
    for (int v : samples) {
        // These formats store samples above 8 bits in two bytes, high byte first. This applies to
        // 12-bit samples as well, not just 16-bit ones.
        if (depth > 8) b.push_back(BYTE(v >> 8));
        b.push_back(BYTE(v));
    }
    convtest::Spit(path, b);
    return path;
}

TEST(J2kReader, ExportsAndInfo) {
    Module m("j2kreader");
    ASSERT_NE(m.handle, nullptr);
    EXPECT_EQ(m.f.ConvGetVersion(), 0x10300u);
    EXPECT_EQ(m.info.capabilities, 5u);
    EXPECT_EQ(m.info.formatMask, 0x78E24u);
    EXPECT_EQ(m.info.formatId, 14);
    EXPECT_STREQ(m.info.name, "JPEG 2000 Decompressor");
    EXPECT_STREQ(m.info.fileTypeText, "JPEG2000 Files (*.JPC,*.JP2)");
    EXPECT_STREQ(m.info.filePattern, "*.JPC;*.JP2");
    EXPECT_TRUE(m.f.CanRead());
    // Both entries must stay null: the module offers no writing and no separate file check.
    EXPECT_EQ(m.f.WRSetupWriting, nullptr);
    EXPECT_EQ(m.f.RDCheckFile, nullptr);
}

// One encoder run and the record it must lead to. The bits field is the expected bitsPerPixel,
// which leaves alpha out, while bytesPerRow and fileBitsPerPixel count it: 8-bit RGB with alpha
// has bits 24, but 29 * 4 = 116 bytes per row and 32 file bits.
struct LayoutCase {
    const char *tool;
    const char *ext;
    int nc, depth;
    const char *args;
    WORD colorType, bits;
};

class J2kReaderLayouts : public ::testing::TestWithParam<LayoutCase> {};

// Lossless files come out with the exact source samples, in the record's layout.
TEST_P(J2kReaderLayouts, ExactRows) {
    const LayoutCase &c = GetParam();
    if (!convtest::HaveTool(c.tool)) GTEST_SKIP();
    Module m("j2kreader");
    convtest::TempDir dir;
    std::vector<int> src;
    // An odd size exercises partial tiles: with the 16 by 16 tiles of one case, 29 by 17 splits
    // into a 2 by 2 grid whose last tile is only 13 by 1.
    std::string in = Pnm(dir.path + (c.nc == 1 ? "/in.pgm" : c.nc == 3 ? "/in.ppm" : "/in.pam"), 29, 17, c.nc, c.depth, src);
    if (c.nc == 2 || c.nc == 4) {
        // The tools mark an opacity channel only for inputs that carry one as such.
        if (!convtest::HaveTool("convert")) GTEST_SKIP();
        ASSERT_TRUE(convtest::Shell("convert " + in + " " + dir.path + "/in.png"));
        in = dir.path + "/in.png";
    }
    std::string out = dir.path + "/out." + c.ext;
    ASSERT_TRUE(convtest::Shell(std::string(c.tool) + " -i " + in + " -o " + out + " " + c.args));
    Raw r = ReadRaw(m, out);
    ASSERT_EQ(r.result, CONV_OK);
    EXPECT_EQ(r.rec.width, 29);
    EXPECT_EQ(r.rec.height, 17);
    EXPECT_EQ(r.rec.colorType, c.colorType);
    EXPECT_EQ(r.rec.bitsPerPixel, c.bits);
    // Whole bytes per sample; the division is exact because the table holds only depths of 8 and
    // 16.
    int bytes = c.depth / 8;
    EXPECT_EQ(r.rec.bytesPerRow, 29 * c.nc * bytes);
    EXPECT_EQ(r.rec.fileBitsPerPixel, 8 * c.nc * bytes);
    EXPECT_EQ(r.rec.rowsPerBand, 1);
    EXPECT_EQ(r.rec.accessOffered, CONV_ACCESS_TOPDOWN);
    for (size_t i = 0; i < src.size(); ++i) {
        // The reader delivers 16-bit samples low byte first, the reverse of the PNM source: 2682
        // is 0A 7A in the source file and 7A 0A in the row.
        int v = bytes == 1 ? r.rows[i] : r.rows[2 * i] | r.rows[2 * i + 1] << 8;
        ASSERT_EQ(v, src[i]) << "sample " << i;
    }
}

// The alpha cases are all JP2 files, since a bare codestream has no way to mark a component as
// opacity; the j2k cases have one or three components. The arguments vary progression order,
// tiling and packet markers, none of which may change the samples.
const LayoutCase kLayouts[] = {
    {"opj_compress", "jp2", 1, 8, "-n 3", CONV_GREY, 8},
    {"opj_compress", "j2k", 1, 16, "-n 3", CONV_GREY, 16},
    {"opj_compress", "jp2", 3, 8, "-p RPCL -n 3", CONV_RGB, 24},
    {"grk_compress", "jp2", 2, 16, "-n 3 -p CPRL", CONV_GREY_ALPHA, 16},
    {"opj_compress", "j2k", 3, 16, "-n 2 -t 16,16", CONV_RGB, 48},
    {"grk_compress", "jp2", 2, 8, "-n 3", CONV_GREY_ALPHA, 8},
    {"grk_compress", "jp2", 4, 8, "-n 3", CONV_RGB_ALPHA, 24},
    {"grk_compress", "jp2", 4, 16, "-n 3 -S -E", CONV_RGB_ALPHA, 48},
};
INSTANTIATE_TEST_SUITE_P(Tools, J2kReaderLayouts, ::testing::ValuesIn(kLayouts));

// An encoder run whose file must be turned down. The extension in the file name makes the tool
// write either a JP2 file or a bare codestream.
struct RefusalCase {
    const char *tool;
    const char *file;
    int nc, depth;
    const char *args;
    ConvResult want;
};

TEST(J2kReader, RefusedLayouts) {
    Module m("j2kreader");
    convtest::TempDir dir;
    const RefusalCase cases[] = {
        {"opj_compress", "two.j2k", 2, 8, "-n 3", CONV_NOT_SUPPORTED},   // a codestream has no alpha
        {"opj_compress", "four.j2k", 4, 8, "-n 3", CONV_NOT_SUPPORTED},
        {"opj_compress", "twelve.jp2", 1, 12, "-n 3", CONV_NOT_SUPPORTED},  // only 8 and 16 bits are delivered
        {"opj_compress", "twelve.j2k", 1, 12, "-n 3", CONV_NOT_SUPPORTED},
        {"opj_compress", "half.j2k", 3, 8, "-s 2,2 -n 2", CONV_NOT_SUPPORTED},  // sub-sampled components
        {"opj_compress", "half.jp2", 1, 8, "-s 2,2 -n 2", CONV_NOT_SUPPORTED},
        {"grk_compress", "ht.j2k", 3, 8, "-M 64", CONV_NOT_SUPPORTED},        // high-throughput blocks
        {"grk_compress", "ht.jp2", 1, 8, "-M 64", CONV_NOT_SUPPORTED},
    };
    for (const auto &c : cases) {
        // A missing tool drops only its own cases; the junk file at the end needs no tool and is
        // tested in any event.
        if (!convtest::HaveTool(c.tool)) continue;
        std::vector<int> src;
        std::string in = Pnm(dir.path + (c.nc == 1 ? "/in.pgm" : c.nc == 3 ? "/in.ppm" : "/in.pam"), 20, 10, c.nc, c.depth, src);
        ASSERT_TRUE(convtest::Shell(std::string(c.tool) + " -i " + in + " -o " + dir.path + "/" + c.file + " " + c.args));
        EXPECT_EQ(ReadRaw(m, dir.path + "/" + c.file).result, c.want) << c.file;
    }
    // A colour box of the restricted ICC method in place of the enumerated one.
    if (convtest::HaveTool("opj_compress")) {
        std::vector<int> src;
        Pnm(dir.path + "/icc.ppm", 20, 10, 3, 8, src);
        ASSERT_TRUE(convtest::Shell("opj_compress -i " + dir.path + "/icc.ppm -o " + dir.path + "/icc.jp2 -n 2"));
        std::vector<BYTE> f = convtest::Slurp(dir.path + "/icc.jp2");
        // The trailing 1 is part of the pattern, so the search succeeds only if the box really
        // uses the enumerated method. Changing that single byte in place keeps the box lengths
        // valid, and the file stays well formed up to the colour box contents.
        const BYTE colr[] = {'c', 'o', 'l', 'r', 1};
        auto at = std::search(f.begin(), f.end(), colr, colr + 5);
        ASSERT_NE(at, f.end());
        at[4] = 2;  // METH 2: the four bytes after APPROX now start a (short) profile
        convtest::Spit(dir.path + "/icc.jp2", f);
        EXPECT_EQ(ReadRaw(m, dir.path + "/icc.jp2").result, CONV_NOT_SUPPORTED);
    }
    // The same from grk_compress, which carries a PNG's embedded profile into the colour box.
    const std::string icc = "/usr/share/color/icc/ghostscript/srgb.icc";
    // The profile's path exists only on some systems; an empty read counts as absent and skips
    // this part.
    if (convtest::HaveTool("grk_compress") && convtest::HaveTool("convert") && !convtest::Slurp(icc).empty()) {
        std::vector<int> src;
        Pnm(dir.path + "/icc2.ppm", 20, 10, 3, 8, src);
        ASSERT_TRUE(convtest::Shell("convert " + dir.path + "/icc2.ppm -profile " + icc + " " + dir.path + "/icc2.png"));
        ASSERT_TRUE(convtest::Shell("grk_compress -i " + dir.path + "/icc2.png -o " + dir.path + "/icc2.jp2"));
        std::vector<BYTE> f = convtest::Slurp(dir.path + "/icc2.jp2");
        const BYTE colr[] = {'c', 'o', 'l', 'r', 2};
        // Proves that the profile reached the colour box before the refusal is checked; otherwise
        // the test would not be exercising this method at all.
        ASSERT_NE(std::search(f.begin(), f.end(), colr, colr + 5), f.end());  // METH 2 with the profile
        EXPECT_EQ(ReadRaw(m, dir.path + "/icc2.jp2").result, CONV_NOT_SUPPORTED);
    }
    // Bytes that are neither a JP2 signature nor a codestream start are a damaged file, not an
    // unsupported one, so the expected code differs from that of the refusals above.
    convtest::Spit(dir.path + "/junk.jp2", std::vector<BYTE>(100, 0x37));
    EXPECT_EQ(ReadRaw(m, dir.path + "/junk.jp2").result, CONV_READ_ERROR);
}

// A palette image written by jp2writer reads back as indices with the palette planes
// filled (entries past the palette's count are zero).
TEST(J2kReader, PaletteAndResolution) {
    Module w("jp2writer"), m("j2kreader");
    ASSERT_NE(w.handle, nullptr);
    convtest::TempDir dir;
    convtest::Source s;
    s.w = 23;
    s.h = 11;
    s.colorType = CONV_PALETTE;
    s.bits = 8;
    // Since 7 and 256 share no factor, the 23 * 11 = 253 samples are 253 different indices, so
    // nearly the whole palette is referenced.
    for (int i = 0; i < s.w * s.h; ++i) s.samples.push_back(BYTE((i * 7) % 256));
    // The palette is three planes of 256 bytes, not triples. Each plane has its own course, so
    // exchanged planes fail the comparison; the third wraps, as in entry 100, where 300 becomes
    // 44.
    for (int i = 0; i < 256; ++i) {
        s.palette[i] = BYTE(i);
        s.palette[256 + i] = BYTE(255 - i);
        s.palette[512 + i] = BYTE(i * 3);
    }
    s.resUnit = CONV_RES_CM;
    // Unequal values reveal an exchange of the horizontal and vertical resolution.
    s.xRes = 118;
    s.yRes = 40;
    ASSERT_EQ(convtest::WriteFile(w, dir.path + "/p.jp2", s), CONV_OK);
    Raw r = ReadRaw(m, dir.path + "/p.jp2");
    ASSERT_EQ(r.result, CONV_OK);
    EXPECT_EQ(r.rec.colorType, CONV_PALETTE);
    EXPECT_EQ(r.rec.bitsPerPixel, 8);
    EXPECT_EQ(r.rec.resolutionUnit, CONV_RES_CM);
    EXPECT_EQ(r.rec.xResolution, 118);
    EXPECT_EQ(r.rec.yResolution, 40);
    EXPECT_EQ(0, std::memcmp(r.palette, s.palette, 768));
    // Comparing whole vectors also checks the row size: 253 bytes in 11 rows means 23 bytes per
    // row, without padding.
    EXPECT_EQ(r.rows, s.samples);

    // Without a capture resolution: 236 per centimetre and no unit.
    if (!convtest::HaveTool("opj_compress")) return;
    std::vector<int> src;
    Pnm(dir.path + "/g.pgm", 9, 9, 1, 8, src);
    ASSERT_TRUE(convtest::Shell("opj_compress -i " + dir.path + "/g.pgm -o " + dir.path + "/g.jp2 -n 2"));
    Raw g = ReadRaw(m, dir.path + "/g.jp2");
    ASSERT_EQ(g.result, CONV_OK);
    EXPECT_EQ(g.rec.resolutionUnit, CONV_RES_NONE);
    EXPECT_EQ(g.rec.xResolution, 236);
    EXPECT_EQ(g.rec.yResolution, 236);
    // The info call takes a bare handle and needs no record or earlier header call. The file is
    // opened again because ReadRaw closed its own handle.
    ConvImageInfo info{};
    INT f = convio::OpenRead((dir.path + "/g.jp2").c_str());
    ASSERT_EQ(m.f.RDGetImageInfo(f, 0, 0, &info), CONV_OK);
    convio::Close(f);
    EXPECT_STREQ(info.formatText, "JPEG 2000");
    EXPECT_EQ(info.width, 9);
    EXPECT_EQ(info.colorClass, CONV_GREY);
    EXPECT_EQ(info.bitsPerPixel, 8);
}

// A file cut short reads without error; what never arrived is black, not stale memory.
TEST(J2kReader, TruncatedFileDeliversZeros) {
    if (!convtest::HaveTool("opj_compress")) GTEST_SKIP();
    Module m("j2kreader");
    convtest::TempDir dir;
    std::vector<int> src;
    Pnm(dir.path + "/in.ppm", 64, 64, 3, 8, src);
    ASSERT_TRUE(convtest::Shell("opj_compress -i " + dir.path + "/in.ppm -o " + dir.path + "/a.j2k -t 32,32 -n 3"));
    std::vector<BYTE> file = convtest::Slurp(dir.path + "/a.j2k");
    // Keep the first tile-part and the start of the second.
    size_t second = 0;
    // FF 90 starts a tile-part. Packet data cannot contain this pair, because a byte after FF
    // stays below 90 there, so a match is a real marker. Starting at 200 passes the main header
    // and the first tile-part's own marker.
    for (size_t i = 200, hits = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0x90 && ++hits == 1) { second = i; break; }
    ASSERT_GT(second, 0u);
    // The marker segment takes 12 of the 40 bytes kept, so the second tile has a valid start but
    // little data, and the third and fourth tiles are gone together with the end marker.
    file.resize(second + 40);
    convtest::Spit(dir.path + "/cut.j2k", file);
    Raw r = ReadRaw(m, dir.path + "/cut.j2k");
    ASSERT_EQ(r.result, CONV_OK);
    // The first tile is exact; the last tile never arrived and is zero.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32 * 3; ++x) ASSERT_EQ(r.rows[size_t(y) * 192 + x], src[size_t(y) * 192 + x]);
    // A row is 64 * 3 = 192 bytes, so bytes 96 to 191 of the lower 32 rows are the fourth tile,
    // beginning at offset 32 * 192 + 96 = 6240. The second tile is left unchecked, as its content
    // depends on how much of its data survived.
    for (int y = 32; y < 64; ++y)
        for (int x = 96; x < 192; ++x) ASSERT_EQ(r.rows[size_t(y) * 192 + x], 0);
}

} // namespace
