// The custom 5 x 5 filter: against scipy's correlate for the four pixel types, its filter files
// read and written by Python's struct through the Gadget dialog, the pane's clamps and presets.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fxtest.h"

using fxt::Image;

namespace {

struct CustomCase {
  int type, w, h;
  int coef[25];
  int norm, shift;
};

void SetFilter(LVSITE *s, LVTOOLINSTANCE *t, const int coef[25], int norm, int shift) {
  for (int k = 0; k < 25; ++k) fxt::Set(s, t, k, coef[k]);
  fxt::Set(s, t, 25, norm);
  fxt::Set(s, t, 26, shift);
}

TEST(Custom, AgainstScipyCorrelate) {
  const CustomCase cases[] = {
      {8, 13, 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},
      {16, 13, 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},
      {32, 13, 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},
      {64, 13, 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},
      {8, 14, 10, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 2, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}, 10, 0},
      {16, 12, 9, {1, 2, 3, 4, 5, -1, -2, -3, -4, -5, 0, 7, -9, 2, 1, 3, 0, 0, 0, -2, 9, 8, -7, 6, 5}, -7, 40},
      {32, 12, 9, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, 2, 128},
      {64, 9, 8, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1, 255},
      {8, 7, 6, {255, -255, 255, -255, 255, 1, 1, 1, 1, 1, 0, 0, 3, 0, 0, 2, 2, 2, 2, 2, -255, 255, -255, 255, -255}, 3, -20},
      {16, 6, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
  };
  fxt::Host h("CustomCorrelate");
  const std::string dir = h.dir + "/custom";
  std::filesystem::create_directories(dir);
  std::vector<Image> ours, inputs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CustomCase &c = cases[i];
    Image im = fxt::Noise(c.type, c.w, c.h, unsigned(i + 60));
    inputs.push_back(im);
    const std::string base = dir + "/" + std::to_string(100 + i);
    fxt::WriteImage(base + ".in", im);
    std::ofstream par(base + ".par");
    for (int v : c.coef) par << v << " ";
    par << c.norm << " " << c.shift;
    par.close();
    ASSERT_EQ(fxt::Run(h, "zk_Sigma12", im, [&](LVSITE *s, LVTOOLINSTANCE *t) { SetFilter(s, t, c.coef, c.norm, c.shift); }), 0);
    ours.push_back(im);
  }
  ASSERT_EQ(fxt::Python("custom_ref.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ours[i].v, fxt::ReadImage(dir + "/" + std::to_string(100 + i) + ".out").v) << "case " << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ours[size_t(i)], inputs[size_t(i)]) << "the identity, type case " << i;
}

}  // namespace

namespace {

// The Gadget dialog's stand-in: answers OK with the path a test gives.
std::string g_gadgetPath;
std::vector<std::string> g_gadgetCalls;
int Gadget(LVHOSTINTERFACE *, HWND, const char *caption, int mode, const char *folder, const char *ext, char *path,
           int size, int) {
  g_gadgetCalls.push_back(std::string(caption) + "|" + std::to_string(mode) + "|" + folder + "|" + ext);
  if (g_gadgetPath.empty()) return 0;
  snprintf(path, size_t(size), "%s", g_gadgetPath.c_str());
  return 1;
}

std::vector<int> Values(LVSITE *s, LVTOOLINSTANCE *t) {
  std::vector<int> v(27);
  for (int k = 0; k < 27; ++k) LVGetParameter(s, t, k, 0, &v[size_t(k)]);
  return v;
}

TEST(Custom, PaneClampsPresetsAndFiles) {
  fxt::Host h("CustomPane");
  h.host->tables[LVIF_B][25] = reinterpret_cast<void *>(&Gadget);
  fxt::Pane p(h, "zk_Sigma12");
  ASSERT_NE(p.window, nullptr);
  LVSITE *s = h.s;
  // attached: the identity
  std::vector<int> identity(27, 0);
  identity[12] = 1, identity[25] = 1;
  EXPECT_EQ(Values(s, p.tool), identity);
  EXPECT_EQ(p.Text(1013 + 12), "1");

  // typed values: clamped and shown clamped; a norm of 0 is 1; text that is no number changes nothing
  struct {
    int id;
    const char *typed, *shown;
    int param, stored;
  } table[] = {{1013, "300", "255", 0, 255}, {1014, "-300", "-255", 1, -255}, {1043, "0", "1", 25, 1},
               {1044, "-17", "-17", 26, -17}, {1044, "x1", "x1", 26, -17}};
  for (auto &c : table) {
    p.Type(c.id, c.typed);
    EXPECT_EQ(p.Text(c.id), c.shown) << c.typed;
    int v = 0;
    LVGetParameter(s, p.tool, c.param, 0, &v);
    EXPECT_EQ(v, c.stored) << c.typed;
  }

  // a saved file: 120 bytes that Python's struct reads back
  const std::string file = h.dir + "/mine.fil";
  g_gadgetPath = file;
  p.Command(1039, BN_CLICKED);
  EXPECT_EQ(std::filesystem::file_size(file), 120u);
  const std::string listing = h.dir + "/listing.txt";
  ASSERT_EQ(fxt::Python("custom_ref.py", "--read " + file + " > " + listing), 0);
  std::ifstream in(listing);
  std::vector<int> read((std::istream_iterator<int>(in)), std::istream_iterator<int>());
  std::vector<int> want = Values(s, p.tool);
  std::swap(want[25], want[26]);  // the file holds the shift before the norm
  EXPECT_EQ(read, want);
  EXPECT_EQ(g_gadgetCalls.back(), "Save Filter|0|Filters|FIL");

  // a file written by Python loads, its values clamped as if typed
  const std::string other = h.dir + "/other.fil";
  std::string args = "--write " + other;
  for (int k = 0; k < 25; ++k) args += " " + std::to_string(k == 0 ? 999 : k - 12);
  args += " 7 0";  // shift 7, norm 0
  ASSERT_EQ(fxt::Python("custom_ref.py", args), 0);
  g_gadgetPath = other;
  p.Command(1038, BN_CLICKED);
  std::vector<int> loaded = Values(s, p.tool);
  EXPECT_EQ(loaded[0], 255);
  EXPECT_EQ(loaded[1], -11);
  EXPECT_EQ(loaded[24], 12);
  EXPECT_EQ(loaded[25], 1);
  EXPECT_EQ(loaded[26], 7);
  EXPECT_EQ(g_gadgetCalls.back(), "Load Filter|1|Filters|FIL");

  // a wrong magic, a short file and a cancelled dialog change nothing
  for (std::string bytes : {std::string("LVFilterFilf") + std::string(108, '\1'), std::string("LVFilterFile") + std::string(50, '\1')}) {
    std::ofstream(h.dir + "/bad.fil", std::ios::binary) << bytes;
    g_gadgetPath = h.dir + "/bad.fil";
    p.Command(1038, BN_CLICKED);
    EXPECT_EQ(Values(s, p.tool), loaded);
  }
  g_gadgetPath.clear();
  p.Command(1038, BN_CLICKED);
  EXPECT_EQ(Values(s, p.tool), loaded);

  // the predefined list applies a filter only while it is open
  HWND list = p.Item(1012);
  SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageA(list, CB_SETCURSEL, 1, 0);
  p.Command(1012, CBN_SELCHANGE);
  std::vector<int> smooth1(27, 0);
  for (int k : {6, 7, 8, 11, 13, 16, 17, 18}) smooth1[size_t(k)] = 1;
  smooth1[12] = 2, smooth1[25] = 10;
  EXPECT_EQ(Values(s, p.tool), smooth1);
  EXPECT_EQ(p.Text(1043), "10");
  SendMessageA(list, CB_SHOWDROPDOWN, FALSE, 0);
  SendMessageA(list, CB_SETCURSEL, 4, 0);
  p.Command(1012, CBN_SELCHANGE);
  EXPECT_EQ(Values(s, p.tool), smooth1) << "a closed list applies nothing";

  // a save that cannot create its file says so
  LvClearMessageBoxes();
  g_gadgetPath = h.dir + "/no/such/folder/x.fil";
  p.Command(1039, BN_CLICKED);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box;
  LvGetMessageBox(0, &box);
  EXPECT_EQ(box.type & MB_ICONMASK, UINT(MB_ICONERROR));
  LvClearMessageBoxes();

  // a save over a file that cannot be written whole (a file size limit standing in for a full
  // disk) says so and leaves the file that was there as it was, with no other file beside it
  auto bytesOf = [](const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  const std::string before = bytesOf(file);
  ASSERT_EQ(before.size(), 120u);
  g_gadgetPath = file;
  {
    struct rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 50;
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    p.Command(1039, BN_CLICKED);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, was);
  }
  EXPECT_EQ(LvGetMessageBoxCount(), 1);
  EXPECT_EQ(bytesOf(file), before);
  size_t beside = 0;
  for (auto &e : std::filesystem::directory_iterator(h.dir))
    if (e.path().filename().string().rfind(".~", 0) == 0) ++beside;
  EXPECT_EQ(beside, 0u);
  LvClearMessageBoxes();
}

}  // namespace
