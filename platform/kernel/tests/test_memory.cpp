// Global and local memory blocks.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

// Stops at the first non-zero byte and gives true for n of 0. The caller must pass n readable
// bytes, so a moveable block has to be locked first.
bool AllZero(const void *p, size_t n) {
  const BYTE *b = static_cast<const BYTE *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(GlobalMemory, FixedBlockIsItsOwnHandle) {
  HGLOBAL h = GlobalAlloc(GPTR, 100);
  ASSERT_NE(h, nullptr);
  // GPTR asks for a fixed, zeroed block, so the handle is itself the address and can be read
  // without a lock.
  EXPECT_TRUE(AllZero(h, 100));
  EXPECT_EQ(GlobalLock(h), h);
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_EQ(GlobalSize(h), 100u);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "fixed blocks keep no lock count";
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, MoveableBlockCountsLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 64);
  ASSERT_NE(h, nullptr);
  BYTE *p = static_cast<BYTE *>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE((void *)p, h) << "a moveable block has a handle of its own";
  EXPECT_TRUE(AllZero(p, 64));
  // The second lock must give the same address and raise the count to 2, which the unlocks below
  // take down again.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalHandle(h), h);
  EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
  // GlobalUnlock gives FALSE both when the last lock goes and when it fails, so GetLastError alone
  // tells the two apart. The odd value set here proves that the unlock itself writes
  // ERROR_SUCCESS.
  SetLastError(12345);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ReAllocMovesAnUnlockedBlockKeepingContentsAndZeroingGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  BYTE *p = static_cast<BYTE *>(GlobalLock(h));
  // The bytes become 1 to 16, none of them zero, so kept contents cannot be mistaken for zeroed
  // growth.
  for (int i = 0; i < 16; ++i) p[i] = (BYTE)(i + 1);
  GlobalUnlock(h);
  HGLOBAL h2 = GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
  EXPECT_EQ(h2, h) << "a moveable block keeps its handle";
  BYTE *q = static_cast<BYTE *>(GlobalLock(h));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p) << "an unlocked block moves when it grows";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(q[i], i + 1);
  EXPECT_TRUE(AllZero(q + 16, 4096 - 16));
  EXPECT_EQ(GlobalSize(h), 4096u);
  EXPECT_EQ(GlobalHandle(q), h);
  // After the move p serves as a number to look up and must not be read through.
  EXPECT_EQ(GlobalHandle(p), nullptr) << "the old address is no block any more";
  GlobalUnlock(h);
  // shrinking keeps the front
  ASSERT_EQ(GlobalReAlloc(h, 8, 0), h);
  q = static_cast<BYTE *>(GlobalLock(h));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], i + 1);
  EXPECT_EQ(GlobalSize(h), 8u);
  // growing again without GMEM_ZEROINIT, then with: only the new part is zeroed
  GlobalUnlock(h);
  // The 8 bytes grow to 32, so 24 must be zero. Bytes 8 to 15 held the values 9 to 16 before the
  // shrink, and these must not show up again.
  ASSERT_EQ(GlobalReAlloc(h, 32, GMEM_ZEROINIT), h);
  q = static_cast<BYTE *>(GlobalLock(h));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], i + 1);
  EXPECT_TRUE(AllZero(q + 8, 24));
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, LockedBlockMovesOnlyWhenAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  BYTE *p = static_cast<BYTE *>(GlobalLock(h));
  p[0] = 42;
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr) << "locked and not allowed to move";
  // The refused call leaves block and lock as they were. This lock makes two, and the unlock after
  // it leaves one in force for the next GlobalReAlloc.
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  BYTE *q = static_cast<BYTE *>(GlobalLock(h));
  EXPECT_EQ(q[0], 42);
  // One lock was held across the move and one was taken on the new address, hence 2. Both are
  // released below.
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u) << "locks survive the move";
  GlobalUnlock(h);
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, FixedBlockReAllocReturnsTheNewAddress) {
  BYTE *p = static_cast<BYTE *>(GlobalAlloc(GMEM_FIXED, 8));
  memcpy(p, "abcdefgh", 8);
  // GMEM_FIXED is zero and so gives no leave to move. The failed call leaves p valid for the next
  // attempt.
  EXPECT_EQ(GlobalReAlloc(p, 1 << 20, GMEM_FIXED), nullptr) << "a fixed block cannot move unless allowed";
  // For a fixed block the result is the new handle as well as the address, so from here on q
  // replaces p.
  BYTE *q = static_cast<BYTE *>(GlobalReAlloc(p, 1 << 20, GMEM_MOVEABLE | GMEM_ZEROINIT));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(memcmp(q, "abcdefgh", 8), 0);
  EXPECT_TRUE(AllZero(q + 8, (1 << 20) - 8));
  EXPECT_EQ(GlobalHandle(q), (HGLOBAL)q);
  GlobalFree(q);
}

TEST(GlobalMemory, ZeroSizedMoveableBlockIsDiscarded) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFlags(h) & GMEM_DISCARDED, (UINT)GMEM_DISCARDED);
  ASSERT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  void *p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 10));
  GlobalUnlock(h);
  // GlobalDiscard is a re-allocation to size 0 that needs an unlocked block, hence the unlock
  // before it. The handle outlives its memory and still has to be freed.
  ASSERT_EQ(GlobalDiscard(h), h);
  EXPECT_EQ(GlobalSize(h), 0u);
  GlobalFree(h);
}

TEST(GlobalMemory, ModifyTurnsAFixedBlockMoveable) {
  void *p = GlobalAlloc(GMEM_FIXED, 4);
  // With GMEM_MODIFY the size is ignored, so the 0 does not empty the block. The memory stays at
  // p, and a separate handle now stands for it.
  HGLOBAL h = GlobalReAlloc(p, 0, GMEM_MODIFY | GMEM_MOVEABLE);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, p);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalHandle(p), h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, InvalidHandlesAreRefusedNotFollowed) {
  HGLOBAL h = GlobalAlloc(GHND, 8);
  ASSERT_EQ(GlobalFree(h), nullptr);
  void *p = GlobalAlloc(GPTR, 8);
  int onStack = 0;
  std::vector<char> heap(16);
  // In order: a handle already freed, a stack address, memory of another allocator, an address one
  // byte inside a live block, and a plain number. The block at p stays allocated through the loop
  // so that p + 1 lies within real memory.
  const HGLOBAL bad[] = {h, (HGLOBAL)&onStack, (HGLOBAL)heap.data(), (HGLOBAL)((char *)p + 1),
                         (HGLOBAL)(uintptr_t)0x1234};
  for (HGLOBAL b : bad) {
    SetLastError(0);
    EXPECT_EQ(GlobalFree(b), b) << "free of a non-block gives the handle back";
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(b), nullptr);
    EXPECT_FALSE(GlobalUnlock(b));
    EXPECT_EQ(GlobalSize(b), 0u);
    EXPECT_EQ(GlobalReAlloc(b, 64, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalFlags(b), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalHandle(b), nullptr);
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  GlobalFree(p);
}

TEST(GlobalMemory, LockedBlockCanBeFreed) {
  HGLOBAL h = GlobalAlloc(GHND, 32);
  void *p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalHandle(p), nullptr);
  EXPECT_EQ(GlobalFree(h), h) << "a second free is refused";
}

TEST(GlobalMemory, ImpossibleSizeFailsWithOutOfMemory) {
  for (UINT flags : {(UINT)GMEM_FIXED, (UINT)GHND}) {
    SetLastError(0);
    // Half of the largest SIZE_T is more than can be had, for fixed and moveable blocks alike.
    EXPECT_EQ(GlobalAlloc(flags, ~(SIZE_T)0 / 2), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
  }
  HGLOBAL h = GlobalAlloc(GHND, 8);
  EXPECT_EQ(GlobalReAlloc(h, ~(SIZE_T)0 / 2, GMEM_MOVEABLE), nullptr);
  EXPECT_EQ(GlobalSize(h), 8u) << "a failed re-allocation leaves the block";
  GlobalFree(h);
}

TEST(LocalMemory, TwinsBehaveLikeTheGlobalCalls) {
  HLOCAL h = LocalAlloc(LHND, 10);
  char *p = static_cast<char *>(LocalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 10));
  EXPECT_EQ(LocalHandle(p), h);
  EXPECT_EQ(LocalFlags(h) & LMEM_LOCKCOUNT, 1u);
  // The count was 1, so FALSE here means that the last lock is gone, and the block may move in the
  // next call.
  EXPECT_FALSE(LocalUnlock(h));
  EXPECT_EQ(LocalReAlloc(h, 20, LMEM_MOVEABLE | LMEM_ZEROINIT), h);
  EXPECT_EQ(LocalSize(h), 20u);
  EXPECT_EQ(LocalFree(h), nullptr);
  void *f = LocalAlloc(LPTR, 3);
  EXPECT_EQ(LocalLock(f), f);
  EXPECT_EQ(LocalFree(f), nullptr);
  EXPECT_EQ(LocalFree(f), f);
}

TEST(MemoryMacros, CopyMoveFillZero) {
  char buf[8] = "abcdefg";
  // Source and target overlap: "abcd" goes to positions 1 to 4 and gives "aabcdfg". A plain
  // forward byte copy would read what it had just written and give "aaaaafg".
  MoveMemory(buf + 1, buf, 4);
  EXPECT_STREQ(buf, "aabcdfg");
  // The length comes before the fill value, the other way round from memset.
  FillMemory(buf, 3, 'x');
  EXPECT_STREQ(buf, "xxxcdfg");
  char other[8];
  CopyMemory(other, buf, 8);
  EXPECT_STREQ(other, "xxxcdfg");
  ZeroMemory(other, 8);
  EXPECT_TRUE(AllZero(other, 8));
}

}  // namespace
