// The engine settings (threads, hash, rating) fitted to what the engine lists,
// and the page's settings kept in local storage across reloads.
import { $, showMessage, state } from './state.js';

const StorageKey = 'ormolith-page';
// Controls whose values are kept; checkboxes by their checked state.
const KeptControls = [
  'colour',
  'full-strength',
  'elo',
  'time-mode',
  'movetime',
  'clock-minutes',
  'clock-increment',
  'multipv',
  'chess960',
  'chess960-number',
  'threads',
  'hash',
  'review-limit',
  'review-depth',
];

export function isolatedHost() {
  return self.crossOriginIsolated === true;
}

// The engine's worker script: the threaded one needs shared memory, which a
// browser grants only to cross-origin isolated pages.
export function engineScript() {
  return isolatedHost() ? 'ormolith.js' : 'ormolith-single.js';
}

function threadLimits() {
  const option = state.engine?.option('Threads');
  const cores = navigator.hardwareConcurrency || 1;
  const max = isolatedHost() ? Math.max(1, Math.min(option?.max ?? 1, cores)) : 1;
  return { min: Math.max(1, option?.min ?? 1), max };
}

export function setupSettings() {
  const engine = state.engine;
  const cores = navigator.hardwareConcurrency || 1;
  const { max: maxThreads } = threadLimits();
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
  $('settings-note').textContent = isolatedHost()
    ? `This browser offers ${cores} logical cores; the page allows up to ${maxThreads} threads and ${hashMax} MB of hash.`
    : `single thread: this host does not allow shared memory (up to ${hashMax} MB of hash).`;

  const elo = engine.option('UCI_Elo');
  if (elo && engine.option('UCI_LimitStrength')) {
    // Step 1, so that every rating the engine takes can be chosen exactly.
    for (const id of ['elo', 'elo-number']) {
      $(id).min = String(elo.min);
      $(id).max = String(elo.max);
    }
    setElo(Math.round((elo.min + elo.max) / 2 / 10) * 10);
  } else {
    $('full-strength').disabled = true;
    $('elo-label').hidden = true;
  }
  restoreSettings(['threads', 'hash', 'elo']);
  setElo($('elo').value);
  clampThreads(false);
}

export function setElo(value) {
  const min = Number($('elo').min);
  const max = Number($('elo').max);
  const n = Math.min(max, Math.max(min, Math.round(Number(value)) || min));
  $('elo').value = String(n);
  $('elo-number').value = String(n);
  $('elo-value').textContent = String(n);
}

// The Threads box to a whole number the engine takes; says so when it changed
// what was typed (0, 99 or nothing).
export function clampThreads(tell = true) {
  const input = $('threads');
  const { min, max } = threadLimits();
  const typed = input.value.trim();
  const number = Number(typed);
  const value = typed === '' || !Number.isFinite(number) ? min : Math.min(max, Math.max(min, Math.round(number)));
  input.value = String(value);
  if (tell && String(value) !== typed) {
    showMessage(`Threads set to ${value}: the engine here takes ${min} to ${max}.`, 'info');
  }
  return value;
}

function readStore() {
  try {
    return JSON.parse(localStorage.getItem(StorageKey) ?? '{}') ?? {};
  } catch {
    return {};
  }
}

function writeStore(update) {
  try {
    localStorage.setItem(StorageKey, JSON.stringify({ ...readStore(), ...update }));
  } catch {
    // Storage may be full or forbidden (private windows): the page works on without it.
  }
}

export function saveSettings() {
  const values = { ...readStore().settings };
  for (const id of KeptControls) {
    const control = $(id);
    // The engine's lists (hash sizes) are empty until it has started: the kept value stays.
    if (control.tagName === 'SELECT' && control.options.length === 0) continue;
    values[id] = control.type === 'checkbox' ? control.checked : control.value;
  }
  writeStore({ settings: values });
}

// Restores the kept settings (only those given, or all), as far as the
// controls still offer them.
export function restoreSettings(only = KeptControls) {
  const values = readStore().settings ?? {};
  for (const id of only) {
    if (!(id in values)) continue;
    const control = $(id);
    if (control.type === 'checkbox') control.checked = values[id] === true;
    else if (control.tagName !== 'SELECT' || [...control.options].some((o) => o.value === values[id]))
      control.value = values[id];
  }
}

export function saveGame(game) {
  // The review's figures per position of the main line, so its graph and marks come back too.
  const review = [game.root, ...game.mainline].map((node) => node.review ?? null);
  writeStore({ game: { pgn: game.toPgn(), path: nodePath(game), mode: state.mode, human: state.human, review } });
}

export function restoreReview(game, review) {
  if (!Array.isArray(review)) return;
  [game.root, ...game.mainline].forEach((node, i) => {
    const kept = review[i];
    if (kept && typeof kept.expected === 'number') node.review = { ...kept, pv: Array.isArray(kept.pv) ? kept.pv : [] };
  });
}

export function storedGame() {
  return readStore().game;
}

// The cursor as child indices from the root, to find it again after a reload.
function nodePath(game) {
  return game.path().map((node) => node.parent.children.indexOf(node));
}

export function followPath(game, path) {
  let node = game.root;
  for (const index of path ?? []) {
    if (!node.children[index]) break;
    node = node.children[index];
  }
  game.goToNode(node);
}

// Sends only options whose value changed since they were last sent.
export async function applyOptions(wanted) {
  const changes = [];
  for (const [name, value] of wanted) {
    if (!state.engine.option(name)) continue;
    if (state.sentOptions.get(name) !== String(value)) changes.push([name, String(value)]);
  }
  if (changes.length === 0) return;
  for (const [name, value] of changes) state.sentOptions.set(name, value);
  await state.engine.configure(changes);
}

// The options of a search: analysis (and review) at full strength, play at
// the rating chosen.
export function searchOptions(multiPv, analysing = state.mode === 'analyse') {
  const options = [
    ['UCI_Chess960', state.game.chess960],
    ['MultiPV', multiPv],
    ['Threads', clampThreads(false)],
    ['Hash', $('hash').value],
    ['UCI_AnalyseMode', analysing],
  ];
  if (state.engine.option('UCI_LimitStrength')) {
    const limited = !analysing && !$('full-strength').checked;
    options.push(['UCI_LimitStrength', limited]);
    if (limited) options.push(['UCI_Elo', $('elo').value]);
  }
  return options;
}
