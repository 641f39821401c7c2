// libFuzzer target: another client's selection bytes converted to the program's text (as
// UTF-8 and as Latin-1), and the result back to a peer's form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "x11_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (bool latin1 : {false, true}) {
    std::string t = lvx::utf8ToProgramText(data, size, latin1);
    // what comes out is UTF-8 with "\r\n" line ends only, and reads back to itself
    for (size_t i = 0; i < t.size(); i++)
      if (t[i] == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n')) abort();
    std::string u = lvx::programTextToUtf8(t.data(), t.size());
    if (lvx::utf8ToProgramText((const unsigned char *)u.data(), u.size(), false) != t) abort();
    lvx::programTextToLatin1(t.data(), t.size());
  }
  return 0;
}
