// Inside the spooler: what a printer offers, its jobs' output and the CUPS side.
#pragma once

#include <windows.h>
#include <win/winspool.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lvspool {

struct Paper {
  std::string name;
  WORD number = 0;             // DMPAPER_ code, or DMPAPER_USER + n for papers without one
  int width = 0, length = 0;   // hundredths of a millimetre, portrait
  int left = 0, top = 0, right = 0, bottom = 0;  // unprintable border, hundredths of a millimetre
};

// Pdf: the printer that is always there, writing each document to the file its DOCINFO names.
enum class Kind { Cups, Recording, File, Pdf };

struct PrinterInfo {
  std::string name;
  std::string port;
  Kind kind = Kind::Cups;
  std::string path;  // file printer: the PDF's path
  std::vector<Paper> papers;
  std::vector<int> resolutions;  // dots per inch, the first is the default
  int defaultPaper = 0;          // index in papers
  bool color = true;
  std::string profile;  // a test printer's colour profile (CUPS queues: CupsColorProfile)
};

// One page as the recording printer keeps it.
struct RecordedPage {
  int cx = 0, cy = 0, stride = 0;
  std::vector<BYTE> bits;
};
struct RecordedDocument {
  std::string name;
  int copies = 1, collate = 0;
  std::vector<RecordedPage> pages;
};

// The printer of a name (test printers first, then CUPS); false when there is none.
bool FindPrinter(const char *name, PrinterInfo *out);
// The default printer's name; empty when there is none.
std::string DefaultPrinterName();
// The printer's device mode from its defaults, with what `in` sets of it merged when in is
// not null.
DEVMODEA DefaultMode(const PrinterInfo &p);
void MergeMode(const PrinterInfo &p, DEVMODEA &mode, const DEVMODEA &in);
// The paper a mode chooses (its number, else the default).
const Paper &ModePaper(const PrinterInfo &p, const DEVMODEA &mode);

// The printer's properties dialog on the mode; true when confirmed.
bool PropertiesDialog(HWND owner, const PrinterInfo &p, DEVMODEA &mode);

// The failure of the calling thread's last spooler call: the error code (SetLastError) and
// the system's words for it (the OS error text or CUPS's message) after what it concerns.
void SetPrintError(DWORD code, const std::string &text);
void ClearPrintError();

// A PDF document written page by page: one image a page at the device's resolution. The
// file is written beside its place under a name of its own and takes its place when it is
// whole, so a file it replaces stays as it was until then. A failure leaves the print
// error set (the OS error text with the path).
class PdfDocument {
 public:
  ~PdfDocument();
  bool Open(const std::string &path, double widthPt, double heightPt);
  // The page of the paper's size with the printable image at (offsetX, offsetY) pixels.
  bool AddPage(const BYTE *top, int stride, int cx, int cy, int offsetX, int offsetY, int dpiX, int dpiY,
               double widthPt, double heightPt);
  bool Close();  // finishes the file
  void Discard();  // finishes and removes it

 private:
  struct Impl;
  Impl *impl_ = nullptr;
  std::string path_;  // where the document goes
  std::string temp_;  // where it is written until it is whole
};

// The printer that is always there (Kind::Pdf).
bool PdfPrinter(const char *name, PrinterInfo *out);

// CUPS.
bool CupsFindPrinter(const char *name, PrinterInfo *out);
std::string CupsDefaultPrinter();
// Every destination of the scheduler ("queue" or "queue/instance"); empty when it does not run.
std::vector<std::string> CupsPrinterNames();
// The colour profile the queue's PPD names for its defaults (a path to a file); empty when the
// server has no PPD for it or the PPD names none that exists.
std::string CupsColorProfile(const std::string &name);
// Hands the file to CUPS; the job's id, 0 on failure.
int CupsSubmit(const PrinterInfo &p, const std::string &file, const std::string &title, const DEVMODEA &mode);

// Recording printers' documents.
void RecordDocument(const std::string &printer, RecordedDocument doc);

}  // namespace lvspool
