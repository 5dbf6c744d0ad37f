#include "base/large_pages.h"

#if defined(_WIN32)

#include <windows.h>

namespace {

// Large pages need the "Lock pages in memory" right (SeLockMemoryPrivilege),
// which an administrator grants per user and a process must switch on in its
// token. Without it, or when the system has no large pages left, the block
// comes from ordinary pages: the engine plays the same either way.
void* allocate_windows_large_pages(std::size_t bytes) {
  const std::size_t page = GetLargePageMinimum();
  if (page == 0) return nullptr;

  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return nullptr;
  void* memory = nullptr;
  TOKEN_PRIVILEGES wanted{};
  TOKEN_PRIVILEGES previous{};
  DWORD previous_size = sizeof(previous);
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // AdjustTokenPrivileges succeeds without granting a right the user lacks;
  // only ERROR_SUCCESS says the right is really on.
  if (LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &wanted.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(previous), &previous, &previous_size) &&
      GetLastError() == ERROR_SUCCESS) {
    const std::size_t size = (bytes + page - 1) / page * page;
    memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
    // The right is needed only while the pages are allocated.
    AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
  }
  CloseHandle(token);
  return memory;
}

}  // namespace

void* allocate_large_pages(std::size_t bytes) {
  if (void* memory = allocate_windows_large_pages(bytes)) return memory;
  // Ordinary pages, aligned to the 64 KB allocation granularity.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_large_pages(void* memory) {
  if (memory) VirtualFree(memory, 0, MEM_RELEASE);
}

#else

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

#endif
