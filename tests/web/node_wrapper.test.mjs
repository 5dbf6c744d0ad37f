// The ES module wrapper's promises and line callback, against a stand-in for
// the engine's Web Worker that replies as the engine does.
// Environment: ORMOLITH_NPM_DIR, a built package whose wrapper is tested
// (by default the wrapper's source).
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const npmDir = process.env.ORMOLITH_NPM_DIR || join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'npm');
const wrapper = join(npmDir, 'ormolith-engine.mjs');
const { OrmolithEngine, chooseFlavour, startEngine } = await import(pathToFileURL(wrapper));

// Replies to each command with the lines `replies` gives for it, one message
// per line (or all in one message when batched), after the sender has moved on.
class FakeWorker {
  static replies = {};
  static batched = false;
  static last = null;
  constructor(url) {
    this.url = String(url);
    this.sent = [];
    this.terminated = false;
    FakeWorker.last = this;
  }
  postMessage(command) {
    this.sent.push(command);
    const lines = FakeWorker.replies[command.split(' ')[0]] || [];
    setTimeout(() => {
      if (this.terminated) return;
      if (FakeWorker.batched) this.onmessage({ data: `${lines.join('\n')}\n` });
      else for (const line of lines) this.onmessage({ data: line });
    });
  }
  terminate() {
    this.terminated = true;
  }
  failToLoad() {
    const event = { message: 'ormolith.js: 404', preventDefault: () => (this.errorHandled = true) };
    this.onerror(event);
  }
  post(line) {
    this.onmessage({ data: line });
  }
}
globalThis.Worker = FakeWorker;

const Replies = {
  uci: [
    'id name Ormolith 1.0 64',
    'id author Velkrand',
    'option name Hash type spin default 32 min 1 max 1024',
    'uciok',
  ],
  isready: ['readyok'],
  go: ['info depth 1 score cp 20 nodes 20 pv e2e4', 'bestmove e2e4 ponder e7e5'],
};

for (const batched of [false, true]) {
  test(`startEngine answers after uciok and readyok; go resolves with bestmove (${batched ? 'several lines a message' : 'one line a message'})`, async () => {
    FakeWorker.replies = Replies;
    FakeWorker.batched = batched;
    const seen = [];
    const engine = await startEngine({ onLine: (line) => seen.push(line) });
    assert.deepEqual(FakeWorker.last.sent, ['uci', 'isready']);
    assert.match(FakeWorker.last.url, /\/ormolith-single\.js$/); // no cross-origin isolation here
    assert.deepEqual(seen, [...Replies.uci, 'readyok']);
    assert.equal(await engine.go('depth 1'), 'bestmove e2e4 ponder e7e5');
    assert.equal(FakeWorker.last.sent.at(-1), 'go depth 1');
    assert.equal(engine.failure, null);
    engine.quit();
    assert.equal(FakeWorker.last.sent.at(-1), 'quit');
  });
}

test('uci() resolves with the identity and options up to uciok', async () => {
  FakeWorker.replies = Replies;
  FakeWorker.batched = false;
  const engine = new OrmolithEngine({ workerUrl: '/engine/ormolith.js' });
  assert.equal(FakeWorker.last.url, '/engine/ormolith.js');
  const lines = await engine.uci();
  assert.deepEqual(lines, Replies.uci);
  await engine.isReady();
  assert.deepEqual(lines, Replies.uci, 'later lines are not collected');
});

test('a worker that fails to load, a quit and a terminate reject what waits and refuse commands', async () => {
  FakeWorker.replies = {};
  const cases = [
    [(engine) => FakeWorker.last.failToLoad(engine), /could not be loaded|404/],
    [
      () => FakeWorker.last.post('info string Error: the engine failed to load: CompileError: bad magic'),
      /Error: CompileError: bad magic$/,
    ],
    [() => FakeWorker.last.post('info string Error: the engine stopped: Aborted(OOM)'), /Error: Aborted\(OOM\)$/],
    [(engine) => engine.quit(), /has quit/],
    [(engine) => engine.terminate(), /terminated/],
  ];
  for (const [end, message] of cases) {
    const engine = new OrmolithEngine();
    const waiting = engine.isReady();
    end(engine);
    await assert.rejects(waiting, message);
    assert.match(String(engine.failure), message);
    if (/Error: /.test(message.source)) assert.ok(FakeWorker.last.terminated, 'the failed worker is ended');
    assert.throws(() => engine.send('isready'), message);
    await assert.rejects(engine.waitFor(/readyok/), message);
  }
});

test('startEngine ends the worker when it fails to load', async () => {
  FakeWorker.replies = {};
  const starting = startEngine();
  const worker = FakeWorker.last;
  worker.failToLoad();
  await assert.rejects(starting, /404/);
  assert.ok(worker.terminated);
  assert.ok(worker.errorHandled, 'the error is not reported again as uncaught');
});

test('the flavour: threaded where the page is cross-origin isolated, single elsewhere, or as asked', () => {
  const cases = [
    [true, undefined, 'threaded', /\/ormolith\.js$/],
    [false, undefined, 'single', /\/ormolith-single\.js$/],
    [undefined, 'auto', 'single', /\/ormolith-single\.js$/],
    [true, 'single', 'single', /\/ormolith-single\.js$/],
    [false, 'threaded', 'threaded', /\/ormolith\.js$/],
  ];
  const isolated = globalThis.crossOriginIsolated;
  try {
    for (const [crossOriginIsolated, flavour, chosen, script] of cases) {
      globalThis.crossOriginIsolated = crossOriginIsolated;
      assert.equal(chooseFlavour(flavour), chosen);
      const engine = new OrmolithEngine({ flavour });
      assert.equal(engine.flavour, chosen);
      assert.match(FakeWorker.last.url, script);
    }
  } finally {
    globalThis.crossOriginIsolated = isolated;
  }
  assert.throws(() => new OrmolithEngine({ flavour: 'wasm64' }), /unknown engine flavour/);
});
