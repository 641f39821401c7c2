// libFuzzer target of one reader: the input becomes a file with the format's extension
// and is read through ImExp_ReadFile (converter modules or the built-in converters) into a
// sink that keeps nothing. Built with -DLV_FUZZ=ON and clang; see run_fuzzers.sh.
#include <imgio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

class NullSink : public CAbstractReadWA {
 public:
  int BeginRead(int) override { return 0; }
  int BeginImage(int, int) override { return 0; }
  // large pictures are refused as the program's sink refuses what it cannot allocate
  int SetSize(int, int, int w, int h) override { return (w <= 0 || h <= 0 || int64_t(w) * h > (1 << 22)) ? 1 : 0; }
  int SetType(int, int, int) override { return 0; }
  int SetPalette(int, int, const PALETTEENTRY*, int) override { return 0; }
  int SetResolution(int, int, int, int) override { return 0; }
  int PutRow(int, int, int, const void*) override { return 0; }
  int PutAlphaRow(int, int, int, const void*) override { return 0; }
  int SetExtra(int, int, int) override { return 0; }
  int EndImage(int, int, int, int, int) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/dev/shm/lvfuzz_" + std::to_string(getpid()) + "." FUZZ_FORMAT;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  char buf[MAX_PATH];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  NullSink sink;
  ImExp_ReadFile(&sink, nullptr, buf, 0xFFFF, nullptr, nullptr, 0);
  return 0;
}
