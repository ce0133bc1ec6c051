// The rules of the game for the page and the server alike: positions from
// FEN and PGN (with a clear message for bad input), moves in the engine's
// coordinate form and in SAN, how a game ends, scores for people and the
// game as PGN with the evaluations as comments. chess.js does the chess.
import { Chess, validateFen } from 'chess.js';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

// A mate score is shown on the bar and the graph as this many centipawns.
export const MATE_CP = 1000;

// A FEN as a game, or an Error whose message says what is wrong with it.
export function gameFromFen(fen) {
  const text = String(fen ?? '').trim();
  const check = validateFen(text);
  if (!check.ok) throw new Error(check.error.replace(/^Invalid FEN: /, 'Illegal FEN: '));
  const game = new Chess(text);
  // The side that has just moved cannot be in check.
  const other = game.turn() === 'w' ? 'b' : 'w';
  const king = game.findPiece({ type: 'k', color: other })[0];
  if (game.isAttacked(king, game.turn())) throw new Error('Illegal FEN: the side not to move is in check');
  return game;
}

export function uciOf(move) {
  return move.from + move.to + (move.promotion ?? '');
}

// Plays one move in coordinates (e2e4, e7e8q); returns chess.js's move or
// throws an Error naming the move.
export function playUci(game, uci) {
  const m = /^([a-h][1-8])([a-h][1-8])([qrbn])?$/.exec(String(uci));
  let move = null;
  if (m) {
    try { move = game.move({ from: m[1], to: m[2], promotion: m[3] }); } catch { move = null; }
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

// A PGN as {headers, startFen, moves: [{uci, san, fen}]}, or an Error.
export function parsePgn(text) {
  const pgn = String(text ?? '').trim();
  if (!pgn) throw new Error('The PGN is empty');
  const game = new Chess();
  try {
    game.loadPgn(pgn);
  } catch (e) {
    throw new Error(`Illegal PGN (${e.message})`);
  }
  const headers = game.getHeaders();
  const history = game.history({ verbose: true });
  if (history.length === 0 && !/\[\s*\w+\s+"/.test(pgn)) throw new Error('Illegal PGN: no moves found');
  const startFen = history.length ? history[0].before : game.fen();
  return { headers, startFen, moves: history.map((m) => ({ uci: uciOf(m), san: m.san, fen: m.after })) };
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

// The game as PGN; evals[i] ({score, depth, turn}) is the evaluation after
// move i, written as the move's comment where known.
export function exportPgn({ headers = {}, startFen = START_FEN, moves, evals = [], result = '*' }) {
  const game = new Chess(startFen);
  for (const [key, value] of Object.entries(headers)) {
    if (value !== undefined && value !== null && value !== '') game.setHeader(key, String(value));
  }
  if (startFen !== START_FEN) {
    game.setHeader('SetUp', '1');
    game.setHeader('FEN', startFen);
  }
  game.setHeader('Result', result);
  moves.forEach((m, i) => {
    playUci(game, m.uci);
    const e = evals[i];
    if (e) game.setComment(`${scoreText(e.score, e.turn)}/${e.depth}`);
  });
  return game.pgn({ maxWidth: 80 });
}
