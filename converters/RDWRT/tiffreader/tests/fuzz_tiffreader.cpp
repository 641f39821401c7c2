// libFuzzer target of the TIFF reader: header, directory walk, checks, every
// decoder and the band assembly, and the tag listing, all from memory.
// Build with clang++ and -DLV_FUZZ=ON; run e.g.
//   build-fuzz/bin/fuzz_tiffreader -max_total_time=300 -rss_limit_mb=2048 corpus/
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TiffCore.h"

using namespace tiffrd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  {
    MemorySource src(data, size);
    FileReader f(src);
    try {
      uint32_t first = ReadFileHeader(f);
      CountDirectories(f, first);
      uint32_t index = size ? data[size - 1] & 3 : 0;
      uint32_t dir = SelectDirectory(f, first, index);
      SummariseDirectory(f, dir);
      ImageDesc d;
      ParseDirectory(f, dir, d);
      BandReader br(d, f);
      br.Setup();
      std::vector<uint8_t> band(d.outRowBytes * d.rowsPerBand);
      for (uint32_t y = 0; y < d.height; y += d.rowsPerBand)
        br.ReadBand(band.data(), y, std::min(d.rowsPerBand, d.height - y));
    } catch (const TiffError &) {
    }
  }
  MemorySource src(data, size);
  FileReader f(src);
  ListTags(f, "fuzz");
  return 0;
}
