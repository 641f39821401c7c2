// Rich text out and in. The writer puts every run after \plain with its whole format, so a
// run reads back exactly whatever came before it; a height that half-points cannot carry
// exactly adds \lvtwips (a word other readers skip, as unknown control words are skipped).
// The reader is a single pass over the bytes with a bounded stack of group states.
#include "richedit_rtf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

namespace lvrich {

namespace {

// Turns formatted runs into RTF and RTF back into runs. writeRtf goes over the runs twice: first
// to collect fonts and colours into tables, because those tables stand ahead of the text, then to
// emit each run by table index. readRtf separates plain text from markup; for markup, Reader hands
// each byte to open, close, control or chars. The dest of the current group decides whether a
// character ends up in a run, in a font name, in a colour entry or nowhere. skip_, star_ and
// first_ carry facts from one token to the next, so the order in which they are set and cleared
// matters.
constexpr uint32_t kBold = 0x1, kItalic = 0x2, kUnderline = 0x4, kStrike = 0x8, kProtected = 0x10;
// This bit lies above the 24 bits of a colour, so the reader's colour table can also use it as an
// entry that no red, green and blue mix can equal.
constexpr uint32_t kAutoColor = 0x40000000;
constexpr int kMaxDepth = 256;
constexpr int32_t kMaxTwips = 163840;

// Windows-1252 characters 0x80..0x9F (0 where the code page has none).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes from 0xA0 up equal their Unicode code points, so only 0x80..0x9F need the table: 0x80
// gives 0x20AC, while the unassigned 0x81 gives U+FFFD.
uint32_t fromCp1252(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : 0xFFFD;
  return b;
}

void putUtf8(std::string &s, uint32_t cp) {
  // Surrogates and values past 0x10FFFF have no valid UTF-8 form; replacing them keeps the output
  // decodable by utf8At.
  if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
  if (cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) s.push_back((char)cp);
  else if (cp < 0x800) s.push_back((char)(0xC0 | (cp >> 6))), s.push_back((char)(0x80 | (cp & 0x3F)));
  else if (cp < 0x10000)
    s.push_back((char)(0xE0 | (cp >> 12))), s.push_back((char)(0x80 | ((cp >> 6) & 0x3F))),
        s.push_back((char)(0x80 | (cp & 0x3F)));
  else
    s.push_back((char)(0xF0 | (cp >> 18))), s.push_back((char)(0x80 | ((cp >> 12) & 0x3F))),
        s.push_back((char)(0x80 | ((cp >> 6) & 0x3F))), s.push_back((char)(0x80 | (cp & 0x3F)));
}

// Decodes one UTF-8 character at s[i]; answers its length (0 when the bytes are not UTF-8).
size_t utf8At(const char *s, size_t n, size_t i, uint32_t *cp) {
  auto b = (uint8_t)s[i];
  // The leading bits give the length: 0xE2 >> 4 is 14, so three bytes. A stray continuation byte
  // matches no pattern and gets 0. The caller must pass i below n, since s[i] is read before any
  // bounds check.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (!len || i + len > n) return 0;
  uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < len; k++) {
    auto t = (uint8_t)s[i + k];
    if ((t & 0xC0) != 0x80) return 0;
    c = (c << 6) | (t & 0x3F);
  }
  // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes to 0,
  // below 0x80, and is refused. *cp is written only on success, so callers must supply their own
  // value when 0 comes back.
  static const uint32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < minOf[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  *cp = c;
  return len;
}

// ---- writing ----

void escapeText(std::string &out, const std::string &t, bool inTable) {
  size_t n = t.size();
  for (size_t i = 0; i < n;) {
    char c = t[i];
    // The reader ignores raw line breaks, so a paragraph end must become \par; the CR after it
    // ends the word and is then dropped. In a font name \par and \tab would be ignored as unknown
    // words, so there these characters go out as hex escapes.
    if (!inTable && c == '\r' && i + 1 < n && t[i + 1] == '\n') {
      i += 2;
      out += "\\par\r\n";
      continue;
    }
    // a lone carriage return or line feed goes out as the character itself (below)
    auto b = (uint8_t)c;
    if (c == '\\' || c == '{' || c == '}') {
      out.push_back('\\');
      out.push_back(c);
      i++;
    } else if (c == '\t' && !inTable) {
      // The trailing space belongs to the control word and is eaten by the reader; without it a
      // following letter would join the word.
      out += "\\tab ";
      i++;
    } else if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
      i++;
    } else if (b < 0x80) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\'%02x", b);
      out += hex;
      i++;
    } else {
      uint32_t cp = 0xFFFD;
      size_t len = utf8At(t.data(), n, i, &cp);
      // A byte that is not UTF-8 advances by one and goes out as U+FFFD, so the loop always moves
      // on.
      i += len ? len : 1;
      auto unit = [&](uint32_t u) {
        char buf[16];
        snprintf(buf, sizeof buf, "\\u%d?", (int)(int16_t)(uint16_t)u);
        out += buf;
      };
      if (cp >= 0x10000) {
        cp -= 0x10000;
        unit(0xD800 + (cp >> 10));
        unit(0xDC00 + (cp & 0x3FF));
      } else {
        unit(cp);
      }
    }
  }
}

// The family sits in the high four bits of pitch and the pitch itself in the low two.
// Reader::onWord maps the same words back to the same values, so the two lists must change
// together.
const char *familyWord(uint8_t pitch) {
  switch (pitch & 0xF0) {
    case 0x10: return "froman";
    case 0x20: return "fswiss";
    case 0x30: return "fmodern";
    case 0x40: return "fscript";
    case 0x50: return "fdecor";
  }
  return "fnil";
}

}  // namespace

std::string writeRtf(const std::vector<Run> &runs) {
  struct FontKey {
    std::string face;
    uint8_t charset, pitch;
    bool operator==(const FontKey &o) const { return face == o.face && charset == o.charset && pitch == o.pitch; }
  };
  std::vector<FontKey> fonts;
  std::vector<uint32_t> colors;
  // Gives the index of the run's font, adding it on first sight. Face, charset and pitch must all
  // match, so one face with two charsets takes two entries.
  auto fontOf = [&](const Format &f) {
    FontKey k{f.face, f.charset, f.pitch};
    auto it = std::find(fonts.begin(), fonts.end(), k);
    if (it != fonts.end()) return (int)(it - fonts.begin());
    fonts.push_back(k);
    return (int)fonts.size() - 1;
  };
  // Index 0 means the automatic colour, so real colours count from 1: the first one stored is
  // \cf1.
  auto colorOf = [&](const Format &f) {
    if (f.effects & kAutoColor) return 0;
    uint32_t c = f.color & 0xFFFFFF;
    auto it = std::find(colors.begin(), colors.end(), c);
    if (it != colors.end()) return (int)(it - colors.begin()) + 1;
    colors.push_back(c);
    return (int)colors.size();
  };
  std::vector<std::pair<int, int>> idx;
  for (auto &r : runs) idx.push_back({fontOf(r.format), colorOf(r.format)});
  // With no runs the table would be empty and \deff0 would point at nothing, so a default format
  // supplies font 0.
  if (fonts.empty()) fontOf(Format{});

  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
  char buf[96];
  for (size_t i = 0; i < fonts.size(); i++) {
    // An entry for Arial with pitch 0x22 and charset 0 becomes {\f0\fswiss\fprq2\fcharset0
    // Arial;}. The face goes through escapeText rather than buf, as its length has no bound.
    snprintf(buf, sizeof buf, "{\\f%d\\%s", (int)i, familyWord(fonts[i].pitch));
    out += buf;
    if (fonts[i].pitch & 3) {
      snprintf(buf, sizeof buf, "\\fprq%d", fonts[i].pitch & 3);
      out += buf;
    }
    snprintf(buf, sizeof buf, "\\fcharset%d ", fonts[i].charset);
    out += buf;
    escapeText(out, fonts[i].face, true);
    out += ";}";
  }
  out += "}\r\n";
  if (!colors.empty()) {
    // The lone ';' is entry 0, the automatic colour; it keeps the numbers from colorOf in step
    // with the reader's table.
    out += "{\\colortbl ;";
    for (uint32_t c : colors) {
      snprintf(buf, sizeof buf, "\\red%u\\green%u\\blue%u;", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      out += buf;
    }
    out += "}\r\n";
  }
  out += "\\viewkind4\\pard";
  for (size_t i = 0; i < runs.size(); i++) {
    const Format &f = runs[i].format;
    int32_t h = std::clamp<int32_t>(f.height, 0, kMaxTwips);
    // \fs counts half-points of 10 twips, rounded to the nearest. A height of 205 gives \fs21 and
    // then \lvtwips205; the exact word must come second because the reader lets the later one win.
    snprintf(buf, sizeof buf, "\\plain\\f%d\\fs%d", idx[i].first, (h + 5) / 10);
    out += buf;
    if (h % 10) {
      snprintf(buf, sizeof buf, "\\lvtwips%d", h);
      out += buf;
    }
    if (f.effects & kBold) out += "\\b";
    if (f.effects & kItalic) out += "\\i";
    if (f.effects & kUnderline) out += "\\ul";
    if (f.effects & kStrike) out += "\\strike";
    if (f.effects & kProtected) out += "\\protect";
    // Nothing is written for index 0, as the \plain before it has already set the automatic
    // colour.
    if (idx[i].second) {
      snprintf(buf, sizeof buf, "\\cf%d", idx[i].second);
      out += buf;
    }
    if (f.offset) {
      // half-points; a remainder of twips is kept exactly as with the height
      int32_t o = std::clamp<int32_t>(f.offset, -kMaxTwips, kMaxTwips);
      // The direction is in the word and the number is the size without its sign, cut to
      // half-points: -35 gives \dn3, then \lvoffset-35, which restores the exact signed value.
      snprintf(buf, sizeof buf, o > 0 ? "\\up%d" : "\\dn%d", std::abs(o) / 10);
      out += buf;
      if (o % 10) {
        snprintf(buf, sizeof buf, "\\lvoffset%d", o);
        out += buf;
      }
    }
    // Ends the last control word. Without it the text "old" after \b would read as the word \bold;
    // a space that starts the text itself survives, since the reader eats just one.
    out += ' ';
    escapeText(out, runs[i].text, false);
  }
  out += "}\r\n";
  return out;
}

// ---- reading ----

namespace {

// Where the characters of a group go. Nested groups inherit it, so everything inside a skipped
// group is skipped too.
enum class Dest { Text, FontTable, ColorTable, Skip };

struct State {
  Format f;
  Dest dest = Dest::Text;
  int uc = 1;
};

struct FontDef {
  std::string face;
  uint8_t charset = 1, pitch = 0;
};

// Groups whose content is not body text even when no \* marks them. onWord asks this only for a
// group's first word, so the same word later in a group has no such effect.
bool skippedDestination(const std::string &w) {
  static const char *const names[] = {
      "info",     "stylesheet", "pict",      "object",      "header",      "footer",     "headerl",
      "headerr",  "headerf",    "footerl",   "footerr",     "footerf",     "footnote",   "fldinst",
      "listtable", "listoverridetable", "rsidtbl", "generator", "themedata", "colorschememapping",
      "latentstyles", "datastore", "xmlnstbl", "filetbl", "revtbl", "pgdsctbl", "mmathPr", "nonshppict",
      "shp",      "annotation", "atnid",     "atnauthor",   "bkmkstart",   "bkmkend",    "author",
      "operator", "title",      "subject",   "keywords",    "comment",     "doccomm",    "panose",
      "falt",     "fontemb",    "fontfile",  "xe",          "tc",          "txe",        "template"};
  for (const char *n : names)
    if (w == n) return true;
  return false;
}

class Reader {
 public:
  Reader(const char *d, size_t n, const Format &base) : d_(d), n_(n), base_(base) {}

  std::vector<Run> run() {
    State s;
    s.f = base_;
    // The bottom state belongs to no brace and is never popped, so st() always has an element to
    // return.
    stack_.push_back(s);
    while (pos_ < n_) {
      char c = d_[pos_++];
      switch (c) {
        case '{': open(); break;
        case '}': close(); break;
        case '\\': control(); break;
        case '\r':
        case '\n': break;
        case '\t': chars(0x09); break;
        default:
          if ((uint8_t)c >= 0x80) {
            // raw bytes: UTF-8 when they form it, else the ANSI code page
            uint32_t cp;
            // pos_ is already past the first byte, hence pos_ - 1 here and len - 1 below.
            size_t len = utf8At(d_, n_, pos_ - 1, &cp);
            if (len) pos_ += len - 1;
            else cp = fromCp1252((uint8_t)c);
            chars(cp);
          } else {
            chars((uint8_t)c);
          }
      }
    }
    return std::move(runs_);
  }

 private:
  State &st() { return stack_.back(); }

  void open() {
    // A fallback does not reach across a brace, so a count still open ends here and in close.
    skip_ = 0;
    // Past the limit groups are counted, not stored; their content is read in the deepest stored
    // state, and close uses the count to match the braces in the right order.
    if ((int)stack_.size() >= kMaxDepth) {
      overflow_++;
      return;
    }
    State s = st();
    stack_.push_back(s);
    star_ = false;
    first_ = true;
  }

  void close() {
    skip_ = 0;
    if (overflow_) {
      overflow_--;
      return;
    }
    if (stack_.size() <= 1) return;  // an extra closing brace: nothing to close
    Dest was = st().dest;
    stack_.pop_back();
    // Closing an entry's own group inside the table stores a font that lacks its ';'. If the ';'
    // was there, fontNum_ is already -1 and endFont stores nothing. A skipped group nested in the
    // entry does not count, because its dest was Skip.
    if (was == Dest::FontTable && st().dest == Dest::FontTable) endFont();
    first_ = false;
  }

  // a control word or symbol after the backslash
  void control() {
    if (pos_ >= n_) return;  // cut at the end
    char c = d_[pos_];
    if (!isalpha((unsigned char)c)) {
      pos_++;
      symbol(c);
      if (c != '*') first_ = false;  // the word after \* is still the group's first
      return;
    }
    std::string word;
    while (pos_ < n_ && isalpha((unsigned char)d_[pos_])) {
      // Letters past 32 are consumed but not kept. A word cut this way matches no known word,
      // since all of those are shorter.
      if (word.size() < 32) word.push_back(d_[pos_]);
      pos_++;
    }
    bool hasNum = false, neg = false;
    int64_t num = 0;
    // A '-' is a sign only when a digit follows; otherwise it stays in the input as text.
    if (pos_ < n_ && d_[pos_] == '-' && pos_ + 1 < n_ && isdigit((unsigned char)d_[pos_ + 1])) {
      neg = true;
      pos_++;
    }
    while (pos_ < n_ && isdigit((unsigned char)d_[pos_])) {
      hasNum = true;
      // Stops growing once past the 32-bit limit while still consuming digits. The 64-bit type
      // holds the last step, and the min below brings the value back into range.
      if (num < 0x7FFFFFFF) num = num * 10 + (d_[pos_] - '0');
      pos_++;
    }
    num = std::min<int64_t>(num, 0x7FFFFFFF);
    if (neg) num = -num;
    if (pos_ < n_ && d_[pos_] == ' ') pos_++;
    bool first = first_;
    first_ = false;
    if (skip_ > 0 && word != "u") {  // a fallback of \u being skipped
      skip_--;
      return;
    }
    onWord(word, hasNum, (int32_t)num, first);
  }

  void symbol(char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}': chars((uint8_t)c); break;
      case '\'': {
        auto hex = [](char h) -> int {
          if (h >= '0' && h <= '9') return h - '0';
          h = (char)tolower((unsigned char)h);
          return h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
        };
        if (pos_ + 2 > n_) {
          pos_ = n_;
          return;
        }
        int a = hex(d_[pos_]), b = hex(d_[pos_ + 1]);
        if (a < 0 || b < 0) return;  // not an escape after all: the characters are read as they are
        pos_ += 2;
        chars(fromCp1252((uint8_t)(a * 16 + b)));
        break;
      }
      case '~': chars(0xA0); break;
      case '_': chars('-'); break;
      case '*': star_ = true; break;
      case '\r':
      // A backslash before a raw line break means the same as \par.
      case '\n': onWord("par", false, 0, false); break;
      case '-':  // optional hyphen
      default: break;
    }
  }

  void onWord(const std::string &w, bool hasNum, int32_t n, bool first) {
    State &s = st();
    if (s.dest == Dest::Skip) return;
    if (first && (star_ || skippedDestination(w))) {
      // \* marks a destination that a reader may skip if it does not know it. The three words
      // named here are understood or hold visible text, so they are read on despite the mark.
      if (star_ && w != "fldrslt" && !(w == "fonttbl" || w == "colortbl")) {
        s.dest = Dest::Skip;
        return;
      }
      if (skippedDestination(w)) {
        s.dest = Dest::Skip;
        return;
      }
    }
    star_ = false;
    if (w == "fonttbl") {
      s.dest = Dest::FontTable;
      font_ = FontDef{};
      fontNum_ = -1;
      return;
    }
    if (w == "colortbl") {
      s.dest = Dest::ColorTable;
      color_ = 0;
      colorSet_ = false;
      return;
    }
    if (s.dest == Dest::FontTable) {
      // The words of a font entry only fill font_ and fontNum_; the name arrives through fontChar,
      // and endFont puts the parts together.
      if (w == "f") fontNum_ = n;
      else if (w == "fcharset") font_.charset = (uint8_t)std::clamp(n, 0, 255);
      else if (w == "fprq") font_.pitch = (uint8_t)((font_.pitch & 0xF0) | (std::clamp(n, 0, 2)));
      else if (w == "froman") font_.pitch = (uint8_t)((font_.pitch & 3) | 0x10);
      else if (w == "fswiss") font_.pitch = (uint8_t)((font_.pitch & 3) | 0x20);
      else if (w == "fmodern") font_.pitch = (uint8_t)((font_.pitch & 3) | 0x30);
      else if (w == "fscript") font_.pitch = (uint8_t)((font_.pitch & 3) | 0x40);
      else if (w == "fdecor") font_.pitch = (uint8_t)((font_.pitch & 3) | 0x50);
      else if (w == "u" && hasNum) {
        unicode(n);
        // Set after unicode has run, so the count applies to what follows and not to the character
        // itself. uc is kept by group, so a closing brace restores the outer value.
        skip_ = s.uc;
      } else if (w == "uc") s.uc = std::clamp(n, 0, 8);
      return;
    }
    if (s.dest == Dest::ColorTable) {
      int v = std::clamp(n, 0, 255);
      if (w == "red") color_ = (color_ & ~0xFFu) | v, colorSet_ = true;
      else if (w == "green") color_ = (color_ & ~0xFF00u) | (v << 8), colorSet_ = true;
      else if (w == "blue") color_ = (color_ & ~0xFF0000u) | (v << 16), colorSet_ = true;
      return;
    }
    Format &f = s.f;
    auto flag = [&](uint32_t bit) {
      // \b and \b1 switch the bit on, \b0 switches it off.
      if (!hasNum || n) f.effects |= bit;
      else f.effects &= ~bit;
    };
    if (w == "par" || w == "line") text("\r\n");
    else if (w == "tab") chars('\t');
    else if (w == "u" && hasNum) {
      unicode(n);
      skip_ = s.uc;
    } else if (w == "uc") s.uc = std::clamp(n, 0, 8);
    else if (w == "plain") {
      // The reset keeps only the face, charset and pitch of base_, and these are then replaced if
      // the default font is defined. The height becomes 240 twips, RTF's default of 12 points.
      f = base_;
      f.effects = kAutoColor;
      f.color = 0;
      f.offset = 0;
      f.height = 240;
      applyFont(f, deff_);
    } else if (w == "deff") deff_ = n;
    else if (w == "f") applyFont(f, n);
    else if (w == "fs") f.height = std::clamp<int32_t>(hasNum ? n : 24, 1, kMaxTwips / 10) * 10;
    else if (w == "lvtwips") f.height = std::clamp<int32_t>(n, 1, kMaxTwips);
    else if (w == "b") flag(kBold);
    else if (w == "i") flag(kItalic);
    else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" || w == "ulth" || w == "ulwave")
      flag(kUnderline);
    else if (w == "ulnone") f.effects &= ~kUnderline;
    else if (w == "strike" || w == "striked") flag(kStrike);
    else if (w == "protect") flag(kProtected);
    else if (w == "cf") {
      // entry 0 of the table is the automatic colour
      if (n > 0 && n < (int32_t)colors_.size() && colors_[n] != kAutoColor) {
        f.effects &= ~kAutoColor;
        f.color = colors_[n];
      } else {
        f.effects |= kAutoColor;
        f.color = 0;
      }
    } else if (w == "up") f.offset = std::clamp<int32_t>(hasNum ? n : 6, -kMaxTwips / 10, kMaxTwips / 10) * 10;
    else if (w == "dn") f.offset = -std::clamp<int32_t>(hasNum ? n : 6, -kMaxTwips / 10, kMaxTwips / 10) * 10;
    else if (w == "lvoffset") f.offset = std::clamp<int32_t>(n, -kMaxTwips, kMaxTwips);
    else if (w == "emdash") charsRaw(0x2014);
    else if (w == "endash") charsRaw(0x2013);
    else if (w == "bullet") charsRaw(0x2022);
    else if (w == "lquote") charsRaw(0x2018);
    else if (w == "rquote") charsRaw(0x2019);
    else if (w == "ldblquote") charsRaw(0x201C);
    else if (w == "rdblquote") charsRaw(0x201D);
  }

  // one UTF-16 unit of \u; a pair of surrogates makes one character
  void unicode(int32_t n) {
    // Undoes the signed form: -10179 + 65536 is 55357, or 0xD83D. The mask drops any bits beyond
    // one unit.
    uint32_t unit = (uint32_t)(n < 0 ? n + 65536 : n) & 0xFFFF;
    if (unit >= 0xD800 && unit < 0xDC00) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      if (high_) charsRaw(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
      high_ = 0;
    } else {
      high_ = 0;
      charsRaw(unit);
    }
  }

  void applyFont(Format &f, int n) {
    auto it = fonts_.find(n);
    // An undefined number leaves the current font as it is.
    if (it == fonts_.end()) return;
    f.face = it->second.face;
    f.charset = it->second.charset;
    f.pitch = it->second.pitch;
  }

  void fontChar(uint32_t cp) {
    if (cp == ';') {
      endFont();
      return;
    }
    // The limit is checked before the append, so a name can end a few bytes above 128 but is never
    // cut inside a character.
    if (font_.face.size() < 128) putUtf8(font_.face, cp);
  }

  void endFont() {
    // The first definition of a number wins, and an entry without \f is dropped. The cap bounds
    // the memory that input can claim.
    if (fontNum_ >= 0 && !fonts_.count(fontNum_) && fonts_.size() < 4096) {
      FontDef d = font_;
      while (!d.face.empty() && d.face.back() == ' ') d.face.pop_back();
      size_t lead = d.face.find_first_not_of(' ');
      d.face = lead == std::string::npos ? std::string() : d.face.substr(lead);
      fonts_[fontNum_] = d;
    }
    font_ = FontDef{};
    fontNum_ = -1;
  }

  void chars(uint32_t cp) {
    if (skip_ > 0) {
      skip_--;
      return;
    }
    charsRaw(cp);
  }

  void charsRaw(uint32_t cp) {
    if (cp == 0) return;  // no NUL in the text
    State &s = st();
    switch (s.dest) {
      case Dest::Skip: return;
      case Dest::FontTable: fontChar(cp); return;
      case Dest::ColorTable:
        if (cp == ';') {
          // An entry with no red, green or blue word is automatic, as the empty one before the
          // first ';' is. Other characters in the table are ignored.
          if (colors_.size() < 4096) colors_.push_back(colorSet_ ? color_ : kAutoColor);
          color_ = 0;
          colorSet_ = false;
        }
        return;
      case Dest::Text: break;
    }
    std::string t;
    putUtf8(t, cp);
    text(t);
  }

  void text(const std::string &t) {
    State &s = st();
    if (s.dest != Dest::Text) return;
    Format f = s.f;
    // The colour means nothing under the automatic bit; clearing it lets formats that look alike
    // compare equal and share a run.
    if (f.effects & kAutoColor) f.color = 0;
    if (runs_.empty() || runs_.back().format != f) runs_.push_back(Run{std::string(), f});
    runs_.back().text += t;
  }

  const char *d_;
  size_t n_, pos_ = 0;
  Format base_;
  std::vector<State> stack_;
  int overflow_ = 0;
  bool star_ = false, first_ = false;
  int skip_ = 0;
  uint32_t high_ = 0;
  std::map<int, FontDef> fonts_;
  FontDef font_;
  int fontNum_ = -1;
  int deff_ = 0;
  std::vector<uint32_t> colors_;
  uint32_t color_ = 0;
  bool colorSet_ = false;
  std::vector<Run> runs_;
};

}  // namespace

// Leading blanks are passed over only for the signature test; the plain text branch starts again
// from the first byte and keeps them.
std::vector<Run> readRtf(const char *data, size_t size, const Format &base) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t')) i++;
  if (size - i < 5 || memcmp(data + i, "{\\rtf", 5) != 0) {
    // plain text: UTF-8 where it is, other bytes in the ANSI code page, no NUL
    std::string t;
    for (size_t k = 0; k < size;) {
      uint32_t cp;
      size_t len = utf8At(data, size, k, &cp);
      if (!len) cp = fromCp1252((uint8_t)data[k]), len = 1;
      if (cp) putUtf8(t, cp);
      k += len;
    }
    std::vector<Run> plain;
    // Input with no characters gives no runs at all, not one empty run.
    if (!t.empty()) plain.push_back(Run{t, base});
    return plain;
  }
  return Reader(data, size, base).run();
}

}  // namespace lvrich
