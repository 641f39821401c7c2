// The frame the filter modules share: one tool a module, settings read at Init and written
// at Terminate, one dialog pane, rows pushed to the host's inserter. These helpers hold
// the pieces every module does the same way.
#pragma once

#include <hostapi.h>

#include <cstdint>

namespace fx {

// The accepted pixel types and the per-type arrays of a registration record (seven entries,
// indexed by the base-2 logarithm of the type code).
struct TypeArrays {
  DWORD fragment[7];
  DWORD method[7];
  DWORD caps[7];
};
constexpr TypeArrays MakeTypeArrays(DWORD caps) {
  return {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
          {7, 7, 7, 7, 7, 7, 7},
          {caps, caps, caps, caps, caps, caps, caps}};
}

// Pixel kinds of the accepted types.
inline bool IsWide(int type) { return type == 32 || type == 64; }   // 64-bit processed pixels
inline bool IsGrey(int type) { return type == 8 || type == 32; }
inline int Channels(int type) { return IsGrey(type) ? 1 : 3; }
inline int SampleMax(int type) { return IsWide(type) ? 65535 : 255; }
inline int PixelBytes(int type) {
  return type == 8 ? 1 : type == 16 ? 3 : type == 32 ? 2 : type == 64 ? 6 : 0;
}
inline int ProcessedBytes(int type) { return IsWide(type) ? 8 : 4; }

// Processed pixels: red (or grey) lowest, then green, blue and the transparency (0 opaque,
// 255 invisible).
inline DWORD Pack32(unsigned r, unsigned g, unsigned b, unsigned t = 0) {
  return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16 | (t & 0xFF) << 24;
}
inline ULONGLONG Pack64(unsigned r, unsigned g, unsigned b, unsigned t = 0) {
  return ULONGLONG(r & 0xFFFF) | ULONGLONG(g & 0xFFFF) << 16 | ULONGLONG(b & 0xFFFF) << 32 |
         ULONGLONG(t & 0xFFFF) << 48;
}
// Pixel i of a processed row of the type's width.
inline void PutPixel(void *row, int i, bool wide, unsigned r, unsigned g, unsigned b, unsigned t = 0) {
  if (wide) static_cast<ULONGLONG *>(row)[i] = Pack64(r, g, b, t);
  else static_cast<DWORD *>(row)[i] = Pack32(r, g, b, t);
}
// Reads sample channels of pixel x of a work-area row: grey in c[0]; colour as red, green, blue.
inline void GetPixel(const BYTE *row, int x, int type, int c[3]) {
  switch (type) {
    case 8: c[0] = c[1] = c[2] = row[x]; break;
    case 16: c[2] = row[3 * x], c[1] = row[3 * x + 1], c[0] = row[3 * x + 2]; break;
    case 32: c[0] = c[1] = c[2] = reinterpret_cast<const WORD *>(row)[x]; break;
    default: {
      const WORD *w = reinterpret_cast<const WORD *>(row) + 3 * x;
      c[2] = w[0], c[1] = w[1], c[0] = w[2];
    }
  }
}

// The module's own text (its string table); an empty string when missing.
int LoadText(UINT id, char *buffer, int size);

// Context help of a pane: for a window context whose control is one of the table's (template
// ids, shifted by the pane's id shift), the help file of the host is opened on the control
// with the table {shifted id, context}. Returns whether the control is the pane's own.
struct HelpPair {
  int id;
  DWORD context;
};
bool PaneHelp(LVSITE *s, LVPANEGROUP *pane, LPARAM helpInfo, const HelpPair *table, int count);

// The pane an attach message names (lParam), or the pane of the window whose data is `user`.
LVPANEGROUP *AttachedPane(LVSITE *s, HWND window, LVTUNERDATA *user, LPARAM lp);

// A dialog control of a pane by its template id.
HWND PaneItem(LVSITE *s, HWND dialog, LVPANEGROUP *pane, int id);
// The template id of a WM_COMMAND's control.
int CommandId(LVSITE *s, LVPANEGROUP *pane, WPARAM wp);

// Reads the unsigned number of a pane's edit: false when the text is no number.
bool ReadUInt(HWND dialog, int shiftedId, int *value);
bool ReadInt(HWND dialog, int shiftedId, int *value);
// Writes a clamped value back into a pane's edit while the user types in it: the caret stands
// at the end of the new text, where the typing goes on.
void RewriteUInt(HWND dialog, int shiftedId, int value);

// Ends a run's pieces that are set: each pointer is cleared, so a second call frees nothing.
void EndInserter(LVSITE *s, LVTOOLINSTANCE *t, LVROWINSERTER *&ins);
void DeleteAccessor(WAPIX *&px);
void CloseProgress(LVSITE *s, INT_PTR &indicator);

// The type of the output work area (0 and the host's code when it cannot be had).
int OutType(LVSITE *s, LVTOOLINSTANCE *t, int *type);

// Reads the no-progress parameter into `*noProgress` (0 when unset) and, unless it is set,
// opens the progress indicator titled by string 104 of `module` into `*indicator`;
// `*noProgress` becomes 1 when it cannot be opened.
void OpenProgress(LVSITE *s, LVTOOLINSTANCE *t, HMODULE module, int *noProgress, INT_PTR *indicator);

// The calling thread's generator of the run-time library (the platform's Microsoft sequence).
int Rand();
void SRand(unsigned seed);

}  // namespace fx
