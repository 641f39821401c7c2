/*
 * Assembles TIFF files in memory, in either byte order, for use as test input. Put and Units fill
 * the entries of a directory, Basic makes a complete one from raw pixels, and Build lays out the
 * bytes. Values are encoded when they are added, so `big` must be set before the first entry and
 * stay the same through Build. Strip and tile offsets are filled in by Build, once the data has
 * its place.
 */
#include "TiffBuilder.h"

#include <cstring>

void TiffBuilder::Put16(std::vector<uint8_t> &v, uint32_t x) const {
  if (big) { v.push_back(uint8_t(x >> 8)); v.push_back(uint8_t(x)); }
  else { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
}

void TiffBuilder::Put32(std::vector<uint8_t> &v, uint32_t x) const {
  if (big) { Put16(v, x >> 16); Put16(v, x & 0xFFFF); }
  else { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }
}

// Encodes the values at once and replaces an entry already held under the tag, so a value set by
// Basic can be overridden afterwards.
void TiffBuilder::Put(Dir &d, uint16_t tag, uint16_t type, const std::vector<uint32_t> &values) {
  Entry e;
  e.type = type;
  e.count = uint32_t(values.size());
  for (uint32_t x : values) {
    switch (type) {
      case 1: case 2: case 6: case 7: e.data.push_back(uint8_t(x)); break;
      case 3: case 8: Put16(e.data, x); break;
      default: Put32(e.data, x); break;
    }
  }
  // A rational is passed as two values, numerator and denominator: {300, 1} makes 8 bytes of data
  // but a count of 1.
  if (type == 5 || type == 10) e.count /= 2;
  d.entries[tag] = e;
}

void TiffBuilder::Units(Dir &d, const std::vector<std::vector<uint8_t>> &units, bool tiles) {
  d.units = units;
  Entry off;
  off.type = 4;
  off.count = uint32_t(units.size());
  // A value of 0 or more marks the entry for Build, which writes the real offsets into it.
  off.units = 0;
  d.entries[tiles ? 324 : 273] = off;
  std::vector<uint32_t> counts;
  for (auto &u : units) counts.push_back(uint32_t(u.size()));
  Long(d, tiles ? 325 : 279, counts);
}

// `pixels` must hold h full rows, and `rowsPerStrip` must not be 0 or the strip loop would not
// advance.
TiffBuilder::Dir &TiffBuilder::Basic(uint32_t w, uint32_t h, uint32_t bits, uint32_t spp,
                                     uint32_t photo, const std::vector<uint8_t> &pixels,
                                     uint32_t rowsPerStrip) {
  Dir &d = AddDir();
  Long(d, 256, {w});
  Long(d, 257, {h});
  Short(d, 258, std::vector<uint32_t>(spp, bits));
  Short(d, 262, {photo});
  Short(d, 277, {spp});
  Long(d, 278, {rowsPerStrip});
  // Rows are padded to whole bytes: 10 one-bit pixels take 2.
  size_t rowBytes = (size_t(w) * bits * spp + 7) / 8;
  std::vector<std::vector<uint8_t>> strips;
  for (uint32_t y = 0; y < h; y += rowsPerStrip) {
    // The last strip may be shorter: 5 rows at 2 a strip give 2, 2 and 1.
    uint32_t n = std::min(rowsPerStrip, h - y);
    strips.emplace_back(pixels.begin() + long(y * rowBytes), pixels.begin() + long((y + n) * rowBytes));
  }
  Units(d, strips);
  return d;
}

std::vector<uint8_t> TiffBuilder::Build() const {
  std::vector<uint8_t> f;
  f.push_back(big ? 'M' : 'I');
  f.push_back(big ? 'M' : 'I');
  Put16(f, 42);
  Put32(f, 0);  // patched
  std::vector<std::vector<uint32_t>> unitOffsets;
  // Image data is written ahead of the directories, so that all offsets are known when the entries
  // are.
  for (const Dir &d : dirs) {
    unitOffsets.emplace_back();
    for (auto &u : d.units) {
      unitOffsets.back().push_back(uint32_t(f.size()));
      f.insert(f.end(), u.begin(), u.end());
    }
  }
  // Position of the link to patch next: first the header's field at byte 4, then the end of each
  // directory.
  size_t linkPos = 4;
  for (size_t di = 0; di < dirs.size(); ++di) {
    const Dir &d = dirs[di];
    if (f.size() & 1) f.push_back(0);
    uint32_t dirAt = uint32_t(f.size());
    std::vector<uint8_t> link;
    Put32(link, dirAt);
    std::memcpy(&f[linkPos], link.data(), 4);
    std::vector<uint8_t> dir, extra;
    // Longer values follow the directory's count, entries and link: at 100 with 3 entries they
    // start at 100 + 2 + 36 + 4 = 142.
    uint32_t extraAt = dirAt + 2 + 12 * uint32_t(d.entries.size()) + 4;
    Put16(dir, uint32_t(d.entries.size()));
    for (auto &[tag, e0] : d.entries) {
      Entry e = e0;
      if (e.units >= 0) {
        e.data.clear();
        for (uint32_t o : unitOffsets[di]) Put32(e.data, o);
      }
      Put16(dir, tag);
      Put16(dir, e.type);
      Put32(dir, e.count);
      if (e.data.size() <= 4) {
        std::vector<uint8_t> v = e.data;
        v.resize(4, 0);
        dir.insert(dir.end(), v.begin(), v.end());
      } else {
        Put32(dir, extraAt + uint32_t(extra.size()));
        extra.insert(extra.end(), e.data.begin(), e.data.end());
        // Keeps the next value on an even offset.
        if (extra.size() & 1) extra.push_back(0);
      }
    }
    linkPos = f.size() + dir.size();
    // Stays 0 in the last directory, which ends the chain.
    Put32(dir, 0);
    f.insert(f.end(), dir.begin(), dir.end());
    f.insert(f.end(), extra.begin(), extra.end());
  }
  return f;
}
