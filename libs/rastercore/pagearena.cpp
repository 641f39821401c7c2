#include "pagearena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace ZkWA2000 {

namespace {
std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
}  // namespace

std::size_t PageArena::ChunkBytes(std::size_t size) {
  // room for eight pages, at most 16 MB unless one page needs more
  std::size_t want = std::max(std::min(size * 8, std::size_t(16) << 20), size);
  const std::size_t least = RoundUp(std::max(want, kLargePage), kLargePage);
  // Of the mappings from there up to 8 MB, the one whose pages leave the smallest part of it
  // over (the system fills and zeroes its large pages whole): 2 MB holds 21 strips of 96000
  // bytes (4000 colour pixels a row) and leaves 4 % over, 8 MB holds 87 and leaves 0.4 %.
  std::size_t best = least;
  for (std::size_t bytes = least + kLargePage; bytes <= (std::size_t(8) << 20); bytes += kLargePage)
    if ((bytes % size) * best < (best % size) * bytes) best = bytes;
  return best;
}

PageArena::~PageArena() {
  for (auto &c : m_chunks) {
    munmap(c.second->base, c.second->bytes);
    delete c.second;
  }
}

PageArena::Chunk *PageArena::NewChunk(std::size_t size) {
  std::size_t bytes = ChunkBytes(size);
  // mapped with one large page to spare, then cut to a large-page boundary
  void *m = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(m);
  std::uintptr_t aligned = RoundUp(start, kLargePage);
  if (aligned > start) munmap(m, aligned - start);
  std::uintptr_t end = aligned + bytes, mapEnd = start + bytes + kLargePage;
  if (mapEnd > end) munmap(reinterpret_cast<void *>(end), mapEnd - end);
  auto *base = reinterpret_cast<unsigned char *>(aligned);
#ifdef MADV_HUGEPAGE
  madvise(base, bytes, MADV_HUGEPAGE);
#endif
  Chunk *c = new (std::nothrow) Chunk;
  if (c) {
    c->base = base;
    c->bytes = bytes;
    c->pageSize = size;
    c->slots = static_cast<std::uint32_t>(bytes / size);
    try {
      c->freed.reserve(c->slots);
      m_withRoom.emplace(size, nullptr);
      m_chunks.emplace(aligned, c);
      Link(c);
      m_mapped += bytes;
      return c;
    } catch (...) {
      m_chunks.erase(aligned);
      delete c;
    }
  }
  munmap(base, bytes);
  return nullptr;
}

void PageArena::Link(Chunk *c) {
  Chunk *&head = m_withRoom.find(c->pageSize)->second;
  c->prev = nullptr;
  c->next = head;
  if (head) head->prev = c;
  head = c;
}

void PageArena::Unlink(Chunk *c) {
  if (c->prev) c->prev->next = c->next;
  else m_withRoom.find(c->pageSize)->second = c->next;
  if (c->next) c->next->prev = c->prev;
  c->prev = c->next = nullptr;
}

void PageArena::Release(Chunk *c) {
  m_chunks.erase(reinterpret_cast<std::uintptr_t>(c->base));
  Unlink(c);
  munmap(c->base, c->bytes);
  m_mapped -= c->bytes;
  delete c;
}

unsigned char *PageArena::Take(std::size_t size, bool zero) {
  if (size < kMinPage) return nullptr;
  Chunk *c = nullptr;
  auto it = m_withRoom.find(size);
  if (it != m_withRoom.end()) c = it->second;
  if (!c) c = NewChunk(size);
  if (!c) return nullptr;
  unsigned char *m;
  if (!c->freed.empty()) {
    m = c->base + std::size_t(c->freed.back()) * size;
    c->freed.pop_back();
    if (zero) std::memset(m, 0, size);
  } else {
    m = c->base + std::size_t(c->fresh++) * size;
  }
  if (++c->used == c->slots) Unlink(c);
  return m;
}

bool PageArena::Give(unsigned char *memory, std::size_t size) {
  auto it = m_chunks.upper_bound(reinterpret_cast<std::uintptr_t>(memory));
  if (it == m_chunks.begin()) return false;
  Chunk *c = (--it)->second;
  std::uintptr_t off = reinterpret_cast<std::uintptr_t>(memory) - it->first;
  if (off >= c->bytes || c->pageSize != size || off % size) return false;
  if (c->used == c->slots) Link(c);
  if (--c->used == 0) Release(c);
  else c->freed.push_back(static_cast<std::uint32_t>(off / size));  // reserved for every slot
  return true;
}

}  // namespace ZkWA2000
