// The file dialogs' list rules (filedlgs.h).
#include "filedlgs.h"

#include <imgio.h>
#include <strings.h>

namespace filedlgs {

namespace {

std::vector<std::string> SplitPatterns(const std::string &p) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t semi = p.find(';', pos);
    if (semi == std::string::npos) semi = p.size();
    if (semi > pos) out.push_back(p.substr(pos, semi - pos));
    pos = semi + 1;
  }
  return out;
}

// The extension of the name part of a path, with its dot; empty without one.
std::string Extension(const std::string &path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

std::vector<FilterEntry> ParseFilter(const std::string &list) {
  std::vector<FilterEntry> out;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t a = list.find('\0', pos);
    if (a == std::string::npos || a == pos) break;
    size_t b = list.find('\0', a + 1);
    if (b == std::string::npos) b = list.size();
    out.push_back({list.substr(pos, a - pos), list.substr(a + 1, b - a - 1)});
    pos = b + 1;
  }
  return out;
}

std::string BuildOpenFilter(const std::string &imgioList, bool withLayered) {
  std::vector<FilterEntry> lib = ParseFilter(imgioList);
  std::vector<FilterEntry> all;
  if (withLayered) {
    all.push_back({"Lumivex 5.0 PRO Document (*.LVD)", "*.LVD"});
    all.push_back({"PhotoShop Document (*.PSD)", "*.PSD"});
  }
  all.insert(all.end(), lib.begin(), lib.end());
  // "All supported files": the library's patterns first, then the layered ones
  std::string every;
  std::vector<FilterEntry> order(lib);
  if (withLayered) order.insert(order.end(), all.begin(), all.begin() + 2);
  for (const FilterEntry &e : order)
    for (const std::string &p : SplitPatterns(e.pattern)) every += (every.empty() ? "" : ";") + p;
  all.push_back({"All supported files", every});
  std::string out;
  for (const FilterEntry &e : all) {
    out += e.description;
    out += '\0';
    out += e.pattern;
    out += '\0';
  }
  out += '\0';
  return out;
}

std::string ImportFormatsList() {
  int size = ImExp_FillReadFormatsInfo(nullptr, 0);
  if (size <= 0) return {};
  std::string buf(size_t(size) + 2, '\0');
  ImExp_FillReadFormatsInfo(buf.data(), size);
  return buf;
}

SaveChoice ChooseSaveType(const std::vector<FilterEntry> &filters, const std::string &proposed) {
  SaveChoice c;
  c.name = proposed;
  const std::string ext = Extension(proposed);
  if (!ext.empty()) {
    const std::string want = "*" + ext;
    for (size_t i = 0; i < filters.size(); ++i)
      for (const std::string &p : SplitPatterns(filters[i].pattern))
        if (strcasecmp(p.c_str(), want.c_str()) == 0) {
          c.type = int(i) + 1;
          c.defaultExtension = p.substr(2);
          return c;
        }
  }
  // no match: the first type's extension
  std::string stem = ext.empty() ? proposed : proposed.substr(0, proposed.size() - ext.size());
  std::vector<std::string> first = filters.empty() ? std::vector<std::string>{} : SplitPatterns(filters[0].pattern);
  c.name = stem + (first.empty() || first[0].empty() ? std::string() : first[0].substr(1));
  return c;
}

std::string NameForType(const std::string &name, const std::string &pattern) {
  std::vector<std::string> pats = SplitPatterns(pattern);
  std::string ext = pats.empty() || pats[0].size() < 2 ? std::string() : pats[0].substr(2);
  const std::string old = Extension(name);
  const std::string stem = name.substr(0, name.size() - old.size());
  return stem + "." + ext;
}

}  // namespace filedlgs
