// "Save as Web page": the page text, the references it makes to the images, "spacer.gif" and
// the order of writing (a new page file renamed over the old one, failures named at once).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <win/afxwin.h>
#include <win/replacefile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "webpage.h"
#include "webwriters.h"

namespace {

// Its callbacks may be null, so each is tested before it is called.
LvWebSite g_site;
WebWriters g_writers = DefaultWebWriters();

bool IsSep(char c) { return c == '/' || c == '\\'; }

// A path's folder components and whether it starts at the root; the name goes to *name.
struct SplitPath {
  bool absolute = false;
  std::vector<std::string> folders;
  std::string name;
};

// Empty components are dropped, so "/a//b/c.gif" gives the folders a and b and the name c.gif.
// Without withName the last piece counts as a folder too. "." and ".." are kept as ordinary
// components.
SplitPath Split(LPCSTR path, bool withName) {
  SplitPath sp;
  std::string p = path ? path : "";
  sp.absolute = !p.empty() && IsSep(p[0]);
  std::string cur;
  for (char c : p) {
    if (IsSep(c)) {
      if (!cur.empty()) sp.folders.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (withName)
    sp.name = cur;
  else if (!cur.empty())
    sp.folders.push_back(cur);
  return sp;
}

// Each part gets its slash, so a name can follow directly; from equal to the size gives an empty
// string.
std::string Join(const std::vector<std::string> &parts, size_t from) {
  std::string s;
  for (size_t i = from; i < parts.size(); ++i) s += parts[i] + "/";
  return s;
}

// Keeps the closing separator, so a name can be appended as it is; a path without a folder gives
// an empty string.
CString FolderOf(LPCSTR path) {
  CString p(path);
  int cut = std::max(p.ReverseFind('/'), p.ReverseFind('\\'));
  return cut >= 0 ? p.Left(cut + 1) : CString();
}

CString ForwardSlashes(LPCSTR path) {
  CString p(path);
  p.Replace('\\', '/');
  return p;
}

LPCSTR AppTitle() {
  CWinApp *app = AfxGetApp();
  return app && app->m_pszAppName ? app->m_pszAppName : "Lumivex";
}

void Appendf(std::string &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string &s, const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the full length even when it had to cut, so a result of 512 or more means
  // that buf lacks the end. The text is then formatted again into a string of the exact size, with
  // one byte more for the terminator that resize drops. The first pass used up ap, hence the
  // second va_start.
  if (n >= int(sizeof buf)) {
    std::string big(size_t(n) + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    big.resize(size_t(n));
    s += big;
  } else if (n > 0) {
    s += buf;
  }
}

}  // namespace

void SetWebSite(const LvWebSite &site) { g_site = site; }
const LvWebSite &WebSite() { return g_site; }
void SetWebWriters(const WebWriters &writers) { g_writers = writers; }
void ResetWebWriters() { g_writers = DefaultWebWriters(); }
const WebWriters &GetWebWriters() { return g_writers; }

void ReportWebFailures(const std::vector<CString> &files) {
  // Callers pass their list without checking it; an empty one shows no message.
  if (files.empty()) return;
  CString text = "These files could not be written:\n";
  for (const CString &f : files) text += "\n" + f;
  MessageBoxA(g_site.messageOwner ? g_site.messageOwner() : nullptr, text, AppTitle(), MB_OK | MB_ICONEXCLAMATION);
}

// Works in one pass over the input, so the ampersands of the entities it adds are not escaped
// again. The callers put the result between double quotes.
std::string HtmlAttr(LPCSTR text) {
  std::string out;
  for (const char *p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\r': out += "&#13;"; break;  // kept as they are (a parser would fold CR LF)
      case '\n': out += "&#10;"; break;
      default: out += *p;
    }
  }
  return out;
}

// For text inside a script string that itself stands in an HTML attribute. The browser undoes the
// attribute's entities first and the script's escapes second, so they are applied here in the
// opposite order: it's becomes it\'s and then it\&#39;s.
std::string JsString(LPCSTR text) {
  std::string js;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; ++p) {
    char buf[8];
    switch (*p) {
      case '\\': js += "\\\\"; break;
      case '\'': js += "\\'"; break;
      case '"': js += "\\\""; break;
      case '\n': js += "\\n"; break;
      case '\r': js += "\\r"; break;
      case '<': js += "\\x3C"; break;
      case '>': js += "\\x3E"; break;
      case '&': js += "\\x26"; break;
      default:
        if (*p < 0x20 || *p == 0x7F) {
          snprintf(buf, sizeof buf, "\\x%02X", *p);
          js += buf;
        } else {
          js += char(*p);
        }
    }
  }
  return HtmlAttr(js.c_str());
}

std::string ReferenceUrl(LPCSTR reference) {
  std::string ref = reference ? reference : "", out;
  if (!ref.empty() && IsSep(ref[0])) out = "file://";
  for (unsigned char c : ref) {
    if (isalnum(c) || std::strchr("-._~/", c)) {
      out += char(c);
    } else if (c == '\\') {
      out += '/';
    } else {
      char buf[4];
      snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Rewrites filePath in place as seen from the page's folder. It compares the folder names as text,
// so it has to run before ReferenceUrl encodes them.
void MakeRelativeReference(LPCSTR pagePath, CString &filePath) {
  SplitPath page = Split(pagePath, true), file = Split(filePath, true);
  if (page.absolute == file.absolute && page.folders == file.folders) {
    filePath = file.name.c_str();
    return;
  }
  // With one path from the root and the other not, there is no common start to count from, so the
  // path stays whole.
  if (page.absolute != file.absolute) {
    filePath = ForwardSlashes(filePath);
    return;
  }
  size_t k = 0;
  while (k < page.folders.size() && k < file.folders.size() && page.folders[k] == file.folders[k]) ++k;
  std::string ref;
  if (file.absolute && k == 0) {
    ref = "/" + Join(file.folders, 0);  // only the root is shared: an absolute path
  } else {
    // One step up for each page folder beyond the shared ones, then down into the file's. Page
    // "/site/p/index.html" and file "/site/img/a.gif" share one folder and give "../img/a.gif".
    for (size_t i = k; i < page.folders.size(); ++i) ref += "../";
    ref += Join(file.folders, k);
  }
  filePath = (ref + file.name).c_str();
}

// Makes the folders one level at a time, as mkdir does not create missing parents. The result 1
// says only that the path held a separator: mkdir's own results are not looked at, and a folder
// that could not be made shows when a file is written into it.
int CreateFolderPath(LPCSTR path) {
  std::string p = path ? path : "";
  size_t first = p.find_first_of("/\\");
  if (first == std::string::npos) return 0;
  std::string cur = p.substr(0, first + 1);
  std::string comp;
  // Runs one step past the end so that a last component without a closing separator is handled
  // too.
  for (size_t i = first + 1; i <= p.size(); ++i) {
    if (i == p.size() || IsSep(p[i])) {
      if (!comp.empty()) {
        cur += comp;
        mkdir(ForwardSlashes(cur.c_str()), 0777);  // an existing folder is fine
        cur += "/";
      }
      comp.clear();
    } else {
      comp += p[i];
    }
  }
  return 1;
}

const BYTE kSpacerGif[43] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // header, screen
                             0, 0, 0, 0, 0, 0,                                       // two black entries
                             0x21, 0xF9, 4, 0x01, 0, 0, 0, 0,                        // transparent index 0
                             0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                        // image descriptor
                             2, 2, 0x44, 0x01, 0, 0x3B};

CString WebImageFolder(LPCSTR pagePath) {
  CString folder = ForwardSlashes(FolderOf(pagePath));
  char setting[1024] = "";
  GetPrivateProfileStringA("save_for_web", "folder", "", setting, sizeof setting, WebSettingsPath());
  if (*setting) {
    // Slashes are turned before the test, so a setting that starts with a backslash also replaces
    // the page's folder. Otherwise it is added to it: for "/site/index.html", "images/" gives
    // "/site/images/", while "images" leaves "/site/".
    CString s = ForwardSlashes(FolderOf(setting));  // a last name without separator is dropped
    if (s.GetLength() && s[0] == '/')
      folder = s;
    else
      folder += s;
  }
  return folder;
}

// Appends to page and also writes "spacer.gif" and, if set, a copy of the background image into
// imageFolder, which must exist and end with a separator. Spacer images fix the grid: a first row
// holds the column widths, and an extra last cell in each slice row holds its height. FALSE comes
// only from the spacer file, before page is touched.
BOOL WriteSliceTableHtml(std::string &page, IWebDocument *doc, LPCSTR pagePath, LPCSTR imageFolder,
                         const std::vector<CSliceRow *> &rows, const std::vector<LONG> &columns,
                         const std::vector<CString> &paths, BOOL indent) {
  CLayersManager *mgr = doc ? doc->GetWebLayers() : nullptr;
  const int W = mgr ? mgr->Width() : 0, H = mgr ? mgr->Height() : 0;
  const char *t1 = indent ? "\t" : "", *t2 = indent ? "\t\t" : "", *t3 = indent ? "\t\t\t" : "";
  CString spacerPath = CString(imageFolder) + "spacer.gif";
  if (!WebWriteWholeFile(spacerPath, kSpacerGif, sizeof kSpacerGif)) return FALSE;
  auto spacerRef = [&]() {
    CString r = spacerPath;
    MakeRelativeReference(pagePath, r);
    return HtmlAttr(ReferenceUrl(r).c_str());
  };

  LPCSTR ini = WebSettingsPath();
  int bkColor = int(GetPrivateProfileIntA("save_for_web", "bk_color", 3, ini));
  char bkImage[1024] = "";
  GetPrivateProfileStringA("save_for_web", "bk_image", "", bkImage, sizeof bkImage, ini);
  if (bkColor != 0 || *bkImage) {
    page += "<BODY";
    if (bkColor != 0) {
      COLORREF def = g_site.backColor ? g_site.backColor() : RGB(255, 255, 255);
      COLORREF c = COLORREF(GetPrivateProfileIntA("save_for_web", "bk_rgb", int(def), ini));
      // COLORREF keeps red in the low byte while HTML wants it first, so the bytes are put
      // together anew: RGB(255, 128, 0) gives FF8000.
      Appendf(page, " BGCOLOR=#%.6X", unsigned(GetRValue(c)) * 65536u + unsigned(GetGValue(c)) * 256u + GetBValue(c));
    }
    if (*bkImage) {
      CString image = ForwardSlashes(bkImage);
      if (GetPrivateProfileIntA("save_for_web", "copyBkImage", 0, ini) == 1) {
        // A path without a slash gives -1 + 1 = 0, so the whole text is the name.
        CString copy = CString(imageFolder) + image.Mid(std::max(image.ReverseFind('/'), -1) + 1);
        // Passing ec makes copy_file report an error by its result instead of throwing. An image
        // already in the folder is not copied onto itself.
        std::error_code ec;
        // A copy that failed is not referred to: the page keeps the image where it is.
        if (copy == image ||
            std::filesystem::copy_file(image.str(), copy.str(), std::filesystem::copy_options::overwrite_existing, ec))
          image = copy;
      }
      MakeRelativeReference(pagePath, image);
      Appendf(page, " BACKGROUND=\"%s\"", HtmlAttr(ReferenceUrl(image).c_str()).c_str());
    }
    page += ">\r\n";
  }

  page += "<!-- Begin Table -->\r\n";
  Appendf(page, "<TABLE BORDER=\"0\" CELLPADDING=\"0\" CELLSPACING=\"0\" WIDTH=\"%i\" HEIGHT=\"%i\">\r\n", W, H);
  if (!columns.empty()) {
    page += t1;
    page += "<TR>\r\n";
    for (size_t c = 0; c < columns.size(); ++c) {
      // The last column runs to the image's right edge: edges 0, 100 and 250 with a width of 400
      // give 100, 150 and 150.
      LONG next = c + 1 < columns.size() ? columns[c + 1] : W;
      Appendf(page, "%s<TD>\r\n%s<IMG SRC=\"%s\" WIDTH=\"%i\" HEIGHT=%i></TD>\r\n", t2, t3, spacerRef().c_str(),
              int(next - columns[c]), 1);
    }
    page += t1;
    page += "</TR>\r\n";
  }
  // Counts cells across all rows. It must advance once for each slice, because paths has one entry
  // a cell in the same table order.
  size_t k = 0;
  long long spacersAbove = 0;  // rectangles from files may be anything: no int overflow
  for (size_t r = 0; r < rows.size(); ++r) {
    page += t1;
    page += "<TR>\r\n";
    for (CSlice *s : rows[r]->slices) {
      const CSliceData *d = s->Data();
      CString ref = k < paths.size() ? paths[k] : CString();
      ++k;
      // The mark only tells that an existing file is to be kept; the page still refers to that
      // file, so the mark is cut off.
      int skip = ref.Find("##skip");
      if (skip >= 0) ref = ref.Left(skip);
      MakeRelativeReference(pagePath, ref);
      page += "\t\t<TD";
      // One is the HTML default for both spans, so only 2 and more are written.
      if (d->colSpan >= 2) Appendf(page, " COLSPAN=%i", int(d->colSpan));
      if (d->rowSpan >= 2) Appendf(page, " ROWSPAN=%i", int(d->rowSpan));
      page += ">\r\n";
      // A slice with only a status text needs the anchor as well, to carry the mouse events; its
      // link is then "#".
      bool anchor = !d->url.IsEmpty() || !d->statusText.IsEmpty();
      if (anchor) {
        page += "\t\t\t<A";
        if (!d->url.IsEmpty()) {
          page += " HREF=\"" + HtmlAttr(d->url) + "\"";
          if (!d->target.IsEmpty()) page += " TARGET=\"" + HtmlAttr(d->target) + "\"";
        } else {
          page += " HREF=\"#\"";
        }
        if (!d->statusText.IsEmpty()) {
          // The text lies within a script string, so it takes JsString, where the other attributes
          // need HtmlAttr alone.
          page += "\r\n\t\t\t\tONMOUSEOVER=\"window.status='" + JsString(d->statusText) + "'; return true;\"\r\n";
          page += "\t\t\t\tONMOUSEOUT=\"window.status=''; return false;\"";
        }
        page += ">\r\n\t\t\t\t";
      } else {
        page += "\t\t\t";
      }
      // The cast applies before the subtraction, so the difference is taken in 64 bits. Rows count
      // from the bottom, which makes rect.bottom the upper edge and the height bottom minus top.
      Appendf(page, "<IMG SRC=\"%s\" WIDTH=%lld HEIGHT=%lld", HtmlAttr(ReferenceUrl(ref).c_str()).c_str(),
              (long long)d->rect.right - d->rect.left, (long long)d->rect.bottom - d->rect.top);
      // Keeps browsers from drawing a link border around the image, which would push the table
      // apart.
      if (anchor) page += " BORDER=0";
      if (!d->altText.IsEmpty()) page += " ALT=\"" + HtmlAttr(d->altText) + "\"";
      page += ">";
      if (anchor) page += "</A>";
      page += "</TD>\r\n";
    }
    // Edges are measured from the bottom, so H minus the next row's edge is the distance from the
    // top to the end of this row; taking off the heights already given leaves this row's own. With
    // H = 300 and edges 300, 200 and 50 the heights are 100, 150 and 50. The last row takes what
    // remains, so they add up to H.
    long long D = r + 1 < rows.size() ? (long long)H - rows[r + 1]->edge : H;
    long long h = D - spacersAbove;
    spacersAbove += h;
    Appendf(page, "%s<TD>\r\n%s<IMG SRC=\"%s\" WIDTH=\"%i\" HEIGHT=%lld></TD>\r\n", t2, t3, spacerRef().c_str(), 1, h);
    page += t1;
    page += "</TR>\r\n";
  }
  page += "</TABLE>\r\n<!-- End Table -->\r\n\r\n";
  return TRUE;
}

// TRUE also when the user cancelled and when some images failed, which are then reported by name;
// FALSE means that no new page was put in place. Once BuildSliceTable has succeeded, every way out
// must free the rows.
BOOL SaveAsWebPage(IWebDocument *doc, LPCSTR pagePath, LPCSTR /*ext*/) {
  CLayersManager *mgr = doc ? doc->GetWebLayers() : nullptr;
  if (!mgr || !pagePath || !*pagePath) return FALSE;
  CString folder = WebImageFolder(pagePath);
  CreateFolderPath(folder);
  // The file names are joined to the folder directly, so it must end with a slash unless it is
  // empty.
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != '/') folder += '/';

  std::vector<CSliceRow *> rows;
  std::vector<LONG> columns;
  if (!BuildSliceTable(&mgr->Slices(), rows, columns)) return FALSE;
  CString docName = WebDocumentName(doc->GetWebTitle());
  std::vector<CString> paths;
  // Asked before any file is written, so cancelling leaves the old page and its images as they
  // were.
  if (!NameSliceFiles(docName, folder, rows, paths)) {
    FreeSliceTable(rows);
    return TRUE;
  }
  // No paths means no table cells, as for a document without slices.
  if (paths.empty()) {
    FreeSliceTable(rows);
    return FALSE;
  }

  // The page goes to a new file beside it, renamed over the old page once complete.
  LvReplaceFile out;
  // Done before WriteSliceTableHtml, so that a page path that cannot be used is found out before
  // the spacer file is replaced.
  if (!out.Begin(pagePath)) {
    FreeSliceTable(rows);
    ReportWebFailures({CString(pagePath)});
    return FALSE;
  }
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  std::string page =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\r\n<HTML>\r\n<HEAD>\r\n<TITLE>\t </TITLE>\r\n"
      "</HEAD>\r\n<BODY>\r\n\r\n";
  bool ok = WriteSliceTableHtml(page, doc, pagePath, folder, rows, columns, paths, TRUE);
  if (!ok) {
    out.Abort();
    // The cursor is put back before the report so that the message box does not show the wait
    // cursor.
    SetCursor(old);
    FreeSliceTable(rows);
    ReportWebFailures({folder + "spacer.gif"});
    return FALSE;
  }
  page += "</BODY>\r\n</HTML>\r\n";
  // Binary, since the text already carries its own CR LF pairs.
  FILE *f = fopen(out.TempPath(), "wb");
  ok = f && fwrite(page.data(), 1, page.size(), f) == page.size();
  // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed write.
  // Commit comes after it, so the old page is replaced only by a complete file.
  if (f && fclose(f) != 0) ok = false;
  ok = ok && out.Commit();
  SetCursor(old);
  if (!ok) {
    out.Abort();
    FreeSliceTable(rows);
    ReportWebFailures({CString(pagePath)});
    return FALSE;
  }

  std::vector<CString> failed;
  // The images follow once the page is in place. The merged work area is a reference of our own,
  // released after the last use.
  if (ZkWA2000::WA *merged = doc->GetMergedWA()) {
    WriteSliceImages(merged, rows, paths, &failed);
    merged->Release();
  }
  // Only now, as WriteSliceImages still walks the rows to match slices with paths.
  FreeSliceTable(rows);
  ReportWebFailures(failed);
  return TRUE;
}
