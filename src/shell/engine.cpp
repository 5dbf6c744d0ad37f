#include "shell/engine.h"

#include <iostream>

#include "base/platform.h"
#include "board/position.h"
#include "diag/debug_log.h"
#include "eval/eval_weights.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/transposition.h"
#include "shell/identity.h"
#include "shell/uci_loop.h"

namespace {

// The option table of the process: filled once at start-up, changed only by
// the command loop's thread.
OptionTable option_table;

OptionHandlers option_handlers() {
  OptionHandlers h;
  h.debug_log = [](const EngineOption& o) { start_debug_log(o.int_value() != 0); };
  // Weights, threads and the table must not change under a running search: the
  // pool applies these as soon as no search runs, with the values of now.
  h.eval_weights = [](const EngineOption&) {
    EvalWeightOptions weights = eval_weight_options_from(option_table);
    worker_pool.run_when_idle(WorkerPool::IdleAction::EvalWeights, [weights] { init_eval_weights(weights); });
  };
  h.thread_options = [](const EngineOption&) {
    ThreadOptions options = thread_options_from(option_table);
    worker_pool.run_when_idle(WorkerPool::IdleAction::ThreadOptions,
                              [options] { worker_pool.read_thread_options(options); });
  };
  h.hash_resize = [](const EngineOption& o) {
    int megabytes = o.int_value();
    worker_pool.run_when_idle(WorkerPool::IdleAction::HashResize,
                              [megabytes] { transposition_table.resize(uint64_t(megabytes)); });
  };
  h.hash_clear = [](const EngineOption&) {
    worker_pool.run_when_idle(WorkerPool::IdleAction::HashClear, [] { transposition_table.clear(); });
  };
  return h;
}

}  // namespace

OptionTable& engine_options() { return option_table; }

void start_engine() {
  register_options(option_table, option_handlers());
  init_board();  // bitboards and attack tables, then keys and placement table
  build_kpk_bitbase();
  init_search_tables();
  init_pawn_bonuses();
  init_eval_weights(eval_weight_options_from(option_table));
  worker_pool.init_pool(thread_options_from(option_table));
  // Until the main thread first idles, the pool counts as searching and would
  // hold back the option handlers of the first commands.
  worker_pool.wait_for_search_finished();
  transposition_table.resize(uint64_t(option_table[OptionId::Hash].int_value()));
}

void stop_engine() { worker_pool.exit_pool(); }

std::string argument_string(int argc, const char* const argv[]) {
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + " ";
  return args;
}

SearchOptions search_options_from(const OptionTable& o, int64_t control_ms) {
  SearchOptions s;
  s.contempt_factor = o[OptionId::ContemptFactor].int_value();
  s.analyse_mode = o[OptionId::UciAnalyseMode].int_value() != 0;
  s.multi_pv = o[OptionId::MultiPv].int_value();
  s.show_wdl = o[OptionId::UciShowWdl].int_value() != 0;
  // A rating asked for with UCI_LimitStrength overrides Skill Level.
  SkillSetting skill{o[OptionId::SkillLevel].int_value(),
                     level_weakness(o[OptionId::SkillLevel].int_value())};
  if (o[OptionId::UciLimitStrength].int_value())
    skill = skill_setting_for_elo(o[OptionId::UciElo].int_value(), control_ms);
  s.skill_level = skill.level;
  s.skill_weakness = skill.weakness;
  s.idle_threads_sleep = o[OptionId::IdleThreadsSleep].int_value() != 0;
  s.own_book = o[OptionId::OwnBook].int_value() != 0;
  s.book_file = o[OptionId::BookFile].text_value();
  s.best_book_move = o[OptionId::BestBookMove].int_value() != 0;
  s.write_search_log = o[OptionId::WriteSearchLog].int_value() != 0;
  s.search_log_filename = o[OptionId::SearchLogFilename].text_value();
  s.time.emergency_move_horizon = o[OptionId::EmergencyMoveHorizon].int_value();
  s.time.emergency_base_time = o[OptionId::EmergencyBaseTime].int_value();
  s.time.emergency_move_time = o[OptionId::EmergencyMoveTime].int_value();
  s.time.minimum_thinking_time = o[OptionId::MinimumThinkingTime].int_value();
  s.time.slow_mover = o[OptionId::SlowMover].int_value();
  s.time.ponder = o[OptionId::Ponder].int_value() != 0;
  return s;
}

EvalWeightOptions eval_weight_options_from(const OptionTable& o) {
  EvalWeightOptions w;
  w.mobility_mg = o[OptionId::MobilityMidgame].int_value();
  w.mobility_eg = o[OptionId::MobilityEndgame].int_value();
  w.pawn_structure_mg = o[OptionId::PawnStructureMidgame].int_value();
  w.pawn_structure_eg = o[OptionId::PawnStructureEndgame].int_value();
  w.passed_pawns_mg = o[OptionId::PassedPawnsMidgame].int_value();
  w.passed_pawns_eg = o[OptionId::PassedPawnsEndgame].int_value();
  w.space = o[OptionId::Space].int_value();
  w.aggressiveness = o[OptionId::Aggressiveness].int_value();
  w.cowardice = o[OptionId::Cowardice].int_value();
  w.analyse_mode = o[OptionId::UciAnalyseMode].int_value() != 0;
  return w;
}

ThreadOptions thread_options_from(const OptionTable& o) {
  ThreadOptions t;
  t.threads = o[OptionId::Threads].int_value();
  t.min_split_depth = o[OptionId::MinSplitDepth].int_value();
  t.max_threads_per_split_point = o[OptionId::MaxThreadsPerSplitPoint].int_value();
  return t;
}

int run_engine(int argc, const char* const argv[]) {
  prepare_console_input();
  prepare_console_output();
  // The only text written without the output lock: no other thread exists yet.
  std::cout << engine_identity(false) << std::endl;
  start_engine();
  command_loop(option_table, worker_pool, argument_string(argc, argv));
  stop_engine();
  return 0;
}
