// Module lookups shared by the kernel's module and resource code (not exported to the system).
#pragma once

#include <windows.h>

struct link_map;

namespace lvk {

// The loaded object holding the address; null when none.
link_map *LinkMapOf(const void *address);

// The loaded object of a module handle (null: the program); null for a bad handle.
link_map *LinkMapOfModule(HMODULE module);

}  // namespace lvk
