// Resources of Windows executable files (PE32 and PE32+), read as data: such a module
// cannot run here, but LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE opens it so that its
// resources can be found and enumerated like those of a native module.
//
// The reader works on the file's bytes only and checks every offset and size it takes from
// them; it needs nothing else of the kernel (its fuzz target compiles it on its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "win/resdata.h"

namespace lvk {

// One resource as the file's resource directory gives it. A type or name given by text has
// it in `typeName` / `name` (UTF-8) and `hasTypeName` / `hasName` set; otherwise the number.
// The data lies at `offset`, `size` bytes long, inside the file.
struct PeResource {
  bool hasTypeName = false;
  std::string typeName;
  uint16_t typeId = 0;
  bool hasName = false;
  std::string name;
  uint16_t nameId = 0;
  uint16_t lang = 0;
  size_t offset = 0;
  uint32_t size = 0;
};

enum class PeRead {
  NotPe,  // does not start with "MZ": some other kind of file
  Bad,    // an executable that is not a PE file or whose headers or directory are broken
  Ok,
};

// Reads the resource directory of the file held in data[0, size). A PE file without a
// resource directory reads as Ok with no resources.
PeRead ReadPeResources(const uint8_t *data, size_t size, std::vector<PeResource> &out);

// A PE file opened as data: its bytes and its resources as a table the resource functions
// search like the resource compiler's tables.
struct PeDataModule {
  std::vector<uint8_t> bytes;
  std::deque<std::string> texts;  // names the entries point at
  std::vector<LvResEntry> entries;
  LvResTable table{};
};

// Whether the file at `path` begins with "MZ" (a Windows executable). Files that cannot be
// read are not.
bool IsWindowsExecutable(const char *path);

// Opens the Windows executable at `path` as data; null with *error set (a Windows error code)
// when it cannot be read or is not a sound PE file.
std::unique_ptr<PeDataModule> OpenPeDataModule(const char *path, uint32_t *error);

}  // namespace lvk
