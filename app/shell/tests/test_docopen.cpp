// How images reach windows: the path rules, the untitled titles, the road of a path to the
// layered reader or the import library, and files ImageMagick wrote opened with its pixels and
// transparency.
#include <layermgr.h>
#include <lvex40doc.h>

#include <dialogscript.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "docopen.h"
#include "filedlgs.h"
#include "shelltest.h"

using ZkWA2000::WA;

namespace {

std::string Dir() {
  std::string d = ShellTest::dir + "/docopen";
  std::filesystem::create_directories(d);
  return d;
}

// A 5 x 3 picture with colours and transparencies 0, 128 and 255.
const int kW = 5, kH = 3;
std::vector<BYTE> Rgba() {
  std::vector<BYTE> p;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      p.push_back(BYTE(40 * x + 10));
      p.push_back(BYTE(70 * y + 5));
      p.push_back(BYTE(200 - 30 * x));
      p.push_back(BYTE(x == 0 ? 0 : x == 1 ? 128 : 255));
    }
  return p;
}

// A file made by ImageMagick from the picture; empty when it could not be made.
std::string MagickFile(const std::string &name, const std::string &options = "") {
  std::string raw = Dir() + "/pic.rgba", out = Dir() + "/" + name;
  std::vector<BYTE> p = Rgba();
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char *>(p.data()), std::streamsize(p.size()));
  std::remove(out.c_str());
  ShellTest::Run("convert -size " + std::to_string(kW) + "x" + std::to_string(kH) + " -depth 8 rgba:" + raw + " " +
                 options + out + " 2>/dev/null");
  return std::filesystem::exists(out) ? out : "";
}

// ImageMagick's own decoding of a file: 8-bit RGBA.
std::vector<BYTE> MagickPixels(const std::string &path) {
  std::string raw = Dir() + "/back.rgba";
  ShellTest::Run("convert '" + path + "' -depth 8 rgba:" + raw);
  std::ifstream in(raw, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(DocOpen, PathRules) {
  char cwd[MAX_PATH] = "";
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  const std::string here = cwd;
  const std::string longName(300, 'a');
  struct Case {
    std::string in, want;
  } cases[] = {
      {"/tmp/a b.png", "/tmp/a b.png"},
      {"\"/tmp/a b.png\"", "/tmp/a b.png"},
      {"\"/tmp/x.png\" trailing", "/tmp/x.png"},
      {"rel.tif", here + "/rel.tif"},
      {"/" + longName.substr(0, MAX_PATH - 2), "/" + longName.substr(0, MAX_PATH - 2)},  // 259 characters
      {"\"/" + longName.substr(0, MAX_PATH - 2) + "\"", "/" + longName.substr(0, MAX_PATH - 2)},
      {"/" + longName, ""},  // longer: refused, not cut to another name
      {"", ""},
      {"\"\"", ""},
      // a name not in quotes is the file's name whole, double quotes and all
      {"/tmp/red\".png", "/tmp/red\".png"},
      {"say \"hi\".png", here + "/say \"hi\".png"},
      {"\"/tmp/say \"hi\".png\"", "/tmp/say \"hi\".png"},
  };
  for (const Case &c : cases) EXPECT_EQ(DocumentFullPath(c.in.c_str()), c.want) << c.in;

  struct Ext {
    const char *path;
    bool layered;
  } exts[] = {{"a.psd", true}, {"a.PSD", true}, {"/x/b.Lvd", true}, {"a.LVD", true}, {"a.tif", false},
              {"a.psd.tif", false}, {"/x.psd/b", false}, {"a.psdx", false}, {"noext", false}};
  for (const Ext &e : exts) EXPECT_EQ(IsLayeredExtension(e.path), e.layered) << e.path;
}

TEST(DocOpen, NewImagesAreUntitledInTurnAndFilesDoNotCount) {
  CLvex40DocTemplate::ResetUntitledCount();
  NewImageParams rec;
  rec.kind = 2;
  rec.first = 7;
  rec.second = 4;
  rec.third = 150 | (72 << 16);
  rec.fourth = RGB(10, 20, 30);
  void *a = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
  void *b = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
  ASSERT_TRUE(a && b);
  EXPECT_STREQ(docwin::Title(a), "UNTITLED.1");
  EXPECT_STREQ(docwin::Title(b), "UNTITLED.2");
  // an image document behind each window: one layer of the blank image, nothing to undo
  CLvex40Doc *image = ImageDocument(b);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Layers()->GetLayerCount(), 1);
  EXPECT_EQ(image->Backups().UndoCount(), 0);
  EXPECT_FALSE(image->IsModified());
  ZkWA2000::WA *wa = docwin::Image(b);
  EXPECT_EQ(wa->GetW(), 7);
  EXPECT_EQ(wa->GetH(), 4);
  EXPECT_EQ(wa->GetXRes(), 150);
  EXPECT_EQ(wa->GetYRes(), 72);
  const BYTE *row = wa->GetReadAccess()->GetReadRow(3);
  EXPECT_EQ(row[18], 30);  // blue, green, red
  EXPECT_EQ(row[19], 20);
  EXPECT_EQ(row[20], 10);

  std::string png = MagickFile("count.png");
  ASSERT_FALSE(png.empty());
  void *c = CLvex40DocManager::OpenImageFile(png.c_str());
  ASSERT_TRUE(c);
  EXPECT_EQ(CLvex40DocTemplate::UntitledCount(), 2);
  EXPECT_STREQ(DocumentPathName(c), png.c_str());
  EXPECT_EQ(CLvex40DocTemplate::SetDefaultTitle(), "UNTITLED.3");
  for (void *d : {a, b, c}) docwin::Close(static_cast<CLvex40Doc *>(d));
}

// A new image whose first picture cannot be composed (memory runs out for the composite's
// pages, the page store's exception): no window, "Not enough memory available." once, the
// document and its stack freed; the next New image opens.
TEST(DocOpen, ANewImageWithoutMemoryForItsPictureSaysSoAndGivesItBack) {
  struct NoMemoryStack : CLayersManager {
    bool *gone;
    NoMemoryStack(bool *g) : CLayersManager(16, nullptr, 600, 300, 72 | (72 << 16), RGB(1, 2, 3), FALSE), gone(g) {}
    ~NoMemoryStack() override { *gone = true; }
    void ComposeRect(const RECT *) override { throw ZkWA2000::OutOfMemory(); }
  };
  const size_t open = docwin::Documents().size();
  const int untitled = CLvex40DocTemplate::UntitledCount();
  bool gone = false;
  NoMemoryStack *stack = new NoMemoryStack(&gone);
  NewImageParams rec;
  rec.kind = 3;
  rec.second = reinterpret_cast<INT_PTR>(stack);
  LvClearMessageBoxes();
  void *d = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
  EXPECT_EQ(d, nullptr);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box{};
  ASSERT_TRUE(LvGetMessageBox(0, &box));
  EXPECT_STREQ(box.text, "Not enough memory available.");
  EXPECT_STREQ(box.caption, "Lumivex 5.0 PRO Error");
  EXPECT_EQ(docwin::Documents().size(), open);
  EXPECT_EQ(CLvex40DocTemplate::UntitledCount(), untitled);
  stack->Release();  // the test's own reference was the last
  EXPECT_TRUE(gone) << "the document kept its stack";

  rec = NewImageParams{};
  rec.kind = 2;
  rec.first = 7;
  rec.second = 4;
  rec.third = 72 | (72 << 16);
  void *next = CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
  ASSERT_TRUE(next);
  EXPECT_EQ(docwin::Documents().size(), open + 1);
  docwin::Close(static_cast<CLvex40Doc *>(next));
  LvClearMessageBoxes();
}

TEST(DocOpen, MagickFilesOpenWithTheirPixelsAndTransparencyAsTheMask) {
  // the BMP converter reads 32-bit files without their transparency: colours only there
  struct Case {
    const char *name, *options;
    bool mask;
  } cases[] = {{"alpha.png", "", true},
               {"alpha.tif", "-alpha on ", true},
               {"alpha.bmp", "-alpha on -define bmp3:alpha=true BMP3:", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = MagickFile(c.name, c.options);
    ASSERT_FALSE(path.empty());
    std::vector<BYTE> want = MagickPixels(path);
    ASSERT_EQ(want.size(), size_t(kW * kH * 4));
    void *d = CLvex40DocManager::OpenImageFile(path.c_str());
    ASSERT_TRUE(d);
    ZkWA2000::WA *wa = docwin::Image(d);
    ZkWA2000::WA *mask = DocumentMask(d);
    ASSERT_TRUE(wa && (mask || !c.mask));
    // with its transparency or without, the picture's one layer is named and locked in place
    CLayer *layer = ImageDocument(d)->GetActiveLayer();
    ASSERT_TRUE(layer);
    EXPECT_STREQ(layer->GetName(), "Layer 1");
    EXPECT_TRUE(layer->PositionLock());
    if (!mask) mask = wa;
    ASSERT_EQ(wa->GetType(), 16);
    auto px = wa->GetReadAccess();
    auto mx = mask->GetReadAccess();
    for (int y = 0; y < kH; ++y) {
      // work-area rows count from the bottom of the picture
      const BYTE *r = px->GetReadRow(kH - 1 - y);
      const BYTE *m = mx->GetReadRow(kH - 1 - y);
      for (int x = 0; x < kW; ++x) {
        const BYTE *w = &want[size_t(y * kW + x) * 4];
        if (c.mask) {
          EXPECT_EQ(m[x], w[3]) << x << "," << y;
        }
        if (w[3] != 255) continue;  // colours behind transparency differ by writer
        EXPECT_EQ(r[3 * x + 2], w[0]) << x << "," << y;
        EXPECT_EQ(r[3 * x + 1], w[1]) << x << "," << y;
        EXPECT_EQ(r[3 * x], w[2]) << x << "," << y;
      }
    }
    docwin::Close(static_cast<CLvex40Doc *>(d));
  }
}

TEST(DocOpen, AnOpenPathActivatesItsWindowAlsoQuoted) {
  std::string png = MagickFile("twice.png");
  ASSERT_FALSE(png.empty());
  void *a = CLvex40DocManager::OpenImageFile(png.c_str());
  ASSERT_TRUE(a);
  const size_t open = docwin::Documents().size();
  std::string quoted = "\"" + png + "\"";
  NewImageParams rec;
  rec.kind = 1;
  EXPECT_EQ(CLvex40DocManager::OpenDocumentFileWithParams(quoted.c_str(), &rec), a);
  EXPECT_EQ(CLvex40DocManager::OpenImageFile(png.c_str()), a);
  EXPECT_EQ(docwin::Documents().size(), open);
  EXPECT_EQ(App().m_activeImage, docwin::ViewWindow(a));
  docwin::Close(static_cast<CLvex40Doc *>(a));
}

TEST(DocOpen, AnOpenedPictureIsComposedOnceAndAChangeMakesAViewComposeItAgain) {
  // 600 x 300 pixels: three by two cells of the redraw worker
  const int w = 600, h = 300;
  const long long whole = (long long)w * h;
  const std::string path = Dir() + "/cells.png";
  ShellTest::Run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:'#ff0000' PNG24:'" + path + "'");
  void *d = CLvex40DocManager::OpenImageFile(path.c_str());
  ASSERT_TRUE(d);
  CLvex40Doc *doc = ImageDocument(d);
  // composed before the window shows; its first activation shows that composite as it is
  EXPECT_EQ(ShellTest::ViewPixel(d, 300, 150), RGB(255, 0, 0));
  EXPECT_EQ(doc->ComposedPixels(), whole);

  // a change to the layer, composed by the worker: a window opened after it composes the whole
  // picture again (the composite is no longer known whole), and shows the change
  WA *img = doc->GetActiveLayer()->GetImage();
  ASSERT_TRUE(img);
  {
    WAPIX px(img, 1);
    for (int y = 0; y < h; ++y) {
      BYTE *r = px.GetAccessToRow(y);
      for (int x = 0; x < w; ++x) r[3 * x] = 255, r[3 * x + 2] = 0;  // blue
    }
  }
  img->Release();
  RECT all{0, 0, w, h};
  doc->InvalidateImageRect(&all, FALSE, FALSE);
  doc->Redraw()->FinishNow();
  const long long changed = doc->ComposedPixels();
  EXPECT_EQ(changed, 2 * whole);
  ASSERT_TRUE(docwin::NewWindow(d));
  EXPECT_EQ(ShellTest::ViewPixel(d, 300, 150), RGB(0, 0, 255));
  EXPECT_GE(doc->ComposedPixels() - changed, whole);  // a cell the worker was stopped in comes again
  docwin::Close(doc);
}

TEST(DocOpen, LayeredFilesGoToTheLayeredReaderByTheirFirstBytesAnyOtherToTheImportLibrary) {
  std::string psd = MagickFile("layered.psd");
  ASSERT_FALSE(psd.empty());
  std::string upper = Dir() + "/LAYERED.PSD", tif = Dir() + "/layered_psd.tif";
  std::filesystem::copy_file(psd, upper, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(psd, tif, std::filesystem::copy_options::overwrite_existing);
  for (const std::string &p : {psd, upper, tif}) {
    void *d = CLvex40DocManager::OpenImageFile(p.c_str());
    ASSERT_TRUE(d) << p;
    ASSERT_TRUE(DocumentLayers(d)) << p;
    EXPECT_EQ(DocumentLayers(d)->Width(), kW);
    EXPECT_EQ(docwin::Image(d)->GetH(), kH);
    docwin::Close(static_cast<CLvex40Doc *>(d));
  }
  // nothing there: the user is told which file could not be opened
  std::string missing = Dir() + "/missing.psd";
  std::vector<std::string> shown;
  {
    dialogscript::Script answer({[&](HWND dlg) {
      std::string all;
      char text[1024];
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        GetWindowTextA(c, text, sizeof text);
        all += text;
        all += "\n";
      }
      shown.push_back(all);
      PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ(CLvex40DocManager::OpenImageFile(missing.c_str()), nullptr);
    EXPECT_EQ(answer.Overruns(), 0);
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(missing), std::string::npos) << shown[0];
}

TEST(FileDialogs, OpenListOrderAndAllSupportedFiles) {
  using namespace std::string_literals;
  const std::string lib = "TIFF files\0*.tif;*.tiff\0PNG files\0*.png\0\0"s;
  std::vector<filedlgs::FilterEntry> with = filedlgs::ParseFilter(filedlgs::BuildOpenFilter(lib, true));
  std::vector<std::string> patterns;
  for (const auto &e : with) patterns.push_back(e.pattern);
  EXPECT_EQ(patterns, (std::vector<std::string>{"*.LVD", "*.PSD", "*.tif;*.tiff", "*.png",
                                                "*.tif;*.tiff;*.png;*.LVD;*.PSD"}));
  EXPECT_EQ(with.back().description, "All supported files");
  const std::string without = filedlgs::BuildOpenFilter(lib, false);
  EXPECT_EQ(without.find("LVD"), std::string::npos);
  EXPECT_EQ(without.find("PSD"), std::string::npos);
  // the import library's own list reaches the dialog whole
  std::string real = filedlgs::ImportFormatsList();
  for (char &ch : real) ch = char(tolower(ch));
  EXPECT_NE(real.find("*.png"), std::string::npos);
}

TEST(FileDialogs, SaveTypeFollowsTheNameAndTheNameFollowsTheType) {
  const std::vector<filedlgs::FilterEntry> filters = {
      {"Lumivex", "*.LVD"}, {"PNG", "*.png"}, {"TIFF", "*.tif;*.tiff"}, {"TIFF again", "*.tif"}};
  struct Case {
    const char *proposed;
    int type;
    const char *ext, *name;
  } cases[] = {
      {"scan.TIF", 3, "tif", "scan.TIF"},
      {"/a/b.tiff", 3, "tiff", "/a/b.tiff"},
      {"photo.xyz", 1, "", "photo.LVD"},
      {"photo", 1, "", "photo.LVD"},
      {"/dir.png/photo", 1, "", "/dir.png/photo.LVD"},
      {"", 1, "", ""},
  };
  for (const Case &c : cases) {
    filedlgs::SaveChoice s = filedlgs::ChooseSaveType(filters, c.proposed);
    EXPECT_EQ(s.type, c.type) << c.proposed;
    EXPECT_EQ(s.defaultExtension, c.ext) << c.proposed;
    EXPECT_EQ(s.name, c.name) << c.proposed;
  }
  EXPECT_EQ(filedlgs::ChooseSaveType({}, "photo.xyz").name, "photo");
  EXPECT_EQ(filedlgs::NameForType("photo.LVD", "*.tif;*.tiff"), "photo.tif");
  EXPECT_EQ(filedlgs::NameForType("/x/photo.LVD", "*.png"), "/x/photo.png");
  EXPECT_EQ(filedlgs::NameForType("", "*.tif"), ".tif");
}
