// A SANE backend for the scanning tests ("lvstall", found by SANE's dll backend through
// LD_LIBRARY_PATH): one grey device whose reader thread, as SANE's own backends do, is ended by
// an asynchronous pthread_cancel from sane_cancel, and which holds a lock for a while after it
// starts (as a thread does inside the memory allocator). A reader cancelled while it holds the
// lock leaves it held: the next sane_start cannot take it and says the device is busy. Reading
// fails at once (as the test backend's "read-status-code" makes it).
#include <pthread.h>
#include <sane/sane.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#define LVSTALL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_t g_reader;
bool g_reading = false;
int g_handle;

const SANE_Device g_device = {"0", "Lumivex", "stalling reader", "virtual device"};
const SANE_Device *g_devices[] = {&g_device, nullptr};
const SANE_Option_Descriptor g_count = {"", "Number of options", "", SANE_TYPE_INT, SANE_UNIT_NONE,
                                        sizeof(SANE_Word), SANE_CAP_SOFT_DETECT, SANE_CONSTRAINT_NONE, {nullptr}};

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Takes the lock, works with it for half a second, puts it down and ends.
void *Reader(void *) {
  int old;
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &old);
  pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
  pthread_mutex_lock(&g_lock);
  const double until = Now() + 0.5;
  volatile unsigned work = 0;
  while (Now() < until) work = work + 1;
  pthread_mutex_unlock(&g_lock);
  return nullptr;
}

}  // namespace

LVSTALL_EXPORT SANE_Status sane_lvstall_init(SANE_Int *version, SANE_Auth_Callback) {
  if (version) *version = SANE_VERSION_CODE(1, 0, 0);
  return SANE_STATUS_GOOD;
}

LVSTALL_EXPORT void sane_lvstall_exit() {}

LVSTALL_EXPORT SANE_Status sane_lvstall_get_devices(const SANE_Device ***list, SANE_Bool) {
  *list = g_devices;
  return SANE_STATUS_GOOD;
}

LVSTALL_EXPORT SANE_Status sane_lvstall_open(SANE_String_Const name, SANE_Handle *h) {
  if (name && name[0] && strcmp(name, "0") != 0) return SANE_STATUS_INVAL;
  *h = &g_handle;
  return SANE_STATUS_GOOD;
}

LVSTALL_EXPORT void sane_lvstall_cancel(SANE_Handle) {
  if (!g_reading) return;
  pthread_cancel(g_reader);
  pthread_join(g_reader, nullptr);
  g_reading = false;
}

LVSTALL_EXPORT void sane_lvstall_close(SANE_Handle h) { sane_lvstall_cancel(h); }

LVSTALL_EXPORT const SANE_Option_Descriptor *sane_lvstall_get_option_descriptor(SANE_Handle, SANE_Int n) {
  return n == 0 ? &g_count : nullptr;
}

LVSTALL_EXPORT SANE_Status sane_lvstall_control_option(SANE_Handle, SANE_Int n, SANE_Action a, void *v, SANE_Int *) {
  if (n != 0 || a != SANE_ACTION_GET_VALUE || !v) return SANE_STATUS_INVAL;
  *static_cast<SANE_Word *>(v) = 1;
  return SANE_STATUS_GOOD;
}

LVSTALL_EXPORT SANE_Status sane_lvstall_get_parameters(SANE_Handle, SANE_Parameters *p) {
  if (p) *p = SANE_Parameters{SANE_FRAME_GRAY, SANE_TRUE, 16, 16, 16, 8};
  return SANE_STATUS_GOOD;
}

LVSTALL_EXPORT SANE_Status sane_lvstall_start(SANE_Handle) {
  if (g_reading) return SANE_STATUS_INVAL;
  // the lock a reader cancelled while holding it keeps
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_sec += 2;
  if (pthread_mutex_timedlock(&g_lock, &t) != 0) return SANE_STATUS_DEVICE_BUSY;
  pthread_mutex_unlock(&g_lock);
  if (pthread_create(&g_reader, nullptr, Reader, nullptr) != 0) return SANE_STATUS_NO_MEM;
  g_reading = true;
  return SANE_STATUS_GOOD;
}

LVSTALL_EXPORT SANE_Status sane_lvstall_read(SANE_Handle, SANE_Byte *, SANE_Int, SANE_Int *length) {
  if (length) *length = 0;
  return SANE_STATUS_INVAL;
}

LVSTALL_EXPORT SANE_Status sane_lvstall_set_io_mode(SANE_Handle, SANE_Bool) { return SANE_STATUS_UNSUPPORTED; }

LVSTALL_EXPORT SANE_Status sane_lvstall_get_select_fd(SANE_Handle, SANE_Int *) { return SANE_STATUS_UNSUPPORTED; }
