// Critical sections, interlocked counts, events, mutexes, semaphores, threads, waits and
// the handle table.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// ---- critical sections ---------------------------------------------------------------------

TEST(CriticalSection, RecursiveOwnerKeepsOthersOutUntilLastLeave) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner enters again
  ASSERT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);

  auto otherCanEnter = [&] {
    BOOL got = FALSE;
    std::thread t([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    });
    t.join();
    return got != FALSE;
  };
  EXPECT_FALSE(otherCanEnter());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherCanEnter()) << "still entered once";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherCanEnter());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ContendedCounterLosesNoUpdate) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  long counter = 0;  // deliberately not atomic: the section guards it
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 20000; ++k) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        long v = counter;
        counter = v + 1;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, LeaveByNonOwnerDoesNotRelease) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  std::thread([&] {
    LeaveCriticalSection(&cs);  // not the owner: ignored
    EXPECT_FALSE(TryEnterCriticalSection(&cs));
  }).join();
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, CountsFromManyThreadsAndReturnsValues) {
  LONG volatile n = 0;
  LONGLONG volatile n64 = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i)
    ts.emplace_back([&] {
      for (int k = 0; k < 50000; ++k) {
        InterlockedIncrement(&n);
        InterlockedIncrement64(&n64);
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(n, 200000);
  EXPECT_EQ(n64, 200000);
  EXPECT_EQ(InterlockedDecrement(&n), 199999);
  EXPECT_EQ(InterlockedExchange(&n, 5), 199999);
  EXPECT_EQ(InterlockedExchangeAdd(&n, 3), 5);
  EXPECT_EQ(InterlockedCompareExchange(&n, 100, 7), 8) << "no swap: returns the value found";
  EXPECT_EQ(n, 8);
  EXPECT_EQ(InterlockedCompareExchange(&n, 100, 8), 8);
  EXPECT_EQ(n, 100);
  int a = 0, b = 0;
  PVOID volatile p = &a;
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
  EXPECT_EQ(p, &b);
}

// ---- events and waits ----------------------------------------------------------------------

TEST(Event, AutoResetReleasesOneWaiterManualResetReleasesAll) {
  for (BOOL manual : {FALSE, TRUE}) {
    HANDLE ev = CreateEventA(nullptr, manual, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 3; ++i)
      ts.emplace_back([&] {
        if (WaitForSingleObject(ev, 3000) == WAIT_OBJECT_0) ++woken;
      });
    Sleep(50);
    EXPECT_TRUE(SetEvent(ev));
    Sleep(200);
    if (!manual) {
      EXPECT_EQ(woken.load(), 1);
      EXPECT_EQ(WaitForSingleObject(ev, 0), (DWORD)WAIT_TIMEOUT) << "the one waiter took the signal";
      for (int expect = 2; expect <= 3; ++expect) {
        SetEvent(ev);
        for (int i = 0; i < 300 && woken.load() < expect; ++i) Sleep(10);
        EXPECT_EQ(woken.load(), expect);
      }
    }
    for (auto &t : ts) t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(WaitForSingleObject(ev, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    EXPECT_TRUE(ResetEvent(ev));
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(ev));
  }
}

TEST(Event, InitiallySignalledAutoResetEventIsTakenOnce) {
  HANDLE ev = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
  CloseHandle(ev);
}

TEST(Wait, TimeOutWaitsAtLeastTheTimeAndNotForever) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto t0 = Clock::now();
  EXPECT_EQ(WaitForSingleObject(ev, 80), (DWORD)WAIT_TIMEOUT);
  long long ms = MsSince(t0);
  EXPECT_GE(ms, 79);
  EXPECT_LT(ms, 5000);
  CloseHandle(ev);
}

TEST(Wait, AnyOfReportsTheLowestSignalledIndex) {
  HANDLE ev[3];
  for (auto &e : ev) e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SetEvent(ev[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(ev[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 1);
  std::thread t([&] {
    Sleep(50);
    SetEvent(ev[0]);
  });
  ResetEvent(ev[1]);
  ResetEvent(ev[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 3000), WAIT_OBJECT_0);
  t.join();
  for (auto e : ev) CloseHandle(e);
}

TEST(Wait, AllOfWaitsForEveryObjectAndTakesAutoResetSignalsTogether) {
  HANDLE ev[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  SetEvent(ev[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, ev, TRUE, 30), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(ev[0], 0), WAIT_OBJECT_0) << "a failed wait-all consumes nothing";
  SetEvent(ev[0]);
  std::thread t([&] {
    Sleep(50);
    SetEvent(ev[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, ev, TRUE, 3000), WAIT_OBJECT_0);
  t.join();
  EXPECT_EQ(WaitForSingleObject(ev[0], 0), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(ev[1], 0), (DWORD)WAIT_TIMEOUT);
  for (auto e : ev) CloseHandle(e);
}

TEST(Wait, BadArgumentsFail) {
  HANDLE ev = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE twice[2] = {ev, ev};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, 0), WAIT_FAILED);
  CloseHandle(ev);
}

// ---- mutexes and semaphores ----------------------------------------------------------------

TEST(Mutex, OwnerReentersOthersWaitNonOwnerCannotRelease) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // recursion
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(m, 20), (DWORD)WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
  }).join();
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // ends still owning it
  }).join();
  EXPECT_EQ(WaitForSingleObject(m, 1000), (DWORD)WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(Semaphore, CountsDownAndRefusesToExceedItsMaximum) {
  HANDLE s = CreateSemaphoreA(nullptr, 2, 3, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), (DWORD)WAIT_TIMEOUT);
  LONG prev = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 3, &prev));
  EXPECT_EQ(prev, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
  CloseHandle(s);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 4, 3, nullptr), nullptr);
}

TEST(NamedObjects, ASecondCreationOpensTheSameObject) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "lv-test-event");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "lv-test-event");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(WaitForSingleObject(b, 0), (DWORD)WAIT_TIMEOUT) << "the first creation's state holds";
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "lv-test-event"), nullptr) << "a name of another kind";
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  CloseHandle(a);
  CloseHandle(b);
  HANDLE c = CreateEventA(nullptr, TRUE, TRUE, "lv-test-event");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS) << "the name went with its last handle";
  CloseHandle(c);
  HANDLE s1 = CreateSemaphoreA(nullptr, 1, 1, "lv-test-sem");
  HANDLE s2 = CreateSemaphoreA(nullptr, 1, 1, "lv-test-sem");
  EXPECT_EQ(WaitForSingleObject(s1, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s2, 0), (DWORD)WAIT_TIMEOUT);
  CloseHandle(s1);
  CloseHandle(s2);
}

// ---- threads -------------------------------------------------------------------------------

DWORD ReturnParam(LPVOID p) { return (DWORD)(uintptr_t)p; }

DWORD WaitThenExit(LPVOID p) {
  WaitForSingleObject((HANDLE)p, INFINITE);
  ExitThread(77);
  return 1;  // not reached
}

TEST(Thread, HandleIsSignalledAtExitWithTheExitCode) {
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, ReturnParam, (LPVOID)(uintptr_t)1234, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "stays signalled";
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 1234u);
  EXPECT_TRUE(CloseHandle(t));
}

TEST(Thread, StillActiveUntilExitThreadEndsIt) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, WaitThenExit, go, 0, nullptr);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 30), (DWORD)WAIT_TIMEOUT);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 77u);
  CloseHandle(t);
  CloseHandle(go);
}

DWORD SetFlag(LPVOID p) {
  static_cast<std::atomic<int> *>(p)->store(1);
  return 0;
}

TEST(Thread, CreateSuspendedRunsOnlyAfterResume) {
  std::atomic<int> ran{0};
  HANDLE t = CreateThread(nullptr, 0, SetFlag, &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 50), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_FALSE(SetThreadPriority(t, 7));
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

TEST(Thread, ClosingTheHandleOfARunningThreadIsSafe) {
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, WaitThenExit, go, 0, nullptr);
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_TRUE(CloseHandle(t));
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(dup, 5000), WAIT_OBJECT_0);
  CloseHandle(dup);
  CloseHandle(go);
}

// ---- the handle table ----------------------------------------------------------------------

TEST(Handles, StaleAndForeignHandlesFailWithInvalidHandle) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(ev));
  int local = 0;
  const HANDLE bad[] = {ev, nullptr, INVALID_HANDLE_VALUE, (HANDLE)&local, (HANDLE)(uintptr_t)0x7FFFFFFC,
                        (HANDLE)(uintptr_t)3};
  for (HANDLE h : bad) {
    SetLastError(0);
    if (h != INVALID_HANDLE_VALUE) {  // the current-process pseudo handle closes harmlessly
      EXPECT_FALSE(CloseHandle(h)) << h;
      EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE) << h;
    }
    EXPECT_FALSE(SetEvent(h)) << h;
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << h;
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(h, &code)) << h;
  }
}

TEST(Handles, AHandleOfAnotherKindIsRefused) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE sem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  EXPECT_FALSE(ReleaseMutex(ev));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(sem));
  EXPECT_EQ(ResumeThread(ev), (DWORD)-1);
  CloseHandle(ev);
  CloseHandle(sem);
}

TEST(Handles, FitInA32BitInt) {
  HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  int asInt = (int)(intptr_t)ev;
  EXPECT_GT(asInt, 0);
  EXPECT_TRUE(SetEvent((HANDLE)(intptr_t)asInt));
  CloseHandle(ev);
}

// ---- clocks and times ----------------------------------------------------------------------

TEST(Clock, TestClockReplacesTheTickCountWhileEnabled) {
  LvSetTestClock(TRUE, 0xFFFFFF00ull);
  EXPECT_EQ(GetTickCount64(), 0xFFFFFF00ull);
  LvAdvanceTestClock(0x200);
  EXPECT_EQ(GetTickCount64(), 0x100000100ull);
  EXPECT_EQ(GetTickCount(), 0x100u) << "the 32-bit count wraps";
  Sleep(20);
  EXPECT_EQ(GetTickCount64(), 0x100000100ull) << "does not move by itself";
  LvSetTestClock(FALSE, 0);
  ULONGLONG a = GetTickCount64();
  Sleep(30);
  EXPECT_GE(GetTickCount64() - a, 25u);
}

TEST(Clock, PerformanceCounterMovesForward) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_GT(f.QuadPart, 0);
  QueryPerformanceCounter(&a);
  Sleep(10);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart - a.QuadPart, f.QuadPart / 200);
}

struct DateCase {
  SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  ULONGLONG ft;
};

TEST(FileTime, ConvertsBothWaysAtKnownDates) {
  const DateCase cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ull},
      {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},
      {{1900, 3, 4, 1, 0, 0, 0, 0}, 94405824000000000ull},
      {{2024, 12, 2, 31, 23, 59, 59, 999}, 133801631999990000ull},
  };
  for (const auto &c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ(((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime, c.ft) << c.st.wYear;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(0, memcmp(&back, &c.st, sizeof back)) << c.st.wYear << " day of week " << back.wDayOfWeek;
  }
}

TEST(FileTime, RefusesImpossibleDatesAndOrdersTimes) {
  SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {1600, 12, 0, 31, 0, 0, 0, 0},
                      {2024, 1, 0, 1, 24, 0, 0, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000}};
  FILETIME ft;
  for (auto &st : bad) EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
  FILETIME a{5, 1}, b{4, 2};
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
  FILETIME neg{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&neg, &st));
}

TEST(FileTime, SystemTimeAgreesWithTheHostClock) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  ULONGLONG v = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
  ULONGLONG unix = (ULONGLONG)std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  EXPECT_NEAR((double)(v / 10000000ull - 11644473600ull), (double)unix, 2.0);
  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
}

TEST(Memory, StatusComesFromTheMachine) {
  MEMORYSTATUSEX ex{};
  ex.dwLength = sizeof ex;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  EXPECT_GT(ex.ullTotalPhys, 16ull << 20);
  EXPECT_LE(ex.ullAvailPhys, ex.ullTotalPhys);
  EXPECT_LE(ex.dwMemoryLoad, 100u);
  MEMORYSTATUS ms{};
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwTotalPhys, (SIZE_T)ex.ullTotalPhys);
}

}  // namespace
