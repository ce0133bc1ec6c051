// The modules the page and the server share, run here on the server's
// side (browser.test.js runs the same FEN table in the page): FENs cleaned
// or refused, moves as the engine writes them, how games end, PGN read and
// written with its variations, comments and evaluations.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parsePgn, writePgn } from '../web/pgn.js';
import { START_FEN, cleanFen, gameEnd, gameFromFen, playUci, positionAfter, sanLine, scoreText, whiteCp } from '../web/rules.js';
import { lineFrom, mainLine } from '../web/tree.js';
import { FEN_CASES } from './fen-cases.js';

test('FENs are cleaned to the exact position, or refused with what is wrong', () => {
  for (const { fen, clean, notes = [], error } of FEN_CASES) {
    if (error) {
      assert.throws(() => cleanFen(fen), error, fen);
    } else {
      const got = cleanFen(fen);
      assert.equal(got.fen, clean, fen);
      assert.equal(got.notes.length, notes.length, `${fen}: ${got.notes}`);
      notes.forEach((note, i) => assert.match(got.notes[i], note, fen));
    }
  }
});

test('moves are taken exactly as the engine writes them', () => {
  const game = gameFromFen('4k3/P7/8/8/8/8/4P3/4K3 w - - 0 1');
  for (const uci of ['e2e4q', 'a7a8', 'a7a8k', 'e2e5', 'E2E4', '']) assert.throws(() => playUci(game, uci), /Illegal move/, uci);
  assert.equal(playUci(game, 'a7a8n').san, 'a8=N');
  // Castling on a cleaned position: the right without a rook is gone.
  assert.throws(() => positionAfter('4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1', ['e1c1']), /Illegal move e1c1/);
  assert.equal(positionAfter('4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1', ['e1g1']).fen(), '4k3/8/8/8/8/8/8/5RK1 b - - 1 1');
  assert.throws(() => positionAfter('rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1', ['d4e3']), /Illegal move d4e3/);
});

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

const ANNOTATED = `[Event "Club"]
[White "A"]
[Black "B"]
[Result "1-0"]
[Opening "Ruy Lopez"]

{A warm-up game} 1. e4 {best by test} (1. d4 {queen} d5 (1... Nf6 2. c4) 2. c4)
1... e5!? 2. Nf3 $14 Nc6 {[%eval -0.50,12] [%clk 0:01:00] solid} 3. Bb5 a6??
(3... Nf6 4. O-O {[%eval #-3] castles}) ({Or} 3... f5) 4. Ba4 Nf6 1-0`;

test('a PGN keeps its variations, comments, glyphs and evaluations', () => {
  const { tags, root, result } = parsePgn(ANNOTATED);
  assert.equal(result, '1-0');
  assert.equal(tags.Opening, 'Ruy Lopez');
  assert.equal(root.comment, 'A warm-up game');
  const main = mainLine(root);
  assert.deepEqual(main.slice(1).map((n) => n.san), ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6', 'Ba4', 'Nf6']);
  const [e4, e5, nf3, nc6, , a6] = main.slice(1);
  assert.equal(e4.comment, 'best by test');
  assert.deepEqual(lineFrom(root.children[1]).map((n) => n.san), ['d4', 'd5', 'c4']);
  assert.equal(root.children[1].comment, 'queen');
  assert.deepEqual(root.children[1].children[0].parent.children.map((n) => n.san), ['d5', 'Nf6']);
  assert.deepEqual([e5.nags, nf3.nags, a6.nags], [[5], [14], [4]]);
  // The evaluation is kept for the side to move; the other commands stay in the comment.
  assert.deepEqual(nc6.eval, { score: { cp: -50 }, turn: 'w', depth: 12 });
  assert.equal(nc6.comment, '[%clk 0:01:00] solid');
  const [nf6, f5] = a6.parent.children.slice(1);
  assert.deepEqual(nf6.children[0].eval, { score: { mate: 3 }, turn: 'b', depth: 0 });
  assert.equal(f5.before, 'Or');

  const text = writePgn({ tags, root, result });
  assert.match(text, /^\[Event "Club"\]\n\[Site "\?"\]\n\[Date "\?\?\?\?\.\?\?\.\?\?"\]\n\[Round "\?"\]\n\[White "A"\]\n\[Black "B"\]\n\[Result "1-0"\]\n\[Opening "Ruy Lopez"\]\n\n/);
  const moves = text.split('\n\n')[1].trim().replace(/\n/g, ' ');
  assert.equal(moves, '{A warm-up game} 1. e4 {best by test} (1. d4 {queen} 1... d5 (1... Nf6 2. c4) 2. c4) 1... e5!? '
    + '2. Nf3 $14 Nc6 {[%eval -0.50,12] [%clk 0:01:00] solid} 3. Bb5 a6?? (3... Nf6 4. O-O {[%eval #-3] castles}) '
    + '({Or} 3... f5) 4. Ba4 Nf6 1-0');
  assert.ok(text.split('\n').every((line) => line.length <= 80));
  // What it writes reads back as the same game.
  const again = parsePgn(text);
  assert.equal(writePgn({ tags: again.tags, root: again.root, result: again.result }), text);
});

test('a written game has its set-up position, evaluations and clocks', () => {
  const { root } = parsePgn('[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K2R w KQkq - 0 1"]\n\n1. e4 Kd7 2. e5 *');
  assert.equal(root.fen, '4k3/8/8/8/8/8/4P3/4K2R w K - 0 1', 'the FEN tag is cleaned');
  const [e4, , e5] = mainLine(root).slice(1);
  e4.eval = { score: { cp: -120 }, turn: 'b', depth: 12 };
  e4.clock = 178400;
  e5.eval = { score: { mate: -3 }, turn: 'b', depth: 20 };
  const text = writePgn({ tags: { White: 'Ann', Date: '2026.11.01' }, root, result: '1-0' });
  assert.match(text, /\[Date "2026\.11\.01"\]\n\[Round "\?"\]\n\[White "Ann"\]\n\[Black "\?"\]\n\[Result "1-0"\]\n\[SetUp "1"\]\n\[FEN "4k3\/8\/8\/8\/8\/8\/4P3\/4K2R w K - 0 1"\]/);
  assert.match(text, /1\. e4 \{\[%eval 1\.20,12\] \[%clk 0:02:58\]\} 1\.\.\. Kd7 2\. e5 \{\[%eval #3,20\]\} 1-0\n$/);
});

test('a PGN that does not read is refused with what is wrong', () => {
  const cases = [
    ['', /empty/], ['hello world', /hello is not a legal move/], ['1. e4 e5 2. Ke3', /Ke3 is not a legal move after e5/],
    ['1. e4 {unclosed', /comment/], ['1. e4 e5 )', /closes no variation/], ['( 1. e4 )', /before any move/],
    ['[Variant "Chess960"]\n\n1. e4', /variant Chess960/], ['1. e4 -- 2. d4', /-- is not a legal move/],
    ['[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n\n*', /Illegal FEN/], ['[Event "x"\n1. e4', /tag/],
  ];
  for (const [pgn, error] of cases) assert.throws(() => parsePgn(pgn), error, pgn);
  assert.equal(parsePgn('1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1/2-1/2\n\n[Event "next"]\n\n1. d4 *').result, '1/2-1/2', 'the first game only');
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
  assert.equal(START_FEN, cleanFen(START_FEN).fen);
});
