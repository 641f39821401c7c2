// The module list of the filter modules' tests.
#include "fxtest.h"

namespace fxt {

Host::Host(const char *name)
    : plugtest::Host(name,
                     {"blurfx.so", "smoothfx.so", "buttonizefx.so", "hotwaxfx.so", "relieffx.so",
                      "colorrelieffx.so", "addnoisefx.so", "motionblurfx.so", "mosaic3dfx.so",
                      "customfilterfx.so", "crystallizefx.so"},
                     "FXT_KEEP") {}

}  // namespace fxt
