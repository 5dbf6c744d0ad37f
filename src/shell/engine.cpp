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
    worker_pool.run_when_idle([weights] { init_eval_weights(weights); });
  };
  h.thread_options = [](const EngineOption&) {
    ThreadOptions options = thread_options_from(option_table);
    worker_pool.run_when_idle([options] { worker_pool.read_thread_options(options); });
  };
  h.hash_resize = [](const EngineOption& o) {
    int megabytes = o.int_value();
    worker_pool.run_when_idle([megabytes] { transposition_table.resize(uint64_t(megabytes)); });
  };
  h.hash_clear = [](const EngineOption&) { worker_pool.run_when_idle([] { transposition_table.clear(); }); };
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
  transposition_table.resize(uint64_t(option_table["Hash"].int_value()));
}

void stop_engine() { worker_pool.exit_pool(); }

std::string argument_string(int argc, const char* const argv[]) {
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + " ";
  return args;
}

SearchOptions search_options_from(const OptionTable& o) {
  SearchOptions s;
  s.contempt_factor = o["Contempt Factor"].int_value();
  s.analyse_mode = o["UCI_AnalyseMode"].int_value() != 0;
  s.multi_pv = o["MultiPV"].int_value();
  s.show_wdl = o["UCI_ShowWDL"].int_value() != 0;
  // A rating asked for with UCI_LimitStrength overrides Skill Level.
  SkillSetting skill{o["Skill Level"].int_value(), level_weakness(o["Skill Level"].int_value())};
  if (o["UCI_LimitStrength"].int_value()) skill = skill_setting_for_elo(o["UCI_Elo"].int_value());
  s.skill_level = skill.level;
  s.skill_weakness = skill.weakness;
  s.idle_threads_sleep = o["Idle Threads Sleep"].int_value() != 0;
  s.own_book = o["OwnBook"].int_value() != 0;
  s.book_file = o["Book File"].text_value();
  s.best_book_move = o["Best Book Move"].int_value() != 0;
  s.write_search_log = o["Write Search Log"].int_value() != 0;
  s.search_log_filename = o["Search Log Filename"].text_value();
  s.time.emergency_move_horizon = o["Emergency Move Horizon"].int_value();
  s.time.emergency_base_time = o["Emergency Base Time"].int_value();
  s.time.emergency_move_time = o["Emergency Move Time"].int_value();
  s.time.minimum_thinking_time = o["Minimum Thinking Time"].int_value();
  s.time.slow_mover = o["Slow Mover"].int_value();
  s.time.ponder = o["Ponder"].int_value() != 0;
  return s;
}

EvalWeightOptions eval_weight_options_from(const OptionTable& o) {
  EvalWeightOptions w;
  w.mobility_mg = o["Mobility (Midgame)"].int_value();
  w.mobility_eg = o["Mobility (Endgame)"].int_value();
  w.pawn_structure_mg = o["Pawn Structure (Midgame)"].int_value();
  w.pawn_structure_eg = o["Pawn Structure (Endgame)"].int_value();
  w.passed_pawns_mg = o["Passed Pawns (Midgame)"].int_value();
  w.passed_pawns_eg = o["Passed Pawns (Endgame)"].int_value();
  w.space = o["Space"].int_value();
  w.aggressiveness = o["Aggressiveness"].int_value();
  w.cowardice = o["Cowardice"].int_value();
  w.analyse_mode = o["UCI_AnalyseMode"].int_value() != 0;
  return w;
}

ThreadOptions thread_options_from(const OptionTable& o) {
  ThreadOptions t;
  t.threads = o["Threads"].int_value();
  t.min_split_depth = o["Min Split Depth"].int_value();
  t.max_threads_per_split_point = o["Max Threads per Split Point"].int_value();
  return t;
}

int run_engine(int argc, const char* const argv[]) {
  prepare_console_input();
  // The only text written without the output lock: no other thread exists yet.
  std::cout << engine_identity(false) << std::endl;
  start_engine();
  command_loop(option_table, worker_pool, argument_string(argc, argv));
  stop_engine();
  return 0;
}
