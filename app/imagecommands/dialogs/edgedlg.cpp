// "Edge style": the edge templates of one tab as a paged grid of thumbnails (the layer's picture
// with the edge painted over it, optionally with its shadow), a shadow direction chosen in the
// list or on the ball; OK hands the chosen template and direction to the Edges command.
#include <algorithm>

#include <commctrl.h>
#include <lvex40doc.h>
#include <pixelhelp.h>
#include <rastercore.h>

#include "edgedlg.h"

// Lets the user pick an edge template and a shadow direction from thumbnails and returns both to
// the caller. RunEdgeDialog makes a bitmap of the layer and runs the dialog, which turns the
// catalogue's current tab into one item per template. Items render when first painted: they copy a
// scaled base picture kept in a file-wide struct, paint their edge into the copy and keep the
// pixels. As the direction ends up in those pixels, a new direction rebuilds the items. The last
// item using the shared base frees it, and the layer bitmap must outlive the dialog.
void LvImageCommandResources();

namespace {

enum {
  kEdLight = 1000,
  kEdBall = 1003,
  kEdPrevious = 1012,
  kEdNext = 1015,
  kEdGrid = 1018,
  kEdTabs = 151,
};

const char kEdSection[] = "OPTIONS";
const char *const kEdLights[] = {"None", "Top left", "Top right", "Bottom left", "Bottom right"};

// What all items share: the name font, the values of the item made last, and the scaled base
// picture with the number of items using it.
struct EdShared {
  HFONT font = nullptr;
  const BITMAPINFOHEADER *picture = nullptr;
  COLORREF edge = 0;
  int shadow = 0;
  std::vector<BYTE> base;
  int baseW = 0, baseH = 0;
  int users = 0;
};
EdShared g_edShared;

// Made on first use and then shared by the items. Eight points become pixels through the screen's
// resolution: at 96 dots per inch 8 * 96 / 72 rounds to 11, and the minus sign asks for character
// height instead of cell height.
HFONT EdNameFont() {
  if (!g_edShared.font) {
    HDC dc = GetDC(nullptr);
    const int h = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    g_edShared.font = CreateFontA(h, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  }
  return g_edShared.font;
}

RECT EdGrown(RECT r, int by) {
  InflateRect(&r, by, by);
  return r;
}

// The ball's place for a shadow index, and the index of a place.
const POINT kEdBallOf[5] = {{0, 0}, {1, 2}, {1, 3}, {1, 1}, {1, 0}};
// The inverse of kEdBallOf; the two have to change together. Bottom left is index 3, lies at (1,
// 1) and comes back as 3. At posX 0 the value of posY does not matter.
int EdShadowOfBall(int posX, int posY) {
  if (posX == 0) return 0;
  switch (posY) {
    case 2: return 1;
    case 3: return 2;
    case 1: return 3;
    default: return 4;
  }
}

}  // namespace

// ---- CTemplateItem ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTemplateItem, CObject)

CTemplateItem::CTemplateItem() = default;

// Picture, colour and shadow go to the shared struct, so the item made last sets them for the
// whole page. LoadTemplatePage passes the same values to each item of a page, which keeps this
// consistent.
CTemplateItem::CTemplateItem(UINT id, const char *name, COLORREF edge, int shadow, const BITMAPINFOHEADER *picture)
    : m_id(id), m_name(name ? name : "") {
  g_edShared.picture = picture;
  g_edShared.edge = edge;
  g_edShared.shadow = shadow;
}

CTemplateItem::~CTemplateItem() {
  delete[] m_bits;
  // Counts down just for items that copied the shared base; the last of them frees it, and the
  // next thumbnail to be rendered builds a new one.
  if (m_usesBase && --g_edShared.users <= 0) {
    g_edShared.users = 0;
    g_edShared.base.clear();
    g_edShared.base.shrink_to_fit();
    g_edShared.baseW = g_edShared.baseH = 0;
  }
}

// Fills m_bits once and returns at once on later calls, so a changed shadow or picture needs a new
// item. The size is the cell less the height of the name, fitted to the picture's proportions.
// Without a picture, or when a side falls to 0, m_bits stays null and Draw shows just the name and
// border.
void CTemplateItem::RenderThumbnail(HDC dc, const RECT &cell) {
  const BITMAPINFOHEADER *picture = g_edShared.picture;
  if (!picture || m_bits) return;
  HGDIOBJ old = SelectObject(dc, EdNameFont());
  SIZE text = {0, 0};
  GetTextExtentPoint32A(dc, m_name.IsEmpty() ? "X" : LPCSTR(m_name), std::max(1, m_name.GetLength()), &text);
  SelectObject(dc, old);
  int w = cell.right - cell.left, h = cell.bottom - cell.top - text.cy;
  EdgeThumbnailSize(picture, &w, &h);
  if (w <= 0 || h <= 0) return;
  // the first item that renders makes the base; the others copy it
  if (g_edShared.users == 0) {
    g_edShared.base = EdgeThumbnailBase(picture, w, h);
    g_edShared.baseW = w, g_edShared.baseH = h;
  }
  // The shared base serves an item if its size matches; otherwise the item scales the picture for
  // itself and is not counted as a user. The rows are copied because PaintEdgeThumbnail works in
  // place.
  const bool same = g_edShared.baseW == w && g_edShared.baseH == h && !g_edShared.base.empty();
  std::vector<BYTE> rows = same ? g_edShared.base : EdgeThumbnailBase(picture, w, h);
  if (rows.empty()) return;
  if (same && !m_usesBase) {
    m_usesBase = true;
    ++g_edShared.users;
  }
  PaintEdgeThumbnail(rows, w, h, FindEdgeTemplate(m_id), g_edShared.edge, g_edShared.shadow);
  const int stride = (w * 3 + 3) / 4 * 4;
  m_header = BITMAPINFOHEADER{};
  m_header.biSize = 40;
  m_header.biWidth = w;
  m_header.biHeight = h;
  m_header.biPlanes = 1;
  m_header.biBitCount = 24;
  m_header.biCompression = 0;
  m_header.biSizeImage = DWORD(stride * h);
  m_header.biXPelsPerMeter = m_header.biYPelsPerMeter = 96;
  m_bits = new BYTE[rows.size()];
  std::copy(rows.begin(), rows.end(), m_bits);
}

void CTemplateItem::Draw(HDC dc, const RECT &cell) {
  RenderThumbnail(dc, cell);
  if (m_bits) {
    const int x = cell.left + (cell.right - cell.left - int(m_header.biWidth)) / 2;
    SetDIBitsToDevice(dc, x, cell.top, DWORD(m_header.biWidth), DWORD(m_header.biHeight), 0, 0, 0,
                      UINT(m_header.biHeight), m_bits, reinterpret_cast<const BITMAPINFO *>(&m_header), DIB_RGB_COLORS);
  }
  HGDIOBJ old = SelectObject(dc, EdNameFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, m_selected ? RGB(255, 0, 0) : RGB(0, 0, 0));
  RECT r = cell;
  DrawTextA(dc, m_name, -1, &r, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  SelectObject(dc, old);
  // The border lies 3 pixels outside the cell, in the margin GetCellRect leaves; InvalidateCell
  // grows the cell by 5 to cover it.
  RECT e = EdGrown(cell, 3);
  DrawEdge(dc, &e, m_selected ? BDR_RAISEDINNER : BDR_RAISEDOUTER, BF_RECT);
}

// ---- CEdgeDlg -----------------------------------------------------------------------------------

CEdgeDlg::CEdgeDlg(ZkWA2000::WA *layer, const BITMAPINFOHEADER *picture, COLORREF edge, CWnd *parent)
    : CHelpSuppDlg(476, parent), m_layer(layer), m_picture(picture), m_edge(edge) {
  LvImageCommandResources();
  // The dialog holds its own reference to the layer until the destructor; m_picture is borrowed
  // and stays the caller's to free.
  if (m_layer) m_layer->AddRef();
  m_settings = SettingsPath();
}

CEdgeDlg::~CEdgeDlg() {
  DeleteItems();
  if (m_layer) m_layer->Release();
  if (m_tabFont) DeleteObject(m_tabFont);
}

CString CEdgeDlg::SettingsPath() {
  CWinApp *app = AfxGetApp();
  if (app && app->m_pszProfileName && *app->m_pszProfileName) return CString(app->m_pszProfileName);
  return CString("lvex50.INI");
}

int CEdgeDlg::Columns() const { return std::max(1, int(m_area.right - m_area.left) / m_cellW); }
// Counts whole rows of cells and gives 0 when the area is lower than one cell. Paging raises that
// to 1, since a step of 0 would not move the page.
int CEdgeDlg::PageSize() const { return (int(m_area.bottom - m_area.top) / m_cellH) * Columns(); }

// Position n counts from the first cell of the shown page, not from the first template. Space left
// over by whole cells is spread between the columns and rows: an area 310 wide with cells of 100
// has 3 columns at steps of 103, so position 1 starts 103 from the left and, inset by 3, spans 106
// to 200.
RECT CEdgeDlg::GetCellRect(int n) const {
  const int cols = Columns(), rows = std::max(1, int(m_area.bottom - m_area.top) / m_cellH);
  const int x = m_area.left + (int(m_area.right - m_area.left) / cols) * (n % cols);
  const int y = m_area.top + (n / cols) * (int(m_area.bottom - m_area.top) / rows);
  return RECT{x + 3, y + 3, x + m_cellW - 3, y + m_cellH - 3};
}

// Undoes GetCellRect's layout and gives a position on the page, to which the caller adds m_first.
// A point in the gap between cells is a miss: with steps of 103 and cells of 100, x = 101 falls in
// column 0 but past its cell and gives -1.
int CEdgeDlg::HitTestCell(POINT p) const {
  const int cols = Columns(), rows = std::max(1, int(m_area.bottom - m_area.top) / m_cellH);
  const int stepX = int(m_area.right - m_area.left) / cols, stepY = int(m_area.bottom - m_area.top) / rows;
  if (p.x < m_area.left || p.y < m_area.top || stepX <= 0 || stepY <= 0) return -1;
  const int col = (p.x - m_area.left) / stepX, row = (p.y - m_area.top) / stepY;
  if (col >= cols || row >= rows) return -1;
  const int x = p.x - m_area.left - col * stepX, y = p.y - m_area.top - row * stepY;
  if (x >= m_cellW || y >= m_cellH) return -1;
  return cols * row + col;
}

void CEdgeDlg::DoDataExchange(CDataExchange *dx) {
  if (dx->m_bSaveAndValidate) {
    const int s = int(::SendDlgItemMessageA(m_hWnd, kEdLight, CB_GETCURSEL, 0, 0));
    m_shadow = s >= 0 && s <= 4 ? s : 0;
  } else {
    ::SendDlgItemMessageA(m_hWnd, kEdLight, CB_SETCURSEL, WPARAM(m_shadow), 0);
  }
}

BOOL CEdgeDlg::OnInitDialog() {
  CHelpSuppDlg::OnInitDialog();
  m_catalogue = LoadEdgeTemplateCatalogue();
  const char *ini = m_settings;
  m_sel = int(GetPrivateProfileIntA(kEdSection, "CURSEL", 0, ini));
  m_first = int(GetPrivateProfileIntA(kEdSection, "FIRSTROW", 0, ini));
  m_page = int(GetPrivateProfileIntA(kEdSection, "PAGE", 0, ini));
  m_shadow = int(GetPrivateProfileIntA(kEdSection, "SHADOW", 0, ini));
  // The page is held to the catalogue first, because it is the index by which the template count
  // is found below. An empty catalogue gives page 0, no items and a selection of -1.
  m_page = std::clamp(m_page, 0, std::max(0, int(m_catalogue.size()) - 1));
  m_shadow = std::clamp(m_shadow, 0, 4);
  for (const char *t : kEdLights) ::SendDlgItemMessageA(m_hWnd, kEdLight, CB_ADDSTRING, 0, LPARAM(t));

  // the tabs across the top, the grid below them
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  HDC dc = ::GetDC(m_hWnd);
  m_tabFont = CreateFontA(-MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET,
                          0, 0, 0, 0, "MS Sans Serif");
  ::ReleaseDC(m_hWnd, dc);
  m_tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0,
                           client.right, m_tabHeight, m_hWnd, reinterpret_cast<HMENU>(kEdTabs), nullptr, nullptr);
  if (m_tabs) ::SendMessageA(m_tabs, WM_SETFONT, WPARAM(m_tabFont), TRUE);
  if (HWND grid = ::GetDlgItem(m_hWnd, kEdGrid)) {
    RECT g;
    ::GetWindowRect(grid, &g);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&g), 2);
    // The grid starts as far below the tabs as it stands from the left side, and keeps its bottom.
    // m_area must be set here before Columns, PageSize or a cell rectangle is asked for.
    g.top = m_tabHeight + g.left;
    ::MoveWindow(grid, g.left, g.top, g.right - g.left, g.bottom - g.top, FALSE);
    m_area = g;
  }
  m_columns = Columns();
  for (size_t i = 0; i < m_catalogue.size(); ++i) {
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char *>(m_catalogue[i].name.c_str());
    if (m_tabs) ::SendMessageA(m_tabs, TCM_INSERTITEMA, WPARAM(i), LPARAM(&item));
  }
  if (m_tabs) ::SendMessageA(m_tabs, TCM_SETCURSEL, WPARAM(m_page), 0);
  // a stored selection or first item outside the tab's templates is held to them
  const int count = m_catalogue.empty() ? 0 : int(m_catalogue[size_t(m_page)].items.size());
  m_sel = count > 0 ? std::clamp(m_sel, 0, count - 1) : -1;
  m_first = std::clamp(m_first, 0, std::max(0, count - 1));
  LoadTemplatePage(m_page, FALSE);

  m_ball.SubclassDlgItem(kEdBall, this);
  m_ball.SetLimitX(1);
  m_ball.SetLimitY(4);
  SyncShadowBall();
  UpdateData(FALSE);
  return TRUE;
}

void CEdgeDlg::SyncShadowBall() {
  const POINT p = kEdBallOf[std::clamp(m_shadow, 0, 4)];
  m_ball.SetPosX(p.x);
  m_ball.SetPosY(p.y);
  if (m_ball.m_hWnd) m_ball.Invalidate(FALSE);
}

void CEdgeDlg::DeleteItems() {
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (m_hWnd) InvalidateCell(int(i));
    delete m_items[i];
  }
  m_items.clear();
}

void CEdgeDlg::InvalidateCell(int index) {
  if (!m_hWnd || index < 0) return;
  const int pos = index - m_first;
  if (pos < 0 || pos >= std::max(1, PageSize())) return;
  RECT r = EdGrown(GetCellRect(pos), 5);
  ::InvalidateRect(m_hWnd, &r, TRUE);
}

// Replaces the items by those of a tab. With reset the first template is chosen and shown first,
// as for another tab; without it the selection and the first shown item survive, as when just the
// shadow changes. The thumbnails are made later, when the items are painted.
void CEdgeDlg::LoadTemplatePage(int tab, BOOL reset) {
  DeleteItems();
  m_page = tab;
  if (tab >= 0 && size_t(tab) < m_catalogue.size())
    for (const auto &it : m_catalogue[size_t(tab)].items)
      m_items.push_back(new CTemplateItem(it.first, it.second.c_str(), m_edge, m_shadow, m_picture));
  if (reset) m_sel = m_first = 0;
  if (m_sel >= int(m_items.size())) m_sel = -1;
  if (m_sel >= 0) m_items[size_t(m_sel)]->m_selected = 1;
  if (m_hWnd) {
    ::InvalidateRect(m_hWnd, &m_area, TRUE);
    UpdatePageButtons();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), m_sel >= 0);
  }
}

// Next is shown while items remain after this page: with 30 items and 12 to a page it shows at
// m_first 0 and 12, and at 24 it is hidden, as 12 < 6 fails.
void CEdgeDlg::UpdatePageButtons() {
  const int page = PageSize();
  ::ShowWindow(::GetDlgItem(m_hWnd, kEdPrevious), m_first > 0 ? SW_SHOW : SW_HIDE);
  ::ShowWindow(::GetDlgItem(m_hWnd, kEdNext), page < int(m_items.size()) - m_first ? SW_SHOW : SW_HIDE);
}

// Takes an index into the tab's items; -1 or one out of range clears the choice and turns OK off.
// The old and the new cell are both repainted, as text colour and border show the choice.
void CEdgeDlg::SelectItem(int index) {
  if (m_sel >= 0 && m_sel < int(m_items.size())) {
    m_items[size_t(m_sel)]->m_selected = 0;
    InvalidateCell(m_sel);
  }
  m_sel = index >= 0 && index < int(m_items.size()) ? index : -1;
  if (m_sel >= 0) {
    m_items[size_t(m_sel)]->m_selected = 1;
    InvalidateCell(m_sel);
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), m_sel >= 0);
}

void CEdgeDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_sel < 0 || m_sel >= int(m_items.size())) return;  // nothing chosen: OK stays off
  m_templateId = m_items[size_t(m_sel)]->m_id;
  const char *ini = m_settings;
  char v[16];
  const std::pair<const char *, int> keys[] = {{"CURSEL", m_sel}, {"FIRSTROW", m_first}, {"PAGE", m_page},
                                               {"SHADOW", m_shadow}};
  for (const auto &k : keys) {
    snprintf(v, sizeof v, "%d", k.second);
    WritePrivateProfileStringA(kEdSection, k.first, v, ini);
  }
  EndDialog(IDOK);
}

BOOL CEdgeDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kEdLight && code == CBN_SELCHANGE) {
    UpdateData(TRUE);
    SyncShadowBall();
    LoadTemplatePage(m_page, FALSE);
    return TRUE;
  }
  if (id == kEdBall && code == BN_CLICKED) {
    // The ball's place becomes an index, which then goes to the list and back to the ball, setting
    // it to the exact place for that index. CB_SETCURSEL sends no CBN_SELCHANGE, so this does not
    // loop.
    m_shadow = EdShadowOfBall(m_ball.m_posX, m_ball.m_posY);
    UpdateData(FALSE);
    SyncShadowBall();
    LoadTemplatePage(m_page, FALSE);
    return TRUE;
  }
  if ((id == kEdNext || id == kEdPrevious) && code == BN_CLICKED) {
    const int page = std::max(1, PageSize());
    m_first = id == kEdNext ? m_first + page : std::max(0, m_first - page);
    ::InvalidateRect(m_hWnd, &m_area, TRUE);
    UpdatePageButtons();
    return TRUE;
  }
  return CHelpSuppDlg::OnCommand(wParam, lParam);
}

BOOL CEdgeDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *h = reinterpret_cast<const NMHDR *>(lParam);
  if (h && h->idFrom == UINT_PTR(kEdTabs) && h->code == UINT(TCN_SELCHANGE)) {
    const int tab = int(::SendMessageA(m_tabs, TCM_GETCURSEL, 0, 0));
    if (tab >= 0) LoadTemplatePage(tab, TRUE);
    return TRUE;
  }
  return CHelpSuppDlg::OnNotify(wParam, lParam, result);
}

LRESULT CEdgeDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, m_area.left, m_area.top, m_area.right, m_area.bottom);
      const int page = PageSize();
      // Items on the page whose grown cell meets the update rectangle are drawn. Drawing is what
      // makes a thumbnail, so templates on pages not yet shown cost nothing.
      for (size_t i = 0; i < m_items.size(); ++i) {
        const int pos = int(i) - m_first;
        if (pos < 0 || pos >= page) continue;
        RECT cell = GetCellRect(pos), grown = EdGrown(cell, 5), seen;
        if (IntersectRect(&seen, &grown, &ps.rcPaint)) m_items[i]->Draw(dc, cell);
      }
      RestoreDC(dc, saved);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
      const int hit = HitTestCell(p);
      SelectItem(hit >= 0 ? hit + m_first : -1);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      const POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
      const int hit = HitTestCell(p);
      SelectItem(hit >= 0 ? hit + m_first : -1);
      if (m_sel >= 0) {
        UpdateData(TRUE);
        m_templateId = m_items[size_t(m_sel)]->m_id;
        EndDialog(IDOK);  // the stored choices stay as they were
      }
      return 0;
    }
    case WM_DESTROY:
      DeleteItems();
      break;
    default:
      break;
  }
  return CHelpSuppDlg::WindowProc(msg, wParam, lParam);
}

// ---- the command's side ---------------------------------------------------------------------------

int RunEdgeDialog(CLvex40Doc *, ZkWA2000::WA *image, UINT &templateId, int &lighting) {
  if (!image) return IDCANCEL;
  const RECT whole = {0, 0, image->GetW(), image->GetH()};
  BITMAPINFOHEADER *picture = WAToPackedDIB(image, &whole);
  HWND owner = DocHost()->ActiveImageWindow();
  if (owner) owner = ::GetAncestor(owner, GA_ROOT);
  if (!owner) owner = DocHost()->MainWindow();
  int r = IDCANCEL;
  {
    // The inner block destroys the dialog before the bitmap is freed, since the dialog and its
    // items point into it.
    CEdgeDlg dlg(image, picture, RGB(255, 255, 255), owner ? CWnd::FromHandle(owner) : nullptr);
    // An id of 0 counts as nothing chosen; templateId and lighting are written just on success.
    if (dlg.DoModal() == IDOK && dlg.m_templateId) {
      templateId = dlg.m_templateId;
      lighting = dlg.m_shadow;
      r = IDOK;
    }
  }
  if (picture) {
    HGLOBAL g = GlobalHandle(picture);
    GlobalUnlock(g);
    GlobalFree(g);
  }
  return r;
}
