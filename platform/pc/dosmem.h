// DOS memory: blocks reserved in 16-byte units (paragraphs) from a fixed pool,
// as conventional memory is. About 400 KB are free by default, so that running
// out really happens; tests may shrink the pool.
#pragma once
#include <cstdint>

constexpr uint32_t DOS_DEFAULT_POOL = 400u * 1024u;

void* dos_alloc(uint32_t paragraphs);     // null when the pool cannot hold it
int16_t dos_free(void* block);            // 0, or 9 (invalid block) when refused
void dos_mem_reset(uint32_t pool_bytes = DOS_DEFAULT_POOL);  // frees everything
uint32_t dos_mem_free_paragraphs();
uint32_t dos_mem_used_blocks();
