// Tests of the host library over the test host and the test tool modules.
#include <gtest/gtest.h>
#include <drawctx.h>
#include <hostapi.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dialogscript.h"
#include "testhost.h"
#include "../hostint.h"

using ZkWA2000::WA;

namespace {

const std::vector<std::string> kModules = {"testmodules/lvtm_effects.so", "testmodules/lvtm_area.so"};

int BoxHandler(HWND, LPCSTR text, LPCSTR caption, UINT, void *user) {
  auto *v = static_cast<std::vector<std::pair<std::string, std::string>> *>(user);
  v->emplace_back(text ? text : "", caption ? caption : "");
  return IDOK;
}

struct Boxes {
  std::vector<std::pair<std::string, std::string>> seen;
  LVMSGBOXHANDLER old;
  Boxes() { old = LvSetMessageBoxHandler(BoxHandler, &seen); }
  ~Boxes() { LvSetMessageBoxHandler(old, nullptr); }
};

WA *Pattern24(int w, int h) {
  WA *wa = NewWA(16, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y) {
    BYTE *r = px.GetAccessToRow(y);
    for (int x = 0; x < w; ++x) {
      r[3 * x] = BYTE(x * 7 + y);
      r[3 * x + 1] = BYTE(x * 3 + y * 5);
      r[3 * x + 2] = BYTE(200 - x - y);
    }
  }
  return wa;
}

std::vector<BYTE> Pixels(WA *wa) {
  std::vector<BYTE> out;
  WAPIX px(wa, 0);
  int n = wa->GetW() * (wa->GetBPP() / 8);
  for (int y = 0; y < wa->GetH(); ++y) {
    BYTE *r = px.GetAccessToRow(y);
    out.insert(out.end(), r, r + n);
  }
  return out;
}

// out = (a N + (255 - a) O) / 255 with a = (255 - E)(255 - T) / 255; T = 255 or E = 255 leave O
BYTE BlendRef(unsigned N, unsigned O, unsigned E, unsigned T) {
  if (E == 255 || T == 255) return BYTE(O);
  unsigned a = (255 - E) * (255 - T) / 255;
  return BYTE((a * N + (255 - a) * O) / 255);
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    db = dir + "/LVEXDB.DAT";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir, db;
};

TEST_F(HostTest, WholeRoadInvertUnderFeatheredEllipse) {
  Boxes boxes;
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  WA *image = Pattern24(64, 48);
  host.SetImage(image);
  std::vector<BYTE> before = Pixels(image);

  LVRECT bound = {10, 6, 40, 30};
  FRAGMENT *f = CreateEllipticFrg(&bound, 0);
  ASSERT_NE(f, nullptr);
  SetSmoothEdge(f, 50, 0, nullptr);

  WORD id = LVGetRegToolIDNumber(s, "Test_Invert");
  ASSERT_NE(id, 0);
  LVTOOLINSTANCE *area = LVCreateToolInstanceByIDNumber(s, id, nullptr);
  ASSERT_NE(area, nullptr) << LVGetErrorCode(s);
  LVTOOLINSTANCE *effect = nullptr;
  ASSERT_EQ(LVGetParameter(s, area, 1, 0, &effect), 0);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(LVGetToolID(s, effect), id);

  void *doc = LVGetImageObj(s, host.imageWnd);
  int mode = 1, smooth = 5;
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_INWA, 0, &image), 0);
  ASSERT_EQ(LVSetParameterByRef(s, effect, LVSP_INFRG, 0, &f), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_OUTMODE, 0, &mode), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_SMOOTHEDGE, 0, &smooth), 0);
  ASSERT_EQ(LVSetParameter(s, effect, LVSP_IMAGEOBJ, 0, &doc), 0);
  ASSERT_EQ(LVToolExecute(s, effect, 1, 2, nullptr, nullptr), 0);

  ASSERT_EQ(host.doc.steps.size(), 1u);
  EXPECT_EQ(host.doc.steps[0], "Invert colours");
  EXPECT_EQ(host.vetoAsked, 1);
  EXPECT_EQ(Pixels(host.doc.wa[1]), before);

  // every pixel against the blend reference over the feathered edge
  int value = 50;
  SmoothedEdgeAccess *acc = InitAccessToSmoothedEdge(f, &value);
  ASSERT_NE(acc, nullptr);
  std::vector<BYTE> after = Pixels(image);
  std::vector<BYTE> edge(64);
  LVRECT out = {10 - 5, 6 - 5, 40 + 10, 30 + 10}, whole = {0, 0, 64, 48};
  IntersectLVRect(&out, &out, &whole);
  int changed = 0;
  for (int y = 0; y < 48; ++y) {
    ASSERT_TRUE(GetSmoothedEdgeRow(edge.data(), y, 0, 64, acc));
    for (int x = 0; x < 64; ++x) {
      bool inside = x >= out.x && x < out.x + out.width && y >= out.y && y < out.y + out.height;
      for (int c = 0; c < 3; ++c) {
        size_t i = size_t(y) * 64 * 3 + size_t(x) * 3 + size_t(c);
        BYTE want = inside ? BlendRef(255u - before[i], before[i], edge[size_t(x)], 0) : before[i];
        ASSERT_EQ(after[i], want) << "x " << x << " y " << y << " c " << c << " E " << int(edge[size_t(x)]);
        changed += after[i] != before[i];
      }
    }
  }
  EXPECT_GT(changed, 0);
  FreeAccessToSmoothedEdge(acc);
  LVDeleteTool(s, effect);
  LVDeleteTool(s, area);
  DeleteFragment(f);
  image->Release();
  EXPECT_TRUE(boxes.seen.empty());
}


// ---- error state ------------------------------------------------------------------------
TEST_F(HostTest, ErrorStateCodesFreezeAndMessages) {
  Boxes boxes;
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  // keep-pending flag
  EXPECT_EQ(LVErrorCode(s, 55, "a.cpp", 1, 0), 55);
  EXPECT_EQ(LVErrorCode(s, 16, "b.cpp", 2, 1), 55);
  EXPECT_EQ(LVGetErrorCode(s), 55);
  EXPECT_EQ(LVErrorCode(s, 16, "b.cpp", 2, 0), 16);
  EXPECT_EQ(LVDLLErrorCode(s, 0, nullptr), 0);
  EXPECT_EQ(LVGetErrorCode(s), 0);
  // two freezes need two unfreezes; unfreezing at 0 stays at 0
  LVFreezeError(s);
  LVFreezeError(s);
  LVErrorCode(s, 20, "c.cpp", 3, 0);
  LVUnfreezeError(s);
  LVErrorCode(s, 20, "c.cpp", 3, 0);
  EXPECT_EQ(LVGetErrorCode(s), 0);
  LVUnfreezeError(s);
  LVUnfreezeError(s);
  LVErrorCode(s, 20, "c.cpp", 3, 0);
  EXPECT_EQ(LVGetErrorCode(s), 20);
  LVResetError(s);

  // a table code with two string arguments, recorded without a tool
  LVSetErrorString(s, 0, "Blur");
  LVSetErrorString(s, 1, "24-bit truecolor");
  LVErrorCode(s, 55, "/src/dir/TOOLINST.CPP", 77, 0);
  LVSetErrorString(s, 0, "ignored while pending");
  LVPrintErrorState(s);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].first, "ERROR:\nTool 'Blur' can't work with 24-bit truecolor images!");
  EXPECT_EQ(boxes.seen[0].second, "Lumivex");
  EXPECT_EQ(host.lastDetail, "#55: file TOOLINST.CPP,line 77");
  EXPECT_EQ(LVGetErrorCode(s), 0);

  // codes without a table entry; silent codes; code 1 on the status bar
  struct {
    int code;
    const char *text;
  } cases[] = {{97, "ERROR:\nInternal error in Lumivex module!"}, {3, nullptr}, {1024, nullptr}, {1, nullptr}};
  for (auto &c : cases) {
    boxes.seen.clear();
    LVErrorCode(s, c.code, "x.cpp", 5, 0);
    LVPrintErrorState(s);
    EXPECT_EQ(boxes.seen.size(), c.text ? 1u : 0u) << c.code;
    if (c.text && !boxes.seen.empty()) {
      EXPECT_EQ(boxes.seen[0].first, c.text);
    }
    EXPECT_EQ(LVGetErrorCode(s), 0);
  }
  ASSERT_FALSE(host.sbTexts.empty());
  EXPECT_EQ(host.sbTexts[0], "Action terminated by user");

  // registration errors are shown at once
  boxes.seen.clear();
  LVRegisterErrorHandler(s, 48, "/x/y.so");
  LVRegisterErrorHandler(s, 7, "/x/y.so");
  ASSERT_EQ(boxes.seen.size(), 2u);
  EXPECT_EQ(boxes.seen[0].first, "Registration ERROR:\nCan't load tool DLL '/x/y.so'!");
  EXPECT_EQ(boxes.seen[1].first, "Registration ERROR:\nUnknown internal error!");
}

TEST_F(HostTest, NoPrivateDataGivesNoServiceValues) {
  TestHost host(db, kModules);
  LVSITE *s = &host.site;
  EXPECT_EQ(LVInitSitePrivateData(nullptr), 0);
  LVTOOLDESC d = {};
  EXPECT_EQ(LVRegisterTool(s, &d), 768);
  char buf[8];
  EXPECT_EQ(LVGetRegToolMenuName(s, "x", 0, buf, 8), -1);
  EXPECT_EQ(LVGetRegToolNumber(s), 0);
  EXPECT_EQ(LVWinMenu_GetMenuIDSection(s, 5), -1);
  LVFreeSitePrivateData(s);
  ASSERT_TRUE(host.Start());
  LVFreeSitePrivateData(s);
  LVFreeSitePrivateData(s);
  EXPECT_EQ(s->priv, nullptr);
}

// Palette animation goes to the image window's draw context, first and count as 16-bit values.
ZK_DRAWCONTEXT *g_animatedDc = nullptr;
LRESULT CALLBACK AnimatedViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT || !g_animatedDc) return DefWindowProcA(h, m, w, l);
  HRGN upd = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(h, upd, FALSE);
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(h, &ps);
  g_animatedDc->Draw(hdc, upd, h, 0, 0, nullptr);
  EndPaint(h, &ps);
  DeleteObject(upd);
  return 0;
}

TEST_F(HostTest, PaletteAnimationReachesTheWindowsDrawContext) {
  TestHost host(db, kModules);
  LVSITE *s = &host.site;
  PALETTEENTRY e[4] = {};
  EXPECT_EQ(LVAnimationBegin(s, host.imageWnd, 0, 4, e), 0);  // no draw context
  EXPECT_EQ(LVAnimateWAPalette(s, host.imageWnd, 0, 4, e), 0);
  LVAnimationEnd(s, host.imageWnd);
  WNDCLASSA wc{};
  wc.lpfnWndProc = AnimatedViewProc;
  wc.lpszClassName = "HostTestAnimatedView";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr, nullptr,
                           nullptr);
  WA *wa = NewWA(16, 8, 8, nullptr);
  ZK_DRAWCONTEXT *dc = WACreateDrawContext(wa, nullptr);
  ASSERT_NE(dc, nullptr);
  g_animatedDc = dc;
  host.drawContext = dc;
  host.imageWnd = w;
  EXPECT_EQ(LVAnimationBegin(s, w, 0x10000, 0x10004, e), 4);  // only the low 16 bits count
  EXPECT_EQ(LVAnimationBegin(s, w, 0, 4, e), 0);              // already animating
  const PALETTEENTRY red = {255, 0, 0, 0};
  EXPECT_EQ(LVAnimateWAPalette(s, w, 0, 1, const_cast<PALETTEENTRY *>(&red)), 1);
  EXPECT_EQ(LVAnimationBegin(s, nullptr, 0, 4, e), 0);  // not an image window
  LVAnimationEnd(s, w);
  EXPECT_EQ(LVAnimateWAPalette(s, w, 0, 1, const_cast<PALETTEENTRY *>(&red)), 0);
  host.drawContext = nullptr;
  g_animatedDc = nullptr;
  DestroyWindow(w);
  UnregisterClassA(wc.lpszClassName, nullptr);
  delete dc;
  wa->Release();
}

// ---- hook chain ---------------------------------------------------------------------------
struct HookLog {
  std::vector<std::string> calls;
  LVSITE *site;
  HLVHOOK self[4];
  int answer[4];
  int removeSelf[4];
};
HookLog *g_log;
int HookProc(LVSITE *s, MSG *m, DWORD user, int *value) {
  HookLog &l = *g_log;
  char line[64];
  snprintf(line, sizeof line, "%u:%x:%d", user, m->message, *value);
  l.calls.push_back(line);
  if (m->message == HOOKMSG_INSTALLED || m->message == HOOKMSG_REMOVED) return 0;
  if (l.removeSelf[user]) LVRemoveLVHook(s, l.self[user]);
  return l.answer[user];
}

TEST_F(HostTest, HookChainPassOnAndRemoval) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  HookLog log = {};
  g_log = &log;
  LVHOOKDESC older = {HookProc, 0, 4, nullptr}, newer = {HookProc, 1, 4 | 0x1000, nullptr};
  log.self[0] = LVSetLVHook(s, &older);
  log.self[1] = LVSetLVHook(s, &newer);
  ASSERT_TRUE(log.self[0] && log.self[1]);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"0:4c8:0", "1:4c8:0"}));
  MSG m = {};
  m.message = WM_USER + 1;
  int result = -7;
  struct {
    int newerAnswer, olderAnswer, cls, taken, removeNewer;
    std::vector<std::string> calls;
  } cases[] = {
      {2, 1, 4, 1, 0, {"1:401:4", "0:401:4"}},  // passed on
      {1, 1, 4, 1, 0, {"1:401:4"}},             // taken by the newer
      {2, 0, 2, 0, 0, {}},                      // nobody wants class 2
      {2, 1, 4, 1, 1, {"1:401:4", "1:4c9:0", "0:401:4"}},  // removes itself during the walk
  };
  for (auto &c : cases) {
    log.calls.clear();
    log.answer[1] = c.newerAnswer;
    log.answer[0] = c.olderAnswer;
    log.removeSelf[1] = c.removeNewer;
    result = -7;
    EXPECT_EQ(LVIsSomethingInterest(s, &m, c.cls, &result), c.taken);
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(result, c.taken || !c.calls.empty() ? c.cls : -7);
  }
  EXPECT_EQ(LVRemoveLVHook(s, log.self[1]), 0);  // already gone
  EXPECT_EQ(LVDefLVHookProc(s, &m, nullptr), 0);
  EXPECT_EQ(LVRemoveLVHook(s, log.self[0]), 1);
}

// ---- tool database ---------------------------------------------------------------------
std::vector<BYTE> ReadFileBytes(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}
void WriteFileBytes(const std::string &p, const std::vector<BYTE> &b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}
template <class T>
T At(const std::vector<BYTE> &b, size_t off) {
  T v;
  memcpy(&v, b.data() + off, sizeof v);
  return v;
}

TEST_F(HostTest, DatabaseFileLayoutReloadAndRebuild) {
  Boxes boxes;
  {
    TestHost host(db, kModules);
    ASSERT_TRUE(host.Start());
    LVSITE *s = &host.site;
    EXPECT_EQ(LVGetRegToolNumber(s), 8);
    WORD inv = LVGetRegToolIDNumber(s, "Test_Invert"), grey = LVGetRegToolIDNumber(s, "Test_GreyOnly");
    char g1[80], g2[80];
    LVGetRegToolGroupName(s, reinterpret_cast<void *>(uintptr_t(inv)), 1, g1, 80);
    LVGetRegToolGroupName(s, reinterpret_cast<void *>(uintptr_t(grey)), 1, g2, 80);
    EXPECT_STREQ(g1, ":5\\&Processings");
    EXPECT_STREQ(g2, ":5\\Processings");
    EXPECT_EQ(LVGetGroupIDNumber(s, g1), LVGetGroupIDNumber(s, g2));
    EXPECT_NE(LVGetGroupIDNumber(s, "Processings:5\\"), LVGetGroupIDNumber(s, g1));
    EXPECT_EQ(LVGetRegToolType(s, "##lv_Area_Type", 0), 5u);
    EXPECT_EQ(LVGetRegToolType(s, "Test_Invert", 0), 9u);
    LVTOOLINFO info;
    EXPECT_EQ(LVGetRegToolInfo(s, "Test_Invert", 2, &info), 0);
  }
  std::vector<BYTE> file = ReadFileBytes(db);
  ASSERT_GT(file.size(), 10u);
  EXPECT_EQ(At<WORD>(file, 0), 769);
  ASSERT_EQ(At<DWORD>(file, 10), 2u);
  std::string path0(reinterpret_cast<const char *>(file.data() + 14));
  EXPECT_EQ(std::filesystem::path(path0).filename(), "lvtm_effects.so");
  size_t groups = 14 + 2 * 268;
  ASSERT_EQ(At<DWORD>(file, groups), 34u);
  EXPECT_STREQ(reinterpret_cast<const char *>(file.data() + groups + 4), ":5\\&Processings");
  EXPECT_EQ(At<DWORD>(file, groups + 4 + 80), 2u);  // two tools in that group
  size_t tools = groups + 4 + 34 * 96;
  ASSERT_EQ(At<DWORD>(file, tools), 16u);  // the record array grows by 16
  EXPECT_EQ(At<DWORD>(file, tools + 4), 1u);
  EXPECT_STREQ(reinterpret_cast<const char *>(file.data() + tools + 8 + 80), "Test_Invert");

  // an unchanged start reads the file (a changed menu name in it shows)
  size_t menu = tools + 8 + 100;
  ASSERT_STREQ(reinterpret_cast<const char *>(file.data() + menu), "&Invert colours");
  file[menu + 1] = 'X';
  WriteFileBytes(db, file);
  {
    TestHost host(db, kModules);
    ASSERT_TRUE(host.Start());
    char name[50];
    LVGetRegToolMenuName(&host.site, "Test_Invert", 0, name, 50);
    EXPECT_STREQ(name, "&Xnvert colours");
  }
  // what forces a rebuild: a file cut short, counts beyond the file, the entries reordered
  std::vector<std::function<void(std::vector<BYTE> &, std::vector<std::string> &)>> changes = {
      [](std::vector<BYTE> &b, std::vector<std::string> &) { b.erase(b.end() - 3, b.end()); },
      [&](std::vector<BYTE> &b, std::vector<std::string> &) {
        DWORD huge = 0x7FFFFFFF;
        memcpy(b.data() + tools, &huge, 4);
      },
      [&](std::vector<BYTE> &b, std::vector<std::string> &) {
        DWORD huge = 0x10000000;
        memcpy(b.data() + groups, &huge, 4);
      },
      [](std::vector<BYTE> &, std::vector<std::string> &m) { std::swap(m[0], m[1]); },
      [](std::vector<BYTE> &, std::vector<std::string> &m) { m.insert(m.begin() + 1, ""); m[0] = "testmodules/lvtm_effects.so"; },
  };
  for (size_t k = 0; k < changes.size(); ++k) {
    std::vector<BYTE> b = file;
    std::vector<std::string> mods = kModules;
    changes[k](b, mods);
    WriteFileBytes(db, b);
    TestHost host(db, mods);
    ASSERT_TRUE(host.Start());
    char name[50];
    LVGetRegToolMenuName(&host.site, "Test_Invert", 0, name, 50);
    // the empty entry is skipped without breaking the check: that file still reads
    EXPECT_STREQ(name, k == 4 ? "&Xnvert colours" : "&Invert colours") << k;
    EXPECT_EQ(LVGetRegToolNumber(&host.site), 8) << k;
  }
  EXPECT_TRUE(boxes.seen.empty());
}

TEST_F(HostTest, DatabaseModulePathMustBeACheckedModule) {
  { TestHost host(db, kModules); ASSERT_TRUE(host.Start()); }
  std::vector<BYTE> file = ReadFileBytes(db);
  size_t tools = 14 + 2 * 268 + 4 + 34 * 96;
  size_t path = tools + 8 + 80 + 20 + 50;
  std::string p(reinterpret_cast<const char *>(file.data() + path));
  // another module of the program folder, not listed in the settings
  std::string other = p.substr(0, p.rfind('/') + 1) + "libctlkit.so";
  ASSERT_LT(other.size(), 260u);
  memset(file.data() + path, 0, 260);
  memcpy(file.data() + path, other.c_str(), other.size());
  WriteFileBytes(db, file);
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  EXPECT_EQ(LVLockRegToolLibrary(&host.site, "Test_Invert", 0), 0);
  EXPECT_EQ(LVGetErrorCode(&host.site), 49);
}

TEST_F(HostTest, StartWithoutToolNumberOrWithBadModules) {
  Boxes boxes;
  {
    TestHost host(db, kModules);
    host.profile.erase("TOOLS/TOOLNUMBER");
    EXPECT_FALSE(host.Start());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].first,
              "Total number of tool not specified or invalid.\n\nTo set tool number,\nuse keyword TOOLNUMBER in "
              "section\n[TOOLS] of INI file.");
    EXPECT_EQ(boxes.seen[0].second, "Lumivex API Tool Manager");
    ASSERT_NE(host.site.priv, nullptr);  // the parts built stay attached
    EXPECT_EQ(LVGetRegToolNumber(&host.site), 0);
  }
  boxes.seen.clear();
  {
    // a module without the entry point (a library of the folder) and the real ones
    TestHost host(db, {"libctlkit.so", "testmodules/lvtm_effects.so", "testmodules/lvtm_effects.so", "testmodules/lvtm_area.so"});
    ASSERT_TRUE(host.Start());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].first.rfind("Registration ERROR:\nNo entry point in tool DLL '", 0), 0u);
    EXPECT_EQ(LVGetRegToolNumber(&host.site), 8);  // the second registration of a name is ignored
  }
  boxes.seen.clear();
  {
    // a count far past the keys listed, with a gap among them: the listed modules, at once
    TestHost host(db, {"testmodules/lvtm_effects.so"});
    host.profile["TOOLS/TOOLNUMBER"] = "2000000000";
    host.profile["TOOLS/TOOL7"] = "testmodules/lvtm_area.so";
    host.profile["TOOLS/TOOL007"] = "libctlkit.so";  // not a key the walk reads
    ASSERT_TRUE(host.Start());
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(LVGetRegToolNumber(&host.site), 8);
  }
}

// ---- parameters -------------------------------------------------------------------------
TEST(HostParams, AppendedStandardSlotsKeepTheirAlignment) {
  // data that ends 4 bytes past an 8-byte boundary: the standard slots behind it (4-byte
  // values and pointers mixed) each lie at their own alignment
  for (WORD size : {WORD(0), WORD(4), WORD(20), WORD(84)}) {
    for (DWORD method : {0u, 1u, 3u, 4u}) {
      LVTOOLINFO info = {};
      info.dataSize = size;
      for (DWORD &c : info.capsFlags) c = method;
      ASSERT_EQ(MergeParameters(&info, nullptr), 1);
      for (int k = 0; k < info.paramCount; ++k) {
        const LVPARAMDEF &d = info.params[k];
        EXPECT_EQ(d.offset % ((d.type == 6 || d.type >= 8) ? 8 : 4), 0u) << size << " " << method << " " << d.id;
        EXPECT_LE(d.offset, info.dataSize);
      }
      delete[] info.params;
    }
  }
}

TEST_F(HostTest, ParametersMergeStoreAndRanges) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Fail");
  ASSERT_NE(t, nullptr);
  LVTOOLINFO info;
  ASSERT_TRUE(LVGetToolInfo(s, t, &info));
  // own parameters first, then the kind-0 standard ones in table order after the own data
  ASSERT_GE(info.paramCount, 3);
  EXPECT_EQ(info.params[0].id, 5);
  EXPECT_EQ(info.params[1].id, 6);
  EXPECT_EQ(info.params[2].id, LVSP_OUTWA);
  EXPECT_EQ(info.params[2].offset, 16);
  EXPECT_EQ(LVGetParamDimension(s, t, LVSP_INFRG), 1);
  EXPECT_EQ(LVGetParamDimension(s, t, LVSP_NEWSIZE), 0);

  int v = 0;
  EXPECT_EQ(LVSetParameter(s, t, 99, 0, &v), LVE_NOPARAM);
  EXPECT_EQ(LVSetParameter(s, t, 5, 1, &v), LVE_INDEX);
  EXPECT_EQ(LVSetParameter(s, t, 5, -1, &v), LVE_INDEX);
  EXPECT_EQ(LVSetParameter(s, t, 5, 0, nullptr), LVE_BADARG);
  EXPECT_EQ(LVGetParamDimension(s, t, 99), 0);

  // a string stored into the slot that holds it stays readable
  const char *text = "label";
  ASSERT_EQ(LVSetParameter(s, t, 6, 0, &text), 0);
  char *held = *reinterpret_cast<char **>(static_cast<BYTE *>(LVGetDataAddress(s, t)) + 8);
  ASSERT_EQ(LVSetParameter(s, t, 6, 0, &held), 0);
  char *now = nullptr;
  ASSERT_EQ(LVGetParameter(s, t, 6, 0, &now), 0);
  EXPECT_STREQ(now, "label");
  LVDeleteString(s, now);
  // a null text gives an empty copy
  char *empty = LVAllocString(s, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  LVDeleteString(s, empty);
  // the same for a fragment whose only share the slot holds
  LVRECT r = {1, 1, 5, 5};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  ASSERT_EQ(LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f), 0);
  DeleteFragment(f);
  FRAGMENT *inSlot = *reinterpret_cast<FRAGMENT **>(static_cast<BYTE *>(LVGetDataAddress(s, t)) +
                                                     info.params[7].offset);
  ASSERT_EQ(info.params[7].id, LVSP_INFRG);
  ASSERT_EQ(LVSetParameterByRef(s, t, LVSP_INFRG, 0, &inSlot), 0);
  FRAGMENT *got = nullptr;
  ASSERT_EQ(LVGetParameter(s, t, LVSP_INFRG, 0, &got), 0);  // a copy (flag 8)
  ASSERT_NE(got, nullptr);
  EXPECT_NE(got, inSlot);
  EXPECT_EQ(GetFragmentType(got), FRGT_RECT);
  DeleteFragment(got);
  LVDeleteTool(s, t);
}

// ---- execution ----------------------------------------------------------------------------
struct RunFixture {
  TestHost host;
  WA *image;
  FRAGMENT *frag;
  LVTOOLINSTANCE *tool = nullptr;
  RunFixture(const std::string &db, const char *name, WA *img) : host(db, kModules), image(img) {
    host.Start();
    host.SetImage(image);
    LVRECT r = {4, 4, 20, 12};
    frag = CreateRectFrg(&r, 0);
    tool = LVCreateTool(&host.site, name);
    if (!tool) return;
    LVSITE *s = &host.site;
    void *doc = LVGetImageObj(s, host.imageWnd);
    int mode = 1;
    LVSetParameter(s, tool, LVSP_INWA, 0, &image);
    LVSetParameterByRef(s, tool, LVSP_INFRG, 0, &frag);
    LVSetParameter(s, tool, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, tool, LVSP_IMAGEOBJ, 0, &doc);
  }
  ~RunFixture() {
    LVDeleteTool(&host.site, tool);
    DeleteFragment(frag);
    image->Release();
  }
};

TEST_F(HostTest, ExecutionVetoRefusalFailureAndAbort) {
  Boxes boxes;
  {
    RunFixture f(db, "Test_Invert", Pattern24(32, 20));
    ASSERT_NE(f.tool, nullptr);
    std::vector<BYTE> before = Pixels(f.image);
    f.host.vetoAnswer = 5;
    EXPECT_EQ(LVToolExecute(&f.host.site, f.tool, 1, 2, nullptr, nullptr), 5);
    EXPECT_TRUE(f.host.doc.steps.empty());
    EXPECT_EQ(Pixels(f.image), before);
    f.host.vetoAnswer = 0;
    // the user stops the run at the third progress step: code 1, the step is undone
    f.host.abortAtStep = 2;
    EXPECT_EQ(LVToolExecute(&f.host.site, f.tool, 1, 2, nullptr, nullptr), 1);
    EXPECT_EQ(f.host.doc.steps.size(), 1u);
    EXPECT_EQ(f.host.doc.undone, 1);
    EXPECT_EQ(Pixels(f.image), before);
    EXPECT_EQ(f.host.progressOpened, f.host.progressClosed);
    LVPrintErrorState(&f.host.site);
    EXPECT_EQ(f.host.sbTexts[0], "Action terminated by user");
    // an abort flag set before the run: no row is run
    volatile int stop = 1;
    f.host.abortAtStep = -1;
    EXPECT_EQ(LVToolExecute(&f.host.site, f.tool, 0, 2, &stop, nullptr), 0);
    EXPECT_EQ(Pixels(f.image), before);
  }
  {
    RunFixture f(db, "Test_GreyOnly", Pattern24(16, 16));
    ASSERT_NE(f.tool, nullptr);
    EXPECT_EQ(LVToolExecute(&f.host.site, f.tool, 1, 2, nullptr, nullptr), 55);
    boxes.seen.clear();
    LVPrintErrorState(&f.host.site);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].first, "ERROR:\nTool 'Grey Only' can't work with 24-bit truecolor images!");
  }
  {
    // a failing row after the undo step: the step is undone and the image is as before
    RunFixture f(db, "Test_Fail", Pattern24(32, 20));
    ASSERT_NE(f.tool, nullptr);
    std::vector<BYTE> before = Pixels(f.image);
    int failAt = 8;
    ASSERT_EQ(LVSetParameter(&f.host.site, f.tool, 5, 0, &failAt), 0);
    EXPECT_EQ(LVToolExecute(&f.host.site, f.tool, 1, 2, nullptr, nullptr), 7);
    EXPECT_EQ(f.host.doc.steps, std::vector<std::string>{"Failing tool"});
    EXPECT_EQ(f.host.doc.undone, 1);
    EXPECT_EQ(Pixels(f.image), before);
    WA *src = nullptr;
    ASSERT_EQ(LVGetParameter(&f.host.site, f.tool, LVSP_SRCWA, 0, &src), 0);
    EXPECT_EQ(src, nullptr);  // source parameters live only during the run
  }
  {
    // a selection-area tool cannot be run
    RunFixture f(db, "##lv_Area_Type", Pattern24(8, 8));
    ASSERT_NE(f.tool, nullptr);
    EXPECT_EQ(LVToolExecute(&f.host.site, f.tool, 0, 2, nullptr, nullptr), 119);
  }
}

TEST_F(HostTest, AreaToolMissingGivesError51) {
  Boxes boxes;
  TestHost host(db, {"testmodules/lvtm_effects.so"});
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  EXPECT_EQ(LVCreateToolInstance(s, "Test_Invert", nullptr), nullptr);
  EXPECT_EQ(LVGetErrorCode(s), 51);
  LVPrintErrorState(s);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].first, "ERROR:\nCan't create tool 'System Tool Manager'!");
}

// ---- row input ----------------------------------------------------------------------------
TEST_F(HostTest, RowReaderClampsRowsAndColumns) {
  WA *wa = Pattern24(10, 300);
  LVROWREADER *r = nullptr;
  ASSERT_EQ(LVInitGetWARow(nullptr, wa, &r), 1);
  std::vector<BYTE> want = Pixels(wa), got(40, 0xAB);
  struct {
    int y, x, count, wantRow, wantX, wantCount;
  } cases[] = {{-5, 0, 10, 0, 0, 10}, {303, 0, 10, 299, 0, 10}, {150, 3, 4, 150, 3, 4},
               {7, -2, 5, 7, 0, 3},   {7, 8, 9, 7, 8, 2},       {7, 12, 3, 7, 0, 0}};
  for (auto &c : cases) {
    std::fill(got.begin(), got.end(), 0xAB);
    ASSERT_EQ(LVGetWARow(nullptr, c.y, got.data(), wa, c.x, c.count, r), 1);
    for (int i = 0; i < c.wantCount * 3; ++i)
      ASSERT_EQ(got[size_t(i)], want[size_t(c.wantRow) * 30 + size_t(c.wantX) * 3 + size_t(i)]) << c.y << " " << c.x;
    EXPECT_EQ(got[size_t(c.wantCount) * 3], 0xAB);
  }
  LVEndGetWARow(nullptr, r);
  WA *bw = NewWA(1, 8, 8, nullptr);
  EXPECT_EQ(LVInitGetWARow(nullptr, bw, &r), 0);
  bw->Release();
  wa->Release();
}


// ---- row output: the blend routines ------------------------------------------------------
// The rules written out once more, pixel by pixel, for the reference.
void RefBlend(bool rep, bool layer, bool e2, bool copy, unsigned E, unsigned F, unsigned T, bool allOnes,
              const unsigned long long N[3], unsigned long long O[3], unsigned &A, int ch) {
  auto mix = [&](unsigned a) {
    for (int c = 0; c < ch; ++c) O[c] = a == 255 ? N[c] : (a * N[c] + (255 - a) * O[c]) / 255;
  };
  if (!rep) {
    if (T == 255 || allOnes) return;
    if (!layer) {
      if (!e2 && copy) {
        mix(255);
      } else if (!e2) {
        if (E == 255) return;
        mix((255 - E) * (255 - T) / 255);
      } else if (copy) {
        for (int c = 0; c < ch; ++c) O[c] = (N[c] * (255 - F) + O[c] * F) / 255;
      } else {
        if (E == 255 || F == 255) return;
        mix((255 - F) * ((255 - E) * (255 - T) / 255) / 255);
      }
      return;
    }
    unsigned c0;
    if (!e2) {
      if (!copy && E == 255) return;
      c0 = 255 - T;
      if (!copy) c0 = c0 * (255 - E) / 255;
    } else {
      unsigned b = copy ? 255 - F : (255 - E) * (255 - F) / 255;
      if (b == 0) return;
      c0 = (255 - T) * b / 255;
    }
    if (c0 == 0) return;
    unsigned long long D = 65025 - (255 - c0) * (255 - A);
    for (int c = 0; c < ch; ++c) O[c] = (255ull * c0 * N[c] + A * (255ull - c0) * O[c]) / D;
    A = unsigned(D / 255);
    return;
  }
  unsigned w;
  if (!e2 && copy) {
    for (int c = 0; c < ch; ++c) O[c] = N[c];
    if (layer) A = 255 - T;
    return;
  }
  if (!e2) w = 255 - E;
  else if (copy) w = 255 - F;
  else w = (255 - E) * (255 - F) / 255;
  if (!layer && e2 && copy && T != 0) return;
  for (int c = 0; c < ch; ++c) O[c] = (O[c] * (255 - w) + w * N[c]) / 255;
  if (layer) A = (A * (255 - w) + (255 - T) * w) / 255;
}

FRAGMENT *MaskOf(const std::vector<BYTE> &coverage) {
  WA *m = NewWA(8, int(coverage.size()), 1, nullptr);
  WAPIX px(m, 1);
  memcpy(px.GetAccessToRow(0), coverage.data(), coverage.size());
  FRAGMENT *f = CreateMaskUsingWA(m, 0, 0);
  m->Release();
  return f;
}

TEST_F(HostTest, BlendRoutinesMatchTheReference) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  const int W = 71;  // the packed copies' steps of sixteen (or eight) pixels and a last shorter one
  unsigned seed = 12345;
  auto rnd = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // edge values with the corners of each rule among them; the outer columns stay selected
  std::vector<BYTE> cov(W), cov2(W), alpha(W), T(W);
  const BYTE special[] = {0, 255, 1, 254, 128};
  for (int x = 0; x < W; ++x) {
    cov[size_t(x)] = x == 0 || x == W - 1 ? 255 : x < 25 ? special[x % 5] : BYTE(rnd(256));
    cov2[size_t(x)] = x == 0 || x == W - 1 ? 255 : x < 25 ? special[(x / 5) % 5] : BYTE(rnd(256));
    alpha[size_t(x)] = x % 7 == 0 ? 0 : x % 7 == 1 ? 255 : BYTE(rnd(256));
    T[size_t(x)] = x % 6 == 0 ? 0 : x % 6 == 1 ? 255 : BYTE(rnd(256));
  }
  FRAGMENT *f = MaskOf(cov), *f2 = MaskOf(cov2);
  for (int type : {16, 64}) {
    const int ch = 3;
    const bool wide = type == 64;
    std::vector<unsigned long long> N(size_t(W) * 3), O0(size_t(W) * 3);
    for (auto &v : N) v = wide ? rnd(65536) : rnd(256);
    for (auto &v : O0) v = wide ? rnd(65536) : rnd(256);
    // a row that keeps some pixels (transparency 255, all ones), and one that keeps none
    for (int combo = 0; combo < 32; ++combo) {
      bool rep = combo & 8, layer = combo & 4, e2 = combo & 2, copy = combo & 1, keeps = !(combo & 16);
      auto Tx = [&](int x) -> unsigned { return keeps || T[size_t(x)] < 255 ? T[size_t(x)] : 254; };
      WA *img = NewWA(type, W, 1, nullptr);
      WA *lay = NewWA(8, W, 1, nullptr);
      {
        WAPIX pi(img, 1), pl(lay, 1);
        BYTE *r = pi.GetAccessToRow(0);
        for (int x = 0; x < W; ++x)
          for (int c = 0; c < 3; ++c) {
            if (wide) reinterpret_cast<WORD *>(r)[x * 3 + c] = WORD(O0[size_t(x) * 3 + size_t(c)]);
            else r[x * 3 + c] = BYTE(O0[size_t(x) * 3 + size_t(c)]);
          }
        memcpy(pl.GetAccessToRow(0), alpha.data(), size_t(W));
      }
      LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Fail");
      ASSERT_NE(t, nullptr);
      int mode = 1, zero = 0, rp = rep;
      FRAGMENT *none = nullptr;
      WA *noWA = nullptr;
      LVSetParameter(s, t, LVSP_INWA, 0, &img);
      LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
      LVSetParameterByRef(s, t, LVSP_EDGEFRG, 0, e2 ? &f2 : &none);
      LVSetParameter(s, t, LVSP_OUTMASKWA, 0, layer ? &lay : &noWA);
      LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
      LVSetParameter(s, t, LVSP_SMOOTHEDGE, 0, &zero);
      LVSetParameter(s, t, LVSP_OUTOPTION, 0, &rp);
      int width = 0;
      LVROWINSERTER *ins = LVInitInsertProcessedRow(s, t, &width, copy);
      ASSERT_NE(ins, nullptr) << combo << " " << LVGetErrorCode(s);
      ASSERT_EQ(width, W);
      std::vector<unsigned long long> row(W);
      for (int x = 0; x < W; ++x) {
        const unsigned long long *n = &N[size_t(x) * 3];
        // processed pixel: red, green, blue from the low end, the transparency on top
        row[size_t(x)] = wide ? (n[0] | n[1] << 16 | n[2] << 32 | (unsigned long long)Tx(x) << 48)
                              : (n[0] | n[1] << 8 | n[2] << 16 | (unsigned long long)Tx(x) << 24);
        if (keeps && x == 5) row[size_t(x)] = wide ? ~0ull : 0xFFFFFFFFull;
      }
      std::vector<DWORD> row32(W);
      for (int x = 0; x < W; ++x) row32[size_t(x)] = DWORD(row[size_t(x)]);
      ASSERT_EQ(LVInsertProcessedRow(s, t, 0, wide ? static_cast<const void *>(row.data()) : row32.data(), ins), 0);
      LVEndInsertProcessedRow(s, t, ins);
      WAPIX pi(img, 0), pl(lay, 0);
      const BYTE *r = pi.GetAccessToRow(0);
      const BYTE *a = pl.GetAccessToRow(0);
      for (int x = 0; x < W; ++x) {
        // the image stores blue, green, red
        unsigned long long O[3], Nrgb[3];
        for (int c = 0; c < 3; ++c) {
          O[c] = O0[size_t(x) * 3 + size_t(2 - c)];
          Nrgb[c] = keeps && x == 5 ? (wide ? 65535 : 255) : N[size_t(x) * 3 + size_t(c)];
        }
        unsigned A = alpha[size_t(x)];
        bool allOnes = keeps && x == 5;
        RefBlend(rep, layer, e2, copy, 255u - cov[size_t(x)], 255u - cov2[size_t(x)], allOnes ? 255 : Tx(x), allOnes,
                 Nrgb, O, A, ch);
        for (int c = 0; c < 3; ++c) {
          unsigned long long got = wide ? reinterpret_cast<const WORD *>(r)[x * 3 + (2 - c)] : r[x * 3 + (2 - c)];
          ASSERT_EQ(got, O[c]) << "type " << type << " combo " << combo << " x " << x << " c " << c;
        }
        if (layer) {
          ASSERT_EQ(a[x], A) << "type " << type << " combo " << combo << " x " << x;
        }
      }
      LVDeleteTool(s, t);
      img->Release();
      lay->Release();
    }
  }
  DeleteFragment(f);
  DeleteFragment(f2);
}

TEST_F(HostTest, PalettedAndBitImagesTakeOnlyFullyCoveredPixels) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  std::vector<BYTE> cov = {255, 254, 0, 255, 128, 255, 255, 255};
  FRAGMENT *f = MaskOf(cov);
  for (int type : {1, 4}) {
    WA *img = NewWA(type, 8, 1, nullptr);
    LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Fail");
    int mode = 1, zero = 0;
    LVSetParameter(s, t, LVSP_INWA, 0, &img);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &f);
    LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode);
    LVSetParameter(s, t, LVSP_SMOOTHEDGE, 0, &zero);
    LVROWINSERTER *ins = LVInitInsertProcessedRow(s, t, nullptr, 0);
    ASSERT_NE(ins, nullptr);
    DWORD row[8] = {2, 2, 2, 0xFFFFFFFF, 2, 7, 0x01000009, 2};
    ASSERT_EQ(LVInsertProcessedRow(s, t, 0, row, ins), 0);
    LVEndInsertProcessedRow(s, t, ins);
    WAPIX px(img, 0);
    const BYTE *r = px.GetAccessToRow(0);
    if (type == 1) {
      EXPECT_EQ(r[0], BYTE(0x80 | 0x04 | 0x02 | 0x01));
    } else {
      const BYTE want[8] = {2, 0, 0, 0, 0, 7, 9, 2};
      for (int x = 0; x < 8; ++x) EXPECT_EQ(r[x], want[x]) << x;
    }
    LVDeleteTool(s, t);
    img->Release();
  }
  DeleteFragment(f);
}

// A separate output image (mode 2): the output fragment is a copy of the selection moved to
// the output's origin, and the tool's selection stays where it was (its owner places the
// output by it).
TEST_F(HostTest, OutputFragmentOfASeparateImageIsAMovedCopy) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Fail");
  ASSERT_NE(t, nullptr);
  LVRECT at = {2, 1, 10, 5};
  FRAGMENT *sel = CreateRectFrg(&at, 0);
  POINT origin = {0, 0};
  for (int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(LVSetParameter(s, t, LVSP_OUTMODE, 0, &mode), 0);
    ASSERT_EQ(LVSetParameterByRef(s, t, LVSP_INFRG, 0, &sel), 0);
    ASSERT_EQ(LVSetParameter(s, t, LVSP_OUTFRGORIGIN, 0, &origin), 0);
    FRAGMENT *out = nullptr;
    ASSERT_EQ(LVGetOutFrg(s, t, &out), 0);
    LVRECT o = {};
    ASSERT_TRUE(GetFragmentBoundRect(out, &o));
    EXPECT_EQ(o.x, mode == 2 ? 0 : 2);
    EXPECT_EQ(o.y, mode == 2 ? 0 : 1);
    EXPECT_EQ(o.width, 10);
    EXPECT_EQ(o.height, 5);
    DeleteFragment(out);
    LVRECT kept = {};
    ASSERT_TRUE(GetFragmentBoundRect(sel, &kept));
    EXPECT_EQ(kept.x, 2);
    EXPECT_EQ(kept.y, 1);
  }
  LVDeleteTool(s, t);
  DeleteFragment(sel);
}

std::vector<BYTE> Inverted(std::vector<BYTE> v) {
  for (BYTE &b : v) b = BYTE(255 - b);
  return v;
}

// Three layers; the every-layer inverter fails on a chosen layer: whatever it changed before
// is put back, through the one undo step when there is one, else by the host itself.
TEST_F(HostTest, EveryLayerRunIsOneUndoStepAndRollsBackOnFailure) {
  Boxes boxes;
  struct Case {
    int backup, failLayer, result;
    size_t steps;
    int undone;
    bool changed;
  } cases[] = {
      {1, 2, 7, 1, 1, false},  // fails on the second layer after the first was replaced
      {0, 3, 7, 0, 0, false},  // no undo step: the layers are put back all the same
      {1, 0, 0, 1, 0, true},   // runs through: one step for the whole document
  };
  for (const Case &c : cases) {
    TestHost host(db, kModules);
    ASSERT_TRUE(host.Start());
    LVSITE *s = &host.site;
    const POINT offs[3] = {{0, 0}, {3, 2}, {-4, 5}};
    std::vector<std::vector<BYTE>> before;
    for (int i = 0; i < 3; ++i) {
      WA *l = Pattern24(12 + i, 9);
      host.AddLayer(l, nullptr, offs[i]);
      before.push_back(Pixels(l));
      l->Release();
    }
    host.doc.size = {20, 16};
    LVTOOLINSTANCE *t = LVCreateTool(s, "Test_Layers");
    ASSERT_NE(t, nullptr);
    WA *in = host.doc.layers[0].image;
    int failRow = c.failLayer ? 4 : -1;
    LVSetParameterByRef(s, t, LVSP_INWA, 0, &in);
    LVSetParameter(s, t, 5, 0, &failRow);
    LVSetParameter(s, t, 7, 0, const_cast<int *>(&c.failLayer));
    EXPECT_EQ(LVToolExecute(s, t, c.backup, 2, nullptr, nullptr), c.result) << c.failLayer;
    EXPECT_EQ(host.doc.steps.size(), c.steps);
    EXPECT_EQ(host.doc.undone, c.undone);
    for (int i = 0; i < 3; ++i) {
      const TestLayer &l = host.doc.layers[size_t(i)];
      EXPECT_EQ(Pixels(l.image), c.changed ? Inverted(before[size_t(i)]) : before[size_t(i)]) << i;
      EXPECT_EQ(l.offset.x, offs[i].x);
      EXPECT_EQ(l.offset.y, offs[i].y);
    }
    EXPECT_EQ(host.progressOpened, host.progressClosed);
    if (c.changed) {
      EXPECT_EQ(host.doc.calls, (std::vector<std::string>{"size 20 16 16", "update"}));
      RECT r = {};
      LVGetParameter(s, t, 52, 0, &r);
      EXPECT_EQ(r.right, 20);
      EXPECT_EQ(r.bottom, 16);
    }
    WA *after = nullptr;
    LVGetParameter(s, t, LVSP_INWA, 0, &after);
    EXPECT_EQ(after, in);  // the caller's input is given back
    if (after) after->Release();
    LVDeleteTool(s, t);
  }
}

// A layer tool works in ProcessBegin on the active layer; it is told the run mode, the
// document's rectangle, the layer's place and flags; a failed run is undone.
TEST_F(HostTest, LayerToolRunsOnTheActiveLayer) {
  Boxes boxes;
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  for (int i = 0; i < 2; ++i) {
    WA *l = Pattern24(10, 6 + i);
    host.AddLayer(l, nullptr, {i * 2, i * 3});
    l->Release();
  }
  host.doc.size = {30, 20};
  host.doc.activeLayer = 1;
  host.doc.layers[1].psdFlags = 0x100002;
  std::vector<BYTE> bottom = Pixels(host.doc.layers[0].image), top = Pixels(host.doc.layers[1].image);
  LVTOOLINSTANCE *t = LVCreateTool(s, "Test_LayerInPlace");
  ASSERT_NE(t, nullptr);
  void *doc = LVGetImageObj(s, host.imageWnd);
  WA *in = host.doc.layers[1].image;
  LVSetParameterByRef(s, t, LVSP_INWA, 0, &in);
  int failRow = -1;
  LVSetParameter(s, t, 5, 0, &failRow);
  // no document: 103, not recorded
  EXPECT_EQ(LVToolExecute(s, t, 1, 2, nullptr, nullptr), 103);
  EXPECT_EQ(LVGetErrorCode(s), 0);
  LVSetParameter(s, t, LVSP_IMAGEOBJ, 0, &doc);
  EXPECT_EQ(LVToolExecute(s, t, 1, 2, nullptr, nullptr), 0);
  EXPECT_EQ(Pixels(host.doc.layers[0].image), bottom);
  EXPECT_EQ(Pixels(host.doc.layers[1].image), Inverted(top));
  EXPECT_EQ(host.doc.steps.size(), 1u);
  int reuse = -1;
  DWORD flags = 0;
  RECT r = {};
  POINT off = {};
  LVGetParameter(s, t, 58, 0, &reuse);
  LVGetParameter(s, t, 59, 0, &flags);
  LVGetParameter(s, t, 52, 0, &r);
  LVGetParameter(s, t, 53, 0, &off);
  EXPECT_EQ(reuse, 0);
  EXPECT_EQ(flags, 0x100002u);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 20);
  EXPECT_EQ(off.x, 2);
  EXPECT_EQ(off.y, 3);
  // failing after three rows: the step of this run is undone
  failRow = 3;
  LVSetParameter(s, t, 5, 0, &failRow);
  EXPECT_EQ(LVToolExecute(s, t, 1, 2, nullptr, nullptr), 7);
  EXPECT_EQ(host.doc.steps.size(), 2u);
  EXPECT_EQ(host.doc.undone, 1);
  EXPECT_EQ(Pixels(host.doc.layers[1].image), Inverted(top));
  LVDeleteTool(s, t);
}

// A run that fails or is stopped after it recorded its undo step has the host take the step
// back (none left, nothing to redo), on every path that records one; a run that goes through
// keeps its step.
TEST_F(HostTest, AFailedRunTakesItsStepBack) {
  Boxes boxes;
  struct Case {
    const char *tool;
    int failRow, failLayer, abortAt, result;
    size_t steps;
  } cases[] = {
      {"Test_Fail", 4, 0, -1, 7, 0},          // refused at the selection's first row: nothing written
      {"Test_Fail", 8, 0, -1, 7, 0},          // failing half way down the selection
      {"Test_Invert", -1, 0, 2, 1, 0},        // stopped by the user
      {"Test_Invert", -1, 0, -1, 0, 1},       // goes through
      {"Test_Layers", 0, 1, -1, 7, 0},        // every layer: refused on the first layer
      {"Test_Layers", 4, 2, -1, 7, 0},        // every layer: fails after the first was replaced
      {"Test_LayerInPlace", 3, 0, -1, 7, 0},  // the active layer in place
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.tool << " row " << c.failRow << " layer " << c.failLayer);
    bool layered = std::string(c.tool).rfind("Test_Layer", 0) == 0;
    RunFixture f(db, layered ? "Test_Invert" : c.tool, Pattern24(32, 20));
    LVSITE *s = &f.host.site;
    f.host.EnableTakeBack();
    std::vector<std::vector<BYTE>> before;
    LVTOOLINSTANCE *t = f.tool;
    if (layered) {
      for (int i = 0; i < 2; ++i) {
        WA *l = Pattern24(12 + i, 9);
        f.host.AddLayer(l, nullptr, {i, i});
        before.push_back(Pixels(l));
        l->Release();
      }
      f.host.doc.size = {20, 16};
      f.host.doc.activeLayer = 1;
      t = LVCreateTool(s, c.tool);
      ASSERT_NE(t, nullptr);
      void *doc = LVGetImageObj(s, f.host.imageWnd);
      WA *in = f.host.doc.layers[1].image;
      LVSetParameterByRef(s, t, LVSP_INWA, 0, &in);
      LVSetParameter(s, t, LVSP_IMAGEOBJ, 0, &doc);
      if (c.failLayer) LVSetParameter(s, t, 7, 0, const_cast<int *>(&c.failLayer));
    } else {
      before.push_back(Pixels(f.image));
    }
    ASSERT_NE(t, nullptr);
    if (c.failRow >= 0) {
      ASSERT_EQ(LVSetParameter(s, t, 5, 0, const_cast<int *>(&c.failRow)), 0);
    }
    f.host.abortAtStep = c.abortAt;
    EXPECT_EQ(LVToolExecute(s, t, 1, 2, nullptr, nullptr), c.result);
    EXPECT_EQ(f.host.doc.steps.size(), c.steps);
    EXPECT_EQ(f.host.doc.undone, 0);  // never undone: that would leave the step to redo
    EXPECT_EQ(f.host.doc.takenBack, c.result ? 1 : 0);
    EXPECT_EQ(f.host.doc.settled, c.result ? 0 : 1);  // a run that came to something settles its step
    if (c.result) {
      if (layered)
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Pixels(f.host.doc.layers[i].image), before[i]) << i;
      else
        EXPECT_EQ(Pixels(f.image), before[0]);
    }
    if (layered) LVDeleteTool(s, t);
  }
}

// The main window hears how each run it was told of ended, once the run is over (its undo
// step settled or taken back), with the run's result and the instance: a script recorder
// writes the run then, with the parameters the run used, or nothing for a run that failed.
// A run the main window refused is never told over.
TEST_F(HostTest, TheMainWindowHearsEachAnnouncedRunOver) {
  struct Case {
    const char *tool;
    int failRow, abortAt;
    LRESULT veto;
    int result, told;
  } cases[] = {
      {"Test_Invert", -1, -1, 0, 0, 1},  // goes through
      {"Test_Fail", 8, -1, 0, 7, 1},     // fails half way down
      {"Test_Invert", -1, 2, 0, 1, 1},   // stopped by the user
      {"Test_Invert", -1, -1, 5, 5, 0},  // refused by the main window: nothing runs
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.tool << " result " << c.result);
    RunFixture f(db, c.tool, Pattern24(32, 20));
    ASSERT_NE(f.tool, nullptr);
    LVSITE *s = &f.host.site;
    f.host.EnableTakeBack();
    if (c.failRow >= 0) {
      ASSERT_EQ(LVSetParameter(s, f.tool, 5, 0, const_cast<int *>(&c.failRow)), 0);
    }
    f.host.abortAtStep = c.abortAt;
    f.host.vetoAnswer = c.veto;
    EXPECT_EQ(LVToolExecute(s, f.tool, 1, 2, nullptr, nullptr), c.result);
    LVResetError(s);
    EXPECT_EQ(f.host.vetoAsked, 1);
    EXPECT_EQ(f.host.overTold, c.told);
    if (!c.told) continue;
    EXPECT_EQ(f.host.overResult, c.result);
    EXPECT_EQ(f.host.overTool, f.tool);
    EXPECT_EQ(f.host.overStepsDone, 1);  // the run was over
  }
}

struct SelLog {
  static std::vector<std::string> calls;
};
std::vector<std::string> SelLog::calls;

// The selection handler's description reaches the interface with the host's own callbacks,
// which call the tool's with the site and the tool's user data; the rest forward as they are.
TEST_F(HostTest, SelectionHandlerAndDialogForwarders) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  SelLog::calls.clear();
  LVSELHANDLERDESC d = {};
  d.request = 1;
  d.change = [](LVSITE *site, SelHandler *, LPARAM user, FRAGMENT *, int dragging) {
    SelLog::calls.push_back("change " + std::to_string(user) + " " + std::to_string(dragging) +
                            (site ? " site" : ""));
  };
  d.release = [](LVSITE *, SelHandler *, LPARAM user) { SelLog::calls.push_back("release " + std::to_string(user)); };
  d.user = 42;
  SelHandler *h = LVCreateSelHandler(s, &d);
  ASSERT_EQ(h, reinterpret_cast<SelHandler *>(&host.selDesc));
  EXPECT_EQ(host.selCalls, std::vector<std::string>{"create 1"});
  LVHOSTINTERFACE *c = &host.ifs[LVIF_C];
  EXPECT_NE(host.selDesc.user, 42);  // the host's own block
  host.selDesc.change(c, h, host.selDesc.user, nullptr, 1);
  EXPECT_EQ(host.selDesc.query(c, h, host.selDesc.user, nullptr), 0);  // no query callback
  host.selDesc.finish(c, h, host.selDesc.user);                          // none: skipped
  EXPECT_EQ(LVSetStatusBarSources(s, h, 3, 4), 7);
  EXPECT_EQ(LVSetDefLineFrgData(s, h, 5, 2, 1), 1);
  EXPECT_TRUE(LVTerminateAutoScroll(s));
  LVDeleteSelHandler(s, h);
  EXPECT_EQ(SelLog::calls, (std::vector<std::string>{"change 42 1 site", "release 42"}));
  char hs[32];
  snprintf(hs, sizeof hs, "%p", static_cast<void *>(h));
  EXPECT_EQ(host.selCalls, (std::vector<std::string>{"create 1", std::string("sources ") + hs + " 3 4",
                                                     std::string("line ") + hs + " 5 2 1", "terminate scroll",
                                                     std::string("delete ") + hs}));
  // a dialog-library slot with eight arguments gets them in order
  static std::string seen;
  host.tables[LVIF_B][25] = reinterpret_cast<void *>(
      +[](LVHOSTINTERFACE *, HWND, const char *cap, int mode, const char *folder, const char *ext, char *path, int n,
          int r) -> int {
        seen = std::string(cap) + "|" + std::to_string(mode) + "|" + folder + "|" + ext + "|" + std::to_string(n) +
               "|" + std::to_string(r);
        snprintf(path, size_t(n), "picked");
        return 1;
      });
  char path[16] = {};
  EXPECT_EQ(LVOpenGadgetDialog(s, nullptr, "Open", 2, "/tmp", ".lvg", path, sizeof path, 0), 1);
  EXPECT_EQ(seen, "Open|2|/tmp|.lvg|16|0");
  EXPECT_STREQ(path, "picked");
  EXPECT_EQ(LVOpenStyleDlg(s, 3), 0);  // an empty slot answers 0
}

std::string Text(HWND w) {
  char b[64] = {};
  if (w) GetWindowTextA(w, b, sizeof b);
  return b;
}

// The tool window is built from the panes' templates: the ids of the first pane start at
// 99 and every later pane follows the previous one; 255 controls fit, 256 do not; panes
// are told of attaching and detaching; a click on a control reaches its pane with the
// window's id.
TEST_F(HostTest, ToolWindowFromPaneTemplates) {
  Boxes boxes;
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  HMODULE m = LoadLibraryA(TestModulePath("lvtm_effects.so").c_str());
  auto log = LvProc<const char *(*)(int)>(GetProcAddress(m, "TmPaneLog"));
  ASSERT_NE(log, nullptr);
  log(1);
  LVTOOLINSTANCE *area = LVCreateToolInstance(s, "Test_Panes", nullptr), *tool = nullptr;
  ASSERT_NE(area, nullptr);
  LVGetParameter(s, area, 1, 0, &tool);
  LVTOOLWND *w = nullptr;
  LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
  HWND win = LVGetPaneDialogWindow(s, w);
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(LVIsPaneDlgWindow(s, win));
  EXPECT_EQ(LVHWNDToPaneDialog(s, win), w);
  EXPECT_STREQ(log(1), "attach 1 0;");  // the pane opened with the tool, told when the window was made
  // the texts as the template gives them, one beyond ASCII (a degree sign) among them
  const char *const kFirstPane[] = {"A0", "A1", "A2", "A3", "A4", "A5 \xC2\xB0"};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Text(GetDlgItem(win, 99 + k)), kFirstPane[k]);

  EXPECT_EQ(LVOpenTuner(s, tool, 2, -1), 0);
  EXPECT_STREQ(log(1), "attach 2 1;");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Text(GetDlgItem(win, 105 + k)), "B" + std::to_string(k));
  LVPANEGROUP *first = LVGetNextPane(s, w, nullptr), *second = LVGetNextPane(s, w, first);
  EXPECT_EQ(LVGetPaneIDShift(s, first), 100 - 1001);
  EXPECT_EQ(LVGetPaneIDShift(s, second), 105 - 1000);
  EXPECT_EQ(LVGetPaneData(s, second)->paneId, 2u);

  POINT c = LvDriverCenter(GetDlgItem(win, 106));
  LvDriverClick(c.x, c.y);
  LvDriverPump(win);
  EXPECT_STREQ(log(1), "command 2 106;");

  // F1: the titled panes are listed, the one holding the focus chosen; its tool has no
  // pane help, which the host says
  SetFocus(GetDlgItem(win, 106));
  std::vector<std::string> listed;
  int chosen = -1;
  dialogscript::Script helpScript({dialogscript::Look([&](HWND dlg) {
                                     HWND list = GetDlgItem(dlg, 102);
                                     for (int k = 0; k < int(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++k) {
                                       char t[64] = {};
                                       SendMessageA(list, LB_GETTEXT, WPARAM(k), reinterpret_cast<LPARAM>(t));
                                       listed.push_back(t);
                                     }
                                     chosen = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
                                   }),
                                   [](HWND dlg) {
                                     POINT p = LvDriverCenter(GetDlgItem(dlg, IDOK));
                                     LvDriverClick(p.x, p.y);
                                   }});
  boxes.seen.clear();
  EXPECT_EQ(LVF1TunersHelp(s, win, 0), 1);
  EXPECT_EQ(listed, (std::vector<std::string>{"First pane", "Second pane"}));
  EXPECT_EQ(chosen, 1);
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].first.rfind("Sorry, pane help is not available\nin module '", 0), 0u);
  EXPECT_NE(boxes.seen[0].first.find("lvtm_effects.so'!"), std::string::npos);
  EXPECT_EQ(LVF1TunersHelp(s, host.mainWnd, 0), 0);  // not a tool window

  // 10 controls and 246 more would be 256: refused; 245 more fit
  EXPECT_EQ(LVOpenTuner(s, tool, 4, -1), LVE_MEMORY);
  EXPECT_EQ(LVIsTunerOpen(s, tool, 4), 0);
  LVResetError(s);
  EXPECT_EQ(LVOpenTuner(s, tool, 3, -1), 0);
  EXPECT_NE(GetDlgItem(win, 109 + 244), nullptr);  // the 255th control
  // refusals: no such pane (not recorded), a kind no host knows, a class by an unknown atom
  EXPECT_EQ(LVOpenTuner(s, tool, 99, 0), LVE_NOPANE);
  EXPECT_EQ(LVGetErrorCode(s), 0);
  EXPECT_EQ(LVOpenTuner(s, tool, 5, 0), LVE_PANEKIND);
  LVResetError(s);
  EXPECT_EQ(LVOpenTuner(s, tool, 6, 0), LVE_MEMORY);
  LVResetError(s);
  log(1);

  // closing the first pane renumbers the others from 99 and shrinks the window
  LVCloseTuner(s, tool, 3);
  LVCloseTuner(s, tool, 1);
  EXPECT_STREQ(log(1), "detach 3 1;detach 1 1;");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Text(GetDlgItem(win, 99 + k)), "B" + std::to_string(k));
  EXPECT_EQ(GetDlgItem(win, 105), nullptr);
  RECT want = {0, 0, 100, 14 * 4 + 4}, got;
  MapDialogRect(win, &want);
  GetClientRect(win, &got);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);

  // keeping: a window whose stay flag is cleared closes when the next one opens, unless it
  // lies on the new window's chain of links
  ASSERT_NE(LVKeepToolDialogWnd(s, win, 0), nullptr);
  RECT r1;
  GetWindowRect(win, &r1);
  LVTOOLINSTANCE *area2 = LVCreateToolInstance(s, "Test_Panes", nullptr);
  ASSERT_NE(area2, nullptr);
  LvDriverPump(nullptr);
  EXPECT_FALSE(IsWindow(win));
  EXPECT_STREQ(log(1), "attach 1 0;detach 2 0;");  // the new window's pane, then the closed one's
  LVTOOLWND *w2 = nullptr;
  LVGetParameter(s, area2, LVSP_TOOLWND, 0, &w2);
  HWND win2 = LVGetPaneDialogWindow(s, w2);
  RECT r2;
  GetWindowRect(win2, &r2);
  EXPECT_GT(r2.left, r1.left);  // a new window is cascaded from the last
  EXPECT_GT(r2.top, r1.top);
  LVKeepToolDialogWnd(s, win2, 0);
  LVTOOLINSTANCE *area3 = LVCreateToolInstance(s, "Test_Panes", win2);
  ASSERT_NE(area3, nullptr);
  LvDriverPump(nullptr);
  EXPECT_TRUE(IsWindow(win2));
  LVTOOLWND *w3 = nullptr;
  LVGetParameter(s, area3, LVSP_TOOLWND, 0, &w3);
  HWND win3 = LVGetPaneDialogWindow(s, w3);
  SetActiveWindow(win3);
  EXPECT_EQ(LVGetF1Dlg(s), win3);
  EXPECT_EQ(LVGetActivePaneDialog(s), w3);
  // the main loop's keys reach the tool window's dialog manager through the hook chain
  MSG key = {GetDlgItem(win3, 99), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  int result = 0;
  EXPECT_EQ(LVIsSomethingInterest(s, &key, 1, &result), 1);
  LVReleaseToolWnd(w2);
  LVReleaseToolWnd(w3);
  LVDeleteTool(s, area2);
  LVDeleteTool(s, area3);
  EXPECT_FALSE(IsWindow(win2));
  EXPECT_FALSE(IsWindow(win3));
  log(1);

  // tools that let go of their window while a pane is open find the pane closed
  LVTOOLINSTANCE *area4 = LVCreateToolInstance(s, "Test_Panes", nullptr), *tool4 = nullptr;
  ASSERT_NE(area4, nullptr);
  LVGetParameter(s, area4, 1, 0, &tool4);
  LVTOOLWND *none = nullptr;
  LVSetParameter(s, tool4, LVSP_TOOLWND, 0, &none);
  LVSetParameter(s, area4, LVSP_TOOLWND, 0, &none);
  EXPECT_EQ(LVIsTunerOpen(s, tool4, 1), 0);
  LVCloseTuner(s, tool4, 1);
  LVDeleteTool(s, tool4);
  LVDeleteTool(s, area4);
  log(1);

  // the window goes with the last hold on its record
  LVReleaseToolWnd(w);
  LVDeleteTool(s, tool);
  LVDeleteTool(s, area);
  EXPECT_STREQ(log(1), "");  // its window had gone before: nothing more to tell
  FreeLibrary(m);
}

// A tool window offers a close box, and Escape in it (through the main loop's dialog keys)
// closes it as the close box does: every pane is told, the window goes.
TEST_F(HostTest, EscapeAndTheCloseBoxCloseAToolWindow) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  HMODULE m = LoadLibraryA(TestModulePath("lvtm_effects.so").c_str());
  auto log = LvProc<const char *(*)(int)>(GetProcAddress(m, "TmPaneLog"));
  ASSERT_NE(log, nullptr);
  struct Way {
    const char *name;
    std::function<void(LVSITE *, HWND)> close;
  };
  const Way ways[] = {
      {"Escape",
       [](LVSITE *site, HWND win) {
         MSG key = {GetDlgItem(win, 99), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
         int result = 0;
         EXPECT_EQ(LVIsSomethingInterest(site, &key, 1, &result), 1);
       }},
      {"close box", [](LVSITE *, HWND win) { PostMessageA(win, WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    log(1);
    LVTOOLINSTANCE *area = LVCreateToolInstance(s, "Test_Panes", nullptr), *tool = nullptr;
    ASSERT_NE(area, nullptr);
    LVGetParameter(s, area, 1, 0, &tool);
    LVTOOLWND *w = nullptr;
    LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
    HWND win = LVGetPaneDialogWindow(s, w);
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(GetWindowLongA(win, GWL_STYLE) & WS_SYSMENU) << "no close box";
    SetActiveWindow(win);
    log(1);
    way.close(s, win);
    LvDriverPump(nullptr);
    EXPECT_FALSE(IsWindow(win));
    EXPECT_STREQ(log(1), "detach 1 0;");
    LVReleaseToolWnd(w);
    LVDeleteTool(s, tool);
    LVDeleteTool(s, area);
  }
  FreeLibrary(m);
}

// Activity between tool windows: the panes hear 1239 as their window becomes or stops being
// the active tool window; when the active one is closed, the most recently active of the
// others becomes the active tool window (the system's active window goes to the frame).
// While a tool window is being made the frame's "ZK_TOOLBAR32" popups (the first four) are
// disabled, and enabled again once it stands.
namespace twact {
std::vector<HWND> g_bars;
std::string g_barsAtInit;  // "1" enabled, "0" disabled, one a bar, seen on WM_INITDIALOG
int BarsHook(LVSITE *, MSG *m, DWORD, int *) {
  if (m->message == WM_INITDIALOG)
    for (HWND b : g_bars) g_barsAtInit += IsWindowEnabled(b) ? "1" : "0";
  return 0;
}
}  // namespace twact

TEST_F(HostTest, ToolWindowActivityAndTheFrameToolBars) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  HMODULE m = LoadLibraryA(TestModulePath("lvtm_effects.so").c_str());
  auto active = LvProc<const char *(*)(int)>(GetProcAddress(m, "TmPaneActiveLog"));
  ASSERT_NE(active, nullptr);

  // five bars of the frame, one of another owner, one popup of another class
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ZK_TOOLBAR32";
  RegisterClassA(&wc);
  HWND stranger = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  struct Bar {
    const char *cls;
    HWND owner;
  } bars[] = {{"ZK_TOOLBAR32", host.mainWnd}, {"ZK_TOOLBAR32", host.mainWnd}, {"ZK_TOOLBAR32", host.mainWnd},
              {"ZK_TOOLBAR32", host.mainWnd}, {"ZK_TOOLBAR32", host.mainWnd}, {"ZK_TOOLBAR32", stranger},
              {"STATIC", host.mainWnd}};
  twact::g_bars.clear();
  for (const Bar &b : bars)
    twact::g_bars.push_back(
        CreateWindowExA(0, b.cls, "", WS_POPUP, 0, 0, 10, 10, b.owner, nullptr, GetModuleHandleA(nullptr), nullptr));
  LVHOOKDESC d = {twact::BarsHook, 0, 8, nullptr};
  HLVHOOK hook = LVSetLVHook(s, &d);
  ASSERT_NE(hook, nullptr);

  struct Opened {
    LVTOOLINSTANCE *area, *tool;
    LVTOOLWND *w;
    HWND win;
  } open[2] = {};
  for (Opened &o : open) {
    twact::g_barsAtInit.clear();
    o.area = LVCreateToolInstance(s, "Test_Panes", nullptr);
    ASSERT_NE(o.area, nullptr);
    LVGetParameter(s, o.area, 1, 0, &o.tool);
    LVGetParameter(s, o.tool, LVSP_TOOLWND, 0, &o.w);
    o.win = LVGetPaneDialogWindow(s, o.w);
    ASSERT_NE(o.win, nullptr);
    // four of the frame's bars off while the window was made, the others untouched
    std::string frameBars = twact::g_barsAtInit.substr(0, 5);
    EXPECT_EQ(std::count(frameBars.begin(), frameBars.end(), '0'), 4) << twact::g_barsAtInit;
    EXPECT_EQ(twact::g_barsAtInit.substr(5), "11");
    for (HWND b : twact::g_bars) EXPECT_TRUE(IsWindowEnabled(b));
  }
  LVRemoveLVHook(s, hook);

  ShowWindow(host.mainWnd, SW_SHOWNA);  // the system gives activation back to the frame
  SetActiveWindow(open[0].win);
  SetActiveWindow(open[1].win);
  EXPECT_EQ(LVGetF1Dlg(s), open[1].win);
  active(1);
  SetActiveWindow(open[0].win);  // the panes of both windows hear it
  EXPECT_STREQ(active(1), "1 0;1 1;");
  SetActiveWindow(open[1].win);
  active(1);

  // the active tool window closes: the other one takes over
  SendMessageA(open[1].win, WM_CLOSE, 0, 0);
  LvDriverPump(nullptr);
  EXPECT_FALSE(IsWindow(open[1].win));
  EXPECT_EQ(GetActiveWindow(), host.mainWnd);
  EXPECT_EQ(LVGetF1Dlg(s), open[0].win);
  EXPECT_EQ(LVGetActivePaneDialog(s), open[0].w);
  EXPECT_STREQ(active(1), "1 0;1 1;");
  // the last one closes: none is active
  SendMessageA(open[0].win, WM_CLOSE, 0, 0);
  LvDriverPump(nullptr);
  EXPECT_EQ(LVGetF1Dlg(s), nullptr);
  EXPECT_EQ(LVGetActivePaneDialog(s), nullptr);
  EXPECT_STREQ(active(1), "");

  for (Opened &o : open) {
    LVReleaseToolWnd(o.w);
    LVDeleteTool(s, o.tool);
    LVDeleteTool(s, o.area);
  }
  for (HWND b : twact::g_bars) DestroyWindow(b);
  DestroyWindow(stranger);
  UnregisterClassA("ZK_TOOLBAR32", GetModuleHandleA(nullptr));
  FreeLibrary(m);
}

// A pane that opens another pane while it is told of its window being made: the new pane is
// told once, with its own pane group, and both stand in the window; closing the window tells
// every pane again. A drop-down list keeps its field's height there.
TEST_F(HostTest, PaneOpensAPaneWhileAttached) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  HMODULE m = LoadLibraryA(TestModulePath("lvtm_effects.so").c_str());
  auto log = LvProc<const char *(*)(int)>(GetProcAddress(m, "TmPaneLog"));
  auto openOnAttach = LvProc<void (*)(int)>(GetProcAddress(m, "TmPaneOpenOnAttach"));
  ASSERT_NE(log, nullptr);
  ASSERT_NE(openOnAttach, nullptr);
  log(1);
  openOnAttach(1);
  LVTOOLINSTANCE *area = LVCreateToolInstance(s, "Test_Panes", nullptr), *tool = nullptr;
  openOnAttach(0);
  ASSERT_NE(area, nullptr);
  LVGetParameter(s, area, 1, 0, &tool);
  EXPECT_STREQ(log(1), "attach 1 0;attach 2 1;");
  EXPECT_NE(LVIsTunerOpen(s, tool, 2), 0);
  LVTOOLWND *w = nullptr;
  LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
  HWND win = LVGetPaneDialogWindow(s, w);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(Text(GetDlgItem(win, 99)), "A0");
  EXPECT_EQ(Text(GetDlgItem(win, 105)), "B0");
  // a drop-down list stands as high as its field in the tool window: the button below it shows
  EXPECT_EQ(LVOpenTuner(s, tool, 7, -1), 0);
  RECT list, button;
  ASSERT_TRUE(GetWindowRect(GetDlgItem(win, 109), &list));
  ASSERT_TRUE(GetWindowRect(GetDlgItem(win, 110), &button));
  EXPECT_LE(list.bottom, button.top);
  log(1);
  DestroyWindow(win);
  EXPECT_STREQ(log(1), "detach 1 0;detach 2 0;detach 7 0;");
  LVReleaseToolWnd(w);
  LVDeleteTool(s, tool);
  LVDeleteTool(s, area);
  FreeLibrary(m);
}

// Twelve image windows: the menu lists ten and "More &Images..."; that entry opens the list
// of the section with the first unlisted window chosen, and OK activates it.
TEST_F(HostTest, WindowMenuMoreListsTheSection) {
  TestHost host(db, kModules);
  host.winMenu = CreatePopupMenu();
  host.winMenuFirstId = 500;
  host.winMenuKeep = 1;
  AppendMenuA(host.winMenu, MF_STRING, 1, "&Cascade");
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  LVWinMenu_SetSectionName(s, 2, "Images");
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LvTestImageWnd";
  RegisterClassA(&wc);
  std::vector<HWND> wins;
  for (int k = 0; k < 12; ++k) {
    std::string title = "Image" + std::to_string(k + 1);
    wins.push_back(CreateWindowA("LvTestImageWnd", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 80,
                                 nullptr, nullptr, nullptr, nullptr));
    LVWinMenu_AddWnd(s, wins.back(), 0, 2);
  }
  char text[128] = {};
  int n = GetMenuItemCount(host.winMenu);
  ASSERT_EQ(n, 1 + 1 + 10 + 1);  // kept entry, separator, ten windows, "More"
  GetMenuStringA(host.winMenu, UINT(n - 1), text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "More &Images...");
  EXPECT_EQ(GetMenuItemID(host.winMenu, n - 1), 562u);
  GetMenuStringA(host.winMenu, 11, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "1&0 Image10\tAlt+0");

  std::vector<std::string> seen;
  int selected = -1;
  dialogscript::Script script({dialogscript::Look([&](HWND dlg) {
                                 char title[64] = {};
                                 GetWindowTextA(dlg, title, sizeof title);
                                 seen.push_back(title);
                                 HWND list = GetDlgItem(dlg, 101);
                                 for (int k = 0; k < int(SendMessageA(list, LB_GETCOUNT, 0, 0)); ++k) {
                                   char t[64] = {};
                                   SendMessageA(list, LB_GETTEXT, WPARAM(k), reinterpret_cast<LPARAM>(t));
                                   seen.push_back(t);
                                 }
                                 selected = int(SendMessageA(list, LB_GETCURSEL, 0, 0));
                               }),
                               [](HWND dlg) {
                                 POINT c = LvDriverCenter(GetDlgItem(dlg, IDOK));
                                 LvDriverClick(c.x, c.y);
                               }});
  EXPECT_EQ(LVWinMenu_Command(s, host.mainWnd, 562), 1);
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  ASSERT_EQ(seen.size(), 13u);
  EXPECT_EQ(seen[0], "Select Window");
  EXPECT_EQ(seen[1], "Image1");
  EXPECT_EQ(seen[12], "Image12");
  EXPECT_EQ(selected, 10);  // the first window the menu did not list
  EXPECT_EQ(GetFocus(), wins[10]);
  EXPECT_EQ(LVWinMenu_Command(s, host.mainWnd, 566), 0);  // above the last "More": not the manager's
  host.Stop();
  for (HWND w : wins) DestroyWindow(w);
  DestroyMenu(host.winMenu);
}

// The panes a request opens with its effect stand side by side, the window as wide as both.
TEST_F(HostTest, RequestPanesStandSideBySide) {
  TestHost host(db, kModules);
  ASSERT_TRUE(host.Start());
  LVSITE *s = &host.site;
  LVTOOLINSTANCE *area = LVCreateToolInstance(s, "Test_TwoPanes", nullptr), *tool = nullptr;
  ASSERT_NE(area, nullptr);
  LVGetParameter(s, area, 1, 0, &tool);
  LVTOOLWND *w = nullptr;
  LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
  HWND win = LVGetPaneDialogWindow(s, w);
  ASSERT_NE(win, nullptr);
  RECT a, b, want = {0, 0, 200, 88}, got;
  GetWindowRect(GetDlgItem(win, 99), &a);   // the first pane's first control
  GetWindowRect(GetDlgItem(win, 105), &b);  // the second pane's first control
  EXPECT_GT(b.left, a.right);
  EXPECT_EQ(b.top, a.top);
  MapDialogRect(win, &want);
  GetClientRect(win, &got);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);
  LVReleaseToolWnd(w);
  LVDeleteTool(s, tool);
  LVDeleteTool(s, area);
}

}  // namespace
