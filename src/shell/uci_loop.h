#pragma once

// The UCI front end: reads one command per line and dispatches on its first
// word. It owns the position the controller sets up; searches run elsewhere
// while the loop keeps reading.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "board/position.h"
#include "diag/bench.h"
#include "diag/perft.h"
#include "shell/options.h"
#include "threads/search_control.h"

class CommandReader;
struct EvalTables;

class CommandLoop {
 public:
  // Searches run through control; replies go to out (one locked block each),
  // benchmark reports to report.
  CommandLoop(OptionTable& options, SearchControl& control, std::ostream& out, std::ostream& report);
  ~CommandLoop();

  // Executes one command line (its end of line already removed); false when
  // the command was "quit".
  bool execute(const std::string& line);

  // Executes lines from in until "quit" or the end of input, then waits until
  // no search runs. Lines end in LF, CR LF or CR alone. Lines are read on a
  // thread of their own, so that while the loop waits for a search or a perft
  // count to end, "stop", "quit" and the end of input still end it, and
  // "isready" is answered at once.
  void run(std::istream& in);

  // Waits until no search runs.
  void wait_for_search();

  const Position& position() const { return pos_; }

 private:
  void uci_reply();
  void answer_ready();
  void set_position(std::istream& is);
  void set_option(std::istream& is);
  void go(std::istream& is);
  void run_bench(std::istream& args);
  void print_evaluation_trace();
  // Waits with wait for the running search to end, hearing "stop" and "quit"
  // meanwhile when lines are read ahead.
  void await_search(const std::function<void()>& wait);
  // Runs wait, hearing "stop" and "quit" meanwhile (through halt) when lines
  // are read ahead.
  void hear_stops_during(const std::function<void()>& wait, const std::function<bool()>& halt);
  // A perft count on the loop's thread that "stop" and "quit" end.
  PerftCount count_leaves(Position& pos, Depth depth);
  void finish_search();
  BenchSearch search_for_bench(const Position& pos, const BenchLimit& limit);

  OptionTable& options_;
  SearchControl& control_;
  std::ostream& out_;
  std::ostream& report_;
  Position pos_;
  std::unique_ptr<SetupStateList> states_;
  GameControl game_control_;  // the clock UCI_Elo reads, once a game
  // The evaluation caches of "eval", built on first use; never a search thread's.
  std::unique_ptr<EvalTables> trace_tables_;
  CommandReader* reader_ = nullptr;  // while run() reads the lines
};

// The engine's loop on the console: with a non-empty argument string executes
// it once, otherwise reads standard input until "quit" or its end.
void command_loop(OptionTable& options, SearchControl& control, const std::string& args);
