// Statements of the script language and the readers of their arguments.
//
// A statement is a command name and its arguments in brackets: Resize(640,480,1,1); or
// CanvasSize({0,0,800,600}); . Each command reads its own argument text, either with the
// token reader (ReadInt, ReadString, ReadColor, ReadPoint, ReadRect: a malformed argument
// throws LangCommand::LexExcept) or by the format-driven splitter (NextFormatArgument and
// ConvertArgument, which answer 0 instead). QuoteStringLiteral writes a text so that
// ReadString gives it back.
//
// Texts are as long as they come: no token, string or put-back store has a fixed size.
// Numbers are 32-bit and wrap; letters and digits are the ASCII ones.
#pragma once

#include <langcommand.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Lex {

// A source of characters (bytes 1 to 255; 0 is the end of input, given again on every
// read once reached). Characters put back come first, the last put back first.
class LVEXPORT IStream {
 public:
  virtual ~IStream();
  int GetChar();
  void UngetChar(int c);

 protected:
  virtual int Read() = 0;

 private:
  std::vector<int> m_putBack;
};

// Reads a zero-terminated text from its start; never past its end.
class LVEXPORT StringIStream : public IStream {
 public:
  explicit StringIStream(const char *text) : m_text(text ? text : ""), m_pos(0) {}

 protected:
  int Read() override;

 private:
  const char *m_text;
  size_t m_pos;
};

enum TokenKind {
  TK_ERROR = 0,   // a character that starts no token, "-" without a digit, an open quote
  TK_OPEN = 1,    // ( [ {
  TK_CLOSE = 2,   // ) ] }
  TK_COMMA = 3,
  TK_IDENT = 4,
  TK_STRING = 5,
  TK_NUMBER = 6,
  TK_END = 7,
};

struct Token {
  int kind = TK_END;
  std::string text;
  int32_t number = 0;
};

class LVEXPORT TokenReader {
 public:
  explicit TokenReader(IStream &source) : m_source(source) {}
  Token NextToken();
  // A string token whatever comes next: quoted (with escapes) or plain (up to ")", ",",
  // "]", "}" or the end, blanks kept). A quote that is never closed gives TK_ERROR.
  Token NextStringToken();
  void PutBack(const Token &token) { m_putBack.push_back(token); }
  IStream &Source() { return m_source; }

 private:
  IStream &m_source;
  std::vector<Token> m_putBack;
};

LVEXPORT void SkipBlanks(IStream &source);        // spaces and tabs
LVEXPORT uint32_t ReadDecimal(IStream &source);   // no digit: 0; wraps modulo 2^32
LVEXPORT uint32_t ReadHex(IStream &source);

}  // namespace Lex

struct LangPoint {
  int x, y;
};
struct LangRect {
  int v[4];  // in the order written
};

// Argument readers; each throws LangCommand::LexExcept on a malformed argument and takes
// one comma after its argument when there is one.
LVEXPORT int ReadInt(Lex::TokenReader &reader);
LVEXPORT void SkipOptionalComma(Lex::TokenReader &reader);
LVEXPORT std::string ReadString(Lex::TokenReader &reader);
// {r,g,b} or r,g,b: r + g x 256 + b x 65536, each cut to 8 bits.
LVEXPORT DWORD ReadColor(Lex::TokenReader &reader);
LVEXPORT LangPoint ReadPoint(Lex::TokenReader &reader);
LVEXPORT LangRect ReadRect(Lex::TokenReader &reader);

// The text in double quotes; BEL, BS, TAB, LF, VT, FF, CR, '"', '\'' and '\\' escaped.
LVEXPORT std::string QuoteStringLiteral(const char *text);

// Format-driven splitting. Takes the next parameter kind ("%d", ...) from the format and
// the next raw argument from the argument text, moving both cursors; 0 when either text
// is used up. A bracketed argument gives what lies inside its brackets (nesting counted
// over all three kinds); commas and brackets inside double quotes do not count.
LVEXPORT int NextFormatArgument(const char *&args, const char *&format, std::string &value, std::string &kind);

// One converted raw argument: "%d" numbers[0]; "%s" text; "%c" numbers[0] the colour
// packed as by ReadColor; "%p" numbers[0..1]; "%r" numbers[0..3].
struct LangArgument {
  int numbers[4] = {};
  std::string text;
};
// 0 for an unknown kind, or when "%c", "%p", "%r" find fewer numbers than they need.
LVEXPORT int ConvertArgument(const char *raw, const char *kind, LangArgument &out);
// Reads count integers, the first from the start of the text, each next one just past the
// next comma (leading integer: blanks, sign, decimal digits; none gives 0). Stores bytes
// (width 1) or 32-bit integers (width 2). 1 when count numbers were present, else 0
// (those present are stored, the rest set to 0).
LVEXPORT int ParseIntList(const char *text, void *dest, int count, int width);
