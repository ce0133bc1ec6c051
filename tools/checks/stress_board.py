#!/usr/bin/env python3
"""The board server (board/server.js) under hostile requests: path
traversal, oversized frames and headers, garbage bytes and messages, bad
WebSocket upgrades. After each request the server must still be running
(one that has stopped is counted, named and started again); at the end it
must serve the page and play a move for a fresh page.

    tools/checks/stress_board.py --engine build/quib [--out DIR]

Prints each fault and "name value" counts; exits 1 when any was found.
"""
import argparse
import base64
import json
import os
import random
import socket
import struct
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Text that must never come back: files outside the served folders.
SECRETS = [b"root:x:0:0", b"startServer", b"\"name\": \"quib-board\"", b"#!/usr/bin/env"]


class Server:
    def __init__(self, engine, log):
        self.engine, self.log, self.process, self.port = engine, log, None, None

    def start(self):
        env = dict(os.environ, QUIB_ENGINE=self.engine)
        self.process = subprocess.Popen(["node", os.path.join(ROOT, "board", "server.js"), "--port", "0"],
                                        stdout=subprocess.PIPE, stderr=self.log, env=env, text=True)
        line = self.process.stdout.readline()
        self.port = int(line.split("http://127.0.0.1:")[1].split("/")[0])

    def alive(self):
        time.sleep(0.2)  # a throw in a handler ends the process at once, or not at all
        return self.process.poll() is None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def exchange(port, data, wait=2.0, close_write=False):
    """Sends raw bytes, returns what came back within `wait` seconds."""
    with socket.create_connection(("127.0.0.1", port), timeout=wait) as s:
        try:
            s.sendall(data)
            if close_write:
                s.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        got = b""
        end = time.monotonic() + wait
        while time.monotonic() < end:
            try:
                chunk = s.recv(65536)
            except (socket.timeout, OSError):
                break
            if not chunk:
                break
            got += chunk
        return got


def get(path, extra=b""):
    return b"GET " + path + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + b"\r\n"


def upgrade(path=b"/ws", headers=None):
    fields = {b"Host": b"127.0.0.1", b"Upgrade": b"websocket", b"Connection": b"Upgrade",
              b"Sec-WebSocket-Key": base64.b64encode(os.urandom(16)), b"Sec-WebSocket-Version": b"13"}
    fields.update(headers or {})
    return b"GET " + path + b" HTTP/1.1\r\n" + b"".join(k + b": " + v + b"\r\n" for k, v in fields.items()
                                                        if v is not None) + b"\r\n"


def frame(payload, opcode=1, mask=True, length=None):
    """A client's WebSocket frame; `length` may claim another length."""
    n = len(payload) if length is None else length
    head = bytes([0x80 | opcode])
    bit = 0x80 if mask else 0
    if n < 126:
        head += bytes([bit | n])
    elif n < 1 << 16:
        head += bytes([bit | 126]) + struct.pack(">H", n)
    else:
        head += bytes([bit | 127]) + struct.pack(">Q", n)
    if not mask:
        return head + payload
    key = os.urandom(4)
    return head + key + bytes(b ^ key[i % 4] for i, b in enumerate(payload))


class Socket:
    """A minimal WebSocket client: text frames out, text frames in."""

    def __init__(self, port, timeout=30):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.s.sendall(upgrade())
        self.buffer = b""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.s.recv(4096)
            if not chunk:
                raise ConnectionError("closed during the upgrade")
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise ConnectionError(head.split(b"\r\n")[0].decode(errors="replace"))

    def send(self, payload, **kw):
        self.s.sendall(frame(payload if isinstance(payload, bytes) else payload.encode(), **kw))

    def _need(self, n):
        while len(self.buffer) < n:
            chunk = self.s.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self):
        """The next message as JSON, None for a close frame."""
        first, second = self._need(2)
        n = second & 0x7F
        if n == 126:
            n = struct.unpack(">H", self._need(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", self._need(8))[0]
        payload = self._need(n)
        if first & 0x0F == 8:
            return None
        return json.loads(payload)

    def close(self):
        self.s.close()


def first_reply(ws):
    """The type (and message) of the first answer that is not the engine's
    declaration; None when nothing came."""
    try:
        while True:
            msg = ws.receive()
            if msg is None:
                return "closed"
            if msg.get("type") != "engine":
                return "%s %s" % (msg.get("type"), msg.get("message", msg.get("move", "")))
    except socket.timeout:
        return None


def attacks(rng):
    """(name, bytes) for raw requests."""
    traversal = [b"/web/../../../../etc/passwd", b"/web/%2e%2e/%2e%2e/%2e%2e/etc/passwd", b"/web/..%2f..%2fserver.js",
                 b"/web/..%2F..%2Fpackage.json", b"/lib/chess.js/../../../package.json",
                 b"/lib/chessground/%2e%2e%2f%2e%2e%2f%2e%2e%2fserver.js", b"/web/%2e%2e%5c%2e%2e%5cserver.js",
                 b"//etc/passwd", b"/web//etc/passwd", b"/web/....//....//server.js", b"/web/%c0%ae%c0%ae/server.js",
                 b"/web/%00../server.js", b"/web/%", b"/web/%zz", b"http://127.0.0.1/web/../../server.js",
                 b"/web/./././../start.sh", b"/../../../etc/passwd", b"/web/" + b"../" * 300 + b"etc/passwd",
                 b"/web/index.html%00.js", b"/web/\xff\xfe"]
    out = [("traversal " + t.decode(errors="backslashreplace")[:60], get(t)) for t in traversal]
    out += [("traversal HEAD /web/../server.js", b"HEAD /web/../server.js HTTP/1.1\r\nHost: x\r\n\r\n")]
    out += [
        ("header 100 KB", get(b"/", b"X-Big: " + b"a" * 100000 + b"\r\n")),
        ("url 100 KB", get(b"/web/" + b"a" * 100000)),
        ("10000 headers", get(b"/", b"".join(b"X-%d: 1\r\n" % i for i in range(10000)))),
        ("garbage bytes", bytes(rng.randrange(256) for _ in range(5000))),
        ("garbage line", b"HELLO THERE\r\n\r\n"),
        ("no version", b"GET /\r\n\r\n"),
        ("bad method", b"BREW / HTTP/1.1\r\nHost: x\r\n\r\n"),
        ("post a body", b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"),
        ("content-length lies", b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\nabc"),
        ("chunked garbage", b"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"),
        ("half a request", b"GET /web/index.ht"),
        ("nul in request", b"GET /\x00 HTTP/1.1\r\nHost: x\r\n\r\n"),
    ]
    out += [
        ("upgrade GET //[", upgrade(b"//[")),
        ("upgrade GET http://[::1", upgrade(b"http://[::1")),
        ("upgrade GET //:99999", upgrade(b"//:99999/ws")),
        ("upgrade GET /%", upgrade(b"/%")),
        ("upgrade other path", upgrade(b"/web/index.html")),
        ("upgrade foreign origin", upgrade(headers={b"Origin": b"http://evil.example"})),
        ("upgrade no key", upgrade(headers={b"Sec-WebSocket-Key": None})),
        ("upgrade bad key", upgrade(headers={b"Sec-WebSocket-Key": b"short"})),
        ("upgrade version 99", upgrade(headers={b"Sec-WebSocket-Version": b"99"})),
        ("upgrade to h2c", upgrade(headers={b"Upgrade": b"h2c"})),
        ("upgrade then garbage", upgrade() + bytes(rng.randrange(256) for _ in range(3000))),
        ("upgrade then unmasked frame", upgrade() + frame(b'{"type":"stop"}', mask=False)),
        ("upgrade then bad opcode", upgrade() + frame(b"x", opcode=3)),
        ("upgrade then frame of 2^63 bytes", upgrade() + frame(b"", length=(1 << 63) - 1)),
        ("upgrade then frame of 300 KB", upgrade() + frame(b"x" * 300000)),
        ("upgrade then half a frame", upgrade() + frame(b"y" * 1000)[:500]),
    ]
    return out


def messages():
    """(name, payload) for messages over a good WebSocket."""
    start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    search = lambda **kw: json.dumps(dict({"type": "search", "id": 7, "fen": start, "moves": [],
                                           "limits": {"movetime": 100}}, **kw))
    return [
        ("not json", "this is not json"),
        ("json null", "null"), ("json number", "42"), ("json array", "[1,2,3]"), ("json string", '"search"'),
        ("no type", "{}"), ("unknown type", '{"type":"format-disk"}'), ("type object", '{"type":{"a":1}}'),
        ("nested 100000", "[" * 100000 + "]" * 100000),
        ("fen garbage", search(fen="hello")), ("fen no kings", search(fen="8/8/8/8/8/8/8/8 w - - 0 1")),
        ("fen huge", search(fen="p" * 200000)),
        ("moves illegal", search(moves=["e2e5", "zz"])), ("moves not a list", search(moves="e2e4")),
        ("moves 10000", search(moves=["g1f3", "g8f6", "f3g1", "f6g8"] * 2500)),
        ("limits negative", search(limits={"movetime": -1})), ("limits huge", search(limits={"wtime": 1e300})),
        ("limits none", search(limits={})), ("limits string", search(limits="fast")),
        ("limits depth 1e9", search(limits={"depth": 1000000000})),
        ("multipv 1000", search(multipv=1000)), ("elo -5", search(elo=-5)), ("elo string", search(elo="max")),
        ("id object", search(id={"a": [1, 2]})),
        ("stop idle", '{"type":"stop"}'), ("newgame", '{"type":"newgame"}'),
        ("binary frame", b"\x00\x01\x02\xff"),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", required=True)
    parser.add_argument("--out", default=".")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    log = open(os.path.join(args.out, "server.log"), "w")
    server = Server(os.path.abspath(args.engine), log)
    counts = {"requests": 0, "messages": 0, "server_stops": 0, "leaks": 0, "no_reply": 0, "page_served": 0,
              "move_played": 0}
    replies = []
    server.start()

    def after(name):
        if not server.alive():
            counts["server_stops"] += 1
            print("the server stopped after: %s (exit %s); started again" % (name, server.process.returncode),
                  flush=True)
            server.start()

    try:
        for name, data in attacks(rng):
            counts["requests"] += 1
            try:
                got = exchange(server.port, data)
            except OSError:
                got = b""
            if name.startswith("traversal") and got.startswith(b"HTTP/1.1 200") and (
                    any(s in got for s in SECRETS) or b"content-length" in got.lower()):
                counts["leaks"] += 1
                print("served a file outside the board's folders: %s -> %s" % (name, got.split(b"\r\n")[0]))
            after(name)
        for name, payload in messages():
            counts["messages"] += 1
            reply = None
            try:
                ws = Socket(server.port, timeout=10)
                ws.send(payload, opcode=2 if isinstance(payload, bytes) else 1)
                ws.s.settimeout(5)
                reply = first_reply(ws)
                ws.close()
            except (OSError, ValueError) as e:
                reply = "closed (%s)" % e
            # Every message but stop and newgame gets an answer: an error, or
            # the search's lines when it was a good one after all.
            if reply is None and name not in ("stop idle", "newgame"):
                counts["no_reply"] += 1
                print("no answer to the message: %s" % name)
            replies.append("%s: %s" % (name, reply))
            after("message " + name)

        # A fresh page: the page itself, then a move.
        page = exchange(server.port, get(b"/"), wait=5)
        if page.startswith(b"HTTP/1.1 200") and b"<html" in page.lower():
            counts["page_served"] = 1
        else:
            print("the page was not served: %r" % page[:100])
        try:
            ws = Socket(server.port)
            ws.send(json.dumps({"type": "search", "id": 1, "moves": ["e2e4"], "limits": {"movetime": 300}}))
            end = time.monotonic() + 60
            while time.monotonic() < end:
                msg = ws.receive()
                if msg is None:
                    break
                if msg.get("type") == "bestmove" and msg.get("id") == 1 and msg.get("move"):
                    counts["move_played"] = 1
                    break
                if msg.get("type") == "error":
                    print("error from the server: %s" % msg.get("message"))
                    break
            ws.close()
        except (OSError, ValueError) as e:
            print("no move: %s" % e)
        if not counts["move_played"]:
            print("the board played no move for a fresh page")
    finally:
        server.stop()
    with open(os.path.join(args.out, "replies.txt"), "w") as f:
        f.write("".join(line + "\n" for line in replies))
    for k, v in counts.items():
        print(k, v)
    return 1 if counts["server_stops"] or counts["leaks"] or not counts["move_played"] else 0


if __name__ == "__main__":
    sys.exit(main())
