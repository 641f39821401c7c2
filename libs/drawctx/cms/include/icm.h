// Image colour management: the interface of the colour-management modules "MSCMS.DLL"
// (mscms.so: profiles, transforms, translation) and "ICMUI.DLL" (icmui.so: the colour
// matching dialog over the profiles of the colour folders), which callers bind by name at run
// time. Both are small layers over LittleCMS.
//
// Profiles: a bare name is looked up in the colour directory (GetColorDirectoryA:
// $XDG_DATA_HOME/icc, by default ~/.local/share/icc); a path naming no existing file in that
// directory is looked up by its file name in the other freedesktop colour folders
// (colorfolders.h).
// A name beginning with "sRGB" that is found nowhere is LittleCMS's built-in sRGB profile.
// The logical colour space of CreateColorTransformA is the profile its file name names
// (found as a profile name is; one that cannot be opened fails with ERROR_FILE_NOT_FOUND),
// else sRGB (LCS_sRGB and LCS_WINDOWS_COLOR_SPACE); other kinds are refused. Destination and
// target may be any RGB, grey, CMYK or Lab profile; a grey destination shows RGB bitmaps in
// grey (the three channels equal).
#pragma once

#include <windows.h>

typedef HANDLE HPROFILE;
typedef HANDLE HTRANSFORM;
typedef HPROFILE *PHPROFILE;

#define PROFILE_FILENAME 1
#define PROFILE_MEMBUFFER 2
#define PROFILE_READ 1
#define PROFILE_READWRITE 2

typedef struct tagPROFILE {
  DWORD dwType;
  PVOID pProfileData;
  DWORD cbDataSize;
} PROFILE, *PPROFILE;

typedef LONG FXPT2DOT30;
typedef struct tagCIEXYZ {
  FXPT2DOT30 ciexyzX, ciexyzY, ciexyzZ;
} CIEXYZ;
typedef struct tagCIEXYZTRIPLE {
  CIEXYZ ciexyzRed, ciexyzGreen, ciexyzBlue;
} CIEXYZTRIPLE;

typedef struct tagLOGCOLORSPACEA {
  DWORD lcsSignature;
  DWORD lcsVersion;
  DWORD lcsSize;
  LONG lcsCSType;
  LONG lcsIntent;
  CIEXYZTRIPLE lcsEndpoints;
  DWORD lcsGammaRed;
  DWORD lcsGammaGreen;
  DWORD lcsGammaBlue;
  CHAR lcsFilename[MAX_PATH];
} LOGCOLORSPACEA, *LPLOGCOLORSPACEA;
static_assert(sizeof(LOGCOLORSPACEA) == 328);

#define LCS_SIGNATURE 0x50534F43
#define LCS_sRGB 0x73524742
#define LCS_WINDOWS_COLOR_SPACE 0x57696E20
#define LCS_CALIBRATED_RGB 0
#define LCS_GM_BUSINESS 1
#define LCS_GM_GRAPHICS 2
#define LCS_GM_IMAGES 4
#define LCS_GM_ABS_COLORIMETRIC 8

// Profile intents.
#define INTENT_PERCEPTUAL 0
#define INTENT_RELATIVE_COLORIMETRIC 1
#define INTENT_SATURATION 2
#define INTENT_ABSOLUTE_COLORIMETRIC 3

#ifndef ERROR_CANCELLED
#define ERROR_CANCELLED 1223L
#endif

#define BEST_MODE 3
#define NORMAL_MODE 2
#define PROOF_MODE 1

// Bitmap formats of TranslateBitmapBits (byte order in memory).
typedef enum {
  BM_RGBTRIPLETS = 0x0002,  // B, G, R
  BM_BGRTRIPLETS = 0x0004,  // R, G, B
  BM_xRGBQUADS = 0x0008,    // B, G, R, x
  BM_xBGRQUADS = 0x0010,    // R, G, B, x
  BM_GRAY = 0x0403,
} BMFORMAT;

typedef BOOL (*PBMCALLBACKFN)(ULONG, ULONG, LPARAM);

extern "C" {
typedef HPROFILE (*PFN_OpenColorProfileA)(PPROFILE, DWORD, DWORD, DWORD);
typedef BOOL (*PFN_CloseColorProfile)(HPROFILE);
typedef BOOL (*PFN_IsColorProfileValid)(HPROFILE, BOOL *);
typedef BOOL (*PFN_GetColorDirectoryA)(LPCSTR, LPSTR, LPDWORD);
typedef HTRANSFORM (*PFN_CreateColorTransformA)(LPLOGCOLORSPACEA, HPROFILE, HPROFILE, DWORD);
typedef HTRANSFORM (*PFN_CreateMultiProfileTransform)(PHPROFILE, DWORD, DWORD *, DWORD, DWORD, DWORD);
typedef BOOL (*PFN_DeleteColorTransform)(HTRANSFORM);
typedef BOOL (*PFN_TranslateBitmapBits)(HTRANSFORM, PVOID, BMFORMAT, DWORD, DWORD, DWORD, PVOID, BMFORMAT, DWORD,
                                        PBMCALLBACKFN, ULONG);
}

// The colour-matching dialog's record (SetupColorMatchingA). In memory it has its natural
// size (pointers are 64 bits: 136 bytes here, 76 where they are 32); dwSize must be
// sizeof(COLORMATCHSETUPA) and dwVersion COLOR_MATCH_VERSION.
struct _COLORMATCHSETUPA;
typedef BOOL (*PCMSCALLBACKA)(struct _COLORMATCHSETUPA *, LPARAM);
typedef struct _COLORMATCHSETUPA {
  DWORD dwSize;
  DWORD dwVersion;
  DWORD dwFlags;
  HWND hwndOwner;
  LPCSTR pSourceName;   // the caption's name of the source (may be null)
  LPCSTR pDisplayName;  // the monitor's description
  LPCSTR pPrinterName;  // the printer's name; null or empty: no printer
  DWORD dwRenderIntent;     // INTENT_*
  DWORD dwProofingIntent;   // INTENT_*
  LPSTR pMonitorProfile;    // in: the profile shown (CMS_SETMONITORPROFILE); out: the one chosen
  DWORD ccMonitorProfile;   // characters of the buffer, its terminating zero included
  LPSTR pPrinterProfile;
  DWORD ccPrinterProfile;
  LPSTR pTargetProfile;
  DWORD ccTargetProfile;
  DLGPROC lpfnHook;
  LPARAM lParam;
  PCMSCALLBACKA lpfnApplyCallback;  // called by "Apply" (CMS_USEAPPLYCALLBACK)
  LPARAM lParamApplyCallback;
} COLORMATCHSETUPA, *PCOLORMATCHSETUPA;

#define COLOR_MATCH_VERSION 0x0200
#define CMS_DISABLEICM 0x0001
#define ENABLE_GAMUT_CHECKING 0x0002  // proofing on
#define CMS_SETRENDERINTENT 0x0004
#define CMS_SETPROOFINTENT 0x0008
#define CMS_SETMONITORPROFILE 0x0010
#define CMS_SETPRINTERPROFILE 0x0020
#define CMS_SETTARGETPROFILE 0x0040
#define CMS_USEHOOK 0x0080
#define CMS_USEAPPLYCALLBACK 0x0100
#define CMS_USEDESCRIPTION 0x0200
#define CMS_DISABLEINTENT 0x0400
#define CMS_DISABLERENDERINTENT 0x0800
#define CMS_TARGETOVERFLOW 0x20000000  // the buffer was too small: left empty
#define CMS_PRINTEROVERFLOW 0x40000000
#define CMS_MONITOROVERFLOW 0x80000000

extern "C" {
typedef BOOL (*PFN_SetupColorMatchingA)(PCOLORMATCHSETUPA);
typedef BOOL (*PFN_GetStandardColorSpaceProfileA)(LPCSTR, DWORD, LPSTR, LPDWORD);
}

// Every entry point the modules export, in the order a binder looks them up.
#define LV_MSCMS_ENTRIES(X)                                                                                     \
  X(OpenColorProfileA) X(OpenColorProfileW) X(CloseColorProfile) X(GetColorProfileFromHandle)                    \
  X(IsColorProfileValid) X(CreateProfileFromLogColorSpaceA) X(CreateProfileFromLogColorSpaceW)                   \
  X(GetCountColorProfileElements) X(GetColorProfileHeader) X(GetColorProfileElementTag)                          \
  X(IsColorProfileTagPresent) X(GetColorProfileElement) X(SetColorProfileHeader) X(SetColorProfileElementSize)   \
  X(SetColorProfileElement) X(SetColorProfileElementReference) X(GetPS2ColorSpaceArray)                          \
  X(GetPS2ColorRenderingIntent) X(GetPS2ColorRenderingDictionary) X(GetNamedProfileInfo)                         \
  X(ConvertColorNameToIndex) X(ConvertIndexToColorName) X(CreateDeviceLinkProfile) X(CreateColorTransformA)      \
  X(CreateColorTransformW) X(CreateMultiProfileTransform) X(DeleteColorTransform) X(TranslateBitmapBits)         \
  X(CheckBitmapBits) X(TranslateColors) X(CheckColors) X(GetCMMInfo) X(RegisterCMMA) X(RegisterCMMW)             \
  X(UnregisterCMMA) X(UnregisterCMMW) X(SelectCMM) X(GetColorDirectoryA) X(GetColorDirectoryW)                  \
  X(InstallColorProfileA) X(InstallColorProfileW) X(UninstallColorProfileA) X(UninstallColorProfileW)           \
  X(EnumColorProfilesA) X(EnumColorProfilesW) X(SetStandardColorSpaceProfileA)                                   \
  X(SetStandardColorSpaceProfileW) X(GetStandardColorSpaceProfileA) X(GetStandardColorSpaceProfileW)             \
  X(AssociateColorProfileWithDeviceA) X(AssociateColorProfileWithDeviceW)                                        \
  X(DisassociateColorProfileFromDeviceA) X(DisassociateColorProfileFromDeviceW)
#define LV_ICMUI_ENTRIES(X) X(SetupColorMatchingA) X(SetupColorMatchingW)
