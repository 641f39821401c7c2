// Page memory carved from large mappings: pages of one size share a mapping of whole
// 2 MB large pages (asked for with MADV_HUGEPAGE), so that filling a new image costs one
// fault per 2 MB instead of one per 4 KB. A mapping goes back to the system when its last
// page is given back. Not locked: the page store calls it under its global lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace ZkWA2000 {

class PageArena {
 public:
  static constexpr std::size_t kLargePage = std::size_t(2) << 20;
  static constexpr std::size_t kMinPage = 16384;  // smaller pages stay with the C heap

  PageArena() = default;
  ~PageArena();
  PageArena(const PageArena &) = delete;
  PageArena &operator=(const PageArena &) = delete;

  // Memory for a page of `size` bytes (>= kMinPage), zero when asked; null when the
  // system has none.
  unsigned char *Take(std::size_t size, bool zero);
  // Gives back a page taken with the same size; false when the memory is not the arena's.
  bool Give(unsigned char *memory, std::size_t size);

  std::size_t MappedBytes() const { return m_mapped; }
  // The size of the mapping that holds pages of `size` bytes.
  static std::size_t ChunkBytes(std::size_t size);

 private:
  struct Chunk {
    unsigned char *base = nullptr;
    std::size_t bytes = 0;
    std::size_t pageSize = 0;
    std::uint32_t slots = 0;
    std::uint32_t used = 0;
    std::uint32_t fresh = 0;          // slots from here on were never handed out (still zero)
    std::vector<std::uint32_t> freed;  // given back, to be cleared before a zeroed take
    Chunk *prev = nullptr, *next = nullptr;  // in the list of its size's chunks with room
  };
  Chunk *NewChunk(std::size_t size);
  void Release(Chunk *c);
  void Link(Chunk *c);
  void Unlink(Chunk *c);

  std::map<std::uintptr_t, Chunk *> m_chunks;                       // by base address
  std::unordered_map<std::size_t, Chunk *> m_withRoom;  // by page size; an entry stays once made
  std::size_t m_mapped = 0;
};

}  // namespace ZkWA2000
