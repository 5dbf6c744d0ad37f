// The WebAssembly engine's standard input and files under Node, in both
// flavours: what a native engine reads (long lines, a lone CR, NUL bytes) it
// reads too, and the files it reaches are those of its working folder.
// Environment: ORMOLITH_NPM_DIR (the built package).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const npmDir = process.env.ORMOLITH_NPM_DIR || join(repo, 'dist', 'npm');
// Guards against a reply that never comes; no test depends on speed.
const ReplyTimeoutMs = 60000;
const MaxLineBytes = 16 << 20;
const Flavours = ['ormolith.js', 'ormolith-single.js'];

const scratch = mkdtempSync(join(tmpdir(), 'ormolith-input-'));
const children = [];
after(() => {
  for (const child of children) child.kill(); // those a failed test left
  rmSync(scratch, { recursive: true, force: true });
});

// The engine over pipes; `next(pattern)` resolves with the next line (after
// those already taken) that matches.
function startEngine(script, cwd) {
  const child = spawn(process.execPath, [join(npmDir, script)], { cwd, stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(child);
  const lines = [];
  let taken = 0;
  let wake = () => {};
  let rest = '';
  child.stdout.setEncoding('latin1');
  child.stdout.on('data', (chunk) => {
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    lines.push(...parts);
    wake();
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    exited,
    write(bytes) {
      child.stdin.write(bytes);
    },
    end() {
      child.stdin.end();
    },
    next(pattern) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(
          () => reject(new Error(`no line matching ${pattern} after:\n${lines.slice(-5).join('\n')}`)),
          ReplyTimeoutMs,
        );
        const look = () => {
          const index = lines.findIndex((line, i) => i >= taken && pattern.test(line));
          if (index < 0) return;
          taken = index + 1;
          clearTimeout(timer);
          wake = () => {};
          resolve(lines[index]);
        };
        wake = look;
        look();
      });
    },
  };
}

for (const script of Flavours) {
  test(`${script}: long lines are read up to the limit and refused past it, whole`, async () => {
    const engine = startEngine(script, scratch);
    // About 1.5 MB of FEN once ended the engine.
    engine.write(`position fen ${'x'.repeat(1500000)}\nisready\n`);
    await engine.next(/^info string Invalid FEN/);
    await engine.next(/^readyok$/);
    // A command padded to exactly the limit, its end of line included, is read.
    engine.write(`${' '.repeat(MaxLineBytes - 'isready\n'.length)}isready\n`);
    await engine.next(/^readyok$/);
    // One byte more, sent in pieces, is refused; nothing of it is executed.
    engine.write('quit');
    engine.write(' '.repeat(MaxLineBytes - 'quit'.length));
    engine.write('\nisready\n');
    assert.equal(await engine.next(/./), `info string Input line refused: longer than ${MaxLineBytes} bytes`);
    await engine.next(/^readyok$/);
    engine.end();
    assert.deepEqual(await engine.exited, { code: 0, signal: null });
  });

  test(`${script}: a lone CR ends a line at once; NUL is a byte of the line, as in the native engine`, async () => {
    const engine = startEngine(script, scratch);
    engine.write('isready\r');
    await engine.next(/^readyok$/);
    // The LF of a CR LF ends no empty line of its own, and a NUL does not cut "quit" out of a longer word.
    engine.write('\nquit\0now\r\nisready\n');
    assert.match(await engine.next(/./), /^Unknown command: quit.*now$/);
    await engine.next(/^readyok$/);
    engine.write('quit\n');
    assert.deepEqual(await engine.exited, { code: 0, signal: null });
  });
}

test('the files the engine reaches are those of its working folder and below', async () => {
  const working = join(scratch, 'working');
  const outside = join(scratch, 'outside');
  mkdirSync(join(working, 'logs'), { recursive: true });
  mkdirSync(outside);
  const names = {
    inside: 'logs/search.txt',
    absolute: join(outside, 'absolute.txt'),
    throughTheOldMount: `/host${join(outside, 'host.txt')}`,
    climbing: '../outside/climbing.txt',
  };
  const engine = startEngine('ormolith.js', working);
  engine.write('setoption name Write Search Log value true\n');
  for (const name of Object.values(names)) {
    engine.write(`setoption name Search Log Filename value ${name}\ngo depth 1\n`);
    await engine.next(/^bestmove /);
  }
  engine.write('quit\n');
  assert.equal((await engine.exited).code, 0);
  assert.ok(existsSync(join(working, names.inside)), 'a file below the working folder is written');
  for (const name of ['absolute.txt', 'host.txt', 'climbing.txt'])
    assert.ok(!existsSync(join(outside, name)), `${name} outside the working folder is not written`);
});
