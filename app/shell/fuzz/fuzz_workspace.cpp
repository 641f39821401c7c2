// libFuzzer target of the workspace reader: the input is a workspace file's text, looked up
// by a small reader of [section] and key=value lines (first occurrence wins, as the settings
// functions do), then every image and tool record is read.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "../workspacefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::map<std::pair<std::string, std::string>, std::string> keys;
  std::string text(reinterpret_cast<const char *>(data), size), section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      size_t close = line.find(']');
      section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    keys.emplace(std::make_pair(section, line.substr(0, eq)), line.substr(eq + 1, 260));
  }
  workspace::Getter get = [&](const std::string &s, const std::string &k) {
    auto it = keys.find({s, k});
    return it == keys.end() ? std::string() : it->second;
  };
  auto tools = workspace::ReadTools(get);
  auto images = workspace::ReadImages(get);
  // what was read is written again through a setter that keeps nothing
  workspace::Setter set = [](const std::string &, const std::string &, const std::string &) { return true; };
  workspace::WriteTools(tools, set);
  workspace::WriteImages(images, set);
  return 0;
}
