// The UCI bridge with the real engine: a move in, a reply out; analysis
// lines with several principal variations; a new search stopping the one
// before; a dead engine started again; the parsers of the engine's lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { SLACK_MS, goCommand, openEngine, parseInfo, parseOption } from '../uci.js';
import { ELO_OPTIONS, ENGINE, SETTINGS, alive, fakeEngine, until } from './helpers.js';
import { START_FEN } from '../web/rules.js';

// An engine whose events are collected.
function engine() {
  const events = [];
  const bridge = openEngine({ enginePath: ENGINE, settingsDir: SETTINGS, onEvent: (e) => events.push(e) });
  const waitFor = async (predicate) => {
    assert.ok(await until(() => events.some(predicate)), `events: ${JSON.stringify(events.map((e) => e.type))}`);
    return events.find(predicate);
  };
  return { bridge, events, waitFor };
}

const search = (id, moves, limits, extra = {}) => ({ id, fen: START_FEN, moves, turn: moves.length % 2 ? 'b' : 'w', limits, ...extra });

test('parsers of the engine lines', () => {
  assert.deepEqual(parseInfo('info depth 7 seldepth 15 multipv 2 score cp -14 nodes 65219 nps 1449311 time 45 hashfull 3 pv e7e6 d2d3'),
    { multipv: 2, depth: 7, seldepth: 15, score: { cp: -14 }, nodes: 65219, nps: 1449311, time: 45, hashfull: 3, pv: ['e7e6', 'd2d3'] });
  assert.deepEqual(parseInfo('info depth 3 score mate -2 lowerbound wdl 0 10 990 pv h7h8').score, { mate: -2 });
  assert.deepEqual(parseInfo('info depth 3 score mate -2 lowerbound wdl 0 10 990 pv h7h8').wdl, [0, 10, 990]);
  for (const line of ['info string score cp 3 pv e2e4', 'info depth 3 currmove e2e4', 'bestmove e2e4']) {
    assert.equal(parseInfo(line), null, line);
  }
  assert.deepEqual(parseOption('option name UCI_Elo type spin default 1500 min 800 max 2800'),
    { name: 'UCI_Elo', type: 'spin', vars: [], default: '1500', min: 800, max: 2800 });
  assert.deepEqual(parseOption('option name Style type combo default modern var classic var modern').vars, ['classic', 'modern']);
  assert.equal(parseOption('option name Clear Hash type button').name, 'Clear Hash');
  assert.equal(goCommand({ wtime: 1000, btime: 900, winc: 10, binc: 10 }), 'go wtime 1000 btime 900 winc 10 binc 10');
  assert.equal(goCommand({ infinite: true, movetime: 5 }), 'go infinite');
});

test('a move in, a reply out, with the lines and the engine options', async (t) => {
  assert.ok(existsSync(ENGINE), `the engine is built at ${ENGINE}`);
  const { bridge, events, waitFor } = engine();
  t.after(() => bridge.close());
  const ready = await waitFor((e) => e.type === 'ready');
  assert.match(ready.name, /^Quib/);
  assert.ok(ready.options.has('MultiPV'));
  bridge.search(search(1, ['e2e4'], { movetime: 300 }, { multipv: 2 }));
  const best = await waitFor((e) => e.type === 'bestmove');
  assert.match(best.move, /^[a-h][1-8][a-h][1-8]$/);
  assert.equal(best.req.id, 1);
  assert.ok(best.last.depth >= 1 && best.last.score);
  const infos = events.filter((e) => e.type === 'info');
  assert.ok(infos.some((e) => e.info.multipv === 2), 'a second line is reported');
  assert.ok(infos.every((e) => e.req.id === 1));
});

test('a new search stops the running one and only the new one answers', async (t) => {
  const { bridge, events, waitFor } = engine();
  t.after(() => bridge.close());
  bridge.search(search(1, [], { infinite: true }));
  await waitFor((e) => e.type === 'info');
  bridge.search(search(2, ['d2d4'], { depth: 4 }));
  await waitFor((e) => e.type === 'bestmove');
  const bests = events.filter((e) => e.type === 'bestmove');
  assert.deepEqual(bests.map((e) => e.req.id), [2]);
  // And a plain stop ends an endless search with its bestmove.
  bridge.search(search(3, [], { infinite: true }));
  await waitFor((e) => e.type === 'info' && e.req.id === 3);
  bridge.stop();
  await waitFor((e) => e.type === 'bestmove' && e.req.id === 3);
});

test('a dead engine is started again, the page told, and it plays on', async (t) => {
  const { bridge, events, waitFor } = engine();
  t.after(() => bridge.close());
  await waitFor((e) => e.type === 'ready');
  const first = bridge.pid;
  bridge.search(search(1, [], { infinite: true }));
  await waitFor((e) => e.type === 'info');
  process.kill(first, 'SIGKILL');
  const error = await waitFor((e) => e.type === 'error');
  assert.match(error.message, /stopped.*restarted/);
  assert.equal(error.req.id, 1);
  await waitFor((e) => e.type === 'ready' && e.restarted);
  assert.notEqual(bridge.pid, first);
  bridge.search(search(2, ['e2e4'], { depth: 3 }));
  await waitFor((e) => e.type === 'bestmove' && e.req.id === 2);
  await bridge.close();
  assert.ok(await until(() => !alive(first)));
});

test('an engine that cannot start is reported, not retried', async () => {
  const events = [];
  const bridge = openEngine({ enginePath: '/nonexistent/quib', settingsDir: SETTINGS, onEvent: (e) => events.push(e) });
  assert.ok(await until(() => events.length > 0));
  assert.match(events[0].message, /could not be started/);
  bridge.search(search(1, [], { depth: 1 }));
  assert.match(events.at(-1).message, /not running/);
  await bridge.close();
});

test('an engine that does not answer its search is killed and started again', async (t) => {
  const mute = fakeEngine();
  const events = [];
  const bridge = openEngine({ enginePath: mute.path, settingsDir: mute.dir, onEvent: (e) => events.push(e) });
  t.after(async () => {
    await bridge.close();
    mute.remove();
  });
  assert.ok(await until(() => events.some((e) => e.type === 'ready')));
  bridge.search(search(1, [], { movetime: 100 }));
  assert.ok(await until(() => events.some((e) => e.type === 'error'), SLACK_MS + 5000));
  assert.match(events.find((e) => e.type === 'error').message, /did not answer/);
  assert.ok(await until(() => events.some((e) => e.type === 'ready' && e.restarted)));
});

test('a strength is set only on an engine that declares UCI_Elo', async (t) => {
  const weak = fakeEngine({ options: ELO_OPTIONS, onGo: ['info depth 1 score cp 5 pv e2e4', 'bestmove e2e4'] });
  const events = [];
  const bridge = openEngine({ enginePath: weak.path, settingsDir: weak.dir, onEvent: (e) => events.push(e) });
  t.after(async () => {
    await bridge.close();
    weak.remove();
  });
  const bests = () => events.filter((e) => e.type === 'bestmove').length;
  bridge.search(search(1, [], { movetime: 100 }, { elo: 1200, multipv: 3 }));
  assert.ok(await until(() => bests() === 1));
  bridge.search(search(2, [], { movetime: 100 }, { elo: 1200 }));
  assert.ok(await until(() => bests() === 2));
  bridge.search(search(3, [], { movetime: 100 }));
  assert.ok(await until(() => bests() === 3));
  const sent = weak.commands().filter((l) => l.startsWith('setoption') || l.startsWith('go'));
  assert.deepEqual(sent, [
    'setoption name UCI_LimitStrength value true', 'setoption name UCI_Elo value 1200', 'go movetime 100',
    'go movetime 100',
    'setoption name UCI_LimitStrength value false', 'go movetime 100',
  ]);
});

test('a position the engine refuses ends in an error, never in its lines', async (t) => {
  const strict = fakeEngine({
    position: 'case "$line" in *moves*) echo "info string illegal move e1c1: the position is set up to the move before it";; esac',
    onGo: ['info depth 9 score mate -12 pv e1d1', 'bestmove e1d1'],
  });
  const events = [];
  const bridge = openEngine({ enginePath: strict.path, settingsDir: strict.dir, onEvent: (e) => events.push(e) });
  t.after(async () => {
    await bridge.close();
    strict.remove();
  });
  const fen = '4k3/8/8/8/8/8/8/4K2R w K - 0 1';
  bridge.search({ id: 1, fen, moves: ['e1c1'], turn: 'b', limits: { movetime: 100 } });
  assert.ok(await until(() => events.some((e) => e.type === 'error')));
  bridge.search({ id: 2, fen, moves: [], turn: 'w', limits: { movetime: 100 } });
  assert.ok(await until(() => events.some((e) => e.type === 'bestmove')));
  const answers = events.filter((e) => e.type !== 'ready').map((e) => [e.type, e.req.id]);
  assert.deepEqual(answers, [['error', 1], ['info', 2], ['bestmove', 2]]);
  assert.match(events.find((e) => e.type === 'error').message, /^Fake refused the position \(illegal move e1c1/);
  assert.deepEqual(strict.commands().filter((l) => /^(position|go)/.test(l)),
    [`position fen ${fen} moves e1c1`, `position fen ${fen}`, 'go movetime 100'], 'no go for the refused position');
});

test('a search without a time of its own is stopped after the longest search', async (t) => {
  const endless = fakeEngine({ onStop: ['info depth 30 score cp 1 pv e2e4', 'bestmove e2e4'] });
  const events = [];
  const bridge = openEngine({ enginePath: endless.path, settingsDir: endless.dir, maxSearchMs: 300, onEvent: (e) => events.push(e) });
  t.after(async () => {
    await bridge.close();
    endless.remove();
  });
  for (const [id, limits] of [[1, { infinite: true }], [2, { depth: 60 }]]) {
    bridge.search(search(id, [], limits));
    assert.ok(await until(() => events.some((e) => e.type === 'bestmove' && e.req.id === id)), `search ${id} ends`);
    assert.equal(bridge.busy, false);
  }
  assert.deepEqual(endless.commands().filter((l) => /^(go|stop)/.test(l)), ['go infinite', 'stop', 'go depth 60', 'stop']);
});
