// libFuzzer target of the curve-file reader: any bytes are refused or read, never more.
#include <ctlcurvefile.h>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  BYTE curves[1024 + 16];
  std::memset(curves, 0xA5, sizeof curves);
  for (int count = 0; count <= 5; ++count) CtlParseCurveFile(data, size, curves, count);
  for (size_t i = 1024; i < sizeof curves; ++i)
    if (curves[i] != 0xA5) __builtin_trap();
  return 0;
}
