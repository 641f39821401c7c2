// The raster editor: cell size, screen angle and, for the custom kind, the threshold matrix
// of one raster, with the screen frequency it gives at the caller's resolution.
#include "ditherint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace dither {
namespace {

// Runs the modal editor of a raster on a copy of its data. RasterEdit puts the copy, the kind and
// the resolution into an EditState on its stack and passes its address to the dialog, which keeps
// it in DWLP_USER. RasterEditProc fills the controls from the copy, refreshes the screen frequency
// as the cell size is typed, and on OK parses the controls back into it. The raster itself is
// written only after the dialog has closed with OK.
enum { kTemplate = 100, kKindNames = 100, kRasterFmt = 130, kLpiFmt = 131, kMatrixError = 132, kCaption = 133 };
enum { IDC_KIND = 1000, IDC_CELL, IDC_ANGLE, IDC_LPI, IDC_MATRIX, IDC_MATRIX_LABEL };

// A string that cannot be loaded comes back empty; longer ones are cut to 255 characters.
std::string Str(int id) {
  char buf[256];
  const int n = LoadStringA(Module(), UINT(id), buf, sizeof buf);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

bool IsBayer(int kind) { return kind == DITHER_BAYER; }
bool IsCustom(int kind) { return kind == DITHER_CUSTOM; }
int MaxCell(int kind) { return IsBayer(kind) ? 16 : 64; }

std::string Text(HWND dlg, int id) {
  const int n = GetWindowTextLengthA(GetDlgItem(dlg, id));
  // One character more than the text, because GetDlgItemTextA also writes the terminating zero;
  // the resize drops it again.
  std::string s(size_t(n) + 1, '\0');
  GetDlgItemTextA(dlg, id, s.data(), n + 1);
  s.resize(size_t(n));
  return s;
}

// The cell size typed, clamped to its range; the stored one when the text is no number.
int ReadCell(HWND dlg, const EditState &st) {
  const std::string s = Text(dlg, IDC_CELL);
  char *end;
  const long v = std::strtol(s.c_str(), &end, 10);
  // Text such as "8x" leaves end on the x and so counts as no number. One that overflows becomes
  // the largest long and is clamped like other large values.
  if (s.empty() || *end) return st.work.cellSize;
  return int(std::clamp<long>(v, 2, MaxCell(st.kind)));
}

void ShowLpi(HWND dlg, const EditState &st) {
  const int cell = ReadCell(dlg, st);
  char buf[128];
  // The loaded format must take a double and two ints in this order. At 600 dpi a cell of 8 shows
  // a frequency of 75.
  std::snprintf(buf, sizeof buf, Str(kLpiFmt).c_str(), double(std::max(st.resX, 1)) / cell, st.resX, st.resY);
  SetDlgItemTextA(dlg, IDC_LPI, buf);
}

std::string MatrixText(const RasterData &d) {
  std::string s;
  for (int y = 0; y < d.matrixSize; ++y) {
    for (int x = 0; x < d.matrixSize; ++x) {
      if (x) s += ' ';
      s += std::to_string(d.matrix[y * d.matrixSize + x]);
    }
    // A multi-line edit control breaks lines at CR LF, not at LF alone.
    if (y + 1 < d.matrixSize) s += "\r\n";
  }
  return s;
}

// n lines of n numbers 0..n*n-1; false for anything else.
bool ParseMatrix(const std::string &text, RasterData &d) {
  std::vector<std::vector<long>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::vector<long> row;
    std::string tok;
    // Extraction skips white space, which includes the CR left at the end of each line by getline.
    // Blank lines give empty rows and are dropped below.
    while (in >> tok) {
      char *end;
      const long v = std::strtol(tok.c_str(), &end, 10);
      if (*end) return false;
      row.push_back(v);
    }
    if (!row.empty()) rows.push_back(row);
  }
  const size_t n = rows.size();
  // 16 is the largest side whose ranks, up to 255, still fit a byte.
  if (n < 2 || n > 16) return false;
  for (const auto &r : rows) {
    if (r.size() != n) return false;
    for (long v : r)
      if (v < 0 || v >= long(n * n)) return false;
  }
  // d is written only from here on, after the whole text has passed, so a refused text leaves it
  // unchanged.
  d.matrixSize = int(n);
  for (size_t y = 0; y < n; ++y)
    for (size_t x = 0; x < n; ++x) d.matrix[y * n + x] = uint8_t(rows[y][x]);
  return true;
}

}  // namespace

INT_PTR CALLBACK RasterEditProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *st = reinterpret_cast<EditState *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      st = reinterpret_cast<EditState *>(lp);
      // Stored before the controls are filled, since setting the cell size can send EN_CHANGE at
      // once and that branch needs the state.
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      const int index = st->kind / 8;
      // The low three bits must be 0 for a name to be shown; the bits above pick the string, so
      // kind 24 loads string 103.
      const std::string name = st->kind % 8 == 0 && index >= 0 && index <= 21 ? Str(kKindNames + index) : "";
      char buf[128];
      std::snprintf(buf, sizeof buf, Str(kRasterFmt).c_str(), name.c_str());
      SetDlgItemTextA(dlg, IDC_KIND, buf);
      SetDlgItemInt(dlg, IDC_CELL, UINT(st->work.cellSize), FALSE);
      std::snprintf(buf, sizeof buf, "%.1f", st->work.angle / 10.0);
      SetDlgItemTextA(dlg, IDC_ANGLE, buf);
      EnableWindow(GetDlgItem(dlg, IDC_ANGLE), !IsBayer(st->kind));
      SetDlgItemTextA(dlg, IDC_MATRIX, MatrixText(st->work).c_str());
      EnableWindow(GetDlgItem(dlg, IDC_MATRIX), IsCustom(st->kind));
      EnableWindow(GetDlgItem(dlg, IDC_MATRIX_LABEL), IsCustom(st->kind));
      ShowLpi(dlg, *st);
      return TRUE;
    }
    case WM_COMMAND:
      // Messages can arrive before WM_INITDIALOG, when DWLP_USER is still null.
      if (!st) return FALSE;
      if (LOWORD(wp) == IDC_CELL && HIWORD(wp) == EN_CHANGE) {
        ShowLpi(dlg, *st);
        return TRUE;
      }
      if (LOWORD(wp) == IDOK) {
        // Edits gather in a second copy, so a matrix that is refused leaves st->work as it was and
        // the dialog open.
        RasterData d = st->work;
        d.cellSize = ReadCell(dlg, *st);
        if (!IsBayer(st->kind)) {
          const std::string a = Text(dlg, IDC_ANGLE);
          char *end;
          const double v = std::strtod(a.c_str(), &end);
          // strtod also accepts "inf" and "nan", which must not reach fmod. An unreadable angle
          // keeps the stored one.
          if (!a.empty() && !*end && std::isfinite(v)) {
            double deg = std::fmod(v, 180.0);
            if (deg < 0) deg += 180.0;
            // Brings the angle to 0..1799 tenths: -30 becomes 150.0 and is stored as 1500, while
            // 179.96 rounds to 1800 and wraps to 0.
            d.angle = int(std::lround(deg * 10)) % 1800;
          }
        }
        if (IsCustom(st->kind) && !ParseMatrix(Text(dlg, IDC_MATRIX), d)) {
          MessageBoxA(dlg, Str(kMatrixError).c_str(), Str(kCaption).c_str(), MB_OK | MB_ICONEXCLAMATION);
          SendDlgItemMessageA(dlg, IDC_MATRIX, EM_SETSEL, 0, -1);
          SetFocus(GetDlgItem(dlg, IDC_MATRIX));
          return TRUE;
        }
        st->work = d;
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace dither

using namespace dither;

extern "C" int RasterEdit(HWND owner, int kind, int resolutionX, int resolutionY, HRASTER raster) {
  if (!MutableRasterOf(raster)) return 0;
  EditState st{*RasterOf(raster), kind, std::clamp(resolutionX, 1, 1 << 20), std::clamp(resolutionY, 1, 1 << 20)};
  const INT_PTR r = DialogBoxParamA(Module(), MAKEINTRESOURCE(kTemplate), owner, RasterEditProc, LPARAM(&st));
  // DialogBoxParamA gives -1 when the dialog cannot be created, which callers see as 0.
  if (r != IDOK) return r < 0 ? 0 : IDCANCEL;
  // Looked up again because the modal loop dispatches messages, during which the raster may have
  // been given back.
  if (RasterData *d = MutableRasterOf(raster)) *d = st.work;
  return IDOK;
}
