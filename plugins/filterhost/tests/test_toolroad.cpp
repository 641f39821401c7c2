// The filter host tool through the test host's tool road: the pane's choice, the layer
// written under a feathered selection (against a numpy model), the messages of failed runs.
#include <gtest/gtest.h>
#include <hostsel.h>
#include <smoothedge.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <dlgscript.h>

#include "rig.h"
#include "testhost.h"

using ZkWA2000::WA;

namespace {

struct Road {
  std::string dir;
  TestHost *host = nullptr;
  LVSITE *s = nullptr;
  LVTOOLINSTANCE *area = nullptr, *tool = nullptr;
  HWND pane = nullptr;
  int shift = 0;
  explicit Road(const char *name, bool withPane = true, const std::string &plugins = fht::ProgramDir() + "/testmodules") {
    dir = TestTempDir(name);
    host = new TestHost(dir + "/LVEXDB.DAT", {"testmodules/lvtm_area.so", "filterhost.so"});
    host->profile["PLUGIN_DIR/dir"] = plugins;
    host->Start();
    s = &host->site;
    if (withPane) OpenPane();
  }
  void OpenPane() {
    area = LVCreateToolInstance(s, "PlugInFilters", nullptr);
    if (!area) return;
    LVGetParameter(s, area, 1, 0, &tool);
    LVTOOLWND *w = nullptr;
    if (tool) LVGetParameter(s, tool, LVSP_TOOLWND, 0, &w);
    if (!w) return;
    pane = LVGetPaneDialogWindow(s, w);
    for (LVPANEGROUP *g = LVGetNextPane(s, w, nullptr); g; g = LVGetNextPane(s, w, g)) {
      LVTUNERDATA *data = LVGetPaneData(s, g);
      if (data && data->tool == tool) shift = LVGetPaneIDShift(s, g);
    }
    LVReleaseToolWnd(w);
  }
  ~Road() {
    if (tool) LVDeleteTool(s, tool);
    if (area) LVDeleteTool(s, area);
    if (!host) return;  // a second pane over another road's host, which stops it
    host->Stop();
    delete host;
    std::filesystem::remove_all(dir);
  }
  HWND Item(int id) const { return GetDlgItem(pane, id + shift); }
  std::vector<std::string> Items(int id) const {
    std::vector<std::string> v;
    const int n = int(SendMessageA(Item(id), CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char b[260] = {};
      SendMessageA(Item(id), CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
      v.push_back(b);
    }
    return v;
  }
  // chooses a category and a filter by their names
  bool Choose(const char *category, const char *filter) {
    auto cats = Items(101);
    for (size_t i = 0; i < cats.size(); ++i)
      if (cats[i] == category) {
        SendMessageA(Item(101), CB_SETCURSEL, WPARAM(i), 0);
        SendMessageA(pane, WM_COMMAND, MAKEWPARAM(101 + shift, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(101)));
      }
    auto f = Items(102);
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i] == filter) {
        SendMessageA(Item(102), CB_SETCURSEL, WPARAM(i), 0);
        return true;
      }
    return false;
  }
  // runs the pane's tool over the document's active layer
  int Apply(FRAGMENT *selection, int runMode = 0) {
    LVTOOLINSTANCE *t = tool;
    void *doc = LVGetImageObj(s, host->imageWnd);
    LVSetParameter(s, t, LVSP_IMAGEOBJ, 0, &doc);
    // the program names the edited image as the input, which picks the tool's pixel type
    WA *in = host->doc.layers.empty() ? nullptr : host->doc.layers[0].image;
    if (in) LVSetParameter(s, t, LVSP_INWA, 0, &in);
    FRAGMENT *sel = selection ? selection : CreateEmptyFrg(1);
    if (selection) ShareFragment(selection);
    LVSetParameterByRef(s, t, LVSP_INFRG, 0, &sel);
    const int r = LVToolExecute(s, t, 0, runMode, nullptr, nullptr);
    DeleteFragment(sel);
    if (doc) LVReleaseObj(s, doc);
    return r;
  }
};

void WriteSamples(const std::string &path, WA *wa) {
  std::ofstream f(path, std::ios::binary);
  const int ch = wa->GetType() == 16 || wa->GetType() == 64 ? 3 : 1;
  for (int y = 0; y < wa->GetH(); ++y)
    for (int x = 0; x < wa->GetW(); ++x)
      for (int c = 0; c < ch; ++c) {
        const uint16_t v = uint16_t(fht::Sample(wa, x, y, c));
        f.write(reinterpret_cast<const char *>(&v), 2);
      }
}

}  // namespace

TEST(ToolRoad, PaneListsAndChoice) {
  Road r("FhPane");
  ASSERT_TRUE(r.pane);
  // "Other" holds the filter without a category, so it comes first
  EXPECT_EQ(r.Items(101), (std::vector<std::string>{"Other", "Lumivex Suites", "Lumivex Tests"}));
  EXPECT_EQ(r.Items(102), (std::vector<std::string>{"Plain"}));
  ASSERT_TRUE(r.Choose("Lumivex Tests", "Invert"));
  EXPECT_EQ(r.Items(102), (std::vector<std::string>{"Invert", "Results", "Rates", "Dialog..."}));
  EXPECT_EQ(SendMessageA(r.Item(104), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// Two panes of the tool: the folders changed from one refill the other as well.
TEST(ToolRoad, FoldersChangedRefillTheSecondPane) {
  Road r("FhTwoPanes");
  ASSERT_TRUE(r.pane);
  Road second = r;  // the same host and module: a second instance with its own pane
  second.host = nullptr;  // stopped by the first road
  second.dir.clear();
  second.area = second.tool = nullptr;
  second.pane = nullptr;
  second.OpenPane();
  ASSERT_TRUE(second.pane);
  ASSERT_NE(second.pane, r.pane);
  EXPECT_FALSE(second.Items(101).empty());
  // the folders dialog: the one folder removed, OK
  dlgscript::Script user({
      [](HWND d) {
        SendDlgItemMessageA(d, 1002, LB_SETCURSEL, 0, 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1002, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 1002)));
      },
      dlgscript::Click(1004),
      dlgscript::Ok(),
  });
  SendMessageA(r.pane, WM_COMMAND, MAKEWPARAM(110 + r.shift, BN_CLICKED), reinterpret_cast<LPARAM>(r.Item(110)));
  EXPECT_EQ(user.Left(), 0u);
  EXPECT_TRUE(r.Items(101).empty());
  LvDriverPump(nullptr);  // the other pane's refill was posted
  EXPECT_TRUE(second.Items(101).empty());
  EXPECT_FALSE(IsWindowEnabled(second.Item(101)));
}

// Through the host's layer path the tool runs on the given source (parameter 58) and the
// result lands in the active layer, weighted once by the smoothed edge.
TEST(ToolRoad, InvertUnderAFeatheredSelectionAgainstNumpy) {
  const std::string dir = TestTempDir("FhInvertModel");
  std::filesystem::create_directories(dir);
  struct Case {
    int type, w, h;
  } cases[] = {{8, 61, 47}, {16, 130, 70}, {32, 40, 33}, {64, 35, 140}};
  std::vector<WA *> results;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case &c = cases[i];
    Road r("FhInvert");
    ASSERT_TRUE(r.Choose("Lumivex Tests", "Invert"));
    WA *image = fht::MakeWA(c.type, c.w, c.h, [&](int x, int y, int k) {
      const int v = (x * 37 + y * 91 + k * 53 + int(i) * 11) % 256;
      return c.type == 32 || c.type == 64 ? v * 257 + x : v;
    });
    const std::string base = dir + "/" + std::to_string(10 + i);
    WriteSamples(base + ".in", image);
    r.host->SetImage(image);
    r.host->AddLayer(image, nullptr, POINT{0, 0});
    LVRECT b = {c.w / 6, c.h / 5, c.w * 2 / 3, c.h * 3 / 5};
    FRAGMENT *ellipse = CreateEllipticFrg(&b, 0);
    SetSmoothEdge(ellipse, 60, 0, nullptr);
    {
      std::ofstream e(base + ".edge", std::ios::binary);
      SmoothedEdgeAccess *a = InitAccessToSmoothedEdge(ellipse, nullptr);
      std::vector<unsigned char> row(size_t(c.w));
      for (int y = 0; y < c.h; ++y) {
        GetSmoothedEdgeRow(row.data(), y, 0, c.w, a);
        e.write(reinterpret_cast<const char *>(row.data()), c.w);
      }
      FreeAccessToSmoothedEdge(a);
    }
    // the run writes only inside the smoothed mask's bounds
    LVRECT m = {};
    FRAGMENT *smooth = GetSmoothMask(ellipse);
    ASSERT_TRUE(smooth && GetFragmentBoundRect(smooth, &m));
    DeleteFragment(smooth);
    std::ofstream(base + ".meta") << c.type << " " << c.w << " " << c.h << " " << m.x << " " << m.y << " "
                                  << m.x + m.width << " " << m.y + m.height;
    EXPECT_EQ(r.Apply(ellipse), 0) << c.type;
    DeleteFragment(ellipse);
    WA *out = r.host->doc.layers.empty() ? nullptr : r.host->doc.layers[0].image;
    ASSERT_TRUE(out);
    out->AddRef();
    results.push_back(out);
    image->Release();
  }
  ASSERT_EQ(fht::Python("invert_model.py", dir), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string base = dir + "/" + std::to_string(10 + i);
    std::ifstream f(base + ".want", std::ios::binary);
    WA *out = results[i];
    const int ch = out->GetType() == 16 || out->GetType() == 64 ? 3 : 1;
    int wrong = 0;
    for (int y = 0; y < out->GetH(); ++y)
      for (int x = 0; x < out->GetW(); ++x)
        for (int c = 0; c < ch; ++c) {
          uint16_t v = 0;
          f.read(reinterpret_cast<char *>(&v), 2);
          const unsigned got = fht::Sample(out, x, y, c);
          if (got != v && wrong++ < 5)
            ADD_FAILURE() << cases[i].type << " at " << x << "," << y << "," << c << ": " << fht::Sample(out, x, y, c)
                          << " want " << v;
        }
    out->Release();
  }
  if (!getenv("FXT_KEEP")) std::filesystem::remove_all(dir);
}

// Run on the layer itself (run mode 2: no given work areas), a result covering the document
// grows a layer with editable transparency to it; a protected layer keeps its rectangle and
// the result is clipped to it.
TEST(ToolRoad, ALayerGrowsToTheResultUnlessProtected) {
  for (const bool locked : {false, true}) {
    Road r("FhGrow");
    r.host->EnableViewServices();
    ASSERT_TRUE(r.Choose("Lumivex Tests", "Invert"));
    WA *doc = fht::MakeWA(8, 40, 30, [](int, int, int) { return 0; });
    WA *image = fht::MakeWA(8, 20, 10, [](int x, int y, int) { return x * 10 + y; });
    WA *mask = fht::MakeWA(8, 20, 10, [](int, int, int) { return 255; });
    r.host->SetImage(doc);
    r.host->AddLayer(image, mask, POINT{10, 12});
    r.host->doc.size = {40, 30};
    r.host->doc.layers[0].psdFlags = locked ? 1 : 0;
    EXPECT_EQ(r.Apply(nullptr, 2), 0) << locked;
    const TestLayer &l = r.host->doc.layers[0];
    if (locked) {
      EXPECT_TRUE(r.host->resizeCalls.empty());  // clipped to the layer
      EXPECT_EQ(l.image->GetW(), 20);
      EXPECT_EQ(l.offset.x, 10);
    } else {
      EXPECT_EQ(r.host->resizeCalls, std::vector<std::string>{"resize 0 0 40 30"});
      EXPECT_EQ(l.image->GetW(), 40);
      EXPECT_EQ(l.image->GetH(), 30);
      EXPECT_EQ(l.offset.x, 0);
    }
    // the old pixels inverted in their place; the new parts stay transparent
    const int dx = locked ? 0 : 10, dy = locked ? 0 : 12;
    EXPECT_EQ(fht::Sample(l.image, 3 + dx, 4 + dy, 0), 255u - 34u) << locked;
    EXPECT_EQ(fht::Sample(l.mask, 3 + dx, 4 + dy, 0), 255u);
    if (!locked) {
      EXPECT_EQ(fht::Sample(l.mask, 1, 1, 0), 0u);
      EXPECT_EQ(fht::Sample(l.image, 1, 1, 0), 255u);  // the transparent zeros inverted
    }
    image->Release();
    mask->Release();
    doc->Release();
  }
}

// The layer's mask is filtered while the user edits it (the document's edited work area is the
// mask), its colours otherwise; a layer of a clipping group (bit 20 of its flags) is no
// different. The transparency the filter keeps is left as it was.
TEST(ToolRoad, TheMaskIsFilteredOnlyWhileItIsEdited) {
  struct Case {
    const char *what;
    DWORD flags;
    bool maskEdited;
  } cases[] = {{"clipped", 0x100000, false}, {"mask edited", 0, true}, {"clipped, mask edited", 0x100000, true}};
  for (const Case &c : cases) {
    Road r("FhMaskEdit");
    r.host->EnableViewServices();
    ASSERT_TRUE(r.Choose("Lumivex Tests", "Invert"));
    auto colour = [](int x, int y, int k) { return x * 10 + y + k * 3; };
    auto alpha = [](int x, int y, int) { return 250 - x * 7 - y; };
    WA *image = fht::MakeWA(16, 20, 10, colour);
    WA *mask = fht::MakeWA(8, 20, 10, alpha);
    r.host->SetImage(c.maskEdited ? mask : image);
    r.host->AddLayer(image, mask, POINT{0, 0});
    r.host->doc.size = {20, 10};
    r.host->doc.layers[0].psdFlags = c.flags;
    EXPECT_EQ(r.Apply(nullptr, 2), 0) << c.what;
    const TestLayer &l = r.host->doc.layers[0];
    int wrong = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        for (int k = 0; k < 3; ++k) {
          const unsigned want = unsigned(c.maskEdited ? colour(x, y, k) : 255 - colour(x, y, k));
          if (fht::Sample(l.image, x, y, k) != want && wrong++ < 5)
            ADD_FAILURE() << c.what << ": colour " << k << " at " << x << "," << y << " is "
                          << fht::Sample(l.image, x, y, k) << ", not " << want;
        }
        const unsigned want = unsigned(c.maskEdited ? 255 - alpha(x, y, 0) : alpha(x, y, 0));
        if (fht::Sample(l.mask, x, y, 0) != want && wrong++ < 5)
          ADD_FAILURE() << c.what << ": mask at " << x << "," << y << " is " << fht::Sample(l.mask, x, y, 0)
                        << ", not " << want;
      }
    image->Release();
    mask->Release();
  }
}

TEST(ToolRoad, FailedRunsShowTheirMessageOnce) {
  // a tool without its pane has no filter chosen
  Road r("FhFail", false);
  r.tool = LVCreateTool(r.s, "PlugInFilters");
  ASSERT_TRUE(r.tool);
  WA *image = fht::MakeWA(8, 20, 10, [](int x, int, int) { return x; });
  r.host->SetImage(image);
  r.host->AddLayer(image, nullptr, POINT{0, 0});
  const int before = LvGetMessageBoxCount();
  r.Apply(nullptr);
  ASSERT_EQ(LvGetMessageBoxCount(), before + 1);
  LVMSGBOXRECORD box = {};
  ASSERT_TRUE(LvGetMessageBox(before, &box));
  EXPECT_STREQ(box.text, "ERROR filtering image:\nCan't open file!");
  EXPECT_STREQ(box.caption, "Plug-In tool Error");
  image->Release();
}

#ifdef LV_WINFILTERS
// A Windows filter is listed from its resources but cannot be loaded here.
TEST(ToolRoad, AWindowsFilterCannotBeOpened) {
  Road r("FhWindows", true, fht::ProgramDir() + "/winfilters");
  ASSERT_TRUE(r.pane);
  EXPECT_EQ(r.Items(101), (std::vector<std::string>{"Noise", "Distort"}));  // the latest category first
  ASSERT_TRUE(r.Choose("Distort", "Wave"));
  WA *image = fht::MakeWA(16, 20, 10, [](int x, int y, int c) { return x + y + c; });
  r.host->SetImage(image);
  r.host->AddLayer(image, nullptr, POINT{0, 0});
  const int before = LvGetMessageBoxCount();
  r.Apply(nullptr);
  ASSERT_EQ(LvGetMessageBoxCount(), before + 1);
  LVMSGBOXRECORD box = {};
  ASSERT_TRUE(LvGetMessageBox(before, &box));
  EXPECT_STREQ(box.text, "ERROR filtering image:\nCan't open file!");
  EXPECT_EQ(fht::Sample(r.host->doc.layers[0].image, 3, 2, 1), 6u);  // the layer as it was
  image->Release();
}
#endif

TEST(ToolRoad, SixteenBitLayersWithAMaskAreRefusedOnce) {
  struct Case {
    int type;
    const char *text;
  } cases[] = {{32, "This tool can't be executed for 16-bit gray layer with mask. Please convert it to 8-bit gray layer "
                    "or remove layer's mask."},
               {64, "This tool can't be executed for 48-bit RGB layer with mask. Please convert it to 24-bit RGB layer "
                    "or remove layer's mask."}};
  for (const Case &c : cases) {
    Road r("FhSixteen", false);
    r.tool = LVCreateTool(r.s, "PlugInFilters");
    ASSERT_TRUE(r.tool);
    WA *image = fht::MakeWA(c.type, 12, 9, [](int x, int, int) { return x * 1000; });
    WA *mask = fht::MakeWA(8, 12, 9, [](int, int, int) { return 255; });
    r.host->SetImage(image);
    r.host->AddLayer(image, mask, POINT{0, 0});
    const int before = LvGetMessageBoxCount();
    r.Apply(nullptr);
    // one box with the tool's own message, no "terminated" box after it
    ASSERT_EQ(LvGetMessageBoxCount(), before + 1) << c.type;
    LVMSGBOXRECORD box = {};
    ASSERT_TRUE(LvGetMessageBox(before, &box));
    EXPECT_STREQ(box.text, c.text);
    image->Release();
    mask->Release();
  }
}

TEST(ToolRoad, TheFiltersErrorStringThenItsFailure) {
  Road r("FhReport");
  fht::Filters tf;
  ASSERT_TRUE(tf.set);
  tf.set("at", 1);
  tf.set("code", -30904);
  tf.set("error_string", 1);
  ASSERT_TRUE(r.Choose("Lumivex Tests", "Results"));
  WA *image = fht::MakeWA(16, 8, 6, [](int x, int, int) { return x; });
  r.host->SetImage(image);
  r.host->AddLayer(image, nullptr, POINT{0, 0});
  const int before = LvGetMessageBoxCount();
  r.Apply(nullptr);
  std::vector<std::string> texts;
  for (int i = before; i < LvGetMessageBoxCount(); ++i) {
    LVMSGBOXRECORD box = {};
    LvGetMessageBox(i, &box);
    texts.push_back(std::string(box.caption) + ": " + box.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Plug-in's Report: Cannot complete operation because no luck",
                                             "Plug-In tool Error: ERROR filtering image:\nInternal Error in plug-in module!"}));
  image->Release();
}
