// The page's chess and protocol logic, run in Node on the same modules the
// page bundles: castling text both ways, reading engine lines, results by the
// rules, and set-up from FEN and PGN.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { repoRoot } from './browser_support.mjs';

const load = (name) => import(pathToFileURL(join(repoRoot, 'web/page/src', name)).href);
const { Game, chess960BackRank } = await load('game.js');
const { parseInfoLine, parseOptionLine, uciToMove, moveToUci, whiteScore, whiteWdl, formatScore } = await load('uci.js');

test('moves go to the engine in its notation and come back as the same move', () => {
  const cases = [
    // [start FEN, chess960, UCI text, SAN]
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false, 'e1g1', 'O-O'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false, 'e1c1', 'O-O-O'],
    ['r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1', false, 'e8c8', 'O-O-O'],
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', true, 'e1h1', 'O-O'],
    // Chess960: king b1 with rooks a1 and h1
    ['rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1', true, 'b1a1', 'O-O-O'],
    ['rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1', true, 'b8h8', 'O-O'],
    ['4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1', false, 'e5d6', 'exd6'],
    ['8/4P1k1/8/8/8/8/8/4K3 w - - 0 1', false, 'e7e8n', 'e8=N'],
  ];
  for (const [fen, chess960, uci, san] of cases) {
    const { game } = Game.fromFen(fen);
    game.chess960 = chess960;
    const move = uciToMove(game.position, uci, chess960);
    assert.ok(move, `${uci} in ${fen}`);
    assert.equal(moveToUci(game.position, move, chess960), uci);
    assert.equal(game.playText(san).uci, uci, `${san} in ${fen}`);
  }
  // standard castling text means nothing as a king move in Chess960 notation
  const { game } = Game.fromFen('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1');
  assert.equal(uciToMove(game.position, 'e1e3', false), undefined);
});

test('a FEN whose castling rooks are not in the corners switches to Chess960', () => {
  assert.equal(Game.fromFen('rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1').game.chess960, true);
  assert.equal(Game.fromFen('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1').game.chess960, false);
  assert.equal(Game.fromFen('8/8/8/8/8/8/8/K1k5 w - - 0 1').game.chess960, false);
});

test('info lines are read with score, bound, wdl and principal variation', () => {
  const line = 'info depth 14 seldepth 19 score cp -35 upperbound wdl 120 700 180 nodes 123456 nps 987654 time 125 multipv 2 pv e7e5 g1f3';
  assert.deepEqual(parseInfoLine(line), {
    depth: 14, seldepth: 19, score: { cp: -35, bound: 'upperbound' }, wdl: [120, 700, 180],
    nodes: 123456, nps: 987654, time: 125, multipv: 2, pv: ['e7e5', 'g1f3'],
  });
  assert.deepEqual(parseInfoLine('info depth 3 score mate -2 nodes 5 nps 5 time 1 pv h7h8').score, { mate: -2 });
  for (const other of ['info depth 7 currmove e2e4 currmovenumber 1', 'info nodes 4000 time 12', 'info depth 0 score mate 0',
    'info string hello pv e2e4', 'bestmove e2e4']) {
    assert.equal(parseInfoLine(other), null, other);
  }
});

test('option lines give name, type and limits', () => {
  assert.deepEqual(parseOptionLine('option name Hash type spin default 32 min 1 max 8192'),
    { name: 'Hash', type: 'spin', default: '32', min: 1, max: 8192 });
  assert.deepEqual(parseOptionLine('option name Contempt Factor type spin default 0 min -50 max 50'),
    { name: 'Contempt Factor', type: 'spin', default: '0', min: -50, max: 50 });
  assert.deepEqual(parseOptionLine('option name Clear Hash type button'), { name: 'Clear Hash', type: 'button' });
  assert.deepEqual(parseOptionLine('option name Book File type string default '), { name: 'Book File', type: 'string', default: '' });
  assert.deepEqual(parseOptionLine('option name UCI_ShowWDL type check default false'),
    { name: 'UCI_ShowWDL', type: 'check', default: 'false' });
});

test('scores are shown from White\'s side, mates with their winner', () => {
  const cases = [
    [{ cp: 35 }, 'white', '+0.35'], [{ cp: 35 }, 'black', '-0.35'], [{ cp: 0 }, 'black', '0.00'],
    [{ mate: 2 }, 'black', '#-2'], [{ mate: -3 }, 'black', '#3'], [{ mate: 0 }, 'white', '#-0'], [{ mate: 0 }, 'black', '#0'],
  ];
  for (const [score, turn, text] of cases) assert.equal(formatScore(whiteScore(score, turn)), text, `${JSON.stringify(score)} ${turn}`);
  assert.deepEqual(whiteWdl([600, 300, 100], 'white'), [600, 300, 100]);
  assert.deepEqual(whiteWdl([600, 300, 100], 'black'), [100, 300, 600]);
});

test('results by the rules', () => {
  const cases = [
    ['rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3', '0-1', /Checkmate\. Black wins/],
    ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', '1/2-1/2', /Stalemate/],
    ['8/8/4k3/8/8/2B5/4K3/8 w - - 0 1', '1/2-1/2', /insufficient material/],
    ['8/8/4k3/8/8/2R5/4K3/8 w - - 100 80', '1/2-1/2', /fifty-move/],
    ['8/8/4k3/8/8/2R5/4K3/8 w - - 99 80', undefined, undefined],
  ];
  for (const [fen, result, reason] of cases) {
    const outcome = Game.fromFen(fen).game.outcome();
    assert.equal(outcome?.result, result, fen);
    if (reason) assert.match(outcome.reason, reason);
  }
  const game = Game.standard();
  const shuffle = ['Nf3', 'Nf6', 'Ng1', 'Ng8'];
  for (const san of [...shuffle, ...shuffle.slice(0, 3)]) game.playText(san);
  assert.equal(game.outcome(), undefined, 'the start position has occurred twice');
  game.playText('Ng8');
  assert.match(game.outcome().reason, /threefold repetition/);
  game.goTo(4);
  assert.equal(game.outcome(), undefined, 'only positions up to the cursor count');
});

test('set-up from bad text is refused with a reason', () => {
  const cases = [
    [Game.fromFen('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1'), /FEN is not valid \(the board part is wrong\)/],
    [Game.fromFen('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1'), /side to move/],
    [Game.fromFen('4k3/8/8/8/8/8/8/4K2K w - - 0 1'), /not describe a legal position \(each side needs exactly one king\)/],
    [Game.fromPgn(''), /Paste a PGN/],
    [Game.fromPgn('just some words'), /No moves found/],
    [Game.fromPgn('1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 4. O-O-O *'), /move 4\. O-O-O is not legal/],
    [Game.fromPgn('[FEN "8/8/8"]\n\n1. e4 *'), /FEN in that PGN is not valid/],
    [Game.fromPgn('[Variant "Atomic"]\n\n1. e4 *'), /only chess and Chess960/],
  ];
  for (const [result, message] of cases) assert.match(result.error ?? 'no error', message);
});

test('PGN export reads back as the same game, Chess960 start included', () => {
  const game = Game.chess960(0);
  for (const san of ['f4', 'f5', 'Rf3', 'Rf6', 'O-O', 'O-O']) assert.ok(!game.playText(san).error, san);
  const pgn = game.toPgn();
  assert.match(pgn, /\[Variant "Chess960"\]/);
  assert.match(pgn, /\[FEN "bbqnnrkr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/BBQNNRKR w KQkq - 0 1"\]/);
  const back = Game.fromPgn(pgn).game;
  assert.deepEqual(back.moves.map((m) => m.uci), game.moves.map((m) => m.uci));
  assert.equal(back.chess960, true);
  assert.equal(back.positionCommand(), `position fen ${Game.chess960(0).fen} moves f2f4 f7f5 f1f3 f8f6 g1h1 g8h8`);
  assert.equal(Game.standard().positionCommand(), 'position startpos');
});

test('Chess960 start numbers give the 960 distinct legal back ranks', () => {
  assert.equal(chess960BackRank(518), 'rnbqkbnr');
  assert.equal(chess960BackRank(0), 'bbqnnrkr');
  assert.equal(chess960BackRank(959), 'rkrnnqbb');
  const seen = new Set();
  for (let n = 0; n < 960; n++) {
    const rank = chess960BackRank(n);
    const [b1, b2] = [...rank].flatMap((p, i) => (p === 'b' ? [i] : []));
    assert.notEqual(b1 % 2, b2 % 2, rank);
    assert.match(rank, /^[^r]*r[^k]*k[^r]*r[^r]*$/, rank);
    seen.add(rank);
  }
  assert.equal(seen.size, 960);
});
