// Streams over global memory and storages in memory.
#include "ole_test_util.h"

namespace {

// Wraps an offset in the LARGE_INTEGER that Seek takes by value.
LARGE_INTEGER At(LONGLONG v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

TEST(HGlobalStream, SeekWriteReadAndTheBlock) {
  IStream *s = nullptr;
  // With no handle given the stream allocates its own block, and TRUE ties that block's life to
  // the stream.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("abc", 3, &n), S_OK);
  ULARGE_INTEGER pos;
  ASSERT_EQ(s->Seek(At(2), STREAM_SEEK_CUR, &pos), S_OK);  // past the end: the gap reads as zeros
  EXPECT_EQ(pos.QuadPart, 5u);
  // Written at 5, after three bytes and a gap of two, so size and position are both 6. The refused
  // seeks below must leave that position alone.
  ASSERT_EQ(s->Write("Z", 1, &n), S_OK);
  // From position 6 of 6 bytes, -1 from the start and -7 from the end fall below zero, the largest
  // offset overflows when added to 6, and 9 is no origin. Only -6 from the end is valid and lands
  // on 0.
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT hr;
    ULONGLONG at;
  } seeks[] = {{-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 6}, {-7, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 6},
               {0x7FFFFFFFFFFFFFFF, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 6}, {0, 9, STG_E_INVALIDFUNCTION, 6},
               {-6, STREAM_SEEK_END, S_OK, 0}};
  for (auto &c : seeks) {
    EXPECT_EQ(s->Seek(At(c.move), c.origin, nullptr), c.hr) << c.move;
    // A move of 0 from the current position reads the position without changing it.
    s->Seek(At(0), STREAM_SEEK_CUR, &pos);
    EXPECT_EQ(pos.QuadPart, c.at) << c.move;
  }
  // The length is given because the text holds zero bytes, which would end a plain C string after
  // "abc".
  EXPECT_EQ(olet::ReadAll(s), std::string("abc\0\0Z", 6));
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &h), S_OK);
  EXPECT_EQ(olet::BytesOf(h), std::string("abc\0\0Z", 6));
  ULARGE_INTEGER sz;
  sz.QuadPart = 2;
  ASSERT_EQ(s->SetSize(sz), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 2u);
  IStream *c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);  // shares the bytes, keeps its own position
  c->Seek(At(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(olet::ReadAll(c), "ab");
  c->Release();
  EXPECT_EQ(s->Read(nullptr, 4, &n), STG_E_INVALIDPOINTER);
  s->Release();
}

TEST(HGlobalStream, OverACallersBlock) {
  // FALSE below leaves the block with the caller, so the test frees it after the stream is gone.
  HGLOBAL h = olet::GlobalOf("hello");
  IStream *s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &s), S_OK);
  EXPECT_EQ(olet::ReadAll(s), "hello");
  s->Write("!", 1, nullptr);
  // The handle is asked for again because the write grew the content from 5 to 6 bytes, which may
  // reallocate the block.
  HGLOBAL back = nullptr;
  GetHGlobalFromStream(s, &back);
  s->Release();
  EXPECT_EQ(olet::BytesOf(back), "hello!");  // the block outlives the stream
  GlobalFree(back);
}

TEST(Storage, StreamsOpenOnceAndNamesChecked) {
  IStorage *stg = nullptr;
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0, &stg),
            S_OK);
  IStorage *named = nullptr;
  EXPECT_EQ(StgCreateDocfile(u"x.stg", STGM_CREATE | STGM_READWRITE, 0, &named), STG_E_INVALIDNAME);
  const DWORD rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  IStream *s = nullptr, *t = nullptr;
  ASSERT_EQ(stg->CreateStream(u"Contents", rw, 0, 0, &s), S_OK);
  s->Write("layers", 6, nullptr);
  EXPECT_EQ(stg->OpenStream(u"CONTENTS", nullptr, rw, 0, &t), STG_E_ACCESSDENIED);  // open already
  // Names match without regard to case, and without STGM_CREATE an existing element is not
  // replaced.
  EXPECT_EQ(stg->CreateStream(u"contents", rw, 0, 0, &t), STG_E_FILEALREADYEXISTS);
  // Ends the exclusive hold, so that the stream can be opened again below.
  s->Release();
  // An empty name, the four reserved characters, and a name of 26 + 6 = 32 characters, one more
  // than the 31 an element name may have.
  for (const char16_t *bad : {u"", u"a/b", u"a\\b", u"a:b", u"a!b", u"abcdefghijklmnopqrstuvwxyz012345"})
    EXPECT_EQ(stg->CreateStream(bad, rw, 0, 0, &t), STG_E_INVALIDNAME);
  EXPECT_EQ(stg->OpenStream(u"Missing", nullptr, rw, 0, &t), STG_E_FILENOTFOUND);
  ASSERT_EQ(stg->OpenStream(u"contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &t), S_OK);
  EXPECT_EQ(olet::ReadAll(t), "layers");
  EXPECT_EQ(t->Write("x", 1, nullptr), STG_E_ACCESSDENIED);  // opened for reading
  // t still holds the stream open, so it cannot be removed.
  EXPECT_EQ(stg->DestroyElement(u"Contents"), STG_E_ACCESSDENIED);
  t->Release();

  // a sub-storage, copied whole into another storage
  IStorage *sub = nullptr, *other = nullptr;
  ASSERT_EQ(stg->CreateStorage(u"Sub", rw, 0, 0, &sub), S_OK);
  ASSERT_EQ(sub->CreateStream(u"Inner", rw, 0, 0, &s), S_OK);
  s->Write("deep", 4, nullptr);
  s->Release();
  sub->Release();
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &other), S_OK);
  // No excluded interfaces and no excluded names: everything is copied, nested elements included.
  ASSERT_EQ(stg->CopyTo(0, nullptr, nullptr, other), S_OK);
  ASSERT_EQ(other->OpenStorage(u"Sub", nullptr, rw, nullptr, 0, &sub), S_OK);
  ASSERT_EQ(sub->OpenStream(u"Inner", nullptr, rw, 0, &s), S_OK);
  EXPECT_EQ(olet::ReadAll(s), "deep");
  s->Release();
  sub->Release();
  IEnumSTATSTG *e = nullptr;
  ASSERT_EQ(other->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st[3];
  ULONG got = 0;
  // Three are asked for and two exist, so the answer is S_FALSE with got at 2.
  EXPECT_EQ(e->Next(3, st, &got), S_FALSE);
  ASSERT_EQ(got, 2u);
  EXPECT_EQ(std::u16string(st[0].pwcsName), u"Contents");
  EXPECT_EQ(st[0].cbSize.QuadPart, 6u);
  EXPECT_EQ(st[1].type, (DWORD)STGTY_STORAGE);
  // Each name was allocated for the caller, who must free it.
  for (ULONG i = 0; i < got; i++) CoTaskMemFree(st[i].pwcsName);
  e->Release();
  other->Release();
  stg->Release();
}

}  // namespace
