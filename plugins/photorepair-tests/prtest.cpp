// The module list of the photo-repair modules' tests.
#include "prtest.h"

namespace prt {

Host::Host(const char *name)
    : plugtest::Host(name,
                     {"redeyefx.so", "cutoutfx.so", "demoirefx.so", "softfocusfx.so",
                      "scratchfx.so", "jpegcleanfx.so", "dustfx.so", "smartsharpfx.so",
                      "skinmakeupfx.so"},
                     "PRT_KEEP") {}

}  // namespace prt
