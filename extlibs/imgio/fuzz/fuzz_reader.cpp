// Fuzz target of one reader: the input becomes a file with the format's extension (the end
// of the program's name: fuzz_imgio_tif reads ".tif" files) and is read through
// ImExp_ReadFile (converter modules or the built-in converters) into a sink that keeps
// nothing. Built by lv_fuzz; run_fuzzers.sh runs them under libFuzzer.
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

std::string g_ext = "bmp";  // the files' extension

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (*argc > 0) {
    const std::string name = (*argv)[0];
    const size_t cut = name.find_last_of('_');
    if (cut != std::string::npos) g_ext = name.substr(cut + 1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/dev/shm/lvfuzz_" + std::to_string(getpid()) + "." + g_ext;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  char buf[MAX_PATH];
  snprintf(buf, sizeof buf, "%s", path.c_str());
  NullSink sink;
  ImExp_ReadFile(&sink, nullptr, buf, 0xFFFF, nullptr, nullptr, 0);
  remove(path.c_str());
  return 0;
}
