// web/serve.mjs: isolation headers on every response, MIME types the browser
// insists on (application/wasm, text/javascript), and nothing outside its folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

let scratch;
let server;
let port;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'ormolith-serve-'));
  const site = join(scratch, 'site');
  mkdirSync(join(site, 'sub'), { recursive: true });
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>t</title>');
  writeFileSync(join(site, 'ormolith.js'), 'postMessage("x");');
  writeFileSync(join(site, 'ormolith.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  writeFileSync(join(site, 'sub', 'index.html'), 'sub');
  writeFileSync(join(scratch, 'secret.txt'), 'secret');
  symlinkSync(join(scratch, 'secret.txt'), join(site, 'link.txt'));
  server = spawn(process.execPath, [join(repoRoot, 'web', 'serve.mjs'), site], {
    env: { ...process.env, PORT: '0' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  port = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve(Number(m[1]));
    });
    server.on('exit', (code) => reject(new Error(`serve.mjs exited with ${code}`)));
  });
});

after(() => {
  server?.kill();
  rmSync(scratch, { recursive: true, force: true });
});

// Raw request: the path is sent exactly as written, unnormalised.
function get(path, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, path, method }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

test('files come with their MIME type and the isolation headers', async () => {
  const cases = [
    ['/', 200, 'text/html'],
    ['/sub/', 200, 'text/html'],
    ['/ormolith.js', 200, 'text/javascript'],
    ['/ormolith.wasm', 200, 'application/wasm'],
    ['/missing.js', 404, 'text/plain'],
  ];
  for (const [path, status, type] of cases) {
    const res = await get(path);
    assert.equal(res.status, status, path);
    assert.ok(res.headers['content-type'].startsWith(type), `${path}: ${res.headers['content-type']}`);
    assert.equal(res.headers['cross-origin-opener-policy'], 'same-origin', path);
    assert.equal(res.headers['cross-origin-embedder-policy'], 'require-corp', path);
  }
  assert.equal((await get('/ormolith.js', 'HEAD')).body, '');
  assert.equal((await get('/', 'POST')).status, 405);
});

test('no path leads outside the served folder', async () => {
  for (const path of [
    '/../secret.txt',
    '/sub/../../secret.txt',
    '/%2e%2e/secret.txt',
    '/sub%2f..%2f..%2fsecret.txt',
    '/..%5csecret.txt',
    '/link.txt',
    '/index.html%00.js',
    '/%E0%A4%A',
  ]) {
    const res = await get(path);
    assert.equal(res.status, 404, path);
    assert.ok(!res.body.includes('secret'), path);
  }
});
