// A small wrapper around the engine's Web Worker. The worker alone is enough
// (postMessage one command, receive one line per message); this adds a line
// callback, promises for the replies a program waits for, and the choice of
// the engine's flavour.

// The worker's one message when the engine cannot start (its .wasm missing,
// truncated or corrupt), or when it stops on a fault it cannot survive.
const Failures = ['info string Error: the engine failed to load: ', 'info string Error: the engine stopped: '];

// The threaded engine needs shared memory, which a browser grants only to a
// cross-origin isolated page; the single-threaded one runs anywhere.
export function chooseFlavour(requested = 'auto') {
  if (requested === 'threaded' || requested === 'single') return requested;
  if (requested !== 'auto')
    throw new Error(`unknown engine flavour "${requested}": use "auto", "threaded" or "single"`);
  return globalThis.crossOriginIsolated === true ? 'threaded' : 'single';
}

export class OrmolithEngine {
  // options.flavour: "auto" (the default), "threaded" or "single";
  // options.workerUrl: where the flavour's script is served (by default next to this file);
  // options.onLine: called with every line the engine writes.
  constructor(options = {}) {
    this._listeners = new Set();
    this._waiters = [];
    this._failure = null;
    if (options.onLine) this._listeners.add(options.onLine);
    this.flavour = chooseFlavour(options.flavour);
    const script = this.flavour === 'single' ? './ormolith-single.js' : './ormolith.js';
    this.worker = new Worker(options.workerUrl || new URL(script, import.meta.url));
    this.worker.onmessage = (event) => {
      for (const line of String(event.data).split('\n')) this._receive(line);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this._fail(new Error(`the engine worker failed: ${event.message || 'it could not be loaded'}`));
    };
  }

  // The error the engine failed with, quit or was terminated with; null while it runs.
  get failure() {
    return this._failure;
  }

  // One UCI command, e.g. "position startpos moves e2e4" or "go depth 12".
  send(command) {
    if (this._failure) throw this._failure;
    this.worker.postMessage(command);
  }

  // Adds a line callback; returns the function that removes it.
  onLine(callback) {
    this._listeners.add(callback);
    return () => this._listeners.delete(callback);
  }

  // The first line from now on that matches pattern (a RegExp or a predicate).
  waitFor(pattern) {
    const test = typeof pattern === 'function' ? pattern : (line) => pattern.test(line);
    if (this._failure) return Promise.reject(this._failure);
    return new Promise((resolve, reject) => this._waiters.push({ test, resolve, reject }));
  }

  // Sends "uci"; resolves with every line up to "uciok" (identity and options).
  async uci() {
    const lines = [];
    const collect = this.onLine((line) => lines.push(line));
    try {
      const done = this.waitFor(/^uciok$/);
      this.send('uci');
      await done;
      return lines;
    } finally {
      collect();
    }
  }

  // Sends "isready"; resolves when the engine answers "readyok".
  async isReady() {
    const done = this.waitFor(/^readyok$/);
    this.send('isready');
    await done;
  }

  // Sends "go ..."; resolves with the "bestmove" line.
  go(parameters = '') {
    const done = this.waitFor(/^bestmove /);
    this.send(`go ${parameters}`.trim());
    return done;
  }

  // Ends the engine politely; terminate() ends it at once.
  quit() {
    this.send('quit');
    this._fail(new Error('the engine has quit'));
  }

  terminate() {
    this.worker.terminate();
    this._fail(new Error('the engine was terminated'));
  }

  _receive(line) {
    if (line === '') return;
    for (const listener of this._listeners) listener(line);
    const failure = Failures.find((prefix) => line.startsWith(prefix));
    if (failure) {
      this.worker.terminate();
      this._fail(new Error(line.slice(failure.length)));
      return;
    }
    const waiting = this._waiters;
    this._waiters = [];
    for (const waiter of waiting) {
      if (waiter.test(line)) waiter.resolve(line);
      else this._waiters.push(waiter);
    }
  }

  _fail(error) {
    if (!this._failure) this._failure = error;
    for (const waiter of this._waiters.splice(0)) waiter.reject(error);
  }
}

// Starts an engine and resolves once it has answered "uci" and "isready".
export async function startEngine(options = {}) {
  const engine = new OrmolithEngine(options);
  try {
    await engine.uci();
    await engine.isReady();
  } catch (error) {
    engine.terminate();
    throw error;
  }
  return engine;
}
