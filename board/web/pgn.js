// Games as PGN, both ways, with all a game holds: the tags in their order,
// the moves as a tree (variations in parentheses), the comments before and
// after moves, the annotation glyphs ($1 or !, ?, !!, ??, !?, ?!), and the
// engine's evaluations as [%eval] commands in the comments (White's point
// of view, pawns with two decimals or #N for a mate, then the depth:
// [%eval 0.35,14]). Only the first game of a text is read.
import { Chess } from 'chess.js';
import { cleanFen } from './fen.js';
import { START_FEN, uciOf } from './rules.js';
import { addMove, newRoot } from './tree.js';

export const RESULTS = ['1-0', '0-1', '1/2-1/2', '*'];
// The seven tags every exported game has, in their order, and their values
// when unknown.
const ROSTER = [
  ['Event', '?'], ['Site', '?'], ['Date', '????.??.??'], ['Round', '?'], ['White', '?'], ['Black', '?'], ['Result', '*'],
];
// The glyphs written after a move for the first six NAGs.
export const GLYPHS = { 1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!' };
const GLYPH_NAGS = Object.fromEntries(Object.entries(GLYPHS).map(([nag, glyph]) => [glyph, Number(nag)]));
const LINE_WIDTH = 80;
const EVAL_COMMAND = /\s*\[%eval\s+([^\]\s,]+)(?:,(\d+))?\s*\]\s*/;
// Moves that chess.js would take as a null move; a game of the board has none.
const NULL_MOVES = new Set(['--', 'Z0', '0000', '@@@@']);

const refuse = (why) => {
  throw new Error(`Illegal PGN: ${why}`);
};

// The tag pairs at the head of the text, and where the moves begin.
function readTags(text) {
  const tags = {};
  const tag = /^\s*\[\s*([A-Za-z0-9_]+)\s+"((?:[^"\\]|\\.)*)"\s*\]/;
  let at = 0;
  for (let m; (m = tag.exec(text.slice(at))); at += m[0].length) tags[m[1]] = m[2].replace(/\\(["\\])/g, '$1');
  if (/^\s*\[/.test(text.slice(at))) refuse(`the tag ${text.slice(at).trim().split('\n')[0]} does not read`);
  return { tags, at };
}

// The move text as tokens: {comment}, ( ) , $NAG, words, a result.
function tokenize(text) {
  const out = [];
  for (let i = 0; i < text.length;) {
    const c = text[i];
    if (/\s/.test(c)) {
      i++;
    } else if (c === '{') {
      const end = text.indexOf('}', i);
      if (end < 0) refuse('a comment { is not closed');
      out.push({ comment: text.slice(i + 1, end) });
      i = end + 1;
    } else if (c === ';' || (c === '%' && (i === 0 || text[i - 1] === '\n'))) {
      const end = text.indexOf('\n', i);
      if (c === ';') out.push({ comment: text.slice(i + 1, end < 0 ? undefined : end) });
      i = end < 0 ? text.length : end + 1;
    } else if (c === '(' || c === ')') {
      out.push({ paren: c });
      i++;
    } else if (c === '[') {
      break; // the next game's tags
    } else {
      const word = /^[^\s{}();[]+/.exec(text.slice(i))[0];
      out.push({ word });
      i += word.length;
    }
  }
  return out;
}

// An [%eval] in a comment as {score, turn, depth} for the position where
// `turn` is to move; null when there is none or it does not read.
function readEval(comment, turn) {
  const m = EVAL_COMMAND.exec(comment);
  if (!m) return null;
  const sign = turn === 'w' ? 1 : -1;
  const depth = m[2] ? Number(m[2]) : 0;
  if (m[1].startsWith('#')) {
    const mate = Number(m[1].slice(1));
    return Number.isInteger(mate) ? { score: { mate: sign * mate }, turn, depth } : null;
  }
  const pawns = Number(m[1]);
  return Number.isFinite(pawns) ? { score: { cp: sign * Math.round(pawns * 100) }, turn, depth } : null;
}

const joinComment = (a, b) => [a, b].filter(Boolean).join(' ');

// A PGN as {tags, root, result, notes}: the tree of its moves from its
// start position (the FEN tag's, cleaned: `notes` says what was mended),
// comments and evaluations on their nodes. Throws "Illegal PGN: ..." naming
// what does not read.
export function parsePgn(text) {
  const pgn = String(text ?? '').replace(/^\uFEFF/, '');
  if (!pgn.trim()) refuse('it is empty');
  const { tags, at } = readTags(pgn);
  if (tags.Variant && !/^(standard|from position)$/i.test(tags.Variant)) refuse(`the variant ${tags.Variant} is not played here`);
  const { fen, notes } = tags.FEN ? cleanFen(tags.FEN) : { fen: START_FEN, notes: [] };
  const root = newRoot(fen);
  // The node to go back to at each open variation's end.
  const stack = [];
  let node = root;
  // Right after a "(": a comment here comes before the variation's move.
  let fresh = false;
  let before = '';
  let result = RESULTS.includes(tags.Result) ? tags.Result : '*';
  let moves = 0;
  for (const t of tokenize(pgn.slice(at))) {
    if (t.comment !== undefined) {
      if (fresh) before = joinComment(before, t.comment.trim());
      else node.comment = joinComment(node.comment, t.comment.trim());
    } else if (t.paren === '(') {
      if (node === root) refuse('a variation ( comes before any move');
      stack.push(node);
      node = node.parent;
      fresh = true;
    } else if (t.paren === ')') {
      if (stack.length === 0) refuse('a ) closes no variation');
      node = stack.pop();
      fresh = false;
      before = '';
    } else if (/^\$\d+$/.test(t.word)) {
      if (node !== root) node.nags.push(Number(t.word.slice(1)));
    } else if (RESULTS.includes(t.word)) {
      if (stack.length === 0) {
        result = t.word;
        break;
      }
    } else {
      const played = playWord(node, t.word);
      if (played === node) continue; // a move number
      node = played;
      if (before) node.before = joinComment(node.before, before);
      before = '';
      fresh = false;
      moves++;
    }
  }
  if (moves === 0 && Object.keys(tags).length === 0) refuse('no moves found');
  for (const n of allNodes(root)) {
    if (n === root) continue;
    n.eval = readEval(n.comment, n.fen.split(' ')[1]);
    n.comment = n.comment.replace(EVAL_COMMAND, ' ').trim();
  }
  return { tags, root, result, notes };
}

// Plays a word of move text (a move number before it, glyphs after it
// allowed) from `node`; returns the move's node.
function playWord(node, word) {
  const m = /^(?:\d+\.+)?(.*?)([!?]{1,2})?$/.exec(word);
  if (!m[1]) return node; // a move number alone
  const san = m[1].replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O');
  let move = null;
  if (!NULL_MOVES.has(san)) {
    try { move = new Chess(node.fen).move(san); } catch { move = null; }
  }
  if (!move) refuse(`${m[1]} is not a legal move ${node.san ? `after ${node.san}` : 'at the start'}`);
  const child = addMove(node, { uci: uciOf(move), san: move.san, fen: move.after });
  if (m[2] && GLYPH_NAGS[m[2]] && !child.nags.includes(GLYPH_NAGS[m[2]])) child.nags.push(GLYPH_NAGS[m[2]]);
  return child;
}

function allNodes(root) {
  const out = [];
  const stack = [root];
  while (stack.length) {
    const n = stack.pop();
    out.push(n);
    stack.push(...n.children);
  }
  return out;
}

// An evaluation as the [%eval] command's value: White's pawns or mate.
function evalValue({ score, turn }) {
  const sign = turn === 'w' ? 1 : -1;
  if (score.mate !== undefined) return `#${sign * score.mate}`;
  return ((sign * score.cp) / 100).toFixed(2);
}

function clockValue(ms) {
  const s = Math.max(0, Math.round(ms / 1000));
  return `${Math.floor(s / 3600)}:${String(Math.floor(s / 60) % 60).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
}

// The comment written after a move: its evaluation, its clock, its text.
function commentOf(n) {
  const parts = [];
  if (n.eval && n.eval.score.mate !== 0) parts.push(`[%eval ${evalValue(n.eval)}${n.eval.depth ? `,${n.eval.depth}` : ''}]`);
  if (n.clock !== undefined && !n.comment.includes('[%clk')) parts.push(`[%clk ${clockValue(n.clock)}]`);
  if (n.comment) parts.push(n.comment);
  return parts.join(' ');
}

const braced = (text) => `{${text.replace(/}/g, ')')}}`;

// The words of one move: a comment before it, its number where one is
// due (always for White, for Black when `numbered`), SAN, glyphs, comment.
function moveWords(n, words, numbered) {
  if (n.before) words.push(braced(n.before));
  const [, side, , , , number] = n.parent.fen.split(' ');
  if (side === 'w') words.push(`${number}.`);
  else if (numbered || n.before) words.push(`${number}...`);
  const [first, ...others] = n.nags;
  words.push(n.san + (GLYPHS[first] ?? ''));
  for (const nag of GLYPHS[first] ? others : n.nags) words.push(`$${nag}`);
  const comment = commentOf(n);
  if (comment) words.push(braced(comment));
}

// The line that follows `from`, each move's variations after it.
function lineWords(from, words, numbered) {
  let force = numbered;
  for (let n = from; n.children.length;) {
    const [main, ...others] = n.children;
    moveWords(main, words, force);
    force = Boolean(commentOf(main));
    for (const alt of others) {
      const sub = [];
      moveWords(alt, sub, true);
      lineWords(alt, sub, Boolean(commentOf(alt)));
      sub[0] = `(${sub[0]}`;
      sub[sub.length - 1] += ')';
      words.push(...sub);
      force = true;
    }
    n = main;
  }
}

function wrap(words) {
  const lines = [];
  let line = '';
  for (const word of words.join(' ').split(/\s+/)) {
    if (line && line.length + 1 + word.length > LINE_WIDTH) {
      lines.push(line);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  if (line) lines.push(line);
  return lines.join('\n');
}

// The game as PGN text: the seven tags first (unknown ones as ? ), then the
// other tags in their order, SetUp and FEN for a set-up start, the moves
// with every variation, comment, glyph, evaluation and clock, the result.
export function writePgn({ tags = {}, root, result = '*' }) {
  const all = { ...Object.fromEntries(ROSTER), ...tags, Result: result };
  delete all.SetUp;
  delete all.FEN;
  if (root.fen !== START_FEN) Object.assign(all, { SetUp: '1', FEN: root.fen });
  const head = Object.entries(all).map(([k, v]) => `[${k} "${String(v).replace(/[\r\n]+/g, " ").replace(/[\\"]/g, '\\$&')}"]`);
  const words = root.comment ? [braced(root.comment)] : [];
  lineWords(root, words, true);
  words.push(result);
  return `${head.join('\n')}\n\n${wrap(words)}\n`;
}
