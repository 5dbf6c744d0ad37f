#!/usr/bin/env node
// Mutation pass over the JavaScript: plants one fault at a time (a comparison,
// a boolean operator, a constant, a negation; in the wrapper also a statement
// left out) in a scratch copy of a target's files and runs that target's Node
// tests against it. A mutant the tests pass is a survivor: a fault nothing
// would catch. Targets:
//   page     the page's rules and notation modules (web/page/src), against
//            tests/web/node_page_logic.test.mjs
//   wrapper  the npm package's wrapper (web/npm/ormolith-engine.mjs) in a copy
//            of the built package (dist/npm, from `make web`), against
//            tests/web/node_wrapper.test.mjs, then the engine's worker tests
//   package  the package's version from the engine's identity
//            (web/npm/package_version.mjs), against tests/web/node_package_version.test.mjs
//   node web/page/mutate.mjs [--jobs N] [--list] [--target NAME] [FILE...]   (default: every target)
// Results: build/mutants-js/report.txt; mutants listed in
// web/page/mutants_equivalent.txt ("file | line text | mutation | reason") count as equivalent.
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const pageDir = dirname(fileURLToPath(import.meta.url));
const repo = join(pageDir, '..', '..');
const work = join(repo, 'build', 'mutants-js');
const npmSource = join(repo, 'web', 'npm');
const npmBuilt = process.env.ORMOLITH_NPM_DIR || join(repo, 'dist', 'npm');
// One node --test run of tests/web files, killed (a mutant caught by a hang) past its time.
const run = (timeoutMs, ...names) => ({ files: names.map((name) => join(repo, 'tests', 'web', name)), timeoutMs });

// Each target names its files (in sourceDir), how a scratch copy is laid out
// (prepare returns the folder the files sit in and the tests' environment),
// and its test runs, tried in order until one fails: a cheap one first.
const Targets = [
  {
    name: 'page',
    sourceDir: join(pageDir, 'src'),
    files: ['game.js', 'fen_check.js', 'uci.js', 'review_judge.js'],
    // The sources, and the page's libraries by a link.
    prepare(dir) {
      cpSync(join(pageDir, 'src'), join(dir, 'src'), { recursive: true });
      symlinkSync(join(pageDir, 'node_modules'), join(dir, 'node_modules'), 'dir');
      return { filesDir: join(dir, 'src'), env: { ORMOLITH_PAGE_SRC: join(dir, 'src') } };
    },
    runs: [run(60000, 'node_page_logic.test.mjs')],
  },
  {
    name: 'wrapper',
    sourceDir: npmSource,
    files: ['ormolith-engine.mjs'],
    // The built package with today's wrapper in it.
    prepare(dir) {
      if (!existsSync(join(npmBuilt, 'ormolith.js'))) throw new Error(`no package in ${npmBuilt}: run make web first`);
      cpSync(npmBuilt, dir, { recursive: true });
      cpSync(join(npmSource, 'ormolith-engine.mjs'), join(dir, 'ormolith-engine.mjs'));
      return { filesDir: dir, env: { ORMOLITH_NPM_DIR: dir } };
    },
    runs: [run(20000, 'node_wrapper.test.mjs'), run(120000, 'node_flavours.test.mjs')],
    // The wrapper is mostly plumbing: its likely faults are a step left out.
    removeStatements: true,
  },
  {
    name: 'package',
    sourceDir: npmSource,
    files: ['package_version.mjs'],
    prepare(dir) {
      cpSync(npmSource, dir, { recursive: true });
      return { filesDir: dir, env: { ORMOLITH_NPM_SRC: dir } };
    },
    runs: [run(20000, 'node_package_version.test.mjs')],
  },
];

// [pattern, replacement] pairs tried at every place a pattern matches in code.
// (No "??" to "||": the page uses "??" for absent lists and texts, where both
// read the same.)
const Operators = [
  [/===/g, '!=='],
  [/!==/g, '==='],
  [/ <= /g, ' < '],
  [/ >= /g, ' > '],
  [/ < /g, ' <= '],
  [/ > /g, ' >= '],
  [/&&/g, '||'],
  [/\|\|/g, '&&'],
  [/\btrue\b/g, 'false'],
  [/\bfalse\b/g, 'true'],
  [/ \+ /g, ' - '],
  [/ - /g, ' + '],
  [/ \* /g, ' / '],
  [/\b(\d+)\b/g, (n) => String(Number(n) + 1)],
  [/\bif \(/g, 'if (!'],
  [/\bMath\.max\(/g, 'Math.min('],
  [/\bMath\.min\(/g, 'Math.max('],
];

// The code of a line with strings, regular expressions and comments blanked
// (same length), so operators are only found in code.
function codeOf(line) {
  return line
    .replace(/\/\/.*$/, (m) => ' '.repeat(m.length))
    .replace(/(['"`])(?:\\.|(?!\1).)*\1/g, (m) => ' '.repeat(m.length))
    .replace(/\/(?:\\.|[^/\s])(?:\\.|[^/])*\/[gimsuy]*/g, (m) => (/^\/[^*/]/.test(m) ? ' '.repeat(m.length) : m));
}

// A whole statement on one line that is not a declaration or a return: a call
// or an assignment whose removal leaves valid code.
function isRemovable(code) {
  const trimmed = code.trim();
  if (!trimmed.endsWith(';') || /^(const|let|var|return|throw|import|export)\b/.test(trimmed)) return false;
  const balance = (open, close) => trimmed.split(open).length === trimmed.split(close).length;
  return balance('(', ')') && balance('{', '}') && balance('[', ']');
}

// removeStatements: also a mutant without each removable statement.
function mutantsOf(file, text, removeStatements = false) {
  const mutants = [];
  const lines = text.split('\n');
  lines.forEach((line, index) => {
    const trimmed = line.trim();
    if (!trimmed || trimmed.startsWith('//') || trimmed.startsWith('*') || trimmed.startsWith('import ')) return;
    const code = codeOf(line);
    const add = (mutation, mutated) =>
      mutants.push({
        file,
        line: index + 1,
        text: trimmed,
        mutation,
        source: [...lines.slice(0, index), mutated, ...lines.slice(index + 1)].join('\n'),
      });
    for (const [pattern, replacement] of Operators) {
      for (const match of code.matchAll(pattern)) {
        const replaced = typeof replacement === 'function' ? replacement(match[0]) : replacement;
        add(
          `${match[0].trim()} -> ${replaced.trim()}`,
          line.slice(0, match.index) + replaced + line.slice(match.index + match[0].length),
        );
      }
    }
    const elseFollows = (lines[index + 1] ?? '').trim().startsWith('else');
    if (removeStatements && isRemovable(code) && !elseFollows) add('statement removed', '');
  });
  return mutants;
}

function equivalents() {
  const file = join(pageDir, 'mutants_equivalent.txt');
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter((l) => l.trim() && !l.startsWith('#'))
    .map((l) => l.split(' | ').map((part) => part.trim()));
}

function isEquivalent(list, mutant) {
  return list.some(
    ([file, text, mutation]) => file === mutant.file && text === mutant.text && mutation === mutant.mutation,
  );
}

// Runs a target's tests on one scratch copy; resolves with the first failure
// ('failed', or 'hang' when killed past its time), or null when all pass.
async function runTests(target, env) {
  for (const { files, timeoutMs } of target.runs) {
    const failure = await failed(files, env, timeoutMs);
    if (failure) return failure;
  }
  return null;
}

function failed(files, env, timeoutMs) {
  return new Promise((resolve) => {
    // A group of its own: node --test runs each file in a child, which must end with it.
    const child = spawn(process.execPath, ['--test', ...files], {
      env: { ...process.env, ...env },
      stdio: 'ignore',
      detached: true,
    });
    let hung = false;
    const timer = setTimeout(() => {
      hung = true;
      process.kill(-child.pid, 'SIGKILL');
    }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(hung ? 'hang' : code !== 0 ? 'failed' : null);
    });
  });
}

function scratch(target, slot) {
  const dir = join(work, target.name, `slot${slot}`);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return target.prepare(dir);
}

// Every mutant of the target, each run in one of `jobs` scratch copies.
async function pass(target, mutants, jobs, known) {
  if (await runTests(target, scratch(target, 0).env))
    throw new Error(`the ${target.name} tests fail without any mutant; fix them first`);
  const results = [];
  let next = 0;
  const worker = async (slot) => {
    const { filesDir, env } = scratch(target, slot);
    while (next < mutants.length) {
      const mutant = mutants[next++];
      if (isEquivalent(known, mutant)) {
        results.push({ ...mutant, outcome: 'equivalent' });
        continue;
      }
      const original = readFileSync(join(filesDir, mutant.file), 'utf8');
      writeFileSync(join(filesDir, mutant.file), mutant.source);
      const failure = await runTests(target, env);
      writeFileSync(join(filesDir, mutant.file), original);
      results.push({ ...mutant, outcome: failure ? 'caught' : 'survived', hang: failure === 'hang' });
      process.stdout.write(failure === 'hang' ? 'H' : failure ? '.' : 'S');
    }
  };
  await Promise.all(Array.from({ length: jobs }, (_, slot) => worker(slot)));
  const count = (outcome) => results.filter((r) => r.outcome === outcome).length;
  const tried = results.length - count('equivalent');
  const score = tried ? (100 * count('caught')) / tried : 100;
  const survivors = results
    .filter((r) => r.outcome === 'survived')
    .sort((a, b) => a.file.localeCompare(b.file) || a.line - b.line);
  return [
    `${target.name} mutants: ${results.length}, equivalent ${count('equivalent')}, caught ${count('caught')} of ${tried} (${score.toFixed(1)}%)`,
    ...survivors.map((s) => `survived ${s.file}:${s.line}: ${s.mutation}: ${s.text}`),
    ...results.filter((r) => r.hang).map((h) => `caught by a hang ${h.file}:${h.line}: ${h.mutation}: ${h.text}`),
  ];
}

async function main() {
  const args = process.argv.slice(2);
  const option = (name) => {
    const at = args.indexOf(name);
    return at >= 0 ? args.splice(at, 2)[1] : undefined;
  };
  const jobs = Math.max(1, Number(option('--jobs') ?? 2) || 1);
  const only = option('--target');
  const list = args.includes('--list');
  const files = args.filter((a) => !a.startsWith('--'));
  if (only && !Targets.some((t) => t.name === only))
    throw new Error(`unknown target "${only}": ${Targets.map((t) => t.name).join(', ')}`);
  const chosen = Targets.map((target) => ({
    target,
    mutants: target.files
      .filter((file) => (!only || target.name === only) && (!files.length || files.includes(file)))
      .flatMap((file) => mutantsOf(file, readFileSync(join(target.sourceDir, file), 'utf8'), target.removeStatements)),
  })).filter(({ mutants }) => mutants.length);
  if (list) {
    for (const m of chosen.flatMap(({ mutants }) => mutants))
      console.log(`${m.file}:${m.line}: ${m.mutation}: ${m.text}`);
    return;
  }
  mkdirSync(work, { recursive: true });
  const known = equivalents();
  const report = [];
  for (const { target, mutants } of chosen) {
    const lines = await pass(target, mutants, jobs, known);
    console.log(`\n${lines.join('\n')}`);
    report.push(...lines);
  }
  writeFileSync(join(work, 'report.txt'), `${report.join('\n')}\n`);
}
main().catch((err) => {
  console.error(`mutate.mjs: ${err.message}`);
  process.exit(1);
});
