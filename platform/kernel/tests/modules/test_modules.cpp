// Modules and resources: loading by name, reference counts, attach and detach calls,
// exports by name and ordinal, module handles, and the layouts of compiled resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Tests compare this whole list, so a repeated, missing or misplaced call to the module's DllMain
// shows up as a difference.
std::vector<std::string> g_events;
// Affects the answer to "attach" alone; a detach is still answered with TRUE while this is set.
bool g_refuseAttach = false;

}  // namespace

// Called by the test module from its DllMain.
LVAPI_C int TestModuleEvent(const char *event) {
  // Recorded before the answer is worked out, so a refused attach appears in the list too.
  g_events.push_back(event);
  return g_refuseAttach && strcmp(event, "attach") == 0 ? FALSE : TRUE;
}

namespace {

using Bytes = std::vector<uint8_t>;

// Widens bytes to little-endian UTF-16 by adding a zero high byte, which is right for ASCII text
// only. "Hi" becomes 48 00 69 00 00 00, and an empty string still yields its two terminator bytes.
Bytes Wide(const char *s) {
  Bytes b;
  for (; *s; s++) b.insert(b.end(), {(uint8_t)*s, 0});
  b.insert(b.end(), {0, 0});
  return b;
}

// Joins the parts without padding, so expected layouts have to spell out their alignment bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Builds the value from single bytes, so the offset need not be aligned: 01 02 reads as 0x0201.
// Bounds are the caller's concern, which is why tests assert the size before reading at fixed
// offsets.
uint16_t W16(const uint8_t *p, size_t o) { return (uint16_t)(p[o] | p[o + 1] << 8); }
// The high half is made unsigned before the shift; as a promoted int, a value from 0x8000 up would
// overflow when moved 16 bits left.
uint32_t W32(const uint8_t *p, size_t o) { return W16(p, o) | (uint32_t)W16(p, o + 2) << 16; }

// The fixture owns at most one module reference, kept in h_. A test that calls Load() leaves the
// release to TearDown, or frees h_ itself and then sets it to null so that it is not released
// twice.
class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous test's TearDown may have unloaded the module and added a "detach", so the list
    // has to start empty here.
    g_events.clear();
    g_refuseAttach = false;
  }
  void TearDown() override {
    if (h_) FreeLibrary(h_);
  }
  HMODULE Load() {
    h_ = LoadLibraryA("TESTMOD.DLL");
    return h_;
  }
  // Copies the resource out through the find, load, lock and size calls on h_. A missing resource
  // gives an empty vector, so a layout comparison fails cleanly instead of reading through a null
  // pointer.
  Bytes Resource(LPCSTR name, LPCSTR type) {
    HRSRC r = FindResourceA(h_, name, type);
    if (!r) return {};
    auto *p = (const uint8_t *)LockResource(LoadResource(h_, r));
    return Bytes(p, p + SizeofResource(h_, r));
  }
  HMODULE h_ = nullptr;
};

// Three loads take three references on one handle, while GetModuleHandleA takes none. The count
// goes 3, 2, 1, 0 over the three frees, and the detach comes with the last.
TEST_F(Modules, LoadsByAnySpellingWithOneAttachAndOneDetach) {
  HMODULE a = LoadLibraryA("TESTMOD.DLL");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadLibraryA("testmod"), a);
  EXPECT_EQ(LoadLibraryA("TestMod.so"), a);
  EXPECT_EQ(GetModuleHandleA("testmod.dll"), a);
  EXPECT_EQ(g_events, std::vector<std::string>{"attach"});
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(g_events, std::vector<std::string>{"attach"});
  EXPECT_NE(GetProcAddress(a, "TestModAdd"), nullptr);  // still loaded: one reference left
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(g_events, (std::vector<std::string>{"attach", "detach"}));
  // The handle is stale now.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(a, "TestModAdd"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleA("testmod"), nullptr);
  // Loaded again: a new attach and a different handle.
  ASSERT_NE(Load(), nullptr);
  // Were the value reused, the stale handle in a would quietly refer to the new load.
  EXPECT_NE(h_, a);
  EXPECT_EQ(g_events.back(), "attach");
}

// Calls LoadLibraryA directly, leaving h_ null during the refusal. The load that follows with the
// flag cleared shows that a failed attempt does not block a later one.
TEST_F(Modules, RefusedAttachFailsTheLoadAfterADetach) {
  g_refuseAttach = true;
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("testmod"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(g_events, (std::vector<std::string>{"attach", "detach"}));
  EXPECT_EQ(GetModuleHandleA("testmod"), nullptr);
  g_refuseAttach = false;
  EXPECT_NE(Load(), nullptr);
}

// As a data file the module offers its resources but no exports, and neither loading nor freeing
// it reports an event.
TEST_F(Modules, DataFileLoadSkipsDllMainAndEntryPoints) {
  HMODULE d = LoadLibraryExA("testmod", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(g_events.empty());
  EXPECT_EQ(GetProcAddress(d, "TestModAdd"), nullptr);
  EXPECT_NE(FindResourceA(d, MAKEINTRESOURCE(245), RT_BITMAP), nullptr);
  EXPECT_TRUE(FreeLibrary(d));
  EXPECT_TRUE(g_events.empty());
}

TEST_F(Modules, DataFileModuleLoadedForUseIsAttached) {
  HMODULE d = LoadLibraryExA("testmod", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(d, nullptr);
  // The normal load returns the handle of the data file load and runs the attach at that point.
  // There are now two references, so the first free below leaves the module attached and the
  // second detaches it.
  EXPECT_EQ(Load(), d);
  EXPECT_EQ(g_events, std::vector<std::string>{"attach"});
  EXPECT_NE(GetProcAddress(d, "TestModAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(d));
  EXPECT_EQ(g_events, std::vector<std::string>{"attach"});
  EXPECT_TRUE(FreeLibrary(h_));
  // Both references are gone, so TearDown must not free the handle again.
  h_ = nullptr;
  EXPECT_EQ(g_events, (std::vector<std::string>{"attach", "detach"}));
}

TEST_F(Modules, LoadsByAWindowsPathFromAnotherFolder) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  // Keeps everything up to and including the last slash, so the module's file name can be appended
  // directly; the module is expected beside the test program.
  std::string bin = std::string(self).substr(0, std::string(self).rfind('/') + 1);
  char tmpl[] = "/tmp/lvmodXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  ASSERT_EQ(system(("mkdir '" + dir + "/Plug' && cp '" + bin + "testmod.so' '" + dir + "/Plug/'").c_str()), 0);
  // The load has to cope with a drive letter, backslashes, "plug" for the folder "Plug", and
  // TESTMOD.DLL for testmod.so.
  std::string winPath = "C:" + dir + "\\plug\\TESTMOD.DLL";
  // The temporary folder's own slashes are turned as well, giving a path such as
  // C:\tmp\lvmodAbCdEf\plug\TESTMOD.DLL.
  for (char &c : winPath)
    if (c == '/') c = '\\';
  HMODULE copy = LoadLibraryA(winPath.c_str());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(Load(), nullptr);
  EXPECT_NE(copy, h_);  // another file, another module
  char path[MAX_PATH];
  GetModuleFileNameA(copy, path, sizeof path);
  // The reported name is the real path with the spelling on disk, not the one passed to the load.
  EXPECT_EQ(std::string(path), dir + "/Plug/testmod.so");
  // This reference is not held in h_, so TearDown would not release it.
  EXPECT_TRUE(FreeLibrary(copy));
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST_F(Modules, MissingModule) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA("nosuchmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleA("nosuchmodule"), nullptr);
  // An empty or null name fails here, whereas GetModuleHandleA takes null to mean the program.
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

TEST_F(Modules, ExportsByNameAndOrdinal) {
  ASSERT_NE(Load(), nullptr);
  auto add = LvProc<int (*)(int, int)>(GetProcAddress(h_, "TestModAdd"));
  ASSERT_NE(add, nullptr);
  // This export takes arguments, so it is called apart from the table below, whose entries are
  // called with none.
  EXPECT_EQ(add(2, 3), 5);
  struct Case {
    LPCSTR name;
    int result;  // 0: not found
  } cases[] = {
      {"TestModNamed", 7},                  // hidden symbol, named in the table
      {MAKEINTRESOURCE(1), 7},
      {MAKEINTRESOURCE(2), 42},             // by ordinal only
      {"TestModOrdinalOnly", 0},            // NONAME and hidden
      {MAKEINTRESOURCE(3), 0},
      {"NoSuchExport", 0},
      {"TestModuleEvent", 0},               // the program's, not the module's
      {"LoadLibraryA", 0},                  // a library's the module depends on
  };
  for (const Case &c : cases) {
    // An ordinal is a small number stored in the pointer itself. Printing it as text would read
    // memory at address 1, so it is converted to digits instead.
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string((ULONG_PTR)c.name) : c.name);
    FARPROC p = GetProcAddress(h_, c.name);
    // Zero stands for "not found", so an export listed as present has to return something else.
    if (!c.result) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LvProc<int (*)()>(p)(), c.result);
  }
  // Ordinal 5 and the name TestModAdd lead to the same address.
  EXPECT_EQ((void *)GetProcAddress(h_, MAKEINTRESOURCE(5)), (void *)add);
}

TEST_F(Modules, ModuleKnowsItsOwnHandle) {
  ASSERT_NE(Load(), nullptr);
  auto self = LvProc<HINSTANCE (*)()>(GetProcAddress(h_, "TestModSelf"));
  auto self2 = LvProc<HINSTANCE (*)()>(GetProcAddress(h_, "TestModThis"));
  auto early = LvProc<HINSTANCE (*)()>(GetProcAddress(h_, "TestModEarly"));
  ASSERT_TRUE(self && self2 && early);
  // The module works out its handle by three routes, and all must agree with what the loader
  // returned to the program.
  EXPECT_EQ(self(), h_);
  EXPECT_EQ(self2(), h_);
  EXPECT_EQ(early(), h_);
  // The same question asked from the program's own code yields the program's handle.
  EXPECT_EQ(LvThisModule(), GetModuleHandleA(nullptr));
}

TEST_F(Modules, HandlesOfTheProgramAndLinkedLibraries) {
  HMODULE program = GetModuleHandleA(nullptr);
  ASSERT_NE(program, nullptr);
  HMODULE kernel = GetModuleHandleA("winkernel");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(kernel, program);
  // The address of a function inside the library is enough to find the library's handle.
  EXPECT_EQ(LvModuleFromAddress((const void *)&GetLastError), kernel);
  // Linked libraries stay whatever FreeLibrary says.
  EXPECT_EQ(LoadLibraryA("winkernel"), kernel);
  // There is one load but two frees, and both succeed. The checks after them show that the handle
  // and its exports still work.
  EXPECT_TRUE(FreeLibrary(kernel));
  EXPECT_TRUE(FreeLibrary(kernel));
  EXPECT_EQ(GetModuleHandleA("WINKERNEL.DLL"), kernel);
  EXPECT_NE(GetProcAddress(kernel, "GetLastError"), nullptr);
}

TEST_F(Modules, ForgedHandlesAreRefused) {
  // Covers a small number, the address of an object that is not a module, and a large 64-bit
  // number. Each call must refuse them without treating the value as a valid module.
  for (HMODULE h : {(HMODULE)0x1234, (HMODULE)&g_events, (HMODULE)(uintptr_t)0x4C56000000010001ull}) {
    EXPECT_EQ(GetProcAddress(h, "TestModAdd"), nullptr);
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(1), RT_STRING), nullptr);
    char buf[8];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(h, buf, sizeof buf), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  }
}

TEST_F(Modules, ModuleFileNames) {
  ASSERT_NE(Load(), nullptr);
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(h_, buf, sizeof buf);
  ASSERT_GT(n, 0u);
  // The returned length leaves out the terminating null.
  EXPECT_EQ(strlen(buf), n);
  std::string path = buf;
  EXPECT_EQ(path.substr(path.rfind('/')), "/testmod.so");
  EXPECT_EQ(path[0], '/');

  n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  std::string self = buf;
  EXPECT_EQ(self.substr(self.rfind('/')), "/test_kernel");

  // Too small: cut to size - 1 characters, returns size.
  char small[6];
  SetLastError(0);
  // Five characters are stored but 6 is returned; a result equal to the buffer size is how a
  // caller notices the cut.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 6u);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), self.substr(0, 5));
}

TEST_F(Modules, StringsFromTheModule) {
  ASSERT_NE(Load(), nullptr);
  // String ids are grouped by 16: block = id / 16 + 1. Id 17 falls in block 2 at index 1, id 5 is
  // a gap in block 1, and id 33 would need block 3, which does not exist. 0x10001 keeps its low 16
  // bits and so becomes id 1.
  struct Case {
    UINT id;
    int size;
    const char *text;
    // Counts bytes, not characters. "Grüße" has 5 characters, but ü and ß take two bytes each,
    // giving 7. With a size of 4 there is room for 3 bytes, where ü would be split, so the text
    // stops at "Gr" with 2.
    int result;
  } cases[] = {
      {1, 64, "Crop_Tool", 9},
      {2, 64, ":5\\&Processings", 15},
      {1, 5, "Crop", 4},            // cut to size - 1
      {1, 1, "", 0},
      {3, 64, "Grüße", 7},          // UTF-8
      {3, 4, "Gr", 2},              // never half a character
      {4, 64, "", 0},               // empty string
      {5, 64, "", 0},               // missing in a present block
      {17, 64, "second block", 12},
      {33, 64, "", 0},              // missing block
      {0xFFFF, 64, "last id", 7},
      {0x10001, 64, "Crop_Tool", 9},  // ids are 16-bit
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    char buf[64];
    // The filler makes sure that an empty result was really written and that the terminator comes
    // from the call.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(LoadStringA(h_, c.id, buf, c.size), c.result);
    EXPECT_STREQ(buf, c.text);
  }
  char buf[8] = "keep";
  // With size 0 there is no room even for a terminator, so the buffer must stay as it was.
  EXPECT_EQ(LoadStringA(h_, 1, buf, 0), 0);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(LoadStringA(h_, 1, nullptr, 10), 0);
  // The module's own view of its table.
  auto load = LvProc<int (*)(UINT, char *, int)>(GetProcAddress(h_, "TestModLoadString"));
  ASSERT_NE(load, nullptr);
  // The module passes its own handle here. Eight bytes hold 7 characters and the null, so "second
  // block" is cut after the space.
  EXPECT_EQ(load(17, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "second ");
}

TEST_F(Modules, StringBlockLayoutAndLanguages) {
  ASSERT_NE(Load(), nullptr);
  // Block 1 holds ids 0 to 15: sixteen counted UTF-16 strings.
  Bytes block = Resource(MAKEINTRESOURCE(1), RT_STRING);
  // The first word is the zero length of the unused id 0, the second the length 9 of id 1. Strings
  // in a block carry a count and no terminator.
  Bytes expect = {0, 0, 9, 0};
  for (char c : std::string("Crop_Tool")) expect.insert(expect.end(), {(uint8_t)c, 0});
  ASSERT_GE(block.size(), expect.size());
  // Compares the beginning only, since the strings of the later ids follow.
  EXPECT_EQ(Bytes(block.begin(), block.begin() + (long)expect.size()), expect);
  // German variant by language, falling back to neutral for other languages.
  HRSRC de = FindResourceExA(h_, RT_STRING, MAKEINTRESOURCE(1), MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT));
  HRSRC fr = FindResourceExA(h_, RT_STRING, MAKEINTRESOURCE(1), MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT));
  HRSRC de2 = FindResourceExA(h_, RT_STRING, MAKEINTRESOURCE(1), MAKELANGID(LANG_GERMAN, 2));
  ASSERT_TRUE(de && fr && de2);
  // The second German sublanguage has no variant of its own and resolves to the same resource as
  // the default one.
  EXPECT_EQ(de2, de);
  EXPECT_EQ(fr, FindResourceA(h_, MAKEINTRESOURCE(1), RT_STRING));
  auto *p = (const uint8_t *)LockResource(LoadResource(h_, de));
  // Offset 0 holds the empty id 0, so the length of id 1 is at 2 and its first character at 4.
  EXPECT_EQ(W16(p, 2), 11);  // "Zuschneiden" at index 1
  EXPECT_EQ(W16(p, 4), 'Z');
}

TEST_F(Modules, PlainDialogTemplateLayout) {
  ASSERT_NE(Load(), nullptr);
  // The header is 58 bytes with its strings, so two zero bytes bring item 1 to 60. That item ends
  // at 90 and is padded the same way to 92. Numbers are little-endian: 40 00 C0 80 is the style
  // 0x80C00040. The count of 2 before the creation data covers just the two bytes after it.
  Bytes expect = Cat({
      {0x40, 0x00, 0xC0, 0x80},                            // WS_POPUP | WS_CAPTION | DS_SETFONT
      {0, 0, 0, 0},                                        // extended style
      {2, 0},                                              // items
      {10, 0, 20, 0, 120, 0, 60, 0},                       // x y cx cy
      {0, 0},                                              // no menu
      {0, 0},                                              // standard class
      Wide("Hi"),                                          // title
      {8, 0},                                              // point size
      Wide("MS Sans Serif"),
      {0, 0},                                              // to the double word
      {0x01, 0x00, 0x00, 0x50},                            // item 1 at 60
      {0, 0, 0, 0},
      {5, 0, 40, 0, 50, 0, 14, 0},
      {1, 0},                                              // IDOK
      {0xFF, 0xFF, 0x80, 0x00},                            // BUTTON atom
      Wide("OK"),
      {0, 0},                                              // no creation data
      {0, 0},                                              // to the double word
      {0x00, 0x00, 0x00, 0x40},                            // item 2 at 92
      {0x00, 0x02, 0x00, 0x00},                            // WS_EX_CLIENTEDGE
      {1, 0, 2, 0, 3, 0, 4, 0},
      {101, 0},
      Wide("MyClass"),
      Wide("ab"),
      {2, 0, 0x01, 0x02},                                  // creation data
  });
  EXPECT_EQ(Resource(MAKEINTRESOURCE(100), RT_DIALOG), expect);
  // "#100" names the same resource.
  EXPECT_EQ(Resource("#100", RT_DIALOG), expect);
}

TEST_F(Modules, ExtendedDialogTemplateLayout) {
  ASSERT_NE(Load(), nullptr);
  Bytes d = Resource(MAKEINTRESOURCE(200), RT_DIALOG);
  // Reads at fixed offsets follow, so a wrong size has to stop the test here.
  ASSERT_EQ(d.size(), 96u);
  const uint8_t *p = d.data();
  // The version word comes first in memory and thus lands in the low half, with the signature in
  // the high half.
  EXPECT_EQ(W32(p, 0), 0xFFFF0001u);  // version 1, signature 0xFFFF
  EXPECT_EQ(W32(p, 4), 77u);          // help id
  EXPECT_EQ(W32(p, 8), 0x80u);        // WS_EX_TOOLWINDOW
  EXPECT_EQ(W32(p, 12), 0x90C22040u);
  EXPECT_EQ(W16(p, 16), 1);
  EXPECT_EQ(W16(p, 22), 80);
  EXPECT_EQ(W16(p, 24), 40);
  // The combined value is zero only if all three words are.
  EXPECT_EQ(W16(p, 26) | W16(p, 28) | W16(p, 30), 0);  // menu, class, title
  EXPECT_EQ(W16(p, 32), 7);                            // points
  EXPECT_EQ(W16(p, 34), 400);                          // weight
  EXPECT_EQ(p[36], 1);                                 // italic
  EXPECT_EQ(p[37], 0);                                 // character set
  // Eleven letters and the null take 24 bytes, from 38 to 62; two bytes of padding then put the
  // item at 64.
  EXPECT_EQ(Bytes(p + 38, p + 62), Wide("Small Fonts"));
  // The item at the next double word: help id, extended style, style, place, 32-bit id.
  EXPECT_EQ(W32(p, 64), 55u);
  EXPECT_EQ(W32(p, 68), 0u);
  EXPECT_EQ(W32(p, 72), 0x40800000u);
  EXPECT_EQ(W16(p, 76), 2);
  EXPECT_EQ(W16(p, 82), 12);
  EXPECT_EQ(W32(p, 84), 1000u);
  // The word 0xFFFF comes first and announces an atom instead of a class name; 0x0081 is that
  // atom.
  EXPECT_EQ(W32(p, 88), 0x0081FFFFu);  // EDIT atom
  EXPECT_EQ(W16(p, 92), 0);            // empty title
  EXPECT_EQ(W16(p, 94), 0);            // no creation data
}

TEST_F(Modules, MenuTemplateLayout) {
  ASSERT_NE(Load(), nullptr);
  // After four zero bytes come the entries, unpadded. A popup has flags 0x10 and its text but no
  // id, while an item has flags, id and text. Bit 0x80 marks the last entry of a level: "E&xit"
  // ends the popup and "&Help" the menu bar. A separator is all zeros with an empty text.
  Bytes expect = Cat({{0, 0, 0, 0},
                      {0x10, 0}, Wide("&File"),
                      {0, 0, 100, 0}, Wide("&Open"),
                      {0, 0, 0, 0}, Wide(""),
                      {0x81, 0, 101, 0}, Wide("E&xit"),
                      {0x80, 0, 102, 0}, Wide("&Help")});
  EXPECT_EQ(Resource("mainmenu", RT_MENU), expect);
}

TEST_F(Modules, BitmapIconAndNamedTypes) {
  ASSERT_NE(Load(), nullptr);
  std::ifstream f(TESTMOD_SOURCE_DIR "/dot.bmp", std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Also catches a picture that could not be opened, which would leave nothing to skip 14 bytes
  // into.
  ASSERT_GT(file.size(), 14u);
  // The resource is the file without its 14-byte file header.
  EXPECT_EQ(Resource(MAKEINTRESOURCE(245), RT_BITMAP), Bytes(file.begin() + 14, file.end()));

  Bytes group = Resource(MAKEINTRESOURCE(181), RT_GROUP_ICON);
  // A 6-byte header followed by one 14-byte entry.
  ASSERT_EQ(group.size(), 6u + 14u);
  const uint8_t *g = group.data();
  EXPECT_EQ(W16(g, 2), 1);   // icons
  EXPECT_EQ(W16(g, 4), 1);   // one image
  EXPECT_EQ(g[6], 16);       // width
  EXPECT_EQ(g[7], 16);       // height
  EXPECT_EQ(W16(g, 10), 1);  // planes
  EXPECT_EQ(W16(g, 12), 1);  // bits
  // The entry starts at 6 and ends with the image's id at 18, which leads to the separate icon
  // resource. The image size is at 14.
  Bytes image = Resource(MAKEINTRESOURCE(W16(g, 18)), RT_ICON);
  EXPECT_EQ(image.size(), W32(g, 14));
  ASSERT_GE(image.size(), 40u);
  // The image opens with a bitmap info header, whose first field is its own size of 40; there is
  // no file header.
  EXPECT_EQ(W32(image.data(), 0), 40u);

  // A cursor: the group entry gives the doubled height and the image size with the hot
  // spot, which leads the image data.
  Bytes cgroup = Resource("arrow", RT_GROUP_CURSOR);
  ASSERT_EQ(cgroup.size(), 6u + 14u);
  const uint8_t *c = cgroup.data();
  EXPECT_EQ(W16(c, 2), 2);
  EXPECT_EQ(W16(c, 6), 16);   // width
  // Cursor entries store width and height as 16-bit words, unlike the single bytes of an icon
  // entry. The height is 2 * 16 = 32.
  EXPECT_EQ(W16(c, 8), 32);   // height of colour and mask images
  EXPECT_EQ(W16(c, 10), 1);   // planes
  EXPECT_EQ(W16(c, 12), 1);   // bits
  Bytes cursor = Resource(MAKEINTRESOURCE(W16(c, 18)), RT_CURSOR);
  ASSERT_EQ(cursor.size(), W32(c, 14));
  ASSERT_EQ(cursor.size(), image.size() + 4);
  EXPECT_EQ(W16(cursor.data(), 0), 3);  // hot spot
  EXPECT_EQ(W16(cursor.data(), 2), 5);
  // Past the two hot spot words, the cursor holds the same image bytes as the icon.
  EXPECT_EQ(Bytes(cursor.begin() + 4, cursor.end()), image);

  Bytes ibv = {0, 0, 1, 0, 1, 0, 0xFF};
  EXPECT_EQ(Resource("ib_test", "ibv"), ibv);
  // Type and resource names match whatever their case.
  EXPECT_EQ(Resource("IB_TEST", "IBV"), ibv);
  SetLastError(0);
  EXPECT_EQ(FindResourceA(h_, "IB_NONE", "IBV"), nullptr);
  // The two failures are told apart: here the type exists without that name, while below the type
  // itself is absent.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceA(h_, "IB_TEST", "PiPL"), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND);
}

TEST_F(Modules, EnumeratesTypesAndNames) {
  ASSERT_NE(Load(), nullptr);
  std::vector<std::string> types;
  EXPECT_TRUE(EnumResourceTypesA(
      h_,
      [](HMODULE, LPSTR type, LONG_PTR param) -> BOOL {
        // A lambda converts to a plain callback only without captures, so the vector travels
        // through the parameter.
        auto *v = (std::vector<std::string> *)param;
        v->push_back(IS_INTRESOURCE(type) ? std::to_string((ULONG_PTR)type) : std::string(type));
        // Returning TRUE asks for the next entry.
        return TRUE;
      },
      (LONG_PTR)&types));
  // Named types come first, then ids in numeric order, so 12 follows 6. Strings appear once
  // although block 1 exists in two languages.
  EXPECT_EQ(types, (std::vector<std::string>{"IBV", "1", "2", "3", "4", "5", "6", "12", "14"}));
  std::vector<std::string> names;
  EXPECT_TRUE(EnumResourceNamesA(
      h_, RT_DIALOG,
      [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
        ((std::vector<std::string> *)param)->push_back(std::to_string((ULONG_PTR)name));
        return TRUE;
      },
      (LONG_PTR)&names));
  EXPECT_EQ(names, (std::vector<std::string>{"100", "200"}));
}

TEST_F(Modules, ResourcesGoWithTheModule) {
  ASSERT_NE(Load(), nullptr);
  // Keeps the old value for the lookup after the free, since h_ is cleared for TearDown.
  HMODULE h = h_;
  EXPECT_NE(FindResourceA(h, MAKEINTRESOURCE(245), RT_BITMAP), nullptr);
  FreeLibrary(h_);
  h_ = nullptr;
  EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCE(245), RT_BITMAP), nullptr);
  // An address that is no resource handle gives null here and a size of 0 below.
  EXPECT_EQ(LoadResource(nullptr, (HRSRC)&g_events), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, (HRSRC)&g_events), 0u);
}

TEST_F(Modules, ProgramResourcesWithANullHandle) {
  char buf[32];
  // No module is loaded in this test; a null handle selects the resources built into the program.
  EXPECT_EQ(LoadStringA(nullptr, 180, buf, sizeof buf), 15);
  EXPECT_STREQ(buf, "Lumivex 5.0 PRO");
  HRSRC r = FindResourceA(nullptr, "blob", RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, r), 3u);
  EXPECT_EQ(((const uint8_t *)LockResource(LoadResource(nullptr, r)))[2], 3);
  // The test module's resources are not the program's.
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCE(245), RT_BITMAP), nullptr);
}

}  // namespace
