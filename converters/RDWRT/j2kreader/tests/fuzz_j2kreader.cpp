// libFuzzer target of the JPEG 2000 reader: headers, layout and the whole decode of a
// codestream or JP2 file held in memory, then every row.
//
//   CXX=clang++ CC=clang cmake -S . -B build-fuzz -G Ninja -DLV_FUZZ=ON -DLV_TESTS=OFF -DLV_ONLY="converters/ZelkoJ2_Lib;converters/convapi;converters/RDWRT/j2kreader"
//   cmake --build build-fuzz --target fuzz_j2kreader
//   build-fuzz/bin/fuzz_j2kreader -max_total_time=600 -rss_limit_mb=2048 new/ converters/RDWRT/j2kreader/fuzz/corpus/j2kreader
// The corpus in the tree (scripts/make_fuzz_seeds.sh): opj_compress and grk_compress output
// with tiles, precincts, progressions and layers, a palette JP2 and component-specific coding
// and quantisation (COC/QCC) written around their codestreams. The test build runs it as
// fuzz.j2kreader.
#include <cstdint>
#include <vector>

#include "J2ReaderCore.h"

// The decoder keeps the program's own limits (tile samples, row buffer): a fault behind them
// is one a user's file can reach.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        j2kr::Decoder d(ZelkoJ2::Ref<ZelkoJ2::InStream>(new ZelkoJ2::MemInStream(data, size)));
        ConvImageRecord rec{};
        BYTE palette[768];
        d.FillRecord(rec);
        if (d.Palette()) d.FillPalette(palette);
        d.StartDecoding();
        std::vector<BYTE> row(size_t(d.BytesPerRow()));
        unsigned sum = 0;
        for (int y = 0; y < d.Height(); ++y) {
            d.NextRow(row.data());
            for (BYTE b : row) sum += b;  // every delivered byte must be initialised
        }
        if (sum == 0xFFFFFFFFu) return 1;
    } catch (...) {
        // The module boundary turns every exception into a result code.
    }
    return 0;
}
