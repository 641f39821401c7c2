// The tool modules' clamping of values from outside (the settings, scripts through
// SetParameter, parameters the host writes straight into the instance data): a value is
// held to its pane's range, silently, never refused.
#pragma once

#include <hostapi.h>

namespace plugsupport {

template <class T>
constexpr T Clamped(T value, T low, T high) {
  return value < low ? low : high < value ? high : value;
}

// Holds *value to low..high in place; true when it changed.
template <class T>
bool Clamp(T *value, T low, T high) {
  T v = Clamped(*value, low, high);
  if (v == *value) return false;
  *value = v;
  return true;
}

// A settings integer held to low..high (the default when the key is missing).
inline int GetProfileIntClamped(LVSITE *site, const char *section, const char *key, int def, int low, int high) {
  return Clamped(LVGetProfileInt(site, section, key, def), low, high);
}

}  // namespace plugsupport
