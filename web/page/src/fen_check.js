// The engine's own acceptance rules for a position, so that the page refuses
// exactly what the engine would refuse (it answers "info string Invalid FEN"
// and keeps its previous position) instead of showing numbers of another one.

const PieceLetters = 'PNBRQKpnbrqk';

// The reason the engine refuses a FEN, or null when it takes it. The rules
// that need no move generation; the check of the side not to move is the
// rules library's (it refuses the same positions).
export function engineFenError(fen) {
  const text = fen.replace(/ +$/, '');
  if (!text) return 'empty position text';
  const fields = text.split(' ');
  if (fields.some((f) => f === '')) return 'fields must be separated by single blanks';
  if (fields.length < 2) return 'missing side to move';
  if (fields.length > 6) return 'too many fields';
  const unknown = (field, allowed) => [...field].find((c) => !allowed.includes(c));
  let bad = unknown(fields[0], `${PieceLetters}12345678/`);
  if (bad !== undefined) return `unexpected character '${bad}'`;
  if (fields[1] !== 'w' && fields[1] !== 'b') return 'side to move must be w or b';
  if (fields.length > 2 && fields[2] !== '-') {
    bad = unknown(fields[2], 'KQkqABCDEFGHabcdefgh');
    if (bad !== undefined) return `unexpected character '${bad}'`;
  }
  if (fields.length > 3 && fields[3] !== '-' && !/^[a-h][36]$/.test(fields[3])) return 'bad en-passant square';
  for (const field of fields.slice(4)) {
    bad = unknown(field, '0123456789');
    if (bad !== undefined) return `unexpected character '${bad}'`;
  }
  return boardError(fields[0]);
}

function boardError(placement) {
  const counts = { w: {}, b: {} };
  let ranks = 0;
  let squares = 0;
  for (const c of placement) {
    if (c === '/') {
      if (squares !== 8) return 'expected 8 ranks of 8 squares';
      ranks++;
      squares = 0;
      continue;
    }
    if (c >= '1' && c <= '8') {
      squares += Number(c);
    } else {
      const side = c === c.toUpperCase() ? 'w' : 'b';
      const role = c.toLowerCase();
      const rank = 7 - ranks;
      if (role === 'p' && (rank === 0 || rank === 7)) return 'pawn on the first or last rank';
      counts[side][role] = (counts[side][role] ?? 0) + 1;
      squares++;
    }
    if (squares > 8) return 'expected 8 ranks of 8 squares';
  }
  if (ranks !== 7 || squares !== 8) return 'expected 8 ranks of 8 squares';
  for (const side of ['w', 'b']) {
    const n = (role) => counts[side][role] ?? 0;
    if (n('k') !== 1) return 'each side needs exactly one king';
    if (Object.values(counts[side]).reduce((a, b) => a + b, 0) > 16) return 'more than 16 pieces for one side';
    if (n('p') > 8) return 'more than 8 pawns for one side';
    const promoted =
      Math.max(n('n') - 2, 0) + Math.max(n('b') - 2, 0) + Math.max(n('r') - 2, 0) + Math.max(n('q') - 1, 0);
    if (promoted > 8 - n('p')) return 'more promoted pieces than missing pawns';
  }
  return null;
}
