// The option pages' common base: attaching a page to the current brush, the presets and their
// archive block, the paper and shape lists fed from the window's managers, the tip texts.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "paintattr.h"

// Keeps three things in step: the page's members and presets, the rows of its combo boxes, and the
// brush it is attached to. Row 0 of the paper list means no paper and rows 0 to 5 of the shape
// list are the built-in tips; registered items follow, with their FMItem pointer as item data.
// Presets refer to papers and shapes by number, so removing an item also renumbers the presets.
// The list functions do nothing when the page's template lacks the control. Derived pages extend
// the archive block through SerializeExtra and receive control notifications through OnControl.
IMPLEMENT_DYNAMIC(CPropPageMy, CDialog)

TipShape TipShapeTable[6] = {{"Square", 353, nullptr},    {"Round", 355, nullptr},
                             {"Rectangle", 357, nullptr}, {"Ellipse", 359, nullptr},
                             {"Slash", 361, nullptr},     {"Back slash", 363, nullptr}};

// A text that is missing or empty leaves the English name in the table. Bitmap numbers go up in
// twos, so i = 5 gives 353 + 10 = 363.
void InitBrushShapeNames() {
  for (int i = 0; i < 6; ++i) {
    const char *t = PaintUiText(UINT(10100 + i));
    if (t && *t) TipShapeTable[i].name = t;
    TipShapeTable[i].bitmapId = UINT(353 + 2 * i);
  }
}

// ---- presets ---------------------------------------------------------------------------------

void PREDEFITEM::Serialize(CArchive &ar) {
  // The order of the fields is the archive format, so both branches must list them alike. Integers
  // are written as 32 bits.
  if (ar.IsStoring())
    ar << name << int32_t(shape) << int32_t(size) << int32_t(paper) << int32_t(opacity) << int32_t(mode);
  else
    ar >> name >> shape >> size >> paper >> opacity >> mode;
}

void PB_PREDEFITEM::Serialize(CArchive &ar) {
  PREDEFITEM::Serialize(ar);
  // One table of pointers serves both directions, which keeps reading and writing in the same
  // order. A field inserted in the middle would shift the rest of the record in existing archives.
  int *v[9] = {&hueVariation, &valueVariation, &saturationVariation, &angle, &angleMode, &logic,
               &edgeRandom,   &edgeInPixels,   &edgeLevel};
  for (int *p : v) {
    if (ar.IsStoring())
      ar << int32_t(*p);
    else
      ar >> *p;
  }
  for (WORD &w : edgePixels) {
    if (ar.IsStoring())
      ar << w;
    else
      ar >> w;
  }
  for (WORD &w : edgePercents) {
    if (ar.IsStoring())
      ar << w;
    else
      ar >> w;
  }
}

void RECT_PREDEFITEM::Serialize(CArchive &ar) {
  // The base record comes first and the added fields follow; the derived records here are built
  // this way.
  PB_PREDEFITEM::Serialize(ar);
  if (ar.IsStoring())
    ar << int32_t(extra);
  else
    ar >> extra;
}

void STAMP_PREDEFITEM::Serialize(CArchive &ar) {
  PB_PREDEFITEM::Serialize(ar);
  if (ar.IsStoring())
    ar << int32_t(gap) << int32_t(style) << int32_t(scale) << int32_t(reserved) << file;
  else
    ar >> gap >> style >> scale >> reserved >> file;
  // The limit is applied after the transfer, so an archived 0 is read as 1 and 900 as 300.
  scale = std::clamp(scale, 1, 300);
}

// ---- the page base ----------------------------------------------------------------------------

CPropPageMy::CPropPageMy(UINT templateId) : CDialog(templateId), m_templateId(templateId) {}

CPropPageMy::~CPropPageMy() { FreePresets(); }

// The page owns its preset records. Rows of list 2041 carry the same pointers as item data and
// must not be read through after this.
void CPropPageMy::FreePresets() {
  for (PREDEFITEM *p : m_presets) delete p;
  m_presets.clear();
}

// The page's mode is pushed to the brush, not read from it; GetFromBrush is the opposite
// direction. The base destructor does not delete the brush.
void CPropPageMy::SetBrush(brush *b) {
  m_pBrush = b;
  if (b) b->SetMode(m_nMode);
}

void CPropPageMy::GetFromBrush(brush *b) {
  if (!b) return;
  m_nMode = b->GetMode();
  // When the mode came from a brush other than the attached one, the attached brush has to be
  // given it as well.
  if (b != m_pBrush && m_pBrush) m_pBrush->SetMode(m_nMode);
}

void CPropPageMy::SetEdgeOptions(const BRUSHEDGE *) {}
void CPropPageMy::SetGrayMode(BOOL) {}

BOOL CPropPageMy::SetBarTips() {
  if (m_pAttributes) m_pAttributes->SetBarTip(1, 10085);
  return TRUE;
}

namespace {

HWND PgItem(CPropPageMy *page, int id) { return page->m_hWnd ? ::GetDlgItem(page->m_hWnd, id) : nullptr; }

// A null window gives 0, which is also a valid row number, so callers that need the difference
// test the handle first.
LRESULT PgSend(HWND w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return w ? ::SendMessageA(w, msg, wParam, lParam) : 0; }
// A registered shape's entry gets its thumbnail strip, made once and kept in the item.
void PgGiveThumbnail(HWND list, int pos, FMItem *item) {
  if (!item->thumbnail)
    if (HBITMAP t = RenderShapeThumbnail(item, 32, 32, TRUE)) {
      item->thumbnail = MakeComboImageStrip(t, 32, 32);
      ::DeleteObject(t);
    }
  if (item->thumbnail) PgSend(list, 1133, WPARAM(pos), LPARAM(item->thumbnail));
}

// Whether a text ends in a blank and a decimal number; the base before the blank and the number.
bool PgSplitNumbered(const std::string &s, std::string &base, int &number) {
  size_t i = s.size();
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
  // "Oil 12" passes, with base "Oil" and number 12. "Oil", "12" and "Oil12" fail for lack of
  // digits or of the blank. More than nine digits also fail, so the value fits an int.
  if (i == s.size() || i == 0 || s[i - 1] != ' ' || s.size() - i > 9) return false;
  base = s.substr(0, i - 1);
  number = atoi(s.c_str() + i);
  return true;
}

}  // namespace

BOOL CPropPageMy::HasShapeList() { return PgItem(this, 1166) != nullptr; }

BOOL CPropPageMy::IsCustomShapeSelected() {
  HWND l = PgItem(this, 1166);
  // Rows 0 to 5 are the built-in tips. CB_ERR is -1 and so counts as not custom.
  return l && int(PgSend(l, CB_GETCURSEL)) > 5;
}

BOOL CPropPageMy::HasPaperList() { return PgItem(this, 1156) != nullptr; }

BOOL CPropPageMy::IsPaperSelected() {
  HWND l = PgItem(this, 1156);
  return l && int(PgSend(l, CB_GETCURSEL)) != 0;
}

void CPropPageMy::SerializeExtra(CArchive &ar) {
  if (ar.IsStoring())
    ar << int32_t(m_nMode);
  else
    ar >> m_nMode;
}

void CPropPageMy::GetTipText(UINT id, CString &text) {
  static const struct {
    UINT id, sid;
  } tips[] = {{112, 10319},  {1021, 10322}, {1111, 10317}, {1151, 10321}, {1155, 10276}, {1156, 10323},
              {1166, 10316}, {1206, 10318}, {1260, 10320}, {2000, 10277}, {2041, 10324}};
  // An id that is not in the table leaves the text empty.
  text.Empty();
  for (const auto &t : tips)
    if (t.id == id) text = PaintUiText(t.sid);
}

// The page's block of the brush archive. Reading appends the records; a count that the rest of
// the file cannot hold is a damaged archive.
void CPropPageMy::SerializePresets(CArchive &ar) {
  if (ar.IsStoring()) {
    // The count is a WORD, so at most 65535 records are written; the loop below has the same
    // limit, so that count and records agree.
    ar << WORD(m_presets.size() > 0xFFFF ? 0xFFFF : m_presets.size());
    for (size_t i = 0; i < m_presets.size() && i < 0xFFFF; ++i) m_presets[i]->Serialize(ar);
  } else {
    WORD count = 0;
    // The least size of a record is 1 byte for the empty name and 5 * 4 for the integers, 21 in
    // all. A count of 3 therefore needs 63 more bytes before any record is allocated.
    ar >> count;
    // every record holds at least its empty name and five values
    if (count) ar.EnsureLeft(ULONGLONG(count) * 21);
    for (WORD i = 0; i < count; ++i) {
      // The page decides the record type here, and with it how many bytes Serialize takes. Null
      // ends the reading.
      PREDEFITEM *p = NewPresetItem();
      if (!p) break;
      try {
        p->Serialize(ar);
      } catch (...) {
        // The record is not in m_presets yet, so nothing else would free it. Records read before
        // it stay in the list.
        delete p;
        throw;
      }
      // The index counts the presets already present: with two in the list, the first one read
      // gets 2.
      p->index = int(m_presets.size());
      m_presets.push_back(p);
    }
  }
  SerializeExtra(ar);
}

FMItem *CPropPageMy::FindPaperItem(LPCSTR name) {
  HWND l = PgItem(this, 1156);
  if (!l || !name || !*name) return nullptr;
  auto match = [&](int i) -> FMItem * {
    LRESULT d = PgSend(l, CB_GETITEMDATA, WPARAM(i));
    // A row without an item has data 0, and CB_ERR is -1; both must be sorted out before the value
    // is used as a pointer.
    auto *it = (d && d != CB_ERR) ? reinterpret_cast<FMItem *>(d) : nullptr;
    return it && it->name == name ? it : nullptr;
  };
  // The selected row is tried first, so among equal names the user's choice wins. After that the
  // search runs from the last row upwards.
  int sel = int(PgSend(l, CB_GETCURSEL));
  if (sel >= 0)
    if (FMItem *it = match(sel)) return it;
  for (int i = int(PgSend(l, CB_GETCOUNT)) - 1; i >= 0; --i)
    if (FMItem *it = match(i)) return it;
  return nullptr;
}

FMItem *CPropPageMy::FindShapeItem(LPCSTR name) {
  HWND l = PgItem(this, 1166);
  if (!l || !name || !*name) return nullptr;
  // The same search as for papers. FillShapeList attaches items to registered shapes alone, so the
  // name of a built-in tip is not found.
  auto match = [&](int i) -> FMItem * {
    LRESULT d = PgSend(l, CB_GETITEMDATA, WPARAM(i));
    auto *it = (d && d != CB_ERR) ? reinterpret_cast<FMItem *>(d) : nullptr;
    return it && it->name == name ? it : nullptr;
  };
  int sel = int(PgSend(l, CB_GETCURSEL));
  if (sel >= 0)
    if (FMItem *it = match(sel)) return it;
  for (int i = int(PgSend(l, CB_GETCOUNT)) - 1; i >= 0; --i)
    if (FMItem *it = match(i)) return it;
  return nullptr;
}

namespace {
BOOL PgSelectedItemName(CPropPageMy *page, int id, CString &out) {
  HWND l = PgItem(page, id);
  if (!l) return FALSE;
  int sel = int(PgSend(l, CB_GETCURSEL));
  if (sel < 0) return FALSE;
  LRESULT d = PgSend(l, CB_GETITEMDATA, WPARAM(sel));
  // The row without a paper and the built-in tips have no item and end here, with out unchanged.
  if (!d || d == CB_ERR) return FALSE;
  out = reinterpret_cast<FMItem *>(d)->name;
  return TRUE;
}
}  // namespace

BOOL CPropPageMy::GetSelectedPaperName(CString &out) { return PgSelectedItemName(this, 1156, out); }
BOOL CPropPageMy::GetSelectedShapeName(CString &out) { return PgSelectedItemName(this, 1166, out); }

BOOL CPropPageMy::GetSelectedPresetName(CString &out) {
  HWND l = PgItem(this, 2041);
  if (!l) return FALSE;
  int sel = int(PgSend(l, CB_GETCURSEL));
  if (sel < 0) return FALSE;
  LRESULT d = PgSend(l, CB_GETITEMDATA, WPARAM(sel));
  if (!d || d == CB_ERR) return FALSE;
  out = reinterpret_cast<PREDEFITEM *>(d)->name;
  return TRUE;
}

// Proposes a free name by counting up from the selected preset's number, and appends the texts of
// list 2041 to names. With no presets or no selection it returns base and leaves names as it was.
CString CPropPageMy::MakePresetName(LPCSTR base, std::vector<CString> &names) {
  HWND l = PgItem(this, 2041);
  int sel = l ? int(PgSend(l, CB_GETCURSEL)) : -1;
  LRESULT d = sel >= 0 ? PgSend(l, CB_GETITEMDATA, WPARAM(sel)) : 0;
  if (m_presets.empty() || sel < 0) return base ? base : "";
  const PREDEFITEM *selected = (d && d != CB_ERR) ? reinterpret_cast<PREDEFITEM *>(d) : nullptr;
  std::string whole = selected ? selected->name.str() : std::string(), stem = whole;
  int n = 0;
  // "Oil 3" continues with "Oil 4", or "Oil 5" if that is taken. "Oil" has no number and starts
  // with "Oil 0".
  if (PgSplitNumbered(whole, stem, n))
    ++n;
  else
    stem = whole, n = 0;
  CString result;
  for (;; ++n) {
    char buf[64];
    snprintf(buf, sizeof buf, " %i", n);
    result = CString(stem.c_str()) + buf;
    bool used = false;
    for (const PREDEFITEM *p : m_presets)
      if (p != selected && p->name == result) used = true;
    // The second test stops the count at the largest int, before ++n could overflow.
    if (!used || n == 0x7FFFFFFF) break;
  }
  for (int i = int(PgSend(l, CB_GETCOUNT)) - 1; i >= 0; --i) {
    int len = int(PgSend(l, CB_GETLBTEXTLEN, WPARAM(i)));
    if (len < 0) continue;
    // CB_GETLBTEXTLEN leaves out the terminator, hence the extra character; the string is then cut
    // at the real end of the text.
    std::string t(size_t(len) + 1, '\0');
    PgSend(l, CB_GETLBTEXT, WPARAM(i), LPARAM(t.data()));
    t.resize(strlen(t.c_str()));
    names.emplace_back(t.c_str());
  }
  return result;
}

void CPropPageMy::UpdateAttribBar() {
  if (m_pAttributes && m_pAttributes->m_hWnd) m_pAttributes->UpdateAttribBar(this);
}

// ---- the lists ---------------------------------------------------------------------------------

void CPropPageMy::FillPaperList() {
  HWND l = PgItem(this, 1156);
  if (!l) return;
  PgSend(l, CB_RESETCONTENT);
  PgSend(l, CB_ADDSTRING, 0, LPARAM(PaintUiText(10109)));
  // Data 0 marks the row without a paper, and the lookups above rely on it.
  PgSend(l, CB_SETITEMDATA, 0, 0);
  if (m_pAttributes)
    for (FMItem *it : m_pAttributes->m_papers.m_items) {
      // The item goes to the row that CB_ADDSTRING reports, and a failed insertion is skipped.
      int pos = int(PgSend(l, CB_ADDSTRING, 0, LPARAM(it->name.GetString())));
      if (pos >= 0) PgSend(l, CB_SETITEMDATA, WPARAM(pos), LPARAM(it));
    }
  // Item -1 is the combo's selection field, whose height is set apart from that of the list rows.
  PgSend(l, CB_SETITEMHEIGHT, WPARAM(-1), 20);
  PgSend(l, CB_SETITEMHEIGHT, 0, 20);
  PgSend(l, CB_SETCURSEL, 0);
}

void CPropPageMy::FillShapeList() {
  HWND l = PgItem(this, 1166);
  if (!l) return;
  PgSend(l, 1134);
  PgSend(l, CB_RESETCONTENT);
  static const char *const kTipImages[6] = {"Pen_squ", "Pen_cir", "Pen_rec", "Pen_ell", "Pen_sla", "Pen_bsl"};
  for (int i = 0; i < 6; ++i) {
    // The row text is the image name, "#" and the shown name, such as "Pen_squ#Square". The
    // built-in tips must be added first, since row numbers up to 5 stand for them elsewhere.
    std::string t = std::string(kTipImages[i]) + "#" + TipShapeTable[i].name.str();
    PgSend(l, CB_ADDSTRING, 0, LPARAM(t.c_str()));
    // The bitmap is made on first use and kept in the table, so later fills and other pages use
    // the same one.
    if (!TipShapeTable[i].image)
      if (HBITMAP b = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(TipShapeTable[i].bitmapId))) {
        TipShapeTable[i].image = MakeButtonFaceBitmap(b);
        ::DeleteObject(b);
      }
    if (TipShapeTable[i].image) PgSend(l, 1133, WPARAM(i), LPARAM(TipShapeTable[i].image));
  }
  if (m_pAttributes)
    for (FMItem *it : m_pAttributes->m_shapes.m_items) {
      std::string t = std::string("Shape#") + it->name.str();
      int pos = int(PgSend(l, CB_ADDSTRING, 0, LPARAM(t.c_str())));
      if (pos >= 0) PgSend(l, CB_SETITEMDATA, WPARAM(pos), LPARAM(it));
      if (pos >= 0) PgGiveThumbnail(l, pos, it);
    }
  PgSend(l, 1131, WPARAM(PgSend(l, CB_GETCOUNT)), 0);
  PgSend(l, CB_SETCURSEL, 0);
}

BOOL CPropPageMy::OnInitDialog() {
  CDialog::OnInitDialog();
  FillPaperList();
  FillShapeList();
  return TRUE;
}

void CPropPageMy::AddPaper(FMItem *item) {
  HWND l = PgItem(this, 1156);
  if (!item || !l) return;
  int pos = int(PgSend(l, CB_ADDSTRING, 0, LPARAM(item->name.GetString())));
  if (pos < 0) return;
  PgSend(l, CB_SETITEMHEIGHT, WPARAM(pos), 20);
  PgSend(l, CB_SETITEMDATA, WPARAM(pos), LPARAM(item));
  PgSend(l, CB_SETCURSEL, WPARAM(pos));
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the brush has to be told directly.
  if (m_pBrush) m_pBrush->SetPaper(pos, item->file);
}

void CPropPageMy::RemovePaper(FMItem *item) {
  HWND l = PgItem(this, 1156);
  if (!item || !l) return;
  int found = -1;
  // The search stops above row 0, which has no item and must stay.
  for (int i = int(PgSend(l, CB_GETCOUNT)) - 1; i > 0; --i)
    if (PgSend(l, CB_GETITEMDATA, WPARAM(i)) == LPARAM(item)) {
      found = i;
      break;
    }
  if (found <= 0) return;
  PgSend(l, CB_SETITEMDATA, WPARAM(found), 0);
  PgSend(l, CB_DELETESTRING, WPARAM(found));
  int count = int(PgSend(l, CB_GETCOUNT));
  // Removing the last row selects the one before it; otherwise the row that moved up into the gap
  // is selected.
  if (count > 0) PgSend(l, CB_SETCURSEL, WPARAM(found == count ? found - 1 : found));
  // The item must still carry its old index here. For index 2, presets with paper 2 lose it (-1),
  // paper 3 becomes 2, and paper 1 or -1 stays.
  const int pos = item->index;
  for (PREDEFITEM *p : m_presets) {
    if (p->paper == pos)
      p->paper = -1;
    else if (p->paper != -1 && p->paper > pos)
      --p->paper;
  }
  if (m_pBrush) {
    int sel = int(PgSend(l, CB_GETCURSEL));
    LRESULT d = sel >= 0 ? PgSend(l, CB_GETITEMDATA, WPARAM(sel)) : 0;
    // The brush follows the new selection, and a row without an item takes its paper away.
    if (d && d != CB_ERR)
      m_pBrush->SetPaper(sel, reinterpret_cast<FMItem *>(d)->file);
    else
      m_pBrush->SetPaper(0, nullptr);
  }
}

void CPropPageMy::AddShape(FMItem *item) {
  HWND l = PgItem(this, 1166);
  if (!item || !l) return;
  std::string t = std::string("Shape#") + item->name.str();
  int pos = int(PgSend(l, CB_ADDSTRING, 0, LPARAM(t.c_str())));
  if (pos < 0) return;
  PgSend(l, CB_SETITEMDATA, WPARAM(pos), LPARAM(item));
  PgGiveThumbnail(l, pos, item);
  PgSend(l, 1131, WPARAM(PgSend(l, CB_GETCOUNT)), 0);
  PgSend(l, CB_SETCURSEL, WPARAM(pos));
  if (m_pBrush) m_pBrush->SetShape(pos, item->file);
  if (HWND s = PgItem(this, 1204)) ::SetWindowTextA(s, item->name);
}

void CPropPageMy::RemoveShape(FMItem *item) {
  HWND l = PgItem(this, 1166);
  if (!item || !l) return;
  int count = int(PgSend(l, CB_GETCOUNT)), found = 0;
  for (int i = count - 1; i > 5; --i)
    if (PgSend(l, CB_GETITEMDATA, WPARAM(i)) == LPARAM(item)) {
      found = i;
      break;
    }
  if (found > 5) {
    PgSend(l, CB_DELETESTRING, WPARAM(found));
    PgSend(l, 1131, WPARAM(count - 1), 0);
  }
  int now = int(PgSend(l, CB_GETCOUNT));
  // With 8 rows and row 7 removed, 7 remain and row 6 is selected. If the item was not listed,
  // found is 0 and the first tip is selected.
  PgSend(l, CB_SETCURSEL, WPARAM(found >= now ? now - 1 : found));
  // Shape numbers in presets count the six built-in tips. Index 1 is shape 7: presets with 7 fall
  // back to 0, 8 becomes 7, and 0 to 5 stay.
  const int pos = 6 + item->index;
  for (PREDEFITEM *p : m_presets) {
    if (p->shape == pos)
      p->shape = 0;
    else if (p->shape > 5 && p->shape > pos)
      --p->shape;
  }
  int sel = int(PgSend(l, CB_GETCURSEL));
  if (m_pBrush) {
    LRESULT d = sel >= 0 ? PgSend(l, CB_GETITEMDATA, WPARAM(sel)) : 0;
    // A built-in tip is known by its row number alone, so the brush gets a null file for it.
    m_pBrush->SetShape(sel, (d && d != CB_ERR) ? LPCSTR(reinterpret_cast<FMItem *>(d)->file) : nullptr);
  }
}

LRESULT CPropPageMy::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
    if (r == -1) return -1;
    m_pAttributes = m_pOwner;
    return r;
  }
  // The owner must be known before the base runs OnInitDialog, because the list fills read the
  // papers and shapes through m_pAttributes.
  if (msg == WM_INITDIALOG) m_pAttributes = m_pOwner;
  if (msg == WM_DESTROY) {
    LRESULT r = CDialog::WindowProc(msg, wParam, lParam);
    m_bReady = 0;
    return r;
  }
  if (msg == WM_NOTIFY && lParam) {
    auto *hdr = reinterpret_cast<NMHDR *>(lParam);
    if (hdr->code == TTN_GETDISPINFOA) {
      auto *di = reinterpret_cast<NMTTDISPINFOA *>(lParam);
      UINT id = UINT(hdr->idFrom);
      // With TTF_IDISHWND set, idFrom is the tool's window handle and not its control id.
      if (di->uFlags & TTF_IDISHWND) id = UINT(::GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom)));
      CString text;
      GetTipText(id, text);
      // szText holds 80 bytes with the terminator. A longer text is cut in front of a UTF-8
      // character that would be split: if one occupies bytes 78 to 80, n steps from 79 to 78.
      size_t n = std::min<size_t>(size_t(text.GetLength()), 79);
      while (n > 0 && n < size_t(text.GetLength()) && (BYTE(text[int(n)]) & 0xC0) == 0x80) --n;
      memcpy(di->szText, text.GetString(), n);
      di->szText[n] = 0;
      return 0;
    }
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CPropPageMy::OnCommand(WPARAM wParam, LPARAM lParam) {
  // A nonzero lParam means a control sent the command; menu and accelerator commands go straight
  // to the base, as does whatever OnControl declines.
  if (lParam && OnControl(LOWORD(wParam), HIWORD(wParam))) return TRUE;
  return CDialog::OnCommand(wParam, lParam);
}
