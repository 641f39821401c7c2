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

// IUnknown of an object made with new and handed out holding one reference: QueryInterface
// answers IUnknown and the interfaces Ids with the object as I, the last Release deletes it.
template <class Self, class I, const IID &...Ids>
class ComObject : public I {
 public:
  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || ((riid == Ids) || ...)) {
      *out = static_cast<I *>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (!n) delete static_cast<Self *>(this);
    return n;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace lvole
