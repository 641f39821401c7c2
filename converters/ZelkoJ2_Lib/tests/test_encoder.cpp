// Encoder tests: codestreams of the encoder driver decoded by OpenJPEG and Grok.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <random>

#include "ZelkoJ2_Encoder.h"
#include "ZelkoJ2_Jp2.h"
#include "j2k_test_tools.h"

using namespace ZelkoJ2;
using namespace j2ktest;

namespace {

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
    int32_t maxv = (1 << depth) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < nc; ++c) {
                double v = 0.5 + 0.35 * std::sin(0.11 * x + 0.7 * c) * std::cos(0.07 * y) + ((x > w / 2) ? 0.1 : -0.1);
                v += (int(rng() % 21) - 10) / 400.0;
                int32_t s = int32_t(std::lround(std::clamp(v, 0.0, 1.0) * maxv));
                if (isSigned) s -= 1 << (depth - 1);
                im.samples.push_back(s);
            }
    return im;
}

void FeedRows(const Image &im, int sampleWidth, const std::function<void(const SampleDesc *, const int *)> &put) {
    int nc = im.nc();
    std::vector<uint8_t> row(size_t(im.w) * nc * sampleWidth);
    std::vector<SampleDesc> descs(static_cast<size_t>(nc));
    std::vector<int> order(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
        descs[c] = {row.data() + c * sampleWidth, ptrdiff_t(nc) * sampleWidth, 1};
        order[c] = c;
    }
    for (int y = 0; y < im.h; ++y) {
        for (int x = 0; x < im.w; ++x)
            for (int c = 0; c < nc; ++c) {
                int32_t v = im.at(x, y, c);
                std::memcpy(&row[(size_t(x) * nc + c) * sampleWidth], &v, size_t(sampleWidth)); // little-endian
            }
        put(descs.data(), order.data());
    }
}

std::vector<uint8_t> EncodeCodestream(const Image &im, RateTarget rate, CodingOptions opt, int sampleWidth = 0) {
    if (!sampleWidth) sampleWidth = im.comps[0].depth <= 8 ? 1 : 2;
    Ref<ByteBuffer> out(new ByteBuffer);
    Ref<CodestreamEncoder> enc(new CodestreamEncoder(im.w, im.h, im.comps, rate, opt, Ref<OutStream>(out.get())));
    FeedRows(im, sampleWidth, [&](const SampleDesc *d, const int *o) { enc->PutRow(d, o, sampleWidth); });
    EXPECT_TRUE(enc->Finished());
    EXPECT_EQ(enc->Length(), out->Size());
    return std::vector<uint8_t>(out->Data(), out->Data() + out->Size());
}

CodingOptions Lossless(int levels = 5, int layers = 1) {
    CodingOptions o;
    o.reversible = true;
    o.levels = levels;
    o.layers = layers;
    return o;
}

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
    return se == 0 ? 999.0 : 10 * std::log10(peak * peak / (se / double(n)));
}

void ExpectExact(const Image &im, const std::vector<Plane> &planes, const std::string &what) {
    ASSERT_EQ(planes.size(), size_t(im.nc())) << what;
    for (int c = 0; c < im.nc(); ++c) {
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
