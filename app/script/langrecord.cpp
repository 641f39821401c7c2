// The macro recorder's core (see langrecord.h).
#include <fraglib.h>
#include <hostapi.h>
#include <langcmds.h>
#include <langcommand.h>
#include <langlex.h>
#include <langrecord.h>
#include <textfrag.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Receives the finished statements; while it is null RecordStatements drops them.
LangRecordTarget g_lrTarget = nullptr;
LangMaskWriter g_lrMaskWriter = nullptr;

std::string LrFormat(const char *format, ...) {
  va_list ap, copy;
  va_start(ap, format);
  // The first vsnprintf uses up ap, so the second pass for long texts needs its own copy, and each
  // path has to end it.
  va_copy(copy, ap);
  char small[256];
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  std::string out;
  if (n < 0) {
    va_end(copy);
    return out;
  }
  if (size_t(n) < sizeof small) {
    out.assign(small, size_t(n));
  } else {
    // n leaves out the closing zero: a text of 300 characters gets 301 bytes for the call and is
    // then cut back to 300.
    out.resize(size_t(n) + 1);
    vsnprintf(out.data(), out.size(), format, copy);
    out.resize(size_t(n));
  }
  va_end(copy);
  return out;
}

// Shapes of types 1 to 6 with the combine mode m.
void LrShape(LangStatementList &list, FRAGMENT *f, int type, int m) {
  switch (type) {
    case FRGT_RECT:
    case FRGT_ELLIPSE: {
      LVRECT r;
      // A shape whose data cannot be read adds no statement; the other branches do the same.
      if (!GetFragmentBoundRect(f, &r)) return;
      list.push_back(LrFormat(type == FRGT_RECT ? "AddRect(%d,%d,%d,%d,%d);" : "AddEllipse(%d,%d,%d,%d,%d);", r.x, r.y,
                              r.width, r.height, m));
      return;
    }
    case FRGT_POLYGON: {
      POINT *pts = GetPolygonFrgArray(f);
      int n = GetPolygonFrgSize(f);
      // Checked before the first statement is added, so BeginPolygon is never left without its
      // EndPolygon.
      if (!pts || n < 0) return;
      list.push_back("BeginPolygon();");
      for (int i = 0; i < n; ++i) list.push_back(LrFormat("AddPolygonPoint(%d,%d);", int(pts[i].x), int(pts[i].y)));
      list.push_back(LrFormat("EndPolygon(%d);", m));
      return;
    }
    case FRGT_TEXT: {
      LVRECT r;
      LOGFONTA lf;
      int len = GetTextFrgTextLength(f);
      if (!GetFragmentBoundRect(f, &r) || !GetTextFrgFont(f, &lf) || len < 0) return;
      std::string text(size_t(len) + 1, '\0');
      if (!GetTextFrgText(f, text.data(), len + 1)) return;
      // Cuts the text at its first zero, in case fewer characters arrived than the length
      // announced.
      text.resize(strnlen(text.c_str(), size_t(len)));
      // The face name may fill its array without a closing zero, hence the bounded length.
      std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
      // Face name and text are quoted, so commas, brackets or line breaks in them cannot split the
      // statement when it is read back. The BYTE casts print the font fields as 0 to 255.
      list.push_back(LrFormat("AddText(%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%s,%s,%d);", r.x, r.y, int(lf.lfHeight),
                              int(lf.lfWidth), int(lf.lfEscapement), int(lf.lfOrientation), int(lf.lfWeight),
                              int(BYTE(lf.lfItalic)), int(BYTE(lf.lfUnderline)), int(BYTE(lf.lfStrikeOut)),
                              int(BYTE(lf.lfCharSet)), int(BYTE(lf.lfOutPrecision)), int(BYTE(lf.lfClipPrecision)),
                              int(BYTE(lf.lfQuality)), int(BYTE(lf.lfPitchAndFamily)),
                              QuoteStringLiteral(face.c_str()).c_str(), QuoteStringLiteral(text.c_str()).c_str(), m));
      return;
    }
    case FRGT_LINE: {
      POINT a, b;
      if (!GetLineBeginPoint(f, &a) || !GetLineEndPoint(f, &b)) return;
      list.push_back(LrFormat("AddLine(%d,%d,%d,%d,%d,%d,%d);", int(a.x), int(a.y), int(b.x), int(b.y), GetLineWidth(f),
                              GetLineStyle(f), m));
      return;
    }
    case FRGT_MASK: {
      HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      std::string path = MakeMacroTempFile();
      bool written = !path.empty() && g_lrMaskWriter && g_lrMaskWriter(f, path.c_str());
      SetCursor(old);
      if (!written) {
        // Removes the file when no mask was written. After a success it has to stay, because the
        // AddMask statement refers to it.
        if (!path.empty()) remove(path.c_str());
        return;
      }
      // Only the file name goes into the statement, without its directory.
      size_t cut = path.find_last_of("/\\");
      std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
      list.push_back(LrFormat("AddMask(%s,%d);", QuoteStringLiteral(name.c_str()).c_str(), m));
      return;
    }
    default:
      return;
  }
}

// The standard parameter's integer value as the tool gives it (0 when it cannot).
int LrStdInt(LVSITE *site, LVTOOLINSTANCE *tool, int id) {
  alignas(8) unsigned char v[64] = {};
  // The result is not checked: the buffer starts as zeros, so a call that writes nothing reads as
  // 0.
  LVGetParameter(site, tool, id, 0, v);
  int out;
  memcpy(&out, v, sizeof out);
  return out;
}

// The value type of the tool's parameter id; -1 when the tool lists no such parameter.
int LrParamType(LVSITE *site, LVTOOLINSTANCE *tool, int id) {
  // Filled by the call below and read only if that succeeds.
  LVTOOLINFO info;
  if (!LVGetToolInfo(site, tool, &info) || !info.params) return -1;
  for (int i = 0; i < info.paramCount; ++i)
    if (info.params[i].id == id) return int(info.params[i].type);
  return -1;
}

bool LrIsPointerType(int type) { return type == LVPT_STRING || (type >= LVPT_FRAGMENT && type <= LVPT_OBJECT); }

// One argument of the tool statement; false when the kind cannot be written from the
// tool's parameter.
bool LrArgument(LVSITE *site, LVTOOLINSTANCE *tool, int id, const std::string &kind, std::string &out) {
  // The tool's own parameter type decides what may be read from the buffer: a pointer printed as a
  // number, or a number followed as a text pointer, would be wrong, so kind and type must agree.
  const int type = LrParamType(site, tool, id);
  if (type < 0 || type > LVPT_OBJECT) return false;
  const bool text = kind == "%s";
  if (!text && kind != "%d" && kind != "%c" && kind != "%p" && kind != "%r") return false;
  // a text comes from a text parameter only, numbers never from a pointer
  if (text != (type == LVPT_STRING) || (!text && LrIsPointerType(type))) return false;
  alignas(8) unsigned char v[64] = {};
  if (LVGetParameter(site, tool, id, 0, v) != 0) {
    LVDeleteParameter(site, v, type);
    return false;
  }
  if (text) {
    const char *s;
    memcpy(&s, v, sizeof s);
    // Copied into out before the parameter is deleted, since s points at what the tool handed
    // over.
    out = QuoteStringLiteral(s ? s : "");
    LVDeleteParameter(site, v, type);
    return true;
  }
  int n[4];
  // Up to four integers lie one after the other at the start of the buffer; the kind decides how
  // many are written.
  memcpy(n, v, sizeof n);
  if (kind == "%d") {
    out = LrFormat("%d", n[0]);
  } else if (kind == "%c") {
    unsigned c = unsigned(n[0]);
    // Red is the lowest byte, as in ReadColor: 0x0080FF gives {255,128,0}. The braces keep the
    // commas inside one argument for NextFormatArgument.
    out = LrFormat("{%d,%d,%d}", int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  } else if (kind == "%p") {
    out = LrFormat("{%d,%d}", n[0], n[1]);
  } else {
    out = LrFormat("{%d,%d,%d,%d}", n[0], n[1], n[2], n[3]);
  }
  return true;
}

// The parameter kinds of a format: from each "%" up to the next blank or comma.
std::vector<std::string> LrKinds(const char *format) {
  std::vector<std::string> kinds;
  const char *p = format ? strchr(format, '%') : nullptr;
  while (p) {
    size_t n = strcspn(p, " ,");
    // The position in this vector serves as the parameter id in RecordToolStatement: "%d, %p"
    // makes "%d" parameter 0 and "%p" parameter 1.
    kinds.emplace_back(p, n);
    p = strchr(p + 1, '%');
  }
  return kinds;
}

}  // namespace

void SetRecordTarget(LangRecordTarget target) { g_lrTarget = target; }
LangRecordTarget GetRecordTarget() { return g_lrTarget; }

void RecordStatement(const std::string &statement) { RecordStatements(LangStatementList{statement}); }

void RecordStatements(const LangStatementList &statements) {
  // The target is never called with an empty list.
  if (g_lrTarget && !statements.empty()) g_lrTarget(statements);
}

void SetRecordMaskWriter(LangMaskWriter writer) { g_lrMaskWriter = writer; }

std::string MakeMacroTempFile() { return NewMacroTempFile(); }

// Appends the statements that rebuild the selection. Null adds nothing, whereas an empty fragment
// stands for the whole image and returns before the inversion test.
void RecordSelection(LangStatementList &list, FRAGMENT *selection) {
  if (!selection) return;
  const int type = GetFragmentType(selection);
  if (type == FRGT_EMPTY) {
    list.push_back("SelectWholeImage();");
    return;
  }
  if (type == FRGT_COMBINED) {
    const int n = GetComplexFrgItemNum(selection);
    for (int i = 0; i < n; ++i) {
      FRGITEM item;
      if (!GetComplexFrgItem(selection, i, &item)) break;
      const int t = GetFragmentType(item.item);
      // Within a combined selection each shape carries its own combine mode in the item's table
      // field; a selection of one shape is written with FRGC_ADD.
      if (t >= FRGT_RECT && t <= FRGT_MASK) LrShape(list, item.item, t, item.table);
      else if (t != FRGT_EMPTY) list.push_back("UNSUPPORTED FRAGMENT !!!!");
      // Each item fetched is deleted again, supported or not; the selection itself stays with the
      // caller.
      DeleteFragment(item.item);
    }
  } else {
    LrShape(list, selection, type, FRGC_ADD);
  }
  // Comes after all shapes, because it inverts the selection as a whole.
  if (IsFrgInverted(selection)) list.push_back("InvertSelection();");
}

// False means that the run is not to be recorded. Every such return comes before the first
// statement is added, so the list is then unchanged.
bool RecordToolRunOpening(LVTOOLINSTANCE *tool, int layerIndex, FRAGMENT *selection, LangStatementList &list) {
  LVSITE *site = GetLangHostSite();
  if (!tool) return false;
  char name[64] = "";
  LVGetToolText(site, tool, 0, name, sizeof name);
  if (strcmp(name, "#Insert_Tool") == 0) return false;
  ZkWA2000::WA *wa = nullptr;
  LVFreezeError(site);
  const int got = LVGetParameterByRef(site, tool, LVSP_INWA, 0, &wa);
  LVUnfreezeError(site);
  if (got == 0 && wa) {
    // A tool whose input work area is shown in no window is not recorded; one that gives no input
    // work area goes on. The parameter is deleted only after the search has used it.
    HWND shown = LVSearchWAImageWnd(site, wa, nullptr, 0);
    LVDeleteParameter(site, &wa, LVPT_WA);
    if (!shown) return false;
  }
  if (selection) {
    list.push_back("FreeAllFrags();");
    LVFreezeError(site);
    const int degree = LrStdInt(site, tool, LVSP_SMOOTHEDGE);
    const int edgeType = LrStdInt(site, tool, LVSP_OUTFLAGS);
    LVUnfreezeError(site);
    // Both values were read above and are written ahead of the shapes; without a selection neither
    // they nor FreeAllFrags appear.
    list.push_back(LrFormat("SetEdgeDegree(%d);", degree));
    list.push_back(LrFormat("SetEdgeType(%d);", edgeType));
    RecordSelection(list, selection);
  }
  list.push_back(LrFormat("SetActiveLayer(%d);", layerIndex));
  return true;
}

void RecordToolStatement(LVTOOLINSTANCE *tool, LangStatementList &list) {
  LVSITE *site = GetLangHostSite();
  if (!tool) return;
  char idName[64] = "";
  LVGetRegToolIDName(site, WORD(LVGetToolID(site, tool)), idName, sizeof idName);
  // The tool's registered name leads to the script command. The first such lookup builds the whole
  // tool list, which creates and deletes a trial instance of each tool.
  ToolCommand *command = FindToolCommandByToolName(idName);
  if (!command) {
    list.push_back("UNSUPPORTED TOOL");
    return;
  }
  // Built in a local string, so an argument that cannot be written leaves no half statement in the
  // list, just the marker. A finished one looks like NAME(3,{10,20}); with the arguments in format
  // order.
  std::string statement = std::string(command->GetName()) + "(";
  const std::vector<std::string> kinds = LrKinds(command->GetFormat());
  for (size_t i = 0; i < kinds.size(); ++i) {
    std::string arg;
    if (!LrArgument(site, tool, int(i), kinds[i], arg)) {
      list.push_back("UNSUPPORTED TOOL");
      return;
    }
    if (i) statement += ",";
    statement += arg;
  }
  list.push_back(statement + ");");
}

void RecordToolExecution(LVTOOLINSTANCE *tool, int layerIndex, FRAGMENT *selection, LangStatementList &list) {
  // The opening comes first, since the selection and layer have to be set before the tool
  // statement runs.
  if (RecordToolRunOpening(tool, layerIndex, selection, list)) RecordToolStatement(tool, list);
}
