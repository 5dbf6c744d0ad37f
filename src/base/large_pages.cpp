#include "base/large_pages.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t HugePageSize = 2 * 1024 * 1024;

}  // namespace

void* allocate_large_pages(std::size_t bytes) {
  const std::size_t size = (bytes + HugePageSize - 1) / HugePageSize * HugePageSize;
  void* memory = std::aligned_alloc(HugePageSize, size);
  if (!memory) return nullptr;
#if defined(MADV_HUGEPAGE)
  madvise(memory, size, MADV_HUGEPAGE);
#endif
  return memory;
}

void free_large_pages(void* memory) { std::free(memory); }
