// The effect wizard: the effect rows, the region square, the preview source with and without a
// selection, and the sheet's effect page running the tool runner for the preview and for
// "&Apply" (one undo step).
#include <win/commctrl.h>

#include <lvex40doc.h>

#include "docopen.h"
#include "effectwizard.h"
#include "shelltest.h"

namespace {

// A 24-bit image whose pixel (x, y from the top) is (x, y, x + y).
ZkWA2000::WA *WizPicture(int w, int h) {
  ZkWA2000::WA *wa = NewWA(16, w, h, nullptr);
  WAPIX px(wa, 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.SetPixel(x, h - 1 - y, WORD(x), WORD(y), WORD(x + y));
  return wa;
}

// the pixel at (x, y from the top) as b + 256 g + 65536 r
int WizPixel(ZkWA2000::WA *wa, int x, int y) {
  WAPIX px(wa, 0);
  unsigned short a = 0, b = 0, c = 0;
  px.GetPixel(x, wa->GetH() - 1 - y, &a, &b, &c);
  return a + 256 * b + 65536 * c;
}

struct FakeDoc : CWizardDocument {
  ZkWA2000::WA *image = nullptr;
  FRAGMENT *selection = nullptr;
  bool flat = true;
  int flattened = 0, invalidated = 0, selectionSteps = 0;
  std::vector<std::string> steps;
  explicit FakeDoc(ZkWA2000::WA *wa) : image(wa) {}
  ~FakeDoc() override {
    if (selection) DeleteFragment(selection);
    if (image) image->Release();
  }
  BOOL IsFlat() override { return flat; }
  void FlattenImage() override {
    flat = true;
    ++flattened;
  }
  SIZE GetImageSize() override { return SIZE{image->GetW(), image->GetH()}; }
  ZkWA2000::WA *GetActiveLayerImage() override { return image; }
  FRAGMENT *GetSelection() override { return selection; }
  void SetSelection(FRAGMENT *f, int undo) override {
    if (selection) DeleteFragment(selection);
    selection = f;
    selectionSteps += undo;
  }
  void RecordUndoStep(const char *name) override { steps.push_back(name); }
  void InvalidateImageRect() override { ++invalidated; }
};

// The runner the tests install: records each call and inverts the image's first byte row.
std::vector<std::string> g_runs;
int InvertingRunner(const char *tool, ZkWA2000::WA *wa, const char *params, const char *format, FRAGMENT **frg, int,
                    void *) {
  g_runs.push_back(std::string(tool) + "|" + params + "|" + format + "|" + (frg && *frg ? "frg" : "none"));
  WAPIX px(wa, 1);
  for (int x = 0; x < wa->GetW(); ++x) {
    unsigned short a, b, c;
    px.GetPixel(x, wa->GetH() - 1, &a, &b, &c);
    px.SetPixel(x, wa->GetH() - 1, WORD(255 - a), WORD(255 - b), WORD(255 - c));
  }
  return 1;
}

}  // namespace

TEST(EffectWizard, RowsParsed) {
  int total = 0;
  for (int k = 0; k < 4; ++k) {
    int n = 0;
    const wizard::Effect *t = wizard::EffectTable(k, &n);
    for (int i = 0; i < n; ++i) {
      wizard::ParsedEffect e = wizard::ParseEffect(t[i].text);
      EXPECT_FALSE(e.tool.empty()) << t[i].name;
      EXPECT_EQ(e.format.empty(), e.sets.empty()) << t[i].name;
    }
    total += n;
  }
  EXPECT_EQ(total, 35);  // the four tables hold the 35 effects
  struct Case {
    int kind, row;
    const char *format;
    std::vector<std::string> sets;
    const char *tool;
  } cases[] = {
      {1, 0, "", {}, "Canvas"},
      {0, 0, "%d,%d", {"3,3", "10,10"}, "zk_rsmooth"},
      {2, 3, "%d,%d,%d,%d,%c", {"3,3,0,0,{128,128,128}"}, "emboss_effect"},
      {2, 5, "%d,%d,%d,%d,%d,%d,%d,%d,%d", {"20,10,10,100,45,30,3,25000,0"}, "art_autobrush"},
      {3, 3, "%d,%d,%d,%d,%d", {"0,16,16,50,0", "1,16,16,50,0", "2,16,16,50,0"}, "RandomDeformations"},
      {3, 4, "%d,%d,%d,%d", {"80,60,20,0", "80,60,0,20", "80,60,-20,0", "80,60,0,-20"}, "Rubber"},
      {3, 6, "%d,%p,%p,%p,%p", {"2,{-30,0},{30,0},{0,0},{0,0}"}, "Distort"},
  };
  for (const Case &c : cases) {
    int n = 0;
    wizard::ParsedEffect e = wizard::ParseEffect(wizard::EffectTable(c.kind, &n)[c.row].text);
    EXPECT_EQ(e.format, c.format) << c.tool;
    EXPECT_EQ(e.sets, c.sets) << c.tool;
    EXPECT_EQ(e.tool, c.tool);
  }
  // eleven sets keep the first ten; a tool name is cut at 127 characters
  wizard::ParsedEffect many = wizard::ParseEffect("%d#1#2#3#4#5#6#7#8#9#10#11$t");
  EXPECT_EQ(many.sets.size(), 10u);
  EXPECT_EQ(many.tool, "t");
  EXPECT_EQ(wizard::ParseEffect(("$" + std::string(300, 'x')).c_str()).tool.size(), 127u);
  EXPECT_TRUE(wizard::ParseEffect("").tool.empty());
}

TEST(EffectWizard, SquareAndPreviewScale) {
  struct Case {
    int w, h, s, x, y;
    LVRECT r;
  } cases[] = {{400, 200, 100, 50, 50, {100, 0, 200, 200}},
               {400, 200, 50, 0, 100, {-50, 150, 100, 100}},
               {300, 300, 0, 50, 50, {150, 150, 0, 0}},
               {7, 5, 33, 50, 50, {3, 2, 1, 1}}};
  for (const Case &c : cases) {
    LVRECT r = wizard::SelectionSquare(c.w, c.h, c.s, c.x, c.y);
    EXPECT_EQ(r.x, c.r.x);
    EXPECT_EQ(r.y, c.r.y);
    EXPECT_EQ(r.width, c.r.width);
    EXPECT_EQ(r.height, c.r.height) << c.w << "x" << c.h << " " << c.s;
  }
  EXPECT_EQ(wizard::FitScale(400, 200, 100, 100), 1024);  // limited by the width
  EXPECT_EQ(wizard::FitScale(100, 400, 100, 100), 1024);  // by the height
  POINT o = wizard::CenterOffset(400, 200, 1024, 100, 100);
  EXPECT_EQ(o.x, 0);
  EXPECT_EQ(o.y, 25);
}

TEST(EffectWizard, PreviewSourceFollowsTheSelection) {
  ZkWA2000::WA *pic = WizPicture(40, 30);
  // none: the whole image
  ZkWA2000::WA *whole = wizard::PreviewSource(pic, nullptr);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->GetW(), 40);
  EXPECT_EQ(WizPixel(whole, 39, 29), WizPixel(pic, 39, 29));
  whole->Release();
  // a rectangle partly outside: its bounds clipped to the image
  LVRECT r{30, 20, 20, 20};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  ZkWA2000::WA *part = wizard::PreviewSource(pic, f);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->GetW(), 10);
  EXPECT_EQ(part->GetH(), 10);
  for (POINT p : {POINT{0, 0}, POINT{9, 0}, POINT{0, 9}, POINT{9, 9}, POINT{4, 6}})
    EXPECT_EQ(WizPixel(part, p.x, p.y), WizPixel(pic, 30 + p.x, 20 + p.y)) << p.x << "," << p.y;
  part->Release();
  // inverted: the whole image again
  SetFrgInversion(f, 1);
  ZkWA2000::WA *inv = wizard::PreviewSource(pic, f);
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->GetW(), 40);
  EXPECT_EQ(inv->GetH(), 30);
  inv->Release();
  DeleteFragment(f);
  pic->Release();
  EXPECT_EQ(wizard::PreviewSource(nullptr, nullptr), nullptr);
}

TEST(EffectWizard, SheetPreviewAndApply) {
  wizard::SetToolRunner(InvertingRunner);
  g_runs.clear();
  FakeDoc doc(WizPicture(40, 30));
  LvSetMessageBoxHandler([](HWND, LPCSTR, LPCSTR, UINT, void *) { return IDYES; }, nullptr);
  doc.flat = false;  // binding asks to flatten; Yes flattens
  CHelpWizardSheet *sheet = OpenEffectWizard(AfxGetMainWnd(), &doc);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(doc.flattened, 1);
  EXPECT_EQ(OpenEffectWizard(AfxGetMainWnd(), &doc), sheet);  // one wizard

  // the selection page in rectangle mode sets the square (one undo step), a slider moves it
  sheet->m_page3.m_mode = 1;
  ASSERT_TRUE(sheet->SetActivePage(2));
  ASSERT_TRUE(doc.selection);
  LVRECT b{};
  GetFragmentBoundRect(doc.selection, &b);
  EXPECT_EQ(b.width, 15);  // min(40, 30) * 50 / 100
  EXPECT_EQ(doc.selectionSteps, 1);
  // re-entering keeps the selection
  FRAGMENT *kept = doc.selection;
  sheet->SetActivePage(1);
  sheet->SetActivePage(2);
  EXPECT_EQ(doc.selection, kept);

  // the effect page of the deformations: Rubber shows the spin over four sets
  wizard::g_kind = wizard::kDeform;
  ASSERT_TRUE(sheet->SetActivePage(4));
  CHelpWizardPage5 &p5 = sheet->m_page5;
  HWND combo = GetDlgItem(p5.m_hWnd, 1180);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 7);
  ASSERT_FALSE(g_runs.empty());
  EXPECT_EQ(g_runs.back(), "Blot|0,0,16,50,50|%d,%d,%d,%d,%d|frg");
  // the preview is the selection's rectangle, changed by the tool; the image is not
  ASSERT_TRUE(p5.m_result);
  EXPECT_EQ(p5.m_result->GetW(), 15);
  EXPECT_NE(WizPixel(p5.m_result, 0, 0), WizPixel(doc.image, b.x, b.y));
  EXPECT_EQ(WizPixel(doc.image, 0, 0), 0);
  SendMessageA(combo, CB_SETCURSEL, 4, 0);
  SendMessageA(p5.m_hWnd, WM_COMMAND, MAKEWPARAM(1180, CBN_SELCHANGE), LPARAM(combo));
  EXPECT_EQ(g_runs.back(), "Rubber|80,60,20,0|%d,%d,%d,%d|frg");
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(p5.m_hWnd, 1299)));
  EXPECT_EQ(HIWORD(SendDlgItemMessageA(p5.m_hWnd, 1299, UDM_GETRANGE, 0, 0)) +
                LOWORD(SendDlgItemMessageA(p5.m_hWnd, 1299, UDM_GETRANGE, 0, 0)),
            3);
  SendDlgItemMessageA(p5.m_hWnd, 1299, UDM_SETPOS, 0, 2);
  SendMessageA(p5.m_hWnd, WM_VSCROLL, SB_ENDSCROLL, LPARAM(GetDlgItem(p5.m_hWnd, 1299)));
  EXPECT_EQ(g_runs.back(), "Rubber|80,60,-20,0|%d,%d,%d,%d|frg");

  // "&Apply": one undo step, the tool on the layer image with the chosen set
  SendMessageA(p5.m_hWnd, WM_COMMAND, MAKEWPARAM(1297, BN_CLICKED), LPARAM(GetDlgItem(p5.m_hWnd, 1297)));
  EXPECT_EQ(doc.steps, std::vector<std::string>{wizard::kApplyStepName});
  EXPECT_EQ(g_runs.back(), "Rubber|80,60,-20,0|%d,%d,%d,%d|frg");
  EXPECT_EQ(WizPixel(doc.image, 0, 0), 0xFFFFFF);
  EXPECT_EQ(doc.invalidated, 1);

  // the whole-image mode removes the selection; the textures' Canvas hides the spin and runs
  // with an empty parameter text
  sheet->SetActivePage(2);
  SendMessageA(sheet->m_page3.m_hWnd, WM_COMMAND, MAKEWPARAM(1290, BN_CLICKED), 0);
  EXPECT_EQ(doc.selection, nullptr);
  wizard::g_kind = wizard::kTexture;
  ASSERT_TRUE(sheet->SetActivePage(4));
  EXPECT_EQ(g_runs.back(), "Canvas|||frg");
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(p5.m_hWnd, 1299)));
  ASSERT_TRUE(p5.m_result);
  EXPECT_EQ(p5.m_result->GetW(), 40);  // no selection: the whole image

  // without a document the effect pages refuse (message 200)
  sheet->SetDocument(nullptr);
  EXPECT_FALSE(sheet->SetActivePage(4) && sheet->GetActiveIndex() == 4);
  sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
  ShellTest::Pump();
  EXPECT_EQ(EffectWizard(), nullptr);
  LvSetMessageBoxHandler(nullptr, nullptr);
  wizard::SetToolRunner(nullptr);
}

// Another image bound while the effect page shows: the preview is made again from it at once,
// the sheet keeps the last page's Back only, and the preview never shows a released picture
// while the tool runs (the tool pumps messages, which may paint it).
namespace {
CHelpWizardPage5 *g_page5 = nullptr;
int g_releasedShown = 0;
int PaintingRunner(const char *tool, ZkWA2000::WA *wa, const char *params, const char *format, FRAGMENT **frg,
                   int edge, void *extra) {
  if (g_page5) {
    ZkWA2000::WA *shown = g_page5->m_preview.GetWA();
    if (shown && shown != g_page5->m_result) ++g_releasedShown;
    if (g_page5->m_preview.m_hWnd)
      RedrawWindow(g_page5->m_preview.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  return InvertingRunner(tool, wa, params, format, frg, edge, extra);
}
}  // namespace

TEST(EffectWizard, EffectPageFollowsAnotherImage) {
  wizard::SetToolRunner(PaintingRunner);
  g_runs.clear();
  g_releasedShown = 0;
  FakeDoc first(WizPicture(40, 30)), second(WizPicture(24, 16));
  CHelpWizardSheet *sheet = OpenEffectWizard(AfxGetMainWnd(), &first);
  ASSERT_TRUE(sheet);
  CHelpWizardPage5 &p5 = sheet->m_page5;
  g_page5 = &p5;
  wizard::g_kind = wizard::kFilter;
  ASSERT_TRUE(sheet->SetActivePage(1));  // the image page made on the way, as a user goes
  ASSERT_TRUE(sheet->SetActivePage(4));
  ASSERT_TRUE(p5.m_result);
  EXPECT_EQ(p5.m_result->GetW(), 40);
  HWND next = GetDlgItem(sheet->m_hWnd, IDC_PS_NEXT);
  ASSERT_TRUE(next);
  ShellTest::Pump();
  EXPECT_FALSE(IsWindowEnabled(next));

  const size_t runs = g_runs.size();
  sheet->SetDocument(&second);  // as the frame does when the other image's window is activated
  ShellTest::Pump();
  EXPECT_EQ(sheet->GetActiveIndex(), 4);
  EXPECT_FALSE(IsWindowEnabled(next)) << "the last page offers Back only";
  EXPECT_EQ(g_runs.size(), runs + 1);
  ASSERT_TRUE(p5.m_result);
  EXPECT_EQ(p5.m_result->GetW(), 24);
  EXPECT_EQ(p5.m_preview.GetWA(), p5.m_result);

  // another effect chosen: the tool runs on a fresh copy while the preview keeps the last one
  HWND combo = GetDlgItem(p5.m_hWnd, 1180);
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  SendMessageA(p5.m_hWnd, WM_COMMAND, MAKEWPARAM(1180, CBN_SELCHANGE), LPARAM(combo));
  EXPECT_EQ(g_runs.back(), "graham_filt|3,3,0,0|%d,%d,%d,%d|frg");
  EXPECT_EQ(g_releasedShown, 0);
  EXPECT_EQ(p5.m_preview.GetWA(), p5.m_result);
  EXPECT_EQ(p5.m_result->GetW(), 24);

  // page 2, left behind, follows the binding without taking the sheet's buttons
  EXPECT_EQ(sheet->m_page2.m_doc, &second);
  g_page5 = nullptr;
  sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
  ShellTest::Pump();
  EXPECT_EQ(EffectWizard(), nullptr);
  wizard::SetToolRunner(nullptr);
}

// Over the program's image document: Apply is one undo step of the document and changes its
// active layer.
namespace {
// A new image document of w x h pixels at 72 dpi filled with RGB(10, 20, 30).
void *WizNewImage(int w, int h) {
  NewImageParams rec;
  rec.kind = 2;
  rec.first = w;
  rec.second = h;
  rec.third = 72 | (72 << 16);
  rec.fourth = RGB(10, 20, 30);
  return CLvex40DocTemplate::OpenDocumentFileWithParams(nullptr, TRUE, &rec);
}
}  // namespace

TEST(EffectWizard, ApplyOnTheImageDocument) {
  void *d = WizNewImage(12, 8);
  ASSERT_TRUE(d);
  CLvex40Doc *image = ImageDocument(d);
  ASSERT_TRUE(image);
  CWizardDocument *wd = WizardDocumentOf(d);
  ASSERT_TRUE(wd);
  EXPECT_TRUE(wd->IsFlat());
  EXPECT_EQ(wd->GetImageSize().cx, 12);
  wizard::SetToolRunner(InvertingRunner);
  CHelpWizardSheet *sheet = OpenEffectWizard(AfxGetMainWnd(), wd);
  ASSERT_TRUE(sheet);
  wizard::g_kind = wizard::kFilter;
  ASSERT_TRUE(sheet->SetActivePage(4));
  const int before = image->Backups().UndoCount();
  HWND p5 = sheet->m_page5.m_hWnd;
  SendMessageA(p5, WM_COMMAND, MAKEWPARAM(1297, BN_CLICKED), LPARAM(GetDlgItem(p5, 1297)));
  EXPECT_EQ(image->Backups().UndoCount(), before + 1);
  ZkWA2000::WA *layer = wd->GetActiveLayerImage();
  ASSERT_TRUE(layer);
  EXPECT_EQ(WizPixel(layer, 0, 0), (255 - 10) + 256 * (255 - 20) + 65536 * (255 - 30));  // the tool inverted it
  sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
  ShellTest::Pump();
  wizard::SetToolRunner(nullptr);
  docwin::Close(static_cast<CLvex40Doc *>(d));
  ShellTest::Pump();
}

// The selection page over the program's image document: the square it sets reaches the
// host-wide selection, whose handler takes the new selection's shape as its default type.
namespace {
std::vector<int> g_wizDefTypes;
int (*g_wizSetTypeNext)(LVHOSTINTERFACE *, SelHandler *, int);
int WizRecordSetType(LVHOSTINTERFACE *i, SelHandler *h, int type) {
  g_wizDefTypes.push_back(type);
  return g_wizSetTypeNext ? g_wizSetTypeNext(i, h, type) : 0;
}
}  // namespace

TEST(EffectWizard, SelectionPageUpdatesTheGlobalSelection) {
  void *d = WizNewImage(40, 30);
  ASSERT_TRUE(d);
  ShellTest::Pump();
  CWizardDocument *wd = WizardDocumentOf(d);
  ASSERT_TRUE(wd);
  LVSITE *site = GlobalSite();
  ASSERT_TRUE(site && site->iface[LVIF_C]);
  void **table = site->iface[LVIF_C]->table;
  g_wizSetTypeNext = reinterpret_cast<int (*)(LVHOSTINTERFACE *, SelHandler *, int)>(table[17]);
  table[17] = reinterpret_cast<void *>(&WizRecordSetType);
  g_wizDefTypes.clear();
  CHelpWizardSheet *sheet = OpenEffectWizard(AfxGetMainWnd(), wd);
  EXPECT_TRUE(sheet);
  if (sheet) {
    sheet->m_page3.m_mode = 2;  // an ellipse
    EXPECT_TRUE(sheet->SetActivePage(2));
    FRAGMENT *sel = wd->GetSelection();
    ASSERT_TRUE(sel);
    EXPECT_EQ(GetFragmentType(sel), FRGT_ELLIPSE);
    ASSERT_FALSE(g_wizDefTypes.empty());
    EXPECT_EQ(g_wizDefTypes.back(), FRGT_ELLIPSE);
    sheet->SendMessage(WM_COMMAND, IDCANCEL, 0);
    ShellTest::Pump();
  }
  table[17] = reinterpret_cast<void *>(g_wizSetTypeNext);
  docwin::Close(static_cast<CLvex40Doc *>(d));
  ShellTest::Pump();
}
