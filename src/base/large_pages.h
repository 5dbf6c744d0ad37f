#pragma once

// Memory for large tables probed at random (slider attacks, hash table,
// evaluation caches): with small pages nearly every probe would also miss the
// TLB, so the block is backed by huge pages where the system offers them. On
// Linux it is 2 MB aligned so the kernel may back it with transparent huge
// pages; on Windows it comes from large pages when the process may lock them
// in memory, from ordinary pages otherwise.

#include <cstddef>

// At least `bytes` of uninitialised memory, aligned to at least 64 KB (2 MB on
// Linux); nullptr when the system has none to give.
void* allocate_large_pages(std::size_t bytes);

// Releases memory from allocate_large_pages; nullptr is ignored.
void free_large_pages(void* memory);
