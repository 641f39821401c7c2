// Workspace files: written key by key (read back by crudini), read back alike, the reading
// rules for missing and out-of-range values, selection file names, and reopening the images
// with a deleted one passed over.
#include <filesystem>
#include <fstream>
#include <set>

#include "docopen.h"
#include "shelltest.h"
#include "workspace.h"

namespace {

std::string WsDir() {
  std::string d = ShellTest::dir + "/workspaces";
  std::filesystem::create_directories(d);
  return d;
}

std::string Crudini(const std::string &file, const std::string &section, const std::string &key) {
  return ShellTest::Run("crudini --get '" + file + "' '" + section + "' '" + key + "' 2>/dev/null");
}

workspace::View MakeView(int seed) {
  workspace::View v;
  v.active = seed == 2;
  v.show = 1 + seed % 3;
  v.minX = seed;
  v.minY = -seed;
  v.maxX = 10 * seed;
  v.maxY = 11 * seed;
  v.left = 20 + seed;
  v.top = 30 + seed;
  v.right = 320 + seed;
  v.bottom = 240 + 2 * seed;
  v.zoom = 50 * (seed + 1);
  v.scrollX = 3 * seed;
  v.scrollY = -4 * seed;
  v.rulers = seed % 2;
  v.rulerUnit = seed % 4;
  v.grid = seed == 1;
  v.snapToGrid = seed != 1;
  v.guides = seed == 0;
  v.snapToGuides = seed != 0;
  return v;
}

std::vector<workspace::Image> TwoImagesThreeViews() {
  workspace::Image a, b;
  a.path = "/pictures/one.png";
  a.activeLayer = 2;
  a.selection = "select";
  a.views = {MakeView(0), MakeView(1)};
  b.path = "/pictures/two words.tif";
  b.selection = "select1";
  b.views = {MakeView(2)};
  return {a, b};
}

}  // namespace

TEST(Workspace, WrittenKeyByKeyAndReadBackAlike) {
  const std::string file = WsDir() + "/two.lvw";
  std::vector<workspace::ToolWindow> tools = {{"lv_Blur", false, 15, 25}, {"lv_Sharpen", true, -5, 400}};
  const std::vector<workspace::Image> images = TwoImagesThreeViews();
  ASSERT_TRUE(workspace::WriteFile(file, tools, images));

  struct Key {
    const char *section, *key, *value;
  } keys[] = {
      {"tools", "tool1", "lv_Blur"},          {"tool2", "show", "minimized"},
      {"tool2", "x", "-5"},                   {"images", "image1", "/pictures/one.png"},
      {"images", "image2", "/pictures/two words.tif"},
      {"image1", "active_layer", "2"},        {"image1", "views", "2"},
      {"image1", "selection", "select"},      {"image2", "selection", "select1"},
      {"image1_view1", "activate", "no"},     {"image1_view1", "show", "normal"},
      {"image1_view1", "cx", "300"},          {"image1_view1", "cy", "210"},
      {"image1_view1", "scale", "50%"},       {"image1_view1", "ruler_unit", "cm"},
      {"image1_view1", "guides", "show"},     {"image1_view1", "snap_to_guides", "no"},
      {"image1_view2", "show", "minimized"},  {"image1_view2", "scroll_pos", "3,-4"},
      {"image1_view2", "rulers", "yes"},      {"image1_view2", "grid", "show"},
      {"image1_view2", "ruler_unit", "inch"}, {"image2_view1", "show", "maximised"},
      {"image2_view1", "activate", "yes"},    {"image2_view1", "min_y", "-2"},
      {"image2_view1", "scale", "150%"},      {"image2_view1", "ruler_unit", "pixels"},
  };
  for (const Key &k : keys) EXPECT_EQ(Crudini(file, k.section, k.key), k.value) << k.section << "/" << k.key;

  std::vector<workspace::ToolWindow> t2;
  std::vector<workspace::Image> i2;
  ASSERT_TRUE(workspace::ReadFile(file, t2, i2));
  ASSERT_EQ(t2.size(), 2u);
  EXPECT_EQ(t2[1].id, "lv_Sharpen");
  EXPECT_TRUE(t2[1].minimized);
  EXPECT_EQ(t2[1].y, 400);
  ASSERT_EQ(i2.size(), images.size());
  for (size_t n = 0; n < images.size(); ++n) {
    EXPECT_EQ(i2[n].path, images[n].path);
    EXPECT_EQ(i2[n].activeLayer, images[n].activeLayer);
    EXPECT_EQ(i2[n].selection, images[n].selection);
    ASSERT_EQ(i2[n].views.size(), images[n].views.size());
    for (size_t v = 0; v < images[n].views.size(); ++v) {
      workspace::View want = images[n].views[v];
      want.rulers = want.rulers ? 1 : 0;
      EXPECT_TRUE(i2[n].views[v] == want) << n << " view " << v;
    }
  }
}

TEST(Workspace, ReadingRules) {
  const std::string file = WsDir() + "/rules.lvw";
  const std::string view =
      "min_x=1\nmin_y=2\nmax_x=3\nmax_y=4\nx=5\ny=6\ncx=100\ncy=50\nscroll_pos=7,8\n";
  std::ofstream(file) << "[tools]\ntool1=lv_A\n[tool1]\n"
                      << "[images]\nimage1=/a.png\nimage2=/b.png\nimage3=/c.png\nimage4=/d.png\nimage6=/f.png\n"
                      // no "show": the image fails
                      << "[image1]\nactive_layer=0\nviews=1\n[image1_view1]\n" << view << "scale=100%\n"
                      // no "grid", zoom above the range, text after numbers, negative layer
                      << "[image2]\nactive_layer=-4\nviews=1 view\nselection="
                      << std::string(60, 's') << "\n[image2_view1]\n" << view
                      << "show=maximised\nscale=99999%\nrulers=no\nruler_unit=Cm\nsnap_to_grid=YES\n"
                      // views held to 0 .. 50: negative gives none
                      << "[image3]\nactive_layer=1\nviews=-7\n"
                      // no "views"
                      << "[image4]\nactive_layer=1\n";
  std::vector<workspace::ToolWindow> tools;
  std::vector<workspace::Image> images;
  ASSERT_TRUE(workspace::ReadFile(file, tools, images));
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].x, 200);
  EXPECT_FALSE(tools[0].minimized);
  ASSERT_EQ(images.size(), 2u);  // image2, image3; the list ends at the missing image5
  const workspace::Image &b = images[0];
  EXPECT_EQ(b.path, "/b.png");
  EXPECT_EQ(b.activeLayer, 0);
  EXPECT_EQ(b.selection.size(), 49u);
  ASSERT_EQ(b.views.size(), 1u);
  const workspace::View &v = b.views[0];
  EXPECT_EQ(v.show, 3);
  EXPECT_EQ(v.zoom, 3200);
  EXPECT_EQ(v.grid, 0);
  EXPECT_EQ(v.rulers, 0);
  EXPECT_EQ(v.rulerUnit, 2);     // "Cm" is not "cm"
  EXPECT_EQ(v.snapToGrid, 0);    // "YES" is not "yes"
  EXPECT_EQ(v.snapToGuides, 1);  // missing: yes
  EXPECT_EQ(v.right, 105);
  EXPECT_EQ(v.bottom, 56);
  EXPECT_EQ(v.scrollY, 8);
  EXPECT_EQ(images[1].path, "/c.png");
  EXPECT_TRUE(images[1].views.empty());

  EXPECT_FALSE(workspace::ReadFile(WsDir() + "/none.lvw", tools, images));
  EXPECT_FALSE(workspace::WriteFile(WsDir() + "/no/such/folder/x.lvw", tools, images));
}

TEST(Workspace, NamesAndZoom) {
  struct Sel {
    std::set<std::string> existing;
    std::string want;
  } sels[] = {{{}, "select"}, {{"select"}, "select1"}, {{"select", "select1", "select3"}, "select2"}};
  for (const Sel &s : sels)
    EXPECT_EQ(workspace::SelectionFileName([&](const std::string &n) { return s.existing.count(n) > 0; }), s.want);
  EXPECT_EQ(workspace::SelectionFileName([](const std::string &) { return true; }), "");
  EXPECT_EQ(workspace::SelectionFileName([](const std::string &n) { return n != "select511"; }), "select511");

  struct Zoom {
    double ratio;
    int percent;
  } zooms[] = {{1.0, 100}, {0.004, 1}, {0.12345, 12}, {0.125, 13}, {40.0, 3200}, {-1.0, 1}};
  for (const Zoom &z : zooms) EXPECT_EQ(workspace::ZoomPercent(z.ratio), z.percent) << z.ratio;

  struct Ext {
    const char *path;
    bool ws;
  } exts[] = {{"a.lvw", true}, {"/x/a.LVW", false}, {"a.lvw.png", false}, {"/x.lvw/a", false}, {"lvw", false}};
  for (const Ext &e : exts) EXPECT_EQ(workspace::IsWorkspaceFile(e.path), e.ws) << e.path;
}

TEST(Workspace, ReopenedImagesPassOverADeletedOne) {
  std::vector<workspace::Image> images;
  for (const char *name : {"ws1.png", "ws2.png", "ws3.png"}) {
    std::string path = WsDir() + "/" + name;
    ShellTest::Run("convert -size 6x4 xc:'#336699' '" + path + "'");
    workspace::Image im;
    im.path = path;
    im.views = {MakeView(0)};
    images.push_back(im);
  }
  const std::string file = WsDir() + "/three.lvw";
  ASSERT_TRUE(workspace::WriteFile(file, {}, images));
  std::filesystem::remove(images[1].path);
  std::vector<workspace::ToolWindow> tools;
  std::vector<workspace::Image> read;
  ASSERT_TRUE(workspace::ReadFile(file, tools, read));
  ASSERT_EQ(read.size(), 3u);
  std::vector<std::string> opened;
  std::vector<void *> docs;
  for (const workspace::Image &im : read)
    if (void *d = workspace::RestoreImage(im)) {
      opened.push_back(DocumentPathName(d));
      docs.push_back(d);
    }
  EXPECT_EQ(opened, (std::vector<std::string>{images[0].path, images[2].path}));
  // the state collected from a reopened window names its file and its rectangle
  ASSERT_FALSE(docs.empty());
  workspace::Image back = workspace::CollectImageState(docs[0], nullptr);
  EXPECT_EQ(back.path, images[0].path);
  ASSERT_EQ(back.views.size(), 1u);
  EXPECT_EQ(back.views[0].right - back.views[0].left, 300);
  for (void *d : docs) docwin::Close(static_cast<CLvex40Doc *>(d));
}
