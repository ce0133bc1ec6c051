// The page's end of the WebSocket to its engine. One search is followed at a
// time: starting a search forgets the callbacks of the one before (the
// server drops that search's bestmove). The socket is opened again when the
// server goes away and comes back.

// How long to wait before connecting again after the socket closed.
const RECONNECT_MS = 2000;

// handlers: onEngine(msg), onError(message), onConnection(up).
export function connectEngine(handlers) {
  const self = { ws: null, nextId: 1, current: null };

  function open() {
    const ws = new WebSocket(`ws://${location.host}/ws`);
    self.ws = ws;
    ws.onopen = () => handlers.onConnection(true);
    ws.onclose = () => {
      handlers.onConnection(false);
      self.current = null;
      setTimeout(open, RECONNECT_MS);
    };
    ws.onmessage = (event) => receive(JSON.parse(event.data));
  }

  function receive(msg) {
    if (msg.type === 'engine') {
      handlers.onEngine(msg);
      return;
    }
    const search = self.current && msg.id === self.current.id ? self.current : null;
    if (msg.type === 'error') {
      if (search) self.current = null;
      (search?.onError ?? handlers.onError)(msg.message);
    } else if (search && msg.type === 'info') {
      search.onInfo?.(msg);
    } else if (search && msg.type === 'bestmove') {
      self.current = null;
      search.onBest?.(msg);
    }
  }

  function send(msg) {
    if (self.ws?.readyState !== WebSocket.OPEN) return false;
    self.ws.send(JSON.stringify(msg));
    return true;
  }

  open();
  return {
    // Searches {fen, moves, limits, multipv, elo}; callbacks onInfo(msg),
    // onBest(msg), onError(message). Returns false when not connected.
    search(params, callbacks) {
      const id = self.nextId++;
      self.current = { id, ...callbacks };
      if (send({ type: 'search', id, ...params })) return true;
      self.current = null;
      return false;
    },
    // Stops the search followed; its callbacks are forgotten.
    stop() {
      self.current = null;
      send({ type: 'stop' });
    },
    newGame() {
      send({ type: 'newgame' });
    },
    get connected() {
      return self.ws?.readyState === WebSocket.OPEN;
    },
  };
}
