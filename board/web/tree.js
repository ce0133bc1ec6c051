// A game as a tree of moves. The root stands for the start position; every
// other node is a move and the position after it:
//   {id, uci, san, fen, ply, parent, children, comment, before, nags, eval, clock}
// children[0] goes on with the line, the others are its variations, in the
// order they came. `comment` follows the move, `before` precedes it (where a
// variation or the game begins with a comment); `eval` is an engine's
// {score, turn, depth} of the position after the move, `clock` the mover's
// time left in milliseconds. Ids are unique within a page.
let lastId = 0;

function node(fields) {
  return { id: ++lastId, uci: null, san: null, children: [], comment: '', before: '', nags: [], eval: null, ...fields };
}

export function newRoot(fen) {
  return node({ fen, ply: 0, parent: null });
}

// The child of `parent` for this move: the one it has, or a new one added
// after its children (a variation when it has some already).
export function addMove(parent, { uci, san, fen }) {
  const known = parent.children.find((c) => c.uci === uci);
  if (known) return known;
  const child = node({ uci, san, fen, ply: parent.ply + 1, parent });
  parent.children.push(child);
  return child;
}

// The nodes from the root to `to`, both included.
export function lineTo(to) {
  const line = [];
  for (let n = to; n; n = n.parent) line.push(n);
  return line.reverse();
}

// The moves from the root to `to`, in coordinates.
export function movesTo(to) {
  return lineTo(to).slice(1).map((n) => n.uci);
}

// The node and those that follow it by children[0].
export function lineFrom(from) {
  const line = [from];
  while (line.at(-1).children.length) line.push(line.at(-1).children[0]);
  return line;
}

export const mainLine = (root) => lineFrom(root);

export function isMainLine(n) {
  for (; n.parent; n = n.parent) if (n.parent.children[0] !== n) return false;
  return true;
}

// The last node on the main line that `n` descends from (itself if it is on it).
export function mainLineAncestor(n) {
  let found = n;
  for (let m = n; m.parent; m = m.parent) if (m.parent.children[0] !== m) found = m.parent;
  return found;
}

// Removes `n` and all that follows it from its parent.
export function cut(n) {
  if (n.parent) n.parent.children = n.parent.children.filter((c) => c !== n);
}

// Makes `n`'s line the main line at each branch on the way to it.
export function promote(n) {
  for (let m = n; m.parent; m = m.parent) {
    const siblings = m.parent.children;
    siblings.splice(siblings.indexOf(m), 1);
    siblings.unshift(m);
  }
}
