// The browse palette: thumbnails against numpy sampling of PIL's decoding, every pixel type's
// samples, the cache file written and read (files written by Python read, bad ones give an empty
// cache), the extension test on whole patterns, the grid and the palette over a folder.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "browsecache.h"
#include "browsecachefile.h"
#include "browsepalette.h"
#include "shelltest.h"

namespace {

std::string BrowseDir() {
  std::string d = ShellTest::dir + "/browse";
  std::filesystem::create_directories(d);
  return d;
}

std::vector<BYTE> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// the thumbnail's rows (bottom first, without padding) as B, G, R bytes
std::vector<BYTE> Rows(const CPaletteItem &it) {
  std::vector<BYTE> out;
  if (!it.m_dib) return out;
  const BYTE *p = reinterpret_cast<const BYTE *>(it.m_dib + 1);
  const int stride = browse::DibStride(it.m_width);
  for (int j = 0; j < it.m_height; ++j) out.insert(out.end(), p + j * stride, p + j * stride + 3 * it.m_width);
  return out;
}

}  // namespace

TEST(Browse, ThumbnailSizes) {
  struct Case {
    int w, h, tw, th;
  } cases[] = {{640, 480, 120, 90}, {4000, 3000, 120, 90}, {1000, 10, 120, 1}, {1000, 5, 120, 0},
               {90, 1000, 8, 90},   {121, 91, 119, 90},    {1, 1, 90, 90}};
  for (const Case &c : cases) {
    SIZE s = browse::ThumbnailSize(c.w, c.h);
    EXPECT_EQ(s.cx, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(s.cy, c.th) << c.w << "x" << c.h;
  }
}

// Files PIL wrote read through the import library: the thumbnail equals numpy's sample of
// PIL's decoding at rows j * H / h and columns i * W / w of the work area.
TEST(Browse, ThumbnailsMatchNumpySampling) {
  const std::string d = BrowseDir();
  const std::string script = d + "/make.py";
  std::ofstream(script) << R"(import sys, numpy as np
from PIL import Image
d = sys.argv[1]
rng = np.random.default_rng(7)
for name, (W, H), mode in (("wide.tif", (333, 101), "RGB"), ("tall.bmp", (57, 211), "RGB"), ("pal.bmp", (250, 190), "P")):
    a = rng.integers(0, 256, (H, W, 3), dtype=np.uint8)
    im = Image.fromarray(a, "RGB")
    if mode == "P":
        im = im.quantize(64)
    im.save(d + "/" + name)
    px = np.asarray(Image.open(d + "/" + name).convert("RGB"))
    if H * 120 < W * 90:
        w, h = 120, H * 120 // W
    else:
        w, h = W * 90 // H, 90
    # bitmap row j (bottom first) from work-area row j * H / h; work-area rows count from
    # the picture's bottom row
    up = px[::-1]
    rows = up[[j * H // h for j in range(h)]][:, [i * W // w for i in range(w)]]
    open(d + "/" + name + ".want", "wb").write(bytes([w, h]) + rows[:, :, ::-1].tobytes())
)";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + d).c_str()), 0);
  for (const char *name : {"wide.tif", "tall.bmp", "pal.bmp"}) {
    std::vector<BYTE> want = ReadAll(d + "/" + name + ".want");
    ASSERT_GT(want.size(), 2u) << name;
    CPaletteItem item((d + "/" + name).c_str());
    ASSERT_TRUE(item.m_dib) << name;
    EXPECT_EQ(item.m_width, want[0]) << name;
    EXPECT_EQ(item.m_height, want[1]) << name;
    EXPECT_TRUE(Rows(item) == std::vector<BYTE>(want.begin() + 2, want.end())) << name;
    EXPECT_EQ(item.m_dib->biXPelsPerMeter, 2835);
    EXPECT_EQ(item.m_dib->biSizeImage, DWORD(item.m_height * browse::DibStride(item.m_width)));
  }
  // a file that does not read gives an item without a picture
  std::ofstream(d + "/broken.tif") << "not a picture";
  CPaletteItem broken((d + "/broken.tif").c_str());
  EXPECT_EQ(broken.m_dib, nullptr);
}

// Every pixel type's sample: a 240 x 2 image (one thumbnail row from image row 0, columns 2i).
TEST(Browse, ThumbnailSamplesOfEachType) {
  PALETTEENTRY pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = PALETTEENTRY{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  struct Case {
    int type;
    BYTE row[6 * 8];  // the first bytes of image row 0
    int bgr[4][3];    // thumbnail pixels 0 .. 3 (image columns 0, 2, 4, 6)
  } cases[] = {
      {1, {0xA0}, {{255, 255, 255}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}}},  // bits 1 0 1 0 0 ...: white, black
      {2, {0x12, 0x34, 0x56, 0x78}, {{0, 254, 1}, {1, 252, 3}, {2, 250, 5}, {3, 248, 7}}},
      {4, {10, 0, 20, 0, 30, 0, 40}, {{5, 245, 10}, {10, 235, 20}, {15, 225, 30}, {20, 215, 40}}},
      {8, {10, 0, 20, 0, 30, 0, 40}, {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}}},
      {32, {0x11, 0x22, 0, 0, 0x33, 0x44}, {{0x22, 0x22, 0x22}, {0x44, 0x44, 0x44}, {0, 0, 0}, {0, 0, 0}}},
      {64, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 7, 8, 9, 10, 11, 12}, {{2, 4, 6}, {8, 10, 12}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const Case &c : cases) {
    ZkWA2000::WA *wa = NewWA(c.type, 240, 2, nullptr);
    ASSERT_TRUE(wa);
    if (c.type == 1 || c.type == 2 || c.type == 4) wa->SetPaletteEntries(0, c.type == 1 ? 2 : c.type == 2 ? 16 : 256, pal);
    {
      WAPIX px(wa, 1);
      std::memcpy(px.GetAccessToRow(0), c.row, std::min<size_t>(sizeof c.row, size_t(wa->GetBPLine())));
    }
    CPaletteItem item;
    item.MakeThumbnail(wa);
    ASSERT_EQ(item.m_width, 120);
    ASSERT_EQ(item.m_height, 1);
    std::vector<BYTE> r = Rows(item);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(r[size_t(3 * i + k)], c.bgr[i][k]) << "type " << c.type << " px " << i;
    wa->Release();
  }
}

// Layered files the reader cannot take (cut short, empty, a folder of that name) give items
// without a thumbnail, drawn as a cross; nothing escapes to the palette's window.
TEST(Browse, UnreadableLayeredFilesHaveNoThumbnail) {
  const std::string dir = BrowseDir() + "/unreadable";
  std::filesystem::create_directories(dir + "/folder.lvd");
  std::ofstream(dir + "/empty.lvd", std::ios::binary).close();
  std::ofstream(dir + "/short.psd", std::ios::binary).write("8BPS\0\1\0\0", 8);
  for (const char *name : {"folder.lvd", "empty.lvd", "short.psd"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/" + name;
    std::unique_ptr<CPaletteItem> item;
    EXPECT_NO_THROW(item = std::make_unique<CPaletteItem>(path.c_str()));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->m_dib, nullptr);
  }
}

TEST(Browse, CacheRoundTripAndPythonFiles) {
  const std::string d = BrowseDir();
  browse::Cache c;
  ZkWA2000::WA *wa = NewWA(16, 64, 48, nullptr);
  {
    WAPIX px(wa, 1);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) px.SetPixel(x, y, WORD(x * 4), WORD(y * 5), WORD(x ^ y));
  }
  auto *a = new CPaletteItem;
  a->MakeThumbnail(wa);
  a->m_timeLow = 0x89ABCDEF;
  a->m_timeHigh = 0x01D9ABCD;
  a->m_selected = 1;
  wa->Release();
  auto *flat = new CPaletteItem;  // a side rounded to 0: a bitmap without pixels
  ZkWA2000::WA *line = NewWA(16, 1000, 5, nullptr);
  flat->MakeThumbnail(line);
  line->Release();
  EXPECT_EQ(flat->m_height, 0);
  c["/pics/a.tif"] = a;
  c["/pics/flat.tif"] = flat;
  c["/pics/none.tif"] = new CPaletteItem;
  const std::string path = d + "/cache/LVBRWS.TMP";
  ASSERT_TRUE(browse::StoreCache(path, c));
  browse::Cache back;
  browse::LoadCache(path, back);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back["/pics/a.tif"]->m_timeLow, 0x89ABCDEFu);
  EXPECT_EQ(back["/pics/a.tif"]->m_timeHigh, 0x01D9ABCDu);
  EXPECT_EQ(back["/pics/a.tif"]->m_selected, 0);
  EXPECT_TRUE(Rows(*back["/pics/a.tif"]) == Rows(*a));
  EXPECT_EQ(back["/pics/flat.tif"]->m_dib, nullptr);  // drawn as a red cross from now on
  EXPECT_EQ(back["/pics/flat.tif"]->m_width, 120);
  EXPECT_EQ(back["/pics/none.tif"]->m_dib, nullptr);

  // Python reads the file as the archive layout says and writes good and bad files
  const std::string script = d + "/cache.py";
  std::ofstream(script) << R"(import struct, sys
d = sys.argv[1]
data = open(d + "/cache/LVBRWS.TMP", "rb").read()
n, = struct.unpack_from("<H", data, 0); at = 2
seen = []
for i in range(n):
    l = data[at]; key = data[at + 1:at + 1 + l].decode(); at += 1 + l
    tag, = struct.unpack_from("<H", data, at); at += 2
    if tag == 0xFFFF:
        schema, nl = struct.unpack_from("<HH", data, at); at += 4
        assert schema == 1 and data[at:at + nl] == b"CPaletteItem"; at += nl
    else:
        assert tag == 0x8001
    lo, hi, w, h = struct.unpack_from("<IIII", data, at); at += 16
    if w and h:
        hs, hw, hh, planes, bpp = struct.unpack_from("<IiiHH", data, at)
        assert (hs, hw, hh, planes, bpp) == (40, w, h, 1, 24)
        at += 40 + h * ((w * 3 + 3) // 4 * 4)
    seen.append((key, w, h))
assert at == len(data), (at, len(data))
print(seen)

def item(lo, hi, w, h, bits=True, hdr=None):
    b = struct.pack("<IIII", lo, hi, w, h)
    if w and h and bits:
        stride = (w * 3 + 3) // 4 * 4
        b += hdr if hdr is not None else struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, h * stride, 2835, 2835, 0, 0)
        b += bytes((i * 7) % 256 for i in range(h * stride))
    return b
def key(s):
    s = s.encode(); return bytes([len(s)]) + s
cls = struct.pack("<HHH", 0xFFFF, 1, 12) + b"CPaletteItem"
good = struct.pack("<H", 2) + key("/x/one.png") + cls + item(1, 2, 4, 3) + key("/x/two.png") + struct.pack("<H", 0x8001) + item(3, 4, 0, 0)
open(d + "/good.tmp", "wb").write(good)
bad = {
 "count": struct.pack("<HI", 0xFFFF, 0x7FFFFFFF) + key("/x/one.png") + cls + item(1, 2, 4, 3),
 "keylen": struct.pack("<H", 1) + b"\xff\xf0\xff/x",
 "wide": struct.pack("<H", 1) + key("/x/w") + cls + item(1, 2, 200, 3),
 "short": (struct.pack("<H", 1) + key("/x/s") + cls + item(1, 2, 120, 90))[:-5],
 "header": struct.pack("<H", 1) + key("/x/h") + cls + item(1, 2, 4, 3, hdr=struct.pack("<IiiHHIIiiII", 40, 4, 3, 1, 8, 0, 0, 0, 0, 0, 0)),
 "class": struct.pack("<H", 1) + key("/x/c") + struct.pack("<HHH", 0xFFFF, 1, 12) + b"CPaletteItex" + item(1, 2, 0, 0),
 "schema": struct.pack("<H", 1) + key("/x/c") + struct.pack("<HHH", 0xFFFF, 2, 12) + b"CPaletteItem" + item(1, 2, 0, 0),
 "backref": struct.pack("<H", 2) + key("/x/a") + cls + item(1, 2, 0, 0) + key("/x/b") + struct.pack("<H", 2),
 "dupkey": struct.pack("<H", 2) + key("/x/a") + cls + item(1, 2, 0, 0) + key("/x/a") + struct.pack("<H", 0x8001) + item(1, 2, 0, 0),
 "null": struct.pack("<H", 1) + key("/x/a") + struct.pack("<H", 0),
 "empty": b"",
}
for k, v in bad.items():
    open(d + "/bad_" + k + ".tmp", "wb").write(v)
)";
  std::string seen = ShellTest::Run("/usr/bin/python3 " + script + " " + d);
  EXPECT_EQ(seen, "[('/pics/a.tif', 120, 90), ('/pics/flat.tif', 120, 0), ('/pics/none.tif', 0, 0)]");
  browse::Cache good;
  browse::LoadCache(d + "/good.tmp", good);
  ASSERT_EQ(good.size(), 2u);
  EXPECT_EQ(good["/x/one.png"]->m_width, 4);
  EXPECT_EQ(good["/x/one.png"]->m_timeHigh, 2u);
  EXPECT_TRUE(good["/x/one.png"]->m_dib);
  EXPECT_EQ(good["/x/two.png"]->m_timeLow, 3u);
  for (const char *k : {"count", "keylen", "wide", "short", "header", "class", "schema", "backref", "dupkey", "null", "empty"}) {
    browse::Cache bad;
    bad["/kept"] = new CPaletteItem;
    browse::LoadCache(d + "/bad_" + k + ".tmp", bad);
    EXPECT_TRUE(bad.empty()) << k;
  }
  browse::Cache missing;
  browse::LoadCache(d + "/nothing/LVBRWS.TMP", missing);
  EXPECT_TRUE(missing.empty());
  browse::FreeCache(c);
  browse::FreeCache(back);
  browse::FreeCache(good);
}

// A cache that cannot be written whole (the file size limit standing in for a full disk, a
// folder that takes no new file) fails with the system's error and leaves the cache it was to
// replace as it was, and nothing else beside it.
TEST(Browse, AFailedCacheStoreKeepsTheOldCache) {
  browse::Cache c;
  for (int i = 0; i < 200; ++i) c["/pics/picture-number-" + std::to_string(i) + ".tif"] = new CPaletteItem;
  for (bool fullDisk : {true, false}) {
    SCOPED_TRACE(fullDisk ? "size limit" : "read-only folder");
    const std::string folder = BrowseDir() + (fullDisk ? "/full" : "/ro");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/LVBRWS.TMP";
    std::ofstream(path) << "old cache";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (fullDisk) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim = {256, 256};
        setrlimit(RLIMIT_FSIZE, &lim);
      } else {
        if (geteuid() == 0 &&
            (chown(folder.c_str(), 65534, 65534) || setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534)))
          _exit(3);
        chmod(folder.c_str(), 0500);
      }
      SetLastError(0);
      const bool stored = browse::StoreCache(path, c);
      const DWORD err = GetLastError();
      _exit(!stored && err == (fullDisk ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    chmod(folder.c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stored, or failed without the system's error";
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"LVBRWS.TMP"}) << "a partial file left behind";
    const std::vector<BYTE> old = ReadAll(path);
    EXPECT_EQ(std::string(old.begin(), old.end()), "old cache");
  }
  browse::FreeCache(c);
}

TEST(Browse, CachePathAndExtensions) {
  const char *old = std::getenv("XDG_CACHE_HOME");
  std::string keep = old ? old : "";
  setenv("XDG_CACHE_HOME", "/tmp/xdgc", 1);
  EXPECT_EQ(browse::CachePath(), "/tmp/xdgc/lumivex/LVBRWS.TMP");
  setenv("XDG_CACHE_HOME", "relative", 1);  // not absolute: ignored, as the base directory rules say
  EXPECT_EQ(browse::CachePath(), std::string(std::getenv("HOME")) + "/.cache/lumivex/LVBRWS.TMP");
  if (old)
    setenv("XDG_CACHE_HOME", keep.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
  struct Case {
    const char *path;
    bool shown;
  } cases[] = {{"/p/a.LVD", true},     {"/p/a.psd", true},  {"/p/a.tif", true}, {"/p/a.BMP", true},
               {"/p/a.0", false},      {"/p/noext", false}, {"/p/a.t", false},  {"/p.tif/name", false},
               {"/p/a.tif.bak", false}, {"/p/a.", false}};
  for (const Case &c : cases) EXPECT_EQ(browse::IsShownFile(c.path), c.shown) << c.path;
  // the text the palette searched held ".0" (in "5.0"); a whole pattern does not
  EXPECT_NE(browse::ReadFormatsText().find(".0"), std::string::npos);
}

TEST(Browse, Grid) {
  EXPECT_EQ(browse::Columns(100), 1);
  EXPECT_EQ(browse::Columns(420), 3);
  struct Scroll {
    int count, columns, max;
  } scrolls[] = {{0, 3, 0}, {2, 3, 0}, {3, 3, 0}, {4, 3, 1}, {7, 3, 2}, {9, 3, 2}};
  for (const Scroll &s : scrolls) EXPECT_EQ(browse::ScrollMax(s.count, s.columns), s.max) << s.count;
  struct Hit {
    int x, y, scroll, count, item;
  } hits[] = {{10, 10, 0, 5, 0},   {150, 10, 0, 5, 1}, {290, 130, 0, 5, -1},  // row 1, column 2 = item 5: none
              {10, 130, 0, 5, 3},  {10, 10, 1, 5, 3},  {430, 10, 0, 5, -1},  // right of the last column
              {150, 130, 0, 5, 4}, {150, 250, 0, 5, -1}};
  for (const Hit &h : hits) EXPECT_EQ(browse::HitItem(h.x, h.y, h.scroll, 3, h.count), h.item) << h.x << "," << h.y;
}

// The palette window over a stand-in of the open dialog's questions: the scroll range reaches
// the last row, the context menu's commands (delete the cache file, then closing writes it
// again; refresh drops entries of missing files).
TEST(Browse, PaletteScrollAndCacheCommands) {
  const std::string d = BrowseDir() + "/pal";
  std::filesystem::create_directories(d);
  setenv("XDG_CACHE_HOME", (BrowseDir() + "/pcache").c_str(), 1);
  auto *p = new CBrowsePalette;
  RECT at{0, 0, 300, 260};
  ASSERT_TRUE(p->Create(nullptr, "Browse", WS_POPUP | WS_CAPTION | WS_VSCROLL, at, nullptr));
  // seven items: the last row can be scrolled to
  for (int i = 0; i < 7; ++i) {
    std::string f = d + "/f" + std::to_string(i) + ".tif";
    p->m_files.push_back(f);
    p->m_cache[f] = new CPaletteItem;
  }
  RECT c;
  GetClientRect(p->m_hWnd, &c);
  SendMessageA(p->m_hWnd, WM_SIZE, 0, MAKELPARAM(c.right, c.bottom));
  GetClientRect(p->m_hWnd, &c);  // the scroll bar may have taken its width
  const int cols = browse::Columns(c.right);
  EXPECT_EQ(p->ScrollMax(), (7 - 1) / cols);
  SendMessageA(p->m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(p->ScrollPos(), (7 - 1) / cols);
  SendMessageA(p->m_hWnd, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(p->ScrollPos(), (7 - 1) / cols);  // held to the range
  SendMessageA(p->m_hWnd, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(p->ScrollPos(), 0);
  // the entries' files are missing: "Refresh All Data Base" drops them, the changed flag stays
  p->m_changed = 0;
  SendMessageA(p->m_hWnd, WM_COMMAND, 32913, 0);
  EXPECT_TRUE(p->m_cache.empty());
  EXPECT_EQ(p->m_changed, 0);
  // "Delete Data Base File" marks the cache changed: closing with saving on writes it again
  p->m_cache[d + "/kept.tif"] = new CPaletteItem;
  SendMessageA(p->m_hWnd, WM_COMMAND, 32914, 0);
  EXPECT_EQ(p->m_changed, 1);
  SendMessageA(p->m_hWnd, WM_COMMAND, 32912, 0);  // saving toggled off and on again
  EXPECT_EQ(p->m_saveOnExit, 0);
  SendMessageA(p->m_hWnd, WM_COMMAND, 32912, 0);
  p->DestroyWindow();  // the palette goes with its window
  browse::Cache back;
  browse::LoadCache(browse::CachePath(), back);
  EXPECT_EQ(back.size(), 1u);
  EXPECT_EQ(back.count(d + "/kept.tif"), 1u);
  browse::FreeCache(back);
  EXPECT_EQ(AfxGetApp()->GetProfileInt("Browse", "SAVEDB", 0), 1u);
  unsetenv("XDG_CACHE_HOME");
}

// The context menu, as it drops over a palette owned by a frame (the open dialog's main
// window): its three items can be chosen, "Save Data Base On Exit" checked as the setting
// stands, and each item's command does its work.
TEST(Browse, ContextMenuItemsAreEnabledAndFollowTheSetting) {
  auto *owner = new CFrameWnd;
  ASSERT_TRUE(owner->Create(nullptr, "Owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
  setenv("XDG_CACHE_HOME", (BrowseDir() + "/mcache").c_str(), 1);
  auto *p = new CBrowsePalette;
  ASSERT_TRUE(p->Create(nullptr, "Browse", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VSCROLL, CRect(0, 0, 200, 200), owner));
  HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(149));
  ASSERT_TRUE(menu);
  HMENU sub = GetSubMenu(menu, 0);
  ASSERT_EQ(GetMenuItemID(sub, 0), 32913u);
  ASSERT_EQ(GetMenuItemID(sub, 1), 32912u);
  ASSERT_EQ(GetMenuItemID(sub, 2), 32914u);
  for (int saving : {1, 0}) {
    SCOPED_TRACE(saving);
    p->m_saveOnExit = saving;
    SendMessageA(p->m_hWnd, WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(0, FALSE));
    for (UINT id : {32913u, 32912u, 32914u}) {
      SCOPED_TRACE(id);
      EXPECT_EQ(GetMenuState(sub, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED), 0u);
    }
    EXPECT_EQ(GetMenuState(sub, 32912, MF_BYCOMMAND) & MF_CHECKED, saving ? UINT(MF_CHECKED) : 0u);
  }
  DestroyMenu(menu);
  // the commands as the menu sends them
  const std::string gone = BrowseDir() + "/menu-gone.tif";
  p->m_cache[gone] = new CPaletteItem;
  SendMessageA(p->m_hWnd, WM_COMMAND, 32913, 0);
  EXPECT_EQ(p->m_cache.count(gone), 0u);
  SendMessageA(p->m_hWnd, WM_COMMAND, 32912, 0);
  EXPECT_EQ(p->m_saveOnExit, 1);
  std::filesystem::create_directories(std::filesystem::path(p->m_cachePath).parent_path());
  std::ofstream(p->m_cachePath) << "old";
  ASSERT_TRUE(std::filesystem::exists(p->m_cachePath));
  p->m_changed = 0;
  SendMessageA(p->m_hWnd, WM_COMMAND, 32914, 0);
  EXPECT_FALSE(std::filesystem::exists(p->m_cachePath));
  EXPECT_EQ(p->m_changed, 1);
  p->DestroyWindow();
  owner->DestroyWindow();
  unsetenv("XDG_CACHE_HOME");
}
