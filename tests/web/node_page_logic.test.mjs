// The page's chess and protocol logic, run in Node on the same modules the
// page bundles: castling text both ways, reading engine lines, results by the
// rules, set-up from FEN and PGN, the move tree, and the engine's FEN rules.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// ORMOLITH_PAGE_SRC points at another copy of the sources (the mutation pass plants faults in one).
const pageSrc = process.env.ORMOLITH_PAGE_SRC ?? join(repoRoot, 'web/page/src');
const load = (name) => import(pathToFileURL(join(pageSrc, name)).href);
const { Game, chess960BackRank } = await load('game.js');
const {
  parseInfoLine,
  parseOptionLine,
  parseBestMove,
  uciToMove,
  moveToUci,
  whiteScore,
  whiteWdl,
  formatScore,
  whiteBarShare,
  formatNps,
} = await load('uci.js');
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
  const line =
    'info depth 14 seldepth 19 score cp -35 upperbound wdl 120 700 180 nodes 123456 nps 987654 time 125 multipv 2 pv e7e5 g1f3';
  assert.deepEqual(parseInfoLine(line), {
    depth: 14,
    seldepth: 19,
    score: { cp: -35, bound: 'upperbound' },
    wdl: [120, 700, 180],
    nodes: 123456,
    nps: 987654,
    time: 125,
    multipv: 2,
    pv: ['e7e5', 'g1f3'],
  });
  assert.deepEqual(parseInfoLine('info depth 3 score mate -2 nodes 5 nps 5 time 1 pv h7h8').score, { mate: -2 });
  for (const other of [
    'info depth 7 currmove e2e4 currmovenumber 1',
    'info nodes 4000 time 12',
    'info depth 0 score mate 0',
    'info string hello pv e2e4',
    'info string depth 5 score cp 1 pv e2e4',
    'bestmove e2e4',
  ]) {
    assert.equal(parseInfoLine(other), null, other);
  }
});

test('option lines give name, type and limits', () => {
  assert.deepEqual(parseOptionLine('option name Hash type spin default 32 min 1 max 8192'), {
    name: 'Hash',
    type: 'spin',
    default: '32',
    min: 1,
    max: 8192,
  });
  assert.deepEqual(parseOptionLine('option name Contempt Factor type spin default 0 min -50 max 50'), {
    name: 'Contempt Factor',
    type: 'spin',
    default: '0',
    min: -50,
    max: 50,
  });
  assert.deepEqual(parseOptionLine('option name Clear Hash type button'), { name: 'Clear Hash', type: 'button' });
  assert.deepEqual(parseOptionLine('option name Low type spin default 0 min -5'), {
    name: 'Low',
    type: 'spin',
    default: '0',
    min: -5,
  });
  assert.deepEqual(parseOptionLine('option name Book File type string default '), {
    name: 'Book File',
    type: 'string',
    default: '',
  });
  assert.deepEqual(parseOptionLine('option name UCI_ShowWDL type check default false'), {
    name: 'UCI_ShowWDL',
    type: 'check',
    default: 'false',
  });
});

test("scores are shown from White's side, mates with their winner", () => {
  const cases = [
    [{ cp: 35 }, 'white', '+0.35'],
    [{ cp: 35 }, 'black', '-0.35'],
    [{ cp: 0 }, 'black', '0.00'],
    [{ mate: 2 }, 'black', '#-2'],
    [{ mate: -3 }, 'black', '#3'],
    [{ mate: 1 }, 'white', '#1'],
    [{ cp: 1000 }, 'white', '+10.00'],
    [{ mate: 0 }, 'white', '#-0'],
    [{ mate: 0 }, 'black', '#0'],
  ];
  for (const [score, turn, text] of cases)
    assert.equal(formatScore(whiteScore(score, turn)), text, `${JSON.stringify(score)} ${turn}`);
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
    [
      Game.fromFen('4k3/8/8/8/8/8/8/4K2K w - - 0 1'),
      /not describe a legal position \(each side needs exactly one king\)/,
    ],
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
  assert.deepEqual(
    back.moves.map((m) => m.uci),
    game.moves.map((m) => m.uci),
  );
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
  assert.deepEqual(
    game.mainline.map((n) => n.san),
    ['e4', 'e5', 'Nf3', 'Nc6'],
    'the main line is untouched',
  );
  assert.deepEqual(
    game.moves.map((n) => n.san),
    ['e4', 'e5', 'Bc4', 'Nf6'],
    'the line through the cursor',
  );
  assert.equal(bc4.mainline, false);
  game.promote(game.node);
  assert.deepEqual(
    game.mainline.map((n) => n.san),
    ['e4', 'e5', 'Bc4', 'Nf6'],
  );
  game.deleteNode(bc4);
  assert.equal(game.cursor, 2, 'the cursor leaves a deleted line');
  assert.deepEqual(
    game.mainline.map((n) => n.san),
    ['e4', 'e5', 'Nf3', 'Nc6'],
  );
});

test('PGN variations, comments, NAGs, evaluations and clock comments read back as written', () => {
  const pgn = [
    '[Event "Tree"]',
    '[SetUp "1"]',
    '[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]',
    '',
    '{ before } 1. e4 $1 { strong [%clk 0:05:00] } ( 1. e3 $6 { slow [%eval 2.50] } 1... Kd7 ) 1... Ke7 { [%eval #-3] } *',
  ].join('\n');
  const game = Game.fromPgn(pgn).game;
  const [e4, e3] = game.root.children;
  assert.deepEqual([e4.san, e4.nags, e4.comments], ['e4', [1], ['strong [%clk 0:05:00]']]);
  assert.deepEqual([e3.san, e3.nags, e3.comments, e3.eval], ['e3', [6], ['slow'], { cp: 250 }]);
  assert.deepEqual(e4.children[0].eval, { mate: -3 });
  const out = game.toPgn();
  assert.match(out, /\[SetUp "1"\]\n\[FEN "4k3\/8\/8\/8\/8\/8\/4P3\/4K3 w - - 0 1"\]/);
  assert.match(
    out,
    /\{ before \} 1\. e4 \$1 \{ strong \[%clk 0:05:00\] \} \( 1\. e3 \$6 \{ slow \[%eval 2\.50\] \} 1\.\.\. Kd7 \) 1\.\.\. Ke7 \{ \[%eval #-3\] \} \*/,
  );
  assert.equal(Game.fromPgn(out).game.toPgn(), out);
  assert.match(
    Game.fromPgn('1. e4 ( 1. d4 Ke2 ) e5 *').error,
    /1\.\.\. Ke2 is not legal/,
    'an illegal move in a variation',
  );
});

test('a multi-game PGN gives each game with its headers', () => {
  const text = '[White "A"]\n[Black "B"]\n\n1. e4 *\n\n[White "C"]\n[Black "D"]\n\n1. d4 d5 *\n';
  const games = Game.pgnGames(text);
  assert.deepEqual(
    games.map((g) => g.headers.get('White')),
    ['A', 'C'],
  );
  assert.deepEqual(
    Game.fromPgn(text, 1).game.mainline.map((n) => n.san),
    ['d4', 'd5'],
  );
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

test("review: moves judged by the drop of the mover's expected score, the better move added, accuracy per side", async () => {
  const { judgeGame, moveAccuracy, reviewSummary } = await load('review_judge.js');
  const game = Game.fromPgn('1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 *').game;
  // White's expected score after each ply, from the start position on
  const expected = [0.55, 0.56, 0.5, 0.39, 0.4, 0.5, 0.99];
  const nodes = [game.root, ...game.mainline];
  nodes.forEach((node, i) => (node.review = { expected: expected[i], pv: i === 5 ? ['g7g6'] : [] }));
  judgeGame(game);
  const judged = game.mainline.map((n) => [n.san, n.review.judgement, n.nags]);
  assert.deepEqual(judged, [
    ['e4', undefined, []],
    ['e5', undefined, []],
    ['Qh5', 'inaccuracy', [6]],
    ['Nc6', undefined, []],
    ['Bc4', undefined, []],
    ['Nf6', 'blunder', [4]],
  ]);
  assert.deepEqual(
    nodes[5].children.map((n) => n.san),
    ['Nf6', 'g6'],
    'the better move as a variation',
  );
  judgeGame(game);
  assert.deepEqual(game.mainline[5].nags, [4], 'a second review does not mark twice');
  assert.equal(Math.round(moveAccuracy(0)), 100);
  assert.ok(Math.abs(moveAccuracy(10) - 63.6) < 0.1 && moveAccuracy(100) === 0);
  const summary = reviewSummary(game);
  assert.deepEqual([summary.white.moves, summary.black.moves, summary.black.counts], [3, 3, { blunder: 1 }]);
});

test("best moves, the bar's share and speeds read as shown", () => {
  const moves = [
    ['bestmove e2e4 ponder e7e5', 'e2e4'],
    ['bestmove (none)', null],
    ['bestmove 0000', null],
    ['bestmove', null],
    ['info depth 1', undefined],
  ];
  for (const [line, move] of moves) assert.equal(parseBestMove(line), move, line);
  const shares = [
    [{ cp: 0 }, 0.5],
    [{ cp: 100 }, 0.599],
    [{ cp: -400 }, 0.168],
    [{ mate: 3, winner: 'white' }, 1],
    [{ mate: 1, winner: 'black' }, 0],
  ];
  for (const [score, share] of shares) assert.ok(Math.abs(whiteBarShare(score) - share) < 0.001, JSON.stringify(score));
  const speeds = [
    [999, '999 n/s'],
    [1000, '1 kn/s'],
    [999499, '999 kn/s'],
    [1e6, '1.0 Mn/s'],
    [2345678, '2.3 Mn/s'],
  ];
  for (const [nps, text] of speeds) assert.equal(formatNps(nps), text);
  assert.deepEqual(parseInfoLine('info depth 5 score cp 7 lowerbound nodes 3 pv e2e4').score, {
    cp: 7,
    bound: 'lowerbound',
  });
  assert.deepEqual(parseInfoLine('info depth 5 multipv 3 score cp 7 pv e2e4 e7e5').pv, ['e2e4', 'e7e5']);
  assert.equal(
    parseInfoLine('info depth 5 currmove e2e4 score cp 7 pv e2e4').multipv,
    1,
    'unknown words are passed over',
  );
  assert.equal(parseInfoLine('info depth 5 pv e2e4'), null, 'no score');
  assert.equal(parseInfoLine('info score cp 5 pv e2e4'), null, 'no depth');
  assert.equal(parseInfoLine('info depth 5 score cp 5'), null, 'no moves');
  assert.equal(parseInfoLine('info depth 5 score wdl 5 pv e2e4'), null, 'a score of no known kind');
  assert.equal(parseInfoLine('info depth 5 score cp 5 wdl 1 x 3 pv e2e4').wdl, undefined, 'unreadable wdl figures');
  assert.equal(formatScore(whiteScore({ cp: -5 }, 'white')), '-0.05');
  assert.deepEqual(whiteScore({ mate: 0 }, 'white'), { mate: 0, winner: 'black' });
});

test('review figures: expected score from wdl or score, [%eval] values, positions without moves', async () => {
  const { whiteExpectation, evalOf, finalReview } = await load('review_judge.js');
  const cases = [
    // [info, side to move, White's expected score, [%eval] value]
    [{ score: { cp: 30 }, wdl: [300, 600, 100] }, 'white', 0.6, { cp: 30 }],
    [{ score: { cp: 30 }, wdl: [300, 600, 100] }, 'black', 0.4, { cp: -30 }],
    [{ score: { cp: 250 } }, 'black', 0.269, { cp: -250 }],
    [{ score: { mate: 2 } }, 'white', 1, { mate: 2 }],
    [{ score: { mate: 2 } }, 'black', 0, { mate: -2 }],
    [{ score: { mate: -1 } }, 'white', 0, { mate: -1 }],
  ];
  for (const [info, turn, expected, evaluation] of cases) {
    assert.ok(
      Math.abs(whiteExpectation(info, turn) - expected) < (info.wdl ? 1e-9 : 0.001),
      `${JSON.stringify(info)} ${turn}`,
    );
    assert.deepEqual(evalOf(info, turn), evaluation);
  }
  const finals = [
    ['rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3', 0],
    ['R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1', 1],
    ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', 0.5],
    ['8/8/4k3/8/8/8/4K3/8 w - - 0 1', 0.5],
  ];
  for (const [fen, expected] of finals)
    assert.deepEqual(finalReview(Game.fromFen(fen).game.root), { expected, pv: [] }, fen);
  assert.equal(finalReview(Game.standard().root), null);
});

test('review thresholds and accuracy at their edges', async () => {
  const { judgeGame, moveAccuracy, reviewSummary } = await load('review_judge.js');
  const judged = (drop) => {
    const game = Game.fromPgn('1. e4 e5 *').game;
    const [e4, e5] = game.mainline;
    game.root.review = { expected: 0.5, pv: ['e2e4'] };
    e4.review = { expected: 0.5, pv: ['g8f6', 'b1c3', 'd7d5', 'e4d5', 'f6d5', 'c3d5', 'd8d5'] };
    e5.review = { expected: 0.5 + drop / 100, pv: [] };
    judgeGame(game);
    return [e5.review.judgement, e5.nags, e4.children.map((n) => n.san), game.path(e4.children[1] ?? e4).length];
  };
  assert.deepEqual(judged(9.9), [undefined, [], ['e5'], 1]);
  assert.deepEqual(judged(10), ['inaccuracy', [6], ['e5', 'Nf6'], 2]);
  assert.deepEqual(judged(20), ['mistake', [2], ['e5', 'Nf6'], 2]);
  assert.deepEqual(judged(30), ['blunder', [4], ['e5', 'Nf6'], 2]);
  // the better line goes six plies deep
  const game = Game.fromPgn('1. e4 e5 *').game;
  game.root.review = { expected: 0.5, pv: [] };
  game.mainline[0].review = { expected: 0.5, pv: ['g8f6', 'b1c3', 'd7d5', 'e4d5', 'f6d5', 'c3d5', 'd8d5'] };
  game.mainline[1].review = { expected: 0.9, pv: [] };
  judgeGame(game);
  let depth = 0;
  for (let n = game.mainline[0].children[1]; n; n = n.children[0]) depth++;
  assert.equal(depth, 6);
  assert.equal(game.cursor, 2, 'the cursor stays where it was');
  for (const [drop, accuracy] of [
    [-5, 99.9999],
    [0, 99.9999],
    [5, 79.81704],
    [30, 24.77555],
    [100, 0],
  ]) {
    assert.ok(Math.abs(moveAccuracy(drop) - accuracy) < 1e-5, `drop ${drop}: ${moveAccuracy(drop)}`);
  }
  const summary = reviewSummary(game);
  assert.deepEqual(summary.white, { sum: moveAccuracy(0), moves: 1, counts: {} });
  assert.equal(summary.black.moves, 1);
  assert.deepEqual(summary.black, { sum: moveAccuracy(40), moves: 1, counts: { blunder: 1 } });

  // a review cancelled half way judges what it has; a best move that is the
  // move played, or a line of one move, adds nothing wrong
  const partial = Game.fromPgn('1. e4 e5 2. Nf3 *').game;
  const [e4, e5, nf3] = partial.mainline;
  e4.review = { expected: 0.5, pv: ['e7e5', 'd2d4'] };
  e5.review = { expected: 0.9, pv: ['b1c3'] };
  nf3.review = { expected: 0.1, pv: [] };
  judgeGame(partial);
  assert.equal(e4.review.drop, undefined);
  assert.deepEqual([e5.review.judgement, e4.children.length], ['blunder', 1]);
  assert.deepEqual(
    [nf3.review.judgement, e5.children.map((n) => n.san), e5.children[1].children.length],
    ['blunder', ['Nf3', 'Nc3'], 0],
  );
  const partialSummary = reviewSummary(partial);
  assert.deepEqual([partialSummary.white.moves, partialSummary.black.moves], [1, 1]);
});

test("the tree's edges: main line flags, take back, bounds, deleting and promoting elsewhere", () => {
  const game = Game.fromPgn('1. e4 e5 2. Nf3 Nc6 *').game;
  assert.equal(game.atEnd, true);
  assert.equal(
    game.mainline.every((n) => n.mainline),
    true,
  );
  game.goTo(-3);
  assert.equal(game.node, game.root);
  assert.equal(game.atEnd, false);
  assert.equal(game.last, undefined);
  game.goTo(99);
  assert.equal(game.cursor, 4);
  game.goTo(1);
  const d5 = game.playText('d5');
  assert.equal(d5.mainline, false);
  assert.equal(game.promote(game.mainline[1]), false, 'a main line move has nowhere to go');
  game.goTo(1);
  game.deleteNode(d5);
  assert.equal(game.cursor, 1, 'deleting another line leaves the cursor');
  game.goTo(1);
  const d6 = game.playText('d6');
  game.goTo(0);
  game.deleteNode(d6);
  assert.equal(game.node, game.root, 'deleting below another move leaves the cursor');
  const three = Game.fromPgn('1. e4 ( 1. d4 ) ( 1. c4 ) *').game;
  assert.equal(three.promote(three.root.children[1]), true);
  assert.deepEqual(
    three.root.children.map((n) => n.san),
    ['d4', 'e4', 'c4'],
  );
  assert.doesNotMatch(Game.standard().toPgn(), /SetUp|FEN/);
  const line = Game.standard().sanLine(['e2e4', 'e7e5', 'e7e5', 'g1f3']);
  assert.deepEqual(
    line.map((m) => m.san),
    ['e4', 'e5'],
    'a line stops at its first move that does not fit',
  );
  assert.deepEqual(
    Game.standard()
      .sanLine(['e2e4', 'e7e5'], 1)
      .map((m) => [m.san, m.number, m.turn]),
    [['e4', 1, 'white']],
  );
  assert.equal(game.node.children.length, 1);
  game.deleteNode(game.root);
  assert.equal(game.mainline.length, 4, 'the root stays');
  game.takeBack(3);
  assert.deepEqual(
    game.mainline.map((n) => n.san),
    ['e4'],
  );
  assert.equal(game.cursor, 1);
  game.takeBack(5);
  assert.equal(game.root.children.length, 0);
  assert.equal(game.toPgn().trim().split('\n').at(-1), '*');
  // a result by the rules wins over the header, which counts where the rules say nothing
  assert.match(Game.fromPgn('[Result "1-0"]\n\n1. e4 e5 1-0').game.toPgn(), /\n1\. e4 e5 1-0/);
  assert.match(Game.fromPgn('[Result "1-0"]\n\n1. f3 e5 2. g4 Qh4# 1-0').game.toPgn(), /Qh4# 0-1/);
  assert.equal(
    Game.fromFen('4k3/8/8/8/8/8/8/4K3 w - - 0 1').game.positionCommand(),
    'position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1',
  );
  const chess960 = Game.fromPgn('[Variant "Chess960"]\n\n1. e4 *').game;
  assert.equal(chess960.chess960, true);
  assert.match(
    chess960.positionCommand(),
    /^position fen rnbqkbnr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/RNBQKBNR w KQkq - 0 1 moves e2e4$/,
  );
  assert.match(chess960.toPgn(), /\[SetUp "1"\]/);
  assert.match(chess960.toPgn(), /\[Variant "Chess960"\]/);
  assert.equal(Game.fromPgn('[Variant "fischerandom"]\n\n1. e4 *').game.chess960, true);
  assert.equal(Game.fromPgn('[Variant "Standard"]\n\n1. e4 *').game.chess960, false);
});

test('repetition counts positions since the last capture or pawn move only', () => {
  const game = Game.standard();
  for (const san of ['Nf3', 'Nf6', 'Ng1', 'Ng8', 'Nf3', 'Nf6', 'Ng1', 'Ng8']) game.playText(san);
  assert.match(game.outcome().reason, /threefold/);
  const later = Game.fromFen('4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1').game;
  for (const san of ['Ra2', 'Kd8', 'Ra1', 'Ke8', 'e4', 'Kd8', 'Ra2', 'Ke8', 'Ra1']) later.playText(san);
  assert.equal(later.outcome(), undefined, 'the start position was left by a pawn move');
});

test('Chess960 is needed exactly when the castling king or rooks are off their squares', () => {
  const cases = [
    ['r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', false],
    ['r3k2r/8/8/8/8/8/8/R3K2R w K - 0 1', false],
    ['4k3/8/8/8/8/8/8/R3K3 w Q - 0 1', false],
    ['4k3/8/8/8/8/8/8/1R2K3 w B - 0 1', true],
    ['4k3/8/8/8/8/8/8/4K1R1 w G - 0 1', true],
    ['1r2k3/8/8/8/8/8/8/4K3 w b - 0 1', true],
    ['4k3/8/8/8/8/8/8/RK6 w A - 0 1', true],
    ['4k3/8/8/8/8/8/8/RK5R w - - 0 1', false],
  ];
  for (const [fen, chess960] of cases) assert.equal(Game.fromFen(fen).game.chess960, chess960, fen);
});

test('positions are refused as the engine refuses them, field by field', () => {
  const cases = [
    ['4k3/8/8/8/8/8/8/4K3 w KQ', null],
    ['4k3/8/8/8/8/8/8/4K3 w X', "unexpected character 'X'"],
    ['4k3/8/8/8/8/8/8/4K3 w - e3', null],
    ['4k3/8/8/8/8/8/8/4K3 w - -', null],
    ['4k3/8/8/8/8/8/8/4K3 w - e5', 'bad en-passant square'],
    ['4k3/8/8/8/8/8/8/4K3 w - - x', "unexpected character 'x'"],
    ['4k3/8/8/8/8/8/8/4K3 w - - 0 z', "unexpected character 'z'"],
    ['4k3/8/8/8/8/8/8/4K3 w - - 0 1 ', null],
    ['4kx2/8/8/8/8/8/8/4K3 w - - 0 1', "unexpected character 'x'"],
    ['4k3/8/8/8/8/8/8/4K3', 'missing side to move'],
    ['', 'empty position text'],
    ['4k3/8/8/8/8/8/8 w - - 0 1', 'expected 8 ranks of 8 squares'],
    ['4k3/8/8/8/8/8/8/8/4K3 w - - 0 1', 'expected 8 ranks of 8 squares'],
    ['4k3/8/8/8/8/8/8/4K33 w - - 0 1', 'expected 8 ranks of 8 squares'],
    ['4k3/9/8/8/8/8/8/4K3 w - - 0 1', "unexpected character '9'"],
    ['4k3/7/8/8/8/8/8/4K3 w - - 0 1', 'expected 8 ranks of 8 squares'],
    ['4k2p/8/8/8/8/8/8/4K3 w - - 0 1', 'pawn on the first or last rank'],
    ['4k3/8/8/8/8/8/8/4K2p w - - 0 1', 'pawn on the first or last rank'],
    ['4k3/p7/8/8/8/8/P7/4K3 w - - 0 1', null],
    ['4k3/8/8/8/8/8/8/3kK3 w - - 0 1', 'each side needs exactly one king'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1', null],
    ['4k3/8/8/8/8/8/1PPPPPPP/NNNNK3 w - - 0 1', 'more promoted pieces than missing pawns'],
    ['4k3/8/8/8/8/8/1PPPPPPP/NN1BK3 w - - 0 1', null],
    ['4k3/8/8/8/8/8/1PPPPPPP/BBBBK3 w - - 0 1', 'more promoted pieces than missing pawns'],
    ['4k3/8/8/8/8/8/1PPPPPPP/BBBK4 w - - 0 1', null],
    ['4k3/8/8/8/8/8/1PPPPPPP/RRRRK3 w - - 0 1', 'more promoted pieces than missing pawns'],
    ['4k3/8/8/8/8/8/1PPPPPPP/RRRK4 w - - 0 1', null],
    ['4k3/8/8/8/8/8/1PPPPPPP/QQK5 w - - 0 1', null],
    ['4k3/8/8/8/8/8/PPPPPPPP/QQK5 w - - 0 1', 'more promoted pieces than missing pawns'],
    ['nnnnk3/1ppppppp/8/8/8/8/8/4K3 w - - 0 1', 'more promoted pieces than missing pawns'],
  ];
  for (const [fen, reason] of cases) assert.equal(engineFenError(fen), reason, fen);
});
