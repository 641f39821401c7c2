// The OLE clipboard: formats rendered only when asked for, the storage format handed
// over in this process, a flushed packed bitmap read through the user clipboard, and the
// questions a paste asks of a data object.
#include "ole_test_util.h"

namespace {

UINT Fmt(const char *name) { return RegisterClipboardFormatA(name); }

// A packed bitmap of 2 x 1 pixels, 24 bits: a 40-byte header and one padded row.
std::string PackedDib() {
  BITMAPINFOHEADER bh{};
  bh.biSize = 40;
  bh.biWidth = 2;
  bh.biHeight = 1;
  bh.biPlanes = 1;
  bh.biBitCount = 24;
  std::string s(reinterpret_cast<const char *>(&bh), 40);
  s += std::string("\x01\x02\x03\x04\x05\x06\0\0", 8);
  return s;
}

// What this program puts on the clipboard when it copies: the marker, a packed bitmap
// and the document as a storage holding "Contents".
void OfferCopy(olet::TestData &d) {
  d.offers = {
      {(CLIPFORMAT)Fmt("LVex40 W32 Pict Frg"), TYMED_HGLOBAL,
       [](STGMEDIUM &m) { m.hGlobal = olet::GlobalOf("LVEX"); return S_OK; }},
      {CF_DIB, TYMED_HGLOBAL, [](STGMEDIUM &m) { m.hGlobal = olet::GlobalOf(PackedDib()); return S_OK; }},
      {(CLIPFORMAT)Fmt("Embed Source"), TYMED_ISTORAGE,
       [](STGMEDIUM &m) {
         HRESULT hr = StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &m.pstg);
         if (FAILED(hr)) return hr;
         IStream *s = nullptr;
         m.pstg->CreateStream(u"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
         s->Write("layered", 7, nullptr);
         s->Release();
         return S_OK;
       }},
  };
}

TEST(OleClipboard, DelayedRenderingAndContentsRoundTrip) {
  olet::OleScope ole;
  olet::TestData d;
  OfferCopy(d);
  ASSERT_EQ(OleSetClipboard(&d), S_OK);
  EXPECT_EQ(d.getDataCalls, 0);  // nothing rendered yet
  EXPECT_EQ(OleIsCurrentClipboard(&d), S_OK);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_TRUE(IsClipboardFormatAvailable(Fmt("LVex40 W32 Pict Frg")));

  IDataObject *clip = nullptr;
  ASSERT_EQ(OleGetClipboard(&clip), S_OK);
  EXPECT_EQ(OleQueryCreateFromData(clip), S_OK);
  EXPECT_EQ(OleQueryLinkFromData(clip), S_FALSE);
  FORMATETC fe{(CLIPFORMAT)Fmt("Embed Source"), nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
  STGMEDIUM m{};
  ASSERT_EQ(clip->GetData(&fe, &m), S_OK);
  ASSERT_EQ(m.tymed, (DWORD)TYMED_ISTORAGE);
  IStream *s = nullptr;
  ASSERT_EQ(m.pstg->OpenStream(u"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
  EXPECT_EQ(olet::ReadAll(s), "layered");
  s->Release();
  ReleaseStgMedium(&m);
  EXPECT_EQ(m.pstg, nullptr);

  // emptied by someone else: the object is let go, the wrapper answers from the user clipboard
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_TEXT, olet::GlobalOf(std::string("hi\0", 3)));
  CloseClipboard();
  EXPECT_EQ(OleIsCurrentClipboard(&d), S_FALSE);
  EXPECT_EQ(d.refs, 1u);
  EXPECT_EQ(clip->GetData(&fe, &m), DV_E_FORMATETC);
  FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
  ASSERT_EQ(clip->GetData(&text, &m), S_OK);
  ASSERT_EQ(m.tymed, (DWORD)TYMED_ISTREAM);
  EXPECT_EQ(olet::ReadAll(m.pstm), std::string("hi\0", 3));
  ReleaseStgMedium(&m);
  clip->Release();
}

TEST(OleClipboard, FlushedDibThroughTheUserClipboard) {
  olet::OleScope ole;
  olet::TestData d;
  OfferCopy(d);
  ASSERT_EQ(OleSetClipboard(&d), S_OK);
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(d.refs, 1u);  // let go
  EXPECT_EQ(OleIsCurrentClipboard(&d), S_FALSE);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(CF_DIB);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(olet::BytesOf(h), PackedDib());
  HANDLE marker = GetClipboardData(Fmt("LVex40 W32 Pict Frg"));
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(olet::BytesOf(marker), "LVEX");
  CloseClipboard();
  // the enumeration of the clipboard's object now comes from the user clipboard
  IDataObject *clip = nullptr;
  OleGetClipboard(&clip);
  IEnumFORMATETC *e = nullptr;
  ASSERT_EQ(clip->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC f;
  ULONG got;
  bool dib = false;
  while (e->Next(1, &f, &got) == S_OK) dib |= f.cfFormat == CF_DIB && (f.tymed & TYMED_HGLOBAL);
  EXPECT_TRUE(dib);
  e->Release();
  EXPECT_EQ(OleQueryCreateFromData(clip), OLE_S_STATIC);  // a picture only
  clip->Release();
}

// A stream that claims to have read more than it was asked for.
struct LyingStream final : IStream {
  HRESULT QueryInterface(REFIID, void **o) override { *o = nullptr; return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG bytes, ULONG *read) override {
    if (read) *read = bytes + 100;
    return S_OK;
  }
  HRESULT Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return S_OK; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }
};

TEST(OleClipboard, StreamFormatsRenderedAndCheckedAsInput) {
  olet::OleScope ole;
  static LyingStream liar;
  olet::TestData d;
  UINT good = Fmt("LvTest Stream"), bad = Fmt("LvTest Lying Stream");
  d.offers = {
      {(CLIPFORMAT)good, TYMED_ISTREAM,
       [](STGMEDIUM &m) {
         CreateStreamOnHGlobal(nullptr, TRUE, &m.pstm);
         m.pstm->Write("streamed", 8, nullptr);  // left at its end: read from the start
         return S_OK;
       }},
      {(CLIPFORMAT)bad, TYMED_ISTREAM, [](STGMEDIUM &m) { m.pstm = &liar; return S_OK; }},
  };
  ASSERT_EQ(OleSetClipboard(&d), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(good);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(olet::BytesOf(h), "streamed");
  EXPECT_EQ(GetClipboardData(bad), nullptr);
  CloseClipboard();
  OleSetClipboard(nullptr);
  EXPECT_EQ(d.refs, 1u);
}

TEST(OleClipboard, QuestionsOfAPaste) {
  struct Case {
    std::vector<UINT> formats;
    HRESULT create, link;
  } cases[] = {
      {{Fmt("Embedded Object")}, S_OK, S_FALSE},
      {{Fmt("FileNameW"), Fmt("Link Source")}, S_OK, S_OK},
      {{CF_BITMAP}, OLE_S_STATIC, S_FALSE},
      {{CF_METAFILEPICT, CF_TEXT}, OLE_S_STATIC, S_FALSE},
      {{CF_TEXT}, S_FALSE, S_FALSE},
      {{}, S_FALSE, S_FALSE},
  };
  for (auto &c : cases) {
    olet::TestData d;
    for (UINT f : c.formats) d.offers.push_back({(CLIPFORMAT)f, TYMED_HGLOBAL, nullptr});
    EXPECT_EQ(OleQueryCreateFromData(&d), c.create);
    EXPECT_EQ(OleQueryLinkFromData(&d), c.link);
  }
}

TEST(OleClipboard, NeedsInitialisationAndCopiesTargetDevices) {
  olet::TestData d;
  EXPECT_EQ(OleSetClipboard(&d), CO_E_NOTINITIALIZED);
  // a target device travels with its declared size; a record shorter than its fixed part is refused
  alignas(8) BYTE td[32] = {};
  DWORD size = 32;
  std::memcpy(td, &size, 4);
  td[20] = 0x5A;
  FORMATETC f{CF_DIB, reinterpret_cast<DVTARGETDEVICE *>(td), DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  IEnumFORMATETC *e = nullptr;
  ASSERT_EQ(CreateFormatEnumerator(1, &f, &e), S_OK);
  FORMATETC out;
  ASSERT_EQ(e->Next(1, &out, nullptr), S_OK);
  ASSERT_NE(out.ptd, nullptr);
  EXPECT_NE(static_cast<void *>(out.ptd), static_cast<void *>(td));
  EXPECT_EQ(0, std::memcmp(out.ptd, td, 32));
  CoTaskMemFree(out.ptd);
  e->Release();
  size = 4;
  std::memcpy(td, &size, 4);
  EXPECT_EQ(CreateFormatEnumerator(1, &f, &e), E_INVALIDARG);
}

// The copy flushed as the program ends: the bitmap and palette rendered then stay on the
// clipboard, which owns them and frees them with the process (the leak checker of the
// address-checked build fails this suite's process when nobody does). A suite of its own:
// its process must end with them there.
TEST(OleClipboardAtExit, WhatAFlushRendersIsTheClipboardsToFree) {
  olet::TestData d;
  d.offers = {
      {CF_BITMAP, TYMED_GDI,
       [](STGMEDIUM &m) {
         m.hBitmap = CreateBitmap(4, 3, 1, 32, nullptr);
         return m.hBitmap ? S_OK : E_OUTOFMEMORY;
       }},
      {CF_PALETTE, TYMED_GDI,
       [](STGMEDIUM &m) {
         LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
         m.hBitmap = reinterpret_cast<HBITMAP>(CreatePalette(&lp));
         return m.hBitmap ? S_OK : E_OUTOFMEMORY;
       }},
      {CF_DIB, TYMED_HGLOBAL, [](STGMEDIUM &m) { m.hGlobal = olet::GlobalOf(PackedDib()); return S_OK; }},
  };
  {
    olet::OleScope ole;
    ASSERT_EQ(OleSetClipboard(&d), S_OK);
  }  // the last uninitialisation flushes what the object offers
  EXPECT_EQ(d.refs, 1u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(GetObjectType(GetClipboardData(CF_BITMAP)), (DWORD)OBJ_BITMAP);
  EXPECT_EQ(GetObjectType(GetClipboardData(CF_PALETTE)), (DWORD)OBJ_PAL);
  EXPECT_EQ(olet::BytesOf(GetClipboardData(CF_DIB)), PackedDib());
  CloseClipboard();
}

}  // namespace
