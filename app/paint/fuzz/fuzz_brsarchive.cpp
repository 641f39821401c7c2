// libFuzzer target of the brush archive reader: any bytes as the "lvex50.BRS" file. The
// reading must end (counts and lengths are checked against what is left of the file) and
// never read past the input.
//
// With LV_FUZZ_WRITE_SEEDS=FOLDER set the program writes the archive of the default brushes
// and shapes with the window's own writer into the folder and ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <paintattr.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (const char *dir = std::getenv("LV_FUZZ_WRITE_SEEDS")) {
    CPaintAttributes window;
    CMemFile file;
    {
      CArchive ar(&file, CArchive::store);
      window.SerializeAll(ar);
    }
    const ULONGLONG n = file.GetLength();
    BYTE *bytes = file.Detach();
    if (FILE *f = std::fopen((std::string(dir) + "/defaults.brs").c_str(), "wb")) {
      std::fwrite(bytes, 1, size_t(n), f);
      std::fclose(f);
    }
    std::free(bytes);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ReadBrushArchiveBytes(data, size);
  return 0;
}
