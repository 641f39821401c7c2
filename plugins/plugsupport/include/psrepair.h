// What the photo-repair modules share: routines on 8-bit planes (integer enlargement,
// snapping to the extremes, a 240-step HSV, a 3 x 3 box blur), the row buffers of the mask
// blur, the tool id of a descriptor and the entries and run steps of their tool shell.
// In namespace plugsupport::repair: pshsv.h holds another RgbToHsv240 (saturation 0..255).
#pragma once

#include <hostapi.h>

namespace plugsupport::repair {

// Writes each source byte into the factor x factor block at (x * factor, y * factor) of the
// destination (rows `stride` bytes apart). Nothing for a size or factor of 0 or less.
void ExpandBlocks(BYTE *dst, const BYTE *src, int srcW, int srcH, int stride, int factor);

// In place: a byte above `upper` becomes 255, else one below `lower` becomes 0 (upper first).
void SnapToExtremes(BYTE *run, int count, int lower, int upper);

// Hue 0..239 (40 a sixth: 0 red, 80 green, 160 blue), saturation 0..256, value 0..255, in
// truncating integer arithmetic; red is tested before green, green before blue.
void RgbToHsv240(int red, int green, int blue, int *hue, int *saturation, int *value);

// In place: each pixel off the outer frame becomes the truncated mean of its 3 x 3
// neighbourhood as it was on entry. Planes under 3 x 3 (and a failed scratch copy) stay.
void BoxBlur3x3(BYTE *plane, int width, int height);

// A zeroed block of ((w + 3) & ~3) x h bytes with the tag "LVEX" in front of the address;
// null when memory cannot be had. FreeRowBuffer checks the tag: false for null or no tag.
BYTE *AllocRowBuffer(int w, int h, int *stride);
bool FreeRowBuffer(BYTE *buffer);

// The registered id number of a descriptor's tool (its internal name, the text at the
// descriptor's text base in the calling module, at most 20 characters).
WORD GetDescriptorToolID(LVSITE *s, const LVTOOLDESC *desc);

// The shell's parameter-copy request (55): copies the `count` 32-bit settings that follow the
// source work area in the instance data into the destination instance named by the value's
// first word, when that instance belongs to the same tool and has data. Always 0.
int RepairCopySettings(LVSITE *s, LVTOOLINSTANCE *t, int id, void *value, int count);
// Set entry of the shell: 55 stores nothing (0); other ids go to LVDefSetParameter.
int RepairSetParameter(LVSITE *s, LVTOOLINSTANCE *t, int id, int index, void *value);

// Help entry of a tool that refuses a run with a message: request 10 shows the pending text
// (string `*pendingText` of `module`, caption string 500 read into `captionSize` bytes, at most
// 129) in an error box, and requests 10 and 11 clear it and return 0; other requests open
// the module's help at 20000. `pendingText` may be null (no instance data).
int PendingTextHelp(LVSITE *s, HMODULE module, int request, int *pendingText, int captionSize);

// The output work area's type (0 without one) and the output rectangle; the first error met.
int GetOutTypeAndRect(LVSITE *s, LVTOOLINSTANCE *t, int *outType, LVRECT *rect);

// Reads the no-progress parameter into `*noProgress` (0 when unset) and, unless it is set,
// opens the progress indicator titled by string 104 of `module` (read into `textSize` bytes,
// at most 129); `*noProgress` becomes 1 when it cannot be opened. `*progress` is written
// only when an indicator is asked for.
void OpenRunProgress(LVSITE *s, LVTOOLINSTANCE *t, HMODULE module, int *noProgress, INT_PTR *progress,
                     int textSize);

// A zeroed processed-row buffer of max(length, width, 1) pixels of `pixelBytes`; null when
// memory cannot be had.
void *AllocProcessedRow(int length, int width, int pixelBytes);

// Opens the run's processed-row inserter and its row buffer (AllocProcessedRow over the
// inserter's length and `width`); 114 when either cannot be had, whatever was opened left
// for the run's end to close.
int OpenProcessedRows(LVSITE *s, LVTOOLINSTANCE *t, int width, int pixelBytes, LVROWINSERTER **inserter,
                      void **row);

}  // namespace plugsupport::repair
