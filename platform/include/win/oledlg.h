// The OLE Paste Special dialog of libwinole. Include after <win/ole2.h>.
#pragma once

#include <win/ole2.h>

typedef UINT(CALLBACK *LPFNOLEUIHOOK)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOLEUIPASTEENTRYA {
  FORMATETC fmtetc;
  LPCSTR lpstrFormatName;   // the list's text
  LPCSTR lpstrResultText;   // what the paste makes, shown under the list
  DWORD dwFlags;
  DWORD dwScratchSpace;     // the dialog's mark: the entry is available
} OLEUIPASTEENTRYA, *LPOLEUIPASTEENTRYA;

#define OLEUIPASTE_PASTEONLY 0
#define OLEUIPASTE_PASTE 512
#define OLEUIPASTE_LINKANYTYPE 1024
#define OLEUIPASTE_ENABLEICON 2048

typedef struct tagOLEUIPASTESPECIALA {
  DWORD cbStruct;
  DWORD dwFlags;
  HWND hWndOwner;
  LPCSTR lpszCaption;        // null: "Paste Special"
  LPFNOLEUIHOOK lpfnHook;    // sees every message first; nonzero answers it
  LPARAM lCustData;
  HINSTANCE hInstance;
  LPCSTR lpszTemplate;
  HRSRC hResource;
  LPDATAOBJECT lpSrcDataObj;  // null: the clipboard's
  LPOLEUIPASTEENTRYA arrPasteEntries;
  int cPasteEntries;
  UINT *arrLinkTypes;
  int cLinkTypes;
  UINT cClsidExclude;
  LPCLSID lpClsidExclude;
  int nSelectedIndex;         // out: the chosen entry's index in arrPasteEntries
  BOOL fLink;                 // out
  HGLOBAL hMetaPict;          // out: no icon here, always null
  SIZEL sizel;
} OLEUIPASTESPECIALA, *LPOLEUIPASTESPECIALA;

#define PSF_SHOWHELP 0x00000001
#define PSF_SELECTPASTE 0x00000002
#define PSF_SELECTPASTELINK 0x00000004
#define PSF_CHECKDISPLAYASICON 0x00000008
#define PSF_DISABLEDISPLAYASICON 0x00000010
#define PSF_HIDECHANGEICON 0x00000020
#define PSF_STAYONCLIPBOARDCHANGE 0x00000040
#define PSF_NOREFRESHDATAOBJECT 0x00000080

#define OLEUI_FALSE 0
#define OLEUI_OK 1
#define OLEUI_CANCEL 2
#define OLEUI_ERR_STANDARDMIN 100
#define OLEUI_ERR_STRUCTURESIZE 101
#define OLEUI_ERR_STRUCTURENULL 102
#define OLEUI_ERR_HWNDOWNERINVALID 103
#define OLEUI_ERR_LPFNHOOKINVALID 105
#define OLEUI_ERR_FINDTEMPLATEFAILURE 109
#define OLEUI_ERR_LOADTEMPLATEFAILURE 110
#define OLEUI_ERR_DIALOGFAILURE 111
#define OLEUI_ERR_STANDARDMAX 116
#define OLEUI_IOERR_SRCDATAOBJECTINVALID (OLEUI_ERR_STANDARDMAX + 0)
#define OLEUI_IOERR_ARRPASTEENTRIESINVALID (OLEUI_ERR_STANDARDMAX + 1)
#define OLEUI_PSERR_GETCLIPBOARDFAILED (OLEUI_ERR_STANDARDMAX + 4)

// Control ids of the dialog: the Help button, the Paste choice, the source text, the list
// of formats and the result text.
#define IDC_OLEUIHELP 99
#define IDC_PS_PASTE 500
#define IDC_PS_SOURCETEXT 502
#define IDC_PS_PASTELIST 503
#define IDC_PS_RESULTTEXT 510

extern "C" UINT OleUIPasteSpecialA(LPOLEUIPASTESPECIALA ps);
#define OleUIPasteSpecial OleUIPasteSpecialA
#define OLEUIPASTESPECIAL OLEUIPASTESPECIALA
#define OLEUIPASTEENTRY OLEUIPASTEENTRYA
