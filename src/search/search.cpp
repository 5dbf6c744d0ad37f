#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "base/threading.h"
#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "search/move_order.h"
#include "search/root.h"
#include "search/root_search.h"
#include "search/search_reporter.h"
#include "search/split_search.h"
#include "search/time_budget.h"
#include "search/transposition.h"

namespace {

// Margins and depth limits of the search. Depths count half plies, so a limit
// in plies is written N * OnePly and a margin that grows with the depth is
// given per ply.
constexpr Depth RazorDepth = 4 * OnePly;  // razoring below this depth
constexpr Value RazorMargin = 512;
constexpr Value RazorMarginPerPly = 32;
constexpr Depth StaticNullDepth = 7 * OnePly;  // static null-move pruning below this depth
constexpr Value StaticNullMarginPerPly = 200;
constexpr Depth NullMoveDepth = 2 * OnePly;      // null move from this depth on
constexpr Depth NullMoveReduction = 3 * OnePly;  // plus a quarter of the depth
constexpr Value NullMoveDeepMargin = 198;        // an eval this far above beta reduces one ply more
constexpr Depth NullVerifyDepth = 12 * OnePly;   // a null-move fail high is verified from this depth on
constexpr Depth ThreatDepth = 5 * OnePly;        // below it a threat sends a reduced parent move back
constexpr Depth ProbCutDepth = 5 * OnePly;
constexpr Value ProbCutMargin = 200;
constexpr Depth ProbCutReduction = 4 * OnePly;
constexpr Depth IidDepthPv = 5 * OnePly;
constexpr Depth IidDepthNonPv = 8 * OnePly;
constexpr Value IidMargin = 256;            // non-PV nodes: static eval at most this far below beta
constexpr Depth IidReduction = 2 * OnePly;  // non-PV nodes: plus a quarter of the depth
constexpr Depth SingularDepth = 8 * OnePly;
constexpr Depth SingularEntryDepth = 3 * OnePly;  // the entry may be this much shallower than the node
constexpr Depth MoveCountPruningDepth = 16 * OnePly;
constexpr Depth FutilityDepth = 7 * OnePly;  // futility pruning below this predicted depth
constexpr Value FutilityMargin = 128;
constexpr Value FutilityMarginPerPly = 200;
constexpr Depth ExchangePruningDepth = 4 * OnePly;  // losing exchanges pruned below this predicted depth
constexpr Depth ReductionDepth = 3 * OnePly;        // late-move reductions from this depth on
constexpr Value QsFutilityMargin = 128;
constexpr int MaxQuietsRecorded = 64;  // quiet moves that can get a history penalty

// Whole values per half ply, so the margins below need no rounding.
static_assert(RazorMarginPerPly % OnePly == 0 && StaticNullMarginPerPly % OnePly == 0 &&
              FutilityMarginPerPly % OnePly == 0);

constexpr Value razor_margin(Depth d) { return RazorMargin + RazorMarginPerPly * d / OnePly; }
constexpr Value static_null_margin(Depth d) { return StaticNullMarginPerPly * d / OnePly; }
constexpr Value futility_margin(Depth d) { return FutilityMargin + FutilityMarginPerPly * d / OnePly; }

// An evaluation with the widest futility margin on top (a queen's capture in
// the quiescence search) still reads as no mate.
static_assert(EvalLimit + QsFutilityMargin + QueenValueEg < MateThreshold &&
              EvalLimit + futility_margin(FutilityDepth) < MateThreshold);

}  // namespace

int8_t ReductionTable[2][2][64][64];
int32_t MoveCountLimits[2][32];
static_assert(MoveCountPruningDepth == std::size(MoveCountLimits[0]));

void init_search_tables() {
  for (int d = 1; d < 64; ++d)
    for (int m = 1; m < 64; ++m) {
      const double p = std::log(double(d)) * std::log(double(m)) / 3.0;
      const double n = 0.33 + std::log(double(d)) * std::log(double(m)) / 2.25;
      const int pv = p >= 1.0 ? int(std::floor(2 * p)) : 0;
      const int non_pv = n >= 1.0 ? int(std::floor(2 * n)) : 0;
      ReductionTable[1][0][d][m] = ReductionTable[1][1][d][m] = int8_t(pv);
      ReductionTable[0][1][d][m] = int8_t(non_pv);
      // Moves of a node that is not improving are reduced more.
      ReductionTable[0][0][d][m] = int8_t(non_pv > 4 ? non_pv + 2 : non_pv >= 3 ? non_pv + 1 : non_pv);
    }
  for (int d = 0; d < 32; ++d) {
    MoveCountLimits[0][d] = int32_t(2.4 + 0.222 * std::pow(d, 1.8));
    MoveCountLimits[1][d] = int32_t(3.0 + 0.3 * std::pow(d + 0.98, 1.8));
  }
}

bool move_enables_threat(const Position& pos, Move m1, Move m2) {
  const Square f1 = from_square(m1), t1 = to_square(m1);
  const Square f2 = from_square(m2), t2 = to_square(m2);
  if (t2 == f1) return true;
  if (f2 == t1 && !has_square(line_mask[f1][f2], t2)) return true;
  if (has_square(between_mask[f2][t2], f1)) return true;
  // The piece that moved now attacks the threatened square or our king.
  const Bitboard attacks = piece_attacks(pos.piece_on(t1), t1, pos.occupied() ^ square_mask[f2]);
  return has_square(attacks, t2) || has_square(attacks, pos.king_square(pos.side_to_move()));
}

bool move_meets_threat(const Position& pos, Move m, Move threat) {
  const Square from = from_square(m), to = to_square(m);
  const Square tfrom = from_square(threat), tto = to_square(threat);
  if (from == tto) return true;  // the threatened piece moves away

  const bool en_passant = move_kind(threat) == EnPassant;
  if ((!pos.is_empty(tto) && move_kind(threat) != Castling) || en_passant) {
    const Value captured = en_passant ? 0 : PieceValue[Midgame][pos.piece_on(tto)];
    const Piece attacker = pos.piece_on(tfrom);
    if (PieceValue[Midgame][attacker] >= captured || type_of(attacker) == King) {
      const Bitboard occ = pos.occupied() ^ square_mask[from] ^ square_mask[to] ^ square_mask[tfrom];
      const Color us = pos.side_to_move();
      if (has_square(piece_attacks(pos.moved_piece(m), to, occ), tto)) return true;
      const Bitboard xray = (rook_attacks(tto, occ) & pos.pieces(us, Rook, Queen)) |
                            (bishop_attacks(tto, occ) & pos.pieces(us, Bishop, Queen));
      if (xray & ~queen_attacks(tto, pos.occupied())) return true;  // uncovered by m
    }
  }
  return has_square(between_mask[tfrom][tto], to) && pos.exchange_sign(m) >= 0;
}

namespace {

// A pawn move to a square from which no enemy pawn can stop it.
bool is_passed_pawn_push(const Position& pos, Move m) {
  const Color us = pos.side_to_move();
  return type_of(pos.moved_piece(m)) == Pawn && !(pos.pieces(~us, Pawn) & passed_pawn_zone[us][to_square(m)]);
}

bool has_pawn_on_seventh(const Position& pos) {
  const Color us = pos.side_to_move();
  return (pos.pieces(us, Pawn) & rank_mask[relative_rank(us, Rank7)]) != 0;
}

// One snapshot of a table entry: other threads may rewrite it field by field.
struct EntryView {
  HashEntry* entry = nullptr;
  Move move = NoMove;
  Bound bound = BoundNone;
  Value value = ValueNone;
  Depth depth = DepthNone;
  Value static_eval = ValueNone;

  void read(HashEntry* e) {
    entry = e;
    if (e) {
      move = e->move();
      bound = e->bound();
      value = e->value();
      depth = e->depth();
      static_eval = e->static_eval();
    } else {
      move = NoMove;
      bound = BoundNone;
      value = ValueNone;
      depth = DepthNone;
      static_eval = ValueNone;
    }
  }
};

// Does the entry's bound let value decide against the limit (beta or eval)?
inline bool bound_allows(Bound bound, Value value, Value limit_for_lower) {
  return (bound & (value >= limit_for_lower ? BoundLower : BoundUpper)) != 0;
}

template <bool PvNode>
Value quiescence_child(SearchWorker& worker, Position& pos, PlyFrame* ss, Value alpha, Value beta,
                       bool gives_check) {
  return gives_check ? quiescence<PvNode, true>(worker, pos, ss, alpha, beta, DepthZero)
                     : quiescence<PvNode, false>(worker, pos, ss, alpha, beta, DepthZero);
}

// The search the thread works for; read where it is needed rather than kept
// in a register through the whole node.
inline RootSearch& search_of(const SearchWorker& worker) { return *worker.root_search.load(); }

// What the steps before the move loop tell the loop about a node.
struct NodeSetup {
  EntryView tte;
  HashKey key = 0;  // with the exclusion key when a move is excluded
  Move tt_move = NoMove;
  Move excluded_move = NoMove;
  Move threat_move = NoMove;  // the move that refuted the null move
  Value tt_value = ValueNone;
};

// The steps before the move loop: node set-up, table probe, static evaluation,
// pruning and internal iterative deepening. Returns the node's value when one
// of them decides it, else fills node for the move loop. Mate-distance pruning
// may narrow alpha and beta.
template <NodeKind Kind>
std::optional<Value> prepare_node(Position& pos, PlyFrame* ss, Value& alpha, Value& beta, Depth depth,
                                  bool cut_node, SearchWorker& worker, NodeSetup& node) {
  constexpr bool PvNode = Kind != KindNonPV;
  constexpr bool RootNode = Kind == KindRoot;
  constexpr NodeKind ChildPV = KindPV;

  PositionState st;
  EntryView& tte = node.tte;
  Move& tt_move = node.tt_move;
  const Color us = pos.side_to_move();
  const bool in_check = pos.in_check();

  // Node set-up.
  ss->current_move = NoMove;
  (ss + 1)->excluded_move = NoMove;
  (ss + 1)->skip_null_move = 0;
  (ss + 1)->reduction = 0;
  (ss + 2)->killers[0] = (ss + 2)->killers[1] = NoMove;
  ss->ply = (ss - 1)->ply + 1;
  if (PvNode && worker.max_ply < ss->ply) worker.max_ply = ss->ply;

  if (!RootNode) {
    let_others_run();
    if (search_of(worker).signals.stop || pos.is_drawn() || ss->ply > MaxPly)
      return search_of(worker).draw_value[us];

    // Mate-distance pruning: no line from here can beat a shorter mate.
    alpha = std::max(mated_in(ss->ply), alpha);
    beta = std::min(mate_in(ss->ply + 1), beta);
    if (alpha >= beta) return alpha;
  }

  // Table probe.
  const Move excluded_move = node.excluded_move = ss->excluded_move;
  const HashKey key = node.key = excluded_move ? pos.full_key() ^ zobrist_keys.exclusion : pos.full_key();
  tte.read(transposition_table.probe(key));
  if (RootNode) {
    const RootSearch& root = search_of(worker);
    tt_move = root.root_moves[root.pv_index].pv[0];
  } else {
    tt_move = tte.move;
  }
  const Value tt_value = node.tt_value = tte.entry ? value_from_tt(tte.value, ss->ply) : ValueNone;

  if (!RootNode && tte.entry && tte.depth >= depth && tt_value != ValueNone &&
      (PvNode ? tte.bound == BoundExact : bound_allows(tte.bound, tt_value, beta))) {
    transposition_table.refresh(tte.entry);
    ss->current_move = tt_move;
    if (tt_value >= beta && tt_move && !pos.is_noisy(tt_move)) update_killers(ss->killers, tt_move);
    return tt_value;
  }

  // Static evaluation.
  if (in_check) {
    ss->static_eval = ValueNone;
    return std::nullopt;
  }
  if (tte.entry) {
    ss->static_eval =
        tte.static_eval == ValueNone ? evaluate(pos, search_of(worker).root_color) : tte.static_eval;
  } else {
    ss->static_eval = evaluate(pos, search_of(worker).root_color);
    transposition_table.store(key, ValueNone, BoundNone, DepthNone, NoMove, ss->static_eval);
  }
  Value eval = ss->static_eval;
  if (!PvNode && tt_value != ValueNone && (tte.bound & (tt_value > eval ? BoundLower : BoundUpper)))
    eval = tt_value;

  // Gain statistics: how much the previous quiet move changed the evaluation.
  {
    const Move prev = (ss - 1)->current_move;
    if (pos.last_captured() == NoPieceType && (ss - 1)->static_eval != ValueNone && prev != NullMove &&
        move_kind(prev) == Normal) {
      const Square to = to_square(prev);
      gain_table.update(pos.piece_on(to), to, -(ss - 1)->static_eval - ss->static_eval);
    }
  }

  if (!PvNode) {
    // Razoring: far below beta at low depth, trust the quiescence search.
    if (depth < RazorDepth && eval + razor_margin(depth) < beta && tt_move == NoMove &&
        std::abs(beta) < MateThreshold && !has_pawn_on_seventh(pos)) {
      const Value rbeta = beta - razor_margin(depth);
      const Value v = quiescence<false, false>(worker, pos, ss, rbeta - 1, rbeta, DepthZero);
      if (v < rbeta) return v;
    }

    // Static null-move pruning.
    if (!ss->skip_null_move && depth < StaticNullDepth && eval - static_null_margin(depth) >= beta &&
        std::abs(beta) < MateThreshold && std::abs(eval) < ValueKnownWin && pos.piece_material(us))
      return eval - static_null_margin(depth);

    // Null move.
    if (!ss->skip_null_move && depth >= NullMoveDepth && eval >= beta && std::abs(beta) < MateThreshold &&
        pos.piece_material(us)) {
      ss->current_move = NullMove;
      const Depth R = NullMoveReduction + depth / 4 + (eval - NullMoveDeepMargin > beta ? OnePly : 0);
      (ss + 1)->skip_null_move = 1;
      pos.make_null_move(st);
      Value null_value = depth - R < OnePly
                             ? -quiescence<false, false>(worker, pos, ss + 1, -beta, -alpha, DepthZero)
                             : -search<KindNonPV>(worker, pos, ss + 1, -beta, -alpha, depth - R, !cut_node);
      (ss + 1)->skip_null_move = 0;
      pos.unmake_null_move();

      if (null_value >= beta) {
        if (null_value >= MateThreshold) null_value = beta;  // an unproven mate
        if (depth < NullVerifyDepth) return null_value;
        ss->skip_null_move = 1;
        const Value v = search<KindNonPV>(worker, pos, ss, alpha, beta, depth - R, false);
        ss->skip_null_move = 0;
        if (v >= beta) return null_value;
      } else {
        node.threat_move = (ss + 1)->current_move;
        // The reduced parent move allowed the threat: let the parent re-search it.
        if (depth < ThreatDepth && node.threat_move != NoMove && (ss - 1)->reduction &&
            move_enables_threat(pos, (ss - 1)->current_move, node.threat_move))
          return alpha;
      }
    }

    // ProbCut: a good capture that beats beta by a margin at reduced depth.
    if (depth >= ProbCutDepth && !ss->skip_null_move && std::abs(beta) < MateThreshold) {
      const Value rbeta = std::min(beta + ProbCutMargin, ValueInfinite);  // beta may lie just below the mates
      const Depth rdepth = depth - ProbCutReduction;
      MoveOrderer mp(pos, tt_move, history_table, pos.last_captured());
      const CheckContext ci = check_context(pos);
      for (Move move; (move = mp.next_move()) != NoMove;)
        if (pos.is_legal(move, ci.pinned)) {
          ss->current_move = move;
          pos.make_move(move, st, ci, pos.move_gives_check(move, ci));
          const Value v = -search<KindNonPV>(worker, pos, ss + 1, -rbeta, -rbeta + 1, rdepth, !cut_node);
          pos.unmake_move(move);
          if (v >= rbeta) return v;
        }
    }
  }

  // Internal iterative deepening: find a move to search first.
  if (tt_move == NoMove &&
      (PvNode ? depth >= IidDepthPv : depth >= IidDepthNonPv && ss->static_eval + IidMargin >= beta)) {
    const Depth d = PvNode ? depth - IidReduction : depth - IidReduction - depth / 4;
    ss->skip_null_move = 1;
    search<PvNode ? ChildPV : KindNonPV>(worker, pos, ss, alpha, beta, d, true);
    ss->skip_null_move = 0;
    tte.read(transposition_table.probe(key));
    tt_move = tte.move;
  }
  return std::nullopt;
}

}  // namespace

template <NodeKind Kind, bool SplitMode>
Value search(SearchWorker& worker, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth,
             bool cut_node) {
  constexpr bool PvNode = Kind != KindNonPV;
  constexpr bool RootNode = Kind == KindRoot;
  constexpr NodeKind ChildPV = KindPV;

  Move quiets[MaxQuietsRecorded];
  int quiet_count = 0;
  PositionState st;
  NodeSetup node;
  Move move, best_move = NoMove;
  Value best_value = -ValueInfinite, value;
  int move_count = 0;
  SplitPoint* sp = nullptr;
  const Color us = pos.side_to_move();
  const bool in_check = pos.in_check();

  if (SplitMode) {
    sp = ss->split_point;
    best_move = sp->best_move;
    node.threat_move = sp->threat_move;
    best_value = sp->best_value;
  } else if (const std::optional<Value> decided =
                 prepare_node<Kind>(pos, ss, alpha, beta, depth, cut_node, worker, node)) {
    return *decided;
  }
  const EntryView& tte = node.tte;
  const HashKey key = node.key;
  const Move tt_move = node.tt_move, excluded_move = node.excluded_move, threat_move = node.threat_move;
  const Value tt_value = node.tt_value;

  // Move loop.

  const Square prev_sq = to_square((ss - 1)->current_move);
  // The pair as it is now: the subtrees searched before the killer stage may
  // rewrite the table entry, and the orderer and the reductions use this pair.
  const Move* entry = counter_move_table.pair(pos.piece_on(prev_sq), prev_sq);
  const Move counters[2] = {relaxed_load(entry[0]), relaxed_load(entry[1])};
  MoveOrderer mp(pos, tt_move, depth, history_table, counters, ss->killers);
  const CheckContext ci = check_context(pos);
  const bool improving = ss->static_eval >= (ss - 2)->static_eval || ss->static_eval == ValueNone ||
                         (ss - 2)->static_eval == ValueNone;
  const bool singular_node = !RootNode && !SplitMode && depth >= SingularDepth && tt_move != NoMove &&
                             !excluded_move && (tte.bound & BoundLower) &&
                             tte.depth >= depth - SingularEntryDepth;
  const int depth_index = std::min(depth / OnePly, 63);

  while ((move = SplitMode ? sp->orderer->next_move() : mp.next_move()) != NoMove) {
    if (move == excluded_move) continue;
    if (RootNode) {
      const RootMoves& lines = search_of(worker).root_moves;
      if (!std::count(lines.begin() + search_of(worker).pv_index, lines.end(), move)) continue;
    }

    // Split mode holds the split point's lock between moves (explicit calls:
    // it is released while a move is searched and taken again after it).
    if (SplitMode) {
      if (!pos.is_legal(move, ci.pinned)) continue;
      move_count = ++sp->move_count;
      sp->lock.unlock();
    } else {
      ++move_count;
    }

    if (RootNode) {
      RootSearch& root = search_of(worker);
      root.signals.first_root_move = move_count == 1;
      if (worker.thread_index == 0 && root.elapsed_ms() > ReportDelayMs)
        root.reporter->current_move(depth / OnePly, move, move_count + root.pv_index,
                                    root.position.is_chess960());
    }

    const bool capture_or_promotion = pos.is_noisy(move);
    const bool gives_check = pos.move_gives_check(move, ci);
    const bool dangerous = gives_check || move_kind(move) == Castling || is_passed_pawn_push(pos, move);

    Depth ext = gives_check && pos.exchange_sign(move) >= 0 ? OnePly : 0;

    // Singular extension: extend the TT move when every other move fails well below it.
    if (singular_node && move == tt_move && !ext && pos.is_legal(move, ci.pinned) &&
        std::abs(tt_value) < ValueKnownWin) {
      const Value rbeta = tt_value - depth;
      ss->excluded_move = move;
      ss->skip_null_move = 1;
      value = search<KindNonPV>(worker, pos, ss, rbeta - 1, rbeta, depth / 2, cut_node);
      ss->skip_null_move = 0;
      ss->excluded_move = NoMove;
      if (value < rbeta) ext = OnePly;
    }

    const Depth new_depth = depth - OnePly + ext;

    // Shallow pruning of quiet moves that can hardly raise alpha.
    if (!PvNode && !capture_or_promotion && !in_check && !dangerous && best_value > -MateThreshold) {
      if (depth < MoveCountPruningDepth && move_count >= MoveCountLimits[improving][depth] &&
          (!threat_move || !move_meets_threat(pos, move, threat_move))) {
        if (SplitMode) sp->lock.lock();
        continue;
      }
      const Depth predicted_depth =
          new_depth - ReductionTable[0][improving][depth_index][std::min(move_count, 63)];
      if (predicted_depth < FutilityDepth) {
        const Value futility_value = ss->static_eval + futility_margin(predicted_depth) +
                                     gain_table.value(pos.moved_piece(move), to_square(move));
        if (futility_value <= alpha) {
          best_value = std::max(best_value, futility_value);
          if (SplitMode) {
            sp->lock.lock();
            if (best_value > sp->best_value) sp->best_value = best_value;
          }
          continue;
        }
      }
      if (predicted_depth < ExchangePruningDepth && pos.exchange_sign(move) < 0) {
        if (SplitMode) sp->lock.lock();
        continue;
      }
    }

    if (!RootNode && !SplitMode && !pos.is_legal(move, ci.pinned)) {
      --move_count;
      continue;
    }

    ss->current_move = move;
    if (!SplitMode && !capture_or_promotion && quiet_count < MaxQuietsRecorded) quiets[quiet_count++] = move;

    pos.make_move(move, st, ci, gives_check);

    const bool pv_first = PvNode && move_count == 1;
    bool full_depth_search;
    if (depth >= ReductionDepth && !pv_first && !capture_or_promotion && move != tt_move &&
        move != ss->killers[0] && move != ss->killers[1]) {
      // Late-move reduction.
      const Square to = to_square(move);
      Depth r = ReductionTable[PvNode][improving][depth_index][std::min(move_count, 63)];
      if (!PvNode && cut_node)
        r += OnePly;
      else if (history_table.value(pos.piece_on(to), to) < 0)
        r += OnePly / 2;
      if (move == counters[0] || move == counters[1]) r = std::max(0, r - OnePly);
      ss->reduction = r;
      if (SplitMode) alpha = sp->alpha;
      value = -search<KindNonPV>(worker, pos, ss + 1, -(alpha + 1), -alpha, std::max(new_depth - r, OnePly),
                                 true);
      full_depth_search = value > alpha && r != 0;
      ss->reduction = 0;
    } else {
      full_depth_search = !pv_first;
    }

    if (full_depth_search)
      value = new_depth < OnePly
                  ? -quiescence_child<false>(worker, pos, ss + 1, -(alpha + 1), -alpha, gives_check)
                  : -search<KindNonPV>(worker, pos, ss + 1, -(alpha + 1), -alpha, new_depth, !cut_node);

    if (PvNode && (pv_first || (value > alpha && (RootNode || value < beta))))
      value = new_depth < OnePly ? -quiescence_child<true>(worker, pos, ss + 1, -beta, -alpha, gives_check)
                                 : -search<ChildPV>(worker, pos, ss + 1, -beta, -alpha, new_depth, false);

    pos.unmake_move(move);

    if (SplitMode) {
      sp->lock.lock();
      best_value = sp->best_value;
      alpha = sp->alpha;
    }

    if (search_of(worker).signals.stop || worker.cutoff_signalled()) return value;

    if (RootNode) {
      RootSearch& root = search_of(worker);
      RootMoveLine& rm = *find_root_move(root.root_moves, move);
      if (move_count == 1 || value > alpha) {
        rm.score = value;
        extract_pv_from_table(rm, pos);
        if (move_count > 1) root.best_move_changes += 1;
      } else {
        rm.score = -ValueInfinite;
      }
    }

    if (value > best_value) {
      best_value = value;
      if (SplitMode) sp->best_value = value;
      if (value > alpha) {
        best_move = move;
        if (SplitMode) sp->best_move = move;
        if (PvNode && value < beta) {
          alpha = value;
          if (SplitMode) sp->alpha = value;
        } else {
          if (SplitMode) sp->cutoff = true;
          break;
        }
      }
    }

    // Share the remaining moves with idle threads. With one thread none is
    // ever available, so a lone thread never splits.
    if (SplittingEnabled && !SplitMode && depth >= worker.host.min_split_depth() &&
        worker.split_point_count < MaxSplitPointsPerThread && worker.host.helper_available(worker)) {
      split(worker, pos, ss, alpha, beta, best_value, best_move, depth, PvNode ? NoMove : threat_move,
            move_count, mp, Kind, cut_node);
      if (best_value >= beta) break;
    }
  }

  if (SplitMode) return best_value;

  if (!move_count)
    return excluded_move ? alpha : in_check ? mated_in(ss->ply) : search_of(worker).draw_value[us];

  // Every counted move was pruned.
  if (best_value == -ValueInfinite) best_value = alpha;

  const Bound bound = best_value >= beta ? BoundLower : PvNode && best_move ? BoundExact : BoundUpper;
  transposition_table.store(key, value_to_tt(best_value, ss->ply), bound, depth, best_move, ss->static_eval);

  if (best_value >= beta && best_move && !pos.is_noisy(best_move) && !in_check)
    update_quiet_statistics(pos, best_move, depth, quiets, quiet_count, ss->killers, (ss - 1)->current_move,
                            history_table, counter_move_table);

  return best_value;
}

template <bool PvNode, bool InCheck>
Value quiescence(SearchWorker& worker, Position& pos, PlyFrame* ss, Value alpha, Value beta, Depth depth) {
  PositionState st;
  EntryView tte;
  Move move, best_move = NoMove;
  Value best_value, value, futility_base;
  const Value entry_alpha = alpha;
  const Color us = pos.side_to_move();

  ss->current_move = NoMove;
  ss->ply = (ss - 1)->ply + 1;

  if (pos.is_drawn() || ss->ply > MaxPly) return search_of(worker).draw_value[us];

  // Checks are searched at the first ply only, so deeper entries need less depth.
  const Depth td = InCheck || depth >= DepthZero ? DepthZero : DepthQsNoChecks;
  const HashKey key = pos.full_key();
  tte.read(transposition_table.probe(key));
  const Move tt_move = tte.move;
  const Value tt_value = tte.entry ? value_from_tt(tte.value, ss->ply) : ValueNone;

  if (tte.entry && tte.depth >= td && tt_value != ValueNone &&
      (PvNode ? tte.bound == BoundExact : bound_allows(tte.bound, tt_value, beta))) {
    ss->current_move = tt_move;
    return tt_value;
  }

  if (InCheck) {
    ss->static_eval = ValueNone;
    best_value = futility_base = -ValueInfinite;
  } else {
    ss->static_eval = tte.entry && tte.static_eval != ValueNone ? tte.static_eval
                                                                : evaluate(pos, search_of(worker).root_color);
    best_value = ss->static_eval;
    if (tte.entry && tt_value != ValueNone && (tte.bound & (tt_value > best_value ? BoundLower : BoundUpper)))
      best_value = tt_value;

    // Stand pat.
    if (best_value >= beta) {
      if (!tte.entry)
        transposition_table.store(key, value_to_tt(best_value, ss->ply), BoundLower, DepthNone, NoMove,
                                  ss->static_eval);
      return best_value;
    }
    if (PvNode && best_value > alpha) alpha = best_value;
    futility_base = best_value + QsFutilityMargin;
  }

  MoveOrderer mp(pos, tt_move, depth, history_table, to_square((ss - 1)->current_move));
  const CheckContext ci = check_context(pos);

  while ((move = mp.next_move()) != NoMove) {
    const bool gives_check = pos.move_gives_check(move, ci);

    // Futility: captures that cannot lift the score to beta.
    if (!PvNode && !InCheck && !gives_check && move != tt_move && !is_promotion(move) &&
        futility_base > -ValueKnownWin && !is_passed_pawn_push(pos, move)) {
      const Value futility_value = futility_base + PieceValue[Endgame][pos.piece_on(to_square(move))] +
                                   (move_kind(move) == EnPassant ? PawnValueEg : 0);
      if (futility_value < beta) {
        best_value = std::max(best_value, futility_value);
        continue;
      }
      if (futility_base < beta && pos.exchange_value(move, beta - futility_base) <= 0) {
        best_value = std::max(best_value, futility_base);
        continue;
      }
    }

    // Losing exchanges, and quiet evasions once a defence has been found.
    const bool evasion_prunable =
        InCheck && best_value > -MateThreshold && !pos.is_capture(move) && !pos.can_castle(us);
    if (!PvNode && (!InCheck || evasion_prunable) && move != tt_move && !is_promotion(move) &&
        pos.exchange_sign(move) < 0)
      continue;

    if (!pos.is_legal(move, ci.pinned)) continue;

    ss->current_move = move;
    pos.make_move(move, st, ci, gives_check);
    value = gives_check ? -quiescence<PvNode, true>(worker, pos, ss + 1, -beta, -alpha, depth - OnePly)
                        : -quiescence<PvNode, false>(worker, pos, ss + 1, -beta, -alpha, depth - OnePly);
    pos.unmake_move(move);

    if (value > best_value) {
      best_value = value;
      if (value > alpha) {
        if (PvNode && value < beta) {
          alpha = value;
          best_move = move;
        } else {
          transposition_table.store(key, value_to_tt(value, ss->ply), BoundLower, td, move, ss->static_eval);
          return value;
        }
      }
    }
  }

  if (InCheck && best_value == -ValueInfinite) return mated_in(ss->ply);

  const Bound bound = PvNode && best_value > entry_alpha ? BoundExact : BoundUpper;
  transposition_table.store(key, value_to_tt(best_value, ss->ply), bound, td, best_move, ss->static_eval);
  return best_value;
}

template Value search<KindRoot, false>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth, bool);
template Value search<KindPV, false>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth, bool);
template Value search<KindNonPV, false>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth, bool);
template Value search<KindRoot, true>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth, bool);
template Value search<KindPV, true>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth, bool);
template Value search<KindNonPV, true>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth, bool);
template Value quiescence<true, true>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth);
template Value quiescence<true, false>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth);
template Value quiescence<false, true>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth);
template Value quiescence<false, false>(SearchWorker&, Position&, PlyFrame*, Value, Value, Depth);
