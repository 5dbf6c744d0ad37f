// The page: a board to play the engine on or to analyse with it. This file
// wires the parts together: playing, analysis, set-up, export and start-up.
import { renderAnalysis } from './analysis_view.js';
import { boardConfig, createBoard } from './board_view.js';
import { addIncrement, goCommand, renderClocks, setupClock, stopClock } from './clock.js';
import { EngineClient } from './engine.js';
import { Game } from './game.js';
import { bindMoveTools, renderMoves } from './move_list.js';
import { bindReview, renderReview } from './review.js';
import {
  applyOptions,
  clampThreads,
  engineScript,
  followPath,
  isolatedHost,
  restoreSettings,
  saveGame,
  saveSettings,
  restoreReview,
  searchOptions,
  setElo,
  setupSettings,
  storedGame,
} from './settings.js';
import { $, actions, clearMessage, showMessage, state } from './state.js';

const RenderDelayMs = 100;
const ShortPgnLimit = 2000;

let board;

function addNotice(text, kind) {
  const p = document.createElement('p');
  p.className = `notice ${kind}`;
  p.dataset.testid = `notice-${kind}`;
  p.textContent = text;
  $('notices').append(p);
  // The notice moves the board down, and the board maps clicks by the place it
  // measured when drawn, so it is drawn again.
  board?.redrawAll();
  return p;
}

// ---- moves and position changes ------------------------------------------------

function canMove() {
  if (state.reviewing) return false;
  if (state.gameOver && state.game.atEnd) return false;
  if (state.mode === 'analyse') return true;
  return state.game.atEnd && state.game.position.turn === state.human && !state.thinking;
}

function playUserMove(move) {
  if (!move) return render();
  if (!state.game.position.isLegal(move)) {
    showMessage('That move is not legal here.');
    render();
    return;
  }
  clearMessage();
  state.game.play(move);
  afterMove();
}

function afterMove() {
  const outcome = state.game.outcome();
  state.gameOver = outcome ?? null;
  if (outcome && state.mode === 'play') stopClock();
  if (state.clock && state.mode === 'play' && state.game.cursor > 0) addIncrement();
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

function goToNode(node) {
  if (state.mode === 'play' && state.thinking) return;
  state.game.goToNode(node);
  positionChanged();
}

function navigate(ply) {
  if (state.mode === 'play' && state.thinking) return;
  state.game.goTo(ply);
  positionChanged();
}

// A line of the analysis played up to the move clicked: a variation unless it
// continues the game.
function playLine(ucis) {
  if (!canMove() && state.mode !== 'analyse') return;
  state.game.playUciLine(ucis);
  clearMessage();
  positionChanged();
}

// The engine refused the position the page sent: say why, show no numbers.
function refusedPosition(fen, reason) {
  state.refused = { fen, reason };
  state.lines = [];
  showMessage(`The engine refused this position: ${reason}`);
  render();
}

// ---- playing ----------------------------------------------------------------

async function maybeEngineMove() {
  const game = state.game;
  if (!state.engineReady || !game.atEnd || game.position.turn === state.human || state.gameOver) return;
  state.thinking = true;
  render();
  try {
    await applyOptions(searchOptions(1));
    const node = game.node;
    const fen = game.fen;
    const uci = await state.engine.search(
      game.positionCommand(),
      goCommand(),
      () => {},
      (reason) => refusedPosition(fen, reason),
    );
    if (uci === undefined || state.game !== game || game.node !== node || state.mode !== 'play') return;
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

function chosenColour() {
  const colour = $('colour').value;
  return colour === 'random' ? (Math.random() < 0.5 ? 'white' : 'black') : colour;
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
  startGame();
}

// Play from the game's cursor with the colour chosen; the engine moves first
// when it is its turn.
function startGame() {
  state.human = chosenColour();
  state.orientation = state.human;
  state.gameOver = state.game.outcome() ?? null;
  state.lines = [];
  setupClock(stopEverything);
  render();
  if (state.mode === 'play') maybeEngineMove();
  if (state.analysing) startAnalysis();
}

function takeBack() {
  const game = state.game;
  if (game.cursor === 0 && game.atEnd) return;
  stopEverything();
  game.goTo(game.moves.length);
  let plies = 1;
  if (state.mode === 'play' && game.position.turn === state.human && game.cursor >= 2) plies = 2;
  game.takeBack(plies);
  clearMessage();
  positionChanged();
  if (state.mode === 'play') maybeEngineMove();
}

function stopEverything() {
  state.thinking = false;
  if (state.engineReady) state.engine.stop();
}

// ---- analysis -----------------------------------------------------------------

async function startAnalysis() {
  if (!state.engineReady || state.reviewing) return;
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
    const onInfo = (info) => {
      if (state.linesFen !== fen) return;
      state.lines[info.multipv - 1] = info;
      scheduleRender();
    };
    await state.engine.search(game.positionCommand(), 'go infinite', onInfo, (reason) => refusedPosition(fen, reason));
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
    startGame();
    return;
  }
  stopClock();
  $('clocks').hidden = true;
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
  board.set(boardConfig(canMove()));
  renderMoves();
  renderAnalysis();
  renderClocks();
  renderReview();
  $('fen').textContent = state.game.fen;
  $('result').textContent = state.gameOver ? `${state.gameOver.reason} (${state.gameOver.result})` : '';
  $('analyse-toggle').textContent = state.analysing ? 'Stop analysis' : 'Start analysis';
  $('analyse-toggle').disabled = !state.engineReady;
  $('play-settings').classList.toggle('inactive', state.mode !== 'play');
  $('variant').textContent = state.game.chess960 ? 'Chess960 rules' : '';
  document.querySelector(`input[name=mode][value=${state.mode}]`).checked = true;
  const status = state.reviewing
    ? 'Reviewing…'
    : state.thinking
      ? 'The engine is thinking…'
      : state.analysing
        ? 'Analysing…'
        : '';
  if (state.engineReady) $('engine-status').textContent = `${state.engine.name}${status ? ` · ${status}` : ''}`;
  saveSettings();
  saveGame(state.game);
}

// ---- position set-up and export --------------------------------------------------

function loadGame(result, what) {
  if (result.error) {
    showMessage(result.error);
    return false;
  }
  stopEverything();
  state.game = result.game;
  state.refused = null;
  stopClock();
  state.clock = null;
  $('clocks').hidden = true;
  showMessage(`${what} loaded.`, 'info');
  if (state.mode === 'play') startGame();
  else positionChanged();
  return true;
}

function loadPgn() {
  const text = $('pgn-input').value;
  const games = Game.pgnGames(text);
  state.pgnGames = games;
  const picker = $('pgn-games');
  picker.replaceChildren();
  $('pgn-games-label').hidden = games.length < 2;
  games.forEach((game, i) => picker.append(new Option(gameTitle(game.headers, i), String(i))));
  loadGame(Game.fromPgn(text), games.length > 1 ? `Game 1 of ${games.length}` : 'Game');
}

function gameTitle(headers, i) {
  const h = (key) => (/^[?.]*$/.test(headers.get(key) ?? '') ? '' : headers.get(key)); // '?' and '????.??.??' say nothing
  const players = [h('White') || '?', h('Black') || '?'].join(' – ');
  return [`${i + 1}. ${players}`, h('Event'), h('Date'), h('Result')].filter(Boolean).join(' · ');
}

function pgnHeaders() {
  const headers = new Map([['Date', new Date().toISOString().slice(0, 10).replaceAll('-', '.')]]);
  if (state.mode === 'play' && state.engineReady) {
    const engineName = state.engine.name || 'Ormolith';
    headers.set('White', state.human === 'white' ? 'Player' : engineName);
    headers.set('Black', state.human === 'black' ? 'Player' : engineName);
  }
  return headers;
}

function currentPgn() {
  return state.game.toPgn(pgnHeaders(), state.gameOver?.result);
}

function exportPgn() {
  const pgn = currentPgn();
  $('pgn-input').value = pgn;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([pgn], { type: 'application/x-chess-pgn' }));
  link.download = 'ormolith-game.pgn';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  showMessage('The game is in the PGN box and was offered as a download.', 'info');
}

async function copyText(text, what, box) {
  box.value = text;
  try {
    await navigator.clipboard.writeText(text);
    showMessage(`${what} copied.`, 'info');
  } catch {
    box.select();
    showMessage(`${what} is in the box, selected: the browser did not allow copying.`, 'info');
  }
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

// ---- controls -------------------------------------------------------------------

function flip() {
  state.orientation = state.orientation === 'white' ? 'black' : 'white';
  render();
}

function bindControls() {
  for (const input of document.querySelectorAll('input[name=mode]')) {
    input.addEventListener('change', () => setMode(input.value));
  }
  $('new-game').addEventListener('click', newGame);
  $('take-back').addEventListener('click', takeBack);
  $('flip').addEventListener('click', flip);
  $('nav-first').addEventListener('click', () => navigate(0));
  $('nav-back').addEventListener('click', () => navigate(state.game.cursor - 1));
  $('nav-forward').addEventListener('click', () => navigate(state.game.cursor + 1));
  $('nav-last').addEventListener('click', () => navigate(state.game.moves.length));
  $('analyse-toggle').addEventListener('click', toggleAnalysis);
  $('multipv').addEventListener('change', () => state.analysing && startAnalysis());
  $('load-fen').addEventListener('click', () => loadGame(Game.fromFen($('fen-input').value), 'Position'));
  $('load-pgn').addEventListener('click', loadPgn);
  $('pgn-games').addEventListener('change', () => {
    const i = Number($('pgn-games').value);
    const parsed = state.pgnGames[i];
    if (parsed) loadGame(Game.fromParsedPgn(parsed), `Game ${i + 1} of ${state.pgnGames.length}`);
  });
  $('export-pgn').addEventListener('click', exportPgn);
  $('copy-fen').addEventListener('click', () => copyText(state.game.fen, 'The FEN', $('fen-input')));
  $('copy-pgn').addEventListener('click', () => copyText(currentPgn(), 'The PGN', $('pgn-input')));
  $('move-form').addEventListener('submit', submitTypedMove);
  $('full-strength').addEventListener('change', showStrength);
  $('elo').addEventListener('input', () => setElo($('elo').value));
  $('elo-number').addEventListener('change', () => setElo($('elo-number').value));
  $('time-mode').addEventListener('change', showTimeMode);
  $('threads').addEventListener('change', () => {
    clampThreads();
    if (state.analysing) startAnalysis();
  });
  $('hash').addEventListener('change', () => state.analysing && startAnalysis());
  for (const control of document.querySelectorAll('#panel select, #panel input'))
    control.addEventListener('change', saveSettings);
  document.addEventListener('keydown', onKey);
  bindMoveTools();
  bindReview();
}

function showStrength() {
  $('elo').disabled = $('full-strength').checked;
  $('elo-number').disabled = $('full-strength').checked;
}

function showTimeMode() {
  const clock = $('time-mode').value === 'clock';
  $('clock-label').hidden = !clock;
  $('movetime-label').hidden = clock;
}

function onKey(event) {
  if (event.target.closest('input, textarea, select') || event.ctrlKey || event.metaKey || event.altKey) return;
  const keys = {
    ArrowLeft: () => navigate(state.game.cursor - 1),
    ArrowRight: () => navigate(state.game.cursor + 1),
    Home: () => navigate(0),
    End: () => navigate(state.game.moves.length),
    f: flip,
  };
  const action = keys[event.key];
  if (!action) return;
  event.preventDefault();
  action();
}

// ---- start-up -----------------------------------------------------------------------

async function startEngine() {
  const engine = new EngineClient(engineScript());
  state.engine = engine;
  engine.on('error', (message) => {
    state.engineReady = false;
    state.thinking = false;
    state.analysing = false;
    state.reviewing = null;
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

// The position or game in the address (?fen=, ?pgn=), else the one kept from
// the last visit.
function openFirstGame() {
  const params = new URLSearchParams(location.search);
  const fen = params.get('fen');
  const pgn = params.get('pgn');
  if (fen || pgn) {
    state.mode = 'analyse';
    if (fen) return loadGame(Game.fromFen(fen), 'The position from the address');
    if (pgn.length > ShortPgnLimit)
      return showMessage('The PGN in the address is too long; paste it into the PGN box.');
    return loadGame(Game.fromPgn(pgn), 'The game from the address');
  }
  const kept = storedGame();
  if (!kept?.pgn) return;
  const result = Game.fromPgn(kept.pgn);
  if (result.error) return;
  state.game = result.game;
  restoreReview(state.game, kept.review);
  followPath(state.game, kept.path);
  state.mode = kept.mode === 'analyse' ? 'analyse' : 'play';
  state.human = kept.human === 'black' ? 'black' : 'white';
  state.orientation = state.human;
  state.gameOver = state.game.outcome() ?? null;
}

function init() {
  Object.assign(actions, { render, positionChanged, goToNode, playLine, stopEverything, setMode });
  restoreSettings();
  showTimeMode();
  showStrength();
  board = createBoard(playUserMove);
  actions.board = board;
  bindControls();
  openFirstGame();
  render();
  if (!isolatedHost()) $('settings-note').textContent = 'single thread: this host does not allow shared memory.';
  startEngine();
}

init();
