// The converter module interface: the plain exports, records and result codes through
// which the import/export library (imgio) drives every image-file converter module.
//
// A converter module is loaded by file name and asked what it can do (ConvGetDllInfo);
// it exports only the functions its capability flags announce. Every call of one file
// goes through one ConvImageRecord that the loader owns.
//
// Reading:  [RDCheckFile] [RDGetImageCount] RDReadHeader RDSetupReading RDReadBand...
//           RDCleanUp (RDCleanUp is called after a failed RDReadHeader too).
//           RDGetImageInfo stands alone and keeps no state.
// Writing:  WRSetupWriting WRWriteHeader WRWriteBand... WREndWriting WRCleanUp
//           (WRCleanUp is called after any failure too).
//
// The records below never travel through a file; those with pointers have their natural
// 64-bit size. The fixed-size records keep their field order and are size-checked.
#pragma once

#include <windows.h>

// ---- capability flags (ConvDllInfo::capabilities) ----------------------------------------
enum : DWORD {
  CONV_CAN_READ = 0x01,        // RDReadHeader, RDSetupReading, RDReadBand, RDCleanUp
  CONV_CAN_WRITE = 0x02,       // WRSetupWriting, WRWriteHeader, WRWriteBand, WREndWriting, WRCleanUp
  CONV_HAS_ABOUT = 0x04,       // ConvAbout
  CONV_HAS_SETUP = 0x08,       // ConvSetup
  CONV_HAS_CHECKFILE = 0x10,   // RDCheckFile
  CONV_MULTI_IMAGE = 0x20,     // RDGetImageCount
};

// ---- pixel layouts (ConvDllInfo::formatMask), one bit each --------------------------------
enum : DWORD {
  CONV_FMT_BW1 = 1u << 0,         // one bit a pixel
  CONV_FMT_GREY4 = 1u << 1,       // 4-bit grey
  CONV_FMT_GREY8 = 1u << 2,       // 8-bit grey
  CONV_FMT_PAL4 = 1u << 4,        // 4-bit palette
  CONV_FMT_PAL8 = 1u << 5,        // 8-bit palette
  CONV_FMT_RGB24 = 1u << 9,       // 24-bit RGB
  CONV_FMT_GREYA8 = 1u << 10,     // 8-bit grey with an 8-bit alpha
  CONV_FMT_RGBA24 = 1u << 11,     // 24-bit RGB with an 8-bit alpha
  CONV_FMT_GREY16 = 1u << 15,     // 16-bit grey
  CONV_FMT_RGB48 = 1u << 16,      // 48-bit RGB
  CONV_FMT_GREYA16 = 1u << 17,    // 16-bit grey with a 16-bit alpha
  CONV_FMT_RGBA48 = 1u << 18,     // 48-bit RGB with a 16-bit alpha
};

// ---- format numbers (ConvDllInfo::formatId) -----------------------------------------------
enum : WORD {
  CONV_ID_TGA = 1,
  CONV_ID_BMP = 8,
  CONV_ID_JP2 = 12,
  CONV_ID_JPC = 14,
  CONV_ID_TIFF = 15,
  // imgio's own converters
  CONV_ID_PNG = 100,
  CONV_ID_JPEG = 101,
  CONV_ID_GIF = 102,
};

// ---- interface versions (ConvGetVersion) --------------------------------------------------
enum : DWORD {
  CONV_VERSION_1 = 0x10300,   // tiffreader, j2kreader
  CONV_VERSION_2 = 0x20300,   // tiffwriter
  CONV_VERSION_3 = 0x30300,   // tgacodec, bmpcodec, jp2writer, jpcwriter
};

// ---- results of the calls (ConvResult) ----------------------------------------------------
typedef int ConvResult;
enum : int {
  CONV_OK = 0,              // done
  CONV_NO_MORE_ROWS = 1,    // sequential reading past the last row
  CONV_NO_MEMORY = 2,       // out of memory
  CONV_NOT_FORMAT = 3,      // the file is not of this format
  CONV_READ_ERROR = 4,      // read error or bad file structure
  CONV_NOT_SUPPORTED = 5,   // variant not supported
  CONV_CANCELLED = 12,      // the options dialog was cancelled
  CONV_OUTPUT_ERROR = 13,   // a write or seek failed
  CONV_FAILURE = 15,        // unexpected failure
  CONV_OWN_ERROR_FIRST = 16,  // 16..33: a converter's own errors, texts by ConvGetErrorString
  CONV_OWN_ERROR_LAST = 33,
};

// ---- colour types (ConvImageRecord::colorType; ConvImageInfo::colorClass adds 6..8) ------
enum : WORD {
  CONV_GREY = 0,
  CONV_PALETTE = 2,
  CONV_RGB = 3,
  CONV_GREY_ALPHA = 4,
  CONV_RGB_ALPHA = 5,
  CONV_YCBCR = 6,   // colour classes only
  CONV_CIELAB = 7,
  CONV_CMYK = 8,
};

// ---- band orders (accessOffered, accessInUse) and row directions ------------------------
enum : WORD {
  CONV_ACCESS_CONVERTER = 0,   // the converter picks each band's rows and reports firstRow
  CONV_ACCESS_TOPDOWN = 1,     // sequential, top row first
  CONV_ACCESS_BOTTOMUP = 2,    // sequential, bottom row first
  CONV_ACCESS_RANDOM = 3,      // any order: the converter seeks
};
enum : WORD {
  CONV_ROWS_TOPDOWN = 1,
  CONV_ROWS_BOTTOMUP = 2,
};

// ---- resolution units ----------------------------------------------------------------------
enum : WORD {
  CONV_RES_NONE = 0,
  CONV_RES_RELATIVE = 1,
  CONV_RES_INCH = 2,
  CONV_RES_CM = 3,
};

// Image index meaning "the first image".
enum : int { CONV_FIRST_IMAGE = 0xFFFF };

// Band budget: rowsPerBand is about this many bytes divided by a band row.
enum : int { CONV_BAND_BUDGET = 32512 };

// Lengths of the text fields.
enum : int {
  CONV_LOADER_AREA = 128,
  CONV_NAME_LEN = 128,
  CONV_FILETYPE_LEN = 40,
  CONV_PATTERN_LEN = 40,
  CONV_INFO_TEXT_LEN = 40,
};

// What a converter can do (ConvGetDllInfo). The caller owns the record; converters neither
// read nor write loaderArea.
struct ConvDllInfo {
  BYTE loaderArea[CONV_LOADER_AREA];
  DWORD capabilities;
  DWORD formatMask;
  WORD formatId;
  char name[CONV_NAME_LEN];             // also the settings section of tiffwriter, tgacodec, bmpcodec
  char fileTypeText[CONV_FILETYPE_LEN]; // file-dialog filter text
  char filePattern[CONV_PATTERN_LEN];   // patterns separated by semicolons
};
static_assert(offsetof(ConvDllInfo, capabilities) == 128 && offsetof(ConvDllInfo, formatId) == 136 &&
              offsetof(ConvDllInfo, name) == 138 && offsetof(ConvDllInfo, fileTypeText) == 266 &&
              offsetof(ConvDllInfo, filePattern) == 306 && sizeof(ConvDllInfo) == 348);

// The one record the loader passes to every reading and writing call of one file.
// A band buffer holds rowCount rows; each row holds `planes` plane rows of bytesPerRow
// bytes one after another (an RGB-with-alpha planar row has its alpha plane row after the
// three colour plane rows).
struct ConvImageRecord {
  DWORD reserved0;            // loader's
  char* settingsPath;         // settings file whose sections hold converter options
  INT file;                   // open file handle (_llseek/_lread/_lwrite); the loader opens and closes it
  HWND ownerWindow;           // owner of any dialog a converter shows
  INT imageIndex;             // image to read of a multi-image file; CONV_FIRST_IMAGE = the first
  INT width;
  INT height;
  WORD colorType;             // CONV_GREY ... CONV_RGB_ALPHA
  WORD bitsPerPixel;          // bits of the colour samples of one pixel (alpha not counted)
  WORD planes;                // 1 interleaved; 3 or 4 one row a sample plane
  INT bytesPerRow;            // bytes of one row of one plane in the band buffer
  INT layoutFlag1;
  INT layoutFlag2;
  INT bgrOrder;               // 1: colour samples blue, green, red; 0: red, green, blue
  WORD fileBitsPerPixel;      // bits a pixel as stored (informative)
  BYTE* palette;              // loader-owned 768 bytes: R[256], G[256], B[256]
  WORD resolutionUnit;        // CONV_RES_*
  INT xResolution;
  INT yResolution;
  WORD accessOffered;         // CONV_ACCESS_*
  WORD rowDirection;          // CONV_ROWS_*
  WORD fixedBands;            // 1: the converter advances firstRow/rowCount, bands are exactly rowCount rows
  INT rowsPerBand;            // largest band
  WORD accessInUse;           // the band order the loader chose
  DWORD reserved1;
  INT firstRow;               // image row (from the top) of the first row in the band buffer
  INT rowCount;               // rows in the band
  void* privateState;         // converter's per-file state; null when none
};
static_assert(sizeof(void*) != 8 || (offsetof(ConvImageRecord, palette) == 72 &&
              offsetof(ConvImageRecord, firstRow) == 112 && sizeof(ConvImageRecord) == 128));

// Description of an image for file lists and previews (RDGetImageInfo). The caller owns it.
struct ConvImageInfo {
  BYTE loaderArea[CONV_LOADER_AREA];           // untouched by converters
  char formatText[CONV_INFO_TEXT_LEN];
  char compressionText[CONV_INFO_TEXT_LEN];     // empty for uncompressed files
  DWORD reserved;
  INT width;
  INT height;
  WORD colorClass;                              // colour types plus CONV_YCBCR, CONV_CIELAB, CONV_CMYK
  WORD bitsPerPixel;                            // colour samples only
  WORD resolutionUnit;
  INT xResolution;
  INT yResolution;
  INT infoFlag;
};
static_assert(offsetof(ConvImageInfo, formatText) == 128 && offsetof(ConvImageInfo, width) == 212 &&
              offsetof(ConvImageInfo, colorClass) == 220 && offsetof(ConvImageInfo, xResolution) == 228 &&
              sizeof(ConvImageInfo) == 240);

// The section buffer of WRSetupWriting: entries "key=value", each ended by a zero byte, and
// one more zero byte after the last (the layout of a whole profile section); below 65536
// bytes. The loader passes the address of the block pointer; a null block is an empty
// buffer. The block lives on the C heap (malloc/realloc/free) shared by every module of the
// process: a converter may grow, shrink, allocate or free it.
typedef char* ConvSectionBuffer;
enum : int { CONV_SECTION_MAX = 65536 };

// ---- the exports ----------------------------------------------------------------------------
// Every export has C linkage and these exact names (GetProcAddress by name).
extern "C" {
typedef DWORD (*PFN_ConvGetVersion)();
// Returns the count of characters of the last text loaded.
typedef int (*PFN_ConvGetDllInfo)(ConvDllInfo* info, DWORD reserved);
typedef int (*PFN_ConvAbout)(HWND owner);
// Edits the stored defaults; 0 when the dialog was cancelled.
typedef int (*PFN_ConvSetup)(HWND owner, LPCSTR settingsPath);
// Text of one of the converter's own error codes, followed by "\r" and the extra text.
// The output is cut to bufferSize bytes, zero included; result: length of the output.
typedef int (*PFN_ConvGetErrorString)(int code, LPCSTR extraText, DWORD bufferSize, LPSTR out);

typedef int (*PFN_RDCheckFile)(INT file, DWORD reserved);
typedef ConvResult (*PFN_RDGetImageCount)(INT file, DWORD reserved, int* count, int* secondCount);
typedef ConvResult (*PFN_RDGetImageInfo)(INT file, int imageIndex, DWORD reserved, ConvImageInfo* info);
typedef int (*PFN_RDShowDetails)(HWND owner, INT file, DWORD reserved, LPCSTR path);
typedef ConvResult (*PFN_RDReadHeader)(ConvImageRecord* rec, DWORD reserved1, DWORD reserved2);
typedef ConvResult (*PFN_RDSetupReading)(ConvImageRecord* rec);
typedef ConvResult (*PFN_RDReadBand)(ConvImageRecord* rec, BYTE* band);
typedef void (*PFN_RDCleanUp)(ConvImageRecord* rec);

typedef ConvResult (*PFN_WRSetupWriting)(ConvImageRecord* rec, ConvSectionBuffer* section, int showDialog);
typedef ConvResult (*PFN_WRWriteHeader)(ConvImageRecord* rec);
typedef ConvResult (*PFN_WRWriteBand)(ConvImageRecord* rec, BYTE* band);
typedef ConvResult (*PFN_WREndWriting)(ConvImageRecord* rec);
typedef void (*PFN_WRCleanUp)(ConvImageRecord* rec);
}

// Declarations a converter's source includes to get the signatures checked; define only
// those your capability flags announce, each with LVAPI_C.
#define CONV_DECLARE_EXPORTS                                                                  \
  LVAPI_C DWORD ConvGetVersion();                                                            \
  LVAPI_C int ConvGetDllInfo(ConvDllInfo* info, DWORD reserved);                             \
  LVAPI_C int ConvAbout(HWND owner);                                                         \
  LVAPI_C int ConvSetup(HWND owner, LPCSTR settingsPath);                                    \
  LVAPI_C int ConvGetErrorString(int code, LPCSTR extraText, DWORD bufferSize, LPSTR out);   \
  LVAPI_C int RDCheckFile(INT file, DWORD reserved);                                         \
  LVAPI_C ConvResult RDGetImageCount(INT file, DWORD reserved, int* count, int* secondCount); \
  LVAPI_C ConvResult RDGetImageInfo(INT file, int imageIndex, DWORD reserved, ConvImageInfo* info); \
  LVAPI_C int RDShowDetails(HWND owner, INT file, DWORD reserved, LPCSTR path);              \
  LVAPI_C ConvResult RDReadHeader(ConvImageRecord* rec, DWORD reserved1, DWORD reserved2);   \
  LVAPI_C ConvResult RDSetupReading(ConvImageRecord* rec);                                   \
  LVAPI_C ConvResult RDReadBand(ConvImageRecord* rec, BYTE* band);                           \
  LVAPI_C void RDCleanUp(ConvImageRecord* rec);                                              \
  LVAPI_C ConvResult WRSetupWriting(ConvImageRecord* rec, ConvSectionBuffer* section, int showDialog); \
  LVAPI_C ConvResult WRWriteHeader(ConvImageRecord* rec);                                    \
  LVAPI_C ConvResult WRWriteBand(ConvImageRecord* rec, BYTE* band);                          \
  LVAPI_C ConvResult WREndWriting(ConvImageRecord* rec);                                     \
  LVAPI_C void WRCleanUp(ConvImageRecord* rec);
