// Copy, Cut, Clear and paste through the platform's clipboard with this program's formats;
// pictures centred, paletted documents refusing pictures, pasted selections centred, pasted
// link groups, Paste from File; the selection as a mask, the layer-mask threshold and
// selections, Modify Selection; closing and the title.
#include <algorithm>

#include <win/afxole.h>

#include <docrecord.h>
#include <smoothedge.h>

#include "cliptest.h"

namespace {

// Runs the document's copy, cut, paste, import, export and text-tool commands through the
// platform's clipboard, with scripted host answers in place of dialogs. A test makes documents
// with NewDoc, names the active one with Activate, fills the clipboard by a copy or a
// COleDataSource, runs the command and checks layers, selection, undo count and the host's
// records. The fixture owns the documents and brackets each test with OLE start and shutdown.
// Error codes are compared as numbers, so changing one in the commands breaks the tests here.
class DocClipHost : public ClipHost {
 public:
  int selectionToolResets = 0;
  std::vector<std::string> renames;
  void ResetSelectionTool() override { ++selectionToolResets; }
  void RenameDocument(CLvex40Doc *, const char *old) override { renames.push_back(old); }
};

struct ClipFixture : ::testing::Test {
  DocClipHost host;
  std::vector<CLvex40Doc *> docs;
  // The OLE clipboard calls need OLE initialised on the calling thread.
  void SetUp() override { OleInitialize(nullptr); }
  // The order matters: documents are deleted while the host and OLE still exist, and the clipboard
  // is emptied before OLE shuts down, so the next test does not find this one's formats.
  void TearDown() override {
    for (CLvex40Doc *d : docs) delete d;
    COleDataSource::FlushClipboard();
    if (OpenClipboard(nullptr)) EmptyClipboard(), CloseClipboard();
    OleUninitialize();
  }
  CLvex40Doc *NewDoc(int w, int h) {
    CLvex40Doc *d = new CLvex40Doc;
    // Set before the image is created, so creation already runs with no redraw object attached.
    d->SetRedraw(nullptr);
    // The first argument selects how the others are read: 2 takes width, height, resolution and
    // background, while the paletted test passes 0 with a work area in the second argument. The
    // resolution holds 72 in each half.
    EXPECT_EQ(d->OnCreateImage(2, w, h, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    docs.push_back(d);
    return d;
  }
  // The active image window's document (no view registers: the commands ask the host).
  void Activate(CLvex40Doc *d) { host.active = d; }
  // Returns a borrowed pointer. The stack's reference keeps the layer alive after the Release
  // below, so callers must not release it, and should fetch the layer again after a command or an
  // undo that may replace the stack.
  CLayer *Add(CLvex40Doc *d, int x, int y, int w, int h, BYTE v, const char *name, WORD link = 0) {
    CLayer *l = SolidLayer(16, x, y, w, h, v, name);
    l->SetLinkGroup(link);
    EXPECT_EQ(d->AddLayer(l, FALSE), 1);
    l->Release();
    return l;
  }
  // An unavailable clipboard gives an empty list, so Offered then answers false instead of failing
  // the test by itself.
  static std::vector<UINT> ClipboardFormats() {
    std::vector<UINT> out;
    LPDATAOBJECT data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || !data) return out;
    IEnumFORMATETC *en = nullptr;
    if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &en)) && en) {
      FORMATETC fe;
      ULONG got;
      while (en->Next(1, &fe, &got) == S_OK && got == 1) {
        out.push_back(fe.cfFormat);
        // Next hands the target device block over to the caller, who has to free it with
        // CoTaskMemFree.
        if (fe.ptd) CoTaskMemFree(fe.ptd);
      }
      en->Release();
    }
    data->Release();
    return out;
  }
  static bool Offered(UINT cf) {
    auto f = ClipboardFormats();
    return std::find(f.begin(), f.end(), cf) != f.end();
  }
};

// A 24-bit packed bitmap of w x h, every pixel (b, g, r).
std::string Dib24(int w, int h, BYTE b, BYTE g, BYTE r) {
  // The header starts as 40 zero bytes, so the fields not written below, among them compression
  // and the colour count, stay 0.
  std::string s(40, 0);
  uint32_t v = 40;
  memcpy(&s[0], &v, 4);
  memcpy(&s[4], &w, 4);
  memcpy(&s[8], &h, 4);
  s[12] = 1;
  s[14] = 24;
  // Rows are padded to a multiple of 4 bytes: a width of 105 needs 315 bytes and takes 316, a
  // width of 7 needs 21 and takes 24.
  const int stride = (w * 3 + 3) / 4 * 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < stride; ++x) s += x < 3 * w ? char(x % 3 == 0 ? b : x % 3 == 1 ? g : r) : char(0);
  return s;
}

// Neither the block nor the source is freed here: CacheGlobalData takes over the block, and
// SetClipboard hands the source to the clipboard.
void PutOnClipboard(CLIPFORMAT cf, const std::string &bytes) {
  auto *src = new COleDataSource;
  src->CacheGlobalData(cf, ClipGlobal(bytes));
  src->SetClipboard();
}

// Reads a layer's coverage at a point given in image coordinates. A layer without a mask counts as
// fully covered, 255. With a mask, the point must lie inside MaskRect, because the row and column
// are not checked.
BYTE MaskAt(CLayer *l, int x, int y) {
  POINT o{};
  ZkWA2000::WA *m = l->GetMask(&o);
  if (!m) return 255;
  const RECT &r = l->MaskRect();
  auto acc = m->GetReadAccess();
  BYTE v = acc->GetReadRow(y - r.top)[x - r.left];
  // The access object is let go before the work area it reads from is released.
  acc = nullptr;
  m->Release();
  return v;
}

// Copies a 40 x 30 document of two layers into one of 100 x 80. The copied layers move together by
// half the difference in size, (100 - 40) / 2 = 30 and (80 - 30) / 2 = 25, so the layer at (5, 6)
// lands at (35, 31).
TEST_F(ClipFixture, CopiedLayersPasteCentredThroughTheClipboard) {
  CLvex40Doc *a = NewDoc(40, 30);
  Activate(a);
  Add(a, 5, 6, 10, 10, 200, "red");
  ASSERT_EQ(a->CopyToClipboard(FALSE), 1);
  EXPECT_NE(a->ClipLayers(), nullptr);
  EXPECT_EQ(host.transfer, nullptr);
  for (UINT cf : {UINT(LvEmbedSourceFormat()), UINT(MarkerClipFormat()), UINT(MaskClipFormat()), UINT(CF_DIB)})
    EXPECT_TRUE(Offered(cf)) << cf;
  HGLOBAL mark = nullptr;
  {
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    // The block belongs to the caller and stays valid after the data object goes out of scope; it
    // is freed below.
    mark = data.GetGlobalData(MarkerClipFormat());
  }
  ASSERT_NE(mark, nullptr);
  // The length is given as 4, so the check does not depend on a terminator after the mark.
  EXPECT_EQ(std::string(static_cast<const char *>(GlobalLock(mark)), 4), "LVEX");
  GlobalUnlock(mark);
  GlobalFree(mark);

  CLvex40Doc *b = NewDoc(100, 80);
  Activate(b);
  const int steps = b->Backups().UndoCount();
  EXPECT_EQ(PasteFromClipboard(b), 0);
  ASSERT_EQ(b->Layers()->GetLayerCount(), 3);  // its background, then the copied two
  CLayer *red = b->Layers()->GetLayerAt(2);
  EXPECT_EQ(red->Rect().left, 5 + 30);
  EXPECT_EQ(red->Rect().top, 6 + 25);
  EXPECT_EQ(b->GetActiveLayer(), red);
  // Both pasted layers together make one undo step.
  EXPECT_EQ(b->Backups().UndoCount(), steps + 1);
  EXPECT_TRUE(host.recorded.empty());
}

// A storage in the embedding format is not enough to be taken as a document of this program:
// without the marker format beside it, the choice falls to the next entry that is present.
TEST_F(ClipFixture, EmbeddedDocumentsOnlyFromThisProgram) {
  // "Embed Source" without the marker: the picture is taken instead
  auto *src = new COleDataSource;
  IStorage *stg = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &stg), S_OK);
  STGMEDIUM med{};
  med.tymed = TYMED_ISTORAGE;
  med.pstg = stg;
  FORMATETC fe{LvEmbedSourceFormat(), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  // The medium passes to the data source, so the storage is not released here.
  src->CacheData(LvEmbedSourceFormat(), &med, &fe);
  src->CacheGlobalData(CF_DIB, ClipGlobal(Dib24(4, 4, 1, 2, 3)));
  src->SetClipboard();
  LPDATAOBJECT data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  OLEUIPASTEENTRYA list[8];
  const int n = FillPasteSpecialList(list, 8, TRUE, TRUE, FALSE);
  ASSERT_EQ(n, 4);
  EXPECT_STREQ(list[0].lpstrFormatName, "Lumivex 5.0 PRO Document (Fragment)");
  EXPECT_STREQ(list[1].lpstrResultText, "new image");
  // The result is an index into the list: the document entry is 0 and the packed bitmap is 2.
  EXPECT_EQ(GetClipboardFormatsInfo(data, list, n), 2);  // the packed bitmap
  // The document entry keeps a 0 here although its format is on the clipboard, since the marker is
  // missing.
  EXPECT_EQ(list[0].dwScratchSpace, 0u);
  data->Release();
}

TEST_F(ClipFixture, PicturesAreCentredTruncatingTowardZero) {
  CLvex40Doc *d = NewDoc(100, 80);
  Activate(d);
  // The offset is the size difference halved toward zero. A width of 105 in 100 leaves -5 and
  // gives -2, where rounding down would give -3; a height of 81 in 80 leaves -1 and gives 0; 83
  // leaves -3 and gives -1.
  struct Case {
    int w, h, x, y;
  } cases[] = {{105, 20, -2, 30}, {95, 81, 2, 0}, {100, 83, 0, -1}};
  for (const Case &c : cases) {
    PutOnClipboard(CF_DIB, Dib24(c.w, c.h, 10, 20, 30));
    const int before = d->Layers()->GetLayerCount();
    EXPECT_EQ(PasteFromClipboard(d), 0);
    ASSERT_EQ(d->Layers()->GetLayerCount(), before + 1);
    CLayer *l = d->GetActiveLayer();
    EXPECT_EQ(l->Rect().left, c.x) << c.w;
    EXPECT_EQ(l->Rect().top, c.y) << c.h;
    EXPECT_STREQ(static_cast<const char *>(d->StepState().name), "Insert layer");
  }
  // a header other than 40 bytes and a short block are invalid data (36)
  std::string bad = Dib24(8, 8, 1, 1, 1);
  // Changes the header size from 40 to 12 and leaves the rest of the block intact.
  bad[0] = 12;
  PutOnClipboard(CF_DIB, bad);
  EXPECT_EQ(PasteFromClipboard(d), 36);
  std::string shortBlock = Dib24(8, 8, 1, 1, 1);
  // The 8 rows need 24 bytes each, 192 in all; 187 remain, so the last row is incomplete.
  shortBlock.resize(shortBlock.size() - 5);
  PutOnClipboard(CF_DIB, shortBlock);
  EXPECT_EQ(PasteFromClipboard(d), 36);
  // One record for each of the two refused blocks; the successful pastes above added none.
  ASSERT_EQ(host.recorded.size(), 2u);
  EXPECT_EQ(host.recorded[0].source, "paste");
  // nothing on the clipboard that a paste takes: 16
  PutOnClipboard(CF_TEXT, "text");
  EXPECT_EQ(PasteFromClipboard(d), 16);
  // The line is compared too, so the number passed to RecordError for this case is part of what
  // the test holds fixed.
  EXPECT_EQ(host.recorded.back().line, 1112);
}

// A document of type 4 turns a picture away with a message, but a selection can still be pasted,
// because it adds no pixels to the stack.
TEST_F(ClipFixture, PalettedDocumentsRefusePicturesAndTakeSelections) {
  CLvex40Doc *d = new CLvex40Doc;
  d->SetRedraw(nullptr);
  docs.push_back(d);
  ZkWA2000::WA *wa = SolidWA(4, 40, 30, 3);
  // With 0 as the first argument the second carries the work area's pointer. The test drops its
  // own reference right after, and the document goes on using the picture.
  ASSERT_EQ(d->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
  wa->Release();
  d->SetTitle("pal");
  Activate(d);
  PutOnClipboard(CF_DIB, Dib24(4, 4, 1, 2, 3));
  // The refusal returns 0 and not an error code: the user has already been told in the message
  // box, and no layer is added.
  EXPECT_EQ(PasteFromClipboard(d), 0);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0],
            "Sorry, can't paste DIB Bitmap into the document pal. Please convert the document to the GREY or RGB mode.");
  // its copy: the picture formats only, over the document's own stack
  ASSERT_EQ(d->CopyToClipboard(FALSE), 1);
  // No separate stack is made for this copy, so ClipLayers is the document's own stack and not
  // something to release apart from it.
  EXPECT_EQ(d->ClipLayers(), d->Layers());
  EXPECT_TRUE(Offered(CF_DIB));
  EXPECT_FALSE(Offered(LvEmbedSourceFormat()));
  EXPECT_FALSE(Offered(MarkerClipFormat()));
  // a selection: centred on the image
  LVRECT r{3, 4, 10, 6};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  HGLOBAL g = MakeMaskPayload(f, 500, 500);
  // The payload holds its own data, so the fragment can go before the block reaches the clipboard.
  DeleteFragment(f);
  auto *src = new COleDataSource;
  src->CacheGlobalData(MaskClipFormat(), g);
  src->SetClipboard();
  // The 10 x 6 selection is centred on the 40 x 30 image: (40 - 10) / 2 = 15 and (30 - 6) / 2 =
  // 12. Neither its old place (3, 4) nor the source size of 500 x 500 enters into this.
  EXPECT_EQ(PasteSelectionFromClipboard(d, 1), 0);
  // The caller gets a fragment of its own and has to delete it, as is done below.
  FRAGMENT *sel = d->GetSelection();
  ASSERT_NE(sel, nullptr);
  LVRECT b{};
  GetFragmentBoundRect(sel, &b);
  LVRECT want{15, 12, 10, 6};
  EXPECT_TRUE(EqualLVRect(&b, &want)) << b.x << "," << b.y;
  DeleteFragment(sel);
  // a broken payload: 36
  PutOnClipboard(MaskClipFormat(), std::string("\1\0\1\0LVFRG\0\0\4\x0C\0", 14));
  EXPECT_EQ(PasteSelectionFromClipboard(d, 1), 36);
  EXPECT_EQ(host.recorded.back().code, 36);
}

// Layers linked in the source must stay linked with each other but not join a group of the target.
// The target uses 1 and 3, so the pasted groups 1 and 2 become 4 and 5: numbering goes on after
// the highest id, although 2 is free. Group 0 stays 0.
TEST_F(ClipFixture, PastedLinkGroupsTakeUnusedIds) {
  CLvex40Doc *a = NewDoc(20, 20);
  Activate(a);
  Add(a, 0, 0, 5, 5, 10, "a1", 1);
  Add(a, 0, 0, 5, 5, 20, "a2", 2);
  Add(a, 0, 0, 5, 5, 30, "a0", 0);
  ASSERT_EQ(a->CopyToClipboard(FALSE), 1);
  CLvex40Doc *b = NewDoc(20, 20);
  Add(b, 0, 0, 5, 5, 40, "b1", 1);
  Add(b, 0, 0, 5, 5, 50, "b3", 3);
  Activate(b);
  ASSERT_EQ(PasteFromClipboard(b), 0);
  std::vector<int> groups;
  for (int i = 0; i < b->Layers()->GetLayerCount(); ++i) groups.push_back(b->Layers()->GetLayerAt(i)->LinkGroup());
  EXPECT_EQ(groups, (std::vector<int>{0, 1, 3, 0, 4, 5, 0}));
}

TEST_F(ClipFixture, PastedLayersTakeNamesNoLayerOfTheImageHas) {
  CLvex40Doc *a = NewDoc(20, 20);
  Activate(a);
  Add(a, 0, 0, 5, 5, 10, "red");
  Add(a, 0, 0, 5, 5, 20, "blue 2");
  ASSERT_EQ(a->CopyToClipboard(FALSE), 1);
  // pasted into the image it came from, twice: every name once in the image, numbered on
  std::vector<std::string> names;
  // The second paste has to avoid the names the first one made as well as the originals: "red"
  // gives "red 1" and then "red 2", while "blue 2" already ends in a number and goes on with 3 and
  // 4.
  for (int k = 0; k < 2; ++k) ASSERT_EQ(PasteFromClipboard(a), 0);
  for (int i = 0; i < a->Layers()->GetLayerCount(); ++i)
    names.push_back(std::string(a->Layers()->GetLayerAt(i)->GetOptions().name));
  // Sorting puts equal names side by side for adjacent_find; the unsorted list is kept so that a
  // failure prints the names in stack order.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << ::testing::PrintToString(names);
  for (const char *want : {"red 1", "red 2", "blue 3", "blue 4"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want << " " << ::testing::PrintToString(names);
}

// A copy that finds nothing to take must stop before it touches the clipboard. The text placed
// there beforehand shows this, and ClipLayers stays null.
TEST_F(ClipFixture, CopyWithEveryLayerHiddenKeepsTheClipboard) {
  CLvex40Doc *d = NewDoc(20, 20);
  Activate(d);
  d->Layers()->GetLayerAt(0)->SetVisible(FALSE);
  // Profile values are read through the host, so a setting made here applies to the copy that
  // follows.
  host.profile["LoadOptions/CopyOnClipboardOnlyVisibleLayers"] = 1;
  PutOnClipboard(CF_TEXT, "before");
  EXPECT_EQ(d->CopyToClipboard(FALSE), 0);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], "Can't copy a document's fragment to clipboard because there are no visible layers.");
  EXPECT_TRUE(Offered(CF_TEXT));
  EXPECT_FALSE(Offered(MaskClipFormat()));
  EXPECT_EQ(d->ClipLayers(), nullptr);
  // with the active layer only the hidden layer is copied
  host.profile["LoadOptions/Copy/CutActiveLayerOnly"] = 1;
  EXPECT_EQ(d->CopyToClipboard(FALSE), 1);
}

TEST_F(ClipFixture, CutAndClearAreUndoSteps) {
  CLvex40Doc *d = NewDoc(40, 30);
  Activate(d);
  CLayer *l = Add(d, 5, 5, 10, 10, 200, "top");
  d->SetActiveLayer(l, TRUE, FALSE);
  host.profile["LoadOptions/Copy/CutActiveLayerOnly"] = 1;
  // Covers x and y from 5 to 8. The point (6, 6) is therefore cut, while (12, 12) lies outside the
  // selection but still inside the 10 x 10 layer.
  LVRECT r{5, 5, 4, 4};
  FRAGMENT *sel = CreateRectFrg(&r, 0);
  d->SetSelection(sel, FALSE);
  // SetSelection leaves the fragment with the caller, who deletes it.
  DeleteFragment(sel);
  const int steps = d->Backups().UndoCount();
  ASSERT_EQ(d->Cut(), 1);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(static_cast<const char *>(d->StepState().name), "Cut");
  // The layer is fetched again after the cut, so the check does not rest on the earlier pointer.
  l = d->GetActiveLayer();
  EXPECT_EQ(MaskAt(l, 6, 6), 0);
  EXPECT_EQ(MaskAt(l, 12, 12), 255);
  EXPECT_TRUE(Offered(LvEmbedSourceFormat()));
  // FALSE asks for undo. The layer had no mask before the cut, and MaskAt gives 255 for that state
  // as well.
  EXPECT_EQ(d->UndoRedo(FALSE), 1);
  EXPECT_EQ(MaskAt(d->GetActiveLayer(), 6, 6), 255);

  // Clear under a soft selection: coverage 128 keeps v x 127 / 255
  ZkWA2000::WA *m = NewWA(8, 4, 4, nullptr);
  {
    auto acc = m->GetAccess();
    for (int y = 0; y < 4; ++y) memset(acc->GetWriteRow(y), 128, 4);
  }
  // The 4 x 4 mask is placed at (6, 6) and reaches to (9, 9), so (7, 7) is partly cleared and (11,
  // 11) is untouched.
  FRAGMENT *soft = CreateMaskUsingWA(m, 6, 6);
  m->Release();
  const int before = d->Backups().UndoCount();
  EXPECT_EQ(d->ClearSelectionArea(soft), 1);
  EXPECT_STREQ(static_cast<const char *>(d->StepState().name), "Clear");
  EXPECT_EQ(d->Backups().UndoCount(), before + 1);
  // Coverage is scaled by what the selection leaves: 255 - 128 = 127, and 255 x 127 / 255 = 127.
  EXPECT_EQ(MaskAt(d->GetActiveLayer(), 7, 7), 255 * 127 / 255);
  EXPECT_EQ(MaskAt(d->GetActiveLayer(), 11, 11), 255);
  DeleteFragment(soft);
  // without an active layer nothing is recorded
  EXPECT_EQ(d->ClearSelectionArea(nullptr), 0);
  // The null selection in the call above returns 0 and adds no step.
  EXPECT_EQ(d->Backups().UndoCount(), before + 1);
}

// Select All gives a selection with no mask of its own: Cut still empties what it copied
// (the copy itself keeps the pixels) and Undo brings them back.
TEST_F(ClipFixture, CutOfTheWholeImageEmptiesTheLayersItCopied) {
  // With every layer cut, both end at 0. With the active layer alone, the background keeps 255 and
  // the top layer goes to 0.
  struct Case {
    const char *name;
    int activeOnly;
    BYTE background, top;  // coverage left at (6, 6) in each layer
  };
  const Case cases[] = {{"every layer", 0, 0, 0}, {"the active layer only", 1, 255, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CLvex40Doc *d = NewDoc(20, 20);
    Activate(d);
    CLayer *top = Add(d, 5, 5, 10, 10, 200, "top");
    d->SetActiveLayer(top, TRUE, FALSE);
    // The host lives through both rounds of the loop, so the setting is written in each of them.
    host.profile["LoadOptions/Copy/CutActiveLayerOnly"] = c.activeOnly;
    // An argument of 1 gives a fragment that covers everything and 0 one that covers nothing. It
    // has no bounds or mask of its own, which is the case Cut has to handle here.
    FRAGMENT *all = CreateEmptyFrg(1);
    d->SetSelection(all, FALSE);
    DeleteFragment(all);
    ASSERT_EQ(d->Cut(), 1);
    CLayersManager *m = d->Layers();
    EXPECT_EQ(MaskAt(m->GetLayerAt(0), 6, 6), c.background);
    EXPECT_EQ(MaskAt(m->GetLayerAt(0), 1, 1), c.background);
    EXPECT_EQ(MaskAt(m->GetLayerAt(1), 6, 6), c.top);
    ASSERT_NE(d->ClipLayers(), nullptr);
    CLayersManager *clip = d->ClipLayers();
    // Layers are stored from the bottom up, so the last one is the copied top layer, however many
    // layers the copy took. Its 255 shows that emptying the document did not reach the copy.
    EXPECT_EQ(MaskAt(clip->GetLayerAt(clip->GetLayerCount() - 1), 6, 6), 255);
    EXPECT_EQ(d->UndoRedo(FALSE), 1);
    EXPECT_EQ(MaskAt(d->Layers()->GetLayerAt(0), 6, 6), 255);
    EXPECT_EQ(MaskAt(d->Layers()->GetLayerAt(1), 6, 6), 255);
  }
}

// The recorded statements have to replay in order: old fragments are freed first, the layer is
// made active next to last, and the clearing comes last.
TEST_F(ClipFixture, ClearRecordsItsStatements) {
  CLvex40Doc *d = NewDoc(20, 20);
  Activate(d);
  SetMacroRecording(TRUE);
  // The list is shared by the whole program, so it is emptied before recording and again at the
  // end, to keep other tests apart from this one.
  RecordedStatements().clear();
  LVRECT r{1, 1, 5, 5};
  FRAGMENT *sel = CreateRectFrg(&r, 0);
  RecordClearSelection(sel, 2, 1);
  DeleteFragment(sel);
  SetMacroRecording(FALSE);
  // Stops the test on a shorter list, since the index size() - 2 below would wrap around with
  // fewer than two statements.
  ASSERT_GE(RecordedStatements().size(), 3u);
  EXPECT_EQ(RecordedStatements().front(), "FreeAllFrags();");
  EXPECT_EQ(RecordedStatements()[RecordedStatements().size() - 2], "SetActiveLayer(0);");
  EXPECT_EQ(RecordedStatements().back(), "ClearSelection(20,1);");
  RecordedStatements().clear();
}

TEST(ClipMasks, FragmentMasksOverRectangles) {
  ClipHost host;
  // Reads a mask fragment at image coordinates by subtracting the mask's own origin. The work area
  // it gets carries a reference, which is released after the access object is gone.
  auto value = [](FRAGMENT *m, int x, int y) {
    LVRECT r{};
    GetMaskRect(m, &r);
    ZkWA2000::WA *wa = GetMaskWA(m);
    auto acc = wa->GetReadAccess();
    BYTE v = acc->GetReadRow(y - r.y)[x - r.x];
    acc = nullptr;
    wa->Release();
    return int(v);
  };
  FRAGMENT *whole = CreateEmptyFrg(1), *none = CreateEmptyFrg(0);
  LVRECT rr{2, 3, 4, 5};
  FRAGMENT *rect = CreateRectFrg(&rr, 0), *inv = CreateRectFrg(&rr, 1);
  // The last argument asks for clipping to the given rectangle. A whole-image fragment has no
  // bounds, so the rectangle decides how large its mask is.
  FRAGMENT *m = CreateFragmentMaskWA(whole, 0, 0, 10, 10, TRUE);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(value(m, 0, 0), 255);
  EXPECT_EQ(value(m, 9, 9), 255);
  DeleteFragment(m);
  m = CreateFragmentMaskWA(none, 0, 0, 10, 10, TRUE);
  EXPECT_EQ(value(m, 5, 5), 0);
  DeleteFragment(m);
  // a plain fragment without clip: its own bounds, not the rectangle passed
  m = CreateFragmentMaskWA(rect, 0, 0, 50, 50, FALSE);
  LVRECT b{};
  GetMaskRect(m, &b);
  EXPECT_TRUE(EqualLVRect(&b, &rr)) << b.x << " " << b.y << " " << b.width << " " << b.height;
  DeleteFragment(m);
  // With clipping, the mask takes the size of the rectangle, 10 wide, and not the fragment's 4.
  // The point (3, 4) lies inside the fragment and reads 255, while (0, 0) lies outside it and
  // reads 0.
  m = CreateFragmentMaskWA(rect, 0, 0, 10, 10, TRUE);
  GetMaskRect(m, &b);
  EXPECT_EQ(b.width, 10);
  EXPECT_EQ(value(m, 3, 4), 255);
  EXPECT_EQ(value(m, 0, 0), 0);
  DeleteFragment(m);
  // The inverted rectangle swaps the two values: 0 inside, 255 around it.
  m = CreateFragmentMaskWA(inv, 0, 0, 10, 10, TRUE);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(value(m, 3, 4), 0);
  EXPECT_EQ(value(m, 0, 0), 255);
  DeleteFragment(m);
  // No fragment gives no mask, so callers have to expect null.
  EXPECT_EQ(CreateFragmentMaskWA(nullptr, 0, 0, 1, 1, TRUE), nullptr);
  for (FRAGMENT *f : {whole, none, rect, inv}) DeleteFragment(f);
}

// Checks how a percentage becomes a mask threshold and how a layer's mask becomes a selection. The
// threshold is level x 255 / 100 without the fraction, held between 1 and 255: 50 gives 127, 1
// gives 2, 0 and -5 give 1, and 400 gives 255.
TEST(ClipMasks, ThresholdsLayerMasksAndNames) {
  ClipHost host;
  struct T {
    int level, threshold;
  } levels[] = {{50, 127}, {0, 1}, {100, 255}, {-5, 1}, {400, 255}, {1, 2}};
  for (const T &t : levels) EXPECT_EQ(IntersectThreshold(t.level), t.threshold) << t.level;
  host.profile["LoadOptions/IntersectLevel"] = 50;
  EXPECT_EQ(IntersectThresholdSetting(), 127);

  CLayer *l = SolidLayer(16, 10, 20, 6, 4, 9);
  FRAGMENT *f = MakeLayerMaskFragment(l, 127, TRUE);  // no mask: the whole rectangle
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(GetFragmentType(f), FRGT_RECT);
  DeleteFragment(f);
  // AddMask returns 0 on success, unlike AddLayer with its 1.
  ASSERT_EQ(l->AddMask(FALSE), 0);  // all hidden
  ZkWA2000::WA *mask = l->GetMask();
  {
    auto acc = mask->GetAccess();
    // Mask rows and columns count from the layer's corner at (10, 20), so row 1, column 2 is the
    // image point (12, 21).
    acc->GetWriteRow(1)[2] = 127;
    acc->GetWriteRow(2)[3] = 126;
    acc->GetWriteRow(2)[4] = 200;
  }
  mask->Release();
  // The mask bytes were written directly, so the layer's snapshots are refreshed before the mask
  // is turned into a fragment.
  l->RefreshSnapshots();
  f = MakeLayerMaskFragment(l, 127, FALSE);
  ASSERT_NE(f, nullptr);
  LVRECT b{};
  GetFragmentBoundRect(f, &b);
  // The points kept are (12, 21) and (14, 22), which gives a box 3 wide and 2 high.
  LVRECT want{12, 21, 3, 2};  // 127 and 200 belong to the content, 126 does not
  EXPECT_TRUE(EqualLVRect(&b, &want)) << b.x << " " << b.y << " " << b.width << " " << b.height;
  DeleteFragment(f);
  l->Release();

  EXPECT_EQ(std::string(MenuLayerName(std::string(30, 'a').c_str())), std::string(30, 'a'));
  // Names up to 30 characters pass unchanged. A longer one keeps 27 and gets three dots, so the
  // result is again 30 long.
  EXPECT_EQ(std::string(MenuLayerName(std::string(31, 'b').c_str())), std::string(27, 'b') + "...");
}

TEST(ClipMasks, ModifySelectionGrowsAndShrinks) {
  ClipHost host;
  CLvex40Doc doc;
  LVRECT r{20, 20, 10, 10};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  FRAGMENT *m = doc.ModifySelection(f, 10, 2);  // expand: margins of 10 on each side first
  ASSERT_NE(m, nullptr);
  LVRECT b{};
  GetMaskRect(m, &b);
  // Expanding by 10 moves each edge out by 10: the corner goes from 20 to 10 and the size from 10
  // to 30.
  LVRECT want{10, 10, 30, 30};
  EXPECT_TRUE(EqualLVRect(&b, &want));
  GetFragmentBoundRect(m, &b);
  EXPECT_TRUE(EqualLVRect(&b, &want));  // grown by 10 all round
  DeleteFragment(m);
  m = doc.ModifySelection(f, 3, 3);  // contract
  ASSERT_NE(m, nullptr);
  GetFragmentBoundRect(m, &b);
  // Contracting by 3 takes 3 from each side: the corner goes to 23 and the size to 10 - 2 x 3 = 4.
  LVRECT small{23, 23, 4, 4};
  EXPECT_TRUE(EqualLVRect(&b, &small)) << b.x << " " << b.width;
  DeleteFragment(m);
  m = doc.ModifySelection(f, 9, 0);  // border: closing passes 4 and 5 over margins of 4
  ASSERT_NE(m, nullptr);
  GetMaskRect(m, &b);
  // The width of 9 splits into 4 and 5, and the mask gets margins of 4: 20 - 4 = 16 for the corner
  // and 10 + 2 x 4 = 18 for the size.
  LVRECT border{16, 16, 18, 18};
  EXPECT_TRUE(EqualLVRect(&b, &border));
  DeleteFragment(m);
  EXPECT_EQ(doc.ModifySelection(nullptr, 3, 1), nullptr);
  // An unknown mode gives null, the same answer as for a missing selection in the line above.
  EXPECT_EQ(doc.ModifySelection(f, 3, 7), nullptr);
  DeleteFragment(f);
}

// Unlike a clipboard paste with its single undo step, this command adds two. The placing follows
// the same rule: (100 - 105) / 2 gives -2 and (80 - 20) / 2 gives 30.
TEST_F(ClipFixture, PasteFromFileCentresAndRecordsTwoSteps) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  ClipTempDir dir;
  CLvex40Doc *d = NewDoc(100, 80);
  Activate(d);
  std::string path = dir / "wide.bmp";
  ASSERT_EQ(std::system(("convert -size 105x20 xc:'rgb(10,20,30)' -type truecolor BMP3:'" + path + "'").c_str()), 0);
  const int steps = d->Backups().UndoCount();
  host.openAnswer = path;
  EXPECT_EQ(d->PasteFromFile(), 0);
  EXPECT_EQ(d->GetActiveLayer()->Rect().left, -2);
  EXPECT_EQ(d->GetActiveLayer()->Rect().top, 30);
  EXPECT_EQ(d->Backups().UndoCount(), steps + 2);
  EXPECT_STREQ(static_cast<const char *>(d->StepState().name), "Insert layer");
  // cancelled: 1, nothing shown; a missing file: 27 with its path, no step
  host.openAnswer.clear();
  // Cancelling has its own result, 1, so it differs from both success and the error 27.
  EXPECT_EQ(d->PasteFromFile(), 1);
  host.openAnswer = dir / "missing.bmp";
  EXPECT_EQ(d->PasteFromFile(), 27);
  ASSERT_FALSE(host.recorded.empty());
  EXPECT_EQ(host.recorded.back().arg, dir / "missing.bmp");
  // The count has not moved since the successful paste, so neither the cancelled nor the failed
  // call left a step behind.
  EXPECT_EQ(d->Backups().UndoCount(), steps + 2);
}

TEST_F(ClipFixture, ClosingAndTitle) {
  CLvex40Doc *d = NewDoc(10, 10);
  Activate(d);
  d->SetTitle("first");
  d->SetTitle("second");
  // The host is handed the old title after each change, so the first call brings an empty string
  // and the second "first".
  EXPECT_EQ(host.renames, (std::vector<std::string>{"", "first"}));
  // Messages sent while the document was built are dropped, so the count below covers the closing
  // alone.
  host.sent.clear();
  // Runs the closing steps without deleting the document, which TearDown does later.
  CloseDocumentSteps(d);
  EXPECT_TRUE(d->IsClosing());
  ASSERT_EQ(host.Of(WM_LV_ACTIVELAYER).size(), 1u);
  // Both parameters are 0: the message carries no layer, so a receiver is not left with one of the
  // closing document.
  EXPECT_EQ(host.Of(WM_LV_ACTIVELAYER)[0].wp, 0u);
  EXPECT_EQ(host.Of(WM_LV_ACTIVELAYER)[0].lp, 0);
  EXPECT_EQ(host.selectionToolResets, 1);
}


// Stores a document that has just been copied and loads it into a new one. Loading also picks up
// the selection from the clipboard and centres it on the loaded image.
TEST_F(ClipFixture, ALoadedClipboardDocumentPlacesTheClipboardSelection) {
  CLvex40Doc *a = NewDoc(40, 30);
  Activate(a);
  Add(a, 2, 2, 6, 6, 90, "part");
  LVRECT r{0, 0, 4, 6};
  FRAGMENT *sel = CreateRectFrg(&r, 0);
  a->SetSelection(sel, FALSE);
  DeleteFragment(sel);
  ASSERT_EQ(a->CopyToClipboard(FALSE), 1);
  CMemFile mem;
  {
    CArchive ar(&mem, CArchive::store);
    a->Serialize(ar);
    // Closing the archive flushes its buffer into the memory file, which has to happen before the
    // file is rewound and read.
    ar.Close();
  }
  mem.SeekToBegin();
  CLvex40Doc *e = new CLvex40Doc;
  e->SetRedraw(nullptr);
  docs.push_back(e);
  Activate(e);
  {
    CArchive ar(&mem, CArchive::load);
    e->Serialize(ar);
  }
  ASSERT_TRUE(e->HasLayers());
  FRAGMENT *placed = e->GetSelection();
  ASSERT_NE(placed, nullptr);
  LVRECT b{};
  GetFragmentBoundRect(placed, &b);
  // Worked out from the loaded document's own size, so the check does not assume how large the
  // stored image was.
  LVRECT want{(e->ImageWidth() - 4) / 2, (e->ImageHeight() - 6) / 2, 4, 6};
  EXPECT_TRUE(EqualLVRect(&b, &want)) << b.x << "," << b.y;
  DeleteFragment(placed);
  EXPECT_EQ(e->Backups().UndoCount(), 0);  // placed without an undo step
}


TEST_F(ClipFixture, SaveAsImageReportsAFailedWrite) {
  ClipTempDir dir;
  CLvex40Doc *d = NewDoc(12, 8);
  Activate(d);
  host.interactiveSaving = FALSE;  // no options dialog of the writer
  // The folder does not exist, so the writer cannot create the file and the export ends with 21.
  host.saveAnswer = dir / "no-such-folder/layer.bmp";
  EXPECT_EQ(d->ExportLayer(), 21);
  ASSERT_EQ(host.recorded.size(), 1u);
  EXPECT_EQ(host.recorded[0].code, 21);
  EXPECT_EQ(host.recorded[0].arg, dir / "no-such-folder/layer.bmp");
  EXPECT_EQ(host.shown, 1);
  // written: nothing reported, a picture ImageMagick reads; the live preview is off while the
  // file is chosen and written (it writes into the layer), and on again afterwards
  host.saveAnswer = dir / "layer.bmp";
  // The failed export may have switched the preview as well, so the list is emptied before the
  // order off, on is checked.
  host.preview.clear();
  EXPECT_EQ(d->ExportLayer(), 0);
  EXPECT_EQ(host.preview, (std::vector<int>{0, 1}));
  EXPECT_EQ(host.recorded.size(), 1u);
  if (std::system("convert -version >/dev/null 2>&1") == 0) {
    EXPECT_EQ(ClipRunOut("identify -format '%w %h' '" + (dir / "layer.bmp") + "'"), "12 8");
  }
  // cancelled: nothing
  host.saveAnswer.clear();
  // Cancelling returns 0 just as success does, and no error is shown.
  EXPECT_EQ(d->ExportLayer(), 0);
  EXPECT_EQ(host.shown, 1);
}

// The dialog gets a shortened list, so the index it returns has to be matched to the entry that
// was shown there and not to the full table.
TEST_F(ClipFixture, PasteSpecialListsWhatCanBePastedAndTakesTheChoice) {
  CLvex40Doc *d = NewDoc(50, 40);
  Activate(d);
  auto *src = new COleDataSource;
  src->CacheGlobalData(CF_DIB, ClipGlobal(Dib24(10, 10, 1, 2, 3)));
  LVRECT r{0, 0, 6, 4};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  src->CacheGlobalData(MaskClipFormat(), MakeMaskPayload(f, 50, 40));
  DeleteFragment(f);
  src->SetClipboard();
  // no document of this program on the clipboard: its entry is left out of the list
  host.pasteDialogPick = 0;
  // Pick 0 is the mask entry here, because the document entry that stands before it in the full
  // list was left out.
  EXPECT_EQ(PasteSpecial(d), 0);
  EXPECT_EQ(host.pasteDialogListed,
            (std::vector<std::string>{"Lumivex 5.0 PRO Mask", "DIB Bitmap", "Bitmap"}));
  FRAGMENT *sel = d->GetSelection();
  ASSERT_NE(sel, nullptr);  // the mask entry: the selection
  DeleteFragment(sel);
  const int layers = d->Layers()->GetLayerCount();
  host.pasteDialogPick = 1;
  EXPECT_EQ(PasteSpecial(d), 0);
  EXPECT_EQ(d->Layers()->GetLayerCount(), layers + 1);
  host.pasteDialogPick = -1;
  EXPECT_EQ(PasteSpecial(d), 0);
  // A cancelled dialog also returns 0, so the unchanged layer count is what shows that nothing was
  // pasted.
  EXPECT_EQ(d->Layers()->GetLayerCount(), layers + 1);
}

TEST_F(ClipFixture, PastesAsNewImages) {
  CLvex40Doc *target = NewDoc(5, 5);
  host.newImage = target;
  // Counts the pixels equal to 255 in the picture the host keeps and fills in its size. It reads
  // one byte a pixel, so it suits grey pictures and not the 24-bit one pasted in between.
  auto grey = [&](int *w, int *h) {
    int set = 0;
    *w = host.newImageWA->GetW(), *h = host.newImageWA->GetH();
    auto acc = host.newImageWA->GetReadAccess();
    for (int y = 0; y < *h; ++y)
      for (int x = 0; x < *w; ++x) set += acc->GetReadRow(y)[x] == 255;
    return set;
  };
  // the whole image (no selection in the source): a white grey image of the source's size
  auto *src = new COleDataSource;
  // A null fragment stands for a source without a selection; the payload then carries the size 8 x
  // 6, which gives 48 white pixels.
  src->CacheGlobalData(MaskClipFormat(), MakeMaskPayload(nullptr, 8, 6));
  src->CacheGlobalData(CF_DIB, ClipGlobal(Dib24(7, 3, 1, 2, 3)));
  src->SetClipboard();
  LPDATAOBJECT data = nullptr;
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  CLvex40Doc *out = nullptr;
  EXPECT_EQ(PasteMaskAsNewImage(data, &out), 0);
  EXPECT_EQ(out, target);
  ASSERT_NE(host.newImageWA, nullptr);
  EXPECT_EQ(host.newImageWA->GetType(), 8);
  int w = 0, h = 0;
  EXPECT_EQ(grey(&w, &h), 48);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(PasteDataAsNewImage(data, CF_DIB, &out), 0);
  EXPECT_EQ(host.newImageWA->GetW(), 7);
  // no image made: 16
  host.newImage = nullptr;
  EXPECT_EQ(PasteDataAsNewImage(data, CF_DIB, &out), 16);
  // The output pointer is reset on failure, so the document from the previous call does not remain
  // in it.
  EXPECT_EQ(out, nullptr);
  // Released before the clipboard changes, since the same variable takes the next data object
  // below.
  data->Release();
  // a plain selection: its own mask, over its bounds (not the source's size)
  host.newImage = target;
  LVRECT r{2, 1, 3, 2};
  FRAGMENT *f = CreateRectFrg(&r, 0);
  PutOnClipboard(MaskClipFormat(), "");
  src = new COleDataSource;
  src->CacheGlobalData(MaskClipFormat(), MakeMaskPayload(f, 8, 6));
  src->SetClipboard();
  DeleteFragment(f);
  ASSERT_EQ(OleGetClipboard(&data), S_OK);
  EXPECT_EQ(PasteMaskAsNewImage(data, &out), 0);
  // The selection of 3 x 2 gives 6 full pixels. This call also sets w and h, so it has to come
  // before the size check below.
  EXPECT_EQ(grey(&w, &h), 6);
  EXPECT_LT(w * h, 48);
  data->Release();
}

// Import swaps the whole stack and the image size for those of the file, yet one undo brings back
// both the 30 x 20 size and the two old layers. A missing file returns 27 and leaves the image
// alone.
TEST_F(ClipFixture, ImportReplacesTheStackAndKeepsTheUndoLists) {
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  ClipTempDir dir;
  CLvex40Doc *d = NewDoc(30, 20);
  Activate(d);
  Add(d, 0, 0, 4, 4, 10, "old");
  std::string path = dir / "grey.bmp";
  ASSERT_EQ(std::system(("convert -size 9x7 gradient: -type truecolor BMP3:'" + path + "'").c_str()), 0);
  host.openAnswer = path;
  EXPECT_EQ(d->ImportFromFile(), 0);
  EXPECT_EQ(d->ImageWidth(), 9);
  EXPECT_EQ(d->ImageHeight(), 7);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
  EXPECT_STREQ(static_cast<const char *>(d->StepState().name), "Paste From File");
  EXPECT_EQ(d->UndoRedo(FALSE), 1);  // back to the old stack
  EXPECT_EQ(d->ImageWidth(), 30);
  EXPECT_EQ(d->Layers()->GetLayerCount(), 2);
  host.openAnswer = dir / "none.bmp";
  EXPECT_EQ(d->ImportFromFile(), 27);
  EXPECT_EQ(d->ImageWidth(), 30);
}

TEST_F(ClipFixture, AcquiredImagesOpenAsNewImages) {
  CLvex40Doc *target = NewDoc(5, 5);
  host.newImage = target;
  // an 8-bit grey scan becomes 24-bit colour at the scanner's resolution
  std::string dib(40, 0);
  uint32_t v = 40;
  memcpy(&dib[0], &v, 4);
  int w = 4, h = 2;
  memcpy(&dib[4], &w, 4);
  memcpy(&dib[8], &h, 4);
  dib[12] = 1;
  dib[14] = 8;
  // The header's colour count is 0, so an 8-bit bitmap needs the full table of 256 entries. Each
  // entry has equal parts, which makes the table a grey ramp.
  for (int i = 0; i < 256; ++i) dib += std::string{char(i), char(i), char(i), 0};
  // Two rows of 4 pixels; a width of 4 needs no padding.
  dib += std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
  EXPECT_EQ(NewDocumentFromDIB(nullptr, ClipGlobal(dib), TRUE, 300.7, 150.2), 0);
  ASSERT_NE(host.newImageWA, nullptr);
  EXPECT_EQ(host.newImageWA->GetType(), 16);
  // The fraction is cut off and not rounded: 300.7 becomes 300.
  EXPECT_EQ(host.newImageWA->GetXRes(), 300);
  EXPECT_EQ(host.newImageWA->GetYRes(), 150);
  {
    auto acc = host.newImageWA->GetReadAccess();
    // Row order is kept, so row 1 begins with the fifth pixel byte. Its index 0x50 leads to a grey
    // of 0x50 through the table.
    EXPECT_EQ(acc->GetReadRow(1)[0], 0x50);
  }
  host.newImage = nullptr;
  EXPECT_EQ(NewDocumentFromDIB(nullptr, ClipGlobal(dib), TRUE, 0, 0), 16);
  EXPECT_EQ(host.recorded.back().source, "New");
  // Both failures return 16, and the recorded line tells them apart: 60 when the host makes no
  // image, 45 when the block is no usable bitmap.
  EXPECT_EQ(host.recorded.back().line, 60);
  EXPECT_EQ(NewDocumentFromDIB(nullptr, ClipGlobal("BM"), TRUE, 0, 0), 16);
  EXPECT_EQ(host.recorded.back().line, 45);
}

TEST_F(ClipFixture, DeviceBitmapsAsWorkAreas) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // Made from the screen's context, because a new memory context holds a monochrome bitmap and
  // would give a bitmap of that kind.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 6, 3);
  ASSERT_NE(bmp, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 6, 3};
  HBRUSH red = CreateSolidBrush(RGB(200, 10, 20));
  FillRect(mem, &all, red);
  SetPixel(mem, 0, 0, RGB(1, 2, 3));  // the top-left pixel: the work area's top row
  // The bitmap is taken out of the context before it is converted, as GDI does not allow reading
  // the bits of a bitmap that is still selected.
  SelectObject(mem, old);
  DeleteObject(red);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  ZkWA2000::WA *wa = BitmapToWA(bmp, nullptr);
  ASSERT_NE(wa, nullptr);
  EXPECT_EQ(wa->GetType(), 16);
  {
    auto acc = wa->GetReadAccess();
    // Work-area rows run from the bottom up, so in a picture 3 high the top row is row 2. Bytes
    // are in blue, green, red order: RGB(1, 2, 3) reads as 3, 2, 1.
    const BYTE *top = acc->GetReadRow(2), *bottom = acc->GetReadRow(0);
    EXPECT_EQ(std::vector<int>(top, top + 3), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(std::vector<int>(bottom, bottom + 3), (std::vector<int>{20, 10, 200}));
  }
  wa->Release();
  // The conversion leaves the bitmap with the caller.
  DeleteObject(bmp);
  EXPECT_EQ(BitmapToWA(nullptr, nullptr), nullptr);
}


class TextToolHost : public DocClipHost {
 public:
  // Read when a text selection is finished, so a test can change it between placing and finishing.
  int mode = 1;
  int SelectionMode() override { return mode; }
};

TEST(ClipTextTool, PlacedTextSelectionsBecomeTheSelection) {
  // Declared before the document, so it is destroyed after it and the document's destructor still
  // finds a host.
  TextToolHost host;
  CLvex40Doc d;
  d.SetRedraw(nullptr);
  ASSERT_EQ(d.OnCreateImage(2, 60, 40, 72 | (72 << 16), RGB(255, 255, 255)), 1);
  host.active = &d;
  // a text layer: placed with "Insert layer", its box hanging below the click
  SetTextToolMode(0);
  POINT at{10, 30};
  const int steps = d.Backups().UndoCount();
  CLayer *text = PlaceTextLayer(&d, &at);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->IsText());
  EXPECT_EQ(text->Rect().left, 10);
  // The rectangle starts at the click's x of 10 and ends at its y of 30.
  EXPECT_EQ(text->Rect().bottom, 30);
  EXPECT_EQ(d.GetActiveLayer(), text);
  EXPECT_EQ(d.Backups().UndoCount(), steps + 1);
  EXPECT_FALSE(IsTextSelectionLayer(text));
  // Cleared so that the check below shows the change made by finishing and not the one from
  // placing the layer.
  d.SetModifiedFlag(FALSE);
  // Finishing sets the pointer it is given to null, so a second variable is passed and text itself
  // is not changed.
  CLayer *finishing = text;
  FinishTextLayer(&d, &finishing);
  EXPECT_EQ(finishing, nullptr);
  EXPECT_TRUE(d.IsModified());
  EXPECT_EQ(d.Layers()->GetLayerCount(), 2);

  // a text selection: no step for the layer; finished with the add mode and no selection, its
  // shape simply becomes the selection and the layer goes
  SetTextToolMode(1);
  POINT at2{20, 15};
  CLayer *sel = PlaceTextLayer(&d, &at2);
  ASSERT_NE(sel, nullptr);
  // The selection mode lasts for one placement and then falls back to 0, which is why it is set
  // again before the cancelled case.
  EXPECT_EQ(TextToolMode(), 0);
  EXPECT_TRUE(IsTextSelectionLayer(sel));
  // The count is still the one left by the text layer: a layer that serves a selection is
  // temporary and stays out of the undo list.
  EXPECT_EQ(d.Backups().UndoCount(), steps + 1);
  ASSERT_EQ(sel->AddMask(FALSE), 0);  // the rendered text's coverage stands in: one pixel
  {
    ZkWA2000::WA *m = sel->GetMask();
    auto acc = m->GetAccess();
    acc->GetWriteRow(0)[0] = 255;
    acc = nullptr;
    m->Release();
  }
  host.mode = 2;
  FinishTextLayer(&d, &sel);
  EXPECT_EQ(d.Layers()->GetLayerCount(), 2);
  FRAGMENT *f = d.GetSelection();
  ASSERT_NE(f, nullptr);
  LVRECT b{};
  GetFragmentBoundRect(f, &b);
  // The single covered pixel is the mask's top-left one. The layer starts at x 20 and ends at y
  // 15, so that pixel is at (20, 14).
  LVRECT want{20, 14, 1, 1};
  EXPECT_TRUE(EqualLVRect(&b, &want)) << b.x << "," << b.y << " " << b.width << "x" << b.height;
  DeleteFragment(f);

  // cancelled: the text-selection layer goes without a step
  SetTextToolMode(1);
  CLayer *gone = PlaceTextLayer(&d, &at2);
  ASSERT_NE(gone, nullptr);
  const int before = d.Backups().UndoCount();
  DiscardTextSelectionLayer(&d, gone);
  EXPECT_EQ(d.Layers()->GetLayerCount(), 2);
  EXPECT_EQ(d.Backups().UndoCount(), before);
  // Without a point nothing is placed and null comes back.
  EXPECT_EQ(PlaceTextLayer(&d, nullptr), nullptr);
}

}  // namespace
