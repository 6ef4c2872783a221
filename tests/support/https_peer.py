#!/usr/bin/env python3
"""An HTTPS server on loopback that plays a web service for the tests.

Usage: https_peer.py --cert server.pem --key server.key --routes routes.json --log requests.jsonl

Binds 127.0.0.1 on a free port and prints "PORT <n>" on its first output line.
Every request is answered from the routes file, which is read again for each
request, so a test may change the answers while the peer runs (write a new
file and rename it over the old one). The file is a JSON object:

  { "/watch": { "status": 200,
                "headers": {"Content-Type": "text/html; charset=utf-8"},
                "body": "text, sent as UTF-8",       (or)
                "body_base64": "raw bytes",          (or)
                "body_file": "/path/of/a/file",      (or)
                "body_size": 1234,                   (that many bytes of "x")
                "chunked": false,        send the body without Content-Length
                "cut_after": 1000,       announce the whole body, send that many bytes, close
                "ranges": false,         answer "Range: bytes=N-" with 206 and the rest
                                         (whole, even with cut_after: a resumed transfer)
                "endless": false,        a chunked body of "x" that never ends
                "trickle_s": 0,          announce the whole body, send a byte every that long
                "delay_s": 0,            wait before answering; a client that hangs up
                                         meanwhile is not answered, and noted (below)
                "close_without_answer": false,   drop the connection unanswered
                "redirect": "/elsewhere",        answer 302 with this Location
                "require_headers": {"User-Agent": "..."} } }

A route may instead be {"sequence": [ROUTE, ROUTE, ...]}: its first request
is answered by the first ROUTE, the next by the second, and so on; the last
one answers every request after that (a service heard in a set order).

A key is matched against "path?query" first, then the path alone, then "*".
No match answers 404. When a header named in "require_headers" is missing
or differs, the answer is 400 with a body that names the header.

Every request is appended to the log as one JSON line: method, path, query,
headers (a list of [name, value] in the order received), body_length and
body_base64. A client that hangs up while its answer is delayed is noted in
LOG.hangups, one JSON line each: path and after_s (seconds since the
request). Standard library only.
"""

import argparse
import base64
import http.server
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse


class Peer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def handle_error(self, request, client_address):
        # A client that gave up (time-out, rejected certificate) is part of
        # what the tests do, not a fault of the peer.
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "test-peer"
    sys_version = ""

    def setup(self):
        # The handshake happens here, in the connection's own thread, so a
        # client that stalls or rejects the certificate never holds up the
        # others.
        self.request.settimeout(60)
        self.request = self.server.tls.wrap_socket(self.request, server_side=True)
        super().setup()

    def log_message(self, fmt, *args):
        pass

    def _read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def _record(self, body):
        parts = urllib.parse.urlsplit(self.path)
        entry = {
            "method": self.command,
            "path": parts.path,
            "query": parts.query,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body_length": len(body),
            "body_base64": base64.b64encode(body).decode("ascii"),
        }
        with self.server.log_lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry, ensure_ascii=False) + "\n")
        return parts

    def _client_left(self, seconds, path):
        """Waits `seconds`; True (and noted) when the client hung up meanwhile."""
        start = time.monotonic()
        while True:
            left = start + seconds - time.monotonic()
            if left <= 0:
                return False
            readable, _, _ = select.select([self.request], [], [], min(left, 0.05))
            if not readable:
                continue
            try:
                if self.request.recv(1):
                    continue  # more than the request: not a hang-up
            except ssl.SSLWantReadError:
                continue
            except (OSError, ssl.SSLError):
                pass
            with self.server.log_lock:
                with open(self.server.log_path + ".hangups", "a", encoding="utf-8") as log:
                    log.write(json.dumps({"path": path,
                                          "after_s": time.monotonic() - start}) + "\n")
            return True

    def _route(self, parts):
        try:
            with open(self.server.routes_path, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        full = parts.path + ("?" + parts.query if parts.query else "")
        for key in (full, parts.path, "*"):
            if key in routes:
                route = routes[key]
                if "sequence" in route and route["sequence"]:
                    with self.server.log_lock:
                        n = self.server.sequence_counts.get(key, 0)
                        self.server.sequence_counts[key] = n + 1
                    route = route["sequence"][min(n, len(route["sequence"]) - 1)]
                return route
        return None

    def _send_endless(self, status, headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Transfer-Encoding", "chunked")
        self.send_header("Connection", "close")
        self.end_headers()
        piece = b"x" * (64 * 1024)
        while True:  # until the client gives up and the write fails
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")

    def _send_trickle(self, status, headers, body, every_s):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        for i in range(len(body)):
            self.wfile.write(body[i:i + 1])
            self.wfile.flush()
            time.sleep(every_s)

    def _send(self, status, headers, body, chunked=False, cut_after=None):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if cut_after is not None:
            body = body[:int(cut_after)]
        step = 64 * 1024
        for start in range(0, len(body), step):
            piece = body[start:start + step]
            if chunked:
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            else:
                self.wfile.write(piece)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def _answer(self):
        body = self._read_body()
        parts = self._record(body)
        self.close_connection = True
        route = self._route(parts)
        if route is None:
            self._send(404, {"Content-Type": "text/plain"}, b"no such route")
            return
        if self._client_left(float(route.get("delay_s", 0)), parts.path):
            return
        if route.get("close_without_answer"):
            try:
                self.request.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        for name, want in route.get("require_headers", {}).items():
            got = self.headers.get(name)
            if got != want:
                self._send(400, {"Content-Type": "text/plain"},
                           ("header %s: got %r" % (name, got)).encode("utf-8"))
                return
        headers = dict(route.get("headers", {}))
        if "redirect" in route:
            headers["Location"] = route["redirect"]
            self._send(int(route.get("status", 302)), headers, b"")
            return
        if "body_base64" in route:
            data = base64.b64decode(route["body_base64"])
        elif "body_file" in route:
            with open(route["body_file"], "rb") as f:
                data = f.read()
        elif "body_size" in route:
            data = b"x" * int(route["body_size"])
        else:
            data = route.get("body", "").encode("utf-8")
        status = int(route.get("status", 200))
        if route.get("endless"):
            self._send_endless(status, headers)
            return
        if route.get("trickle_s"):
            self._send_trickle(status, headers, data, float(route["trickle_s"]))
            return
        wanted = self.headers.get("Range", "")
        if route.get("ranges") and wanted.startswith("bytes=") and wanted.endswith("-"):
            start = int(wanted[len("bytes="):-1])
            headers["Content-Range"] = "bytes %d-%d/%d" % (start, len(data) - 1, len(data))
            self._send(206, headers, data[start:])
            return
        self._send(status, headers, data, bool(route.get("chunked")), route.get("cut_after"))

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except OSError:
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = _answer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--routes", required=True)
    ap.add_argument("--log", required=True)
    args = ap.parse_args()

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    server = Peer(("127.0.0.1", 0), Handler)
    server.tls = tls
    server.routes_path = args.routes
    server.log_path = args.log
    server.sequence_counts = {}
    server.log_lock = threading.Lock()
    open(args.log, "a").close()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
