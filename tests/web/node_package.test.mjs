// The npm package as a user gets it: packed, installed offline into a scratch
// project, and run through its `ormolith` command, by hand over pipes and by
// the node-uci library as it drives the native engine.
// Environment: ORMOLITH_NPM_DIR (the built package), ORMOLITH_CLIENTS_DIR
// (where scripts/ensure-clients.sh installed node-uci).
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const npmDir = process.env.ORMOLITH_NPM_DIR || join(repo, 'dist', 'npm');
const clientsDir = process.env.ORMOLITH_CLIENTS_DIR || join(repo, 'build', 'clients');
// Guards against a reply that never comes; no test depends on speed.
const ReplyTimeoutMs = 120000;
const BenchSignature = 8582148;

let scratch;
let project;
let command; // the installed package's bin, as a client would start it

before(() => {
  scratch = mkdtempSync(join(tmpdir(), 'ormolith-npm-'));
  const tarball = execFileSync('npm', ['pack', '--silent', '--pack-destination', scratch], { cwd: npmDir })
    .toString()
    .trim()
    .split('\n')
    .pop();
  project = join(scratch, 'project');
  execFileSync('mkdir', [project]);
  writeFileSync(join(project, 'package.json'), '{ "name": "scratch", "private": true }\n');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--silent', join(scratch, tarball)], {
    cwd: project,
  });
  command = join(project, 'node_modules', '.bin', 'ormolith');
});

after(() => rmSync(scratch, { recursive: true, force: true }));

// An engine process with its output split into lines; waitFor resolves with
// the first line, from index `from` on, that matches.
function startEngine(cwd = project) {
  const child = spawn(command, [], { cwd, stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiters = [];
  let rest = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    lines.push(...parts);
    for (const w of waiters.splice(0)) w();
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    lines,
    exited,
    send(text) {
      child.stdin.write(`${text}\n`);
    },
    waitFor(pattern, from = 0) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(
          () => reject(new Error(`no line matching ${pattern}; last lines:\n${lines.slice(-5).join('\n')}`)),
          ReplyTimeoutMs,
        );
        const look = () => {
          const index = lines.findIndex((line, i) => i >= from && pattern.test(line));
          if (index >= 0) {
            clearTimeout(timer);
            resolve(lines[index]);
          } else waiters.push(look);
        };
        look();
      });
    },
  };
}

// Black's twenty replies to 1. e4.
const RepliesToE4 = new Set([
  ...'abcdefgh'.split('').flatMap((f) => [`${f}7${f}6`, `${f}7${f}5`]),
  'b8a6',
  'b8c6',
  'g8f6',
  'g8h6',
]);

test('the package installs offline with its licence, wrapper, types and command', () => {
  const installed = join(project, 'node_modules', 'ormolith');
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  const identity = spawnSync(command, [], { input: '' }).stdout.toString().split('\n')[0];
  assert.equal(manifest.name, 'ormolith');
  assert.equal(manifest.license, 'GPL-3.0-or-later');
  assert.match(identity, new RegExp(`^Ormolith ${manifest.version.replace(/\.0$/, '').replace(/\./g, '\\.')} `));
  assert.match(readFileSync(join(installed, 'LICENSE'), 'utf8'), /GNU GENERAL PUBLIC LICENSE\s+Version 3/);
  for (const file of ['ormolith.wasm', 'ormolith.worker.js', manifest.exports['.'].default, manifest.types])
    assert.ok(readFileSync(join(installed, file)).length > 0, file);
});

test('npx ormolith bench gives the engine signature', () => {
  const run = spawnSync('npx', ['--offline', 'ormolith', 'bench'], { cwd: project, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stderr, new RegExp(`Nodes searched\\s*: ${BenchSignature}\\n`));
});

test('one UCI session over pipes: identity, options, searches, stop and quit', async () => {
  const engine = startEngine();
  engine.send('uci');
  await engine.waitFor(/^uciok$/);
  assert.ok(engine.lines.includes('id author Velkrand'));
  assert.ok(engine.lines.some((l) => /^id name Ormolith \S+/.test(l)));
  assert.ok(engine.lines.includes('option name Threads type spin default 1 min 1 max 64'));
  assert.ok(engine.lines.some((l) => /^option name Hash type spin default 32 min 1 max \d+$/.test(l)));

  engine.send('setoption name Threads value 2');
  engine.send('isready');
  await engine.waitFor(/^readyok$/);
  let from = engine.lines.length;
  engine.send('position startpos moves e2e4');
  engine.send('go depth 10');
  const best = (await engine.waitFor(/^bestmove /, from)).split(' ')[1];
  assert.ok(RepliesToE4.has(best), `bestmove ${best}`);
  assert.ok(engine.lines.slice(from).some((l) => l.startsWith('info depth 10 ')));

  // stop must be heard while the engine waits for the infinite search.
  from = engine.lines.length;
  engine.send('go infinite');
  await engine.waitFor(/^info depth 2 /, from);
  assert.ok(!engine.lines.slice(from).some((l) => l.startsWith('bestmove')), 'no bestmove before stop');
  engine.send('stop');
  const stopped = (await engine.waitFor(/^bestmove /, from)).split(' ')[1];
  assert.ok(RepliesToE4.has(stopped), `bestmove ${stopped}`);

  engine.send('quit');
  assert.deepEqual(await engine.exited, { code: 0, signal: null });
});

test('the end of input ends the engine with status 0', async () => {
  const engine = startEngine();
  engine.send('isready');
  engine.child.stdin.end();
  assert.deepEqual(await engine.exited, { code: 0, signal: null });
  assert.ok(engine.lines.includes('readyok'));
});

test('files named without a folder, such as the debug log, are written in the working folder', async () => {
  const folder = join(scratch, 'working');
  execFileSync('mkdir', [folder]);
  const engine = startEngine(folder);
  engine.send('setoption name Write Debug Log value true');
  engine.send('isready');
  await engine.waitFor(/^readyok$/);
  engine.send('quit');
  assert.equal((await engine.exited).code, 0);
  assert.equal(readFileSync(join(folder, 'io_log.txt'), 'utf8'), '>> isready\n<< readyok\n>> quit\n');
});

test('node-uci drives the installed command as it drives the native engine', (t) => {
  const run = spawnSync(
    'sh',
    [
      join(repo, 'tests/clients/run_node_client.sh'),
      clientsDir,
      join(repo, 'tests/clients/node_uci_client.js'),
      command,
    ],
    { encoding: 'utf8' },
  );
  if (run.status === 77) return t.skip(run.stdout.trim());
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /all steps passed/);
});
