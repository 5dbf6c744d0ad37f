// The engine flavour the page picks by itself, and a broken engine file named
// plainly on the page: the single-threaded worker on a host without the
// cross-origin isolation headers, a corrupt .wasm reported with its cause.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { baseUrl, launchBrowser, watchErrors } from './browser_support.mjs';

const dist = process.env.ORMOLITH_DIST_WEB;
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// Whether the built site has a file (the single flavour comes with the engine build).
async function served(name) {
  if (dist) return existsSync(join(dist, name));
  return (await fetch(new URL(name, baseUrl), { method: 'HEAD' })).ok;
}

async function freshPage() {
  const page = await browser.context.newPage();
  await page.addInitScript(() => localStorage.clear());
  return page;
}

// Serves the page's document without the isolation headers, as most static hosts do.
async function withoutIsolation(route) {
  if (route.request().resourceType() !== 'document') return route.fallback();
  const response = await route.fetch();
  const headers = { ...response.headers() };
  delete headers['cross-origin-opener-policy'];
  delete headers['cross-origin-embedder-policy'];
  return route.fulfill({ response, headers });
}

test('without isolation the single-threaded engine plays, with no error banner', async (t) => {
  if (!(await served('ormolith-single.js'))) {
    t.skip('ormolith-single.js is not in the built site (the single-threaded engine is not built)');
    return;
  }
  const page = await freshPage();
  const errors = watchErrors(page);
  await page.route('**/*', withoutIsolation);
  await page.goto(baseUrl);
  assert.equal(await page.evaluate(() => self.crossOriginIsolated), false);
  await page.waitForFunction(() => /Ormolith/.test(document.getElementById('engine-status').textContent), null, {
    timeout: 60000,
  });
  assert.match(
    await page.getByTestId('settings-note').textContent(),
    /single thread: this host does not allow shared memory/,
  );
  await page.getByTestId('movetime').fill('0.2');
  await page.getByTestId('colour').selectOption('black');
  await page.getByTestId('new-game').click();
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 1, null, { timeout: 30000 });
  assert.equal(await page.locator('#notices .notice.error').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a corrupt or missing engine module is named on the page within seconds', async (t) => {
  const worker = dist ? readFileSync(join(dist, 'ormolith.js'), 'utf8') : '';
  if (dist && !worker.includes('the engine failed to load')) {
    t.skip('this engine build does not report a module that fails to load');
    return;
  }
  const cases = [
    // [the .wasm served, the cause expected on the page]
    [{ body: 'not a WebAssembly module', contentType: 'application/wasm' }, /CompileError|WebAssembly|magic|compile/i],
    [{ status: 404, body: '' }, /404/],
  ];
  for (const [response, cause] of cases) {
    const page = await freshPage();
    await page.route('**/*.wasm', (route) => route.fulfill(response));
    const started = Date.now();
    await page.goto(baseUrl);
    await page.waitForFunction(
      () => /engine failed to load: .+/.test(document.getElementById('notices').textContent),
      null,
      {
        timeout: 5000,
      },
    );
    const notice = await page.locator('#notices .notice.error').textContent();
    assert.match(notice, cause, notice);
    assert.equal(await page.getByTestId('engine-status').textContent(), 'Engine unavailable');
    console.log(`# "${notice}" shown ${Date.now() - started} ms after the page was requested`);
    await page.close();
  }
});

// Stand-ins for the two worker scripts, so the page's side of the contract is
// tested whatever engine build is at hand.
const FailingWorker = `postMessage('info string Error: the engine failed to load: CompileError: bad magic word'); close();`;
const TinyEngine = `
onmessage = (event) => {
  const command = String(event.data);
  if (command === 'uci') for (const line of ['id name Ormolith single', 'uciok']) postMessage(line);
  else if (command === 'isready') postMessage('readyok');
  else if (command.startsWith('go')) postMessage('bestmove e2e4');
};`;

test("the page picks the worker script by the host, and shows a worker's own load failure", async () => {
  const cases = [
    // [isolated, the script the page must ask for, its body, what the page shows]
    [false, 'ormolith-single.js', TinyEngine, /Ormolith single/],
    [true, 'ormolith.js', FailingWorker, /Engine unavailable/],
  ];
  for (const [isolated, script, body, status] of cases) {
    const page = await freshPage();
    const asked = [];
    await page.route('**/*', (route) => {
      const url = route.request().url();
      if (/ormolith(-single)?\.js$/.test(url)) {
        asked.push(url.split('/').pop());
        return route.fulfill({
          body,
          contentType: 'text/javascript',
          headers: { 'Cross-Origin-Embedder-Policy': 'require-corp' },
        });
      }
      return isolated ? route.fallback() : withoutIsolation(route);
    });
    await page.goto(baseUrl);
    await page.waitForFunction(
      (re) => new RegExp(re).test(document.getElementById('engine-status').textContent),
      status.source,
      { timeout: 5000 },
    );
    assert.deepEqual(asked, [script]);
    if (isolated) {
      assert.equal(
        await page.locator('#notices .notice.error').textContent(),
        'The engine failed to load: CompileError: bad magic word',
      );
    } else {
      assert.match(
        await page.getByTestId('settings-note').textContent(),
        /^single thread: this host does not allow shared memory/,
      );
      assert.equal(await page.locator('#notices .notice').count(), 0);
    }
    await page.close();
  }
});
