// Allocation through a new-handler and the exception family.
#include "corebase.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<VkNewHandler> g_newHandler{nullptr};
}

void vk_standard_new_handler(std::size_t size) {
  char text[64];
  snprintf(text, sizeof text, "out of memory (%zu bytes)", size);
  throw VkExcept(VK_EXCEPT_MEMORY, text);
}

VkNewHandler VkSetNewHandler(VkNewHandler handler) {
  // The exchange is one atomic step, so of two threads installing handlers at once each gets a
  // different predecessor.
  VkNewHandler old = g_newHandler.exchange(handler);
  return old ? old : vk_standard_new_handler;
}

void *VkOperatorNew(std::size_t size) {
  // malloc(0) may return null, which would look like an exhausted heap, so one byte is requested
  // instead.
  void *p = malloc(size ? size : 1);
  if (!p) {
    // The handler runs once and the allocation is not retried; if it returns, p is still null.
    VkNewHandler h = g_newHandler.load();
    (h ? h : vk_standard_new_handler)(size);
  }
  return p;
}

void VkOperatorDelete(void *p) { free(p); }

void *VkMemObject::operator new(std::size_t size) {
  void *p = VkOperatorNew(size);
  // Reached only when an installed handler returned; a throwing operator new must not hand null to
  // the constructor.
  if (!p) throw VkExcept(VK_EXCEPT_MEMORY, "out of memory");
  return p;
}
void VkMemObject::operator delete(void *p) noexcept { VkOperatorDelete(p); }
void *VkMemObject::operator new[](std::size_t size) { return VkMemObject::operator new(size); }
void VkMemObject::operator delete[](void *p) noexcept { VkOperatorDelete(p); }

VkExcept::VkExcept(int reason, const char *text) : m_reason(reason) {
  m_text[0] = 0;
  if (text) {
    // The text is copied because callers pass short-lived buffers; strncpy leaves a full buffer
    // unterminated, hence the NUL below.
    strncpy(m_text, text, sizeof m_text - 1);
    m_text[sizeof m_text - 1] = 0;
  }
}
VkExcept::~VkExcept() {}

namespace {
const char *RangeText(char *text, size_t n, long index, long size) {
  snprintf(text, n, "index %ld outside 0..%ld", index, size - 1);
  return text;
}
}  // namespace

// The temporary array lives until the base constructor has finished copying from it.
VkRangeExcept::VkRangeExcept(long index, long size)
    : VkExcept(VK_EXCEPT_RANGE, RangeText(std::array<char, 80>().data(), 80, index, size)), m_index(index), m_size(size) {}
