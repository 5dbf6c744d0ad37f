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

// What cpuid answers, as far as the choices above and the start-up check need them.
// Trivial on purpose: no inline constructor to be shared with code built for SSE4.2.
struct CpuidAnswers {
  unsigned max_leaf;                            // highest standard leaf
  unsigned vendor_ebx, vendor_edx, vendor_ecx;  // leaf 0: the vendor's name
  unsigned leaf1_eax, leaf1_ecx;                // family and model; feature bits
  unsigned leaf7_ebx;                           // extended feature bits
};

// The decisions on such answers, apart from asking the processor, so that any
// processor's answers can be tried.
bool answers_offer_pext(const CpuidAnswers& a);
bool answers_offer_fast_pext(const CpuidAnswers& a);
// The instructions of an SSE4.2 build the answers lack ("POPCNT", "SSE4.2" or
// both), or nullptr.
const char* answers_lack_sse42_build(const CpuidAnswers& a);

#if defined(__x86_64__)
// The answers of the processor the engine runs on.
CpuidAnswers ask_processor();
// Where the answers lack what an SSE4.2 build needs, ends the program with exit
// code 1 and one line on standard error naming the build to use instead.
void refuse_to_start_without_sse42(const CpuidAnswers& a);
#endif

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
