// One game as the page keeps it: a start position and a line of moves with a
// cursor (the position shown). Setting up from FEN or PGN, the result by the
// rules, PGN export and the engine's "position" command live here.
import { Chess } from 'chessops/chess';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { ChildNode, defaultGame, makePgn, parsePgn, startingPosition } from 'chessops/pgn';
import { makeSan, parseSan } from 'chessops/san';
import { moveToUci, uciToMove } from './uci.js';

const PieceOrderOf960 = [
  [0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4],
];

// Back rank of Chess960 start position n (0..959, 518 is the standard one),
// in the usual numbering: bishops, queen, knights, then rook-king-rook.
export function chess960BackRank(n) {
  const rank = Array(8).fill(null);
  rank[2 * (n % 4) + 1] = 'b';
  n = Math.floor(n / 4);
  rank[2 * (n % 4)] = 'b';
  n = Math.floor(n / 4);
  const empty = () => rank.flatMap((p, i) => (p ? [] : [i]));
  rank[empty()[n % 6]] = 'q';
  n = Math.floor(n / 6);
  const [a, b] = PieceOrderOf960[n];
  const free = empty();
  rank[free[a]] = 'n';
  rank[free[b]] = 'n';
  const rest = empty();
  rank[rest[0]] = 'r';
  rank[rest[1]] = 'k';
  rank[rest[2]] = 'r';
  return rank.join('');
}

export function chess960Fen(n) {
  const black = chess960BackRank(n);
  return `${black}/pppppppp/8/8/8/8/PPPPPPPP/${black.toUpperCase()} w KQkq - 0 1`;
}

// Castling needs Chess960 rules when a king with rights is off the e-file or a
// castling rook is not in its corner.
function needsChess960(pos) {
  for (const color of ['white', 'black']) {
    const king = pos.board.kingOf(color);
    const rooks = pos.castles.rook[color];
    if (rooks.a === undefined && rooks.h === undefined) continue;
    const back = color === 'white' ? 0 : 56;
    if (king !== back + 4) return true;
    if ((rooks.a !== undefined && rooks.a !== back) || (rooks.h !== undefined && rooks.h !== back + 7)) return true;
  }
  return false;
}

function positionFromFen(fen) {
  const setup = parseFen(fen.trim());
  if (setup.isErr) return { error: `That FEN is not valid (${describeError(setup.error)}).` };
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) return { error: `That FEN does not describe a legal position (${describeError(pos.error)}).` };
  return { pos: pos.value };
}

const ErrorTexts = {
  ERR_FEN: 'wrong number of fields',
  ERR_BOARD: 'the board part is wrong',
  ERR_TURN: 'the side to move must be w or b',
  ERR_CASTLING: 'the castling part is wrong',
  ERR_EP_SQUARE: 'the en-passant square is wrong',
  ERR_HALFMOVES: 'the halfmove clock is wrong',
  ERR_FULLMOVES: 'the move number is wrong',
  ERR_EMPTY: 'the board is empty',
  ERR_KINGS: 'each side needs exactly one king',
  ERR_OPPOSITE_CHECK: 'the side not to move is in check',
  ERR_PAWNS_ON_BACKRANK: 'pawns stand on the first or last rank',
  ERR_IMPOSSIBLE_CHECK: 'the check is impossible',
  ERR_VARIANT: 'not a standard chess position',
};

function describeError(err) {
  return ErrorTexts[err.message] ?? err.message;
}

// Key for repetition: placement, side to move, castling rights and a legal
// en-passant square, without the move counters.
function repetitionKey(pos) {
  return makeFen(pos.toSetup(), { epd: true });
}

export class Game {
  constructor(pos, { chess960 = needsChess960(pos), headers = new Map() } = {}) {
    this.start = pos;
    this.chess960 = chess960;
    this.headers = headers;
    this.moves = []; // {move, san, uci}
    this.positions = [pos];
    this.cursor = 0;
  }

  static standard() {
    return new Game(Chess.default(), { chess960: false });
  }

  static chess960(n) {
    return new Game(positionFromFen(chess960Fen(n)).pos, { chess960: true });
  }

  // {game} or {error: text}.
  static fromFen(text) {
    const { pos, error } = positionFromFen(text);
    return error ? { error } : { game: new Game(pos) };
  }

  static fromPgn(text) {
    if (!text.trim()) return { error: 'Paste a PGN first.' };
    const [parsed] = parsePgn(text);
    if (!parsed) return { error: 'No game found in that PGN.' };
    const variant = (parsed.headers.get('Variant') ?? 'Standard').toLowerCase();
    if (!['standard', 'chess960', 'from position', 'fischerandom'].includes(variant)) {
      return { error: `That PGN is a ${parsed.headers.get('Variant')} game; only chess and Chess960 are supported.` };
    }
    const start = startingPosition(parsed.headers);
    if (start.isErr) return { error: `The FEN in that PGN is not valid (${describeError(start.error)}).` };
    const game = new Game(start.value, { headers: parsed.headers });
    if (variant === 'chess960' || variant === 'fischerandom') game.chess960 = true;
    let count = 0;
    for (const node of parsed.moves.mainline()) {
      const pos = game.positions[game.positions.length - 1];
      const move = parseSan(pos, node.san);
      if (!move) {
        const number = `${pos.fullmoves}${pos.turn === 'white' ? '.' : '...'}`;
        return { error: `The PGN's move ${number} ${node.san} is not legal in its position; nothing was loaded.` };
      }
      game.play(move);
      count++;
    }
    if (count === 0 && !parsed.headers.has('FEN')) return { error: 'No moves found in that PGN.' };
    return { game };
  }

  get position() {
    return this.positions[this.cursor];
  }

  get last() {
    return this.cursor > 0 ? this.moves[this.cursor - 1] : undefined;
  }

  get atEnd() {
    return this.cursor === this.moves.length;
  }

  get fen() {
    return makeFen(this.position.toSetup());
  }

  // Plays a legal move at the cursor; moves after the cursor are dropped.
  play(move) {
    const pos = this.position;
    const entry = { move, san: makeSan(pos, move), uci: moveToUci(pos, move, this.chess960) };
    const next = pos.clone();
    next.play(move);
    this.moves.splice(this.cursor);
    this.positions.splice(this.cursor + 1);
    this.moves.push(entry);
    this.positions.push(next);
    this.cursor++;
    return entry;
  }

  // Plays a move given as UCI or SAN text; returns the entry or {error}.
  playText(text) {
    const pos = this.position;
    const trimmed = text.trim();
    const move = uciToMove(pos, trimmed, this.chess960) ?? parseSan(pos, trimmed);
    if (!move || !pos.isLegal(move)) return { error: `"${trimmed}" is not a legal move here.` };
    return this.play(move);
  }

  takeBack(plies) {
    this.cursor = Math.max(0, this.cursor - plies);
    this.moves.splice(this.cursor);
    this.positions.splice(this.cursor + 1);
  }

  goTo(ply) {
    this.cursor = Math.min(Math.max(ply, 0), this.moves.length);
  }

  // {result: '1-0' | '0-1' | '1/2-1/2', reason} at the cursor, or undefined.
  outcome() {
    const pos = this.position;
    if (pos.isCheckmate()) {
      const winner = pos.turn === 'white' ? 'Black' : 'White';
      return { result: pos.turn === 'white' ? '0-1' : '1-0', reason: `Checkmate. ${winner} wins.` };
    }
    if (pos.isStalemate()) return { result: '1/2-1/2', reason: 'Stalemate. Draw.' };
    if (pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'Draw by insufficient material.' };
    if (pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'Draw by the fifty-move rule.' };
    const key = repetitionKey(pos);
    let seen = 0;
    for (let ply = this.cursor; ply >= 0; ply -= 2) {
      if (repetitionKey(this.positions[ply]) === key) seen++;
      if (this.positions[ply].halfmoves === 0) break; // nothing before a capture or pawn move repeats
    }
    if (seen >= 3) return { result: '1/2-1/2', reason: 'Draw by threefold repetition.' };
    return undefined;
  }

  // "position ..." for the engine, with every move so it sees repetitions.
  positionCommand(ply = this.cursor) {
    const startFen = makeFen(this.start.toSetup());
    const base = startFen === INITIAL_FEN && !this.chess960 ? 'position startpos' : `position fen ${startFen}`;
    const moves = this.moves.slice(0, ply).map((m) => m.uci);
    return moves.length ? `${base} moves ${moves.join(' ')}` : base;
  }

  // SAN of a line of UCI moves from the cursor, stopping at the first one that
  // does not fit (a stale line from an older position).
  sanLine(uciMoves, limit = Infinity) {
    const pos = this.position.clone();
    const sans = [];
    for (const text of uciMoves.slice(0, limit)) {
      const move = uciToMove(pos, text, this.chess960);
      if (!move) break;
      sans.push({ san: makeSan(pos, move), number: pos.fullmoves, turn: pos.turn, move });
      pos.play(move);
    }
    return sans;
  }

  toPgn(extraHeaders = new Map(), result = this.outcome()?.result ?? '*') {
    const game = defaultGame();
    for (const [key, value] of this.headers) game.headers.set(key, value);
    for (const [key, value] of extraHeaders) game.headers.set(key, value);
    const startFen = makeFen(this.start.toSetup());
    if (startFen !== INITIAL_FEN || this.chess960) {
      game.headers.set('SetUp', '1');
      game.headers.set('FEN', startFen);
    }
    if (this.chess960) game.headers.set('Variant', 'Chess960');
    else game.headers.delete('Variant');
    game.headers.set('Result', result);
    let node = game.moves;
    for (const { san } of this.moves) {
      const child = new ChildNode({ san });
      node.children.push(child);
      node = child;
    }
    return makePgn(game);
  }
}
