// "Slice Options": the image file names and folder, the slice names and the page background
// of "Save as Web page", on three tab pages, loaded from and saved to ".wbs" files.
#include <win/commctrl.h>
#include <win/replacefile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <hostapi.h>

#include "webpage.h"
#include "webprep.h"
#include "webslices.h"

// Lets the user compose image and slice names from elements and choose a page background, and
// keeps those choices in one section of a settings file. CSaveForWebDlg creates its three pages,
// fits them into the tab control and shows one of them at a time. Each page has a load and a save
// method that take a file name, where null stands for the default settings path; OK saves there,
// and the load and save buttons pass a chosen file to the same methods. While a page is being
// filled, its m_ready flag holds back its reactions to control notifications. Failed writes are
// gathered in g_woWriteFailed, which a save to a chosen file clears first and tests at the end.
void LvWebResources();

namespace {

const char kWoSection[] = "save_for_web";

// The index into this table is the element's code: it is kept as item data in the lists and
// written to the settings files. Reordering the entries would change the meaning of files already
// saved, and the groups in WoFillElements and the defaults in the load methods use the same
// numbers.
const char *const kWoElementText[16] = {
    "slice name", "doc. name", "slice no. (1, 2, 3...)", "slice no. (01, 02, 03...)", "slice no. (a, b, c...)",
    "slice no. (A, B, C...)", "ddmmyyyy (date)", "ddmmyy (date)", "ddmm (date)", "mmddyy (date)", "mmdd (date)",
    "yyyymmdd (date)", "underscore", "hyphen", "space", "none"};

LPCSTR WoFile(LPCSTR file) { return file ? file : WebSettingsPath(); }

// The profile call returns an unsigned value; the cast gives a negative number in the file back as
// negative, so that the callers' range checks can see it.
int WoInt(LPCSTR key, int def, LPCSTR file) { return int(GetPrivateProfileIntA(kWoSection, key, def, WoFile(file))); }

bool g_woWriteFailed = false;  // a key of the settings being saved did not go in

void WoWriteString(LPCSTR key, LPCSTR v, LPCSTR file) {
  if (!WritePrivateProfileStringA(kWoSection, key, v, WoFile(file))) g_woWriteFailed = true;
}

void WoWriteInt(LPCSTR key, long long v, LPCSTR file) {
  // The longest value, -9223372036854775808, takes 20 characters and a terminator.
  char b[24];
  snprintf(b, sizeof b, "%lld", v);
  WoWriteString(key, b, file);
}

// The element list of a naming page: the groups apart by separator items ("_", data -1).
void WoFillElements(HWND combo, BOOL slicePage) {
  auto add = [&](LPCSTR text, LONG_PTR data) {
    // The data goes to the position the list reports for the new text, so the two stay together
    // wherever the list puts the item.
    int at = int(::SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(text)));
    ::SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(data));
  };
  // First and last code of each group, both included. The 16 elements and 5 separators make 21
  // items, so positions and codes differ: code 12, the underscore, stands at position 16 and code
  // 15 at position 20. That is why selections are stored and found by item data.
  const int groups[][2] = {{0, 0}, {1, 1}, {2, 5}, {6, 11}, {12, 14}, {15, 15}};
  for (size_t g = 0; g < sizeof groups / sizeof groups[0]; ++g) {
    if (g) add("_", -1);
    for (int c = groups[g][0]; c <= groups[g][1]; ++c) {
      CString text;
      // On the slice page code 0 only gets another caption; the stored code is the same on both
      // naming pages.
      if (c == 0 && slicePage)
        text = text.LoadString(10354) ? text : CString("\"Slice\"");
      else
        text = kWoElementText[c];
      add(text, c);
    }
  }
}

// A list without a selection counts as code 15, "none". A separator answers with its own data, -1.
LONG_PTR WoSelectedData(HWND combo) {
  int sel = int(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
  return sel < 0 ? 15 : LONG_PTR(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(sel), 0));
}

// The user interface's colour callback comes first, then that of the web site structure, and white
// when neither is set.
COLORREF WoBackColor() {
  if (UiSite().backColor) return UiSite().backColor();
  if (WebSite().backColor) return WebSite().backColor();
  return RGB(255, 255, 255);
}
COLORREF WoForeColor() { return UiSite().foreColor ? UiSite().foreColor() : RGB(0, 0, 0); }

}  // namespace

// ---- shared helpers ----------------------------------------------------------------------------

void SelectItemByData(HWND combo, LONG_PTR value) {
  const int n = int(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
  // The search runs from the end, so of several items with equal data the last one wins. A value
  // that is not in the list selects the last item, which on the naming pages is "none": a stored
  // 42 ends there. In an empty list n - 1 is -1, which clears the selection.
  for (int i = n - 1; i >= 0; --i)
    if (LONG_PTR(::SendMessageA(combo, CB_GETITEMDATA, WPARAM(i), 0)) == value) {
      ::SendMessageA(combo, CB_SETCURSEL, WPARAM(i), 0);
      return;
    }
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(n - 1), 0);
}

// A null default counts as empty, and a value is cut at 520 characters. The file name is handed on
// as it is, so callers resolve a null name with WoFile first. The text is built in a local buffer,
// which lets a caller pass as default the same string that receives the result.
CString ReadProfileText(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPCSTR file) {
  char text[521] = "";
  GetPrivateProfileStringA(section, key, defaultText ? defaultText : "", text, sizeof text, file);
  return text;
}

void PumpMessages() {
  MSG msg;
  // The limit of 16 messages returns control to the caller even when handling messages keeps
  // posting new ones.
  for (int i = 0; i < 16 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

// ---- "Image File Names" -------------------------------------------------------------------------

CSavingFilesDlg::CSavingFilesDlg() : CWebOptionsPage(284) {
  // This is the starting value that the first load uses as its default when the settings have no
  // "folder" key.
  if (!m_folder.LoadString(10353)) m_folder = "images";
}

// The lists must be filled before LoadPageSettings, which selects among their items, and m_ready
// is set last so that changes made here are not taken for the user's.
BOOL CSavingFilesDlg::OnInitDialog() {
  CWebOptionsPage::OnInitDialog();
  for (int i = 0; i < 8; ++i) {
    m_combos[i].SubclassDlgItem(1180 + i, this);
    WoFillElements(m_combos[i].m_hWnd, FALSE);
  }
  HWND ext = ::GetDlgItem(m_hWnd, 1188);
  ::SendMessageA(ext, CB_ADDSTRING, 0, LPARAM(".ext"));
  ::SendMessageA(ext, CB_SETITEMDATA, 0, 0);
  ::SendMessageA(ext, CB_ADDSTRING, 0, LPARAM(".EXT"));
  ::SendMessageA(ext, CB_SETITEMDATA, 1, 1);
  // With a null file the load leaves the folder field and the example alone, so the next two lines
  // bring them up to date.
  LoadPageSettings(nullptr);
  SetDlgItemText(1331, m_folder);
  UpdateFileNameExample();
  m_ready = TRUE;
  return TRUE;
}

// The element choices live only in the list controls, so without a window there is nothing to load
// into.
void CSavingFilesDlg::LoadPageSettings(LPCSTR file) {
  if (!m_hWnd) return;
  // An index outside the list selects its last entry: with two entries, a stored 7 selects
  // position 1, ".EXT".
  const int ext = WoInt("fnaming9", 0, file);
  const int count = int(::SendDlgItemMessageA(m_hWnd, 1188, CB_GETCOUNT, 0, 0));
  ::SendDlgItemMessageA(m_hWnd, 1188, CB_SETCURSEL, WPARAM(ext >= 0 && ext < count ? ext : count - 1), 0);
  for (int i = 0; i < 8; ++i) {
    char key[32];
    snprintf(key, sizeof key, "fnaming%d", i + 1);
    // Without stored keys the first list gets 12 (underscore), the second 3 (slice number as 01,
    // 02, 03...) and the other six 15 (none).
    SelectItemByData(::GetDlgItem(m_hWnd, 1180 + i), WoInt(key, i == 0 ? 12 : i == 1 ? 3 : 15, file));
    // Selecting by message sends no CBN_SELCHANGE, so the remembered selection has to be set by
    // hand.
    m_combos[i].m_lastSel = int(::SendDlgItemMessageA(m_hWnd, 1180 + i, CB_GETCURSEL, 0, 0));
  }
  // The present folder is the default, so a file without this key leaves it unchanged.
  m_folder = ReadProfileText(kWoSection, "folder", m_folder, WoFile(file));
  if (file) {
    // Writing the folder field raises EN_CHANGE, which OnCommand must ignore here. The former
    // value is put back instead of TRUE, so a page that was not ready does not become so by
    // loading.
    const BOOL ready = m_ready;
    m_ready = FALSE;
    SetDlgItemText(1331, m_folder);
    UpdateFileNameExample();
    m_ready = ready;
  }
}

void CSavingFilesDlg::SavePageSettings(LPCSTR file) {
  if (!m_hWnd) return;
  for (int i = 0; i < 8; ++i) {
    char key[32];
    snprintf(key, sizeof key, "fnaming%d", i + 1);
    WoWriteInt(key, WoSelectedData(::GetDlgItem(m_hWnd, 1180 + i)), file);
  }
  // A list without a selection answers -1, which is stored as 0, the lower-case extension.
  WoWriteInt("fnaming9", std::max<LRESULT>(0, ::SendDlgItemMessageA(m_hWnd, 1188, CB_GETCURSEL, 0, 0)), file);
  GetDlgItemText(1331, m_folder);
  // The stored folder ends in a separator: "images" is saved as "images\", while "images/" stays
  // as it is. An empty folder stays empty.
  if (!m_folder.IsEmpty()) {
    const char last = m_folder.GetString()[m_folder.GetLength() - 1];
    if (last != '\\' && last != '/') m_folder += "\\";
  }
  WoWriteString("folder", m_folder, file);
}

// Runs the eight selected elements in list order through AppendNamePart with sample names and
// slice number 1. It reads the controls, so it shows choices that have not been saved yet.
void CSavingFilesDlg::UpdateFileNameExample() {
  CString doc, slice;
  if (!doc.LoadString(10363)) doc = "MyDoc";
  if (!slice.LoadString(10362)) slice = "MySlice";
  CString name;
  for (int i = 0; i < 8; ++i) AppendNamePart(name, int(WoSelectedData(::GetDlgItem(m_hWnd, 1180 + i))), doc, slice, 1, TRUE);
  const BOOL upper = ::SendDlgItemMessageA(m_hWnd, 1188, CB_GETCURSEL, 0, 0) > 0;
  name += upper ? ".GIF" : ".gif";
  SetDlgItemText(1329, name);
}

BOOL CSavingFilesDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  // The range takes in the eight element lists, 1180 to 1187, and the extension list 1188, since
  // each of them changes the example.
  if (code == CBN_SELCHANGE && id >= 1180 && id <= 1188) {
    if (m_ready) UpdateFileNameExample();
    return TRUE;
  }
  if (id == 1331 && code == EN_CHANGE) {
    if (m_ready) GetDlgItemText(1331, m_folder);
    return TRUE;
  }
  if (id == 1128 && code == BN_CLICKED) {
    CString title, chosen;
    if (!title.LoadString(10352)) title = "Put images in folder:";
    // The folder chooser is an optional callback. When it is not set, or reports no choice, the
    // folder stays as it was.
    if (WebPrepSite().browseFolder && WebPrepSite().browseFolder(m_hWnd, title, chosen)) {
      m_folder = chosen;
      SetDlgItemText(1331, m_folder);
    }
    return TRUE;
  }
  return CWebOptionsPage::OnCommand(wParam, lParam);
}

// ---- "Slice names" ------------------------------------------------------------------------------

BOOL CSliceNamingDlg::OnInitDialog() {
  CWebOptionsPage::OnInitDialog();
  for (int i = 0; i < 6; ++i) {
    m_combos[i].SubclassDlgItem(1337 + i, this);
    WoFillElements(m_combos[i].m_hWnd, TRUE);
  }
  // The same order as on the file name page: filled lists, loaded selections, example, and only
  // then m_ready.
  LoadPageSettings(nullptr);
  UpdateSliceNameExample();
  m_ready = TRUE;
  return TRUE;
}

void CSliceNamingDlg::LoadPageSettings(LPCSTR file) {
  if (!m_hWnd) return;
  for (int i = 0; i < 6; ++i) {
    char key[32];
    snprintf(key, sizeof key, "snaming%d", i + 1);
    // Without stored keys the slice name is made of 1 (document name), 12 (underscore) and 3
    // (slice number as 01, 02, 03...); the other three lists get 15 (none).
    SelectItemByData(::GetDlgItem(m_hWnd, 1337 + i), WoInt(key, i == 0 ? 1 : i == 1 ? 12 : i == 2 ? 3 : 15, file));
    m_combos[i].m_lastSel = int(::SendDlgItemMessageA(m_hWnd, 1337 + i, CB_GETCURSEL, 0, 0));
  }
  // On the first load OnInitDialog draws the example itself; only a load from a named file has to
  // refresh it here.
  if (file) UpdateSliceNameExample();
}

void CSliceNamingDlg::SavePageSettings(LPCSTR file) {
  if (!m_hWnd) return;
  for (int i = 0; i < 6; ++i) {
    char key[32];
    snprintf(key, sizeof key, "snaming%d", i + 1);
    WoWriteInt(key, WoSelectedData(::GetDlgItem(m_hWnd, 1337 + i)), file);
  }
}

void CSliceNamingDlg::UpdateSliceNameExample() {
  CString doc;
  if (!doc.LoadString(10363)) doc = "MyDoc";
  CString name;
  // The slice name is passed as empty text, because these elements are what a slice name is put
  // together from.
  for (int i = 0; i < 6; ++i) AppendNamePart(name, int(WoSelectedData(::GetDlgItem(m_hWnd, 1337 + i))), doc, "", 1, FALSE);
  SetDlgItemText(1343, name);
}

BOOL CSliceNamingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (code == CBN_SELCHANGE && id >= 1337 && id <= 1342) {
    if (m_ready) UpdateSliceNameExample();
    return TRUE;
  }
  return CWebOptionsPage::OnCommand(wParam, lParam);
}

// ---- "Background" ------------------------------------------------------------------------------

CBkgndFileDlg::CBkgndFileDlg() : CWebOptionsPage(286) { m_color = WoBackColor(); }

// Unlike the naming pages, this one keeps its values in members, and the controls only show them.
// Loading and saving therefore work without its window too.
BOOL CBkgndFileDlg::OnInitDialog() {
  CWebOptionsPage::OnInitDialog();
  m_list.SubclassDlgItem(1180, this);
  HWND list = m_list.m_hWnd;
  CString none;
  if (!none.LoadString(10109)) none = "none";
  if (!none.IsEmpty()) {
    std::string t = none.GetString();
    // Turns "none" into "None". The cast is needed because toupper must not be given a negative
    // char, and the test above guards the access to the first character.
    t[0] = char(toupper(static_cast<unsigned char>(t[0])));
    none = t.c_str();
  }
  struct Entry {
    CString text;
    COLORREF data;
  };
  // The positions matter: WoKindToIndex and WoIndexToKind name them as numbers. Separators stand
  // at 1, 4 and 7 and the choices at 0, 2, 3, 5, 6 and 8, so a new entry means changing both
  // functions.
  const Entry entries[] = {{none, 0},         {"_", 0},     {"Background", WoBackColor()}, {"Foreground", WoForeColor()},
                           {"_", 0},          {"White", RGB(255, 255, 255)}, {"Black", 0},  {"_", 0},
                           {"Custom", 0}};
  for (const Entry &e : entries) {
    int at = int(::SendMessageA(list, CB_ADDSTRING, 0, LPARAM(LPCSTR(e.text))));
    ::SendMessageA(list, CB_SETITEMDATA, WPARAM(at), LPARAM(e.data));
  }
  LoadPageSettings(nullptr);
  ShowValues();
  m_ready = TRUE;
  return TRUE;
}

namespace {
// List positions of the colour kinds 0..5 (anything else: "Custom").
int WoKindToIndex(int kind) {
  // Kind 3, "White", stands at position 5, for example, because two separators come before it.
  // WoIndexToKind is the inverse and must change together with this table.
  static const int at[6] = {0, 2, 3, 5, 6, 8};
  return kind >= 0 && kind < 6 ? at[kind] : 8;
}
int WoIndexToKind(int index) {
  switch (index) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case 5: return 3;
    case 6: return 4;
    case 8: return 5;
    default: return -1;  // a separator
  }
}
}  // namespace

void CBkgndFileDlg::ShowValues() {
  // Filling the image field raises EN_CHANGE, so reactions are held back until the former state is
  // restored below.
  const BOOL ready = m_ready;
  m_ready = FALSE;
  SetDlgItemText(1334, m_image);
  CheckDlgButton(1333, m_copy ? BST_CHECKED : BST_UNCHECKED);
  ::SendMessageA(m_list.m_hWnd, CB_SETCURSEL, WPARAM(WoKindToIndex(m_colorKind)), 0);
  m_list.m_lastSel = WoKindToIndex(m_colorKind);
  ::SendDlgItemMessageA(m_hWnd, 1336, WM_USER, 0, LPARAM(m_color));
  m_ready = ready;
}

void CBkgndFileDlg::LoadPageSettings(LPCSTR file) {
  // Each present value serves as the default of its key, so a file that holds only some of the
  // keys changes only those values.
  m_image = ReadProfileText(kWoSection, "bk_image", m_image, WoFile(file));
  m_colorKind = WoInt("bk_color", m_colorKind, file);
  if (m_colorKind < 0 || m_colorKind > 5) m_colorKind = 5;  // shown as "Custom"
  // Only the three colour bytes are kept: a stored -1 becomes 0xFFFFFF, white.
  m_color = COLORREF(unsigned(WoInt("bk_rgb", int(m_color), file))) & 0xFFFFFF;
  m_copy = WoInt("copyBkImage", m_copy, file) ? TRUE : FALSE;
  if (file && m_hWnd) ShowValues();
}

void CBkgndFileDlg::SavePageSettings(LPCSTR file) {
  WoWriteString("bk_image", m_image, file);
  WoWriteInt("bk_color", m_colorKind, file);
  WoWriteInt("bk_rgb", m_color, file);
  WoWriteInt("copyBkImage", m_copy ? 1 : 0, file);
}

// Keeps the member and the colour control 1336 in step. The control takes a colour with WM_USER
// and gives it back with WM_USER + 1.
void CBkgndFileDlg::SetColor(COLORREF c) {
  m_color = c & 0xFFFFFF;
  ::SendDlgItemMessageA(m_hWnd, 1336, WM_USER, 0, LPARAM(m_color));
}

BOOL CBkgndFileDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == 1180 && code == CBN_SELCHANGE) {
    if (!m_ready) return TRUE;
    const int index = int(::SendMessageA(m_list.m_hWnd, CB_GETCURSEL, 0, 0));
    const int kind = WoIndexToKind(index);
    // A separator was picked, so both the kind and the colour stay as they were.
    if (kind < 0) return TRUE;
    m_colorKind = kind;
    // the entry's colour becomes the page colour; "None" and "Custom" keep the colour
    if (kind >= 1 && kind <= 4) SetColor(COLORREF(::SendMessageA(m_list.m_hWnd, CB_GETITEMDATA, WPARAM(index), 0)));
    return TRUE;
  }
  if (id == 1334 && code == EN_CHANGE) {
    if (m_ready) GetDlgItemText(1334, m_image);
    return TRUE;
  }
  if (id == 1333 && code == BN_CLICKED) {
    if (m_ready) m_copy = IsDlgButtonChecked(1333) == BST_CHECKED;
    return TRUE;
  }
  if (id == 1335 && code == BN_CLICKED) {
    CString chosen;
    if (WebPrepSite().openPath && WebPrepSite().openPath(m_hWnd, m_image, "WEBBKIMAGEFORMAT", "WEBBKIMAGEDIR", chosen)) {
      m_image = chosen;
      SetDlgItemText(1334, m_image);
    }
    return TRUE;
  }
  if (id == 1336 && code == BN_CLICKED) {
    LVSITE *site = UiHostSite();
    if (!site) return TRUE;
    const COLORREF shown = COLORREF(::SendDlgItemMessageA(m_hWnd, 1336, WM_USER + 1, 0, 0));
    // m_colorWindow records that this page has opened the colour window, which WindowProc needs to
    // know when the page is shown again or destroyed.
    if (!LVIsSelColorWindowOpened(site)) {
      LVOpenSelColorWindow(site, INT_PTR(LVGetActiveOLEFrameWnd(site)), INT_PTR(m_hWnd), INT_PTR(shown));
      m_colorWindow = TRUE;
    }
    LVShowSelColorWindow(site, INT_PTR(m_hWnd), INT_PTR(shown));
    return TRUE;
  }
  return CWebOptionsPage::OnCommand(wParam, lParam);
}

LRESULT CBkgndFileDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 0x5BC) {
    // This message brings a colour in lParam. It changes the colour alone and leaves the chosen
    // kind as it is.
    if (m_ready) SetColor(COLORREF(lParam));
    return 0;
  }
  if (msg == WM_SHOWWINDOW && wParam) {
    if (LVSITE *site = UiHostSite()) {
      // When the page appears while the colour window is open, the window is given this page and
      // its colour: through the open call the first time, and through the show call after that.
      if (LVIsSelColorWindowOpened(site)) {
        if (!m_colorWindow) {
          LVOpenSelColorWindow(site, INT_PTR(LVGetActiveOLEFrameWnd(site)), INT_PTR(m_hWnd), INT_PTR(m_color));
          m_colorWindow = TRUE;
        } else {
          LVShowSelColorWindow(site, INT_PTR(m_hWnd), INT_PTR(m_color));
        }
      }
    }
  }
  // Only a page that has opened the colour window closes it again, and the flag is cleared so that
  // this happens once.
  if (msg == WM_DESTROY && m_colorWindow) {
    if (LVSITE *site = UiHostSite()) LVCloseSelColorWindow(site);
    m_colorWindow = FALSE;
  }
  return CWebOptionsPage::WindowProc(msg, wParam, lParam);
}

// ---- the dialog ------------------------------------------------------------------------------------

CSaveForWebDlg::CSaveForWebDlg() : CMyModalDlg(283) {
  LvWebResources();
  // The position in m_pages is also the tab index and the index into the titles of OnInitDialog,
  // so the three orders must agree.
  m_pages[0] = &m_files;
  m_pages[1] = &m_names;
  m_pages[2] = &m_background;
}

CSaveForWebDlg::~CSaveForWebDlg() {}

BOOL CSaveForWebDlg::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  HWND tab = ::GetDlgItem(m_hWnd, 1170);
  if (tab) {
    LONG style = ::GetWindowLongA(tab, GWL_STYLE);
    ::SetWindowLongA(tab, GWL_STYLE, (style & ~0x200L) | 0x4000L);
  }
  static const UINT titles[3] = {255, 256, 257};
  static const char *const fallback[3] = {"Image File Names", "Slice names", "Background"};
  for (int i = 0; i < 3; ++i) {
    m_pages[i]->Create(m_pages[i]->TemplateId(), this);
    CString title;
    if (!title.LoadString(titles[i])) title = fallback[i];
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<LPSTR>(title.GetString());
    item.lParam = LPARAM(m_pages[i]);
    if (tab) ::SendMessageA(tab, TCM_INSERTITEMA, WPARAM(i), LPARAM(&item));
  }
  // The pages and tabs must exist by now, since their sizes decide how far the dialog grows.
  FitPagesToTab();
  ShowPage(0);
  return TRUE;
}

// Enlarges the tab control until the largest page fits its display area, then the dialog by the
// same amount, and finally moves the pages and buttons to match.
void CSaveForWebDlg::FitPagesToTab() {
  HWND tab = ::GetDlgItem(m_hWnd, 1170);
  if (!tab) return;
  int w = 0, h = 0;
  for (CWebOptionsPage *p : m_pages) {
    RECT r;
    ::GetWindowRect(p->m_hWnd, &r);
    w = std::max<int>(w, r.right - r.left);
    h = std::max<int>(h, r.bottom - r.top);
  }
  RECT tr;
  ::GetWindowRect(tab, &tr);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&tr), 2);
  // the display area of the present size, and the size whose display area is w x h
  RECT display = tr;
  ::SendMessageA(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
  RECT want{display.left, display.top, display.left + w, display.top + h};
  ::SendMessageA(tab, TCM_ADJUSTRECT, TRUE, LPARAM(&want));
  // The tab control only grows. If it is 400 wide and 420 are wanted, dw is 20; if 380 are wanted,
  // dw is 0 and the width stays.
  const int dw = std::max<int>(0, (want.right - want.left) - (tr.right - tr.left));
  const int dh = std::max<int>(0, (want.bottom - want.top) - (tr.bottom - tr.top));
  ::SetWindowPos(tab, nullptr, 0, 0, (tr.right - tr.left) + dw, (tr.bottom - tr.top) + dh, SWP_NOMOVE | SWP_NOZORDER);
  RECT dr;
  ::GetWindowRect(m_hWnd, &dr);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, dr.right - dr.left + dw, dr.bottom - dr.top + dh, SWP_NOMOVE | SWP_NOZORDER);
  ::GetWindowRect(tab, &tr);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&tr), 2);
  // The display area is worked out again from the tab control's new rectangle, and its corner
  // becomes the origin of the pages.
  display = tr;
  ::SendMessageA(tab, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
  for (CWebOptionsPage *p : m_pages)
    ::SetWindowPos(p->m_hWnd, nullptr, display.left, display.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // These buttons move right by the growth in width and keep their vertical position. Ids without
  // a control are skipped.
  for (int id : {IDOK, IDCANCEL, 1204, 1205, 57670}) {
    HWND b = ::GetDlgItem(m_hWnd, id);
    if (!b) continue;
    RECT br;
    ::GetWindowRect(b, &br);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&br), 2);
    ::SetWindowPos(b, nullptr, br.left + dw, br.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
}

void CSaveForWebDlg::ShowPage(int index) {
  // This also drops the -1 that the tab control reports when no tab is selected.
  if (index < 0 || index >= 3) return;
  for (int i = 0; i < 3; ++i)
    if (i != index) ::ShowWindow(m_pages[i]->m_hWnd, SW_HIDE);
  HWND p = m_pages[index]->m_hWnd;
  ::SetWindowPos(p, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ::ShowWindow(p, SW_SHOW);
  ::UpdateWindow(p);
  ::SetFocus(p);
  m_shown = index;
}

BOOL CSaveForWebDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  const NMHDR *n = reinterpret_cast<const NMHDR *>(lParam);
  if (n && n->idFrom == 1170 && n->code == UINT(TCN_SELCHANGE)) {
    const int sel = int(::SendMessageA(n->hwndFrom, TCM_GETCURSEL, 0, 0));
    if (sel != m_shown) ShowPage(sel);
    if (result) *result = 0;
    return TRUE;
  }
  return CMyModalDlg::OnNotify(wParam, lParam, result);
}

void CSaveForWebDlg::OnOK() {
  // The pages save before the base class ends the dialog, because the naming pages read their
  // values from live controls.
  for (CWebOptionsPage *p : m_pages) p->SavePageSettings(nullptr);
  CMyModalDlg::OnOK();
}

BOOL CSaveForWebDlg::LoadWebSettings(LPCSTR path) {
  if (!path || !*path) return FALSE;
  // Profile reads give no error for a file that cannot be opened, only the defaults, so a bad path
  // has to be found out here.
  FILE *f = fopen(path, "rb");  // only to test it
  if (!f) return FALSE;
  fclose(f);
  for (CWebOptionsPage *p : m_pages) p->LoadPageSettings(path);
  m_files.UpdateFileNameExample();
  m_names.UpdateSliceNameExample();
  return TRUE;
}

BOOL CSaveForWebDlg::SaveWebSettings(LPCSTR path) {
  if (!path || !*path) return FALSE;
  // the pages write into a new file beside the old one, which it replaces only when every
  // key went in
  LvReplaceFile out;
  if (!out.Begin(path)) return FALSE;
  // An earlier save, such as the one on OK, may have left the flag set.
  g_woWriteFailed = false;
  for (CWebOptionsPage *p : m_pages) p->SavePageSettings(out.TempPath());
  // After a failed key the commit is not reached, and the result is FALSE.
  return !g_woWriteFailed && out.Commit();
}

BOOL CSaveForWebDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if ((id == 1204 || id == 1205) && code == BN_CLICKED) {
    LVSITE *site = UiHostSite();
    char name[260] = "";
    // Button 1204 passes 1 and loads, button 1205 passes 0 and saves. Nothing happens unless the
    // dialog answers 1 and has filled in a name.
    if (site && LVOpenGadgetDialog(site, m_hWnd, "Load Web Settings", id == 1204 ? 1 : 0, "Web Settings", "wbs", name,
                                   sizeof name, 0) == 1 &&
        name[0]) {
      if (id == 1204)
        LoadWebSettings(name);
      else
        SaveWebSettings(name);
    }
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}
