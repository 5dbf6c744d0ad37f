#pragma once

// What the command loop asks of the searches: the worker pool's side that
// faces the front end (a test gives the loop a stand-in instead).

#include <cstdint>
#include <string>

#include "search/search_request.h"

class Position;
struct EvalTables;

// How much of their time the search threads of a search had work.
struct ThreadUse {
  int threads = 1;
  int64_t busy_us = 0;    // summed over the threads
  int64_t thread_us = 0;  // the search's duration times the threads
};

class SearchControl {
 public:
  // Starts the request's search and returns without waiting for it. The
  // previous search has ended: the caller finished it (finish_previous_search,
  // which hears no command, is the command loop's to call, while it reads
  // ahead for "stop") or waited for it.
  virtual void start_thinking(SearchRequest request) = 0;
  // Ends the previous search before a new one (or the benchmark, which changes
  // the table and the threads a search uses): an infinite or pondering one is
  // stopped first, an ordinary one is waited for.
  virtual void finish_previous_search() = 0;
  // Waits until no search runs (and runs the option actions held back meanwhile).
  virtual void wait_for_search_finished() = 0;
  // Whether a search runs. Called from the line reader's thread too.
  virtual bool search_running() = 0;
  // "stop" / "quit": stops the running search. Called from the line reader's thread too.
  virtual void stop_search() = 0;
  // "stop" heard while the loop waits: stops a search that is still going and
  // says so; one that is ending already leaves the stop to whatever runs next.
  virtual bool halt_running_search() = 0;
  // "ponderhit": stop when the search already wanted to, else go on under the clock.
  virtual void ponderhit() = 0;
  // No command can follow (the command-line string has run): a pondering search
  // continues as after "ponderhit" and an infinite one ends by its other limits
  // (at once when it has none) instead of waiting for "stop".
  virtual void release_waiting_search() = 0;
  // Nodes searched by the last search (the benchmark adds them up).
  virtual uint64_t nodes_searched() = 0;
  // The busy share of the last search's threads (the benchmark adds them up).
  virtual ThreadUse thread_use() = 0;
  // Evaluation caches of the main search thread: owner of the front-end position.
  virtual EvalTables* main_thread_tables() = 0;
  // The evaluation breakdown of the `eval` command, with the side to move as
  // root colour, computed with the caller's tables: a search may be running.
  virtual std::string evaluation_trace(const Position& pos, EvalTables& tables) = 0;

 protected:
  ~SearchControl() = default;
};
