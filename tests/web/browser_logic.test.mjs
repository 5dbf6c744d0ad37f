// The page's chess and protocol logic, run in Node on the same modules the
// page bundles: castling text both ways, reading engine lines, results by the
// rules, set-up from FEN and PGN, the move tree, and the engine's FEN rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { repoRoot } from './browser_support.mjs';

const load = (name) => import(pathToFileURL(join(repoRoot, 'web/page/src', name)).href);
const { Game, chess960BackRank } = await load('game.js');
const { parseInfoLine, parseOptionLine, uciToMove, moveToUci, whiteScore, whiteWdl, formatScore } = await load('uci.js');
const { engineFenError } = await load('fen_check.js');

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

test('the move tree keeps every line: new moves branch, known moves are followed, promote and delete', () => {
  const game = Game.fromPgn('1. e4 e5 2. Nf3 Nc6 *').game;
  game.goTo(2);
  game.playText('Nf3');
  assert.equal(game.node.parent.children.length, 1, 'a move already there is followed, not doubled');
  game.goTo(2);
  const bc4 = game.playText('Bc4');
  game.playText('nf6');
  assert.deepEqual(game.mainline.map((n) => n.san), ['e4', 'e5', 'Nf3', 'Nc6'], 'the main line is untouched');
  assert.deepEqual(game.moves.map((n) => n.san), ['e4', 'e5', 'Bc4', 'Nf6'], 'the line through the cursor');
  assert.equal(bc4.mainline, false);
  game.promote(game.node);
  assert.deepEqual(game.mainline.map((n) => n.san), ['e4', 'e5', 'Bc4', 'Nf6']);
  game.deleteNode(bc4);
  assert.equal(game.cursor, 2, 'the cursor leaves a deleted line');
  assert.deepEqual(game.mainline.map((n) => n.san), ['e4', 'e5', 'Nf3', 'Nc6']);
});

test('PGN variations, comments, NAGs, evaluations and clock comments read back as written', () => {
  const pgn = [
    '[Event "Tree"]', '[SetUp "1"]', '[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]', '',
    '{ before } 1. e4 $1 { strong [%clk 0:05:00] } ( 1. e3 $6 { slow [%eval 0.12] } 1... Kd7 ) 1... Ke7 { [%eval #-3] } *',
  ].join('\n');
  const game = Game.fromPgn(pgn).game;
  const [e4, e3] = game.root.children;
  assert.deepEqual([e4.san, e4.nags, e4.comments], ['e4', [1], ['strong [%clk 0:05:00]']]);
  assert.deepEqual([e3.san, e3.nags, e3.comments, e3.eval], ['e3', [6], ['slow'], { cp: 12 }]);
  assert.deepEqual(e4.children[0].eval, { mate: -3 });
  const out = game.toPgn();
  assert.match(out, /\[SetUp "1"\]\n\[FEN "4k3\/8\/8\/8\/8\/8\/4P3\/4K3 w - - 0 1"\]/);
  assert.match(out, /\{ before \} 1\. e4 \$1 \{ strong \[%clk 0:05:00\] \} \( 1\. e3 \$6 \{ slow \[%eval 0\.12\] \} 1\.\.\. Kd7 \) 1\.\.\. Ke7 \{ \[%eval #-3\] \} \*/);
  assert.equal(Game.fromPgn(out).game.toPgn(), out);
  assert.match(Game.fromPgn('1. e4 ( 1. d4 Ke2 ) e5 *').error, /1\.\.\. Ke2 is not legal/, 'an illegal move in a variation');
});

test('a multi-game PGN gives each game with its headers', () => {
  const text = '[White "A"]\n[Black "B"]\n\n1. e4 *\n\n[White "C"]\n[Black "D"]\n\n1. d4 d5 *\n';
  const games = Game.pgnGames(text);
  assert.deepEqual(games.map((g) => g.headers.get('White')), ['A', 'C']);
  assert.deepEqual(Game.fromPgn(text, 1).game.mainline.map((n) => n.san), ['d4', 'd5']);
});

test('typed moves: SAN, UCI, and piece letters in lower case when unambiguous', () => {
  const cases = [
    // [FEN, typed, SAN played or undefined]
    ['rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2', 'nc6', 'Nc6'],
    ['rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2', 'nf6', 'Nf6'],
    ['rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2', 'g1f3', 'Nf3'],
    ['4k3/8/8/8/8/2p5/1P6/4K2B w - - 0 1', 'bxc3', 'bxc3'],
    ['4k3/8/8/8/8/2p5/8/4K2B w - - 0 1', 'bxc3', undefined],
    ['4k3/8/8/8/8/2p5/3B4/4K3 w - - 0 1', 'bxc3', 'Bxc3'],
  ];
  for (const [fen, typed, san] of cases) {
    const played = Game.fromFen(fen).game.playText(typed);
    assert.equal(played.error ? undefined : played.san, san, `${typed} in ${fen}`);
  }
});

test('positions are refused as the engine refuses them', () => {
  const cases = [
    // [FEN, the engine's reason or null]
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', null],
    ['4k3/8/8/8/8/8/8/4K3 w', null],
    ['qqqqkqqq/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1', 'more promoted pieces than missing pawns'],
    ['4k3/8/8/8/8/8/QQ6/QQQQKQQQ w - - 0 1', null],
    ['4k3/8/8/8/8/8/QQQ5/QQQQKQQQ w - - 0 1', 'more promoted pieces than missing pawns'],
    ['4k3/8/8/8/8/N7/PPPPPPPP/RNBQKBNR w - - 0 1', 'more than 16 pieces for one side'],
    ['4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1', 'more than 8 pawns for one side'],
    ['4k3/8/8/8/8/8/8/4KK2 w - - 0 1', 'each side needs exactly one king'],
    ['P3k3/8/8/8/8/8/8/4K3 w - - 0 1', 'pawn on the first or last rank'],
    ['4k3/8/8/8/8/8/8/4K3 w - e4 0 1', 'bad en-passant square'],
    ['4k3/8/8/8/8/8/8/4K3  w - - 0 1', 'fields must be separated by single blanks'],
    ['4k3/8/8/8/8/8/8/4K3 x - - 0 1', 'side to move must be w or b'],
    ['4k3/8/8/8/8/8/8/4K3 w - - 0 1 7', 'too many fields'],
    ['4k3/8/8/8/8/8/8/4K4 w - - 0 1', 'expected 8 ranks of 8 squares'],
  ];
  for (const [fen, reason] of cases) assert.equal(engineFenError(fen), reason, fen);
  assert.match(Game.fromFen(cases[2][0]).error, /engine does not accept that position \(more promoted pieces/);
});

test('review: moves judged by the drop of the mover\'s expected score, the better move added, accuracy per side', async () => {
  const { judgeGame, moveAccuracy, reviewSummary } = await load('review.js');
  const game = Game.fromPgn('1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 *').game;
  // White's expected score after each ply, from the start position on
  const expected = [0.55, 0.56, 0.5, 0.39, 0.4, 0.5, 0.99];
  const nodes = [game.root, ...game.mainline];
  nodes.forEach((node, i) => (node.review = { expected: expected[i], pv: i === 5 ? ['g7g6'] : [] }));
  judgeGame(game);
  const judged = game.mainline.map((n) => [n.san, n.review.judgement, n.nags]);
  assert.deepEqual(judged, [
    ['e4', undefined, []], ['e5', undefined, []], ['Qh5', 'inaccuracy', [6]],
    ['Nc6', undefined, []], ['Bc4', undefined, []], ['Nf6', 'blunder', [4]],
  ]);
  assert.deepEqual(nodes[5].children.map((n) => n.san), ['Nf6', 'g6'], 'the better move as a variation');
  judgeGame(game);
  assert.deepEqual(game.mainline[5].nags, [4], 'a second review does not mark twice');
  assert.equal(Math.round(moveAccuracy(0)), 100);
  assert.ok(Math.abs(moveAccuracy(10) - 63.6) < 0.1 && moveAccuracy(100) === 0);
  const summary = reviewSummary(game);
  assert.deepEqual([summary.white.moves, summary.black.moves, summary.black.counts], [3, 3, { blunder: 1 }]);
});
