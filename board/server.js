// The board's local server: serves the page and its modules, and gives each
// open page an engine of its own over a WebSocket (/ws). It listens on the
// loopback address only. Messages are JSON objects with a `type`:
//   page -> server: search {id, fen, moves, limits, multipv, elo}, stop, newgame
//   server -> page: engine {name, strength, multipvMax, restarted},
//                   info {id, multipv, depth, score, pv, san, turn, ...},
//                   bestmove {id, move, san, last}, error {id, message}
// Every position is checked before it reaches the engine; a bad one is
// answered with an error and changes nothing.
import { createServer } from 'node:http';
import { createReadStream, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { openEngine } from './uci.js';
import { START_FEN, gameFromFen, positionAfter, sanLine } from './web/rules.js';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '..');
export const HOST = '127.0.0.1';
export const DEFAULT_PORT = 8080;
// How many ports after the one asked for are tried when it is taken.
const PORT_TRIES = 20;
// The most lines a page may ask for, and the bounds of a search's limits.
const MAX_MULTIPV = 5;
const MAX_MS = 24 * 3600 * 1000;
const MAX_DEPTH = 99;
const MAX_ELO = 4000;
const MAX_MESSAGE_BYTES = 256 * 1024;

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
  else createReadStream(file).pipe(res);
}

function whole(value, min, max) {
  const n = Number(value);
  return Number.isInteger(n) && n >= min && n <= max ? n : undefined;
}

// The limits a page may ask for, each checked; unknown keys are dropped.
function cleanLimits(limits = {}) {
  if (limits.infinite) return { infinite: true };
  const out = {};
  for (const key of ['wtime', 'btime', 'winc', 'binc', 'movetime']) {
    const n = whole(limits[key], 0, MAX_MS);
    if (n !== undefined) out[key] = n;
  }
  const depth = whole(limits.depth, 1, MAX_DEPTH);
  if (depth !== undefined) out.depth = depth;
  if (Object.keys(out).length === 0) throw new Error('The search has no limit');
  return out;
}

// What the page is told about the engine once it is ready.
function engineMessage(event) {
  const elo = event.options.get('UCI_Elo');
  const limit = event.options.get('UCI_LimitStrength');
  const multipv = event.options.get('MultiPV');
  return {
    type: 'engine', name: event.name, restarted: event.restarted,
    strength: elo && limit ? { min: elo.min, max: elo.max, default: Number(elo.default) } : null,
    multipvMax: Math.min(MAX_MULTIPV, multipv?.max ?? 1),
  };
}

function toPage(event) {
  const id = event.req?.id ?? null;
  if (event.type === 'ready') return engineMessage(event);
  if (event.type === 'error') return { type: 'error', id, message: event.message };
  if (event.type === 'info') {
    const { info, req } = event;
    return { type: 'info', id, turn: req.turn, ...info, san: sanLine(req.after, info.pv) };
  }
  const san = sanLine(event.req.after, [event.move])[0] ?? null;
  return { type: 'bestmove', id, move: event.move, san, turn: event.req.turn, last: event.last };
}

// One page's session: its engine and the messages both ways.
function openSession(ws, options, sessions) {
  const send = (msg) => { if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(msg)); };
  const engine = openEngine({ ...options, onEvent: (event) => send(toPage(event)) });
  sessions.add(engine);
  // A bad frame (one too long, say) closes the socket after this event.
  ws.on('error', () => {});
  ws.on('message', (data) => {
    let msg = null;
    try {
      msg = JSON.parse(String(data));
      if (msg.type === 'search') {
        const fen = gameFromFen(msg.fen || START_FEN).fen();
        const game = positionAfter(fen, msg.moves);
        const limits = cleanLimits(msg.limits);
        engine.search({
          id: msg.id, fen, moves: msg.moves ?? [], after: game.fen(), turn: game.turn(), limits,
          multipv: whole(msg.multipv, 1, MAX_MULTIPV) ?? 1, elo: whole(msg.elo, 1, MAX_ELO),
        });
      } else if (msg.type === 'stop') {
        engine.stop();
      } else if (msg.type === 'newgame') {
        engine.newGame();
      } else {
        throw new Error(`Unknown message ${JSON.stringify(msg.type)}`);
      }
    } catch (e) {
      send({ type: 'error', id: msg?.id ?? null, message: e instanceof SyntaxError ? 'The message is not JSON' : e.message });
    }
  });
  ws.on('close', () => {
    sessions.delete(engine);
    engine.close();
  });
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

// Starts the server; resolves to {port, sessions, close()}.
export async function startServer({
  port = DEFAULT_PORT,
  enginePath = process.env.QUIB_ENGINE || path.join(REPO, 'build/quib'),
  settingsDir = path.join(REPO, 'play'),
} = {}) {
  const sessions = new Set();
  const http = createServer(serveFile);
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_MESSAGE_BYTES });
  let bound = 0;
  http.on('upgrade', (req, socket, head) => {
    if (new URL(req.url, 'http://x').pathname !== '/ws' || !sameOrigin({ origin: req.headers.origin }, bound)) {
      socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => openSession(ws, { enginePath, settingsDir }, sessions));
  });
  bound = await listenFrom(http, port, PORT_TRIES);
  return {
    port: bound,
    sessions,
    async close() {
      for (const ws of wss.clients) ws.terminate();
      await Promise.all([...sessions].map((engine) => engine.close()));
      sessions.clear();
      await new Promise((resolve) => http.close(resolve));
    },
    killNow() {
      for (const engine of sessions) engine.killNow();
    },
  };
}

function portArgument(argv) {
  const i = argv.indexOf('--port');
  if (i < 0) return DEFAULT_PORT;
  const port = whole(argv[i + 1], 0, 65535);
  if (port === undefined) {
    console.error('usage: server.js [--port N]');
    process.exit(2);
  }
  return port;
}

async function main() {
  const board = await startServer({ port: portArgument(process.argv.slice(2)) });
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
