// The token reader, the argument readers, quoted literals and the format-driven splitter.
#include <gtest/gtest.h>
#include <langlex.h>

#include <string>
#include <vector>

namespace {

// These tests pin down the reading layer of the script language, from characters to tokens, from
// tokens to typed arguments, and from an argument text to pieces cut by a format. Most cases build
// a character stream over a text, put a token reader on it and compare what comes back with a
// written expectation. The expected strings use raw kind numbers: 0 error, 1 and 2 opening and
// closing bracket, 3 comma, 4 identifier, 5 string, 6 number, 7 end. A reader consumes its stream,
// so successive reads on one reader walk through the arguments in order.
struct Tok {
  int kind;
  std::string text;
  int number;
};

// The end token is kept in the result, so each expectation closes with 7. The guard stops a reader
// that never reports the end after 100 tokens, which then shows as a mismatch and not as a hang.
// The number is copied just for number tokens.
std::vector<Tok> Tokens(const char *text) {
  Lex::StringIStream in(text);
  Lex::TokenReader r(in);
  std::vector<Tok> out;
  for (int guard = 0; guard < 100; ++guard) {
    Lex::Token t = r.NextToken();
    out.push_back({t.kind, t.text, t.kind == Lex::TK_NUMBER ? t.number : 0});
    if (t.kind == Lex::TK_END) break;
  }
  return out;
}

// Each token becomes its kind, a payload where it has one, and a space. For "-12" the result is
// "6=-12 7 ", trailing space included, so expectations must carry that space too.
std::string Describe(const std::vector<Tok> &v) {
  std::string s;
  for (const Tok &t : v) {
    s += std::to_string(t.kind);
    if (t.kind == Lex::TK_NUMBER) s += "=" + std::to_string(t.number);
    if (t.kind == Lex::TK_IDENT || t.kind == Lex::TK_STRING) s += "'" + t.text + "'";
    s += " ";
  }
  return s;
}

}  // namespace

// Numbers are kept modulo 2^32 and shown signed: 4294967297 leaves 1, and 0x1ffffffff leaves -1.
// Leading zeros do not mean octal, so "017" is 17. After a minus only decimal digits are taken,
// hence "-0x10" gives 0 followed by the identifier x10.
TEST(Lex, TokensOfEveryKind) {
  struct Case {
    const char *text, *tokens;
  } cases[] = {
      {"", "7 "},
      {"  -  12", "6=-12 7 "},
      {"-\t7,", "6=-7 3 7 "},
      {"-x", "0 7 "},  // minus before a letter: an error token that takes the letter
      {"-", "0 7 "},
      {"0x", "6=0 7 "},
      {"0x00ff", "6=255 7 "},
      {"0X1F", "6=31 7 "},
      {"00012", "6=12 7 "},
      {"017", "6=17 7 "},
      {"0", "6=0 7 "},
      {"-0x10", "6=0 4'x10' 7 "},
      {"4294967295", "6=-1 7 "},   // wraps modulo 2^32
      {"4294967297", "6=1 7 "},
      {"0x1ffffffff", "6=-1 7 "},
      {"-2147483648", "6=-2147483648 7 "},
      {"([{ }])", "1 1 1 2 2 2 7 "},
      {"_a9_b,x", "4'_a9_b' 3 4'x' 7 "},
      {"12abc", "6=12 4'abc' 7 "},
      {"\"a,b)\"", "5'a,b)' 7 "},
      {"@ #", "0 0 7 "},
      {"\x01\x7f\xff", "0 0 0 7 "},
      {"\"open", "0 7 "},  // a quote never closed fails
  };
  for (const Case &c : cases) EXPECT_EQ(Describe(Tokens(c.text)), c.tokens) << c.text;
}

// Plain text loses its leading spaces but keeps trailing ones, and ends before a comma or a
// closing bracket. An unknown escape such as \q yields the letter itself. A quote left open yields
// kind 0 with the input used up.
TEST(Lex, StringsQuotedAndPlain) {
  struct Case {
    const char *text, *first;
    int kind;
    const char *next;  // kind of the token after it
  } cases[] = {
      {"\"a,b)\",1", "a,b)", 5, "6=1 7 "},
      {"a,b)", "a", 5, "4'b' 2 7 "},
      {"  Hello world  ,1", "Hello world  ", 5, "6=1 7 "},
      {"it's (so) \"x\"", "it's (so", 5, "2 5'x' 7 "},
      {"\"\\a\\b\\f\\n\\r\\t\\v\\q\\\\\\\"\"", "\a\b\f\n\r\t\vq\\\"", 5, "7 "},
      {"\"\"", "", 5, "7 "},
      {"", "", 5, "7 "},
      {"\"abc\\", "", 0, "7 "},
      {"\"abc", "", 0, "7 "},
  };
  for (const Case &c : cases) {
    Lex::StringIStream in(c.text);
    Lex::TokenReader r(in);
    Lex::Token t = r.NextStringToken();
    EXPECT_EQ(t.kind, c.kind) << c.text;
    // The text is compared only for a string token; for an error token the table makes no promise
    // about it.
    if (c.kind == 5) {
      EXPECT_EQ(t.text, c.first) << c.text;
    }
    // The string read stops in front of the comma, so this step takes it. In "it's (so) \"x\""
    // there is no comma to take, and the closing bracket is still the next token, giving "2 5'x' 7
    // ".
    SkipOptionalComma(r);
    std::vector<Tok> rest;
    for (int guard = 0; guard < 20; ++guard) {
      Lex::Token n = r.NextToken();
      rest.push_back({n.kind, n.text, n.number});
      if (n.kind == Lex::TK_END) break;
    }
    EXPECT_EQ(Describe(rest), c.next) << c.text;
  }
}

TEST(Lex, LongInputAndManyPutBacks) {
  std::string ident(100000, 'a'), quoted = "\"" + std::string(70000, 'q') + "\"";
  EXPECT_EQ(Tokens(ident.c_str())[0].text.size(), ident.size());
  Lex::StringIStream in(quoted.c_str());
  Lex::TokenReader r(in);
  EXPECT_EQ(ReadString(r).size(), 70000u);
  // far more characters and tokens put back than any reader needs
  Lex::StringIStream src("z");
  // Characters put back come out last in, first out, and before the rest of the source, which is
  // why the check counts down from 999 and meets 'z' afterwards.
  for (int i = 0; i < 1000; ++i) src.UngetChar('0' + i % 10);
  for (int i = 999; i >= 0; --i) ASSERT_EQ(src.GetChar(), '0' + i % 10);
  EXPECT_EQ(src.GetChar(), 'z');
  EXPECT_EQ(src.GetChar(), 0);
  EXPECT_EQ(src.GetChar(), 0);  // the end again, never past it
  Lex::TokenReader tr(src);
  // Tokens put back form a stack as well: 49 was pushed last and is read first. The stream under
  // this reader is already at its end, so the end token follows once the stack is empty.
  for (int i = 0; i < 50; ++i) {
    Lex::Token t;
    t.kind = Lex::TK_NUMBER;
    t.number = i;
    tr.PutBack(t);
  }
  for (int i = 49; i >= 0; --i) ASSERT_EQ(tr.NextToken().number, i);
  EXPECT_EQ(tr.NextToken().kind, Lex::TK_END);
}

// Every byte 1 to 255 comes back through a quoted literal.
TEST(Lex, QuotedLiteralsReadBack) {
  EXPECT_EQ(QuoteStringLiteral("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(QuoteStringLiteral("\a\b\t\n\v\f\r'\\"), "\"\\a\\b\\t\\n\\v\\f\\r\\'\\\\\"");
  std::string all;
  // Zero is left out because the text is passed on through c_str(), where it would end the string.
  for (int c = 1; c < 256; ++c) all += char(c);
  std::vector<std::string> texts = {all, "", " lead and trail ", "x,y)", "\\\"", std::string(5000, '"')};
  for (int c = 1; c < 256; ++c) texts.push_back(std::string(1, char(c)));
  for (const std::string &text : texts) {
    // The number after the literal proves that reading stopped exactly at the closing quote: one
    // character too many or too few would spoil the 7.
    std::string q = QuoteStringLiteral(text.c_str()) + ",7";
    Lex::StringIStream in(q.c_str());
    Lex::TokenReader r(in);
    EXPECT_EQ(ReadString(r), text);
    EXPECT_EQ(ReadInt(r), 7);
  }
}

TEST(Lex, ArgumentReaders) {
  auto color = [](const char *text) {
    Lex::StringIStream in(text);
    Lex::TokenReader r(in);
    return ReadColor(r);
  };
  EXPECT_EQ(color("{255,0,0}"), 0xFFu);
  EXPECT_EQ(color("255,0,0"), 0xFFu);
  EXPECT_EQ(color("[1, 2 ,3]"), 0x030201u);
  // 257 is 0x101 and leaves 01, -1 leaves FF, 0x1234 leaves 34. The first component sits in the
  // lowest byte, so the result is 0x34FF01.
  EXPECT_EQ(color("{257,-1,0x1234}"), 0x34FF01u);  // each cut to 8 bits
  // Failures come from too few numbers, a missing closing bracket, a fourth number where the
  // bracket should be, and an identifier in place of a number.
  for (const char *bad : {"{1,2", "{1,2,3", "1,2", "{1,2,3,4}", "(a,1,2)", ""})
    EXPECT_THROW(color(bad), LangCommand::LexExcept) << bad;
  EXPECT_EQ(color("{1,2,3)"), 0x030201u);  // any closing bracket closes

  // One reader serves all four reads, so each must leave the position right after its own
  // argument, with the separating comma being optional.
  Lex::StringIStream in("{3,4},[1,2,3,4] 9 abc");
  Lex::TokenReader r(in);
  LangPoint p = ReadPoint(r);
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  LangRect rc = ReadRect(r);
  EXPECT_EQ(rc.v[0], 1);
  EXPECT_EQ(rc.v[3], 4);
  EXPECT_EQ(ReadInt(r), 9);  // a comma is optional
  EXPECT_THROW(ReadInt(r), LangCommand::LexExcept);  // identifiers are no argument

  // a trailing comma (as automation writes) is taken by the last reader
  Lex::StringIStream tail("5,\"x\",");
  Lex::TokenReader tr(tail);
  EXPECT_EQ(ReadInt(tr), 5);
  EXPECT_EQ(ReadString(tr), "x");
  EXPECT_EQ(tr.NextToken().kind, Lex::TK_END);
}

TEST(Lex, FormatDrivenSplitting) {
  struct Item {
    std::string kind, value;
  };
  // The loop passes the same two pointers again each time, so NextFormatArgument has to advance
  // both. The limit of 20 ends the loop if it ever stops advancing.
  auto split = [](const char *args, const char *format) {
    std::vector<Item> out;
    std::string v, k;
    const char *a = args, *f = format;
    while (out.size() < 20 && NextFormatArgument(a, f, v, k)) out.push_back({k, v});
    return out;
  };
  auto items = split("5, {3,4}", "%d,%p");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, "%d");
  EXPECT_EQ(items[0].value, "5");
  EXPECT_EQ(items[1].kind, "%p");
  EXPECT_EQ(items[1].value, "3,4");
  EXPECT_EQ(split("1,2,3", "%d,%d").size(), 2u);  // the shorter text ends it
  EXPECT_EQ(split("1", "%d,%d,%d").size(), 1u);
  EXPECT_EQ(split("", "%d").size(), 0u);
  EXPECT_EQ(split("1", "").size(), 0u);
  // Only the outermost brackets are stripped; inner ones stay in the value. The word junk after
  // the closing bracket is skipped up to the next comma.
  items = split("{1,(2,[3]),4} junk, 7", "%r %d");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].value, "1,(2,[3]),4");
  EXPECT_EQ(items[1].kind, "%d");
  EXPECT_EQ(items[1].value, "7");
  items = split("{1,2", "%p");  // never closed: the rest of the text
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value, "1,2");
  items = split("\"a,b\",{\"x}\",1}", "%s,%p");  // quoted commas and brackets do not count
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].value, "\"a,b\"");
  EXPECT_EQ(items[1].value, "\"x}\",1");
  items = split("1,2", "%d,x");  // a format without another kind gives an empty one
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, "%d");
  EXPECT_EQ(items[1].kind, "");
  EXPECT_EQ(items[1].value, "2");
  // The first bracket counts as the outer one and is dropped, so 99999 of the 100000 remain. No
  // closing bracket comes, so the value runs to the end of the text.
  std::string deep(100000, '(');
  items = split(deep.c_str(), "%d");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value.size(), deep.size() - 1);
}

TEST(Lex, ConvertArgument) {
  struct Case {
    const char *raw, *kind;
    int ok;
    // Entries not listed are zero by aggregate initialisation, so the comparison also requires
    // that numbers a kind does not use stay 0. A colour is packed into the first entry: 255,1,2
    // becomes 0x0201FF.
    int n[4];
  } cases[] = {
      {"  -42xyz", "%d", 1, {-42}},
      {"+7", "%d", 1, {7}},
      {"abc", "%d", 1, {0}},
      {"", "%d", 1, {0}},
      {"4294967296", "%d", 1, {0}},  // wraps
      {"255, 1,2", "%c", 1, {0x0201FF}},
      {"256,0,0", "%c", 1, {0}},
      {"1,2", "%c", 0, {}},
      {"3, 4", "%p", 1, {3, 4}},
      {"1,x,3,-4", "%r", 1, {1, 0, 3, -4}},
      {"1,2,3", "%r", 0, {}},
      {"1", "%x", 0, {}},
      {"1", "d", 0, {}},
  };
  for (const Case &c : cases) {
    LangArgument a;
    EXPECT_EQ(ConvertArgument(c.raw, c.kind, a), c.ok) << c.raw << " " << c.kind;
    if (c.ok) {
      for (int k = 0; k < 4; ++k) EXPECT_EQ(a.numbers[k], c.n[k]) << c.raw << " " << k;
    }
  }
  LangArgument s;
  EXPECT_EQ(ConvertArgument(" \"a,b\\\"\" ", "%s", s), 1);
  EXPECT_EQ(s.text, "a,b\"");
  EXPECT_EQ(ConvertArgument("plain text ", "%s", s), 1);
  EXPECT_EQ(s.text, "plain text ");
  EXPECT_EQ(ConvertArgument("\"open", "%s", s), 0);

  // The third parameter is the number of items wanted, the fourth picks the element type: 2 for
  // int, 1 for BYTE. With two of three items the call returns 0, yet the found values are stored
  // and the missing one is set to 0.
  int ints[3];
  EXPECT_EQ(ParseIntList("7,8", ints, 3, 2), 0);
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(ints[1], 8);
  EXPECT_EQ(ints[2], 0);
  BYTE bytes[2];
  // Bytes keep the low 8 bits: 300 - 256 is 44, and -1 becomes 255.
  EXPECT_EQ(ParseIntList("300,-1", bytes, 2, 1), 1);
  EXPECT_EQ(bytes[0], 44);
  EXPECT_EQ(bytes[1], 255);
}
