// The wand's point stack.
#pragma once

#include <cstddef>

// ---- selection tools: the wand's point stack (wandmask.cpp) ----------------------------
// A chain of 32-point chunks; chunks are kept until the stack is cleared or destroyed.
class Stack {
 public:
  struct FaultOfMemory {};
  struct Range {};
  explicit Stack(size_t points = 0);
  ~Stack();
  Stack(const Stack &) = delete;
  Stack &operator=(const Stack &) = delete;
  void Push(int x, int y);
  void Pop(int *x, int *y);
  bool Empty() const;
  void Clear();

 private:
  static constexpr int kChunkPoints = 32;
  struct Chunk {
    int pts[kChunkPoints][2];
    Chunk *prev, *next;
  };
  Chunk *m_first = nullptr, *m_cur = nullptr;
  int m_top = -1;
};
