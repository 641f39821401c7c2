// The bar state's section names (barstatename.h).
#include "barstatename.h"

#include <windows.h>

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace barstate {

namespace {

// Finds the section names under which bar layouts sit in a settings file, and picks or deletes
// those named after an absolute path. LegacyPrefix and RemoveLegacy both take a fresh list from
// Sections and reduce it with LegacyPrefixes. Nothing is remembered between calls, so an old
// layout has to be read before RemoveLegacy runs.
const std::string kSummary = "-Summary";

std::vector<std::string> Sections(const std::string &iniPath) {
  std::vector<char> buf(4096);
  for (;;) {
    DWORD n = GetPrivateProfileSectionNamesA(buf.data(), DWORD(buf.size()), iniPath.c_str());
    // A list that did not fit is reported as size - 2, so 4094 for 4096 bytes means growing to
    // 16384. At 2^24 bytes the list is taken as it came, which ends the loop.
    if (n + 2 < buf.size() || buf.size() >= (1u << 24)) {
      std::vector<std::string> out;
      for (const char *p = buf.data(); p < buf.data() + n && *p; p += strlen(p) + 1) out.emplace_back(p);
      return out;
    }
    buf.resize(buf.size() * 4);
  }
}

// Earlier layouts' prefixes, in file order: absolute paths that have a summary section.
std::vector<std::string> LegacyPrefixes(const std::vector<std::string> &sections) {
  std::vector<std::string> out;
  for (const std::string &s : sections)
    if (s.size() > kSummary.size() && s[0] == '/' && s.compare(s.size() - kSummary.size(), kSummary.size(), kSummary) == 0)
      out.push_back(s.substr(0, s.size() - kSummary.size()));
  return out;
}

// At least one digit must follow and nothing else: "-Bar12" belongs to the prefix, "-Bar" and
// "-Bar1x" do not.
bool IsBarSection(const std::string &section, const std::string &prefix) {
  const std::string head = prefix + "-Bar";
  if (section.size() <= head.size() || section.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < section.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(section[i]))) return false;
  return true;
}

}  // namespace

std::string Prefix(const std::string &iniPath) {
  size_t slash = iniPath.find_last_of("/\\");
  return slash == std::string::npos ? iniPath : iniPath.substr(slash + 1);
}

std::string LegacyPrefix(const std::string &iniPath) {
  const std::vector<std::string> sections = Sections(iniPath);
  const std::string current = Prefix(iniPath) + kSummary;
  // Case is ignored, as the profile functions do for section names.
  for (const std::string &s : sections)
    if (strcasecmp(s.c_str(), current.c_str()) == 0) return {};
  const std::vector<std::string> old = LegacyPrefixes(sections);
  for (const std::string &p : old)
    if (p == iniPath) return p;
  return old.empty() ? std::string() : old.front();
}

void RemoveLegacy(const std::string &iniPath) {
  // The names are a copy taken before the first deletion, so removing sections does not disturb
  // the loops.
  const std::vector<std::string> sections = Sections(iniPath);
  for (const std::string &p : LegacyPrefixes(sections))
    for (const std::string &s : sections)
      if (s == p + kSummary || IsBarSection(s, p)) WritePrivateProfileStringA(s.c_str(), nullptr, nullptr, iniPath.c_str());
}

}  // namespace barstate
