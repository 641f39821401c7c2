// Language of the bitmap converter's texts and dialog, from the two keys of the program's
// language file ("LANGUAGE" and "SUBLANGUAGE" of "FORCELANGUAGE", 65535 when absent).
#pragma once

#include <windows.h>

namespace bmplang {

constexpr UINT kAbsent = 65535;
constexpr int kSystemDefault = -1;  // neither key: the system's choice of resources

// The resource language: the sublanguage shifted left by 10 or-ed with the primary
// language; an absent key counts as 0 when the other one is given.
inline int Choose(UINT primary, UINT sub) {
  if (primary == kAbsent && sub == kAbsent) return kSystemDefault;
  if (primary == kAbsent) primary = 0;
  if (sub == kAbsent) sub = 0;
  return WORD((sub << 10) | primary);
}

}  // namespace bmplang
