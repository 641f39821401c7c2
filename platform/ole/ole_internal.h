// What the parts of libwinole share.
#pragma once

#include <win/ole2.h>
#include <win/oleauto.h>

#include <atomic>
#include <string>

namespace lvole {


// Wide names compared the way storages compare them: ASCII letters without case.
bool sameName(const std::u16string &a, const std::u16string &b);
std::u16string wideOf(LPCOLESTR s);
LPOLESTR taskString(const std::u16string &s);  // CoTaskMemAlloc'd copy

// True once OleInitialize has been called on some thread and not yet undone.
bool oleInitialized();
// The clipboard's state, dropped when the last OleUninitialize runs.
void clipboardShutdown();

// A copy of a format record, its target device copied with the size it declares (the
// record is refused when its size is below the fixed part).
bool copyFormat(const FORMATETC &from, FORMATETC &to);
void freeFormat(FORMATETC &f);
bool sameTargetDevice(const DVTARGETDEVICE *a, const DVTARGETDEVICE *b);

}  // namespace lvole
