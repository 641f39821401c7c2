// Document files: opening by the first four bytes, saving by extension, the 16-bit PSD
// refusal, long paths, a failing write, the New image dialog of an empty ".LVD", proposed
// names, reload, and the layered stream of Serialize. Pictures are made by ImageMagick and
// checked with psd-tools and PIL.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <win/ole2.h>

#include <cstring>

#include "docrecord.h"
#include "doctest.h"

namespace {

// The helper script docfile_check.py is looked up beside the test binary, so the tests run from
// any working directory. readlink writes no terminating zero, so the string is cut to the returned
// length; a failed call gives an empty folder.
std::string ProgramDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// Gives back what the command wrote to standard output and drops its exit status. A command that
// fails shows up as short or empty text, so callers must compare the text itself.
std::string RunOut(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Both commands must exit with 0. The interpreter path is the one the checks use later, so the
// modules are looked for in the same installation.
bool HaveTools() {
  return std::system("/usr/bin/python3 -c 'import psd_tools, numpy, PIL' >/dev/null 2>&1") == 0 &&
         std::system("convert -version >/dev/null 2>&1") == 0;
}

// Owns a fresh directory under /tmp and deletes it with all its contents when it goes out of
// scope. Don't copy one: the first copy destroyed would remove the folder under the other.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char t[] = "/tmp/lvdocXXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string operator/(const std::string &n) const { return path + "/" + n; }
};

std::string ReadFileText(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}
// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the caller's next step opens it.
void WriteFileText(const std::string &p, const std::string &t) { std::ofstream(p, std::ios::binary) << t; }
bool Exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

struct FilesFixture : ::testing::Test {
  FakeDocHost host;
  TempDir dir;
  std::vector<CLvex40Doc *> docs;
  // The fixture owns the document: with m_bAutoDelete off the framework does not delete it by
  // itself, and TearDown can do so exactly once.
  CLvex40Doc *NewDoc() {
    CLvex40Doc *d = new CLvex40Doc;
    d->m_bAutoDelete = FALSE;
    docs.push_back(d);
    return d;
  }
  // Runs before the fixture's members are destroyed, also after a failed ASSERT, so host and
  // folder still exist while the documents go away.
  void TearDown() override {
    for (CLvex40Doc *d : docs) delete d;
  }
  // A document of the pixel type with a second, smaller layer when layered.
  CLvex40Doc *Make(int type, bool layered) {
    CLvex40Doc *d = NewDoc();
    ZkWA2000::WA *wa = SolidWA(type, 12, 9, 40, 90, 200);
    // With 0 as first argument the image comes from a work area in the second; the tests that
    // build their own layers pass 3 and a layer manager in the third. In both cases the caller
    // then releases its own reference.
    EXPECT_EQ(d->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
    wa->Release();
    if (layered) {
      CLayer *l = SolidLayer(type, 2, 2, 4, 3, 250, "top");
      EXPECT_EQ(d->AddLayer(l, FALSE), 1);
      l->Release();
    }
    return d;
  }
};

TEST_F(FilesFixture, MagickPicturesOpenThroughImgioAndSaveAsPsdWithTheSamePixels) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick or psd-tools missing";
  const char *pictures[] = {"BMP3:pic.bmp", "pic.png", "pic.tif"};
  for (const char *picture : pictures) {
    // "BMP3:pic.bmp" gives the name "pic.bmp"; the prefix only tells ImageMagick which format to
    // write. It is put back in front of the full path for the convert call, while opening uses the
    // path without it.
    std::string name = strchr(picture, ':') ? strchr(picture, ':') + 1 : picture;
    std::string src = dir / name;
    std::string target = std::string(picture).find(':') != std::string::npos
                             ? std::string(picture).substr(0, std::string(picture).find(':') + 1) + src
                             : src;
    ASSERT_EQ(std::system(("convert -size 13x7 gradient:'#204080-#f0a010' -depth 8 -type TrueColor '" + target +
                           "'")
                              .c_str()),
              0);
    CLvex40Doc *d = NewDoc();
    ASSERT_TRUE(d->OnOpenDocument(src.c_str())) << name;
    EXPECT_EQ(d->ImageWidth(), 13);
    EXPECT_EQ(d->ImageHeight(), 7);
    // This is the flag under which Serialize does nothing, so an open that left it set would block
    // later loads and stores.
    EXPECT_FALSE(host.opening);
    std::string psd = dir / (name + ".PSD");
    ASSERT_EQ(d->SaveToFile(psd.c_str(), TRUE), 1) << name;
    EXPECT_FALSE(d->IsModified());
    std::string out = RunOut("/usr/bin/python3 " + ProgramDir() + "/docfile_check.py psd '" + psd + "' '" + src + "'");
    // (a picture read as paletted is stored flat: no layer records)
    EXPECT_EQ(out.substr(0, 10), "size 13 7 ") << name;
    // Comparing from "maxdiff" to the end passes over whatever else the script prints after the
    // size, such as the layer records.
    EXPECT_EQ(out.substr(out.find("maxdiff")), "maxdiff 0\n") << name;
  }
}

TEST_F(FilesFixture, RoutedByTheFirstFourBytesNeverTheExtension) {
  CLvex40Doc *d = Make(16, true);
  std::string png = dir / "layers.png";  // a layered file under another name
  ASSERT_EQ(d->SaveLayered((dir / "layers.psd").c_str()), 1);
  ASSERT_EQ(std::rename((dir / "layers.psd").c_str(), png.c_str()), 0);
  CLvex40Doc *e = NewDoc();
  ASSERT_TRUE(e->OnOpenDocument(png.c_str()));
  // Two layers can only come from the layered reader; a reader picked by ".png" would not have
  // found them.
  EXPECT_EQ(e->Layers()->GetLayerCount(), 2);
  // an empty ".PSD" goes to the layered reader by name and fails with a read error
  std::string empty = dir / "empty.PSD";
  WriteFileText(empty, "");
  CLvex40Doc *f = NewDoc();
  host.errors.clear();
  EXPECT_EQ(f->OpenOrCreateDocument(empty.c_str()), 0);
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].first, 19);
  EXPECT_EQ(host.errors[0].second, empty);
  EXPECT_FALSE(f->HasLayers());
}

TEST_F(FilesFixture, AnEmptyLvdOpensTheNewImageDialog) {
  std::string lvd = dir / "blank.lvd";  // any case
  WriteFileText(lvd, "");
  CLvex40Doc *d = NewDoc();
  SetMacroRecording(TRUE);
  RecordedStatements().clear();
  ASSERT_EQ(d->OpenOrCreateDocument(lvd.c_str()), 1);
  EXPECT_EQ(host.newImageCalls, 1);
  EXPECT_EQ(d->ImageWidth(), 30);
  EXPECT_EQ(d->ImageHeight(), 20);
  EXPECT_TRUE(d->IsModified());
  // recorded once the image is made: title, size, resolutions, the colour as {r,g,b}
  EXPECT_EQ(RecordedStatements(), std::vector<std::string>{"CreateNewImage(\"blank.lvd\",30,20,72,72,{10,20,30});"});
  // An answer of 0 stands for a cancelled dialog: the open reports 0, the document stays without
  // layers and no statement is recorded.
  host.newImageAnswer = 0;
  RecordedStatements().clear();
  CLvex40Doc *e = NewDoc();
  EXPECT_EQ(e->OpenOrCreateDocument(lvd.c_str()), 0);
  EXPECT_FALSE(e->HasLayers());
  EXPECT_TRUE(RecordedStatements().empty());
  // Recording is state outside the fixture, so it has to be switched off here or later tests would
  // go on recording.
  SetMacroRecording(FALSE);
}

TEST_F(FilesFixture, SixteenBitLayeredPsdRefusedBeforeWriting) {
  // A refusal needs three things together: pixel type 64 or 32, a second layer and the PSD
  // extension in either case. The last three rows change one of them each (LVD, one layer, type
  // 16) and must be written.
  struct Case {
    int type;
    bool layered;
    const char *name;
    bool written;
  } cases[] = {
      {64, true, "deep.PSD", false}, {64, true, "deep.psd", false}, {32, true, "grey.psd", false},
      {64, true, "deep.LVD", true},  {64, false, "flat.PSD", true}, {16, true, "plain.psd", true},
  };
  for (const Case &c : cases) {
    CLvex40Doc *d = Make(c.type, c.layered);
    std::string path = dir / c.name;
    // The file exists beforehand, so a refusal that came only after the target had been opened for
    // writing would show as lost bytes.
    WriteFileText(path, "old");
    host.boxes.clear();
    EXPECT_EQ(d->SaveToFile(path.c_str(), TRUE), c.written ? 1 : 0) << c.name;
    if (c.written) {
      EXPECT_NE(ReadFileText(path), "old") << c.name;
      CLvex40Doc *back = NewDoc();
      ASSERT_TRUE(back->OnOpenDocument(path.c_str())) << c.name;
      // Reading the type back shows that a written deep image kept its depth and was not reduced
      // to fit the format.
      EXPECT_EQ(back->Layers()->PixelType(), c.type) << c.name;
      EXPECT_EQ(back->Layers()->GetLayerCount(), c.layered ? 2 : 1) << c.name;
    } else {
      EXPECT_EQ(ReadFileText(path), "old") << c.name;
      ASSERT_EQ(host.boxes.size(), 1u);
      // rfind with position 0 tests for a prefix, so the message box may carry more text after
      // this sentence.
      EXPECT_EQ(host.boxes[0].rfind("Can't save 16-bit per channel multilayer image to PSD file.", 0), 0u);
    }
  }
}

TEST_F(FilesFixture, LongPathsRefusedWithTheirErrors) {
  CLvex40Doc *d = Make(16, false);
  // The folder has 16 characters, so the path comes to 16 + 1 + 260 + 4 = 281. Opening reports 27,
  // saving 21, and the ".png" variant shows that the picture branch refuses as the layered one
  // does.
  std::string longPath = dir.path + "/" + std::string(260, 'p') + ".psd";
  host.errors.clear();
  EXPECT_FALSE(NewDoc()->OnOpenDocument(longPath.c_str()));
  EXPECT_EQ(d->SaveToFile(longPath.c_str(), TRUE), 0);
  EXPECT_EQ(d->SaveToFile((longPath + ".png").c_str(), TRUE), 0);
  ASSERT_EQ(host.errors.size(), 3u);
  EXPECT_EQ(host.errors[0].first, 27);
  EXPECT_EQ(host.errors[1].first, 21);
  EXPECT_EQ(host.errors[2].first, 21);
  EXPECT_EQ(host.errors[1].second, longPath);
}

TEST_F(FilesFixture, AFailingWriteKeepsTheTarget) {
  CLvex40Doc *d = Make(16, true);
  std::string path = dir / "kept.psd";
  WriteFileText(path, "old");
  // Output still buffered here would be copied into the child by fork and could then be printed
  // twice.
  fflush(nullptr);
  // The size limit holds for a whole process, so the save runs in a child and the test's own
  // writes stay unlimited.
  pid_t pid = fork();
  if (pid == 0) {
    // Passing the limit raises SIGXFSZ, which kills the process by default. Ignored, it lets the
    // write return an error, and that is the path under test.
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim = {200, 200};
    setrlimit(RLIMIT_FSIZE, &lim);
    int r = d->SaveToFile(path.c_str(), TRUE);
    // The verdict travels in the exit code, since the child's copy of host is out of the parent's
    // reach. _exit skips destructors; a normal return would run the fixture's cleanup and delete
    // the folder the parent still reads.
    _exit(r == 0 && host.errors.size() == 1 && host.errors[0].first == 21 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileText(path), "old");
}

TEST_F(FilesFixture, SavingOtherNamesWritesTheMergedImageOverTransparency) {
  if (!HaveTools()) GTEST_SKIP() << "PIL missing";
  // layers leave the right column uncovered: red 5 x 4, black 2 x 2 at the lower left
  CLayersManager *m = new CLayersManager(16, nullptr, 6, 4, 72 | (72 << 16), 0, TRUE);
  // The colour bytes go in as blue, green, red: 0, 0, 255 is the red that the PNG check finds as
  // "255 0 0".
  ZkWA2000::WA *red = SolidWA(16, 5, 4, 0, 0, 255);
  // The manager's add calls are expected to return 0 here, while AddLayer of the document returns
  // 1 on success.
  ASSERT_EQ(m->AddLayerFromWA(red, POINT{0, 0}, TRUE), 0);
  red->Release();
  CLayer *black = SolidLayer(16, 0, 0, 2, 2, 0, "black");
  ASSERT_EQ(m->AddLayer(black), 0);
  black->Release();
  CLvex40Doc *d = NewDoc();
  ASSERT_EQ(d->OnCreateImage(3, 0, reinterpret_cast<INT_PTR>(m), 0, 0), 1);
  m->Release();
  std::string png = dir / "merged.png";
  ASSERT_EQ(d->SaveToFile(png.c_str(), FALSE), 1);
  std::string out = RunOut("/usr/bin/python3 " + ProgramDir() + "/docfile_check.py png '" + png + "'");
  EXPECT_EQ(out.substr(0, out.find('\n')), "size 6 4 mode RGBA");
  // image row 0 is the bottom row: the black layer sits at the lower left
  EXPECT_NE(out.find("px 0 3 0 0 0 255\n"), std::string::npos);
  EXPECT_NE(out.find("px 4 0 255 0 0 255\n"), std::string::npos);
  size_t corner = out.find("px 5 0 ");
  ASSERT_NE(corner, std::string::npos);
  // The last two characters of the line are " 0" only if its final number, the alpha, is exactly
  // 0; 255 would give "55" and 10 would give "10".
  EXPECT_EQ(out.substr(out.find('\n', corner) - 2, 2), " 0");  // not covered: transparent
}

// A flat picture saved as PNG: RGB while its one layer shows; hidden, the canvas shows through
// and the file is transparent everywhere, as PIL reads it.
TEST_F(FilesFixture, AFlatPictureIsSavedWithTransparencyOnlyWhereTheCanvasShows) {
  if (!HaveTools()) GTEST_SKIP() << "PIL missing";
  const struct {
    bool hidden;
    const char *mode, *alpha;
  } cases[] = {{false, "RGB", " 255"}, {true, "RGBA", " 0"}};
  for (const auto &c : cases) {
    // With FALSE as last argument the manager already comes with one layer, as the next check
    // shows; the layered tests pass TRUE and add their own. The resolution packs 72 into each
    // 16-bit half of one value.
    CLayersManager *m = new CLayersManager(16, nullptr, 6, 4, 72 | (72 << 16), RGB(30, 60, 90), FALSE);
    ASSERT_EQ(m->GetLayerCount(), 1);
    m->GetLayerAt(0)->SetVisible(!c.hidden);
    ASSERT_TRUE(m->IsFlat());
    CLvex40Doc *d = NewDoc();
    ASSERT_EQ(d->OnCreateImage(3, 0, reinterpret_cast<INT_PTR>(m), 0, 0), 1);
    m->Release();
    std::string png = dir / (c.hidden ? "hidden.png" : "shown.png");
    ASSERT_EQ(d->SaveToFile(png.c_str(), FALSE), 1) << png;
    std::string out = RunOut("/usr/bin/python3 " + ProgramDir() + "/docfile_check.py png '" + png + "'");
    EXPECT_EQ(out.substr(0, out.find('\n')), std::string("size 6 4 mode ") + c.mode) << png;
    std::istringstream lines(out.substr(out.find('\n') + 1));
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
      ++seen;
      // Takes the last field with its leading blank, so " 0" can't match the end of a longer
      // number.
      EXPECT_EQ(line.substr(line.rfind(' ')), c.alpha) << png << ": " << line;
    }
    // 6 x 4 pixels make 24 lines. Without this count, empty script output would pass the loop
    // unchecked.
    EXPECT_EQ(seen, 24) << png;
  }
}

// A 48-bit picture with layers saved as PNG: 16-bit RGBA whose opaque pixels have alpha
// 65535 (the 8-bit coverage widened by 257, not shifted into 65280), as ImageMagick reads it.
TEST_F(FilesFixture, SixteenBitPngOfLayersIsOpaqueWhereCovered) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick missing";
  // layers leave the right column uncovered: 0xC8 grey 5 x 4, 0x21 grey 2 x 2 at the lower left
  CLayersManager *m = new CLayersManager(64, nullptr, 6, 4, 72 | (72 << 16), 0, TRUE);
  ZkWA2000::WA *base = SolidWA(64, 5, 4, 0xC8, 0xC8, 0xC8);
  ASSERT_EQ(m->AddLayerFromWA(base, POINT{0, 0}, TRUE), 0);
  base->Release();
  CLayer *dark = SolidLayer(64, 0, 0, 2, 2, 0x21, "dark");
  ASSERT_EQ(m->AddLayer(dark), 0);
  dark->Release();
  CLvex40Doc *d = NewDoc();
  ASSERT_EQ(d->OnCreateImage(3, 0, reinterpret_cast<INT_PTR>(m), 0, 0), 1);
  m->Release();
  std::string png = dir / "deep.png";
  ASSERT_EQ(d->SaveToFile(png.c_str(), FALSE), 1);
  EXPECT_EQ(RunOut("identify -format '%z %[channels]' '" + png + "' 2>/dev/null"), "16 srgba");
  std::istringstream lines(RunOut("convert '" + png + "' -depth 16 txt:- 2>/dev/null"));
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    int x, y, r, g, b, a;
    // Pixel lines look like "x,y: (r,g,b,a)". The header and lines without six numbers are
    // skipped, and the count of 24 at the end catches pixels lost that way.
    if (line.empty() || line[0] == '#' || sscanf(line.c_str(), "%d,%d: (%d,%d,%d,%d", &x, &y, &r, &g, &b, &a) != 6)
      continue;
    ++seen;
    if (x == 5) {
      EXPECT_EQ(a, 0) << line;  // not covered: transparent
      continue;
    }
    // The 2 x 2 layer at the lower left covers columns 0 and 1 of rows 2 and 3 from the top.
    // Widening by 257 repeats the byte: 0x21 becomes 33 * 257 = 8481 (0x2121), 0xC8 becomes 51400
    // (0xC8C8).
    const int v = (x < 2 && y >= 2 ? 0x21 : 0xC8) * 257;  // picture rows from the top
    EXPECT_EQ(a, 65535) << line;
    EXPECT_TRUE(r == v && g == v && b == v) << line;
  }
  EXPECT_EQ(seen, 24);
}

TEST_F(FilesFixture, ProposedNames) {
  CString name;
  // The name ends at the first blank, which drops a window number such as " (2)" but also cuts
  // "two words.bmp" to "two". An empty or null title gives 0.
  struct Case {
    const char *title, *name;
  } cases[] = {{"a.png (2)", "a.png"}, {"photo.tif", "photo.tif"}, {"two words.bmp", "two"}};
  for (const Case &c : cases) {
    ASSERT_EQ(CLvex40Doc::MakeFileNameFromTitle(name, c.title), 1);
    EXPECT_STREQ(name, c.name);
  }
  EXPECT_EQ(CLvex40Doc::MakeFileNameFromTitle(name, ""), 0);
  EXPECT_EQ(CLvex40Doc::MakeFileNameFromTitle(name, nullptr), 0);
  CLvex40Doc *d = Make(16, false);
  d->SetTitle("a.png (2)");
  host.saveAnswer.clear();  // cancelled
  EXPECT_EQ(d->Export(), 0);
  EXPECT_EQ(host.lastSaveName, "copy of a.png");
  EXPECT_NE(host.lastFilter.find("Lumivex 5.0 PRO Document (*.LVD)|*.LVD|PhotoShop Document (*.PSD)|*.PSD"),
            std::string::npos);
  // The double bar ends an MFC filter list; without it the dialog could not tell where the last
  // pair stops.
  EXPECT_EQ(host.lastFilter.substr(host.lastFilter.size() - 2), "||");
  // The answer is still empty, so this save is cancelled too. It proposes the plain name, while
  // Export puts "copy of " in front.
  EXPECT_FALSE(d->DoSave(nullptr, TRUE));
  EXPECT_EQ(host.lastSaveName, "a.png");
  // Export writes and leaves the modified flag as it was
  d->SetModifiedFlag(TRUE);
  host.saveAnswer = dir / "copy.lvd";
  EXPECT_EQ(d->Export(), 1);
  EXPECT_TRUE(Exists(host.saveAnswer));
  EXPECT_TRUE(d->IsModified());
}

TEST_F(FilesFixture, ReloadDropsChangesAndUndo) {
  CLvex40Doc *d = Make(16, true);
  std::string path = dir / "r.lvd";
  ASSERT_EQ(d->SaveToFile(path.c_str(), TRUE), 1);
  // Reload takes no path as argument and reads the file named by the document's path name.
  d->SetPathName(path.c_str(), FALSE);
  CLayer *extra = SolidLayer(16, 0, 0, 3, 3, 1, "extra");
  ASSERT_EQ(d->AddLayer(extra, TRUE), 1);
  extra->Release();
  d->SetModifiedFlag(TRUE);
  // Cancelling the question must keep the unsaved third layer; only IDOK goes back to the two
  // layers in the file.
  host.boxAnswer = IDCANCEL;
  EXPECT_EQ(d->Reload(), 0);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 3);
  host.boxAnswer = IDOK;
  EXPECT_EQ(d->Reload(), 1);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 2);
  EXPECT_EQ(d->Backups().UndoCount(), 0);
  EXPECT_FALSE(d->IsModified());
  EXPECT_STREQ(d->StepState().name, "Initial image");
  // a file gone: the stack stays
  std::remove(path.c_str());
  EXPECT_EQ(d->Reload(), 0);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 2);
}

TEST_F(FilesFixture, ReloadOfAPictureReadsItAsTheOpeningDid) {
  if (!HaveTools()) GTEST_SKIP() << "ImageMagick missing";
  // 6 x 4 at 150 dots per inch, with a half-transparent pixel at 1,1 or opaque
  struct Case {
    const char *name, *alpha, *format;
  } cases[] = {{"t.png", "\\( -size 1x1 xc:'#ff000080' \\) -geometry +1+1 -compose copy -composite", "PNG32"},
               {"f.png", "", "PNG24"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // True when the convert arguments are not empty, so the same string decides both the picture
    // made and the mask expected.
    const bool alpha = *c.alpha;
    std::string path = dir / c.name;
    ASSERT_EQ(std::system(("convert -size 6x4 xc:'#204080' -alpha set " + std::string(c.alpha) +
                           " -units PixelsPerInch -density 150 -depth 8 " + c.format + ":'" + path + "'")
                              .c_str()),
              0);
    CLvex40Doc *d = NewDoc();
    ASSERT_TRUE(d->OnOpenDocument(path.c_str()));
    d->SetPathName(path.c_str(), FALSE);
    // The first pass checks the document as opened, the second repeats the same checks after
    // Reload, so a difference between the two ways of reading shows up.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass ? "reloaded" : "opened");
      if (pass) {
        ASSERT_EQ(d->Reload(), 1);
      }
      ASSERT_EQ(d->Layers()->GetLayerCount(), 1);
      CLayer *l = d->GetActiveLayer();
      ASSERT_TRUE(l);
      EXPECT_STREQ(l->GetName(), "Layer 1");
      EXPECT_TRUE(l->PositionLock());
      ZkWA2000::WA *img = l->GetImage();
      ASSERT_TRUE(img);
      // PNG stores whole pixels per metre, and 150 per inch is about 5905.5 of them, so the
      // expected 150 has survived a conversion there and back.
      EXPECT_EQ(img->GetXRes(), 150);
      EXPECT_EQ(img->GetYRes(), 150);
      img->Release();
      ASSERT_EQ(bool(l->HasMask()), alpha);
      if (!alpha) continue;
      ZkWA2000::WA *mask = l->GetMask();
      ASSERT_TRUE(mask);
      // work-area rows count from the bottom
      const BYTE *m = mask->GetReadAccess()->GetReadRow(2);
      // Picture row 1 of 4 is work-area row 4 - 1 - 1 = 2. The alpha 80 hex of the pixel drawn
      // there is 128, and its neighbour stays opaque.
      EXPECT_EQ(m[1], 128);
      EXPECT_EQ(m[2], 255);
      mask->Release();
    }
  }
}

TEST_F(FilesFixture, SerializeKeepsEveryLayer) {
  CLvex40Doc *d = Make(16, true);
  CLayer *third = SolidLayer(16, 5, 1, 3, 3, 77, "third");
  ASSERT_EQ(d->AddLayer(third, FALSE), 1);
  third->Release();
  // the "Contents" stream of an OLE storage, as embedding keeps the document
  IStorage *stg = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                             &stg),
            S_OK);
  // The storage is only lent, without a reference of its own. The pointer is set back to null
  // after use so that the document can't release what the test releases itself.
  d->m_lpRootStg = stg;
  d->SaveToStorage();
  d->m_lpRootStg = nullptr;
  CLvex40Doc *fromStorage = NewDoc();
  fromStorage->m_lpRootStg = stg;
  fromStorage->LoadFromStorage();
  fromStorage->m_lpRootStg = nullptr;
  stg->Release();
  ASSERT_TRUE(fromStorage->HasLayers());
  ASSERT_EQ(fromStorage->Layers()->GetLayerCount(), 3);
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    d->Serialize(ar);
    // Closing flushes the archive's buffer into the memory file; before that its length need not
    // cover all the data.
    ar.Close();
  }
  ASSERT_GT(mem.GetLength(), 0u);
  // while the framework's open runs, Serialize does nothing
  mem.SeekToBegin();
  CLvex40Doc *idle = NewDoc();
  host.opening = TRUE;
  {
    CArchive ar(&mem, CArchive::load);
    idle->Serialize(ar);
  }
  host.opening = FALSE;
  EXPECT_FALSE(idle->HasLayers());
  // The file position has to go back to the start, since an archive opened for loading may have
  // moved it.
  mem.SeekToBegin();
  CLvex40Doc *e = NewDoc();
  {
    CArchive ar(&mem, CArchive::load);
    e->Serialize(ar);
  }
  ASSERT_TRUE(e->HasLayers());
  ASSERT_EQ(e->Layers()->GetLayerCount(), 3);
  // Both ways back, the plain archive and the OLE storage, have to match the source layer by layer
  // and in the same order.
  for (CLvex40Doc *back : {e, fromStorage})
    for (int i = 0; i < 3; ++i) {
      CLayer *a = d->Layers()->GetLayerAt(i), *b = back->Layers()->GetLayerAt(i);
      EXPECT_STREQ(a->GetName(), b->GetName());
      EXPECT_TRUE(SameRect(a->Rect(), b->Rect()));
      ZkWA2000::WA *ia = a->GetImage(), *ib = b->GetImage();
      // The layers are solid colours, so one row stands for the whole image; row 1 exists in each,
      // the lowest being 3 rows high.
      EXPECT_EQ(0, memcmp(ia->GetReadAccess()->GetReadRow(1), ib->GetReadAccess()->GetReadRow(1),
                          size_t(ia->GetBPLine())));
      ia->Release();
      ib->Release();
    }
  // garbage: the paste message and a memory exception
  CMemFile bad;
  bad.Write("not a layered stream", 20);
  bad.SeekToBegin();
  CLvex40Doc *f = NewDoc();
  host.boxes.clear();
  bool thrown = false;
  try {
    CArchive ar(&bad, CArchive::load);
    f->Serialize(ar);
  } catch (CMemoryException *ex) {
    // MFC exceptions are caught by pointer and must be freed with Delete by whoever handles them.
    ex->Delete();
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "OLE ERROR:\nCan't paste from Clipboard!");
  EXPECT_FALSE(f->HasLayers());
}

}  // namespace

namespace {

TEST(DocEmbedding, ANewEmbeddingIsAWhite320By240Image) {
  FakeDocHost host;
  CLvex40Doc doc;
  // The document lives on the stack, so the framework must not delete it. The host is declared
  // first and therefore outlives it.
  doc.m_bAutoDelete = FALSE;
  doc.OnNewEmbedding(nullptr);
  EXPECT_TRUE(doc.IsEmbedded());
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(doc.ImageWidth(), 320);
  EXPECT_EQ(doc.ImageHeight(), 240);
  EXPECT_EQ(doc.Layers()->Resolution(), DWORD(72 | (72 << 16)));
  ZkWA2000::WA *wa = doc.GetMergedWA();
  EXPECT_EQ(wa->GetReadAccess()->GetReadRow(100)[30], 255);
  wa->Release();
}

}  // namespace

namespace {

struct StoppingProgress : CProgress {
  void Begin() override {}
  void End() override {}
  // A step result of 0 tells the writer to stop, which the save test below relies on to break off
  // a PNG.
  int Step(int, int) override { return 0; }
};
struct StoppingHost : FakeDocHost {
  CProgress *MakeProgress(UINT) override { return new StoppingProgress; }
};

// The iterator leaves out "." and ".." but lists hidden files, so a temporary file left by a save
// is seen under whatever name it has.
std::vector<std::string> FolderNames(const std::string &dir) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace

// A save over an existing file replaces it only when the new file is whole: a stopped
// progress, a write failing at the file size limit and a folder that takes no new file leave
// the old bytes and nothing else in the folder (failures reported as write errors with the
// path, a stop not at all); a save that succeeds keeps the old file's mode.
TEST_F(FilesFixture, ASaveReplacesItsFileOnlyWhenWhole) {
  enum Way { kStopped, kSizeLimit, kReadOnlyFolder, kWritten };
  const char *const wayName[] = {"progress stopped", "size limit", "read-only folder", "written"};
  for (const char *name : {"kept.psd", "kept.lvd", "kept.png"}) {
    const bool layered = std::string(name) != "kept.png";
    for (Way way : {kStopped, kSizeLimit, kReadOnlyFolder, kWritten}) {
      if (way == kStopped && layered) continue;  // the layered writer has no stop
      SCOPED_TRACE(std::string(name) + ": " + wayName[way]);
      // A folder for each case, so that the listing at the end holds nothing from an earlier one.
      TempDir folder;
      const std::string path = folder / name;
      WriteFileText(path, "old");
      // chmod ignores the umask, so the mode is exactly 0640, and a replacement file with default
      // permissions would normally differ from it.
      chmod(path.c_str(), 0640);
      CLvex40Doc *d = Make(16, true);
      host.errors.clear();
      // From here 0 means that the case went as expected, whichever way it ran; -1 stays if no
      // result arrived.
      int r = -1;
      if (way == kStopped) {
        {
          StoppingHost stopping;
          r = d->SaveToFile(path.c_str(), TRUE);
          EXPECT_TRUE(stopping.errors.empty()) << "a stop is no failure";
        }
        // The stopping host took over when it was constructed and is destroyed by now, so the
        // fixture's host has to be installed again before the next save.
        SetDocHost(&host);
      } else if (way == kWritten) {
        r = d->SaveToFile(path.c_str(), TRUE) == 1 ? 0 : 1;
      } else {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
          if (way == kSizeLimit) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit lim = {64, 64};
            setrlimit(RLIMIT_FSIZE, &lim);
          } else {
            // Root may write regardless of permission bits, so the child hands folder and file to
            // an unprivileged id and becomes that id. The group has to change first, as the right
            // to do so is gone after setresuid. Exit code 3 marks a failed setup.
            if (geteuid() == 0 && (chown(folder.path.c_str(), 65534, 65534) || chown(path.c_str(), 65534, 65534) ||
                                   setresgid(65534, 65534, 65534) || setresuid(65534, 65534, 65534)))
              _exit(3);
            chmod(folder.path.c_str(), 0555);
          }
          int saved = d->SaveToFile(path.c_str(), TRUE);
          _exit(saved == 0 && host.errors.size() == 1 && host.errors[0].first == 21 && host.errors[0].second == path
                    ? 0
                    : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Write permission must come back before folder is destroyed, or an ordinary user's rm
        // could not remove the file in it.
        chmod(folder.path.c_str(), 0755);
        r = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      EXPECT_EQ(r, 0);
      EXPECT_EQ(FolderNames(folder.path), std::vector<std::string>{name}) << "a file left behind";
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      // Checked in all four ways: a failed save must leave the mode alone, and a successful one
      // must carry it over to the new file.
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      if (way != kWritten) {
        EXPECT_EQ(ReadFileText(path), "old");
      } else if (!layered || std::string(name) == "kept.psd") {
        if (std::system("identify -version >/dev/null 2>&1") == 0) {
          // For a PSD identify prints a line per image, the merged one first and then the layers,
          // so only the first five characters, "12 9" and the line end, are compared.
          EXPECT_EQ(RunOut("identify -format '%w %h\\n' '" + path + "' 2>/dev/null").substr(0, 5), "12 9\n");
        }
      }
    }
  }
}
