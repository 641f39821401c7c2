// The Preferences pages' value rules: the memory percentage's range from the physical memory,
// the kilobyte texts, the gridline spacing held by unit and converted between units at 96 dots
// per inch, and the guide and grid colour schemes of the settings file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace prefs {

// The least percentage the memory edit accepts: what 1 MB makes of the physical memory, times
// 100 (104857600 / bytes), at least 1. The physical memory is 64-bit.
int MinMemoryPercent(uint64_t physicalBytes);
// Kilobytes as "%s KB" with the digits grouped by three from the right with a blank between.
std::string KilobyteText(uint64_t bytes);
// An edit's value tested against its range: true when inside; held to it otherwise (the
// caller shows "Please enter an integer between %i and %i.").
bool HoldToRange(int &value, int min, int max);

// Grid units: 0 centimetres, 1 inches, 2 pixels, 3 points.
double HoldSpacing(double value, int unit);
double ConvertSpacing(double value, int fromUnit, int toUnit);

struct ColorScheme {
  std::string name;
  int red = 0, green = 0, blue = 0;
};
const std::vector<ColorScheme> &BuiltInSchemes();
// "count" (1 to 20) and the entries "0", "1", ... as "%i,%i,%i,%s"; an entry that does not
// parse is passed over; no usable entry, or a count outside 1..20: the built-in list.
std::vector<ColorScheme> ReadSchemes(const std::function<std::string(const std::string &key)> &get);
// The keys written back: "count" then each entry.
std::vector<std::pair<std::string, std::string>> SchemeKeys(const std::vector<ColorScheme> &list);

}  // namespace prefs
