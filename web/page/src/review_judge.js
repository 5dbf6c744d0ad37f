// How a reviewed game is judged: each move by how much it lowered the mover's
// expected score (win + half the draws, from the engine's win/draw/loss
// model), the better move added as a variation, and an accuracy per side.
import { whiteBarShare, whiteScore, whiteWdl } from './uci.js';

// Drops of the mover's expected score, in percentage points, from which a
// move counts as an inaccuracy, a mistake or a blunder, with their NAGs.
export const Judgements = [
  { name: 'blunder', plural: 'blunders', drop: 30, nag: 4 },
  { name: 'mistake', plural: 'mistakes', drop: 20, nag: 2 },
  { name: 'inaccuracy', plural: 'inaccuracies', drop: 10, nag: 6 },
];
const ReviewNags = Judgements.map((j) => j.nag);
const BetterLinePlies = 6;

// Accuracy of one move from its drop d in points: 100 for no loss, falling
// off exponentially (103.1668 e^(-0.04354 d) - 3.1669, clamped to 0..100).
export function moveAccuracy(drop) {
  const value = 103.1668 * Math.exp(-0.04354 * Math.max(drop, 0)) - 3.1669;
  return Math.min(100, Math.max(0, value));
}

// White's expected score 0..1 from an info line, from the wdl figures when the
// engine sends them, else from a logistic of the score.
export function whiteExpectation(info, turn) {
  if (info.wdl) {
    const [w, d] = whiteWdl(info.wdl, turn);
    return (w + d / 2) / 1000;
  }
  return whiteBarShare(whiteScore(info.score, turn));
}

// White's score as written in [%eval]: centipawns, or mate in n (negative when Black mates).
export function evalOf(info, turn) {
  const score = whiteScore(info.score, turn);
  if (score.mate !== undefined) return { mate: score.winner === 'white' ? score.mate : -score.mate };
  return { cp: score.cp };
}

// A position without moves (or with too little material) by the rules.
export function finalReview(node) {
  if (!node.pos.isEnd()) return null;
  const winner = node.pos.outcome()?.winner;
  return { expected: winner === 'white' ? 1 : winner === 'black' ? 0 : 0.5, pv: [] };
}

// Judges every move whose positions before and after were reviewed.
export function judgeGame(game) {
  for (const node of game.mainline) {
    const before = node.parent.review;
    const after = node.review;
    if (!before || !after) continue;
    const white = node.parent.pos.turn === 'white';
    const mover = (expected) => (white ? expected : 1 - expected);
    // In tenths of a point, so that float noise does not decide a threshold.
    const drop = Math.round(1000 * (mover(before.expected) - mover(after.expected))) / 10;
    after.drop = drop;
    const judgement = Judgements.find((j) => drop >= j.drop);
    node.nags = node.nags.filter((n) => !ReviewNags.includes(n));
    after.judgement = judgement?.name;
    if (!judgement) continue;
    node.nags.unshift(judgement.nag);
    if (before.pv[0] && before.pv[0] !== node.uci) addLine(game, node.parent, before.pv.slice(0, BetterLinePlies));
  }
}

// The better line as a variation, the cursor left where it was.
function addLine(game, from, ucis) {
  const cursor = game.node;
  game.goToNode(from);
  game.playUciLine(ucis);
  game.goToNode(cursor);
}

// Accuracy and counts per side over the reviewed moves.
export function reviewSummary(game) {
  const sides = { white: { sum: 0, moves: 0, counts: {} }, black: { sum: 0, moves: 0, counts: {} } };
  for (const node of game.mainline) {
    const drop = node.review?.drop;
    if (drop === undefined) continue;
    const side = sides[node.parent.pos.turn];
    side.sum += moveAccuracy(drop);
    side.moves++;
    if (node.review.judgement) side.counts[node.review.judgement] = (side.counts[node.review.judgement] ?? 0) + 1;
  }
  return sides;
}
