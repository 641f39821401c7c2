// Conversions between Unix and Windows file times (not exported to the system).
#pragma once

#include <windows.h>

namespace lvk {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600LL;

// 100-nanosecond units since 1601-01-01 UTC; times before 1601 give 0.
ULONGLONG UnixToFileTime(int64_t sec, int64_t nsec);
void FileTimeToUnix(const FILETIME *ft, int64_t *sec, int64_t *nsec);

}  // namespace lvk
