// The script interpreter and the effect-sequence generator.
#include <langrun.h>

#include <fraglib.h>

#include <cstring>

void RunContext::ReleaseFragments() {
  if (selection) DeleteFragment(selection);
  if (polygon) DeleteFragment(polygon);
  selection = polygon = nullptr;
}

// ---- interpreter -------------------------------------------------------------------------

int IsBlankLine(const char *line) {
  if (!line) return 1;
  for (; *line; ++line)
    if (*line != ' ' && *line != '\t' && *line != '\r' && *line != '\n') return 0;
  return 1;
}

int IsCommentLine(int &state, const char *line) {
  if (!line) line = "";
  while (*line == ' ') ++line;
  if (state == 2) {  // a comment the next non-empty line closes: that line is skipped too
    if (!IsBlankLine(line)) state = 0;
    return 1;
  }
  if (state == 0) {
    if (line[0] == '/' && line[1] == '*') {
      // a comment closed on its own line leaves the state as it was
      if (!strstr(line + 2, "*/")) state = 1;
      return 1;
    }
    return line[0] == '/' && line[1] == '/';
  }
  if (strstr(line, "*/")) state = 0;
  return 1;
}

namespace {

bool IsOpenChar(char c) { return c == '(' || c == '[' || c == '{'; }
bool IsCloseChar(char c) { return c == ')' || c == ']' || c == '}'; }

}  // namespace

int SplitStatement(const char *line, std::string &name, std::string &args) {
  if (!line) line = "";
  const char *p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const char *start = p;
  while (*p && *p != ' ' && *p != '\t' && !IsOpenChar(*p)) ++p;
  name.assign(start, p);
  while (*p && !IsOpenChar(*p)) ++p;
  if (!*p) return 0;
  start = ++p;
  int depth = 1;
  while (*p) {
    if (*p == '"') {  // brackets inside a quoted text do not count
      for (++p; *p && *p != '"'; ++p)
        if (*p == '\\' && p[1]) ++p;
      if (*p) ++p;
      continue;
    }
    if (IsOpenChar(*p)) ++depth;
    else if (IsCloseChar(*p) && --depth == 0) break;
    ++p;
  }
  args.assign(start, p);
  return 1;
}

int ExecuteStatement(const char *name, const char *args, RunContext *context) {
  LangCommand *cmd = FindCommand(name);
  if (!cmd) return 0;
  try {
    return cmd->Execute(args ? args : "", context);
  } catch (const LangCommand::LexExcept &) {
    return 0;
  }
}

int RunStatements(const std::vector<std::string> &lines, int *failedIndex) {
  RunContext context;
  int comment = 0;
  size_t i = 0;
  std::string name, args;
  for (; i < lines.size(); ++i) {
    const char *line = lines[i].c_str();
    const int before = comment;
    if (IsCommentLine(comment, line)) {
      // a comment that no later line closes with "*/" is closed by the next non-empty line, so
      // that the lines after it run (and a mistake in them is found), not the rest of the
      // script skipped in silence
      if (before == 0 && comment == 1) {
        bool closes = false;
        for (size_t k = i + 1; k < lines.size() && !closes; ++k) closes = lines[k].find("*/") != std::string::npos;
        if (!closes) comment = 2;
      }
      continue;
    }
    if (IsBlankLine(line)) continue;
    if (!SplitStatement(line, name, args)) break;
    if (!ExecuteStatement(name.c_str(), args.c_str(), &context)) break;
  }
  if (failedIndex) *failedIndex = int(i);
  context.ReleaseFragments();
  return i == lines.size() ? 1 : 0;
}

// ---- effect sequences --------------------------------------------------------------------

namespace {

struct SequenceNames {
  const char *begin, *addTo, *end;
};
const SequenceNames kSequences[] = {
    {"BeginDIBSeq", "AddToDIBSeq", "EndDIBSeq"},
    {"BegintgacodecSeq", "AddTotgacodecSeq", "EndtgacodecSeq"},
    {"BeginJPEGSeq", "AddToJPEGSeq", "EndJPEGSeq"},
};

// s + (e - s) x i / count, the division truncating toward zero; exact, then taken
// modulo 2^32 as every number of the language is.
int Between(int s, int e, int i, int count) {
  __int128 v = __int128(s) + (__int128(e) - s) * i / count;
  return int32_t(uint32_t(static_cast<unsigned __int128>(v)));
}

std::string Numbers(const int *v, int n) {
  std::string out = "{";
  for (int k = 0; k < n; ++k) {
    if (k) out += ',';
    out += std::to_string(v[k]);
  }
  return out + "}";
}

}  // namespace

int InterpolateArguments(const char *startArgs, const char *endArgs, const char *format, int i, int count,
                         std::string &out) {
  out.clear();
  if (count <= 0) return 0;  // no frames to place i among
  const char *s = startArgs ? startArgs : "", *e = endArgs ? endArgs : "";
  const char *fs = format ? format : "", *fe = fs;
  std::string sv, sk, ev, ek;
  for (bool first = true;; first = false) {
    bool haveStart = NextFormatArgument(s, fs, sv, sk) != 0;
    if (!NextFormatArgument(e, fe, ev, ek)) return 1;
    if (!first) out += ',';
    if (!haveStart) return 0;  // the end arguments were longer
    if (sk == "%d") {
      LangArgument a, b;
      ConvertArgument(sv.c_str(), "%d", a);
      ConvertArgument(ev.c_str(), "%d", b);
      out += std::to_string(Between(a.numbers[0], b.numbers[0], i, count));
    } else if (sk == "%s") {
      out += i < count / 2 ? sv : ev;
    } else if (sk == "%c") {
      BYTE a[3], b[3];
      if (!ParseIntList(sv.c_str(), a, 3, 1) || !ParseIntList(ev.c_str(), b, 3, 1)) return 0;
      int v[3];
      for (int k = 0; k < 3; ++k) v[k] = BYTE(Between(a[k], b[k], i, count));
      out += Numbers(v, 3);
    } else if (sk == "%p" || sk == "%r") {
      int n = sk == "%p" ? 2 : 4;
      int a[4] = {}, b[4] = {}, v[4];
      ParseIntList(sv.c_str(), a, n, 2);  // missing values count as 0
      ParseIntList(ev.c_str(), b, n, 2);
      for (int k = 0; k < n; ++k) v[k] = Between(a[k], b[k], i, count);
      out += Numbers(v, n);
    }
  }
}

int GenerateSequence(std::vector<std::string> &lines, const char *command, const char *baseName, int kind, int count,
                     const char *format, const char *startArgs, const char *endArgs) {
  if (kind < 0 || kind > 2) return 0;
  const SequenceNames &n = kSequences[kind];
  lines.push_back("SelectWholeImage();");
  lines.push_back(std::string(n.begin) + "(" + QuoteStringLiteral(baseName) + ");");
  std::string args;
  for (int i = 1; i <= count; ++i) {
    if (!InterpolateArguments(startArgs, endArgs, format, i, count, args)) return 0;
    lines.push_back(std::string(command ? command : "") + "(" + args + ");");
    lines.push_back(std::string(n.addTo) + "();");
    lines.push_back("Undo();");
  }
  lines.push_back(std::string(n.end) + "();");
  return 1;
}
