// Emulated DOS memory: one fixed pool handed out in paragraphs (16 bytes),
// first fit, as the DOS allocator does with conventional memory. A pool that
// is too small for a request gives null, so the callers' shortage roads run.
#include "platform/pc/dosmem.h"

#include <cstdlib>
#include <cstring>
#include <map>

// Under AddressSanitizer every byte of the pool outside a block is poisoned,
// so that a read or write past the end of a block is caught where it happens
// rather than landing silently in its neighbour.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLIM_POOL_POISON 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLIM_POOL_POISON 1
#endif
#ifdef PLIM_POOL_POISON
#include <sanitizer/asan_interface.h>
#define POOL_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define POOL_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define POOL_POISON(address, bytes) ((void)(address), (void)(bytes))
#define POOL_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace {

struct Pool {
  uint8_t* base = nullptr;
  uint32_t paragraphs = 0;
  std::map<uint32_t, uint32_t> blocks;  // first paragraph -> length, in address order
  bool ready = false;
};

Pool the_pool;

Pool& pool() {
  if (!the_pool.ready) dos_mem_reset(DOS_DEFAULT_POOL);
  return the_pool;
}

}  // namespace

void dos_mem_reset(uint32_t pool_bytes) {
  Pool& p = the_pool;
  if (p.base) POOL_UNPOISON(p.base, (size_t{p.paragraphs} + 1) * 16);
  std::free(p.base);
  p.blocks.clear();
  p.paragraphs = pool_bytes / 16;
  // One spare paragraph keeps the allocation non-empty for a pool of 0.
  p.base = static_cast<uint8_t*>(std::aligned_alloc(16, (size_t{p.paragraphs} + 1) * 16));
  if (p.base) {
    std::memset(p.base, 0, (size_t{p.paragraphs} + 1) * 16);
    POOL_POISON(p.base, (size_t{p.paragraphs} + 1) * 16);
  } else {
    p.paragraphs = 0;
  }
  p.ready = true;
}

void* dos_alloc(uint32_t paragraphs) {
  Pool& p = pool();
  // A request for nothing still gets a block of its own, one paragraph long,
  // so that every block has an address that can be given back.
  if (paragraphs == 0) paragraphs = 1;
  uint32_t start = 0;
  for (const auto& [first, length] : p.blocks) {
    if (first - start >= paragraphs) break;
    start = first + length;
  }
  if (start > p.paragraphs || p.paragraphs - start < paragraphs) return nullptr;
  p.blocks.emplace(start, paragraphs);
  POOL_UNPOISON(p.base + size_t{start} * 16, size_t{paragraphs} * 16);
  return p.base + size_t{start} * 16;
}

int16_t dos_free(void* block) {
  Pool& p = pool();
  auto* address = static_cast<uint8_t*>(block);
  if (!address || address < p.base || address >= p.base + size_t{p.paragraphs} * 16) return 9;
  size_t offset = static_cast<size_t>(address - p.base);
  if (offset % 16) return 9;
  auto it = p.blocks.find(static_cast<uint32_t>(offset / 16));
  if (it == p.blocks.end()) return 9;
  POOL_POISON(address, size_t{it->second} * 16);
  p.blocks.erase(it);
  return 0;
}

uint32_t dos_mem_free_paragraphs() {
  Pool& p = pool();
  uint32_t used = 0;
  for (const auto& [first, length] : p.blocks) used += length;
  return p.paragraphs - used;
}

uint32_t dos_mem_used_blocks() { return static_cast<uint32_t>(pool().blocks.size()); }
