// "Image Info" of a layered file: the header and the resolution record read by the window-free
// reader of layeredinfo.h from the file, shown in template 251.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "imageinfo.h"

// Reads the header of a layered file and turns it into seven strings for a dialog.
// ShowLayeredFileInfo runs the dialog modally, and its OnInitDialog has DescribeFile fill the
// strings and then puts them into the controls. DescribeFile takes the name and the kind from the
// path alone and the rest from ReadLayeredHeader, which feeds ParseLayeredHeader through IiFile.
// If the header cannot be read, the strings that depend on it stay empty and the dialog still
// opens.
void LvImageCommandResources();

namespace {

// The file through the kernel layer (its paths are the program's), its size known up front.
class IiFile {
 public:
  explicit IiFile(const char *path) {
    h_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) return;
    DWORD high = 0;
    const DWORD low = GetFileSize(h_, &high);
    // The low half of a real size can equal INVALID_FILE_SIZE, so only the last error tells a
    // failure from such a size.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
      CloseHandle(h_);
      h_ = INVALID_HANDLE_VALUE;
      return;
    }
    left_ = (uint64_t(high) << 32) | low;
  }
  ~IiFile() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool Ok() const { return h_ != INVALID_HANDLE_VALUE; }
  // All or nothing: a request larger than the rest of the file is refused before any read, and a
  // short read counts as a failure.
  bool Read(void *out, size_t n) {
    if (!Ok() || n > left_) return false;
    DWORD got = 0;
    if (!ReadFile(h_, out, DWORD(n), &got, nullptr) || got != n) return false;
    left_ -= n;
    return true;
  }
  // The check against left_ has to come first, because SetFilePointer moves beyond the end of a
  // file without reporting an error.
  bool Skip(uint64_t n) {
    if (!Ok() || n > left_) return false;
    LONG high = LONG(n >> 32);
    if (SetFilePointer(h_, LONG(n & 0xFFFFFFFFu), &high, FILE_CURRENT) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
      return false;
    left_ -= n;
    return true;
  }
  uint64_t Left() const { return left_; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  uint64_t left_ = 0;
};

// Control for each entry of DescribeFile's texts, matched by position and not in ascending order:
// texts[2], the colour type, goes to 104 and texts[6], the resolution, to 106.
const int kIiFields[7] = {100, 101, 104, 103, 107, 105, 106};

std::string IiLower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

CImageInfo::CImageInfo(CWnd *parent, const char *path) : CDialog(251, parent), m_path(path ? path : "") {
  LvImageCommandResources();
}

bool CImageInfo::ReadLayeredHeader(const char *path, int *pixelType, int *width, int *height, LAYEREDFILEINFO *info) {
  if (!path) return false;
  IiFile f(path);
  LAYEREDFILEINFO r;
  if (!f.Ok() || !ParseLayeredHeader(f, &r)) return false;
  // Reached only after a successful parse, so on failure the caller's variables keep their values.
  // Each output pointer may be null.
  if (pixelType) *pixelType = r.pixelType;
  if (width) *width = r.width;
  if (height) *height = r.height;
  if (info) *info = r;
  return true;
}

CString CImageInfo::FormatResolution(double value) {
  // a hair above the value, so that 72.05 held as 72.0499999 still shows its two decimals
  const long long c = (long long)(value * 100.0 + (value < 0 ? -1e-6 : 1e-6));
  const long long whole = c / 100, dec = std::llabs(c % 100);
  CString s;
  // Trailing zeros are dropped: c = 7200 gives "72", 7250 gives "72.5" and 7205 gives "72.05".
  if (dec == 0)
    s.Format("%i", int(whole));
  else if (dec % 10 == 0)
    s.Format("%i.%i", int(whole), int(dec / 10));
  else
    s.Format("%i.%02i", int(whole), int(dec));
  // An integer zero has no sign, so -0.5 (c = -50, whole = 0, dec = 50) would come out as "0.5"
  // without this.
  if (c < 0 && whole == 0) s = "-" + s;
  return s;
}

void CImageInfo::DescribeFile(const char *path, CString texts[7]) {
  for (int i = 0; i < 7; ++i) texts[i].Empty();
  const std::string p = path ? path : "";
  const size_t slash = p.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  texts[0] = name.c_str();
  const size_t dot = name.rfind('.');
  const std::string ext = IiLower(dot == std::string::npos ? std::string() : name.substr(dot));
  texts[1] = std::string("*.psd").find(ext) != std::string::npos ? "Adobe Photoshop Image" : "Lumivex Image";
  int type = 0, w = 0, h = 0;
  LAYEREDFILEINFO info;
  if (!ReadLayeredHeader(path, &type, &w, &h, &info)) return;
  switch (type) {
    case 1: texts[2] = "Black & White", texts[5] = "2"; break;
    case 2: texts[2] = "Color Paletted", texts[5] = "16"; break;
    case 4: texts[2] = "Color Paletted", texts[5] = "256"; break;
    case 8: texts[2] = "GreyScale", texts[5] = "256"; break;
    case 32: texts[2] = "GreyScale", texts[5] = "65,536"; break;
    case 64: texts[2] = "RGB", texts[5] = "48 bits per pixel"; break;
    default: texts[2] = "RGB", texts[5] = "16,777,216"; break;
  }
  texts[3].Format("%i X %i", w, h);
  texts[4] = "Uncompressed";
  if (!info.hasResolution) return;  // no record: no resolution to show
  double x = info.xRes, y = info.yRes;
  // the record holds dots per inch; both units centimetres show dots per centimetre
  const bool cm = info.xResUnit == 2 && info.yResUnit == 2;
  // 300 dots per inch become 118.1102 per centimetre, shown as "118.11". If only one axis is in
  // centimetres, both stay in dots per inch.
  if (cm) x *= 0.39370078740157477, y *= 0.39370078740157477;
  CString both;
  both.Format("%s X %s", LPCSTR(FormatResolution(x)), LPCSTR(FormatResolution(y)));
  texts[6].Format("%s %s", LPCSTR(both), cm ? "dot/cm" : "dot/inch");
}

BOOL CImageInfo::OnInitDialog() {
  CDialog::OnInitDialog();
  CString texts[7];
  DescribeFile(m_path, texts);
  for (int i = 0; i < 7; ++i) ::SetDlgItemTextA(m_hWnd, kIiFields[i], texts[i]);
  return TRUE;
}

void ShowLayeredFileInfo(HWND owner, const char *path) {
  CImageInfo dlg(owner ? CWnd::FromHandle(owner) : nullptr, path);
  dlg.DoModal();
}
