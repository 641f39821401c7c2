// The print spooler of libwinspool ("winspool.drv"): printers by name, their papers and
// resolutions, device modes with the driver's properties dialog, the default printer, and
// the printer driver behind CreateDC with a printer's name. Include after <windows.h>.
//
// Printers are the CUPS destinations and the PDF printer (LV_PDF_PRINTER, below), plus the
// test printers a program adds itself: a
// recording printer keeps each page as a bitmap in memory, a file printer writes the
// document as a PDF file to a path. Every printer's document is made page by page: each
// EndPage hands its page to the output at once (the PDF file, or the recording), EndDoc
// finishes the PDF (one image a page at the device's resolution, made with cairo) and
// hands it to CUPS with the device mode's copies and collation; AbortDoc discards it.
#pragma once

#include <windows.h>
#include <win/commdlg.h>

// DeviceCapabilities
#define DC_FIELDS 1
#define DC_PAPERS 2
#define DC_PAPERSIZE 3
#define DC_MINEXTENT 4
#define DC_MAXEXTENT 5
#define DC_BINS 6
#define DC_SIZE 8
#define DC_EXTRA 9
#define DC_VERSION 10
#define DC_DRIVER 11
#define DC_BINNAMES 12
#define DC_ENUMRESOLUTIONS 13
#define DC_PAPERNAMES 16
#define DC_ORIENTATION 17
#define DC_COPIES 18
#define DC_COLLATE 22

// DocumentProperties modes
#define DM_UPDATE 1
#define DM_COPY 2
#define DM_PROMPT 4
#define DM_MODIFY 8
#define DM_IN_BUFFER DM_MODIFY
#define DM_IN_PROMPT DM_PROMPT
#define DM_OUT_BUFFER DM_COPY
#define DM_OUT_DEFAULT DM_UPDATE

#define DMCOLLATE_FALSE 0
#define DMCOLLATE_TRUE 1
#define DMPAPER_USER 256
#define DMPAPER_TABLOID 3
#define DMPAPER_STATEMENT 6
#define DMPAPER_EXECUTIVE 7
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMPAPER_A6 70
#ifndef ERROR_INVALID_PRINTER_NAME
#define ERROR_INVALID_PRINTER_NAME 1801L
#endif
#ifndef ERROR_INVALID_LEVEL
#define ERROR_INVALID_LEVEL 124L
#endif

// EnumPrinters: level 5 only; the printers are the test printers, the PDF printer, then every
// CUPS destination.
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040

typedef struct _PRINTER_INFO_5A {
  LPSTR pPrinterName;
  LPSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5A, *LPPRINTER_INFO_5A;

typedef struct _PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  DEVMODEA *pDevMode;
  DWORD DesiredAccess;
} PRINTER_DEFAULTSA, *LPPRINTER_DEFAULTSA;

extern "C" {
BOOL OpenPrinterA(LPCSTR printerName, HANDLE *printer, LPPRINTER_DEFAULTSA defaults);
BOOL ClosePrinter(HANDLE printer);
// The device mode's size (156) when out is null and mode is 0; otherwise IDOK or IDCANCEL
// (DM_IN_PROMPT: the printer's properties dialog on the mode), negative on failure.
LONG DocumentPropertiesA(HWND owner, HANDLE printer, LPCSTR deviceName, DEVMODEA *out, const DEVMODEA *in,
                         DWORD mode);
// DC_PAPERNAMES: 64-character names; DC_PAPERS: WORD paper numbers; DC_PAPERSIZE: POINTs in
// tenths of a millimetre; DC_ENUMRESOLUTIONS: LONG pairs; DC_COPIES, DC_COLLATE, DC_SIZE,
// DC_ORIENTATION. Returns the count, or -1 for an unknown printer or capability.
int DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, LPSTR output, const DEVMODEA *mode);
BOOL GetDefaultPrinterA(LPSTR buffer, DWORD *size);
// The printers (flags PRINTER_ENUM_LOCAL and/or PRINTER_ENUM_CONNECTIONS), level 5: the
// records, then their texts, in buffer; needed says the bytes it takes (a buffer too small
// fails with ERROR_INSUFFICIENT_BUFFER), returned the records written. The default printer
// carries PRINTER_ATTRIBUTE_DEFAULT.
BOOL EnumPrintersA(DWORD flags, LPSTR server, DWORD level, LPBYTE buffer, DWORD size, DWORD *needed,
                   DWORD *returned);

// The printer that is always there: it writes each document as a PDF file (cairo) to the
// file DOCINFO's lpszOutput names; its port is "FILE:", the port of every printer whose
// documents go to a file the program asks the user for. It is the default printer when
// the CUPS scheduler names none (or does not run).
#define LV_PDF_PRINTER "Print to PDF"

// What the calling thread's last failed spooler call (OpenPrinter, or CreateDC, StartDoc,
// EndPage, EndDoc of a printer DC) met, in the system's own words (the OS error text or
// CUPS's message) after the file or printer it concerns; GetLastError holds its code. The
// length of the text (0 when the last call did not fail), copied into buffer (cut to size,
// terminated) when buffer is not null.
DWORD LvGetPrinterErrorText(LPSTR buffer, DWORD size);

// ---- test printers ---------------------------------------------------------------------------

#define LV_PRINTER_RECORDING 1
#define LV_PRINTER_FILE 2

// Adds (or replaces) a printer of this process: kind LV_PRINTER_RECORDING or
// LV_PRINTER_FILE (path: where EndDoc leaves the PDF when DOCINFO names no file), its resolution in dots per inch (its
// second resolution is twice that), the unprintable border on every side in hundredths of
// a millimetre. Papers "A4", "Letter", "A5" and "Postcard" (10000 x 14800). makeDefault
// makes it the default printer (before any CUPS destination).
BOOL LvAddTestPrinter(LPCSTR name, int kind, LPCSTR path, int dpi, int border, BOOL makeDefault);
BOOL LvRemoveTestPrinter(LPCSTR name);
// The colour profile (a path) a test printer's DCs answer to GetICMProfile; null or "" for none.
BOOL LvSetTestPrinterProfile(LPCSTR name, LPCSTR profile);
// What a recording printer kept: its documents (finished ones; an aborted one is dropped)
// and their pages (rows from the top, 3 bytes a pixel B, G, R, stride 3 x cx rounded up to
// 4). Pointers stay valid until LvClearRecordedDocuments.
int LvGetRecordedDocumentCount(LPCSTR printer);
BOOL LvGetRecordedDocument(LPCSTR printer, int doc, LPSTR name, int nameSize, int *pages, int *copies,
                           int *collate);
const BYTE *LvGetRecordedPage(LPCSTR printer, int doc, int page, int *cx, int *cy, int *stride);
void LvClearRecordedDocuments(LPCSTR printer);
}

#define OpenPrinter OpenPrinterA
#define DocumentProperties DocumentPropertiesA
#define DeviceCapabilities DeviceCapabilitiesA
#define GetDefaultPrinter GetDefaultPrinterA
#define EnumPrinters EnumPrintersA
