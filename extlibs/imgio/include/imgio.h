// imgio: reading and writing image files of every non-layered format through converter
// modules (bmpcodec, tgacodec, the TIFF and JPEG 2000 converters, loaded from the program
// folder) and the library's own PNG, JPEG and GIF converters.
//
// The caller hands over a sink that receives the picture (CAbstractReadWA), a source that
// supplies it (CAbstractWriteWA) and optionally a progress object (CProgress).
//
// Rows are work-area rows, given and asked by index with row 0 the bottom row of the picture
// (as in a bottom-up DIB): pixel types are the WATYPE codes (1, 2, 4, 8, 16, 32, 64), a row
// is ((width x bits + 31) / 32) x 4 bytes, colour bytes blue, green, red, 16-bit samples
// little-endian. Transparency rows hold one byte a pixel, or one 16-bit value a pixel for
// the 16-bit types (32, 64).
#pragma once

#include <windows.h>

// The receiver of a picture being read. Every operation returns 0 (done) or 1 (failed,
// which ends the read). The operations from SetSize on get two leading words that the
// library sets to 0.
class CAbstractReadWA {
 public:
  virtual ~CAbstractReadWA() {}
  // Before anything else: the number of images the library is about to deliver (1).
  virtual int BeginRead(int imageCount) = 0;
  // Before SetSize: the index of the image in the file and 0.
  virtual int BeginImage(int index, int flags) = 0;
  virtual int SetSize(int w1, int w2, int width, int height) = 0;
  virtual int SetType(int w1, int w2, int type) = 0;
  virtual int SetPalette(int w1, int w2, const PALETTEENTRY* entries, int count) = 0;
  // Dots per inch.
  virtual int SetResolution(int w1, int w2, int x, int y) = 0;
  virtual int PutRow(int w1, int w2, int row, const void* data) = 0;
  virtual int PutAlphaRow(int w1, int w2, int row, const void* data) = 0;
  // Not called by this library.
  virtual int SetExtra(int w1, int w2, int value) = 0;
  // After the last row: 0, 0, 0.
  virtual int EndImage(int w1, int w2, int a, int b, int c) = 0;
};

// The supplier of a picture being written. Every operation returns 0 (done) or 1
// (failed) except HasAlpha. The operations from GetSize on get two leading words (0).
class CAbstractWriteWA {
 public:
  virtual ~CAbstractWriteWA() {}
  virtual int GetImageCount(int* count) = 0;
  virtual int SelectImage(int index, int* flag) = 0;
  virtual int GetSize(int w1, int w2, int* width, int* height) = 0;
  virtual int GetType(int w1, int w2, int* type) = 0;
  // 2 to the bits entries for the paletted types (1, 2, 4).
  virtual int GetPalette(int w1, int w2, PALETTEENTRY* entries) = 0;
  // Dots per inch; either pointer may be null.
  virtual int GetResolution(int w1, int w2, int* x, int* y) = 0;
  virtual int GetRow(int w1, int w2, int row, void* data) = 0;
  virtual int GetAlphaRow(int w1, int w2, int row, void* data) = 0;
  // 1 when transparency rows exist.
  virtual int HasAlpha(int w1, int w2) = 0;
  // Not called by this library.
  virtual int EndImage(int w1, int w2, int a, int b, int c) = 0;
};

// Progress of one read or write.
class CProgress {
 public:
  virtual ~CProgress() {}
  virtual void Begin() = 0;
  virtual void End() = 0;
  // Rows done of total; 0 when the user cancelled.
  virtual int Step(int done, int total) = 0;
};

// Format numbers of ImExp_WriteFile (those of the converters).
enum {
  IMEXP_FORMAT_TGA = 1,
  IMEXP_FORMAT_BMP = 8,
  IMEXP_FORMAT_JP2 = 12,
  IMEXP_FORMAT_JPC = 14,
  IMEXP_FORMAT_TIFF = 15,
  IMEXP_FORMAT_PNG = 100,
  IMEXP_FORMAT_JPEG = 101,
  IMEXP_FORMAT_GIF = 102,
};

// Each returns non-zero on success.
//
// Decodes the file into the sink. path: a writable buffer of MAX_PATH characters.
// selector: index of the image in a multi-image file, 0xFFFF for the first. text and flag
// are not used (pass null and 0). Tells the user nothing: after a zero result
// GetLastError() is IMEXP_CANCELLED when the user stopped the progress, and the caller
// reports any other failure.
LVAPI_C int ImExp_ReadFile(CAbstractReadWA* sink, HWND owner, char* path, int selector, CProgress* progress,
                           char** text, int flag);
// Lets the user choose the file first in the common Open dialog owned by owner, offering
// the types the converters read and starting from path's contents (its folder and name)
// when it is not empty. path: a writable buffer of MAX_PATH characters; it receives the
// chosen path, and is left as it was when the user cancels (the result is then 0).
LVAPI_C int ImExp_SelectFileAndRead(CAbstractReadWA* sink, HWND owner, char* path, int selector,
                                    CProgress* progress, char** text, int flag);
// Encodes the source into the file. *format: 0 chooses the converter by the path's
// extension, else the format number to write; receives the format used. interactive:
// converters may show their options dialog. The image is written to a new file beside
// the path's and replaces it only when whole (win/replacefile.h): after a zero result the
// file named is as it was, and GetLastError() tells why: IMEXP_CANCELLED when the user
// called the save off (the options dialog, the progress), else the system's error.
#define IMEXP_CANCELLED 1223L /* ERROR_CANCELLED */
LVAPI_C int ImExp_WriteFile(CAbstractWriteWA* source, HWND owner, char* path, int* format, CProgress* progress,
                            char** text, int interactive);
// File-dialog filter parts (description, pattern, ...) each ended by a zero byte, of the
// formats that can be read, or that can save the pixel type. A null buffer returns the
// size needed; otherwise the parts that fit are copied and the size returned.
LVAPI_C int ImExp_FillReadFormatsInfo(char* buffer, int size);
LVAPI_C int ImExp_FillSaveFormatsInfoEx(char* buffer, int size, int pixelType);
// Puts a short description of the image file into the window's text (the open dialog's
// preview pane); 0, with the window unchanged, when the file cannot be described.
LVAPI_C int ImExp_ShowFileInfo(HWND window, LPCSTR path, int flag);
// The converter set-up dialog: lists the converters with options or an about box and calls
// their set-up (options kept in the program folder's "imgio.ini") and about boxes.
LVAPI_C int ImExp_ConfigureConverters(HWND owner);
