// Encoding speed of the ZelkoJ2 encoder on a 4000 x 3000 RGB picture, lossless and lossy
// at 1:10, beside opj_compress (one thread) on the same picture in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ZelkoJ2_Encoder.h"

using namespace ZelkoJ2;

namespace {

constexpr int kW = 4000, kH = 3000;

// Built once, on first use, from a fixed seed, so both encoders get the same pixels in every run.
// Samples are interleaved, three bytes a pixel.
const std::vector<uint8_t> &Picture() {
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(size_t(kW) * kH * 3);
        std::mt19937 rng(1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The two waves and the grain of -6 to 6 add up to at most 126 either side of
                    // 128, so values stay within 2 to 254.
                    double v = 128 + 90 * std::sin(0.013 * x + c) * std::cos(0.021 * y) +
                               30 * std::sin(0.2 * x * (c + 1) / 3.0 + 0.1 * y) + int(rng() % 13) - 6;
                    p[(size_t(y) * kW + x) * 3 + c] = uint8_t(std::clamp(v, 0.0, 255.0));
                }
        return p;
    }();
    return px;
}

// Puts the same pixels on disk for the external tool. The stream is closed when the initialiser
// returns, so the file is complete before a command can read it.
const std::string &PictureFile() {
    static std::string path = [] {
        std::string p = "/tmp/zelkoj2_bench_4000x3000.ppm";
        std::ofstream f(p, std::ios::binary);
        f << "P6\n" << kW << " " << kH << "\n255\n";
        f.write(reinterpret_cast<const char *>(Picture().data()), std::streamsize(Picture().size()));
        return p;
    }();
    return path;
}

void Encode(benchmark::State &state, bool lossless) {
    // Fetched ahead of the timed loop, so generating the picture is not measured.
    const auto &px = Picture();
    for (auto _ : state) {
        // 0.1 of the raw 36,000,000 bytes matches the -r 10 given to opj_compress.
        RateTarget rate{lossless ? kLosslessRate : 0.1, true};
        CodingOptions opt;
        opt.reversible = lossless;
        std::vector<ComponentInfo> comps(3, ComponentInfo{false, 8});
        // Held here as well as handed to the encoder, so that the size can be read after the last
        // row.
        Ref<ByteBuffer> out(new ByteBuffer);
        Ref<CodestreamEncoder> enc(new CodestreamEncoder(kW, kH, comps, rate, opt, Ref<OutStream>(out.get())));
        SampleDesc d[3];
        int order[3] = {0, 1, 2};
        for (int y = 0; y < kH; ++y) {
            const uint8_t *row = px.data() + size_t(y) * kW * 3;
            // Each component starts at its own byte and steps three bytes to the next pixel.
            for (int c = 0; c < 3; ++c) d[c] = SampleDesc{row + c, 3, 1};
            enc->PutRow(d, order, 1);
        }
        state.counters["bytes"] = double(out->Size());
    }
}

// The time includes starting the process, reading the PPM and writing the result, none of which
// Encode does.
void OpjCompress(benchmark::State &state, bool lossless) {
    const std::string &in = PictureFile();
    std::string cmd = "opj_compress -threads 1 -i " + in + " -o /tmp/zelkoj2_bench_opj.j2k" +
                      (lossless ? "" : " -I -r 10") + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("opj_compress failed");
            break;
        }
    }
    // Opened at the end, so that tellg gives the file's size.
    std::ifstream f("/tmp/zelkoj2_bench_opj.j2k", std::ios::binary | std::ios::ate);
    state.counters["bytes"] = double(f.tellg());
}

} // namespace

// Wall time is used because the work of a child process does not show in this process's CPU time;
// one iteration keeps the long runs short.
BENCHMARK_CAPTURE(Encode, lossless, true)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(OpjCompress, lossless, true)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(Encode, lossy_1to10, false)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(OpjCompress, lossy_1to10, false)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
