// What the document's commands record reaches the script window while it is visible and
// recording.
#include <langwnd.h>
#include <lvex40doc.h>

#include <docopen.h>

#include "shelltest.h"

TEST(ScriptRecorder, DocumentCommandsReachTheVisibleRecordingScriptWindow) {
  CMainFrame *f = App().m_mainFrame;
  if (!f->m_scriptExists) f->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  ASSERT_TRUE(f->m_scriptExists && f->m_script);
  CLangWnd *w = f->m_script;
  w->ShowWindow(SW_SHOWNA);
  w->SetText("");
  auto *wa = new ZkWA2000::WA(16, 8, 6, nullptr, true);
  void *d = App().CreateNewImage("recorded", 0, wa, 0, 1);
  wa->Release();
  CLvex40Doc *doc = ImageDocument(d);
  ASSERT_TRUE(doc);
  doc->OnFlipImage(32955);
  doc->OnRotateImage(32951);
  EXPECT_EQ(w->GetText(), "FlipImage(1,0);\r\nRotate(-18000);");
  // recording switched off in the window, then the window hidden: nothing more
  ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
  doc->OnFlipImage(32955);
  ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
  w->ShowWindow(SW_HIDE);
  doc->OnFlipImage(32955);
  EXPECT_EQ(w->GetText(), "FlipImage(1,0);\r\nRotate(-18000);");
  ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
  App().CloseDocument(d);
}
