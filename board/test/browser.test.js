// The page in a real headless browser, against the real engine or a
// stand-in that shows one behaviour: playing with the engine's thinking
// hidden; a played game exported whole; analysis that can be stopped and
// ends by itself; set-up positions cleaned as on the server; an engine's
// refusal shown as an error; the server outliving malformed requests; a loaded game's comments and variations, the
// board usable while its graph is built, moves off the line as variations;
// a few engines for many pages. Screenshots land in test/artefacts/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startServer } from '../server.js';
import { parsePgn } from '../web/pgn.js';
import { cleanFen, positionAfter } from '../web/rules.js';
import { mainLine } from '../web/tree.js';
import { FEN_CASES } from './fen-cases.js';
import { ELO_OPTIONS, fakeEngine, processesOf, until } from './helpers.js';

const ARTEFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), 'artefacts');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
// How long a test waits for the page to show what it expects.
const WAIT_MS = 30000;
// The page's fonts: DejaVu and Liberation, as on a plain Debian machine, so
// that its layout does not change with the fonts other packages bring (with
// TeX's Latin Modern installed, a click of the export test's game fell on a
// page still laying itself out).
const FONT_DIRS = ['/usr/share/fonts/truetype/dejavu', '/usr/share/fonts/truetype/liberation'];

function pinnedFonts(dir) {
  const dirs = FONT_DIRS.filter((d) => existsSync(d));
  if (dirs.length === 0) return {};
  const file = path.join(dir, 'fonts.conf');
  writeFileSync(file, '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
    + dirs.map((d) => `  <dir>${d}</dir>\n`).join('') + `  <cachedir>${path.join(dir, 'fontconfig')}</cachedir>\n</fontconfig>\n`);
  return { FONTCONFIG_FILE: file };
}

let board;
let browser;
let profile;

before(async () => {
  mkdirSync(ARTEFACTS, { recursive: true });
  board = await startServer({ port: 0 });
  profile = mkdtempSync(path.join(tmpdir(), 'quib-board-chromium-'));
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    env: { ...process.env, ...pinnedFonts(profile) },
    headless: true,
    downloadBehavior: { policy: 'deny' },
    // Chromium will not start as root without its sandbox off.
    args: [...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`],
  });
});

after(async () => {
  await browser?.close();
  await board?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// Polled by a timer, not by frames, so that it works in a tab behind others.
const wait = (page, fn, ...args) => page.waitForFunction(fn, { timeout: WAIT_MS, polling: 100 }, ...args);

// A server with a stand-in engine, ended with the test.
async function fakeBoard(t, engine, options = {}) {
  const fake = fakeEngine(engine);
  const server = await startServer({ port: 0, enginePath: fake.path, settingsDir: fake.dir, ...options });
  t.after(async () => {
    await server.close();
    fake.remove();
  });
  return { fake, server };
}

// A page of the board, once the engine named `name` has declared itself.
// A page opened after it hides the one before, as tabs do, unless `shown`.
async function openPage(t, { port = board.port, name = 'Quib', width = 1100, height = 800, shown = false } = {}) {
  const page = await browser.newPage();
  if (shown) {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(document, 'hidden', { get: () => false });
      Object.defineProperty(document, 'visibilityState', { get: () => 'visible' });
    });
  }
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  t.after(async () => {
    if (!page.isClosed()) await page.close();
    assert.deepEqual(errors, [], 'no error in the page');
  });
  await page.setViewport({ width, height });
  await page.goto(`http://127.0.0.1:${port}/`);
  await wait(page, (n) => document.getElementById('engine-name').textContent.startsWith(n), name);
  return page;
}

const text = (page, selector) => page.$eval(selector, (el) => el.textContent);
const count = (page, selector) => page.$$eval(selector, (els) => els.length);
const mainMoves = (page) => page.$$eval('#moves .row .move', (spans) => spans.map((s) => s.textContent));
const waitMoves = (page, n) => wait(page, (k) => document.querySelectorAll('#moves .row .move').length === k, n);
// What the page shows of the engine's thinking: lines, the bar's score, arrows.
const thinking = (page) => page.evaluate(() => ({
  lines: document.querySelectorAll('#lines .line').length,
  bar: document.getElementById('evalbar-text').textContent,
  arrows: document.querySelectorAll('#board svg.cg-shapes line').length,
}));

// Clicks the centre of a square of the board seen from White.
async function clickSquare(page, square) {
  const box = await (await page.$('#board cg-board')).boundingBox();
  const size = box.width / 8;
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]);
  await page.mouse.click(box.x + (file + 0.5) * size, box.y + (8 - rank + 0.5) * size);
}

async function move(page, uci) {
  await clickSquare(page, uci.slice(0, 2));
  await clickSquare(page, uci.slice(2, 4));
}

async function fill(page, selector, value) {
  await page.$eval(selector, (el, v) => { el.value = v; }, value);
}

test('play: the engine replies, and its thinking stays hidden unless asked for', async (t) => {
  const page = await openPage(t);
  await page.select('#movetime', '200');
  await page.click('#new-game');
  await move(page, 'e2e4');
  await waitMoves(page, 2);
  const moves = await mainMoves(page);
  assert.equal(moves[0], 'e4');
  assert.match(moves[1], /^[a-hNBRQKO]/);
  assert.deepEqual(await thinking(page), { lines: 0, bar: '', arrows: 0 });
  assert.equal(await count(page, '#graph svg'), 0);
  // An illegal click (a black piece on White's turn) changes nothing.
  await move(page, 'd7d5');
  assert.deepEqual(await mainMoves(page), moves);
  // Asked for, the lines, the score and the arrow show while it thinks.
  await page.click('#show-thinking');
  await page.select('#movetime', '3000');
  await move(page, 'd2d4');
  await wait(page, () => document.querySelectorAll('#lines .line').length > 0 && document.querySelectorAll('#board svg.cg-shapes line').length > 0);
  await waitMoves(page, 4);
  assert.notEqual((await thinking(page)).bar, '');
  await page.click('#take-back');
  assert.deepEqual(await mainMoves(page), moves);
  await page.click('#take-back');
  assert.deepEqual(await mainMoves(page), []);
});

test('a played game exports with its players, date, strength, result and evaluations', async (t) => {
  // A stand-in that plays Fool's mate against f3 and g4.
  const { fake, server } = await fakeBoard(t, {
    options: ELO_OPTIONS,
    go: 'case "$pos" in *g2g4) echo "info depth 1 score mate 1 pv d8h4"; echo "bestmove d8h4";; '
      + '*) echo "info depth 1 score cp 10 pv e7e5"; echo "bestmove e7e5";; esac',
  });
  const page = await openPage(t, { port: server.port, name: 'Fake' });
  // The levels are the engine's declared range (800 to 2800).
  assert.deepEqual(await page.$$eval('#strength option', (os) => os.map((o) => o.textContent)),
    ['Full strength', 'Elo 800', 'Elo 1200', 'Elo 1600', 'Elo 2000', 'Elo 2400', 'Elo 2800']);
  await page.select('#strength', '800');
  await page.select('#clock', '180+2');
  await page.type('#player-name', 'Ann');
  await page.click('#new-game');
  await move(page, 'f2f3');
  await waitMoves(page, 2);
  await move(page, 'g2g4');
  await waitMoves(page, 4);
  assert.equal(await text(page, '#result'), '0-1 (checkmate)');
  await page.click('#export-game');
  const pgn = await page.$eval('#pgn', (el) => el.value);
  const today = new Date().toISOString().slice(0, 10).replace(/-/g, '.');
  for (const tag of ['[Date "' + today + '"]', '[White "Ann"]', '[Black "Fake"]', '[Result "0-1"]', '[BlackElo "800"]',
    '[Termination "Normal"]', '[TimeControl "180+2"]']) assert.ok(pgn.includes(tag), `${tag} in\n${pgn}`);
  const clock = '\\[%clk 0:03:0\\d\\]';
  assert.match(pgn.replace(/\n/g, ' '), new RegExp(`  1\\. f3 \\{\\[%eval -0\\.10,1\\] ${clock}\\} 1\\.\\.\\. e5 \\{${clock}\\} `
    + `2\\. g4 \\{\\[%eval #-1,1\\] ${clock}\\} 2\\.\\.\\. Qh4# \\{${clock}\\} 0-1 $`));
  assert.ok(fake.commands().some((l) => /^go wtime \d+ btime \d+ winc 2000 binc 2000$/.test(l)));
  assert.ok(fake.commands().includes('setoption name UCI_Elo value 800'));
});

test('analysis has a switch, ends at its time or depth, and pauses in a hidden tab', async (t) => {
  const page = await openPage(t);
  const engineIdle = () => until(() => [...board.engines].every((e) => !e.busy));
  await page.click('#tab-analyse');
  await wait(page, () => document.querySelectorAll('#lines .line').length > 0);
  assert.match(await text(page, '#analysis-status'), /^Searching/);
  await page.click('#analysis');
  assert.equal(await page.$eval('#analysis', (el) => el.getAttribute('aria-pressed')), 'false');
  assert.equal(await text(page, '#analysis-status'), 'Analysis off');
  assert.equal(await count(page, '#lines .line'), 0);
  assert.ok(await engineIdle(), 'the switch stops the engine');
  await page.select('#cap', 'depth:20');
  await page.click('#analysis');
  await wait(page, () => document.getElementById('analysis-status').textContent === 'Done: depth 20');
  assert.ok(await engineIdle(), 'the search ends at its depth');
  assert.ok((await count(page, '#lines .line')) > 0, 'its lines stay');
  // A hidden tab stops its search, and starts it again when shown.
  await page.select('#cap', 'movetime:30000');
  await wait(page, () => document.getElementById('analysis-status').textContent.startsWith('Searching'));
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  assert.match(await text(page, '#analysis-status'), /^Paused/);
  assert.ok(await engineIdle(), 'a hidden tab stops the engine');
  await setHidden(false);
  await wait(page, () => document.querySelectorAll('#lines .line').length > 0);
});

test('set-up positions are cleaned on the page as on the server', async (t) => {
  const page = await openPage(t);
  const outcome = (clean) => (fen) => {
    try {
      return clean(fen);
    } catch (e) {
      return { error: e.message };
    }
  };
  const inPage = await page.evaluate(async (fens) => {
    const { cleanFen: clean } = await import('/web/fen.js');
    return fens.map((fen) => {
      try {
        return clean(fen);
      } catch (e) {
        return { error: e.message };
      }
    });
  }, FEN_CASES.map((c) => c.fen));
  assert.deepEqual(inPage, FEN_CASES.map((c) => outcome(cleanFen)(c.fen)));

  await page.click('#tab-analyse');
  // Castling rights without their rooks: O-O-O cannot be played, O-O can.
  await fill(page, '#fen', '4k3/8/8/8/8/8/8/4K2R w KQkq - 0 1');
  await page.click('#set-fen');
  assert.equal(await page.$eval('#fen', (el) => el.value), '4k3/8/8/8/8/8/8/4K2R w K - 0 1');
  assert.match(await text(page, '#message'), /mended: castling right Q dropped: no rook on a1/);
  await move(page, 'e1c1');
  assert.deepEqual(await mainMoves(page), []);
  await move(page, 'e1g1');
  await waitMoves(page, 1);
  assert.deepEqual(await mainMoves(page), ['O-O']);
  // An en-passant square with no pawn that passed it: no capture, no ninth pawn.
  await fill(page, '#fen', 'rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR b KQkq e3 0 1');
  await page.click('#set-fen');
  assert.match(await text(page, '#message'), /en-passant square e3 dropped/);
  await move(page, 'd4e3');
  assert.deepEqual(await mainMoves(page), []);
  assert.equal(await count(page, '#board piece.white.pawn'), 8);
  // The engine stands on the same position: it analyses it, no error.
  await wait(page, () => document.querySelectorAll('#lines .line').length > 0);
  assert.equal(await page.$eval('#message', (el) => el.dataset.kind), 'note');
});

test('an engine that refuses a position gets an error on the page, not a score', async (t) => {
  const { server } = await fakeBoard(t, {
    name: 'Strict',
    position: 'case "$line" in *moves*) echo "info string illegal move e2e4: the position is set up to the move before it";; esac',
    onGo: ['info depth 5 score mate -12 pv e2e4'],
    onStop: ['bestmove e2e4'],
  });
  const page = await openPage(t, { port: server.port, name: 'Strict' });
  await page.click('#tab-analyse');
  await wait(page, () => document.querySelectorAll('#lines .line').length > 0);
  await move(page, 'e2e4');
  await wait(page, () => /refused/.test(document.getElementById('message').textContent));
  assert.match(await text(page, '#message'), /^Strict refused the position \(illegal move e2e4/);
  assert.deepEqual(await thinking(page), { lines: 0, bar: '', arrows: 0 });
  assert.equal(await text(page, '#analysis-status'), 'No analysis');
});

// A short game with a blunder (3...Nf6?? allows mate), comments and variations.
const GAME = `[Event "Test"]
[White "A"]
[Black "B"]
[Date "2025.05.17"]

{Scholar's mate} 1. e4 {King's pawn} e5 2. Qh5 (2. Nf3 Nc6 (2... d6) 3. Bb5) 2... Nc6
3. Bc4 Nf6 4. Qxf7# 1-0`;

// The status line the server answers a raw request with ('' if it only
// closes, or says nothing for RAW_REPLY_MS).
const RAW_REPLY_MS = 10000;
function rawRequest(port, text) {
  return new Promise((resolve, reject) => {
    const socket = connect(port, '127.0.0.1', () => socket.end(text, 'latin1'));
    socket.setTimeout(RAW_REPLY_MS, () => socket.destroy());
    let reply = '';
    socket.on('data', (chunk) => { reply += chunk.toString('latin1'); });
    socket.on('error', reject);
    socket.on('close', () => resolve(reply.split('\r\n')[0]));
  });
}

test('malformed requests get an error status, and the server plays on for a fresh page', async (t) => {
  const upgrade = 'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n';
  const key = 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n';
  const cases = [
    ['an upgrade whose URL does not parse', `GET //[ HTTP/1.1\r\nHost: 127.0.0.1\r\n${upgrade}${key}\r\n`, 400],
    ['a Host that is no host', `GET //[ HTTP/1.1\r\nHost: [::1\r\n${upgrade}${key}\r\n`, 400],
    ['a Host of control bytes', `GET /ws HTTP/1.1\r\nHost: \x01\x02\r\n${upgrade}${key}\r\n`, 400],
    ['a bad Sec-WebSocket-Key', `GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\n${upgrade}Sec-WebSocket-Key: short\r\n\r\n`, 400],
    ['a garbage first line', '\x00\xff garbage \r\n\r\n', 400],
    ['an oversized header', `GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: ${'a'.repeat(100000)}\r\n${upgrade}${key}\r\n`, 431],
    ['a plain request whose URL does not parse', 'GET //[ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n', 404],
  ];
  for (const [what, text, status] of cases) {
    assert.match(await rawRequest(board.port, text), new RegExp(`^HTTP/1.1 ${status} `), what);
  }
  const page = await openPage(t);
  await page.select('#movetime', '200');
  await page.click('#new-game');
  await move(page, 'e2e4');
  await waitMoves(page, 2);
  assert.equal((await mainMoves(page))[0], 'e4');
});

test('a loaded game: comments and variations shown, the board usable while its graph is built', async (t) => {
  const page = await openPage(t);
  await page.click('#tab-analyse');
  await fill(page, '#pgn', GAME);
  await page.click('#load-pgn');
  // Keys and clicks work while the graph is built (checked in one go, before it ends).
  const during = await page.evaluate(() => {
    const building = document.getElementById('graph').dataset.done === 'false';
    for (let i = 0; i < 3; i++) document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    const afterKeys = document.querySelector('#moves .current').textContent;
    [...document.querySelectorAll('#moves .variation .move')].find((s) => s.textContent === 'Bb5').click();
    return { building, afterKeys, afterClick: document.querySelector('#moves .current').textContent, fen: document.getElementById('fen').value };
  });
  assert.deepEqual(during, { building: true, afterKeys: 'Qh5', afterClick: 'Bb5', fen: positionAfter(undefined, ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1b5']).fen() });
  assert.deepEqual(await page.$$eval('#moves .comment', (els) => els.map((e) => e.textContent)), ["Scholar's mate", "King's pawn"]);
  assert.deepEqual(await page.$$eval('#moves .variation .move', (els) => els.map((e) => e.textContent)), ['Nf3', 'Nc6', 'd6', 'Bb5']);
  await wait(page, () => document.getElementById('graph').dataset.done === 'true');
  assert.equal(await page.$eval('#graph', (el) => el.dataset.known), '8');
  assert.ok(await page.$('#graph svg .swing.blunder'), 'the blunder is marked');
  assert.deepEqual(await mainMoves(page), ['e4', 'e5', 'Qh5', 'Nc6', 'Bc4', 'Nf6??', 'Qxf7#']);

  // A move off the line starts a variation; it can become the main line, or go.
  await page.evaluate(() => [...document.querySelectorAll('#moves .row .move')].find((s) => s.textContent === 'Nc6').click());
  await move(page, 'd2d3');
  await wait(page, () => document.querySelector('#moves .current')?.textContent === 'd3');
  assert.equal(await page.$eval('#moves .current', (el) => Boolean(el.closest('.variation'))), true);
  assert.equal((await mainMoves(page)).length, 7, 'the game stays');
  await wait(page, () => document.querySelectorAll('#lines .line').length > 0);
  await page.screenshot({ path: path.join(ARTEFACTS, 'analyse.png') });
  await page.click('#promote');
  assert.deepEqual(await mainMoves(page), ['e4', 'e5', 'Qh5', 'Nc6', 'd3']);
  await page.click('#delete');
  assert.deepEqual(await mainMoves(page), ['e4', 'e5', 'Qh5', 'Nc6', 'Bc4', 'Nf6??', 'Qxf7#']);
  assert.equal(await text(page, '#moves .current'), 'Nc6');

  // The export keeps the tags, the result, the comments, the variations and
  // the evaluations.
  await page.click('#export');
  const pgn = await page.$eval('#pgn', (el) => el.value);
  for (const tag of ['[White "A"]', '[Black "B"]', '[Date "2025.05.17"]', '[Result "1-0"]']) assert.ok(pgn.includes(tag), tag);
  assert.match(pgn, /^\{Scholar's mate\} 1\. e4 \{\[%eval [+-]?\d+\.\d\d,\d+\] King's pawn\} 1\.\.\. e5 \{\[%eval /m);
  assert.match(pgn, /Qxf7# 1-0\n$/);
  const back = parsePgn(pgn);
  assert.deepEqual(mainLine(back.root).slice(1).map((n) => n.san), ['e4', 'e5', 'Qh5', 'Nc6', 'Bc4', 'Nf6', 'Qxf7#']);
  assert.deepEqual(back.root.children[0].children[0].children.map((n) => n.san), ['Qh5', 'Nf3']);

  // A game that ends in mate says so, whatever its tags said.
  await fill(page, '#pgn', '1. f3 e5 2. g4 Qh4#');
  await page.click('#load-pgn');
  await page.click('#export');
  assert.match(await page.$eval('#pgn', (el) => el.value), /\[Result "0-1"\][^]*Qh4# 0-1\n$/);

  // Bad input gets a message and changes nothing.
  await page.click('#nav-forward');
  await fill(page, '#fen', 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1');
  await page.click('#set-fen');
  assert.match(await text(page, '#message'), /Illegal FEN/);
  await fill(page, '#pgn', '1. e4 e5 2. Ke3');
  await page.click('#load-pgn');
  assert.match(await text(page, '#message'), /Illegal PGN.*Ke3/);
  // The graph of that game may have marked its blunder by now.
  assert.deepEqual((await mainMoves(page)).map((m) => m.replace(/[?!]+$/, '')), ['f3', 'e5', 'g4', 'Qh4#'], 'the game stays');
  assert.equal(await text(page, '#moves .current'), 'f3', 'the shown move stays');
});

test('a few engines serve many pages, and an idle page\'s engine is ended', async (t) => {
  const { fake, server } = await fakeBoard(t, {
    onGo: ['info depth 1 score cp 0 pv e2e4'], onStop: ['bestmove e2e4'],
  }, { maxEngines: 2, idleMs: 1000 });
  const engines = () => processesOf(fake.path).length;
  const pages = [];
  for (let i = 0; i < 3; i++) {
    const page = await openPage(t, { port: server.port, name: 'Fake', shown: true });
    await page.click('#tab-analyse');
    pages.push(page);
  }
  const [a, b, c] = pages;
  await wait(a, () => document.querySelectorAll('#lines .line').length > 0);
  await wait(b, () => document.querySelectorAll('#lines .line').length > 0);
  await wait(c, () => /All 2 engines of this board are searching/.test(document.getElementById('message').textContent));
  assert.equal(engines(), 2);
  // A page that stops lends its engine to the next that asks.
  const toggle = async (page) => {
    await page.bringToFront();
    await page.click('#analysis');
  };
  await toggle(a);
  await toggle(c);
  await toggle(c);
  await wait(c, () => document.querySelectorAll('#lines .line').length > 0);
  assert.equal(engines(), 2);
  await toggle(b);
  await toggle(c);
  assert.ok(await until(() => engines() === 0), 'the idle pages\' engines are ended');
});

test('on a phone-sized screen the board fits the width', async (t) => {
  const page = await openPage(t, { width: 390, height: 844 });
  await page.select('#movetime', '200');
  await move(page, 'd2d4');
  await waitMoves(page, 2);
  const box = await (await page.$('#board cg-board')).boundingBox();
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(box.x >= 0 && box.x + box.width <= 390 && width <= 390, `board ${JSON.stringify(box)}, page ${width}`);
  await page.screenshot({ path: path.join(ARTEFACTS, 'phone.png'), fullPage: true });
});
