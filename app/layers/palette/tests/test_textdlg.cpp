// The Text window: its settings and their ranges, sizes typed and converted, the editing
// controls without a text layer, the grey document's colour, and Cancel's undo.
#include "palfixture.h"

#include <docclip.h>
#include <textdlg.h>
#include <win/richedit.h>

#include <algorithm>
#include <ostream>

namespace {

struct TextWindow : PalFixture {
  int open = 0;
  void SetUp() override {
    PalFixture::SetUp();
    WNDCLASSA info;
    if (!::GetClassInfoA(nullptr, "ZK_CTLS32", &info)) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "ZK_CTLS32";
      wc.style = CS_GLOBALCLASS;
      ::RegisterClassA(&wc);
    }
  }
  CTextDlg *Open() {
    CTextDlg *t = new CTextDlg(&open, CWnd::FromHandle(main));
    EXPECT_TRUE(t->CreateTextDialog());
    return t;
  }
  // The window open on a text layer, all its text selected and a size typed, the size box
  // holding the focus.
  CTextDlg *OpenWithSizeTyped(CLvex40Doc *d, CLayerText *text, const char *typed) {
    CTextDlg *t = Open();
    t->AttachDocument(d, text);
    CHARRANGE all{0, -1};
    ::SendMessageA(::GetDlgItem(t->m_hWnd, 1210), EM_EXSETSEL, 0, LPARAM(&all));
    HWND size = ::GetDlgItem(t->m_hWnd, 1215);
    ::SetWindowTextA(size, typed);
    ::SetFocus(size);
    return t;
  }
  static LONG FirstCharHeight(CLayerText *text) {
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    if (!text->Chars().empty()) text->Chars().front().GetCharFormat(&cf);
    return cf.yHeight;
  }
  CLayerText *TextLayer(CLvex40Doc *d, const char *text) {
    CLayerText *t = new CLayerText(16);
    t->SetOwner(d);
    std::vector<CCharFormat> chars;
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_FACE | CFM_SIZE;
    cf.yHeight = TextTwipsOfSize(24);
    strcpy(cf.szFaceName, "Arial");
    for (const char *p = text; *p; ++p) chars.emplace_back(BYTE(*p), cf, 0);
    t->SetText(chars);
    t->SetTextFrame(0, RGB(0, 0, 0), 0, 0, 0, 0, 1);
    t->Render(1);
    EXPECT_EQ(d->AddLayer(t, FALSE), 1);
    t->Release();
    return t;
  }
};

// A rich text as a word processor writes it: two faces, sizes in half points, bold, italic,
// underline, strike-out and two colours from the colour table.
const char kTdRichText[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "\\pard\\f0\\fs50\\b\\cf1 Ab\\b0\\i\\f1\\fs24\\cf2 cd\\i0\\ul e\\ulnone\\strike f\\strike0\\f0\\fs100 g}\r\n";

struct TdShown {
  char ch;
  const char *face;
  LONG twips;
  DWORD effects;  // CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT
  COLORREF colour;
  bool operator==(const TdShown &o) const {
    return ch == o.ch && std::string(face) == o.face && twips == o.twips && effects == o.effects &&
           colour == o.colour;
  }
};

// What an editor shows, character by character (faces kept alive in names).
std::vector<TdShown> TdFormats(HWND edit, std::vector<std::string> &names) {
  const int n = ::GetWindowTextLengthA(edit);
  std::string text(size_t(n) + 1, '\0');
  ::GetWindowTextA(edit, text.data(), n + 1);
  names.assign(size_t(n), "");
  std::vector<TdShown> out;
  for (int i = 0; i < n; ++i) {
    CHARRANGE one{i, i + 1};
    ::SendMessageA(edit, EM_EXSETSEL, 0, LPARAM(&one));
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    ::SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
    names[size_t(i)] = cf.szFaceName;
    out.push_back({text[size_t(i)], names[size_t(i)].c_str(), cf.yHeight,
                   cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT), cf.crTextColor});
  }
  return out;
}

std::ostream &operator<<(std::ostream &o, const TdShown &s) {
  return o << s.ch << " " << s.face << " " << s.twips << " " << s.effects << " " << std::hex << s.colour << std::dec;
}

TEST_F(TextWindow, SizesInTwipsAndTypedSizes) {
  struct {
    int size, twips;
  } conv[] = {{8, 165}, {12, 248}, {72, 1485}, {1, 21}};
  for (auto &c : conv) {
    EXPECT_EQ(TextTwipsOfSize(c.size), c.twips) << c.size;
    EXPECT_EQ(TextSizeOfTwips(c.twips), c.size) << c.twips;
  }
  struct {
    const char *typed;
    int want;
  } typed[] = {{"14", 14}, {"0", 1}, {"-5", 1}, {"2000", 1000}, {"012", 33}, {"+7", 33}, {"7a", 33}, {"", 33}};
  for (auto &t : typed) EXPECT_EQ(TypedTextSize(t.typed, 33), t.want) << t.typed;
}

TEST_F(TextWindow, SettingsSurviveWithTheirRanges) {
  host.WriteProfileInt("TEXTDLG", "leading", 500);
  host.WriteProfileInt("TEXTDLG", "track", -5000);
  host.WriteProfileInt("TEXTDLG", "orient", 720);
  host.WriteProfileString("TEXTDLG", "Align", "right");
  host.WriteProfileString("TEXTDLG", "Font", "No Such Face");
  host.WriteProfileString("TEXTDLG", "Font_type", "Heavy");
  CTextDlg *t = Open();
  BOOL ok = FALSE;
  EXPECT_EQ(int(::GetDlgItemInt(t->m_hWnd, 1227, &ok, TRUE)), 100);
  EXPECT_EQ(int(::GetDlgItemInt(t->m_hWnd, 1229, &ok, TRUE)), -1000);
  EXPECT_EQ(int(::GetDlgItemInt(t->m_hWnd, 1228, &ok, TRUE)), 360);
  EXPECT_TRUE(::IsDlgButtonChecked(t->m_hWnd, 1223));
  EXPECT_EQ(::SendDlgItemMessageA(t->m_hWnd, 1214, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(::SendDlgItemMessageA(t->m_hWnd, 1216, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(open, 1);
  // the control takes a leading of 500, which is saved on close and read back as 100
  ::SetDlgItemInt(t->m_hWnd, 1227, UINT(500), TRUE);
  t->DestroyWindow();
  delete t;
  EXPECT_EQ(open, 0);
  EXPECT_EQ(host.ProfileInt("TEXTDLG", "leading", 0), 500);
  EXPECT_EQ(host.ProfileString("TEXTDLG", "Align", ""), CString("right"));
  CTextDlg *again = Open();
  EXPECT_EQ(int(::GetDlgItemInt(again->m_hWnd, 1227, &ok, TRUE)), 100);
  EXPECT_TRUE(::IsDlgButtonChecked(again->m_hWnd, 1223));
  again->DestroyWindow();
  delete again;
}

TEST_F(TextWindow, StoredLeadingIsHeldToAHundred) {
  struct {
    int stored, read;
  } cases[] = {{0, 0}, {37, 37}, {-100, -100}, {100, 100}, {101, 100}, {-101, -100}, {500, 100}, {1000, 100}, {-5000, -100}};
  for (auto &c : cases) {
    host.WriteProfileInt("TEXTDLG", "leading", c.stored);
    TextDlgSettings s;
    s.Read();
    EXPECT_EQ(s.leading, c.read) << c.stored;
  }
}

TEST_F(TextWindow, WithoutATextLayerNothingEdits) {
  CLvex40Doc *d = Doc(2);
  CTextDlg *t = Open();
  t->AttachDocument(d, d->Layers()->GetLayerAt(1));
  for (int id : {1214, 1215, 1216, 1217, 1218, 1219, 1221, 1227, 1230, 1210, IDOK})
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(t->m_hWnd, id))) << id;
  EXPECT_EQ(t->GetTextLayer(), nullptr);
  CLayerText *text = TextLayer(d, "Hi");
  t->AttachDocument(d, text);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(t->m_hWnd, 1210)));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(t->m_hWnd, IDOK)));
  CLayer *held = t->GetTextLayer();
  EXPECT_EQ(held, text);
  if (held) held->Release();
  t->DestroyWindow();
  delete t;
}

TEST_F(TextWindow, GreyDocumentsShowTheMeanColour) {
  CLvex40Doc *d = new CLvex40Doc;
  d->m_bAutoDelete = FALSE;
  ZkWA2000::WA *wa = new ZkWA2000::WA(8, 20, 20, nullptr, true);
  ASSERT_EQ(d->OnCreateImage(0, reinterpret_cast<INT_PTR>(wa), 0, 0, 0), 1);
  wa->Release();
  docs.push_back(d);
  CTextDlg *t = Open();
  t->m_doc = d;
  t->SetTextColour(RGB(255, 0, 0));
  EXPECT_EQ(t->ShownColour(), RGB(85, 85, 85));
  CLvex40Doc *colour = Doc(1);
  t->m_doc = colour;
  t->SetTextColour(RGB(255, 0, 0));
  EXPECT_EQ(t->ShownColour(), RGB(255, 0, 0));
  t->m_doc = nullptr;
  t->DestroyWindow();
  delete t;
}

TEST_F(TextWindow, TypedSizesAndCancelUndoesOnlyItsOwnStep) {
  CLvex40Doc *d = Doc(2);
  CLayerText *text = TextLayer(d, "Hello");
  CTextDlg *t = Open();
  t->AttachDocument(d, text);
  HWND edit = ::GetDlgItem(t->m_hWnd, 1210);
  CHARRANGE all{0, -1};
  ::SendMessageA(edit, EM_EXSETSEL, 0, LPARAM(&all));
  ::SetDlgItemTextA(t->m_hWnd, 1215, "2000");
  t->ApplySizeText();
  char shown[16] = "";
  ::GetDlgItemTextA(t->m_hWnd, 1215, shown, sizeof shown);
  EXPECT_STREQ(shown, "1000");
  EXPECT_EQ(d->StepState().name, CString("Move text"));
  ::SetDlgItemTextA(t->m_hWnd, 1215, "012");
  t->ApplySizeText();
  ::GetDlgItemTextA(t->m_hWnd, 1215, shown, sizeof shown);
  EXPECT_STREQ(shown, "1000");
  // a command given meanwhile: Cancel leaves its step
  LpShowLayer(d, d->Layers()->GetLayerAt(0), FALSE);
  const int steps = d->Backups().UndoCount();
  t->OnCancel();
  EXPECT_EQ(d->Backups().UndoCount(), steps);
  EXPECT_EQ(d->StepState().name, CString("Show/hide layer"));
  EXPECT_EQ(open, 0);
  delete t;
  // without one, Cancel takes the window's own step back
  CTextDlg *u = Open();
  u->AttachDocument(d, d->Layers()->GetLayerAt(2));
  ::SendMessageA(::GetDlgItem(u->m_hWnd, 1223), BM_CLICK, 0, 0);
  EXPECT_EQ(d->StepState().name, CString("Move text"));
  const int before = d->Backups().UndoCount();
  u->OnCancel();
  EXPECT_EQ(d->Backups().UndoCount(), before - 1);
  delete u;
}

TEST_F(TextWindow, TheLayerKeepsTheSelection) {
  CLvex40Doc *d = Doc(1);
  CLayerText *a = TextLayer(d, "Hello");
  CLayerText *b = TextLayer(d, "Other");
  CTextDlg *t = Open();
  HWND edit = ::GetDlgItem(t->m_hWnd, 1210);
  struct {
    LONG stored[2];
    LONG shown[2];
  } cases[] = {
      {{1, 3}, {1, 3}}, {{2, 2}, {2, 2}}, {{0, 0}, {0, 5}}, {{5, 5}, {0, 5}},
      {{-4, 99}, {0, 5}}, {{3, 99}, {3, 5}}, {{99, 99}, {0, 5}},
  };
  for (auto &c : cases) {
    a->m_textSelection[0] = c.stored[0], a->m_textSelection[1] = c.stored[1];
    t->AttachDocument(d, b);
    t->AttachDocument(d, a);
    CHARRANGE sel{};
    ::SendMessageA(edit, EM_EXGETSEL, 0, LPARAM(&sel));
    EXPECT_EQ(sel.cpMin, c.shown[0]) << c.stored[0] << "," << c.stored[1];
    EXPECT_EQ(sel.cpMax, c.shown[1]) << c.stored[0] << "," << c.stored[1];
  }
  // a selection made in the window goes into the layer and comes back with it
  CHARRANGE made{1, 4};
  ::SendMessageA(edit, EM_EXSETSEL, 0, LPARAM(&made));
  EXPECT_EQ(a->m_textSelection[0], 1);
  EXPECT_EQ(a->m_textSelection[1], 4);
  t->AttachDocument(d, b);
  t->AttachDocument(d, a);
  CHARRANGE back{};
  ::SendMessageA(edit, EM_EXGETSEL, 0, LPARAM(&back));
  EXPECT_EQ(back.cpMin, 1);
  EXPECT_EQ(back.cpMax, 4);
  t->OnOK();
  delete t;
}

TEST_F(TextWindow, RichTextGoesInAndComesOutUnchanged) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  const TdShown want[] = {
      {'A', "Arial", 500, CFE_BOLD, red},
      {'b', "Arial", 500, CFE_BOLD, red},
      {'c', "Times New Roman", 240, CFE_ITALIC, blue},
      {'d', "Times New Roman", 240, CFE_ITALIC, blue},
      {'e', "Times New Roman", 240, CFE_UNDERLINE, blue},
      {'f', "Times New Roman", 240, CFE_STRIKEOUT, blue},
      {'g', "Arial", 1000, 0, blue},
  };
  auto check = [&](HWND edit, const char *where) {
    std::vector<std::string> names;
    std::vector<TdShown> got = TdFormats(edit, names);
    ASSERT_EQ(got.size(), std::size(want)) << where;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << where << " " << i;
  };
  CLvex40Doc *d = Doc(1);
  CLayerText *text = TextLayer(d, "old");
  text->m_richText = kTdRichText;
  text->SetTextFrame(0, RGB(0, 128, 255), 1, 12, 0, 5, 1);
  CTextDlg *t = Open();
  t->AttachDocument(d, text);
  HWND edit = ::GetDlgItem(t->m_hWnd, 1210);
  check(edit, "shown");
  // an edit notice stores the characters with their formats
  ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(1210, EN_CHANGE), LPARAM(edit));
  ASSERT_EQ(text->Chars().size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const CCharFormat &c = text->Chars()[i];
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    c.GetCharFormat(&cf);
    EXPECT_EQ(char(c.ch), want[i].ch) << i;
    EXPECT_STREQ(cf.szFaceName, want[i].face) << i;
    EXPECT_EQ(TextSizeOfTwips(cf.yHeight), TextSizeOfTwips(want[i].twips)) << i;
    EXPECT_EQ(cf.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT), want[i].effects) << i;
  }
  t->OnOK();
  delete t;
  // the layer keeps the rich text: another editor reads it back the same, and the frame's
  // colour and settings are the ones it had
  HWND other = ::CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | ES_MULTILINE, 0, 0, 200, 100, main, nullptr,
                                 nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  std::string rtf(text->m_richText.GetString());
  struct In {
    const std::string *s;
    size_t at;
  } in{&rtf, 0};
  EDITSTREAM es{DWORD_PTR(&in), 0, [](DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG *pcb) -> DWORD {
                  In *p = reinterpret_cast<In *>(cookie);
                  const size_t n = std::min(size_t(cb), p->s->size() - p->at);
                  memcpy(buffer, p->s->data() + p->at, n);
                  p->at += n;
                  *pcb = LONG(n);
                  return 0;
                }};
  ::SendMessageA(other, EM_STREAMIN, SF_RTF, LPARAM(&es));
  check(other, "stored");
  ::DestroyWindow(other);
  int vertical = -1, alignment = -1, leading = -1, orientation = -1, tracking = -1, antialias = -1;
  COLORREF colour = 0;
  text->GetTextFrame(&vertical, &colour, &alignment, &leading, &orientation, &tracking, &antialias);
  EXPECT_EQ(colour, RGB(0, 128, 255));
  EXPECT_EQ(alignment, 1);
  EXPECT_EQ(leading, 12);
  EXPECT_EQ(tracking, 5);
}

// Attached to a layer with text, the boxes show the format of the selection restored, as a
// selection made in the window shows it (they kept what the window showed before).
TEST_F(TextWindow, TheBoxesShowTheRestoredSelectionsFormat) {
  CLvex40Doc *d = Doc(1);
  CLayerText *text = TextLayer(d, "old");
  text->m_richText = kTdRichText;
  text->m_textSelection[0] = 2, text->m_textSelection[1] = 4;  // "cd": Times New Roman, 240, italic
  CTextDlg *t = Open();
  t->AttachDocument(d, text);
  char face[64] = "", size[16] = "", style[32] = "";
  ::GetDlgItemTextA(t->m_hWnd, 1214, face, sizeof face);
  ::GetDlgItemTextA(t->m_hWnd, 1215, size, sizeof size);
  ::GetDlgItemTextA(t->m_hWnd, 1216, style, sizeof style);
  EXPECT_STREQ(face, "Times New Roman");
  EXPECT_EQ(std::string(size), std::to_string(TextSizeOfTwips(240)));
  EXPECT_STREQ(style, "Italic");
  EXPECT_FALSE(d->IsModified()) << "showing the format changes nothing";
  t->OnCancel();
  delete t;
}

}  // namespace

namespace {

TEST_F(TextWindow, OneWindowAProcessReboundToEachLayer) {
  CLvex40Doc *d = Doc(1);
  CLayerText *a = TextLayer(d, "One");
  CLayerText *b = TextLayer(d, "Two");
  OpenTextDialogOn(d, a);
  CTextDlg *first = OpenTextWindow();
  ASSERT_NE(first, nullptr);
  OpenTextDialogOn(d, b);
  EXPECT_EQ(OpenTextWindow(), first);
  CLayer *bound = first->GetTextLayer();
  EXPECT_EQ(bound, b);
  if (bound) bound->Release();
  char text[32] = "";
  ::GetDlgItemTextA(first->m_hWnd, 1210, text, sizeof text);
  EXPECT_STREQ(text, "Two");
  first->OnOK();  // the window goes and deletes itself
  EXPECT_EQ(OpenTextWindow(), nullptr);
}

// Letters beyond ASCII: the layer keeps one 8-bit code (Windows-1252) a character while the
// editor's text is UTF-8. Codes show as their letters, and each typed letter, however many
// bytes it takes, becomes one character (one the code page lacks becomes "?").
TEST_F(TextWindow, EachLetterIsOneCharacterOfItsCode) {
  CLvex40Doc *d = Doc(1);
  CLayerText *text = TextLayer(d, "Gr\xFC\xDF" "e \x80");
  EXPECT_STREQ(text->GetName().GetString(), "Gr\u00FC\u00DFe \u20AC");
  CTextDlg *t = Open();
  t->AttachDocument(d, text);  // no rich text: the editor is made from the codes
  HWND edit = ::GetDlgItem(t->m_hWnd, 1210);
  char shown[64] = "";
  ::GetWindowTextA(edit, shown, sizeof shown);
  EXPECT_STREQ(shown, "Gr\u00FC\u00DFe \u20AC");
  const auto codes = [&] {
    std::string c;
    for (const CCharFormat &ch : text->Chars()) c += char(ch.ch);
    return c;
  };
  ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(1210, EN_CHANGE), LPARAM(edit));
  EXPECT_EQ(codes(), "Gr\xFC\xDF" "e \x80");
  CHARRANGE all{0, -1};
  ::SendMessageA(edit, EM_EXSETSEL, 0, LPARAM(&all));
  ::SendMessageA(edit, EM_REPLACESEL, TRUE, LPARAM("\u00E9\u00BD\u03A9\r\nx"));
  ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(1210, EN_CHANGE), LPARAM(edit));
  EXPECT_EQ(codes(), "\xE9\xBD?\rx");
  EXPECT_STREQ(text->GetName().GetString(), "\u00E9\u00BD? x");
  t->OnOK();
  delete t;
}

}  // namespace

namespace {

COLORREF TdLayerColour(CLayerText *l) {
  int vertical, alignment, leading, orientation, tracking, antialias;
  COLORREF colour = 0;
  l->GetTextFrame(&vertical, &colour, &alignment, &leading, &orientation, &tracking, &antialias);
  return colour;
}

// The colour box shows the host's selection colour window for the Text window with the box's
// colour; the colours chosen there colour the layer; on closing the window goes back.
TEST_F(TextWindow, TheColourBoxBindsTheSelectionColourWindow) {
  CLvex40Doc *d = Doc(1);
  CLayerText *fresh = new CLayerText(16);
  fresh->SetOwner(d);
  ASSERT_EQ(d->AddLayer(fresh, FALSE), 1);
  fresh->Release();
  CTextDlg *t = Open();
  t->AttachDocument(d, fresh);
  EXPECT_EQ(TdLayerColour(fresh), RGB(0, 0, 0));  // a new text layer is black
  ::SendMessageA(t->m_hWnd, 0x5B8, 0, LPARAM(RGB(255, 0, 0)));
  EXPECT_EQ(TdLayerColour(fresh), RGB(255, 0, 0));
  host.colourWindow.clear();
  ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(1220, BN_CLICKED), LPARAM(::GetDlgItem(t->m_hWnd, 1220)));
  ASSERT_FALSE(host.colourWindow.empty());
  EXPECT_EQ(host.colourWindow.back().first, t->m_hWnd);
  EXPECT_EQ(host.colourWindow.back().second, RGB(255, 0, 0));
  ::SendMessageA(t->m_hWnd, 0x5BC, 0, LPARAM(RGB(0, 160, 0)));
  EXPECT_EQ(TdLayerColour(fresh), RGB(0, 160, 0));
  t->DestroyWindow();
  ASSERT_FALSE(host.colourWindow.empty());
  EXPECT_EQ(host.colourWindow.back().first, nullptr);
  delete t;
}

// Return in the size box applies the typed size to the selection and keeps the window; Return
// elsewhere is Apply.
TEST_F(TextWindow, ReturnInTheSizeBoxAppliesTheSize) {
  CLvex40Doc *d = Doc(1);
  CLayerText *text = TextLayer(d, "Hello");
  CTextDlg *t = OpenWithSizeTyped(d, text, "30");
  ::SendMessageA(t->m_hWnd, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(::IsWindow(t->m_hWnd));
  EXPECT_EQ(open, 1);
  ASSERT_FALSE(text->Chars().empty());
  EXPECT_EQ(FirstCharHeight(text), TextTwipsOfSize(30));
  ::SetFocus(::GetDlgItem(t->m_hWnd, 1210));
  ::SendMessageA(t->m_hWnd, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(open, 0);
  delete t;
}

// The window's keys as the program's loop hands them over: Ctrl+A and a size typed into the size
// box, Return applies it and keeps the window; Escape is Cancel.
TEST_F(TextWindow, KeysFromTheLoopReachTheSizeBoxAndCancel) {
  CLvex40Doc *d = Doc(1);
  CLayerText *text = TextLayer(d, "Hello");
  CTextDlg *t = OpenWithSizeTyped(d, text, "12");
  HWND size = ::GetDlgItem(t->m_hWnd, 1215);
  LvDriverKeyCombo(VK_CONTROL, 'A');
  LvDriverType("30");
  LvDriverKeyPress(VK_RETURN);
  FramePump();
  ASSERT_TRUE(::IsWindow(t->m_hWnd));
  char shown[16] = "";
  ::GetWindowTextA(size, shown, sizeof shown);
  EXPECT_STREQ(shown, "30");
  ASSERT_FALSE(text->Chars().empty());
  EXPECT_EQ(FirstCharHeight(text), TextTwipsOfSize(30));
  EXPECT_EQ(open, 1);
  LvDriverKeyPress(VK_ESCAPE);
  FramePump();
  EXPECT_EQ(open, 0);
  EXPECT_FALSE(::IsWindow(t->m_hWnd));
  delete t;
}

}  // namespace

// The selection tools' Text: Apply makes the letters' shape the selection and takes the
// temporary layer away; Cancel takes it away too, also after typing (whose step it undoes).
TEST_F(TextWindow, ATextSelectionBecomesTheSelectionOrGoes) {
  CLvex40Doc *d = Doc(1, 120, 60);
  for (bool apply : {true, false}) {
    for (bool typed : {true, false}) {
      SCOPED_TRACE(std::string(apply ? "Apply" : "Cancel") + (typed ? " after typing" : ""));
      SetTextToolMode(1);
      POINT at{5, 50};
      CLayer *placed = PlaceTextLayer(d, &at);
      ASSERT_NE(placed, nullptr);
      ASSERT_EQ(d->Layers()->GetLayerCount(), 2);
      CTextDlg *t = Open();
      t->AttachDocument(d, placed);
      if (typed) {
        ::SendDlgItemMessageA(t->m_hWnd, 1210, EM_REPLACESEL, FALSE, LPARAM("HI"));
        ASSERT_EQ(static_cast<CLayerText *>(placed)->Chars().size(), 2u);
        EXPECT_EQ(d->StepState().name, CString("Move text"));
      }
      const RECT box = placed->Rect();
      if (apply) t->OnOK();
      else t->OnCancel();
      delete t;
      EXPECT_EQ(open, 0);
      EXPECT_EQ(d->Layers()->GetLayerCount(), 1);
      for (int i = 0; i < d->Layers()->GetLayerCount(); ++i) EXPECT_FALSE(d->Layers()->GetLayerAt(i)->IsText());
      FRAGMENT *f = d->GetSelection();
      if (apply) {  // without letters, an empty shape
        ASSERT_NE(f, nullptr);
      }
      if (apply && typed) {
        LVRECT b{};
        GetFragmentBoundRect(f, &b);
        EXPECT_GT(b.width, 4);
        EXPECT_GT(b.height, 4);
        EXPECT_GE(b.x, box.left);
        EXPECT_LE(b.x + b.width, box.right);
      }
      if (f) {
        DeleteFragment(f);
        d->SetSelection(nullptr, FALSE);
      }
    }
  }
}

// Activated again, the window binds the selection colour window it showed to itself by that
// window's messages and does not show it again (showing it activates it: the click that
// activated the Text window was lost, and the two windows took the activation in turn).
TEST_F(TextWindow, ActivationBindsTheColourWindowWithoutShowingIt) {
  static std::vector<std::pair<UINT, LPARAM>> got;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == 0x5BA) got.emplace_back(m, LPARAM(w));
    if (m == 0x5B8) got.emplace_back(m, l);
    return ::DefWindowProcA(h, m, w, l);
  };
  wc.lpszClassName = "TdColourSpy";
  ::RegisterClassA(&wc);
  HWND spy = ::CreateWindowA("TdColourSpy", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(spy, nullptr);
  host.colourWnd = spy;
  CLvex40Doc *d = Doc(1);
  CLayerText *text = TextLayer(d, "Hi");
  CTextDlg *t = Open();
  t->AttachDocument(d, text);
  ::SendMessageA(t->m_hWnd, 0x5B8, 0, LPARAM(RGB(200, 30, 60)));
  host.colourWindow.clear();
  ::SendMessageA(t->m_hWnd, WM_COMMAND, MAKEWPARAM(1220, BN_CLICKED), LPARAM(::GetDlgItem(t->m_hWnd, 1220)));
  ASSERT_EQ(host.colourWindow.size(), 1u);
  got.clear();
  ::SendMessageA(t->m_hWnd, WM_ACTIVATE, WA_CLICKACTIVE, 0);
  EXPECT_EQ(host.colourWindow.size(), 1u);  // not shown again
  EXPECT_EQ(got, (std::vector<std::pair<UINT, LPARAM>>{{0x5BA, LPARAM(t->m_hWnd)}, {0x5B8, LPARAM(RGB(200, 30, 60))}}));
  t->DestroyWindow();
  delete t;
  host.colourWnd = nullptr;
  ::DestroyWindow(spy);
}
