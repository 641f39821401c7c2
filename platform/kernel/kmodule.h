// Module lookups shared by the kernel's module and resource code (not exported to the system).
#pragma once

#include <windows.h>

struct link_map;
struct LvResTable;

namespace lvk {

// The loaded object holding the address; null when none.
link_map *LinkMapOf(const void *address);

// The key under which a module's resource tables are kept: its loaded object, or for a
// Windows executable opened as data its resource table; null for a bad handle (null: the
// program).
const void *ResourceKeyOfModule(HMODULE module);

// Keeps `table` under `key` (a module opened as data) until it is withdrawn.
void AddResourceTable(const void *key, const LvResTable *table);
void RemoveResourceTable(const LvResTable *table);

}  // namespace lvk
