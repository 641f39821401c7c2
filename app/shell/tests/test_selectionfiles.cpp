// Save Selection and Load Selection pick their files by name with the program's Gadget dialog
// in the "Selections" folder beside the program: a selection saved from one image under a typed
// name loads into another image as the same mask; a typed name that would leave the folder is
// refused and writes nothing.
#include <dialogscript.h>
#include <fraglib.h>
#include <lvex40doc.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docopen.h"
#include "shelltest.h"

using ZkWA2000::WA;

namespace {

void SfClose(void *doc) {
  if (doc) App().CloseDocument(doc);
  ShellTest::Pump();
}

void SfCommand(CLvex40Doc *doc, UINT id) { doc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

std::string SfProgramFolder() {
  char self[1024] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  return std::filesystem::path(self).parent_path().string();
}

// The selection's coverage of a w x h image, one byte a pixel, through the fragment's mask.
std::vector<BYTE> SfCoverage(FRAGMENT *f, int w, int h) {
  std::vector<BYTE> out;
  if (!f) return out;
  const LVRECT all{0, 0, w, h};
  FRAGMENT *m = CreateMaskIndirect(f, &all);
  if (!m) return out;
  const bool inverted = IsFrgInverted(m) != 0;
  out.assign(size_t(w) * h, inverted ? 255 : 0);
  LVRECT r{};
  GetMaskRect(m, &r);
  if (WA *wa = GetMaskWA(m)) {
    auto acc = wa->GetReadAccess();
    for (int y = 0; y < r.height; ++y) {
      const BYTE *row = acc->GetReadRow(y);
      for (int x = 0; x < r.width; ++x) {
        const int ix = r.x + x, iy = r.y + y;
        if (ix >= 0 && ix < w && iy >= 0 && iy < h) out[size_t(iy) * w + ix] = inverted ? BYTE(255 - row[x]) : row[x];
      }
    }
    wa->Release();
  }
  DeleteFragment(m);
  return out;
}

// Types a name into the Gadget dialog's name field and presses Enter.
dialogscript::Step SfTypeAndEnter(std::string name, std::string *caption = nullptr) {
  return [name, caption](HWND dlg) {
    if (caption) {
      char text[64] = "";
      ::GetWindowTextA(dlg, text, sizeof text);
      *caption = text;
    }
    HWND edit = ::GetDlgItem(::GetDlgItem(dlg, 1165), 1001);  // the combo box's edit field
    ASSERT_TRUE(edit);
    ::SetFocus(edit);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    LvDriverType(name.c_str());
    LvDriverKeyPress(VK_RETURN);
  };
}

}  // namespace

TEST(SelectionFiles, SavedByNameAndLoadedIntoAnotherImageThroughTheGadgetDialog) {
  const std::string folder = SfProgramFolder() + "/Selections";
  const std::string name = "selgadget" + std::to_string(getpid());
  const std::string file = folder + "/" + name + ".frg";
  std::filesystem::remove(file);

  void *first = ShellTest::NewImage(40, 30);
  ASSERT_TRUE(first);
  CLvex40Doc *a = ImageDocument(first);
  ASSERT_TRUE(a);
  // an ellipse with a rectangle cut out of it
  const LVRECT oval{4, 3, 30, 22}, hole{12, 8, 9, 7};
  FRGITEM item{FRGC_ADD, CreateEllipticFrg(&oval, 0)};
  FRAGMENT *sel = CreateComplexFrg(1, &item);
  DeleteFragment(item.item);
  FRAGMENT *cut = CreateRectFrg(&hole, 0);
  ASSERT_TRUE(AddToComplexFrg(sel, cut, FRGC_SUBTRACT));
  DeleteFragment(cut);
  a->SetSelection(sel, FALSE);
  DeleteFragment(sel);
  ShellTest::Pump();
  FRAGMENT *kept = a->GetSelection();
  const std::vector<BYTE> saved = SfCoverage(kept, 40, 30);
  if (kept) DeleteFragment(kept);
  ASSERT_FALSE(saved.empty());

  // Save Selection: a name leaving the folder is refused (the dialog stays), then the name
  std::string caption;
  const int beeps = LvGetMessageBeepCount();
  {
    dialogscript::Script script({SfTypeAndEnter("../" + name), SfTypeAndEnter(name, &caption)});
    SfCommand(a, 33098);
    ShellTest::Pump();
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Overruns(), 0);
  }
  EXPECT_EQ(caption, "Save Selection");
  EXPECT_EQ(LvGetMessageBeepCount(), beeps + 1);
  EXPECT_FALSE(std::filesystem::exists(SfProgramFolder() + "/" + name + ".frg"));
  ASSERT_TRUE(std::filesystem::exists(file));
  std::vector<char> head(8);
  {
    FILE *f = fopen(file.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(fread(head.data(), 1, head.size(), f), head.size());
    fclose(f);
  }
  EXPECT_EQ(std::string(head.data(), 8), std::string("LVFRG\0\0\4", 8));

  // Load Selection into another image: the listed name, the same mask
  void *second = ShellTest::NewImage(40, 30);
  ASSERT_TRUE(second);
  CLvex40Doc *b = ImageDocument(second);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetSelection(), nullptr);
  bool listed = false;
  {
    dialogscript::Script script({dialogscript::Look([&](HWND dlg) {
                                   listed = ::SendDlgItemMessageA(dlg, 1165, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                                  reinterpret_cast<LPARAM>(name.c_str())) >= 0;
                                 }),
                                 SfTypeAndEnter(name, &caption)});
    SfCommand(b, 33099);
    ShellTest::Pump();
    EXPECT_EQ(script.Left(), 0u);
    EXPECT_EQ(script.Overruns(), 0);
  }
  EXPECT_TRUE(listed);
  EXPECT_EQ(caption, "Load Selection");
  FRAGMENT *loaded = b->GetSelection();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(SfCoverage(loaded, 40, 30), saved);
  DeleteFragment(loaded);

  // cancelled: the selection stays as it is
  {
    dialogscript::Script script({[](HWND dlg) { ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0); }});
    b->ClearSelection(FALSE);
    SfCommand(b, 33099);
    ShellTest::Pump();
    EXPECT_EQ(script.Left(), 0u);
  }
  EXPECT_EQ(b->GetSelection(), nullptr);

  SfClose(second);
  SfClose(first);
  std::filesystem::remove(file);
}

TEST(SelectionFiles, TheDocumentLibrarysOwnPickerIsTheGadgetDialogToo) {
  // the library's default picker (the program's hooks aside) over the program's host site
  const std::string name = "selpick" + std::to_string(getpid());
  for (BOOL save : {TRUE, FALSE}) {
    std::string caption;
    CString path;
    int answer = 0;
    {
      dialogscript::Script script({SfTypeAndEnter(name, &caption)});
      if (!save) {  // loading needs a stored file of that name
        const std::string file = SfProgramFolder() + "/Selections/" + name + ".frg";
        std::filesystem::create_directories(SfProgramFolder() + "/Selections");
        FILE *f = fopen(file.c_str(), "wb");
        ASSERT_TRUE(f);
        fclose(f);
      }
      answer = DocHost()->CDocHost::SelectionFileDialog(path, save);
      ShellTest::Pump();
      EXPECT_EQ(script.Left(), 0u);
    }
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(caption, save ? "Save Selection" : "Load Selection");
    EXPECT_EQ(std::filesystem::path(path.GetString()), std::filesystem::path(SfProgramFolder() + "/Selections/" + name + ".frg"));
  }
  std::filesystem::remove(SfProgramFolder() + "/Selections/" + name + ".frg");
}
