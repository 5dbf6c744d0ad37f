// The engine in its Web Worker: one UCI command per postMessage, one output
// line per message back. This client keeps at most one search running: a new
// search first stops the old one and waits for its bestmove, so info lines
// never get attached to the wrong position.
import { parseBestMove, parseInfoLine, parseOptionLine } from './uci.js';

const HandshakeTimeoutMs = 30000;
const LoadErrorPrefix = /^info string Error: the engine failed to load: (.*)$/;
const RefusedPrefix = /^info string Invalid FEN: (.*)$/;

export class EngineClient {
  constructor(url) {
    this.url = url;
    this.options = new Map();
    this.name = '';
    this.waiters = [];
    this.running = null;
    this.searchToken = 0;
    this.failed = null;
    this.listeners = { line: [], error: [] };
  }

  on(event, fn) {
    this.listeners[event].push(fn);
  }

  // Starts the worker and runs the uci handshake; rejects with a message a
  // player can read when the worker cannot be loaded or does not answer.
  async start() {
    try {
      this.worker = new Worker(this.url);
    } catch (err) {
      throw this.fail(`The engine could not be started: ${err.message}`);
    }
    this.worker.onmessage = (event) => {
      for (const line of String(event.data).split('\n')) if (line.trim()) this.receive(line);
    };
    this.worker.onerror = (event) => {
      event.preventDefault?.();
      if (event.message) this.fail(`The engine failed to load or stopped with an error: ${event.message}`);
      else this.explainLoadFailure();
    };
    this.worker.onmessageerror = () => this.fail('The engine sent a message the page cannot read.');
    this.send('uci');
    await this.waitFor((line) => line === 'uciok', HandshakeTimeoutMs, 'The engine did not answer "uci".');
  }

  // A worker script that cannot be loaded gives an error event without a
  // message; asking the server again finds the cause (a missing file, say).
  async explainLoadFailure() {
    let cause;
    try {
      const response = await fetch(this.url, { cache: 'no-store' });
      cause = response.ok
        ? `${this.url} could not be run as a worker script`
        : `HTTP ${response.status} for ${this.url}`;
    } catch (err) {
      cause = `${this.url} could not be fetched (${err.message})`;
    }
    this.fail(`The engine failed to load: ${cause}.`);
  }

  fail(message) {
    if (!this.failed) {
      this.failed = new Error(message);
      for (const waiter of this.waiters.splice(0)) waiter.reject(this.failed);
      if (this.running) this.running.resolve(null);
      this.running = null;
      for (const fn of this.listeners.error) fn(message);
    }
    return this.failed;
  }

  send(command) {
    if (this.failed || !this.worker) return;
    this.worker.postMessage(command);
  }

  receive(line) {
    line = line.trim();
    for (const fn of this.listeners.line) fn(line);
    const loadError = LoadErrorPrefix.exec(line);
    if (loadError) {
      this.fail(`The engine failed to load: ${loadError[1]}`);
      return;
    }
    const refused = RefusedPrefix.exec(line);
    if (refused && this.running) {
      // The engine keeps its previous position and would search that one: its
      // lines must not be shown for the position asked for.
      this.running.refused = refused[1];
      this.running.onRefused?.(refused[1]);
      this.halt();
    }
    if (line.startsWith('option ')) {
      const option = parseOptionLine(line);
      if (option) this.options.set(option.name.toLowerCase(), option);
    } else if (line.startsWith('id name ')) {
      this.name = line.slice(8);
    } else if (line.startsWith('info ') && this.running && !this.running.stopping && !this.running.refused) {
      const info = parseInfoLine(line);
      if (info) this.running.onInfo(info);
    } else if (line.startsWith('bestmove')) {
      const search = this.running;
      this.running = null;
      search?.resolve(parseBestMove(line));
    }
    for (const waiter of this.waiters.slice()) {
      if (waiter.test(line)) {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        clearTimeout(waiter.timer);
        waiter.resolve(line);
      }
    }
  }

  waitFor(test, timeoutMs, timeoutMessage) {
    if (this.failed) return Promise.reject(this.failed);
    return new Promise((resolve, reject) => {
      const waiter = { test, resolve, reject };
      waiter.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(this.fail(timeoutMessage));
      }, timeoutMs);
      this.waiters.push(waiter);
    });
  }

  option(name) {
    return this.options.get(name.toLowerCase());
  }

  async ready() {
    this.send('isready');
    await this.waitFor((line) => line === 'readyok', HandshakeTimeoutMs, 'The engine stopped answering "isready".');
  }

  // Stops a running search and waits for its bestmove.
  async stop() {
    this.searchToken++;
    await this.halt();
  }

  halt() {
    if (!this.running) return Promise.resolve();
    if (!this.running.stopping) {
      this.running.stopping = true;
      this.send('stop');
    }
    return this.running.done;
  }

  // Sets options between searches (the engine may resize tables or threads).
  async configure(settings) {
    await this.stop();
    for (const [name, value] of settings) this.send(`setoption name ${name} value ${value}`);
    await this.ready();
  }

  // Runs one search; resolves with the best move's UCI text, null when there
  // is none, or undefined when a newer search or a stop replaced this one or
  // the engine refused the position (onRefused is told its reason).
  async search(positionCommand, goCommand, onInfo, onRefused) {
    const token = ++this.searchToken;
    await this.halt();
    if (token !== this.searchToken || this.failed) return undefined;
    let resolve;
    const done = new Promise((r) => (resolve = r));
    this.running = { onInfo, onRefused, resolve, done, stopping: false, refused: null };
    const search = this.running;
    this.send(positionCommand);
    this.send(goCommand);
    const move = await done;
    return token === this.searchToken && !search.refused ? move : undefined;
  }

  get searching() {
    return this.running !== null;
  }

  terminate() {
    this.worker?.terminate();
    this.worker = null;
  }
}
