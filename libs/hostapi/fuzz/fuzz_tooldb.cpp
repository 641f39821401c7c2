// libFuzzer target of the tool database reader: any bytes as the file "LVEXDB.DAT".
// Built with -DLV_FUZZ=ON and clang.
#include <hostapi.h>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  LVParseToolDatabaseImage(data, size);
  return 0;
}
