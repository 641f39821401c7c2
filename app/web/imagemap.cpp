// HTML image maps: the map text of a selection and the layer-link page beside an image.
#include <cstdio>

#include "webpage.h"
#include "webwriters.h"

RECT MapRectFromBounds(int x, int y, int w, int h, int H) { return RECT{x, H - (y + h), x + w, H - y}; }

CString BuildMapText(LPCSTR mapName, LPCSTR reference, const RECT &r) {
  char coords[80];
  snprintf(coords, sizeof coords, "%d,%d,%d,%d", int(r.left), int(r.top), int(r.right), int(r.bottom));
  std::string t = "<MAP NAME=\"" + HtmlAttr(mapName) + "\">\r\n";
  t += "<AREA SHAPE=\"RECT\" COORDS=\"" + std::string(coords) + "\" HREF=\"" + HtmlAttr(reference) + "\">\r\n";
  t += "</MAP>";
  return CString(t.c_str());
}

CString BuildPolygonMapText(LPCSTR mapName, LPCSTR reference, const std::vector<POINT> &points, int H) {
  std::string t = "<MAP NAME=\"" + HtmlAttr(mapName) + "\">\r\n";
  t += "<AREA SHAPE=\"POLY\" COORDS=\"";
  std::string coords;
  for (const POINT &p : points) {
    char buf[40];
    snprintf(buf, sizeof buf, "%i,%i,", int(p.x), int(H - p.y));  // rows from the top, as the rectangle
    coords += buf;
  }
  if (!coords.empty()) coords.pop_back();
  t += coords + "\" HREF=\"" + HtmlAttr(reference) + "\">\r\n</MAP>";
  return CString(t.c_str());
}

namespace {

// Name and extension (with its dot) of a path's last component; the folder to *folder.
void NameParts(LPCSTR path, std::string *folder, std::string *name, std::string *ext) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("/\\");
  std::string last = slash == std::string::npos ? p : p.substr(slash + 1);
  *folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
  size_t dot = last.rfind('.');
  *name = dot == std::string::npos ? last : last.substr(0, dot);
  *ext = dot == std::string::npos ? std::string() : last.substr(dot);
}

}  // namespace

std::string LayerLinkMapText(CLayersManager *mgr, LPCSTR imagePath) {
  std::string folder, N, E;
  NameParts(imagePath, &folder, &N, &E);
  std::string page = "<html>\r\n<body>\r\n<map name=\"" + HtmlAttr(N.c_str()) + "\">\r\n";
  std::string areas;
  if (mgr) {
    const int H = mgr->Height();
    mgr->BeginLayerEnum();
    while (CLayer *l = mgr->GetNextLayer()) {
      LAYEROPTIONS o = l->GetOptions();
      if (o.webLink.IsEmpty()) continue;
      char coords[80];
      snprintf(coords, sizeof coords, "%i,%i,%i,%i", int(o.rect.left), int(H - o.rect.top), int(o.rect.right),
               int(H - o.rect.bottom));
      // The newest in front: the top layer comes first and wins where areas overlap.
      areas = "<area shape=\"rect\" coords=\"" + std::string(coords) + "\" href=\"" + HtmlAttr(o.webLink) +
              "\">\r\n" + areas;
    }
  }
  page += areas + "</map>\r\n";
  page += "<img src=\"" + HtmlAttr(ReferenceUrl((N + E).c_str()).c_str()) + "\" usemap=\"#" + HtmlAttr(N.c_str()) +
          "\">\r\n</body>\r\n</html>\r\n";
  return page;
}

int WriteLayerLinkMap(CLayersManager *mgr, LPCSTR imagePath) {
  if (!imagePath || !*imagePath) return 0;
  std::string folder, N, E;
  NameParts(imagePath, &folder, &N, &E);
  // The whole extension gives way to "htm", whatever its length.
  std::string pagePath = folder + N + ".htm";
  if (pagePath == imagePath) return 0;  // never over the image itself
  if (FILE *f = fopen(pagePath.c_str(), "rb")) {
    fclose(f);
    std::string q = pagePath + " already exists.\nDo you want to replace it?";
    HWND owner = WebSite().messageOwner ? WebSite().messageOwner() : nullptr;
    if (MessageBoxA(owner, q.c_str(), "HTML Map", MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;
  }
  std::string page = LayerLinkMapText(mgr, imagePath);
  if (!WebWriteWholeFile(pagePath.c_str(), page.data(), page.size())) {
    ReportWebFailures({CString(pagePath.c_str())});
    return 0;
  }
  return 1;
}
