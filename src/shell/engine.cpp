#include "shell/engine.h"

#include <iostream>

#include "base/platform.h"
#include "board/position.h"
#include "diag/debug_log.h"
#include "eval/eval_weights.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "search/search.h"
#include "search/transposition.h"
#include "shell/identity.h"
#include "shell/uci_loop.h"
#include "threads/pool.h"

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
  transposition_table.resize(uint64_t(option_values(option_table).hash_megabytes));
}

void stop_engine() { worker_pool.exit_pool(); }

std::string argument_string(int argc, const char* const argv[]) {
  std::string args;
  for (int i = 1; i < argc; ++i) args += std::string(argv[i]) + " ";
  return args;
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
