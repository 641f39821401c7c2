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

// The usual papers: the PDF printer's, and the names and numbers CUPS media of these
// sizes (by their PWG names) are listed with.
struct StandardPaper {
  const char *pwg;
  const char *name;
  WORD number;
  int width, length;  // hundredths of a millimetre, portrait
};
inline constexpr StandardPaper kStandardPapers[] = {
    {"iso_a3_297x420mm", "A3", DMPAPER_A3, 29700, 42000},
    {"iso_a4_210x297mm", "A4", DMPAPER_A4, 21000, 29700},
    {"iso_a5_148x210mm", "A5", DMPAPER_A5, 14800, 21000},
    {"iso_a6_105x148mm", "A6", DMPAPER_A6, 10500, 14800},
    {"jis_b4_257x364mm", "B4 (JIS)", DMPAPER_B4, 25700, 36400},
    {"jis_b5_182x257mm", "B5 (JIS)", DMPAPER_B5, 18200, 25700},
    {"na_letter_8.5x11in", "Letter", DMPAPER_LETTER, 21590, 27940},
    {"na_legal_8.5x14in", "Legal", DMPAPER_LEGAL, 21590, 35560},
    {"na_ledger_11x17in", "Tabloid", DMPAPER_TABLOID, 27940, 43180},
    {"na_executive_7.25x10.5in", "Executive", DMPAPER_EXECUTIVE, 18415, 26670},
    {"na_invoice_5.5x8.5in", "Statement", DMPAPER_STATEMENT, 13970, 21590},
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
// file is written as every save is (LvReplaceFile): beside its place under a name of its own,
// taking its place when it is whole, so a file it replaces stays as it was until then (a
// read-only one is not replaced, a link keeps leading to it). A failure leaves the print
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
