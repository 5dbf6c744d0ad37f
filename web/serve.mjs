#!/usr/bin/env node
// Static file server for the web page: node web/serve.mjs DIR
// Listens on 127.0.0.1 only (port from PORT, default 8080) and sends the two
// cross-origin isolation headers on every response, because the engine's
// threads need SharedArrayBuffer, which browsers only grant to isolated pages.
import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';

const MimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
  '.md': 'text/plain; charset=utf-8',
  '.pgn': 'application/x-chess-pgn',
  '.bin': 'application/octet-stream',
};

const IsolationHeaders = {
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Cross-Origin-Embedder-Policy': 'require-corp',
  'Cross-Origin-Resource-Policy': 'same-origin',
  'X-Content-Type-Options': 'nosniff',
};

function reply(res, status, text) {
  res.writeHead(status, { ...IsolationHeaders, 'Content-Type': 'text/plain; charset=utf-8' });
  res.end(`${text}\n`);
}

// Maps a request path to a file inside root, or null when it would leave root
// (".." segments, encoded separators, NUL bytes, or a symbolic link pointing out).
async function resolveFile(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (path.includes('\0') || path.includes('\\')) return null;
  if (path.split('/').includes('..')) return null;
  let file = resolve(join(root, path));
  if (file !== root && !file.startsWith(root + sep)) return null;
  try {
    if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
    const real = await realpath(file);
    if (real !== root && !real.startsWith(root + sep)) return null;
    const info = await stat(real);
    return info.isFile() ? { file: real, size: info.size } : null;
  } catch {
    return null;
  }
}

async function handle(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.setHeader('Allow', 'GET, HEAD');
    return reply(res, 405, 'Method not allowed');
  }
  const url = new URL(req.url, 'http://localhost');
  const found = await resolveFile(root, url.pathname);
  if (!found) return reply(res, 404, 'Not found');
  res.writeHead(200, {
    ...IsolationHeaders,
    'Content-Type': MimeTypes[extname(found.file).toLowerCase()] ?? 'application/octet-stream',
    'Content-Length': found.size,
    'Cache-Control': 'no-cache',
  });
  if (req.method === 'HEAD') return res.end();
  createReadStream(found.file)
    .on('error', () => res.destroy())
    .pipe(res);
}

async function main() {
  const dir = process.argv[2];
  if (!dir) {
    console.error('usage: node serve.mjs DIR   (port from PORT, default 8080)');
    process.exit(2);
  }
  const root = await realpath(resolve(dir)).catch(() => null);
  if (!root || !(await stat(root)).isDirectory()) {
    console.error(`serve.mjs: ${dir} is not a directory`);
    process.exit(2);
  }
  const portText = process.env.PORT ?? '8080';
  const port = /^\d+$/.test(portText) ? Number(portText) : NaN;
  if (!(port >= 0 && port <= 65535)) {
    console.error(`serve.mjs: PORT must be a number from 0 to 65535, not "${portText}"`);
    process.exit(2);
  }
  const server = createServer((req, res) => {
    handle(root, req, res).catch(() => reply(res, 500, 'Internal error'));
  });
  server.on('error', (err) => {
    console.error(`serve.mjs: ${err.message}`);
    process.exit(1);
  });
  server.listen(port, '127.0.0.1', () => {
    console.log(`Serving ${root} at http://127.0.0.1:${server.address().port}/`);
  });
  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => server.close(() => process.exit(0)));
}

main();
