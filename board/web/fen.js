// Set-up positions for the page and the server alike. Every FEN goes through
// cleanFen before it is used anywhere: what can be mended is mended and said
// (a castling right whose king or rook has left home, an en-passant square no
// pawn can take on, missing or zero counters), and a text that is no chess
// position is refused with what is wrong (no king or two, a pawn on the first
// or last rank, more men than a game can have, the side not to move in check).
// Both ends run this one module, so that the page, the server and the engine
// always stand on the same position.
import { Chess } from 'chess.js';

const PIECES = 'pnbrqk';
// The men a side starts with, against which promoted pieces are counted.
const START_COUNT = { p: 8, n: 2, b: 2, r: 2, q: 1, k: 1 };
const MAX_MEN = 16;
// Each castling right: the king's and the rook's home squares.
const CASTLING = {
  K: { king: 'e1', rook: 'h1' }, Q: { king: 'e1', rook: 'a1' },
  k: { king: 'e8', rook: 'h8' }, q: { king: 'e8', rook: 'a8' },
};
const SIDE_NAME = { w: 'White', b: 'Black' };

const refuse = (why) => {
  throw new Error(`Illegal FEN: ${why}`);
};

// The men of the first field by square name ({e1: 'K', ...}).
function readBoard(field) {
  const ranks = field.split('/');
  if (ranks.length !== 8) refuse(`the board has ${ranks.length} ranks, not 8`);
  const men = {};
  ranks.forEach((text, i) => {
    const rank = 8 - i;
    let file = 0;
    for (const c of text) {
      if (c >= '1' && c <= '8') {
        file += Number(c);
      } else if (PIECES.includes(c.toLowerCase())) {
        if (file < 8) men['abcdefgh'[file] + rank] = c;
        file++;
      } else {
        refuse(`'${c}' is no piece`);
      }
    }
    if (file !== 8) refuse(`rank ${rank} has ${file} squares, not 8`);
  });
  return men;
}

// Refuses men that no game can reach: a king missing or doubled, a pawn on
// the first or last rank, more men, pawns or promoted pieces than a side has.
function checkMen(men) {
  for (const side of ['w', 'b']) {
    const count = Object.fromEntries([...PIECES].map((p) => [p, 0]));
    for (const c of Object.values(men)) if ((c === c.toUpperCase()) === (side === 'w')) count[c.toLowerCase()]++;
    const name = SIDE_NAME[side];
    if (count.k !== 1) refuse(count.k ? `${name} has ${count.k} kings` : `${name} has no king`);
    const total = Object.values(count).reduce((a, b) => a + b, 0);
    if (total > MAX_MEN) refuse(`${name} has ${total} men`);
    if (count.p > START_COUNT.p) refuse(`${name} has ${count.p} pawns`);
    const promoted = ['n', 'b', 'r', 'q'].reduce((sum, p) => sum + Math.max(0, count[p] - START_COUNT[p]), 0);
    if (count.p + promoted > START_COUNT.p) refuse(`${name} has more pieces than its missing pawns could have become`);
  }
  const edge = Object.keys(men).find((sq) => men[sq].toLowerCase() === 'p' && (sq[1] === '1' || sq[1] === '8'));
  if (edge) refuse(`a pawn stands on ${edge}`);
}

// The castling rights whose king and rook are at home; the others are noted.
function cleanCastling(field, men, notes) {
  if (field === '-') return '-';
  if (!/^[KQkq]+$/.test(field)) refuse(`the castling rights '${field}' are not - or letters of KQkq`);
  let kept = '';
  for (const right of 'KQkq') {
    if (!field.includes(right)) continue;
    const { king, rook } = CASTLING[right];
    const white = right === right.toUpperCase();
    if (men[king] !== (white ? 'K' : 'k')) notes.push(`castling right ${right} dropped: no king on ${king}`);
    else if (men[rook] !== (white ? 'R' : 'r')) notes.push(`castling right ${right} dropped: no rook on ${rook}`);
    else kept += right;
  }
  return kept || '-';
}

// The en-passant square if a pawn of the side to move can take on it, a
// pawn of the other side having just gone past it; else '-', noted.
function cleanEnPassant(square, side, men, rest) {
  if (square === '-') return { square };
  if (!/^[a-h][36]$/.test(square)) {
    if (/^[a-h][1-8]$/.test(square)) return { square: '-', note: `en-passant square ${square} dropped: it is on no pawn's path` };
    refuse(`the en-passant square '${square}' is no square`);
  }
  const dropped = { square: '-', note: `en-passant square ${square} dropped: no pawn can take on it` };
  const file = square[0];
  const [passed, from, behind] = side === 'w' ? ['5', '7', 'p'] : ['4', '2', 'P'];
  if (square[1] !== (side === 'w' ? '6' : '3')) return dropped;
  if (men[square] || men[file + from] || men[file + passed] !== behind) return dropped;
  const game = new Chess(`${rest[0]} ${side} ${rest[1]} ${square} 0 1`, { skipValidation: true });
  return game.moves({ verbose: true }).some((m) => m.flags.includes('e')) ? { square } : dropped;
}

function counter(text, fallback, what) {
  if (text === undefined) return fallback;
  if (!/^\d{1,6}$/.test(text)) refuse(`the ${what} '${text}' is no number`);
  return Number(text);
}

// A FEN as {fen, notes}: the exact position, and what was mended to get
// it (none for a clean FEN); throws an Error "Illegal FEN: ..." for a text
// that is no chess position. Missing fields are filled in as w - - 0 1.
export function cleanFen(text) {
  const fields = String(text ?? '').trim().split(/\s+/).filter(Boolean);
  if (fields.length === 0) refuse('it is empty');
  if (fields.length > 6) refuse(`it has ${fields.length} fields, not 6`);
  const [board, side = 'w', castlingField = '-', epField = '-'] = fields;
  const men = readBoard(board);
  checkMen(men);
  if (side !== 'w' && side !== 'b') refuse(`the side to move '${side}' is not w or b`);
  const notes = [];
  const castling = cleanCastling(castlingField, men, notes);
  const halfmoves = counter(fields[4], 0, 'half-move clock');
  let moveNumber = counter(fields[5], 1, 'move number');
  if (moveNumber === 0) moveNumber = 1;
  const ep = cleanEnPassant(epField, side, men, [board, castling]);
  if (ep.note) notes.push(ep.note);
  const fen = `${board} ${side} ${castling} ${ep.square} ${halfmoves} ${moveNumber}`;
  const game = new Chess(fen, { skipValidation: true });
  const other = side === 'w' ? 'b' : 'w';
  if (game.isAttacked(game.findPiece({ type: 'k', color: other })[0], side)) refuse(`${SIDE_NAME[other]}, not to move, is in check`);
  return { fen: game.fen({ forceEnpassantSquare: true }), notes };
}
