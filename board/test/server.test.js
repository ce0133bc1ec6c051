// The server: the page's messages reach the engine and its lines come back
// in SAN; bad positions, limits, strengths and messages are refused and
// change nothing; engines are few, lent to the pages that search and ended
// when idle; files outside the page are not served; the command listens on
// the loopback address only, moves to another port when its own is taken,
// and ends with its engines on Ctrl-C and SIGTERM.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { startServer } from '../server.js';
import { parseOption } from '../uci.js';
import { BOARD, ELO_OPTIONS, ENGINE, SETTINGS, alive, childrenOf, client, fakeEngine, processesOf, until } from './helpers.js';

let board;
before(async () => { board = await startServer({ port: 0 }); });
after(() => board.close());

async function page() {
  const c = client(board.port);
  await c.opened;
  c.engine = await c.next((m) => m.type === 'engine', 'engine message');
  return c;
}

test('a search goes to the engine; its lines and move come back in SAN', async () => {
  const c = await page();
  c.send({ type: 'search', id: 7, moves: ['e2e4', 'e7e5'], limits: { movetime: 300 }, multipv: 2 });
  const best = await c.next((m) => m.type === 'bestmove', 'bestmove');
  assert.equal(best.id, 7);
  assert.match(best.move, /^[a-h][1-8][a-h][1-8]$/);
  assert.match(best.san, /^[NBRQKO]|^[a-h]/);
  const infos = c.seen.filter((m) => m.type === 'info');
  assert.ok(infos.some((m) => m.multipv === 2));
  for (const info of infos) {
    assert.equal(info.turn, 'w');
    assert.equal(info.san.length, info.pv.length, JSON.stringify(info));
  }
  c.close();
});

test('bad positions, limits and strengths are refused with a message', async () => {
  const c = await page();
  const { min, max } = c.engine.strength;
  const cases = [
    [{ fen: '8/8/8/8/8/8/8/8 w - - 0 1', moves: [] }, /Illegal FEN.*no king/],
    [{ fen: 'P3k3/8/8/8/8/8/8/4K3 w - - 0 1', moves: [] }, /Illegal FEN.*pawn stands on a8/],
    // Cleaned as the page cleans them: no castling without the rook, no
    // en passant without the pawn that passed.
    [{ fen: '4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1', moves: ['e1c1'] }, /Illegal move e1c1/],
    [{ fen: 'rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1', moves: ['d4e3'] }, /Illegal move d4e3/],
    [{ fen: '4k3/8/8/8/8/8/8/R3K3 b - - 0 1', moves: ['e8e7', 'a1a9'] }, /Illegal move a1a9/],
    [{ moves: ['e2e5'] }, /Illegal move e2e5/],
    [{ moves: ['e2e4q'] }, /Illegal move e2e4q/],
    [{ moves: 'e2e4' }, /moves must be a list/],
    [{ moves: [], limits: { movetime: -5 } }, /time per move must be from 0/],
    [{ moves: [], limits: { movetime: 3600 * 1000 } }, /time per move must be from 0/],
    [{ moves: [], limits: {} }, /no limit/],
    [{ moves: [], elo: min - 1 }, new RegExp(`strength must be from ${min} to ${max}`)],
    [{ moves: [], elo: max + 1 }, /strength must be from/],
    [{ moves: [], elo: 'strong' }, /strength must be from/],
  ];
  for (const [i, [fields, message]] of cases.entries()) {
    c.send({ type: 'search', id: 100 + i, limits: { depth: 2 }, ...fields });
    const reply = await c.next((m) => m.id === 100 + i, `reply ${i}`);
    assert.equal(reply.type, 'error', JSON.stringify(fields));
    assert.match(reply.message, message);
  }
  // A message too long closes its own socket only.
  const long = client(board.port);
  await long.opened;
  const closed = new Promise((resolve) => long.ws.once('close', resolve));
  long.ws.send('x'.repeat(1024 * 1024));
  assert.equal(await closed, 1009);
  c.ws.send('not json');
  assert.match((await c.next((m) => m.type === 'error' && m.id === null)).message, /not JSON/);
  for (const text of ['null', '7', '"search"', '[1]']) {
    c.ws.send(text);
    assert.match((await c.next((m) => m.type === 'error' && /not a JSON object/.test(m.message))).message, /object/, text);
  }
  c.send({ type: 'launch' });
  assert.match((await c.next((m) => m.type === 'error' && m.id === null)).message, /Unknown message/);
  // Nothing of that reached the engine: it still answers a good search.
  c.send({ type: 'search', id: 200, moves: [], limits: { depth: 3 }, elo: max });
  assert.equal((await c.next((m) => m.type === 'bestmove')).id, 200);
  assert.equal(c.seen.filter((m) => m.type === 'bestmove' || m.type === 'info').every((m) => m.id === 200), true);
  c.close();
});

test('the page and its modules are served, nothing else', async () => {
  const url = (p) => `http://127.0.0.1:${board.port}${p}`;
  for (const p of ['/', '/web/app.js', '/web/rules.js', '/lib/chessground/dist/chessground.js',
    '/lib/chessground/assets/chessground.base.css', '/lib/chess.js/chess.js']) {
    assert.equal((await fetch(url(p))).status, 200, p);
  }
  assert.match((await fetch(url('/web/app.js'))).headers.get('content-type'), /javascript/);
  for (const p of ['/server.js', '/web/../server.js', '/web/%2e%2e/server.js', '/lib/chess.js/%2e%2e/%2e%2e/package.json',
    '/lib/chessground/%2e%2e/ws/package.json', '/web/', '/web/%E0%A4%A', '/nothing']) {
    assert.equal((await fetch(url(p))).status, 404, p);
  }
  assert.equal((await fetch(url('/'), { method: 'POST' })).status, 404);
});

test('a page of another site may not open an engine', async () => {
  const { WebSocket } = await import('ws');
  const foreign = new WebSocket(`ws://127.0.0.1:${board.port}/ws`, { origin: 'http://example.com' });
  const error = await new Promise((resolve) => foreign.once('error', resolve));
  assert.match(error.message, /403/);
});

test('the strengths offered and taken are those the engine declares', async (t) => {
  // Quib's own range, as its option line gives it.
  const uci = spawn(ENGINE, [], { cwd: SETTINGS, stdio: ['pipe', 'pipe', 'ignore'] });
  let said = '';
  uci.stdout.on('data', (d) => { said += d; });
  uci.stdin.end('uci\nquit\n');
  await new Promise((resolve) => uci.once('close', resolve));
  const declared = parseOption(said.split('\n').find((l) => l.startsWith('option name UCI_Elo ')));
  const quib = await page();
  assert.deepEqual(quib.engine.strength, { min: declared.min, max: declared.max, default: Number(declared.default) });
  assert.equal(quib.engine.multipvMax, 5);
  quib.close();

  const weak = fakeEngine({ name: 'Weak', options: ELO_OPTIONS, onGo: ['bestmove e2e4'] });
  const noLevels = fakeEngine({ name: 'Plain', onGo: ['bestmove e2e4'] });
  const servers = [];
  t.after(async () => {
    await Promise.all(servers.map((s) => s.close()));
    weak.remove();
    noLevels.remove();
  });
  for (const fake of [weak, noLevels]) servers.push(await startServer({ port: 0, enginePath: fake.path, settingsDir: fake.dir }));
  const c = client(servers[0].port);
  const offered = await c.next((m) => m.type === 'engine');
  assert.deepEqual(offered.strength, { min: 800, max: 2800, default: 1500 });
  assert.equal(offered.multipvMax, 1);
  c.send({ type: 'search', id: 1, limits: { movetime: 50 }, elo: 800 });
  assert.equal((await c.next((m) => m.id === 1)).type, 'bestmove');
  c.send({ type: 'search', id: 2, limits: { movetime: 50 }, elo: 2900 });
  assert.match((await c.next((m) => m.id === 2)).message, /from 800 to 2800/);
  assert.ok(weak.commands().includes('setoption name UCI_Elo value 800'));
  assert.ok(!weak.commands().some((l) => l.includes('2900')));
  c.close();
  const plain = client(servers[1].port);
  assert.equal((await plain.next((m) => m.type === 'engine')).strength, null);
  plain.send({ type: 'search', id: 1, limits: { movetime: 50 }, elo: 1500 });
  assert.match((await plain.next((m) => m.id === 1)).message, /declares no strength/);
  plain.close();
});

test('a few engines serve many pages: lent to those that search, ended when idle', async (t) => {
  const fake = fakeEngine({ onGo: ['info depth 1 score cp 0 pv e2e4'], onStop: ['bestmove e2e4'] });
  const small = await startServer({ port: 0, enginePath: fake.path, settingsDir: fake.dir, maxEngines: 2, idleMs: 500 });
  t.after(async () => {
    await small.close();
    fake.remove();
  });
  const engines = () => processesOf(fake.path).length;
  const pages = Array.from({ length: 6 }, () => client(small.port));
  await Promise.all(pages.map((p) => p.next((m) => m.type === 'engine', 'engine message')));
  assert.ok(engines() <= 1, 'an engine only to learn what engines offer');
  const search = (p, id) => p.send({ type: 'search', id, limits: { infinite: true } });
  search(pages[0], 1);
  search(pages[1], 2);
  await pages[0].next((m) => m.id === 1 && m.type === 'info');
  await pages[1].next((m) => m.id === 2 && m.type === 'info');
  search(pages[2], 3);
  assert.match((await pages[2].next((m) => m.id === 3)).message, /All 2 engines of this board are searching/);
  // A page that has stopped lends its engine to the next that searches.
  pages[0].send({ type: 'stop' });
  await pages[0].next((m) => m.id === 1 && m.type === 'bestmove');
  search(pages[2], 4);
  await pages[2].next((m) => m.id === 4 && m.type === 'info');
  assert.equal(engines(), 2);
  search(pages[0], 5);
  assert.match((await pages[0].next((m) => m.id === 5)).message, /All 2 engines/);
  // Engines that search nothing for a while are ended; a search starts one again.
  pages[1].send({ type: 'stop' });
  pages[2].send({ type: 'stop' });
  assert.ok(await until(() => engines() === 0), 'the idle engines are ended');
  search(pages[3], 6);
  await pages[3].next((m) => m.id === 6 && m.type === 'info');
  assert.equal(engines(), 1);
  for (const p of pages) p.close();
  assert.ok(await until(() => engines() === 0), 'closed pages leave no engine');
});

// The addresses of the listening TCP sockets of a process, from /proc.
function listeningAddresses(pid) {
  const inodes = new Set();
  for (const fd of readdirSync(`/proc/${pid}/fd`)) {
    try {
      const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
      if (m) inodes.add(m[1]);
    } catch { /* closed meanwhile */ }
  }
  const found = [];
  for (const table of ['tcp', 'tcp6']) {
    for (const line of readFileSync(`/proc/net/${table}`, 'utf8').split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 9 && f[3] === '0A' && inodes.has(f[9])) found.push(f[1].split(':')[0]);
    }
  }
  return found;
}

// Runs the command with its port taken; resolves with the process, its
// port and its first line.
async function startCommand(takenPort) {
  const proc = spawn(process.execPath, [path.join(BOARD, 'server.js'), '--port', String(takenPort)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const line = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    proc.once('exit', (code) => reject(new Error(`server ended with ${code}`)));
  });
  const port = Number(/http:\/\/127\.0\.0\.1:(\d+)\//.exec(line)?.[1]);
  return { proc, port, line };
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  test(`the command listens on loopback only, takes a free port and ends its engines on ${signal}`, async () => {
    const blocker = createServer();
    await new Promise((resolve) => blocker.listen(0, '127.0.0.1', resolve));
    const taken = blocker.address().port;
    const { proc, port, line } = await startCommand(taken);
    try {
      assert.ok(port && port !== taken, line);
      const addresses = listeningAddresses(proc.pid);
      assert.deepEqual(addresses, ['0100007F'], 'one listening socket, on 127.0.0.1');
      const pages = [client(port), client(port)];
      await Promise.all(pages.map((c) => c.next((m) => m.type === 'engine')));
      pages.forEach((c, id) => c.send({ type: 'search', id, limits: { infinite: true } }));
      await Promise.all(pages.map((c, id) => c.next((m) => m.id === id && m.type === 'info')));
      const engines = childrenOf(proc.pid);
      assert.equal(engines.length, 2, 'an engine for each page that searches');
      const exited = new Promise((resolve) => proc.once('exit', (code, sig) => resolve({ code, sig })));
      proc.kill(signal);
      assert.deepEqual(await exited, { code: 0, sig: null });
      assert.ok(await until(() => engines.every((pid) => !alive(pid))), 'no engine left');
    } finally {
      if (alive(proc.pid)) proc.kill('SIGKILL');
      blocker.close();
    }
  });
}
