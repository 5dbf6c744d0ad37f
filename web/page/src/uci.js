// The text of the engine's protocol: reading its option and info lines, and
// converting moves between chessops and UCI coordinate text.
import { castlingSide, normalizeMove } from 'chessops/chess';
import { kingCastlesTo, makeUci, parseUci } from 'chessops/util';

// "option name Hash type spin default 32 min 1 max 8192" -> {name, type, default, min, max}.
// Names may hold blanks, so the keywords split the line.
export function parseOptionLine(line) {
  const m = /^option name (.+?) type (\S+)(?: default ?(.*?))?(?: min (-?\d+))?(?: max (-?\d+))?((?: var .*)?)$/.exec(
    line.trim(),
  );
  if (!m) return null;
  const option = { name: m[1], type: m[2] };
  if (m[3] !== undefined) option.default = m[3];
  if (m[4] !== undefined) option.min = Number(m[4]);
  if (m[5] !== undefined) option.max = Number(m[5]);
  return option;
}

const NumberFields = ['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'time', 'hashfull', 'tbhits', 'currmovenumber'];

// An "info" line that carries a principal variation, as
// {depth, seldepth, multipv, score: {cp|mate, bound}, wdl: [w, d, l], nodes, nps, time, pv: [uci...]};
// null for other info lines (current move, final node count, strings).
export function parseInfoLine(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = { multipv: 1 };
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    if (NumberFields.includes(word)) {
      info[word] = Number(words[++i]);
    } else if (word === 'score') {
      const kind = words[++i];
      const value = Number(words[++i]);
      if (kind !== 'cp' && kind !== 'mate') return null;
      info.score = { [kind]: value };
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.score.bound = words[++i];
    } else if (word === 'wdl') {
      info.wdl = [Number(words[i + 1]), Number(words[i + 2]), Number(words[i + 3])];
      i += 3;
    } else if (word === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    } else if (word === 'string') {
      return null;
    }
  }
  if (!info.pv || !info.score || info.depth === undefined) return null;
  if (info.wdl && info.wdl.some((n) => !Number.isFinite(n))) delete info.wdl;
  return info;
}

// "bestmove e2e4 ponder e7e5" -> "e2e4" ("(none)" and "0000" -> null).
export function parseBestMove(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'bestmove') return undefined;
  const move = words[1];
  return !move || move === '(none)' || move === '0000' ? null : move;
}

// chessops keeps castling as "king takes own rook"; UCI wants that only in
// Chess960, and king-two-squares (e1g1) in standard chess.
export function moveToUci(pos, move, chess960) {
  if (!chess960 && move.from !== undefined) {
    const side = castlingSide(pos, move);
    if (side) return makeUci({ from: move.from, to: kingCastlesTo(pos.turn, side) });
  }
  return makeUci(move);
}

// The legal chessops move for a UCI text in pos, or undefined.
export function uciToMove(pos, text, chess960) {
  const parsed = parseUci(text);
  if (!parsed || parsed.from === undefined) return undefined;
  let move = parsed;
  if (!chess960 || !pos.board[pos.turn].has(parsed.to)) move = normalizeMove(pos, parsed);
  return pos.isLegal(move) ? move : undefined;
}

// Scores in info lines are from the side to move's view; the page shows White's.
// A mate score keeps its winner, since "mate 0" (mated now) has no sign.
export function whiteScore(score, turn) {
  const other = turn === 'white' ? 'black' : 'white';
  if (score.mate !== undefined) return { mate: Math.abs(score.mate), winner: score.mate > 0 ? turn : other };
  return { cp: turn === 'white' ? score.cp : -score.cp };
}

// "wdl W D L" is per mille from the side to move's view; as White's win, draw, loss.
export function whiteWdl(wdl, turn) {
  return turn === 'white' ? wdl : [wdl[2], wdl[1], wdl[0]];
}

export function formatScore(score) {
  if (score.mate !== undefined) return `${score.winner === 'white' ? '#' : '#-'}${score.mate}`;
  const pawns = score.cp / 100;
  return `${pawns > 0 ? '+' : ''}${pawns.toFixed(2)}`;
}

// Share of the evaluation bar that is White's, 0..1, squashing centipawns
// so that a few pawns already fill most of it.
export function whiteBarShare(score) {
  if (score.mate !== undefined) return score.winner === 'white' ? 1 : 0;
  return 1 / (1 + Math.exp(-0.004 * score.cp));
}

export function formatNps(nps) {
  if (nps >= 1e6) return `${(nps / 1e6).toFixed(1)} Mn/s`;
  if (nps >= 1e3) return `${Math.round(nps / 1e3)} kn/s`;
  return `${nps} n/s`;
}
