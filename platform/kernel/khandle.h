// The kernel handle table (not exported to the system).
//
// Every kernel object (event, mutex, semaphore, thread, file, find search, file mapping)
// lives behind one table. A handle is a small number: slot index and a generation count, shifted left
// by two, so that it is never 0, never INVALID_HANDLE_VALUE and always fits a positive
// 32-bit int (an HFILE of the _lopen family is the same number). A handle whose slot was
// freed or reused, or any other value, is refused with ERROR_INVALID_HANDLE.
//
// Objects are shared: a wait or a read in progress keeps its object alive when another
// thread closes the handle meanwhile.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace lvk {

enum class Kind { Event, Mutex, Semaphore, Thread, File, Find, Mapping };

}  // namespace lvk

struct LvKernelObject {
  explicit LvKernelObject(lvk::Kind k) : kind(k) {}
  virtual ~LvKernelObject() = default;
  LvKernelObject(const LvKernelObject &) = delete;
  LvKernelObject &operator=(const LvKernelObject &) = delete;

  const lvk::Kind kind;

  // Waiting: both are called with the wait lock held (see WaitLock below).
  virtual bool Waitable() const { return false; }
  // Whether a wait by thread tid would be satisfied now.
  virtual bool Signalled(DWORD /*tid*/) const { return false; }
  // The wait by thread tid was satisfied: take what it consumes (an auto-reset event's
  // signal, a semaphore count, a mutex's ownership). True when the object was a mutex
  // whose owner had ended without releasing it (the wait reports WAIT_ABANDONED).
  virtual bool Acquire(DWORD /*tid*/) { return false; }
};

namespace lvk {

// A new handle for the object; nullptr when the table is full (ERROR_NOT_ENOUGH_MEMORY).
HANDLE InsertHandle(std::shared_ptr<LvKernelObject> obj);

// The object behind a handle, or null with ERROR_INVALID_HANDLE. Pseudo handles
// (GetCurrentThread, GetCurrentProcess) are not in the table; see sync.cpp.
std::shared_ptr<LvKernelObject> LookupHandle(HANDLE h);

// The object when it is of the given kind, else null with ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> LookupAs(HANDLE h, Kind k) {
  std::shared_ptr<LvKernelObject> o = LookupHandle(h);
  if (!o) return nullptr;
  if (o->kind != k) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(o);
}

// Takes the handle out of the table; false with ERROR_INVALID_HANDLE when it is not live.
// With a kind, only a handle of that kind is removed.
bool RemoveHandle(HANDLE h);
bool RemoveHandleOf(HANDLE h, Kind k);

// One lock and one condition for every waitable object: a change of any object's
// signal state is made under WaitLock and followed by NotifyWaiters.
std::mutex &WaitLock();
std::condition_variable &WaitCondition();
void NotifyWaiters();  // call with WaitLock held or just after

// Win32 error for an errno value.
DWORD ErrnoToError(int err);
inline void SetErrnoError(int err) { SetLastError(ErrnoToError(err)); }

}  // namespace lvk
