#pragma once

// Processor hints for spin loops and memory prefetches, and what the build
// asks of the processor. The one place that knows which processor it runs on.

#include <string_view>

// Tells the processor the caller is spinning on a value another core writes.
inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Starts loading the cache line at address; the hint never faults.
inline void prefetch(const void* address) { __builtin_prefetch(address); }

// The instruction-set extension the identity names: x86-64 builds rely on
// SSE4.2 (with POPCNT); a build for a processor without it must not claim it.
#if defined(__SSE4_2__)
inline constexpr std::string_view CpuExtensionLabel = " SSE4.2";
#else
inline constexpr std::string_view CpuExtensionLabel = "";
#endif
