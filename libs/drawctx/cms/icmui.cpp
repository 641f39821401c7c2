// icmui.so ("ICMUI.DLL"): the colour-matching dialog. SetupColorMatchingA shows the choice of
// the monitor, printer and emulated-device profiles among the profiles that LittleCMS reads in
// the freedesktop colour folders (colorfolders.h) and their subfolders, the rendering and proofing intents
// and the two switches, and writes the choice back into the caller's record.
#include <icm.h>
#include <lcms2.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "colorfolders.h"

namespace {

enum : int {
  kDialog = 200,
  kEnable = 1000,
  kMonitor = 1001,
  kPrinter = 1002,
  kRenderIntent = 1003,
  kProofing = 1004,
  kTarget = 1005,
  kProofIntent = 1006,
  kApply = 1007,
  kDisplayName = 1010,
  kPrinterName = 1011,
  kMonitorLabel = 1020,
  kPrinterLabel = 1021,
  kRenderLabel = 1022,
  kTargetLabel = 1023,
  kProofLabel = 1024,
};

constexpr const char *kSRGBFile = "sRGB Color Space Profile.ICM";
// the intents in the lists' order, INTENT_PERCEPTUAL (0) to INTENT_ABSOLUTE_COLORIMETRIC (3)
constexpr const char *kIntentNames[4] = {"Perceptual (Pictures)", "Relative Colorimetric (Proof)",
                                         "Saturation (Graphics)", "Absolute Colorimetric (Match)"};

std::string Lower(std::string s) {
  for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameName(const std::string &a, const std::string &b) { return Lower(a) == Lower(b); }

// The file name of a profile path ("/" and "\" both separate).
std::string BaseName(const std::string &path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool IsProfileName(const std::string &name) {
  const std::string l = Lower(name);
  return l.size() > 4 && (l.compare(l.size() - 4, 4, ".icc") == 0 || l.compare(l.size() - 4, 4, ".icm") == 0);
}

struct Profile {
  std::string name;  // the file name, or the whole path of a profile outside the folders
  cmsProfileClassSignature cls;
  cmsColorSpaceSignature space;
};

// A profile LittleCMS accepts, with its class and colour space; false for any other file.
bool ReadProfile(const std::string &path, Profile &out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  cmsHPROFILE h = cmsOpenProfileFromFile(path.c_str(), "r");
  if (!h) return false;
  out.cls = cmsGetDeviceClass(h);
  out.space = cmsGetColorSpace(h);
  cmsCloseProfile(h);
  return true;
}

std::vector<std::string> ColorFolders() {
  std::vector<std::string> folders{lvcms::ColorDirectory()};
  for (const std::string &f : lvcms::OtherColorFolders()) folders.push_back(f);
  return folders;
}

// The profile files of a colour folder's subfolders (as packages install theirs, such as
// ghostscript/ and colord/), by their whole paths, each subfolder's in the order of their names,
// then the subfolders below it; links to folders are not followed.
void SubfolderProfiles(const std::string &folder, int depth, std::vector<std::string> &out) {
  DIR *d = opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> files, subs;
  while (dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;
    struct stat st;
    if (::lstat((folder + "/" + n).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      subs.push_back(n);
    else if (IsProfileName(n))
      files.push_back(n);
  }
  closedir(d);
  auto byName = [](const std::string &a, const std::string &b) { return Lower(a) < Lower(b); };
  std::sort(files.begin(), files.end(), byName);
  std::sort(subs.begin(), subs.end(), byName);
  if (depth > 0)
    for (const std::string &n : files) out.push_back(folder + "/" + n);
  if (depth < 4)
    for (const std::string &n : subs) SubfolderProfiles(folder + "/" + n, depth + 1, out);
}

// Every readable profile of the folders that exist: a folder's own files by their names, a name
// once (the first folder's), each folder's in the order of their names; after them the profiles
// of the folders' subfolders by their paths, a file once.
std::vector<Profile> ListProfiles() {
  std::vector<Profile> out;
  std::vector<std::pair<dev_t, ino_t>> files;
  auto seenFile = [&files](const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return true;
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(files.begin(), files.end(), id) != files.end()) return true;
    files.push_back(id);
    return false;
  };
  for (const std::string &folder : ColorFolders()) {
    DIR *d = opendir(folder.c_str());
    if (!d) continue;
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
      if (IsProfileName(e->d_name)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) { return Lower(a) < Lower(b); });
    for (const std::string &n : names) {
      bool seen = false;
      for (const Profile &p : out) seen = seen || SameName(p.name, n);
      Profile p{n, cmsProfileClassSignature(0), cmsColorSpaceSignature(0)};
      if (!seen && ReadProfile(folder + "/" + n, p) && !seenFile(folder + "/" + n)) out.push_back(p);
    }
  }
  for (const std::string &folder : ColorFolders()) {
    std::vector<std::string> paths;
    SubfolderProfiles(folder, 0, paths);
    for (const std::string &path : paths) {
      Profile p{path, cmsProfileClassSignature(0), cmsColorSpaceSignature(0)};
      if (ReadProfile(path, p) && !seenFile(path)) out.push_back(p);
    }
  }
  return out;
}

bool DeviceSpace(cmsColorSpaceSignature s) { return s == cmsSigRgbData || s == cmsSigCmykData || s == cmsSigGrayData; }

bool Checked(HWND dlg, int id) { return SendDlgItemMessageA(dlg, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

struct DialogState {
  PCOLORMATCHSETUPA setup;
  std::vector<std::string> monitor, printer, target;  // the lists' names in order
};

void FillIntents(HWND dlg, int id, DWORD intent) {
  HWND c = GetDlgItem(dlg, id);
  for (const char *n : kIntentNames) SendMessageA(c, CB_ADDSTRING, 0, LPARAM(n));
  SendMessageA(c, CB_SETCURSEL, intent <= 3 ? intent : 0, 0);
}

// The file a listed name stands for: the first folder's file of that name ("" for none).
std::string FolderFile(const std::string &name) {
  struct stat st;
  for (const std::string &folder : ColorFolders())
    if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return folder + "/" + name;
  return "";
}

bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Fills a list and selects the entry naming `current` (by its file name), else `fallback`;
// a current profile given by a path selects the folders' entry only when it is that very file:
// any other profile there (outside the folders, or beside a like-named one of theirs) is added
// by its path.
void FillProfiles(HWND dlg, int id, std::vector<std::string> &names, const char *current, const char *fallback) {
  const std::string want = current ? current : "";
  auto find = [&](const std::string &n) {
    for (size_t i = 0; i < names.size(); ++i)
      if (SameName(names[i], n)) return int(i);
    return -1;
  };
  const bool path = want.find_first_of("/\\") != std::string::npos;
  int sel = -1;
  // a subfolder's profile is listed by its path
  for (size_t i = 0; path && sel < 0 && i < names.size(); ++i)
    if (names[i].find('/') != std::string::npos && (names[i] == want || SameFile(names[i], want))) sel = int(i);
  bool listed = sel >= 0;
  if (!listed) {
    sel = want.empty() ? -1 : find(BaseName(want));
    listed = sel >= 0 && (!path || SameFile(want, FolderFile(names[size_t(sel)])));
  }
  Profile extra;
  if (!listed && path && ReadProfile(want, extra)) {
    names.push_back(want);
    sel = int(names.size()) - 1;
  }
  if (sel < 0 && fallback) sel = find(fallback);
  HWND c = GetDlgItem(dlg, id);
  for (const std::string &n : names) SendMessageA(c, CB_ADDSTRING, 0, LPARAM(n.c_str()));
  SendMessageA(c, CB_SETCURSEL, WPARAM(sel), 0);
}

void UpdateStates(HWND dlg, const DialogState &s) {
  const DWORD f = s.setup->dwFlags;
  const bool on = Checked(dlg, kEnable);
  const bool proofing = on && Checked(dlg, kProofing);
  const bool printer = on && s.setup->pPrinterName && *s.setup->pPrinterName;
  const bool intents = !(f & CMS_DISABLEINTENT);
  const struct {
    int id;
    bool enabled;
  } states[] = {{kMonitor, on},
                {kMonitorLabel, on},
                {kPrinter, printer},
                {kPrinterLabel, printer},
                {kRenderIntent, on && intents && !(f & CMS_DISABLERENDERINTENT)},
                {kRenderLabel, on && intents && !(f & CMS_DISABLERENDERINTENT)},
                {kProofing, on},
                {kTarget, proofing},
                {kTargetLabel, proofing},
                {kProofIntent, proofing && intents},
                {kProofLabel, proofing && intents}};
  for (const auto &st : states) EnableWindow(GetDlgItem(dlg, st.id), st.enabled ? TRUE : FALSE);
}

// The chosen name into a caller's buffer; one that does not fit leaves it empty and sets the
// overflow flag.
void StoreName(LPSTR buffer, DWORD chars, const std::string &name, DWORD overflow, DWORD &flags) {
  if (!buffer || chars == 0) {
    if (!name.empty()) flags |= overflow;
    return;
  }
  if (name.size() + 1 > chars) {
    buffer[0] = 0;
    flags |= overflow;
    return;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
}

std::string Chosen(HWND dlg, int id, const std::vector<std::string> &names) {
  const LRESULT i = SendDlgItemMessageA(dlg, id, CB_GETCURSEL, 0, 0);
  return i >= 0 && size_t(i) < names.size() ? names[size_t(i)] : std::string();
}

// What the dialog shows, written into the record.
void Store(HWND dlg, const DialogState &s) {
  COLORMATCHSETUPA &c = *s.setup;
  DWORD flags = c.dwFlags & ~DWORD(CMS_DISABLEICM | ENABLE_GAMUT_CHECKING | CMS_MONITOROVERFLOW |
                                   CMS_PRINTEROVERFLOW | CMS_TARGETOVERFLOW);
  if (!Checked(dlg, kEnable)) flags |= CMS_DISABLEICM;
  if (Checked(dlg, kProofing)) flags |= ENABLE_GAMUT_CHECKING;
  const LRESULT ri = SendDlgItemMessageA(dlg, kRenderIntent, CB_GETCURSEL, 0, 0);
  const LRESULT pi = SendDlgItemMessageA(dlg, kProofIntent, CB_GETCURSEL, 0, 0);
  if (ri >= 0 && ri <= 3) c.dwRenderIntent = DWORD(ri);
  if (pi >= 0 && pi <= 3) c.dwProofingIntent = DWORD(pi);
  StoreName(c.pMonitorProfile, c.ccMonitorProfile, Chosen(dlg, kMonitor, s.monitor), CMS_MONITOROVERFLOW, flags);
  StoreName(c.pPrinterProfile, c.ccPrinterProfile, Chosen(dlg, kPrinter, s.printer), CMS_PRINTEROVERFLOW, flags);
  StoreName(c.pTargetProfile, c.ccTargetProfile, Chosen(dlg, kTarget, s.target), CMS_TARGETOVERFLOW, flags);
  c.dwFlags = flags;
}

void InitDialog(HWND dlg, DialogState &s) {
  const COLORMATCHSETUPA &c = *s.setup;
  const std::vector<Profile> all = ListProfiles();
  bool haveSRGB = false;
  for (const Profile &p : all) {
    if (p.cls == cmsSigDisplayClass && p.space == cmsSigRgbData) s.monitor.push_back(p.name);
    if (p.cls == cmsSigOutputClass) s.printer.push_back(p.name);
    if ((p.cls == cmsSigDisplayClass || p.cls == cmsSigOutputClass || p.cls == cmsSigInputClass) &&
        DeviceSpace(p.space))
      s.target.push_back(p.name);
    haveSRGB = haveSRGB || SameName(p.name, kSRGBFile);
  }
  // the standard profile is always there (LittleCMS's own when no file holds it)
  if (!haveSRGB) {
    // in its place among the folders' own names, before the subfolders' paths
    auto add = [](std::vector<std::string> &v) {
      auto at = std::find_if(v.begin(), v.end(), [](const std::string &n) {
        return n.find('/') != std::string::npos || Lower(kSRGBFile) < Lower(n);
      });
      v.insert(at, kSRGBFile);
    };
    add(s.monitor);
    add(s.target);
  }
  SendDlgItemMessageA(dlg, kEnable, BM_SETCHECK, (c.dwFlags & CMS_DISABLEICM) ? BST_UNCHECKED : BST_CHECKED, 0);
  SendDlgItemMessageA(dlg, kProofing, BM_SETCHECK, (c.dwFlags & ENABLE_GAMUT_CHECKING) ? BST_CHECKED : BST_UNCHECKED, 0);
  SetDlgItemTextA(dlg, kDisplayName, c.pDisplayName ? c.pDisplayName : "");
  SetDlgItemTextA(dlg, kPrinterName, c.pPrinterName && *c.pPrinterName ? c.pPrinterName : "(none)");
  FillProfiles(dlg, kMonitor, s.monitor, (c.dwFlags & CMS_SETMONITORPROFILE) ? c.pMonitorProfile : nullptr, kSRGBFile);
  const bool printer = c.pPrinterName && *c.pPrinterName;
  FillProfiles(dlg, kPrinter, s.printer, (c.dwFlags & CMS_SETPRINTERPROFILE) && printer ? c.pPrinterProfile : nullptr,
               nullptr);
  FillProfiles(dlg, kTarget, s.target, (c.dwFlags & CMS_SETTARGETPROFILE) ? c.pTargetProfile : nullptr, kSRGBFile);
  FillIntents(dlg, kRenderIntent, (c.dwFlags & CMS_SETRENDERINTENT) ? c.dwRenderIntent : INTENT_PERCEPTUAL);
  FillIntents(dlg, kProofIntent, (c.dwFlags & CMS_SETPROOFINTENT) ? c.dwProofingIntent : INTENT_PERCEPTUAL);
  const bool apply = (c.dwFlags & CMS_USEAPPLYCALLBACK) && c.lpfnApplyCallback;
  ShowWindow(GetDlgItem(dlg, kApply), apply ? SW_SHOW : SW_HIDE);
  UpdateStates(dlg, s);
}

INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  auto *s = reinterpret_cast<DialogState *>(GetWindowLongPtrA(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lp);
      InitDialog(dlg, *reinterpret_cast<DialogState *>(lp));
      return TRUE;
    case WM_COMMAND:
      if (!s) return FALSE;
      switch (LOWORD(wp)) {
        case kEnable:
        case kProofing:
          if (HIWORD(wp) == BN_CLICKED) UpdateStates(dlg, *s);
          return TRUE;
        case kApply:
          if (HIWORD(wp) == BN_CLICKED && (s->setup->dwFlags & CMS_USEAPPLYCALLBACK) && s->setup->lpfnApplyCallback) {
            Store(dlg, *s);
            s->setup->lpfnApplyCallback(s->setup, s->setup->lParamApplyCallback);
          }
          return TRUE;
        case IDOK:
          Store(dlg, *s);
          EndDialog(dlg, IDOK);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

extern "C" {

// TRUE after OK; FALSE with the last error 0 after Cancel, or with the error of a bad record
// (ERROR_INVALID_PARAMETER) or of a dialog that could not be shown.
LVEXPORT BOOL SetupColorMatchingA(PCOLORMATCHSETUPA setup) {
  if (!setup || setup->dwSize != sizeof(COLORMATCHSETUPA) || setup->dwVersion != COLOR_MATCH_VERSION) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DialogState state{setup, {}, {}, {}};
  SetLastError(0);
  const INT_PTR r = DialogBoxParamA(LvThisModule(), MAKEINTRESOURCEA(kDialog), setup->hwndOwner, DialogProc,
                                    reinterpret_cast<LPARAM>(&state));
  if (r == IDOK) {
    SetLastError(0);
    return TRUE;
  }
  if (r == IDCANCEL) {
    SetLastError(0);
    return FALSE;
  }
  if (GetLastError() == 0) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

LVEXPORT BOOL SetupColorMatchingW(void *) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
}
