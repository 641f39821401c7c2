// A whole save with the web output's own writers: the page's images are the composite's
// crops, as ImageMagick reads them (GIF and PNG exact, JPEG close).
#include "webtest.h"

namespace {

// ImageMagick's count of differing pixels (AE) or root mean square error (0..1) of a crop.
double Compare(const std::string &metric, const std::string &composite, RECT r, int H, const std::string &file) {
  char geom[64];
  snprintf(geom, sizeof geom, "[%dx%d+%d+%d]", int(r.right - r.left), int(r.bottom - r.top), int(r.left),
           int(H - r.bottom));
  std::string out;
  webtest::Run("compare -metric " + metric + " '" + composite + geom + "' '" + file + "' null: 2>&1", &out);
  if (metric == "RMSE") {
    size_t open = out.find('(');
    return open == std::string::npos ? 1e9 : atof(out.c_str() + open + 1);
  }
  return atof(out.c_str());
}

}  // namespace

TEST(WebFiles, SavedImagesAreTheCompositesCrops) {
  const struct {
    int whole;
    const char *format;
  } cases[] = {{1, "gif"}, {1, "png"}, {1, "jpg"}, {0, "mixed"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    webtest::TempFolder tmp;
    tmp.Set("SLICE OPTIONS", "whole", c.whole);
    tmp.Set("SLICE OPTIONS", "format", c.format);
    tmp.Set("SLICE OPTIONS", "jpgQuality", 90);
    webtest::StandInDoc doc(40, 30);
    doc.fewColors = true;
    doc.SetSlices({{0, 0, 15, 30}, {15, 12, 40, 30}, {15, 0, 40, 12}});
    if (!c.whole) {
      doc.Slice(1)->format = "png";
      doc.Slice(1)->pngColorDepth = 24;
      doc.Slice(2)->format = "jpg";
      doc.Slice(2)->jpegQuality = 90;
    }
    std::string page = tmp / "page.htm";
    LvClearMessageBoxes();
    ASSERT_TRUE(SaveAsWebPage(&doc, page.c_str(), ".gif"));
    EXPECT_EQ(LvGetMessageBoxCount(), 0);
    ZkWA2000::WA *comp = doc.GetMergedWA();
    std::string ppm = tmp / "comp.ppm";
    ASSERT_TRUE(webtest::WritePpm(ppm.c_str(), comp));
    comp->Release();
    std::vector<CString> files;
    for (const auto &entry : std::filesystem::directory_iterator(tmp.path())) {
      std::string n = entry.path().filename().string();
      if (n[0] == '_') files.push_back(CString(entry.path().string().c_str()));
    }
    ASSERT_EQ(files.size(), 3u);
    for (const CString &f : files) {
      std::string name = f.str().substr(f.str().rfind('/') + 1);
      int k = name[2] - '1';
      const RECT &r = doc.Slice(size_t(k))->rect;
      if (name.find(".jpg") != std::string::npos) {
        // Sharp colour edges cost any 2 x 2 sampled JPEG: as close as ImageMagick's own at 90.
        char geom[64];
        snprintf(geom, sizeof geom, "[%dx%d+%d+%d]", int(r.right - r.left), int(r.bottom - r.top), int(r.left),
                 int(30 - r.bottom));
        std::string ref = tmp / "ref.jpg";
        ASSERT_EQ(webtest::Run("convert '" + ppm + geom + "' -quality 90 -sampling-factor 2x2 '" + ref + "'"), 0);
        double theirs = Compare("RMSE", ppm, r, 30, ref);
        EXPECT_LT(Compare("RMSE", ppm, r, 30, f.str()), theirs * 1.2 + 0.01) << name;
      }
      else
        EXPECT_EQ(Compare("AE", ppm, r, 30, f.str()), 0) << name;
    }
  }
}
