// libFuzzer target of the script reader: arbitrary text run as a script over the shipped
// dictionary, whose commands read their arguments with each of the readers and keep what
// they read; then the format-driven splitter, the argument conversion and the sequence
// arguments over pieces of the same input.
#include <langrun.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

volatile uint64_t g_sink;

void Keep(int64_t v) { g_sink = g_sink * 31 + uint64_t(v); }
void Keep(const std::string &s) {
  for (char c : s) Keep(int64_t(c));
}

int Ints(const char *args, RunContext *c) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  for (int k = 0; k < 8; ++k) Keep(ReadInt(r));
  c->activeLayer = 0;
  return 1;
}
int Strings(const char *args, RunContext *c) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  c->sequenceBase = ReadString(r);
  Keep(c->sequenceBase);
  Keep(ReadString(r));
  Keep(ReadInt(r));
  return 1;
}
int Compound(const char *args, RunContext *) {
  Lex::StringIStream in(args);
  Lex::TokenReader r(in);
  Keep(ReadColor(r));
  LangPoint p = ReadPoint(r);
  Keep(p.x + int64_t(p.y));
  LangRect rc = ReadRect(r);
  for (int v : rc.v) Keep(v);
  Keep(ReadString(r));
  return 1;
}
int Formatted(const char *args, RunContext *) {
  const char *format = "%d,%s,%c,%p,%r,%d";
  std::string value, kind;
  int n = 0;
  while (NextFormatArgument(args, format, value, kind)) {
    LangArgument a;
    Keep(ConvertArgument(value.c_str(), kind.c_str(), a));
    Keep(a.numbers[0] ^ a.numbers[3]);
    Keep(a.text);
    ++n;
  }
  return n > 0;
}
int Always(const char *, RunContext *) { return 1; }

void FillSlots() {
  for (int n = 0; n <= 13; ++n) GetSelectAreaCommand(n)->SetCallback(n % 2 ? Formatted : Always);
  for (int n = 0; n <= 14; ++n) GetSystemCommand(n)->SetCallback(n % 3 == 2 ? Strings : Always);
  int k = 0;
  for (int n : GetBuiltInToolNumbers()) {
    LangCommandProc procs[] = {Ints, Strings, Compound, Formatted};
    GetBuiltInToolCommand(n)->SetCallback(procs[k++ % 4]);
  }
}

std::vector<std::string> Lines(const uint8_t *data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    char c = char(data[i]);
    if (c == '\n') lines.emplace_back();
    else if (c) lines.back() += c;  // a line is a zero-terminated text
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool filled = (FillSlots(), true);
  (void)filled;
  std::vector<std::string> lines = Lines(data, size);
  int position = 0;
  Keep(RunStatements(lines, &position));
  Keep(position);

  // the first three lines as start arguments, end arguments and format of a sequence
  const char *start = lines[0].c_str();
  const char *end = lines.size() > 1 ? lines[1].c_str() : "";
  const char *format = lines.size() > 2 ? lines[2].c_str() : "%d,%s,%c,%p,%r";
  int i = size ? int(int8_t(data[0])) : 1, count = size > 1 ? int(int8_t(data[1])) : 2;
  std::string out;
  Keep(InterpolateArguments(start, end, format, i, count, out));
  Keep(out);
  std::vector<std::string> seq;
  Keep(GenerateSequence(seq, "Blur", start, size ? data[0] % 4 : 0, count & 7, format, start, end));
  const char *a = start, *f = format;
  std::string value, kind;
  while (NextFormatArgument(a, f, value, kind)) {
    LangArgument arg;
    Keep(ConvertArgument(value.c_str(), kind.c_str(), arg));
  }
  return 0;
}
