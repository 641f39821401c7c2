// The colour octree behind optimized palettes: pixels of three bytes each go down a tree of up
// to eight levels over their bits; whenever it holds more leaves than its budget, the least
// populated reducible node of the deepest level still open is folded into a leaf; the
// palette is the average colours of the most populated leaves, in ascending count.
#pragma once

#include <windows.h>

namespace convtool {

struct ColorOctreeNode {
  int level = 0;
  bool leaf = false;
  bool listed = false;
  ULONGLONG count = 0;
  ULONGLONG sum2 = 0, sum1 = 0, sum0 = 0;  // third, second and first bytes (64 bits: any image size)
  int childCount = 0;
  ColorOctreeNode *child[8] = {};
  ColorOctreeNode *next = nullptr, *prev = nullptr;
};

class ColorOctree {
 public:
  explicit ColorOctree(int maxColors);
  ~ColorOctree();
  ColorOctree(const ColorOctree &) = delete;
  ColorOctree &operator=(const ColorOctree &) = delete;
  // count pixels of three bytes each
  void AddPixels(const BYTE *pixels, int count);
  // at most n entries: first byte | second << 8 | third << 16, ascending pixel count; the count
  int GetPalette(DWORD *out) const;
  int Budget() const { return budget_; }
  int Leaves() const { return leafCount_; }

 private:
  ColorOctreeNode *NewNode(int level);
  void DeleteTree(ColorOctreeNode *n);
  void Reduce();
  void Collect(ColorOctreeNode *n, ColorOctreeNode **slots, int &c) const;

  int n_;
  int budget_;
  DWORD *palette_;
  ColorOctreeNode *root_;
  int depth_ = 8;
  int leafCount_ = 0;
  ColorOctreeNode *lists_[8] = {};
};

}  // namespace convtool
