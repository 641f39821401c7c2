// The slices of a web page: the table they form (rows, column edges, spans), the naming
// schemes that name slices and their image files, the file paths of one save with the
// questions about files that exist, renaming a document's slices and the grid dialog.
#pragma once

#include <windows.h>
#include <win/afx.h>

#include <ctime>
#include <string>
#include <vector>

#include "layermgr.h"
#include "slice.h"
#include "sliceset.h"

// ---- settings ---------------------------------------------------------------------------------

// The settings file the web output reads ("SLICE OPTIONS", "save_for_web"): the one set by
// SetWebSettingsPath, else the application's profile, else "lvex50.INI" beside the program.
LPCSTR WebSettingsPath();
void SetWebSettingsPath(LPCSTR path);  // null: back to the application's

// The clock of the date elements (seconds since 1970, universal time); null: the system's.
void SetWebNamingClock(time_t (*clock)());

// ---- what the web output needs of a document ---------------------------------------------------

// The image document as the web output sees it: its title, its layer stack and its
// composite image. The program's document implements it beside CLayersDocument.
class IWebDocument {
 public:
  virtual ~IWebDocument() {}
  virtual CString GetWebTitle() const = 0;
  virtual CLayersManager *GetWebLayers() const = 0;
  // The visible layers on white: a new reference the caller releases, or null.
  virtual ZkWA2000::WA *GetMergedWA() = 0;
};

// The document title without any folder (a title may be a path), cut before its last full stop
// (the whole name without one).
CString WebDocumentName(LPCSTR title);

// ---- table layout ------------------------------------------------------------------------------

struct CSliceRow {
  LONG edge = 0;                 // the upper edge (bottom) of the slices that open the row
  std::vector<CSlice *> slices;  // shared with the slice set, not owned
};

// Sorts a copy of the set (numbers rewritten as by SortSlices), groups the slices into rows
// and fills the column edges and every slice's colSpan and rowSpan. FALSE for a null set;
// an empty set leaves both outputs untouched.
BOOL BuildSliceTable(const std::vector<CSlice *> *set, std::vector<CSliceRow *> &rows, std::vector<LONG> &columns);
void FreeSliceTable(std::vector<CSliceRow *> &rows);

// ---- naming ------------------------------------------------------------------------------------

enum {
  NAME_SLICE = 0,
  NAME_DOC = 1,
  NAME_NUMBER = 2,
  NAME_NUMBER2 = 3,
  NAME_LOWER = 4,
  NAME_UPPER = 5,
  NAME_DDMMYYYY = 6,
  NAME_DDMMYY = 7,
  NAME_DDMM = 8,
  NAME_MMDDYY = 9,
  NAME_MMDD = 10,
  NAME_YYYYMMDD = 11,
  NAME_UNDERSCORE = 12,
  NAME_HYPHEN = 13,
  NAME_SPACE = 14,
  NAME_NONE = 15,
};

// Appends one element of a naming scheme; fileScheme is set for the file scheme (the
// slice's name unchanged) and clear for the slice scheme ("slice" for an empty name).
void AppendNamePart(CString &name, int code, LPCSTR docName, LPCSTR sliceName, int number, BOOL fileScheme);
// The number in letters: its base-26 digits, least significant first, A = 0.
CString SliceNumberLetters(int number);
// The file name of a slice's image (no folder, no extension) by "fnaming1".."fnaming8";
// without a slice "MySlice" and 1.
CString MakeSliceFileName(const CSlice *slice, LPCSTR docName);
// A name made fit to be a file name: no path separators, "..", control or reserved characters.
CString CleanFileName(LPCSTR name);
// Renames the slice by "snaming1".."snaming6" when its name is automatic; FALSE without one.
BOOL NameSlice(CSlice *slice, LPCSTR title);
// Renames the slices with automatic names from the document's title (last to first).
void RenameSlices(IWebDocument *doc, std::vector<CSlice *> *set, BOOL refresh);
// Makes the layer stack's renaming call RenameSlices for a document that is an IWebDocument.
void InstallSliceNaming();

// ---- selection ------------------------------------------------------------------------------

// The set's side of selecting a slice (the slice tool's view redraws and refreshes the
// palette around it): for a valid index whose slice is not selected yet, the selected slice
// loses the flag, the one at the index gains it (each separated from its sharers first) and
// becomes the stack's selected index. TRUE when the selection changed.
BOOL SelectSliceIndex(CLayersManager *mgr, int index);
// Every slice of the stack selected exactly when it is the given one (none for null); the
// selected index follows (-1 when the slice is absent).
void SelectSliceHandleIn(CLayersManager *mgr, const CSlice *slice);

// ---- file names of one save ---------------------------------------------------------------------

// The answers of the "Warning" dialog.
enum { SLICEWARN_OVERWRITE = 1, SLICEWARN_CANCEL = 2, SLICEWARN_RENAME = 51, SLICEWARN_SKIP = 52 };

// Asks about an existing file (name and extension); the answer and the apply-to-all tick.
// The default shows CSliceSaveWarningDlg; tests set their own.
typedef int (*SliceSaveQuestion)(LPCSTR fileName, BOOL *applyToAll);
void SetSliceSaveQuestion(SliceSaveQuestion q);  // null: the dialog

// Fills the list with one full path a table cell, in table order; FALSE when the user
// cancelled. A path of a file to keep ends with "##skip". Paths repeating within the list
// are numbered as a rename makes them.
BOOL NameSliceFiles(LPCSTR docName, LPCSTR imageFolder, const std::vector<CSliceRow *> &rows,
                    std::vector<CString> &paths);
// Replaces the path by its first numbered variant name_1.ext .. name_10000.ext that names no
// file (and, when given, is not in the list); unchanged when all exist.
void MakeUniqueFileName(CString &path, const std::vector<CString> *taken = nullptr);

// ---- dialogs ----------------------------------------------------------------------------------

// "Split" (template 272): rows and columns.
class CGridSize;
// Opens the grid dialog; TRUE with the values on OK.
BOOL AskGridSize(HWND owner, int *rows, int *columns);
// The grid dialog's rule for an edit that lost the focus: the text it then shows.
CString GridEditText(LPCSTR text, int initial);

// "Warning" (template 274): 1 overwrite, 51 rename, 52 skip, 2 cancel.
int ShowSliceSaveWarning(HWND owner, LPCSTR fileName, BOOL *applyToAll);
