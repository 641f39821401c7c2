// libFuzzer target: another client's image/png bytes converted to a CF_DIB, the DIB back to PNG
// and again to the same DIB; the bytes are also taken as a DIB of our own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "x11_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // pictures of many pixels cost time and memory without reaching new code
  if (size >= 24 && !memcmp(data + 12, "IHDR", 4)) {
    uint64_t w = (uint64_t)data[16] << 24 | data[17] << 16 | data[18] << 8 | data[19];
    uint64_t h = (uint64_t)data[20] << 24 | data[21] << 16 | data[22] << 8 | data[23];
    if (w * h > (1u << 20)) return 0;
  }
  std::vector<unsigned char> dib;
  if (lvx::pngToDibBytes(data, size, dib)) {
    std::string png;
    if (!lvx::dibToPng(dib.data(), dib.size(), png)) abort();  // every DIB we make goes out again
    std::vector<unsigned char> again;
    if (!lvx::pngToDibBytes((const unsigned char *)png.data(), png.size(), again) || again != dib) abort();
  }
  std::string png;
  lvx::dibToPng(data, size, png);
  return 0;
}
