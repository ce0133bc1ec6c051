// The page: one game shown on the board (a tree of moves from a start
// position, and the node shown), played against the engine or analysed with
// it. Every change of the game or of the node shown goes through changed(),
// which draws the board, the moves, the evaluation and the clocks (show())
// and starts the search the mode calls for.
import { Chessground } from 'chessground';
import { connectEngine } from './engine.js';
import { drawGraph, swings, whiteShare } from './graph.js';
import { GLYPHS, RESULTS, parsePgn, writePgn } from './pgn.js';
import { MATE_CP, START_FEN, cleanFen, gameEnd, playUci, positionAfter, scoreText, whiteCp } from './rules.js';
import {
  addMove as addNode, cut, isMainLine, lineFrom, lineTo, mainLine, mainLineAncestor, movesTo, newRoot, promote,
} from './tree.js';

// Each ply of a loaded game is searched this long for the graph.
const GRAPH_MOVETIME_MS = 150;
// The clocks are redrawn this often.
const CLOCK_TICK_MS = 100;
// Strength choices offered from the engine's lowest to its highest Elo, the
// ones between rounded to this.
const ELO_STEPS = 6;
const ELO_ROUNDING = 50;
// A player who gives no name is called this in the PGN.
const DEFAULT_PLAYER = 'Player';
const NAME_KEY = 'quib-board-name';
// The signs shown for the NAGs that judge a position, after the move's own.
const POSITION_SIGNS = { 10: '=', 13: '∞', 14: '⩲', 15: '⩱', 16: '±', 17: '∓', 18: '+−', 19: '−+' };

const $ = (id) => document.getElementById(id);
const sideToMove = (node) => node.fen.split(' ')[1];

// `played` describes a game against the engine (null for a loaded one):
// the player's side, the day, the clock and the strengths the engine used.
const game = { root: newRoot(START_FEN), node: null, tags: {}, result: null, played: null };
game.node = game.root;
const play = { human: 'w', thinking: false, clock: null, lastTick: 0, timer: null };
const view = {
  mode: 'play', orientation: 'white', engine: null, engineName: null, maxSearchMs: 0, evaluating: 0, lines: [],
  analysisOn: true, hiddenStop: false, shownEnd: null, mainEnd: { id: null, end: null },
};

// The position shown, as a chess.js game (with its history, for repetitions).
function shownPosition() {
  return positionAfter(game.root.fen, movesTo(game.node));
}

// Whether the engine's lines, score and arrow are on screen: always in
// analysis, while playing only when asked or once the game is over.
function engineShown() {
  return view.mode === 'analyse' || Boolean(game.result) || $('show-thinking').checked;
}

function say(text, kind = 'error') {
  $('message').textContent = text;
  $('message').hidden = !text;
  $('message').dataset.kind = kind;
}

// How the main line's last position ends the game, recomputed only when
// that position changes.
function mainLineEnd() {
  const last = lineFrom(game.root).at(-1);
  if (view.mainEnd.id !== last.id) view.mainEnd = { id: last.id, end: gameEnd(positionAfter(game.root.fen, movesTo(last))) };
  return view.mainEnd.end;
}

// Draws the board, the moves, the evaluation and the clocks from the game.
function show() {
  const pos = shownPosition();
  view.shownEnd = gameEnd(pos);
  const atEnd = game.node.children.length === 0;
  const humanToMove = view.mode === 'analyse' || (atEnd && !game.result && pos.turn() === play.human && !play.thinking);
  const last = game.node.uci;
  board.set({
    fen: pos.fen(), turnColor: pos.turn() === 'w' ? 'white' : 'black', orientation: view.orientation,
    lastMove: last ? [last.slice(0, 2), last.slice(2, 4)] : undefined,
    check: pos.isCheck(),
    movable: { color: humanToMove ? (pos.turn() === 'w' ? 'white' : 'black') : undefined, dests: destinations(pos) },
  });
  board.setAutoShapes([]);
  document.body.dataset.hints = engineShown() ? 'on' : 'off';
  $('fen').value = pos.fen();
  drawMoves();
  drawEvaluation();
  drawLines();
  drawClocks();
  $('result').hidden = !game.result;
  $('result').textContent = game.result ? `${game.result.result} (${game.result.reason})` : '';
  $('promote').disabled = isMainLine(game.node);
  $('delete').disabled = !game.node.parent;
}

// After a change of the game or of the node shown: draws, and searches.
function changed() {
  show();
  if (view.mode === 'analyse') analyse();
}

function destinations(pos) {
  const dests = new Map();
  for (const m of pos.moves({ verbose: true })) dests.set(m.from, [...(dests.get(m.from) ?? []), m.to]);
  return dests;
}

// The main line's evaluations as White's centipawns by ply (undefined
// where unknown; a finished game's last position by its result).
function mainLineCps(line) {
  const end = mainLineEnd();
  return line.map((n, i) => {
    if (n.eval) return whiteCp(n.eval.score, n.eval.turn);
    return i === line.length - 1 && end ? resultCp(end.result) : undefined;
  });
}

const resultCp = (result) => ({ '1-0': MATE_CP, '0-1': -MATE_CP }[result] ?? 0);

// The move list: the main line in rows of two, and where a move has a
// comment or variations, a block under it with them (nested variations in
// parentheses), as a game viewer shows them.
function drawMoves() {
  const list = $('moves');
  list.replaceChildren();
  if (game.root.comment) list.append(commentElement(game.root.comment));
  const line = mainLine(game.root);
  const marks = engineShown() ? swings(mainLineCps(line), line.map(sideToMove)) : [];
  let row = null;
  line.slice(1).forEach((n, i) => {
    const white = sideToMove(n.parent) === 'w';
    if (white || !row) {
      row = element('div', 'row');
      row.append(element('span', 'num', `${n.parent.fen.split(' ')[5]}.`));
      if (!white) row.append(element('span', 'gap', '…'));
      list.append(row);
    }
    if (n.before) list.insertBefore(commentElement(n.before), row);
    row.append(moveElement(n, marks[i + 1]));
    const others = n.parent.children.slice(1);
    if (n.comment || others.length) {
      const box = element('div', 'interrupt');
      if (n.comment) box.append(commentElement(n.comment));
      for (const alt of others) {
        const variation = element('div', 'variation');
        inlineLine(alt, variation);
        box.append(variation);
      }
      list.append(box);
      row = null;
    } else if (!white) {
      row = null;
    }
  });
  list.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
}

function element(tag, className, text) {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// A comment as people read it: without the [%...] commands for programs.
function commentElement(text) {
  return element('span', 'comment', text.replace(/\[%[^\]]*\]/g, ' ').replace(/\s+/g, ' ').trim());
}

function moveElement(n, mark) {
  const glyph = GLYPHS[n.nags[0]] ?? '';
  const markText = { blunder: '??', mistake: '?' }[mark] ?? '';
  const signs = n.nags.map((nag) => POSITION_SIGNS[nag] ?? '').join('');
  const span = element('span', 'move', n.san + (glyph || markText) + (signs ? ` ${signs}` : ''));
  span.dataset.id = String(n.id);
  if (n === game.node) span.classList.add('current');
  if (mark) span.classList.add(mark);
  span.addEventListener('click', () => goTo(n));
  return span;
}

// A variation inline, from its first move: numbers where a reader needs
// them, comments, and the variations within it in parentheses.
function inlineLine(first, box) {
  const append = (n, numbered) => {
    if (n.before) box.append(commentElement(n.before));
    const white = sideToMove(n.parent) === 'w';
    const number = n.parent.fen.split(' ')[5];
    if (white || numbered || n.before) box.append(element('span', 'num', white ? `${number}.` : `${number}…`));
    box.append(moveElement(n));
    if (n.comment) box.append(commentElement(n.comment));
  };
  append(first, true);
  let numbered = Boolean(first.comment);
  for (let n = first; n.children.length;) {
    const [main, ...others] = n.children;
    append(main, numbered);
    numbered = Boolean(main.comment);
    for (const alt of others) {
      const sub = element('span', 'sub');
      sub.append('(');
      inlineLine(alt, sub);
      sub.append(')');
      box.append(sub);
      numbered = true;
    }
    n = main;
  }
}

// The bar shows the shown position's evaluation, the graph the main line's.
function drawEvaluation() {
  const shown = engineShown();
  const end = view.shownEnd;
  // While playing, the bar keeps the engine's last word until its next one.
  const e = game.node.eval ?? (view.mode === 'play' ? game.node.parent?.eval : null);
  let cp = 0;
  let text = '';
  if (shown && end) {
    cp = resultCp(end.result);
    text = end.result;
  } else if (shown && e) {
    cp = whiteCp(e.score, e.turn);
    text = scoreText(e.score, e.turn);
  }
  document.querySelector('.evalbar-white').style.height = `${whiteShare(cp)}%`;
  $('evalbar').classList.toggle('flipped', view.orientation === 'black');
  $('evalbar-text').textContent = text;
  if (!shown) {
    $('graph').replaceChildren();
    return;
  }
  const line = mainLine(game.root);
  drawGraph($('graph'), {
    cps: mainLineCps(line), turns: line.map(sideToMove), shown: lineTo(mainLineAncestor(game.node)).length - 1,
    onPick: (ply) => goTo(line[ply]),
  });
}

function drawLines() {
  const turn = sideToMove(game.node);
  const lines = engineShown() ? view.lines.filter(Boolean) : [];
  $('lines').replaceChildren(...lines.map((info) => {
    const row = element('div', 'line');
    row.append(
      element('b', '', scoreText(info.score, turn)),
      element('span', 'depth', `d${info.depth}`),
      element('span', 'pv', info.san.join(' ')),
    );
    return row;
  }));
  const best = lines[0]?.pv[0];
  board.setAutoShapes(best ? [{ orig: best.slice(0, 2), dest: best.slice(2, 4), brush: 'paleBlue' }] : []);
}

// Keeps an engine's evaluation of a node unless a deeper one is kept.
function keepEval(node, info, turn) {
  if (!info?.score) return;
  if (node.eval?.depth > info.depth) return;
  node.eval = { score: info.score, turn, depth: info.depth };
}

function onInfo(msg, node) {
  if (node !== game.node) return;
  view.lines[msg.multipv - 1] = msg;
  view.lines.length = Math.min(view.lines.length, Number($('multipv').value));
  if (msg.multipv === 1) {
    keepEval(node, msg, msg.turn);
    setStatus(`Searching: depth ${msg.depth}`);
  }
  drawLines();
  drawEvaluation();
}

// The search of a node's position.
function searchParams(node, limits, multipv = 1) {
  return { fen: game.root.fen, moves: movesTo(node), limits, multipv };
}

function setStatus(text) {
  $('analysis-status').textContent = text;
}

// The limits the analysis runs to: the chosen time or depth, or until
// stopped (which the server ends after its longest search).
function analysisLimits() {
  const [kind, value] = $('cap').value.split(':');
  return kind === 'infinite' ? { infinite: true } : { [kind]: Number(value) };
}

function stopAnalysis(status) {
  view.engine?.stop();
  setStatus(status);
}

function analyse() {
  view.lines = [];
  drawLines();
  if (view.evaluating) return setStatus('The engine is evaluating the game');
  if (!view.analysisOn) return stopAnalysis('Analysis off');
  if (view.shownEnd) return stopAnalysis(`Game over: ${view.shownEnd.reason}`);
  if (!view.engine?.connected) return setStatus('Waiting for the server');
  const node = game.node;
  const sent = view.engine.search(searchParams(node, analysisLimits(), Number($('multipv').value)), {
    onInfo: (msg) => onInfo(msg, node),
    onBest: (msg) => {
      setStatus(`Done: depth ${msg.last?.depth ?? 0}`);
      drawMoves();
    },
    onError: (text) => {
      say(text);
      setStatus('No analysis');
      view.lines = [];
      drawLines();
    },
  });
  setStatus(sent ? 'Searching' : 'Waiting for the server');
}

function setAnalysis(on) {
  view.analysisOn = on;
  $('analysis').setAttribute('aria-pressed', String(on));
  $('analysis').textContent = on ? 'Engine on' : 'Engine off';
  if (!on && view.evaluating) stopEvaluating();
  else if (view.mode === 'analyse') analyse();
}

function engineLimits() {
  if (!play.clock) return { movetime: Number($('movetime').value) };
  const { w, b, inc } = play.clock;
  return { wtime: Math.max(0, Math.round(w)), btime: Math.max(0, Math.round(b)), winc: inc, binc: inc };
}

function chosenElo() {
  return $('strength-label').hidden ? undefined : Number($('strength').value) || undefined;
}

function engineMove() {
  const node = game.node;
  if (view.mode !== 'play' || game.result || sideToMove(node) === play.human || !view.engine?.connected) return;
  play.thinking = true;
  view.lines = [];
  const elo = chosenElo();
  game.played?.elos.add(elo ?? 'full');
  view.engine.search({ ...searchParams(node, engineLimits()), elo }, {
    onInfo: (msg) => onInfo(msg, node),
    onBest: (msg) => {
      play.thinking = false;
      keepEval(node, msg.last, msg.turn);
      if (msg.move && msg.move !== '0000') addMove(msg.move);
      else show();
    },
    onError: (text) => {
      play.thinking = false;
      say(text);
      show();
    },
  });
  show();
}

// Plays a move from the node shown. In analysis a move that is not the
// line's next one starts a variation; in a game it goes on at the end.
function addMove(uci) {
  const pos = shownPosition();
  let move;
  try {
    move = playUci(pos, uci);
  } catch (e) {
    say(e.message);
    show();
    return;
  }
  say('');
  if (view.mode === 'play' && play.clock) chargeClock(move.color);
  const child = addNode(game.node, { uci, san: move.san, fen: pos.fen() });
  if (view.mode === 'play' && play.clock) child.clock = play.clock[move.color];
  game.node = child;
  const end = gameEnd(pos);
  if (view.mode === 'play' && end) finishGame(end);
  changed();
  if (view.mode === 'play') engineMove();
}

function finishGame(end, termination = 'Normal') {
  game.result = end;
  game.tags.Result = end.result;
  game.tags.Termination = termination;
}

// A move made on the board; a promotion asks for the piece first.
function onBoardMove(from, to) {
  const pos = shownPosition();
  const promotes = pos.moves({ verbose: true }).some((m) => m.from === from && m.to === to && m.promotion);
  if (!promotes) {
    addMove(from + to);
    return;
  }
  const box = $('promotion');
  box.hidden = false;
  box.onclick = (event) => {
    const piece = event.target.closest('button')?.dataset.piece;
    box.hidden = true;
    if (piece) addMove(from + to + piece);
    else show();
  };
}

// Shows a node; while a game is played, the board stays on its last move.
function goTo(node) {
  if (view.mode === 'play' || !node || node === game.node) return;
  game.node = node;
  changed();
}

// Clocks: the side that has just moved pays the time since the last tick
// and gets the increment; a flag ends the game.
function chargeClock(side) {
  tickClock();
  play.clock[side] += play.clock.inc;
}

function tickClock() {
  const now = performance.now();
  const last = lineFrom(game.root).at(-1);
  if (play.clock && !game.result && last !== game.root) {
    const side = sideToMove(last);
    play.clock[side] -= now - play.lastTick;
    if (play.clock[side] <= 0) {
      play.clock[side] = 0;
      const loser = side === 'w' ? 'White' : 'Black';
      finishGame({ result: side === 'w' ? '0-1' : '1-0', reason: `${loser} lost on time` }, 'Time forfeit');
      view.engine.stop();
      play.thinking = false;
      show();
    }
  }
  play.lastTick = now;
}

function clockText(ms) {
  const s = Math.ceil(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

function drawClocks() {
  const shown = view.mode === 'play' && play.clock;
  const [top, bottom] = view.orientation === 'white' ? ['b', 'w'] : ['w', 'b'];
  const last = lineFrom(game.root).at(-1);
  for (const [id, side] of [['clock-top', top], ['clock-bottom', bottom]]) {
    $(id).hidden = !shown;
    if (!shown) continue;
    $(id).textContent = `${side === 'w' ? 'White' : 'Black'} ${clockText(play.clock[side])}`;
    $(id).classList.toggle('running', !game.result && last !== game.root && sideToMove(last) === side);
  }
}

const today = () => new Date().toISOString().slice(0, 10).replace(/-/g, '.');

// The tags of a game against the engine: who played which side (the names
// as they are now), when, at what clock, and the engine's strength if it
// played at one level all through.
function playedTags(played) {
  const player = $('player-name').value.trim() || DEFAULT_PLAYER;
  const engine = view.engineName ?? 'Engine';
  const [white, black] = played.human === 'w' ? [player, engine] : [engine, player];
  const tags = { Event: 'Quib board game', Site: 'Quib board', Date: played.date, Round: '-', White: white, Black: black };
  const [elo, ...others] = played.elos;
  if (elo && elo !== 'full' && others.length === 0) tags[played.human === 'w' ? 'BlackElo' : 'WhiteElo'] = String(elo);
  tags.TimeControl = played.clock || '-';
  return tags;
}

function newGame() {
  view.engine?.stop();
  view.engine?.newGame();
  const colour = $('colour').value;
  play.human = colour === 'random' ? (Math.random() < 0.5 ? 'w' : 'b') : colour;
  view.orientation = play.human === 'w' ? 'white' : 'black';
  const [base, inc] = $('clock').value.split('+').map(Number);
  play.clock = $('clock').value ? { w: base * 1000, b: base * 1000, inc: inc * 1000 } : null;
  play.lastTick = performance.now();
  play.thinking = false;
  loadGame(newRoot(START_FEN), {}, { human: play.human, date: today(), clock: $('clock').value, elos: new Set() });
  engineMove();
}

// Takes back the last move of each side (or the player's only move).
function takeBack() {
  let n = lineFrom(game.root).at(-1);
  if (n === game.root) return;
  view.engine.stop();
  play.thinking = false;
  do {
    n = n.parent;
  } while (n.parent && sideToMove(n) !== play.human);
  n.children = [];
  game.node = n;
  game.result = null;
  delete game.tags.Result;
  delete game.tags.Termination;
  changed();
  engineMove();
}

function setMode(mode) {
  view.evaluating = 0;
  view.mode = mode;
  $('tab-play').setAttribute('aria-pressed', String(mode === 'play'));
  $('tab-analyse').setAttribute('aria-pressed', String(mode === 'analyse'));
  $('play-panel').hidden = mode !== 'play';
  $('analyse-panel').hidden = mode !== 'analyse';
  document.body.dataset.mode = mode;
  view.engine?.stop();
  play.thinking = false;
  if (mode === 'play') newGame();
  else changed();
}

function loadGame(root, tags, played = null) {
  Object.assign(game, { root, node: root, tags, result: null, played });
  view.lines = [];
  say('');
  changed();
}

function setFen() {
  try {
    const { fen, notes } = cleanFen($('fen').value);
    loadGame(newRoot(fen), {});
    if (notes.length) say(`The FEN was mended: ${notes.join('; ')}.`, 'note');
  } catch (e) {
    say(e.message);
  }
}

function loadPgn() {
  let parsed;
  try {
    parsed = parsePgn($('pgn').value);
  } catch (e) {
    say(e.message);
    return;
  }
  loadGame(parsed.root, parsed.tags);
  if (parsed.notes.length) say(`The FEN tag was mended: ${parsed.notes.join('; ')}.`, 'note');
  if (parsed.root.children.length) evaluateGame();
}

// Searches every position of the main line briefly for the graph, then goes
// back to analysing the shown one. The board can be used meanwhile; a new
// load, a change of mode or the stop button ends the run.
async function evaluateGame() {
  if (!view.engine?.connected) return say('The server is not answering');
  const run = ++view.evaluating;
  view.engine.stop();
  $('evaluate').textContent = 'Stop evaluating';
  $('graph').dataset.done = 'false';
  const line = mainLine(game.root);
  show();
  analyse();
  for (const node of line) {
    if (view.evaluating !== run) return;
    if (node.children.length === 0 && mainLineEnd()) continue;
    const msg = await new Promise((resolve) => {
      const sent = view.engine.search(searchParams(node, { movetime: GRAPH_MOVETIME_MS }), {
        onBest: resolve, onError: () => resolve(null),
      });
      if (!sent) resolve(null);
    });
    if (msg) keepEval(node, msg.last, msg.turn);
    if (view.evaluating === run) {
      drawEvaluation();
      drawMoves();
    }
  }
  if (view.evaluating !== run) return;
  $('graph').dataset.done = 'true';
  stopEvaluating();
}

function stopEvaluating() {
  view.evaluating = 0;
  view.engine?.stop();
  $('evaluate').textContent = 'Evaluate game';
  changed();
}

// The result a game export says: the main line's end when it ends the
// game, else the result the game was given, else * (going on).
function exportResult() {
  const end = mainLineEnd();
  if (end) return end.result;
  return RESULTS.includes(game.tags.Result) ? game.tags.Result : '*';
}

function exportGame() {
  const tags = { ...game.tags, ...(game.played ? playedTags(game.played) : {}) };
  if (view.engineName && !tags.Annotator) tags.Annotator = view.engineName;
  const pgn = writePgn({ tags, root: game.root, result: exportResult() });
  const link = Object.assign(document.createElement('a'), {
    href: URL.createObjectURL(new Blob([pgn], { type: 'application/x-chess-pgn' })), download: 'quib-game.pgn',
  });
  link.click();
  URL.revokeObjectURL(link.href);
  $('pgn').value = pgn;
}

function onEngine(msg) {
  view.engineName = msg.name;
  view.maxSearchMs = msg.maxSearchMs;
  $('engine-name').textContent = msg.name;
  $('strength-label').hidden = !msg.strength;
  if (msg.strength) fillStrength(msg.strength);
  const multipv = $('multipv');
  const lines = multipv.value;
  multipv.replaceChildren(...Array.from({ length: msg.multipvMax }, (_, i) => new Option(String(i + 1))));
  multipv.value = String(Math.min(Number(lines) || 3, msg.multipvMax));
  const endless = $('cap').querySelector('option[value="infinite"]');
  if (msg.maxSearchMs) endless.textContent = `until stopped (${Math.round(msg.maxSearchMs / 60000)} min)`;
  if (msg.restarted) say('The engine was restarted.');
  play.thinking = false;
  if (view.mode === 'play') engineMove();
  else if (!view.evaluating) analyse();
}

// The levels offered: from the lowest to the highest Elo the engine
// declares, full strength first.
function fillStrength({ min, max }) {
  const select = $('strength');
  if (select.dataset.range === `${min}-${max}`) return;
  const kept = select.value;
  select.dataset.range = `${min}-${max}`;
  const levels = Array.from({ length: ELO_STEPS }, (_, i) => {
    if (i === 0) return min;
    if (i === ELO_STEPS - 1) return max;
    return Math.round((min + ((max - min) * i) / (ELO_STEPS - 1)) / ELO_ROUNDING) * ELO_ROUNDING;
  });
  select.replaceChildren(new Option('Full strength', ''), ...[...new Set(levels)].map((elo) => new Option(`Elo ${elo}`, String(elo))));
  if ([...select.options].some((o) => o.value === kept)) select.value = kept;
}

function onConnection(up) {
  if (up) say('');
  else say('The server is not answering; trying again…');
  // A graph run loses its search with the socket; it can be started again.
  if (!up && view.evaluating) stopEvaluating();
  $('engine-name').textContent = up ? (view.engineName ?? 'starting the engine…') : 'not connected';
}

// A hidden tab does not keep an engine searching; it goes on when shown.
function onVisibility() {
  if (view.mode !== 'analyse' || view.evaluating) return;
  if (document.hidden && view.analysisOn) {
    view.hiddenStop = true;
    stopAnalysis('Paused while the tab is hidden');
  } else if (!document.hidden && view.hiddenStop) {
    view.hiddenStop = false;
    analyse();
  }
}

const board = Chessground($('board'), {
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: false },
  animation: { duration: 150 },
});

$('tab-play').onclick = () => setMode('play');
$('tab-analyse').onclick = () => setMode('analyse');
$('new-game').onclick = newGame;
$('take-back').onclick = takeBack;
$('flip').onclick = () => {
  view.orientation = view.orientation === 'white' ? 'black' : 'white';
  board.set({ orientation: view.orientation });
  drawEvaluation();
  drawClocks();
};
$('show-thinking').onchange = show;
$('player-name').value = localStorage.getItem(NAME_KEY) ?? '';
$('player-name').onchange = () => localStorage.setItem(NAME_KEY, $('player-name').value.trim());
$('set-fen').onclick = setFen;
$('fen').addEventListener('keydown', (event) => { if (event.key === 'Enter') setFen(); });
$('load-pgn').onclick = loadPgn;
$('evaluate').onclick = () => (view.evaluating ? stopEvaluating() : evaluateGame());
$('export').onclick = exportGame;
$('export-game').onclick = exportGame;
$('analysis').onclick = () => setAnalysis(!view.analysisOn);
$('cap').onchange = () => { if (view.mode === 'analyse') analyse(); };
$('multipv').onchange = () => { if (view.mode === 'analyse') analyse(); };
$('nav-first').onclick = () => goTo(game.root);
$('nav-back').onclick = () => goTo(game.node.parent);
$('nav-forward').onclick = () => goTo(game.node.children[0]);
$('nav-last').onclick = () => goTo(lineFrom(game.node).at(-1));
$('promote').onclick = () => {
  promote(game.node);
  changed();
};
$('delete').onclick = () => {
  const parent = game.node.parent;
  cut(game.node);
  game.node = parent;
  changed();
};
document.addEventListener('keydown', (event) => {
  if (event.target.closest?.('input, textarea, select')) return;
  const keys = {
    ArrowLeft: () => game.node.parent, ArrowRight: () => game.node.children[0],
    Home: () => game.root, End: () => lineFrom(game.node).at(-1),
  };
  if (!keys[event.key]) return;
  event.preventDefault();
  goTo(keys[event.key]());
});
document.addEventListener('visibilitychange', onVisibility);
window.addEventListener('resize', () => board.redrawAll());
play.timer = setInterval(() => {
  if (view.mode !== 'play' || !play.clock) return;
  tickClock();
  drawClocks();
}, CLOCK_TICK_MS);

view.engine = connectEngine({ onEngine, onError: say, onConnection });
document.body.dataset.mode = 'play';
game.played = { human: play.human, date: today(), clock: '', elos: new Set() };
show();
