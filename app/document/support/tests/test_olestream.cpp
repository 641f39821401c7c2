// The growing OLE stream file over a memory stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include "olestreamfile.h"

namespace {

ULONGLONG StreamLength(LPSTREAM s) {
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  return st.cbSize.QuadPart;
}

}  // namespace

TEST(GrowingStream, GrowsInStepsAndCutsTheTail) {
  LPSTREAM s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->AddRef();  // kept after the file closes
  {
    CMyOleStreamFile f(s, 1048576, 1048576);
    const char ten[10] = "123456789";
    f.Write(ten, 10);
    EXPECT_EQ(StreamLength(s), 1048576u);
    EXPECT_EQ(f.GetPosition(), 10u);
    // past the initial size: one more step
    std::vector<char> big(1048576, 'x');
    f.Write(big.data(), UINT(big.size()));
    EXPECT_EQ(StreamLength(s), 2u * 1048576);
    f.Seek(5, CFile::begin);
    f.Flush();
    EXPECT_EQ(StreamLength(s), 5u);
    f.Seek(0, CFile::end);
    f.Write(ten, 5);
    f.Close();
    EXPECT_EQ(StreamLength(s), 10u);  // 10 bytes written, the rest cut
  }
  s->Release();
}

TEST(GrowingStream, SizesInWholePages) {
  const ULONGLONG page = ULONGLONG(sysconf(_SC_PAGESIZE));
  struct Case {
    ULONGLONG initial, step, wantInitial, wantStep;
  } cases[] = {{1, 1, page, page}, {0, 100, page, page}, {page + 1, 3 * page, 2 * page, 3 * page}};
  for (const Case &c : cases) {
    CMyOleStreamFile f(nullptr, c.initial, c.step);
    EXPECT_EQ(f.InitialSize(), c.wantInitial);
    EXPECT_EQ(f.GrowStep(), c.wantStep);
  }
  // a small step works as one page; writing below the initial size never shrinks it
  LPSTREAM s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->AddRef();
  {
    CMyOleStreamFile f(s, 3 * page, 10);
    std::vector<char> data(3 * page + 1, 'y');
    f.Write(data.data(), 1);
    EXPECT_EQ(StreamLength(s), 3 * page);
    f.Write(data.data(), UINT(3 * page));
    EXPECT_EQ(StreamLength(s), 4 * page);
    f.Seek(0, CFile::begin);
    f.Write(data.data(), 1);
    EXPECT_EQ(StreamLength(s), 4 * page);
    f.SetFilePath("/nonexistent/folder/x.lvd");
    EXPECT_EQ(f.GetFilePath(), CString("/nonexistent/folder/x.lvd"));
    f.Seek(LONGLONG(3 * page + 1), CFile::begin);
    f.Close();
    EXPECT_EQ(StreamLength(s), 3 * page + 1);
  }
  s->Release();
}
