// The engine in its Web Worker: one UCI command per postMessage, one output
// line per message back. This client keeps at most one search running: a new
// search first stops the old one and waits for its bestmove, so info lines
// never get attached to the wrong position.
import { parseBestMove, parseInfoLine, parseOptionLine } from './uci.js';

const HandshakeTimeoutMs = 30000;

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
      const detail = event.message ? `: ${event.message}` : '';
      this.fail(`The engine failed to load or stopped with an error${detail}. Reload the page to try again.`);
    };
    this.worker.onmessageerror = () => this.fail('The engine sent a message the page cannot read.');
    this.send('uci');
    await this.waitFor((line) => line === 'uciok', HandshakeTimeoutMs, 'The engine did not answer "uci".');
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
    if (line.startsWith('option ')) {
      const option = parseOptionLine(line);
      if (option) this.options.set(option.name.toLowerCase(), option);
    } else if (line.startsWith('id name ')) {
      this.name = line.slice(8);
    } else if (line.startsWith('info ') && this.running && !this.running.stopping) {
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
  // is none, or undefined when a newer search or a stop replaced this one.
  async search(positionCommand, goCommand, onInfo) {
    const token = ++this.searchToken;
    await this.halt();
    if (token !== this.searchToken || this.failed) return undefined;
    this.send(positionCommand);
    this.send(goCommand);
    let resolve;
    const done = new Promise((r) => (resolve = r));
    this.running = { onInfo, resolve, done, stopping: false };
    const move = await done;
    return token === this.searchToken ? move : undefined;
  }

  get searching() {
    return this.running !== null;
  }

  terminate() {
    this.worker?.terminate();
    this.worker = null;
  }
}
