/*
 * Tests the large-page allocator through allocate_large_pages and free_large_pages. Each block
 * must start on a 2 MiB boundary and be writable over the requested size; where glibc or Linux can
 * tell more, the block must also span whole pages and be marked for huge pages by the kernel.
 * Every successful allocation is freed in the same test.
 */
#include "base/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

TEST(LargePages, BlocksAreHugePageAlignedAndWholeSizeWritable) {
  for (const std::size_t bytes : {std::size_t(1), std::size_t(840 * 1024), std::size_t(3 * 1024 * 1024)}) {
    void* memory = allocate_large_pages(bytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % (2 * 1024 * 1024), 0u);
    std::memset(memory, 0xA5, bytes);
    EXPECT_EQ(static_cast<unsigned char*>(memory)[bytes - 1], 0xA5);
    free_large_pages(memory);
  }
  // Null must be accepted, so callers may free without testing the pointer first.
  free_large_pages(nullptr);
}

#if defined(__GLIBC__)
// The block holds the whole request, rounded up to whole huge pages, for sizes just
// past a page boundary too.
TEST(LargePages, BlocksRoundUpToWholeHugePages) {
  constexpr std::size_t Page = 2 * 1024 * 1024;
  for (const std::size_t bytes : {Page - 1, Page, Page + 1, 2 * Page + 1}) {
    void* memory = allocate_large_pages(bytes);
    ASSERT_NE(memory, nullptr);
    // Adding Page - 1 before the integer division rounds up: Page - 1 gives one page, Page + 1
    // gives two, and 2 * Page + 1 gives three.
    EXPECT_GE(malloc_usable_size(memory), (bytes + Page - 1) / Page * Page) << bytes;
    free_large_pages(memory);
  }
}
#endif

#if defined(__linux__)
// Where the kernel has transparent huge pages, the block's mapping asks for them.
TEST(LargePages, BlocksAskTheKernelForHugePages) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "no transparent huge pages";
  constexpr std::size_t Bytes = 4 * 1024 * 1024;
  void* memory = allocate_large_pages(Bytes);
  ASSERT_NE(memory, nullptr);
  const auto at = reinterpret_cast<std::uintptr_t>(memory);
  std::ifstream maps("/proc/self/smaps");
  bool inside = false, asked = false;
  for (std::string line; std::getline(maps, line);) {
    unsigned long from, to;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2)  // a mapping's first line
      inside = from <= at && at < to;
    else if (inside && line.rfind("VmFlags:", 0) == 0)
      asked = line.find(" hg") != std::string::npos;
  }
  // The block is released only after smaps has been read, because its mapping must still exist to
  // be found there.
  free_large_pages(memory);
  EXPECT_TRUE(asked);
}
#endif
