// "Edge style" and the edge templates: the catalogue and bitmaps (read back with Pillow), the cut
// of a mask and the thumbnails against the numpy model in edges_model.py, and the Edges command
// of a real document driven through the dialog with the input driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <commctrl.h>
#include <ctlkit.h>
#include <dialogscript.h>
#include <doctransform.h>
#include <layer.h>
#include <layermgr.h>
#include <lvex40doc.h>

#include "edgedlg.h"
#include "imagedialogs.h"

using ZkWA2000::WA;

namespace {

const char *EdPython() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }
// readlink adds no terminating null, so the string is built from the returned length, and a
// failure gives an empty string. What is left after cutting at the last slash is the folder of the
// test program, where edges_model.py is expected.
std::string EdFolder() {
  char buf[4096] = {};
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p(buf, n > 0 ? size_t(n) : 0);
  return p.substr(0, p.rfind('/'));
}

// mkdtemp overwrites the six X characters in place, so the template has to be a writable array and
// not a pointer to a literal.
std::string EdTempDir() {
  char tmpl[] = "/tmp/lvedgesXXXXXX";
  return mkdtemp(tmpl);
}
// A file that cannot be opened gives an empty vector instead of an error. Callers therefore assert
// the size before they index into the result.
std::vector<BYTE> EdReadFile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<BYTE>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void EdWriteFile(const std::string &path, const void *data, size_t n) {
  std::ofstream f(path, std::ios::binary);
  f.write(static_cast<const char *>(data), std::streamsize(n));
}
// A packed bitmap (header, palette, rows) as a BMP file.
void EdWriteBmp(const std::string &path, const BITMAPINFOHEADER *bi, size_t size) {
  // The pixel offset counts the 14-byte file header, the 40-byte info header and, at 8 bits, 256
  // palette entries of 4 bytes: 1078 for a template, 54 for a 24-bit picture. The size argument
  // already covers header, palette and rows, so the total adds just the 14.
  const DWORD offset = 14 + 40 + (bi->biBitCount == 8 ? 1024 : 0);
  BYTE fh[14] = {'B', 'M'};
  const DWORD total = DWORD(14 + size);
  // The fields at bytes 2 and 10 are not on 4-byte boundaries, hence memcpy instead of a store
  // through a DWORD pointer.
  memcpy(fh + 2, &total, 4);
  memcpy(fh + 10, &offset, 4);
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char *>(fh), 14);
  f.write(reinterpret_cast<const char *>(bi), std::streamsize(size));
}
bool EdNumpy() {
  // asked once, and only where the modules are (importing numpy costs more than the question)
  static const bool present =
      std::system((std::string(EdPython()) +
                   " -c 'import importlib.util as u, sys; "
                   "sys.exit(not (u.find_spec(\"numpy\") and u.find_spec(\"PIL\")))' >/dev/null 2>&1")
                      .c_str()) == 0;
  // Python's exit status is the answer: "not" turns two found modules into 0, which std::system
  // returns as 0. Tests that need the model skip themselves when this is false.
  return present;
}
// Runs the model once over every command line of `lines` (each "mask ..." or "thumb ...").
bool EdRunModel(const std::string &dir, const std::vector<std::string> &lines) {
  std::string list;
  for (auto &l : lines) list += l + "\n";
  // The command lines travel in a file, one per line, so a single Python process serves the whole
  // list. Input files named in the lines must be on disk before this call, and the output files
  // may be read once it has returned true.
  EdWriteFile(dir + "/model.txt", list.data(), list.size());
  const std::string cmd = std::string(EdPython()) + " " + EdFolder() + "/edges_model.py batch " + dir + "/model.txt";
  return std::system(cmd.c_str()) == 0;
}
// Header, 256-entry palette and padded rows together. For 360 rows of 360 bytes this is 40 + 1024
// + 129600 = 130664 bytes, the size EdWriteBmp needs to copy the template whole.
size_t EdTemplateSize(const BITMAPINFOHEADER *t) {
  return 40 + 1024 + size_t(EdgeTemplateStride(t)) * size_t(EdgeTemplateHeight(t));
}

// The static makes one owner window on first use and keeps it for later tests in the same process.
HWND EdOwner() {
  static HWND owner = dialogscript::MakeOwner("LvEdgeTestOwner");
  return owner;
}

// Registers itself as the document host for as long as it lives. ActiveDocument returns null until
// the fixture sets doc, and the host does not own that document.
class EdHost : public CDocHost {
 public:
  CLvex40Doc *doc = nullptr;
  EdHost() { SetDocHost(this); }
  ~EdHost() override { SetDocHost(nullptr); }
  HWND MainWindow() override { return EdOwner(); }
  CLvex40Doc *ActiveDocument() override { return doc; }
};

// The input driver works in screen coordinates, while cells, tabs and the ball are measured in
// client coordinates, so the point is converted first.
void EdClickAt(HWND w, POINT client) {
  ClientToScreen(w, &client);
  LvDriverClick(client.x, client.y);
}

// Gives the C++ object behind the window handle, so that a step can read the dialog's members. The
// result is null when no object is attached to the handle or when it is of another class.
CEdgeDlg *EdDialog(HWND h) { return dynamic_cast<CEdgeDlg *>(CWnd::FromHandlePermanent(h)); }

// A cell's centre in the dialog's client area.
POINT EdCellCentre(CEdgeDlg *d, int n) {
  const RECT r = d->GetCellRect(n);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Puts the four choices where the dialog reads them on opening, so it must run before the dialog
// starts. Values out of range are written as given, which the clamping test relies on.
void EdSettings(int cursel, int firstrow, int page, int shadow) {
  const CString ini = CEdgeDlg::SettingsPath();
  char v[16];
  const std::pair<const char *, int> keys[] = {{"CURSEL", cursel}, {"FIRSTROW", firstrow}, {"PAGE", page}, {"SHADOW", shadow}};
  for (auto &k : keys) {
    snprintf(v, sizeof v, "%d", k.second);
    WritePrivateProfileStringA("OPTIONS", k.first, v, ini);
  }
}
// Reads the choices back in the argument order of EdSettings. The fallback -99 makes a missing key
// differ from any value the tests expect.
std::vector<int> EdStored() {
  const CString ini = CEdgeDlg::SettingsPath();
  std::vector<int> r;
  for (const char *k : {"CURSEL", "FIRSTROW", "PAGE", "SHADOW"}) r.push_back(int(GetPrivateProfileIntA("OPTIONS", k, -99, ini)));
  return r;
}

}  // namespace

TEST(EdgeTemplates, FiveTabsOf57GreyTemplatesThatPillowReads) {
  const auto tabs = LoadEdgeTemplateCatalogue();
  ASSERT_EQ(tabs.size(), 5u);
  const std::vector<std::pair<std::string, size_t>> expected = {
      {"Artistic", 12}, {"Strokes", 11}, {"Vignette", 14}, {"Objects", 10}, {"Textures", 10}};
  std::vector<UINT> ids;
  for (size_t i = 0; i < tabs.size(); ++i) {
    EXPECT_EQ(tabs[i].name, expected[i].first);
    EXPECT_EQ(tabs[i].items.size(), expected[i].second);
    for (auto &it : tabs[i].items) ids.push_back(it.first);
  }
  // a few of the names and ids, one from each tab
  EXPECT_EQ(tabs[0].items[0], (std::pair<UINT, std::string>{143, "Charcoal 1"}));
  EXPECT_EQ(tabs[1].items[6], (std::pair<UINT, std::string>{160, "Dry Stroke 2"}));
  EXPECT_EQ(tabs[2].items[3], (std::pair<UINT, std::string>{181, "Rectangle Blur"}));
  EXPECT_EQ(tabs[3].items[9], (std::pair<UINT, std::string>{212, "Star"}));
  EXPECT_EQ(tabs[4].items[9], (std::pair<UINT, std::string>{265, "Foggy"}));
  ASSERT_EQ(ids.size(), 57u);
  std::vector<UINT> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  // Once sorted, equal ids are neighbours, and std::unique returns the end just when it finds
  // none. This proves that no template is listed twice, even under different tabs.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const std::string dir = EdTempDir();
  std::string files;
  for (UINT id : ids) {
    SCOPED_TRACE(id);
    const BITMAPINFOHEADER *t = FindEdgeTemplate(id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->biWidth, 360);
    EXPECT_EQ(t->biHeight, 360);
    EXPECT_EQ(t->biBitCount, 8);
    const BYTE *pal = reinterpret_cast<const BYTE *>(t) + 40;
    // Each palette entry holds its own index as blue, green and red, so a pixel byte can be used
    // directly as a grey level.
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(pal[4 * i] == i && pal[4 * i + 1] == i && pal[4 * i + 2] == i);
    // every template has both picture and edge
    const BYTE *rows = EdgeTemplateRows(t);
    int lo = 255, hi = 0;
    // A step of 7 shares no factor with the row length 360, so the samples move through different
    // columns from row to row instead of staying in a few.
    for (int k = 0; k < 360 * 360; k += 7) lo = std::min<int>(lo, rows[k]), hi = std::max<int>(hi, rows[k]);
    EXPECT_LT(lo, 16);
    EXPECT_GT(hi, 200);
    const std::string f = dir + "/e" + std::to_string(id) + ".bmp";
    EdWriteBmp(f, t, EdTemplateSize(t));
    files += " " + f;
  }
  EXPECT_EQ(FindEdgeTemplate(1), nullptr);
  if (!EdNumpy()) GTEST_SKIP() << "python3-numpy or python3-pil is not installed";
  // Pillow reads each as 360 x 360 grey with the same bytes (its rows top first)
  const std::string check = std::string(EdPython()) +
                            " -c 'import sys; from PIL import Image\n"
                            "for f in sys.argv[1:]:\n"
                            "  im = Image.open(f); assert im.size == (360, 360) and im.mode in (\"L\", \"P\"), f\n"
                            "  print(sum(im.getdata()) % 1000003)' " +
                            files;
  // Pillow prints one sum per file in the order of the arguments, which is the order of ids, so
  // the loop below can pair them one to one. A failed Python assertion ends the output early and
  // gives a non-zero pclose result.
  FILE *p = popen(check.c_str(), "r");
  ASSERT_NE(p, nullptr);
  for (UINT id : ids) {
    long sum = -1;
    ASSERT_EQ(fscanf(p, "%ld", &sum), 1);
    const BITMAPINFOHEADER *t = FindEdgeTemplate(id);
    long long mine = 0;
    // A sum does not depend on the order of the rows, so bottom-up storage here and top-down
    // reading in Pillow still agree. Both sides are reduced modulo 1000003 before they are
    // compared.
    for (int k = 0; k < 360 * 360; ++k) mine += EdgeTemplateRows(t)[k / 360 * 360 + k % 360];
    EXPECT_EQ(sum, long(mine % 1000003)) << id;
  }
  EXPECT_EQ(pclose(p), 0);
}

TEST(EdgeTemplates, MasksOfEverySizeAreCutAsTheModelCutsThem) {
  if (!EdNumpy()) GTEST_SKIP() << "python3-numpy or python3-pil is not installed";
  const std::string dir = EdTempDir();
  struct {
    UINT id;
    // The first case has the template's own 360 x 360 size. The others stretch or shrink it
    // unevenly, 517 x 203 growing in width and shrinking in height, down to a single pixel and a
    // strip 3 wide.
    int w, h;
  } cases[] = {{181, 360, 360}, {223, 517, 203}, {775, 97, 61}, {262, 1, 1}, {191, 3, 700}};
  // every case cut here first, then the model cuts them all in one run
  std::vector<std::vector<BYTE>> cut;
  std::vector<std::string> lines;
  for (size_t k = 0; k < std::size(cases); ++k) {
    auto &c = cases[k];
    SCOPED_TRACE(c.id);
    WA *m = new WA(8, c.w, c.h, nullptr, true);
    auto acc = m->GetAccess();
    std::vector<BYTE> before;
    for (int y = 0; y < c.h; ++y) {
      BYTE *row = acc->GetWriteRow(y);
      // The cast wraps at 256, giving a pattern that differs along both axes: at x = 10, y = 10
      // the sum 70 + 130 + 100 = 300 is stored as 44.
      for (int x = 0; x < c.w; ++x) row[x] = BYTE(x * 7 + y * 13 + 100);
      before.insert(before.end(), row, row + c.w);
    }
    const BITMAPINFOHEADER *t = FindEdgeTemplate(c.id);
    ASSERT_NE(t, nullptr);
    const std::string n = std::to_string(k);
    EdWriteBmp(dir + "/t" + n + ".bmp", t, EdTemplateSize(t));
    // The mask is cut in place, so its input has to be saved from the earlier copy; the model
    // starts from these bytes.
    EdWriteFile(dir + "/in" + n + ".raw", before.data(), before.size());
    ASSERT_EQ(ApplyEdgeTemplateMask(m, c.id), 1);
    cut.emplace_back();
    // Rows are copied by their width, leaving out any padding of the image, so the result has w *
    // h bytes like the model's output file.
    for (int y = 0; y < c.h; ++y) cut.back().insert(cut.back().end(), acc->GetReadRow(y), acc->GetReadRow(y) + c.w);
    m->Release();
    lines.push_back("mask " + dir + "/t" + n + ".bmp " + std::to_string(c.w) + " " + std::to_string(c.h) + " " + dir +
                    "/in" + n + ".raw " + dir + "/out" + n + ".raw");
  }
  ASSERT_TRUE(EdRunModel(dir, lines));
  for (size_t k = 0; k < std::size(cases); ++k) {
    auto &c = cases[k];
    SCOPED_TRACE(c.id);
    const std::vector<BYTE> expected = EdReadFile(dir + "/out" + std::to_string(k) + ".raw");
    ASSERT_EQ(expected.size(), cut[k].size());
    size_t bad = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) bad += cut[k][size_t(y) * c.w + x] != expected[size_t(y) * c.w + x];
    EXPECT_EQ(bad, 0u);
  }
  // refused: a template that does not exist, a mask of another pixel type
  WA *m = new WA(8, 4, 4, nullptr, true);
  EXPECT_EQ(ApplyEdgeTemplateMask(m, 4242), 0);
  m->Release();
  WA *rgb = new WA(16, 4, 4, nullptr, true);
  EXPECT_EQ(ApplyEdgeTemplateMask(rgb, 181), 0);
  rgb->Release();
}

TEST(EdgeTemplates, ThumbnailsFollowTheModelForEveryShadow) {
  if (!EdNumpy()) GTEST_SKIP() << "python3-numpy or python3-pil is not installed";
  const std::string dir = EdTempDir();
  for (UINT id : {181u, 233u}) {
    const BITMAPINFOHEADER *t = FindEdgeTemplate(id);
    ASSERT_NE(t, nullptr);
    EdWriteBmp(dir + "/t" + std::to_string(id) + ".bmp", t, EdTemplateSize(t));
  }
  // every thumbnail painted here first, then the model paints them all in one run
  struct Thumb {
    std::string what;
    int w, h;
    std::vector<BYTE> rows;
  };
  std::vector<Thumb> thumbs;
  std::vector<std::string> lines;
  // a 24-bit picture of odd width (row padding) and an 8-bit one
  for (int bits : {24, 8}) {
    // Rows are rounded up to 4 bytes. Width 53 needs 159 bytes at 24 bits and gets 160; at 8 bits
    // it needs 53 and gets 56. Both pictures thus have padding that a wrong stride would mix into
    // the pixels.
    const int pw = 53, ph = 31, stride = (pw * bits / 8 + 3) / 4 * 4;
    const size_t pal = bits == 8 ? 1024 : 0;
    std::vector<BYTE> pic(40 + pal + size_t(stride) * ph, 0);
    auto *bi = reinterpret_cast<BITMAPINFOHEADER *>(pic.data());
    *bi = BITMAPINFOHEADER{40, pw, ph, 1, WORD(bits), 0, DWORD(stride * ph), 0, 0, 0, 0};
    // The condition on bits keeps this loop from running for the 24-bit picture, which has no
    // palette and whose pixels start at byte 40.
    for (int i = 0; i < 256 && bits == 8; ++i) pic[40 + 4 * i] = pic[41 + 4 * i] = pic[42 + 4 * i] = BYTE(i);
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw * bits / 8; ++x) pic[40 + pal + size_t(y) * stride + x] = BYTE(x * 5 + y * 9);
    const std::string picture = dir + "/p" + std::to_string(bits) + ".bmp";
    EdWriteBmp(picture, bi, pic.size());
    int w = 114, h = 71;
    // The sizes go in as limits and come back fitted to the picture's shape. The 53 x 31 picture
    // fills the width of 114, and its height is 114 * 31 / 53 = 66 in whole numbers, within the
    // limit of 71.
    EdgeThumbnailSize(bi, &w, &h);
    EXPECT_EQ(w, 114);
    EXPECT_EQ(h, 114 * 31 / 53);
    for (UINT id : {181u, 233u}) {
      const BITMAPINFOHEADER *t = FindEdgeTemplate(id);
      for (int shadow = 0; shadow <= 4; ++shadow) {
        // Painting changes the rows, so a fresh base is made for each shadow; otherwise one result
        // would carry into the next.
        std::vector<BYTE> rows = EdgeThumbnailBase(bi, w, h);
        const COLORREF edge = RGB(250, 128, 3);
        PaintEdgeThumbnail(rows, w, h, t, edge, shadow);
        char colour[16];
        // A COLORREF keeps red in its lowest byte, so RGB(250, 128, 3) is written as 0x0380fa and
        // the model has to take it in that order.
        snprintf(colour, sizeof colour, "0x%06x", unsigned(edge));
        // The output is numbered before the thumbnail is added, so file number k belongs to
        // thumbs[k] in the comparison below.
        const std::string out = dir + "/out" + std::to_string(thumbs.size()) + ".raw";
        lines.push_back("thumb " + picture + " " + dir + "/t" + std::to_string(id) + ".bmp " + std::to_string(w) + " " +
                        std::to_string(h) + " " + colour + " " + std::to_string(shadow) + " " + out);
        thumbs.push_back(Thumb{std::to_string(bits) + " bits, template " + std::to_string(id) + ", shadow " +
                                   std::to_string(shadow),
                               w, h, std::move(rows)});
      }
    }
  }
  ASSERT_TRUE(EdRunModel(dir, lines));
  for (size_t k = 0; k < thumbs.size(); ++k) {
    const Thumb &th = thumbs[k];
    SCOPED_TRACE(th.what);
    const std::vector<BYTE> expected = EdReadFile(dir + "/out" + std::to_string(k) + ".raw");
    ASSERT_EQ(expected.size(), size_t(th.w) * th.h * 3);
    // Painted rows are padded but the model's are not: at width 114 a row has 342 bytes of pixels
    // in a stride of 344. The comparison steps through each side by its own length and leaves the
    // 2 padding bytes out.
    const int out = (th.w * 3 + 3) / 4 * 4;
    size_t bad = 0;
    for (int i = 0; i < th.h; ++i)
      bad += memcmp(th.rows.data() + size_t(i) * out, &expected[size_t(i) * th.w * 3], size_t(th.w) * 3) != 0;
    EXPECT_EQ(bad, 0u);
  }
}

// ---- the dialog over a document ------------------------------------------------------------------

namespace {

struct EdDoc : ::testing::Test {
  EdHost host;
  CImageCommandsHost commands;
  CLvex40Doc *doc = nullptr;
  CLayer *layer = nullptr;  // 120 x 80 at (0, 0) with a mask
  std::vector<BYTE> maskBefore;

  void SetUp() override {
    CtlStart(GetModuleHandleA(nullptr));
    doc = new CLvex40Doc;
    ASSERT_EQ(doc->OnCreateImage(2, 120, 80, 72 | (72 << 16), RGB(255, 255, 255)), 1);
    host.doc = doc;
    WA *wa = new WA(16, 120, 80, nullptr, true);
    auto acc = wa->GetAccess();
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) {
        BYTE *p = acc->GetWriteRow(y) + 3 * x;
        p[0] = BYTE(x * 2), p[1] = BYTE(y * 3), p[2] = BYTE(x + y);
      }
    layer = new CLayer(wa, POINT{0, 0}, FALSE, nullptr, 0);
    wa->Release();
    layer->SetName("picture");
    ASSERT_EQ(doc->AddLayer(layer, FALSE), 1);
    // This gives up the fixture's own reference. The layer pointer stays usable afterwards because
    // the document holds the layer, so it must not be used once the document is deleted.
    layer->Release();
    // Success is 0 here, unlike AddLayer above, which reports 1.
    ASSERT_EQ(layer->AddMask(TRUE), 0);
    WA *m = layer->GetMask();
    auto macc = m->GetAccess();
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) macc->GetWriteRow(y)[x] = BYTE(255 - (x + y) % 64);
    // The mask is kept as it was before the command, since the model later needs the uncut bytes
    // as its input. They run from 192 to 255.
    for (int y = 0; y < 80; ++y) maskBefore.insert(maskBefore.end(), macc->GetReadRow(y), macc->GetReadRow(y) + 120);
    m->Release();
    SetDocCommandHost(&commands);
    SetEdgeTemplateProc(ApplyEdgeTemplateMask);
  }
  // TearDown runs before the fixture's members are destroyed, so the command host is unregistered
  // while the object is still alive.
  void TearDown() override {
    SetEdgeTemplateProc(nullptr);
    SetDocCommandHost(nullptr);
    delete doc;
  }
};

}  // namespace

// Every test that writes the "OPTIONS" settings is in this one suite, so they run in one process.
TEST_F(EdDoc, EdgesThroughTheDialogCutTheMaskAndThrowTheShadow) {
  EdSettings(0, 0, 0, 0);
  int tabs = 0, lightShown = -1, okBefore = -1, okAfter = -1;
  dialogscript::Script script({
      [&](HWND dlg) {
        tabs = int(SendDlgItemMessageA(dlg, 151, TCM_GETITEMCOUNT, 0, 0));
        // the "Vignette" tab
        HWND tab = GetDlgItem(dlg, 151);
        RECT r = {};
        // The rectangle comes back in the tab control's own client coordinates, so the click is
        // made relative to that control and not to the dialog.
        SendMessageA(tab, TCM_GETITEMRECT, 2, LPARAM(&r));
        EdClickAt(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      },
      [&](HWND dlg) {
        // the ball's rim at the top left: light from the top left
        HWND ball = GetDlgItem(dlg, 1003);
        RECT c;
        GetClientRect(ball, &c);
        EdClickAt(ball, CBallButton::PointOfPosition(c.right, 1, 4, 1, 2));
      },
      [&](HWND dlg) {
        // Nothing here sets the light list directly; its new choice comes from the click on the
        // ball in the step before, which shows that the two controls are linked.
        lightShown = int(SendDlgItemMessageA(dlg, 1000, CB_GETCURSEL, 0, 0));
        CEdgeDlg *d = EdDialog(dlg);
        ASSERT_NE(d, nullptr);
        EdClickAt(dlg, POINT{d->m_area.right - 1, d->m_area.bottom - 1});  // between the cells
      },
      [&](HWND dlg) {
        okBefore = IsWindowEnabled(GetDlgItem(dlg, IDOK));
        EdClickAt(dlg, EdCellCentre(EdDialog(dlg), 3));  // "Rectangle Blur"
      },
      [&](HWND dlg) {
        okAfter = IsWindowEnabled(GetDlgItem(dlg, IDOK));
        POINT p = LvDriverCenter(GetDlgItem(dlg, IDOK));
        LvDriverClick(p.x, p.y);
      },
  });
  const int steps = doc->Backups().UndoCount();
  // The dialog runs inside this call, so the script has to exist beforehand. The check on Left()
  // then shows that no step was left over, without which the values collected above would mean
  // little.
  doc->OnEdges();
  EXPECT_EQ(script.Left(), 0u);
  EXPECT_EQ(tabs, 5);
  EXPECT_EQ(lightShown, 1);
  EXPECT_EQ(okBefore, 0);
  EXPECT_NE(okAfter, 0);
  // Item 3, first item 0, tab 2 and light 1: the choices made by clicking have replaced the four
  // zeros stored at the start.
  EXPECT_EQ(EdStored(), (std::vector<int>{3, 0, 2, 1}));
  // one step, the mask cut by template 181 as the model cuts it, the shadow copy below
  EXPECT_EQ(doc->Backups().UndoCount(), steps + 1);
  EXPECT_STREQ(doc->StepState().name, "Edge");
  CLayer *shadow = doc->Layers()->GetLayerBelow(layer);
  ASSERT_NE(shadow, nullptr);
  // Searching backwards from position 0 can match just at the start, so this accepts a name that
  // begins with "Shadow", whatever follows.
  EXPECT_EQ(std::string(shadow->GetName()).rfind("Shadow", 0), 0u);
  // The layer sits at (0, 0), so the corner of the copy is directly the offset of the shadow.
  EXPECT_EQ(shadow->Rect().left, 3);
  EXPECT_EQ(shadow->Rect().top, -3);
  // The skip comes after the dialog, undo and shadow checks, so these still run where Python lacks
  // the modules.
  if (!EdNumpy()) GTEST_SKIP() << "python3-numpy or python3-pil is not installed";
  const std::string dir = EdTempDir();
  const BITMAPINFOHEADER *t = FindEdgeTemplate(181);
  EdWriteBmp(dir + "/t.bmp", t, EdTemplateSize(t));
  EdWriteFile(dir + "/in.raw", maskBefore.data(), maskBefore.size());
  ASSERT_TRUE(EdRunModel(dir, {"mask " + dir + "/t.bmp 120 80 " + dir + "/in.raw " + dir + "/out.raw"}));
  const std::vector<BYTE> expected = EdReadFile(dir + "/out.raw");
  WA *m = layer->GetMask();
  size_t bad = 0;
  for (int y = 0; y < 80; ++y) bad += memcmp(m->GetReadAccess()->GetReadRow(y), &expected[size_t(y) * 120], 120) != 0;
  m->Release();
  EXPECT_EQ(bad, 0u);
}

TEST_F(EdDoc, StoredChoicesAreClampedAndADoubleClickKeepsThem) {
  struct {
    // Page 9 becomes the last tab, 4, whose 10 items then limit 500 to 9 for both the selection
    // and the first item. The limit thus depends on the clamped page. Negative values become 0,
    // and the third case is in range and passes unchanged.
    std::vector<int> stored;  // CURSEL, FIRSTROW, PAGE, SHADOW
    int tab, sel, first, shadow;
  } cases[] = {
      {{500, 500, 9, 7}, 4, 9, 9, 4},
      {{-3, -1, -2, -1}, 0, 0, 0, 0},
      {{5, 4, 1, 3}, 1, 5, 4, 3},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.tab);
    EdSettings(c.stored[0], c.stored[1], c.stored[2], c.stored[3]);
    int tab = -1, sel = -2, first = -1, light = -1;
    dialogscript::Script script({[&](HWND dlg) {
      tab = int(SendDlgItemMessageA(dlg, 151, TCM_GETCURSEL, 0, 0));
      light = int(SendDlgItemMessageA(dlg, 1000, CB_GETCURSEL, 0, 0));
      CEdgeDlg *d = EdDialog(dlg);
      sel = d->m_sel, first = d->m_first;
      PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }});
    UINT id = 0;
    int lighting = 0;
    // GetImage hands over a reference, which is why each call here is paired with a Release after
    // the dialog has ended.
    WA *img = layer->GetImage();
    EXPECT_EQ(RunEdgeDialog(doc, img, id, lighting), IDCANCEL);
    img->Release();
    EXPECT_EQ(tab, c.tab);
    EXPECT_EQ(sel, c.sel);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(light, c.shadow);
  }
  // a double click on an item ends the dialog with it at once; the stored choices stay
  EdSettings(1, 0, 3, 2);
  dialogscript::Script script({[&](HWND dlg) {
    POINT p = EdCellCentre(EdDialog(dlg), 0);
    ClientToScreen(dlg, &p);
    LvDriverDoubleClick(p.x, p.y);
  }});
  UINT id = 0;
  int lighting = -1;
  WA *img = layer->GetImage();
  EXPECT_EQ(RunEdgeDialog(doc, img, id, lighting), IDOK);
  img->Release();
  EXPECT_EQ(id, 235u);  // "Circle Swirl"
  EXPECT_EQ(lighting, 2);
  EXPECT_EQ(EdStored(), (std::vector<int>{1, 0, 3, 2}));
}

TEST_F(EdDoc, PagesTheTabChangeAndTheThumbnailsOfTheLayer) {
  EdSettings(4, 0, 2, 0);
  int page = 0, count = 0;
  std::vector<std::pair<bool, bool>> buttons;  // previous, next shown
  auto look = [&](HWND dlg) {
    buttons.emplace_back(IsWindowVisible(GetDlgItem(dlg, 1012)) != 0, IsWindowVisible(GetDlgItem(dlg, 1015)) != 0);
  };
  int selAfterTab = -2, firstAfterTab = -1, selAfterLight = -2;
  dialogscript::Script script({
      [&](HWND dlg) {
        CEdgeDlg *d = EdDialog(dlg);
        // The page size is read from the dialog, so the checks on the buttons follow from it and
        // not from a fixed number of cells.
        page = d->PageSize();
        count = int(d->m_items.size());
        look(dlg);
        POINT p = LvDriverCenter(GetDlgItem(dlg, 1015));
        LvDriverClick(p.x, p.y);
      },
      [&](HWND dlg) {
        look(dlg);
        POINT p = LvDriverCenter(GetDlgItem(dlg, 1012));
        LvDriverClick(p.x, p.y);
      },
      [&](HWND dlg) {
        look(dlg);
        // the light keeps the selection; the thumbnails are made again with the shadow
        SendDlgItemMessageA(dlg, 1000, CB_SETCURSEL, 4, 0);
        // Setting the selection by message does not make a combo box notify its parent, so the
        // notification is sent by hand.
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(1000, CBN_SELCHANGE), LPARAM(GetDlgItem(dlg, 1000)));
        selAfterLight = EdDialog(dlg)->m_sel;
        // Paints what is pending at once, so the next step finds the thumbnail bits made with the
        // new light.
        UpdateWindow(dlg);
      },
      [&](HWND dlg) {
        // the thumbnail drawn for the selected item is the model's
        CEdgeDlg *d = EdDialog(dlg);
        CTemplateItem *it = d->m_items[4];
        ASSERT_NE(it->m_bits, nullptr);
        const int w = it->m_header.biWidth, h = it->m_header.biHeight;
        // The expected bytes are built afresh from the dialog's own picture, at the size in the
        // item's header, with a white edge and shadow 4, the light chosen in the step before. Item
        // 4 is the stored selection.
        std::vector<BYTE> rows = EdgeThumbnailBase(d->m_picture, w, h);
        PaintEdgeThumbnail(rows, w, h, FindEdgeTemplate(it->m_id), RGB(255, 255, 255), 4);
        EXPECT_EQ(memcmp(rows.data(), it->m_bits, rows.size()), 0);
        EXPECT_EQ(it->m_selected, 1);
        // another tab: selection and first item back to 0
        HWND tab = GetDlgItem(dlg, 151);
        RECT r = {};
        SendMessageA(tab, TCM_GETITEMRECT, 0, LPARAM(&r));
        EdClickAt(tab, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      },
      [&](HWND dlg) {
        selAfterTab = EdDialog(dlg)->m_sel;
        firstAfterTab = EdDialog(dlg)->m_first;
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
      },
  });
  UINT id = 0;
  int lighting = 0;
  WA *img = layer->GetImage();
  EXPECT_EQ(RunEdgeDialog(doc, img, id, lighting), IDCANCEL);
  img->Release();
  EXPECT_EQ(count, 14);
  // The button checks need a page that is not empty and a tab that does not fit on one page;
  // otherwise "Next" would have nothing to show.
  ASSERT_GT(page, 0);
  ASSERT_LT(page, 14);
  // first page: only "Next"; one page on: "Previous" and "Next" while items are left; back again
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0], (std::pair<bool, bool>{false, true}));
  // One page on, 14 - page items are left from the first one shown, and "Next" stays while they
  // exceed a page. With a page of 6, 8 are left and it stays; with 8, 6 are left and it goes.
  EXPECT_EQ(buttons[1], (std::pair<bool, bool>{true, page < 14 - page}));
  EXPECT_EQ(buttons[2], (std::pair<bool, bool>{false, true}));
  EXPECT_EQ(selAfterLight, 4);
  EXPECT_EQ(selAfterTab, 0);
  EXPECT_EQ(firstAfterTab, 0);
  EXPECT_EQ(EdStored(), (std::vector<int>{4, 0, 2, 0}));  // Cancel writes nothing
}
