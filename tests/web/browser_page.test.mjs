// The real page in headless chromium: playing the engine by clicking and
// dragging, analysis with three lines, setting up from FEN and PGN, and the
// messages for bad input. Screenshots land in build/web-screenshots/.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { StartFen, makeFen, makeSquare, openPage, parseSan, positionOf } from './browser_support.mjs';

const screenshots = process.env.ORMOLITH_SCREENSHOTS;
let opened;
let page;
let requested;

before(async () => {
  requested = Date.now();
  opened = await openPage('');
  page = opened.page;
  await page.waitForFunction(() => /Ormolith/.test(document.getElementById('engine-status').textContent), null, {
    timeout: 60000,
  });
  console.log(`# engine ready ${Date.now() - requested} ms after the page was requested`);
});

after(async () => {
  await opened?.close();
});

const text = (selector) => page.locator(selector).textContent();

// Another page of the same browser that starts without the game and settings
// the first page keeps in local storage.
async function freshPage() {
  const other = await page.context().newPage();
  await other.addInitScript(() => localStorage.clear());
  return other;
}
const sanMoves = () => page.locator('#moves .move').allTextContents();

// Centre of a square in page coordinates, for the board's orientation.
async function squareCentre(square, on = page) {
  const box = await on.locator('#board cg-board').boundingBox();
  const flipped = (await on.locator('#board').getAttribute('class')).includes('orientation-black');
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  const size = box.width / 8;
  const col = flipped ? 7 - file : file;
  const row = flipped ? rank : 7 - rank;
  return { x: box.x + (col + 0.5) * size, y: box.y + (row + 0.5) * size };
}

async function clickMove(from, to, on = page) {
  for (const square of [from, to]) {
    const { x, y } = await squareCentre(square, on);
    await on.mouse.click(x, y);
  }
}

async function dragMove(from, to) {
  const a = await squareCentre(from);
  const b = await squareCentre(to);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 8 });
  await page.mouse.up();
}

// Replays the move list shown on the page; every move must be legal.
function replay(sans, fen = StartFen) {
  const pos = positionOf(fen);
  for (const san of sans) {
    const move = parseSan(pos, san);
    assert.ok(move, `${san} is legal after ${makeFen(pos.toSetup())}`);
    pos.play(move);
  }
  return pos;
}

// A legal non-promotion move of the side to move, as two square names; the
// candidates come first when legal, so the game stays an ordinary opening.
function pickMove(pos, candidates) {
  for (const [from, to] of candidates) {
    const f = squareIndex(from);
    if (pos.dests(f).has(squareIndex(to))) return [from, to];
  }
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      if (pos.board.get(from).role !== 'pawn' || (to >= 8 && to < 56)) return [makeSquare(from), makeSquare(to)];
    }
  }
  throw new Error('no move');
}

function squareIndex(name) {
  return name.charCodeAt(0) - 97 + 8 * (Number(name[1]) - 1);
}

async function waitForMoveCount(n) {
  await page.waitForFunction((count) => document.querySelectorAll('#moves .move').length >= count, n, {
    timeout: 60000,
  });
}

test('playing black: the engine opens, and answers moves made by click and by drag', async () => {
  await page.locator('#movetime').fill('0.2');
  await page.locator('#colour').selectOption('black');
  await page.locator('#new-game').click();
  await waitForMoveCount(1);
  console.log(`# first engine move (0.2 s per move) shown ${Date.now() - requested} ms after the page was requested`);
  const candidates = [
    ['e7', 'e5'],
    ['g8', 'f6'],
    ['b8', 'c6'],
    ['d7', 'd6'],
    ['f8', 'e7'],
  ];
  for (let i = 0; i < 4; i++) {
    const pos = replay(await sanMoves());
    const [from, to] = pickMove(pos, candidates);
    if (i % 2 === 0) await clickMove(from, to);
    else await dragMove(from, to);
    await waitForMoveCount(2 * i + 3);
  }
  const sans = await sanMoves();
  assert.equal(sans.length, 9);
  replay(sans);
  assert.equal(await text('#message'), '');
  // The engine's last move may still be gliding to its square.
  await page.waitForFunction(() => !document.querySelector('#board piece.anim'));
  if (screenshots) await page.screenshot({ path: join(screenshots, 'play.png') });
});

test('a typed illegal move is refused with a message and changes nothing', async () => {
  const before = await text('#fen');
  await page.locator('#move-input').fill('Ke1e5');
  await page.locator('#move-form button').click();
  assert.match(await text('#message'), /not a legal move/);
  assert.equal(await text('#fen'), before);
});

test('take back returns the move pair', async () => {
  const before = (await sanMoves()).length;
  await page.locator('#take-back').click();
  await page.waitForFunction((n) => document.querySelectorAll('#moves .move').length === n, before - 2);
});

test('analysis shows three live lines in SAN with depth, score and speed', async () => {
  await page.locator('input[name=mode][value=analyse]').check();
  await page.locator('#multipv').selectOption('3');
  await page.locator('#analyse-toggle').click();
  await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 3, null, { timeout: 60000 });
  await page.waitForFunction(() => /depth \d\d/.test(document.getElementById('lines').textContent), null, {
    timeout: 60000,
  });
  const lines = await page.locator('#lines li').allTextContents();
  for (const line of lines) assert.match(line, /^[+-]?(\d+\.\d\d|#-?\d+).*depth \d+ .*n\/s.*[a-hNBRQKO]/, line);
  assert.notEqual(await text('#eval-text'), '');
  assert.ok((await page.locator('#board svg.cg-shapes g, #board svg.cg-custom-svgs g').count()) > 0, 'an arrow');
  if (screenshots) await page.screenshot({ path: join(screenshots, 'analysis.png') });
  await page.locator('#analyse-toggle').click();
  await page.waitForFunction(() => document.querySelectorAll('#lines li').length === 0);
});

const cases = [
  {
    what: 'FEN',
    input: '#fen-input',
    button: '#load-fen',
    good: 'r3k2r/pp3ppp/8/3Pp3/8/8/PP3PPP/R3K2R w KQkq e6 0 15',
    bad: 'r3k2r/pp3ppp/8/8/8 w KQkq - 0 1',
    badMessage: /FEN is not valid/,
  },
  {
    what: 'PGN',
    input: '#pgn-input',
    button: '#load-pgn',
    good: '[Event "Test"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O *',
    bad: '1. e4 e5 2. Ke3 Nc6 *',
    badMessage: /Ke3 is not legal/,
  },
];

for (const c of cases) {
  test(`loading a ${c.what}, and an invalid one with its message`, async () => {
    await page.locator(c.input).fill(c.good);
    await page.locator(c.button).click();
    assert.match(await text('#message'), /loaded/);
    const fen = await text('#fen');
    if (c.what === 'FEN') assert.equal(fen, c.good);
    else assert.deepEqual(await sanMoves(), ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6', 'Ba4', 'Nf6', 'O-O']);
    await page.locator(c.input).fill(c.bad);
    await page.locator(c.button).click();
    assert.match(await text('#message'), c.badMessage);
    assert.equal(await text('#fen'), fen, 'nothing changed');
  });
}

test('stepping through a loaded PGN, and exporting it', async () => {
  await page.locator('#nav-first').click();
  assert.equal(await text('#fen'), StartFen);
  await page.locator('#nav-forward').click();
  await page.locator('#nav-forward').click();
  assert.equal(await text('#fen'), 'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2');
  await page.locator('#nav-last').click();
  assert.match(await text('#fen'), / b kq - /);
  await page.locator('#export-pgn').click();
  assert.match(
    await page.locator('#pgn-input').inputValue(),
    /\[Event "Test"\][^]*1\. e4 e5 2\. Nf3 Nc6 3\. Bb5 a6 4\. Ba4 Nf6 5\. O-O \*/,
  );
});

test('a promotion asks for the piece', async () => {
  await page.locator('#fen-input').fill('8/4P1k1/8/8/8/8/8/4K3 w - - 0 1');
  await page.locator('#load-fen').click();
  await clickMove('e7', 'e8');
  await page.locator('#promotion button[value=knight]').click();
  assert.deepEqual(await sanMoves(), ['e8=N+']);
});

test('a missing worker file is reported with its cause, and the board still plays', async () => {
  const other = await freshPage();
  await other.route('**/ormolith.js', (route) => route.fulfill({ status: 404, body: '' }));
  await other.goto(new URL('', page.url()).href);
  await other.waitForFunction(
    () => /engine failed to load: HTTP 404 for ormolith\.js/.test(document.getElementById('notices').textContent),
    null,
    { timeout: 10000 },
  );
  // the notice moved the board down: clicks must still land on the squares shown
  await clickMove('e2', 'e4', other);
  assert.equal(await other.locator('#moves .move').first().textContent(), 'e4');
  await other.close();
});

// Stands in for an engine that offers UCI_ShowWDL; it sends wdl figures only
// once the page has switched them on.
const WdlEngine = `
let wdl = false;
onmessage = (event) => {
  const command = String(event.data);
  if (command === 'uci') {
    for (const line of ['id name Ormolith wdl', 'option name MultiPV type spin default 1 min 1 max 500',
      'option name UCI_ShowWDL type check default false', 'uciok']) postMessage(line);
  } else if (command === 'isready') postMessage('readyok');
  else if (command === 'setoption name UCI_ShowWDL value true') wdl = true;
  else if (command.startsWith('go')) {
    postMessage('info depth 9 seldepth 9 score cp 50' + (wdl ? ' wdl 450 500 50' : '') + ' nodes 9 nps 9 time 1 multipv 1 pv e2e4');
  } else if (command === 'stop') postMessage('bestmove e2e4');
};`;

test('win, draw and loss chances are shown when the engine offers them', async () => {
  const other = await freshPage();
  await other.route('**/ormolith.js', (route) =>
    route.fulfill({
      body: WdlEngine,
      contentType: 'text/javascript',
      headers: { 'Cross-Origin-Embedder-Policy': 'require-corp' },
    }),
  );
  await other.goto(new URL('', page.url()).href);
  await other.waitForFunction(() => /Ormolith wdl/.test(document.getElementById('engine-status').textContent));
  await other.locator('#analyse-toggle').click();
  await other.waitForFunction(() => !document.getElementById('wdl').hidden);
  assert.equal(await other.locator('#wdl').textContent(), 'White wins 45.0% · draw 50.0% · Black wins 5.0%');
  await other.close();
});

test('no errors in the console', () => {
  assert.deepEqual(opened.errors, []);
});
