// The Text window: a rich edit whose content is the text layer's characters, the controls of
// the selection's font, size and style and of the whole layer's alignment, spacing,
// orientation, writing direction, smoothing and colour.
#include "textdlg.h"

#include <docclip.h>
#include <win/richedit.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

void LvLayerPaletteResources();

namespace {

const char kTdSection[] = "TEXTDLG";
// Each size goes into the size list both as text and as item data, so OnInitDialog and the
// selection handler can compare numbers instead of parsing strings.
const int kTdSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// "Bold" stands before "Bold Italic" on purpose: FollowSelection picks the style with
// CB_SELECTSTRING, a prefix search from the top, and "Bold" would otherwise stop at "Bold Italic".
const char *const kTdStyles[] = {"Bold", "Bold Italic", "Italic", "Regular"};
// The controls that need a text layer, the editor 1210 and OK included. IDCANCEL is left out, so
// the window can be closed when there is nothing to edit.
const UINT kTdEditing[] = {1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221, 1222, 1223,
                           1224, 1225, 1226, 1227, 1228, 1229, 1230, 1210, IDOK};

int TdClamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Called by the rich edit with one block of RTF after another; the cookie is the address of the
// string that collects them. Returning 0 with *pcb equal to cb tells the control to go on.
DWORD CALLBACK TdOut(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG *pcb) {
  reinterpret_cast<std::string *>(cookie)->append(reinterpret_cast<const char *>(buffer), size_t(cb));
  *pcb = cb;
  return 0;
}

// Read position in a string owned by the caller, which has to outlive the stream-in.
struct TdInput {
  const std::string *text;
  size_t at;
};
DWORD CALLBACK TdIn(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG *pcb) {
  TdInput *in = reinterpret_cast<TdInput *>(cookie);
  // Hands out at most what is left: with 10000 bytes and a 4096 byte buffer the calls give 4096,
  // 4096, 1808 and then 0, and the 0 ends the stream.
  const size_t n = std::min(size_t(cb), in->text->size() - in->at);
  memcpy(buffer, in->text->data() + in->at, n);
  in->at += n;
  *pcb = LONG(n);
  return 0;
}

std::string TdStreamOut(HWND edit) {
  std::string out;
  EDITSTREAM es{DWORD_PTR(&out), 0, TdOut};
  ::SendMessageA(edit, EM_STREAMOUT, SF_RTF, LPARAM(&es));
  return out;
}

// Replaces the whole content of the control, since SF_RTF is passed without the selection flag.
// SendMessage returns only when the stream is read, so the local cursor lives long enough.
void TdStreamIn(HWND edit, const std::string &rtf) {
  TdInput in{&rtf, 0};
  EDITSTREAM es{DWORD_PTR(&in), 0, TdIn};
  ::SendMessageA(edit, EM_STREAMIN, SF_RTF, LPARAM(&es));
}

LRESULT CALLBACK TdPlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefDlgProcA(h, m, w, l); }

// The text window's frame class: dlgkit's custom frame when registered, else a plain one.
void TdEnsureFrameClass() {
  WNDCLASSA info;
  if (::GetClassInfoA(nullptr, "ZK_CUSTOMNCDLG32", &info) || ::GetClassInfoA(LvThisModule(), "ZK_CUSTOMNCDLG32", &info))
    return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = TdPlainProc;
  // The dialog manager keeps its own data for each dialog in these extra bytes; DefDlgProc cannot
  // work for a window class that lacks them.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = LvThisModule();
  wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
  wc.lpszClassName = "ZK_CUSTOMNCDLG32";
  ::RegisterClassA(&wc);
}

}  // namespace

// Turns the typed text into a size of 1 to 1000, or keeps the current one when the text is not a
// plain number: "14" gives 14, "0" and "-5" give 1, "5000" gives 1000, while "12pt" and an empty
// box give current.
int TypedTextSize(const char *text, int current) {
  if (!text) return current;
  char *end = nullptr;
  const long long v = strtoll(text, &end, 10);
  // No digits at all, or something left after them. A number too large for strtoll is not caught
  // here but saturates and ends at the 1000 limit below.
  if (end == text || *end) return current;
  if (v <= 0) return 1;
  if (v > 1000) return 1000;
  // exactly its decimal form ("012", "+5" are not)
  if (std::to_string(v) != text) return current;
  return int(v);
}

// Loads the values of the last window and forces each number into its range, so that a hand-edited
// profile cannot put the window or its controls out of bounds.
void TextDlgSettings::Read() {
  CLayerPaletteHost *h = LayerPaletteHost();
  x = h->ProfileInt(kTdSection, "X", 200);
  y = h->ProfileInt(kTdSection, "Y", 200);
  font = h->ProfileString(kTdSection, "Font", "");
  // The default of -1 equals no item data in the size list, so the list then keeps its first
  // entry.
  size = h->ProfileInt(kTdSection, "Font_size", -1);
  type = h->ProfileString(kTdSection, "Font_type", "");
  // narrower than the control's -1000..1000: a larger leading lasts until the window closes
  leading = TdClamp(h->ProfileInt(kTdSection, "leading", 0), -100, 100);
  track = TdClamp(h->ProfileInt(kTdSection, "track", 0), -1000, 1000);
  orient = TdClamp(h->ProfileInt(kTdSection, "orient", 0), -360, 360);
  vertical = h->ProfileInt(kTdSection, "vertical", 0) ? 1 : 0;
  CString a = h->ProfileString(kTdSection, "Align", "left");
  // The number is the offset from control 1221: 0 left, 1 center, 2 right. Any unknown word counts
  // as left.
  align = a == "center" ? 1 : a == "right" ? 2 : 0;
  antialias = h->ProfileInt(kTdSection, "Anti-aliasing", 1) ? 1 : 0;
  strike = h->ProfileInt(kTdSection, "strike", 0) ? 1 : 0;
  under = h->ProfileInt(kTdSection, "under", 0) ? 1 : 0;
  const int sx = ::GetSystemMetrics(SM_CXSCREEN), sy = ::GetSystemMetrics(SM_CYSCREEN);
  // Leaves at least 40 pixels of the window's left part on the primary screen: at a width of 1920
  // a stored 3000 becomes 1880, and a stored -500 becomes 0.
  x = TdClamp(x, 0, std::max(0, sx - 40));
  y = TdClamp(y, 0, std::max(0, sy - 40));
}

void TextDlgSettings::Write() const {
  CLayerPaletteHost *h = LayerPaletteHost();
  h->WriteProfileInt(kTdSection, "X", x);
  h->WriteProfileInt(kTdSection, "Y", y);
  h->WriteProfileString(kTdSection, "Font", font.GetString());
  h->WriteProfileInt(kTdSection, "Font_size", size);
  h->WriteProfileString(kTdSection, "Font_type", type.GetString());
  h->WriteProfileInt(kTdSection, "leading", leading);
  h->WriteProfileInt(kTdSection, "track", track);
  h->WriteProfileInt(kTdSection, "orient", orient);
  h->WriteProfileInt(kTdSection, "vertical", vertical);
  h->WriteProfileString(kTdSection, "Align", align == 1 ? "center" : align == 2 ? "right" : "left");
  h->WriteProfileInt(kTdSection, "Anti-aliasing", antialias);
  h->WriteProfileInt(kTdSection, "strike", strike);
  h->WriteProfileInt(kTdSection, "under", under);
}

// The flag is raised before a window exists, which is why OpenTextWindow tests the window handle
// as well.
CTextDlg::CTextDlg(int *openFlag, CWnd *owner) : CToolTipSuppDlg(IDD_TEXT_DIALOG, owner), m_openFlag(openFlag), m_owner(owner) {
  LvLayerPaletteResources();
  if (m_openFlag) *m_openFlag = 1;
}

CTextDlg::~CTextDlg() {
  if (m_hWnd) {
    // PostNcDestroy runs inside DestroyWindow and would delete this object a second time if the
    // flag were still set.
    m_deleteOnDestroy = FALSE;
    DestroyWindow();
  }
  if (m_layer) m_layer->Release(), m_layer = nullptr;
  if (m_openFlag) *m_openFlag = 0;
  if (m_baseFont) ::DeleteObject(m_baseFont), m_baseFont = nullptr;
}

// The frame class has to be registered before Create. On FALSE the object remains with the caller,
// who has to delete it.
BOOL CTextDlg::CreateTextDialog() {
  TdEnsureFrameClass();
  m_pParentWnd = m_owner;
  if (!Create(IDD_TEXT_DIALOG, m_owner)) return FALSE;
  // shown active with the caret in the editor: what the user types next after placing a text
  // (and Escape) goes to this window, not to the image window that was clicked
  ShowWindow(SW_SHOW);
  ::SetFocus(::GetDlgItem(m_hWnd, 1210));
  return TRUE;
}

void CTextDlg::GetToolTipText(UINT id, CString &text) {
  switch (id) {
    case 1214: text = "Select a font name to change the font of the selected text"; break;
    case 1215: text = "Change the size of the selected text"; break;
    case 1216: text = "Set Regular, Bold, Italic or Bold Italic style to the selected text"; break;
    case 1217: text = "Select to underline the selected text"; break;
    case 1218: text = "Select to strikeout the selected text"; break;
    case 1219: text = "Turn on or off smoothing of text edges"; break;
    case 1220: text = "Click the color box to change the color of the text"; break;
    case 1221:
    case 1222:
    case 1223: text = "Set the alignment of the text"; break;
    case 1227: text = "Determine the amount of vertical space between lines of text"; break;
    case 1228: text = "Rotate the text using this parameter"; break;
    case 1229: text = "Determine the amount of horizontal space between characters"; break;
    case 1230: text = "Select to write text vertically"; break;
    default: text.Empty();
  }
}

BOOL CTextDlg::OnInitDialog() {
  CToolTipSuppDlg::OnInitDialog();
  // Filling the controls sends the same notifications as user input; while this is set, OnCommand
  // and the selection notice ignore them.
  m_opening = TRUE;
  HWND fonts = ::GetDlgItem(m_hWnd, 1214), sizes = ::GetDlgItem(m_hWnd, 1215), styles = ::GetDlgItem(m_hWnd, 1216);
  // the font families of the text's device context, each name once
  if (HDC dc = ::GetDC(::GetDlgItem(m_hWnd, 1210))) {
    LOGFONTA lf{};
    // With DEFAULT_CHARSET and no face name the enumeration reports a family once for each
    // character set it supports, hence the exact search before a name is added.
    lf.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExA(
        dc, &lf,
        [](const LOGFONTA *f, const TEXTMETRICA *, DWORD, LPARAM list) -> int {
          const std::string name(f->lfFaceName, strnlen(f->lfFaceName, LF_FACESIZE));
          if (::SendMessageA(HWND(list), CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(name.c_str())) == CB_ERR)
            ::SendMessageA(HWND(list), CB_ADDSTRING, 0, LPARAM(name.c_str()));
          // A nonzero result continues the enumeration; 0 would stop it after the first font.
          return 1;
        },
        LPARAM(fonts), 0);
    ::ReleaseDC(::GetDlgItem(m_hWnd, 1210), dc);
  }
  for (int s : kTdSizes) {
    const int i = int(::SendMessageA(sizes, CB_ADDSTRING, 0, LPARAM(std::to_string(s).c_str())));
    ::SendMessageA(sizes, CB_SETITEMDATA, WPARAM(i), LPARAM(s));
  }
  for (const char *s : kTdStyles) ::SendMessageA(styles, CB_ADDSTRING, 0, LPARAM(s));
  for (HWND b : {fonts, sizes, styles}) ::SendMessageA(b, CB_SETCURSEL, 0, 0);
  // the settings; unknown names keep the first items
  m_settings.Read();
  ::SendMessageA(fonts, CB_SELECTSTRING, WPARAM(-1), LPARAM(m_settings.font.GetString()));
  // Searches by item data. A stored size that is not in the list, such as 13, leaves the first
  // item selected.
  for (int i = 0, n = int(::SendMessageA(sizes, CB_GETCOUNT, 0, 0)); i < n; ++i)
    if (int(::SendMessageA(sizes, CB_GETITEMDATA, WPARAM(i), 0)) == m_settings.size) ::SendMessageA(sizes, CB_SETCURSEL, WPARAM(i), 0);
  const int style = int(::SendMessageA(styles, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(m_settings.type.GetString())));
  if (style >= 0) ::SendMessageA(styles, CB_SETCURSEL, WPARAM(style), 0);
  SetDlgItemInt(1227, UINT(m_settings.leading), TRUE);
  SetDlgItemInt(1229, UINT(m_settings.track), TRUE);
  SetDlgItemInt(1228, UINT(m_settings.orient), TRUE);
  CheckDlgButton(1230, m_settings.vertical);
  CheckDlgButton(1221 + UINT(m_settings.align), 1);
  CheckDlgButton(1219, m_settings.antialias);
  CheckDlgButton(1218, m_settings.strike);
  CheckDlgButton(1217, m_settings.under);
  // The spin ranges equal the limits in ReadControls. They do not bind typed numbers, so
  // ReadControls clamps again; change both together.
  SendDlgItemMessageA(m_hWnd, 1226, UDM_SETRANGE32, WPARAM(-1000), 1000);
  SendDlgItemMessageA(m_hWnd, 1224, UDM_SETRANGE32, WPARAM(-1000), 1000);
  SendDlgItemMessageA(m_hWnd, 1225, UDM_SETRANGE32, WPARAM(-360), 360);
  if (!m_baseFont)
    m_baseFont = ::CreateFontA(-MulDiv(10, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  for (int id : {1210, 1212}) {
    ::SendDlgItemMessageA(m_hWnd, id, WM_SETFONT, WPARAM(m_baseFont), 0);
  }
  // A rich edit sends neither notice unless asked. ENM_CHANGE leads to StoreText and ENM_SELCHANGE
  // to FollowSelection; the scratch control 1212 is not given this mask.
  SendDlgItemMessageA(m_hWnd, 1210, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
  SetWindowPos(nullptr, m_settings.x, m_settings.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EnableEditing(FALSE);
  m_opening = FALSE;
  // FALSE keeps the dialog manager from setting the focus; CreateTextDialog does that itself.
  return FALSE;
}

void CTextDlg::EnableEditing(BOOL on) {
  for (UINT id : kTdEditing) ::EnableWindow(::GetDlgItem(m_hWnd, int(id)), on);
}

// Returns the layer with an added reference that the caller must release, or null when no text
// layer is attached.
CLayer *CTextDlg::GetTextLayer() {
  if (m_layer) m_layer->AddRef();
  return m_layer;
}

// Stores the editor's final RTF, draws the layer and commits it. AttachDocument calls this before
// it moves to another target.
void CTextDlg::FinishLayer() {
  if (!m_layer) return;
  if (m_hWnd) {
    m_layer->m_richText = TdStreamOut(::GetDlgItem(m_hWnd, 1210)).c_str();
  }
  Rerender();
  CommitLayer();
}

void CTextDlg::CommitLayer() {
  if (!m_layer) return;
  // the document commits the layer: a text selection becomes the selection and its layer goes,
  // which makes another layer active and re-targets this window meanwhile (not followed)
  CLayer *l = m_layer, *finishing = l;
  m_layer = nullptr;
  // While the count is above zero AttachDocument returns at once, so a re-targeting caused by the
  // commit cannot attach a layer halfway through.
  ++m_committing;
  if (m_doc) FinishTextLayer(m_doc, &finishing);
  --m_committing;
  l->Release();
}

// Points the window at a layer: the old layer is finished, the new text loaded, the controls
// filled from it and editing enabled. With a null or non-text layer the window stays open but
// disabled.
void CTextDlg::AttachDocument(CLvex40Doc *doc, CLayer *layer) {
  if (!m_hWnd || m_committing) return;
  // The same target again only refreshes the colour box, whose shade depends on the document's
  // pixel type. Reloading the text would disturb the caret and the typing.
  if (doc == m_doc && layer && layer == m_layer) {
    SetTextColour(m_colour);
    return;
  }
  // Must come before m_doc changes, because drawing and committing the old layer use the old
  // document.
  FinishLayer();
  m_doc = doc;
  // Each attached layer records its own undo step at its first edit; -1 equals no undo count.
  m_recorded = FALSE;
  m_recordedCount = -1;
  HWND edit = ::GetDlgItem(m_hWnd, 1210);
  if (doc && layer && layer->IsText()) {
    m_layer = static_cast<CLayerText *>(layer);
    // This reference is given back by CommitLayer, OnCancel, WM_DESTROY or the destructor,
    // whichever comes first; each sets m_layer to null so it is released once.
    m_layer->AddRef();
    // Loading raises change and selection notices. Unmuted, they would run StoreText, which marks
    // the document modified and records an undo step though nothing was edited.
    m_opening = TRUE;
    m_newLayer = m_layer->Chars().empty() && m_layer->m_richText.IsEmpty();
    if (m_newLayer) {
      ::SetWindowTextA(edit, "");
      m_layer->m_richText = TdStreamOut(edit).c_str();
      // The editor is empty here, so this sets the whole insertion format from the font, size and
      // style boxes, and the first typed character has it.
      ApplyFormat(CFM_ALL);
    } else if (!m_layer->m_richText.IsEmpty()) {
      TdStreamIn(edit, std::string(m_layer->m_richText.GetString()));
    } else {
      ::SetWindowTextA(edit, "");
      // A layer with characters but no RTF is rebuilt one character at a time: set the format at
      // the caret, then insert, which moves the caret behind the new character.
      for (const CCharFormat &c : m_layer->Chars()) {
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        c.GetCharFormat(&cf);
        ::SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
        const std::string text = c.IsLineBreak() ? std::string("\r\n") : TextCodeToUtf8(c.ch);
        ::SendMessageA(edit, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
      }
    }
    // the selection kept in the layer, each end within the text; an empty one at the start or
    // the end of the text selects the whole text
    const LONG length = LONG(::SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0));
    // Stored positions may lie beyond the present text: 5 to 40 in a text of length 12 becomes 5
    // to 12.
    CHARRANGE sel{std::clamp<LONG>(m_layer->m_textSelection[0], 0, length),
                  std::clamp<LONG>(m_layer->m_textSelection[1], 0, length)};
    if (sel.cpMin == sel.cpMax && (sel.cpMin == 0 || sel.cpMin == length)) sel = {0, length};
    ::SendMessageA(edit, EM_EXSETSEL, 0, LPARAM(&sel));
    int vertical = 0, alignment = 0, leading = 0, orientation = 0, tracking = 0, antialias = 0;
    COLORREF colour = 0;
    m_layer->GetTextFrame(&vertical, &colour, &alignment, &leading, &orientation, &tracking, &antialias);
    // A new layer keeps the controls as they are, so the values of the last use apply to it; they
    // reach the layer with the first WriteAttributes.
    if (!m_newLayer) {
      CheckDlgButton(1230, vertical ? 1 : 0);
      for (int k = 0; k < 3; ++k) CheckDlgButton(1221 + UINT(k), k == alignment);
      SetDlgItemInt(1227, UINT(TdClamp(leading, -1000, 1000)), TRUE);
      SetDlgItemInt(1228, UINT(TdClamp(orientation, -360, 360)), TRUE);
      SetDlgItemInt(1229, UINT(TdClamp(tracking, -1000, 1000)), TRUE);
      CheckDlgButton(1219, antialias ? 1 : 0);
    }
    SetTextColour(colour);
    m_opening = FALSE;
    // the boxes show the format of the selection restored (its notice came while opening)
    if (!m_newLayer) FollowSelection();
    // Asks the main frame for the move tool unless the view already has it. m_sentMove records
    // that, so WM_DESTROY sends the command again only if this window sent it.
    if (HWND main = LayerPaletteHost()->MainFrame())
      if (!LayerPaletteHost()->ViewInMoveMode()) {
        ::SendMessageA(main, WM_COMMAND, ID_TD_MOVE_TOOL, 0);
        m_sentMove = TRUE;
      }
    EnableEditing(TRUE);
  } else {
    m_doc = doc;
    // FinishLayer has left m_layer null, so OnCommand now lets only OK and Cancel through.
    EnableEditing(FALSE);
  }
}

// Keeps two colours: m_colour is what the layer gets, m_shown is what the box and the colour
// window display.
void CTextDlg::SetTextColour(COLORREF colour) {
  m_colour = colour;
  m_shown = colour;
  if (m_doc && m_doc->Layers() && m_doc->Layers()->PixelType() == 8) {
    // For pixel type 8 the box shows the mean of the channels: RGB(200, 100, 0) gives 300 / 3, a
    // grey of 100. m_colour keeps the full colour.
    const int mean = (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3;
    m_shown = RGB(mean, mean, mean);
  }
  if (HWND box = ::GetDlgItem(m_hWnd, 1220)) SetSwatchColor(box, m_shown);
}

// Reads the layer-wide controls. A box without a valid number, such as a lone "-" during typing,
// reads as 0, and no checked alignment button means left.
void CTextDlg::ReadControls(int *vertical, int *alignment, int *leading, int *orientation, int *tracking, int *antialias) {
  BOOL ok = FALSE;
  *vertical = IsDlgButtonChecked(1230) ? 1 : 0;
  *alignment = IsDlgButtonChecked(1222) ? 1 : IsDlgButtonChecked(1223) ? 2 : 0;
  *leading = TdClamp(int(GetDlgItemInt(1227, &ok, TRUE)), -1000, 1000);
  *orientation = TdClamp(int(GetDlgItemInt(1228, &ok, TRUE)), -360, 360);
  *tracking = TdClamp(int(GetDlgItemInt(1229, &ok, TRUE)), -1000, 1000);
  *antialias = IsDlgButtonChecked(1219) ? 1 : 0;
}

// Call this before changing the layer, so that the undo step holds the state before the edit. One
// step covers all edits of an attached layer; if the backup fails, the next edit tries again.
void CTextDlg::MarkEdit() {
  if (!m_doc || !m_layer) return;
  m_doc->SetModifiedFlag(TRUE);
  if (!m_recorded) {
    m_recorded = m_doc->CreateBackup("Move text") ? TRUE : FALSE;
    // OnCancel compares this count with the current one to see whether the step is still the
    // newest.
    if (m_recorded) m_recordedCount = m_doc->Backups().UndoCount();
  }
}

// Redraws the layer and invalidates the union of its old and new rectangles. Text that shrinks
// from 200 to 120 pixels would otherwise leave its old right end on the screen.
void CTextDlg::Rerender() {
  if (!m_layer || !m_doc) return;
  RECT before = m_layer->Rect();
  m_layer->Render(IsDlgButtonChecked(1219) ? 1 : 0);
  RECT after = m_layer->Rect(), both;
  ::UnionRect(&both, &before, &after);
  m_doc->InvalidateImageRect(&both, FALSE, FALSE);
}

void CTextDlg::WriteAttributes() {
  if (!m_layer) return;
  int vertical, alignment, leading, orientation, tracking, antialias;
  ReadControls(&vertical, &alignment, &leading, &orientation, &tracking, &antialias);
  // Passes m_colour and not m_shown, so the grey shown for pixel type 8 never replaces the layer's
  // colour.
  m_layer->SetTextFrame(vertical, m_colour, alignment, leading, orientation, tracking, antialias);
}

// Carries the editor's content into the layer: RTF for later editing, one formatted entry per
// character for drawing, then the attributes. Drawing comes last because it needs all of them.
void CTextDlg::StoreText() {
  if (!m_layer) return;
  MarkEdit();
  // Formats can be read only from a selection, so a copy of the text in control 1212 is selected
  // character by character. In the editor itself this would move the user's caret.
  HWND edit = ::GetDlgItem(m_hWnd, 1210), scratch = ::GetDlgItem(m_hWnd, 1212);
  const std::string rtf = TdStreamOut(edit);
  m_layer->m_richText = rtf.c_str();
  TdStreamIn(scratch, rtf);
  const int n = ::GetWindowTextLengthA(scratch);
  std::string text(size_t(n) + 1, '\0');
  ::GetWindowTextA(scratch, text.data(), n + 1);
  text.resize(size_t(n));
  int vertical, alignment, leading, orientation, tracking, antialias;
  ReadControls(&vertical, &alignment, &leading, &orientation, &tracking, &antialias);
  std::vector<CCharFormat> runs;
  // the editor's text is UTF-8 and its positions count bytes: a character is one or more
  for (int i = 0, next; i < n; i = next) {
    // Takes in the UTF-8 continuation bytes, those of the form 10xxxxxx: for a two-byte character
    // at 4 next becomes 6, so the selection never splits a character.
    next = i + 1;
    while (next < n && (static_cast<unsigned char>(text[size_t(next)]) & 0xC0) == 0x80) ++next;
    // A line break is stored once, by its '\r': "a\r\nb" gives three entries.
    if (text[size_t(i)] == '\n') continue;
    CHARRANGE one{i, next};
    ::SendMessageA(scratch, EM_EXSETSEL, 0, LPARAM(&one));
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    ::SendMessageA(scratch, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
    runs.emplace_back(TextCodeOfUtf8(text.substr(size_t(i), size_t(next - i))), cf, tracking);
  }
  m_layer->SetText(runs);
  if (m_doc) m_doc->UpdateFrameCounts();  // the layer is named after its text: the captions follow
  WriteAttributes();
  Rerender();
}

// Returns 0 when the selection mixes sizes, because the control then leaves CFM_SIZE out of the
// mask.
int CTextDlg::SelectionSize() {
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  ::SendDlgItemMessageA(m_hWnd, 1210, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
  return (cf.dwMask & CFM_SIZE) ? TextSizeOfTwips(cf.yHeight) : 0;
}

// Formats the selection from the boxes, changing only the attributes in mask, so making mixed text
// bold keeps its fonts and sizes. At a bare caret the mask is ignored. The layer is not touched;
// callers follow with StoreText where needed.
void CTextDlg::ApplyFormat(DWORD mask) {
  HWND edit = ::GetDlgItem(m_hWnd, 1210);
  CHARRANGE sel{};
  ::SendMessageA(edit, EM_EXGETSEL, 0, LPARAM(&sel));
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  CString face, sizeText, style;
  GetDlgItemText(1214, face);
  GetDlgItemText(1215, sizeText);
  GetDlgItemText(1216, style);
  // The name field holds 32 characters and cf starts zeroed, so copying at most 31 keeps the
  // terminator.
  strncpy(cf.szFaceName, face.GetString(), 31);
  // The size box is blank for a selection of mixed sizes; 12 then stands in, which matters only
  // where the size is in the mask.
  const int size = TypedTextSize(sizeText.GetString(), 12);
  cf.yHeight = TextTwipsOfSize(size);
  if (style == "Bold" || style == "Bold Italic") cf.dwEffects |= CFE_BOLD;
  if (style == "Italic" || style == "Bold Italic") cf.dwEffects |= CFE_ITALIC;
  if (IsDlgButtonChecked(1217)) cf.dwEffects |= CFE_UNDERLINE;
  if (IsDlgButtonChecked(1218)) cf.dwEffects |= CFE_STRIKEOUT;
  if (sel.cpMin == sel.cpMax) {
    // the insertion format as a whole: black, the default character set
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR | CFM_CHARSET;
    cf.crTextColor = 0;
    cf.bCharSet = DEFAULT_CHARSET;
  } else {
    cf.dwMask = mask;
  }
  ::SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
}

void CTextDlg::ApplySizeText() {
  CString text;
  GetDlgItemText(1215, text);
  const int size = TypedTextSize(text.GetString(), SelectionSize());
  // The box is rewritten first because ApplyFormat reads the size from it. With 24 point text
  // selected, "12pt" turns back into 24; over mixed sizes it clears the box and nothing is
  // applied.
  SetDlgItemText(1215, size > 0 ? std::to_string(size).c_str() : "");
  if (size <= 0 || !m_layer) return;
  ApplyFormat(CFM_SIZE);
  StoreText();
}

void CTextDlg::ShowColourWindow() {
  // Passing this window's handle makes it the receiver of the colour messages 0x5B8 and 0x5BC in
  // WindowProc.
  m_colourWnd = LayerPaletteHost()->ShowSelColourWindow(m_hWnd, m_shown);
  m_colourWindow = TRUE;
}

// Saves the selection in the layer, where AttachDocument finds it again, and shows its format in
// the boxes. Setting the boxes from code sends none of the notices OnCommand acts on, so nothing
// is applied back to the text.
void CTextDlg::FollowSelection() {
  HWND edit = ::GetDlgItem(m_hWnd, 1210);
  if (m_layer) {
    CHARRANGE sel{};
    ::SendMessageA(edit, EM_EXGETSEL, 0, LPARAM(&sel));
    m_layer->m_textSelection[0] = sel.cpMin;
    m_layer->m_textSelection[1] = sel.cpMax;
  }
  CHARFORMATA cf{};
  cf.cbSize = sizeof cf;
  ::SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, LPARAM(&cf));
  // A selection of several fonts leaves the last name in the font box, whereas the size box goes
  // blank for several sizes.
  if (cf.dwMask & CFM_FACE) ::SendDlgItemMessageA(m_hWnd, 1214, CB_SELECTSTRING, WPARAM(-1), LPARAM(cf.szFaceName));
  SetDlgItemText(1215, (cf.dwMask & CFM_SIZE) ? std::to_string(TextSizeOfTwips(cf.yHeight)).c_str() : "");
  const BOOL bold = (cf.dwEffects & CFE_BOLD) != 0, italic = (cf.dwEffects & CFE_ITALIC) != 0;
  const char *style = bold && italic ? "Bold Italic" : bold ? "Bold" : italic ? "Italic" : "Regular";
  ::SendDlgItemMessageA(m_hWnd, 1216, CB_SELECTSTRING, WPARAM(-1), LPARAM(style));
  CheckDlgButton(1217, (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0);
  CheckDlgButton(1218, (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0);
}

BOOL CTextDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // Without a layer, or while one is loading, control notices are swallowed here, so the cases
  // below can rely on m_layer.
  if (!m_layer || m_opening) {
    if (id == IDOK || id == IDCANCEL) return CToolTipSuppDlg::OnCommand(wParam, lParam);
    return TRUE;
  }
  switch (id) {
    case 1210:
      if (code == EN_CHANGE) StoreText();
      return TRUE;
    case 1221:
    case 1222:
    case 1223:
    case 1230:
    case 1219:
      if (code == BN_CLICKED) {
        MarkEdit();
        WriteAttributes();
        Rerender();
      }
      return TRUE;
    case 1227:
    case 1228:
    case 1229:
      if (code == EN_CHANGE) {
        MarkEdit();
        WriteAttributes();
        Rerender();
      }
      return TRUE;
    case 1214:
      if (code == CBN_SELENDOK) {
        ApplyFormat(CFM_FACE);
        StoreText();
      }
      return TRUE;
    case 1216:
      if (code == CBN_SELENDOK) {
        ApplyFormat(CFM_BOLD | CFM_ITALIC);
        StoreText();
      }
      return TRUE;
    case 1220:
      if (code == BN_CLICKED) ShowColourWindow();
      return TRUE;
    case 1217:
    case 1218:
      if (code == BN_CLICKED) {
        // Only the clicked attribute is in the mask, so a selection that is partly struck out
        // stays so when underline is clicked.
        ApplyFormat(id == 1217 ? CFM_UNDERLINE : CFM_STRIKEOUT);
        StoreText();
      }
      return TRUE;
    case 1215:
      if (code == CBN_SELENDOK) {
        const int i = int(SendDlgItemMessageA(m_hWnd, 1215, CB_GETCURSEL, 0, 0));
        if (i >= 0) {
          // The edit part of a combo box may still hold the old text when CBN_SELENDOK arrives, so
          // the chosen size is written there before ApplyFormat reads it.
          SetDlgItemText(1215, std::to_string(int(SendDlgItemMessageA(m_hWnd, 1215, CB_GETITEMDATA, WPARAM(i), 0))).c_str());
          ApplyFormat(CFM_SIZE);
          StoreText();
        }
      } else if (code == CBN_KILLFOCUS) {
        ApplySizeText();
      }
      return TRUE;
  }
  return CToolTipSuppDlg::OnCommand(wParam, lParam);
}

// Sends key messages for this window and its children through IsDialogMessage, which gives a
// modeless dialog its Tab, Return and Escape handling. Other messages go to the base class.
BOOL CTextDlg::PreTranslateMessage(MSG *msg) {
  if (m_hWnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
      (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) && ::IsDialogMessageA(m_hWnd, msg))
    return TRUE;
  return CToolTipSuppDlg::PreTranslateMessage(msg);
}

LRESULT CTextDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case 0x5B8:  // the colour shown by the selection colour window
    case 0x5BC:  // a colour chosen there
      if (m_layer) {
        // Runs first so that the undo step is taken before the colour changes. Both messages take
        // the same path, so a colour merely shown is applied as well.
        MarkEdit();
        SetTextColour(COLORREF(lParam));
        WriteAttributes();
        Rerender();
      }
      return 0;
    case WM_NOTIFY: {
      NMHDR *hdr = reinterpret_cast<NMHDR *>(lParam);
      if (hdr && hdr->idFrom == 1210 && hdr->code == EN_SELCHANGE && m_layer && !m_opening) {
        FollowSelection();
        return 0;
      }
      break;
    }
    case WM_ACTIVATE:
      // the open selection colour window this window showed serves it again: bound by its
      // messages, not shown again (showing activates it, which took the activation and the
      // click away from this window, and back and forth)
      if (LOWORD(wParam) != WA_INACTIVE && m_layer && m_colourWindow && m_colourWnd && ::IsWindow(m_colourWnd) &&
          LayerPaletteHost()->SelColourWindowOpen()) {
        ::SendMessageA(m_colourWnd, 0x5BA, WPARAM(m_hWnd), 0);  // its owner
        ::SendMessageA(m_colourWnd, 0x5B8, 0, LPARAM(m_shown));  // its colour
      }
      break;
    case WM_DESTROY: {
      // The colour window is handed back while this window's handle is still valid.
      if (m_colourWindow) LayerPaletteHost()->ReturnSelColourWindow(m_hWnd);
      m_colourWindow = FALSE;
      if (m_sentMove)
        if (HWND main = LayerPaletteHost()->MainFrame()) ::SendMessageA(main, WM_COMMAND, ID_TD_MOVE_TOOL, 0);
      m_sentMove = FALSE;
      RECT w;
      GetWindowRect(&w);
      // The rectangle of a minimised window is not a useful position, so the earlier one is kept.
      if (!IsIconic()) m_settings.x = w.left, m_settings.y = w.top;
      CString s;
      // The controls can still be read here, because a parent gets WM_DESTROY before its children
      // are destroyed.
      GetDlgItemText(1214, s);
      m_settings.font = s;
      GetDlgItemText(1216, s);
      m_settings.type = s;
      GetDlgItemText(1215, s);
      // An empty or invalid size is saved as -1, which selects no particular entry the next time.
      m_settings.size = TypedTextSize(s.GetString(), -1);
      ReadControls(&m_settings.vertical, &m_settings.align, &m_settings.leading, &m_settings.orient, &m_settings.track,
                   &m_settings.antialias);
      m_settings.strike = IsDlgButtonChecked(1218) ? 1 : 0;
      m_settings.under = IsDlgButtonChecked(1217) ? 1 : 0;
      m_settings.Write();
      // OnOK and OnCancel have already cleared m_layer. A window destroyed in another way only
      // drops its reference here and commits nothing.
      if (m_layer) m_layer->Release(), m_layer = nullptr;
      if (m_openFlag) *m_openFlag = 0;
      break;
    }
  }
  return CToolTipSuppDlg::WindowProc(msg, wParam, lParam);
}

void CTextDlg::OnOK() {
  // Return in the size box confirms the typed size; the window stays
  HWND size = ::GetDlgItem(m_hWnd, 1215), focus = ::GetFocus();
  // The focus may be in the edit field inside the combo box, which is a child window of it, so
  // both are tested.
  if (size && focus && (focus == size || ::IsChild(size, focus))) {
    ApplySizeText();
    return;
  }
  // From here OpenTextWindow returns null, so code that runs during the commit does not take this
  // window for an open one.
  if (m_openFlag) *m_openFlag = 0;
  if (m_layer) {
    m_layer->m_richText = TdStreamOut(::GetDlgItem(m_hWnd, 1210)).c_str();
    Rerender();
    CommitLayer();
  }
  // A window that deletes itself is gone when this returns, so no member may be used after it.
  DestroyWindow();
}

void CTextDlg::OnCancel() {
  if (m_openFlag) *m_openFlag = 0;
  CLayer *l = m_layer;
  // Detached before the undo, so that a re-targeting during it cannot commit the cancelled layer
  // through FinishLayer. The reference in l keeps the layer alive until the end.
  m_layer = nullptr;
  // undo only the step this window recorded, when it is still the newest
  if (m_recorded && m_doc && m_doc->Backups().UndoCount() == m_recordedCount && m_doc->StepState().name == "Move text") {
    // If the step was recorded at a count of 5 and another command has since made it 6, this is
    // skipped, and the other command's work is kept.
    m_doc->UndoRedo(FALSE);
    DocHost()->UpdateLayerPalette(m_doc);
  }
  // a text selection's layer goes without a step (after the undo, which brings back the stack
  // that held it before the typing)
  if (l && m_doc) DiscardTextSelectionLayer(m_doc, l);
  if (l) l->Release();
  DestroyWindow();
}

// The last call for the window: the controls that used the font are gone, and an object made by
// OpenTextDialogOn frees itself here.
void CTextDlg::PostNcDestroy() {
  if (m_baseFont) ::DeleteObject(m_baseFont), m_baseFont = nullptr;
  if (m_deleteOnDestroy) delete this;
}

namespace {
// Not reset when the window deletes itself, so it may point to a freed object. Test g_tdOpen,
// which is cleared on closing, before following it.
CTextDlg *g_tdWindow = nullptr;
int g_tdOpen = 0;
}  // namespace

CTextDlg *OpenTextWindow() { return g_tdOpen && g_tdWindow && g_tdWindow->m_hWnd ? g_tdWindow : nullptr; }

// Reuses the open window or creates one, then attaches the layer. If creation fails nothing is
// attached.
void OpenTextDialogOn(CLvex40Doc *doc, CLayer *layer) {
  CTextDlg *t = OpenTextWindow();
  if (!t) {
    HWND main = LayerPaletteHost()->MainFrame();
    t = new CTextDlg(&g_tdOpen, main ? CWnd::FromHandle(main) : nullptr);
    t->m_deleteOnDestroy = TRUE;
    if (!t->CreateTextDialog()) {
      t->m_deleteOnDestroy = FALSE;
      delete t;
      g_tdWindow = nullptr;
      return;
    }
    // Set before AttachDocument, which sends commands to the main frame; a handler that calls
    // OpenTextWindow meanwhile then finds this window.
    g_tdWindow = t;
  }
  t->AttachDocument(doc, layer);
}
