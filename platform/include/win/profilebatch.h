// A thread's batch of settings writes (the profile functions of win/profile.h).
//
// Between LvBeginProfileBatch and LvEndProfileBatch (they nest) the thread's writes show to
// every read at once but reach each file only when the outermost batch ends, as one write per
// file that makes the batch's changes again on the file as it is then (what another process
// wrote meanwhile stays). For many settings written in a row, each of which would otherwise
// replace the whole file.
#pragma once

extern "C" {
void LvBeginProfileBatch(void);
void LvEndProfileBatch(void);
}
