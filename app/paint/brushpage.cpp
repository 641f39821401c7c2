// The paint brush's option page, the base of the option pages of the paint-brush family:
// insert-result mode, opacity, tip shape, width, edge, paper and the named presets.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <layernames.h>

#include "paintattr.h"

// Keeps one set of brush options in step between the dialog's controls, the page's members and the
// attached brush. OnControl carries a user's change from a control into the members and on to the
// brush, SetBrush pushes the members out to a brush, and GetFromBrush takes parameters and blend
// mode back. AddPreset and LoadPreset move the same members into and out of preset records, whose
// pointers the preset list holds as item data. m_bReady gates the flow: while it is zero, width,
// edge and opacity notices are ignored, so code may fill those controls without the members being
// read back.
IMPLEMENT_DYNCREATE(CPBrushPage, CPropPageMy)

const int CPBrushPage::kStdWidths[6] = {1, 3, 5, 7, 9, 11};
const char *const CPBrushPage::kStdWidthImages[6] = {"Pen_w1", "Pen_w3", "Pen_w5", "Pen_w7", "Pen_w9", "Pen_w11"};

// Returns -1 for a width that is not a standard one, which callers take to mean a custom width: 5
// gives 2, 4 gives -1.
int CPBrushPage::StdWidthIndex(int width) {
  for (int i = 5; i >= 0; --i)
    if (kStdWidths[i] == width) return i;
  return -1;
}

CPBrushPage::CPBrushPage() : CPropPageMy(380) { m_nCommand = 32889; }
// Does not set m_nCommand, so a page with its own template has to set one itself.
CPBrushPage::CPBrushPage(UINT templateId) : CPropPageMy(templateId) {}

namespace {

// Gives null until the dialog window exists, so the page's methods can be called before it is
// created.
HWND BpItem(CDialog *page, int id) { return page->m_hWnd ? ::GetDlgItem(page->m_hWnd, id) : nullptr; }
// A missing window answers 0, which is also a legal list position, so a caller that must tell the
// two apart has to test the handle first.
LRESULT BpSend(HWND w, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return w ? ::SendMessageA(w, msg, wParam, lParam) : 0; }

// The edit's unsigned number when its text is one.
bool BpIntIfValid(CDialog *page, int id, int *out) {
  HWND e = BpItem(page, id);
  if (!e) return false;
  char t[32] = "";
  ::GetWindowTextA(e, t, sizeof t);
  if (!*t) return false;
  // Digits only: a sign, a space or an empty field fails and leaves *out untouched, so the
  // caller's member keeps its last good number.
  for (const char *p = t; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  // strtol stops at the largest long on overflow and the min below holds it to int, so
  // "99999999999" becomes 2147483647 and does not wrap to a negative number.
  long v = strtol(t, nullptr, 10);
  *out = int(std::min<long>(v, 0x7FFFFFFF));
  return true;
}

// Changing an edit's text sends EN_CHANGE to the dialog before SetWindowTextA returns, so
// OnControl can run in the middle of this call. Callers that are still filling other controls need
// m_bReady at zero.
void BpSetIntUpDown(CDialog *page, int id, int value, int low, int high) {
  HWND e = BpItem(page, id);
  if (!e) return;
  char t[16];
  snprintf(t, sizeof t, "%u", unsigned(value));
  ::SetWindowTextA(e, t);
  BpSend(e, 1135, WPARAM(low), LPARAM(high));
  BpSend(e, 1127, WPARAM(low), LPARAM(value));
}

// Compares every entry with strcmp, so case counts, unlike CB_FINDSTRINGEXACT. The first of
// several equal texts wins, and -1 means none was found.
int BpFindComboString(HWND combo, const char *text) {
  int n = int(BpSend(combo, CB_GETCOUNT));
  for (int i = 0; i < n; ++i) {
    int len = int(BpSend(combo, CB_GETLBTEXTLEN, WPARAM(i)));
    if (len < 0) continue;
    // CB_GETLBTEXTLEN leaves out the terminating null that CB_GETLBTEXT writes, hence the extra
    // byte.
    std::string t(size_t(len) + 1, '\0');
    BpSend(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t.data()));
    if (strcmp(t.c_str(), text) == 0) return i;
  }
  return -1;
}

// Gives an empty string when i is -1 or past the end; ControlsToMembers relies on that to spot a
// list with nothing selected.
CString BpComboText(HWND combo, int i) {
  int len = i >= 0 ? int(BpSend(combo, CB_GETLBTEXTLEN, WPARAM(i))) : -1;
  if (len < 0) return CString();
  std::string t(size_t(len) + 1, '\0');
  BpSend(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t.data()));
  return CString(t.c_str());
}

void BpFillImageList(HWND list, const char *const *texts, int n, int style) {
  if (!list) return;
  // Resetting first keeps a second call from doubling the entries, but it also drops the
  // selection, so callers select again afterwards.
  BpSend(list, CB_RESETCONTENT);
  for (int i = 0; i < n; ++i) BpSend(list, CB_ADDSTRING, 0, LPARAM(texts[i]));
  BpSend(list, 1131, WPARAM(n), LPARAM(style));
}

// Null for a brush of another class, in which case callers skip the six paint parameters.
CPaintBrush *BpPaint(brush *b) { return dynamic_cast<CPaintBrush *>(b); }

// The text returned belongs to the FMItem behind the entry and lasts only as long as that item
// does. Null stands for no selection or an entry without an item.
const char *FileOfEntry(HWND list, int sel) {
  LRESULT d = sel >= 0 ? BpSend(list, CB_GETITEMDATA, WPARAM(sel)) : 0;
  return (d && d != CB_ERR) ? reinterpret_cast<FMItem *>(d)->file.GetString() : nullptr;
}

}  // namespace

void CPBrushPage::ClampMembers() {
  m_nOpacity = std::clamp(m_nOpacity, 1, 100);
  m_nCustomSize = std::clamp(m_nCustomSize, 1, 200);
}

// Only the control that belongs to the chosen kind of width is enabled: the edit 1260 for a custom
// width, the list 112 for a standard one.
void CPBrushPage::UpdateWidthRadios() {
  if (!m_hWnd) return;
  ::CheckDlgButton(m_hWnd, 1206, m_bCustomSize == 1 ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 1111, m_bCustomSize == 0 ? BST_CHECKED : BST_UNCHECKED);
  if (HWND e = BpItem(this, 1260)) ::EnableWindow(e, m_bCustomSize == 1);
  if (HWND l = BpItem(this, 112)) ::EnableWindow(l, m_bCustomSize == 0);
}

// The combos' selections and the mode's text into the members.
void CPBrushPage::ControlsToMembers() {
  if (!m_hWnd) return;
  // With nothing selected this stores -1 in m_nPaper.
  if (HWND p = BpItem(this, 1156)) m_nPaper = int(BpSend(p, CB_GETCURSEL));
  if (HWND m = BpItem(this, 1155)) {
    if (HWND pr = BpItem(this, 2041)) m_nPreset = int(BpSend(pr, CB_GETCURSEL));
    CString t = BpComboText(m, int(BpSend(m, CB_GETCURSEL)));
    // An empty text means no mode is selected, and the last known name is kept.
    if (!t.IsEmpty()) m_strMode = t;
  }
}

// Setting a combo box's selection by message raises no CBN_SELCHANGE, so this does not loop back
// through OnControl. Shape, widths and opacity are not covered here; callers set those themselves.
void CPBrushPage::MembersToControls() {
  if (!m_hWnd) return;
  if (HWND p = BpItem(this, 1156)) BpSend(p, CB_SETCURSEL, WPARAM(m_nPaper));
  if (HWND m = BpItem(this, 1155)) {
    if (HWND pr = BpItem(this, 2041)) BpSend(pr, CB_SETCURSEL, WPARAM(m_nPreset));
    int i = BpFindComboString(m, m_strMode);
    BpSend(m, CB_SETCURSEL, WPARAM(i < 0 ? 0 : i));
  }
}

// Size and edge reach the brush in one call, so a change to either one has to come through here.
void CPBrushPage::HandSizeToBrush() {
  if (m_pBrush) m_pBrush->SetSize(m_nSize, &m_edge);
}

void CPBrushPage::ShowShapeName() {
  HWND l = BpItem(this, 1166), s = BpItem(this, 1204);
  if (!l || !s) return;
  int sel = int(BpSend(l, CB_GETCURSEL));
  CString name;
  // The first six entries are the built-in tips, named from TipShapeTable; later ones take their
  // name from the FMItem in their item data. With nothing selected the label is cleared.
  if (sel >= 0 && sel < 6)
    name = TipShapeTable[sel].name;
  else if (sel >= 6) {
    LRESULT d = BpSend(l, CB_GETITEMDATA, WPARAM(sel));
    if (d && d != CB_ERR) name = reinterpret_cast<FMItem *>(d)->name;
  }
  ::SetWindowTextA(s, name);
}

BOOL CPBrushPage::OnInitDialog() {
  CPropPageMy::OnInitDialog();
  ClampMembers();
  if (HWND m = BpItem(this, 1155)) {
    BpSend(m, CB_SETITEMHEIGHT, WPARAM(-1), 14);
    BpSend(m, CB_RESETCONTENT);
  }
  if (HWND pr = BpItem(this, 2041)) {
    BpSend(pr, CB_RESETCONTENT);
    // This placeholder carries item data 0, which LoadPreset and RemovePreset read as "no preset
    // here".
    BpSend(pr, CB_ADDSTRING, 0, LPARAM(PaintUiText(10109)));
    BpSend(pr, CB_SETITEMDATA, 0, 0);
  }
  if (HWND l = BpItem(this, 1166)) {
    ::SetWindowLongA(l, GWL_STYLE, ::GetWindowLongA(l, GWL_STYLE) | 0x200);
    int n = int(BpSend(l, CB_GETCOUNT));
    if (m_nShape < 0) m_nShape = 0;
    // A shape position past the end of the list selects nothing, while m_nShape itself keeps its
    // value.
    BpSend(l, CB_SETCURSEL, WPARAM(m_nShape < n ? m_nShape : -1));
    ShowShapeName();
  }
  static const char *const kEdges[4] = {"Edge_0", "Edge_1", "Edge_2", "Edge_3"};
  BpFillImageList(BpItem(this, 1151), kEdges, 4, 0);
  BpFillImageList(BpItem(this, 112), kStdWidthImages, 6, 8);
  BpSend(BpItem(this, 1151), CB_SETCURSEL, WPARAM(std::clamp(m_edge.level, 0, 3)));
  if (m_nSize <= 0) m_nSize = 1, m_bCustomSize = 0;
  // A width that is not standard forces custom mode: a stored size of 4 with m_bCustomSize 0
  // switches it to 1 and puts 4 in the edit.
  if (m_bCustomSize == 0 && StdWidthIndex(m_nSize) < 0) m_bCustomSize = 1;
  if (m_bCustomSize == 1) m_nCustomSize = m_nSize;
  m_nCustomSize = std::clamp(m_nCustomSize, 1, 200);
  BpSetIntUpDown(this, 1260, m_nCustomSize, 1, 200);
  BpSetIntUpDown(this, 2000, m_nOpacity, 1, 100);
  UpdateWidthRadios();
  // A custom width has no index, so the list of standard widths falls back to its first entry.
  m_nStdSize = std::max(StdWidthIndex(m_nSize), 0);
  BpSend(BpItem(this, 112), CB_SETCURSEL, WPARAM(m_nStdSize));
  if (!m_presets.empty()) {
    if (HWND pr = BpItem(this, 2041)) {
      // Existing presets replace the placeholder. Each entry points at its record, so the position
      // in the list need not match the one in m_presets.
      BpSend(pr, CB_RESETCONTENT);
      for (PREDEFITEM *p : m_presets) {
        int pos = int(BpSend(pr, CB_ADDSTRING, 0, LPARAM(p->name.GetString())));
        if (pos >= 0) BpSend(pr, CB_SETITEMDATA, WPARAM(pos), LPARAM(p));
      }
      BpSend(pr, CB_SETCURSEL, 0);
    }
  }
  // The name has to be set before SetGrayMode, which finds the selection by m_strMode.
  m_strMode = GetBlendModeName(m_nMode);
  SetGrayMode(FALSE);
  MembersToControls();
  // Turned on last, once all controls show the members' values.
  m_bReady = 1;
  return TRUE;
}

// Rebuilds the mode list and keeps the selection by name. Grey leaves out the last group, so its
// list has 13 modes and 3 separators against 17 and 4 in colour. A mode that is no longer listed
// gives way to the first entry, and the resulting mode goes to the brush.
void CPBrushPage::SetGrayMode(BOOL grey) {
  HWND m = BpItem(this, 1155);
  if (!m) return;
  // Copied first because ControlsToMembers may overwrite m_strMode from the list.
  CString remembered = m_strMode;
  if (m_bReady) ControlsToMembers();
  BpSend(m, CB_RESETCONTENT);
  static const int kGroups[5][4] = {{0, 9, -1, -1}, {7, 8, 10, 12}, {15, 16, -1, -1}, {1, 2, 13, 14}, {3, 4, 5, 6}};
  static const int kGroupSizes[5] = {2, 5, 2, 4, 4};
  for (int g = 0; g < (grey ? 4 : 5); ++g) {
    for (int k = 0; k < kGroupSizes[g]; ++k) {
      // The second group has five modes but a row holds four, so its fifth, code 11, is supplied
      // here. The -1 fillers are never reached, as kGroupSizes bounds the loop.
      int code = g == 1 && k == 4 ? 11 : kGroups[g][k];
      BpSend(m, CB_ADDSTRING, 0, LPARAM(GetBlendModeName(code).GetString()));
    }
    if (g < (grey ? 3 : 4)) BpSend(m, CB_ADDSTRING, 0, LPARAM("_"));
  }
  int i = BpFindComboString(m, remembered);
  if (i < 0) i = 0;
  BpSend(m, CB_SETCURSEL, WPARAM(i));
  m_strMode = BpComboText(m, i);
  m_nMode = GetBlendModeByName(m_strMode);
  if (m_bReady) MembersToControls();
  if (m_pBrush) m_pBrush->SetMode(m_nMode);
}

// Null still reaches the base class but nothing else is done. Shape and paper are taken from the
// lists' selections rather than from m_nShape and m_nPaper, so the lists must be up to date before
// this is called.
void CPBrushPage::SetBrush(brush *b) {
  CPropPageMy::SetBrush(b);
  if (!b) return;
  b->SetSize(m_nSize, &m_edge);
  b->SetOpacity(m_nOpacity);
  if (CPaintBrush *pb = BpPaint(b)) {
    // The six parameters have no names in m_params, only positions. The same order is used in
    // GetFromBrush, AddPreset and LoadPreset and must change in all of them together.
    int *dst[6] = {&pb->m_nHueVariation, &pb->m_nValueVariation, &pb->m_nSaturationVariation,
                   &pb->m_nAngle,        &pb->m_nAngleMode,      &pb->m_nLogic};
    for (int k = 0; k < 6; ++k) *dst[k] = m_params[k];
  }
  if (HWND l = BpItem(this, 1166)) {
    int sel = int(BpSend(l, CB_GETCURSEL));
    if (sel >= 0) b->SetShape(sel, FileOfEntry(l, sel));
  }
  if (HWND p = BpItem(this, 1156)) {
    int sel = int(BpSend(p, CB_GETCURSEL));
    if (sel >= 0) {
      const char *f = FileOfEntry(p, sel);
      // An entry without a file means no paper, sent as position 0 with a null name.
      if (f)
        b->SetPaper(sel, f);
      else
        b->SetPaper(0, nullptr);
    }
  }
}

void CPBrushPage::GetFromBrush(brush *b) {
  CPropPageMy::GetFromBrush(b);
  if (CPaintBrush *pb = BpPaint(b)) {
    const int src[6] = {pb->m_nHueVariation, pb->m_nValueVariation, pb->m_nSaturationVariation,
                        pb->m_nAngle,        pb->m_nAngleMode,      pb->m_nLogic};
    for (int k = 0; k < 6; ++k) m_params[k] = src[k];
  }
  m_strMode = GetBlendModeName(m_nMode);
  if (HWND m = BpItem(this, 1155)) {
    int i = BpFindComboString(m, m_strMode);
    // The mode may be absent from the list, for instance in grey mode; name and code then follow
    // the first entry so that they agree with what is shown.
    if (i < 0) i = 0;
    BpSend(m, CB_SETCURSEL, WPARAM(i));
    m_strMode = BpComboText(m, i);
    m_nMode = GetBlendModeByName(m_strMode);
  }
  // When the values come from a different brush, the page's own brush is brought into line with
  // what the page now shows.
  if (b && m_pBrush && m_pBrush != b) {
    if (CPaintBrush *mine = BpPaint(m_pBrush)) {
      int *dst[6] = {&mine->m_nHueVariation, &mine->m_nValueVariation, &mine->m_nSaturationVariation,
                     &mine->m_nAngle,        &mine->m_nAngleMode,      &mine->m_nLogic};
      for (int k = 0; k < 6; ++k) *dst[k] = m_params[k];
    }
    m_pBrush->SetMode(m_nMode);
  }
}

// Copies everything but the level, which belongs to the edge list 1151, and then sends the whole
// edge to the brush.
void CPBrushPage::SetEdgeOptions(const BRUSHEDGE *edge) {
  if (!edge) return;
  m_edge.random = edge->random;
  m_edge.inPixels = edge->inPixels;
  memcpy(m_edge.pixels, edge->pixels, sizeof m_edge.pixels);
  memcpy(m_edge.percents, edge->percents, sizeof m_edge.percents);
  HandSizeToBrush();
}

void CPBrushPage::AddShape(FMItem *item) {
  // The base class goes first, because the selection it leaves in the list is what is read below.
  CPropPageMy::AddShape(item);
  HWND l = BpItem(this, 1166);
  int sel = l ? int(BpSend(l, CB_GETCURSEL)) : -1;
  if (sel >= 0) {
    m_nShape = sel;
    ShowShapeName();
  }
}

// The paper added is the one chosen: the page's paper follows, so a preset added next keeps it.
void CPBrushPage::AddPaper(FMItem *item) {
  CPropPageMy::AddPaper(item);
  HWND l = BpItem(this, 1156);
  int sel = l ? int(BpSend(l, CB_GETCURSEL)) : -1;
  if (sel >= 0) m_nPaper = sel;
}

void CPBrushPage::RemoveShape(FMItem *item) {
  CPropPageMy::RemoveShape(item);
  HWND l = BpItem(this, 1166);
  int sel = l ? int(BpSend(l, CB_GETCURSEL)) : -1;
  if (sel >= 0) {
    m_nShape = sel;
    ShowShapeName();
  }
}

void CPBrushPage::AddPreset(LPCSTR name) {
  PREDEFITEM *rec = NewPresetItem();
  if (!rec) return;
  rec->name = name ? name : "";
  // A record's index equals its place in m_presets; RemovePreset renumbers to keep that true.
  rec->index = int(m_presets.size());
  m_presets.push_back(rec);
  rec->shape = m_nShape;
  // Presets store the paper one below its list position, so position 0 is kept as -1. LoadPreset
  // adds the 1 back and OnPaperDeleted allows for it.
  rec->paper = m_nPaper - 1;
  rec->size = m_nSize;
  rec->opacity = m_nOpacity;
  rec->mode = m_nMode;
  if (auto *pb = dynamic_cast<PB_PREDEFITEM *>(rec)) {
    int *dst[6] = {&pb->hueVariation, &pb->valueVariation, &pb->saturationVariation,
                   &pb->angle,        &pb->angleMode,      &pb->logic};
    for (int k = 0; k < 6; ++k) *dst[k] = m_params[k];
    pb->edgeRandom = m_edge.random;
    pb->edgeInPixels = m_edge.inPixels;
    pb->edgeLevel = m_edge.level;
    memcpy(pb->edgePixels, m_edge.pixels, sizeof pb->edgePixels);
    memcpy(pb->edgePercents, m_edge.percents, sizeof pb->edgePercents);
  }
  if (HWND pr = BpItem(this, 2041)) {
    // The first preset pushes out the placeholder, which is the sole entry until then.
    if (m_presets.size() == 1) BpSend(pr, CB_DELETESTRING, 0);
    int pos = int(BpSend(pr, CB_ADDSTRING, 0, LPARAM(rec->name.GetString())));
    if (pos >= 0) {
      BpSend(pr, CB_SETITEMDATA, WPARAM(pos), LPARAM(rec));
      BpSend(pr, CB_SETCURSEL, WPARAM(pos));
    }
  }
  UpdateAttribBar();
}

void CPBrushPage::RemovePreset(LPCSTR name) {
  if (!name || !*name) return;
  auto it = m_presets.end();
  HWND pr = BpItem(this, 2041);
  int entry = -1;
  if (pr) {
    int sel = int(BpSend(pr, CB_GETCURSEL));
    LRESULT d = sel >= 0 ? BpSend(pr, CB_GETITEMDATA, WPARAM(sel)) : 0;
    // Names may repeat, so the selected entry is preferred if it matches; otherwise the first
    // match in the list is taken.
    if (d && d != CB_ERR && reinterpret_cast<PREDEFITEM *>(d)->name == name) entry = sel;
    for (int i = 0, n = int(BpSend(pr, CB_GETCOUNT)); entry < 0 && i < n; ++i) {
      d = BpSend(pr, CB_GETITEMDATA, WPARAM(i));
      if (d && d != CB_ERR && reinterpret_cast<PREDEFITEM *>(d)->name == name) entry = i;
    }
    if (entry < 0) return;
    PREDEFITEM *rec = reinterpret_cast<PREDEFITEM *>(BpSend(pr, CB_GETITEMDATA, WPARAM(entry)));
    it = std::find(m_presets.begin(), m_presets.end(), rec);
    // The placeholder returns before the last preset leaves, so there is an entry to select.
    if (m_presets.size() == 1) {
      int pos = int(BpSend(pr, CB_ADDSTRING, 0, LPARAM(PaintUiText(10109))));
      if (pos >= 0) BpSend(pr, CB_SETITEMDATA, WPARAM(pos), 0);
    }
    int count = int(BpSend(pr, CB_GETCOUNT));
    // Selects the following entry, or the one before if the last is going: removing entry 2 of 3
    // selects entry 1.
    int next = entry + 1 < count ? entry + 1 : entry - 1;
    BpSend(pr, CB_SETCURSEL, WPARAM(next));
    BpSend(pr, CB_DELETESTRING, WPARAM(entry));
  } else {
    it = std::find_if(m_presets.begin(), m_presets.end(), [&](PREDEFITEM *p) { return p->name == name; });
  }
  if (it == m_presets.end()) return;
  PREDEFITEM *rec = *it;
  m_presets.erase(it);
  // Records after the gap have moved down by one, so their indexes are written anew.
  for (size_t i = 0; i < m_presets.size(); ++i) m_presets[i]->index = int(i);
  // Freed only after its list entry and its place in m_presets are gone, as both hold the bare
  // pointer.
  delete rec;
  UpdateAttribBar();
}

void CPBrushPage::LoadPreset() {
  HWND pr = BpItem(this, 2041);
  int sel = pr ? int(BpSend(pr, CB_GETCURSEL)) : -1;
  LRESULT d = sel >= 0 ? BpSend(pr, CB_GETITEMDATA, WPARAM(sel)) : 0;
  if (!d || d == CB_ERR) return;
  const PREDEFITEM *rec = reinterpret_cast<PREDEFITEM *>(d);
  // the controls are filled from the record below: their notices meanwhile would read the
  // members back from controls not filled yet (the width's edit took the paper list's old
  // choice over the preset's paper)
  const auto ready = m_bReady;
  m_bReady = 0;
  m_nPreset = sel;
  m_nShape = rec->shape;
  m_nPaper = rec->paper + 1;
  m_nSize = std::clamp(rec->size, 1, 200);
  m_nOpacity = std::clamp(rec->opacity, 1, 100);
  m_nMode = rec->mode;
  // A plain record carries no parameters or edge, and the page then keeps its current ones.
  if (auto *pb = dynamic_cast<const PB_PREDEFITEM *>(rec)) {
    const int src[6] = {pb->hueVariation, pb->valueVariation, pb->saturationVariation,
                        pb->angle,        pb->angleMode,      pb->logic};
    for (int k = 0; k < 6; ++k) m_params[k] = src[k];
    m_edge.random = pb->edgeRandom;
    m_edge.inPixels = pb->edgeInPixels;
    m_edge.level = std::clamp(pb->edgeLevel, 0, 3);
    memcpy(m_edge.pixels, pb->edgePixels, sizeof m_edge.pixels);
    memcpy(m_edge.percents, pb->edgePercents, sizeof m_edge.percents);
  }
  BpSend(BpItem(this, 1151), CB_SETCURSEL, WPARAM(m_edge.level));
  m_bCustomSize = 0;
  // Size 7 is standard and selects index 3; size 12 is not, so it turns custom mode on and goes to
  // the edit.
  if (StdWidthIndex(m_nSize) < 0) {
    m_bCustomSize = 1;
    m_nCustomSize = m_nSize;
  } else {
    m_nStdSize = StdWidthIndex(m_nSize);
    BpSend(BpItem(this, 112), CB_SETCURSEL, WPARAM(m_nStdSize));
  }
  UpdateWidthRadios();
  BpSetIntUpDown(this, 1260, m_nCustomSize, 1, 200);
  BpSetIntUpDown(this, 2000, m_nOpacity, 1, 100);
  if (HWND l = BpItem(this, 1166)) {
    int n = int(BpSend(l, CB_GETCOUNT));
    if (m_nShape < 0) m_nShape = 0;
    BpSend(l, CB_SETCURSEL, WPARAM(m_nShape < n ? m_nShape : -1));
    ShowShapeName();
  }
  if (HWND m = BpItem(this, 1155)) {
    int i = BpFindComboString(m, GetBlendModeName(m_nMode));
    if (i < 0) i = 0;
    BpSend(m, CB_SETCURSEL, WPARAM(i));
    m_strMode = BpComboText(m, i);
  }
  MembersToControls();
  // Puts back the earlier value rather than 1, so loading before the page is ready does not open
  // the gate early.
  m_bReady = ready;
  // Must follow MembersToControls, since SetBrush reads the paper from the list selected there.
  SetBrush(m_pBrush);
}

// The six built-in tips are never removed, so lower positions are ignored. Positions above the
// removed one drop by one, and count - 1 is taken as the last valid position: with index 9 and
// count 9, a shape of 9 becomes 8, while with index 7 it becomes 8 - as does nothing else but 7,
// which stays 7.
void CPBrushPage::OnShapeDeleted(int index, int count) {
  if (index < 6) return;
  const int last = count - 1;
  auto adjust = [&](int &v) {
    if (v > index)
      --v;
    else if (v == index)
      v = std::min(v, last);
  };
  adjust(m_nShape);
  for (PREDEFITEM *p : m_presets) adjust(p->shape);
}

// Removing paper 3 with replacement 0 turns m_nPaper 5 into 4 and 3 into 0. Presets store one
// less, so a stored 4 becomes 3 and a stored 2 becomes -1.
void CPBrushPage::OnPaperDeleted(int index, int replacement) {
  if (index <= 0) return;
  if (m_nPaper > index)
    --m_nPaper;
  else if (m_nPaper == index)
    m_nPaper = replacement;
  for (PREDEFITEM *p : m_presets) {
    if (p->paper + 1 > index)
      --p->paper;
    else if (p->paper + 1 == index)
      p->paper = replacement - 1;
  }
}

void CPBrushPage::SerializeExtra(CArchive &ar) {
  CPropPageMy::SerializeExtra(ar);
  // The order of this array, followed by the pixels and percents, is the layout in the archive.
  // Reordering or inserting a member makes existing data load into the wrong fields.
  int *v[17] = {&m_nShape,      &m_nPaper,      &m_nPreset,     &m_nOpacity,    &m_nSize,     &m_params[0],
                &m_params[1],   &m_params[2],   &m_params[3],   &m_params[4],   &m_params[5], &m_bCustomSize,
                &m_nStdSize,    &m_nCustomSize, &m_edge.random, &m_edge.inPixels, &m_edge.level};
  for (int *p : v) {
    if (ar.IsStoring())
      ar << int32_t(*p);
    else
      ar >> *p;
  }
  for (WORD &w : m_edge.pixels) {
    if (ar.IsStoring())
      ar << w;
    else
      ar >> w;
  }
  for (WORD &w : m_edge.percents) {
    if (ar.IsStoring())
      ar << w;
    else
      ar >> w;
  }
  ClampMembers();
  if (!ar.IsStoring()) {
    // positions read from a file are held to what the lists can hold
    m_edge.level = std::clamp(m_edge.level, 0, 3);
    m_nStdSize = std::clamp(m_nStdSize, 0, 5);
    m_nSize = std::clamp(m_nSize, 1, 200);
    // Only the lower end is held, as these lists vary in length.
    if (m_nShape < 0) m_nShape = 0;
    if (m_nPaper < 0) m_nPaper = 0;
    if (m_nPreset < 0) m_nPreset = 0;
  }
}

// TRUE means the notice was handled here. Branches that change a value update the members first
// and then hand the result to the brush, if one is attached.
BOOL CPBrushPage::OnControl(UINT id, UINT code) {
  // a number typed outside the opacity's or width's range shows, once the field is left, as
  // the nearer end the brush takes
  if (code == EN_KILLFOCUS && (id == 2000 || id == 1260) && m_bReady) {
    int typed = 0;
    const int used = id == 2000 ? m_nOpacity : m_nCustomSize;
    // Typing 500 as opacity makes m_nOpacity 100 while the field still shows 500; on leaving, the
    // two differ and the field is rewritten as 100. An empty field is left alone.
    if (BpIntIfValid(this, int(id), &typed) && typed != used) BpSetIntUpDown(this, int(id), used, 1, id == 2000 ? 100 : 200);
    return TRUE;
  }
  switch (id) {
    case 1155:
      if (code != CBN_SELCHANGE) return FALSE;
      if (m_bReady) ControlsToMembers();
      // ControlsToMembers fetches only the name, so the code has to be derived from it afterwards.
      m_nMode = GetBlendModeByName(m_strMode);
      if (m_pBrush) m_pBrush->SetMode(m_nMode);
      return TRUE;
    case 2000:
      if (code != EN_CHANGE || !m_bReady) return FALSE;
      // a typed value outside the field's range counts as the nearer end
      if (BpIntIfValid(this, 2000, &m_nOpacity)) m_nOpacity = std::clamp(m_nOpacity, 1, 100);
      ControlsToMembers();
      if (m_pBrush) m_pBrush->SetOpacity(m_nOpacity);
      return TRUE;
    case 1166: {
      if (code != 1 && code != CBN_SELCHANGE) return FALSE;
      ControlsToMembers();
      UpdateAttribBar();
      ShowShapeName();
      HWND l = BpItem(this, 1166);
      int sel = int(BpSend(l, CB_GETCURSEL));
      if (sel >= 0) {
        // ControlsToMembers does not read the shape list, so the position is stored here.
        m_nShape = sel;
        if (m_pBrush) m_pBrush->SetShape(sel, FileOfEntry(l, sel));
      }
      return TRUE;
    }
    case 1156: {
      if (code != CBN_SELCHANGE) return FALSE;
      ControlsToMembers();
      UpdateAttribBar();
      HWND p = BpItem(this, 1156);
      int sel = int(BpSend(p, CB_GETCURSEL));
      if (m_pBrush && sel >= 0) {
        const char *f = FileOfEntry(p, sel);
        if (f)
          m_pBrush->SetPaper(sel, f);
        else
          m_pBrush->SetPaper(0, nullptr);
      }
      return TRUE;
    }
    case 112: {
      if ((code != 1 && code != CBN_SELCHANGE) || !m_bReady) return FALSE;
      int sel = int(BpSend(BpItem(this, 112), CB_GETCURSEL));
      if (sel < 0 || sel > 5) return TRUE;
      m_nStdSize = sel;
      ControlsToMembers();
      // The list position is turned into a width before it goes out: position 2 gives a width of
      // 5.
      m_nSize = kStdWidths[m_nStdSize];
      HandSizeToBrush();
      return TRUE;
    }
    case 1260:
      if (code != EN_CHANGE || !m_bReady) return FALSE;
      ControlsToMembers();
      if (BpIntIfValid(this, 1260, &m_nCustomSize)) m_nCustomSize = std::clamp(m_nCustomSize, 1, 200);
      // the custom width is the brush's only while "Custom" is on (the page refills the
      // disabled edit when it loads a preset of a standard width)
      if (m_bCustomSize != 1) return TRUE;
      m_nSize = m_nCustomSize;
      HandSizeToBrush();
      return TRUE;
    case 1206:
      if (code != BN_CLICKED || !m_bReady) return FALSE;
      ControlsToMembers();
      m_bCustomSize = 1;
      UpdateWidthRadios();
      MembersToControls();
      // Takes up whatever number is in the edit; if it is not valid, the last good custom width is
      // used.
      if (BpIntIfValid(this, 1260, &m_nCustomSize)) m_nCustomSize = std::clamp(m_nCustomSize, 1, 200);
      m_nSize = m_nCustomSize;
      HandSizeToBrush();
      return TRUE;
    case 1111: {
      if (code != BN_CLICKED || !m_bReady) return FALSE;
      m_bCustomSize = 0;
      int sel = int(BpSend(BpItem(this, 112), CB_GETCURSEL));
      // With nothing selected, -1 is raised to 0 and the width becomes 1.
      m_nStdSize = std::clamp(sel, 0, 5);
      ControlsToMembers();
      UpdateWidthRadios();
      m_nSize = kStdWidths[m_nStdSize];
      HandSizeToBrush();
      return TRUE;
    }
    case 1151: {
      if ((code != 1 && code != CBN_SELCHANGE) || !m_bReady) return FALSE;
      int sel = int(BpSend(BpItem(this, 1151), CB_GETCURSEL));
      if (sel >= 0) {
        m_edge.level = sel;
        ControlsToMembers();
        HandSizeToBrush();
      }
      return TRUE;
    }
    case 1021:
      if (code != BN_CLICKED) return FALSE;
      // The receiver gets the address of the page's own m_edge, not a copy. SendMessageA returns
      // only once the message has been handled.
      if (CWnd *main = AfxGetMainWnd()) ::SendMessageA(main->m_hWnd, 0x590, 0, LPARAM(&m_edge));
      return TRUE;
    default:
      return FALSE;
  }
}
