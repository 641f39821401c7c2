// Decoder tests: files written by opj_compress and grk_compress with their options, read
// back exactly (lossless) or within one step of opj_decompress (lossy); header checks
// and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ZelkoJ2_Decoder.h"
#include "j2k_test_tools.h"

using namespace ZelkoJ2;
using namespace j2ktest;

namespace {

struct Picture {
    int w = 0, h = 0, nc = 0, depth = 8;
    std::vector<int32_t> s; // interleaved
};

Picture MakePicture(int w, int h, int nc, int depth, uint32_t seed) {
    Picture p{w, h, nc, depth, {}};
    std::mt19937 rng(seed);
    int32_t maxv = (1 << depth) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < nc; ++c) {
                double v = 0.5 + 0.4 * std::sin(0.13 * x + c) * std::cos(0.09 * y) + (x > w / 3 ? 0.05 : -0.05);
                v += (int(rng() % 31) - 15) / 300.0;
                p.s.push_back(int32_t(std::lround(std::clamp(v, 0.0, 1.0) * maxv)));
            }
    return p;
}

// PGM / PPM, or PAM for two and four channels.
void WritePnm(const std::string &path, const Picture &p) {
    std::string head;
    int maxv = (1 << p.depth) - 1;
    if (p.nc == 1 || p.nc == 3) {
        head = (p.nc == 1 ? "P5\n" : "P6\n") + std::to_string(p.w) + " " + std::to_string(p.h) + "\n" +
               std::to_string(maxv) + "\n";
    } else {
        head = "P7\nWIDTH " + std::to_string(p.w) + "\nHEIGHT " + std::to_string(p.h) + "\nDEPTH " +
               std::to_string(p.nc) + "\nMAXVAL " + std::to_string(maxv) + "\nTUPLTYPE " +
               (p.nc == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
    }
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (int32_t v : p.s) {
        if (p.depth > 8) bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    WriteFile(path, bytes);
}

// Bytes in memory through a stream that does not tell its length.
class UnsizedInStream : public MemInStream {
public:
    using MemInStream::MemInStream;
    int64_t Length() const override { return -1; }
};

// Decodes a whole file with our decoder into 32-bit samples, interleaved.
std::vector<int32_t> DecodeOurs(const std::vector<uint8_t> &file, int &w, int &h, int &nc,
                                FullSeqDecoder **keep = nullptr, bool unsized = false) {
    Ref<InStream> in(unsized ? new UnsizedInStream(file.data(), file.size()) : new MemInStream(file.data(), file.size()));
    Ref<FullSeqDecoder> dec = MakeRef<FullSeqDecoder>(in, false);
    Rect a = dec->ImageArea();
    w = a.Width();
    h = a.Height();
    nc = int(dec->Components().size());
    std::vector<int32_t> out(size_t(w) * h * nc, -12345);
    std::vector<OutputDesc> d{size_t(nc)};
    for (int c = 0; c < nc; ++c)
        d[size_t(c)] = OutputDesc{reinterpret_cast<uint8_t *>(out.data() + c), ptrdiff_t(4 * nc), ptrdiff_t(4) * nc * w};
    dec->DecodeInto(d.data(), 4);
    (void)keep;
    return out;
}

struct ToolCase {
    const char *tool;
    const char *ext;
    int nc, depth;
    bool lossless;
    const char *args;
};

class ToolFiles : public ::testing::TestWithParam<ToolCase> {};

// The largest difference between interleaved samples and a reference's planes of n samples.
static int WorstDifference(const std::vector<int32_t> &got, const std::vector<Plane> &ref, int nc, int n) {
    int worst = 0;
    for (int k = 0; k < nc; ++k)
        for (int i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(got[size_t(i) * nc + k] - ref[size_t(k)].samples[size_t(i)]));
    return worst;
}

TEST_P(ToolFiles, DecodeLikeTheReference) {
    const ToolCase &tc = GetParam();
    if (!ToolAvailable(tc.tool) || !ToolAvailable("opj_decompress")) GTEST_SKIP() << "tools missing";
    TempDir dir;
    Picture pic = MakePicture(67, 45, tc.nc, tc.depth, 7);
    std::string src = dir.Path(tc.nc == 1 ? "in.pgm" : (tc.nc == 3 ? "in.ppm" : "in.pam"));
    WritePnm(src, pic);
    std::string out = dir.Path(std::string("out.") + tc.ext);
    std::string log;
    ASSERT_EQ(j2ktest::Run(std::string(tc.tool) + " -i " + src + " -o " + out + " " + tc.args, &log), 0) << log;
    int w, h, nc;
    std::vector<int32_t> got = DecodeOurs(ReadFile(out), w, h, nc);
    ASSERT_EQ(w, pic.w);
    ASSERT_EQ(h, pic.h);
    ASSERT_EQ(nc, pic.nc);
    if (tc.lossless) {
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], pic.s[i]) << "sample " << i << " (pixel " << i / size_t(nc) << ")";
        return;
    }
    std::vector<Plane> ref;
    ASSERT_TRUE(DecodeWith("opj_decompress", out, dir, ref, nc, &log)) << log;
    int worst = WorstDifference(got, ref, nc, w * h);
    std::vector<Plane> ref2;
    int worst2 = 0;
    if (ToolAvailable("grk_decompress") && DecodeWith("grk_decompress", out, dir, ref2, nc, &log))
        worst2 = WorstDifference(got, ref2, nc, w * h);
    std::printf("largest difference: %d to opj_decompress, %d to grk_decompress\n", worst, worst2);
    // 16-bit files land within two steps of both references (which agree with each other).
    EXPECT_LE(worst, tc.depth > 8 ? 2 : 1);
    EXPECT_LE(worst2, tc.depth > 8 ? 2 : 1);
}

const ToolCase kToolCases[] = {
    {"opj_compress", "j2k", 3, 8, true, ""},
    {"opj_compress", "j2k", 3, 8, true, "-p LRCP -n 4 -c [32,32],[16,16] -r 8,4,1"},
    {"opj_compress", "j2k", 3, 8, true, "-p RLCP -n 4 -c [32,32],[16,16] -r 8,4,1"},
    {"opj_compress", "j2k", 3, 8, true, "-p RPCL -n 4 -c [32,32],[16,16] -r 8,4,1"},
    {"opj_compress", "j2k", 3, 8, true, "-p PCRL -n 4 -c [32,32],[16,16] -r 8,4,1"},
    {"opj_compress", "j2k", 3, 8, true, "-p CPRL -n 4 -c [32,32],[16,16] -r 8,4,1"},
    {"opj_compress", "j2k", 3, 8, true, "-t 32,24 -n 3"},
    {"opj_compress", "j2k", 3, 8, true, "-t 32,24 -n 3 -TP C -p CPRL"},
    {"opj_compress", "j2k", 3, 8, true, "-SOP -EPH -r 5,2,1"},
    {"opj_compress", "j2k", 3, 8, true, "-PLT -TLM"},
    {"opj_compress", "j2k", 3, 8, true, "-M 1 -r 10,3,1"},
    {"opj_compress", "j2k", 3, 8, true, "-M 2"},
    {"opj_compress", "j2k", 3, 8, true, "-M 4 -r 10,1"},
    {"opj_compress", "j2k", 3, 8, true, "-M 8"},
    {"opj_compress", "j2k", 3, 8, true, "-M 16"},
    {"opj_compress", "j2k", 3, 8, true, "-M 32"},
    {"opj_compress", "j2k", 3, 8, true, "-M 63 -r 10,3,1"},
    {"opj_compress", "j2k", 3, 8, true, "-n 1"},
    {"opj_compress", "j2k", 3, 8, true, "-n 6 -b 4,4"},
    {"opj_compress", "j2k", 3, 8, true, "-b 64,16 -n 2"},
    {"opj_compress", "j2k", 3, 8, true, "-ROI c=0,U=3"},
    {"opj_compress", "j2k", 3, 8, true, "-d 3,5 -t 30,30 -T 1,2 -n 3"},
    {"opj_compress", "jp2", 1, 8, true, ""},
    {"opj_compress", "jp2", 1, 16, true, "-n 3 -M 63"},
    {"opj_compress", "jp2", 3, 16, true, "-p RPCL -n 3 -c [16,16]"},
    {"opj_compress", "jp2", 2, 8, true, ""},
    {"opj_compress", "jp2", 4, 8, true, "-t 33,20 -n 3"},
    {"opj_compress", "jp2", 4, 16, true, "-SOP -EPH"},
    {"opj_compress", "j2k", 3, 8, false, "-I -r 20"},
    {"opj_compress", "j2k", 3, 8, false, "-I -q 40"},
    {"opj_compress", "j2k", 3, 8, false, "-r 30"},
    {"opj_compress", "j2k", 3, 8, false, "-I -r 40,20,10 -p RLCP -c [64,64],[32,32] -M 63"},
    {"opj_compress", "j2k", 3, 8, false, "-I -t 40,40 -r 15"},
    {"opj_compress", "j2k", 3, 16, false, "-I -r 12"},
    {"opj_compress", "jp2", 1, 8, false, "-I -r 8 -n 1"},
    {"opj_compress", "jp2", 4, 8, false, "-I -r 10 -M 7"},
    {"grk_compress", "j2k", 3, 8, true, ""},
    {"grk_compress", "j2k", 3, 8, true, "-t 40,40 -r 10,1 -TP R"},
    {"grk_compress", "j2k", 3, 8, true, "-t 40,40 -r 10,1 -TP L -p LRCP"},
    {"grk_compress", "j2k", 3, 8, true, "-p PCRL -c [64,64],[32,32],[16,16] -S -E"},
    {"grk_compress", "j2k", 3, 8, true, "-M 63 -p CPRL -r 8,1"},
    {"grk_compress", "j2k", 3, 8, true, "-M 5 -b 16,16"},
    {"grk_compress", "jp2", 1, 16, true, "-n 2 -L"},
    {"grk_compress", "jp2", 2, 16, true, ""},
    {"grk_compress", "jp2", 4, 8, true, "-p RLCP -t 30,30"},
    {"grk_compress", "j2k", 3, 8, false, "-I -r 25"},
    {"grk_compress", "j2k", 3, 8, false, "-I -r 30,10 -M 1 -t 32,32 -n 3"},
    {"grk_compress", "jp2", 4, 16, false, "-I -q 35,45 -p RPCL"},
};

INSTANTIATE_TEST_SUITE_P(Tools, ToolFiles, ::testing::ValuesIn(kToolCases));

// `pic` encoded by opj_compress with `args` and decoded by ours: exactly the picture when
// lossless, otherwise within `tolerance` of what opj_decompress makes of the same file.
static void ExpectDecodedLikeOpenJpeg(const Picture &pic, const char *args, bool lossless, int tolerance,
                                      const TempDir &dir) {
    std::string src = dir.Path(pic.nc == 1 ? "pic.pgm" : "pic.ppm");
    WritePnm(src, pic);
    std::string out = dir.Path("pic.j2k"), log;
    ASSERT_EQ(j2ktest::Run("opj_compress -i " + src + " -o " + out + " " + args, &log), 0) << log;
    int w, h, nc;
    std::vector<int32_t> got = DecodeOurs(ReadFile(out), w, h, nc);
    ASSERT_EQ(got.size(), pic.s.size());
    if (lossless) {
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], pic.s[i]) << "sample " << i;
        return;
    }
    std::vector<Plane> ref;
    ASSERT_TRUE(DecodeWith("opj_decompress", out, dir, ref, nc, &log)) << log;
    int worst = WorstDifference(got, ref, nc, w * h);
    EXPECT_LE(worst, tolerance);
}

// Tall tiles are reconstructed a strip of rows at a time: rows on both sides of every
// strip edge, at every level, with odd offsets and short code-blocks, come out as the
// whole column gives them (exactly for 5/3, within a step of the references for 9/7).
TEST(DecoderStrips, TallTilesDecodeAcrossStripEdges) {
    if (!ToolAvailable("opj_compress") || !ToolAvailable("opj_decompress")) GTEST_SKIP() << "tools missing";
    struct Case { int w, h, nc; bool lossless; const char *args; } cases[] = {
        {23, 531, 3, true, "-n 5"},
        {19, 300, 1, true, "-n 3 -d 3,7 -b 16,4"},
        {31, 517, 3, false, "-I -r 6 -n 5"},
        {8, 389, 1, false, "-I -r 4 -n 4 -d 2,5 -b 64,8 -t 9,200 -T 1,3"},
        {260, 129, 3, false, "-I -q 38 -n 6"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        Picture pic = MakePicture(c.w, c.h, c.nc, 8, 5);
        ExpectDecodedLikeOpenJpeg(pic, c.args, c.lossless, 1, dir);
    }
}

// Rows as the reader asks for them (RenderRows, a strip of cells at a time): whatever
// the cells' size, and in whatever order the rows are asked (down, then back up into rows
// of code-blocks already let go of, or kept only in part), they are the whole image's.
TEST(DecoderStrips, RowsInAnyOrderAndAnyCellSize) {
    if (!ToolAvailable("opj_compress")) GTEST_SKIP() << "tools missing";
    struct Case { int w, h, nc; const char *args; } files[] = {
        {53, 141, 3, "-n 4 -b 8,8"},
        {47, 133, 1, "-I -r 5 -n 3 -b 16,8 -d 1,3"},
    };
    struct Cells { int32_t w, h; } cells[] = {{2048, 64}, {16, 16}, {5, 3}};
    TempDir dir;
    for (const auto &f : files) {
        SCOPED_TRACE(f.args);
        Picture pic = MakePicture(f.w, f.h, f.nc, 8, 11);
        std::string src = dir.Path(f.nc == 1 ? "rows.pgm" : "rows.ppm");
        WritePnm(src, pic);
        std::string out = dir.Path("rows.j2k"), log;
        ASSERT_EQ(j2ktest::Run("opj_compress -i " + src + " -o " + out + " " + f.args, &log), 0) << log;
        std::vector<uint8_t> file = ReadFile(out);
        int w, h, nc;
        const std::vector<int32_t> whole = DecodeOurs(file, w, h, nc);
        std::vector<int> down(static_cast<size_t>(h)), jumps;
        for (int y = 0; y < h; ++y) down[size_t(y)] = y;
        for (int y : {h - 1, 70, 69, 0, 100, 33, 34, 1, h - 2}) jumps.push_back(y);
        for (const Cells &cs : cells)
            for (const std::vector<int> *order : {&down, &jumps}) {
                SCOPED_TRACE(std::to_string(cs.w) + "x" + std::to_string(cs.h) + (order == &down ? " down" : " jumps"));
                Ref<InStream> in(new MemInStream(file.data(), file.size()));
                Ref<FullSeqDecoder> dec = MakeRef<FullSeqDecoder>(in, false);
                dec->SetCellSize(cs.w, cs.h);
                std::vector<int32_t> row(size_t(w) * size_t(nc));
                std::vector<OutputDesc> d{size_t(nc)};
                for (int c = 0; c < nc; ++c)
                    d[size_t(c)] = OutputDesc{reinterpret_cast<uint8_t *>(row.data() + c), ptrdiff_t(4 * nc), ptrdiff_t(4) * nc * w};
                for (int y : *order) {
                    dec->RenderRows(y, y + 1, d.data(), 4);
                    ASSERT_TRUE(std::equal(row.begin(), row.end(), whole.begin() + ptrdiff_t(y) * w * nc)) << "row " << y;
                }
            }
    }
}

// A tile's renderers wait on every node under them: once the packets are read and the
// bands have told that they are done, completion has come up through the cells, the
// mosaics between levels and the dequantising cells to every renderer (small cells, so
// that regions cross many of them; reduced by 0 to all levels, so that the top is each).
TEST(DecoderStrips, RenderersCompleteWhenTheBandsAreDone) {
    if (!ToolAvailable("opj_compress")) GTEST_SKIP() << "tools missing";
    struct Case { int nc; const char *args; } files[] = {{3, "-n 3 -b 8,8"}, {1, "-I -r 5 -n 3 -b 16,8"}};
    TempDir dir;
    for (const auto &f : files) {
        SCOPED_TRACE(f.args);
        Picture pic = MakePicture(45, 37, f.nc, 8, 13);
        std::string src = dir.Path(f.nc == 1 ? "done.pgm" : "done.ppm");
        WritePnm(src, pic);
        std::string out = dir.Path("done.j2k"), log;
        ASSERT_EQ(j2ktest::Run("opj_compress -i " + src + " -o " + out + " " + f.args, &log), 0) << log;
        std::vector<uint8_t> file = ReadFile(out);
        for (int reduce = 0; reduce <= 2; ++reduce) {
            Ref<InStream> in(new MemInStream(file.data(), file.size()));
            Ref<JPCSeqDecoder> jpc = MakeRef<JPCSeqDecoder>(in, false);
            jpc->ReadTileParts();
            DecodeWindow win;
            win.reduce = reduce;
            win.cellWidth = 4;
            win.cellHeight = 3;
            DecodedTile t;
            ASSERT_TRUE(jpc->DecodeTileAt(0, t, win));
            ASSERT_FALSE(t.renderers.empty());
            for (const Ref<SeqRender> &r : t.renderers) {
                EXPECT_TRUE(r->IsComplete()) << "reduce " << reduce << " at " << r->Rect().x0 << "," << r->Rect().y0;
                EXPECT_EQ(r->ChildCount(), f.nc);
            }
        }
    }
}

// A region at a reduced resolution (RenderRegion), into 32-bit samples, interleaved.
std::vector<int32_t> DecodeRegion(const std::vector<uint8_t> &file, const Rect &r, int reduce) {
    Ref<InStream> in(new MemInStream(file.data(), file.size()));
    Ref<FullSeqDecoder> dec = MakeRef<FullSeqDecoder>(in, false);
    const int nc = int(dec->Components().size()), w = r.Width();
    std::vector<int32_t> out(size_t(w) * size_t(r.Height()) * size_t(nc), -12345);
    std::vector<OutputDesc> d{size_t(nc)};
    for (int c = 0; c < nc; ++c)
        d[size_t(c)] = OutputDesc{reinterpret_cast<uint8_t *>(out.data() + c), ptrdiff_t(4 * nc), ptrdiff_t(4) * nc * w};
    dec->RenderRegion(r, reduce, d.data(), 4);
    return out;
}

// A region decodes only the code-blocks under it (and the margins the inverse transform
// needs): its samples are those of the whole image at that resolution, which for reduced
// resolutions are the reference decoder's (exactly for 5/3, within a step for 9/7). Small
// code-blocks, tiles with odd origins and regions on every edge, across tile and block
// edges, one sample wide or high.
TEST(DecoderRegions, RegionsAreCropsOfTheWholeAtEveryResolution) {
    if (!ToolAvailable("opj_compress") || !ToolAvailable("opj_decompress")) GTEST_SKIP() << "tools missing";
    struct Case { int w, h, nc; bool lossless; const char *args; } cases[] = {
        {301, 257, 3, true, "-n 5 -b 16,16"},
        {301, 257, 3, false, "-I -r 8 -n 4 -b 8,32"},
        {217, 143, 1, true, "-n 4 -b 4,8 -t 70,50 -d 3,5 -T 1,2"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        Picture pic = MakePicture(c.w, c.h, c.nc, 8, 9);
        std::string src = dir.Path(c.nc == 1 ? "reg.pgm" : "reg.ppm");
        WritePnm(src, pic);
        std::string out = dir.Path("reg.j2k"), log;
        ASSERT_EQ(j2ktest::Run("opj_compress -i " + src + " -o " + out + " " + c.args, &log), 0) << log;
        std::vector<uint8_t> file = ReadFile(out);
        int w, h, nc;
        std::vector<int32_t> whole = DecodeOurs(file, w, h, nc);
        for (int reduce : {0, 1, 3}) {
            SCOPED_TRACE("reduce " + std::to_string(reduce));
            // The image area's corner and sides at that resolution.
            std::vector<Plane> ref;
            ASSERT_TRUE(DecodeWith("opj_decompress", out, dir, ref, nc, &log, "-r " + std::to_string(reduce))) << log;
            const int rw = ref[0].width, rh = ref[0].height;
            std::vector<int32_t> all = DecodeRegion(file, Rect{0, 0, rw, rh}, reduce);
            int worst = 0;
            for (int k = 0; k < nc; ++k)
                for (int i = 0; i < rw * rh; ++i)
                    worst = std::max(worst, std::abs(all[size_t(i) * nc + k] - ref[size_t(k)].samples[size_t(i)]));
            EXPECT_LE(worst, c.lossless ? 0 : 1);
            if (reduce == 0) {
                EXPECT_EQ(all, whole);
            }
            const Rect regions[] = {{rw / 3, rh / 4, rw / 3 + 40, rh / 4 + 33}, {0, 0, 1, 1},         {rw - 1, rh - 1, rw, rh},
                                    {rw - 17, 0, rw, rh},                       {5, rh / 2, rw, rh / 2 + 1}, {rw / 2, 3, rw / 2 + 1, rh - 2}};
            for (Rect r : regions) {
                r = Rect{std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, rw), std::min(r.y1, rh)};
                if (r.Empty()) continue;
                SCOPED_TRACE(std::to_string(r.x0) + "," + std::to_string(r.y0) + " " + std::to_string(r.Width()) + "x" +
                             std::to_string(r.Height()));
                std::vector<int32_t> got = DecodeRegion(file, r, reduce);
                for (int y = r.y0; y < r.y1; ++y)
                    for (int x = r.x0; x < r.x1; ++x)
                        for (int k = 0; k < nc; ++k)
                            ASSERT_EQ(got[(size_t(y - r.y0) * r.Width() + size_t(x - r.x0)) * nc + k],
                                      all[(size_t(y) * rw + size_t(x)) * nc + k])
                                << "at " << x << "," << y << " component " << k;
            }
        }
    }
}

// The decoder's limit is on what it holds at once, a few rows of a tile-component's
// width: a tall tile-component far beyond it decodes exactly; one too wide for it is not
// supported.
TEST(DecoderRegions, TheLimitBoundsTheRowsHeldNotTheTile) {
    if (!ToolAvailable("opj_compress")) GTEST_SKIP() << "tools missing";
    TempDir dir;
    Picture pic = MakePicture(16, 4000, 1, 8, 3);
    WritePnm(dir.Path("tall.pgm"), pic);
    ASSERT_EQ(j2ktest::Run("opj_compress -i " + dir.Path("tall.pgm") + " -o " + dir.Path("tall.j2k") + " -n 3"), 0);
    std::vector<uint8_t> file = ReadFile(dir.Path("tall.j2k"));
    struct Restore { ~Restore() { SetTileSampleLimit(int64_t(1) << 28); } } restore;
    int w, h, nc;
    // A sixth, and a twentieth, of the tile-component's 64000 samples: the levels hold a
    // few rows each, not strips.
    for (int64_t limit : {16 * 500, 16 * 200}) {
        SetTileSampleLimit(limit);
        EXPECT_EQ(DecodeOurs(file, w, h, nc), pic.s) << limit;
    }
    SetTileSampleLimit(16 * 100);
    EXPECT_THROW(DecodeOurs(file, w, h, nc), NotSupportedError);
}

// The graph of a tile-component is bounded too: cells so small that its levels need more
// of them than the decoder holds are not supported (a tall tile with the reader's cells
// would need as many).
TEST(DecoderRegions, TooManyCellsAreNotSupported) {
    if (!ToolAvailable("opj_compress")) GTEST_SKIP() << "tools missing";
    TempDir dir;
    Picture pic = MakePicture(600, 500, 1, 8, 3);
    WritePnm(dir.Path("cells.pgm"), pic);
    ASSERT_EQ(j2ktest::Run("opj_compress -i " + dir.Path("cells.pgm") + " -o " + dir.Path("cells.j2k") + " -n 2"), 0);
    std::vector<uint8_t> file = ReadFile(dir.Path("cells.j2k"));
    struct Case { int32_t w, h; bool fits; } cases[] = {{1, 1, false}, {8, 8, true}, {2048, 64, true}};
    for (const Case &c : cases) {
        Ref<InStream> in(new MemInStream(file.data(), file.size()));
        Ref<FullSeqDecoder> dec = MakeRef<FullSeqDecoder>(in, false);
        dec->SetCellSize(c.w, c.h);
        std::vector<uint8_t> row(600);
        OutputDesc d{row.data(), 1, 600};
        if (c.fits) {
            dec->RenderRows(250, 251, &d, 1);
            for (int x = 0; x < 600; ++x) ASSERT_EQ(row[size_t(x)], pic.s[size_t(250 * 600 + x)]) << c.w << "x" << c.h << " at " << x;
        } else {
            EXPECT_THROW(dec->RenderRows(250, 251, &d, 1), NotSupportedError) << c.w << "x" << c.h;
        }
    }
}

// Bands whose magnitude bits allow it are held in 16 bits: pictures of extreme contrast
// (checkerboards and stripes between 0 and the largest value, each component in another
// phase, so that the colour transform's differences are extreme too) make coefficients
// near the largest each depth allows, in bands on both sides of that bound (at 14 bits and
// more, 16 bits do not hold them). Lossless files read back exactly, lossy ones within two
// steps of opj_decompress.
TEST(DecoderBands, ExtremeCoefficientsAtEveryDepth) {
    if (!ToolAvailable("opj_compress") || !ToolAvailable("opj_decompress")) GTEST_SKIP() << "tools missing";
    struct Case { int nc, depth; bool lossless; const char *args; } cases[] = {
        {3, 8, false, "-I -r 1.1"}, {1, 12, true, "-n 2 -b 16,16"}, {3, 14, false, "-I -r 1.1"},
        {3, 15, true, "-n 3"},      {3, 15, false, "-I -r 1.2"},    {1, 16, false, "-I -r 1.1 -n 3"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits " + c.args);
        Picture pic{61, 43, c.nc, c.depth, {}};
        const int32_t top = (1 << c.depth) - 1;
        for (int y = 0; y < pic.h; ++y)
            for (int x = 0; x < pic.w; ++x)
                for (int k = 0; k < c.nc; ++k) {
                    const bool on = x < 30 ? ((x + y + k) & 1) != 0 : ((x / (1 + k)) & 1) != 0;
                    pic.s.push_back(on ? top : 0);
                }
        ExpectDecodedLikeOpenJpeg(pic, c.args, c.lossless, 2, dir);
    }
}

// Pointer segments (tile-part lengths, packet lengths) may hold 0xFF bytes anywhere: they
// are skipped by their length, and the file decodes exactly.
TEST(DecoderHeaders, PointerSegmentsHoldingFFAreSkipped) {
    struct Case { const char *tool, *args; uint8_t marker; } cases[] = {
        {"opj_compress", "-TLM -t 32,32", 0x55},   // 391 tiles: the tile index 0x00FF is in TLM
        {"grk_compress", "-L -t 256,256", 0x58},
        {"opj_compress", "-PLT -t 128,128 -n 3", 0x58},
    };
    TempDir dir;
    Picture pic = MakePicture(733, 517, 3, 8, 11);
    WritePnm(dir.Path("in.ppm"), pic);
    for (const auto &c : cases) {
        if (!ToolAvailable(c.tool)) continue;
        SCOPED_TRACE(std::string(c.tool) + " " + c.args);
        std::string out = dir.Path("p.j2k");
        ASSERT_EQ(j2ktest::Run(std::string(c.tool) + " -i " + dir.Path("in.ppm") + " -o " + out + " " + c.args), 0);
        std::vector<uint8_t> file = ReadFile(out);
        // The fixture shows the fault: one of its segments of that kind holds a 0xFF byte.
        bool ffInside = false;
        for (size_t i = 0; i + 4 < file.size() && !ffInside; ++i) {
            if (file[i] != 0xFF || file[i + 1] != c.marker) continue;
            size_t len = size_t(file[i + 2]) << 8 | file[i + 3];
            for (size_t k = i + 4; k < i + 2 + len && k < file.size(); ++k) ffInside |= file[k] == 0xFF;
        }
        ASSERT_TRUE(ffInside);
        int w, h, nc;
        std::vector<int32_t> got = DecodeOurs(file, w, h, nc);
        ASSERT_EQ(got.size(), pic.s.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], pic.s[i]) << "sample " << i;
    }
}

// High-throughput code-blocks are a legal kind of file this decoder does not have.
TEST(DecoderHeaders, HighThroughputBlocksAreNotSupported) {
    if (!ToolAvailable("grk_compress")) GTEST_SKIP();
    TempDir dir;
    WritePnm(dir.Path("in.ppm"), MakePicture(40, 30, 3, 8, 2));
    ASSERT_EQ(j2ktest::Run("grk_compress -i " + dir.Path("in.ppm") + " -o " + dir.Path("ht.j2k") + " -M 64"), 0);
    std::vector<uint8_t> file = ReadFile(dir.Path("ht.j2k"));
    int w, h, nc;
    EXPECT_THROW(DecodeOurs(file, w, h, nc), NotSupportedError);
}

// ---- hand-made codestreams ----------------------------------------------------------

struct Bytes {
    std::vector<uint8_t> b;
    Bytes &u8(uint32_t v) { b.push_back(uint8_t(v)); return *this; }
    Bytes &u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes &u32(uint32_t v) { return u16(v >> 16).u16(v); }
};

// SOC, SIZ (one 8-bit component unless told), COD, QCD of a reversible single-tile image.
Bytes MainHeader(uint32_t w, uint32_t h, uint32_t tw, uint32_t th, uint8_t xr = 1, uint8_t yr = 1, uint32_t x0 = 0) {
    Bytes s;
    s.u16(0xFF4F).u16(0xFF51).u16(41).u16(0).u32(w).u32(h).u32(x0).u32(0).u32(tw).u32(th).u32(0).u32(0).u16(1);
    s.u8(7).u8(xr).u8(yr);
    s.u16(0xFF52).u16(12).u8(0).u8(0).u16(1).u8(0).u8(0).u8(4).u8(4).u8(0).u8(1);
    s.u16(0xFF5C).u16(4).u8(0x40).u8(0x48);
    return s;
}

std::vector<uint8_t> WithEmptyTile(Bytes s) {
    s.u16(0xFF90).u16(10).u16(0).u32(12 + 2 + 1).u8(0).u8(1).u16(0xFF93).u8(0).u16(0xFFD9);
    return s.b;
}

TEST(DecoderHeaders, HostileSizValuesAreRefused) {
    struct Case { const char *what; std::vector<uint8_t> file; };
    const Case cases[] = {
        {"width at 2^31", WithEmptyTile(MainHeader(0x80000000u, 8, 8, 8))},
        {"tile width 0", WithEmptyTile(MainHeader(8, 8, 0, 8))},
        {"more than 65535 tiles", WithEmptyTile(MainHeader(70000, 2, 1, 1))},
        {"sub-sampling 0", WithEmptyTile(MainHeader(8, 8, 8, 8, 0, 1))},
        {"offset beyond the width", WithEmptyTile(MainHeader(8, 8, 8, 8, 1, 1, 9))},
    };
    for (const auto &c : cases) {
        Ref<InStream> in(new MemInStream(c.file.data(), c.file.size()));
        EXPECT_THROW(MakeRef<FullSeqDecoder>(in, false), MarkerError) << c.what;
    }
}

TEST(DecoderHeaders, MisplacedSegmentsAreRefused) {
    Bytes twoCod = MainHeader(8, 8, 8, 8);
    twoCod.u16(0xFF52).u16(12).u8(0).u8(0).u16(1).u8(0).u8(0).u8(4).u8(4).u8(0).u8(1);
    Bytes comFirst;
    std::vector<uint8_t> ok = WithEmptyTile(MainHeader(8, 8, 8, 8));
    // A COM between SIZ and COD reads normally.
    std::vector<uint8_t> com(ok.begin(), ok.begin() + 45);
    const uint8_t seg[] = {0xFF, 0x64, 0x00, 0x05, 0x00, 0x01, 'x'};
    com.insert(com.end(), seg, seg + 7);
    com.insert(com.end(), ok.begin() + 45, ok.end());
    Ref<InStream> a(new MemInStream(com.data(), com.size()));
    EXPECT_NO_THROW(MakeRef<FullSeqDecoder>(a, false));
    std::vector<uint8_t> bad = WithEmptyTile(twoCod);
    Ref<InStream> b(new MemInStream(bad.data(), bad.size()));
    EXPECT_THROW(MakeRef<FullSeqDecoder>(b, false), FormatError);
}

TEST(DecoderHeaders, EmptyTileDecodesToTheDcLevel) {
    std::vector<uint8_t> f = WithEmptyTile(MainHeader(5, 3, 8, 8));
    int w, h, nc;
    std::vector<int32_t> got = DecodeOurs(f, w, h, nc);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    for (int32_t v : got) EXPECT_EQ(v, 128);
}

TEST(DecoderHeaders, SubSampledComponentsAreNotSupported) {
    std::vector<uint8_t> f = WithEmptyTile(MainHeader(8, 8, 8, 8, 2, 1));
    int w, h, nc;
    EXPECT_THROW(DecodeOurs(f, w, h, nc), NotImplementedError);
}

// A file cut anywhere never crashes; a lenient decode of a cut file fills every sample.
TEST(DecoderDamage, CutAndCorruptedFiles) {
    if (!ToolAvailable("opj_compress")) GTEST_SKIP();
    TempDir dir;
    Picture pic = MakePicture(40, 30, 3, 8, 3);
    WritePnm(dir.Path("in.ppm"), pic);
    ASSERT_EQ(j2ktest::Run("opj_compress -i " + dir.Path("in.ppm") + " -o " + dir.Path("a.jp2") + " -t 20,20 -n 3 -r 10,2,1 -SOP"), 0);
    std::vector<uint8_t> file = ReadFile(dir.Path("a.jp2"));
    std::mt19937 rng(5);
    for (size_t cut = 60; cut < file.size(); cut += file.size() / 23) {
        std::vector<uint8_t> part(file.begin(), file.begin() + ptrdiff_t(cut));
        int w, h, nc;
        try {
            std::vector<int32_t> got = DecodeOurs(part, w, h, nc);
            for (int32_t v : got) ASSERT_TRUE(v >= 0 && v <= 255) << "cut at " << cut;
        } catch (const Error &) {
        }
        std::vector<uint8_t> bad = file;
        for (int k = 0; k < 8; ++k) bad[200 + rng() % (bad.size() - 200)] = uint8_t(rng());
        try {
            DecodeOurs(bad, w, h, nc);
        } catch (const Error &) {
        }
    }
}

// A last tile-part without a length (Psot 0) runs to the end of the codestream, less the
// closing EOC and the fill bytes 0xFF after it, however many (more than one read of the
// tail). The tile bodies of a stream that does not tell its length are read whole.
TEST(DecoderDamage, LastTilePartWithoutLength) {
    if (!ToolAvailable("opj_compress")) GTEST_SKIP();
    TempDir dir;
    Picture pic = MakePicture(30, 20, 3, 8, 9);
    WritePnm(dir.Path("in.ppm"), pic);
    ASSERT_EQ(j2ktest::Run("opj_compress -i " + dir.Path("in.ppm") + " -o " + dir.Path("a.j2k") + " -n 3"), 0);
    const std::vector<uint8_t> file = ReadFile(dir.Path("a.j2k"));
    size_t sot = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0x90) { sot = i; break; }
    ASSERT_GT(sot, 0u);
    struct Case { bool noLength; size_t fill; bool unsized; } cases[] = {
        {true, 0, false}, {true, 3, false}, {true, 9000, false}, {false, 0, true}, {false, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fill) + (c.unsized ? " unsized" : ""));
        std::vector<uint8_t> f = file;
        if (c.noLength)
            for (int k = 0; k < 4; ++k) f[sot + 6 + size_t(k)] = 0;
        f.insert(f.end(), c.fill, 0xFF);
        int w, h, nc;
        std::vector<int32_t> got = DecodeOurs(f, w, h, nc, nullptr, c.unsized);
        ASSERT_EQ(got.size(), pic.s.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], pic.s[i]) << i;
    }
}

// ---- output conversion and component transforms ----------------------------------------

TEST(DecoderOutput, StoreSampleClampsAndShifts) {
    struct Case { int64_t v; int p; bool s; int container; int64_t want; };
    const Case cases[] = {
        {-129, 8, false, 1, 0}, {128, 8, false, 1, 255}, {0, 8, false, 1, 128},
        {40000, 16, true, 2, 32767}, {-40000, 16, true, 2, -32768}, {5, 16, false, 2, 32773},
        {-3, 12, true, 4, -3}, {int64_t(1) << 40, 40, false, 8, (int64_t(1) << 40) - 1},
    };
    for (const auto &c : cases) {
        uint8_t buf[8] = {};
        StoreSample(c.v, c.p, c.s, buf, c.container);
        int64_t got = 0;
        if (c.container == 1) got = buf[0];
        else if (c.container == 2) { uint16_t u; std::memcpy(&u, buf, 2); got = c.s ? int16_t(u) : u; }
        else if (c.container == 4) { int32_t u; std::memcpy(&u, buf, 4); got = u; }
        else std::memcpy(&got, buf, 8);
        EXPECT_EQ(got, c.want) << c.v << " at " << c.p << " bits";
    }
}

TEST(DecoderOutput, InverseTransforms) {
    double r, g, b;
    InverseIct(100, 10, -20, r, g, b);
    EXPECT_DOUBLE_EQ(r, 100 - 1.402 * 20);
    EXPECT_DOUBLE_EQ(g, 100 - 0.34413 * 10 + 0.71414 * 20);
    EXPECT_DOUBLE_EQ(b, 100 + 1.772 * 10);
    // The reversible transform is exact for every triple it was made from.
    for (int R = -5; R <= 5; ++R)
        for (int G = -7; G <= 7; G += 3)
            for (int B = -6; B <= 6; B += 4) {
                int32_t y0 = int32_t(std::floor((R + 2.0 * G + B) / 4)), y1 = B - G, y2 = R - G, rr, gg, bb;
                InverseRct(y0, y1, y2, rr, gg, bb);
                EXPECT_EQ(rr, R);
                EXPECT_EQ(gg, G);
                EXPECT_EQ(bb, B);
            }
}

// A row held apart by band synthesises to the bits of the interleaved row: both parities
// of the first sample, every short length (the mirrors at both ends), with and without
// the vertical scaling.
TEST(DecoderWavelet, SplitRowsSynthesiseLikeInterleavedOnes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> val(-300, 300);
    const double ml = 0.37, mh = 1.91;
    for (int n = 2; n <= 21; ++n)
        for (int odd = 0; odd < 2; ++odd)
            for (int vs = 0; vs < 2; ++vs) {
                std::vector<double> x(size_t(n) + 2), lo, hi;
                lo.push_back(0);
                hi.push_back(0);
                for (int k = 0; k < n; ++k) {
                    x[size_t(k) + 1] = val(rng);
                    ((k + odd) % 2 == 0 ? lo : hi).push_back(x[size_t(k) + 1]);
                }
                const int nL = int(lo.size()) - 1, nH = int(hi.size()) - 1;
                lo.push_back(0);
                hi.push_back(0);
                double *row = x.data() + 1;
                for (int k = 0; k < n; ++k) row[k] *= (k + odd) % 2 == 0 ? ml : mh;
                SynthRow97(row, n, odd);
                if (vs) ScaleRow97(row, n, true);
                std::vector<double> got(static_cast<size_t>(n));
                SynthSplitRow97(lo.data() + 1, nL, hi.data() + 1, nH, odd, ml, mh, got.data(), vs != 0, ScaleFactor97(true));
                EXPECT_EQ(std::memcmp(got.data(), row, size_t(n) * sizeof(double)), 0) << n << " samples, odd " << odd;
            }
}

} // namespace
