'use strict';
// Drives the engine through the node-uci library, as a Node application does:
// options, a MultiPV search, a timed search, infinite analysis with stop, and
// positions with nothing to ponder on or no move at all. Every go must return.
// With "wdl" the same runs with UCI_ShowWDL on: the library must read every line
// as before, and each score must carry its chances.
// Usage: node node_uci_client.js ENGINE NODE_MODULES_DIR [wdl]
const assert = require('assert');
const path = require('path');

const [engineFile, modulesDir, mode] = process.argv.slice(2);
const showWdl = mode === 'wdl';
const { Engine } = require(path.resolve(modulesDir, 'node-uci'));

const StepTimeoutMs = 60000;
const UciMove = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

// Fails the step when the library's promise does not settle in time (a go that never returns).
function within(promise, step) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${step}: no answer in ${StepTimeoutMs} ms`)), StepTimeoutMs);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

async function checkIdentityAndOptions(engine) {
  assert.match(engine.id.name, /^Ormolith /);
  assert.strictEqual(engine.id.author, 'Velkrand');
  assert.deepStrictEqual(engine.options.get('MultiPV'), { type: 'spin', default: 1, min: 1, max: 500 });
  assert.deepStrictEqual(engine.options.get('Ponder'), { type: 'check', default: true });
  assert.strictEqual(engine.options.get('Clear Hash').type, 'button');
  assert.deepStrictEqual(engine.options.get('UCI_ShowWDL'), { type: 'check', default: false });
}

// The engine's raw info lines that carry a score, once the chances are on.
const scored = [];

async function turnOnChances(engine) {
  await engine.setoption('UCI_ShowWDL', true);
  let rest = '';
  engine.proc.stdout.on('data', (chunk) => {
    const lines = (rest + chunk).split(/\r?\n/);
    rest = lines.pop();
    scored.push(...lines.filter((l) => /^info .* score /.test(l)));
  });
}

async function checkChances() {
  assert.ok(scored.length > 0, 'the searches reported scores');
  const chances = /\bscore (cp|mate) -?\d+(?: lowerbound| upperbound)? wdl (\d+) (\d+) (\d+)(?: |$)/;
  for (const line of scored) {
    const m = line.match(chances);
    assert.ok(m, `chances right after the score: ${line}`);
    assert.strictEqual(
      m.slice(2, 5).reduce((a, b) => a + Number(b), 0),
      1000,
      line,
    );
  }
}

async function multiPvToDepth(engine) {
  await engine.setoption('MultiPV', 2);
  await engine.position('startpos', ['e2e4']);
  const result = await within(engine.go({ depth: 6 }), 'go depth 6 with MultiPV 2');
  const last = result.info.filter((i) => i.depth === 6 && i.multipv);
  assert.deepStrictEqual(last.map((i) => i.multipv).sort(), [1, 2], 'both variations reach depth 6');
  for (const info of last) assert.strictEqual(info.score.unit, 'cp');
  assert.match(result.bestmove, UciMove);
  assert.match(result.ponder, UciMove);
  assert.strictEqual(last.find((i) => i.multipv === 1).pv.split(' ')[0], result.bestmove);
  await engine.setoption('MultiPV', 1);
}

async function timedSearch(engine) {
  await engine.position('startpos', ['d2d4', 'g8f6']);
  const result = await within(engine.go({ movetime: 200 }), 'go movetime 200');
  assert.match(result.bestmove, UciMove);
}

async function infiniteThenStop(engine) {
  await engine.position('startpos');
  const analysis = engine.goInfinite();
  // Stop once the analysis has reported a few iterations.
  await within(
    new Promise((resolve) => analysis.on('data', (d) => d.depth >= 3 && resolve())),
    'go infinite reporting depth 3',
  );
  const result = await within(engine.stop(), 'stop of go infinite');
  assert.match(result.bestmove, UciMove);
}

async function mateInOne(engine) {
  await engine.position('6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1');
  const result = await within(engine.go({ depth: 5 }), 'go depth 5 with a mate in one');
  assert.strictEqual(result.bestmove, 'a1a8');
  assert.strictEqual(result.ponder, undefined, 'no move to ponder on after mate');
  assert.deepStrictEqual(result.info.find((i) => i.depth === 5).score, { unit: 'mate', value: 1 });
}

async function mated(engine) {
  await engine.position('R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1');
  const result = await within(engine.go({ depth: 5 }), 'go depth 5 when mated');
  assert.strictEqual(result.bestmove, '(none)');
  assert.deepStrictEqual(result.info[0], { depth: 0, score: { unit: 'mate', value: 0 } });
}

async function main() {
  const engine = new Engine(engineFile);
  try {
    await within(engine.init(), 'uci');
    await within(engine.isready(), 'isready');
    const chances = (step) => (showWdl ? [step] : []);
    for (const step of [
      checkIdentityAndOptions,
      ...chances(turnOnChances),
      multiPvToDepth,
      timedSearch,
      infiniteThenStop,
      mateInOne,
      mated,
      ...chances(checkChances),
    ]) {
      await step(engine);
      console.log(`ok ${step.name}`);
    }
    await within(engine.quit(), 'quit');
  } catch (error) {
    if (engine.proc) engine.proc.kill('SIGKILL');
    throw error;
  }
}

main().then(
  () => console.log('node-uci client: all steps passed'),
  (error) => {
    console.error(`node-uci client failed: ${error.stack || error}`);
    process.exit(1);
  },
);
