// Registered brush shapes and papers: the lists, their grey image files in the folder "brush"
// beside the program, and the image reading and writing they use.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <imagesinks.h>
#include <imgio.h>
#include <maskfilter.h>

#include "paintattr.h"

IMPLEMENT_DYNCREATE(CFileManager, CObject)

using ZkWA2000::WA;

namespace {
std::string g_sfProgramDir;  // tests' program folder; empty: the real one
}

std::string PaintProgramDir() {
  if (!g_sfProgramDir.empty()) return g_sfProgramDir;
  char path[MAX_PATH] = "";
  ::GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p = path;
  size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

void PaintSetProgramDir(LPCSTR folder) {
  g_sfProgramDir = folder ? folder : "";
  if (!g_sfProgramDir.empty() && g_sfProgramDir.back() != '/' && g_sfProgramDir.back() != '\\') g_sfProgramDir += '/';
}

std::string BrushArchivePath(LPCSTR programPath) {
  std::string p = programPath ? programPath : "";
  size_t slash = p.find_last_of("\\/");
  size_t dot = p.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return p.substr(0, dot + 1) + "BRS";
  return p + ".BRS";
}

FMItem::~FMItem() {
  if (thumbnail) ::DeleteObject(thumbnail);
}

CFileManager::~CFileManager() { RemoveAll(); }

void CFileManager::RemoveAll() {
  for (FMItem *it : m_items) delete it;
  m_items.clear();
}

FMItem *CFileManager::GetItem(int position) const {
  return position >= 0 && position < int(m_items.size()) ? m_items[size_t(position)] : nullptr;
}

void CFileManager::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    WORD n = WORD(std::min<size_t>(m_items.size(), 0xFFFF));
    ar << n;
    for (WORD i = 0; i < n; ++i) ar << m_items[i]->file << m_items[i]->name;
    return;
  }
  WORD n = 0;
  ar >> n;
  if (n) ar.EnsureLeft(ULONGLONG(n) * 2);  // two strings of at least one byte each
  for (WORD i = 0; i < n; ++i) {
    auto *it = new FMItem;
    try {
      ar >> it->file >> it->name;
    } catch (...) {
      delete it;
      throw;
    }
    it->index = int(m_items.size());
    m_items.push_back(it);
  }
}

BOOL CFileManager::Remove(int position, BOOL keepFile) {
  FMItem *it = GetItem(position);
  if (!it) return FALSE;
  if (!keepFile && !it->file.IsEmpty()) ::DeleteFileA((PaintProgramDir() + it->file.str()).c_str());
  m_items.erase(m_items.begin() + position);
  for (size_t i = size_t(position); i < m_items.size(); ++i) m_items[i]->index = int(i);
  delete it;
  return TRUE;
}

int CFileManager::Add(WA *wa, LPCSTR name, BOOL invert) {
  if (!wa) return -1;
  CString full, relative;
  if (!MakeNewBrushFileName(full, relative, m_strPrefix)) return -1;
  WA *image = nullptr;
  try {
    if (wa->GetType() == 8) {
      if (invert) {
        image = new WA(*wa, true);
        InvertWA(image);
      }
    } else {
      image = MakeGreyCopy(wa, invert);
      if (!image) {
        ::DeleteFileA(full);
        return -1;
      }
    }
  } catch (...) {
    if (image) image->Release();
    ::DeleteFileA(full);
    return -1;
  }
  BOOL written = WriteImageFile(image ? image : wa, full);
  if (image) image->Release();
  if (!written) {
    ::DeleteFileA(full);
    return -1;
  }
  auto *it = new FMItem;
  it->file = relative;
  it->name = name ? name : "";
  it->index = int(m_items.size());
  m_items.push_back(it);
  return it->index;
}

// ---- files ------------------------------------------------------------------------------------

BOOL MakeNewBrushFileName(CString &fullPath, CString &relativePath, LPCSTR prefix) {
  const std::string folder = PaintProgramDir() + "brush";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<std::string> present;
  WIN32_FIND_DATAA fd;
  HANDLE f = ::FindFirstFileA((folder + "/*.bmp").c_str(), &fd);
  if (f != INVALID_HANDLE_VALUE) {
    do present.emplace_back(fd.cFileName);
    while (::FindNextFileA(f, &fd));
    ::FindClose(f);
  }
  for (int n = 0; n < 100000; ++n) {
    char candidate[MAX_PATH];
    snprintf(candidate, sizeof candidate, "%s%i.%s", prefix ? prefix : "", n, "bmp");
    bool taken = std::any_of(present.begin(), present.end(),
                             [&](const std::string &s) { return strcasecmp(s.c_str(), candidate) == 0; });
    if (taken) continue;
    const std::string full = folder + "/" + candidate;
    // created exclusively: a name another caller took in between is passed over
    HANDLE h = ::CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (::GetFileAttributesA(full.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
      return FALSE;
    }
    ::CloseHandle(h);
    fullPath = full.c_str();
    relativePath = (std::string("brush\\") + candidate).c_str();
    return TRUE;
  }
  return FALSE;
}

BOOL FileExistsInProgramDir(LPCSTR relativePath) {
  if (!relativePath || !*relativePath) return FALSE;
  return ::GetFileAttributesA((PaintProgramDir() + relativePath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

WA *ReadImageFileToWA(LPCSTR path, BOOL) {
  if (!path || !*path || ::GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return nullptr;
  char buffer[MAX_PATH];
  if (strlen(path) >= sizeof buffer) return nullptr;
  strcpy(buffer, path);
  CReadFileWA sink;
  CWnd *main = AfxGetMainWnd();
  if (!ImExp_ReadFile(&sink, main ? main->m_hWnd : nullptr, buffer, 0xFFFF, nullptr, nullptr, 0)) return nullptr;
  return sink.TakeImage();
}

WA *LoadImageFromProgramDir(LPCSTR relativePath) {
  if (!relativePath || !*relativePath) return nullptr;
  return ReadImageFileToWA((PaintProgramDir() + relativePath).c_str(), FALSE);
}

// Brush files are BMP files whatever the name says (the BMP converter's format number).
BOOL WriteImageFile(WA *wa, LPCSTR path) {
  if (!wa || !path || strlen(path) >= MAX_PATH) return FALSE;
  char buffer[MAX_PATH];
  strcpy(buffer, path);
  CWriteFileWA source(wa, nullptr);
  int format = IMEXP_FORMAT_BMP;
  CWnd *main = AfxGetMainWnd();
  return ImExp_WriteFile(&source, main ? main->m_hWnd : nullptr, buffer, &format, nullptr, nullptr, 0) != 0;
}

WA *MakeGreyCopy(WA *wa, BOOL invert) {
  if (!wa || wa->GetType() == 8) return nullptr;
  WA *grey = nullptr;
  try {
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    grey = ConvertWAPixelType(8, wa, nullptr, nullptr, nullptr, nullptr, nullptr, FALSE);
    ::SetCursor(old);
  } catch (...) {
    return nullptr;
  }
  if (grey && invert) InvertWA(grey);
  return grey;
}

void InvertWA(WA *wa) {
  if (!wa || wa->GetType() != 8) return;
  auto acc = wa->GetAccess();
  const int w = wa->GetW(), h = wa->GetH();
  for (int y = 0; y < h; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    for (int x = 0; x < w; ++x) row[x] = BYTE(255 - row[x]);
  }
}

BOOL LoadGreyTextureFromProgramDir(LPCSTR file, int *width, int *height, std::vector<uint8_t> *grey) {
  WA *wa = LoadImageFromProgramDir(file);
  if (!wa) return FALSE;
  BOOL ok = FALSE;
  if (wa->GetType() == 8 && width && height && grey) {
    const int w = wa->GetW(), h = wa->GetH();
    grey->assign(size_t(w) * size_t(h), 0);
    auto acc = wa->GetReadAccess();
    for (int y = 0; y < h; ++y) memcpy(grey->data() + size_t(h - 1 - y) * size_t(w), acc->GetReadRow(y), size_t(w));
    *width = w;
    *height = h;
    ok = TRUE;
  }
  wa->Release();
  return ok;
}
