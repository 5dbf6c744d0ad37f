// A small wrapper around the engine's Web Worker. The worker alone is enough
// (postMessage one command, receive one line per message); this adds a line
// callback and promises for the replies a program waits for.

export class OrmolithEngine {
  // options.workerUrl: where ormolith.js is served (by default next to this file);
  // options.onLine: called with every line the engine writes.
  constructor(options = {}) {
    this._listeners = new Set();
    this._waiters = [];
    this._failure = null;
    if (options.onLine) this._listeners.add(options.onLine);
    this.worker = new Worker(options.workerUrl || new URL('./ormolith.js', import.meta.url));
    this.worker.onmessage = (event) => {
      for (const line of String(event.data).split('\n')) this._receive(line);
    };
    this.worker.onerror = (event) => {
      event.preventDefault();
      this._fail(new Error(`the engine worker failed: ${event.message || 'it could not be loaded'}`));
    };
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
    const waiting = this._waiters;
    this._waiters = [];
    for (const waiter of waiting) {
      if (waiter.test(line)) waiter.resolve(line);
      else this._waiters.push(waiter);
    }
  }

  _fail(error) {
    if (!this._failure) this._failure = error;
    for (const waiter of this._waiters) waiter.reject(error);
    this._waiters = [];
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
