// The board's local server: serves the page and its modules, and speaks for
// each open page to an engine over a WebSocket (/ws). It listens on the
// loopback address only. Messages are JSON objects with a `type`:
//   page -> server: search {id, fen, moves, limits, multipv, elo}, stop, newgame
//   server -> page: engine {name, strength, multipvMax, maxSearchMs, restarted},
//                   info {id, multipv, depth, score, pv, san, turn, ...},
//                   bestmove {id, move, san, last}, error {id, message}
// Every position is cleaned or refused before it reaches the engine (the
// page's own rules module), and every setting is checked against what the
// engine declares; a bad request is answered with an error and changes
// nothing. Engines are few: a page gets one for its first search, at most
// `maxEngines` run at once (an idle page's engine is taken for another page
// when none is free), and a page's engine that has searched nothing for
// `idleMs` is ended; the page's next search starts one again.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { MAX_SEARCH_MS, openEngine } from './uci.js';
import { START_FEN, cleanFen, positionAfter, sanLine, uciOf } from './web/rules.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '..');
export const HOST = '127.0.0.1';
export const DEFAULT_PORT = 8080;
// How many ports after the one asked for are tried when it is taken.
const PORT_TRIES = 20;
// The most lines a page may ask for, and the bounds of a search's limits.
const MAX_MULTIPV = 5;
const MAX_CLOCK_MS = 24 * 3600 * 1000;
const MAX_DEPTH = 99;
const MAX_MESSAGE_BYTES = 256 * 1024;
// Engines running at once, and how long a page's engine may sit unused.
export const MAX_ENGINES = 4;
export const IDLE_MS = 2 * 60 * 1000;

// URL prefixes and the folders they serve; nothing else is reachable.
const ROOTS = [
  ['/web/', path.join(HERE, 'web')],
  ['/lib/chessground/', path.join(HERE, 'node_modules/chessground')],
  ['/lib/chess.js/', path.join(HERE, 'node_modules/chess.js/dist/esm')],
];
const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.map': 'application/json', '.ico': 'image/x-icon',
};

function fileFor(urlPath) {
  if (urlPath === '/' || urlPath === '/index.html') return path.join(HERE, 'web/index.html');
  for (const [prefix, root] of ROOTS) {
    if (!urlPath.startsWith(prefix)) continue;
    const file = path.resolve(root, '.' + decodeURIComponent(urlPath.slice(prefix.length - 1)));
    return file.startsWith(root + path.sep) ? file : null;
  }
  return null;
}

function serveFile(req, res) {
  let size = -1;
  let file = null;
  try {
    if (req.method === 'GET' || req.method === 'HEAD') file = fileFor(new URL(req.url, 'http://x').pathname);
    const stat = file ? statSync(file) : null;
    if (stat?.isFile()) size = stat.size;
  } catch {
    size = -1; // a missing file, or a path that does not decode
  }
  if (size < 0) {
    res.writeHead(404, { 'content-type': 'text/plain' }).end('Not found\n');
    return;
  }
  res.writeHead(200, {
    'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
    'content-length': size, 'cache-control': 'no-cache',
  });
  if (req.method === 'HEAD') res.end();
  // A file that goes or cannot be read once the headers are out cuts the answer short.
  else createReadStream(file).on('error', () => res.destroy()).pipe(res);
}

// Every request is answered, whatever it holds: a fault in its handling
// is the server's error, not the end of the server.
function serveRequest(req, res) {
  try {
    serveFile(req, res);
  } catch {
    if (!res.headersSent) res.writeHead(500, { 'content-type': 'text/plain' }).end('Server error\n');
    else res.destroy();
  }
}

// Refuses an upgrade on its raw socket, which has no HTTP response.
function refuseUpgrade(socket, status) {
  if (socket.writable) socket.end(`HTTP/1.1 ${status}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
  else socket.destroy();
}

// The path of a request's URL, or null when the URL does not parse.
function pathOf(url) {
  try {
    return new URL(url, 'http://x').pathname;
  } catch {
    return null;
  }
}

function whole(value, min, max) {
  const n = Number(value);
  return Number.isInteger(n) && n >= min && n <= max ? n : undefined;
}

// The limits a page may ask for, each checked; unknown keys are dropped.
// A fixed time per move may not pass the longest search the server allows.
function cleanLimits(limits = {}, maxSearchMs) {
  if (limits.infinite) return { infinite: true };
  const out = {};
  for (const key of ['wtime', 'btime', 'winc', 'binc']) {
    const n = whole(limits[key], 0, MAX_CLOCK_MS);
    if (n !== undefined) out[key] = n;
  }
  if (limits.movetime !== undefined) {
    out.movetime = whole(limits.movetime, 0, maxSearchMs);
    if (out.movetime === undefined) throw new Error(`The time per move must be from 0 to ${maxSearchMs} ms`);
  }
  const depth = whole(limits.depth, 1, MAX_DEPTH);
  if (depth !== undefined) out.depth = depth;
  if (Object.keys(out).length === 0) throw new Error('The search has no limit');
  return out;
}

// The strength asked for, within what the engine declares; undefined for
// full strength.
function cleanElo(elo, options) {
  if (elo === undefined || elo === null) return undefined;
  const declared = options.get('UCI_Elo');
  if (!declared || !options.has('UCI_LimitStrength')) throw new Error('The engine declares no strength to choose');
  const n = whole(elo, declared.min, declared.max);
  if (n === undefined) throw new Error(`The strength must be from ${declared.min} to ${declared.max} Elo`);
  return n;
}

// What the page is told about the engine.
function engineMessage({ name, options }, restarted, maxSearchMs) {
  const elo = options.get('UCI_Elo');
  const limit = options.get('UCI_LimitStrength');
  const multipv = options.get('MultiPV');
  return {
    type: 'engine', name, restarted, maxSearchMs,
    strength: elo && limit ? { min: elo.min, max: elo.max, default: Number(elo.default) } : null,
    multipvMax: Math.min(MAX_MULTIPV, multipv?.max ?? 1),
  };
}

function toPage(event) {
  const id = event.req?.id ?? null;
  if (event.type === 'error') return { type: 'error', id, message: event.message };
  if (event.type === 'info') {
    const { info, req } = event;
    return { type: 'info', id, turn: req.turn, ...info, san: sanLine(req.after, info.pv) };
  }
  const san = sanLine(event.req.after, [event.move])[0] ?? null;
  return { type: 'bestmove', id, move: event.move, san, turn: event.req.turn, last: event.last };
}

// The search a page asks for, checked: the cleaned start position, the
// moves as played on it, the limits and lines within bounds.
function searchRequest(msg, options, maxSearchMs) {
  const fen = cleanFen(msg.fen || START_FEN).fen;
  const game = positionAfter(fen, msg.moves);
  return {
    id: msg.id, fen, moves: game.history({ verbose: true }).map(uciOf), after: game.fen(), turn: game.turn(),
    limits: cleanLimits(msg.limits, maxSearchMs), multipv: whole(msg.multipv, 1, MAX_MULTIPV) ?? 1,
    elo: cleanElo(msg.elo, options),
  };
}

// The engines of one server: at most `max` processes, each lent to one page.
function enginePool(max) {
  // `declared`: the first engine's name and options, which every page is
  // told; `declaring`: the page whose engine is starting to learn them.
  const pool = { live: new Set(), sessions: new Set(), declared: null, declaring: null };

  // The page's engine, or a new one: when all are taken, the engine of the
  // page that has waited longest without a search is ended for it. Throws
  // when every engine is searching.
  pool.engineFor = async (session) => {
    while (!session.engine) {
      if (pool.live.size < max) {
        const engine = session.open();
        session.engine = engine;
        pool.live.add(engine);
        break;
      }
      const idle = [...pool.sessions].filter((s) => s !== session && s.engine && !s.engine.busy);
      if (idle.length === 0) throw new Error(`All ${max} engines of this board are searching for other pages; try again in a moment`);
      idle.sort((a, b) => a.lastSearch - b.lastSearch);
      await pool.release(idle[0]);
    }
    return session.engine;
  };

  // Ends a page's engine; the page gets another one for its next search.
  pool.release = async (session) => {
    const engine = session.engine;
    if (pool.declaring === session) pool.declaring = null;
    if (!engine) return;
    session.engine = null;
    try {
      await engine.close();
    } catch {
      // An engine folder that will not go away leaves the engine ended all the same.
    } finally {
      pool.live.delete(engine);
    }
  };
  return pool;
}

// One page's session: its messages, in order, and its engine when it has one.
function openSession(ws, { pool, enginePath, settingsDir, idleMs, maxSearchMs }) {
  const send = (msg) => { if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(msg)); };
  const session = { engine: null, told: false, lastSearch: Date.now(), idleTimer: null, queue: Promise.resolve() };
  pool.sessions.add(session);

  const tell = (declaration, restarted) => {
    session.told = true;
    send(engineMessage(declaration, restarted, maxSearchMs));
  };
  const onEvent = (engine, event) => {
    if (engine !== session.engine) return;
    if (event.type !== 'ready') {
      send(toPage(event));
      if (engine.state === 'dead') pool.release(session); // the next search tries a new one
      return;
    }
    if (!pool.declared) {
      pool.declared = { name: event.name, options: event.options };
      for (const other of pool.sessions) if (!other.told) other.tell(pool.declared, false);
    }
    if (!session.told || event.restarted) tell(event, event.restarted);
  };
  session.tell = tell;
  session.open = () => {
    const engine = openEngine({ enginePath, settingsDir, maxSearchMs, onEvent: (event) => onEvent(engine, event) });
    return engine;
  };

  // The engine goes when it has searched nothing for idleMs.
  const watchIdle = () => {
    clearTimeout(session.idleTimer);
    session.idleTimer = setTimeout(() => {
      if (session.engine?.busy) watchIdle();
      else pool.release(session);
    }, idleMs);
  };

  async function handle(msg) {
    if (msg.type === 'search') {
      session.lastSearch = Date.now();
      // The engine may be lent to another page while it starts; then again.
      let engine = null;
      while (!engine || session.engine !== engine) {
        engine = await pool.engineFor(session);
        await engine.whenReady();
      }
      engine.search(searchRequest(msg, engine.options, maxSearchMs));
      watchIdle();
    } else if (msg.type === 'stop') {
      session.engine?.stop();
    } else if (msg.type === 'newgame') {
      session.engine?.newGame();
    } else {
      throw new Error(`Unknown message ${JSON.stringify(msg.type)}`);
    }
  }

  // A bad frame (one too long, say) closes the socket after this event.
  ws.on('error', () => {});
  ws.on('message', (data) => {
    let msg = null;
    try {
      msg = JSON.parse(String(data));
    } catch {
      send({ type: 'error', id: null, message: 'The message is not JSON' });
      return;
    }
    if (msg === null || typeof msg !== 'object' || Array.isArray(msg)) {
      send({ type: 'error', id: null, message: 'The message is not a JSON object' });
      return;
    }
    session.queue = session.queue
      .then(() => handle(msg))
      .catch((e) => send({ type: 'error', id: msg?.id ?? null, message: e.message }));
  });
  ws.on('close', () => {
    clearTimeout(session.idleTimer);
    pool.sessions.delete(session);
    session.queue = session.queue.then(() => pool.release(session));
  });

  // The first engine declares what the engines offer; until it has, the
  // pages that come are told when it does.
  if (pool.declared) {
    tell(pool.declared, false);
  } else if (!pool.declaring) {
    pool.declaring = session;
    pool.engineFor(session).catch(() => {});
  }
}

// A browser page may only connect from this server's own address (a page
// of another site must not reach the engine); tools without an Origin may.
function sameOrigin(info, port) {
  const origin = info.origin;
  return !origin || origin === `http://${HOST}:${port}` || origin === `http://localhost:${port}`;
}

function listenFrom(server, port, tries) {
  return new Promise((resolve, reject) => {
    const attempt = (p, left) => {
      const onError = (err) => {
        server.off('listening', onListening);
        if (err.code === 'EADDRINUSE' && left > 1 && p !== 0) attempt(p + 1, left - 1);
        else reject(err);
      };
      const onListening = () => {
        server.off('error', onError);
        resolve(server.address().port);
      };
      server.once('error', onError);
      server.once('listening', onListening);
      server.listen(p, HOST);
    };
    attempt(port, tries);
  });
}

// Starts the server; resolves to {port, engines (the running ones), close()}.
export async function startServer({
  port = DEFAULT_PORT,
  enginePath = process.env.QUIB_ENGINE || path.join(REPO, 'build/quib'),
  settingsDir = path.join(REPO, 'play'),
  maxEngines = MAX_ENGINES,
  idleMs = IDLE_MS,
  maxSearchMs = MAX_SEARCH_MS,
} = {}) {
  const pool = enginePool(maxEngines);
  const http = createServer(serveRequest);
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  let bound = 0;
  const openPage = (ws) => {
    try {
      openSession(ws, { pool, enginePath, settingsDir, idleMs, maxSearchMs });
    } catch {
      ws.close(1011, 'The server could not open a session');
    }
  };
  // An upgrade is refused with 400 when its URL does not parse, 403 when it
  // is not for /ws from this server's pages; the socket library refuses a
  // bad handshake itself. A client that drops its socket ends only that socket.
  http.on('upgrade', (req, socket, head) => {
    socket.on('error', () => socket.destroy());
    const urlPath = pathOf(req.url);
    if (urlPath === null) return refuseUpgrade(socket, '400 Bad Request');
    if (urlPath !== '/ws' || !sameOrigin({ origin: req.headers.origin }, bound)) return refuseUpgrade(socket, '403 Forbidden');
    try {
      wss.handleUpgrade(req, socket, head, openPage);
    } catch {
      refuseUpgrade(socket, '400 Bad Request');
    }
  });
  bound = await listenFrom(http, port, PORT_TRIES);
  return {
    port: bound,
    engines: pool.live,
    async close() {
      for (const ws of wss.clients) ws.terminate();
      await Promise.all([...pool.sessions].map((session) => pool.release(session)));
      await Promise.all([...pool.live].map((engine) => engine.close()));
      await new Promise((resolve) => http.close(resolve));
    },
    killNow() {
      for (const engine of pool.live) engine.killNow();
    },
  };
}

// The value after a flag on the command line, a whole number within bounds.
function flagValue(argv, flag, fallback, min, max) {
  const i = argv.indexOf(flag);
  if (i < 0) return fallback;
  const n = whole(argv[i + 1], min, max);
  if (n === undefined) {
    console.error('usage: server.js [--port N] [--engines N]');
    process.exit(2);
  }
  return n;
}

async function main() {
  const argv = process.argv.slice(2);
  const board = await startServer({
    port: flagValue(argv, '--port', DEFAULT_PORT, 0, 65535),
    maxEngines: flagValue(argv, '--engines', MAX_ENGINES, 1, 64),
  });
  console.log(`Quib board: http://${HOST}:${board.port}/  (Ctrl-C ends it)`);
  let ending = false;
  const end = async () => {
    if (ending) return;
    ending = true;
    await board.close();
    process.exit(0);
  };
  process.on('SIGINT', end);
  process.on('SIGTERM', end);
  // Whatever ends the server, no engine outlives it.
  process.on('exit', () => board.killNow());
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(`Quib board: ${err.message}`);
    process.exit(1);
  });
}
