// The colour profile a PPD names for its printer's default settings: the "*cupsICCProfile"
// entries ("ColorModel.MediaType.Resolution/Text: "file""), whose qualifiers 2 and 3 are the
// options "*cupsICCQualifier2" and "*cupsICCQualifier3" name (MediaType and Resolution when
// absent). An entry fits the defaults when each of its qualifiers is empty, "-" or the
// option's default choice; of the fitting entries the one matching the colour model wins, then
// the media type, then the resolution (CUPS's own order), the first of equals. A file name
// that is not absolute lies in the profiles folder of CUPS's data folder.
#pragma once

#include <strings.h>

#include <string>
#include <vector>

namespace lvspool {

namespace ppdprofile {

inline std::string Trim(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The main keyword's lines ("*Key option/text: value"), split into key, option and value (the
// value without its quotes).
struct Line {
  std::string key, option, value;
};

inline std::vector<Line> Lines(const std::string &ppd) {
  std::vector<Line> out;
  size_t at = 0;
  while (at < ppd.size()) {
    size_t end = ppd.find('\n', at);
    if (end == std::string::npos) end = ppd.size();
    const std::string line = ppd.substr(at, end - at);
    at = end + 1;
    if (line.size() < 2 || line[0] != '*' || line[1] == '%') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string head = line.substr(1, colon - 1), value = Trim(line.substr(colon + 1));
    Line l;
    const size_t space = head.find_first_of(" \t");
    l.key = head.substr(0, space);
    if (space != std::string::npos) {
      std::string option = Trim(head.substr(space));
      l.option = option.substr(0, option.find('/'));
    }
    if (value.size() >= 2 && value.front() == '"') {
      const size_t close = value.find('"', 1);
      value = close == std::string::npos ? std::string() : value.substr(1, close - 1);
    }
    l.value = value;
    out.push_back(l);
  }
  return out;
}

}  // namespace ppdprofile

// The profile's path for the PPD's defaults; empty when no entry fits. dataDir is CUPS's data
// folder (profiles are in its "profiles" folder).
inline std::string PpdColorProfile(const std::string &ppd, const std::string &dataDir) {
  using namespace ppdprofile;
  const std::vector<Line> lines = Lines(ppd);
  auto value = [&](const std::string &key) {
    for (const Line &l : lines)
      if (l.key == key && l.option.empty()) return l.value;
    return std::string();
  };
  std::string q2 = value("cupsICCQualifier2"), q3 = value("cupsICCQualifier3");
  if (q2.empty()) q2 = "MediaType";
  if (q3.empty()) q3 = "Resolution";
  const std::string want[3] = {value("DefaultColorModel"), value("Default" + q2), value("Default" + q3)};
  int best = -1;
  std::string chosen;
  for (const Line &l : lines) {
    if (l.key != "cupsICCProfile" || l.value.empty()) continue;
    std::string parts[3];
    size_t from = 0;
    for (int i = 0; i < 3; ++i) {
      const size_t dot = i < 2 ? l.option.find('.', from) : std::string::npos;
      parts[i] = l.option.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
      if (dot == std::string::npos) break;
      from = dot + 1;
    }
    int score = 0;
    bool fits = true;
    for (int i = 0; i < 3 && fits; ++i) {
      if (parts[i].empty() || parts[i] == "-") continue;
      if (!want[i].empty() && strcasecmp(parts[i].c_str(), want[i].c_str()) == 0)
        score += 4 >> i;
      else
        fits = false;
    }
    if (fits && score > best) {
      best = score;
      chosen = l.value;
    }
  }
  if (chosen.empty() || chosen[0] == '/') return chosen;
  return dataDir + "/profiles/" + chosen;
}

}  // namespace lvspool
