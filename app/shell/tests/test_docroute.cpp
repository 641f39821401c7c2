// Document commands reach the document the way the framework routes them: a command sent to the
// main frame goes to the active child frame, its image view, then the view's document; the menu
// items' states come the same way. Each command is one undo step of the active document only.
#include <layermgr.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <win/afxdisp.h>

#include <string>
#include <vector>

#include "docopen.h"
#include "frame.h"
#include "shelltest.h"

namespace {

using ZkWA2000::WA;

// w x h, the left half red, the right half blue.
WA *DrHalves(int w, int h) {
  WA *wa = new WA(16, w, h, nullptr, true);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, y, x < w / 2 ? 255 : 0, 0, x < w / 2 ? 0 : 255);
  return wa;
}

void *DrOpen(const char *name, int w = 8, int h = 4) {
  WA *wa = DrHalves(w, h);
  void *d = App().CreateNewImage(name, 0, wa, 0, 1);
  wa->Release();
  ShellTest::Pump();
  return d;
}

// The red of the composite's pixel (x, y from the bottom row).
int DrRed(CLvex40Doc *doc, int x, int y) {
  WA *c = doc->GetCompositeWA();
  if (!c) return -1;
  unsigned short r = 0, g = 0, b = 0;
  {
    WAPIX px(c, 0);
    px.GetPixel(x, y, &r, &g, &b);
  }
  c->Release();
  return r;
}

HWND DrMain() { return App().m_mainFrame->m_hWnd; }

void DrActivate(void *d) {
  HWND frame = ::GetParent(docwin::ViewWindow(d));
  ::SendMessageA(App().m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
  ShellTest::Pump();
}

// The states the frame's menu route gives the items (true: enabled).
std::vector<bool> DrStates(const std::vector<UINT> &ids) {
  HMENU popup = ::CreatePopupMenu();
  for (UINT id : ids) ::AppendMenuA(popup, MF_STRING, id, "item");
  ::SendMessageA(DrMain(), WM_INITMENUPOPUP, WPARAM(popup), 0);
  std::vector<bool> out;
  for (UINT id : ids) out.push_back(!(::GetMenuState(popup, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)));
  ::DestroyMenu(popup);
  return out;
}

void DrClose(void *d) {
  LvSetMessageBoxHandler([](HWND, LPCSTR, LPCSTR, UINT, void *) { return IDNO; }, nullptr);
  if (docwin::IsOpen(d)) App().CloseDocument(d);
  LvSetMessageBoxHandler(nullptr, nullptr);
  ShellTest::Pump();
}


// A pixel of a popup menu's window while the menu is up (client point).
POINT g_drPopupPoint = {0, 0};
COLORREF g_drPopupPixel = CLR_INVALID;
LRESULT CALLBACK DrPopupOwnerProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ENTERIDLE && wp == MSGF_MENU) {
    HDC dc = ::GetWindowDC(HWND(lp));
    g_drPopupPixel = ::GetPixel(dc, g_drPopupPoint.x, g_drPopupPoint.y);
    ::ReleaseDC(HWND(lp), dc);
    LvDriverKeyPress(VK_ESCAPE);
  }
  return ::DefWindowProcA(w, m, wp, lp);
}
COLORREF DrPopupPixel(HMENU popup, POINT at) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DrPopupOwnerProc;
  wc.lpszClassName = "DrPopupOwner";
  ::RegisterClassA(&wc);
  HWND owner = ::CreateWindowExA(0, "DrPopupOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_drPopupPoint = at;
  g_drPopupPixel = CLR_INVALID;
  ::TrackPopupMenu(popup, TPM_RETURNCMD, 100, 100, 0, owner, nullptr);
  ::DestroyWindow(owner);
  return g_drPopupPixel;
}

}  // namespace

TEST(DocRoute, FrameCommandsChangeTheActiveDocumentAsOneStep) {
  void *a = DrOpen("route-a");
  void *b = DrOpen("route-b");
  ASSERT_TRUE(a && b);
  CLvex40Doc *da = ImageDocument(a), *db = ImageDocument(b);
  ASSERT_TRUE(da && db);
  // the child frame shows its view as its active view, the view is in its document's list
  CLvex40View *va = docwin::View(a);
  auto *frame = dynamic_cast<CFrameWnd *>(va->GetParentFrame());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->GetActiveView(), va);
  EXPECT_EQ(va->GetDocument(), da);
  EXPECT_EQ(da->ViewCount(), 1);

  DrActivate(a);
  struct Case {
    const char *name;
    UINT command;
    int x, y, red;  // a pixel of the composite afterwards
  } cases[] = {
      {"flip horizontal", 32955, 0, 0, 0},
      {"flip vertical", 32956, 0, 0, 0},  // left column stays blue after the first flip
      {"rotate 180", 32951, 0, 0, 255},
  };
  const int otherSteps = db->Backups().UndoCount();
  for (const Case &c : cases) {
    const int steps = da->Backups().UndoCount();
    ::SendMessageA(DrMain(), WM_COMMAND, c.command, 0);
    ShellTest::Pump();
    EXPECT_EQ(da->Backups().UndoCount(), steps + 1) << c.name;
    EXPECT_EQ(DrRed(da, c.x, c.y), c.red) << c.name;
  }
  // the other document heard nothing
  EXPECT_EQ(db->Backups().UndoCount(), otherSteps);
  EXPECT_EQ(DrRed(db, 0, 0), 255);
  // Undo posted to the frame takes back the last one; a command to the view window itself goes
  // the same way
  const int steps = da->Backups().UndoCount();
  ::PostMessageA(DrMain(), WM_COMMAND, 57643, 0);
  ShellTest::Pump();
  EXPECT_EQ(da->Backups().UndoCount(), steps - 1);
  EXPECT_EQ(DrRed(da, 0, 0), 0);
  ::SendMessageA(va->m_hWnd, WM_COMMAND, 32955, 0);
  ShellTest::Pump();
  EXPECT_EQ(DrRed(da, 0, 0), 255);

  // the other window active: its document takes the command
  DrActivate(b);
  ::SendMessageA(DrMain(), WM_COMMAND, 32955, 0);
  ShellTest::Pump();
  EXPECT_EQ(DrRed(db, 0, 0), 0);
  EXPECT_EQ(db->Backups().UndoCount(), otherSteps + 1);
  DrClose(a);
  DrClose(b);
}

TEST(DocRoute, TheLayerMenuByKeysFlattensAndItemStatesComeFromTheDocument) {
  void *d = DrOpen("route-menu");
  ASSERT_TRUE(d);
  CLvex40Doc *doc = ImageDocument(d);
  ASSERT_TRUE(doc);
  DrActivate(d);
  // flat, no selection: Merge, Flatten and Clear greyed; Copy has the document's handler
  const std::vector<UINT> ids = {32830, 32832, 57632, 57634};
  EXPECT_EQ(DrStates(ids), (std::vector<bool>{false, false, false, true}));
  // two layers and a selection: all enabled
  ASSERT_TRUE(doc->DuplicateLayer(doc->GetActiveLayer()));
  LVRECT r = {1, 1, 3, 3};
  doc->SetSelection(CreateRectFrg(&r, 0), FALSE);
  EXPECT_EQ(DrStates(ids), (std::vector<bool>{true, true, true, true}));

  // the menu bar's Layer menu by keys: Alt+L, then "F&latten Image"
  HMENU bar = ::GetMenu(DrMain());
  ASSERT_TRUE(bar);
  bool hasLayerMenu = false;
  for (int k = 0; k < ::GetMenuItemCount(bar); ++k) {
    char text[64] = "";
    ::GetMenuStringA(bar, UINT(k), text, sizeof text, MF_BYPOSITION);
    hasLayerMenu = hasLayerMenu || std::string(text) == "&Layer";
  }
  ASSERT_TRUE(hasLayerMenu);
  const int steps = doc->Backups().UndoCount();
  ::SetForegroundWindow(DrMain());
  ::SetFocus(docwin::ViewWindow(d));
  LvDriverKeyCombo(VK_MENU, 'L');
  LvDriverType("l");
  ShellTest::Pump();
  EXPECT_EQ(doc->Layers()->GetLayerCount(), 1);
  EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
  DrClose(d);
}

TEST(DocRoute, CloseReachesTheDocumentAndTakesItsWindow) {
  struct Case {
    const char *name;
    bool modified;
    int answer;  // to "Save changes to ...?"
    bool byFrame;  // the frame's own close, else the Close command to the main frame
    bool closes;
  } cases[] = {
      {"command, unchanged", false, IDCANCEL, false, true},
      {"command, changed, No", true, IDNO, false, true},
      {"command, changed, Cancel", true, IDCANCEL, false, false},
      {"frame, changed, No", true, IDNO, true, true},
      {"frame, changed, Cancel", true, IDCANCEL, true, false},
  };
  for (const Case &c : cases) {
    void *d = DrOpen("route-close");
    ASSERT_TRUE(d) << c.name;
    CLvex40Doc *doc = ImageDocument(d);
    DrActivate(d);
    if (c.modified) {
      ::SendMessageA(DrMain(), WM_COMMAND, 32955, 0);
      ShellTest::Pump();
    }
    EXPECT_EQ(doc->IsModified() != FALSE, c.modified) << c.name;
    const int open = App().m_openDocuments;
    HWND view = docwin::ViewWindow(d), frame = ::GetParent(view);
    static int answer;
    answer = c.answer;
    LvSetMessageBoxHandler([](HWND, LPCSTR, LPCSTR, UINT, void *) { return answer; }, nullptr);
    if (c.byFrame)
      ::SendMessageA(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
      ::SendMessageA(DrMain(), WM_COMMAND, 57602, 0);
    LvSetMessageBoxHandler(nullptr, nullptr);
    ShellTest::Pump();
    EXPECT_EQ(!::IsWindow(frame), c.closes) << c.name;
    EXPECT_EQ(!docwin::IsOpen(d), c.closes) << c.name;
    EXPECT_EQ(App().m_openDocuments, c.closes ? open - 1 : open) << c.name;
    if (!c.closes) DrClose(d);
  }
}

TEST(DocRoute, TheDocumentsOwnMembersAutomationMenuPicturesAndPaths) {
  void *d = DrOpen("route-own");
  ASSERT_TRUE(d);
  CLvex40Doc *doc = ImageDocument(d);
  ASSERT_EQ(doc, static_cast<CLvex40Doc *>(d));  // the handle is the document itself
  DrActivate(d);

  // automation: one method, a message box with its text
  static std::string shown;
  shown.clear();
  LvSetMessageBoxHandler([](HWND, LPCSTR text, LPCSTR, UINT, void *) { return shown = text, IDOK; }, nullptr);
  IDispatch *disp = doc->GetIDispatch(FALSE);
  ASSERT_TRUE(disp);
  LPOLESTR name = const_cast<LPOLESTR>(u"DummyMethod1");
  DISPID id = 0;
  ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
  LvSetMessageBoxHandler(nullptr, nullptr);
  EXPECT_EQ(shown, "CLvex40Doc::DummyMethod1() invoked!");

  // "Open Picture object into separate window": only for an embedded document with a view
  EXPECT_EQ(DrStates({33068}), std::vector<bool>{false});
  doc->m_bEmbedded = TRUE;
  EXPECT_EQ(DrStates({33068}), std::vector<bool>{true});
  doc->m_bEmbedded = FALSE;

  // the alignment submenus take the main frame's pictures: Align Linked the canvas ones
  HMENU layer = ::CreatePopupMenu();
  HMENU sub[3] = {};
  for (int pos = 0; pos < 25; ++pos) {
    if (pos >= 22) {
      sub[pos - 22] = ::CreatePopupMenu();
      for (int k = 0; k < 6; ++k) {
        const UINT item = pos == 22 ? UINT(33070 + k) : pos == 23 ? UINT(32848 + k) : UINT(32854 + k);
        ::AppendMenuA(sub[pos - 22], MF_STRING, item, "align");
      }
      ::AppendMenuA(layer, MF_POPUP, UINT_PTR(sub[pos - 22]), "sub");
    } else {
      ::AppendMenuA(layer, MF_STRING, 1000 + pos, "item");
    }
  }
  doc->OnInitLayerMenu(layer);
  for (int k = 0; k < 24; ++k) EXPECT_TRUE(App().m_mainFrame->m_pictograms[k]) << k;
  // the items keep them in place of their check marks, and the popup shows them ("top of
  // canvas" first: its grey box at (3, 6) of the picture)
  MENUITEMINFOA marks = {};
  marks.cbSize = sizeof marks;
  marks.fMask = MIIM_CHECKMARKS;
  ASSERT_TRUE(::GetMenuItemInfoA(sub[0], 33070, FALSE, &marks));
  EXPECT_EQ(marks.hbmpUnchecked, App().m_mainFrame->m_pictograms[0]);
  EXPECT_EQ(marks.hbmpChecked, App().m_mainFrame->m_pictograms[1]);
  EXPECT_EQ(DrPopupPixel(sub[0], POINT{3 + (18 - 13) / 2 + 3, 3 + (18 - 13) / 2 + 6}), RGB(200, 200, 200));
  ::DestroyMenu(layer);
  DrClose(d);

  // a new image's name: its title, or its path name (the title its file name)
  struct Case {
    const char *name;
    int nameIsTitle;
    const char *title, *path;
  } cases[] = {
      {"/tmp/route/shot.png", 1, "/tmp/route/shot.png", ""},
      {"/tmp/route/shot.png", 0, "shot.png", "/tmp/route/shot.png"},
  };
  for (const Case &c : cases) {
    WA *wa = DrHalves(4, 4);
    void *n = App().CreateNewImage(c.name, 0, wa, 0, c.nameIsTitle);
    wa->Release();
    ASSERT_TRUE(n);
    EXPECT_STREQ(docwin::Title(n), c.title);
    EXPECT_STREQ(ImageDocument(n)->GetPathName(), c.path);
    EXPECT_STREQ(DocumentPathName(n), c.path);
    DrClose(n);
  }
}

TEST(DocRoute, AnEmbeddedDocumentsViewOpensAtFullSize) {
  DrClose(DrOpen("route-host"));  // the program's document and view hosts are in place
  for (int embedded = 0; embedded < 2; ++embedded) {
    auto *doc = new CLvex40Doc;
    doc->m_bAutoDelete = FALSE;
    ASSERT_TRUE(doc->OnCreateImage(2, 4000, 3000, 72 | (72 << 16), RGB(255, 255, 255)));
    doc->m_bEmbedded = embedded;
    ASSERT_TRUE(docwin::Show(doc, "embedded"));
    CLvex40View *v = docwin::View(doc);
    ASSERT_TRUE(v);
    if (embedded) {
      EXPECT_EQ(v->Percent(), 100.0);
      EXPECT_FALSE(v->m_showRulers);
    } else {
      EXPECT_LT(v->Percent(), 100.0);  // a large image opens smaller
    }
    doc->m_bEmbedded = FALSE;
    DrClose(doc);
  }
}
