// The document's commands reach the program's dialogs: New layer and Image Size driven as the
// user drives them, each change one undo step; new documents from a stack through the template;
// a text layer stays a text layer when a later step is undone and redone.
#include <dialogscript.h>
#include <doccmdhost.h>
#include <layermgr.h>
#include <lvex40doc.h>
#include <textlayer.h>

#include <cstring>

#include <string>
#include <typeinfo>

#include "docopen.h"
#include "shelltest.h"

namespace {

// Takes the window handle that ShellTest::NewImage returns or an entry of docwin::Documents();
// null is ignored. The messages that closing leaves behind are pumped here, so they do not run
// into the next test.
void DhClose(void *doc) {
  if (doc) App().CloseDocument(doc);
  ShellTest::Pump();
}

// The field's text selected and replaced by typing.
void DhTypeInto(HWND dlg, int id, const char *text) {
  HWND edit = ::GetDlgItem(dlg, id);
  // A failed ASSERT leaves only this helper, not the calling test: the script step that called it
  // carries on.
  ASSERT_TRUE(edit) << id;
  ::SetFocus(edit);
  ::SendMessageA(edit, EM_SETSEL, 0, -1);
  LvDriverType(text);
}

// A menu command as the frame hands it to the document.
void DhCommand(CLvex40Doc *doc, UINT id) { doc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

std::string DhText(HWND dlg, int id) {
  // Starts empty, so a call that writes nothing gives an empty string; text beyond 127 characters
  // is cut.
  char buf[128] = "";
  ::GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

}  // namespace

TEST(DocCommandHost, NewLayerOpensThePalettesDialogAndIsOneStep) {
  // typeid of the dereferenced pointer gives the type of the object behind it, not that of the
  // pointer. With the base host in place the steps below would test nothing of the program's
  // dialogs, hence ASSERT.
  ASSERT_NE(typeid(*DocCommandHost()), typeid(CDocCommandHost));  // the program installed its own
  void *d = ShellTest::NewImage(20, 10);
  ASSERT_TRUE(d);
  CLvex40Doc *image = ImageDocument(d);
  ASSERT_TRUE(image);
  // Both counts are taken before the first command, so the checks below are relative and do not
  // depend on what a new image starts with.
  const int layers = image->Layers()->GetLayerCount(), steps = image->Backups().UndoCount();
  // cancelled: nothing changes
  dialogscript::Script cancel({[](HWND h) { LvDriverKeyPress(VK_ESCAPE), (void)h; }});
  DhCommand(image, 32836);
  ShellTest::Pump();
  // Shows that the Escape step was used up. Without this check the unchanged counts would also
  // pass if no dialog had come up.
  EXPECT_EQ(cancel.Left(), 0u);
  EXPECT_EQ(image->Layers()->GetLayerCount(), layers);
  EXPECT_EQ(image->Backups().UndoCount(), steps);
  // another name, Enter
  std::string proposed, typed;
  // The steps write to proposed and typed by reference, so both strings are declared ahead of the
  // script. The name is set in one step and read back in the next, just before Enter accepts it.
  dialogscript::Script script({[&](HWND h) {
                                 proposed = DhText(h, 1067);
                                 ::SetDlgItemTextA(h, 1067, "Ink");
                               },
                               [&](HWND h) {
                                 typed = DhText(h, 1067);
                                 LvDriverKeyPress(VK_RETURN);
                               }});
  DhCommand(image, 32836);
  ShellTest::Pump();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_FALSE(proposed.empty());
  EXPECT_EQ(typed, "Ink");
  ASSERT_EQ(image->Layers()->GetLayerCount(), layers + 1);
  EXPECT_EQ(std::string(image->GetActiveLayer()->GetName()), "Ink");
  EXPECT_EQ(image->Backups().UndoCount(), steps + 1);
  // FALSE undoes, TRUE redoes.
  image->UndoRedo(FALSE);
  EXPECT_EQ(image->Layers()->GetLayerCount(), layers);
  DhClose(d);
}

TEST(DocCommandHost, ImageSizeDialogResamplesAsOneStep) {
  void *d = ShellTest::NewImage(40, 30);
  ASSERT_TRUE(d);
  CLvex40Doc *image = ImageDocument(d);
  ASSERT_TRUE(image);
  const int steps = image->Backups().UndoCount();
  std::string shownWidth, height;
  dialogscript::Script script({[&](HWND h) {
                                 shownWidth = DhText(h, 1259);
                                 DhTypeInto(h, 1259, "80");
                               },
                               [&](HWND h) {
                                 // Only the width was typed, so the height has to follow it: 30 *
                                 // 80 / 40 = 60. OK is posted, not sent, so this step returns
                                 // before the dialog acts on it.
                                 height = DhText(h, 1260);
                                 ::PostMessageA(h, WM_COMMAND, IDOK, 0);
                               }});
  DhCommand(image, 33109);
  ShellTest::Pump();
  EXPECT_EQ(script.Overruns(), 0);
  EXPECT_EQ(shownWidth, "40");
  EXPECT_EQ(height, "60");  // proportions kept
  EXPECT_EQ(image->Layers()->Width(), 80);
  EXPECT_EQ(image->Layers()->Height(), 60);  // proportions kept
  EXPECT_EQ(image->Backups().UndoCount(), steps + 1);
  image->UndoRedo(FALSE);
  EXPECT_EQ(image->Layers()->Width(), 40);
  DhClose(d);
}

TEST(DocCommandHost, StacksAndLayersOpenAsNewDocuments) {
  CLayersManager *stack = new CLayersManager(16, nullptr, 12, 9, 72, RGB(1, 2, 3), FALSE);
  CLvex40Doc *made = DocCommandHost()->OpenDocumentFromStack(stack);
  // Gives up the test's own reference ahead of the ASSERT, so a failed open does not leak it. The
  // sizes read below come from the stack as the new document holds it.
  stack->Release();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->Layers()->Width(), 12);
  EXPECT_EQ(made->Layers()->Height(), 9);
  // The host returns the image document, while closing and the title go by the entry in
  // docwin::Documents(), so the matching entry is looked up.
  void *window = nullptr;
  for (CLvex40Doc *d : docwin::Documents())
    if (ImageDocument(d) == made) window = d;
  ASSERT_TRUE(window);
  // a layer of it opens as another document under the given name
  CLvex40Doc *fromLayer = DocCommandHost()->NewDocumentFromLayer(made->Layers()->GetLayerAt(0), "Piece");
  ASSERT_TRUE(fromLayer);
  EXPECT_NE(fromLayer, made);
  void *second = nullptr;
  for (CLvex40Doc *d : docwin::Documents())
    if (ImageDocument(d) == fromLayer) second = d;
  ASSERT_TRUE(second);
  EXPECT_STREQ(docwin::Title(second), "Piece");
  EXPECT_EQ(fromLayer->Layers()->Width(), 12);
  DhClose(second);
  DhClose(window);
  // Null input gives null back and opens no document.
  EXPECT_EQ(DocCommandHost()->OpenDocumentFromStack(nullptr), nullptr);
  EXPECT_EQ(DocCommandHost()->NewDocumentFromLayer(nullptr, "x"), nullptr);
}

TEST(DocCommandHost, TextLayersKeepTheirTextOverUndoAndRedo) {
  void *d = ShellTest::NewImage(60, 30);
  ASSERT_TRUE(d);
  CLvex40Doc *image = ImageDocument(d);
  ASSERT_TRUE(image);
  CLayerText *t = new CLayerText(image->Layers()->PixelType());
  std::vector<CCharFormat> chars;
  // Each character carries its own format. Only the N is bold, so a format lost or spread over the
  // whole text shows up in the comparison below. The height is in twips: 280 / 20 = 14 points.
  for (const char *p = "Note"; *p; ++p) {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    cf.yHeight = 280;
    cf.dwEffects = *p == 'N' ? CFE_BOLD : 0;
    std::strcpy(cf.szFaceName, "Times New Roman");
    chars.push_back(CCharFormat(BYTE(*p), cf, 0));
  }
  t->SetText(chars);
  // The colour and the third argument, alignment 1, are the two frame values compared after undo
  // and redo.
  t->SetTextFrame(0, RGB(200, 10, 10), 1, 0, 0, 0, 1);
  t->SetOwner(image);
  ASSERT_EQ(t->Render(1), 0);
  t->SetName("note");
  // Kept because the layer is found again by its id: after a restore from copies the pointer t may
  // no longer be the layer in the stack.
  const uint64_t id = t->UniqueId();
  image->Layers()->AddLayer(t);
  t->Release();
  // a later step, undone and redone: the stack is restored from copies each way
  ASSERT_TRUE(image->CreateNewLayerCmd("later", "Normal", 100, FALSE, FALSE));
  // Undo has to come first, as there is nothing to redo before it. The new image's layer and the
  // text layer make 2; redo brings "later" back for 3.
  for (BOOL redo : {FALSE, TRUE}) {
    SCOPED_TRACE(redo ? "redo" : "undo");
    ASSERT_TRUE(image->UndoRedo(redo));
    EXPECT_EQ(image->Layers()->GetLayerCount(), redo ? 3 : 2);
    CLayer *l = nullptr;
    for (int i = 0; i < image->Layers()->GetLayerCount(); ++i)
      if (image->Layers()->GetLayerAt(i)->UniqueId() == id) l = image->Layers()->GetLayerAt(i);
    ASSERT_TRUE(l);
    // Must hold before the static_cast below, which checks nothing itself.
    ASSERT_TRUE(l->IsText());
    CLayerText *back = static_cast<CLayerText *>(l);
    // The loop indexes both lists by the size of chars, so a shorter list has to stop the test
    // here.
    ASSERT_EQ(back->Chars().size(), chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
      EXPECT_EQ(back->Chars()[i].ch, chars[i].ch);
      EXPECT_EQ(std::string(back->Chars()[i].face), "Times New Roman");
      EXPECT_EQ(back->Chars()[i].bold, chars[i].bold);
      EXPECT_EQ(back->Chars()[i].size, chars[i].size);
    }
    int vertical, alignment, leading, orientation, tracking, aa;
    COLORREF colour;
    back->GetTextFrame(&vertical, &colour, &alignment, &leading, &orientation, &tracking, &aa);
    EXPECT_EQ(colour, RGB(200, 10, 10));
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(std::string(back->GetName()), "note");
    EXPECT_EQ(back->Render(1), 0);  // still renders under its document
  }
  DhClose(d);
}
