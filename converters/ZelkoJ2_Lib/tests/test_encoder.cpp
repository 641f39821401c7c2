// Encoder tests: codestreams of the encoder driver decoded by OpenJPEG and Grok.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "ZelkoJ2_Encoder.h"
#include "ZelkoJ2_ForwardDwt.h"
#include "ZelkoJ2_Jp2.h"
#include "j2k_test_tools.h"

using namespace ZelkoJ2;
using namespace j2ktest;

namespace {

// The samples vector holds w * h * nc() values, and at() does no range check. For 3 components and
// w = 10, sample (2, 1, 1) sits at (1 * 10 + 2) * 3 + 1 = 37.
struct Image {
    int w = 0, h = 0;
    std::vector<ComponentInfo> comps;
    std::vector<int32_t> samples; // interleaved, row by row
    int nc() const { return int(comps.size()); }
    int32_t at(int x, int y, int c) const { return samples[(size_t(y) * w + x) * comps.size() + c]; }
};

// A test picture: smooth gradients, an edge and some noise, within each component's range.
Image MakeImage(int w, int h, int nc, int depth, uint32_t seed, bool isSigned = false) {
    Image im;
    im.w = w;
    im.h = h;
    im.comps.assign(size_t(nc), ComponentInfo{isSigned, depth});
    std::mt19937 rng(seed);
    // The shift is done in int, so depth has to stay below 31; the tests here use at most 16.
    int32_t maxv = (1 << depth) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < nc; ++c) {
                // The waves reach 0.35 either way, the edge right of the middle adds or takes 0.1,
                // and the noise below at most 0.025. The value therefore lies between 0.025 and
                // 0.975, which for 8 bits gives samples from 6 to 249, so the clamp does not
                // flatten the picture.
                double v = 0.5 + 0.35 * std::sin(0.11 * x + 0.7 * c) * std::cos(0.07 * y) + ((x > w / 2) ? 0.1 : -0.1);
                v += (int(rng() % 21) - 10) / 400.0;
                int32_t s = int32_t(std::lround(std::clamp(v, 0.0, 1.0) * maxv));
                // Moves the unsigned range down by half: 0 to 255 becomes -128 to 127 at depth 8.
                if (isSigned) s -= 1 << (depth - 1);
                im.samples.push_back(s);
            }
    return im;
}

// Hands the picture to put one row at a time, top to bottom. The descriptors point into a single
// row buffer that is refilled for the next row, so put has to take what it needs before it
// returns.
void FeedRows(const Image &im, int sampleWidth, const std::function<void(const SampleDesc *, const int *)> &put) {
    int nc = im.nc();
    std::vector<uint8_t> row(size_t(im.w) * nc * sampleWidth);
    std::vector<SampleDesc> descs(static_cast<size_t>(nc));
    std::vector<int> order(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
        // Components are interleaved in the buffer: with 3 components of 2 bytes, component 1
        // starts at byte 2 and its next sample follows 6 bytes later.
        descs[c] = {row.data() + c * sampleWidth, ptrdiff_t(nc) * sampleWidth, 1};
        order[c] = c;
    }
    for (int y = 0; y < im.h; ++y) {
        for (int x = 0; x < im.w; ++x)
            for (int c = 0; c < nc; ++c) {
                int32_t v = im.at(x, y, c);
                // Copies the low bytes of the 32-bit value, so this needs a little-endian host and
                // a width of at most 4. A negative sample keeps its two's complement form: -3
                // becomes the single byte 0xFD.
                std::memcpy(&row[(size_t(x) * nc + c) * sampleWidth], &v, size_t(sampleWidth)); // little-endian
            }
        put(descs.data(), order.data());
    }
}

// Codes a whole picture and returns the bytes. With sampleWidth 0 the width follows the depth of
// component 0 alone, so a picture whose later components are deeper needs the width passed in.
std::vector<uint8_t> EncodeCodestream(const Image &im, RateTarget rate, CodingOptions opt, int sampleWidth = 0) {
    if (!sampleWidth) sampleWidth = im.comps[0].depth <= 8 ? 1 : 2;
    Ref<ByteBuffer> out(new ByteBuffer);
    Ref<CodestreamEncoder> enc(new CodestreamEncoder(im.w, im.h, im.comps, rate, opt, Ref<OutStream>(out.get())));
    FeedRows(im, sampleWidth, [&](const SampleDesc *d, const int *o) { enc->PutRow(d, o, sampleWidth); });
    // No closing call is made: the last row has to complete the codestream. Length() must then
    // agree with what reached the buffer.
    EXPECT_TRUE(enc->Finished());
    EXPECT_EQ(enc->Length(), out->Size());
    return std::vector<uint8_t>(out->Data(), out->Data() + out->Size());
}

// Sets just these three options; the others, the colour transform among them, keep the defaults of
// CodingOptions.
CodingOptions Lossless(int levels = 5, int layers = 1) {
    CodingOptions o;
    o.reversible = true;
    o.levels = levels;
    o.layers = layers;
    return o;
}

// Pools the squared error of the components into one mean and takes the peak from component 0, so
// the components should share one depth. For 8 bits a mean squared error of 1 gives 10 * log10(255
// * 255) = 48.1 dB. The planes must be at least as large as the picture, as their size is not
// checked here.
double Psnr(const Image &im, const std::vector<Plane> &planes) {
    double se = 0;
    size_t n = 0;
    for (int c = 0; c < im.nc(); ++c)
        for (int y = 0; y < im.h; ++y)
            for (int x = 0; x < im.w; ++x) {
                double d = double(im.at(x, y, c)) - planes[size_t(c)].samples[size_t(y) * im.w + x];
                se += d * d;
                ++n;
            }
    double peak = (1 << im.comps[0].depth) - 1;
    // Identical pictures have no error to divide by; 999 stands in for infinity and still compares
    // as larger than a real result.
    return se == 0 ? 999.0 : 10 * std::log10(peak * peak / (se / double(n)));
}

// An ASSERT leaves only this function, which must therefore return void, and the calling test goes
// on with its next decoder. The first wrong sample ends the comparison, so a bad picture gives one
// message and not thousands.
void ExpectExact(const Image &im, const std::vector<Plane> &planes, const std::string &what) {
    ASSERT_EQ(planes.size(), size_t(im.nc())) << what;
    for (int c = 0; c < im.nc(); ++c) {
        // The size is checked before the samples are indexed, because the index uses the width of
        // the source picture.
        ASSERT_EQ(planes[size_t(c)].width, im.w) << what;
        ASSERT_EQ(planes[size_t(c)].height, im.h) << what;
        for (int y = 0; y < im.h; ++y)
            for (int x = 0; x < im.w; ++x)
                ASSERT_EQ(planes[size_t(c)].samples[size_t(y) * im.w + x], im.at(x, y, c))
                    << what << " component " << c << " at " << x << "," << y;
    }
}

const char *kDecoders[] = {"opj_decompress", "grk_decompress"};

} // namespace

struct LosslessCase {
    int w, h, nc, depth, levels, layers;
    bool isSigned;
};

class ZelkoJ2Lossless : public ::testing::TestWithParam<LosslessCase> {};

// Lossless 5/3 codestreams decode bit-exact with both independent decoders.
TEST_P(ZelkoJ2Lossless, DecodesBitExact) {
    const LosslessCase &c = GetParam();
    // The seed comes from the case itself, so a failing case gives the same picture on the next
    // run: width 37 with 5 levels gives 37 * 31 + 5 = 1152.
    Image im = MakeImage(c.w, c.h, c.nc, c.depth, uint32_t(c.w * 31 + c.levels), c.isSigned);
    RateTarget rate{kLosslessRate, true};
    std::vector<uint8_t> cs = EncodeCodestream(im, rate, Lossless(c.levels, c.layers));
    TempDir dir;
    std::string file = dir.Path("in.j2k");
    ASSERT_TRUE(WriteFile(file, cs));
    for (const char *tool : kDecoders) {
        std::vector<Plane> planes;
        std::string log;
        ASSERT_TRUE(DecodeWith(tool, file, dir, planes, c.nc, &log)) << tool << ": " << log;
        ExpectExact(im, planes, tool);
    }
}

// The cases lean on the borders: pictures one sample wide or high, no decomposition at all, and 32
// levels on 24 by 24, where the low band is down to a single sample after five halvings (24, 12,
// 6, 3, 2, 1).
INSTANTIATE_TEST_SUITE_P(Images, ZelkoJ2Lossless,
                         ::testing::Values(LosslessCase{37, 23, 1, 8, 5, 1, false},
                                           LosslessCase{64, 64, 3, 8, 3, 2, false},
                                           LosslessCase{70, 50, 4, 8, 5, 3, false},
                                           LosslessCase{33, 17, 2, 16, 2, 1, false},
                                           LosslessCase{40, 30, 3, 16, 5, 4, false},
                                           LosslessCase{1, 9, 1, 8, 5, 1, false},
                                           LosslessCase{9, 1, 3, 8, 4, 2, false},
                                           LosslessCase{1, 1, 1, 8, 0, 1, false},
                                           LosslessCase{20, 20, 1, 8, 0, 1, false},
                                           LosslessCase{24, 24, 2, 8, 32, 5, false},
                                           LosslessCase{130, 70, 1, 12, 5, 1, true}));

namespace {

// Takes unsigned 8-bit pictures of 1 or 3 components: the header says P5 for anything but 3 and
// the maximum is fixed at 255, while the samples are written as one byte each.
bool WritePnm(const std::string &path, const Image &im) {
    std::vector<uint8_t> bytes;
    std::string head = std::string(im.nc() == 3 ? "P6" : "P5") + "\n" + std::to_string(im.w) + " " +
                       std::to_string(im.h) + "\n255\n";
    bytes.assign(head.begin(), head.end());
    for (int32_t s : im.samples) bytes.push_back(uint8_t(s));
    return WriteFile(path, bytes);
}

} // namespace

// The rate is a fraction of the raw size, so 0.1 means a tenth of it.
struct LossyCase {
    int nc;
    double rate;
    bool reversible;
    int layers;
};

class ZelkoJ2Lossy : public ::testing::TestWithParam<LossyCase> {};

// At the same rate the decoded picture comes within 0.5 dB of what opj_compress reaches.
TEST_P(ZelkoJ2Lossy, PsnrCloseToOpenJpeg) {
    const LossyCase &c = GetParam();
    Image im = MakeImage(160, 120, c.nc, 8, 77);
    TempDir dir;
    CodingOptions opt;
    opt.reversible = c.reversible;
    opt.layers = c.layers;
    std::vector<uint8_t> cs = EncodeCodestream(im, RateTarget{c.rate, true}, opt);
    std::string ours = dir.Path("ours.j2k"), ref = dir.Path("ref.j2k"), src = dir.Path("src.pnm");
    ASSERT_TRUE(WriteFile(ours, cs));
    ASSERT_TRUE(WritePnm(src, im));
    std::string log;
    // The -r option of opj_compress is a compression ratio, hence the reciprocal: rate 0.1 becomes
    // 10. The -I option selects the irreversible transform, so both encoders work with the same
    // kind of transform.
    std::string cmd = "opj_compress -i " + src + " -o " + ref + " -r " + std::to_string(1.0 / c.rate) +
                      (c.reversible ? "" : " -I");
    // The namespace is spelled out because a test body is a member of a class derived from
    // testing::Test, whose own Run() would be found first.
    ASSERT_EQ(j2ktest::Run(cmd, &log), 0) << log;
    std::vector<Plane> a, b;
    ASSERT_TRUE(DecodeWith("opj_decompress", ref, dir, b, c.nc, &log)) << log;
    // The reference is decoded once, with OpenJPEG; both decoders' results for our codestream are
    // measured against this one figure.
    double refPsnr = Psnr(im, b);
    for (const char *tool : kDecoders) {
        ASSERT_TRUE(DecodeWith(tool, ours, dir, a, c.nc, &log)) << tool << log;
        double psnr = Psnr(im, a);
        // Puts the figures into the test report, so a shrinking margin can be seen while the test
        // still passes.
        RecordProperty(std::string(tool) + "_psnr", std::to_string(psnr) + " vs " + std::to_string(refPsnr));
        // The check has one side only: a picture better than the reference passes by any margin.
        EXPECT_GE(psnr, refPsnr - 0.5) << tool << " ours " << psnr << " dB, OpenJPEG " << refPsnr << " dB, "
                                       << cs.size() << " bytes";
    }
    // The byte budget holds (code-block bytes only; headers come on top).
    EXPECT_LE(double(cs.size()), 160 * 120 * c.nc * c.rate * 1.1 + 400);
}

INSTANTIATE_TEST_SUITE_P(Rates, ZelkoJ2Lossy,
                         ::testing::Values(LossyCase{3, 0.1, false, 1}, LossyCase{1, 0.1, false, 1},
                                           LossyCase{3, 0.05, false, 3}, LossyCase{3, 0.2, true, 1},
                                           LossyCase{1, 0.3, false, 2}));

// opj_dump reads back the SIZ, COD and QCD values the encoder chose.
TEST(ZelkoJ2Headers, OpenJpegDumpShowsOurParameters) {
    // The expected values follow from the options: the colour transform is used from 3 components
    // on, quantisation style 0 is the reversible path and 2 has a step for each band. The first
    // exponent is the depth, plus one where the reversible colour transform widens the chroma: 8
    // bits give 9 with it and 8 without.
    struct Case { int nc, depth, levels, layers; bool reversible; int expectMct, expectQntsty, firstExp; };
    Case cases[] = {{3, 8, 4, 2, true, 1, 0, 9}, {1, 8, 5, 1, true, 0, 0, 8}, {3, 16, 3, 1, false, 1, 2, 16},
                    {2, 8, 0, 3, true, 0, 0, 8}};
    for (const Case &c : cases) {
        Image im = MakeImage(21, 13, c.nc, c.depth, 3);
        CodingOptions opt;
        opt.reversible = c.reversible;
        opt.levels = c.levels;
        opt.layers = c.layers;
        std::vector<uint8_t> cs = EncodeCodestream(im, RateTarget{0.5, true}, opt);
        TempDir dir;
        std::string f = dir.Path("a.j2k");
        ASSERT_TRUE(WriteFile(f, cs));
        std::string out;
        ASSERT_EQ(j2ktest::Run("opj_dump -i " + f, &out), 0) << out;
        // A plain substring search in the dump, so the strings below must match the wording and
        // spacing that opj_dump prints.
        auto has = [&](const std::string &s) { return out.find(s) != std::string::npos; };
        EXPECT_TRUE(has("x1=21, y1=13")) << out;
        EXPECT_TRUE(has("numcomps=" + std::to_string(c.nc))) << out;
        EXPECT_TRUE(has("prec=" + std::to_string(c.depth))) << out;
        EXPECT_TRUE(has("tdx=21, tdy=13")) << out;
        EXPECT_TRUE(has("numlayers=" + std::to_string(c.layers))) << out;
        EXPECT_TRUE(has("mct=" + std::to_string(c.expectMct))) << out;
        // The count includes the lowest resolution: 4 levels give 5 resolutions, and 0 levels
        // still give 1.
        EXPECT_TRUE(has("numresolutions=" + std::to_string(c.levels + 1))) << out;
        EXPECT_TRUE(has("cblkw=2^6")) << out;
        EXPECT_TRUE(has("qmfbid=" + std::to_string(c.reversible ? 1 : 0))) << out;
        EXPECT_TRUE(has("qntsty=" + std::to_string(c.expectQntsty))) << out;
        EXPECT_TRUE(has("numgbits=2")) << out;
        // A step is printed as mantissa and exponent. The first band's mantissa is expected to be
        // 0 in the irreversible case too, so the pair reads (0,16) there.
        EXPECT_TRUE(has("(0," + std::to_string(c.firstExp) + ")")) << out;
    }
}

namespace {

// Builds an encoder without an output stream, for tests that look only at what the constructor
// worked out.
Ref<CodestreamEncoder> MakeEncoder(int w, int h, std::vector<ComponentInfo> comps, RateTarget rate,
                                   CodingOptions opt) {
    return Ref<CodestreamEncoder>(new CodestreamEncoder(w, h, comps, rate, opt));
}

// Marker codes of the main header, in order, as written before the first tile.
std::vector<uint8_t> MainHeaderMarkers(const std::vector<uint8_t> &cs) {
    std::vector<uint8_t> m;
    // Skips the two-byte SOC marker, which has no length field.
    size_t p = 2;
    while (p + 4 <= cs.size() && cs[p] == 0xFF && cs[p + 1] != kSOT) {
        m.push_back(cs[p + 1]);
        // The length field counts its own two bytes but not the marker, so a segment of length 6
        // moves on by 8 bytes. The walk ends at the first tile part, at a byte that is not 0xFF,
        // or where fewer than four bytes are left.
        p += 2 + (size_t(cs[p + 2]) << 8 | cs[p + 3]);
    }
    return m;
}

} // namespace

TEST(ZelkoJ2Options, ValidationAtConstruction) {
    // Levels outside 0 to 32 fall back to 5, layers outside 1 to 65535 to 1, and a value of zero
    // or less to 1.0; the limits 0, 32 and 65535 themselves are kept. The colour transform is
    // asked for in each case but stays on only with 3 or more components.
    struct Case { int ncomps; int levels, layers; double value; bool isRate; int wantLevels, wantLayers; bool wantMct; double wantValue; };
    Case cases[] = {{1, 33, 0, 0.5, true, 5, 1, false, 0.5},     {2, -1, 65536, -3, true, 5, 1, false, 1.0},
                    {3, 0, 65535, 0.0, false, 0, 65535, true, 1.0}, {4, 32, 7, 0.2, false, 32, 7, true, 0.2}};
    for (const Case &c : cases) {
        CodingOptions o;
        o.levels = c.levels;
        o.layers = c.layers;
        o.mct = true;
        auto enc = MakeEncoder(8, 8, std::vector<ComponentInfo>(size_t(c.ncomps)), RateTarget{c.value, c.isRate}, o);
        EXPECT_EQ(enc->Options().levels, c.wantLevels);
        EXPECT_EQ(enc->Options().layers, c.wantLayers);
        EXPECT_EQ(enc->Options().mct, c.wantMct);
        EXPECT_EQ(enc->Rate().value, c.wantValue);
    }
}

// The irreversible path keeps the rows as they come until it transforms a component:
// rows whose sample width changes part-way (1, then 2, then 4 bytes, signed or not, with
// and without the colour transform) give the same codestream as rows of one width.
TEST(ZelkoJ2Lossy, RowsOfChangingSampleWidth) {
    for (bool isSigned : {false, true})
        for (int nc : {1, 4}) {
            SCOPED_TRACE(std::to_string(nc) + (isSigned ? " signed" : " unsigned"));
            Image im = MakeImage(37, 29, nc, 8, 5, isSigned);
            CodingOptions o;
            o.reversible = false;
            o.mct = nc >= 3;
            o.levels = 3;
            // The reference: the same picture with one byte per sample in every row.
            std::vector<uint8_t> want = EncodeCodestream(im, RateTarget{0.3, false}, o, 1);
            Ref<ByteBuffer> out(new ByteBuffer);
            Ref<CodestreamEncoder> enc(new CodestreamEncoder(im.w, im.h, im.comps, RateTarget{0.3, false}, o,
                                                             Ref<OutStream>(out.get())));
            int y = 0;
            for (int width : {1, 2, 4}) {
                Image part = im;
                // The 29 rows are split into 10 of one byte, 10 of two bytes and the remaining 9
                // of four bytes.
                int rows = width == 4 ? im.h - y : 10;
                part.h = rows;
                // The slice is taken from im, since part's own samples are being replaced. Only
                // height and samples change; FeedRows reads the row count from part.h, and the
                // encoder carries on from the row where the last part ended.
                part.samples.assign(im.samples.begin() + ptrdiff_t(size_t(y) * im.w * nc),
                                    im.samples.begin() + ptrdiff_t(size_t(y + rows) * im.w * nc));
                FeedRows(part, width, [&](const SampleDesc *d, const int *ord) { enc->PutRow(d, ord, width); });
                y += rows;
            }
            ASSERT_TRUE(enc->Finished());
            EXPECT_EQ(std::vector<uint8_t>(out->Data(), out->Data() + out->Size()), want);
        }
}

// The coded passes wait in a scratch file in TMPDIR. A scratch file that cannot be made
// (no such folder) or cannot take the data (a file size limit, as a full device gives)
// ends the encode with the output error, and nothing reaches the output.
TEST(ZelkoJ2Scratch, FailingScratchFileIsAnOutputError) {
    struct Case {
        const char *what;
        bool missingFolder;
        rlim_t sizeLimit; // RLIM_INFINITY: none
    };
    // The limit is in bytes. The raw picture has 90000, so its lossless passes cannot fit in 512.
    const Case cases[] = {{"no such folder", true, RLIM_INFINITY}, {"size limit", false, 512}};
    const char *old = std::getenv("TMPDIR");
    // The text is copied because the setenv calls below may invalidate the pointer from getenv.
    // Afterwards old serves only to tell an unset variable from a set one.
    const std::string saved = old ? old : "";
    Image im = MakeImage(200, 150, 3, 8, 9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setenv("TMPDIR", c.missingFolder ? "/nonexistent/zelkoj2-scratch" : "/tmp", 1);
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        // By default SIGXFSZ ends the process when a file would pass the limit. Ignored, it lets
        // the write fail with an error that the encoder can report.
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before;
        // Only the soft limit is changed, so the process can raise it again without privileges.
        limit.rlim_cur = c.sizeLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
        // The buffer is made outside the try block so that it can still be inspected after the
        // encoder is gone. The encoder lives inside it and is destroyed while the limit is in
        // force.
        Ref<ByteBuffer> out(new ByteBuffer);
        bool outputError = false;
        try {
            Ref<CodestreamEncoder> enc(new CodestreamEncoder(im.w, im.h, im.comps, RateTarget{kLosslessRate, true},
                                                             Lossless(), Ref<OutStream>(out.get())));
            FeedRows(im, 1, [&](const SampleDesc *d, const int *o) { enc->PutRow(d, o, 1); });
        } catch (const OutStreamError &) {
            outputError = true;
        }
        // Limit and signal handling belong to the whole process and would affect later tests, so
        // both are put back before the checks. The limit goes first: there is then no moment with
        // the limit active and the default signal action back in place.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldSignal);
        EXPECT_TRUE(outputError);
        EXPECT_EQ(out->Size(), 0u);
    }
    // A failed encoder stays failed: a row after the failure raises again.
    Ref<CodestreamEncoder> enc(new CodestreamEncoder(1, 2, std::vector<ComponentInfo>(1), RateTarget{kLosslessRate, true},
                                                     Lossless()));
    // The encoder was built while TMPDIR still named /tmp. The throw expected below therefore
    // depends on the folder being looked up after construction.
    setenv("TMPDIR", "/nonexistent/zelkoj2-scratch", 1);
    const uint8_t sample = 7;
    // The picture is 1 by 2, so this one sample serves as a full row and is passed again for the
    // second. With a single component no order array is given.
    SampleDesc d{&sample, 1, 1};
    // The first row must pass. The second completes the picture and meets the missing folder; the
    // third comes after the failure and must raise the same error.
    enc->PutRow(&d, nullptr, 1);
    EXPECT_THROW(enc->PutRow(&d, nullptr, 1), OutStreamError);
    EXPECT_THROW(enc->PutRow(&d, nullptr, 1), OutStreamError);
    // A variable that was unset has to be removed again, since an empty TMPDIR is not the same as
    // none.
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(ZelkoJ2Options, LayerTargets) {
    CodingOptions o;
    o.layers = 2;
    auto q = MakeEncoder(10, 10, {{false, 8}}, RateTarget{0.5, false}, o);
    ASSERT_EQ(q->LayerTargets().size(), 2u);
    // The two targets are 511/1024 and 511/512: the first layer gets half of the last one's. Both
    // are exact in binary.
    EXPECT_DOUBLE_EQ(q->LayerTargets()[0], 0.4990234375);
    EXPECT_DOUBLE_EQ(q->LayerTargets()[1], 0.998046875);
    // A tiny rate still leaves 1/10000 of the raw size, and never less than a byte.
    o.layers = 1;
    auto tiny = MakeEncoder(1000, 1000, {{false, 8}}, RateTarget{0.00001, true}, o);
    // The raw size is 8e6 bits, or 1000000 bytes, and a ten-thousandth of it is 100 bytes, where
    // the requested rate would allow only 10.
    EXPECT_DOUBLE_EQ(tiny->LayerTargets()[0], 8e6 * 1.25e-5);
    auto one = MakeEncoder(3, 3, {{false, 8}}, RateTarget{0.00001, true}, o);
    // Nine raw bytes divided by 10000 would be 0.0009, so the floor of one byte applies.
    EXPECT_DOUBLE_EQ(one->LayerTargets()[0], 1.0);
    auto lossless = MakeEncoder(10, 10, {{false, 8}, {false, 8}, {false, 8}}, RateTarget{kLosslessRate, true}, o);
    EXPECT_DOUBLE_EQ(lossless->LayerTargets()[0], 10 * 10 * 24 * kLosslessRate / 8);
}

TEST(ZelkoJ2Options, QuantisationFollowsTheComponentDepths) {
    // Reversible with the colour transform: all three colour components get max(B0, B1+1, B2+1).
    CodingOptions o;
    // Only the level count is set, so this part relies on CodingOptions being reversible, with the
    // colour transform on, by default.
    o.levels = 1;
    auto rct = MakeEncoder(4, 4, {{false, 8}, {false, 8}, {false, 8}}, RateTarget{}, o);
    for (int c = 0; c < 3; ++c) {
        const auto &q = rct->Components()[size_t(c)].quant;
        // One level gives four bands. With 8-bit components the base is max(8, 9, 9) = 9; a band
        // that is high-pass in one direction adds 1 and the one that is high-pass in both adds 2,
        // giving 9, 10 and 11.
        ASSERT_EQ(q.steps.size(), 4u);
        EXPECT_EQ(q.steps[0].exponent, 9);
        EXPECT_EQ(q.steps[1].exponent, 10);
        EXPECT_EQ(q.steps[3].exponent, 11);
    }
    // A 16-bit first component with 8-bit others and no transform: QCC segments after QCD.
    o.mct = false;
    Image im = MakeImage(6, 5, 3, 8, 1);
    // The depth is changed after the picture is made, and the samples of component 0 are then
    // scaled to use it. At most 255 * 200 = 51000 comes out, which fits in 16 bits.
    im.comps[0].depth = 16;
    for (size_t i = 0; i < im.samples.size(); i += 3) im.samples[i] *= 200;
    std::vector<uint8_t> cs = EncodeCodestream(im, RateTarget{kLosslessRate, true}, o, 2);
    // QCD carries the values of component 0; components 1 and 2 differ from it and get a QCC each.
    std::vector<uint8_t> want = {kSIZ, kCOM, kCOD, kQCD, kQCC, kQCC};
    EXPECT_EQ(MainHeaderMarkers(cs), want);
}

TEST(ZelkoJ2Options, ManyComponentsUseTwoByteIndices) {
    // Csiz = 257 with differing depths: QCC carries a two-byte component index.
    std::vector<ComponentInfo> comps(257, ComponentInfo{false, 8});
    // The standard uses one-byte component indices below 257 components, so 257 is the smallest
    // count that needs two. The last component is the one that differs, because its index 256 is
    // the first that does not fit in a byte.
    comps[256].depth = 12;
    CodingOptions o;
    o.levels = 0;
    o.mct = false;
    Ref<ByteBuffer> out(new ByteBuffer);
    auto enc = Ref<CodestreamEncoder>(new CodestreamEncoder(1, 1, comps, RateTarget{kLosslessRate, true}, o,
                                                            Ref<OutStream>(out.get())));
    std::vector<uint8_t> row(257 * 2, 0);
    std::vector<SampleDesc> d(257);
    std::vector<int> order(257);
    for (int c = 0; c < 257; ++c) {
        d[size_t(c)] = {row.data() + 2 * c, 514, 1};
        order[size_t(c)] = c;
    }
    // The picture has a single row, so this call already completes the codestream and the buffer
    // can be copied.
    enc->PutRow(d.data(), order.data(), 2);
    std::vector<uint8_t> cs(out->Data(), out->Data() + out->Size());
    size_t p = 2;
    bool found = false;
    while (p + 4 <= cs.size() && cs[p] == 0xFF && cs[p + 1] != kSOT) {
        size_t len = size_t(cs[p + 2]) << 8 | cs[p + 3];
        if (cs[p + 1] == kQCC) {
            found = true;
            // Length 6 is made up of the length field (2), the index (2), the style byte (1) and
            // one step (1): without decomposition there is one band, and a reversible step takes
            // one byte. Index 256 is then stored as 01 00.
            EXPECT_EQ(len, 4u + 1 + 1); // one step entry, two-byte index
            EXPECT_EQ(cs[p + 4], 0x01);
            EXPECT_EQ(cs[p + 5], 0x00);
        }
        p += 2 + len;
    }
    EXPECT_TRUE(found);
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir.Path("m.j2k"), cs));
    std::string log;
    EXPECT_EQ(j2ktest::Run("opj_decompress -i " + dir.Path("m.j2k") + " -o " + dir.Path("m.pgx"), &log), 0) << log;
}

namespace {

// A stage at the end of a chain that keeps every row it gets.
template <class T>
class KeepRows : public LineStage {
public:
    explicit KeepRows(const Rect &r) : LineStage(r) {}
    // Tells which of the two row calls suits this stage: integer rows for int32_t, real rows for
    // double.
    bool IsInteger() const override { return std::is_same_v<T, int32_t>; }
    void PutIntLine(int32_t *row) override { Keep(row); }
    void PutDoubleLine(double *row) override { Keep(row); }
    std::vector<std::vector<T>> rows;

private:
    template <class U>
    void Keep(const U *row) {
        // Both row calls must compile for either T, so a row of the wrong kind is caught at run
        // time as a test failure. The row is copied, since the caller may reuse its buffer.
        if constexpr (!std::is_same_v<T, U>) ADD_FAILURE() << "row of the other sample kind";
        rows.emplace_back(row, row + area_.Width());
    }
};

template <class T>
void StageMatchesWholeLevel(const Rect &r, uint32_t seed) {
    const int w = r.Width(), h = r.Height();
    std::mt19937 rng(seed);
    std::vector<T> plane(size_t(w) * h);
    // Real samples get an added fraction with a long binary expansion, so a different order of
    // operations would show up in the last bits.
    for (auto &v : plane) v = T(int(rng() % 511) - 255) + (std::is_same_v<T, double> ? T(rng() % 1000) / T(997) : T(0));
    // The copy must be taken before the transform, which works in place on plane.
    std::vector<T> rows = plane;
    // The divisors differ from each other, so a mix-up between bands changes the coefficients.
    const double div[4] = {1.5, 0.75, 0.625, 2.25};
    if constexpr (std::is_same_v<T, int32_t>) ForwardDwt53Level(plane.data(), w, r);
    else ForwardDwt97Level(plane.data(), w, r, div);
    // The bands: low columns [ceil(x0/2), ceil(x1/2)), high [floor(x0/2), floor(x1/2)).
    const int lc = int(CeilDiv(r.x1, 2) - CeilDiv(r.x0, 2)), lr = int(CeilDiv(r.y1, 2) - CeilDiv(r.y0, 2));
    Rect band[4];
    for (int k = 0; k < 4; ++k) {
        // Bit 0 of the band number means high-pass across, bit 1 high-pass down; bands 0 to 3 are
        // thus LL, HL, LH and HH.
        bool hx = k & 1, hy = k & 2;
        band[k] = Rect{int32_t(hx ? FloorDiv(r.x0, 2) : CeilDiv(r.x0, 2)), int32_t(hy ? FloorDiv(r.y0, 2) : CeilDiv(r.y0, 2)),
                       int32_t(hx ? FloorDiv(r.x1, 2) : CeilDiv(r.x1, 2)), int32_t(hy ? FloorDiv(r.y1, 2) : CeilDiv(r.y1, 2))};
    }
    Ref<KeepRows<T>> kept[4];
    Ref<LineStage> ch[4];
    // Both arrays refer to the same objects: ch is what the stage feeds, while kept gives access
    // to the stored rows afterwards.
    for (int k = 0; k < 4; ++k) ch[k] = kept[k] = Ref<KeepRows<T>>(new KeepRows<T>(band[k]));
    Ref<LineStage> stage = std::is_same_v<T, int32_t> ? MakeForwardDwt53Stage(r, ch) : MakeForwardDwt97Stage(r, div, ch);
    // There is no closing call, so the stage has to release its last band rows when the last row
    // of r arrives.
    for (int y = 0; y < h; ++y) {
        T *row = rows.data() + size_t(y) * w;
        if constexpr (std::is_same_v<T, int32_t>) stage->PutIntLine(row);
        else stage->PutDoubleLine(row);
    }
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("band " + std::to_string(k));
        const Rect &b = band[k];
        // A band without columns can still have a height, so emptiness is tested first; such a
        // band must receive no rows at all.
        ASSERT_EQ(int(kept[k]->rows.size()), b.Empty() ? 0 : b.Height());
        for (int y = 0; y < int(kept[k]->rows.size()); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                // The whole-level result stays in one plane with the full row width: the low part
                // comes first and the high part starts at column lc or row lr. The first
                // coefficient of band 3 is at lr * w + lc.
                size_t at = size_t((k & 2 ? lr : 0) + y) * w + size_t((k & 1 ? lc : 0) + x);
                // The same operations in the same order: equal to the last bit.
                ASSERT_EQ(kept[k]->rows[size_t(y)][size_t(x)], plane[at]) << "row " << y << " column " << x;
            }
    }
}

} // namespace

// A level's stage, fed one row at a time, gives every band exactly the coefficients of the
// whole-level transform: even and odd origins, one and two rows or columns, tall and wide.
TEST(ZelkoJ2Pipeline, StagesMatchTheWholeLevel) {
    // Single samples at both parities are included: {0, 0, 1, 1} leaves its sample in the low band
    // only, {1, 1, 2, 2} in the band that is high-pass both ways.
    const Rect rects[] = {{0, 0, 1, 1}, {1, 1, 2, 2}, {0, 0, 7, 1}, {3, 5, 4, 16}, {0, 0, 5, 2}, {1, 1, 6, 3},
                          {0, 0, 2, 3}, {2, 7, 39, 30}, {5, 4, 70, 93}, {1, 0, 64, 129}, {0, 3, 3, 40}};
    uint32_t seed = 1;
    for (const Rect &r : rects) {
        SCOPED_TRACE(std::to_string(r.x0) + "," + std::to_string(r.y0) + "-" + std::to_string(r.x1) + "," + std::to_string(r.y1));
        StageMatchesWholeLevel<int32_t>(r, seed++);
        StageMatchesWholeLevel<double>(r, seed++);
    }
}


namespace {

// What a sink's coding leaves: every block's place, planes and passes, and the store's bytes.
struct SinkResult {
    std::vector<uint64_t> places;
    std::vector<uint8_t> bytes;
};

// A band coded through a sink whose blocks have `mb` magnitude bits: at most 15 keep the
// stripe in 16 bits until a value does not fit.
template <class T>
SinkResult CodeThroughSink(const Rect &band, int mb, const std::vector<T> &plane) {
    // Blocks are 16 by 16, which sets the stripe height that the cases of the test below are
    // placed by.
    const int cbExp = 4;
    const BlockGrid g = BlockGridOf(band, cbExp, cbExp);
    std::vector<BlockEncoder> blocks;
    // The blocks are created row by row in grid order, and the vector must be complete before the
    // sink gets its data pointer, since growing it would move the blocks.
    for (int row = g.r0; row < g.r1; ++row)
        for (int col = g.c0; col < g.c1; ++col) {
            Rect br = BlockRect(band, col, row, cbExp, cbExp);
            blocks.emplace_back(br.Width(), br.Height(), mb, 1, 1.0, false, 0);
        }
    BlockDataStore store;
    Ref<LineStage> sink(new CodeBlockSink(band, cbExp, cbExp, mb, blocks.data(), store));
    std::vector<T> row(size_t(band.Width()));
    for (int y = 0; y < band.Height(); ++y) {
        // The row calls take a pointer to non-const data, so the sink gets a copy and the caller's
        // plane can be coded again.
        std::copy_n(plane.begin() + ptrdiff_t(y) * band.Width(), band.Width(), row.begin());
        if constexpr (std::is_same_v<T, int32_t>) sink->PutIntLine(row.data());
        else sink->PutDoubleLine(row.data());
    }
    // The sink was handed both the blocks and the store, so it is released before their results
    // are read. The flush has to come before the store's size is taken and its bytes are read
    // back.
    sink.reset();
    store.Flush();
    SinkResult r;
    // Three numbers per block, in block order: data offset, planes and passes.
    for (const auto &b : blocks) r.places.insert(r.places.end(), {b.DataOffset(), uint64_t(b.Planes()), uint64_t(b.Passes())});
    r.bytes.resize(size_t(store.BufferBase()));
    store.Read(0, r.bytes.data(), r.bytes.size());
    return r;
}

} // namespace

// A band whose coefficients should fit in 16 bits but do not (samples beyond the declared
// precision) codes exactly as a band kept in 32 bits from the start: the value out of range
// in the band's first row, a later stripe's first row, the middle of a stripe, a stripe's
// last row and the band's last row, from integer and from truncated real rows.
TEST(ZelkoJ2Pipeline, SinkWidensForValuesBeyondSixteenBits) {
    const Rect band{3, 5, 61, 54}; // stripes of 16 rows from row 5: 5-15, 16-31, 32-47, 48-53
    struct Case {
        int x, y; // in the band
        // The values -32769 and 32768 are the nearest ones outside the 16-bit range on either
        // side. Rows count from the band's top at 5, so y = 11 is row 16, the start of a stripe, y
        // = 26 is row 31, the end of that stripe, and y = 48 is row 53, the last of the band.
        int32_t value;
    } cases[] = {{0, 0, 40000}, {7, 11, -32769}, {57, 20, 32768}, {30, 26, -70000}, {12, 48, 1 << 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        std::mt19937 rng(uint32_t(c.y));
        std::vector<int32_t> ints(size_t(band.Width()) * band.Height());
        // The other values lie between -2000 and 2000 and fit in 16 bits, so the single value set
        // below is what forces the change.
        for (auto &v : ints) v = int32_t(rng() % 4001) - 2000;
        ints[size_t(c.y) * band.Width() + size_t(c.x)] = c.value;
        std::vector<double> reals(ints.size());
        // The fraction points away from zero, so truncation gives the integer back while rounding
        // would not: -2.75 becomes -2, not -3.
        for (size_t i = 0; i < ints.size(); ++i) reals[i] = ints[i] + (ints[i] < 0 ? -0.75 : 0.75);
        // With 20 magnitude bits the band is kept in 32 bits from the start and serves as the
        // reference; with 12 it begins in 16 bits.
        const SinkResult wide = CodeThroughSink(band, 20, ints);
        const SinkResult narrow = CodeThroughSink(band, 12, ints);
        EXPECT_EQ(narrow.places, wide.places);
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not the
        // contents of both byte vectors.
        EXPECT_TRUE(narrow.bytes == wide.bytes) << "integer rows: the block data differ";
        const SinkResult narrowReals = CodeThroughSink(band, 12, reals);
        EXPECT_EQ(narrowReals.places, wide.places);
        EXPECT_TRUE(narrowReals.bytes == wide.bytes) << "real rows: the block data differ";
    }
}
