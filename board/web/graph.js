// The evaluation graph of a game: White's centipawns by ply as an SVG, the
// big swings marked, the shown ply as a line; a click chooses a ply.
import { MATE_CP } from './rules.js';

// A move that loses this much for its side is marked: a mistake, a blunder.
export const MISTAKE_CP = 150;
export const BLUNDER_CP = 300;
// The graph's own units (the SVG scales to its box).
const WIDTH = 600;
const HEIGHT = 120;
// Scores beyond this many centipawns are drawn at the edge.
const GRAPH_CP = 600;

const SVG = 'http://www.w3.org/2000/svg';

function element(name, attributes) {
  const el = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) el.setAttribute(key, value);
  return el;
}

// For each ply (the move that led to it), 'blunder', 'mistake' or null,
// from White's centipawns by ply (undefined where unknown).
export function swings(cps, turns) {
  return cps.map((cp, ply) => {
    const before = cps[ply - 1];
    if (ply === 0 || cp === undefined || before === undefined) return null;
    const loss = turns[ply - 1] === 'w' ? before - cp : cp - before;
    if (loss >= BLUNDER_CP) return 'blunder';
    return loss >= MISTAKE_CP ? 'mistake' : null;
  });
}

// Draws into `box`; cps and turns are by ply, `shown` the ply on the board.
export function drawGraph(box, { cps, turns, shown, onPick }) {
  const plies = cps.length - 1;
  const x = (ply) => (plies > 0 ? (ply / plies) * WIDTH : 0);
  const clamp = (cp) => Math.max(-GRAPH_CP, Math.min(GRAPH_CP, cp));
  const y = (cp) => HEIGHT / 2 - (clamp(cp) / GRAPH_CP) * (HEIGHT / 2);
  const svg = element('svg', { viewBox: `0 0 ${WIDTH} ${HEIGHT}`, preserveAspectRatio: 'none', role: 'img' });
  svg.setAttribute('aria-label', 'Evaluation graph');
  const known = cps.map((cp, ply) => [ply, cp]).filter(([, cp]) => cp !== undefined);
  if (known.length > 0) {
    const points = known.map(([ply, cp]) => `${x(ply)},${y(cp)}`).join(' ');
    const first = x(known[0][0]);
    const last = x(known[known.length - 1][0]);
    svg.append(element('polygon', { class: 'area', points: `${first},${HEIGHT} ${points} ${last},${HEIGHT}` }));
    svg.append(element('polyline', { class: 'curve', points }));
  }
  svg.append(element('line', { class: 'middle', x1: 0, x2: WIDTH, y1: HEIGHT / 2, y2: HEIGHT / 2 }));
  svg.append(element('line', { class: 'shown', x1: x(shown), x2: x(shown), y1: 0, y2: HEIGHT }));
  swings(cps, turns).forEach((kind, ply) => {
    if (kind) svg.append(element('circle', { class: `swing ${kind}`, cx: x(ply), cy: y(cps[ply]), r: 4 }));
  });
  svg.addEventListener('click', (event) => {
    const rect = svg.getBoundingClientRect();
    onPick(Math.round(((event.clientX - rect.left) / rect.width) * plies));
  });
  box.replaceChildren(svg);
  box.dataset.plies = String(plies);
  box.dataset.known = String(known.length);
}

// The part of the evaluation bar that is White's, in percent, for White's
// centipawns: half at 0, nearly all at a winning score.
export function whiteShare(cp) {
  const scale = MATE_CP / 4;
  return 50 + 50 * (2 / (1 + Math.exp(-cp / scale)) - 1);
}
