// Shared helpers of the browser tests: Debian's chromium driven by
// playwright-core from the page's own node_modules (it never downloads a browser).
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = join(here, '..', '..');
const pageRequire = createRequire(join(repoRoot, 'web', 'page', 'package.json'));
const { chromium } = pageRequire('playwright-core');
// chessops ships working ES modules only, so it is imported by file.
const chessops = (name) =>
  import(pathToFileURL(join(repoRoot, 'web/page/node_modules/chessops/dist/esm', `${name}.js`)).href);
export const { Chess, normalizeMove } = await chessops('chess');
export const { parseFen, makeFen } = await chessops('fen');
export const { parseSan } = await chessops('san');
export const { makeSquare, parseUci } = await chessops('util');

export const baseUrl = process.env.ORMOLITH_WEB_URL;

// The profile directory is fresh for every launch and removed afterwards;
// options (a phone's viewport and touch) go to the browser context.
export async function launchBrowser(options = {}) {
  if (!baseUrl) throw new Error('ORMOLITH_WEB_URL is not set; run these tests through run_browser_tests.sh');
  const profile = mkdtempSync(join(tmpdir(), 'ormolith-chromium-'));
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || 'chromium',
    headless: true,
    args,
    viewport: { width: 1280, height: 900 },
    ...options,
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// A fresh browser showing path (relative to the served site), with its
// console errors collected; the page must be cross-origin isolated.
export async function openPage(path) {
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  const errors = watchErrors(page);
  await page.goto(new URL(path, baseUrl).href);
  if (!(await page.evaluate(() => self.crossOriginIsolated))) throw new Error(`${path} is not cross-origin isolated`);
  return { page, errors, close: browser.close };
}

// Collects console errors and uncaught exceptions of a page, and any request
// that leaves the test server (the page must work offline).
export function watchErrors(page) {
  const errors = [];
  const origin = new URL(baseUrl).origin;
  page.on('request', (req) => {
    const url = req.url();
    if (!url.startsWith(`${origin}/`) && !/^(data|blob):/.test(url)) errors.push(`request elsewhere: ${url}`);
  });
  page.on('console', (msg) => msg.type() === 'error' && errors.push(`console: ${msg.text()}`));
  page.on('pageerror', (err) => errors.push(`exception: ${err.message}`));
  page.on('crash', () => errors.push('page crashed'));
  return errors;
}

export const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

export function positionOf(fen) {
  return Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
}

// The legal chessops move for UCI text (castling as e1g1), or undefined.
export function legalMove(pos, uci) {
  const parsed = parseUci(uci);
  if (!parsed) return undefined;
  const move = normalizeMove(pos, parsed);
  return pos.isLegal(move) ? move : undefined;
}

export function isLegalUci(fen, uci) {
  return legalMove(positionOf(fen), uci) !== undefined;
}

// FEN after playing UCI moves from fen; throws on an illegal one.
export function fenAfter(fen, uciMoves) {
  const pos = positionOf(fen);
  for (const uci of uciMoves) {
    const move = legalMove(pos, uci);
    if (!move) throw new Error(`${uci} is not legal in ${makeFen(pos.toSetup())}`);
    pos.play(move);
  }
  return makeFen(pos.toSetup());
}
