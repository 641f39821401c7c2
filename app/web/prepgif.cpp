// "Prepare GIF" and "Prepare PNG": colour depth, palette, dithering and transparency of an
// image for the web, with the source and the reduced image side by side and a size estimate.
#include <unistd.h>
#include <win/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <fraglib.h>
#include <pixelhelp.h>

#include "webpage.h"
#include "webprep.h"
#include "webwriters.h"

// Reduces an image to a chosen colour depth and palette, shows the result beside the source and
// writes it as GIF or PNG. SetImage must come before the dialog opens; it makes two copies,
// m_source, which stays as it came, and m_reduced, which UpdatePreview replaces with a fresh
// reduction of m_source. A new result passes through ShowReduced, and Estimate then encodes it to
// learn its size. m_palette has to match m_reduced, since the writers, the swatch and the
// selection rule take colours from it. UpdatePreview reads the controls once m_initialised is set,
// because OnInitDialog calls it before the check boxes are filled.
void LvWebResources();

namespace {

// kPgZoomIn is the first of four consecutive ids. OnCommand uses kPgZoomIn + 1 to + 3 for the
// other zoom buttons, so 1243 to 1245 are taken although they are not listed here.
enum {
  kPgFrameSource = 1240, kPgFrameReduced = 1241, kPgUncompressed = 1238, kPgCompressed = 1239, kPgZoomIn = 1242,
  kPgPreview = 1246, kPgDepth = 1252, kPgStdPal = 1111, kPgOptPal = 1116, kPgDither = 1253, kPgUseTrans = 1254,
  kPgDropper = 1255, kPgSwatch = 1256, kPgSelTrans = 1165, kPgInterlace = 1257, kPgMap = 1235, kPgHelp = 57670,
};

// The API returns an unsigned number; the cast to int turns a default of -1 back into -1, which
// the ColorTrans setting needs.
int PgInt(LPCSTR section, LPCSTR key, int def) {
  return int(GetPrivateProfileIntA(section, key, def, WebSettingsPath()));
}
void PgWriteInt(LPCSTR section, LPCSTR key, int v) {
  // The longest int, -2147483648, takes 11 characters and a terminator, so 16 bytes hold any
  // value.
  char b[16];
  snprintf(b, sizeof b, "%d", v);
  WritePrivateProfileStringA(section, key, b, WebSettingsPath());
}

// The index of a pixel of a paletted row (1, 4 or 8 bits).
inline int PgIndex(const BYTE *row, int x, int bpp) {
  // The leftmost pixel sits in the highest bit. Pixel 10 is in byte 1 and is shifted down by 7 - 2
  // = 5.
  if (bpp == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  // An even pixel is the high half of its byte and an odd one the low half: pixel 5 is the low
  // half of byte 2.
  if (bpp == 4) return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
  return row[x];
}
// The counterpart of PgIndex. At 1 and 4 bits a byte is shared by several pixels, so it is read,
// changed in part and written back to leave the neighbours as they were. v is cut to the width of
// the pixel.
inline void PgSetIndex(BYTE *row, int x, int bpp, int v) {
  if (bpp == 1) {
    const BYTE m = BYTE(0x80 >> (x & 7));
    row[x >> 3] = v & 1 ? BYTE(row[x >> 3] | m) : BYTE(row[x >> 3] & ~m);
  } else if (bpp == 4) {
    row[x >> 1] = (x & 1) ? BYTE((row[x >> 1] & 0xF0) | (v & 15)) : BYTE((row[x >> 1] & 0x0F) | ((v & 15) << 4));
  } else {
    row[x] = BYTE(v);
  }
}

// The low two bits of the result must be exactly 1; the values 0, 2 and 3 count as outside.
bool PgInside(FRAGMENT *f, int x, int y) {
  POINT p{x, y};
  return (PointInFragment(f, &p) & 3) == 1;
}

// A savePath hook of the host program takes the place of the standard dialog. FALSE means that no
// path was chosen, and OnOK then saves nothing and leaves the dialog open.
BOOL PgAskSavePath(HWND owner, LPCSTR defExt, LPCSTR filter, CString &path) {
  if (WebPrepSite().savePath) return WebPrepSite().savePath(owner, defExt, filter, path);
  CFileDialog dlg(FALSE, defExt, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                  owner ? CWnd::FromHandle(owner) : nullptr);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return !path.IsEmpty();
}

CString PgProgramFolder() {
  if (WebPrepSite().programFolder) return WebPrepSite().programFolder();
  char module[1024] = "";
  GetModuleFileNameA(nullptr, module, sizeof module);
  std::string m = module;
  // Both kinds of slash are searched for, and the last one is kept in the result because Estimate
  // appends a bare file name to it. A module path without any slash gives an empty folder.
  size_t k = m.find_last_of("/\\");
  return k == std::string::npos ? CString("") : CString(m.substr(0, k + 1).c_str());
}

}  // namespace

CPrepGIF::CPrepGIF(UINT templateId) : CMyModalDlg(templateId), m_templateId(templateId) {
  LvWebResources();
  std::fill(m_palette, m_palette + 256, PALETTEENTRY{0, 0, 0, 0});
  // the 216-colour web palette until an image gives its own
  int i = 0;
  // Blue runs fastest, so a colour lies at 36r + 6g + b. The steps r = 1, g = 2, b = 3 give index
  // 51 with the colour 51, 102, 153. The loops fill entries 0 to 215, and 216 to 255 stay black.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) m_palette[i++] = PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0};
}

CPrepGIF::~CPrepGIF() {
  // Saving happens here and not in OnOK, so the fields are kept after Cancel as well. In slice
  // mode the stored settings are neither read nor written, and the fields belong to the caller.
  if (!m_sliceMode) SettingsIO(TRUE);
  // WM_DESTROY has normally deleted the panes and set the pointers to null, which makes these two
  // deletes do nothing.
  delete m_sourcePane;
  delete m_reducedPane;
  if (m_source) m_source->Release();
  if (m_reduced) m_reduced->Release();
}

// GIF and PNG keep separate sections, so a choice made in one dialog does not show up in the
// other. Interlace is stored for PNG alone.
void CPrepGIF::SettingsIO(BOOL write) {
  const char *section = Png() ? "INTERNET_PNG" : "INTERNET_GIF";
  if (write) {
    // The StdPal key holds 1 for the optimized palette, in spite of its name. The reading below
    // uses the same sense, so the two must change together.
    PgWriteInt(section, "StdPal", m_optimizedPalette);
    PgWriteInt(section, "Dither", m_dither);
    PgWriteInt(section, "ColorDepth", m_depthIndex);
    PgWriteInt(section, "UseTrans", m_useTransparent);
    PgWriteInt(section, "ColorTrans", m_transparentIndex);
    if (Png()) PgWriteInt(section, "Interlace", m_interlace);
    return;
  }
  m_optimizedPalette = PgInt(section, "StdPal", 0) ? 1 : 0;
  m_dither = PgInt(section, "Dither", 1) ? TRUE : FALSE;
  // The index is not limited here because its upper end depends on the image; OnInitDialog clamps
  // it once the depth list is filled.
  m_depthIndex = PgInt(section, "ColorDepth", 0);
  m_useTransparent = PgInt(section, "UseTrans", 1) ? TRUE : FALSE;
  // -1 stands for no index, and the upper limit keeps lookups inside the 256 entries of m_palette.
  // A stored 300 becomes 255.
  m_transparentIndex = std::clamp(PgInt(section, "ColorTrans", -1), -1, 255);
  if (Png()) m_interlace = PgInt(section, "Interlace", 0) ? TRUE : FALSE;
}

// The dialog works on its own copies and does not hold the caller's image. A null image leaves
// both copies null and the palette black.
void CPrepGIF::SetImage(ZkWA2000::WA *image) {
  if (m_source) m_source->Release();
  if (m_reduced) m_reduced->Release();
  m_source = image ? NewWACopy(image) : nullptr;
  m_reduced = image ? NewWACopy(image) : nullptr;
  std::fill(m_palette, m_palette + 256, PALETTEENTRY{0, 0, 0, 0});
  if (!m_source) return;
  // The type is not the bit depth: type 16 is handled as 24-bit colour, and type 2 is offered 4
  // bits at most. The number of palette entries therefore comes from GetBPP, 16 entries for 4 bits
  // and 256 for 8. Type 32 gets a grey ramp, and types 16 and 64 keep a black palette until a
  // reduction supplies one.
  const int type = m_source->GetType();
  if (type == 1 || type == 2 || type == 4 || type == 8)
    m_source->GetPaletteEntries(0, WORD(1 << m_source->GetBPP()), m_palette);
  else if (type == 32)
    for (int i = 0; i < 256; ++i) m_palette[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
}

// Runs from the deepest choice down to 1 bit and offers no more than the source type can fill.
// m_depthIndex is a position in this list, not a depth: for type 16, index 1 means 8 bits in the
// PNG dialog but 4 bits in the GIF dialog. The 1-bit entry is added for any type, so the list is
// not empty, which SelectedDepth relies on.
std::vector<std::pair<CString, int>> CPrepGIF::DepthList(BOOL png, int t) {
  std::vector<std::pair<CString, int>> list;
  if (png && (t == 16 || t == 64)) list.push_back({"24 bit/pixel (Truecolor)", 24});
  if (t == 4 || t == 8 || t == 16 || t == 32 || t == 64) list.push_back({"8 bit/pixel (256 colors)", 8});
  if (t == 2 || t == 4 || t == 8 || t == 16 || t == 32 || t == 64) list.push_back({"4 bit/pixel (16 colors)", 4});
  list.push_back({"1 bit/pixel (2 colors)", 1});
  return list;
}

BOOL CPrepGIF::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  // The settings have to be loaded first, since the depth list and the check boxes below are set
  // from the fields.
  if (!m_sliceMode) SettingsIO(FALSE);
  SetWindowText(Png() ? "Prepare PNG" : "Prepare GIF");
  // the panes in their frames
  for (int k = 0; k < 2; ++k) (k ? m_reducedPane : m_sourcePane) = MakePreviewPane(this, k ? kPgFrameReduced : kPgFrameSource, k);
  SetZoomButtonIcons(m_hWnd);
  SetWebButtonIcon(m_hWnd, kPgDropper, 473);
  // the depth list
  const int type = m_source ? m_source->GetType() : 16;
  HWND list = ::GetDlgItem(m_hWnd, kPgDepth);
  for (const auto &item : DepthList(Png(), type)) {
    // The depth is stored as item data at the position the list reports, and SelectedDepth reads
    // it from there, so the wording of the texts can change freely.
    int at = int(::SendMessageA(list, CB_ADDSTRING, 0, LPARAM(LPCSTR(item.first))));
    ::SendMessageA(list, CB_SETITEMDATA, WPARAM(at), LPARAM(item.second));
  }
  const int count = int(::SendMessageA(list, CB_GETCOUNT, 0, 0));
  // The saved index may come from a longer list. Index 3, the 1-bit entry of a type 16 PNG,
  // becomes 0 for a type 1 image, whose list has a single entry.
  m_depthIndex = std::clamp(m_depthIndex, 0, std::max(0, count - 1));
  ::SendMessageA(list, CB_SETCURSEL, WPARAM(m_depthIndex), 0);
  for (CPreviewWnd *pane : {m_sourcePane, m_reducedPane}) {
    pane->SetFitMode(FALSE);
    pane->SetLink(this, TRUE);
  }
  m_sourcePane->SetImage(m_source, TRUE);
  m_reducedPane->SetImage(m_reduced, TRUE);
  // Zeroed before the preview, so that a value other than 0 further down shows that Estimate has
  // run and already written the compressed size.
  m_estimate = 0;
  // The depth list must be filled by now because SelectedDepth reads it. m_initialised is still
  // off, which keeps the empty check boxes from overwriting the loaded fields.
  if (m_preview) UpdatePreview();
  // Outside slice-options mode only the index comes back from the settings; an RGB reduced image
  // keeps its own colour there.
  if (m_sliceMode || (m_reduced && m_reduced->GetBPP() <= 8)) SwatchFromPalette();
  if (m_source) {
    // the compressed size starts as the source's unless the preview has estimated it: an image
    // that already has the chosen depth is not reduced, so gets no estimate
    const DWORD bytes = DWORD(m_source->GetBPLine()) * DWORD(m_source->GetH());
    SetDlgItemText(kPgUncompressed, WebSizeText(bytes));
    if (!m_estimate) SetDlgItemText(kPgCompressed, WebSizeText(bytes));
  }
  // the controls from the fields
  CheckDlgButton(kPgPreview, m_preview ? BST_CHECKED : BST_UNCHECKED);
  ::CheckRadioButton(m_hWnd, kPgStdPal, kPgOptPal, m_optimizedPalette ? kPgOptPal : kPgStdPal);
  CheckDlgButton(kPgDither, m_dither ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPgUseTrans, m_useTransparent ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPgSelTrans, m_selectionTransparent ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPgInterlace, m_interlace ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPgMap, m_generateMap ? BST_CHECKED : BST_UNCHECKED);
  ApplyDepthRules();
  ::EnableWindow(::GetDlgItem(m_hWnd, kPgDropper), m_useTransparent);
  ::EnableWindow(::GetDlgItem(m_hWnd, kPgSwatch), m_useTransparent);
  TellMarks();
  m_initialised = TRUE;
  if (!m_selection) ::EnableWindow(::GetDlgItem(m_hWnd, kPgSelTrans), FALSE);
  // In this mode OK just closes the dialog and the caller takes the fields, so the button is
  // renamed and the map option hidden.
  if (m_sliceMode) {
    ::ShowWindow(::GetDlgItem(m_hWnd, kPgMap), SW_HIDE);
    SetDlgItemText(IDOK, "&OK");
    SetDlgItemText(IDCANCEL, "Cancel");
  }
  return TRUE;
}

int CPrepGIF::SelectedDepth() {
  HWND list = m_hWnd ? ::GetDlgItem(m_hWnd, kPgDepth) : nullptr;
  if (list) {
    int sel = int(::SendMessageA(list, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 when nothing is selected; the depth then comes from m_depthIndex, as
    // it does when there is no window.
    if (sel >= 0) return int(::SendMessageA(list, CB_GETITEMDATA, WPARAM(sel), 0));
  }
  auto items = DepthList(Png(), m_source ? m_source->GetType() : 16);
  return items[size_t(std::clamp(m_depthIndex, 0, int(items.size()) - 1))].second;
}

// Without a window the fields stay as they are, so SelectedDepth and the save path can work from
// values set by code.
void CPrepGIF::ReadControls() {
  if (!m_hWnd) return;
  int sel = int(::SendDlgItemMessageA(m_hWnd, kPgDepth, CB_GETCURSEL, 0, 0));
  if (sel >= 0) m_depthIndex = sel;
  m_preview = IsDlgButtonChecked(kPgPreview) == BST_CHECKED;
  m_optimizedPalette = IsDlgButtonChecked(kPgOptPal) == BST_CHECKED ? 1 : 0;
  m_dither = IsDlgButtonChecked(kPgDither) == BST_CHECKED;
  m_useTransparent = IsDlgButtonChecked(kPgUseTrans) == BST_CHECKED;
  // Stays off without a selection, whatever the box shows.
  m_selectionTransparent = m_selection && IsDlgButtonChecked(kPgSelTrans) == BST_CHECKED;
  m_interlace = IsDlgButtonChecked(kPgInterlace) == BST_CHECKED;
  m_generateMap = IsDlgButtonChecked(kPgMap) == BST_CHECKED;
}

// Enables the palette and dither controls where UpdatePreview goes through BuildWebPalette, and
// disables them where it copies the source or converts it directly. At 8 bits that leaves types 16
// and 64, because types 4 and 8 are copied and type 32 is turned into plain grey. At 1 bit
// dithering alone can be chosen.
void CPrepGIF::ApplyDepthRules() {
  const int depth = SelectedDepth();
  const int t = m_source ? m_source->GetType() : 16;
  BOOL radios = FALSE, dither = FALSE;
  switch (depth) {
    case 1: dither = t != 1; break;
    case 4: radios = dither = t != 2 && t != 1; break;
    case 8: radios = dither = t == 16 || t == 64; break;
    default: break;
  }
  ::EnableWindow(::GetDlgItem(m_hWnd, kPgStdPal), radios);
  ::EnableWindow(::GetDlgItem(m_hWnd, kPgOptPal), radios);
  ::EnableWindow(::GetDlgItem(m_hWnd, kPgDither), dither);
}

void CPrepGIF::TellMarks() {
  if (!m_reducedPane) return;
  // With transparency off the index is -1 and the colour is 0xFFFFFFFF, which no RGB value equals,
  // so neither can match a pixel. Call this after a change to any of the transparency fields.
  m_reducedPane->SetMarks(m_useTransparent || m_selectionTransparent, m_useTransparent ? m_transparentIndex : -1,
                          m_useTransparent ? m_transparentColor : COLORREF(-1),
                          m_selectionTransparent ? m_selection : nullptr);
}

// The swatch shows the colour the file makes transparent: the palette entry of the transparent
// index.
void CPrepGIF::SwatchFromPalette() {
  // An index of -1 leaves the previous colour in place.
  if (m_transparentIndex < 0 || m_transparentIndex >= 256) return;
  const PALETTEENTRY &e = m_palette[m_transparentIndex];
  m_transparentColor = RGB(e.peRed, e.peGreen, e.peBlue);
}

// A new reduced image with its palette in m_palette. A new depth or palette can give the
// transparent index another colour, which the swatch and the marks then follow.
void CPrepGIF::ShowReduced(ZkWA2000::WA *wa) {
  // Takes over the caller's reference to wa, which is released by the next call, by SetImage or by
  // the destructor.
  if (m_reduced) m_reduced->Release();
  m_reduced = wa;
  if (m_reducedPane) m_reducedPane->SetImage(m_reduced, FALSE);
  // During OnInitDialog the swatch is set by that method itself. Above 8 bits there is no index,
  // and the colour picked with the dropper must stay.
  if (!m_initialised || !m_reduced || m_reduced->GetBPP() > 8 || m_transparentIndex < 0) return;
  SwatchFromPalette();
  if (m_hWnd) ::InvalidateRect(::GetDlgItem(m_hWnd, kPgSwatch), nullptr, TRUE);
  TellMarks();
}

void CPrepGIF::UpdatePreview() {
  if (m_initialised) ReadControls();
  if (!m_source) return;
  const int depth = SelectedDepth();
  const int t = m_source->GetType();
  const int rt = m_reduced ? m_reduced->GetType() : 0;
  // replaced says that the source was copied or converted directly. If replace is null in spite of
  // it, that step failed and the old picture stays. With replaced still false, the code after the
  // switch reduces the source with a palette.
  ZkWA2000::WA *replace = nullptr;
  bool replaced = false;
  switch (depth) {
    case 1:
      // A type 1 source has no other depth to choose, so m_reduced is still the copy made by
      // SetImage.
      if (t == 1) return;
      break;
    case 4:
      if (t == 2) {
        // The copy is already in place. After a reduction to 1 bit and back to 4, rt is no longer
        // 2 and a new copy is taken from the source.
        if (rt == 2) return;
        replace = NewWACopy(m_source), replaced = true;
      } else if (t == 1) {
        return;
      }
      break;
    case 8:
      if (t == 4 || t == 8) {
        if (rt == t) return;
        replace = NewWACopy(m_source), replaced = true;
      } else if (t == 32) {
        if (m_reduced && m_reduced->GetBPP() == 8) return;
        replace = ReduceColors(m_source, 8, 0, 0, nullptr, nullptr), replaced = true;
      } else if (t == 1 || t == 2) {
        return;
      }
      break;
    case 24:
      if (t == 16) {
        // A truecolour image already in place is measured again, because a click on Interlace also
        // leads here and changes the size of a PNG.
        if (rt == 16) {
          Estimate();
          return;
        }
        replace = NewWACopy(m_source), replaced = true;
      } else if (t == 64) {
        replace = ReduceColors(m_source, 24, 0, 0, nullptr, nullptr), replaced = true;
      } else {
        Estimate();
        return;
      }
      break;
    default: return;
  }
  if (replaced) {
    if (!replace) return;
    // Grey images get an even ramp, where index 0 is black and 255 is white, to match their pixel
    // values.
    if (t == 32)
      for (int i = 0; i < 256; ++i) m_palette[i] = PALETTEENTRY{BYTE(i), BYTE(i), BYTE(i), 0};
    else if (replace->GetBPP() <= 8)
      replace->GetPaletteEntries(0, WORD(1 << replace->GetBPP()), m_palette);
    ShowReduced(replace);
    Estimate();
    return;
  }
  // the reduction through a dither object
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  HDITHEROBJ dither = nullptr;
  // A local palette, so a failed reduction leaves m_palette in step with the picture that is still
  // shown.
  PALETTEENTRY palette[256] = {};
  if (!BuildWebPalette(m_source, depth, m_optimizedPalette, &dither, palette)) {
    ::SetCursor(old);
    return;
  }
  ZkWA2000::WA *result = ReduceColors(m_source, depth, m_optimizedPalette, m_dither, dither, palette);
  // Freed after ReduceColors has used it, whether or not there is a result.
  if (dither) DitherDestroyObject(dither);
  if (result) {
    std::copy(palette, palette + 256, m_palette);
    // The image's own palette is set to the same entries, so that its display and the written file
    // agree.
    if (result->GetBPP() <= 8) result->SetPaletteEntries(0, WORD(1 << result->GetBPP()), m_palette);
    ShowReduced(result);
    Estimate();
  }
  ::SetCursor(old);
}

// A copy of the reduced image with the selection rule applied; *transIndex the index (or,
// for RGB images, 0 when a colour is transparent) the file marks, -1 none.
static ZkWA2000::WA *PgWritable(CPrepGIF *d, BOOL selectionRule, int *transIndex, COLORREF *transColor) {
  *transIndex = d->m_useTransparent ? d->m_transparentIndex : -1;
  *transColor = d->m_transparentColor;
  if (!d->m_reduced) return nullptr;
  const int bpp = d->m_reduced->GetBPP();
  // At 24 bits or more m_transparentIndex is usually -1, so 0 is put in as a flag and the writer
  // goes by *transColor.
  if (bpp >= 24 && d->m_useTransparent) *transIndex = 0;
  if (!selectionRule || !d->m_selectionTransparent || !d->m_selection) {
    // The extra reference lets callers release the result in the same way, whether it is the
    // shared image or a copy.
    d->m_reduced->AddRef();
    return d->m_reduced;
  }
  // The rule overwrites pixels, so it works on a copy and the preview keeps its picture.
  ZkWA2000::WA *wa = NewWACopy(d->m_reduced);
  if (!wa) return nullptr;
  d->ApplySelectionRule(wa, transIndex, transColor);
  return wa;
}

// Makes the selection transparent by giving its pixels one colour, at 24 bits, or one index, at 1,
// 4 or 8 bits. *transIndex and *transColor must hold the plain transparency on entry: other depths
// leave both alone, and the paletted case changes just the index.
void CPrepGIF::ApplySelectionRule(ZkWA2000::WA *wa, int *transIndex, COLORREF *transColor) {
  if (!wa || !m_selection) return;
  const int w = wa->GetW(), h = wa->GetH(), bpp = wa->GetBPP();
  ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> a = wa->GetAccess();
  if (!a) return;
  if (bpp == 24) {
    // Without a chosen colour black is used. Black pixels outside the selection are then raised to
    // 1, 1, 1, a change too small to see, so that they stay opaque.
    const COLORREF c = m_useTransparent ? m_transparentColor : 0;
    for (int y = 0; y < h; ++y) {
      BYTE *row = a->GetWriteRow(y);
      for (int x = 0; x < w; ++x) {
        BYTE *p = row + 3 * x;
        if (PgInside(m_selection, x, y)) {
          // The bytes of a pixel are stored as blue, green, red.
          p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        } else if (!m_useTransparent && p[0] == 0 && p[1] == 0 && p[2] == 0) {
          p[0] = p[1] = p[2] = 1;  // black is the transparent colour now
        }
      }
    }
    *transIndex = 0;
    *transColor = c;
    return;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8) return;
  int fill = m_useTransparent ? m_transparentIndex : -1;
  const int n = 1 << bpp;
  // Besides -1, this catches an index too high for the present depth: 200 cannot be used in a
  // 4-bit image, where n is 16.
  if (fill < 0 || fill >= n) {
    // an index no pixel outside the selection uses; when every one is used, the least used
    // colour goes to its nearest neighbour in the palette and its index is taken
    std::vector<long long> used(size_t(n), 0);
    for (int y = 0; y < h; ++y) {
      const BYTE *row = a->GetWriteRow(y);
      for (int x = 0; x < w; ++x)
        if (!PgInside(m_selection, x, y)) ++used[size_t(PgIndex(row, x, bpp))];
    }
    fill = -1;
    // The search runs downwards, so with indexes 0 to 215 in use it takes 255.
    for (int i = n - 1; i >= 0 && fill < 0; --i)
      if (!used[size_t(i)]) fill = i;
    if (fill < 0) {
      // With equal counts the higher index wins, since a later one must be strictly smaller to
      // replace it.
      int least = n - 1;
      for (int i = n - 1; i >= 0; --i)
        if (used[size_t(i)] < used[size_t(least)]) least = i;
      int nearest = least == 0 ? 1 : 0;
      long best = -1;
      for (int i = 0; i < n; ++i) {
        if (i == least) continue;
        const long dr = long(m_palette[i].peRed) - m_palette[least].peRed;
        const long dg = long(m_palette[i].peGreen) - m_palette[least].peGreen;
        const long db = long(m_palette[i].peBlue) - m_palette[least].peBlue;
        // The squared distance is enough for comparing. From 10, 0, 0 to 13, 4, 0 it is 9 + 16 =
        // 25, and the largest possible value, 195075, fits a long.
        const long dist = dr * dr + dg * dg + db * db;
        if (best < 0 || dist < best) best = dist, nearest = i;
      }
      // This has to run before the selection is filled. Otherwise the freshly filled pixels would
      // be moved to the neighbour's index too and would no longer be transparent.
      for (int y = 0; y < h; ++y) {
        BYTE *row = a->GetWriteRow(y);
        for (int x = 0; x < w; ++x)
          if (PgIndex(row, x, bpp) == least) PgSetIndex(row, x, bpp, nearest);
      }
      fill = least;
    }
  }
  for (int y = 0; y < h; ++y) {
    BYTE *row = a->GetWriteRow(y);
    for (int x = 0; x < w; ++x)
      if (PgInside(m_selection, x, y)) PgSetIndex(row, x, bpp, fill);
  }
  *transIndex = fill;
}

// Measures by really encoding: GIF goes through a file because WriteGIFFile takes a path, PNG into
// memory. Call it after m_reduced and m_palette have both been set.
void CPrepGIF::Estimate() {
  if (!m_reduced) return;
  DWORD estimate = 0;
  if (!Png()) {
    // a file of its own in the temporary folder: the program's folder may be one the user
    // cannot write (the estimate would then be the uncompressed size), or shared by another run
    char dir[MAX_PATH] = "", unique[MAX_PATH] = "";
    // GetTempFileNameA with a number of 0 also creates the file, which reserves the name. If
    // either call fails, the program's folder is used.
    CString path = GetTempPathA(sizeof dir, dir) && GetTempFileNameA(dir, "gif", 0, unique)
                       ? CString(unique)
                       : PgProgramFolder() + "prepGif.tmp";
    int trans = -1;
    COLORREF color = 0;
    ZkWA2000::WA *wa = PgWritable(this, TRUE, &trans, &color);
    if (wa) {
      WriteGIFFile(path, wa, m_palette, trans, nullptr);
      wa->Release();
    }
    if (FILE *f = fopen(path, "rb")) {
      fseek(f, 0, SEEK_END);
      long n = ftell(f);
      fclose(f);
      // An empty file, as left by a failed write, does not count, so the estimate stays 0 and the
      // uncompressed size is used below.
      if (n > 0) estimate = DWORD(n);
    }
    // Runs after a failed write as well, since the file was created along with its name.
    unlink(path);
  } else {
    CMemFile mem(1024);
    const int depth = m_reduced->GetBPP() == 48 ? 24 : std::min(24, m_reduced->GetBPP());
    // For truecolour 0 merely switches transparency on, and m_transparentColor says which colour;
    // for paletted images the index itself is passed.
    const int trans = !m_useTransparent ? -1 : depth == 24 ? 0 : m_transparentIndex;
    if (WritePNGToFile(&mem, m_reduced, m_palette, depth, m_interlace, trans, m_transparentColor, nullptr))
      estimate = DWORD(mem.GetLength());
  }
  if (!estimate) estimate = DWORD(m_reduced->GetBPLine()) * DWORD(m_reduced->GetH());
  m_estimate = estimate;
  if (m_hWnd) SetDlgItemText(kPgCompressed, WebSizeText(estimate));
}

// Writes the image with the selection rule applied and reports a failure to the user itself, so a
// caller need not show a second message.
BOOL CPrepGIF::SaveTo(LPCSTR path) {
  if (!m_reduced) {
    ::MessageBoxA(m_hWnd, "File write Error!", nullptr, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  int trans = -1;
  COLORREF color = 0;
  ZkWA2000::WA *wa = PgWritable(this, TRUE, &trans, &color);
  int ok = 0;
  if (wa) {
    if (!Png()) {
      ok = WriteGIFFile(path, wa, m_palette, wa->GetBPP() <= 8 ? trans : -1, nullptr);
    } else {
      const int depth = wa->GetBPP() <= 8 ? wa->GetBPP() : 24;
      // In this case ApplySelectionRule has painted the selection black, so black is the colour to
      // mark.
      if (depth == 24 && m_selectionTransparent && m_selection && !m_useTransparent) trans = 0, color = 0;
      ok = WritePNGFile(path, wa, m_palette, depth, m_interlace, trans, color, nullptr);
    }
    wa->Release();
  }
  ::SetCursor(old);
  if (!ok) {
    CString text;
    if (!text.LoadString(10188)) text = "File write Error!";
    ::MessageBoxA(m_hWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  // The map is written after the image has been saved, and gets the image's path.
  if (m_generateMap && m_mapSource) WriteLayerLinkMap(m_mapSource, path);
  return TRUE;
}

// In slice mode the base class closes the dialog and the caller reads the fields. Otherwise the
// base method is not called, so the dialog stays open after saving and another version can be
// tried.
void CPrepGIF::OnOK() {
  ReadControls();
  if (m_sliceMode) {
    CMyModalDlg::OnOK();
    return;
  }
  CString path;
  if (!PgAskSavePath(m_hWnd, Png() ? "PNG" : "GIF", Png() ? "PNG Files (*.png)|*.png||" : "GIF Files (*.gif)|*.gif||",
                     path))
    return;
  // a file that cannot be created: the framework's report of the file error
  if (ReportUncreatableFile(m_hWnd, path)) return;
  SaveTo(path);
}

void CPrepGIF::DropperAt(POINT screen) {
  // Cleared first, so a click outside the reduced pane leaves no transparent index, while
  // m_transparentColor keeps its value.
  m_transparentIndex = -1;
  if (m_reducedPane && m_reducedPane->m_hWnd && m_reduced) {
    RECT r;
    ::GetWindowRect(m_reducedPane->m_hWnd, &r);
    DWORD v = 0;
    if (PtInRect(&r, screen) && m_reducedPane->PickPixel(screen, &v)) {
      // PickPixel's value is taken as a colour at 24 bits or more and as a palette index in the
      // low byte below that. For a colour the index stays -1, and PgWritable puts in its own flag.
      if (m_reduced->GetBPP() >= 24) {
        m_transparentColor = v;
      } else {
        m_transparentIndex = int(v & 0xFF);
        SwatchFromPalette();
      }
    }
  }
  if (m_hWnd) ::InvalidateRect(::GetDlgItem(m_hWnd, kPgSwatch), nullptr, TRUE);
  TellMarks();
}

BOOL CPrepGIF::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kPgDepth && code == CBN_SELCHANGE) {
    ReadControls();
    // Comes after the new choice, since the rules depend on the selected depth.
    ApplyDepthRules();
    if (m_preview) UpdatePreview();
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kPgStdPal:
      case kPgOptPal:
      case kPgDither:
        ReadControls();
        if (m_preview) UpdatePreview();
        return TRUE;
      case kPgPreview:
      case kPgInterlace:
        // UpdatePreview reads the controls itself, so no ReadControls is needed before it.
        UpdatePreview();
        return TRUE;
      case kPgUseTrans:
      case kPgSelTrans:
        ReadControls();
        ::EnableWindow(::GetDlgItem(m_hWnd, kPgDropper), m_useTransparent);
        ::EnableWindow(::GetDlgItem(m_hWnd, kPgSwatch), m_useTransparent);
        TellMarks();
        return TRUE;
      case kPgDropper:
        // Picking starts here and ends in WindowProc. The capture brings the button release to
        // this window even when the pointer is over a pane, and the earlier capture and cursor are
        // kept to be put back then.
        m_previousCapture = ::GetCapture();
        ::SetCapture(m_hWnd);
        m_capturing = TRUE;
        {
          HCURSOR dropper = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(249));
          m_previousCursor = ::SetCursor(dropper ? dropper : ::LoadCursorA(nullptr, IDC_CROSS));
        }
        return TRUE;
      case kPgZoomIn: m_sourcePane->LinkedZoomIn(); return TRUE;
      case kPgZoomIn + 1: m_sourcePane->LinkedZoomOut(); return TRUE;
      case kPgZoomIn + 2: m_sourcePane->LinkedActualSize(); return TRUE;
      case kPgZoomIn + 3: m_sourcePane->LinkedCenterInFrame(); return TRUE;
      case kPgHelp:
      case 32651: OnHelp(); return TRUE;
      default: break;
    }
  }
  // The switch sees clicks alone; this test takes the same command when it arrives with another
  // notification code.
  if (id == 32651) {
    OnHelp();
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

LRESULT CPrepGIF::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONUP && m_capturing) {
    m_capturing = FALSE;
    // With the capture on, the pointer can be left of or above the client area. LOWORD gives 65531
    // for -5, and the cast to short restores the sign.
    POINT p{short(LOWORD(lParam)), short(HIWORD(lParam))};
    ::ClientToScreen(m_hWnd, &p);
    // The earlier holder may have been destroyed while the dropper was active.
    if (m_previousCapture && ::IsWindow(m_previousCapture))
      ::SetCapture(m_previousCapture);
    else
      ::ReleaseCapture();
    m_previousCapture = nullptr;
    ::SetCursor(m_previousCursor ? m_previousCursor : ::LoadCursorA(nullptr, IDC_ARROW));
    DropperAt(p);
    return 0;
  }
  // TRUE ends the handling of the message, so the default code does not replace the dropper
  // cursor.
  if (msg == WM_SETCURSOR && m_capturing) return TRUE;
  if (msg == WM_DRAWITEM && wParam == kPgSwatch) {
    const DRAWITEMSTRUCT *d = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    RECT r = d->rcItem;
    ::FrameRect(d->hDC, &r, HBRUSH(::GetStockObject(BLACK_BRUSH)));
    // Leaves a one-pixel gap between the black frame and the colour.
    InflateRect(&r, -2, -2);
    HBRUSH b = ::CreateSolidBrush(m_useTransparent ? m_transparentColor : ::GetSysColor(COLOR_BTNFACE));
    ::FillRect(d->hDC, &r, b);
    ::DeleteObject(b);
    return TRUE;
  }
  if (msg == WM_DESTROY) {
    if (m_capturing && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_capturing = FALSE;
    delete m_sourcePane;
    delete m_reducedPane;
    // Null pointers keep the destructor from deleting the panes again, and ShowReduced and
    // TellMarks test for them.
    m_sourcePane = m_reducedPane = nullptr;
  }
  return CMyModalDlg::WindowProc(msg, wParam, lParam);
}
