// The game clock of Play: both sides' time, the increment after each move,
// loss on time. It runs once White has made the first move.
import { $, actions, state } from './state.js';

export function setupClock(stopEverything) {
  stopClock();
  if ($('time-mode').value !== 'clock' || state.mode !== 'play') {
    state.clock = null;
    $('clocks').hidden = true;
    return;
  }
  const base = Math.max(0.5, Number($('clock-minutes').value) || 5) * 60000;
  const increment = Math.max(0, Number($('clock-increment').value) || 0) * 1000;
  state.clock = { white: base, black: base, increment, last: performance.now() };
  state.clock.timer = setInterval(() => tickClock(stopEverything), 100);
  $('clocks').hidden = false;
}

function tickClock(stopEverything) {
  const clock = state.clock;
  const now = performance.now();
  const elapsed = now - clock.last;
  clock.last = now;
  if (state.gameOver || !state.game.atEnd || state.mode !== 'play' || state.game.cursor === 0) return;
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
  if (state.gameOver) actions.render();
}

export function addIncrement() {
  const mover = state.game.position.turn === 'white' ? 'black' : 'white';
  state.clock[mover] += state.clock.increment;
}

export function stopClock() {
  if (state.clock?.timer) clearInterval(state.clock.timer);
  if (state.clock) state.clock.timer = null;
}

function formatClock(ms) {
  const total = Math.ceil(ms / 1000);
  const minutes = Math.floor(total / 60);
  return `${minutes}:${String(total % 60).padStart(2, '0')}`;
}

export function renderClocks() {
  if (!state.clock) return;
  const turn = state.game.position.turn;
  for (const side of ['white', 'black']) {
    const el = $(`clock-${side}`);
    el.textContent = `${side === 'white' ? 'White' : 'Black'} ${formatClock(state.clock[side])}`;
    el.classList.toggle('running', !state.gameOver && turn === side && state.game.cursor > 0);
  }
}

// Engine's go command with the clock, or a time per move.
export function goCommand() {
  if (!state.clock) return `go movetime ${Math.max(100, Math.round(Number($('movetime').value) * 1000) || 1000)}`;
  const { white, black, increment } = state.clock;
  return `go wtime ${Math.max(1, Math.round(white))} btime ${Math.max(1, Math.round(black))} winc ${increment} binc ${increment}`;
}
