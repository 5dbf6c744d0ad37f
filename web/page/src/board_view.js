// The board: chessground drawn from the game's cursor, and the moves made on
// it by drag, click or touch (promotion asks for the piece).
import { Chessground } from 'chessground';
import { normalizeMove } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { parseSquare } from 'chessops/util';
import { $, state } from './state.js';

export function boardConfig(movable) {
  const game = state.game;
  const pos = game.position;
  const last = game.last;
  return {
    fen: game.fen.split(' ')[0],
    orientation: state.orientation,
    turnColor: pos.turn,
    check: pos.isCheck() ? pos.turn : false,
    // From the UCI text, so that standard castling shows the king's own squares.
    lastMove: last ? [last.uci.slice(0, 2), last.uci.slice(2, 4)] : undefined,
    movable: {
      free: false,
      color: movable ? pos.turn : undefined,
      dests: movable ? chessgroundDests(pos, { chess960: game.chess960 }) : new Map(),
      showDests: true,
      rookCastle: !game.chess960,
    },
  };
}

export function createBoard(onMove) {
  const config = boardConfig(false);
  return Chessground($('board'), {
    ...config,
    movable: { ...config.movable, events: { after: (orig, dest) => boardMove(orig, dest, onMove) } },
    premovable: { enabled: false },
    draggable: { showGhost: true },
    highlight: { lastMove: true, check: true },
    animation: { enabled: true, duration: 150 },
  });
}

function boardMove(orig, dest, onMove) {
  const pos = state.game.position;
  const from = parseSquare(orig);
  const to = parseSquare(dest);
  const piece = pos.board.get(from);
  let move = normalizeMove(pos, { from, to });
  if (state.game.chess960 && pos.board[pos.turn].has(to)) move = { from, to };
  const lastRank = pos.turn === 'white' ? 7 : 0;
  if (piece?.role === 'pawn' && Math.floor(to / 8) === lastRank) {
    askPromotion().then((role) => onMove(role ? { from, to, promotion: role } : null));
    return;
  }
  onMove(move);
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
    dialog.addEventListener(
      'cancel',
      () => {
        dialog.removeEventListener('click', choose);
        resolve(null);
      },
      { once: true },
    );
    dialog.showModal();
  });
}
