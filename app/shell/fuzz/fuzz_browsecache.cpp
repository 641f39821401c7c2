// libFuzzer target of the browse palette's cache reader: the input is a "LVBRWS.TMP" file.
// Every entry the reader accepts must hold a key and, with a picture, a header and rows of
// exactly the size its width and height give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../browsecachefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<browsefile::Entry> entries;
  if (!browsefile::Parse(data, size, entries)) {
    if (!entries.empty()) std::abort();
    return 0;
  }
  for (const browsefile::Entry &e : entries) {
    if (e.key.empty() || e.width > browsefile::kMaxThumbW || e.height > browsefile::kMaxThumbH) std::abort();
    const size_t want = e.width && e.height ? 40 + size_t(e.height) * ((size_t(e.width) * 3 + 3) / 4 * 4) : 0;
    if (e.dib.size() != want) std::abort();
  }
  return 0;
}
