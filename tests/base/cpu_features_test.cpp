#include "base/cpu_features.h"

#include <gtest/gtest.h>

#include <string>

TEST(CpuFeatures, FastPextImpliesPext) { EXPECT_TRUE(!cpu_has_fast_pext() || cpu_has_pext()); }

TEST(CpuFeatures, BitExtractPacksTheMaskedBitsTowardsBitZero) {
  if (!cpu_has_pext()) GTEST_SKIP() << "this processor has no pext";
  const struct {
    uint64_t value, mask, packed;
  } cases[] = {{0, 0, 0},
               {~0ULL, 0, 0},
               {~0ULL, ~0ULL, ~0ULL},
               {0x8000000000000001ULL, 0x8000000000000001ULL, 0b11},
               {0x00FF00FF00FF00FFULL, 0x0F0F0F0F0F0F0F0FULL, 0x0F0F0F0F},
               {0x1234, 0xFF00, 0x12}};
  for (const auto& c : cases) EXPECT_EQ(bit_extract(c.value, c.mask), c.packed) << c.value << " " << c.mask;
}

// The processor's own answer, as the compiler's runtime reads it, agrees.
TEST(CpuFeatures, PextAsTheCompilerSeesIt) {
#if defined(__x86_64__)
  EXPECT_EQ(cpu_has_pext(), __builtin_cpu_supports("bmi2") != 0);
#else
  EXPECT_FALSE(cpu_has_pext());
#endif
}

#if defined(__x86_64__)
// The answers asked of this processor agree with the compiler's own reading of it.
TEST(CpuFeatures, ProcessorAnswersAsTheCompilerSeesThem) {
  const CpuidAnswers a = ask_processor();
  const bool intel = a.vendor_ebx == 0x756e6547 && a.vendor_edx == 0x49656e69 && a.vendor_ecx == 0x6c65746e;
  const bool amd = a.vendor_ebx == 0x68747541 && a.vendor_edx == 0x69746e65 && a.vendor_ecx == 0x444d4163;
  EXPECT_EQ(intel, __builtin_cpu_is("intel") != 0);
  EXPECT_EQ(amd, __builtin_cpu_is("amd") != 0);
  EXPECT_EQ((a.leaf1_ecx >> 20) & 1, __builtin_cpu_supports("sse4.2") != 0);
  EXPECT_EQ((a.leaf1_ecx >> 23) & 1, __builtin_cpu_supports("popcnt") != 0);
}

// A processor without what an SSE4.2 build needs is refused in one line.
TEST(CpuFeaturesDeathTest, RefusalNamesWhatIsMissingAndTheBuildToUse) {
  const CpuidAnswers old_processor{7, 0, 0, 0, 0, 1u << 23, 0};  // POPCNT, no SSE4.2
  EXPECT_EXIT(refuse_to_start_without_sse42(old_processor), testing::ExitedWithCode(1),
              "^This processor lacks SSE4.2, which this build of Ormolith needs; use "
              "ormolith-(linux|windows)-x86-64-baseline(\\.exe)? instead\\.\n$");
  refuse_to_start_without_sse42(ask_processor());  // this one runs the tests: it has them
}
#endif

// Answers of processors the engine may meet: pext is offered with leaf 7's BMI2
// bit, and fast except on AMD and Hygon before family 0x19.
TEST(CpuFeatures, AnswersDecidePext) {
  constexpr unsigned Amd[] = {0x68747541, 0x69746e65, 0x444d4163};    // "AuthenticAMD"
  constexpr unsigned Hygon[] = {0x6f677948, 0x6e65476e, 0x656e6975};  // "HygonGenuine"
  constexpr unsigned Intel[] = {0x756e6547, 0x49656e69, 0x6c65746e};  // "GenuineIntel"
  constexpr unsigned Bmi2 = 1u << 8;
  auto answers = [](const unsigned* vendor, unsigned max_leaf, unsigned eax, unsigned leaf7_ebx) {
    return CpuidAnswers{max_leaf, vendor[0], vendor[1], vendor[2], eax, 0, leaf7_ebx};
  };
  const struct {
    const char* what;
    CpuidAnswers a;
    bool pext, fast;
  } cases[] = {
      {"Intel with BMI2", answers(Intel, 0x16, 0x000906EA, Bmi2 | 1), true, true},
      {"Intel without BMI2", answers(Intel, 0x16, 0x000906EA, ~Bmi2), false, false},
      {"max leaf below 7", answers(Intel, 6, 0x000906EA, Bmi2), false, false},
      {"max leaf 7", answers(Intel, 7, 0x000906EA, Bmi2), true, true},
      {"AMD Zen 2 (0x17)", answers(Amd, 0x10, 0x00870F10, Bmi2), true, false},
      {"AMD family 0x18", answers(Amd, 0x10, 0x00900F00, Bmi2), true, false},
      {"AMD Zen 3 (0x19)", answers(Amd, 0x10, 0x00A20F10, Bmi2), true, true},
      {"AMD Zen 4 (0x19)", answers(Amd, 0x10, 0x00A60F12, Bmi2), true, true},
      {"Hygon (0x18)", answers(Hygon, 0xD, 0x00900F01, Bmi2), true, false},
      {"AMD family 6 (no extended family)", answers(Amd, 0x10, 0x00000600, Bmi2), true, false},
      {"Intel family 0xF", answers(Intel, 0x16, 0x00000F41, Bmi2), true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answers_offer_pext(c.a), c.pext) << c.what;
    EXPECT_EQ(answers_offer_fast_pext(c.a), c.fast) << c.what;
  }
  // One bit off any register of the vendor's name is another vendor.
  for (const unsigned* name : {Amd, Hygon})
    for (int reg = 0; reg < 3; ++reg) {
      unsigned vendor[] = {name[0], name[1], name[2]};
      vendor[reg] ^= 1;
      EXPECT_TRUE(answers_offer_fast_pext(answers(vendor, 0x10, 0x00870F10, Bmi2))) << reg;
    }
}

TEST(CpuFeatures, AnswersTellWhatAnSse42BuildLacks) {
  constexpr unsigned Sse42 = 1u << 20, Popcnt = 1u << 23;
  auto lacks = [](unsigned ecx) {
    const char* missing = answers_lack_sse42_build(CpuidAnswers{7, 0, 0, 0, 0, ecx, 0});
    return std::string(missing ? missing : "");
  };
  EXPECT_EQ(lacks(Sse42 | Popcnt | 1), "");
  EXPECT_EQ(lacks(Sse42), "POPCNT");
  EXPECT_EQ(lacks(Popcnt), "SSE4.2");
  EXPECT_EQ(lacks(~(Sse42 | Popcnt)), "POPCNT and SSE4.2");
}
