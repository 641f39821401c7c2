// The option pages built on the paint brush's page (air brush, line, curve, eraser, clone, the
// shape tools, stamp) and the water brush's page: their templates, commands, preset records
// and archive blocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <layermgr.h>

#include "paintattr.h"

// Carries each tool's settings between page members, dialog controls and the brush. SetBrush runs
// the base first and then pushes the tool's own fields through a dynamic_cast, so a null or
// different kind of brush is skipped. OnInitDialog fills the controls from the members, and
// OnControl takes user changes back into the members and on to the attached brush. Filling an edit
// raises change notifications too, so most handlers test m_bReady before they store a value.
// SerializeExtra writes its fields in a fixed order, behind the base block on the pages built on
// the paint brush's page, and limits what it reads.
IMPLEMENT_DYNCREATE(CLinePage, CPBrushPage)
IMPLEMENT_DYNCREATE(CCurvePage, CPBrushPage)
IMPLEMENT_DYNCREATE(CAirPage, CPBrushPage)
IMPLEMENT_DYNCREATE(CEraserPage, CPBrushPage)
IMPLEMENT_DYNCREATE(CClonePage, CEraserPage)
IMPLEMENT_DYNCREATE(CRectPage, CPBrushPage)
IMPLEMENT_DYNCREATE(CEllipsePage, CRectPage)
IMPLEMENT_DYNCREATE(CPolygonPage, CRectPage)
IMPLEMENT_DYNCREATE(CStampPage, CPBrushPage)
IMPLEMENT_DYNCREATE(CWaterPage, CPropPageMy)

namespace {
HWND PsItem(CDialog *page, int id) { return page->m_hWnd ? ::GetDlgItem(page->m_hWnd, id) : nullptr; }
// The result is -1 both for a missing combo and for one without a selection, so callers test for
// sel >= 0.
int PsComboSel(CDialog *page, int id) {
  HWND c = PsItem(page, id);
  return c ? int(::SendMessageA(c, CB_GETCURSEL, 0, 0)) : -1;
}
// The edit's unsigned number when its text is one.
bool PsIntIfValid(CDialog *page, int id, int *out) {
  // An empty text, a sign or a letter gives false and leaves *out alone, so a half-edited field
  // keeps the last good value. The range is left to the caller.
  char t[32] = "";
  if (!page->m_hWnd || !::GetDlgItemTextA(page->m_hWnd, id, t, sizeof t) || strspn(t, "0123456789") != strlen(t)) return false;
  *out = int(std::min<long>(strtol(t, nullptr, 10), 0x7FFFFFFF));
  return true;
}
// Setting the text sends the page an EN_CHANGE, as typing does; handlers that must not react to a
// fill check m_bReady.
void PsSetIntUpDown(HWND e, int value, int low, int high) {
  char t[16];
  snprintf(t, sizeof t, "%d", value);
  ::SetWindowTextA(e, t);
  ::SendMessageA(e, 1135, WPARAM(low), LPARAM(high));
  ::SendMessageA(e, 1127, WPARAM(low), LPARAM(value));
}
void PsArchiveInt(CArchive &ar, int &v) {
  if (ar.IsStoring())
    ar << int32_t(v);
  else
    ar >> v;
}
}  // namespace

CLinePage::CLinePage() : CPBrushPage(229) { m_nCommand = 32891; }
CCurvePage::CCurvePage() : CPBrushPage(388) { m_nCommand = 32892; }

// ---- air brush: the opacity edit sets the density; the brush paints at full opacity ----------

CAirPage::CAirPage() : CPBrushPage(219) {
  m_nCommand = 32835;
  m_nOpacity = 50;
}

void CAirPage::SetBrush(brush *b) {
  CPBrushPage::SetBrush(b);
  if (!b) return;
  // This comes after the base call, so that 100 is the opacity that stays. The page's own
  // percentage goes into the density instead.
  b->SetOpacity(100);
  if (auto *air = dynamic_cast<CAirBrush *>(b)) air->m_nDensity = m_nOpacity;
}

BOOL CAirPage::OnControl(UINT id, UINT code) {
  // Control 2000 is taken over completely, since its number means density here; the other controls
  // keep the base behaviour.
  if (id != 2000) return CPBrushPage::OnControl(id, code);
  if (code != EN_CHANGE || !m_bReady) return FALSE;
  char t[32] = "";
  ::GetDlgItemTextA(m_hWnd, 2000, t, sizeof t);
  // Text that is empty or not purely digits keeps the previous value: "70" sets 70, while "7x"
  // changes nothing.
  if (*t && strspn(t, "0123456789") == strlen(t)) m_nOpacity = int(std::min<long>(strtol(t, nullptr, 10), 0x7FFFFFFF));
  ControlsToMembers();
  if (m_pBrush) {
    // Full opacity is set again after ControlsToMembers, and the density takes the new value.
    m_pBrush->SetOpacity(100);
    if (auto *air = dynamic_cast<CAirBrush *>(m_pBrush)) air->m_nDensity = m_nOpacity;
  }
  return TRUE;
}

// ---- eraser (and the clone page, which keeps its style in the same place) -------------------

CEraserPage::CEraserPage() : CPBrushPage(384) { m_nCommand = 32896; }
CEraserPage::CEraserPage(UINT templateId) : CPBrushPage(templateId) {}

void CEraserPage::SetBrush(brush *b) {
  CPBrushPage::SetBrush(b);
  if (auto *e = dynamic_cast<CEraseBrush *>(b)) e->action = action;
}

void CEraserPage::SerializeExtra(CArchive &ar) {
  CPBrushPage::SerializeExtra(ar);
  PsArchiveInt(ar, action);
  // The combo has six entries, so an archived 9 becomes 5 and a negative value 0.
  if (!ar.IsStoring()) action = std::clamp(action, 0, 5);
}

void CEraserPage::GetTipText(UINT id, CString &text) {
  if (id == 1168)
    text = PaintUiText(10325);
  else
    CPBrushPage::GetTipText(id, text);
}

BOOL CEraserPage::OnInitDialog() {
  CPBrushPage::OnInitDialog();
  // Cleared again after the base call, so that the combo is filled with the handlers quiet.
  m_bReady = 0;
  if (HWND c = PsItem(this, 1168)) {
    ::SendMessageA(c, CB_RESETCONTENT, 0, 0);
    // The row number is the stored action, so the order of this table is part of the archive's
    // meaning. Row 4 shows text 10152 and row 5 shows 10151, out of numeric order.
    static const UINT kActions[6] = {10214, 10148, 10149, 10150, 10152, 10151};
    for (UINT sid : kActions) ::SendMessageA(c, CB_ADDSTRING, 0, LPARAM(PaintUiText(sid)));
    ::SendMessageA(c, CB_SETCURSEL, WPARAM(action), 0);
  }
  m_bReady = 1;
  return TRUE;
}

BOOL CEraserPage::OnControl(UINT id, UINT code) {
  if (id == 1168 && code == CBN_SELCHANGE) {
    if (m_bReady) {
      int sel = PsComboSel(this, 1168);
      // Without a selection the old action stays, and the brush is simply given it again.
      if (sel >= 0) action = sel;
      if (auto *e = dynamic_cast<CEraseBrush *>(m_pBrush)) e->action = action;
    }
    return TRUE;
  }
  return CPBrushPage::OnControl(id, code);
}

CClonePage::CClonePage() : CEraserPage(390) { m_nCommand = 32902; }

void CClonePage::SetBrush(brush *b) {
  // The paint brush page's version is called directly, past the eraser's, because action means the
  // clone style here. The archive block is still the inherited one.
  CPBrushPage::SetBrush(b);
  // The brush knows two styles, so a nonzero action counts as 1.
  if (auto *c = dynamic_cast<CClone *>(b)) c->style = action != 0 ? 1 : 0;
}

void CClonePage::GetTipText(UINT id, CString &text) {
  if (id == 1157)
    text = PaintUiText(10326);
  else
    CPBrushPage::GetTipText(id, text);
}

BOOL CClonePage::OnInitDialog() {
  CPBrushPage::OnInitDialog();
  if (HWND c = PsItem(this, 1157)) {
    ::SendMessageA(c, CB_RESETCONTENT, 0, 0);
    // Row 0 is style 0 and row 1 is style 1; the order must stay as it is.
    for (const char *t : {"Common", "Artistic"}) ::SendMessageA(c, CB_ADDSTRING, 0, LPARAM(t));
    ::SendMessageA(c, CB_SETCURSEL, WPARAM(action), 0);
  }
  m_bReady = 1;
  return TRUE;
}

BOOL CClonePage::OnControl(UINT id, UINT code) {
  if (id == 1157 && code == CBN_SELCHANGE) {
    if (m_bReady) {
      int sel = PsComboSel(this, 1157);
      if (sel >= 0) action = sel;
      if (auto *c = dynamic_cast<CClone *>(m_pBrush)) c->style = action != 0 ? 1 : 0;
    }
    return TRUE;
  }
  return CPBrushPage::OnControl(id, code);
}

// ---- rectangle, ellipse, polygon ----------------------------------------------------------

CRectPage::CRectPage() : CPBrushPage(378) { m_nCommand = 32894; }
// For the ellipse and polygon pages, which share the style handling and differ in template and
// command.
CRectPage::CRectPage(UINT templateId, UINT command) : CPBrushPage(templateId) { m_nCommand = command; }
CEllipsePage::CEllipsePage() : CRectPage(386, 32895) {}
CPolygonPage::CPolygonPage() : CRectPage(372, 32898) {}

void CRectPage::SetBrush(brush *b) {
  CPBrushPage::SetBrush(b);
  if (auto *r = dynamic_cast<CRectBrush *>(b)) r->m_nStyle = m_nStyle;
}

void CRectPage::SerializeExtra(CArchive &ar) {
  CPBrushPage::SerializeExtra(ar);
  PsArchiveInt(ar, m_nStyle);
  // The limits match the three entries OnInitDialog adds to control 1157.
  if (!ar.IsStoring()) m_nStyle = std::clamp(m_nStyle, 0, 2);
}

void CRectPage::GetTipText(UINT id, CString &text) {
  if (id == 1157)
    text = PaintUiText(10329);
  else
    CPBrushPage::GetTipText(id, text);
}

BOOL CRectPage::OnInitDialog() {
  CPBrushPage::OnInitDialog();
  if (HWND c = PsItem(this, 1157)) {
    ::SendMessageA(c, CB_RESETCONTENT, 0, 0);
    for (const char *t : {"Outlined", "Filled by foreground", "Filled by background"})
      ::SendMessageA(c, CB_ADDSTRING, 0, LPARAM(t));
    ::SendMessageA(c, CB_SETCURSEL, WPARAM(m_nStyle), 0);
  }
  return TRUE;
}

BOOL CRectPage::OnControl(UINT id, UINT code) {
  if (id == 1157 && code == CBN_SELCHANGE) {
    if (m_bReady) {
      int sel = PsComboSel(this, 1157);
      if (sel >= 0) m_nStyle = sel;
      if (auto *r = dynamic_cast<CRectBrush *>(m_pBrush)) r->m_nStyle = m_nStyle;
    }
    return TRUE;
  }
  return CPBrushPage::OnControl(id, code);
}

// ---- stamp ----------------------------------------------------------------------------------

CStampPage::CStampPage() : CPBrushPage(101) {
  m_nCommand = 33080;
  m_nOpacity = 50;
}

CStampPage::~CStampPage() { FreeThumbnails(); }

void CStampPage::FreeThumbnails() {
  for (HBITMAP b : thumbnails)
    if (b) ::DeleteObject(b);
  thumbnails.clear();
}

// What the page holds of a stamp brush: scale, opacity, file and stamp, gap, style.
void CStampPage::HandStampSettings(brush *b) {
  auto *s = dynamic_cast<CStampBrush *>(b);
  if (!s) return;
  s->SetScale(BrushScale());
  s->SetOpacity(m_nOpacity);
  s->SetStampFile(stampFile, selectedStamp);
  // The brush holds the square of the gap: a gap of 12 is handed over as 144, and GetFromBrush
  // takes the root again.
  s->gap2 = gap * gap;
  s->style = style;
}

void CStampPage::SetBrush(brush *b) {
  CPBrushPage::SetBrush(b);
  HandStampSettings(b);
}

void CStampPage::GetFromBrush(brush *b) {
  CPBrushPage::GetFromBrush(b);
  auto *s = dynamic_cast<CStampBrush *>(b);
  if (!s) return;
  // Values taken from a brush are brought into the ranges of the page's controls, so a scale of 2
  // becomes 5.
  scale = std::clamp(s->scale, 5, 300);
  selectedStamp = s->selectedStamp;
  stampFile = s->GetStampFile();
  style = std::clamp(s->style, 0, 3);
  // The root is rounded down: 144 gives 12 and 150 also gives 12. A negative square is raised to 0
  // first, and the result is at least 1.
  gap = std::max(int(std::sqrt(double(std::max(s->gap2, 0)))), 1);
  // The settings came from another brush, so the page's own stamp brush has to be brought in line.
  if (m_pBrush && m_pBrush != b) HandStampSettings(m_pBrush);
}

BOOL CStampPage::OnInitDialog() {
  m_bReady = 0;
  // the base takes the custom-width flag for its width; here it is the size choice
  const int custom = m_bCustomSize ? 1 : 0, keptScale = scale;
  CPBrushPage::OnInitDialog();
  // Cleared a second time in case the base set it, because the edits filled below send EN_CHANGE.
  m_bReady = 0;
  m_bCustomSize = custom;
  scale = keptScale;  // the base filled 1260 with its custom width
  gap = std::clamp(gap, 1, 250);
  scale = std::clamp(scale, 5, 300);
  if (HWND e = PsItem(this, 2000)) PsSetIntUpDown(e, m_nOpacity, 1, 100);
  if (HWND e = PsItem(this, 1213)) PsSetIntUpDown(e, gap, 1, 250);
  if (HWND e = PsItem(this, 1260)) PsSetIntUpDown(e, scale, 5, 300);
  UpdateWidthRadios();
  if (HWND l = PsItem(this, 1348)) ::SendMessageA(l, 1134, 0, 0);
  // LoadStampFile assigns stampFile and still reads its path argument afterwards, so it must be
  // given a copy and not the member's own text.
  const CString file = stampFile;
  LoadStampFile(file.IsEmpty() ? nullptr : file.GetString(), selectedStamp, FALSE);
  if (HWND c = PsItem(this, 1157)) {
    // The texts are added when the list is still empty, so that they do not appear twice.
    if (::SendMessageA(c, CB_GETCOUNT, 0, 0) <= 0)
      for (const char *t : {"Constant", "Incremental", "Random", "Angular"}) ::SendMessageA(c, CB_ADDSTRING, 0, LPARAM(t));
    ::SendMessageA(c, CB_SETCURSEL, WPARAM(style), 0);
  }
  m_bReady = 1;
  return TRUE;
}

BOOL CStampPage::OnControl(UINT id, UINT code) {
  auto *s = dynamic_cast<CStampBrush *>(m_pBrush);
  switch (id) {
    case 1111:
    case 1206:
      if (code != BN_CLICKED) return FALSE;
      if (m_bReady) {
        // 1206 is the custom size and 1111 the standard one. The brush gets its scale after the
        // flag has changed.
        m_bCustomSize = id == 1206;
        UpdateWidthRadios();
        if (s) s->SetScale(BrushScale());
      }
      return TRUE;
    case 1260:
      if (code != EN_CHANGE) return FALSE;
      // A typed 2 is stored as 5 and 900 as 300, while the text in the edit stays as typed.
      if (PsIntIfValid(this, 1260, &scale)) scale = std::clamp(scale, 5, 300);
      // The scale is remembered in both modes, but reaches the brush from here just in custom
      // mode.
      if (s && m_bCustomSize) s->SetScale(scale);
      return TRUE;
    case 1213:
      if (code != EN_CHANGE) return FALSE;
      if (m_bReady && PsIntIfValid(this, 1213, &gap)) {
        gap = std::clamp(gap, 1, 250);
        if (s) s->gap2 = gap * gap;
      }
      return TRUE;
    case 1157:
      if (code != CBN_SELCHANGE) return FALSE;
      if (m_bReady) {
        const int sel = PsComboSel(this, 1157);
        // A selection outside the four styles leaves the old style in place.
        if (sel >= 0 && sel <= 3) style = sel;
        if (s) s->style = style;
      }
      return TRUE;
    case 1348:
      if (code != 1 && code != CBN_SELCHANGE) return FALSE;
      if (m_bReady) {
        const int sel = PsComboSel(this, 1348);
        if (sel >= 0) {
          // The row number serves as the layer number in the stamp file.
          selectedStamp = sel;
          if (s) s->SelectStamp(sel);
        }
      }
      return TRUE;
    default:
      return CPBrushPage::OnControl(id, code);
  }
}

void CStampPage::LoadPreset() {
  // As in OnInitDialog, the size choice and the scale have to outlive the base call, which uses
  // control 1260 for a width.
  const int custom = m_bCustomSize ? 1 : 0, keptScale = scale;
  CPBrushPage::LoadPreset();
  m_bCustomSize = custom;
  scale = keptScale;  // the base filled 1260 with the preset's width
  UpdateWidthRadios();
  if (HWND e = PsItem(this, 1260)) PsSetIntUpDown(e, scale, 5, 300);
  // The brush gets its scale last, when both members are back in place.
  if (auto *s = dynamic_cast<CStampBrush *>(m_pBrush)) s->SetScale(BrushScale());
}

// Replaces the page's stamp file, its thumbnails and the list rows. An empty path clears the list.
// An index of -1 asks for the layer that is active in the file.
void CStampPage::LoadStampFile(LPCSTR path, int index, BOOL reading) {
  (void)reading;  // the layered reader takes no flag of its own here
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  stampFile = path && *path ? RelativeStampPath(path) : CString();
  HWND list = PsItem(this, 1348);
  if (list) ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
  // The rows were given these bitmap handles, so the list is emptied before the bitmaps are
  // deleted.
  FreeThumbnails();
  CLayersManager *stack = stampFile.IsEmpty() ? nullptr : ReadStampFile(FullStampPath(path));
  // Nothing to read, or the reading failed: the list stays empty, selectedStamp keeps its value,
  // and the cursor is put back.
  if (!stack) {
    ::SetCursor(old);
    return;
  }
  const int count = stack->GetLayerCount();
  if (list) {
    // each layer as the stack renders it, in a strip of the list's size less 4 pixels a side
    RECT wr;
    ::GetWindowRect(list, &wr);
    // A very small list would give zero or a negative size, hence the minimum of 1.
    const int tw = std::max<int>(wr.right - wr.left - 8, 1), th = std::max<int>(wr.bottom - wr.top - 8, 1);
    // the picture fitted into the strip's frame, the stamp file's proportions kept
    const long long W = std::max(stack->Width(), 1), H = std::max(stack->Height(), 1);
    // Cross-multiplying compares the proportions without fractions. In a 100 by 50 strip, a 300 by
    // 100 picture gives 15000 > 10000, so the width is filled and the height is 100 * 100 / 300 =
    // 33. The 64-bit type leaves room for the products.
    const RECT target = W * th > H * tw ? RECT{0, 0, tw, LONG(std::max<long long>(H * tw / W, 1))}
                                        : RECT{0, 0, LONG(std::max<long long>(W * th / H, 1)), th};
    for (int i = 0; i < count; ++i) {
      HBITMAP picture = nullptr, strip = nullptr;
      stack->DrawLayerThumbnail(&target, &picture, stack->GetLayerAt(i), ::GetSysColor(COLOR_BTNFACE), RGB(0, 0, 0));
      if (picture) {
        strip = MakeComboImageStrip(picture, tw, th);
        ::DeleteObject(picture);
      }
      // A failed picture is stored as null, so that position i keeps belonging to layer i; the
      // loop below indexes by layer.
      thumbnails.push_back(strip);
    }
    for (int i = 0; i < count; ++i) {
      std::string text = "Stamp#";
      text += stack->GetLayerAt(i)->GetName().str();
      const int pos = int(::SendMessageA(list, CB_ADDSTRING, 0, LPARAM(text.c_str())));
      if (pos < 0) continue;
      ::SendMessageA(list, CB_SETITEMDATA, WPARAM(pos), LPARAM(i));
      if (thumbnails[size_t(i)]) ::SendMessageA(list, 1133, WPARAM(pos), LPARAM(thumbnails[size_t(i)]));
    }
    ::SendMessageA(list, 1131, WPARAM(count), 0);
  }
  if (count > 0) {
    // The active layer is asked for before the limits are applied, since clamping would turn -1
    // into 0.
    if (index == -1) index = stack->GetLayerIndex(stack->GetActiveLayer());
    // With 4 layers, an index of 9 becomes 3.
    index = std::clamp(index, 0, count - 1);
    if (list) ::SendMessageA(list, CB_SETCURSEL, WPARAM(index), 0);
  }
  selectedStamp = index;
  // The layers and their names belong to the stack, so it is released after the list is complete.
  stack->Release();
  // File and stamp go to the brush together, once the index fits the file.
  if (auto *s = dynamic_cast<CStampBrush *>(m_pBrush)) s->SetStampFile(stampFile, selectedStamp);
  ::SetCursor(old);
}

BOOL CStampPage::SetBarTips() {
  if (m_pAttributes) m_pAttributes->SetBarTip(1, 10381);
  return TRUE;
}

void CStampPage::SerializeExtra(CArchive &ar) {
  CPBrushPage::SerializeExtra(ar);
  PsArchiveInt(ar, gap);
  PsArchiveInt(ar, style);
  PsArchiveInt(ar, scale);
  PsArchiveInt(ar, selectedStamp);
  if (ar.IsStoring())
    ar << stampFile;
  else
    ar >> stampFile;
  // The gap is limited in both directions; when storing, this happens after the value has been
  // written.
  gap = std::clamp(gap, 1, 250);
  if (!ar.IsStoring()) {
    scale = std::clamp(scale, 5, 300);
    style = std::clamp(style, 0, 3);
    // -1 is kept, as it stands for the file's active layer. The upper limit is applied in
    // LoadStampFile, where the layer count is known.
    if (selectedStamp < -1) selectedStamp = -1;
  }
}

void CStampPage::GetTipText(UINT id, CString &text) {
  if (id == 1157)
    text = PaintUiText(10383);
  else if (id == 1213)
    text = PaintUiText(10384);
  else if (id == 1348) {
    if (stampFile.IsEmpty()) {
      text = PaintUiText(10385);
    } else {
      std::string f = stampFile.str();
      // The tip shows the bare file name: "stamps\leaf.v2.png" becomes "leaf.v2", as just the last
      // dot ends it.
      size_t slash = f.find_last_of("\\/");
      if (slash != std::string::npos) f = f.substr(slash + 1);
      size_t dot = f.rfind('.');
      if (dot != std::string::npos) f = f.substr(0, dot);
      text = f.c_str();
    }
  } else {
    CPBrushPage::GetTipText(id, text);
  }
}

// ---- water brush ------------------------------------------------------------------------------

CWaterPage::CWaterPage() : CPropPageMy(368) { m_nCommand = 32903; }

void CWaterPage::SetBrush(brush *b) {
  CPropPageMy::SetBrush(b);
  if (!b) return;
  // The width is applied with the default edge.
  b->SetSize(width, &kDefaultBrushEdge);
  if (auto *w = dynamic_cast<CWaterBrush *>(b)) {
    w->SetStrength(strength);
    w->mode = mode;
  }
}

void CWaterPage::SerializeExtra(CArchive &ar) {
  // This order is the archive format. The base version is not called, so the block holds these six
  // integers without m_nMode.
  int *v[6] = {&width, &strength, &mode, &isCustom, &standardIndex, &customWidth};
  for (int *p : v) PsArchiveInt(ar, *p);
  strength = std::clamp(strength, 1, 10);
  customWidth = std::clamp(customWidth, 1, 99);
  if (!ar.IsStoring()) {
    // After reading, values are forced into range; standardIndex especially must stay within 0 to
    // 5, as it indexes kStdWidths.
    width = std::clamp(width, 1, 200);
    mode = std::clamp(mode, 0, 1);
    standardIndex = std::clamp(standardIndex, 0, 5);
  }
}

BOOL CWaterPage::OnInitDialog() {
  CPropPageMy::OnInitDialog();
  strength = std::clamp(strength, 1, 10);
  mode = std::clamp(mode, 0, 1);
  if (HWND types = PsItem(this, 1234)) {
    // the two types' pictures, made once for the process as the tip shapes' are
    static HBITMAP pictures[2] = {};
    static const UINT kBitmaps[2] = {32325, 32324}, kNames[2] = {10092, 10093};
    ::SendMessageA(types, 1134, 0, 0);
    ::SendMessageA(types, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 2; ++i) {
      // The text before "#" is fixed, and the shown name behind it comes from the text table. Row
      // 0 is mode 0 and row 1 is mode 1.
      const std::string text = std::string(i ? "Smear" : "Drop") + "#" + PaintUiText(kNames[i]);
      ::SendMessageA(types, CB_ADDSTRING, 0, LPARAM(text.c_str()));
      if (!pictures[i])
        if (HBITMAP b = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kBitmaps[i]))) {
          pictures[i] = MakeButtonFaceBitmap(b);
          ::DeleteObject(b);
        }
      if (pictures[i]) ::SendMessageA(types, 1133, WPARAM(i), LPARAM(pictures[i]));
    }
    ::SendMessageA(types, 1131, 2, 0);
    ::SendMessageA(types, CB_SETCURSEL, WPARAM(mode), 0);
  }
  if (HWND name = PsItem(this, 1204)) ::SetWindowTextA(name, PaintUiText(mode ? 10093 : 10092));
  if (HWND e = PsItem(this, 1213)) PsSetIntUpDown(e, strength, 1, 10);
  customWidth = std::clamp(customWidth, 1, 99);
  if (HWND widths = PsItem(this, 112)) {
    ::SendMessageA(widths, CB_RESETCONTENT, 0, 0);
    for (const char *t : CPBrushPage::kStdWidthImages) ::SendMessageA(widths, CB_ADDSTRING, 0, LPARAM(t));
    ::SendMessageA(widths, 1131, 6, 8);
  }
  // a width that is none of the standard ones is the custom width
  const int standard = CPBrushPage::StdWidthIndex(width);
  // A negative index means that the width is not a standard one. A standard width moves the list's
  // selection unless the custom choice is already on.
  if (standard < 0) {
    isCustom = 1;
    customWidth = std::clamp(width, 1, 99);
  } else if (!isCustom) {
    standardIndex = standard;
  }
  standardIndex = std::clamp(standardIndex, 0, 5);
  if (HWND e = PsItem(this, 1260)) PsSetIntUpDown(e, customWidth, 1, 99);
  if (HWND widths = PsItem(this, 112)) ::SendMessageA(widths, CB_SETCURSEL, WPARAM(standardIndex), 0);
  UpdateWidthControls();
  // Set last, so that the fills above do not come back as user changes.
  m_bReady = 1;
  return TRUE;
}

void CWaterPage::UpdateWidthControls() {
  if (!m_hWnd) return;
  ::CheckDlgButton(m_hWnd, 1206, isCustom ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(m_hWnd, 1111, isCustom ? BST_UNCHECKED : BST_CHECKED);
  // The edit and the width list exclude each other: one of them is enabled according to isCustom.
  if (HWND e = PsItem(this, 1260)) ::EnableWindow(e, isCustom != 0);
  if (HWND l = PsItem(this, 112)) ::EnableWindow(l, isCustom == 0);
}

void CWaterPage::WidthToBrush() {
  if (m_pBrush) m_pBrush->SetSize(width, &kDefaultBrushEdge);
}

BOOL CWaterPage::OnControl(UINT id, UINT code) {
  switch (id) {
    case 1260:
      if (code != EN_CHANGE) return FALSE;
      if (m_bReady && PsIntIfValid(this, 1260, &customWidth)) {
        customWidth = std::clamp(customWidth, 1, 99);
        // In standard mode the typed number is just remembered, for the moment the custom choice
        // is switched on.
        if (isCustom) width = customWidth, WidthToBrush();
      }
      return TRUE;
    case 112:
      if (code != 1 && code != CBN_SELCHANGE) return FALSE;
      if (m_bReady) {
        const int sel = PsComboSel(this, 112);
        // The three steps all depend on the range test, which keeps the index inside kStdWidths.
        if (sel >= 0 && sel <= 5) standardIndex = sel, width = CPBrushPage::kStdWidths[sel], WidthToBrush();
      }
      return TRUE;
    case 1206:
    case 1111:
      if (code != BN_CLICKED) return FALSE;
      if (m_bReady) {
        isCustom = id == 1206;
        // The edit is read again on the switch, so the number it shows is the one applied; invalid
        // text keeps the former value.
        if (isCustom) PsIntIfValid(this, 1260, &customWidth);
        customWidth = std::clamp(customWidth, 1, 99);
        width = isCustom ? customWidth : CPBrushPage::kStdWidths[standardIndex];
        UpdateWidthControls();
        // The brush is told after width has been chosen from the custom number or the standard
        // table.
        WidthToBrush();
      }
      return TRUE;
    case 1213:
      if (code != EN_CHANGE) return FALSE;
      if (m_bReady && PsIntIfValid(this, 1213, &strength)) {
        // A typed 25 becomes 10 and 0 becomes 1 before the brush gets it.
        strength = std::clamp(strength, 1, 10);
        if (auto *w = dynamic_cast<CWaterBrush *>(m_pBrush)) w->SetStrength(strength);
      }
      return TRUE;
    case 1234:
      if (code != 1 && code != CBN_SELCHANGE) return FALSE;
      if (m_bReady) {
        const int sel = PsComboSel(this, 1234);
        // Without a selection the combo gives -1, and mode, label and brush stay unchanged.
        if (sel == 0 || sel == 1) {
          mode = sel;
          if (HWND name = PsItem(this, 1204)) ::SetWindowTextA(name, PaintUiText(mode ? 10093 : 10092));
          if (auto *w = dynamic_cast<CWaterBrush *>(m_pBrush)) w->mode = mode;
        }
      }
      return TRUE;
  }
  return CPropPageMy::OnControl(id, code);
}

void CWaterPage::GetTipText(UINT id, CString &text) {
  // These two controls have their own text on this page; the rest is looked up in the base table.
  if (id == 1213)
    text = PaintUiText(10327);
  else if (id == 1234)
    text = PaintUiText(10328);
  else
    CPropPageMy::GetTipText(id, text);
}
