// Stand-ins for the host and fragment calls of the script library in its fuzz target: the
// fuzzed dictionary has no plug-in tool commands and its commands make no fragments.
#include <fraglib.h>
#include <hostapi.h>

extern "C" {
void LVFreezeError(LVSITE *) {}
void LVUnfreezeError(LVSITE *) {}
LVTOOLINSTANCE *LVCreateTool(LVSITE *, const char *) { return nullptr; }
void LVDeleteTool(LVSITE *, LVTOOLINSTANCE *) {}
WORD LVGetRegToolIDNumber(LVSITE *, const char *) { return 0; }
int LVGetRegToolInfo(LVSITE *, const void *, int, LVTOOLINFO *) { return 0; }
int LVLockRegToolLibrary(LVSITE *, const void *, int) { return 0; }
void LVUnlockRegToolLibrary(LVSITE *, const void *, int) {}
HMODULE LVGetRegToolModule(LVSITE *, const void *, int) { return nullptr; }
int DeleteFragment(FRAGMENT *) { return 0; }
}
