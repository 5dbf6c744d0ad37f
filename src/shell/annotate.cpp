/*
 * Annotates the games of a PGN collection with engine searches and writes them in input order,
 * with an optional report. The main thread cuts the input into GameJobs and keeps them in a
 * bounded window; their positions go into a WorkQueue, from which one thread per searcher takes
 * them. It then waits for the oldest game, writes it and refills the window. The queue's mutex
 * guards the verdicts until a game has no open positions left; from then on the writer has that
 * game to itself. With several jobs the searches run in child processes of this same program.
 */
#include "shell/annotate.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/child_process.h"
#include "base/console.h"
#include "board/pgn.h"
#include "board/pgn_write.h"
#include "shell/annotate_report.h"
#include "shell/annotate_settings.h"
#include "shell/annotation.h"
#include "shell/engine.h"
#include "shell/position_analysis.h"
#include "shell/progress.h"

namespace {

// A line on standard error; on a terminal it first clears the progress bar's line.
void say(const std::string& line) {
  std::cerr << (error_stream_is_terminal() ? "\r\033[K" : "") << "ormolith annotate: " << line << std::endl;
}

// ------------------------------------------------------------------ searchers

// Searches positions one after the other: in this process, or in a worker process.
class PositionSearcher {
 public:
  // Searchers are owned and deleted through pointers to this base class, so the destructor has to
  // be virtual.
  virtual ~PositionSearcher() = default;
  // nullopt when the search could not be done (a worker process died).
  virtual std::optional<PositionVerdict> search(const PositionTask& task) = 0;
};

// Runs on the engine of this process, whose options are shared by the whole process.
// make_searchers therefore creates just one of these, and uses worker processes for more jobs.
class LocalSearcher final : public PositionSearcher {
 public:
  explicit LocalSearcher(const SearchLimits& limits) : limits_(limits) {}
  std::optional<PositionVerdict> search(const PositionTask& task) override {
    return analyse_position(task, limits_);
  }

 private:
  SearchLimits limits_;
};

// Sends one task line and blocks until the answer line arrives, so a worker has at most one task
// at a time. The child is owned here and goes with the searcher.
class WorkerSearcher final : public PositionSearcher {
 public:
  explicit WorkerSearcher(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}
  std::optional<PositionVerdict> search(const PositionTask& task) override {
    std::string line;
    // A failed write or an ended output both mean that the worker is gone. WorkQueue::serve
    // answers nullopt by closing the queue for the whole run.
    if (!child_->write_line(task_line(task)) || !child_->read_line(line)) return std::nullopt;
    return read_verdict_line(line, task);
  }

 private:
  std::unique_ptr<ChildProcess> child_;
};

// ------------------------------------------------------------------ the work

struct GameJob {
  int number = 0;  // in the input, from 1; 0 for text between games
  PgnChunk chunk;
  PgnGame game;
  // False for a game that could not be parsed and for text between games: both are copied as they
  // were read.
  bool readable = false;
  std::vector<PositionTask> tasks;  // the start, then after each main-line move
  // Parallel to tasks: the verdict at an index belongs to the task at the same index.
  std::vector<PositionVerdict> verdicts;
  // Tasks without a verdict yet, guarded by the queue's mutex once the job is added. It stays 0
  // for jobs without tasks, so they count as complete at once.
  size_t remaining = 0;
};

// The positions waiting for a searcher, shared by the searchers' threads and the
// thread that reads and writes the games.
class WorkQueue {
 public:
  // The queue keeps plain pointers, so a job must stay alive and its tasks unchanged until
  // remaining is 0. A job without tasks adds nothing.
  void add(GameJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < job.tasks.size(); ++i) pending_.push_back({&job, i});
    changed_.notify_all();
  }

  // Searches positions until the queue closes or the searcher fails.
  void serve(PositionSearcher& searcher) {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return closed_ || !pending_.empty(); });
      // Closing wins over waiting work: positions still in the queue are left unsearched, which
      // lets an interrupted run end soon.
      if (closed_) return;
      const auto [job, index] = pending_.front();
      pending_.pop_front();
      // The search runs without the lock, or the searchers would work one at a time. The task can
      // be read freely, since it no longer changes after add.
      lock.unlock();
      std::optional<PositionVerdict> verdict = searcher.search(job->tasks[index]);
      lock.lock();
      if (!verdict) {
        failure_ = "a worker process ended unexpectedly";
        // One failed searcher ends the run: its position will get no verdict, so its game could
        // never be completed and later games could not be written in order.
        closed_ = true;
      } else {
        // Stored even if the queue was closed during the search, so the last game in hand may
        // still become complete. The count goes down after the verdict is in place, both under the
        // lock; a writer that sees 0 sees all verdicts.
        job->verdicts[index] = std::move(*verdict);
        --job->remaining;
        ++positions_done_;
      }
      changed_.notify_all();
    }
  }

  // Waits up to a tenth of a second for the job to be complete; false if it is not yet.
  bool wait_for(const GameJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The short timeout lets the caller look for an interrupt and redraw the progress between
    // waits. A failure also ends the wait early, but the answer is still true only for a complete
    // job.
    return changed_.wait_for(lock, std::chrono::milliseconds(100), [&] {
      return job.remaining == 0 || !failure_.empty();
    }) && job.remaining == 0;
  }

  bool complete(const GameJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    return job.remaining == 0;
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

  std::string failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

  uint64_t positions_done() {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions_done_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // A job and the index of one of its tasks, taken from the front, so older games are finished
  // first.
  std::deque<std::pair<GameJob*, size_t>> pending_;
  bool closed_ = false;
  std::string failure_;
  uint64_t positions_done_ = 0;
};

// Returns a job in any case: a game that cannot be parsed comes back without tasks and is later
// copied through, which keeps its place in the output.
std::unique_ptr<GameJob> make_job(int number, PgnChunk chunk, bool quiet) {
  auto job = std::make_unique<GameJob>();
  job->number = number;
  job->chunk = std::move(chunk);
  if (const std::optional<PgnError> error = read_pgn_game(job->chunk, job->game)) {
    if (!quiet)
      say("game " + std::to_string(number) + ", line " + std::to_string(error->line) + ": " + error->reason +
          "; copied unchanged");
    return job;
  }
  job->readable = true;
  // The task grows by one move per turn and is copied each time, so every copy holds the full path
  // from the start position. A main line of 40 moves gives 41 tasks, the first with no moves.
  PositionTask task{job->game.start_fen, job->game.chess960, {}};
  job->tasks.push_back(task);
  for (const PgnMove& m : job->game.main.moves) {
    task.moves.push_back(m.move);
    job->tasks.push_back(task);
  }
  job->verdicts.resize(job->tasks.size());
  job->remaining = job->tasks.size();
  return job;
}

// ------------------------------------------------------------------ the run

bool write_report(const std::string& name, const std::vector<ReportGame>& games, const std::string& setting) {
  std::ofstream report(name, std::ios::binary);
  report << report_html(games, setting);
  // The stream buffers its output and does not throw, so this one test after the flush catches a
  // failed open as well as a failed write.
  if (report.flush()) return true;
  say("cannot write the report " + name + ": " + std::strerror(errno));
  return false;
}

class AnnotateRun {
 public:
  AnnotateRun(const AnnotateSettings& settings, std::istream& in, std::ostream& out, int total_games)
      : s_(settings),
        splitter_(in),
        out_(out),
        progress_(std::cerr,
                  settings.quiet               ? ProgressDisplay::Quiet
                  : error_stream_is_terminal() ? ProgressDisplay::Bar
                                               : ProgressDisplay::Lines,
                  total_games) {}

  int run(std::vector<std::unique_ptr<PositionSearcher>>& searchers);

 private:
  void read_ahead(size_t window);
  bool write_front();
  int finish(bool interrupted);

  // Held by reference, like the output stream: both must outlive the run.
  const AnnotateSettings& s_;
  PgnSplitter splitter_;
  std::ostream& out_;
  ProgressDisplay progress_;
  WorkQueue queue_;
  // Games in input order. Only the front is written and removed, so a finished game waits here for
  // the ones before it.
  std::deque<std::unique_ptr<GameJob>> window_;
  bool input_done_ = false;
  // Includes games skipped before first_game, so the numbers given to jobs are positions in the
  // input.
  int read_ = 0;          // games of the input passed so far
  int written_ = 0;       // games written
  int last_written_ = 0;  // number of the last game written
  bool write_failed_ = false;
  std::vector<ReportGame> report_;
};

// Fills the window up to its size or until the input ends, so an empty window afterwards means
// there is nothing left to do.
void AnnotateRun::read_ahead(size_t window) {
  while (!input_done_ && window_.size() < window) {
    PgnChunk chunk;
    if (!splitter_.next(chunk)) {
      input_done_ = true;
      return;
    }
    // With games 3 to 5 selected, text read after game 2 is skipped, while text after game 5 is
    // still kept: the end of the range is tested only when a further game turns up.
    if (!chunk.game) {
      // Text after the last game goes with that game, wherever the games are cut.
      if (read_ < s_.first_game) continue;
      window_.push_back(std::make_unique<GameJob>());
      window_.back()->chunk = std::move(chunk);
      continue;
    }
    // A last_game of 0 means no upper end. The count is tested before it is raised, so game
    // last_game itself is still taken.
    if (s_.last_game && read_ >= s_.last_game) {
      input_done_ = true;
      return;
    }
    if (++read_ < s_.first_game) continue;
    window_.push_back(make_job(read_, std::move(chunk), s_.quiet));
    queue_.add(*window_.back());
  }
}

// Needs a front job that is complete, since it reads the verdicts without the lock. On a failed
// write the job stays in the window and is not counted.
bool AnnotateRun::write_front() {
  const GameJob& job = *window_.front();
  if (!job.readable) {
    out_ << pgn_passthrough(job.chunk);
  } else {
    const PgnGame annotated =
        annotated_game(job.game, job.verdicts, review_game(job.game, job.verdicts), s_.limit_text());
    out_ << pgn_text(annotated);
    // From what is written, as --report-only reads it back, numbered in the output.
    if (!s_.report.empty())
      if (std::optional<ReportGame> game = report_game(written_ + 1, annotated)) report_.push_back(*game);
  }
  // Flushed game by game: an interrupted run leaves only whole games behind.
  out_.flush();
  if (!out_) return false;
  // Text between games has number 0 and is left out of the count; games copied unchanged are
  // counted.
  if (job.number) {
    ++written_;
    last_written_ = job.number;
  }
  window_.pop_front();
  return true;
}

int AnnotateRun::run(std::vector<std::unique_ptr<PositionSearcher>>& searchers) {
  std::vector<std::thread> threads;
  // The threads hold references to the elements of searchers, so the vector must not change before
  // they are joined below.
  for (auto& searcher : searchers) threads.emplace_back([this, &searcher] { queue_.serve(*searcher); });
  // Two searchers get a window of 10 games. The slack keeps them busy while the front game is
  // still open, and the bound keeps a large collection from filling the memory.
  const size_t window = 4 * searchers.size() + 2;
  bool interrupted = false;
  for (;;) {
    read_ahead(window);
    if (window_.empty()) break;
    // The wait comes first, so an interrupt is looked for only while the front game is open. The
    // assignment inside the condition records why the loop ended.
    while (!queue_.wait_for(*window_.front()) && !(interrupted = interrupt_requested()) &&
           queue_.failure().empty())
      progress_.update(written_, queue_.positions_done());
    if (interrupted || !queue_.failure().empty()) break;
    if ((write_failed_ = !write_front())) break;
    progress_.update(written_, queue_.positions_done());
  }
  // Each searcher still finishes the position it has in hand. After the joins no other thread
  // touches the jobs, and finish can write what became complete meanwhile.
  queue_.close();
  for (std::thread& t : threads) t.join();
  return finish(interrupted);
}

int AnnotateRun::finish(bool interrupted) {
  // Games the searchers completed while the run was being stopped are written too.
  while (!write_failed_ && !window_.empty() && queue_.complete(*window_.front()))
    write_failed_ = !write_front();
  progress_.finish(written_, queue_.positions_done());
  // An interrupted run gets its report too, for the games written so far.
  if (!s_.report.empty() && !write_failed_ && !write_report(s_.report, report_, s_.limit_text()))
    return ExitWriteError;
  if (write_failed_) {
    say("cannot write " + (s_.output.empty() ? std::string("standard output") : s_.output) + ": " +
        std::strerror(errno));
    return ExitWriteError;
  }
  const std::string failure = queue_.failure();
  if (!interrupted && failure.empty() && window_.empty()) return 0;
  // If games 5 to 20 were asked for and 8 was the last one written, the message names 5-8 as
  // complete and 9-20 as the rest. With nothing written it starts again at first_game, and without
  // an upper end the range stays open.
  const int next = written_ ? last_written_ + 1 : s_.first_game;
  say((interrupted ? std::string("interrupted") : failure) + "; " +
      (written_ ? "games " + std::to_string(s_.first_game) + "-" + std::to_string(last_written_) +
                      " are written complete"
                : std::string("no game is written")) +
      ". Resume with --games " + std::to_string(next) + "-" +
      (s_.last_game ? std::to_string(s_.last_game) : "") + " into another file and append it.");
  return interrupted ? ExitInterrupted : ExitWriteError;
}

// ------------------------------------------------------------------ set-up

// Options of the search, in this process or a worker's.
std::optional<std::string> apply_engine_settings(const AnnotateSettings& s) {
  OptionTable& options = engine_options();
  for (const auto& [name, value] : s.options) {
    if (!options.contains(name)) return "no such engine option: " + name;
    options[name].assign(value);
  }
  // Set after the named options, so these two settings win if the same option was also given by
  // name.
  options[OptionId::Threads].assign(std::to_string(s.threads));
  options[OptionId::Hash].assign(std::to_string(s.hash));
  return std::nullopt;
}

// A worker process: one task line in, one verdict line out, until its input ends.
int serve_as_worker(const AnnotateSettings& s) {
  ignore_interrupts();  // the parent stops cleanly, then closes our input
  for (std::string line; std::getline(std::cin, line);) {
    const std::optional<PositionTask> task = read_task_line(line);
    // Leaving here ends the process; the parent finds the worker's output closed and reports a
    // failed worker.
    if (!task) return ExitBadArguments;
    // The flush in std::endl is essential: the parent waits for this line before it sends the next
    // task, so a buffered answer would leave both sides waiting.
    std::cout << verdict_line(analyse_position(*task, s.limits), task->chess960) << std::endl;
  }
  return 0;
}

std::vector<std::unique_ptr<PositionSearcher>> make_searchers(const AnnotateSettings& s, int jobs,
                                                              const char* argv0) {
  std::vector<std::unique_ptr<PositionSearcher>> searchers;
  if (jobs == 1) {
    searchers.push_back(std::make_unique<LocalSearcher>(s.limits));
    return searchers;
  }
  const std::string program = own_executable(argv0);
  for (int j = 0; j < jobs; ++j) {
    std::unique_ptr<ChildProcess> child = ChildProcess::start(program, worker_arguments(s));
    // The empty list tells the caller that a start failed, even if some workers were already
    // running.
    if (!child) return {};
    searchers.push_back(std::make_unique<WorkerSearcher>(std::move(child)));
  }
  return searchers;
}

int count_games(const AnnotateSettings& s) {
  std::ifstream in(s.input, std::ios::binary);
  PgnSplitter splitter(in);
  PgnChunk chunk;
  int n = 0;
  while (splitter.next(chunk) && (!s.last_game || n < s.last_game)) n += chunk.game;
  // For games 3 to 5 of a longer file the loop stops at 5, and 5 less the 2 skipped games gives 3.
  // A file that ends before first_game gives 0 and not a negative total.
  return std::max(0, n - (s.first_game - 1));
}

// The input file, or false after saying why it cannot be read ("-" is standard input).
bool open_input(const AnnotateSettings& s, std::ifstream& file_in) {
  if (s.input == "-") return true;
  file_in.open(s.input, std::ios::binary);
  if (!file_in) say("cannot read " + s.input + ": " + std::strerror(errno));
  // For a named file the stream stays open for the caller, which must choose between it and
  // standard input by the same test on "-".
  return bool(file_in);
}

// The report of games annotated before, read back from them; games without our
// additions are passed over but counted, as the output numbers them.
int report_from_annotated(const AnnotateSettings& s) {
  std::ifstream file_in;
  if (!open_input(s, file_in)) return ExitBadArguments;
  PgnSplitter splitter(s.input == "-" ? std::cin : file_in);
  std::vector<ReportGame> games;
  std::string setting;
  PgnChunk chunk;
  for (int number = 0; splitter.next(chunk);) {
    if (!chunk.game) continue;
    // Counted before the game is parsed, so a game that cannot be read still takes its number.
    ++number;
    PgnGame game;
    if (read_pgn_game(chunk, game)) continue;
    std::optional<ReportGame> g = report_game(number, game);
    if (!g) continue;
    games.push_back(std::move(*g));
    // The report shows a single setting, taken from the first game that supplies one.
    if (setting.empty()) setting = annotated_setting(game);
  }
  return write_report(s.report, games, setting) ? 0 : ExitWriteError;
}

int annotate_collection(const AnnotateSettings& s, const char* argv0) {
  std::ifstream file_in;
  // The input is opened before the output, because opening the output empties an existing file; a
  // mistyped input name must not cost an earlier result.
  if (!open_input(s, file_in)) return ExitBadArguments;
  std::ofstream file_out;
  if (!s.output.empty()) {
    file_out.open(s.output, std::ios::binary);
    if (!file_out) {
      say("cannot write " + s.output + ": " + std::strerror(errno));
      return ExitWriteError;
    }
  }
  // Without a given job count there is one per hardware thread; the library may answer 0 when it
  // does not know, hence the lower bound of 1.
  int jobs = s.jobs ? s.jobs : int(std::max(1u, std::thread::hardware_concurrency()));
  if (jobs > 1 && !can_start_processes()) {
    if (!s.quiet) say("this build cannot start worker processes: one job");
    jobs = 1;
  }
  std::vector<std::unique_ptr<PositionSearcher>> searchers = make_searchers(s, jobs, argv0);
  if (searchers.empty()) {
    say("cannot start the worker processes");
    return ExitWriteError;
  }
  // Counting reads the whole input once more, which standard input does not allow, and a quiet run
  // shows no progress. In both cases the total is 0.
  const int total = s.quiet || s.input == "-" ? 0 : count_games(s);
  catch_interrupts();
  AnnotateRun run(s, s.input == "-" ? std::cin : file_in, s.output.empty() ? std::cout : file_out, total);
  return run.run(searchers);
}

}  // namespace

// Also the entry point of the worker processes, which get their mode through the arguments made by
// worker_arguments. Once the engine is started, the function runs on to stop_engine whatever the
// outcome; the early returns come before the start.
int run_annotate(const std::vector<std::string>& args, const char* argv0) {
  AnnotateSettings s;
  if (const std::optional<std::string> error = read_annotate_arguments(args, s)) {
    say(*error + " (ormolith annotate --help lists the options)");
    return ExitBadArguments;
  }
  if (s.help) {
    std::cout << annotate_usage();
    return 0;
  }
  start_engine();
  std::optional<std::string> error = apply_engine_settings(s);
  // This value is returned when an engine option is refused; otherwise the chosen mode replaces
  // it.
  int status = ExitBadArguments;
  if (error)
    say(*error);
  else
    status = s.worker        ? serve_as_worker(s)
             : s.report_only ? report_from_annotated(s)
                             : annotate_collection(s, argv0);
  stop_engine();
  return status;
}
