// The page's move tree, set-up positions, the game review, what it keeps
// across a reload and opens from the address, in headless chromium.
// Screenshots: review.png, phone.png and dark.png in build/web-screenshots/.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage } from './browser_support.mjs';

const screenshots = process.env.ORMOLITH_SCREENSHOTS;
let opened;
let page;

before(async () => {
  opened = await openPage('');
  page = opened.page;
  await engineReady(page);
});

after(async () => {
  await opened?.close();
});

function engineReady(on) {
  return on.waitForFunction(() => /Ormolith/.test(document.getElementById('engine-status').textContent), null, {
    timeout: 60000,
  });
}

const byId = (id, on = page) => on.getByTestId(id);
const moves = (on = page) => on.locator('#moves .move').allTextContents();

async function loadPgn(text, on = page) {
  await byId('pgn-input', on).fill(text);
  await byId('load-pgn', on).click();
}

async function exportedPgn() {
  await byId('export-pgn').click();
  return byId('pgn-input').inputValue();
}

test('a move played from an earlier position starts a variation that survives export and import', async () => {
  await byId('mode-analyse').check();
  await loadPgn('1. e4 e5 2. Nf3 Nc6 *');
  await page.locator('#moves .move', { hasText: /^e5$/ }).click();
  await byId('move-input').fill('Bc4');
  await byId('move-input').press('Enter');
  await byId('comment-input').fill('the bishop first');
  await byId('comment-input').press('Enter');
  await byId('nag-select').selectOption('6');
  const pgn = await exportedPgn();
  assert.match(pgn, /1\. e4 e5 2\. Nf3 \( 2\. Bc4 \$6 \{ the bishop first \} \) 2\.\.\. Nc6 \*/);

  await loadPgn('1. d4 *');
  await loadPgn(pgn);
  assert.deepEqual(await moves(), ['e4', 'e5', 'Nf3', 'Bc4?!', 'Nc6']);
  assert.equal(await page.locator('#moves .variation .move').textContent(), 'Bc4?!');
  assert.equal(await page.locator('#moves .move.mainline').count(), 4, 'the main line is marked');
  assert.match(await page.locator('#moves .variation').textContent(), /the bishop first/);

  // promoted, the variation becomes the main line; deleted, it is gone
  await page.locator('#moves .move', { hasText: 'Bc4' }).click();
  await byId('promote-variation').click();
  assert.match(await exportedPgn(), /2\. Bc4 \$6 \{ the bishop first \} \( 2\. Nf3 Nc6 \) \*/);
  await page.locator('#moves .move', { hasText: /^Nf3$/ }).click();
  await byId('delete-move').click();
  assert.deepEqual(await moves(), ['e4', 'e5', 'Bc4?!']);
});

test('a game from a FEN exports with SetUp, and keys step, go back and flip', async () => {
  await byId('fen-input').fill('4k3/8/8/8/8/8/4P3/4K3 w - - 0 1');
  await byId('load-fen').click();
  await byId('move-input').fill('e4');
  await byId('move-input').press('Enter');
  assert.match(await exportedPgn(), /\[SetUp "1"\]\n\[FEN "4k3\/8\/8\/8\/8\/8\/4P3\/4K3 w - - 0 1"\][^]*1\. e4 \*/);
  await page.locator('body').click({ position: { x: 5, y: 5 } });
  await page.keyboard.press('ArrowLeft');
  assert.equal(await byId('fen').textContent(), '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1');
  await page.keyboard.press('ArrowRight');
  assert.match(await byId('fen').textContent(), /4P3/);
  await page.keyboard.press('f');
  assert.match(await page.locator('#board').getAttribute('class'), /orientation-black/);
  await page.keyboard.press('f');
});

test('a position the engine would refuse is refused with its reason, and no numbers stay', async () => {
  const before = await byId('fen').textContent();
  const cases = [
    ['qqqqkqqq/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1', /more promoted pieces than missing pawns/],
    ['4k3/8/8/8/8/8/QQQ5/QQQQKQQQ w - - 0 1', /more promoted pieces than missing pawns/],
    ['4k3/8/8/8/8/N7/PPPPPPPP/RNBQKBNR w - - 0 1', /more than 16 pieces for one side/],
  ];
  for (const [fen, reason] of cases) {
    await byId('fen-input').fill(fen);
    await byId('load-fen').click();
    assert.match(await byId('message').textContent(), reason);
    assert.equal(await byId('fen').textContent(), before);
  }
});

// Stands in for an engine that refuses every position, as the engine does
// with a FEN it cannot take, and then searches the one it had before.
const RefusingEngine = `
onmessage = (event) => {
  const command = String(event.data);
  if (command === 'uci') for (const line of ['id name Ormolith refusing', 'uciok']) postMessage(line);
  else if (command === 'isready') postMessage('readyok');
  else if (command.startsWith('position')) postMessage('info string Invalid FEN: more than 16 pieces for one side');
  else if (command.startsWith('go')) postMessage('info depth 9 seldepth 9 score cp 250 nodes 9 nps 9 time 1 multipv 1 pv e2e4');
  else if (command === 'stop') postMessage('bestmove e2e4');
};`;

test("the engine's own refusal is shown, with no eval or lines of another position", async () => {
  const other = await opened.page.context().newPage();
  await other.addInitScript(() => localStorage.clear());
  await other.route('**/ormolith.js', (route) =>
    route.fulfill({
      body: RefusingEngine,
      contentType: 'text/javascript',
      headers: { 'Cross-Origin-Embedder-Policy': 'require-corp' },
    }),
  );
  await other.goto(page.url());
  await other.waitForFunction(() => /refusing/.test(document.getElementById('engine-status').textContent));
  await byId('analyse-toggle', other).click();
  await other.waitForFunction(() =>
    /refused this position: more than 16 pieces/.test(document.getElementById('message').textContent),
  );
  await other.waitForTimeout(300); // the search it would have shown had time to report
  assert.equal(await byId('eval-text', other).textContent(), '');
  assert.equal(await other.locator('#lines li').count(), 0);
  await other.close();
});

test('a set-up position is played with the engine to move when the player takes the other side', async () => {
  await byId('mode-play').check();
  await byId('movetime').fill('0.2');
  await byId('colour').selectOption('black');
  await byId('fen-input').fill('4k3/8/8/8/8/8/4P3/4K3 w - - 0 1');
  await byId('load-fen').click();
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 1, null, { timeout: 30000 });
  assert.match(await page.locator('#board').getAttribute('class'), /orientation-black/);
  await byId('colour').selectOption('white');
});

test('a game review draws the graph, marks the blunder, adds the better move and exports the evaluations', async () => {
  await byId('mode-analyse').check();
  await loadPgn('[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0');
  await byId('review-depth').fill('6');
  await byId('review-start').click();
  await page.waitForFunction(() => !document.getElementById('review-result').hidden, null, { timeout: 60000 });
  assert.ok((await page.locator('#review-graph polyline').count()) === 1, 'the graph is drawn');
  const nf6 = page.locator('#moves .move.mainline', { hasText: 'Nf6' });
  assert.match(await nf6.getAttribute('class'), /blunder/);
  assert.equal(await nf6.textContent(), 'Nf6??');
  assert.ok((await page.locator('#moves .variation').count()) >= 1, 'the better move is a variation');
  assert.match(await byId('review-summary').textContent(), /White: accuracy \d+%.*Black: accuracy \d+% .*1 blunder/);
  const pgn = await exportedPgn();
  assert.match(pgn, /Nf6 \$4 \{ \[%eval #1\] \}/);
  assert.match(pgn, /e4 \{ \[%eval -?\d+\.\d+\] \}/);
  // the graph jumps to the move clicked
  const box = await byId('review-graph').boundingBox();
  await page.mouse.click(box.x + 2, box.y + box.height / 2);
  assert.equal(await byId('fen').textContent(), 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  await page.mouse.click(box.x + box.width * (5 / 7), box.y + box.height / 2);
  assert.equal(await page.locator('#moves .move.current').textContent(), 'Bc4');
  assert.notEqual(await byId('eval-text').textContent(), '', 'the bar shows the reviewed score');
  if (/orientation-black/.test(await page.locator('#board').getAttribute('class'))) await byId('flip').click();
  await page.waitForFunction(() => !document.querySelector('#board piece.anim'));
  if (screenshots) await page.screenshot({ path: join(screenshots, 'review.png'), fullPage: true });
});

test('a review can be cancelled, and keeps what it has', async () => {
  await byId('review-depth').fill('30');
  await byId('review-start').click();
  await page.waitForFunction(() => !document.getElementById('review-bar').hidden);
  assert.equal(await byId('review-start').isDisabled(), true);
  assert.equal(await byId('review-progress-text').textContent(), '0 / 8');
  await byId('review-cancel').click();
  await page.waitForFunction(() => document.getElementById('review-bar').hidden);
  assert.match(
    await byId('message').textContent(),
    /Review stopped after \d+ of 8 positions; what was analysed is kept/,
  );
  assert.equal(await page.locator('#moves .move.blunder').count(), 1, 'the marks stay');
  await byId('review-depth').fill('6');
});

test('the game and its variations survive a reload, with the cursor where it was', async () => {
  await page.locator('#moves .move', { hasText: /^Bc4$/ }).click();
  const fen = await byId('fen').textContent();
  const before = await moves();
  await page.reload();
  await engineReady(page);
  assert.deepEqual(await moves(), before);
  assert.equal(await byId('fen').textContent(), fen);
  assert.equal(await page.locator('#review-graph polyline').count(), 1, 'the review too');
  assert.equal(await page.locator('#moves .move.blunder').count(), 1);
  assert.equal(await byId('review-depth').inputValue(), '6', 'settings are kept too');
});

test('?fen= and ?pgn= in the address open a position; on a phone the board fits the screen and takes taps', async () => {
  const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3';
  const phone = await launchBrowser({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  try {
    const tab = await phone.context.newPage();
    const site = page.url().split('?')[0];
    await tab.goto(`${site}?pgn=${encodeURIComponent('1. d4 d5 2. c4 *')}`);
    assert.deepEqual(await moves(tab), ['d4', 'd5', 'c4']);
    await tab.goto(`${site}?fen=${encodeURIComponent(fen)}`);
    assert.equal(await byId('fen', tab).textContent(), fen);
    const board = await tab.locator('#board cg-board').boundingBox();
    assert.ok(board.width > 300 && board.x + board.width <= 390, `board ${board.width}px at ${board.x}`);
    await engineReady(tab);
    const square = board.width / 8;
    const tap = (file, rank) =>
      tab.touchscreen.tap(board.x + (file + 0.5) * square, board.y + (8 - rank - 0.5) * square);
    await tap(5, 0); // f1
    await tab.locator('#board square.selected').waitFor();
    await tap(2, 3); // c4
    await tab.waitForFunction(() => document.querySelectorAll('#moves .move').length === 1);
    assert.deepEqual(await moves(tab), ['Bc4']);
    assert.equal(await tab.evaluate(() => scrollY), 0, 'a move does not scroll the board away');
    await tab.waitForFunction(() => !document.querySelector('#board piece.anim'));
    if (screenshots) await tab.screenshot({ path: join(screenshots, 'phone.png') });
    await tab.emulateMedia({ colorScheme: 'dark' });
    if (screenshots) await tab.screenshot({ path: join(screenshots, 'dark.png') });
  } finally {
    await phone.close();
  }
});

test('Threads are clamped to what the engine takes, with a word; the rating is the one asked for', async () => {
  const max = await byId('threads').getAttribute('max');
  for (const [typed, value] of [
    ['0', '1'],
    ['99', max],
    ['', '1'],
  ]) {
    await byId('threads').fill(typed);
    await byId('threads').dispatchEvent('change');
    assert.equal(await byId('threads').inputValue(), value, `Threads "${typed}"`);
    assert.match(
      await byId('message').textContent(),
      new RegExp(`Threads set to ${value}: the engine here takes 1 to ${max}`),
    );
  }
  await byId('full-strength').uncheck();
  await byId('elo-number').fill('1800');
  await byId('elo-number').dispatchEvent('change');
  assert.equal(await byId('elo').inputValue(), '1800');
  await byId('full-strength').check();
});

test('a Chess960 position does not make the next new game Chess960; a multi-game PGN lists its games', async () => {
  await byId('fen-input').fill('rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1');
  await byId('load-fen').click();
  assert.equal(await byId('variant').textContent(), 'Chess960 rules');
  assert.equal(await byId('chess960').isChecked(), false);
  await byId('new-game').click();
  assert.equal(await byId('variant').textContent(), '');
  await loadPgn(
    '[White "Ann"]\n[Black "Bob"]\n[Event "Club"]\n\n1. e4 *\n\n[White "Cy"]\n[Black "Di"]\n\n1. d4 d5 1/2-1/2\n',
  );
  assert.deepEqual(await byId('pgn-games').locator('option').allTextContents(), [
    '1. Ann – Bob · Club · *',
    '2. Cy – Di · 1/2-1/2',
  ]);
  await byId('pgn-games').selectOption('1');
  assert.deepEqual(await moves(), ['d4', 'd5']);
});

test('clicking a move of an analysis line plays the line up to it as a variation', async () => {
  await byId('mode-analyse').check();
  await loadPgn('1. e4 e5 2. Nf3 *');
  await page.locator('#moves .move', { hasText: /^e5$/ }).click();
  await byId('analyse-toggle').click();
  await page.waitForFunction(
    () => document.querySelector('#lines li')?.querySelectorAll('.line-move').length >= 3,
    null,
    { timeout: 30000 },
  );
  const line = page.getByTestId('analysis-line').first();
  const sans = (await line.getByTestId('line-move').allTextContents())
    .slice(0, 2)
    .map((t) => t.replace(/^\d+\.+\s*|^\d+…\s*/, ''));
  await line.getByTestId('line-move').nth(1).hover();
  assert.ok((await page.locator('#board svg g').count()) >= 2, 'the hovered line as arrows');
  assert.equal(await byId('line-preview').isVisible(), true, 'and on a small board');
  assert.ok((await page.locator('#line-preview piece').count()) >= 30, 'the position after the line');
  if (screenshots) await page.screenshot({ path: join(screenshots, 'line-preview.png') });
  await line.getByTestId('line-move').nth(1).click();
  await byId('analyse-toggle').click();
  const all = await moves();
  assert.deepEqual(all.slice(0, 3), ['e4', 'e5', 'Nf3']);
  if (sans[0] !== 'Nf3') assert.deepEqual(all.slice(3), sans, 'a variation after e5');
});

test('no errors in the console', () => {
  assert.deepEqual(opened.errors, []);
});
