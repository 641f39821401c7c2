// The image file paths of one save: folder, scheme name and extension of every table cell,
// with the questions about files that exist and numbered names for paths that repeat.
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "webslices.h"

namespace {

// Builds one output path per table cell and settles clashes, both with files on disk and with
// paths given earlier in the same save. NameSliceFiles drives it: each cell's path is composed,
// numbered if already given, then checked on disk, where the user's answer decides. The question
// goes to the callback held here, or to the built-in dialog when none is set.
SliceSaveQuestion g_question = nullptr;

bool FileExists(LPCSTR path) { return access(path, R_OK) == 0; }

// Strips the "##skip" mark before comparing, so a skipped "a.gif##skip" still reserves "a.gif".
bool Taken(const CString &path, const std::vector<CString> *taken) {
  if (!taken) return false;
  for (const CString &t : *taken) {
    CString p = t;
    int skip = p.Find("##skip");
    if (skip >= 0) p = p.Left(skip);
    if (p == path) return true;
  }
  return false;
}

// The position of the name in a path (after the last separator).
int NameStart(const CString &path) {
  // With no separator both searches give -1, so the name starts at 0.
  int a = path.ReverseFind('/'), b = path.ReverseFind('\\');
  return std::max(a, b) + 1;
}

CString LowerOrUpper(CString s, bool upper) {
  if (upper)
    s.MakeUpper();
  else
    s.MakeLower();
  return s;
}

CString FormatWord(LPCSTR word) {
  CString f(word);
  f.MakeLower();
  if (f.GetLength() && f[0] == '.') f = f.Mid(1);
  // Unknown formats fall back to gif: ".PNG" gives ".png", "bmp" gives ".gif".
  if (f != "gif" && f != "png" && f != "jpg") f = "gif";
  return "." + f;
}

}  // namespace

void SetSliceSaveQuestion(SliceSaveQuestion q) { g_question = q; }

// Tries _1, _2 and so on before the extension, so "img/a.gif" becomes "img/a_1.gif". If all 10000
// are in use, path stays unchanged.
void MakeUniqueFileName(CString &path, const std::vector<CString> *taken) {
  int ns = NameStart(path);
  CString folder = path.Left(ns), rest = path.Mid(ns);
  int dot = rest.ReverseFind('.');
  CString name = dot >= 0 ? rest.Left(dot) : rest, ext = dot >= 0 ? rest.Mid(dot) : CString();
  for (int n = 1; n <= 10000; ++n) {
    char num[16];
    snprintf(num, sizeof num, "_%i", n);
    CString candidate = folder + name + num + ext;
    if (!FileExists(candidate) && !Taken(candidate, taken)) {
      path = candidate;
      return;
    }
  }
}

BOOL NameSliceFiles(LPCSTR docName, LPCSTR imageFolder, const std::vector<CSliceRow *> &rows,
                    std::vector<CString> &paths) {
  LPCSTR ini = WebSettingsPath();
  BOOL whole = GetPrivateProfileIntA("SLICE OPTIONS", "whole", 1, ini) != 0;
  char word[64] = "";
  GetPrivateProfileStringA("SLICE OPTIONS", "format", "gif", word, sizeof word, ini);
  bool upper = GetPrivateProfileIntA("save_for_web", "fnaming9", 0, ini) == 1;
  CString common = LowerOrUpper(FormatWord(word), upper);
  // Both live outside the loops, so an answer given for all files serves the later cells without
  // asking again.
  int answer = 0;
  BOOL applyAll = FALSE;
  for (const CSliceRow *row : rows)
    for (const CSlice *s : row->slices) {
      CString path = CString(imageFolder) + CleanFileName(MakeSliceFileName(s, docName));
      path += whole ? common : LowerOrUpper(FormatWord(s->Data()->format), upper);
      // Two cells never share a file: a path given already gets a numbered name.
      if (Taken(path, &paths)) MakeUniqueFileName(path, &paths);
      if (FileExists(path)) {
        if (!applyAll) {
          BOOL all = FALSE;
          CString name = path.Mid(NameStart(path));
          answer = g_question ? g_question(name, &all) : ShowSliceSaveWarning(nullptr, name, &all);
          applyAll = all;
        }
        // Cancel leaves the paths gathered so far in the vector, so callers must heed the FALSE.
        if (answer == SLICEWARN_CANCEL) return FALSE;
        if (answer == SLICEWARN_RENAME)
          MakeUniqueFileName(path, &paths);
        else if (answer == SLICEWARN_SKIP)
          path += "##skip";
      }
      // Skipped cells are added too, keeping one entry per cell in row order.
      paths.push_back(path);
    }
  return TRUE;
}
