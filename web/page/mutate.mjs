#!/usr/bin/env node
// Mutation pass over the page's rules and notation modules: plants one fault
// at a time (a comparison, a boolean operator, a constant, a negation) in a
// scratch copy of web/page/src and runs the Node tests of that logic
// (tests/web/node_page_logic.test.mjs) against it. A mutant the tests pass is a
// survivor: a fault nothing would catch.
//   node web/page/mutate.mjs [--jobs N] [--list] [FILE...]   (default: the logic modules)
// Results: build/mutants-js/report.txt; mutants listed in
// web/page/mutants_equivalent.txt ("file | line text | mutation | reason") count as equivalent.
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const pageDir = dirname(fileURLToPath(import.meta.url));
const repo = join(pageDir, '..', '..');
const work = join(repo, 'build', 'mutants-js');
const testFile = join(repo, 'tests', 'web', 'node_page_logic.test.mjs');
const DefaultFiles = ['game.js', 'fen_check.js', 'uci.js', 'review_judge.js'];
const TimeoutMs = 60000;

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

function mutantsOf(file, text) {
  const mutants = [];
  const lines = text.split('\n');
  lines.forEach((line, index) => {
    const trimmed = line.trim();
    if (!trimmed || trimmed.startsWith('//') || trimmed.startsWith('*') || trimmed.startsWith('import ')) return;
    const code = codeOf(line);
    for (const [pattern, replacement] of Operators) {
      for (const match of code.matchAll(pattern)) {
        const replaced = typeof replacement === 'function' ? replacement(match[0]) : replacement;
        const mutated = line.slice(0, match.index) + replaced + line.slice(match.index + match[0].length);
        const mutation = `${match[0].trim()} -> ${replaced.trim()}`;
        mutants.push({
          file,
          line: index + 1,
          text: trimmed,
          mutation,
          source: [...lines.slice(0, index), mutated, ...lines.slice(index + 1)].join('\n'),
        });
      }
    }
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

// Runs the logic tests on one scratch copy; resolves true when they fail (caught).
function runTests(srcDir) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ['--test', testFile], {
      env: { ...process.env, ORMOLITH_PAGE_SRC: srcDir },
      stdio: 'ignore',
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), TimeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code !== 0);
    });
  });
}

// A scratch copy of the page: sources, and its libraries by a link.
function scratch(slot) {
  const dir = join(work, `slot${slot}`);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  cpSync(join(pageDir, 'src'), join(dir, 'src'), { recursive: true });
  symlinkSync(join(pageDir, 'node_modules'), join(dir, 'node_modules'), 'dir');
  return join(dir, 'src');
}

async function main() {
  const args = process.argv.slice(2);
  const jobsAt = args.indexOf('--jobs');
  const jobs = jobsAt >= 0 ? Math.max(1, Number(args.splice(jobsAt, 2)[1]) || 1) : 2;
  const list = args.includes('--list');
  const files = args.filter((a) => !a.startsWith('--'));
  const mutants = (files.length ? files : DefaultFiles).flatMap((file) =>
    mutantsOf(file, readFileSync(join(pageDir, 'src', file), 'utf8')),
  );
  if (list) {
    for (const m of mutants) console.log(`${m.file}:${m.line}: ${m.mutation}: ${m.text}`);
    return;
  }
  mkdirSync(work, { recursive: true });
  if (await runTests(join(pageDir, 'src'))) throw new Error('the logic tests fail without any mutant; fix them first');
  const known = equivalents();
  const results = [];
  let next = 0;
  const worker = async (slot) => {
    const src = scratch(slot);
    while (next < mutants.length) {
      const mutant = mutants[next++];
      if (isEquivalent(known, mutant)) {
        results.push({ ...mutant, outcome: 'equivalent' });
        continue;
      }
      const original = readFileSync(join(src, mutant.file), 'utf8');
      writeFileSync(join(src, mutant.file), mutant.source);
      const caught = await runTests(src);
      writeFileSync(join(src, mutant.file), original);
      results.push({ ...mutant, outcome: caught ? 'caught' : 'survived' });
      process.stdout.write(caught ? '.' : 'S');
    }
  };
  await Promise.all(Array.from({ length: jobs }, (_, slot) => worker(slot)));
  const count = (outcome) => results.filter((r) => r.outcome === outcome).length;
  const tried = results.length - count('equivalent');
  const score = tried ? (100 * count('caught')) / tried : 100;
  const survivors = results
    .filter((r) => r.outcome === 'survived')
    .sort((a, b) => a.file.localeCompare(b.file) || a.line - b.line);
  const report = [
    `page mutants: ${results.length}, equivalent ${count('equivalent')}, caught ${count('caught')} of ${tried} (${score.toFixed(1)}%)`,
    ...survivors.map((s) => `survived ${s.file}:${s.line}: ${s.mutation}: ${s.text}`),
  ].join('\n');
  writeFileSync(join(work, 'report.txt'), `${report}\n`);
  console.log(`\n${report}`);
}

main().catch((err) => {
  console.error(`mutate.mjs: ${err.message}`);
  process.exit(1);
});
