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

// Feature bits, as the processor manuals number them.
constexpr unsigned Leaf7EbxBmi2 = 1u << 8;
constexpr unsigned Leaf1EcxSse42 = 1u << 20, Leaf1EcxPopcnt = 1u << 23;

// AMD and Hygon processors before family 0x19 (Zen 3) microcode pext.
bool pext_is_microcoded(const CpuidAnswers& a) {
  const bool amd = a.vendor_ebx == 0x68747541 && a.vendor_edx == 0x69746e65 && a.vendor_ecx == 0x444d4163;
  const bool hygon = a.vendor_ebx == 0x6f677948 && a.vendor_edx == 0x6e65476e && a.vendor_ecx == 0x656e6975;
  const unsigned base_family = (a.leaf1_eax >> 8) & 0xF;
  const unsigned family = base_family == 0xF ? base_family + ((a.leaf1_eax >> 20) & 0xFF) : base_family;
  return (amd || hygon) && family < 0x19;
}

}  // namespace

#if defined(__x86_64__)

CpuidAnswers ask_processor() {
  CpuidAnswers a{};
  unsigned eax, ebx, ecx, edx;
  a.max_leaf = __get_cpuid_max(0, nullptr);
  if (__get_cpuid_count(0, 0, &eax, &ebx, &ecx, &edx))
    a.vendor_ebx = ebx, a.vendor_edx = edx, a.vendor_ecx = ecx;
  if (__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx)) a.leaf1_eax = eax, a.leaf1_ecx = ecx;
  if (a.max_leaf >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) a.leaf7_ebx = ebx;
  return a;
}

namespace {
#if defined(_WIN32)
constexpr const char BaselineBuild[] = "ormolith-windows-x86-64-baseline.exe";
#else
constexpr const char BaselineBuild[] = "ormolith-linux-x86-64-baseline";
#endif
}  // namespace

void refuse_to_start_without_sse42(const CpuidAnswers& a) {
  if (const char* missing = answers_lack_sse42_build(a)) {
    std::fprintf(stderr, "This processor lacks %s, which this build of Ormolith needs; use %s instead.\n",
                 missing, BaselineBuild);
    std::fflush(stderr);
    std::_Exit(1);
  }
}

#endif

#if defined(__x86_64__) && defined(ORMOLITH_NEEDS_SSE42)

namespace {

void refuse_missing_features() { refuse_to_start_without_sse42(ask_processor()); }

#if defined(_WIN32)
// Before every other constructor of the program.
__attribute__((constructor(101))) void check_processor() { refuse_missing_features(); }
#else
// Run by the loader before every static constructor of the program.
void check_processor(int, char**, char**) { refuse_missing_features(); }
__attribute__((section(".preinit_array"), used)) void (*check_processor_entry)(int, char**,
                                                                               char**) = check_processor;
#endif

}  // namespace

#endif

bool answers_offer_pext(const CpuidAnswers& a) { return a.max_leaf >= 7 && (a.leaf7_ebx & Leaf7EbxBmi2); }

bool answers_offer_fast_pext(const CpuidAnswers& a) {
  return answers_offer_pext(a) && !pext_is_microcoded(a);
}

const char* answers_lack_sse42_build(const CpuidAnswers& a) {
  const bool popcnt = a.leaf1_ecx & Leaf1EcxPopcnt, sse42 = a.leaf1_ecx & Leaf1EcxSse42;
  if (popcnt && sse42) return nullptr;
  return !popcnt && !sse42 ? "POPCNT and SSE4.2" : !popcnt ? "POPCNT" : "SSE4.2";
}

#if defined(__x86_64__)
bool cpu_has_pext() { return answers_offer_pext(ask_processor()); }
bool cpu_has_fast_pext() { return answers_offer_fast_pext(ask_processor()); }
#else
bool cpu_has_pext() { return false; }
bool cpu_has_fast_pext() { return false; }
#endif
