// Colours adapted to the active image, the window lists with per-title numbers, and the
// table of area tools the host registers.
#include <cstring>

#include "docopen.h"
#include "shell.h"

// Fits the foreground and background colours to what the active image can hold, numbers windows
// that share a title, and keeps the list of area tools. Each colour is held as requested and as
// effective, with a palette index, so a change of image recomputes the effective colour from the
// request without loss. Colour changes reach the windows through NotifyColorWindows. The tool
// records are owned by the list, and a tool's place in it gives its command number.
const AreaToolPicture kAreaToolPictures[10] = {
    {"Area_Whole", 32962}, {"Area_Rect", 32963}, {"Area_Ellipse", 32964}, {"Area_Poly", 32965},
    {"Area_Text", 32966},  {"Area_Wand", 32967}, {"Area_Line", 32968},    {"Area_Pen", 32971},
    {"Area_NewText", 32972}, {"Area_SmartS", 33125}};

namespace {
// The plain mean of the three channels, rounded down, then copied into each byte: 100, 150 and 200
// give 150, which is 0x96, and so 0x969696. The mean is at most 255, so no byte carries into the
// next.
COLORREF Grey(COLORREF c) {
  DWORD avg = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
  return avg * 0x010101;
}
bool Indexed(int type) { return type == 1 || type == 2 || type == 4; }
}  // namespace

// The index has a meaning only while the active image has a palette; for other pixel types it is
// left from an earlier search. A null out asks for the index alone.
int CLvex40App::GetForegroundColor(COLORREF *out) const {
  if (out) *out = m_effFore;
  return m_foreIndex;
}
int CLvex40App::GetBackgroundColor(COLORREF *out) const {
  if (out) *out = m_effBack;
  return m_backIndex;
}

// Lets GDI do the search through a temporary palette made from m_palette. 0 is also the answer
// when there is no palette or GDI fails, so it does not prove a match.
int CLvex40App::NearestPaletteIndex(COLORREF c) const {
  if (!Indexed(m_pixelType) || m_palette.count == 0) return 0;
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto *lp = reinterpret_cast<LOGPALETTE *>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = m_palette.count;
  memcpy(lp->palPalEntry, m_palette.entries, m_palette.count * sizeof(PALETTEENTRY));
  HPALETTE pal = CreatePalette(lp);
  if (!pal) return 0;
  UINT k = GetNearestPaletteIndex(pal, c);
  DeleteObject(pal);
  return k == CLR_INVALID || k >= m_palette.count ? 0 : int(k);
}

static void SetOne(CLvex40App &a, COLORREF c, COLORREF &requested, COLORREF &effective, int &index) {
  // Drops the top byte, where a COLORREF may carry a palette flag: 0x020000FF is kept as 0x0000FF.
  requested = c & 0xFFFFFF;
  if (a.m_pixelType == 8 || a.m_pixelType == 32) {
    effective = Grey(requested);
  } else if (a.m_pixelType == 16 || a.m_pixelType == 64) {
    effective = requested;
  } else {
    index = a.NearestPaletteIndex(requested);
    const PALETTEENTRY &e = a.m_palette.entries[index];
    effective = RGB(e.peRed, e.peGreen, e.peBlue);
  }
}

void CLvex40App::SetForegroundColor(COLORREF c, BOOL notify) {
  SetOne(*this, c, m_fore, m_effFore, m_foreIndex);
  // Posted, so the frame handles it after this call has returned, while the colour windows are
  // told directly. With notify false only this command is left out.
  if (notify && m_mainFrame && ::IsWindow(m_mainFrame->m_hWnd)) m_mainFrame->PostMessage(WM_COMMAND, ID_COLOR_CONTROLS, 0);
  NotifyColorWindows();
}

void CLvex40App::SetBackgroundColor(COLORREF c, BOOL notify) {
  SetOne(*this, c, m_back, m_effBack, m_backIndex);
  if (notify && m_mainFrame && ::IsWindow(m_mainFrame->m_hWnd)) m_mainFrame->PostMessage(WM_COMMAND, ID_COLOR_CONTROLS, 0);
  NotifyColorWindows();
}

void CLvex40App::AdaptColorsToActiveImage(BOOL notify) {
  // The defaults when no open image is active: no palette, and a type that passes the requested
  // colours through unchanged.
  m_palette.count = 0;
  m_pixelType = 16;
  void *doc = IsImageViewWnd(m_activeImage) ? GetDocOfImageWnd(m_activeImage) : nullptr;
  ZkWA2000::WA *wa = doc && docwin::IsOpen(doc) ? docwin::Image(doc) : nullptr;
  if (wa) {
    // Held while it is queried; the Release below is its counterpart and must be reached on every
    // path.
    wa->AddRef();
    m_pixelType = int(wa->GetType());
    if (Indexed(m_pixelType)) {
      int bits = wa->GetBPP();
      // 1 bit gives 2 entries, 4 bits 16 and 8 bits 256; another depth gives 0 and leaves the
      // palette empty.
      int n = bits >= 1 && bits <= 8 ? 1 << bits : 0;
      PALETTEENTRY pal[256] = {};
      if (n && wa->GetPaletteEntries(0, WORD(n), pal) > 0) {
        m_palette.count = WORD(n);
        for (int k = 0; k < n; ++k) m_palette.entries[k] = {pal[k].peRed, pal[k].peGreen, pal[k].peBlue, 0};
      }
    }
    wa->Release();
  }
  if (m_pixelType == 8 || m_pixelType == 32) {
    m_effFore = Grey(m_fore);
    m_effBack = Grey(m_back);
  } else if (m_palette.count) {
    // NearestPaletteIndex reads m_pixelType and m_palette, so both must be filled by now. m_fore
    // and m_back stay as requested, and the exact colours return with an image that can hold them.
    m_foreIndex = NearestPaletteIndex(m_fore);
    m_backIndex = NearestPaletteIndex(m_back);
    const PALETTEENTRY &f = m_palette.entries[m_foreIndex], &b = m_palette.entries[m_backIndex];
    m_effFore = RGB(f.peRed, f.peGreen, f.peBlue);
    m_effBack = RGB(b.peRed, b.peGreen, b.peBlue);
  } else {
    m_effFore = m_fore;
    m_effBack = m_back;
  }
  if (notify) {
    // Sent, not posted: the frame has handled the command before the colour windows are told.
    if (m_mainFrame && ::IsWindow(m_mainFrame->m_hWnd)) m_mainFrame->SendMessage(WM_COMMAND, ID_COLOR_CONTROLS, 0);
    NotifyColorWindows();
  }
}

// Both effective colours were made for the same image, so they trade places along with their
// indexes and need no new search.
void CLvex40App::SwapColors() {
  std::swap(m_fore, m_back);
  std::swap(m_effFore, m_effBack);
  std::swap(m_foreIndex, m_backIndex);
  if (m_mainFrame) NotifyColorWindows();
}

void CLvex40App::NotifyColorWindows() {
  HWND main = m_mainFrame ? m_mainFrame->m_hWnd : nullptr;
  if (main && ::IsWindow(main)) ::SendMessageA(main, WM_COLORSCHANGED, 0, 0);
  if (!m_site.priv) return;
  // The windows are collected first because a handler may create, destroy or reorder windows while
  // the messages go out; each one is tested again before its turn.
  std::vector<HWND> tops;
  for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) tops.push_back(w);
  for (HWND w : tops)
    if (::IsWindow(w) && LVIsPaneDlgWindow(&m_site, w)) ::SendMessageA(w, WM_COLORSCHANGED, 0, 0);
}

// ---- window lists

std::string CMyWndList::GetWindowTitle(HWND window) {
  char b[512] = "";
  ::GetWindowTextA(window, b, sizeof b);
  std::string title = b;
  if (IsImageViewWnd(window)) {
    void *doc = GetDocOfImageWnd(window);
    if (doc && docwin::IsLive(doc)) {
      title = docwin::Title(doc);
      // Only the file name is kept: "pics/a.png" becomes "a.png". Titles from different folders
      // can therefore be equal and are told apart by number.
      size_t k = title.find_last_of("/\\");
      if (k != std::string::npos) title.erase(0, k + 1);
    }
  }
  return title;
}

void CMyWndList::Add(HWND window) {
  for (const HWNDITEM &i : m_items)
    if (i.window == window) return;
  std::string title = GetWindowTitle(window);
  int number = 1;
  auto it = m_counts.find(title);
  // The count is the last number given, not how many windows remain: with 1, 2 and 3 listed and 2
  // removed, the next is 4. A window already listed keeps its number.
  if (it != m_counts.end()) number = ++it->second;
  else m_counts[title] = 1;
  m_items.push_back({window, title, number});
}

void CMyWndList::Remove(HWND window) {
  // The title is asked of the window itself, so the window must still exist when it is removed.
  std::string title = GetWindowTitle(window);
  for (auto it = m_items.begin(); it != m_items.end(); ++it)
    if (it->window == window) {
      m_items.erase(it);
      break;
    }
  // While another listed window has this title its count stays; after the last one goes, numbering
  // starts again at 1.
  for (const HWNDITEM &i : m_items)
    if (GetWindowTitle(i.window) == title) return;
  m_counts.erase(title);
}

HWND CMyWndList::Find(const char *title, int number) const {
  if (!title) return nullptr;
  for (const HWNDITEM &i : m_items)
    if (i.title == title && i.number == number) return i.window;
  return nullptr;
}

void CMyWndList::RenameDocument(void *document, const char *oldTitle) {
  if (!document) return;
  HWND view = docwin::ViewWindow(document);
  std::string fresh;
  bool have = false;
  for (HWNDITEM &i : m_items) {
    if (i.window != view) continue;
    // Fetched once, at the first match; have also tells the code below that the document is in the
    // list. The item's number does not change.
    if (!have) fresh = GetWindowTitle(i.window), have = true;
    if (i.title != fresh) i.title = fresh;
  }
  if (oldTitle && have) {
    // The counts are keyed by titles as GetWindowTitle gives them, so oldTitle must be the bare
    // file name to be found here.
    auto it = m_counts.find(oldTitle);
    if (it != m_counts.end()) {
      int count = it->second;
      m_counts.erase(it);
      m_counts[fresh] = count;
    }
  }
}

// ---- area tools

int CLvex40App::AddAreaTool(const char *name, const char *display, WORD item) {
  // The braces zero the record, so the copies below, one byte short of each field, always end in a
  // zero.
  auto *e = new AREATOOLINFO{};
  e->itemId = item;
  // The first tool gets AREA_COMMAND_FIRST and the third that plus 2. Taking one tool out of the
  // middle would break this tie between place and command.
  e->command = WORD(AREA_COMMAND_FIRST + m_areaTools.size());
  strncpy(e->name, name ? name : "", sizeof e->name - 1);
  strncpy(e->displayName, display ? display : "", sizeof e->displayName - 1);
  try {
    m_areaTools.push_back(e);
  } catch (...) {
    delete e;
    return 0;
  }
  if (strcmp(e->name, "Area_Whole") == 0) m_wholeAreaTool = 1;
  return 1;
}

int CLvex40App::LoadAreaTools() {
  // Starting from 0, each call gives the item after the one passed, and 0 ends the walk. The
  // continue below still moves on, so a tool without information is skipped.
  for (WORD item = LVGetSelectionToolItem(&m_site, 0); item & 0xFFFF; item = LVGetSelectionToolItem(&m_site, item)) {
    char name[20] = "", display[52] = "";
    if (!LVGetSelectionToolInfo(&m_site, item, name, sizeof name, display, sizeof display)) continue;
    name[sizeof name - 1] = display[sizeof display - 1] = 0;
    if (strcmp(name, "Area_Text") != 0) AddAreaTool(name, display, item);
  }
  return 1;
}

int CLvex40App::FindAreaToolCommand(const char *name) const {
  for (AREATOOLINFO *e : m_areaTools)
    if (name && strcmp(e->name, name) == 0) return e->command;
  return -1;
}

// Gives the place in m_areaTools, not the command number. A tool active in the host but not in the
// list, such as the "Area_Text" that LoadAreaTools leaves out, gives -1.
int CLvex40App::GetActiveAreaToolIndex() const {
  char name[64] = "";
  if (!LVGetActiveSelection(const_cast<LVSITE *>(&m_site), name, sizeof name)) return -1;
  for (size_t k = 0; k < m_areaTools.size(); ++k)
    if (strcmp(m_areaTools[k]->name, name) == 0) return int(k);
  return -1;
}

AREATOOLINFO *CLvex40App::FindWholeAreaTool() const {
  for (AREATOOLINFO *e : m_areaTools)
    if (strcmp(e->name, "Area_Whole") == 0) return e;
  return nullptr;
}

// The records own their bitmaps. Pointers got from FindWholeAreaTool are dead after this, and
// command numbers start again from the first.
void CLvex40App::FreeAreaTools() {
  for (AREATOOLINFO *e : m_areaTools) {
    if (e->bitmap) DeleteObject(e->bitmap);
    delete e;
  }
  m_areaTools.clear();
}

// Activating "Area_Whole" makes the host select the whole image; the user's tool is made
// active again at once.
void CLvex40App::ReapplyWholeArea() {
  if (!FindWholeAreaTool()) return;
  char name[64] = "";
  // The active tool's name must be read before the next call replaces it.
  if (!LVGetActiveSelection(&m_site, name, sizeof name)) name[0] = 0;
  LVSetActiveSelection(&m_site, "Area_Whole");
  LVSetActiveSelection(&m_site, name);
  if (IsImageViewWnd(m_activeImage)) InvalidateRect(m_activeImage, nullptr, FALSE);
}
