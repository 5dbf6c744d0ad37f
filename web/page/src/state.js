// What the page's parts share: the state of the page and the actions main.js
// wires up (so the parts call each other without importing main.js).
import { Game } from './game.js';

export const $ = (id) => document.getElementById(id);

export const state = {
  engine: null,
  engineReady: false,
  game: Game.standard(),
  mode: 'play',
  human: 'white',
  orientation: 'white',
  analysing: false,
  thinking: false,
  reviewing: null,
  gameOver: null,
  lines: [],
  linesFen: '',
  refused: null, // {fen, reason} of a position the engine would not take
  clock: null,
  sentOptions: new Map(),
  renderPending: false,
  pgnGames: [],
};

// Filled in by main.js.
export const actions = {
  render: () => {},
  positionChanged: () => {},
  goToNode: () => {},
  playLine: () => {},
  stopEverything: () => {},
  setMode: () => {},
  board: null,
};

export function showMessage(text, kind = 'error') {
  const el = $('message');
  el.textContent = text;
  el.className = kind;
}

export function clearMessage() {
  showMessage('', '');
}
