#include "base/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(LargePages, BlocksAreHugePageAlignedAndWholeSizeWritable) {
  for (const std::size_t bytes : {std::size_t(1), std::size_t(840 * 1024), std::size_t(3 * 1024 * 1024)}) {
    void* memory = allocate_large_pages(bytes);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % (2 * 1024 * 1024), 0u);
    std::memset(memory, 0xA5, bytes);
    EXPECT_EQ(static_cast<unsigned char*>(memory)[bytes - 1], 0xA5);
    free_large_pages(memory);
  }
  free_large_pages(nullptr);
}
