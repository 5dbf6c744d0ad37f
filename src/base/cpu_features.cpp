// Built without SSE4.2, POPCNT and link-time optimisation (see CMakeLists.txt):
// the check below runs on processors that lack them, so nothing here may use
// those instructions or be merged into code that does. Plain C only: an inline
// C++ function instantiated here could be swapped by the linker for a copy
// compiled with the build's full instruction set.

#include "base/cpu_features.h"

#include <cstdio>
#include <cstdlib>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__)

struct CpuidRegisters {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidRegisters cpuid(unsigned leaf) {
  CpuidRegisters r;
  if (!__get_cpuid_count(leaf, 0, &r.eax, &r.ebx, &r.ecx, &r.edx)) r = CpuidRegisters{};
  return r;
}

bool has_bmi2() { return __get_cpuid_max(0, nullptr) >= 7 && (cpuid(7).ebx & bit_BMI2); }

// AMD and Hygon processors before family 0x19 (Zen 3) microcode pext.
bool pext_is_microcoded() {
  const CpuidRegisters vendor = cpuid(0);
  const bool amd_like = (vendor.ebx == 0x68747541 && vendor.edx == 0x69746e65 && vendor.ecx == 0x444d4163) ||
                        (vendor.ebx == 0x6f677948 && vendor.edx == 0x6e65476e && vendor.ecx == 0x656e6975);
  const unsigned eax = cpuid(1).eax;
  const unsigned base_family = (eax >> 8) & 0xF;
  const unsigned family = base_family == 0xF ? base_family + ((eax >> 20) & 0xFF) : base_family;
  return amd_like && family < 0x19;
}

#endif

#if defined(__x86_64__) && defined(ORMOLITH_NEEDS_SSE42)

// Which of the instructions a build compiled for SSE4.2 relies on are missing.
const char* missing_features() {
  const unsigned ecx = cpuid(1).ecx;
  const bool popcnt = ecx & bit_POPCNT, sse42 = ecx & bit_SSE4_2;
  if (popcnt && sse42) return nullptr;
  return !popcnt && !sse42 ? "POPCNT and SSE4.2" : !popcnt ? "POPCNT" : "SSE4.2";
}

#if defined(_WIN32)
constexpr const char BaselineBuild[] = "ormolith-windows-x86-64-baseline.exe";
#else
constexpr const char BaselineBuild[] = "ormolith-linux-x86-64-baseline";
#endif

void refuse_missing_features() {
  if (const char* missing = missing_features()) {
    std::fprintf(stderr, "This processor lacks %s, which this build of Ormolith needs; use %s instead.\n",
                 missing, BaselineBuild);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

#if defined(_WIN32)
// Before every other constructor of the program.
__attribute__((constructor(101))) void check_processor() { refuse_missing_features(); }
#else
// Run by the loader before every static constructor of the program.
void check_processor(int, char**, char**) { refuse_missing_features(); }
__attribute__((section(".preinit_array"), used)) void (*check_processor_entry)(int, char**,
                                                                               char**) = check_processor;
#endif

#endif

}  // namespace

#if defined(__x86_64__)
bool cpu_has_pext() { return has_bmi2(); }
bool cpu_has_fast_pext() { return has_bmi2() && !pext_is_microcoded(); }
#else
bool cpu_has_pext() { return false; }
bool cpu_has_fast_pext() { return false; }
#endif
