// A job's copy of the image (24 bits, rows from the bottom), its printer, and the progress
// dialog the job thread shows and keeps responsive itself.
#include "printint.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace pk {

// ---- the copy ------------------------------------------------------------------------------

PrintJob::PrintJob(CAbstractWriteWA *source) {
  // Any early return below leaves the job without pixels, and GetSize then answers with a failure.
  header_.biSize = sizeof(BITMAPINFOHEADER);
  header_.biPlanes = 1;
  header_.biBitCount = 24;
  header_.biCompression = BI_RGB;
  int w = 0, h = 0, dx = 0, dy = 0, type = 0;
  if (!source || source->GetSize(1, 1, &w, &h) != 0 || w <= 0 || h <= 0) return;
  source->GetResolution(1, 1, &dx, &dy);
  source->GetType(1, 1, &type);
  // Converts pixels per inch to pixels per metre, rounded to the nearest: 300 gives 11811, which
  // GetResolution turns back into 300.
  header_.biXPelsPerMeter = int((int64_t(dx) * 10000 + 127) / 254);
  header_.biYPelsPerMeter = int((int64_t(dy) * 10000 + 127) / 254);
  // Rows are padded to four bytes as in a Windows bitmap: 10 pixels need 30 bytes and take 32.
  size_t stride = ((3 * size_t(w) + 3) / 4) * 4;
  // Limits the copy to 2^40 bytes. Dividing the limit avoids a product that could overflow before
  // it is compared.
  if (stride > (size_t(1) << 40) / size_t(h)) return;
  // The trailing parentheses zero the memory, so a row the source cannot deliver stays black. A
  // failed allocation gives null instead of throwing.
  pixels_ = new (std::nothrow) BYTE[stride * size_t(h)]();
  if (!pixels_) return;
  stride_ = stride;
  header_.biWidth = w;
  header_.biHeight = h;
  header_.biSizeImage = DWORD(std::min<size_t>(stride * size_t(h), 0xFFFFFFFFu));

  // Bits per pixel in a source row, needed only to size the row buffer. The type codes are not
  // depths: 16 means 24-bit colour, 32 means 16-bit grey, and the remaining case is taken as 48
  // bits.
  int bits = type == 1 ? 1 : type == 2 ? 4 : type == 4 || type == 8 ? 8 : type == 16 ? 24 : type == 32 ? 16 : 48;
  PALETTEENTRY pal[256] = {};
  // Starts as a grey ramp, which remains in use where the source fills in no palette.
  for (int i = 0; i < 256; i++) pal[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
  if (type == 1) {
    // a 1-bit image goes through its palette too (black and white when it gives none)
    pal[0] = PALETTEENTRY{0, 0, 0, 0};
    pal[1] = PALETTEENTRY{255, 255, 255, 0};
  }
  if (type == 1 || type == 2 || type == 4 || type == 8) source->GetPalette(1, 1, pal);
  std::vector<BYTE> row(((size_t(w) * bits + 31) / 32) * 4 + 8);
  for (int y = 0; y < h; y++) {
    std::fill(row.begin(), row.end(), 0);
    // One unreadable row does not end the copy; the others are still fetched.
    if (source->GetRow(1, 1, y, row.data()) != 0) continue;
    BYTE *d = pixels_ + stride * size_t(y);
    auto put = [&](int x, const PALETTEENTRY &e) {
      d[3 * x] = e.peBlue;
      d[3 * x + 1] = e.peGreen;
      d[3 * x + 2] = e.peRed;
    };
    switch (type) {
      case 1:
        // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
        for (int x = 0; x < w; x++) put(x, pal[(row[size_t(x) / 8] >> (7 - x % 8)) & 1]);
        break;
      case 2:
        // Even pixels sit in the high half of the byte, odd ones in the low half.
        for (int x = 0; x < w; x++) put(x, pal[(row[size_t(x) / 2] >> (x % 2 ? 0 : 4)) & 15]);
        break;
      case 4:
      case 8:
        for (int x = 0; x < w; x++) put(x, pal[row[size_t(x)]]);
        break;
      case 16: std::memcpy(d, row.data(), size_t(w) * 3); break;
      case 32:
        // Samples have their low byte first, so the odd byte is the high one: 0x1234 becomes 0x12
        // in all three channels.
        for (int x = 0; x < w; x++) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = row[size_t(x) * 2 + 1];
        break;
      case 64:
        // Keeps the high byte of each 16-bit sample and leaves the channel order as it is.
        for (size_t i = 0; i < size_t(w) * 3; i++) d[i] = row[i * 2 + 1];
        break;
      default: break;
    }
  }
}

PrintJob::~PrintJob() {
  delete[] pixels_;
  if (devNames) GlobalFree(devNames);
  if (devMode) GlobalFree(devMode);
}

int PrintJob::GetImageCount(int *count) {
  if (count) *count = 1;
  return 0;
}
int PrintJob::SelectImage(int, int *flag) {
  if (flag) *flag = 0;
  return 0;
}
// The two index arguments are ignored throughout these methods, since a job holds one image. A
// nonzero result means failure, the same convention the constructor relies on when it asks its
// source.
int PrintJob::GetSize(int, int, int *width, int *height) {
  if (!pixels_) return 1;
  if (width) *width = header_.biWidth;
  if (height) *height = header_.biHeight;
  return 0;
}
// The answer is the same whatever the source was, because the constructor has turned every type
// into 24 bits.
int PrintJob::GetType(int, int, int *type) {
  if (type) *type = 16;
  return 0;
}
int PrintJob::GetPalette(int, int, PALETTEENTRY *) { return 0; }
int PrintJob::GetResolution(int, int, int *x, int *y) {
  if (x) *x = int((int64_t(header_.biXPelsPerMeter) * 254 + 5000) / 10000);
  if (y) *y = int((int64_t(header_.biYPelsPerMeter) * 254 + 5000) / 10000);
  return 0;
}
int PrintJob::GetRow(int, int, int row, void *data) {
  // Only the pixels are copied, not the padding. A row outside the image leaves the caller's
  // buffer untouched.
  if (pixels_ && data && row >= 0 && row < header_.biHeight)
    std::memcpy(data, Row(row), size_t(header_.biWidth) * 3);
  return 0;
}
int PrintJob::GetAlphaRow(int, int, int, void *) { return 0; }
int PrintJob::HasAlpha(int, int) { return 0; }
int PrintJob::EndImage(int, int, int, int, int) { return 0; }

// Gives an independent movable block that the caller must free, or null for a null or empty one.
static HGLOBAL CopyGlobal(HGLOBAL h) {
  size_t n = h ? GlobalSize(h) : 0;
  if (!n) return nullptr;
  HGLOBAL c = GlobalAlloc(GMEM_MOVEABLE, n);
  void *d = GlobalLock(c);
  const void *s = GlobalLock(h);
  if (d && s) std::memcpy(d, s, n);
  if (s) GlobalUnlock(h);
  if (d) GlobalUnlock(c);
  return c;
}

// Without a default printer both handles stay as they are. The copies belong to the job and are
// freed by its destructor; a second call would overwrite them without freeing, so call it once a
// job.
void PrintJob::TakePrinter() {
  PRINTDLGA pd{};
  if (!App().GetPrinterDeviceDefaults(&pd)) return;
  devNames = CopyGlobal(pd.hDevNames);
  devMode = CopyGlobal(pd.hDevMode);
}

HDC PrintJob::CreatePrinterDC() const { return devNames ? AfxCreateDC(devNames, devMode) : nullptr; }

static CString DevNamesPart(HGLOBAL h, bool port) {
  size_t size = h ? GlobalSize(h) : 0;
  if (size < sizeof(DEVNAMES)) return CString();
  CString out;
  if (auto *dn = static_cast<const DEVNAMES *>(GlobalLock(h))) {
    WORD off = port ? dn->wOutputOffset : dn->wDeviceOffset;
    const char *base = reinterpret_cast<const char *>(dn);
    // Offsets count from the start of the block. One that points into the fixed header or past the
    // end gives an empty string, and the search for the terminator stops at the end of the block.
    if (off >= sizeof(DEVNAMES) && off < size) out = CString(std::string(base + off, strnlen(base + off, size - off)).c_str());
    GlobalUnlock(h);
  }
  return out;
}

CString PrintJob::Device() const { return DevNamesPart(devNames, false); }
CString PrintJob::Port() const { return DevNamesPart(devNames, true); }

// ---- progress ------------------------------------------------------------------------------

enum { kProgressTemplate = 152, IDC_PROGRESS_BAR = 1074, IDC_PROGRESS_TEXT = 1078 };

// A modeless dialog belongs to the thread that creates it, so the job thread must fetch its
// messages itself. It does so in Step, between rows; the Cancel button only sets a flag, which
// Step reports.
class ProgressDlg {
 public:
  explicit ProgressDlg(const CString &name) : name_(name) {
    hwnd_ = CreateDialogParamA(LvThisModule(), MAKEINTRESOURCEA(kProgressTemplate), nullptr, Proc,
                               reinterpret_cast<LPARAM>(this));
  }
  ~ProgressDlg() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  HWND Window() const { return hwnd_; }
  int Step(int done, int total) {
    if (cancelled_) return 0;
    // If the dialog could not be created, the job carries on without one.
    if (!hwnd_) return 1;
    HWND bar = GetDlgItem(hwnd_, IDC_PROGRESS_BAR);
    SendMessageA(bar, PBM_SETRANGE32, 0, std::max(total, 1));
    SendMessageA(bar, PBM_SETPOS, WPARAM(done), 0);
    SetDlgItemTextA(hwnd_, IDC_PROGRESS_TEXT, JobProgress::StepText(name_, done, total));
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // The quit message is posted again for the thread's own loop. Without the break, the next
        // peek would take it straight back and never finish.
        PostQuitMessage(int(msg.wParam));
        break;
      }
      if (!IsDialogMessageA(hwnd_, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    // Checked again because the messages just handled may have included Cancel.
    return cancelled_ ? 0 : 1;
  }

 private:
  static INT_PTR CALLBACK Proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
      auto *self = reinterpret_cast<ProgressDlg *>(lp);
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      // This runs inside the constructor's create call, before hwnd_ is assigned, so the window is
      // reached through dlg.
      SetDlgItemTextA(dlg, IDC_PROGRESS_TEXT, self->name_);
      return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
      if (auto *self = reinterpret_cast<ProgressDlg *>(GetWindowLongPtrA(dlg, DWLP_USER))) self->cancelled_ = true;
      return TRUE;
    }
    return FALSE;
  }
  CString name_;
  HWND hwnd_ = nullptr;
  bool cancelled_ = false;
};

JobProgress::JobProgress(const char *path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("/\\");
  name = CString(slash == std::string::npos ? p.c_str() : p.c_str() + slash + 1);
}

// Takes the dialog down when an exception leaves the job early, too.
JobProgress::~JobProgress() { End(); }

void JobProgress::Begin() {
  if (dialog_) return;
  dialog_ = new ProgressDlg(name);
  if (HWND h = dialog_->Window()) {
    RECT r;
    GetWindowRect(h, &r);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    SetWindowPos(h, nullptr, (sw - (r.right - r.left)) / 2, (sh - (r.bottom - r.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(h, SW_SHOW);
  }
}

void JobProgress::End() {
  delete dialog_;
  dialog_ = nullptr;
}

int JobProgress::Step(int done, int total) {
  // endPrinting sets this flag and then waits for the running jobs, so a job has to keep calling
  // Step to end promptly. It works without a dialog as well.
  if (State().stopRequested) return 0;
  return dialog_ ? dialog_->Step(done, total) : 1;
}

CString JobProgress::StepText(const CString &name, int done, int total) {
  char pct[64];
  // Row 50 of 400 shows 12.5%, and a total of zero shows 0.0%. The name is joined outside the
  // buffer, so a long one is not cut.
  std::snprintf(pct, sizeof pct, " %.1f%% completed", total > 0 ? done * 100.0 / total : 0.0);
  return CString(std::string((LPCSTR)name) + pct);
}

}  // namespace pk
