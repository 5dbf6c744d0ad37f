#pragma once

// Memory for large tables probed at random (slider attacks, hash table,
// evaluation caches): with small pages nearly every probe would also miss the
// TLB, so the block is 2 MB aligned and backed by huge pages where the system
// offers them.

#include <cstddef>

// At least `bytes` of uninitialised memory, rounded up to whole 2 MB pages;
// nullptr when the system has none to give.
void* allocate_large_pages(std::size_t bytes);

// Releases memory from allocate_large_pages; nullptr is ignored.
void free_large_pages(void* memory);
