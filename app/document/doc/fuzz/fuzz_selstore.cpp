// libFuzzer target of the selection store: the input's first byte chooses a store read from a
// memory file (as a selection file is read) or the clipboard's "LVex40 W32 Mask" payload in a
// global block of exactly the input's size; whatever is read is written again and read back.
#include <selstore.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const bool payload = data[0] & 1;
  ++data, --size;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!g) return 0;
  if (size) std::memcpy(GlobalLock(g), data, size), GlobalUnlock(g);
  FRAGMENT *f = nullptr;
  if (payload) {
    int w = 0, h = 0, line = 0;
    f = ReadMaskPayloadBlock(g, &w, &h, &line);
  } else {
    HGlobalMemFile file;
    file.Attach(g, size);
    try {
      SelectionStore s(&file);
      ReadSelectionStore(&s, &f);
    } catch (CException *e) {
      e->Delete();
    }
    file.Detach();
  }
  GlobalFree(g);
  if (f) {
    HGLOBAL again = MakeMaskPayload(f, 10, 10);
    if (again) {
      int w = 0, h = 0, line = 0;
      FRAGMENT *back = ReadMaskPayloadBlock(again, &w, &h, &line);
      if (!back) __builtin_trap();  // what we wrote must read back
      DeleteFragment(back);
      GlobalFree(again);
    }
    DeleteFragment(f);
  }
  return 0;
}
