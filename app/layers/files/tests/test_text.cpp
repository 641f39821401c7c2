// Text layers: characters and their tables, rendering, and the text block of layered files.
#include <gtest/gtest.h>

#include <cstring>

#include "lftest.h"
#include "textlayer.h"

using namespace lft;
using ZkWA2000::WA;

namespace {

CCharFormat Char(char c, const char *face = "Arial", int points = 12, DWORD effects = 0) {
  CHARFORMATA cf = {};
  cf.cbSize = sizeof cf;
  cf.yHeight = (points * 165 + 4) / 8;
  cf.dwEffects = effects;
  std::strcpy(cf.szFaceName, face);
  return CCharFormat(BYTE(c), cf, 0);
}

std::vector<CCharFormat> Text(const char *s, const char *face = "Arial", int points = 12, DWORD effects = 0) {
  std::vector<CCharFormat> v;
  for (const char *p = s; *p; ++p) v.push_back(Char(*p, face, points, effects));
  return v;
}

class CountingDoc : public CLayersDocument {
 public:
  int locks = 0, unlocks = 0;
  void LockLayers() override { ++locks; }
  void UnlockLayers() override { ++unlocks; }
};

}  // namespace

TEST(TextLayer, CharacterFormatSizes) {
  CHARFORMATA cf = {};
  cf.yHeight = 240;
  std::strcpy(cf.szFaceName, "Arial");
  CCharFormat c('A', cf, 0);
  EXPECT_EQ(c.size, 120);
  CHARFORMATA back;
  c.GetCharFormat(&back);
  EXPECT_EQ(back.yHeight, 248);
  EXPECT_EQ(back.cbSize, 60u);
  EXPECT_STREQ(back.szFaceName, "Arial");
}

// The tracking of a character is the frame's (thousandths of an em) at the character's size;
// a file's frame may hold any 32-bit tracking.
TEST(TextLayer, CharacterTrackingOfAnyFrameValue) {
  struct Case {
    LONG yHeight;
    int frameTracking, tracking;
  } cases[] = {
      {240, 500, 6},                             // 12 pt
      {240, -1124073472, -13488881},             // past the int range before the division
      {240, INT32_MAX, 25769803},
      {675000, INT32_MIN, INT32_MIN},            // the largest size a file gives: held to the range
      {675000, INT32_MAX, INT32_MAX},
  };
  for (const Case &c : cases) {
    CHARFORMATA cf = {};
    cf.yHeight = c.yHeight;
    std::strcpy(cf.szFaceName, "Arial");
    EXPECT_EQ(CCharFormat('A', cf, c.frameTracking).tracking, c.tracking) << c.yHeight << " " << c.frameTracking;
  }
}

TEST(TextLayer, NameLinesAndRuns) {
  CLayerText t(16);
  std::vector<CCharFormat> chars = Text("Hi\ryo");
  chars.insert(chars.begin() + 1, Char('\t'));
  t.SetText(chars);
  EXPECT_EQ(std::string(t.GetName()), "Hi yo");
  EXPECT_EQ(t.GetLineCount(), 2);
  EXPECT_EQ(t.GetLineStart(1), 4);
  std::vector<TextFontEntry> fonts;
  std::vector<TextRunEntry> runs;
  std::vector<TextCharEntry> cs;
  std::vector<TextLineEntry> lines;
  // two sizes of one face: two runs; alternating faces: two fonts and two runs
  std::vector<CCharFormat> sized = {Char('a', "Arial", 12), Char('b', "Arial", 24)};
  t.SetText(sized);
  t.SetTextFrame(0, 0, 2, 0, 0, 0, 0);
  EXPECT_EQ(t.BuildTypeToolRuns(&fonts, &runs, &cs, &lines), 2);
  EXPECT_EQ(fonts.size(), 1u);
  EXPECT_EQ(runs.size(), 2u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].tag >> 16, 0xFFFFu);  // alignment 2 stored as -1
  std::vector<CCharFormat> mixed = {Char('a', "Arial"), Char('b', "Times New Roman"), Char('c', "Arial")};
  t.SetText(mixed);
  t.BuildTypeToolRuns(&fonts, &runs, &cs, &lines);
  EXPECT_EQ(fonts.size(), 2u);
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_EQ(cs[2].run, 0);
  // line entries: one a carriage return, one more when the text does not end with one
  t.SetText(Text("ab\rc\r"));
  t.BuildTypeToolRuns(&fonts, &runs, &cs, &lines);
  EXPECT_EQ(lines.size(), 2u);
  t.SetText(Text("ab\rc"));
  t.BuildTypeToolRuns(&fonts, &runs, &cs, &lines);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].count, 3);
  EXPECT_EQ(lines[1].count, 1);
}

TEST(TextLayer, RenderMakesImageAndMask) {
  CountingDoc doc;
  CLayerText t(16);
  t.SetOwner(&doc);
  t.SetText(Text("Text", "Arial", 24));
  t.SetTextFrame(0, RGB(200, 30, 40), 0, 0, 0, 0, 0);
  ASSERT_EQ(t.Render(0), 0);
  EXPECT_EQ(t.RasterBits(), 8);
  EXPECT_EQ(doc.locks, 1);
  EXPECT_EQ(doc.unlocks, 1);
  WA *img = t.GetImage(), *mask = t.GetMask();
  ASSERT_TRUE(img && mask);
  EXPECT_GT(img->GetW(), 30);
  EXPECT_GT(img->GetH(), 15);
  EXPECT_EQ(Sample(img, 0, 0, 0), 200);
  EXPECT_EQ(Sample(img, 0, 0, 2), 40);
  int ink = 0, partial = 0;
  for (int y = 0; y < mask->GetH(); ++y)
    for (int x = 0; x < mask->GetW(); ++x) {
      int v = Sample(mask, x, y, 0);
      ink += v == 255;
      partial += v != 0 && v != 255;
    }
  EXPECT_GT(ink, 50);
  EXPECT_EQ(partial, 0);  // without anti-aliasing
  const int flatW = img->GetW(), flatH = img->GetH();
  img->Release();
  mask->Release();
  // anti-aliasing: a 24-bit raster and partial coverage
  t.SetTextFrame(0, RGB(200, 30, 40), 0, 0, 0, 0, 1);
  ASSERT_EQ(t.Render(1), 0);
  EXPECT_EQ(t.RasterBits(), 24);
  mask = t.GetMask();
  partial = 0;
  for (int y = 0; y < mask->GetH(); ++y)
    for (int x = 0; x < mask->GetW(); ++x) partial += Sample(mask, x, y, 0) % 255 != 0;
  EXPECT_GT(partial, 0);
  mask->Release();
  // turned a quarter: each character turned in its place along the line, so the line is
  // as long as the characters are high and as high as the widest is wide
  t.SetTextFrame(0, RGB(200, 30, 40), 0, 0, 90, 0, 0);
  ASSERT_EQ(t.Render(0), 0);
  img = t.GetImage();
  EXPECT_GT(img->GetW(), 3 * flatH);
  EXPECT_LT(img->GetH(), flatW / 2);
  img->Release();
  mask = t.GetMask();
  ink = 0;
  for (int y = 0; y < mask->GetH(); ++y)
    for (int x = 0; x < mask->GetW(); ++x) ink += Sample(mask, x, y, 0) == 255;
  EXPECT_GT(ink, 50);
  mask->Release();
}

TEST(TextLayer, OriginKeptOnRerender) {
  CLayerText t(16);
  t.SetText(Text("ab", "Arial", 20));
  t.SetTextFrame(0, 0, 2, 0, 45, 0, 0);
  ASSERT_EQ(t.Render(0), 0);
  const LONG x0 = t.Rect().left + t.XOffset(), y0 = t.Rect().bottom - t.YOffset();
  t.SetText(Text("abcdefgh", "Arial", 20));
  ASSERT_EQ(t.Render(0), 0);
  EXPECT_EQ(t.Rect().left + t.XOffset(), x0);
  EXPECT_EQ(t.Rect().bottom - t.YOffset(), y0);
}

// A text layer placed by the text tool or copied into another picture changes its pixels
// under the lock of the document whose stack holds it: that document's redraw worker composes
// the layer meanwhile.
TEST(TextLayer, RendersUnderTheLockOfTheDocumentHoldingIt) {
  // the locks one render takes of each document
  auto render = [](CLayerText *t, std::initializer_list<CountingDoc *> docs) {
    std::vector<int> before;
    for (CountingDoc *d : docs) before.push_back(d->locks);
    t->SetText(Text("Hi", "Arial", 18));
    EXPECT_EQ(t->Render(0), 0);
    std::vector<int> taken;
    size_t i = 0;
    for (CountingDoc *d : docs) {
      EXPECT_EQ(d->unlocks, d->locks);
      taken.push_back(d->locks - before[i++]);
    }
    return taken;
  };
  for (int how : {0, 1, 2}) {
    SCOPED_TRACE(how);
    CountingDoc first, other;
    CLayersManager *m = new CLayersManager(16, &first, 200, 120, 72, RGB(255, 255, 255), FALSE);
    CLayerText *t = new CLayerText(16);
    t->SetOwner(&other);  // a copy of a layer of another picture
    // the stack takes the caller's reference, except AddLayer, which takes its own
    if (how == 0) {
      ASSERT_EQ(m->AddLayer(t), 0);
      t->Release();
    } else if (how == 1) {
      ASSERT_TRUE(m->InsertLayerAbove(m->GetLayerAt(0), t));
    } else {
      ASSERT_TRUE(m->InsertLayerBelow(m->GetLayerAt(0), t));
    }
    EXPECT_EQ(render(t, {&first, &other}), (std::vector<int>{1, 0}));

    // a copy of the stack given to a document later: its layers lock that document; detached
    // again, they keep it
    CLayersManager *copy = new CLayersManager(m);
    CountingDoc later;
    copy->SetDocument(&later);
    CLayer *c = copy->GetLayerAt(how == 2 ? 0 : 1);
    ASSERT_TRUE(c && c->IsText());
    EXPECT_EQ(render(static_cast<CLayerText *>(c), {&first, &later}), (std::vector<int>{0, 1}));
    copy->SetDocument(nullptr);
    EXPECT_EQ(render(static_cast<CLayerText *>(c), {&first, &later}), (std::vector<int>{0, 1}));
    copy->Release();
    m->Release();
  }
}

TEST(TextLayer, FileRoundTrip) {
  for (BOOL own : {FALSE, TRUE}) {
    SCOPED_TRACE(own ? "LVD" : "PSD");
    CLayersManager *m = new CLayersManager(16, nullptr, 200, 120, 72, RGB(255, 255, 255), FALSE);
    CLayerText *t = new CLayerText(16);
    std::vector<CCharFormat> chars = Text("Ab", "Arial", 18, CFE_BOLD | CFE_UNDERLINE);
    chars.push_back(Char('\r'));
    for (CCharFormat c : Text("c\xE9", "Times New Roman", 30, CFE_ITALIC | CFE_STRIKEOUT)) chars.push_back(c);
    t->SetText(chars);
    t->SetTextFrame(0, RGB(10, 20, 30), 1, 7, 60, 500, 1);
    ASSERT_EQ(t->Render(1), 0);
    t->SetName("label");
    m->AddLayer(t);
    t->Release();
    // read into the stack of a document: the text layer locks that document when it renders
    std::vector<BYTE> bytes = WriteBytes(m, own);
    CountingDoc doc;
    CLayersManager *b = new CLayersManager(&doc);
    {
      CMemFile f(bytes.data(), UINT(bytes.size()));
      CRWLayers(b, &f).ReadLayers(FALSE);
      f.Detach();
    }
    ASSERT_EQ(b->GetLayerCount(), 2);
    CLayer *l = b->GetLayerAt(1);
    ASSERT_TRUE(l->IsText());
    CLayerText *r = static_cast<CLayerText *>(l);
    const int locks = doc.locks;
    CLayerText copy(*r);
    ASSERT_EQ(copy.Render(1), 0);
    EXPECT_EQ(doc.locks, locks + 1);
    EXPECT_EQ(doc.unlocks, doc.locks);
    EXPECT_EQ(std::string(r->GetName()), "label");
    int vertical, alignment, leading, orientation, tracking, aa;
    COLORREF colour;
    r->GetTextFrame(&vertical, &colour, &alignment, &leading, &orientation, &tracking, &aa);
    EXPECT_EQ(colour, RGB(10, 20, 30));
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(leading, 7);
    EXPECT_EQ(aa, 1);
    EXPECT_EQ(orientation, own ? 60 : 90);  // ".PSD" keeps 0 or 90
    EXPECT_EQ(tracking, own ? 500 : 0);
    const std::vector<CCharFormat> &got = r->Chars();
    ASSERT_EQ(got.size(), chars.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].ch, chars[i].ch);
      EXPECT_EQ(got[i].size, chars[i].size);
      EXPECT_EQ(std::string(got[i].face), std::string(chars[i].face));
      EXPECT_EQ(got[i].bold, chars[i].bold);
      EXPECT_EQ(got[i].italic, chars[i].italic);
      EXPECT_EQ(got[i].underline, own ? chars[i].underline : FALSE);
      EXPECT_EQ(got[i].strikeout, own ? chars[i].strikeout : FALSE);
    }
    // its pixels are the file's, as rendered when written
    WA *a = m->GetLayerAt(1)->GetMask(), *c = r->GetMask();
    ASSERT_EQ(a->GetW(), c->GetW());
    for (int y = 0; y < a->GetH(); ++y)
      for (int x = 0; x < a->GetW(); ++x) ASSERT_EQ(Sample(a, x, y, 0), Sample(c, x, y, 0));
    a->Release();
    c->Release();
    b->Release();
    m->Release();
  }
}

TEST(TextLayer, DamagedTextBlocksReadWhatFits) {
  CLayersManager *m = new CLayersManager(16, nullptr, 60, 40, 72, RGB(255, 255, 255), FALSE);
  CLayerText *t = new CLayerText(16);
  t->SetText(Text("Hello\rworld"));
  ASSERT_EQ(t->Render(0), 0);
  m->AddLayer(t);
  t->Release();
  std::vector<BYTE> good = WriteBytes(m, TRUE);
  // the block's start: "8BIMtyLV"
  size_t at = 0;
  for (size_t i = 0; i + 8 <= good.size(); ++i)
    if (std::memcmp(&good[i], "8BIMtyLV", 8) == 0) at = i;
  ASSERT_GT(at, 0u);
  const size_t len = size_t(good[at + 8]) << 24 | size_t(good[at + 9]) << 16 | size_t(good[at + 10]) << 8 | good[at + 11];
  for (size_t i = at + 12; i < at + 12 + len; i += 2)
    for (BYTE v : {BYTE(0), BYTE(0xFF)}) {
      std::vector<BYTE> bad = good;
      bad[i] = v;
      try {
        ReadBytes(bad)->Release();
      } catch (layer_err_fread &) {
      }
    }
  // a character whose style mark is missing reads with height 165 and Arial
  std::vector<CCharFormat> none;
  CLayerText r(16);
  const BYTE *block = &good[at + 12];
  std::vector<BYTE> copy(block, block + len);
  // the first character's style mark lies 2 bytes after its code: find "H" then set its style 0x7777
  for (size_t i = 0; i + 3 < copy.size(); ++i)
    if (copy[i] == 0 && copy[i + 1] == 'H') {
      copy[i + 2] = 0x77;
      copy[i + 3] = 0x77;
      break;
    }
  ReadTextBlock(&r, copy.data(), copy.size(), TRUE);
  ASSERT_FALSE(r.Chars().empty());
  EXPECT_EQ(r.Chars()[0].ch, 'H');
  EXPECT_EQ(r.Chars()[0].size, ((165 * 8 + 82) / 165) * 10);
  EXPECT_EQ(std::string(r.Chars()[0].face), "Arial");
  m->Release();
}

// The characters of a line stand on one baseline whatever their sizes: the big ones of a line
// that ends in smaller ones are drawn whole, as they are without the small ones (the layer once
// kept room below the baseline for the last character's descender only, cutting the tails of
// bigger letters before it).
TEST(TextLayer, SmallerLastCharactersKeepTheBigOnesWhole) {
  struct Case {
    const char *name, *big;
    int bigPoints;
    const char *small;
    int smallPoints, vertical, orientation;
  } cases[] = {
      {"small word last", "Big ", 48, "small", 16, 0, 0},
      {"dot last", "yup", 48, ".", 12, 0, 0},
      {"turned", "gy", 40, ".", 10, 0, 30},
      {"column", "g", 72, ".", 8, 1, 0},
  };
  auto render = [](const Case &c, bool withSmall) {
    std::vector<CCharFormat> chars = Text(c.big, "Arial", c.bigPoints);
    if (withSmall)
      for (CCharFormat ch : Text(c.small, "Arial", c.smallPoints)) chars.push_back(ch);
    CLayerText t(16);
    t.SetText(chars);
    t.SetTextFrame(c.vertical, 0, 0, 0, c.orientation, 0, 0);
    EXPECT_EQ(t.Render(0), 0);
    return t.GetMask();
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WA *alone = render(c, false), *mixed = render(c, true);
    ASSERT_TRUE(alone && mixed);
    // the big letters' ink, in place from the top (columns: from the right)
    const int w = alone->GetW(), h = alone->GetH(), dx = c.vertical ? mixed->GetW() - w : 0;
    int lost = 0, ink = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Sample(alone, x, y, 0) != 0) {
          ++ink;
          lost += y >= mixed->GetH() || x + dx < 0 || Sample(mixed, x + dx, y, 0) == 0;
        }
    EXPECT_GT(ink, 200);
    EXPECT_EQ(lost, 0) << w << "x" << h << " in " << mixed->GetW() << "x" << mixed->GetH();
    alone->Release();
    mixed->Release();
  }
}
