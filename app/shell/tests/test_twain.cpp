// Scanning through the source manager module over SANE's test backend (its options set in
// the test.conf of the tests' SANE folder): each acquired image equals, pixel by pixel, what
// scanimage of sane-utils gives for the same device and options; SANE's errors become the
// TWAIN error texts; the device dialog.
#include <dlfcn.h>
#include <dlgscript.h>
#include <sane/sane.h>
#include <strings.h>

#include <array>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <thread>

#include <layer.h>
#include <lvex40doc.h>

#include "docopen.h"
#include "shelltest.h"
#include "twainacq.h"

// SANE keeps a few strings of its backends past sane_exit. Its libraries stay mapped for the
// life of the test process (so that the leak checker can name them) and are left out of the
// leak report; every suite of the program opens the source manager at start-up.
extern "C" const char *__lsan_default_suppressions() { return "leak:libsane\nleak:libfontconfig.so\n"; }

namespace {

struct TwSaneKept {
  TwSaneKept() {
    void *sane = dlopen("libsane.so.1", RTLD_NOW);
    Dl_info info{};
    if (!sane || !dladdr(dlsym(sane, "sane_init"), &info) || !info.dli_fname) return;
    std::string dir = info.dli_fname;
    dir = dir.substr(0, dir.rfind('/'));
    dlopen((dir + "/sane/libsane-test.so.1").c_str(), RTLD_NOW);
  }
} g_twSaneKept;

CMainFrame *TwFrame() { return App().m_mainFrame; }

// The backend's options for the next opening of the source manager.
void TwConfigure(const std::string &options, int devices = 2) {
  CloseTwainSession();
  std::ofstream(ShellTest::dir + "/sane/test.conf")
      << "number_of_devices " << devices << "\nresolution 50\ntest-picture \"Color pattern\"\n"
      << options;
}

// An image as rows of R, G, B from the top.
struct TwImage {
  int w = 0, h = 0;
  std::vector<std::array<int, 3>> px;
  std::array<int, 3> at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

// scanimage's picture of test:0 with the configured options (netpbm), as the program shows
// it: bitmaps' white as `white`, 16-bit samples by their high byte.
TwImage TwScanimage(int white) {
  const std::string file = ShellTest::dir + "/scan.pnm";
  // scanimage can hang at its exit while SANE unloads a backend, after its picture is out:
  // unbuffered output, and a time limit instead of waiting for it
  ShellTest::Run("SANE_CONFIG_DIR='" + ShellTest::dir + "/sane' timeout -s KILL 60 stdbuf -o0 scanimage -d test:0 --format=pnm > '" +
                 file + "' 2>/dev/null");
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 1;
  auto word = [&in]() {
    std::string t;
    while (in >> t && t[0] == '#') std::getline(in, t);
    return t;
  };
  magic = word();
  w = std::stoi(word());
  h = std::stoi(word());
  if (magic != "P4") maxval = std::stoi(word());
  in.get();
  TwImage im;
  im.w = w, im.h = h;
  const int bytes = maxval > 255 ? 2 : 1;
  for (int y = 0; y < h; ++y) {
    std::vector<unsigned char> row(magic == "P4"   ? size_t(w + 7) / 8
                                   : magic == "P5" ? size_t(w) * size_t(bytes)
                                                   : size_t(w) * 3 * size_t(bytes));
    in.read(reinterpret_cast<char *>(row.data()), std::streamsize(row.size()));
    for (int x = 0; x < w; ++x) {
      auto sample = [&](size_t i) { return bytes == 2 ? row[2 * i] : row[i]; };  // big-endian: high byte first
      if (magic == "P4") {
        const int v = (row[size_t(x) / 8] >> (7 - x % 8)) & 1 ? 0 : white;
        im.px.push_back({v, v, v});
      } else if (magic == "P5") {
        const int v = sample(size_t(x));
        im.px.push_back({v, v, v});
      } else {
        im.px.push_back({sample(3 * size_t(x)), sample(3 * size_t(x) + 1), sample(3 * size_t(x) + 2)});
      }
    }
  }
  return im;
}

// The image of a document's active layer, from the top.
TwImage TwDocument(CLvex40Doc *d, int *xres = nullptr) {
  TwImage im;
  CLayer *l = d ? d->GetActiveLayer() : nullptr;
  ZkWA2000::WA *wa = l ? l->GetImage() : nullptr;
  if (!wa) return im;
  im.w = wa->GetW(), im.h = wa->GetH();
  if (xres) *xres = int(wa->GetXRes());
  {
    auto acc = wa->GetAccess();
    for (int y = 0; y < im.h; ++y) {
      const BYTE *row = acc->GetReadRow(im.h - 1 - y);
      for (int x = 0; x < im.w; ++x) im.px.push_back({row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
  }
  wa->Release();
  return im;
}

// An acquisition from test:0 run through the program's loop: the new document or null.
CLvex40Doc *TwAcquire(int mode, const char *device = "test:0") {
  const size_t before = docwin::Documents().size();
  if (!StartTwainAcquisition(TwFrame()->m_hWnd, mode, 1, device)) return nullptr;
  ShellTest::Pump();
  const std::vector<CLvex40Doc *> docs = docwin::Documents();
  return docs.size() == before + 1 ? docs.back() : nullptr;
}

// The message boxes shown while f runs: caption and text.
std::vector<std::pair<std::string, std::string>> TwBoxes(const std::function<void()> &f) {
  static std::vector<std::pair<std::string, std::string>> shown;
  shown.clear();
  LvSetMessageBoxHandler(
      [](HWND, LPCSTR text, LPCSTR caption, UINT, void *) {
        shown.emplace_back(caption ? caption : "", text ? text : "");
        return IDOK;
      },
      nullptr);
  f();
  LvSetMessageBoxHandler(nullptr, nullptr);
  return shown;
}

void TwCloseAll() {
  for (CLvex40Doc *d : docwin::Documents()) App().CloseDocument(d);
}

}  // namespace

TEST(TwainAcquire, EachScanEqualsScanimagePixelByPixel) {
  ASSERT_FALSE(ShellTest::Run("command -v scanimage").empty()) << "sane-utils is needed";
  struct Case {
    const char *options;
    int mode;
    int white;  // a bitmap's white in the program's image
  } cases[] = {
      {"mode Gray\ndepth 8\n", kTwainMemory, 0},
      {"mode Color\ndepth 8\n", kTwainMemory, 0},
      {"mode Color\ndepth 8\nthree-pass true\n", kTwainMemory, 0},   // planar strips
      {"mode Color\ndepth 8\nthree-pass true\nthree-pass-order GBR\n", kTwainNative, 0},
      {"mode Gray\ndepth 1\n", kTwainMemory, 128},                    // 1-bit samples: 0 or 128
      {"mode Gray\ndepth 1\n", kTwainNative, 255},                    // a black and white bitmap
      {"mode Gray\ndepth 16\n", kTwainMemory, 0},                     // over 8 bits: native
      {"mode Color\ndepth 16\n", kTwainNative, 0},
      {"mode Color\ndepth 8\n", kTwainNative, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.options) + (c.mode == kTwainNative ? "native" : "memory"));
    TwConfigure(c.options);
    const TwImage want = TwScanimage(c.white);
    ASSERT_GT(want.w, 0);
    std::vector<std::pair<std::string, std::string>> boxes;
    CLvex40Doc *doc = nullptr;
    boxes = TwBoxes([&] { doc = TwAcquire(c.mode); });
    EXPECT_TRUE(boxes.empty()) << boxes.front().second;
    ASSERT_TRUE(doc);
    int xres = 0;
    const TwImage got = TwDocument(doc, &xres);
    ASSERT_EQ(got.w, want.w);
    ASSERT_EQ(got.h, want.h);
    EXPECT_EQ(xres, 50);
    int differ = 0;
    for (int y = 0; y < want.h; ++y)
      for (int x = 0; x < want.w; ++x)
        if (got.at(x, y) != want.at(x, y) && differ++ < 3)
          ADD_FAILURE() << "at " << x << "," << y << ": " << got.at(x, y)[0] << " " << got.at(x, y)[1] << " "
                        << got.at(x, y)[2] << " for " << want.at(x, y)[0] << " " << want.at(x, y)[1] << " "
                        << want.at(x, y)[2];
    EXPECT_EQ(differ, 0);
    // a source without a user interface is done after its image: the connection is closed
    EXPECT_FALSE(IsTwainSourceEnabled());
    EXPECT_FALSE(IsTwainManagerOpen());
    TwCloseAll();
  }
}

TEST(TwainAcquire, SaneErrorsGiveTheTwainErrorTexts) {
  struct Case {
    const char *status;
    const char *caption, *text;  // null: no box
  } cases[] = {
      {"SANE_STATUS_DEVICE_BUSY", "TWAIN Error", "Sorry the TWAIN Source test:0 is already in use."},
      {"SANE_STATUS_INVAL", "TWAIN Error", "Sorry, bad value."},
      {"SANE_STATUS_NO_MEM", "TWAIN Error", "Sorry, there is not enough memory to Acquire."},
      {"SANE_STATUS_UNSUPPORTED", "TWAIN Error", "Sorry, protocol error has occurred."},
      // the device's own states are told by the source itself, and the program adds nothing
      {"SANE_STATUS_JAMMED", "test:0", "Document feeder jammed"},
      {"SANE_STATUS_NO_DOCS", "test:0", "Document feeder out of documents"},
      {"SANE_STATUS_COVER_OPEN", "test:0", "Scanner cover is open"},
      {"SANE_STATUS_IO_ERROR", "test:0", "Error during device I/O"},
      {"SANE_STATUS_CANCELLED", nullptr, nullptr},  // a cancelled transfer makes no image
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    for (int mode : {kTwainMemory, kTwainNative}) {
      TwConfigure(std::string("mode Gray\ndepth 8\nread-status-code \"") + c.status + "\"\n");
      CLvex40Doc *doc = nullptr;
      const auto boxes = TwBoxes([&] { doc = TwAcquire(mode); });
      EXPECT_FALSE(doc);
      if (!c.text) {
        EXPECT_TRUE(boxes.empty());
      } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, c.caption);
        EXPECT_EQ(boxes[0].second, c.text);
      }
      // the failed scan leaves nothing open: the next one can begin
      EXPECT_FALSE(IsTwainSourceEnabled());
      EXPECT_FALSE(IsTwainManagerOpen());
    }
  }
  TwConfigure("mode Gray\ndepth 8\n");
  EXPECT_TRUE(TwAcquire(kTwainMemory));
  TwCloseAll();
}

// SANE's backends end their reader thread with an asynchronous cancel. The "lvstall" backend's
// reader holds a lock for half a second after it starts, as a thread inside the memory allocator
// does; cancelled then, it would leave the lock held and the next scan would find the device busy
// (the allocator's lock would hold up the whole program). The failed read waits for the reader.
TEST(TwainAcquire, AFailedScanDoesNotCancelTheBackendsReaderWhileItHoldsALock) {
  CloseTwainSession();
  const std::string conf = ShellTest::dir + "/sane/dll.conf";
  std::ofstream(conf) << "lvstall\n";
  const char *old = getenv("LD_LIBRARY_PATH");
  const std::string kept = old ? old : "";
  setenv("LD_LIBRARY_PATH", (std::string(LV_SANE_TEST_BACKENDS) + (old ? ":" + kept : "")).c_str(), 1);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto boxes = TwBoxes([] { EXPECT_FALSE(TwAcquire(kTwainMemory, "lvstall:0")); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second, "Sorry, bad value.");
    EXPECT_FALSE(IsTwainManagerOpen());
  }
  if (old) setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
  else unsetenv("LD_LIBRARY_PATH");
  std::ofstream(conf) << "test\n";
}

TEST(TwainAcquire, AFrameThatEndsEarlyIsWhiteBelowItsLastLine) {
  TwConfigure("mode Gray\ndepth 8\nread-status-code \"SANE_STATUS_EOF\"\n");
  CLvex40Doc *doc = nullptr;
  EXPECT_TRUE(TwBoxes([&] { doc = TwAcquire(kTwainMemory); }).empty());
  ASSERT_TRUE(doc);
  const TwImage got = TwDocument(doc);
  ASSERT_GT(got.w, 0);
  EXPECT_EQ(got.at(0, 0), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(got.at(got.w - 1, got.h - 1), (std::array<int, 3>{255, 255, 255}));
  TwCloseAll();
}

// While it scans, the source shows a window of its own (the device's name as its title, the lines
// read, Cancel) over its disabled owner. Cancel part way stops the scan: the transfer ends
// cancelled, with no image and no box, the window is gone, the owner enabled again, and the next
// scan gives the whole picture.
namespace {

struct TwScanSeen {
  HWND window = nullptr;
  bool ownerDisabled = false;
  std::string text;  // the window's line when Cancel was clicked
};
TwScanSeen g_twScanSeen;

void CALLBACK TwCancelPartWay(HWND, UINT, UINT_PTR, DWORD) {
  HWND w = FindWindowA("LvTwainScan", "test:0");
  if (!w || g_twScanSeen.window) return;
  char text[96] = "";
  GetWindowTextA(GetDlgItem(w, 100), text, sizeof text);
  int line = 0;
  if (sscanf(text, "Scanning: line %d", &line) != 1 || line < 3) return;  // some of the page read
  g_twScanSeen = {w, !IsWindowEnabled(TwFrame()->m_hWnd), text};
  SendMessageA(GetDlgItem(w, IDCANCEL), BM_CLICK, 0, 0);
}

}  // namespace

TEST(TwainAcquire, CancelInTheScannersWindowStopsTheScanWithNoImage) {
  struct Reset {
    ~Reset() { TwConfigure("read-delay false\n"); }  // the backend keeps its options
  } reset;
  struct Case {
    const char *options;
    int mode;
  } cases[] = {
      {"mode Gray\ndepth 8\n", kTwainMemory},                    // read as the strips ask
      {"mode Color\ndepth 8\n", kTwainNative},
      {"mode Color\ndepth 8\nthree-pass true\n", kTwainMemory},  // read whole first
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.options) + (c.mode == kTwainNative ? "native" : "memory"));
    TwConfigure(std::string(c.options) + "read-delay true\nread-delay-duration 50000\n");
    g_twScanSeen = TwScanSeen();
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, TwCancelPartWay);
    CLvex40Doc *doc = nullptr;
    const auto boxes = TwBoxes([&] { doc = TwAcquire(c.mode); });
    KillTimer(nullptr, timer);
    ASSERT_TRUE(g_twScanSeen.window) << "no window of the scanner's showed the lines read";
    EXPECT_TRUE(g_twScanSeen.ownerDisabled);
    EXPECT_FALSE(doc) << "a picture after Cancel at \"" << g_twScanSeen.text << "\"";
    EXPECT_TRUE(boxes.empty()) << boxes.front().second;
    EXPECT_FALSE(IsWindow(g_twScanSeen.window));
    EXPECT_TRUE(IsWindowEnabled(TwFrame()->m_hWnd));
    EXPECT_FALSE(IsTwainSourceEnabled());
    EXPECT_FALSE(IsTwainManagerOpen());
    TwCloseAll();
  }
  TwConfigure("mode Color\ndepth 8\nthree-pass false\nread-delay false\n");
  const TwImage want = TwScanimage(0);
  CLvex40Doc *doc = TwAcquire(kTwainMemory);
  ASSERT_TRUE(doc);
  const TwImage got = TwDocument(doc);
  EXPECT_EQ(got.w, want.w);
  EXPECT_EQ(got.h, want.h);
  EXPECT_TRUE(got.px == want.px);
  TwCloseAll();
}

TEST(TwainAcquire, ErrorBoxWithoutAManagerAndUnknownSources) {
  CloseTwainSession();
  auto boxes = TwBoxes([] { ShowTwainError(nullptr); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "TWAIN Error");
  EXPECT_EQ(boxes[0].second.rfind("Sorry, could not find the TWAIN Source Manager (TWAIN.DLL).", 0), 0u);
  // a fixed text is shown unchanged, trailing spaces too
  boxes = TwBoxes([] { ShowTwainError("Incompatible TWAIN Source.   "); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, "Incompatible TWAIN Source.   ");
  // a source the manager does not have: no source found, and the manager is closed again
  TwConfigure("");
  boxes = TwBoxes([] { EXPECT_FALSE(StartTwainAcquisition(TwFrame()->m_hWnd, kTwainMemory, 1, "flatbed:9")); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].second, "Sorry, no TWAIN Source found in the TWAIN directory.  Refer to your TWAIN Source "
                             "installation instructions.");
  EXPECT_FALSE(IsTwainManagerOpen());
  // the listing opens the manager and leaves it open
  char name[33];
  ASSERT_TRUE(GetFirstTwainSource(name));
  EXPECT_STREQ(name, "test:0");
  ASSERT_TRUE(GetNextTwainSource(name));
  EXPECT_STREQ(name, "test:1");
  EXPECT_FALSE(GetNextTwainSource(name));
  ASSERT_TRUE(GetDefaultTwainSource(name));
  EXPECT_STREQ(name, "test:0");
  EXPECT_TRUE(IsTwainManagerOpen());
  CloseTwainSession();
}

// Without "TWAIN_32.DLL" in the program's folder the frame's start says so (string 4) and lists
// no device; so does every listing. The test runs itself (a link to this program, in a folder
// holding links to everything beside it but the module) with LVSHELL_NO_TWAIN_MODULE set.
TEST(TwainAcquire, WithoutTheManagerModuleTheProgramListsNoScanner) {
  const std::string notFound =
      "Sorry, could not find the TWAIN Source Manager (TWAIN.DLL).  Please copy the TWAIN Source Manager from your "
      "Program Disk to your Windows directory.";
  auto twainBoxes = [&notFound]() {
    int n = 0;
    for (int k = 0; k < LvGetMessageBoxCount(); ++k) {
      LVMSGBOXRECORD r{};
      if (LvGetMessageBox(k, &r) && std::string(r.caption) == "TWAIN Error") {
        EXPECT_EQ(r.text, notFound);
        ++n;
      }
    }
    return n;
  };
  if (getenv("LVSHELL_NO_TWAIN_MODULE")) {
    // the frame's start: the manager could not be opened, so no sources and no devices
    EXPECT_GE(twainBoxes(), 1);
    EXPECT_TRUE(TwFrame()->m_twainDevices.empty());
    EXPECT_FALSE(IsTwainManagerOpen());
    LvClearMessageBoxes();
    char name[33] = "";
    EXPECT_FALSE(GetFirstTwainSource(name));
    EXPECT_FALSE(GetDefaultTwainSource(name));
    EXPECT_EQ(twainBoxes(), 2);
    EXPECT_FALSE(IsTwainManagerOpen());
    return;
  }
  namespace fs = std::filesystem;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path program = self.parent_path();
  const fs::path folder = ShellTest::dir + "/nomodule";
  fs::create_directories(folder);
  for (const fs::directory_entry &e : fs::directory_iterator(program)) {
    const std::string name = e.path().filename().string();
    if (strcasecmp(name.c_str(), "twain_32.so") == 0 || strcasecmp(name.c_str(), "TWAIN_32.DLL") == 0) continue;
    if (e.path() == self) continue;
    fs::create_symlink(e.path(), folder / name);
  }
  // the program's folder is where the process's file is: a hard link, or a copy
  std::error_code ec;
  const fs::path copy = folder / self.filename();
  fs::create_hard_link(self, copy, ec);
  if (ec) fs::copy_file(self, copy);
  ASSERT_FALSE(fs::exists(folder / "twain_32.so"));
  const std::string out = ShellTest::Run("cd '" + folder.string() + "' && LVSHELL_NO_TWAIN_MODULE=1 '" + copy.string() +
                                         "' --gtest_filter=TwainAcquire.WithoutTheManagerModuleTheProgramListsNoScanner"
                                         " 2>&1; echo \"exit $?\"");
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.rfind('\n') + 1), "exit 0") << out;
  fs::remove_all(folder);
}

TEST(TwainAcquire, TheFramesDevicesAreTheStoredSourcesElseTheDefault) {
  TwConfigure("");
  CMainFrame *f = TwFrame();
  struct Case {
    const char *device0, *device1;
    std::vector<std::string> want;
  } cases[] = {
      {"", "", {"test:0"}},                    // nothing stored: the default source
      {"test:1", "Flatbed", {"test:1"}},        // only names the manager has
      {"Flatbed", "", {}},                      // none of them: no device at all
  };
  for (const Case &c : cases) {
    App().WriteProfileString("TWAIN", "DEVICE0", c.device0);
    App().WriteProfileString("TWAIN", "DEVICE1", c.device1);
    f->m_twainDevices.clear();
    f->InitTwainDevices();
    EXPECT_EQ(f->m_twainDevices, c.want) << c.device0;
  }
  App().WriteProfileString("TWAIN", "DEVICE0", "");
  App().WriteProfileString("TWAIN", "DEVICE1", "");
  f->m_twainDevices.clear();
  CloseTwainSession();
}

TEST(TwainAcquire, TheDeviceDialogChoosesAndTheFrameKeepsTen) {
  TwConfigure("", 12);
  CMainFrame *f = TwFrame();
  f->m_twainDevices = {"test:3"};
  auto select = [](int list, int index) {
    return dialogscript::Look([=](HWND d) { SendDlgItemMessageA(d, list, LB_SETCURSEL, WPARAM(index), 0); });
  };
  std::vector<std::string> shown[2];
  std::vector<dlgscript::Step> steps;
  steps.push_back(dialogscript::Look([&](HWND d) {
    for (int k = 0; k < 2; ++k) {
      HWND list = GetDlgItem(d, 1181 + k);
      for (int i = 0; i < int(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++i) {
        char b[64] = "";
        SendMessageA(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
        shown[k].push_back(b);
      }
    }
  }));
  // "< Remove" without a selection only beeps
  const int beeps = LvGetMessageBeepCount();
  steps.push_back(dlgscript::Click(1115));
  // test:3 goes back, then every source is chosen (the first available each time)
  steps.push_back(select(1182, 0));
  steps.push_back(dlgscript::Click(1115));
  for (int k = 0; k < 12; ++k) {
    steps.push_back(select(1181, 0));
    steps.push_back(dlgscript::Click(1183));
  }
  steps.push_back(dlgscript::Click(IDOK));
  dlgscript::Script script(steps);
  f->SendMessage(WM_COMMAND, ID_TWAIN_ADD, 0);
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  ASSERT_EQ(shown[0].size(), 11u);  // the manager's order, the chosen one apart
  EXPECT_EQ(shown[0][0], "test:0");
  EXPECT_EQ(shown[0][3], "test:4");
  EXPECT_EQ(shown[1], std::vector<std::string>{"test:3"});
  // the frame keeps the first ten, in the manager's order
  ASSERT_EQ(f->m_twainDevices.size(), 10u);
  EXPECT_EQ(f->m_twainDevices[0], "test:0");
  EXPECT_EQ(f->m_twainDevices[9], "test:9");
  // Cancel keeps the list
  dlgscript::Script cancel({dlgscript::Key(VK_ESCAPE)});
  f->SendMessage(WM_COMMAND, ID_TWAIN_ADD, 0);
  EXPECT_EQ(f->m_twainDevices.size(), 10u);
  f->m_twainDevices.clear();
  CloseTwainSession();
}

TEST(TwainAcquire, DeviceCommandsAcquireWithTheChosenProtocolAndWaitWhileBusy) {
  TwConfigure("mode Gray\ndepth 8\n");
  CMainFrame *f = TwFrame();
  f->m_twainDevices = {"test:1"};
  f->m_twainProtocol = 1;
  const size_t before = docwin::Documents().size();
  f->SendMessage(WM_COMMAND, ID_TWAIN_FIRST, 0);
  EXPECT_TRUE(IsTwainSourceEnabled());
  // while the source is enabled the TWAIN commands are off
  struct Probe : CCmdUI {
    BOOL enabled = TRUE;
    void Enable(BOOL on) override { enabled = on; }
  } probe;
  probe.m_nID = ID_TWAIN_FIRST;
  f->OnCmdMsg(ID_TWAIN_FIRST, int(CN_UPDATE_COMMAND_UI), &probe, nullptr);
  EXPECT_FALSE(probe.enabled);
  ShellTest::Pump();
  EXPECT_EQ(docwin::Documents().size(), before + 1);
  EXPECT_FALSE(IsTwainSourceEnabled());
  probe.enabled = FALSE;
  f->OnCmdMsg(ID_TWAIN_FIRST, int(CN_UPDATE_COMMAND_UI), &probe, nullptr);
  EXPECT_TRUE(probe.enabled);
  f->m_twainDevices.clear();
  TwCloseAll();
}

namespace {

// The source manager module's test controls: holding its search for devices (as a slow one)
// and whether one has not finished. The module stays loaded while the object lives.
struct TwSearch {
  HMODULE module = LoadLibraryA("TWAIN_32.DLL");
  void (*hold)(BOOL) = LvProc<void (*)(BOOL)>(GetProcAddress(module, "LvTwainTestHoldSearch"));
  BOOL (*searching)() = LvProc<BOOL (*)()>(GetProcAddress(module, "LvTwainTestSearching"));
  ~TwSearch() {
    if (hold) hold(FALSE);
    if (module) FreeLibrary(module);
  }
  // Lets the search go and waits for it to finish.
  bool Finish() {
    hold(FALSE);
    for (int k = 0; k < 2000 && searching(); ++k) Sleep(5);
    return !searching();
  }
};

// Whether the menu holds the command.
bool TwHasItem(HMENU menu, UINT id) {
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  return ::GetMenuItemInfoA(menu, id, FALSE, &info) != FALSE;
}

}  // namespace

TEST(TwainSearch, TheFrameAnswersWhileTheSourcesAreFoundAndListsThemWhenTheyCome) {
  TwConfigure("");
  ShellTest::Pump();  // news of earlier searches (the frame may open the manager for them)
  CloseTwainSession();
  TwSearch search;
  ASSERT_TRUE(search.hold && search.searching);
  CMainFrame *f = TwFrame();
  App().WriteProfileString("TWAIN", "DEVICE0", "test:1");
  f->m_twainDevices.clear();
  f->m_twainListed = FALSE;
  HMENU menu = ::CreateMenu();
  ::AppendMenuA(menu, MF_STRING, ID_TWAIN_NONE, "No TWAIN devices");
  // the frame's start: the manager opens and the search runs on while the frame works
  search.hold(TRUE);
  ASSERT_TRUE(OpenTwainDSM());
  EXPECT_TRUE(search.searching());
  f->SendMessage(WM_COMMAND, ID_TWAIN_MEMORY, 0);
  EXPECT_EQ(f->m_twainProtocol, 0);
  f->SendMessage(WM_INITMENU, WPARAM(menu), 0);
  ShellTest::Pump();
  EXPECT_TRUE(f->m_twainDevices.empty());
  EXPECT_TRUE(TwHasItem(menu, ID_TWAIN_NONE));
  EXPECT_FALSE(TwHasItem(menu, ID_TWAIN_FIRST));
  // closing now keeps the remembered devices it does not know yet
  f->WriteScannerSettings();
  EXPECT_EQ(std::string(App().GetProfileString("TWAIN", "DEVICE0", "").GetString()), "test:1");
  EXPECT_TRUE(search.searching());
  // the list comes: the frame's devices are made from it and the menu shows them
  ASSERT_TRUE(search.Finish());
  ShellTest::Pump();
  EXPECT_TRUE(f->m_twainListed);
  EXPECT_EQ(f->m_twainDevices, std::vector<std::string>{"test:1"});
  f->SendMessage(WM_INITMENU, WPARAM(menu), 0);
  EXPECT_FALSE(TwHasItem(menu, ID_TWAIN_NONE));
  char text[64] = "";
  ::GetMenuStringA(menu, ID_TWAIN_FIRST, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "test:1...");
  ::DestroyMenu(menu);
  f->m_twainProtocol = 1;
  f->m_twainDevices.clear();
  App().WriteProfileString("TWAIN", "DEVICE0", "");
  CloseTwainSession();
}

TEST(TwainSearch, ClosingDuringTheSearchWaitsForItAndTheNextOpeningListsAgain) {
  TwConfigure("", 3);
  TwSearch search;
  ASSERT_TRUE(search.hold && search.searching);
  char name[33];
  // the close waits for the search (SANE ends after it), here let go a moment later
  search.hold(TRUE);
  ASSERT_TRUE(OpenTwainDSM());
  std::thread later([&search] {
    Sleep(200);
    search.hold(FALSE);
  });
  CloseTwainSession();
  later.join();
  EXPECT_FALSE(IsTwainManagerOpen());
  EXPECT_FALSE(search.searching());
  ASSERT_TRUE(OpenTwainDSM());
  std::vector<std::string> names;
  for (BOOL more = GetFirstTwainSource(name); more; more = GetNextTwainSource(name)) names.emplace_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"test:0", "test:1", "test:2"}));
  // a scan waits for the search it needs
  TwConfigure("mode Gray\ndepth 8\n");
  search.hold(TRUE);
  ASSERT_TRUE(OpenTwainDSM());
  search.hold(FALSE);
  EXPECT_TRUE(TwAcquire(kTwainMemory));
  TwCloseAll();
  CloseTwainSession();
  // each of these openings gave the manager the program's identity as the frame set it, id 0
  // (the number the manager gives the program lasts for its session)
  auto given = LvProc<BOOL (*)(TW_IDENTITY *)>(GetProcAddress(search.module, "LvTwainTestAppIdentity"));
  TW_IDENTITY id{};
  ASSERT_TRUE(given && given(&id));
  EXPECT_EQ(id.Id, 0u);
  EXPECT_STREQ(id.ProductName, "Lumivex 5.0");
}
