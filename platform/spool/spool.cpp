// The spooler's printers: test printers of the process and CUPS destinations, printer
// handles, device modes, capabilities, the default printer, and the printer driver that
// the GDI asks for DCs of a printer's name.
#include "spool_internal.h"

#include <win/lvsurface.h>
#include <win/profile.h>

#include <errno.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace lvspool {

namespace {

// Turns a printer name into a PrinterInfo copy and answers from that copy: handles, device modes,
// capabilities and jobs. A lookup goes through the test printers, then the PDF printer, then CUPS.
// A job passes through DriverOpen, DriverStartDoc, DriverEndPage for each page, DriverEndDoc or
// DriverAbortDoc, and DriverClose; recording printers keep the pages in memory, the others write
// them through PdfDocument, and CUPS is handed the finished temporary file. g_lock guards the test
// printers, their default and the open handles. It is not recursive, so FindPrinter,
// DefaultPrinterName and RecordDocument must be called without it.
std::mutex g_lock;

struct TestPrinter {
  PrinterInfo info;
  std::vector<RecordedDocument> docs;
};
std::vector<TestPrinter> &Tests() {
  static std::vector<TestPrinter> v;
  return v;
}
std::string g_testDefault;

// The caller must hold g_lock and drop the pointer with it, because adding or removing a test
// printer can move the elements. Null means no such name; case is ignored.
TestPrinter *FindTest(const char *name) {
  for (auto &t : Tests())
    if (strcasecmp(t.info.name.c_str(), name) == 0) return &t;
  return nullptr;
}

// Printer handles: small numbers checked against the open ones.
std::map<uintptr_t, PrinterInfo> g_handles;
uintptr_t g_nextHandle = 0x7000;

// Needs a size of at least 1. Zeroing the whole field first leaves the text terminated and no old
// bytes behind it. For a 32-byte field and a 40-byte name with a three-byte character at bytes 30
// to 32, n starts at 31, finds a continuation byte and steps back to 30, so the character is left
// out whole.
void CopyName(BYTE *dst, size_t size, const std::string &src) {
  std::memset(dst, 0, size);
  size_t n = std::min(src.size(), size - 1);
  // cut at a character boundary
  while (n > 0 && n < src.size() && (BYTE(src[n]) & 0xC0) == 0x80) n--;
  std::memcpy(dst, src.data(), n);
}

// hm is in hundredths of a millimetre, 2540 to the inch. The product is taken in 64 bits against
// overflow and the division drops the fraction: 21000 at 300 dpi is 6300000 / 2540 = 2480 pixels.
int HmToPixels(int hm, int dpi) { return int((int64_t)hm * dpi / 2540); }

thread_local std::string t_errorText;

}  // namespace

void SetPrintError(DWORD code, const std::string &text) {
  t_errorText = text;
  SetLastError(code);
}

void ClearPrintError() { t_errorText.clear(); }

// The PDF printer: the usual papers (A4 first chosen), no unprintable border; its documents go to the file the program names
// (the port "FILE:").
bool PdfPrinter(const char *name, PrinterInfo *out) {
  if (strcasecmp(name, LV_PDF_PRINTER) != 0) return false;
  PrinterInfo p;
  p.name = LV_PDF_PRINTER;
  p.port = "FILE:";
  p.kind = Kind::Pdf;
  for (const StandardPaper &k : kStandardPapers) {
    // Read before the push, so the size is the index A4 is about to get: 1, as A3 alone precedes
    // it.
    if (k.number == DMPAPER_A4) p.defaultPaper = int(p.papers.size());
    p.papers.push_back({k.name, k.number, k.width, k.length, 0, 0, 0, 0});
  }
  p.resolutions = {300, 150, 600};
  *out = std::move(p);
  return true;
}

bool FindPrinter(const char *name, PrinterInfo *out) {
  if (!name || !*name) return false;
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (TestPrinter *t = FindTest(name)) {
      *out = t->info;
      return true;
    }
  }
  // Reached with the lock released, so other threads do not wait while CUPS is asked. A queue
  // named like the PDF printer is hidden by it.
  return PdfPrinter(name, out) || CupsFindPrinter(name, out);
}

std::string DefaultPrinterName() {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_testDefault.empty()) return g_testDefault;
  }
  // the scheduler's default queue, else the printer that is always there
  std::string cups = CupsDefaultPrinter();
  return cups.empty() ? std::string(LV_PDF_PRINTER) : cups;
}

// Returns a reference into p.papers, so p must outlive the result and must list at least one
// paper. A number the printer does not have falls back to the default paper, whose index is
// clamped into the list.
const Paper &ModePaper(const PrinterInfo &p, const DEVMODEA &mode) {
  if (mode.dmFields & DM_PAPERSIZE)
    for (const auto &paper : p.papers)
      if (paper.number == WORD(mode.dmPaperSize)) return paper;
  return p.papers[size_t(std::clamp(p.defaultPaper, 0, int(p.papers.size()) - 1))];
}

DEVMODEA DefaultMode(const PrinterInfo &p) {
  DEVMODEA m{};
  CopyName(m.dmDeviceName, sizeof m.dmDeviceName, p.name);
  m.dmSpecVersion = DM_SPECVERSION;
  m.dmDriverVersion = 0x0100;
  m.dmSize = sizeof(DEVMODEA);
  m.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
               DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_COLLATE | DM_FORMNAME;
  const Paper &paper = p.papers[size_t(std::clamp(p.defaultPaper, 0, int(p.papers.size()) - 1))];
  m.dmOrientation = DMORIENT_PORTRAIT;
  m.dmPaperSize = short(paper.number);
  // DEVMODE counts tenths of a millimetre in a short: A4's 21000 hundredths become 2100, and a
  // paper longer than 3276.7 mm is capped at 32767.
  m.dmPaperWidth = short(std::min(paper.width / 10, 32767));
  m.dmPaperLength = short(std::min(paper.length / 10, 32767));
  m.dmScale = 100;
  m.dmCopies = 1;
  m.dmDefaultSource = DMBIN_AUTO;
  m.dmPrintQuality = short(p.resolutions.front());
  m.dmYResolution = short(p.resolutions.front());
  m.dmColor = p.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
  m.dmCollate = DMCOLLATE_FALSE;
  CopyName(m.dmFormName, sizeof m.dmFormName, paper.name);
  return m;
}

// Takes over only what `in` flags. An unknown orientation, or a paper or resolution the printer
// does not offer, is passed over and m keeps its own, while a copy count is clamped. m.dmFields is
// not changed, so m should start from DefaultMode.
void MergeMode(const PrinterInfo &p, DEVMODEA &m, const DEVMODEA &in) {
  DWORD f = in.dmFields;
  if ((f & DM_ORIENTATION) && (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
    m.dmOrientation = in.dmOrientation;
  // Number, size and form name change together, so the mode describes one paper. The size comes
  // from the printer's list; dmPaperWidth and dmPaperLength of `in` are not read.
  if (f & DM_PAPERSIZE) {
    for (const auto &paper : p.papers)
      if (paper.number == WORD(in.dmPaperSize)) {
        m.dmPaperSize = in.dmPaperSize;
        m.dmPaperWidth = short(std::min(paper.width / 10, 32767));
        m.dmPaperLength = short(std::min(paper.length / 10, 32767));
        CopyName(m.dmFormName, sizeof m.dmFormName, paper.name);
      }
  }
  // 0 becomes 1 and 5000 becomes 999, the maximum that DC_COPIES reports.
  if (f & DM_COPIES) m.dmCopies = short(std::clamp<int>(in.dmCopies, 1, 999));
  if (f & DM_COLLATE) m.dmCollate = in.dmCollate == DMCOLLATE_TRUE ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
  if (f & DM_COLOR) m.dmColor = in.dmColor == DMCOLOR_MONOCHROME || !p.color ? DMCOLOR_MONOCHROME : DMCOLOR_COLOR;
  if (f & DM_DEFAULTSOURCE) m.dmDefaultSource = in.dmDefaultSource;
  // The vertical resolution follows the horizontal one unless `in` also names a listed value for
  // it. With 300, 150 and 600 on offer, 600 with 150 gives 600 by 150, and 600 with 200 gives 600
  // by 600. DM_YRESOLUTION alone changes nothing.
  if ((f & DM_PRINTQUALITY) &&
      std::find(p.resolutions.begin(), p.resolutions.end(), int(in.dmPrintQuality)) != p.resolutions.end()) {
    m.dmPrintQuality = in.dmPrintQuality;
    m.dmYResolution = in.dmPrintQuality;
    if ((f & DM_YRESOLUTION) &&
        std::find(p.resolutions.begin(), p.resolutions.end(), int(in.dmYResolution)) != p.resolutions.end())
      m.dmYResolution = in.dmYResolution;
  }
}

// Takes g_lock itself. A document whose test printer was removed during the job is dropped.
void RecordDocument(const std::string &printer, RecordedDocument doc) {
  std::lock_guard<std::mutex> g(g_lock);
  if (TestPrinter *t = FindTest(printer.c_str())) t->docs.push_back(std::move(doc));
}

// ---- the driver behind printer DCs -----------------------------------------------------------

namespace {

// State from one DriverOpen to its DriverClose. printer is a copy, so replacing a test printer
// does not change a job under way. inDoc holds from a successful DriverStartDoc to the end or
// abort, and failed records that a page could not be written.
struct Job {
  PrinterInfo printer;
  DEVMODEA mode{};
  LvPrinterMetrics m{};
  double widthPt = 0, heightPt = 0;
  bool inDoc = false;
  std::string docName, output;
  std::string pdfPath;  // the file being written (a temporary one for CUPS)
  PdfDocument pdf;
  bool tempPdf = false;  // pdfPath is the spooler's own file, handed to CUPS
  RecordedDocument recorded;
  bool failed = false;
};

void *DriverOpen(LPCSTR device, const DEVMODEA *mode, LvPrinterMetrics *out) {
  ClearPrintError();
  PrinterInfo p;
  if (!FindPrinter(device, &p)) return nullptr;
  auto *job = new Job;
  job->printer = std::move(p);
  job->mode = DefaultMode(job->printer);
  // A structure up to 64 bytes shorter than DEVMODEA is accepted: the last field MergeMode reads,
  // dmCollate, still lies within it. With a smaller dmSize the defaults stand.
  if (mode && mode->dmSize >= sizeof(DEVMODEA) - 64) MergeMode(job->printer, job->mode, *mode);
  const Paper &paper = ModePaper(job->printer, job->mode);
  bool landscape = job->mode.dmOrientation == DMORIENT_LANDSCAPE;
  int w = landscape ? paper.length : paper.width, h = landscape ? paper.width : paper.length;
  // landscape turns the page a quarter to the left: the left border comes from the bottom
  int l = landscape ? paper.bottom : paper.left, t = landscape ? paper.left : paper.top;
  int r = landscape ? paper.top : paper.right, b = landscape ? paper.right : paper.bottom;
  int dx = job->mode.dmPrintQuality > 0 ? job->mode.dmPrintQuality : job->printer.resolutions.front();
  int dy = job->mode.dmYResolution > 0 ? job->mode.dmYResolution : dx;
  LvPrinterMetrics &m = job->m;
  m.dpiX = dx;
  m.dpiY = dy;
  // A4 in landscape at 300 dpi with borders of 500 gives a sheet of 3507 by 2480 pixels, offsets
  // of 59 and a page of 3389 by 2362.
  m.physicalCx = std::max(1, HmToPixels(w, dx));
  m.physicalCy = std::max(1, HmToPixels(h, dy));
  m.offsetX = HmToPixels(l, dx);
  m.offsetY = HmToPixels(t, dy);
  m.pageCx = std::max(1, m.physicalCx - m.offsetX - HmToPixels(r, dx));
  m.pageCy = std::max(1, m.physicalCy - m.offsetY - HmToPixels(b, dy));
  // the PDF page is a whole number of device pixels, so that it renders back to them
  job->widthPt = m.physicalCx * 72.0 / dx;
  // A4's length at 300 dpi is 3507 pixels, so the PDF page is 841.68 points high rather than the
  // 841.89 of the exact paper.
  job->heightPt = m.physicalCy * 72.0 / dy;
  *out = m;
  return job;
}

int DriverStartDoc(void *j, const DOCINFOA *di) {
  auto *job = static_cast<Job *>(j);
  ClearPrintError();
  if (job->inDoc) return -1;
  job->docName = di && di->lpszDocName ? di->lpszDocName : "";
  job->output = di && di->lpszOutput ? di->lpszOutput : "";
  // One job can print several documents in turn, so what the last one left is reset here.
  job->failed = false;
  job->recorded = RecordedDocument{};
  job->recorded.name = job->docName;
  job->recorded.copies = std::max<int>(1, job->mode.dmCopies);
  job->recorded.collate = job->mode.dmCollate == DMCOLLATE_TRUE;
  if (job->printer.kind != Kind::Recording) {
    job->tempPdf = false;
    // A file named by the program comes first for the kinds that write a PDF. For a CUPS printer
    // that means the document stays in that file and is not queued, since DriverEndDoc submits
    // only temporary ones.
    if (!job->output.empty()) job->pdfPath = job->output;
    else if (job->printer.kind == Kind::File) job->pdfPath = job->printer.path;
    else if (job->printer.kind == Kind::Pdf) {
      SetPrintError(ERROR_INVALID_PARAMETER, job->printer.name + ": no file was named for the document.");
      return -1;
    } else {
      const char *tmp = getenv("TMPDIR");
      std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/lvprint-XXXXXX";
      std::vector<char> buf(templ.begin(), templ.end());
      buf.push_back(0);
      int fd = mkstemp(buf.data());
      if (fd < 0) {
        // Saved at once, because building the message may change errno.
        int err = errno;
        SetPrintError(ERROR_ACCESS_DENIED, templ + ": " + std::strerror(err));
        return -1;
      }
      close(fd);
      job->pdfPath = buf.data();
      job->tempPdf = true;
    }
    if (!job->pdf.Open(job->pdfPath, job->widthPt, job->heightPt)) {
      if (job->tempPdf) unlink(job->pdfPath.c_str());
      return -1;
    }
  }
  job->inDoc = true;
  return 1;
}

int DriverEndPage(void *j, const BYTE *top, int stride, int cx, int cy) {
  auto *job = static_cast<Job *>(j);
  ClearPrintError();
  if (!job->inDoc) return -1;
  if (job->printer.kind == Kind::Recording) {
    RecordedPage page;
    page.cx = cx;
    page.cy = cy;
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16, 4
    // pixels take exactly 12.
    page.stride = (cx * 3 + 3) & ~3;
    page.bits.resize((size_t)page.stride * cy);
    // The signed offset lets the source stride be negative, for an image stored bottom row first.
    for (int y = 0; y < cy; y++)
      std::memcpy(&page.bits[(size_t)y * page.stride], top + (ptrdiff_t)y * stride, (size_t)cx * 3);
    job->recorded.pages.push_back(std::move(page));
    return 1;
  }
  if (!job->pdf.AddPage(top, stride, cx, cy, job->m.offsetX, job->m.offsetY, job->m.dpiX, job->m.dpiY,
                        job->widthPt, job->heightPt)) {
    // Remembered so that DriverEndDoc throws the document away even if the program ignores this
    // result and goes on; a file with a page missing does not reach its place.
    job->failed = true;
    return -1;
  }
  return 1;
}

int DriverEndDoc(void *j) {
  auto *job = static_cast<Job *>(j);
  ClearPrintError();
  if (!job->inDoc) return -1;
  // Cleared before the outcome is known, so a failed end still closes the document and DriverClose
  // does not abort it a second time.
  job->inDoc = false;
  if (job->printer.kind == Kind::Recording) {
    RecordDocument(job->printer.name, std::move(job->recorded));
    job->recorded = RecordedDocument{};
    return 1;
  }
  if (job->failed) {
    job->pdf.Discard();
    if (job->tempPdf) unlink(job->pdfPath.c_str());
    return -1;
  }
  if (!job->pdf.Close()) {
    if (job->tempPdf) unlink(job->pdfPath.c_str());
    return -1;
  }
  if (job->printer.kind == Kind::Cups && job->tempPdf) {
    // The file is unlinked straight after, so CupsSubmit must be done with it on return. An id of
    // 0 is the failure.
    int id = CupsSubmit(job->printer, job->pdfPath, job->docName, job->mode);
    unlink(job->pdfPath.c_str());
    return id > 0 ? 1 : -1;
  }
  return 1;
}

void DriverAbortDoc(void *j) {
  auto *job = static_cast<Job *>(j);
  if (!job->inDoc) return;
  job->inDoc = false;
  job->recorded = RecordedDocument{};
  // Also runs for recording printers, whose pdf was not opened, so Discard has to accept that.
  job->pdf.Discard();
  if (job->tempPdf) unlink(job->pdfPath.c_str());
}

void DriverClose(void *j) {
  auto *job = static_cast<Job *>(j);
  DriverAbortDoc(job);
  delete job;
}

// Returns the path's length without its terminator, or 0 for no profile. The buffer is written
// only when path and terminator fit: a path of 10 bytes needs a size of 11.
DWORD DriverColorProfile(void *j, LPSTR buffer, DWORD size) {
  auto *job = static_cast<Job *>(j);
  const std::string path = job->printer.kind == Kind::Cups ? CupsColorProfile(job->printer.name) : job->printer.profile;
  if (path.empty()) return 0;
  if (buffer && path.size() < size) std::memcpy(buffer, path.c_str(), path.size() + 1);
  return DWORD(path.size());
}

const LvPrinterDriver kDriver = {DriverOpen,     DriverStartDoc, DriverEndPage,     DriverEndDoc,
                                 DriverAbortDoc, DriverClose,    DriverColorProfile};

DWORD DefaultDevice(LPSTR buffer, DWORD size) {
  std::string name = DefaultPrinterName();
  if (name.empty()) return 0;
  // a device the user's settings name stands when the system names none but the PDF printer
  char own[8] = "";
  if (name == LV_PDF_PRINTER && GetPrivateProfileStringA("windows", "device", "", own, sizeof own, nullptr) > 0)
    return 0;
  PrinterInfo p;
  if (!FindPrinter(name.c_str(), &p)) return 0;
  std::string s = p.name + ",winspool," + p.port;
  if (s.size() >= size) return 0;
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return DWORD(s.size());
}

// Its constructor installs the driver and the default-device provider during static
// initialization, and its destructor takes both back, so no pointers into this module outlast it.
struct Registration {
  Registration() {
    LvSetPrinterDriver(&kDriver);
    LvSetDefaultDeviceProvider(DefaultDevice);
  }
  ~Registration() {
    LvSetPrinterDriver(nullptr);
    LvSetDefaultDeviceProvider(nullptr);
  }
} g_registration;

}  // namespace

}  // namespace lvspool

using namespace lvspool;

extern "C" {

BOOL OpenPrinterA(LPCSTR name, HANDLE *printer, LPPRINTER_DEFAULTSA) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *printer = nullptr;
  // Emptied before the lookup, so a text found after a failure belongs to this call.
  ClearPrintError();
  PrinterInfo p;
  if (!FindPrinter(name, &p)) {
    // CUPS's own words when it said why, else the system's
    std::string why = LvGetPrinterErrorText(nullptr, 0) ? t_errorText : std::string(name ? name : "") +
                                                                          ": The printer name is invalid.";
    SetPrintError(ERROR_INVALID_PRINTER_NAME, why);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(g_lock);
  uintptr_t h = g_nextHandle;
  g_nextHandle += 4;
  g_handles[h] = std::move(p);
  *printer = reinterpret_cast<HANDLE>(h);
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_handles.erase(reinterpret_cast<uintptr_t>(printer)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

static bool HandlePrinter(HANDLE printer, PrinterInfo *out) {
  std::lock_guard<std::mutex> g(g_lock);
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(printer));
  if (it == g_handles.end()) return false;
  *out = it->second;
  return true;
}

LONG DocumentPropertiesA(HWND owner, HANDLE printer, LPCSTR deviceName, DEVMODEA *out, const DEVMODEA *in,
                         DWORD mode) {
  PrinterInfo p;
  bool found = printer ? HandlePrinter(printer, &p) : FindPrinter(deviceName, &p);
  if (!found) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  // The size query: with mode 0, or with nowhere to write and no dialog asked for, the result is
  // the bytes to allocate.
  if (mode == 0 || (!out && !(mode & DM_IN_PROMPT))) return sizeof(DEVMODEA);
  DEVMODEA m = DefaultMode(p);
  if ((mode & DM_IN_BUFFER) && in) MergeMode(p, m, *in);
  LONG result = IDOK;
  if (mode & DM_IN_PROMPT) result = PropertiesDialog(owner, p, m) ? IDOK : IDCANCEL;
  if ((mode & DM_OUT_BUFFER) && out && result == IDOK) *out = m;
  return result;
}

// A null output asks for the count alone. Otherwise the caller must have room for that many items:
// 64 bytes a paper name, a WORD a number, a POINT a size, two LONGs a resolution and 24 bytes for
// the bin name. -1 means an unknown printer or capability.
int DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD capability, LPSTR output, const DEVMODEA *mode) {
  PrinterInfo p;
  if (!FindPrinter(device, &p)) return -1;
  int n = int(p.papers.size());
  switch (capability) {
    case DC_PAPERNAMES:
      if (output)
        for (int i = 0; i < n; i++) {
          char *slot = output + i * 64;
          std::memset(slot, 0, 64);
          std::string name = p.papers[size_t(i)].name;
          size_t len = std::min<size_t>(name.size(), 63);
          while (len > 0 && len < name.size() && (BYTE(name[len]) & 0xC0) == 0x80) len--;
          std::memcpy(slot, name.data(), len);
        }
      return n;
    case DC_PAPERS:
      if (output)
        for (int i = 0; i < n; i++) {
          WORD v = p.papers[size_t(i)].number;
          std::memcpy(output + i * 2, &v, 2);
        }
      return n;
    case DC_PAPERSIZE:
      if (output)
        for (int i = 0; i < n; i++) {
          POINT pt{p.papers[size_t(i)].width / 10, p.papers[size_t(i)].length / 10};
          std::memcpy(output + i * sizeof(POINT), &pt, sizeof pt);
        }
      return n;
    case DC_ENUMRESOLUTIONS:
      if (output)
        for (size_t i = 0; i < p.resolutions.size(); i++) {
          LONG v[2] = {p.resolutions[i], p.resolutions[i]};
          std::memcpy(output + i * sizeof v, v, sizeof v);
        }
      return int(p.resolutions.size());
    case DC_COPIES: return 999;
    case DC_COLLATE: return 1;
    case DC_ORIENTATION: return 90;
    case DC_SIZE: return sizeof(DEVMODEA);
    case DC_EXTRA: return 0;
    case DC_VERSION: return DM_SPECVERSION;
    case DC_FIELDS: return int(DefaultMode(p).dmFields);
    case DC_BINS:
      if (output) {
        WORD v = DMBIN_AUTO;
        std::memcpy(output, &v, 2);
      }
      return 1;
    case DC_BINNAMES:
      if (output) {
        std::memset(output, 0, 24);
        std::memcpy(output, "Automatic", 9);
      }
      return 1;
    default: (void)mode; return -1;
  }
}

BOOL GetDefaultPrinterA(LPSTR buffer, DWORD *size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = DefaultPrinterName();
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // size counts the terminator both ways: a 7-letter name needs 8, and a short buffer gets that
  // number back.
  if (!buffer || *size < name.size() + 1) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size() + 1);
  return TRUE;
}

BOOL EnumPrintersA(DWORD flags, LPSTR, DWORD level, LPBYTE buffer, DWORD size, DWORD *needed, DWORD *returned) {
  if (!needed || !returned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *needed = 0;
  *returned = 0;
  if (level != 5) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  struct Entry {
    std::string name, port;
    DWORD attributes;
  };
  std::vector<Entry> list;
  if (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS)) {
    if (flags & PRINTER_ENUM_LOCAL) {
      // Held for this block only. DefaultPrinterName below locks g_lock again and would hang if it
      // were still held.
      std::lock_guard<std::mutex> g(g_lock);
      for (const auto &t : Tests()) list.push_back({t.info.name, t.info.port, PRINTER_ATTRIBUTE_LOCAL});
      list.push_back({LV_PDF_PRINTER, "FILE:", PRINTER_ATTRIBUTE_LOCAL});
    }
    // the scheduler's queues are its connections
    if (flags & PRINTER_ENUM_CONNECTIONS)
      for (const std::string &name : CupsPrinterNames()) {
        bool known = false;
        // A queue that shares a name with a printer already listed is left out, as FindPrinter
        // would find the other one.
        for (const Entry &e : list) known |= strcasecmp(e.name.c_str(), name.c_str()) == 0;
        if (!known) list.push_back({name, "cups", PRINTER_ATTRIBUTE_NETWORK});
      }
  }
  std::string def = DefaultPrinterName();
  for (Entry &e : list)
    if (strcasecmp(e.name.c_str(), def.c_str()) == 0) e.attributes |= PRINTER_ATTRIBUTE_DEFAULT;
  // Structures come first and the strings after them, two terminators an entry. A printer Lab on
  // LVREC: adds 3 + 6 + 2 = 11 bytes of text.
  size_t total = list.size() * sizeof(PRINTER_INFO_5A);
  for (const Entry &e : list) total += e.name.size() + e.port.size() + 2;
  *needed = DWORD(total);
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto *info = reinterpret_cast<PRINTER_INFO_5A *>(buffer);
  char *text = reinterpret_cast<char *>(buffer + list.size() * sizeof(PRINTER_INFO_5A));
  auto put = [&](const std::string &s) {
    char *at = text;
    std::memcpy(text, s.c_str(), s.size() + 1);
    text += s.size() + 1;
    return at;
  };
  for (size_t i = 0; i < list.size(); i++) {
    info[i] = PRINTER_INFO_5A{};
    info[i].pPrinterName = put(list[i].name);
    info[i].pPortName = put(list[i].port);
    info[i].Attributes = list[i].attributes;
  }
  *returned = DWORD(list.size());
  return TRUE;
}

BOOL LvAddTestPrinter(LPCSTR name, int kind, LPCSTR path, int dpi, int border, BOOL makeDefault) {
  if (!name || !*name || std::strchr(name, ',') || std::strlen(name) >= CCHDEVICENAME) return FALSE;
  if (kind != LV_PRINTER_RECORDING && kind != LV_PRINTER_FILE) return FALSE;
  if (kind == LV_PRINTER_FILE && (!path || !*path)) return FALSE;
  if (dpi < 24 || dpi > 2400 || border < 0 || border > 4000) return FALSE;
  TestPrinter t;
  t.info.name = name;
  t.info.kind = kind == LV_PRINTER_RECORDING ? Kind::Recording : Kind::File;
  t.info.port = kind == LV_PRINTER_RECORDING ? "LVREC:" : "LVFILE:";
  if (path) t.info.path = path;
  int b = border;
  t.info.papers = {{"A4", DMPAPER_A4, 21000, 29700, b, b, b, b},
                   {"Letter", DMPAPER_LETTER, 21590, 27940, b, b, b, b},
                   {"A5", DMPAPER_A5, 14800, 21000, b, b, b, b},
                   {"Postcard", 43, 10000, 14800, b, b, b, b}};
  t.info.resolutions = {dpi, dpi * 2};
  std::lock_guard<std::mutex> g(g_lock);
  // Adding a name again replaces the whole entry, including its recorded documents and profile.
  if (TestPrinter *old = FindTest(name)) *old = std::move(t);
  else Tests().push_back(std::move(t));
  if (makeDefault) g_testDefault = name;
  return TRUE;
}

// Returns the full length even when the copy is cut, so a null buffer asks for the length and
// tells whether there is a text.
DWORD LvGetPrinterErrorText(LPSTR buffer, DWORD size) {
  if (buffer && size > 0) {
    size_t n = std::min<size_t>(t_errorText.size(), size - 1);
    while (n > 0 && n < t_errorText.size() && (BYTE(t_errorText[n]) & 0xC0) == 0x80) n--;
    std::memcpy(buffer, t_errorText.data(), n);
    buffer[n] = 0;
  }
  return DWORD(t_errorText.size());
}

BOOL LvSetTestPrinterProfile(LPCSTR name, LPCSTR profile) {
  if (!name) return FALSE;
  std::lock_guard<std::mutex> g(g_lock);
  TestPrinter *t = FindTest(name);
  if (!t) return FALSE;
  t->info.profile = profile ? profile : "";
  return TRUE;
}

BOOL LvRemoveTestPrinter(LPCSTR name) {
  if (!name) return FALSE;
  std::lock_guard<std::mutex> g(g_lock);
  auto &v = Tests();
  for (auto it = v.begin(); it != v.end(); ++it)
    if (strcasecmp(it->info.name.c_str(), name) == 0) {
      // Without this DefaultPrinterName would keep naming a printer that is gone.
      if (strcasecmp(g_testDefault.c_str(), name) == 0) g_testDefault.clear();
      v.erase(it);
      return TRUE;
    }
  return FALSE;
}

int LvGetRecordedDocumentCount(LPCSTR printer) {
  std::lock_guard<std::mutex> g(g_lock);
  TestPrinter *t = printer ? FindTest(printer) : nullptr;
  return t ? int(t->docs.size()) : 0;
}

BOOL LvGetRecordedDocument(LPCSTR printer, int doc, LPSTR name, int nameSize, int *pages, int *copies,
                           int *collate) {
  std::lock_guard<std::mutex> g(g_lock);
  TestPrinter *t = printer ? FindTest(printer) : nullptr;
  if (!t || doc < 0 || doc >= int(t->docs.size())) return FALSE;
  const RecordedDocument &d = t->docs[size_t(doc)];
  if (name && nameSize > 0) {
    size_t n = std::min<size_t>(d.name.size(), size_t(nameSize - 1));
    std::memcpy(name, d.name.data(), n);
    name[n] = 0;
  }
  if (pages) *pages = int(d.pages.size());
  if (copies) *copies = d.copies;
  if (collate) *collate = d.collate;
  return TRUE;
}

// The pixels stay in the recorded document and are not copied. The pointer ends with them when
// documents are cleared or the printer is replaced or removed, so the caller must read before
// that.
const BYTE *LvGetRecordedPage(LPCSTR printer, int doc, int page, int *cx, int *cy, int *stride) {
  std::lock_guard<std::mutex> g(g_lock);
  TestPrinter *t = printer ? FindTest(printer) : nullptr;
  if (!t || doc < 0 || doc >= int(t->docs.size())) return nullptr;
  const RecordedDocument &d = t->docs[size_t(doc)];
  if (page < 0 || page >= int(d.pages.size())) return nullptr;
  const RecordedPage &p = d.pages[size_t(page)];
  if (cx) *cx = p.cx;
  if (cy) *cy = p.cy;
  if (stride) *stride = p.stride;
  return p.bits.data();
}

void LvClearRecordedDocuments(LPCSTR printer) {
  std::lock_guard<std::mutex> g(g_lock);
  if (TestPrinter *t = printer ? FindTest(printer) : nullptr) t->docs.clear();
}

}  // extern "C"
