#include "shell/uci_loop.h"

#include <iostream>
#include <sstream>

#include "base/output_lock.h"
#include "board/notation.h"
#include "diag/bench.h"
#include "eval/eval_tables.h"
#include "shell/command_reader.h"
#include "shell/identity.h"

namespace {

// The oldest record of the moves points back to the front-end position's own root
// state, which the next `position` or `flip` overwrites while the search may still
// walk the chain for repetitions. The list the search takes over gets its own copy
// of that record instead (a deque keeps its elements in place when it grows).
void detach_from_root_state(SetupStateList& states) {
  const PositionState* root = states.front().prior;
  if (!root) return;
  states.push_front(*root);
  states[1].prior = &states.front();
}

}  // namespace

CommandLoop::CommandLoop(OptionTable& options, LoopHooks hooks, std::ostream& out, std::ostream& report)
    : options_(options), hooks_(std::move(hooks)), out_(out), report_(report) {
  pos_.set_fen(StartFen, false, main_tables());
}

CommandLoop::~CommandLoop() = default;

EvalTables* CommandLoop::main_tables() const {
  return hooks_.main_thread_tables ? hooks_.main_thread_tables() : nullptr;
}

bool CommandLoop::execute(const std::string& line) {
  std::istringstream is(line);
  std::string token;
  unbounded_search_ = false;
  if (!(is >> token)) return true;  // a blank line names no command

  if (token == "quit" || token == "stop") {
    stop_search();
    return token != "quit";
  }
  if (token == "ponderhit")
    ponderhit();
  else if (std::string depth; token == "perft" && is >> depth) {
    std::istringstream args(options_[OptionId::Hash].text_value() + " " +
                            options_[OptionId::Threads].text_value() + " " + depth + " current perft");
    run_bench(args);
  } else if (token == "key")
    write_block(out_, pos_.key_text());
  else if (token == "uci")
    uci_reply();
  else if (token == "eval")
    print_evaluation_trace();
  else if (token == "ucinewgame") {
  } else if (token == "go")
    go(is);
  else if (token == "position")
    set_position(is);
  else if (token == "setoption")
    set_option(is);
  else if (token == "flip")
    pos_.mirror();
  else if (token == "bench")
    run_bench(is);
  else if (token == "d")
    write_block(out_, pos_.describe());
  else if (token == "isready")
    answer_ready();
  else
    write_block(out_, "Unknown command: " + line);
  return true;
}

void CommandLoop::answer_ready() { write_block(out_, "readyok"); }

void CommandLoop::run(std::istream& in) {
  // While the loop waits for a search, the reader answers "isready" itself.
  CommandReader reader(in, [this] { answer_ready(); });
  reader_ = &reader;
  while (execute(reader.next_line())) {
  }
  reader_ = nullptr;
  wait_for_search();
}

void CommandLoop::wait_for_search() {
  if (hooks_.wait_for_search_finished) hooks_.wait_for_search_finished();
}

void CommandLoop::await_search(const std::function<void()>& wait) {
  // Lines are read ahead only while there is a search to end.
  if (reader_ && search_running())
    reader_->hear_stops_during(wait, [this] { return halt_running_search(); });
  else
    wait();
}

bool CommandLoop::search_running() const { return hooks_.search_running && hooks_.search_running(); }

bool CommandLoop::halt_running_search() {
  // A search that is ending already leaves the stop to whatever runs next.
  if (search_signals.stop || !search_running()) return false;
  stop_search();
  return true;
}

void CommandLoop::finish_search() {
  await_search([this] {
    if (hooks_.finish_search)
      hooks_.finish_search();
    else
      wait_for_search();
  });
}

uint64_t CommandLoop::search_for_bench(const Position& pos, const SearchLimits& limits) {
  std::unique_ptr<SetupStateList> no_states;  // the search keeps the list it holds
  hooks_.start_thinking(pos, limits, {}, no_states);
  await_search([this] { wait_for_search(); });
  return hooks_.searched_nodes();
}

void CommandLoop::uci_reply() {
  std::ostringstream reply;
  reply << "id name " << engine_identity(true) << "\n";
  options_.write_listing(reply);
  reply << "\nuciok";
  write_block(out_, reply.str());
}

void CommandLoop::set_position(std::istream& is) {
  std::string token, fen;
  is >> token;
  if (token == "startpos") {
    fen = StartFen;
    is >> token;  // normally "moves"; not compared
  } else if (token == "fen") {
    while (is >> token && token != "moves") fen += token + " ";
  } else {
    return;
  }
  // Searching a position the board cannot represent soundly would crash;
  // keep the previous one instead.
  if (auto error = fen_error(fen)) {
    write_block(out_, "info string Invalid FEN: " + *error);
    return;
  }
  pos_.set_fen(fen, options_[OptionId::UciChess960].int_value() != 0, main_tables());
  states_ = std::make_unique<SetupStateList>();
  while (is >> token) {
    Move m = uci_to_move(pos_, token);
    if (m == NoMove) break;
    pos_.make_move(m, states_->emplace_back());
  }
}

void CommandLoop::set_option(std::istream& is) {
  std::string token, name, value;
  is >> token;  // normally "name"; not compared
  while (is >> token && token != "value") name += (name.empty() ? "" : " ") + token;
  while (is >> token) value += (value.empty() ? "" : " ") + token;
  if (!options_.contains(name))
    write_block(out_, "No such option: " + name);
  else
    options_[name].assign(value);
}

void CommandLoop::go(std::istream& is) {
  SearchLimits limits;
  std::vector<Move> searchmoves;
  read_go_limits(is, pos_, limits, searchmoves);
  unbounded_search_ = limits.infinite || limits.ponder;
  if (states_ && !states_->empty()) detach_from_root_state(*states_);
  finish_search();
  if (hooks_.start_thinking) hooks_.start_thinking(pos_, limits, searchmoves, states_);
}

void CommandLoop::print_evaluation_trace() {
  if (!hooks_.eval_trace) return;
  if (!trace_tables_) trace_tables_ = std::make_unique<EvalTables>();
  write_block(out_, hooks_.eval_trace(pos_, *trace_tables_));
}

void CommandLoop::run_bench(std::istream& args) {
  // The benchmark resizes the table and the pool and starts searches of its own.
  finish_search();
  BenchContext context;
  context.set_hash_and_threads = [this](const std::string& hash, const std::string& threads) {
    options_[OptionId::Hash].assign(hash);
    options_[OptionId::Threads].assign(threads);
  };
  context.chess960 = options_[OptionId::UciChess960].int_value() != 0;
  context.clear_hash = [this] { options_[OptionId::ClearHash].assign(""); };
  if (hooks_.start_thinking && hooks_.searched_nodes)
    context.search = [this](const Position& pos, const SearchLimits& limits) {
      return search_for_bench(pos, limits);
    };
  context.owner = main_tables();
  bench(pos_, args, context, report_);
}

void CommandLoop::stop_search() {
  search_signals.stop = true;
  if (hooks_.wake_main_thread) hooks_.wake_main_thread();
}

void CommandLoop::ponderhit() {
  if (hooks_.ponderhit)
    hooks_.ponderhit();  // the pool serialises it with the driver's final wait
  else if (search_signals.stop_on_ponderhit)
    stop_search();
  else
    search_limits.ponder = 0;  // the search goes on under its normal limits
}

void command_loop(OptionTable& options, const LoopHooks& hooks, const std::string& args) {
  CommandLoop loop(options, hooks, std::cout, std::cerr);
  if (args.empty()) {
    loop.run(std::cin);
    return;
  }
  loop.execute(args);
  // Nothing could ever send the "stop" or "ponderhit" such a search waits for.
  if (hooks.release_waiting_search)
    hooks.release_waiting_search();
  else if (loop.started_unbounded_search())
    loop.execute("stop");
  loop.wait_for_search();
}
