// Game review: every position of the main line searched to a fixed depth,
// with progress and cancel, then judged (review_judge.js) and shown as a
// graph of the expected score to jump by, with the accuracy per side.
import { $, actions, showMessage, state } from './state.js';
import { applyOptions, searchOptions } from './settings.js';
import { Judgements, evalOf, finalReview, judgeGame, reviewSummary, whiteExpectation } from './review_judge.js';

// "go depth N" (1..30) or "go nodes N" (N thousand, 1..100000) as set.
function reviewLimit() {
  const value = Math.round(Number($('review-depth').value));
  if ($('review-limit').value === 'nodes') return `nodes ${1000 * Math.min(100000, Math.max(1, value || 100))}`;
  return `depth ${Math.min(30, Math.max(1, value || 12))}`;
}

async function reviewNode(game, node, limit) {
  const final = finalReview(node);
  if (final) return final;
  let last = null;
  const move = await state.engine.search(game.positionCommand(node), `go ${limit}`, (info) => {
    if (info.multipv === 1) last = info;
  });
  if (move === undefined || !last) return undefined;
  return { expected: whiteExpectation(last, node.pos.turn), eval: evalOf(last, node.pos.turn), pv: last.pv };
}

export async function startReview() {
  if (!state.engineReady || state.reviewing) return;
  const game = state.game;
  const nodes = [game.root, ...game.mainline];
  if (nodes.length < 2) {
    showMessage('There are no moves to review.');
    return;
  }
  // A review is analysis: the clock and the engine's moves of Play stop.
  actions.setMode('analyse');
  actions.stopEverything();
  state.analysing = false;
  const limit = reviewLimit();
  const review = { cancelled: false, done: 0, total: nodes.length };
  state.reviewing = review;
  renderProgress();
  actions.render();
  try {
    await applyOptions(searchOptions(1, true));
    for (const node of nodes) {
      if (review.cancelled || state.game !== game) break;
      const result = await reviewNode(game, node, limit);
      if (result === undefined) break;
      node.review = result;
      if (result.eval) node.eval = result.eval;
      review.done++;
      renderProgress();
    }
  } catch (err) {
    showMessage(err.message);
  } finally {
    state.reviewing = null;
    judgeGame(game);
    renderProgress();
    actions.render();
    if (review.done < review.total)
      showMessage(
        `Review stopped after ${review.done} of ${review.total} positions; what was analysed is kept.`,
        'info',
      );
  }
}

export function cancelReview() {
  if (!state.reviewing) return;
  state.reviewing.cancelled = true;
  state.engine?.stop();
}

function renderProgress() {
  const review = state.reviewing;
  $('review-bar').hidden = !review;
  $('review-start').disabled = Boolean(review) || !state.engineReady;
  if (!review) return;
  $('review-progress').max = review.total;
  $('review-progress').value = review.done;
  $('review-progress-text').textContent = `${review.done} / ${review.total}`;
}

export function renderReview() {
  renderProgress();
  const game = state.game;
  const nodes = [game.root, ...game.mainline];
  const reviewed = nodes.filter((n) => n.review);
  $('review-result').hidden = reviewed.length < 2;
  if (reviewed.length < 2) return;
  drawGraph(nodes);
  const summary = reviewSummary(game);
  const parts = ['white', 'black'].map((side) => {
    const s = summary[side];
    const accuracy = s.moves ? `${Math.round(s.sum / s.moves)}%` : '–';
    const counts = Judgements.map(
      (j) => `${s.counts[j.name] ?? 0} ${(s.counts[j.name] ?? 0) === 1 ? j.name : j.plural}`,
    ).reverse();
    return `${side === 'white' ? 'White' : 'Black'}: accuracy ${accuracy} · ${counts.join(', ')}`;
  });
  $('review-summary').replaceChildren(
    ...parts.map((text) => Object.assign(document.createElement('div'), { textContent: text })),
  );
}

const GraphWidth = 600;
const GraphHeight = 100;
const svgNs = 'http://www.w3.org/2000/svg';

function svg(tag, attributes) {
  const node = document.createElementNS(svgNs, tag);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  return node;
}

// White's expected score over the plies: the area under the line is White's.
function drawGraph(nodes) {
  const graph = $('review-graph');
  const step = GraphWidth / Math.max(1, nodes.length - 1);
  const points = nodes.flatMap((n, i) => (n.review ? [[i * step, GraphHeight * (1 - n.review.expected)]] : []));
  const line = points.map(([x, y]) => `${x.toFixed(1)},${y.toFixed(1)}`).join(' ');
  const last = points.at(-1)[0].toFixed(1);
  graph.replaceChildren(
    svg('rect', { x: 0, y: 0, width: GraphWidth, height: GraphHeight, class: 'graph-black' }),
    svg('polygon', { points: `0,${GraphHeight} ${line} ${last},${GraphHeight}`, class: 'graph-white' }),
    svg('line', { x1: 0, y1: GraphHeight / 2, x2: GraphWidth, y2: GraphHeight / 2, class: 'graph-mid' }),
    svg('polyline', { points: line, class: 'graph-line' }),
  );
  nodes.forEach((n, i) => {
    const judgement = n.review?.judgement;
    if (judgement) {
      const mark = svg('line', {
        x1: i * step,
        y1: 0,
        x2: i * step,
        y2: GraphHeight,
        class: `graph-mark ${judgement}`,
      });
      mark.dataset.ply = String(i);
      graph.append(mark);
    }
  });
  const cursor = state.game.cursor * step;
  if (state.game.node.mainline)
    graph.append(svg('line', { x1: cursor, y1: 0, x2: cursor, y2: GraphHeight, class: 'graph-cursor' }));
}

export function bindReview() {
  $('review-start').addEventListener('click', startReview);
  $('review-cancel').addEventListener('click', cancelReview);
  $('review-graph').addEventListener('click', (event) => {
    const box = $('review-graph').getBoundingClientRect();
    const nodes = [state.game.root, ...state.game.mainline];
    const ply = Math.round(((event.clientX - box.left) / box.width) * (nodes.length - 1));
    actions.goToNode(nodes[Math.min(Math.max(ply, 0), nodes.length - 1)]);
  });
}
