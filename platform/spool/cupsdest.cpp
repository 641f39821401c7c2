// The CUPS destinations as printers: their media (sizes and margins in hundredths of a
// millimetre, which CUPS already uses), resolutions, colour profiles, and job submission.
#include "spool_internal.h"

#include <cups/cups.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ppdprofile.h"

namespace lvspool {

namespace {

// Turns one CUPS media size into a Paper. The media name and a number from DMPAPER_USER + index
// stand unless an entry of kStandardPapers matches, and then its name and number replace them.
Paper FromSize(const cups_size_t &s, int index) {
  Paper p;
  p.name = s.media;
  p.number = WORD(DMPAPER_USER + index);
  for (const StandardPaper &k : kStandardPapers) {
    // Only the length of k.pwg is compared, so a media name with more text after the standard one
    // still matches. The first match wins.
    if (std::strncmp(s.media, k.pwg, std::strlen(k.pwg)) == 0) {
      p.name = k.name;
      p.number = k.number;
      break;
    }
  }
  // At least 1, so that the paper never has an empty or negative side.
  p.width = std::max(1, s.width);
  p.length = std::max(1, s.length);
  // Each margin is held to half its side, so two opposite margins cannot overlap: with a width of
  // 21000, left and right are at most 10500 each.
  p.left = std::clamp(s.left, 0, p.width / 2);
  p.right = std::clamp(s.right, 0, p.width / 2);
  p.top = std::clamp(s.top, 0, p.length / 2);
  p.bottom = std::clamp(s.bottom, 0, p.length / 2);
  return p;
}

}  // namespace

// Builds the printer in a local and moves it to *out at the end, so a false answer leaves *out as
// it was. A destination without details still gets a paper and a resolution from the fallbacks
// below.
bool CupsFindPrinter(const char *name, PrinterInfo *out) {
  cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
  if (!dest) {
    // the scheduler's words: no such queue, or no scheduler to ask
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
      SetPrintError(ERROR_INVALID_PRINTER_NAME, std::string(name) + ": " + cupsLastErrorString());
    return false;
  }
  PrinterInfo p;
  p.name = dest->instance ? std::string(dest->name) + "/" + dest->instance : dest->name;
  p.port = "cups";
  p.kind = Kind::Cups;
  if (cups_dinfo_t *info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    int n = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, 0);
    cups_size_t def{};
    bool hasDef = cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &def) != 0;
    // The cap of 256 keeps the user numbers within DMPAPER_USER + 0 to + 255.
    for (int i = 0; i < n && i < 256; i++) {
      cups_size_t s{};
      if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, 0, &s)) continue;
      // The position in p.papers, taken before the paper is added. It can differ from i, since
      // media that cannot be read are skipped: if media 0 is skipped, media 1 has position 0.
      if (hasDef && std::strcmp(s.media, def.media) == 0) p.defaultPaper = int(p.papers.size());
      p.papers.push_back(FromSize(s, i));
    }
    if (ipp_attribute_t *res = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
      for (int i = 0; i < ippGetCount(res); i++) {
        ipp_res_t units;
        int y = 0;
        int x = ippGetResolution(res, i, &y, &units);
        // Dots per centimetre to dots per inch, rounded down: 118 gives 29972 / 100 = 299.
        if (units == IPP_RES_PER_CM) x = x * 254 / 100;
        // Only the horizontal value is kept, so 600x600 and 600x1200 give a single 600. Values
        // outside 24 to 4800 are dropped.
        if (x >= 24 && x <= 4800 && std::find(p.resolutions.begin(), p.resolutions.end(), x) == p.resolutions.end())
          p.resolutions.push_back(x);
      }
    }
    if (ipp_attribute_t *col = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "print-color-mode")) {
      // Once the queue lists its modes, "color" must be among them; without a list the default of
      // PrinterInfo stands.
      p.color = false;
      for (int i = 0; i < ippGetCount(col); i++)
        if (const char *v = ippGetString(col, i, nullptr); v && std::strcmp(v, "color") == 0) p.color = true;
    }
    // The attributes read above belong to info, so it is freed only after the last use of them.
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  if (p.papers.empty()) {
    // a destination that lists no media: A4 with 5 mm borders
    p.papers.push_back({"A4", DMPAPER_A4, 21000, 29700, 500, 500, 500, 500});
    p.defaultPaper = 0;
  }
  // Keeps the list from being empty, whether CUPS gave no resolution or none in range.
  if (p.resolutions.empty()) p.resolutions.push_back(300);
  *out = std::move(p);
  return true;
}

// A null name asks CUPS for the default destination; an empty string means there is none.
std::string CupsDefaultPrinter() {
  cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return {};
  std::string name = dest->instance ? std::string(dest->name) + "/" + dest->instance : dest->name;
  cupsFreeDests(1, dest);
  return name;
}

std::vector<std::string> CupsPrinterNames() {
  std::vector<std::string> names;
  cups_dest_t *dests = nullptr;
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; i++)
    names.push_back(dests[i].instance ? std::string(dests[i].name) + "/" + dests[i].instance : dests[i].name);
  // The names were copied into strings, so the array can go.
  cupsFreeDests(n, dests);
  return names;
}

std::string CupsColorProfile(const std::string &name) {
  // An instance ("queue/instance") shares its queue's PPD, so only the part before the slash is
  // used.
  std::string queue = name.substr(0, name.find('/'));
  if (queue.empty()) return {};
  // queue names never hold characters a resource would need escaped; refuse any that does
  for (char c : queue)
    if (static_cast<unsigned char>(c) <= ' ' || c == '#' || c == '?' || c == '%' || c == '/' || c == '\\')
      return {};
  // the server's PPD of the queue (a queue without one, as a driverless printer seen only
  // through DNS-SD, answers an error)
  std::FILE *f = std::tmpfile();
  if (!f) return {};
  std::string ppd;
  if (cupsGetFd(CUPS_HTTP_DEFAULT, ("/printers/" + queue + ".ppd").c_str(), fileno(f)) == HTTP_STATUS_OK) {
    // CUPS wrote through the descriptor, which leaves the file position at the end; reading must
    // start from the beginning.
    std::rewind(f);
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && ppd.size() < (16u << 20)) ppd.append(buffer, n);
  }
  std::fclose(f);
  if (ppd.empty()) return {};
  const char *data = std::getenv("CUPS_DATADIR");
  // An unset or empty CUPS_DATADIR falls back to the usual folder.
  const std::string path = PpdColorProfile(ppd, data && *data ? data : "/usr/share/cups");
  struct stat st;
  // A PPD can name a profile that is not installed, so only the path of an existing regular file
  // is returned.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return path;
}

// Answers the job's id, above 0; on failure the id is 0 or less and the print error is set.
int CupsSubmit(const PrinterInfo &p, const std::string &file, const std::string &title, const DEVMODEA &mode) {
  cups_option_t *options = nullptr;
  int n = 0;
  // A dmCopies of 0 or less prints one copy.
  int copies = std::clamp<int>(mode.dmCopies, 1, 999);
  // Each call answers the new count and may move the array, so n and options are both carried from
  // call to call.
  n = cupsAddOption("copies", std::to_string(copies).c_str(), n, &options);
  n = cupsAddOption("multiple-document-handling",
                    mode.dmCollate == DMCOLLATE_TRUE ? "separate-documents-collated-copies"
                                                     : "separate-documents-uncollated-copies",
                    n, &options);
  n = cupsAddOption("collate", mode.dmCollate == DMCOLLATE_TRUE ? "true" : "false", n, &options);
  // the pages already carry the paper's orientation and size
  n = cupsAddOption("fit-to-page", "false", n, &options);
  std::string dest = p.name;
  std::string instance;
  // The instance is cut off because the job is sent to the queue itself.
  if (auto slash = dest.find('/'); slash != std::string::npos) dest.resize(slash);
  int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, dest.c_str(), file.c_str(), title.empty() ? "Document" : title.c_str(),
                          n, options);
  cupsFreeOptions(n, options);
  if (id <= 0) SetPrintError(ERROR_GEN_FAILURE, p.name + ": " + cupsLastErrorString());
  return id;
}

}  // namespace lvspool
