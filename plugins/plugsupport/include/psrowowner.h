// The current row of a pull-style tool module: the host asks the processed pixel of a
// column through an entry that gets only the column (SetPoint), so the instance whose row
// was prepared last is remembered. It is kept per thread: a preview run on the preview
// worker and an applied run on the user-interface thread never mix their rows. It lives in
// the static TLS block (initial-exec): a module's dynamic TLS would outlive the module once
// the host unloads it, which the leak checker trips over.
//
// Beside the owner it holds, for 24-bit colour served without a call, the prepared row's
// pixels, its first column and its width: SetPoint, called once a pixel, then reads the
// thread's block once instead of a chain through the owner's fields.
#pragma once

#include <cstdint>
#include <cstring>

namespace plugsupport {

template <class Data>
struct RowOwner {
  struct Row {
    Data *owner;
    const uint8_t *colour24;  // the row's pixels (blue, green, red) when served directly; else null
    int x0;                   // the image column of the row's first pixel
    unsigned width;
  };
  static Row &Current() {
    static thread_local Row current __attribute__((tls_model("initial-exec"))) = {};
    return current;
  }
  // Forgets the owner's row (its run ended or it went).
  static void Forget(const Data *d) {
    if (Current().owner == d) Current() = {};
  }
  // r | g << 8 | b << 16 of the pixel (blue, green, red) at px, read as four bytes: the row
  // has one to spare after its last pixel.
  static uint64_t Pack24(const uint8_t *px) {
    uint32_t v;
    std::memcpy(&v, px, 4);
    return __builtin_bswap32(v) >> 8;
  }
  // Pack24 of image column x of a 24-bit row, 0 outside it.
  static uint64_t Colour24(const Row &r, int x) {
    const unsigned i = unsigned(x) - unsigned(r.x0);  // a column left of the row wraps
    return i < r.width ? Pack24(r.colour24 + 3 * size_t(i)) : 0;
  }
};

}  // namespace plugsupport
