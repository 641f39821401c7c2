// corebase: the base library of the outside JPEG library: allocation that reports an
// exhausted heap through a new-handler, and the exception family its classes throw.
#pragma once

#include <windows.h>

#include <cstddef>

// The new-handler VkOperatorNew calls when the heap gives nothing; the standard one throws
// VkExcept (VK_EXCEPT_MEMORY). It is called with the size asked.
typedef void (*VkNewHandler)(std::size_t size);
LVEXPORT void vk_standard_new_handler(std::size_t size);
// Installs a handler (null: the standard one); returns the one before.
LVEXPORT VkNewHandler VkSetNewHandler(VkNewHandler handler);

// Memory of at least size bytes (size 0 gives a unique block); on an exhausted heap the
// new-handler is called, and null is returned when it comes back.
LVEXPORT void *VkOperatorNew(std::size_t size);
// Frees a block of VkOperatorNew; null is ignored.
LVEXPORT void VkOperatorDelete(void *p);

// Objects of the libraries built on this one take their memory from VkOperatorNew.
class LVEXPORT VkMemObject {
 public:
  static void *operator new(std::size_t size);
  static void operator delete(void *p) noexcept;
  static void *operator new[](std::size_t size);
  static void operator delete[](void *p) noexcept;
};

// Reasons of a VkExcept.
enum {
  VK_EXCEPT_GENERIC = 0,
  VK_EXCEPT_MEMORY = 1,
  VK_EXCEPT_RANGE = 2,
  VK_EXCEPT_IO = 3,
  VK_EXCEPT_FORMAT = 4,
};

// The libraries' exception, thrown by value: a reason and a text (cut at 199 bytes).
class LVEXPORT VkExcept {
 public:
  explicit VkExcept(int reason = VK_EXCEPT_GENERIC, const char *text = nullptr);
  virtual ~VkExcept();
  int Reason() const { return m_reason; }
  const char *Text() const { return m_text; }

 private:
  int m_reason;
  char m_text[200];
};

// An index outside one of the libraries' arrays: the index and the array's size.
class LVEXPORT VkRangeExcept : public VkExcept {
 public:
  VkRangeExcept(long index, long size);
  long Index() const { return m_index; }
  long Size() const { return m_size; }

 private:
  long m_index, m_size;
};

// Throws VkRangeExcept unless 0 <= index < size.
inline void VkCheckRange(long index, long size) {
  if (index < 0 || index >= size) throw VkRangeExcept(index, size);
}
