// "Prepare JPEG": quality, progressive and optimized coding, with the source beside the same
// image compressed into memory and decoded again, and both sizes.
#include <win/commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <fraglib.h>
#include <maskfilter.h>
#include <pixelhelp.h>

#include "webjpeg.h"
#include "webpage.h"
#include "webprep.h"
#include "webwriters.h"

// Lets the user set JPEG quality, progressive and optimized coding, and shows the effect by
// compressing the image in memory and decoding it again for the second pane. SetImage makes
// m_source and a picture of the same size, m_decoded, which CompressAndDecode overwrites at each
// preview. Saving does not use the preview's data: WriteJPEGFile encodes m_source anew. The slider
// and the edit box both set m_quality and follow each other, and m_initialised is switched off for
// a moment to keep one from triggering the other.
void LvWebResources();

namespace {

// OnCommand also uses kPjZoomIn + 1 to + 3, so 1243 to 1245 are taken too.
enum {
  kPjFrameSource = 1240, kPjFrameDecoded = 1241, kPjUncompressed = 1238, kPjCompressed = 1239, kPjZoomIn = 1242,
  kPjPreview = 1246, kPjSlider = 1247, kPjQuality = 1248, kPjSpin = 1249, kPjOptimize = 1250, kPjProgressive = 1251,
  kPjMap = 1235, kPjHelp = 57670,
};

// FALSE means that the user gave no path; OnOK then returns with the dialog still open.
BOOL PjAskSavePath(HWND owner, CString &path) {
  if (WebPrepSite().savePath) return WebPrepSite().savePath(owner, "JPG", "JPEG Files (*.jpg)|*.jpg||", path);
  CFileDialog dlg(FALSE, "JPG", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "JPEG Files (*.jpg)|*.jpg||",
                  owner ? CWnd::FromHandle(owner) : nullptr);
  if (dlg.DoModal() != IDOK) return FALSE;
  path = dlg.GetPathName();
  return !path.IsEmpty();
}

void PjWriteInt(LPCSTR key, int v) {
  char b[16];
  snprintf(b, sizeof b, "%d", v);
  WritePrivateProfileStringA("INTERNET", key, b, WebSettingsPath());
}

}  // namespace

CPrepJPEG::CPrepJPEG() : CMyModalDlg(467) {
  LvWebResources();
  // Read in the constructor, so values that a caller puts into the fields afterwards win. A
  // missing key gives 70 and a stored 250 becomes 100, which keeps the slider, the box and the
  // compressor within 0 to 100.
  m_quality = std::clamp(int(GetPrivateProfileIntA("INTERNET", "JPGQUALITY", 70, WebSettingsPath())), 0, 100);
  m_progressive = GetPrivateProfileIntA("INTERNET", "PROGRESS", 0, WebSettingsPath()) ? TRUE : FALSE;
  m_optimize = GetPrivateProfileIntA("INTERNET", "OPTIMIZE", 0, WebSettingsPath()) ? TRUE : FALSE;
}

CPrepJPEG::~CPrepJPEG() {
  delete m_sourcePane;
  delete m_decodedPane;
  if (m_source) m_source->Release();
  if (m_decoded) m_decoded->Release();
}

void CPrepJPEG::SetImage(ZkWA2000::WA *image) {
  if (m_source) m_source->Release();
  if (m_decoded) m_decoded->Release();
  m_source = m_decoded = nullptr;
  if (!image) return;
  m_source = NewWACopy(image);
  const int type = image->GetType();
  // These two types can take the decoder's rows as they are, one byte or three bytes per pixel.
  // Other images get a new picture of type 8 for grey type 32 and of type 16 for the rest.
  if (type == 8 || type == 16) {
    m_decoded = NewWACopy(image);
    return;
  }
  m_decoded = NewWorkArea(type == 32 ? 8 : 16, image->GetW(), image->GetH(), nullptr);
  // If no work area could be made, m_decoded stays null and CompressAndDecode still reports the
  // size. Otherwise the converted source is filled in, so the second pane has a picture even with
  // the preview switched off.
  if (m_decoded) {
    POINT at{0, 0};
    CopyWAWithConversion(m_decoded, &at, image, &at, image->GetW(), image->GetH(), FALSE);
  }
}

// Works in two stages with separate try blocks, so a failure in decoding does not lose the
// compressed size. It returns that size in bytes, or 0 without a source. decoded may be null when
// just the size is wanted.
DWORD CPrepJPEG::CompressAndDecode(ZkWA2000::WA *source, ZkWA2000::WA *decoded, int quality, int progressive,
                                   int optimize) {
  if (!source) return 0;
  const int type = source->GetType(), w = source->GetW(), h = source->GetH();
  CMemFile mem(1024);
  try {
    PALETTEENTRY palette[256] = {};
    // Types 1, 2 and 4 are paletted, and ConvertJpegRow needs their colours to build RGB rows.
    if (type <= 4) source->GetPaletteEntries(0, WORD(1 << source->GetBPP()), palette);
    const bool grey = type == 8 || type == 32;
    // One byte per pixel for grey and three for colour, plus 4 spare bytes: a colour row of 100
    // pixels takes 304.
    std::vector<BYTE> row(size_t(grey ? 1 : 3) * size_t(w) + 4);
    // The stream and the compressor are destroyed at the end of this try block, before the length
    // is read, so anything they may still write by then is counted.
    OMemFileStream stream(&mem);
    VkJCompressor::OutputParams params;
    VkJSampling sampling[4];
    FillJpegOutputParams(&params, sampling, type, w, h, progressive, optimize);
    VkJCompressor compressor(stream, params, quality, VkJCInfoHeader::kPerCentimetre, 0, 0, nullptr, 1);
    ZkWA2000::CPtr<ZkWA2000::ReadWA::Access> access = source->GetReadAccess();
    // rows from the work area's first to its last: the decoding below fills them in that order
    for (int y = 0; y < h; ++y) {
      const BYTE *src = access->GetReadRow(y);
      if (!src) throw VkExcept(VK_EXCEPT_IO, "image row not available");
      ConvertJpegRow(type, src, w, palette, row.data());
      compressor.PutNextImageRow(row.data());
    }
  } catch (const VkExcept &) {
  } catch (CException *e) {
    e->Delete();
  } catch (const ZkWA2000::Except &) {
  } catch (const std::bad_alloc &) {
  }
  // The exceptions above are swallowed, so after a failure this is the number of bytes written up
  // to that point.
  const DWORD length = DWORD(mem.GetLength());
  if (!decoded || !length) return length;
  try {
    mem.SeekToBegin();
    IMemStream in(&mem);
    VkJDInfoHeader header;
    header.OverrideFromStream(in, 1);
    VkJDecompressor::InpParams ip{};
    // Three-component data is asked for as RGB; a single grey component needs no conversion.
    if (header.Components() == 3) ip.convertColor = 1, ip.outputModel = VkJCompressor::kRGB;
    VkJDecompressor dec(in, ip, &header, 0, nullptr);
    ZkWA2000::Ptr<ZkWA2000::ReadWA::Access> out = decoded->GetAccess();
    const int dh = decoded->GetH();
    const size_t bytes = size_t(decoded->GetBPLine());
    const bool rgb = decoded->GetBPP() == 24;
    const size_t have = size_t(dec.Width()) * size_t(dec.Components());
    // Stops at the smaller of the two heights, so neither image is run past its last row.
    for (int y = 0; y < dh && y < dec.Height(); ++y) {
      const BYTE *src = dec.GetNextImageRow();
      BYTE *dst = out->GetWriteRow(y);
      if (!src || !dst) break;
      // The smaller of the two row lengths, so nothing is read or written beyond either row.
      const size_t n = std::min(bytes, have);
      if (rgb) {
        // Whole pixels only, and padding is left out: 15 decoded bytes against a 16-byte line give
        // n = 15 and 5 pixels. The copy swaps red and blue, because the work area stores blue
        // first.
        const size_t px = n / 3;
        for (size_t x = 0; x < px; ++x) dst[3 * x] = src[3 * x + 2], dst[3 * x + 1] = src[3 * x + 1], dst[3 * x + 2] = src[3 * x];
      } else {
        std::memcpy(dst, src, n);
      }
    }
  } catch (const VkExcept &) {
    // decoding stops at the damaged row; what came before stays
  } catch (CException *e) {
    e->Delete();
  } catch (const ZkWA2000::Except &) {
  } catch (const std::bad_alloc &) {
  }
  return length;
}

BOOL CPrepJPEG::OnInitDialog() {
  CMyModalDlg::OnInitDialog();
  // The two range messages below pack their limits in opposite order: the spin control takes the
  // maximum first, the slider the minimum. Both end up as 0 to 100.
  SetWindowText("Prepare JPEG");
  ::SendDlgItemMessageA(m_hWnd, kPjSpin, UDM_SETRANGE, 0, MAKELPARAM(100, 0));
  ::SendDlgItemMessageA(m_hWnd, kPjSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  ::SendDlgItemMessageA(m_hWnd, kPjSlider, TBM_SETLINESIZE, 0, 1);
  ::SendDlgItemMessageA(m_hWnd, kPjSlider, TBM_SETPAGESIZE, 0, 10);
  ::SendDlgItemMessageA(m_hWnd, kPjSlider, TBM_SETPOS, TRUE, m_quality);
  SetZoomButtonIcons(m_hWnd);
  for (int k = 0; k < 2; ++k) {
    CPreviewWnd *pane = MakePreviewPane(this, k ? kPjFrameDecoded : kPjFrameSource, k);
    pane->SetFitMode(FALSE);
    pane->SetLink(this, TRUE);
    pane->SetImage(k ? m_decoded : m_source, TRUE);
    (k ? m_decodedPane : m_sourcePane) = pane;
  }
  // Filling the box sends EN_CHANGE, which OnCommand ignores as long as m_initialised is off.
  SetDlgItemInt(kPjQuality, UINT(m_quality), FALSE);
  CheckDlgButton(kPjPreview, m_preview ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPjOptimize, m_optimize ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPjProgressive, m_progressive ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kPjMap, m_generateMap ? BST_CHECKED : BST_UNCHECKED);
  m_initialised = TRUE;
  // UpdatePreview reads the controls back into the fields, so it must wait until they are filled,
  // or the loaded settings would be lost.
  if (m_preview) UpdatePreview();
  if (m_sliceMode) {
    ::ShowWindow(::GetDlgItem(m_hWnd, kPjMap), SW_HIDE);
    SetDlgItemText(IDOK, "&OK");
    SetDlgItemText(IDCANCEL, "Cancel");
  }
  if (m_source) SetDlgItemText(kPjUncompressed, WebSizeText(DWORD(m_source->GetBPLine()) * DWORD(m_source->GetH())));
  return TRUE;
}

// The controls into the fields; FALSE when the quality box holds no number of 0..100 (the
// box is then shown the message and keeps the focus).
BOOL CPrepJPEG::ReadControls() {
  // Without a window the fields are taken as they stand and count as valid.
  if (!m_hWnd) return TRUE;
  char text[32] = "";
  ::GetDlgItemTextA(m_hWnd, kPjQuality, text, sizeof text);
  char *end = nullptr;
  // end shows where the number stopped. Trailing spaces are skipped, so 85 followed by a space
  // passes, while 85x, 101 and an empty box are refused.
  long q = strtol(text, &end, 10);
  while (end && *end == ' ') ++end;
  if (!text[0] || !end || *end || q < 0 || q > 100) {
    ::MessageBoxA(m_hWnd, "Please enter an integer between 0 and 100.", nullptr, MB_OK | MB_ICONEXCLAMATION);
    ::SetFocus(::GetDlgItem(m_hWnd, kPjQuality));
    return FALSE;
  }
  // The fields are changed from here on, after the check, so a refused entry leaves the former
  // settings untouched.
  m_quality = int(q);
  m_preview = IsDlgButtonChecked(kPjPreview) == BST_CHECKED;
  m_optimize = IsDlgButtonChecked(kPjOptimize) == BST_CHECKED;
  m_progressive = IsDlgButtonChecked(kPjProgressive) == BST_CHECKED;
  m_generateMap = IsDlgButtonChecked(kPjMap) == BST_CHECKED;
  return TRUE;
}

DWORD CPrepJPEG::UpdatePreview() {
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  // The result is not tested: with a refused entry the last accepted quality is used.
  ReadControls();
  m_compressed = CompressAndDecode(m_source, m_decoded, m_quality, m_progressive, m_optimize);
  if (m_decodedPane) m_decodedPane->SetImage(m_decoded, FALSE);
  if (m_hWnd) SetDlgItemText(kPjCompressed, WebSizeText(m_compressed));
  ::SetCursor(old);
  return m_compressed;
}

void CPrepJPEG::OnOK() {
  // After a refused quality the dialog stays open for the user to correct it.
  if (!ReadControls()) return;
  if (m_sliceMode) {
    CMyModalDlg::OnOK();
    return;
  }
  // Written before the path is asked for, so the settings are kept even if the user then cancels
  // the save. Slice mode has returned by now and does not change them.
  PjWriteInt("JPGQUALITY", m_quality);
  PjWriteInt("PROGRESS", m_progressive);
  PjWriteInt("OPTIMIZE", m_optimize);
  CString path;
  if (!PjAskSavePath(m_hWnd, path)) return;
  // a file that cannot be created: the framework's report of the file error
  if (ReportUncreatableFile(m_hWnd, path)) return;
  HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
  const int ok = WriteJPEGFile(path, m_source, m_quality, m_progressive, m_optimize, nullptr);
  ::SetCursor(old);
  if (!ok) {
    CString text;
    if (!text.LoadString(10188)) text = "File write Error!";
    ::MessageBoxA(m_hWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  if (m_generateMap && m_mapSource) WriteLayerLinkMap(m_mapSource, path);
}

BOOL CPrepJPEG::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam), code = HIWORD(wParam);
  if (id == kPjQuality && code == EN_CHANGE) {
    // Ignores changes made by the program itself, during OnInitDialog and when the slider fills
    // the box.
    if (!m_initialised) return TRUE;
    char text[32] = "";
    ::GetDlgItemTextA(m_hWnd, kPjQuality, text, sizeof text);
    if (!text[0]) return TRUE;  // being typed
    // On success the slider is moved to match. TBM_SETPOS sends no WM_HSCROLL, so this does not
    // come back as a slider change.
    if (!ReadControls()) return TRUE;
    ::SendDlgItemMessageA(m_hWnd, kPjSlider, TBM_SETPOS, TRUE, m_quality);
    if (m_preview) UpdatePreview();
    return TRUE;
  }
  if (code == BN_CLICKED) {
    switch (id) {
      case kPjOptimize:
      case kPjProgressive:
        ReadControls();
        if (m_preview) UpdatePreview();
        return TRUE;
      // Records the choice without compressing; the next change of quality or coding makes the new
      // preview.
      case kPjPreview: ReadControls(); return TRUE;
      case kPjZoomIn: m_sourcePane->LinkedZoomIn(); return TRUE;
      case kPjZoomIn + 1: m_sourcePane->LinkedZoomOut(); return TRUE;
      case kPjZoomIn + 2: m_sourcePane->LinkedActualSize(); return TRUE;
      case kPjZoomIn + 3: m_sourcePane->LinkedCenterInFrame(); return TRUE;
      case kPjHelp: OnHelp(); return TRUE;
      default: break;
    }
  }
  if (id == 32651) {
    OnHelp();
    return TRUE;
  }
  return CMyModalDlg::OnCommand(wParam, lParam);
}

LRESULT CPrepJPEG::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // lParam tells which control scrolled; messages from others go on to the base class.
  if (msg == WM_HSCROLL && HWND(lParam) == ::GetDlgItem(m_hWnd, kPjSlider)) {
    switch (LOWORD(wParam)) {
      case TB_LINEUP:
      case TB_LINEDOWN:
      case TB_PAGEUP:
      case TB_PAGEDOWN:
      // Sent once, when the thumb is let go, so a drag compresses the image a single time.
      case TB_THUMBPOSITION: {
        const int q = int(::SendDlgItemMessageA(m_hWnd, kPjSlider, TBM_GETPOS, 0, 0));
        m_quality = std::clamp(q, 0, 100);
        // SetDlgItemInt sends EN_CHANGE before it returns, so switching the flag off just around
        // the call is enough. The former value is restored, not simply set to TRUE.
        const BOOL init = m_initialised;
        m_initialised = FALSE;  // the box follows without its own update
        SetDlgItemInt(kPjQuality, UINT(m_quality), FALSE);
        m_initialised = init;
        // The box must hold the new value by now, because UpdatePreview reads the quality from it
        // and would otherwise bring back the old one.
        if (m_preview) UpdatePreview();
        return 0;
      }
      default: return 0;  // dragging, Home and End change nothing
    }
  }
  if (msg == WM_DESTROY) {
    delete m_sourcePane;
    delete m_decodedPane;
    // Set to null so that the destructor does not delete the panes again.
    m_sourcePane = m_decodedPane = nullptr;
  }
  return CMyModalDlg::WindowProc(msg, wParam, lParam);
}
