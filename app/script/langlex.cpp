// The token reader, the argument readers, quoted literals and the format-driven splitter.
#include <langlex.h>

#include <cstring>

namespace Lex {

namespace {

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsOpen(int c) { return c == '(' || c == '[' || c == '{'; }
bool IsClose(int c) { return c == ')' || c == ']' || c == '}'; }

// -1 marks a character that is no hex digit, which is what ends the loop in ReadHex.
int HexDigit(int c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Token Make(int kind) {
  Token t;
  t.kind = kind;
  return t;
}

Token Number(uint32_t value) {
  Token t;
  t.kind = TK_NUMBER;
  // Values are kept modulo 2^32, so 4294967295 is stored as -1.
  t.number = int32_t(value);
  return t;
}

}  // namespace

IStream::~IStream() = default;

// Characters put back are returned last in, first out, so whoever returns two must put back the
// later one first.
int IStream::GetChar() {
  if (!m_putBack.empty()) {
    int c = m_putBack.back();
    m_putBack.pop_back();
    return c;
  }
  return Read();
}

void IStream::UngetChar(int c) { m_putBack.push_back(c); }

int StringIStream::Read() {
  // Through unsigned char, bytes from 0x80 up stay positive. The position never passes the closing
  // zero, so reading on at the end keeps giving 0.
  unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
  if (c) ++m_pos;
  return c;
}

void SkipBlanks(IStream &source) {
  int c;
  do c = source.GetChar();
  while (IsBlank(c));
  source.UngetChar(c);
}

// Without a digit the result is 0 and nothing is consumed; large values wrap modulo 2^32.
uint32_t ReadDecimal(IStream &source) {
  uint32_t value = 0;
  int c;
  while (IsDigit(c = source.GetChar())) value = value * 10u + uint32_t(c - '0');
  source.UngetChar(c);
  return value;
}

uint32_t ReadHex(IStream &source) {
  uint32_t value = 0;
  int c, d;
  while ((d = HexDigit(c = source.GetChar())) >= 0) value = value * 16u + uint32_t(d);
  source.UngetChar(c);
  return value;
}

Token TokenReader::NextToken() {
  // A token put back keeps the kind it was first read with, whichever of the two methods fetches
  // it next; the text is not read again as a string.
  if (!m_putBack.empty()) {
    Token t = std::move(m_putBack.back());
    m_putBack.pop_back();
    return t;
  }
  SkipBlanks(m_source);
  int c = m_source.GetChar();
  if (c == 0) return Make(TK_END);
  if (c == '"') {
    m_source.UngetChar(c);
    return NextStringToken();
  }
  if (IsOpen(c)) return Make(TK_OPEN);
  if (IsClose(c)) return Make(TK_CLOSE);
  if (c == ',') return Make(TK_COMMA);
  if (c == '-') {
    // Blanks may stand between the sign and the digits, so "- 5" is -5.
    SkipBlanks(m_source);
    int d = m_source.GetChar();
    if (!IsDigit(d)) return Make(TK_ERROR);
    m_source.UngetChar(d);
    return Number(0u - ReadDecimal(m_source));
  }
  if (c == '0') {
    int d = m_source.GetChar();
    if (d == 'x' || d == 'X') return Number(ReadHex(m_source));
    // The order matters: d first, then c, so the zero is read again before d. A leading zero does
    // not mean octal: "010" is 10.
    m_source.UngetChar(d);
    m_source.UngetChar(c);
    return Number(ReadDecimal(m_source));
  }
  if (IsLetter(c) || c == '_') {
    Token t;
    t.kind = TK_IDENT;
    do {
      t.text += char(c);
      c = m_source.GetChar();
    } while (IsLetter(c) || IsDigit(c) || c == '_');
    m_source.UngetChar(c);
    return t;
  }
  if (IsDigit(c)) {
    m_source.UngetChar(c);
    return Number(ReadDecimal(m_source));
  }
  return Make(TK_ERROR);
}

// Differs from NextToken in that unquoted text counts as a string: blanks in front are dropped,
// those inside or behind are kept. At the end of the source the result is an empty string, not
// TK_END.
Token TokenReader::NextStringToken() {
  if (!m_putBack.empty()) {
    Token t = std::move(m_putBack.back());
    m_putBack.pop_back();
    return t;
  }
  SkipBlanks(m_source);
  Token t;
  t.kind = TK_STRING;
  int c = m_source.GetChar();
  if (c == '"') {
    for (;;) {
      c = m_source.GetChar();
      if (c == 0) return Make(TK_ERROR);  // never closed
      if (c == '"') return t;
      if (c == '\\') {
        c = m_source.GetChar();
        switch (c) {
          case 0: return Make(TK_ERROR);
          case 'a': c = 7; break;
          case 'b': c = 8; break;
          case 'f': c = 12; break;
          case 'n': c = 10; break;
          case 'r': c = 13; break;
          case 't': c = 9; break;
          case 'v': c = 11; break;
          // Any other escaped character stands for itself, which covers the quotes and the
          // backslash that QuoteStringLiteral writes.
          default: break;
        }
      }
      t.text += char(c);
    }
  }
  // a plain string: c and what follows up to the end, a comma or a closing bracket
  if (c != 0) {
    do {
      t.text += char(c);
      c = m_source.GetChar();
    } while (c != 0 && c != ',' && !IsClose(c));
  }
  // The character that ended the text goes back, so the caller can still see the comma or closing
  // bracket.
  m_source.UngetChar(c);
  return t;
}

}  // namespace Lex

// ---- argument readers --------------------------------------------------------------------

using Lex::Token;
using Lex::TokenReader;

namespace {

// The Execute methods of the commands catch this and return 0, so readers need not report errors
// through their results.
[[noreturn]] void Fail() { throw LangCommand::LexExcept(); }

// The bracket rule of the compound readers: an opening bracket makes the closing one
// necessary.
bool OpenBracket(TokenReader &r) {
  // Any of the three bracket kinds will do, and the closing one need not be of the same kind,
  // since the tokens do not record which it was.
  Token t = r.NextToken();
  if (t.kind == Lex::TK_OPEN) return true;
  r.PutBack(t);
  return false;
}

void CloseBracket(TokenReader &r, bool bracketed) {
  if (bracketed && r.NextToken().kind != Lex::TK_CLOSE) Fail();
  SkipOptionalComma(r);
}

}  // namespace

// The comma after the number is optional, so "1 2" and "1,2" read alike.
int ReadInt(TokenReader &r) {
  Token t = r.NextToken();
  if (t.kind != Lex::TK_NUMBER) Fail();
  SkipOptionalComma(r);
  return t.number;
}

void SkipOptionalComma(TokenReader &r) {
  Token t = r.NextToken();
  if (t.kind != Lex::TK_COMMA) r.PutBack(t);
}

std::string ReadString(TokenReader &r) {
  Token t = r.NextStringToken();
  if (t.kind != Lex::TK_STRING) Fail();
  SkipOptionalComma(r);
  return t.text;
}

DWORD ReadColor(TokenReader &r) {
  bool bracketed = OpenBracket(r);
  // Each part keeps its low 8 bits, so 256 becomes 0 and -1 becomes 255. The parts are packed with
  // red lowest: 255,128,0 gives 0x0080FF.
  DWORD red = DWORD(ReadInt(r)) & 0xFF;
  DWORD green = DWORD(ReadInt(r)) & 0xFF;
  DWORD blue = DWORD(ReadInt(r)) & 0xFF;
  CloseBracket(r, bracketed);
  return red | green << 8 | blue << 16;
}

LangPoint ReadPoint(TokenReader &r) {
  bool bracketed = OpenBracket(r);
  LangPoint p;
  p.x = ReadInt(r);
  p.y = ReadInt(r);
  CloseBracket(r, bracketed);
  return p;
}

LangRect ReadRect(TokenReader &r) {
  bool bracketed = OpenBracket(r);
  LangRect rc;
  for (int &v : rc.v) v = ReadInt(r);
  CloseBracket(r, bracketed);
  return rc;
}

// The counterpart of the quoted branch in NextStringToken, which turns the result back into the
// same text. Null gives an empty pair of quotes.
std::string QuoteStringLiteral(const char *text) {
  std::string out = "\"";
  for (const char *p = text ? text : ""; *p; ++p) {
    const char *esc = nullptr;
    switch (*p) {
      case 7: esc = "\\a"; break;
      case 8: esc = "\\b"; break;
      case 9: esc = "\\t"; break;
      case 10: esc = "\\n"; break;
      case 11: esc = "\\v"; break;
      case 12: esc = "\\f"; break;
      case 13: esc = "\\r"; break;
      case '"': esc = "\\\""; break;
      case '\'': esc = "\\'"; break;
      case '\\': esc = "\\\\"; break;
      default: break;
    }
    if (esc) out += esc;
    else out += *p;
  }
  out += '"';
  return out;
}

// ---- format-driven splitting -------------------------------------------------------------

namespace {

bool IsOpenChar(char c) { return c == '(' || c == '[' || c == '{'; }
bool IsCloseChar(char c) { return c == ')' || c == ']' || c == '}'; }

// Past a double-quoted text starting at p (which holds the quote): just after the closing
// quote, or at the end of the text when it is never closed.
const char *SkipQuoted(const char *p) {
  for (++p; *p; ++p) {
    if (*p == '\\') {
      // A backslash as the last character: stop on the closing zero instead of stepping over it.
      if (!p[1]) return p + 1;
      ++p;
    } else if (*p == '"') {
      return p + 1;
    }
  }
  return p;
}

// Leading integer: blanks skipped, optional sign, decimal digits; wraps modulo 2^32.
int LeadingInt(const char *p, const char **end = nullptr) {
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + uint32_t(*p++ - '0');
  if (end) *end = p;
  return int32_t(negative ? 0u - v : v);
}

}  // namespace

// Takes one argument and its kind and moves both pointers on. With args "{1,2},5" and format
// "%p,%d" the first call gives "1,2" and "%p" and leaves "5" and ",%d". Returns 0 as soon as
// either text is used up.
int NextFormatArgument(const char *&args, const char *&format, std::string &value, std::string &kind) {
  if (!args || !format || !*args || !*format) return 0;
  // the kind: from the next "%" up to a blank, a comma or the end
  kind.clear();
  const char *f = strchr(format, '%');
  if (!f) {
    // Arguments beyond the format get an empty kind, which ConvertArgument refuses; the next call
    // then returns 0.
    format += strlen(format);
  } else {
    const char *e = f;
    while (*e && *e != ' ' && *e != '\t' && *e != ',') ++e;
    kind.assign(f, e);
    format = e;
  }
  // the value
  const char *a = args;
  while (*a == ' ' || *a == '\t') ++a;
  value.clear();
  if (IsOpenChar(*a)) {
    const char *start = ++a;
    int depth = 1;
    while (*a) {
      // Brackets and commas inside quotes belong to the text and must not change the depth or end
      // the value.
      if (*a == '"') {
        a = SkipQuoted(a);
        continue;
      }
      if (IsOpenChar(*a)) ++depth;
      else if (IsCloseChar(*a) && --depth == 0) break;
      ++a;
    }
    // The outer brackets are left out of the value, inner ones stay. If the bracket is never
    // closed the value runs to the end.
    value.assign(start, a);
    if (*a) ++a;  // the closing bracket
  } else {
    const char *start = a;
    while (*a && *a != ',') a = *a == '"' ? SkipQuoted(a) : a + 1;
    value.assign(start, a);
  }
  // on to the next comma and past it
  while (*a && *a != ',') a = *a == '"' ? SkipQuoted(a) : a + 1;
  if (*a == ',') ++a;
  args = a;
  return 1;
}

// Missing numbers are stored as 0, so dest is filled even when the result is 0: "1,2" with count 3
// stores 1, 2, 0. An empty piece counts as a 0 that was found. Width 1 stores bytes, other widths
// 32-bit integers.
int ParseIntList(const char *text, void *dest, int count, int width) {
  if (!text) text = "";
  int found = 0;
  const char *p = text;
  for (int k = 0; k < count; ++k) {
    int v = 0;
    if (p) {
      v = LeadingInt(p);
      ++found;
      p = strchr(p, ',');
      if (p) ++p;
    }
    if (!dest) continue;
    if (width == 1) static_cast<BYTE *>(dest)[k] = BYTE(v);
    else static_cast<int32_t *>(dest)[k] = v;
  }
  return found == count ? 1 : 0;
}

int ConvertArgument(const char *raw, const char *kind, LangArgument &out) {
  if (!raw) raw = "";
  if (!kind) return 0;
  if (!strcmp(kind, "%d")) {
    // Lenient: text without digits gives 0 and still counts as converted.
    out.numbers[0] = LeadingInt(raw);
    return 1;
  }
  if (!strcmp(kind, "%s")) {
    Lex::StringIStream in(raw);
    TokenReader r(in);
    Token t = r.NextStringToken();
    if (t.kind != Lex::TK_STRING) return 0;
    out.text = t.text;
    return 1;
  }
  if (!strcmp(kind, "%c")) {
    // Parsed into a local array, so a colour that is too short leaves out.numbers unchanged,
    // unlike "%p" and "%r", which write straight into it.
    BYTE rgb[3];
    if (!ParseIntList(raw, rgb, 3, 1)) return 0;
    out.numbers[0] = int(DWORD(rgb[0]) | DWORD(rgb[1]) << 8 | DWORD(rgb[2]) << 16);
    return 1;
  }
  if (!strcmp(kind, "%p")) return ParseIntList(raw, out.numbers, 2, 2);
  if (!strcmp(kind, "%r")) return ParseIntList(raw, out.numbers, 4, 2);
  return 0;
}
