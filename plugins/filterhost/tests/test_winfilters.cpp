// Windows filter modules (built by the mingw-w64 tools, 32 and 64 bits): their resources as
// python3-pefile reads them, found through the kernel; damaged copies stay inside their
// bytes; the catalogue lists their filters.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "rig.h"
#include "testhost.h"

#ifdef LV_WINFILTERS

using namespace filterhost;

namespace {

// The bit width is part of the file name, so 64 gives winfilters/winfilter64.8bf under the
// program's directory.
std::string WinFilter(int bits) { return fht::ProgramDir() + "/winfilters/winfilter" + std::to_string(bits) + ".8bf"; }

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty vector, not
// an error.
std::vector<uint8_t> FileBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Opening truncates, so a shorter damaged copy keeps no tail of the longer one before it. The
// temporary stream closes at the end of the statement, so the file is complete before it is
// loaded.
void PutFileBytes(const std::string &path, const std::vector<uint8_t> &b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// A resource key is either a small integer carried in the pointer or a real string, so it must be
// tested before it is read as text: 16000 becomes "#16000".
std::string KeyText(LPCSTR k) { return IS_INTRESOURCE(k) ? "#" + std::to_string(ULONG_PTR(k)) : std::string(k); }

// Every resource of a module as "<type> <name> <size> <hex>", in enumeration order; the data
// is read whole, so a record reaching outside its bytes shows under the sanitizer.
std::vector<std::string> Listing(HMODULE m) {
  // The callbacks capture nothing, so the list they fill travels through the enumeration as the
  // LONG_PTR argument.
  struct Walk {
    HMODULE m;
    std::vector<std::string> lines;
  } w{m, {}};
  EnumResourceTypesA(
      m,
      [](HMODULE m, LPSTR type, LONG_PTR p) -> BOOL {
        return EnumResourceNamesA(
            m, type,
            [](HMODULE m, LPCSTR type, LPSTR name, LONG_PTR p) -> BOOL {
              // The lookup names no language, so the line has none either; PefileView keeps its
              // languages apart from its lines for the same reason.
              HRSRC r = FindResourceA(m, name, type);
              const DWORD size = SizeofResource(m, r);
              auto *data = static_cast<const uint8_t *>(LockResource(LoadResource(m, r)));
              std::string hex;
              char b[3];
              // Data that cannot be locked leaves the hex empty, but the line is still added with
              // its size.
              for (DWORD i = 0; data && i < size; ++i) {
                snprintf(b, sizeof b, "%02x", data[i]);
                hex += b;
              }
              reinterpret_cast<Walk *>(p)->lines.push_back(KeyText(type) + " " + KeyText(name) + " " +
                                                           std::to_string(size) + " " + hex);
              // FALSE here would end the enumeration after the first name.
              return TRUE;
            },
            p);
      },
      reinterpret_cast<LONG_PTR>(&w));
  // Sorted as text, so the comparison with the script's lines does not depend on the order of the
  // resource tree.
  std::sort(w.lines.begin(), w.lines.end());
  return w.lines;
}

// root and leaf are file offsets, used below to patch bytes in the tree. langs[i] belongs to
// lines[i].
struct PefileView {
  std::string magic;
  size_t root = 0, leaf = 0;
  std::vector<std::string> lines;  // without the language
  std::vector<int> langs;
};

// Runs the script and parses the file it writes: the magic, a line with the two offsets, then one
// line per resource. A failed script leaves the view empty with root 0, which the callers'
// assertions catch.
PefileView Pefile(const std::string &file, const std::string &out) {
  PefileView v;
  if (fht::Python("pe_listing.py", file + " " + out) != 0) return v;
  std::ifstream f(out);
  std::string word;
  std::getline(f, v.magic);
  f >> word >> v.root >> word >> v.leaf;
  std::string line;
  // Takes the rest of the offsets' line; otherwise the loop would start with an empty line and add
  // a resource that does not exist.
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::istringstream s(line);
    std::string type, name, size, hex;
    int lang = 0;
    s >> type >> name >> lang >> size >> hex;
    v.lines.push_back(type + " " + name + " " + size + " " + hex);
    v.langs.push_back(lang);
  }
  return v;
}

}  // namespace

TEST(WinFilters, ResourcesAsPefileReadsThem) {
  const std::string dir = TestTempDir("FhPeListing");
  std::filesystem::create_directories(dir);
  for (int bits : {32, 64}) {
    const PefileView want = Pefile(WinFilter(bits), dir + "/listing.txt");
    // 0x10b marks a PE32 optional header, 0x20b the 64-bit PE32+.
    ASSERT_EQ(want.magic, bits == 32 ? "0x10b" : "0x20b");
    ASSERT_EQ(want.lines.size(), 3u) << "two PiPLs and a resource of an odd-length name";
    HMODULE m = LoadLibraryExA(WinFilter(bits).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(m) << bits;
    EXPECT_EQ(Listing(m), want.lines) << bits;
    // the type is found whatever its case; by language too
    for (const char *type : {"PiPL", "PIPL", "pipl"})
      EXPECT_TRUE(FindResourceA(m, MAKEINTRESOURCE(16001), type)) << type;
    // In sorted order the RCDATA line, type "#10", comes before the PiPLs, so langs[1] is the
    // language of PiPL 16000.
    EXPECT_TRUE(FindResourceExA(m, "PiPL", MAKEINTRESOURCE(16000), WORD(want.langs[1])));
    EXPECT_TRUE(FindResourceA(m, "odd", RT_RCDATA));
    EXPECT_FALSE(FindResourceA(m, MAKEINTRESOURCE(16002), "PiPL"));
    // it cannot run: no entry point, no second load as code
    EXPECT_FALSE(GetProcAddress(m, "WaveMain"));
    // Cleared so that the code read below can only come from this load.
    SetLastError(0);
    EXPECT_FALSE(LoadLibraryA(WinFilter(bits).c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    // a second data load shares the handle; the resources stay until the last release
    HMODULE again = LoadLibraryExA(WinFilter(bits).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(again, m);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_TRUE(FindResourceA(m, MAKEINTRESOURCE(16000), "PiPL"));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(FindResourceA(m, MAKEINTRESOURCE(16000), "PiPL"));
  }
  std::filesystem::remove_all(dir);
}

TEST(WinFilters, DamagedFilesStayInsideTheirBytes) {
  const std::string dir = TestTempDir("FhPeDamaged");
  std::filesystem::create_directories(dir);
  for (int bits : {32, 64}) {
    const PefileView view = Pefile(WinFilter(bits), dir + "/listing.txt");
    const std::vector<uint8_t> good = FileBytes(WinFilter(bits));
    ASSERT_GT(view.root, 0u);
    const std::string path = dir + "/damaged.8bf";
    // loads or is refused as a bad executable; what loads is read whole
    auto open = [&](const std::vector<uint8_t> &bytes) -> std::vector<std::string> {
      PutFileBytes(path, bytes);
      SetLastError(0);
      HMODULE m = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
      if (!m) {
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
        return {"refused"};
      }
      std::vector<std::string> l = Listing(m);
      FreeLibrary(m);
      return l;
    };
    // Cuts the file at 2, 333, 664 bytes and so on. The listings are dropped: each cut need only
    // load and be read, or be refused with the right error.
    for (size_t n = 2; n < good.size(); n += 331) open(std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
    // Returns a copy of the good file with the value's low bytes stored little-endian at the
    // offset. For example, 0x4551 over four bytes turns the signature "PE" into "QE".
    auto patched = [&](size_t at, uint32_t v, int bytes) {
      std::vector<uint8_t> b = good;
      for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
      return b;
    };
    // The DOS header holds the PE header's offset at 0x3C; the low two bytes are enough for a
    // header in the first 64 KiB.
    const uint32_t peAt = good[0x3C] | (good[0x3D] << 8);
    // A resource directory has a 16-byte header with its entry counts at +12, then 8-byte entries:
    // the name or id, then the offset, whose high bit marks a subdirectory. Thus 0x80000000 points
    // back to the root.
    const size_t firstEntry = view.root + 16;
    struct Case {
      const char *what;
      std::vector<uint8_t> bytes;
      // The good file has three resources. Named types precede numbered ones, so the first entry
      // is the PiPL type: losing it takes two and leaves 1, while one bad data record leaves 2.
      size_t found;  // resources left; 0 with "refused"
      bool refused;
    } cases[] = {
        {"PE header beyond the file", patched(0x3C, 0xFFFFFFF0u, 4), 0, true},
        {"no PE signature", patched(peAt, 0x4550u + 1, 4), 0, true},
        {"sections beyond the file", patched(peAt + 6, 0xFFFF, 2), 0, true},
        {"root's counts beyond the tree", patched(view.root + 12, 0xFFFFFFFFu, 4), 0, true},
        {"a type's directory beyond the tree", patched(firstEntry + 4, 0xFFFFFFF0u, 4), 1, false},
        {"a type's directory is the root", patched(firstEntry + 4, 0x80000000u, 4), 1, false},
        {"a type's name beyond the tree", patched(firstEntry, 0xFFFFFFF0u, 4), 1, false},
        {"a data record reaching beyond its section", patched(view.leaf + 4, 0xFFFFFFF0u, 4), 2, false},
        {"a data record's address outside every section", patched(view.leaf, 0x7FFFFFF0u, 4), 2, false},
    };
    for (const Case &c : cases) {
      const std::vector<std::string> got = open(c.bytes);
      if (c.refused) EXPECT_EQ(got, std::vector<std::string>{"refused"}) << c.what;
      else EXPECT_EQ(got.size(), c.found) << c.what << " " << bits;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(WinFilters, CataloguedFromTheirResources) {
  const std::string dir = TestTempDir("FhWinCatalogue");
  PluginCatalogue c;
  ASSERT_EQ(c.SetUp((dir + "/Plugindb4.dat").c_str(), (fht::ProgramDir() + "/winfilters").c_str()), 1);
  // Two modules, 32 and 64 bits, with two filters each.
  ASSERT_EQ(c.Entries().size(), 4u);
  // Both filters are expected to carry these same 28 bytes.
  const uint8_t cases[28] = {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0};
  for (const CatalogueEntry &e : c.Entries()) {
    const bool wave = strcmp(e.name, "Wave") == 0;
    EXPECT_TRUE(wave || strcmp(e.name, "Add Grain...") == 0) << e.name;
    EXPECT_STREQ(c.Categories()[size_t(e.category)].name, wave ? "Distort" : "Noise");
    EXPECT_STREQ(e.entry, wave ? "WaveMain" : "GrainMain");
    // Both filters share one about entry, so Add Grain's differs from its own main entry.
    EXPECT_STREQ(e.aboutEntry, "WaveMain");
    // Four bits are set, 0x0800, 0x0400, 0x0008 and 0x0002, one for each mode.
    EXPECT_EQ(e.modes, 0x0C0A);  // from "enbl": grey, RGB, 16-bit grey, 48-bit RGB
    EXPECT_EQ(memcmp(e.caseInfo, cases, 28), 0) << e.name;
  }
  std::filesystem::remove_all(dir);
}

#endif
