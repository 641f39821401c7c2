// The rich edit: formats of typed and selected text, the insertion format, selection and
// change notifications, and text and rich text streamed out and in. Rich text is checked
// with unrtf, an independent reader, then read back.
#include "comctl_test_util.h"

#include <richedit.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct Buffer {
  std::string data;
  size_t pos = 0;
  LONG chunk = 4096;  // the most one callback hands over
};

DWORD CALLBACK outCb(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG *pcb) {
  auto *b = (Buffer *)cookie;
  b->data.append((const char *)buf, cb);
  *pcb = cb;
  return 0;
}
DWORD CALLBACK inCb(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG *pcb) {
  auto *b = (Buffer *)cookie;
  LONG n = (LONG)std::min<size_t>({(size_t)cb, (size_t)b->chunk, b->data.size() - b->pos});
  memcpy(buf, b->data.data() + b->pos, n);
  b->pos += n;
  *pcb = n;
  return 0;
}

std::string streamOut(HWND re, WPARAM fmt) {
  Buffer b;
  EDITSTREAM es{(DWORD_PTR)&b, 0, outCb};
  SendMessageA(re, EM_STREAMOUT, fmt, (LPARAM)&es);
  return b.data;
}
LRESULT streamIn(HWND re, WPARAM fmt, const std::string &s, LONG chunk = 4096) {
  Buffer b{s, 0, chunk};
  EDITSTREAM es{(DWORD_PTR)&b, 0, inCb};
  return SendMessageA(re, EM_STREAMIN, fmt, (LPARAM)&es);
}

std::string run(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class RichEditTest : public ComctlTest {
 protected:
  HWND rich(DWORD style = ES_MULTILINE, int id = 9) {
    return make(RICHEDIT_CLASSA, style | WS_BORDER, 10, 10, 300, 120, id);
  }
  static void select(HWND re, LONG a, LONG b) {
    CHARRANGE cr{a, b};
    SendMessageA(re, EM_EXSETSEL, 0, (LPARAM)&cr);
  }
  static void setFormat(HWND re, DWORD mask, DWORD effects, LONG height = 0, COLORREF color = 0,
                        const char *face = nullptr, WPARAM scope = SCF_SELECTION) {
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    cf.yHeight = height;
    cf.crTextColor = color;
    if (face) strncpy(cf.szFaceName, face, sizeof cf.szFaceName - 1);
    SendMessageA(re, EM_SETCHARFORMAT, scope, (LPARAM)&cf);
  }
  static CHARFORMATA format(HWND re, LONG a, LONG b) {
    select(re, a, b);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    SendMessageA(re, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    return cf;
  }
  // A text of formatted runs made as a user would: type it, then format ranges.
  HWND formatted() {
    HWND re = rich();
    SetWindowTextA(re, "Plain bold italic under strike red Times caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80\r\nline two");
    setFormat(re, CFM_FACE | CFM_SIZE | CFM_COLOR, CFE_AUTOCOLOR, 200, 0, "Arial", SCF_ALL);
    const struct {
      LONG a, b;
      DWORD mask, effects;
      LONG height;
      COLORREF color;
      const char *face;
    } fmts[] = {
        {6, 10, CFM_BOLD, CFE_BOLD, 0, 0, nullptr},
        {11, 17, CFM_ITALIC, CFE_ITALIC, 0, 0, nullptr},
        {18, 23, CFM_UNDERLINE, CFE_UNDERLINE, 0, 0, nullptr},
        {24, 30, CFM_STRIKEOUT, CFE_STRIKEOUT, 0, 0, nullptr},
        {31, 34, CFM_COLOR, 0, 0, RGB(255, 0, 0), nullptr},
        {35, 40, CFM_FACE | CFM_SIZE, 0, 248, 0, "Times New Roman"},  // 12 points as the text tool writes it
        {41, 54, CFM_SIZE | CFM_BOLD, CFE_BOLD, 360, 0, nullptr},
    };
    for (auto &f : fmts) {
      select(re, f.a, f.b);
      setFormat(re, f.mask, f.effects, f.height, f.color, f.face);
    }
    return re;
  }
};

TEST_F(RichEditTest, SelectionFormatsShowWhatTheRangeShares) {
  HWND re = formatted();
  ASSERT_TRUE(re);
  CHARFORMATA bold = format(re, 6, 10);
  EXPECT_TRUE(bold.dwMask & CFM_BOLD);
  EXPECT_EQ(bold.dwEffects & (CFE_BOLD | CFE_ITALIC), (DWORD)CFE_BOLD);
  EXPECT_STREQ(bold.szFaceName, "Arial");
  EXPECT_EQ(bold.yHeight, 200);

  CHARFORMATA mixed = format(re, 8, 14);  // bold and italic parts
  EXPECT_FALSE(mixed.dwMask & CFM_BOLD);
  EXPECT_FALSE(mixed.dwMask & CFM_ITALIC);
  EXPECT_TRUE(mixed.dwMask & CFM_SIZE);

  CHARFORMATA red = format(re, 31, 34);
  EXPECT_TRUE(red.dwMask & CFM_COLOR);
  EXPECT_FALSE(red.dwEffects & CFE_AUTOCOLOR);
  EXPECT_EQ(red.crTextColor, RGB(255, 0, 0));

  CHARFORMATA times = format(re, 35, 40);
  EXPECT_STREQ(times.szFaceName, "Times New Roman");
  EXPECT_EQ(times.yHeight, 248);
  CHARFORMATA sizes = format(re, 38, 45);
  EXPECT_FALSE(sizes.dwMask & CFM_SIZE);
  EXPECT_FALSE(sizes.dwMask & CFM_FACE);

  // a face longer than the record holds is cut at a character boundary
  select(re, 0, 5);
  std::string longFace = std::string(29, 'x') + "\xC3\xA9\xC3\xA9";
  setFormat(re, CFM_FACE, 0, 0, 0, nullptr);
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE;
  memcpy(cf.szFaceName, longFace.data(), sizeof cf.szFaceName);  // no terminator in the record
  SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
  CHARFORMATA got = format(re, 0, 5);
  EXPECT_EQ(std::string(got.szFaceName), std::string(29, 'x') + "\xC3\xA9");
  // the control's font is the default format (and every character's)
  HFONT timesFont = CreateFontA(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
  SendMessageA(re, WM_SETFONT, (WPARAM)timesFont, TRUE);
  CHARFORMATA def{};
  def.cbSize = sizeof def;
  SendMessageA(re, EM_GETCHARFORMAT, SCF_DEFAULT, (LPARAM)&def);
  EXPECT_STREQ(def.szFaceName, "Times New Roman");
  EXPECT_EQ(def.yHeight, 240);
  EXPECT_TRUE(def.dwEffects & CFE_BOLD);
  EXPECT_STREQ(format(re, 6, 10).szFaceName, "Times New Roman");
  DeleteObject(timesFont);
  // a record smaller than CHARFORMATA is refused
  cf.cbSize = 40;
  EXPECT_FALSE(SendMessageA(re, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf));
}

TEST_F(RichEditTest, TypedTextTakesTheInsertionFormat) {
  HWND re = rich();
  SetFocus(re);
  LvDriverType("ab");
  pump();
  // bold set for the caret: what is typed next is bold; the text before is not
  select(re, 2, 2);
  setFormat(re, CFM_BOLD, CFE_BOLD);
  LvDriverType("cd");
  pump();
  // typing right after bold text continues bold; after moving into plain text it is plain
  select(re, 1, 1);
  LvDriverType("x");
  pump();
  char buf[16];
  GetWindowTextA(re, buf, sizeof buf);
  EXPECT_STREQ(buf, "axbcd");
  const struct {
    LONG a;
    bool bold;
  } want[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}};
  for (auto &w : want) EXPECT_EQ((format(re, w.a, w.a + 1).dwEffects & CFE_BOLD) != 0, w.bold) << w.a;
  // replacing a selection keeps the format of the text replaced
  select(re, 3, 5);
  SendMessageA(re, EM_REPLACESEL, TRUE, (LPARAM) "ZZZ");
  EXPECT_TRUE(format(re, 3, 6).dwEffects & CFE_BOLD);
  // backspace removes the format with the character
  select(re, 6, 6);
  SetFocus(re);
  LvDriverKeyPress(VK_BACK);
  pump();
  GetWindowTextA(re, buf, sizeof buf);
  EXPECT_STREQ(buf, "axbZZ");
  EXPECT_TRUE(format(re, 3, 5).dwEffects & CFE_BOLD);
  CHARFORMATA plain = format(re, 0, 3);
  EXPECT_TRUE(plain.dwMask & CFM_BOLD);
  EXPECT_FALSE(plain.dwEffects & CFE_BOLD);
}

TEST_F(RichEditTest, ChangeAndSelectionReportsFollowTheEventMask) {
  HWND re = rich();
  std::vector<std::string> seen;
  g_log.onNotify = [&](NMHDR *n) -> LRESULT {
    if (n->code == EN_SELCHANGE) {
      auto *sc = (SELCHANGE *)n;
      seen.push_back("sel " + std::to_string(sc->chrg.cpMin) + "-" + std::to_string(sc->chrg.cpMax));
    }
    return 0;
  };
  SetFocus(re);
  LvDriverType("a");
  pump();
  auto changes = [] {
    int n = 0;
    for (auto &l : g_log.lines) n += l == "command 9 " + std::to_string(EN_CHANGE);
    return n;
  };
  EXPECT_EQ(changes(), 0);  // no events asked for
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(SendMessageA(re, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE), (LRESULT)ENM_NONE);
  LvDriverType("b");
  pump();
  EXPECT_EQ(changes(), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"sel 2-2"}));
  select(re, 0, 2);
  select(re, 0, 2);  // no move, no report
  EXPECT_EQ(seen.back(), "sel 0-2");
  EXPECT_EQ(seen.size(), 2u);
  CHARRANGE cr{};
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
  EXPECT_EQ(cr.cpMin, 0);
  EXPECT_EQ(cr.cpMax, 2);
  EXPECT_EQ(SendMessageA(re, EM_SELECTIONTYPE, 0, 0), SEL_TEXT);
  char sel[8];
  EXPECT_EQ(SendMessageA(re, EM_GETSELTEXT, 0, (LPARAM)sel), 2);
  EXPECT_STREQ(sel, "ab");
  // select all, and the caret at the end
  select(re, 0, -1);
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
  EXPECT_EQ(cr.cpMax, 2);
  select(re, -1, 0);
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
  EXPECT_EQ(cr.cpMin, 2);
  EXPECT_EQ(cr.cpMax, 2);

  // loading a content through a stream is no change of the user's; pasting is
  int before = changes();
  streamIn(re, SF_RTF, "{\\rtf1 loaded}");
  EXPECT_EQ(changes(), before);
  select(re, 0, 6);
  SendMessageA(re, WM_COPY, 0, 0);
  SendMessageA(re, WM_PASTE, 0, 0);
  EXPECT_EQ(changes(), before + 1);
}

TEST_F(RichEditTest, RichTextReadByUnrtfAndReadBackUnchanged) {
  HWND re = formatted();
  std::string rtf = streamOut(re, SF_RTF);
  ASSERT_EQ(rtf.compare(0, 6, "{\\rtf1"), 0);
  for (unsigned char c : rtf) ASSERT_LT(c, 0x80) << "rich text is 7-bit";
  EXPECT_NE(rtf.find("\\u233?"), std::string::npos);
  EXPECT_NE(rtf.find("\\u8364?"), std::string::npos);
  EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos);  // U+1F600 as two UTF-16 units

  char path[] = "/tmp/lvrichXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    std::ofstream f(path, std::ios::binary);
    f << rtf;
  }
  std::string text = run(std::string("unrtf --text ") + path + " 2>/dev/null");
  EXPECT_NE(text.find("Plain bold italic under strike red Times caf"), std::string::npos) << text;
  EXPECT_NE(text.find("line two"), std::string::npos);
  std::string html = run(std::string("unrtf --html ") + path + " 2>/dev/null");
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
  EXPECT_NE(html.find("<i>italic</i>"), std::string::npos);
  EXPECT_NE(html.find("<u>under</u>"), std::string::npos);
  EXPECT_NE(html.find("<s>strike</s>"), std::string::npos);
  EXPECT_NE(html.find("#ff0000"), std::string::npos);
  EXPECT_NE(html.find("Times New Roman"), std::string::npos);
  EXPECT_NE(html.find("caf&eacute;"), std::string::npos);
  unlink(path);

  // read back in pieces of 7 bytes: the same text, the same formats, the same rich text
  HWND back = rich(ES_MULTILINE, 10);
  EXPECT_GT(streamIn(back, SF_RTF, rtf, 7), 0);
  char a[128], b[128];
  GetWindowTextA(re, a, sizeof a);
  GetWindowTextA(back, b, sizeof b);
  EXPECT_STREQ(a, b);
  EXPECT_EQ(streamOut(back, SF_RTF), rtf);
  LONG n = (LONG)strlen(a);
  for (LONG i = 0; i < n; i++) {
    CHARFORMATA x = format(re, i, i + 1), y = format(back, i, i + 1);
    EXPECT_EQ(0, memcmp(&x, &y, sizeof x)) << i;
  }
}

TEST_F(RichEditTest, PlainTextAndSelectionsStream) {
  HWND re = rich();
  EXPECT_EQ(streamIn(re, SF_TEXT, "one\r\ntwo {\\b not rtf}"), 21);
  char buf[64];
  GetWindowTextA(re, buf, sizeof buf);
  EXPECT_STREQ(buf, "one\r\ntwo {\\b not rtf}");
  select(re, 5, 8);
  EXPECT_EQ(streamOut(re, SF_TEXT | SFF_SELECTION), "two");
  // the selection is replaced by streamed rich text; the rest keeps its format
  setFormat(re, CFM_ITALIC, CFE_ITALIC, 0, 0, nullptr, SCF_ALL);
  select(re, 5, 8);
  streamIn(re, SF_RTF | SFF_SELECTION, "{\\rtf1{\\fonttbl{\\f0 Courier New;}}\\f0\\b 2}");
  GetWindowTextA(re, buf, sizeof buf);
  EXPECT_STREQ(buf, "one\r\n2 {\\b not rtf}");
  CHARFORMATA two = format(re, 5, 6);
  EXPECT_TRUE(two.dwEffects & CFE_BOLD);
  EXPECT_STREQ(two.szFaceName, "Courier New");
  EXPECT_TRUE(format(re, 0, 3).dwEffects & CFE_ITALIC);
  // a callback that fails stops the stream and is reported
  EDITSTREAM es{0, 0, [](DWORD_PTR, LPBYTE, LONG, LONG *) -> DWORD { return 5; }};
  SendMessageA(re, EM_STREAMOUT, SF_TEXT, (LPARAM)&es);
  EXPECT_EQ(es.dwError, 5u);
}

TEST_F(RichEditTest, RunsAreDrawnInTheirFormatsAndClicksFollowThem) {
  HWND re = rich();
  SetWindowTextA(re, "small BIG\r\nnext");
  select(re, 6, 9);
  setFormat(re, CFM_SIZE | CFM_COLOR, 0, 720, RGB(255, 0, 0));  // 36 points, red
  select(re, 0, 0);
  paint();
  RECT rc;
  GetClientRect(re, &rc);
  // red only where the big run is: right of the small words, in the first (tall) line
  int redLeft = rc.right, redBottom = 0;
  for (int y = 0; y < rc.bottom; y++)
    for (int x = 0; x < rc.right; x++) {
      COLORREF c = px(re, x, y);
      if (GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) < 80) {
        redLeft = std::min(redLeft, x);
        redBottom = std::max(redBottom, y);
      }
    }
  EXPECT_GT(redLeft, 20);
  EXPECT_GT(redBottom, 30);  // taller than a 10-point line

  // a click 40 pixels down is still on the tall first line; at the far right it puts the
  // caret at that line's end
  const struct {
    int y;
    LONG caret;
  } clicks[] = {{40, 9}, {rc.bottom - 50 > 60 ? 60 : rc.bottom - 2, 15}};
  for (auto &c : clicks) {
    POINT p = screen(re, rc.right - 4, c.y);
    LvDriverClick(p.x, p.y);
    pump();
    CHARRANGE cr{};
    SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
    EXPECT_EQ(cr.cpMin, c.caret) << c.y;
    EXPECT_EQ(cr.cpMax, c.caret) << c.y;
  }

  // an own background colour; the wheel scrolls the lines (a click at the top then lands
  // on a later line)
  SendMessageA(re, EM_SETBKGNDCOLOR, 0, RGB(0, 0, 128));
  std::string many;
  for (int i = 0; i < 30; i++) many += "line\r\n";
  SetWindowTextA(re, many.c_str());
  paint();
  EXPECT_EQ(px(re, rc.right - 2, rc.bottom - 2), RGB(0, 0, 128));
  SendMessageA(re, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-120), 0);
  POINT p = screen(re, 1, 3);
  LvDriverClick(p.x, p.y);
  pump();
  CHARRANGE cr{};
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
  EXPECT_EQ(cr.cpMin % 6, 0);
  EXPECT_GE(cr.cpMin, 6 * 3);

  // a line longer than a control that scrolls sideways: the view follows the caret to its
  // end, where a click near the right edge lands
  DestroyWindow(re);
  re = rich(ES_MULTILINE | ES_AUTOHSCROLL);
  std::string longLine(200, 'w');
  SetWindowTextA(re, longLine.c_str());
  SetFocus(re);
  LvDriverKeyPress(VK_END);
  pump();
  p = screen(re, rc.right - 3, 10);
  LvDriverClick(p.x, p.y);
  pump();
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
  EXPECT_GT(cr.cpMin, 150);
}

// Without sideways scrolling the lines wrap at the control's width, between words, and a
// click on a later line finds its words; with it, the text stays on one line.
TEST_F(RichEditTest, LongLinesWrapUnlessTheStyleScrollsSideways) {
  const struct {
    DWORD style;
    bool wraps;
  } cases[] = {{ES_MULTILINE, true}, {ES_MULTILINE | ES_AUTOHSCROLL, false}, {ES_MULTILINE | WS_HSCROLL, false}};
  std::string words;
  for (int i = 0; i < 40; i++) words += "word ";
  words += "end";
  for (auto &c : cases) {
    HWND re = rich(c.style);
    SetWindowTextA(re, words.c_str());
    select(re, 0, 0);
    paint();
    RECT rc;
    GetClientRect(re, &rc);
    // the rows that show ink, and the rightmost ink
    int lowest = -1, rightmost = -1;
    for (int y = 0; y < rc.bottom; y++)
      for (int x = 0; x < rc.right; x++) {
        COLORREF p = px(re, x, y);
        if (GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100) {
          lowest = std::max(lowest, y);
          rightmost = std::max(rightmost, x);
        }
      }
    ASSERT_GE(lowest, 0) << c.style;
    if (c.wraps) {
      EXPECT_GT(lowest, 40) << "three lines or more";
      EXPECT_LT(rightmost, rc.right - 2) << "no word cut at the edge";
      // a click at the start of the second line lands on a word's first letter
      POINT p = screen(re, 3, 22);
      LvDriverClick(p.x, p.y);
      pump();
      CHARRANGE cr{};
      SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
      EXPECT_GT(cr.cpMin, 0);
      EXPECT_EQ(cr.cpMin % 5, 0) << cr.cpMin;
    } else {
      EXPECT_LT(lowest, 22) << c.style << ": one line";
    }
    DestroyWindow(re);
  }
  // the lines follow the width: a line that fits wraps once the control is made narrower,
  // and the caret at its end is kept in sight below
  HWND re = rich();
  SetWindowTextA(re, "word word end");
  select(re, 13, 13);
  paint();
  RECT rc;
  GetClientRect(re, &rc);
  const auto lowest = [&] {
    int y0 = -1;
    for (int y = 0; y < rc.bottom; y++)
      for (int x = 0; x < rc.right; x++) {
        COLORREF p = px(re, x, y);
        if (GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100) y0 = y;
      }
    return y0;
  };
  EXPECT_LT(lowest(), 22) << "one line";
  SetWindowPos(re, nullptr, 0, 0, 60, 120, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(re, &rc);
  select(re, 0, 0);
  select(re, 13, 13);
  paint();
  EXPECT_GT(lowest(), 22) << "wrapped at the narrower width";
  DestroyWindow(re);
}

// With a vertical scroll bar the bar shows the part in view and scrolls the lines: its arrow
// and page moves, the caret taken to the end; wrapped lines never move sideways with the caret.
TEST_F(RichEditTest, TheScrollBarShowsAndMovesTheLines) {
  HWND re = rich(ES_MULTILINE | WS_VSCROLL);
  std::string many;
  for (int i = 0; i < 30; i++) many += "line " + std::to_string(i) + " with a good many words in it that wrap at the right edge of the control\r\n";
  SetWindowTextA(re, many.c_str());
  select(re, 0, 0);
  paint();
  pump();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(re, SB_VERT, &si));
  RECT rc;
  GetClientRect(re, &rc);
  EXPECT_EQ(si.nPos, 0);
  EXPECT_EQ(si.nPage, UINT(rc.bottom));
  EXPECT_GT(si.nMax, 4 * rc.bottom) << "the whole text's height";
  // a line down, then a page down: the first line in view is a later one (a click at the top
  // lands there), and the bar follows
  SendMessageA(re, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessageA(re, WM_VSCROLL, SB_PAGEDOWN, 0);
  paint();
  ASSERT_TRUE(GetScrollInfo(re, SB_VERT, &si));
  EXPECT_GT(si.nPos, rc.bottom / 2);
  POINT p = screen(re, 3, 3);
  LvDriverClick(p.x, p.y);
  pump();
  CHARRANGE cr{};
  SendMessageA(re, EM_EXGETSEL, 0, (LPARAM)&cr);
  EXPECT_GT(cr.cpMin, 60);
  // Ctrl+End takes the caret and the view to the end, the bar to its bottom, the lines at
  // their left margin (the first letters of a line drawn at its left)
  SetFocus(re);
  LvDriverKeyCombo(VK_CONTROL, VK_END);
  pump();
  paint();
  ASSERT_TRUE(GetScrollInfo(re, SB_VERT, &si));
  EXPECT_GE(si.nPos + int(si.nPage), si.nMax - 2);
  int leftmost = rc.right;
  for (int y = 0; y < rc.bottom; y++)
    for (int x = 0; x < rc.right; x++) {
      COLORREF c = px(re, x, y);
      if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) leftmost = std::min(leftmost, x);
    }
  EXPECT_LT(leftmost, 6) << "the wrapped lines scrolled sideways";
  SendMessageA(re, WM_VSCROLL, SB_TOP, 0);
  ASSERT_TRUE(GetScrollInfo(re, SB_VERT, &si));
  EXPECT_EQ(si.nPos, 0);
  DestroyWindow(re);
}

TEST_F(RichEditTest, CopyAndPasteKeepTheFormats) {
  HWND re = formatted();
  select(re, 6, 17);  // "bold italic"
  SendMessageA(re, WM_COPY, 0, 0);
  // the text is there for every program, the rich text for rich edits
  ASSERT_TRUE(OpenClipboard(host));
  HANDLE g = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(g);
  EXPECT_STREQ((const char *)GlobalLock(g), "bold italic");
  GlobalUnlock(g);
  CloseClipboard();
  EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormatA("Rich Text Format")));

  HWND other = rich(ES_MULTILINE, 11);
  SetWindowTextA(other, "x");
  select(other, 1, 1);
  SendMessageA(other, WM_PASTE, 0, 0);
  char buf[32];
  GetWindowTextA(other, buf, sizeof buf);
  EXPECT_STREQ(buf, "xbold italic");
  CHARRANGE cr{};
  SendMessageA(other, EM_EXGETSEL, 0, (LPARAM)&cr);
  EXPECT_EQ(cr.cpMin, 12);  // the caret after what was pasted
  EXPECT_TRUE(SendMessageA(other, EM_GETMODIFY, 0, 0));
  EXPECT_EQ(format(other, 1, 5).dwEffects & (CFE_BOLD | CFE_ITALIC), (DWORD)CFE_BOLD);
  EXPECT_EQ(format(other, 6, 12).dwEffects & (CFE_BOLD | CFE_ITALIC), (DWORD)CFE_ITALIC);

  // cutting takes the text away with its formats; undoing brings both back
  select(re, 6, 10);
  SendMessageA(re, WM_CUT, 0, 0);
  GetWindowTextA(re, buf, 12);
  EXPECT_STREQ(buf, "Plain  ital");
  EXPECT_FALSE(format(re, 6, 8).dwEffects & CFE_BOLD);
  SendMessageA(re, EM_UNDO, 0, 0);
  GetWindowTextA(re, buf, 12);
  EXPECT_STREQ(buf, "Plain bold ");
  EXPECT_TRUE(format(re, 6, 10).dwEffects & CFE_BOLD);
  EXPECT_FALSE(format(re, 0, 5).dwEffects & CFE_BOLD);
}

// Ctrl+Z after a run of Backspaces, of Delete or of typing takes the whole run back, and the
// letters it brings back have their own formats again; a second Ctrl+Z takes the undo back.
TEST_F(RichEditTest, UndoOfARunOfKeysBringsBackTheFormatsToo) {
  const struct {
    const char *name;
    LONG caret;
    UINT key;  // pressed three times; 0: "xyz" typed over the selection from caret to caret + 3
    const char *edited;
  } cases[] = {
      {"Backspace", 10, VK_BACK, "Plain b italic"},
      {"Delete", 6, VK_DELETE, "Plain d italic"},
      {"typing over", 6, 0, "Plain xyzd italic"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    HWND re = formatted();
    SetFocus(re);
    select(re, c.caret, c.key ? c.caret : c.caret + 3);
    if (c.key) {
      for (int i = 0; i < 3; ++i) LvDriverKeyPress(c.key);
    } else {
      LvDriverType("xyz");
    }
    pump();
    char buf[24] = "";
    GetWindowTextA(re, buf, (int)strlen(c.edited) + 1);
    EXPECT_STREQ(buf, c.edited);
    LvDriverKeyCombo(VK_CONTROL, 'Z');
    pump();
    GetWindowTextA(re, buf, 18);
    EXPECT_STREQ(buf, "Plain bold italic");
    for (LONG i = 6; i < 10; ++i) EXPECT_TRUE(format(re, i, i + 1).dwEffects & CFE_BOLD) << "letter " << i;
    EXPECT_FALSE(format(re, 0, 5).dwEffects & CFE_BOLD);
    EXPECT_TRUE(format(re, 11, 17).dwEffects & CFE_ITALIC);
    SetFocus(re);
    LvDriverKeyCombo(VK_CONTROL, 'Z');
    pump();
    GetWindowTextA(re, buf, (int)strlen(c.edited) + 1);
    EXPECT_STREQ(buf, c.edited) << "the second Ctrl+Z";
    DestroyWindow(re);
  }
}

// What can be read of damaged rich text is kept; nothing else happens.
TEST_F(RichEditTest, DamagedRichTextGivesWhatCanBeRead) {
  const struct {
    std::string in;
    const char *text;
  } cases[] = {
      {"{\\rtf1 abc", "abc"},                                        // never closed
      {"{\\rtf1 a}}}}b{c", "abc"},                                   // closed too often
      {"{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(3, '}'), "deep"},
      {"{\\rtf1\\fs99999999999999999999 big\\u99999999999999?x}", "big\xEF\xBF\xBFx"},
      {"{\\rtf1 cut\\'4", "cut"},
      {"{\\rtf1 hex\\'zz!}", "hexzz!"},
      {"{\\rtf1 end\\", "end"},
      {"{\\rtf1 half\\u", "half"},
      {"{\\rtf1 lone\\u-10179?}", "lone"},
      {"{\\rtf1 {\\*\\unknown skipped}{\\fonttbl{\\f0 A;}}kept}", "kept"},
      {"{\\rtf1 \\'e9t\\'80}", "\xC3\xA9t\xE2\x82\xAC"},
      {"plain, not rich", "plain, not rich"},
      {"", ""},
  };
  for (auto &c : cases) {
    HWND re = rich();
    streamIn(re, SF_RTF, c.in);
    std::string got(1024, '\0');
    got.resize(GetWindowTextA(re, got.data(), (int)got.size()));
    EXPECT_EQ(got, c.text) << c.in.substr(0, 60);
    CHARFORMATA f = format(re, 0, 3);
    EXPECT_GT(f.yHeight, 0);
    EXPECT_LE(f.yHeight, 163840);
    DestroyWindow(re);
  }
}

}  // namespace
