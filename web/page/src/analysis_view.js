// The analysis shown beside the board: the engine's lines (each move can be
// clicked to play the line up to it, and hovered to see it as arrows and on a
// small board), the
// evaluation bar and the win, draw and loss chances. Nothing is shown for a
// position other than the one on the board.
import { Chessground } from 'chessground';
import { makeFen } from 'chessops/fen';
import { $, actions, state } from './state.js';
import { formatNps, formatScore, whiteBarShare, whiteScore, whiteWdl } from './uci.js';

const ArrowBrushes = ['paleBlue', 'paleGreen', 'paleGrey'];

function currentLines() {
  const fresh = state.analysing && state.linesFen === state.game.fen && state.refused?.fen !== state.game.fen;
  return fresh ? state.lines.filter(Boolean) : [];
}

export function renderAnalysis() {
  const list = $('lines');
  list.replaceChildren();
  const turn = state.game.position.turn;
  const lines = currentLines();
  for (const info of lines) {
    const sans = state.game.sanLine(info.pv, 12);
    if (sans.length === 0) continue;
    list.append(lineItem(info, sans, turn));
  }
  const top = lines[0];
  showArrows(top ? [top.pv[0]] : []);
  renderEvalBar(top ?? reviewedInfo(turn), turn);
}

// Without live lines the bar shows the review's score of the position, if any.
function reviewedInfo(turn) {
  const evaluation = state.game.node.review?.eval;
  if (!evaluation) return undefined;
  const sign = turn === 'white' ? 1 : -1;
  return { score: evaluation.mate !== undefined ? { mate: sign * evaluation.mate } : { cp: sign * evaluation.cp } };
}

function lineItem(info, sans, turn) {
  const li = document.createElement('li');
  li.dataset.testid = 'analysis-line';
  const score = whiteScore(info.score, turn);
  const head = document.createElement('span');
  head.className = 'line-head';
  const bound = info.score.bound ? ((info.score.bound === 'lowerbound') === (turn === 'white') ? ' ≥' : ' ≤') : '';
  head.textContent = `${formatScore(score)}${bound}  depth ${info.depth}  ${formatNps(info.nps ?? 0)}`;
  const moves = document.createElement('span');
  moves.className = 'line-moves';
  const ucis = sans.map((s) => s.uci);
  sans.forEach((s, i) => {
    const number = s.turn === 'white' ? `${s.number}. ` : i === 0 ? `${s.number}… ` : '';
    const button = document.createElement('button');
    button.className = 'line-move';
    button.dataset.testid = 'line-move';
    button.textContent = `${number}${s.san}`;
    button.addEventListener('click', () => actions.playLine(ucis.slice(0, i + 1)));
    button.addEventListener('mouseenter', () => {
      showArrows(ucis.slice(0, i + 1));
      showPreview(button, sans.slice(0, i + 1));
    });
    button.addEventListener('mouseleave', () => {
      showArrows([info.pv[0]].filter(() => currentLines().length));
      $('line-preview').hidden = true;
    });
    moves.append(button, ' ');
  });
  li.append(head, moves);
  return li;
}

let preview;

// The position after the hovered move on a small board beside the line.
function showPreview(button, sans) {
  const pos = state.game.position.clone();
  for (const s of sans) pos.play(s.move);
  const last = sans.at(-1).uci;
  const box = $('line-preview');
  box.hidden = false;
  const rect = button.getBoundingClientRect();
  box.style.left = `${Math.max(4, Math.min(rect.left, innerWidth - box.offsetWidth - 4))}px`;
  box.style.top = `${rect.bottom + 4}px`;
  const config = {
    fen: makeFen(pos.toSetup()).split(' ')[0],
    orientation: state.orientation,
    lastMove: [last.slice(0, 2), last.slice(2, 4)],
  };
  if (!preview)
    preview = Chessground($('line-preview-board'), {
      ...config,
      viewOnly: true,
      coordinates: false,
      animation: { enabled: false },
    });
  else preview.set(config);
  preview.redrawAll();
}

// The moves of a line as arrows, the first strongest.
function showArrows(ucis) {
  const shapes = ucis.slice(0, 6).map((uci, i) => ({
    orig: uci.slice(0, 2),
    dest: uci.slice(2, 4),
    brush: ArrowBrushes[Math.min(i, ArrowBrushes.length - 1)],
  }));
  actions.board?.setAutoShapes(shapes);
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
