"""A script's side of the phone remote: HTTPS requests and a small WebSocket
client of the tests' own (Python's ssl and sockets alone), so that a test
can send what no browser would (a frame over the bound, a foreign Origin, a
socket that never answers)."""
import base64
import http.client
import json
import os
import re
import socket
import ssl
import struct
import time

PAIRING = re.compile(r"^📱 手機配對：(https://127\.0\.0\.1:(\d+)/#c=(\d{6}))$")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def phone_toml(port):
    return '[phone]\nenabled = true\nport = %d\nlisten = ["127.0.0.1"]\n' % port


def tls_context(certificate):
    """Trusts exactly MERU's certificate (it is its own issuer)."""
    ctx = ssl.create_default_context(cafile=certificate)
    ctx.check_hostname = False  # the certificate names no address
    return ctx


def certificate_of(work):
    return os.path.join(work, "data", "meru", "phone", "certificate.pem")


def wait_for(predicate, timeout=20, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def pairing_codes(m, start=0):
    """The codes of the pairing lines from `start` on, in order."""
    return [PAIRING.match(l).group(3) for l in m.lines[start:] if PAIRING.match(l)]


class Api:
    """Requests to one MERU's phone API."""

    def __init__(self, port, certificate):
        self.port = port
        self.ctx = tls_context(certificate)
        self.origin = "https://127.0.0.1:%d" % port

    def request(self, method, path, body=None, token=None, origin=None, raw=None):
        """(status, the JSON body or the text) of one request on a new connection."""
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.ctx, timeout=20)
        headers = {"Content-Type": "application/json"}
        if token is not None:
            headers["Authorization"] = "Bearer " + token
        if origin is not None:
            headers["Origin"] = origin
        data = raw if raw is not None else (None if body is None else json.dumps(body))
        try:
            conn.request(method, path, body=data, headers=headers)
            r = conn.getresponse()
            text = r.read().decode("utf-8", "replace")
        finally:
            conn.close()
        try:
            return r.status, json.loads(text)
        except ValueError:
            return r.status, text

    def pair(self, code, name="script"):
        return self.request("POST", "/api/pair", {"code": code, "name": name})

    def press(self, token, button="G00", origin=None):
        return self.request("POST", "/api/button", {"button": button}, token=token, origin=origin)


def upgrade_status(api, token=None, origin=None):
    """The status of the answer to one WebSocket upgrade (101: upgraded)."""
    ws = WebSocket(api, token, origin)
    ws.close()
    return ws.status


class WebSocket:
    """One WebSocket to /api/events (RFC 6455, client side, text frames)."""

    def __init__(self, api, token=None, origin=None):
        raw = socket.create_connection(("127.0.0.1", api.port), timeout=20)
        self.sock = api.ctx.wrap_socket(raw, server_hostname="127.0.0.1")
        key = base64.b64encode(os.urandom(16)).decode()
        path = "/api/events" + ("?token=" + token if token else "")
        lines = ["GET %s HTTP/1.1" % path, "Host: 127.0.0.1:%d" % api.port, "Upgrade: websocket",
                 "Connection: Upgrade", "Sec-WebSocket-Key: " + key, "Sec-WebSocket-Version: 13"]
        if origin is not None:
            lines.append("Origin: " + origin)
        self.sock.sendall(("\r\n".join(lines) + "\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                break
            head += chunk
        self.status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/1.1 ") else 0
        self.buffer = b""

    def send(self, text, opcode=1):
        payload = text.encode() if isinstance(text, str) else text
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            header = struct.pack("!BB", 0x80 | opcode, 0x80 | n)
        elif n < 65536:
            header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, n)
        else:
            header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.sock.sendall(header + mask + masked)

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def frame(self, deadline=None):
        """(opcode, payload) of the next frame; pings are answered. Past
        `deadline` (time.monotonic()) socket.timeout is raised, pings or not."""
        while True:
            if deadline is not None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise socket.timeout("no frame in time")
                self.sock.settimeout(left)
            b0, b1 = self._read(2)
            n = b1 & 0x7f
            if n == 126:
                n = struct.unpack("!H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._read(8))[0]
            payload = self._read(n)
            opcode = b0 & 0x0f
            if opcode == 9:
                self.send(payload, opcode=10)
                continue
            return opcode, payload

    def message(self, timeout=20):
        """The next text message as JSON; None when the server closed."""
        try:
            opcode, payload = self.frame(time.monotonic() + timeout)
        except (ConnectionError, ssl.SSLError, OSError):
            return None
        if opcode != 1:
            return None
        return json.loads(payload.decode())

    def closed(self, timeout=20):
        """Whether the server ends the connection within `timeout` seconds
        (what it sends before, a close frame, is read and dropped)."""
        deadline = time.monotonic() + timeout
        try:
            while True:
                opcode, _ = self.frame(deadline)
                if opcode == 8:
                    return True
        except (ConnectionError, ssl.SSLError, OSError) as e:
            return not isinstance(e, socket.timeout)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
