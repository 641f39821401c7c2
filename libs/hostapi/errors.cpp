// The error state of a site: codes, message arguments, showing the pending error.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hostint.h"

namespace {

// Pairs an error code with the argument letters its text needs, one letter per placeholder in
// order: s takes a string, d an int, l a long. An empty string means the text takes no arguments.
struct CodeEntry {
  int code;
  const char *kinds;
};
// FormatCodeText loads the text of a row from string 1000 + code. Code 55 has "ss", so string 1055
// takes strings[0] and then strings[1]. A code without a row gets a general message in
// LVPrintErrorState.
const CodeEntry kCodes[] = {{16, ""},   {18, ""},  {19, "s"},  {20, ""},  {21, "s"},  {22, ""},  {23, "s"},
                            {24, ""},   {25, "s"}, {26, ""},   {27, "s"}, {32, ""},   {33, "s"}, {34, ""},
                            {35, "s"},  {36, ""},  {48, ""},   {49, "s"}, {50, ""},   {51, "s"}, {52, ""},
                            {53, "s"},  {54, ""},  {55, "ss"}, {56, ""},  {57, "s"}};

const CodeEntry *FindCode(int code) {
  for (const CodeEntry &c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// A string that cannot be loaded leaves buf empty, so callers test buf[0] or go on with an empty
// text instead of reading stale bytes.
void Text(UINT id, char *buf, int size) {
  if (LoadStringA(g_hostModule, id, buf, size) <= 0) buf[0] = 0;
}

// Both slash kinds count as separators: "a/b\c.cpp" gives "c.cpp". The result points into file, so
// it lives no longer than file does; null gives an empty string.
const char *BaseName(const char *file) {
  if (!file) return "";
  const char *b = file;
  for (const char *p = file; *p; ++p)
    if (*p == '/' || *p == '\\') b = p + 1;
  return b;
}

// The tool is told (help request 11) before the fields are wiped, and only while its own LVE_TOOL
// error is pending. The strings, ints and longs are left alone, because arguments are set before
// LVErrorCode, which calls this, and must survive it.
void Clear(ErrorState *e) {
  if (e->pending && e->code == LVE_TOOL && e->toolId && e->tool) {
    LVTOOLINSTANCE *t = e->tool;
    if (auto help = reinterpret_cast<LVTOOL_HELP>(t->entry[LVEP_HELP])) help(e->site, 11, t);
  }
  e->pending = 0;
  e->tool = nullptr;
  e->toolId = 0;
  e->code = 0;
}

// Needs a terminated string in buf and keeps it terminated, cutting text that does not fit. With
// size 10 and 7 characters present, at most 2 more go in.
void Append(char *buf, size_t size, const char *text) {
  size_t n = strlen(buf);
  if (n + 1 >= size) return;
  size_t k = strnlen(text, size - n - 1);  // as much as fits
  memcpy(buf + n, text, k);
  buf[n + k] = 0;
}

// Fills the code's text placeholder by placeholder into buf (bounded).
void FormatCodeText(ErrorState *e, const CodeEntry *c, char *buf, size_t size) {
  char text[260];
  Text(1000 + c->code, text, sizeof text);
  // Each argument kind has its own counter, so letters "sds" would take strings[0], ints[0] and
  // strings[1].
  int nextOf[3] = {0, 0, 0};  // s, d, l
  int k = 0;
  const char *p = text;
  // the part before the first placeholder
  while (*p) {
    // This stretch never goes through snprintf, so a doubled percent sign is reduced to one by
    // hand.
    if (p[0] == '%' && p[1] == '%') {
      Append(buf, size, "%");
      p += 2;
      continue;
    }
    if (p[0] == '%') break;
    char one[2] = {*p++, 0};
    Append(buf, size, one);
  }
  while (*p) {
    // p at a placeholder: take its conversion up to the next lone '%'
    const char *q = p + 1;
    // A doubled percent sign stays inside the part, since snprintf reduces it later. "File %s:
    // 100%% of %s" splits into the lead "File ", then "%s: 100%% of " and "%s". Each part thus
    // holds one conversion and can be formatted with one argument.
    while (*q) {
      if (q[0] == '%' && q[1] == '%') {
        q += 2;
        continue;
      }
      if (q[0] == '%') break;
      ++q;
    }
    char part[260];
    size_t len = size_t(q - p) < sizeof part - 1 ? size_t(q - p) : sizeof part - 1;
    memcpy(part, p, len);
    part[len] = 0;
    char out[520];
    // Placeholders beyond the letters of the row get kind 0 and take no argument.
    char kind = k < int(strlen(c->kinds)) ? c->kinds[k] : 0;
    ++k;
    // the placeholder's conversion decides the argument it takes
    if (kind == 's') {
      int i = nextOf[0]++;
      const char *a = i < 4 && e->strings[i] ? e->strings[i] : "???";
      snprintf(out, sizeof out, part, a);
    } else if (kind == 'd') {
      int i = nextOf[1]++;
      snprintf(out, sizeof out, part, i < 4 ? e->ints[i] : 0);
    } else if (kind == 'l') {
      int i = nextOf[2]++;
      snprintf(out, sizeof out, part, i < 4 ? e->longs[i] : 0L);
    } else {
      // The part is printed as plain data here; used as a format it would read an argument that
      // was not passed.
      snprintf(out, sizeof out, "%s", part);
    }
    Append(buf, size, out);
    p = q;
  }
}

// With strip the name comes from DisplayName, otherwise from the registered menu name. If either
// yields nothing, string 155 stands in, so messages still have a name to show.
void ToolMenuName(LVSITE *s, WORD id, char *out, int size, bool strip) {
  out[0] = 0;
  if (strip) {
    DisplayName(s, id, nullptr, out, size);
  } else if (LVGetRegToolMenuName(s, reinterpret_cast<const void *>(uintptr_t(id)), 1, out, size) < 0) {
    out[0] = 0;
  }
  if (!out[0]) Text(155, out, size);
}

// The box title is the host's name, or string 111 when the host gives none. A null detail is
// passed on as it is.
void Show(LVSITE *s, const char *message, const char *detail) {
  char title[128] = {};
  if (LVGetHostName(s, title, sizeof title) <= 0 || !title[0]) Text(111, title, sizeof title);
  LVErrorMessageBox(s, 0, message, title, detail, 0);
}

}  // namespace

ErrorState *ErrorCreate(LVSITE *s) {
  ErrorState *e = new (std::nothrow) ErrorState;
  if (!e) return nullptr;
  e->site = s;
  return e;
}

// Must run while the site can still take calls, since the strings and the status bar source are
// given back through e->site.
void ErrorDestroy(ErrorState *e) {
  if (!e) return;
  for (char *&str : e->strings) {
    LVDeleteString(e->site, str);
    str = nullptr;
  }
  if (e->sbSource) LVUnregisterSBSource(e->site, e->sbSource);
  delete e;
}

// With private processing on, a tool error is shown at once and then replaced by LVE_TOOLSHOWN.
// That code stays pending, so the caller still sees a failure, but a later LVPrintErrorState shows
// nothing for it.
int ToolResult(LVSITE *s, int result, LVTOOLINSTANCE *tool) {
  int r = LVDLLErrorCode(s, result, tool);
  ErrorState *e = Errors(s);
  if (r == LVE_TOOL && e && e->privateProcessing) {
    LVStoreErrorCode(s, LVE_TOOL);
    LVPrintErrorState(s);
    return LVErrorCode(s, LVE_TOOLSHOWN, __FILE__, __LINE__, 0);
  }
  return r;
}

extern "C" {

// With keepPending the first error wins and its code is returned, even when code is 0. Otherwise
// the old state is cleared first, and code 0 leaves it clear. While frozen, nothing is changed and
// code comes straight back.
int LVErrorCode(LVSITE *s, int code, const char *file, int line, int keepPending) {
  ErrorState *e = Errors(s);
  if (!e) return code;
  if (e->freeze > 0) return code;
  if (keepPending && e->pending) return e->code;
  Clear(e);
  if (code == 0) return 0;
  e->code = code;
  snprintf(e->file, sizeof e->file, "%s", BaseName(file));
  e->line = line;
  e->pending = 1;
  return code;
}

void LVSetErrorCode(LVSITE *s, int code, const char *file, int line, int keepPending) {
  LVErrorCode(s, code, file, line, keepPending);
}

// Success clears whatever is pending. LVE_TOOL replaces a pending error, while other codes give
// way to it and return the earlier code. File and line are emptied, as the error came from a tool
// and not from a source line.
int LVDLLErrorCode(LVSITE *s, int code, LVTOOLINSTANCE *tool) {
  ErrorState *e = Errors(s);
  if (!e || e->freeze > 0) return code;
  if (code == 0) {
    Clear(e);
    return 0;
  }
  if (code != LVE_TOOL && e->pending) return e->code;
  Clear(e);
  e->code = code;
  e->tool = tool;
  e->toolId = tool ? tool->toolId : 0;
  e->file[0] = 0;
  e->line = 0;
  e->pending = 1;
  return code;
}

// Replaces a pending error without asking, and returns LVE_PARAMSNOTOK even when frozen or without
// a state, so a caller can return the result directly.
int LVParamsNotOKErrorCode(LVSITE *s, LVTOOLINSTANCE *tool, const char *file, int line) {
  ErrorState *e = Errors(s);
  if (e && e->freeze <= 0) {
    Clear(e);
    e->code = LVE_PARAMSNOTOK;
    e->tool = tool;
    e->toolId = tool ? tool->toolId : 0;
    snprintf(e->file, sizeof e->file, "%s", BaseName(file));
    e->line = line;
    e->pending = 1;
  }
  return LVE_PARAMSNOTOK;
}

// Changes the code alone. If nothing is pending, LVGetErrorCode still answers 0 afterwards.
void LVStoreErrorCode(LVSITE *s, int code) {
  ErrorState *e = Errors(s);
  if (e && e->freeze <= 0) e->code = code;
}

// To be called before a tool instance goes away: Clear and LVPrintErrorState would otherwise call
// through the stored pointer. The tool's id stays, so its name can still be shown.
void LVResetErrorToolHandle(LVSITE *s, LVTOOLINSTANCE *tool) {
  ErrorState *e = Errors(s);
  if (e && e->freeze <= 0 && e->tool == tool) e->tool = nullptr;
}

// n runs from 0 to 3, and other indexes are ignored. With onlyIfNone a pending error keeps its
// arguments.
void LVSetErrorIntExt(LVSITE *s, int n, int value, int onlyIfNone) {
  ErrorState *e = Errors(s);
  if (!e || e->freeze > 0 || n < 0 || n > 3 || (onlyIfNone && e->pending)) return;
  e->ints[n] = value;
}

void LVSetErrorLongExt(LVSITE *s, int n, long value, int onlyIfNone) {
  ErrorState *e = Errors(s);
  if (!e || e->freeze > 0 || n < 0 || n > 3 || (onlyIfNone && e->pending)) return;
  e->longs[n] = value;
}

// The slot owns the string from LVAllocString; it is given back here on replacement or in
// ErrorDestroy at the end.
void LVSetErrorStringExt(LVSITE *s, int n, const char *text, int onlyIfNone) {
  ErrorState *e = Errors(s);
  if (!e || e->freeze > 0 || n < 0 || n > 3 || (onlyIfNone && e->pending)) return;
  LVDeleteString(s, e->strings[n]);
  e->strings[n] = LVAllocString(s, text);
}

// These short forms do nothing while an error is pending, so set the arguments first and report
// the code afterwards.
void LVSetErrorInt(LVSITE *s, int n, int value) { LVSetErrorIntExt(s, n, value, 1); }
void LVSetErrorLong(LVSITE *s, int n, long value) { LVSetErrorLongExt(s, n, value, 1); }
void LVSetErrorString(LVSITE *s, int n, const char *text) { LVSetErrorStringExt(s, n, text, 1); }

// Freezes nest: two calls need two LVUnfreezeError calls before errors are recorded again. A
// negative count restarts at 1.
void LVFreezeError(LVSITE *s) {
  ErrorState *e = Errors(s);
  if (!e) return;
  e->freeze = e->freeze < 0 ? 1 : e->freeze + 1;
}

void LVUnfreezeError(LVSITE *s) {
  ErrorState *e = Errors(s);
  if (e && e->freeze > 0) --e->freeze;
}

int LVGetErrorCode(LVSITE *s) {
  ErrorState *e = Errors(s);
  return e && e->pending ? e->code : 0;
}

// Shows the pending error once and clears it. Without a pending error, or while frozen, it does
// nothing; in quiet mode it clears without showing.
void LVPrintErrorState(LVSITE *s) {
  ErrorState *e = Errors(s);
  if (!e || !e->pending || e->freeze > 0) return;
  if (e->quiet) {
    Clear(e);
    return;
  }
  char msg[520] = {}, detail[260] = {}, fmt[260], name[64];
  int code = e->code;
  LVTOOLINSTANCE *tool = e->tool;
  WORD toolId = e->toolId;
  // These codes skip the display but still reach the Clear at the end.
  if (code == 0 || code == LVE_SILENT || code == LVE_TOOLSHOWN) {
    // nothing to show
  } else if (code == LVE_ABORT) {
    MessageBeep(0);
    if (e->sbSource) {
      Text(158, fmt, sizeof fmt);
      LVSetSBMessage(s, e->sbSource, fmt);
      LVDeleteSBMessage(s, e->sbSource, 1);
    }
  } else if (code == LVE_TOOL || code == LVE_PARAMSNOTOK) {
    MessageBeep(0);
    bool shown = false;
    if (toolId && tool) {
      // The tool is asked first to show its own error, with request 10 for LVE_TOOL and 6 for bad
      // parameters. An answer of -1 means it did not, and the host builds a message itself.
      if (auto help = reinterpret_cast<LVTOOL_HELP>(tool->entry[LVEP_HELP]))
        shown = help(s, code == LVE_TOOL ? 10 : 6, tool) != -1;
    }
    if (!shown) {
      ToolMenuName(s, toolId, name, 50, false);
      Text(code == LVE_TOOL ? 156 : 157, fmt, sizeof fmt);
      snprintf(msg, sizeof msg, fmt, name);
      if (code == LVE_PARAMSNOTOK) {
        Text(153, fmt, sizeof fmt);
        snprintf(detail, sizeof detail, fmt, code, e->file, e->line);
      }
      Show(s, msg, code == LVE_PARAMSNOTOK ? detail : nullptr);
    }
  } else {
    MessageBeep(0);
    const CodeEntry *c = FindCode(code);
    if (c) {
      if (toolId) {
        ToolMenuName(s, toolId, name, 50, true);
        Text(161, fmt, sizeof fmt);
        snprintf(msg, sizeof msg, fmt, name);
      } else {
        Text(160, msg, sizeof msg);
      }
      // The limit of 260 covers the whole message, including the lead text already in msg: a lead
      // of 100 characters leaves room for 159 more.
      FormatCodeText(e, c, msg, 260);
    } else if (toolId) {
      ToolMenuName(s, toolId, name, 50, true);
      Text(152, fmt, sizeof fmt);
      snprintf(msg, sizeof msg, fmt, name);
    } else {
      Text(151, msg, sizeof msg);
    }
    // File and line appear only for errors without a tool id; for a tool the detail carries just
    // the code.
    if (toolId) {
      Text(154, fmt, sizeof fmt);
      snprintf(detail, sizeof detail, fmt, code);
    } else {
      Text(153, fmt, sizeof fmt);
      snprintf(detail, sizeof detail, fmt, code, e->file, e->line);
    }
    Show(s, msg, detail);
  }
  // The state is fetched again because the tool's help entry and the message box run other code in
  // between.
  e = Errors(s);
  if (e) Clear(e);
}

// If another error was already pending and code is neither 0 nor LVE_TOOL, LVDLLErrorCode returns
// the earlier code, and that error is the one shown.
void LVPrintError(LVSITE *s, int code, LVTOOLINSTANCE *tool) {
  LVStoreErrorCode(s, LVDLLErrorCode(s, code, tool));
  LVPrintErrorState(s);
}

void LVResetError(LVSITE *s) {
  ErrorState *e = Errors(s);
  // the idle passes call this on each pass: a clear state is seen without writing it again
  if (e && e->freeze <= 0 && (e->pending || e->code || e->tool || e->toolId)) Clear(e);
}

// Returns the former setting so that a caller can put it back.
int LVEnablePrivateErrorProcessing(LVSITE *s, int on) {
  ErrorState *e = Errors(s);
  if (!e) return 0;
  int old = e->privateProcessing;
  e->privateProcessing = on;
  return old;
}

// In quiet mode the host is not asked and the answer is 0.
int LVErrorMessageBox(LVSITE *s, int reserved, const char *message, const char *title, const char *detail,
                      UINT style) {
  if (const ErrorState *e = Errors(s); e && e->quiet) return 0;
  return HostCall<int>(s, LVIF_G, 0, reserved, message, title, detail, style);
}

// Only codes 48, 49 and 50 read args, through strings 142, 143 and 144; others show string 140
// alone. The pending error state is not touched.
void LVvRegisterErrorHandler(LVSITE *s, int code, va_list args) {
  if (!Errors(s)) return;
  char msg[520], fmt[260], detail[32];
  int id = code == 48 ? 142 : code == 49 ? 143 : code == 50 ? 144 : 0;
  if (id) {
    Text(141, msg, sizeof msg);
    Text(id, fmt, sizeof fmt);
    // The formatted part follows string 141 in the same buffer, so its limit shrinks by the length
    // already there.
    size_t n = strlen(msg);
    vsnprintf(msg + n, sizeof msg - n, fmt, args);
  } else {
    Text(140, msg, sizeof msg);
  }
  snprintf(detail, sizeof detail, "%d", code);
  Show(s, msg, detail);
}

void LVRegisterErrorHandler(LVSITE *s, int code, ...) {
  va_list a;
  va_start(a, code);
  LVvRegisterErrorHandler(s, code, a);
  va_end(a);
}

}  // extern "C"
