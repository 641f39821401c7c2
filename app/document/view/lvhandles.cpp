// The process's handle table (lvhandles.h): the low 20 bits are the slot plus one, the high 12
// bits the slot's generation.
#include "lvhandles.h"

#include <mutex>
#include <vector>

namespace {

// Gives objects numeric handles that stop resolving once unregistered. Register fills a freed or
// new slot, Lookup and Unregister both resolve through SlotOf, and one mutex guards slots and free
// list. The table doesn't own the objects.
constexpr DWORD kSlotBits = 20, kSlotMask = (1u << kSlotBits) - 1, kMaxSlots = kSlotMask;

struct HandleSlot {
  void *object = nullptr;
  DWORD generation = 1;
};

struct HandleStore {
  std::mutex lock;
  std::vector<HandleSlot> slots;
  std::vector<DWORD> free;
};

HandleStore &Store() {
  static HandleStore *s = new HandleStore;  // lives as long as the process
  return *s;
}

// The caller must hold the lock; the returned pointer is good only until the slots vector grows.
HandleSlot *SlotOf(HandleStore &s, DWORD handle) {
  const DWORD index = (handle & kSlotMask);
  if (!index || index > s.slots.size()) return nullptr;
  HandleSlot &slot = s.slots[index - 1];
  if (!slot.object || (slot.generation & 0xFFF) != (handle >> kSlotBits)) return nullptr;
  return &slot;
}

}  // namespace

namespace LvHandleTable {

DWORD Register(void *object) {
  if (!object) return 0;
  HandleStore &s = Store();
  std::lock_guard<std::mutex> g(s.lock);
  DWORD index;
  if (!s.free.empty()) {
    index = s.free.back();
    s.free.pop_back();
  } else {
    // Slot plus one must fit in 20 bits.
    if (s.slots.size() >= kMaxSlots) return 0;
    s.slots.emplace_back();
    index = DWORD(s.slots.size()) - 1;
  }
  HandleSlot &slot = s.slots[index];
  slot.object = object;
  // Slot 0 at generation 1 gives 0x00100001; after an Unregister, its next handle is 0x00200001.
  return ((slot.generation & 0xFFF) << kSlotBits) | (index + 1);
}

void *Lookup(DWORD handle) {
  HandleStore &s = Store();
  std::lock_guard<std::mutex> g(s.lock);
  HandleSlot *slot = SlotOf(s, handle);
  return slot ? slot->object : nullptr;
}

void Unregister(DWORD handle) {
  HandleStore &s = Store();
  std::lock_guard<std::mutex> g(s.lock);
  HandleSlot *slot = SlotOf(s, handle);
  if (!slot) return;
  slot->object = nullptr;
  slot->generation = (slot->generation + 1) & 0xFFF;
  // Generation 4095 wraps to 0, which is skipped to 1, so handles stay at or above 0x00100000.
  if (!slot->generation) slot->generation = 1;
  s.free.push_back(DWORD(slot - s.slots.data()));
}

}  // namespace LvHandleTable
