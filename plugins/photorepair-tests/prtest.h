// What the photo-repair modules' tests share: the shared tool-test harness over the modules built beside it.
#pragma once

#include "plugtest.h"

namespace prt {

using plugtest::FromWA;
using plugtest::Image;
using plugtest::Make;
using plugtest::Noise;
using plugtest::Pane;
using plugtest::ProgramDir;
using plugtest::Python;
using plugtest::ReadImage;
using plugtest::Run;
using plugtest::Set;
using plugtest::ToWA;
using plugtest::WriteImage;

// A host over this family's modules built beside the test.
struct Host : plugtest::Host {
  explicit Host(const char *name);
};

}  // namespace prt
