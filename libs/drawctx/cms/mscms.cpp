// mscms.so ("MSCMS.DLL"): image colour management over LittleCMS. Profiles are LittleCMS
// profiles (any RGB, grey, CMYK or Lab profile it reads, from a file or from memory); a
// transform keeps copies of its profiles and makes a LittleCMS transform for each pair of
// bitmap formats it is asked to translate.
#include <icm.h>
#include <lcms2.h>

#include "colorfolders.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The object behind an HPROFILE: OpenColorProfileA allocates it, and CloseColorProfile closes the
// LittleCMS handle and deletes it. Transforms save their own copies of the profile data, so a
// profile may be closed while a transform made from it is still in use.
struct Profile {
  cmsHPROFILE h;
};

// The object behind an HTRANSFORM. The two create functions fill the profiles, the intents and the
// proof fields first and then call Make, which reads them and adds to made. There must be one
// intent for each profile, because Make passes the raw intent array to LittleCMS with the profile
// count as its length.
struct Transform {
  std::vector<std::vector<BYTE>> profiles;  // saved copies, in order
  std::vector<cmsUInt32Number> intents;
  bool proof = false;  // profiles are (source, destination, target): soft-proofing
  cmsUInt32Number proofIntent = 0;
  // Make holds this for its whole run, so two threads that ask for the same new format pair end up
  // sharing one transform.
  std::mutex lock;
  struct Made {
    BMFORMAT in, out;
    cmsHTRANSFORM t;
    bool greyOut;  // the last profile is grey, the bitmap is RGB: the transform gives grey bytes
  };
  // One entry for each format pair that worked. A pair that failed is not recorded, so it is tried
  // again at the next request. The entries own their handles; the copies Make returns only borrow
  // them and must not outlive the Transform.
  std::vector<Made> made;
  ~Transform() {
    for (auto &m : made) cmsDeleteTransform(m.t);
  }
};

bool Exists(const std::string &p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ColorDirectory() { return lvcms::ColorDirectory(); }
std::vector<std::string> OtherFolders() { return lvcms::OtherColorFolders(); }

bool StartsWithSRGB(const std::string &name) {
  return name.size() >= 4 && std::tolower((unsigned char)name[0]) == 's' &&
         std::tolower((unsigned char)name[1]) == 'r' && std::tolower((unsigned char)name[2]) == 'g' &&
         std::tolower((unsigned char)name[3]) == 'b';
}

// Turns a Windows path into a local one and opens it. "C:\a\b.icm" becomes "/a/b.icm", while
// "C:b.icm" becomes the bare name "b.icm" and is then looked up in the colour directory. The
// result is null when nothing matches; otherwise the caller closes it.
cmsHPROFILE OpenByPath(std::string path) {
  for (char &c : path)
    if (c == '\\') c = '/';
  if (path.size() > 2 && std::isalpha((unsigned char)path[0]) && path[1] == ':') path.erase(0, 2);
  if (path.find('/') == std::string::npos) {
    // a bare name is the colour directory's first (not the working folder's)
    const std::string in = ColorDirectory() + "/" + path;
    if (Exists(in)) return cmsOpenProfileFromFile(in.c_str(), "r");
  } else if (Exists(path)) {
    return cmsOpenProfileFromFile(path.c_str(), "r");
  }
  // Reached when no regular file was found at the first place tried. With no slash, find_last_of
  // gives npos, and npos + 1 wraps to 0, so the whole path is taken as the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  std::string dir = path.find('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/'));
  // The other folders are searched for bare names and for paths that point into the colour
  // directory. A path into some other folder fails here instead of silently opening a profile of
  // the same name from elsewhere.
  if (dir.empty() || dir == ColorDirectory()) {
    for (const std::string &f : OtherFolders())
      if (Exists(f + "/" + name)) return cmsOpenProfileFromFile((f + "/" + name).c_str(), "r");
    // Tested last, so that a real file in one of the folders wins over the profile LittleCMS
    // builds itself. The match covers the first four letters in either case.
    if (StartsWithSRGB(name)) return cmsCreate_sRGBProfile();
  }
  return nullptr;
}

cmsUInt32Number FormatOf(BMFORMAT f) {
  switch (f) {
    // The bitmap format names read from the high byte down, while the LittleCMS names give the
    // order in memory. RGB triplets are stored blue first, hence BGR here, and the other colour
    // formats follow the same rule.
    case BM_RGBTRIPLETS: return TYPE_BGR_8;
    case BM_BGRTRIPLETS: return TYPE_RGB_8;
    case BM_xRGBQUADS: return TYPE_BGRA_8;
    case BM_xBGRQUADS: return TYPE_RGBA_8;
    case BM_GRAY: return TYPE_GRAY_8;
    default: return 0;
  }
}

// Bytes per pixel, with 0 for a format that is not handled. It must accept the same formats as
// FormatOf: TranslateBitmapBits sizes its rows with this, while Make picks the LittleCMS layout
// with the other.
int BytesOf(BMFORMAT f) {
  switch (f) {
    case BM_RGBTRIPLETS:
    case BM_BGRTRIPLETS: return 3;
    case BM_xRGBQUADS:
    case BM_xBGRQUADS: return 4;
    case BM_GRAY: return 1;
    default: return 0;
  }
}

bool SaveCopy(cmsHPROFILE h, std::vector<BYTE> &out) {
  cmsUInt32Number n = 0;
  // The first call has no buffer and only asks for the size; the second one writes the data.
  if (!cmsSaveProfileToMem(h, nullptr, &n) || n == 0) return false;
  out.resize(n);
  return cmsSaveProfileToMem(h, out.data(), &n) != 0;
}

cmsUInt32Number IntentOfLcs(LONG lcs) {
  switch (lcs) {
    case LCS_GM_BUSINESS: return INTENT_SATURATION;
    case LCS_GM_GRAPHICS: return INTENT_RELATIVE_COLORIMETRIC;
    case LCS_GM_ABS_COLORIMETRIC: return INTENT_ABSOLUTE_COLORIMETRIC;
    default: return INTENT_PERCEPTUAL;
  }
}

// The colour space a profile gives at the end of a chain (a device link's is its PCS).
cmsColorSpaceSignature OutputSpace(cmsHPROFILE h) {
  return cmsGetDeviceClass(h) == cmsSigLinkClass ? cmsGetPCS(h) : cmsGetColorSpace(h);
}

// The transform for a pair of bitmap formats, made on first use; t null when the profiles
// cannot translate them. A grey display profile shows RGB bitmaps in grey: the transform
// gives one byte a pixel, which the translation spreads over the three channels.
Transform::Made Make(Transform &t, BMFORMAT in, BMFORMAT out) {
  std::lock_guard<std::mutex> g(t.lock);
  // A linear search is enough, as the list holds at most one entry for each pair of supported
  // formats.
  for (auto &m : t.made)
    if (m.in == in && m.out == out) return m;
  Transform::Made none{in, out, nullptr, false};
  cmsUInt32Number fi = FormatOf(in), fo = FormatOf(out);
  if (!fi || !fo) return none;
  std::vector<cmsHPROFILE> hs;
  for (auto &p : t.profiles) {
    cmsHPROFILE h = cmsOpenProfileFromMem(p.data(), (cmsUInt32Number)p.size());
    if (!h) {
      // One unreadable profile fails the whole chain, so the handles opened before it have to be
      // closed here.
      for (auto x : hs) cmsCloseProfile(x);
      return none;
    }
    hs.push_back(h);
  }
  // When proofing, the colours come out in the space of the destination, hs[1]; hs[2] is only the
  // device being simulated. In a plain chain the last profile decides.
  const bool greyOut = out != BM_GRAY && !hs.empty() &&
                       OutputSpace(t.proof && hs.size() == 3 ? hs[1] : hs.back()) == cmsSigGrayData;
  // LittleCMS needs a pixel format that fits the output space, so a three-channel format cannot be
  // asked of a grey profile.
  if (greyOut) fo = TYPE_GRAY_8;
  cmsHTRANSFORM x = nullptr;
  if (t.proof && hs.size() == 3) {
    // Without the soft-proofing flag LittleCMS would ignore hs[2] and make an ordinary transform
    // from hs[0] to hs[1].
    x = cmsCreateProofingTransform(hs[0], fi, hs[1], fo, hs[2], t.intents[0], t.proofIntent,
                                   cmsFLAGS_SOFTPROOFING);
  } else if (!hs.empty()) {
    // Black point compensation is off for each profile, and an adaptation state of 1.0 means full
    // adaptation to the white point, which matters for the absolute intent.
    std::vector<cmsBool> bpc(hs.size(), FALSE);
    std::vector<cmsFloat64Number> adapt(hs.size(), 1.0);
    x = cmsCreateExtendedTransform(nullptr, (cmsUInt32Number)hs.size(), hs.data(), bpc.data(), t.intents.data(),
                                   adapt.data(), nullptr, 0, fi, fo, 0);
  }
  // A finished LittleCMS transform does not need its profiles any more, so they are closed whether
  // or not it could be made.
  for (auto h : hs) cmsCloseProfile(h);
  if (!x) return none;
  t.made.push_back({in, out, x, greyOut});
  return t.made.back();
}

}  // namespace

extern "C" {

LVEXPORT HPROFILE OpenColorProfileA(PPROFILE p, DWORD, DWORD, DWORD) {
  if (!p || !p->pProfileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cmsHPROFILE h = nullptr;
  // For a file name the data must be a null-terminated string, since cbDataSize is not looked at
  // in that case.
  if (p->dwType == PROFILE_FILENAME) h = OpenByPath((const char *)p->pProfileData);
  else if (p->dwType == PROFILE_MEMBUFFER) h = cmsOpenProfileFromMem(p->pProfileData, p->cbDataSize);
  if (!h) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return new Profile{h};
}

LVEXPORT BOOL CloseColorProfile(HPROFILE h) {
  auto *p = (Profile *)h;
  if (!p) return FALSE;
  cmsCloseProfile(p->h);
  delete p;
  return TRUE;
}

LVEXPORT BOOL IsColorProfileValid(HPROFILE h, BOOL * valid) {
  auto *p = (Profile *)h;
  if (!p || !valid) return FALSE;
  // The answer goes through valid: a profile in another colour space still returns TRUE, with
  // *valid set to FALSE. FALSE as the return value means a null argument.
  cmsColorSpaceSignature cs = cmsGetColorSpace(p->h);
  *valid = (cs == cmsSigRgbData || cs == cmsSigGrayData || cs == cmsSigCmykData || cs == cmsSigLabData) ? TRUE
                                                                                                          : FALSE;
  return TRUE;
}

LVEXPORT BOOL GetColorDirectoryA(LPCSTR machine, LPSTR buffer, LPDWORD size) {
  if (machine || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string d = ColorDirectory();
  // The size counts the terminating null. A directory name of 20 characters needs 21, and a null
  // or smaller buffer gets that number back in *size, so the caller can allocate and call again.
  if (!buffer || *size < d.size() + 1) {
    *size = (DWORD)d.size() + 1;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, d.c_str(), d.size() + 1);
  *size = (DWORD)d.size() + 1;
  return TRUE;
}

// The source colour space of a logical colour space: the profile its file name names (found
// as OpenColorProfileA finds a name), else sRGB for the sRGB and the Windows colour space.
cmsHPROFILE SourceOf(const LOGCOLORSPACEA &lcs, DWORD &error) {
  // The name is a fixed array that may be full to its last byte with no terminator, so its length
  // is bounded by the array size.
  const std::string file(lcs.lcsFilename, strnlen(lcs.lcsFilename, sizeof lcs.lcsFilename));
  if (!file.empty()) {
    cmsHPROFILE h = OpenByPath(file);
    if (!h) error = ERROR_FILE_NOT_FOUND;
    // A name that cannot be opened is an error; the colour space type below is not used as a
    // fallback for it.
    return h;
  }
  if (lcs.lcsCSType == LCS_sRGB || lcs.lcsCSType == LCS_WINDOWS_COLOR_SPACE) return cmsCreate_sRGBProfile();
  error = ERROR_INVALID_PARAMETER;
  return nullptr;
}

LVEXPORT HTRANSFORM CreateColorTransformA(LPLOGCOLORSPACEA lcs, HPROFILE dest, HPROFILE target, DWORD) {
  if (!lcs || !dest) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = 0;
  cmsHPROFILE source = SourceOf(*lcs, error);
  if (!source) {
    SetLastError(error);
    return nullptr;
  }
  auto *t = new Transform;
  t->profiles.resize(target ? 3 : 2);
  // The order source, destination, target is what Make relies on when proof is set. The chain of
  // && stops at the first copy that fails.
  bool ok = SaveCopy(source, t->profiles[0]) && SaveCopy(((Profile *)dest)->h, t->profiles[1]) &&
            (!target || SaveCopy(((Profile *)target)->h, t->profiles[2]));
  cmsCloseProfile(source);
  if (!ok) {
    delete t;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cmsUInt32Number intent = IntentOfLcs(lcs->lcsIntent);
  t->intents.assign(t->profiles.size(), intent);
  t->proof = target != nullptr;
  // The intent from the logical colour space is used for the step to the destination, and this
  // fixed one for the simulated device.
  t->proofIntent = INTENT_RELATIVE_COLORIMETRIC;
  // Making one common format pair now reports unusable profiles at creation instead of at the
  // first translation. The result stays in the list, so the work is not lost.
  if (!Make(*t, BM_RGBTRIPLETS, BM_RGBTRIPLETS).t) {
    delete t;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return t;
}

LVEXPORT HTRANSFORM CreateMultiProfileTransform(PHPROFILE profiles, DWORD n, DWORD * intents, DWORD nIntents, DWORD,
                                                DWORD) {
  if (!profiles || n == 0 || !intents || nIntents == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto *t = new Transform;
  t->profiles.resize(n);
  for (DWORD i = 0; i < n; ++i) {
    // When there are fewer intents than profiles, the last one is repeated: with 3 profiles and 2
    // intents the profiles get intents 0, 1 and 1.
    DWORD in = intents[i < nIntents ? i : nIntents - 1];
    // The intents are already in ICC numbering, 0 to 3, which LittleCMS shares, so they need no
    // mapping as in IntentOfLcs.
    if (!profiles[i] || in > 3 || !SaveCopy(((Profile *)profiles[i])->h, t->profiles[i])) {
      delete t;
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    t->intents.push_back(in);
  }
  if (!Make(*t, BM_RGBTRIPLETS, BM_RGBTRIPLETS).t) {
    delete t;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return t;
}

LVEXPORT BOOL DeleteColorTransform(HTRANSFORM h) {
  if (!h) return FALSE;
  delete (Transform *)h;
  return TRUE;
}

LVEXPORT BOOL TranslateBitmapBits(HTRANSFORM h, PVOID src, BMFORMAT inFmt, DWORD width, DWORD height, DWORD inStride,
                                  PVOID dst, BMFORMAT outFmt, DWORD outStride, PBMCALLBACKFN cb, ULONG cbData) {
  auto *t = (Transform *)h;
  int bi = BytesOf(inFmt), bo = BytesOf(outFmt);
  if (!t || !src || !dst || !bi || !bo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Transform::Made m = Make(*t, inFmt, outFmt);
  if (!m.t) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A stride of 0 means rows padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15 bytes,
  // and (15 + 3) / 4 * 4 gives 16.
  size_t si = inStride ? inStride : ((size_t)width * bi + 3) / 4 * 4;
  size_t so = outStride ? outStride : ((size_t)width * bo + 3) / 4 * 4;
  std::vector<BYTE> grey(m.greyOut ? width : 0);
  for (DWORD y = 0; y < height; ++y) {
    BYTE *row = (BYTE *)dst + so * y;
    if (m.greyOut) {
      cmsDoTransform(m.t, (const BYTE *)src + si * y, grey.data(), width);
      // Writes the grey value to the three colour bytes. In a four-byte pixel the last byte keeps
      // what it had.
      for (DWORD x = 0; x < width; ++x) std::memset(row + (size_t)x * bo, grey[x], 3);
    } else {
      cmsDoTransform(m.t, (const BYTE *)src + si * y, row, width);
    }
    // The callback runs after each row and can stop the work by returning 0. The rows translated
    // up to then stay in the destination.
    if (cb && !cb(y, height, (LPARAM)cbData)) {
      SetLastError(ERROR_CANCELLED);
      return FALSE;
    }
  }
  return TRUE;
}

LVEXPORT BOOL ColorCorrectPalette(HDC, HPALETTE, DWORD, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // extern "C"

// The remaining entry points are present, so that binders find them, and answer that they
// are not supported here.
#define LV_UNSUPPORTED(name)           \
  extern "C" LVEXPORT BOOL name() {    \
    SetLastError(ERROR_NOT_SUPPORTED); \
    return FALSE;                      \
  }
// These have C linkage and no parameters, so a binder finds them by the plain name whatever
// arguments it passes. To implement one, remove its line first, or the name is defined twice.
LV_UNSUPPORTED(OpenColorProfileW)
LV_UNSUPPORTED(GetColorProfileFromHandle)
LV_UNSUPPORTED(CreateProfileFromLogColorSpaceA)
LV_UNSUPPORTED(CreateProfileFromLogColorSpaceW)
LV_UNSUPPORTED(GetCountColorProfileElements)
LV_UNSUPPORTED(GetColorProfileHeader)
LV_UNSUPPORTED(GetColorProfileElementTag)
LV_UNSUPPORTED(IsColorProfileTagPresent)
LV_UNSUPPORTED(GetColorProfileElement)
LV_UNSUPPORTED(SetColorProfileHeader)
LV_UNSUPPORTED(SetColorProfileElementSize)
LV_UNSUPPORTED(SetColorProfileElement)
LV_UNSUPPORTED(SetColorProfileElementReference)
LV_UNSUPPORTED(GetPS2ColorSpaceArray)
LV_UNSUPPORTED(GetPS2ColorRenderingIntent)
LV_UNSUPPORTED(GetPS2ColorRenderingDictionary)
LV_UNSUPPORTED(GetNamedProfileInfo)
LV_UNSUPPORTED(ConvertColorNameToIndex)
LV_UNSUPPORTED(ConvertIndexToColorName)
LV_UNSUPPORTED(CreateDeviceLinkProfile)
LV_UNSUPPORTED(CreateColorTransformW)
LV_UNSUPPORTED(CheckBitmapBits)
LV_UNSUPPORTED(TranslateColors)
LV_UNSUPPORTED(CheckColors)
LV_UNSUPPORTED(GetCMMInfo)
LV_UNSUPPORTED(RegisterCMMA)
LV_UNSUPPORTED(RegisterCMMW)
LV_UNSUPPORTED(UnregisterCMMA)
LV_UNSUPPORTED(UnregisterCMMW)
LV_UNSUPPORTED(SelectCMM)
LV_UNSUPPORTED(GetColorDirectoryW)
LV_UNSUPPORTED(InstallColorProfileA)
LV_UNSUPPORTED(InstallColorProfileW)
LV_UNSUPPORTED(UninstallColorProfileA)
LV_UNSUPPORTED(UninstallColorProfileW)
LV_UNSUPPORTED(EnumColorProfilesA)
LV_UNSUPPORTED(EnumColorProfilesW)
LV_UNSUPPORTED(SetStandardColorSpaceProfileA)
LV_UNSUPPORTED(SetStandardColorSpaceProfileW)
LV_UNSUPPORTED(GetStandardColorSpaceProfileW)
LV_UNSUPPORTED(AssociateColorProfileWithDeviceA)
LV_UNSUPPORTED(AssociateColorProfileWithDeviceW)
LV_UNSUPPORTED(DisassociateColorProfileFromDeviceA)
LV_UNSUPPORTED(DisassociateColorProfileFromDeviceW)

// The standard profile of a colour space: sRGB for the sRGB and the Windows colour space, as a
// name in the colour folder (opening it gives LittleCMS's sRGB when no such file is there).
extern "C" LVEXPORT BOOL GetStandardColorSpaceProfileA(LPCSTR machine, DWORD space, LPSTR buffer, LPDWORD size) {
  if (machine || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (space != 0x73524742u /* 'sRGB' */ && space != 0x57696E20u /* 'Win ' */) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The name begins with "sRGB" and lies in the colour directory, which are the two conditions
  // under which OpenByPath falls back to the built-in profile.
  const std::string path = ColorDirectory() + "/sRGB Color Space Profile.ICM";
  if (!buffer || *size < path.size() + 1) {
    *size = DWORD(path.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  *size = DWORD(path.size() + 1);
  return TRUE;
}
