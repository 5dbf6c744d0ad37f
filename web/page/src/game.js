// One game as the page keeps it: a start position and a line of moves with a
// cursor (the position shown). Setting up from FEN or PGN, the result by the
// rules, PGN export and the engine's "position" command live here.
import { Chess } from 'chessops/chess';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { ChildNode, defaultGame, makeComment, makePgn, parseComment, parsePgn, startingPosition } from 'chessops/pgn';
import { makeSan, parseSan } from 'chessops/san';
import { engineFenError } from './fen_check.js';
import { moveToUci, uciToMove } from './uci.js';

const PieceOrderOf960 = [
  [0, 1],
  [0, 2],
  [0, 3],
  [0, 4],
  [1, 2],
  [1, 3],
  [1, 4],
  [2, 3],
  [2, 4],
  [3, 4],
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
  const text = fen.trim();
  const setup = parseFen(text);
  if (setup.isErr) return { error: `That FEN is not valid (${describeError(setup.error)}).` };
  const pos = Chess.fromSetup(setup.value);
  if (pos.isErr) return { error: `That FEN does not describe a legal position (${describeError(pos.error)}).` };
  const refused = engineFenError(text);
  if (refused) return { error: `The engine does not accept that position (${refused}).` };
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

// One position of the tree: the root (the start position) or the position
// after a move. children[0] continues the line, the others are variations.
export class MoveNode {
  constructor(parent, pos, entry) {
    this.parent = parent;
    this.pos = pos;
    this.ply = parent ? parent.ply + 1 : 0;
    this.children = [];
    this.comments = [];
    this.startingComments = [];
    this.nags = [];
    if (entry) Object.assign(this, entry); // move, san, uci
  }

  // Whether the node is on the main line (the first child all the way down).
  get mainline() {
    for (let node = this; node.parent; node = node.parent) if (node.parent.children[0] !== node) return false;
    return true;
  }
}

const PgnVariants = ['standard', 'chess960', 'from position', 'fischerandom'];

export class Game {
  constructor(pos, { chess960 = needsChess960(pos), headers = new Map() } = {}) {
    this.start = pos;
    this.chess960 = chess960;
    this.headers = headers;
    this.comments = [];
    this.root = new MoveNode(null, pos);
    this.node = this.root;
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

  // Every game of a PGN text, unread: [{headers, ...}], for a list to pick from.
  static pgnGames(text) {
    return text.trim() ? parsePgn(text) : [];
  }

  // The first game of a PGN text, or the one given by index; {game} or {error}.
  static fromPgn(text, index = 0) {
    if (!text.trim()) return { error: 'Paste a PGN first.' };
    const parsed = Game.pgnGames(text)[index];
    if (!parsed) return { error: 'No game found in that PGN.' };
    return Game.fromParsedPgn(parsed);
  }

  static fromParsedPgn(parsed) {
    const variantName = parsed.headers.get('Variant');
    const variant = (variantName ?? 'Standard').toLowerCase();
    if (!PgnVariants.includes(variant)) {
      return { error: `That PGN is a ${variantName} game; only chess and Chess960 are supported.` };
    }
    let start;
    if (parsed.headers.has('FEN')) {
      const { pos, error } = positionFromFen(parsed.headers.get('FEN'));
      if (error) return { error: error.replace('That FEN', 'The FEN in that PGN') };
      start = pos;
    } else {
      start = startingPosition(parsed.headers).unwrap();
    }
    const game = new Game(start, { headers: parsed.headers });
    if (variant === 'chess960' || variant === 'fischerandom') game.chess960 = true;
    game.comments = [...(parsed.comments ?? [])];
    const error = game.readPgnNodes(parsed.moves, game.root);
    if (error) return { error };
    if (game.root.children.length === 0 && !parsed.headers.has('FEN')) return { error: 'No moves found in that PGN.' };
    game.goTo(game.moves.length);
    return { game };
  }

  // Adds the PGN tree below pgnNode to node; an error text names the first
  // illegal move (nothing of the game is kept then).
  readPgnNodes(pgnNode, node) {
    for (const child of pgnNode.children) {
      const pos = node.pos;
      const move = parseSan(pos, child.data.san);
      if (!move) {
        const number = `${pos.fullmoves}${pos.turn === 'white' ? '.' : '...'}`;
        return `The PGN's move ${number} ${child.data.san} is not legal in its position; nothing was loaded.`;
      }
      const next = this.addChild(node, move);
      const comments = (child.data.comments ?? []).map(parseComment);
      const evaluation = comments.find((c) => c.evaluation)?.evaluation;
      if (evaluation)
        next.eval =
          evaluation.mate !== undefined ? { mate: evaluation.mate } : { cp: Math.round(evaluation.pawns * 100) };
      next.comments = comments.map(commentText).filter(Boolean);
      next.startingComments = [...(child.data.startingComments ?? [])];
      next.nags = [...(child.data.nags ?? [])];
      const error = this.readPgnNodes(child, next);
      if (error) return error;
    }
    return undefined;
  }

  get position() {
    return this.node.pos;
  }

  get last() {
    return this.node.parent ? this.node : undefined;
  }

  get atEnd() {
    return this.node.children.length === 0;
  }

  get fen() {
    return makeFen(this.position.toSetup());
  }

  get cursor() {
    return this.node.ply;
  }

  // Nodes from the first move to node.
  path(node = this.node) {
    const nodes = [];
    for (let n = node; n.parent; n = n.parent) nodes.push(n);
    return nodes.reverse();
  }

  // The line through the cursor: the path to it, then its first children.
  get moves() {
    const nodes = this.path();
    for (let n = this.node.children[0]; n; n = n.children[0]) nodes.push(n);
    return nodes;
  }

  // The main line from the start.
  get mainline() {
    const nodes = [];
    for (let n = this.root.children[0]; n; n = n.children[0]) nodes.push(n);
    return nodes;
  }

  addChild(node, move) {
    const uci = moveToUci(node.pos, move, this.chess960);
    const existing = node.children.find((child) => child.uci === uci);
    if (existing) return existing;
    const next = node.pos.clone();
    next.play(move);
    const child = new MoveNode(node, next, { move, san: makeSan(node.pos, move), uci });
    node.children.push(child);
    return child;
  }

  // Plays a legal move at the cursor. A move already in the tree is followed;
  // a new one continues the line at its end, or starts a variation.
  play(move) {
    this.node = this.addChild(this.node, move);
    return this.node;
  }

  // Plays a move given as UCI or SAN text; returns the node or {error}.
  playText(text) {
    const pos = this.position;
    const trimmed = text.trim();
    const move = uciToMove(pos, trimmed, this.chess960) ?? parseSan(pos, trimmed) ?? parseSan(pos, sanCase(trimmed));
    if (!move || !pos.isLegal(move)) return { error: `"${trimmed}" is not a legal move here.` };
    return this.play(move);
  }

  // Plays UCI moves from the cursor as far as they are legal; the last node.
  playUciLine(uciMoves) {
    for (const text of uciMoves) {
      const move = uciToMove(this.position, text, this.chess960);
      if (!move) break;
      this.play(move);
    }
    return this.node;
  }

  // Takes back plies at the end of the current line: the player asked for
  // those moves to go, so they leave the tree.
  takeBack(plies) {
    this.goTo(this.moves.length);
    for (let i = 0; i < plies && this.node.parent; i++) this.deleteNode(this.node);
  }

  // Moves the cursor along the current line.
  goTo(ply) {
    const line = this.moves;
    const target = Math.min(Math.max(ply, 0), line.length);
    this.node = target === 0 ? this.root : line[target - 1];
  }

  goToNode(node) {
    this.node = node;
  }

  // Removes a move and everything after it; the cursor leaves the removed part.
  deleteNode(node) {
    if (!node.parent) return;
    const siblings = node.parent.children;
    siblings.splice(siblings.indexOf(node), 1);
    for (let n = this.node; n; n = n.parent) {
      if (n === node) {
        this.node = node.parent;
        break;
      }
    }
  }

  // Moves the variation holding node one level up: the nearest branch where
  // it is not the first choice makes it the first.
  promote(node) {
    for (let n = node; n.parent; n = n.parent) {
      const siblings = n.parent.children;
      const index = siblings.indexOf(n);
      if (index > 0) {
        siblings.splice(index, 1);
        siblings.unshift(n);
        return true;
      }
    }
    return false;
  }

  // {result: '1-0' | '0-1' | '1/2-1/2', reason} at the cursor, or undefined.
  outcome(node = this.node) {
    const pos = node.pos;
    if (pos.isCheckmate()) {
      const winner = pos.turn === 'white' ? 'Black' : 'White';
      return { result: pos.turn === 'white' ? '0-1' : '1-0', reason: `Checkmate. ${winner} wins.` };
    }
    if (pos.isStalemate()) return { result: '1/2-1/2', reason: 'Stalemate. Draw.' };
    if (pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'Draw by insufficient material.' };
    if (pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'Draw by the fifty-move rule.' };
    const key = repetitionKey(pos);
    let seen = 0;
    for (let n = node; n; n = n.parent?.parent) {
      if (repetitionKey(n.pos) === key) seen++;
      if (n.pos.halfmoves === 0) break; // nothing before a capture or pawn move repeats
    }
    if (seen >= 3) return { result: '1/2-1/2', reason: 'Draw by threefold repetition.' };
    return undefined;
  }

  // "position ..." for the engine, with every move so it sees repetitions.
  positionCommand(node = this.node) {
    const startFen = makeFen(this.start.toSetup());
    const base = startFen === INITIAL_FEN && !this.chess960 ? 'position startpos' : `position fen ${startFen}`;
    const moves = this.path(node).map((m) => m.uci);
    return moves.length ? `${base} moves ${moves.join(' ')}` : base;
  }

  // SAN of a line of UCI moves from a position (the cursor's by default),
  // stopping at the first one that does not fit (a stale line).
  sanLine(uciMoves, limit = Infinity, from = this.position) {
    const pos = from.clone();
    const sans = [];
    for (const text of uciMoves.slice(0, limit)) {
      const move = uciToMove(pos, text, this.chess960);
      if (!move) break;
      sans.push({ san: makeSan(pos, move), number: pos.fullmoves, turn: pos.turn, move, uci: text });
      pos.play(move);
    }
    return sans;
  }

  toPgn(
    extraHeaders = new Map(),
    result = this.outcome(this.mainline.at(-1) ?? this.root)?.result ?? this.headers.get('Result') ?? '*',
  ) {
    const game = defaultGame();
    for (const [key, value] of this.headers) game.headers.set(key, value);
    for (const [key, value] of extraHeaders) game.headers.set(key, value);
    const startFen = makeFen(this.start.toSetup());
    if (startFen !== INITIAL_FEN || this.chess960) {
      game.headers.set('SetUp', '1');
      game.headers.set('FEN', startFen);
    } else {
      game.headers.delete('SetUp');
      game.headers.delete('FEN');
    }
    if (this.chess960) game.headers.set('Variant', 'Chess960');
    else game.headers.delete('Variant');
    game.headers.set('Result', result);
    game.comments = [...this.comments];
    writePgnNodes(this.root, game.moves);
    return makePgn(game);
  }
}

// The review's evaluation goes into the comment as [%eval ...], in pawns from
// White's side, as analysis sites write it.
function writePgnNodes(node, pgnNode) {
  for (const child of node.children) {
    const comments = [...child.comments];
    if (child.eval) {
      const evaluation = child.eval.mate !== undefined ? { mate: child.eval.mate } : { pawns: child.eval.cp / 100 };
      const text = comments.pop() ?? '';
      comments.push(makeComment({ text, evaluation }).trim());
    }
    const data = { san: child.san, comments, nags: [...child.nags], startingComments: [...child.startingComments] };
    const pgnChild = new ChildNode(data);
    pgnNode.children.push(pgnChild);
    writePgnNodes(child, pgnChild);
  }
}

// A comment's own text, without the [%eval] the review writes anew.
function commentText(comment) {
  const { text, shapes, clock, emt } = comment;
  return makeComment({ text, shapes, clock, emt }).trim();
}

// "nc6" typed for Nc6: piece letters in lower case are read as pieces when
// the text is no pawn move (b-file captures like "bxc6" stay pawn moves, and
// chessops is asked for those first).
function sanCase(text) {
  return /^[nbrqk]/.test(text) ? text[0].toUpperCase() + text.slice(1) : text;
}
