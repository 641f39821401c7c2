// The Print Marks dialog: a grid of equal cells on the page, each holding the whole picture,
// and printMarks, which runs it and starts the marks job.
#include "dialogs.h"

#include <commctrl.h>

#include <algorithm>

namespace pk {

namespace {
// Control numbers in dialog template 203, given to PrintDialogBase by the constructor.
enum {
  IDC_MCOLUMNS = 1158, IDC_MCOLUMNS_SPIN = 1159, IDC_MROWS = 1156, IDC_MROWS_SPIN = 1157, IDC_MWIDTH = 1162,
  IDC_MHEIGHT = 1160, IDC_MKEEP = 1077, IDC_MAXIMIZE = 1078, IDC_MUNITS = 1076, IDC_MPAGESETUP = 1000,
  IDC_MFRAME = 1150,
};
}  // namespace

// Gives the picture's size in pixels and its natural size in hundredths of a millimetre. If the
// source reports no usable resolution, the screen's dots per inch stand in.
void NaturalSize(CAbstractWriteWA *source, int *imageW, int *imageH, int *naturalW, int *naturalH) {
  int dx = 0, dy = 0;
  *imageW = *imageH = 0;
  source->GetSize(1, 1, imageW, imageH);
  source->GetResolution(1, 1, &dx, &dy);
  if (dx < 1 || dy < 1) {
    HDC screen = GetDC(nullptr);
    dx = GetDeviceCaps(screen, LOGPIXELSX);
    dy = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  // Dots per inch times 3.937 are pixels per 100 mm, cut to a whole number and kept at 1 or more
  // because they divide below. At 96 dpi this is 377, so 96 pixels become 96 * 10000 / 377 = 2546,
  // about 25.4 mm.
  int ppx = std::max(1, int(dx * 3.937007874015748)), ppy = std::max(1, int(dy * 3.937007874015748));
  *naturalW = int(int64_t(*imageW) * 10000 / ppx);
  *naturalH = int(int64_t(*imageH) * 10000 / ppy);
}

PrintMarksDlg::PrintMarksDlg(CAbstractWriteWA *source, PrintSettings *settings, HWND parent)
    : PrintDialogBase(203, parent), source_(source), s_(settings) {}

// Must run before Layout whenever paper or margins change, because Layout divides these two
// lengths into cells.
void PrintMarksDlg::ReadPage() {
  printableW = s_->paperWidth - s_->margins.left - s_->margins.right;
  printableH = s_->paperHeight - s_->margins.top - s_->margins.bottom;
}

// Writing these boxes does not call back into the sizing code: OnCommand handles them on
// EN_KILLFOCUS, not on a text change.
void PrintMarksDlg::ShowMark() {
  SetText(IDC_MWIDTH, FormatLength(markW, units, s_->resolutionY));
  SetText(IDC_MHEIGHT, FormatLength(markH, units, s_->resolutionY));
}

// Recomputes the cells, then shrinks the mark to fit one. It does not enlarge the mark, so going
// back to fewer columns leaves the smaller size until the user types a new one or maximizes.
void PrintMarksDlg::Layout() {
  // Adding half the divisor rounds to the nearest unit: 20000 over 3 columns gives 6667. The
  // divisor is at least 1 because columns and rows are kept within 1 to 10.
  cellW = (printableW + columns / 2) / columns;
  cellH = (printableH + rows / 2) / rows;
  markW = std::min(markW, cellW);
  markH = std::min(markH, cellH);
  if (keep && imageW > 0 && imageH > 0) {
    // Cross-multiplying finds the side that is too long without fractions. A 400 x 300 picture in
    // a 5000 x 5000 mark has 1500000 < 2000000, so the height drops to (300 * 5000 + 200) / 400 =
    // 3750.
    if (int64_t(imageH) * markW >= int64_t(imageW) * markH) markW = int((int64_t(imageW) * markH + imageH / 2) / imageH);
    else markH = int((int64_t(imageH) * markW + imageW / 2) / imageW);
  }
  if (hwnd_) {
    ShowMark();
    InvalidateRect(hwnd_, nullptr, FALSE);
  }
}

BOOL PrintMarksDlg::OnInitDialog() {
  SendDlgItemMessageA(hwnd_, IDC_MROWS_SPIN, UDM_SETRANGE32, 1, 10);
  SendDlgItemMessageA(hwnd_, IDC_MCOLUMNS_SPIN, UDM_SETRANGE32, 1, 10);
  columns = std::clamp(s_->marksColumns, 1, 10);
  rows = std::clamp(s_->marksRows, 1, 10);
  keep = s_->marksKeepProportions != 0;
  units = std::clamp(s_->units, 0, 2);
  SetInt(IDC_MCOLUMNS, columns);
  SetInt(IDC_MROWS, rows);
  Check(IDC_MKEEP, keep);
  HWND u = GetDlgItem(hwnd_, IDC_MUNITS);
  for (UINT id : {IDS_INCHES, IDS_MILLIMETERS, IDS_PIXELS}) SendMessageA(u, CB_ADDSTRING, 0, (LPARAM)(LPCSTR)LoadText(id));
  SendMessageA(u, CB_SETCURSEL, WPARAM(units), 0);
  NaturalSize(source_, &imageW, &imageH, &naturalW, &naturalH);
  markW = naturalW;
  markH = naturalH;
  ReadPage();
  Layout();
  // Set last, so the change messages caused by filling the boxes above do not reach the layout
  // code in OnCommand.
  open_ = true;
  return TRUE;
}

bool PrintMarksDlg::OnCommand(int id, int code) {
  switch (id) {
    case IDC_MCOLUMNS:
    case IDC_MROWS:
      if (code == EN_CHANGE && open_) {
        int v;
        // A number outside 1 to 10 leaves the previous grid in place while the user is still
        // typing.
        if (!ReadRange(id, 1, 10, &v)) return true;
        (id == IDC_MCOLUMNS ? columns : rows) = v;
        Layout();
      }
      return true;
    case IDC_MWIDTH:
    case IDC_MHEIGHT:
      if (code == EN_KILLFOCUS && open_) {
        int v;
        CString t = GetText(id);
        if (!ParseLength(hwnd_, t, units, s_->resolutionY, &v)) {
          // Text that can't be read as a length sends the user back to the box, and the mark keeps
          // its old size.
          SetFocus(GetDlgItem(hwnd_, id));
          return true;
        }
        if (id == IDC_MWIDTH) {
          markW = v;
          // The other side follows the picture's proportions, rounded: 400 x 300 with a width of
          // 8000 gives a height of 6000.
          if (keep && imageW > 0) markH = int((int64_t(imageH) * v + imageW / 2) / imageW);
        } else {
          markH = v;
          if (keep && imageH > 0) markW = int((int64_t(imageW) * v + imageH / 2) / imageH);
        }
        // While the mark fits its cell, just the other box needs new text. Otherwise Layout cuts
        // the mark down and rewrites both boxes.
        if (markW <= cellW && markH <= cellH) SetText(id == IDC_MWIDTH ? IDC_MHEIGHT : IDC_MWIDTH,
                                                      FormatLength(id == IDC_MWIDTH ? markH : markW, units, s_->resolutionY));
        else Layout();
        InvalidateRect(hwnd_, nullptr, FALSE);
      }
      return true;
    case IDC_MKEEP:
      keep = Checked(IDC_MKEEP);
      Layout();
      return true;
    case IDC_MPAGESETUP:
      // The page setup works on the same settings object and saves it on OK, so a new paper stays
      // even if this dialog is then cancelled.
      if (RunPageSetup(s_, hwnd_)) {
        ReadPage();
        Layout();
      }
      return true;
    case IDC_MAXIMIZE:
      // Starts from the full cell. With proportions kept, Layout then shortens one side.
      markW = cellW;
      markH = cellH;
      Layout();
      return true;
    case IDC_MUNITS:
      if (code == CBN_SELCHANGE) {
        units = std::clamp(int(SendDlgItemMessageA(hwnd_, IDC_MUNITS, CB_GETCURSEL, 0, 0)), 0, 2);
        // Stored at once, so the choice outlives Cancel. The lengths themselves don't change, just
        // their text.
        s_->units = units;
        ShowMark();
      }
      return true;
    case IDOK: {
      int c, r;
      // The boxes are read again because columns and rows may still hold the last valid numbers
      // while a box shows a bad one. A failure keeps the dialog open with nothing stored.
      if (!ReadRange(IDC_MCOLUMNS, 1, 10, &c) || !ReadRange(IDC_MROWS, 1, 10, &r)) return true;
      s_->marksColumns = c;
      s_->marksRows = r;
      s_->marksKeepProportions = keep;
      s_->units = units;
      s_->markWidth = markW;
      s_->markHeight = markH;
      s_->printMode = 3;
      End(IDOK);
      return true;
    }
    case IDCANCEL: End(IDCANCEL); return true;
  }
  return false;
}

PrintMarksDlg::~PrintMarksDlg() {
  if (preview_) DeleteObject(preview_);
}

// The page with the marks, drawn off the screen at the frame's size and copied in one piece:
// the page white, the picture stretched into each mark with a white frame in exclusive-or
// mode, the cells of the printable area in dotted lines.
void PrintMarksDlg::Paint(HDC dc) {
  RECT f;
  GetWindowRect(GetDlgItem(hwnd_, IDC_MFRAME), &f);
  // The frame's rectangle comes in screen coordinates and must become client coordinates before
  // drawing. The inset by 2 keeps the picture off the frame's border.
  MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&f), 2);
  InflateRect(&f, -2, -2);
  const int fw = f.right - f.left, fh = f.bottom - f.top;
  if (fw <= 0 || fh <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP off = mem ? CreateCompatibleBitmap(dc, fw, fh) : nullptr;
  if (!off) {
    if (mem) DeleteDC(mem);
    return;
  }
  HGDIOBJ oldBitmap = SelectObject(mem, off);
  RECT area{0, 0, fw, fh};
  FillRect(mem, &area, GetSysColorBrush(COLOR_BTNFACE));
  const int64_t pw = s_->paperWidth, ph = s_->paperHeight;
  if (pw > 0 && ph > 0) {
    int w = fw, h = fh;
    // Fits the paper into the frame by its tighter side. For 21000 x 29700 in 200 x 200 the height
    // fills the frame and the width is 21000 * 200 / 29700 = 141.
    if (pw * fh > ph * fw) h = int(ph * fw / pw);
    else w = int(pw * fh / ph);
    RECT page{(fw - w) / 2, (fh - h) / 2, 0, 0};
    page.right = page.left + w;
    page.bottom = page.top + h;
    FillRect(mem, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Made on the first paint and reused by later ones; the destructor deletes it.
    if (!preview_) preview_ = MakePreviewPicture(source_, imageW, imageH, page);
    auto mx = [&](int64_t v) { return int(page.left + v * w / pw); };
    auto my = [&](int64_t v) { return int(page.top + v * h / ph); };
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(mem, white);
    HGDIOBJ oldBrush = SelectObject(mem, GetStockObject(HOLLOW_BRUSH));
    for (int r = 0; r < rows; r++)
      for (int c = 0; c < columns; c++) {
        // Centres the mark in its cell: a 5000 wide mark in a 6667 cell starts 833 from the cell's
        // left edge.
        int64_t l = s_->margins.left + (cellW - markW) / 2 + int64_t(c) * cellW;
        int64_t t = s_->margins.top + (cellH - markH) / 2 + int64_t(r) * cellH;
        RECT mark{mx(l), my(t), mx(l + markW), my(t + markH)};
        StretchPreview(mem, preview_, mark);
        // Exclusive-or with white inverts the pixels under the outline, so it shows on light and
        // dark pictures alike. The old mode is put back for the next stretch and the dotted lines.
        int rop = SetROP2(mem, R2_XORPEN);
        Rectangle(mem, mark.left, mark.top, mark.right, mark.bottom);
        SetROP2(mem, rop);
      }
    HPEN dots = CreatePen(PS_DOT, 1, GetSysColor(COLOR_BTNFACE));
    SelectObject(mem, dots);
    const int64_t left = s_->margins.left, top = s_->margins.top;
    const int l = mx(left), t = my(top), rgt = mx(left + printableW), b = my(top + printableH);
    for (int j = 0; j < rows; j++) {
      // Dividing after the multiplication keeps rounding from adding up: 20000 in 3 parts puts the
      // lines at 0, 6667 and 13333.
      int yy = my(top + (int64_t(j) * printableH + rows / 2) / rows);
      MoveToEx(mem, l, yy, nullptr);
      LineTo(mem, rgt, yy);
    }
    for (int i = 0; i < columns; i++) {
      int xx = mx(left + (int64_t(i) * printableW + columns / 2) / columns);
      MoveToEx(mem, xx, t, nullptr);
      LineTo(mem, xx, b);
    }
    // The loops drew the top and left edges as their first lines; these two strokes close the
    // right and bottom.
    MoveToEx(mem, rgt, t, nullptr);
    LineTo(mem, rgt, b);
    LineTo(mem, l, b);
    // The old pen and brush go back first, since a pen still selected in a device context must not
    // be deleted.
    SelectObject(mem, oldPen);
    SelectObject(mem, oldBrush);
    DeleteObject(white);
    DeleteObject(dots);
  }
  BitBlt(dc, f.left, f.top, fw, fh, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldBitmap);
  DeleteObject(off);
  DeleteDC(mem);
}

// Takes over painting completely: BeginPaint and EndPaint clear the update region, without which
// WM_PAINT would keep coming.
bool PrintMarksDlg::OnMessage(UINT msg, WPARAM, LPARAM, INT_PTR *result) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    Paint(dc);
    EndPaint(hwnd_, &ps);
    *result = TRUE;
    return true;
  }
  return false;
}

}  // namespace pk

using namespace pk;

extern "C" void printMarks(CAbstractWriteWA *source, const char *title) {
  // Switches MFC to this module's state, so that resources such as the dialog template are looked
  // up here and not in the calling program.
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  RunPrintDialog<PrintMarksDlg>(source, title, true);
}
