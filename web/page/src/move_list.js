// The move list: the whole tree, main line in bold, each variation indented
// in brackets under the move it answers, with comments and NAGs; and the
// tools for the current move (comment, NAG, promote, delete).
import { $, actions, state } from './state.js';

export const NagSymbols = { 1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!' };

function nagText(nag) {
  return NagSymbols[nag] ?? `$${nag}`;
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function appendMove(container, node, main, forceNumber) {
  const before = node.parent.pos;
  for (const text of node.startingComments) container.append(el('span', 'comment', text));
  if (before.turn === 'white' || forceNumber) {
    container.append(
      el('span', 'move-number', before.turn === 'white' ? `${before.fullmoves}.` : `${before.fullmoves}…`),
    );
  }
  const button = el(
    'button',
    main ? 'move mainline' : 'move',
    node.san +
      node.nags
        .map(nagText)
        .filter((t) => !t.startsWith('$'))
        .join(''),
  );
  button.dataset.testid = 'move';
  button.dataset.ply = String(node.ply);
  if (node.review?.judgement) button.classList.add(node.review.judgement);
  if (node === state.game.node) button.classList.add('current');
  button.addEventListener('click', () => actions.goToNode(node));
  container.append(button);
  for (const text of node.comments) container.append(el('span', 'comment', text));
}

// Moves from node on, following first children; variations open where they branch.
function appendLine(container, node, main, force = true) {
  for (let n = node; n.children.length; n = n.children[0]) {
    const [first, ...rest] = n.children;
    appendMove(container, first, main, force);
    force = first.comments.length > 0;
    for (const variation of rest) {
      const block = el('div', 'variation');
      block.dataset.testid = 'variation';
      appendMove(block, variation, false, true);
      appendLine(block, variation, false, variation.comments.length > 0);
      container.append(block);
      force = true;
    }
  }
}

export function renderMoves() {
  const list = $('moves');
  list.replaceChildren();
  for (const text of state.game.comments) list.append(el('span', 'comment', text));
  appendLine(list, state.game.root, true);
  scrollToCurrent(list);
  renderMoveTools();
}

// Scrolls the list alone (scrollIntoView would move the whole page too, on a
// phone away from the board) so that the current move is in sight.
function scrollToCurrent(list) {
  const current = list.querySelector('.current');
  if (!current) return;
  const top = current.offsetTop;
  const bottom = top + current.offsetHeight;
  if (top < list.scrollTop || bottom > list.scrollTop + list.clientHeight) list.scrollTop = top - list.clientHeight / 2;
}

function renderMoveTools() {
  const node = state.game.last;
  $('move-tools').hidden = !node;
  if (!node) return;
  const comment = $('comment-input');
  if (document.activeElement !== comment) comment.value = node.comments.join(' ');
  $('nag-select').value = String(node.nags.find((n) => NagSymbols[n]) ?? '');
  $('promote-variation').disabled = node.mainline;
}

export function bindMoveTools() {
  $('comment-input').addEventListener('change', () => {
    const node = state.game.last;
    if (!node) return;
    const text = $('comment-input').value.trim();
    node.comments = text ? [text] : [];
    actions.render();
  });
  $('nag-select').addEventListener('change', () => {
    const node = state.game.last;
    if (!node) return;
    const value = Number($('nag-select').value);
    node.nags = node.nags.filter((n) => !NagSymbols[n]);
    if (value) node.nags.unshift(value);
    actions.render();
  });
  $('promote-variation').addEventListener('click', () => {
    if (state.game.last && state.game.promote(state.game.last)) actions.render();
  });
  $('delete-move').addEventListener('click', () => {
    const node = state.game.last;
    if (!node || state.thinking) return;
    state.game.deleteNode(node);
    actions.positionChanged();
  });
}
