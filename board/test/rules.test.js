// The rules module the page and the server share: how games end, PGN and
// FEN refused with a message, the PGN export with its evaluations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { exportPgn, gameEnd, gameFromFen, parsePgn, positionAfter, sanLine, scoreText, whiteCp } from '../web/rules.js';

test('how a game ends', () => {
  const cases = [
    ['after Fool\'s mate', positionAfter(undefined, ['f2f3', 'e7e5', 'g2g4', 'd8h4']), { result: '0-1', reason: 'checkmate' }],
    ['stalemate', gameFromFen('7k/5Q2/6K1/8/8/8/8/8 b - - 0 1'), { result: '1/2-1/2', reason: 'stalemate' }],
    ['king and bishop against king', gameFromFen('8/8/4k3/8/8/3BK3/8/8 w - - 0 1'), { result: '1/2-1/2', reason: 'insufficient material' }],
    ['knights out and back twice', positionAfter(undefined, ['g1f3', 'g8f6', 'f3g1', 'f6g8', 'g1f3', 'g8f6', 'f3g1', 'f6g8']),
      { result: '1/2-1/2', reason: 'threefold repetition' }],
    ['a hundred plies without a capture or pawn move', gameFromFen('8/8/4k3/8/8/3RK3/8/8 w - - 100 80'),
      { result: '1/2-1/2', reason: 'fifty-move rule' }],
    ['a game going on', gameFromFen('8/8/4k3/8/8/3RK3/8/8 w - - 99 80'), null],
  ];
  for (const [name, game, expected] of cases) assert.deepEqual(gameEnd(game), expected, name);
});

test('bad FEN and PGN are refused with what is wrong', () => {
  const fens = [
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1', /Illegal FEN.*too many squares/],
    ['4k3/8/8/8/8/8/8/4K1p1 w - - 0 1', /Illegal FEN.*pawns/],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', /Illegal FEN.*side-to-move/],
    ['8/8/8/8/8/8/8/8 w - - 0 1', /Illegal FEN.*king/],
    ['4k3/8/8/8/8/8/8/4K2R b - - 0 1', null],
    ['4k2R/8/8/8/8/8/8/4K3 w - - 0 1', /side not to move is in check/],
    ['', /Illegal FEN/],
  ];
  for (const [fen, error] of fens) {
    if (error) assert.throws(() => gameFromFen(fen), error, fen);
    else assert.doesNotThrow(() => gameFromFen(fen), fen);
  }
  for (const [pgn, error] of [['', /empty/], ['hello world', /Illegal PGN.*hello/], ['1. e4 e5 2. Ke3', /Illegal PGN.*Ke3/]]) {
    assert.throws(() => parsePgn(pgn), error, pgn);
  }
});

test('a PGN with a set-up position reads, and exports with the evaluations', () => {
  const text = '[Event "Endgame"]\n[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]\n\n1. e4 Kd7 2. e5 *';
  const game = parsePgn(text);
  assert.equal(game.startFen, '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1');
  assert.deepEqual(game.moves.map((m) => m.uci), ['e2e4', 'e8d7', 'e4e5']);
  assert.equal(game.headers.Event, 'Endgame');
  const pgn = exportPgn({
    headers: { Event: 'Endgame' }, startFen: game.startFen, moves: game.moves,
    evals: [{ score: { cp: -120 }, turn: 'b', depth: 12 }, null, { score: { mate: -3 }, turn: 'b', depth: 20 }],
  });
  assert.match(pgn, /\[FEN "4k3\/8\/8\/8\/8\/8\/4P3\/4K3 w - - 0 1"\]/);
  assert.match(pgn, /1\. e4 \{\+1\.20\/12\} Kd7 2\. e5 \{#3\/20\} \*/);
  // What it writes reads back as the same game.
  assert.deepEqual(parsePgn(pgn).moves, game.moves);
});

test('scores for people and for the graph, from White\'s side', () => {
  assert.equal(scoreText({ cp: 35 }, 'w'), '+0.35');
  assert.equal(scoreText({ cp: 35 }, 'b'), '-0.35');
  assert.equal(scoreText({ cp: 0 }, 'b'), '0.00');
  assert.equal(scoreText({ mate: 2 }, 'b'), '#-2');
  assert.equal(whiteCp({ cp: 5000 }, 'w'), 1000);
  assert.equal(whiteCp({ mate: -1 }, 'w'), -1000);
  assert.equal(whiteCp({ mate: 0 }, 'b'), 1000);
  assert.deepEqual(sanLine('4k3/8/8/8/8/8/4P3/4K3 w - - 0 1', ['e2e4', 'e8d7', 'e1e8', 'd7d6']), ['e4', 'Kd7']);
});
