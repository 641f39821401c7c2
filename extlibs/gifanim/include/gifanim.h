// gifanim: writing GIF files, one frame after another, from an image source (imgio's
// CAbstractWriteWA: rows top first, 1-, 4- or 8-bit paletted), over giflib.
//
// A writing context is a small checked number (0 is none); a stale or unknown one fails.
#pragma once

#include <windows.h>

#include <imgio.h>

typedef DWORD HGIFWRITE;

// A new writing context, 0 when none can be made.
LVEXPORT HGIFWRITE initReadWrite();

// Creates (or empties) the file at path and writes the GIF header and logical screen of the
// source's size. loop: non-zero adds the looping extension for animations (repeat for ever).
// tableMode: 2 gives the file the global colour table of palette (2 to the source's bits per
// pixel entries; null: the source's palette); 0 none. background: the background index.
// Non-zero on success.
LVEXPORT int WriteFileHeader(const char *path, CAbstractWriteWA *source, int loop, int tableMode,
                             const PALETTEENTRY *palette, int background, HGIFWRITE context);

// Appends one frame holding the whole source image at left, top. last: non-zero completes the
// file after it (trailer, file closed). delay in hundredths of a second; transIndex: the
// transparent index (-1 none; outside the table: none); disposal 0..3 (2 restores the
// background). palette: the frame's colours, written as a local table when they differ from
// the global one (null: the global table). progress: Begin, Step per row, End (may be null;
// a cancel is noted but the frame is finished so the file stays readable).
// Non-zero on success; on failure the file is closed as far as written.
LVEXPORT int WriteAnimGIFframe(const char *path, CAbstractWriteWA *source, int last, int left, int top, int delay,
                               int transIndex, int disposal, const PALETTEENTRY *palette, CProgress *progress,
                               HGIFWRITE context);

// Releases the context (a file still open is completed and closed).
LVEXPORT void endReadWrite(HGIFWRITE context);
