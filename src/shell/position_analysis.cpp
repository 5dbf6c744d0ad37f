#include "shell/position_analysis.h"

#include <memory>
#include <sstream>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "search/search_reporter.h"
#include "shell/engine.h"
#include "shell/search_start.h"
#include "threads/pool.h"

namespace {

// Keeps the best line of the last iteration reported. With a node budget it
// stops the search at the end of the first iteration that reaches it: a point
// the search itself decides, unlike the timer's node check, so that every run
// stops at the same node (with one thread).
class VerdictRecorder final : public SearchReporter {
 public:
  explicit VerdictRecorder(uint64_t node_budget) : node_budget_(node_budget) {}

  PositionVerdict verdict;

  void current_move(int, Move, int, bool) override {}
  void iteration(const IterationReport& report) override {
    // Only a best line scored in this iteration counts.
    if (report.lines.empty() || report.lines.front().multipv != 1 ||
        report.lines.front().depth != report.depth)
      return;
    // Aspiration reports outside the window come only after a delay of time: never stop on them.
    if (node_budget_ && report.iteration_done && report.nodes >= node_budget_) worker_pool.stop_search();
    verdict.score = report.lines.front().score;
    verdict.pv = report.lines.front().pv;
  }
  void no_legal_moves(bool in_check, bool) override {
    verdict.score = in_check ? -ValueMate : ValueDraw;
    verdict.pv.clear();
  }
  void final_count(uint64_t nodes, int64_t) override { verdict.nodes = nodes; }
  void best_move(Move best, Move, bool) override {
    // A search stopped before its first report still names its move.
    if (best != NoMove && (verdict.pv.empty() || verdict.pv.front() != best)) verdict.pv = {best};
  }

 private:
  uint64_t node_budget_;
};

// Sets pos to the position after the moves; false when one of them is not legal.
// The first state's prior is pos's own root state: pos must outlive the states' use.
bool replay(const PositionTask& task, SetupStateList& states, Position& pos, EvalCacheSlots* owner) {
  pos.set_fen(task.start_fen, task.chess960, owner);
  for (Move m : task.moves) {
    if (!LegalMoveList(pos).contains(m)) return false;
    pos.make_move(m, states.emplace_back());
  }
  return true;
}

}  // namespace

std::string task_line(const PositionTask& task) {
  std::string line = "fen " + task.start_fen + " chess960 " + (task.chess960 ? "1" : "0") + " moves";
  for (Move m : task.moves) line += " " + move_to_uci(m, task.chess960);
  return line;
}

std::optional<PositionTask> read_task_line(const std::string& line) {
  std::istringstream in(line);
  std::string token;
  PositionTask task;
  if (!(in >> token) || token != "fen") return std::nullopt;
  while (in >> token && token != "chess960") task.start_fen += (task.start_fen.empty() ? "" : " ") + token;
  if (fen_error(task.start_fen) || !(in >> token) || (token != "0" && token != "1")) return std::nullopt;
  task.chess960 = token == "1";
  if (!(in >> token) || token != "moves") return std::nullopt;
  SetupStateList states;
  Position pos;
  pos.set_fen(task.start_fen, task.chess960, nullptr);
  while (in >> token) {
    const Move m = uci_to_move(pos, token);
    if (m == NoMove) return std::nullopt;
    task.moves.push_back(m);
    pos.make_move(m, states.emplace_back());
  }
  return task;
}

std::string verdict_line(const PositionVerdict& verdict, bool chess960) {
  std::string line = std::to_string(verdict.score) + " " + std::to_string(verdict.nodes);
  for (Move m : verdict.pv) line += " " + move_to_uci(m, chess960);
  return line;
}

std::optional<PositionVerdict> read_verdict_line(const std::string& line, const PositionTask& task) {
  std::istringstream in(line);
  PositionVerdict verdict;
  if (!(in >> verdict.score >> verdict.nodes)) return std::nullopt;
  SetupStateList states;
  Position pos;
  if (!replay(task, states, pos, nullptr)) return std::nullopt;
  for (std::string token; in >> token;) {
    const Move m = uci_to_move(pos, token);
    if (m == NoMove) return std::nullopt;
    verdict.pv.push_back(m);
    pos.make_move(m, states.emplace_back());
  }
  return verdict;
}

PositionVerdict analyse_position(const PositionTask& task, const SearchLimits& limits) {
  engine_options()[OptionId::ClearHash].assign("");
  auto states = std::make_unique<SetupStateList>();
  Position pos;
  if (!replay(task, *states, pos, worker_pool.main_thread_tables())) return {};
  // The node budget is the recorder's to apply; a depth limit keeps the clock out.
  VerdictRecorder recorder(uint64_t(limits.nodes));
  SearchRequest request = search_request(engine_options(), pos, std::move(states), limits,
                                         resembled_control(limits, pos.side_to_move()), recorder);
  if (limits.nodes) request.limits.nodes = 0, request.limits.depth = MaxPly;
  worker_pool.start_thinking(std::move(request));
  worker_pool.wait_for_search_finished();
  return recorder.verdict;
}
