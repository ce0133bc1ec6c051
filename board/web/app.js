// The page: one game shown on the board (a start position, the moves and
// the ply shown), played against the engine or analysed with it. The game is
// the only state; every change goes through show(), which draws the board,
// the move list, the graph and the clocks from it and starts the search the
// mode calls for.
import { Chessground } from 'chessground';
import { connectEngine } from './engine.js';
import { drawGraph, swings, whiteShare } from './graph.js';
import {
  START_FEN, exportPgn, gameEnd, gameFromFen, parsePgn, playUci, positionAfter, scoreText, uciOf, whiteCp,
} from './rules.js';

// Each ply of a loaded game is searched this long for the graph.
const GRAPH_MOVETIME_MS = 150;
// The clocks are redrawn this often.
const CLOCK_TICK_MS = 100;
// Strength choices offered between the engine's lowest and highest Elo.
const ELO_STEPS = 6;

const $ = (id) => document.getElementById(id);

const game = {
  startFen: START_FEN, moves: [], ply: 0, headers: {}, result: null,
  evals: [], // by ply: {score, turn, depth} of the position after that many moves
};
const play = { human: 'w', thinking: false, clock: null, lastTick: 0, timer: null };
const view = { mode: 'play', orientation: 'white', engine: null, evaluating: 0, lines: [] };

// The position shown, as a chess.js game.
function shownPosition() {
  return positionAfter(game.startFen, game.moves.slice(0, game.ply).map((m) => m.uci));
}

// The side to move after `ply` moves, without replaying them.
function turnAt(ply) {
  return ply === 0 ? gameFromFen(game.startFen).turn() : game.moves[ply - 1].fen.split(' ')[1];
}

function say(text) {
  $('message').textContent = text;
  $('message').hidden = !text;
}

// Draws the board, the moves, the evaluation and the clocks from the game,
// and in analysis starts the search of the shown position.
function show() {
  const pos = shownPosition();
  const atEnd = game.ply === game.moves.length;
  const humanToMove = view.mode === 'analyse' || (atEnd && !game.result && pos.turn() === play.human && !play.thinking);
  const last = game.moves[game.ply - 1];
  board.set({
    fen: pos.fen(), turnColor: pos.turn() === 'w' ? 'white' : 'black', orientation: view.orientation,
    lastMove: last ? [last.uci.slice(0, 2), last.uci.slice(2, 4)] : undefined,
    check: pos.isCheck(),
    movable: { color: humanToMove ? (pos.turn() === 'w' ? 'white' : 'black') : undefined, dests: destinations(pos) },
  });
  board.setAutoShapes([]);
  $('fen').value = pos.fen();
  drawMoves();
  drawEvaluation();
  drawClocks();
  $('result').hidden = !game.result;
  $('result').textContent = game.result ? `${game.result.result} (${game.result.reason})` : '';
  if (view.mode === 'analyse' && !view.evaluating) analyse();
}

function destinations(pos) {
  const dests = new Map();
  for (const m of pos.moves({ verbose: true })) dests.set(m.from, [...(dests.get(m.from) ?? []), m.to]);
  return dests;
}

function drawMoves() {
  const list = $('moves');
  const marks = swings(game.evals.map((e) => e?.cp), game.evals.map((e) => e?.turn));
  list.replaceChildren();
  const firstTurn = gameFromFen(game.startFen).turn();
  game.moves.forEach((m, i) => {
    const white = (i + (firstTurn === 'b' ? 1 : 0)) % 2 === 0;
    if (white || i === 0) {
      const li = document.createElement('li');
      li.value = gameFromFen(game.startFen).moveNumber() + Math.floor((i + (firstTurn === 'b' ? 1 : 0)) / 2);
      if (!white) li.append(Object.assign(document.createElement('span'), { textContent: '…', className: 'gap' }));
      list.append(li);
    }
    const mark = { blunder: '??', mistake: '?' }[marks[i + 1]] ?? '';
    const span = Object.assign(document.createElement('span'), { textContent: m.san + mark, className: 'move' });
    if (i + 1 === game.ply) span.classList.add('current');
    if (mark) span.classList.add(marks[i + 1]);
    span.addEventListener('click', () => goTo(i + 1));
    list.lastChild.append(span);
  });
  list.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
}

// The bar shows the shown position's evaluation; the graph every ply's.
function drawEvaluation() {
  // While playing, the bar keeps the engine's last word until its next one.
  const e = game.evals[game.ply] ?? (view.mode === 'play' ? game.evals[game.ply - 1] : undefined);
  const cp = e ? e.cp : 0;
  document.querySelector('.evalbar-white').style.height = `${whiteShare(cp)}%`;
  $('evalbar').classList.toggle('flipped', view.orientation === 'black');
  $('evalbar-text').textContent = e ? scoreText(e.score, e.turn) : '';
  const turns = Array.from({ length: game.moves.length + 1 }, (_, ply) => turnAt(ply));
  drawGraph($('graph'), {
    cps: turns.map((_, ply) => game.evals[ply]?.cp), turns, shown: game.ply, onPick: goTo,
  });
}

function drawLines(turn) {
  $('lines').replaceChildren(...view.lines.filter(Boolean).map((info) => {
    const row = document.createElement('div');
    row.className = 'line';
    row.append(
      Object.assign(document.createElement('b'), { textContent: scoreText(info.score, turn) }),
      Object.assign(document.createElement('span'), { className: 'depth', textContent: `d${info.depth}` }),
      Object.assign(document.createElement('span'), { className: 'pv', textContent: info.san.join(' ') }),
    );
    return row;
  }));
}

// Keeps an engine's evaluation of a ply if it is deeper than the one kept.
function keepEval(ply, info, turn) {
  if (!info?.score) return;
  const kept = game.evals[ply];
  if (kept && kept.depth > info.depth) return;
  game.evals[ply] = { score: info.score, turn, depth: info.depth, cp: whiteCp(info.score, turn) };
}

function onInfo(msg, ply) {
  view.lines[msg.multipv - 1] = msg;
  view.lines.length = Math.min(view.lines.length, Number($('multipv').value));
  drawLines(msg.turn);
  if (msg.multipv === 1) {
    keepEval(ply, msg, msg.turn);
    const [from, to] = [msg.pv[0].slice(0, 2), msg.pv[0].slice(2, 4)];
    board.setAutoShapes([{ orig: from, dest: to, brush: 'paleBlue' }]);
    drawEvaluation();
  }
}

// The search of the shown position.
function searchParams(limits, multipv = 1) {
  return { fen: game.startFen, moves: game.moves.slice(0, game.ply).map((m) => m.uci), limits, multipv };
}

function analyse() {
  const pos = shownPosition();
  view.lines = [];
  drawLines(pos.turn());
  if (!view.engine) return;
  if (gameEnd(pos)) {
    view.engine.stop();
    return;
  }
  const ply = game.ply;
  view.engine.search(searchParams({ infinite: true }, Number($('multipv').value)), {
    onInfo: (msg) => onInfo(msg, ply),
    onError: say,
  });
}

function engineLimits() {
  if (!play.clock) return { movetime: Number($('movetime').value) };
  const { w, b, inc } = play.clock;
  return { wtime: Math.max(0, Math.round(w)), btime: Math.max(0, Math.round(b)), winc: inc, binc: inc };
}

function engineMove() {
  const pos = shownPosition();
  if (game.result || pos.turn() === play.human || !view.engine?.connected) return;
  play.thinking = true;
  const ply = game.ply;
  const elo = $('strength-label').hidden ? undefined : Number($('strength').value) || undefined;
  view.lines = [];
  view.engine.search({ ...searchParams(engineLimits()), elo }, {
    onInfo: (msg) => onInfo(msg, ply),
    onBest: (msg) => {
      play.thinking = false;
      keepEval(ply, msg.last, msg.turn);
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

// Plays a move on the game; in analysis a move off the game's line ends the
// game there and goes on with the new move.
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
  if (game.moves[game.ply]?.uci !== uci) {
    game.moves.length = game.ply;
    game.evals.length = game.ply + 1;
  }
  if (view.mode === 'play' && play.clock) chargeClock(pos.turn() === 'w' ? 'b' : 'w');
  game.moves[game.ply] = { uci, san: move.san, fen: pos.fen() };
  game.ply++;
  const end = gameEnd(pos);
  if (view.mode === 'play' && end) game.result = end;
  show();
  if (view.mode === 'play') engineMove();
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

function goTo(ply) {
  if (view.mode === 'play' || view.evaluating) return;
  game.ply = Math.max(0, Math.min(game.moves.length, ply));
  show();
}

// Clocks: the side that has just moved pays the time since the last tick
// and gets the increment; a flag ends the game.
function chargeClock(side) {
  tickClock();
  play.clock[side] += play.clock.inc;
}

function tickClock() {
  const now = performance.now();
  if (play.clock && !game.result && game.moves.length > 0) {
    const side = turnAt(game.moves.length);
    play.clock[side] -= now - play.lastTick;
    if (play.clock[side] <= 0) {
      play.clock[side] = 0;
      game.result = { result: side === 'w' ? '0-1' : '1-0', reason: `${side === 'w' ? 'White' : 'Black'} lost on time` };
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
  for (const [id, side] of [['clock-top', top], ['clock-bottom', bottom]]) {
    $(id).hidden = !shown;
    if (!shown) continue;
    $(id).textContent = `${side === 'w' ? 'White' : 'Black'} ${clockText(play.clock[side])}`;
    $(id).classList.toggle('running', !game.result && game.moves.length > 0 && turnAt(game.moves.length) === side);
  }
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
  Object.assign(game, { startFen: START_FEN, moves: [], ply: 0, headers: {}, result: null, evals: [] });
  say('');
  show();
  engineMove();
}

// Takes back the last move of each side (or the player's only move).
function takeBack() {
  if (game.moves.length === 0) return;
  view.engine.stop();
  play.thinking = false;
  do {
    game.moves.pop();
  } while (game.moves.length > 0 && turnAt(game.moves.length) !== play.human);
  game.ply = game.moves.length;
  game.evals.length = game.ply + 1;
  game.result = null;
  show();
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
  if (mode === 'play') {
    newGame();
  } else {
    game.result = null;
    show();
  }
}

function loadGame(startFen, moves, headers) {
  Object.assign(game, { startFen, moves, headers, ply: 0, result: null, evals: [] });
  say('');
  show();
}

function setFen() {
  try {
    loadGame(gameFromFen($('fen').value).fen(), [], {});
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
  const headers = Object.fromEntries(Object.entries(parsed.headers).filter(([, v]) => v && !/^[?.]+$/.test(v)));
  loadGame(parsed.startFen, parsed.moves, headers);
  evaluateGame();
}

// Searches every ply of the game briefly for the graph, then goes back to
// analysing the shown position. A new load or mode ends the run.
async function evaluateGame() {
  const run = ++view.evaluating;
  view.engine.stop();
  say('Evaluating the game…');
  for (let ply = 0; ply <= game.moves.length && view.evaluating === run; ply++) {
    const pos = positionAfter(game.startFen, game.moves.slice(0, ply).map((m) => m.uci));
    const end = gameEnd(pos);
    if (end) {
      const score = end.reason === 'checkmate' ? { mate: 0 } : { cp: 0 };
      game.evals[ply] = { score, turn: pos.turn(), depth: 0, cp: whiteCp(score, pos.turn()) };
    } else {
      const msg = await new Promise((resolve) => {
        const params = { fen: game.startFen, moves: game.moves.slice(0, ply).map((m) => m.uci), limits: { movetime: GRAPH_MOVETIME_MS } };
        if (!view.engine.search(params, { onBest: resolve, onError: () => resolve(null) })) resolve(null);
      });
      if (msg) keepEval(ply, msg.last, msg.turn);
    }
    if (view.evaluating === run) drawEvaluation();
  }
  if (view.evaluating !== run) return;
  view.evaluating = 0;
  say('');
  $('graph').dataset.done = 'true';
  show();
}

function exportGame() {
  const pgn = exportPgn({
    headers: { Event: 'Quib board', Annotator: view.engineName, ...game.headers },
    startFen: game.startFen, moves: game.moves,
    evals: game.moves.map((_, i) => (game.evals[i + 1]?.depth ? game.evals[i + 1] : null)),
    result: game.result?.result ?? game.headers.Result ?? '*',
  });
  const link = Object.assign(document.createElement('a'), {
    href: URL.createObjectURL(new Blob([pgn + '\n'], { type: 'application/x-chess-pgn' })), download: 'quib-game.pgn',
  });
  link.click();
  URL.revokeObjectURL(link.href);
  $('pgn').value = pgn;
}

function onEngine(msg) {
  view.engineName = msg.name;
  $('engine-name').textContent = msg.name;
  $('strength-label').hidden = !msg.strength;
  if (msg.strength) fillStrength(msg.strength);
  const multipv = $('multipv');
  multipv.replaceChildren(...Array.from({ length: msg.multipvMax }, (_, i) => new Option(String(i + 1))));
  multipv.value = String(Math.min(3, msg.multipvMax));
  if (msg.restarted) say('The engine was restarted.');
  play.thinking = false;
  if (view.mode === 'play') engineMove();
  else if (!view.evaluating) analyse();
}

function fillStrength({ min, max }) {
  const select = $('strength');
  if (select.options.length) return;
  select.append(new Option('Full strength', ''));
  for (let i = 0; i < ELO_STEPS; i++) {
    const elo = Math.round(min + ((max - min) * i) / (ELO_STEPS - 1));
    select.append(new Option(`Elo ${elo}`, String(elo)));
  }
}

function onConnection(up) {
  if (up) say('');
  else say('The server is not answering; trying again…');
  $('engine-name').textContent = up ? (view.engineName ?? 'starting the engine…') : 'not connected';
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
$('set-fen').onclick = setFen;
$('fen').addEventListener('keydown', (event) => { if (event.key === 'Enter') setFen(); });
$('load-pgn').onclick = loadPgn;
$('evaluate').onclick = evaluateGame;
$('export').onclick = exportGame;
$('multipv').onchange = () => { if (view.mode === 'analyse' && !view.evaluating) analyse(); };
$('nav-first').onclick = () => goTo(0);
$('nav-back').onclick = () => goTo(game.ply - 1);
$('nav-forward').onclick = () => goTo(game.ply + 1);
$('nav-last').onclick = () => goTo(game.moves.length);
document.addEventListener('keydown', (event) => {
  if (event.target.closest('input, textarea, select')) return;
  if (event.key === 'ArrowLeft') goTo(game.ply - 1);
  if (event.key === 'ArrowRight') goTo(game.ply + 1);
});
window.addEventListener('resize', () => board.redrawAll());
play.timer = setInterval(() => {
  if (view.mode !== 'play' || !play.clock) return;
  tickClock();
  drawClocks();
}, CLOCK_TICK_MS);

view.engine = connectEngine({ onEngine, onError: say, onConnection });
document.body.dataset.mode = 'play';
show();
