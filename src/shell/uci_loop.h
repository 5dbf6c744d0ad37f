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
#include "search/limits.h"
#include "shell/options.h"

class CommandReader;
struct EvalTables;

// The work the loop hands to the worker pool, the search and the evaluation.
// An empty member leaves that work out (tests and fuzzing run the loop so).
struct LoopHooks {
  // Starts a search on a copy of pos and returns without waiting (the loop has
  // waited for any running search first). Takes the state list when it is not null.
  std::function<void(const Position& pos, const SearchLimits& limits, const std::vector<Move>& searchmoves,
                     std::unique_ptr<SetupStateList>& states)>
      start_thinking;
  std::function<void()> wait_for_search_finished;
  // Whether a search runs. Called from the line reader's thread too.
  std::function<bool()> search_running;
  std::function<void()> wake_main_thread;
  // "ponderhit" on the running search; when empty the loop applies it itself.
  std::function<void()> ponderhit;
  // Called once after the argument string has run, since no command can follow
  // it. When empty, a search it started that waits for "stop" is stopped.
  std::function<void()> release_waiting_search;
  // Ends the running search before a new "go" or the benchmark (which changes
  // the table and the threads a search uses): an infinite or pondering one is
  // stopped, an ordinary one is waited for. When empty the loop only waits.
  std::function<void()> finish_search;
  // Nodes searched by the last search; the benchmark adds them up. When empty
  // the benchmark searches nothing.
  std::function<uint64_t()> searched_nodes;
  // The evaluation breakdown of the `eval` command, with the side to move as
  // root colour, computed with the loop's own tables: a search may be running.
  std::function<std::string(const Position& pos, EvalTables& tables)> eval_trace;
  // Evaluation caches of the main search thread: owner of the front-end position.
  std::function<EvalTables*()> main_thread_tables;
};

class CommandLoop {
 public:
  // Replies go to out (one locked block each), benchmark reports to report.
  CommandLoop(OptionTable& options, LoopHooks hooks, std::ostream& out, std::ostream& report);
  ~CommandLoop();

  // Executes one command line (its end of line already removed); false when
  // the command was "quit".
  bool execute(const std::string& line);

  // Executes lines from in until "quit" or the end of input, then waits until
  // no search runs. Lines end in LF, CR LF or CR alone. Lines are read on a
  // thread of their own, so that while the loop waits for a search to end,
  // "stop", "quit" and the end of input still end that search, and "isready"
  // is answered at once.
  void run(std::istream& in);

  // Waits until no search runs.
  void wait_for_search();

  const Position& position() const { return pos_; }
  // True when the last executed command started a search that only a later
  // "stop" or "ponderhit" ends (go infinite / go ponder).
  bool started_unbounded_search() const { return unbounded_search_; }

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
  void finish_search();
  bool search_running() const;
  // "stop" heard while the loop waits: true when it stopped a search that was
  // still going.
  bool halt_running_search();
  uint64_t search_for_bench(const Position& pos, const SearchLimits& limits);
  void stop_search();
  void ponderhit();
  EvalTables* main_tables() const;

  OptionTable& options_;
  LoopHooks hooks_;
  std::ostream& out_;
  std::ostream& report_;
  Position pos_;
  std::unique_ptr<SetupStateList> states_;
  // The evaluation caches of "eval", built on first use; never a search thread's.
  std::unique_ptr<EvalTables> trace_tables_;
  CommandReader* reader_ = nullptr;  // while run() reads the lines
  bool unbounded_search_ = false;
};

// The engine's loop on the console: with a non-empty argument string executes
// it once, otherwise reads standard input until "quit" or its end.
void command_loop(OptionTable& options, const LoopHooks& hooks, const std::string& args);
