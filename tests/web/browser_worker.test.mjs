// The engine's worker alone, from a bare page: the UCI conversation a web
// page relies on.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { StartFen, fenAfter, isLegalUci, openPage } from './browser_support.mjs';

let opened;
let page;

before(async () => {
  opened = await openPage('worker-test.html');
  page = opened.page;
  await page.evaluate(() => window.engine.start());
});

after(async () => {
  await page?.evaluate(() => window.engine.terminate()).catch(() => {});
  await opened?.close();
});

// Sends commands, then waits for a line matching pattern among the lines that follow.
async function exchange(commands, pattern, timeoutMs) {
  return page.evaluate(
    async ([cmds, pat, ms]) => {
      const from = window.engine.count();
      for (const c of cmds) window.engine.send(c);
      return window.engine.waitFor(pat, from, ms);
    },
    [commands, pattern, timeoutMs],
  );
}

function bestMoveOf(line) {
  return line.split(/\s+/)[1];
}

test('uci lists identity and options, isready answers', async () => {
  const from = await page.evaluate(() => window.engine.count());
  await exchange(['uci'], '^uciok$');
  const lines = await page.evaluate((n) => window.engine.lines(n), from);
  assert.match(lines.find((l) => l.startsWith('id name ')) ?? '', /^id name Ormolith /);
  assert.ok(
    lines.some((l) => l.startsWith('option name Threads type spin')),
    lines.join('\n'),
  );
  assert.ok(lines.some((l) => l.startsWith('option name Hash type spin')));
  assert.equal(await exchange(['isready'], '^readyok$'), 'readyok');
});

test('go depth 12 answers with a legal move', async () => {
  const moves = 'e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3';
  const line = await exchange(['ucinewgame', `position startpos moves ${moves}`, 'go depth 12'], '^bestmove ', 120000);
  assert.ok(isLegalUci(fenAfter(StartFen, moves.split(' ')), bestMoveOf(line)), line);
  const infos = await page.evaluate(() => window.engine.lines().filter((l) => /^info depth 12 .* pv /.test(l)));
  assert.ok(infos.length > 0, 'an info line of depth 12 with a principal variation');
});

test('two threads answer a movetime search', async () => {
  await exchange(['setoption name Threads value 2', 'isready'], '^readyok$');
  const fen = 'r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4';
  const line = await exchange([`position fen ${fen}`, 'go movetime 500'], '^bestmove ', 60000);
  assert.equal(bestMoveOf(line), 'h5f7', 'mate in one is found');
  await exchange(['setoption name Threads value 1', 'isready'], '^readyok$');
});

test('stop ends an infinite search with a legal move', async () => {
  const fen = '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1';
  const from = await page.evaluate(() => window.engine.count());
  await exchange([`position fen ${fen}`, 'go infinite'], '^info depth \\d+ .* pv ', 60000);
  const early = await page.evaluate((n) => window.engine.lines(n).filter((l) => l.startsWith('bestmove')), from);
  assert.deepEqual(early, [], 'an infinite search waits for stop');
  const line = await exchange(['stop'], '^bestmove ', 30000);
  assert.ok(isLegalUci(fen, bestMoveOf(line)), line);
  assert.equal(await exchange(['isready'], '^readyok$'), 'readyok');
});

test('no errors on the page', () => {
  assert.deepEqual(opened.errors, []);
});
