// Runs a Python script written by a test (Debian's python3 with numpy and scipy) in a
// folder of its own and hands back what it printed.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string TempFolder(const std::string &name) {
  std::string dir = (std::filesystem::temp_directory_path() / ("lvmeasure_" + name + "_" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteBytes(const std::string &path, const void *data, size_t n) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char *>(data), std::streamsize(n));
}

inline std::string ReadBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Runs the script with the folder as its first argument; the output, or "" when it failed.
inline std::string RunPython(const std::string &dir, const std::string &script) {
  const std::string path = dir + "/script.py";
  WriteBytes(path, script.data(), script.size());
  const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::string command = std::string(python) + " " + path + " " + dir;
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (pclose(p) != 0) return "";
  }
  return out;
}
