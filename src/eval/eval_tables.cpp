#include "eval/eval_tables.h"

#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t HugePageSize = 2 * 1024 * 1024;

}  // namespace

void* EvalTables::operator new(std::size_t size) {
  const std::size_t rounded = (size + HugePageSize - 1) / HugePageSize * HugePageSize;
  void* memory = std::aligned_alloc(HugePageSize, rounded);
  if (!memory) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  madvise(memory, rounded, MADV_HUGEPAGE);
#endif
  return memory;
}

void EvalTables::operator delete(void* memory) noexcept { std::free(memory); }
