// A small drawing program of documents and views, driven by clicks: new documents and
// their titles, drawing by drags, Save greyed until modified, saving (bytes checked by
// Python), reopening from the recent files, and closing with changes.
#include <gtest/gtest.h>
#include <win/afxwin.h>

#include "drawdoc.h"

#include <cstdio>
#include <string>
#include <unistd.h>

extern CWinApp theTestApp;

IMPLEMENT_DYNCREATE(CDrawDoc, CDocument)
BEGIN_MESSAGE_MAP(CDrawDoc, CDocument)
  ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateSave)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CDrawView, CView)
BEGIN_MESSAGE_MAP(CDrawView, CView)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

namespace {

std::string python(const std::string &script) {
  std::string cmd = "python3 -c '" + script + "'";
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

CDrawView *viewOf(CDocument *doc) {
  POSITION pos = doc->GetFirstViewPosition();
  return pos ? static_cast<CDrawView *>(doc->GetNextView(pos)) : nullptr;
}

UINT menuState(CFrameWnd *frame, UINT id) {
  HMENU file = ::GetSubMenu(::GetMenu(frame->m_hWnd), 0);
  frame->SendMessage(WM_INITMENUPOPUP, WPARAM(file), 0);
  return ::GetMenuState(file, id, MF_BYCOMMAND);
}

}  // namespace

TEST(DocView, DrawSaveReopenAndClose) {
  char dir[] = "/tmp/lvfwdocXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string ini = std::string(dir) + "/test.INI";
  theTestApp.m_pszProfileName = ini.c_str();
  theTestApp.LoadStdProfileSettings(4);
  auto *tmpl = new CMultiDocTemplate(300, RUNTIME_CLASS(CDrawDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CDrawView));
  theTestApp.AddDocTemplate(tmpl);

  // New: an untitled drawing in a frame of its own.
  theTestApp.OnFileNew();
  ASSERT_NE(tmpl->GetFirstDocPosition(), nullptr);
  POSITION pos = tmpl->GetFirstDocPosition();
  CDrawDoc *doc = static_cast<CDrawDoc *>(tmpl->GetNextDoc(pos));
  EXPECT_EQ(doc->GetTitle(), "Drawing1");
  CDrawView *view = viewOf(doc);
  ASSERT_NE(view, nullptr);
  CFrameWnd *frame = view->GetParentFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetActiveView(), view);
  CString title;
  frame->GetWindowText(title);
  EXPECT_EQ(title, "Drawing1");
  EXPECT_EQ(menuState(frame, ID_FILE_SAVE) & MF_GRAYED, UINT(MF_GRAYED));  // nothing to save yet
  EXPECT_EQ(menuState(frame, ID_FILE_NEW) & MF_GRAYED, UINT(MF_GRAYED));  // the test application maps no New

  // Drawing by a drag; the pixels come back from the window.
  frame->MoveWindow(0, 0, 300, 200);
  POINT a{10, 20}, b{40, 20};
  view->ClientToScreen(&a);
  view->ClientToScreen(&b);
  LvDriverDrag(a.x, a.y, b.x, b.y, 6);
  LvDriverPump(nullptr);
  ASSERT_GE(doc->m_points.GetSize(), 2);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(menuState(frame, ID_FILE_SAVE) & MF_GRAYED, 0u);
  view->UpdateWindow();
  {
    CClientDC dc(view);
    EXPECT_EQ(dc.GetPixel(10, 20), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(40, 20), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(10, 60), RGB(255, 255, 255));
  }

  // Saved: a 16-bit count and the points, as Python reads them.
  std::string path = std::string(dir) + "/one.drw";
  ASSERT_TRUE(doc->DoSave(path.c_str()));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle(), "one.drw");
  std::string read = python("import struct; d=open(\"" + path +
                            "\",\"rb\").read(); n=struct.unpack_from(\"<H\",d)[0]; "
                            "p=struct.unpack_from(\"<%dI\" % n, d, 2); print(n, len(d), p[0] & 0xFFFF, p[0] >> 16)");
  CString expect;
  expect.Format("%d %d 10 20\n", int(doc->m_points.GetSize()), int(2 + 4 * doc->m_points.GetSize()));
  EXPECT_EQ(read, expect.str());
  INT_PTR count = doc->m_points.GetSize();

  // Close with changes: the user is asked, says No, and the drawing goes.
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(doc->IsModified());
  LvClearMessageBoxes();
  LvScriptMessageBoxAnswer(IDNO);
  frame->SendMessage(WM_COMMAND, ID_FILE_CLOSE);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LVMSGBOXRECORD box{};
  LvGetMessageBox(0, &box);
  EXPECT_STREQ(box.text, "Save changes to one.drw?");
  EXPECT_EQ(tmpl->GetFirstDocPosition(), nullptr);

  // Reopened from the recent files: the points as saved.
  EXPECT_EQ((*theTestApp.m_pRecentFileList)[0].Right(7), "one.drw");
  EXPECT_TRUE(theTestApp.OnCmdMsg(ID_FILE_MRU_FILE1, CN_COMMAND, nullptr, nullptr));
  pos = tmpl->GetFirstDocPosition();
  ASSERT_NE(pos, nullptr);
  CDrawDoc *again = static_cast<CDrawDoc *>(tmpl->GetNextDoc(pos));
  EXPECT_EQ(again->m_points.GetSize(), count);
  EXPECT_FALSE(again->IsModified());

  // A damaged file is refused with the archive's message and opens nothing.
  std::string bad = std::string(dir) + "/bad.drw";
  FILE *f = std::fopen(bad.c_str(), "wb");
  std::fwrite("\x05\x00\x01", 1, 3, f);
  std::fclose(f);
  LvClearMessageBoxes();
  EXPECT_EQ(theTestApp.OpenDocumentFile(bad.c_str()), nullptr);
  ASSERT_EQ(LvGetMessageBoxCount(), 1);
  LvGetMessageBox(0, &box);
  EXPECT_NE(std::string(box.text).find("past its end"), std::string::npos);

  theTestApp.m_pDocManager->CloseAllDocuments(FALSE);
  delete theTestApp.m_pDocManager;
  theTestApp.m_pDocManager = nullptr;
  theTestApp.LoadStdProfileSettings(0);
  theTestApp.m_pMainWnd = nullptr;
  CWnd::DeleteTempMap();
  // The first frame was the main window: its closing asked the program to end.
  MSG m;
  while (::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  unlink(path.c_str());
  unlink(bad.c_str());
  unlink(ini.c_str());
  rmdir(dir);
}
