#pragma once

// What the processor the engine runs on offers, asked once with cpuid. The
// same source also refuses, before any other code runs, to start a build on a
// processor that lacks the instructions the build was compiled to use.

#include <cstdint>

// True where `pext` (BMI2) exists and runs at full speed: not on the AMD
// processors before Zen 3, which execute it as slow microcode.
bool cpu_has_fast_pext();
// True where `pext` exists at all, slow or not.
bool cpu_has_pext();

// Parallel bit extract: the bits of `value` under `mask`, packed towards bit 0.
// Only to be called where cpu_has_pext() holds.
inline uint64_t bit_extract(uint64_t value, uint64_t mask) {
#if defined(__x86_64__)
  uint64_t packed;
  // Written in assembly so that callers need not be compiled for BMI2.
  asm("pextq %2, %1, %0" : "=r"(packed) : "r"(value), "rm"(mask));
  return packed;
#else
  uint64_t packed = 0;
  for (uint64_t bit = 1; mask; mask &= mask - 1, bit <<= 1)
    if (value & mask & -mask) packed |= bit;
  return packed;
#endif
}
