#pragma once

// The process-wide tables a search needs, built in the engine's start-up order,
// for tests that search in-process instead of through the executable.

#include "board/position.h"
#include "eval/eval_weights.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "search/search.h"

inline void init_engine_tables() {
  init_board();
  build_kpk_bitbase();
  init_search_tables();
  init_pawn_bonuses();
  init_eval_weights(EvalWeightOptions{});
}
