// Helpers of the UI framework's tests: temporary paths, files as bytes, commands' output.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

namespace uitest {

// Builds temporary paths, moves whole files in and out as bytes, and captures a shell command's
// standard output. The process id in the path keeps test programs running side by side apart.
// Nothing here reports an error: a missing file reads as no bytes and a command that cannot start
// gives an empty string.
inline std::string TempPath(const std::string &name) {
  return "/tmp/uif_" + std::to_string(getpid()) + "_" + name;
}

inline void WriteBytes(const std::string &path, const std::vector<uint8_t> &b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline std::string Run(const std::string &cmd) {
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

}  // namespace uitest
