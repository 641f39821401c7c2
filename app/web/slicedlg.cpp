// The "Slice Attributes" palette: the slice tool's mode and create method, the selected
// slice's texts, position, size and file format, its format options, "Clear all" and the
// "Slice Options" dialog. One palette in the program.
#include "slicedlg.h"

#include <lvex40view.h>
#include <pixelhelp.h>
#include <uiframework.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "slicetool.h"
#include "webprep.h"
#include "webslices.h"

// Runs the one slice palette: it shows the active document's current slice and writes the user's
// edits back to that slice or to the shared settings. UpdateSliceDlg finds the slice and passes it
// through FillSliceDlg to Fill, which loads the controls with change handling switched off. In the
// other direction OnCommand sends control notifications to handlers that take an undo step, make
// the slice's record unique and only then store the value. With the "whole" setting on, format
// choices go to the settings file instead. The g_dlg pointer, the ready flags and the text step
// pair are shared by these paths.
void LvWebResources();

namespace {

// Control ids of dialog template 270. The setup, tooltip and command code find controls by these
// numbers, so they have to equal those in the template.
enum : int {
  kSdSelect = 1308,
  kSdSplit = 1309,
  kSdCreate = 1310,
  kSdErase = 1311,
  kSdMethod = 1180,
  kSdClear = 1317,
  kSdMore = 1349,
  kSdName = 1312,
  kSdUrl = 1313,
  kSdTarget = 1314,
  kSdStatus = 1315,
  kSdAlt = 1316,
  kSdX = 1318,
  kSdY = 1319,
  kSdWidth = 1320,
  kSdHeight = 1321,
  kSdFormat = 1323,
  kSdWhole = 1324,
  kSdOptimize = 1325,
};

LPCSTR SdIni() { return WebSettingsPath(); }
// A missing key gives def, so a first run without a settings file works on the defaults passed by
// the callers.
int SdInt(const char *key, int def) { return int(GetPrivateProfileIntA("SLICE OPTIONS", key, def, SdIni())); }
void SdWriteInt(const char *key, int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%d", v);
  WritePrivateProfileStringA("SLICE OPTIONS", key, b, SdIni());
}
// The buffer holds 63 characters and the terminator; a longer stored value comes back cut off.
CString SdString(const char *key, const char *def) {
  char b[64] = "";
  GetPrivateProfileStringA("SLICE OPTIONS", key, def, b, sizeof b, SdIni());
  return CString(b);
}
void SdWriteString(const char *key, const char *v) { WritePrivateProfileStringA("SLICE OPTIONS", key, v, SdIni()); }

// Both hooks stay null until the setters at the end of the file are called. Without an editor
// Optimize returns before touching the document; without an options dialog the "more" button only
// refreshes the palette.
SliceOptionsEditor g_editor = nullptr;
SliceOptionsDialog g_optionsDialog = nullptr;

// The slice whose texts the palette changed last: its first text change made the one undo
// step of that editing; later changes add none.
const CSlice *g_textStepSlice = nullptr;
// Compared together with the slice pointer, so a text change in a different document also starts a
// new undo step.
const CLvex40Doc *g_textStepDoc = nullptr;

// FromHandlePermanent finds only windows that already have a lasting MFC object, and the cast
// gives null for an active window of another class. Callers therefore have to expect null.
CLvex40View *SdActiveView() {
  HWND w = ViewHost()->ActiveImageWindow();
  return w ? dynamic_cast<CLvex40View *>(CWnd::FromHandlePermanent(w)) : nullptr;
}
CLvex40Doc *SdActiveDoc() {
  CLvex40View *v = SdActiveView();
  return v ? v->Doc() : nullptr;
}
// The manager keeps an index, not a pointer, and SelectSliceHandleIn stores -1 when nothing is
// selected. The range check turns that, or an index left beyond the end of a shortened set, into
// null.
CSlice *SdSelected(CLvex40Doc *d) {
  CLayersManager *l = d ? d->Layers() : nullptr;
  if (!l) return nullptr;
  const int i = l->CurrentSlice();
  return i >= 0 && i < int(l->Slices().size()) ? l->Slices()[size_t(i)] : nullptr;
}
// Has to run before the edit, so that the backup holds the old values. The document must not be
// null; callers get here only after SdSelected found a slice in it.
void SdRecord(CLvex40Doc *d) {
  d->CreateBackup("Edit slice options");
  d->SetModifiedFlag(TRUE);
}

// In the order of the format list's items: 0 GIF, 1 PNG, 2 JPEG. FormatItemOf is the reverse
// mapping, so the list, this table and that function have to change together.
const char *const kSdFormatWords[3] = {"gif", "png", "jpg"};

}  // namespace

// ---- the palette window ------------------------------------------------------------------------

class CSliceDlg : public CToolTipSuppDlg {
 public:
  explicit CSliceDlg(CWnd *owner) : CToolTipSuppDlg(270, owner) { LvWebResources(); }
  ~CSliceDlg() override { delete m_copy; }
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Replaces the default handling, which would end the dialog; Enter only moves the control data.
  void OnOK() override { UpdateData(TRUE); }
  // Hides the window but leaves the SHOW setting as it was, unlike WM_CLOSE and CloseSliceDlg,
  // which store 0. The dialog object stays, so ShowSliceDlg can show it again.
  void OnCancel() override { ShowWindow(SW_HIDE); }
  void GetToolTipText(UINT id, CString &text) override;
  void SetSliceMode(int mode);
  void Fill(const CSlice *slice, int width, int height);
  void FormatChosen();
  void WholeChosen();
  void Optimize();
  void TextChanged(int id, BOOL fromList);

  // m_mode is 0 to 3 in the order select, split, create, erase. m_carve is the item index in the
  // method list: 0 rectangle, 1 horizontal, 2 vertical.
  int m_mode = 0, m_carve = 0;
  // While either flag is FALSE, TextChanged ignores notifications; the format handlers look at
  // m_ready alone. Fill clears both while it writes to the controls.
  BOOL m_ready = FALSE, m_ready2 = FALSE;
  BOOL m_shown = FALSE, m_minimized = FALSE;
  // Owned by the dialog: Fill replaces it and the destructor deletes it. Null means no slice is
  // shown, and TextChanged then does nothing.
  CSlice *m_copy = nullptr;
};

namespace {
CSliceDlg *g_dlg = nullptr;
}

// Restores place, state, mode and method from the settings, fills the lists and ends with an empty
// palette. The ready flags are set last, so notifications raised during the setup change no slice.
BOOL CSliceDlg::OnInitDialog() {
  CToolTipSuppDlg::OnInitDialog();
  RECT r = {};
  ::GetWindowRect(m_hWnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int x = SdInt("X", r.left), y = SdInt("Y", r.top);
  // Keeps the whole window on the primary screen. With a width of 300 on a 1920 pixel screen, a
  // stored x of 1800 becomes 1620; a window wider than the screen starts at 0.
  x = std::max(0, std::min(x, GetSystemMetrics(SM_CXSCREEN) - w));
  y = std::max(0, std::min(y, GetSystemMetrics(SM_CYSCREEN) - h));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_shown = SdInt("SHOW", 0) != 0;
  if (SdInt("MINIMIZED", 0) == 1) {
    ::ShowWindow(m_hWnd, SW_MINIMIZE);
    m_minimized = TRUE;
  }
  m_mode = ReadSliceMode();
  m_carve = ReadSliceCarve();
  static const int icons[5][2] = {{kSdSelect, 275}, {kSdSplit, 276}, {kSdCreate, 277}, {kSdErase, 278}, {kSdClear, 295}};
  for (const auto &i : icons) SetWebButtonIcon(m_hWnd, i[0], i[1]);
  SetSliceMode(m_mode);
  HWND method = ::GetDlgItem(m_hWnd, kSdMethod);
  // The item order gives m_carve its meaning, and the index is stored as the "Carve" setting, so
  // reordering the words would change what a stored value selects.
  for (const char *t : {"rectangle", "horizontal", "vertical"}) ::SendMessageA(method, CB_ADDSTRING, 0, LPARAM(t));
  ::SendMessageA(method, CB_SETCURSEL, WPARAM(m_carve), 0);
  HWND format = ::GetDlgItem(m_hWnd, kSdFormat);
  for (const char *t : {"GIF", "PNG", "JPEG"}) ::SendMessageA(format, CB_ADDSTRING, 0, LPARAM(t));
  HWND target = ::GetDlgItem(m_hWnd, kSdTarget);
  for (const char *t : {"_top", "_self", "_parent", "_blank"}) ::SendMessageA(target, CB_ADDSTRING, 0, LPARAM(t));
  // Runs while the ready flags are still FALSE; Fill puts back the values it found, so they stay
  // FALSE until the next line.
  Fill(nullptr, 0, 0);
  m_ready = m_ready2 = TRUE;
  return TRUE;
}

void CSliceDlg::GetToolTipText(UINT id, CString &text) {
  switch (id) {
    case kSdSelect: text = "Select slice"; break;
    case kSdSplit: text = "Split"; break;
    case kSdCreate: text = "Create"; break;
    case kSdMethod: text = "Method"; break;
    case kSdErase: text = "Erase"; break;
    case kSdClear: text = "Clear all"; break;
    case kSdMore: text = "Slice options"; break;
    case kSdName: text = "Slice name"; break;
    case kSdUrl: text = "Target URL"; break;
    case kSdTarget: text = "Target frame"; break;
    case kSdStatus: text = "Alternative text"; break;
    case kSdAlt: text = "Text"; break;
    case kSdFormat: text = "Image file format"; break;
    case kSdWhole: text = "The save image  file format for all slices"; break;
    case kSdOptimize: text = "Image optimization"; break;
    default: text.Empty(); break;
  }
}

// Values outside 0 to 3 are pulled to the nearest end, so 7 becomes 3. All four buttons are set
// each time, which makes them act as one group, and the method list is enabled only for creating.
// The mode is stored even when no tool exists to receive it.
void CSliceDlg::SetSliceMode(int mode) {
  m_mode = std::clamp(mode, 0, 3);
  static const int boxes[4] = {kSdSelect, kSdSplit, kSdCreate, kSdErase};
  for (int i = 0; i < 4; ++i) CheckDlgButton(boxes[i], i == m_mode ? BST_CHECKED : BST_UNCHECKED);
  ::EnableWindow(::GetDlgItem(m_hWnd, kSdMethod), m_mode == SLICEMODE_CREATE);
  if (CSliceTool *t = GetSliceTool()) t->SetMode(m_mode);
  SdWriteInt("Mode", m_mode);
}

// Shows one slice, or clears and disables the fields for null. The copy is replaced even when
// there is no window yet; the controls are touched only after that check.
void CSliceDlg::Fill(const CSlice *slice, int width, int height) {
  delete m_copy;
  m_copy = slice ? new CSlice(*slice) : nullptr;
  if (!m_hWnd) return;
  for (int id : {kSdName, kSdUrl, kSdStatus, kSdAlt, kSdTarget, kSdWhole, kSdFormat})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), slice != nullptr);
  // Setting an edit control's text sends EN_CHANGE at once, which would reach TextChanged as if
  // the user had typed. The old values are saved rather than assumed TRUE, because OnInitDialog
  // calls this before the palette is ready.
  const BOOL ready = m_ready, ready2 = m_ready2;
  m_ready = m_ready2 = FALSE;
  const int whole = SdInt("whole", 1);
  CheckDlgButton(kSdWhole, whole == 1 ? BST_CHECKED : BST_UNCHECKED);
  // The shared format is the starting value; a shown slice's own format replaces it only when
  // "whole" is 0.
  CString word = SdString("format", "gif");
  HWND format = ::GetDlgItem(m_hWnd, kSdFormat);
  if (slice) {
    const CSliceData *d = slice->Data();
    const struct {
      int id;
      const CString *text;
    } texts[] = {{kSdName, &d->name}, {kSdUrl, &d->url}, {kSdTarget, &d->target}, {kSdStatus, &d->statusText},
                 {kSdAlt, &d->altText}};
    for (const auto &t : texts) {
      CString shown;
      GetDlgItemText(t.id, shown);
      // Equal text is not written again, since setting an edit control's text moves its caret back
      // to the start.
      if (shown != *t.text) SetDlgItemText(t.id, *t.text);
    }
    char b[16];
    std::snprintf(b, sizeof b, "%ld", long(d->rect.left));
    SetDlgItemText(kSdX, b);
    // Slice rows count from the bottom, while the field shows the distance from the top. In an
    // image 600 high, a slice with top 100 and bottom 250 shows y 350 and height 150.
    std::snprintf(b, sizeof b, "%ld", long(height) - d->rect.bottom);
    SetDlgItemText(kSdY, b);
    std::snprintf(b, sizeof b, "%ld", long(d->rect.right - d->rect.left));
    SetDlgItemText(kSdWidth, b);
    std::snprintf(b, sizeof b, "%ld", long(d->rect.bottom - d->rect.top));
    SetDlgItemText(kSdHeight, b);
    if (whole == 0) word = d->format;
    ::SendMessageA(format, CB_SETCURSEL, WPARAM(FormatItemOf(word)), 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kSdOptimize), TRUE);
  } else {
    for (int id : {kSdName, kSdUrl, kSdTarget, kSdStatus, kSdAlt, kSdX, kSdY, kSdWidth, kSdHeight}) SetDlgItemText(id, "");
    // With no slice the list keeps its present choice; the stored format is used only when nothing
    // is chosen yet.
    if (::SendMessageA(format, CB_GETCURSEL, 0, 0) < 0) ::SendMessageA(format, CB_SETCURSEL, WPARAM(FormatItemOf(word)), 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, kSdOptimize), FALSE);
  }
  (void)width;
  m_ready = ready, m_ready2 = ready2;
}

// Takes the new text from the control and hands it to SetSliceText with the matching kind, 0 to 4.
// Ignored while Fill is writing or when no slice is shown.
void CSliceDlg::TextChanged(int id, BOOL fromList) {
  if (!m_ready || !m_ready2 || !m_copy) return;
  CString text;
  // On CBN_SELCHANGE a combo box's edit part still holds the previous text, so the chosen item is
  // read from the list itself.
  if (fromList) {
    HWND list = ::GetDlgItem(m_hWnd, id);
    const LRESULT sel = ::SendMessageA(list, CB_GETCURSEL, 0, 0);
    char b[256] = "";
    // Only items of up to 255 characters are fetched, leaving room for the terminator; a longer
    // one leaves the text empty.
    if (sel >= 0 && ::SendMessageA(list, CB_GETLBTEXTLEN, WPARAM(sel), 0) < LRESULT(sizeof b))
      ::SendMessageA(list, CB_GETLBTEXT, WPARAM(sel), LPARAM(b));
    text = b;
  } else {
    GetDlgItemText(id, text);
  }
  CSliceData *d = m_copy->Data();
  int kind = 0;
  switch (id) {
    case kSdName: d->name = text, kind = 0; break;
    case kSdUrl: d->url = text, kind = 1; break;
    case kSdTarget: d->target = text, kind = 2; break;
    case kSdStatus: d->statusText = text, kind = 3; break;
    default: d->altText = text, kind = 4; break;
  }
  SetSliceText(text, kind);
}

void CSliceDlg::FormatChosen() {
  if (!m_ready) return;
  const LRESULT item = ::SendMessageA(::GetDlgItem(m_hWnd, kSdFormat), CB_GETCURSEL, 0, 0);
  if (item < 0 || item > 2) return;
  const char *word = kSdFormatWords[item];
  // One format for all slices is a setting, not part of a document, so this path makes no undo
  // step and does not set the modified flag.
  if (IsDlgButtonChecked(kSdWhole)) {
    SdWriteString("format", word);
    return;
  }
  CLvex40Doc *doc = SdActiveDoc();
  CSlice *s = SdSelected(doc);
  // Choosing the format the slice already has must not add an undo step.
  if (!s || s->Data()->format == word) return;
  SdRecord(doc);
  // The backup just taken may share the slice's record. Without a record of its own, the slice's
  // new format would appear in the undo state too.
  s->MakeUnique();
  s->Data()->format = word;
  if (m_copy) m_copy->Data()->format = word;
}

void CSliceDlg::WholeChosen() {
  if (!m_ready) return;
  const BOOL ticked = IsDlgButtonChecked(kSdWhole) == BST_CHECKED;
  // Reads the old setting before it is overwritten below. While it was 0 the list showed the
  // slice's own format; storing that as the shared one keeps the display. With PNG showing and
  // "gif" stored, the next Fill would otherwise jump to GIF.
  if (ticked && SdInt("whole", 1) == 0) {
    const LRESULT item = ::SendMessageA(::GetDlgItem(m_hWnd, kSdFormat), CB_GETCURSEL, 0, 0);
    if (item >= 0 && item <= 2) SdWriteString("format", kSdFormatWords[item]);
  }
  SdWriteInt("whole", ticked ? 1 : 0);
}

namespace {
// The picture the format's options dialog previews: the composite, or the slice's part of it
// (rows counted from the bottom, as the composite's) when the options are the slice's own.
ZkWA2000::WA *SdPreviewImage(CLvex40Doc *doc, const RECT &r, bool whole) {
  // The caller owns the returned image in both cases and releases it once. For a part, the
  // composite is released here, even when allocating the piece failed and null is returned.
  ZkWA2000::WA *composite = doc->GetMergedWA();
  if (!composite) return nullptr;
  const int w = r.right - r.left, h = r.bottom - r.top, type = composite->GetType();
  if (whole || (r.left == 0 && r.top == 0 && w == composite->GetW() && h == composite->GetH())) return composite;
  ZkWA2000::WA *piece = NewWorkArea(type, w, h, nullptr);
  if (piece) {
    if (type != 16) {
      // Images of other types than 16 get the composite's palette entries, limited to 256, before
      // the pixels are copied, so that the piece's indexes mean the same colours.
      PALETTEENTRY pal[256] = {};
      const int n = std::clamp(composite->GetPaletteSize(), 0, 256);
      if (n > 0) {
        composite->GetPaletteEntries(0, WORD(n), pal);
        piece->SetPaletteEntries(0, WORD(n), pal);
      }
    }
    ZkWA2000::ReadWriteWA::Copy(piece, POINT{0, 0}, composite, POINT{r.left, r.top}, w, h, 12);
  }
  composite->Release();
  return piece;
}
}  // namespace

// Loads the options from the settings or the slice, lets the editor change them beside a preview,
// and writes them back to the same source. A selected slice is needed even when the options are
// shared.
void CSliceDlg::Optimize() {
  if (!m_ready) return;
  CLvex40Doc *doc = SdActiveDoc();
  CSlice *s = SdSelected(doc);
  const LRESULT item = ::SendMessageA(::GetDlgItem(m_hWnd, kSdFormat), CB_GETCURSEL, 0, 0);
  if (!s || item < 0 || item > 2) return;
  CLayersManager *l = doc->Layers();
  RECT r = s->Data()->rect, image = {0, 0, l->Width(), l->Height()};
  // The slice is cut to the image so that the preview copy never reads outside the composite. A
  // slice entirely outside ends the command here.
  if (!IntersectRect(&r, &r, &image)) return;
  const bool whole = SdInt("whole", 1) == 1;
  CSliceData *d = s->Data();
  SliceFormatOptions o;
  const BOOL png = item == 1;
  if (item == 2) {
    o.quality = whole ? SdInt("jpgQuality", 50) : d->jpegQuality;
    o.progressive = whole ? SdInt("jpgProgress", 1) : (d->options & OPT_JPG_PROGRESSIVE) != 0;
    o.optimize = whole ? SdInt("jpgOptimize", 1) : (d->options & OPT_JPG_OPTIMIZE) != 0;
  } else {
    const char *p = png ? "png" : "gif";
    char key[32];
    // Builds keys such as "gifColDepth" or "pngDither". Every call overwrites the same buffer, so
    // a returned key has to be used up before the next call.
    auto k = [&](const char *suffix) {
      std::snprintf(key, sizeof key, "%s%s", p, suffix);
      return key;
    };
    // The editor works with list positions, not bit depths: a depth of 8 is item 1 for PNG but
    // item 0 for GIF. ItemIndexToDepth turns it back after the dialog.
    o.depthItem = DepthToItemIndex(whole ? SdInt(k("ColDepth"), 8) : png ? d->pngColorDepth : d->gifColorDepth, png);
    o.transparentIndex = whole ? SdInt(k("ColTrans"), -1) : png ? d->pngTransparentIndex : d->gifTransparentIndex;
    o.optimizedPalette = whole ? SdInt(k("StdPal"), 1) : (d->options & OPT_STD_PALETTE) != 0;
    o.dither = whole ? SdInt(k("Dither"), 1) : (d->options & OPT_DITHER) != 0;
    if (png) {
      o.interlace = whole ? SdInt("pngInterlace", 0) : (d->options & OPT_PNG_INTERLACE) != 0;
      o.transparentColor = whole ? COLORREF(SdInt("pngCrTransp", 0)) : d->pngTransparentColor;
    }
  }
  // Tested before BeginLayerChange, so no path leaves that call without its matching
  // EndLayerChange.
  if (!g_editor) return;
  doc->BeginLayerChange(FALSE, FALSE, nullptr);
  ZkWA2000::WA *preview = SdPreviewImage(doc, r, whole);
  const BOOL ok = g_editor(int(item), preview, &o);
  if (preview) preview->Release();
  doc->EndLayerChange(FALSE, FALSE, nullptr);
  if (!ok) return;
  if (item == 2) {
    if (whole) {
      SdWriteInt("jpgQuality", o.quality), SdWriteInt("jpgProgress", o.progressive ? 1 : 0);
      SdWriteInt("jpgOptimize", o.optimize ? 1 : 0);
      return;
    }
    DWORD bits = (o.progressive ? OPT_JPG_PROGRESSIVE : 0) | (o.optimize ? OPT_JPG_OPTIMIZE : 0);
    // Confirming the dialog without a change adds no undo step and leaves the document unmodified.
    if (d->jpegQuality == o.quality && (d->options & (OPT_JPG_PROGRESSIVE | OPT_JPG_OPTIMIZE)) == bits) return;
    SdRecord(doc);
    s->MakeUnique();
    s->Data()->jpegQuality = o.quality;
    // Clears just the two JPEG bits and sets the new ones; the slice's palette, dither and
    // interlace bits are kept.
    s->Data()->options = (s->Data()->options & ~DWORD(OPT_JPG_PROGRESSIVE | OPT_JPG_OPTIMIZE)) | bits;
    return;
  }
  const char *p = png ? "png" : "gif";
  char key[32];
  auto k = [&](const char *suffix) {
    std::snprintf(key, sizeof key, "%s%s", p, suffix);
    return key;
  };
  const int depth = ItemIndexToDepth(o.depthItem, png);
  if (whole) {
    SdWriteInt(k("ColDepth"), depth), SdWriteInt(k("ColTrans"), o.transparentIndex);
    SdWriteInt(k("StdPal"), o.optimizedPalette ? 1 : 0), SdWriteInt(k("Dither"), o.dither ? 1 : 0);
    if (png) SdWriteInt("pngInterlace", o.interlace ? 1 : 0), SdWriteInt("pngCrTransp", int(o.transparentColor));
    return;
  }
  // The interlace bit joins the mask for PNG only, so editing GIF options leaves it alone. The
  // palette and dither bits are the same for both formats within a slice, whereas the settings
  // file has separate keys for each.
  const DWORD mask = OPT_STD_PALETTE | OPT_DITHER | (png ? OPT_PNG_INTERLACE : 0);
  const DWORD bits = (o.optimizedPalette ? OPT_STD_PALETTE : 0) | (o.dither ? OPT_DITHER : 0) |
                     (png && o.interlace ? OPT_PNG_INTERLACE : 0);
  const LONG oldDepth = png ? d->pngColorDepth : d->gifColorDepth;
  const LONG oldIndex = png ? d->pngTransparentIndex : d->gifTransparentIndex;
  if ((d->options & mask) == bits && oldDepth == depth && oldIndex == o.transparentIndex &&
      (!png || d->pngTransparentColor == o.transparentColor))
    return;
  SdRecord(doc);
  s->MakeUnique();
  // Fetched again because MakeUnique may have given the slice another record; writing through the
  // older pointer could alter the undo state.
  CSliceData *n = s->Data();
  n->options = (n->options & ~mask) | bits;
  (png ? n->pngColorDepth : n->gifColorDepth) = depth;
  (png ? n->pngTransparentIndex : n->gifTransparentIndex) = o.transparentIndex;
  if (png) n->pngTransparentColor = o.transparentColor;
}

// Handled ids return TRUE for every notification code, also those not acted on; other ids go to
// the base class.
BOOL CSliceDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  switch (id) {
    case kSdSelect:
    case kSdCreate:
    case kSdErase:
      if (code == BN_CLICKED) {
        SetSliceMode(id == kSdSelect ? 0 : id == kSdCreate ? 2 : 3);  // ticked again when it was the mode
      }
      return TRUE;
    case kSdSplit:
      if (code == BN_CLICKED) {
        // Read before SetSliceMode changes m_mode: the first click only selects splitting, a click
        // while it is already active asks for the grid size.
        const bool again = m_mode == SLICEMODE_SPLIT;
        SetSliceMode(SLICEMODE_SPLIT);
        if (again) {
          int rows = SdInt("rows", 2), columns = SdInt("columns", 2);
          if (AskGridSize(m_hWnd, &rows, &columns)) SdWriteInt("rows", rows), SdWriteInt("columns", columns);
        }
      }
      return TRUE;
    case kSdMethod:
      if (code == CBN_SELCHANGE) {
        const LRESULT sel = ::SendMessageA(::GetDlgItem(m_hWnd, kSdMethod), CB_GETCURSEL, 0, 0);
        if (sel >= 0) {
          m_carve = int(sel);
          if (CSliceTool *t = GetSliceTool()) t->SetCreateMethod(m_carve);
          SdWriteInt("Carve", m_carve);
        }
      }
      return TRUE;
    case kSdClear:
      if (code == BN_CLICKED) {
        // The button takes a tick when clicked but stands for a command, so the tick is removed at
        // once.
        CheckDlgButton(kSdClear, BST_UNCHECKED);
        SliceHost()->SendMainCommand(33083);
      }
      return TRUE;
    case kSdMore:
      if (code == BN_CLICKED) {
        // Slices of all open documents are renamed only when the dialog reports success; the
        // palette is refreshed either way.
        if (g_optionsDialog && g_optionsDialog(m_hWnd))
          for (CLvex40Doc *d : SliceHost()->Documents()) RenameDocumentSlices(d, FALSE);
        UpdateSliceDlg(SdActiveDoc());
      }
      return TRUE;
    case kSdName:
    case kSdUrl:
    case kSdStatus:
    case kSdAlt:
      if (code == EN_CHANGE) TextChanged(id, FALSE);
      return TRUE;
    case kSdTarget:
      if (code == CBN_EDITCHANGE) TextChanged(id, FALSE);
      if (code == CBN_SELCHANGE) TextChanged(id, TRUE);
      return TRUE;
    case kSdFormat:
      if (code == CBN_SELCHANGE) FormatChosen();
      return TRUE;
    case kSdWhole:
      if (code == BN_CLICKED) WholeChosen();
      return TRUE;
    case kSdOptimize:
      if (code == BN_CLICKED) Optimize();
      return TRUE;
    default:
      return CToolTipSuppDlg::OnCommand(wParam, lParam);
  }
}

LRESULT CSliceDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Returning 0 without the base class keeps the window alive, merely hidden, and the stored
    // SHOW value records that the user closed it.
    case WM_CLOSE:
      m_shown = FALSE;
      SdWriteInt("SHOW", 0);
      ShowWindow(SW_HIDE);
      return 0;
    case WM_DESTROY: {
      RECT r = {};
      ::GetWindowRect(m_hWnd, &r);
      // The position is stored on each destruction, which lets a palette rebuilt for another owner
      // reopen in the same place.
      SdWriteInt("X", r.left), SdWriteInt("Y", r.top);
      SdWriteInt("MINIMIZED", m_minimized ? 1 : 0);
      // Matters when the window is destroyed other than through SdDestroy, which has already
      // cleared the pointer by then.
      if (g_dlg == this) g_dlg = nullptr;
      break;
    }
    case WM_MOUSEACTIVATE: {
      // a click on the palette while no slice tool exists switches the tool on (once)
      static int running = 0;
      // The counter is raised while the command runs, so a mouse message arriving inside it does
      // not send the command a second time.
      if (!GetSliceTool() && !running) {
        ++running;
        SliceHost()->SendMainCommand(33078);
        --running;
      }
      break;
    }
    case WM_SYSCOMMAND: {
      RECT r = {};
      ::GetWindowRect(m_hWnd, &r);
      // The rectangle is taken first because the base handling moves the window. After minimizing,
      // the window is put back at that corner.
      const LRESULT res = CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
      // Windows uses the low four bits of the command itself, so they are masked off: 0xF022 still
      // counts as SC_MINIMIZE, 0xF020.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        m_minimized = TRUE;
        ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      } else if ((wParam & 0xFFF0) == SC_RESTORE) {
        m_minimized = FALSE;
      }
      return res;
    }
    default:
      break;
  }
  return CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
}

// ---- the program's functions ---------------------------------------------------------------------

CSliceDlg *GetSliceDlg() { return g_dlg; }
HWND SliceDlgWindow() { return g_dlg ? g_dlg->m_hWnd : nullptr; }

namespace {

void SdMake(HWND owner) {
  EnsureCustomNCDialogClass(LvThisModule());
  auto *dlg = new CSliceDlg(owner ? CWnd::FromHandle(owner) : nullptr);
  // Set before Create so that code running during the dialog's setup can already find the palette;
  // a failed Create takes it back.
  g_dlg = dlg;
  if (!dlg->Create(270, owner ? CWnd::FromHandle(owner) : nullptr)) {
    g_dlg = nullptr;
    delete dlg;
  }
}
void SdDestroy() {
  CSliceDlg *dlg = g_dlg;
  if (!dlg) return;
  // Cleared first, so calls made while the window is being destroyed find no palette.
  g_dlg = nullptr;
  if (dlg->m_hWnd) dlg->DestroyWindow();
  delete dlg;
}
}  // namespace

// Reuses a hidden palette or creates one, fills it before it becomes visible and shows it without
// taking the focus from the image.
void ShowSliceDlg() {
  if (!g_dlg) SdMake(SliceHost()->ActiveImageTopWindow());
  if (!g_dlg) return;
  UpdateSliceDlg(SdActiveDoc());
  g_dlg->ShowWindow(SW_SHOWNOACTIVATE);
  g_dlg->m_shown = TRUE;
  SdWriteInt("SHOW", 1);
}

// Stores SHOW as 0, which SdDestroy alone does not do, since that is also used to rebuild the
// palette.
void CloseSliceDlg() {
  if (!g_dlg) return;
  SdDestroy();
  SdWriteInt("SHOW", 0);
}

BOOL IsSliceDlgVisible() { return g_dlg && g_dlg->m_hWnd && ::IsWindowVisible(g_dlg->m_hWnd); }

void ToggleSliceDlg() {
  if (IsSliceDlgVisible())
    CloseSliceDlg();
  else
    ShowSliceDlg();
}

void UpdateSliceDlg(CLvex40Doc *doc) {
  if (!g_dlg) return;
  CLayersManager *l = doc ? doc->Layers() : nullptr;
  if (!l) {
    FillSliceDlg(g_dlg, nullptr, 0, 0);
    return;
  }
  FillSliceDlg(g_dlg, SdSelected(doc), l->Width(), l->Height());
}

// Showing a different slice, or none, ends the running text step, so returning to the first slice
// and typing again makes a new undo step. Refilling with the same slice keeps the step open.
void FillSliceDlg(CSliceDlg *dlg, const CSlice *slice, int width, int height) {
  if (slice != g_textStepSlice) g_textStepSlice = nullptr, g_textStepDoc = nullptr;
  if (dlg) dlg->Fill(slice, width, height);
}

void UpdateSliceDlgForView(CLvex40View *view) {
  if (!g_dlg) return;
  HWND target = view ? ::GetAncestor(view->m_hWnd, GA_ROOT) : SliceHost()->MainWindow();
  const BOOL show = view ? SdInt("SHOW", 0) != 0 : (target && ::IsWindowVisible(target));
  CLvex40Doc *doc = view ? view->Doc() : nullptr;
  // With the owner unchanged a refill is enough. For another owner the palette is destroyed and
  // created anew below, its position passing through the settings file.
  if (g_dlg->m_hWnd && ::GetParent(g_dlg->m_hWnd) == target) {
    UpdateSliceDlg(doc);
    return;
  }
  SdDestroy();
  SdMake(target);
  if (!g_dlg) return;
  UpdateSliceDlg(doc);
  g_dlg->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

// A depth that is not in the list gives item 0, which means 8 for GIF and 24 for PNG.
int DepthToItemIndex(int depth, BOOL png) {
  static const int gif[3] = {8, 4, 1}, pngs[4] = {24, 8, 4, 1};
  const int *list = png ? pngs : gif;
  const int n = png ? 4 : 3;
  for (int i = 0; i < n; ++i)
    if (list[i] == depth) return i;
  return 0;
}

// Any item beyond the known ones counts as depth 1.
int ItemIndexToDepth(int item, BOOL png) {
  if (png) return item == 0 ? 24 : item == 1 ? 8 : item == 2 ? 4 : 1;
  return item == 0 ? 8 : item == 1 ? 4 : 1;
}

// Letter case is ignored; null, empty and unknown words give GIF, so the result is always a valid
// item.
int FormatItemOf(LPCSTR word) {
  CString w = word ? word : "";
  w.MakeLower();
  return w == "jpg" ? 2 : w == "png" ? 1 : 0;
}

// Returns FALSE when no slice is selected or kind is outside 0 to 4, and TRUE when the text is
// stored or was already equal. Null text counts as empty.
BOOL SetSliceText(LPCSTR text, int kind) {
  CLvex40Doc *doc = SdActiveDoc();
  CSlice *s = SdSelected(doc);
  if (!s || kind < 0 || kind > 4) return FALSE;
  const CString t = text ? text : "";
  CSliceData *d = s->Data();
  const CString *field = kind == 0 ? &d->name : kind == 1 ? &d->url : kind == 2 ? &d->target : kind == 3 ? &d->statusText
                                                                                                       : &d->altText;
  if (*field == t) return TRUE;
  // the first change of this slice's texts is one step of its own; the document changed
  if (g_textStepSlice != s || g_textStepDoc != doc) {
    // Typing "abc" into an empty field arrives as three changes; only "a" takes a backup, so one
    // undo removes the whole word.
    SdRecord(doc);
    g_textStepSlice = s, g_textStepDoc = doc;
  }
  s->MakeUnique();
  d = s->Data();
  switch (kind) {
    case 0:
      d->name = t;
      // A name set by hand loses the automatic mark; the other texts leave the flag alone.
      d->flags &= ~DWORD(FLAG_AUTO_NAME);
      break;
    case 1: d->url = t; break;
    case 2: d->target = t; break;
    case 3: d->statusText = t; break;
    default: d->altText = t; break;
  }
  return TRUE;
}

void SetSliceOptionsEditor(SliceOptionsEditor editor) { g_editor = editor; }
void SetSliceOptionsDialog(SliceOptionsDialog dialog) { g_optionsDialog = dialog; }
