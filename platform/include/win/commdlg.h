// The common dialogs of libcomdlg32 ("comdlg32.dll"): open and save, colour, font, page
// setup and printer choice. Include after <windows.h>. Records that only live in memory
// take their natural 64-bit size; DEVMODEA and DEVNAMES, which printers and settings files
// keep, have the exact Windows byte layout.
#pragma once

#include <windows.h>

// ---- printer records ------------------------------------------------------------------------

#define CCHDEVICENAME 32
#define CCHFORMNAME 32

// The layout has no padding: 44 bytes up to the first union, 16 for the union, 10 for five shorts,
// 32 for the form name, 2 for dmLogPixels and 52 for thirteen DWORDs, 156 in all. A changed type,
// or a LONG wider than 4 bytes, would shift whatever follows it.
struct _DEVMODEA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // The size of the public part, which is followed in memory by dmDriverExtra bytes of the
  // driver's own. Copy or save dmSize + dmDriverExtra bytes: with 156 and 100 that is 256, and
  // sizeof alone would lose the driver's data.
  WORD dmSize;
  WORD dmDriverExtra;
  // The DM_ bits set here say which members hold a value; a member whose bit is missing is to be
  // ignored.
  DWORD dmFields;
  // Both views take 16 bytes, eight shorts for a printer or two LONGs and two DWORDs for a
  // display, so later offsets don't depend on which is in use.
  union {
    struct {
      short dmOrientation;
      short dmPaperSize;
      short dmPaperLength;
      short dmPaperWidth;
      short dmScale;
      short dmCopies;
      short dmDefaultSource;
      short dmPrintQuality;
    };
    struct {
      struct {
        LONG x;
        LONG y;
      } dmPosition;
      DWORD dmDisplayOrientation;
      DWORD dmDisplayFixedOutput;
    };
  };
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  // Sits at offset 102 and brings the next DWORD to 104, a multiple of 4, without padding.
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  union {
    DWORD dmDisplayFlags;
    DWORD dmNup;
  };
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
typedef DEVMODEA *PDEVMODEA, *NPDEVMODEA;
typedef DEVMODEA DEVMODE, *PDEVMODE, *LPDEVMODE;

// Head of a single memory block in which the strings follow the record. The first three members
// are offsets in characters from the start of the record, not pointers, so the block can be moved
// or saved whole. With the strings packed right behind the head, a driver name "winspool" starts
// at 8 and, with its terminator, puts the device name at 17.
typedef struct tagDEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
} DEVNAMES, *LPDEVNAMES;

// Stops the build if a type or packing setting changes the size of a stored record. It checks
// sizes only, so two swapped members of equal size would pass unnoticed.
static_assert(sizeof(DEVMODEA) == 156 && sizeof(DEVNAMES) == 8);

#define DM_SPECVERSION 0x0401
// These bits belong in dmFields and the DMORIENT_, DMPAPER_ and similar values in the members
// themselves. A landscape page needs both: dmOrientation set to DMORIENT_LANDSCAPE and
// DM_ORIENTATION added to dmFields.
#define DM_ORIENTATION 0x00000001L
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_SCALE 0x00000010L
#define DM_COPIES 0x00000100L
#define DM_DEFAULTSOURCE 0x00000200L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DM_DUPLEX 0x00001000L
#define DM_YRESOLUTION 0x00002000L
#define DM_COLLATE 0x00008000L
#define DM_FORMNAME 0x00010000L
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMBIN_AUTO 7
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DN_DEFAULTPRN 0x0001

// ---- control ids of the standard dialog templates --------------------------------------------

#define psh1 0x0400
#define psh2 0x0401
#define psh3 0x0402
#define psh4 0x0403
// The ids in a family count from one in decimal while the values are hexadecimal, so pshN is
// 0x0400 + N - 1: psh15 is 0x040e. Hooks and custom templates refer to controls by these ids.
#define psh15 0x040e
#define pshHelp psh15
#define chx1 0x0410
#define chx2 0x0411
#define rad1 0x0420
#define rad2 0x0421
#define rad3 0x0422
#define grp1 0x0430
#define grp2 0x0431
#define grp3 0x0432
#define grp4 0x0433
#define rct1 0x0438
#define stc1 0x0440
#define stc2 0x0441
#define stc3 0x0442
#define stc4 0x0443
#define stc5 0x0444
#define stc6 0x0445
#define stc7 0x0446
#define stc8 0x0447
#define stc9 0x0448
#define stc10 0x0449
#define stc11 0x044a
#define stc12 0x044b
#define stc13 0x044c
#define stc14 0x044d
#define stc15 0x044e
#define stc16 0x044f
#define lst1 0x0460
#define lst2 0x0461
#define cmb1 0x0470
#define cmb2 0x0471
#define cmb3 0x0472
#define cmb4 0x0473
#define edt1 0x0480
#define edt2 0x0481
#define edt3 0x0482
#define edt4 0x0483
#define edt5 0x0484
#define edt6 0x0485
#define edt7 0x0486

// colour dialog
#define COLOR_LUMSCROLL 702
#define COLOR_HUE 703
#define COLOR_SAT 704
#define COLOR_LUM 705
#define COLOR_RED 706
#define COLOR_GREEN 707
#define COLOR_BLUE 708
#define COLOR_CURRENT 709
#define COLOR_RAINBOW 710
#define COLOR_SAVE 711
#define COLOR_ADD 712
#define COLOR_SOLID 713
#define COLOR_TUNE 714
#define COLOR_MIX 719
#define COLOR_BOX1 720
#define COLOR_CUSTOM1 721

// ---- registered messages -------------------------------------------------------------------

#define LBSELCHSTRINGA "commdlg_LBSelChangedNotify"
// These are names to pass to RegisterWindowMessageA, which gives the message number at run time.
// Both sides must use the identical text, and the result can't be a case label because it is no
// constant.
#define SHAREVISTRINGA "commdlg_ShareViolation"
#define FILEOKSTRINGA "commdlg_FileNameOK"
#define COLOROKSTRINGA "commdlg_ColorOK"
#define SETRGBSTRINGA "commdlg_SetRGBColor"
#define HELPMSGSTRINGA "commdlg_help"
#define LBSELCHSTRING LBSELCHSTRINGA
#define SHAREVISTRING SHAREVISTRINGA
#define FILEOKSTRING FILEOKSTRINGA
#define COLOROKSTRING COLOROKSTRINGA
#define SETRGBSTRING SETRGBSTRINGA
#define HELPMSGSTRING HELPMSGSTRINGA

// ---- errors (CommDlgExtendedError) ------------------------------------------------------------

#define CDERR_DIALOGFAILURE 0xFFFF
// The codes fall into families by their top hex digit: 0x1 for printing, 0x2 for fonts, 0x3 for
// file names and 0x5 for colours. FNERR_BUFFERTOOSMALL, 0x3003, masked with 0xF000 gives 0x3000.
// CDERR_DIALOGFAILURE, 0xFFFF, stands outside this scheme and needs its own test.
#define CDERR_GENERALCODES 0x0000
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOTEMPLATE 0x0003
#define CDERR_NOHINSTANCE 0x0004
#define CDERR_LOADSTRFAILURE 0x0005
#define CDERR_FINDRESFAILURE 0x0006
#define CDERR_LOADRESFAILURE 0x0007
#define CDERR_LOCKRESFAILURE 0x0008
#define CDERR_MEMALLOCFAILURE 0x0009
#define CDERR_MEMLOCKFAILURE 0x000A
#define CDERR_NOHOOK 0x000B
#define CDERR_REGISTERMSGFAIL 0x000C
#define PDERR_PRINTERCODES 0x1000
#define PDERR_SETUPFAILURE 0x1001
#define PDERR_PARSEFAILURE 0x1002
#define PDERR_RETDEFFAILURE 0x1003
#define PDERR_LOADDRVFAILURE 0x1004
#define PDERR_GETDEVMODEFAIL 0x1005
#define PDERR_INITFAILURE 0x1006
#define PDERR_NODEVICES 0x1007
#define PDERR_NODEFAULTPRN 0x1008
#define PDERR_DNDMMISMATCH 0x1009
#define PDERR_CREATEICFAILURE 0x100A
#define PDERR_PRINTERNOTFOUND 0x100B
#define PDERR_DEFAULTDIFFERENT 0x100C
#define CFERR_CHOOSEFONTCODES 0x2000
#define CFERR_NOFONTS 0x2001
#define CFERR_MAXLESSTHANMIN 0x2002
#define FNERR_FILENAMECODES 0x3000
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003
#define CCERR_CHOOSECOLORCODES 0x5000

typedef UINT_PTR(CALLBACK *LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
// All the hook names are one and the same type, so the compiler accepts a hook written for one
// dialog in the record of another.
typedef LPCCHOOKPROC LPOFNHOOKPROC, LPCFHOOKPROC, LPPRINTHOOKPROC, LPSETUPHOOKPROC, LPPAGESETUPHOOK,
    LPPAGEPAINTHOOK;

// ---- open and save ---------------------------------------------------------------------------

typedef struct tagOFNA {
  // Tells the dialog how much of the record exists, so it must be set before the call: the full
  // size, or OPENFILENAME_SIZE_VERSION_400A for the short form.
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  // Pairs of strings, each a label followed by its pattern, ended by one more null:
  // "Text\0*.txt\0\0". Without the second null the reader runs on past the list.
  LPCSTR lpstrFilter;
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  // Counts the pairs of lpstrFilter from 1; 0 stands for the custom filter.
  DWORD nFilterIndex;
  // Read as the suggested name and then overwritten with the chosen path, so the buffer must start
  // with a null character when there is nothing to suggest. nMaxFile is its size in characters,
  // terminator included.
  LPSTR lpstrFile;
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  // Positions within lpstrFile, counted from 0: for "C:\dir\file.txt" the name starts at 7 and the
  // extension, after the dot, at 12.
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  // First of the fields that a short record lacks. Touch it and the two after it only when
  // lStructSize covers them, and add no field before it, since the short size is taken from its
  // offset.
  void *pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;
typedef OPENFILENAMEA OPENFILENAME, *LPOPENFILENAME;
// The record as older callers know it, without the last three fields.
#define OPENFILENAME_SIZE_VERSION_400A offsetof(OPENFILENAMEA, pvReserved)
#define OPENFILENAME_SIZE_VERSION_400 OPENFILENAME_SIZE_VERSION_400A

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
// lpfnHook is ignored unless this bit is set. The template bits work the same way:
// OFN_ENABLETEMPLATE looks up lpTemplateName in the module hInstance, while
// OFN_ENABLETEMPLATEHANDLE takes hInstance as the template itself.
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
// Changes the format of lpstrFile. Together with OFN_EXPLORER, several chosen files come back as
// the folder, a null, each file name with its null, and a final null; a single file still comes
// back as one full path.
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define OFN_DONTADDTORECENT 0x02000000
#define OFN_FORCESHOWHIDDEN 0x10000000

typedef struct _OFNOTIFYA {
  NMHDR hdr;
  LPOPENFILENAMEA lpOFN;
  LPSTR pszFile;
} OFNOTIFYA, *LPOFNOTIFYA;
typedef OFNOTIFYA OFNOTIFY, *LPOFNOTIFY;

#define CDN_FIRST (0U - 601U)
// The codes run downwards, so CDN_LAST (0xFFFFFD45) is below CDN_FIRST (0xFFFFFDA7). A range test
// must be code <= CDN_FIRST && code >= CDN_LAST.
#define CDN_LAST (0U - 699U)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_SHAREVIOLATION (CDN_FIRST - 0x0003)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)
#define CDN_INCLUDEITEM (CDN_FIRST - 0x0007)

// Unlike the CDN_ codes, this range runs upwards. In an Explorer-style dialog the hook receives
// the handle of a child window, so these messages go to its parent.
#define CDM_FIRST (WM_USER + 100)
#define CDM_LAST (WM_USER + 200)
#define CDM_GETSPEC (CDM_FIRST + 0x0000)
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_GETFOLDERPATH (CDM_FIRST + 0x0002)
#define CDM_GETFOLDERIDLIST (CDM_FIRST + 0x0003)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDM_HIDECONTROL (CDM_FIRST + 0x0005)
#define CDM_SETDEFEXT (CDM_FIRST + 0x0006)

// ---- colour ----------------------------------------------------------------------------------

typedef struct tagCHOOSECOLORA {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;  // the template's module (an HINSTANCE) or, by handle, the template itself
  // Used as the starting colour when CC_RGBINIT is set, and replaced by the choice when the user
  // confirms.
  COLORREF rgbResult;
  // Points to an array of 16 colours owned by the caller, which the dialog both reads and updates.
  // Keep the array between calls to keep the user's custom colours.
  COLORREF *lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} CHOOSECOLORA, *LPCHOOSECOLORA;
typedef CHOOSECOLORA CHOOSECOLOR, *LPCHOOSECOLOR;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

// ---- font ------------------------------------------------------------------------------------

typedef struct tagCHOOSEFONTA {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  // Read for the first selection when CF_INITTOLOGFONTSTRUCT is set, and filled with the chosen
  // font on success.
  LPLOGFONTA lpLogFont;
  // An output value: 120 stands for a font of 12 points.
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;  // the template's module or, by handle, the template itself
  LPSTR lpszStyle;
  WORD nFontType;
  // Spells out the two bytes that would otherwise be padding between the WORD before it and the
  // INT after it.
  WORD ___MISSING_ALIGNMENT__;
  // This limit and nSizeMax apply only when CF_LIMITSIZE is set.
  INT nSizeMin;
  INT nSizeMax;
} CHOOSEFONTA, *LPCHOOSEFONTA;
typedef CHOOSEFONTA CHOOSEFONT, *LPCHOOSEFONT;

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_SHOWHELP 0x00000004L
#define CF_ENABLEHOOK 0x00000008L
#define CF_ENABLETEMPLATE 0x00000010L
#define CF_ENABLETEMPLATEHANDLE 0x00000020L
#define CF_INITTOLOGFONTSTRUCT 0x00000040L
#define CF_USESTYLE 0x00000080L
#define CF_EFFECTS 0x00000100L
#define CF_APPLY 0x00000200L
#define CF_ANSIONLY 0x00000400L
#define CF_SCRIPTSONLY CF_ANSIONLY
#define CF_NOVECTORFONTS 0x00000800L
#define CF_NOOEMFONTS CF_NOVECTORFONTS
#define CF_NOSIMULATIONS 0x00001000L
#define CF_LIMITSIZE 0x00002000L
#define CF_FIXEDPITCHONLY 0x00004000L
#define CF_WYSIWYG 0x00008000L
#define CF_FORCEFONTEXIST 0x00010000L
#define CF_SCALABLEONLY 0x00020000L
#define CF_TTONLY 0x00040000L
#define CF_NOFACESEL 0x00080000L
#define CF_NOSTYLESEL 0x00100000L
#define CF_NOSIZESEL 0x00200000L
#define CF_SELECTSCRIPT 0x00400000L
#define CF_NOSCRIPTSEL 0x00800000L
#define CF_NOVERTFONTS 0x01000000L

#define SIMULATED_FONTTYPE 0x8000
#define PRINTER_FONTTYPE 0x4000
#define SCREEN_FONTTYPE 0x2000
#define BOLD_FONTTYPE 0x0100
#define ITALIC_FONTTYPE 0x0200
#define REGULAR_FONTTYPE 0x0400

#define WM_CHOOSEFONT_GETLOGFONT (WM_USER + 1)
// The number has a meaning only for the font dialog: WM_USER + 101 is also CDM_GETFILEPATH in the
// file dialogs.
#define WM_CHOOSEFONT_SETLOGFONT (WM_USER + 101)
#define WM_CHOOSEFONT_SETFLAGS (WM_USER + 102)

// ---- printer choice and page setup ---------------------------------------------------------------

typedef struct tagPDA {
  DWORD lStructSize;
  HWND hwndOwner;
  // This and hDevNames are global memory handles holding a DEVMODEA and a DEVNAMES. Lock them to
  // read them, and read them again after the call, because the dialog may replace or allocate the
  // blocks. The caller frees whatever is left here in the end.
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  // Filled only on request, with a device context for PD_RETURNDC or an information context for
  // PD_RETURNIC. The caller deletes it with DeleteDC.
  HDC hDC;
  DWORD Flags;
  // The chosen range counts only when PD_PAGENUMS is set on return. nMinPage and nMaxPage are the
  // limits the caller sets for it.
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPSETUPHOOKPROC lpfnSetupHook;
  LPCSTR lpPrintTemplateName;
  LPCSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
} PRINTDLGA, *LPPRINTDLGA;
typedef PRINTDLGA PRINTDLG, *LPPRINTDLG;

// Zero, so no bit test can find it: all pages are meant when neither PD_SELECTION nor PD_PAGENUMS
// is set.
#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_PRINTSETUP 0x00000040
#define PD_NOWARNING 0x00000080
#define PD_RETURNDC 0x00000100
#define PD_RETURNIC 0x00000200
// Asks for the default printer's records without showing a dialog. Both hDevMode and hDevNames
// must be null on entry.
#define PD_RETURNDEFAULT 0x00000400
#define PD_SHOWHELP 0x00000800
#define PD_ENABLEPRINTHOOK 0x00001000
#define PD_ENABLESETUPHOOK 0x00002000
#define PD_ENABLEPRINTTEMPLATE 0x00004000
#define PD_ENABLESETUPTEMPLATE 0x00008000
#define PD_ENABLEPRINTTEMPLATEHANDLE 0x00010000
#define PD_ENABLESETUPTEMPLATEHANDLE 0x00020000
#define PD_USEDEVMODECOPIES 0x00040000
// A second name for the same bit as PD_USEDEVMODECOPIES, so the two can't be told apart or set
// separately.
#define PD_USEDEVMODECOPIESANDCOLLATE 0x00040000
#define PD_DISABLEPRINTTOFILE 0x00080000
#define PD_HIDEPRINTTOFILE 0x00100000
#define PD_NONETWORKBUTTON 0x00200000

typedef struct tagPSDA {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  DWORD Flags;
  // The paper size and both margin rectangles share one unit, which the PSD_IN flags select. The
  // rectangles hold four distances from the paper's edges, not the corners of an area.
  POINT ptPaperSize;
  RECT rtMinMargin;
  RECT rtMargin;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPAGESETUPHOOK lpfnPageSetupHook;
  LPPAGEPAINTHOOK lpfnPagePaintHook;
  LPCSTR lpPageSetupTemplateName;
  HGLOBAL hPageSetupTemplate;
} PAGESETUPDLGA, *LPPAGESETUPDLGA;
typedef PAGESETUPDLGA PAGESETUPDLG, *LPPAGESETUPDLG;

#define PSD_DEFAULTMINMARGINS 0x00000000
#define PSD_INWININIINTLMEASURE 0x00000000
// Makes the dialog take rtMinMargin from the caller as the smallest margins allowed; PSD_MARGINS
// does the same for rtMargin as the starting margins.
#define PSD_MINMARGINS 0x00000001
#define PSD_MARGINS 0x00000002
// One inch is 1000 in this unit and 2540 in hundredths of a millimetre, so check which flag is set
// before converting margins.
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008
#define PSD_DISABLEMARGINS 0x00000010
#define PSD_DISABLEPRINTER 0x00000020
#define PSD_NOWARNING 0x00000080
#define PSD_DISABLEORIENTATION 0x00000100
#define PSD_DISABLEPAPER 0x00000200
#define PSD_RETURNDEFAULT 0x00000400
#define PSD_SHOWHELP 0x00000800
#define PSD_ENABLEPAGESETUPHOOK 0x00002000
#define PSD_ENABLEPAGESETUPTEMPLATE 0x00008000
#define PSD_ENABLEPAGESETUPTEMPLATEHANDLE 0x00020000
#define PSD_ENABLEPAGEPAINTHOOK 0x00040000
#define PSD_DISABLEPAGEPAINTING 0x00080000
#define PSD_NONETWORKBUTTON 0x00200000

// Messages to the page-paint hook: WM_PSD_PAGESETUPDLG with the paper (LOWORD: DMPAPER_, HIWORD:
// 0x0003 a landscape, 0x0007 a portrait page) and the record; the others with the device
// context and the rectangle being drawn. A non-zero answer skips that drawing.
#define WM_PSD_PAGESETUPDLG (WM_USER)
#define WM_PSD_FULLPAGERECT (WM_USER + 1)
#define WM_PSD_MINMARGINRECT (WM_USER + 2)
#define WM_PSD_MARGINRECT (WM_USER + 3)
#define WM_PSD_GREEKTEXTRECT (WM_USER + 4)
#define WM_PSD_ENVSTAMPRECT (WM_USER + 5)
#define WM_PSD_YAFULLPAGERECT (WM_USER + 6)

extern "C" {
// FALSE covers both a cancelled dialog and a failure. Call CommDlgExtendedError straight
// afterwards: 0 means that the user cancelled, another value is the error. The other dialog calls
// here report in the same way.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
// Returns 0 on success, a negative number for an unusable name, and a positive number, the buffer
// size needed, when size is too small.
short GetFileTitleA(LPCSTR file, LPSTR title, WORD size);
DWORD CommDlgExtendedError(void);
BOOL ChooseColorA(LPCHOOSECOLORA cc);
BOOL ChooseFontA(LPCHOOSEFONTA cf);
BOOL PrintDlgA(LPPRINTDLGA pd);
BOOL PageSetupDlgA(LPPAGESETUPDLGA psd);

// The platform's colour conversions of the colour dialog: hue, saturation and luminosity
// on the 0..240 scale (a grey has the hue 160).
void LvColorRGBToHLS(COLORREF rgb, WORD *hue, WORD *luminosity, WORD *saturation);
// Takes luminosity before saturation, in the order of the letters HLS. All three are WORDs, so
// swapped arguments compile and give a wrong colour. With saturation 0 the result is a grey, from
// black at luminosity 0 to white at 240.
COLORREF LvColorHLSToRGB(WORD hue, WORD luminosity, WORD saturation);
// The printer the dialogs choose first: the spooler's default, or the memory printer when
// there is no spooler.
LPCSTR LvDefaultPrinterName(void);
}

// As macros, these replace the plain names wherever they appear later, so a class method called
// ChooseFont becomes ChooseFontA in code that includes this header. Its declaration and its
// callers must both see the macro, or neither.
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define GetFileTitle GetFileTitleA
#define ChooseColor ChooseColorA
#define ChooseFont ChooseFontA
#define PrintDlg PrintDlgA
#define PageSetupDlg PageSetupDlgA
