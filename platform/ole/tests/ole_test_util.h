// A data object for the tests: formats offered with their media, rendered when asked for
// (a counter of GetData calls shows when), and drop targets that record their calls.
#pragma once

#include <gtest/gtest.h>
#include <win/ole2.h>
#include <win/oleauto.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace olet {

// The caller owns the block until it hands it on. For an empty string the copy is skipped, as
// there are no bytes to lock.
inline HGLOBAL GlobalOf(const std::string &bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}
// Takes the full allocated size, so a terminating zero in the block is part of the result. The
// handle stays with its owner.
inline std::string BytesOf(HGLOBAL h) {
  std::string s(GlobalSize(h), '\0');
  if (!s.empty()) {
    std::memcpy(s.data(), GlobalLock(h), s.size());
    GlobalUnlock(h);
  }
  return s;
}
// Starts at the stream's current position without rewinding, and ends at a failure or at the first
// read of zero bytes.
inline std::string ReadAll(IStream *s) {
  std::string out;
  char buf[4096];
  ULONG n = 0;
  while (SUCCEEDED(s->Read(buf, sizeof buf, &n)) && n) out.append(buf, n);
  return out;
}

// One format: how it is offered and a function that fills the medium.
struct Offer {
  CLIPFORMAT cf;
  DWORD tymed;
  // Called with the medium zeroed and its tymed already set, so it just has to store the handle or
  // interface and return the result.
  std::function<HRESULT(STGMEDIUM &)> render;
};

class TestData final : public IDataObject {
 public:
  std::vector<Offer> offers;
  // Counts requests that matched an offer, whether or not rendering then succeeded. Zero shows
  // that nothing has been rendered yet.
  int getDataCalls = 0;
  // Starts at one for the test itself. Release does not delete, so a test can compare the count
  // afterwards to find a reference left behind.
  std::atomic<ULONG> refs{1};

  HRESULT QueryInterface(REFIID riid, void **out) override {
    if (riid == IID_IUnknown || riid == IID_IDataObject) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  // The first offer with the same format and a shared medium bit wins. An offer of TYMED_HGLOBAL
  // (1) answers a request for 1 | 4, but not one for TYMED_ISTREAM (4) alone.
  HRESULT GetData(FORMATETC *fe, STGMEDIUM *m) override {
    for (auto &o : offers)
      if (o.cf == fe->cfFormat && (o.tymed & fe->tymed)) {
        getDataCalls++;
        // Clearing leaves pUnkForRelease null, so ReleaseStgMedium frees the contents itself
        // unless render sets it.
        std::memset(m, 0, sizeof *m);
        m->tymed = o.tymed;
        return o.render(*m);
      }
    return DV_E_FORMATETC;
  }
  HRESULT GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC *fe) override {
    for (auto &o : offers)
      if (o.cf == fe->cfFormat) return S_OK;
    return DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC **out) override {
    std::vector<FORMATETC> v;
    for (auto &o : offers) v.push_back({o.cf, nullptr, DVASPECT_CONTENT, -1, o.tymed});
    return CreateFormatEnumerator((UINT)v.size(), v.data(), out);
  }
  HRESULT DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// Declared first in a test, it is destroyed last, so OLE is still up while the later locals let go
// of their interfaces.
struct OleScope {
  OleScope() { OleInitialize(nullptr); }
  ~OleScope() { OleUninitialize(); }
};

}  // namespace olet
