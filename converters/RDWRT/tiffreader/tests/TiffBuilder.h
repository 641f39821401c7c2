// Makes small TIFF files in memory for the reader's tests: any entries, any
// byte order, strips or tiles placed before the directories.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

struct TiffBuilder {
  struct Entry {
    uint16_t type = 3;
    uint32_t count = 0;
    std::vector<uint8_t> data;  // the values in the file's byte order
    int units = -1;             // >= 0: offsets of these unit blobs
  };
  struct Dir {
    std::map<uint16_t, Entry> entries;
    std::vector<std::vector<uint8_t>> units;  // strip or tile data
  };

  bool big = false;
  std::vector<Dir> dirs;

  Dir &AddDir() {
    dirs.emplace_back();
    return dirs.back();
  }
  void Put(Dir &d, uint16_t tag, uint16_t type, const std::vector<uint32_t> &values);
  void Short(Dir &d, uint16_t tag, const std::vector<uint32_t> &v) { Put(d, tag, 3, v); }
  void Long(Dir &d, uint16_t tag, const std::vector<uint32_t> &v) { Put(d, tag, 4, v); }
  // Entries for the unit data of the directory: offsets and byte counts.
  void Units(Dir &d, const std::vector<std::vector<uint8_t>> &units, bool tiles = false);
  // A basic strip image: width, length, bits, samples, photometric, strip rows.
  Dir &Basic(uint32_t w, uint32_t h, uint32_t bits, uint32_t spp, uint32_t photo,
             const std::vector<uint8_t> &pixels, uint32_t rowsPerStrip);
  std::vector<uint8_t> Build() const;

  void Put16(std::vector<uint8_t> &v, uint32_t x) const;
  void Put32(std::vector<uint8_t> &v, uint32_t x) const;
};
