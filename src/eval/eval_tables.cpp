/*
 * Backs heap-allocated EvalTables with large pages and reports a null allocation as
 * std::bad_alloc.
 */
#include "eval/eval_tables.h"

#include <new>

#include "base/large_pages.h"

void* EvalTables::operator new(std::size_t size) {
  void* memory = allocate_large_pages(size);
  if (!memory) throw std::bad_alloc();
  return memory;
}

void EvalTables::operator delete(void* memory) noexcept { free_large_pages(memory); }
