// What the server tests share: the engine under test, a WebSocket client
// that waits for messages, and the processes of a process tree.
import { chmodSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const BOARD = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const ENGINE = process.env.QUIB_ENGINE || path.resolve(BOARD, '../build/quib');
export const SETTINGS = path.resolve(BOARD, '../play');
// How long a test waits for one expected message.
const WAIT_MS = 15000;

// A client whose next(predicate) takes the first message, past or future,
// that the predicate accepts; `seen` holds the messages not taken.
export function client(port) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws`);
  const seen = [];
  const waiting = [];
  ws.on('message', (data) => {
    const msg = JSON.parse(String(data));
    const w = waiting.find((x) => x.predicate(msg));
    if (!w) {
      seen.push(msg);
      return;
    }
    waiting.splice(waiting.indexOf(w), 1);
    clearTimeout(w.timer);
    w.resolve(msg);
  });
  return {
    ws, seen,
    opened: new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); }),
    send: (msg) => ws.send(JSON.stringify(msg)),
    next(predicate, what = 'a message') {
      const found = seen.find(predicate);
      if (found) {
        seen.splice(seen.indexOf(found), 1);
        return Promise.resolve(found);
      }
      return new Promise((resolve, reject) => {
        const w = { predicate, resolve };
        w.timer = setTimeout(() => reject(new Error(`no ${what} within ${WAIT_MS} ms`)), WAIT_MS);
        waiting.push(w);
      });
    },
    close: () => ws.close(),
  };
}

// The ids of the living processes whose parent is `pid`.
export function childrenOf(pid) {
  return readdirSync('/proc').filter((d) => /^\d+$/.test(d)).filter((d) => {
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return Number(fields[1]) === pid && fields[0] !== 'Z';
    } catch {
      return false;
    }
  }).map(Number);
}

export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until check() is true, polling; false if it never was.
export async function until(check, ms = WAIT_MS) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) if (check()) return true;
  return check();
}

// A stand-in engine, a shell script in a folder of its own: it writes down
// every command it gets (`log`), declares `options` (option lines) after
// `uci`, and answers `go` with the lines `onGo` (none: it never answers) and
// `stop` with `onStop`. `position` and `go`, when given, are shell code run
// for those commands instead ($line is the command; a position command is
// kept in $pos).
export function fakeEngine({
  name = 'Fake', options = [], onGo = [], onStop = [], position = ':', go = null,
} = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'quib-board-fake-'));
  const file = path.join(dir, 'engine.sh');
  const log = path.join(dir, 'commands.txt');
  const echo = (lines) => lines.map((l) => `echo "${l}"; `).join('');
  writeFileSync(file, `#!/bin/sh\nwhile read -r line; do echo "$line" >> ${log}; case "$line" in\n`
    + `  uci) ${echo([`id name ${name}`, ...options, 'uciok'])};;\n`
    + '  isready) echo readyok;;\n'
    + `  position*) pos="$line"; ${position};;\n`
    + `  go*) ${go ?? `${echo(onGo)}:`};;\n`
    + `  stop) ${echo(onStop)}:;;\n`
    + '  quit) exit 0;;\nesac; done\n');
  chmodSync(file, 0o755);
  return {
    path: file, dir,
    commands: () => readFileSync(log, 'utf8').trim().split('\n'),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// The living processes that run `file` (a stand-in engine's script).
export function processesOf(file) {
  return readdirSync('/proc').filter((d) => /^\d+$/.test(d) && alive(Number(d))).filter((d) => {
    try {
      return readFileSync(`/proc/${d}/cmdline`, 'utf8').split('\0').includes(file);
    } catch {
      return false;
    }
  }).map(Number);
}

export const ELO_OPTIONS = [
  'option name UCI_LimitStrength type check default false',
  'option name UCI_Elo type spin default 1500 min 800 max 2800',
];
