// Work recorded in the script window while the user edits an image, replayed on a fresh
// copy of the image, gives the same pixels (ImageMagick's compare counts none differing).
#include <dialogscript.h>
#include <langcmds.h>
#include <langrun.h>
#include <layer.h>
#include <layermgr.h>
#include <langwnd.h>
#include <lvex40doc.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docopen.h"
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

// Two pictures of PIL's, the same random pixels.
void SrFixtures(const std::string &dir, int w, int h) {
  std::filesystem::create_directories(dir);
  const char *py = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  const std::string make = std::string(py) +
                           " -c \"import sys; import numpy as np; from PIL import Image; "
                           "a = np.random.default_rng(11).integers(0, 256, (" + std::to_string(h) + ", " +
                           std::to_string(w) + ", 3), dtype=np.uint8); "
                           "[Image.fromarray(a, 'RGB').save(sys.argv[1] + n) for n in ('/a.png', '/b.png')]\" " +
                           dir + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
}

// A field's text replaced as the user types it.
void SrType(HWND dlg, int id, const char *text) {
  HWND edit = ::GetDlgItem(dlg, id);
  ASSERT_TRUE(edit) << id;
  ::SetFocus(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  LvDriverType(text);
}

// A command of the main frame's menus, as a click on the item hands it over; the dialogs it
// opens are driven by the steps.
void SrCommand(UINT id, std::vector<dialogscript::Step> steps) {
  dialogscript::Script script(std::move(steps));
  App().m_mainFrame->SendMessage(WM_COMMAND, id, 0);
  ShellTest::Pump();
  EXPECT_EQ(script.Left(), 0u) << id;
  EXPECT_EQ(script.Overruns(), 0) << id;
}

// Two layer stacks hold the same layers: names, rectangles, blend modes, pixels and masks.
void SrSameStacks(CLvex40Doc *a, CLvex40Doc *b) {
  CLayersManager *x = a->Layers(), *y = b->Layers();
  ASSERT_EQ(x->GetLayerCount(), y->GetLayerCount());
  EXPECT_EQ(x->Width(), y->Width());
  EXPECT_EQ(x->Height(), y->Height());
  auto same = [](ZkWA2000::WA *p, ZkWA2000::WA *q) {
    if (!p || !q) return p == q;
    if (p->GetW() != q->GetW() || p->GetH() != q->GetH() || p->GetType() != q->GetType()) return false;
    ZkWA2000::Ptr<ZkWA2000::WA::Access> pa = p->GetAccess(), qa = q->GetAccess();
    const size_t bytes = size_t(p->GetW()) * size_t(p->GetType() == 16 ? 3 : p->GetType() == 64 ? 6 : 1);
    for (int r = 0; r < p->GetH(); ++r)
      if (memcmp(pa->GetReadRow(r), qa->GetReadRow(r), bytes) != 0) return false;
    return true;
  };
  for (int i = 0; i < x->GetLayerCount(); ++i) {
    CLayer *l = x->GetLayerAt(i), *m = y->GetLayerAt(i);
    SCOPED_TRACE("layer " + std::to_string(i));
    EXPECT_EQ(std::string(l->GetName()), std::string(m->GetName()));
    EXPECT_TRUE(EqualRect(&l->Rect(), &m->Rect()));
    EXPECT_EQ(l->GetBlendMode(), m->GetBlendMode());
    ZkWA2000::WA *li = l->GetImage(), *mi = m->GetImage(), *lm = l->GetMask(), *mm = m->GetMask();
    EXPECT_TRUE(same(li, mi)) << "image";
    EXPECT_TRUE(same(lm, mm)) << "mask";
    for (ZkWA2000::WA *w : {li, mi, lm, mm})
      if (w) w->Release();
  }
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

// The user's work through the main frame's commands and their dialogs, driven by the input
// driver with the script window recording: Image Size, a turn by 12.05 degrees, Canvas size,
// the layer turned and flipped, Drop Shadow. The script run on an untouched copy gives the
// same stack and the same pixels (ImageMagick's compare counts none differing).
TEST(ScriptReplay, DialogCommandsReplayBitForBit) {
  const std::string dir = ShellTest::dir + "/replay2";
  SrFixtures(dir, 40, 30);
  CMainFrame *f = App().m_mainFrame;
  if (!f->m_scriptExists) f->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  ASSERT_TRUE(f->m_scriptExists && f->m_script);
  CLangWnd *w = f->m_script;
  w->ShowWindow(SW_SHOWNA);
  if (!w->IsRecording()) ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
  ASSERT_TRUE(SrRun({"OpenImage(\"" + dir + "/a.png\");"}));
  CLvex40Doc *worked = DocHost()->ActiveDocument();
  ASSERT_TRUE(worked);
  w->SetText("");
  auto ok = [](HWND d) { ::PostMessageA(d, WM_COMMAND, IDOK, 0); };
  // Image Size: 40 wide becomes 52 (the height follows)
  SrCommand(33109, {[](HWND d) { SrType(d, 1259, "52"); }, ok});
  // Rotate, 12.05 degrees
  SrCommand(32954, {[](HWND d) { SrType(d, 1119, "12.05"); }, ok});
  // and 7.333 degrees: the script keeps hundredths, and so does the turn the image gets
  SrCommand(32954, {[](HWND d) { SrType(d, 1119, "7.333"); }, ok});
  // Canvas size in pixels, 8 wider and 6 higher around the middle
  const int cw = worked->Layers()->Width() + 8, ch = worked->Layers()->Height() + 6;
  SrCommand(33110, {[](HWND d) {
                      ::CheckRadioButton(d, 207, 213, 213);
                      ::SendMessageA(d, WM_COMMAND, MAKEWPARAM(213, BN_CLICKED), LPARAM(::GetDlgItem(d, 213)));
                    },
                    [&](HWND d) { SrType(d, 190, std::to_string(cw).c_str()); },
                    [&](HWND d) { SrType(d, 192, std::to_string(ch).c_str()); }, ok});
  // the layer turned and flipped
  SrCommand(32923, {});
  SrCommand(32919, {});
  // Drop Shadow of the layer
  SrCommand(33088, {[](HWND d) { SrType(d, 1351, "135"); }, [](HWND d) { SrType(d, 1353, "4"); },
                    [](HWND d) { SrType(d, 1361, "3"); }, [](HWND d) { SrType(d, 1357, "60"); }, ok});
  const std::string script = w->GetText();
  EXPECT_EQ(script,
            "Resize(52,39,300,300);\r\nRotate(1205);\r\nRotate(733);\r\nCanvasSize({-4,-3," + std::to_string(cw - 4) +
                "," + std::to_string(ch - 3) + "});\r\n"
            "FreeAllFrags();\r\nSelectWholeImage();\r\nSetActiveLayer(0);\r\nRotateLayer(9000);\r\n"
            "FreeAllFrags();\r\nSelectWholeImage();\r\nSetActiveLayer(0);\r\nFlip(0,1);\r\n"
            "SetActiveLayer(0);\r\nLayerDropShadow(135,4,3,60,0,1,{0,0,0});");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
  ASSERT_TRUE(SrRun({"SaveImageCopy(\"" + dir + "/worked.png\");"}));
  // the same script on the untouched copy
  w->ShowWindow(SW_HIDE);
  std::vector<std::string> replay = {"OpenImage(\"" + dir + "/b.png\");"};
  for (const std::string &l : SrLines(script)) replay.push_back(l);
  replay.push_back("SaveImageCopy(\"" + dir + "/replayed.png\");");
  ASSERT_TRUE(SrRun(replay));
  CLvex40Doc *replayed = DocHost()->ActiveDocument();
  ASSERT_TRUE(replayed && replayed != worked);
  SrSameStacks(worked, replayed);
  const std::string ae =
      ShellTest::Run("compare -metric AE '" + dir + "/worked.png' '" + dir + "/replayed.png' null: 2>&1");
  EXPECT_EQ(ae.substr(0, 1), "0") << ae << "\n" << script;
  ASSERT_TRUE(SrRun({"CloseImage();"}));
  ASSERT_TRUE(SrRun({"CloseImage();"}));
}
