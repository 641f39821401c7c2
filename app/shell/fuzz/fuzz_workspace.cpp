// libFuzzer target of the workspace reader: the input is a workspace file, opened as the
// program opens one (workspace::ReadFile over the platform's settings reader), then every
// tool and image record read is written again through a setter that keeps nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../workspacefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = "/dev/shm/lvfuzz_ws_" + std::to_string(getpid()) + ".lvw";
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::vector<workspace::ToolWindow> tools;
  std::vector<workspace::Image> images;
  if (workspace::ReadFile(path, tools, images)) {
    workspace::Setter set = [](const std::string &, const std::string &, const std::string &) { return true; };
    workspace::WriteTools(tools, set);
    workspace::WriteImages(images, set);
  }
  std::remove(path.c_str());
  return 0;
}
