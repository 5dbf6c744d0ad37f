/**
 * Which engine runs: "threaded" (ormolith.js, needs a cross-origin isolated page for its shared memory),
 * "single" (ormolith-single.js, one thread, runs on any host), or "auto": threaded where `crossOriginIsolated`
 * is true, single elsewhere.
 */
export type OrmolithFlavour = 'auto' | 'threaded' | 'single';

export interface OrmolithEngineOptions {
  /** The engine's flavour; "auto" by default. */
  flavour?: OrmolithFlavour;
  /** Where the flavour's script (ormolith.js or ormolith-single.js) is served; by default next to this module. */
  workerUrl?: string | URL;
  /** Called with every line the engine writes. */
  onLine?: (line: string) => void;
}

/** The flavour "auto" (or the one given) stands for here: "threaded" or "single". */
export function chooseFlavour(requested?: OrmolithFlavour): 'threaded' | 'single';

/** The engine in a Web Worker, with promises for the replies a program waits for. */
export class OrmolithEngine {
  constructor(options?: OrmolithEngineOptions);
  /** The engine's worker: postMessage a command, receive one line per message. */
  readonly worker: Worker;
  /** The flavour that runs. */
  readonly flavour: 'threaded' | 'single';
  /**
   * Why the engine no longer runs, null while it does. When it failed to load, the message is the cause, e.g.
   * "ormolith.wasm: HTTP 404 Not Found" or "CompileError: ...".
   */
  readonly failure: Error | null;
  /** Sends one UCI command. Throws once the engine has failed, quit or been terminated. */
  send(command: string): void;
  /** Adds a line callback; returns the function that removes it. */
  onLine(callback: (line: string) => void): () => void;
  /** The first line from now on that matches. Rejects if the engine fails, quits or is terminated first. */
  waitFor(pattern: RegExp | ((line: string) => boolean)): Promise<string>;
  /** Sends "uci"; resolves with the lines up to and including "uciok". */
  uci(): Promise<string[]>;
  /** Sends "isready"; resolves on "readyok". */
  isReady(): Promise<void>;
  /** Sends "go" with the given parameters (e.g. "depth 12", "movetime 1000"); resolves with the bestmove line. */
  go(parameters?: string): Promise<string>;
  /** Sends "quit": the engine ends and the worker closes. */
  quit(): void;
  /** Ends the worker at once. */
  terminate(): void;
}

/** Starts an engine and resolves once it has answered "uci" and "isready"; rejects with the cause if it cannot. */
export function startEngine(options?: OrmolithEngineOptions): Promise<OrmolithEngine>;
