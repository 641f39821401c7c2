// What the tests of the page-curl, lens, accident and random deformations share: the tool
// modules' harness over this family's modules.
#pragma once

#include "plugtest.h"

namespace d2t {

using plugtest::FromWA;
using plugtest::Image;
using plugtest::Make;
using plugtest::Noise;
using plugtest::ProgramDir;
using plugtest::Python;
using plugtest::ReadImage;
using plugtest::Run;
using plugtest::Set;
using plugtest::ToWA;
using plugtest::WriteImage;

// A host over those of the family's modules built beside the test (its folder kept when the
// environment sets D2T_KEEP).
struct Host : plugtest::Host {
  explicit Host(const char *name)
      : plugtest::Host(name, {"pagecurlfx.so", "lenscorrectfx.so", "burstfx.so", "randdeformfx.so"}, "D2T_KEEP") {}
};

}  // namespace d2t
