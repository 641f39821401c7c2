// zelkoj2_same_codestream: codes a table of small synthetic pictures with every setting the
// encoder takes (filters, levels, layers, rate and quality targets, markers, block styles,
// 1 to 4 components of 1, 2, 4 and 8-byte samples, odd sizes) and prints one line per
// codestream: its name, its length and an FNV-1a hash of its bytes. Two builds that print
// the same lines write the same bytes (bench/same-output.sh compares them).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZelkoJ2_Encoder.h"

using namespace ZelkoJ2;

namespace {

struct Shape {
    int w, h;
};

// The container may be wider than the precision: rgb10w8 keeps 10-bit samples in 8-byte integers.
struct Kind {
    const char *name;
    int comps, depth, width; // components, precision, container bytes
    bool isSigned, mct;
};

// When isRate is false, the rate field carries a quality target instead of a size fraction.
struct Setting {
    const char *name;
    bool reversible;
    int levels, layers;
    double rate; // rate: fraction of the raw size (kLosslessRate: lossless)
    bool isRate;
    bool sop, eph;
    uint8_t style;
};

// The products wrap modulo 2^64, which unsigned arithmetic defines, so equal bytes give equal
// hashes on any build. The xor comes before the multiplication; swapping them would change every
// printed line.
uint64_t Fnv(const uint8_t *p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// A picture with smooth areas, edges and grain, in the kind's range.
std::vector<uint8_t> Picture(const Shape &s, const Kind &k) {
    std::vector<uint8_t> px(size_t(s.w) * s.h * k.comps * k.width);
    uint32_t seed = 12345;
    // The largest sample value, 255 for a depth of 8.
    const double top = std::ldexp(1.0, k.depth) - 1;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            for (int c = 0; c < k.comps; ++c) {
                // A small generator written out here and restarted for each picture, so the grain
                // does not depend on a library. The grain uses bits 16 and up, as the low bits of
                // such a generator repeat after short periods.
                seed = seed * 1103515245u + 12345u;
                // Waves give the smooth areas, 13 x 7 tiles the edges. The sum can reach about
                // 1.01, which is why it is clamped before conversion.
                double v = 0.5 + 0.35 * std::sin(0.05 * x * (c + 1) + 0.3 * c) * std::cos(0.037 * y) +
                           ((x / 13 + y / 7) % 3 == 0 ? 0.1 : 0) + ((seed >> 16) % 64) / 1024.0;
                int64_t q = int64_t(std::min(top, std::max(0.0, v * top)));
                // Moves the range down by half: 12-bit values 0 to 4095 become -2048 to 2047.
                if (k.isSigned) q -= int64_t(1) << (k.depth - 1);
                // Samples are interleaved by pixel. For rgb16, x = 2, y = 0 and c = 1 give byte (2
                // * 3 + 1) * 2 = 14.
                uint8_t *o = px.data() + ((size_t(y) * s.w + x) * k.comps + c) * k.width;
                // Copying just the low bytes keeps negative values right in two's complement: -1
                // in a 2-byte container is FF FF.
                std::memcpy(o, &q, size_t(k.width)); // little end first
            }
    return px;
}

} // namespace

// Nine shapes, nine kinds and thirteen settings give 1053 lines in a fixed order, so two outputs
// can be compared line by line. Changing a table or the synthetic picture makes earlier outputs
// useless for comparison.
int main() {
    // Single rows, columns and pixels meet settings with up to 8 levels here, and 64 against 65
    // tries both sides of a power of two.
    const Shape shapes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {7, 3}, {64, 64}, {65, 130}, {333, 217}, {1000, 37}};
    const Kind kinds[] = {
        {"grey8", 1, 8, 1, false, false},     {"rgb8", 3, 8, 1, false, true},
        {"rgba8", 4, 8, 1, false, true},      {"rgb16", 3, 16, 2, false, true},
        {"rgb8nomct", 3, 8, 1, false, false}, {"grey12s", 1, 12, 2, true, false},
        {"grey8w4", 1, 8, 4, false, false},   {"rgb10w8", 3, 10, 8, false, true},
        {"rgb8s", 3, 8, 1, true, true},
    };
    // int-r0.05 pairs the reversible filter with a size limit. The style bits add up to 62 and 42.
    const Setting settings[] = {
        {"lossless", true, 5, 1, kLosslessRate, true, false, false, 0},
        {"lossless-l0", true, 0, 1, kLosslessRate, true, false, false, 0},
        {"lossless-l1", true, 1, 1, kLosslessRate, true, false, false, 0},
        {"lossless-l8", true, 8, 1, kLosslessRate, true, false, false, 0},
        {"lossless-3layers", true, 3, 3, kLosslessRate, true, false, false, 0},
        {"int-r0.05", true, 4, 2, 0.05, true, false, false, 0},
        {"lossy-r0.1", false, 5, 1, 0.1, true, false, false, 0},
        {"lossy-r0.3-l0", false, 0, 1, 0.3, true, false, false, 0},
        {"lossy-r0.2-l1", false, 1, 1, 0.2, true, false, false, 0},
        {"lossy-r0.05-l3", false, 3, 1, 0.05, true, false, false, 0},
        {"lossy-q0.8-3layers", false, 5, 3, 0.8, false, false, false, 0},
        {"lossy-sop-eph-styles", false, 2, 2, 0.15, true, true, true, 2 | 4 | 8 | 16 | 32},
        {"lossless-styles", true, 2, 1, kLosslessRate, true, true, false, 2 | 8 | 32},
    };
    for (const Shape &s : shapes)
        for (const Kind &k : kinds) {
            // Made once per shape and kind, so all settings code the same pixels.
            std::vector<uint8_t> px = Picture(s, k);
            for (const Setting &st : settings) {
                RateTarget rate{st.rate, st.isRate};
                CodingOptions opt;
                opt.reversible = st.reversible;
                opt.levels = st.levels;
                opt.layers = st.layers;
                // Taken from the kind and not from the setting, because the component transform
                // needs at least three components.
                opt.mct = k.mct;
                opt.sop = st.sop;
                opt.eph = st.eph;
                opt.blockStyle = st.style;
                std::vector<ComponentInfo> comps(size_t(k.comps), ComponentInfo{k.isSigned, k.depth});
                Ref<ByteBuffer> out(new ByteBuffer);
                Ref<CodestreamEncoder> enc(
                    new CodestreamEncoder(s.w, s.h, comps, rate, opt, Ref<OutStream>(out.get())));
                // Four entries suffice for the widest kind, rgba8; a kind with more components
                // needs both arrays enlarged.
                SampleDesc d[4];
                int order[4] = {0, 1, 2, 3};
                const size_t rowBytes = size_t(s.w) * k.comps * k.width;
                for (int y = 0; y < s.h; ++y) {
                    const uint8_t *row = px.data() + size_t(y) * rowBytes;
                    // For rgb16 the components start at bytes 0, 2 and 4 and step 6 bytes.
                    for (int c = 0; c < k.comps; ++c)
                        d[c] = SampleDesc{row + c * k.width, ptrdiff_t(k.comps) * k.width, 1};
                    enc->PutRow(d, order, k.width);
                }
                // Printed once the last row is in, with no separate finishing call; the hash is
                // padded to 16 digits.
                std::printf("%dx%d %s %s %zu %016llx\n", s.w, s.h, k.name, st.name, out->Size(),
                            (unsigned long long)Fnv(out->Data(), out->Size()));
            }
        }
    return 0;
}
