// The rules of the game for the page and the server alike: positions from
// a cleaned FEN, moves in the engine's coordinate form and in SAN, how a game
// ends, and scores for people (the bar, the lines, the PGN's [%eval]).
// chess.js does the chess.
import { Chess } from 'chess.js';
import { cleanFen } from './fen.js';

export { cleanFen };
export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// A mate score is shown on the bar and the graph as this many centipawns.
export const MATE_CP = 1000;

// A FEN as a game on the cleaned position, or an Error saying what is wrong.
export function gameFromFen(fen) {
  return new Chess(cleanFen(fen).fen);
}

export function uciOf(move) {
  return move.from + move.to + (move.promotion ?? '');
}

// Plays one move in coordinates (e2e4, e7e8q: the piece is named for a
// promotion and only then); returns chess.js's move or throws an Error
// naming the move.
export function playUci(game, uci) {
  const m = /^([a-h][1-8])([a-h][1-8])([qrbn])?$/.exec(String(uci));
  let move = null;
  if (m) {
    try { move = game.move({ from: m[1], to: m[2], promotion: m[3] }); } catch { move = null; }
    if (move && uciOf(move) !== uci) {
      game.undo();
      move = null;
    }
  }
  if (!move) throw new Error(`Illegal move ${uci} in ${game.fen()}`);
  return move;
}

// The position after FEN and moves, refused with an Error if either is bad.
export function positionAfter(fen, moves = []) {
  const game = gameFromFen(fen || START_FEN);
  if (!Array.isArray(moves)) throw new Error('The moves must be a list');
  for (const uci of moves) playUci(game, uci);
  return game;
}

// The SAN of an engine line from a position; a line that turns illegal is
// cut there (a stale line for a position just left).
export function sanLine(fen, uciMoves) {
  const game = new Chess(fen);
  const out = [];
  for (const uci of uciMoves) {
    try { out.push(playUci(game, uci).san); } catch { break; }
  }
  return out;
}

// How the game stands: null while it goes on, else {result, reason}.
export function gameEnd(game) {
  const winner = game.turn() === 'w' ? '0-1' : '1-0';
  if (game.isCheckmate()) return { result: winner, reason: 'checkmate' };
  if (game.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (game.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (game.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (game.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  return null;
}

// An engine score {cp} or {mate} for the side to move, as White's
// centipawns (mates at +-MATE_CP).
export function whiteCp(score, sideToMove) {
  const sign = sideToMove === 'w' ? 1 : -1;
  if (score.mate !== undefined) return sign * (score.mate > 0 ? MATE_CP : -MATE_CP);
  return sign * Math.max(-MATE_CP, Math.min(MATE_CP, score.cp));
}

// A score for people, White's point of view: +0.35, -1.20, #3, #-2.
export function scoreText(score, sideToMove) {
  const sign = sideToMove === 'w' ? 1 : -1;
  if (score.mate !== undefined) return `#${sign * score.mate}`;
  const pawns = (sign * score.cp) / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}
