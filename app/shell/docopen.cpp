// How images reach windows: the document template's routes and the document manager's road of
// every path (declarations and the stand-in notes in docopen.h).
#include "docopen.h"

#include <layerfiles.h>
#include <layermgr.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "shell.h"

namespace {

const UINT IDS_READING_FILE = 70;  // "Reading file..."

// Stand-in: what the layered document keeps for itself, by document.
struct DocExtra {
  std::string path;
  ZkWA2000::WA *mask = nullptr;
  CLayersManager *layers = nullptr;
};
std::map<void *, DocExtra> g_extra;
int g_untitled = 0;

void DropExtra(DocExtra &e) {
  if (e.mask) e.mask->Release();
  if (e.layers) e.layers->Release();
  e.mask = nullptr;
  e.layers = nullptr;
}

// Entries of documents that have gone are dropped.
void Prune() {
  for (auto it = g_extra.begin(); it != g_extra.end();) {
    if (!standin::IsOpen(it->first)) {
      DropExtra(it->second);
      it = g_extra.erase(it);
    } else {
      ++it;
    }
  }
}

// A blank 24-bit image of the background colour (0x00BBGGRR).
ZkWA2000::WA *BlankImage(int width, int height, DWORD resolution, COLORREF background) {
  if (width < 1 || height < 1) return nullptr;
  ZkWA2000::WA *wa;
  try {
    wa = new ZkWA2000::WA(16, width, height, nullptr, true);
  } catch (...) {
    return nullptr;
  }
  wa->SetXRes(int(LOWORD(resolution)));
  wa->SetYRes(int(HIWORD(resolution)));
  auto acc = wa->GetAccess();
  for (int y = 0; y < height; ++y) {
    BYTE *row = acc ? acc->GetWriteRow(y) : nullptr;
    if (!row) break;
    for (int x = 0; x < width; ++x) {
      row[3 * x] = GetBValue(background);
      row[3 * x + 1] = GetGValue(background);
      row[3 * x + 2] = GetRValue(background);
    }
  }
  return wa;
}

// A stand-in document showing the stack's composed picture; the document keeps the stack.
void *DocumentOfLayers(CLayersManager *m, const char *title) {
  ZkWA2000::WA *pic = m ? m->RenderRegion(TRUE, 255, 255, 255) : nullptr;
  if (!pic) return nullptr;
  void *d = standin::NewDocument(pic, title);
  pic->Release();
  if (!d) return nullptr;
  m->AddRef();
  g_extra[d].layers = m;
  return d;
}

void *ReadLayeredFile(const std::string &path) {
  CFile file;
  if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite)) return nullptr;
  CLayersManager *m = new CLayersManager(static_cast<CLayersDocument *>(nullptr));
  int ok = 0;
  try {
    CRWLayers rw(m, &file);
    ok = rw.ReadLayers(TRUE);
  } catch (CException *e) {
    e->Delete();
  } catch (...) {
  }
  void *d = ok && m->GetLayerCount() > 0 ? DocumentOfLayers(m, path.c_str()) : nullptr;
  m->Release();
  return d;
}

}  // namespace

// ---- paths

std::string DocumentFullPath(const char *path) {
  if (!path) return {};
  if (*path == '"') ++path;
  std::string s(path, strnlen(path, MAX_PATH - 1));
  size_t q = s.rfind('"');
  if (q != std::string::npos) s.erase(q);
  if (s.empty()) return {};
  char full[MAX_PATH] = "";
  DWORD n = GetFullPathNameA(s.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return {};
  return full;
}

bool IsLayeredExtension(const char *path) {
  if (!path) return false;
  const char *slash = strrchr(path, '/');
  const char *dot = strrchr(slash ? slash : path, '.');
  if (!dot) return false;
  // the last four characters of "*.LVD" (10210) and "*.PSD" (10114)
  return strcasecmp(dot, ".LVD") == 0 || strcasecmp(dot, ".PSD") == 0;
}

const char *DocumentPathName(void *doc) {
  auto it = g_extra.find(doc);
  return it != g_extra.end() && standin::IsOpen(doc) ? it->second.path.c_str() : "";
}
ZkWA2000::WA *DocumentMask(void *doc) {
  auto it = g_extra.find(doc);
  return it != g_extra.end() && standin::IsOpen(doc) ? it->second.mask : nullptr;
}
CLayersManager *DocumentLayers(void *doc) {
  auto it = g_extra.find(doc);
  return it != g_extra.end() && standin::IsOpen(doc) ? it->second.layers : nullptr;
}

// ---- the template

std::string CLvex40DocTemplate::SetDefaultTitle() { return "UNTITLED." + std::to_string(g_untitled + 1); }
int CLvex40DocTemplate::UntitledCount() { return g_untitled; }
void CLvex40DocTemplate::ResetUntitledCount() { g_untitled = 0; }

void *CLvex40DocTemplate::OpenDocumentFileWithParams(const char *path, BOOL, const NewImageParams *record) {
  Prune();
  if (!record) return nullptr;
  const bool hasPath = path && *path;
  const int kind = record->kind;
  const bool newRoute = kind == 0 || kind == 3 || kind == 4 || (kind == 2 && !hasPath);
  CLvex40App &app = App();
  void *d = nullptr;
  if (!newRoute) {
    // the open route: the document accepts the layered file only
    if (kind != 1 || !hasPath) return nullptr;
    app.BeginWaitCursor();
    d = ReadLayeredFile(path);
    app.EndWaitCursor();
    if (!d) return nullptr;
  } else {
    std::string title = hasPath ? std::string(path) : SetDefaultTitle();
    switch (kind) {
      case 0: {
        auto *wa = reinterpret_cast<ZkWA2000::WA *>(record->first);
        if (!wa) return nullptr;
        d = standin::NewDocument(wa, title.c_str());
        if (d && record->third) standin::SetModified(d, 1);
        break;
      }
      case 2: {
        ZkWA2000::WA *wa = BlankImage(int(record->first), int(record->second), DWORD(record->third),
                                      COLORREF(record->fourth));
        if (!wa) return nullptr;
        d = standin::NewDocument(wa, title.c_str());
        wa->Release();
        break;
      }
      case 3:
        d = DocumentOfLayers(reinterpret_cast<CLayersManager *>(record->second), title.c_str());
        break;
      case 4: {
        auto *layer = reinterpret_cast<CLayer *>(record->first);
        if (!layer) return nullptr;
        CLayersManager *m = nullptr;
        try {
          m = new CLayersManager(static_cast<CLayersDocument *>(nullptr), layer);
        } catch (...) {
          return nullptr;
        }
        d = DocumentOfLayers(m, title.c_str());
        m->Release();
        break;
      }
      default: return nullptr;
    }
    if (!d) return nullptr;
    if (!hasPath) ++g_untitled;
  }
  if (hasPath) {
    g_extra[d].path = path;
    app.AddToRecentFileList(path);
  }
  return d;
}

// ---- the manager

void *CLvex40DocManager::OpenDocumentFileWithParams(const char *path, const NewImageParams *record) {
  Prune();
  std::string full = DocumentFullPath(path);
  if (full.empty()) return nullptr;
  // a document whose path name equals the full path is already open: its window comes forward
  for (auto &[doc, extra] : g_extra) {
    if (extra.path != full || !standin::IsOpen(doc)) continue;
    HWND view = standin::ViewWindow(doc);
    HWND frame = view ? GetParent(view) : nullptr;
    CLvex40App &app = App();
    if (frame && app.m_mainFrame && app.m_mainFrame->m_hWndMDIClient)
      SendMessageA(app.m_mainFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(frame), 0);
    if (view) app.m_activeImage = view;
    return doc;
  }
  return CLvex40DocTemplate::OpenDocumentFileWithParams(full.c_str(), TRUE, record);
}

void *CLvex40DocManager::OpenImageFile(const char *path) {
  if (!path) return nullptr;
  NewImageParams rec;
  if (IsLayeredExtension(path)) {
    rec.kind = 1;
    return OpenDocumentFileWithParams(path, &rec);
  }
  CMyProgress progress(IDS_READING_FILE);
  CReadFileWA sink;
  char buffer[MAX_PATH] = "";
  strncpy(buffer, path, MAX_PATH - 1);
  CLvex40App &app = App();
  HWND owner = app.m_mainFrame ? app.m_mainFrame->m_hWnd : nullptr;
  if (!ImExp_ReadFile(&sink, owner, buffer, 0xFFFF, &progress, nullptr, 0) || !sink.Image()) return nullptr;
  ZkWA2000::WA *wa = sink.Image();
  wa->SetXRes(sink.XRes() & 0xFFFF);
  wa->SetYRes(sink.YRes() & 0xFFFF);
  rec.kind = 0;
  rec.first = reinterpret_cast<INT_PTR>(wa);
  void *d = OpenDocumentFileWithParams(path, &rec);
  // the transparency becomes the active layer's mask of the document made from this reading
  if (d && sink.Transparency() && standin::Image(d) == wa && g_extra.count(d) && !g_extra[d].mask) {
    sink.Transparency()->AddRef();
    g_extra[d].mask = sink.Transparency();
    if (HWND view = standin::ViewWindow(d)) InvalidateRect(view, nullptr, FALSE);
  }
  return d;
}
