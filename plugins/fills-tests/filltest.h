// What the fill and brush modules' tests share: the harness over this family's modules.
#pragma once

#include "plugtest.h"

namespace filltest {

using plugtest::Image;

struct Host : plugtest::Host {
  explicit Host(const char *name);
};

}  // namespace filltest
