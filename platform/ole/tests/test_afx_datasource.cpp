// The framework's data source with delayed formats on the clipboard, read back through
// COleDataObject and the user clipboard, and the file over a storage's stream.
#include "ole_test_util.h"

#include <win/afxole.h>

namespace {

// Both overrides count into rendered, so the test can tell when data was produced and how often.
class LayerSource : public COleDataSource {
 public:
  int rendered = 0;
  // The file belongs to the framework, which passes it in open, so it is written to but not closed
  // here.
  BOOL OnRenderFileData(LPFORMATETC, CFile *file) override {
    rendered++;
    file->Write("LAYERS", 6);
    return TRUE;
  }
  // The new block passes to whoever asked for the data; the test frees the one it gets.
  BOOL OnRenderGlobalData(LPFORMATETC, HGLOBAL *out) override {
    rendered++;
    *out = olet::GlobalOf("LVEX");
    return TRUE;
  }
};

TEST(AfxDataSource, DelayedFormatsOnTheClipboard) {
  olet::OleScope ole;
  UINT layer = RegisterClipboardFormatA("LVex40 W32 Layer"), marker = RegisterClipboardFormatA("LVex40 W32 Pict Frg");
  // Not deleted by the test, since the clipboard takes over the source with SetClipboard.
  auto *src = new LayerSource;
  src->DelayRenderFileData((CLIPFORMAT)layer);
  src->DelayRenderData((CLIPFORMAT)marker);
  // The explicit length of 7 keeps the terminating zero, which CF_TEXT needs and a plain string
  // literal would lose here.
  src->CacheGlobalData(CF_TEXT, olet::GlobalOf(std::string("cached\0", 7)));
  src->SetClipboard();
  EXPECT_EQ(COleDataSource::GetClipboardOwner(), src);
  EXPECT_EQ(src->rendered, 0);

  COleDataObject data;
  ASSERT_TRUE(data.AttachClipboard());
  EXPECT_TRUE(data.IsDataAvailable((CLIPFORMAT)layer));
  EXPECT_FALSE(data.IsDataAvailable(CF_DIB));
  std::unique_ptr<CFile> f(data.GetFileData((CLIPFORMAT)layer));
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  EXPECT_EQ(f->Read(buf, sizeof buf), 6u);
  EXPECT_EQ(std::string(buf, 6), "LAYERS");
  HGLOBAL h = data.GetGlobalData((CLIPFORMAT)marker);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(olet::BytesOf(h), "LVEX");
  GlobalFree(h);
  // One rendering for the file and one for the global block. Asking whether a format is available
  // has added none.
  EXPECT_EQ(src->rendered, 2);
  data.Release();

  // the same formats through the user clipboard: the file format as its bytes
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Handles from GetClipboardData stay the clipboard's own, so they are not freed, and they are
  // read before CloseClipboard.
  HANDLE g = GetClipboardData(layer);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(olet::BytesOf(g), "LAYERS");
  EXPECT_EQ(olet::BytesOf(GetClipboardData(CF_TEXT)), std::string("cached\0", 7));
  CloseClipboard();
  COleDataSource::FlushClipboard();  // the clipboard lets the source go: deleted
  EXPECT_EQ(COleDataSource::GetClipboardOwner(), nullptr);
}

TEST(AfxStreamFile, StorageStreamsAndErrors) {
  IStorage *stg = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
  {
    // Lives in its own block so that its stream is released at the end, which clears the open mark
    // and lets "Contents" be opened again below.
    COleStreamFile f;
    ASSERT_TRUE(f.CreateStream(stg, "Contents"));
    f.Write("0123456789", 10);
    // Cuts 10 bytes to 4. The stream's SetSize does not move the position, so the test seeks to
    // the start before reading.
    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    EXPECT_EQ(f.Seek(0, CFile::begin), 0u);
    char buf[8];
    EXPECT_EQ(f.Read(buf, 8), 4u);
    try {
      // MemStream refuses a target below zero, and the file turns that result into an exception
      // with the cause badSeek.
      f.Seek(-1, CFile::begin);
      ADD_FAILURE() << "seek before the start";
    } catch (CFileException *e) {
      EXPECT_EQ(e->m_cause, CFileException::badSeek);
      e->Delete();
    }
    CFileException err;
    COleStreamFile again;
    EXPECT_FALSE(again.OpenStream(stg, "Contents", CFile::modeRead | CFile::shareExclusive, &err));  // open already
    EXPECT_EQ(err.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(again.OpenStream(stg, "Missing", CFile::modeRead | CFile::shareExclusive, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
  }
  COleStreamFile f;
  // Opened in lower case, so this also shows that element names match without regard to case.
  ASSERT_TRUE(f.OpenStream(stg, "contents", CFile::modeRead | CFile::shareExclusive));
  char buf[8];
  EXPECT_EQ(f.Read(buf, 8), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  try {
    // The stream was opened with read access, so its Write answers STG_E_ACCESSDENIED, which
    // arrives here as the exception.
    f.Write("x", 1);
    ADD_FAILURE() << "written to a stream opened for reading";
  } catch (CFileException *e) {
    EXPECT_EQ(e->m_cause, CFileException::accessDenied);
    e->Delete();
  }
  f.Close();
  stg->Release();
}

}  // namespace
