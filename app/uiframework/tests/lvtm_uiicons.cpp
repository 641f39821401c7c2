// A resource module of the UI framework's tests: tool icons of type "IBV" (lvtm_uiicons.rc
// or lvtm_uiicons2.rc) and nothing else.
#include <windows.h>

extern "C" LVEXPORT int LvUiIconsModule() { return 1; }
