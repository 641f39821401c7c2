// libFuzzer target of the brush archive reader: any bytes as the "lvex50.BRS" file. The
// reading must end (counts and lengths are checked against what is left of the file) and
// never read past the input.
#include <cstddef>
#include <cstdint>

#include <paintattr.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ReadBrushArchiveBytes(data, size);
  return 0;
}
