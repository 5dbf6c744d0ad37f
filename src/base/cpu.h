#pragma once

// Processor hints for spin loops and memory prefetches.

// Tells the processor the caller is spinning on a value another core writes.
inline void cpu_pause() { __builtin_ia32_pause(); }

// Starts loading the cache line at address; the hint never faults.
inline void prefetch(const void* address) { __builtin_prefetch(address); }
