// The process's table of 32-bit handles for objects whose address has to pass through a 32-bit
// value (a hook record's user value, a host slot that answers a DWORD): the value is an index
// into this table, never a cut pointer. A handle holds a generation, so a handle that was let
// go does not find the object that takes its slot next.
#pragma once

#include <windows.h>

namespace LvHandleTable {
// A new handle of the object (never 0); 0 when the object is null or the table is full.
DWORD Register(void *object);
// The object of a live handle; null for 0, a handle let go or one never given.
void *Lookup(DWORD handle);
// Lets the handle go (nothing for a handle not live).
void Unregister(DWORD handle);
}  // namespace LvHandleTable
