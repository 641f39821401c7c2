// The script's built-in commands in the program: image and layer commands on fixtures made
// with PIL, one script over three files giving each what the same statements give it alone,
// effect sequences whose frames are what a direct run at each value gives, the statements
// that fail without an image or a selection.
#include <langcmds.h>
#include <langrun.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "docopen.h"
#include "shelltest.h"

namespace fs = std::filesystem;

namespace {

const char *SwPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

std::vector<char> SwRead(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Three 24-bit pictures of different sizes made with PIL (a.png, b.png, c.png).
std::string SwFixtures() {
  static const std::string dir = [] {
    std::string d = ShellTest::dir + "/scriptfiles";
    fs::create_directories(d);
    std::string cmd = std::string(SwPython()) +
                      " -c \"import sys; import numpy as np; from PIL import Image; d = sys.argv[1]; "
                      "rng = np.random.default_rng(3); "
                      "[Image.fromarray(rng.integers(0, 256, (h, w, 3), dtype=np.uint8), 'RGB').save(d + '/' + n + '.png') "
                      "for n, w, h in (('a', 31, 20), ('b', 24, 24), ('c', 17, 29))]\" " +
                      d + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? d : std::string();
  }();
  return dir;
}

std::vector<std::string> SwLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int SwRun(const std::string &text, int *failed = nullptr) {
  int line = -1;
  int r = RunStatements(SwLines(text), &line);
  ShellTest::Pump();
  if (failed) *failed = line;
  return r;
}

// The statements for one file: open, image and layer commands, a selection cleared, save a
// copy, close.
std::string SwStatements(const std::string &in, const std::string &out) {
  return "OpenImage(\"" + in + "\");\n"
         "Resize(40,30,72,72);\n"
         "Rotate(-9000);\n"
         "CanvasSize({-2,-3,34,40});\n"
         "CreateNewLayer(\"ink\",\"Normal\",80,0,0);\n"
         "SetActiveLayer(0);\n"
         "AddEllipse(4,5,20,14,14);\n"
         "SetEdgeDegree(2);\n"
         "ClearSelection(20,0);\n"
         "FreeAllFrags();\n"
         "FlattenImage();\n"
         "SaveImageCopy(\"" + out + "\");\n"
         "CloseImage();\n";
}

void *SwActiveWindowDoc() {
  HWND w = LVGetActiveImageWnd(GlobalSite());
  return w ? GetDocOfImageWnd(w) : nullptr;
}

}  // namespace

TEST(ScriptWiring, OneScriptOverThreeFilesGivesEachWhatItsStatementsGiveIt) {
  std::string dir = SwFixtures();
  if (dir.empty()) GTEST_SKIP() << "python3-pil is missing";
  ASSERT_TRUE(fs::exists(dir + "/a.png"));
  ASSERT_NE(GetSystemCommand(0)->GetCallback(), nullptr);  // filled at start-up
  std::string together;
  for (const char *n : {"a", "b", "c"})
    together += SwStatements(dir + "/" + n + ".png", dir + "/together_" + n + ".bmp");
  int failed = -1;
  ASSERT_EQ(SwRun(together, &failed), 1) << "line " << failed;
  for (const char *n : {"a", "b", "c"}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(SwRun(SwStatements(dir + "/" + n + ".png", dir + "/alone_" + n + ".bmp"), &failed), 1) << failed;
    std::vector<char> a = SwRead(dir + "/together_" + n + ".bmp"), b = SwRead(dir + "/alone_" + n + ".bmp");
    EXPECT_GT(a.size(), 54u);
    EXPECT_EQ(a, b);
  }
  // the sizes PIL reads: rotated by a quarter turn, then the canvas
  std::string sizes = ShellTest::Run(std::string(SwPython()) +
                                     " -c \"import sys; from PIL import Image; "
                                     "print(' '.join('%dx%d' % Image.open(p).size for p in sys.argv[1:]))\" " +
                                     dir + "/together_a.bmp " + dir + "/together_c.bmp");
  EXPECT_EQ(sizes, "36x43 36x43");
  EXPECT_EQ(SwActiveWindowDoc(), nullptr);
}

TEST(ScriptWiring, GeometryAndLayerCommandsOnAFixture) {
  std::string dir = SwFixtures();
  if (dir.empty()) GTEST_SKIP() << "python3-pil is missing";
  ASSERT_EQ(SwRun("OpenImage(\"" + dir + "/a.png\");"), 1);
  CLvex40Doc *doc = ImageDocument(SwActiveWindowDoc());
  ASSERT_TRUE(doc);
  // a quarter turn counter-clockwise, then a crop of 10 x 5 from column 2 and row 3 (rows counted
  // from the bottom, as the document counts them)
  ASSERT_EQ(SwRun("Rotate(-9000);\nCrop(2,3,10,5,0);"), 1);
  EXPECT_EQ(doc->ImageWidth(), 10);
  EXPECT_EQ(doc->ImageHeight(), 5);
  ASSERT_EQ(SwRun("SaveImageCopy(\"" + dir + "/crop.png\");"), 1);
  std::string same = ShellTest::Run(std::string(SwPython()) +
                                    " -c \"import sys, numpy as np; from PIL import Image; "
                                    "a = np.asarray(Image.open(sys.argv[1]).convert('RGB')); "
                                    "b = np.asarray(Image.open(sys.argv[2]).convert('RGB')); "
                                    "r = [np.rot90(a, k) for k in (1, -1)]; "
                                    "print([int(np.array_equal(q[t:t + 5, 2:12], b)) for q in r for t in (3, q.shape[0] - 8)])\" " +
                                    dir + "/a.png " + dir + "/crop.png");
  EXPECT_EQ(same, "[0, 1, 0, 0]");  // turn 1 or -1, top row 3 from the top or the bottom
  // layers: three of them, the third hidden through the run's layer index
  ASSERT_EQ(SwRun("CreateNewLayer(\"one\",\"Normal\",100,0,0);\nCreateNewLayer(\"two\",\"Normal\",100,0,0);\n"
                  "SetActiveLayer(2);\nHideLayer();"),
            1);
  ASSERT_EQ(doc->Layers()->GetLayerCount(), 3);
  EXPECT_FALSE(doc->Layers()->GetLayerAt(2)->IsVisible());
  EXPECT_TRUE(doc->Layers()->GetLayerAt(1)->IsVisible());
  // what fails: no selection built in the run, a width of 0, the title of an open image
  const char *failing[] = {"AddLayerMaskWithSelection(1);", "ClearSelection(50,0);",
                           "CreateNewImage(\"n\",0,10,72,72,{0,0,0});", "Resize(1,2);"};
  for (const char *s : failing) EXPECT_EQ(SwRun(s), 0) << s;
  std::string title = docwin::Title(SwActiveWindowDoc());
  EXPECT_EQ(SwRun("DuplicateImage(\"" + title + "\",0);"), 0);
  EXPECT_EQ(SwRun("CreateNewImage(\"" + title + "\",5,5,72,72,{0,0,0});"), 0);
  // a duplicate under a new title, then the first image activated by its title again
  ASSERT_EQ(SwRun("DuplicateImage(\"copy\",1);"), 1);
  EXPECT_EQ(std::string(docwin::Title(SwActiveWindowDoc())), "copy");
  ASSERT_EQ(SwRun("ActivateImage(\"" + title + "\");"), 1);
  EXPECT_EQ(ImageDocument(SwActiveWindowDoc()), doc);
  EXPECT_EQ(SwRun("CloseImage();\nActivateImage(\"copy\");\nCloseImage();"), 1);
  // without an image every command fails
  for (const char *s : {"Undo();", "Rotate(100);", "FlattenImage();", "CloseImage();", "SaveImageCopy(\"x.bmp\");"})
    EXPECT_EQ(SwRun(s), 0) << s;
}

// A generated sequence writes one numbered file a frame, each what the command at that
// frame's value gives the image alone, and leaves the image as it was.
TEST(ScriptWiring, SequenceFramesAreWhatADirectRunAtTheirValueGives) {
  std::string dir = SwFixtures();
  if (dir.empty()) GTEST_SKIP() << "python3-pil is missing";
  if (ShellTest::Run("command -v identify").empty()) GTEST_SKIP() << "ImageMagick is missing";
  std::vector<std::string> lines;
  ASSERT_EQ(GenerateSequence(lines, "Rotate", (dir + "/sequence").c_str(), 0, 3, "%d", "0", "-9000"), 1);
  std::string text = "OpenImage(\"" + dir + "/a.png\");\n";
  for (const std::string &l : lines) text += l + "\n";
  int failed = -1;
  ASSERT_EQ(SwRun(text, &failed), 1) << "line " << failed;
  CLvex40Doc *doc = ImageDocument(SwActiveWindowDoc());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->ImageWidth(), 31);  // every frame was undone
  EXPECT_EQ(doc->ImageHeight(), 20);
  // a copy that cannot be written fails the statement
  EXPECT_EQ(SwRun("SaveImageCopy(\"" + dir + "/no/such/folder/x.bmp\");"), 0);
  EXPECT_FALSE(fs::exists(dir + "/no/such/folder/x.bmp"));
  ASSERT_EQ(SwRun("CloseImage();"), 1);
  // the base name keeps five characters: "seque001.DIB" to "seque003.DIB"
  std::string frames;
  for (int i = 1; i <= 3; ++i) frames += " bmp:" + dir + "/seque00" + std::to_string(i) + ".DIB";
  const std::string sizes = ShellTest::Run("identify -format '%w %h;' " + frames + " 2>&1");
  std::vector<std::string> parts;
  for (size_t start = 0, end; (end = sizes.find(';', start)) != std::string::npos; start = end + 1)
    parts.push_back(sizes.substr(start, end - start));
  ASSERT_EQ(parts.size(), 3u) << sizes;
  EXPECT_EQ(parts[2], "20 31");  // the last frame is the quarter turn
  EXPECT_NE(parts[0], parts[2]);
  // frame i against the command run alone at frame i's value: -3000, -6000, -9000
  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const std::string base = dir + "/d" + std::to_string(i);
    ASSERT_EQ(SwRun("OpenImage(\"" + dir + "/a.png\");\nBeginDIBSeq(\"" + base + "\");\nRotate(" +
                    std::to_string(-3000 * i) + ");\nAddToDIBSeq();\nEndDIBSeq();\nCloseImage();",
                    &failed),
              1)
        << failed;
    std::vector<char> frame = SwRead(dir + "/seque00" + std::to_string(i) + ".DIB"), alone = SwRead(base + "001.DIB");
    EXPECT_GT(frame.size(), 54u);
    EXPECT_EQ(frame, alone);
  }
}
