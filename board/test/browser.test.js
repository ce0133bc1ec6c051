// The page in a real headless browser: a move played by clicking gets the
// engine's reply in the move list; a pasted game gets its graph; bad input
// gets a message. Screenshots land in test/artefacts/.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { startServer } from '../server.js';

const ARTEFACTS = path.join(path.dirname(fileURLToPath(import.meta.url)), 'artefacts');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
// A short game with a blunder (3...Nf6?? allows mate) for the graph.
const GAME = `[Event "Test"]
[White "A"]
[Black "B"]

1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 4. Qxf7# 1-0`;

let board;
let browser;
let profile;

before(async () => {
  mkdirSync(ARTEFACTS, { recursive: true });
  board = await startServer({ port: 0 });
  profile = mkdtempSync(path.join(tmpdir(), 'quib-board-chromium-'));
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`],
  });
});

after(async () => {
  await browser?.close();
  await board?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function openPage(width, height) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (err) => errors.push(err.message));
  await page.setViewport({ width, height });
  await page.goto(`http://127.0.0.1:${board.port}/`);
  await page.waitForFunction(() => document.getElementById('engine-name').textContent.startsWith('Quib'), { timeout: 15000 });
  return { page, errors };
}

// Clicks the centre of a square of the board seen from White.
async function clickSquare(page, square) {
  const box = await (await page.$('#board cg-board')).boundingBox();
  const size = box.width / 8;
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]);
  await page.mouse.click(box.x + (file + 0.5) * size, box.y + (8 - rank + 0.5) * size);
}

const moveTexts = (page) => page.$$eval('#moves .move', (spans) => spans.map((s) => s.textContent));

test('play 1.e4 by clicking and get the engine reply in the move list', async () => {
  const { page, errors } = await openPage(1100, 760);
  await page.select('#movetime', '200');
  await page.click('#new-game');
  await clickSquare(page, 'e2');
  await clickSquare(page, 'e4');
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 2, { timeout: 15000 });
  const moves = await moveTexts(page);
  assert.equal(moves[0], 'e4');
  assert.match(moves[1], /^[a-hNBRQKO]/);
  // An illegal click (a black piece on White's turn) changes nothing.
  await clickSquare(page, 'd7');
  await clickSquare(page, 'd5');
  assert.deepEqual(await moveTexts(page), moves);
  await page.click('#take-back');
  assert.deepEqual(await moveTexts(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a pasted game gets its graph with the blunder marked, and bad input a message', async () => {
  const { page, errors } = await openPage(1100, 760);
  await page.click('#tab-analyse');
  await page.$eval('#pgn', (el, text) => { el.value = text; }, GAME);
  await page.click('#load-pgn');
  await page.waitForFunction(() => document.getElementById('graph').dataset.done === 'true', { timeout: 30000 });
  assert.equal(await page.$eval('#graph', (el) => el.dataset.known), '8');
  assert.ok(await page.$('#graph svg .swing.blunder'), 'the blunder is marked');
  assert.deepEqual(await moveTexts(page), ['e4', 'e5', 'Qh5', 'Nc6', 'Bc4', 'Nf6??', 'Qxf7#']);
  // Step to the blunder's position and wait for the engine's lines.
  for (let i = 0; i < 5; i++) await page.click('#nav-forward');
  await page.waitForFunction(() => document.querySelectorAll('#lines .line').length >= 2, { timeout: 15000 });
  await page.screenshot({ path: path.join(ARTEFACTS, 'analyse.png') });
  // The export writes the game with an evaluation after each move.
  await page.click('#export');
  const pgn = await page.$eval('#pgn', (el) => el.value);
  assert.match(pgn, /\[White "A"\]/);
  assert.match(pgn, /^1\. e4 \{[+-]\d+\.\d\d\/\d+\} e5 \{[+-]\d+\.\d\d\/\d+\}/m);
  assert.match(pgn, /Qxf7# 1-0$/);

  await page.$eval('#fen', (el) => { el.value = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1'; });
  await page.click('#set-fen');
  assert.match(await page.$eval('#message', (el) => el.textContent), /Illegal FEN/);
  await page.$eval('#pgn', (el) => { el.value = '1. e4 e5 2. Ke3'; });
  await page.click('#load-pgn');
  assert.match(await page.$eval('#message', (el) => el.textContent), /Illegal PGN.*Ke3/);
  assert.equal(await page.$eval('#moves', (el) => el.querySelectorAll('.move').length), 7, 'the game stays');
  assert.equal(await page.$eval('#moves .current', (el) => el.textContent), 'Bc4', 'the shown ply stays');
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a phone-sized screen the board fits the width', async () => {
  const { page } = await openPage(390, 844);
  await page.select('#movetime', '200');
  await clickSquare(page, 'd2');
  await clickSquare(page, 'd4');
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 2, { timeout: 15000 });
  const box = await (await page.$('#board cg-board')).boundingBox();
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(box.x >= 0 && box.x + box.width <= 390 && width <= 390, `board ${JSON.stringify(box)}, page ${width}`);
  await page.screenshot({ path: path.join(ARTEFACTS, 'phone.png'), fullPage: true });
  await page.close();
});
