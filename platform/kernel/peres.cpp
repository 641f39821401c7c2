// The resource directory of PE files (see peres.h).
//
// Layout read here: the DOS header's "MZ" and, at 0x3C, the offset of "PE\0\0"; the 20-byte
// file header (section count at 2, optional header size at 16); the optional header (magic
// 0x10B with its data directories at 96, 0x20B at 112; the resource directory is the third);
// 40-byte section records (virtual size 8, address 12, raw size 16, raw offset 20). The
// resource tree has three levels (type, name, language) of 16-byte directories (named count
// at 12, numbered count at 14) followed by 8-byte entries; a set high bit marks a name (an
// offset to a counted UTF-16 text) or a subdirectory; its leaves are 16-byte data records
// (address, size). Offsets inside the tree count from the tree's start; data addresses are
// image addresses mapped through the sections.
#include "peres.h"

#include "win/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace lvk {
namespace {

constexpr uint32_t kHighBit = 0x80000000u;
// Bounds on the work one file may cause: entries looked at in the whole tree and resources
// kept (directories may share subdirectories, so entries could otherwise multiply).
constexpr size_t kMaxVisits = 1u << 20;
constexpr size_t kMaxResources = 1u << 16;
constexpr size_t kMaxFileSize = size_t(512) << 20;

struct Bytes {
  const uint8_t *p;
  size_t n;
  bool Has(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
  uint16_t U16(size_t off) const { return uint16_t(p[off] | (p[off + 1] << 8)); }
  uint32_t U32(size_t off) const {
    return uint32_t(p[off]) | (uint32_t(p[off + 1]) << 8) | (uint32_t(p[off + 2]) << 16) | (uint32_t(p[off + 3]) << 24);
  }
};

struct Section {
  uint32_t va, vsize, rawSize, rawOffset;
};

struct Tree {
  Bytes file;
  std::vector<Section> sections;
  size_t base = 0;  // the tree's start in the file
  size_t avail = 0;  // bytes of the tree readable from base
  size_t visits = 0;
  bool overflow = false;

  // The file offset of an image address and how many bytes from there lie in the file.
  bool Map(uint32_t rva, size_t &off, size_t &len) const {
    for (const Section &s : sections) {
      if (rva < s.va) continue;
      uint64_t into = uint64_t(rva) - s.va;
      if (into >= s.rawSize) continue;
      uint64_t at = uint64_t(s.rawOffset) + into;
      if (at >= file.n) continue;
      off = size_t(at);
      len = size_t(std::min<uint64_t>(uint64_t(s.rawSize) - into, file.n - at));
      return true;
    }
    return false;
  }
  bool Has(uint64_t off, uint64_t len) const { return off <= avail && len <= avail - off; }
  uint16_t U16(size_t off) const { return file.U16(base + off); }
  uint32_t U32(size_t off) const { return file.U32(base + off); }

  // A counted UTF-16 text inside the tree, as UTF-8 (unpaired surrogates become U+FFFD).
  bool Text(uint32_t off, std::string &out) const {
    if (!Has(off, 2)) return false;
    size_t len = U16(off);
    if (!Has(uint64_t(off) + 2, uint64_t(len) * 2)) return false;
    out.clear();
    for (size_t i = 0; i < len; i++) {
      uint32_t c = U16(off + 2 + 2 * i);
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < len) {
        uint32_t lo = U16(off + 4 + 2 * i);
        if (lo >= 0xDC00 && lo < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
          i++;
        } else {
          c = 0xFFFD;
        }
      } else if (c >= 0xD800 && c < 0xE000) {
        c = 0xFFFD;
      }
      if (c == 0) c = 0xFFFD;  // a NUL would cut the name short
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      }
    }
    return true;
  }

  // Calls f(nameField, offsetField) for each entry of the directory at `off`; false when the
  // directory does not lie inside the tree.
  template <class F>
  bool Entries(uint32_t off, F f) {
    if (!Has(off, 16)) return false;
    size_t count = size_t(U16(off + 12)) + U16(off + 14);
    if (!Has(uint64_t(off) + 16, uint64_t(count) * 8)) return false;
    for (size_t i = 0; i < count && !overflow; i++) {
      if (++visits > kMaxVisits) {
        overflow = true;
        break;
      }
      size_t e = off + 16 + 8 * i;
      f(U32(e), U32(e + 4));
    }
    return true;
  }
};

}  // namespace

PeRead ReadPeResources(const uint8_t *data, size_t size, std::vector<PeResource> &out) {
  out.clear();
  Bytes f{data, size};
  if (!data || size < 2 || data[0] != 'M' || data[1] != 'Z') return PeRead::NotPe;
  if (!f.Has(0x3C, 4)) return PeRead::Bad;
  const uint32_t pe = f.U32(0x3C);
  if (!f.Has(pe, 24) || memcmp(data + pe, "PE\0\0", 4) != 0) return PeRead::Bad;
  const size_t coff = size_t(pe) + 4;
  const size_t sectionCount = f.U16(coff + 2);
  const size_t optSize = f.U16(coff + 16);
  const size_t opt = coff + 20;
  if (!f.Has(opt, optSize) || optSize < 2) return PeRead::Bad;
  size_t countAt, dirsAt;
  switch (f.U16(opt)) {
    case 0x10B: countAt = 92, dirsAt = 96; break;
    case 0x20B: countAt = 108, dirsAt = 112; break;
    default: return PeRead::Bad;
  }
  if (!f.Has(opt + optSize, uint64_t(sectionCount) * 40)) return PeRead::Bad;
  // No resource directory: a PE file without resources.
  if (optSize < dirsAt + 24 || f.U32(opt + countAt) < 3) return PeRead::Ok;
  const uint32_t resRva = f.U32(opt + dirsAt + 16);
  if (resRva == 0) return PeRead::Ok;

  Tree t{f, {}};
  for (size_t i = 0; i < sectionCount; i++) {
    size_t s = opt + optSize + 40 * i;
    t.sections.push_back({f.U32(s + 12), f.U32(s + 8), f.U32(s + 16), f.U32(s + 20)});
  }
  if (!t.Map(resRva, t.base, t.avail)) return PeRead::Bad;

  auto key = [&](uint32_t nameField, bool &named, std::string &text, uint16_t &id) {
    named = (nameField & kHighBit) != 0;
    if (named) return t.Text(nameField & ~kHighBit, text);
    id = uint16_t(nameField);
    return true;
  };
  PeResource r;
  bool ok = t.Entries(0, [&](uint32_t typeField, uint32_t typeDir) {
    if (!(typeDir & kHighBit) || !key(typeField, r.hasTypeName, r.typeName, r.typeId)) return;
    t.Entries(typeDir & ~kHighBit, [&](uint32_t nameField, uint32_t nameDir) {
      if (!(nameDir & kHighBit) || !key(nameField, r.hasName, r.name, r.nameId)) return;
      t.Entries(nameDir & ~kHighBit, [&](uint32_t langField, uint32_t leaf) {
        if ((langField & kHighBit) || (leaf & kHighBit) || !t.Has(leaf, 16)) return;
        size_t off = 0, len = 0;
        const uint32_t dataSize = t.U32(leaf + 4);
        if (!t.Map(t.U32(leaf), off, len) || dataSize > len) return;
        if (out.size() >= kMaxResources) {
          t.overflow = true;
          return;
        }
        r.lang = uint16_t(langField);
        r.offset = off;
        r.size = dataSize;
        out.push_back(r);
      });
    });
  });
  if (!ok || t.overflow) {
    out.clear();
    return PeRead::Bad;
  }
  return PeRead::Ok;
}

namespace {

bool ReadAll(const char *path, std::vector<uint8_t> &bytes, size_t limit) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) <= limit;
  if (ok) {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += size_t(n);
    }
    bytes.resize(got);
  }
  close(fd);
  return ok;
}

}  // namespace

bool IsWindowsExecutable(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[2] = {};
  bool mz = read(fd, head, 2) == 2 && head[0] == 'M' && head[1] == 'Z';
  close(fd);
  return mz;
}

std::unique_ptr<PeDataModule> OpenPeDataModule(const char *path, uint32_t *error) {
  auto m = std::make_unique<PeDataModule>();
  if (!ReadAll(path, m->bytes, kMaxFileSize)) {
    *error = ERROR_BAD_EXE_FORMAT;  // unreadable, or beyond any module's size
    return nullptr;
  }
  std::vector<PeResource> found;
  if (ReadPeResources(m->bytes.data(), m->bytes.size(), found) != PeRead::Ok) {
    *error = ERROR_BAD_EXE_FORMAT;
    return nullptr;
  }
  m->entries.reserve(found.size());
  for (const PeResource &r : found) {
    LvResEntry e{};
    if (r.hasTypeName) e.typeName = m->texts.emplace_back(r.typeName).c_str();
    else e.typeId = r.typeId;
    if (r.hasName) e.name = m->texts.emplace_back(r.name).c_str();
    else e.nameId = r.nameId;
    e.lang = r.lang;
    e.data = m->bytes.data() + r.offset;
    e.size = r.size;
    m->entries.push_back(e);
  }
  m->table.version = LV_RES_TABLE_VERSION;
  m->table.count = uint32_t(m->entries.size());
  m->table.entries = m->entries.data();
  return m;
}

}  // namespace lvk
