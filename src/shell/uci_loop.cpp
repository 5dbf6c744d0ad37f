/*
 * Executes text commands against one position, the option table and the search control. run feeds
 * execute with lines from a CommandReader until a command returns false, while command_loop can
 * instead execute a single command and wait for its search. The position command sets pos_ and
 * collects the played states in states_, which the next go hands over to the search. Work that has
 * to wait for a search goes through await_search, so that a stop is still heard meanwhile.
 */
#include "shell/uci_loop.h"

#include <iostream>
#include <sstream>

#include "base/output_lock.h"
#include "board/notation.h"
#include "diag/bench.h"
#include "eval/eval_tables.h"
#include "search/search_limits.h"
#include "shell/command_reader.h"
#include "shell/go_limits.h"
#include "shell/identity.h"
#include "shell/search_start.h"
#include "shell/uci_report.h"

namespace {

// Input echoed back may hold control bytes (a NUL, a terminal escape) that must
// not reach the controller raw: each is shown as \xHH. Printable text, UTF-8
// included, stays as it is.
std::string printable(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tested as unsigned: where char is signed, the bytes of UTF-8 text are negative and would
    // fall below 0x20.
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    shown += "\\x";
    // High half first: the escape byte, 27, comes out as \x1B.
    shown += digits[byte >> 4];
    shown += digits[byte & 15];
  }
  return shown;
}

}  // namespace

CommandLoop::CommandLoop(OptionTable& options, SearchControl& control, std::ostream& out,
                         std::ostream& report)
    : options_(options), control_(control), out_(out), report_(report) {
  // Gives go, eval and d a position to work on before any position command arrives.
  pos_.set_fen(StartFen, false, control_.main_thread_tables());
}

CommandLoop::~CommandLoop() = default;

bool CommandLoop::execute(const std::string& line) {
  std::istringstream is(line);
  std::string token;
  if (!(is >> token)) return true;  // a blank line names no command

  // Both end a running search; only quit returns false, which ends the loop in run.
  if (token == "quit" || token == "stop") {
    control_.stop_search();
    return token != "quit";
  }
  if (token == "ponderhit")
    control_.ponderhit();
  else if (std::string depth; token == "perft" && is >> depth) {
    // Rewrites the command as bench arguments: with Hash 32 and Threads 1, "perft 5" becomes "32 1
    // 5 current perft". Without a depth the condition above fails and the line is answered as
    // unknown.
    std::istringstream args(options_[OptionId::Hash].text_value() + " " +
                            options_[OptionId::Threads].text_value() + " " + depth + " current perft");
    run_bench(args);
  } else if (token == "key")
    write_block(out_, pos_.key_text());
  else if (token == "uci")
    uci_reply();
  else if (token == "eval")
    print_evaluation_trace();
  else if (token == "ucinewgame")
    game_control_.new_game();
  else if (token == "go")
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
    write_block(out_, "Unknown command: " + printable(line));
  return true;
}

void CommandLoop::answer_ready() { write_block(out_, "readyok"); }

void CommandLoop::run(std::istream& in) {
  // While the loop waits for a search, the reader answers "isready" itself.
  CommandReader reader(in, [this] { answer_ready(); });
  // Set only while the local reader exists. hear_stops_during tests it, and a single command from
  // the arguments runs with none.
  reader_ = &reader;
  while (execute(reader.next_line())) {
  }
  reader_ = nullptr;
  wait_for_search();
}

void CommandLoop::wait_for_search() { control_.wait_for_search_finished(); }

// wait blocks until the work is done; halt is called for a stop and returns whether there was
// anything left to end.
void CommandLoop::hear_stops_during(const std::function<void()>& wait, const std::function<bool()>& halt) {
  if (reader_)
    reader_->hear_stops_during(wait, halt);
  else
    wait();  // the command-line string: nothing could follow
}

void CommandLoop::await_search(const std::function<void()>& wait) {
  // Lines are read ahead only while there is a search to end.
  if (control_.search_running())
    hear_stops_during(wait, [this] { return control_.halt_running_search(); });
  else
    wait();
}

PerftCount CommandLoop::count_leaves(Position& pos, Depth depth) {
  SharedValue<bool> stop = false, counting = true;
  PerftCount count;
  hear_stops_during(
      [&] {
        count = perft(pos, depth, stop);
        // Cleared only after the count is stored; from then on the callback below refuses a stop
        // by returning false.
        counting = false;
      },
      [&] {
        // A stop heard once the count has ended is left to what comes next.
        if (!counting) return false;
        stop = true;
        return true;
      });
  return count;
}

void CommandLoop::finish_search() {
  await_search([this] { control_.finish_previous_search(); });
}

BenchSearch CommandLoop::search_for_bench(const Position& pos, const BenchLimit& limit) {
  SearchLimits limits;
  limits.depth = limit.depth;
  limits.nodes = limit.nodes;
  limits.movetime = limit.movetime;
  limits.mate = limit.mate;
  control_.start_thinking(search_request(options_, pos, nullptr, limits,
                                         resembled_control(limits, pos.side_to_move()), uci_reporter()));
  await_search([this] { wait_for_search(); });
  // Read after the wait, so the node count and the thread times belong to the finished search.
  const ThreadUse use = control_.thread_use();
  return {control_.nodes_searched(), use.threads, use.busy_us, use.thread_us};
}

void CommandLoop::uci_reply() {
  std::ostringstream reply;
  reply << "id name " << engine_identity(true) << "\n";
  options_.write_listing(reply);
  // write_listing starts each entry with a newline and ends without one, so this newline puts
  // uciok on its own line.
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
    // Any other word leaves the position and its states untouched.
    return;
  }
  // Searching a position the board cannot represent soundly would crash;
  // keep the previous one instead.
  if (auto error = fen_error(fen)) {
    write_block(out_, "info string Invalid FEN: " + printable(*error));  // it may quote a byte
    return;
  }
  // The Chess960 setting is read here, so changing the option does not affect pos_ until the next
  // position command.
  pos_.set_fen(fen, options_[OptionId::UciChess960].int_value() != 0, control_.main_thread_tables());
  // Starts a new list, since go may have moved the earlier one into a search.
  states_ = std::make_unique<SetupStateList>();
  while (is >> token) {
    Move m = uci_to_move(pos_, token);
    // The first move that cannot be read ends the list; the moves before it stay played.
    if (m == NoMove) break;
    pos_.make_move(m, states_->emplace_back());
  }
}

void CommandLoop::set_option(std::istream& is) {
  // Names and values may have several words, which are joined again with single spaces, as in
  // "Clear Hash".
  std::string token, name, value;
  is >> token;  // normally "name"; not compared
  while (is >> token && token != "value") name += (name.empty() ? "" : " ") + token;
  while (is >> token) value += (value.empty() ? "" : " ") + token;
  // Checked first because the lookup throws on an unknown name. A missing value leaves the text
  // empty, which presses a button and changes no other option.
  if (!options_.contains(name))
    write_block(out_, "No such option: " + printable(name));
  else
    options_[name].assign(value);
}

void CommandLoop::go(std::istream& is) {
  SearchLimits limits;
  std::vector<Move> searchmoves;
  read_go_limits(is, pos_, limits, searchmoves);
  // The previous search has to be over before its successor is started.
  finish_search();
  const TimeControl control = game_control_.read(limits, pos_.side_to_move(), pos_.game_ply());
  // Moving states_ leaves it null, so a second go without a new position command passes no states
  // and the search keeps the list it holds.
  control_.start_thinking(search_request(options_, pos_, std::move(states_), limits, control, uci_reporter(),
                                         std::move(searchmoves)));
}

void CommandLoop::print_evaluation_trace() {
  // Built at the first eval and kept for later ones.
  if (!trace_tables_) trace_tables_ = std::make_unique<EvalTables>();
  write_block(out_, control_.evaluation_trace(pos_, *trace_tables_));
}

void CommandLoop::run_bench(std::istream& args) {
  // The benchmark resizes the table and the pool and starts searches of its own.
  finish_search();
  BenchContext context;
  // Goes through the option table, so the change handlers run just as they do for setoption.
  context.set_hash_and_threads = [this](const std::string& hash, const std::string& threads) {
    options_[OptionId::Hash].assign(hash);
    options_[OptionId::Threads].assign(threads);
  };
  context.chess960 = options_[OptionId::UciChess960].int_value() != 0;
  context.clear_hash = [this] { options_[OptionId::ClearHash].assign(""); };
  context.search = [this](const Position& pos, const BenchLimit& limit) {
    return search_for_bench(pos, limit);
  };
  context.perft = [this](Position& pos, Depth depth) { return count_leaves(pos, depth); };
  context.owner = control_.main_thread_tables();
  bench(pos_, args, context, report_);
}

void command_loop(OptionTable& options, SearchControl& control, const std::string& args) {
  CommandLoop loop(options, control, std::cout, std::cerr);
  if (args.empty()) {
    loop.run(std::cin);
    return;
  }
  // execute returns as soon as a go has started its search, so the wait below keeps the process
  // alive until the result is out.
  loop.execute(args);
  // Nothing could ever send the "stop" or "ponderhit" such a search waits for.
  control.release_waiting_search();
  loop.wait_for_search();
}
