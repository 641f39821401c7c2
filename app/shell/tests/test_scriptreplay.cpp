// Work recorded in the script window while the user edits an image, replayed on a fresh
// copy of the image, gives the same pixels (ImageMagick's compare counts none differing).
#include <dialogscript.h>
#include <hostsel.h>
#include <langcmds.h>
#include <langrun.h>
#include <layer.h>
#include <layermgr.h>
#include <langwnd.h>
#include <lvex40doc.h>
#include <lvex40view.h>
#include <transformhandles.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "docopen.h"
#include "layerswiring.h"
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
    EXPECT_EQ(l->GetOpacity(), m->GetOpacity());
    EXPECT_EQ(l->Flags(), m->Flags());
    EXPECT_EQ(l->PositionLock(), m->PositionLock());
    EXPECT_EQ(l->Clipping(), m->Clipping());
    EXPECT_EQ(l->HasMask(), m->HasMask());
    EXPECT_EQ(l->IsMaskEnabled(), m->IsMaskEnabled());
    EXPECT_EQ(l->LinkGroup() != 0, m->LinkGroup() != 0);
    EXPECT_EQ(std::string(l->GetOptions().webLink.GetString()), std::string(m->GetOptions().webLink.GetString()));
    EXPECT_EQ(l->IsVisible(), m->IsVisible());
    ZkWA2000::WA *li = l->GetImage(), *mi = m->GetImage(), *lm = l->GetMask(), *mm = m->GetMask();
    EXPECT_TRUE(same(li, mi)) << "image";
    EXPECT_TRUE(same(lm, mm)) << "mask";
    for (ZkWA2000::WA *w : {li, mi, lm, mm})
      if (w) w->Release();
  }
}

// One recorded user action: the state both copies are brought to first (not recorded), what
// the user does through the program, and the statements the script window must hold.
struct SrCase {
  const char *what;
  std::function<void(CLvex40Doc *)> before;
  std::function<void()> act;
  std::string statements;
};

// The Layers palette's own command, as its button or menu item hands it over.
void SrPalette(UINT id) {
  CMainFrame *f = App().m_mainFrame;
  ASSERT_TRUE(f->m_layers && f->m_layers->m_hWnd);
  f->UpdateLayerPalette();
  ShellTest::Pump();
  ::SendMessageA(f->m_layers->m_hWnd, WM_COMMAND, id, 0);
  ShellTest::Pump();
}

// The Layers palette in front, showing the active image: the user's clicks land on it.
CLayerWnd *SrShownPalette() {
  CMainFrame *f = App().m_mainFrame;
  CLayerWnd *p = f->m_layers;
  if (!p || !p->m_hWnd) return nullptr;
  f->UpdateLayerPalette();
  ::SetWindowPos(p->m_hWnd, HWND_TOP, 420, 60, 300, 400, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ShellTest::Pump();
  ::RedrawWindow(p->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return p;
}

// A click of the mouse on a palette row's cell (0 the eye, 1 the brush or mask, 2 the link).
void SrRowClick(int row, int cell) {
  CLayerWnd *p = SrShownPalette();
  ASSERT_TRUE(p);
  ASSERT_LT(size_t(row), p->m_list.m_rows.size());
  const RECT r = p->m_list.GetRowRect(row), &c = CLayerItem::Layout().cell[cell];
  POINT at{r.left + (c.left + c.right) / 2, r.top + (c.top + c.bottom) / 2};
  ::ClientToScreen(p->m_list.m_hWnd, &at);
  // never the second half of a double click with the case before
  ::Sleep(::GetDoubleClickTime() + 50);
  LvDriverMouseButton(0, TRUE, at.x, at.y);
  LvDriverMouseButton(0, FALSE, at.x, at.y);
  ShellTest::Pump();
}

// A click of the mouse on one of the palette's own controls.
void SrControlClick(int id) {
  CLayerWnd *p = SrShownPalette();
  ASSERT_TRUE(p);
  HWND c = ::GetDlgItem(p->m_hWnd, id);
  ASSERT_TRUE(c && ::IsWindowVisible(c) && ::IsWindowEnabled(c)) << id;
  const POINT at = LvDriverCenter(c);
  LvDriverClick(at.x, at.y);
  ShellTest::Pump();
}

void SrSelect(CLvex40Doc *d, int x, int y, int w, int h) {
  LVRECT r{x, y, w, h};
  FRAGMENT *frag = CreateRectFrg(&r, 0);
  d->SetSelection(frag, FALSE);
  DeleteFragment(frag);
}

// The active image's view in front with the focus, as a click on its window makes it; never
// the second half of a double click with the case before.
CLvex40View *SrFrontView() {
  CLvex40Doc *d = DocHost()->ActiveDocument();
  CLvex40View *v = d ? docwin::View(d) : nullptr;
  if (!v) return nullptr;
  ::SendMessageA(App().m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(::GetParent(v->m_hWnd)), 0);
  ShellTest::Pump();
  ::SetFocus(v->m_hWnd);
  ::Sleep(::GetDoubleClickTime() + 50);
  return v;
}

// A drag of the left button between two client points of the view, moves on the way.
void SrDrag(CLvex40View *v, POINT from, POINT to) {
  auto screen = [v](POINT p) {
    ::ClientToScreen(v->m_hWnd, &p);
    return p;
  };
  POINT p = screen(from);
  LvDriverMouseMove(p.x, p.y);
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  ShellTest::Pump();
  for (int k = 1; k <= 4; ++k) {
    p = screen(POINT{from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4});
    LvDriverMouseMove(p.x, p.y);
  }
  LvDriverMouseButton(0, FALSE, p.x, p.y);
  ShellTest::Pump();
}

// Free Transform from the menus' road, driven by the mouse: turned about the centre by a drag
// outside the outline (not a round angle), the bottom right corner pulled out, the whole
// moved by a drag inside; Enter applies it.
void SrFreeTransform() {
  CLvex40View *v = SrFrontView();
  ASSERT_TRUE(v);
  SrCommand(32882, {});
  auto *h = dynamic_cast<RotateInterface *>(v->TransformHandles());
  ASSERT_TRUE(h);
  const POINT c = h->P[2];
  SrDrag(v, POINT{c.x + 9, c.y + 4}, POINT{c.x + 5, c.y + 9});
  ASSERT_TRUE(v->IsTransformActive());
  ASSERT_NE(h->a0 + h->a1, 0.0);
  SrDrag(v, h->P[2], POINT{h->P[2].x + 4, h->P[2].y + 3});
  SrDrag(v, POINT{h->C.x + 4, h->C.y - 2}, POINT{h->C.x + 7, h->C.y + 3});
  LvDriverKeyPress(VK_RETURN);
  ShellTest::Pump();
  EXPECT_FALSE(v->IsTransformActive());
}

// A transform command of the Edit menu whose handles the mouse drags: the bottom right corner
// pulled out and up; Enter applies it.
void SrCornerTransform(UINT id) {
  CLvex40View *v = SrFrontView();
  ASSERT_TRUE(v);
  SrCommand(id, {});
  auto *h = dynamic_cast<THandleBase *>(v->TransformHandles());
  ASSERT_TRUE(h);
  SrDrag(v, h->P[2], POINT{h->P[2].x + 5, h->P[2].y - 3});
  LvDriverKeyPress(VK_RETURN);
  ShellTest::Pump();
  EXPECT_FALSE(v->IsTransformActive());
}

// The move tool's press with Shift or the left Ctrl key held: the selected part becomes a new
// layer first (a press without travel: the layer move itself has no statement).
void SrMoveToolCopy(UINT key) {
  CLvex40View *v = SrFrontView();
  ASSERT_TRUE(v);
  App().m_mainFrame->SendMessage(WM_COMMAND, ID_LAYER_MOVE, 0);
  ShellTest::Pump();
  POINT p = v->ImageToClientPoint(POINT{16, 12});
  ::ClientToScreen(v->m_hWnd, &p);
  LvDriverMouseMove(p.x, p.y);
  LvDriverKey(key, TRUE);
  LvDriverMouseButton(0, TRUE, p.x, p.y);
  LvDriverMouseButton(0, FALSE, p.x, p.y);
  LvDriverKey(key, FALSE);
  ShellTest::Pump();
}

// the Macros window, opened from the frame's View menu command when it is not there yet
CLangWnd *SrScriptWindow(CMainFrame *f) {
  if (!f->m_scriptExists) f->SendMessage(WM_COMMAND, ID_MACROS_WINDOW, 0);
  return f->m_scriptExists ? f->m_script : nullptr;
}

// Each case on a copy of a three-layer image: what the program records while the user works,
// and that script run on a second, untouched copy gives the same stack and pixels.
void SrReplayCases(const std::string &dir, const std::vector<SrCase> &cases) {
  SrFixtures(dir, 40, 30);
  CMainFrame *f = App().m_mainFrame;
  f->ShowWindow(SW_SHOWNORMAL);
  CLangWnd *w = SrScriptWindow(f);
  ASSERT_TRUE(w);
  // the Layers palette and where it was, given back after the cases that click on it
  RECT placed{};
  const BOOL shown = f->m_layers && f->m_layers->m_hWnd && f->m_layers->IsWindowVisible();
  if (f->m_layers && f->m_layers->m_hWnd) ::GetWindowRect(f->m_layers->m_hWnd, &placed);
  // two layers over the background, made by a script the window does not record
  const std::vector<std::string> layers = {"AddRect(4,3,20,14,14);", "CopyToNewLayer(0);", "FreeAllFrags();",
                                           "AddEllipse(14,8,22,18,14);", "CopyToNewLayer(0);"};
  auto start = [&](const char *file, const SrCase &c) -> CLvex40Doc * {
    w->ShowWindow(SW_HIDE);
    std::vector<std::string> open = {"OpenImage(\"" + dir + file + "\");"};
    open.insert(open.end(), layers.begin(), layers.end());
    if (!SrRun(open)) return nullptr;
    CLvex40Doc *d = DocHost()->ActiveDocument();
    if (d && c.before) c.before(d);
    ShellTest::Pump();
    return d;
  };
  for (const SrCase &c : cases) {
    SCOPED_TRACE(c.what);
    CLvex40Doc *worked = start("/a.png", c);
    ASSERT_TRUE(worked);
    w->ShowWindow(SW_SHOWNA);
    if (!w->IsRecording()) ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
    w->SetText("");
    c.act();
    const std::string script = w->GetText();
    EXPECT_EQ(script, c.statements);
    ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
    w->ShowWindow(SW_HIDE);
    ASSERT_TRUE(SrRun({"SaveImageCopy(\"" + dir + "/worked.png\");"}));
    CLvex40Doc *replayed = start("/b.png", c);
    ASSERT_TRUE(replayed && replayed != worked);
    std::vector<std::string> replay = SrLines(script);
    replay.push_back("SaveImageCopy(\"" + dir + "/replayed.png\");");
    EXPECT_TRUE(SrRun(replay)) << script;
    EXPECT_EQ(DocHost()->ActiveDocument(), replayed);
    SrSameStacks(worked, replayed);
    EXPECT_EQ(worked->Layers()->GetLayerIndex(worked->GetActiveLayer()),
              replayed->Layers()->GetLayerIndex(replayed->GetActiveLayer()));
    const std::string ae =
        ShellTest::Run("compare -metric AE '" + dir + "/worked.png' '" + dir + "/replayed.png' null: 2>&1");
    EXPECT_EQ(ae.substr(0, 1), "0") << ae << "\n" << script;
    App().CloseDocument(replayed);
    App().CloseDocument(worked);
    ShellTest::Pump();
  }
  if (f->m_layers && f->m_layers->m_hWnd)
    ::SetWindowPos(f->m_layers->m_hWnd, nullptr, placed.left, placed.top, placed.right - placed.left,
                   placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  ShellTest::Pump();
}

}  // namespace

// Duplicate Layer within the image, from the Layer menu's dialog and from the Layers palette:
// the statement names no title, so the copy replays into the image the script runs on (the
// worked image is still open under its own title), with the same name and place.
TEST(ScriptReplay, DuplicateLayerReplaysIntoTheImageTheScriptRunsOn) {
  auto ok = [](HWND d) { ::PostMessageA(d, WM_COMMAND, IDOK, 0); };
  SrReplayCases(ShellTest::dir + "/replaydup",
                {
                    {"menu", nullptr, [&] { SrCommand(32803, {ok}); },
                     "SetActiveLayer(2);\r\nDuplicateLayer(\"\",\"Layer 3 copy\",0);"},
                    {"menu, a lower layer",
                     [](CLvex40Doc *d) { d->SetActiveLayerByIndex(1, FALSE, FALSE); },
                     [&] { SrCommand(32803, {ok}); },
                     "SetActiveLayer(1);\r\nDuplicateLayer(\"\",\"Layer 2 copy\",0);"},
                    {"palette", nullptr, [] { SrPalette(32803); },
                     "SetActiveLayer(2);\r\nDuplicateLayer(\"\",\"Layer 3 copy\",0);"},
                });
}

// The recorded actions of the image and layer commands, one a case, each made through the
// program's menus, dialogs or the Layers palette and replayed on an untouched copy.
TEST(ScriptReplay, EachRecordedActionReplaysOnAFreshCopy) {
  auto ok = [](HWND d) { ::PostMessageA(d, WM_COMMAND, IDOK, 0); };
  auto select = [](CLvex40Doc *d) { SrSelect(d, 6, 5, 22, 16); };
  auto lower = [](CLvex40Doc *d) { d->SetActiveLayerByIndex(1, FALSE, FALSE); };
  auto unmasked = [](CLvex40Doc *d) { d->RemoveLayerMask(FALSE); };
  const std::string sel = "FreeAllFrags();\r\nAddRect(6,5,22,16,14);\r\n";
  SrReplayCases(
      ShellTest::dir + "/replayrows",
      {
          {"crop selection", select, [] { SrCommand(32950, {}); }, "Crop(6,5,22,16,0);"},
          {"flip vertical", nullptr, [] { SrCommand(32956, {}); }, "FlipImage(0,1);"},
          {"rotate 90 ccw", nullptr, [] { SrCommand(32953, {}); }, "Rotate(-9000);"},
          {"new layer", nullptr, [&] { SrCommand(32836, {ok}); },
           "SetActiveLayer(2);\r\nCreateNewLayer(\"Layer 4\",\"Normal\",100,0,0);"},
          {"layer options", nullptr, [&] { SrCommand(32806, {ok}); },
           "SetActiveLayer(2);\r\nSetLayerOptions(\"Layer 3\",\"Normal\",100,0xffff0000,0xffff0000,0xffff0000,"
           "0xffff0000,0xffff0000,0xffff0000,0xffff0000,0xffff0000);"},
          {"delete layer", nullptr, [] { SrCommand(32804, {}); }, "SetActiveLayer(2);\r\nDeleteLayer();"},
          {"group", nullptr, [] { SrCommand(32828, {}); }, "SetActiveLayer(2);\r\nGroupLayer();"},
          {"ungroup", [](CLvex40Doc *d) { d->OnGroupLayers(); }, [] { SrCommand(32829, {}); },
           "SetActiveLayer(2);\r\nUngroupLayer();"},
          {"bring to front", lower, [] { SrCommand(32844, {}); }, "SetActiveLayer(1);\r\nBringLayerToFront();"},
          {"bring forward", lower, [] { SrCommand(32845, {}); }, "SetActiveLayer(1);\r\nBringLayerForward();"},
          {"send backward", nullptr, [] { SrCommand(32846, {}); }, "SetActiveLayer(2);\r\nSendLayerBackward();"},
          {"send to back", nullptr, [] { SrCommand(32847, {}); }, "SetActiveLayer(2);\r\nSendLayerToBack();"},
          {"merge linked", nullptr, [] { SrCommand(32830, {}); }, "SetActiveLayer(2);\r\nMergeLayer();"},
          {"merge visible", nullptr, [] { SrCommand(32831, {}); }, "MergeVisibleLayers();"},
          {"flatten", nullptr, [] { SrCommand(32832, {}); }, "FlattenImage();"},
          {"layer flip, selection", select, [] { SrCommand(32920, {}); },
           sel + "SetActiveLayer(2);\r\nFlip(1,0);"},
          {"layer turn 180, selection", select, [] { SrCommand(32921, {}); },
           sel + "SetActiveLayer(2);\r\nRotateLayer(-18000);"},
          {"reveal all", unmasked, [] { SrCommand(32839, {}); }, "SetActiveLayer(2);\r\nAddLayerMask(1);"},
          {"hide all", unmasked, [] { SrCommand(32840, {}); }, "SetActiveLayer(2);\r\nAddLayerMask(0);"},
          {"reveal selection", select, [] { SrCommand(32841, {}); },
           sel + "SetActiveLayer(2);\r\nAddLayerMaskWithSelection(1);"},
          {"disable mask", [](CLvex40Doc *d) { d->OnAddLayerMask(32839); }, [] { SrCommand(32827, {}); },
           "SetActiveLayer(2);\r\nEnableLayerMask(0);"},
          {"layer via copy", select, [] { SrCommand(32837, {}); }, sel + "SetActiveLayer(2);\r\nCopyToNewLayer(0);"},
          {"layer via cut", select, [] { SrCommand(32838, {}); }, sel + "SetActiveLayer(2);\r\nCopyToNewLayer(1);"},
          {"align linked, left", [](CLvex40Doc *d) { d->LinkLayer(1); }, [] { SrCommand(32851, {}); },
           "SetActiveLayer(2);\r\nAlignLayer(3);"},
          {"clear, feathered", select,
           [] {
             // the selection tools' edge: 3 pixels wide
             LVSITE *s = GlobalSite();
             GSEdgeStyle edge{};
             ASSERT_TRUE(LVGetGSStyleData(s, 2, &edge));
             const GSEdgeStyle saved = edge;
             edge.unit = 1;
             edge.row = 0;
             edge.absolute[0] = 3;
             ASSERT_TRUE(LVSetGSStyleData(s, 2, &edge));
             SrCommand(57632, {});
             LVSetGSStyleData(s, 2, &saved);
           },
           sel + "SetActiveLayer(2);\r\nClearSelection(30,0);"},
          {"palette: duplicate", nullptr, [] { SrPalette(32803); },
           "SetActiveLayer(2);\r\nDuplicateLayer(\"\",\"Layer 3 copy\",0);"},
          {"palette: delete", nullptr, [] { SrPalette(ID_LP_DELETE); }, "SetActiveLayer(2);\r\nDeleteLayer();"},
          {"palette: flatten", nullptr, [] { SrPalette(ID_LP_FLATTEN); }, "FlattenImage();"},
          {"palette: blend mode", nullptr, [] { SrPalette(ID_LP_BLEND_FIRST + 3); },
           "SetActiveLayer(2);\r\nChangeLayerMergeMode(\"Screen\");"},
          {"palette: opacity, the slider let go",
           nullptr,
           [] {
             CLayerWnd *p = SrShownPalette();
             ASSERT_TRUE(p);
             HWND slider = ::GetDlgItem(p->m_hWnd, IDC_LP_OPACITY_SLIDER);
             for (int v : {90, 72, 64}) {
               ::SendMessageA(slider, TBM_SETPOS, TRUE, v);
               ::SendMessageA(p->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, v), LPARAM(slider));
             }
             ::SendMessageA(p->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), LPARAM(slider));
             ShellTest::Pump();
           },
           "SetActiveLayer(2);\r\nSetLayerOpacity(64);"},
          {"palette: opacity typed, the field left",
           nullptr,
           [] {
             CLayerWnd *p = SrShownPalette();
             ASSERT_TRUE(p);
             SrType(p->m_hWnd, IDC_LP_OPACITY_EDIT, "45");
             LvDriverKeyPress(VK_TAB);
             ShellTest::Pump();
           },
           "SetActiveLayer(2);\r\nSetLayerOpacity(45);"},
          {"palette: hide by the eye", nullptr, [] { SrRowClick(0, 0); }, "SetActiveLayer(2);\r\nHideLayer();"},
          {"palette: show by the eye", [](CLvex40Doc *d) { d->Layers()->GetLayerAt(2)->SetVisible(FALSE); },
           [] { SrRowClick(0, 0); }, "SetActiveLayer(2);\r\nShowLayer();"},
          {"palette: mask editing", nullptr,
           [] {
             SrRowClick(0, 1);
             CLvex40Doc *d = DocHost()->ActiveDocument();
             ASSERT_TRUE(d);
             EXPECT_EQ(d->EditMode(), 2);  // the mask is painted on
           },
           "SetActiveLayer(2);\r\nEditLayerMask(1);"},
          {"palette: link", nullptr, [] { SrRowClick(1, 2); }, "SetActiveLayer(2);\r\nAddLayerLink(1);"},
          {"palette: unlink", [](CLvex40Doc *d) { d->LinkLayer(1); }, [] { SrRowClick(1, 2); },
           "DeleteLayerLink(1);"},
          {"palette: lock transparency", nullptr, [] { SrControlClick(IDC_LP_LOCK_TRANSPARENCY); },
           "SetActiveLayer(2);\r\nLockLayerPixels(1);"},
          // a layer via copy of the background takes its locked position
          {"palette: unlock position", nullptr, [] { SrControlClick(IDC_LP_LOCK_POSITION); },
           "SetActiveLayer(2);\r\nLockLayerPosition(0);"},
          {"palette: lock position", [](CLvex40Doc *d) { d->SetLayerPositionLock(0, FALSE); },
           [] { SrControlClick(IDC_LP_LOCK_POSITION); }, "SetActiveLayer(2);\r\nLockLayerPosition(1);"},
          {"distribute linked, left", [](CLvex40Doc *d) { d->LinkLayer(1), d->LinkLayer(0); },
           [] { SrCommand(32857, {}); }, "SetActiveLayer(2);\r\nDistributeLayer(3);"},
          {"remove mask, applied", nullptr, [&] { SrCommand(32843, {ok}); },
           "SetActiveLayer(2);\r\nRemoveLayerMask(1);"},
          {"remove mask, discarded", nullptr,
           [] { SrCommand(32843, {[](HWND d) { ::SendDlgItemMessageA(d, 1086, BM_CLICK, 0, 0); }}); },
           "SetActiveLayer(2);\r\nRemoveLayerMask(0);"},
          {"palette: remove mask", nullptr, [&] {
             dialogscript::Script script({ok});
             SrPalette(ID_LP_REMOVE_MASK);
             EXPECT_EQ(script.Left(), 0u);
           },
           "SetActiveLayer(2);\r\nRemoveLayerMask(1);"},
          {"numeric transform, turned and moved", select,
           [&] {
             SrCommand(32916, {[](HWND d) {
                                 for (int id : {1265, 1267}) ::CheckDlgButton(d, id, BST_UNCHECKED);
                                 for (int id : {1266, 1270, 1271}) ::CheckDlgButton(d, id, BST_CHECKED);
                                 ::SendDlgItemMessageA(d, 1258, CB_SETCURSEL, 0, 0);
                                 ::SendDlgItemMessageA(d, 1259, CB_SETCURSEL, 0, 0);
                               },
                               [](HWND d) { SrType(d, 1062, "3"); }, [](HWND d) { SrType(d, 1063, "2"); },
                               [](HWND d) { SrType(d, 1132, "12.345"); }, ok});
           },
           sel + "SetActiveLayer(2);\r\nTransformLayer(2,0,0,1,{3,-2},{10,9},{0,0},{10,0},{10,9},{0,9},-1235);"},
          {"free transform by the mouse", nullptr, SrFreeTransform,
           "FreeAllFrags();\r\nSetActiveLayer(2);\r\n"
           "TransformLayer(1,1,0,1,{13,4},{14,9},{0,0},{0,0},{0,0},{0,0},33343);"},
          // the selection takes in part of the layer
          {"free transform by the mouse, selection", [](CLvex40Doc *d) { SrSelect(d, 16, 11, 10, 10); },
           SrFreeTransform,
           "FreeAllFrags();\r\nAddRect(16,11,10,10,14);\r\nSetActiveLayer(2);\r\n"
           "TransformLayer(1,1,0,1,{15,7},{12,6},{0,0},{0,0},{0,0},{0,0},-2913);"},
          // the new layer takes the place of the one it came from, by the mouse and on replay
          {"free transform by the mouse, a lower layer", lower, SrFreeTransform,
           "FreeAllFrags();\r\nSetActiveLayer(1);\r\n"
           "TransformLayer(1,1,0,1,{2,-1},{24,10},{0,0},{0,0},{0,0},{0,0},34268);"},
          {"distort by the mouse", nullptr, [] { SrCornerTransform(32877); },
           "FreeAllFrags();\r\nSetActiveLayer(2);\r\n"
           "TransformLayer(1,0,1,0,{14,8},{0,0},{0,0},{10,0},{15,12},{0,9},0);"},
          {"perspective by the mouse, selection", [](CLvex40Doc *d) { SrSelect(d, 16, 11, 10, 10); },
           [] { SrCornerTransform(32878); },
           "FreeAllFrags();\r\nAddRect(16,11,10,10,14);\r\nSetActiveLayer(2);\r\n"
           "TransformLayer(1,0,1,0,{11,11},{0,0},{0,0},{8,0},{13,6},{-5,6},0);"},
          // without handles a press on a corner turns
          {"rotate by the mouse", nullptr, [] { SrCornerTransform(32880); },
           "FreeAllFrags();\r\nSetActiveLayer(2);\r\n"
           "TransformLayer(1,0,0,1,{14,8},{0,0},{0,0},{0,0},{0,0},{0,0},-367);"},
          {"skew by the mouse", nullptr, [] { SrCornerTransform(32879); },
           "FreeAllFrags();\r\nSetActiveLayer(2);\r\n"
           "TransformLayer(1,0,1,0,{14,8},{0,0},{0,0},{10,0},{15,9},{0,9},0);"},
          {"scale by the mouse", nullptr, [] { SrCornerTransform(32881); },
           "FreeAllFrags();\r\nSetActiveLayer(2);\r\n"
           "TransformLayer(1,1,0,0,{14,8},{15,12},{0,0},{0,0},{0,0},{0,0},0);"},
          {"move tool, Shift", select, [] { SrMoveToolCopy(VK_SHIFT); },
           sel + "SetActiveLayer(2);\r\nCopyToNewLayer(1);"},
          {"move tool, left Ctrl", select, [] { SrMoveToolCopy(VK_LCONTROL); },
           sel + "SetActiveLayer(2);\r\nCopyToNewLayer(0);"},
          {"edges, the first template", nullptr, [&] { SrCommand(32888, {ok}); }, "SetActiveLayer(2);\r\nEdges(143,0);"},
          {"web link", nullptr,
           [&] { SrCommand(32887, {[](HWND d) { SrType(d, 1043, "http://example.org/a \"b\""); }, ok}); },
           "SetActiveLayer(2);\r\nLayerWEB(\"http://example.org/a \\\"b\\\"\");"},
      });
}

// New and Duplicate make an image of their own: the script made while the user works gives,
// after the user's image is closed (titles are unique), an image of the same title, stack
// and pixels.
TEST(ScriptReplay, NewAndDuplicatedImagesReplayUnderTheirTitles) {
  const std::string dir = ShellTest::dir + "/replaynew";
  SrFixtures(dir, 40, 30);
  CMainFrame *f = App().m_mainFrame;
  f->ShowWindow(SW_SHOWNORMAL);
  CLangWnd *w = SrScriptWindow(f);
  ASSERT_TRUE(w);
  auto ok = [](HWND d) { ::PostMessageA(d, WM_COMMAND, IDOK, 0); };
  const std::vector<std::string> layered = {"AddRect(4,3,20,14,14);", "CopyToNewLayer(0);", "FreeAllFrags();",
                                            "AddEllipse(14,8,22,18,14);", "CopyToNewLayer(0);"};
  // what the user does with the script window recording; the image it leaves active
  auto record = [&](const std::function<void()> &act) {
    w->ShowWindow(SW_SHOWNA);
    if (!w->IsRecording()) ::SendMessageA(w->m_hWnd, WM_COMMAND, ID_LANG_RECORDING, 0);
    w->SetText("");
    act();
    const std::string script = w->GetText();
    ::SendMessageA(w->Edit(), EM_SETMODIFY, FALSE, 0);
    w->ShowWindow(SW_HIDE);
    return script;
  };
  // the image the user made takes another title, so that the script (run after the statements
  // given) can make its own under the title it names
  auto replay = [&](CLvex40Doc *made, const std::string &script, std::vector<std::string> first) {
    ASSERT_TRUE(made);
    const std::string title = made->GetTitle().GetString();
    ASSERT_TRUE(SrRun({"SaveImageCopy(\"" + dir + "/worked.png\");"}));
    docwin::SetTitle(made, "made by the user");
    for (const std::string &l : SrLines(script)) first.push_back(l);
    first.push_back("SaveImageCopy(\"" + dir + "/replayed.png\");");
    EXPECT_TRUE(SrRun(first)) << script;
    CLvex40Doc *again = DocHost()->ActiveDocument();
    ASSERT_TRUE(again && again != made);
    EXPECT_EQ(std::string(again->GetTitle().GetString()), title);
    SrSameStacks(made, again);
    const std::string ae =
        ShellTest::Run("compare -metric AE '" + dir + "/worked.png' '" + dir + "/replayed.png' null: 2>&1");
    EXPECT_EQ(ae.substr(0, 1), "0") << ae << "\n" << script;
    App().CloseDocument(again);
    App().CloseDocument(made);
    ShellTest::Pump();
  };
  {
    SCOPED_TRACE("new image");
    const std::string script = record([&] { SrCommand(57600, {ok}); });
    CLvex40Doc *made = DocHost()->ActiveDocument();
    ASSERT_TRUE(made);
    const std::string head = "CreateNewImage(\"" + std::string(made->GetTitle().GetString()) + "\"," +
                             std::to_string(made->Layers()->Width()) + "," + std::to_string(made->Layers()->Height()) +
                             ",";
    EXPECT_EQ(script.substr(0, head.size()), head) << script;
    EXPECT_EQ(script.find("\r\n"), std::string::npos) << script;
    replay(made, script, {});
  }
  for (int merged : {0, 1}) {
    SCOPED_TRACE(merged ? "duplicate, merged" : "duplicate");
    std::vector<std::string> open = {"OpenImage(\"" + dir + "/a.png\");"};
    open.insert(open.end(), layered.begin(), layered.end());
    ASSERT_TRUE(SrRun(open));
    CLvex40Doc *source = DocHost()->ActiveDocument();
    const std::string script = record([&] {
      SrCommand(33102, {[&](HWND d) { ::CheckDlgButton(d, 1094, merged ? BST_CHECKED : BST_UNCHECKED); }, ok});
    });
    EXPECT_EQ(script, "DuplicateImage(\"a copy\"," + std::to_string(merged) + ");");
    CLvex40Doc *made = DocHost()->ActiveDocument();
    ASSERT_TRUE(made && made != source);
    EXPECT_EQ(made->Layers()->GetLayerCount(), merged ? 1 : 3);
    std::vector<std::string> again = {"OpenImage(\"" + dir + "/b.png\");"};
    again.insert(again.end(), layered.begin(), layered.end());
    const std::vector<CLvex40Doc *> before = docwin::Documents();
    replay(made, script, again);
    // the copy the script opened
    for (CLvex40Doc *d : docwin::Documents())
      if (std::find(before.begin(), before.end(), d) == before.end()) App().CloseDocument(d);
    App().CloseDocument(source);
    ShellTest::Pump();
  }
}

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
  CLangWnd *w = SrScriptWindow(f);
  ASSERT_TRUE(w);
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
  CLangWnd *w = SrScriptWindow(f);
  ASSERT_TRUE(w);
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
