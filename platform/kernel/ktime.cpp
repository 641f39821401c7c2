// Tick counts, the test clock, the performance counter, calendar and file times, and the
// machine's memory figures.
#include <windows.h>

#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "ktime.h"

namespace {

// While this is set, tick counts come from g_testNow instead of the monotonic clock. Sleep, the
// performance counter and the calendar functions do not look at it and stay on real time.
BOOL g_testClock = FALSE;  // read through LvTestClockFlag too: atomic loads and stores only
std::atomic<ULONGLONG> g_testNow{0};

ULONGLONG MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (ULONGLONG)ts.tv_sec * 1000u + (ULONGLONG)ts.tv_nsec / 1000000u;
}

// Days from 1601-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFrom1601(int64_t y, int64_t m, int64_t d) {
  // days from 1970-01-01 (civil calendar algorithm), then shift by 134774 days
  y -= m <= 2;
  // Years are counted from March, so that a leap day falls at the end of its year. The 399 makes
  // the division round down for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since 1 March: (153 * months + 2) / 5 gives the days before a month, so April, one month
  // on, gives 155 / 5 = 31. For 1601-01-01, y is 1600, era 4 and doy 306, and the result is 584388
  // + 306 - 719468 + 134774 = 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 134774;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table, so it must already be known to lie in 1 to 12.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

ULONGLONG Quad(const FILETIME *ft) { return ((ULONGLONG)ft->dwHighDateTime << 32) | ft->dwLowDateTime; }

void SetQuad(LPFILETIME ft, ULONGLONG v) {
  ft->dwLowDateTime = (DWORD)v;
  ft->dwHighDateTime = (DWORD)(v >> 32);
}

// Seconds east of UTC of the local time zone at the given Unix time.
long LocalOffset(time_t t) {
  tm local;
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

namespace lvk {

ULONGLONG UnixToFileTime(int64_t sec, int64_t nsec) {
  // Unix time 0 gives 116444736000000000. Anything finer than 100 ns is cut off. A negative sum
  // must not reach the unsigned cast, where it would turn into a date far in the future.
  int64_t v = (sec + kUnixEpochSeconds) * 10000000 + nsec / 100;
  return v < 0 ? 0 : (ULONGLONG)v;
}

// The remainder is taken before the epoch is shifted, so *nsec is never negative, even for times
// before 1970, where *sec is.
void FileTimeToUnix(const FILETIME *ft, int64_t *sec, int64_t *nsec) {
  ULONGLONG q = Quad(ft);
  *sec = (int64_t)(q / 10000000) - kUnixEpochSeconds;
  *nsec = (int64_t)(q % 10000000) * 100;
}

}  // namespace lvk

extern "C" {

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  timespec ts{(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early and leaves the remaining time in ts, so each further round
  // sleeps only for what is left.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

ULONGLONG GetTickCount64(void) {
  // The acquire load pairs with the release store in LvSetTestClock: a thread that sees the flag
  // set also sees the start time stored before it.
  if (__atomic_load_n(&g_testClock, __ATOMIC_ACQUIRE)) return g_testNow.load(std::memory_order_acquire);
  return MonotonicMs();
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned differences between two counts stay right
// across one wrap.
DWORD GetTickCount(void) { return (DWORD)GetTickCount64(); }

void LvSetTestClock(BOOL enabled, ULONGLONG startMs) {
  // The time goes in before the flag; in the other order a reader could find the test clock on and
  // still get an old time.
  g_testNow.store(startMs, std::memory_order_release);
  __atomic_store_n(&g_testClock, enabled ? TRUE : FALSE, __ATOMIC_RELEASE);
}

// An atomic add, so advances from several threads all count. The flag is not checked: the value
// moves while the test clock is off too, until LvSetTestClock overwrites it.
void LvAdvanceTestClock(DWORD ms) { g_testNow.fetch_add(ms, std::memory_order_acq_rel); }

BOOL LvTestClockActive(void) { return __atomic_load_n(&g_testClock, __ATOMIC_ACQUIRE); }

const BOOL *LvTestClockFlag(void) { return &g_testClock; }

// The counter runs in nanoseconds.
BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  count->QuadPart = (LONGLONG)ts.tv_sec * 1000000000LL + ts.tv_nsec;
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *freq) {
  if (!freq) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Must match the unit QueryPerformanceCounter counts in, or elapsed times worked out from the
  // two are wrong.
  freq->QuadPart = 1000000000LL;
  return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (!ft) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  SetQuad(ft, lvk::UnixToFileTime(ts.tv_sec, ts.tv_nsec));
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  FILETIME ft, local;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToLocalFileTime(&ft, &local);
  FileTimeToSystemTime(&local, st);
}

BOOL FileTimeToSystemTime(const FILETIME *ft, LPSYSTEMTIME st) {
  // With the top bit refused, the value fits a signed 64-bit integer.
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG q = Quad(ft);
  ULONGLONG ms = q / 10000;
  int64_t days = (int64_t)(ms / 86400000);
  ULONGLONG inDay = ms % 86400000;
  // 1601-01-01 was a Monday
  st->wDayOfWeek = (WORD)((days + 1) % 7);
  // civil date from days since 1970-01-01
  int64_t z = days - 134774 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days so that dividing by 365 gives the year within the 400-year era. The
  // last day, 146096, gives (146096 - 100 + 4 - 1) / 365 = 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0. File time 0 has doy 306, so mp is 1532 / 153 = 10, d is 1 and m
  // is 1; the step on y below then turns 1600 into 1601.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  st->wYear = (WORD)y;
  st->wMonth = (WORD)m;
  st->wDay = (WORD)d;
  st->wHour = (WORD)(inDay / 3600000);
  st->wMinute = (WORD)(inDay / 60000 % 60);
  st->wSecond = (WORD)(inDay / 1000 % 60);
  st->wMilliseconds = (WORD)(inDay % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft) {
  // The month is tested before DaysInMonth uses it as an index, so the order of these tests
  // matters. wDayOfWeek is ignored.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = DaysFrom1601(st->wYear, st->wMonth, st->wDay);
  ULONGLONG ms = (ULONGLONG)days * 86400000ull + st->wHour * 3600000ull + st->wMinute * 60000ull +
                 st->wSecond * 1000ull + st->wMilliseconds;
  SetQuad(ft, ms * 10000ull);
  return TRUE;
}

// Uses the time zone's offset of the present moment, as Windows does.
BOOL FileTimeToLocalFileTime(const FILETIME *ft, LPFILETIME local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t offset = (int64_t)LocalOffset(time(nullptr)) * 10000000;
  int64_t v = (int64_t)Quad(ft) + offset;
  // Near 1601 a zone west of UTC would go below zero and wrap to a huge time.
  if (v < 0) v = 0;
  SetQuad(local, (ULONGLONG)v);
  return TRUE;
}

LONG CompareFileTime(const FILETIME *a, const FILETIME *b) {
  if (!a || !b) return 0;
  ULONGLONG x = Quad(a), y = Quad(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---- memory figures ------------------------------------------------------------------------

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG total = 0, avail = 0, swapTotal = 0, swapFree = 0;
  if (FILE *f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    bool haveAvailable = false;
    ULONGLONG memFree = 0, buffers = 0, cached = 0;
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      // The text must match from the start of the line, so "SwapCached:" is not taken for
      // "Cached:". The figures are in kB.
      if (std::sscanf(line, "MemTotal: %llu", &kb) == 1) total = kb * 1024;
      else if (std::sscanf(line, "MemAvailable: %llu", &kb) == 1) avail = kb * 1024, haveAvailable = true;
      else if (std::sscanf(line, "MemFree: %llu", &kb) == 1) memFree = kb * 1024;
      else if (std::sscanf(line, "Buffers: %llu", &kb) == 1) buffers = kb * 1024;
      else if (std::sscanf(line, "Cached: %llu", &kb) == 1) cached = kb * 1024;
      else if (std::sscanf(line, "SwapTotal: %llu", &kb) == 1) swapTotal = kb * 1024;
      else if (std::sscanf(line, "SwapFree: %llu", &kb) == 1) swapFree = kb * 1024;
    }
    std::fclose(f);
    // Kernels without MemAvailable get an estimate: free memory plus what buffers and cache hold.
    if (!haveAvailable) avail = memFree + buffers + cached;
  }
  // Without a total from /proc/meminfo, sysinfo supplies all four figures, counted in units of
  // mem_unit bytes. If that fails too, they stay 0 and the call still returns TRUE.
  if (total == 0) {
    struct sysinfo si;
    if (sysinfo(&si) == 0) {
      total = (ULONGLONG)si.totalram * si.mem_unit;
      avail = (ULONGLONG)(si.freeram + si.bufferram) * si.mem_unit;
      swapTotal = (ULONGLONG)si.totalswap * si.mem_unit;
      swapFree = (ULONGLONG)si.freeswap * si.mem_unit;
    }
  }
  // Keeps the unsigned subtraction below from wrapping.
  if (avail > total) avail = total;
  // Percent in use: 16 GB in total with 4 GB available gives 75.
  status->dwMemoryLoad = total ? (DWORD)((total - avail) * 100 / total) : 0;
  status->ullTotalPhys = total;
  status->ullAvailPhys = avail;
  // The page file figures cover physical memory and swap together.
  status->ullTotalPageFile = total + swapTotal;
  status->ullAvailPageFile = avail + swapFree;
  // user address space of a 64-bit process
  status->ullTotalVirtual = 1ull << 47;
  status->ullAvailVirtual = 1ull << 47;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS status) {
  if (!status) return;
  MEMORYSTATUSEX ex{};
  ex.dwLength = sizeof ex;
  GlobalMemoryStatusEx(&ex);
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = ex.dwMemoryLoad;
  status->dwTotalPhys = (SIZE_T)ex.ullTotalPhys;
  status->dwAvailPhys = (SIZE_T)ex.ullAvailPhys;
  status->dwTotalPageFile = (SIZE_T)ex.ullTotalPageFile;
  status->dwAvailPageFile = (SIZE_T)ex.ullAvailPageFile;
  status->dwTotalVirtual = (SIZE_T)ex.ullTotalVirtual;
  status->dwAvailVirtual = (SIZE_T)ex.ullAvailVirtual;
}

}  // extern "C"
