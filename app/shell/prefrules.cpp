// The Preferences pages' value rules (prefrules.h).
#include "prefrules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace prefs {

int MinMemoryPercent(uint64_t physicalBytes) {
  // Avoids a division by zero; 100 is then the one percentage allowed.
  if (physicalBytes == 0) return 100;
  // Whole division: 16 MB gives 6, and anything above 100 MB gives 0, which the clamp raises to 1.
  uint64_t p = 104857600ULL / physicalBytes;
  return int(std::clamp<uint64_t>(p, 1, 100));
}

std::string KilobyteText(uint64_t bytes) {
  std::string digits = std::to_string(bytes / 1024);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come: in "1048576" a blank goes in before 6 and before 3
    // remaining digits, giving "1 048 576". Testing i keeps "512" from starting with a blank.
    if (i && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out + " KB";
}

bool HoldToRange(int &value, int min, int max) {
  if (value >= min && value <= max) return true;
  // std::clamp needs min <= max, which the caller has to ensure.
  value = std::clamp(value, min, max);
  return false;
}

double HoldSpacing(double value, int unit) {
  // NaN would pass through std::clamp unchanged, so it is replaced first.
  if (!std::isfinite(value)) value = 1.0;
  switch (unit) {
    case 0: return value < 0.1 ? 1.0 : std::min(value, 10000.0);  // below 0.1 becomes 1
    case 1: return std::clamp(value, 0.0625, 1000.0);
    case 3: return std::clamp(value, 1.0, 1000.0);
    // Pixels are whole. Cutting comes before the clamp, so 0.9 becomes 0 and then 1.
    default: return std::clamp(std::trunc(value), 1.0, 1000.0);
  }
}

// Goes through pixels: 72 points are 96 pixels, or 2.54 cm. The result is neither rounded nor
// held; that is HoldSpacing's part.
double ConvertSpacing(double value, int fromUnit, int toUnit) {
  double px;
  switch (fromUnit) {
    case 0: px = value * 96.0 / 2.54; break;
    case 1: px = value * 96.0; break;
    case 3: px = value * 96.0 / 72.0; break;
    default: px = value; break;
  }
  switch (toUnit) {
    case 0: return px * 2.54 / 96.0;
    case 1: return px / 96.0;
    case 3: return px * 72.0 / 96.0;
    default: return px;
  }
}

const std::vector<ColorScheme> &BuiltInSchemes() {
  static const std::vector<ColorScheme> list = {
      {"Light Blue", 38, 132, 251}, {"Light Red", 255, 90, 76}, {"Green", 0, 251, 90},
      {"Medium Blue", 62, 18, 250}, {"Yellow", 255, 255, 90},   {"Magenta", 255, 90, 251},
      {"Cyan", 0, 251, 254},        {"Light Grey", 231, 231, 231}, {"Black", 0, 0, 0}};
  return list;
}

std::vector<ColorScheme> ReadSchemes(const std::function<std::string(const std::string &key)> &get) {
  std::string countText = get("count");
  int count = countText.empty() ? 0 : atoi(countText.c_str());
  std::vector<ColorScheme> out;
  if (count >= 1 && count <= 20) {
    for (int i = 0; i < count; ++i) {
      std::string e = get(std::to_string(i));
      int r, g, b, n = 0;
      // sscanf's answer does not count %n, so n staying 0 reveals a missing last comma.
      // "0,251,90,Green" sets n to 9, where the name starts; an entry without a name is skipped.
      if (sscanf(e.c_str(), "%i,%i,%i,%n", &r, &g, &b, &n) != 3 || n <= 0 || size_t(n) >= e.size()) continue;
      out.push_back({e.substr(size_t(n)), std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)});
    }
  }
  return out.empty() ? BuiltInSchemes() : out;
}

std::vector<std::pair<std::string, std::string>> SchemeKeys(const std::vector<ColorScheme> &list) {
  std::vector<std::pair<std::string, std::string>> keys;
  if (list.empty()) return keys;
  keys.push_back({"count", std::to_string(list.size())});
  for (size_t i = 0; i < list.size(); ++i) {
    const ColorScheme &s = list[i];
    // The name goes last, so commas inside it survive being read back.
    keys.push_back({std::to_string(i), std::to_string(s.red) + "," + std::to_string(s.green) + "," +
                                           std::to_string(s.blue) + "," + s.name});
  }
  return keys;
}

}  // namespace prefs
