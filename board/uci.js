// One engine process spoken to over UCI, for one page. It owns the process,
// its working folder (a temporary copy of the settings, so that pages do not
// share a log), the order of commands and the watch on the engine:
// - one search at a time: a new search while one runs sends `stop` and starts
//   when that search's `bestmove` has come;
// - the position goes first, then `isready`: an engine that refuses it (an
//   `info string illegal ...` before `readyok`) gets no `go`, and the search
//   ends in an error, never in the lines of the position the engine fell
//   back on;
// - every `info` line with a score and every `bestmove` is passed on with the
//   id of the search it belongs to; a superseded search's bestmove is not;
// - a search without a clock of its own (infinite, to a depth or a node
//   count) is stopped when it has run `maxSearchMs`;
// - an engine that stops is started again and the page is told; one that
//   does not answer in time is killed, which starts it again.
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// `uciok` and `readyok` must come within this after the start.
export const START_MS = 10000;
// A stopped search must send its bestmove within this.
export const STOP_MS = 5000;
// Allowed beyond the time a search was given, for start-up and overhead.
export const SLACK_MS = 5000;
// A search without a time of its own is stopped after this by default.
export const MAX_SEARCH_MS = 10 * 60 * 1000;
// What the engine says, before `readyok`, of a position it will not take.
const REFUSAL = /^(illegal |game too long|position needs)/;
// More stops than this within the window and the engine is given up.
const MAX_RESTARTS = 5;
const RESTART_WINDOW_MS = 60000;
// Time for `quit` before the process is killed.
const QUIT_MS = 1000;
// The files of the engine's folder that a page's engine gets a copy of.
const SETTINGS_FILES = ['quib.ini', 'book.bin'];

// One `info` line as {depth, multipv, score: {cp} | {mate}, bound, nodes,
// nps, time, pv, wdl}; null for lines without a score and a line.
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = { multipv: 1, pv: [] };
  for (let i = 1; i < words.length; i++) {
    const w = words[i];
    if (['depth', 'seldepth', 'multipv', 'nodes', 'nps', 'time', 'hashfull'].includes(w)) {
      info[w] = Number(words[++i]);
    } else if (w === 'score') {
      const kind = words[++i];
      info.score = { [kind]: Number(words[++i]) };
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
    } else if (w === 'wdl') {
      info.wdl = words.slice(i + 1, i + 4).map(Number);
      i += 3;
    } else if (w === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    } else if (w === 'string') {
      return null;
    }
  }
  return info.score && info.pv.length ? info : null;
}

// One `option` line as {name, type, default, min, max, vars}.
export function parseOption(line) {
  const m = /^option name (.+?) type (\S+)(.*)$/.exec(line.trim());
  if (!m) return null;
  const option = { name: m[1], type: m[2], vars: [] };
  const rest = m[3].trim().split(/\s+/);
  for (let i = 0; i < rest.length; i++) {
    if (rest[i] === 'default') option.default = rest[++i];
    else if (rest[i] === 'min') option.min = Number(rest[++i]);
    else if (rest[i] === 'max') option.max = Number(rest[++i]);
    else if (rest[i] === 'var') option.vars.push(rest[++i]);
  }
  return option;
}

// The `go` line for limits {movetime | wtime, btime, winc, binc | depth |
// infinite}.
export function goCommand(limits) {
  if (limits.infinite) return 'go infinite';
  const parts = ['go'];
  for (const key of ['wtime', 'btime', 'winc', 'binc', 'movestogo', 'movetime', 'depth', 'nodes']) {
    if (limits[key] !== undefined) parts.push(key, String(limits[key]));
  }
  return parts.length > 1 ? parts.join(' ') : 'go infinite';
}

// How long a search with these limits may run: {ms, stop}. A timed search
// that overruns counts as not answering; one without a time (stop: true)
// is then stopped.
function searchBudget(limits, turn, maxSearchMs) {
  if (!limits.infinite && limits.movetime !== undefined) return { ms: limits.movetime + SLACK_MS };
  const clock = turn === 'w' ? limits.wtime : limits.btime;
  if (!limits.infinite && clock !== undefined) return { ms: clock + SLACK_MS };
  return { ms: maxSearchMs, stop: true };
}

// Starts an engine. `onEvent` receives {type: 'ready', name, options,
// restarted}, {type: 'info', req, info}, {type: 'bestmove', req, move,
// ponder, last} and {type: 'error', req, message}.
export function openEngine({ enginePath, settingsDir, onEvent, maxSearchMs = MAX_SEARCH_MS }) {
  const workDir = mkdtempSync(path.join(tmpdir(), 'quib-board-'));
  for (const file of SETTINGS_FILES) {
    const from = path.join(settingsDir, file);
    if (existsSync(from)) copyFileSync(from, path.join(workDir, file));
  }
  const e = {
    proc: null, state: 'starting', name: '', options: new Map(), sent: new Map(),
    current: null, pending: null, newGame: false, timer: null, closing: false,
    restarts: [], buffer: '', last: new Map(), exited: null, refusal: null, readyWaiters: [],
  };

  function send(line) {
    if (e.proc && e.proc.stdin.writable) e.proc.stdin.write(line + '\n');
  }

  function arm(ms, what, onTime = () => notAnswering(what)) {
    clearTimeout(e.timer);
    e.timer = Number.isFinite(ms) ? setTimeout(onTime, ms) : null;
  }

  function notAnswering(what) {
    onEvent({ type: 'error', req: e.current, message: `The engine did not answer ${what}; it is being restarted` });
    e.current = null;
    if (e.proc) e.proc.kill('SIGKILL');
  }

  function start() {
    e.state = 'starting';
    e.options.clear();
    e.sent.clear();
    e.buffer = '';
    // In a process group of its own: a Ctrl-C at the terminal reaches the
    // server, which ends its engines itself (and would otherwise restart
    // the ones the key killed first).
    const proc = spawn(enginePath, [], { cwd: workDir, stdio: ['pipe', 'pipe', 'ignore'], detached: true });
    e.proc = proc;
    e.exited = new Promise((resolve) => proc.on('close', resolve));
    proc.stdin.on('error', () => {});
    proc.stdout.setEncoding('utf8');
    proc.stdout.on('data', (chunk) => {
      e.buffer += chunk;
      const lines = e.buffer.split('\n');
      e.buffer = lines.pop();
      for (const line of lines) onLine(line.replace(/\r$/, ''));
    });
    proc.on('error', (err) => {
      e.state = 'dead';
      wakeReadyWaiters();
      onEvent({ type: 'error', req: null, message: `The engine could not be started (${err.message})` });
    });
    proc.on('close', (code, signal) => onExit(proc, code, signal));
    arm(START_MS, 'at its start');
    send('uci');
  }

  function onLine(line) {
    if (e.state === 'starting') {
      if (line.startsWith('id name ')) e.name = line.slice(8).trim();
      const option = parseOption(line);
      if (option) e.options.set(option.name, option);
      if (line.trim() === 'uciok') send('isready');
      if (line.trim() === 'readyok') becomeReady();
      return;
    }
    if (e.state === 'positioning') {
      const said = /^info string (.*)$/.exec(line.trim());
      if (said && REFUSAL.test(said[1])) e.refusal ??= said[1];
      if (line.trim() === 'readyok') startSearch();
      return;
    }
    if (line.startsWith('info ') && e.current) {
      const info = parseInfo(line);
      if (info) {
        if (info.multipv === 1) e.last.set(e.current.id, info);
        if (!e.current.superseded) onEvent({ type: 'info', req: e.current, info });
      }
    } else if (line.startsWith('bestmove')) {
      finishSearch(line.trim().split(/\s+/));
    }
  }

  function becomeReady() {
    clearTimeout(e.timer);
    e.state = 'idle';
    const restarted = e.restarts.length > 0;
    onEvent({ type: 'ready', name: e.name, options: e.options, restarted });
    wakeReadyWaiters();
    if (e.pending) run(takePending());
  }

  function wakeReadyWaiters() {
    for (const wake of e.readyWaiters.splice(0)) wake();
  }

  function takePending() {
    const req = e.pending;
    e.pending = null;
    return req;
  }

  function finishSearch(words) {
    clearTimeout(e.timer);
    const req = e.current;
    e.current = null;
    e.state = 'idle';
    if (req && !req.superseded) {
      const last = e.last.get(req.id) ?? null;
      onEvent({ type: 'bestmove', req, move: words[1], ponder: words[3], last });
    }
    if (req) e.last.delete(req.id);
    if (e.pending) run(takePending());
  }

  // Sets an option only when its value changes, and only if the engine has it.
  function setOption(name, value) {
    if (!e.options.has(name) || e.sent.get(name) === String(value)) return;
    e.sent.set(name, String(value));
    send(`setoption name ${name} value ${value}`);
  }

  function run(req) {
    if (e.newGame) {
      send('ucinewgame');
      e.newGame = false;
    }
    const multipv = e.options.get('MultiPV');
    if (multipv) setOption('MultiPV', Math.max(1, Math.min(req.multipv ?? 1, multipv.max ?? 1)));
    if (e.options.has('UCI_Elo') && e.options.has('UCI_LimitStrength')) {
      setOption('UCI_LimitStrength', req.elo ? 'true' : 'false');
      if (req.elo) setOption('UCI_Elo', req.elo);
    }
    const moves = req.moves.length ? ` moves ${req.moves.join(' ')}` : '';
    send(`position fen ${req.fen}${moves}`);
    send('isready');
    e.state = 'positioning';
    e.current = req;
    e.refusal = null;
    arm(STOP_MS, 'to its position');
  }

  // The position is set up (or refused): the search starts, unless it was
  // refused, stopped or superseded meanwhile.
  function startSearch() {
    clearTimeout(e.timer);
    const req = e.current;
    if (e.refusal || req.superseded || req.stopSent) {
      e.current = null;
      e.state = 'idle';
      if (e.refusal && !req.superseded) {
        onEvent({ type: 'error', req, message: `${e.name || 'The engine'} refused the position (${e.refusal})` });
      }
      if (e.pending) run(takePending());
      return;
    }
    send(goCommand(req.limits));
    e.state = 'searching';
    const budget = searchBudget(req.limits, req.turn, maxSearchMs);
    if (budget.stop) arm(budget.ms, '', stopCurrent);
    else arm(budget.ms, 'within the time of its search');
  }

  function stopCurrent() {
    if (!e.current || e.current.stopSent) return;
    e.current.stopSent = true;
    if (e.state !== 'searching') return;
    send('stop');
    arm(STOP_MS, 'to stop');
  }

  function onExit(proc, code, signal) {
    if (proc !== e.proc) return;
    clearTimeout(e.timer);
    e.proc = null;
    if (e.closing || e.state === 'dead') return;
    const lost = e.current;
    e.current = null;
    e.pending = null;
    const now = Date.now();
    e.restarts = e.restarts.filter((t) => now - t < RESTART_WINDOW_MS);
    e.restarts.push(now);
    const how = signal ? `signal ${signal}` : `code ${code}`;
    if (e.restarts.length > MAX_RESTARTS) {
      e.state = 'dead';
      wakeReadyWaiters();
      onEvent({ type: 'error', req: lost, message: `The engine keeps stopping (${how}); reload the page to try again` });
      return;
    }
    onEvent({ type: 'error', req: lost, message: `The engine stopped (${how}); it is being restarted` });
    start();
  }

  start();

  return {
    get pid() { return e.proc?.pid; },
    get state() { return e.state; },
    get options() { return e.options; },
    // A search runs, is being set up or waits for its turn.
    get busy() { return e.pending !== null || e.state === 'positioning' || e.state === 'searching'; },

    // Resolves once the engine has declared itself (or could not start).
    whenReady() {
      if (e.state !== 'starting') return Promise.resolve();
      return new Promise((resolve) => e.readyWaiters.push(resolve));
    },

    // Searches req = {id, fen, moves, turn, limits, multipv, elo}; a search
    // running is stopped first and its bestmove dropped.
    search(req) {
      if (e.state === 'dead') {
        onEvent({ type: 'error', req, message: 'The engine is not running; reload the page' });
        return;
      }
      if (e.state === 'searching' || e.state === 'positioning') {
        e.current.superseded = true;
        stopCurrent();
      }
      if (e.state === 'idle') run(req);
      else e.pending = req;
    },

    // Stops the running search; its bestmove still comes.
    stop() {
      e.pending = null;
      stopCurrent();
    },

    // The next search starts a new game (the engine clears what it learnt).
    newGame() {
      e.newGame = true;
    },

    // Ends the engine (`quit`, then a kill) and removes its folder.
    async close() {
      e.closing = true;
      clearTimeout(e.timer);
      wakeReadyWaiters();
      if (e.proc) {
        const proc = e.proc;
        send('quit');
        const kill = setTimeout(() => proc.kill('SIGKILL'), QUIT_MS);
        await e.exited;
        clearTimeout(kill);
      }
      rmSync(workDir, { recursive: true, force: true });
    },

    // For the last moment of the server's life: no waiting.
    killNow() {
      e.closing = true;
      if (e.proc) e.proc.kill('SIGKILL');
      rmSync(workDir, { recursive: true, force: true });
    },
  };
}
