// The page: a board to play the engine on or to analyse with it.
import { Chessground } from 'chessground';
import { chessgroundDests } from 'chessops/compat';
import { normalizeMove } from 'chessops/chess';
import { parseSquare } from 'chessops/util';
import { EngineClient } from './engine.js';
import { Game } from './game.js';
import { formatNps, formatScore, whiteBarShare, whiteScore, whiteWdl } from './uci.js';

const $ = (id) => document.getElementById(id);

const RenderDelayMs = 100;

const state = {
  engine: null,
  engineReady: false,
  game: Game.standard(),
  mode: 'play',
  human: 'white',
  orientation: 'white',
  analysing: false,
  thinking: false,
  gameOver: null,
  lines: [],
  linesFen: '',
  clock: null,
  sentOptions: new Map(),
  renderPending: false,
};

let board;

// ---- messages -------------------------------------------------------------

function showMessage(text, kind = 'error') {
  const el = $('message');
  el.textContent = text;
  el.className = kind;
}

function clearMessage() {
  showMessage('', '');
}

function addNotice(text, kind) {
  const p = document.createElement('p');
  p.className = `notice ${kind}`;
  p.textContent = text;
  $('notices').append(p);
  // The notice moves the board down, and the board maps clicks by the place it
  // measured when drawn, so it is drawn again.
  board?.redrawAll();
  return p;
}

// ---- board ----------------------------------------------------------------

function boardConfig() {
  const game = state.game;
  const pos = game.position;
  const last = game.last;
  const movable = canMove();
  return {
    fen: game.fen.split(' ')[0],
    orientation: state.orientation,
    turnColor: pos.turn,
    check: pos.isCheck() ? pos.turn : false,
    lastMove: last ? lastMoveSquares(last) : undefined,
    movable: {
      free: false,
      color: movable ? pos.turn : undefined,
      dests: movable ? chessgroundDests(pos, { chess960: game.chess960 }) : new Map(),
      showDests: true,
      rookCastle: !game.chess960,
    },
  };
}

// From the UCI text, so that standard castling shows the king's own squares.
function lastMoveSquares(entry) {
  return [entry.uci.slice(0, 2), entry.uci.slice(2, 4)];
}

function canMove() {
  if (state.gameOver && state.game.atEnd) return false;
  if (state.mode === 'analyse') return true;
  return state.game.atEnd && state.game.position.turn === state.human && !state.thinking;
}

function onBoardMove(orig, dest) {
  const pos = state.game.position;
  const from = parseSquare(orig);
  const to = parseSquare(dest);
  const piece = pos.board.get(from);
  let move = normalizeMove(pos, { from, to });
  if (state.game.chess960 && pos.board[pos.turn].has(to)) move = { from, to };
  const lastRank = pos.turn === 'white' ? 7 : 0;
  if (piece?.role === 'pawn' && Math.floor(to / 8) === lastRank) {
    askPromotion().then((role) => {
      if (role) playUserMove({ from, to, promotion: role });
      else render();
    });
    return;
  }
  playUserMove(move);
}

function askPromotion() {
  const dialog = $('promotion');
  return new Promise((resolve) => {
    const choose = (event) => {
      const role = event.target.closest('button')?.value;
      if (!role) return;
      dialog.removeEventListener('click', choose);
      dialog.close();
      resolve(role);
    };
    dialog.addEventListener('click', choose);
    dialog.addEventListener('cancel', () => {
      dialog.removeEventListener('click', choose);
      resolve(null);
    }, { once: true });
    dialog.showModal();
  });
}

function playUserMove(move) {
  if (!state.game.position.isLegal(move)) {
    showMessage('That move is not legal here.');
    render();
    return;
  }
  clearMessage();
  state.game.play(move);
  afterMove();
}

// ---- after every change of position ---------------------------------------

function afterMove() {
  const outcome = state.game.outcome();
  state.gameOver = outcome ?? null;
  if (outcome && state.mode === 'play') stopClock();
  if (state.clock && state.mode === 'play' && state.game.moves.length > 0) addIncrement();
  render();
  if (state.mode === 'play' && !outcome) maybeEngineMove();
  if (state.analysing) startAnalysis();
}

function positionChanged() {
  state.gameOver = state.game.outcome() ?? null;
  state.lines = [];
  render();
  if (state.analysing) startAnalysis();
}

// ---- engine options ---------------------------------------------------------

// Sends only options whose value changed since they were last sent.
async function applyOptions(wanted) {
  const changes = [];
  for (const [name, value] of wanted) {
    if (!state.engine.option(name)) continue;
    if (state.sentOptions.get(name) !== String(value)) changes.push([name, String(value)]);
  }
  if (changes.length === 0) return;
  for (const [name, value] of changes) state.sentOptions.set(name, value);
  await state.engine.configure(changes);
}

function searchOptions(multiPv) {
  const options = [
    ['UCI_Chess960', state.game.chess960],
    ['MultiPV', multiPv],
    ['Threads', $('threads').value],
    ['Hash', $('hash').value],
  ];
  const analysing = state.mode === 'analyse';
  options.push(['UCI_AnalyseMode', analysing]);
  if (state.engine.option('UCI_LimitStrength')) {
    const limited = !analysing && !$('full-strength').checked;
    options.push(['UCI_LimitStrength', limited]);
    if (limited) options.push(['UCI_Elo', $('elo').value]);
  }
  return options;
}

// ---- playing ----------------------------------------------------------------

function goCommand() {
  if (!state.clock) return `go movetime ${Math.max(100, Math.round(Number($('movetime').value) * 1000) || 1000)}`;
  const { white, black, increment } = state.clock;
  return `go wtime ${Math.max(1, Math.round(white))} btime ${Math.max(1, Math.round(black))} winc ${increment} binc ${increment}`;
}

async function maybeEngineMove() {
  const game = state.game;
  if (!state.engineReady || !game.atEnd || game.position.turn === state.human || state.gameOver) return;
  state.thinking = true;
  render();
  try {
    await applyOptions(searchOptions(1));
    const fenBefore = game.fen;
    const uci = await state.engine.search(game.positionCommand(), goCommand(), () => {});
    if (uci === undefined || state.game !== game || game.fen !== fenBefore || state.mode !== 'play') return;
    state.thinking = false;
    if (uci === null) return;
    const result = game.playText(uci);
    if (result.error) showMessage(`The engine answered ${uci}, which is not legal here.`);
    else afterMove();
  } catch (err) {
    showMessage(err.message);
  } finally {
    state.thinking = false;
    render();
  }
}

function newGame() {
  stopEverything();
  const chess960 = $('chess960').checked;
  if (chess960) {
    const typed = $('chess960-number').value;
    const n = typed === '' ? Math.floor(Math.random() * 960) : Number(typed);
    if (!Number.isInteger(n) || n < 0 || n > 959) {
      showMessage('The Chess960 start number must be between 0 and 959.');
      return;
    }
    state.game = Game.chess960(n);
    state.game.headers.set('Event', `Chess960 start position ${n}`);
  } else {
    state.game = Game.standard();
  }
  clearMessage();
  state.engine?.send('ucinewgame');
  const colour = $('colour').value;
  state.human = colour === 'random' ? (Math.random() < 0.5 ? 'white' : 'black') : colour;
  state.orientation = state.human;
  state.gameOver = null;
  state.lines = [];
  setupClock();
  render();
  if (state.mode === 'play') maybeEngineMove();
  if (state.analysing) startAnalysis();
}

function takeBack() {
  const game = state.game;
  if (game.moves.length === 0) return;
  stopEverything();
  game.goTo(game.moves.length);
  let plies = 1;
  if (state.mode === 'play' && game.position.turn === state.human && game.moves.length >= 2) plies = 2;
  game.takeBack(plies);
  clearMessage();
  positionChanged();
  if (state.mode === 'play') maybeEngineMove();
}

function stopEverything() {
  state.thinking = false;
  if (state.engineReady) state.engine.stop();
}

// ---- clock ------------------------------------------------------------------

function setupClock() {
  stopClock();
  if ($('time-mode').value !== 'clock' || state.mode !== 'play') {
    state.clock = null;
    $('clocks').hidden = true;
    return;
  }
  const base = Math.max(0.5, Number($('clock-minutes').value) || 5) * 60000;
  const increment = Math.max(0, Number($('clock-increment').value) || 0) * 1000;
  state.clock = { white: base, black: base, increment, last: performance.now() };
  state.clock.timer = setInterval(tickClock, 100);
  $('clocks').hidden = false;
}

function tickClock() {
  const clock = state.clock;
  const now = performance.now();
  const elapsed = now - clock.last;
  clock.last = now;
  if (state.gameOver || !state.game.atEnd || state.mode !== 'play' || state.game.moves.length === 0) return;
  const side = state.game.position.turn;
  clock[side] -= elapsed;
  if (clock[side] <= 0) {
    clock[side] = 0;
    const winner = side === 'white' ? 'Black' : 'White';
    state.gameOver = { result: side === 'white' ? '0-1' : '1-0', reason: `${winner} wins on time.` };
    stopEverything();
    stopClock();
  }
  renderClocks();
  if (state.gameOver) render();
}

function addIncrement() {
  const mover = state.game.position.turn === 'white' ? 'black' : 'white';
  state.clock[mover] += state.clock.increment;
}

function stopClock() {
  if (state.clock?.timer) clearInterval(state.clock.timer);
  if (state.clock) state.clock.timer = null;
}

function formatClock(ms) {
  const total = Math.ceil(ms / 1000);
  const minutes = Math.floor(total / 60);
  return `${minutes}:${String(total % 60).padStart(2, '0')}`;
}

function renderClocks() {
  if (!state.clock) return;
  const turn = state.game.position.turn;
  for (const side of ['white', 'black']) {
    const el = $(`clock-${side}`);
    el.textContent = `${side === 'white' ? 'White' : 'Black'} ${formatClock(state.clock[side])}`;
    el.classList.toggle('running', !state.gameOver && turn === side && state.game.moves.length > 0);
  }
}

// ---- analysis -----------------------------------------------------------------

async function startAnalysis() {
  if (!state.engineReady) return;
  const game = state.game;
  const fen = game.fen;
  state.lines = [];
  state.linesFen = fen;
  if (state.gameOver) {
    await state.engine.stop();
    render();
    return;
  }
  try {
    await applyOptions(searchOptions(Number($('multipv').value)));
    if (!state.analysing || state.game !== game || game.fen !== fen) return;
    await state.engine.search(game.positionCommand(), 'go infinite', (info) => {
      if (state.linesFen !== fen) return;
      state.lines[info.multipv - 1] = info;
      scheduleRender();
    });
  } catch (err) {
    showMessage(err.message);
  }
}

function toggleAnalysis() {
  if (state.analysing) {
    state.analysing = false;
    state.engine?.stop();
  } else if (state.engineReady) {
    setMode('analyse');
    state.analysing = true;
    startAnalysis();
  } else {
    showMessage('The engine is not available, so the page cannot analyse.');
  }
  render();
}

function setMode(mode) {
  if (mode === state.mode) return;
  stopEverything();
  state.mode = mode;
  if (mode === 'play') {
    state.analysing = false;
    state.human = state.game.position.turn;
    state.orientation = state.human;
    setupClock();
  } else {
    stopClock();
    $('clocks').hidden = true;
  }
  state.lines = [];
  render();
}

// ---- rendering ----------------------------------------------------------------

function scheduleRender() {
  if (state.renderPending) return;
  state.renderPending = true;
  setTimeout(() => {
    state.renderPending = false;
    renderAnalysis();
  }, RenderDelayMs);
}

function render() {
  board.set(boardConfig());
  renderMoves();
  renderAnalysis();
  renderClocks();
  $('fen').textContent = state.game.fen;
  $('result').textContent = state.gameOver ? `${state.gameOver.reason} (${state.gameOver.result})` : '';
  $('analyse-toggle').textContent = state.analysing ? 'Stop analysis' : 'Start analysis';
  $('analyse-toggle').disabled = !state.engineReady;
  $('play-settings').classList.toggle('inactive', state.mode !== 'play');
  $('chess960').checked = state.game.chess960;
  document.querySelector(`input[name=mode][value=${state.mode}]`).checked = true;
  const status = state.thinking ? 'The engine is thinking…' : state.analysing ? 'Analysing…' : '';
  if (state.engineReady) $('engine-status').textContent = `${state.engine.name}${status ? ` · ${status}` : ''}`;
}

function renderMoves() {
  const el = $('moves');
  el.replaceChildren();
  state.game.moves.forEach((entry, i) => {
    const pos = state.game.positions[i];
    if (pos.turn === 'white' || i === 0) {
      const number = document.createElement('span');
      number.className = 'move-number';
      number.textContent = pos.turn === 'white' ? `${pos.fullmoves}.` : `${pos.fullmoves}…`;
      el.append(number);
    }
    const move = document.createElement('button');
    move.className = 'move';
    move.textContent = entry.san;
    move.dataset.ply = String(i + 1);
    if (i + 1 === state.game.cursor) move.classList.add('current');
    move.addEventListener('click', () => navigate(i + 1));
    el.append(move);
  });
  el.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
}

function renderAnalysis() {
  const list = $('lines');
  list.replaceChildren();
  const shapes = [];
  const turn = state.game.position.turn;
  const fresh = state.analysing && state.linesFen === state.game.fen;
  const lines = fresh ? state.lines.filter(Boolean) : [];
  for (const info of lines) {
    const sans = state.game.sanLine(info.pv, 12);
    if (sans.length === 0) continue;
    const li = document.createElement('li');
    const score = whiteScore(info.score, turn);
    const head = document.createElement('span');
    head.className = 'line-head';
    const bound = info.score.bound ? (info.score.bound === 'lowerbound') === (turn === 'white') ? ' ≥' : ' ≤' : '';
    head.textContent = `${formatScore(score)}${bound}  depth ${info.depth}  ${formatNps(info.nps ?? 0)}`;
    const moves = document.createElement('span');
    moves.className = 'line-moves';
    moves.textContent = sans.map((s, i) => `${s.turn === 'white' ? `${s.number}. ` : i === 0 ? `${s.number}… ` : ''}${s.san}`).join(' ');
    li.append(head, moves);
    list.append(li);
    if (info.multipv === 1) {
      const first = info.pv[0];
      shapes.push({ orig: first.slice(0, 2), dest: first.slice(2, 4), brush: 'paleBlue' });
    }
  }
  board.setAutoShapes(shapes);
  renderEvalBar(lines[0], turn);
}

function renderEvalBar(top, turn) {
  const bar = $('eval-bar');
  const wdl = $('wdl');
  if (!top) {
    bar.classList.add('idle');
    $('eval-black').style.height = '50%';
    $('eval-text').textContent = '';
    wdl.hidden = true;
    return;
  }
  bar.classList.remove('idle');
  const score = whiteScore(top.score, turn);
  const share = whiteBarShare(score);
  $('eval-black').style.height = `${(100 * (1 - share)).toFixed(1)}%`;
  $('eval-text').textContent = formatScore(score);
  bar.classList.toggle('flipped', state.orientation === 'black');
  if (top.wdl) {
    const [w, d, l] = whiteWdl(top.wdl, turn);
    const pct = (n) => `${(n / 10).toFixed(1)}%`;
    wdl.textContent = `White wins ${pct(w)} · draw ${pct(d)} · Black wins ${pct(l)}`;
    wdl.hidden = false;
  } else {
    wdl.hidden = true;
  }
}

function navigate(ply) {
  if (state.mode === 'play' && state.thinking) return;
  state.game.goTo(ply);
  positionChanged();
}

// ---- position set-up and export --------------------------------------------------

function loadGame(result, what) {
  if (result.error) {
    showMessage(result.error);
    return;
  }
  stopEverything();
  state.game = result.game;
  state.mode = 'analyse';
  stopClock();
  state.clock = null;
  $('clocks').hidden = true;
  showMessage(`${what} loaded.`, 'info');
  positionChanged();
}

function exportPgn() {
  const headers = new Map([['Date', new Date().toISOString().slice(0, 10).replaceAll('-', '.')]]);
  if (state.mode === 'play' && state.engineReady) {
    const engineName = state.engine.name || 'Ormolith';
    headers.set('White', state.human === 'white' ? 'Player' : engineName);
    headers.set('Black', state.human === 'black' ? 'Player' : engineName);
  }
  const pgn = state.game.toPgn(headers, state.gameOver?.result ?? '*');
  $('pgn-input').value = pgn;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([pgn], { type: 'application/x-chess-pgn' }));
  link.download = 'ormolith-game.pgn';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  showMessage('The game is in the PGN box and was offered as a download.', 'info');
}

function submitTypedMove(event) {
  event.preventDefault();
  const input = $('move-input');
  if (!input.value.trim()) return;
  if (!canMove()) {
    showMessage(state.gameOver ? 'The game is over.' : 'It is not your turn.');
    return;
  }
  const result = state.game.playText(input.value);
  if (result.error) {
    showMessage(result.error);
    return;
  }
  input.value = '';
  clearMessage();
  afterMove();
}

// ---- settings -------------------------------------------------------------------

function setupSettings() {
  const engine = state.engine;
  const isolated = self.crossOriginIsolated === true;
  const cores = navigator.hardwareConcurrency || 1;
  const threadsOption = engine.option('Threads');
  const maxThreads = isolated ? Math.max(1, Math.min(threadsOption?.max ?? 1, cores)) : 1;
  const threads = $('threads');
  threads.max = String(maxThreads);
  threads.value = String(Math.min(maxThreads, 4, Math.max(1, Math.floor(cores / 2))));
  threads.disabled = maxThreads === 1;
  const hashOption = engine.option('Hash');
  // The engine's listing gives the largest table its memory can hold.
  const hashMax = hashOption?.max ?? 32;
  const hash = $('hash');
  hash.replaceChildren();
  for (let mb = hashOption?.min ?? 1; mb <= hashMax; mb *= 2) hash.append(new Option(String(mb), String(mb)));
  hash.value = String(Math.min(Number(hashOption?.default ?? 32), hashMax));
  $('settings-note').textContent = isolated
    ? `This browser offers ${cores} logical cores; the page allows up to ${maxThreads} threads and ${hashMax} MB of hash.`
    : 'One thread only: this page is not cross-origin isolated.';

  const elo = engine.option('UCI_Elo');
  if (elo && engine.option('UCI_LimitStrength')) {
    $('elo').min = String(elo.min);
    $('elo').max = String(elo.max);
    $('elo').value = String(Math.round((elo.min + elo.max) / 2 / 10) * 10);
    $('elo-value').textContent = $('elo').value;
  } else {
    $('full-strength').disabled = true;
    $('elo-label').hidden = true;
  }
}

function bindControls() {
  for (const input of document.querySelectorAll('input[name=mode]')) {
    input.addEventListener('change', () => setMode(input.value));
  }
  $('new-game').addEventListener('click', newGame);
  $('take-back').addEventListener('click', takeBack);
  $('flip').addEventListener('click', () => {
    state.orientation = state.orientation === 'white' ? 'black' : 'white';
    render();
  });
  $('nav-first').addEventListener('click', () => navigate(0));
  $('nav-back').addEventListener('click', () => navigate(state.game.cursor - 1));
  $('nav-forward').addEventListener('click', () => navigate(state.game.cursor + 1));
  $('nav-last').addEventListener('click', () => navigate(state.game.moves.length));
  $('analyse-toggle').addEventListener('click', toggleAnalysis);
  $('multipv').addEventListener('change', () => state.analysing && startAnalysis());
  $('load-fen').addEventListener('click', () => loadGame(Game.fromFen($('fen-input').value), 'Position'));
  $('load-pgn').addEventListener('click', () => loadGame(Game.fromPgn($('pgn-input').value), 'Game'));
  $('export-pgn').addEventListener('click', exportPgn);
  $('move-form').addEventListener('submit', submitTypedMove);
  $('full-strength').addEventListener('change', () => ($('elo').disabled = $('full-strength').checked));
  $('elo').addEventListener('input', () => ($('elo-value').textContent = $('elo').value));
  $('time-mode').addEventListener('change', () => {
    const clock = $('time-mode').value === 'clock';
    $('clock-label').hidden = !clock;
    $('movetime-label').hidden = clock;
  });
  for (const id of ['threads', 'hash']) $(id).addEventListener('change', () => state.analysing && startAnalysis());
  document.addEventListener('keydown', (event) => {
    if (event.target.closest('input, textarea, select')) return;
    if (event.key === 'ArrowLeft') navigate(state.game.cursor - 1);
    if (event.key === 'ArrowRight') navigate(state.game.cursor + 1);
  });
}

// ---- start-up -----------------------------------------------------------------------

async function startEngine() {
  if (!self.crossOriginIsolated) {
    addNotice(
      'This page is not cross-origin isolated: the server did not send the Cross-Origin-Opener-Policy and ' +
        'Cross-Origin-Embedder-Policy headers, so the browser withholds SharedArrayBuffer. The engine needs it ' +
        'for its threads and may not start at all. Serve the page with "make web-serve" or another server that ' +
        'sends those headers.',
      'warning',
    );
  }
  const engine = new EngineClient('ormolith.js');
  state.engine = engine;
  engine.on('error', (message) => {
    state.engineReady = false;
    state.thinking = false;
    state.analysing = false;
    $('engine-status').textContent = 'Engine unavailable';
    addNotice(message, 'error');
    render();
  });
  try {
    await engine.start();
    if (engine.option('UCI_ShowWDL')) {
      state.sentOptions.set('UCI_ShowWDL', 'true');
      engine.send('setoption name UCI_ShowWDL value true');
    }
    await engine.ready();
  } catch {
    return; // the error listener has told the player
  }
  state.engineReady = true;
  setupSettings();
  render();
  if (state.mode === 'play') maybeEngineMove();
}

function init() {
  board = Chessground($('board'), {
    ...boardConfig(),
    movable: { ...boardConfig().movable, events: { after: onBoardMove } },
    premovable: { enabled: false },
    draggable: { showGhost: true },
    highlight: { lastMove: true, check: true },
    animation: { enabled: true, duration: 150 },
  });
  bindControls();
  render();
  startEngine();
}

init();
