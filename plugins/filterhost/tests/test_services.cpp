// What a filter reaches beyond its pixels: the colour picker (the user's choice through the
// colour dialog), pixels shown in a window, and the plug-in folders dialog's warning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <dlgscript.h>

#include <filesystem>
#include <memory>

#include "rig.h"
#include "testhost.h"

using fht::Rig;
using ZkWA2000::WA;

namespace {

// the runner over a small 24-bit image
struct Bound {
  Rig rig;
  std::unique_ptr<filterhost::ImageTileStore> store;
  WA *image = nullptr;
  // The sources point to the image and the store, so both are members and last as long as the runs
  // of a test.
  Bound() {
    image = fht::MakeWA(16, 4, 3, [](int x, int y, int c) { return (x * 40 + y * 7 + c) % 256; });
    store = std::make_unique<filterhost::ImageTileStore>(0, 4, 3);
    filterhost::Sources s;
    s.layer = {0, 0, 4, 3};
    s.image = image;
    s.store = store.get();
    s.maskRect = {0, 0, 4, 3};
    rig.inst.BindSources(s);
  }
  ~Bound() { image->Release(); }
};

// Returns the text from "pick " up to the end of its line, without the newline, or an empty string
// if the filter logged no pick.
std::string PickLine(const std::string &log) {
  const size_t at = log.find("pick ");
  return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
}

TEST(Services, ColourPickerAnswersTheUsersChoice) {
  HWND owner = dlgscript::MakeOwner();
  // Each case types the same three numbers, so the differences come from how the dialog is closed
  // and which colour space is asked for. Space 4 keeps the first value, 10, and zeroes the others;
  // it does not average them to 20.
  struct Case {
    bool ok;
    int space;
    const char *want;
  } cases[] = {{true, 0, "pick 0 10 20 30"},
               {false, 0, "pick 0 200 100 0"},  // cancelled: the background colour it started from
               {true, 4, "pick 0 10 0 0"}};     // a grey answer: one component
  for (const Case &c : cases) {
    Bound b;
    b.rig.inst.SetColours(RGB(200, 100, 0), RGB(1, 2, 3));
    b.rig.tf.set("pick", 1);
    b.rig.tf.set("pickspace", c.space);
    // The custom colour part has to be opened first, as the number fields belong to it.
    std::vector<dlgscript::Step> steps = {dlgscript::Click(COLOR_MIX), dlgscript::Type(COLOR_RED, "10"),
                                          dlgscript::Type(COLOR_GREEN, "20"), dlgscript::Type(COLOR_BLUE, "30")};
    // Escape comes after the typing, so the typed numbers must be discarded.
    steps.push_back(c.ok ? dlgscript::Ok() : dlgscript::Key(VK_ESCAPE));
    // The script has to be in place before Run, which does not return until the dialog is closed.
    dlgscript::Script user(steps);
    ASSERT_EQ(b.rig.inst.Run(owner, b.rig.Id("Suites"), 2, 1, nullptr), 0);
    // No step left over proves that the dialog really opened and took all the input.
    EXPECT_EQ(user.Left(), 0u);
    EXPECT_EQ(PickLine(b.rig.tf.Log()), c.want);
  }
  DestroyWindow(owner);
}

TEST(Services, DisplayPixelsInAWindow) {
  // 2 x 2 planar pixels (red 10 20 / 30 40, green 100.., blue 200..) shown at column 7, row 5
  struct Case {
    int mode, mask;
    // The expected colours at window points (7, 5), (8, 5) and (7, 6): the origin, its right
    // neighbour and the pixel below.
    COLORREF p00, p10, p01;
  } cases[] = {
      {3, 0, RGB(10, 100, 200), RGB(20, 110, 210), RGB(30, 120, 220)},
      {11, 0, RGB(10, 100, 200), RGB(20, 110, 210), RGB(30, 120, 220)},  // 16-bit: the high bytes
      {1, 0, RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30)},         // grey: the one plane
      {3, 1, RGB(10, 100, 200), RGB(255, 255, 255), RGB(30, 120, 220)},  // masked out: white
  };
  for (const Case &c : cases) {
    // A popup without frame or caption, so client and window coordinates agree. Each case has a
    // new window, and no pixels of the last case can pass for its result.
    HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 50, 50, 40, 30, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    LvDriverPump(nullptr);
    Bound b;
    // The steering export takes a long, so the window handle travels as a number.
    b.rig.tf.set("display", long(reinterpret_cast<intptr_t>(w)));
    b.rig.tf.set("displaymode", c.mode);
    b.rig.tf.set("displaymask", c.mask);
    ASSERT_EQ(b.rig.inst.Run(nullptr, b.rig.Id("Suites"), 2, 1, nullptr), 0);
    EXPECT_NE(b.rig.tf.Log().find("display 0\n"), std::string::npos);
    EXPECT_EQ(LvGetWindowSurfacePixel(w, 7, 5), c.p00) << c.mode << " " << c.mask;
    EXPECT_EQ(LvGetWindowSurfacePixel(w, 8, 5), c.p10) << c.mode << " " << c.mask;
    EXPECT_EQ(LvGetWindowSurfacePixel(w, 7, 6), c.p01) << c.mode << " " << c.mask;
    DestroyWindow(w);
  }
}

TEST(Services, FoldersDialogWarnsOfAFolderTwice) {
  const std::string dir = TestTempDir("fh_folders");
  // The working directory belongs to the whole process, so it is saved here and restored before
  // the temporary folder is removed.
  char old[4096] = {};
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(dir.c_str()), 0);  // the folder dialog opens on the current folder
  HMODULE m = LoadLibraryA((fht::ProgramDir() + "/filterhost.so").c_str());
  ASSERT_TRUE(m);
  auto init = LvProc<int (*)(const char *const *)>(GetProcAddress(m, "PIInitPluginSupport"));
  auto open = LvProc<int (*)(HWND)>(GetProcAddress(m, "PIOpenPluginDialog"));
  ASSERT_TRUE(init && open);
  const std::string catalogue = dir + "/cat.dat";
  const char *paths[2] = {catalogue.c_str(), ""};
  init(paths);
  HWND owner = dlgscript::MakeOwner();
  // Drops boxes recorded earlier, so the count of 1 below stands for this dialog's warning.
  LvClearMessageBoxes();
  std::vector<std::string> listed;
  // The steps are queued before the dialog opens. The list is read by a step inside the script,
  // because its control is gone once the dialog has closed.
  dlgscript::Script user({
      dlgscript::Click(1003), dlgscript::Ok(),  // the current folder added
      dlgscript::Click(1003), dlgscript::Ok(),  // and again: the warning, not added twice
      dlgscript::Look([&](HWND d) {
        const int n = int(SendDlgItemMessageA(d, 1002, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
          char b[MAX_PATH] = {};
          SendDlgItemMessageA(d, 1002, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
          listed.push_back(b);
        }
      }),
      dlgscript::Click(IDCANCEL),
  });
  // The dialog reports 1 even though it is left through its cancel button.
  EXPECT_EQ(open(owner), 1);
  EXPECT_EQ(user.Left(), 0u);
  // The current folder is reported with symbolic links resolved, so the expected path has to be
  // resolved too.
  const std::string here = std::filesystem::canonical(dir).string();
  // Counts this one path, so other folders in the list would not matter.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), here), 1) << listed.size();
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box = {};
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.caption, "Plug-in Warning");
  EXPECT_EQ(std::string(box.text), "Directory " + here + " is already added into listing of directories!");
  // The type also carries the button flags, so the icon bits are masked out before comparing.
  EXPECT_EQ(box.type & MB_ICONWARNING, UINT(MB_ICONWARNING));
  DestroyWindow(owner);
  FreeLibrary(m);
  ASSERT_EQ(chdir(old), 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
