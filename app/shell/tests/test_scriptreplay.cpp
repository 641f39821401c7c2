// Work recorded in the script window while the user edits an image, replayed on a fresh
// copy of the image, gives the same pixels (ImageMagick's compare counts none differing).
#include <langcmds.h>
#include <langrun.h>
#include <langwnd.h>
#include <lvex40doc.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shelltest.h"

namespace {

int SrRun(const std::vector<std::string> &lines) {
  int failed = -1;
  int r = RunStatements(lines, &failed);
  ShellTest::Pump();
  EXPECT_EQ(r, 1) << (failed >= 0 && size_t(failed) < lines.size() ? lines[size_t(failed)] : "");
  return r;
}

std::vector<std::string> SrLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

TEST(ScriptReplay, RecordedImageAndLayerTurnsReplayOnAFreshCopy) {
  const std::string dir = ShellTest::dir + "/replay";
  std::filesystem::create_directories(dir);
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string make = std::string(py) +
                           " -c \"import sys; import numpy as np; from PIL import Image; "
                           "a = np.random.default_rng(5).integers(0, 256, (23, 37, 3), dtype=np.uint8); "
                           "[Image.fromarray(a, 'RGB').save(sys.argv[1] + n) for n in ('/a.png', '/b.png')]\" " +
                           dir + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  CMainFrame *f = App().m_mainFrame;
  if (!f->m_scriptExists) f->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  ASSERT_TRUE(f->m_scriptExists && f->m_script);
  CLangWnd *w = f->m_script;
  w->ShowWindow(SW_SHOWNA);
  if (!w->IsRecording()) ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
  ASSERT_TRUE(SrRun({"OpenImage(\"" + dir + "/a.png\");"}));
  w->SetText("");
  // the user's work: the image flipped and turned, the layer turned and flipped
  CLvex40Doc *doc = DocHost()->ActiveDocument();
  ASSERT_TRUE(doc);
  doc->OnFlipImage(32955);  // Flip Horizontal
  doc->OnRotateImage(32952);  // 90 degrees clockwise
  doc->OnLayerTurn(32923);  // the layer 90 degrees clockwise
  doc->OnLayerTurn(32919);  // the layer flipped vertically
  doc->OnRotateImage(32951);  // 180 degrees
  const std::string script = w->GetText();
  EXPECT_EQ(script.find("UNSUPPORTED"), std::string::npos) << script;
  EXPECT_NE(script.find("Rotate(9000);"), std::string::npos) << script;
  ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
  ASSERT_TRUE(SrRun({"SaveImageCopy(\"" + dir + "/worked.png\");", "CloseImage();"}));
  // the same script on the untouched copy
  std::vector<std::string> replay = {"OpenImage(\"" + dir + "/b.png\");"};
  for (const std::string &l : SrLines(script)) replay.push_back(l);
  replay.push_back("SaveImageCopy(\"" + dir + "/replayed.png\");");
  replay.push_back("CloseImage();");
  w->ShowWindow(SW_HIDE);
  ASSERT_TRUE(SrRun(replay));
  const std::string ae = ShellTest::Run("compare -metric AE '" + dir + "/worked.png' '" + dir + "/replayed.png' null: 2>&1");
  EXPECT_EQ(ae.substr(0, 1), "0") << ae << "\n" << script;
  const std::string size = ShellTest::Run("identify -format '%w %h' '" + dir + "/replayed.png'");
  EXPECT_EQ(size, "23 37") << size;
}
