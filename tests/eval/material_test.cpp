/*
 * Checks what the material table derives from the pieces on the board: game phase, space weight,
 * imbalance, scale factors, and the choice of a specialised evaluation or scaling function. Most
 * tests build a position from a FEN, probe the table and read fields of the entry that comes back.
 * The table and the endgame registry are those of the shared test tables, so entries filled by one
 * test can still be there in the next. The registry and the phase formula are also tested
 * directly, without a probe.
 */
#include "eval/material.h"

#include <gtest/gtest.h>

#include "eval/endgames.h"
#include "eval_test_support.h"

namespace {

// The entry belongs to the shared table, so callers must not free it. The registry is passed along
// because filling an entry may pick endgame functions from it.
MaterialEntry* probe(const Position& pos) {
  return test_tables().material.probe(pos, test_tables().endgames);
}

TEST(MaterialTable, StartPosition) {
  const Position pos = position_of(StartFen);
  const MaterialEntry* e = probe(pos);
  EXPECT_EQ(e->game_phase, 128);
  EXPECT_EQ(e->space_weight, make_score(64, 0));
  EXPECT_EQ(e->imbalance, 0);
  EXPECT_EQ(e->factor[White], 64);
  EXPECT_EQ(e->factor[Black], 64);
  EXPECT_FALSE(e->has_evaluation_function());
}

// Compares pointers, not contents: the two positions differ only in the side to move, which must
// not affect where the entry is found.
TEST(MaterialTable, SideToMoveSharesTheEntry) {
  const Position w = position_of("r3k3/8/8/8/8/8/4PP2/R2QK3 w - - 0 1");
  const Position b = position_of("r3k3/8/8/8/8/8/4PP2/R2QK3 b - - 0 1");
  EXPECT_EQ(probe(w), probe(b));
}

TEST(MaterialTable, ImbalanceIsZeroWhenSymmetricAndSignedOtherwise) {
  EXPECT_EQ(probe(position_of("r1b1k2r/pp3ppp/8/8/8/8/PP3PPP/R1B1K2R w - - 0 1"))->imbalance, 0);
  // The bishop pair is worth something; swapping colours negates the imbalance.
  const int pair = probe(position_of("4k3/pppp4/8/8/8/8/PPPP4/2BBK3 w - - 0 1"))->imbalance;
  const int mirrored = probe(position_of("2bbk3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1"))->imbalance;
  // Without this check the negation below would also hold if both imbalances were 0.
  EXPECT_NE(pair, 0);
  EXPECT_EQ(pair, -mirrored);
}

TEST(MaterialTable, GenericEndgameFunctions) {
  test_tables().material.clear();  // the lone-minor entry keeps the side to move that filled it
  // clang-format off
  struct Case {
    const char* fen;
    // Compared by address, so each accessor must return the same instance on every call; nullptr
    // means the ordinary evaluation is used.
    const EndgameFunction* expected;
  } cases[] = {
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", kmmkm_endgame(White)},    // bare kings
    {"4k3/8/8/8/8/8/8/4KB2 b - - 0 1", kmmkm_endgame(Black)},   // side to move's instance
    {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", kxk_endgame(White)},     // KRK
    {"4k3/8/8/8/8/8/8/RQ2K3 b - - 0 1", kxk_endgame(White)},
    {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1", kxk_endgame(Black)},
    {"4k3/8/8/8/8/8/PP6/R3K3 w - - 0 1", kxk_endgame(White)},   // pawns on the strong side only
    {"2n1k3/8/8/8/8/8/8/1B2K1N1 w - - 0 1", kmmkm_endgame(White)},
    {"1nn1k3/8/8/8/8/8/8/1B2K3 w - - 0 1", kmmkm_endgame(White)},
    {"2n1k3/8/8/8/8/8/8/1B2KNN1 w - - 0 1", nullptr},  // three minors against one: played on
    {"1nb1kn2/8/8/8/8/8/8/4K1N1 w - - 0 1", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(probe(position_of(c.fen))->evaluation_function, c.expected) << c.fen;
}

TEST(MaterialTable, RegistryAnswersBeforeGenericRules) {
  // KNNK would otherwise be a lone-king ending.
  const MaterialEntry* knnk = probe(position_of("4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1"));
  // A fatal assertion, because the lines below dereference the pointer.
  ASSERT_TRUE(knnk->has_evaluation_function());
  EXPECT_NE(knnk->evaluation_function, kxk_endgame(White));
  EXPECT_EQ(knnk->evaluation_function->strong_side(), White);

  const MaterialEntry* kbbkn = probe(position_of("4k3/8/8/8/8/8/8/1n2K1bb b - - 0 1"));
  ASSERT_TRUE(kbbkn->has_evaluation_function());
  EXPECT_EQ(kbbkn->evaluation_function->strong_side(), Black);

  // King, rook and pawn against king and rook: scaling for the pawn side only.
  const MaterialEntry* krpkr = probe(position_of("4k3/8/8/8/8/8/r3P3/R3K3 w - - 0 1"));
  EXPECT_FALSE(krpkr->has_evaluation_function());
  ASSERT_NE(krpkr->scaling_function[White], nullptr);
  EXPECT_EQ(krpkr->scaling_function[White]->strong_side(), White);
  EXPECT_EQ(krpkr->scaling_function[Black], nullptr);
  EXPECT_EQ(krpkr->imbalance, 0);
  EXPECT_EQ(krpkr->space_weight, 0);
}

TEST(EndgameRegistry, EveryCodeIsRegisteredForBothStrongSides) {
  const EndgameRegistry& registry = test_tables().endgames;
  // For each code the colour passed to the key is the strong side, so every ending needs two
  // registrations.
  for (const char* code : {"KPK", "KNNK", "KBNK", "KRKP", "KRKB", "KRKN", "KQKP", "KQKR", "KBBKN"})
    for (Color c : {White, Black}) {
      const EndgameFunction* f = registry.find_evaluation(material_key_of_code(code, c));
      ASSERT_NE(f, nullptr) << code;
      EXPECT_EQ(f->strong_side(), c) << code;
      EXPECT_EQ(registry.find_scaling(material_key_of_code(code, c)), nullptr) << code;
    }
  for (const char* code : {"KNPK", "KNPKB", "KRPKR", "KRPKB", "KBPKB", "KBPKN", "KBPPKB", "KRPPKRP"})
    for (Color c : {White, Black}) {
      const ScalingFunction* f = registry.find_scaling(material_key_of_code(code, c));
      ASSERT_NE(f, nullptr) << code;
      EXPECT_EQ(f->strong_side(), c) << code;
    }
  // KRK is left to the generic lone-king rule, which GenericEndgameFunctions checks.
  EXPECT_EQ(registry.find_evaluation(material_key_of_code("KRK", White)), nullptr);
}

TEST(MaterialTable, GenericScalingFunctions) {
  const MaterialEntry* kbpk = probe(position_of("4k3/8/8/8/8/8/P7/2B1K3 w - - 0 1"));
  EXPECT_EQ(kbpk->scaling_function[White], kbpsk_scaling(White));
  EXPECT_EQ(kbpk->scaling_function[Black], nullptr);

  const MaterialEntry* kqkrp = probe(position_of("4k3/3pr3/8/8/8/8/8/3QK3 w - - 0 1"));
  EXPECT_EQ(kqkrp->scaling_function[White], kqkrps_scaling(White));
  // The colours of the previous case swapped: the function moves to Black's slot, since it belongs
  // to the side with the queen.
  const MaterialEntry* krpkq = probe(position_of("3qk3/8/8/8/8/8/3PR3/4K3 w - - 0 1"));
  EXPECT_EQ(krpkq->scaling_function[Black], kqkrps_scaling(Black));
  EXPECT_EQ(krpkq->scaling_function[White], nullptr);

  const MaterialEntry* kppk = probe(position_of("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1"));
  EXPECT_EQ(kppk->scaling_function[White], kpsk_scaling(White));
  EXPECT_EQ(kppk->scaling_function[Black], nullptr);

  // With pawns on both sides and no pieces, either side may be the one to scale, so both slots are
  // filled.
  const MaterialEntry* kpkp = probe(position_of("4k3/p7/8/8/8/8/7P/4K3 w - - 0 1"));
  EXPECT_EQ(kpkp->scaling_function[White], kpkp_scaling(White));
  EXPECT_EQ(kpkp->scaling_function[Black], kpkp_scaling(Black));
}

TEST(MaterialTable, PawnlessScaleFactors) {
  struct Case {
    const char* fen;
    // Expected factors out of 64, where 64 leaves the score unscaled; 12 keeps 12/64 of the
    // endgame half. The two sides' factors can differ in one entry.
    int white, black;
  } cases[] = {
      {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0},      // equal material
      {"r3k3/8/8/8/8/8/8/R3K1N1 w - - 0 1", 6, 6},    // an extra knight: no bishop, 6
      {"r3k3/8/8/8/8/8/8/R3KB2 w - - 0 1", 12, 6},    // an extra bishop: 12
      {"r3k3/8/8/8/8/8/8/R1B1KB2 w - - 0 1", 64, 6},  // too far ahead to scale
  };
  for (const Case& c : cases) {
    const MaterialEntry* e = probe(position_of(c.fen));
    EXPECT_EQ(e->factor[White], c.white) << c.fen;
    EXPECT_EQ(e->factor[Black], c.black) << c.fen;
  }
}

// The phase rises linearly from 0 at 3998 to 128 at 15581, a span of 11583, and stays at 128 above
// that.
TEST(MaterialTable, GamePhaseFormula) {
  EXPECT_EQ(phase_of_material(15581), 128);
  EXPECT_EQ(phase_of_material(16734), 128);
  EXPECT_EQ(phase_of_material(3998), 0);
  // One unit below the upper limit: 11582 * 128 / 11583 is just under 128, and integer division
  // drops it to 127.
  EXPECT_EQ(phase_of_material(15580), 127);
  // 4002 * 128 / 11583 truncates to 44.
  EXPECT_EQ(phase_of_material(8000), (8000 - 3998) * 128 / 11583);
}

}  // namespace
