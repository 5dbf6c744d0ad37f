// A classic Web Worker for Node, enough to run the engine's worker scripts as
// a page does: the script runs in a context of its own whose globals are those
// of a worker (self, postMessage, close, importScripts, fetch, no process),
// and fetch serves the files of one folder over a pretend origin. Messages go
// both ways as strings, asynchronously, as between a page and its worker.
import { readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const Origin = 'https://engine.test/';

// folder: the files served; overrides: name -> bytes in its place, null for a 404, an Error for a network failure.
export function workerClass(folder, overrides = {}) {
  async function serve(url) {
    const name = basename(new URL(url).pathname);
    const bytes = name in overrides ? overrides[name] : readFileSync(join(folder, name));
    if (bytes instanceof Error) throw bytes; // the server cannot be reached
    if (bytes === null) return new Response(null, { status: 404, statusText: 'Not Found' });
    return new Response(bytes, { status: 200, headers: { 'content-type': 'application/wasm' } });
  }

  return class VmWorker {
    constructor(url) {
      this.url = String(url);
      this.onmessage = null;
      this.onerror = null;
      this.closed = false; // by the worker itself, or terminated
      this.terminated = false;
      // A terminated worker's timers must not keep the engine (and Node) going.
      const timers = new Set();
      this._timers = timers;
      const later = (callback, ms, ...args) => {
        const timer = setTimeout(() => {
          timers.delete(timer);
          if (!this.closed) callback(...args);
        }, ms);
        timers.add(timer);
        return timer;
      };
      const scope = {
        location: { href: new URL(basename(this.url), Origin).href },
        // What a worker posts before it closes still arrives.
        postMessage: (data) => setImmediate(() => !this.terminated && this.onmessage && this.onmessage({ data })),
        close: () => this._stop(),
        importScripts: () => {
          throw new Error('importScripts is not available here');
        },
        fetch: serve,
        setTimeout: later,
        clearTimeout: (timer) => {
          timers.delete(timer);
          clearTimeout(timer);
        },
        console,
        performance,
        crypto,
        TextEncoder,
        TextDecoder,
        URL,
        Response,
        // The engine's memory comes from this WebAssembly, so its buffers must
        // pass instanceof tests against the same constructors.
        WebAssembly,
        ArrayBuffer,
        SharedArrayBuffer,
      };
      this.scope = vm.createContext(scope);
      this.scope.self = this.scope;
      const file = this.url.startsWith('file:') ? fileURLToPath(this.url) : this.url;
      setImmediate(() => this._run(readFileSync(file, 'utf8')));
    }

    _run(code) {
      try {
        vm.runInContext(code, this.scope, { filename: this.url });
      } catch (error) {
        if (this.onerror) this.onerror({ message: String(error), preventDefault() {} });
      }
    }

    postMessage(data) {
      setImmediate(() => !this.closed && this.scope.onmessage && this.scope.onmessage({ data }));
    }

    terminate() {
      this.terminated = true;
      this._stop();
    }

    _stop() {
      this.closed = true;
      for (const timer of this._timers) clearTimeout(timer);
      this._timers.clear();
    }
  };
}
