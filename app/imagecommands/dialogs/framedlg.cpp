// "Frame": the frame type, style, shape and size, the mat size, style and colour and the light,
// previewed on a small copy of the picture with a picture frame factory of the dialog's own.
// The choices are kept in "Frame" (seven indices and three names) after OK.
#include <algorithm>
#include <cstring>

#include <hostapi.h>
#include <lvex40doc.h>
#include <pixelhelp.h>
#include <win/commctrl.h>

#include "framedlg.h"
#include "imagedialogs.h"

// Collects the choices for a picture frame and a mat, previews them, and builds the bordered work
// area from them. FrameDialog hands the dialog a bitmap of the picture; the dialog scales it once,
// and a change of style, size, light or colour has the factory compose frame and mat around that
// copy again. List indices drive the controls, while the factory is given style and mat by name,
// so the two are kept in step. On OK FrameDialog takes pixel widths and names from the dialog, and
// ComposeFrame draws rows at full size from such values.
void LvImageCommandResources();

namespace {

enum {
  kFdFrameType = 1001,
  kFdBall = 1003,
  kFdFrameStyle = 1004,
  kFdMatSize = 1006,
  kFdFrameShape = 1008,
  kFdMatStyle = 1010,
  kFdLight = 1013,
  kFdPreview = 1016,
  kFdFrameSize = 1019,
  kFdTabs = 1022,
  kFdSwatch = 1248,
  // the labels of the three tabs
  kFdTypeLabel = 1030,
  kFdStyleLabel = 1031,
  kFdShapeLabel = 1032,
  kFdSizeLabel = 1033,
  kFdMatSizeLabel = 1034,
  kFdMatStyleLabel = 1035,
  kFdLightLabel = 1036,
  // between the dialog and the Select Color window
  kFdColorPicked = 1464,
  kFdSelColorOwner = 1466,
  kFdColorChanged = 1468,
};

const char kFdSection[] = "Frame";
const char kFdNone[] = "none";  // the program's string 10109

// The preview and the swatch are in none of the three lists and so stay visible on each tab.
const int kFdFrameTab[] = {kFdTypeLabel, kFdStyleLabel, kFdShapeLabel, kFdSizeLabel,
                           kFdFrameType, kFdFrameStyle, kFdFrameShape, kFdFrameSize};
const int kFdMatTab[] = {kFdMatSizeLabel, kFdMatStyleLabel, kFdMatSize, kFdMatStyle};
const int kFdShadowTab[] = {kFdLightLabel, kFdLight, kFdBall};

// the ball's (radial, angular) step for each light, and the light of each rim step
const int kFdBallOfLight[5][2] = {{1, 2}, {1, 3}, {1, 0}, {1, 1}, {0, 0}};
// The inverse of the rim rows of kFdBallOfLight: light 1 sits at (1, 3), and entry 3 here is 1. A
// change to one table has to be made in the other.
const int kFdLightOfRim[4] = {2, 3, 0, 1};

int FdProfileInt(const char *key) {
  CWinApp *app = AfxGetApp();
  return app ? int(app->GetProfileInt(kFdSection, key, 0)) : 0;
}

CString FdProfileString(const char *key) {
  CWinApp *app = AfxGetApp();
  return app ? app->GetProfileString(kFdSection, key, "") : CString();
}

// The border is the longer side over this number: for 3200 pixels, sizes 0, 1 and 2 give 100, 200
// and 400. Any other index, such as -1 for no choice, gives 0, which callers take as no border.
int FdDivisor(int size) { return size == 0 ? 32 : size == 1 ? 16 : size == 2 ? 8 : 0; }

// Bytes in a row padded to 32 bits: 50 pixels of 24 bits are 1200 bits and take 152 bytes.
long long FdStride(long long width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The picture handed over, when it is one the dialog can show: 8 or 24 bits, a size above 0.
bool FdPictureOk(const BITMAPINFOHEADER *bi) {
  return bi && bi->biSize == 40 && (bi->biBitCount == 8 || bi->biBitCount == 24) && bi->biWidth > 0 &&
         bi->biHeight > 0 && bi->biCompression == 0;
}

void FdAddItems(HWND dlg, int id, std::initializer_list<const char *> items) {
  ::SendDlgItemMessageA(dlg, id, CB_RESETCONTENT, 0, 0);
  for (const char *s : items) ::SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, LPARAM(s));
}

// Empty when nothing is selected or the list reports an error. The length from CB_GETLBTEXTLEN
// leaves out the ending zero, hence the extra byte.
CString FdComboText(HWND dlg, int id) {
  HWND combo = ::GetDlgItem(dlg, id);
  int sel = int(::SendMessageA(combo, CB_GETCURSEL, 0, 0));
  if (sel < 0) return CString();
  int n = int(::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(sel), 0));
  if (n < 0) return CString();
  std::vector<char> buf(size_t(n) + 1, '\0');
  ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), LPARAM(buf.data()));
  return CString(buf.data());
}

}  // namespace

// The picture is borrowed and must outlive the dialog. m_previewInfo has room for a 40-byte header
// and 256 palette entries of 4 bytes, 1064 in all, so 8-bit and 24-bit previews share it.
CFrameDlg::CFrameDlg(const BITMAPINFOHEADER *picture, COLORREF matColor, CWnd *parent, LVSITE *site,
                     const char *programFolder)
    : CHelpSuppDlg(152, parent),
      m_typeName(kFdNone),
      m_styleName(kFdNone),
      m_matName(kFdNone),
      m_factory(programFolder),
      m_picture(picture),
      m_previewInfo(1064, 0),
      m_matColor(matColor),
      m_site(site) {
  LvImageCommandResources();
}

CFrameDlg::~CFrameDlg() {}

// Width of one frame side at the picture's full size. It needs no window, so it may be called
// after the dialog has closed. For type 0 OnTypeChanged has set the size to -1, which gives 0
// here.
int CFrameDlg::GetFrameWidth() const {
  int d = FdDivisor(m_frameSize);
  if (!d || !FdPictureOk(m_picture)) return 0;
  return int(std::max(m_picture->biWidth, m_picture->biHeight) / d);
}

// Index 0 of the mat sizes is none, so 1 to 3 are shifted down to the divisor's 0 to 2.
int CFrameDlg::GetMatWidth() const {
  int d = m_matSize >= 1 ? FdDivisor(m_matSize - 1) : 0;
  if (!d || !FdPictureOk(m_picture)) return 0;
  return int(std::max(m_picture->biWidth, m_picture->biHeight) / d);
}

RECT CFrameDlg::PreviewArea() const {
  RECT r{0, 0, 0, 0};
  HWND area = ::GetDlgItem(m_hWnd, kFdPreview);
  if (!area) return r;
  ::GetWindowRect(area, &r);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Preview widths are taken from the width of the preview area, not from the scaled picture: at 200
// pixels a large mat is 25 wide. The window must exist.
int CFrameDlg::GetPreviewMatWidth() const {
  int d = m_matSize >= 1 ? FdDivisor(m_matSize - 1) : 0;
  if (!d || m_scaled.empty()) return 0;
  RECT a = PreviewArea();
  return int((a.right - a.left) / d);
}

int CFrameDlg::GetPreviewFrameWidth() const {
  int d = FdDivisor(m_frameSize);
  if (!d || m_scaled.empty() || m_styleName == kFdNone || m_typeName == kFdNone) return 0;
  RECT a = PreviewArea();
  return int((a.right - a.left) / d);
}

// The picture fitted into the preview area less its margin, by nearest sample.
void CFrameDlg::BuildPreviewImage() {
  m_scaled.clear();
  m_bordered.clear();
  if (!FdPictureOk(m_picture)) return;
  RECT a = PreviewArea();
  long long w = a.right - a.left, h = a.bottom - a.top;
  // Half the longer side is kept free for the border. In an area 200 wide and less high, a large
  // frame and a large mat take 25 each on both sides, 100 in all, which is just this margin.
  m_margin = int(std::max(w, h) * 4 / 8);
  long long pw = m_picture->biWidth, ph = m_picture->biHeight;
  long long fw = std::max(w - m_margin, 1LL), fh = std::max(h - m_margin, 1LL);
  long long sw, sh;
  // Whichever side runs out first sets the scale: with 100 by 60 free, a picture of 400 by 300
  // gives 100 * 300 against 60 * 400, so the height binds and the copy is 80 by 60.
  if (fw * ph < fh * pw) {
    sh = fw * ph / pw;
    sw = fw;
  } else {
    sw = fh * pw / ph;
    sh = fh;
  }
  // A very long or narrow picture can round to 0; one pixel keeps the divisions by sw and sh below
  // valid.
  sw = std::max(sw, 1LL);
  sh = std::max(sh, 1LL);
  int bits = m_picture->biBitCount, bpp = bits / 8;
  long long stride = FdStride(sw, bits), srcStride = FdStride(pw, bits);
  auto *info = reinterpret_cast<BITMAPINFOHEADER *>(m_previewInfo.data());
  std::fill(m_previewInfo.begin(), m_previewInfo.end(), 0);
  info->biSize = 40;
  info->biWidth = LONG(sw);
  info->biHeight = LONG(sh);
  info->biPlanes = 1;
  info->biBitCount = WORD(bits);
  info->biCompression = 0;
  info->biSizeImage = DWORD(sh * stride);
  info->biXPelsPerMeter = 96;
  info->biYPelsPerMeter = 96;
  const BYTE *src = reinterpret_cast<const BYTE *>(m_picture) + 40;
  if (bits == 8) {
    memcpy(m_previewInfo.data() + 40, src, 1024);
    src += 1024;
  }
  m_scaled.assign(size_t(sh * stride), 0);
  for (long long i = 0; i < sh; ++i) {
    const BYTE *srow = src + (i * ph / sh) * srcStride;
    BYTE *drow = m_scaled.data() + i * stride;
    for (long long j = 0; j < sw; ++j) memcpy(drow + j * bpp, srow + (j * pw / sw) * bpp, size_t(bpp));
  }
  m_scaledW = int(sw);
  m_scaledH = int(sh);
  m_bordered = m_scaled;
  m_borderedW = m_scaledW;
  m_borderedH = m_scaledH;
  m_previewFrame = m_previewMat = 0;
}

// Lays the scaled picture into a larger buffer, lets the factory draw frame and mat over its rows,
// and swaps the result in. A copy of 80 by 60 with frame 25 and mat 25 has c = 50 and becomes 180
// by 160. Nothing happens before OnInitDialog sets m_initialised, since sizes and names are not
// settled until then.
void CFrameDlg::RefreshPreview() {
  if (m_scaled.empty() || !m_initialised) return;
  int pf = GetPreviewFrameWidth(), pm = GetPreviewMatWidth();
  long long c = (long long)pf + pm;
  int bits = m_picture->biBitCount, bpp = bits / 8;
  long long bw = m_scaledW + 2 * c, bh = m_scaledH + 2 * c;
  long long stride = FdStride(bw, bits), scaledStride = FdStride(m_scaledW, bits);
  // the opening's last column (and row) lies just past the picture: the buffer starts cleared
  std::vector<BYTE> buf(size_t(bh * stride), 0);
  for (long long y = c; y < bh; ++y) {
    long long sy = std::min<long long>(y - c, m_scaledH - 1);  // rows past the picture repeat its last
    memcpy(buf.data() + y * stride + c * bpp, m_scaled.data() + sy * scaledStride, size_t(m_scaledW) * bpp);
  }
  int type = bits == 8 ? 8 : 16;
  if (!m_factory.PrepareFrame(type, int(bw), int(bh), m_matColor, pf, pm, m_light, m_frameShape, m_styleName,
                              m_matName))
    return;  // no opening: the last preview stays
  for (long long y = 0; y < bh; ++y) m_factory.ComposeRow(buf.data() + y * stride, int(y));
  // Pixels, sizes and header change together and just after success; PaintPreview reads them as
  // one set, so the early return above must leave them untouched.
  m_bordered.swap(buf);
  m_borderedW = int(bw);
  m_borderedH = int(bh);
  m_previewFrame = pf;
  m_previewMat = pm;
  auto *info = reinterpret_cast<BITMAPINFOHEADER *>(m_previewInfo.data());
  info->biWidth = LONG(bw);
  info->biHeight = LONG(bh);
  info->biSizeImage = DWORD(bh * stride);
  if (m_hWnd) {
    RECT a = PreviewArea();
    ::InvalidateRect(m_hWnd, &a, TRUE);
  }
}

// Scales the bordered picture to the whole area, without the margin, and centres it: 180 by 160 in
// an area of 200 by 160 keeps its size and starts 10 from the left.
void CFrameDlg::PaintPreview(HDC dc) {
  if (m_bordered.empty() || m_borderedW <= 0 || m_borderedH <= 0) return;
  RECT a = PreviewArea();
  long long w = a.right - a.left, h = a.bottom - a.top, bw = m_borderedW, bh = m_borderedH;
  long long dw, dh;
  if (w * bh < h * bw) {
    dh = w * bh / bw;
    dw = w;
  } else {
    dw = h * bw / bh;
    dh = h;
  }
  int x = int(a.left + (w - dw) / 2), y = int(a.top + (h - dh) / 2);
  ::StretchDIBits(dc, x, y, int(dw), int(dh), 0, 0, m_borderedW, m_borderedH, m_bordered.data(),
                  reinterpret_cast<const BITMAPINFO *>(m_previewInfo.data()), DIB_RGB_COLORS, SRCCOPY);
}

void CFrameDlg::DoDataExchange(CDataExchange *dx) {
  DDX_CBIndex(dx, kFdFrameShape, m_frameShape);
  DDX_CBIndex(dx, kFdFrameSize, m_frameSize);
  DDX_CBIndex(dx, kFdFrameStyle, m_frameStyle);
  DDX_CBIndex(dx, kFdFrameType, m_frameType);
  DDX_CBIndex(dx, kFdMatSize, m_matSize);
  DDX_CBIndex(dx, kFdMatStyle, m_matStyle);
  DDX_CBIndex(dx, kFdLight, m_light);
}

// The styles depend on m_frameType, so it must be set first; a type out of range leaves the list
// empty.
void CFrameDlg::FillStyleCombo() {
  ::SendDlgItemMessageA(m_hWnd, kFdFrameStyle, CB_RESETCONTENT, 0, 0);
  if (m_frameType < 0 || m_frameType >= m_factory.GetTypeCount()) return;
  for (const std::string &s : m_factory.GetStyles(m_frameType))
    ::SendDlgItemMessageA(m_hWnd, kFdFrameStyle, CB_ADDSTRING, 0, LPARAM(s.c_str()));
}

void CFrameDlg::FillFrameCombos() {
  ::SendDlgItemMessageA(m_hWnd, kFdFrameType, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < m_factory.GetTypeCount(); ++i)
    ::SendDlgItemMessageA(m_hWnd, kFdFrameType, CB_ADDSTRING, 0, LPARAM(m_factory.GetTypeName(i).c_str()));
  // CB_FINDSTRING matches the beginning of an item without regard to case, while the style below
  // needs the whole text. The type is settled before FillStyleCombo because that reads it.
  m_frameType =
      int(::SendDlgItemMessageA(m_hWnd, kFdFrameType, CB_FINDSTRING, WPARAM(-1), LPARAM(LPCSTR(m_typeName))));
  FillStyleCombo();
  m_frameStyle =
      int(::SendDlgItemMessageA(m_hWnd, kFdFrameStyle, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(LPCSTR(m_styleName))));
  if (m_frameStyle < 0) m_frameStyle = -1;
}

void CFrameDlg::FillMatCombo() {
  ::SendDlgItemMessageA(m_hWnd, kFdMatStyle, CB_RESETCONTENT, 0, 0);
  for (const std::string &s : m_factory.GetMats())
    ::SendDlgItemMessageA(m_hWnd, kFdMatStyle, CB_ADDSTRING, 0, LPARAM(s.c_str()));
  m_matStyle =
      int(::SendDlgItemMessageA(m_hWnd, kFdMatStyle, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(LPCSTR(m_matName))));
  if (m_matStyle < 0) m_matStyle = -1;
}

// The ten keys; every index held to its list (-1 for none where the list may be empty).
void CFrameDlg::LoadSettings() {
  m_frameShape = std::clamp(FdProfileInt("FrShape"), 0, 2);
  m_frameSize = std::clamp(FdProfileInt("FrSize"), 0, 2);
  // The upper bound is kept at 0 or more, as std::clamp needs its bounds in order. The type is
  // clamped before the next line uses it to count styles.
  m_frameType = std::clamp(FdProfileInt("FrType"), 0, std::max(m_factory.GetTypeCount() - 1, 0));
  m_frameStyle = std::clamp(FdProfileInt("FrStyle"), -1, m_factory.GetStyleCount(m_frameType) - 1);
  m_matSize = std::clamp(FdProfileInt("MtSize"), 0, 3);
  m_matStyle = std::clamp(FdProfileInt("MtStyle"), -1, m_factory.GetMatCount() - 1);
  m_light = std::clamp(FdProfileInt("Shadow"), 0, 4);
  m_typeName = FdProfileString("FrTypeStr");
  m_styleName = FdProfileString("FrStyleStr");
  m_matName = FdProfileString("MtNameStr");
}

void CFrameDlg::SaveSettings() {
  CWinApp *app = AfxGetApp();
  if (!app) return;
  app->WriteProfileInt(kFdSection, "FrShape", m_frameShape);
  app->WriteProfileInt(kFdSection, "FrSize", m_frameSize);
  app->WriteProfileInt(kFdSection, "FrStyle", m_frameStyle);
  app->WriteProfileInt(kFdSection, "FrType", m_frameType);
  app->WriteProfileInt(kFdSection, "MtSize", m_matSize);
  app->WriteProfileInt(kFdSection, "MtStyle", m_matStyle);
  app->WriteProfileInt(kFdSection, "Shadow", m_light);
  app->WriteProfileString(kFdSection, "FrTypeStr", m_typeName);
  app->WriteProfileString(kFdSection, "FrStyleStr", m_styleName);
  app->WriteProfileString(kFdSection, "MtNameStr", m_matName);
}

void CFrameDlg::SyncLightBall() {
  if (!m_ball.m_hWnd) return;
  int l = std::clamp(m_light, 0, 4);
  m_ball.SetPosX(kFdBallOfLight[l][0]);
  m_ball.SetPosY(kFdBallOfLight[l][1]);
  m_ball.Invalidate(FALSE);
}

void CFrameDlg::ShowTab(int tab) {
  for (int id : kFdFrameTab) ::ShowWindow(::GetDlgItem(m_hWnd, id), tab == 0 ? SW_SHOW : SW_HIDE);
  for (int id : kFdMatTab) ::ShowWindow(::GetDlgItem(m_hWnd, id), tab == 1 ? SW_SHOW : SW_HIDE);
  for (int id : kFdShadowTab) ::ShowWindow(::GetDlgItem(m_hWnd, id), tab == 2 ? SW_SHOW : SW_HIDE);
}

// OK needs something to make: a frame with its style or a mat with its picture, and nothing
// chosen without its item.
void CFrameDlg::EnableOk() {
  // Index 0 of the types and of the mat sizes is none. A frame with a style passes alone, but
  // together with a mat size that has no mat style chosen, matOk is false and OK goes off.
  bool frame = m_frameType > 0, mat = m_matSize > 0;
  bool frameOk = frame && m_frameStyle >= 0, matOk = mat && m_matStyle >= 0;
  bool ok = (frameOk || matOk) && (!frame || frameOk) && (!mat || matOk);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), ok);
}

// Reads the lists, refills the styles for the new type and writes the indices back. Type 0 sets
// style, size and shape to -1, so the frame gets no width; another type raises a -1 to the first
// entry. The names are read after the write back, when the lists show the final choice.
void CFrameDlg::OnTypeChanged() {
  UpdateData(TRUE);
  m_typeName = FdComboText(m_hWnd, kFdFrameType);
  FillStyleCombo();
  bool on = m_frameType != 0;
  if (on) {
    m_frameStyle = std::max(m_frameStyle, 0);
    m_frameSize = std::max(m_frameSize, 0);
    m_frameShape = std::max(m_frameShape, 0);
  } else {
    m_frameStyle = m_frameSize = m_frameShape = -1;
  }
  // a style beyond the new type's list is none
  int styles = m_factory.GetStyleCount(m_frameType);
  if (m_frameStyle >= styles) m_frameStyle = styles ? 0 : -1;
  for (int id : {kFdFrameStyle, kFdFrameShape, kFdFrameSize}) ::EnableWindow(::GetDlgItem(m_hWnd, id), on);
  UpdateData(FALSE);
  m_typeName = FdComboText(m_hWnd, kFdFrameType);
  m_styleName = FdComboText(m_hWnd, kFdFrameStyle);
}

// Callers must have m_matSize up to date, since the lists are not read here. With no mat the style
// is cleared and its list disabled, while m_matName keeps the last name; with a mat the first
// style stands in for a missing one.
void CFrameDlg::OnMatSizeChanged() {
  if (m_matSize <= 0) {
    m_matStyle = -1;
    ::EnableWindow(::GetDlgItem(m_hWnd, kFdMatStyle), FALSE);
  } else {
    if (m_matStyle < 0 && m_factory.GetMatCount() > 0) m_matStyle = 0;
    ::EnableWindow(::GetDlgItem(m_hWnd, kFdMatStyle), TRUE);
    if (m_matStyle >= 0 && m_matStyle < m_factory.GetMatCount()) m_matName = m_factory.GetMatName(m_matStyle).c_str();
  }
  ::SendDlgItemMessageA(m_hWnd, kFdMatStyle, CB_SETCURSEL, WPARAM(m_matStyle), 0);
}

BOOL CFrameDlg::OnInitDialog() {
  CHelpSuppDlg::OnInitDialog();
  m_ball.SubclassDlgItem(kFdBall, this);
  // Needs the window, as the copy is sized from the preview control's rectangle.
  BuildPreviewImage();
  HWND tabs = ::GetDlgItem(m_hWnd, kFdTabs);
  const char *names[] = {"Frame", "Mat", "Shadow"};  // the program's strings 154, 158, 161
  for (int i = 0; i < 3; ++i) {
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char *>(names[i]);
    ::SendMessageA(tabs, TCM_INSERTITEMA, WPARAM(i), LPARAM(&item));
  }
  ::SendMessageA(tabs, TCM_SETCURSEL, 0, 0);
  ShowTab(0);
  FdAddItems(m_hWnd, kFdFrameShape, {"Flat", "Notched", "Round"});
  FdAddItems(m_hWnd, kFdFrameSize, {"Small", "Medium", "Large"});
  FdAddItems(m_hWnd, kFdMatSize, {"None", "Small", "Medium", "Large"});
  FdAddItems(m_hWnd, kFdLight, {"Top left", "Top right", "Bottom right", "Bottom left", "Center"});
  FillFrameCombos();
  FillMatCombo();
  LoadSettings();
  UpdateData(FALSE);
  // OnTypeChanged reads the lists back, and until then the style list belongs to the type found by
  // FillFrameCombos. A stored style 3 that this list lacks would come back as -1 and turn into 0,
  // so it is saved here and set again below, held to the right list.
  int style = m_frameStyle;
  OnTypeChanged();
  OnMatSizeChanged();
  if (m_frameType != 0) {
    m_frameStyle = std::clamp(style, -1, m_factory.GetStyleCount(m_frameType) - 1);
    ::SendDlgItemMessageA(m_hWnd, kFdFrameStyle, CB_SETCURSEL, WPARAM(m_frameStyle), 0);
  }
  // From here OnCommand handles notifications and RefreshPreview draws; set any earlier,
  // half-filled lists could reach both.
  m_initialised = true;
  m_styleName = FdComboText(m_hWnd, kFdFrameStyle);
  RefreshPreview();
  m_ball.SetLimitX(1);
  m_ball.SetLimitY(4);
  SyncLightBall();
  ::SendDlgItemMessageA(m_hWnd, kFdSwatch, WM_USER, 0, LPARAM(m_matColor));
  if (m_site && LVIsSelColorWindowOpened(m_site))
    m_selColor = HWND(
        LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd), INT_PTR(m_matColor)));
  EnableOk();
  return TRUE;
}

BOOL CFrameDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  int id = LOWORD(wParam), code = HIWORD(wParam);
  if (!m_initialised) return CHelpSuppDlg::OnCommand(wParam, lParam);
  bool handled = true;
  if (code == CBN_SELCHANGE) {
    switch (id) {
      case kFdFrameType:
        OnTypeChanged();
        break;
      case kFdFrameStyle:
        UpdateData(TRUE);
        m_styleName = FdComboText(m_hWnd, kFdFrameStyle);
        break;
      case kFdFrameShape:
      case kFdFrameSize:
        UpdateData(TRUE);
        break;
      case kFdMatSize:
        UpdateData(TRUE);
        OnMatSizeChanged();
        break;
      case kFdMatStyle:
        UpdateData(TRUE);
        if (m_matSize > 0 && m_matStyle >= 0 && m_matStyle < m_factory.GetMatCount())
          m_matName = m_factory.GetMatName(m_matStyle).c_str();
        break;
      case kFdLight:
        UpdateData(TRUE);
        SyncLightBall();
        break;
      default:
        handled = false;
    }
  } else if (id == kFdBall && code == BN_CLICKED) {
    // posX 1 is the rim, where posY picks a corner: 3 gives light 1. Off the rim the light is 4,
    // the centre.
    m_light = m_ball.m_posX == 1 ? kFdLightOfRim[std::clamp(m_ball.m_posY, 0, 3)] : 4;
    ::SendDlgItemMessageA(m_hWnd, kFdLight, CB_SETCURSEL, WPARAM(m_light), 0);
  } else if (id == kFdSwatch && (code == BN_CLICKED || code == 0)) {
    if (m_site) {
      // Asks the swatch for its colour as the starting value. The new colour comes back later as a
      // message to WindowProc, so nothing is refreshed here.
      COLORREF c = COLORREF(::SendDlgItemMessageA(m_hWnd, kFdSwatch, 1025, 0, 0));
      if (m_selColor && LVIsSelColorWindowOpened(m_site))
        LVShowSelColorWindow(m_site, INT_PTR(m_hWnd), INT_PTR(c));
      else
        m_selColor =
            HWND(LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd), INT_PTR(c)));
    }
    return TRUE;
  } else {
    handled = false;
  }
  if (!handled) return CHelpSuppDlg::OnCommand(wParam, lParam);
  EnableOk();
  RefreshPreview();
  return TRUE;
}

BOOL CFrameDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result) {
  auto *hdr = reinterpret_cast<NMHDR *>(lParam);
  if (hdr && hdr->idFrom == kFdTabs && hdr->code == UINT(TCN_SELCHANGE)) {
    ShowTab(int(::SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0)));
    return TRUE;
  }
  return CHelpSuppDlg::OnNotify(wParam, lParam, result);
}

void CFrameDlg::CloseSelColor() {
  if (m_site && m_selColor) LVCloseSelColorWindow(m_site);
  m_selColor = nullptr;
}

LRESULT CFrameDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kFdColorPicked:
    case kFdColorChanged:
      // The colour window sends the new mat colour in lParam; it goes on to the swatch and into
      // the preview at once.
      m_matColor = COLORREF(lParam);
      ::SendDlgItemMessageA(m_hWnd, kFdSwatch, WM_USER, 0, lParam);
      RefreshPreview();
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(m_hWnd, &ps);
      PaintPreview(dc);
      ::EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_ACTIVATE:
      // When the dialog becomes active with the colour window open, it claims that window and
      // gives it the mat colour, so that the picks arrive here.
      if (LOWORD(wParam) != WA_INACTIVE && m_site && LVIsSelColorWindowOpened(m_site)) {
        if (!m_selColor)
          m_selColor = HWND(LVOpenSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(m_hWnd),
                                                 INT_PTR(m_matColor)));
        if (m_selColor) {
          // the window edits this dialog's colour
          ::SendMessageA(m_selColor, kFdSelColorOwner, WPARAM(m_hWnd), 0);
          ::SendMessageA(m_selColor, kFdColorPicked, 0, LPARAM(m_matColor));
        }
      }
      break;
    case WM_DESTROY:
      if (m_site && LVIsSelColorWindowOpened(m_site)) {
        // back to the main window with the application's colour
        COLORREF c = RGB(255, 255, 255);
        LVGetBackgroundColor(m_site, &c);
        LVShowSelColorWindow(m_site, INT_PTR(LVGetActiveOLEFrameWnd(m_site)), INT_PTR(c));
      }
      m_selColor = nullptr;
      break;
    default:
      break;
  }
  return CHelpSuppDlg::WindowProc(msg, wParam, lParam);
}

void CFrameDlg::OnOK() {
  EnableOk();
  if (!::IsWindowEnabled(::GetDlgItem(m_hWnd, IDOK))) return;  // nothing chosen to make
  CloseSelColor();
  if (!UpdateData(TRUE)) return;
  SaveSettings();
  EndDialog(IDOK);
}

void CFrameDlg::OnCancel() {
  CloseSelColor();
  CHelpSuppDlg::OnCancel();
}

// ---- the document's Frame command ---------------------------------------------------------

int CImageCommandsHost::FrameDialog(CLvex40Doc *, ZkWA2000::WA *picture, FrameValues &values) {
  if (!picture) return IDCANCEL;
  RECT all{0, 0, picture->GetW(), picture->GetH()};
  BITMAPINFOHEADER *dib = WAToPackedDIB(picture, &all);
  if (!dib) return IDCANCEL;
  LVSITE *site = DocHost()->Site();
  COLORREF background = RGB(255, 255, 255);
  if (site) LVGetBackgroundColor(site, &background);
  HWND main = DocHost()->MainWindow();
  int r = IDCANCEL;
  {
    // The dialog has to end before the bitmap is freed below, as it reads the picture through a
    // borrowed pointer.
    CFrameDlg dlg(dib, background, main ? CWnd::FromHandle(main) : nullptr, site);
    if (dlg.DoModal() == IDOK) {
      // The getters read members and the picture, not controls, and so still work with the window
      // gone.
      values.frameWidth = dlg.GetFrameWidth();
      values.matWidth = dlg.GetMatWidth();
      values.shape = dlg.GetFrameShape();
      values.light = dlg.GetLight();
      values.matColor = dlg.GetMatColor();
      values.style = dlg.GetFrameStyleName();
      values.mat = dlg.GetMatName();
      r = IDOK;
    }
  }
  HGLOBAL h = ::GlobalHandle(dib);
  ::GlobalUnlock(h);
  ::GlobalFree(h);
  return r;
}

// Gives a new work area whose reference passes to the caller, or null when it cannot be made or a
// row cannot be written; in the second case the partial one is released first.
ZkWA2000::WA *CImageCommandsHost::ComposeFrame(int type, int width, int height, const FrameValues &values) {
  ZkWA2000::WA *wa = NewWorkArea(type, width, height, nullptr);
  if (!wa) return nullptr;
  CPicFactory factory;
  // Sets up sizes, names and light once for the whole picture; the ComposeRow calls below depend
  // on it.
  factory.PrepareFrame(type, width, height, values.matColor, values.frameWidth, values.matWidth, values.light,
                       values.shape, values.style, values.mat);
  auto acc = wa->GetAccess();
  for (int y = 0; y < height; ++y) {
    BYTE *row = acc->GetWriteRow(y);
    if (!row) {
      wa->Release();
      return nullptr;
    }
    factory.ComposeRow(row, y);
  }
  return wa;
}
