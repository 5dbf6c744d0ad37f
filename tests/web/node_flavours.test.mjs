// The engine's two flavours as a page runs them, under Node: the worker
// scripts in a stand-in for a Web Worker (tests/web/node_worker_support.mjs),
// driven by the package's wrapper. The single-threaded flavour plays as the
// threaded one and hears "isready" and "stop" during a search; a missing or
// damaged .wasm is named in one message, and the wrapper's promises reject.
// Environment: ORMOLITH_NPM_DIR (the built package).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { workerClass } from './node_worker_support.mjs';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const npmDir = process.env.ORMOLITH_NPM_DIR || join(repo, 'dist', 'npm');
const { startEngine } = await import(pathToFileURL(join(npmDir, 'ormolith-engine.mjs')));
const BenchSignature = 8582148;
// A hang guard: a load failure is reported at once, well within this.
const LoadFailureMs = 5000;

function withinMs(ms, promise, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

test('the single-threaded flavour gives the engine signature', () => {
  const run = spawnSync(process.execPath, [join(npmDir, 'ormolith-single.js'), 'bench'], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stderr, new RegExp(`Nodes searched\\s*: ${BenchSignature}\\n`));
});

// The memory ceiling is fixed when the module starts: the largest table with
// the most threads each flavour lists must fit under it, searching and splitting.
for (const script of ['ormolith.js', 'ormolith-single.js']) {
  test(`${script} searches with its largest Hash and its most Threads`, () => {
    const engine = join(npmDir, script);
    const listing = spawnSync(process.execPath, [engine], { input: 'uci\n', encoding: 'utf8' }).stdout;
    const maximum = (name) => listing.match(new RegExp(`^option name ${name} type spin .* max (\\d+)$`, 'm'))[1];
    const run = spawnSync(process.execPath, [engine, 'bench', maximum('Hash'), maximum('Threads'), '9'], {
      encoding: 'utf8',
    });
    assert.equal(run.status, 0, run.stdout.slice(-2000) + run.stderr.slice(-2000));
    assert.match(run.stderr, /Nodes searched\s*: \d+\n/);
  });
}

// A hang guard for a whole session: an engine that never hears a message would wait for ever.
const SessionTimeoutMs = 120000;

test(
  'the single-threaded flavour in a worker: one thread, a search, isready and stop during go infinite, a long message',
  { timeout: SessionTimeoutMs },
  async () => {
    globalThis.Worker = workerClass(npmDir);
    const lines = [];
    const engine = await startEngine({ flavour: 'single', onLine: (line) => lines.push(line) });
    assert.equal(engine.flavour, 'single');
    assert.match(engine.worker.url, /\/ormolith-single\.js$/);
    assert.ok(lines.includes('option name Threads type spin default 1 min 1 max 1'));

    engine.send('position startpos moves e2e4');
    const best = await engine.go('depth 5');
    assert.match(best, /^bestmove [a-h][1-8][a-h][1-8]/);
    assert.ok(lines.some((line) => line.startsWith('info depth 5 ')));

    const searching = engine.waitFor(/^info depth 3 /);
    const stopped = engine.go('infinite');
    await searching;
    let ended = false;
    stopped.then(() => (ended = true));
    await engine.isReady();
    assert.ok(!ended, 'isready is answered while the search goes on');
    engine.send('stop');
    assert.match(await stopped, /^bestmove /);

    // A message past the line limit is refused, as a line of standard input is.
    engine.send(`position fen ${'x'.repeat(16 << 20)}`);
    await engine.isReady();
    assert.ok(lines.includes('info string Input line refused: longer than 16777216 bytes'));

    engine.quit();
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.ok(engine.worker.closed, 'quit ends the worker');
  },
);

const wasm = (name) => readFileSync(join(npmDir, name));
const Damages = [
  ['missing', () => null, /^WASM: HTTP 404 Not Found$/],
  ['unreachable', () => new TypeError('Failed to fetch'), /^WASM: Failed to fetch$/],
  ['truncated', (bytes) => bytes.subarray(0, bytes.length >> 1), /^CompileError: /],
  ['corrupt', (bytes) => Buffer.concat([Buffer.from('<!doctype html>'), bytes.subarray(15)]), /^CompileError: /],
];

for (const [script, wasmName] of [
  ['ormolith.js', 'ormolith.wasm'],
  ['ormolith-single.js', 'ormolith-single.wasm'],
]) {
  for (const [damage, damaged, cause] of Damages) {
    const expected = new RegExp(cause.source.replace('WASM', wasmName.replace('.', '\\.')));
    test(`${script}, its ${wasmName} ${damage}: one message naming the cause, the worker ends, the wrapper rejects`, async () => {
      globalThis.Worker = workerClass(npmDir, { [wasmName]: damaged(wasm(wasmName)) });
      const worker = new globalThis.Worker(pathToFileURL(join(npmDir, script)));
      const messages = [];
      const first = new Promise((resolve) => {
        worker.onmessage = (event) => {
          messages.push(event.data);
          resolve();
        };
      });
      await withinMs(LoadFailureMs, first, 'the worker');
      await new Promise((resolve) => setTimeout(resolve, 200)); // anything after it would have come by now
      assert.equal(messages.length, 1, messages.join('\n'));
      const prefix = 'info string Error: the engine failed to load: ';
      assert.ok(messages[0].startsWith(prefix), messages[0]);
      assert.match(messages[0].slice(prefix.length), expected);
      assert.ok(worker.closed, 'the worker ends');

      const flavour = script === 'ormolith.js' ? 'threaded' : 'single';
      const starting = startEngine({ flavour });
      const error = await withinMs(
        LoadFailureMs,
        starting.then(
          () => null,
          (e) => e,
        ),
        'the wrapper',
      );
      assert.ok(error instanceof Error, 'startEngine rejects');
      assert.match(error.message, expected);
    });
  }
}
