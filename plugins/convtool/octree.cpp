// The colour octree of optimized palettes.
#include "octree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace convtool {

// Reduces a stream of pixels to a small palette without storing the pixels. AddPixels adds each
// pixel to every node on its way down, so Reduce can turn an inner node into a leaf without
// recomputing sums. GetPalette reads the leaves and leaves the tree unchanged. The budget is never
// below n_: 16 colours give (14 / 7) * 7 + 8 = 22 leaves, 256 give 260.
ColorOctree::ColorOctree(int maxColors)
    : n_(std::clamp(maxColors, 1, 256)),
      budget_(n_ < 8 ? 8 : ((n_ - 2) / 7) * 7 + 8),
      palette_(static_cast<DWORD *>(std::calloc(size_t(n_), sizeof(DWORD)))),
      root_(nullptr) {
  root_ = NewNode(0);
}

ColorOctree::~ColorOctree() {
  DeleteTree(root_);
  std::free(palette_);
}

ColorOctreeNode *ColorOctree::NewNode(int level) {
  ColorOctreeNode *n = new ColorOctreeNode;
  n->level = level;
  n->leaf = level >= depth_;
  if (n->leaf) ++leafCount_;
  return n;
}

void ColorOctree::DeleteTree(ColorOctreeNode *n) {
  if (!n) return;
  for (ColorOctreeNode *&c : n->child) {
    DeleteTree(c);
    c = nullptr;
  }
  if (n->leaf) --leafCount_;
  delete n;
}

void ColorOctree::AddPixels(const BYTE *px, int count) {
  for (int i = 0; i < count; ++i, px += 3) {
    const BYTE b0 = px[0], b1 = px[1], b2 = px[2];
    ColorOctreeNode *n = root_;
    for (;;) {
      n->sum2 += b2, n->sum1 += b1, n->sum0 += b0;
      ++n->count;
      if (n->leaf || n->level >= depth_) break;
      const int s = 7 - n->level;
      // Level 0 uses the top bits: bytes 0x80, 0x00, 0xFF give 4 | 0 | 1, child 5.
      const int idx = ((b2 >> s) & 1) << 2 | ((b1 >> s) & 1) << 1 | ((b0 >> s) & 1);
      if (!n->child[idx]) {
        n->child[idx] = NewNode(n->level + 1);
        ++n->childCount;
      }
      if (n->childCount > 1 && !n->listed) {
        ColorOctreeNode *&head = lists_[n->level];
        n->prev = nullptr;
        n->next = head;
        if (head) head->prev = n;
        head = n;
        n->listed = true;
      }
      n = n->child[idx];
    }
    if (leafCount_ > budget_) Reduce();
  }
}

void ColorOctree::Reduce() {
  // Taking the deepest non-empty list means no node below the folded one is listed, so DeleteTree
  // leaves no dangling list pointers.
  int l = depth_ - 1;
  while (l >= 0 && !lists_[l]) --l;
  if (l < 0) return;
  ColorOctreeNode *best = lists_[l];
  for (ColorOctreeNode *n = best->next; n; n = n->next)
    if (n->count < best->count) best = n;
  if (best->prev) best->prev->next = best->next;
  else lists_[l] = best->next;
  if (best->next) best->next->prev = best->prev;
  best->next = best->prev = nullptr;
  best->listed = false;
  for (ColorOctreeNode *&c : best->child) {
    if (!c) continue;
    DeleteTree(c);
    c = nullptr;
    --best->childCount;
  }
  best->leaf = true;
  ++leafCount_;
  // A node already at the new depth may keep a single-child chain below it. AddPixels and Collect
  // stop at that node, and the chain's one leaf keeps leafCount_ right.
  if (best->level < depth_ - 1) depth_ = best->level + 1;
}

void ColorOctree::Collect(ColorOctreeNode *n, ColorOctreeNode **slots, int &c) const {
  if (!n) return;
  if (n->leaf || n->level == depth_) {
    if (c < budget_) slots[c++] = n;
    return;
  }
  for (ColorOctreeNode *ch : n->child) Collect(ch, slots, c);
}

int ColorOctree::GetPalette(DWORD *out) const {
  if (!palette_) return 0;
  std::vector<ColorOctreeNode *> slots(size_t(budget_), nullptr);
  int c = 0;
  Collect(root_, slots.data(), c);
  // empty slots first, then by pixel count
  std::stable_sort(slots.begin(), slots.end(), [](const ColorOctreeNode *a, const ColorOctreeNode *b) {
    if (!a || !b) return !a && b;
    return a->count < b->count;
  });
  std::memset(palette_, 0, size_t(n_) * sizeof(DWORD));
  // The fullest leaves are in the last n_ slots: with n_ 16 and budget 22, slots 0 to 5 are
  // dropped.
  for (int j = budget_ - n_; j < budget_; ++j) {
    const ColorOctreeNode *nd = slots[size_t(j)];
    if (!nd || !nd->count) continue;
    palette_[j - (budget_ - n_)] =
        DWORD(nd->sum0 / nd->count) | DWORD(nd->sum1 / nd->count) << 8 | DWORD(nd->sum2 / nd->count) << 16;
  }
  const int count = std::min(n_, c);
  // Colours are right-aligned in palette_: 5 leaves for n_ 16 fill entries 11 to 15.
  for (int i = 0; i < count; ++i) out[i] = palette_[n_ - count + i];
  return count;
}

}  // namespace convtool
