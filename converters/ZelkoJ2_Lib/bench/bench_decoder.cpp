// Decoding speed of the ZelkoJ2 decoder on 4000 x 3000 RGB files written by opj_compress,
// lossless and lossy at 1:10, beside opj_decompress (one thread) on the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ZelkoJ2_Decoder.h"

using namespace ZelkoJ2;

namespace {

constexpr int kW = 4000, kH = 3000;

// The picture file, then the two codestreams made from it once.
const std::string &Codestream(bool lossless) {
    static std::array<std::string, 2> files = [] {
        std::string ppm = "/tmp/zelkoj2_dbench_4000x3000.ppm";
        {
            std::vector<uint8_t> p(size_t(kW) * kH * 3);
            std::mt19937 rng(1);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    for (int c = 0; c < 3; ++c) {
                        double v = 128 + 90 * std::sin(0.013 * x + c) * std::cos(0.021 * y) +
                                   30 * std::sin(0.2 * x * (c + 1) / 3.0 + 0.1 * y) + int(rng() % 13) - 6;
                        p[(size_t(y) * kW + x) * 3 + c] = uint8_t(std::clamp(v, 0.0, 255.0));
                    }
            std::ofstream f(ppm, std::ios::binary);
            f << "P6\n" << kW << " " << kH << "\n255\n";
            f.write(reinterpret_cast<const char *>(p.data()), std::streamsize(p.size()));
        }
        std::string a = "/tmp/zelkoj2_dbench_lossless.j2k", b = "/tmp/zelkoj2_dbench_lossy.j2k";
        std::system(("opj_compress -i " + ppm + " -o " + a + " >/dev/null 2>&1").c_str());
        std::system(("opj_compress -i " + ppm + " -o " + b + " -I -r 10 >/dev/null 2>&1").c_str());
        return std::array<std::string, 2>{a, b};
    }();
    return files[lossless ? 0 : 1];
}

void Decode(benchmark::State &state, bool lossless) {
    std::ifstream f(Codestream(lossless), std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), {});
    if (file.empty()) {
        state.SkipWithError("no codestream (opj_compress missing?)");
        return;
    }
    std::vector<uint8_t> rows(size_t(kW) * kH * 3);
    for (auto _ : state) {
        Ref<InStream> in(new MemInStream(file.data(), file.size()));
        Ref<FullSeqDecoder> dec(new FullSeqDecoder(in, false));
        OutputDesc out[3];
        for (int c = 0; c < 3; ++c) out[c] = OutputDesc{rows.data() + c, 3, ptrdiff_t(kW) * 3};
        dec->DecodeInto(out, 1);
    }
}

// The MQ decoder's decisions alone, on arbitrary bytes: mostly one context, as in the
// refinement passes (each decision waits on the one before through the context's word), or
// the nine zero-coding contexts at random; in both forms of the decision. A whole decode
// moves by several per cent from run to run on a busy machine, more than a change to the
// decision itself makes; this shows such a change in nanoseconds a decision. The loop has
// the passes' x86-64-v3 build (lzcnt in the renormalisation).
__attribute__((target_clones("arch=x86-64-v3", "default"))) uint32_t DecideAll(const std::vector<uint8_t> &bytes,
                                                                               const std::vector<uint8_t> &contexts,
                                                                               bool flat) {
    MqDecoder dec;
    dec.Start(bytes.data(), bytes.size());
    MqDecContext ctx[18];
    ResetBlockDecContexts(ctx);
    // through a copy of the registers, as the block decoder's passes decide
    MqDecRegs r = dec.Regs();
    uint32_t h = 0;
    if (flat)
        for (uint8_t c : contexts) h = h * 31 + dec.DecodeFlat(r, ctx[c]);
    else
        for (uint8_t c : contexts) h = h * 31 + dec.Decode(r, ctx[c]);
    dec.Regs() = r;
    return h;
}

void MqDecisions(benchmark::State &state, bool flat, bool oneContext) {
    std::mt19937 rng(3);
    std::vector<uint8_t> bytes(size_t(1) << 20);
    for (auto &b : bytes) b = uint8_t(rng() % 255); // no 0xFF, so no marker ends the segment
    std::vector<uint8_t> contexts(size_t(1) << 21);
    for (auto &c : contexts) c = uint8_t(oneContext ? (rng() % 8 ? 16 : 14 + rng() % 2) : rng() % 9);
    for (auto _ : state) benchmark::DoNotOptimize(DecideAll(bytes, contexts, flat));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(contexts.size()));
}

void OpjDecompress(benchmark::State &state, bool lossless) {
    std::string cmd = "opj_decompress -threads 1 -i " + Codestream(lossless) + " -o /tmp/zelkoj2_dbench_out.ppm >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("opj_decompress failed");
            break;
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(Decode, lossless, true)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(OpjDecompress, lossless, true)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(Decode, lossy_1to10, false)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(OpjDecompress, lossy_1to10, false)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(MqDecisions, flat_refinement, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MqDecisions, flat_zero_coding, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MqDecisions, branching_refinement, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MqDecisions, branching_zero_coding, false, false)->Unit(benchmark::kMillisecond);
