// The browse palette window: the grid of cached thumbnails of the open dialog's folder.
#include "browsepalette.h"

#include <commctrl.h>
#include <win/commdlg.h>
#include <win/shellapi.h>

#include <algorithm>
#include <cstring>

// Reads the file list straight out of the open dialog's list view, keeps one CPaletteItem per path
// in m_cache, and draws them as a scrolling grid. The constructor loads the cache and settings,
// FillFromFolder builds m_files and makes missing thumbnails, and Paint and Click look each path
// of m_files up in the cache. Filling dispatches messages while it runs, so m_busy and m_closing
// tell WindowProc and the loops about each other. On the way out WM_DESTROY records the window
// rectangle, then PostNcDestroy saves, frees and deletes the object, so a palette must be
// allocated with new.
IMPLEMENT_DYNCREATE(CBrowsePalette, CMiniFrameWnd)

namespace {
// These ids tie the message map to the items of the context menu; an item with an id no handler
// takes is greyed by OnInitMenuPopup while m_bAutoMenuEnable is on.
constexpr UINT kRefreshAll = 32913, kSaveOnExit = 32912, kDeleteFile = 32914;
}  // namespace

BEGIN_MESSAGE_MAP(CBrowsePalette, CMiniFrameWnd)
ON_WM_INITMENUPOPUP()
ON_COMMAND(kRefreshAll, OnRefreshAll)
ON_COMMAND(kSaveOnExit, OnSaveOnExit)
ON_UPDATE_COMMAND_UI(kSaveOnExit, OnUpdateSaveOnExit)
ON_COMMAND(kDeleteFile, OnDeleteFile)
END_MESSAGE_MAP()

namespace {

// Up to 16 waiting messages dispatched, so the palette scrolls and closes while it fills.
void BrowsePump() {
  // The null window filter takes messages for every window of this thread, the dialog's included,
  // so handlers of the palette and the dialog can run inside a call. The limit of 16 lets the
  // caller go on with its work even when messages keep arriving.
  MSG m;
  for (int i = 0; i < 16 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (m.message == WM_QUIT) {
      // The quit message has been taken off the queue here, so it is posted again with its exit
      // code; otherwise the outer message loop would never see it and the program would not end.
      PostQuitMessage(int(m.wParam));
      return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// The part after the last separator of either kind: "C:/pics/a.bmp" gives "a.bmp", and a name
// without a separator comes back whole.
std::string NameOf(const std::string &path) {
  size_t s = path.find_last_of("/\\");
  return s == std::string::npos ? path : path.substr(s + 1);
}

// the dialog's text answer to a CDM_* question, size first
std::string AskText(HWND dialog, UINT question, size_t max) {
  if (!dialog) return {};
  LRESULT n = ::SendMessageA(dialog, question, 0, 0);
  // Zero and negative answers both mean there is no text, and the caller gets an empty string.
  if (n <= 0) return {};
  // One byte more than the reported size, capped by max: an answer of 12 gives a buffer of 13
  // zeroed bytes. The resize below then cuts the string at its first null, so no padding stays in
  // the result.
  std::string b(std::min(size_t(n), max) + 1, '\0');
  LRESULT got = ::SendMessageA(dialog, question, WPARAM(b.size()), LPARAM(b.data()));
  if (got <= 0) return {};
  b.resize(strnlen(b.c_str(), b.size()));
  return b;
}

}  // namespace

CBrowsePalette::CBrowsePalette() {
  m_cachePath = browse::CachePath();
  browse::LoadCache(m_cachePath, m_cache);
  RECT d{};
  ::GetClientRect(::GetDesktopWindow(), &d);
  // Without an application object the defaults stand. They centre a 300 by 300 window: on a 1920
  // by 1080 desktop that is left 810, right 1110, top 390, bottom 690.
  CWinApp *app = AfxGetApp();
  auto get = [app](const char *key, int def) { return app ? int(app->GetProfileInt("Browse", key, def)) : def; };
  m_saved.left = get("Left", (d.right - 300) / 2);
  m_saved.right = get("Right", (d.right + 300) / 2);
  m_saved.top = get("Top", (d.bottom - 300) / 2);
  m_saved.bottom = get("Bottom", (d.bottom + 300) / 2);
  m_saveOnExit = get("SAVEDB", 1);
}

CBrowsePalette::~CBrowsePalette() { browse::FreeCache(m_cache); }

BOOL CBrowsePalette::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT &rect, CWnd *parent, UINT id) {
  RECT r = rect, d{};
  ::GetClientRect(::GetDesktopWindow(), &d);
  POINT tl{m_saved.left, m_saved.top};
  // PtInRect leaves out the right and bottom edges, so a saved left of 1920 on a desktop 1920 wide
  // falls back to the given rectangle, as does a negative one.
  if (!IsRectEmpty(&m_saved) && PtInRect(&d, tl)) r = m_saved;
  return CMiniFrameWnd::Create(className, title, style, r, parent, id);
}

std::string CBrowsePalette::DialogFolder() {
  // The separators are stripped because callers add their own "/": "C:\" becomes "C:" and a file
  // in it "C:/a.bmp". A single separator is kept.
  std::string f = AskText(m_dialog, CDM_GETFOLDERPATH, 260);
  while (f.size() > 1 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  return f;
}

std::vector<std::string> CBrowsePalette::DialogFiles(bool pump) {
  std::vector<std::string> out;
  const std::string folder = DialogFolder();
  // The files are taken from the shell view's list control inside the dialog. If either window is
  // not found, the result is empty rather than an error.
  HWND view = m_dialog ? FindWindowExA(m_dialog, nullptr, "SHELLDLL_DefView", nullptr) : nullptr;
  HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
  if (!list) return out;
  const int count = int(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count && !m_closing; ++i) {
    if (pump) BrowsePump();
    // The pumped messages may have destroyed the list, for instance when the dialog changed folder
    // or closed, so the handle is tested again before each item.
    if (!IsWindow(list)) break;
    LVITEMA it{};
    it.mask = LVIF_PARAM;
    it.iItem = i;
    if (!::SendMessageA(list, LVM_GETITEMA, 0, LPARAM(&it)) || !it.lParam) continue;
    char path[MAX_PATH + 1] = {};
    // The item's lParam is read as a shell id list. The resolved path lends just its last
    // component, which is joined to the dialog's folder, so the keys have the same "folder/name"
    // form everywhere; items without a file system path are skipped.
    if (!SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(it.lParam), path) || !path[0]) continue;
    std::string p(path);
    if (p.find_first_of("/\\") == std::string::npos) continue;
    std::string full = folder + "/" + NameOf(p);
    if (browse::IsShownFile(full)) out.push_back(full);
  }
  return out;
}

void CBrowsePalette::RecomputeScroll() {
  RECT c{};
  if (m_hWnd) ::GetClientRect(m_hWnd, &c);
  // Scroll positions count rows of cells, not pixels. A wider window has more columns and fewer
  // rows, so the position is pulled back when the range shrinks below it.
  m_scrollMax = browse::ScrollMax(int(m_files.size()), browse::Columns(c.right));
  if (m_scroll > m_scrollMax) m_scroll = m_scrollMax;
  if (m_hWnd) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_POS, 0, m_scrollMax, 0, m_scroll, 0};
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
  }
}

void CBrowsePalette::SetScroll(int position) {
  // Callers may pass a position out of range, as the page steps of WM_VSCROLL do. m_scrollMax must
  // not be negative, since std::clamp needs its bounds in order.
  m_scroll = std::clamp(position, 0, m_scrollMax);
  if (m_hWnd) {
    ::SetScrollPos(m_hWnd, SB_VERT, m_scroll, TRUE);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

void CBrowsePalette::FillFromFolder() {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // While this is set, a close command is held back by WindowProc, because the window and this
  // object are still in use on the stack.
  m_busy = 1;
  m_files.clear();
  if (m_hWnd) ::UpdateWindow(m_hWnd);
  const std::string folder = DialogFolder();
  CString title;
  if (title.LoadString(131)) {
    char b[400];
    // The resource string serves as the printf format and the folder as its argument; a result
    // longer than 399 characters is cut.
    snprintf(b, sizeof b, LPCSTR(title), folder.c_str());
    if (m_hWnd) ::SetWindowTextA(m_hWnd, b);
  }
  // first pass: the count, for the scroll range
  m_files = DialogFiles(true);
  m_scroll = 0;
  RecomputeScroll();
  std::vector<std::string> files;
  // The full list moves to a local and m_files starts empty again, growing by one file per step. A
  // paint dispatched by the pump therefore shows the files reached so far, and the loop does not
  // depend on a member that handlers can see.
  files.swap(m_files);
  // second pass: thumbnails made for new and changed files, drawn at once
  RECT c{};
  if (m_hWnd) ::GetClientRect(m_hWnd, &c);
  const int columns = browse::Columns(c.right);
  for (const std::string &f : files) {
    if (m_closing) break;
    BrowsePump();
    // Tested again because the pump just above may have dispatched the close command.
    if (m_closing) break;
    m_files.push_back(f);
    DWORD lo = 0, hi = 0;
    browse::FileTime(f, &lo, &hi);
    auto it = m_cache.find(f);
    // Both halves of the file time must agree for the old thumbnail to be reused. Such a file is
    // not drawn here; it appears with the next paint, at the latest the one requested after the
    // loop.
    if (it != m_cache.end() && it->second->m_timeLow == lo && it->second->m_timeHigh == hi) continue;
    if (it != m_cache.end()) {
      // The map holds plain pointers and owns them, so the item is deleted before its entry is
      // erased.
      delete it->second;
      m_cache.erase(it);
    }
    auto *item = new CPaletteItem(f.c_str());
    item->m_timeLow = lo;
    item->m_timeHigh = hi;
    m_cache[f] = item;
    // Tells SaveAndFree that the stored cache is out of date.
    m_changed = 1;
    if (m_hWnd) {
      const int n = int(m_files.size()) - 1;
      HDC dc = ::GetDC(m_hWnd);
      // The index gives the cell: with 3 columns, file 7 goes to column 1, row 2. m_scroll is read
      // at each draw, since the user may have scrolled during the pump.
      item->Draw(dc, browse::kCellW * (n % columns), browse::kCellH * (n / columns) - browse::kCellH * m_scroll, f.c_str());
      ::ReleaseDC(m_hWnd, dc);
    }
  }
  m_busy = 0;
  if (!m_closing && m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
  SetCursor(old);
}

void CBrowsePalette::RefreshIfChanged() {
  // The comparison includes the order, so sorting the dialog's list differently also refills the
  // grid; thumbnails with unchanged file times are reused then. No messages are pumped while the
  // list is read for this test.
  if (DialogFiles(false) != m_files) FillFromFolder();
}

void CBrowsePalette::SelectFromFileNameBox() {
  for (auto &e : m_cache) e.second->m_selected = 0;
  const std::string typed = AskText(m_dialog, CDM_GETSPEC, 32768);
  if (!typed.empty()) {
    const std::string folder = DialogFolder();
    // a bare name is the dialog folder's file; a path stands as it is
    auto pick = [&](const std::string &name) {
      // A bare name gets the folder and "/" in front, the form DialogFiles gives its paths, or the
      // lookup would miss. Names that are not in the cache are ignored.
      std::string key = name.find_first_of("/\\") == std::string::npos && !folder.empty() ? folder + "/" + name : name;
      auto it = m_cache.find(key);
      if (it == m_cache.end()) it = m_cache.find(name);
      if (it != m_cache.end()) it->second->m_selected = 1;
    };
    size_t q = typed.find('"');
    if (q == std::string::npos) {
      pick(typed);
    } else {
      // Text before the first quote is put in front of every quoted name: C:/pics/"a.bmp" "b.bmp"
      // picks C:/pics/a.bmp and C:/pics/b.bmp. A name whose closing quote is not there yet ends
      // the loop, so "a.bmp" "b picks the first alone.
      const std::string prefix = typed.substr(0, q);
      std::string rest = typed.substr(q);
      for (;;) {
        size_t a = rest.find_first_not_of(' ');
        if (a == std::string::npos) break;
        rest = rest.substr(a);
        if (rest[0] == '"') rest = rest.substr(1);
        size_t end = rest.find('"');
        if (end == std::string::npos) break;
        pick(prefix + rest.substr(0, end));
        rest = rest.substr(end + 1);
      }
    }
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CBrowsePalette::Paint(HDC dc, const RECT &client) {
  HDC mem = CreateCompatibleDC(dc);
  // Everything is drawn off screen and copied in one step to avoid flicker. The size is at least 1
  // by 1, because CreateCompatibleBitmap answers a zero size with a monochrome bitmap.
  HBITMAP bm = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
  HGDIOBJ old = SelectObject(mem, bm);
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(mem, &client, face);
  const int columns = browse::Columns(client.right);
  int n = 0;
  for (const std::string &f : m_files) {
    auto it = m_cache.find(f);
    if (it == m_cache.end()) continue;
    it->second->Draw(mem, browse::kCellW * (n % columns), browse::kCellH * (n / columns) - browse::kCellH * m_scroll,
                     f.c_str());
    ++n;
  }
  BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
  // The bitmap must be out of the device context before it is deleted. The face brush belongs to
  // the system and is not deleted.
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
}

void CBrowsePalette::Click(int x, int y) {
  RECT c{};
  ::GetClientRect(m_hWnd, &c);
  const int hit = browse::HitItem(x, y, m_scroll, browse::Columns(c.right), int(m_files.size()));
  if (hit < 0) return;
  auto it = m_cache.find(m_files[size_t(hit)]);
  if (it == m_cache.end()) return;
  // The flags are cleared over the whole cache, not just this folder, since entries of other
  // folders share the map and the loop below collects names from all of it.
  for (auto &e : m_cache) e.second->m_selected = 0;
  it->second->m_selected = 1;
  std::string text;
  int selected = 0;
  for (auto &e : m_cache)
    if (e.second->m_selected) {
      text += " \"" + NameOf(e.first) + "\"";
      ++selected;
    }
  size_t a = text.find_first_not_of(' ');
  text = a == std::string::npos ? std::string() : text.substr(a);
  // A single name goes in without quotes: the loop builds a space and "a.bmp" in quotes, the space
  // is trimmed, and then the first and last characters are cut to leave a.bmp.
  if (selected == 1 && text.size() >= 2) text = text.substr(1, text.size() - 2);
  if (m_dialog) {
    ::SendMessageA(m_dialog, CDM_SETCONTROLTEXT, 1152, LPARAM(text.c_str()));
    // Registering the same string gives the same message number in every window that asks, so the
    // hook window can recognise it; the static keeps it to one registration.
    static const UINT update = RegisterWindowMessageA("CDM_UPDATEINFOFILE");
    if (m_hook) ::SendMessageA(m_hook, update, 0, 0);
  }
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CBrowsePalette::ContextMenu(int x, int y) {
  HMENU menu = LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(149));
  if (!menu) return;
  // TrackPopupMenu needs a popup, so the first submenu of the loaded menu is shown. The call
  // returns once the menu has closed and the choice comes to the palette as WM_COMMAND, so the
  // whole menu can be destroyed right after.
  HMENU sub = GetSubMenu(menu, 0);
  POINT p{x, y};
  ::ClientToScreen(m_hWnd, &p);
  TrackPopupMenu(sub, TPM_RIGHTALIGN, p.x, p.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
}

// The context menu is the palette's own: its items ask the palette (and after it the
// application), not the main window the palette floats over, whose route knows none of them.
void CBrowsePalette::OnInitMenuPopup(HMENU popup, UINT, BOOL sysMenu) {
  Default();
  if (sysMenu || !popup) return;
  CCmdUI ui;
  ui.m_hMenu = popup;
  ui.m_nIndexMax = UINT(::GetMenuItemCount(popup));
  for (ui.m_nIndex = 0; ui.m_nIndex < ui.m_nIndexMax; ++ui.m_nIndex) {
    ui.m_nID = ::GetMenuItemID(popup, int(ui.m_nIndex));
    if (ui.m_nID == 0 || ui.m_nID == UINT(-1)) continue;  // separators and popups
    ui.DoUpdate(this, m_bAutoMenuEnable);
  }
}

void CBrowsePalette::OnSaveOnExit() { m_saveOnExit = !m_saveOnExit; }

void CBrowsePalette::OnUpdateSaveOnExit(CCmdUI *ui) { ui->SetCheck(m_saveOnExit ? 1 : 0); }

// The file goes; the cache held here is written again at exit when saving is on.
void CBrowsePalette::OnDeleteFile() {
  DeleteFileA(m_cachePath.c_str());
  // Without this mark, SaveAndFree would write nothing in a session that made no new thumbnail,
  // and the deleted file would not come back.
  m_changed = 1;
}

// Entries whose file is gone are dropped; any other failure to open keeps the entry.
void CBrowsePalette::OnRefreshAll() {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  for (auto it = m_cache.begin(); it != m_cache.end();) {
    HANDLE h = CreateFileA(it->first.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // A file that another program holds open fails with a sharing violation instead, which says
    // nothing about its being gone.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      delete it->second;
      it = m_cache.erase(it);
    } else {
      ++it;
    }
  }
  SetCursor(old);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CBrowsePalette::SaveAndFree() {
  HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  // The store has to come before FreeCache below, which gives up the items. The rectangle written
  // next was taken in WM_DESTROY, as the window no longer exists at this point.
  if (m_changed && m_saveOnExit) browse::StoreCache(m_cachePath, m_cache);
  if (CWinApp *app = AfxGetApp()) {
    app->WriteProfileInt("Browse", "Left", m_saved.left);
    app->WriteProfileInt("Browse", "Right", m_saved.right);
    app->WriteProfileInt("Browse", "Top", m_saved.top);
    app->WriteProfileInt("Browse", "Bottom", m_saved.bottom);
    app->WriteProfileInt("Browse", "SAVEDB", m_saveOnExit);
  }
  browse::FreeCache(m_cache);
  // The flag belongs to whoever opened the palette and must still exist when the window goes.
  if (m_openFlag) *m_openFlag = 0;
  SetCursor(old);
}

LRESULT CBrowsePalette::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: {
      ::GetWindowRect(m_hWnd, &m_saved);
      CString browseText;
      if (m_button && browseText.LoadString(10004)) ::SetWindowTextA(m_button, browseText);
      if (m_openFlag) *m_openFlag = 0;
      break;
    }
    // Paint covers the whole client area, so erasing first would just add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      RECT c;
      ::GetClientRect(m_hWnd, &c);
      Paint(dc, c);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_SIZE: {
      // The base class goes first; then the new width gives a new column count and with it a new
      // scroll range.
      LRESULT r = CMiniFrameWnd::WindowProc(message, wParam, lParam);
      RecomputeScroll();
      ::InvalidateRect(m_hWnd, nullptr, FALSE);
      return r;
    }
    case WM_VSCROLL: {
      RECT c;
      ::GetClientRect(m_hWnd, &c);
      const int page = c.bottom / browse::kCellH;
      int p = m_scroll;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: p -= 1; break;
        case SB_LINEDOWN: p += 1; break;
        case SB_PAGEUP: p -= page; break;
        case SB_PAGEDOWN: p += page; break;
        case SB_THUMBPOSITION:
        // The thumb position comes in the high word of wParam and is therefore limited to 16 bits,
        // 65535 rows.
        case SB_THUMBTRACK: p = HIWORD(wParam); break;
        case SB_TOP: p = 0; break;
        case SB_BOTTOM: p = m_scrollMax; break;
        default: break;
      }
      SetScroll(p);
      return 0;
    }
    case WM_LBUTTONDOWN: Click(short(LOWORD(lParam)), short(HIWORD(lParam))); return 0;
    case WM_LBUTTONDBLCLK:
      // The first press of the pair already came as WM_LBUTTONDOWN and put the name in the box, so
      // sending IDOK accepts that file.
      if (m_dialog) ::SendMessageA(m_dialog, WM_COMMAND, IDOK, 0);
      return 0;
    case WM_RBUTTONDOWN: ContextMenu(short(LOWORD(lParam)), short(HIWORD(lParam))); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are used by the system and must be masked off before
      // comparing. During a fill the command is swallowed and m_closing makes the loops stop at
      // their next test.
      if ((wParam & 0xFFF0) == SC_CLOSE && m_busy) {
        m_closing = 1;
        return 0;
      }
      break;
    default: break;
  }
  return CMiniFrameWnd::WindowProc(message, wParam, lParam);
}

void CBrowsePalette::PostNcDestroy() {
  SaveAndFree();
  delete this;
}
